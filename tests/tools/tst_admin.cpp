// The administrators' tool: creating ledgers (empty, demo, generated), connection profiles,
// server-user arguments, the current period, structure updates and the journal export. The
// command line is exercised through the real program; the pieces behind it where that is simpler.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <tuple>

#include "ledger/LedgerConnection.h"
#include "ledger/Schema.h"
#include "ledger/ScriptUpgrade.h"
#include "ledger/TaxNumbers.h"
#include "platform/core/Exceptions.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

using Run = AdminRun;

// The day the shared demo ledger is made as of: its documents run from 1 May 2025.
const QDate kDemoDay(2026, 5, 15);

// Leaves RunAdmin's `program` empty, so the built vesk-admin itself runs. The call blocks until
// the tool has ended, which means a test must close its own in-process connection to a ledger
// before it passes that ledger here.
Run runTool(const QStringList& args, const QMap<QString, QString>& env = {},
            const QStringList& unset = {}) {
    return RunAdmin(args, env, unset);
}

// The tool started by a shell that first runs `setup` (a umask, a limit of the file size that
// stands for a full disk).
Run runToolAfter(const QString& setup, const QStringList& args,
                 const QMap<QString, QString>& env = {}) {
    // With `bash -c` the word after the script becomes $0 and the rest become "$@", so the tool's
    // path goes first and the arguments keep their spaces and Cyrillic intact. `exec` replaces the
    // shell with the tool: the umask and limits set by `setup` carry over, and the exit code read
    // back is the tool's own.
    return RunAdmin(
        QStringList{"-c", setup + "; exec \"$0\" \"$@\"", BinDir() + "/vesk-admin"} + args, env, {},
        QStandardPaths::findExecutable("bash"));
}

// Money read back exactly, in units of 0.0001.
qint64 exact(const QVariant& v) {
    return TestLedger::Units(v);
}

// The rows of a query.
LedgerQuery select(LedgerConnection& db, const QString& sql, const QVariantList& params = {}) {
    // The statement has been run when this returns, but no row has been fetched: callers step with
    // Next(), read with Value() and call Finish() before they reuse or close the connection.
    LedgerQuery q = db.Prepare(sql);
    q.Exec(params);
    return q;
}

// A file that cannot be opened gives the same empty text as an empty file, so comparisons with it
// mean something only against text that is not empty.
QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// WriteOnly truncates, so an existing file is replaced whole. QVERIFY returns from this helper
// only: a failed open marks the test as failed, but the calling test goes on to its next check.
void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Hands back the environment that makes «Учет» the profile of `ledger`. The map is empty when the
// profile could not be saved, which is why each caller checks it before the run that relies on it;
// with an empty map the tool would look for the profile in other settings.
QMap<QString, QString> ledgerProfile(const ScopedSettingsHome& home, const QTemporaryDir& dir,
                                     const QString& ledger) {
    return LedgerProfileEnvironment(home, dir.path(), ledger);
}

// The checks every ledger must pass, whoever made it. Returns an empty text or what is wrong.
QString ledgerInvariants(LedgerConnection& db) {
    using TestLedger::Scalar;
    // Turnover rows equal a recomputation from the transactions, per account and month: the
    // transactions' effects minus the stored rows leave nothing in any group.
    const int mismatched =
        Scalar(db,
               "SELECT COUNT(*) FROM (SELECT ACC, MON FROM ("
               "SELECT DEBET ACC, TRDATE - EXTRACT(DAY FROM TRDATE) + 1 MON, "
               "IIF(DBBALTYPE = 'A', AMOUNT, 0) DB, IIF(DBBALTYPE = 'P', -AMOUNT, 0) CR, "
               "AMOUNT DT, 0 CT FROM TRANSACT WHERE DEBET IS NOT NULL UNION ALL "
               "SELECT CREDIT, TRDATE - EXTRACT(DAY FROM TRDATE) + 1, "
               "IIF(CRBALTYPE = 'A', -AMOUNT, 0), IIF(CRBALTYPE = 'P', AMOUNT, 0), 0, AMOUNT "
               "FROM TRANSACT WHERE CREDIT IS NOT NULL UNION ALL "
               "SELECT ACCOUNT, TMONTH, -DB, -CR, -DBTURN, -CRTURN FROM ACC_TURN) "
               "GROUP BY ACC, MON HAVING SUM(DB) <> 0 OR SUM(CR) <> 0 OR SUM(DT) <> 0 OR "
               "SUM(CT) <> 0)")
            .toInt();
    // An example of a group that cancels out: 200 debited to 5001 with code A on 15.01.2026 falls
    // into month 15.01 - 15 + 1 = 01.01.2026 and adds 200 to DB and to DT. The stored turnover
    // enters with the opposite sign, the sums are 0 and HAVING drops the group. Several stored
    // rows for one account and month are allowed, because they are summed before the comparison.
    if (mismatched != 0) {
        return QStringLiteral("%1 turnover rows differ from the transactions").arg(mismatched);
    }
    // Balance-change codes follow the rule of the accounts.
    const int badCodes =
        Scalar(db,
               "SELECT COUNT(*) FROM TRANSACT T LEFT JOIN ACCOUNT D ON D.ACCOUNT = T.DEBET "
               "LEFT JOIN ACCOUNT C ON C.ACCOUNT = T.CREDIT WHERE "
               "(T.DEBET IS NOT NULL AND T.DBBALTYPE IS DISTINCT FROM "
               "IIF(D.INOUTCOME = '1' OR D.BALTYPE IN ('A', '_'), 'A', 'P')) OR "
               "(T.CREDIT IS NOT NULL AND T.CRBALTYPE IS DISTINCT FROM "
               "IIF(C.INOUTCOME = '1' OR C.BALTYPE = 'P', 'P', 'A'))")
            .toInt();
    // The rule in the query: a debit is coded A when the account is marked INOUTCOME or has type A
    // or '_', otherwise P; a credit is coded P when the account is marked INOUTCOME or has type P,
    // otherwise A. So a '_' account without the mark gets A on both sides. IS DISTINCT FROM also
    // counts a missing code as wrong, which a plain <> would let through.
    if (badCodes != 0) {
        return QStringLiteral("%1 transactions have codes against the rule").arg(badCodes);
    }
    // A document's amount has to be the sum of FACTOR * AMOUNT over its transactions. COALESCE
    // turns the empty sum into 0, so a document without transactions has to carry 0.
    const int badDocuments =
        Scalar(db,
               "SELECT COUNT(*) FROM DOCUMENT D WHERE D.AMOUNT <> COALESCE((SELECT SUM(T.FACTOR "
               "* T.AMOUNT) FROM TRANSACT T WHERE T.DOCUMENT = D.DOCID), 0)")
            .toInt();
    if (badDocuments != 0) {
        return QStringLiteral("%1 document amounts are wrong").arg(badDocuments);
    }
    // The total of the opening balances is the yardstick for the loop below. A two-sided entry
    // adds to one account what it takes from another, so it cannot change the total of debit minus
    // credit. Accounts from 100000000 up are off-balance and posted on one side, and would spoil
    // that sum, hence the bound.
    const qint64 init = exact(Scalar(
        db, "SELECT SUM(INITDBBALANCE - INITCRBALANCE) FROM ACCOUNT WHERE ACCOUNT < 100000000"));
    // Each pair of balance columns is summed over the same accounts and must give the opening
    // total again. The sums are whole units of 0.0001, so the comparison needs no tolerance.
    for (const QString& pair :
         {QStringLiteral("LASTDBBALANCE - LASTCRBALANCE"),
          QStringLiteral("DBBALANCE1 - CRBALANCE1"), QStringLiteral("DBBALANCE2 - CRBALANCE2")}) {
        const qint64 sum =
            exact(Scalar(db, "SELECT SUM(" + pair + ") FROM ACCOUNT WHERE ACCOUNT < 100000000"));
        if (sum != init) {
            return QStringLiteral("trial balance %1: %2 against %3").arg(pair).arg(sum).arg(init);
        }
    }
    // The checks run in order and the first broken one is returned, so a text here says nothing
    // about the checks after it. Callers pass the text to QVERIFY2 to have it printed.
    return QString();
}

// The version row of a test move and the rows of its table T: "1.1.20/2 2,3".
QString moveState(const QString& ledger) {
    // The connection is opened and closed on each call, so the text shows what is committed in the
    // file and leaves it free for the next run of the tool. The space before the rows stays even
    // when there are none: "1.1.20/3 " stands both for a missing T and for an empty one.
    LedgerConnection db = TestLedger::Open(ledger);
    const QString version =
        TestLedger::Scalar(db, "SELECT VERSION || '/' || COUNTER FROM R_VERSION").toString();
    const bool table =
        TestLedger::Scalar(db, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'")
            .toInt() > 0;
    const QString rows =
        table ? TestLedger::Scalar(db, "SELECT LIST(X, ',') FROM (SELECT X FROM T ORDER BY X)")
                    .toString()
              : QString();
    TestLedger::Close(db);
    return version + " " + rows;
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, with initTestCase first; a slot
// named like another plus `_data` supplies the rows that the other reads with QFETCH. The demo
// ledger is made once and shared: tests that only read it open demo_ itself, those that change a
// demo work on a copy from demoCopy. Temporary folders belong to each test, so the tests leave no
// files for one another. The server tests share one server, started by the first of them.
class TestAdmin : public QObject {
    Q_OBJECT

private:
    // Holds the shared demo ledger and removes it together with the test object. demo_ is only a
    // path into this folder.
    QTemporaryDir shared_;
    QString demo_;
    // Set from the construction of the test object on, so tool runs without an XDG_CONFIG_HOME of
    // their own inherit this temporary folder instead of the settings of whoever runs the tests.
    ScopedSettingsHome home_;

    // Null until startServer has succeeded. serverLedger and the server tests dereference it
    // without a check, so they depend on that call having returned an empty text.
    std::unique_ptr<FirebirdServer> server_;

    QString demoCopy(const QTemporaryDir& dir, const QString& name = "demo.fdb") {
        // QFile::copy does not overwrite, so two copies in one folder need different names, as in
        // the export test with ledger.fdb and other.fdb. The permissions are then set to the
        // owner's read and write, whatever the copied file had.
        const QString path = dir.filePath(name);
        QFile::copy(demo_, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // The loopback server, started on first use; empty when it cannot run here (the reason).
    QString startServer() {
        // A second caller gets the running server at once. An empty text means that server_ may be
        // used.
        if (server_) {
            return QString();
        }
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            return missing;
        }
        // The server stays in a local pointer until it has started. When it fails, the object is
        // destroyed here and server_ remains null, so a later test tries again and gets a reason
        // of its own instead of finding a server that does not run.
        auto server = std::make_unique<FirebirdServer>();
        const QString failed = server->start();
        if (!failed.isEmpty()) {
            return failed;
        }
        server_ = std::move(server);
        return QString();
    }

    // A small ledger on the server: its path there.
    QString serverLedger(const QString& name) {
        // Returns the server's path of the ledger, not the name a client connects by; the tests
        // get that from databaseName(). Empty when the copy or the filling failed, so callers
        // check it before they go on.
        const QString path = server_->copyLedger(name);
        if (path.isEmpty()) {
            return QString();
        }
        LedgerConnection db = server_->connect(path, server_->user(), server_->password());
        return SmallLedger::Fill(db) ? path : QString();
    }

private slots:
    void initTestCase() {
        // The day is fixed at 15.05.2026, the same as kDemoDay, because later tests expect dates
        // that follow from it, such as the first document on 01.05.2025 and the second quarter of
        // 2026 as current. When a check fails here, Qt Test runs none of the other slots.
        demo_ = shared_.filePath("demo.fdb");
        const Run r = runTool({"create", demo_, "--demo", "--date", "15.05.2026"});
        // The error text is compared before the exit code, here and in most tests: a failure then
        // prints what the tool complained about and not just that 1 is not 0.
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("Создана демонстрационная база данных"));
    }

    void help() {
        const Run r = runTool({"help"});
        QCOMPARE(r.code, 0);
        // The texts are matched as fragments, so the help may be worded and ordered freely around
        // them. QVERIFY2 prints the fragment that is missing, since the line number alone would
        // not tell which turn of the loop failed.
        for (const char* command :
             {"create", "profile", "user", "period", "initmode", "close-period", "audit", "upgrade",
              "export-ledger", "-- VERSION x.y.z", "ISC_PASSWORD"}) {
            QVERIFY2(r.out.contains(QString::fromUtf8(command)), command);
        }
        // The ranges the number options are checked against, and the exit codes.
        for (const char* documented :
             {"N проводок (от 0 до 100000000", "M счетов (от 3 до 1000000", "S (от 0 до 4294967295",
              "номер периода из списка, от 1 до 2147483647",
              "--add-year добавляет год ГГГГ (от 1900 до 9998)",
              "--cache задает число страниц кэша явно (от 2048 до 1048576)", "год от 1902 до 9998",
              "Коды завершения: 0 — команда выполнена; 1 — команда не выполнена",
              "2 — неверная командная строка"}) {
            QVERIFY2(r.out.contains(QString::fromUtf8(documented)), documented);
        }
        // An unknown command counts as a wrong command line, code 2, in contrast to code 1 for a
        // command that was understood but could not be carried out. The tests below hold on to
        // this distinction.
        const Run unknown = runTool({"frobnicate"});
        QCOMPARE(unknown.code, 2);
        QVERIFY(unknown.err.contains("Неизвестная команда «frobnicate»"));
    }

    // --- create ------------------------------------------------------------------------------

    void createEmpty() {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.fdb");
        const Run r = runTool({"create", path, "--empty"});
        QCOMPARE(r.code, 0);
        // The new file is opened as any client would open it, so the test also shows that the tool
        // has let go of it.
        LedgerConnection db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, "SELECT VERSION FROM R_VERSION").toString(),
                 QString("1.1.20"));
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM ACCOUNT").toInt(), 0);
        // Documents can be taken at once: the module row their default names is there, and the
        // first document gets the first key.
        QCOMPARE(TestLedger::Scalar(db, "SELECT NAME FROM MODULE WHERE MODID = 'S'").toString(),
                 QString("Синтетический учет"));
        QCOMPARE(
            TestLedger::Exec(db, "INSERT INTO DOCTYPE (NAME) VALUES ('Бухгалтерская справка')"),
            QString());
        // The statement names neither DOCID nor MODULE. The "1 S" read back below must therefore
        // come from the database's own defaults, and MODULE can be filled only because the row «S»
        // checked above exists. TYPE 1 is the document type inserted just before.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) "
                                  "VALUES (1, '1', '2026-03-02')"),
                 QString());
        QCOMPARE(TestLedger::Scalar(db, "SELECT DOCID || ' ' || MODULE FROM DOCUMENT").toString(),
                 QString("1 S"));
        // Account numbers have the usual format: 51.01, off-balance 001.
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT ACCOUNT_TEXT(5101) || ' ' || "
                                    "ACCOUNT_TEXT(100000100) FROM RDB$DATABASE")
                     .toString(),
                 QString("51.01 001"));
        TestLedger::Close(db);
    }

    // Without --date the demo is made as of today: its documents up to today from the first of
    // the month a year before, its current period the quarter of today, the engine's clock (in
    // this process) agreeing. A new ledger's header asks for a cache of 16,384 pages.
    void createDemoOfToday() {
        QTemporaryDir dir;
        const QString path = dir.filePath("today.fdb");
        // The date is taken before the tool starts and again after it ends. The day the tool
        // itself used lies between the two, so the checks compare with a range and hold across
        // midnight as well.
        const QDate before = QDate::currentDate();
        const Run r = runTool({"create", path, "--demo"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        LedgerConnection db = TestLedger::Open(path);
        const QDate after = QDate::currentDate();
        using TestLedger::Scalar;
        // The tool may have been started on another day than this test (a run across
        // midnight): its day lies between.
        // The rent is billed on the first of every month, today's too.
        const QDate made = Scalar(db, "SELECT MAX(TRDATE) FROM TRANSACT").toDate();
        QVERIFY2(made >= QDate(before.year(), before.month(), 1) && made <= after,
                 qPrintable(made.toString()));
        // `made` is the newest transaction, and counting goes from the first of its month: a
        // ledger made on 15.05.2026 begins on 01.05.2025. Going to the first before taking off
        // twelve months keeps the result independent of the day within the month.
        QCOMPARE(Scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate(),
                 QDate(made.year(), made.month(), 1).addMonths(-12));
        LedgerQuery q = select(db,
                               "SELECT P.REPDATE1, P.REPDATE2, P.ONDAY FROM MODULE M JOIN PERIOD "
                               "P ON P.PERID = M.PERIOD");
        QVERIFY(q.Next());
        QCOMPARE(q.Value(2).toString(), QString("К"));
        // The quarter must touch the span from `before` to `after`: it starts no later than the
        // one and ends no earlier than the other. Demanding that it contain both days would fail
        // in a run that crosses midnight at the end of a quarter.
        QVERIFY(q.Value(0).toDate() <= after && q.Value(1).toDate() >= before);
        // The current period has entries to show: the month's rent at least.
        QVERIFY(
            Scalar(db, "SELECT COUNT(*) FROM TRANSACT WHERE TRDATE >= ?", {q.Value(0)}).toInt() >
            0);
        // Finished only now because the check above still takes the period's first day from the
        // current row of q.
        q.Finish();
        // The engine runs inside this process, so its CURRENT_DATE depends on this process's clock
        // and time zone. The upper bound is read anew, since time has passed since `after`.
        const QDate engineToday = Scalar(db, "SELECT CURRENT_DATE FROM RDB$DATABASE").toDate();
        QVERIFY2(engineToday >= before && engineToday <= QDate::currentDate(),
                 qPrintable(engineToday.toString()));
        QCOMPARE(Scalar(db, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE").toInt(), 16384);
        TestLedger::Close(db);
        // The same cache is expected of an empty ledger, so the size does not hang on how the
        // ledger was made or on what it holds.
        const QString empty = dir.filePath("empty.fdb");
        QCOMPARE(runTool({"create", empty, "--empty"}).code, 0);
        db = TestLedger::Open(empty);
        QCOMPARE(Scalar(db, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE").toInt(), 16384);
        TestLedger::Close(db);
    }

    // A killed run leaves its draft folder; the next run in the folder removes it, but not the
    // folder of a run still going.
    void createRemovesAbandonedDrafts() {
        QTemporaryDir dir;
        QProcess gone;
        gone.start("true");
        QVERIFY(gone.waitForFinished());
        const QString abandoned =
            dir.filePath(QString(".vesk-create-%1-a1b2c3").arg(gone.processId()));
        // This draft carries the process number of the test program itself, which is certain to be
        // alive while the tool runs.
        const QString running =
            dir.filePath(QString(".vesk-create-%1-d4e5f6").arg(QCoreApplication::applicationPid()));
        // Both drafts get a file inside, so taking the abandoned one away means deleting a folder
        // that is not empty.
        for (const QString& folder : {abandoned, running}) {
            QVERIFY(QDir().mkpath(folder));
            writeFile(folder + "/ledger.fdb", QString(100000, 'x'));
        }
        const Run r = runTool({"create", dir.filePath("new.fdb"), "--empty"});
        QCOMPARE(r.code, 0);
        QVERIFY(!QFileInfo::exists(abandoned));
        QVERIFY(QFileInfo::exists(running + "/ledger.fdb"));
        // QDir::Hidden is needed because the drafts' names begin with a dot; without it a draft
        // left behind would not show. The exact list also proves that the run removed the draft
        // folder of its own.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QFileInfo(running).fileName(), "new.fdb"}));
    }

    // Each kind of new ledger is tried, since all three must refuse a taken name. The generated
    // one asks for just 10 transactions.
    void createRefusesExistingFile_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("empty") << QStringList{"--empty"};
        QTest::newRow("demo") << QStringList{"--demo"};
        QTest::newRow("generate") << QStringList{"--generate", "--transactions", "10"};
    }
    void createRefusesExistingFile() {
        QFETCH(QStringList, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("taken.fdb");
        writeFile(path, "не база данных");
        const Run r = runTool(QStringList{"create", path} + mode);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QString("Ошибка: Файл %1 уже существует: новая база данных не создана. "
                                "Выберите другое имя или удалите файл.\n")
                            .arg(path));
        // The file's content is compared as well: a refusal that had already truncated or replaced
        // the file would show the right message and still have destroyed it.
        QCOMPARE(fileText(path), QString("не база данных"));
    }

    // Every wrong command line: one exit code (2), a Russian message, nothing created and no
    // database touched (the files named do not exist: arguments are checked first).
    void argumentErrors_data() {
        // Each row is a command line and a fragment of the expected message. The fragment is
        // searched for, not compared whole, so some rows give just the part that sets them apart.
        // Numbers sit next to the edge of their range, for example 2 accounts where 3 is the least
        // and 1000001 where 1000000 is the most.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("no mode") << QStringList{"create", "x.fdb"}
                                 << "Укажите ровно один вид новой базы: --empty, --demo или "
                                    "--generate";
        QTest::newRow("two modes") << QStringList{"create", "x.fdb", "--demo", "--empty"}
                                   << "Укажите ровно один вид новой базы";
        QTest::newRow("size without generate")
            << QStringList{"create", "x.fdb", "--demo", "--accounts", "5"}
            << "относятся только к --generate";
        QTest::newRow("transactions not a number")
            << QStringList{"create", "x.fdb", "--generate", "--transactions", "много"}
            << "Параметр --transactions (число проводок): ожидается целое число от 0 до "
               "100000000, а не «много»";
        QTest::newRow("transactions negative")
            << QStringList{"create", "x.fdb", "--generate", "--transactions", "-5"}
            << "Параметр --transactions (число проводок): ожидается целое число от 0 до "
               "100000000, а не «-5»";
        // One above the limit, and written as --transactions=value, so the form with the equals
        // sign goes through the same range check as the form with a space.
        QTest::newRow("transactions too many")
            << QStringList{"create", "x.fdb", "--generate", "--transactions=100000001"}
            << "Параметр --transactions (число проводок): ожидается целое число от 0 до "
               "100000000, а не «100000001»";
        QTest::newRow("too few accounts")
            << QStringList{"create", "x.fdb", "--generate", "--accounts", "2"}
            << "Параметр --accounts (число счетов): ожидается целое число от 3 до 1000000, а не "
               "«2»";
        QTest::newRow("too many accounts")
            << QStringList{"create", "x.fdb", "--generate", "--accounts", "1000001"}
            << "Параметр --accounts (число счетов): ожидается целое число от 3 до 1000000, а не "
               "«1000001»";
        QTest::newRow("seed negative")
            << QStringList{"create", "x.fdb", "--generate", "--seed", "-1"}
            << "Параметр --seed (начальное число): ожидается целое число от 0 до 4294967295, а "
               "не «-1»";
        // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. Cut to 32 bits it
        // would become 0, a valid seed, so the range has to be checked on the wider number.
        QTest::newRow("seed too large")
            << QStringList{"create", "x.fdb", "--generate", "--seed", "4294967296"}
            << "Параметр --seed (начальное число): ожидается целое число от 0 до 4294967295, а "
               "не «4294967296»";
        // 4294967297 is 2^32 + 1. Kept in 32 bits it would turn into 1, a valid period number, and
        // the command would quietly choose another period than the one typed.
        QTest::newRow("period beyond 32 bits")
            << QStringList{"period", "x.fdb", "--period", "4294967297"}
            << "Параметр --period (номер периода): ожидается целое число от 1 до 2147483647, а "
               "не «4294967297»";
        QTest::newRow("period zero") << QStringList{"period", "x.fdb", "--period", "0"}
                                     << "Параметр --period (номер периода): ожидается целое "
                                        "число от 1 до 2147483647, а не «0»";
        QTest::newRow("period not a number")
            << QStringList{"period", "x.fdb", "--period", "abc"}
            << "Параметр --period (номер периода): ожидается целое число от 1 до 2147483647, а "
               "не «abc»";
        // Shared by the rows where no action or two actions are given. --set and --period mean the
        // same action, so naming both is refused too, as in the row "period set twice".
        const QString onePeriodAction =
            "Укажите одно из: --list, --set НОМЕР (или --period НОМЕР), --add-year ГГГГ";
        QTest::newRow("period neither") << QStringList{"period", "x.fdb"} << onePeriodAction;
        QTest::newRow("period list and a year")
            << QStringList{"period", "x.fdb", "--list", "--add-year", "2027"} << onePeriodAction;
        QTest::newRow("period set twice")
            << QStringList{"period", "x.fdb", "--set", "1", "--period", "2"} << onePeriodAction;
        // 1899 here and 9999 in the next row lie one year outside the accepted range on either
        // side.
        QTest::newRow("year too early")
            << QStringList{"period", "x.fdb", "--add-year", "1899"}
            << "Параметр --add-year (год): ожидается целое число от 1900 до 9998, а не «1899»";
        QTest::newRow("year too late") << QStringList{"period", "x.fdb", "--add-year", "9999"}
                                       << "от 1900 до 9998, а не «9999»";
        QTest::newRow("year not a number")
            << QStringList{"period", "x.fdb", "--add-year", "2027г"} << "а не «2027г»";
        QTest::newRow("set zero") << QStringList{"period", "x.fdb", "--set", "0"}
                                  << "Параметр --set (номер периода): ожидается целое число от 1";
        // The text has the right form, but February has no 31st. The row shows that the calendar
        // is checked and not just the pattern of digits and dots.
        QTest::newRow("demo date not a day")
            << QStringList{"create", "x.fdb", "--demo", "--date", "31.02.2026"}
            << "Неверная дата --date «31.02.2026»: ожидается ДД.ММ.ГГГГ или ГГГГ-ММ-ДД";
        // The last day before the range: 31.12.1901 is a valid date, so it gets another message
        // than the row above.
        QTest::newRow("demo date too early")
            << QStringList{"create", "x.fdb", "--demo", "--date", "31.12.1901"}
            << "Дата --date должна лежать в 1902–9998 годах, а не «31.12.1901»";
        QTest::newRow("date of an empty ledger")
            << QStringList{"create", "x.fdb", "--empty", "--date", "01.01.2027"}
            << "Параметр --date относится только к --demo и --generate";
        QTest::newRow("cache too small") << QStringList{"maintain", "x.fdb", "--cache", "2047"}
                                         << "Параметр --cache (кэш страниц): ожидается целое "
                                            "число от 2048 до 1048576, а не «2047»";
        // Removing a user also takes away rights kept in the ledgers, as serverUsers shows, so the
        // command insists on being told which ledgers. It is refused before the server at port 1
        // matters.
        QTest::newRow("remove without ledgers")
            << QStringList{"user", "remove", "BOB", "--server", "127.0.0.1/1"}
            << "Для удаления пользователя укажите его базы учета: --database база";
        QTest::newRow("no file") << QStringList{"create", "--demo"} << "Неверный вызов";
        QTest::newRow("unknown option") << QStringList{"create", "x.fdb", "--big"}
                                        << "Неизвестный параметр --big команды create";
        // Each date is valid alone; only their order is wrong. The audit command has a row of its
        // own for the same rule, with dates in the other notation.
        QTest::newRow("export dates reversed")
            << QStringList{"export-ledger", "x.fdb", "x.ledger",  "--from",
                           "2026-02-01",    "--to",  "2026-01-01"}
            << "Дата --from позже даты --to";
        QTest::newRow("closing date not a day")
            << QStringList{"close-period", "x.fdb", "31.02.2026"}
            << "Неверная дата закрытия периода «31.02.2026»: ожидается ДД.ММ.ГГГГ или ГГГГ-ММ-ДД";
        QTest::newRow("closing date beyond the ledger's dates")
            << QStringList{"close-period", "x.fdb", "01.01.1700"}
            << "Дата закрытия периода должна лежать в 1800–9998 годах, а не «01.01.1700»";
        QTest::newRow("closing date and --show")
            << QStringList{"close-period", "x.fdb", "31.01.2026", "--show"}
            << "Неверный вызов. Формат: close-period <база> ДАТА | --show | --open";
        QTest::newRow("closing without a date")
            << QStringList{"close-period", "x.fdb"} << "Неверный вызов. Формат: close-period";
        // The same record number can occur in more than one table, so --id means nothing without
        // --table.
        QTest::newRow("audit record without its table")
            << QStringList{"audit", "x.fdb", "--id", "5"}
            << "Параметр --id относится к записи таблицы: укажите и --table TRANSACT, DOCUMENT "
               "или ACCOUNT";
        QTest::newRow("audit of a table it does not keep")
            << QStringList{"audit", "x.fdb", "--table", "PERIOD"}
            << "Параметр --table: журнал ведется для таблиц TRANSACT, DOCUMENT и ACCOUNT, а не "
               "«PERIOD»";
        QTest::newRow("audit key not a number")
            << QStringList{"audit", "x.fdb", "--table", "TRANSACT", "--id", "первая"}
            << "Параметр --id (ключ записи): ожидается целое число";
        QTest::newRow("audit dates reversed")
            << QStringList{"audit", "x.fdb", "--from", "02.01.2026", "--to", "01.01.2026"}
            << "Дата --from позже даты --to";
    }
    void argumentErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        // The file names in the rows are relative, and a child process starts in the current
        // folder of its parent. In an empty temporary folder a wrongly created x.fdb would show up
        // below, and nothing of that name can exist beforehand.
        QDir::setCurrent(dir.path());
        const Run r = runTool(args, {}, {"ISC_PASSWORD"});
        // Restored before the first check, because a failing QVERIFY leaves the function at once
        // and the tests after it would run in a folder that has been deleted.
        QDir::setCurrent(before);
        QVERIFY2(r.err.startsWith("Ошибка: ") && r.err.contains(error), qPrintable(r.err));
        // The pointer to the help must close the message, so it is tied to wrong command lines;
        // failures of a command, such as the missing profile in profiles(), end without it.
        QVERIFY(r.err.endsWith("\nСправка: vesk-admin help\n"));
        QCOMPARE(r.code, 2);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // --- the demo ledger ---------------------------------------------------------------------

    void demoChart() {
        LedgerConnection db = TestLedger::Open(demo_);
        // Only divisions of type B are listed here, numbered from 1 without gaps. The loop expects
        // them in exactly this order, and the check after it that there is no ninth.
        LedgerQuery q =
            select(db, "SELECT DIVNUMBER, NAME FROM DIVISION WHERE TYPE = 'B' ORDER BY DIVNUMBER");
        const QStringList sections = {"Внеоборотные активы",
                                      "Производственные запасы",
                                      "Затраты на производство",
                                      "Готовая продукция и товары",
                                      "Денежные средства",
                                      "Расчеты",
                                      "Капитал",
                                      "Финансовые результаты"};
        for (int i = 0; i < sections.size(); ++i) {
            QVERIFY(q.Next());
            QCOMPARE(q.Value(0).toInt(), i + 1);
            QCOMPARE(q.Value(1).toString(), sections[i]);
        }
        QVERIFY(!q.Next());
        q.Finish();
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM DIVISION WHERE TYPE = 'O'").toInt(),
                 1);
        // Off-balance accounts 001-011 in the off-balance division.
        for (int part = 1; part <= 11; ++part) {
            // Off-balance accounts are numbered 100000000 + part * 100, so 006 is 100000600.
            // ONLYACC equal to the account's own number marks it as a synthetic account, the same
            // test that the list of balance accounts uses below.
            q = select(db, QStringLiteral("SELECT A.ONLYACC, D.TYPE FROM ACCOUNT A JOIN DIVISION D "
                                          "ON D.DIVID = A.DIVISION WHERE A.ACCOUNT = %1")
                               .arg(100000000 + part * 100));
            QVERIFY2(q.Next(), qPrintable(QString::number(part)));
            QCOMPARE(q.Value(0).toInt(), 100000000 + part * 100);
            QCOMPARE(q.Value(1).toString(), QString("O"));
            q.Finish();
        }
        // Every synthetic account of the chart, with its kind.
        struct Kind {
            int account;
            const char* name;
            const char* balType;
            const char* inOut;
            const char* accType1;
            int regAcc;
        };
        // Account numbers are the synthetic number times 100 plus the sub-account: 6802 is 68.02
        // and 100 is 01. In the two rows for amortisation the last field names the account they
        // belong to, 100 for 200 and 400 for 500; in the others it is 0.
        const QList<Kind> kinds = {
            {100, "Основные средства", "A", "0", "O", 0},
            {200, "Амортизация основных средств", "P", "0", "K", 100},
            {500, "Амортизация нематериальных активов", "P", "0", "K", 400},
            {5000, "Касса", "A", "0", "O", 0},
            {5100, "Расчетные счета", "A", "0", "O", 0},
            {6000, "Расчеты с поставщиками и подрядчиками", "_", "0", "O", 0},
            {6802, "Налог на добавленную стоимость", "_", "0", "O", 0},
            {7000, "Расчеты с персоналом по оплате труда", "P", "0", "O", 0},
            {8000, "Уставный капитал", "P", "0", "O", 0},
            {9000, "Продажи", "_", "1", "O", 0},
            {9001, "Выручка", "_", "1", "O", 0},
            {9100, "Прочие доходы и расходы", "_", "1", "O", 0},
            {9900, "Прибыли и убытки", "_", "0", "O", 0},
        };
        for (const Kind& k : kinds) {
            q = select(db, QStringLiteral("SELECT NAME, BALTYPE, INOUTCOME, ACCTYPE1, REGACC FROM "
                                          "ACCOUNT WHERE ACCOUNT = %1")
                               .arg(k.account));
            // The account number serves as the message, so a failure tells which row of `kinds`
            // was being looked up.
            QVERIFY2(q.Next(), qPrintable(QString::number(k.account)));
            QCOMPARE(q.Value(0).toString(), QString::fromUtf8(k.name));
            QCOMPARE(q.Value(1).toString(), QString(k.balType));
            QCOMPARE(q.Value(2).toString(), QString(k.inOut));
            QCOMPARE(q.Value(3).toString(), QString(k.accType1));
            QCOMPARE(q.Value(4).toInt(), k.regAcc);
            q.Finish();
        }
        const QList<int> synthetic = {
            1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 14, 15, 16, 19, 20, 21, 23, 25, 26, 28, 29,
            40, 41, 42, 43, 44, 45, 46, 50, 51, 52, 55, 57, 58, 59, 60, 62, 63, 66, 67, 68, 69,
            70, 71, 73, 75, 76, 77, 79, 80, 81, 82, 83, 84, 86, 90, 91, 94, 96, 97, 98, 99};
        for (int part : synthetic) {
            // An account that does not exist makes Scalar return a null value, which toInt turns
            // into 0. That never equals part * 100, so a missing account fails here as well as one
            // filed under another.
            QCOMPARE(TestLedger::Scalar(db, "SELECT ONLYACC FROM ACCOUNT WHERE ACCOUNT = ?",
                                        {part * 100})
                         .toInt(),
                     part * 100);
        }
        // Sub-accounts belong to their synthetic account.
        for (int sub : {6001, 6002, 6201, 6202, 6801, 6802, 6890, 9001, 9002, 9003, 9008, 9009,
                        9101, 9102, 9109}) {
            // Whole-number division drops the sub-account: 6802 / 100 is 68, times 100 gives 6800,
            // the synthetic account that ONLYACC has to name.
            QCOMPARE(TestLedger::Scalar(db, "SELECT ONLYACC FROM ACCOUNT WHERE ACCOUNT = ?", {sub})
                         .toInt(),
                     sub / 100 * 100);
        }
        // Eight settings are read as one text. ".221" is the delimiter, the two sizes and the
        // leading-zero flag for balance accounts; ".321" is the same for off-balance ones, whose
        // number has three digits: 51.01 against 001.
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT ACCDELIM || ACCSIZE || SUBACCSIZE || ACCLEADZERO "
                                    "|| OUTACCDELIM || OUTACCSIZE || OUTSUBACCSIZE || "
                                    "OUTACCLEADZERO FROM CONFIG")
                     .toString(),
                 QString(".221.321"));
        q.Finish();
        TestLedger::Close(db);
    }

    void demoReferenceData() {
        LedgerConnection db = TestLedger::Open(demo_);
        // Payment order: prints the bank form, has the payment details, payer owner, payee company.
        LedgerQuery q =
            select(db,
                   "SELECT ADT, REPORT, FROMENABLED, FROMOWNER, TOENABLED, TOCOMP, DOCTID "
                   "FROM DOCTYPE WHERE NAME = 'Платежное поручение'");
        // One document type is picked by its name, and its key is kept in payOrder for the queries
        // below, since keys are handed out by the database and should not be written into the
        // test.
        QVERIFY(q.Next());
        QCOMPARE(q.Value(0).toString(), QString("P"));
        QCOMPARE(q.Value(1).toString(), QString("P"));
        // Four flags are joined into one text, so a single comparison covers them and a failure
        // shows which of them is not 1.
        QCOMPARE(q.Value(2).toString() + q.Value(3).toString() + q.Value(4).toString() +
                     q.Value(5).toString(),
                 QString("1111"));
        const int payOrder = q.Value(6).toInt();
        q.Finish();
        const int payDocs =
            TestLedger::Scalar(db, "SELECT COUNT(*) FROM DOCUMENT WHERE TYPE = ?", {payOrder})
                .toInt();
        // This has to come first: without any payment order the comparison below would be 0
        // against 0 and would pass without having tested anything.
        QVERIFY(payDocs > 0);
        // The join counts payment orders that have a row of bank details. The same number as
        // documents means that none is without one.
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT COUNT(*) FROM PAYORDER P JOIN DOCUMENT D ON "
                                    "D.DOCID = P.DOCID WHERE D.TYPE = ?",
                                    {payOrder})
                     .toInt(),
                 payDocs);
        for (const char* name : {"Приходный кассовый ордер", "Расходный кассовый ордер",
                                 "Авансовый отчет", "Бухгалтерская справка", "Счет-фактура"}) {
            QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM DOCTYPE WHERE NAME = ?",
                                        {QString::fromUtf8(name)})
                         .toInt(),
                     1);
        }
        // Companies: valid tax numbers; the owner is one of them.
        q = select(db, "SELECT INN, KPP FROM COMPANY");
        int companies = 0;
        // The tax number goes through the same check that taxNumbers tests on its own, so a demo
        // company with a made-up check digit would be found here, and the message prints it.
        while (q.Next()) {
            ++companies;
            QVERIFY2(TaxNumbers::InnIsValid(q.Value(0).toString()),
                     qPrintable(q.Value(0).toString()));
            QCOMPARE(q.Value(1).toString().size(), 9);
        }
        q.Finish();
        QVERIFY(companies >= 7);
        // The owner is found by following CONFIG.OWNER to the object's name, so a wrong reference
        // fails as well as a wrong name.
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT O.NAME FROM CONFIG C JOIN OBJECTS O ON O.OBJID = "
                                    "C.OWNER")
                     .toString(),
                 QString("ООО «Веста»"));
        QVERIFY(TestLedger::Scalar(db, "SELECT COUNT(*) FROM PERSON").toInt() >= 4);
        QVERIFY(TestLedger::Scalar(db, "SELECT COUNT(*) FROM DEPARTMENT").toInt() >= 3);
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT COUNT(*) FROM OBJGROUP WHERE NAME IN "
                                    "('Поставщики', 'Покупатели')")
                     .toInt(),
                 2);
        // Banks and accounts: 9-digit BIK, correspondent 301... (the treasury's bank: the single
        // treasury account 40102...), 20-digit numbers, one expired.
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT COUNT(*) FROM BANK WHERE CHAR_LENGTH(BIK) <> 9 OR "
                                    "(CORRACC NOT LIKE '301%' AND CORRACC NOT LIKE '40102%') OR "
                                    "CHAR_LENGTH(CORRACC) <> 20")
                     .toInt(),
                 0);
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT COUNT(*) FROM BANKACC WHERE CHAR_LENGTH(ACCNUMBER) "
                                    "<> 20")
                     .toInt(),
                 0);
        // Expired is meant as of the demo's own day, not the day of the test run. Against today's
        // date the count could change as time passes. An account without an end date is not
        // counted, since a comparison with NULL is never true.
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM BANKACC WHERE DATETO < ?", {kDemoDay})
                     .toInt(),
                 1);
        // The name and the default flag are joined: "Электронно1" is the default, the other two
        // end in 0. Comparing the whole list fixes the order, the number of kinds and the single
        // default in one step.
        q = select(db, "SELECT NAME, ISDEFAULT FROM TYPEBANKPAY ORDER BY TBPID");
        QStringList kinds;
        while (q.Next()) {
            kinds << q.Value(0).toString() + q.Value(1).toString();
        }
        q.Finish();
        QCOMPARE(kinds, QStringList({"Почтой0", "Телеграфом0", "Электронно1"}));
        q.Finish();
        TestLedger::Close(db);
    }

    void demoPeriods() {
        LedgerConnection db = TestLedger::Open(demo_);
        const QDate today = kDemoDay;
        // The year is 2026, taken from kDemoDay. The query leaves out periods that begin before 1
        // January of it, and so the set of the year before.
        const int y = today.year();
        // The periods of the demo's year (the year before has its own: the documents reach it).
        LedgerQuery q = select(db,
                               "SELECT ONDAY, NAME, NAME1, REPDATE1, REPDATE2, PERID FROM PERIOD "
                               "WHERE REPDATE1 >= ? ORDER BY PERID",
                               {QDate(y, 1, 1)});
        QStringList rows;
        int currentQuarter = 0;
        while (q.Next()) {
            rows << q.Value(0).toString() + "|" + q.Value(1).toString() + "|" +
                        q.Value(2).toString() + "|" + q.Value(3).toDate().toString("dd.MM") + "-" +
                        q.Value(4).toDate().toString("dd.MM");
            // The quarter that holds 15.05.2026 is the second, 01.04 to 30.06. Its key is noted
            // while reading and compared below with the module's period. Should no quarter fit,
            // the 0 set above stays and the comparison fails.
            if (q.Value(0).toString() == "К" && q.Value(3).toDate() <= today &&
                q.Value(4).toDate() >= today) {
                currentQuarter = q.Value(5).toInt();
            }
        }
        q.Finish();
        // One year, four quarters and twelve months. Sorted by key, row 0 is the year, rows 1 to 4
        // are the quarters and rows 5 to 16 the months, which puts February at 6 and December at
        // 16.
        QCOMPARE(rows.size(), 17);
        QCOMPARE(rows[0], QString("Г|%1 год|за %1 год|01.01-31.12").arg(y));
        QCOMPARE(rows[1], QString("К|I квартал %1 г.|за I квартал %1 г.|01.01-31.03").arg(y));
        QCOMPARE(rows[4], QString("К|IV квартал %1 г.|за IV квартал %1 г.|01.10-31.12").arg(y));
        // February's last day is computed, since it is the one month whose end depends on the
        // year: 28 for 2026.
        QCOMPARE(rows[6], QString("М|Февраль %1 г.|за февраль %1 г.|01.02-%2.02")
                              .arg(y)
                              .arg(QDate(y, 2, 1).daysInMonth()));
        QCOMPARE(rows[16], QString("М|Декабрь %1 г.|за декабрь %1 г.|01.12-31.12").arg(y));
        // The module row ties the periods to the program: its PERIOD has to be the current quarter
        // found above, and INITMODE "0" means that the entry of opening balances is off.
        q = select(db, "SELECT NAME, PERIOD, INITMODE FROM MODULE WHERE MODID = 'S'");
        QVERIFY(q.Next());
        QCOMPARE(q.Value(0).toString(), QString("Синтетический учет"));
        QCOMPARE(q.Value(1).toInt(), currentQuarter);
        QCOMPARE(q.Value(2).toString(), QString("0"));
        q.Finish();
        TestLedger::Close(db);
    }

    void demoTransactions() {
        LedgerConnection db = TestLedger::Open(demo_);
        using TestLedger::Scalar;
        const QDate today = kDemoDay;
        // The first day is expected exactly, the last one only as a bound: what happens up to the
        // 15th depends on the days on which the demo posts its documents.
        QCOMPARE(Scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate(), QDate(2025, 5, 1));
        QVERIFY(Scalar(db, "SELECT MAX(TRDATE) FROM TRANSACT").toDate() <= today);
        QVERIFY(Scalar(db, "SELECT COUNT(*) FROM TRANSACT").toInt() > 100);
        // No document may be left without transactions. The next query asks the reverse, that a
        // transaction carries the date of its own document.
        QCOMPARE(Scalar(db,
                        "SELECT COUNT(*) FROM DOCUMENT D WHERE NOT EXISTS (SELECT 1 FROM "
                        "TRANSACT T WHERE T.DOCUMENT = D.DOCID)")
                     .toInt(),
                 0);
        QCOMPARE(Scalar(db,
                        "SELECT COUNT(*) FROM TRANSACT WHERE TRDATE <> (SELECT DOCDATE FROM "
                        "DOCUMENT WHERE DOCID = TRANSACT.DOCUMENT)")
                     .toInt(),
                 0);
        // A real opening balance: debit and credit agree, and there is something on both sides.
        QCOMPARE(exact(Scalar(db,
                              "SELECT SUM(INITDBBALANCE - INITCRBALANCE) FROM ACCOUNT WHERE "
                              "ACCOUNT < 100000000")),
                 qint64(0));
        QVERIFY(Scalar(db, "SELECT SUM(INITDBBALANCE) FROM ACCOUNT").toDouble() > 1000000);
        QCOMPARE(Scalar(db, "SELECT INITCRBALANCE FROM ACCOUNT WHERE ACCOUNT = 8000").toString(),
                 QString("100000.0000"));
        // Off-balance entries are single-sided.
        QVERIFY(Scalar(db,
                       "SELECT COUNT(*) FROM TRANSACT WHERE DEBET >= 100000000 AND CREDIT IS "
                       "NULL")
                    .toInt() >= 2);
        QVERIFY(Scalar(db,
                       "SELECT COUNT(*) FROM TRANSACT WHERE CREDIT >= 100000000 AND DEBET IS "
                       "NULL")
                    .toInt() >= 1);
        // The typical pairs of a trading company.
        for (const auto& [debet, credit] : QList<QPair<int, int>>{{5000, 6201},
                                                                  {6001, 5101},
                                                                  {2000, 7000},
                                                                  {7000, 5000},
                                                                  {1900, 6001},
                                                                  {6802, 1900},
                                                                  {6201, 9001},
                                                                  {9003, 6802},
                                                                  {9002, 4100}}) {
            QVERIFY2(Scalar(db, "SELECT COUNT(*) FROM TRANSACT WHERE DEBET = ? AND CREDIT = ?",
                            {debet, credit})
                             .toInt() > 0,
                     qPrintable(QString("%1/%2").arg(debet).arg(credit)));
        }
        // The same invariants are checked on the generated ledgers, so the rules for turnovers,
        // codes, document amounts and balances are written down once for both.
        const QString broken = ledgerInvariants(db);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        // Cash and bank stay in credit: the story of the demo holds together.
        QVERIFY(Scalar(db, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5000").toDouble() >
                0);
        QVERIFY(Scalar(db, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5101").toDouble() >
                0);
        TestLedger::Close(db);
    }

    void taxNumbers_data() {
        QTest::addColumn<QString>("inn");
        // The rows differ from a valid number in one respect each: the last digit, a letter, the
        // length. The empty text must give false and not an error.
        QTest::addColumn<bool>("valid");
        // For ten digits the last one checks the others. The first nine, weighted 2, 4, 10, 3, 5,
        // 9, 4, 6, 8, add up to 267; the remainder by 11 is 3, and so is the last digit. With 4 in
        // its place the next row has to fail.
        QTest::newRow("organisation") << "7707083893" << true;
        QTest::newRow("organisation, wrong check digit") << "7707083894" << false;
        QTest::newRow("person") << "500100732259" << true;
        QTest::newRow("person, wrong last digit") << "500100732258" << false;
        QTest::newRow("letters") << "77070838a3" << false;
        QTest::newRow("eleven digits") << "77070838931" << false;
        QTest::newRow("empty") << "" << false;
    }
    void taxNumbers() {
        QFETCH(QString, inn);
        QFETCH(bool, valid);
        QCOMPARE(TaxNumbers::InnIsValid(inn), valid);
    }
    void completeInn() {
        // Nine digits go in and the tenth is worked out, so the result is the valid number from
        // the table above.
        QCOMPARE(TaxNumbers::CompleteInn10("770708389"), QString("7707083893"));
        try {
            // One digit too few has to raise ERangeError. QFAIL is reached only when nothing was
            // raised; it records the failure and returns, so it cannot land in the catch below. An
            // exception of another type would leave the function and fail the test.
            TaxNumbers::CompleteInn10("77070838");
            QFAIL("an 8-digit start was accepted");
        } catch (const ERangeError& e) {
            QCOMPARE(e.message(), QString("Начало ИНН «77070838» должно состоять из 9 цифр"));
        }
    }

    // --- the generated ledger ----------------------------------------------------------------

    void generated() {
        QTemporaryDir dir;
        // What one generated ledger is remembered by once its file is closed. Two ledgers are
        // compared through these values and not byte by byte.
        struct Sums {
            int transactions = 0, documents = 0, accounts = 0;
            qint64 amount = 0, turnover = 0;  // exact units of 0.0001
            QString signature;
        };
        // Makes one ledger, checks it by itself and fills `s` for the comparison between ledgers.
        // QCOMPARE and QVERIFY return from the lambda alone, so the caller has to look at
        // currentTestFailed() after each call.
        auto make = [&](const QString& name, int seed, Sums& s) {
            const QString path = dir.filePath(name);
            const Run r =
                runTool({"create", path, "--generate", "--date", "15.05.2026", "--transactions",
                         "3000", "--accounts", "60", "--seed", QString::number(seed)});
            QCOMPARE(r.err, QString());
            QCOMPARE(r.code, 0);
            // The time and the rate vary from run to run, so they are matched by pattern, while
            // the number of transactions must be the 3000 asked for.
            QVERIFY2(r.out.contains(
                         QRegularExpression("проводок 3000 за [0-9.]+ с \\(\\d+ проводок/с\\)")),
                     qPrintable(r.out));
            LedgerConnection db = TestLedger::Open(path);
            using TestLedger::Scalar;
            s.transactions = Scalar(db, "SELECT COUNT(*) FROM TRANSACT").toInt();
            s.documents = Scalar(db, "SELECT COUNT(*) FROM DOCUMENT").toInt();
            s.accounts = Scalar(db, "SELECT COUNT(*) FROM ACCOUNT").toInt();
            s.amount = exact(Scalar(db, "SELECT SUM(AMOUNT) FROM TRANSACT"));
            // The first 50 transactions by key, with their accounts and amounts, in one text. It
            // shows whether two ledgers hold the same entries and not just the same totals.
            s.signature = Scalar(db,
                                 "SELECT LIST(DEBET || '/' || CREDIT || '/' || AMOUNT, ',') "
                                 "FROM (SELECT FIRST 50 * FROM TRANSACT ORDER BY TRID)")
                              .toString();
            // Counts documents with more than five transactions; there must be none. The bounds at
            // the end rest on this: 3000 transactions at five apiece need at least 600 documents.
            QCOMPARE(Scalar(db,
                            "SELECT COUNT(*) FROM (SELECT DOCUMENT FROM TRANSACT GROUP BY "
                            "DOCUMENT HAVING COUNT(*) > 5)")
                         .toInt(),
                     0);
            // Two years ending with the current one; the current period is the current year.
            const int y = 2026;
            // Both ends of the two years are bounds, and the third check asks that the entries
            // begin in January of the first year: a ledger squeezed into a few weeks would pass
            // the first two.
            QVERIFY(Scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate() >= QDate(y - 1, 1, 1));
            QVERIFY(Scalar(db, "SELECT MAX(TRDATE) FROM TRANSACT").toDate() <= QDate(y, 12, 31));
            QVERIFY(Scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate() < QDate(y - 1, 2, 1));
            QCOMPARE(Scalar(db,
                            "SELECT P.REPDATE1 FROM MODULE M JOIN PERIOD P ON P.PERID = "
                            "M.PERIOD WHERE M.MODID = 'S'")
                         .toDate(),
                     QDate(y, 1, 1));
            // Its cache is fitted to it: a small ledger gets what a new one gets.
            QCOMPARE(Scalar(db, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE").toInt(), 16384);
            // The cash account is busy: about a fifth of the entries.
            const double cashShare =
                Scalar(db, "SELECT COUNT(*) FROM TRANSACT WHERE DEBET = 1001 OR CREDIT = 1001")
                    .toDouble() /
                s.transactions;
            QVERIFY2(cashShare > 0.18 && cashShare < 0.5, qPrintable(QString::number(cashShare)));
            // Checked before anything is changed, so a failure here points at the generator and
            // one further down at the triggers.
            QString broken = ledgerInvariants(db);
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
            // The posting triggers are back: new rows posted one by one keep everything exact.
            QCOMPARE(TestLedger::Exec(db,
                                      "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                      "DOCUMENT) SELECT IIF(TRDATE > DATE '2026-12-28', "
                                      "TRDATE - 3, TRDATE + 3), CREDIT, DEBET, AMOUNT / 3, "
                                      "DOCUMENT FROM TRANSACT WHERE MOD(TRID, 7) = 0"),
                     QString());
            // An update must take the old effect away and add the new one; adding 1 to every
            // eleventh transaction changes turnovers, balances and the documents' amounts
            // together.
            QCOMPARE(TestLedger::Exec(db,
                                      "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE MOD(TRID, "
                                      "11) = 0"),
                     QString());
            // A deletion must undo a transaction's effect. With it the three ways of changing the
            // table have been used, and the invariants are computed afresh from what is left.
            QCOMPARE(TestLedger::Exec(db, "DELETE FROM TRANSACT WHERE MOD(TRID, 13) = 0"),
                     QString());
            broken = ledgerInvariants(db);
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
            // GEN_ID with a step of 0 reads the sequence without moving it. It has to stand beyond
            // the 3000 generated keys, otherwise a new transaction would be given a key that is
            // taken.
            QVERIFY(Scalar(db, "SELECT GEN_ID(GEN_TRID, 0) FROM RDB$DATABASE").toInt() > 3000);
            TestLedger::Close(db);
        };
        // a and b share seed 5 and must be equal, c has seed 6 and must differ. The second half
        // matters too: a generator that ignored its seed would pass the first.
        Sums a, b, c;
        for (auto [name, seed, sums] :
             {std::tuple{"a.fdb", 5, &a}, std::tuple{"b.fdb", 5, &b}, std::tuple{"c.fdb", 6, &c}}) {
            make(name, seed, *sums);
            // Without this the loop would go on with sums that were never filled, and the
            // comparisons below would report failures that hide the first one.
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(a.transactions, 3000);
        QCOMPARE(a.accounts, 60);
        // From five transactions in each document (3000 / 5 = 600) to one in each (3000).
        QVERIFY(a.documents >= 600 && a.documents <= 3000);
        QCOMPARE(b.transactions, a.transactions);
        QCOMPARE(b.documents, a.documents);
        QCOMPARE(b.amount, a.amount);
        QCOMPARE(b.signature, a.signature);
        // The totals of a and c are not compared. The number of transactions and accounts is the
        // same by request, so the signature is what tells the seeds apart.
        QVERIFY(c.signature != a.signature);
    }

    void generatedNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("zero.fdb");
        // The least that the options accept, 0 transactions and 3 accounts, the other side of the
        // edge tested in argumentErrors. A ledger without entries must still be created and
        // opened.
        const Run r =
            runTool({"create", path, "--generate", "--transactions", "0", "--accounts", "3"});
        QCOMPARE(r.code, 0);
        LedgerConnection db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM TRANSACT").toInt(), 0);
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM ACCOUNT").toInt(), 3);
        TestLedger::Close(db);
    }

    // --- profiles through the command line ---------------------------------------------------

    void profiles() {
        // This home takes the place of home_ while the test runs, so the profiles saved here are
        // not seen by other tests.
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString system = dir.filePath("system-aliases.ini");
        // The machine's profiles come from a file named by an environment variable, so the test
        // can write one. «Склад» stands in it and is also added by the user further down, which
        // makes the two collide.
        writeFile(system,
                  "[Общая]\nDRIVER=INTRBASE\nSERVER NAME=server:/data/common.fdb\nUSER NAME=ANNA\n"
                  "\n[Склад]\nDRIVER=INTRBASE\nSERVER NAME=/srv/stock.fdb\n");
        const QMap<QString, QString> env = {{"VESK_SYSTEM_ALIASES", system},
                                            {"XDG_CONFIG_HOME", home.path()}};
        Run r = runTool({"profile", "add", "Демо", "--database", demo_, "--user", "IVANOV",
                         "--param", "SQLPASSTHRU MODE=SHARED AUTOCOMMIT"},
                        env);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // Adding a name that exists among the machine's profiles is allowed: the user's own
        // profile covers it, and the shared file stays untouched.
        r = runTool({"profile", "add", "Склад", "--database", "host/3051:/srv/own-stock.fdb"}, env);
        QCOMPARE(r.code, 0);
        r = runTool({"profile", "show", "Демо"}, env);
        QCOMPARE(r.code, 0);
        // The profile is printed as it is stored, with the driver filled in by the tool and the
        // extra parameter in its own line. The value holds spaces, which must survive.
        QCOMPARE(r.out, QString("[Демо]\nDRIVER=INTRBASE\nSERVER NAME=%1\nUSER NAME=IVANOV\n"
                                "SQLPASSTHRU MODE=SHARED AUTOCOMMIT\n")
                            .arg(demo_));
        r = runTool({"profile", "list"}, env);
        QCOMPARE(r.code, 0);
        // The user's profiles come first, then those of the machine marked «общий». «Склад» is
        // listed once, with the user's database: the machine's entry of that name is covered.
        QCOMPARE(r.out,
                 QString("Демо\tINTRBASE\t%1\nСклад\tINTRBASE\thost/3051:/srv/own-stock.fdb\n"
                         "Общая\tINTRBASE\tserver:/data/common.fdb\tобщий\n")
                     .arg(demo_));
        // The same name again is refused; a system profile cannot be removed by the user.
        r = runTool({"profile", "add", "демо", "--database", "x.fdb"}, env);
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Профиль «демо» уже есть"));
        r = runTool({"profile", "remove", "Общая"}, env);
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Профиль «Общая» задан в общем файле"));
        // Removes the user's «Склад». The next command then finds the machine's profile of that
        // name again, with its own server name and the file it comes from.
        r = runTool({"profile", "remove", "Склад"}, env);
        QCOMPARE(r.code, 0);
        r = runTool({"profile", "show", "Склад"}, env);
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("SERVER NAME=/srv/stock.fdb"));
        QVERIFY(r.out.contains("(общий: " + system + ")"));
        r = runTool({"profile", "show", "Нет такого"}, env);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QString("Ошибка: Профиль «Нет такого» не найден\n"));
        // Code 1 and not 2: the command line is well formed, but the parameter is one that the
        // profile must not hold. The last check of the test looks into the file for the word
        // itself.
        r = runTool({"profile", "add", "Тайный", "--database", "x.fdb", "--param", "PASSWORD=1"},
                    env);
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Пароль не хранится в профиле"));
        // Here the command line lacks an option that it needs, so the code is 2.
        r = runTool({"profile", "add", "Без базы"}, env);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("Для профиля не указана база данных"));
        QVERIFY(!fileText(home.path() + "/vesk/aliases.ini").contains("PASSWORD"));
    }

    // --- server users: the arguments ---------------------------------------------------------

    void userArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        // Three spellings share this refusal: -p, --password= and -pass, and they are tried on
        // adding a user as well as on changing a password. In the third the option stands before
        // --server, so its place in the line makes no difference.
        const QString refusal = "Пароль в командной строке не принимается";
        QTest::newRow("-p") << QStringList{"user",      "add", "BOB",   "--server",
                                           "localhost", "-p",  "secret"}
                            << 2 << refusal;
        QTest::newRow("--password=")
            << QStringList{"user", "add", "BOB", "--server", "localhost", "--password=secret"} << 2
            << refusal;
        QTest::newRow("-pass on password")
            << QStringList{"user", "password", "BOB", "-pass", "x", "--server", "localhost"} << 2
            << refusal;
        QTest::newRow("no server")
            << QStringList{"user", "add", "BOB"} << 2 << "Не указан сервер: --server хост[/порт]";
        // The name would end up in an SQL statement, so one with a semicolon and a space is
        // refused before anything is sent.
        QTest::newRow("bad name") << QStringList{"user", "add", "BOB; DROP", "--server", "h"} << 2
                                  << "Недопустимое имя пользователя «BOB; DROP»";
        // A server is given as host or host/port. «h:/x» is the form of a database on a server and
        // not of a server.
        QTest::newRow("bad server") << QStringList{"user", "add", "BOB", "--server", "h:/x"} << 2
                                    << "Неверный сервер «h:/x»";
        QTest::newRow("unknown action") << QStringList{"user", "rename", "BOB", "--server", "h"}
                                        << 2 << "Неизвестное действие «rename»";
        // Without the environment there is no terminal to ask on: refused, nothing sent.
        QTest::newRow("no password to ask")
            << QStringList{"user", "add", "BOB", "--server", "127.0.0.1/1"} << 1
            << "Новый пароль пользователя BOB не задан, а спросить его негде";
    }
    void userArguments() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        // Both variables are taken out of the environment, otherwise a password set on the
        // tester's machine would let the last row go on to the server. RunAdmin closes the tool's
        // input, so there is nobody to answer a question either.
        const Run r = runTool(args, {}, {"ISC_PASSWORD", "VESK_NEW_PASSWORD"});
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
        // The error alone would not show whether the tool had already reported success; the word
        // for «created» must not appear in the output.
        QVERIFY(!r.out.contains("создан"));
    }

    // --- the current period and the initial-balance mode -------------------------------------

    void period() {
        QTemporaryDir dir;
        const QString path = demoCopy(dir);
        Run r = runTool({"period", path, "--list"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // 2025 and 2026: the demo's documents start in May 2025.
        QCOMPARE(lines.size(), 34);
        QCOMPARE(lines.filter(QRegularExpression("^\\* ")).size(), 1);
        QVERIFY(lines[0].contains("01.01.2025 – 31.12.2025\t2025 год"));
        QVERIFY(lines.filter(QRegularExpression("^\\* "))
                    .constFirst()
                    .contains("01.04.2026 – 30.06.2026\tII квартал 2026 г."));

        LedgerConnection db = TestLedger::Open(path);
        // The periods are looked up by kind and dates, since their keys are given by the database.
        // The kind is needed as well: the letter tells a month from a quarter or a year.
        const QString periodOf =
            "SELECT PERID FROM PERIOD WHERE ONDAY = ? AND REPDATE1 = ? AND REPDATE2 = ?";
        const int january =
            TestLedger::Scalar(db, periodOf, {"М", QDate(2026, 1, 1), QDate(2026, 1, 31)}).toInt();
        const int year2025 =
            TestLedger::Scalar(db, periodOf, {"Г", QDate(2025, 1, 1), QDate(2025, 12, 31)}).toInt();
        // The balance of 41 at the start of a day: its opening balance and what came before.
        const QString balance41 =
            "SELECT (SELECT INITDBBALANCE - INITCRBALANCE FROM ACCOUNT WHERE ACCOUNT = 4100) + "
            "COALESCE(SUM(IIF(DEBET = 4100, AMOUNT, -AMOUNT)), 0) FROM TRANSACT WHERE (DEBET = "
            "4100 OR CREDIT = 4100) AND TRDATE < ?";
        // The expected balance is worked out from the transactions and not read from the account,
        // so it does not depend on the columns that changing the period is meant to update.
        const qint64 on1January = exact(TestLedger::Scalar(db, balance41, {QDate(2026, 1, 1)}));
        // The demo's first transaction is of 01.05.2025, so nothing comes before this day: the sum
        // is NULL, COALESCE makes it 0 and the opening balance is left.
        const qint64 on1January2025 = exact(TestLedger::Scalar(db, balance41, {QDate(2025, 1, 1)}));
        // Were both balances equal, the loop below could not tell whether the tool had recomputed
        // anything when it changed the period.
        QVERIFY(on1January != on1January2025);
        // Closed before the tool starts: without a server one program at a time can have the file
        // open, and the tool would be refused, as the row "file used by another program" in
        // russianErrors_data shows.
        TestLedger::Close(db);

        // --set and the older --period choose the current period alike; the balances follow.
        for (const auto& [option, id, balance] :
             {std::tuple{QString("--set"), january, on1January},
              std::tuple{QString("--period"), year2025, on1January2025}}) {
            // The two turns choose different periods, so the second one has to change what the
            // first one left and cannot pass on its result.
            r = runTool({"period", path, option, QString::number(id)});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.err, QString());
            db = TestLedger::Open(path);
            QCOMPARE(r.out, QString("Текущий период: %1 (%2)\n")
                                .arg(TestLedger::Scalar(db,
                                                        "SELECT NAME FROM PERIOD WHERE "
                                                        "PERID = ?",
                                                        {id})
                                         .toString())
                                .arg(id));
            QCOMPARE(TestLedger::Scalar(db, "SELECT PERIOD FROM MODULE").toInt(), id);
            // After the change DBBALANCE1 - CRBALANCE1 must be the balance at the first day of the
            // chosen period: that of 01.01.2026 for January, the opening balance for the year
            // 2025.
            QCOMPARE(exact(TestLedger::Scalar(
                         db, "SELECT DBBALANCE1 - CRBALANCE1 FROM ACCOUNT WHERE ACCOUNT = 4100")),
                     balance);
            TestLedger::Close(db);
        }
        QCOMPARE(runTool({"period", path, "--set", QString::number(january)}).out,
                 QString("Текущий период: Январь 2026 г. (%1)\n").arg(january));

        r = runTool({"period", path, "--set", "999"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Периода с номером 999 нет"));
        // A missing file has to be reported as such, with its full path. Both this and the unknown
        // period number are failures of a command that was understood, code 1.
        r = runTool({"period", dir.filePath("missing.fdb"), "--list"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("Файл базы данных " + dir.filePath("missing.fdb") + " не найден"));
    }

    // A new year: the year, its quarters and months with the demo's names, the current period
    // left as it was; a year already there, wholly or in part, is refused with nothing added.
    void periodAddYear() {
        QTemporaryDir dir;
        const QString path = demoCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        // The current period and the number of periods are noted first; the end of the test comes
        // back to both to show what adding years has changed.
        const int current = TestLedger::Scalar(db, "SELECT PERIOD FROM MODULE").toInt();
        const int before = TestLedger::Scalar(db, "SELECT COUNT(*) FROM PERIOD").toInt();
        TestLedger::Close(db);

        // The demo ends with 2026, so 2028 leaves a gap. The years need not follow one another,
        // and 2028 has a 29 February to check.
        Run r = runTool({"period", path, "--add-year", "2028"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        db = TestLedger::Open(path);
        LedgerQuery q = select(db,
                               "SELECT PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2 FROM PERIOD "
                               "WHERE REPDATE1 >= '2028-01-01' ORDER BY PERID");
        // Each period is written as one line, kind, name, long name and dates, so one comparison
        // covers a whole row. The keys are kept apart because the tool's messages name them.
        QStringList rows;
        QList<int> ids;
        while (q.Next()) {
            ids << q.Value(0).toInt();
            rows << QStringList{q.Value(1).toString(), q.Value(2).toString(), q.Value(3).toString(),
                                q.Value(4).toDate().toString("dd.MM.yyyy") + "-" +
                                    q.Value(5).toDate().toString("dd.MM.yyyy")}
                        .join('|');
        }
        q.Finish();
        // Checked before rows and ids are indexed: ids.first() and rows[16] need the 17 entries to
        // be there.
        QCOMPARE(rows.size(), 17);
        QCOMPARE(r.out, QString("Добавлены периоды 2028 года: год, 4 квартала и 12 месяцев "
                                "(номера %1–%2)\n")
                            .arg(ids.first())
                            .arg(ids.last()));
        QCOMPARE(rows[0], QString("Г|2028 год|за 2028 год|01.01.2028-31.12.2028"));
        QCOMPARE(rows[1],
                 QString("К|I квартал 2028 г.|за I квартал 2028 г.|01.01.2028-31.03.2028"));
        QCOMPARE(rows[4],
                 QString("К|IV квартал 2028 г.|за IV квартал 2028 г.|01.10.2028-31.12.2028"));
        // A leap year's February.
        QCOMPARE(rows[6], QString("М|Февраль 2028 г.|за февраль 2028 г.|01.02.2028-29.02.2028"));
        QCOMPARE(rows[16], QString("М|Декабрь 2028 г.|за декабрь 2028 г.|01.12.2028-31.12.2028"));
        // Adding periods must not choose one: the ledger stays in the period it was in until --set
        // is used.
        QCOMPARE(TestLedger::Scalar(db, "SELECT PERIOD FROM MODULE").toInt(), current);
        TestLedger::Close(db);

        // Again: every one of them is there.
        r = runTool({"period", path, "--add-year", "2028"});
        QCOMPARE(r.code, 1);
        // The message names the first three of the periods found and counts the rest: 17 - 3 = 14.
        QCOMPARE(r.err, QString("Ошибка: Периоды 2028 года не добавлены: в базе уже есть «2028 "
                                "год» (номер %1), «I квартал 2028 г.» (номер %2), «II квартал "
                                "2028 г.» (номер %3) и еще 14\n")
                            .arg(ids[0])
                            .arg(ids[1])
                            .arg(ids[2]));
        // A year of which one month is there already, under its name or under its dates only.
        db = TestLedger::Open(path);
        // March has the name that the tool would give, but other dates, the 2nd to the 30th. So it
        // can be found by its name alone.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) "
                                  "VALUES ('М', 'Март 2029 г.', 'за март', '2029-03-02', "
                                  "'2029-03-30')"),
                 QString());
        // The reverse case: the dates of the third quarter are exact, the name is not the tool's.
        // Together the two rows show that either is enough to refuse the year.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) "
                                  "VALUES ('К', 'Третий квартал', 'за третий', '2030-07-01', "
                                  "'2030-09-30')"),
                 QString());
        const int withParts = TestLedger::Scalar(db, "SELECT COUNT(*) FROM PERIOD").toInt();
        TestLedger::Close(db);
        for (const auto& [year, named] :
             {std::pair{QString("2029"), QString("«Март 2029 г.»")},
              std::pair{QString("2030"), QString("«Третий квартал»")}}) {
            r = runTool({"period", path, "--add-year", year});
            QCOMPARE(r.code, 1);
            // The number in brackets is left open, since the key comes from the database; what
            // matters is that the message names the one period in the way.
            QVERIFY2(r.err.startsWith("Ошибка: Периоды " + year +
                                      " года не добавлены: в базе уже есть " + named + " (номер "),
                     qPrintable(r.err));
        }
        db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM PERIOD").toInt(), withParts);
        // The whole account of the test: what was there at first, 17 for the year 2028 and the two
        // rows inserted by hand. The refused years have added nothing, not even the sixteen
        // periods that were still free.
        QCOMPARE(withParts, before + 17 + 2);
        TestLedger::Close(db);

        // The year before the first on an empty ledger, and the new year's January made current.
        const QString empty = TestLedger::FreshCopy(dir, "empty.fdb");
        // 1900 is the first year that the option accepts. The ledger has no periods at all, so the
        // 17 counted below are those of this year.
        QCOMPARE(runTool({"period", empty, "--add-year", "1900"}).code, 0);
        db = TestLedger::Open(empty);
        const int january1900 =
            TestLedger::Scalar(db, "SELECT PERID FROM PERIOD WHERE NAME = 'Январь 1900 г.'")
                .toInt();
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM PERIOD").toInt(), 17);
        TestLedger::Close(db);
        // This ledger has no module row, for which initmode is refused in the next test; choosing
        // a period has to succeed all the same.
        QCOMPARE(runTool({"period", empty, "--set", QString::number(january1900)}).code, 0);
    }

    void initMode() {
        QTemporaryDir dir;
        const QString path = demoCopy(dir);
        // The state is read from the database after each command, since the message alone would
        // not prove that the change was committed.
        Run r = runTool({"initmode", path, "on"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Режим ввода начальных остатков включен\n"));
        LedgerConnection db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, "SELECT INITMODE FROM MODULE").toString(), QString("1"));
        TestLedger::Close(db);
        // The way back is tested too: a command that could only set "1" would pass the first half.
        r = runTool({"initmode", path, "off"});
        QCOMPARE(r.code, 0);
        db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, "SELECT INITMODE FROM MODULE").toString(), QString("0"));
        TestLedger::Close(db);
        // A word other than on or off is a wrong command line, code 2. Three lines below, the
        // missing module row is a state of the ledger, code 1.
        r = runTool({"initmode", path, "да"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("задается словом on или off, а не «да»"));
        // An empty ledger has no module row yet.
        const QString empty = TestLedger::FreshCopy(dir, "empty.fdb");
        r = runTool({"initmode", empty, "on"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("В базе данных нет строки модуля «S»"));
    }

    // The closing date: shown, set, moved back, opened; every login meets it, the owner's too
    // (the accountants' side is tested on the server, tests/ledger/tst_ledgerrules).
    void closePeriod() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        TestLedger::Close(db);
        // Asked before a date was ever set: having no closing date is an ordinary state with a
        // text of its own and code 0.
        Run r = runTool({"close-period", path, "--show"});
        QCOMPARE(r.out, QString("Закрытого периода нет: все дни открыты\n"));
        QCOMPARE(r.code, 0);
        // Closing names the state before as well, here none. Later calls show the former date in
        // the same place.
        r = runTool({"close-period", path, "31.01.2026"});
        QCOMPARE(r.out, QString("Период закрыт по 31.01.2026 (закрытого периода не было)\n"));
        QCOMPARE(r.code, 0);
        r = runTool({"close-period", path, "--show"});
        QCOMPARE(r.out, QString("Период закрыт по 31.01.2026\n"));
        // Transaction 1 is dated 15.01.2026. With the period closed up to 31.01 it must not be
        // changed; once the date is moved back to 14.01 the day is open again and the very same
        // statement runs. The closing date itself therefore counts as closed and the day after it
        // as open.
        const QString closedEntry = "UPDATE TRANSACT SET AMOUNT = 250 WHERE TRID = 1";
        db = TestLedger::Open(path);
        QVERIFY(TestLedger::Exec(db, closedEntry).contains("E_PERIOD_CLOSED"));
        TestLedger::Close(db);
        // The date is given in the other accepted notation, year first, and still printed as
        // 14.01.2026.
        r = runTool({"close-period", path, "2026-01-14"});
        QCOMPARE(r.out, QString("Период закрыт по 14.01.2026 (прежде был закрыт по 31.01.2026)\n"));
        db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Exec(db, closedEntry), QString());
        TestLedger::Close(db);
        r = runTool({"close-period", path, "--open"});
        QCOMPARE(r.out,
                 QString("Все дни открыты для изменений (прежде был закрыт по 14.01.2026)\n"));
        QCOMPARE(r.code, 0);
        db = TestLedger::Open(path);
        // Opening stores NULL and not some very early date, so --show has one plain state to
        // recognise.
        QVERIFY(TestLedger::Scalar(db, "SELECT CLOSEDATE FROM MODULE").isNull());
        TestLedger::Close(db);
        // An empty ledger has no module row yet.
        const QString empty = TestLedger::FreshCopy(dir, "empty.fdb");
        r = runTool({"close-period", empty, "31.01.2026"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("В базе данных нет строки модуля «S»"), qPrintable(r.err));
    }

    // The audit trail listed whole and by date, user and record: one line per change under
    // the Russian headings, the values before and after.
    void audit_data() {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("lines");  // the listed records, "AUDITID" left out
        // A line as audit prints it, without the record number. A deletion has values before and
        // none after, so it ends with a tab and an empty field.
        const QString kostina = "10.03.2025 10:00:00\tKOSTINA\tDOCUMENT\t2\tудалена\tNUMBER=2\t";
        const QString march12 =
            "12.03.2025 09:30:00\tSYSDBA\tACCOUNT\t5000\tизменена\tNAME=Касса\tNAME=Касса "
            "организации";
        // The end day leaves out the record of 12 March. The two dates are written in different
        // notations, and both have to be understood.
        QTest::newRow("days") << QStringList{"--from", "2025-03-01", "--to", "11.03.2025"}
                              << QStringList{kostina};
        // Without a start everything up to the end of March is listed, oldest first. The changes
        // made by the test itself are of today and fall outside.
        QTest::newRow("to a day") << QStringList{"--to", "31.03.2025"}
                                  << QStringList{kostina, march12};
        // The login is given in small letters and stored in capitals, so the filter has to raise
        // the case. The next row does the same with the name of the table.
        QTest::newRow("user") << QStringList{"--user", "kostina"} << QStringList{kostina};
        QTest::newRow("record") << QStringList{"--table", "account", "--id",
                                               "5000",    "--to",    "2025-12-31"}
                                << QStringList{march12};
        // No match is not an error: the heading and a count of 0 are printed, and the code stays
        // 0.
        QTest::newRow("nobody's") << QStringList{"--user", "NOBODY"} << QStringList{};
        // The real change made now, and the entry's own insertion before it.
        QTest::newRow("an entry")
            << QStringList{"--table", "TRANSACT", "--id", "1", "--from", "2025-04-01"}
            << QStringList{
                   "*\tSYSDBA\tTRANSACT\t1\tдобавлена\t\tTRID=1; TRDATE=2026-01-15; "
                   "DEBET=5001; CREDIT=5100; DBBALTYPE=A; CRBALTYPE=A; AMOUNT=200.0000; "
                   "FACTOR=1; DOCUMENT=1",
                   "*\tSYSDBA\tTRANSACT\t1\tизменена\tAMOUNT=200.0000\tAMOUNT=250.0000"};
    }
    void audit() {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        // Gives the trail a change of today beside the insertions left by SmallLedger::Fill: the
        // amount goes from 200 to 250.
        QCOMPARE(TestLedger::Exec(db, "UPDATE TRANSACT SET AMOUNT = 250 WHERE TRID = 1"),
                 QString());
        // Two records of earlier days, one of another user's.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO AUDIT_TRAIL (AUDITID, CHANGED, USERNAME, TABLENAME, "
                                  "RECID, ACTION, OLDVALUES) VALUES (GEN_ID(GEN_AUDITID, 1), "
                                  "'2025-03-10 10:00:00', 'KOSTINA', 'DOCUMENT', 2, 'D', "
                                  "'NUMBER=2')"),
                 QString());
        QCOMPARE(
            TestLedger::Exec(db,
                             "INSERT INTO AUDIT_TRAIL (AUDITID, CHANGED, USERNAME, TABLENAME, "
                             "RECID, ACTION, OLDVALUES, NEWVALUES) VALUES (GEN_ID(GEN_AUDITID, "
                             "1), '2025-03-12 09:30:00', 'SYSDBA', 'ACCOUNT', 5000, 'U', "
                             "'NAME=Касса', 'NAME=Касса организации')"),
            QString());
        TestLedger::Close(db);
        const Run r = runTool(QStringList{"audit", path} + filters);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // The output is taken apart from both ends: the heading first, then from the back the
        // empty piece after the final line break and the line with the count. What is left are the
        // records. value(0) gives an empty text instead of failing when there is no output at all.
        QStringList out = r.out.split('\n');
        QCOMPARE(out.value(0),
                 QString("Номер\tВремя\tПользователь\tТаблица\tЗапись\tДействие\tДо\tПосле"));
        QCOMPARE(out.takeLast(), QString());
        QCOMPARE(out.takeLast(), QString("Записей: %1").arg(lines.size()));
        out.removeFirst();
        QCOMPARE(out.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            // The number first; a time of today stands as "*".
            QString line = out[i].section('\t', 1);
            if (lines[i].startsWith('*')) {
                // The time cannot be predicted, but its form can: it has to read as a date with a
                // time before it is replaced by the asterisk. The other fields are then compared
                // exactly.
                QVERIFY2(QDateTime::fromString(line.section('\t', 0, 0), "dd.MM.yyyy hh:mm:ss")
                             .isValid(),
                         qPrintable(line));
                line = "*\t" + line.section('\t', 1);
            }
            QCOMPARE(line, lines[i]);
        }
    }

    // --- structure updates -------------------------------------------------------------------

    void parseScript_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("statements");
        // COMMIT does not appear among the expected statements: it is taken for a command of the
        // script's own tool and left out, as are SET AUTODDL and SET TERM in the rows below.
        QTest::newRow("line header")
            << "-- VERSION 1.1.16\nCREATE TABLE A (X INTEGER);\nCOMMIT;\n"
               "INSERT INTO A VALUES (1);"
            << "1.1.16" << QStringList{"CREATE TABLE A (X INTEGER)", "INSERT INTO A VALUES (1)"};
        // Semicolons occur here in three places that must not end a statement: in a line comment,
        // in a quoted text and in a block comment. The doubled quote inside the text stands for
        // one quote and does not close it, so `c` still belongs to the text.
        QTest::newRow("block header, strings, comments")
            << "/* VERSION 2.0 */\nSET AUTODDL ON;\n-- a note; with a semicolon\n"
               "INSERT INTO A VALUES ('a;b''c'); /* x; y */ UPDATE A SET X = 2;"
            << "2.0" << QStringList{"INSERT INTO A VALUES ('a;b''c')", "UPDATE A SET X = 2"};
        // With ^ as terminator the semicolons in the procedure's body are plain text. The second
        // SET TERM is itself ended by ^ and brings the semicolon back for the last statement.
        QTest::newRow("set term")
            << "-- VERSION 1.2\nSET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\n"
               "SET TERM ; ^\nDROP PROCEDURE P;"
            << "1.2" << QStringList{"CREATE PROCEDURE P AS BEGIN EXIT; END", "DROP PROCEDURE P"};
        QTest::newRow("last statement without terminator") << "-- VERSION 3\nDELETE FROM A"
                                                           << "3" << QStringList{"DELETE FROM A"};
        // The terminator read is skipped whole, whatever SET TERM sets in its place.
        QTest::newRow("terminators of two characters")
            << "-- VERSION 1.3\nSET TERM ^^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^^\n"
               "SET TERM ; ^^\nDROP PROCEDURE P;"
            << "1.3" << QStringList{"CREATE PROCEDURE P AS BEGIN EXIT; END", "DROP PROCEDURE P"};
    }
    void parseScript() {
        QFETCH(QString, text);
        QFETCH(QString, version);
        QFETCH(QStringList, statements);
        // Parse works on the text alone, so these rows need no ledger. The statements are compared
        // with their blanks trimmed and their terminators gone.
        const ScriptUpgrade::Script s = ScriptUpgrade::Parse(text);
        QCOMPARE(s.version, version);
        QCOMPARE(s.statements, statements);
    }

    // A long run of blank lines and comments is read in one pass: trimming the statement so far
    // before every character took minutes here. The line of the statement after it still counts.
    void parseScriptLongBlankRun() {
        const QString text = QStringLiteral("-- VERSION 1.2\n") + QString(200000, u'\n') +
                             QStringLiteral("-- примечание\n").repeated(200000) +
                             QStringLiteral("CONNECT 'other.fdb';");
        try {
            ScriptUpgrade::Parse(text);
            QFAIL("the script was accepted");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QStringLiteral("Строка 400002 сценария: команда «CONNECT "
                                                 "'other.fdb'» недопустима, база данных "
                                                 "выбирается профилем"));
        }
    }

    void parseScriptErrors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The version is looked for first: this script has a good statement, but nothing says
        // where it leads to.
        QTest::newRow("no version") << "CREATE TABLE A (X INTEGER);"
                                    << "В сценарии не указана новая версия базы данных: добавьте "
                                       "строку «-- VERSION x.y.z» или комментарий «/* VERSION "
                                       "x.y.z */»";
        // COMMIT alone does not count as a statement, for the reason seen in parseScript_data, so
        // the script is as good as empty.
        QTest::newRow("no statements") << "-- VERSION 1.2\nCOMMIT;\n"
                                       << "В сценарии нет ни одной команды";
        QTest::newRow("open quote") << "-- VERSION 1.2\nINSERT INTO A VALUES ('x);"
                                    << "Строка 2 сценария: кавычка ' не закрыта";
        QTest::newRow("connect") << "-- VERSION 1.2\n\nCONNECT 'other.fdb';"
                                 << "Строка 3 сценария: команда «CONNECT 'other.fdb'» "
                                    "недопустима, база данных выбирается профилем";
        QTest::newRow("line after a longer terminator")
            << "-- VERSION 1.2\nSET TERM !! ;\nCONNECT 'other.fdb'!!"
            << "Строка 3 сценария: команда «CONNECT 'other.fdb'» недопустима, база данных "
               "выбирается профилем";
        // The command is quoted by its first 100 code units, never by half a character.
        QTest::newRow("long command cut before a whole character")
            << "-- VERSION 1.2\nCONNECT '" + QString(90, u'a') + "💰';"
            << "Строка 2 сценария: команда «CONNECT '" + QString(90, u'a') +
                   "...» недопустима, база данных выбирается профилем";
        // The version is itself the text %1, which QString::arg takes for a placeholder. It has to
        // come out in the message as it was written.
        QTest::newRow("version with a percent sign")
            << "/* VERSION %1 */\nDELETE FROM A;"
            << "Неверная версия сценария «%1»: ожидаются числа через точку, например 1.1.16, не "
               "длиннее 20 знаков";
    }
    void parseScriptErrors() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        try {
            ScriptUpgrade::Parse(text);
            QFAIL("the script was accepted");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void upgrade() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString ledger = TestLedger::FreshCopy(dir, "ledger.fdb");
        const QMap<QString, QString> env = ledgerProfile(home, dir, ledger);
        QVERIFY(!env.isEmpty());
        const QString good = dir.filePath("good.rSql");
        // The script has three commands: the table, the procedure and its call. COMMIT and the SET
        // TERM lines are not counted, so the progress reads [1/3] to [3/3]. The text with a
        // semicolon has to reach the table in one piece.
        writeFile(good,
                  "/* Заметки к версии */\n-- VERSION 1.1.21\n"
                  "CREATE TABLE NOTES (ID INTEGER NOT NULL, TEXT VARCHAR(40));\nCOMMIT;\n"
                  "SET TERM ^ ;\n"
                  "CREATE PROCEDURE ADD_NOTE (T VARCHAR(40)) AS\nBEGIN\n"
                  "  INSERT INTO NOTES (ID, TEXT) VALUES (1, :T);\nEND^\n"
                  "SET TERM ; ^\n"
                  "EXECUTE PROCEDURE ADD_NOTE('Первая; заметка');\n");
        // The launcher's order with a password is refused before anything is touched.
        Run r = runTool(
            {"r", good, "-alias", "Учет", "-user", "SYSDBA", "-pass", "masterkey", "-v"}, env);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("Пароль в командной строке не принимается"));
        LedgerConnection db = TestLedger::Open(ledger);
        // Version and counter are read together: "1.1.20/0" means the old version with no command
        // pending, so the refused run has left no trace.
        QCOMPARE(
            TestLedger::Scalar(db, "SELECT VERSION || '/' || COUNTER FROM R_VERSION").toString(),
            QString("1.1.20/0"));
        TestLedger::Close(db);

        r = runTool({"r", good, "-alias", "Учет", "-user", "SYSDBA", "-v"}, env);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("[1/3] CREATE TABLE NOTES"));
        QVERIFY(r.out.contains("[3/3] EXECUTE PROCEDURE ADD_NOTE"));
        QVERIFY(r.out.contains("Готово: версия 1.1.20 -> 1.1.21"));
        db = TestLedger::Open(ledger);
        QCOMPARE(
            TestLedger::Scalar(db, "SELECT VERSION || '/' || COUNTER FROM R_VERSION").toString(),
            QString("1.1.21/0"));
        // Shows that the procedure was created whole and that its call was run: the row can come
        // from nowhere else.
        QCOMPARE(TestLedger::Scalar(db, "SELECT TEXT FROM NOTES").toString(),
                 QString("Первая; заметка"));
        TestLedger::Close(db);

        // A failing statement stops the move: the version stays, COUNTER tells what is left.
        const QString bad = dir.filePath("bad.rSql");
        // Three commands, of which the second must fail. The first has been carried out by then,
        // so two are pending and the counter reads 2 at the unchanged version 1.1.21.
        writeFile(bad,
                  "-- VERSION 1.1.22\nALTER TABLE NOTES ADD AUTHOR VARCHAR(20);\n"
                  "INSERT INTO NO_SUCH_TABLE VALUES (1);\nDROP TABLE NOTES;\n");
        r = runTool({"upgrade", bad, "--alias", "Учет"}, env);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Команда 2 из 3 не выполнена (строка «INSERT INTO NO_SUCH_TABLE "
                                "VALUES (1)»)"),
                 qPrintable(r.err));
        QVERIFY(r.err.contains("Версия базы данных осталась 1.1.21; не выполнено команд: 2."));
        db = TestLedger::Open(ledger);
        QCOMPARE(
            TestLedger::Scalar(db, "SELECT VERSION || '/' || COUNTER FROM R_VERSION").toString(),
            QString("1.1.21/2"));
        // The third command would have dropped the table. That its row is still there shows that
        // nothing was run after the failure.
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM NOTES").toInt(), 1);
        TestLedger::Close(db);

        // A profile that does not exist is code 1, no profile at all is code 2 a few lines below.
        // Neither depends on the move left pending above.
        r = runTool({"upgrade", good, "-alias", "Чужой"}, env);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QString("Ошибка: Профиль «Чужой» не найден\n"));
        r = runTool({"upgrade", good}, env);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("Не указан профиль базы данных: -alias ПРОФИЛЬ"));
    }

    // A move that stopped resumes at its first pending command; the version changes with the
    // last command only.
    void upgradeResumes() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString ledger = TestLedger::FreshCopy(dir, "ledger.fdb");
        const QMap<QString, QString> env = ledgerProfile(home, dir, ledger);
        QVERIFY(!env.isEmpty());
        const QString script = dir.filePath("move.rSql");
        // Reads the file anew at each call, so it always shows the state after the last run of the
        // tool.
        auto state = [&] { return moveState(ledger); };
        // Command 2 fails: command 1 stays done, two commands are pending, the version is old.
        writeFile(script,
                  "-- VERSION 1.1.21\nCREATE TABLE T (X INTEGER);\n"
                  "INSERT INTO NO_SUCH_TABLE VALUES (2);\nINSERT INTO T VALUES (3);\n");
        Run r = runTool({"upgrade", script, "-alias", "Учет"}, env);
        QCOMPARE(r.code, 1);
        // The message is compared whole because it is what the administrator acts on: which
        // command failed, why, what version the ledger has and that the commands already done will
        // not be repeated.
        QCOMPARE(r.err,
                 QString("Ошибка: Команда 2 из 3 не выполнена (строка «INSERT INTO NO_SUCH_TABLE "
                         "VALUES (2)»): В команде названа таблица или представление, которых нет "
                         "в базе данных\nВерсия базы данных осталась 1.1.20; не выполнено команд: "
                         "2. Исправьте сценарий и запустите его снова: выполненные команды не "
                         "повторяются.\n"));
        // Version 1.1.20 with two commands pending. The table exists but has no rows, so nothing
        // follows the space.
        QCOMPARE(state(), QString("1.1.20/2 "));
        // Command 2 corrected, command 3 now wrong: the run starts at 2 (1 again would fail:
        // the table exists), and the version still waits for the last command.
        writeFile(script,
                  "-- VERSION 1.1.21\nCREATE TABLE T (X INTEGER);\n"
                  "INSERT INTO T VALUES (2);\nINSERT INTO T VALUES ('три');\n");
        r = runTool({"upgrade", script, "-alias", "Учет", "-v"}, env);
        QCOMPARE(r.code, 1);
        // The first command is skipped and counted as done; with -v the list starts at [2/3]. The
        // third cannot succeed, since «три» is no number for an INTEGER column.
        QVERIFY2(r.out.startsWith("Продолжение перехода базы данных «Учет» на версию 1.1.21: "
                                  "выполнено команд 1 из 3, выполняются команды с 2\n[2/3] INSERT "
                                  "INTO T VALUES (2)\n[3/3]"),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains("Команда 3 из 3 не выполнена") &&
                     r.err.contains("не выполнено команд: 1."),
                 qPrintable(r.err));
        // The row 2 has been kept although the command after it failed: each command is committed
        // by itself, and the counter has gone down to 1.
        QCOMPARE(state(), QString("1.1.20/1 2"));
        writeFile(script,
                  "-- VERSION 1.1.21\nCREATE TABLE T (X INTEGER);\n"
                  "INSERT INTO T VALUES (2);\nINSERT INTO T VALUES (3);\n");
        r = runTool({"upgrade", script, "-alias", "Учет"}, env);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // Without -v the commands are not listed, but the notice of the continuation is still
        // printed: the user should know that the script was not run from the start.
        QCOMPARE(r.out, QString("Продолжение перехода базы данных «Учет» на версию 1.1.21: "
                                "выполнено команд 2 из 3, выполняются команды с 3\n"
                                "Готово: версия 1.1.20 -> 1.1.21\n"));
        // The rows 2 and 3 each occur once. Had a command been repeated, the list would show it
        // twice.
        QCOMPARE(state(), QString("1.1.21/0 2,3"));
        // Done: the same script again is not higher than the ledger.
        r = runTool({"upgrade", script, "-alias", "Учет"}, env);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QString("Ошибка: Сценарий не применен: его версия 1.1.21 не выше версии "
                                "базы данных 1.1.21\n"));
        QCOMPARE(state(), QString("1.1.21/0 2,3"));
    }

    // A run that died in the middle of a move (here: between two commands, or before the first
    // committed) leaves no word of why. The next run goes on only while the catalogue is what the
    // commands done left; changed behind the move (as a command killed while it committed may
    // leave it) it stops before any command, naming the copy made before the move.
    void upgradeAfterCrash_data() {
        // `diedAt` is the command before which the first run stops: with 2 the first is done and
        // two are pending, with 1 all three are. An empty `state` means that the second run must
        // finish, another one is the text moveState has to give afterwards.
        QTest::addColumn<int>("diedAt");     // the command the first run never began
        QTest::addColumn<QString>("since");  // SQL run on the ledger before the second run
        QTest::addColumn<QString>("state");  // "" when the second run must finish
        QTest::newRow("died after command 1, nothing changed") << 2 << ""
                                                               << "";
        QTest::newRow("died before command 1, nothing changed") << 1 << ""
                                                                << "";
        // Left so, the move would go on to the end and report success on another structure.
        QTest::newRow("a column more") << 2 << "ALTER TABLE T ADD Y INTEGER;"
                                       << "1.1.20/2 ";
        // Stops before command 3, with one pending. After the table is dropped the state is
        // "1.1.20/1 ", as no T is left to list.
        QTest::newRow("the table gone") << 3 << "DROP TABLE T;"
                                        << "1.1.20/1 ";
        QTest::newRow("a table before the first command") << 1 << "CREATE TABLE T (X INTEGER);"
                                                          << "1.1.20/3 ";
    }
    void upgradeAfterCrash() {
        QFETCH(int, diedAt);
        QFETCH(QString, since);
        QFETCH(QString, state);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString ledger = TestLedger::FreshCopy(dir, "ledger.fdb");
        const QMap<QString, QString> env = ledgerProfile(home, dir, ledger);
        QVERIFY(!env.isEmpty());
        const QString script = dir.filePath("move.rSql");
        writeFile(script,
                  "-- VERSION 1.1.21\nCREATE TABLE T (X INTEGER);\n"
                  "INSERT INTO T (X) VALUES (2);\nINSERT INTO T (X) VALUES (3);\n");
        // A type of its own, not derived from Exception, so that the catch below cannot take an
        // error of the upgrade for the planned stop.
        struct Died {};
        try {
            // Runs the move in this process, since a function passed to it can stop it at a chosen
            // point. It is called with the number of the command about to begin, counted from 1,
            // and throws before that command is run.
            ScriptUpgrade::Apply(ledger, "SYSDBA", QString(), ScriptUpgrade::ReadFile(script), {},
                                 [&](int i, const QString&) {
                                     if (i == diedAt) {
                                         throw Died{};
                                     }
                                 });
            QFAIL("the move did not stop");
        } catch (const Died&) {
        }
        // The move makes a backup first, named after the ledger, its version and the time. Exactly
        // one is expected, and its name is needed below, because the refusal has to point to it.
        const QStringList copies = QDir(dir.path()).entryList({"ledger.fdb.1.1.20-*.fbk"});
        QCOMPARE(copies.size(), 1);
        // Changes the structure behind the move's back. The row with an empty `since` leaves it
        // alone, so the second run may go on.
        if (!since.isEmpty()) {
            LedgerSchema::RunScript(ledger, since, "SYSDBA");
        }
        const Run r = runTool({"upgrade", script, "-alias", "Учет"}, env);
        if (state.isEmpty()) {
            QCOMPARE(r.err, QString());
            // With diedAt 2 the text says 1 of 3 done and goes on from 2; with diedAt 1 it says 0
            // of 3 and goes on from 1, so a move that was begun but did nothing is still called a
            // continuation.
            QCOMPARE(r.out, QString("Продолжение перехода базы данных «Учет» на версию 1.1.21: "
                                    "выполнено команд %1 из 3, выполняются команды с %2\n"
                                    "Готово: версия 1.1.20 -> 1.1.21\n")
                                .arg(diedAt - 1)
                                .arg(diedAt));
            QCOMPARE(r.code, 0);
            QCOMPARE(moveState(ledger), QString("1.1.21/0 2,3"));
            return;
        }
        // Nothing on the output: the notice of the continuation is not printed either, so the
        // comparison comes before everything that the second run would do.
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err,
                 QString("Ошибка: Переход на версию 1.1.21 не продолжен: структура базы данных не "
                         "та, что оставили выполненные команды (она изменилась после последней "
                         "выполненной команды). Вероятно, прошлый запуск прервался посреди "
                         "команды: восстановите базу из копии, сделанной перед первым запуском "
                         "(%1; gbak -c), и запустите обновление снова.\n")
                     .arg(QDir(dir.path()).filePath(copies.first())));
        QCOMPARE(r.code, 1);
        // The counter is as the first run left it. The refusal has neither run a command nor
        // marked the move as finished or given up.
        QCOMPARE(moveState(ledger), state);
    }

    // What upgrade refuses, with the ledger left as it was.
    void upgradeRefusals_data() {
        QTest::addColumn<QString>("prepare");  // SQL run on the ledger first, or ""
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        // Used by each row after its version line. Its table T does not exist in a new ledger, so
        // finding it afterwards would betray a script that had been started.
        const QString body = "CREATE TABLE T (X INTEGER);\nINSERT INTO T VALUES (1);\n";
        QTest::newRow("lower version")
            << ""
            << "-- VERSION 0.9\n" + body
            << "Сценарий не применен: его версия 0.9 не выше версии базы данных 1.1.20";
        QTest::newRow("same version")
            << ""
            << "-- VERSION 1.1.20.0\n" + body
            << "Сценарий не применен: его версия 1.1.20.0 не выше версии базы данных 1.1.20";
        // Numbers, not texts: 9 is below 17.
        QTest::newRow("lower by number") << ""
                                         << "/* VERSION 1.1.9 */\n" + body
                                         << "Сценарий не применен: его версия 1.1.9 не выше "
                                            "версии базы данных 1.1.20";
        QTest::newRow("not a version")
            << ""
            << "-- VERSION abc\n" + body
            << "Неверная версия сценария «abc»: ожидаются числа через точку, например 1.1.16, "
               "не длиннее 20 знаков";
        // The number has the right form but more than 20 characters, the length that the message
        // of the row above gives as the limit.
        QTest::newRow("version too long") << ""
                                          << "-- VERSION 1.1.16.1.1.1.1.1.1.1.1\n" + body
                                          << "Неверная версия сценария «1.1.16.1.1.1.1.1.1.1.1»";
        QTest::newRow("another kind of database")
            << "UPDATE R_VERSION SET DBCODE = 'sklad'"
            << "-- VERSION 1.1.21\n" + body
            << "Сценарий не применен: база данных имеет тип «sklad», а сценарии обновляют базы "
               "типа «vesk»";
        // Five commands pending cannot belong to a script of two, so the unfinished move must be
        // that of another script. Going on by the counter would start at a command that does not
        // exist.
        QTest::newRow("another move pending")
            << "UPDATE R_VERSION SET COUNTER = 5"
            << "-- VERSION 1.1.21\n" + body
            << "Сценарий не применен: в базе данных не завершен переход на следующую версию, и "
               "ему осталось выполнить команд: 5, а в этом сценарии их всего 2.";
    }
    void upgradeRefusals() {
        QFETCH(QString, prepare);
        QFETCH(QString, script);
        QFETCH(QString, error);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString ledger = TestLedger::FreshCopy(dir, "ledger.fdb");
        const QMap<QString, QString> env = ledgerProfile(home, dir, ledger);
        QVERIFY(!env.isEmpty());
        LedgerConnection db = TestLedger::Open(ledger);
        // The statement puts the ledger into the state to be refused. It is run and committed
        // before `before` is read, so the comparison at the end starts from the prepared state.
        if (!prepare.isEmpty()) {
            QCOMPARE(TestLedger::Exec(db, prepare), QString());
        }
        const QString before =
            TestLedger::Scalar(db,
                               "SELECT DBCODE || '/' || VERSION || '/' || COUNTER FROM "
                               "R_VERSION")
                .toString();
        // The tool needs the file for itself, so the connection is closed for the run and opened
        // again for the checks.
        TestLedger::Close(db);
        writeFile(dir.filePath("s.rSql"), script);
        const Run r = runTool({"upgrade", dir.filePath("s.rSql"), "-alias", "Учет"}, env);
        // Just the beginning is compared, because some rows give the message without its end.
        QVERIFY2(r.err.startsWith("Ошибка: " + error), qPrintable(r.err));
        QCOMPARE(r.code, 1);
        db = TestLedger::Open(ledger);
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT DBCODE || '/' || VERSION || '/' || COUNTER FROM "
                                    "R_VERSION")
                     .toString(),
                 before);
        // The second trace that a started script would leave, beside the version row: table T,
        // which the first command creates.
        QCOMPARE(TestLedger::Scalar(db,
                                    "SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                    "RDB$RELATION_NAME = 'T'")
                     .toInt(),
                 0);
        TestLedger::Close(db);
    }

    // --- errors in Russian -------------------------------------------------------------------

    // Failures the engine reports in English reach the administrator in Russian, exit code 1.
    void russianErrors_data() {
        // `setup` is a keyword that russianErrors turns into an action on the ledger copy; an
        // empty one leaves the copy as it is. %db and %dir are replaced once the temporary folder
        // exists, in the arguments and in the expected message alike.
        QTest::addColumn<QString>("setup");     // what is done to the ledger copy
        QTest::addColumn<QStringList>("args");  // "%db" is the ledger, "%dir" its folder
        QTest::addColumn<QString>("error");
        QTest::newRow("not a database")
            << "garbage" << QStringList{"check", "%db"}
            << "Не удается подключиться к базе данных %db: Файл не является базой данных "
               "Firebird: укажите файл базы учета (.fdb) или восстановите базу из резервной копии";
        QTest::newRow("a damaged database")
            << "damage" << QStringList{"export-ledger", "%db", "%dir/out.ledger"}
            << "Не удается подключиться к базе данных %db: Файл базы данных поврежден: работа с "
               "ним прекращена. Обратитесь к администратору базы данных: базу нужно восстановить "
               "из резервной копии (gbak) или проверить (gfix -validate)";
        QTest::newRow("a folder for the ledger")
            << "" << QStringList{"period", "%dir", "--list"}
            << "Не удается подключиться к базе данных %dir: Указана папка, а не файл базы данных: "
               "укажите путь к файлу базы (.fdb)";
        // One text for four commands: each of them has to notice that the file is a Firebird
        // database but no ledger, instead of passing on the engine's complaint about some missing
        // table.
        const QString notLedger =
            "База данных %db не является базой «Синтетического учета»: в "
            "ней нет таблицы версии R_VERSION. Проверьте, та ли это база.";
        // Two of the commands need a further argument: the export a target file, initmode its
        // word. Without them the tool would stop at the command line with code 2 and never open
        // the database.
        for (const char* command : {"check", "maintain", "export-ledger", "initmode"}) {
            QStringList args{command, "%db"};
            if (args[0] == "export-ledger") {
                args << "%dir/out.ledger";
            } else if (args[0] == "initmode") {
                args << "on";
            }
            QTest::addRow("not a ledger: %s", command) << "foreign" << args << notLedger;
        }
        QTest::newRow("read-only file")
            << "chmod 0444" << QStringList{"period", "%db", "--list"}
            << "Не удается подключиться к базе данных %db: Файл базы данных доступен только для "
               "чтения: у программы нет права записи в него";
        QTest::newRow("read-only database")
            << "gfix read_only" << QStringList{"initmode", "%db", "on"}
            << "Ошибка базы данных: База данных открыта только для чтения: изменения в ней "
               "невозможны";
        QTest::newRow("file used by another program")
            << "hold" << QStringList{"period", "%db", "--list"}
            << "Не удается подключиться к базе данных %db: Файл базы данных уже открыт другой "
               "программой: без сервера с файлом может работать только одна программа. Закройте "
               "ее или подключайтесь к базе через сервер Firebird";
        QTest::newRow("missing file, maintain") << "" << QStringList{"maintain", "%dir/none.fdb"}
                                                << "Файл базы данных %dir/none.fdb не найден";
        // The variable starts at the largest 64-bit number and the block adds 1. The message
        // quotes the command by its first line, since the statement goes on over several.
        QTest::newRow("integer overflow")
            << "overflow script" << QStringList{"upgrade", "%dir/s.rSql", "-alias", "Учет"}
            << "Команда 1 из 1 не выполнена (строка «EXECUTE BLOCK AS DECLARE X BIGINT = "
               "9223372036854775807;»): Сумма слишком велика: результат вычисления не "
               "помещается в число базы данных\nВерсия базы данных осталась 1.1.20; не "
               "выполнено команд: 1. Исправьте сценарий и запустите его снова: выполненные "
               "команды не повторяются.";
        QTest::newRow("journal into a missing folder")
            << "" << QStringList{"export-ledger", "%db", "%dir/no/such.ledger"}
            << "Не удается создать файл %dir/no/such.ledger: папка %dir/no не найдена";
        QTest::newRow("journal onto a folder")
            << "" << QStringList{"export-ledger", "%db", "%dir"}
            << "Не удается создать файл %dir: это папка, а не файл";
    }
    void russianErrors() {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        // The demo has the module row that initmode changes.
        const QString ledger = setup == "gfix read_only" ? demoCopy(dir, "ledger.fdb")
                                                         : TestLedger::FreshCopy(dir, "ledger.fdb");
        // The profile is made for each row, though just the upgrade uses it. The other commands
        // name the file directly.
        const QMap<QString, QString> env = ledgerProfile(home, dir, ledger);
        QVERIFY(!env.isEmpty());
        // Stays unconnected unless the row is "hold". It is declared out here so that the
        // connection lives until the tool has ended.
        LedgerConnection holder;
        if (setup == "chmod 0444") {
            QVERIFY(QFile::setPermissions(ledger,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (setup == "gfix read_only") {
            // Sets the mark inside the database itself, in contrast to the row above, where the
            // file system forbids writing. The two have to lead to different messages.
            QProcess gfix;
            gfix.start(QStandardPaths::findExecutable("gfix"), {"-mode", "read_only", ledger});
            QVERIFY(gfix.waitForFinished(60000));
            QCOMPARE(gfix.exitCode(), 0);
        } else if (setup == "hold") {
            holder = TestLedger::Open(ledger);
        } else if (setup == "garbage") {
            // The file keeps its name but holds nothing that a database begins with: 100000
            // letters, two bytes each in UTF-8.
            writeFile(ledger, QString(100000, u'ж'));
        } else if (setup == "damage") {
            // Data pages (type 5) marked as another kind: the server finds a wrong page type.
            QFile f(ledger);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray data = f.readAll();
            // The size of a page in bytes; a page's kind is in its first byte, so that of page n
            // is at n * 16384. The search starts at page 20 and leaves the pages before it alone.
            constexpr int kPage = 16384;
            for (qsizetype page = 20; page < data.size() / kPage; ++page) {
                if (data[page * kPage] == 5) {
                    // One byte is overwritten and the file keeps its length. The bytes were read
                    // before the first change, so the loop goes by the original kinds.
                    QVERIFY(f.seek(page * kPage));
                    QCOMPARE(f.write(QByteArray(1, 7)), 1);
                }
            }
        } else if (setup == "foreign") {
            // Another program's database in the ledger's place.
            QVERIFY(QFile::remove(ledger));
            // isql makes the database, because the tool and LedgerSchema would make a ledger. It
            // holds a table of its own and no R_VERSION.
            QProcess isql;
            isql.start(QStandardPaths::findExecutable("isql-fb"), {"-q"});
            isql.write(QString("CREATE DATABASE '%1' USER 'SYSDBA';\nCREATE TABLE CLIENTS (ID "
                               "INTEGER);\nCOMMIT;\n")
                           .arg(ledger)
                           .toUtf8());
            // Ends the input, upon which isql finishes; without it the program would wait for more
            // and waitForFinished would run out of time.
            isql.closeWriteChannel();
            QVERIFY(isql.waitForFinished(60000));
            // isql may report an error and still end in the ordinary way, so the file itself is
            // taken as the proof.
            QVERIFY(QFileInfo::exists(ledger));
        } else if (setup == "overflow script") {
            writeFile(dir.filePath("s.rSql"),
                      "-- VERSION 1.1.21\nSET TERM ^ ;\nEXECUTE BLOCK AS DECLARE X BIGINT = "
                      "9223372036854775807;\nBEGIN X = X + 1; END^\n");
        }
        QStringList expanded;
        for (const QString& a : args) {
            // replace changes the text it is called on, hence the copy of the constant argument.
            expanded << QString(a).replace("%db", ledger).replace("%dir", dir.path());
        }
        const Run r = runTool(expanded, env);
        // Closed before the comparisons, as each of them returns at once when it fails. For rows
        // other than "hold" there was no connection to close.
        TestLedger::Close(holder);
        // The message is compared whole and nothing may follow it, so none of the engine's English
        // text can slip in before or after.
        QCOMPARE(
            r.err,
            "Ошибка: " + QString(error).replace("%db", ledger).replace("%dir", dir.path()) + "\n");
        QCOMPARE(r.code, 1);
    }

    // Texts the tests cannot provoke (a full disk, a broken one), through the shipped file.
    void serverTexts_data() {
        // These rows call ServerErrorText directly with a message such as the engine gives, so no
        // ledger and no faulty disk is needed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("write") << "I/O error during \"write\" operation for file \"/srv/l.fdb\" - "
                                  "Error while trying to write to file - Input/output error"
                               << "Не удается записать файл базы данных: возможно, на диске нет "
                                  "места";
        // Same operation and file as in the row before; only the reason given by the system
        // differs. The definite reason has to win over the guess «possibly no space» of the
        // general text.
        QTest::newRow("disk full")
            << "I/O error during \"write\" operation for file \"/srv/l.fdb\" - Error while "
               "trying to write to file - No space left on device"
            << "На диске нет места для файла базы данных: освободите место и повторите";
        QTest::newRow("read") << "I/O error during \"read\" operation for file \"/srv/l.fdb\" - "
                                 "Error while trying to read from file - Input/output error"
                              << "Не удается прочитать файл базы данных: возможно, он поврежден "
                                 "или диск неисправен";
        QTest::newRow("create in a closed folder")
            << "I/O error during \"open O_CREAT\" operation for file \"/srv/l.fdb\" - Error "
               "while trying to create file - Permission denied"
            << "Нет доступа к файлу базы данных: у программы нет прав на этот файл или его папку";
        QTest::newRow("overflow in a fetch")
            << "Integer overflow.  The result of an integer operation caused the most "
               "significant bit of the result to carry."
            << "Сумма слишком велика: результат вычисления не помещается в число базы данных";
        // A message without a translation is not swallowed: it is given in the original after a
        // Russian introduction, so it can still be looked up.
        QTest::newRow("nothing known")
            << "internal Firebird consistency check (wrong record length (183), file: vio.cpp)"
            << "Сервер базы данных сообщил об ошибке: internal Firebird consistency check (wrong "
               "record length (183), file: vio.cpp)";
    }
    void serverTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ServerErrorText(text), expected);
    }

    // isql's report of a failed script comes through the message file too.
    void schemaErrorInRussian() {
        try {
            // Under /proc no folder or file can be created, not even by root, so the call fails on
            // any Linux machine without preparing one.
            LedgerSchema::CreateDatabase("/proc/no-such-folder/ledger.fdb");
            QFAIL("a ledger was created");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QString("Ошибка выполнения сценария базы данных: Не удается "
                                          "создать файл базы данных: проверьте путь и права на "
                                          "папку"));
        }
    }

    // --- files for their owner only -----------------------------------------------------------

    void fileModes_data() {
        // The rows with umask 000 are the sharper ones: files would then come out open to
        // everybody unless the tool set the permissions itself. With 022 they would be readable by
        // all. In both cases the owner alone is expected to have access.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("umask");
        QTest::newRow("ledger") << "ledger"
                                << "022";
        QTest::newRow("journal replacing a readable one") << "journal"
                                                          << "022";
        QTest::newRow("profiles replacing readable ones") << "profiles"
                                                          << "022";
        QTest::newRow("ledger, umask 000") << "ledger"
                                           << "000";
        QTest::newRow("journal, umask 000") << "journal"
                                            << "000";
        QTest::newRow("profiles in new folders, umask 000") << "new profiles"
                                                            << "000";
    }
    void fileModes() {
        QFETCH(QString, kind);
        QFETCH(QString, umask);
        const QString setup = "umask " + umask;
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QMap<QString, QString> env = {{"XDG_CONFIG_HOME", home.path()},
                                            {"VESK_SYSTEM_ALIASES", dir.filePath("none.ini")}};
        // Permissions 0644. Given to files that are there already, to see whether a replacement
        // takes over the old, wider permissions or gets narrow ones.
        const auto readable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QString file;
        Run r;
        if (kind == "ledger") {
            file = dir.filePath("new.fdb");
            // The umask is set by the shell that starts the tool, so this process and the tests
            // after it keep their own.
            r = runToolAfter(setup, {"create", file, "--empty"}, env);
        } else if (kind == "journal") {
            file = dir.filePath("out.ledger");
            writeFile(file, "old");
            QVERIFY(QFile::setPermissions(file, readable));
            // --force is needed since the file exists; the question here is what permissions the
            // new journal has.
            r = runToolAfter(setup, {"export-ledger", demo_, file, "--force"}, env);
        } else if (kind == "new profiles") {
            // Neither the settings folder nor its vesk folder exists yet.
            const QString config = home.path() + "/new/config";
            file = config + "/vesk/aliases.ini";
            r = runToolAfter(
                setup, {"profile", "add", "Новый", "--database", demo_},
                {{"XDG_CONFIG_HOME", config}, {"VESK_SYSTEM_ALIASES", dir.filePath("none.ini")}});
            for (const QString& folder : {config, config + "/vesk"}) {
                // Owner and User are both listed because Qt reports the rights of the file's owner
                // and those of the current user separately. The tool ran under this user, so the
                // two agree: read, write and enter, nothing for group or others.
                QCOMPARE(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadUser |
                                                         QFile::WriteUser | QFile::ExeUser);
            }
        } else {
            // The file lies where the tool keeps the user's profiles, so adding a profile rewrites
            // it, and the new one has to be narrower than the old.
            file = home.path() + "/vesk/aliases.ini";
            QVERIFY(QDir().mkpath(home.path() + "/vesk"));
            writeFile(file, "[Старый]\nDRIVER=INTRBASE\nSERVER NAME=/srv/old.fdb\n");
            QVERIFY(QFile::setPermissions(file, readable));
            r = runToolAfter(setup, {"profile", "add", "Новый", "--database", demo_}, env);
        }
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.code, 0);
        QCOMPARE(QFile::permissions(file),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // Nothing else is left beside the file (no folder the ledger was made in).
        QCOMPARE(QDir(QFileInfo(file).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(file).fileName()});
    }

    // A full disk (here a limit of the file size, which fails the writes the same way): the
    // command fails in Russian and the old file stays whole, nothing beside it.
    void fullDiskKeepsOldFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("profiles") << "profiles";
        QTest::newRow("journal") << "journal";
    }
    void fullDiskKeepsOldFiles() {
        QFETCH(QString, kind);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QMap<QString, QString> env = {{"XDG_CONFIG_HOME", home.path()},
                                            {"VESK_SYSTEM_ALIASES", dir.filePath("none.ini")}};
        QString file;
        QString old;
        // Twenty entries make the file longer than 1 KB. For the profiles this is essential: the
        // new file holds the old entries and one more, so it cannot be written within the limit
        // set below. For the journal it is just content that has to survive.
        for (int i = 1; i <= 20; ++i) {
            old +=
                QString("[Профиль %1]\nDRIVER=INTRBASE\nSERVER NAME=/srv/ledger%1.fdb\n\n").arg(i);
        }
        QStringList args;
        QString error;
        if (kind == "profiles") {
            file = home.path() + "/vesk/aliases.ini";
            QVERIFY(QDir().mkpath(home.path() + "/vesk"));
            args = QStringList{"profile", "add", "Новый", "--database", demo_};
            error = "Ошибка: Не удается записать файл профилей " + file + ": ";
        } else {
            // A journal of several megabytes: the embedded engine's own files stay within the
            // limit below.
            const QString ledger = dir.filePath("big.fdb");
            // Made with runTool, hence without the limit, which is meant for the export alone. The
            // 60000 transactions give a journal longer than 4 MB.
            QCOMPARE(runTool({"create", ledger, "--generate", "--transactions", "60000",
                              "--accounts", "60", "--date", "15.05.2026"})
                         .code,
                     0);
            file = dir.filePath("old.ledger");
            args = QStringList{"export-ledger", ledger, file, "--force"};
            error = "Ошибка: Не удается записать файл " + file + ": ";
        }
        writeFile(file, old);
        // The premise of the test: with a shorter file the profiles could be written within 1 KB
        // and the run would succeed.
        QVERIFY(QFileInfo(file).size() > 1024);
        // Files may grow to 1 KB (profiles) or 4 MB (the journal); going beyond fails the write
        // instead of ending the program.
        const Run r = runToolAfter(
            kind == "profiles" ? "trap '' XFSZ; ulimit -f 1" : "trap '' XFSZ; ulimit -f 4096", args,
            env);
        QCOMPARE(r.code, 1);
        // Either reason is accepted, as the limit gives another system error than a full disk
        // does; the start of the message with the file's name is fixed.
        QVERIFY2(r.err.startsWith(error) &&
                     (r.err.contains("места на диске") || r.err.contains("ошибка записи")),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(fileText(file), old);
        QStringList left = QDir(QFileInfo(file).absolutePath())
                               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // The ledger of the journal's row lies in the same folder and is not a leftover. In the
        // profiles' row there is nothing of that name and the call does nothing.
        left.removeAll("big.fdb");
        // The old file must be all that is left, so a half-written new one beside it would be
        // found as well.
        QCOMPARE(left, QStringList{QFileInfo(file).fileName()});
    }

    // --- on a server -------------------------------------------------------------------------

    // Users of a server ledger: a name taken is refused in Russian, the export logs in as
    // ISC_USER, and a removed user leaves no right behind for a later user of the same name.
    void serverUsers() {
        // On a machine without a Firebird server the test is skipped with the reason and not
        // failed. The other server tests begin in the same way.
        const QString missing = startServer();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        const QString ledger = serverLedger("users.fdb");
        QVERIFY(!ledger.isEmpty());
        const QString host = QString("%1/%2").arg(server_->host()).arg(server_->port());
        // Two passwords with different roles: ISC_PASSWORD is that of the administrator who logs
        // in, VESK_NEW_PASSWORD the one that the new user gets. Both go through the environment,
        // as the tool refuses them on the command line.
        const QMap<QString, QString> admin = {{"ISC_PASSWORD", server_->password()},
                                              {"VESK_NEW_PASSWORD", "anna-1"}};
        // ISC_USER is taken out of the environment, so a login set on the tester's machine cannot
        // take the administrator's place.
        Run r = runTool({"user", "add", "ANNA", "--server", host, "--database", ledger}, admin,
                        {"ISC_USER"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, QString("Пользователь ANNA создан\n"));
        // The name is taken now, and the server's refusal has to arrive in Russian with code 1.
        r = runTool({"user", "add", "ANNA", "--server", host}, admin, {"ISC_USER"});
        QCOMPARE(r.err, QString("Ошибка: Изменения не сохранены: Пользователь с таким именем уже "
                                "есть на сервере\n"));
        QCOMPARE(r.code, 1);

        // The export logs in as the accountant named by ISC_USER, with her password.
        QTemporaryDir dir;
        // No --user option here: the login has to come from ISC_USER. The three transactions are
        // those of SmallLedger, so being able to read them shows that `user add` with --database
        // gave her access.
        r = runTool({"export-ledger", server_->databaseName(ledger), dir.filePath("a.ledger")},
                    {{"ISC_USER", "ANNA"}, {"ISC_PASSWORD", "anna-1"}});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith("Выгружено проводок: 3 в "));

        // This connection may stay open while the tool runs, since both go through the server.
        LedgerConnection db = server_->connect(ledger, server_->user(), server_->password());
        QVERIFY(db.Connected());
        // A right given by hand goes too.
        QCOMPARE(TestLedger::Exec(db, "GRANT SELECT ON DOCUMENT TO USER ANNA"), QString());
        const QString rights = "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'ANNA'";
        // Two rows: the one left by `user add --database` and the grant just made by hand.
        QCOMPARE(TestLedger::Scalar(db, rights).toInt(), 2);
        r = runTool({"user", "remove", "ANNA", "--server", host, "--database", ledger}, admin,
                    {"ISC_USER"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QString("Пользователь ANNA удален; его права сняты в базах: %1\n").arg(ledger));
        // Rights stay in the database under the name even when the login is gone from the server.
        // They have to be removed with the user, otherwise the ANNA created below would inherit
        // them.
        QCOMPARE(TestLedger::Scalar(db, rights).toInt(), 0);
        r = runTool({"user", "remove", "ANNA", "--server", host, "--database", ledger}, admin,
                    {"ISC_USER"});
        QCOMPARE(r.err, QString("Ошибка: Изменения не сохранены: Пользователя с таким именем нет "
                                "на сервере\n"));
        QCOMPARE(r.code, 1);

        // Somebody creates ANNA again by hand: she can log in, but reads nothing.
        QCOMPARE(TestLedger::Exec(db, "CREATE USER ANNA PASSWORD 'anna-2'"), QString());
        TestLedger::Close(db);
        LedgerConnection anna = server_->connect(ledger, "ANNA", "anna-2");
        QVERIFY(anna.Connected());
        const std::optional<ELedgerError> refused =
            TestLedger::Refusal(anna, "SELECT COUNT(*) FROM TRANSACT");
        // Refusal returns a value only when the statement failed, so an empty one would mean that
        // she could read the transactions.
        QVERIFY(refused);
        // serverText is the server's own English wording. It is checked so that a failure for
        // another reason, such as a lost connection, does not pass for the missing right.
        QVERIFY2(refused->serverText().contains("no permission for SELECT access"),
                 qPrintable(refused->serverText()));
    }

    // Maintenance of a server ledger: it asks for the password, and folding fails at once,
    // with exit code 1, while another connection holds the compaction row.
    void maintainOnServer() {
        const QString missing = startServer();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        const QString ledger = serverLedger("maintain.fdb");
        QVERIFY(!ledger.isEmpty());
        const QString database = server_->databaseName(ledger);
        // With no variable for the password and no terminal, the tool has to stop with a message
        // and not wait for an answer. The text also shows that SYSDBA is the login when none is
        // named.
        Run r = runTool({"maintain", database}, {}, {"ISC_PASSWORD", "ISC_USER"});
        QCOMPARE(r.err, QString("Ошибка: Пароль пользователя SYSDBA не задан, а спросить его "
                                "негде: программа запущена не из терминала\n"));
        QCOMPARE(r.code, 1);

        LedgerConnection holder = server_->connect(ledger, server_->user(), server_->password());
        QVERIFY(holder.Connected());
        // Changing a transaction adds rows to the turnovers instead of altering those there, so
        // that an account and month has several rows and there is something to fold.
        QCOMPARE(TestLedger::Exec(holder, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE TRID = 1"),
                 QString());
        // `groups` is the number of rows that would be left if everything were folded, one for
        // each account and month. The difference to `rows` is the work to be done, and it must not
        // be 0.
        const int rows = TestLedger::Scalar(holder, "SELECT COUNT(*) FROM ACC_TURN").toInt();
        const int groups = TestLedger::Scalar(holder,
                                              "SELECT COUNT(*) FROM (SELECT ACCOUNT, TMONTH FROM "
                                              "ACC_TURN GROUP BY ACCOUNT, TMONTH)")
                               .toInt();
        QVERIFY(rows > groups);
        // Another connection is folding the busiest month (its rows deleted, not committed):
        // maintenance does not wait, does the rest, leaves that month to the other fold and
        // says so with exit code 1.
        const int held = SmallLedger::HoldBusiestFold(holder);
        QVERIFY(held > 1);
        // Started by hand and not through runTool, because the test must act between the start and
        // the end: it has to see that the tool ends while the rows are still held.
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", server_->user());
        env.insert("ISC_PASSWORD", server_->password());
        tool.setProcessEnvironment(env);
        tool.start(BinDir() + "/vesk-admin", {"maintain", database});
        // It must end while the rows are still held; a maintenance that waited would end only
        // after the release below.
        const bool endedWhileHeld = tool.waitForFinished(30000);
        // Comes before the check of endedWhileHeld: a tool that did wait can now finish, and the
        // test does not leave it running when the check fails.
        holder.Rollback();
        tool.waitForFinished(30000);
        QVERIFY(endedWhileHeld);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
                 QString("Ошибка: Свернуты не все записи оборотов: оставлено другому "
                         "подключению, которое их сейчас сворачивает: 1 (счет за месяц или "
                         "документ). Повторите обслуживание позже.\n"));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        // Folding n rows into one removes n - 1. With 10 rows, 6 groups and 3 rows held, 4 could
        // go in all, 2 of them belong to the held month, and 10 - 6 - (3 - 1) = 2 are folded now.
        QVERIFY2(out.startsWith(
                     QString("Свернуто записей оборотов: %1;").arg(rows - groups - (held - 1))),
                 qPrintable(out));
        // The rest of the maintenance, fitting the cache, is done although a month was left out.
        QVERIFY2(out.contains("Кэш страниц: "), qPrintable(out));
        QCOMPARE(tool.exitCode(), 1);
        // Each group has one row except the held one, which keeps all of its rows: 6 + 3 - 1 = 8
        // in the example above.
        QCOMPARE(TestLedger::Scalar(holder, "SELECT COUNT(*) FROM ACC_TURN").toInt(),
                 groups + held - 1);
        TestLedger::Close(holder);

        r = runTool({"maintain", database},
                    {{"ISC_USER", server_->user()}, {"ISC_PASSWORD", server_->password()}});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // With the holder gone the month left out is folded too, and just that: its held - 1
        // surplus rows are all that the second run finds.
        QVERIFY2(r.out.startsWith(QString("Свернуто записей оборотов: %1;").arg(held - 1)),
                 qPrintable(r.out));
    }

    // An upgrade on a server copies the ledger first, through the server, beside its file
    // there; a copy that cannot be made stops the upgrade before its first command.
    void upgradeOnServerKeepsACopy() {
        const QString missing = startServer();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        const QString ledger = serverLedger("upgraded.fdb");
        QVERIFY(!ledger.isEmpty());
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QMap<QString, QString> env = {{"XDG_CONFIG_HOME", home.path()},
                                            {"VESK_SYSTEM_ALIASES", dir.filePath("none.ini")},
                                            {"ISC_PASSWORD", server_->password()}};
        // A profile on a server stores the login as well, and the upgrade takes the password from
        // ISC_PASSWORD in `env`.
        QCOMPARE(runTool({"profile", "add", "Сервер", "--database", server_->databaseName(ledger),
                          "--user", server_->user()},
                         env)
                     .code,
                 0);
        const QString script = dir.filePath("notes.rSql");
        writeFile(script, "-- VERSION 1.1.21\nCREATE TABLE NOTES (ID INTEGER);\n");
        Run r = runTool({"upgrade", script, "-alias", "Сервер"}, env);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // The copy is named after the ledger's own path, the version before the upgrade and a
        // stamp of eight and six digits. The path is escaped, since its dots would match any
        // character otherwise.
        const QRegularExpression named("Копия базы данных до обновления: (" +
                                       QRegularExpression::escape(ledger) +
                                       "\\.1\\.1\\.20-\\d{8}-\\d{6}\\.fbk) ");
        const QRegularExpressionMatch m = named.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        // The server runs on this machine, so the file it wrote can be looked at directly. An
        // empty file would not be a copy.
        QVERIFY(QFileInfo(m.captured(1)).size() > 0);
        // No copy can be made (here gbak is not to be found): the upgrade does not start.
        const QString script19 = dir.filePath("more.rSql");
        writeFile(script19, "-- VERSION 1.1.22\nCREATE TABLE MORE_NOTES (ID INTEGER);\n");
        // The search path leads to a folder that does not exist, so no program can be found by
        // name. vesk-admin itself still starts, because runTool calls it by its full path.
        QMap<QString, QString> noTools = env;
        noTools.insert("PATH", dir.filePath("no-tools"));
        r = runTool({"upgrade", script19, "-alias", "Сервер"}, noTools);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QString("Ошибка: Программа gbak не найдена: установите пакет "
                                "firebird3.0-utils (scripts/install-deps.sh)\n"));
        // Neither a copy nor the start of the move may be reported. The version read below is
        // still that of the first script, with no command pending.
        QVERIFY(!r.out.contains("Копия базы данных"));
        LedgerConnection db = server_->connect(ledger, server_->user(), server_->password());
        QCOMPARE(
            TestLedger::Scalar(db, "SELECT VERSION || '/' || COUNTER FROM R_VERSION").toString(),
            QString("1.1.21/0"));
        TestLedger::Close(db);
    }

    // --- journal export ----------------------------------------------------------------------

    // An export writes a new file; it replaces another only with --force, and never the
    // ledger itself (directly or through a link) or any other database.
    void exportRefusesToOverwrite_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("error");
        // %1 is filled in with the target's path when the row is run, since the temporary folder
        // is not known here.
        const QString exists =
            "Ошибка: Файл %1 уже существует: журнал не выгружен. Укажите "
            "другое имя или --force, чтобы заменить файл.\n";
        const QString itself =
            "Ошибка: Файл %1 — сама выгружаемая база данных: журнал в него "
            "не выгружается. Укажите другое имя файла журнала.\n";
        const QString database =
            "Ошибка: Файл %1 — база данных Firebird: журнал в него не "
            "выгружается. Укажите другое имя файла журнала.\n";
        QTest::newRow("a text file") << "text" << false << exists;
        QTest::newRow("a text file, forced") << "text" << true << "";
        // Without --force the message is still that of the ledger and not «already exists»: the
        // latter would advise using --force, which is of no use for this file.
        QTest::newRow("the ledger") << "ledger" << false << itself;
        QTest::newRow("the ledger, forced") << "ledger" << true << itself;
        // The path differs from the ledger's, but the link leads to the same file. Comparing names
        // alone would let the export replace the database.
        QTest::newRow("a link to the ledger, forced") << "link" << true << itself;
        QTest::newRow("another database, forced") << "other" << true << database;
    }
    void exportRefusesToOverwrite() {
        QFETCH(QString, target);
        QFETCH(bool, force);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // Two copies of the demo, one to export and one as a database that has nothing to do with
        // the export. Both are made in each row, so the count of files at the end is the same
        // throughout.
        const QString ledger = demoCopy(dir, "ledger.fdb");
        const QString other = demoCopy(dir, "other.fdb");
        const QString text = dir.filePath("old.ledger");
        writeFile(text, "старый журнал");
        const QString link = dir.filePath("link.fdb");
        QVERIFY(QFile::link(ledger, link));
        const QMap<QString, QString> targets = {
            {"text", text}, {"ledger", ledger}, {"link", link}, {"other", other}};
        const QString out = targets.value(target);
        QFile before(out);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // Read as bytes, as two of the targets are databases. Through the link the ledger's
        // content is read, so a change there would be seen as well.
        const QByteArray content = before.readAll();
        before.close();

        QStringList args{"export-ledger", ledger, out};
        if (force) {
            args << "--force";
        }
        const Run r = runTool(args);
        QFile after(out);
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QByteArray now = after.readAll();
        // An empty `error` marks the one row that may write. The content must then look like a
        // journal and differ from the old text; in the other rows not a byte may have changed.
        if (error.isEmpty()) {
            QCOMPARE(r.err, QString());
            QCOMPARE(r.code, 0);
            QVERIFY(now.startsWith("; ") || now.contains(" RUB\n"));
            QVERIFY(now != content);
        } else {
            QCOMPARE(r.err, error.arg(out));
            QCOMPARE(r.code, 1);
            QCOMPARE(now, content);
        }
        // The ledgers are whole and still agree with themselves.
        for (const QString& db : {ledger, other}) {
            // Equal bytes do not cover the ledger when the target was another file, so the tool's
            // own check is run on both databases.
            const Run check = runTool({"check", db});
            QCOMPARE(check.code, 0);
            QVERIFY(check.out.contains("Расхождений нет"));
        }
        // The four are ledger.fdb, other.fdb, old.ledger and the link. A fifth would be a
        // temporary file that the export left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    void exportLedger() {
        QTemporaryDir dir;
        const QString out = dir.filePath("demo.ledger");
        const Run r = runTool({"export-ledger", demo_, out});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.code, 0);
        LedgerConnection db = TestLedger::Open(demo_);
        const int transactions = TestLedger::Scalar(db, "SELECT COUNT(*) FROM TRANSACT").toInt();
        QCOMPARE(r.out, QString("Выгружено проводок: %1 в %2\n").arg(transactions).arg(out));

        // The start of an entry: a date as year/month/day and a description that begins with
        // something other than a blank.
        const QRegularExpression header("^(\\d{4})/(\\d{2})/(\\d{2}) (\\S.*)$");
        // A line of an entry: four blanks, the account, two blanks and an amount with four
        // decimals. Off-balance accounts are in brackets, the others begin with «Баланс:». In
        // journals of this kind two blanks end the account's name, so the pattern lets a name have
        // single blanks only.
        const QRegularExpression posting(
            "^    (?:\\((Забалансовые:[^()]*)\\)|(Баланс:\\S(?:[^ \\t]| (?! ))*?))  "
            "(-?\\d+)\\.(\\d{4}) "
            "RUB$");
        const QStringList lines = fileText(out).split('\n');
        int entries = 0;
        qint64 entrySum = 0;
        bool inEntry = false;
        QMap<QString, qint64> totals;
        QDate previous;
        QString firstHeader;
        for (const QString& line : lines) {
            // A blank line closes an entry. The check for 0 is made here, when its lines have been
            // added up; further blank lines, such as the one after the last line break, find no
            // entry open and pass.
            if (line.isEmpty()) {
                QVERIFY2(!inEntry || entrySum == 0, "an entry does not balance");
                inEntry = false;
                continue;
            }
            if (!inEntry) {
                const auto m = header.match(line);
                QVERIFY2(m.hasMatch(), qPrintable(line));
                // The pattern accepts any digits, so the date is built to see whether such a day
                // exists. Entries must also be in order of their dates; equal ones may follow each
                // other.
                const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
                QVERIFY(d.isValid());
                QVERIFY(!previous.isValid() || d >= previous);
                previous = d;
                if (firstHeader.isEmpty()) {
                    firstHeader = line;
                }
                ++entries;
                entrySum = 0;
                inEntry = true;
                continue;
            }
            const auto m = posting.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const bool isVirtual = !m.captured(1).isEmpty();
            const QString account = isVirtual ? m.captured(1) : m.captured(2);
            QVERIFY(!account.contains("  ") && !account.contains('\t'));
            // The sign is taken from the text, since it is lost in the whole part of small
            // amounts: "-0.0049" gives 0 and then -49. For "-12.5000" it is -120000 - 5000 =
            // -125000.
            const qint64 units = m.captured(3).toLongLong() * 10000 +
                                 (m.captured(3).startsWith('-') ? -1 : 1) * m.captured(4).toInt();
            // Off-balance lines stand outside the balance of an entry, having no counterpart, but
            // they count in the totals of their accounts.
            if (!isVirtual) {
                entrySum += units;
            }
            totals[account] += units;
        }
        // Transactions plus the opening entry, dated the day before the first transaction.
        QCOMPARE(entries, transactions + 1);
        const QDate first = TestLedger::Scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate();
        QCOMPARE(firstHeader,
                 first.addDays(-1).toString("yyyy/MM/dd") + QString(" Начальные остатки"));
        // Per account the journal ends where the ledger does.
        const QMap<int, QString> accounts = {
            {5000, "Баланс:50 Касса"},
            {5101, "Баланс:51 Расчетные счета:51.01 Расчетный счет в ПАО «Столичный банк»"},
            {6802, "Баланс:68 Расчеты по налогам и сборам:68.02 Налог на добавленную стоимость"},
            {8400, "Баланс:84 Нераспределенная прибыль (непокрытый убыток)"},
            {100000600, "Забалансовые:006 Бланки строгой отчетности"}};
        for (auto it = accounts.begin(); it != accounts.end(); ++it) {
            const qint64 expected = qRound64(
                TestLedger::Scalar(db,
                                   "SELECT LASTDBBALANCE - LASTCRBALANCE FROM ACCOUNT WHERE "
                                   "ACCOUNT = ?",
                                   {it.key()})
                    .toDouble() *
                10000);
            // Asked separately, because value() gives 0 for an unknown name, and an account
            // written under another name could pass if its balance were 0.
            QVERIFY2(totals.contains(it.value()), qPrintable(it.value()));
            QCOMPARE(totals.value(it.value()), expected);
        }
        TestLedger::Close(db);
        QVERIFY(fileText(out).contains("\n    Баланс:50 Касса  "));
    }

    void exportLedgerRange() {
        QTemporaryDir dir;
        const QString out = dir.filePath("range.ledger");
        LedgerConnection db = TestLedger::Open(demo_);
        const QDate first = TestLedger::Scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate();
        // The demo starts on 01.05.2025, so the range is 01.06.2025 to 21.06.2025: it has a month
        // of entries before it, which must show up in the opening balances and nowhere else.
        const QDate from = first.addMonths(1);
        const QDate to = from.addDays(20);
        const int inRange = TestLedger::Scalar(db,
                                               "SELECT COUNT(*) FROM TRANSACT WHERE TRDATE "
                                               "BETWEEN ? AND ?",
                                               {from, to})
                                .toInt();
        // Cash at the start of the range is the opening balance of the ledger plus the debits and
        // minus the credits before `from`. The day itself is left out, as its entries are exported
        // one by one.
        const qint64 cashAtFrom =
            qRound64(TestLedger::Scalar(db,
                                        "SELECT INITDBBALANCE + (SELECT COALESCE(SUM(AMOUNT), 0) "
                                        "FROM TRANSACT WHERE DEBET = 5000 AND TRDATE < ?) - "
                                        "(SELECT COALESCE(SUM(AMOUNT), 0) FROM TRANSACT WHERE "
                                        "CREDIT = 5000 AND TRDATE < ?) FROM ACCOUNT WHERE "
                                        "ACCOUNT = 5000",
                                        {from, from})
                         .toDouble() *
                     10000);
        TestLedger::Close(db);
        // The two dates are passed in the two accepted notations.
        const Run r = runTool({"export-ledger", demo_, out, "--from", from.toString("dd.MM.yyyy"),
                               "--to", to.toString(Qt::ISODate)});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Выгружено проводок: %1 в %2\n").arg(inRange).arg(out));
        const QString text = fileText(out);
        // The opening entry carries the day before the range, 31.05.2025, and has to be the first
        // in the file.
        QVERIFY(text.startsWith(from.addDays(-1).toString("yyyy/MM/dd") + " Начальные остатки\n"));
        // Entries are divided by a blank line, so the text up to the first one is the opening
        // entry. The search for cash is kept within it, because later entries name the same
        // account.
        const QString opening = text.section("\n\n", 0, 0);
        const auto m =
            QRegularExpression("\n    Баланс:50 Касса  (-?\\d+)\\.(\\d{4}) RUB").match(opening);
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(1).toLongLong() * 10000 + m.captured(2).toInt(), cashAtFrom);

        // The date fails before the export starts, code 2, so the journal written above is not at
        // stake.
        const Run bad = runTool({"export-ledger", demo_, out, "--from", "32.01.2026"});
        QCOMPARE(bad.code, 2);
        QVERIFY(bad.err.contains("Неверная дата --from «32.01.2026»"));
    }

    // The journal keeps the ledger's four decimals: ledger-cli and the ledger agree to the
    // ten-thousandth.
    void exportFourDecimals() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        // Two entries of 0.0049: rounded to two decimals each would be 0.00 and the sum 0.00,
        // while the ledger has 0.0098. Even a rounding of the sum alone would give 0.01. So a loss
        // of decimals anywhere changes the result.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(TestLedger::Exec(db,
                                      "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                      "DOCUMENT) VALUES ('2026-02-11', 5100, 6000, 0.0049, 1)"),
                     QString());
        }
        // Cast to text in the database, so the four decimals are compared as they are stored and
        // do not pass through a floating-point number.
        const QString balance =
            TestLedger::Scalar(db,
                               "SELECT CAST(LASTDBBALANCE - LASTCRBALANCE AS VARCHAR(30)) FROM "
                               "ACCOUNT WHERE ACCOUNT = 5100")
                .toString();
        TestLedger::Close(db);
        QCOMPARE(balance, QString("100.0098"));
        const QString out = dir.filePath("decimals.ledger");
        const Run r = runTool({"export-ledger", path, out});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        const QString text = fileText(out);
        // Both entries are to be found with their full amount, on the debit of 51 as well as with
        // a minus on the credit of 60.
        QCOMPARE(text.count(QRegularExpression("\n    Баланс:51 [^\n]*  0\\.0049 RUB\n")), 2);
        QCOMPARE(text.count(QRegularExpression("\n    Баланс:60 [^\n]*  -0\\.0049 RUB\n")), 2);

        const QString ledger = QStandardPaths::findExecutable("ledger");
        // The checks above need no other program and have been made by now; only the comparison
        // with ledger-cli is skipped where it is not installed.
        if (ledger.isEmpty()) {
            QSKIP("ledger-cli (Debian package ledger) is not installed");
        }
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // --flat gives each account in one line with its full name, which the pattern below relies
        // on. The last argument limits the report to account 51.
        p.start(ledger, {"-f", out, "balance", "--flat", "^Баланс:51"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        const QString report = QString::fromUtf8(p.readAllStandardOutput());
        const auto m = QRegularExpression("^\\s*(-?[0-9.]+) RUB\\s+Баланс:51 ").match(report);
        QVERIFY2(m.hasMatch(), qPrintable(report));
        // The balance computed from the journal by another program is the same text as the one
        // read from the database, "100.0098".
        QCOMPARE(m.captured(1), balance);
    }

    void exportReadByLedgerCli() {
        const QString ledger = QStandardPaths::findExecutable("ledger");
        if (ledger.isEmpty()) {
            QSKIP("ledger-cli (Debian package ledger) is not installed");
        }
        QTemporaryDir dir;
        const QString out = dir.filePath("demo.ledger");
        QCOMPARE(runTool({"export-ledger", demo_, out}).code, 0);
        QProcess p;
        // ledger-cli needs a working folder that exists.
        p.setWorkingDirectory(dir.path());
        // The pattern leaves out the off-balance accounts: they are posted on one side, and with
        // them the total would not be 0.
        p.start(ledger, {"-f", out, "balance", "^Баланс"});
        QVERIFY(p.waitForFinished(60000));
        // ledger-cli reports lines that it cannot read on its error output, so an empty one is
        // asked for in addition to the exit code.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // The last line of the report is the total of all accounts shown. It is 0 when the opening
        // balances and the entries balance, so nothing was lost on the way into the journal.
        QCOMPARE(lines.last().trimmed(), QString("0"));
    }
};

// Provides main() with a QCoreApplication, so no display is needed; applicationPid() and the
// QProcess calls are used under it. The class is declared in a source file, and so its moc output
// has to be included below.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
