// The framework's data grid on the demo ledger, offscreen: its columns between the grid and
// the data set (default columns of the visible fields, columns of its own for any field, in
// their order, kept while the data set is closed), titles, widths and colours, fixed columns
// that stay when the grid scrolls, row heights, auto width, the painting handlers (cell
// attributes, cell colours, drawing over a cell with the drawn row's values), the drawing
// options, and the viewer of memo and picture cells.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "framework/db/rDBGrid.h"
#include "framework/db/rDBGridCtlsForm.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/resources/ImageList.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/TestSupport.h"

using GridTest::Responders;

namespace {

QByteArray PngOf(const QColor& color, int width = 8, int height = 8) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList ModelFields(const TrDBGrid& grid) {
    QStringList names;
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        const TField* field = grid.DataModel()->ColumnField(c);
        names.append(field ? field->FieldName() : QStringLiteral("-"));
    }
    return names;
}

QStringList Titles(const TrDBGrid& grid) {
    QStringList titles;
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        titles.append(grid.model()->headerData(c, Qt::Horizontal).toString());
    }
    return titles;
}

// A pixel of about the colour inside a rectangle of an image (text is drawn smoothed).
bool HasColor(const QImage& image, const QRect& rect, const QColor& color) {
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 60 &&
                std::abs(pixel.green() - color.green()) < 60 &&
                std::abs(pixel.blue() - color.blue()) < 60) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class TestDBGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db_;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<TrDBGrid> grid_;

    // A grid of 600 × 300 showing a table of the demo ledger (or of `path`), opened.
    TrDBGrid& showTable(const QString& tableName, const QString& order,
                        const QString& path = QString()) {
        db_ = GridTest::Connect(path.isEmpty() ? GridTest::DemoLedger() : path);
        table_ = std::make_unique<TTable>();
        table_->SetName(tableName);
        table_->SetDatabase(db_.get());
        table_->SetTableName(tableName.toUpper());
        table_->SetIndexFieldNames(order);
        table_->Open();
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
        grid_ = std::make_unique<TrDBGrid>();
        grid_->resize(600, 300);
        grid_->SetDataSource(source_.get());
        grid_->show();
        if (!QTest::qWaitForWindowExposed(grid_.get())) {
            qWarning("the grid was not shown");
        }
        return *grid_;
    }

    // A ledger copy with a table of pictures, flags and notes: two rows, a red and a blue
    // picture, flags false and true, notes longer than a line.
    QString picturesLedger() {
        const QString path = GridTest::DemoLedgerCopy();
        auto db = GridTest::Connect(path);
        TestData::Exec(*db, QStringLiteral("CREATE TABLE PICTURES (ID INTEGER NOT NULL PRIMARY "
                                           "KEY, NAME VARCHAR(40), PHOTO BLOB SUB_TYPE 0, "
                                           "CHECKED BOOLEAN, NOTE BLOB SUB_TYPE TEXT)"));
        TTable pictures;
        pictures.SetDatabase(db.get());
        pictures.SetTableName(QStringLiteral("PICTURES"));
        pictures.SetIndexFieldNames(QStringLiteral("ID"));
        pictures.Open();
        const QList<QColor> colors = {Qt::red, Qt::blue};
        for (int i = 0; i < 2; ++i) {
            pictures.Append();
            pictures.FieldByName(QStringLiteral("ID"))->SetAsInteger(i + 1);
            pictures.FieldByName(QStringLiteral("NAME"))->SetAsString(colors[i].name());
            pictures.FieldByName(QStringLiteral("PHOTO"))->SetValue(PngOf(colors[i]));
            pictures.FieldByName(QStringLiteral("CHECKED"))->SetValue(i == 1);
            pictures.FieldByName(QStringLiteral("NOTE"))
                ->SetAsString(
                    QStringLiteral("Снимок склада номер %1 после ремонта крыши").arg(i + 1));
            pictures.Post();
        }
        return path;
    }

    QPoint cellCentre(int row, int column) const {
        return grid_->visualRect(grid_->model()->index(row, column)).center();
    }

private slots:
    void initTestCase() {
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        QVERIFY(!GridTest::DemoLedger().isEmpty());
    }

    void cleanup() {
        grid_.reset();
        source_.reset();
        table_.reset();
        db_.reset();
    }

    // Default columns are the visible fields; columns of its own show any field in their order,
    // also a hidden one, keep their titles while the data set is closed, and show empty cells
    // for a field the data set lacks; removing them all brings the default columns back.
    void columnsBetweenGridAndDataSet() {
        TrDBGrid& grid = showTable(QStringLiteral("Division"), QStringLiteral("DIVID"));
        const QStringList fields = {"DIVID", "TYPE", "DIVNUMBER", "NAME"};
        QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csDefault);
        QCOMPARE(ModelFields(grid), fields);
        QCOMPARE(Titles(grid), fields);
        QCOMPARE(grid.horizontalHeader()->sectionSize(3), grid.Columns()[3]->Width());

        table_->FieldByName(QStringLiteral("TYPE"))->SetVisible(false);
        table_->FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Название"));
        // The grid takes the fields anew when its data source shows the data set again.
        source_->SetDataSet(nullptr);
        source_->SetDataSet(table_.get());
        QCOMPARE(ModelFields(grid), (QStringList{"DIVID", "DIVNUMBER", "NAME"}));
        QCOMPARE(Titles(grid).last(), QStringLiteral("Название"));

        grid.Columns().BeginUpdate();
        grid.Columns().Add(QStringLiteral("NAME"));
        grid.Columns().Add(QStringLiteral("TYPE"))->SetTitleCaption(QStringLiteral("Тип"));
        grid.Columns().Add(QStringLiteral("GONE"));
        grid.Columns().EndUpdate();
        QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csCustomized);
        QCOMPARE(ModelFields(grid), (QStringList{"NAME", "TYPE", "-"}));
        QCOMPARE(Titles(grid), (QStringList{"Название", "Тип", "GONE"}));
        const QString type = TestData::Scalar(*db_,
                                              "SELECT FIRST 1 TYPE FROM DIVISION ORDER BY "
                                              "DIVID")
                                 .toString();
        QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), type);
        QCOMPARE(grid.model()->data(grid.model()->index(0, 2)).toString(), QString());

        table_->Close();
        QCOMPARE(grid.model()->columnCount(), 3);
        QCOMPARE(Titles(grid), (QStringList{"NAME", "Тип", "GONE"}));
        table_->Open();
        QCOMPARE(ModelFields(grid), (QStringList{"NAME", "TYPE", "-"}));
        QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), type);

        grid.Columns().Move(1, 0);
        QCOMPARE(ModelFields(grid), (QStringList{"TYPE", "NAME", "-"}));
        grid.Columns().Delete(2);
        QCOMPARE(ModelFields(grid), (QStringList{"TYPE", "NAME"}));
        // The fields made anew by the reopening are all visible again.
        grid.Columns().Clear();
        QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csDefault);
        QCOMPARE(ModelFields(grid), fields);
    }

    // A column's title, alignment, width, colour and font show in the grid; dragging a width
    // or a title changes the column.
    void columnLook() {
        TrDBGrid& grid = showTable(QStringLiteral("Division"), QStringLiteral("DIVID"));
        grid.Columns().SetState(TDBGridColumns::csCustomized);
        TColumn* name = grid.Columns()[3];
        name->SetTitleCaption(QStringLiteral("Наименование"));
        name->SetAlignment(TAlignment::taCenter);
        name->SetWidth(140);
        name->SetColor(clYellow);
        name->SetFontColor(clRed);
        QFont bold = grid.font();
        bold.setBold(true);
        name->SetFont(bold);
        QAbstractItemModel* model = grid.model();
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                     Qt::AlignHorizontal_Mask,
                 int(Qt::AlignHCenter));
        QCOMPARE(grid.horizontalHeader()->sectionSize(3), 140);
        const QModelIndex cell = model->index(0, 3);
        QCOMPARE(model->data(cell, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
        QCOMPARE(model->data(cell, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QVERIFY(model->data(cell, Qt::FontRole).value<QFont>().bold());

        // The grid paints the column's colours: yellow background, red text.
        QTest::qWait(20);
        const QImage shot = grid.viewport()->grab().toImage();
        const QRect rect = grid.visualRect(model->index(2, 3)).adjusted(1, 1, -1, -1);
        QVERIFY(HasColor(shot, rect, QColor(255, 255, 0)));
        QVERIFY(HasColor(shot, rect, QColor(255, 0, 0)));

        grid.horizontalHeader()->resizeSection(0, 77);
        QCOMPARE(grid.Columns()[0]->Width(), 77);
        grid.horizontalHeader()->moveSection(3, 0);
        QCOMPARE(ModelFields(grid), (QStringList{"NAME", "DIVID", "TYPE", "DIVNUMBER"}));
        QCOMPARE(grid.horizontalHeader()->logicalIndex(0), 0);
        QCOMPARE(grid.horizontalHeader()->sectionSize(0), 140);
        QCOMPARE(grid.horizontalHeader()->sectionSize(1), 77);
    }

    // Clicking and keys move the data set; the data set's moves move the grid.
    void followsTheDataSet() {
        TrDBGrid& grid = showTable(QStringLiteral("Account"), QStringLiteral("ACCOUNT"));
        const int accounts = TestData::Scalar(*db_, "SELECT COUNT(*) FROM ACCOUNT").toInt();
        QVERIFY(accounts > TDataSetModel::kPageSize / 2 + 10);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(3, 1));
        QCOMPARE(grid.DataModel()->CurrentRow(), 3);
        QCOMPARE(table_->FieldByName(QStringLiteral("ACCOUNT"))->AsInteger(),
                 grid.model()->data(grid.model()->index(3, 0), Qt::EditRole).toInt());
        QCOMPARE(grid.LastClickedColumn(), 1);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.DataModel()->CurrentRow(), 4);
        QCOMPARE(grid.currentIndex().row(), 4);

        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(table_->Eof());
        const int last = TestData::Scalar(*db_, "SELECT MAX(ACCOUNT) FROM ACCOUNT").toInt();
        QCOMPARE(table_->FieldByName(QStringLiteral("ACCOUNT"))->AsInteger(), last);
        QCOMPARE(grid.currentIndex().row(), grid.DataModel()->CurrentRow());
        QVERIFY(grid.viewport()->rect().intersects(grid.visualRect(grid.currentIndex())));

        table_->First();
        QCOMPARE(grid.currentIndex().row(), 0);
    }

    // Far from the rows read (the last of many), the grid shows the rows around the record;
    // scrolled to their top it reads the rows before them, the top row staying in sight.
    void readsEarlierRowsAtTheTop() {
        TrDBGrid& grid = showTable(QStringLiteral("Transact"), QStringLiteral("TRDATE;TRID"));
        QVERIFY(TestData::Scalar(*db_, "SELECT COUNT(*) FROM TRANSACT").toInt() >
                2 * TDataSetModel::kPageSize);
        table_->Last();
        QVERIFY(grid.DataModel()->CanFetchEarlier());
        const int held = grid.model()->rowCount();
        const QString top = grid.model()->data(grid.model()->index(0, 1)).toString();
        grid.verticalScrollBar()->setValue(0);
        const int added = grid.model()->rowCount() - held;
        QCOMPARE(added, TDataSetModel::kPageSize);
        QCOMPARE(grid.verticalScrollBar()->value(), added);
        QCOMPARE(grid.model()->data(grid.model()->index(added, 1)).toString(), top);
        QCOMPARE(grid.currentIndex().row(), grid.DataModel()->CurrentRow());
    }

    // Rows are 17 high unless the font needs more; 0 keeps the height; a row dragged to
    // another height gives it to every row; a larger font makes the rows follow it. Titles
    // are one line (17 at least) or, with MultiLineTitles, as tall as the longest title.
    void rowAndTitleHeights() {
        TrDBGrid& grid = showTable(QStringLiteral("Division"), QStringLiteral("DIVID"));
        const int needed = QFontMetrics(grid.font()).height() + 4;
        const int expected = std::max(TrDBGrid::kDefaultRowHeight, needed);
        QCOMPARE(grid.DefaultRowHeight(), expected);
        QCOMPARE(grid.rowHeight(5), expected);
        grid.SetDefaultRowHeight(0);
        grid.SetDefaultRowHeight(-3);
        QCOMPARE(grid.DefaultRowHeight(), expected);

        grid.verticalHeader()->resizeSection(4, 30);
        QTRY_COMPARE(grid.DefaultRowHeight(), 30);
        QCOMPARE(grid.rowHeight(0), 30);
        QCOMPARE(grid.rowHeight(grid.model()->rowCount() - 1), 30);

        grid.Columns().SetState(TDBGridColumns::csCustomized);
        QFont large = grid.font();
        large.setPointSize(24);
        grid.Columns()[3]->SetFont(large);
        QCOMPARE(grid.DefaultRowHeight(), QFontMetrics(large).height() + 4);
        QCOMPARE(grid.rowHeight(7), grid.DefaultRowHeight());

        QCOMPARE(grid.horizontalHeader()->height(),
                 std::max(17, QFontMetrics(grid.TitleFont()).height() + 4));
        grid.Columns()[1]->SetTitleCaption(QStringLiteral("Вид раздела учета в плане счетов"));
        grid.Columns()[1]->SetWidth(60);
        grid.SetMultiLineTitles(true);
        const QRect wrapped = QFontMetrics(grid.Columns()[1]->TitleFont())
                                  .boundingRect(QRect(0, 0, 56, 1 << 20), Qt::TextWordWrap,
                                                grid.Columns()[1]->TitleCaption());
        QCOMPARE(grid.horizontalHeader()->height(), wrapped.height() + 3);
        QVERIFY(grid.horizontalHeader()->height() > 2 * QFontMetrics(grid.font()).height());
    }

    // Fixed columns stay at the left while the grid scrolls sideways; at most all but one.
    void fixedColumns() {
        TrDBGrid& grid = showTable(QStringLiteral("Document"), QStringLiteral("DOCID"));
        grid.resize(300, 200);
        QTest::qWait(20);
        auto* frozen = grid.findChild<QTableView*>(QStringLiteral("FixedColumns"));
        QVERIFY(frozen);
        QVERIFY(!frozen->isVisible());
        grid.SetFixedCols(2);
        QCOMPARE(grid.FixedCols(), 2);
        QVERIFY(frozen->isVisible());
        const int width = grid.columnWidth(0) + grid.columnWidth(1);
        QCOMPARE(frozen->width(), std::min(width, grid.viewport()->width()));
        QCOMPARE(frozen->x(), grid.viewport()->x());
        QVERIFY(!frozen->isColumnHidden(1));
        QVERIFY(frozen->isColumnHidden(2));

        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        QVERIFY(grid.horizontalScrollBar()->value() > 0);
        QCOMPARE(frozen->x(), grid.viewport()->x());
        QCOMPARE(frozen->indexAt(QPoint(3, 3)).column(), 0);
        // A row clicked in the fixed columns is the data set's current record.
        QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                          frozen->visualRect(frozen->model()->index(2, 0)).center());
        QCOMPARE(grid.DataModel()->CurrentRow(), 2);
        QCOMPARE(frozen->verticalScrollBar()->value(), grid.verticalScrollBar()->value());

        grid.SetFixedCols(99);
        QCOMPARE(grid.FixedCols(), grid.Columns().Count() - 1);
        grid.SetFixedCols(0);
        QVERIFY(!frozen->isVisible());
    }

    // With GridAutoWidth the data columns share the width, the last one takes the rest; a
    // resize shares again; the fixed columns keep theirs.
    void autoWidth() {
        TrDBGrid& grid = showTable(QStringLiteral("Division"), QStringLiteral("DIVID"));
        // Sized to the texts: the widest of the title and the rows, the grid line and 5 more.
        grid.SetGridAutoSize(true);
        const QFontMetrics metrics(grid.font());
        int widest = metrics.horizontalAdvance(Titles(grid)[3]);
        for (int row = 0; row < grid.model()->rowCount(); ++row) {
            widest = std::max(
                widest, metrics.horizontalAdvance(grid.model()->index(row, 3).data().toString()));
        }
        QCOMPARE(grid.Columns()[3]->Width(), widest + 6);
        grid.SetGridAutoWidth(true);
        QVERIFY(!grid.GridAutoSize());
        auto check = [&](int fixedWidth) {
            const int available = grid.viewport()->width() - fixedWidth;
            const int shared = grid.Columns().Count() - grid.FixedCols();
            int total = 0;
            for (int i = grid.FixedCols(); i < grid.Columns().Count(); ++i) {
                const int width = grid.Columns()[i]->Width();
                if (i < grid.Columns().Count() - 1) {
                    QCOMPARE(width, available / shared);
                }
                QCOMPARE(grid.columnWidth(i), width);
                total += width;
            }
            QCOMPARE(total, available);
        };
        check(0);
        grid.resize(450, 250);
        QTest::qWait(20);
        check(0);
        grid.SetGridAutoWidth(false);
        grid.Columns()[0]->SetWidth(50);
        grid.SetFixedCols(1);
        grid.SetGridAutoWidth(true);
        check(50);
        QCOMPARE(grid.Columns()[0]->Width(), 50);
    }

    // The handlers see each painted cell with the data set's fields on its row: cell
    // attributes only for cells neither selected nor focused, cell parameters for all (red
    // text), and the drawing handler paints over the cell (a picture centred in it).
    void paintingHandlers() {
        TrDBGrid& grid = showTable(QStringLiteral("Division"), QStringLiteral("DIVID"));
        grid.SetRowSelect(true);
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        table_->MoveBy(2);
        QTest::qWait(20);
        TField* id = table_->FieldByName(QStringLiteral("DIVID"));
        TField* number = table_->FieldByName(QStringLiteral("DIVNUMBER"));
        const int currentId = id->AsInteger();

        QList<int> attributedIds;
        bool attributedSelected = false;
        QList<std::pair<int, bool>> params;  // DIVID, highlighted
        ImageList images(12, 12);
        QPixmap blue(12, 12);
        blue.fill(Qt::blue);
        images.add(blue);
        QList<std::pair<int, QRect>> drawn;  // DIVID, cell of NAME
        grid.OnApplyCellAttribute = [&](TrDBGrid&, TField* field, TCellCanvas& canvas,
                                        TGridDrawState state) {
            attributedSelected |= (state & (gdSelected | gdFocused)) != 0;
            if (field && field->FieldName() == QStringLiteral("DIVID")) {
                attributedIds.append(id->AsInteger());
            }
            if (field && field->FieldName() == QStringLiteral("NAME") &&
                number->AsInteger() % 2 == 1) {
                canvas.FontColor = QColor(255, 0, 0);
            }
        };
        grid.OnGetCellParams = [&](TrDBGrid&, TField* field, TCellCanvas& canvas, bool highlight) {
            if (field && field->FieldName() == QStringLiteral("DIVID")) {
                params.append({id->AsInteger(), highlight});
                canvas.Brush = QColor(0, 255, 0);
            }
        };
        grid.OnDrawColumnCell = [&](TrDBGrid&, QPainter& canvas, const QRect& rect, int,
                                    TColumn* column, TGridDrawState) {
            if (column->FieldName() == QStringLiteral("TYPE")) {
                DrawCellImage(canvas, rect, images, 0);
            }
            if (column->FieldName() == QStringLiteral("NAME")) {
                drawn.append({id->AsInteger(), rect});
            }
        };
        const QImage shot = grid.viewport()->grab().toImage();
        QVERIFY(!attributedIds.isEmpty());
        QVERIFY(!attributedSelected);
        QVERIFY(!attributedIds.contains(currentId));
        QVERIFY(!params.isEmpty());
        for (const auto& [cellId, highlight] : params) {
            QCOMPARE(highlight, cellId == currentId);
        }
        // Every drawn NAME cell read the DIVID of its own row.
        QVERIFY(drawn.size() >= 5);
        for (const auto& [cellId, rect] : drawn) {
            const QModelIndex index = grid.indexAt(rect.center());
            QCOMPARE(grid.model()->data(grid.model()->index(index.row(), 0), Qt::EditRole).toInt(),
                     cellId);
            const QString name =
                grid.model()->data(grid.model()->index(index.row(), 3), Qt::EditRole).toString();
            const int divNumber =
                grid.model()->data(grid.model()->index(index.row(), 2), Qt::EditRole).toInt();
            const bool red = HasColor(shot, rect.adjusted(1, 1, -1, -1), QColor(255, 0, 0));
            QCOMPARE(red, cellId != currentId && divNumber % 2 == 1 && !name.isEmpty());
        }
        // The picture is centred in the TYPE cells; the DIVID cells have the green brush.
        const QRect typeCell = grid.visualRect(grid.model()->index(0, 1));
        QCOMPARE(shot.pixelColor(typeCell.center()), QColor(0, 0, 255));
        const QRect idCell = grid.visualRect(grid.model()->index(0, 0));
        QCOMPARE(shot.pixelColor(idCell.left() + 1, idCell.bottom() - 1), QColor(0, 255, 0));
    }

    // The boolean, memo and picture options cannot be switched on while the default drawing
    // is; then a picture is drawn scaled and centred, a boolean as a check box that a double
    // click toggles.
    void drawingOptions() {
        TrDBGrid& grid =
            showTable(QStringLiteral("Pictures"), QStringLiteral("ID"), picturesLedger());
        grid.SetDisplayImages(true);
        grid.SetDisplayBoolean(true);
        grid.SetDisplayMemo(true);
        QVERIFY(!grid.DisplayImages() && !grid.DisplayBoolean() && !grid.DisplayMemo());
        QCOMPARE(TrDBGrid::FieldCellKind(table_->FieldByName(QStringLiteral("PHOTO"))),
                 TrDBGrid::ckPicture);
        QCOMPARE(TrDBGrid::FieldCellKind(table_->FieldByName(QStringLiteral("CHECKED"))),
                 TrDBGrid::ckBoolean);
        grid.SetDefaultDrawing(false);
        grid.SetDisplayImages(true);
        grid.SetDisplayBoolean(true);
        QVERIFY(grid.DisplayImages() && grid.DisplayBoolean());
        grid.Columns().SetState(TDBGridColumns::csCustomized);
        grid.Columns()[2]->SetWidth(60);
        grid.SetDefaultRowHeight(30);
        QTest::qWait(20);
        const QImage shot = grid.viewport()->grab().toImage();
        const QRect red = grid.visualRect(grid.model()->index(0, 2));
        const QRect blue = grid.visualRect(grid.model()->index(1, 2));
        QCOMPARE(shot.pixelColor(red.center()), QColor(255, 0, 0));
        QCOMPARE(shot.pixelColor(blue.center()), QColor(0, 0, 255));
        // Scaled to the cell's height, keeping its proportions: the sides stay the brush's.
        QVERIFY(shot.pixelColor(red.left() + 2, red.center().y()) != QColor(255, 0, 0));
        const QImage unchecked = shot.copy(grid.visualRect(grid.model()->index(0, 3)));
        const QImage checked = shot.copy(grid.visualRect(grid.model()->index(1, 3)));
        QVERIFY(unchecked != checked);

        // A memo is word-wrapped from the cell's top: its second line shows; without the
        // option only its first line is drawn.
        grid.Columns()[4]->SetWidth(70);
        grid.SetDisplayMemo(true);
        const QRect note = grid.visualRect(grid.model()->index(0, 4));
        const QRect secondLine(note.left(), note.top() + QFontMetrics(grid.font()).height() + 2,
                               note.width(),
                               note.height() - QFontMetrics(grid.font()).height() - 3);
        QVERIFY(HasColor(grid.viewport()->grab().toImage(), secondLine, QColor(0, 0, 0)));
        grid.SetDisplayMemo(false);
        QVERIFY(!HasColor(grid.viewport()->grab().toImage(), secondLine, QColor(0, 0, 0)));

        // A double click on the boolean of the first row ticks it.
        grid.setFocus();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 3));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 3));
        QCOMPARE(table_->State(), TDataSetState::dsEdit);
        QCOMPARE(table_->FieldByName(QStringLiteral("CHECKED"))->Value(), QVariant(true));
        table_->Post();
        QCOMPARE(TestData::Scalar(*db_, "SELECT CHECKED FROM PICTURES WHERE ID = 1"),
                 QVariant(true));
    }

    // Keys of the grid: Ctrl+Delete deletes the record after asking "Удалить запись?",
    // Escape cancels an edit, and leaving the grid drops a new record nothing was typed into
    // (but a dialog opening over it does not).
    void recordKeys() {
        QWidget window;
        TrDBGrid& grid =
            showTable(QStringLiteral("Pictures"), QStringLiteral("ID"), picturesLedger());
        int answer = IDCANCEL;
        Responders responders([](QDialog&) { return int(mrCancel); },
                              [&](const DialogSeam::MessageBoxRequest&) { return answer; });
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(responders.boxes.size(), 1);
        QCOMPARE(responders.boxes[0].text, QStringLiteral("Удалить запись?"));
        QCOMPARE(responders.boxes[0].flags, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
        QCOMPARE(TestData::Scalar(*db_, "SELECT COUNT(*) FROM PICTURES").toInt(), 2);
        answer = IDOK;
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(TestData::Scalar(*db_, "SELECT COUNT(*) FROM PICTURES").toInt(), 1);
        grid.SetReadOnly(true);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(responders.boxes.size(), 2);
        QCOMPARE(TestData::Scalar(*db_, "SELECT COUNT(*) FROM PICTURES").toInt(), 1);

        table_->Edit();
        table_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("другое"));
        QTest::keyClick(&grid, Qt::Key_Escape);
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        QCOMPARE(table_->FieldByName(QStringLiteral("NAME"))->AsString(), QColor(Qt::blue).name());

        auto* other = new QLineEdit(&window);
        grid.setParent(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid.setFocus();
        table_->Insert();
        QFocusEvent dialogOpened(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&grid, &dialogOpened);
        QCOMPARE(table_->State(), TDataSetState::dsInsert);
        other->setFocus(Qt::TabFocusReason);
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        grid.setParent(nullptr);
    }

    // The focus moving on from the grid to another control of the window: a new record with
    // something typed into it stays as it is and posts as typed; one with nothing typed is
    // dropped, unless the grid is told to keep it (no dgCancelOnExit).
    void leavingTheGridWithANewRecord_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("cancelOnExit");
        QTest::addColumn<bool>("kept");
        QTest::newRow("typed") << true << true << true;
        QTest::newRow("nothing typed") << false << true << false;
        QTest::newRow("nothing typed, kept by the options") << false << false << true;
        QTest::newRow("typed, kept by the options") << true << false << true;
    }
    void leavingTheGridWithANewRecord() {
        QFETCH(bool, typed);
        QFETCH(bool, cancelOnExit);
        QFETCH(bool, kept);
        QWidget window;
        TrDBGrid& grid =
            showTable(QStringLiteral("Pictures"), QStringLiteral("ID"), picturesLedger());
        grid.SetOptions(cancelOnExit ? (grid.GetOptions() | TrDBGrid::dgCancelOnExit)
                                     : (grid.GetOptions() & ~TrDBGrid::dgCancelOnExit));
        auto* other = new QLineEdit(&window);
        grid.setParent(&window);
        // The window must not take the grid with it, whatever fails below.
        const auto release = qScopeGuard([&grid] { grid.setParent(nullptr); });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid.setFocus();
        QVERIFY(grid.hasFocus());
        table_->Insert();
        if (typed) {
            table_->FieldByName(QStringLiteral("ID"))->SetAsInteger(3);
            table_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Склад 3"));
        }
        other->setFocus(Qt::TabFocusReason);
        QVERIFY(other->hasFocus());
        QCOMPARE(table_->State(), kept ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
        if (typed) {
            QCOMPARE(table_->FieldByName(QStringLiteral("NAME"))->AsString(),
                     QStringLiteral("Склад 3"));
            table_->Post();
            QCOMPARE(TestData::Scalar(*db_, "SELECT NAME FROM PICTURES WHERE ID = 3").toString(),
                     QStringLiteral("Склад 3"));
        }
        QCOMPARE(TestData::Scalar(*db_, "SELECT COUNT(*) FROM PICTURES").toInt(), typed ? 3 : 2);
    }

    // A memo cell opens the viewer: OK writes the text back, cancel leaves the record
    // unchanged and browsing, a read-only grid only shows; a double-click handler of the
    // window replaces the viewer.
    void memoViewer() {
        const QString path = GridTest::DemoLedgerCopy();
        TrDBGrid& grid = showTable(QStringLiteral("Document"), QStringLiteral("DOCID"), path);
        grid.Columns().Add(QStringLiteral("NUMBER"));
        grid.Columns().Add(QStringLiteral("DESCRIPT"));
        TField* descript = table_->FieldByName(QStringLiteral("DESCRIPT"));
        while (descript->IsNull() && !table_->Eof()) {
            table_->Next();
        }
        QVERIFY(!descript->IsNull());
        const int docId = table_->FieldByName(QStringLiteral("DOCID"))->AsInteger();
        const QString old = descript->AsString();
        const int row = grid.DataModel()->CurrentRow();
        QString caption, shown;
        bool readOnly = true;
        QString typed = QStringLiteral("Оплата по счету № 17 от 12.05.2026\nНДС не облагается");
        int answer = mrOk;
        Responders responders([&](QDialog& dialog) {
            auto* viewer = qobject_cast<TrDBGridCtlsForm*>(&dialog);
            if (!viewer) {
                return int(mrCancel);
            }
            caption = viewer->windowTitle();
            shown = viewer->Memo1->toPlainText();
            readOnly = viewer->Memo1->isReadOnly();
            viewer->Memo1->setPlainText(typed);
            return answer;
        });
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(row, 1));
        QCOMPARE(caption, QStringLiteral("Просмотр memo-поля"));
        QCOMPARE(shown, old);
        QVERIFY(!readOnly);
        QCOMPARE(table_->State(), TDataSetState::dsEdit);
        QCOMPARE(descript->AsString(), typed);
        table_->Post();
        QCOMPARE(TestData::Scalar(*db_, QStringLiteral("SELECT DESCRIPT FROM DOCUMENT WHERE "
                                                       "DOCID = %1")
                                            .arg(docId))
                     .toString(),
                 typed);

        answer = mrCancel;
        typed = QStringLiteral("не сохранится");
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(row, 1));
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        QVERIFY(descript->AsString() != typed);

        grid.SetReadOnly(true);
        answer = mrOk;
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(row, 1));
        QVERIFY(readOnly);
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        QVERIFY(descript->AsString() != typed);

        int handled = 0;
        caption.clear();
        grid.OnDblClick = [&](TrDBGrid&) { ++handled; };
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(row, 1));
        QCOMPARE(handled, 1);
        QVERIFY(caption.isEmpty());
        QVERIFY(responders.errors.isEmpty());
    }

    // A picture cell opens the viewer with its picture: saving writes a bitmap (asking
    // before overwriting), loading takes a picture file and refuses another file in Russian,
    // copy and paste go through the clipboard, clearing and OK empty the field.
    void pictureViewer() {
        TrDBGrid& grid =
            showTable(QStringLiteral("Pictures"), QStringLiteral("ID"), picturesLedger());
        QTemporaryDir folder;
        const QString bitmap = folder.filePath(QStringLiteral("picture"));
        const QString bluePng = folder.filePath(QStringLiteral("blue.png"));
        const QString text = folder.filePath(QStringLiteral("notes.txt"));
        for (const auto& [name, bytes] : {std::pair{bluePng, PngOf(Qt::blue, 20, 10)},
                                          std::pair{text, QByteArray("не картинка")}}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QString chosenFile;
        int overwrite = IDNO;
        std::function<int(TrDBGridCtlsForm&)> script;
        Responders responders(
            [&](QDialog& dialog) {
                if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                    files->selectFile(chosenFile);
                    return int(QDialog::Accepted);
                }
                auto* viewer = qobject_cast<TrDBGridCtlsForm*>(&dialog);
                return viewer ? script(*viewer) : int(mrCancel);
            },
            [&](const DialogSeam::MessageBoxRequest&) { return overwrite; });
        QImage seen;
        QString caption;
        script = [&](TrDBGridCtlsForm& viewer) {
            caption = viewer.windowTitle();
            seen = viewer.Picture();
            chosenFile = bitmap;
            viewer.SaveBtn->click();
            viewer.SaveBtn->click();  // exists now: asked, answered No
            return int(mrCancel);
        };
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 2));
        QCOMPARE(caption, QStringLiteral("Просмотр изображения"));
        QCOMPARE(seen.pixelColor(4, 4), QColor(255, 0, 0));
        QImage saved(bitmap + QStringLiteral(".BMP"), "BMP");
        QCOMPARE(saved.size(), QSize(8, 8));
        QCOMPARE(saved.pixelColor(3, 3), QColor(255, 0, 0));
        QCOMPARE(responders.boxes.size(), 1);
        QVERIFY(responders.boxes[0].text.startsWith(QStringLiteral("Файл ")));
        QVERIFY(responders.boxes[0].text.endsWith(QStringLiteral("уже существует.\nЗаменить?")));
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);

        script = [&](TrDBGridCtlsForm& viewer) {
            chosenFile = text;
            viewer.LoadBtn->click();
            chosenFile = bluePng;
            viewer.LoadBtn->click();
            seen = viewer.Picture();
            viewer.CopyBtn->click();
            viewer.ClearBtn->click();
            if (!viewer.PictureData().isEmpty()) {
                return int(mrCancel);
            }
            viewer.PasteBtn->click();
            return int(mrOk);
        };
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 2));
        QCOMPARE(responders.errors,
                 QStringList{QStringLiteral("Файл notes.txt не является картинкой известного "
                                            "формата")});
        QCOMPARE(seen.size(), QSize(20, 10));
        QCOMPARE(table_->State(), TDataSetState::dsEdit);
        QImage pasted;
        QVERIFY(pasted.loadFromData(
            table_->FieldByName(QStringLiteral("PHOTO"))->Value().toByteArray()));
        QCOMPARE(pasted.size(), QSize(20, 10));
        QCOMPARE(pasted.pixelColor(10, 5), QColor(0, 0, 255));
        table_->Post();

        script = [&](TrDBGridCtlsForm& viewer) {
            viewer.ClearBtn->click();
            return int(mrOk);
        };
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 2));
        table_->Post();
        QVERIFY(TestData::Scalar(*db_, "SELECT PHOTO FROM PICTURES WHERE ID = 1").isNull());
    }
};

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
