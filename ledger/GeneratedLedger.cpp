#include "ledger/GeneratedLedger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "ledger/LedgerConnection.h"
#include "ledger/Maintenance.h"
#include "ledger/PeriodNames.h"
#include "ledger/Schema.h"
#include "ledger/TaxNumbers.h"
#include "platform/core/Exceptions.h"

namespace GeneratedLedger {

namespace {

int digits(qint64 value) {
    return QString::number(value).size();
}

// The shape of the chart: S synthetic accounts numbered 10, 11, ...; the first R of them have
// Q + 1 sub-accounts, the others Q. The leaves (the sub-accounts) carry the entries.
struct Chart {
    int synthetic = 0;
    int leaves = 0;
    int q = 0;
    int r = 0;
    int subSize = 2;
    int accSize = 2;
    int divisor = 100;

    // About a tenth of the accounts become synthetic and the rest are spread evenly below them.
    // For 25 accounts: 2 synthetic, 23 leaves, q = 11 and r = 1, so account 10 gets 12
    // sub-accounts and account 11 gets 11. CheckOptions must have passed first, since its minimum
    // of 3 accounts is what leaves at least two leaves.
    explicit Chart(int accounts) {
        synthetic = std::max(1, accounts / 10);
        leaves = accounts - synthetic;
        q = leaves / synthetic;
        r = leaves % synthetic;
        subSize = std::max(2, digits(q + 1));
        accSize = std::max(2, digits(10 + synthetic - 1));
        // A stored account number is code * divisor + sub-account, so the divisor needs as many
        // zeros as subSize has digits. With subSize 2, sub-account 5 of account 12 is 1205, and
        // the synthetic account itself is 1200.
        divisor = 1;
        for (int i = 0; i < subSize; ++i) {
            divisor *= 10;
        }
    }
    int code(int synth) const { return 10 + synth; }
    int subCount(int synth) const { return q + (synth < r ? 1 : 0); }
    // Balance kinds of synthetic account i; the PSQL below follows the same rules.
    static bool inOutcome(int i) { return i >= 2 && i % 10 == 9; }
    // Accounts 0 and 1, cash and bank, are active. Of the rest, every tenth (9, 19, ...) is
    // income/expense and the others cycle through active, passive and '_' by i % 3: account 4
    // gives 'P', account 5 gives '_'. Change this together with PAS and INO in leafSql, or
    // postings will carry codes that disagree with their accounts.
    static char balType(int i) {
        if (i < 2) {
            return 'A';
        }
        if (inOutcome(i)) {
            return '_';
        }
        return "AP_"[i % 3];
    }
};

// PSQL that sets <acc>, <dbt> or <crt> for the leaf number in variable K: the account number
// and the balance-change code its side gets (the rule of TRANSACT_CODES).
QString leafSql(const Chart& c, const QString& acc, const QString& code, bool debit) {
    // Leaves below this number belong to the first R accounts, which have Q + 1 sub-accounts. With
    // 25 accounts it is 1 * 12 = 12: K = 11 gives I = 0, SB = 12 and number 1012, while K = 12
    // gives I = 1, SB = 1 and number 1101.
    const int big = c.r * (c.q + 1);
    QString sql = QStringLiteral(
                      "IF (K < %1) THEN BEGIN I = K / %2; SB = MOD(K, %2) + 1; END "
                      "ELSE BEGIN I = %3 + (K - %1) / %4; SB = MOD(K - %1, %4) + 1; END\n")
                      .arg(big)
                      .arg(c.q + 1)
                      .arg(c.r)
                      .arg(std::max(1, c.q));
    sql += QStringLiteral("%1 = (10 + I) * %2 + SB;\n").arg(acc).arg(c.divisor);
    // Passive: BALTYPE 'P' without income/expense; income/expense: BALTYPE '_' with INOUTCOME.
    sql += QStringLiteral(
        "PAS = IIF(I >= 2 AND MOD(I, 10) <> 9 AND MOD(I, 3) = 1, 1, 0);\n"
        "INO = IIF(I >= 2 AND MOD(I, 10) = 9, 1, 0);\n");
    // The two sides differ for income/expense accounts alone: 'A' on debit, 'P' on credit. Passive
    // accounts get 'P' on both sides; the remaining ones, including '_' accounts without
    // INOUTCOME, get 'A' on both.
    if (debit) {
        sql += code + QStringLiteral(" = IIF(PAS = 1, 'P', 'A');\n");
    } else {
        sql += code + QStringLiteral(" = IIF(PAS = 1 OR INO = 1, 'P', 'A');\n");
    }
    return sql;
}

// One server block: documents from number D + 1 on until the transactions reach TEND.
QString blockSql(const Chart& c, const Options& o, const QDate& first, int days, qint64 state,
                 qint64 firstTransaction, qint64 firstDocument, qint64 end) {
    // One step of a linear congruential generator modulo 2^31. S stays below 2^31, so the product
    // fits BIGINT. The low bits of such a generator repeat quickly, which is why the code below
    // divides S and uses its upper part.
    const QString draw = QStringLiteral("S = MOD(S * 1103515245 + 12345, 2147483648);\n");
    // N is the total for the whole load and TEND the goal of this block. TEND is tested between
    // documents, so a block may run up to four postings past it, while CNT is cut at N so that the
    // total comes out exact. Since a document is never split at TEND, the batch size moves the
    // commit points but not the generated data. CNT is 1 to 5, as S / 429496730 is at most 4. DT
    // grows with T and stays inside the range because T < N.
    QString sql = QStringLiteral(
                      "EXECUTE BLOCK RETURNS (S BIGINT, T BIGINT, D BIGINT)\nAS\n"
                      "DECLARE N BIGINT = %1;\nDECLARE TEND BIGINT = %2;\n"
                      "DECLARE L BIGINT = %3;\nDECLARE D1 DATE = '%4';\n"
                      "DECLARE CNT INTEGER;\nDECLARE J INTEGER;\nDECLARE DT DATE;\n"
                      "DECLARE K BIGINT;\nDECLARE KA BIGINT;\nDECLARE KB BIGINT;\n"
                      "DECLARE P INTEGER;\nDECLARE I INTEGER;\nDECLARE SB INTEGER;\n"
                      "DECLARE PAS INTEGER;\nDECLARE INO INTEGER;\n"
                      "DECLARE DA INTEGER;\nDECLARE CA INTEGER;\n"
                      "DECLARE DBT VARCHAR(1);\nDECLARE CBT VARCHAR(1);\n"
                      "DECLARE AM NUMERIC(18, 4);\n"
                      "BEGIN\nS = %5;\nT = %6;\nD = %7;\n")
                      .arg(o.transactions)
                      .arg(end)
                      .arg(c.leaves)
                      .arg(first.toString(Qt::ISODate))
                      .arg(state)
                      .arg(firstTransaction)
                      .arg(firstDocument);
    // The documents' amounts are computed from the amount rows built after the load.
    sql += QStringLiteral("WHILE (T < TEND) DO\nBEGIN\n") + draw +
           QStringLiteral(
               "CNT = 1 + S / 429496730;\n"
               "IF (T + CNT > N) THEN CNT = N - T;\n"
               "DT = D1 + (T * %1) / N;\n"
               "D = D + 1;\n"
               "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) "
               "VALUES (:D, 1 + MOD(:D, 3), :D, :DT);\n"
               "J = 0;\nWHILE (J < CNT) DO\nBEGIN\n")
               .arg(days);
    // Which side, if any, is the cash account; then the other leaves, skewed towards the low
    // numbers (k = L * u * u).
    sql += draw + QStringLiteral("P = S / 21474837;\n");
    // S / 32768 is a 16-bit number, so its square is below 2^32 and the result is always in 0..L -
    // 1. With L = 90 and the middle value 32768 it gives 22: half of the draws fall into the first
    // quarter of the leaves.
    sql += draw + QStringLiteral("KA = (L * (S / 32768) * (S / 32768)) / 4294967296;\n");
    sql += draw + QStringLiteral("KB = (L * (S / 32768) * (S / 32768)) / 4294967296;\n");
    // P is 0 to 99, so cash (leaf 0) is forced onto the debit side for 10% of postings and onto
    // the credit side for another 10%; the free draws can hit it as well. The last line keeps
    // debit and credit different, wrapping from the last leaf to 0, which works because L is at
    // least 2.
    sql += QStringLiteral(
        "IF (P < 10) THEN BEGIN KB = KA; KA = 0; END\n"
        "ELSE IF (P < 20) THEN KB = 0;\n"
        "IF (KA = KB) THEN KB = MOD(KB + 1, L);\n");
    sql += QStringLiteral("K = KA;\n") + leafSql(c, "DA", "DBT", true);
    sql += QStringLiteral("K = KB;\n") + leafSql(c, "CA", "CBT", false);
    // Whole kopecks from 100 to 9999999, that is 1.00 to 99999.99, so an amount is never zero.
    sql += draw + QStringLiteral("AM = (100 + MOD(S / 16, 9999900)) * 0.01;\n");
    sql += QStringLiteral(
        "T = T + 1;\n"
        "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, "
        "FACTOR, DOCUMENT) VALUES (:T, :DT, :DA, :CA, :DBT, :CBT, :AM, 1, :D);\n"
        "J = J + 1;\nEND\nEND\nSUSPEND;\nEND");
    return sql;
}

// Counted in database pages, as gfix -buffers expects.
constexpr int LoadPageBuffers = 16384;

// TRANSACT_EVENTS is off too: a load is nobody's news, nor a change of anyone's for the audit
// trail (the ledger's rules stay on: the load keeps them).
const QStringList PostingTriggers = {"TRANSACT_AI",     "TRANSACT_AU",    "TRANSACT_AD",
                                     "TRANSACT_EVENTS", "TRANSACT_AUDIT", "DOCUMENT_AUDIT"};
// Indexes that no constraint needs: built once by sorting after the load instead of row by row
// (thousands of insertion points in them would not fit the page cache).
const QStringList LoadIndexes = {"IX_TRANSACT_KEYORDER",      "IX_TRANSACT_KEYORDER_DESC",
                                 "IX_TRANSACT_PK_DESC",       "IX_TRANSACT_DOCORDER",
                                 "IX_TRANSACT_DOCORDER_DESC", "IX_TRANSACT_DEBET_DATE",
                                 "IX_TRANSACT_CREDIT_DATE",   "IX_DOCUMENT_KEYORDER",
                                 "IX_DOCUMENT_KEYORDER_DESC", "IX_TRANSACT_AMOUNT"};

// All triggers switch in one transaction, so they change together or not at all.
void setTriggers(LedgerConnection& c, bool active) {
    c.Begin();
    for (const QString& trigger : PostingTriggers) {
        c.Run(QStringLiteral("ALTER TRIGGER %1 %2").arg(trigger, active ? "ACTIVE" : "INACTIVE"),
              trigger);
    }
    c.Commit();
}

// Each index has its own transaction, because Firebird does the building when the DDL is
// committed. A failure midway leaves some switched and others not; Create then deletes the file.
void setIndexes(LedgerConnection& c, bool active) {
    for (const QString& index : LoadIndexes) {
        c.Begin();
        c.Run(QStringLiteral("ALTER INDEX %1 %2").arg(index, active ? "ACTIVE" : "INACTIVE"),
              index);
        c.Commit();
    }
}

void insertPeriod(LedgerConnection& c, const QString& onDay, const QString& name,
                  const QString& title, const QDate& d1, const QDate& d2) {
    c.Prepare("INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (?, ?, ?, ?, ?)")
        .Exec({onDay, name, title, d1, d2});
}

// Writes everything the postings refer to, in one transaction: company, settings, divisions,
// accounts, document types and periods. It has to be committed before the first block runs.
void writeChart(LedgerConnection& c, const Chart& chart, const Options& o) {
    using namespace PeriodNames;
    c.Begin();
    c.Run(
        QStringLiteral("INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (1, 'C', "
                       "'ООО «Образцовый учет»')"));
    c.Run(QStringLiteral("INSERT INTO COMPANY (COMPID, FULLNAME, INN, KPP) VALUES (1, "
                         "'Общество с ограниченной ответственностью «Образцовый учет»', '%1', "
                         "'772901001')")
              .arg(TaxNumbers::CompleteInn10("772901357")));
    // Id 1 was written directly, so the generator is moved on by one to keep later ids from
    // colliding with it. GEN_DIVID below is advanced by 8 for the same reason.
    c.Run(QStringLiteral("SELECT GEN_ID(GEN_OBJID, 1) FROM RDB$DATABASE"));
    // The account and sub-account widths come from the chart, since they tell how to split a
    // stored number such as 1001 into 10 and 01.
    c.Run(QStringLiteral(
              "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
              "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, "
              "OUTSUBACCLEADZERO, OWNER) VALUES (1, '.', %1, %2, '1', '1', '.', 3, 2, '1', '1', 1)")
              .arg(chart.accSize)
              .arg(chart.subSize));
    static const char* sections[8] = {"Внеоборотные активы",
                                      "Производственные запасы",
                                      "Затраты на производство",
                                      "Готовая продукция и товары",
                                      "Денежные средства",
                                      "Расчеты",
                                      "Капитал",
                                      "Финансовые результаты"};
    for (int i = 0; i < 8; ++i) {
        c.Prepare("INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (?, 'B', ?, ?)")
            .Exec({i + 1, i + 1, QString::fromUtf8(sections[i])});
    }
    c.Run(QStringLiteral("SELECT GEN_ID(GEN_DIVID, 8) FROM RDB$DATABASE"));
    LedgerQuery acc = c.Prepare(
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, ENABLED, NAME, DIVISION, INOUTCOME, BALTYPE, "
        "INITDBBALANCE, INITCRBALANCE, ACCTYPE, ACCTYPE1) VALUES (?, ?, '1', ?, ?, ?, ?, 0, 0, "
        "?, 'O')");
    for (int i = 0; i < chart.synthetic; ++i) {
        const int number = chart.code(i) * chart.divisor;
        const QString code = QStringLiteral("%1").arg(chart.code(i), chart.accSize, 10, QChar('0'));
        const QString name = i == 0   ? QStringLiteral("Касса")
                             : i == 1 ? QStringLiteral("Расчетные счета")
                                      : QStringLiteral("Счет ") + code;
        // Spreads the accounts over the eight divisions in order. With 10 synthetic accounts, i =
        // 0 and 1 go to division 1, i = 2 to 2 and i = 9 to 8; with fewer than eight, some
        // divisions stay empty.
        const int division = 1 + i * 8 / chart.synthetic;
        const QString inout = Chart::inOutcome(i) ? "1" : "0";
        const QString balType(QChar(Chart::balType(i)));
        const QString accType = Chart::inOutcome(i) ? "B" : "P";
        // The synthetic account comes first, with its own number in ONLYACC; its sub-accounts
        // repeat that number there as the link to it.
        acc.Exec({number, number, name, division, inout, balType, accType});
        for (int s = 1; s <= chart.subCount(i); ++s) {
            acc.Exec({number + s, number, QStringLiteral("%1, субсчет %2").arg(name).arg(s),
                      division, inout, balType, accType});
        }
    }
    // Three types, matching the 1 + MOD(D, 3) that blockSql writes as a document's type.
    for (const char* name :
         {"Платежное поручение", "Бухгалтерская справка", "Приходный кассовый ордер"}) {
        c.Prepare("INSERT INTO DOCTYPE (NAME) VALUES (?)").Exec({QString::fromUtf8(name)});
    }
    const int y = o.today.year();
    // The same two calendar years that Create spreads the documents over, so every document date
    // falls into a period.
    for (int year : {y - 1, y}) {
        insertPeriod(c, "Г", YearName(year), YearTitle(year), QDate(year, 1, 1),
                     QDate(year, 12, 31));
        for (int m = 1; m <= 12; ++m) {
            // The month's last day is found as the day before the next month's first, which
            // handles leap years too.
            const QDate d1(year, m, 1);
            insertPeriod(c, "М", MonthName(year, m), MonthTitle(year, m), d1,
                         d1.addMonths(1).addDays(-1));
        }
    }
    // The period's id is not known here, so the row is selected by kind and start date; it must
    // already have been inserted above.
    c.Prepare(
         "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) SELECT 'S', ?, PERID, '0' "
         "FROM PERIOD WHERE ONDAY = 'Г' AND REPDATE1 = ?")
        .Exec({QStringLiteral("Синтетический учет"), QDate(y, 1, 1)});
    c.Commit();
}

// Runs gfix on the closed file. During the load the file gets a large page cache (the thousands
// of insertion points of the account indexes stay in memory) and asynchronous writes (no wait
// for the disk at every page written); afterwards the defaults come back. Without gfix the load
// is only slower.
void gfix(const QString& path, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (program.isEmpty()) {
        throw Exception(
            "Программа gfix не найдена: установите пакет firebird3.0-utils "
            "(scripts/install-deps.sh)");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, QStringList{"-user", "SYSDBA"} + args + QStringList{path});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw Exception(QStringLiteral("Команда gfix %1 не выполнена: %2")
                            .arg(args.join(' '), QString::fromLocal8Bit(p.readAll()).trimmed()));
    }
}

// The cache the finished ledger's header asks for: fitted to its size, as maintenance fits it.
int fittedCache(const QString& path) {
    constexpr int kPageSize = 16384;  // the ledger's scripts create 16 KB pages
    return LedgerMaintenance::FittedCachePages(QFileInfo(path).size() / kPageSize, kPageSize,
                                               LedgerMaintenance::PhysicalMemory());
}

}  // namespace

// Zero postings are allowed and give a ledger with just its chart and periods. Three accounts is
// the least that yields two leaves, one for each side of a posting.
void CheckOptions(const Options& o) {
    if (o.transactions < 0 || o.transactions > 100000000) {
        throw ERangeError(QStringLiteral("Число проводок должно быть от 0 до 100000000, а не %1")
                              .arg(o.transactions));
    }
    if (o.accounts < 3 || o.accounts > 1000000) {
        throw ERangeError(
            QStringLiteral("Число счетов должно быть от 3 до 1000000, а не %1").arg(o.accounts));
    }
    // With a batch of zero the loop in Create would never advance: each block would get an end
    // equal to its start.
    if (o.batch < 1) {
        throw ERangeError(QStringLiteral("Размер пачки проводок должен быть больше нуля"));
    }
    if (!o.today.isValid()) {
        throw ERangeError(QStringLiteral("Неверная текущая дата"));
    }
}

// The first sub-account of the first synthetic account, 10 * 100 + 1 = 1001. It is leaf 0 in the
// generated PSQL, the one blockSql favours as cash.
int CashAccount(const Options& options) {
    const Chart chart(options.accounts);
    return chart.code(0) * chart.divisor + 1;
}

Result Create(const QString& path, const Options& o, const std::function<void(qint64)>& progress) {
    CheckOptions(o);
    LedgerSchema::CreateDatabase(path);
    // The rate counts the generator's own work, not the schema scripts.
    QElapsedTimer timer;
    timer.start();
    Result result;
    try {
        const Chart chart(o.accounts);
        gfix(path, {"-buffers", QString::number(LoadPageBuffers)});
        gfix(path, {"-write", "async"});
        {
            LedgerConnection c(path);
            writeChart(c, chart, o);
            result.accounts = o.accounts;

            const QDate first(o.today.year() - 1, 1, 1);
            const int days = static_cast<int>(first.daysTo(QDate(o.today.year(), 12, 31))) + 1;
            setTriggers(c, false);
            setIndexes(c, false);
            qint64 state = o.seed % 2147483648u;
            qint64 t = 0;
            qint64 d = 0;
            while (t < o.transactions) {
                const qint64 end = std::min<qint64>(o.transactions, t + o.batch);
                c.Begin();
                try {
                    LedgerQuery q = c.Prepare(blockSql(chart, o, first, days, state, t, d, end));
                    q.Exec();
                    if (!q.Next()) {
                        throw ELedgerError(QStringLiteral("блок не вернул своего состояния"));
                    }
                    state = q.Value(0).toLongLong();
                    t = q.Value(1).toLongLong();
                    d = q.Value(2).toLongLong();
                } catch (const ELedgerError& e) {
                    throw e.WithMessage(
                        QStringLiteral("Ошибка создания проводок: %1").arg(e.reason()));
                }
                c.Commit();
                if (progress) {
                    progress(t);
                }
            }
            setIndexes(c, true);
            // The turnover and document-amount rows, one per account and month and one per
            // document, by the ledger's own rebuild, which works in a snapshot.
            c.Begin(c.SnapshotWrite());
            c.Run(QStringLiteral("SELECT TURN_ROWS FROM REBUILD_TURNOVERS"),
                  QStringLiteral("построение оборотов"));
            c.Commit();
            setTriggers(c, true);
            c.Begin();
            c.Run(QStringLiteral("SET GENERATOR GEN_TRID TO %1").arg(t));
            c.Run(QStringLiteral("SET GENERATOR GEN_DOCID TO %1").arg(d));
            c.Commit();
            // Fresh index statistics so that the optimizer sees the real spread of the rows.
            c.Begin();
            for (const char* index : {"FK_TRANSACT_DEBET", "FK_TRANSACT_CREDIT",
                                      "FK_TRANSACT_DOCUMENT", "IX_ACC_TURN", "IX_DOC_TURN"}) {
                c.Run(QStringLiteral("SET STATISTICS INDEX %1").arg(QString::fromLatin1(index)));
            }
            c.Commit();
            result.transactions = t;
            result.documents = d;
        }
        gfix(path, {"-buffers", QString::number(fittedCache(path))});
        gfix(path, {"-write", "sync"});
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    result.seconds = timer.nsecsElapsed() / 1e9;
    return result;
}

}  // namespace GeneratedLedger
