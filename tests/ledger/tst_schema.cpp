// The ledger schema: it builds from the scripts, and a first posting moves the computed balances
// and the document amount as an accountant expects.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"

class TestSchema : public QObject {
    Q_OBJECT

private slots:
    void versionRow() {
        QTemporaryDir dir;
        QSqlDatabase db = TestLedger::Open(TestLedger::FreshCopy(dir), "version");
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT DBCODE, VERSION, COUNTER FROM R_VERSION"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("vesk"));
        QCOMPARE(q.value(1).toString(), QString("1.1.16"));
        QCOMPARE(q.value(2).toInt(), 0);
        QVERIFY(!q.next());
        q.finish();
        TestLedger::Close(db);
    }

    void postingMovesBalances() {
        QTemporaryDir dir;
        QSqlDatabase db = TestLedger::Open(TestLedger::FreshCopy(dir), "post");
        const QStringList setup = {
            "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 5, 'Денежные средства')",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1, "
            "INITDBBALANCE) VALUES (5000, 5000, 'Касса', 1, 'A', 'P', 'O', 1000)",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (5100, 5100, 'Расчетные счета', 1, 'A', 'P', 'O')",
            "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES ('К', 'I кв.', "
            "'за I квартал', '2026-01-01', '2026-03-31')",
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
        QSqlQuery q(db);
        QVERIFY(
            q.exec("SELECT DBBALANCE1, DBBALANCE2, LASTDBBALANCE, DBBALANCE2 - CRBALANCE2 "
                   "FROM ACCOUNT WHERE ACCOUNT = 5100"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 0.0);
        QCOMPARE(q.value(1).toDouble(), -200.55);
        QCOMPARE(q.value(2).toDouble(), -300.55);
        q.finish();
        QCOMPARE(TestLedger::Scalar(db, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5000")
                     .toDouble(),
                 1300.55);
        // The document's amount is the signed sum of its entries.
        QCOMPARE(TestLedger::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1").toDouble(),
                 100.55);
        QCOMPARE(
            TestLedger::Scalar(db, "SELECT DBBALTYPE || CRBALTYPE FROM TRANSACT WHERE TRID = 1")
                .toString(),
            QString("AA"));
        TestLedger::Close(db);
    }

    // Without a current period the period figures are unknown (null), not the initial balance
    // alone; the figures after all entries stay.
    void noCurrentPeriod() {
        QTemporaryDir dir;
        QSqlDatabase db = TestLedger::Open(TestLedger::FreshCopy(dir), "noperiod");
        QVERIFY(SmallLedger::Fill(db));
        QCOMPARE(TestLedger::Exec(db, "UPDATE MODULE SET PERIOD = NULL"), QString());
        for (const QString& source : {QStringLiteral("ACCOUNT"), QStringLiteral("ListAllAcc")}) {
            QSqlQuery q(db);
            QVERIFY(
                q.exec("SELECT DBBALANCE1, CRBALANCE1, DBBALANCE2, CRBALANCE2, LASTDBBALANCE, "
                       "LASTCRBALANCE FROM " +
                       source + " WHERE ACCOUNT = 5100"));
            QVERIFY(q.next());
            for (int i = 0; i < 4; ++i) {
                QVERIFY2(q.value(i).isNull(), qPrintable(source + ": " + q.value(i).toString()));
            }
            QCOMPARE(q.value(4).toDouble(), 100.0);
            QCOMPARE(q.value(5).toDouble(), 0.0);
        }
        TestLedger::Close(db);
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
