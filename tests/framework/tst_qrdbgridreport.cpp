// The grid report built from a real grid over a Firebird table: its columns become titles and
// data fields in millimetres (those that do not fit left out), the line stacks of the bands,
// the grid lines options, selected records only, the grid's record kept; a grid without a data
// set prints nothing; an MDI child's report is what the frame's print command previews, titled
// with the window's caption.
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <QLabel>
#include <QMdiArea>
#include <QSignalSpy>
#include "framework/db/DBGridColumns.h"
#include "framework/db/rDBGrid.h"
#include "framework/mdi/MDI.h"
#include "framework/mdi/MainMDI.h"
#include "framework/report/QRDBGridReport.h"
#include "framework/report/QRPreview.h"
#include "framework/ui/Application.h"
#include "framework/ui/MenuItem.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

namespace {

// Picks a band's items by position: the top left corner must lie in the band's rectangle grown by
// 0.01 mm, so rounding on an edge loses nothing. Neighbouring bands share an edge, so a text must
// also carry the band's row; other kinds have no such check and may match two bands.
QList<const TQRItem*> itemsOf(const TQRPage& page, const TQRBandMark& band, TQRItem::Kind kind) {
    QList<const TQRItem*> result;
    for (const TQRItem& item : page.items) {
        if (item.kind == kind &&
            band.rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(item.rect.topLeft()) &&
            (kind != TQRItem::Text || item.row == band.row)) {
            // The pointers lead into page.items, so the page's document must outlive the result.
            result << &item;
        }
    }
    return result;
}

// Texts come in the order in which the page holds its items, and the callers compare whole lists
// in that order.
QStringList textsOf(const TQRPage& page, const TQRBandMark& band) {
    QStringList texts;
    for (const TQRItem* item : itemsOf(page, band, TQRItem::Text)) {
        texts << item->text;
    }
    return texts;
}

}  // namespace

// Each test, and each row of gridLines, works on its own database: init() connects it, openGrid()
// fills it and chains table, source and grid, and cleanup() takes the chain apart. The reports are
// locals of the tests, so they are gone before the grid they refer to.
class TestQRDBGridReport : public QObject {
    Q_OBJECT

    ModuleHandle library_ = 0;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<TrDBGrid> grid_;

    // Divisions 1..n shown in a grid: number (96 px), name (192 px), type (960 px: too wide).
    void openGrid(int n = 5) {
        Exec(*db_, QStringLiteral(
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (:I, 'B', :I, "
                       "'Подразделение ' || :I); I = I + 1; END END")
                       .arg(n));
        table_ = std::make_unique<TTable>();
        table_->SetName(QStringLiteral("Divisions"));
        table_->SetDatabase(db_.get());
        table_->SetTableName(QStringLiteral("DIVISION"));
        // Hidden and given no grid column; the tests use it to place the table on a record and to
        // see later which record is current.
        table_->AddField(QStringLiteral("DIVID"), TFieldType::ftInteger)->SetVisible(false);
        table_->AddField(QStringLiteral("TYPE"), TFieldType::ftString, 1);
        table_->AddField(QStringLiteral("DIVNUMBER"), TFieldType::ftInteger);
        TField* name = table_->AddField(QStringLiteral("NAME"), TFieldType::ftString, 80);
        // The marks are added only to the displayed text, so finding them in the report proves
        // that it prints what the grid shows and not the stored value.
        name->OnGetText = [](TField& f, QString& text, bool) { text = "«" + f.AsString() + "»"; };
        table_->Open();
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
        grid_ = std::make_unique<TrDBGrid>();
        grid_->SetDataSource(source_.get());
        grid_->resize(600, 300);
        TDBGridColumns& columns = grid_->Columns();
        // At 96 dots per inch the widths are 25.4, 50.8 and 254 mm. The first two end at 10 + 25.4
        // + 50.8 = 86.2 mm, while the third would end at 340.2 mm, far beyond a sheet 210 mm wide.
        TColumn* number = columns.Add(QStringLiteral("DIVNUMBER"));
        number->SetWidth(96);
        number->SetTitleCaption(QStringLiteral("Номер"));
        number->SetAlignment(TAlignment::taRightJustify);
        TColumn* title = columns.Add(QStringLiteral("NAME"));
        title->SetWidth(192);
        title->SetTitleCaption(QStringLiteral("Наименование"));
        title->SetTitleAlignment(TAlignment::taCenter);
        columns.Add(QStringLiteral("TYPE"))->SetWidth(960);
    }

private slots:
    void initTestCase() { library_ = AppTest::StartProgramTests(); }
    void cleanupTestCase() { FreeResourceLibrary(library_); }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        TestLedger::Connect(*db_, TestLedger::FreshCopy(*dir_));
    }

    void cleanup() {
        // The responders capture locals of the test by reference, so none may stay set after it.
        // This also runs when a failed check has left the test early.
        SetModalPreviewResponder(nullptr);
        // Users go before what they use: the grid points to the source, the source to the table,
        // the table to the database, whose file needs the directory.
        grid_.reset();
        source_.reset();
        table_.reset();
        db_.reset();
        dir_.reset();
    }

    // The layout in millimetres: the columns that fit, their titles and fields, the line
    // stacks of the title, page header, footer (with the date) and summary.
    void layout() {
        openGrid();
        TQRDBGridReport report;
        report.SetDBGrid(grid_.get());
        report.ReportTitle = QStringLiteral("Подразделения");
        report.PageHeader.Value = QStringList{"REPORTTITLE", "  "};
        // The lines are evaluated as expressions: REPORTTITLE gives the report's title, and the
        // blank second line adds neither a text nor height to the band.
        report.PageHeader.ValueAsExpr = true;
        report.Title.Value = QStringList{"", "первая строка", "вторая строка"};
        report.Title.Alignment = TAlignment::taLeftJustify;
        report.Summary.Value = QStringList{"Конец"};
        report.PageFooter.Value = QStringList{"Подпись"};
        bool before = false;
        // Runs inside Render() once the bands exist: page header, title, column header, detail,
        // page footer and summary. If it were not called, before would stay false.
        report.BeforePrint = [&](TQRDBGridReport& r) { before = r.Report()->Bands().size() == 6; };
        const auto doc = report.Render();
        QVERIFY(doc);
        QVERIFY(before);
        QCOMPARE(doc->PageCount(), 1);
        const TQRPage& page = doc->Pages[0];
        // The unit of the heights below: one line of the font plus 1 mm. The column header has
        // half a millimetre more.
        const double lineH = QRMeasure::LineHeight(report.Font) + 1;
        const TQRBandMark header = page.BandsNamed("PageHeader").first();
        QCOMPARE(textsOf(page, header), QStringList{"Подразделения"});
        QVERIFY(qAbs(header.rect.height() - lineH) < 1e-9);
        const TQRBandMark title = page.BandsNamed("Title").first();
        QCOMPARE(textsOf(page, title),
                 (QStringList{"Подразделения", "первая строка", "вторая строка"}));
        QVERIFY(qAbs(title.rect.height() - 3 * lineH) < 1e-9);
        const TQRBandMark columns = page.BandsNamed("ColumnHeader").first();
        QVERIFY(qAbs(columns.rect.height() - (lineH + 0.5)) < 1e-9);
        QCOMPARE(textsOf(page, columns), (QStringList{"Номер", "Наименование"}));
        const auto cells = itemsOf(page, columns, TQRItem::Text);
        // Texts keep half a millimetre off the cell lines.
        QCOMPARE(cells[0]->rect.left(), 10.5);
        // 96 px are 25.4 mm; less 0.5 mm on either side that leaves 24.4.
        QVERIFY(qAbs(cells[0]->rect.width() - 24.4) < 1e-9);
        // Left margin 10, first column 25.4, inset 0.5: 35.9 mm.
        QVERIFY(qAbs(cells[1]->rect.left() - 35.9) < 1e-9);
        QCOMPARE(cells[1]->align, int(Qt::AlignHCenter));
        const auto details = page.BandsNamed("Detail");
        QCOMPARE(details.size(), 5);
        QVERIFY(qAbs(details[0].rect.height() - lineH) < 1e-9);
        QCOMPARE(textsOf(page, details[2]), (QStringList{"3", "«Подразделение 3»"}));
        QCOMPARE(itemsOf(page, details[2], TQRItem::Text).first()->align, int(Qt::AlignRight));
        const TQRBandMark footer = page.BandsNamed("PageFooter").first();
        const QStringList footerTexts = textsOf(page, footer);
        QCOMPARE(footerTexts.size(), 2);
        QCOMPARE(footerTexts[0], QStringLiteral("Подпись"));
        // The moment of printing is not known here, so the text is only parsed back in the format
        // of the default locale.
        QVERIFY(QLocale().toDateTime(footerTexts[1], QLocale::ShortFormat).isValid());
        QCOMPARE(itemsOf(page, footer, TQRItem::Text).last()->align, int(Qt::AlignRight));
        // A sheet 297 mm high less the bottom margin of 10.
        QVERIFY(qAbs(footer.rect.bottom() - 287) < 1e-9);
        QCOMPARE(textsOf(page, page.BandsNamed("Summary").first()), QStringList{"Конец"});
        // Without page header lines there is no page header band.
        report.PageHeader.Value.clear();
        // The same report object is rendered again, so the layout has to follow the changed
        // settings and not keep the earlier band.
        QCOMPARE(report.Render()->Pages[0].BandsNamed("PageHeader").size(), 0);
    }

    // Which cell lines print.
    void gridLines_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("titleLines");
        QTest::addColumn<int>("dataLines");
        // Two columns: horizontal ones at top and bottom of each title and below each field;
        // vertical ones at each right edge and the first left edge.
        QTest::newRow("both") << int(glBoth) << 4 + 3 << 2 + 3;
        // The counts rest on two columns, as TYPE does not fit: 2 lines for each of 2 titles, 1
        // for each of 2 fields.
        QTest::newRow("horizontal") << int(glHorizontal) << 4 << 2;
        QTest::newRow("vertical") << int(glVertical) << 3 << 3;
        QTest::newRow("none") << int(glNone) << 0 << 0;
    }
    void gridLines() {
        QFETCH(int, lines);
        QFETCH(int, titleLines);
        QFETCH(int, dataLines);
        openGrid(2);
        TQRDBGridReport report;
        report.SetDBGrid(grid_.get());
        report.PrintGridLines = TPrintGridLines(lines);
        const auto doc = report.Render();
        const TQRPage& page = doc->Pages[0];
        const TQRBandMark header = page.BandsNamed("ColumnHeader").first();
        const TQRBandMark detail = page.BandsNamed("Detail").first();
        // A line belongs to the band whose height holds it: the header's bottom line lies on
        // the first detail's top edge, where no line of the detail lies.
        int inHeader = 0, inDetail = 0;
        constexpr double e = 1e-9;
        for (const TQRItem& item : page.items) {
            if (item.kind != TQRItem::Line) {
                continue;
            }
            // A line's rectangle may have a negative height, so the ends are put in order first.
            const double top = std::min(item.rect.top(), item.rect.bottom());
            const double bottom = std::max(item.rect.top(), item.rect.bottom());
            inHeader += top >= header.rect.top() - e && bottom <= header.rect.bottom() + e;
            // The last condition drops a horizontal line lying on the detail's top edge: it passes
            // the first two, but belongs to the header. A vertical line of the detail ends lower
            // and is counted.
            inDetail += top >= detail.rect.top() - e && bottom <= detail.rect.bottom() + e &&
                        bottom > detail.rect.top() + e;
        }
        QCOMPARE(inHeader, titleLines);
        QCOMPARE(inDetail, dataLines);
    }

    // Selected records only: the rows selected in the grid; none selected leaves the headers
    // and footer alone.
    void selectedRecordsOnly() {
        openGrid(6);
        TQRDBGridReport report;
        report.SetDBGrid(grid_.get());
        report.SelectedRecordsOnly = true;
        QItemSelectionModel* selection = grid_->selectionModel();
        QVERIFY(selection);
        // Drops any selection made while the grid was opened, so the first rendering really has
        // none.
        selection->clearSelection();
        auto doc = report.Render();
        QCOMPARE(doc->Pages[0].BandsNamed("Detail").size(), 0);
        QCOMPARE(doc->Pages[0].BandsNamed("ColumnHeader").size(), 1);
        QCOMPARE(doc->Pages[0].BandsNamed("PageFooter").size(), 1);
        for (int row : {1, 4}) {
            // Rows widens the one cell to its whole record, and Select without clearing keeps the
            // row chosen before. Rows count from 0, so 1 and 4 are the divisions 2 and 5.
            selection->select(grid_->model()->index(row, 1),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        doc = report.Render();
        const TQRPage& page = doc->Pages[0];
        const auto details = page.BandsNamed("Detail");
        QCOMPARE(details.size(), 2);
        QCOMPARE(textsOf(page, details[0]).first(), QStringLiteral("2"));
        QCOMPARE(textsOf(page, details[1]).first(), QStringLiteral("5"));
    }

    // Growing fields and the grid's record kept after rendering and after previewing.
    void autoStretchAndPosition() {
        openGrid(4);
        // Twelve times six characters make 72, within the field's 80 but too long for one line of
        // a 50.8 mm column.
        Exec(*db_, QStringLiteral("UPDATE DIVISION SET NAME = '%1' WHERE DIVID = 2")
                       .arg(QStringLiteral("очень ").repeated(12)));
        // The update went past the table by direct SQL, so its records are read anew before one is
        // located.
        table_->Refresh();
        // The third of four: a report that left the table on its first or last record would be
        // caught.
        table_->Locate(QStringLiteral("DIVID"), {3});
        TQRDBGridReport report;
        report.SetDBGrid(grid_.get());
        report.AutoStretch = true;
        const auto doc = report.Render();
        const auto details = doc->Pages[0].BandsNamed("Detail");
        QVERIFY(details[1].rect.height() > 2 * details[0].rect.height());
        QCOMPARE(details[2].rect.top(), details[1].rect.bottom());
        QCOMPARE(table_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 3);
        QVERIFY(!table_->ControlsDisabled());

        int shown = 0;
        SetModalPreviewResponder([&](TrNewQRPreview& w) {
            // The table's controls stay disabled while the preview is open, and must be enabled
            // again once Preview() returns.
            QVERIFY(table_->ControlsDisabled());
            QSignalSpy done(report.Report(), &TQuickRep::Finished);
            if (report.Report()->Rendering()) {
                QVERIFY(done.wait(30000));
            }
            // Read after the rendering has finished. A check failing above leaves only this
            // lambda, but shown then stays 0 and the test fails below.
            shown = w.QRPreview1->PageCount();
        });
        report.Preview();
        QCOMPARE(shown, 1);
        QCOMPARE(table_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 3);
        QVERIFY(!table_->ControlsDisabled());
    }

    // A grid without a data set behind it prints nothing and shows no preview.
    void nothingWithoutDataSet() {
        TrDBGrid grid;
        TQRDBGridReport report;
        // Three stages, each with nothing to print: no grid, a grid without a source, a source
        // without a data set.
        QVERIFY(!report.BuildLayout());
        report.SetDBGrid(&grid);
        QVERIFY(!report.BuildLayout());
        TDataSource empty;
        grid.SetDataSource(&empty);
        QVERIFY(!report.BuildLayout());
        bool previewed = false;
        SetModalPreviewResponder([&](TrNewQRPreview&) { previewed = true; });
        report.Preview();
        QVERIFY(!previewed);
        QVERIFY(!ExistingQRPreviewWindow());
        QVERIFY(!report.Render());
        // A destroyed grid is forgotten.
        auto* gone = new TrDBGrid;
        report.SetDBGrid(gone);
        delete gone;
        // The report does not own its grid, and after the deletion returns null instead of a
        // dangling pointer.
        QVERIFY(!report.DBGrid());
    }

    // The MDI child's report: the frame's print command previews it; the page header and the
    // title print the window's caption; the grid's record stays.
    void mdiChildPrintCommand() {
        openGrid(3);
        // Declared before the frame, so it outlives it.
        ScopedSettingsHome home;
        Application::SetTitle("Синтетический учет");
        TMainFormMDI frame;
        frame.resize(900, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* child = new TFormMDI;
        child->setWindowTitle(QStringLiteral("Подразделения учета"));
        child->DataSource->SetDataSet(table_.get());
        // The caption is the one of the child's last activation.
        auto* other = new TFormMDI;
        // The title was set after the child was made. Going to the other window and back gives the
        // child a later activation, at which the report takes the new caption.
        frame.MDIArea->setActiveSubWindow(other);
        // Activation may arrive through the event loop, so the state is polled.
        QTRY_COMPARE(frame.ActiveChild(), other);
        frame.MDIArea->setActiveSubWindow(child);
        QTRY_COMPARE(frame.ActiveChild(), child);
        QTRY_COMPARE(frame.GridReport(), child->QRDBGridReport1);
        QVERIFY(frame.APrintGrid->isEnabled());
        QCOMPARE(child->QRDBGridReport1->DBGrid(), child->DBGrid1);
        table_->Locate(QStringLiteral("DIVID"), {2});
        QStringList header, title;
        SetModalPreviewResponder([&](TrNewQRPreview& w) {
            TQuickRep* report = child->QRDBGridReport1->Report();
            if (report->Rendering()) {
                QSignalSpy done(report, &TQuickRep::Finished);
                QVERIFY(done.wait(30000));
            }
            const TQRPage& page = w.QRPreview1->Current->Document->Pages[0];
            // Copied out as strings while the preview and its document exist; the comparisons
            // follow after the window has been dealt with. Without a preview both lists would stay
            // empty and fail them.
            header = textsOf(page, page.BandsNamed("PageHeader").first());
            title = textsOf(page, page.BandsNamed("Title").first());
            QCOMPARE(w.LabelTitle->text(), QStringLiteral("Подразделения учета"));
        });
        frame.APrintGrid->trigger();
        QCOMPARE(header, QStringList{"Подразделения учета"});
        QCOMPARE(title, QStringList{"Подразделения учета"});
        QCOMPARE(table_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 2);
        other->close();
        child->close();
        // With both children closed there is no grid to print, so the command has to be disabled
        // together with the report.
        QTRY_VERIFY(!frame.GridReport());
        QVERIFY(!frame.APrintGrid->isEnabled());
    }
};

// Makes the application object that widgets need and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestQRDBGridReport)
#include "tst_qrdbgridreport.moc"
