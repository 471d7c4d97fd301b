#pragma once

#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "platform/resources/ImageList.h"

class QLabel;
class QDialog;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class TDataSource;
class TEditAction;
class TErrorHandler;
class TFormMDI;
class TLauncher;
class TMenuItem;
class TrDBActions;
class TrDBGrid;
class TrLocateDlg;
class TQRDBGridReport;

// The status bar of the frame: a row of panels. A panel is as wide as its width, or as its text
// when that is wider (the widths were chosen for a smaller system font), unless its width is
// fixed (the hint panel cuts long hints off); the last panel takes the rest of the bar.
class TrBackground;

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    // Appends a panel; returns its index.
    int AddPanel(int width, const QString& text = {}, Qt::Alignment alignment = Qt::AlignLeft,
                 bool fixedWidth = false);
    int PanelCount() const { return panels_.size(); }
    QLabel* Panel(int index) const { return panels_.value(index); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    QList<QLabel*> panels_;
};

// The generic MDI main window of the framework: the tool bars, the main menu, the status bar
// and one action list shared by the child windows (TFormMDI), which hand it their grid and data
// source while they are active, so that the shared commands act on the active child. It also
// owns the application's error handler and the per-user settings commands. Programs derive
// their own main window from it.
//
// The tool bars share the top tool-bar area of the window; they can be moved within it, and
// their grips are drawn as the family's programs draw them (a raised bar).
class TMainFormMDI : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs its creation (FormCreate).
    explicit TMainFormMDI(QWidget* parent = nullptr);
    ~TMainFormMDI() override;

    // The application's main window when it is a frame of this kind (the first one created
    // and not yet destroyed), else null. The child windows bind to it.
    static TMainFormMDI* ApplicationMainWindow();

    QMdiArea* MDIArea;
    // The background of the MDI area and the window's place and tool bars, kept automatically.
    TrBackground* rBackground1 = nullptr;
    // The record search of the active window ("Н&айти...", "На&йти далее").
    TrLocateDlg* rLocateDlg1 = nullptr;
    TStatusBar* StatusBar1;
    QToolBar* ToolBarDB;
    QToolBar* ToolBarPrint;
    QToolBar* ToolBarSpecial;
    QToolButton* SBFirst;
    QToolButton* SBLast;
    QToolButton* SBRefresh;
    QToolButton* SBInsert;
    QToolButton* SBDelete;
    QToolButton* SBEdit;
    QToolButton* SBView;
    QToolButton* SBFilter;
    QToolButton* SBFind;
    QToolButton* SBFindNext;
    QToolButton* SBPrintGrid;
    QToolButton* SBDict;

    QMenuBar* MainMenu;
    QMenu* File1;
    TMenuItem* Open1;  // its command is the derived window's
    TMenuItem* DBProp1;
    TMenuItem* Exit1;
    QMenu* Edit2;
    TMenuItem* Insert1;
    TMenuItem* Edit1;
    TMenuItem* View2;
    TMenuItem* Delete1;
    TMenuItem* GroupDelete1;
    TMenuItem* Cut1;
    TMenuItem* Copy1;
    TMenuItem* Paste1;
    QMenu* View1;
    TMenuItem* First1;
    TMenuItem* Last1;
    TMenuItem* Refresh1;
    TMenuItem* Filter1;
    TMenuItem* Find1;
    TMenuItem* FindNext1;
    TMenuItem* PrintView1;
    TMenuItem* Setup1;
    QMenu* Windows1;
    TMenuItem* TileH1;
    TMenuItem* TileV1;
    TMenuItem* Cascade1;
    TMenuItem* Arrange1;
    TMenuItem* Print1;
    QMenu* Setup2;
    TMenuItem* Dict1;
    TMenuItem* RegFrom1;
    TMenuItem* RegTo1;
    TMenuItem* RegDel1;
    TMenuItem* Property1;
    QMenu* Help1;
    TMenuItem* Contents1;
    TMenuItem* Key1;
    TMenuItem* News1;
    TMenuItem* About1;
    // The pop-up menu of the tool-bar area.
    QMenu* PopupMenu1;
    TMenuItem* MenuItem1;

    // Reports every exception that reaches the message loop; installed by the creation.
    TErrorHandler* ErrorHandler1;
    // Holds every action of the table below; each is also the window's, so that its key works
    // wherever the focus is in the window.
    QObject* ActionList1;
    ImageList MainImages{16, 16};

    TEditAction* ACut;
    TEditAction* ACopy;
    TEditAction* APaste;
    TrDBActions* AFirst;
    TrDBActions* ALast;
    TrDBActions* ARefresh;
    TrDBActions* AInsert;
    TrDBActions* ADelete;
    TrDBActions* AEdit;
    TrDBActions* AView;
    TrDBActions* AFilter;
    TMenuItem* ADeleteGroup;
    TMenuItem* AFind;
    TMenuItem* AFindNext;
    TMenuItem* APrintForm;
    TMenuItem* APrintGrid;
    TMenuItem* ASetupGrid;
    TMenuItem* APropForm;
    TMenuItem* ARegFrom;
    TMenuItem* ARegTo;
    TMenuItem* ATileVertical;
    TMenuItem* ATileHorizontal;
    TMenuItem* ACascade;
    TMenuItem* AArrange;
    TMenuItem* AClose;
    TMenuItem* ADict;
    TMenuItem* AExit;

    // The application title gets " - " + text after its name; the window shows that title.
    void SetDatabaseCaption(const QString& text);
    // The grid of the active child (null: none): grid setup acts on it.
    void SetActiveGrid(TrDBGrid* grid);
    TrDBGrid* ActiveGrid() const;
    // The grid report of the active child (null: none): "Напе&чатать..." previews it.
    void SetGridReport(TQRDBGridReport* report);
    TQRDBGridReport* GridReport() const;
    // The data source of the data-set actions AFirst, ALast, ARefresh, AInsert, AEdit, ADelete
    // and AView (null: none).
    void BindDataSource(TDataSource* source);
    // The active child window, when it is one of the framework's.
    TFormMDI* ActiveChild() const;

    // Image indexes for the derived window, valid after creation.
    int ExtraPrintImage() const { return extraPrintImage_; }
    int FirstFreeImage() const { return firstFreeImage_; }
    // Sets the action's picture: its index in MainImages (-1 none) and the icon it shows.
    void SetActionImage(QAction* action, int index);
    // The hint of a command that stays disabled until its window is there: what it does and,
    // in brackets, why it is not available.
    static void SetWaitingHint(QAction* action, const QString& hint, const QString& why);
    // The news window now open, null when none.
    QDialog* NewsWindow() const { return newsWindow_; }

    // Whether the window was closed (the program then ends).
    bool IsClosed() const { return closed_; }

    // The rule of the find commands: the locate component's data source has a data set, is
    // browsing, the data set is open and not empty, and, for find next (tag 1), a search was
    // completed on it.
    static bool FindEnabled(TDataSource* source, bool hasSearched, int tag);

    // Handlers.
    void AppEvents1Hint();
    void UpdateFrameActions();
    // "Н&айти..." and "На&йти далее" by the searched data source (FindEnabled).
    void UpdateFindActions();
    void APrintFormExecute();
    void APrintGridExecute();
    void ASetupGridExecute();
    void DBProp1Click();
    void About1Click();
    void Contents1Click();
    void Key1Click();
    void News1Click();
    // Saves the program's settings subtree to a registry file the user names.
    void ARegFromExecute();
    // Loads the program's settings from a registry file, after offering to delete the present
    // ones.
    void ARegToExecute();
    // Deletes the program's settings subtree after asking.
    void RegDel1Click();
    // Child windows side by side, one under another.
    void TileSideBySide();
    void TileOneUnderAnother();
    // Minimised child windows in a row along the bottom.
    void ArrangeIcons();
    // Lists the child windows at the end of "&Окна".
    void Windows1Popup();

    // The child's activation: the previous one is deactivated first. A child that closes
    // deactivates itself and tells the frame.
    void ChildActivated(QMdiSubWindow* window);
    void ChildClosing(QMdiSubWindow* window);

protected:
    // For derived windows: builds the window without running the creation, which the derived
    // window's own creation runs first.
    struct DeferCreation {};
    TMainFormMDI(QWidget* parent, DeferCreation);

    // Creation; a derived window runs it first from its own creation.
    virtual void FormCreate();
    // The password of the connection the database properties show (its upgrade needs it).
    virtual QString DatabasePassword() const { return {}; }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void build();
    void buildActions();
    void buildMenus();
    void buildToolBars();

    int extraPrintImage_ = -1;
    int firstFreeImage_ = 0;
    bool closed_ = false;
    QPointer<TrDBGrid> activeGrid_;
    QPointer<TQRDBGridReport> gridReport_;
    QPointer<QMdiSubWindow> activeChild_;
    QList<QAction*> windowListItems_;
    QPointer<QDialog> newsWindow_;
};
