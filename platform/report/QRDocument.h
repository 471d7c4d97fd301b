#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/core/Exceptions.h"

// A report that cannot be built, printed, saved, loaded or exported; the message is Russian.
VESK_DECLARE_EXCEPTION(EQRError, Exception)
// A saved-report file that is not one, is damaged or truncated, or cannot be written.
VESK_DECLARE_EXCEPTION(EQRFileError, EQRError)

class QPainter;
class QPrinter;

// What a band of a report is; stored in saved documents by these numbers.
enum class TQRBandType {
    rbTitle = 0,
    rbPageHeader = 1,
    rbColumnHeader = 2,
    rbDetail = 3,
    rbGroupHeader = 4,
    rbGroupFooter = 5,
    rbPageFooter = 6,
    rbSummary = 7,
    rbChild = 8,
};

// One mark of a rendered page, in millimetres from the sheet's top left corner. A line goes
// from Rect's top left to its bottom right corner.
struct TQRItem {
    enum Kind : quint8 { Text = 0, Line = 1, Fill = 2, Image = 3 };
    Kind kind = Text;
    QRectF rect;
    QString text;        // Text: one printed line
    QFont font;          // Text
    QColor color;        // Text: ink; Line, Fill: colour
    double penMm = 0.2;  // Line: width
    int align = 1;       // Text: Qt::AlignLeft, AlignRight or AlignHCenter
    // Text: the band printing it (counted from 0 through the document) and the element within
    // the band, so that exports can rebuild rows and cells; the element's value (a number stays
    // a number) and whether it is money.
    int row = -1;
    int cell = -1;
    QVariant value;
    bool money = false;
    int image = -1;     // Image: index into the page's images
    bool clip = false;  // Text: wider than its rectangle, cut at its edges when painted
};

// Where a band printed: the tests and exports read it.
struct TQRBandMark {
    QString name;
    TQRBandType type = TQRBandType::rbDetail;
    QRectF rect;
    int row = -1;
};

// One page: a display list that paints at any scale.
struct TQRPage {
    QSizeF sizeMm{210, 297};
    QList<TQRItem> items;
    QList<TQRBandMark> bands;
    QList<QImage> images;

    // The texts of the page in reading order (top to bottom, left to right).
    QStringList Texts() const;
    // The marks of the bands of one name, in printed order.
    QList<TQRBandMark> BandsNamed(const QString& name) const;
};

// A rendered report: its title and pages. Rendering appends pages; a finished document is
// complete. A document loaded from a file has no report behind it.
class TQRDocument {
public:
    QString Title;
    QList<TQRPage> Pages;
    bool Finished = false;
    bool Loaded = false;
    // First and last page to print, counted from 1; both 0: all pages.
    int PrintFirst = 0;
    int PrintLast = 0;

    int PageCount() const { return int(Pages.size()); }

    // Paints a page with its top left corner at `origin` (device pixels), `pixelsPerMm` device
    // pixels to a millimetre, on white.
    void PaintPage(QPainter& painter, int index, double pixelsPerMm,
                   QPointF origin = QPointF()) const;
    // A picture of a page at a zoom in percent of its size on a screen of `dpi` dots per inch.
    QImage PageImage(int index, double zoom, double dpi = 96) const;

    // Prints pages first..last (counted from 1; 0 for both: all, or the print range) `copies`
    // times on an open printer set up by the caller, at the printer's resolution. Raises
    // Exception in Russian when the printer refuses.
    void Print(QPrinter& printer, int first = 0, int last = 0, int copies = 1) const;

    // The document's own file: versioned, checked on reading. Save raises EQRFileError when
    // the file cannot be written (the old file stays); Load raises EQRFileError in Russian for a
    // file that is not a saved report, is damaged, truncated, or of a later version, and leaves the
    // document as it was.
    void Save(const QString& fileName) const;
    void Load(const QString& fileName);
};

// The current version of the saved-report file; files of later versions are refused.
constexpr quint32 kQRFileVersion = 1;
