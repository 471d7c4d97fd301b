#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Filter.h"
#include "platform/data/SqlResult.h"

class TDataSource;
class TDataLink;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;  // TLocateOption values or-ed together

// A position in a data set: the values of its key order (the key fields and the primary key)
// of one record, or, for data sets without a key, the record's sequence number. A key bookmark
// stays valid across Refresh and reopening as long as the record exists; a sequence number is
// never given out twice, so after a re-read it finds nothing ("Запись не найдена") rather than
// another record.
class TBookmark {
public:
    TBookmark() = default;
    bool IsNull() const { return !valid_; }
    const QVariantList& Key() const { return key_; }
    bool operator==(const TBookmark& other) const;

private:
    friend class TDataSet;
    bool valid_ = false;
    QVariantList key_;
};
// Bookmarks travel in QVariants (a tree node keeps its record's).
Q_DECLARE_METATYPE(TBookmark)

// A parameter of a query or stored procedure.
enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

class TParam {
public:
    TParam() = default;
    TParam(const QString& name, TFieldType type, TParamType paramType = TParamType::ptInput)
        : name_(name), dataType_(type), paramType_(paramType) {}
    QString Name() const { return name_; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    TParamType ParamType() const { return paramType_; }
    void SetParamType(TParamType type) { paramType_ = type; }

    QVariant Value() const { return value_; }
    void SetValue(const QVariant& value) { value_ = value; }
    bool IsNull() const { return value_.isNull(); }
    void Clear() { value_ = QVariant(); }
    QString AsString() const { return value_.toString(); }
    void SetAsString(const QString& v) { value_ = v; }
    int AsInteger() const { return value_.toInt(); }
    void SetAsInteger(int v) { value_ = v; }
    // NUMERIC and DECIMAL values are exact (fb::ScaledNumber); this is the nearest double.
    double AsFloat() const { return value_.toDouble(); }
    void SetAsFloat(double v) { value_ = v; }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& v) { value_ = v; }
    // The value as it is bound: converted to the parameter's type (null stays null).
    QVariant BindValue() const;

private:
    QString name_;
    TFieldType dataType_ = TFieldType::ftUnknown;
    TParamType paramType_ = TParamType::ptInput;
    QVariant value_;
};

// Parameters by name (matched ignoring case), in the order of their first appearance.
class TParams {
public:
    int Count() const { return int(items_.size()); }
    TParam& operator[](int index) { return *items_[index]; }
    const TParam& operator[](int index) const { return *items_[index]; }
    TParam* FindParam(const QString& name) const;
    // Raises EDatabaseError "Параметр '<name>' не найден".
    TParam& ParamByName(const QString& name) const;
    TParam& Add(const QString& name, TFieldType type, TParamType paramType = TParamType::ptInput);
    void Clear() { items_.clear(); }
    // Keeps the values (and types) of parameters of the same names.
    void AssignValues(const TParams& other);

private:
    std::vector<std::shared_ptr<TParam>> items_;
};

// The base of tables, queries and stored procedures: states, events, fields, the current record,
// navigation, bookmarks, searching, editing and posting, filters, and notices to data sources.
//
// Two kinds of cursor lie behind it. A keyset cursor (tables, live queries with a key) keeps a
// window of a few hundred records around the current one and reads more by short queries on the
// key order ("the next 100 after this key"), each finished at once, so that a million rows open
// instantly and nothing holds a server transaction. A read-all cursor (queries on procedures and
// other small results) reads the result whole when it opens. A forward-only cursor keeps its
// query open and reads one record at a time.
//
// Posts are optimistic: an update names the primary key and the old values of the changed
// fields, a delete the primary key, and zero rows affected means that another user changed or
// deleted the record. Each post runs in a short transaction of its own unless the database is
// inside one. A record posted into a data set ordered by a key shows where the key order puts
// it (an inserted record does not stay where it was inserted). A post or delete the server took
// is never sent again: when what follows it fails (OnCalcFields, the re-read, a control), the
// data set still ends in browse state on the posted record (past the deleted one), and the
// failure is raised after that. Inside the database's transaction the same holds; its Commit or
// Rollback decides for the record.
//
// Notices reach every data source and link even when one of them fails; an operation finishes
// (its After event too) before the first failure is raised.
//
// What observers of a data set hear (besides the one rule handler of each event): before and
// after an opening (a failure before it keeps the data set closed), after a closing, a post, a
// delete and a cancel; a change of state; a change of the records shown (while the controls are
// disabled, told once when they are enabled again).
enum class TDataSetEvent {
    BeforeOpen,
    AfterOpen,
    AfterClose,
    AfterPost,
    AfterDelete,
    AfterCancel,
    StateChange,
    DataChange
};

class TDataSet;
class FirstFailure;

// An observer's place in a data set's list: it leaves the list when this goes (or at Release),
// and nothing happens when the data set went first.
class TObservation {
public:
    TObservation() = default;
    ~TObservation() { Release(); }
    TObservation(TObservation&& other) noexcept;
    TObservation& operator=(TObservation&& other) noexcept;
    TObservation(const TObservation&) = delete;
    TObservation& operator=(const TObservation&) = delete;
    void Release();
    bool Active() const { return !dataSet_.isNull() && id_ != 0; }

private:
    friend class TDataSet;
    TObservation(TDataSet* dataSet, quint64 id);
    QPointer<TDataSet> dataSet_;
    quint64 id_ = 0;
};

// Where each part lives: DataSetSql.cpp (statements, result columns as fields), DataSetKeyset.cpp,
// DataSetReadAll.cpp and DataSetForward.cpp (the three cursors), DataSetPost.cpp (editing and
// posting), DataSet.cpp (fields, buffers, opening, navigation, bookmarks, searching, filters).
class TDataSet : public QObject, public DatabaseClient {
    Q_OBJECT
public:
    using Event = std::function<void(TDataSet&)>;

    explicit TDataSet(QObject* parent = nullptr);
    ~TDataSet() override;

    // The name used in messages ("Transact: ...").
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    Database* GetDatabase() const { return database_; }
    void SetDatabase(Database* database);

    // --- state
    void Open();
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return state_; }
    // Was a field of the record being edited changed.
    bool Modified() const { return modified_; }

    // --- fields
    const QList<TField*>& Fields() const { return fieldList_; }
    int FieldCount() const { return int(fieldList_.size()); }
    TField* FindField(const QString& name) const;
    // Raises EDatabaseError "<data set>: поле '<name>' не найдено".
    TField* FieldByName(const QString& name) const;
    // Declares a field before opening (the data module's field lists); raises when the data
    // set is open or the name is taken.
    TField* AddField(const QString& name, TFieldType type, int size = 0,
                     TFieldKind kind = TFieldKind::fkData);
    // Removes every field; the next opening makes default fields of the columns.
    void ClearFields();
    QVariant FieldValues(const QString& fieldNames) const;

    // --- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    // The number of the current record counted from 1, when that is cheap to know; else -1.
    int RecNo() const;
    // The number of records (with the filter); may ask the server.
    int RecordCount();

    // --- bookmarks
    TBookmark GetBookmark() const;
    // Raises EDatabaseError "Запись не найдена" when the record is gone.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark = TBookmark(); }

    // --- searching
    // The first record (in the data set's order) whose fields (';'-separated) have the values.
    bool Locate(const QString& fieldNames, const QVariantList& values, TLocateOptions options = 0);
    // A text searched on the server, a stretch of records at a time, so that a caller can look
    // at the user's input between stretches (and stop). Possible on a keyset cursor for a
    // stored text field shown as it is stored, without a record filter of the client's.
    bool CanSearchTextOnServer(const TField* field) const;
    // Looks at up to `span` records in order after `from` (from the first one when it is null;
    // `from` itself too when `inclusive`) for the first whose field contains (`atEntry`) or
    // begins with `text`, upper-cased on both sides when `ignoreCase`. Returns its bookmark;
    // otherwise moves `from` on to the last record looked at (`inclusive` false) and sets
    // `atEnd` when no records are left. The current record does not move.
    std::optional<TBookmark> SearchTextStep(const TField* field, const QString& text,
                                            bool ignoreCase, bool atEntry, TBookmark& from,
                                            bool& inclusive, int span, bool* atEnd);
    // The value(s) of resultFields of the record whose keyFields have the values, without
    // moving; null when there is none.
    QVariant Lookup(const QString& keyFields, const QVariantList& keyValues,
                    const QString& resultFields);

    // --- editing
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Re-reads the records and returns to the current one by its key; when it is gone, to the
    // nearest following one.
    void Refresh();
    // Posts a modified record, cancels an unmodified one (done before moving or closing).
    void CheckBrowseMode();
    // Asks the bound controls to write their values into the record (before posting).
    void UpdateRecord();
    virtual bool CanModify() const;

    // --- filters
    QString Filter() const { return filterText_; }
    // Raises EDatabaseError for a bad text (the data set stays as it was).
    void SetFilter(const QString& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);
    std::function<void(TDataSet&, bool& accept)> OnFilterRecord;

    // --- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // --- events
    // One rule handler per event (the data module's); whatever else watches the data set
    // observes it. Observers are told after the rule handler, in the order they came, each even
    // when another failed; the first failure then reaches the operation, as a handler's would.
    TObservation Observe(TDataSetEvent event, Event observer);
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, OnNewRecord;
    Event BeforeEdit, AfterEdit, BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    Event OnCalcFields;

    // The records held in memory around the current one (for grids): their number, the
    // position of the current one among them, and a field's value in one of them.
    int BufferCount() const { return int(rows_.size()); }
    int ActiveRecord() const { return cur_; }
    QVariant BufferValue(int record, const TField* field) const;

    // For grids, which show records away from the current one. ReadRecords reads up to `count`
    // records in the data set's order and with its filter, after `from` (forward) or before
    // it, `from` itself too when `inclusive`; from the start (forward) or the end when `from`
    // is null. It neither moves the current record nor tells the data sources; `atEnd` says
    // that there are no more records that way. A forward-only data set gives its current
    // record only. ShowRecord runs `work` with such a record standing in for the current one,
    // so that the fields (and their OnGetText) read it.
    QList<QVariantList> ReadRecords(const TBookmark& from, bool forward, bool inclusive, int count,
                                    bool* atEnd = nullptr);
    TBookmark RecordBookmark(const QVariantList& record) const;
    void ShowRecord(const QVariantList& record, const std::function<void()>& work);

    // DatabaseClient
    void DatabaseClosing() override;

    // Data sources attach themselves.
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);

    // For fields.
    const QVariantList* ActiveBuffer() const;
    const QVariantList* OldBuffer() const;
    void SetFieldValue(TField* field, const QVariant& value);

protected:
    // How the records of an open data set are read.
    enum class CursorMode { Keyset, ReadAll, Forward };
    // What a subclass describes when it opens.
    struct Source {
        CursorMode mode = CursorMode::ReadAll;
        // Keyset: "FROM <from>" (a table name or a derived table with its parameters).
        QString from;
        QVariantList fromParams;
        // Keyset: a fixed condition (master link) over the columns, with its parameters.
        QString where;
        QVariantList whereParams;
        // Keyset: the fields of the order, primary key last; ReadAll may name its key too.
        QStringList orderFields;
        // ReadAll/Forward: the statement and its parameters.
        QString sql;
        QVariantList sqlParams;
        // Posts: the table, its primary key fields. Empty table: read-only.
        QString updateTable;
        QStringList keyFields;
    };

    // Subclasses: make the fields (unless declared) and describe the source. The base has
    // checked the database. A ReadAll source may leave the fields to the base, which then
    // makes them from the result's columns.
    virtual void OpenCursor(Source& source) = 0;
    virtual void CloseCursor() {}
    // The master scrolled: subclasses with a master re-read.
    virtual void MasterChanged() {}
    // Fills a new record before OnNewRecord runs (a detail takes its master's link values).
    virtual void InitNewRecord() {}

    fb::Connection& Connection() const;
    void CheckDatabase() const;
    // The database, connected; raises EDatabaseError otherwise.
    Database& ConnectedDatabase() const {
        CheckDatabase();
        return *database_;
    }
    // Runs a statement for reading; returns the executed query (forward only). With `cache`
    // the statement is prepared once and run again by later reads of the same text.
    TSqlResult ExecRead(const QString& sql, const QVariantList& params,
                        TStatementCache* cache = nullptr) const;
    // The columns of a statement's result; the statement runs, and its run serves the first
    // read of the rows (TakeResult) instead of a second one.
    QList<fb::ColumnInfo> DescribeResult(const QString& sql, const QVariantList& params);
    TSqlResult TakeResult(const QString& sql, const QVariantList& params);
    // Runs a statement in a transaction of its own unless the database is in one; `work` reads
    // the query after it ran.
    void ExecWrite(const QString& sql, const QVariantList& params,
                   const std::function<void(TSqlResult&)>& work) const;
    // Raises EDatabaseError with the data set's name before the text.
    [[noreturn]] void Error(const QString& text) const;

    // The master link used by tables and queries.
    TDataSource* MasterSourceLink() const;
    void SetMasterSourceLink(TDataSource* source);
    bool MasterActive() const;
    TDataSet* MasterDataSet() const;

    // Makes a field the data set itself chose (dropped again when it closes).
    TField* CreateDefaultField(const QString& name, TFieldType type, int size);
    // Makes default fields for the result's columns (used when none were declared).
    void FieldsFromRecord(const QList<fb::ColumnInfo>& record);
    bool HasDeclaredFields() const { return declaredFields_ && !fieldList_.isEmpty(); }
    void CheckInactive() const;

    // Re-reads after a master scroll or parameter change; the data set must be active.
    void Reopen();

    // For second cursors: the open cursor of `other` described again, read-only (its fixed
    // conditions such as a master link, without its filter), with copies of its fields (made
    // as default fields, dropped when this data set closes; fields declared here take the
    // columns of the same-named ones, and the fields of its order are copied when they were
    // not declared) and of its OnGetText and calculation handlers.
    void CopyCursorOf(const TDataSet& other, Source& source);

private:
    friend class TField;
    friend class TDataSource;
    friend class MasterLink;

    void SetState(TDataSetState state);
    // Tells every data source; the first failure of a link is raised after all were told.
    // Operations that tell more than once finish before they raise it.
    void DataEvent(int kind, TField* field = nullptr, int info = 0);
    void CheckActive() const;
    void CheckEditing() const;
    void CheckCanModify() const;
    void RunEvent(const Event& event);

    // Cursor work.
    void OpenInternal();
    void RefreshLookupLists();
    void CloseInternal(bool dropFields);
    QString SelectColumns() const;
    QVariantList ReadRow(TSqlResult& query, const QList<int>& columns) const;
    // The result's column of each field (-1: none); notes the decimals of the exact columns that
    // float fields read.
    QList<int> ColumnMap(const TSqlResult& query) const;
    void CalcRow(QVariantList& row);
    bool AcceptRow(QVariantList& row);
    QVariantList RowKey(const QVariantList& row) const;
    // Keyset pages: rows after (forward) or before (backward) the key, or from the start/end
    // when key is null; `inclusive` takes the key itself too. Returned in ascending order;
    // `exhausted` says the source has no more rows that way.
    QList<QVariantList> FetchPage(bool forward, const QVariantList* key, bool inclusive, int count,
                                  bool* exhausted);
    // The rows after (forward) or before a key, as ranges of the key order read one after the
    // other, nearest first: "a = ? AND b > ?", then "a > ?". Each is one range of the order's
    // index, so the server walks no further than the page. (One condition joining them with OR
    // let it collect every row after the key in the index first: 5 ms a page on a million rows.)
    struct KeyRange {
        QString condition;  // empty: no condition
        QVariantList params;
    };
    QList<KeyRange> KeyRanges(bool forward, const QVariantList& key, bool inclusive) const;
    QString WhereClause(QVariantList* params) const;
    // Keyset: which columns of the filter's ranges the page reads write so that the server walks
    // the order's index instead of first marking every record a wide range selects through the
    // column's own index (a range that holds most of the table). Chosen once per
    // opening and filter by asking the index for more than kWalkProbeRows records.
    void ChooseWalkedColumns();

public:
    // A condition of an indexed column that selects more records than this is walked.
    static int WalkProbeRows();
    // Tests set a small number (0 restores the default).
    static void SetWalkProbeRows(int rows);
    // The columns the page reads now walk, as chosen last.
    QSet<QString> WalkedColumns() const { return walked_; }

private:
    void ReadAllRows();
    // ReadAll: the records shown are those of the rows read that pass the filter.
    void FilterReadRows();
    // ReadAll: keeps the rows read in step with a post or delete at rows_[at]: `row` inserted
    // before it (last when at is past the end), replacing it, or (null) removing it.
    void KeepReadRows(int at, const QVariantList* row, bool insert);
    int ReadRowIndex(const QVariantList& row) const;
    bool ReadForwardRow();
    void StartForward(TSqlResult query);
    void LoadAt(const QVariantList* key);  // the window around a key (or the start)
    void LoadFirst();
    void LoadLast();
    void TrimWindow();
    int FindRowByKey(const QVariantList& key) const;
    // Keyset: the record of exactly this key as the server holds it now; nothing when gone.
    std::optional<QVariantList> FetchByKey(const QVariantList& key);
    // Keyset: the first record in order that meets extra conditions (with their parameters).
    QList<QVariantList> FetchMatching(const QStringList& conds, const QVariantList& condParams);
    // Leaves the insert state without posting.
    void AbandonInsert();
    // The window and the current record, kept while an operation may still be refused.
    struct Position {
        QList<QVariantList> rows;
        int cur;
        bool bof, eof, atStart, atEnd;
    };
    Position SavePosition() const;
    void RestorePosition(const Position& position);
    // Puts a new record into insert state where Insert or Append placed it; a refused new
    // record returns to `before`.
    void StartInsert(const Position& before);
    void RebuildFilter();
    void ApplyFilter(const QString& text, bool filtered, const FilterExpression& parsed);
    FilterExpression ParseFilter(const QString& text) const;
    bool MatchesLocate(const QVariantList& row, const QList<TField*>& fields,
                       const QVariantList& values, TLocateOptions options) const;
    void InitRecord(QVariantList& row);
    void CheckRequiredFields();
    // Sends the record; returns it as the server now has it, or nothing when nothing changed.
    std::optional<QVariantList> InternalPost();
    // Deletes the current record on the server; raises when it refuses.
    void InternalDelete();
    // Leaves the deleted record; when the re-read fails it is dropped all the same.
    void ResyncAfterDelete();
    QVariantList NewRow() const;
    // Puts the posted record in place; when the re-read fails it still becomes current.
    void ResyncAfterPost(const QVariantList& row, bool inserted);
    void InvalidateCount() { recordCount_ = -1; }
    QStringList SplitNames(const QString& names) const;
    FilterField FilterFieldOf(const TField* field) const;

    Database* database_ = nullptr;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
    QList<TField*> fieldList_;
    bool declaredFields_ = false;
    bool defaultFields_ = false;
    bool hasCalcFields_ = false;

    Source source_;
    QList<int> orderIndex_;  // field indexes of the order
    QList<int> keyIndex_;    // field indexes of the primary key
    QList<QVariantList> rows_;
    QList<QVariantList> readRows_;  // ReadAll: every row read, whatever the filter
    QList<int> pageColumns_;        // Keyset: the fields' columns in every page read
    QSet<QString> walked_;          // Keyset: ChooseWalkedColumns' choice
    bool walkedChosen_ = false;
    int cur_ = -1;
    bool bof_ = true, eof_ = true;
    bool windowAtStart_ = true, windowAtEnd_ = true;
    mutable qint64 nextSerial_ = 0;
    int serialIndex_ = -1;  // ReadAll without key: a hidden sequence number per row
    std::unique_ptr<TSqlResult> forward_;
    std::unique_ptr<TSqlResult> described_;  // a run made to learn the columns, not yet read
    TStatementCache pages_;                  // the keyset cursor's page queries
    mutable TStatementCache posts_;          // inserts, updates and deletes, by their text
    int recordCount_ = -1;

    QVariantList editRow_;
    QVariantList oldRow_;
    int insertIndex_ = -1;
    bool modified_ = false;
    const QVariantList* calcRow_ = nullptr;  // dsCalcFields / dsFilter
    TDataSetState savedState_ = TDataSetState::dsInactive;

    QString filterText_;
    bool filtered_ = false;
    FilterExpression filter_;

    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
    bool activeChangedWhileDisabled_ = false;
    bool stateChangedWhileDisabled_ = false;
    QList<TDataSource*> sources_;
    std::unique_ptr<TDataLink> masterLink_;

    friend class TObservation;
    struct Observer {
        quint64 id;
        TDataSetEvent event;
        Event handler;
    };
    QList<Observer> observers_;
    quint64 nextObserver_ = 1;
    void Tell(TDataSetEvent event, FirstFailure& failures);
    void Forget(quint64 observer);
};

// A filter of one's own on a shared data set for a while (a card's choice list, a tree's branch):
// the filter text, its flag and the record filter it found come back when the scope ends, or at
// Restore. Scopes on one data set end in the reverse order they began.
class TFilterScope {
public:
    // Remembers the data set's filter; changes nothing yet.
    explicit TFilterScope(TDataSet* dataSet);
    // Remembers it, then Change(filter).
    TFilterScope(TDataSet* dataSet, const QString& filter);
    // Restore(); a failure then (the server gone) is only warned about: call Restore() where it
    // must reach the user.
    ~TFilterScope();
    TFilterScope(const TFilterScope&) = delete;
    TFilterScope& operator=(const TFilterScope&) = delete;
    // This scope's filter ("" none); raises as SetFilter does, the data set as it was.
    void Change(const QString& filter);
    // Gives the remembered filter back (nothing when nothing changed since); Change may follow.
    void Restore();
    // Gives nothing back at the end: the data set keeps what it has.
    void Keep() { changed_ = false; }
    TDataSet* DataSet() const { return dataSet_; }

private:
    QPointer<TDataSet> dataSet_;
    QString filter_;
    bool filtered_ = false;
    std::function<void(TDataSet&, bool&)> onFilterRecord_;
    bool changed_ = false;
};

// Splits a ';'-separated list of names, trimming blanks and dropping empty entries.
QStringList SplitFieldNames(const QString& names);
// Quotes an identifier for SQL when it is not a plain upper-case one.
QString QuoteIdentifier(const QString& name);
// The kind of field a catalogue type makes.
TFieldType FieldTypeOfCatalogue(int fieldType, int subType, int scale);
