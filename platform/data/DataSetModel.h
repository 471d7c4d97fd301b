#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "platform/data/DataSource.h"

// The records of a data source's data set as a table for item views (grids): by default one
// column per visible field, headed by its display label; a grid with columns of its own names
// the fields of its columns instead (SetColumnFields).
//
// Roles: Qt::DisplayRole is the field's DisplayText (through OnGetText), Qt::EditRole its Text,
// Qt::TextAlignmentRole its alignment; the horizontal header's Qt::SizeHintRole is the field's
// DisplayWidth as QSize(characters, 1 line), for the grid to multiply by its font's character
// width. The vertical header marks the current record as the toolkit's grids do: "▶" browsing,
// "I" editing, "*" inserting.
//
// A grid over a million-row table must neither read the table nor hold it. The model holds a
// segment of the data set's order: a run of consecutive records it has read itself through
// TDataSet::ReadRecords, page by page (100 records), so that reading never moves the data set's
// current record. It starts at the first record and grows at its end by fetchMore as the view
// scrolls down (rowCount grows by pages). When the data set jumps away from the segment (Last,
// Locate, a bookmark far off), the model re-anchors: it resets to the records around the new
// current one (half a page before it, a page from it), so that Last on a million records costs
// two short queries and shows the end at once; such a segment grows upwards by FetchEarlier
// (the grid calls it when its scroll bar reaches the top; CanFetchEarlier says whether there is
// more). Row numbers are therefore positions within the segment, not record numbers.
//
// The model follows the data set through its data source: a scroll moves CurrentRow (reading
// the next page when the data set went past the segment's end); a data change (post, delete,
// refresh, First...) re-reads the rows the model holds and reports inserted, removed and
// changed rows (beyond 1000 held rows it re-anchors instead); a change of a field while editing
// updates the current row; entering insert state shows the new record as an extra row at the
// current record (appending: after the last record); opening and closing reset the model. The
// current row is always shown from the data set's own fields, so that edits appear as they are
// typed; other rows are shown by the data set's fields standing on the held record
// (TDataSet::ShowRecord), so OnGetText works for every row. SetCurrentRow moves the data set
// (posting an edited record first, as moving does).
//
// A forward-only data set shows its current record only. A read that fails (raised to the data
// set's operation) leaves the model whole: its resets end, and the current row follows the data
// set as far as the rows held show it.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    // Beyond this many held rows a data change re-anchors instead of re-reading them.
    static constexpr int kResyncLimit = 1000;

    explicit TDataSetModel(QObject* parent = nullptr);
    explicit TDataSetModel(TDataSource* source, QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    // The columns: by default the visible fields in field order. A grid with columns of its own
    // names their fields, in its order: any field of the data set, visible or not, also one
    // field twice. A name the data set has no field of gives a column without a field (empty
    // cells); the names are kept while the data set is closed, so that the columns stay.
    void SetColumnFields(const QStringList& fieldNames);
    void SetDefaultColumns();
    bool DefaultColumns() const { return defaultColumns_; }

    // The field of a column (null for a column without one), and the first column of a field
    // (-1 when it is not shown).
    TField* ColumnField(int column) const;
    int FieldColumn(const TField* field) const;

    // Runs `work` with the record of the row standing in for the data set's current record,
    // so that the fields (and their OnGetText) read that row: for the painting of a cell. The
    // current row (and the record being inserted) is the current record itself. Returns false,
    // without running it, for a row that holds no record.
    bool ShowRow(int row, const std::function<void()>& work) const;

    // The row of the data set's current record, -1 when there is none.
    int CurrentRow() const { return currentRow_; }
    // Moves the data set to the record of the row.
    void SetCurrentRow(int row);
    // The bookmark of a row's record (null for the record being inserted).
    TBookmark RowBookmark(int row) const;

    // The segment reaches the first / the last record.
    bool AtStart() const { return atStart_; }
    bool AtEnd() const { return atEnd_; }
    bool CanFetchEarlier() const;
    // Reads the page before the segment; the rows so far move down by its size.
    void FetchEarlier();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void CurrentRowChanged(int row);

private:
    class Link;

    bool Live() const;
    TBookmark CurrentBookmark() const;
    int FindRow(const TBookmark& bookmark) const;
    const QVariantList* RecordOf(int row) const;
    QVariant FieldData(TField* field, int role) const;

    void Reload();  // columns and rows anew
    QList<TField*> ResolveColumns() const;
    void ChangeColumns();
    void Anchor();  // rows around the current record
    void ReadAround(const TBookmark& here);
    void Resync();
    void Scrolled(int distance);
    void EditingChanged();
    void FieldChanged(TField* field);
    void PlaceInsertRow();
    void DropInsertRow();
    void FetchLater();
    void SetCurrent(int row);
    void RowChanged(int row);

    std::unique_ptr<Link> link_;
    QList<TField*> columns_;
    bool defaultColumns_ = true;
    QStringList columnNames_;  // the fields of the columns, unless by default
    QList<QVariantList> rows_;
    bool atStart_ = true;
    bool atEnd_ = true;
    int insertRow_ = -1;  // the row of the record being inserted (not in rows_)
    int currentRow_ = -1;
};
