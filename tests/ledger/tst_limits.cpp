// The ledger's limits: amounts and initial balances beyond 999 999 999 999,9999 are refused, and
// so is what would take the ledger beyond its capacity; a ledger filled to the limits (changes
// and deletions included) still shows every figure, exactly, in every procedure, report query
// and maintenance step.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>
#include <vector>

#include "framework/db/ServerMessages.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

using Units = qint64;  // ten-thousandths of a rouble, exact

// The same limit in two forms: this text goes into SQL, the whole number below into the test's
// arithmetic. 999999999999.9999 times 10000 is 9999999999999999, so a change to one must be made
// to the other.
const QString kMax = QStringLiteral("999999999999.9999");
constexpr Units kMaxUnits = 9999999999999999LL;

// A NUMERIC(18, 4) read as text: exact units. Null reads as the text "null".
QString unitsText(const QVariant& v) {
    if (v.isNull()) {
        return QStringLiteral("null");
    }
    // The minus sign comes off first, because the whole part of "-0.5" is "-0", which reads as
    // plain 0 and would lose it. So "-12.5" becomes "12.5", whole 12 and fraction "5000", that is
    // 125000 units, and the sign goes back on at the end.
    QString text = v.toString();
    const bool negative = text.startsWith('-');
    if (negative) {
        text.remove(0, 1);
    }
    QString whole = text.section('.', 0, 0);
    // Padding to four digits makes "5" mean 5000 units, and a text without a point gives an empty
    // fraction that becomes "0000". Digits past the fourth are cut off, not rounded.
    QString fraction = text.section('.', 1).leftJustified(4, '0');
    const Units units = whole.toLongLong() * 10000 + fraction.left(4).toLongLong();
    return QString::number(negative ? -units : units);
}

// onlyAcc equals number for an account of its own and holds the parent's number for a subaccount.
// balType and inOutcome are the codes written to the database, and codeOf reads the same two to
// decide which balance an entry changes.
struct Account {
    int number;
    int onlyAcc;
    const char* balType;
    const char* inOutcome;
};

// Ascending order matters twice: expectedAccounts must give its lines in the order of ORDER BY
// ACCOUNT, and 5000 has to be inserted before 5001 and 5002, whose ONLYACC refers to it.
const Account kChart[] = {
    {5000, 5000, "A", "0"}, {5001, 5000, "A", "0"}, {5002, 5000, "A", "0"},
    {6000, 6000, "P", "0"}, {7000, 7000, "_", "0"}, {9000, 9000, "_", "1"},
};

// The test's own record of a row in TRANSACT. amount keeps its sign, and trid is the key the
// server returned, needed to delete or change the row later.
struct Entry {
    int trid;
    QDate date;
    int debet;
    int credit;
    Units amount;
    int factor;
};

// Both days must match REPDATE1 and REPDATE2 of period 1 in initTestCase, the period the module
// row selects, since the stored balances are compared with sums cut at these days.
const QDate kFirst(2026, 2, 10);
const QDate kLast(2026, 11, 20);

}  // namespace

// Qt Test runs the slots in the order they are declared, on one shared ledger except for
// capacityEdge, which makes its own copies. fullLedgerReadsBack fills the shared ledger to its
// capacity, so a new test that posts there has to come before it.
class TestLimits : public QObject {
    Q_OBJECT

    QString messageOf(const std::optional<ELedgerError>& error) {
        // An empty error is allowed, because callers hand over the result of a statement without
        // looking at it first, as capacityEdge does for its failure text.
        return error ? TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"),
                                              error->serverText())
                     : QStringLiteral("(accepted)");
    }

    std::optional<ELedgerError> run(LedgerConnection& db, const QString& sql) {
        return TestLedger::Refusal(db, sql);
    }

    // Rows of a query as text lines; money (exact, or given as text) as its units.
    QStringList rows(LedgerConnection& db, const QString& sql, const QVariantList& params = {}) {
        QStringList result;
        try {
            for (const QVariantList& row : TestLedger::Select(db, sql, params)) {
                QStringList values;
                for (const QVariant& v : row) {
                    // A text with a point is taken for money, so that a balance cast to text and a
                    // scaled number of the same value give the same units. A name with a full stop
                    // would be taken for an amount too, so the names in initTestCase must stay
                    // without one.
                    values << (v.metaType() == QMetaType::fromType<fb::ScaledNumber>() ||
                                       (v.typeId() == QMetaType::QString &&
                                        v.toString().contains('.'))
                                   ? unitsText(v)
                                   : TestLedger::Text(v));
                }
                result << values.join(' ');
            }
        } catch (const ELedgerError& e) {
            // An error becomes an ordinary line, so one failing query does not end the run;
            // callers have to search the joined lines for "failed" themselves.
            result << "failed: " + e.message();
        }
        return result;
    }

    LedgerConnection db_;
    QTemporaryDir dir_;
    // Mirror of the ledger's entries: an insertion, change or deletion that succeeds must be
    // repeated here, or expectedAccounts drifts away from the server.
    std::vector<Entry> entries_;
    std::map<int, Units> initDb_, initCr_;

    // Tells which balance a side of an entry changes, "A" for debit and "P" for credit. Account
    // 7000, with "_" and "0", gets "A" for both sides, so a credit lowers its debit balance; 9000,
    // with "_" and "1", gets "A" for debits and "P" for credits and keeps them apart.
    QString codeOf(int account, bool debit) const {
        for (const Account& a : kChart) {
            if (a.number == account) {
                const bool inout = QLatin1String(a.inOutcome) == QLatin1String("1");
                const QLatin1String bt(a.balType);
                if (debit) {
                    return inout || bt == QLatin1String("A") || bt == QLatin1String("_") ? "A"
                                                                                         : "P";
                }
                return inout || bt == QLatin1String("P") ? "P" : "A";
            }
        }
        return {};
    }

    // Debit and credit effect of the entries before `before` (all when invalid) on an account.
    std::pair<Units, Units> effect(int account, const QDate& before) const {
        // An amount is added in the column of its own side and subtracted when codeOf sends it to
        // the other one: a debit of 100 to the passive account 6000 gives -100 in cr, while the
        // same debit to 5001 gives 100 in db.
        Units db = 0, cr = 0;
        for (const Entry& e : entries_) {
            // The day itself is left out, so a balance that includes kLast is asked for with
            // kLast.addDays(1).
            if (before.isValid() && e.date >= before) {
                continue;
            }
            if (e.debet == account) {
                (codeOf(account, true) == "A" ? db : cr) +=
                    codeOf(account, true) == "A" ? e.amount : -e.amount;
            }
            if (e.credit == account) {
                (codeOf(account, false) == "P" ? cr : db) +=
                    codeOf(account, false) == "P" ? e.amount : -e.amount;
            }
        }
        return {db, cr};
    }

    Units turnover(int account, bool debit) const {
        Units sum = 0;
        for (const Entry& e : entries_) {
            if (e.date >= kFirst && e.date <= kLast && (debit ? e.debet : e.credit) == account) {
                sum += e.amount;
            }
        }
        return sum;
    }

    // The six figures of ACCOUNT, recomputed.
    QStringList expectedAccounts() const {
        // A line is put together just as rows() joins a row of actualAccounts: account number,
        // then the opening, closing and latest pairs in units, split by single spaces. Reordering
        // either side breaks the comparison.
        QStringList lines;
        for (const Account& a : kChart) {
            const auto [b1d, b1c] = effect(a.number, kFirst);
            const auto [b2d, b2c] = effect(a.number, kLast.addDays(1));
            const auto [ld, lc] = effect(a.number, QDate());
            const Units idb = initDb_.at(a.number), icr = initCr_.at(a.number);
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                         .arg(a.number)
                         .arg(idb + b1d)
                         .arg(icr + b1c)
                         .arg(idb + b2d)
                         .arg(icr + b2c)
                         .arg(idb + ld)
                         .arg(icr + lc);
        }
        return lines;
    }

    QStringList actualAccounts() {
        // As text: a double does not hold sixteen digits.
        QStringList columns;
        // The cast yields text with a decimal point, and that point is what makes rows() turn it
        // into units.
        for (const char* c : {"DBBALANCE1", "CRBALANCE1", "DBBALANCE2", "CRBALANCE2",
                              "LASTDBBALANCE", "LASTCRBALANCE"}) {
            columns << QStringLiteral("CAST(%1 AS VARCHAR(30))").arg(QLatin1String(c));
        }
        return rows(db_,
                    "SELECT ACCOUNT, " + columns.join(", ") + " FROM ACCOUNT ORDER BY ACCOUNT");
    }

    // Every figure the ledger shows, through every way the client and the tools read them.
    QStringList everyFigure() {
        // The queries run in a fixed sequence, so the lists taken before and after maintenance can
        // be compared line by line.
        QStringList all;
        all << actualAccounts();
        all << rows(db_, "SELECT * FROM ListAllAcc");
        all << rows(db_, "SELECT * FROM CircleBalanceList(?, ?, 0, 'B')", {kFirst, kLast});
        // Totals go well past a single balance: five of the six accounts start at the limit, so
        // SUM(InitDBBalance) alone is 4999999999999.9995.
        all << rows(db_,
                    "SELECT SUM(InitDBBalance), SUM(InitCRBalance), SUM(DBBalance1), "
                    "SUM(CRBalance1), SUM(DBBalance2), SUM(CRBalance2), SUM(LastDBBalance), "
                    "SUM(LastCRBalance) FROM Account WHERE Account < 100000000");
        for (const Account& a : kChart) {
            // Opening and closing balances are asked for at kFirst and at the day after kLast, the
            // same cut-off days as in expectedAccounts. The ten values bind by position and must
            // follow the question marks across the four procedure calls.
            all << rows(db_,
                        "SELECT B1.DBBalance, B1.CRBalance, C1.Circle, C2.Circle, B2.DBBalance, "
                        "B2.CRBalance FROM CalcBalance(?, ?, '1', '1') B1, "
                        "CalcCircle(?, NULL, ?, ?, 'A', '_', '1', '1') C1, "
                        "CalcCircle(?, NULL, ?, ?, 'P', '_', '1', '1') C2, "
                        "CalcBalance(?, ?, '1', '1') B2",
                        {a.number, kFirst, a.number, kFirst, kLast, a.number, kFirst, kLast,
                         a.number, kLast.addDays(1)});
            for (const char* side : {"A", "P"}) {
                all << rows(db_, "SELECT * FROM AccJournals(?, ?, ?, '1', '0', '1', ?, 11, 0, 0)",
                            {a.number, kFirst, kLast, QString::fromLatin1(side)});
            }
        }
        all << rows(db_, "SELECT DOCID, AMOUNT FROM DOCUMENT ORDER BY DOCID");
        return all;
    }

    // Posts an entry; false when the server refuses it (the reason is kept).
    bool post(const QDate& date, int debet, int credit, Units amount, int factor, QString* why) {
        // Exact: a double does not hold sixteen digits.
        LedgerQuery q = db_.Prepare(
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) VALUES (?, ?, "
            "?, ?, ?, 1) RETURNING TRID");
        try {
            q.Exec({date, debet, credit, QVariant::fromValue(fb::Currency(amount)), factor});
        } catch (const ELedgerError& e) {
            *why = messageOf(e);
            return false;
        }
        // Without the returned key the entry could not be deleted or changed later, so this counts
        // as a failure; its reason is not the capacity message and fails the check in
        // fullLedgerReadsBack.
        if (!q.Next()) {
            *why = QStringLiteral("no key returned");
            return false;
        }
        entries_.push_back({q.Value(0).toInt(), date, debet, credit, amount, factor});
        return true;
    }

private slots:
    void initTestCase() {
        db_ = TestLedger::Open(TestLedger::FreshCopy(dir_));
        // The order counts: period 1 before the module that selects it, the document type before
        // the document, the division before the accounts. INITMODE '1' has to be in place before
        // accounts arrive with initial balances.
        QStringList setup = {
            "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 1, 'Счета')",
            "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (1, 'Д', "
            "'Период', 'за период', '2026-02-10', '2026-11-20')",
            // Entries lie in the ledger's periods: the year holds every day posted to.
            "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (2, 'Г', "
            "'2026 год', 'за 2026 год', '2026-01-01', '2026-12-31')",
            "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', 'Синтетический "
            "учет', 1, '1')",
            "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Бухгалтерская справка')",
            "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (1, 1, '1', '2026-01-01')",
        };
        for (const Account& a : kChart) {
            // Initial balances at the limit, on either side and either sign.
            const bool big = a.number % 2 == 0;
            // Even numbers get the limit as debit and minus the limit as credit, so 5001 is the
            // only account that starts from zero.
            setup << QString(
                         "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, "
                         "INOUTCOME, ACCTYPE, ACCTYPE1, INITDBBALANCE, INITCRBALANCE) VALUES "
                         "(%1, %2, 'Счет %1', 1, '%3', '%4', 'P', 'O', %5, %6)")
                         .arg(a.number)
                         .arg(a.onlyAcc)
                         .arg(a.balType, a.inOutcome)
                         .arg(big ? kMax : "0", big ? "-" + kMax : "0");
            initDb_[a.number] = big ? kMaxUnits : 0;
            initCr_[a.number] = big ? -kMaxUnits : 0;
        }
        for (const QString& sql : setup) {
            QCOMPARE(TestLedger::Exec(db_, sql), QString());
        }
    }

    void beyondTheLimits_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        const QString amount = QStringLiteral(
            "Сумма проводки не может быть больше 999 999 999 999,9999 по абсолютной величине");
        const QString init = QStringLiteral(
            "Начальное сальдо счета не может быть больше 999 999 999 999,9999 по абсолютной "
            "величине");
        // 1000000000000 is just 0.0001 above the limit, so these rows test its edge; the limit
        // itself is accepted in initTestCase and in fullLedgerReadsBack.
        QTest::newRow("amount") << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                                   "VALUES ('2026-03-01', 5001, 6000, 1000000000000, 1)"
                                << amount;
        QTest::newRow("negative amount")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-03-01', 5001, 6000, -1000000000000, 1)"
            << amount;
        QTest::newRow("initial debit") << "UPDATE ACCOUNT SET INITDBBALANCE = 1000000000000 "
                                          "WHERE ACCOUNT = 5001"
                                       << init;
        QTest::newRow("initial credit") << "UPDATE ACCOUNT SET INITCRBALANCE = -1000000000000 "
                                           "WHERE ACCOUNT = 5001"
                                        << init;
    }

    void beyondTheLimits() {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        // The six balances of every account are read before and after, so a refusal that still
        // changed a stored figure would show.
        const QStringList before = actualAccounts();
        const std::optional<ELedgerError> error = run(db_, sql);
        QVERIFY2(error, qPrintable("accepted: " + sql));
        QCOMPARE(messageOf(error), message);
        QCOMPARE(actualAccounts(), before);
    }

    // The capacity count at its edge: a posting, a change or a higher initial balance that
    // takes it exactly to 200 000 000 000 000 goes through, one rouble more is refused and
    // counts nothing; a deletion at a full ledger is never refused. Each case starts from one
    // posting of 100 (it counts 300: once for each side and once for the document) with the
    // count set to leave `room` roubles free, and is rolled back afterwards.
    void capacityEdge_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("accepted");
        const QString posting =
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
            "VALUES ('2026-03-02', 5001, 6000, %1, 1)";
        QTest::newRow("posting up to the limit") << posting.arg("100") << qint64(300) << true;
        QTest::newRow("posting a rouble beyond") << posting.arg("100") << qint64(299) << false;
        // 99.01 is rounded up to 100 and counts 300. Without the rounding it would count 297.03
        // and fit into 299.
        QTest::newRow("a kopeck counts as a rouble")
            << posting.arg("99.01") << qint64(299) << false;
        // A change counts the old and the new amount on every row.
        const QString change = "UPDATE TRANSACT SET AMOUNT = 101 WHERE TRID = 900";
        // Three rows count the old 100 and the new 101, so 3 * 201 = 603.
        QTest::newRow("change up to the limit") << change << qint64(603) << true;
        QTest::newRow("change a rouble beyond") << change << qint64(602) << false;
        // An initial balance has no second side and no document, so going from 0 to 1 counts just
        // 1.
        const QString initial = "UPDATE ACCOUNT SET INITDBBALANCE = 1 WHERE ACCOUNT = 5002";
        QTest::newRow("initial balance up to the limit") << initial << qint64(1) << true;
        QTest::newRow("initial balance a rouble beyond") << initial << qint64(0) << false;
        QTest::newRow("deletion at a full ledger")
            << "DELETE FROM TRANSACT WHERE TRID = 900" << qint64(0) << true;
    }

    void capacityEdge() {
        QFETCH(QString, sql);
        QFETCH(qint64, room);
        QFETCH(bool, accepted);
        constexpr qint64 kCapacity = 200000000000000LL;
        // A rollback does not take a generator back, so after an accepted statement the count
        // stays raised; a fresh copy for each data row keeps that from reaching the next one.
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        for (const QString& setup : QStringList{
                 "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 1, 'Счета')",
                 "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Бухгалтерская справка')",
                 "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (1, "
                 "'М', 'Март 2026 г.', 'за март 2026 г.', '2026-03-01', '2026-03-31')",
                 // Initial balances change in initial-balance mode.
                 "INSERT INTO MODULE (MODID, NAME, INITMODE) VALUES ('S', 'Синтетический учет', "
                 "'1')",
                 "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (1, 1, '1', "
                 "'2026-03-01')",
                 "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
                 "ACCTYPE1) VALUES (5001, 5001, 'Касса', 1, 'A', 'P', 'O')",
                 "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
                 "ACCTYPE1) VALUES (5002, 5002, 'Касса в валюте', 1, 'A', 'P', 'O')",
                 "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
                 "ACCTYPE1) VALUES (6000, 6000, 'Поставщики', 1, 'P', 'P', 'O')",
                 "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES "
                 "(900, '2026-03-01', 5001, 6000, 100, 1)"}) {
            QCOMPARE(TestLedger::Exec(db, setup), QString());
        }
        const QString count = "SELECT GEN_ID(GEN_LEDGER_LOAD, 0) FROM RDB$DATABASE";
        // The accounts have no initial balances, so the count comes from posting 900 alone. The
        // step below builds on these 300: for a room of 299 it adds 199999999999401 and reaches
        // 199999999999701.
        QCOMPARE(TestLedger::Scalar(db, count).toLongLong(), qint64(300));
        // The count is a generator: set at once, outside any transaction.
        QCOMPARE(
            TestLedger::Exec(db, QString("SELECT GEN_ID(GEN_LEDGER_LOAD, %1) FROM RDB$DATABASE")
                                     .arg(kCapacity - room - 300)),
            QString());
        QCOMPARE(TestLedger::Scalar(db, count).toLongLong(), kCapacity - room);
        const QString figures =
            "SELECT LIST(ACCOUNT || ' ' || LASTDBBALANCE || ' ' || "
            "LASTCRBALANCE, '; ') FROM ACCOUNT";
        const QString before = TestLedger::Scalar(db, figures).toString();

        // An explicit transaction keeps an accepted statement uncommitted, so the figures can be
        // read inside it and then rolled back.
        db.Begin();
        const std::optional<ELedgerError> error = run(db, sql);
        if (accepted) {
            QVERIFY2(!error, qPrintable(messageOf(error)));
            // Catches a statement that is accepted but changes no row.
            QVERIFY(TestLedger::Scalar(db, figures).toString() != before);
            // Exactly at the limit; a deletion counts what it takes back as well.
            QCOMPARE(TestLedger::Scalar(db, count).toLongLong(),
                     kCapacity + (sql.startsWith("DELETE") ? 300 : 0));
            db.Rollback();
        } else {
            QVERIFY2(error, qPrintable("accepted: " + sql));
            QVERIFY2(messageOf(error).startsWith("Учет достиг предельного объема: обороты всех "
                                                 "счетов вместе с начальными остатками не могут "
                                                 "превышать 200 000 000 000 000 руб."),
                     qPrintable(messageOf(error)));
            // A refused statement must give back what it counted, otherwise repeated refusals
            // would use up the room.
            QCOMPARE(TestLedger::Scalar(db, count).toLongLong(), kCapacity - room);
        }
        QCOMPARE(TestLedger::Scalar(db, figures).toString(), before);
        TestLedger::Close(db);
    }

    // Entries at the limit, changed and deleted now and then, until the ledger is full; then
    // every figure reads back exactly, and again after a deletion, a compaction and a rebuild.
    void fullLedgerReadsBack() {
        // 5000, the parent of 5001 and 5002, gets no entries, so its expected figures stay at the
        // initial balances throughout.
        const int accounts[] = {5001, 5002, 6000, 7000, 9000};
        QString refusal;
        int posted = 0;
        // The ledger is full long before 1000 rounds: a posting near the limit counts about 3 000
        // 000 000 000, so at most 66 fit into 200 000 000 000 000.
        for (int i = 0; i < 1000 && refusal.isEmpty(); ++i) {
            const int debet = accounts[i % 5];
            // The credit runs ahead of the debit by a step that grows every five rounds, which
            // varies the pairs. Where both would fall on one account the credit moves on: at i =
            // 20 both give index 0, so it takes index 2, account 6000.
            const int credit =
                accounts[(i + 1 + i / 5) % 5 == i % 5 ? (i + 2) % 5 : (i + 1 + i / 5) % 5];
            // Month edges and the period's edges; the sign of the document amount varies.
            const QDate date = QDate(2026, 1, 1).addDays((i * 37) % 365);
            // Every third amount is the positive limit, the others lie just inside the negative
            // one: i = 1 gives -9999999999999998.
            const Units amount = i % 3 == 0 ? kMaxUnits : -kMaxUnits + i;
            if (!post(date, debet, credit, amount, i % 4 == 0 ? -1 : 1, &refusal)) {
                break;
            }
            ++posted;
            if (i % 7 == 6) {
                // A deletion and a change leave rows that take the old entries back.
                const Entry gone = entries_[entries_.size() / 2];
                QCOMPARE(TestLedger::Exec(db_, "DELETE FROM TRANSACT WHERE TRID = ?", {gone.trid}),
                         QString());
                // The size has not changed since gone was copied, so this index still points at
                // the deleted entry.
                entries_.erase(entries_.begin() + qsizetype(entries_.size() / 2));
                Entry& changed = entries_.front();
                const QString error = TestLedger::Exec(
                    db_, "UPDATE TRANSACT SET AMOUNT = -AMOUNT WHERE TRID = ?", {changed.trid});
                // A change can fill the ledger too. Exec returns only text, so the statement is
                // sent once more through run to get an error that messageOf can translate. The
                // break leaves the amount in entries_ as it was, like the row on the server.
                if (!error.isEmpty()) {
                    refusal = messageOf(run(db_, QStringLiteral("UPDATE TRANSACT SET AMOUNT = "
                                                                "-AMOUNT WHERE TRID = %1")
                                                     .arg(changed.trid)));
                    break;
                }
                changed.amount = -changed.amount;
            }
        }
        // More than 20 postings mean that the rounds at i = 6 and i = 13 have deleted and changed
        // entries as well.
        QVERIFY2(posted > 20, qPrintable(refusal));
        QVERIFY2(refusal.startsWith("Учет достиг предельного объема"), qPrintable(refusal));

        QCOMPARE(actualAccounts(), expectedAccounts());
        const QStringList figures = everyFigure();
        QVERIFY2(!figures.join('\n').contains("failed"), qPrintable(figures.join('\n')));
        QVERIFY(figures.size() > 20);

        // A deletion is never refused; the figures follow it.
        const Entry gone = entries_.back();
        QCOMPARE(TestLedger::Exec(db_, "DELETE FROM TRANSACT WHERE TRID = ?", {gone.trid}),
                 QString());
        entries_.pop_back();
        QCOMPARE(actualAccounts(), expectedAccounts());
        const QStringList afterDelete = everyFigure();
        QVERIFY2(!afterDelete.join('\n').contains("failed"), qPrintable(afterDelete.join('\n')));

        // Maintenance folds and rebuilds without an overflow and changes no figure; the room
        // the deletions took is free again.
        QStringList folded = rows(db_, "SELECT FOLDED, DOC_FOLDED FROM COMPACT_TURNOVERS");
        QVERIFY2(!folded.join(' ').contains("failed"), qPrintable(folded.join(' ')));
        QCOMPARE(everyFigure(), afterDelete);
        // The rebuild works in a snapshot only.
        db_.Begin(db_.SnapshotWrite());
        QStringList rebuilt = rows(db_, "SELECT TURN_ROWS, DOC_ROWS FROM REBUILD_TURNOVERS");
        // rows() turns an error into a line, so the commit is reached either way and a failed
        // rebuild is reported by the next check.
        db_.Commit();
        QVERIFY2(!rebuilt.join(' ').contains("failed"), qPrintable(rebuilt.join(' ')));
        QCOMPARE(everyFigure(), afterDelete);
        // The loop ended at a full ledger, so a posting at the limit succeeds only if maintenance
        // has lowered the count.
        QVERIFY(post(QDate(2026, 5, 5), 5001, 6000, kMaxUnits, 1, &refusal));
        QCOMPARE(actualAccounts(), expectedAccounts());
    }

    // dir_ is declared after db_ and so destroyed before it; closing here lets go of the database
    // before its directory is removed.
    void cleanupTestCase() { TestLedger::Close(db_); }
};

QTEST_MAIN(TestLimits)
#include "tst_limits.moc"
