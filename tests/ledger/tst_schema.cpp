// The ledger schema: it builds from the scripts, and a first posting moves the computed balances
// and the document amount as an accountant expects.
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"

// Each test opens a fresh copy of the ledger in a temporary directory of its own, so rows and keys
// left by one test do not reach another. The balance tests write plain rows and then read figures
// they never set themselves, which the database has to compute. Amounts are compared as text with
// four decimals, so a wrong scale fails as well as a wrong sum.
class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void versionRow() {
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        LedgerQuery q = db.Prepare("SELECT DBCODE, VERSION, COUNTER FROM R_VERSION");
        q.Exec();
        QVERIFY(q.Next());
        QCOMPARE(q.Value(0).toString(), QString("vesk"));
        QCOMPARE(q.Value(1).toString(), QString("1.1.20"));
        QCOMPARE(q.Value(2).toInt(), 0);
        // A second row would be a failure too: the version table must hold exactly one.
        QVERIFY(!q.Next());
    }

    void postingMovesBalances() {
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        // The rows must go in this order. They carry no keys of their own, and later ones refer to
        // the first division, period, document type and document as 1, so a row put ahead of one
        // of these would shift the reference.
        const QStringList setup = {
            "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 5, 'Денежные средства')",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1, "
            "INITDBBALANCE) VALUES (5000, 5000, 'Касса', 1, 'A', 'P', 'O', 1000)",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (5100, 5100, 'Расчетные счета', 1, 'A', 'P', 'O')",
            "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES ('К', 'I кв.', "
            "'за I квартал', '2026-01-01', '2026-03-31')",
            "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES ('К', 'II кв.', "
            "'за II квартал', '2026-04-01', '2026-06-30')",
            "INSERT INTO MODULE (MODID, NAME, PERIOD) VALUES ('S', 'Синтетический учет', 1)",
            "INSERT INTO DOCTYPE (NAME) VALUES ('Приходный кассовый ордер')",
            "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, '1', '2026-01-15')",
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
            "VALUES ('2026-01-15', 5000, 5100, 200.55, 1)",
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT, FACTOR) "
            "VALUES ('2026-04-02', 5000, 5100, 100, 1, -1)",
        };
        for (const QString& sql : setup) {
            QCOMPARE(TestLedger::Exec(db, sql), QString());
        }
        // Account 5100 is credited twice. The current period ends on 31 March, so its closing
        // figure holds just the January entry, 0 - 200.55, while the last balance also takes the
        // entry of 2 April: -200.55 - 100 = -300.55.
        LedgerQuery q = db.Prepare(
            "SELECT DBBALANCE1, DBBALANCE2, LASTDBBALANCE, DBBALANCE2 - CRBALANCE2 "
            "FROM ACCOUNT WHERE ACCOUNT = 5100");
        q.Exec();
        QVERIFY(q.Next());
        QCOMPARE(q.Value(0).toString(), QString("0.0000"));
        QCOMPARE(q.Value(1).toString(), QString("-200.5500"));
        QCOMPARE(q.Value(2).toString(), QString("-300.5500"));
        q.Finish();
        // The debited side: 1000 initial + 200.55 + 100. FACTOR -1 does not reverse the second
        // entry here; it shows in the document amount below, 200.55 - 100 = 100.55.
        QCOMPARE(TestLedger::Scalar(db, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5000")
                     .toString(),
                 QString("1300.5500"));
        // The document's amount is the signed sum of its entries.
        QCOMPARE(TestLedger::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1").toString(),
                 QString("100.5500"));
        QCOMPARE(
            TestLedger::Scalar(db, "SELECT DBBALTYPE || CRBALTYPE FROM TRANSACT WHERE TRID = 1")
                .toString(),
            QString("AA"));
    }

    // Without a current period the period figures are unknown (null), not the initial balance
    // alone; the figures after all entries stay.
    void noCurrentPeriod() {
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        QVERIFY(SmallLedger::Fill(db));
        QCOMPARE(TestLedger::Exec(db, "UPDATE MODULE SET PERIOD = NULL"), QString());
        for (const QString& source : {QStringLiteral("ACCOUNT"), QStringLiteral("ListAllAcc")}) {
            LedgerQuery q = db.Prepare(
                "SELECT DBBALANCE1, CRBALANCE1, DBBALANCE2, CRBALANCE2, LASTDBBALANCE, "
                "LASTCRBALANCE FROM " +
                source + " WHERE ACCOUNT = 5100");
            q.Exec();
            QVERIFY(q.Next());
            // Columns 0 to 3 are the period figures, 4 and 5 the last balances, so the SELECT list
            // must keep its order.
            for (int i = 0; i < 4; ++i) {
                QVERIFY2(q.Value(i).isNull(), qPrintable(source + ": " + q.Value(i).toString()));
            }
            QCOMPARE(q.Value(4).toString(), QString("100.0000"));
            QCOMPARE(q.Value(5).toString(), QString("0.0000"));
        }
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
