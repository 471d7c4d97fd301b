// The database version check: comparisons component by component as text, the kind check,
// reading R_Version, the ledger's check after connecting, and the database properties window
// with a real upgrade run of the admin tool on a loopback server.
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>

#include "framework/db/DBConnect.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// Returns the path of the written script, or an empty string when the file cannot be opened or
// written. The file closes when the function returns, so its content is on disk before another
// process reads it. A script of the same name is overwritten.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        return QString();
    }
    return path;
}

// The EAnyError an action raises: "title|message".
QString anyErrorOf(const std::function<void()>& action) {
    // The order of the handlers matters: EAnyError is also caught as std::exception, so the
    // general handler placed first would take it and the title would be lost.
    try {
        action();
    } catch (const EAnyError& e) {
        return e.title() + "|" + e.message();
    } catch (const std::exception& e) {
        // The prefix keeps any other exception from matching an expected "title|message", so a
        // test sees the wrong kind of error as a mismatch.
        return "other: " + QString::fromUtf8(e.what());
    }
    return "(no error)";
}

// The command lines of the processes this one started and of theirs, by process id, as the
// system shows them to every user of the machine (arguments separated by blanks).
QMap<qint64, QString> childCommandLines() {
    // Maps each process id to the id of its parent. The whole table is read first because /proc
    // lists processes in no family order.
    QMap<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        // Entries of /proc that are not processes, such as "sys" or "self", leave this false and
        // are skipped. So are processes that ended before their stat file could be opened.
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray text = stat.readAll();
        // Searching for the last bracket copes with any name: "42 (a) b) S 7 1" leaves "S 7 1", so
        // rest[0] is the state and rest[1] the parent, 7. An empty read leaves a single empty
        // piece, which the size check drops.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) {
            parents.insert(pid, rest[1].toLongLong());
        }
    }
    std::set<qint64> ours{getpid()};
    // Repeats until a pass adds nothing, because the map runs by process id and a child can have a
    // lower id than its parent. With 100 starting 90 and 90 starting 80, the first pass adds 90,
    // the second 80, and the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (ours.count(it.value()) && !ours.count(it.key())) {
                ours.insert(it.key());
                grew = true;
            }
        }
    }
    QMap<qint64, QString> lines;
    for (qint64 pid : ours) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // This process is left out, since only what it started is of interest. The open fails for
        // a process that has ended since the table was read.
        if (pid != getpid() && cmdline.open(QIODevice::ReadOnly)) {
            QByteArray text = cmdline.readAll();
            // The system separates arguments by zero bytes. Turning them into blanks lets callers
            // search for text that spans two arguments, such as a program name followed by its
            // command.
            text.replace('\0', ' ');
            // A process that has ended but is not yet collected shows an empty line: it must not
            // replace what an earlier look saw.
            if (!text.isEmpty()) {
                lines.insert(pid, QString::fromLocal8Bit(text));
            }
        }
    }
    return lines;
}

// Whether the bytes hold the text in UTF-8, UTF-16 or the local encoding.
bool holds(const QByteArray& bytes, const QString& text) {
    // The raw 16-bit units in the machine's own byte order, two bytes for each, without a byte
    // order mark, so the text is found anywhere inside a UTF-16 file.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes.contains(text.toUtf8()) || bytes.contains(utf16) ||
           bytes.contains(text.toLocal8Bit());
}

}  // namespace

// Qt Test runs the private slots: initTestCase and cleanupTestCase once, init and cleanup around
// every test and every data row, and a slot ending in _data to supply the rows of its namesake.
// DBCode, DBVersion and DBCounter are globals that outlive a test, so each test sets or reads them
// anew before relying on them.
class TestDBVersion : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    ModuleHandle library = kNoModule;
    // Held by pointer so that init can build a new settings home for each test and cleanup can
    // remove it, while the test object itself lives for the whole run.
    std::unique_ptr<ScopedSettingsHome> home;

private slots:
    void initTestCase() {
        // Set before any test runs, replacing whatever value the environment of the machine had.
        qputenv("VESK_SYSTEM_ALIASES", QByteArray("/nonexistent/vesk/aliases.ini"));
        library = LoadResourceLibrary("DADUD.DLL", MainInstance());
    }
    void cleanupTestCase() { FreeResourceLibrary(library); }
    void init() { home = std::make_unique<ScopedSettingsHome>(); }
    // Runs even when a test stops early at a failed check. The responders and handlers capture
    // local variables of the test by reference, so they must be dropped before another test could
    // call them.
    void cleanup() {
        home.reset();
        DialogSeam::SetModalResponder({});
        ErrorReporting::SetHandler({});
    }

    // Each row gives the bounds, the version found and the expected refusal. An empty bound is not
    // checked. Components are compared from the left and the first difference decides.
    void versions_data() {
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        const QString older =
            "Ошибка проверки версии БД:|Требуется база данных версии 1.1.15 "
            "или выше.";
        QTest::newRow("equal to the lowest") << "1.1.15"
                                             << ""
                                             << "1.1.15"
                                             << "";
        QTest::newRow("one less") << "1.1.15"
                                  << ""
                                  << "1.1.14" << older;
        // The third components differ at their first character, and "9" sorts after "1", so 1.1.9
        // counts as newer than 1.1.15.
        QTest::newRow("9 is text after 15") << "1.1.15"
                                            << ""
                                            << "1.1.9"
                                            << "";
        // "100" and "15" share the "1"; then "0" sorts before "5", so 1.1.100 counts as older than
        // 1.1.15 and is refused.
        QTest::newRow("100 is text before 15") << "1.1.15"
                                               << ""
                                               << "1.1.100" << older;
        // Only the components both sides have are compared. 1 and 1 match, nothing is left of the
        // shorter version, and the result counts as equal.
        QTest::newRow("fewer components, equal so far") << "1.1.15"
                                                        << ""
                                                        << "1.1"
                                                        << "";
        QTest::newRow("more components") << "1.1.15"
                                         << ""
                                         << "1.1.15.2"
                                         << "";
        QTest::newRow("higher minor") << "1.1.15"
                                      << ""
                                      << "1.2"
                                      << "";
        // The second component decides, 0 being below 1, so the 99 that follows has no effect.
        QTest::newRow("older minor") << "1.1.15"
                                     << ""
                                     << "1.0.99" << older;
        QTest::newRow("case ignored") << "1.1.b"
                                      << ""
                                      << "1.1.B"
                                      << "";
        QTest::newRow("above the highest")
            << ""
            << "1.1.20"
            << "1.1.21"
            << "Ошибка проверки версии БД:|Требуется база данных версии 1.1.20 или ниже.";
        QTest::newRow("equal to the highest") << "1.1.15"
                                              << "1.1.20"
                                              << "1.1.20"
                                              << "";
        QTest::newRow("equal to the highest alone") << ""
                                                    << "1.1.20"
                                                    << "1.1.20"
                                                    << "";
        QTest::newRow("between") << "1.1.15"
                                 << "1.1.20"
                                 << "1.1.16"
                                 << "";
        // With both bounds empty even a text that is not a version is accepted, because nothing is
        // compared.
        QTest::newRow("no bounds") << ""
                                   << ""
                                   << "что угодно"
                                   << "";
        // The bounds contradict each other: 1.1.12 is below 1.1.15 and above 1.1.10, so both would
        // refuse it. The message must name the lowest version.
        QTest::newRow("below the lowest is told first") << "1.1.15"
                                                        << "1.1.10"
                                                        << "1.1.12" << older;
    }
    void versions() {
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        QFETCH(QString, version);
        QFETCH(QString, refusal);
        // CheckDBVersion takes only the bounds as arguments; the version it judges is this global.
        DBVersion = version;
        // The last argument chooses between returning false and raising an error. Both forms are
        // run on the same row, so they cannot drift apart.
        QCOMPARE(CheckDBVersion(lowest, highest, false), refusal.isEmpty());
        QCOMPARE(anyErrorOf([&] { CheckDBVersion(lowest, highest, true); }),
                 refusal.isEmpty() ? QString("(no error)") : refusal);
    }

    // The result is the sign of the first version against the second. Zero means only that no
    // shared component differs, so "1.1" and "1.1.15" give 0 without being the same version.
    void compareVersions() {
        QCOMPARE(CompareDBVersions("1.1.9", "1.1.15"), 1);
        QCOMPARE(CompareDBVersions("1.1.15", "1.1.9"), -1);
        QCOMPARE(CompareDBVersions("1.1", "1.1.15"), 0);
        QCOMPARE(CompareDBVersions("1.A", "1.a"), 0);
    }

    // The kind is compared without regard to case: "VESK" satisfies "vesk". The message names the
    // kind found first and the required one second, with a carriage return between the sentences
    // that the expected text must keep.
    void databaseKind() {
        DBCode = "VESK";
        QVERIFY(CheckDBCode("vesk", true));
        DBCode = "other";
        QVERIFY(!CheckDBCode("vesk", false));
        QCOMPARE(anyErrorOf([] { CheckDBCode("vesk", true); }),
                 QString("Ошибка проверки версии БД:|Программа не может работать с базами данных "
                         "типа other.\rТребуется БД типа vesk."));
    }

    void readVersion() {
        const QString path = TestLedger::FreshCopy(dir, "read.fdb");
        Database database;
        database.SetParams({"SERVER NAME=" + path});
        database.Open("SYSDBA", "");
        // Read by a separate query, so that the comparison with DBVersion below does not test
        // ReadDBVersion against itself.
        const QString shipped =
            TestData::Scalar(database, "SELECT VERSION FROM R_VERSION").toString();
        QCOMPARE(shipped, QString("1.1.20"));
        ReadDBVersion(database);
        QCOMPARE(DBCode, QString("vesk"));
        QCOMPARE(DBVersion, shipped);
        QCOMPARE(DBCounter, 0);
        QVERIFY(CheckDBVersion("1.1.15", QString(), false));
        // The globals hold what the last ReadDBVersion found, so a change in the table shows only
        // after another call: the counter goes from 0 to 3.
        TestData::Exec(database, "UPDATE R_VERSION SET COUNTER = 3");
        ReadDBVersion(database);
        QCOMPARE(DBCounter, 3);
        TestData::Exec(database, "DELETE FROM R_VERSION");
        QCOMPARE(TestData::ErrorOf([&] { ReadDBVersion(database); }),
                 QString("В таблице версии базы данных R_Version нет строки"));
        // A failed read must not leave the earlier "vesk" behind, or a later kind check would pass
        // on stale data.
        QCOMPARE(DBCode, QString());
    }

    // The ledger works with ledgers of its kind from 1.1.15 on; otherwise the connection is
    // closed again and the login fails with the check's message.
    void ledgerCheckAfterConnect_data() {
        // The update is a statement run on a fresh copy of the ledger before connecting; an empty
        // one leaves the copy as shipped. An empty refusal means the connection must succeed.
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("shipped ledger") << ""
                                        << "";
        // Ledgers not yet moved to the current structure still open.
        QTest::newRow("first shipped version") << "UPDATE R_VERSION SET VERSION = '1.1.15'"
                                               << "";
        QTest::newRow("previous version") << "UPDATE R_VERSION SET VERSION = '1.1.16'"
                                          << "";
        QTest::newRow("text order: 1.1.9 passes") << "UPDATE R_VERSION SET VERSION = '1.1.9'"
                                                  << "";
        QTest::newRow("too old") << "UPDATE R_VERSION SET VERSION = '1.1.14'"
                                 << "Ошибка проверки версии БД:|Требуется база данных версии "
                                    "1.1.15 или выше.";
        // Only the kind is changed. The version stays at the shipped 1.1.20, which meets the lower
        // bound, so the refusal can come from the kind check alone.
        QTest::newRow("another kind")
            << "UPDATE R_VERSION SET DBCODE = 'sklad'"
            << "Ошибка проверки версии БД:|Программа не может работать с базами данных типа "
               "sklad.\rТребуется БД типа vesk.";
    }
    void ledgerCheckAfterConnect() {
        QFETCH(QString, update);
        QFETCH(QString, refusal);
        const QString path = TestLedger::FreshCopy(dir, "check.fdb");
        // The change is made through a connection of its own, whose object is gone at the end of
        // the block, before the ledger connects.
        if (!update.isEmpty()) {
            Database admin;
            admin.SetParams({"SERVER NAME=" + path});
            admin.Open("SYSDBA", "");
            TestData::Exec(admin, update);
        }
        // Connect looks the database up by profile name, so the profile must be saved first.
        TProfile profile;
        profile.Name = "Учет";
        profile.Params = {"SERVER NAME=" + path, "USER NAME=SYSDBA"};
        Profiles::Save(profile);
        TDM1 dm;
        QCOMPARE(anyErrorOf([&] { dm.DBConnect->Connect("Учет", "SYSDBA", "x"); }),
                 refusal.isEmpty() ? QString("(no error)") : refusal);
        // Checked beside the error text because a refusal comes after the database has been
        // opened: the message alone would not show that the connection was closed again.
        QCOMPARE(dm.Vesk->Connected(), refusal.isEmpty());
    }

    void propertiesWindow() {
        const QString path = TestLedger::FreshCopy(dir, "props.fdb");
        TProfile profile;
        profile.Name = "Демо";
        // The user here differs on purpose from the SYSDBA that logs in below, so the window's
        // user field shows which of the two it takes: the profile's.
        profile.Params = {"SERVER NAME=" + path, "USER NAME=buh"};
        Profiles::Save(profile);
        Database database;
        database.SetAliasName("Демо");
        database.Open("SYSDBA", "");
        const QString version =
            TestData::Scalar(database, "SELECT VERSION FROM R_VERSION").toString();
        {
            // The first connected database when none is named.
            TFormDBInfo form;
            QCOMPARE(form.ShownDatabase(), &database);
            QCOMPARE(form.windowTitle(), QString("Свойства базы данных"));
            QCOMPARE(form.DBName->text(), QString("Демо"));
            QCOMPARE(form.DBType->text(), QString("INTRBASE, vesk"));
            QCOMPARE(form.DBPath->text(), path);
            QCOMPARE(form.DBVer->text(), version);
            QCOMPARE(form.DBUser->text(), QString("buh"));
            QCOMPARE(form.DBUpdate->toolTip(), QString("Обновить версию базы данных"));
        }
        // A counter above zero adds the number of commands still pending to the version text. A
        // new window is built after each change, so that it shows the table as it now stands.
        TestData::Exec(database, "UPDATE R_VERSION SET COUNTER = 3");
        {
            TFormDBInfo form(nullptr, &database);
            QCOMPARE(form.DBVer->text(), version + ", переход на след. версию [3 команд(ы)]");
        }
        // Without a row the window must still open and show the version as unknown, although
        // ReadDBVersion raises an error in that case.
        TestData::Exec(database, "DELETE FROM R_VERSION");
        {
            TFormDBInfo form(nullptr, &database);
            QCOMPARE(form.DBVer->text(), QString("Неизвестна"));
        }
    }

    // The upgrade through the admin tool on a server ledger: the password reaches the tool in
    // its environment only; when the tool ends the version is read again and the window
    // closes; a failed run is reported with the tool's output.
    void upgradeRun() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        FirebirdServer server;
        // An empty text means the server runs; otherwise it holds the reason, which becomes the
        // failure message.
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString path = server.copyLedger("upgrade.fdb");
        TProfile profile;
        profile.Name = "Сервер учета";
        profile.Params = {"SERVER NAME=" + server.databaseName(path), "USER NAME=SYSDBA"};
        Profiles::Save(profile);
        Database database;
        database.SetAliasName(profile.Name);
        database.Open(server.user(), server.password());

        QString script = writeScript(dir, "to 7.0.0.rSql",
                                     "-- VERSION 7.0.0\nCREATE TABLE T_UPGRADED (ID INTEGER);\n");
        // The script is captured by reference: assigning another path later changes what the next
        // file dialog selects. Dialogs other than the file dialog are rejected, so that none waits
        // for a user.
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files) {
                return int(QDialog::Rejected);
            }
            files->selectFile(script);
            return int(QDialog::Accepted);
        });
        QStringList reported;
        // Keeps the description beside the message, since the tool's output is expected there when
        // a run fails.
        ErrorReporting::SetHandler([&](const std::exception& e) {
            const auto* any = dynamic_cast<const EAnyError*>(&e);
            reported << (any ? any->message() + "|" + any->description()
                             : QString::fromUtf8(e.what()));
        });
        TFormDBInfo form(nullptr, &database, server.password());
        form.Launcher->TimerInterval = 50;
        // The click opens the file dialog, which the responder answers at once, and starts the
        // tool. It returns while the tool is still running, so the arguments, the environment and
        // the disabled button can be checked in between.
        form.DBUpdate->click();
        // Checked before waiting, so that a failed start shows its message at once.
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
        QVERIFY(!form.Launcher->Arguments.join(' ').contains(server.password()));
        QCOMPARE(form.Launcher->Arguments, (QStringList{"upgrade", script, "-alias", "Сервер учета",
                                                        "-user", "SYSDBA", "-v"}));
        QVERIFY(form.Launcher->Environment.contains("ISC_PASSWORD=" + server.password()));
        QVERIFY(!form.DBUpdate->isEnabled());
        // The button is enabled again when the run has ended, which makes it the signal to wait
        // for. The macro keeps processing events meanwhile, for up to 120 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(form.DBUpdate->isEnabled(), 120000);
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
        QCOMPARE(form.DBVer->text(), QString("7.0.0"));
        // The window has closed itself with this result, but the object lives on in this function
        // and is used again for the second upgrade.
        QCOMPARE(form.result(), int(mrCancel));
        // Looks for the table itself, because a new version number alone would not prove that the
        // script was carried out. The system table stores unquoted names in upper case.
        QCOMPARE(TestData::Scalar(database,
                                  "SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                  "RDB$RELATION_NAME = 'T_UPGRADED'")
                     .toInt(),
                 1);

        // The second command fails: the run is reported, one command stays pending.
        script = writeScript(dir, "to 8.0.0.rSql",
                             "-- VERSION 8.0.0\nCREATE TABLE T_FIRST (ID INTEGER);\n"
                             "CREATE TABLE T_UPGRADED (ID INTEGER);\n");
        // T_FIRST is created, then T_UPGRADED fails because the first upgrade already made it. One
        // of two commands is done, so the version stays 7.0.0 with 2 - 1 = 1 command pending.
        form.DBUpdate->click();
        QTRY_VERIFY_WITH_TIMEOUT(form.DBUpdate->isEnabled(), 120000);
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported[0].startsWith("Структура базы данных не обновлена.|"),
                 qPrintable(reported[0]));
        QVERIFY2(reported[0].contains("Команда 2 из 2 не выполнена"), qPrintable(reported[0]));
        QCOMPARE(form.DBVer->text(), QString("7.0.0, переход на след. версию [1 команд(ы)]"));
    }

    // A password typed into the login dialog of a server ledger (the server checks it) goes to
    // the server and to the upgrade's environment only. After a login with a wrong and then
    // the right password, an upgrade through the admin tool, a failed upgrade and other error
    // reports written to the error log, and the settings exported, the password is in no file
    // of the settings folder (the registry store, the profiles), not in the error log, the
    // exported settings, the texts of the reports, the tool's arguments and output, nor on the
    // command line of any process started meanwhile.
    void passwordLeftNowhere() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        FirebirdServer server;
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString path = server.copyLedger("secret.fdb");
        // A text distinctive enough not to occur by chance, so finding it in a file or a report
        // means that the password was written there.
        const QString secret = QStringLiteral("Qz8-vesk-Tajna-5173");
        {
            LedgerConnection admin = server.connect(path, server.user(), server.password());
            QVERIFY(admin.Connected());
            QCOMPARE(TestLedger::Exec(
                         admin, "ALTER USER SYSDBA PASSWORD '" + secret + "' USING PLUGIN Srp"),
                     QString());
            TestLedger::Close(admin);
        }
        // The server checks it: the old one no longer logs in.
        QVERIFY(!server.connect(path, server.user(), server.password()).Connected());
        TProfile profile;
        profile.Name = "Сервер учета";
        profile.Params = {"SERVER NAME=" + server.databaseName(path), "USER NAME=SYSDBA"};
        Profiles::Save(profile);
        // Points to a ledger file that was never created. It is used further down to make a
        // connection fail although the password is right.
        TProfile gone = profile;
        gone.Name = "Архив учета";
        gone.Params = {"SERVER NAME=" + server.databaseName(path + ".gone"), "USER NAME=SYSDBA"};
        Profiles::Save(gone);

        // Lies outside the settings home, so the log and the exported settings are not found by
        // walking that folder and are added to the search by name.
        QTemporaryDir files;
        const QString log = files.filePath("errors.log");
        TErrorHandler handler;
        handler.LogFile = log;
        InstallErrorHandler(&handler);
        QStringList reports;
        QString script;
        // The counting loop keeps the tool busy long enough for its command line to be seen. The
        // terminator is changed around the block because the block contains semicolons of its own.
        const QString good = writeScript(
            files, "to 7.0.0.rSql",
            "-- VERSION 7.0.0\nSET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE "
            "(I < 3000000) DO I = I + 1; END^\nSET TERM ; ^\nCREATE TABLE T_UPGRADED (ID "
            "INTEGER);\n");
        const QString failing = writeScript(files, "to 8.0.0.rSql",
                                            "-- VERSION 8.0.0\nCREATE TABLE T_FIRST (ID INTEGER);\n"
                                            "CREATE TABLE T_UPGRADED (ID INTEGER);\n");
        QVERIFY(!good.isEmpty() && !failing.isEmpty());
        // The wrong password holds only the first three characters of the right one, so a report
        // quoting it could not be mistaken for the right one in the search.
        QStringList typed = {"wrong-" + secret.left(3), secret};
        // Answers every dialog of the test. It can be entered again while it runs: a refused
        // password brings up an error report while the login dialog is still being answered.
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            if (auto* report = qobject_cast<TrFormErrorMes*>(&dialog)) {
                // Gathers all the texts of the report, title and details included, so that the
                // later search covers everything a user could see.
                reports << report->windowTitle() + '\n' + report->LError->text() + '\n' +
                               report->LMessage->text() + '\n' + report->MError->toPlainText();
                return int(mrOk);
            }
            if (auto* login = qobject_cast<TrPasswordDlg*>(&dialog)) {
                login->CBAlias->setCurrentIndex(login->CBAlias->findText(profile.Name));
                // Types the passwords in turn into the same dialog. A refused one leaves the
                // result other than mrOk and the loop goes on; the accepted one ends it.
                for (const QString& password : typed) {
                    login->EditPassword->setText(password);
                    login->OKBtn->click();
                    if (login->result() == mrOk) {
                        break;
                    }
                }
                return login->result();
            }
            if (auto* open = qobject_cast<QFileDialog*>(&dialog)) {
                open->selectFile(script);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });

        Database database;
        TrDBConnect connect;
        connect.SetDatabase(&database);
        connect.SetRegKey("\\Software\\Brovan\\Vesk\\Zezodeza");
        QVERIFY(connect.Login());
        QVERIFY(database.Connected());
        QCOMPARE(reports.size(), 1);  // the wrong password, refused by the server
        QVERIFY2(reports[0].contains("Your user name and password are not defined"),
                 qPrintable(reports[0]));

        // The upgrade, watched while it runs: its command line as every user sees it.
        TFormDBInfo form(nullptr, &database, connect.Password);
        form.Launcher->TimerInterval = 50;
        QMap<qint64, QString> commandLines;
        // Hooks into the process before it starts, so that the first look at the command lines is
        // taken the moment the tool runs. A short run could otherwise end between two polls.
        form.Launcher->BeforeLaunch = [&](TLauncher&, QProcess& process) {
            QObject::connect(&process, &QProcess::started, &process,
                             [&] { commandLines.insert(childCommandLines()); });
        };
        script = good;
        form.DBUpdate->click();
        QVERIFY(!form.DBUpdate->isEnabled());
        // The comma expression takes another look at the processes on each poll and then yields
        // the state of the button. Later looks are merged into the map, so processes that have
        // ended stay recorded.
        QTRY_VERIFY_WITH_TIMEOUT(
            (commandLines.insert(childCommandLines()), form.DBUpdate->isEnabled()), 120000);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(form.DBVer->text(), QString("7.0.0"));
        // Copied now because the same launcher is used for the failing run, and the search must
        // cover the output of both runs.
        const QString toolOutput = form.Launcher->Output();
        const QStringList arguments = form.Launcher->Arguments;
        script = failing;
        form.DBUpdate->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            (commandLines.insert(childCommandLines()), form.DBUpdate->isEnabled()), 120000);
        QCOMPARE(reports.size(), 2);
        QVERIFY2(reports[1].contains("Команда 2 из 2 не выполнена"), qPrintable(reports[1]));
        // The tool was seen running, with its arguments.
        QStringList tools;
        // Without this the check of the command lines could pass simply because the tool was never
        // caught running.
        for (const QString& line : commandLines) {
            if (line.contains("vesk-admin upgrade")) {
                tools << line;
            }
        }
        QVERIFY2(!tools.isEmpty(), qPrintable(QStringList(commandLines.values()).join('\n')));

        // More reports: a server error on the connection, and the right password for a ledger
        // that is not there.
        Guarded([&] { TestData::Exec(database, "SELECT * FROM NO_SUCH_TABLE"); });
        // Guarded hands the error to the installed handler instead of letting it leave the test.
        // With the login, the failed upgrade and the query before it, this makes four reports.
        Guarded([&] { connect.Connect(gone.Name, "SYSDBA", secret); });
        QCOMPARE(reports.size(), 4);
        // The handler is a local variable, so it is uninstalled before it goes out of scope. Its
        // last message and description stay readable for the checks below.
        InstallErrorHandler(nullptr);

        const QString exported = files.filePath("settings.reg");
        SettingsStore::forDefaultFile()->exportKey(FrameworkSettings::RegistryRoot(), exported);

        QMap<QString, QByteArray> written;  // every file written, by path
        // Hidden files and subfolders are included, so no file is passed over because of its name
        // or depth. One that cannot be opened fails the test instead of being skipped.
        for (QDirIterator it(home->path(), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString file = it.next();
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            written.insert(file, f.readAll());
        }
        for (const QString& file : {log, exported}) {
            QFile f(file);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
            written.insert(file, f.readAll());
        }
        // What the search must see for it to mean anything.
        const QString registry = SettingsStore::defaultFileName();
        QVERIFY2(written.contains(registry), qPrintable(registry));
        QVERIFY(holds(written[registry], "Сервер учета"));
        QVERIFY(holds(written[exported], "SYSDBA"));
        QVERIFY(holds(written[log], "NO_SUCH_TABLE"));
        QVERIFY(holds(written[log], "Команда 2 из 2 не выполнена"));
        // The log, the export and the registry store make three; at least one more file must have
        // been found in the settings home.
        QVERIFY(written.size() >= 4);

        // Each file is searched for the password in all three encodings that holds() knows, since
        // the files need not share one.
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QVERIFY2(!holds(it.value(), secret), qPrintable("the password is in " + it.key()));
        }
        for (const QString& report : reports) {
            QVERIFY2(!report.contains(secret), qPrintable(report));
        }
        // The handler also keeps the last error in memory, apart from the log and the dialogs, so
        // that is searched as well.
        QVERIFY(!(handler.Message + handler.Description.join('\n')).contains(secret));
        QVERIFY(!arguments.join(' ').contains(secret));
        QVERIFY(!form.Launcher->Arguments.join(' ').contains(secret));
        QVERIFY2(!(toolOutput + form.Launcher->Output()).contains(secret), qPrintable(toolOutput));
        for (const QString& line : commandLines) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
        // It did reach the tool, through its environment alone.
        QVERIFY(form.Launcher->Environment.contains("ISC_PASSWORD=" + secret));
    }
};

// Supplies main() and runs the slots. The class is declared in a source file, so its generated
// meta-object code has to be included after it.
QTEST_MAIN(TestDBVersion)
#include "tst_dbversion.moc"
