/*
 * Lays a banded report out into pages of drawing items measured in millimetres. Elements evaluate
 * into text and values, State::layout turns a band into items at the origin, and State::place
 * moves them onto the current page. Render runs begin, nextRecord until it returns false, and end
 * in one call; Start hands out the document at once and runChunk does the same steps in slices
 * from the event loop. Both keep the build in state_, which also marks the report as busy, and
 * cleanup must run before it is dropped. Expression sums live in the parsed nodes: they grow after
 * a detail has printed and are reset when a band showing them is placed.
 */
#include "platform/report/QuickRep.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/report/QRExpr.h"

// ---------------------------------------------------------------- measures

namespace QRMeasure {

namespace {
// Texts are measured at 1200 dots per inch without hinting: widths then scale with the size,
// and a page laid out once looks the same on the screen at any zoom, on paper and in a PDF.
constexpr double kDpi = 1200;

// A one-pixel image that serves only as the paint device whose resolution the font metrics take:
// 1200 / 0.0254 rounds to 47244 dots per metre.
const QImage& reference() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(kDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kDpi / 0.0254));
        return i;
    }();
    return image;
}

// Measures are made on the user-interface thread only; a report uses a few fonts, each
// measured once.
const QFontMetricsF& metrics(const QFont& font) {
    // The returned reference points into this cache and dies when the cache is cleared, so use it
    // before asking for the metrics of another font.
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = font.key();
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return **found;
    }
    if (cache.size() > 256) {
        cache.clear();
    }
    QFont f(font);
    f.setHintingPreference(QFont::PreferNoHinting);
    auto m = std::make_shared<QFontMetricsF>(f, &reference());
    cache.insert(key, m);
    return *m;
}
}  // namespace

// Millimetres from dots: 1200 dots are one inch, so a height of 200 dots gives 200 * 25.4 / 1200,
// about 4.23 mm.
double LineHeight(const QFont& font) {
    return metrics(font).height() * 25.4 / kDpi;
}

double TextWidth(const QFont& font, const QString& text) {
    return metrics(font).horizontalAdvance(text) * 25.4 / kDpi;
}

bool Fits(const QFont& font, const QString& text, double width) {
    const QFontMetricsF& fm = metrics(font);
    // Short texts are told by the widest character alone, without shaping them.
    if (text.size() * fm.maxWidth() * 25.4 / kDpi <= width) {
        return true;
    }
    return fm.horizontalAdvance(text) * 25.4 / kDpi <= width;
}

// Breaks greedily at spaces and returns at least one line, even for an empty text. An empty
// paragraph stays as an empty line, so blank lines keep their room.
QStringList Wrap(const QFont& font, const QString& text, double width) {
    const QFontMetricsF& fm = metrics(font);
    // The width in dots, 25.4 mm giving 1200; the small addition keeps a text that fits exactly
    // from being wrapped by rounding.
    const double limit = width * kDpi / 25.4 + 1e-6;
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        const QStringList words = paragraph.split(' ');
        for (const QString& word : words) {
            // Double spaces inside a line survive as empty words, but spaces at the start of a
            // line are lost, because an empty line takes the next word without a space.
            const QString candidate = line.isEmpty() ? word : line + ' ' + word;
            if (fm.horizontalAdvance(candidate) <= limit) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // A word wider than the line is cut where it no longer fits.
            QString rest = word;
            while (!rest.isEmpty() && fm.horizontalAdvance(rest) > limit) {
                // At least one character is taken even when the width is less than a character;
                // otherwise the rest would never get shorter and the loop would not end.
                int n = 1;
                while (n < rest.size() && fm.horizontalAdvance(rest.left(n + 1)) <= limit) {
                    ++n;
                }
                lines << rest.left(n);
                rest = rest.mid(n);
            }
            // The tail of a cut word opens the next line, and the following words may still join
            // it.
            line = rest;
        }
        lines << line;
    }
    return lines;
}

}  // namespace QRMeasure

// ---------------------------------------------------------------- page settings

void TQRPageSettings::SetPaperSize(TQRPaperSize size) {
    PaperSize = size;
    switch (size) {
        case TQRPaperSize::A4:
            Width = 210, Length = 297;
            break;
        case TQRPaperSize::A3:
            Width = 297, Length = 420;
            break;
        case TQRPaperSize::A5:
            Width = 148, Length = 210;
            break;
        case TQRPaperSize::Letter:
            Width = 215.9, Length = 279.4;
            break;
        case TQRPaperSize::Legal:
            Width = 215.9, Length = 355.6;
            break;
        // A custom size keeps the Width and Length already set.
        case TQRPaperSize::Custom:
            break;
    }
}

// Width and Length always describe the upright sheet; landscape swaps them here, so A4 set as 210
// x 297 comes out as 297 x 210.
QSizeF TQRPageSettings::SheetSize() const {
    return Orientation == TQROrientation::poPortrait ? QSizeF(Width, Length)
                                                     : QSizeF(Length, Width);
}

// The gaps lie only between columns: a printable width of 190 with 2 columns and a space of 5
// gives (190 - 5) / 2 = 92.5. A count below one is taken as one.
double TQRPageSettings::ColumnWidth() const {
    const int n = std::max(1, Columns);
    return (PrintableWidth() - (n - 1) * ColumnSpace) / n;
}

// ---------------------------------------------------------------- elements

TQRPrintable::~TQRPrintable() = default;

void TQRLabel::Evaluate(TQRPrintArgs& args) const {
    args.Text = Caption;
}

void TQRDBText::Evaluate(TQRPrintArgs& args) const {
    // The element's own data set wins over the report's; with neither there is nothing to read and
    // the build stops with an error.
    TDataSet* dataSet = DataSet ? DataSet : (Band() ? Band()->Report()->DataSet : nullptr);
    if (!dataSet) {
        throw EQRError(
            QStringLiteral("Поле «%1» отчета не связано с набором данных.").arg(DataField));
    }
    TField* field = dataSet->FieldByName(DataField);
    args.Text = field->DisplayText();
    const QVariant v = field->Value();
    const bool number = field->DataType() == TFieldType::ftInteger ||
                        field->DataType() == TFieldType::ftSmallint ||
                        field->DataType() == TFieldType::ftFloat;
    // Only integer, small integer and float fields pass their value on beside the text; for other
    // types the value stays null and money stays off.
    args.Value = number ? v : QVariant();
    args.Money = number && field->Currency();
}

TQRExpr::TQRExpr() = default;
TQRExpr::~TQRExpr() = default;

// Parsing comes first, so a text that raises an error leaves the old tree and the old expression
// in place. Blank text gives no tree, and the element then evaluates to nothing and keeps no sums.
void TQRExpr::SetExpression(const QString& text) {
    root_ = text.trimmed().isEmpty() ? nullptr : ParseQRExpression(text);
    expression_ = text;
}

void TQRExpr::Evaluate(TQRPrintArgs& args) const {
    if (!root_) {
        return;
    }
    const TQuickRep* report = Band()->Report();
    const TQRValue v = root_->Eval(*report, report->DataSet);
    args.Text = QRValueText(v, Mask);
    const QVariant& x = v.Value;
    // Exact scaled numbers, doubles and both integer widths count as numbers; a text or a date
    // travels as printed text only.
    const bool number = fb::IsScaled(x) || x.typeId() == QMetaType::Double ||
                        x.typeId() == QMetaType::Int || x.typeId() == QMetaType::LongLong;
    args.Value = number ? x : QVariant();
    args.Money = number && v.Money;
}

void TQRExpr::Accumulate() const {
    if (root_) {
        const TQuickRep* report = Band()->Report();
        root_->Accumulate(*report, report->DataSet);
    }
}

void TQRExpr::ResetSums() const {
    if (root_) {
        root_->Reset();
    }
}

// The values are those of the moment of layout, so a band moved to a new page must be laid out
// again to show the right page number. The print time is taken once per build and is the same on
// each page.
void TQRSysData::Evaluate(TQRPrintArgs& args) const {
    const TQuickRep* report = Band()->Report();
    const QLocale locale;
    QString data;
    switch (Kind) {
        case qrsDate:
            data = locale.toString(report->PrintTime().date(), QLocale::ShortFormat);
            break;
        case qrsTime:
            data = locale.toString(report->PrintTime().time(), QLocale::ShortFormat);
            break;
        case qrsDateTime:
            data = locale.toString(report->PrintTime(), QLocale::ShortFormat);
            break;
        case qrsPageNumber:
            data = QString::number(report->PageNumber());
            break;
        case qrsReportTitle:
            data = report->ReportTitle;
            break;
        case qrsDetailNo:
            data = QString::number(report->DetailNumber());
            break;
    }
    args.Text = Text + data;
}

// Shapes and images have no text to work out; State::layout recognises them by type and draws them
// from their own properties.
void TQRShape::Evaluate(TQRPrintArgs&) const {}
void TQRImage::Evaluate(TQRPrintArgs&) const {}

// ---------------------------------------------------------------- bands

TQRBand::TQRBand(TQuickRep* report, TQRBandType type, const QString& name)
    : report_(report), type_(type), name_(name) {}

TQRBand::~TQRBand() = default;

TQRLabel* TQRBand::AddLabel(const QString& caption, double left, double top, double width,
                            double height) {
    auto* e = Add<TQRLabel>();
    e->Caption = caption;
    e->Left = left, e->Top = top, e->Width = width, e->Height = height;
    return e;
}

TQRDBText* TQRBand::AddDBText(const QString& field, double left, double top, double width,
                              double height) {
    auto* e = Add<TQRDBText>(field);
    e->DataField = field;
    e->Left = left, e->Top = top, e->Width = width, e->Height = height;
    return e;
}

TQRExpr* TQRBand::AddExpr(const QString& expression, double left, double top, double width,
                          double height) {
    auto* e = Add<TQRExpr>();
    e->SetExpression(expression);
    e->Left = left, e->Top = top, e->Width = width, e->Height = height;
    return e;
}

// With duplicate names the first element added wins; null when there is none.
TQRPrintable* TQRBand::FindElement(const QString& name) const {
    for (const auto& e : elements_) {
        if (e->Name == name) {
            return e.get();
        }
    }
    return nullptr;
}

// A band has one child at most: a second call returns the existing one and ignores the name.
// Without a name, the child of "Detail" is called "DetailChild".
TQRBand* TQRBand::AddChild(const QString& name) {
    if (!child_) {
        child_ = report_->CreateBand(TQRBandType::rbChild,
                                     name.isEmpty() ? name_ + QStringLiteral("Child") : name);
    }
    return child_;
}

// The band's font if set, else the report's. State::layout lets an element's own font override
// both.
QFont TQRBand::EffectiveFont() const {
    return Font ? *Font : report_->Font;
}

// ---------------------------------------------------------------- rendering

namespace {

int qtAlign(TAlignment a) {
    switch (a) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight;
        case TAlignment::taCenter:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// Each side becomes a line item whose rectangle is flat: its two corners are the ends of the line.
void frameLines(QList<TQRItem>& out, const QRectF& r, const TQRFrame& f) {
    auto line = [&](QPointF a, QPointF b) {
        TQRItem item;
        item.kind = TQRItem::Line;
        item.rect = QRectF(a, b);
        item.color = f.Color;
        item.penMm = f.WidthMm;
        out << item;
    };
    if (f.DrawTop) {
        line(r.topLeft(), r.topRight());
    }
    if (f.DrawBottom) {
        line(r.bottomLeft(), r.bottomRight());
    }
    if (f.DrawLeft) {
        line(r.topLeft(), r.bottomLeft());
    }
    if (f.DrawRight) {
        line(r.topRight(), r.bottomRight());
    }
}

// These bands span all columns of the page; other types, child bands included, are as wide as one
// column.
bool fullWidth(TQRBandType t) {
    return t == TQRBandType::rbTitle || t == TQRBandType::rbPageHeader ||
           t == TQRBandType::rbPageFooter || t == TQRBandType::rbSummary;
}

// A band laid out at the origin, ready to be placed.
struct BandLayout {
    double height = 0;
    QList<TQRItem> items;
    QList<QImage> images;
    // Remembered here and reset only in State::place: a layout may be thrown away or made just to
    // measure, and must not lose the sums.
    QList<const TQRExpr*> printedExprs;
};

}  // namespace

// All that one build needs, created by Render or Start and dropped at its end. It holds plain
// pointers to bands and expressions, so the bands must not change while it exists.
struct TQuickRep::State {
    bool sync = false;
    bool cancelled = false;
    bool begun = false;
    enum Phase { Begin, Records, End } phase = Begin;
    TDataSet* ds = nullptr;
    TBookmark start;
    bool snapshot = false;
    bool controlsDisabled = false;
    QList<TQRBand*> groups;
    QList<std::shared_ptr<TQRExprNode>> groupExprs;
    // The printed text of each group expression for the current record, one entry per level,
    // outermost first.
    QStringList groupValues;
    // How many levels are open, counted from the outermost; only their headers are repeated at the
    // top of a new column or page.
    int activeGroups = 0;
    bool anyRecord = false;
    // A copy of the last record handled. Group footers print from it, since the data set has by
    // then moved on.
    QVariantList lastRow;
    QList<const TQRExpr*> exprs;
    TQRBand* pageHeader = nullptr;
    TQRBand* pageFooter = nullptr;
    TQRBand* title = nullptr;
    TQRBand* columnHeader = nullptr;
    TQRBand* detail = nullptr;
    TQRBand* summary = nullptr;
    int total = -1;
    int done = 0;
    int lastProgress = 0;
    // The page being filled.
    double y = 0;
    // Where the columns of this page begin, below the page header and the title; the next column
    // returns to this height.
    double columnTop = 0;
    double bodyBottom = 0;
    // True while the column holds nothing but its repeated headers. A band too high for an empty
    // column is then printed anyway instead of asking for new pages without end.
    bool bodyEmpty = true;
    int row = 0;

    TQuickRep& r;
    explicit State(TQuickRep& report) : r(report) {}

    TQRPage& page() { return r.document_->Pages.last(); }

    // Works out a band without touching the page or the sums, so it can be repeated. The element
    // handlers run on each call, so OnPrint may be called more than once for one printed band.
    BandLayout layout(TQRBand& band, double width) {
        BandLayout out;
        const QFont bandFont = band.EffectiveFont();
        double height = band.Height;
        QList<TQRItem> elements;
        int cell = 0;
        for (const auto& element : band.Elements()) {
            // Disabled and suppressed elements use up a number too, so the cell of an element does
            // not depend on whether its neighbours print.
            const int thisCell = cell++;
            if (!element->Enabled) {
                continue;
            }
            TQRPrintArgs args;
            args.Font = element->Font ? *element->Font : bandFont;
            args.Color = element->FontColor;
            element->Evaluate(args);
            // Runs after the evaluation, so the handler sees the finished text and can change it,
            // or turn the element off through Print.
            if (element->OnPrint) {
                element->OnPrint(*element, args);
            }
            if (!args.Print) {
                continue;
            }
            if (auto* e = dynamic_cast<const TQRExpr*>(element.get())) {
                out.printedExprs << e;
            }
            double h = element->Height;
            const QRectF base(element->Left, element->Top, element->Width, element->Height);
            if (auto* shape = dynamic_cast<const TQRShape*>(element.get())) {
                TQRFrame f;
                f.Color = shape->PenColor;
                f.WidthMm = shape->PenWidthMm;
                if (shape->Kind == TQRShape::qrsRectangle) {
                    // The fill goes in before the border so that the lines are drawn over it.
                    if (shape->Brush.isValid()) {
                        TQRItem fill;
                        fill.kind = TQRItem::Fill;
                        fill.rect = base;
                        fill.color = shape->Brush;
                        elements << fill;
                    }
                    f.DrawTop = f.DrawBottom = f.DrawLeft = f.DrawRight = true;
                    frameLines(elements, base, f);
                } else {
                    TQRItem line;
                    line.kind = TQRItem::Line;
                    line.color = f.Color;
                    line.penMm = f.WidthMm;
                    // A line runs through the middle of its box: with Top 10 and Height 2 a
                    // horizontal one lies at 11.
                    const QPointF c = base.center();
                    line.rect =
                        shape->Kind == TQRShape::qrsHorLine
                            ? QRectF(QPointF(base.left(), c.y()), QPointF(base.right(), c.y()))
                            : QRectF(QPointF(c.x(), base.top()), QPointF(c.x(), base.bottom()));
                    elements << line;
                }
            } else if (auto* image = dynamic_cast<const TQRImage*>(element.get())) {
                if (!image->Picture.isNull()) {
                    QRectF target = base;
                    // Without Stretch the picture keeps its proportions and sits in the top left
                    // corner: 400 x 200 in a box of 40 x 40 is drawn as 40 x 20.
                    if (!image->Stretch) {
                        const QSizeF s =
                            QSizeF(image->Picture.size()).scaled(base.size(), Qt::KeepAspectRatio);
                        target = QRectF(base.topLeft(), s);
                    }
                    TQRItem item;
                    item.kind = TQRItem::Image;
                    item.rect = target;
                    // An index into the images of this layout; State::place shifts it to the
                    // images of the page.
                    item.image = int(out.images.size());
                    out.images << image->Picture;
                    elements << item;
                }
            } else {
                const double lineH = QRMeasure::LineHeight(args.Font);
                QStringList lines = element->WordWrap
                                        ? QRMeasure::Wrap(args.Font, args.Text, element->Width)
                                        : QStringList{QString(args.Text).replace('\n', ' ')};
                // A stretching element grows to hold its lines, 5 lines of 4 mm making it at least
                // 20 mm high; any other loses the lines that do not fit.
                if (element->AutoStretch) {
                    h = std::max(h, lines.size() * lineH);
                } else {
                    // A height of 12 with lines of 4 gives 3; the small addition keeps a quotient
                    // such as 2.9999999 from falling to 2. One line is kept even when the box is
                    // lower than it.
                    const int fit = std::max(1, int(std::floor(h / lineH + 1e-6)));
                    if (lines.size() > fit) {
                        lines = lines.mid(0, fit);
                    }
                }
                if (!element->Transparent) {
                    // Uses the height after stretching and goes in before the text, which would
                    // otherwise be covered.
                    TQRItem fill;
                    fill.kind = TQRItem::Fill;
                    fill.rect = QRectF(base.left(), base.top(), base.width(), h);
                    fill.color = element->Color;
                    elements << fill;
                }
                // One line sits in the middle of its element; more are stacked from its top.
                const double top =
                    lines.size() == 1 && h > lineH ? base.top() + (h - lineH) / 2 : base.top();
                for (int i = 0; i < lines.size(); ++i) {
                    // An empty line makes no item, but its index still counts, so the lines after
                    // it keep their place.
                    if (lines[i].isEmpty()) {
                        continue;
                    }
                    TQRItem text;
                    text.kind = TQRItem::Text;
                    // Text inside a frame keeps off its lines.
                    const double pad = element->Frame.Any() ? std::min(0.5, base.width() / 10) : 0;
                    text.rect =
                        QRectF(base.left() + pad, top + i * lineH, base.width() - 2 * pad, lineH);
                    // Clipping is asked for only when the line is wider than its box.
                    text.clip = !QRMeasure::Fits(args.Font, lines[i], text.rect.width());
                    text.text = lines[i];
                    text.font = args.Font;
                    text.color = args.Color;
                    text.align = qtAlign(element->Alignment);
                    text.cell = thisCell;
                    text.value = args.Value;
                    text.money = args.Money;
                    elements << text;
                }
            }
            if (element->Frame.Any()) {
                frameLines(elements, QRectF(base.left(), base.top(), base.width(), h),
                           element->Frame);
            }
            // Only a stretching band follows the lowest edge of its printed elements; without
            // Stretch it keeps its set height.
            if (band.Stretch) {
                height = std::max(height, element->Top + h);
            }
        }
        out.height = height;
        // White, fully transparent and unset colours make no item. The fill comes before the
        // elements and the band's frame after them, so that neither hides the content.
        if (band.Color.isValid() && band.Color != QColor(Qt::white) && band.Color.alpha() > 0) {
            TQRItem fill;
            fill.kind = TQRItem::Fill;
            fill.rect = QRectF(0, 0, width, height);
            fill.color = band.Color;
            out.items << fill;
        }
        out.items << elements;
        frameLines(out.items, QRectF(0, 0, width, height), band.Frame);
        return out;
    }

    double bandX(const TQRBand& band) const {
        if (fullWidth(band.BandType())) {
            return r.Page.LeftMargin;
        }
        // With a left margin of 10, columns 92.5 wide and a space of 5, column 2 starts at 10 +
        // 97.5 = 107.5.
        return r.Page.LeftMargin + (r.column_ - 1) * (r.Page.ColumnWidth() + r.Page.ColumnSpace);
    }
    double bandWidth(const TQRBand& band) const {
        return fullWidth(band.BandType()) ? r.Page.PrintableWidth() : r.Page.ColumnWidth();
    }

    // Moves a finished layout to its place on the current page and records where the band lies. It
    // does not advance y; the caller does that.
    void place(TQRBand& band, BandLayout& out, double x, double at) {
        TQRPage& p = page();
        // If the page already has 3 images, image 0 of this layout becomes image 3. The base must
        // be taken before the new images are appended.
        const int imageBase = int(p.images.size());
        p.images << out.images;
        // One number per placed band, shared by its texts; it runs on through the whole document
        // and does not restart with a page.
        const int thisRow = row++;
        for (TQRItem item : out.items) {
            item.rect.translate(x, at);
            if (item.kind == TQRItem::Text) {
                item.row = thisRow;
            } else if (item.kind == TQRItem::Image) {
                item.image += imageBase;
            }
            p.items << item;
        }
        TQRBandMark mark;
        mark.name = band.Name();
        mark.type = band.BandType();
        mark.rect = QRectF(x, at, bandWidth(band), out.height);
        mark.row = thisRow;
        p.bands << mark;
        for (const TQRExpr* e : out.printedExprs) {
            // A group footer always clears the sums it has shown, so that the next group starts
            // from zero; other bands do so only for elements marked ResetAfterPrint.
            if (e->ResetAfterPrint || band.BandType() == TQRBandType::rbGroupFooter) {
                e->ResetSums();
            }
        }
    }

    // Prints a band (and its child) where the page has come to; false when it did not print.
    bool print(TQRBand* band) {
        if (!band || !band->Enabled) {
            return false;
        }
        bool printIt = true;
        if (band->BeforePrint) {
            band->BeforePrint(*band, printIt);
        }
        bool printed = false;
        if (printIt) {
            const int pageBefore = r.page_, columnBefore = r.column_;
            BandLayout out = layout(*band, bandWidth(*band));
            // The tolerance lets a band that fills the column exactly stay in it.
            if (y + out.height > bodyBottom + 1e-6 && !bodyEmpty) {
                nextColumnOrPage();
                if (r.page_ != pageBefore || r.column_ != columnBefore) {
                    // The first layout belongs to the old place: the page number may have changed,
                    // and sums may have been reset by the footer just printed. BeforePrint is not
                    // asked again.
                    out = layout(*band, bandWidth(*band));
                }
            }
            place(*band, out, bandX(*band), y);
            y += out.height;
            bodyEmpty = false;
            printed = true;
        }
        // The child prints even when BeforePrint held its parent back, but not when the parent is
        // disabled. The result speaks of the parent alone.
        print(band->ChildBand());
        return printed;
    }

    // Lays the band out only to learn its height; nothing is placed, so its sums stay. A child
    // band is not included.
    double measuredHeight(TQRBand* band) {
        if (!band || !band->Enabled) {
            return 0;
        }
        return layout(*band, bandWidth(*band)).height;
    }

    // Fills the top of a new column: the column header, then the headers of the open groups that
    // ask to be repeated.
    void columnContent() {
        bodyEmpty = true;
        if (columnHeader) {
            print(columnHeader);
        }
        for (int i = 0; i < activeGroups; ++i) {
            if (groups[i]->RepeatOnNewPage) {
                print(groups[i]);
            }
        }
        // Printing the headers cleared the flag; it is set again so that they do not count as
        // content of the column.
        bodyEmpty = true;
    }

    bool footerOn(bool last) const {
        return pageFooter && pageFooter->Enabled && (!last || pageFooter->PrintOnLastPage);
    }

    void startPage() {
        // Raised before anything is laid out, so that the bands of the new page already see its
        // number.
        r.page_ += 1;
        r.column_ = 1;
        TQRPage p;
        p.sizeMm = r.Page.SheetSize();
        r.document_->Pages << p;
        y = r.Page.TopMargin;
        // Room for the footer is kept from the start of the page: a sheet of 297 with a bottom
        // margin of 10 and a footer of 12 ends its body at 275.
        const double reserve = pageFooter ? measuredHeight(pageFooter) : 0;
        bodyBottom = p.sizeMm.height() - r.Page.BottomMargin - reserve;
        bodyEmpty = true;
        if (pageHeader && (r.page_ > 1 || pageHeader->PrintOnFirstPage)) {
            printFixed(pageHeader, y);
        }
        if (r.page_ == 1 && title) {
            print(title);
        }
        // Taken after the title, so on the first page the further columns also start below it.
        columnTop = y;
        columnContent();
    }

    // The page header and footer: at their place, never moved to another page.
    void printFixed(TQRBand* band, double at) {
        if (!band || !band->Enabled) {
            return;
        }
        bool printIt = true;
        if (band->BeforePrint) {
            band->BeforePrint(*band, printIt);
        }
        if (printIt) {
            BandLayout out = layout(*band, bandWidth(*band));
            // The footer hangs from the bottom margin by its height at this moment, and the
            // position passed in is not used.
            if (band->BandType() == TQRBandType::rbPageFooter) {
                at = page().sizeMm.height() - r.Page.BottomMargin - out.height;
            }
            place(*band, out, bandX(*band), at);
            // Only bands that are not the footer move the writing position on.
            if (band->BandType() != TQRBandType::rbPageFooter) {
                y = at + out.height;
            }
        }
        if (band->ChildBand()) {
            printFixed(band->ChildBand(), y);
        }
    }

    void endPage(bool last) {
        if (footerOn(last)) {
            printFixed(pageFooter, 0);
        }
        // Render has no listener waiting for single pages, so the signal is sent only for a build
        // made by Start.
        if (!sync) {
            emit r.PageReady(r.document_->PageCount());
        }
    }

    // Goes to the next column while there is one, otherwise closes the page and opens another. The
    // footer prints once per page, not per column.
    void nextColumnOrPage() {
        if (r.column_ < std::max(1, r.Page.Columns)) {
            r.column_ += 1;
            y = columnTop;
            columnContent();
            return;
        }
        endPage(false);
        startPage();
    }

    // Groups are compared by their printed text, so two values that print alike belong to the same
    // group.
    QString groupValue(int level) {
        const TQRValue v = groupExprs[level]->Eval(r, ds);
        return QRValueText(v);
    }

    // Closes groups from the innermost out to fromLevel: with three open and a change at level 1,
    // footer 2 prints, then footer 1, and level 0 stays open.
    void footers(int fromLevel) {
        auto work = [&] {
            for (int i = activeGroups - 1; i >= fromLevel; --i) {
                // Lowered before the footer prints, so that a page break it causes does not repeat
                // the header of the group being closed.
                activeGroups = i;
                print(groups[i]->FooterBand);
            }
        };
        // The data set already stands on the next record or at its end, so the footers run with
        // the last record of the group shown in its place.
        if (ds && !lastRow.isEmpty()) {
            ds->ShowRecord(lastRow, work);
        } else {
            work();
        }
    }

    void begin() {
        begun = true;
        ds = r.DataSet;
        for (TQRBand* band : r.Bands()) {
            switch (band->BandType()) {
                case TQRBandType::rbPageHeader:
                    // The first band of each such type is used and later ones are ignored. Group
                    // headers are all taken, their order of creation giving the levels from the
                    // outside in.
                    pageHeader = pageHeader ? pageHeader : band;
                    break;
                case TQRBandType::rbPageFooter:
                    pageFooter = pageFooter ? pageFooter : band;
                    break;
                case TQRBandType::rbTitle:
                    title = title ? title : band;
                    break;
                case TQRBandType::rbColumnHeader:
                    columnHeader = columnHeader ? columnHeader : band;
                    break;
                case TQRBandType::rbDetail:
                    detail = detail ? detail : band;
                    break;
                case TQRBandType::rbSummary:
                    summary = summary ? summary : band;
                    break;
                case TQRBandType::rbGroupHeader:
                    groups << band;
                    groupExprs << std::shared_ptr<TQRExprNode>(ParseQRExpression(band->Expression));
                    break;
                default:
                    break;
            }
            for (const auto& e : band->Elements()) {
                if (auto* x = dynamic_cast<const TQRExpr*>(e.get())) {
                    // Sums left from an earlier build are cleared. Expressions of all bands are
                    // gathered, child bands and footers too, since any of them may total the
                    // records.
                    x->ResetSums();
                    exprs << x;
                }
            }
        }
        if (ds) {
            if (!ds->Active()) {
                throw EQRError(QStringLiteral("Набор данных отчета «%1» закрыт.").arg(ds->Name()));
            }
            if (Database* db = ds->GetDatabase(); db && db->Connected()) {
                db->StartReadSnapshot();
                // Each flag is set only after its step has succeeded, so that cleanup undoes just
                // what was done if a later step raises an error.
                snapshot = true;
            }
            ds->DisableControls();
            controlsDisabled = true;
            // Must be taken before First, or cleanup could not return to the record the user was
            // on.
            start = ds->GetBookmark();
            ds->First();
            total = ds->RecordCount();
        }
        // Comes after First, so that the title and headers of page one can show fields of the
        // first record.
        startPage();
    }

    // Handles one record: closes the groups that changed, opens new ones, prints the detail and
    // moves on. Without a data set OnNeedData decides whether there is another record; with
    // neither there is none.
    bool nextRecord() {
        if (ds) {
            if (ds->Eof()) {
                return false;
            }
        } else if (!r.OnNeedData || !r.OnNeedData(r)) {
            return false;
        }
        if (!anyRecord) {
            for (int i = 0; i < groups.size(); ++i) {
                groupValues << groupValue(i);
            }
        } else {
            // The outermost level that changed; everything inside it closes as well. From North/A
            // to South/A this is 0, so the inner group ends although its text is the same.
            int changed = -1;
            for (int i = 0; i < groups.size(); ++i) {
                const QString v = groupValue(i);
                if (changed < 0 && v != groupValues[i]) {
                    changed = i;
                }
                // All levels are renewed, not just those up to the change, because the next record
                // is compared with these.
                groupValues[i] = v;
            }
            if (changed >= 0) {
                footers(changed);
            }
        }
        while (activeGroups < groups.size()) {
            print(groups[activeGroups]);
            // Raised after the header has printed; otherwise a page break caused by the header
            // would print it twice.
            ++activeGroups;
        }
        anyRecord = true;
        r.detailNo_ += 1;
        // Records are added after the detail has printed, so a page break it causes closes the old
        // page with sums that do not yet include it. A detail held back is not added; without a
        // detail band every record is.
        if (!detail || print(detail)) {
            for (const TQRExpr* e : exprs) {
                e->Accumulate();
            }
        }
        ++done;
        if (ds) {
            // The copy must be made before Next, which leaves the record.
            if (const QVariantList* buffer = ds->ActiveBuffer()) {
                lastRow = *buffer;
            }
            ds->Next();
        }
        return true;
    }

    // Closes all open groups, then prints the summary and the last footer. With no records there
    // are no group footers, but the summary and the page are still made.
    void end() {
        if (anyRecord) {
            footers(0);
        }
        if (summary) {
            print(summary);
        }
        endPage(true);
    }

    // Gives back what begin took; a build that never reached begin has no data set here and
    // nothing is done. The position is restored while the controls are still disabled, so that
    // they do not follow the move.
    void cleanup() {
        if (ds) {
            if (!start.IsNull()) {
                try {
                    if (ds->Active() && ds->BookmarkValid(start)) {
                        ds->GotoBookmark(start);
                    }
                } catch (const Exception&) {
                    // The record went away meanwhile: the data set stays where it is.
                }
            }
            if (controlsDisabled) {
                ds->EnableControls();
            }
            if (snapshot && ds->GetDatabase()) {
                ds->GetDatabase()->EndReadSnapshot();
            }
        }
        controlsDisabled = snapshot = false;
    }

    // Stays within 1 to 99, since 100 is kept for the end: 50 of 200 records give 25. Without a
    // record count the page number stands in for it.
    int progress() const {
        if (total > 0) {
            return std::clamp(done * 100 / total, 1, 99);
        }
        return std::clamp(r.page_, 1, 99);
    }
};

TQuickRep::TQuickRep(QObject* parent) : QObject(parent) {
    Font = QFont(QStringLiteral("Liberation Sans"));
    Font.setPointSizeF(10);
}

// A report destroyed in the middle of a build still returns the data set to its state.
TQuickRep::~TQuickRep() {
    if (state_) {
        state_->cleanup();
    }
}

// The report owns the band; the pointer is good until RemoveBands or the end of the report.
TQRBand* TQuickRep::CreateBand(TQRBandType type, const QString& name) {
    bands_.push_back(std::make_unique<TQRBand>(this, type, name));
    return bands_.back().get();
}

TQRBand* TQuickRep::CreateGroup(const QString& name, const QString& expression,
                                const QString& footerName) {
    // Parsed only to raise an error in the expression now, before any band has been created; begin
    // parses it again for the build.
    ParseQRExpression(expression);
    TQRBand* header = CreateBand(TQRBandType::rbGroupHeader, name);
    header->Expression = expression;
    if (!footerName.isEmpty()) {
        header->FooterBand = CreateBand(TQRBandType::rbGroupFooter, footerName);
    }
    return header;
}

TQRBand* TQuickRep::FindBand(const QString& name) const {
    for (const auto& b : bands_) {
        if (b->Name() == name) {
            return b.get();
        }
    }
    return nullptr;
}

QList<TQRBand*> TQuickRep::Bands() const {
    QList<TQRBand*> result;
    for (const auto& b : bands_) {
        result << b.get();
    }
    return result;
}

void TQuickRep::RemoveBands() {
    // The state holds plain pointers to the bands and their expressions, which would be left
    // dangling.
    if (state_) {
        throw EQRError(QStringLiteral("Отчет строится: его полосы нельзя менять."));
    }
    bands_.clear();
}

std::shared_ptr<TQRDocument> TQuickRep::Render() {
    if (state_) {
        throw EQRError(QStringLiteral("Отчет уже строится."));
    }
    document_ = std::make_shared<TQRDocument>();
    document_->Title = ReportTitle;
    state_ = std::make_unique<State>(*this);
    // Keeps endPage from sending PageReady.
    state_->sync = true;
    page_ = 0;
    column_ = 1;
    detailNo_ = 0;
    printTime_ = QDateTime::currentDateTime();
    try {
        state_->begin();
        while (state_->nextRecord()) {
        }
        state_->end();
    } catch (...) {
        // Clears up and frees the report before passing the error on, so that it can be built
        // again.
        state_->cleanup();
        state_.reset();
        throw;
    }
    state_->cleanup();
    // Dropped before AfterPreview, so that the handler finds the report no longer busy.
    state_.reset();
    document_->Finished = true;
    if (AfterPreview) {
        AfterPreview(*this);
    }
    return document_;
}

// Returns a document without pages that the build then fills. The first slice waits for the event
// loop, so the caller has time to connect to the signals.
std::shared_ptr<TQRDocument> TQuickRep::Start() {
    if (state_) {
        throw EQRError(QStringLiteral("Отчет уже строится."));
    }
    document_ = std::make_shared<TQRDocument>();
    document_->Title = ReportTitle;
    state_ = std::make_unique<State>(*this);
    page_ = 0;
    column_ = 1;
    detailNo_ = 0;
    printTime_ = QDateTime::currentDateTime();
    QTimer::singleShot(0, this, &TQuickRep::runChunk);
    return document_;
}

void TQuickRep::Cancel() {
    if (state_) {
        // Only a mark: runChunk sees it before its next slice and ends with Failed. Render does
        // not look at it.
        state_->cancelled = true;
    }
}

void TQuickRep::runChunk() {
    if (!state_) {
        return;
    }
    // This reference is dead once finish has run, so each call of finish below is followed by a
    // return.
    State& s = *state_;
    if (s.cancelled) {
        finish(false, QStringLiteral("Построение отчета прервано."));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        if (s.phase == State::Begin) {
            s.begin();
            s.phase = State::Records;
        }
        // A chunk of records at a time, about a frame long, so that the window stays alive.
        while (s.phase == State::Records && timer.elapsed() < 30) {
            if (!s.nextRecord()) {
                s.phase = State::End;
            }
        }
        if (s.phase == State::End) {
            s.end();
            finish(true, {});
            return;
        }
    } catch (const Exception& e) {
        finish(false, e.message());
        return;
    } catch (const std::exception& e) {
        finish(false, QString::fromUtf8(e.what()));
        return;
    }
    const int p = s.progress();
    // Many slices may pass within one percent; the signal is sent only when the number changes.
    if (p != s.lastProgress) {
        s.lastProgress = p;
        emit Progress(p);
    }
    QTimer::singleShot(0, this, &TQuickRep::runChunk);
}

void TQuickRep::finish(bool ok, const QString& message) {
    // Taken out of the member first, so that a handler of the signals below can start a new build.
    // The data set is restored before any of them is sent.
    std::unique_ptr<State> s = std::move(state_);
    s->cleanup();
    if (ok) {
        document_->Finished = true;
        emit Progress(100);
        if (AfterPreview) {
            AfterPreview(*this);
        }
        emit Finished();
    } else {
        // Progress reaches 100 on failure too, but the document is not marked as finished.
        emit Progress(100);
        emit Failed(message);
    }
}
