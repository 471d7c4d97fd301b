/*
 * Turns the visible setup of a data grid into a banded report and then previews, prints or renders
 * it. Preview, Print and Render all go through run(), which has BuildLayout() rebuild the bands,
 * saves the data set's position, does the work and puts the position back. BuildLayout() reads the
 * grid's columns and the band settings anew each time, so changes made between two calls take
 * effect at the next one. The TrQRBand settings follow the report's font until they are given one
 * of their own.
 */
#include "framework/report/QRDBGridReport.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>

#include "framework/db/DBGridColumns.h"
#include "framework/db/rDBGrid.h"
#include "framework/report/QRPreview.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

// Reads the owner's Font, which must already be constructed. TQRDBGridReport ensures this by
// declaring Font ahead of its bands, because members are initialised in declaration order.
TrQRBand::TrQRBand(TQRDBGridReport* owner) : owner_(owner) {
    if (owner_) {
        font_ = owner_->Font;
    }
}

// The owner is left out on purpose of the copied state: a band assigned from another report still
// takes its inherited font from the report it belongs to.
TrQRBand& TrQRBand::operator=(const TrQRBand& other) {
    Value = other.Value;
    Alignment = other.Alignment;
    Color = other.Color;
    Frame = other.Frame;
    ValueAsExpr = other.ValueAsExpr;
    font_ = other.font_;
    parentFont_ = other.parentFont_;
    return *this;
}

// While the font is inherited it is read from the owner at each call, so a later change of the
// report's Font is seen without touching the band. A band without an owner uses its own copy.
QFont TrQRBand::Font() const {
    return parentFont_ && owner_ ? owner_->Font : font_;
}

void TrQRBand::SetFont(const QFont& font) {
    font_ = font;
    parentFont_ = false;
}

// Passing false switches to the font last stored in the band, which can differ from the report's
// present one.
void TrQRBand::SetParentFont(bool value) {
    parentFont_ = value;
    if (value && owner_) {
        font_ = owner_->Font;
    }
}

TQRDBGridReport::TQRDBGridReport(QObject* parent)
    : QObject(parent),
      Font(QStringLiteral("Arial"), 10),
      Title(this),
      PageHeader(this),
      ColumnHeader(this),
      Detail(this),
      PageFooter(this),
      Summary(this),
      report_(std::make_unique<TQuickRep>()) {}

TQRDBGridReport::~TQRDBGridReport() = default;

TrDBGrid* TQRDBGridReport::DBGrid() const {
    return grid_;
}

void TQRDBGridReport::SetDBGrid(TrDBGrid* grid) {
    grid_ = grid;
}

// Uses the grid's own resolution so that printed widths match the screen. At 96 dpi a column of
// 120 pixels gives 120 / (96 / 25.4) = 31.75 mm; 96 is also assumed when there is no grid.
double TQRDBGridReport::toMm(int pixels) const {
    const double dpi = grid_ ? grid_->logicalDpiY() : 96;
    return pixels / (dpi / 25.4);
}

void TQRDBGridReport::applyBand(TQRBand* band, const TrQRBand& settings) {
    band->Color = settings.Color;
    band->Frame = settings.Frame;
    band->Font = settings.Font();
}

// Places the non-blank lines one below another from top on; a blank line is skipped and takes no
// space. With addHeight the band ends where the last line ends: two lines of 5 mm from top 0 give
// a height of 10, and no lines give a height equal to top.
void TQRDBGridReport::lineStack(TQRBand* band, const TrQRBand& settings, double top,
                                bool addHeight) {
    const double lineH = QRMeasure::LineHeight(settings.Font()) + 1;
    const double width = band->BandType() == TQRBandType::rbTitle ||
                                 band->BandType() == TQRBandType::rbPageHeader ||
                                 band->BandType() == TQRBandType::rbPageFooter ||
                                 band->BandType() == TQRBandType::rbSummary
                             ? Page.PrintableWidth()
                             : Page.ColumnWidth();
    double y = top;
    for (const QString& raw : settings.Value) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        TQRPrintable* element;
        if (settings.ValueAsExpr) {
            element = band->AddExpr(line, 0, y, width, lineH);
        } else {
            element = band->AddLabel(line, 0, y, width, lineH);
        }
        element->Alignment = settings.Alignment;
        y += lineH;
    }
    if (addHeight) {
        band->Height = y;
    }
}

bool TQRDBGridReport::BuildLayout() {
    TDataSet* dataSet = grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : nullptr;
    if (!report_ || !dataSet) {
        return false;
    }
    TQuickRep& r = *report_;
    // The report object is reused between calls, so the earlier bands must go first or each build
    // would add a second set.
    r.RemoveBands();
    r.Page = Page;
    r.Font = Font;
    r.ReportTitle = ReportTitle;
    r.DataSet = dataSet;

    const auto hasLine = [](const TrQRBand& b) {
        return std::any_of(b.Value.begin(), b.Value.end(),
                           [](const QString& s) { return !s.trimmed().isEmpty(); });
    };
    // The page header band is created only when it has something to print, whereas the other bands
    // are always created.
    if (hasLine(PageHeader)) {
        TQRBand* band = r.CreateBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
        applyBand(band, PageHeader);
        lineStack(band, PageHeader, 0);
    }
    TQRBand* title = r.CreateBand(TQRBandType::rbTitle, QStringLiteral("Title"));
    applyBand(title, Title);
    double top = 0;
    if (!ReportTitle.isEmpty()) {
        const double lineH = QRMeasure::LineHeight(Title.Font()) + 1;
        title->AddLabel(ReportTitle, 0, 0, Page.PrintableWidth(), lineH)->Alignment =
            Title.Alignment;
        top = lineH;
    }
    lineStack(title, Title, top);

    TQRBand* header = r.CreateBand(TQRBandType::rbColumnHeader, QStringLiteral("ColumnHeader"));
    applyBand(header, ColumnHeader);
    header->Height = QRMeasure::LineHeight(ColumnHeader.Font()) + 1.5;
    TQRBand* detail = r.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
    applyBand(detail, Detail);
    detail->Height = QRMeasure::LineHeight(Detail.Font()) + 1;
    // The selection is turned into bookmarks now, so later changes in the grid don't affect this
    // layout. With nothing selected the list is empty and no detail row prints.
    if (SelectedRecordsOnly) {
        QList<TBookmark> selected;
        if (grid_->selectionModel() && grid_->DataModel()) {
            QList<int> rows;
            for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes()) {
                // A selected row yields one index per selected cell, so repeated row numbers are
                // dropped.
                if (!rows.contains(index.row())) {
                    rows << index.row();
                }
            }
            for (int row : rows) {
                selected << grid_->DataModel()->RowBookmark(row);
            }
        }
        detail->BeforePrint = [selected, dataSet](TQRBand&, bool& print) {
            print = selected.contains(dataSet->GetBookmark());
        };
    }

    const bool horizontal = PrintGridLines == glHorizontal || PrintGridLines == glBoth;
    const bool vertical = PrintGridLines == glVertical || PrintGridLines == glBoth;
    const double bandWidth = Page.ColumnWidth();
    double x = 0;
    const TDBGridColumns& columns = grid_->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TColumn* column = columns[i];
        const double width = toMm(column->Width());
        // Columns stop at the first one that does not fit, and those after it are left out even if
        // narrower. With 190 mm available and widths 80, 80 and 40, the third would end at 200, so
        // two are printed. The tiny tolerance keeps rounding errors from dropping a column that
        // fits exactly.
        if (x + width > bandWidth + 1e-9) {
            break;
        }
        TQRLabel* caption = header->AddLabel(column->TitleCaption(), x, 0, width, header->Height);
        caption->Alignment = column->TitleAlignment();
        TQRDBText* data = detail->AddDBText(column->FieldName(), x, 0, width, detail->Height);
        data->Alignment = column->Alignment();
        data->AutoStretch = AutoStretch;
        data->WordWrap = AutoStretch;
        // Set after the band's own font, so the grid's column fonts win over ColumnHeader and
        // Detail.
        if (UseGridSettings) {
            caption->Font = column->TitleFont();
            data->Font = column->Font();
        }
        // Data cells draw only their bottom line, since the top line is already the bottom of the
        // row or caption above.
        if (horizontal) {
            caption->Frame.DrawTop = caption->Frame.DrawBottom = true;
            data->Frame.DrawBottom = true;
        }
        if (vertical) {
            caption->Frame.DrawRight = data->Frame.DrawRight = true;
            // Only the first column needs a left line; each other one uses the right line of its
            // neighbour.
            if (i == 0) {
                caption->Frame.DrawLeft = data->Frame.DrawLeft = true;
            }
        }
        x += width;
    }

    TQRBand* footer = r.CreateBand(TQRBandType::rbPageFooter, QStringLiteral("PageFooter"));
    applyBand(footer, PageFooter);
    lineStack(footer, PageFooter, 0);
    const double lineH = QRMeasure::LineHeight(PageFooter.Font()) + 1;
    // The date goes below the footer's own lines: lineStack() has just set Height to where they
    // end. Only then is Height increased to make room for it.
    footer
        ->AddLabel(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat), 0,
                   footer->Height, Page.PrintableWidth(), lineH)
        ->Alignment = TAlignment::taRightJustify;
    footer->Height += lineH;

    TQRBand* summary = r.CreateBand(TQRBandType::rbSummary, QStringLiteral("Summary"));
    applyBand(summary, Summary);
    lineStack(summary, Summary, 0);
    // Called last so that the callback can adjust finished bands. Such changes to bands last until
    // the next build, which recreates them.
    if (BeforePrint) {
        BeforePrint(*this);
    }
    return true;
}

// Does nothing when no layout could be built, so work() may rely on report_ having a data set. The
// guard also runs when work() throws: it stops a rendering still under way before moving the data
// set, and enables the controls last so that they don't follow the jump back.
void TQRDBGridReport::run(const std::function<void()>& work) {
    if (!BuildLayout()) {
        return;
    }
    TDataSet* dataSet = report_->DataSet;
    const TBookmark here = dataSet->GetBookmark();
    dataSet->DisableControls();
    const auto restore = qScopeGuard([&] {
        if (report_->Rendering()) {
            report_->Cancel();
        }
        // The exception must be caught here, because one leaving a scope guard's destructor would
        // end the program.
        try {
            if (!here.IsNull() && dataSet->Active() && dataSet->BookmarkValid(here)) {
                dataSet->GotoBookmark(here);
            }
        } catch (const Exception&) {
            // The record went away meanwhile: the grid stays where the data set is.
        }
        dataSet->EnableControls();
    });
    work();
}

void TQRDBGridReport::Preview() {
    run([this] { PreviewReportModal(*report_); });
}

void TQRDBGridReport::Print() {
    run([this] {
        const auto doc = report_->Render();
        PrintQRDocument(*doc, &report_->Page, 0, 0, 1);
    });
}

std::shared_ptr<TQRDocument> TQRDBGridReport::Render() {
    std::shared_ptr<TQRDocument> doc;
    run([&] { doc = report_->Render(); });
    return doc;
}
