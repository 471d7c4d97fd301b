/*
 * Compares the figures a ledger keeps with what its transactions give and, on request, rebuilds
 * them. Differences reads the capacity counter, opens one read snapshot in which the checks append
 * their Russian lines to a shared list, then looks at the counter again through RecountCapacity.
 * Run starts with Differences; with `repair` it rebuilds the turnovers, raises document numbers,
 * corrects the counter and runs Differences again for what is left. Both open transactions of
 * their own, and Begin refuses a second one, so the connection must arrive with none open. Update
 * conflicts are met by rolling back and retrying, up to kRebuildAttempts runs.
 */
#include "ledger/LedgerCheck.h"

#include <QDate>
#include <QThread>
#include <vector>

#include "ledger/LedgerConnection.h"
#include "ledger/Maintenance.h"
#include "platform/core/Exceptions.h"

namespace LedgerCheck {

namespace {
// Runs of the rebuild before a repair gives up on other connections' folds.
constexpr int kRebuildAttempts = 10;
}  // namespace

namespace {

using Rows = std::vector<QVariantList>;

// Copies the whole result before returning. Reading past the last row makes Next finish the
// SELECT, so no cursor stays open while the caller goes on. Values are stored by position: callers
// index a row in the order of their SELECT list.
Rows select(LedgerConnection& c, const QString& sql) {
    try {
        LedgerQuery q = c.Prepare(sql);
        q.Exec();
        Rows rows;
        while (q.Next()) {
            QVariantList row;
            for (int i = 0; i < q.ColumnCount(); ++i) {
                row << q.Value(i);
            }
            rows.push_back(row);
        }
        return rows;
    } catch (const ELedgerError& e) {
        // Stays an ELedgerError, because repairNumbers and Run catch that type around this call
        // and look at its code to tell a conflict from a lasting failure.
        throw e.WithMessage(QStringLiteral("Ошибка проверки базы данных:\n%1").arg(e.message()));
    }
}

// Money read as text (exact): "1234567.5000" -> "1 234 567,50".
QString money(const QVariant& value) {
    // NULL is shown and compared as zero, so it comes out as "0,00".
    QString text = value.isNull() ? QStringLiteral("0") : value.toString();
    const bool negative = text.startsWith('-');
    // The sign comes off before grouping and goes back at the end; left in, "-123" would count as
    // four characters and become "- 123".
    if (negative) {
        text.remove(0, 1);
    }
    QString whole = text.section('.', 0, 0);
    // Always four digits at this point: "7.5" gives "5000", and a number without a point gives
    // "0000".
    QString fraction = text.section('.', 1).leftJustified(4, '0').left(4);
    // Two decimals are enough unless the third or fourth is not zero: "5000" becomes "50", but
    // "1250" stays whole, so that a difference below a kopeck remains visible.
    if (fraction.endsWith(QLatin1String("00"))) {
        fraction.chop(2);
    }
    // Goes from right to left, so that a space already put in does not shift the places still to
    // come: "1234567" gets one at 4, then at 1. Stopping above 0 keeps "123" free of a leading
    // space.
    for (int i = whole.size() - 3; i > 0; i -= 3) {
        whole.insert(i, ' ');
    }
    return (negative ? QStringLiteral("-") : QString()) + whole + ',' + fraction;
}

QString dateText(const QVariant& value) {
    return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// Money as exact text in a query.
QString asText(const QString& expression) {
    return QStringLiteral("CAST(%1 AS VARCHAR(30))").arg(expression);
}

void turnovers(LedgerConnection& c, QStringList& out) {
    // Per account and month: the stored rows (S...) against a recomputation from TRANSACT (T...).
    const QString zero = QStringLiteral("CAST(0 AS NUMERIC(18, 4))");
    // UNION ALL puts stored rows and postings into one shape, each filling the other side's
    // columns with zeros, so a month found on one side only still shows up against zero; a join
    // would need both. A posting of 100 adds 100 to its debit account's TDT, and also 100 to TDB
    // if DBBALTYPE is 'A' or -100 to TCR if it is 'P'. The credit side mirrors this with TCT.
    // Postings with only one account count on that side alone.
    const Rows rows = select(
        c, QStringLiteral(
               "SELECT ACC, MON, ACCOUNT_TEXT(ACC), %1, %2, %3, %4, %5, %6, %7, %8 FROM ("
               "SELECT ACC, MON, SUM(SDB) SDB, SUM(SCR) SCR, SUM(SDT) SDT, SUM(SCT) SCT, "
               "SUM(TDB) TDB, SUM(TCR) TCR, SUM(TDT) TDT, SUM(TCT) TCT FROM ("
               "SELECT ACCOUNT ACC, TMONTH MON, DB SDB, CR SCR, DBTURN SDT, CRTURN SCT, %9 TDB, "
               "%9 TCR, %9 TDT, %9 TCT FROM ACC_TURN "
               "UNION ALL SELECT DEBET, MONTH_START(TRDATE), %9, %9, %9, %9, "
               "IIF(DBBALTYPE = 'A', AMOUNT, 0), IIF(DBBALTYPE = 'P', -AMOUNT, 0), AMOUNT, %9 "
               "FROM TRANSACT WHERE DEBET IS NOT NULL "
               "UNION ALL SELECT CREDIT, MONTH_START(TRDATE), %9, %9, %9, %9, "
               "IIF(CRBALTYPE = 'A', -AMOUNT, 0), IIF(CRBALTYPE = 'P', AMOUNT, 0), %9, AMOUNT "
               "FROM TRANSACT WHERE CREDIT IS NOT NULL) "
               "GROUP BY ACC, MON) "
               "WHERE SDB <> TDB OR SCR <> TCR OR SDT <> TDT OR SCT <> TCT ORDER BY ACC, MON")
               .arg(asText("SDB"), asText("TDB"), asText("SCR"), asText("TCR"), asText("SDT"),
                    asText("TDT"), asText("SCT"), asText("TCT"), zero));
    static const char* names[] = {"сальдо Дт", "сальдо Кт", "оборот Дт", "оборот Кт"};
    for (const QVariantList& r : rows) {
        QStringList parts;
        // The SELECT list holds stored and recomputed values in pairs from column 3 on: 3 and 4
        // for the first name, 9 and 10 for the last. The order of `names` must follow that of the
        // pairs.
        for (int i = 0; i < 4; ++i) {
            const QVariant stored = r[3 + 2 * i];
            const QVariant recomputed = r[4 + 2 * i];
            // Only the figures that differ are named. Comparing the formatted text makes the
            // number of decimals read irrelevant: "5.00" and "5.0000" both give "5,00".
            if (money(stored) != money(recomputed)) {
                parts << QStringLiteral("%1 %2 (по проводкам %3)")
                             .arg(QString::fromUtf8(names[i]), money(stored), money(recomputed));
            }
        }
        out << QStringLiteral("Обороты счета %1 за %2 не совпадают с проводками: %3")
                   .arg(r[2].toString(), r[1].toDate().toString(QStringLiteral("MM.yyyy")),
                        parts.join(QStringLiteral(", ")));
    }
}

void documents(LedgerConnection& c, QStringList& out) {
    // The LEFT JOIN keeps documents without transactions; their sum counts as 0, so such a
    // document is reported as soon as its own amount is not zero. FACTOR weights each
    // transaction's share in the sum.
    const Rows rows =
        select(c, QStringLiteral("SELECT D.DOCID, D.NUMBER, D.DOCDATE, %1, %2 FROM DOCUMENT D "
                                 "LEFT JOIN (SELECT DOCUMENT, SUM(FACTOR * AMOUNT) S FROM TRANSACT "
                                 "GROUP BY DOCUMENT) T ON T.DOCUMENT = D.DOCID "
                                 "WHERE D.AMOUNT <> COALESCE(T.S, 0) ORDER BY D.DOCID")
                      .arg(asText("D.AMOUNT"), asText("COALESCE(T.S, 0)")));
    for (const QVariantList& r : rows) {
        out << QStringLiteral(
                   "Сумма документа № %1 от %2 (код %3) %4 не совпадает с суммой его "
                   "проводок %5")
                   .arg(r[1].toString(), dateText(r[2]), r[0].toString(), money(r[3]), money(r[4]));
    }
    // The opposite direction: amount rows whose document no longer exists, which the query above
    // cannot meet because it starts from DOCUMENT. DISTINCT gives one line per document however
    // many rows it left.
    const Rows orphans = select(
        c, QStringLiteral("SELECT DISTINCT T.DOCUMENT FROM DOC_TURN T WHERE NOT EXISTS (SELECT 1 "
                          "FROM DOCUMENT D WHERE D.DOCID = T.DOCUMENT) ORDER BY 1"));
    for (const QVariantList& r : orphans) {
        out << QStringLiteral("Есть записи сумм документа с кодом %1, которого нет в базе")
                   .arg(r[0].toString());
    }
}

void trialBalance(LedgerConnection& c, QStringList& out) {
    // Only accounts below 100000000, the balance accounts, are summed. A posting between two of
    // them moves debit minus credit by the same amount up and down, so the total must stay what
    // the initial balances gave. COALESCE keeps an empty chart at 0 instead of NULL.
    const Rows rows =
        select(c, QStringLiteral("SELECT %1, %2, %3, %4, COUNT(DBBALANCE1) FROM ACCOUNT "
                                 "WHERE ACCOUNT < 100000000")
                      .arg(asText("COALESCE(SUM(COALESCE(INITDBBALANCE, 0) - "
                                  "COALESCE(INITCRBALANCE, 0)), 0)"),
                           asText("COALESCE(SUM(DBBALANCE1 - CRBALANCE1), 0)"),
                           asText("COALESCE(SUM(DBBALANCE2 - CRBALANCE2), 0)"),
                           asText("COALESCE(SUM(LASTDBBALANCE - LASTCRBALANCE), 0)")));
    if (rows.empty()) {
        return;
    }
    const QVariantList& r = rows.front();
    const QString initial = money(r[0]);
    // COUNT(DBBALANCE1) counts only accounts where that column is not NULL; with none, the
    // balances of the current period are not filled in and the first two moments are passed over.
    const bool period = r[4].toInt() > 0;
    const struct {
        int column;
        const char* when;
    } moments[] = {{1, "на начало текущего периода"},
                   {2, "на конец текущего периода"},
                   {3, "после всех проводок"}};
    for (const auto& m : moments) {
        // The yardstick is the initial total, not zero: if the initial balances themselves differ
        // by 10, a later total of 10 is in order and gives no line.
        if ((m.column < 3 && !period) || money(r[m.column]) == initial) {
            continue;
        }
        out << QStringLiteral(
                   "Оборотная ведомость не сходится %1: сальдо Дт минус сальдо Кт "
                   "балансовых счетов %2, а по начальным остаткам %3")
                   .arg(QString::fromUtf8(m.when), money(r[m.column]), initial);
    }
}

// Ten to the power of the sub-account size: 2 gives 100. NULL, zero or a negative size gives 1.
// The cap at 9 keeps the result within an int, since 1000000000 still fits and ten times that does
// not.
int divisor(const QVariant& size) {
    int d = 1;
    for (int i = 0; i < size.toInt() && i < 9; ++i) {
        d *= 10;
    }
    return d;
}

void families(LedgerConnection& c, QStringList& out) {
    const Rows config =
        select(c, QStringLiteral("SELECT FIRST 1 SUBACCSIZE, OUTSUBACCSIZE FROM CONFIG ORDER BY "
                                 "CONFID"));
    // Without a configuration row the divisor is 1; every remainder is then 0, and each account is
    // expected to stand on its own.
    const int balanceDivisor = config.empty() ? 1 : divisor(config.front()[0]);
    const int offBalanceDivisor = config.empty() ? 1 : divisor(config.front()[1]);
    // LEFT JOINs, so that an account whose parent or division is not there is still checked.
    // P.ONLYACC is the parent's own parent, needed to see whether the parent is itself a
    // sub-account.
    const Rows rows = select(
        c, QStringLiteral("SELECT A.ACCOUNT, A.ONLYACC, ACCOUNT_TEXT(A.ACCOUNT), "
                          "ACCOUNT_TEXT(A.ONLYACC), P.ONLYACC, DV.TYPE, DV.NAME FROM ACCOUNT A "
                          "LEFT JOIN ACCOUNT P ON P.ACCOUNT = A.ONLYACC "
                          "LEFT JOIN DIVISION DV ON DV.DIVID = A.DIVISION ORDER BY A.ACCOUNT"));
    for (const QVariantList& r : rows) {
        const qint64 number = r[0].toLongLong();
        const qint64 onlyAcc = r[1].toLongLong();
        const bool offBalance = number >= 100000000;
        // Splits the number into its account and sub-account parts: with divisor 100, 5102 gives
        // sub 2 and own 5100. Balance and off-balance accounts have separate divisors.
        const qint64 sub = number % (offBalance ? offBalanceDivisor : balanceDivisor);
        const qint64 own = number - sub;
        const QString text = r[2].toString();
        // An account with no sub-account part must name itself in ONLYACC; a sub-account must name
        // its own account, so 5102 has to point to 5100.
        if (sub == 0 && onlyAcc != number) {
            out << QStringLiteral("Счет %1 без субсчетной части записан субсчетом счета %2")
                       .arg(text, r[3].toString());
        } else if (sub != 0 && onlyAcc != own) {
            // A parent that does not point to itself is a sub-account, which makes this the second
            // level; anything else is simply the wrong account. If the parent row is not there,
            // r[4] is NULL and the second message is used.
            out << (!r[4].isNull() && r[4].toLongLong() != onlyAcc
                        ? QStringLiteral("Субсчет %1 подчинен субсчету %2: субсчет может быть "
                                         "только у счета")
                        : QStringLiteral("Субсчет %1 подчинен чужому счету %2"))
                       .arg(text, r[3].toString());
        }
        const QString type = r[5].toString();
        // An account without a division row has an empty type here, so an off-balance one is
        // reported with an empty division name, while a balance account passes.
        if (offBalance && type != u"O") {
            out << QStringLiteral("Забалансовый счет %1 находится в балансовом разделе «%2»")
                       .arg(text, r[6].toString());
        } else if (!offBalance && type == u"O") {
            out << QStringLiteral("Балансовый счет %1 находится в забалансовом разделе «%2»")
                       .arg(text, r[6].toString());
        }
    }
}

// The types whose last number given lies below a whole number among their documents' numbers:
// the next number the server gives would repeat it. Each row: type, name, LASTNUMBER (or NULL),
// the highest whole number.
const QString kNumbersBehind = QStringLiteral(
    "SELECT T.DOCTID, T.NAME, CAST(FLOOR(T.LASTNUMBER) AS BIGINT), D.M FROM DOCTYPE T JOIN ("
    "SELECT TYPE, MAX(DOC_NUMBER_VALUE(NUMBER)) M FROM DOCUMENT GROUP BY TYPE) D "
    "ON D.TYPE = T.DOCTID WHERE COALESCE(T.LASTNUMBER, 0) < D.M ORDER BY T.DOCTID");

void numbers(LedgerConnection& c, QStringList& out) {
    for (const QVariantList& r : select(c, kNumbersBehind)) {
        const QString type = QStringLiteral("Последний номер типа документов «%1» (код %2)")
                                 .arg(r[1].toString(), r[0].toString());
        // A NULL last number has its own wording, since there is no figure to print beside the
        // document's number.
        out << (r[2].isNull() ? QStringLiteral("%1 не задан, а у его документов есть номер %2")
                                    .arg(type, r[3].toString())
                              : QStringLiteral("%1 %2 меньше номера его документа %3")
                                    .arg(type, r[2].toString(), r[3].toString()));
    }
}

// Raises each type's last number to its documents' highest whole number. Workstations giving
// numbers meanwhile hold the type's row for a moment only: a conflict is simply tried again.
QStringList repairNumbers(LedgerConnection& c) {
    QStringList done;
    for (int attempt = 1;; ++attempt) {
        try {
            // A run that failed was rolled back, so the lines it collected describe nothing that
            // was kept.
            done.clear();
            c.Begin();
            for (const QVariantList& r : select(c, kNumbersBehind)) {
                // The condition is repeated in the UPDATE because a workstation may have given a
                // higher number since the SELECT; the last number is then left alone, never
                // lowered.
                LedgerQuery raise = c.Prepare(
                    QStringLiteral("UPDATE DOCTYPE SET LASTNUMBER = ? WHERE DOCTID = ? AND "
                                   "COALESCE(LASTNUMBER, 0) < ?"));
                raise.Exec({r[3], r[0], r[3]});
                done << QStringLiteral("Последний номер типа документов «%1» (код %2) поднят до %3")
                            .arg(r[1].toString(), r[0].toString(), r[3].toString());
            }
            c.Commit();
            return done;
        } catch (const ELedgerError& e) {
            // Rollback swallows its own failures, so the error told below is the one that stopped
            // the work. It also clears the way for Begin in the next run.
            c.Rollback();
            const bool conflict = fb::ServerCode::IsConflict(e.code());
            if (!conflict || attempt == kRebuildAttempts) {
                throw e.WithMessage(
                    QStringLiteral("Последние номера типов документов не исправлены: %1")
                        .arg(e.message()));
            }
            // Waits longer each time, from 100 ms after the first run to 900 ms after the ninth:
            // 4.5 seconds at most in all.
            QThread::msleep(100 * attempt);
        }
    }
}

// The capacity the rows and the initial balances hold, and the count kept of it (roubles).
std::pair<qint64, qint64> capacity(LedgerConnection& c) {
    // Each row is rounded up to whole roubles before summing: turnovers of 10.20 and 5.30 in one
    // row count as 16. The two initial balances of an account are rounded separately. GEN_ID with
    // step 0 reads the counter without moving it.
    const Rows rows = select(
        c, QStringLiteral(
               "SELECT (SELECT COALESCE(SUM(CEILING(ABS(DBTURN) + ABS(CRTURN))), 0) FROM ACC_TURN) "
               "+ (SELECT COALESCE(SUM(CEILING(ABS(AMOUNT))), 0) FROM DOC_TURN) "
               "+ (SELECT COALESCE(SUM(CEILING(ABS(COALESCE(INITDBBALANCE, 0))) "
               "+ CEILING(ABS(COALESCE(INITCRBALANCE, 0)))), 0) FROM ACCOUNT), "
               "GEN_ID(GEN_LEDGER_LOAD, 0) FROM RDB$DATABASE"));
    return {rows.front()[0].toLongLong(), rows.front()[1].toLongLong()};
}

// `counted` is read before the snapshot began: a fold committed after it began frees its
// saving from the count at once while the snapshot still sees the rows it folded, so a count
// read inside would fall below what the snapshot holds with nothing wrong.
void capacityCount(LedgerConnection& c, qint64 counted, QStringList& out) {
    const qint64 held = capacity(c).first;
    if (counted < held) {
        out << QStringLiteral("Счетчик объема учета (%1 руб.) меньше объема его записей (%2 руб.)")
                   .arg(counted)
                   .arg(held);
    }
}

}  // namespace

QStringList Differences(LedgerConnection& c) {
    QStringList out;
    // Runs in a transaction of its own that is over before the snapshot begins; capacityCount
    // needs the counter read in this order.
    const qint64 counted =
        c.Scalar(QStringLiteral("SELECT GEN_ID(GEN_LEDGER_LOAD, 0) FROM RDB$DATABASE"))
            .toLongLong();
    // One state of the ledger throughout, whatever workstations post meanwhile.
    c.Begin(fb::TransactionOptions::ReadSnapshot());
    turnovers(c, out);
    documents(c, out);
    trialBalance(c, out);
    capacityCount(c, counted, out);
    families(c, out);
    numbers(c, out);
    // Ends the snapshot. Run calls Begin after this function, and that fails while a transaction
    // is open.
    c.Commit();
    // Above what is held only counts as a difference when nobody else works: another user's
    // posting not yet committed is counted already.
    const LedgerMaintenance::CapacityCount count = LedgerMaintenance::RecountCapacity(c, false);
    if (count.alone && count.counted > count.held) {
        out << QStringLiteral(
                   "Счетчик объема учета (%1 руб.) больше объема его записей (%2 руб.): "
                   "отмененные проводки занимают место; vesk-admin maintain или check --repair "
                   "пересчитает его")
                   .arg(count.counted)
                   .arg(count.held);
    }
    return out;
}

Result Run(LedgerConnection& c, bool repair) {
    Result result;
    // Taken before anything is mended, so that the result shows the state found even when a repair
    // follows.
    result.differences = Differences(c);
    if (!repair) {
        return result;
    }
    // The rebuild replaces the rows it sees by what the transactions it sees give. A fold of
    // another connection that commits while the rebuild waits for its rows makes the rebuild's
    // snapshot stale (an update conflict): the rebuild is one transaction, rolled back whole,
    // so it is simply run again on a fresh snapshot.
    Rows rebuilt;
    for (int attempt = 1;; ++attempt) {
        try {
            c.Begin(c.SnapshotWrite());
            // The procedure does its work while its rows are fetched; select reads them to the
            // end, so the rebuild is complete before the commit.
            rebuilt =
                select(c, QStringLiteral("SELECT TURN_ROWS, DOC_ROWS FROM REBUILD_TURNOVERS"));
            c.Commit();
            break;
        } catch (const ELedgerError& e) {
            c.Rollback();
            const bool conflict = fb::ServerCode::IsConflict(e.code());
            // Only conflicts are worth another run. Other errors, and a conflict in the tenth run,
            // leave the loop at once, each with its own message.
            if (!conflict || attempt == kRebuildAttempts) {
                throw e.WithMessage(
                    conflict ? QStringLiteral("Записи оборотов не построены заново: их %1 раз "
                                              "подряд меняли другие подключения. Повторите "
                                              "проверку позже; данные не изменены.")
                                   .arg(attempt)
                             : QStringLiteral("Записи оборотов не построены заново: %1")
                                   .arg(e.message()));
            }
            QThread::msleep(100 * attempt);
        }
    }
    if (rebuilt.empty()) {
        throw Exception(QStringLiteral("Пересчет оборотов не выполнен"));
    }
    result.repairs << QStringLiteral(
                          "Записи оборотов и сумм документов построены заново по "
                          "проводкам: оборотов %1, сумм документов %2")
                          .arg(rebuilt.front()[0].toInt())
                          .arg(rebuilt.front()[1].toInt());
    // Comes after the rebuild has committed and in its own transaction, so a failure here leaves
    // the rebuilt rows in place.
    result.repairs << repairNumbers(c);
    // Set to what is held when nobody else works; else only raised, since postings counted
    // meanwhile must stay counted.
    const LedgerMaintenance::CapacityCount count = LedgerMaintenance::RecountCapacity(c, true);
    if (count.alone) {
        if (count.recounted > count.counted) {
            result.repairs
                << QStringLiteral("Счетчик объема учета увеличен до %1 руб.").arg(count.recounted);
        } else if (count.recounted < count.counted) {
            result.repairs << QStringLiteral(
                                  "Счетчик объема учета уменьшен до %1 руб.: отмененные "
                                  "проводки больше не занимают место")
                                  .arg(count.recounted);
        }
    } else {
        // The count before the snapshot, as Differences reads it: folds committed meanwhile
        // would otherwise look like a count too low and raise it for nothing.
        const qint64 counted =
            c.Scalar(QStringLiteral("SELECT GEN_ID(GEN_LEDGER_LOAD, 0) FROM RDB$DATABASE"))
                .toLongLong();
        c.Begin(fb::TransactionOptions::ReadSnapshot());
        const qint64 held = capacity(c).first;
        c.Commit();
        if (counted < held) {
            // Adds the shortfall instead of setting a value, so postings counted meanwhile are
            // kept: with 900 counted and 1000 held it adds 100, and if another user has added 50
            // in between, the counter ends at 1050. The value returned is the one reported.
            const qint64 raised =
                c.Scalar(QStringLiteral("SELECT GEN_ID(GEN_LEDGER_LOAD, %1) FROM RDB$DATABASE")
                             .arg(held - counted))
                    .toLongLong();
            result.repairs
                << QStringLiteral("Счетчик объема учета увеличен до %1 руб.").arg(raised);
        }
    }
    // A full second check: account families are not touched by the repair, so their faults appear
    // here again.
    result.remaining = Differences(c);
    return result;
}

}  // namespace LedgerCheck
