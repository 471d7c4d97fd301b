// Login: the profile list and its driver filter, the dialog's user, OK and focus rules, the
// attempts of one login on a real server with wrong passwords, the remembered login in the
// registry, automatic login, and a failed login that leaves an open connection alone.
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "framework/db/DBConnect.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// The tests write, read or look for this key. attemptsUsedUp expects it to be absent although
// rememberedProfileThatIsGone, which runs earlier, has written it, so settings must not carry over
// from one test to the next.
const QString kRegKey = "\\Software\\Brovan\\Vesk\\Zezodeza";
// Matched with contains(), so the reported error may have other text around it.
const QString kWrongLogin = "Your user name and password are not defined";

TProfile profile(const QString& name, const QString& driver, const QStringList& params) {
    TProfile p;
    p.Name = name;
    p.Driver = driver;
    p.Params = params;
    return p;
}

QStringList items(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i) {
        names << box->itemText(i);
    }
    return names;
}

// Keeps every message box and every error reported by a handler.
struct Seen {
    QStringList boxes;
    QStringList errors;
    // Both handlers are global and capture this object, so a test needs one Seen, alive for as
    // long as anything can report. Answering mrOk lets a message box return at once instead of
    // waiting for a user.
    Seen() {
        DialogSeam::SetMessageBoxResponder([this](const DialogSeam::MessageBoxRequest& r) {
            boxes << r.text;
            return int(mrOk);
        });
        ErrorReporting::SetHandler([this](const std::exception& e) {
            // Only the application's own exception class carries its text as a QString. For any
            // other exception the cast gives null and the bytes of what() are decoded with the
            // local encoding.
            const auto* own = dynamic_cast<const Exception*>(&e);
            errors << (own ? own->message() : QString::fromLocal8Bit(e.what()));
        });
    }
    ~Seen() {
        DialogSeam::SetMessageBoxResponder({});
        // The constructor does not set this one: the tests install it themselves, with lambdas
        // that hold references to their local variables. Clearing it here also covers a test that
        // returns early on a failed check.
        DialogSeam::SetModalResponder({});
        ErrorReporting::SetHandler({});
    }
};

// Records the panel and animation while the connection is being made.
class WatchingConnect : public TrDBConnect {
public:
    bool panelShown = false;
    bool animating = false;
    // The state is sampled before the inherited call, because by the time that returns or throws
    // the dialog may have changed it. Each attempt overwrites the flags, so they describe the last
    // one. Without a dialog they keep their values.
    void Connect(const QString& alias, const QString& user, const QString& password) override {
        if (Dialog()) {
            // isHidden() looks at the panel's own state, while isVisible() would also be false
            // whenever the dialog around it is not on screen.
            panelShown = !Dialog()->OpenPanel->isHidden();
            animating = Dialog()->Animate1->Active();
        }
        TrDBConnect::Connect(alias, user, password);
    }
};

}  // namespace

// The database copies and the server are made once and serve the whole run, while the settings
// home and the profiles in it are rebuilt for each test. A test may therefore change the registry
// freely, but changes to a database would be seen by the tests after it.
class TestDBConnect : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString embedded;
    std::unique_ptr<FirebirdServer> server;
    QString serverName;
    std::unique_ptr<ScopedSettingsHome> home;
    ModuleHandle library = kNoModule;

    void needServer() {
        if (!server) {
            QSKIP("no Firebird server here");
        }
    }

private slots:
    void initTestCase() {
        // Set before any profile is read. driverFilter compares the complete list of offered
        // names, so a profile coming from the machine itself would make it fail.
        qputenv("VESK_SYSTEM_ALIASES", QByteArray("/nonexistent/vesk/aliases.ini"));
        library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        embedded = TestLedger::FreshCopy(dir, "ledger.fdb");
        if (FirebirdServer::MissingReason().isEmpty()) {
            server = std::make_unique<FirebirdServer>();
            // The returned text is the reason for a failure and is empty on success, so it serves
            // both as the condition and as the message.
            const QString started = server->start();
            QVERIFY2(started.isEmpty(), qPrintable(started));
            serverName = server->databaseName(server->copyLedger("server.fdb"));
            QVERIFY(!serverName.isEmpty());
        }
    }
    void cleanupTestCase() {
        server.reset();
        FreeResourceLibrary(library);
    }
    void init() {
        // The new home has to exist before the first Save, so that the profiles are written into
        // it.
        home = std::make_unique<ScopedSettingsHome>();
        Profiles::Save(
            profile("Бухгалтерия", "INTRBASE", {"SERVER NAME=" + embedded, "USER NAME=ivanova"}));
        Profiles::Save(profile("Архив", "STANDARD", {"PATH=/srv/archive"}));
        // This profile has no user name on purpose: the rows of okRule and focusRules with an
        // empty user need a profile that fills nothing in.
        Profiles::Save(profile("Демо", "INTRBASE", {"SERVER NAME=" + embedded}));
        if (server) {
            Profiles::Save(
                profile("Сервер", "INTRBASE", {"SERVER NAME=" + serverName, "USER NAME=sysdba"}));
        }
    }
    // Resetting here ends the old home before init builds the next. Assigning over a live one
    // would construct the new home first and run the old one's destructor after it.
    void cleanup() { home.reset(); }

    void driverFilter_data() {
        QTest::addColumn<QString>("drivers");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("boxes");
        // The server's profile is expected under the same condition that makes initTestCase start
        // the server. The names are in alphabetical order, not in the order of saving: init saves
        // "Бухгалтерия" before "Архив", yet "Архив" comes first.
        const QStringList ledgers =
            QStringList{"Бухгалтерия", "Демо"} +
            (FirebirdServer::MissingReason().isEmpty() ? QStringList{"Сервер"} : QStringList{});
        QTest::newRow("all") << "" << QStringList{"Архив"} + ledgers << 0;
        QTest::newRow("mixed case") << "InTrBase" << ledgers << 0;
        QTest::newRow("two drivers") << "intrbase;STANDARD" << QStringList{"Архив"} + ledgers << 0;
        // The filter matches no saved profile, so the list is empty and one message box is
        // expected.
        QTest::newRow("none of that driver") << "PARADOX" << QStringList{} << 1;
    }
    void driverFilter() {
        QFETCH(QString, drivers);
        Seen seen;
        TrDBConnect connect;
        connect.Drivers = drivers;
        // The list is filled and the warning shown during construction, so both the filter and the
        // message box responder must be in place before this line.
        TrPasswordDlg dialog(&connect);
        QTEST(items(dialog.CBAlias), "offered");
        QCOMPARE(dialog.CBAlias->currentIndex(), -1);
        QTEST(int(seen.boxes.size()), "boxes");
        if (!seen.boxes.isEmpty()) {
            QCOMPARE(seen.boxes[0], QString("Нет зарегистрированных баз данных.\r\nОбратитесь к "
                                            "администратору базы данных."));
            QVERIFY(!dialog.OKBtn->isEnabled());
        }
        QCOMPARE(dialog.windowTitle(), QString("Подключение"));
    }

    void profileUser() {
        Seen seen;
        TrDBConnect connect;
        TrPasswordDlg dialog(&connect);
        dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Бухгалтерия"));
        // The profile stores "ivanova" and the field shows it in upper case, while AliasParams
        // below keeps the text as saved.
        QCOMPARE(dialog.EditUser->text(), QString("IVANOVA"));
        QCOMPARE(dialog.AliasParams, QStringList({"SERVER NAME=" + embedded, "USER NAME=ivanova"}));
        dialog.EditPassword->setText("secret");
        // A name already typed stays, and so does the password.
        dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Демо"));
        QCOMPARE(dialog.EditUser->text(), QString("IVANOVA"));
        QCOMPARE(dialog.EditPassword->text(), QString("secret"));
        // An emptied name takes the next profile's default and clears the password.
        dialog.EditUser->clear();
        dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Бухгалтерия"));
        QCOMPARE(dialog.EditUser->text(), QString("IVANOVA"));
        QCOMPARE(dialog.EditPassword->text(), QString());
        dialog.EditUser->setText("  petrov  ");
        // Called directly, so the test needs no real change of focus. It trims the spaces but
        // leaves the case alone: "  petrov  " becomes "petrov", unlike the default taken from a
        // profile.
        dialog.EditUserExit();
        QCOMPARE(dialog.EditUser->text(), QString("petrov"));
    }

    void okRule_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing typed") << "Демо"
                                       << ""
                                       << "" << false;
        QTest::newRow("user only") << "Демо"
                                   << "SYSDBA"
                                   << "" << false;
        QTest::newRow("password only") << "Демо"
                                       << ""
                                       << "x" << false;
        QTest::newRow("both") << "Демо"
                              << "SYSDBA"
                              << "x" << true;
        // The profile's STANDARD driver makes the difference: with the same empty fields "Демо"
        // keeps OK disabled.
        QTest::newRow("local tables need no login") << "Архив"
                                                    << ""
                                                    << "" << true;
        QTest::newRow("no profile") << ""
                                    << "SYSDBA"
                                    << "x" << false;
    }
    void okRule() {
        QFETCH(QString, alias);
        QFETCH(QString, user);
        QFETCH(QString, password);
        Seen seen;
        TrDBConnect connect;
        TrPasswordDlg dialog(&connect);
        // An empty alias is not found, so findText gives -1 and no profile is selected. The
        // profile is chosen before the fields are filled because a change of profile can set the
        // user and clear the password.
        dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText(alias));
        dialog.EditUser->setText(user);
        dialog.EditPassword->setText(password);
        QTEST(dialog.OKBtn->isEnabled(), "enabled");
    }

    void focusRules_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("userEnabled");
        QTest::addColumn<QString>("focused");
        QTest::newRow("user known") << "Демо"
                                    << "SYSDBA" << true << "EditPassword";
        QTest::newRow("no user") << "Демо"
                                 << "" << true << "EditUser";
        // A disabled edit cannot take the focus, so the password gets it even though the user is
        // still empty.
        QTest::newRow("no user, fixed") << "Демо"
                                        << "" << false << "EditPassword";
        QTest::newRow("no profile") << ""
                                    << "" << true << "CBAlias";
    }
    void focusRules() {
        QFETCH(QString, alias);
        QFETCH(QString, user);
        QFETCH(bool, userEnabled);
        Seen seen;
        TrDBConnect connect;
        TrPasswordDlg dialog(&connect);
        dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText(alias));
        dialog.EditUser->setText(user);
        dialog.EditUser->setEnabled(userEnabled);
        // The rows differ only in what was set after construction, so the focus can be decided no
        // earlier than the showing of the dialog.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(dialog.focusWidget());
        QTEST(dialog.focusWidget()->objectName(), "focused");
    }

    void helpSuppression() {
        Seen seen;
        TrDBConnect connect;
        TrPasswordDlg dialog(&connect);
        bool callHelp = true;
        QVERIFY(dialog.FormHelp(HELP_CONTEXTPOPUP, 10200, callHelp));
        QVERIFY(!callHelp);
        // callHelp is still false from the call before, so this also proves that FormHelp sets the
        // flag itself and does not merely leave it. Only the popup command together with context
        // 10200 turns help off; the return value is true either way.
        QVERIFY(dialog.FormHelp(HELP_CONTEXTPOPUP, 10201, callHelp));
        QVERIFY(callHelp);
        QVERIFY(dialog.FormHelp(HELP_CONTEXT, 10200, callHelp));
        QVERIFY(callHelp);
    }

    void rememberedProfileThatIsGone() {
        {
            // The inner block destroys this object, and with it the open key, before SetRegKey
            // reads the values.
            TRegistry registry;
            QVERIFY(registry.OpenKey(kRegKey, true));
            registry.WriteString("Database", "Удаленная");
            registry.WriteString("User", "petrov");
        }
        Seen seen;
        TrDBConnect connect;
        connect.SetRegKey(kRegKey);
        QCOMPARE(connect.Alias, QString("Удаленная"));
        QCOMPARE(connect.User, QString("petrov"));
        int index = 0;
        QString user;
        DialogSeam::SetModalResponder([&](QDialog& d) {
            auto& dialog = static_cast<TrPasswordDlg&>(d);
            index = dialog.CBAlias->currentIndex();
            user = dialog.EditUser->text();
            return int(mrCancel);
        });
        QVERIFY(!connect.Login());
        // The remembered profile is not in the list, so nothing is selected, but the remembered
        // user is still filled in.
        QCOMPARE(index, -1);
        QCOMPARE(user, QString("petrov"));
        // A key that does not exist leaves the properties as they are.
        connect.SetRegKey("\\Software\\Brovan\\Vesk\\Other");
        QCOMPARE(connect.Alias, QString("Удаленная"));
    }

    // Wrong passwords on a real server: the dialog stays open with the password selected until
    // the third, which closes it as cancelled; every failure reaches the error handler.
    void attemptsUsedUp() {
        needServer();
        Seen seen;
        Database database;
        TrDBConnect connect;
        connect.SetDatabase(&database);
        QList<int> resultsAfter;
        QList<bool> selected;
        DialogSeam::SetModalResponder([&](QDialog& d) {
            auto& dialog = static_cast<TrPasswordDlg&>(d);
            dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Сервер"));
            for (int i = 0; i < 3; ++i) {
                // Setting the text drops any selection, so a selection found after the click was
                // made by the handling of the failure.
                dialog.EditPassword->setText("wrong");
                dialog.OKBtn->click();
                resultsAfter << dialog.result();
                selected << (dialog.EditPassword->selectedText() == "wrong" &&
                             dialog.OpenPanel->isHidden());
            }
            return dialog.result();
        });
        QVERIFY(!connect.Login());
        // A result of 0 means that the dialog has not been closed yet. The attempts run 3, 2, 1,
        // 0, and reaching 0 is what cancels it.
        QCOMPARE(resultsAfter, (QList<int>{0, 0, int(mrCancel)}));
        QCOMPARE(selected.mid(0, 2), (QList<bool>{true, true}));
        QCOMPARE(seen.errors.size(), 3);
        for (const QString& error : seen.errors) {
            QVERIFY2(error.contains(kWrongLogin), qPrintable(error));
        }
        QCOMPARE(connect.AttemptsLeft(), 0);
        QVERIFY(!database.Connected());
        QVERIFY(!TRegistry().KeyExists(kRegKey));
    }

    void successAfterAFailure() {
        needServer();
        Seen seen;
        Database database;
        WatchingConnect connect;
        connect.SetDatabase(&database);
        connect.SetRegKey(kRegKey);
        QString shownUser;
        DialogSeam::SetModalResponder([&](QDialog& d) {
            auto& dialog = static_cast<TrPasswordDlg&>(d);
            dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Сервер"));
            shownUser = dialog.EditUser->text();
            dialog.EditPassword->setText("wrong");
            dialog.OKBtn->click();
            dialog.EditPassword->setText(server->password());
            dialog.OKBtn->click();
            return dialog.result();
        });
        QVERIFY(connect.Login());
        QCOMPARE(shownUser, QString("SYSDBA"));
        QVERIFY(connect.panelShown);
        QVERIFY(connect.animating);
        QCOMPARE(seen.errors.size(), 1);
        // One of three attempts went to the wrong password; the successful one is not counted.
        QCOMPARE(connect.AttemptsLeft(), 2);
        QVERIFY(database.Connected());
        QCOMPARE(database.AliasName(), QString("Сервер"));
        QCOMPARE(database.UserName(), QString("SYSDBA"));
        QCOMPARE(connect.Alias, QString("Сервер"));
        QCOMPARE(connect.User, QString("SYSDBA"));
        QCOMPARE(connect.Password, server->password());
        TRegistry registry;
        QVERIFY(registry.OpenKeyReadOnly(kRegKey));
        // Comparing the whole list of names shows that the password is kept in the object only and
        // never written to the registry.
        QCOMPARE(registry.GetValueNames(), (QStringList{"Database", "User"}));
        QCOMPARE(registry.ReadString("Database"), QString("Сервер"));
        QCOMPARE(registry.ReadString("User"), QString("SYSDBA"));
        // The next login starts with the remembered profile and user, the attempts afresh.
        TrDBConnect next;
        next.SetRegKey(kRegKey);
        QCOMPARE(next.Alias, QString("Сервер"));
        QCOMPARE(next.User, QString("SYSDBA"));
    }

    void noAttemptLimit() {
        needServer();
        Seen seen;
        Database database;
        TrDBConnect connect;
        connect.SetDatabase(&database);
        connect.MaxAttempts = 0;
        QList<int> results;
        DialogSeam::SetModalResponder([&](QDialog& d) {
            auto& dialog = static_cast<TrPasswordDlg&>(d);
            dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Сервер"));
            dialog.EditPassword->setText("wrong");
            for (int i = 0; i < 4; ++i) {
                dialog.OKBtn->click();
                results << dialog.result();
            }
            dialog.CancelBtn->click();
            return dialog.result();
        });
        QVERIFY(!connect.Login());
        QCOMPARE(results, (QList<int>{0, 0, 0, 0}));
        // The counter starts at MaxAttempts and goes down with every failure even without a limit:
        // 0 becomes -4 after four. A negative value therefore does not mean that the attempts are
        // used up.
        QCOMPARE(connect.AttemptsLeft(), -4);
        QCOMPARE(seen.errors.size(), 4);
    }

    void autoLogon() {
        needServer();
        Seen seen;
        Database database;
        TrDBConnect connect;
        connect.SetDatabase(&database);
        connect.AutoLogon = true;
        connect.Alias = "Сервер";
        connect.User = "SYSDBA";
        connect.Password = "wrong";
        int dialogs = 0;
        // Should a dialog open after all, it is counted and cancelled instead of blocking the run.
        DialogSeam::SetModalResponder([&](QDialog&) {
            ++dialogs;
            return int(mrCancel);
        });
        // With no dialog to return to, the failure is thrown to the caller of Login. The same
        // object can then try again with another password.
        const QString error = TestData::ErrorOf([&] { connect.Login(); });
        QVERIFY2(error.contains(kWrongLogin), qPrintable(error));
        QVERIFY(!database.Connected());
        connect.Password = server->password();
        QVERIFY(connect.Login());
        QVERIFY(database.Connected());
        QCOMPARE(dialogs, 0);
    }

    // The trial login fails before the open connection is touched: its data sets stay open.
    void failedLoginLeavesConnection() {
        needServer();
        Seen seen;
        Database database;
        TrDBConnect connect;
        connect.SetDatabase(&database);
        // The local copy is opened without a check of the password, so any text will do.
        connect.Connect("Демо", "SYSDBA", "any");
        TTable accounts;
        accounts.SetDatabase(&database);
        accounts.SetTableName("DIVISION");
        accounts.Open();
        const QString error =
            TestData::ErrorOf([&] { connect.Connect("Сервер", "SYSDBA", "wrong"); });
        QVERIFY2(error.contains(kWrongLogin), qPrintable(error));
        QVERIFY(database.Connected());
        QCOMPARE(database.DatabaseName(), embedded);
        QCOMPARE(database.AliasName(), QString("Демо"));
        // Closing the connection would have closed this table as well, so its being open shows
        // that the connection was not dropped and made again.
        QVERIFY(accounts.Active());
        // The properties take the new values only after a successful connection.
        QCOMPARE(connect.Alias, QString("Демо"));
    }

    void noDatabaseIsSilentAbort() {
        TrDBConnect connect;
        const TestData::Failure failure =
            TestData::FailureOf([&] { connect.Connect("Демо", "SYSDBA", "x"); });
        // EAbort is the exception that handlers conventionally pass over without a message, so the
        // class is what matters here, not the text.
        QCOMPARE(failure.className, QString("EAbort"));
        QCOMPARE(connect.AttemptsLeft(), -1);
        // A database destroyed is forgotten.
        auto database = std::make_unique<Database>();
        connect.SetDatabase(database.get());
        // The connect object outlives the database here and must not be left with a pointer to a
        // destroyed one.
        database.reset();
        QVERIFY(!connect.GetDatabase());
    }
};

QTEST_MAIN(TestDBConnect)
#include "tst_dbconnect.moc"
