/*
 * Builds an MDI child window around one data grid and connects it with the main window's shared
 * commands. Construction has three steps in a fixed order: build makes the controls, FormCreate
 * finds the main window and binds the pop-up items to its actions, and ShowWindow puts the window
 * into the MDI area. Afterwards the main window calls FormActivate and FormDeactivate as children
 * change, and these hand the grid and its report over or take them back. The pointer to the main
 * window may be null, so the code that uses it checks it first.
 */
#include "framework/mdi/MDI.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMenu>
#include <QToolButton>

#include "framework/db/DBActions.h"
#include "framework/db/rDBGrid.h"
#include "framework/mdi/MainMDI.h"
#include "framework/report/QRDBGridReport.h"
#include "framework/ui/Background.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/MenuItem.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace {

// The items belong to the window, not to the menu: the hint of a hovered item then travels
// from the window up to the main window's status bar (a pop-up menu is a window of its own).
TMenuItem* popupItem(QMenu* menu, const char* name, const QString& caption) {
    // The menu must have been created with the window as its parent, as build does, since its
    // parent becomes the owner of the item.
    auto* item = new TMenuItem(caption, menu->parent());
    item->setObjectName(QString::fromLatin1(name));
    menu->addAction(item);
    return item;
}

QAction* separator(QMenu* menu, const char* name) {
    QAction* item = menu->addSeparator();
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

}  // namespace

// A virtual call in a constructor reaches the version of the class under construction, so a
// derived FormCreate would not run from here. That is why derived windows take the DeferCreation
// constructor and make these two calls themselves.
TFormMDI::TFormMDI() : TFormMDI(DeferCreation{}) {
    FormCreate();
    ShowWindow();
}

TFormMDI::TFormMDI(DeferCreation) {
    build();
}

TMainFormMDI* TFormMDI::MainWindow() const {
    return mainWindow_;
}

TFormMDI::~TFormMDI() = default;

void TFormMDI::build() {
    setObjectName("FormMDI");
    // Closing destroys the window, so whoever keeps a pointer to it beyond that needs a QPointer
    // or has to be told, as closeEvent tells the main window.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(436, 300);
    setBackgroundRole(QPalette::Button);

    ClientArea = new QWidget;
    ClientArea->setObjectName("ClientArea");
    auto* clientLayout = new QHBoxLayout(ClientArea);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    setWidget(ClientArea);

    Panel1 = new QFrame(ClientArea);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::NoFrame);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(Panel1, 1);

    DataSource = new TDataSource(this);
    DataSource->setObjectName("DataSource");
    DataSource->SetAutoEdit(false);

    DBGrid1 = new TrDBGrid(Panel1);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->SetOptions(TrDBGrid::dgTitles | TrDBGrid::dgIndicator | TrDBGrid::dgColumnResize |
                        TrDBGrid::dgColLines | TrDBGrid::dgRowLines | TrDBGrid::dgTabs |
                        TrDBGrid::dgRowSelect | TrDBGrid::dgConfirmDelete |
                        TrDBGrid::dgCancelOnExit);
    DBGrid1->SetDefaultRowHeight(17);
    DBGrid1->SetDataSource(DataSource);
    panelLayout->addWidget(DBGrid1);
    QRDBGridReport1 = new TQRDBGridReport(this);
    QRDBGridReport1->setObjectName("QRDBGridReport1");
    QRDBGridReport1->SetDBGrid(DBGrid1);
    QRDBGridReport1->PageHeader.Value = QStringList{"REPORTTITLE"};
    QRDBGridReport1->PageHeader.ValueAsExpr = true;

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Insert1 = popupItem(PopupMenu1, "Insert1", "&Добавить...");
    Edit1 = popupItem(PopupMenu1, "Edit1", "&Изменить...");
    View1 = popupItem(PopupMenu1, "View1", "Прос&мотреть");
    N4 = separator(PopupMenu1, "N4");
    Delete1 = popupItem(PopupMenu1, "Delete1", "&Удалить");
    GroupDelete1 = popupItem(PopupMenu1, "GroupDelete1", "Удалить &группу");
    N99 = separator(PopupMenu1, "N99");
    // The caption is left empty because the item takes it from ARefresh when FormCreate binds the
    // two.
    Refresh1 = popupItem(PopupMenu1, "Refresh1", QString());
    N100 = separator(PopupMenu1, "N100");
    Print1 = popupItem(PopupMenu1, "Print1", "Печать...");
    Setup1 = popupItem(PopupMenu1, "Setup1", "На&стройка...");
    Insert1->SetImageIndex(5);
    Edit1->SetImageIndex(7);
    View1->SetImageIndex(8);
    Delete1->SetImageIndex(6);
    PopupMenu1->setDefaultAction(Edit1);

    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The default item is chosen right before the menu appears, since it depends on what is
        // enabled at that moment. The position is mapped from the viewport, because Qt gives it in
        // viewport coordinates for a scrolling widget.
        Guarded([&] {
            PopupMenu1Popup();
            PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos));
        });
    });
    DBGrid1->OnDblClick = [this](TrDBGrid&) { DBGrid1DblClick(); };

    // Ctrl+F4 belongs to the frame's «Закрыть», which closes whichever child is active
    // wherever the focus is; the system menu's item keeping it too would make the key
    // ambiguous, and then nothing would close.
    if (QMenu* menu = systemMenu()) {
        for (QAction* item : menu->actions()) {
            QList<QKeySequence> keys = item->shortcuts();
            // Other shortcuts of the item are kept: the list is written back without Ctrl+F4, and
            // only when it contained that key.
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4)) > 0) {
                item->setShortcuts(keys);
            }
        }
    }
}

QString TFormMDI::GridsKey() {
    // Nothing is put between the root and the program key, so the program key has to begin with
    // its own backslash.
    return FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey() + "\\Grids";
}

QString TFormMDI::BackgroundKey() {
    return FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey() + "\\Background";
}

void TFormMDI::FormCreate() {
    // Looked up once, so a main window created later is not noticed. The QPointer turns null by
    // itself when the main window is destroyed.
    mainWindow_ = TMainFormMDI::ApplicationMainWindow();
    if (TMainFormMDI* main = mainWindow_) {
        const struct {
            TMenuItem* item;
            QAction* action;
        } bindings[] = {
            {Insert1, main->AInsert},
            {Edit1, main->AEdit},
            {View1, main->AView},
            {Delete1, main->ADelete},
            {GroupDelete1, main->ADeleteGroup},
            {Refresh1, main->ARefresh},
            {Print1, main->APrintGrid},
            {Setup1, main->ASetupGrid},
        };
        // The items show the actions' captions and pictures from the main window's images.
        for (const auto& binding : bindings) {
            binding.item->SetAction(binding.action);
        }
    }
    DBGrid1->SetRegKey(GridsKey());
    // The window reopens where and how the user left it, with its splitters; it paints itself
    // and has no tool bars of its own.
    rBackground1 = new TrBackground(this, false);
    rBackground1->AutoSave = true;
    rBackground1->SaveToolBar = false;
    rBackground1->SetRegKey(BackgroundKey());
}

void TFormMDI::ShowWindow() {
    if (TMainFormMDI* main = mainWindow_) {
        // Joining the area comes before show, so that the window first appears as a child inside
        // the frame.
        main->MDIArea->addSubWindow(this);
    }
    show();
}

// Called by the main window's ChildActivated after the previous child has been deactivated. The
// data source is not bound here; a derived window does that after calling this. The caption is
// copied at this moment, so a later change of it reaches the report only at the next activation.
void TFormMDI::FormActivate() {
    if (TMainFormMDI* main = mainWindow_) {
        main->SetActiveGrid(DBGrid1);
        main->SetGridReport(QRDBGridReport1);
    }
    reportTitle_ = windowTitle();
    QRDBGridReport1->ReportTitle = reportTitle_;
    raise();
}

// Takes back what FormActivate handed over, and also the data source that a derived window bound,
// so that the main window's actions no longer work on this window's data.
void TFormMDI::FormDeactivate() {
    if (TMainFormMDI* main = mainWindow_) {
        main->SetActiveGrid(nullptr);
        main->SetGridReport(nullptr);
        main->BindDataSource(nullptr);
    }
}

// The order matters. The window first lets go of the shared commands while it is still whole, then
// ChildClosing makes the main window forget it, so that the next activation does not deactivate it
// a second time. The base class comes last, as the close leads to destruction.
void TFormMDI::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormDeactivate(); });
    if (TMainFormMDI* main = mainWindow_) {
        main->ChildClosing(this);
    }
    QMdiSubWindow::closeEvent(event);
}

void TFormMDI::PopupMenu1Popup() {
    // Edit when the record can be edited; else insert into an empty data set; else view.
    bool insertDefault = false;
    if (Insert1->isEnabled() && mainWindow_) {
        // The data source is taken from the insert action, not from this window's grid, because a
        // derived window may bind the commands to another data set than the one the grid shows.
        TDataSource* source = mainWindow_->AInsert->DataSource();
        TDataSet* dataSet = source ? source->DataSet() : nullptr;
        insertDefault = dataSet && dataSet->Bof() && dataSet->Eof();
    }
    // The choice cannot end up null: after the first two steps it is null only when Edit1 is
    // enabled, and the last step then sets it. With an empty data set where both inserting and
    // editing are enabled, Edit1 wins over Insert1.
    QAction* chosen = insertDefault ? Insert1 : nullptr;
    if (!insertDefault && !Edit1->isEnabled()) {
        chosen = View1;
    }
    if (Edit1->isEnabled()) {
        chosen = Edit1;
    }
    PopupMenu1->setDefaultAction(chosen);
}

void TFormMDI::DBGrid1DblClick() {
    TMainFormMDI* main = mainWindow_;
    if (!main) {
        return;
    }
    // The main window's buttons tell what is allowed, and the click goes to this window's item
    // bound to the same command. When all three buttons are disabled, the double click does
    // nothing.
    if (main->SBEdit->isEnabled()) {
        Edit1->Click();
    } else if (main->SBInsert->isEnabled()) {
        Insert1->Click();
    } else if (main->SBView->isEnabled()) {
        View1->Click();
    }
}
