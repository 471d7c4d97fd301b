/*
 * Forms the frame of an MDI program: it makes the shared actions, shows them in menus and tool
 * bars, and points them at whichever child window is active. Activation runs from the MDI area
 * through ChildActivated to the child, which answers with SetActiveGrid, SetGridReport and
 * BindDataSource; these end in UpdateFrameActions, which recomputes what is enabled. Construction
 * has two stages: build makes the controls and FormCreate adds error handling, stored window state
 * and pictures. The rest carries out commands such as tiling, printing, and saving, loading or
 * deleting the settings, with failures in the settings store reported under one common title.
 */
#include "framework/mdi/MainMDI.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "framework/db/DBActions.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/db/ServerMessages.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rLocateDlg.h"
#include "framework/db/rSetupFields.h"
#include "framework/mdi/About.h"
#include "framework/mdi/MDI.h"
#include "framework/mdi/News.h"
#include "framework/report/QRDBGridReport.h"
#include "framework/ui/Application.h"
#include "framework/ui/Background.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/EditActions.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/ResGlyph.h"
#include "framework/ui/Utils.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"

namespace {

// Holds the first main window constructed, until its destructor clears it. A second one made
// meanwhile does not replace it, and destroying that second one leaves the pointer alone.
TMainFormMDI* applicationMainWindow = nullptr;

// The filter of the settings files, written as the file dialogs of the family take it: the
// text shown, "|", the pattern.
const QString kRegFilter = QStringLiteral("Файлы реестра (*.reg)|*.reg");

// For kRegFilter this gives "Файлы реестра (*.reg)". Without a "|" the search returns -1, and
// left(-1) gives the whole string.
QString filterText(const QString& filter) {
    return filter.left(filter.indexOf('|'));
}
// The extension of the default file name: from the "." after "|*" to the end.
QString filterExtension(const QString& filter) {
    // For kRegFilter the text after "|*" is ".reg", with its dot. A filter without "|*" gives an
    // empty extension.
    const qsizetype star = filter.indexOf(QLatin1String("|*"));
    return star < 0 ? QString() : filter.mid(star + 2);
}

// The kinds of the files in a file dialog in Russian: Qt's own provider names them in English.
class TFileKinds : public QFileIconProvider {
public:
    // The suffix is the part after the last dot, in capitals: "user.reg" shows as "Файл REG" and
    // "a.tar.gz" as "Файл GZ". Folders are tested first, since a folder's name may contain a dot
    // too.
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QStringLiteral("Папка");
        }
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл")
                                : QStringLiteral("Файл %1").arg(suffix.toUpper());
    }
};

// Qt's own file dialog, whose texts come from Qt's translations (a desktop's dialog would
// not follow them), wide enough for its columns.
void prepareFileDialog(QFileDialog& dialog) {
    // Comes first, because the icon provider and the tree view used below belong to Qt's own
    // dialog; a native one has neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Static because the dialog does not take ownership of the provider: it has to outlive the
    // dialog, and one instance serves both settings dialogs.
    static TFileKinds kinds;
    dialog.setIconProvider(&kinds);
    dialog.resize(760, 440);
    // The date column as wide as a date with its time.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // In Qt's file model, column 0 is the name and column 3 the date of the last change.
        view->header()->resizeSection(0, 280);
        view->header()->resizeSection(3, 140);
    }
}

// Failures of the settings commands and of printing are the user's to mend (a file, a
// printer), reported under titles of their own.
[[noreturn]] void settingsError(const QString& text) {
    // It throws and does not return, so the code after a failed check may rely on the checked
    // condition.
    throw EAnyError(QStringLiteral("Ошибка при работе с настройками:"), text, QString());
}
[[noreturn]] void printError(const QString& text) {
    throw EAnyError(QStringLiteral("Ошибка печати:"), text, QString());
}

// Runs a step of the settings store; its refusal is reported as the settings commands'.
template <class Step>
void settingsStep(Step&& step) {
    // The order of the handlers matters: an EAnyError already has its title and text and passes
    // unchanged, while another Exception keeps its message but gets the title of the settings
    // commands.
    try {
        step();
    } catch (const EAnyError&) {
        throw;
    } catch (const Exception& error) {
        settingsError(error.message());
    }
}

// The program's own settings: RegistryRoot + ProgramKey.
QString programSettingsKey() {
    return FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey();
}

// No password is kept in the settings; a value of that name, wherever it came from, never goes
// out with them or comes in.
bool isPasswordValue(const QString& name) {
    // The whole name is compared, whatever its case, so "Password" counts as one as well as
    // "PASSWORD".
    return name.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0 ||
           name.compare(QStringLiteral("ПАРОЛЬ"), Qt::CaseInsensitive) == 0;
}

// The first password value below the key (empty: the root) as "\key\name", empty when there
// is none.
QString findPasswordValue(SettingsStore& store, const QString& key) {
    // Looks at the key's own values before descending into its subkeys, and stops at the first
    // hit. Started from the empty key with a subkey "A" that holds "Password", it returns
    // "\A\Password"; started from another key, the result begins with that key.
    for (const QString& name : store.valueNames(key)) {
        if (isPasswordValue(name)) {
            return key + '\\' + name;
        }
    }
    for (const QString& sub : store.keyNames(key)) {
        const QString found = findPasswordValue(store, key + '\\' + sub);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

// Copies the key with its subkeys under the same path, so that an export of the copy names the
// same keys as an export of the original. The key is created first, so that one without values to
// copy exists in the copy as well.
void copyWithoutPasswords(SettingsStore& from, SettingsStore& to, const QString& key) {
    to.createKey(key);
    for (const QString& name : from.valueNames(key)) {
        if (!isPasswordValue(name)) {
            to.writeString(key, name, from.readString(key, name));
        }
    }
    for (const QString& sub : from.keyNames(key)) {
        copyWithoutPasswords(from, to, key + '\\' + sub);
    }
}

// The family's tool-bar grip: a raised bar at the band's left edge (at its top on a vertical
// bar) instead of the style's own.
class TGripStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // This extent and the 11 in drawPrimitive belong together: the grip is drawn into exactly
        // the width reserved here.
        if (metric == PM_ToolBarHandleExtent) {
            return 11;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorToolBarHandle) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect band = option->rect;
        // On a horizontal bar 23 pixels high, the 11-pixel band loses 4 at the left and right and
        // 3 at the top and bottom, which leaves a grip 3 wide and 17 high. On a vertical bar the
        // 7-pixel band leaves a grip 3 high.
        const QRect grip =
            option->state & State_Horizontal
                ? QRect(band.left(), band.top(), 11, band.height()).adjusted(4, 3, -4, -3)
                : QRect(band.left(), band.top(), band.width(), 7).adjusted(3, 2, -3, -2);
        painter->save();
        // The panel is drawn one pixel larger on each side than the clip, so its outermost line is
        // cut off and only the inner part of the raised frame shows. Saving and restoring the
        // painter keeps the clip from affecting what is drawn next.
        painter->setClipRect(grip);
        qDrawWinPanel(painter, grip.adjusted(-1, -1, 1, 1), option->palette, false);
        painter->restore();
    }
};

// The main menu's pop-ups let the pointer rest on a disabled item, so that the status bar
// shows its hint: why it is not available.
class TMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TMenuItem* plainAction(QObject* list, const char* name, const QString& caption, const QString& hint,
                       const QKeySequence& key = {}, bool enabled = true) {
    auto* action = new TMenuItem(caption, list);
    action->setObjectName(QString::fromLatin1(name));
    action->SetHint(hint);
    action->setShortcut(key);
    action->setEnabled(enabled);
    return action;
}

TrDBActions* dataSetAction(QObject* list, const char* name, TrDBAction kind) {
    auto* action = new TrDBActions(list);
    action->setObjectName(QString::fromLatin1(name));
    action->SetKind(kind);
    return action;
}

// A menu item bound to an action.
TMenuItem* boundItem(QMenu* menu, const char* name, QAction* action) {
    // The text is empty because the action supplies it. One action can serve several items, as
    // APropForm does for Property1 and MenuItem1, and they then follow its state together.
    auto* item = new TMenuItem(QString(), menu);
    item->setObjectName(QString::fromLatin1(name));
    item->SetAction(action);
    menu->addAction(item);
    return item;
}

// A menu item with a command of its own.
TMenuItem* ownItem(QMenu* menu, const char* name, const QString& caption,
                   std::function<void()> click = {}) {
    auto* item = new TMenuItem(caption, menu);
    item->setObjectName(QString::fromLatin1(name));
    item->OnClick = std::move(click);
    menu->addAction(item);
    return item;
}

QMenu* topMenu(QMenuBar* bar, const char* name, const QString& caption) {
    auto* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QToolButton* toolButton(QToolBar* bar, const char* name, QAction* action) {
    // The bar creates the button when the action is added, so the button can be looked up only
    // after this.
    bar->addAction(action);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(23, 23);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- status bar

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
}

// Adds a panel at the right end and returns its index, which PanelText and SetPanelText take. The
// newest panel gets the spare width and the earlier ones give it up. In build, panel 0 is fixed at
// 250 pixels, and panel 1, at least 60 wide, takes the rest of the bar.
int TStatusBar::AddPanel(int width, const QString& text, Qt::Alignment alignment, bool fixedWidth) {
    auto* panel = new QLabel(text, this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    if (fixedWidth) {
        panel->setFixedWidth(width);
    } else {
        panel->setMinimumWidth(width);
    }
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    auto* box = static_cast<QHBoxLayout*>(layout());
    box->addWidget(panel);
    for (QLabel* before : panels_) {
        box->setStretchFactor(before, 0);
        // Equal minimum and maximum widths mark a panel made with a fixed width, which needs
        // nothing more. Another one was free to grow while it was the last, and is now held at its
        // preferred width.
        if (before->minimumWidth() != before->maximumWidth()) {
            before->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        }
    }
    if (!fixedWidth) {
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    box->setStretchFactor(panel, 1);
    panels_ << panel;
    // The panel has just been appended, so its index is the count less one.
    return panels_.size() - 1;
}

// Where Panel gives null for an index, the text reads as empty; SetPanelText likewise does nothing
// then, so callers need no check of their own.
QString TStatusBar::PanelText(int index) const {
    const QLabel* panel = Panel(index);
    return panel ? panel->text() : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (QLabel* panel = Panel(index)) {
        panel->setText(text);
    }
}

// ---------------------------------------------------------------- building

TMainFormMDI::TMainFormMDI(QWidget* parent) : TMainFormMDI(parent, DeferCreation{}) {
    // The delegated constructor has run build by now, so FormCreate finds the menus, the actions
    // and ErrorHandler1 in place.
    FormCreate();
}

TMainFormMDI::TMainFormMDI(QWidget* parent, DeferCreation) : QMainWindow(parent) {
    // Set before build, so that whatever is made there can already find the main window.
    if (!applicationMainWindow) {
        applicationMainWindow = this;
    }
    build();
}

// The child widgets are deleted later, by the base class destructor, when this class's own part is
// gone. Removing them sends signals and child events, so the connections and the event filter have
// to be cut here; otherwise those would reach a half-destroyed window.
TMainFormMDI::~TMainFormMDI() {
    // The child windows go after this part of the window: they tell it nothing any more.
    MDIArea->disconnect(this);
    MDIArea->viewport()->removeEventFilter(this);
    // The hint handler points at this window.
    Application::SetHintHandler({});
    if (applicationMainWindow == this) {
        applicationMainWindow = nullptr;
    }
}

TMainFormMDI* TMainFormMDI::ApplicationMainWindow() {
    return applicationMainWindow;
}

// The order is fixed by what each part uses: the menus and tool bars show the actions, so
// buildActions precedes them, and the closing UpdateFrameActions asks MDIArea for its windows and
// sets the state of the actions.
void TMainFormMDI::build() {
    setObjectName("MainFormMDI");
    setMinimumSize(300, 200);
    // The program's icon: on this window, the child windows and the dialogs.
    const QIcon icon(QStringLiteral(":/program/ICON/MAINICON"));
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
    MDIArea = new QMdiArea(this);
    MDIArea->setObjectName("MDIArea");
    MDIArea->setBackground(palette().color(QPalette::Dark));
    setCentralWidget(MDIArea);
    connect(MDIArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* window) { Guarded([&] { ChildActivated(window); }); });
    // Child windows come and go: the window commands follow.
    MDIArea->viewport()->installEventFilter(this);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    // Panel 0 is the one AppEvents1Hint writes the hints to; this text stands there until the
    // first hint arrives.
    StatusBar1->AddPanel(250, "Запуск программы ...", Qt::AlignLeft, true);
    StatusBar1->AddPanel(60);
    statusBar()->addWidget(StatusBar1, 1);
    statusBar()->setSizeGripEnabled(true);

    ErrorHandler1 = new TErrorHandler(this);
    ErrorHandler1->setObjectName("ErrorHandler1");
    ErrorHandler1->SetIniLocation(flDefault);
    ErrorHandler1->LogLocation = flProgram;
    ErrorHandler1->SaveLog = false;

    buildActions();
    buildMenus();
    buildToolBars();
    UpdateFrameActions();
}

void TMainFormMDI::buildActions() {
    // The list is the parent of the actions and so owns them. The loop at the end of this method
    // walks its children, so an action created under another parent would be missed there.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName("ActionList1");
    QObject* list = ActionList1;

    ACut = new TEditAction(TEditAction::eaCut, list);
    ACopy = new TEditAction(TEditAction::eaCopy, list);
    APaste = new TEditAction(TEditAction::eaPaste, list);
    const struct {
        TEditAction* action;
        const char* name;
        const char* caption;
        const char* hint;
        QKeySequence key;
    } edits[] = {
        {ACut, "ACut", "&Вырезать", "Вырезать выделенный фрагмент в буфер",
         QKeySequence(Qt::CTRL | Qt::Key_X)},
        {ACopy, "ACopy", "&Копировать", "Копировать выделенный фрагмент в буфер",
         QKeySequence(Qt::CTRL | Qt::Key_C)},
        {APaste, "APaste", "В&ставить", "Поместить фрагмент из буфера",
         QKeySequence(Qt::CTRL | Qt::Key_V)},
    };
    for (const auto& edit : edits) {
        edit.action->setObjectName(QString::fromLatin1(edit.name));
        edit.action->setText(QString::fromUtf8(edit.caption));
        edit.action->SetHint(QString::fromUtf8(edit.hint));
        edit.action->setShortcut(edit.key);
        edit.action->setProperty("Category", QStringLiteral("Edit"));
    }

    AFirst = dataSetAction(list, "AFirst", tbaFirst);
    ALast = dataSetAction(list, "ALast", tbaLast);
    ARefresh = dataSetAction(list, "ARefresh", tbaRefresh);
    AInsert = dataSetAction(list, "AInsert", tbaInsert);
    ADelete = dataSetAction(list, "ADelete", tbaConfirmDelete);
    AEdit = dataSetAction(list, "AEdit", tbaEdit);
    AView = dataSetAction(list, "AView", tbaView);
    AFilter = dataSetAction(list, "AFilter", tbaCustom);
    AFilter->SetCaption("&Выбрать...");
    AFilter->SetHint("Выбрать записи");
    AFilter->SetNegative({tboEditing});

    const QString db = QString::fromLatin1(TrCustomDBActions::kCategory);
    // The false at the end creates the action disabled. UpdateFrameActions and UpdateFindActions
    // later enable the search, print and grid setup actions as their conditions come true; this
    // one and ADict are not among those they touch.
    ADeleteGroup = plainAction(list, "ADeleteGroup", "Удалить &группу", "Удалить группу записей",
                               QKeySequence(Qt::CTRL | Qt::Key_Delete), false);
    AFind = plainAction(list, "AFind", "Н&айти...", "Найти запись",
                        QKeySequence(Qt::CTRL | Qt::Key_F), false);
    AFindNext = plainAction(list, "AFindNext", "На&йти далее", "Продолжить поиск",
                            QKeySequence(Qt::Key_F3), false);
    // The two tags mean the same as the tag argument of FindEnabled: 1 stands for continuing a
    // search and so needs an earlier one.
    AFind->setProperty("Tag", 0);
    AFindNext->setProperty("Tag", 1);
    for (QAction* action : {static_cast<QAction*>(ADeleteGroup), static_cast<QAction*>(AFind),
                            static_cast<QAction*>(AFindNext)}) {
        action->setProperty("Category", db);
    }
    APrintForm =
        plainAction(list, "APrintForm", "&Напечатать", "Напечатать экранную форму", {}, false);
    APrintGrid =
        plainAction(list, "APrintGrid", "Напе&чатать...", "Напечатать таблицу...", {}, false);
    ASetupGrid = plainAction(list, "ASetupGrid", "На&стройка...", "Настроить просмотр", {}, false);
    APropForm = plainAction(list, "APropForm", "С&войства...", "Свойства формы");
    ARegFrom = plainAction(list, "ARegFrom", "Со&хранить настройки...", "Сохранить настройки");
    ARegTo = plainAction(list, "ARegTo", "&Загрузить настройки...", "Загрузить настройки");
    ATileVertical = plainAction(list, "ATileVertical", "&Рядом", "Расположить окна рядом");
    ATileHorizontal = plainAction(list, "ATileHorizontal", "&Друг под другом",
                                  "Расположить окна друг под другом");
    ACascade = plainAction(list, "ACascade", "&Каскадом", "Расположить окна каскадом");
    AArrange = plainAction(list, "AArrange", "&Упорядочить значки", "Упорядочить свернутые окна");
    AClose = plainAction(list, "AClose", "&Закрыть", "Закрыть активное окно");
    for (QAction* action : {ATileVertical, ATileHorizontal, ACascade, AArrange, AClose}) {
        action->setProperty("Category", QStringLiteral("Window"));
    }
    ADict = plainAction(list, "ADict", "&Справочники", "Справочники", {}, false);
    AExit = plainAction(list, "AExit", "&Выход", "Выйти из программы",
                        QKeySequence(Qt::ALT | Qt::Key_F4));

    // Closes the active child, as in other programs with windows inside a frame.
    AClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));

    APrintForm->OnClick = [this] { APrintFormExecute(); };
    APrintGrid->OnClick = [this] { APrintGridExecute(); };
    ASetupGrid->OnClick = [this] { ASetupGridExecute(); };
    ARegFrom->OnClick = [this] { ARegFromExecute(); };
    ARegTo->OnClick = [this] { ARegToExecute(); };
    ATileVertical->OnClick = [this] { TileSideBySide(); };
    ATileHorizontal->OnClick = [this] { TileOneUnderAnother(); };
    ACascade->OnClick = [this] { MDIArea->cascadeSubWindows(); };
    AArrange->OnClick = [this] { ArrangeIcons(); };
    AClose->OnClick = [this] {
        // The current window, unlike Qt's active one, is still known while the main window itself
        // is not active.
        if (QMdiSubWindow* child = MDIArea->currentSubWindow()) {
            child->close();
        }
    };
    AExit->OnClick = [this] { close(); };
    APropForm->OnClick = [this] {
        // The background manager is created in FormCreate, after this handler is set, hence the
        // check.
        if (rBackground1) {
            rBackground1->ShowPropertiesDialog();
        }
    };
    // The record search acts on the active window's grid (or data source).
    rLocateDlg1 = new TrLocateDlg(this);
    rLocateDlg1->SetHistoryKey(programSettingsKey() + "\\Find");
    rLocateDlg1->OnStateChange = [this] { UpdateFindActions(); };
    AFind->OnClick = [this] { rLocateDlg1->Execute(true); };
    AFindNext->OnClick = [this] { rLocateDlg1->Execute(false); };
    // Unfinished: commands whose window is still to come stay disabled, and their hints say why.
    SetWaitingHint(ADeleteGroup, "Удалить группу записей", "удаления группы записей еще нет");

    // A shortcut works only when its action belongs to a widget. Adding the actions to the window
    // itself makes their keys work across it, whether or not a menu or tool bar shows them.
    for (QObject* child : ActionList1->children()) {
        if (auto* action = qobject_cast<QAction*>(child)) {
            addAction(action);
        }
    }
}

void TMainFormMDI::buildMenus() {
    MainMenu = menuBar();
    MainMenu->setObjectName("MainMenu");

    File1 = topMenu(MainMenu, "File1", "&База данных");
    Open1 = ownItem(File1, "Open1", "&Подключить...");
    File1->addSeparator();
    DBProp1 = ownItem(File1, "DBProp1", "&Свойства...", [this] { DBProp1Click(); });
    File1->addSeparator();
    Exit1 = boundItem(File1, "Exit1", AExit);

    Edit2 = topMenu(MainMenu, "Edit2", "&Правка");
    Insert1 = boundItem(Edit2, "Insert1", AInsert);
    Edit1 = boundItem(Edit2, "Edit1", AEdit);
    View2 = boundItem(Edit2, "View2", AView);
    Edit2->addSeparator();
    Delete1 = boundItem(Edit2, "Delete1", ADelete);
    GroupDelete1 = boundItem(Edit2, "GroupDelete1", ADeleteGroup);
    Edit2->addSeparator();
    Cut1 = boundItem(Edit2, "Cut1", ACut);
    Copy1 = boundItem(Edit2, "Copy1", ACopy);
    Paste1 = boundItem(Edit2, "Paste1", APaste);
    // The three edit actions are brought up to date right before the menu opens, so that their
    // items match the situation at that moment.
    connect(Edit2, &QMenu::aboutToShow, this, [this] {
        for (TEditAction* action : {ACut, ACopy, APaste}) {
            action->UpdateTarget();
        }
    });

    View1 = topMenu(MainMenu, "View1", "П&росмотр");
    First1 = boundItem(View1, "First1", AFirst);
    Last1 = boundItem(View1, "Last1", ALast);
    Refresh1 = boundItem(View1, "Refresh1", ARefresh);
    Filter1 = boundItem(View1, "Filter1", AFilter);
    View1->addSeparator();
    Find1 = boundItem(View1, "Find1", AFind);
    FindNext1 = boundItem(View1, "FindNext1", AFindNext);
    View1->addSeparator();
    PrintView1 = boundItem(View1, "PrintView1", APrintGrid);
    Setup1 = boundItem(View1, "Setup1", ASetupGrid);

    Windows1 = topMenu(MainMenu, "Windows1", "&Окна");
    // The names cross over here: TileH1 carries ATileVertical, which puts the windows side by
    // side, and TileV1 carries ATileHorizontal, which puts them one under another. Go by the
    // action when changing either.
    TileH1 = boundItem(Windows1, "TileH1", ATileVertical);
    TileV1 = boundItem(Windows1, "TileV1", ATileHorizontal);
    Cascade1 = boundItem(Windows1, "Cascade1", ACascade);
    Arrange1 = boundItem(Windows1, "Arrange1", AArrange);
    Windows1->addSeparator();
    Print1 = boundItem(Windows1, "Print1", APrintForm);
    Windows1->addSeparator();
    // The list of open windows is rebuilt whenever the menu is about to open, so nothing has to
    // keep it up to date in between.
    connect(Windows1, &QMenu::aboutToShow, this, [this] { Guarded([this] { Windows1Popup(); }); });

    Setup2 = topMenu(MainMenu, "Setup2", "&Настройка");
    Dict1 = boundItem(Setup2, "Dict1", ADict);
    Setup2->addSeparator();
    RegFrom1 = boundItem(Setup2, "RegFrom1", ARegFrom);
    RegFrom1->SetHint("Сохранить личные настройки в файл");
    RegTo1 = boundItem(Setup2, "RegTo1", ARegTo);
    RegTo1->SetHint("Загрузить личные настройки из файла");
    RegDel1 = ownItem(Setup2, "RegDel1", "&Удалить настройки", [this] { RegDel1Click(); });
    RegDel1->SetHint("Удалить личные настройки из файла настроек");
    Setup2->addSeparator();
    Property1 = boundItem(Setup2, "Property1", APropForm);

    Help1 = topMenu(MainMenu, "Help1", "&Справка");
    Contents1 = ownItem(Help1, "Contents1", "&Содержание", [this] { Contents1Click(); });
    Key1 = ownItem(Help1, "Key1", "&Указатель", [this] { Key1Click(); });
    News1 = ownItem(Help1, "News1", "&Что нового?", [this] { News1Click(); });
    Help1->addSeparator();
    About1 = ownItem(Help1, "About1", "&О программе", [this] { About1Click(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // This menu is shown by contextMenuEvent for a right click on a tool bar.
    MenuItem1 = boundItem(PopupMenu1, "MenuItem1", APropForm);
}

void TMainFormMDI::buildToolBars() {
    const auto makeBar = [this](const char* name, const QString& title) {
        auto* bar = new QToolBar(title, this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setMovable(true);
        bar->setFloatable(false);
        bar->setAllowedAreas(Qt::TopToolBarArea);
        auto* grip = new TGripStyle;
        // A widget does not take ownership of a style set on it. As a child of the bar, the style
        // is deleted together with the bar; the menu styles in FormCreate are handled in the same
        // way.
        grip->setParent(bar);
        bar->setStyle(grip);
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    ToolBarDB = makeBar("ToolBarDB", "Данные");
    SBFirst = toolButton(ToolBarDB, "SBFirst", AFirst);
    SBLast = toolButton(ToolBarDB, "SBLast", ALast);
    SBRefresh = toolButton(ToolBarDB, "SBRefresh", ARefresh);
    ToolBarDB->addSeparator();
    // TFormMDI::DBGrid1DblClick reads the enabled state of SBInsert, SBEdit and SBView to decide
    // what a double click does, so these buttons matter beyond the tool bar.
    SBInsert = toolButton(ToolBarDB, "SBInsert", AInsert);
    SBDelete = toolButton(ToolBarDB, "SBDelete", ADelete);
    SBEdit = toolButton(ToolBarDB, "SBEdit", AEdit);
    SBView = toolButton(ToolBarDB, "SBView", AView);
    ToolBarDB->addSeparator();
    SBFilter = toolButton(ToolBarDB, "SBFilter", AFilter);
    SBFind = toolButton(ToolBarDB, "SBFind", AFind);
    SBFindNext = toolButton(ToolBarDB, "SBFindNext", AFindNext);

    ToolBarPrint = makeBar("ToolBarPrint", "Печать");
    SBPrintGrid = toolButton(ToolBarPrint, "SBPrintGrid", APrintGrid);

    ToolBarSpecial = makeBar("ToolBarSpecial", "Справочники");
    SBDict = toolButton(ToolBarSpecial, "SBDict", ADict);
}

// ---------------------------------------------------------------- creation

void TMainFormMDI::FormCreate() {
    // The family's message file and log: the registry may name others; without a name the
    // message file beside the program serves and nothing is logged.
    QString iniErrors;
    QString logErrors;
    const QString programKey = FrameworkSettings::ProgramKey();
    // The prefix is tested with its trailing backslash, so a key that merely begins with the same
    // letters does not match. The second comparison accepts the family's key itself, without a
    // program below it.
    if (programKey.startsWith(QLatin1String("\\Vesk\\"), Qt::CaseInsensitive) ||
        programKey.compare(QLatin1String("\\Vesk"), Qt::CaseInsensitive) == 0) {
        TRegistry registry;
        // When the key cannot be opened, both names stay empty and the defaults described above
        // apply.
        if (registry.OpenKeyReadOnly(FrameworkSettings::RegistryRoot() + "\\Vesk")) {
            iniErrors = registry.ReadString("IniErrors");
            logErrors = registry.ReadString("LogErrors");
        }
    }
    // Only the test trims: a name made of blanks counts as none, while a real name is passed on as
    // it was stored.
    ErrorHandler1->SetIniFile(iniErrors.trimmed().isEmpty() ? DefaultMessageFilePath() : iniErrors);
    ErrorHandler1->LogFile = logErrors;
    ErrorHandler1->UserName = ConnectionUserName(nullptr);
    // Installed after the message file, log file and user name are set, so that the first error
    // reported through it finds them ready.
    InstallErrorHandler(ErrorHandler1);

    // The window reopens where and how the user left it, with its tool bars; the MDI area shows
    // the background the user chose.
    rBackground1 = new TrBackground(this);
    rBackground1->SetColor(palette().color(QPalette::Window));
    rBackground1->AutoSave = true;
    rBackground1->SetRegKey(FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey() +
                            "\\Background");

    // The handler captures this window, so the destructor has to take it back.
    Application::SetHintHandler([this] { AppEvents1Hint(); });
    SetDatabaseCaption("База данных не подключена");
    for (QAction* top : MainMenu->actions()) {
        if (QMenu* menu = top->menu()) {
            auto* style = new TMenuStyle;
            style->setParent(menu);
            menu->setStyle(style);
        }
    }

    // The seven tool-bar strips; the actions of each strip take the images from the count
    // before it on.
    MainImages.clear();
    // Returns the index of the strip's first image, which is the count before it was added. If the
    // first strip holds 12 images, the second starts at 12, and AFilter, AFind and AFindNext get
    // 12, 13 and 14.
    const auto append = [this](const char* strip) {
        const int before = MainImages.count();
        AddResourceImages(MainInstance(), QString::fromLatin1(strip), rkBitmap, &MainImages);
        return before;
    };
    // This strip has to come first: the data-set actions carry fixed image numbers, used unchanged
    // in the last loop of this method, and these count from the start of the list.
    append("RTB_DB");
    int n = append("RTB_FIND");
    SetActionImage(AFilter, n);
    SetActionImage(AFind, n + 1);
    SetActionImage(AFindNext, n + 2);
    n = append("RTB_EDIT");
    SetActionImage(ACut, n);
    SetActionImage(ACopy, n + 1);
    SetActionImage(APaste, n + 2);
    n = append("RTB_PRINT");
    extraPrintImage_ = n + 4;
    SetActionImage(APrintForm, n + 2);
    // The last image so far, which at this point is the last one of the print strip, however many
    // that strip holds.
    SetActionImage(APrintGrid, MainImages.count() - 1);
    n = append("RTB_SETUP");
    SetActionImage(APropForm, n);
    SetActionImage(ASetupGrid, n + 1);
    SetActionImage(ARegFrom, n + 2);
    SetActionImage(ARegTo, n + 3);
    n = append("RTB_DICT");
    SetActionImage(ADict, n);
    n = append("RTB_EXIT");
    SetActionImage(AExit, n);
    // Images added after this point start at this index; the ones before it belong to the frame.
    firstFreeImage_ = MainImages.count();
    // The data-set actions' pictures were set before their strip was there.
    for (TrCustomDBActions* action : {AFirst, ALast, ARefresh, AInsert, ADelete, AEdit, AView}) {
        // The number stays the same; the call is repeated for the icon, which SetActionImage takes
        // from the list now that it is filled.
        SetActionImage(action, action->ImageIndex());
    }
}

void TMainFormMDI::SetWaitingHint(QAction* action, const QString& hint, const QString& why) {
    // The tool tip names the command and the reason; the status bar's panel is narrow, so
    // there the reason comes first.
    const QString text = QStringLiteral("%1 (недоступно: %2)|Недоступно: %2.").arg(hint, why);
    // The part before "|" is the short hint and the part after it the long one. For ADeleteGroup
    // the long one reads "Недоступно: удаления группы записей еще нет." The last branch splits the
    // text itself, since a plain QAction has separate properties for the two.
    if (auto* item = qobject_cast<TMenuItem*>(action)) {
        item->SetHint(text);
    } else if (auto* dataSetAction = qobject_cast<TrCustomDBActions*>(action)) {
        dataSetAction->SetHint(text);
    } else {
        action->setToolTip(ShortHint(text));
        action->setStatusTip(LongHint(text));
    }
}

// Stores the number in actions that keep one and sets the icon itself from MainImages. A number
// for which the list gives no picture clears the icon, so the images have to be loaded before the
// call.
void TMainFormMDI::SetActionImage(QAction* action, int index) {
    if (auto* dataSetAction = qobject_cast<TrCustomDBActions*>(action)) {
        dataSetAction->SetImageIndex(index);
    } else if (auto* item = qobject_cast<TMenuItem*>(action)) {
        item->SetImageIndex(index);
    }
    const QPixmap picture = MainImages.pixmap(index);
    action->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
}

// ---------------------------------------------------------------- shared operations

void TMainFormMDI::SetDatabaseCaption(const QString& text) {
    // The application's title is changed first and then read back for the window, so the two stay
    // the same.
    Application::SetTitle(SetCaptionSuffix(Application::Title(), " - ", text));
    setWindowTitle(Application::Title());
}

// A child passes its grid when it is activated and null when it is deactivated. The search gets
// the same grid, and the closing update enables or disables the grid setup to match.
void TMainFormMDI::SetActiveGrid(TrDBGrid* grid) {
    activeGrid_ = grid;
    if (rLocateDlg1) {
        rLocateDlg1->SetDBGrid(grid);
    }
    UpdateFrameActions();
}

TrDBGrid* TMainFormMDI::ActiveGrid() const {
    return activeGrid_;
}

void TMainFormMDI::SetGridReport(TQRDBGridReport* report) {
    gridReport_ = report;
    UpdateFrameActions();
}

TQRDBGridReport* TMainFormMDI::GridReport() const {
    return gridReport_;
}

// Points the seven record commands at one data source; null unbinds them. AFilter is not among
// them and keeps whatever binding it has.
void TMainFormMDI::BindDataSource(TDataSource* source) {
    for (TrDBActions* action : {AFirst, ALast, ARefresh, AInsert, AEdit, ADelete, AView}) {
        action->SetDataSource(source);
    }
    // The search then follows the data source too; a grid still active keeps it on what the user
    // sees there (the accounts window binds the account table while its grid shows a division).
    if (rLocateDlg1) {
        // The grid is set after the source, because the later call decides what the search works
        // on. With a null source the grid is not set again, so unbinding leaves the search without
        // data.
        rLocateDlg1->SetDataSource(source);
        if (activeGrid_ && source) {
            rLocateDlg1->SetDBGrid(activeGrid_);
        }
    }
    UpdateFrameActions();
}

TFormMDI* TMainFormMDI::ActiveChild() const {
    // Null when no child is current, and also when the current one is not a TFormMDI.
    return qobject_cast<TFormMDI*>(MDIArea->currentSubWindow());
}

// Searching needs an open data set that is being browsed, not edited, and that is not empty; at
// both its beginning and its end, a data set has no records. On such a data set with no search
// made yet, tag 0 gives true and tag 1 gives false.
bool TMainFormMDI::FindEnabled(TDataSource* source, bool hasSearched, int tag) {
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    return dataSet && source->State() == TDataSetState::dsBrowse && dataSet->Active() &&
           !(dataSet->Bof() && dataSet->Eof()) && (tag != 1 || hasSearched);
}

void TMainFormMDI::UpdateFindActions() {
    // Asks the search dialog for its source, not the active child, so the buttons match the data a
    // search would really go through. Without a dialog or a source both actions are disabled.
    TDataSource* source = rLocateDlg1 ? rLocateDlg1->DataSource() : nullptr;
    const bool hasSearched = rLocateDlg1 && rLocateDlg1->HasSearched();
    AFind->setEnabled(FindEnabled(source, hasSearched, 0));
    AFindNext->setEnabled(FindEnabled(source, hasSearched, 1));
}

// Works everything out anew from the present state, so it can be called at any time and as often
// as needed. Code that changes the active grid, the report or the set of child windows has to end
// in a call to it.
void TMainFormMDI::UpdateFrameActions() {
    const bool childActive = MDIArea->currentSubWindow() != nullptr;
    const bool anyChild = !MDIArea->subWindowList().isEmpty();
    APrintForm->setEnabled(childActive);
    APrintGrid->setEnabled(gridReport_ != nullptr);
    ASetupGrid->setEnabled(activeGrid_ != nullptr);
    UpdateFindActions();
    for (QAction* action : {ATileVertical, ATileHorizontal, ACascade, AArrange}) {
        action->setEnabled(anyChild);
    }
    AClose->setEnabled(childActive);
}

// ---------------------------------------------------------------- child windows

void TMainFormMDI::ChildActivated(QMdiSubWindow* window) {
    // No window: the application lost the focus, or the last child went. The child that was
    // active stays bound until another one is activated or it closes itself.
    if (window && window != activeChild_) {
        // The previous child has to be deactivated before the new one is activated: FormDeactivate
        // clears the grid, the report and the data source, and in the reverse order it would wipe
        // out what the new child had just bound.
        if (auto* previous = qobject_cast<TFormMDI*>(activeChild_.data())) {
            activeChild_ = nullptr;
            previous->FormDeactivate();
        }
        // Recorded before FormActivate runs, so that a repeated signal for the same window changes
        // nothing.
        activeChild_ = window;
        if (auto* child = qobject_cast<TFormMDI*>(window)) {
            child->FormActivate();
        }
    }
    UpdateFrameActions();
}

void TMainFormMDI::ChildClosing(QMdiSubWindow* window) {
    // Only the recorded child is forgotten; closing another one leaves the record as it is. The
    // child has already deactivated itself, so nothing else is undone here.
    if (window == activeChild_) {
        activeChild_ = nullptr;
    }
}

void TMainFormMDI::Windows1Popup() {
    // The entries of the previous opening are removed and deleted first, otherwise the list would
    // grow each time the menu opens.
    for (QAction* item : windowListItems_) {
        Windows1->removeAction(item);
        delete item;
    }
    windowListItems_.clear();
    // Creation order keeps a window's number steady while the user switches between windows; it
    // moves up only when an earlier one closes.
    const QList<QMdiSubWindow*> children = MDIArea->subWindowList(QMdiArea::CreationOrder);
    QMdiSubWindow* current = MDIArea->currentSubWindow();
    for (int i = 0; i < children.size(); ++i) {
        // The menu items outlive a closed window until the next opening, so they hold a QPointer,
        // and the click handler checks it.
        QPointer<QMdiSubWindow> child = children[i];
        // The first nine entries get their digit as the access key, from "&1 " to "&9 "; the tenth
        // is a plain "10 ", since an access key is a single character.
        const QString number =
            i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1);
        auto* item = new TMenuItem(number + child->windowTitle(), Windows1);
        item->setObjectName(QStringLiteral("WindowItem%1").arg(i + 1));
        item->setCheckable(true);
        item->setChecked(child == current);
        item->OnClick = [this, child] {
            if (!child) {
                return;
            }
            // A minimized window is restored first; activating it alone would leave it an icon.
            if (child->isMinimized()) {
                child->showNormal();
            }
            MDIArea->setActiveSubWindow(child);
        };
        Windows1->addAction(item);
        windowListItems_ << item;
    }
    UpdateFrameActions();
}

namespace {

// Picks the windows that take part in tiling. Hidden and minimized ones are left out, so that they
// do not get a strip that would stay empty.
QList<QMdiSubWindow*> tiledChildren(QMdiArea* area) {
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder)) {
        if (child->isVisible() && !child->isMinimized()) {
            shown << child;
        }
    }
    return shown;
}

}  // namespace

void TMainFormMDI::TileSideBySide() {
    const QList<QMdiSubWindow*> children = tiledChildren(MDIArea);
    const QRect area = MDIArea->viewport()->rect();
    for (int i = 0; i < children.size(); ++i) {
        if (children[i]->isMaximized()) {
            children[i]->showNormal();
        }
        // Both edges are computed from the whole width, so rounding leaves neither a gap nor an
        // overlap. Three windows in 1000 pixels get the edges 0, 333, 666 and 1000, thus widths of
        // 333, 333 and 334. Without windows the loop does not run, so there is no division by
        // zero.
        const int left = area.width() * i / children.size();
        const int right = area.width() * (i + 1) / children.size();
        children[i]->setGeometry(left, 0, right - left, area.height());
    }
}

void TMainFormMDI::TileOneUnderAnother() {
    const QList<QMdiSubWindow*> children = tiledChildren(MDIArea);
    const QRect area = MDIArea->viewport()->rect();
    for (int i = 0; i < children.size(); ++i) {
        // A maximized window is brought back to its normal state before it gets its share of the
        // area.
        if (children[i]->isMaximized()) {
            children[i]->showNormal();
        }
        // The same division as in TileSideBySide, applied to the height: three windows in 500
        // pixels start at 0, 166 and 333.
        const int top = area.height() * i / children.size();
        const int bottom = area.height() * (i + 1) / children.size();
        children[i]->setGeometry(0, top, area.width(), bottom - top);
    }
}

// Lays the minimized windows out in rows from the bottom left corner, filling each row to the
// right and adding further rows above it.
void TMainFormMDI::ArrangeIcons() {
    const QRect area = MDIArea->viewport()->rect();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow* child : MDIArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized()) {
            continue;
        }
        const QSize size = child->size();
        // Starts a new row above when the icon would stick out at the right. In an area 500 wide
        // and 400 high with icons of 200 by 30, the first two land at (0, 370) and (200, 370); the
        // third would reach 600 and goes to (0, 340). An icon wider than the area still gets a
        // place, because x must be above 0 to wrap.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        // True only for the first icon: y starts at the bottom edge itself and has to rise by one
        // icon's height before anything is placed.
        if (x == 0 && y == area.height()) {
            y -= size.height();
        }
        child->move(x, y);
        x += size.width();
    }
}

// ---------------------------------------------------------------- commands

void TMainFormMDI::AppEvents1Hint() {
    StatusBar1->SetPanelText(0, Application::Hint());
    // Painted at once instead of at the next turn of the event loop, so that a hint set before
    // long work, such as printing, is seen while the work runs.
    StatusBar1->repaint();
}

void TMainFormMDI::APrintFormExecute() {
    QMdiSubWindow* child = MDIArea->currentSubWindow();
    if (!child) {
        return;
    }
    if (AppMessageBox("Напечатать экранную форму?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    ShowStatusHint("Идет печать формы ...");
    // Clears the hint on each way out of the method: a cancelled dialog, an error thrown below, or
    // a finished print.
    const auto clearStatus = qScopeGuard([] { ShowStatusHint(QString()); });
    // The picture is taken before the print dialog opens, so it shows the window as it was when
    // the user confirmed.
    const QPixmap image = child->grab();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(child->windowTitle());
    QPrintDialog dialog(&printer, this);
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted) {
        return;
    }
    // Names the target for the error messages: the file when printing goes to one, otherwise the
    // printer.
    const QString device =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    QPainter painter;
    if (!painter.begin(&printer)) {
        printError(QStringLiteral("Не удается начать печать на «%1».").arg(device));
    }
    // The window as large as it is on the screen, or smaller when the page is smaller.
    const QRect page = painter.viewport();
    // Turns screen pixels into printer dots. At 600 dots per inch on the printer and 96 on the
    // screen the factor is 6.25, so a window of 800 by 600 becomes 5000 by 3750. The lower bound
    // of 1 rules out a division by zero.
    const double scale = double(printer.resolution()) / std::max(1, logicalDpiX());
    QSize size = (QSizeF(image.size()) * scale).toSize();
    // Too large in one direction is enough to shrink, and the proportions are kept: on a page of
    // 4800 by 6800 dots, 5000 by 3750 becomes 4800 by 3600. A smaller picture is not enlarged.
    if (size.width() > page.width() || size.height() > page.height()) {
        size.scale(page.size(), Qt::KeepAspectRatio);
    }
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    // Finished explicitly, because a failure that shows itself only at the end would go unnoticed
    // if the painter's destructor did this.
    if (!painter.end()) {
        printError(QStringLiteral("Печать на «%1» не удалась.").arg(device));
    }
}

void TMainFormMDI::APrintGridExecute() {
    // Without a report there is nothing to preview; the action is disabled then as well, through
    // UpdateFrameActions.
    if (TQRDBGridReport* report = gridReport_) {
        report->Preview();
    }
}

void TMainFormMDI::ASetupGridExecute() {
    if (TrDBGrid* grid = activeGrid_) {
        grid->SetupFields()->ExecuteSetup();
    }
}

void TMainFormMDI::DBProp1Click() {
    ShowModalAndFree(new TFormDBInfo(this, nullptr, DatabasePassword()));
}

void TMainFormMDI::About1Click() {
    ShowModalAndFree(new TAboutBox(this));
}

void TMainFormMDI::Contents1Click() {
    HelpSystem::ShowContents();
}

void TMainFormMDI::Key1Click() {
    HelpSystem::ShowKeyword(QString());
}

void TMainFormMDI::News1Click() {
    // The news file lies beside the program; it is shown in a window of the program, which
    // needs no desktop to open it.
    const QString name = FrameworkSettings::ChangesFileName();
    const QString path =
        QFileInfo(name).isAbsolute() ? name : QDir(Application::ProgramDir()).filePath(name);
    // An earlier news window is closed, and so deleted, before the new one appears, which keeps
    // the number of news windows at one.
    if (newsWindow_) {
        newsWindow_->close();
    }
    auto* window = new TNewsWindow(path, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    newsWindow_ = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void TMainFormMDI::ARegFromExecute() {
    QFileDialog dialog(this, "Сохранить настройки");
    dialog.setObjectName("SaveDialog");
    prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filterText(kRegFilter));
    // The extension comes with its dot, and mid(1) drops it: ".reg" becomes "reg". It is added
    // when the user types a name without an extension.
    dialog.setDefaultSuffix(filterExtension(kRegFilter).mid(1));
    // Proposes a file named after the login: the login "user" gives "user.reg".
    dialog.selectFile(SystemLoginName() + filterExtension(kRegFilter));
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString file = dialog.selectedFiles().first();
    bool saved = false;
    settingsStep([&] {
        const std::shared_ptr<SettingsStore> store = SettingsStore::forDefaultFile();
        const QString key = programSettingsKey();
        // Checked before anything is written, so that an empty file does not appear. The error
        // thrown here passes through settingsStep unchanged.
        if (!store->keyExists(key)) {
            settingsError(
                QStringLiteral("В файле настроек нет настроек программы: сохранять нечего."));
        }
        // Without a password value the key is exported directly. Otherwise a filtered copy is
        // exported in its place, and the store itself is left untouched.
        if (findPasswordValue(*store, key).isEmpty()) {
            store->exportKey(key, file);
            saved = true;
            // Leaves only the step, not the command; the message after it still follows.
            return;
        }
        // Declared before the store that lies in it, so the store is destroyed first and the
        // folder is removed with its contents afterwards, also when an error is thrown.
        QTemporaryDir folder;
        if (!folder.isValid()) {
            settingsError(QStringLiteral("Не удается создать временную папку: %1.")
                              .arg(folder.errorString()));
        }
        SettingsStore copy(folder.filePath("settings.ini"));
        copyWithoutPasswords(*store, copy, key);
        copy.exportKey(key, file);
        saved = true;
    });
    if (saved) {
        AppMessageBox(QStringLiteral("Настройки программы сохранены в файл «%1».").arg(file),
                      MB_OK | MB_ICONINFORMATION);
    }
}

void TMainFormMDI::ARegToExecute() {
    const QString key = programSettingsKey();
    if (TRegistry().KeyExists(key)) {
        if (AppMessageBox("В файле настроек уже есть сохраненные настройки программы. "
                          "Продолжить?",
                          MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        RegDel1Click();
    }
    QFileDialog dialog(this, "Загрузить настройки");
    dialog.setObjectName("OpenDialog");
    prepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filterText(kRegFilter));
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString file = dialog.selectedFiles().first();
    settingsStep([&] {
        // Read into a store of its own first: a refused file leaves the settings as they were.
        QTemporaryDir folder;
        // Without a usable folder the file could not be checked first, so the command stops before
        // reaching the real settings.
        if (!folder.isValid()) {
            settingsError(QStringLiteral("Не удается создать временную папку: %1.")
                              .arg(folder.errorString()));
        }
        SettingsStore check(folder.filePath("settings.ini"));
        // Imported under the same key as in the real import below, so that a file refused there
        // for its form or its keys is refused here first.
        check.importFile(file, key);
        // The search starts at the root of the temporary store, so it covers everything the file
        // brought in, not only the program's own key.
        const QString password = findPasswordValue(check, QString());
        if (!password.isEmpty()) {
            // A search from the empty key returns a path that begins with a backslash, so it can
            // be joined directly to the root's name to show the full place in the message.
            settingsError(QStringLiteral("Файл «%1» содержит пароль (%2): пароли в настройках не "
                                         "хранятся. Настройки не загружены.")
                              .arg(file, QStringLiteral("HKEY_CURRENT_USER") + password));
        }
        // Reached only when the trial import succeeded and no password value was found, since a
        // failure of either throws out of the step.
        SettingsStore::forDefaultFile()->importFile(file, key);
    });
    AppMessageBox(QStringLiteral("Настройки программы загружены из файла «%1».").arg(file),
                  MB_OK | MB_ICONINFORMATION);
}

void TMainFormMDI::RegDel1Click() {
    if (AppMessageBox("Удалить текущие настройки программы из файла настроек?",
                      MB_YESNO | MB_ICONWARNING) == IDYES) {
        // The question comes before the step, so a refusal changes nothing; a failed deletion is
        // reported under the title of the settings commands.
        settingsStep([] { TRegistry().DeleteKey(programSettingsKey()); });
    }
}

// ---------------------------------------------------------------- events

bool TMainFormMDI::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // Hints of menus and tool buttons go to panel 0, as every status text does.
        Application::SetHint(static_cast<QStatusTipEvent*>(event)->tip());
        // The event ends here. QMainWindow would otherwise show the tip as a temporary message of
        // its own status bar, which covers the panels.
        return true;
    }
    return QMainWindow::event(event);
}

bool TMainFormMDI::eventFilter(QObject* watched, QEvent* event) {
    // Child windows are children of the area's viewport, so their coming and going is seen there.
    // The update waits for the next turn of the event loop and is dropped if this window is gone
    // by then. The event itself is passed on.
    if (watched == MDIArea->viewport() &&
        (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)) {
        // After the area has taken note of the window.
        QTimer::singleShot(0, this, [this] { UpdateFrameActions(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainFormMDI::contextMenuEvent(QContextMenuEvent* event) {
    // The pointer may be over a button inside a tool bar, so the search climbs from the innermost
    // widget through its parents. Elsewhere it runs out of parents and the base class handles the
    // click.
    for (QWidget* widget = childAt(event->pos()); widget; widget = widget->parentWidget()) {
        if (qobject_cast<QToolBar*>(widget)) {
            PopupMenu1->popup(event->globalPos());
            event->accept();
            return;
        }
    }
    QMainWindow::contextMenuEvent(event);
}

void TMainFormMDI::closeEvent(QCloseEvent* event) {
    // The children close while the frame still stands, so that their deactivation can still reach
    // its actions. The list is a copy, so windows that leave the area do not disturb the loop.
    for (QMdiSubWindow* child : MDIArea->subWindowList(QMdiArea::CreationOrder)) {
        child->close();
    }
    closed_ = true;
    event->accept();
}

// QMainWindow asks for this menu on a right click in its own area; null makes it show none.
QMenu* TMainFormMDI::createPopupMenu() {
    // The tool-bar area offers the window's properties (PopupMenu1), not the list of bars.
    return nullptr;
}
