// What an accountant may do on a shared ledger, as a real user of a Firebird server (private, on
// loopback) made by vesk-admin: ordinary work goes through, but no plain statement may write
// what the ledger derives (turnover rows, the compaction lock) or what the administrator keeps
// (version, module row, periods, number format) - a balance never moves without a transaction.
#include <QDir>
#include <QFile>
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

// Upper case is how Firebird stores an unquoted user name. The same constant goes to vesk-admin,
// the SQL login and the program's login, so all three mean one user.
const QString kClerk = QStringLiteral("IVANOVA");
const QString kClerkPassword = QStringLiteral("buh2026");

// Runs a statement; a select is read to its end (a selectable procedure runs while its rows are
// fetched, an executed one at once). The error, or none.
std::optional<ELedgerError> run(LedgerConnection& db, const QString& sql) {
    // An empty result means the server accepted the statement. forging() requires a value here and
    // ordinaryWork() requires none, so both read the same outcome from opposite sides.
    return TestLedger::Refusal(db, sql);
}

}  // namespace

// One copied ledger serves the whole run. initTestCase() starts the server, fills the copy and
// opens two connections; clerk_ then issues the statements under test, while owner_ observes what
// forging() must leave alone. Qt Test runs the slots in the order declared and the rows in the
// order added, and state carries over: forging() leaves the data as it was, ordinaryWork() builds
// on its own earlier rows, and programPosts() adds a posting that stays. Moving a slot or a row
// can therefore break the expected figures.
class TestRights : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server_;
    // Path of the copied ledger. Both connections, vesk-admin and the program under test are
    // pointed at it, so they all see the same data.
    QString path_;
    // Logged in as the restricted accountant. Its role is what decides each result, so statements
    // under test must go through here and not through owner_.
    LedgerConnection clerk_;
    // Logged in as the server's own user. It fills the ledger and takes the before and after
    // readings, which therefore do not depend on the accountant's rights.
    LedgerConnection owner_;

private slots:
    void initTestCase() {
        // An empty reason means a server can be run here. Skipping inside initTestCase() skips the
        // test slots too, so a machine without Firebird reports a skip and not a failure.
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        // Created only after the skip check, which is why the member is a pointer. start() returns
        // an empty string on success and the error text otherwise.
        server_ = std::make_unique<FirebirdServer>();
        const QString started = server_->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        path_ = server_->copyLedger("ledger.fdb");
        QVERIFY(!path_.isEmpty());

        owner_ = server_->connect(path_, server_->user(), server_->password());
        QVERIFY(owner_.Connected());
        QVERIFY(SmallLedger::Fill(owner_));
        // Exec returns an empty string on success, hence the comparison with QString(). The row
        // gives the "number format" forgery something to aim at: it tries to turn this '.'
        // delimiter into '-'.
        QCOMPARE(TestLedger::Exec(owner_,
                                  "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, "
                                  "ACCLEADZERO, SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, "
                                  "OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) "
                                  "VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1')"),
                 QString());

        // The accountant, made as the administrator makes one: a server user with the role.
        QProcess admin;
        // Starting from the system environment keeps the search paths the child process needs; a
        // fresh environment would hold just the three variables below. Passing the passwords this
        // way also keeps them out of the argument list.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", server_->user());
        env.insert("ISC_PASSWORD", server_->password());
        env.insert("VESK_NEW_PASSWORD", kClerkPassword);
        admin.setProcessEnvironment(env);
        admin.start(
            BinDir() + "/vesk-admin",
            {"user", "add", kClerk, "--server",
             QString("%1/%2").arg(server_->host()).arg(server_->port()), "--database", path_});
        // False if the tool did not start or ran past 60 seconds. The exit code means something
        // only once this has passed.
        QVERIFY(admin.waitForFinished(60000));
        QVERIFY2(admin.exitCode() == 0, admin.readAllStandardError().constData());

        // Must follow vesk-admin, since the login does not exist before it has run.
        clerk_ = server_->connect(path_, kClerk, kClerkPassword);
        QVERIFY(clerk_.Connected());
    }

    // Forged bookkeeping is refused with the message file's text and changes nothing.
    void forging_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // Two texts, chosen by the kind of right that is lacking: this one for changing a table or
        // stepping a generator, the next for running a procedure.
        const QString write =
            "Нет прав на изменение этих данных. Обратитесь к администратору базы данных";
        const QString execute =
            "Нет прав на выполнение этой операции. Обратитесь к администратору базы данных";
        QTest::newRow("turnover row added")
            << "INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN) "
               "VALUES (5100, '2026-01-01', 1000000, 0, 1000000, 0)"
            << write;
        QTest::newRow("turnover rows deleted")
            << "DELETE FROM ACC_TURN WHERE ACCOUNT = 5100" << write;
        QTest::newRow("turnover row changed") << "UPDATE ACC_TURN SET DB = DB + 1000000" << write;
        // Tries to move 1000000 onto account 5100 through the posting procedure, with no TRANSACT
        // row behind it.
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
        // A select in form, but GEN_ID with a non-zero step changes the generator, so the text for
        // changing data is expected. Going back by 10 would make later calls return values already
        // handed out.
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
        // The same amount as in "document amount row added", this time by way of the procedure:
        // both the table and the procedure have to be closed.
        QTest::newRow("document amount posted by hand")
            << "EXECUTE PROCEDURE POST_DOC_AMOUNT (1, 1000000)" << execute;
        // Selecting from a procedure still needs the right to execute it, so the execute text
        // applies although the statement is a SELECT.
        QTest::newRow("turnovers rebuilt by hand") << "SELECT * FROM REBUILD_TURNOVERS" << execute;
    }

    void forging() {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        const QString before = SmallLedger::Snapshot(owner_);
        // A step of 0 reads the generator without moving it. It is compared separately because
        // generators stand outside transactions: a step taken by a failed statement would not be
        // rolled back.
        const QString generator =
            TestLedger::Scalar(owner_, "SELECT GEN_ID(GEN_TRID, 0) FROM RDB$DATABASE").toString();
        const std::optional<ELedgerError> error = run(clerk_, sql);
        // QVERIFY2 leaves the function on failure, so the dereferences below are reached only when
        // an error is present.
        QVERIFY2(error, qPrintable("accepted: " + sql));
        QVERIFY2(error->serverText().startsWith("no permission for"),
                 qPrintable(error->serverText()));
        QCOMPARE(error->code(), 335544352);  // no permission
        // The translation starts from the raw server text, so this also checks that errors.ini
        // beside the binaries covers that wording.
        QCOMPARE(TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), error->serverText()),
                 message);
        QCOMPARE(SmallLedger::Snapshot(owner_), before);
        QCOMPARE(
            TestLedger::Scalar(owner_, "SELECT GEN_ID(GEN_TRID, 0) FROM RDB$DATABASE").toString(),
            generator);
    }

    // Ordinary work: each statement goes through and has its effect.
    void ordinaryWork_data() {
        // The rows form a sequence, most of them adding, changing and then deleting one record.
        // Running a single row by name can fail because the record it needs was never added.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        const QString bank = "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5100";
        // Account 5100 starts at 100, so debiting 1000 gives 1100; the next row changes the amount
        // to 700 and gives 800, and the delete returns it to 100. Each statement touches TRANSACT
        // alone, so the balance is moved by the database itself.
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
        QTest::newRow("account changed") << "UPDATE ACCOUNT SET ENABLED = '0' WHERE ACCOUNT = 5102"
                                         << "SELECT COUNT(*) FROM ACCOUNT WHERE ENABLED = '0'"
                                         << "1";
        // Has to come before the listings below: with 5102 still present, "account list" would
        // count 7 and not 6.
        QTest::newRow("account deleted") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5102"
                                         << "SELECT COUNT(*) FROM ACCOUNT WHERE ONLYACC = 5100"
                                         << "1";
        QTest::newRow("division deleted") << "DELETE FROM DIVISION WHERE DIVNUMBER = 8"
                                          << "SELECT COUNT(*) FROM DIVISION"
                                          << "3";
        QTest::newRow("payment order changed") << "UPDATE PAYORDER SET QUEUEPAY = 5 WHERE DOCID = 2"
                                               << "SELECT QUEUEPAY FROM PAYORDER WHERE DOCID = 2"
                                               << "5";
        // This party is not deleted again; the "parties" row further down counts it among its 2.
        QTest::newRow("party") << "INSERT INTO OBJECTS (OBJTYPE, NAME) VALUES ('M', 'Петров П. П.')"
                               << "SELECT COUNT(*) FROM OBJECTS"
                               << "2";
        // The user who may not write ACC_TURN or TURN_COMPACTION directly may still run this
        // procedure. The check also shows that reading ACC_TURN is allowed.
        QTest::newRow("folding the turnovers") << "SELECT FOLDED FROM COMPACT_TURNOVERS"
                                               << "SELECT COUNT(*) FROM ACC_TURN WHERE "
                                                  "ACCOUNT = 5100"
                                               << "2";
        QTest::newRow("account list") << "SELECT * FROM ListAllAcc"
                                      << "SELECT COUNT(*) FROM ListAllAcc"
                                      << "6";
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
        // The point is that the call is not refused. The check looks elsewhere: R_VERSION is
        // readable and still holds its one row.
        QTest::newRow("journal")
            << "SELECT * FROM AccJournals(5100, '2026-01-01', '2026-03-31', '0', '0', '0', 'A', "
               "10, 0, 0)"
            << "SELECT COUNT(*) FROM R_VERSION"
            << "1";
        QTest::newRow("parties") << "SELECT * FROM ListObjects('', '', '', NULL)"
                                 << "SELECT COUNT(*) FROM ListObjects('', '', '', NULL)"
                                 << "2";
        // Statement and check call different procedures, so this row and the next each prove the
        // right to run two.
        QTest::newRow("party name") << "EXECUTE PROCEDURE OBJECTNAME(1, '0')"
                                    << "SELECT COUNT(*) FROM ListBankAccs(1, '2026-03-01')"
                                    << "1";
        QTest::newRow("payment details") << "EXECUTE PROCEDURE COMPANYPAYINFO(1, 1)"
                                         << "SELECT COUNT(*) FROM ListAccount(NULL, NULL, "
                                            "'1', 'B', NULL)"
                                         << "5";
    }

    void ordinaryWork() {
        QFETCH(QString, sql);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        const std::optional<ELedgerError> error = run(clerk_, sql);
        // The message argument may be evaluated even when the check passes, and dereferencing an
        // empty optional is undefined, hence the conditional.
        QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
        // Money exact, with its four decimals.
        QCOMPARE(TestLedger::Scalar(clerk_, check).toString(), expected);
    }

    // The program itself, logged in as the accountant: it opens the ledger and posts.
    void programPosts() {
        TDM1 dm;
        dm.Vesk->SetAliasName(QString());
        // Points the program at the same copied ledger, and has to be set before Open() connects.
        dm.Vesk->SetParams({"SERVER NAME=" + server_->databaseName(path_)});
        dm.Vesk->Open(kClerk, kClerkPassword);
        dm.OpenLedgerDataSets();
        // No TRID is given, unlike the SQL posting with its fixed 40; the number is left to the
        // program or the database.
        dm.Transact->Insert();
        dm.Transact->FieldByName("TRDATE")->SetAsDateTime(QDateTime(QDate(2026, 2, 12), QTime()));
        dm.Transact->FieldByName("DEBET")->SetAsInteger(5001);
        dm.Transact->FieldByName("CREDIT")->SetAsInteger(5100);
        dm.Transact->FieldByName("AMOUNT")->SetAsFloat(25);
        dm.Transact->FieldByName("DOCUMENT")->SetAsInteger(3);
        dm.Transact->Post();
        // Account was opened before the posting, so it must be reread to show the new balance.
        dm.Account->Refresh();
        QVERIFY(dm.Account->Locate("ACCOUNT", {5001}));
        // Account 5001 stood at 200 and is debited 25, giving 225. Locate() must succeed first, or
        // the field would come from whichever row is current.
        QCOMPARE(dm.Account->FieldByName("LASTDBBALANCE")->AsFloat(), 225.0);
        dm.Vesk->Close();
    }

    void cleanupTestCase() {
        // Both connections are closed while the server still runs; reset() then destroys it.
        TestLedger::Close(clerk_);
        TestLedger::Close(owner_);
        server_.reset();
    }
};

// Supplies main() and runs the slots. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestRights)
#include "tst_rights.moc"
