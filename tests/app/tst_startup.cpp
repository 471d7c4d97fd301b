// Start-up: the logo window, the action dialog base, the main window's first state and the
// entry sequence with its failure paths.
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/FormAction.h"
#include "app/Logo.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "framework/db/DBConnect.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "ledger/DemoLedger.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// Records every message box and answers it with OK.
struct MessageLog {
    // Boxes stand in the order they were asked for, so a test that reads boxes[0] checks the size
    // first.
    QList<DialogSeam::MessageBoxRequest> boxes;
    MessageLog() {
        // The responder keeps this object's address, so a log must stay where it was built. A copy
        // would not be written to, yet its destructor would still clear the responder.
        DialogSeam::SetMessageBoxResponder([this](const DialogSeam::MessageBoxRequest& r) {
            boxes << r;
            return int(IDOK);
        });
    }
    // Sets an empty responder rather than the one that was there before, so two logs cannot be
    // nested: after the inner one ends, the outer one records nothing more.
    ~MessageLog() { DialogSeam::SetMessageBoxResponder({}); }
    // The boxes whose text begins so.
    QList<DialogSeam::MessageBoxRequest> starting(const QString& text) const {
        QList<DialogSeam::MessageBoxRequest> found;
        for (const auto& box : boxes) {
            if (box.text.startsWith(text)) {
                found << box;
            }
        }
        return found;
    }
};

// Answers the login dialog: `answer` may fill it in and press its buttons; without one the
// login is cancelled. Every other modal dialog is cancelled.
struct LoginAnswer {
    // Counts login dialogs only; other dialogs are answered before the counter is reached.
    int logins = 0;
    std::function<int(TrPasswordDlg&)> answer;
    LoginAnswer() {
        DialogSeam::SetModalResponder([this](QDialog& dialog) {
            // The cast gives null for any other dialog class, and that is how the login is told
            // apart from the rest.
            auto* login = qobject_cast<TrPasswordDlg*>(&dialog);
            if (!login) {
                return int(mrCancel);
            }
            ++logins;
            // The value returned by `answer` becomes the modal result, so an answer that presses a
            // button has to return dialog.result() itself.
            return answer ? answer(*login) : int(mrCancel);
        });
    }
    ~LoginAnswer() { DialogSeam::SetModalResponder({}); }
};

// Compared with the whole box text, so the \r\n between the two sentences counts too.
const QString kNoDatabases =
    "Нет зарегистрированных баз данных.\r\nОбратитесь к администратору базы данных.";

// Hidden windows are left out: the tests ask what the user would still see after RunProgram has
// returned, not which widgets still exist.
QList<QWidget*> visibleTopLevels() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            shown << w;
        }
    }
    return shown;
}

// Handles of libraries that are still loaded from the given file.
int loadedFrom(const QString& path) {
    int count = 0;
    for (ModuleHandle module : ResourceModules()) {
        // Canonical paths make two spellings of one file compare equal. They are empty for a file
        // that does not exist, so `path` must name an existing file, and modules without a file
        // name are skipped.
        if (!ModuleFileName(module).isEmpty() &&
            QFileInfo(ModuleFileName(module)).canonicalFilePath() ==
                QFileInfo(path).canonicalFilePath()) {
            ++count;
        }
    }
    return count;
}

// A settings file in the current settings folder with a line that has no "=".
QString writeDamagedSettings() {
    // The path is asked for at each call, so the ScopedSettingsHome of the test has to exist
    // before this function runs.
    const QString file = SettingsStore::defaultFileName();
    // Opening a file for writing does not create its folder, and a fresh settings home may not
    // have one yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write("[\\Software]\nбез знака равенства\n") < 0) {
        return QString();
    }
    return file;
}

// The names kept aside beside the settings file.
QStringList keptAside(const QString& file) {
    const QFileInfo info(file);
    QStringList kept;
    for (const QString& name :
         QDir(info.absolutePath()).entryList({info.fileName() + ".bad-*"}, QDir::Files)) {
        // entryList gives bare names. The folder is put back in front because the notice names the
        // kept file by its full path.
        kept << info.absolutePath() + "/" + name;
    }
    return kept;
}

}  // namespace

// The tests run in one process and share its globals: program folder, logo, application title,
// main window pointer and dialog responders. init and cleanup reset only the folder and the logo,
// so a test that depends on another global sets it itself.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The variable is also inherited by the program started in
    // programFileStartsAndWaitsAtLogin, which copies this process's environment.
    void initTestCase() {
        // Only the profiles of each test's own settings folder.
        qputenv("VESK_SYSTEM_ALIASES", QByteArray("/nonexistent/vesk/aliases.ini"));
    }
    // Qt Test calls this before each test function and each data row, so a test may point the
    // program folder elsewhere without affecting the next one.
    void init() { SetProgramDir(BinDir()); }
    // Also runs after a failed check, which leaves the test function at once; a logo left open by
    // such a test is closed here.
    void cleanup() {
        HideLogo();
        SetProgramDir(QString());
    }

    // The caption takes the text before the second dot: "2.10.3" gives "2.10". With fewer than two
    // dots no number is shown, so "1.1" leaves just the word and its trailing space.
    void versionCaption_data() {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<QString>("caption");
        QTest::newRow("four parts") << "1.1.0.16"
                                    << "Версия 1.1";
        QTest::newRow("three parts") << "2.10.3"
                                     << "Версия 2.10";
        QTest::newRow("one dot") << "1.1"
                                 << "Версия ";
        QTest::newRow("no dot") << "7"
                                << "Версия ";
        QTest::newRow("empty") << ""
                               << "Версия ";
    }
    void versionCaption() {
        QFETCH(QString, fileVersion);
        QFETCH(QString, caption);
        QCOMPARE(TLogo::VersionCaption(fileVersion), caption);
    }

    // The rows fix 8 bits as still using the 256-colour picture and 16 bits as using the full one;
    // depths between them are not pinned down.
    void backgroundByColourDepth_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("name");
        QTest::newRow("4 bits") << 4 << "MAINLOGO256";
        QTest::newRow("8 bits") << 8 << "MAINLOGO256";
        QTest::newRow("16 bits") << 16 << "MAINLOGO";
        QTest::newRow("32 bits") << 32 << "MAINLOGO";
    }
    void backgroundByColourDepth() {
        QFETCH(int, depth);
        QFETCH(QString, name);
        QCOMPARE(TLogo::BackgroundPictureName(depth), name);
    }

    void logoWindowShowsVersionBlockAndPictures() {
        // ShowLogo is called directly here, without RunProgram, so the test loads the library with
        // the logo pictures itself.
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        ShowLogo(true, QString());
        TLogo* logo = Logo();
        QVERIFY(logo);
        QVERIFY(logo->isVisible());
        QCOMPARE(logo->size(), QSize(400, 255));
        QVERIFY(logo->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(logo->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(logo->RxLabel1->Caption(), QString("Синтетический учет"));
        QCOMPARE(logo->RxLabel1->geometry(), QRect(136, 88, 253, 137));
        QCOMPARE(logo->RxLabel2->Caption(), QString("Версия 1.1"));
        // right() is the last column inside the label. In a window 400 wide, with columns 0 to
        // 399, 392 leaves 7 columns free at the edge.
        QCOMPARE(logo->RxLabel2->geometry().right(), 392);
        QCOMPARE(logo->rLabel2->pos(), QPoint(20, 236));
        QVERIFY(!logo->rLabel2->Caption().isEmpty());
        QCOMPARE(logo->Image1->pixmap().size(), QSize(400, 255));

        // An empty picture name shows the product picture "VESKLOGO" at 137,9.
        QImage product;
        LoadResourcePicture(product, MainInstance(), "VESKLOGO", rkGIF);
        QVERIFY(logo->GetShowPicture());
        QVERIFY(logo->Image2->isVisible());
        QCOMPARE(logo->Image2->pos(), QPoint(137, 9));
        QCOMPARE(logo->Image2->pixmap().size(), product.size());
        // Images of different formats do not compare equal, so both sides are brought to RGB32,
        // which also drops the alpha channel.
        QCOMPARE(logo->Image2->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                 product.convertToFormat(QImage::Format_RGB32));

        // A second call while the logo is shown only repaints the same window.
        ShowLogo(false, "NOSUCH");
        QCOMPARE(Logo(), logo);
        QVERIFY(logo->GetShowPicture());

        logo->SetShowPicture(false);
        QVERIFY(!logo->GetShowPicture());
        QVERIFY(!logo->Image2->isVisible());

        // After this Logo() is null and the local `logo` pointer must not be used again.
        HideLogo();
        QVERIFY(!Logo());
        FreeResourceLibrary(library);
    }

    void logoWithoutPicture() {
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        // With the flag off, the empty name must not bring up the product picture as it does in
        // the test above.
        ShowLogo(false, QString());
        QVERIFY(Logo());
        QVERIFY(!Logo()->GetShowPicture());
        QVERIFY(!Logo()->Image2->isVisible());
        HideLogo();
        FreeResourceLibrary(library);
    }

    void mainUnitSettingsAreSetOnce() {
        InitMainUnit();
        // The second call has to leave the values as they were; a key or file name that grew on
        // repetition would fail the comparisons below.
        InitMainUnit();
        QCOMPARE(FrameworkSettings::ProgramKey(), QString("\\Vesk\\Zezodeza"));
        QCOMPARE(FrameworkSettings::ChangesFileName(), QString("Schanges.txt"));
        // The root begins with a backslash and is more than that alone. It is joined directly to
        // ProgramKey(), which brings its own leading backslash, as logsInToTheDemoLedger does.
        QVERIFY(FrameworkSettings::RegistryRoot().startsWith('\\'));
        QVERIFY(FrameworkSettings::RegistryRoot().size() > 1);
    }

    void mainWindowFirstState() {
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        // Set before the form is built, because the form's caption is this title, a separator and
        // the database text.
        Application::SetTitle("Синтетический учет");
        {
            // The inner block destroys the form before the checks on MainForm and the hint
            // handler, and before the library is freed.
            TMainForm form;
            QCOMPARE(MainForm, &form);
            QCOMPARE(form.windowTitle(), QString("Синтетический учет - База данных не подключена"));
            QCOMPARE(form.StatusBar1->PanelCount(), 3);
            // The hint panel keeps its width; the date panel holds the whole date; the
            // period panel takes the rest of the bar.
            form.resize(800, 500);
            form.show();
            // Panel widths are read only once the window is exposed, when the layout for the new
            // size has been applied.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.StatusBar1->Panel(0)->width(), 250);
            QLabel* date = form.StatusBar1->Panel(1);
            QVERIFY(date->width() >= 60);
            // The text width depends on locale and font, so it is measured instead of being
            // compared with a fixed number.
            QVERIFY(date->contentsRect().width() >=
                    date->fontMetrics().horizontalAdvance(date->text()));
            QLabel* period = form.StatusBar1->Panel(2);
            QVERIFY(period->width() >= 50);
            QCOMPARE(period->geometry().right(), form.StatusBar1->contentsRect().right());
            QCOMPARE(form.StatusBar1->PanelText(0), QString("Запуск программы ..."));
            QCOMPARE(CurrentDate, QDate::currentDate());
            QCOMPARE(form.StatusBar1->PanelText(1),
                     QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));

            // The frame's seven strips: the fifth image of the print strip is kept for the
            // document print action, and the derived window's pictures start after them.
            QCOMPARE(form.ExtraPrintImage(), 12 + 3 + 3 + 4);
            // The seven strips add up to 31 images, so the first free number is at least 31.
            QVERIFY(form.FirstFreeImage() >= 12 + 3 + 3 + 6 + 4 + 2 + 1);
            // The derived window adds 2 + 2 + 1 = 5 pictures. If the first free number is 31, the
            // list holds 36.
            QCOMPARE(form.MainImages.count(), form.FirstFreeImage() + 2 + 2 + 1);
            QVERIFY(form.GridImages.count() >= 6);

            // Status texts reach panel 0 through the hint handler.
            ShowStatusHint("Открытие таблиц ...");
            QCOMPARE(form.StatusBar1->PanelText(0), QString("Открытие таблиц ..."));

            // Only the last database caption stays after the separator.
            form.SetDatabaseCaption("Первая");
            form.SetDatabaseCaption("Вторая");
            QCOMPARE(form.windowTitle(), QString("Синтетический учет - Вторая"));
        }
        QVERIFY(!MainForm);
        QVERIFY(!Application::HasHintHandler());
        FreeResourceLibrary(library);
        // The database caption also reaches the application title, as the RunProgram tests below
        // show, so the plain title is put back for later tests.
        Application::SetTitle("Синтетический учет");
    }

    void actionDialogLayout() {
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        TFormAction form;
        QCOMPARE(form.size(), QSize(333, 139));
        QCOMPARE(form.HelpContext(), 20300);
        QCOMPARE(form.GroupBox1->geometry(), QRect(0, 0, 333, 103));
        QCOMPARE(form.BitBtn1->text(), QString("Выполнить"));
        // This result closes the dialog with mrOk; actionDialogKeys relies on it when it checks
        // form.result().
        QCOMPARE(form.BitBtn1->ModalResult(), int(mrOk));
        QCOMPARE(form.BitBtn1->GlyphResource(), QString("BBIGNORE"));
        QVERIFY(!form.BitBtn1->Glyph().isNull());
        QVERIFY(!form.BitBtn1->icon().isNull());
        QCOMPARE(form.BitBtn1->HelpContext(), 20301);
        // Left to right: run, cancel, help, 90 x 25 each, at the bottom right.
        const QList<QPushButton*> buttons = {form.BitBtn1, form.BitBtn2, form.BitBtn3};
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->size(), QSize(90, 25));
            QVERIFY(buttons[i]->geometry().bottom() > 103);
            if (i > 0) {
                // right() is the last column inside a button, so neighbours may touch but not
                // overlap.
                QVERIFY(buttons[i]->x() > buttons[i - 1]->geometry().right());
            }
        }
        QVERIFY(form.BitBtn3->geometry().right() < 333);
        // Together with the check above, the help button's last column must lie between 314 and
        // 332.
        QVERIFY(form.BitBtn3->geometry().right() > 333 - 20);
        FreeResourceLibrary(library);
    }

    void actionDialogKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("runs");
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
        // Keypad Enter is a key code of its own and carries KeypadModifier, so comparing the
        // modifiers with Ctrl alone would miss it.
        QTest::newRow("Ctrl+keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Enter alone") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+E") << int(Qt::Key_E) << int(Qt::ControlModifier) << false;
    }
    void actionDialogKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, runs);
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        TFormAction form;
        // The group box owns the edit and deletes it with the form. It is created before show() so
        // that it becomes visible with the dialog and can take the focus.
        auto* edit = new QLineEdit(form.GroupBox1);
        int runCount = 0;
        form.BitBtn1->OnClick = [&] { ++runCount; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        edit->setFocus();
        // The form sees the key before the focused control does.
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Click handler and dialog result are checked separately: the shortcut has to run the
        // action and also end the dialog with mrOk.
        QCOMPARE(runCount, runs ? 1 : 0);
        QCOMPARE(form.result(), runs ? int(mrOk) : 0);
        FreeResourceLibrary(library);
    }

    void actionDialogHelp() {
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        TFormAction form;
        // Before each of the three calls the flag holds the opposite of the expected answer, which
        // proves that FormHelp sets it. Only a popup request for the form's own context, 20300, is
        // turned down; the button's 20301 and a plain context request go through.
        bool callHelp = true;
        QVERIFY(form.FormHelp(HELP_CONTEXTPOPUP, 20300, callHelp));
        QVERIFY(!callHelp);
        QVERIFY(form.FormHelp(HELP_CONTEXTPOPUP, 20301, callHelp));
        QVERIFY(callHelp);
        callHelp = false;
        QVERIFY(form.FormHelp(HELP_CONTEXT, 20300, callHelp));
        QVERIFY(callHelp);

        // The help button opens the manual's page of the dialogs in the help viewer.
        Application::SetHelpFile("accounts.hlp");
        MessageLog log;
        form.BitBtn3->click();
        QVERIFY(log.boxes.isEmpty());
        QVERIFY(HelpSystem::Viewer());
        QCOMPARE(HelpSystem::Viewer()->Page(), QString("windows.html#dialogs"));
        // A viewer left open would be found by visibleTopLevels() in the tests that follow.
        delete HelpSystem::Viewer();
        FreeResourceLibrary(library);
    }

    void missingLibraryEndsWithCodeOne() {
        QTemporaryDir empty;
        // The library is looked for in the program folder, so an empty folder is enough to make
        // loading fail.
        SetProgramDir(empty.path());
        MessageLog log;
        QCOMPARE(RunProgram(*qApp), 1);
        QCOMPARE(log.boxes.size(), 1);
        QCOMPARE(log.boxes[0].text, QString("Не могу загрузить DADUD.DLL."));
        QCOMPARE(log.boxes[0].caption, QString("Синтетический учет"));
        QVERIFY(visibleTopLevels().isEmpty());
        QVERIFY(!MainForm);
    }

    void missingLogoPictureEndsWithCodeOne() {
        QTemporaryDir dir;
        // A library with a tool-bar picture but no logo pictures.
        QFile bmp(":/program/ICON/MAINICON");
        QVERIFY(bmp.open(QIODevice::ReadOnly));
        // The picture's content does not matter, only that its name is not a logo's. The library
        // itself loads, so the start gets past the first failure and stops at the logo.
        QVERIFY(MakeResourceLibrary(dir.filePath("DADUD.DLL"), {{"ICON/OTHER", bmp.readAll()}}));
        SetProgramDir(dir.path());
        MessageLog log;
        QCOMPARE(RunProgram(*qApp), 1);
        QCOMPARE(log.boxes.size(), 1);
        // The name depends on the colour depth of the screen: at 8 bits the program would ask for
        // MAINLOGO256 instead.
        QCOMPARE(log.boxes[0].text, QString("Ресурс MAINLOGO не найден"));
        QVERIFY(!Logo());
        QVERIFY(!MainForm);
        QVERIFY(visibleTopLevels().isEmpty());
        // Here the library had been loaded before the failure, so the error path has to release it
        // as well.
        QCOMPARE(loadedFrom(dir.filePath("DADUD.DLL")), 0);
    }

    // No database registered: the login says so, the user can only cancel, and the program
    // ends without its window.
    void noDatabaseEndsWithoutWindow() {
        // Built before RunProgram, so that the start sees an empty settings folder and no
        // profiles.
        ScopedSettingsHome home;
        MessageLog log;
        LoginAnswer login;
        // A cancelled login is an ordinary end, not a failure, hence code 0 and not 1.
        QCOMPARE(RunProgram(*qApp), 0);
        QCOMPARE(login.logins, 1);
        QCOMPARE(log.boxes.size(), 1);
        QCOMPARE(log.boxes[0].text, kNoDatabases);
        QCOMPARE(log.boxes[0].flags, unsigned(MB_OK | MB_ICONERROR));
        QVERIFY(!Logo());
        QVERIFY(!MainForm);
        QVERIFY(!DM1);
        QVERIFY(visibleTopLevels().isEmpty());
        QCOMPARE(loadedFrom(BinDir() + "/DADUD.DLL"), 0);
        // The title still holds the text of the main window, although that window is already gone.
        QCOMPARE(Application::Title(), QString("Синтетический учет - База данных не подключена"));
    }

    void damagedSettingsReportedOnceAtStart() {
        ScopedSettingsHome home;
        const QString file = writeDamagedSettings();
        QVERIFY(!file.isEmpty());
        MessageLog log;
        LoginAnswer login;
        QCOMPARE(RunProgram(*qApp), 0);
        // Counted by its beginning, because the cancelled login adds its own box about missing
        // databases to the same log.
        QCOMPARE(log.starting("Файл настроек").size(), 1);
        const QStringList kept = keptAside(file);
        QCOMPARE(kept.size(), 1);
        // Index 0 also checks the order: the settings notice comes before the login's message.
        // arg() with both paths fills them in one pass, so a percent sign in a path does no harm.
        QCOMPARE(log.boxes[0].text,
                 QString("Файл настроек %1 поврежден (ошибка в строке 2: без знака равенства). "
                         "Он сохранен под именем %2, программа начинает с настроек по умолчанию.")
                     .arg(file, kept[0]));
        QCOMPARE(log.boxes[0].caption, QString("Синтетический учет"));
        QCOMPARE(log.boxes[0].flags, unsigned(MB_OK | MB_ICONWARNING));
        // The next start finds the settings sound.
        QCOMPARE(RunProgram(*qApp), 0);
        // The log covers both runs, so a count that is still 1 means the second start reported
        // nothing.
        QCOMPARE(log.starting("Файл настроек").size(), 1);
        // The notice handler outlives RunProgram, so it is removed here to keep it out of later
        // tests.
        SettingsStore::setNoticeHandler({});
    }

    void settingsNoticeWaitsForTheMessageLoop() {
        ScopedSettingsHome home;
        QVERIFY(!writeDamagedSettings().isEmpty());
        MessageLog log;
        ShowSettingsNotices();
        // Starts at -1, and `found` at true, so the checks below fail if the timer's function
        // never ran.
        qsizetype shownInside = -1;
        bool found = true;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            // This read discovers the damage. The key is reported as absent even though the file
            // has that section, because the damaged file is set aside and defaults are used.
            found = TRegistry().KeyExists("\\Software");
            // Taken right after the read, still inside the callback: 0 shows that the box is put
            // off, not opened in the middle of reading the settings.
            shownInside = log.boxes.size();
            loop.quit();
        });
        loop.exec();
        QVERIFY(!found);
        QCOMPARE(shownInside, 0);
        // Keeps processing events until the postponed box arrives or the time limit runs out.
        QTRY_COMPARE(log.boxes.size(), 1);
        QVERIFY(log.boxes[0].text.startsWith("Файл настроек " + SettingsStore::defaultFileName() +
                                             " поврежден"));
        SettingsStore::setNoticeHandler({});
    }

    // A new user with the demo ledger and its profile, as the run command makes them, logs in
    // with the profile's user and any password: the ledger opens and the login is remembered.
    void logsInToTheDemoLedger() {
        ScopedSettingsHome home;
        QTemporaryDir data;
        const QString demo = data.filePath("demo.fdb");
        DemoLedger::Create(demo);
        TProfile profile;
        profile.Name = "Демо";
        profile.Params = {"SERVER NAME=" + demo, "USER NAME=SYSDBA"};
        // Saved after the settings home is in place, so the profile lands in the test's own
        // folder.
        Profiles::Save(profile);
        MessageLog log;
        LoginAnswer login;
        QString shownUser;
        bool opened = false;
        login.answer = [&](TrPasswordDlg& dialog) {
            dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText("Демо"));
            // Read after the profile is chosen, since the choice fills in the user from the
            // profile's "USER NAME" entry.
            shownUser = dialog.EditUser->text();
            dialog.EditPassword->setText("masterkey");
            dialog.OKBtn->click();
            // The click has finished the login by the time it returns, so the connection can be
            // checked at once. DM1 is tested first because it is null without a data module.
            opened = DM1 && DM1->Vesk->Connected();
            // The program runs its message loop next: end it at once.
            QTimer::singleShot(0, qApp, [] { MainForm->close(); });
            return dialog.result();
        };
        QCOMPARE(RunProgram(*qApp), 0);
        // value(0) gives an empty request when there is no box, whereas boxes[0] must not be used
        // on an empty list.
        QVERIFY2(log.boxes.isEmpty(), qPrintable(log.boxes.value(0).text));
        QCOMPARE(login.logins, 1);
        QCOMPARE(shownUser, QString("SYSDBA"));
        QVERIFY(opened);
        QCOMPARE(Application::Title(), QString("Синтетический учет - Демо"));
        TRegistry registry;
        QVERIFY(registry.OpenKeyReadOnly(FrameworkSettings::RegistryRoot() +
                                         FrameworkSettings::ProgramKey()));
        QCOMPARE(registry.ReadString("Database"), QString("Демо"));
        QCOMPARE(registry.ReadString("User"), QString("SYSDBA"));
        Application::SetTitle("Синтетический учет");
    }

    // The program file itself starts and waits for the user at the login (here: the message
    // that no database is registered); a session's end (SIGTERM) ends it as closing would,
    // with exit code 0.
    void programFileStartsAndWaitsAtLogin() {
        ScopedSettingsHome home;
        // If a check fails early, the destructor of QProcess kills the program, so it does not
        // stay behind.
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(BinDir() + "/vesk");
        QVERIFY(program.waitForStarted(30000));
        // Here a timeout is the success: the program must still be running after 5 seconds. If it
        // has ended, its output becomes the failure message.
        QVERIFY2(!program.waitForFinished(5000), qPrintable(program.readAll()));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        // On Unix terminate() sends SIGTERM, and a process killed by that signal counts as
        // crashed. NormalExit therefore proves that the program handled the signal and ended by
        // itself.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

// Creates the QApplication that the tests pass to RunProgram as *qApp, so the program's start runs
// inside the test process.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
