#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/data/Field.h"
#include "platform/report/QRDocument.h"

class TDataSet;
class TQuickRep;
class TQRBand;
class TQRExprNode;

// Lines around a band or an element.
struct TQRFrame {
    bool DrawTop = false;
    bool DrawBottom = false;
    bool DrawLeft = false;
    bool DrawRight = false;
    QColor Color = Qt::black;
    double WidthMm = 0.2;
    bool Any() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
};

enum class TQRPaperSize { A4, A3, A5, Letter, Legal, Custom };
enum class TQROrientation { poPortrait, poLandscape };

// The sheet and where on it the report prints, in millimetres. Length and width are the
// portrait sheet's; the orientation turns them.
struct TQRPageSettings {
    TQRPaperSize PaperSize = TQRPaperSize::A4;
    TQROrientation Orientation = TQROrientation::poPortrait;
    double Length = 297;
    double Width = 210;
    double TopMargin = 10;
    double BottomMargin = 10;
    double LeftMargin = 10;
    double RightMargin = 10;
    int Columns = 1;
    double ColumnSpace = 0;
    int PaperBin = 0;  // the printer's source of paper; 0: its default
    bool Ruler = true;

    // Sets the sheet sizes of a standard paper (Custom keeps them).
    void SetPaperSize(TQRPaperSize size);
    QSizeF SheetSize() const;
    double PrintableWidth() const { return SheetSize().width() - LeftMargin - RightMargin; }
    double ColumnWidth() const;
};

// What an element prints this time; a print-time handler may change any of it.
struct TQRPrintArgs {
    QString Text;
    QVariant Value;
    bool Money = false;
    QColor Color;
    QFont Font;
    bool Print = true;
};

// An element of a band. Positions and sizes are millimetres from the band's top left corner.
class TQRPrintable {
public:
    virtual ~TQRPrintable();
    TQRBand* Band() const { return band_; }

    QString Name;
    double Left = 0, Top = 0, Width = 20, Height = 5;
    TAlignment Alignment = TAlignment::taLeftJustify;
    bool WordWrap = false;
    // Grows downwards with its text (and its band with it).
    bool AutoStretch = false;
    // The band's font when not set.
    std::optional<QFont> Font;
    QColor FontColor = Qt::black;
    bool Transparent = true;
    QColor Color = Qt::white;
    TQRFrame Frame;
    bool Enabled = true;
    std::function<void(TQRPrintable&, TQRPrintArgs&)> OnPrint;

    // The text and value this element prints now.
    virtual void Evaluate(TQRPrintArgs& args) const = 0;
    virtual bool HasText() const { return true; }

protected:
    friend class TQRBand;
    TQRBand* band_ = nullptr;
};

class TQRLabel : public TQRPrintable {
public:
    QString Caption;
    void Evaluate(TQRPrintArgs& args) const override;
};

// A field of the report's data set (or of its own), shown as the field displays it (through
// its OnGetText).
class TQRDBText : public TQRPrintable {
public:
    QString DataField;
    TDataSet* DataSet = nullptr;
    void Evaluate(TQRPrintArgs& args) const override;
};

// An expression: fields (bare or in square brackets), numbers, 'texts', + - * / and
// parentheses, PAGENUMBER, COLUMNNUMBER, REPORTTITLE, DATE, TIME, Sum(x), Count. A sum runs
// over the records printed since the element last printed when it is in a group footer or
// ResetAfterPrint is set, else over the whole report so far. Sums are exact; one beyond the
// range of money stops the report with ERangeError in Russian. Mask is a number picture
// ("#,##0.00"); without one money shows as currency.
class TQRExpr : public TQRPrintable {
public:
    TQRExpr();
    ~TQRExpr() override;
    QString Expression() const { return expression_; }
    // Raises EQRError in Russian for an expression it cannot read.
    void SetExpression(const QString& text);
    bool ResetAfterPrint = false;
    QString Mask;
    void Evaluate(TQRPrintArgs& args) const override;

    // For the report: adds the current record to the sums; starts them again.
    void Accumulate() const;
    void ResetSums() const;

private:
    QString expression_;
    std::unique_ptr<TQRExprNode> root_;
};

class TQRSysData : public TQRPrintable {
public:
    enum Data { qrsDate, qrsTime, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailNo };
    Data Kind = qrsDate;
    QString Text;  // printed before the data
    void Evaluate(TQRPrintArgs& args) const override;
};

class TQRShape : public TQRPrintable {
public:
    enum Shape { qrsRectangle, qrsHorLine, qrsVertLine };
    Shape Kind = qrsRectangle;
    QColor PenColor = Qt::black;
    double PenWidthMm = 0.2;
    // The rectangle's filling; none when invalid.
    QColor Brush;
    void Evaluate(TQRPrintArgs& args) const override;
    bool HasText() const override { return false; }
};

class TQRImage : public TQRPrintable {
public:
    QImage Picture;
    // Fills the element's rectangle; otherwise keeps the picture's proportions.
    bool Stretch = false;
    void Evaluate(TQRPrintArgs& args) const override;
    bool HasText() const override { return false; }
};

// A band: a strip of the page printed for its occasion (the title once, a detail per record,
// ...). A band with a child prints the child right after itself.
class TQRBand {
public:
    TQRBand(TQuickRep* report, TQRBandType type, const QString& name);
    ~TQRBand();

    TQuickRep* Report() const { return report_; }
    TQRBandType BandType() const { return type_; }
    QString Name() const { return name_; }

    double Height = 8;
    bool Enabled = true;
    // The background; white (the paper) paints nothing.
    QColor Color = Qt::white;
    TQRFrame Frame;
    // The report's font when not set.
    std::optional<QFont> Font;
    // Grows with the elements that stretch; otherwise keeps its height and clips them.
    bool Stretch = true;
    // Page header: also on the first page. Page footer: also on the last page.
    bool PrintOnFirstPage = true;
    bool PrintOnLastPage = true;
    // Group header: the expression whose change starts a group, the footer that ends it, and
    // whether the header prints again on a page (or column) that starts inside the group.
    QString Expression;
    TQRBand* FooterBand = nullptr;
    bool RepeatOnNewPage = true;
    // Before each printing: may change the band's elements or refuse the printing.
    std::function<void(TQRBand&, bool& print)> BeforePrint;

    template <class T>
    T* Add(const QString& name = {}) {
        auto element = std::make_unique<T>();
        element->Name = name;
        element->band_ = this;
        T* raw = element.get();
        elements_.push_back(std::move(element));
        return raw;
    }
    TQRLabel* AddLabel(const QString& caption, double left, double top, double width,
                       double height);
    TQRDBText* AddDBText(const QString& field, double left, double top, double width,
                         double height);
    TQRExpr* AddExpr(const QString& expression, double left, double top, double width,
                     double height);
    const std::vector<std::unique_ptr<TQRPrintable>>& Elements() const { return elements_; }
    TQRPrintable* FindElement(const QString& name) const;
    void ClearElements() { elements_.clear(); }

    // The child band, made on first use (named after this band with "Child").
    TQRBand* ChildBand() const { return child_; }
    TQRBand* AddChild(const QString& name = {});
    QFont EffectiveFont() const;

private:
    TQuickRep* report_;
    TQRBandType type_;
    QString name_;
    std::vector<std::unique_ptr<TQRPrintable>> elements_;
    TQRBand* child_ = nullptr;
};

// Text measures in millimetres, the same on every device.
namespace QRMeasure {
double LineHeight(const QFont& font);
double TextWidth(const QFont& font, const QString& text);
// Whether a text fits a width (quicker than measuring it when it is short).
bool Fits(const QFont& font, const QString& text, double width);
// The lines a text takes in a width: broken at line breaks, then between words, and inside a
// word longer than the width.
QStringList Wrap(const QFont& font, const QString& text, double width);
}  // namespace QRMeasure

// A report: page settings, bands and a data set, rendered into a document of pages. Render
// does it at once (also without any window); Start does it in chunks on the event loop and
// tells PageReady as pages are done, Progress (1..99, then 100) and Finished or Failed; Cancel
// stops it. The data set is read on the calling (user-interface) thread, inside one read
// snapshot of its database, and is left on the record it was on.
class TQuickRep : public QObject {
    Q_OBJECT
public:
    explicit TQuickRep(QObject* parent = nullptr);
    ~TQuickRep() override;

    TQRPageSettings Page;
    QFont Font;
    QString ReportTitle;
    TDataSet* DataSet = nullptr;
    // Without a data set: asked before each detail line; true prints one more.
    std::function<bool(TQuickRep&)> OnNeedData;
    // After the document is complete.
    std::function<void(TQuickRep&)> AfterPreview;

    TQRBand* CreateBand(TQRBandType type, const QString& name);
    // A group header on an expression, with its footer (none when footerName is empty).
    TQRBand* CreateGroup(const QString& name, const QString& expression,
                         const QString& footerName = {});
    TQRBand* FindBand(const QString& name) const;
    QList<TQRBand*> Bands() const;
    void RemoveBands();

    // Renders the whole report now and returns its document; raises what rendering raised.
    std::shared_ptr<TQRDocument> Render();
    // Starts rendering on the event loop; the document grows page by page.
    std::shared_ptr<TQRDocument> Start();
    void Cancel();
    bool Rendering() const { return state_ != nullptr; }
    // The document of the last rendering.
    std::shared_ptr<TQRDocument> Document() const { return document_; }

    // While rendering: the page (from 1) and column (from 1) being filled, the moment the
    // rendering began (what the date and time elements print), the detail lines so far.
    int PageNumber() const { return page_; }
    int ColumnNumber() const { return column_; }
    QDateTime PrintTime() const { return printTime_; }
    int DetailNumber() const { return detailNo_; }

signals:
    void PageReady(int pageCount);
    void Progress(int percent);
    void Finished();
    void Failed(const QString& message);

private:
    struct State;
    friend struct State;
    void runChunk();
    void finish(bool ok, const QString& message);

    std::vector<std::unique_ptr<TQRBand>> bands_;
    std::shared_ptr<TQRDocument> document_;
    std::unique_ptr<State> state_;
    int page_ = 0;
    int column_ = 1;
    int detailNo_ = 0;
    QDateTime printTime_;
};
