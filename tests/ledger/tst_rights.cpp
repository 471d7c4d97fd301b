// What an accountant may do on a shared ledger, as a real user of a Firebird server (private, on
// loopback) made by vesk-admin: ordinary work goes through, but no plain statement may write
// what the ledger derives (turnover rows, the compaction lock) or what the administrator keeps
// (version, module row, periods, number format) - a balance never moves without a transaction.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include <memory>

#include "framework/db/ServerMessages.h"
#include "ledger/DM.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// The same name and password serve three times: vesk-admin creates the user with them, the test
// connects with them, and programPosts logs the program in with them. The name is in capitals
// because Firebird folds an unquoted user name to upper case, so every spelling of it here has to
// agree with what the server stores.
const QString kClerk = QStringLiteral("IVANOVA");
const QString kClerkPassword = QStringLiteral("buh2026");

// Runs a statement; a select is read to its end (a selectable procedure runs while its rows are
// fetched, an executed one at once). The error, or none.
std::optional<ELedgerError> run(LedgerConnection& db, const QString& sql) {
    return TestLedger::Refusal(db, sql);
}

}  // namespace

// Starts a Firebird server, fills a ledger copy as its owner, has vesk-admin create an accountant,
// then runs statements as that accountant and compares the outcome. Qt Test calls the slots in the
// order they are declared, and all of them share one database, so the order matters: ordinaryWork
// counts parties and must come before everyGrantedTable, whose setup rows are not removed.
// programPosts comes last because its posting stays in the ledger. Two connections are kept apart
// on purpose: one tries the statements, the other prepares the data and looks at it from outside.
class TestRights : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server_;
    // Path of the ledger copy as server_ returned it. The admin tool, both connections and the
    // program in programPosts all work on this one database.
    QString path_;
    // The connection whose rights are under test. Both connections are declared after server_, so
    // they are destroyed before it even if cleanupTestCase has not closed them.
    LedgerConnection clerk_;
    // The connection under the server's own user. It does what the accountant may not, such as
    // filling CONFIG, and being a separate connection it sees only what the accountant has
    // committed.
    LedgerConnection owner_;

private slots:
    void initTestCase() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            // A skip inside initTestCase skips the test functions of the whole class, so a machine
            // without Firebird reports a skip and not a failure. server_ is still null at that
            // point.
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        server_ = std::make_unique<FirebirdServer>();
        // An empty string means the server is up; otherwise the text is the reason and becomes the
        // failure message.
        const QString started = server_->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        path_ = server_->copyLedger("ledger.fdb");
        QVERIFY(!path_.isEmpty());

        owner_ = server_->connect(path_, server_->user(), server_->password());
        QVERIFY(owner_.Connected());
        // The expected figures in the data tables rest on this fill. Before any test, account 5100
        // stands at 100, and there are three documents, three divisions and one party. Changing
        // the fill means working those numbers out again.
        QVERIFY(SmallLedger::Fill(owner_));
        // The owner writes this row because CONFIG is among the tables the accountant may not
        // write. Exec gives the error text, so comparing with an empty string both checks for
        // success and prints the server's complaint on failure.
        QCOMPARE(TestLedger::Exec(owner_,
                                  "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, "
                                  "ACCLEADZERO, SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, "
                                  "OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) "
                                  "VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1')"),
                 QString());

        // The accountant, made as the administrator makes one: a server user with the role.
        QProcess admin;
        // setProcessEnvironment replaces the whole environment of the child, so the list starts
        // from the current one; otherwise the tool would lose such things as its library search
        // path. It has to be set before start(), since a running process no longer picks it up.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", server_->user());
        env.insert("ISC_PASSWORD", server_->password());
        // The new user's password goes to the tool through the environment and not on its command
        // line. The login further down uses the same constant, so it succeeds only if the tool
        // really stored this password.
        env.insert("VESK_NEW_PASSWORD", kClerkPassword);
        admin.setProcessEnvironment(env);
        admin.start(
            BinDir() + "/vesk-admin",
            {"user", "add", kClerk, "--server",
             QString("%1/%2").arg(server_->host()).arg(server_->port()), "--database", path_});
        // waitForFinished is false both when the tool could not be started and when it runs longer
        // than 60 seconds. The exit code read next means something only once the process has
        // ended, so this check must stay first.
        QVERIFY(admin.waitForFinished(60000));
        QVERIFY2(admin.exitCode() == 0, admin.readAllStandardError().constData());

        // This can only come after the admin tool has finished, because the user does not exist on
        // the server until then.
        clerk_ = server_->connect(path_, kClerk, kClerkPassword);
        QVERIFY(clerk_.Connected());
    }

    // Forged bookkeeping is refused with the message file's text and changes nothing.
    void forging_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        const QString write =
            "Нет прав на изменение этих данных. Обратитесь к администратору базы данных";
        // A procedure needs the EXECUTE right, so its refusal is worded differently from a refused
        // write. The second text applies to a selectable procedure too: REBUILD_TURNOVERS is
        // called by a SELECT and still expects the execute message.
        const QString execute =
            "Нет прав на выполнение этой операции. Обратитесь к администратору базы данных";
        QTest::newRow("turnover row added")
            << "INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN) "
               "VALUES (5100, '2026-01-01', 1000000, 0, 1000000, 0)"
            << write;
        QTest::newRow("turnover rows deleted")
            << "DELETE FROM ACC_TURN WHERE ACCOUNT = 5100" << write;
        QTest::newRow("turnover row changed") << "UPDATE ACC_TURN SET DB = DB + 1000000" << write;
        QTest::newRow("turnovers posted by hand")
            << "EXECUTE PROCEDURE POST_TURNOVER ('2026-01-15', 5100, NULL, 'A', NULL, 1000000, 1)"
            << execute;
        QTest::newRow("compaction lock changed")
            << "UPDATE TURN_COMPACTION SET LASTRUN = NULL" << write;
        QTest::newRow("compaction lock deleted") << "DELETE FROM TURN_COMPACTION" << write;
        QTest::newRow("version changed") << "UPDATE R_VERSION SET VERSION = '9.9.9'" << write;
        QTest::newRow("version deleted") << "DELETE FROM R_VERSION" << write;
        QTest::newRow("version added")
            << "INSERT INTO R_VERSION (DBCODE, VERSION) VALUES ('vesk', '2.0')" << write;
        QTest::newRow("initial-balance mode") << "UPDATE MODULE SET INITMODE = '1'" << write;
        QTest::newRow("current period") << "UPDATE MODULE SET PERIOD = NULL" << write;
        QTest::newRow("period dates")
            << "UPDATE PERIOD SET REPDATE1 = '2025-01-01' WHERE PERID = 1" << write;
        QTest::newRow("number format") << "UPDATE CONFIG SET ACCDELIM = '-'" << write;
        // This is a SELECT in form only: GEN_ID with a step other than zero moves the generator,
        // and Firebird does not undo that on rollback. Expecting the write message here shows that
        // reading syntax gives no way round the missing right. Stepping GEN_TRID back by 10 would
        // make it hand out numbers again that it had already given.
        QTest::newRow("generator stepped back")
            << "SELECT GEN_ID(GEN_TRID, -10) FROM RDB$DATABASE" << write;
        QTest::newRow("document amount row added")
            << "INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (1, 1000000)" << write;
        QTest::newRow("document amount rows deleted") << "DELETE FROM DOC_TURN" << write;
        QTest::newRow("folding marks deleted") << "DELETE FROM FRESH_TURN" << write;
        QTest::newRow("capacity count stepped back")
            << "SELECT GEN_ID(GEN_LEDGER_LOAD, -1000) FROM RDB$DATABASE" << write;
        QTest::newRow("capacity counted by hand")
            << "EXECUTE PROCEDURE LEDGER_LOAD (-1000, 0)" << execute;
        QTest::newRow("document amount posted by hand")
            << "EXECUTE PROCEDURE POST_DOC_AMOUNT (1, 1000000)" << execute;
        QTest::newRow("turnovers rebuilt by hand") << "SELECT * FROM REBUILD_TURNOVERS" << execute;
        // The closing date is tried in both directions, cleared here and pushed to the end of 2026
        // in the next row, as either would change which dates count as closed.
        QTest::newRow("closing date moved back") << "UPDATE MODULE SET CLOSEDATE = NULL" << write;
        QTest::newRow("closing date moved on")
            << "UPDATE MODULE SET CLOSEDATE = '2026-12-31'" << write;
        QTest::newRow("document number handed out by hand")
            << "EXECUTE PROCEDURE DOC_NUMBER_TAKE (1, 1000)" << execute;
        QTest::newRow("audit numbers stepped back")
            << "SELECT GEN_ID(GEN_AUDITID, -10) FROM RDB$DATABASE" << write;
    }

    // The state is taken before and after through the owner, while the statement itself runs as
    // the accountant. A refusal alone would not be enough: the test also requires that nothing
    // moved.
    void forging() {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        const QString before = SmallLedger::Snapshot(owner_);
        // A step of 0 reads the generator without moving it. The value is compared on its own
        // because generators stand outside transactions, so a step taken by a failed statement
        // would remain.
        const QString generator =
            TestLedger::Scalar(owner_, "SELECT GEN_ID(GEN_TRID, 0) FROM RDB$DATABASE").toString();
        const std::optional<ELedgerError> error = run(clerk_, sql);
        // QVERIFY2 leaves the function on failure, so the lines below may dereference the optional
        // without asking again.
        QVERIFY2(error, qPrintable("accepted: " + sql));
        // An error of another kind, such as a misspelt column or a broken constraint, would also
        // have passed the check above. The server's own wording and the code below pin it down to
        // a missing right, so a row cannot pass merely because its SQL is wrong.
        QVERIFY2(error->serverText().startsWith("no permission for"),
                 qPrintable(error->serverText()));
        QCOMPARE(error->code(), 335544352);  // no permission
        // The raw server text is put through the errors.ini file in the program directory, so this
        // fails if the file lacks a translation for this kind of refusal or words it differently.
        QCOMPARE(TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), error->serverText()),
                 message);
        QCOMPARE(SmallLedger::Snapshot(owner_), before);
        QCOMPARE(
            TestLedger::Scalar(owner_, "SELECT GEN_ID(GEN_TRID, 0) FROM RDB$DATABASE").toString(),
            generator);
    }

    // Ordinary work: each statement goes through and has its effect.
    void ordinaryWork_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        // Reads the stored balance and not a sum over postings, so the three posting rows show
        // that the ledger keeps this column in step with an insert, an update and a delete.
        const QString bank = "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5100";
        QTest::newRow("posting") << "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, "
                                    "DOCUMENT) VALUES (40, '2026-02-12', 5100, 6000, 1000, 3)"
                                 << bank << "1100.0000";
        QTest::newRow("posting changed")
            << "UPDATE TRANSACT SET AMOUNT = 700 WHERE TRID = 40" << bank << "800.0000";
        QTest::newRow("posting deleted")
            << "DELETE FROM TRANSACT WHERE TRID = 40" << bank << "100.0000";
        QTest::newRow("document") << "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) "
                                     "VALUES (40, 1, '40', '2026-02-12')"
                                  << "SELECT COUNT(*) FROM DOCUMENT"
                                  << "4";
        QTest::newRow("document changed") << "UPDATE DOCUMENT SET NUMBER = '41' WHERE DOCID = 40"
                                          << "SELECT NUMBER FROM DOCUMENT WHERE DOCID = 40"
                                          << "41";
        QTest::newRow("document deleted") << "DELETE FROM DOCUMENT WHERE DOCID = 40"
                                          << "SELECT COUNT(*) FROM DOCUMENT"
                                          << "3";
        QTest::newRow("division") << "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) "
                                     "VALUES ('B', 8, 'Капитал')"
                                  << "SELECT COUNT(*) FROM DIVISION"
                                  << "4";
        QTest::newRow("division renamed")
            << "UPDATE DIVISION SET NAME = 'Капитал и резервы' WHERE DIVNUMBER = 8"
            << "SELECT COUNT(*) FROM DIVISION WHERE NAME = 'Капитал и резервы'"
            << "1";
        QTest::newRow("account") << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, "
                                    "BALTYPE, ACCTYPE, ACCTYPE1) VALUES (5102, 5100, "
                                    "'Валютный счет', 1, 'A', 'P', 'O')"
                                 << "SELECT COUNT(*) FROM ACCOUNT WHERE ONLYACC = 5100"
                                 << "2";
        // The check counts disabled accounts in the whole table, so it also relies on no other
        // account being disabled. Account 5102 comes from the row before and is deleted by the row
        // after.
        QTest::newRow("account changed") << "UPDATE ACCOUNT SET ENABLED = '0' WHERE ACCOUNT = 5102"
                                         << "SELECT COUNT(*) FROM ACCOUNT WHERE ENABLED = '0'"
                                         << "1";
        QTest::newRow("account deleted") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5102"
                                         << "SELECT COUNT(*) FROM ACCOUNT WHERE ONLYACC = 5100"
                                         << "1";
        QTest::newRow("division deleted") << "DELETE FROM DIVISION WHERE DIVNUMBER = 8"
                                          << "SELECT COUNT(*) FROM DIVISION"
                                          << "3";
        QTest::newRow("payment order changed") << "UPDATE PAYORDER SET QUEUEPAY = 5 WHERE DOCID = 2"
                                               << "SELECT QUEUEPAY FROM PAYORDER WHERE DOCID = 2"
                                               << "5";
        QTest::newRow("party") << "INSERT INTO OBJECTS (OBJTYPE, NAME) VALUES ('M', 'Петров П. П.')"
                               << "SELECT COUNT(*) FROM OBJECTS"
                               << "2";
        // The accountant is refused direct writes to ACC_TURN in forging_data, yet may run this
        // procedure. It is selectable, so it does its work while rows are fetched, and run has to
        // read it to the end before the rows of 5100 are counted.
        QTest::newRow("folding the turnovers") << "SELECT FOLDED FROM COMPACT_TURNOVERS"
                                               << "SELECT COUNT(*) FROM ACC_TURN WHERE "
                                                  "ACCOUNT = 5100"
                                               << "2";
        QTest::newRow("account list") << "SELECT * FROM ListAllAcc"
                                      << "SELECT COUNT(*) FROM ListAllAcc"
                                      << "6";
        // From here on the amounts are those of the original fill, because posting 40 has been
        // deleted by now. A posting added above and left in place would shift the figures of the
        // reports that cover its date.
        QTest::newRow("trial balance")
            << "SELECT * FROM CircleBalanceList('2026-01-01', '2026-03-31', 1, 'B')"
            << "SELECT SUM(DBCIRC) FROM CircleBalanceList('2026-01-01', '2026-03-31', 1, 'B')"
            << "500.0000";
        QTest::newRow("balance") << "SELECT * FROM CalcBalance(5000, '2026-04-01', '1', '1')"
                                 << "SELECT DBBALANCE FROM CalcBalance(5000, '2026-04-01', '1', "
                                    "'1')"
                                 << "1200.0000";
        QTest::newRow("turnover")
            << "SELECT * FROM CalcCircle(5100, NULL, '2026-01-01', '2026-03-31', 'P', '_', '0', "
               "'')"
            << "SELECT CIRCLE FROM CalcCircle(5100, NULL, '2026-01-01', '2026-03-31', 'P', '_', "
               "'0', '')"
            << "200.0000";
        // The journal's rows are not compared; the row passes if the accountant can read the
        // procedure to its end. The check looks elsewhere, at R_VERSION, which the accountant may
        // read but not write, and which should still hold its single row.
        QTest::newRow("journal")
            << "SELECT * FROM AccJournals(5100, '2026-01-01', '2026-03-31', '0', '0', '0', 'A', "
               "10, 0, 0)"
            << "SELECT COUNT(*) FROM R_VERSION"
            << "1";
        // Two parties are the one from the fill and the one added by the "party" row above.
        QTest::newRow("parties") << "SELECT * FROM ListObjects('', '', '', NULL)"
                                 << "SELECT COUNT(*) FROM ListObjects('', '', '', NULL)"
                                 << "2";
        QTest::newRow("party name") << "EXECUTE PROCEDURE OBJECTNAME(1, '0')"
                                    << "SELECT COUNT(*) FROM ListBankAccs(1, '2026-03-01')"
                                    << "1";
        QTest::newRow("payment details") << "EXECUTE PROCEDURE COMPANYPAYINFO(1, 1)"
                                         << "SELECT COUNT(*) FROM ListAccount(NULL, NULL, "
                                            "'1', 'B', NULL)"
                                         << "5";
    }

    // The check query runs on the accountant's connection too, so each row tests the right to read
    // the result as well as the right to run the statement.
    void ordinaryWork() {
        QFETCH(QString, sql);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        const std::optional<ELedgerError> error = run(clerk_, sql);
        // The conditional is needed because the message may be evaluated even when the check
        // holds, and dereferencing an empty optional is undefined.
        QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
        // Money exact, with its four decimals.
        QCOMPARE(TestLedger::Scalar(clerk_, check).toString(), expected);
    }

    // Every table the role is granted: the accountant inserts a row, changes it and deletes it,
    // and each step shows. `check` reads the row's changed column ("нет" once it is gone);
    // `setup` makes the rows it refers to, as the accountant too.
    void everyGrantedTable_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("updated");
        // Filled in two steps: arg(60) replaces %1, then arg("M", "...") replaces %2 and %3
        // together, giving VALUES (60, 'M', '...'). Replacing the last two in one call keeps a
        // percent sign in the first text from being taken for a placeholder.
        const QString party = "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (%1, '%2', '%3')";
        QTest::newRow("ACCOUNT")
            << QStringList{}
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, "
               "BALTYPE, ACCTYPE, ACCTYPE1) VALUES (5103, 5100, 'Аккредитивы', "
               "1, 'A', 'P', 'O')"
            << "UPDATE ACCOUNT SET NAME = 'Аккредитивы в рублях' WHERE "
               "ACCOUNT = 5103"
            << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5103"
            << "SELECT NAME FROM ACCOUNT WHERE ACCOUNT = 5103"
            << "Аккредитивы"
            << "Аккредитивы в рублях";
        QTest::newRow("DIVISION") << QStringList{}
                                  << "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES "
                                     "(60, 'B', 9, 'Финансовые результаты')"
                                  << "UPDATE DIVISION SET NAME = 'Результаты' WHERE DIVID = 60"
                                  << "DELETE FROM DIVISION WHERE DIVID = 60"
                                  << "SELECT NAME FROM DIVISION WHERE DIVID = 60"
                                  << "Финансовые результаты"
                                  << "Результаты";
        QTest::newRow("DOCUMENT") << QStringList{}
                                  << "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES "
                                     "(60, 1, '60', '2026-03-02')"
                                  << "UPDATE DOCUMENT SET NUMBER = '61' WHERE DOCID = 60"
                                  << "DELETE FROM DOCUMENT WHERE DOCID = 60"
                                  << "SELECT NUMBER FROM DOCUMENT WHERE DOCID = 60"
                                  << "60"
                                  << "61";
        // Moves 15 and then 16 from 5100 to 5001, and the delete takes it back. programPosts
        // depends on that: it expects 5001 to stand at 200 before its own posting.
        QTest::newRow("TRANSACT") << QStringList{}
                                  << "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, "
                                     "DOCUMENT) VALUES (60, '2026-03-02', 5001, 5100, 15, 3)"
                                  << "UPDATE TRANSACT SET AMOUNT = 16 WHERE TRID = 60"
                                  << "DELETE FROM TRANSACT WHERE TRID = 60"
                                  << "SELECT AMOUNT FROM TRANSACT WHERE TRID = 60"
                                  << "15.0000"
                                  << "16.0000";
        // The key is document 3 and not a number from 60 up, because the order belongs to an
        // existing document. That document must have no payment order yet, which the first check
        // in everyGrantedTable confirms.
        QTest::newRow("PAYORDER") << QStringList{}
                                  << "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, "
                                     "TYPEPAY, QUEUEPAY) VALUES (3, 1, 1, 1, 3)"
                                  << "UPDATE PAYORDER SET QUEUEPAY = 4 WHERE DOCID = 3"
                                  << "DELETE FROM PAYORDER WHERE DOCID = 3"
                                  << "SELECT QUEUEPAY FROM PAYORDER WHERE DOCID = 3"
                                  << "3"
                                  << "4";
        QTest::newRow("OBJECTS") << QStringList{} << party.arg(60).arg("M", "Сидоров С. С.")
                                 << "UPDATE OBJECTS SET NAME = 'Сидоров С. П.' WHERE OBJID = 60"
                                 << "DELETE FROM OBJECTS WHERE OBJID = 60"
                                 << "SELECT NAME FROM OBJECTS WHERE OBJID = 60"
                                 << "Сидоров С. С."
                                 << "Сидоров С. П.";
        // The INN goes from ten digits to twelve, so the column has to hold both lengths without
        // cutting the longer one.
        QTest::newRow("COMPANY") << QStringList{party.arg(61).arg("C", "ООО \"Лютик\"")}
                                 << "INSERT INTO COMPANY (COMPID, FULLNAME, INN) VALUES (61, "
                                    "'Общество с ограниченной ответственностью \"Лютик\"', "
                                    "'7707083893')"
                                 << "UPDATE COMPANY SET INN = '500100732259' WHERE COMPID = 61"
                                 << "DELETE FROM COMPANY WHERE COMPID = 61"
                                 << "SELECT INN FROM COMPANY WHERE COMPID = 61"
                                 << "7707083893"
                                 << "500100732259";
        QTest::newRow("PERSON") << QStringList{party.arg(62).arg("M", "Кузнецова Е.")}
                                << "INSERT INTO PERSON (MANID, LASTNAME, FIRSTNAME) VALUES (62, "
                                   "'Кузнецова', 'Елена')"
                                << "UPDATE PERSON SET FIRSTNAME = 'Екатерина' WHERE MANID = 62"
                                << "DELETE FROM PERSON WHERE MANID = 62"
                                << "SELECT FIRSTNAME FROM PERSON WHERE MANID = 62"
                                << "Елена"
                                << "Екатерина";
        // COMPID starts as NULL, and the test's outer COALESCE turns NULL into "нет", the mark of
        // a missing row. The inner COALESCE to 0 keeps the two apart: "0" means the department is
        // there without a company, "нет" that there is no department.
        QTest::newRow("DEPARTMENT") << QStringList{party.arg(63).arg("D", "Касса")}
                                    << "INSERT INTO DEPARTMENT (DEPID, COMPID) VALUES (63, NULL)"
                                    << "UPDATE DEPARTMENT SET COMPID = 1 WHERE DEPID = 63"
                                    << "DELETE FROM DEPARTMENT WHERE DEPID = 63"
                                    << "SELECT COALESCE(COMPID, 0) FROM DEPARTMENT WHERE DEPID = 63"
                                    << "0"
                                    << "1";
        QTest::newRow("OBJGROUP") << QStringList{}
                                  << "INSERT INTO OBJGROUP (GRPID, NAME) VALUES (60, 'Покупатели')"
                                  << "UPDATE OBJGROUP SET NAME = 'Заказчики' WHERE GRPID = 60"
                                  << "DELETE FROM OBJGROUP WHERE GRPID = 60"
                                  << "SELECT NAME FROM OBJGROUP WHERE GRPID = 60"
                                  << "Покупатели"
                                  << "Заказчики";
        // This table is addressed by its group, so the update changes which party is the member,
        // from 1 to 64. Group 61 is made just for this row and must hold one member only, because
        // the check is used as a single-value subquery.
        QTest::newRow("OBJGROUPITEM")
            << QStringList{"INSERT INTO OBJGROUP (GRPID, NAME) VALUES (61, 'Поставщики')",
                           party.arg(64).arg("C", "АО \"Вектор\"")}
            << "INSERT INTO OBJGROUPITEM (GRPID, OBJID) VALUES (61, 1)"
            << "UPDATE OBJGROUPITEM SET OBJID = 64 WHERE GRPID = 61"
            << "DELETE FROM OBJGROUPITEM WHERE GRPID = 61"
            << "SELECT OBJID FROM OBJGROUPITEM WHERE GRPID = 61"
            << "1"
            << "64";
        QTest::newRow("BANK") << QStringList{}
                              << "INSERT INTO BANK (BANKID, NAME, CITY, BIK) VALUES (60, 'АО "
                                 "\"Альфа-Банк\"', 'Москва', '044525593')"
                              << "UPDATE BANK SET CITY = 'Казань' WHERE BANKID = 60"
                              << "DELETE FROM BANK WHERE BANKID = 60"
                              << "SELECT CITY FROM BANK WHERE BANKID = 60"
                              << "Москва"
                              << "Казань";
        QTest::newRow("BANKACC") << QStringList{}
                                 << "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER) "
                                    "VALUES (60, 1, 1, '40702810900000000060')"
                                 << "UPDATE BANKACC SET ACCNUMBER = '40702810900000000061' WHERE "
                                    "BANKACC = 60"
                                 << "DELETE FROM BANKACC WHERE BANKACC = 60"
                                 << "SELECT ACCNUMBER FROM BANKACC WHERE BANKACC = 60"
                                 << "40702810900000000060"
                                 << "40702810900000000061";
        // The insert does not name NUMCOPIES, so the "1" expected after it is a value the database
        // supplies itself; the update then makes it 2.
        QTest::newRow("DOCTYPE") << QStringList{}
                                 << "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (60, 'Платежное "
                                    "поручение')"
                                 << "UPDATE DOCTYPE SET NUMCOPIES = 2 WHERE DOCTID = 60"
                                 << "DELETE FROM DOCTYPE WHERE DOCTID = 60"
                                 << "SELECT NUMCOPIES FROM DOCTYPE WHERE DOCTID = 60"
                                 << "1"
                                 << "2";
        QTest::newRow("TYPEBANKPAY") << QStringList{}
                                     << "INSERT INTO TYPEBANKPAY (TBPID, NAME) VALUES (60, "
                                        "'Срочно')"
                                     << "UPDATE TYPEBANKPAY SET NAME = 'Почтой' WHERE TBPID = 60"
                                     << "DELETE FROM TYPEBANKPAY WHERE TBPID = 60"
                                     << "SELECT NAME FROM TYPEBANKPAY WHERE TBPID = 60"
                                     << "Срочно"
                                     << "Почтой";
        QTest::newRow("BLANK") << QStringList{}
                               << "INSERT INTO BLANK (BLANKID, DOCTID, NAME, BODY) VALUES (60, 1, "
                                  "'Бланк ПКО', 'Принято от')"
                               << "UPDATE BLANK SET NAME = 'Бланк приходного ордера' WHERE "
                                  "BLANKID = 60"
                               << "DELETE FROM BLANK WHERE BLANKID = 60"
                               << "SELECT NAME FROM BLANK WHERE BLANKID = 60"
                               << "Бланк ПКО"
                               << "Бланк приходного ордера";
    }

    // Walks one row of each table through its whole life. For BANK the owner should read "нет",
    // then "Москва", then "Казань", then "нет" again.
    void everyGrantedTable() {
        QFETCH(QStringList, setup);
        QFETCH(QString, insert);
        QFETCH(QString, update);
        QFETCH(QString, remove);
        QFETCH(QString, check);
        QFETCH(QString, inserted);
        QFETCH(QString, updated);
        for (const QString& sql : setup) {
            QCOMPARE(TestLedger::Exec(clerk_, sql), QString());
        }
        // RDB$DATABASE holds exactly one row, so the outer select always returns something, even
        // when the inner one finds nothing. Mixing with a text value also makes numbers come back
        // as text, which is why the expected values are strings such as "15.0000".
        const QString shown = "SELECT COALESCE((" + check + "), 'нет') FROM RDB$DATABASE";
        // The row must be absent at the start. Otherwise a leftover with the same key could make
        // the insert fail for a reason that has nothing to do with rights.
        QCOMPARE(TestLedger::Scalar(owner_, shown).toString(), QString("нет"));
        const struct {
            QString sql;
            QString after;
        } steps[] = {{insert, inserted}, {update, updated}, {remove, "нет"}};
        for (const auto& step : steps) {
            const std::optional<ELedgerError> error = run(clerk_, step.sql);
            QVERIFY2(!error, qPrintable(step.sql + ": " + (error ? error->serverText() : "")));
            // Committed: the owner's connection sees it.
            QCOMPARE(TestLedger::Scalar(owner_, shown).toString(), step.after);
        }
    }

    // Every other table refuses each kind of write, and the catalogue has no table that is in
    // neither list: a new table must be given its rights on purpose.
    void everyOtherTableRefused() {
        // These sixteen names are the same as the rows of everyGrantedTable_data, but nothing in
        // the code ties the two together. A table added here needs its insert, update and delete
        // there as well, or its rights go untested.
        const QStringList granted = {"ACCOUNT",    "DIVISION", "DOCUMENT",     "TRANSACT",
                                     "PAYORDER",   "OBJECTS",  "COMPANY",      "PERSON",
                                     "DEPARTMENT", "OBJGROUP", "OBJGROUPITEM", "BANK",
                                     "BANKACC",    "DOCTYPE",  "TYPEBANKPAY",  "BLANK"};
        // Each table has one insert, one update and one delete, because a right is granted for
        // each kind of write separately and one refusal says nothing about the other two.
        const QMap<QString, QStringList> refused = {
            {"R_VERSION",
             {"INSERT INTO R_VERSION (DBCODE, VERSION) VALUES ('vesk', '9.9')",
              "UPDATE R_VERSION SET COUNTER = 5", "DELETE FROM R_VERSION"}},
            {"MODULE",
             {"INSERT INTO MODULE (MODID, NAME) VALUES ('K', 'Касса')",
              "UPDATE MODULE SET NAME = 'Учет'", "DELETE FROM MODULE"}},
            {"PERIOD",
             {"INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (60, "
              "'М', 'Апрель', 'за апрель', '2026-04-01', '2026-04-30')",
              "UPDATE PERIOD SET NAME = 'Квартал'", "DELETE FROM PERIOD"}},
            {"CONFIG",
             {"INSERT INTO CONFIG (CONFID, ACCDELIM) VALUES (60, '-')",
              "UPDATE CONFIG SET ACCSIZE = 3", "DELETE FROM CONFIG"}},
            {"ACC_TURN",
             {"INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN) VALUES (5001, "
              "'2026-01-01', 0, 0, 0, 1)",
              "UPDATE ACC_TURN SET CRTURN = CRTURN + 1", "DELETE FROM ACC_TURN"}},
            {"DOC_TURN",
             {"INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (3, 1)",
              "UPDATE DOC_TURN SET AMOUNT = AMOUNT + 1", "DELETE FROM DOC_TURN"}},
            {"FRESH_TURN",
             {"INSERT INTO FRESH_TURN (ACCOUNT, TMONTH) VALUES (5001, '2026-01-01')",
              "UPDATE FRESH_TURN SET ACCOUNT = 5100", "DELETE FROM FRESH_TURN"}},
            {"FRESH_DOC",
             {"INSERT INTO FRESH_DOC (DOCUMENT) VALUES (3)", "UPDATE FRESH_DOC SET DOCUMENT = 2",
              "DELETE FROM FRESH_DOC"}},
            {"TURN_COMPACTION",
             {"INSERT INTO TURN_COMPACTION (ID) VALUES (2)",
              "UPDATE TURN_COMPACTION SET LASTRUN = NULL", "DELETE FROM TURN_COMPACTION"}},
            // The audit trail: the accountant reads it (below) and cannot add, change or
            // remove a trace.
            {"AUDIT_TRAIL",
             {"INSERT INTO AUDIT_TRAIL (AUDITID, CHANGED, USERNAME, TABLENAME, RECID, ACTION) "
              "VALUES (900, CURRENT_TIMESTAMP, 'SYSDBA', 'TRANSACT', 1, 'D')",
              "UPDATE AUDIT_TRAIL SET USERNAME = 'SYSDBA'", "DELETE FROM AUDIT_TRAIL"}},
        };
        QStringList tables;
        // System relations are left out; the flag may be NULL as well as 0 for a user's own, hence
        // the COALESCE. The name column is padded with blanks, which TRIM removes so that names
        // compare equal. RDB$RELATIONS lists views too, so a new view also has to be entered in
        // one of the lists.
        for (const QVariantList& row :
             TestLedger::Select(owner_,
                                "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")) {
            tables << row[0].toString();
        }
        QStringList known = granted + refused.keys();
        // The comparison of lists depends on order, so this side is sorted to match the ORDER BY.
        // Both follow plain character codes, where an underscore comes after the capital letters:
        // ACCOUNT stands before ACC_TURN.
        known.sort();
        QCOMPARE(tables, known);
        for (auto it = refused.begin(); it != refused.end(); ++it) {
            const QString rows = "SELECT COUNT(*) FROM " + it.key();
            const QString before = SmallLedger::Snapshot(owner_);
            // The row count is taken besides the snapshot, so that an added or removed row shows
            // in the very table being tried. Both are compared once the three statements have run.
            const QString count = TestLedger::Scalar(owner_, rows).toString();
            for (const QString& sql : it.value()) {
                const std::optional<ELedgerError> error = run(clerk_, sql);
                QVERIFY2(error, qPrintable("accepted: " + sql));
                QVERIFY2(error->serverText().startsWith("no permission for"),
                         qPrintable(error->serverText()));
                QCOMPARE(error->code(), 335544352);
            }
            QCOMPARE(TestLedger::Scalar(owner_, rows).toString(), count);
            QCOMPARE(SmallLedger::Snapshot(owner_), before);
        }
    }

    // The program itself, logged in as the accountant: it opens the ledger and posts.
    void programPosts() {
        // Uses the program's own data module in place of plain SQL, so it also covers the reading
        // that opening the ledger requires: a right missing there would stop the accountant before
        // any posting.
        TDM1 dm;
        dm.Vesk->SetAliasName(QString());
        // The target has to be set before Open, as that is when the connection is made; it points
        // the module at the test server's copy of the ledger.
        dm.Vesk->SetParams({"SERVER NAME=" + server_->databaseName(path_)});
        dm.Vesk->Open(kClerk, kClerkPassword);
        dm.OpenLedgerDataSets();
        // No TRID is set here, unlike in the SQL rows above, so the number has to be supplied on
        // the way to the table. The fields are filled between Insert and Post, and nothing is
        // written until Post.
        dm.Transact->Insert();
        // An invalid QTime beside a valid date gives midnight, so the posting carries the plain
        // date.
        dm.Transact->FieldByName("TRDATE")->SetAsDateTime(QDateTime(QDate(2026, 2, 12), QTime()));
        dm.Transact->FieldByName("DEBET")->SetAsInteger(5001);
        dm.Transact->FieldByName("CREDIT")->SetAsInteger(5100);
        dm.Transact->FieldByName("AMOUNT")->SetAsFloat(25);
        dm.Transact->FieldByName("DOCUMENT")->SetAsInteger(3);
        dm.Transact->Post();
        // The account data set was opened before the posting and still holds the old balance, so
        // it is read again. Locate then moves to account 5001; without it the balance of whichever
        // account is current would be compared. The posting debits 25 to a balance of 200, which
        // gives 225.
        dm.Account->Refresh();
        QVERIFY(dm.Account->Locate("ACCOUNT", {5001}));
        QCOMPARE(dm.Account->FieldByName("LASTDBBALANCE")->AsFloat(), 225.0);
        dm.Vesk->Close();
    }

    // Closes both connections while the server is still running, then lets the server go. Qt Test
    // calls this after a skipped or failed initTestCase too, when the connections may never have
    // been opened and server_ may be null, for which reset() does nothing.
    void cleanupTestCase() {
        TestLedger::Close(clerk_);
        TestLedger::Close(owner_);
        server_.reset();
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc file is
// included after it. Without that include the slots could not be found by name and the program
// would not link.
QTEST_MAIN(TestRights)
#include "tst_rights.moc"
