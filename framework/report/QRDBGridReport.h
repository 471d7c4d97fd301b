#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/report/QuickRep.h"

class TrDBGrid;
class TQRDBGridReport;

// The settings of one band of a grid report.
class TrQRBand {
public:
    explicit TrQRBand(TQRDBGridReport* owner = nullptr);
    TrQRBand& operator=(const TrQRBand& other);
    TrQRBand(const TrQRBand& other) = delete;

    // The band's text, one printed line per non-blank line.
    QStringList Value;
    TAlignment Alignment = TAlignment::taCenter;
    QColor Color = Qt::white;
    TQRFrame Frame;
    // Each line is an expression of the report (such as "REPORTTITLE") instead of a text.
    bool ValueAsExpr = false;

    QFont Font() const;
    // Changing the font clears ParentFont.
    void SetFont(const QFont& font);
    bool ParentFont() const { return parentFont_; }
    // Set back to true, the font is the report's again.
    void SetParentFont(bool value);

private:
    TQRDBGridReport* owner_;
    QFont font_;
    bool parentFont_ = true;
};

enum TPrintGridLines { glVertical, glHorizontal, glBoth, glNone };

// Prints what a data grid shows: a report built at run time from the grid's columns (titles,
// widths, alignment, fonts) and its data set, with title, page header, page footer and summary
// from its own settings, previewed in the preview window.
class TQRDBGridReport : public QObject {
    Q_OBJECT
public:
    explicit TQRDBGridReport(QObject* parent = nullptr);
    ~TQRDBGridReport() override;

    TQRPageSettings Page;
    // After the layout is built, before previewing.
    std::function<void(TQRDBGridReport&)> BeforePrint;
    bool AutoStretch = false;
    TPrintGridLines PrintGridLines = glBoth;
    bool SelectedRecordsOnly = false;
    bool UseGridSettings = true;
    QString ReportTitle;
    QFont Font;
    TrQRBand Title, PageHeader, ColumnHeader, Detail, PageFooter, Summary;

    TrDBGrid* DBGrid() const;
    // The grid is forgotten when it is destroyed.
    void SetDBGrid(TrDBGrid* grid);
    TQuickRep* Report() const { return report_.get(); }

    // Builds the report's layout; false (nothing built) without a grid, its data source or
    // data set.
    bool BuildLayout();
    // Builds and previews modally, the data set's controls disabled meanwhile; the grid's
    // current record is the same afterwards.
    void Preview();
    // The same with printing instead of previewing.
    void Print();
    // Builds and renders at once, without any window; null when nothing was built.
    std::shared_ptr<TQRDocument> Render();

private:
    double toMm(int pixels) const;
    void lineStack(TQRBand* band, const TrQRBand& settings, double top, bool addHeight = true);
    void applyBand(TQRBand* band, const TrQRBand& settings);
    void run(const std::function<void()>& work);

    QPointer<TrDBGrid> grid_;
    std::unique_ptr<TQuickRep> report_;
};
