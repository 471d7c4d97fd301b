#pragma once

#include <QMdiSubWindow>
#include <QPointer>

class QFrame;
class QMenu;
class TDataSource;
class TMainFormMDI;
class TMenuItem;
class TQRDBGridReport;
class TrBackground;
class TrDBGrid;

// The base of the table windows: an MDI child of the framework's main window showing one data
// grid, with a pop-up menu of record commands. While it is the active child, the main window's
// grid setup works on its grid and its pop-up items are the main window's shared commands;
// derived windows bind the main window's data-set actions to their data source after the base
// activation (BindDataSource). Without a framework main window it is a plain window: nothing is
// bound, and activation, deactivation and double click do nothing with a main window.
// While it is active its grid report, QRDBGridReport1, is the one the main window's
// "Напе&чатать..." previews, titled with the window's caption.
//
// Its background manager, rBackground1, keeps the window's place, size and splitters.
class TFormMDI : public QMdiSubWindow {
    Q_OBJECT
public:
    // Builds the window, runs its creation and shows it in the main window's MDI area.
    TFormMDI();
    ~TFormMDI() override;

    // The window's client area; Panel1 fills it and holds the grid.
    QWidget* ClientArea;
    QFrame* Panel1;
    TrDBGrid* DBGrid1;
    QMenu* PopupMenu1;
    TMenuItem* Insert1;
    TMenuItem* Edit1;
    TMenuItem* View1;
    QAction* N4;
    TMenuItem* Delete1;
    TMenuItem* GroupDelete1;
    QAction* N99;
    TMenuItem* Refresh1;
    QAction* N100;
    TMenuItem* Print1;
    TMenuItem* Setup1;
    // Prints DBGrid1: the page header holds REPORTTITLE, the caption at the last activation.
    TQRDBGridReport* QRDBGridReport1;
    // The grid's data source; automatic editing off. Its data set is the derived window's.
    TDataSource* DataSource;
    TrBackground* rBackground1 = nullptr;

    // The application's main window when it is a TMainFormMDI, else null.
    TMainFormMDI* MainWindow() const;
    // The title of the grid report: the window's caption when it was last activated.
    QString ReportTitle() const { return reportTitle_; }
    // The registry key of the grid layouts and of the background.
    static QString GridsKey();
    static QString BackgroundKey();

    // Handlers; derived windows run the base's first when they extend them.
    virtual void FormCreate();
    virtual void FormActivate();
    virtual void FormDeactivate();
    // Chooses the pop-up menu's default (bold) item.
    void PopupMenu1Popup();
    // Edit, else insert, else view, as the main window's tool buttons allow.
    void DBGrid1DblClick();

protected:
    // For derived windows: builds the window without running the creation or showing it;
    // the derived window's constructor does both when its own controls are there.
    struct DeferCreation {};
    explicit TFormMDI(DeferCreation);
    // Shows the window in the main window's MDI area (or as a plain window without one).
    void ShowWindow();

    // Runs the window's own deactivation (a derived window's extended handler too), then lets
    // the window be destroyed: closing always unbinds the main window's commands.
    void closeEvent(QCloseEvent* event) override;

private:
    void build();

    QPointer<TMainFormMDI> mainWindow_;
    QString reportTitle_;
};
