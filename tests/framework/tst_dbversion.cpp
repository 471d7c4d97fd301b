// The database version check: comparisons component by component as text, the kind check,
// reading R_Version, the ledger's check after connecting, and the database properties window
// with a real upgrade run of the admin tool on a loopback server.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "framework/db/DBConnect.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/resources/Resources.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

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
    try {
        action();
    } catch (const EAnyError& e) {
        return e.title() + "|" + e.message();
    } catch (const std::exception& e) {
        return "other: " + QString::fromUtf8(e.what());
    }
    return "(no error)";
}

}  // namespace

class TestDBVersion : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    ModuleHandle library = kNoModule;
    std::unique_ptr<ScopedSettingsHome> home;

private slots:
    void initTestCase() {
        qputenv("VESK_SYSTEM_ALIASES", QByteArray("/nonexistent/vesk/aliases.ini"));
        library = LoadResourceLibrary("DADUD.DLL", MainInstance());
    }
    void cleanupTestCase() { FreeResourceLibrary(library); }
    void init() { home = std::make_unique<ScopedSettingsHome>(); }
    void cleanup() {
        home.reset();
        DialogSeam::SetModalResponder({});
        ErrorReporting::SetHandler({});
    }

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
        QTest::newRow("9 is text after 15") << "1.1.15"
                                            << ""
                                            << "1.1.9"
                                            << "";
        QTest::newRow("100 is text before 15") << "1.1.15"
                                               << ""
                                               << "1.1.100" << older;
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
        QTest::newRow("no bounds") << ""
                                   << ""
                                   << "что угодно"
                                   << "";
        QTest::newRow("below the lowest is told first") << "1.1.15"
                                                        << "1.1.10"
                                                        << "1.1.12" << older;
    }
    void versions() {
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        QFETCH(QString, version);
        QFETCH(QString, refusal);
        DBVersion = version;
        QCOMPARE(CheckDBVersion(lowest, highest, false), refusal.isEmpty());
        QCOMPARE(anyErrorOf([&] { CheckDBVersion(lowest, highest, true); }),
                 refusal.isEmpty() ? QString("(no error)") : refusal);
    }

    void compareVersions() {
        QCOMPARE(CompareDBVersions("1.1.9", "1.1.15"), 1);
        QCOMPARE(CompareDBVersions("1.1.15", "1.1.9"), -1);
        QCOMPARE(CompareDBVersions("1.1", "1.1.15"), 0);
        QCOMPARE(CompareDBVersions("1.A", "1.a"), 0);
    }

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
        const QString shipped =
            TestData::Scalar(database, "SELECT VERSION FROM R_VERSION").toString();
        ReadDBVersion(database);
        QCOMPARE(DBCode, QString("vesk"));
        QCOMPARE(DBVersion, shipped);
        QCOMPARE(DBCounter, 0);
        QVERIFY(CheckDBVersion("1.1.15", QString(), false));
        TestData::Exec(database, "UPDATE R_VERSION SET COUNTER = 3");
        ReadDBVersion(database);
        QCOMPARE(DBCounter, 3);
        TestData::Exec(database, "DELETE FROM R_VERSION");
        QCOMPARE(TestData::ErrorOf([&] { ReadDBVersion(database); }),
                 QString("В таблице версии базы данных R_Version нет строки"));
        QCOMPARE(DBCode, QString());
    }

    // The ledger works with ledgers of its kind from 1.1.15 on; otherwise the connection is
    // closed again and the login fails with the check's message.
    void ledgerCheckAfterConnect_data() {
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("shipped ledger") << ""
                                        << "";
        QTest::newRow("text order: 1.1.9 passes") << "UPDATE R_VERSION SET VERSION = '1.1.9'"
                                                  << "";
        QTest::newRow("too old") << "UPDATE R_VERSION SET VERSION = '1.1.14'"
                                 << "Ошибка проверки версии БД:|Требуется база данных версии "
                                    "1.1.15 или выше.";
        QTest::newRow("another kind")
            << "UPDATE R_VERSION SET DBCODE = 'sklad'"
            << "Ошибка проверки версии БД:|Программа не может работать с базами данных типа "
               "sklad.\rТребуется БД типа vesk.";
    }
    void ledgerCheckAfterConnect() {
        QFETCH(QString, update);
        QFETCH(QString, refusal);
        const QString path = TestLedger::FreshCopy(dir, "check.fdb");
        if (!update.isEmpty()) {
            Database admin;
            admin.SetParams({"SERVER NAME=" + path});
            admin.Open("SYSDBA", "");
            TestData::Exec(admin, update);
        }
        TProfile profile;
        profile.Name = "Учет";
        profile.Params = {"SERVER NAME=" + path, "USER NAME=SYSDBA"};
        Profiles::Save(profile);
        TDM1 dm;
        QCOMPARE(anyErrorOf([&] { dm.DBConnect->Connect("Учет", "SYSDBA", "x"); }),
                 refusal.isEmpty() ? QString("(no error)") : refusal);
        QCOMPARE(dm.Vesk->Connected(), refusal.isEmpty());
    }

    void propertiesWindow() {
        const QString path = TestLedger::FreshCopy(dir, "props.fdb");
        TProfile profile;
        profile.Name = "Демо";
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
        TestData::Exec(database, "UPDATE R_VERSION SET COUNTER = 3");
        {
            TFormDBInfo form(nullptr, &database);
            QCOMPARE(form.DBVer->text(), version + ", переход на след. версию [3 команд(ы)]");
        }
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
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files) {
                return int(QDialog::Rejected);
            }
            files->selectFile(script);
            return int(QDialog::Accepted);
        });
        QStringList reported;
        ErrorReporting::SetHandler([&](const std::exception& e) {
            const auto* any = dynamic_cast<const EAnyError*>(&e);
            reported << (any ? any->message() + "|" + any->description()
                             : QString::fromUtf8(e.what()));
        });
        TFormDBInfo form(nullptr, &database, server.password());
        form.Launcher->TimerInterval = 50;
        form.DBUpdate->click();
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
        QVERIFY(!form.Launcher->Arguments.join(' ').contains(server.password()));
        QCOMPARE(form.Launcher->Arguments, (QStringList{"upgrade", script, "-alias", "Сервер учета",
                                                        "-user", "SYSDBA", "-v"}));
        QVERIFY(form.Launcher->Environment.contains("ISC_PASSWORD=" + server.password()));
        QVERIFY(!form.DBUpdate->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form.DBUpdate->isEnabled(), 120000);
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
        QCOMPARE(form.DBVer->text(), QString("7.0.0"));
        QCOMPARE(form.result(), int(mrCancel));
        QCOMPARE(TestData::Scalar(database,
                                  "SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                  "RDB$RELATION_NAME = 'T_UPGRADED'")
                     .toInt(),
                 1);

        // The second command fails: the run is reported, one command stays pending.
        script = writeScript(dir, "to 8.0.0.rSql",
                             "-- VERSION 8.0.0\nCREATE TABLE T_FIRST (ID INTEGER);\n"
                             "CREATE TABLE T_UPGRADED (ID INTEGER);\n");
        form.DBUpdate->click();
        QTRY_VERIFY_WITH_TIMEOUT(form.DBUpdate->isEnabled(), 120000);
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported[0].startsWith("Структура базы данных не обновлена.|"),
                 qPrintable(reported[0]));
        QVERIFY2(reported[0].contains("Команда 2 из 2 не выполнена"), qPrintable(reported[0]));
        QCOMPARE(form.DBVer->text(), QString("7.0.0, переход на след. версию [1 команд(ы)]"));
    }
};

QTEST_MAIN(TestDBVersion)
#include "tst_dbversion.moc"
