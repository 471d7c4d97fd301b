// The framework's main window and its child windows: the commands, menus and tool bars, the
// hints, the binding of the active child, the settings commands on real registry files,
// printing a window, and the window commands.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/Startup.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/db/ServerMessages.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rDualListFldDlg.h"
#include "framework/mdi/About.h"
#include "framework/mdi/MDI.h"
#include "framework/mdi/MainMDI.h"
#include "framework/mdi/News.h"
#include "framework/ui/Application.h"
#include "framework/ui/Background.h"
#include "framework/ui/EditActions.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/ResGlyph.h"
#include "framework/ui/Utils.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/DataErrors.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"

using AppTest::Answers;

namespace {

// The full registry path of the program's settings. It is built on each call, not kept, because
// errorHandlerSetUp changes the program key for a while. The key brings its own leading backslash,
// as "\\Vesk\\Zezodeza" does, so the two parts are joined without a separator.
QString programKey() {
    return FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey();
}

// The number of images of a picture strip of the resource library.
int stripCount(const QString& name) {
    // A fresh list for each call, so that its count is the length of this one strip and not a
    // running total.
    ImageList images(16, 16);
    AddResourceImages(MainInstance(), name, rkBitmap, &images);
    return images.count();
}

// One string for each item, "object name=caption", with "-" for a separator, so that a whole menu
// is compared, order included, in a single QCOMPARE.
QStringList itemTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            texts << "-";
        } else if (auto* own = qobject_cast<TMenuItem*>(item)) {
            // A TMenuItem gives its own Caption here: the text of an item bound to an action also
            // carries the action's key after a tab, as "&Выход" does in menuOrderAndBoundItems,
            // and the expected lists are written without keys.
            texts << own->objectName() + "=" + own->Caption();
        } else {
            texts << item->objectName() + "=" + item->text();
        }
    }
    return texts;
}

// A table of the demo ledger on its own connection; `filter` narrows it (to nothing).
struct DemoTable {
    // Declared before the table, so it is destroyed after it: the table still has its connection
    // while it goes.
    std::unique_ptr<Database> database = GridTest::Connect(GridTest::DemoLedger());
    TTable table;
    // Opens the table at once. The tests that want an empty table pass "DIVID=-1", which no
    // division matches; the filter is set before Open, so the table is empty from its first
    // moment.
    explicit DemoTable(const QString& name, const QString& filter = {}) {
        table.SetDatabase(database.get());
        table.SetTableName(name);
        if (!filter.isEmpty()) {
            table.SetFilter(filter);
            table.SetFiltered(true);
        }
        table.Open();
    }
};

// A child window of the frame showing a table; activated.
TFormMDI* openChild(TMainFormMDI& frame, TDataSet* dataSet, const QString& caption) {
    // Created without being handed the frame: the window finds the main window by itself, which
    // activeChildBindsTheFrame checks through MainWindow().
    auto* child = new TFormMDI;
    child->setWindowTitle(caption);
    // The table belongs to the test, not to the window, so it has to live until the window is
    // closed.
    child->DataSource->SetDataSet(dataSet);
    frame.MDIArea->setActiveSubWindow(child);
    return child;
}

// A main window on the screen, and the demo ledger's divisions for its child windows.
struct ShownFrame {
    // Members are built in this order and destroyed in reverse. The settings home comes first, so
    // the frame reads and writes its settings there for its whole life. The divisions table goes
    // before the frame: a child window still open at that moment would outlive the table it shows,
    // so a test closes its children before it ends.
    ScopedSettingsHome home;
    TMainFormMDI frame;
    DemoTable divisions{"DIVISION"};
};

// A failed QVERIFY in here marks the test as failed but returns from this function only; the
// calling test runs on to its next line.
void showFrame(TMainFormMDI& frame) {
    frame.resize(900, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
}

// Reads a saved registry file: two bytes of byte order mark, then two bytes for each UTF-16 unit.
// A file of 10 bytes gives (10 - 2) / 2 = 4 units. A file that cannot be opened gives an empty
// string, on which the check of the header line in saveSettings fails.
QString readUtf16(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

}  // namespace

// A test that needs the main window makes its own, and makes a ScopedSettingsHome before it, so no
// test sees settings left by another and the frame is gone before its settings home. Dialogs and
// message boxes are met by an Answers object, which records what was shown and replies through its
// dialog and box handlers. Changes to the frame or its commands that arrive through the event loop
// are waited for with QTRY_ macros, the rest is checked at once.
class TestMainMDI : public QObject {
    Q_OBJECT

    ModuleHandle library_ = kNoModule;

private slots:
    // The handle is kept for the whole run, since the strips counted in the data functions and the
    // pictures of every frame come from resources; cleanupTestCase gives it back.
    void initTestCase() { library_ = AppTest::StartProgramTests(); }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    // Qt Test calls this before each test and each data row, so the title is back in place
    // whatever a test did to it. The About box shows it as the product name in
    // propertiesAboutAndHelp.
    void init() { Application::SetTitle("Синтетический учет"); }

    // The rows describe a frame just built, with no child window: "enabled" is the state of the
    // command then, "image" its index in MainImages, or -1 for a command without a picture. The
    // texts are written out, except for the data-set commands, which go through the dataSet
    // helper.
    void actionTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("enabled");
        // The strips' first images: RTB_DB, RTB_FIND, RTB_EDIT, RTB_PRINT, RTB_SETUP, RTB_DICT,
        // RTB_EXIT.
        const int find = stripCount("RTB_DB");
        // A strip begins where the one before it ends, so each start is the previous start plus
        // the previous length. RTB_DB holds 12 pictures, so RTB_FIND starts at 12 and RTB_EDIT at
        // 12 plus the length of RTB_FIND. Adding a picture to one strip moves all the later
        // starts, and these sums follow it.
        const int edit = find + stripCount("RTB_FIND");
        const int print = edit + stripCount("RTB_EDIT");
        const int setup = print + stripCount("RTB_PRINT");
        const int dict = setup + stripCount("RTB_SETUP");
        const int exit = dict + stripCount("RTB_DICT");
        const QString db = "Brovan DB";
        // The expected caption, hint and key come from the defaults of the action's kind, so these
        // rows check that the frame leaves the defaults as they are. With no data source bound,
        // such an action is disabled.
        const auto dataSet = [&](const char* row, const char* name, TrDBAction kind, int image) {
            const TrDBActionDefaults& d = DBActionDefaults(kind);
            QTest::newRow(row) << name << d.caption << d.hint << d.shortCut << image << db << false;
        };
        QTest::newRow("ACut") << "ACut"
                              << "&Вырезать"
                              << "Вырезать выделенный фрагмент в буфер"
                              << QKeySequence(Qt::CTRL | Qt::Key_X) << edit << "Edit" << false;
        QTest::newRow("ACopy") << "ACopy"
                               << "&Копировать"
                               << "Копировать выделенный фрагмент в буфер"
                               << QKeySequence(Qt::CTRL | Qt::Key_C) << edit + 1 << "Edit" << false;
        QTest::newRow("APaste") << "APaste"
                                << "В&ставить"
                                << "Поместить фрагмент из буфера"
                                << QKeySequence(Qt::CTRL | Qt::Key_V) << edit + 2 << "Edit"
                                << false;
        // These numbers count within RTB_DB, which starts at 0. The strip has more pictures than
        // the commands use: 1 and 2, and those from 9 on, stand in no row of the table.
        dataSet("AFirst", "AFirst", tbaFirst, 0);
        dataSet("ALast", "ALast", tbaLast, 3);
        dataSet("ARefresh", "ARefresh", tbaRefresh, 4);
        dataSet("AInsert", "AInsert", tbaInsert, 5);
        dataSet("ADelete", "ADelete", tbaConfirmDelete, 6);
        dataSet("AEdit", "AEdit", tbaEdit, 7);
        dataSet("AView", "AView", tbaView, 8);
        QTest::newRow("AFilter") << "AFilter"
                                 << "&Выбрать..."
                                 << "Выбрать записи" << QKeySequence() << find << db << false;
        // Of the hints written out here only this one has both parts: the text before the bar goes
        // to the tool tip, the text after it to the status bar. A hint without a bar serves for
        // both.
        QTest::newRow("ADeleteGroup")
            << "ADeleteGroup"
            << "Удалить &группу"
            << "Удалить группу записей (недоступно: удаления группы записей еще нет)|Недоступно: "
               "удаления группы записей еще нет."
            << QKeySequence(Qt::CTRL | Qt::Key_Delete) << -1 << db << false;
        QTest::newRow("AFind") << "AFind"
                               << "Н&айти..."
                               << "Найти запись" << QKeySequence(Qt::CTRL | Qt::Key_F) << find + 1
                               << db << false;
        QTest::newRow("AFindNext")
            << "AFindNext"
            << "На&йти далее"
            << "Продолжить поиск" << QKeySequence(Qt::Key_F3) << find + 2 << db << false;
        QTest::newRow("APrintForm")
            << "APrintForm"
            << "&Напечатать"
            << "Напечатать экранную форму" << QKeySequence() << print + 2 << "" << false;
        // The next strip begins at setup, so setup - 1 is the last picture of RTB_PRINT, however
        // many that strip holds.
        QTest::newRow("APrintGrid")
            << "APrintGrid"
            << "Напе&чатать..."
            << "Напечатать таблицу..." << QKeySequence() << setup - 1 << "" << false;
        QTest::newRow("ASetupGrid")
            << "ASetupGrid"
            << "На&стройка..."
            << "Настроить просмотр" << QKeySequence() << setup + 1 << "" << false;
        // One of four commands that work with no child window open; the other three are ARegFrom,
        // ARegTo and AExit.
        QTest::newRow("APropForm") << "APropForm"
                                   << "С&войства..."
                                   << "Свойства формы" << QKeySequence() << setup << "" << true;
        QTest::newRow("ARegFrom") << "ARegFrom"
                                  << "Со&хранить настройки..."
                                  << "Сохранить настройки" << QKeySequence() << setup + 2 << ""
                                  << true;
        QTest::newRow("ARegTo") << "ARegTo"
                                << "&Загрузить настройки..."
                                << "Загрузить настройки" << QKeySequence() << setup + 3 << ""
                                << true;
        // ATileVertical puts the windows side by side, and the menu item with the same caption is
        // TileH1, not TileV1. The names of item and action cross over; windowCommands checks by
        // the geometry what each item does.
        QTest::newRow("ATileVertical")
            << "ATileVertical"
            << "&Рядом"
            << "Расположить окна рядом" << QKeySequence() << -1 << "Window" << false;
        QTest::newRow("ATileHorizontal")
            << "ATileHorizontal"
            << "&Друг под другом"
            << "Расположить окна друг под другом" << QKeySequence() << -1 << "Window" << false;
        QTest::newRow("ACascade") << "ACascade"
                                  << "&Каскадом"
                                  << "Расположить окна каскадом" << QKeySequence() << -1 << "Window"
                                  << false;
        QTest::newRow("AArrange") << "AArrange"
                                  << "&Упорядочить значки"
                                  << "Упорядочить свернутые окна" << QKeySequence() << -1
                                  << "Window" << false;
        QTest::newRow("AClose") << "AClose"
                                << "&Закрыть"
                                << "Закрыть активное окно" << QKeySequence(Qt::CTRL | Qt::Key_F4)
                                << -1 << "Window" << false;
        QTest::newRow("ADict") << "ADict"
                               << "&Справочники"
                               << "Справочники" << QKeySequence() << dict << "" << false;
        QTest::newRow("AExit") << "AExit"
                               << "&Выход"
                               << "Выйти из программы" << QKeySequence(Qt::ALT | Qt::Key_F4) << exit
                               << "" << true;
    }
    // Runs once for each row with a new frame, so that no earlier trigger or child window has
    // changed the state of a command.
    void actionTable() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QKeySequence, key);
        QFETCH(int, image);
        QFETCH(QString, category);
        QFETCH(bool, enabled);
        ScopedSettingsHome home;
        TMainFormMDI frame;
        // Looks the action up by object name among the children of ActionList1, so renaming an
        // action in the frame fails its row here.
        auto* action = frame.ActionList1->findChild<QAction*>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        // "Short|long": the tool tip, the status bar's text.
        QCOMPARE(action->toolTip(), ShortHint(hint));
        QCOMPARE(action->statusTip(), LongHint(hint));
        QCOMPARE(action->shortcut(), key);
        QCOMPARE(action->property("Category").toString(), category);
        QCOMPARE(action->isEnabled(), enabled);
        // The key works wherever the focus is in the window.
        QVERIFY(frame.actions().contains(action));
        // The actions are of two unrelated kinds, each with an ImageIndex of its own: those
        // derived from TrCustomDBActions and those that are TMenuItem. An action added to the
        // table has to be one of the two, since the second pointer is used whenever the first is
        // null.
        const auto* dataSetAction = qobject_cast<TrCustomDBActions*>(action);
        const auto* item = qobject_cast<TMenuItem*>(action);
        QCOMPARE(dataSetAction ? dataSetAction->ImageIndex() : item->ImageIndex(), image);
        if (image >= 0) {
            // The pictures are compared pixel by pixel, because a QIcon cannot be compared with
            // another. This also proves that the index and the icon agree: a right index beside a
            // wrong picture would fail.
            QCOMPARE(action->icon().pixmap(16, 16).toImage(),
                     frame.MainImages.pixmap(image).toImage());
        } else {
            QVERIFY(action->icon().isNull());
        }
    }

    // What a window derived from the frame relies on: the index of a spare print picture, the
    // first index free for pictures of its own, and the settings of the commands it has to handle
    // itself.
    void imagesForTheDerivedWindow() {
        ScopedSettingsHome home;
        TMainFormMDI frame;
        // The length is pinned because the picture numbers of the data-set commands in
        // actionTable_data are plain offsets into this strip, and RTB_FIND starts right after it.
        QCOMPARE(stripCount("RTB_DB"), 12);
        const int print = 12 + stripCount("RTB_FIND") + stripCount("RTB_EDIT");
        // The fifth picture of RTB_PRINT, counted from 0 as 4.
        QCOMPARE(frame.ExtraPrintImage(), print + 4);
        int total = 0;
        for (const char* strip :
             {"RTB_DB", "RTB_FIND", "RTB_EDIT", "RTB_PRINT", "RTB_SETUP", "RTB_DICT", "RTB_EXIT"}) {
            total += stripCount(strip);
        }
        // Indexes start at 0, so the first free one equals the number of pictures loaded. The sum
        // over all seven strips shows that none was left out or added twice.
        QCOMPARE(frame.FirstFreeImage(), total);
        QCOMPARE(frame.MainImages.count(), total);
        // A custom kind has no ready behaviour to check through the defaults, which is why the
        // caption, hint and picture of AFilter are written out in actionTable_data.
        QCOMPARE(qobject_cast<TrDBActions*>(frame.AFilter)->Kind(), tbaCustom);
        QCOMPARE(frame.AFilter->Negative(), TrDBOptionSet({tboEditing}));
        // The tag tells the two search commands apart: 0 starts a search, 1 continues one.
        // findRule passes the same numbers as the last argument of FindEnabled.
        QCOMPARE(frame.AFind->property("Tag").toInt(), 0);
        QCOMPARE(frame.AFindNext->property("Tag").toInt(), 1);
    }

    // Each row is named after the menu's object name, and its items are in the form that itemTexts
    // returns: "object name=caption", or "-" for a separator.
    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File1") << "File1"
                               << "&База данных"
                               << QStringList{"Open1=&Подключить...", "-", "DBProp1=&Свойства...",
                                              "-", "Exit1=&Выход"};
        QTest::newRow("Edit2") << "Edit2"
                               << "&Правка"
                               << QStringList{"Insert1=&Добавить...",
                                              "Edit1=&Изменить...",
                                              "View2=Прос&мотреть",
                                              "-",
                                              "Delete1=&Удалить",
                                              "GroupDelete1=Удалить &группу",
                                              "-",
                                              "Cut1=&Вырезать",
                                              "Copy1=&Копировать",
                                              "Paste1=В&ставить"};
        QTest::newRow("View1") << "View1"
                               << "П&росмотр"
                               << QStringList{"First1=&Первая",
                                              "Last1=Послед&няя",
                                              "Refresh1=О&бновить",
                                              "Filter1=&Выбрать...",
                                              "-",
                                              "Find1=Н&айти...",
                                              "FindNext1=На&йти далее",
                                              "-",
                                              "PrintView1=Напе&чатать...",
                                              "Setup1=На&стройка..."};
        // The list ends with a separator because no child window is open and the menu has not been
        // prepared for showing. The items for the windows, named WindowItem1 and so on, are there
        // after Windows1Popup; windowCommands checks them.
        QTest::newRow("Windows1") << "Windows1"
                                  << "&Окна"
                                  << QStringList{"TileH1=&Рядом",
                                                 "TileV1=&Друг под другом",
                                                 "Cascade1=&Каскадом",
                                                 "Arrange1=&Упорядочить значки",
                                                 "-",
                                                 "Print1=&Напечатать",
                                                 "-"};
        // RegDel1 has no row in actionTable, unlike the items for saving and loading:
        // deleteSettings triggers the menu item itself.
        QTest::newRow("Setup2") << "Setup2"
                                << "&Настройка"
                                << QStringList{"Dict1=&Справочники",
                                               "-",
                                               "RegFrom1=Со&хранить настройки...",
                                               "RegTo1=&Загрузить настройки...",
                                               "RegDel1=&Удалить настройки",
                                               "-",
                                               "Property1=С&войства..."};
        QTest::newRow("Help1") << "Help1"
                               << "&Справка"
                               << QStringList{"Contents1=&Содержание", "Key1=&Указатель",
                                              "News1=&Что нового?", "-", "About1=&О программе"};
    }
    // Compares the whole item list at once, so an item added, dropped or moved in the frame has to
    // be changed in menus_data too.
    void menus() {
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QStringList, items);
        ScopedSettingsHome home;
        TMainFormMDI frame;
        auto* found = frame.MainMenu->findChild<QMenu*>(menu);
        QVERIFY(found);
        QCOMPARE(found->title(), caption);
        QCOMPARE(itemTexts(found), items);
    }

    // Covers what menus leaves open: the order of the menus in the bar, and the link between an
    // item and the action behind it.
    void menuOrderAndBoundItems() {
        ScopedSettingsHome home;
        TMainFormMDI frame;
        QStringList order;
        // Every entry of the bar has to be a menu here: a plain item would have no menu() to take
        // the name from.
        for (QAction* top : frame.MainMenu->actions()) {
            order << top->menu()->objectName();
        }
        QCOMPARE(order, QStringList({"File1", "Edit2", "View1", "Windows1", "Setup2", "Help1"}));
        // A bound item follows its action and runs it; the key stays the action's.
        QCOMPARE(frame.Insert1->Action(), frame.AInsert);
        QCOMPARE(
            frame.Exit1->text(),
            "&Выход\t" + QKeySequence(Qt::ALT | Qt::Key_F4).toString(QKeySequence::NativeText));
        // The key is shown as text only. Were it set on the item as well, Qt would find two
        // actions for Alt+F4 in one window, call the key ambiguous and run neither.
        QVERIFY(frame.Exit1->shortcut().isEmpty());
        QVERIFY(frame.Exit1->isEnabled());
        // Without a child window there is no grid to set up, so the item is off together with
        // ASetupGrid.
        QVERIFY(!frame.Setup1->isEnabled());
        frame.AExit->setEnabled(false);
        QVERIFY(!frame.Exit1->isEnabled());
        // Enabled again because the test ends by triggering the item, and a disabled action
        // ignores trigger().
        frame.AExit->setEnabled(true);
        // The settings items keep hints of their own.
        QCOMPARE(frame.RegFrom1->statusTip(), QString("Сохранить личные настройки в файл"));
        QCOMPARE(frame.RegTo1->statusTip(), QString("Загрузить личные настройки из файла"));
        QCOMPARE(frame.RegDel1->statusTip(), QString("Удалить личные настройки из файла настроек"));
        // Filter1 is the contrast to the three above: it has no hint of its own and shows the one
        // of AFilter.
        QCOMPARE(frame.Filter1->statusTip(), QString("Выбрать записи"));
        showFrame(frame);
        frame.Exit1->trigger();
        // The frame is a local object, so closing does not destroy it and it can still be asked
        // whether it was closed.
        QVERIFY(frame.IsClosed());
    }

    // Checks the buttons and their order, the look and place of the bars, and the pop-up menu of
    // the tool-bar area. The frame is shown first, because positions and heights are settled only
    // when the window is laid out.
    void toolBars() {
        ScopedSettingsHome home;
        TMainFormMDI frame;
        showFrame(frame);
        // Gives "button=action" for each entry and "|" for a separator. The button is the widget
        // that the bar made for the action, so the name shows that the frame has renamed that
        // widget and not only the action.
        const auto buttons = [](QToolBar* bar) {
            QStringList names;
            for (QAction* action : bar->actions()) {
                names << (action->isSeparator() ? QString("|")
                                                : bar->widgetForAction(action)->objectName() + "=" +
                                                      action->objectName());
            }
            return names;
        };
        QCOMPARE(
            buttons(frame.ToolBarDB),
            QStringList({"SBFirst=AFirst", "SBLast=ALast", "SBRefresh=ARefresh", "|",
                         "SBInsert=AInsert", "SBDelete=ADelete", "SBEdit=AEdit", "SBView=AView",
                         "|", "SBFilter=AFilter", "SBFind=AFind", "SBFindNext=AFindNext"}));
        QCOMPARE(buttons(frame.ToolBarPrint), QStringList({"SBPrintGrid=APrintGrid"}));
        QCOMPARE(buttons(frame.ToolBarSpecial), QStringList({"SBDict=ADict"}));
        for (QToolBar* bar : {frame.ToolBarDB, frame.ToolBarPrint, frame.ToolBarSpecial}) {
            QCOMPARE(frame.toolBarArea(bar), Qt::TopToolBarArea);
            QVERIFY(bar->isMovable());
            QVERIFY(!bar->isFloatable());
            QCOMPARE(bar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar), 11);
            for (QToolButton* button : bar->findChildren<QToolButton*>()) {
                // A QToolBar has a tool button of its own for the entries that do not fit; it
                // stands for no action, and the size and flatness asked for here do not concern
                // it.
                if (button->defaultAction()) {
                    QCOMPARE(button->height(), 23);
                    QVERIFY(button->autoRaise());
                }
            }
        }
        // All three in one row.
        QCOMPARE(frame.ToolBarPrint->y(), frame.ToolBarDB->y());
        QCOMPARE(frame.ToolBarSpecial->y(), frame.ToolBarDB->y());

        // The tool-bar area's pop-up menu offers the window's properties.
        QContextMenuEvent event(QContextMenuEvent::Mouse, frame.ToolBarPrint->geometry().center(),
                                frame.mapToGlobal(frame.ToolBarPrint->geometry().center()));
        // The event goes straight to the frame, with the middle of the print bar given both in the
        // frame's coordinates and on the screen, so no mouse has to be moved. The frame itself
        // decides which menu belongs to that point.
        QApplication::sendEvent(&frame, &event);
        QTRY_VERIFY(frame.PopupMenu1->isVisible());
        QCOMPARE(frame.MenuItem1->Action(), frame.APropForm);
        // An open pop-up menu would go on taking the input, so it is closed before the frame goes.
        frame.PopupMenu1->close();
    }

    // Hints of tool buttons and menu items, and every status text, go to panel 0.
    void hintsReachPanelZero() {
        // Follows four ways into the panel: a tool button, an item of the main menu, an item of a
        // child window's pop-up menu, and ShowStatusHint called directly.
        ScopedSettingsHome home;
        TMainFormMDI frame;
        showFrame(frame);
        QCOMPARE(frame.StatusBar1->Panel(0)->width(), 250);
        QVERIFY(frame.StatusBar1->Panel(1)->width() >= 60);
        // Qt sends the status text as an event to the button, and an event not taken there climbs
        // through the parents to the main window. Giving the button and not the frame tests that
        // whole path.
        frame.AInsert->showStatusText(frame.SBInsert);
        QCOMPARE(frame.StatusBar1->PanelText(0), QString("Добавить запись"));
        // A hovered menu item: of the main menu, and of a child window's pop-up menu.
        frame.MainMenu->setActiveAction(frame.Setup2->menuAction());
        // The menu has to be on the screen before an item in it is made the active one, as it
        // would be under the mouse.
        QTRY_VERIFY(frame.Setup2->isVisible());
        frame.Setup2->setActiveAction(frame.RegFrom1);
        QCOMPARE(frame.StatusBar1->PanelText(0), QString("Сохранить личные настройки в файл"));
        frame.Setup2->close();
        // Made directly and not through openChild: the hint needs neither a data set nor a
        // caption.
        auto* child = new TFormMDI;
        child->PopupMenu1->popup(child->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(child->PopupMenu1->isVisible());
        // Setup1 is bound to ASetupGrid, which comes on when the child has become the active one
        // and handed its grid to the frame. That can happen after the menu is up, hence the wait.
        QTRY_VERIFY(child->Setup1->isEnabled());
        child->PopupMenu1->setActiveAction(child->Setup1);
        QCOMPARE(frame.StatusBar1->PanelText(0), QString("Настроить просмотр"));
        child->PopupMenu1->close();
        child->close();
        // An empty status text is what Qt sends when the mouse leaves a button or an item, and it
        // has to clear the panel.
        QStatusTipEvent leave(QString{});
        QApplication::sendEvent(frame.SBInsert, &leave);
        QCOMPARE(frame.StatusBar1->PanelText(0), QString());
        ShowStatusHint("Готово");
        QCOMPARE(frame.StatusBar1->PanelText(0), QString("Готово"));
        // Only the window's own panels: no message of the status bar covers them.
        QVERIFY(frame.statusBar()->currentMessage().isEmpty());
    }

    // The family is matched by whole parts of the key and without regard to case. "\\Vesky\\Other"
    // starts with the same letters as "\\Vesk", but the next character is "y" and not a backslash,
    // so it is another family.
    void errorHandlerSetUp_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("readsFamilyFiles");
        QTest::newRow("the ledger") << "\\Vesk\\Zezodeza" << true;
        QTest::newRow("the family itself") << "\\Vesk" << true;
        QTest::newRow("case ignored") << "\\VESK\\Other" << true;
        QTest::newRow("another family") << "\\Vesky\\Other" << false;
        QTest::newRow("no family") << "\\Other" << false;
    }
    // The settings and the program key are prepared before the frame is built, since the handler
    // is compared right after the constructor. A program outside the family gets the default
    // message file and no log file, though the family's values are there.
    void errorHandlerSetUp() {
        QFETCH(QString, key);
        QFETCH(bool, readsFamilyFiles);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString messages = dir.filePath("messages.ini");
        QVERIFY(AppTest::WriteFile(messages, "[DBEngineError]\n"));
        TRegistry registry;
        QVERIFY(registry.OpenKey(FrameworkSettings::RegistryRoot() + "\\Vesk", true));
        // Both paths lead into the temporary folder, so neither can be equal to a default path by
        // chance.
        registry.WriteString("IniErrors", messages);
        registry.WriteString("LogErrors", dir.filePath("errors.log"));
        registry.CloseKey();
        // The program key is shared by the whole process and not tied to the settings home, so the
        // test has to put it back itself. The frame lives in the inner block and is gone by then.
        const QString kept = FrameworkSettings::ProgramKey();
        FrameworkSettings::SetProgramKey(key);
        {
            TMainFormMDI frame;
            QCOMPARE(frame.ErrorHandler1->IniFile(),
                     readsFamilyFiles ? messages : DefaultMessageFilePath());
            QCOMPARE(frame.ErrorHandler1->LogFile,
                     readsFamilyFiles ? dir.filePath("errors.log") : QString());
            // The paths taken from the registry leave the location settings as they were, and
            // naming a log file does not switch logging on: SaveLog stays false in every row.
            QCOMPARE(frame.ErrorHandler1->IniLocation(), flDefault);
            QCOMPARE(frame.ErrorHandler1->LogLocation, flProgram);
            QVERIFY(!frame.ErrorHandler1->SaveLog);
            QCOMPARE(frame.ErrorHandler1->UserName, SystemLoginName() + " (ОС)");
            // Every failure of a handler now reaches this handler's report.
            Answers answers;
            // Guarded catches the exception and passes it on for reporting, so the throw does not
            // leave this line; its text arrives in answers.reports.
            Guarded([] { throw EDatabaseError("Проверка"); });
            QCOMPARE(answers.reports, QStringList({"Проверка"}));
        }
        FrameworkSettings::SetProgramKey(kept);
    }

    void noChildCommandsDisabled() {
        ScopedSettingsHome home;
        TMainFormMDI frame;
        showFrame(frame);
        // The type of the list is spelled out because the actions are of different classes, and a
        // loop over a bare braced list needs all its elements to be of one type.
        for (QAction* action : std::initializer_list<QAction*>{
                 frame.APrintForm, frame.APrintGrid, frame.ASetupGrid, frame.AFind, frame.AFindNext,
                 frame.ATileVertical, frame.ATileHorizontal, frame.ACascade, frame.AArrange,
                 frame.AClose, frame.AFirst, frame.AInsert}) {
            // The loop checks many actions on one line, so the message names the one that failed.
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        }
        QVERIFY(!frame.ActiveGrid());
        QVERIFY(!frame.ActiveChild());
    }

    // The active child hands its grid to the frame; deactivation and closing take it back.
    void activeChildBindsTheFrame() {
        // Goes through the life of two child windows: first opened, second opened over it, first
        // activated again, then both closed. At each step the frame's active child, grid and
        // report have to belong to the same window.
        ShownFrame shown;
        TMainFormMDI& frame = shown.frame;
        showFrame(frame);
        DemoTable accounts("ACCOUNT");
        TFormMDI* first = openChild(frame, &shown.divisions.table, "Разделы");
        QTRY_COMPARE(frame.ActiveChild(), first);
        QCOMPARE(first->MainWindow(), &frame);
        QCOMPARE(frame.ActiveGrid(), first->DBGrid1);
        // The window was activated as it opened, before it had its caption.
        QCOMPARE(first->ReportTitle(), QString());
        QVERIFY(frame.ASetupGrid->isEnabled());
        QVERIFY(frame.APrintForm->isEnabled());
        QVERIFY(frame.AClose->isEnabled());
        QVERIFY(frame.ACascade->isEnabled());
        // Printing the grid previews the active child's grid report.
        QCOMPARE(frame.GridReport(), first->QRDBGridReport1);
        QVERIFY(frame.APrintGrid->isEnabled());
        // A derived window binds the data-set actions after the base activation.
        frame.BindDataSource(first->DataSource);
        // ALast stands for all the data-set actions: bound to an open table with records, it is
        // enabled.
        QVERIFY(frame.ALast->isEnabled());
        QCOMPARE(frame.AView->DataSource(), first->DataSource);

        // The caption changes while the window is already active, and the report title is taken on
        // activation. So the title stays empty until the first window is activated again below,
        // and then it is the new caption.
        first->setWindowTitle("Разделы плана счетов");
        TFormMDI* second = openChild(frame, &accounts.table, "Счета");
        QTRY_COMPARE(frame.ActiveChild(), second);
        QCOMPARE(frame.ActiveGrid(), second->DBGrid1);
        QCOMPARE(frame.GridReport(), second->QRDBGridReport1);
        // The first one's deactivation unbound the actions.
        QVERIFY(!frame.AFirst->DataSource());
        // Activating the second window does not bind the actions to its table: here nobody calls
        // BindDataSource for it, so they stay off.
        QVERIFY(!frame.ALast->isEnabled());

        frame.MDIArea->setActiveSubWindow(first);
        QTRY_COMPARE(frame.ActiveGrid(), first->DBGrid1);
        QCOMPARE(first->ReportTitle(), QString("Разделы плана счетов"));

        // Closing the active child unbinds; the other one becomes active and binds again.
        frame.BindDataSource(first->DataSource);
        // The actions were bound again on the line above, so that an empty data source after this
        // close shows the closing at work and not the earlier deactivation.
        first->close();
        QTRY_COMPARE(frame.ActiveChild(), second);
        QCOMPARE(frame.ActiveGrid(), second->DBGrid1);
        QVERIFY(!frame.AFirst->DataSource());
        second->close();
        // The subwindow leaves the list in the course of event handling, not within close(), so
        // the list is polled until it is empty.
        QTRY_VERIFY(frame.MDIArea->subWindowList().isEmpty());
        QVERIFY(!frame.ActiveGrid());
        // The first check waits until the commands have caught up with the closed windows; the
        // ones after it then look without waiting.
        QTRY_VERIFY(!frame.APrintForm->isEnabled());
        QVERIFY(!frame.ASetupGrid->isEnabled());
        QVERIFY(!frame.APrintGrid->isEnabled());
        QVERIFY(!frame.ACascade->isEnabled());
    }

    void childLayoutAndPopup() {
        ShownFrame shown;
        TMainFormMDI& frame = shown.frame;
        showFrame(frame);
        TFormMDI* child = openChild(frame, &shown.divisions.table, "Разделы");
        // The size the window gives itself; neither opening in the frame nor being activated
        // changes it.
        QCOMPARE(child->size(), QSize(436, 300));
        QCOMPARE(child->DBGrid1->parentWidget(), child->Panel1);
        QCOMPARE(child->DBGrid1->DataSource(), child->DataSource);
        QVERIFY(!child->DataSource->AutoEdit());
        QVERIFY(child->DBGrid1->RowSelect());
        QCOMPARE(child->DBGrid1->DefaultRowHeight(), 17);
        // Grid layouts and backgrounds are kept in subkeys of the program key, so the commands
        // that save, load and delete the program's settings cover them too. Those tests write to
        // the same subkeys, and moving a key here means changing them as well.
        QCOMPARE(child->DBGrid1->RegKey(), programKey() + "\\Grids");
        QCOMPARE(TFormMDI::BackgroundKey(), programKey() + "\\Background");
        QCOMPARE(itemTexts(child->PopupMenu1),
                 QStringList({"Insert1=&Добавить...", "Edit1=&Изменить...", "View1=Прос&мотреть",
                              "-", "Delete1=&Удалить", "GroupDelete1=Удалить &группу", "-",
                              "Refresh1=О&бновить", "-", "Print1=Напе&чатать...",
                              "Setup1=На&стройка..."}));
        // Print1 in this menu prints the grid. The main window's Print1, in "&Окна", is another
        // item and bears the caption of APrintForm.
        const QList<QPair<TMenuItem*, QAction*>> bound = {{child->Insert1, frame.AInsert},
                                                          {child->Edit1, frame.AEdit},
                                                          {child->View1, frame.AView},
                                                          {child->Delete1, frame.ADelete},
                                                          {child->GroupDelete1, frame.ADeleteGroup},
                                                          {child->Refresh1, frame.ARefresh},
                                                          {child->Print1, frame.APrintGrid},
                                                          {child->Setup1, frame.ASetupGrid}};
        for (const auto& [item, action] : bound) {
            QCOMPARE(item->Action(), action);
            // The item is compared with its action as pixels, so two empty pictures would also
            // agree, as for ADeleteGroup, which has none.
            QCOMPARE(item->icon().pixmap(16, 16).toImage(),
                     action->icon().pixmap(16, 16).toImage());
        }
        // Right-clicking the grid shows the pop-up menu.
        QMetaObject::invokeMethod(child->DBGrid1, "customContextMenuRequested",
                                  Q_ARG(QPoint, QPoint(20, 30)));
        QTRY_VERIFY(child->PopupMenu1->isVisible());
        child->PopupMenu1->close();
        child->close();
    }

    // A child window has to work with no main window around it: its items keep captions of their
    // own, and activation, deactivation and a double click pass without a frame to speak to. There
    // is no data set either.
    void childWithoutFrame() {
        TFormMDI child;
        QVERIFY(!child.MainWindow());
        QVERIFY(!child.Insert1->Action());
        QCOMPARE(child.Edit1->Caption(), QString("&Изменить..."));
        // The handlers are called directly, as there is no MDI area to activate the window.
        child.FormActivate();
        child.FormDeactivate();
        child.DBGrid1DblClick();
        // Its own items stay enabled: editing is the default.
        child.PopupMenu1Popup();
        QCOMPARE(child.PopupMenu1->defaultAction(), child.Edit1);
        child.close();
    }

    // The default item and what a double click runs, by what the data set allows.
    void defaultItemAndDoubleClick_data() {
        // defaultItem is the object name of the item the pop-up menu shows in bold; doubleClick is
        // the command that ran, empty when none did. The two differ where View1 is offered but
        // nothing can be shown.
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QString>("defaultItem");
        QTest::addColumn<QString>("doubleClick");
        QTest::newRow("records to edit") << false << false << true << "Edit1"
                                         << "edit";
        QTest::newRow("empty, inserting allowed") << false << true << true << "Insert1"
                                                  << "insert";
        QTest::newRow("read-only with a viewer") << true << false << true << "View1"
                                                 << "view";
        // View1 stays the default item even here, but with no handler to open a card the double
        // click does nothing.
        QTest::newRow("read-only without a viewer") << true << false << false << "View1"
                                                    << "";
        // There is a viewer but no record to show it, and inserting is not allowed, so nothing
        // runs.
        QTest::newRow("empty and read-only") << true << true << true << "View1"
                                             << "";
    }
    // The table is built by hand and not as a DemoTable, because DemoTable opens at once and here
    // the read-only flag and the handlers have to be in place before Open.
    void defaultItemAndDoubleClick() {
        QFETCH(bool, readOnly);
        QFETCH(bool, empty);
        QFETCH(bool, viewer);
        QFETCH(QString, defaultItem);
        QFETCH(QString, doubleClick);
        ScopedSettingsHome home;
        TMainFormMDI frame;
        showFrame(frame);
        auto database = GridTest::Connect(GridTest::DemoLedger());
        TTable divisions;
        divisions.SetDatabase(database.get());
        divisions.SetTableName("DIVISION");
        divisions.SetReadOnly(readOnly);
        if (empty) {
            divisions.SetFilter("DIVID=-1");
            divisions.SetFiltered(true);
        }
        // The record cards the data module would open: here only noted, and left at once.
        QString ran;
        // Notes the command and cancels at once, which brings the table back to browsing; the
        // check of State() below relies on it.
        divisions.AfterInsert = [&](TDataSet& ds) {
            ran = "insert";
            ds.Cancel();
        };
        if (viewer) {
            // The same event serves both commands, and the state tells them apart: dsEdit for a
            // real edit, another state when a record is only viewed. Leaving the handler out is
            // how a row says that there is no viewer.
            divisions.AfterEdit = [&](TDataSet& ds) {
                ran = ds.State() == TDataSetState::dsEdit ? "edit" : "view";
                // When a record is only viewed, no edit was begun and there is nothing to cancel.
                if (ds.State() == TDataSetState::dsEdit) {
                    ds.Cancel();
                }
            };
        }
        divisions.Open();
        TFormMDI* child = openChild(frame, &divisions, "Разделы");
        QTRY_COMPARE(frame.ActiveChild(), child);
        // The base activation leaves the data-set actions unbound, and the double click runs
        // through them, so without this line no row could run a command.
        frame.BindDataSource(child->DataSource);
        // Called directly: the default item is chosen anew each time the menu is about to show,
        // from the state of the data set at that moment.
        child->PopupMenu1Popup();
        QCOMPARE(child->PopupMenu1->defaultAction()->objectName(), defaultItem);
        if (defaultItem == "Insert1") {
            // An empty grid offers "&Добавить..." in bold.
            QCOMPARE(qobject_cast<TMenuItem*>(child->PopupMenu1->defaultAction())->Caption(),
                     QString("&Добавить..."));
        }
        // The handler is called first by itself, which also works for an empty grid; the rows with
        // records then repeat it with a real mouse event.
        child->DBGrid1DblClick();
        QCOMPARE(ran, doubleClick);
        QCOMPARE(divisions.State(), TDataSetState::dsBrowse);
        if (!empty) {
            // A double click on a cell does the same.
            ran.clear();
            // Row 0, column 1 is a cell of the first record; an empty grid has none, which is why
            // its rows skip this part.
            const QRect cell = child->DBGrid1->visualRect(child->DBGrid1->model()->index(0, 1));
            // The event goes to the viewport, since that is the widget of an item view that gets
            // the mouse over the cells.
            QTest::mouseDClick(child->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(ran, doubleClick);
        }
        child->close();
    }

    // FindEnabled is static and is asked without a frame. It takes the data source, whether a
    // search was made already, and the tag of the command: 0 for find, 1 for find next. The data
    // set has to be open, browsing and not empty, and find next needs an earlier search besides.
    void findRule() {
        DemoTable divisions("DIVISION");
        DemoTable none("DIVISION", "DIVID=-1");
        // Declared after both tables, so it goes first and is not left pointing to a destroyed
        // one.
        TDataSource source;
        QVERIFY(!TMainFormMDI::FindEnabled(nullptr, true, 0));
        QVERIFY(!TMainFormMDI::FindEnabled(&source, true, 0));
        source.SetDataSet(&divisions.table);
        QVERIFY(TMainFormMDI::FindEnabled(&source, false, 0));
        QVERIFY(!TMainFormMDI::FindEnabled(&source, false, 1));
        QVERIFY(TMainFormMDI::FindEnabled(&source, true, 1));
        // A search would leave the record being edited, so both commands are off until the edit
        // ends. Cancel brings the table back to browsing, and after Close it is the closed state
        // alone that is tested.
        divisions.table.Edit();
        QVERIFY(!TMainFormMDI::FindEnabled(&source, true, 0));
        divisions.table.Cancel();
        divisions.table.Close();
        QVERIFY(!TMainFormMDI::FindEnabled(&source, true, 0));
        // Open and browsing like the first table, so the missing records are the only reason left
        // for a refusal.
        source.SetDataSet(&none.table);
        QVERIFY(!TMainFormMDI::FindEnabled(&source, true, 0));
    }

    void editCommandsOnTheFocusedText() {
        ScopedSettingsHome home;
        TMainFormMDI frame;
        showFrame(frame);
        // A text field in a table window.
        auto* child = new TFormMDI;
        auto* edit = new QLineEdit("Касса рублей", child->ClientArea);
        child->ClientArea->layout()->addWidget(edit);
        // Qt reports a focus widget only in the active window, so the frame is activated before
        // the field asks for the focus.
        frame.activateWindow();
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // With nothing selected and nothing on the clipboard all three commands have to be off.
        // The clipboard belongs to the whole system, so it is cleared and not taken to be empty.
        QApplication::clipboard()->clear();
        edit->deselect();
        QVERIFY(!frame.ACut->isEnabled());
        QVERIFY(!frame.ACopy->isEnabled());
        QVERIFY(!frame.APaste->isEnabled());
        // Five characters from position 0 are "Касса". Copy puts them on the clipboard; cut then
        // takes them out and leaves " рублей" with its leading space; paste at the end gives "
        // рублейКасса".
        edit->setSelection(0, 5);
        QVERIFY(frame.ACut->isEnabled());
        QVERIFY(frame.ACopy->isEnabled());
        frame.ACopy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("Касса"));
        // The news of a changed clipboard can arrive through the event loop, so paste may come on
        // a moment later.
        QTRY_VERIFY(frame.APaste->isEnabled());
        frame.ACut->trigger();
        QCOMPARE(edit->text(), QString(" рублей"));
        edit->setCursorPosition(edit->text().size());
        frame.APaste->trigger();
        QCOMPARE(edit->text(), QString(" рублейКасса"));
        // Read-only text is copied, never cut or pasted into; a password is never copied.
        edit->setReadOnly(true);
        edit->selectAll();
        QVERIFY(frame.ACopy->isEnabled());
        QVERIFY(!frame.ACut->isEnabled());
        // Making a field read-only does not touch the clipboard, which still holds text. Opening
        // the menu has the command judged by the field as it is now.
        frame.Edit2->popup(QPoint(0, 0));
        QVERIFY(!frame.APaste->isEnabled());
        frame.Edit2->close();
        // Lifted first, so that the password mode alone is the reason for cut being off below.
        edit->setReadOnly(false);
        edit->setEchoMode(QLineEdit::Password);
        edit->selectAll();
        QVERIFY(!frame.ACopy->isEnabled());
        QVERIFY(!frame.ACut->isEnabled());
    }

    // Three runs of one command: refused at the question, printed to a PDF, and sent to a place
    // that cannot be written. Each of the last two has to leave the status panel empty at its end.
    void printForm() {
        ShownFrame shown;
        TMainFormMDI& frame = shown.frame;
        showFrame(frame);
        TFormMDI* child = openChild(frame, &shown.divisions.table, "Разделы");
        QTRY_VERIFY(frame.APrintForm->isEnabled());
        QTemporaryDir dir;
        const QString pdf = dir.filePath("form.pdf");
        Answers answers;
        QString statusWhilePrinting;
        // The handler runs while the print dialog is up, so it can read the status text that is
        // shown only during printing. Any other dialog is rejected and would show up in
        // answers.dialogs.
        answers.dialog = [&](QDialog& dialog) {
            auto* print = qobject_cast<QPrintDialog*>(&dialog);
            if (!print) {
                return int(QDialog::Rejected);
            }
            statusWhilePrinting = frame.StatusBar1->PanelText(0);
            // Given a file name ending in .pdf, QPrinter writes a PDF file, so no real printer is
            // needed.
            print->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        };
        // The first run answers the question with Cancel: it has to stop there, with no print
        // dialog and no file.
        answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDCANCEL); };
        frame.APrintForm->trigger();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].text, QString("Напечатать экранную форму?"));
        QCOMPARE(answers.boxes[0].flags, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
        QVERIFY(answers.dialogs.isEmpty());
        QVERIFY(!QFile::exists(pdf));

        // With the handler removed, Answers gives its own default reply, and the command goes on
        // past the question.
        answers.box = {};
        frame.APrintForm->trigger();
        QCOMPARE(answers.dialogs, QStringList({"QPrintDialog"}));
        QCOMPARE(statusWhilePrinting, QString("Идет печать формы ..."));
        QCOMPARE(frame.StatusBar1->PanelText(0), QString());
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        // The first four bytes mark a PDF file, and the size check after it rules out one with
        // next to nothing in it.
        QVERIFY(printed.read(4) == "%PDF");
        QVERIFY(printed.size() > 1000);
        QVERIFY(answers.reports.isEmpty());

        // A printer that cannot print says so, and the status text is cleared.
        const QString nowhere = dir.filePath("нет/form.pdf");
        answers.dialog = [&](QDialog& dialog) {
            qobject_cast<QPrintDialog*>(&dialog)->printer()->setOutputFileName(nowhere);
            return int(QDialog::Accepted);
        };
        frame.APrintForm->trigger();
        QCOMPARE(answers.reports, QStringList({"Не удается начать печать на «" + nowhere + "»."}));
        QCOMPARE(frame.StatusBar1->PanelText(0), QString());
        child->close();
    }

    // Starts from the child's own menu item, so the path tested is the item, the frame's
    // ASetupGrid, and the columns dialog for the active child's grid. Answering Cancel leaves the
    // columns as they are.
    void gridSetupOfTheActiveChild() {
        ShownFrame shown;
        TMainFormMDI& frame = shown.frame;
        showFrame(frame);
        TFormMDI* child = openChild(frame, &shown.divisions.table, "Разделы");
        QTRY_VERIFY(frame.ASetupGrid->isEnabled());
        Answers answers;
        QString title;
        answers.dialog = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            return int(mrCancel);
        };
        child->Setup1->trigger();
        QCOMPARE(answers.dialogs, QStringList({"TrDualListFldDlg"}));
        QCOMPARE(title, QString("Настройка столбцов таблицы"));
        child->close();
    }

    // The frame reopens where it was left with its tool bars in the rows the user put them in;
    // its MDI area shows the window colour, or the picture chosen, stretched over it.
    void frameReopensWithItsLayout() {
        // One settings home spans both frames: the first writes its layout there as it closes, and
        // the second reads it as it is shown. The inner block makes sure that the first is gone
        // before the second is built.
        ScopedSettingsHome home;
        QTemporaryDir dir;
        // Two pixels, red on the left and blue on the right. Stretched over the area, the left
        // half is red and the right half blue; tiled or centred, the two points checked at the end
        // would not both match.
        QImage picture(2, 1, QImage::Format_RGB32);
        picture.setPixelColor(0, 0, Qt::red);
        picture.setPixelColor(1, 0, Qt::blue);
        const QString file = dir.filePath("back.bmp");
        QVERIFY(picture.save(file));
        {
            TMainFormMDI frame;
            showFrame(frame);
            // Taken before a picture is chosen, so the plain window colour has to show.
            QCOMPARE(frame.MDIArea->viewport()->grab().toImage().pixelColor(5, 5),
                     frame.palette().color(QPalette::Window));
            frame.move(12, 14);
            frame.resize(700, 500);
            // The bar is taken out, a new row is begun and the bar is added there, which leaves
            // the other two in the first row. removeToolBar also hides the bar, so it has to be
            // shown again.
            frame.removeToolBar(frame.ToolBarDB);
            frame.addToolBarBreak(Qt::TopToolBarArea);
            frame.addToolBar(Qt::TopToolBarArea, frame.ToolBarDB);
            frame.ToolBarDB->show();
            QTRY_VERIFY(frame.ToolBarDB->y() > frame.ToolBarPrint->y());
            frame.rBackground1->SetFileName(file);
            frame.rBackground1->SetViewMode(TrViewMode::rvmStretch);
            // An explicit close, as the user would do it, so that the settings are written the
            // ordinary way.
            frame.close();
        }
        TMainFormMDI frame;
        // Shown directly and not through showFrame, which would resize the window to 900 by 600
        // and cover up the size it restored.
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(frame.pos(), QPoint(12, 14));
        QCOMPARE(frame.size(), QSize(700, 500));
        QTRY_VERIFY(frame.ToolBarDB->y() > frame.ToolBarPrint->y());
        // The two bars that were not moved still share a row, so the break was restored before the
        // right bar.
        QCOMPARE(frame.ToolBarPrint->y(), frame.ToolBarSpecial->y());
        const QImage area = frame.MDIArea->viewport()->grab().toImage();
        // One point near the left edge and one near the right, each a little inside the area, fall
        // well within the red and the blue half.
        QCOMPARE(area.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(area.pixelColor(area.width() - 2, area.height() - 2), QColor(Qt::blue));
    }

    void propertiesAboutAndHelp() {
        ScopedSettingsHome home;
        TMainFormMDI frame;
        Answers answers;
        QString product;
        QString version;
        // One handler answers all the dialogs and reads the texts only when the About box comes
        // by, since the box is gone once it is answered.
        answers.dialog = [&](QDialog& dialog) {
            if (auto* about = qobject_cast<TAboutBox*>(&dialog)) {
                product = about->ProductName->text();
                version = about->Version->text();
            }
            return int(mrOk);
        };
        frame.DBProp1->trigger();
        frame.About1->trigger();
        frame.Property1->trigger();
        // The names are in the order of the three triggers above; Property1 leads to the
        // background dialog.
        QCOMPARE(answers.dialogs, QStringList({"TFormDBInfo", "TAboutBox", "TrBackgroundDlg"}));
        QCOMPARE(product, QString("Синтетический учет"));
        QCOMPARE(version, QString("Версия 1.1.0.16"));
        QCOMPARE(TAboutBox::VersionText("2.0.1.7"), QString("Версия 2.0.1.7"));
        // Both help commands open the manual's contents in the program's help viewer.
        Application::SetHelpFile("accounts.hlp");
        // A viewer already open is first sent to another page, so that the second command has to
        // bring the contents back itself and does not find them there from the first.
        for (TMenuItem* item : {frame.Contents1, frame.Key1}) {
            if (HelpSystem::Viewer()) {
                HelpSystem::Viewer()->ShowPage("main.html");
            }
            item->trigger();
            QVERIFY(HelpSystem::Viewer());
            QCOMPARE(HelpSystem::Viewer()->Page(), QString("index.html"));
            QVERIFY(HelpSystem::Viewer()->isVisible());
        }
        QVERIFY(answers.boxes.isEmpty());
        // The viewer is one for the whole program and outlives the frame, so the test removes it.
        delete HelpSystem::Viewer();
    }

    // The news file, found beside the program, is shown in a window of the program; a file
    // that is not there is reported with its path.
    void newsFile() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        // The program folder is set for the whole process; the last line of the test puts it back.
        SetProgramDir(dir.path());
        const QString news = dir.filePath(FrameworkSettings::ChangesFileName());
        TMainFormMDI frame;
        Answers answers;
        // The file is not written yet, so the first request has to end in a report and without a
        // window.
        frame.News1->trigger();
        QCOMPARE(answers.reports,
                 QStringList({"Список изменений не показан: файл «" + news + "» не найден."}));
        QVERIFY(!frame.NewsWindow());

        QVERIFY(AppTest::WriteFile(news, "Что нового\n- первое изменение\n"));
        frame.News1->trigger();
        // Still the one report from before: the second request added none.
        QCOMPARE(answers.reports.size(), 1);
        auto* window = qobject_cast<TNewsWindow*>(frame.NewsWindow());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Что нового?"));
        QCOMPARE(window->Text->toPlainText(), QString("Что нового\n- первое изменение\n"));
        QVERIFY(window->Text->isReadOnly());
        // Asked again, the window shows the file anew; closing it frees it.
        QVERIFY(AppTest::WriteFile(news, "Версия 2\n"));
        // A QPointer turns null when its object is destroyed, so it can be asked about the window
        // after the window is gone, which a plain pointer could not.
        QPointer<QDialog> first = window;
        frame.News1->trigger();
        // The old window may be freed only when the event loop runs, so its end is waited for. The
        // new window is fetched from the frame, not through the old pointer.
        QTRY_VERIFY(first.isNull());
        auto* again = qobject_cast<TNewsWindow*>(frame.NewsWindow());
        QVERIFY(again);
        QCOMPARE(again->Text->toPlainText(), QString("Версия 2\n"));
        QPointer<QDialog> closing = again;
        again->CloseBtn->click();
        QTRY_VERIFY(closing.isNull());
        // The frame has to forget the freed window as well, or the next request would work with a
        // dangling pointer.
        QVERIFY(!frame.NewsWindow());
        SetProgramDir(BinDir());
    }

    // Saves three times: with nothing to save, with settings that include a password, and with the
    // file dialog cancelled.
    void saveSettings() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        TMainFormMDI frame;
        Answers answers;
        // Nothing saved yet.
        answers.dialog = [&](QDialog& dialog) {
            qobject_cast<QFileDialog*>(&dialog)->selectFile(dir.filePath("none.reg"));
            return int(QDialog::Accepted);
        };
        // The frame already exists, so this also shows that building it writes nothing under the
        // program key.
        frame.ARegFrom->trigger();
        QCOMPARE(answers.reports,
                 QStringList({"В файле настроек нет настроек программы: сохранять нечего."}));
        QVERIFY(!QFile::exists(dir.filePath("none.reg")));

        TRegistry registry;
        QVERIFY(registry.OpenKey(programKey(), true));
        registry.WriteString("Database", "Демо");
        registry.WriteString("User", "IVANOVA");
        // A password value that got into the settings by hand never leaves them.
        registry.WriteString("Password", "секрет");
        // A value in a subkey, to show that the saved file takes in the whole tree below the
        // program key and not only its own values.
        QVERIFY(registry.OpenKey(programKey() + "\\Grids\\DBGrid1;Transact", true));
        registry.WriteString("FixedCols", "1");
        registry.CloseKey();

        QString suggested;
        QStringList filters;
        bool saving = false;
        // A space and Cyrillic letters in the name, so that the path is tested on its way to the
        // file and into the confirmation.
        const QString file = dir.filePath("мои настройки.reg");
        // Notes what the dialog offers before choosing a file: once selectFile has run, the
        // suggested name is no longer there to read.
        answers.dialog = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            suggested = QFileInfo(files->selectedFiles().value(0)).fileName();
            filters = files->nameFilters();
            saving = files->acceptMode() == QFileDialog::AcceptSave;
            files->selectFile(file);
            return int(QDialog::Accepted);
        };
        // Both lists hold entries of the first attempt, and the checks below count from zero.
        answers.reports.clear();
        answers.boxes.clear();
        frame.ARegFrom->trigger();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        // The saving is confirmed with the file's name.
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].text, "Настройки программы сохранены в файл «" + file + "».");
        QCOMPARE(answers.boxes[0].flags, unsigned(MB_OK | MB_ICONINFORMATION));
        // The name offered is the login name of the system, not the "User" value kept in the
        // settings.
        QCOMPARE(suggested, SystemLoginName() + ".reg");
        QCOMPARE(filters, QStringList({"Файлы реестра (*.reg)"}));
        QVERIFY(saving);
        const QString text = readUtf16(file);
        QVERIFY(text.startsWith("Windows Registry Editor Version 5.00"));
        QVERIFY(text.contains("[HKEY_CURRENT_USER" + programKey() + "]"));
        QVERIFY(text.contains("\"Database\"=\"Демо\""));
        QVERIFY(text.contains("\"User\"=\"IVANOVA\""));
        QVERIFY(text.contains("\"FixedCols\"=\"1\""));
        // The value's name is searched for without regard to case, and its text on the next line,
        // so the password cannot slip through under either.
        QVERIFY(!text.contains("Password", Qt::CaseInsensitive));
        QVERIFY(!text.contains("секрет"));
        // The settings themselves are as they were.
        QVERIFY(registry.OpenKeyReadOnly(programKey()));
        QCOMPARE(registry.ReadString("Password"), QString("секрет"));

        // Cancelling the file dialog saves nothing.
        QFile::remove(file);
        answers.dialog = [](QDialog&) { return int(QDialog::Rejected); };
        frame.ARegFrom->trigger();
        QVERIFY(!QFile::exists(file));
    }

    // Loading asks about the present settings twice: keep going, and delete them first.
    void loadSettings_data() {
        // "questions" counts the boxes before loading, without the confirmation at the end.
        // "oldKept" tells whether a value that is not in the file is still there afterwards.
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("continueAnswer");
        QTest::addColumn<int>("deleteAnswer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("oldKept");
        QTest::newRow("none present") << false << int(IDYES) << int(IDYES) << 0 << true << false;
        // The first answer ends the command, so the second question is not asked and its answer in
        // the row plays no part.
        QTest::newRow("present, stop") << true << int(IDNO) << int(IDYES) << 1 << false << true;
        // Loading over settings that were kept adds to them: the old value and those of the file
        // are there side by side.
        QTest::newRow("present, keep them") << true << int(IDYES) << int(IDNO) << 2 << true << true;
        QTest::newRow("present, delete them")
            << true << int(IDYES) << int(IDYES) << 2 << true << false;
    }
    void loadSettings() {
        QFETCH(bool, present);
        QFETCH(int, continueAnswer);
        QFETCH(int, deleteAnswer);
        QFETCH(int, questions);
        QFETCH(bool, loaded);
        QFETCH(bool, oldKept);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        // A file saved on another workstation.
        const QString file = dir.filePath("ivanova.reg");
        {
            // A store with a file of its own, so that the exported file can be made without
            // putting its values into the settings under test. The block ends its life before the
            // frame is built.
            SettingsStore other(dir.filePath("other.ini"));
            other.writeString(programKey(), "User", "IVANOVA");
            other.writeString(programKey() + "\\Grids\\DBGrid1;Account", "FixedCols", "2");
            other.exportKey(programKey(), file);
        }
        TRegistry registry;
        if (present) {
            // The file made above has no Background key, so this value can vanish only by deletion
            // and not by being overwritten.
            QVERIFY(registry.OpenKey(programKey() + "\\Background", true));
            registry.WriteString("MainForm", "old");
            registry.CloseKey();
        }
        TMainFormMDI frame;
        Answers answers;
        // The first question is known by its opening words and every other box gets deleteAnswer.
        // That includes the confirmation at the end, which has an OK button alone.
        answers.box = [&](const DialogSeam::MessageBoxRequest& box) {
            return box.text.startsWith("В файле настроек") ? continueAnswer : deleteAnswer;
        };
        bool opening = false;
        answers.dialog = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            opening = files->acceptMode() == QFileDialog::AcceptOpen &&
                      files->nameFilters() == QStringList({"Файлы реестра (*.reg)"});
            files->selectFile(file);
            return int(QDialog::Accepted);
        };
        frame.ARegTo->trigger();
        QVERIFY2(answers.reports.isEmpty(), qPrintable(answers.reports.join("\n")));
        // After the questions, a loaded file is confirmed.
        QCOMPARE(answers.boxes.size(), questions + (loaded ? 1 : 0));
        if (loaded) {
            QCOMPARE(answers.boxes.last().text,
                     "Настройки программы загружены из файла «" + file + "».");
            QCOMPARE(answers.boxes.last().flags, unsigned(MB_OK | MB_ICONINFORMATION));
        }
        if (questions > 0) {
            QCOMPARE(answers.boxes[0].text,
                     QString("В файле настроек уже есть сохраненные настройки программы. "
                             "Продолжить?"));
            QCOMPARE(answers.boxes[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
        }
        if (questions > 1) {
            QCOMPARE(answers.boxes[1].text,
                     QString("Удалить текущие настройки программы из файла настроек?"));
            QCOMPARE(answers.boxes[1].flags, unsigned(MB_YESNO | MB_ICONWARNING));
        }
        // No file dialog where the user stopped: the questions come before a file is chosen.
        QCOMPARE(answers.dialogs.size(), loaded ? 1 : 0);
        QCOMPARE(opening, loaded);
        // A value is read only if its key could be opened, so a missing key counts as not loaded
        // and the comparison holds for the rows of both kinds.
        QCOMPARE(registry.OpenKeyReadOnly(programKey()) && registry.ReadString("User") == "IVANOVA",
                 loaded);
        QCOMPARE(registry.OpenKeyReadOnly(programKey() + "\\Grids\\DBGrid1;Account") &&
                     registry.ReadString("FixedCols") == "2",
                 loaded);
        QCOMPARE(registry.OpenKeyReadOnly(programKey() + "\\Background") &&
                     registry.ReadString("MainForm") == "old",
                 oldKept);
    }

    void loadRefusals_data() {
        // In the message %1 is the file and %2 the program key. Both columns empty stand for the
        // file that is no registry file at all; its report is checked by its beginning.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("a password")
            << "\"Password\"=\"masterkey\""
            << "Файл «%1» содержит пароль (HKEY_CURRENT_USER%2\\Password): пароли в настройках "
               "не хранятся. Настройки не загружены.";
        QTest::newRow("not a registry file") << ""
                                             << "";
    }
    void loadRefusals() {
        QFETCH(QString, content);
        QFETCH(QString, message);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.reg");
        // "User" stands before the password line, so a loader that wrote values as it read them
        // would leave it behind. The last check, that the program key does not exist, shows that
        // the file is refused as a whole.
        const QByteArray text = content.isEmpty()
                                    ? QByteArray("это не файл реестра\r\n")
                                    : ("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER" + programKey() +
                                       "]\r\n\"User\"=\"IVANOVA\"\r\n" + content + "\r\n")
                                          .toUtf8();
        QVERIFY(AppTest::WriteFile(file, text));
        TMainFormMDI frame;
        Answers answers;
        answers.dialog = [&](QDialog& dialog) {
            qobject_cast<QFileDialog*>(&dialog)->selectFile(file);
            return int(QDialog::Accepted);
        };
        // No settings are present, so no question comes first and the command goes straight to the
        // file dialog.
        frame.ARegTo->trigger();
        QCOMPARE(answers.reports.size(), 1);
        if (message.isEmpty()) {
            QVERIFY2(answers.reports[0].startsWith("Файл " + file + " не является файлом реестра"),
                     qPrintable(answers.reports[0]));
        } else {
            QCOMPARE(answers.reports[0], message.arg(file, programKey()));
        }
        // Nothing of the file came in.
        QVERIFY(!TRegistry().KeyExists(programKey()));
    }

    void deleteSettings_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << int(IDYES) << true;
        QTest::newRow("no") << int(IDNO) << false;
    }
    // Settings are put both under the program key and under "\\Vesk", so that the test sees what
    // is deleted and what has to stay.
    void deleteSettings() {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        ScopedSettingsHome home;
        TRegistry registry;
        // Opening a subkey for writing creates the program key above it too, which is what
        // KeyExists looks for below.
        QVERIFY(registry.OpenKey(programKey() + "\\Grids\\DBGrid1;Account", true));
        registry.WriteString("FixedCols", "1");
        QVERIFY(registry.OpenKey(FrameworkSettings::RegistryRoot() + "\\Vesk", true));
        registry.WriteString("LogErrors", "errors.log");
        registry.CloseKey();
        TMainFormMDI frame;
        Answers answers;
        answers.box = [&](const DialogSeam::MessageBoxRequest&) { return answer; };
        frame.RegDel1->trigger();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].text,
                 QString("Удалить текущие настройки программы из файла настроек?"));
        QCOMPARE(answers.boxes[0].flags, unsigned(MB_YESNO | MB_ICONWARNING));
        // Both the key and a subkey are checked, so a deletion that emptied only one level would
        // fail.
        QCOMPARE(registry.KeyExists(programKey()), !deleted);
        QCOMPARE(registry.KeyExists(programKey() + "\\Grids"), !deleted);
        // The family's own settings are not the program's.
        QVERIFY(registry.KeyExists(FrameworkSettings::RegistryRoot() + "\\Vesk"));
    }

    // Three windows over one table, which is enough because the test looks at their places and not
    // at their contents. The commands run on the same windows one after another, so each starts
    // from the arrangement the one before it left.
    void windowCommands() {
        ShownFrame shown;
        TMainFormMDI& frame = shown.frame;
        showFrame(frame);
        QList<TFormMDI*> children;
        for (const char* caption : {"Первое", "Второе", "Третье"}) {
            children << openChild(frame, &shown.divisions.table, caption);
        }
        QTRY_VERIFY(frame.ATileVertical->isEnabled());
        const QRect area = frame.MDIArea->viewport()->rect();

        frame.TileH1->trigger();
        for (int i = 0; i < 3; ++i) {
            const QRect g = children[i]->geometry();
            QCOMPARE(g.top(), 0);
            QCOMPARE(g.height(), area.height());
            // The product is divided last, so the rounding does not add up: for an area 800 wide
            // the windows start at 0, 266 and 533. Their widths are then 266, 267 and 267, which
            // is why the next check allows a difference of 1 from 800 / 3 = 266.
            QCOMPARE(g.left(), area.width() * i / 3);
            QVERIFY(qAbs(g.width() - area.width() / 3) <= 1);
        }
        frame.TileV1->trigger();
        for (int i = 0; i < 3; ++i) {
            const QRect g = children[i]->geometry();
            QCOMPARE(g.left(), 0);
            QCOMPARE(g.width(), area.width());
            QCOMPARE(g.top(), area.height() * i / 3);
        }
        frame.Cascade1->trigger();
        QVERIFY(children[1]->x() > children[0]->x());
        QVERIFY(children[1]->y() > children[0]->y());

        // The first and third are minimized and the second is not, so the row of icons has to
        // close up: the third stands directly to the right of the first, at the bottom of the
        // area.
        children[0]->showMinimized();
        children[2]->showMinimized();
        frame.Arrange1->trigger();
        QCOMPARE(children[0]->geometry().bottom(), area.bottom());
        QCOMPARE(children[2]->geometry().bottom(), area.bottom());
        QCOMPARE(children[0]->x(), 0);
        QCOMPARE(children[2]->x(), children[0]->width());

        // "&Окна" lists the windows, the current one checked; choosing one activates it.
        frame.MDIArea->setActiveSubWindow(children[1]);
        QTRY_COMPARE(frame.ActiveChild(), children[1]);
        // Called directly, as the menu would do on opening: it is here that the items for the
        // windows are made and the active one is checked.
        frame.Windows1Popup();
        QStringList listed;
        for (QAction* item : frame.Windows1->actions()) {
            // The fixed items of the menu have other names and are passed over.
            if (item->objectName().startsWith("WindowItem")) {
                listed << item->text() + (item->isChecked() ? " *" : "");
            }
        }
        QCOMPARE(listed, QStringList({"&1 Первое", "&2 Второе *", "&3 Третье"}));
        // The third window is minimized at this point, so choosing it has to restore it as well as
        // activate it.
        frame.Windows1->findChild<QAction*>("WindowItem3")->trigger();
        QTRY_COMPARE(frame.ActiveChild(), children[2]);
        QVERIFY(!children[2]->isMinimized());

        // Closes the active window, which is the third; the other two are left for the closing of
        // the frame.
        frame.AClose->trigger();
        QTRY_COMPARE(frame.MDIArea->subWindowList().size(), 2);
        // Closing the main window closes every child.
        frame.close();
        QVERIFY(frame.IsClosed());
        QTRY_VERIFY(frame.MDIArea->subWindowList().isEmpty());
    }
};

QTEST_MAIN(TestMainMDI)
#include "tst_mainmdi.moc"
