// What the server refuses: every key, link and check of the ledger is kept by the server itself,
// whichever program writes, and a refused statement changes nothing, not even part of itself.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "framework/db/ServerMessages.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// The small ledger's numbers read with 2 + 2 digits, off-balance ones with 3 + 2: 50.01 is a
// sub-account of 50, 001 an off-balance account.
const QString kFormat =
    "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, SUBACCLEADZERO, "
    "OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) "
    "VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1')";

// Passing the same number for `account` and `onlyAcc` makes an account of its own, and a different
// `onlyAcc` makes a sub-account of that one. The codes are valid ones, so a refusal comes from the
// numbers or the division. The text has no closing semicolon: it runs alone, or inside an EXECUTE
// BLOCK that adds its own.
QString newAccount(int account, int onlyAcc, int division) {
    return QStringLiteral(
               "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (%1, %2, 'Новый', %3, 'A', 'P', 'O')")
        .arg(account)
        .arg(onlyAcc)
        .arg(division);
}

}  // namespace

// Each slot with a `_data` twin runs once per row, and each row works on its own fresh copy of the
// ledger, so no row sees what another wrote. The static helpers do the work: `expectRefused`
// compares the whole ledger before and after, `expectAccepted` reads one value back. The refusal
// rows say which rule must answer, so a statement stopped by a different rule fails its row.
class TestRefusals : public QObject {
    Q_OBJECT

    // The small ledger, with the number format when asked; its connection is "fixture".
    static LedgerConnection open(const QTemporaryDir& dir, bool format) {
        // The copy lives in `dir`, so the caller's directory has to outlast the connection
        // returned here.
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        // The chart goes in first and the format after it, so the server checks kFormat against
        // accounts that already exist. Exec gives an error text, and an empty one means success.
        if (!SmallLedger::Fill(db) || (format && !TestLedger::Exec(db, kFormat).isEmpty())) {
            // QFAIL returns without a value and cannot stand in a function that returns a
            // connection. qFail only records the failure: control goes on to the return below.
            QTest::qFail("cannot set up the small ledger", __FILE__, __LINE__);
        }
        return db;
    }

    // `sql` is refused (its error in `error`) and changes nothing.
    static void expectRefused(bool format, const QString& sql, std::optional<ELedgerError>* error) {
        // Declared before the connection, so it is destroyed after it and the files are removed
        // last.
        QTemporaryDir dir;
        LedgerConnection db = open(dir, format);
        const QString before = SmallLedger::Snapshot(db);
        *error = TestLedger::Refusal(db, sql);
        const QString after = SmallLedger::Snapshot(db);
        // Closed before the checks, because a failing QVERIFY2 or QCOMPARE leaves the function at
        // once. The next row opens a connection under the same name.
        TestLedger::Close(db);
        // A failure here returns from this helper only, not from the test that called it; the
        // callers therefore check the error again before they read it.
        QVERIFY2(error->has_value(), qPrintable("accepted: " + sql));
        // Comparing the snapshots catches a statement that reports an error yet leaves some of its
        // rows changed.
        QCOMPARE(after, before);
    }

    // `sql` goes through, and `check` then gives `expected`.
    static void expectAccepted(bool format, const QString& sql, const QString& check,
                               const QString& expected) {
        QTemporaryDir dir;
        LedgerConnection db = open(dir, format);
        // An empty optional means the server took the statement.
        const std::optional<ELedgerError> error = TestLedger::Refusal(db, sql);
        // Money exact, with its four decimals.
        const QString result = TestLedger::Scalar(db, check).toString();
        TestLedger::Close(db);
        // Checked before the result, so that an unexpected refusal shows the server's message and
        // not just a wrong value. The message argument may be evaluated even when the check holds,
        // hence the test of `error` before it is read.
        QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
        QCOMPARE(result, expected);
    }

private slots:
    // Every row breaks one rule on a ledger without a number format. `names` is searched for
    // inside the server's text. Where several keys could answer first, as with "whole chart", the
    // row asks only for the general foreign key wording.
    void refused_data() {
        QTest::addColumn<QString>("sql");
        // The constraint (or column, for a domain check) the server names in its message.
        QTest::addColumn<QString>("names");

        // Records that others refer to.
        QTest::newRow("document with transactions") << "DELETE FROM DOCUMENT WHERE DOCID = 1"
                                                    << "FK_TRANSACT_DOCUMENT";
        // Document 2 stands for the payment order link and document 1 for the transactions.
        // Document 3 has neither, and `accepted_data` deletes it.
        QTest::newRow("document with a payment order") << "DELETE FROM DOCUMENT WHERE DOCID = 2"
                                                       << "FK_PAYORDER_DOCUMENT";
        QTest::newRow("account on the debit side") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5001"
                                                   << "FK_TRANSACT_DEBET";
        QTest::newRow("account on the credit side") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 6000"
                                                    << "FK_TRANSACT_CREDIT";
        QTest::newRow("off-balance account used") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 100000100"
                                                  << "FK_TRANSACT_DEBET";
        // An account of its own has its own number in ONLYACC, and that link to itself does not
        // hold it: 9000 can be deleted. What holds 5000 is 5001, whose ONLYACC is 5000.
        QTest::newRow("account with sub-accounts") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5000"
                                                   << "FK_ACCOUNT_ONLYACC";
        // This refusal is a named exception and not a foreign key. `accountRules_data` repeats the
        // statement with the number format in place, so the rule is shown to hold either way.
        QTest::newRow("renumbering a used account")
            << "UPDATE ACCOUNT SET ACCOUNT = 5009 WHERE ACCOUNT = 5001"
            << "ACCOUNT_NUMBER_USED";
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
        // The same link as in the row above, reached by an update: an existing transaction may not
        // be pointed at nothing either.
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
        // ONLYACC 5200 is the new row's own number, so that link is satisfied by the row itself
        // and only division 99 is missing.
        QTest::newRow("account in a missing division")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5200, 5200, 'Валютные счета', 99, 'A', 'P', 'O')"
            << "FK_ACCOUNT_DIVISION";
        // Here the division exists and the parent does not: 5201 points to 5200, which is not in
        // the chart.
        QTest::newRow("sub-account of a missing account")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5201, 5200, 'Валютный счет', 1, 'A', 'P', 'O')"
            << "FK_ACCOUNT_ONLYACC";

        // Keys.
        QTest::newRow("duplicate division")
            << "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 5, 'Касса')"
            << "UQ_DIVISION_NUMBER";
        // The key is the type and the number together. Division 3 is a balance one like the holder
        // of number 5, so they collide; number 5 with type 'O' is accepted further down.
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
        // The codes are case-sensitive: 'A' is valid for this column, 'a' is not.
        QTest::newRow("BALTYPE lower case")
            << "UPDATE ACCOUNT SET BALTYPE = 'a' WHERE ACCOUNT = 9000"
            << "CK_ACCOUNT_BALTYPE";
        // 'O' is a valid code, but for ACCTYPE1; the next row makes the opposite swap. The space
        // that ends the expected name matters: without it the search would also match
        // CK_ACCOUNT_ACCTYPE1.
        QTest::newRow("ACCTYPE") << "UPDATE ACCOUNT SET ACCTYPE = 'O' WHERE ACCOUNT = 9000"
                                 << "CK_ACCOUNT_ACCTYPE ";
        QTest::newRow("ACCTYPE1") << "UPDATE ACCOUNT SET ACCTYPE1 = 'P' WHERE ACCOUNT = 9000"
                                  << "CK_ACCOUNT_ACCTYPE1";
        QTest::newRow("DIVISION.TYPE") << "UPDATE DIVISION SET TYPE = 'b' WHERE DIVID = 3"
                                       << "CK_DIVISION_TYPE";
        // From here several flags are checked by their domain, which has no constraint name to
        // look for, so the row expects the quoted table and column.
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
        // The same column takes 'A' in `accepted_data`, so it is the value that is refused and not
        // the giving of a code.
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
        // An off-balance entry has one side, a balance entry has both. This row and the three
        // after it break that from each direction. Transaction 3 debits an off-balance account, so
        // giving it a credit is already wrong, whatever the account.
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
        // The factors accepted below are -1 and 0; 2, -2 and 5 are refused in this group.
        QTest::newRow("FACTOR 2") << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                     "DOCUMENT, FACTOR) VALUES ('2026-01-16', 5001, 5100, 10, 1, 2)"
                                  << "CK_TRANSACT_FACTOR";
        // A refused update must not keep the part that would have moved balances.
        QTest::newRow("amount with a bad factor")
            << "UPDATE TRANSACT SET AMOUNT = 999, FACTOR = -2 WHERE TRID = 1"
            << "CK_TRANSACT_FACTOR";
        // One statement over all transactions: the bad factor goes to transaction 3 only, and the
        // others keep theirs. Rows changed before the bad one is reached must get their old
        // amounts back, which the snapshot comparison proves.
        QTest::newRow("every amount, one bad row")
            << "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1, FACTOR = IIF(TRID = 3, 5, FACTOR)"
            << "CK_TRANSACT_FACTOR";

        // Parties and banks.
        QTest::newRow("BIK") << "INSERT INTO BANK (NAME, BIK) VALUES ('Банк', '04452')"
                             << "CK_BANK_BIK";
        // Six digits, while an INN has 10 or 12.
        QTest::newRow("INN") << "UPDATE COMPANY SET INN = '770123' WHERE COMPID = 1"
                             << "CK_COMPANY_INN";
    }

    void refused() {
        QFETCH(QString, sql);
        QFETCH(QString, names);
        std::optional<ELedgerError> error;
        expectRefused(false, sql, &error);
        // `expectRefused` may have failed and returned with `error` empty; this stops the test
        // before the line below reads it.
        QVERIFY(error);
        QVERIFY2(error->serverText().contains(names), qPrintable(error->serverText()));
    }

    // The families of the chart: a sub-account belongs to its own account (by the number and
    // the format), never to another sub-account, and every account stands in a division of its
    // kind. Refused with the message file's text, nothing changed.
    void accountRules_data() {
        // `exception` is looked for in the server's raw text, while `message` must equal the
        // translated text exactly. A change of wording in the message file therefore has to be
        // made here too.
        QTest::addColumn<bool>("format");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("exception");
        QTest::addColumn<QString>("message");

        const QString subOfSub = "Субсчет открывается к счету, а не к другому субсчету";
        const QString foreign =
            "Субсчет может относиться только к своему счету: с тем же номером счета и без "
            "номера субсчета";
        const QString division =
            "Балансовый счет может входить только в балансовый раздел, а забалансовый — только "
            "в забалансовый";
        // 5011 reads as 50.11, whose own account is 5000, so the parent 5001 is also a foreign
        // one. The row fixes which of the two messages the user gets.
        QTest::newRow("sub-account of a sub-account")
            << true << newAccount(5011, 5001, 1) << "ACCOUNT_SUB_OF_SUB" << subOfSub;
        // Without a format the number cannot be split, yet the refusal stays: it is enough that
        // 5001 is itself under 5000.
        QTest::newRow("sub-account of a sub-account, no format")
            << false << newAccount(5011, 5001, 1) << "ACCOUNT_SUB_OF_SUB" << subOfSub;
        QTest::newRow("sub-account moved under a sub-account")
            << false << "UPDATE ACCOUNT SET ONLYACC = 5001 WHERE ACCOUNT = 9000"
            << "ACCOUNT_SUB_OF_SUB" << subOfSub;
        // With two digits for the sub-account, 5102 is 51.02: its account is 5100, not 5000.
        QTest::newRow("sub-account under an unrelated account")
            << true << newAccount(5102, 5000, 1) << "ACCOUNT_FOREIGN_SUB" << foreign;
        QTest::newRow("sub-account moved to another account")
            << true << "UPDATE ACCOUNT SET ONLYACC = 5100 WHERE ACCOUNT = 5001"
            << "ACCOUNT_FOREIGN_SUB" << foreign;
        // An unused sub-account, made for the purpose (a used one may not be renumbered at all).
        QTest::newRow("sub-account renumbered into another family")
            << true
            << "EXECUTE BLOCK AS BEGIN " + newAccount(9001, 9000, 1) +
                   "; UPDATE ACCOUNT SET ACCOUNT = 9101 WHERE ACCOUNT = 9001; END"
            << "ACCOUNT_FOREIGN_SUB" << foreign;
        // 5105 is 51.05. A number with a sub-account part may not stand as its own account, even
        // though ONLYACC points to an existing row, itself.
        QTest::newRow("sub-account number as an account of its own")
            << true << newAccount(5105, 5105, 1) << "ACCOUNT_FOREIGN_SUB" << foreign;
        // 100000201 is 002.01, and the parent 100000100 is 001. The off-balance sizes of 3 + 2
        // digits apply here, not 2 + 2.
        QTest::newRow("off-balance sub-account under another account")
            << true << newAccount(100000201, 100000100, 2) << "ACCOUNT_FOREIGN_SUB" << foreign;
        // 5200 is 52 with a sub-account part of 00, so it is an account and gets a message of its
        // own instead of the one for foreign sub-accounts.
        QTest::newRow("account number under another account")
            << true << newAccount(5200, 5100, 1) << "ACCOUNT_NOT_OWN"
            << "Номер без субсчета — это сам счет: он не может относиться к другому счету";
        // 5001 would be left under a sub-account, which the first rows of this table forbid; here
        // the change is made from the parent's side.
        QTest::newRow("account with sub-accounts made a sub-account")
            << false << "UPDATE ACCOUNT SET ONLYACC = 5100 WHERE ACCOUNT = 5000"
            << "ACCOUNT_HAS_SUBACCOUNTS"
            << "У счета есть субсчета: он не может стать субсчетом другого счета";
        // No format is needed for this rule: with none set, 100000200 is still taken as
        // off-balance and 5200 in the next row as balance.
        QTest::newRow("off-balance number in a balance division")
            << false << newAccount(100000200, 100000200, 1) << "ACCOUNT_WRONG_DIVISION" << division;
        QTest::newRow("balance number in an off-balance division")
            << false << newAccount(5200, 5200, 2) << "ACCOUNT_WRONG_DIVISION" << division;
        QTest::newRow("account moved to an off-balance division")
            << true << "UPDATE ACCOUNT SET DIVISION = 2 WHERE ACCOUNT = 9000"
            << "ACCOUNT_WRONG_DIVISION" << division;
        // The account is made correctly in off-balance division 2 and then numbered 8000 without
        // leaving it. The block is one statement, so its refusal must also take back the insert
        // that had succeeded.
        QTest::newRow("off-balance account renumbered into the balance")
            << false
            << "EXECUTE BLOCK AS BEGIN " + newAccount(100000200, 100000200, 2) +
                   "; UPDATE ACCOUNT SET ACCOUNT = 8000, ONLYACC = 8000 WHERE ACCOUNT = "
                   "100000200; END"
            << "ACCOUNT_WRONG_DIVISION" << division;
        // A number in use keeps it, whatever uses it; the message names the change, not a
        // deletion.
        const QString used =
            "Номер счета нельзя изменить: счет используется в проводках, типах документов или "
            "других счетах. Откройте счет с новым номером";
        QTest::newRow("sub-account used in transactions renumbered")
            << true << "UPDATE ACCOUNT SET ACCOUNT = 5009 WHERE ACCOUNT = 5001"
            << "ACCOUNT_NUMBER_USED" << used;
        // ONLYACC changes along with the number, so the account stays its own parent and the only
        // thing against the update is that 6000 is in use.
        QTest::newRow("account credited in transactions renumbered")
            << true << "UPDATE ACCOUNT SET ACCOUNT = 6100, ONLYACC = 6100 WHERE ACCOUNT = 6000"
            << "ACCOUNT_NUMBER_USED" << used;
        // Nothing in the fixture uses 9000, and `accountRulesAccepted_data` renumbers it freely.
        // The block first makes the one reference that must stop it; the next row does the same
        // through REGACC.
        QTest::newRow("account of a document type renumbered")
            << true
            << "EXECUTE BLOCK AS BEGIN UPDATE DOCTYPE SET CREDIT = 9000; UPDATE ACCOUNT SET "
               "ACCOUNT = 9100, ONLYACC = 9100 WHERE ACCOUNT = 9000; END"
            << "ACCOUNT_NUMBER_USED" << used;
        QTest::newRow("regulating account renumbered")
            << true
            << "EXECUTE BLOCK AS BEGIN UPDATE ACCOUNT SET REGACC = 9000 WHERE ACCOUNT = 5100; "
               "UPDATE ACCOUNT SET ACCOUNT = 9100, ONLYACC = 9100 WHERE ACCOUNT = 9000; END"
            << "ACCOUNT_NUMBER_USED" << used;
        QTest::newRow("account with sub-accounts renumbered")
            << false << "UPDATE ACCOUNT SET ACCOUNT = 5200, ONLYACC = 5200 WHERE ACCOUNT = 5000"
            << "ACCOUNT_NUMBER_USED" << used;
        // The division rule from the other side: the accounts stay as they are and the division
        // changes kind under them. Division 3, which is empty, may do it.
        QTest::newRow("division of balance accounts made off-balance")
            << false << "UPDATE DIVISION SET TYPE = 'O' WHERE DIVID = 1"
            << "DIVISION_KIND_USED"
            << "В разделе есть счета другого вида: балансовый раздел содержит только балансовые "
               "счета, забалансовый — только забалансовые";
        const QString mismatch =
            "Формат номеров не подходит к плану счетов: субсчета перестали бы относиться к своим "
            "счетам";
        // With three digits for the sub-account, 5100 would read as 5.100: a sub-account number
        // standing as an account of its own. 5000 and 5001 would still fit, as 5.000 and 5.001.
        QTest::newRow("format changed under the chart")
            << true << "UPDATE CONFIG SET SUBACCSIZE = 3"
            << "CONFIG_FORMAT_MISMATCH" << mismatch;
        // The same misfit when there was no format before. The replacement works on a copy, since
        // `replace` changes the string it is called on, and it leaves the off-balance sizes alone
        // because those begin with 3.
        QTest::newRow("format the chart does not fit")
            << false << QString(kFormat).replace("'.', 2, 2,", "'.', 2, 3,")
            << "CONFIG_FORMAT_MISMATCH" << mismatch;
        // The row with CONFID 1 stays, but a new one with 0 comes before it. The row with the
        // lowest CONFID is the one in force, so an insert can change the format as much as an
        // update can.
        QTest::newRow("first row by CONFID replaced")
            << true << QString(kFormat).replace("(1, '.', 2, 2,", "(0, '.', 2, 3,")
            << "CONFIG_FORMAT_MISMATCH" << mismatch;
    }

    void accountRules() {
        QFETCH(bool, format);
        QFETCH(QString, sql);
        QFETCH(QString, exception);
        QFETCH(QString, message);
        std::optional<ELedgerError> error;
        expectRefused(format, sql, &error);
        QVERIFY(error);
        QVERIFY2(error->serverText().contains(exception), qPrintable(error->serverText()));
        // The raw server text goes through the errors.ini in the program directory, so this also
        // checks that the message file has an entry for the exception.
        QCOMPARE(TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), error->serverText()),
                 message);
    }

    // What the rules let through: the families as the account card makes them.
    void accountRulesAccepted_data() {
        QTest::addColumn<bool>("format");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // An account counts in its own family, because its ONLYACC is its own number. After 5002
        // is added, the family of 5000 is 5000, 5001 and 5002, so 3.
        const QString families = "SELECT COUNT(*) FROM ACCOUNT WHERE ONLYACC = %1";
        QTest::newRow("sub-account of its account")
            << true << newAccount(5002, 5000, 1) << families.arg(5000) << "3";
        // 5105 has the number refused above as an account of its own; under 5100 it is in place,
        // and the family becomes two.
        QTest::newRow("sub-account, no format")
            << false << newAccount(5105, 5100, 1) << families.arg(5100) << "2";
        QTest::newRow("new account")
            << true << newAccount(5200, 5200, 1) << families.arg(5200) << "1";
        // 100000101 is 001.01, under 001.
        QTest::newRow("off-balance sub-account")
            << true << newAccount(100000101, 100000100, 2) << families.arg(100000100) << "2";
        QTest::newRow("new off-balance account")
            << true << newAccount(100000200, 100000200, 2) << families.arg(100000200) << "1";
        QTest::newRow("name of a sub-account")
            << true << "UPDATE ACCOUNT SET NAME = 'Касса в валюте' WHERE ACCOUNT = 5001"
            << "SELECT COUNT(*) FROM ACCOUNT WHERE NAME = 'Касса в валюте'"
            << "1";
        // The same change that is refused for 6000 goes through for 9000, which nothing refers to.
        QTest::newRow("unused account renumbered")
            << true << "UPDATE ACCOUNT SET ACCOUNT = 9100, ONLYACC = 9100 WHERE ACCOUNT = 9000"
            << "SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT = 9100 AND ONLYACC = 9100"
            << "1";
        QTest::newRow("account moved to another balance division")
            << true << "UPDATE ACCOUNT SET DIVISION = 3 WHERE ACCOUNT = 9000"
            << "SELECT DIVISION FROM ACCOUNT WHERE ACCOUNT = 9000"
            << "3";
        // Division 2 is off-balance already, so with division 3 there are two.
        QTest::newRow("empty division made off-balance")
            << true << "UPDATE DIVISION SET TYPE = 'O' WHERE DIVID = 3"
            << "SELECT COUNT(*) FROM DIVISION WHERE TYPE = 'O'"
            << "2";
        QTest::newRow("format that fits") << false << kFormat << "SELECT COUNT(*) FROM CONFIG"
                                          << "1";
        // The delimiter takes no part in splitting a number into account and sub-account, so a
        // chart that fitted before still fits. The sizes are what the refused rows change.
        QTest::newRow("delimiter changed") << true << "UPDATE CONFIG SET ACCDELIM = '-'"
                                           << "SELECT COUNT(*) FROM CONFIG WHERE ACCDELIM = '-'"
                                           << "1";
        QTest::newRow("format removed") << true << "DELETE FROM CONFIG"
                                        << "SELECT COUNT(*) FROM CONFIG"
                                        << "0";
    }

    void accountRulesAccepted() {
        QFETCH(bool, format);
        QFETCH(QString, sql);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        // The value is compared as text, so the expected counts are strings as well.
        expectAccepted(format, sql, check, expected);
    }

    // The same kinds of statements are accepted when nothing stands against them, so the
    // refusals above come from the rule and not from a broken fixture.
    void accepted_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // The fixture has six accounts; 5 also shows that the delete took no other account with
        // it.
        QTest::newRow("unused account") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 9000"
                                        << "SELECT COUNT(*) FROM ACCOUNT"
                                        << "5";
        QTest::newRow("empty division") << "DELETE FROM DIVISION WHERE DIVID = 3"
                                        << "SELECT COUNT(*) FROM DIVISION"
                                        << "2";
        QTest::newRow("empty document") << "DELETE FROM DOCUMENT WHERE DOCID = 3"
                                        << "SELECT COUNT(*) FROM DOCUMENT"
                                        << "2";
        // One division numbered 5 was there with type 'B', and the new one has type 'O', so both
        // stand.
        QTest::newRow("division number of the other type")
            << "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 5, 'Забалансовые')"
            << "SELECT COUNT(*) FROM DIVISION WHERE DIVNUMBER = 5"
            << "2";
        // The credit of 20 lowers the account's debit balance, and 30 is what remains.
        QTest::newRow("off-balance credit only")
            << "INSERT INTO TRANSACT (TRDATE, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-21', 100000100, 20, 1)"
            << "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 100000100"
            << "30.0000";
        // The document's amount is 550 in the fixture. An amount of 10 with factor -1 is
        // subtracted: 550 - 10 = 540.
        QTest::newRow("FACTOR -1")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT, FACTOR) "
               "VALUES ('2026-01-16', 5001, 5100, 10, 1, -1)"
            << "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1"
            << "540.0000";
        // Factor 0 takes the transaction out of the document's amount but keeps the row: 550 less
        // the 300 of transaction 2 leaves 250.
        QTest::newRow("FACTOR 0") << "UPDATE TRANSACT SET FACTOR = 0 WHERE TRID = 2"
                                  << "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1"
                                  << "250.0000";
        // The debit is given type 'P', so the 10 goes to the credit balance of 9000 and not to its
        // debit balance. That balance was zero, and a debit lowers it to -10: a negative balance
        // is allowed.
        QTest::newRow("codes A and P given")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, "
               "DOCUMENT) VALUES ('2026-01-16', 9000, 5100, 'P', 'A', 10, 1)"
            << "SELECT LASTCRBALANCE FROM ACCOUNT WHERE ACCOUNT = 9000"
            << "-10.0000";
    }

    void accepted() {
        QFETCH(QString, sql);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        // No number format, as in `refused`, so the two tables differ in their statements and not
        // in the ledger they run on.
        expectAccepted(false, sql, check, expected);
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the moc output has to be
// included below, after the class.
QTEST_MAIN(TestRefusals)
#include "tst_refusals.moc"
