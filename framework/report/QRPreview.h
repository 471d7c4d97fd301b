#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/report/QuickRep.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class QSpinBox;
class QStatusBar;
class QTabBar;
class QToolBar;
class QToolButton;

// One document of the preview's list: the rendered pages and, while it exists and is not a
// loaded file, the report that rendered them (which prints, regenerates and sets up its page).
struct TQRPreviewDoc {
    std::shared_ptr<TQRDocument> Document;
    QPointer<TQuickRep> Report;
    QString Title() const { return Document ? Document->Title : QString(); }
    int PageCount() const { return Document ? Document->PageCount() : 0; }
    bool Finished() const { return Document && Document->Finished; }
    bool Loaded() const { return Document && Document->Loaded; }
};
using TQRPreviewDocPtr = std::shared_ptr<TQRPreviewDoc>;

// The page area: one page of the current document at a zoom, scrolled within the page. Only
// the page shown is painted, from a picture made once per page and zoom.
class TQRPreviewArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomMode { zmFixed, zmWholePage, zmPageWidth };
    explicit TQRPreviewArea(QWidget* parent = nullptr);

    // The list: ordered, no duplicates, one current document (or none).
    QList<TQRPreviewDocPtr> Documents;
    TQRPreviewDocPtr Current;
    int PageNumber = 1;
    int Zoom = 100;
    ZoomMode Mode = zmFixed;

    void Add(const TQRPreviewDocPtr& doc);
    void Remove(const TQRPreviewDocPtr& doc);
    void Replace(const TQRPreviewDocPtr& old, const TQRPreviewDocPtr& doc);
    void Select(int index);
    int CurrentIndex() const { return Documents.indexOf(Current); }
    int PageCount() const { return Current ? Current->PageCount() : 0; }

    void ShowPage(int page);
    void SetZoom(int zoom);
    void ZoomToFit();
    void ZoomToWidth();
    // The page picture's size at the current zoom (the page plus 4 pixels each way).
    QSize ImageSize() const;
    int HPos() const;
    int VPos() const;
    int HRange() const;
    int VRange() const;
    void SetHPos(int v);
    void SetVPos(int v);
    int ScrollIncrement() const;
    // Forgets the painted picture (the document grew or changed).
    void Invalidate();
    // How many page pictures were made (each made once for a page and zoom).
    int PagesPainted() const { return painted_; }
    bool Destroying = false;

signals:
    void Added(const TQRPreviewDocPtr& doc);
    void Removed(const TQRPreviewDocPtr& doc);
    void Replaced(const TQRPreviewDocPtr& old, const TQRPreviewDocPtr& doc);
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF pagePixels100() const;
    void updateRanges();
    void applyMode();
    QImage picture_;
    const TQRDocument* pictureDoc_ = nullptr;
    int picturePage_ = -1;
    int pictureZoom_ = -1;
    int pictureItems_ = -1;
    int painted_ = 0;
};

// The report preview window: every report is shown here first.
class TrNewQRPreview : public QMainWindow {
    Q_OBJECT
public:
    explicit TrNewQRPreview(QWidget* owner = nullptr);
    ~TrNewQRPreview() override;

    QToolBar* ToolBar1;  // Страницы
    QToolBar* ToolBar2;  // Просмотр
    QToolBar* ToolBar3;  // Печать
    QToolBar* ToolBar4;  // closing the window
    QSpinBox* SpinEdit1;
    QToolButton* TBReports;
    QWidget* TitlePanel;
    QToolButton* TBShowTab;
    QLabel* LabelTitle;
    QToolButton* TBCloseDoc;
    QTabBar* TabControl1;
    TQRPreviewArea* QRPreview1;
    QMenu* PopupMenu1;
    QMenu* ReportsMenu;
    QStatusBar* StatusBar1;
    QLabel* Panels[4];
    QProgressBar* ProgressBar1;

    QAction *AVFirst, *AVPrior, *AVNext, *AVLast, *AVSUp, *AVSDown, *AVSLeft, *AVSRight, *AVSHome,
        *AVSEnd, *AVSFirstLine, *AVSLastLine, *AVZPlus10, *AVZMinus10, *AVZ100, *AVZWidth, *AVZFit,
        *AVPrinterSetUp, *AVPrint, *AVRepreview, *AVPageSetup, *AVSave, *AVLoad, *AVMMain, *AVMLeft,
        *AVMRight, *AWClose, *AWWindowClose, *AVMShowTab;

    bool Busy() const { return busy_; }
    // Drawn at start: 0 a flat caption close button, 1 a flat right scroll arrow, 2 a flat
    // combo-box arrow.
    QList<QPixmap> SmallImages;
    // The document's menu entries, in the list's order.
    QList<QAction*> MenuItems() const { return menuItems_; }

    // A report renders into a new document of the list (on the event loop).
    TQRPreviewDocPtr AddReport(TQuickRep& report);
    void AddDocument(const TQRPreviewDocPtr& doc);

    // Handlers.
    void FormShow();
    void ActionList1Update();
    void RefreshState();
    void SpinEdit1Change();
    void TabControl1Change();
    void QRPreview1ProgressUpdate(TQuickRep* report, int percent);
    void StatusBar1Resize();

    void AVFirstExecute();
    void AVPriorExecute();
    void AVNextExecute();
    void AVLastExecute();
    void AVSUpExecute();
    void AVSDownExecute();
    void AVPrinterSetUpExecute();
    void AVPrintExecute();
    void AVRepreviewExecute();
    void AVPageSetupExecute();
    void AVSaveExecute();
    void AVLoadExecute();
    void AVMMainExecute();
    void AVMLeftExecute();
    void AVMRightExecute();
    void AWCloseExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* action(const char* name, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut, void (TrNewQRPreview::*handler)());
    void build();
    void zoomCommand(QAction* own, const std::function<void()>& work);
    void keepScroll(const std::function<void()>& work);
    void onAdded(const TQRPreviewDocPtr& doc);
    void onRemoved(const TQRPreviewDocPtr& doc);
    void onReplaced(const TQRPreviewDocPtr& old, const TQRPreviewDocPtr& doc);
    void printDocument(const TQRPreviewDocPtr& doc);
    void regenerate(const TQRPreviewDocPtr& doc);
    void watch(const TQRPreviewDocPtr& doc);
    int tabOf(const TQRPreviewDoc* doc) const;

    QList<QAction*> menuItems_;
    bool busy_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
    bool settingSpin_ = false;
};

// The cleaned title: control characters become blanks, runs of blanks one blank.
QString CleanReportTitle(const QString& title);

// The one preview window: made on first use, forgotten when it is destroyed.
TrNewQRPreview* QRPreviewWindow();
TrNewQRPreview* ExistingQRPreviewWindow();
// Renders the report into the preview window and shows it; returns at once.
TQRPreviewDocPtr PreviewReport(TQuickRep& report);
// The same, modally: returns when the window closes.
void PreviewReportModal(TQuickRep& report);
// Previews a rendered document (one without a live report).
void PreviewDocument(const std::shared_ptr<TQRDocument>& document, bool modal);

// For tests: the modal preview runs this with the window instead of a modal loop, then the
// window closes. And every print job's printer passes through the printer responder before
// printing (tests send it to a PDF file); without one the system's default printer is used.
void SetModalPreviewResponder(std::function<void(TrNewQRPreview&)> responder);
void SetPrinterResponder(std::function<void(QPrinter&)> responder);
// Prints a document through a set-up printer (or the responder's): pages first..last.
void PrintQRDocument(const TQRDocument& document, const TQRPageSettings* page, int first, int last,
                     int copies);
