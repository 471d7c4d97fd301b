// What the server refuses: every key, link and check of the ledger is kept by the server itself,
// whichever program writes, and a refused statement changes nothing, not even part of itself.
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"

namespace {

// Runs one statement on its own; the driver's error, or an invalid error when it ran.
QSqlError run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (query.exec(sql)) {
        return QSqlError();
    }
    return query.lastError();
}

}  // namespace

class TestRefusals : public QObject {
    Q_OBJECT

private slots:
    void refused_data() {
        QTest::addColumn<QString>("sql");
        // The constraint (or column, for a domain check) the server names in its message.
        QTest::addColumn<QString>("names");

        // Records that others refer to.
        QTest::newRow("document with transactions") << "DELETE FROM DOCUMENT WHERE DOCID = 1"
                                                    << "FK_TRANSACT_DOCUMENT";
        QTest::newRow("document with a payment order") << "DELETE FROM DOCUMENT WHERE DOCID = 2"
                                                       << "FK_PAYORDER_DOCUMENT";
        QTest::newRow("account on the debit side") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5001"
                                                   << "FK_TRANSACT_DEBET";
        QTest::newRow("account on the credit side") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 6000"
                                                    << "FK_TRANSACT_CREDIT";
        QTest::newRow("off-balance account used") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 100000100"
                                                  << "FK_TRANSACT_DEBET";
        QTest::newRow("account with sub-accounts") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5000"
                                                   << "FK_ACCOUNT_ONLYACC";
        QTest::newRow("renumbering a used account")
            << "UPDATE ACCOUNT SET ACCOUNT = 5009 WHERE ACCOUNT = 5001"
            << "FK_TRANSACT_DEBET";
        QTest::newRow("division holding accounts") << "DELETE FROM DIVISION WHERE DIVID = 1"
                                                   << "FK_ACCOUNT_DIVISION";
        // All accounts at once: the unused ones must stay as well.
        QTest::newRow("whole chart") << "DELETE FROM ACCOUNT"
                                     << "violation of FOREIGN KEY";
        QTest::newRow("current period") << "DELETE FROM PERIOD WHERE PERID = 1"
                                        << "FK_MODULE_PERIOD";
        QTest::newRow("bank with accounts") << "DELETE FROM BANK WHERE BANKID = 1"
                                            << "FK_BANKACC_BANK";

        // Records that must exist.
        QTest::newRow("transaction for a missing document")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 5001, 5100, 10, 99)"
            << "FK_TRANSACT_DOCUMENT";
        QTest::newRow("transaction moved to a missing document")
            << "UPDATE TRANSACT SET DOCUMENT = 99 WHERE TRID = 1"
            << "FK_TRANSACT_DOCUMENT";
        QTest::newRow("missing debit account")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 7777, 5100, 10, 1)"
            << "FK_TRANSACT_DEBET";
        QTest::newRow("missing credit account")
            << "UPDATE TRANSACT SET CREDIT = 7777 WHERE TRID = 2"
            << "FK_TRANSACT_CREDIT";
        QTest::newRow("payment order for a missing document")
            << "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY) VALUES (99, 1, 1, 1)"
            << "FK_PAYORDER_DOCUMENT";
        QTest::newRow("account in a missing division")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5200, 5200, 'Валютные счета', 99, 'A', 'P', 'O')"
            << "FK_ACCOUNT_DIVISION";
        QTest::newRow("sub-account of a missing account")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5201, 5200, 'Валютный счет', 1, 'A', 'P', 'O')"
            << "FK_ACCOUNT_ONLYACC";

        // Keys.
        QTest::newRow("duplicate division")
            << "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 5, 'Касса')"
            << "UQ_DIVISION_NUMBER";
        QTest::newRow("division renumbered onto another")
            << "UPDATE DIVISION SET DIVNUMBER = 5 WHERE DIVID = 3"
            << "UQ_DIVISION_NUMBER";
        QTest::newRow("duplicate account")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5100, 5100, 'Еще раз', 1, 'A', 'P', 'O')"
            << "PK_ACCOUNT";

        // One-character codes outside their lists.
        QTest::newRow("BALTYPE") << "UPDATE ACCOUNT SET BALTYPE = 'X' WHERE ACCOUNT = 9000"
                                 << "CK_ACCOUNT_BALTYPE";
        QTest::newRow("BALTYPE lower case")
            << "UPDATE ACCOUNT SET BALTYPE = 'a' WHERE ACCOUNT = 9000"
            << "CK_ACCOUNT_BALTYPE";
        QTest::newRow("ACCTYPE") << "UPDATE ACCOUNT SET ACCTYPE = 'O' WHERE ACCOUNT = 9000"
                                 << "CK_ACCOUNT_ACCTYPE ";
        QTest::newRow("ACCTYPE1") << "UPDATE ACCOUNT SET ACCTYPE1 = 'P' WHERE ACCOUNT = 9000"
                                  << "CK_ACCOUNT_ACCTYPE1";
        QTest::newRow("DIVISION.TYPE") << "UPDATE DIVISION SET TYPE = 'b' WHERE DIVID = 3"
                                       << "CK_DIVISION_TYPE";
        QTest::newRow("ENABLED") << "UPDATE ACCOUNT SET ENABLED = '2' WHERE ACCOUNT = 9000"
                                 << "\"ACCOUNT\".\"ENABLED\"";
        QTest::newRow("INOUTCOME") << "UPDATE ACCOUNT SET INOUTCOME = 'Y' WHERE ACCOUNT = 9000"
                                   << "\"ACCOUNT\".\"INOUTCOME\"";
        QTest::newRow("INITMODE") << "UPDATE MODULE SET INITMODE = 'A' WHERE MODID = 'S'"
                                  << "\"MODULE\".\"INITMODE\"";
        QTest::newRow("document type flag")
            << "UPDATE DOCTYPE SET FROMENABLED = 'Д' WHERE DOCTID = 1"
            << "\"DOCTYPE\".\"FROMENABLED\"";
        QTest::newRow("DBBALTYPE") << "UPDATE TRANSACT SET DBBALTYPE = 'X' WHERE TRID = 1"
                                   << "\"TRANSACT\".\"DBBALTYPE\"";
        QTest::newRow("CRBALTYPE '_'")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, CRBALTYPE, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 5001, 5100, '_', 10, 1)"
            << "\"TRANSACT\".\"CRBALTYPE\"";
        QTest::newRow("OBJTYPE") << "UPDATE OBJECTS SET OBJTYPE = 'X' WHERE OBJID = 1"
                                 << "CK_OBJECTS_TYPE";

        // Transactions.
        QTest::newRow("no sides") << "INSERT INTO TRANSACT (TRDATE, AMOUNT, DOCUMENT) "
                                     "VALUES ('2026-01-16', 10, 1)"
                                  << "CK_TRANSACT_SIDES";
        QTest::newRow("sides removed")
            << "UPDATE TRANSACT SET DEBET = NULL, CREDIT = NULL WHERE TRID = 3"
            << "CK_TRANSACT_SIDES";
        QTest::newRow("off-balance with two sides")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 100000100, 5100, 10, 1)"
            << "CK_TRANSACT_OFFBALANCE";
        QTest::newRow("off-balance on both sides")
            << "UPDATE TRANSACT SET CREDIT = 100000100 WHERE TRID = 3"
            << "CK_TRANSACT_OFFBALANCE";
        QTest::newRow("balance entry with debit only")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 5100, 10, 1)"
            << "CK_TRANSACT_OFFBALANCE";
        QTest::newRow("balance entry losing its credit")
            << "UPDATE TRANSACT SET CREDIT = NULL WHERE TRID = 1"
            << "CK_TRANSACT_OFFBALANCE";
        QTest::newRow("FACTOR 2") << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                     "DOCUMENT, FACTOR) VALUES ('2026-01-16', 5001, 5100, 10, 1, 2)"
                                  << "CK_TRANSACT_FACTOR";
        // A refused update must not keep the part that would have moved balances.
        QTest::newRow("amount with a bad factor")
            << "UPDATE TRANSACT SET AMOUNT = 999, FACTOR = -2 WHERE TRID = 1"
            << "CK_TRANSACT_FACTOR";
        QTest::newRow("every amount, one bad row")
            << "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1, FACTOR = IIF(TRID = 3, 5, FACTOR)"
            << "CK_TRANSACT_FACTOR";

        // Parties and banks.
        QTest::newRow("BIK") << "INSERT INTO BANK (NAME, BIK) VALUES ('Банк', '04452')"
                             << "CK_BANK_BIK";
        QTest::newRow("INN") << "UPDATE COMPANY SET INN = '770123' WHERE COMPID = 1"
                             << "CK_COMPANY_INN";
    }

    void refused() {
        QFETCH(QString, sql);
        QFETCH(QString, names);
        QTemporaryDir dir;
        QSqlDatabase db = TestLedger::Open(TestLedger::FreshCopy(dir), "refused");
        QVERIFY(SmallLedger::Fill(db));
        const QString before = SmallLedger::Snapshot(db);

        const QSqlError error = run(db, sql);
        QVERIFY2(error.isValid(), qPrintable("accepted: " + sql));
        QVERIFY2(error.databaseText().contains(names), qPrintable(error.databaseText()));
        QCOMPARE(SmallLedger::Snapshot(db), before);
        TestLedger::Close(db);
    }

    // The same kinds of statements are accepted when nothing stands against them, so the
    // refusals above come from the rule and not from a broken fixture.
    void accepted_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        QTest::newRow("unused account") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 9000"
                                        << "SELECT COUNT(*) FROM ACCOUNT"
                                        << "5";
        QTest::newRow("empty division") << "DELETE FROM DIVISION WHERE DIVID = 3"
                                        << "SELECT COUNT(*) FROM DIVISION"
                                        << "2";
        QTest::newRow("empty document") << "DELETE FROM DOCUMENT WHERE DOCID = 3"
                                        << "SELECT COUNT(*) FROM DOCUMENT"
                                        << "2";
        QTest::newRow("division number of the other type")
            << "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 5, 'Забалансовые')"
            << "SELECT COUNT(*) FROM DIVISION WHERE DIVNUMBER = 5"
            << "2";
        QTest::newRow("off-balance credit only")
            << "INSERT INTO TRANSACT (TRDATE, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-21', 100000100, 20, 1)"
            << "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 100000100"
            << "30";
        QTest::newRow("FACTOR -1")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT, FACTOR) "
               "VALUES ('2026-01-16', 5001, 5100, 10, 1, -1)"
            << "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1"
            << "540";
        QTest::newRow("FACTOR 0") << "UPDATE TRANSACT SET FACTOR = 0 WHERE TRID = 2"
                                  << "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1"
                                  << "250";
        QTest::newRow("codes A and P given")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, "
               "DOCUMENT) VALUES ('2026-01-16', 9000, 5100, 'P', 'A', 10, 1)"
            << "SELECT LASTCRBALANCE FROM ACCOUNT WHERE ACCOUNT = 9000"
            << "-10";
    }

    void accepted() {
        QFETCH(QString, sql);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QSqlDatabase db = TestLedger::Open(TestLedger::FreshCopy(dir), "accepted");
        QVERIFY(SmallLedger::Fill(db));
        const QSqlError error = run(db, sql);
        QVERIFY2(!error.isValid(), qPrintable(error.text()));
        QCOMPARE(QString::number(TestLedger::Scalar(db, check).toDouble()), expected);
        TestLedger::Close(db);
    }
};

QTEST_MAIN(TestRefusals)
#include "tst_refusals.moc"
