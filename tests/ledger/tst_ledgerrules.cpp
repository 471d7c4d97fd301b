// The bookkeeping rules the server keeps, as a real accountant's login (a user of a private
// Firebird server on loopback, with the accountants' role) meets them: a closed period, the
// initial-balance mode, enabled accounts, entries inside the periods, account number 0 - each
// refused in Russian (the message file's text) with nothing changed, and the allowed work next
// to it going through; only the administrator (vesk-admin) moves the closing date. The audit
// trail records who, when and what for every change, and the accountant reads it.
#include <QDir>
#include <QProcess>
#include <QTest>
#include <memory>
#include <optional>

#include "framework/db/ServerMessages.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// The login for the refused and accepted statements; the tool creates it once per run, in
// newLedger(). The audit test compares the recorded user name with this exact text, so its upper
// case matters.
const QString kClerk = QStringLiteral("PETROVA");
const QString kClerkPassword = QStringLiteral("buh2027");

// The small ledger's number format: 50.01 is a sub-account of 50.
const QString kFormat =
    "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, SUBACCLEADZERO, "
    "OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) "
    "VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1')";

// Shared ending of the closed-period refusals. The initial-balance row builds its own beginning
// and adds this tail, because its wording has no "от <day>" part for closed() to fill.
const QString kClosedTail =
    ": записи закрытого периода не вводятся, не изменяются и не удаляются. Закрытый период "
    "открывает администратор (vesk-admin close-period).";

// The closing date in the text is fixed at 31.01.2026, the date closedPeriod() sets. A test that
// closes another date has to replace it in the result. `day` is the date that caused the refusal,
// which on a move may be the old or the new one.
QString closed(const QString& what, const QString& day) {
    return what + " от " + day + " относится к закрытому периоду (по 31.01.2026)" + kClosedTail;
}

// One text serves changing a balance, adding an account with one and deleting an account with one,
// so the rows and accountWithBalanceDeleted() share it.
const QString kInitMode =
    "Начальные остатки счетов вводятся, изменяются и удаляются (вместе со счетом) только в "
    "режиме ввода начальных остатков. Его включает администратор (vesk-admin initmode).";

// `side` is the Russian genitive, "дебета" or "кредита". The account is fixed at 90, which the
// statements write as 9000: two digits of account and two of sub-account, with the zero
// sub-account left out of the text.
QString disabled(const QString& side) {
    return "Счет " + side +
           " 90 не используется в проводках (в его карточке снята отметка «Используется в "
           "проводках»): выберите другой счет.";
}

// `day` is in the message's form, dd.mm.yyyy, while the SQL beside it writes yyyy-mm-dd.
QString outside(const QString& day) {
    return "Дата проводки " + day +
           " не входит ни в один период учета: проводки вводятся только в периоды учета. "
           "Периоды добавляет администратор (vesk-admin period --add-year).";
}

// Turns the server's raw error into what a user reads, through the errors.ini in the program
// directory. The tests therefore depend on that file as much as on the database: a change of
// wording there fails them.
QString userText(const ELedgerError& e) {
    return TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), e.serverText());
}

}  // namespace

// One server runs for the whole class, but each data row and each plain test gets a fresh database
// from newLedger(), so a closed date, a mode or a disabled account left by one cannot affect the
// next. Statements under test go through the accountant's connection; the owner's mostly prepares
// the ledger and reads back the result.
class TestLedgerRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server_;
    // Incremented before use, so the copies are rules1.fdb, rules2.fdb and so on, and names do not
    // repeat within a run.
    int ledgers_ = 0;
    // A Firebird login belongs to the server, a role grant to one database. The first ledger
    // therefore needs the login made, and later ones only the grant.
    bool clerkMade_ = false;

    // Two sessions on one database. Keeping them apart lets a test look at the data with the
    // owner's rights after the accountant's statement has been refused.
    struct Ledger {
        QString path;
        LedgerConnection owner;
        LedgerConnection clerk;
    };

    // ISC_USER and ISC_PASSWORD are the variables the Firebird client reads for credentials. Needs
    // server_ to be set, so initTestCase() must have run.
    QMap<QString, QString> adminEnv() const {
        return {{"ISC_USER", server_->user()}, {"ISC_PASSWORD", server_->password()}};
    }

    // A new small ledger on the server (with the number format), the owner's connection and
    // the accountant's, made as the administrator makes one.
    std::unique_ptr<Ledger> newLedger() {
        auto l = std::make_unique<Ledger>();
        l->path = server_->copyLedger(QStringLiteral("rules%1.fdb").arg(++ledgers_));
        // QVERIFY expands to a bare return and cannot be used in a function that returns a value.
        // The failure is recorded with qFail and a null pointer returned; callers must stop on it
        // with QVERIFY(l).
        if (l->path.isEmpty()) {
            QTest::qFail("no ledger copy", __FILE__, __LINE__);
            return nullptr;
        }
        l->owner = server_->connect(l->path, server_->user(), server_->password());
        // The conditions run left to right and stop at the first failure: the connection, then the
        // sample data, then the number format. Exec returns an empty string on success and the
        // error text otherwise.
        if (!l->owner.Connected() || !SmallLedger::Fill(l->owner) ||
            !TestLedger::Exec(l->owner, kFormat).isEmpty()) {
            QTest::qFail("cannot fill the small ledger", __FILE__, __LINE__);
            return nullptr;
        }
        // The first ledger goes through the real tool, so the accountant's rights are those an
        // administrator would give. The new login's password travels in the environment, next to
        // the administrator's own credentials.
        if (!clerkMade_) {
            QMap<QString, QString> env = adminEnv();
            env.insert("VESK_NEW_PASSWORD", kClerkPassword);
            const AdminRun r = RunAdmin(
                {"user", "add", kClerk, "--server",
                 QString("%1/%2").arg(server_->host()).arg(server_->port()), "--database", l->path},
                env);
            if (r.code != 0) {
                QTest::qFail(qPrintable(r.err), __FILE__, __LINE__);
                return nullptr;
            }
            // Set only after the tool succeeds, so after a failure the next ledger tries to create
            // the login again.
            clerkMade_ = true;
        } else if (!TestLedger::Exec(l->owner, "GRANT VESK_USER TO " + kClerk).isEmpty()) {
            QTest::qFail("cannot grant the role", __FILE__, __LINE__);
            return nullptr;
        }
        // Connects only after the login and its role exist in this database.
        l->clerk = server_->connect(l->path, kClerk, kClerkPassword);
        if (!l->clerk.Connected()) {
            QTest::qFail("the accountant cannot log in", __FILE__, __LINE__);
            return nullptr;
        }
        return l;
    }

    // Runs the tool with the administrator's credentials. The database goes in at index 1, right
    // after the command: {"close-period", "31.01.2026"} becomes {"close-period", <database>,
    // "31.01.2026"}. `args` must hold at least the command.
    AdminRun admin(const Ledger& l, const QStringList& args) {
        QStringList all = args;
        all.insert(1, server_->databaseName(l.path));
        return RunAdmin(all, adminEnv());
    }

    // The accountant's statement is refused with `message` and changes nothing.
    static void expectRefused(Ledger& l, const QString& sql, const QString& message) {
        // Taken through the owner's connection before the attempt, so that a partly applied
        // statement would show as a difference afterwards.
        const QString before = SmallLedger::Snapshot(l.owner);
        const std::optional<ELedgerError> error = TestLedger::Refusal(l.clerk, sql);
        // A failed check here returns from this helper alone. The test is marked failed, but its
        // caller goes on with its next statement.
        QVERIFY2(error, qPrintable("accepted: " + sql));
        QCOMPARE(userText(*error), message);
        QCOMPARE(SmallLedger::Snapshot(l.owner), before);
    }

    static void expectAccepted(Ledger& l, const QString& sql) {
        const std::optional<ELedgerError> error = TestLedger::Refusal(l.clerk, sql);
        // QVERIFY2 may build its message for a passing check too, when `error` is empty; the
        // conditional keeps it from being dereferenced then.
        QVERIFY2(!error, qPrintable(sql + ": " + (error ? error->serverText() : QString())));
    }

private slots:
    void initTestCase() {
        const QString missing = FirebirdServer::MissingReason();
        // A skip in initTestCase() skips the whole class, so a machine without Firebird reports no
        // failures.
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        server_ = std::make_unique<FirebirdServer>();
        const QString started = server_->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    // Closed through 31.01.2026: what is dated then (or hangs on a document dated then) is
    // refused to the accountant whichever way it is written; what is dated later goes through.
    void closedPeriod_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");  // empty: accepted
        // The first words of the message tell which date decided: the entry's own, or that of the
        // document it belongs to.
        const QString entry = "Проводка";
        const QString ofDocument = "Проводка документа";
        // The closing date itself is closed. Its counterpart below, dated 2026-02-01, is the first
        // open day and is accepted.
        QTest::newRow("entry in the closed period")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-31', 5001, 5100, 10, 3)"
            << closed(entry, "31.01.2026");
        QTest::newRow("closed entry changed")
            << "UPDATE TRANSACT SET AMOUNT = 5 WHERE TRID = 1" << closed(entry, "15.01.2026");
        QTest::newRow("closed entry deleted")
            << "DELETE FROM TRANSACT WHERE TRID = 3" << closed(entry, "20.01.2026");
        // The old date is open, so the new one decides and is the one named in the message.
        QTest::newRow("entry moved into the closed period")
            << "UPDATE TRANSACT SET TRDATE = '2026-01-30' WHERE TRID = 2"
            << closed(entry, "30.01.2026");
        // Here the old date decides: 20.02 is open, but taking the entry out of January would
        // change a closed period. Both dates of a move have to be open.
        QTest::newRow("closed entry moved out of it")
            << "UPDATE TRANSACT SET TRDATE = '2026-02-20' WHERE TRID = 1"
            << closed(entry, "15.01.2026");
        // Entry 2 (10.02) belongs to document 1 of 15.01: the document's amount is closed.
        QTest::newRow("open entry of a closed document changed")
            << "UPDATE TRANSACT SET AMOUNT = 301 WHERE TRID = 2"
            << closed(ofDocument, "15.01.2026");
        QTest::newRow("open entry added to a closed document")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-02-20', 5001, 5100, 10, 1)"
            << closed(ofDocument, "15.01.2026");
        QTest::newRow("document in the closed period")
            << "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, '9', '2026-01-10')"
            << closed("Документ", "10.01.2026");
        QTest::newRow("closed document renumbered")
            << "UPDATE DOCUMENT SET NUMBER = '1а' WHERE DOCID = 1"
            << closed("Документ", "15.01.2026");
        // Document 3 is open, as its renumbering below shows; only the new date, the last closed
        // day, causes the refusal.
        QTest::newRow("document moved into the closed period")
            << "UPDATE DOCUMENT SET DOCDATE = '2026-01-31' WHERE DOCID = 3"
            << closed("Документ", "31.01.2026");
        // The order is given no date of its own. The message carries the date of document 1.
        QTest::newRow("payment order of a closed document")
            << "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY) VALUES (1, 1, 1, 1)"
            << closed("Платежное поручение документа", "15.01.2026");
        // Initial balances stand at 01.10.2025, before the closing date, so they are closed along
        // with January.
        QTest::newRow("initial balance")
            << "UPDATE ACCOUNT SET INITDBBALANCE = 1500 WHERE ACCOUNT = 5000"
            << "Начальные остатки счетов на 01.10.2025 относятся к закрытому периоду (по "
               "31.01.2026)" +
                   kClosedTail;

        // The open days and what does not move a closed record.
        QTest::newRow("entry after the closing date")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-02-01', 5001, 5100, 10, 3)"
            << "";
        QTest::newRow("open document renumbered")
            << "UPDATE DOCUMENT SET NUMBER = '3а' WHERE DOCID = 3"
            << "";
        QTest::newRow("open payment order changed")
            << "UPDATE PAYORDER SET QUEUEPAY = 4 WHERE DOCID = 2"
            << "";
        // The same account as in the initial-balance row, but no balance is touched. The rule
        // looks at the changed values, not at the table.
        QTest::newRow("account renamed")
            << "UPDATE ACCOUNT SET NAME = 'Касса организации' WHERE ACCOUNT = 5000"
            << "";
    }
    void closedPeriod() {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        std::unique_ptr<Ledger> l = newLedger();
        QVERIFY(l);
        // Initial-balance mode is switched on so that the initial-balance row meets the
        // closed-period rule and not the refusal for being outside the mode.
        QCOMPARE(TestLedger::Exec(l->owner, "UPDATE MODULE SET INITMODE = '1'"), QString());
        const AdminRun r = admin(*l, {"close-period", "31.01.2026"});
        // The error output is compared before the exit code, so a failure shows what the tool said
        // and not just a number.
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, QString("Период закрыт по 31.01.2026 (закрытого периода не было)\n"));
        QCOMPARE(r.code, 0);
        if (message.isEmpty()) {
            expectAccepted(*l, sql);
        } else {
            expectRefused(*l, sql, message);
        }
    }

    // The administrator moves the date back and on; the accountant can do neither, by SQL or
    // through the tool with the accountant's own login.
    void onlyTheAdministratorMovesTheDate() {
        std::unique_ptr<Ledger> l = newLedger();
        QVERIFY(l);
        QCOMPARE(admin(*l, {"close-period", "31.03.2026"}).code, 0);
        const QString closedEntry = "UPDATE TRANSACT SET AMOUNT = 250 WHERE TRID = 1";
        // closed() always writes 31.01.2026 as the closing date, so it is swapped for 31.03.2026.
        // This works because the entry's day, 15.01.2026, is a different text; a day of 31.01.2026
        // would be replaced as well.
        expectRefused(*l, closedEntry,
                      closed("Проводка", "15.01.2026").replace("31.01.2026", "31.03.2026"));

        const std::optional<ELedgerError> moved =
            TestLedger::Refusal(l->clerk, "UPDATE MODULE SET CLOSEDATE = '2025-12-31'");
        QVERIFY(moved);
        QCOMPARE(userText(*moved),
                 QString("Нет прав на изменение этих данных. Обратитесь к администратору базы "
                         "данных"));
        // Calls RunAdmin directly, since admin() would supply the administrator's credentials.
        AdminRun r = RunAdmin({"close-period", server_->databaseName(l->path), "31.12.2025"},
                              {{"ISC_USER", kClerk}, {"ISC_PASSWORD", kClerkPassword}});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("Ошибка: "), qPrintable(r.err));
        // Checked after both attempts, through the owner: neither the SQL nor the tool moved the
        // date.
        QCOMPARE(TestLedger::Scalar(l->owner, "SELECT CLOSEDATE FROM MODULE").toDate(),
                 QDate(2026, 3, 31));

        // Moved back: January is open again, for this correction.
        r = admin(*l, {"close-period", "2025-12-31"});
        // The date was given as 2025-12-31 and comes back as 31.12.2025: the tool accepts both
        // forms. The message also repeats the date it replaced.
        QCOMPARE(r.out, QString("Период закрыт по 31.12.2025 (прежде был закрыт по 31.03.2026)\n"));
        QCOMPARE(r.code, 0);
        // The very statement refused above. Its entry is dated 15.01.2026, now after the closing
        // date of 31.12.2025.
        expectAccepted(*l, closedEntry);
        QCOMPARE(
            TestLedger::Scalar(l->owner, "SELECT AMOUNT FROM TRANSACT WHERE TRID = 1").toString(),
            QString("250.0000"));
        r = admin(*l, {"close-period", "--show"});
        QCOMPARE(r.out, QString("Период закрыт по 31.12.2025\n"));
        r = admin(*l, {"close-period", "--open"});
        QCOMPARE(r.out, QString("Все дни открыты для изменений (прежде был закрыт по "
                                "31.12.2025)\n"));
        QCOMPARE(r.code, 0);
        // No closed period is stored as NULL, not as some early date.
        QVERIFY(TestLedger::Scalar(l->owner, "SELECT CLOSEDATE FROM MODULE").isNull());
    }

    // Outside initial-balance mode the initial balances stay; in it they change; entries go to
    // enabled accounts and to days of the periods; no account has the number 0.
    void bookkeepingRules_data() {
        QTest::addColumn<bool>("initMode");
        QTest::addColumn<QString>("setup");  // the accountant's, first
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");  // empty: accepted
        // Inserts account 5200; %1 is its initial debit balance. With 10 it counts as an account
        // with a balance, with 0 as one without.
        const QString account90 =
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1, "
            "INITDBBALANCE) VALUES (5200, 5200, 'Аккредитивы', 1, 'A', 'P', 'O', %1)";
        QTest::newRow("initial balance changed") << false << ""
                                                 << "UPDATE ACCOUNT SET INITDBBALANCE = 1500 "
                                                    "WHERE ACCOUNT = 5000"
                                                 << kInitMode;
        // Setting the balance to NULL counts as a change too: account 6000 starts with 500 on the
        // credit side.
        QTest::newRow("initial balance taken away")
            << false << ""
            << "UPDATE ACCOUNT SET INITCRBALANCE = NULL WHERE ACCOUNT = 6000" << kInitMode;
        QTest::newRow("new account with a balance")
            << false << "" << account90.arg(10) << kInitMode;
        QTest::newRow("new account without one") << false << "" << account90.arg(0) << "";
        // The account already holds 1000, so the UPDATE names the column without changing it. A
        // card saved whole with an unchanged balance must pass outside the mode.
        QTest::newRow("the same balance written again")
            << false << ""
            << "UPDATE ACCOUNT SET INITDBBALANCE = 1000, NAME = 'Касса!' WHERE "
               "ACCOUNT = 5000"
            << "";
        QTest::newRow("initial balance in initial-balance mode")
            << true << ""
            << "UPDATE ACCOUNT SET INITDBBALANCE = 1500 WHERE ACCOUNT = 5000"
            << "";
        QTest::newRow("new account with a balance in the mode")
            << true << "" << account90.arg(10) << "";

        // Run by the accountant as the row's setup, which must itself be accepted: disabling an
        // account needs no administrator.
        const QString disable = "UPDATE ACCOUNT SET ENABLED = '0' WHERE ACCOUNT = 9000";
        QTest::newRow("debit to a disabled account")
            << false << disable
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-02-05', 9000, 5100, 10, 3)"
            << disabled("дебета");
        QTest::newRow("entry moved to a disabled credit account")
            << false << disable << "UPDATE TRANSACT SET CREDIT = 9000 WHERE TRID = 2"
            << disabled("кредита");
        // The entry keeps its accounts and changes only its amount, so disabling an account does
        // not freeze the entries already on it. The row above differs in that it brings the
        // disabled account in.
        QTest::newRow("entry of an account disabled since changed")
            << false << "UPDATE ACCOUNT SET ENABLED = '0' WHERE ACCOUNT = 6000"
            << "UPDATE TRANSACT SET AMOUNT = 310 WHERE TRID = 2"
            << "";
        // The same INSERT as in the disabled debit row, without the setup; the pair shows that the
        // disabling alone causes that refusal.
        QTest::newRow("entry to an enabled account")
            << false << ""
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-02-05', 9000, 5100, 10, 3)"
            << "";

        // The periods run from 01.10.2025 to 30.06.2026, both days included. The four rows take
        // the day on either side of each end: 01.07 and 30.09 are refused, 30.06 and 01.10
        // accepted.
        QTest::newRow("entry after the last period")
            << false << ""
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-07-01', 5001, 5100, 10, 3)"
            << outside("01.07.2026");
        QTest::newRow("entry moved before the first period")
            << false << ""
            << "UPDATE TRANSACT SET TRDATE = '2025-09-30' WHERE TRID = 1" << outside("30.09.2025");
        QTest::newRow("entry on the last day of the periods")
            << false << ""
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-06-30', 5001, 5100, 10, 3)"
            << "";
        QTest::newRow("entry on the first day of the periods")
            << false << ""
            << "UPDATE TRANSACT SET TRDATE = '2025-10-01' WHERE TRID = 1"
            << "";

        const QString zero = "Номер счета должен быть больше нуля.";
        QTest::newRow("account number 0")
            << false << ""
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
               "VALUES (0, 0, 'Нулевой', 1, 'A', 'P', 'O')"
            << zero;
        // The number is checked on UPDATE as well as on INSERT, so an existing account cannot
        // reach 0 either.
        QTest::newRow("account renumbered to 0")
            << false << ""
            << "UPDATE ACCOUNT SET ACCOUNT = 0, ONLYACC = 0 WHERE ACCOUNT = 9000" << zero;
        // Written as 100 for the same reason that 50.01 is 5001: the last two digits are the
        // sub-account.
        QTest::newRow("account number 1") << false << ""
                                          << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, "
                                             "DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) VALUES "
                                             "(100, 100, 'Первый', 1, 'A', 'P', 'O')"
                                          << "";
    }
    void bookkeepingRules() {
        QFETCH(bool, initMode);
        QFETCH(QString, setup);
        QFETCH(QString, sql);
        QFETCH(QString, message);
        std::unique_ptr<Ledger> l = newLedger();
        QVERIFY(l);
        // Without this the ledger stays as filled, which is outside the mode. It comes before the
        // setup, so the setup statement runs in the row's mode too.
        if (initMode) {
            const AdminRun r = admin(*l, {"initmode", "on"});
            QCOMPARE(r.code, 0);
        }
        if (!setup.isEmpty()) {
            expectAccepted(*l, setup);
        }
        if (message.isEmpty()) {
            expectAccepted(*l, sql);
        } else {
            expectRefused(*l, sql, message);
        }
    }

    // An account whose initial balance is not zero goes only in initial-balance mode; one in
    // use is refused by its foreign keys, with their own text, in either mode.
    void accountWithBalanceDeleted() {
        std::unique_ptr<Ledger> l = newLedger();
        QVERIFY(l);
        // Created without a balance, which is allowed outside the mode. The balance of 70 is added
        // once the mode is on, and the mode goes off again before the first deletion.
        expectAccepted(*l,
                       "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
                       "ACCTYPE1) VALUES (5200, 5200, 'Аккредитивы', 1, 'A', 'P', 'O')");
        QCOMPARE(admin(*l, {"initmode", "on"}).code, 0);
        expectAccepted(*l, "UPDATE ACCOUNT SET INITDBBALANCE = 70 WHERE ACCOUNT = 5200");
        QCOMPARE(admin(*l, {"initmode", "off"}).code, 0);
        expectRefused(*l, "DELETE FROM ACCOUNT WHERE ACCOUNT = 5200", kInitMode);
        // Account 6000 has an initial balance as well as entries, and the mode is off, yet the
        // expected text is the one about its use. Being in use is thus reported ahead of the mode
        // rule.
        expectRefused(*l, "DELETE FROM ACCOUNT WHERE ACCOUNT = 6000",
                      "Счет используется в проводках и не может быть удален");
        QCOMPARE(admin(*l, {"initmode", "on"}).code, 0);
        // The same DELETE as the refused one; the mode is all that changed.
        expectAccepted(*l, "DELETE FROM ACCOUNT WHERE ACCOUNT = 5200");
    }

    // Who, when and what: an entry the accountant adds, changes and deletes, a document and an
    // initial balance; values before and after, only the changed fields of a change. A refused
    // or rolled-back change leaves no trace. The accountant reads the trail.
    void auditTrail() {
        std::unique_ptr<Ledger> l = newLedger();
        QVERIFY(l);
        // Needed for the last statement of the list below, which changes an initial balance.
        QCOMPARE(admin(*l, {"initmode", "on"}).code, 0);
        // Filling the ledger already left records. Remembering the highest number lets the later
        // query pick out just those that follow.
        const qint64 last =
            TestLedger::Scalar(l->owner, "SELECT MAX(AUDITID) FROM AUDIT_TRAIL").toLongLong();
        QVERIFY(last > 0);  // the fixture's own records, by the owner
        // Both ends of the time window come from the server's clock, the one that stamps the
        // records, so the test's own clock plays no part.
        const QDateTime before =
            TestLedger::Scalar(l->owner, "SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE").toDateTime();
        // Six statements, five expected records: the second UPDATE writes the amount of 100 that
        // is already there and must leave no trace. TRID 70 is given explicitly so that the
        // expected text is fixed.
        for (const char* sql :
             {"INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES (70, "
              "'2026-02-12', 5100, 6000, 99.5, 3)",
              "UPDATE TRANSACT SET AMOUNT = 100, TRDATE = '2026-02-13' WHERE TRID = 70",
              "UPDATE TRANSACT SET AMOUNT = 100 WHERE TRID = 70",
              "DELETE FROM TRANSACT WHERE TRID = 70",
              "UPDATE DOCUMENT SET NUMBER = '3/1', DESCRIPT = 'Исправлено' WHERE DOCID = 3",
              "UPDATE ACCOUNT SET INITCRBALANCE = 450 WHERE ACCOUNT = 6000"}) {
            expectAccepted(*l, QString::fromUtf8(sql));
        }
        // Refused and rolled back: nothing recorded.
        QVERIFY(TestLedger::Refusal(l->clerk, "UPDATE TRANSACT SET CREDIT = 7777 WHERE TRID = 2"));
        // An explicit transaction, so that the successful UPDATE can be undone and its audit
        // record with it.
        l->clerk.Begin();
        QCOMPARE(TestLedger::Exec(l->clerk, "UPDATE DOCUMENT SET NUMBER = 'x' WHERE DOCID = 2"),
                 QString());
        l->clerk.Rollback();
        const QDateTime after =
            TestLedger::Scalar(l->owner, "SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE").toDateTime();

        // Read as the accountant.
        const QList<QVariantList> rows = TestLedger::Select(
            l->clerk,
            "SELECT TRIM(USERNAME), CHANGED, TRIM(TABLENAME), RECID, ACTION, OLDVALUES, NEWVALUES "
            "FROM AUDIT_TRAIL WHERE AUDITID > ? ORDER BY AUDITID",
            {last});
        QStringList got;
        for (const QVariantList& row : rows) {
            QCOMPARE(row[0].toString(), kClerk);
            const QDateTime changed = row[1].toDateTime();
            QVERIFY2(changed >= before && changed <= after, qPrintable(changed.toString()));
            // Flattens a record into one line: table, record number, action, old values, new
            // values. A missing side reads "null", as the old values of an insert and the new
            // values of a deletion do.
            got << QStringList{row[2].toString(), row[3].toString(), row[4].toString(),
                               TestLedger::Text(row[5]), TestLedger::Text(row[6])}
                       .join(" | ");
        }
        // An insert or deletion lists the whole record, including fields the INSERT did not name,
        // such as FACTOR=1; an update lists only what differs. Amounts have four decimals, so 99.5
        // is recorded as 99.5000. An empty field inside a list is written NULL, in capitals.
        const QStringList expected = {
            "TRANSACT | 70 | I | null | TRID=70; TRDATE=2026-02-12; DEBET=5100; CREDIT=6000; "
            "DBBALTYPE=A; CRBALTYPE=P; AMOUNT=99.5000; FACTOR=1; DOCUMENT=3",
            "TRANSACT | 70 | U | TRDATE=2026-02-12; AMOUNT=99.5000 | TRDATE=2026-02-13; "
            "AMOUNT=100.0000",
            "TRANSACT | 70 | D | TRID=70; TRDATE=2026-02-13; DEBET=5100; CREDIT=6000; "
            "DBBALTYPE=A; CRBALTYPE=P; AMOUNT=100.0000; FACTOR=1; DOCUMENT=3 | null",
            "DOCUMENT | 3 | U | NUMBER=3; DESCRIPT=NULL | NUMBER=3/1; DESCRIPT=Исправлено",
            "ACCOUNT | 6000 | U | INITCRBALANCE=500.0000 | INITCRBALANCE=450.0000",
        };
        // Comparing whole lists checks the number and order of the records too, so a trace of the
        // refused or rolled-back change would fail here.
        QCOMPARE(got, expected);
    }
};

// Runs the tests under QCoreApplication, without a display. The .moc include after it is needed
// because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLedgerRules)
#include "tst_ledgerrules.moc"
