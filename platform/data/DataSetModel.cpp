/*
 * Presents a run of consecutive records, held in rows_, as a table that follows the data set's
 * current record. Link forwards the data set's notices to methods here, which bring rows_,
 * insertRow_, currentRow_ and the two end flags into line. Behind the insert row, model rows and
 * rows_ indexes differ by one; FindRow and RecordOf translate between them. Cell text is not
 * stored: data has ShowRow put a record under the data set's fields and reads the text from those.
 * Rows are added and removed between Qt's begin and end calls, and a read that fails inside a
 * reset is raised only after the reset has ended.
 */
#include "platform/data/DataSetModel.h"

#include <QSet>
#include <QSize>
#include <QtDebug>

namespace {

// A key as text, for matching the records of two readings.
QString Signature(const TBookmark& bookmark) {
    // Each value is led by a separator and its type id, so an integer 7 gives 2:7 and a text 7
    // gives 10:7, and the two do not match. A null gives N without a colon, which keeps it apart
    // from an empty text.
    QString text;
    for (const QVariant& value : bookmark.Key()) {
        if (value.isNull()) {
            text += QStringLiteral("\x01N");
        } else {
            text +=
                QStringLiteral("\x01") + QString::number(value.typeId()) + ':' + value.toString();
        }
    }
    return text;
}

// The values of two readings of a record, without the hidden sequence number at the end.
bool SameValues(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // The bound leaves out the last value: of 4 values, those at 0 to 2 are compared. Two nulls
    // count as equal whatever their types.
    for (int i = 0; i + 1 < a.size(); ++i) {
        if (a[i].isNull() != b[i].isNull() || (!a[i].isNull() && a[i] != b[i])) {
            return false;
        }
    }
    return true;
}

Qt::Alignment AlignmentOf(const TField* field) {
    switch (field->Alignment()) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight | Qt::AlignVCenter;
        case TAlignment::taCenter:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case TAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// Turns the data link's notices into calls of the model's private methods, which a nested class
// may reach. The model owns the link; the link only points back.
class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel* model) : model_(model) {}

protected:
    void ActiveChanged() override { model_->Reload(); }
    void EditingChanged() override { model_->EditingChanged(); }
    void DataSetChanged() override { model_->Resync(); }
    void DataSetScrolled(int distance) override { model_->Scrolled(distance); }
    void RecordChanged(TField* field) override { model_->FieldChanged(field); }

private:
    TDataSetModel* model_;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(this)) {}

// The delegated constructor has set up link_ and the other members before SetDataSource runs,
// because attaching a source can call Reload at once.
TDataSetModel::TDataSetModel(TDataSource* source, QObject* parent) : TDataSetModel(parent) {
    SetDataSource(source);
}

TDataSetModel::~TDataSetModel() {
    // link_ is declared before the rows and columns, so by default it would be destroyed after
    // them. Letting it go here means no notice can reach the model once those members are gone.
    link_.reset();
}

TDataSource* TDataSetModel::DataSource() const {
    return link_->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);  // tells ActiveChanged, which reloads
}

TDataSet* TDataSetModel::DataSet() const {
    return link_->DataSet();
}

bool TDataSetModel::Live() const {
    return link_->Active();
}

// Default columns exist only while the data set is open. Named columns keep their number when it
// is closed: two names give two null entries, and cells of a null column stay empty.
QList<TField*> TDataSetModel::ResolveColumns() const {
    QList<TField*> columns;
    if (defaultColumns_) {
        if (Live()) {
            for (TField* field : DataSet()->Fields()) {
                if (field->Visible()) {
                    columns.append(field);
                }
            }
        }
        return columns;
    }
    for (const QString& name : columnNames_) {
        columns.append(Live() ? DataSet()->FindField(name) : nullptr);
    }
    return columns;
}

void TDataSetModel::SetColumnFields(const QStringList& fieldNames) {
    defaultColumns_ = false;
    columnNames_ = fieldNames;
    ChangeColumns();
}

void TDataSetModel::SetDefaultColumns() {
    defaultColumns_ = true;
    columnNames_.clear();
    ChangeColumns();
}

void TDataSetModel::ChangeColumns() {
    const QList<TField*> columns = ResolveColumns();
    if (columns.size() == columns_.size()) {
        // The same number of columns: the rows stay, the columns show other fields.
        columns_ = columns;
        if (!columns_.isEmpty()) {
            emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
            if (rowCount() > 0) {
                emit dataChanged(index(0, 0), index(rowCount() - 1, int(columns_.size()) - 1));
            }
        }
        return;
    }
    // A different count removes all old columns and then inserts all new ones. columns_ changes
    // inside each begin and end pair because columnCount reads its size.
    if (!columns_.isEmpty()) {
        beginRemoveColumns(QModelIndex(), 0, int(columns_.size()) - 1);
        columns_.clear();
        endRemoveColumns();
    }
    if (!columns.isEmpty()) {
        beginInsertColumns(QModelIndex(), 0, int(columns.size()) - 1);
        columns_ = columns;
        endInsertColumns();
    }
}

bool TDataSetModel::ShowRow(int row, const std::function<void()>& work) const {
    if (!Live() || row < 0 || row >= rowCount()) {
        return false;
    }
    if (row == currentRow_) {
        work();
        return true;
    }
    const QVariantList* record = RecordOf(row);
    if (!record) {
        return false;
    }
    DataSet()->ShowRecord(*record, work);
    return true;
}

TField* TDataSetModel::ColumnField(int column) const {
    return column >= 0 && column < columns_.size() ? columns_[column] : nullptr;
}

int TDataSetModel::FieldColumn(const TField* field) const {
    return int(columns_.indexOf(const_cast<TField*>(field)));
}

// A null result means there is no position to look for. ReadAround then reads from the first
// record, and Scrolled and Resync re-anchor.
TBookmark TDataSetModel::CurrentBookmark() const {
    if (!Live()) {
        return TBookmark();
    }
    try {
        return DataSet()->GetBookmark();
    } catch (const EDatabaseError&) {
        return TBookmark();  // a forward-only data set has no bookmarks
    }
}

// Searches the held records one by one and returns a model row, not an index into rows_. With
// insertRow_ at 2, the record at index 1 is row 1 and the record at index 2 is row 3. The null
// test comes first, so a closed data set is not touched when the bookmark came from
// CurrentBookmark.
int TDataSetModel::FindRow(const TBookmark& bookmark) const {
    if (bookmark.IsNull()) {
        return -1;
    }
    TDataSet* dataSet = DataSet();
    for (int i = 0; i < rows_.size(); ++i) {
        if (dataSet->RecordBookmark(rows_[i]) == bookmark) {
            return insertRow_ >= 0 && i >= insertRow_ ? i + 1 : i;
        }
    }
    return -1;
}

// The reverse of FindRow's shift: with insertRow_ at 2, row 1 is index 1, row 2 has no record and
// row 3 is index 2. The pointer leads into rows_ and holds only until rows_ changes.
const QVariantList* TDataSetModel::RecordOf(int row) const {
    if (row < 0 || row == insertRow_) {
        return nullptr;
    }
    const int index = insertRow_ >= 0 && row > insertRow_ ? row - 1 : row;
    return index < rows_.size() ? &rows_[index] : nullptr;
}

TBookmark TDataSetModel::RowBookmark(int row) const {
    const QVariantList* record = RecordOf(row);
    return record && Live() ? DataSet()->RecordBookmark(*record) : TBookmark();
}

// ---------------------------------------------------------------- the table

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return int(rows_.size()) + (insertRow_ >= 0 ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TDataSetModel::FieldData(TField* field, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            return field->DisplayText();
        case Qt::EditRole:
            return field->Text();
        default:
            return QVariant();
    }
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !Live() || index.row() >= rowCount()) {
        return QVariant();
    }
    TField* field = ColumnField(index.column());
    if (!field) {
        return QVariant();
    }
    // Alignment depends on the field alone, so it is answered without standing the data set on the
    // row's record.
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(AlignmentOf(field));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return QVariant();
    }
    try {
        QVariant result;
        // When ShowRow returns false the lambda has not run, and the invalid QVariant leaves the
        // cell empty.
        ShowRow(index.row(), [&] { result = FieldData(field, role); });
        return result;
    } catch (const Exception& e) {
        // Painting cannot report: the text shows nothing, the log says why.
        qWarning().noquote() << e.message();
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole) {
            return QVariant();
        }
        // Other rows get an empty text rather than the section number that Qt's default header
        // would show.
        if (section != currentRow_ || !Live()) {
            return QString();
        }
        switch (DataSet()->State()) {
            case TDataSetState::dsEdit:
                return QStringLiteral("I");
            case TDataSetState::dsInsert:
                return QStringLiteral("*");
            default:
                return QStringLiteral("▶");
        }
    }
    TField* field = ColumnField(section);
    if (!field) {
        return QVariant();
    }
    switch (role) {
        case Qt::DisplayRole:
            return field->DisplayLabel();
        case Qt::SizeHintRole:
            return QSize(field->DisplayWidth(), 1);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(field));
        default:
            return QVariant();
    }
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && Live() && !atEnd_;
}

void TDataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    try {
        FetchLater();
    } catch (const Exception& e) {
        // Called by the view while it lays out: nothing there could show the error.
        qWarning().noquote() << e.message();
        // Marking the end stops the view from asking again on each layout and failing each time.
        // The next Reload, Anchor or Resync sets the flag anew.
        atEnd_ = true;
    }
}

// Reads the page after the last held record, without that record itself. Errors pass to the
// caller: fetchMore logs them, Scrolled lets them through. With no rows there is no key to read on
// from, so the model anchors instead.
void TDataSetModel::FetchLater() {
    if (rows_.isEmpty()) {
        Anchor();
        return;
    }
    TDataSet* dataSet = DataSet();
    bool end = true;
    const QList<QVariantList> page =
        dataSet->ReadRecords(dataSet->RecordBookmark(rows_.last()), true, false, kPageSize, &end);
    atEnd_ = end;
    if (page.isEmpty()) {
        return;
    }
    // rowCount includes the insert row, so 100 held records and an insert row among them put the
    // new page at row 101.
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
    rows_.append(page);
    endInsertRows();
}

bool TDataSetModel::CanFetchEarlier() const {
    return Live() && !atStart_;
}

// The page arrives in the data set's order and goes in front, so every row number held here grows
// by its size: with 100 records read, current row 3 becomes 103. insertRow_ must shift before
// endInsertRows, because the view may ask for rows at once and RecordOf depends on it.
void TDataSetModel::FetchEarlier() {
    if (!CanFetchEarlier() || rows_.isEmpty()) {
        return;
    }
    TDataSet* dataSet = DataSet();
    bool start = true;
    const QList<QVariantList> page = dataSet->ReadRecords(dataSet->RecordBookmark(rows_.first()),
                                                          false, false, kPageSize, &start);
    atStart_ = start;
    if (page.isEmpty()) {
        return;
    }
    const int count = int(page.size());
    beginInsertRows(QModelIndex(), 0, count - 1);
    rows_ = page + rows_;
    if (insertRow_ >= 0) {
        insertRow_ += count;
    }
    endInsertRows();
    if (currentRow_ >= 0) {
        SetCurrent(currentRow_ + count);
    }
}

// ---------------------------------------------------------------- following the data set

void TDataSetModel::SetCurrent(int row) {
    // Sends nothing when the number is unchanged, so callers whose row has new content but the
    // same number also call RowChanged. The old row is checked against rowCount because it may
    // have been removed meanwhile. currentRow_ is set before the signals, since headerData reads
    // it to place the mark.
    if (row == currentRow_) {
        return;
    }
    const int old = currentRow_;
    currentRow_ = row;
    if (old >= 0 && old < rowCount()) {
        emit headerDataChanged(Qt::Vertical, old, old);
    }
    if (row >= 0) {
        emit headerDataChanged(Qt::Vertical, row, row);
    }
    emit CurrentRowChanged(row);
}

void TDataSetModel::RowChanged(int row) {
    // A row of -1 is ignored, so callers can pass currentRow_ or insertRow_ unchecked.
    if (row >= 0 && row < rowCount() && !columns_.isEmpty()) {
        emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
        emit headerDataChanged(Qt::Vertical, row, row);
    }
}

// Rebuilds everything when the data set opens or closes. Both end flags start as true, so a closed
// data set or a failed read offers nothing to fetch.
void TDataSetModel::Reload() {
    beginResetModel();
    columns_.clear();
    rows_.clear();
    insertRow_ = -1;
    currentRow_ = -1;
    atStart_ = atEnd_ = true;
    // A read that fails leaves the grid without rows, its reset ended; the failure is raised
    // to the data set's operation once the model is whole again.
    FirstFailure failures;
    columns_ = ResolveColumns();
    if (Live()) {
        failures.Run([&] { ReadAround(CurrentBookmark()); });
    }
    endResetModel();
    const int row = FindRow(CurrentBookmark());
    // Slots connected to the reset run inside endResetModel and may have set a row. Clearing it
    // again makes SetCurrent announce the row found below.
    currentRow_ = -1;
    SetCurrent(row >= 0 ? row : (rows_.isEmpty() ? -1 : 0));
    // The insert row is placed only after the reset has ended, because PlaceInsertRow opens a row
    // insertion, or a reset, of its own.
    if (Live() && DataSet()->State() == TDataSetState::dsInsert) {
        failures.Run([&] { PlaceInsertRow(); });
    }
    failures.Raise();
}

void TDataSetModel::ReadAround(const TBookmark& here) {
    TDataSet* dataSet = DataSet();
    if (here.IsNull()) {
        bool end = true;
        rows_ = dataSet->ReadRecords(TBookmark(), true, false, kPageSize, &end);
        atStart_ = true;
        atEnd_ = end;
        return;
    }
    // Half a page before the record and a full page starting with it: around record 500 that is
    // 450 to 499 and 500 to 599, with the current one at row 50. On the last record it gives 51
    // rows. The members are set only after both reads succeed, so a failure leaves the rows as the
    // caller cleared them.
    bool start = true;
    bool end = true;
    const QList<QVariantList> before =
        dataSet->ReadRecords(here, false, false, kPageSize / 2, &start);
    const QList<QVariantList> after = dataSet->ReadRecords(here, true, true, kPageSize, &end);
    rows_ = before + after;
    atStart_ = start;
    atEnd_ = end;
}

// Replaces the rows but keeps the columns, and does not put an insert row back; PlaceInsertRow
// adds its own after calling this. When the current record has no bookmark or is not found, the
// first row counts as current.
void TDataSetModel::Anchor() {
    beginResetModel();
    rows_.clear();
    insertRow_ = -1;
    currentRow_ = -1;
    atStart_ = atEnd_ = true;
    FirstFailure failures;
    if (Live()) {
        failures.Run([&] { ReadAround(CurrentBookmark()); });
    }
    endResetModel();
    const int row = FindRow(CurrentBookmark());
    SetCurrent(row >= 0 ? row : (rows_.isEmpty() || !Live() ? -1 : 0));
    failures.Raise();
}

void TDataSetModel::Resync() {
    if (!Live()) {
        Reload();
        return;
    }
    TDataSet* dataSet = DataSet();
    if (dataSet->State() == TDataSetState::dsInsert) {
        PlaceInsertRow();
        RowChanged(insertRow_);
        return;
    }
    // From here on model rows and rows_ indexes must be the same, because the merge below uses pos
    // for both.
    DropInsertRow();
    const TBookmark here = CurrentBookmark();
    if (here.IsNull() || rows_.size() > kResyncLimit) {
        Anchor();
        return;
    }
    // Read the held run again, from the first record when the run starts there (records
    // sorted before the old first one belong to it too), and match the readings by key.
    const int count = int(rows_.size()) + (atEnd_ ? kPageSize : 0);
    bool end = true;
    QList<QVariantList> fresh;
    try {
        // With the end reached, count is a page more than the rows held: 40 rows ask for 140
        // records, so records added behind the old last one are found. Short of the end, only as
        // many as are held are read again.
        fresh = atStart_ ? dataSet->ReadRecords(TBookmark(), true, false, count, &end)
                         : dataSet->ReadRecords(dataSet->RecordBookmark(rows_.first()), true, true,
                                                count, &end);
    } catch (...) {
        // The rows stay as they were read last; the current mark follows the data set.
        SetCurrent(FindRow(here));
        throw;
    }
    QSet<QString> freshKeys;
    for (const QVariantList& record : fresh) {
        freshKeys.insert(Signature(dataSet->RecordBookmark(record)));
    }
    if (!freshKeys.contains(Signature(here))) {
        Anchor();  // the data set went elsewhere (Last, a far Locate): show it there
        return;
    }
    // Holds the keys not yet removed by the merge. A fresh key found here belongs to a held row;
    // one not found must be inserted.
    QSet<QString> heldKeys;
    for (const QVariantList& record : rows_) {
        heldKeys.insert(Signature(dataSet->RecordBookmark(record)));
    }
    int pos = 0;
    int next = 0;
    int changedFirst = -1;
    int changedLast = -1;
    // Each step matches a pair, removes a held row or inserts a fresh one, so the loop ends. Held
    // A B C against fresh B A C: A differs from B, and B is still held, so A is removed; B
    // matches; A is no longer held, so it is inserted before C; C matches. Views thus get single
    // row changes and can keep their scroll position and selection, which a reset would lose.
    while (pos < rows_.size() || next < fresh.size()) {
        const bool haveHeld = pos < rows_.size();
        const bool haveFresh = next < fresh.size();
        const QString heldKey =
            haveHeld ? Signature(dataSet->RecordBookmark(rows_[pos])) : QString();
        const QString freshKey =
            haveFresh ? Signature(dataSet->RecordBookmark(fresh[next])) : QString();
        if (haveHeld && haveFresh && heldKey == freshKey) {
            if (!SameValues(rows_[pos], fresh[next])) {
                changedFirst = changedFirst < 0 ? pos : changedFirst;
                changedLast = pos;
            }
            // The fresh record is stored even when the values agree, because the hidden number
            // left out of the comparison may differ.
            rows_[pos] = fresh[next];
            ++pos;
            ++next;
        } else if (haveHeld &&
                   (!haveFresh || !freshKeys.contains(heldKey) || heldKeys.contains(freshKey))) {
            // Gone, or moved further on (a changed key): it is inserted again where it is now.
            beginRemoveRows(QModelIndex(), pos, pos);
            rows_.removeAt(pos);
            heldKeys.remove(heldKey);
            endRemoveRows();
        } else {
            beginInsertRows(QModelIndex(), pos, pos);
            rows_.insert(pos, fresh[next]);
            endInsertRows();
            ++pos;
            ++next;
        }
    }
    atEnd_ = end;
    // Later removals and inserts happen behind the rows already matched, so both positions still
    // hold. One signal spans them, including unchanged rows in between.
    if (changedFirst >= 0 && changedLast >= changedFirst && !columns_.isEmpty()) {
        emit dataChanged(index(changedFirst, 0), index(changedLast, int(columns_.size()) - 1));
    }
    const int row = FindRow(here);
    if (row < 0) {
        Anchor();
        return;
    }
    // SetCurrent does nothing if the number stayed the same, so RowChanged repaints the cells and
    // the header mark in any case.
    SetCurrent(row);
    RowChanged(row);
}

void TDataSetModel::Scrolled(int distance) {
    if (!Live()) {
        return;
    }
    const TBookmark here = CurrentBookmark();
    if (here.IsNull()) {
        Anchor();  // forward-only: the one record shown is the current one
        return;
    }
    // The quick path: from row 10 with distance 3, row 13 is checked by its bookmark. If the
    // distance does not fit the held rows, the bookmarks differ or the row has none, and the
    // search below takes over.
    const int expected = currentRow_ + distance;
    if (currentRow_ >= 0 && expected >= 0 && RowBookmark(expected) == here) {
        SetCurrent(expected);
        return;
    }
    int row = FindRow(here);
    // Past the end of the run: the data set read on; so does the model, a few pages at most.
    for (int pages = 0; row < 0 && distance > 0 && !atEnd_ && pages < 4; ++pages) {
        FetchLater();
        row = FindRow(here);
    }
    // The same going up. Each page read shifts currentRow_, so CurrentRowChanged may go out for
    // the old record's new number before the final row is set.
    for (int pages = 0; row < 0 && distance < 0 && !atStart_ && pages < 4; ++pages) {
        FetchEarlier();
        row = FindRow(here);
    }
    if (row < 0) {
        Anchor();
        return;
    }
    SetCurrent(row);
}

// Entering insert state adds the extra row and leaving it removes that row. Otherwise editing of
// the current record began or ended, and a repaint updates the header mark.
void TDataSetModel::EditingChanged() {
    if (!Live()) {
        return;
    }
    if (DataSet()->State() == TDataSetState::dsInsert) {
        PlaceInsertRow();
    } else if (insertRow_ >= 0) {
        DropInsertRow();
    } else {
        RowChanged(currentRow_);
    }
}

void TDataSetModel::FieldChanged(TField* field) {
    if (currentRow_ < 0 || columns_.isEmpty()) {
        return;
    }
    // A null field stands for the whole record and repaints the row. A field without a column here
    // changes nothing that is shown.
    const int column = field ? FieldColumn(field) : -1;
    if (field && column < 0) {
        return;
    }
    if (column >= 0) {
        const QModelIndex cell = index(currentRow_, column);
        emit dataChanged(cell, cell);
    } else {
        RowChanged(currentRow_);
    }
}

void TDataSetModel::PlaceInsertRow() {
    // Both EditingChanged and Resync call this during one insert; the second call must not add
    // another row.
    if (insertRow_ >= 0) {
        return;
    }
    TDataSet* dataSet = DataSet();
    // The new record is shown even when the rows around it cannot be read.
    FirstFailure failures;
    int row = 0;
    if (dataSet->Eof() || rows_.isEmpty()) {
        // Appending: the new record follows the last one.
        if (!atEnd_) {
            // The held rows stop short of the end, so they are replaced by the last page, read
            // backwards from a null bookmark. The new row can then directly follow the last
            // record.
            beginResetModel();
            rows_.clear();
            atStart_ = atEnd_ = true;
            currentRow_ = -1;
            failures.Run([&] {
                bool start = true;
                rows_ = dataSet->ReadRecords(TBookmark(), false, false, kPageSize, &start);
                atStart_ = start;
            });
            endResetModel();
        }
        row = int(rows_.size());
    } else {
        // The new row takes the current record's place and pushes it down. If that record is not
        // held, the model anchors around it first; if it still is not found, the new row goes to
        // the top.
        row = FindRow(CurrentBookmark());
        if (row < 0) {
            failures.Run([&] { Anchor(); });
            row = std::max(0, FindRow(CurrentBookmark()));
        }
    }
    beginInsertRows(QModelIndex(), row, row);
    insertRow_ = row;
    // The old current record moves down with its row: inserting at 5 with current row 5 makes it
    // 6. SetCurrent(5) then sees a change and announces it; without this step it would return
    // silently.
    if (currentRow_ >= row) {
        ++currentRow_;
    }
    endInsertRows();
    SetCurrent(row);
    failures.Raise();
}

// If the insert row was current, currentRow_ becomes -1 without a signal, and a later notice such
// as the one handled by Resync finds the row again.
void TDataSetModel::DropInsertRow() {
    if (insertRow_ < 0) {
        return;
    }
    const int row = insertRow_;
    beginRemoveRows(QModelIndex(), row, row);
    insertRow_ = -1;
    if (currentRow_ == row) {
        currentRow_ = -1;
    } else if (currentRow_ > row) {
        --currentRow_;
    }
    endRemoveRows();
}

// Moves the data set only; currentRow_ follows through the link's notices. The insert row cannot
// be a target, as it has no record to go to.
void TDataSetModel::SetCurrentRow(int row) {
    if (!Live() || row < 0 || row >= rowCount() || row == currentRow_ || row == insertRow_) {
        return;
    }
    TDataSet* dataSet = DataSet();
    // Taken before moving, because the move may post an edit and make the model read its rows
    // again, after which the row number may mean another record.
    const TBookmark target = RowBookmark(row);
    // While an insert row is shown, row differences do not equal record distances, so only the
    // bookmark is used.
    if (currentRow_ >= 0 && insertRow_ < 0) {
        // Moving by the distance lets the data set use its own window (and tells a scroll).
        dataSet->MoveBy(row - currentRow_);
    }
    // Corrects the position if the step by distance ended on another record or was left out.
    if (!target.IsNull() && CurrentBookmark() != target) {
        dataSet->GotoBookmark(target);
    }
}
