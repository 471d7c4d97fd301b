// The ledger connection: connecting by profile to an embedded file and through a real server,
// the refusals with their Russian texts, the server's errors as EDBEngineError, the after-connect
// handler, explicit transactions, closing the data sets registered on it, the accountants' role,
// and that the password is used for the connect only.
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "framework/db/ServerMessages.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/data/SqlResult.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

namespace {

// Returns the error by value so that one refusal can be checked from several sides: texts, native
// code, SQL code. Both fallbacks also hold exactly one entry, so callers may index Errors()[0]
// even when the action threw another class or nothing at all; the comparison then fails and the
// entry's text tells which of the two happened.
template <typename Action>
EDBEngineError engineError(Action&& action) {
    try {
        action();
    } catch (const EDBEngineError& e) {
        // Handlers are tried in order, so an engine error leaves here unchanged before the general
        // handler below can wrap it as a wrong class.
        return e;
    } catch (const Exception& e) {
        return EDBEngineError(
            {TDBError{QStringLiteral("wrong class %1: %2")
                          .arg(QString::fromLatin1(e.className()), e.message())}});
    }
    // Reached only when the action returned normally.
    return EDBEngineError({TDBError{QStringLiteral("(no error)")}});
}

// Saving a name a second time must replace the first set: missingFile() relies on this when it
// corrects the profile and opens again under the same alias.
void saveProfile(const QString& name, const QString& driver, const QStringList& params) {
    TProfile profile;
    profile.Name = name;
    profile.Driver = driver;
    profile.Params = params;
    Profiles::Save(profile);
}

// Reads through the Database under test, inside whatever transaction or snapshot it holds at the
// moment. TestLedger::Scalar is the counterpart for a separate LedgerConnection, used to look at
// the ledger from outside.
QVariant scalar(Database& database, const QString& sql) {
    return TestData::Scalar(database, sql);
}

void exec(Database& database, const QString& sql) {
    TestData::Exec(database, sql);
}

// The translations are checked against the errors.ini lying in the binaries' folder, not against a
// copy in the test, so a changed wording there has to be changed in the expectations here too.
QString shippedMessages() {
    return QDir(BinDir()).filePath(QStringLiteral("errors.ini"));
}

// A data set as far as the database sees it: counts the closings and may do more meanwhile.
class Client : public DatabaseClient {
public:
    int closings = 0;
    // Optional. It runs after the counter has gone up, so a client whose hook throws still shows
    // one closing.
    std::function<void()> onClosing;
    void DatabaseClosing() override {
        ++closings;
        // Calling an empty std::function throws std::bad_function_call, which would look like a
        // data set that fails to close.
        if (onClosing) {
            onClosing();
        }
    }
};

// Counts exactly the row that kInsertDivision adds, so the result tells whether a given connection
// sees that insert: 0 before it or after a rollback, 1 once it is visible.
const QString kDivisions =
    QStringLiteral("SELECT COUNT(*) FROM DIVISION WHERE DIVNUMBER = 99 AND TYPE = 'B'");
const QString kInsertDivision =
    QStringLiteral("INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 99, 'Проверка')");

}  // namespace

class TestDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir system_;
    // Held by pointer because every test and every data row gets a new directory: init() fills it
    // and cleanup() removes it together with the ledger in it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScopedSettingsHome> home_;
    // A database name in the form SERVER NAME takes, not necessarily a bare path; server() goes
    // through TestLedger::FileOf() when it needs the file itself.
    QString ledger_;

    // Fills in the placeholders of the data rows. Qt Test runs a _data function before init(),
    // when this row's directory and ledger do not exist yet, so the rows can only carry @LEDGER@
    // and @MISSING@. Call it between init() and cleanup() only: dir_ is dereferenced even if the
    // text has no placeholder.
    QString expand(QString text) const {
        return text.replace(QLatin1String("@LEDGER@"), ledger_)
            .replace(QLatin1String("@MISSING@"),
                     TestLedger::DatabaseName(dir_->filePath(QStringLiteral("none.fdb"))));
    }
    // Lines without a placeholder pass unchanged, for example "USER NAME=SYSDBA".
    QStringList expand(const QStringList& list) const {
        QStringList result;
        for (const QString& line : list) {
            result.append(expand(line));
        }
        return result;
    }

    // A database on the fresh ledger through profile "Учет", as SYSDBA.
    void openLedger(Database& database) {
        saveProfile(QStringLiteral("Учет"), QStringLiteral("INTRBASE"),
                    {"SERVER NAME=" + ledger_, QStringLiteral("USER NAME=SYSDBA")});
        database.SetAliasName(QStringLiteral("Учет"));
        // The empty user name leaves the choice to the profile, here SYSDBA. The alias stays set
        // on the object, so tests can close and call Open() again without repeating this setup.
        database.Open(QString(), TestLedger::Password());
    }

private slots:
    // Runs once, before the first data function. The file named here is never created, and the
    // variable stays in force for the whole run.
    void initTestCase() {
        // No system-wide profiles of this machine take part.
        qputenv("VESK_SYSTEM_ALIASES", system_.filePath(QStringLiteral("none.ini")).toLocal8Bit());
    }

    // Runs before every data row as well, so no row sees the profiles or ledger changes of
    // another. The directory has to exist before FreshCopy() puts the ledger into it.
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        ledger_ = TestLedger::FreshCopy(*dir_);
    }

    // Emptying the pointers here also matters for the next init(): make_unique builds the new
    // object before the assignment destroys the old one, so without this reset two settings homes
    // would be alive at once. ledger_ keeps its text but names a file that is gone.
    void cleanup() {
        home_.reset();
        dir_.reset();
    }

    // An empty profile list means that no profile is saved for the row. The profile is saved as
    // "Учет" whatever the alias column says, which is what lets the second row test the lookup.
    void openByProfile_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QStringList>("profile");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("profile") << "Учет"
                                 << QStringList{"SERVER NAME=@LEDGER@", "USER NAME=SYSDBA"}
                                 << QStringList{};
        QTest::newRow("alias in other case")
            << "УЧЕТ" << QStringList{"SERVER NAME=@LEDGER@", "USER NAME=SYSDBA"} << QStringList{};
        // Both lines of the profile are wrong on purpose: if either won, the connect would go to a
        // missing file or as another user. The lower-case "server name" also shows that keys are
        // matched without regard to case.
        QTest::newRow("params win over the profile")
            << "Учет" << QStringList{"SERVER NAME=@MISSING@", "USER NAME=ADMIN"}
            << QStringList{"server name=@LEDGER@", "USER NAME=SYSDBA"};
        QTest::newRow("params without a profile")
            << "" << QStringList{} << QStringList{"SERVER NAME=@LEDGER@", "USER NAME=sysdba"};
        // An alias without a profile is accepted here because the parameters name the database.
        // With no SERVER NAME either, the same situation is the first refusal in
        // openRefused_data().
        QTest::newRow("params naming the database, alias without a profile")
            << "IBTest" << QStringList{} << QStringList{"SERVER NAME=@LEDGER@", "USER NAME=SYSDBA"};
    }
    void openByProfile() {
        QFETCH(QString, alias);
        QFETCH(QStringList, profile);
        QFETCH(QStringList, params);
        if (!profile.isEmpty()) {
            saveProfile(QStringLiteral("Учет"), QStringLiteral("INTRBASE"), expand(profile));
        }
        Database database;
        database.SetAliasName(alias);
        // Set for every row, with an empty list where the row has no parameters of its own.
        database.SetParams(expand(params));
        database.Open(QString(), TestLedger::Password());
        QVERIFY(database.Connected());
        QVERIFY(database.Connection().Attached());
        QCOMPARE(database.DatabaseName(), ledger_);
        // Compared in upper case because one row logs in as "sysdba".
        QCOMPARE(database.UserName().toUpper(), QStringLiteral("SYSDBA"));
        // Embedded no host (the loopback server's otherwise); the texts travel as UTF8
        // (character set 4); SYSDBA needs no role.
        QCOMPARE(database.ConnectedTo().Host,
                 TestLedger::OnServer() ? QStringLiteral("127.0.0.1") : QString());
        QCOMPARE(scalar(database,
                        "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                        "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                     .toInt(),
                 4);
        // Trimmed because the server may pad the value with blanks on the right.
        QCOMPARE(scalar(database, "SELECT CURRENT_ROLE FROM RDB$DATABASE").toString().trimmed(),
                 QStringLiteral("NONE"));
        // The Cyrillic word travels both ways, in the statement's text and in the result, so a
        // wrong character set in either direction would show.
        QCOMPARE(scalar(database, "SELECT CAST('Счет' AS VARCHAR(10)) FROM RDB$DATABASE"),
                 QVariant(QStringLiteral("Счет")));
        // After closing, Connection() has to throw rather than hand out the ended connection.
        database.Close();
        QVERIFY(!database.Connected());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.Connection());
    }

    // An empty driver means that no profile is saved. The expected texts are compared in full, so
    // each row also fixes which check comes first when several could fail.
    void openRefused_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QStringList>("profile");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no such profile")
            << "Нет такого"
            << "" << QStringList{} << QStringList{} << "Псевдоним базы данных Нет такого не найден";
        // This profile has no SERVER NAME either, yet the driver is what gets reported: the driver
        // is checked before the database name.
        QTest::newRow("local tables") << "Учет"
                                      << "STANDARD" << QStringList{"PATH=/tmp"} << QStringList{}
                                      << "Псевдоним базы данных Учет описывает локальные таблицы "
                                         "(драйвер STANDARD): подключение к ним не "
                                         "поддерживается, нужен драйвер INTRBASE";
        QTest::newRow("no server name")
            << "Учет"
            << "INTRBASE" << QStringList{"USER NAME=SYSDBA"} << QStringList{}
            << "В псевдониме базы данных Учет не задан параметр SERVER NAME (файл базы данных или "
               "сервер:/путь)";
        QTest::newRow("neither profile nor server name")
            << ""
            << "" << QStringList{} << QStringList{"USER NAME=SYSDBA"}
            << "Не задан псевдоним базы данных";
        // The profile's own name is good, so the refusal also proves that the parameter replaced
        // it. The text splits into host "buh", port "порт" and a path, and the port is not a
        // number.
        QTest::newRow("bad server name")
            << "Учет"
            << "INTRBASE" << QStringList{"SERVER NAME=@LEDGER@"}
            << QStringList{"SERVER NAME=buh/порт:/data/ledger.fdb"}
            << "Неверное имя базы данных «buh/порт:/data/ledger.fdb»: ожидается путь к файлу "
               "базы данных или сервер[/порт]:/путь";
    }
    // No row gets as far as a login, so the empty password never matters. The class must be
    // EDatabaseError itself, since these refusals come from the checks on the settings and not
    // from the server.
    void openRefused() {
        QFETCH(QString, alias);
        QFETCH(QString, driver);
        QFETCH(QStringList, profile);
        QFETCH(QStringList, params);
        QFETCH(QString, expected);
        if (!driver.isEmpty()) {
            saveProfile(alias, driver, expand(profile));
        }
        Database database;
        database.SetAliasName(alias);
        // Passed without expand(): the parameters in these rows hold no placeholders.
        database.SetParams(params);
        const Failure f = FailureOf([&] { database.Open(QStringLiteral("SYSDBA"), QString()); });
        QCOMPARE(f.className, QStringLiteral("EDatabaseError"));
        QCOMPARE(f.message, expected);
        QVERIFY(!database.Connected());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.Connection());
    }

    // Port -1 means that none was given. In the rows marked false the host, port and path columns
    // are only fillers and are never compared.
    void serverNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("embedded file") << "/var/lib/vesk/ledger.fdb"
                                       << "" << -1 << "/var/lib/vesk/ledger.fdb" << true;
        QTest::newRow("embedded relative") << "ledger.fdb"
                                           << "" << -1 << "ledger.fdb" << true;
        // A leading slash makes the whole text a local path, so the colon belongs to the file name
        // and does not cut off a host.
        QTest::newRow("file with a colon") << "/data/a:b.fdb"
                                           << "" << -1 << "/data/a:b.fdb" << true;
        QTest::newRow("host") << "buh:/data/ledger.fdb"
                              << "buh" << -1 << "/data/ledger.fdb" << true;
        QTest::newRow("host and port") << "192.168.0.5/3051:/data/ledger.fdb"
                                       << "192.168.0.5" << 3051 << "/data/ledger.fdb" << true;
        // Blanks are dropped around each part and not just at the ends: the result is "buh", 3050
        // and "/x.fdb".
        QTest::newRow("blanks around") << "  buh / 3050 : /x.fdb "
                                       << "buh" << 3050 << "/x.fdb" << true;
        // After a host the rest need not be a path with a slash; it may be a name that the server
        // resolves.
        QTest::newRow("server alias") << "buh:ledger"
                                      << "buh" << -1 << "ledger" << true;
        QTest::newRow("empty") << "  "
                               << "" << -1 << "" << false;
        QTest::newRow("no host") << ":/x.fdb"
                                 << "" << -1 << "" << false;
        QTest::newRow("no path") << "buh:"
                                 << "" << -1 << "" << false;
        QTest::newRow("empty port") << "buh/:/x.fdb"
                                    << "" << -1 << "" << false;
        // 0 and, in the next row, 70000 lie on either side of the TCP port range 1 to 65535.
        QTest::newRow("port zero") << "buh/0:/x.fdb"
                                   << "" << -1 << "" << false;
        QTest::newRow("port too big") << "buh/70000:/x.fdb"
                                      << "" << -1 << "" << false;
        QTest::newRow("port not a number") << "buh/порт:/x.fdb"
                                           << "" << -1 << "" << false;
        QTest::newRow("blank in host") << "my host:/x.fdb"
                                       << "" << -1 << "" << false;
    }
    // ParseServerName() is static, so the splitting is tested without a Database object or a
    // connection.
    void serverNames() {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, path);
        QFETCH(bool, valid);
        if (!valid) {
            const Failure f = FailureOf([&] { Database::ParseServerName(text); });
            QCOMPARE(f.className, QStringLiteral("EDatabaseError"));
            // The message quotes the text as it was given, untrimmed: for the "empty" row the two
            // blanks stand between the quotation marks.
            QCOMPARE(f.message, QStringLiteral("Неверное имя базы данных «%1»: ожидается путь к "
                                               "файлу базы данных или сервер[/порт]:/путь")
                                    .arg(text));
            return;
        }
        const Database::ServerName name = Database::ParseServerName(text);
        QCOMPARE(name.Host, host);
        QCOMPARE(name.Port, port);
        QCOMPARE(name.Path, path);
    }

    // Every message of the server's status is an entry of its own, kept whole: the file name in
    // the first holds a " - " itself.
    void missingFile() {
        // The " - " in the name would break the first entry in two if the status were joined and
        // then split at that separator.
        const QString missing = dir_->filePath(QStringLiteral("Учет - 2026.fdb"));
        saveProfile(QStringLiteral("Учет"), QStringLiteral("INTRBASE"),
                    {"SERVER NAME=" + TestLedger::DatabaseName(missing),
                     QStringLiteral("USER NAME=SYSDBA")});
        Database database;
        database.SetAliasName(QStringLiteral("Учет"));
        const EDBEngineError e =
            engineError([&] { database.Open(QString(), TestLedger::Password()); });
        // The conditions of these two checks are weaker than the comparison below, but on failure
        // they print the whole message, and the count guards the access to the first entry.
        QVERIFY2(e.ErrorCount() >= 2, qPrintable(e.message()));
        QVERIFY2(e.Errors()[0].Message.startsWith("I/O error during \"open\" operation for file"),
                 qPrintable(e.message()));
        QCOMPARE(
            e.Errors()[0].Message,
            QStringLiteral("I/O error during \"open\" operation for file \"%1\"").arg(missing));
        QCOMPARE(e.Errors()[0].NativeError, 335544344);  // I/O error
        for (const TDBError& entry : e.Errors()) {
            QVERIFY(!entry.Message.isEmpty());
            // The SQL code describes the whole refusal, so each entry carries the same value.
            QCOMPARE(entry.SqlCode, -902);
        }
        // The message file is given the joined text of all entries, not just the first.
        QCOMPARE(TranslateServerMessage(shippedMessages(), e.message()),
                 QStringLiteral("Файл базы данных не найден. Проверьте путь к базе данных в "
                                "параметрах подключения"));
        QVERIFY(!database.Connected());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.Connection());
        // The failed connect must not have created an empty database at that path.
        QVERIFY(!QFile::exists(missing));
        // The same object connects once the profile is right.
        saveProfile(QStringLiteral("Учет"), QStringLiteral("INTRBASE"),
                    {"SERVER NAME=" + ledger_, QStringLiteral("USER NAME=SYSDBA")});
        // The alias is not set again: Open() has to read the profile anew each time instead of
        // keeping what it found at the first attempt.
        database.Open(QString(), TestLedger::Password());
        QVERIFY(database.Connected());
    }

    void afterConnect() {
        Database database;
        int calls = 0;
        bool connectedInside = false;
        // The handler may already use the connection: both the connected state and the user name
        // taken from the profile have to be in place when it is called. The findings are kept in
        // locals and checked after Open() returns.
        database.AfterConnect = [&](Database& db) {
            ++calls;
            connectedInside = db.Connected() && db.UserName() == u"SYSDBA";
        };
        openLedger(database);
        QCOMPARE(calls, 1);
        QVERIFY(connectedInside);
        // Opening an open database does nothing.
        database.Open(QString(), TestLedger::Password());
        QCOMPARE(calls, 1);
        database.Close();
        database.Open(QString(), TestLedger::Password());
        QCOMPARE(calls, 2);
        database.Close();

        // A failing handler fails the connect: closed, its data sets told, its error passed on.
        Client client;
        // Registering works on a closed database too; the client is waiting when the next connect
        // fails.
        database.RegisterClient(&client);
        database.AfterConnect = [](Database&) {
            throw EDatabaseError(QStringLiteral("Версия базы данных не подходит"));
        };
        const Failure f = FailureOf([&] { database.Open(QString(), TestLedger::Password()); });
        QCOMPARE(f.className, QStringLiteral("EDatabaseError"));
        QCOMPARE(f.message, QStringLiteral("Версия базы данных не подходит"));
        QVERIFY(!database.Connected());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.Connection());
        // Exactly one: the failed connect is undone through the same notification as an ordinary
        // close.
        QCOMPARE(client.closings, 1);
        // The client is declared after the database and is destroyed before it. If it stayed
        // registered, the database's destructor would notify an object that no longer exists.
        database.UnregisterClient(&client);
        database.AfterConnect = nullptr;
        database.Open(QString(), TestLedger::Password());
        QVERIFY(database.Connected());
    }

    // Reads in a snapshot agree with each other: a colleague's commit meanwhile is not seen
    // until the snapshot ends; the database's own transaction still sees its own work.
    void readSnapshot() {
        Database database;
        TestLedger::Connect(database, ledger_);
        Database colleague;
        TestLedger::Connect(colleague, ledger_);
        // All later counts are relative to this one. Starting from 0, the checks read: the
        // colleague 1, this database 0, still 0 after the first end, and 1 after the second.
        const int before = scalar(database, kDivisions).toInt();

        database.StartReadSnapshot();
        database.StartReadSnapshot();  // nested: one snapshot
        QVERIFY(database.InReadSnapshot());
        // The colleague has no explicit transaction, so the insert is committed by itself;
        // otherwise the last count could not rise.
        exec(colleague, kInsertDivision);
        QCOMPARE(scalar(colleague, kDivisions).toInt(), before + 1);
        QCOMPARE(scalar(database, kDivisions).toInt(), before);
        // Starts and ends are paired. This one closes only the inner level, so the old count still
        // holds on the next line.
        database.EndReadSnapshot();
        QCOMPARE(scalar(database, kDivisions).toInt(), before);
        database.EndReadSnapshot();
        QVERIFY(!database.InReadSnapshot());
        // Only now does a read see the colleague's row.
        QCOMPARE(scalar(database, kDivisions).toInt(), before + 1);

        // Closing ends a snapshot left open.
        database.StartReadSnapshot();
        // A single start is pending here, and Close() has to clear it without a matching end.
        database.Close();
        QVERIFY(!database.InReadSnapshot());
    }

    // A long statement stops when the user-interface thread cancels it; the connection stays.
    void cancelOperation() {
        Database database;
        TestLedger::Connect(database, ledger_);
        QVERIFY(!database.CancelOperation());  // nothing running
        // Atomic because the worker writes it while this thread polls it. The plain int below
        // needs no such care: it is read only after join(), which orders the two accesses.
        std::atomic<bool> done{false};
        int code = 0;
        std::thread worker([&] {
            try {
                // Four unrestricted copies of one system table multiply: 100 rows in it would
                // already give 100 million combinations, so the count is still running when the
                // cancel arrives.
                TSqlResult r = database.Run(
                    "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D");
                // Kept inside the try block because the cancel may strike while the row is being
                // fetched as well as during execution.
                r.next();
            } catch (const EDBEngineError& e) {
                code = e.Errors()[0].NativeError;
            }
            done = true;
        });
        // Gives the worker time to get its statement running.
        QTest::qWait(300);
        // A cancel sent while nothing is running has no effect, so it is repeated until the worker
        // reports its end. The limit is about a minute: 600 rounds of 100 ms.
        for (int i = 0; i < 600 && !done; ++i) {
            database.CancelOperation();
            QTest::qWait(100);
        }
        // Must come before the code is read and before the locals that the worker refers to go out
        // of scope.
        worker.join();
        // A statement that ran to its end would have left the code at 0.
        QCOMPARE(code, 335544794);  // operation was cancelled
        QCOMPARE(scalar(database, "SELECT 1 FROM RDB$DATABASE").toInt(), 1);
    }

    void transactions() {
        Database database;
        // All three are tried on a database that was never opened: the missing connection has to
        // be reported ahead of anything about transactions.
        const QList<std::function<void()>> actions = {[&] { database.StartTransaction(); },
                                                      [&] { database.Commit(); },
                                                      [&] { database.Rollback(); }};
        for (const auto& action : actions) {
            const Failure f = FailureOf(action);
            QCOMPARE(f.className, QStringLiteral("EDatabaseError"));
            QCOMPARE(f.message, QStringLiteral("База данных не подключена"));
        }
        openLedger(database);
        // Defined up front for the EXECUTE BLOCK further down, which raises it by name. The check
        // after it shows that a statement run on its own does not count as an explicit
        // transaction.
        exec(database, "CREATE EXCEPTION E_TEST_DASH 'x'");
        QVERIFY(!database.InTransaction());
        QCOMPARE(FailureOf([&] { database.Commit(); }).message,
                 QStringLiteral("Нет активной транзакции"));
        QCOMPARE(FailureOf([&] { database.Rollback(); }).message,
                 QStringLiteral("Нет активной транзакции"));

        database.StartTransaction();
        QVERIFY(database.InTransaction());
        // Unlike read snapshots, transactions do not nest: a second start is refused and the first
        // one stays open.
        const Failure twice = FailureOf([&] { database.StartTransaction(); });
        QCOMPARE(twice.className, QStringLiteral("EDatabaseError"));
        QCOMPARE(twice.message, QStringLiteral("Транзакция уже начата"));
        QVERIFY(database.InTransaction());
        exec(database, kInsertDivision);
        // The transaction sees its own uncommitted row.
        QCOMPARE(scalar(database, kDivisions).toInt(), 1);
        // A refused statement raises the server's error and leaves the transaction open.
        const EDBEngineError refused = engineError([&] {
            // The type 'X' breaks the table's check constraint.
            exec(database, "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('X', 98, 'x')");
        });
        QVERIFY2(refused.message().contains("CK_DIVISION_TYPE"), qPrintable(refused.message()));
        QCOMPARE(refused.Errors()[0].NativeError, 335544558);  // check constraint
        QCOMPARE(refused.Errors()[0].SqlCode, -297);
        // A refusal of several lines: the message file needs them all to find its text.
        const EDBEngineError orphan = engineError([&] {
            // No division 12345 exists in the ledger, so the foreign key refuses the account.
            exec(database,
                 "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, "
                 "ACCTYPE, ACCTYPE1) VALUES (5001, 5001, 'Касса', 12345, 'A', 'B', 'K')");
        });
        QVERIFY2(orphan.ErrorCount() >= 2, qPrintable(orphan.message()));
        QVERIFY2(orphan.Errors()[0].Message.startsWith(
                     "violation of FOREIGN KEY constraint \"FK_ACCOUNT_DIVISION\""),
                 qPrintable(orphan.message()));
        QCOMPARE(orphan.Errors()[0].NativeError, 335544466);
        QCOMPARE(orphan.Errors()[0].SqlCode, -530);
        // The same error as the tools' connection raises: the codes callers decide by, and the
        // server's text the message file matches, one line after another.
        QCOMPARE(orphan.code(), 335544466);
        QCOMPARE(orphan.sqlCode(), -530);
        // replace() changes the string in place, hence the copy. Entries "a" and "b" give "a\nb"
        // as the message and "a - b" as the server text.
        QCOMPARE(orphan.serverText(), QString(orphan.message()).replace('\n', " - "));
        QCOMPARE(orphan.reason(), orphan.message());
        QCOMPARE(TranslateServerMessage(shippedMessages(), orphan.message()),
                 QStringLiteral("Раздел плана счетов не найден"));
        // A server message with " - " in it stays one entry.
        const EDBEngineError raised = engineError([&] {
            exec(database,
                 "EXECUTE BLOCK AS BEGIN EXCEPTION E_TEST_DASH 'Счет 5000 - синтетический'; END");
        });
        // The four entries are the exception's number, its name, its text and the place in the
        // block. Splitting the text at " - " would make five.
        QCOMPARE(raised.ErrorCount(), 4);
        // Only the beginning is compared, because the server assigns the number that follows.
        QVERIFY2(raised.Errors()[0].Message.startsWith("exception "), qPrintable(raised.message()));
        QCOMPARE(raised.Errors()[1].Message, QStringLiteral("E_TEST_DASH"));
        QCOMPARE(raised.Errors()[2].Message, QStringLiteral("Счет 5000 - синтетический"));
        QVERIFY2(raised.Errors()[3].Message.startsWith("At block line: 1"),
                 qPrintable(raised.message()));
        QVERIFY(database.InTransaction());
        // Three statements were refused since the insert, yet the transaction is still there to be
        // undone, and the accepted row disappears with it.
        database.Rollback();
        QVERIFY(!database.InTransaction());
        QCOMPARE(scalar(database, kDivisions).toInt(), 0);

        database.StartTransaction();
        exec(database, kInsertDivision);
        database.Commit();
        QVERIFY(!database.InTransaction());
        // A second connection sees committed rows only, so the count of 1 proves that Commit()
        // reached the database and not just this object's state.
        LedgerConnection other = TestLedger::Open(ledger_);
        QCOMPARE(TestLedger::Scalar(other, kDivisions).toInt(), 1);
    }

    void closeNotifiesClients() {
        Database database;
        openLedger(database);
        // All of them are declared after the database and so are destroyed first. Each must be off
        // its list before the test ends.
        Client a, b, c, d;
        // A closes itself and takes B with it; B is not told again. D fails to close.
        a.onClosing = [&] {
            // The list changes while Close() is going through it: A removes both itself and B,
            // which has not had its turn. Close() has to cope with that and skip B.
            database.UnregisterClient(&a);
            database.UnregisterClient(&b);
        };
        c.onClosing = [&] { database.UnregisterClient(&c); };
        d.onClosing = [] { throw EDatabaseError(QStringLiteral("Набор данных не закрывается")); };
        // A is passed twice but must be listed once: five registrations give four clients.
        for (Client* client : {&a, &b, &c, &d, &a}) {
            database.RegisterClient(client);
        }
        QCOMPARE(database.Clients().size(), 4);
        database.StartTransaction();
        exec(database, kInsertDivision);

        const Failure f = FailureOf([&] { database.Close(); });
        // D's error reaches the caller, but only after the closing has been carried through, as
        // the checks below show.
        QCOMPARE(f.message, QStringLiteral("Набор данных не закрывается"));
        QCOMPARE(a.closings, 1);
        QCOMPARE(b.closings, 0);
        QCOMPARE(c.closings, 1);
        QCOMPARE(d.closings, 1);
        // D's hook only throws and never unregisters, so it alone remains on the list.
        QCOMPARE(database.Clients(), QList<DatabaseClient*>{&d});
        // Closed all the same, and the open transaction was rolled back.
        QVERIFY(!database.Connected());
        QVERIFY(!database.InTransaction());
        // D's hook would throw again at the next close, which at the latest happens when the
        // database is destroyed.
        database.UnregisterClient(&d);
        database.Open(QString(), TestLedger::Password());
        // The row inserted before the failing close was never committed, so the reopened ledger
        // does not have it.
        QCOMPARE(scalar(database, kDivisions).toInt(), 0);

        // Destroying the database closes its data sets too.
        auto owned = std::make_unique<Database>();
        Client e;
        openLedger(*owned);
        owned->RegisterClient(&e);
        // Destroyed explicitly while the client is still alive; left to the end of the scope, the
        // client would go first.
        owned.reset();
        QCOMPARE(e.closings, 1);
    }

    // The ledger's rights belong to the role VESK_USER; a user logs in with it unless told not to.
    void role() {
        QString password;
        {
            // The inner scope ends the administrator's connection before the user logs in.
            LedgerConnection admin = TestLedger::Open(ledger_);
            password = TestLedger::LoginOf(admin, QStringLiteral("BUHGALTER"));
            // TestLedger::Exec() returns the error text, so an empty string means success.
            QCOMPARE(TestLedger::Exec(admin, "GRANT VESK_USER TO BUHGALTER"), QString());
        }
        saveProfile(QStringLiteral("Учет"), QStringLiteral("INTRBASE"),
                    {"SERVER NAME=" + ledger_, QStringLiteral("USER NAME=BUHGALTER")});
        Database database;
        database.SetAliasName(QStringLiteral("Учет"));
        database.Open(QString(), password);
        QCOMPARE(database.UserName(), QStringLiteral("BUHGALTER"));
        QCOMPARE(scalar(database, "SELECT CURRENT_USER FROM RDB$DATABASE").toString().trimmed(),
                 QStringLiteral("BUHGALTER"));
        QCOMPARE(scalar(database, "SELECT CURRENT_ROLE FROM RDB$DATABASE").toString().trimmed(),
                 QStringLiteral("VESK_USER"));
        // The count is 0 because the fresh ledger has no accounts; what matters is that the read
        // is permitted at all.
        QCOMPARE(scalar(database, "SELECT COUNT(*) FROM ACCOUNT"), QVariant(0));
        database.Close();

        // An empty ROLE NAME switches the role off: the user alone may read nothing.
        database.SetParams({QStringLiteral("ROLE NAME=")});
        // The empty value counts as a setting of its own, different from leaving the line out,
        // which gave VESK_USER above. The user name still comes from the profile.
        database.Open(QString(), password);
        QCOMPARE(scalar(database, "SELECT CURRENT_ROLE FROM RDB$DATABASE").toString().trimmed(),
                 QStringLiteral("NONE"));
        const EDBEngineError e =
            engineError([&] { scalar(database, QStringLiteral("SELECT COUNT(*) FROM ACCOUNT")); });
        QVERIFY2(e.message().contains("no permission for SELECT access to TABLE ACCOUNT"),
                 qPrintable(e.message()));
        QCOMPARE(e.Errors()[0].NativeError, 335544352);  // no permission
        QCOMPARE(e.Errors()[0].SqlCode, -551);
        QCOMPARE(TranslateServerMessage(shippedMessages(), e.message()),
                 QStringLiteral("Нет прав на просмотр этих данных. Обратитесь к администратору "
                                "базы данных"));
    }

    // The rows cover two refusals: keys that mean a password, in either language and any case, and
    // lines that are not of the form KEY=value. The value may be empty, as role() shows with "ROLE
    // NAME=".
    void passwordParamsRefused_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        const QString noPassword =
            QStringLiteral("Пароль не хранится в параметрах подключения: он вводится при входе");
        QTest::newRow("PASSWORD") << "PASSWORD=secret" << noPassword;
        QTest::newRow("lower case") << "password=secret" << noPassword;
        QTest::newRow("Russian") << "Пароль=secret" << noPassword;
        QTest::newRow("no key") << "=secret"
                                << "Неверный параметр подключения «=secret»: ожидается "
                                   "«КЛЮЧ=значение»";
        QTest::newRow("no value sign") << "SERVER NAME"
                                       << "Неверный параметр подключения «SERVER NAME»: ожидается "
                                          "«КЛЮЧ=значение»";
    }
    void passwordParamsRefused() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        Database database;
        const QStringList before{QStringLiteral("USER NAME=BUHGALTER")};
        database.SetParams(before);
        const Failure f = FailureOf([&] {
            // The good line stands first on purpose: a SetParams() that stored lines as it checked
            // them would have kept it by the time the second one is refused.
            database.SetParams({QStringLiteral("SERVER NAME=/x.fdb"), line});
        });
        QCOMPARE(f.className, QStringLiteral("EDatabaseError"));
        QCOMPARE(f.message, expected);
        // The list is taken whole or not at all, so the earlier parameters are still in force.
        QCOMPARE(database.Params(), before);
    }

    // Through a real server on loopback: host/port:/path, the real password, a wrong one.
    void server() {
        const QString missing = FirebirdServer::MissingReason();
        // A machine without the server skips the test instead of failing it.
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        FirebirdServer server;
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString path = QDir(server.dataFolder()).filePath(QStringLiteral("ledger.fdb"));
        // The file is copied into the server's own data folder, so the shared fresh ledger is left
        // alone.
        QVERIFY(QFile::copy(TestLedger::FileOf(ledger_), path));
        // QFile::copy() carries the source's permissions over, so write access for the owner is
        // set explicitly.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString serverName = server.databaseName(path);
        QCOMPARE(serverName, QStringLiteral("127.0.0.1/%1:%2").arg(server.port()).arg(path));
        saveProfile(QStringLiteral("Сервер"), QStringLiteral("INTRBASE"),
                    {"SERVER NAME=" + serverName, QStringLiteral("USER NAME=SYSDBA")});

        Database database;
        database.SetAliasName(QStringLiteral("Сервер"));
        int calls = 0;
        database.AfterConnect = [&](Database&) { ++calls; };

        // A wrong password: the server's refusal, which the message file turns into Russian.
        const EDBEngineError wrong =
            engineError([&] { database.Open(server.user(), server.password() + "x"); });
        QVERIFY2(
            wrong.Errors()[0].Message.startsWith("Your user name and password are not defined"),
            qPrintable(wrong.message()));
        QCOMPARE(wrong.Errors()[0].NativeError, 335544472);  // login refused
        QCOMPARE(wrong.Errors()[0].SqlCode, -902);
        QCOMPARE(TranslateServerMessage(shippedMessages(), wrong.message()),
                 QStringLiteral("Неверное имя пользователя или пароль"));
        QVERIFY(!database.Connected());
        // The handler runs after a successful login only.
        QCOMPARE(calls, 0);

        database.Open(server.user(), server.password());
        QVERIFY(database.Connected());
        QCOMPARE(calls, 1);
        QCOMPARE(database.DatabaseName(), serverName);
        QCOMPARE(database.ConnectedTo().Host, server.host());
        QCOMPARE(database.ConnectedTo().Port, server.port());
        QCOMPARE(database.ConnectedTo().Path, path);
        // Asks the server how this connection reached it. An embedded attachment would not report
        // TCPv4, so the test cannot pass by opening the file directly.
        QCOMPARE(scalar(database,
                        "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                        "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                     .toString()
                     .trimmed(),
                 QStringLiteral("TCPv4"));
        QCOMPARE(scalar(database, "SELECT COUNT(*) FROM ACCOUNT"), QVariant(0));

        // The password went to the connect only: not in the parameters, the Qt connection, the
        // object's properties or the profiles file.
        const QString password = server.password();
        for (const QString& param : database.Params()) {
            QVERIFY(!param.contains(password));
        }
        // ConnectedTo() keeps the options of the live connection, so its text fields are searched
        // one by one.
        const fb::ConnectOptions to = database.ConnectedTo();
        for (const QString& kept : {to.Host, to.Path, to.User, to.Role}) {
            QVERIFY(!kept.contains(password));
        }
        const QMetaObject* meta = database.metaObject();
        // Goes through the declared properties, inherited ones included, so a property added later
        // is covered without a change here.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            QVERIFY(!meta->property(i).read(&database).toString().contains(password));
        }
        // Properties set at run time are not part of the meta-object and need a pass of their own.
        for (const QByteArray& name : database.dynamicPropertyNames()) {
            QVERIFY(!database.property(name).toString().contains(password));
        }
        QFile profiles(Profiles::FileName());
        QVERIFY(profiles.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(profiles.readAll()).contains(password));

        // A write and a commit through the server, to show that the connection does more than log
        // in and read.
        database.StartTransaction();
        exec(database, kInsertDivision);
        database.Commit();
        QCOMPARE(scalar(database, kDivisions).toInt(), 1);
        database.Close();
        QVERIFY(!database.Connected());
    }
};

// Runs with a QCoreApplication, so no display is needed, while QTest::qWait() still has its event
// loop. The include below is required because a class with Q_OBJECT defined in a .cpp file needs
// its generated code in the same translation unit.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
