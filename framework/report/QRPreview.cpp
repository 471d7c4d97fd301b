/*
 * Shows rendered reports in a single shared preview window with paging, zooming, printing, saving
 * and loading. The module functions at the end fetch or create the window, wrap a report or a
 * finished document in a preview entry and hand it to TQRPreviewArea. The area holds the entries,
 * the current one, its page and the zoom, and announces changes by signals; TrNewQRPreview answers
 * them by updating tabs, report menu, labels and enabled commands. Tabs and menu items refer to an
 * entry by its address, so those must be updated together with the list. While a report renders,
 * its own signals bring in new pages and progress. The flag settingSpin_ keeps updates made by
 * code from being taken for user input.
 */
#include "framework/report/QRPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "platform/report/QRExport.h"
#include "platform/resources/ImageList.h"
#include "platform/resources/Resources.h"

namespace {

// Goes back to null when the window is destroyed on closing, so the next preview creates a new
// one.
QPointer<TrNewQRPreview> g_window;
// When set, showModal() calls it with the shown window instead of waiting in an event loop.
std::function<void(TrNewQRPreview&)> g_modalResponder;
// When set, it receives the configured printer just before printing, and PrintQRDocument() skips
// its test for installed printers.
std::function<void(QPrinter&)> g_printerResponder;

// Zoom limits in percent, applied by each zoom method of the area and used to disable the zoom
// commands at either end.
constexpr int kMinZoom = 2;
constexpr int kMaxZoom = 2000;

// The pictures of TB_RQRPREVIEW by their places in the strip.
enum Glyph {
    // The values are used as indexes into the loaded image list, so inserting one in the middle
    // shifts the pictures of all that follow.
    gFit = 0,
    g100,
    gWidth,
    gFirst,
    gPrior,
    gNext,
    gLast,
    gPrinter,
    gPrint,
    gSave,
    gOpen,
    gReports,
    gClose,
    gZoomIn
};

QString qrpFilter() {
    return QStringLiteral("QuickReport файл (*.QRP)");
}

// The sheet of the document's first page (turned for landscape) and the report's paper bin.
void setupPrinter(QPrinter& printer, const TQRDocument& document, const TQRPageSettings* page) {
    // A document without pages leaves the printer's own paper size and orientation. A sheet of 297
    // × 210 mm is passed as 210 × 297 plus Landscape, since the printer turns the given size
    // itself.
    if (!document.Pages.isEmpty()) {
        const QSizeF sheet = document.Pages.first().sizeMm;
        const bool landscape = sheet.width() > sheet.height();
        printer.setPageSize(
            QPageSize(landscape ? sheet.transposed() : sheet, QPageSize::Millimeter));
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    // Full page mode puts the origin at the sheet's edge instead of the printer's printable area,
    // so margins are not added twice.
    printer.setFullPage(true);
    if (page && page->PaperBin > 0) {
        printer.setPaperSource(QPrinter::PaperSource(page->PaperBin));
    }
}

// A small dialog of the page settings: paper, orientation, margins, columns.
class TQRPageSetupDialog : public QDialog {
public:
    explicit TQRPageSetupDialog(const TQRPageSettings& page, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("QRPageSetup"));
        setWindowTitle(QStringLiteral("Параметры страницы"));
        auto* form = new QFormLayout(this);
        paper = new QComboBox(this);
        paper->setObjectName(QStringLiteral("Paper"));
        // The order must match TQRPaperSize, because apply() casts the index straight back to it.
        // The same holds for the orientation list below and TQROrientation.
        paper->addItems({"A4", "A3", "A5", "Letter", "Legal", QStringLiteral("Другой")});
        paper->setCurrentIndex(int(page.PaperSize));
        form->addRow(QStringLiteral("Бумага:"), paper);
        orientation = new QComboBox(this);
        orientation->setObjectName(QStringLiteral("Orientation"));
        orientation->addItems({QStringLiteral("Книжная"), QStringLiteral("Альбомная")});
        orientation->setCurrentIndex(int(page.Orientation));
        form->addRow(QStringLiteral("Ориентация:"), orientation);
        auto margin = [&](const char* name, const QString& label, double value) {
            auto* box = new QDoubleSpinBox(this);
            box->setObjectName(QString::fromLatin1(name));
            // The box limits the value it is given: a margin above 100 opens as 100, and accepting
            // the dialog writes that back.
            box->setRange(0, 100);
            box->setSuffix(QStringLiteral(" мм"));
            box->setValue(value);
            form->addRow(label, box);
            return box;
        };
        top = margin("TopMargin", QStringLiteral("Верхнее поле:"), page.TopMargin);
        bottom = margin("BottomMargin", QStringLiteral("Нижнее поле:"), page.BottomMargin);
        left = margin("LeftMargin", QStringLiteral("Левое поле:"), page.LeftMargin);
        right = margin("RightMargin", QStringLiteral("Правое поле:"), page.RightMargin);
        columns = new QSpinBox(this);
        columns->setObjectName(QStringLiteral("Columns"));
        columns->setRange(1, 10);
        columns->setValue(page.Columns);
        form->addRow(QStringLiteral("Колонок:"), columns);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }
    void apply(TQRPageSettings& page) const {
        // The last entry leaves the paper size as it is, since the dialog has no fields for a
        // width and height.
        if (paper->currentIndex() != int(TQRPaperSize::Custom)) {
            page.SetPaperSize(TQRPaperSize(paper->currentIndex()));
        }
        page.Orientation = TQROrientation(orientation->currentIndex());
        page.TopMargin = top->value();
        page.BottomMargin = bottom->value();
        page.LeftMargin = left->value();
        page.RightMargin = right->value();
        page.Columns = columns->value();
    }
    QComboBox* paper;
    QComboBox* orientation;
    QDoubleSpinBox *top, *bottom, *left, *right;
    QSpinBox* columns;
};

}  // namespace

// Makes a title fit for one line: characters below 32 become spaces, and a run of spaces shrinks
// to one. "A\r\n\r\nB" gives "A B". A space at the start or end is kept, also as a single one, so
// the result isn't trimmed.
QString CleanReportTitle(const QString& title) {
    QString result;
    for (QChar c : title) {
        if (c.unicode() < 32) {
            c = ' ';
        }
        if (result.isEmpty() || c != ' ') {
            result += c;
        } else if (!result.endsWith(' ')) {
            result += c;
        }
    }
    return result;
}

// ---------------------------------------------------------------- the page area

TQRPreviewArea::TQRPreviewArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("QRPreview1"));
    // Around the page: the button-shadow colour.
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Adding an entry that is already listed does not duplicate it, but both signals still go out, so
// receivers must cope with repeats. Only the first entry becomes current by itself; a later one is
// listed without changing what is shown.
void TQRPreviewArea::Add(const TQRPreviewDocPtr& doc) {
    if (!Documents.contains(doc)) {
        Documents << doc;
    }
    if (!Current) {
        Current = doc;
        PageNumber = 1;
        Invalidate();
    }
    emit Added(doc);
    emit Changed();
}

// The first remaining entry becomes current, or none while the window is being destroyed. Pass a
// pointer of your own, as AWCloseExecute() does: a reference to Current itself would already name
// another entry when Removed is emitted.
void TQRPreviewArea::Remove(const TQRPreviewDocPtr& doc) {
    Documents.removeAll(doc);
    Current = Documents.isEmpty() || Destroying ? nullptr : Documents.first();
    PageNumber = 1;
    Invalidate();
    emit Removed(doc);
    emit Changed();
}

// The new entry takes the old one's place in the list, or goes to the end when the old one is not
// found. Either way it becomes current and is shown from the top of its first page.
void TQRPreviewArea::Replace(const TQRPreviewDocPtr& old, const TQRPreviewDocPtr& doc) {
    const int at = Documents.indexOf(old);
    if (at >= 0) {
        Documents[at] = doc;
    } else {
        Documents << doc;
    }
    Current = doc;
    PageNumber = 1;
    SetHPos(0);
    SetVPos(0);
    Invalidate();
    emit Replaced(old, doc);
    emit Changed();
}

// An index outside the list is allowed and means that nothing is current, which empties the view.
// Selecting the current entry again also returns to its first page.
void TQRPreviewArea::Select(int index) {
    Current = index >= 0 && index < Documents.size() ? Documents[index] : nullptr;
    PageNumber = 1;
    SetHPos(0);
    SetVPos(0);
    Invalidate();
    emit Changed();
}

// Requests outside 1 to the page count are ignored, so callers may pass PageNumber - 1 or + 1
// unchecked. A real change scrolls to the top left; callers who want another position must set it
// afterwards.
void TQRPreviewArea::ShowPage(int page) {
    if (!Current || page <= 0 || page > PageCount() || page == PageNumber) {
        return;
    }
    PageNumber = page;
    SetHPos(0);
    SetVPos(0);
    Invalidate();
    emit Changed();
}

// The page's size in screen pixels at 100%. Without a page to measure it assumes 210 × 297 mm,
// about 794 × 1123 pixels at 96 dpi, so the zoom methods have no zero to divide by.
QSizeF TQRPreviewArea::pagePixels100() const {
    QSizeF mm(210, 297);
    if (Current && Current->Document && PageNumber - 1 < Current->PageCount()) {
        mm = Current->Document->Pages[std::max(0, PageNumber - 1)].sizeMm;
    }
    const double ppm = logicalDpiY() / 25.4;
    return mm * ppm;
}

// The four extra pixels are room for the offset and the shadow drawn by paintEvent(). That page at
// 50% and 96 dpi gives 397 + 4 by 561 + 4.
QSize TQRPreviewArea::ImageSize() const {
    const QSizeF s = pagePixels100() * Zoom / 100.0;
    return QSize(qRound(s.width()) + 4, qRound(s.height()) + 4);
}

// Besides setting the limited zoom it leaves the fitting modes, so a later resize keeps this
// percentage.
void TQRPreviewArea::SetZoom(int zoom) {
    Zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    Mode = zmFixed;
    Invalidate();
    emit Changed();
}

// Takes the smaller of the two fits, at 95% to leave a border. A viewport of 800 × 600 and an A4
// page at 96 dpi give 96 by width and 51 by height, so the zoom becomes 51. The mode is remembered
// for resizing.
void TQRPreviewArea::ZoomToFit() {
    const QSizeF page = pagePixels100();
    const int byWidth = qRound(viewport()->width() / page.width() * 95);
    const int byHeight = qRound(viewport()->height() / page.height() * 95);
    Zoom = std::clamp(std::min(byWidth, byHeight), kMinZoom, kMaxZoom);
    Mode = zmWholePage;
    Invalidate();
    emit Changed();
}

// Only the width counts here, and 90% leaves space beside the page. A viewport 800 pixels wide
// gives 91 for an A4 page at 96 dpi.
void TQRPreviewArea::ZoomToWidth() {
    const QSizeF page = pagePixels100();
    Zoom = std::clamp(int(qRound(viewport()->width() / page.width() * 90)), kMinZoom, kMaxZoom);
    Mode = zmPageWidth;
    Invalidate();
    emit Changed();
}

// Works the zoom out again for the new viewport size; a fixed zoom is left alone.
void TQRPreviewArea::applyMode() {
    const ZoomMode mode = Mode;
    if (mode == zmWholePage) {
        ZoomToFit();
    } else if (mode == zmPageWidth) {
        ZoomToWidth();
    }
}

int TQRPreviewArea::HPos() const {
    return horizontalScrollBar()->value();
}
int TQRPreviewArea::VPos() const {
    return verticalScrollBar()->value();
}
int TQRPreviewArea::HRange() const {
    return horizontalScrollBar()->maximum();
}
int TQRPreviewArea::VRange() const {
    return verticalScrollBar()->maximum();
}
// The scroll bar limits the value to its range, so callers may overshoot. The range must already
// belong to the page shown, or the position is cut to the old one.
void TQRPreviewArea::SetHPos(int v) {
    horizontalScrollBar()->setValue(v);
}
void TQRPreviewArea::SetVPos(int v) {
    verticalScrollBar()->setValue(v);
}
int TQRPreviewArea::ScrollIncrement() const {
    return verticalScrollBar()->singleStep();
}

// To be called after any change of document, page, zoom or content. Setting the cached page to -1
// forces a new picture even if all the other cache keys are unchanged, and the scroll ranges are
// brought up to date before the repaint.
void TQRPreviewArea::Invalidate() {
    picturePage_ = -1;
    updateRanges();
    viewport()->update();
}

// The range is the part of the image that does not fit: 1127 pixels in a viewport of 600 give 0 to
// 527. An image that fits, or no document, gives a range of 0, which also pulls the position back
// to 0.
void TQRPreviewArea::updateRanges() {
    const QSize image = Current ? ImageSize() : QSize(0, 0);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, image.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, image.height() - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);
}

void TQRPreviewArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The zoom comes first because the image size depends on it. The ranges are still updated
    // afterwards for the fixed zoom, where applyMode() does nothing.
    applyMode();
    updateRanges();
}

void TQRPreviewArea::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!Current || !Current->Document || PageNumber > Current->PageCount() || PageNumber < 1) {
        return;
    }
    const TQRDocument& doc = *Current->Document;
    const int index = PageNumber - 1;
    const int items = int(doc.Pages[index].items.size());
    // Scrolling repaints often, so the page picture is kept and drawn again only when page, zoom,
    // document or number of items differs. The item count catches a page that is still being
    // filled while its report renders.
    if (picturePage_ != index || pictureZoom_ != Zoom || pictureDoc_ != &doc ||
        pictureItems_ != items) {
        picture_ = doc.PageImage(index, Zoom, logicalDpiY());
        picturePage_ = index;
        pictureZoom_ = Zoom;
        pictureDoc_ = &doc;
        pictureItems_ = items;
        ++painted_;
    }
    const QSize image = ImageSize();
    const QSize view = viewport()->size();
    // An image smaller than the viewport is centred; a larger one is moved by the scroll position.
    // For 401 pixels in 801, x is 200.
    const int x = image.width() < view.width() ? (view.width() - image.width()) / 2 : -HPos();
    const int y = image.height() < view.height() ? (view.height() - image.height()) / 2 : -VPos();
    // The black rectangle lies three pixels right of and below the page, so a strip of it shows as
    // a shadow. It has to be drawn before the page that covers the rest.
    painter.fillRect(QRect(x + 4, y + 4, image.width() - 4, image.height() - 4), Qt::black);
    painter.drawImage(QPoint(x + 1, y + 1), picture_);
}

// ---------------------------------------------------------------- the window

TrNewQRPreview::TrNewQRPreview(QWidget* owner) : QMainWindow(owner) {
    setObjectName(QStringLiteral("rNewQRPreview"));
    // Closing destroys the window. showModal() relies on this, as it waits for the destroyed
    // signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    build();
    // FormCreate
    QRPreview1->SetZoom(100);
    RefreshState();
}

// Runs while the child widgets still exist, so the area can be used. Destroying is set first so
// that cancelling a report cannot make the window choose another entry or schedule its own
// closing. Then the area's signals are blocked and its entries released.
TrNewQRPreview::~TrNewQRPreview() {
    QRPreview1->Destroying = true;
    for (const TQRPreviewDocPtr& doc : QRPreview1->Documents) {
        if (doc->Report && doc->Report->Rendering()) {
            doc->Report->Cancel();
        }
    }
    QRPreview1->blockSignals(true);
    QRPreview1->Documents.clear();
    QRPreview1->Current = nullptr;
    // Cleared here because the QPointer itself keeps the address until the base class destructors
    // run.
    if (g_window == this) {
        g_window = nullptr;
    }
}

// Creates a command with its shortcut. With a handler, each trigger runs it and then refreshes the
// enabled states; if the handler throws, that refresh is not reached. With nullptr the caller must
// connect the action itself, as build() does for the scroll and zoom commands.
QAction* TrNewQRPreview::action(const char* name, const QString& caption, const QString& hint,
                                const QKeySequence& shortcut, void (TrNewQRPreview::*handler)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(a->toolTip());
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Adding the action to the window makes its shortcut work even when no toolbar shows it.
    addAction(a);
    if (handler) {
        connect(a, &QAction::triggered, this, [this, handler] {
            Guarded([&] {
                (this->*handler)();
                ActionList1Update();
            });
        });
    }
    return a;
}

// Builds the whole window in code. The order matters: the pictures come before the actions that
// use them, the actions before the bars and menus, and the page area before the connections to its
// signals and scroll bars.
void TrNewQRPreview::build() {
    setWindowTitle(QStringLiteral("Просмотр отчета"));
    setMinimumWidth(176);
    ImageList images(16, 16);
    try {
        AddResourceImages(MainInstance(), QStringLiteral("TB_RQRPREVIEW"), rkBitmap, &images);
        setWindowIcon(QIcon(QPixmap::fromImage([] {
            QImage icon;
            LoadResourcePicture(icon, MainInstance(), QStringLiteral("RQRPREVIEW"), rkIcon);
            return icon;
        }())));
    } catch (const Exception&) {
        // Without the resource library the commands keep their captions.
    }
    // The position in SmallImages is what counts: 0 is the cross, 1 the arrow to the right, 2 the
    // arrow down. The first element of the list only makes the loop run for the cross, which is
    // drawn by hand.
    for (const QStyle::PrimitiveElement element :
         {QStyle::PE_IndicatorArrowRight, QStyle::PE_IndicatorArrowRight,
          QStyle::PE_IndicatorArrowDown}) {
        QPixmap picture(12, 12);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        if (SmallImages.isEmpty()) {
            // The caption's close button: a flat cross.
            painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
            painter.drawLine(QPointF(3, 3), QPointF(9, 9));
            painter.drawLine(QPointF(9, 3), QPointF(3, 9));
        } else {
            QStyleOption option;
            option.rect = picture.rect();
            option.palette = palette();
            option.state = QStyle::State_Enabled;
            style()->drawPrimitive(element, &option, &painter, this);
        }
        painter.end();
        SmallImages << picture;
    }
    auto glyph = [&](QAction* a, int index) {
        // If the image list is empty or shorter than expected, the action simply stays without an
        // icon.
        if (index < images.count()) {
            a->setIcon(QIcon(images.pixmap(index)));
        }
    };

    AVFirst = action("AVFirst", "Первая страница", {}, QKeySequence(Qt::CTRL | Qt::Key_Home),
                     &TrNewQRPreview::AVFirstExecute);
    AVPrior = action("AVPrior", "Предыдущая страница", {}, QKeySequence(Qt::Key_PageUp),
                     &TrNewQRPreview::AVPriorExecute);
    AVNext = action("AVNext", "Следующая страница", {}, QKeySequence(Qt::Key_PageDown),
                    &TrNewQRPreview::AVNextExecute);
    AVLast = action("AVLast", "Последняя страница", {}, QKeySequence(Qt::CTRL | Qt::Key_End),
                    &TrNewQRPreview::AVLastExecute);
    AVSUp = action("AVSUp", "Переместить вверх", {}, QKeySequence(Qt::Key_Up),
                   &TrNewQRPreview::AVSUpExecute);
    AVSDown = action("AVSDown", "Переместить вниз", {}, QKeySequence(Qt::Key_Down),
                     &TrNewQRPreview::AVSDownExecute);
    AVSLeft = action("AVSLeft", "Переместить влево", {}, QKeySequence(Qt::Key_Left), nullptr);
    AVSRight = action("AVSRight", "Переместить вправо", {}, QKeySequence(Qt::Key_Right), nullptr);
    AVSHome =
        action("AVSHome", "Переместить вначало строки", {}, QKeySequence(Qt::Key_Home), nullptr);
    AVSEnd = action("AVSEnd", "Переместить вконец", {}, QKeySequence(Qt::Key_End), nullptr);
    AVSFirstLine = action("AVSFirstLine", "В начало листа", {},
                          QKeySequence(Qt::CTRL | Qt::Key_PageUp), nullptr);
    AVSLastLine = action("AVSLastLine", "В конец листа", {},
                         QKeySequence(Qt::CTRL | Qt::Key_PageDown), nullptr);
    // Gives the actions created without a handler the same treatment as the others: guarded work,
    // then a refresh of the commands.
    auto scroll = [this](QAction* a, std::function<void()> work) {
        connect(a, &QAction::triggered, this, [this, work] {
            Guarded([&] {
                work();
                ActionList1Update();
            });
        });
    };
    scroll(AVSLeft, [this] {
        QRPreview1->SetHPos(std::max(0, QRPreview1->HPos() - QRPreview1->ScrollIncrement()));
    });
    scroll(AVSRight,
           [this] { QRPreview1->SetHPos(QRPreview1->HPos() + QRPreview1->ScrollIncrement()); });
    scroll(AVSHome, [this] { QRPreview1->SetHPos(0); });
    scroll(AVSEnd, [this] { QRPreview1->SetHPos(QRPreview1->HRange()); });
    scroll(AVSFirstLine, [this] { QRPreview1->SetVPos(0); });
    scroll(AVSLastLine, [this] { QRPreview1->SetVPos(QRPreview1->VRange()); });

    AVZPlus10 =
        action("AVZPlus10", "Увеличить на 10%", {}, QKeySequence(Qt::CTRL | Qt::Key_I), nullptr);
    AVZMinus10 =
        action("AVZMinus10", "Уменьшить на 10%", {}, QKeySequence(Qt::CTRL | Qt::Key_O), nullptr);
    AVZ100 = action("AVZ100", "Показать 100%", {}, QKeySequence(Qt::CTRL | Qt::Key_1), nullptr);
    AVZWidth =
        action("AVZWidth", "Показать по ширине", {}, QKeySequence(Qt::CTRL | Qt::Key_2), nullptr);
    AVZFit =
        action("AVZFit", "Показать весь лист", {}, QKeySequence(Qt::CTRL | Qt::Key_0), nullptr);
    // The three are not in an exclusive group; zoomCommand() keeps their check marks in step with
    // the zoom.
    for (QAction* a : {AVZ100, AVZWidth, AVZFit}) {
        a->setCheckable(true);
    }
    AVZ100->setChecked(true);
    // Passes the action along with the work so that zoomCommand() knows which one to mark.
    auto zoom = [this](QAction* a, std::function<void()> work) {
        connect(a, &QAction::triggered, this, [this, a, work] {
            Guarded([&] {
                zoomCommand(a, work);
                ActionList1Update();
            });
        });
    };
    zoom(AVZPlus10, [this] { QRPreview1->SetZoom(std::min(kMaxZoom, QRPreview1->Zoom + 10)); });
    zoom(AVZMinus10, [this] { QRPreview1->SetZoom(std::max(kMinZoom, QRPreview1->Zoom - 10)); });
    zoom(AVZ100, [this] { QRPreview1->SetZoom(100); });
    zoom(AVZWidth, [this] { QRPreview1->ZoomToWidth(); });
    zoom(AVZFit, [this] { QRPreview1->ZoomToFit(); });

    AVPrinterSetUp =
        action("AVPrinterSetUp", "Настройка и печать", {}, QKeySequence(Qt::ALT | Qt::Key_P),
               &TrNewQRPreview::AVPrinterSetUpExecute);
    AVPrint = action("AVPrint", "Печать", {}, QKeySequence(Qt::CTRL | Qt::Key_P),
                     &TrNewQRPreview::AVPrintExecute);
    AVRepreview = action("AVRepreview", "Обновить", "Обновить отчет", QKeySequence(Qt::Key_F5),
                         &TrNewQRPreview::AVRepreviewExecute);
    AVPageSetup = action("AVPageSetup", "Настройка полей", "Настройка полей отчета",
                         QKeySequence(Qt::CTRL | Qt::Key_F5), &TrNewQRPreview::AVPageSetupExecute);
    AVSave = action("AVSave", "Сохранить", "Сохранить отчет", QKeySequence(Qt::CTRL | Qt::Key_S),
                    &TrNewQRPreview::AVSaveExecute);
    AVLoad = action("AVLoad", "Загрузить", "Загрузить отчет", QKeySequence(Qt::CTRL | Qt::Key_L),
                    &TrNewQRPreview::AVLoadExecute);
    AVMMain = action("AVMMain", "Отчеты", {}, {}, &TrNewQRPreview::AVMMainExecute);
    AVMLeft = action("AVMLeft", "Предыдущий отчет", {}, QKeySequence(Qt::CTRL | Qt::Key_Left),
                     &TrNewQRPreview::AVMLeftExecute);
    AVMRight = action("AVMRight", "Следующий отчет", {}, QKeySequence(Qt::CTRL | Qt::Key_Right),
                      &TrNewQRPreview::AVMRightExecute);
    AWClose = action("AWClose", "Закрыть отчет", "Закрыть текущий отчет",
                     QKeySequence(Qt::CTRL | Qt::Key_Q), &TrNewQRPreview::AWCloseExecute);
    AWWindowClose = action("AWWindowClose", "Закрыть", {}, QKeySequence(Qt::Key_Escape), nullptr);
    connect(AWWindowClose, &QAction::triggered, this, [this] { close(); });
    AVMShowTab = action("AVMShowTab", "Закладки", {}, {}, nullptr);
    connect(AVMShowTab, &QAction::triggered, this, [this] {
        TabControl1->setVisible(!TabControl1->isVisible());
        ActionList1Update();
    });
    glyph(AVFirst, gFirst);
    glyph(AVPrior, gPrior);
    glyph(AVNext, gNext);
    glyph(AVLast, gLast);
    glyph(AVZPlus10, gZoomIn);
    glyph(AVZFit, gFit);
    glyph(AVZ100, g100);
    glyph(AVZWidth, gWidth);
    glyph(AVPrinterSetUp, gPrinter);
    glyph(AVPrint, gPrint);
    glyph(AVSave, gSave);
    glyph(AVLoad, gOpen);
    glyph(AVMMain, gReports);
    glyph(AWWindowClose, gClose);

    auto bar = [this](const char* name, const QString& title) {
        auto* b = new QToolBar(title, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMovable(true);
        addToolBar(Qt::TopToolBarArea, b);
        return b;
    };
    ToolBar1 = bar("ToolBar1", QStringLiteral("Страницы"));
    ToolBar1->addAction(AVFirst);
    ToolBar1->addAction(AVPrior);
    SpinEdit1 = new QSpinBox(ToolBar1);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1, 1);
    // Without this, typing 12 would first jump to page 1. The change is now reported only after
    // Enter or when the focus leaves.
    SpinEdit1->setKeyboardTracking(false);
    ToolBar1->addWidget(SpinEdit1);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] {
        if (!settingSpin_) {
            Guarded([&] { SpinEdit1Change(); });
        }
    });
    ToolBar1->addAction(AVNext);
    ToolBar1->addAction(AVLast);
    ToolBar2 = bar("ToolBar2", QStringLiteral("Просмотр"));
    ToolBar2->addAction(AVZPlus10);
    ToolBar2->addAction(AVZMinus10);
    ToolBar2->addSeparator();
    ToolBar2->addAction(AVZFit);
    ToolBar2->addAction(AVZ100);
    ToolBar2->addAction(AVZWidth);
    ToolBar3 = bar("ToolBar3", QStringLiteral("Печать"));
    ToolBar3->addAction(AVPrinterSetUp);
    ToolBar3->addAction(AVPrint);
    ToolBar3->addSeparator();
    ToolBar3->addAction(AVRepreview);
    ToolBar3->addAction(AVPageSetup);
    ToolBar3->addSeparator();
    ToolBar3->addAction(AVSave);
    ToolBar3->addAction(AVLoad);
    ToolBar3->addSeparator();
    ReportsMenu = new QMenu(this);
    ReportsMenu->setObjectName(QStringLiteral("ReportsMenu"));
    TBReports = new QToolButton(ToolBar3);
    TBReports->setObjectName(QStringLiteral("TBReports"));
    TBReports->setDefaultAction(AVMMain);
    TBReports->setMenu(ReportsMenu);
    // A click on the button itself goes to the next report through AVMMain, while its arrow opens
    // the list of reports.
    TBReports->setPopupMode(QToolButton::MenuButtonPopup);
    TBReports->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar3->addWidget(TBReports);
    ToolBar4 = bar("ToolBar4", QStringLiteral("Закрыть"));
    ToolBar4->addAction(AWWindowClose);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitlePanel = new QWidget(central);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setToolTip(QStringLiteral("Название отчета"));
    auto* strip = new QHBoxLayout(TitlePanel);
    strip->setContentsMargins(2, 1, 2, 1);
    TBShowTab = new QToolButton(TitlePanel);
    TBShowTab->setObjectName(QStringLiteral("TBShowTab"));
    TBShowTab->setDefaultAction(AVMShowTab);
    TBShowTab->setAutoRaise(true);
    LabelTitle = new QLabel(TitlePanel);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setFrameShape(QFrame::Panel);
    LabelTitle->setFrameShadow(QFrame::Sunken);
    // Ignoring the text's width keeps a long title from forcing the window wider.
    LabelTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TBCloseDoc = new QToolButton(TitlePanel);
    TBCloseDoc->setObjectName(QStringLiteral("TBCloseDoc"));
    TBCloseDoc->setDefaultAction(AWClose);
    TBCloseDoc->setAutoRaise(true);
    TBCloseDoc->setIcon(QIcon(SmallImages[0]));
    strip->addWidget(TBShowTab);
    strip->addWidget(LabelTitle, 1);
    strip->addWidget(TBCloseDoc);
    column->addWidget(TitlePanel);
    TabControl1 = new QTabBar(central);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setVisible(false);
    TabControl1->setExpanding(false);
    // The signal also comes when code adds or selects a tab; TabControl1Change() sorts those cases
    // out through settingSpin_.
    connect(TabControl1, &QTabBar::currentChanged, this,
            [this] { Guarded([&] { TabControl1Change(); }); });
    column->addWidget(TabControl1);
    QRPreview1 = new TQRPreviewArea(central);
    column->addWidget(QRPreview1, 1);
    setCentralWidget(central);
    // Mouse events over the page go to the viewport, not to the area, so the filter for dragging
    // has to sit there.
    QRPreview1->viewport()->installEventFilter(this);
    // The area emits these three before Changed, so tabs and menu items are already in place when
    // RefreshState() looks for them.
    connect(QRPreview1, &TQRPreviewArea::Added, this, &TrNewQRPreview::onAdded);
    connect(QRPreview1, &TQRPreviewArea::Removed, this, &TrNewQRPreview::onRemoved);
    connect(QRPreview1, &TQRPreviewArea::Replaced, this, &TrNewQRPreview::onReplaced);
    connect(QRPreview1, &TQRPreviewArea::Changed, this, [this] { RefreshState(); });
    // The scroll commands are enabled by position, so they must be checked again after scrolling
    // by wheel or bar too.
    for (QScrollBar* bar : {QRPreview1->horizontalScrollBar(), QRPreview1->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { ActionList1Update(); });
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The tabs' and the closing entries show no image in the menu.
    AVMShowTab->setIconVisibleInMenu(false);
    AWClose->setIconVisibleInMenu(false);
    PopupMenu1->addAction(AVMShowTab);
    QAction* reports = PopupMenu1->addMenu(ReportsMenu);
    reports->setText(QStringLiteral("Отчеты"));
    PopupMenu1->addAction(AVMLeft);
    PopupMenu1->addAction(AVMRight);
    PopupMenu1->addAction(AWClose);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({AVFirst, AVPrior, AVNext, AVLast});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({AVZPlus10, AVZMinus10});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({AVZFit, AVZ100, AVZWidth});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({AVPrinterSetUp, AVPrint});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({AVRepreview, AVPageSetup});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({AVSave, AVLoad});
    QRPreview1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(QRPreview1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(QRPreview1->mapToGlobal(at)); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    // Starting widths in pixels; StatusBar1Resize() later recalculates the third one.
    const int widths[4] = {80, 50, 192, 50};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(StatusBar1);
        Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        Panels[i]->setFixedWidth(widths[i]);
        Panels[i]->setFrameShape(QFrame::Panel);
        Panels[i]->setFrameShadow(QFrame::Sunken);
        if (i < 2) {
            Panels[i]->setAlignment(Qt::AlignCenter);
        }
        StatusBar1->addWidget(Panels[i]);
    }
    // A child of the status bar but not added to its layout, because StatusBar1Resize() places it
    // by hand over the panels.
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setVisible(false);
}

// Runs the zoom work and then sets the check marks from its result. Stepping from 90 by 10 reaches
// 100, so AVZ100 is checked although another command was used. Without a current document nothing
// is done.
void TrNewQRPreview::zoomCommand(QAction* own, const std::function<void()>& work) {
    if (!QRPreview1->Current) {
        return;
    }
    work();
    AVZ100->setChecked(QRPreview1->Zoom == 100);
    AVZWidth->setChecked(false);
    AVZFit->setChecked(false);
    // Clicking a checkable action that was already checked has just unchecked it, so it is checked
    // again here. The two step commands are not checkable and stay unmarked.
    own->setChecked(own->isCheckable());
}

// ShowPage() scrolls to the top left, so the position is saved before and restored after. On a
// smaller page the scroll bars cut it to what is possible.
void TrNewQRPreview::keepScroll(const std::function<void()>& work) {
    const int h = QRPreview1->HPos(), v = QRPreview1->VPos();
    work();
    QRPreview1->SetHPos(h);
    QRPreview1->SetVPos(v);
}

void TrNewQRPreview::AVFirstExecute() {
    keepScroll([this] { QRPreview1->ShowPage(1); });
}
void TrNewQRPreview::AVPriorExecute() {
    keepScroll([this] { QRPreview1->ShowPage(QRPreview1->PageNumber - 1); });
}
void TrNewQRPreview::AVNextExecute() {
    keepScroll([this] { QRPreview1->ShowPage(QRPreview1->PageNumber + 1); });
}
void TrNewQRPreview::AVLastExecute() {
    keepScroll([this] { QRPreview1->ShowPage(QRPreview1->PageCount()); });
}

// Scrolls up one step and turns to the previous page as soon as the top is reached, even within
// the same step. From position 10 a step of 24 stops at 0, and the bottom of the previous page is
// shown at once.
void TrNewQRPreview::AVSUpExecute() {
    TQRPreviewArea& a = *QRPreview1;
    if (a.VPos() > 0) {
        a.SetVPos(std::max(0, a.VPos() - a.ScrollIncrement()));
    }
    if (a.VPos() == 0 && a.PageNumber > 1) {
        const int h = a.HPos();
        a.ShowPage(a.PageNumber - 1);
        // VRange() is read after ShowPage() because the previous page may have another height.
        a.SetVPos(a.VRange());
        a.SetHPos(h);
    }
}

// Compares the position before and after the step: the page is turned only when the step moved
// nothing. The next page then starts at its top with the same horizontal position.
void TrNewQRPreview::AVSDownExecute() {
    TQRPreviewArea& a = *QRPreview1;
    const int before = a.VPos();
    if (a.VPos() < a.VRange()) {
        a.SetVPos(a.VPos() + a.ScrollIncrement());
    }
    if (a.VPos() == before && a.PageNumber < a.PageCount()) {
        const int h = a.HPos();
        a.ShowPage(a.PageNumber + 1);
        a.SetVPos(0);
        a.SetHPos(h);
    }
}

// The page settings only supply the paper bin and may be null. The test for a printer comes before
// printing and throws when none is installed, so callers run it where an exception is handled.
void PrintQRDocument(const TQRDocument& document, const TQRPageSettings* page, int first, int last,
                     int copies) {
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, document, page);
    if (g_printerResponder) {
        g_printerResponder(printer);
    } else if (QPrinterInfo::availablePrinters().isEmpty()) {
        throw EQRError(QStringLiteral("Принтер не установлен."));
    }
    document.Print(printer, first, last, copies);
}

// A live report is printed later from the event loop with its own page settings; other entries are
// printed at once, without settings and only when finished. Both routes first reset the page range
// that AVPrinterSetUpExecute() may have left in the document.
void TrNewQRPreview::printDocument(const TQRPreviewDocPtr& doc) {
    if (!doc || !doc->Document) {
        return;
    }
    doc->Document->PrintFirst = doc->Document->PrintLast = 0;
    if (doc->Report && !doc->Loaded()) {
        // Posted to the report, so that it prints after this handler returns.
        QPointer<TQuickRep> report = doc->Report;
        std::shared_ptr<TQRDocument> pages = doc->Document;
        // The lambda shares ownership of the pages, so closing the entry before the timer fires
        // does not lose them. With the report as context object, the call is dropped if the report
        // is destroyed first.
        QTimer::singleShot(0, report, [report, pages] {
            Guarded([&] {
                if (report) {
                    PrintQRDocument(*pages, &report->Page, 0, 0, 1);
                }
            });
        });
    } else if (doc->Finished()) {
        PrintQRDocument(*doc->Document, nullptr, 0, 0, 1);
    }
}

// The question is asked only when several documents are open. Yes prints them from the last to the
// first; any other answer prints just the current one.
void TrNewQRPreview::AVPrintExecute() {
    TQRPreviewArea& a = *QRPreview1;
    if (a.Documents.size() > 1) {
        if (AppMessageBox(QStringLiteral("Печатать все отчеты?"), MB_YESNO | MB_ICONQUESTION) ==
            IDYES) {
            for (int i = int(a.Documents.size()) - 1; i >= 0; --i) {
                printDocument(a.Documents[i]);
            }
            return;
        }
    }
    printDocument(a.Current);
}

// Works only for an entry with a report, whose settings prepare the printer before the dialog
// opens. The chosen printer is then used directly, without going through PrintQRDocument().
void TrNewQRPreview::AVPrinterSetUpExecute() {
    const TQRPreviewDocPtr doc = QRPreview1->Current;
    if (!doc || !doc->Report) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, *doc->Document, &doc->Report->Page);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // The upper limit is at least 1, so a document without pages still gives the dialog a valid
    // range.
    dialog.setMinMax(1, std::max(1, doc->PageCount()));
    dialog.setFromTo(1, std::max(1, doc->PageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted) {
        return;
    }
    // Both stay 0 unless the user picked a page range, the same values PrintQRDocument() is given
    // elsewhere in this code for printing without a range.
    int first = 0, last = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    doc->Document->PrintFirst = first;
    doc->Document->PrintLast = last;
    if (g_printerResponder) {
        g_printerResponder(printer);
    }
    doc->Document->Print(printer, first, last, std::max(1, printer.copyCount()));
}

// Renders the report again into a new entry. A report already rendering is left alone, since a
// second start would interfere with it. watch() comes before Replace() so that the signals already
// point to the new entry when it is shown.
void TrNewQRPreview::regenerate(const TQRPreviewDocPtr& doc) {
    if (!doc || !doc->Report || doc->Report->Rendering()) {
        return;
    }
    auto fresh = std::make_shared<TQRPreviewDoc>();
    fresh->Report = doc->Report;
    fresh->Document = doc->Report->Start();
    watch(fresh);
    QRPreview1->Replace(doc, fresh);
}

void TrNewQRPreview::AVRepreviewExecute() {
    regenerate(QRPreview1->Current);
}

// The settings are written into the report itself, so they last beyond this window. Pages already
// rendered do not change, which is why the report is rendered again afterwards.
void TrNewQRPreview::AVPageSetupExecute() {
    const TQRPreviewDocPtr doc = QRPreview1->Current;
    if (!doc || !doc->Report) {
        return;
    }
    TQRPageSetupDialog dialog(doc->Report->Page, this);
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted) {
        return;
    }
    dialog.apply(doc->Report->Page);
    regenerate(doc);
}

// The file type comes from the chosen name filter. The first filter is the program's own format
// and is written only when the document is finished; the others go through the export module.
void TrNewQRPreview::AVSaveExecute() {
    const TQRPreviewDocPtr doc = QRPreview1->Current;
    if (!doc) {
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Сохранить отчет"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters{qrpFilter()};
    const QList<TQRExportFilter> exports = QRExportFilters();
    for (const TQRExportFilter& f : exports) {
        filters << f.DialogFilter();
    }
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("QRP"));
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString file = dialog.selectedFiles().first();
    // Counts from 1, so 1 is the own format, and a filter that is not found gives 0 and is treated
    // the same way. The third filter gives k = 3 and thus exports[1], because the own format
    // stands ahead of the exports.
    const int k = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (k <= 1) {
        if (doc->Finished()) {
            doc->Document->Save(file);
        }
        return;
    }
    QRExport(*doc->Document, exports[k - 2].Kind, file);
}

// Loads a file into the current entry, replacing what it showed; without a current entry nothing
// is loaded. The entry loses its report, which turns off the commands that need one, such as
// rendering again.
void TrNewQRPreview::AVLoadExecute() {
    const TQRPreviewDocPtr doc = QRPreview1->Current;
    QFileDialog dialog(this, QStringLiteral("Загрузить отчет"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({qrpFilter()});
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString file = dialog.selectedFiles().first();
    if (!QFileInfo(file).isFile()) {
        AppMessageBox(QStringLiteral("Файл не создан"), MB_OK | MB_ICONERROR);
        RefreshState();
        return;
    }
    if (doc) {
        // The loaded pages are a document of their own; the live report keeps its own.
        auto loaded = std::make_shared<TQRDocument>();
        // Loading goes into a separate object first, so the entry keeps its old pages if this
        // throws.
        loaded->Load(file);
        doc->Document = loaded;
        doc->Report = nullptr;
        QRPreview1->PageNumber = 1;
        QRPreview1->SetHPos(0);
        QRPreview1->SetVPos(0);
        QRPreview1->Invalidate();
        // The entry object is the same, so its address in tab and menu stays valid; the call
        // mainly brings the page box back to 1.
        onReplaced(doc, doc);
    }
    RefreshState();
}

// Steps through the reports in a circle: with three open, index 2 is followed by 0.
void TrNewQRPreview::AVMMainExecute() {
    const int n = int(QRPreview1->Documents.size());
    if (n > 1) {
        QRPreview1->Select((QRPreview1->CurrentIndex() + 1) % n);
    }
}

// The counterpart going backwards: from the first report it goes to the last.
void TrNewQRPreview::AVMLeftExecute() {
    const int n = int(QRPreview1->Documents.size());
    const int i = QRPreview1->CurrentIndex();
    QRPreview1->Select(i <= 0 ? n - 1 : i - 1);
}

void TrNewQRPreview::AVMRightExecute() {
    const int n = int(QRPreview1->Documents.size());
    if (n > 0) {
        QRPreview1->Select((QRPreview1->CurrentIndex() + 1) % n);
    }
}

// The index is taken before removal, as Remove() already leads to the first entry being selected
// through onRemoved(). Selecting the same index again shows the entry that moved up: closing B in
// A, B, C shows C. Closing the last in the row goes back to the first.
void TrNewQRPreview::AWCloseExecute() {
    const TQRPreviewDocPtr doc = QRPreview1->Current;
    if (!doc) {
        return;
    }
    const int a = QRPreview1->CurrentIndex();
    QRPreview1->Remove(doc);
    if (!QRPreview1->Documents.isEmpty()) {
        QRPreview1->Select(a < 0 || a >= QRPreview1->Documents.size() ? 0 : a);
    }
}

// The stored address is only compared, never followed, so a tab whose entry is gone does no harm
// here. Gives -1 when no tab matches.
int TrNewQRPreview::tabOf(const TQRPreviewDoc* doc) const {
    for (int i = 0; i < TabControl1->count(); ++i) {
        if (TabControl1->tabData(i).value<quintptr>() == quintptr(doc)) {
            return i;
        }
    }
    return -1;
}

// Creates the menu item and the tab for a new entry. An entry that already has a menu item ends
// the method early, which makes repeated Added signals harmless.
void TrNewQRPreview::onAdded(const TQRPreviewDocPtr& doc) {
    // True just when a second entry arrives, since its tab is not added yet. The tabs are
    // therefore shown once at that point, and a user who hides them later is not overruled by a
    // third report.
    if (TabControl1->count() == 1) {
        TabControl1->setVisible(QRPreview1->Documents.size() > 1);
    }
    for (QAction* item : menuItems_) {
        if (item->data().value<quintptr>() == quintptr(doc.get())) {
            return;
        }
    }
    QString caption;
    // Finds the lowest number not yet used with this title. Two reports named Sales become "1
    // Sales" and "2 Sales", while a report named Stock starts at 1 again; the number of a closed
    // report is reused.
    for (int n = 1;; ++n) {
        caption = QStringLiteral("%1 %2").arg(n).arg(CleanReportTitle(doc->Title()));
        bool taken = false;
        for (QAction* item : menuItems_) {
            taken = taken || item->text() == caption;
        }
        if (!taken) {
            break;
        }
    }
    auto* item = new QAction(caption, ReportsMenu);
    item->setObjectName(QStringLiteral("AVMItem"));
    item->setCheckable(true);
    item->setData(QVariant::fromValue(quintptr(doc.get())));
    connect(item, &QAction::triggered, this, [this, item] {
        Guarded([&] {
            // The entry is searched by address at the time of the click, because indexes shift
            // when others are closed.
            for (int i = 0; i < QRPreview1->Documents.size(); ++i) {
                if (quintptr(QRPreview1->Documents[i].get()) == item->data().value<quintptr>()) {
                    QRPreview1->Select(i);
                }
            }
            ActionList1Update();
        });
    });
    ReportsMenu->addAction(item);
    menuItems_ << item;
    if (tabOf(doc.get()) < 0) {
        // Captions over 30 characters are cut to 27 plus three dots, which makes 30 again.
        const QString tab =
            caption.size() > 30 ? caption.left(27) + QStringLiteral("...") : caption;
        // The first tab added becomes current and signals this before its address is stored. The
        // flag keeps TabControl1Change() out until then.
        settingSpin_ = true;
        const int at = TabControl1->addTab(tab);
        TabControl1->setTabData(at, QVariant::fromValue(quintptr(doc.get())));
        settingSpin_ = false;
    }
    ActionList1Update();
}

// Takes down what onAdded() built, stops the rendering if nobody needs it any more and chooses
// what to show next. By now the entry is no longer in the area's list.
void TrNewQRPreview::onRemoved(const TQRPreviewDocPtr& doc) {
    for (QAction* item : menuItems_) {
        if (item->data().value<quintptr>() == quintptr(doc.get())) {
            // The list is changed while it is being walked, so the loop must end right after.
            menuItems_.removeOne(item);
            delete item;
            break;
        }
    }
    const int tab = tabOf(doc.get());
    if (tab >= 0) {
        // Removing a tab can make another one current, which would otherwise switch the document
        // in the middle of this method.
        TabControl1->blockSignals(true);
        TabControl1->removeTab(tab);
        TabControl1->blockSignals(false);
    }
    // The report is stopped only if it is still producing this very document; it may have been
    // started again for another entry.
    if (doc->Report && doc->Report->Rendering() && doc->Report->Document() == doc->Document) {
        doc->Report->Cancel();
    }
    if (!QRPreview1->Documents.isEmpty()) {
        QRPreview1->Select(0);
    } else if (!QRPreview1->Destroying) {
        // Closing waits for the event loop, because this runs inside a signal of the area, which
        // still has Changed to emit.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// Gives the menu item and tab of the old entry the new address, so they keep their place and
// caption. If no menu item carries the old address, the entry is treated as a new one.
void TrNewQRPreview::onReplaced(const TQRPreviewDocPtr& old, const TQRPreviewDocPtr& doc) {
    bool found = false;
    for (QAction* item : menuItems_) {
        if (item->data().value<quintptr>() == quintptr(old.get())) {
            item->setData(QVariant::fromValue(quintptr(doc.get())));
            found = true;
        }
    }
    const int tab = tabOf(old.get());
    if (tab >= 0) {
        TabControl1->setTabData(tab, QVariant::fromValue(quintptr(doc.get())));
    }
    if (!found) {
        onAdded(doc);
    }
    if (SpinEdit1->value() != QRPreview1->PageNumber) {
        // Both callers have set the page to 1 beforehand, so the box is set to 1 as well, without
        // causing a page change.
        settingSpin_ = true;
        SpinEdit1->setValue(1);
        settingSpin_ = false;
    }
}

// Connects a report's signals to the window on behalf of one entry. The lambda holds only a weak
// pointer, so a connection does not keep a closed entry alive. An entry without a report, such as
// a ready document, needs none of this.
void TrNewQRPreview::watch(const TQRPreviewDocPtr& doc) {
    TQuickRep* report = doc->Report;
    if (!report) {
        return;
    }
    std::weak_ptr<TQRPreviewDoc> weak = doc;
    // Drops the connections an earlier entry made for the same report; otherwise each new preview
    // of it would handle every signal once more.
    QObject::disconnect(report, nullptr, this, nullptr);
    connect(report, &TQuickRep::PageReady, this, [this, weak](int) {
        const auto d = weak.lock();
        // New pages of an entry in the background need no repaint, because Select() redraws when
        // it is chosen.
        if (d && d == QRPreview1->Current) {
            QRPreview1->Invalidate();
            RefreshState();
            ActionList1Update();
        }
    });
    connect(report, &TQuickRep::Progress, this,
            [this, report](int percent) { QRPreview1ProgressUpdate(report, percent); });
    connect(report, &TQuickRep::Failed, this, [this](const QString& message) {
        ProgressBar1->setVisible(false);
        busy_ = false;
        ActionList1Update();
        // An interrupted build is recognised by its message text and ends without a message box.
        // This literal must therefore stay equal to the text the report sends.
        if (message != QStringLiteral("Построение отчета прервано.")) {
            AppMessageBox(message, MB_OK | MB_ICONERROR);
        }
    });
}

// A report that is already rendering is joined, not started again, and its pages appear as they
// come. Each call makes a new entry, so adding the same report twice lists it twice.
TQRPreviewDocPtr TrNewQRPreview::AddReport(TQuickRep& report) {
    auto doc = std::make_shared<TQRPreviewDoc>();
    doc->Report = &report;
    doc->Document = report.Rendering() ? report.Document() : report.Start();
    watch(doc);
    AddDocument(doc);
    return doc;
}

// Add() creates the tab and menu item through its signals. The commands are refreshed afterwards,
// since Changed alone only updates labels and the page box.
void TrNewQRPreview::AddDocument(const TQRPreviewDocPtr& doc) {
    QRPreview1->Add(doc);
    RefreshState();
    ActionList1Update();
}

// The bar is visible from 1 to 99 percent only. While the current entry's report is below 100,
// busy_ is set, and ActionList1Update() uses it to disable printing, saving and loading.
void TrNewQRPreview::QRPreview1ProgressUpdate(TQuickRep* report, int percent) {
    ProgressBar1->setValue(std::clamp(percent, 0, 100));
    ProgressBar1->setVisible(percent >= 1 && percent <= 99);
    StatusBar1Resize();
    const TQRPreviewDocPtr cur = QRPreview1->Current;
    if (cur && cur->Report == report) {
        busy_ = percent < 100;
    }
    if (percent >= 100) {
        // The final repaint shows the page with everything that was added to it last.
        busy_ = false;
        QRPreview1->Invalidate();
    }
    RefreshState();
    ActionList1Update();
}

// Turns to the page entered by the user. The comparison skips the case where the box merely shows
// the page already open.
void TrNewQRPreview::SpinEdit1Change() {
    if (SpinEdit1->text().isEmpty() || !QRPreview1->Current) {
        return;
    }
    if (SpinEdit1->value() != QRPreview1->PageNumber) {
        QRPreview1->ShowPage(SpinEdit1->value());
    }
}

// Finds the entry by the address stored in the tab and selects it. It does nothing for changes
// made by code, for an empty tab bar or when that entry is already current, which stops the tab
// and the selection from triggering each other.
void TrNewQRPreview::TabControl1Change() {
    if (settingSpin_) {
        return;
    }
    const int tab = TabControl1->currentIndex();
    if (tab < 0) {
        return;
    }
    const quintptr id = TabControl1->tabData(tab).value<quintptr>();
    if (QRPreview1->Current && quintptr(QRPreview1->Current.get()) == id) {
        return;
    }
    for (int i = 0; i < QRPreview1->Documents.size(); ++i) {
        if (quintptr(QRPreview1->Documents[i].get()) == id) {
            QRPreview1->Select(i);
        }
    }
    ActionList1Update();
}

// Copies the area's state into labels, page box and tabs, and never the other way round.
// settingSpin_ is set throughout, because changing the box or the current tab emits signals that
// would otherwise select pages or documents.
void TrNewQRPreview::RefreshState() {
    const TQRPreviewDocPtr cur = QRPreview1->Current;
    SpinEdit1->setEnabled(cur != nullptr);
    settingSpin_ = true;
    if (cur) {
        LabelTitle->setText(CleanReportTitle(cur->Title()));
        LabelTitle->setToolTip(cur->Title());
        Panels[0]->setText(
            QStringLiteral("%1 из %2").arg(QRPreview1->PageNumber).arg(cur->PageCount()));
        Panels[1]->setText(QStringLiteral("%1%").arg(QRPreview1->Zoom));
        // The range must be set before the value, or the new page number would be cut to the old
        // document's range. The maximum is at least 1 for a document that has no pages yet.
        SpinEdit1->setRange(1, std::max(1, cur->PageCount()));
        SpinEdit1->setValue(QRPreview1->PageNumber);
        const int tab = tabOf(cur.get());
        if (tab >= 0 && TabControl1->currentIndex() != tab) {
            TabControl1->setCurrentIndex(tab);
        }
    } else {
        LabelTitle->clear();
        LabelTitle->setToolTip(QString());
        Panels[0]->clear();
        Panels[1]->clear();
        SpinEdit1->setRange(1, 1);
        SpinEdit1->setValue(1);
        TabControl1->setCurrentIndex(-1);
    }
    settingSpin_ = false;
}

// Recalculates which commands are available from the area's present state, so it is to be called
// after anything that changes position, zoom, documents or progress. It ends with RefreshState(),
// so callers get the labels updated as well.
void TrNewQRPreview::ActionList1Update() {
    const TQRPreviewArea& a = *QRPreview1;
    const TQRPreviewDocPtr cur = a.Current;
    const int pages = cur ? cur->PageCount() : 0;
    const bool several = a.Documents.size() > 1;
    AVFirst->setEnabled(cur && pages > 0 && a.PageNumber > 1);
    AVPrior->setEnabled(AVFirst->isEnabled());
    AVNext->setEnabled(cur && pages > 0 && a.PageNumber < pages);
    AVLast->setEnabled(AVNext->isEnabled());
    AVSUp->setEnabled(cur != nullptr);
    AVSDown->setEnabled(cur && a.PageNumber <= pages && a.VPos() < a.VRange());
    AVSLeft->setEnabled(a.HPos() > 0);
    AVSRight->setEnabled(a.HPos() < a.HRange());
    AVSHome->setEnabled(AVSLeft->isEnabled());
    AVSEnd->setEnabled(AVSRight->isEnabled());
    AVSFirstLine->setEnabled(a.VPos() > 0);
    AVSLastLine->setEnabled(AVSDown->isEnabled());
    AVZPlus10->setEnabled(cur && a.Zoom < kMaxZoom);
    AVZMinus10->setEnabled(cur && a.Zoom > kMinZoom);
    AVZ100->setEnabled(cur != nullptr);
    AVZWidth->setEnabled(cur != nullptr);
    AVZFit->setEnabled(cur != nullptr);
    // printable needs a finished document and no rendering in progress. live asks in addition for
    // a report behind it that was not loaded from a file, as page setup and rendering again make
    // no sense without one.
    const bool printable = cur && cur->Finished() && !busy_;
    const bool live = printable && !cur->Loaded() && cur->Report;
    AVPrinterSetUp->setEnabled(live);
    AVPrint->setEnabled(printable);
    AVRepreview->setEnabled(live);
    AVPageSetup->setEnabled(live && !ProgressBar1->isVisible());
    AVSave->setEnabled(printable);
    AVLoad->setEnabled(printable);
    AVMMain->setEnabled(several);
    AVMLeft->setEnabled(several);
    AVMRight->setEnabled(several);
    AWClose->setVisible(!a.Documents.isEmpty());
    AWClose->setEnabled(AWClose->isVisible() && cur != nullptr);
    for (QAction* item : menuItems_) {
        item->setChecked(cur && item->data().value<quintptr>() == quintptr(cur.get()));
    }
    AVMShowTab->setEnabled(several);
    if (TabControl1->isVisible() && !several) {
        TabControl1->setVisible(false);
    }
    // Before the window is shown, isVisible() is false for all its children. In that case
    // isHidden() tells whether the tab bar itself was switched off, so that caption and arrow are
    // still right.
    const bool shown = TabControl1->isVisible() || (!isVisible() && !TabControl1->isHidden());
    AVMShowTab->setText(shown ? QStringLiteral("Скрыть закладки")
                              : QStringLiteral("Показать закладки"));
    AVMShowTab->setToolTip(AVMShowTab->text());
    AVMShowTab->setIcon(QIcon(SmallImages[shown ? 2 : 1]));
    RefreshState();
}

// Places the progress bar over the third panel and fits that panel to the width available. To be
// called again whenever the status bar's size may have changed.
void TrNewQRPreview::StatusBar1Resize() {
    const int w = StatusBar1->width();
    const int h = StatusBar1->height();
    const int p0 = Panels[0]->width(), p1 = Panels[1]->width();
    // With h = 20 and panels of 80 and 50, the limit is 458. A bar of 640 keeps the normal 192;
    // one of 300 gives 300 - 80 - 20 - 50 - 3 = 147. The result never goes below 0.
    const int p2 = w < p0 + h + 3 + p1 + p0 + 225 ? std::max(0, w - p0 - h - p1 - 3) : 192;
    Panels[2]->setFixedWidth(p2);
    ProgressBar1->setGeometry(p0 + 3, 2, p2 + 48, std::max(4, h - 4));
    // The bar is wider than the panel it covers, so it must lie above its neighbours.
    ProgressBar1->raise();
}

// Runs at each show event, so the zoom returns to 100% whenever the window appears with a
// document, including when showModal() hides and shows it again.
void TrNewQRPreview::FormShow() {
    if (QRPreview1->Current) {
        QRPreview1->SetZoom(100);
    }
    QRPreview1->Invalidate();
    RefreshState();
    ActionList1Update();
}

void TrNewQRPreview::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

void TrNewQRPreview::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    StatusBar1Resize();
    if (isVisible()) {
        QRPreview1->viewport()->update();
    }
}

// Watches the viewport for dragging the page with the left button and no modifier keys. The event
// is always passed on to the base class, so the viewport still handles it as usual.
bool TrNewQRPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QRPreview1->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
                    dragging_ = true;
                    dragStart_ = e->position().toPoint();
                }
                break;
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (dragging_) {
                    TQRPreviewArea& a = *QRPreview1;
                    const QPoint p = e->position().toPoint();
                    // Adding 1 keeps the divisor above zero when the page fits and the range is 0.
                    // A negative target stays negative and the scroll bar stops it at 0.
                    a.SetHPos((a.HPos() + dragStart_.x() - p.x()) % (a.HRange() + 1));
                    a.SetVPos((a.VPos() + dragStart_.y() - p.y()) % (a.VRange() + 1));
                }
                break;
            }
            case QEvent::MouseButtonRelease:
                dragging_ = false;
                dragStart_ = QPoint(0, 0);
                break;
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- module operations

TrNewQRPreview* ExistingQRPreviewWindow() {
    // Null when no preview is open; unlike QRPreviewWindow() this creates none.
    return g_window;
}

// Creates the window at first use and then returns the same one until it is closed. Its owner is
// the first other main window found among the top-level widgets, or none. The window is not shown
// here; that is left to the caller.
TrNewQRPreview* QRPreviewWindow() {
    if (!g_window) {
        QWidget* owner = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow*>(w) && !qobject_cast<TrNewQRPreview*>(w) &&
                w->objectName() != QLatin1String("rNewQRPreview")) {
                owner = w;
                break;
            }
        }
        g_window = new TrNewQRPreview(owner);
        g_window->setWindowState(Qt::WindowMaximized);
    }
    return g_window;
}

namespace {
// A minimised window is restored and a hidden one shown maximised, while one already visible keeps
// its size. In all cases it comes to the front.
void showNonModal(TrNewQRPreview* w) {
    if (w->isMinimized()) {
        w->showNormal();
    } else if (!w->isVisible()) {
        w->showMaximized();
    }
    w->raise();
    w->activateWindow();
}

// Returns only after the window is gone. It is hidden first because a change of modality takes
// effect only at the next show.
void showModal(TrNewQRPreview* w) {
    QPointer<TrNewQRPreview> window = w;
    if (w->isVisible()) {
        w->hide();
    }
    if (g_modalResponder) {
        w->show();
        g_modalResponder(*w);
        // The responder may have closed the window itself, so the guarded pointer is tested before
        // closing it.
        if (window) {
            window->close();
        }
        return;
    }
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop ends when the window is destroyed, not when it is merely hidden, so this depends on
    // the window being deleted on close.
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->showMaximized();
    loop.exec();
}
}  // namespace

// Returns at once, possibly while the report is still rendering; the entry returned fills up as
// the pages arrive.
TQRPreviewDocPtr PreviewReport(TQuickRep& report) {
    TrNewQRPreview* w = QRPreviewWindow();
    TQRPreviewDocPtr doc = w->AddReport(report);
    showNonModal(w);
    return doc;
}

// Blocks until the window is closed. TQRDBGridReport::run() builds on this: it restores the data
// set's record as soon as the call returns.
void PreviewReportModal(TQuickRep& report) {
    TrNewQRPreview* w = QRPreviewWindow();
    w->AddReport(report);
    showModal(w);
}

// The entry gets no report, so nothing is watched and the commands that need a live report stay
// disabled.
void PreviewDocument(const std::shared_ptr<TQRDocument>& document, bool modal) {
    TrNewQRPreview* w = QRPreviewWindow();
    auto doc = std::make_shared<TQRPreviewDoc>();
    doc->Document = document;
    w->AddDocument(doc);
    if (modal) {
        showModal(w);
    } else {
        showNonModal(w);
    }
}

// An empty function brings back the normal waiting for the user.
void SetModalPreviewResponder(std::function<void(TrNewQRPreview&)> responder) {
    g_modalResponder = std::move(responder);
}

// Used both by PrintQRDocument() and by the print dialog command. An empty function brings the
// test for installed printers back.
void SetPrinterResponder(std::function<void(QPrinter&)> responder) {
    g_printerResponder = std::move(responder);
}
