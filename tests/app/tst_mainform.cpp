// The ledger's main window: its additions to the frame, the open command on real ledgers
// (the demo, and ledgers made to fail each way the opening can fail), the ledger's action
// rules, the refresh command, the dictionaries program and the window commands.
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/Logo.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBConnect.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/mdi/MDI.h"
#include "framework/ui/Application.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/MenuItem.h"
#include "ledger/DM.h"
#include "ledger/Schema.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"

using AppTest::Answers;

namespace {

// The title a closed ledger leaves: the application title that init() sets, then " - " and the
// notice. openFailures expects exactly this text whenever the expected state starts with "closed".
const QString kNotConnected = "Синтетический учет - База данных не подключена";

// The first column of the first row of a query on the ledger file.
using GridTest::Scalar;

// How a ledger for a row is made: an empty ledger changed by statements, or a copy of the
// demo ledger changed so.
struct Preparation {
    // true starts from a copy of the demo ledger, false from a newly created empty one. The
    // statements below are then run on it in list order.
    bool demo = true;
    QStringList statements;
};

// Returns the path of a ledger that is already changed when the program first connects to it. An
// empty ledger has a fixed name inside dir, so one directory serves one such ledger and must live
// as long as the ledger is in use. With demo true, dir is not used.
QString prepare(const QTemporaryDir& dir, const Preparation& preparation) {
    QString path;
    if (preparation.demo) {
        path = GridTest::DemoLedgerCopy();
    } else {
        path = dir.filePath("ledger.fdb");
        LedgerSchema::CreateEmptyLedger(path);
    }
    for (const QString& sql : preparation.statements) {
        GridTest::Exec(path, sql);
    }
    return path;
}

// Logs in to the profile, or cancels the login when it is empty.
std::function<int(QDialog&)> login(const QString& profile) {
    // The profile is captured by value because the function is stored in answers.dialog and runs
    // later, when login() has long returned.
    return [profile](QDialog& dialog) {
        auto* login = qobject_cast<TrPasswordDlg*>(&dialog);
        // A dialog that is not the login dialog is cancelled as well, so a test that expects
        // another kind of dialog has to set its own answer first, as opensTheDemoLedger does for
        // the file dialog.
        if (!login || profile.isEmpty()) {
            return int(mrCancel);
        }
        return AppTest::LogIn(*login, profile, "masterkey");
    };
}

// The program's windows for one test: the main window and the data module, which logs in as
// the test's answers say.
struct Program {
    // The main window exists as soon as a Program is declared, while the data module waits for
    // start(). A test can use the time between to save profiles and set the login answer.
    std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
    // Null until start() has run; openFailures uses this to tell the start-up pass from the menu
    // pass.
    std::unique_ptr<TDM1> dataModule;
    // Whether the opening at start-up showed the logo.
    bool logoShown = false;
    void start() {
        dataModule = std::make_unique<TDM1>();
        // Noted at once, before HideLogo(), because tests can look at it only after start() has
        // returned.
        logoShown = Logo() != nullptr;
        HideLogo();
    }
    // Starts with a login to the ledger under that profile.
    void startOn(Answers& answers, const QString& profile, const QString& ledger) {
        // The profile and the answer must both be in place before start(), since creating the data
        // module already runs the login.
        AppTest::SaveProfile(profile, ledger);
        answers.dialog = login(profile);
        start();
    }
    ~Program() {
        // The data module goes before the main window. Destroying the members in reverse order
        // would do the same; written out, the order no longer depends on how the fields are
        // declared.
        dataModule.reset();
        form.reset();
    }
};

// What the open command leaves: connected or not, and which commands it enabled.
QString stateOf(TMainForm& form) {
    // Builds one text that a test can compare whole, for example "connected View1 Reports1 AAcc"
    // when the menus and the accounts command are enabled but transactions and documents are not.
    // The words come in the order of the list below, so expected texts must keep that order. DM1
    // must exist, so call this only after Program::start().
    QStringList state;
    state << (DM1->Vesk->Connected() ? "connected" : "closed");
    for (QAction* action :
         {form.View1->menuAction(), form.Reports1->menuAction(), static_cast<QAction*>(form.AAcc),
          static_cast<QAction*>(form.ATran), static_cast<QAction*>(form.ADoc)}) {
        if (action->isEnabled()) {
            // An action that belongs to a menu is reported under the name of its menu, a plain
            // command under its own.
            state << (action->menu() ? action->menu()->objectName() : action->objectName());
        }
    }
    return state.join(' ');
}

}  // namespace

class TestMainForm : public QObject {
    Q_OBJECT

    ModuleHandle library_ = kNoModule;

    // Every opening starts from the program's first state.
    static void firstState() {
        // These are globals that outlive a Program. Without the reset, a period or an owner loaded
        // by one test would show up in the next, and periodNotFound could not see the empty first
        // state.
        CurrentPeriod = TrPeriod();
        CurrentPeriodName.clear();
        OwnerObject = QVariant();
        OwnerFullName.clear();
        ChiefShortName.clear();
        MainAccShortName.clear();
        TransactPeriodFilter.clear();
        DocumentPeriodFilter.clear();
    }

private slots:
    void initTestCase() {
        library_ = AppTest::StartProgramTests();
        GridTest::DemoLedger();
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    // Qt Test runs this before each test function and again before each data row, so the rows of
    // openFailures do not influence one another through the globals.
    void init() {
        Application::SetTitle("Синтетический учет");
        firstState();
    }

    void additionsToTheFrame() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        TRegistry registry;
        QVERIFY(registry.OpenKey(FrameworkSettings::RegistryRoot() + "\\Vesk", true));
        registry.WriteString("Dictionary", dir.filePath("dict"));
        registry.CloseKey();
        TMainForm form;
        QCOMPARE(form.StatusBar1->PanelCount(), 3);
        QCOMPARE(form.StatusBar1->Panel(1)->alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignCenter & Qt::AlignHorizontal_Mask);
        QCOMPARE(form.StatusBar1->Panel(2)->minimumWidth(), 50);

        QCOMPARE(form.ToolBarPrint->actions(), QList<QAction*>({form.APrintDoc, form.APrintGrid}));
        QCOMPARE(form.SBPrintDoc->defaultAction(), form.APrintDoc);
        QCOMPARE(form.ToolBarSpecial->actions(),
                 QList<QAction*>({form.ADict, form.AAcc, form.ATran, form.ADoc}));
        QCOMPARE(form.SBAcc->objectName(), QString("SBAcc"));
        QCOMPARE(form.SBTran->defaultAction(), form.ATran);
        QCOMPARE(form.SBDoc->defaultAction(), form.ADoc);

        QStringList view;
        for (QAction* item : form.View1->actions().mid(0, 5)) {
            view << (item->isSeparator() ? "-" : item->objectName());
        }
        QCOMPARE(view, QStringList({"Acc1", "Tran1", "Doc1", "-", "First1"}));
        QCOMPARE(form.Acc1->Caption(), QString("&Счета"));
        QCOMPARE(form.Setup2->actions().value(1), form.CurDate1);
        QCOMPARE(form.CurDate1->Caption(), QString("&Текущая дата..."));
        QCOMPARE(form.MainMenu->actions().last(), form.Reports1->menuAction());
        QCOMPARE(form.Reports1->title(), QString("О&тчеты"));
        QStringList reports;
        for (QAction* item : form.Reports1->actions()) {
            reports << (item->isSeparator() ? QString("-")
                                            : qobject_cast<TMenuItem*>(item)->Caption());
        }
        QCOMPARE(reports, QStringList({"&Данные по счету...", "&Итоги", "-", "&План счетов",
                                       "&Журналы-ордера и ведомости...", "До&кумент", "-",
                                       "&Оборотная ведомость...", "&Главная книга..."}));
        QCOMPARE(form.PrintDoc1->Action(), form.APrintDoc);
        // The general ledger has no command: like the others it waits for its report.
        QVERIFY(!form.MainBook1->isEnabled());
        QVERIFY(!form.MainBook1->OnClick);

        QCOMPARE(form.APrintDoc->Kind(), tbaCustom);
        QCOMPARE(form.APrintDoc->Caption(), QString("До&кумент"));
        QCOMPARE(form.APrintDoc->Hint(),
                 QString("Напечатать документ (недоступно: печати документов еще нет)|Недоступно: "
                         "печати документов еще нет."));
        QCOMPARE(form.APrintDoc->Negative(), TrDBOptionSet({tboEmpty, tboEditing}));
        QCOMPARE(form.APrintDoc->ImageIndex(), form.ExtraPrintImage());
        QCOMPARE(form.ADict->ImageIndex(), form.FirstFreeImage() + 1);
        QCOMPARE(form.AAcc->ImageIndex(), form.FirstFreeImage() + 2);
        QCOMPARE(form.ATran->ImageIndex(), form.FirstFreeImage() + 3);
        QCOMPARE(form.ADoc->ImageIndex(), form.FirstFreeImage() + 4);
        QCOMPARE(form.ADoc->icon().pixmap(16, 16).toImage(),
                 form.MainImages.pixmap(form.FirstFreeImage() + 4).toImage());
        QCOMPARE(form.GridImages.count(), 6);
        QCOMPARE(form.GridImages.width(), 12);
        for (QAction* action : {static_cast<QAction*>(form.AAcc), static_cast<QAction*>(form.ATran),
                                static_cast<QAction*>(form.ADoc)}) {
            QVERIFY(!action->isEnabled());
        }
        QCOMPARE(form.AAcc->text(), QString("&Счета"));
        QCOMPARE(form.ATran->text(), QString("&Проводки"));
        QCOMPARE(form.ADoc->text(), QString("&Документы"));
        QVERIFY(form.ADict->isEnabled());
        QCOMPARE(form.Launcher1->TimerInterval, 2000u);
        QCOMPARE(form.Launcher1->ProgramName, dir.filePath("dict"));
    }

    void opensTheDemoLedger() {
        ScopedSettingsHome home;
        const QString ledger = GridTest::DemoLedgerCopy();
        Answers answers;
        Program program;
        program.startOn(answers, "Демо", ledger);
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        TMainForm& form = *program.form;
        QCOMPARE(stateOf(form), QString("connected View1 Reports1 AAcc ATran ADoc"));
        QCOMPARE(form.windowTitle(), QString("Синтетический учет - Демо"));
        QCOMPARE(form.ErrorHandler1->UserName, QString("SYSDBA (БД)"));
        QVERIFY(program.logoShown);
        const QString period = Scalar(ledger,
                                      "SELECT P.NAME FROM MODULE M JOIN PERIOD P ON "
                                      "P.PERID = M.PERIOD WHERE M.MODID = 'S'")
                                   .toString();
        const QDate start = Scalar(ledger,
                                   "SELECT P.REPDATE1 FROM MODULE M JOIN PERIOD P ON "
                                   "P.PERID = M.PERIOD WHERE M.MODID = 'S'")
                                .toDate();
        QVERIFY(!period.isEmpty());
        QCOMPARE(form.StatusBar1->PanelText(2), period);
        QCOMPARE(form.StatusBar1->PanelText(1),
                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(form.StatusBar1->PanelText(0), QString("Готово"));
        QCOMPARE(CurrentPeriod.StartDate, start);
        // The period filters are written the same in every locale.
        const QString startText = start.toString(Qt::ISODate);
        QCOMPARE(TransactPeriodFilter, "TRDATE>='" + startText + "'");
        QCOMPARE(DocumentPeriodFilter, "DOCDATE>='" + startText + "'");
        QVERIFY(!OwnerFullName.isEmpty());

        // The settings saved now carry the login, never its password.
        QTemporaryDir dir;
        const QString file = dir.filePath("demo.reg");
        answers.dialog = [&](QDialog& dialog) {
            qobject_cast<QFileDialog*>(&dialog)->selectFile(file);
            return int(QDialog::Accepted);
        };
        form.ARegFrom->trigger();
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        QVERIFY(text.contains("\"Database\"=\"Демо\""));
        QVERIFY(text.contains("\"User\"=\"SYSDBA\""));
        QCOMPARE(DM1->DBConnect->Password, QString("masterkey"));
        QVERIFY(!text.contains("masterkey"));
        QVERIFY(!bytes.contains("masterkey"));
    }

    // Each way the opening can fail, at start-up and again from the menu: what the user is
    // told, whether the connection stays, and which commands are enabled.
    void openFailures_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("state");
        // An empty profile makes login() cancel, and an empty report means that nothing may be
        // reported.
        QTest::newRow("login cancelled") << "" << true << QStringList() << ""
                                         << "closed";
        QTest::newRow("module row missing")
            << "Учет" << false << QStringList({"DELETE FROM MODULE"})
            << "Программный модуль СИНТЕТИЧЕСКИЙ УЧЕТ не сконфигурирован"
            << "closed";
        QTest::newRow("configuration empty")
            << "Учет" << false << QStringList({"DELETE FROM CONFIG"})
            << "Конфигурация базы данных не найдена"
            << "closed";
        // From this row on the failure comes after the connection is made, and the connection
        // stays. The expected states show how far the opening got: here the two menus are enabled,
        // in the next row the accounts command as well, but not transactions and documents.
        QTest::newRow("empty delimiter")
            << "Учет" << false << QStringList({"UPDATE CONFIG SET ACCDELIM = NULL"})
            << "Ошибка выхода за границы (Range check)"
            << "connected View1 Reports1";
        QTest::newRow("table missing")
            << "Учет" << true << QStringList({"DROP TABLE BLANK"}) << "BLANK"
            << "connected View1 Reports1 AAcc";
    }
    void openFailures() {
        QFETCH(QString, profile);
        QFETCH(bool, demo);
        QFETCH(QStringList, statements);
        QFETCH(QString, report);
        QFETCH(QString, state);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        // The profile is saved under the same name for every row, even the cancelled one, so there
        // the login fails by the user's choice and not for want of a profile.
        AppTest::SaveProfile("Учет", prepare(dir, {demo, statements}));
        Answers answers;
        answers.dialog = login(profile);
        Program program;
        TMainForm& form = *program.form;
        // The first pass creates the data module, the second uses the menu on the same form. Both
        // must end in the same state, so a repeated opening may neither add to nor lose what the
        // first one left.
        for (const char* path : {"start-up", "menu"}) {
            // Cleared for each pass, so that the size check below counts the reports of this pass
            // alone.
            answers.reports.clear();
            if (!program.dataModule) {
                program.start();
            } else {
                form.Open1->trigger();
            }
            if (report.isEmpty()) {
                QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
            } else {
                QCOMPARE(answers.reports.size(), 1);
                QVERIFY2(answers.reports[0].contains(report),
                         qPrintable(QString(path) + ": " + answers.reports[0]));
            }
            QCOMPARE(stateOf(form), state);
            QCOMPARE(form.windowTitle(), state.startsWith("closed")
                                             ? kNotConnected
                                             : QString("Синтетический учет - Учет"));
            // The user name follows the connection: the system login while closed, the database
            // login once connected.
            QCOMPARE(form.ErrorHandler1->UserName, state.startsWith("closed")
                                                       ? SystemLoginName() + " (ОС)"
                                                       : QString("SYSDBA (БД)"));
            // The window stays for another try.
            QVERIFY(!form.IsClosed());
        }
        // One login per pass: neither opening skipped the dialog or asked again after failing.
        QCOMPARE(answers.dialogs.count("TrPasswordDlg"), 2);
    }

    // After a cancelled login the menu's open command connects.
    void menuConnectsAfterACancelledLogin() {
        ScopedSettingsHome home;
        AppTest::SaveProfile("Демо", GridTest::DemoLedger());
        Answers answers;
        answers.dialog = login("");
        Program program;
        program.start();
        QCOMPARE(stateOf(*program.form), QString("closed"));
        // No logo while no login succeeded, and none for an opening from the menu.
        QVERIFY(!program.logoShown);
        // The answer is looked up when a dialog appears, so changing it here is enough to make the
        // same program log in on its next attempt.
        answers.dialog = login("Демо");
        program.form->Open1->trigger();
        QVERIFY(!Logo());
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        QCOMPARE(stateOf(*program.form), QString("connected View1 Reports1 AAcc ATran ADoc"));
        QCOMPARE(program.form->windowTitle(), QString("Синтетический учет - Демо"));
    }

    // A module row whose period names no period: the ledger opens with the period of before
    // (none the first time).
    void periodNotFound() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        AppTest::SaveProfile("Пустая", prepare(dir, {false, {}}));
        AppTest::SaveProfile("Демо", GridTest::DemoLedger());
        Answers answers;
        answers.dialog = login("Пустая");
        Program program;
        program.start();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        TMainForm& form = *program.form;
        QCOMPARE(stateOf(form), QString("connected View1 Reports1 AAcc ATran ADoc"));
        QCOMPARE(form.StatusBar1->PanelText(2), QString());
        // The toolkit's day zero, written as every filter writes dates.
        QCOMPARE(TransactPeriodFilter, QString("TRDATE>='1899-12-30'"));
        QCOMPARE(DocumentPeriodFilter, QString("DOCDATE>='1899-12-30'"));

        // The demo's period stays when the empty ledger is opened after it.
        answers.dialog = login("Демо");
        form.Open1->trigger();
        const QString period = form.StatusBar1->PanelText(2);
        const QString filter = TransactPeriodFilter;
        QVERIFY(!period.isEmpty());
        answers.dialog = login("Пустая");
        form.Open1->trigger();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.details.join("\n")));
        QCOMPARE(form.windowTitle(), QString("Синтетический учет - Пустая"));
        QCOMPARE(form.StatusBar1->PanelText(2), period);
        QCOMPARE(TransactPeriodFilter, filter);
    }

    // An owner that is not set: the owner's full name is the procedure's for no object, and the
    // chiefs' names stay as they were.
    void ownerNotSet() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString ledger = prepare(dir, {true, {"UPDATE CONFIG SET OWNER = NULL"}});
        // Set after init() has cleared the globals and before the program starts. The chiefs'
        // names must survive the opening, while the old organisation name must be overwritten by
        // an empty one.
        ChiefShortName = "Прежний И. О.";
        MainAccShortName = "Прежняя А. Б.";
        OwnerFullName = "Прежняя организация";
        Answers answers;
        Program program;
        program.startOn(answers, "Учет", ledger);
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        QVERIFY(OwnerObject.isNull());
        QCOMPARE(OwnerFullName,
                 Scalar(ledger, "EXECUTE PROCEDURE OBJECTNAME(NULL, '0')").toString());
        QCOMPARE(OwnerFullName, QString());
        QCOMPARE(ChiefShortName, QString("Прежний И. О."));
        QCOMPARE(MainAccShortName, QString("Прежняя А. Б."));
    }

    // Adding is refused where a transaction has no document; deleting where its Signal is not
    // "1"; other data sets keep the kinds' rules.
    void insertAndDeleteRules() {
        ScopedSettingsHome home;
        Answers answers;
        Program program;
        program.startOn(answers, "Демо", GridTest::DemoLedgerCopy());
        TMainForm& form = *program.form;
        QVERIFY(DM1->Transact->Active());

        TDataSource transactions;
        transactions.SetDataSet(DM1->Transact);
        form.BindDataSource(&transactions);
        QVERIFY(!DM1->Transact->FieldByName("DOCUMENT")->IsNull());
        QVERIFY(form.AInsert->isEnabled());
        // Without the documents window the transactions' documents are not read: none is this
        // period's own.
        QCOMPARE(DM1->Transact->FieldByName("Signal")->AsString(), QString("0"));
        // Same record, two answers: it has a document, so adding is allowed, but its Signal is
        // "0", so deleting is not.
        QVERIFY(!form.ADelete->isEnabled());
        // No transaction, no document to add to.
        DM1->Transact->SetFilter("TRDATE>='01.01.2100'");
        QVERIFY(DM1->Transact->IsEmpty());
        QVERIFY(!form.AInsert->isEnabled());
        // Puts back the filter the opening had set, so that the emptied table does not affect the
        // steps that follow.
        DM1->Transact->SetFilter(TransactPeriodFilter);

        // The documents window's transactions: of its current document.
        TDataSource documents;
        documents.SetDataSet(DM1->Document);
        // Makes QTran follow the current record of the documents. The steps below only move or
        // filter the documents and expect the transactions and both commands to change with them.
        DM1->QTran->SetDataSource(&documents);
        DM1->QTran->Open();
        TDataSource documentTransactions;
        documentTransactions.SetDataSet(DM1->QTran);
        form.BindDataSource(&documentTransactions);
        QVERIFY(!DM1->QTran->IsEmpty());
        QCOMPARE(DM1->QTran->FieldByName("Signal")->AsString(), QString("1"));
        QVERIFY(form.AInsert->isEnabled());
        QVERIFY(form.ADelete->isEnabled());
        // A document from before the period: its transactions are not deleted here.
        DM1->Document->SetFilter(QString());
        DM1->Document->First();
        QVERIFY(DM1->Document->FieldByName("DOCDATE")->AsDateTime().date() <
                CurrentPeriod.StartDate);
        QVERIFY(!DM1->QTran->IsEmpty());
        QCOMPARE(DM1->QTran->FieldByName("Signal")->AsString(), QString("0"));
        QVERIFY(form.AInsert->isEnabled());
        QVERIFY(!form.ADelete->isEnabled());
        // No document, no transaction to add.
        DM1->Document->SetFilter("DOCDATE>='01.01.2100'");
        QVERIFY(!form.AInsert->isEnabled());

        // Another table: the kinds' own rules.
        TDataSource divisions;
        divisions.SetDataSet(DM1->Division);
        form.BindDataSource(&divisions);
        QVERIFY(form.AInsert->isEnabled());
        QVERIFY(form.ADelete->isEnabled());
        // The data sources are local and are destroyed before the program, so the form and QTran
        // must let go of them first or they would keep pointers to dead objects.
        form.BindDataSource(nullptr);
        DM1->QTran->Close();
        DM1->QTran->SetDataSource(nullptr);
    }

    // The refresh command re-reads the accounts when it is bound to them, and does nothing on
    // any other data source.
    void refreshCommand() {
        ScopedSettingsHome home;
        const QString ledger = GridTest::DemoLedgerCopy();
        Answers answers;
        Program program;
        program.startOn(answers, "Демо", ledger);
        TMainForm& form = *program.form;
        // Keys and names are read before the file is changed. The updates below go directly to the
        // ledger file, so the program's tables still hold the old names until something re-reads
        // them.
        const int account = DM1->Account->FieldByName("ACCOUNT")->AsInteger();
        const QString name = DM1->Account->FieldByName("NAME")->AsString();
        const int division = DM1->Division->FieldByName("DIVID")->AsInteger();
        const QString divisionName = DM1->Division->FieldByName("NAME")->AsString();
        GridTest::Exec(ledger,
                       QString("UPDATE ACCOUNT SET NAME = NAME || ' (новое)' WHERE ACCOUNT = %1")
                           .arg(account));
        // The division is changed as well. Otherwise its unchanged name after the refresh would
        // not show that the command did nothing.
        GridTest::Exec(ledger,
                       QString("UPDATE DIVISION SET NAME = NAME || ' (новое)' WHERE DIVID = %1")
                           .arg(division));

        TDataSource divisions;
        divisions.SetDataSet(DM1->Division);
        form.BindDataSource(&divisions);
        // The command is enabled here too; it simply has no effect on this data source.
        QVERIFY(form.ARefresh->isEnabled());
        form.ARefresh->trigger();
        QCOMPARE(DM1->Division->FieldByName("NAME")->AsString(), divisionName);

        form.BindDataSource(DM1->DSAccount);
        form.ARefresh->trigger();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        // Re-reading must also return to the account that was current before; only its name
        // differs.
        QCOMPARE(DM1->Account->FieldByName("ACCOUNT")->AsInteger(), account);
        QCOMPARE(DM1->Account->FieldByName("NAME")->AsString(), name + " (новое)");
        form.BindDataSource(nullptr);
    }

    void dictionariesProgram() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString program = dir.filePath("справочники");
        QVERIFY(AppTest::WriteFile(program, "#!/bin/sh\nsleep 1\n"));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TRegistry registry;
        QVERIFY(registry.OpenKey(FrameworkSettings::RegistryRoot() + "\\Vesk", true));
        registry.WriteString("Dictionary", program);
        registry.CloseKey();
        TMainForm form;
        Answers answers;
        form.Dict1->trigger();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        QVERIFY(!form.ADict->isEnabled());
        QVERIFY(!form.SBDict->isEnabled());
        QVERIFY(form.Launcher1->Watching());
        QTRY_VERIFY_WITH_TIMEOUT(form.ADict->isEnabled(), 30000);
        QCOMPARE(form.Launcher1->ExitCode(), 0);

        // A program that is not there: said so, and the command stays.
        form.Launcher1->ProgramName = dir.filePath("нет");
        form.SBDict->click();
        QCOMPARE(answers.reports, QStringList({"Файл «" + dir.filePath("нет") + "» не найден."}));
        QVERIFY(form.ADict->isEnabled());
    }

    void bringChildToFront_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        QTest::newRow("plain") << int(Qt::WindowNoState);
    }
    void bringChildToFront() {
        QFETCH(int, state);
        ScopedSettingsHome home;
        TMainForm form;
        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The windows are given no parent, yet the steps below expect to find them among the
        // form's MDI children.
        auto* window = new TFormMDI;
        auto* other = new TFormMDI;
        if (state == Qt::WindowMaximized) {
            window->showMaximized();
        } else if (state == Qt::WindowMinimized) {
            window->showMinimized();
        }
        // Another window is made active first, otherwise the window under test might already be in
        // front and the call would have nothing to show.
        form.MDIArea->setActiveSubWindow(other);
        QTRY_COMPARE(form.ActiveChild(), other);
        form.BringChildToFront(window);
        QTRY_COMPARE(form.ActiveChild(), window);
        // A maximised window must stay maximised and a plain one plain, while a minimised one has
        // to be restored to its normal size.
        QCOMPARE(window->isMaximized(), state == Qt::WindowMaximized);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
    }

    // With the accounts window open the accounts command brings it forward; with the
    // documents window open the transactions and documents commands do.
    void windowCommandsFindTheOpenWindows() {
        ScopedSettingsHome home;
        Answers answers;
        Program program;
        program.startOn(answers, "Демо", GridTest::DemoLedger());
        TMainForm& form = *program.form;
        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The main window knows its windows by the pointers it keeps, not by their names.
        auto* accounts = new TFormMDI;
        form.FormListAcc = accounts;
        auto* documents = new TFormMDI;
        form.FormListDoc = documents;
        auto* other = new TFormMDI;
        const int children = form.MDIArea->subWindowList().size();
        QTRY_COMPARE(form.ActiveChild(), other);
        form.AAcc->trigger();
        QTRY_COMPARE(form.ActiveChild(), accounts);
        // A kept window that is not the documents window is only brought forward.
        form.SBTranClick();
        QTRY_COMPARE(form.ActiveChild(), documents);
        form.MDIArea->setActiveSubWindow(other);
        QTRY_COMPARE(form.ActiveChild(), other);
        documents->showMinimized();
        form.SBDocClick();
        QTRY_COMPARE(form.ActiveChild(), documents);
        QVERIFY(!documents->isMinimized());
        QCOMPARE(form.MDIArea->subWindowList().size(), children);
    }
};

// Supplies main() with the application object the windows need. The moc file is included after it
// because the test class, with its Q_OBJECT, is declared in this source and not in a header.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
