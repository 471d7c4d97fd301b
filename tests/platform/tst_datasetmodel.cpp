// The grid model over a data source: columns of the visible fields with their labels, widths
// and alignment, texts through OnGetText for rows away from the current one, reading by pages
// (also over a million records, jumping to the last one), following the data set's moves,
// inserts, edits and deletes, moving the data set from the model, and a real table view on it.
// The field data link of data-aware controls: its notices on scrolling, editing, posting and
// cancelling, writing the control's value, and its refusals.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/FieldDataLink.h"
#include "platform/data/Table.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"

using namespace TestData;

namespace {

constexpr int kDivisions = 250;

QString text(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString();
}

}  // namespace

class TestDataSetModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TDataSource> source_;

    // Divisions 1..250 ("Подразделение <n>", number = key) with TYPE hidden, the key shown
    // as "№ <n>" by OnGetText; open, ordered by the key, behind a data source.
    void openDivisions() {
        Exec(*db_, QStringLiteral(
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (:I, 'B', :I, "
                       "'Подразделение ' || :I); I = I + 1; END END")
                       .arg(kDivisions));
        table_ = std::make_unique<TTable>();
        table_->SetName(QStringLiteral("Divisions"));
        table_->SetDatabase(db_.get());
        table_->SetTableName(QStringLiteral("DIVISION"));
        TField* id = table_->AddField(QStringLiteral("DIVID"), TFieldType::ftInteger);
        TField* type = table_->AddField(QStringLiteral("TYPE"), TFieldType::ftString, 1);
        TField* number = table_->AddField(QStringLiteral("DIVNUMBER"), TFieldType::ftInteger);
        TField* name = table_->AddField(QStringLiteral("NAME"), TFieldType::ftString, 80);
        id->OnGetText = [](TField& field, QString& text, bool display) {
            text = field.IsNull() ? QString()
                   : display      ? QStringLiteral("№ %1").arg(field.AsInteger())
                                  : field.AsString();
        };
        type->SetVisible(false);
        number->SetDisplayLabel(QStringLiteral("Номер"));
        number->SetAlignment(TAlignment::taCenter);
        number->SetDisplayWidth(8);
        name->SetDisplayLabel(QStringLiteral("Наименование"));
        name->SetDisplayWidth(30);
        table_->Open();
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
    }

    int currentId() const { return table_->FieldByName(QStringLiteral("DIVID"))->AsInteger(); }

    void postDivision(int id, const QString& name) {
        table_->FieldByName(QStringLiteral("DIVID"))->SetAsInteger(id);
        table_->FieldByName(QStringLiteral("TYPE"))->SetAsString(QStringLiteral("O"));
        table_->FieldByName(QStringLiteral("DIVNUMBER"))->SetAsInteger(id);
        table_->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
        table_->Post();
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        TestLedger::Connect(*db_, TestLedger::FreshCopy(*dir_));
    }

    void cleanup() {
        source_.reset();
        table_.reset();
        db_.reset();
        dir_.reset();
    }

    void columnsAndTexts() {
        openDivisions();
        TDataSetModel model(source_.get());
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.ColumnField(1), table_->FieldByName(QStringLiteral("DIVNUMBER")));
        QCOMPARE(model.FieldColumn(table_->FieldByName(QStringLiteral("TYPE"))), -1);
        const QStringList labels = {QStringLiteral("DIVID"), QStringLiteral("Номер"),
                                    QStringLiteral("Наименование")};
        const QList<Qt::Alignment> alignments = {Qt::AlignRight | Qt::AlignVCenter,
                                                 Qt::AlignHCenter | Qt::AlignVCenter,
                                                 Qt::AlignLeft | Qt::AlignVCenter};
        const QList<QSize> widths = {QSize(11, 1), QSize(8, 1), QSize(30, 1)};
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), labels[column]);
            QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::SizeHintRole).toSize(),
                     widths[column]);
            QCOMPARE(
                model.data(model.index(7, column), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                alignments[column]);
        }
        // Rows away from the current record come through the field's own handler too.
        QCOMPARE(model.CurrentRow(), 0);
        QCOMPARE(text(model, 0, 0), QStringLiteral("№ 1"));
        QCOMPARE(text(model, 57, 0), QStringLiteral("№ 58"));
        QCOMPARE(text(model, 57, 0, Qt::EditRole), QStringLiteral("58"));
        QCOMPARE(text(model, 57, 2), QStringLiteral("Подразделение 58"));
        QCOMPARE(currentId(), 1);
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QString());
    }

    void readsByPages() {
        openDivisions();
        TDataSetModel model(source_.get());
        QList<int> counts{model.rowCount()};
        while (model.canFetchMore(QModelIndex())) {
            model.fetchMore(QModelIndex());
            counts.append(model.rowCount());
        }
        QCOMPARE(counts, (QList<int>{100, 200, 250}));
        QCOMPARE(text(model, 249, 2), QStringLiteral("Подразделение 250"));
        QCOMPARE(currentId(), 1);
        QVERIFY(model.AtStart() && model.AtEnd());
    }

    // A million records: the model holds a page or two, and Last shows the end at once.
    void millionRows() {
        Exec(*db_, QStringLiteral("CREATE TABLE BIGLIST (ID INTEGER NOT NULL PRIMARY KEY, NAME "
                                  "VARCHAR(20))"));
        Exec(*db_, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= "
                                  "1000000) DO BEGIN INSERT INTO BIGLIST VALUES (:I, 'Строка ' "
                                  "|| :I); I = I + 1; END END"));
        TTable big;
        big.SetDatabase(db_.get());
        big.SetTableName(QStringLiteral("BIGLIST"));
        big.Open();
        TDataSource source;
        source.SetDataSet(&big);
        TDataSetModel model(&source);
        QCOMPARE(model.rowCount(), 100);
        QVERIFY(model.canFetchMore(QModelIndex()));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy current(&model, &TDataSetModel::CurrentRowChanged);

        big.Last();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 51);  // half a page before the last record, and it
        QCOMPARE(model.CurrentRow(), 50);
        QCOMPARE(current.last().at(0).toInt(), 50);
        QVERIFY(model.AtEnd() && !model.AtStart() && !model.canFetchMore(QModelIndex()));
        QCOMPARE(text(model, 50, 0), QStringLiteral("1000000"));
        QCOMPARE(text(model, 0, 1), QStringLiteral("Строка 999950"));

        // Upwards by pages; the current row moves down with the rows.
        QVERIFY(model.CanFetchEarlier());
        model.FetchEarlier();
        QCOMPARE(model.rowCount(), 151);
        QCOMPARE(model.CurrentRow(), 150);
        QCOMPARE(text(model, 0, 0), QStringLiteral("999850"));
        QCOMPARE(big.FieldByName(QStringLiteral("ID"))->AsInteger(), 1000000);

        // Choosing a row moves the data set there.
        model.SetCurrentRow(3);
        QCOMPARE(big.FieldByName(QStringLiteral("ID"))->AsInteger(), 999853);
        QCOMPARE(model.CurrentRow(), 3);
        big.First();
        QCOMPARE(model.rowCount(), 100);
        QCOMPARE(model.CurrentRow(), 0);
        QVERIFY(model.AtStart());
    }

    void followsScrolling() {
        openDivisions();
        TDataSetModel model(source_.get());
        QSignalSpy current(&model, &TDataSetModel::CurrentRowChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        table_->Next();
        table_->Next();
        QCOMPARE(model.CurrentRow(), 2);
        QCOMPARE(current.count(), 2);
        // Past the pages held: the model reads on as the data set does.
        table_->MoveBy(150);
        QCOMPARE(model.CurrentRow(), 152);
        QCOMPARE(model.rowCount(), 200);
        QCOMPARE(text(model, 152, 0), QStringLiteral("№ 153"));
        table_->Prior();
        QCOMPARE(model.CurrentRow(), 151);
        table_->First();
        QCOMPARE(model.CurrentRow(), 0);
        QVERIFY(table_->Locate(QStringLiteral("DIVID"), {77}));
        QCOMPARE(model.CurrentRow(), 76);
        QCOMPARE(resets.count(), 0);  // all of this within the rows held

        model.SetCurrentRow(120);
        QCOMPARE(currentId(), 121);
        model.SetCurrentRow(5);
        QCOMPARE(currentId(), 6);
        model.SetCurrentRow(500);  // no such row: nothing moves
        QCOMPARE(currentId(), 6);
    }

    void followsEditing() {
        openDivisions();
        TDataSetModel model(source_.get());
        QVERIFY(table_->Locate(QStringLiteral("DIVID"), {10}));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Editing shows the typed value in the current row at once; cancelling restores it.
        table_->Edit();
        QCOMPARE(model.headerData(9, Qt::Vertical).toString(), QStringLiteral("I"));
        table_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Склад"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(text(model, 9, 2), QStringLiteral("Склад"));
        table_->Cancel();
        QCOMPARE(text(model, 9, 2), QStringLiteral("Подразделение 10"));
        QCOMPARE(inserted.count(), 0);

        // Inserting: a row of its own at the current record, shown from the edit buffer.
        table_->Insert();
        QCOMPARE(model.rowCount(), 101);
        QCOMPARE(model.CurrentRow(), 9);
        QCOMPARE(model.headerData(9, Qt::Vertical).toString(), QStringLiteral("*"));
        QCOMPARE(text(model, 9, 2), QString());
        QCOMPARE(text(model, 10, 2), QStringLiteral("Подразделение 10"));
        table_->Cancel();
        QCOMPARE(model.rowCount(), 100);
        QCOMPARE(model.CurrentRow(), 9);
        QCOMPARE(text(model, 9, 2), QStringLiteral("Подразделение 10"));

        // Posted, the record takes its place in the key order; the run held is read again
        // as long as it was, so its last record moves out (and is fetched again on demand).
        table_->Insert();
        inserted.clear();
        removed.clear();
        postDivision(0, QStringLiteral("Нулевое"));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(removed.count(), 2);  // the row of the new record, then the last one held
        QCOMPARE(removed.last().at(1).toInt(), 100);
        QCOMPARE(model.rowCount(), 100);
        QCOMPARE(text(model, 0, 2), QStringLiteral("Нулевое"));
        QCOMPARE(model.CurrentRow(), 0);
        QCOMPARE(text(model, 10, 2), QStringLiteral("Подразделение 10"));
        QCOMPARE(text(model, 99, 2), QStringLiteral("Подразделение 99"));
        model.fetchMore(QModelIndex());
        QCOMPARE(text(model, 100, 2), QStringLiteral("Подразделение 100"));

        // Deleting removes its row.
        QVERIFY(table_->Locate(QStringLiteral("DIVID"), {50}));
        QCOMPARE(model.CurrentRow(), 50);
        removed.clear();
        inserted.clear();
        table_->Delete();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 50);
        QCOMPARE(inserted.count(), 1);  // the run held, read again as long, takes one more
        QCOMPARE(inserted.first().at(1).toInt(), 199);
        QCOMPARE(model.rowCount(), 200);
        QCOMPARE(text(model, 50, 0), QStringLiteral("№ 51"));
        QCOMPARE(model.CurrentRow(), 50);
        QCOMPARE(currentId(), 51);

        // Appending: the new row follows the last record, read from the end.
        table_->Append();
        QVERIFY(model.AtEnd());
        const int last = model.rowCount() - 1;
        QCOMPARE(model.CurrentRow(), last);
        QCOMPARE(text(model, last - 1, 0), QStringLiteral("№ 250"));
        table_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Последнее"));
        QCOMPARE(text(model, last, 2), QStringLiteral("Последнее"));
        postDivision(300, QStringLiteral("Последнее"));
        QCOMPARE(text(model, model.CurrentRow(), 0), QStringLiteral("№ 300"));
        QCOMPARE(model.CurrentRow(), model.rowCount() - 1);

        // Records changed elsewhere appear after a refresh.
        Exec(*db_, QStringLiteral("UPDATE DIVISION SET NAME = 'Переименовано' WHERE DIVID = 299"
                                  " OR DIVID = 249"));
        table_->Refresh();
        const int row249 = model.CurrentRow() - 2;
        QCOMPARE(text(model, row249, 0), QStringLiteral("№ 249"));
        QCOMPARE(text(model, row249, 2), QStringLiteral("Переименовано"));
    }

    void followsOpenAndClose() {
        openDivisions();
        TDataSetModel model(source_.get());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        table_->Close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
        QCOMPARE(model.CurrentRow(), -1);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        table_->SetFilter(QStringLiteral("[DIVID] > 240"));
        table_->SetFiltered(true);
        table_->Open();
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(text(model, 0, 0), QStringLiteral("№ 241"));
        QCOMPARE(resets.count(), 2);
        // Another data set, and none.
        TTable other;
        other.SetDatabase(db_.get());
        other.SetTableName(QStringLiteral("DOCTYPE"));
        other.Open();
        source_->SetDataSet(&other);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), other.FieldCount());
        source_->SetDataSet(nullptr);
        QCOMPARE(model.columnCount(), 0);
    }

    // Columns named by a grid: any field in any order, a hidden one too, an unknown name as an
    // empty column; the rows stay when the columns change; the names outlive a closing. A row
    // shows its own record to the fields while work runs on it.
    void ownColumnsAndRows() {
        openDivisions();
        TDataSetModel model(source_.get());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.SetColumnFields(
            {QStringLiteral("NAME"), QStringLiteral("TYPE"), QStringLiteral("NOSUCHFIELD")});
        QVERIFY(!model.DefaultColumns());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model.rowCount(), 100);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.ColumnField(1), table_->FieldByName(QStringLiteral("TYPE")));
        QCOMPARE(model.ColumnField(2), nullptr);
        QCOMPARE(text(model, 4, 0), QStringLiteral("Подразделение 5"));
        QCOMPARE(text(model, 4, 1), QStringLiteral("B"));
        QCOMPARE(text(model, 4, 2), QString());
        table_->Close();
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.ColumnField(0), nullptr);
        table_->Open();
        QCOMPARE(model.ColumnField(0), table_->FieldByName(QStringLiteral("NAME")));
        QCOMPARE(text(model, 0, 0), QStringLiteral("Подразделение 1"));

        TField* id = table_->FieldByName(QStringLiteral("DIVID"));
        int seen = 0;
        QVERIFY(model.ShowRow(41, [&] { seen = id->AsInteger(); }));
        QCOMPARE(seen, 42);
        QCOMPARE(currentId(), 1);
        QVERIFY(model.ShowRow(0, [&] { seen = id->AsInteger(); }));
        QCOMPARE(seen, 1);
        QVERIFY(!model.ShowRow(100, [&] { seen = -1; }));
        QCOMPARE(seen, 1);

        model.SetDefaultColumns();
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.ColumnField(0), id);
        QCOMPARE(model.FieldColumn(table_->FieldByName(QStringLiteral("TYPE"))), -1);
    }

    // The offscreen platform: a real view reads more as it scrolls and moves the data set.
    void tableView() {
        openDivisions();
        TDataSetModel model(source_.get());
        QTableView view;
        view.resize(400, 300);
        view.setModel(&model);
        QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, &model,
                         [&](const QModelIndex& index) { model.SetCurrentRow(index.row()); });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.model()->rowCount(), 100);
        QCOMPARE(view.horizontalHeader()->count(), 3);
        QCOMPARE(view.model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Наименование"));
        const QModelIndex top = view.indexAt(QPoint(5, 5));
        QCOMPARE(top.row(), 0);
        QCOMPARE(top.data().toString(), QStringLiteral("№ 1"));

        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(currentId(), 3);
        QCOMPARE(model.CurrentRow(), 2);

        view.scrollToBottom();
        QTRY_COMPARE(model.rowCount(), 200);
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.currentIndex().row(), 199);
        QCOMPARE(currentId(), 200);
        QCOMPARE(model.CurrentRow(), 199);
        QVERIFY(!view.grab().isNull());
    }

    // ------------------------------------------------------------ the field data link

    void fieldLinkNotices() {
        openDivisions();
        TFieldDataLink link;
        QString shown;
        int dataChanges = 0, editingChanges = 0, updates = 0, activeChanges = 0;
        QString typed;
        link.OnDataChange = [&] {
            ++dataChanges;
            shown = link.Field() ? link.Field()->DisplayText() : QString();
        };
        link.OnEditingChange = [&] { ++editingChanges; };
        link.OnActiveChange = [&] { ++activeChanges; };
        link.OnUpdateData = [&] {
            ++updates;
            link.Field()->SetAsString(typed);
        };
        link.SetFieldName(QStringLiteral("NAME"));
        QVERIFY(!link.Field());
        link.SetDataSource(source_.get());
        QCOMPARE(link.Field(), table_->FieldByName(QStringLiteral("NAME")));
        QCOMPARE(activeChanges, 1);
        QCOMPARE(shown, QStringLiteral("Подразделение 1"));

        // Scrolling shows the new record.
        table_->Next();
        QCOMPARE(shown, QStringLiteral("Подразделение 2"));
        table_->Last();
        QCOMPARE(shown, QStringLiteral("Подразделение 250"));

        // Typing: Edit starts editing; the post writes the control's value, once.
        QVERIFY(link.CanModify());
        QVERIFY(link.Edit());
        QCOMPARE(table_->State(), TDataSetState::dsEdit);
        QCOMPARE(editingChanges, 1);
        typed = QStringLiteral("Цех");
        link.Modified();
        const int before = dataChanges;
        table_->Post();
        QCOMPARE(updates, 1);
        QCOMPARE(editingChanges, 2);
        QVERIFY(dataChanges > before);
        QCOMPARE(shown, QStringLiteral("Цех"));
        QVERIFY(!link.IsModified());
        QCOMPARE(
            TestData::Scalar(*db_, QStringLiteral("SELECT NAME FROM DIVISION WHERE DIVID = 250"))
                .toString(),
            QStringLiteral("Цех"));

        // Cancelled: nothing written, the field's value shown again.
        link.Edit();
        typed = QStringLiteral("Склад");
        link.Modified();
        table_->Cancel();
        QCOMPARE(updates, 1);
        QCOMPARE(shown, QStringLiteral("Цех"));
        QVERIFY(!link.IsModified());

        // UpdateRecord writes now; a change of another field does not concern the link.
        link.Edit();
        typed = QStringLiteral("Касса");
        link.Modified();
        const int changesBefore = dataChanges;
        link.UpdateRecord();
        QCOMPARE(updates, 2);
        QCOMPARE(dataChanges, changesBefore);  // its own write does not come back
        QCOMPARE(table_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Касса"));
        table_->FieldByName(QStringLiteral("DIVNUMBER"))->SetAsInteger(777);
        QCOMPARE(dataChanges, changesBefore);
        table_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Гараж"));
        QCOMPARE(dataChanges, changesBefore + 1);
        QCOMPARE(shown, QStringLiteral("Гараж"));
        link.UpdateRecord();  // not modified: nothing written
        QCOMPARE(updates, 2);
        table_->Cancel();

        // Closing: no field, nothing shown; opening finds the field again.
        table_->Close();
        QVERIFY(!link.Field());
        QCOMPARE(shown, QString());
        QCOMPARE(activeChanges, 2);
        table_->Open();
        QCOMPARE(link.Field(), table_->FieldByName(QStringLiteral("NAME")));
        QCOMPARE(shown, QStringLiteral("Подразделение 1"));
    }

    void fieldLinkRefusals() {
        openDivisions();
        TFieldDataLink link;
        link.SetDataSource(source_.get());
        QCOMPARE(ErrorOf([&] { link.SetFieldName(QStringLiteral("NOPE")); }),
                 QStringLiteral("Divisions: поле 'NOPE' не найдено"));
        QVERIFY(!link.Field());
        QVERIFY(!link.CanModify());
        QVERIFY(!link.Edit());
        link.SetFieldName(QStringLiteral("NAME"));
        // A read-only link, or a source without auto-edit, does not start editing.
        link.SetReadOnly(true);
        QVERIFY(!link.CanModify());
        QVERIFY(!link.Edit());
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        link.SetReadOnly(false);
        source_->SetAutoEdit(false);
        QVERIFY(link.CanModify());
        QVERIFY(!link.Edit());
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        source_->SetAutoEdit(true);
        QVERIFY(link.Edit());
        table_->Cancel();
        // A read-only table: the field cannot be changed.
        table_->Close();
        table_->SetReadOnly(true);
        table_->Open();
        QVERIFY(!link.CanModify());
        QVERIFY(!link.Edit());
    }
};

QTEST_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
