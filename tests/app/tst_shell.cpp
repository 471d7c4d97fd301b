// What the whole program shares, through the real windows: Qt's own texts in Russian (file
// dialog, pop-up menus, the MDI system menu), the help viewer at the page of the window where
// F1 was pressed, commands that wait for their windows and say why, the login's only profile,
// the status bar after a reconnection, and a session's end (SIGTERM) with a card open.
#include <signal.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "app/Logo.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBConnect.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rDualListFldDlg.h"
#include "framework/mdi/MDI.h"
#include "framework/ui/Application.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/SignalShutdown.h"
#include "framework/ui/Utils.h"
#include "ledger/DM.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Profiles.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"
#include "windows/Account.h"
#include "windows/CurDate.h"
#include "windows/Division.h"
#include "windows/ListAcc.h"

using AppTest::Answers;

namespace {

// Latin words a Russian user meets as they are: names of systems, of file kinds and of
// settings values.
const QStringList kAllowedLatin = {"SYSDBA", "Firebird", "OK", "reg", "Dictionary"};

// The Latin words of a visible text (markup, accelerator marks, the keys of a menu item's
// shortcut as the keyboard names them and Roman numbers left out; a path is the user's data,
// not the program's text).
QStringList latinWords(QString text) {
    text = text.section('\t', 0, 0);
    text.remove(QRegularExpression("<[^>]*>"));
    text.remove(QRegularExpression("\\b[IVX]+\\b"));
    text.remove('&');
    if (text.startsWith('/')) {
        return {};
    }
    QStringList words;
    static const QRegularExpression word("[A-Za-z]{2,}");
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QString found = match.next().captured();
        if (!kAllowedLatin.contains(found)) {
            words << found;
        }
    }
    return words;
}

// Every visible text of the window that has Latin words, as "where: text": titles, labels,
// buttons, hints, place holders, list items, column headers and the texts of the actions of
// its widgets and menus.
QStringList englishTexts(QWidget* root) {
    QStringList found;
    const auto check = [&found](const QObject* where, const QString& text) {
        if (!latinWords(text).isEmpty()) {
            found << QString::fromLatin1(where->metaObject()->className()) + " " +
                         where->objectName() + ": " + text;
        }
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const bool menu = qobject_cast<QMenu*>(w) != nullptr;
        if (w != root && !menu && !w->isVisibleTo(root)) {
            continue;
        }
        if (w->isWindow()) {
            check(w, w->windowTitle());
        }
        check(w, w->toolTip());
        check(w, w->statusTip());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            check(w, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            check(w, button->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            check(w, box->title());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            check(w, edit->placeholderText());
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i) {
                check(w, combo->itemText(i));
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i) {
                check(w, header->model()->headerData(i, header->orientation()).toString());
            }
        }
        for (QAction* action : w->actions()) {
            check(action, action->text());
            check(action, action->statusTip());
            if (action->menu()) {
                check(action, action->menu()->title());
            }
        }
    }
    return found;
}

// Logs in to the profile (the password is any: the ledger is embedded).
std::function<int(QDialog&)> login(const QString& profile) {
    return [profile](QDialog& dialog) {
        auto* login = qobject_cast<TrPasswordDlg*>(&dialog);
        return login ? AppTest::LogIn(*login, profile, "masterkey") : int(mrCancel);
    };
}

// The main window and the data module, logged in to a copy of the demo ledger.
struct Program {
    QString ledger = GridTest::DemoLedgerCopy();
    std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
    std::unique_ptr<TDM1> dataModule;
    explicit Program(Answers& answers) {
        AppTest::SaveProfile("Демо", ledger);
        answers.dialog = login("Демо");
        dataModule = std::make_unique<TDM1>();
        HideLogo();
        answers.dialog = {};
        form->resize(900, 600);
        form->show();
    }
    ~Program() {
        dataModule.reset();
        form.reset();
    }
};

// Shows the window active, with the focus where it would start.
bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

QString viewerPage() {
    return HelpSystem::Viewer() ? HelpSystem::Viewer()->Page() : QString("(no viewer)");
}

// Presses F1 in the widget and returns the page the help viewer shows then.
QString pageOnF1(QWidget* widget) {
    delete HelpSystem::Viewer();
    QTest::keyClick(widget, Qt::Key_F1);
    return viewerPage();
}

}  // namespace

class TestShell : public QObject {
    Q_OBJECT

    ModuleHandle library_ = kNoModule;

private slots:
    void initTestCase() {
        library_ = AppTest::StartProgramTests();
        GridTest::DemoLedger();
        Application::SetTitle("Синтетический учет");
        // The application object loaded Qt's Russian texts.
        QCOMPARE(Application::InstallQtTranslations(), QString());
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QString("&Отменить действие"));
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    void cleanup() {
        delete HelpSystem::Viewer();
        DialogSeam::SetModalResponder({});
        DialogSeam::SetMessageBoxResponder({});
    }

    // The main window with its menus and an MDI child with its system menu, a line edit's
    // pop-up menu, the settings file dialog and a card: no English text anywhere.
    void noEnglishTexts() {
        ScopedSettingsHome home;
        Answers answers;
        Program program(answers);
        TMainForm& form = *program.form;
        form.AAcc->trigger();
        QTRY_VERIFY(form.ActiveChild());
        QStringList english = englishTexts(&form);

        QMdiSubWindow* child = form.MDIArea->currentSubWindow();
        QVERIFY(child->systemMenu());
        QCOMPARE(child->systemMenu()->actions().size() >= 5, true);
        english << englishTexts(child->systemMenu());
        QStringList systemMenu;
        for (QAction* action : child->systemMenu()->actions()) {
            if (!action->isSeparator()) {
                systemMenu << action->text();
            }
        }
        QVERIFY2(systemMenu.contains("&Восстановить"), qPrintable(systemMenu.join(", ")));
        QVERIFY2(systemMenu.contains("&Закрыть"), qPrintable(systemMenu.join(", ")));

        QLineEdit edit;
        std::unique_ptr<QMenu> editMenu(edit.createStandardContextMenu());
        english << englishTexts(editMenu.get());
        QStringList editItems;
        for (QAction* action : editMenu->actions()) {
            editItems << action->text().section('\t', 0, 0);
        }
        QVERIFY2(editItems.contains("&Копировать"), qPrintable(editItems.join(", ")));

        // The settings file dialog as the command shows it, in a folder with a folder and a
        // settings file: the kinds of its files are Russian too.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("архив"));
        QVERIFY(AppTest::WriteFile(folder.filePath("ivanova.reg"), "REGEDIT4\n"));
        int fileDialogs = 0;
        QStringList kinds;
        answers.dialog = [&](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                ++fileDialogs;
                files->setDirectory(folder.path());
                files->show();
                english << englishTexts(files);
                auto* view = files->findChild<QTreeView*>("treeView");
                const auto listed = [&] { return view->model()->rowCount(view->rootIndex()) == 2; };
                if (view && QTest::qWaitFor(listed)) {
                    for (int row = 0; row < 2; ++row) {
                        kinds << view->model()->index(row, 2, view->rootIndex()).data().toString();
                    }
                }
                files->hide();
            }
            return int(QDialog::Rejected);
        };
        form.ARegFrom->trigger();
        QCOMPARE(fileDialogs, 1);
        kinds.sort();
        QCOMPARE(kinds, QStringList({"Папка", "Файл REG"}));

        // A card: the division card of a new division.
        int cards = 0;
        answers.dialog = [&](QDialog& dialog) {
            if (auto* card = qobject_cast<TFormDivision*>(&dialog)) {
                ++cards;
                card->show();
                english << englishTexts(card);
                card->hide();
            }
            return int(mrCancel);
        };
        DM1->Division->Insert();
        if (DM1->Division->State() != TDataSetState::dsBrowse) {
            DM1->Division->Cancel();
        }
        QCOMPARE(cards, 1);
        QVERIFY2(english.isEmpty(), qPrintable(english.join("\n")));
        // The check finds what it is for.
        QCOMPARE(latinWords("&Look in: <b>File</b> name.reg"),
                 QStringList({"Look", "in", "File", "name"}));
    }

    // F1 opens the help viewer at the page of the window where it is pressed: the main window,
    // the accounts window, the account and division cards, the current-date dialog, the login
    // and the column setup.
    void f1OpensThePageOfTheWindow() {
        ScopedSettingsHome home;
        Answers answers;
        Program program(answers);
        TMainForm& form = *program.form;
        QVERIFY(showActive(&form));
        QCOMPARE(pageOnF1(&form), QString("main.html"));
        QCOMPARE(answers.boxes.size(), 0);

        form.AAcc->trigger();
        QTRY_VERIFY(form.ActiveChild());
        auto* accounts = qobject_cast<TFormListAcc*>(form.ActiveChild());
        QVERIFY(accounts);
        QCOMPARE(pageOnF1(accounts->DBGrid1), QString("accounts.html"));

        QString accountPage;
        QString divisionPage;
        QString setupPage;
        answers.dialog = [&](QDialog& dialog) {
            if (!showActive(&dialog)) {
                return int(mrCancel);
            }
            QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
            if (qobject_cast<TFormAccount*>(&dialog)) {
                accountPage = pageOnF1(focus);
            } else if (qobject_cast<TFormDivision*>(&dialog)) {
                divisionPage = pageOnF1(focus);
            } else if (qobject_cast<TrDualListFldDlg*>(&dialog)) {
                setupPage = pageOnF1(focus);
            }
            dialog.hide();
            return int(mrCancel);
        };
        DM1->Account->First();
        DM1->Account->Edit();
        if (DM1->Account->State() != TDataSetState::dsBrowse) {
            DM1->Account->Cancel();
        }
        QCOMPARE(accountPage, QString("accounts.html#account-card"));
        DM1->Division->Insert();
        if (DM1->Division->State() != TDataSetState::dsBrowse) {
            DM1->Division->Cancel();
        }
        QCOMPARE(divisionPage, QString("accounts.html#division-card"));
        form.ASetupGrid->trigger();
        QCOMPARE(setupPage, QString("settings.html#columns"));

        TFormCurDate date(&form);
        QVERIFY(showActive(&date));
        QCOMPARE(pageOnF1(date.DateEdit1), QString("curdate.html"));
        date.hide();

        TrPasswordDlg dialog(DM1->DBConnect);
        QVERIFY(showActive(&dialog));
        QCOMPARE(pageOnF1(dialog.EditPassword), QString("login.html"));
        dialog.hide();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
    }

    // The viewer: Russian captions, back and forward through the pages seen, the contents,
    // the page's title in the caption.
    void helpViewerNavigates() {
        QVERIFY(HelpSystem::ShowContext(20100));
        THelpViewer* viewer = HelpSystem::Viewer();
        QVERIFY(viewer);
        QCOMPARE(viewer->Page(), QString("windows.html#cards"));
        QCOMPARE(viewer->windowTitle(), QString("Справка — Окна и карточки"));
        QVERIFY(!viewer->BackBtn->isEnabled());
        viewer->ShowPage("accounts.html");
        QVERIFY(viewer->Browser->toPlainText().contains("Карточка счета"));
        QCOMPARE(viewer->windowTitle(), QString("Справка — План счетов"));
        QVERIFY(viewer->BackBtn->isEnabled());
        viewer->BackBtn->click();
        QCOMPARE(viewer->Page(), QString("windows.html"));
        QVERIFY(viewer->ForwardBtn->isEnabled());
        viewer->ForwardBtn->click();
        QCOMPARE(viewer->Page(), QString("accounts.html"));
        viewer->ContentsBtn->click();
        QCOMPARE(viewer->Page(), QString("index.html"));
        QCOMPARE(QStringList({viewer->BackBtn->text(), viewer->ForwardBtn->text(),
                              viewer->ContentsBtn->text(), viewer->CloseBtn->text()}),
                 QStringList({"&Назад", "&Вперед", "&Содержание", "&Закрыть"}));
        QVERIFY2(englishTexts(viewer).isEmpty(), qPrintable(englishTexts(viewer).join("\n")));
        // A context outside the table opens the contents.
        QCOMPARE(HelpSystem::PageForContext(99999), QString("index.html"));
    }

    // Every page of the manual opens with a title, every link leads to a page and a place that
    // are there, and every page the table names is there.
    void manualIsWhole() {
        QMap<QString, QString> pages;
        for (QDirIterator it(HelpSystem::ManualFolder(), {"*.html"}); it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            pages.insert(QFileInfo(file.fileName()).fileName(), QString::fromUtf8(file.readAll()));
        }
        QVERIFY(pages.size() >= 8);
        const auto placeExists = [&pages](const QString& target) {
            const QString page = target.section('#', 0, 0);
            const QString place = target.section('#', 1);
            return pages.contains(page) &&
                   (place.isEmpty() || pages[page].contains("name=\"" + place + "\""));
        };
        static const QRegularExpression title("<title>([^<]+)</title>");
        static const QRegularExpression link("href=\"([^\"]+)\"");
        for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
            QVERIFY2(title.match(page.value()).hasMatch(), qPrintable(page.key()));
            QVERIFY2(latinWords(title.match(page.value()).captured(1)).isEmpty(),
                     qPrintable(page.key()));
            for (auto match = link.globalMatch(page.value()); match.hasNext();) {
                const QString target = match.next().captured(1);
                QVERIFY2(placeExists(target), qPrintable(page.key() + " → " + target));
            }
        }
        QFile table(HelpSystem::ManualFolder() + "/contexts.txt");
        QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
        int entries = 0;
        for (const QString& line : QString::fromUtf8(table.readAll()).split('\n')) {
            if (line.startsWith('#')) {
                continue;
            }
            const QStringList parts = line.simplified().split(' ');
            if (parts.size() == 2) {
                ++entries;
                QVERIFY2(placeExists(parts[1]), qPrintable(line));
            }
        }
        QVERIFY(entries >= 20);
    }

    // Commands whose window is still to come are disabled and say why, in their hints and in
    // the status bar when the pointer rests on them in the menu.
    void waitingCommandsSayWhy() {
        ScopedSettingsHome home;
        Answers answers;
        Program program(answers);
        TMainForm& form = *program.form;
        form.AAcc->trigger();
        QTRY_VERIFY(form.ActiveChild());
        QVERIFY(form.ARefresh->isEnabled());
        const QList<QAction*> waiting = {form.ADeleteGroup, form.APrintDoc, form.AccSum1,
                                         form.Summary1,     form.AccPlan1,  form.Journal1,
                                         form.Circle1,      form.MainBook1, form.ADict};
        // The selection is there for the transactions and the documents only: disabled on the
        // accounts, with its plain hint.
        QVERIFY(!form.AFilter->isEnabled());
        QCOMPARE(form.AFilter->toolTip(), QString("Выбрать записи"));
        // The accounts window's grid report is there: printing the grid is not waiting; nor is
        // finding a record, though finding on needs a first search.
        QVERIFY(form.APrintGrid->isEnabled());
        QVERIFY(form.AFind->isEnabled());
        QVERIFY(!form.AFindNext->isEnabled());
        QCOMPARE(form.AFind->toolTip(), QString("Найти запись"));
        for (QAction* action : waiting) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
            // The tool tip names the command and the reason, the status bar the reason first.
            const QString why = action->statusTip().mid(QString("Недоступно: ").size());
            QVERIFY2(action->statusTip().startsWith("Недоступно: ") && why.endsWith(".") &&
                         action->toolTip().endsWith(" (недоступно: " + why.chopped(1) + ")"),
                     qPrintable(action->objectName() + ": " + action->toolTip() + " / " +
                                action->statusTip()));
        }
        QCOMPARE(form.ADeleteGroup->toolTip(),
                 QString("Удалить группу записей (недоступно: удаления группы записей еще нет)"));
        QCOMPARE(form.ADeleteGroup->statusTip(),
                 QString("Недоступно: удаления группы записей еще нет."));
        QCOMPARE(form.ADict->statusTip(),
                 QString("Недоступно: в настройках не указана программа справочников (значение "
                         "«Dictionary»)."));
        // The tool button and the menu item of a waiting command say it too.
        QCOMPARE(form.SBPrintDoc->toolTip(), form.APrintDoc->toolTip());
        QCOMPARE(form.GroupDelete1->statusTip(), form.ADeleteGroup->statusTip());
        QVERIFY(showActive(&form));
        // The menu opened from the menu bar, as a user opens it.
        form.MainMenu->setActiveAction(form.Edit2->menuAction());
        QVERIFY(QTest::qWaitForWindowExposed(form.Edit2));
        // The pointer rests on the item (offscreen, the menu takes it as the active item).
        form.Edit2->setActiveAction(form.GroupDelete1);
        QCOMPARE(form.Edit2->activeAction(), form.GroupDelete1);
        QTRY_COMPARE(form.StatusBar1->PanelText(0), form.ADeleteGroup->statusTip());
        form.Edit2->hide();
    }

    // On the first start the only profile is chosen already; with two nothing is chosen for the
    // user; a remembered one wins.
    void onlyProfileIsPreselected() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        TrDBConnect connect;
        QString shown;
        QString user;
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* login = qobject_cast<TrPasswordDlg*>(&dialog);
            shown = login ? login->CBAlias->currentText() : QString("?");
            user = login ? login->EditUser->text() : QString();
            return int(mrCancel);
        });
        AppTest::SaveProfile("Демо", dir.filePath("demo.fdb"));
        QVERIFY(!connect.Login());
        QCOMPARE(shown, QString("Демо"));
        QCOMPARE(user, QString("SYSDBA"));
        AppTest::SaveProfile("Филиал", dir.filePath("branch.fdb"));
        QVERIFY(!connect.Login());
        QCOMPARE(shown, QString());
        connect.Alias = "Филиал";
        QVERIFY(!connect.Login());
        QCOMPARE(shown, QString("Филиал"));
    }

    // Reconnecting from the menu leaves "Готово", not the opening's text, in the status bar.
    void statusAfterReconnecting() {
        ScopedSettingsHome home;
        Answers answers;
        Program program(answers);
        TMainForm& form = *program.form;
        QCOMPARE(form.StatusBar1->PanelText(0), QString("Готово"));
        answers.dialog = login("Демо");
        form.Open1->trigger();
        QVERIFY(DM1->Vesk->Connected());
        QCOMPARE(form.StatusBar1->PanelText(0), QString("Готово"));
        // A cancelled login leaves no opening text either.
        answers.dialog = {};
        ShowStatusHint("Открытие таблиц ...");
        DM1->Vesk->Close();
        form.Open1->trigger();
        QVERIFY(form.StatusBar1->PanelText(0) != "Открытие таблиц ...");
    }

    // SIGTERM while a new division's card is open with input: the program ends as closing its
    // window would, with exit code 0; nobody is there to answer (offscreen), so the card is
    // cancelled without a question and nothing reaches the ledger.
    void sigtermEndsTheProgramWithACardOpen() {
        ScopedSettingsHome home;
        const QString ledger = GridTest::DemoLedgerCopy();
        AppTest::SaveProfile("Демо", ledger);
        const int divisions = GridTest::Scalar(ledger, "SELECT COUNT(*) FROM DIVISION").toInt();
        const int signalsBefore = SignalShutdown::Received();
        Answers answers;
        bool cardShown = false;
        int cardResult = -1;
        answers.dialog = [&](QDialog& dialog) {
            if (auto* login = qobject_cast<TrPasswordDlg*>(&dialog)) {
                const int result = AppTest::LogIn(*login, "Демо", "masterkey");
                QTimer::singleShot(0, qApp, [] { Guarded([] { DM1->Division->Insert(); }); });
                return result;
            }
            auto* card = qobject_cast<TFormDivision*>(&dialog);
            if (!card) {
                return int(mrCancel);
            }
            cardShown = true;
            DM1->Division->FieldByName("NAME")->SetAsString("Раздел до сигнала");
            QTimer::singleShot(0, card, [] { ::kill(::getpid(), SIGTERM); });
            cardResult = card->exec();
            return cardResult;
        };
        QCOMPARE(RunProgram(*qApp), 0);
        QVERIFY(cardShown);
        QCOMPARE(cardResult, int(QDialog::Rejected));
        QCOMPARE(SignalShutdown::Received(), signalsBefore + 1);
        QVERIFY(!MainForm);
        QVERIFY(!DM1);
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.value(0).text));
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        QCOMPARE(GridTest::Scalar(ledger, "SELECT COUNT(*) FROM DIVISION").toInt(), divisions);
    }

    // Where a user can answer, the session's end asks about the card's input as its Cancel
    // does; kept, the card and the program stay; the next signal no longer asks.
    void sessionEndAsksAboutInputWhereAUserCanAnswer() {
        ScopedSettingsHome home;
        const QString ledger = GridTest::DemoLedgerCopy();
        AppTest::SaveProfile("Демо", ledger);
        const int divisions = GridTest::Scalar(ledger, "SELECT COUNT(*) FROM DIVISION").toInt();
        Answers answers;
        answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDCANCEL); };
        bool keptAfterQuestion = false;
        bool windowStayed = false;
        answers.dialog = [&](QDialog& dialog) {
            if (auto* login = qobject_cast<TrPasswordDlg*>(&dialog)) {
                const int result = AppTest::LogIn(*login, "Демо", "masterkey");
                QTimer::singleShot(0, qApp, [] { Guarded([] { DM1->Division->Insert(); }); });
                return result;
            }
            auto* card = qobject_cast<TFormDivision*>(&dialog);
            if (!card) {
                return int(mrCancel);
            }
            DM1->Division->FieldByName("NAME")->SetAsString("Раздел до сигнала");
            QTimer::singleShot(0, card, [&, card] {
                EndOnSignal(false);
                keptAfterQuestion = card->isVisible();
                windowStayed = MainForm && !MainForm->IsClosed();
                EndOnSignal(true);
            });
            return card->exec();
        };
        QCOMPARE(RunProgram(*qApp), 0);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].caption, QString("Отмена изменений"));
        QVERIFY(keptAfterQuestion);
        QVERIFY(windowStayed);
        QVERIFY(!MainForm);
        QCOMPARE(GridTest::Scalar(ledger, "SELECT COUNT(*) FROM DIVISION").toInt(), divisions);
    }
};

int main(int argc, char** argv) {
    // The program's own application object: it loads Qt's translations and answers F1.
    TApplication app(argc, argv);
    TestShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
