/*
 * Runs a data set through its whole life: opening, fields, moves, searches, filters, notices and
 * closing. OpenInternal gets a Source from the virtual OpenCursor, resolves field indexes and
 * loads rows_, where cur_ marks the current record. Keyset cursors hold a window of the result,
 * with windowAtStart_ and windowAtEnd_ telling whether it reaches the ends; ReadAll holds every
 * row; Forward moves one way. state_ chooses the buffer that fields read, so calculation and
 * filter callbacks switch it and a scope guard puts it back. DataEvent carries changes to data
 * sources and observers, or records them while controls are disabled.
 */
#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

#include "platform/data/DataSetInternal.h"
#include "platform/data/DataSource.h"

using namespace datasetimpl;

// Names are trimmed and empty parts dropped: "ID;; NAME " gives ID and NAME. An empty text gives
// an empty list, which the searches refuse.
QStringList SplitFieldNames(const QString& names) {
    QStringList result;
    for (const QString& part : names.split(';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) {
            result.append(name);
        }
    }
    return result;
}

// Upper-case names made of letters, digits, _ and $ go out bare. Others are quoted to keep their
// exact spelling, with inner quote marks doubled: Order becomes "Order".
QString QuoteIdentifier(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch()) {
        return name;
    }
    QString quoted = name;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

// The scale matters for codes 7 and 8 alone: code 8 with scale 0 is ftInteger, with scale -2 it is
// ftFloat. The sub-type matters for 261 alone, where 1 means a memo. Codes not listed give
// ftUnknown.
TFieldType FieldTypeOfCatalogue(int fieldType, int subType, int scale) {
    switch (fieldType) {
        case 7:
            return scale < 0 ? TFieldType::ftFloat : TFieldType::ftSmallint;
        case 8:
            return scale < 0 ? TFieldType::ftFloat : TFieldType::ftInteger;
        case 16:  // BIGINT and NUMERIC held as 64 bits: doubles here
        case 10:
        case 11:
        case 27:
            return TFieldType::ftFloat;
        case 12:
        case 13:
        case 35:
            return TFieldType::ftDateTime;
        case 14:
        case 37:
        case 40:
            return TFieldType::ftString;
        case 261:
            return subType == 1 ? TFieldType::ftMemo : TFieldType::ftUnknown;
        default:
            return TFieldType::ftUnknown;
    }
}

// ---------------------------------------------------------------- bookmarks and parameters

bool TBookmark::operator==(const TBookmark& other) const {
    // Key parts are compared with SameValue, the same test FindRowByKey uses, so equality here
    // agrees with finding the row. Two null bookmarks with empty keys are equal.
    if (valid_ != other.valid_ || key_.size() != other.key_.size()) {
        return false;
    }
    for (int i = 0; i < key_.size(); ++i) {
        if (!SameValue(key_[i], other.key_[i])) {
            return false;
        }
    }
    return true;
}

QDateTime TParam::AsDateTime() const {
    // A plain date becomes the first moment of that day in local time.
    if (value_.typeId() == QMetaType::QDate) {
        return value_.toDate().startOfDay();
    }
    return value_.toDateTime();
}

QVariant TParam::BindValue() const {
    // A null keeps its declared type: an ftInteger parameter gives a null int, not an untyped
    // null. Only ftUnknown is sent without a type.
    if (value_.isNull()) {
        switch (dataType_) {
            case TFieldType::ftInteger:
            case TFieldType::ftSmallint:
                return QVariant(QMetaType::fromType<int>());
            case TFieldType::ftFloat:
                return QVariant(QMetaType::fromType<double>());
            case TFieldType::ftDateTime:
                return QVariant(QMetaType::fromType<QDateTime>());
            case TFieldType::ftString:
            case TFieldType::ftMemo:
                return QVariant(QMetaType::fromType<QString>());
            case TFieldType::ftUnknown:
                return QVariant();
        }
    }
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
            return value_.toInt();
        case TFieldType::ftFloat:
            // Exact numbers go to the server as they are.
            return fb::IsScaled(value_) ? value_ : QVariant(value_.toDouble());
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            return value_.toString();
        case TFieldType::ftDateTime:
            // A plain date stays a date instead of being widened to a date with a time.
            return value_.typeId() == QMetaType::QDate ? value_ : QVariant(value_.toDateTime());
        case TFieldType::ftUnknown:
            break;
    }
    return value_;
}

TParam* TParams::FindParam(const QString& name) const {
    for (const auto& param : items_) {
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0) {
            return param.get();
        }
    }
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const {
    TParam* param = FindParam(name);
    if (!param) {
        throw EDatabaseError(QStringLiteral("Параметр «%1» не найден.").arg(name));
    }
    return *param;
}

// The reference stays good when more parameters are added, because the list holds shared pointers
// and growing it does not move the parameters themselves.
TParam& TParams::Add(const QString& name, TFieldType type, TParamType paramType) {
    items_.push_back(std::make_shared<TParam>(name, type, paramType));
    return *items_.back();
}

// Carries values over by name, ignoring case. Parameters absent from `other` keep their value, and
// a declared type is not overwritten: the old type fills in only where this one is unknown.
void TParams::AssignValues(const TParams& other) {
    for (const auto& param : items_) {
        if (TParam* old = other.FindParam(param->Name())) {
            param->SetValue(old->Value());
            if (param->DataType() == TFieldType::ftUnknown) {
                param->SetDataType(old->DataType());
            }
        }
    }
}

// ---------------------------------------------------------------- the master link

// Tells a detail data set that its master moved or changed.
class MasterLink : public TDataLink {
public:
    explicit MasterLink(TDataSet* owner) : owner_(owner) {}

protected:
    // All three notices get the same answer, since a detail depends on the master's current record
    // however it came to change.
    void ActiveChanged() override { Changed(); }
    void DataSetChanged() override { Changed(); }
    void DataSetScrolled(int) override { Changed(); }

private:
    void Changed() {
        // A closed detail has no rows that could have gone out of date, so the notice is dropped.
        if (owner_->Active()) {
            owner_->MasterChanged();
        }
    }
    TDataSet* owner_;
};

// ---------------------------------------------------------------- the data set

TDataSet::TDataSet(QObject* parent) : QObject(parent) {}

TDataSet::~TDataSet() {
    // The link goes first: it holds a bare pointer to this data set and would otherwise be able to
    // call MasterChanged on a half-destroyed object.
    masterLink_.reset();
    forward_.reset();
    for (TDataSource* source : sources_) {
        // Data sources may outlive the data set, so their pointers back to it are cleared here,
        // without a notice.
        source->dataSet_ = nullptr;
    }
    if (database_) {
        database_->UnregisterClient(this);
    }
}

void TDataSet::SetDatabase(Database* database) {
    // Giving the same database again is allowed on an open data set; a real change needs it
    // closed. The data set is registered with one database at a time, which is how it hears of
    // DatabaseClosing.
    if (database == database_) {
        return;
    }
    CheckInactive();
    if (database_) {
        database_->UnregisterClient(this);
    }
    database_ = database;
    if (database_) {
        database_->RegisterClient(this);
    }
}

// Always throws, so code after a failed check may rely on the condition being met. A data set
// named Orders puts "Orders: " before the text.
void TDataSet::Error(const QString& text) const {
    if (Name().isEmpty()) {
        throw EDatabaseError(text);
    }
    throw EDatabaseError(Name() + QStringLiteral(": ") + text);
}

void TDataSet::CheckActive() const {
    if (!Active()) {
        Error(QStringLiteral("операция невозможна на закрытом наборе данных"));
    }
}

void TDataSet::CheckInactive() const {
    if (Active()) {
        Error(QStringLiteral("операция невозможна на открытом наборе данных"));
    }
}

void TDataSet::CheckEditing() const {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        Error(kNotEditing);
    }
}

bool TDataSet::CanModify() const {
    // A source without an update table is read-only; CopyCursorOf uses this by clearing the table
    // in its copy.
    return Active() && !source_.updateTable.isEmpty();
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) {
        Error(kReadOnly);
    }
}

void TDataSet::RunEvent(const Event& event) {
    if (event) {
        event(*this);
    }
}

// ---------------------------------------------------------------- fields

TField* TDataSet::FindField(const QString& name) const {
    for (TField* field : fieldList_) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0) {
            return field;
        }
    }
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    TField* field = FindField(name);
    if (!field) {
        Error(QStringLiteral("поле '%1' не найдено").arg(name));
    }
    return field;
}

// Fields declared here survive closing, unlike those of CreateDefaultField. Names must differ by
// more than case, because FindField ignores case.
TField* TDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind) {
    CheckInactive();
    if (name.trimmed().isEmpty()) {
        Error(QStringLiteral("не задано имя поля"));
    }
    if (FindField(name)) {
        Error(QStringLiteral("поле '%1' уже есть").arg(name));
    }
    fields_.push_back(std::make_unique<TField>(this, name, type, size, kind));
    fieldList_.append(fields_.back().get());
    declaredFields_ = true;
    return fields_.back().get();
}

TField* TDataSet::CreateDefaultField(const QString& name, TFieldType type, int size) {
    fields_.push_back(std::make_unique<TField>(this, name, type, size, TFieldKind::fkData));
    // This mark is what CloseInternal goes by when it drops the fields made for one opening.
    fields_.back()->default_ = true;
    fieldList_.append(fields_.back().get());
    defaultFields_ = true;
    return fields_.back().get();
}

// Destroys the field objects, so pointers to them kept elsewhere become invalid. That is why the
// data set must be closed.
void TDataSet::ClearFields() {
    CheckInactive();
    fieldList_.clear();
    fields_.clear();
    declaredFields_ = false;
    defaultFields_ = false;
}

// One name gives the bare value, several give a list: "ID" returns 5, "ID;NAME" returns a list of
// 5 and the name. Lookup shapes its results the same way.
QVariant TDataSet::FieldValues(const QString& fieldNames) const {
    const QStringList names = SplitFieldNames(fieldNames);
    if (names.size() == 1) {
        return FieldByName(names[0])->Value();
    }
    QVariantList values;
    for (const QString& name : names) {
        values.append(FieldByName(name)->Value());
    }
    return values;
}

// ---------------------------------------------------------------- buffers

const QVariantList* TDataSet::ActiveBuffer() const {
    // While a calculation or filter callback runs, fields read the row under test, which need not
    // be the current one or even lie in rows_. Editing reads its own copy. Null means there is no
    // record, and callers have to expect it.
    switch (state_) {
        case TDataSetState::dsCalcFields:
        case TDataSetState::dsFilter:
            return calcRow_;
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
            return &editRow_;
        case TDataSetState::dsBrowse:
            return cur_ >= 0 && cur_ < rows_.size() ? &rows_[cur_] : nullptr;
        case TDataSetState::dsInactive:
            return nullptr;
    }
    return nullptr;
}

const QVariantList* TDataSet::OldBuffer() const {
    // The values before editing: the saved copy in edit, none for a record being inserted, and the
    // active buffer itself in the other states.
    switch (state_) {
        case TDataSetState::dsEdit:
            return &oldRow_;
        case TDataSetState::dsInsert:
            return nullptr;
        default:
            return ActiveBuffer();
    }
}

QVariant TDataSet::BufferValue(int record, const TField* field) const {
    if (record < 0 || record >= rows_.size() || !field) {
        return QVariant();
    }
    return rows_[record].value(field->Index());
}

QVariantList TDataSet::NewRow() const {
    QVariantList row;
    // The extra last cell is the serial number, found at serialIndex_. With 3 fields a row has 4
    // cells: 0 to 2 for the fields, 3 for the serial that serves as key when there are no order
    // fields.
    row.resize(fieldList_.size() + 1);
    return row;
}

void TDataSet::SetFieldValue(TField* field, const QVariant& value) {
    const int index = field->Index();
    // During calculation only calculated and looked-up fields may be written, and they go straight
    // into the row being calculated, without notices or OnChange.
    if (state_ == TDataSetState::dsCalcFields) {
        if (field->FieldKind() == TFieldKind::fkData) {
            Error(QStringLiteral("поле '%1' нельзя изменить").arg(field->DisplayLabel()));
        }
        (*const_cast<QVariantList*>(calcRow_))[index] = value;
        return;
    }
    // The filter state is refused here too, so a filter callback or ShowRecord's work cannot
    // change the record it reads.
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        Error(kNotEditing);
    }
    if (field->FieldKind() == TFieldKind::fkLookup) {
        // A looked-up value chosen by its text: the key fields take the key of that record.
        TDataSet* lookup = field->LookupDataSet();
        const QStringList keys = SplitFieldNames(field->KeyFields());
        if (!lookup || keys.isEmpty()) {
            Error(QStringLiteral("поле '%1' нельзя изменить").arg(field->DisplayLabel()));
        }
        QVariant found;
        if (!value.isNull()) {
            // The lookup runs backwards here: it searches the result field for the chosen text and
            // asks for the key fields. With several keys the answer is a list in the order of
            // LookupKeyFields, matched by position with KeyFields.
            found = lookup->Lookup(field->LookupResultField(), {value}, field->LookupKeyFields());
            if (found.isNull()) {
                Error(QStringLiteral("значение '%1' не найдено в списке поля '%2'")
                          .arg(value.toString(), field->DisplayLabel()));
            }
        }
        // A null value clears the keys: `found` stays null, and for several keys its empty list
        // yields a null for each of them.
        const QVariantList keyValues = keys.size() == 1 ? QVariantList{found} : found.toList();
        for (int i = 0; i < keys.size(); ++i) {
            FieldByName(keys[i])->SetValue(keyValues.value(i));
        }
        return;
    }
    // A column the server computes may take a value while a record is inserted (a default the
    // program shows, such as a new document's zero amount): it is never sent, and the server's
    // value replaces it when the record is posted.
    const bool insertDefault = state_ == TDataSetState::dsInsert && field->Column().computed &&
                               !field->ReadOnly() && CanModify();
    if (field->FieldKind() == TFieldKind::fkCalculated || (!field->CanModify() && !insertDefault)) {
        Error(QStringLiteral("поле '%1' нельзя изменить").arg(field->DisplayLabel()));
    }
    editRow_[index] = value;
    modified_ = true;
    // Dependent fields are recalculated before anyone is told, so that listeners and OnChange
    // already see values that fit the new one.
    if (hasCalcFields_) {
        CalcRow(editRow_);
    }
    FirstFailure failures;
    // Each step is run on its own, so OnChange is still called when a listener fails. The value
    // stays in the edit buffer either way.
    failures.Run([&] { DataEvent(TDataSource::RecordChangeNotice, field); });
    if (field->OnChange) {
        failures.Run([&] { field->OnChange(*field); });
    }
    failures.Raise();
}

// Fills the calculated and looked-up cells of `row`, which may be the edit buffer or a row that is
// not current. Lookups come before OnCalcFields, so the handler can use what they found.
void TDataSet::CalcRow(QVariantList& row) {
    if (!hasCalcFields_) {
        return;
    }
    for (int i = 0; i < fieldList_.size(); ++i) {
        // Old results are cleared first; a field the handler leaves alone then ends up null
        // instead of keeping a stale value.
        if (fieldList_[i]->FieldKind() != TFieldKind::fkData) {
            row[i] = QVariant();
        }
    }
    const TDataSetState saved = state_;
    const QVariantList* savedRow = calcRow_;
    state_ = TDataSetState::dsCalcFields;
    calcRow_ = &row;
    // The saved pair may itself belong to an outer callback, so it is put back as it was, also
    // when a handler raises.
    auto restore = qScopeGuard([&] {
        state_ = saved;
        calcRow_ = savedRow;
    });
    for (int i = 0; i < fieldList_.size(); ++i) {
        TField* field = fieldList_[i];
        if (field->FieldKind() != TFieldKind::fkLookup || !field->LookupDataSet()) {
            continue;
        }
        QVariantList keys;
        bool anyNull = false;
        for (const QString& name : SplitFieldNames(field->KeyFields())) {
            const QVariant key = row[FieldByName(name)->Index()];
            anyNull = anyNull || key.isNull();
            keys.append(key);
        }
        // A key with a null part refers to no record: the looked-up cell stays null and no search
        // is made.
        if (anyNull || keys.isEmpty()) {
            continue;
        }
        if (!field->LookupCache()) {
            row[i] = field->LookupDataSet()->Lookup(field->LookupKeyFields(), keys,
                                                    field->LookupResultField());
            continue;
        }
        QString keyText;
        for (const QVariant& key : keys) {
            // The separator keeps keys of several parts apart: "1" with "23" and "12" with "3"
            // would otherwise both become "123".
            keyText += key.toString() + QChar(0x1f);
        }
        auto cached = field->lookupList_.constFind(keyText);
        if (cached == field->lookupList_.constEnd()) {
            // A null answer is stored as well, so a key that was not found is not searched again
            // while the list stands.
            cached = field->lookupList_.insert(
                keyText, field->LookupDataSet()->Lookup(field->LookupKeyFields(), keys,
                                                        field->LookupResultField()));
        }
        row[i] = *cached;
    }
    if (OnCalcFields) {
        OnCalcFields(*this);
    }
}

// A row passes when the filter is off, or when it meets both the filter text and OnFilterRecord.
// The callback is asked last and only about rows the text let through.
bool TDataSet::AcceptRow(QVariantList& row) {
    if (!filtered_) {
        return true;
    }
    // For keyset cursors the server has already applied the text, so testing it here would repeat
    // the work.
    if (source_.mode != CursorMode::Keyset && !filter_.isEmpty()) {
        const bool matches = filter_.matches([&](const QString& name) -> QVariant {
            const TField* field = FindField(name);
            return field ? row[field->Index()] : QVariant();
        });
        if (!matches) {
            return false;
        }
    }
    if (!OnFilterRecord) {
        return true;
    }
    const TDataSetState saved = state_;
    const QVariantList* savedRow = calcRow_;
    state_ = TDataSetState::dsFilter;
    calcRow_ = &row;
    auto restore = qScopeGuard([&] {
        state_ = saved;
        calcRow_ = savedRow;
    });
    // A row is accepted unless the callback says otherwise.
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
}

// The key is the values of the order fields in their order, or the serial number when there are
// none. Bookmarks, paging and searches rest on it, so two rows with equal keys cannot be told
// apart.
QVariantList TDataSet::RowKey(const QVariantList& row) const {
    QVariantList key;
    if (orderIndex_.isEmpty()) {
        key.append(row.value(serialIndex_));
        return key;
    }
    for (int index : orderIndex_) {
        key.append(row[index]);
    }
    return key;
}

// Searches only the rows in memory. For a keyset cursor -1 means that the record is outside the
// window, not that it is gone.
int TDataSet::FindRowByKey(const QVariantList& key) const {
    for (int i = 0; i < rows_.size(); ++i) {
        const QVariantList rowKey = RowKey(rows_[i]);
        bool same = rowKey.size() == key.size();
        for (int k = 0; same && k < key.size(); ++k) {
            same = SameValue(rowKey[k], key[k]);
        }
        if (same) {
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- reading

QString TDataSet::SelectColumns() const {
    QStringList columns;
    // Columns follow the field list with calculated and looked-up fields left out, so column
    // numbers in the result can differ from field indexes.
    for (const TField* field : fieldList_) {
        if (field->FieldKind() == TFieldKind::fkData) {
            columns.append(QuoteIdentifier(field->Column().column));
        }
    }
    return columns.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- open and close

void TDataSet::Open() {
    if (Active()) {
        return;
    }
    CheckDatabase();
    // The handler and then the observers can refuse the opening by raising: nothing has been read
    // yet and the data set stays closed.
    RunEvent(BeforeOpen);
    {
        FirstFailure before;
        Tell(TDataSetEvent::BeforeOpen, before);
        before.Raise();
    }
    OpenInternal();
    FirstFailure failures;
    // The state changes only after the rows are loaded, so whoever is told finds a current record.
    // A failure from here on is raised at the end, but the data set remains open.
    failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    failures.Run([&] { DataEvent(TDataSource::ActiveNotice); });
    failures.Run([&] { RunEvent(AfterOpen); });
    Tell(TDataSetEvent::AfterOpen, failures);
    failures.Raise();
}

void TDataSet::RefreshLookupLists() {
    for (TField* field : fieldList_) {
        field->RefreshLookupList();
    }
}

// Shared by Open and Reopen. It leaves state_ to them, and on failure releases everything it had
// gathered, default fields included.
void TDataSet::OpenInternal() {
    RefreshLookupLists();
    source_ = Source();
    rows_.clear();
    cur_ = -1;
    InvalidateCount();
    try {
        OpenCursor(source_);
        if (source_.mode != CursorMode::Keyset && fieldList_.isEmpty()) {
            // The result describes itself: open it once to learn its columns.
            FieldsFromRecord(DescribeResult(source_.sql, source_.sqlParams));
        }
        // A keyset cursor gets no description of its result here, so OpenCursor has to leave it
        // with fields.
        if (fieldList_.isEmpty()) {
            Error(QStringLiteral("нет полей"));
        }
        // The cell after the last field; NewRow makes room for it. Both rest on the field count,
        // which therefore must not change while the data set is open.
        serialIndex_ = int(fieldList_.size());
        hasCalcFields_ = std::any_of(fieldList_.begin(), fieldList_.end(), [](TField* f) {
            return f->FieldKind() != TFieldKind::fkData;
        });
        orderIndex_.clear();
        keyIndex_.clear();
        // Names are resolved once per opening and rows are then read by index. An order or key
        // field missing from the list stops the opening.
        for (const QString& name : source_.orderFields) {
            orderIndex_.append(FieldByName(name)->Index());
        }
        for (const QString& name : source_.keyFields) {
            keyIndex_.append(FieldByName(name)->Index());
        }
        // Further pages are asked for by the key of the last row held, so without an order there
        // would be nothing to continue from.
        if (source_.mode == CursorMode::Keyset && orderIndex_.isEmpty()) {
            Error(QStringLiteral("не задан порядок записей"));
        }
        // Has to follow the field set-up, since parsing looks names up, and precede the loading,
        // since the first rows must already be filtered.
        RebuildFilter();
        switch (source_.mode) {
            case CursorMode::Keyset:
                LoadFirst();
                break;
            case CursorMode::ReadAll:
                ReadAllRows();
                break;
            case CursorMode::Forward:
                StartForward(TakeResult(source_.sql, source_.sqlParams));
                break;
        }
    } catch (...) {
        CloseInternal(true);
        throw;
    }
}

// Releases rows, results and statements without telling anyone; notices and state are the caller's
// part. With `dropFields` false the fields created by the opening are kept.
void TDataSet::CloseInternal(bool dropFields) {
    forward_.reset();
    described_.reset();
    rows_.clear();
    readRows_.clear();
    pageColumns_.clear();
    walked_.clear();
    walkedChosen_ = false;
    pages_.Clear();
    posts_.Clear();
    cur_ = -1;
    bof_ = eof_ = true;
    editRow_.clear();
    oldRow_.clear();
    modified_ = false;
    InvalidateCount();
    CloseCursor();
    if (dropFields && defaultFields_) {
        // The list of bare pointers is cleaned before the owners: the other way round the test
        // would read default_ from destroyed fields.
        fieldList_.removeIf([](TField* field) { return field->default_; });
        std::erase_if(fields_,
                      [](const std::unique_ptr<TField>& field) { return field->default_; });
        defaultFields_ = false;
    }
}

void TDataSet::Close() {
    if (!Active()) {
        return;
    }
    // Up to BeforeClose a failure still stops the closing. After that it runs through, and what
    // listeners raise is reported only when the data set is closed.
    CheckBrowseMode();
    RunEvent(BeforeClose);
    FirstFailure failures;
    // Becoming inactive before the rows go makes ActiveBuffer answer null, so listeners told of
    // the state cannot reach rows about to be dropped.
    failures.Run([&] { SetState(TDataSetState::dsInactive); });
    CloseInternal(true);
    failures.Run([&] { DataEvent(TDataSource::ActiveNotice); });
    failures.Run([&] { RunEvent(AfterClose); });
    Tell(TDataSetEvent::AfterClose, failures);
    failures.Raise();
}

void TDataSet::DatabaseClosing() {
    FirstFailure failures;
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        // The connection goes away: what was being edited cannot be saved any more.
        failures.Run([&] { SetState(TDataSetState::dsBrowse); });
        editRow_.clear();
        modified_ = false;
    }
    // The edit has been given up above, so Close meets a data set that is merely browsing.
    failures.Run([&] { Close(); });
    // Statements prepared on the connection go with it, also those of a data set that was
    // never opened (a procedure run by ExecProc): the next connection prepares its own.
    pages_.Clear();
    posts_.Clear();
    failures.Raise();
}

// Reads everything anew and does not restore the position; a caller that needs it keeps a
// bookmark, as TCloneDBDataSet::Resync does. Listeners get one change notice instead of a close
// and an open.
void TDataSet::Reopen() {
    if (!Active()) {
        return;
    }
    CheckBrowseMode();
    // The fields stay: whoever holds them keeps valid pointers across a re-read.
    CloseInternal(false);
    try {
        OpenInternal();
    } catch (...) {
        // The re-read's own failure is the one to report, after the links learnt of it.
        FirstFailure failures;
        failures.Keep(std::current_exception());
        // Set directly because the rows are already released; the one notice listeners get is that
        // the data set is no longer active.
        state_ = TDataSetState::dsInactive;
        failures.Run([&] { DataEvent(TDataSource::ActiveNotice); });
        failures.Raise();
    }
    DataEvent(TDataSource::DataSetChangeNotice);
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    // The flag belongs to one edit, so every real change of state resets it. Setting the state
    // already held does nothing and keeps it.
    modified_ = false;
    DataEvent(TDataSource::StateNotice);
}

// ---------------------------------------------------------------- notices

void TDataSet::AttachDataSource(TDataSource* source) {
    // A source listed twice would be notified twice.
    if (!sources_.contains(source)) {
        sources_.append(source);
    }
}

void TDataSet::DetachDataSource(TDataSource* source) {
    sources_.removeAll(source);
}

void TDataSet::DataEvent(int kind, TField* field, int info) {
    // While controls are disabled only the kind of notice is remembered, not the field or
    // distance. EnableControls makes up for this with a notice about the whole data set.
    if (disableCount_ > 0) {
        if (kind == TDataSource::ActiveNotice) {
            activeChangedWhileDisabled_ = true;
        } else if (kind == TDataSource::StateNotice) {
            stateChangedWhileDisabled_ = true;
        } else {
            changedWhileDisabled_ = true;
        }
        return;
    }
    FirstFailure failures;
    // A listener may attach or detach sources while it is told. The loop walks a copy, and the
    // check against the live list skips those detached meanwhile, which may no longer exist.
    const QList<TDataSource*> sources = sources_;
    for (TDataSource* source : sources) {
        if (sources_.contains(source)) {
            failures.Run([&] { source->Notify(TDataSource::Notice(kind), field, info); });
        }
    }
    // Observers hear less than data sources: scrolling and changes of a single field are not
    // passed on to them.
    if (kind == TDataSource::StateNotice) {
        Tell(TDataSetEvent::StateChange, failures);
    } else if (kind == TDataSource::ActiveNotice || kind == TDataSource::DataSetChangeNotice) {
        Tell(TDataSetEvent::DataChange, failures);
    }
    failures.Raise();
}

// ---------------------------------------------------------------- observers

TObservation TDataSet::Observe(TDataSetEvent event, Event observer) {
    // Numbers are handed out in sequence, so ending an old observation cannot hit a newer one.
    const quint64 id = nextObserver_++;
    observers_.append({id, event, std::move(observer)});
    return TObservation(this, id);
}

void TDataSet::Tell(TDataSetEvent event, FirstFailure& failures) {
    // An observer may end its own or another's observation while it is told.
    QList<quint64> ids;
    // The numbers are collected first and each is looked up again before its call. An observer
    // removed meanwhile is skipped, and one added meanwhile waits for the next event.
    for (const Observer& o : observers_) {
        if (o.event == event) {
            ids << o.id;
        }
    }
    for (quint64 id : ids) {
        const auto it = std::find_if(observers_.cbegin(), observers_.cend(),
                                     [id](const Observer& o) { return o.id == id; });
        if (it != observers_.cend()) {
            // A copy, because the handler may remove its own entry and would otherwise be
            // destroyed while running.
            const Event handler = it->handler;
            failures.Run([&] { handler(*this); });
        }
    }
}

void TDataSet::Forget(quint64 observer) {
    observers_.removeIf([observer](const Observer& o) { return o.id == observer; });
}

TObservation::TObservation(TDataSet* dataSet, quint64 id) : dataSet_(dataSet), id_(id) {}

// The source is left with number 0, which Release takes as nothing to end, so one observation is
// not ended by two handles.
TObservation::TObservation(TObservation&& other) noexcept
    : dataSet_(std::move(other.dataSet_)), id_(std::exchange(other.id_, 0)) {}

TObservation& TObservation::operator=(TObservation&& other) noexcept {
    if (this != &other) {
        // The observation held so far is ended first; otherwise its handler would stay registered
        // with no handle left to remove it.
        Release();
        dataSet_ = std::move(other.dataSet_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void TObservation::Release() {
    if (dataSet_ && id_ != 0) {
        dataSet_->Forget(id_);
    }
    dataSet_.clear();
    id_ = 0;
}

// ---------------------------------------------------------------- filter scopes

TFilterScope::TFilterScope(TDataSet* dataSet)
    : dataSet_(dataSet),
      filter_(dataSet->Filter()),
      filtered_(dataSet->Filtered()),
      onFilterRecord_(dataSet->OnFilterRecord) {}

// The delegated constructor has saved the old filter and finished before Change runs, so the
// destructor still runs if Change raises.
TFilterScope::TFilterScope(TDataSet* dataSet, const QString& filter) : TFilterScope(dataSet) {
    Change(filter);
}

TFilterScope::~TFilterScope() {
    try {
        // An exception must not leave a destructor, so a failed restore is only logged. Callers
        // that need to know call Restore themselves.
        Restore();
    } catch (const Exception& e) {
        qWarning("%s", qPrintable(e.message()));
    }
}

void TFilterScope::Change(const QString& filter) {
    if (!dataSet_) {
        return;
    }
    const QString before = dataSet_->Filter();
    const bool wasFiltered = dataSet_->Filtered();
    // One re-read: the text changes while the filter is off.
    if (filter.isEmpty()) {
        dataSet_->SetFiltered(false);
        dataSet_->SetFilter(filter);
    } else {
        // If the filter was off, this only stores the text and the next call reads the rows; if it
        // was on, this reads them and the next call does nothing. A text refused here leaves the
        // old filter in force, so it needs no undoing.
        dataSet_->SetFilter(filter);
        try {
            dataSet_->SetFiltered(true);
        } catch (...) {
            // The server or a record filter refused the rows: the former text and switch go back
            // before the error is passed on.
            dataSet_->SetFilter(before);
            dataSet_->SetFiltered(wasFiltered);
            throw;
        }
    }
    changed_ = true;
}

void TFilterScope::Restore() {
    if (!changed_ || !dataSet_) {
        return;
    }
    // Cleared first, so a restore that fails is not tried a second time by the destructor.
    changed_ = false;
    dataSet_->OnFilterRecord = onFilterRecord_;
    // If the filter was off before, switching it off first lets the old text return without a
    // re-read, and the last call then has nothing to do.
    if (!filtered_) {
        dataSet_->SetFiltered(false);
    }
    dataSet_->SetFilter(filter_);
    dataSet_->SetFiltered(filtered_);
}

void TDataSet::DisableControls() {
    // Calls nest: the flags are cleared only by the outermost one, so an inner pair does not lose
    // notices already held back.
    if (disableCount_++ == 0) {
        changedWhileDisabled_ = activeChangedWhileDisabled_ = stateChangedWhileDisabled_ = false;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) {
        return;
    }
    if (--disableCount_ > 0) {
        return;
    }
    // The flags are copied and cleared before anyone is told, since a listener may disable
    // controls again and start a new collection.
    const bool active = activeChangedWhileDisabled_;
    const bool state = stateChangedWhileDisabled_;
    activeChangedWhileDisabled_ = stateChangedWhileDisabled_ = changedWhileDisabled_ = false;
    FirstFailure failures;
    // When both were held back, the active notice stands for the state notice as well. The general
    // change notice follows whether or not anything was recorded.
    if (active) {
        failures.Run([&] { DataEvent(TDataSource::ActiveNotice); });
    } else if (state) {
        failures.Run([&] { DataEvent(TDataSource::StateNotice); });
    }
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Raise();
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    // A forward cursor cannot go back, so First is accepted only while it still stands on its
    // first record.
    if (source_.mode == CursorMode::Forward) {
        if (!windowAtStart_) {
            Error(kForwardOnly);
        }
        // For a keyset cursor a reload is needed only when the window has moved off the beginning;
        // otherwise the first row is already in memory.
        bof_ = true;
    } else if (source_.mode == CursorMode::Keyset && !windowAtStart_) {
        LoadFirst();
    } else {
        cur_ = rows_.isEmpty() ? -1 : 0;
        bof_ = true;
        eof_ = rows_.isEmpty();
    }
    DataEvent(TDataSource::DataSetChangeNotice);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    if (source_.mode == CursorMode::Forward) {
        // Reads to the end and puts back the record that was in hand before the read that found no
        // more, so the last record stays current.
        QList<QVariantList> last = rows_;
        while (ReadForwardRow()) {
            last = rows_;
            windowAtStart_ = false;
        }
        rows_ = last;
    }
    if (source_.mode == CursorMode::Keyset && !windowAtEnd_) {
        LoadLast();
    } else {
        cur_ = int(rows_.size()) - 1;
        eof_ = true;
        bof_ = rows_.isEmpty();
    }
    DataEvent(TDataSource::DataSetChangeNotice);
}

// Returns the steps really made, negative when going back. With 3 rows and the second current,
// MoveBy(5) stops on the third, returns 1 and sets eof_. Merely standing on the last record does
// not set it; a step beyond must fail first.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    const bool wasBof = bof_, wasEof = eof_;
    int moved = 0;
    if (distance > 0) {
        bof_ = false;
        while (moved < distance) {
            if (cur_ + 1 < rows_.size()) {
                ++cur_;
            } else if (source_.mode == CursorMode::Keyset && !windowAtEnd_ && !rows_.isEmpty()) {
                bool exhausted = false;
                // The window ran out: the next page starts after the last key held, so rows
                // inserted or deleted elsewhere do not shift the position as a row offset would.
                const QVariantList key = RowKey(rows_.last());
                const QList<QVariantList> page =
                    FetchPage(true, &key, false, kPageSize, &exhausted);
                windowAtEnd_ = exhausted;
                if (page.isEmpty()) {
                    eof_ = true;
                    break;
                }
                rows_.append(page);
                ++cur_;
                TrimWindow();
            } else if (source_.mode == CursorMode::Forward && ReadForwardRow()) {
                // cur_ stays as it is, because a forward cursor keeps only the current record in
                // rows_.
                windowAtStart_ = false;
            } else {
                eof_ = true;
                break;
            }
            ++moved;
        }
    } else if (distance < 0) {
        if (source_.mode == CursorMode::Forward) {
            Error(kForwardOnly);
        }
        eof_ = false;
        while (moved > distance) {
            if (cur_ > 0) {
                --cur_;
            } else if (source_.mode == CursorMode::Keyset && !windowAtStart_ && !rows_.isEmpty()) {
                bool exhausted = false;
                const QVariantList key = RowKey(rows_.first());
                const QList<QVariantList> page =
                    FetchPage(false, &key, false, kPageSize, &exhausted);
                windowAtStart_ = exhausted;
                if (page.isEmpty()) {
                    bof_ = true;
                    break;
                }
                // The page goes in front, so indexes shift by its size. With cur_ at 0 and 50 new
                // rows, the old first row moves to 50 and cur_ becomes 49, the record just before
                // it.
                rows_ = page + rows_;
                cur_ += int(page.size()) - 1;
                TrimWindow();
            } else {
                bof_ = true;
                break;
            }
            --moved;
        }
    }
    if (rows_.isEmpty()) {
        bof_ = eof_ = true;
    }
    // Running into an end moves nothing but changes what the controls enable (Next, Last).
    if (moved != 0 || bof_ != wasBof || eof_ != wasEof) {
        DataEvent(TDataSource::ScrollNotice, nullptr, moved);
    }
    return moved;
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

bool TDataSet::IsEmpty() const {
    // A record being inserted counts although it is not among the rows yet.
    return rows_.isEmpty() && state_ != TDataSetState::dsInsert;
}

// Counts from 1. The number is known only when the rows in memory begin at the first record;
// otherwise -1 is returned.
int TDataSet::RecNo() const {
    if (!Active() || cur_ < 0) {
        return -1;
    }
    if (source_.mode == CursorMode::Keyset && !windowAtStart_) {
        return -1;
    }
    if (source_.mode == CursorMode::Forward) {
        return -1;
    }
    return cur_ + 1;
}

int TDataSet::RecordCount() {
    CheckActive();
    // The rows in memory answer when they are the whole result. For a forward cursor that is just
    // the record at hand, not a total.
    if (source_.mode != CursorMode::Keyset || (windowAtStart_ && windowAtEnd_)) {
        return int(rows_.size());
    }
    // A negative number means not counted yet. The server's answer is kept until InvalidateCount,
    // so repeated calls cost one query.
    if (recordCount_ < 0) {
        // The server counts what the filter text selects; a record-filter callback is not
        // asked here (that would read every record).
        QVariantList params = source_.fromParams;
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + source_.from;
        // The FROM part's values are already in the list, and those of the conditions must come
        // after them, as the question marks are bound by position.
        const QString where = WhereClause(&params);
        if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where;
        }
        TSqlResult query = ExecRead(sql, params);
        recordCount_ = query.next() ? query.value(0).toInt() : 0;
        query.finish();
    }
    return recordCount_;
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const {
    TBookmark bookmark;
    // Without a current record the bookmark is null, which callers test with IsNull; it is not an
    // error.
    if (!Active() || cur_ < 0 || cur_ >= rows_.size()) {
        return bookmark;
    }
    if (source_.mode == CursorMode::Forward) {
        Error(kForwardOnly);
    }
    bookmark.valid_ = true;
    // Holding key values instead of a row index keeps the bookmark usable after the window has
    // moved or been read again.
    bookmark.key_ = RowKey(rows_[cur_]);
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    if (bookmark.IsNull()) {
        Error(kNotFound);
    }
    CheckBrowseMode();
    if (source_.mode == CursorMode::Forward) {
        Error(kForwardOnly);
    }
    // A keyset row found in memory is first read again from the server, and one outside the window
    // is loaded around its key. In the other modes the rows in memory decide alone.
    const int found = FindRowByKey(bookmark.key_);
    if (source_.mode == CursorMode::Keyset && found >= 0) {
        // The record read earlier may have been deleted by someone else since.
        const std::optional<QVariantList> fresh = FetchByKey(bookmark.key_);
        if (!fresh) {
            Error(kNotFound);
        }
        rows_[found] = *fresh;
        cur_ = found;
    } else if (found >= 0) {
        cur_ = found;
    } else if (source_.mode == CursorMode::Keyset) {
        const auto savedRows = rows_;
        const int savedCur = cur_;
        const bool savedStart = windowAtStart_, savedEnd = windowAtEnd_;
        const bool savedBof = bof_, savedEof = eof_;
        LoadAt(&bookmark.key_);
        // Loading may settle on another record when the wanted one is gone. Then the former window
        // and position are put back, so a failed jump leaves the data set where it was.
        if (cur_ < 0 || FindRowByKey(bookmark.key_) != cur_) {
            rows_ = savedRows;
            cur_ = savedCur;
            windowAtStart_ = savedStart;
            windowAtEnd_ = savedEnd;
            bof_ = savedBof;
            eof_ = savedEof;
            Error(kNotFound);
        }
    } else {
        Error(kNotFound);
    }
    bof_ = eof_ = false;
    DataEvent(TDataSource::DataSetChangeNotice);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (!Active() || bookmark.IsNull() || source_.mode == CursorMode::Forward) {
        return false;
    }
    // A key of another length comes from a data set with another order. A single part is expected
    // when rows are known by serial number.
    if (bookmark.key_.size() != (orderIndex_.isEmpty() ? 1 : orderIndex_.size())) {
        return false;
    }
    if (source_.mode != CursorMode::Keyset) {
        return FindRowByKey(bookmark.key_) >= 0;
    }
    // Held in memory or not, the record counts only while the server still has it.
    return FetchByKey(bookmark.key_).has_value();
}

// ---------------------------------------------------------------- searching

QList<QVariantList> TDataSet::FetchMatching(const QStringList& conds,
                                            const QVariantList& condParams) {
    // The conditions are added to the source for one fetch of a single row, and the guard takes
    // them out again even when the server refuses. Fields, order and paging are thus the same as
    // in ordinary reading.
    const Source saved = source_;
    // The parentheses hold the old condition together: A OR B with C added must become (A OR B)
    // AND C. The old values stay ahead of the new to match the question marks.
    source_.where = saved.where.isEmpty()
                        ? conds.join(QStringLiteral(" AND "))
                        : '(' + saved.where + ") AND " + conds.join(QStringLiteral(" AND "));
    source_.whereParams = saved.whereParams + condParams;
    auto restore = qScopeGuard([&] { source_ = saved; });
    return FetchPage(true, nullptr, false, 1, nullptr);
}

namespace {

// A text longer than its column (trailing blanks aside) is in no record; the server would
// refuse to compare with it rather than say so.
bool LongerThanColumn(const QList<TField*>& fields, const QVariantList& values) {
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        const int length = fields[i]->Column().length;
        const TFieldType type = fields[i]->DataType();
        if (length <= 0 || values[i].isNull() ||
            (type != TFieldType::ftString && type != TFieldType::ftMemo)) {
            continue;
        }
        // In a column of 3, "AB   " passes because it counts as 2, while "ABCD" cannot match any
        // record. A length of 0 or less sets no limit.
        if (WithoutTrailingBlanks(values[i].toString()).size() > length) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TDataSet::MatchesLocate(const QVariantList& row, const QList<TField*>& fields,
                             const QVariantList& values, TLocateOptions options) const {
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant have = row[fields[i]->Index()];
        const QVariant want = values[i];
        // Null matches null and nothing else, like the IS NULL condition used when the server
        // searches.
        if (want.isNull() || have.isNull()) {
            if (want.isNull() != have.isNull()) {
                return false;
            }
            continue;
        }
        const TFieldType type = fields[i]->DataType();
        if (type == TFieldType::ftString || type == TFieldType::ftMemo) {
            const Qt::CaseSensitivity cs = options & int(TLocateOption::loCaseInsensitive)
                                               ? Qt::CaseInsensitive
                                               : Qt::CaseSensitive;
            const QString a = have.toString();
            const QString b = want.toString();
            // Equal texts are equal whatever blanks trail them, as the server compares them.
            const bool ok =
                options & int(TLocateOption::loPartialKey)
                    ? a.startsWith(b, cs)
                    : WithoutTrailingBlanks(a).compare(WithoutTrailingBlanks(b), cs) == 0;
            if (!ok) {
                return false;
            }
        } else if (!SameValue(have, fields[i]->Normalize(want))) {
            return false;
        }
    }
    return true;
}

bool TDataSet::Locate(const QString& fieldNames, const QVariantList& values,
                      TLocateOptions options) {
    // When it returns false the current record has not been moved. A wrong number of values and a
    // forward cursor are errors, not misses.
    CheckActive();
    CheckBrowseMode();
    QList<TField*> fields;
    for (const QString& name : SplitFieldNames(fieldNames)) {
        fields.append(FieldByName(name));
    }
    if (fields.isEmpty() || fields.size() != values.size()) {
        Error(QStringLiteral("число значений для поиска не совпадает с числом полей"));
    }
    QVariantList normalized;
    // Texts are left as given so that a partial or overlong one is judged as typed; other values
    // are converted to the field's type before comparing.
    for (int i = 0; i < fields.size(); ++i) {
        const TFieldType type = fields[i]->DataType();
        normalized.append(type == TFieldType::ftString || type == TFieldType::ftMemo ||
                                  values[i].isNull()
                              ? values[i]
                              : fields[i]->Normalize(values[i]));
    }
    int found = -1;
    if (source_.mode == CursorMode::Forward) {
        Error(kForwardOnly);
    }
    if (LongerThanColumn(fields, normalized)) {
        return false;
    }
    if (source_.mode != CursorMode::Keyset) {
        for (int i = 0; i < rows_.size() && found < 0; ++i) {
            if (MatchesLocate(rows_[i], fields, normalized, options)) {
                found = i;
            }
        }
        if (found < 0) {
            return false;
        }
        cur_ = found;
        bof_ = eof_ = false;
        DataEvent(TDataSource::DataSetChangeNotice);
        return true;
    }
    // Only data fields have a column the server can search, so one calculated or looked-up field
    // moves the whole search to this side.
    const bool allData = std::all_of(fields.begin(), fields.end(), [](TField* f) {
        return f->FieldKind() == TFieldKind::fkData;
    });
    std::optional<QVariantList> hit;
    if (allData) {
        // The server finds the first match in key order: an extra condition for one page.
        QStringList conds;
        QVariantList condParams;
        for (int i = 0; i < fields.size(); ++i) {
            const QString column = QuoteIdentifier(fields[i]->Column().column);
            const TFieldType type = fields[i]->DataType();
            const bool text = type == TFieldType::ftString || type == TFieldType::ftMemo;
            if (normalized[i].isNull()) {
                conds.append(column + QStringLiteral(" IS NULL"));
                continue;
            }
            QString left = column;
            QString right = QStringLiteral("?");
            if (text && (options & int(TLocateOption::loCaseInsensitive))) {
                // Both sides are raised to upper case. The cast gives the parameter a type, which
                // a bare question mark inside a function would lack. With both options on, the
                // condition reads UPPER(NAME) STARTING WITH UPPER(CAST(...)).
                left = QStringLiteral("UPPER(%1)").arg(column);
                right = QStringLiteral("UPPER(CAST(? AS VARCHAR(8191)))");
            }
            if (text && (options & int(TLocateOption::loPartialKey))) {
                conds.append(left + QStringLiteral(" STARTING WITH ") + right);
            } else {
                conds.append(left + QStringLiteral(" = ") + right);
            }
            condParams.append(text ? QVariant(normalized[i].toString()) : normalized[i]);
        }
        const QList<QVariantList> rows = FetchMatching(conds, condParams);
        if (!rows.isEmpty()) {
            hit = rows.first();
        }
    } else {
        // Calculated or looked-up fields: read the records in order and test them here.
        QVariantList key;
        bool haveKey = false;
        bool exhausted = false;
        while (!hit && !exhausted) {
            // The first page starts at the beginning and each later one after the last key read.
            // Pages are tested and dropped without entering rows_, so a long search leaves the
            // window alone.
            const QList<QVariantList> rows =
                FetchPage(true, haveKey ? &key : nullptr, false, kPageSize, &exhausted);
            for (const QVariantList& row : rows) {
                if (MatchesLocate(row, fields, normalized, options)) {
                    hit = row;
                    break;
                }
            }
            if (rows.isEmpty()) {
                break;
            }
            key = RowKey(rows.last());
            haveKey = true;
        }
    }
    if (!hit) {
        return false;
    }
    // A hit already in memory only moves cur_; otherwise the window is loaded around its key.
    const QVariantList key = RowKey(*hit);
    found = FindRowByKey(key);
    if (found >= 0) {
        cur_ = found;
    } else {
        LoadAt(&key);
    }
    bof_ = eof_ = false;
    DataEvent(TDataSource::DataSetChangeNotice);
    return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariantList& keyValues,
                          const QString& resultFields) {
    // A closed data set answers null instead of raising, so a looked-up field stays blank while
    // its list is closed. The position does not change, which makes this usable during calculation
    // of another data set's rows.
    if (!Active()) {
        return QVariant();
    }
    QList<TField*> keys;
    for (const QString& name : SplitFieldNames(keyFields)) {
        keys.append(FieldByName(name));
    }
    QList<TField*> results;
    for (const QString& name : SplitFieldNames(resultFields)) {
        results.append(FieldByName(name));
    }
    if (keys.isEmpty() || keys.size() != keyValues.size() || results.isEmpty()) {
        Error(QStringLiteral("число значений для поиска не совпадает с числом полей"));
    }
    auto resultOf = [&](const QVariantList& row) -> QVariant {
        if (results.size() == 1) {
            return row[results[0]->Index()];
        }
        QVariantList values;
        for (TField* field : results) {
            values.append(row[field->Index()]);
        }
        return values;
    };
    QVariantList normalized;
    for (int i = 0; i < keys.size(); ++i) {
        // Texts are taken as given, as Locate takes them: one too long for its field is simply
        // in no record.
        const TFieldType type = keys[i]->DataType();
        const bool text = type == TFieldType::ftString || type == TFieldType::ftMemo;
        normalized.append(keyValues[i].isNull() ? QVariant()
                          : text                ? QVariant(keyValues[i].toString())
                                                : keys[i]->Normalize(keyValues[i]));
    }
    if (LongerThanColumn(keys, normalized)) {
        return QVariant();
    }
    // Rows in memory are tried first, with exact comparison, to spare a query. An open edit is not
    // seen, since it lives in its own buffer.
    for (const QVariantList& row : rows_) {
        if (MatchesLocate(row, keys, normalized, 0)) {
            return resultOf(row);
        }
    }
    // With the whole result in memory a miss is final, and asking the server would add nothing.
    if (source_.mode != CursorMode::Keyset || (windowAtStart_ && windowAtEnd_)) {
        return QVariant();
    }
    const bool allData = std::all_of(
        keys.begin(), keys.end(), [](TField* f) { return f->FieldKind() == TFieldKind::fkData; });
    if (!allData) {
        return QVariant();
    }
    QStringList conds;
    QVariantList condParams;
    for (int i = 0; i < keys.size(); ++i) {
        const QString column = QuoteIdentifier(keys[i]->Column().column);
        if (normalized[i].isNull()) {
            conds.append(column + QStringLiteral(" IS NULL"));
        } else {
            conds.append(column + QStringLiteral(" = ?"));
            condParams.append(normalized[i]);
        }
    }
    const QList<QVariantList> rows = FetchMatching(conds, condParams);
    // Null stands both for no record and for a null result, so callers cannot tell the two apart.
    return rows.isEmpty() ? QVariant() : resultOf(rows.first());
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    RefreshLookupLists();
    if (source_.mode == CursorMode::Forward) {
        Error(kForwardOnly);
    }
    InvalidateCount();
    const bool haveCurrent = cur_ >= 0 && cur_ < rows_.size();
    // The key is copied before reading, because the rows it comes from are about to be replaced.
    const QVariantList key = haveCurrent ? RowKey(rows_[cur_]) : QVariantList();
    if (source_.mode == CursorMode::Keyset) {
        LoadAt(haveCurrent ? &key : nullptr);
    } else {
        const int oldIndex = cur_;
        ReadAllRows();
        if (haveCurrent && !orderIndex_.isEmpty()) {
            const int found = FindRowByKey(key);
            // If the record is gone, its old place is kept as near as the new rows allow: index 7
            // with 5 rows left becomes 4, and with none left -1. Without order fields the place is
            // all there is to go by.
            cur_ = found >= 0 ? found : std::min(oldIndex, int(rows_.size()) - 1);
        } else if (haveCurrent) {
            cur_ = std::min(oldIndex, int(rows_.size()) - 1);
        }
        bof_ = eof_ = rows_.isEmpty();
    }
    DataEvent(TDataSource::DataSetChangeNotice);
}

// ---------------------------------------------------------------- filters

FilterField TDataSet::FilterFieldOf(const TField* field) const {
    FilterField f;
    f.name = field->FieldName();
    f.type = field->DataType();
    f.decimals = field->ExactDecimals();
    // Only data fields have a column and a length; for the others the filter gets just a name and
    // a type.
    if (field->FieldKind() == TFieldKind::fkData) {
        f.column = QuoteIdentifier(field->Column().column);
        f.size = field->Column().length;
    }
    return f;
}

FilterExpression TDataSet::ParseFilter(const QString& text) const {
    if (text.trimmed().isEmpty()) {
        return FilterExpression();
    }
    // Keyset cursors send the filter to the server: only columns can take part there.
    const bool server = source_.mode == CursorMode::Keyset;
    return FilterExpression::Parse(text, [&](const QString& name) -> std::optional<FilterField> {
        const TField* field = FindField(name);
        if (!field || (server && field->FieldKind() != TFieldKind::fkData)) {
            return std::nullopt;
        }
        return FilterFieldOf(field);
    });
}

void TDataSet::RebuildFilter() {
    // A switched-off filter is held as an empty expression, while its text stays in filterText_
    // for later.
    filter_ = filtered_ ? ParseFilter(filterText_) : FilterExpression();
    walkedChosen_ = false;
}

void TDataSet::SetFilter(const QString& text) {
    if (text == filterText_) {
        return;
    }
    // On a closed data set the text is stored without parsing, as the fields may not exist yet. A
    // faulty one is then reported on opening, if the filter is on.
    if (!Active()) {
        filterText_ = text;
        return;
    }
    // Parsed before anything changes, so a faulty text raises with the old filter still in force,
    // even when filtering is off.
    const FilterExpression parsed = ParseFilter(text);
    CheckBrowseMode();
    if (!filtered_) {
        filterText_ = text;
        return;
    }
    ApplyFilter(text, true, parsed);
}

void TDataSet::SetFiltered(bool value) {
    if (value == filtered_) {
        return;
    }
    if (!Active()) {
        filtered_ = value;
        return;
    }
    // The stored text is parsed only when switching on; switching off must work whatever the text
    // is.
    const FilterExpression parsed = value ? ParseFilter(filterText_) : FilterExpression();
    CheckBrowseMode();
    ApplyFilter(filterText_, value, parsed);
}

void TDataSet::ApplyFilter(const QString& text, bool filtered, const FilterExpression& parsed) {
    // Whatever refuses the new filter (the server, a record filter that raises), the data set
    // stays open on its records with the filter it had.
    const QString oldText = filterText_;
    const bool oldFiltered = filtered_;
    const FilterExpression oldFilter = filter_;
    // Position, filter and running result are all set aside first, because loading overwrites them
    // and the old records must come back if it fails.
    const Position before = SavePosition();
    // Moved, not closed: the old result stays alive beside the new one, so a forward cursor can go
    // on from it after a refusal.
    std::unique_ptr<TSqlResult> oldForward = std::move(forward_);
    filterText_ = text;
    filtered_ = filtered;
    filter_ = parsed;
    const QSet<QString> oldWalked = walked_;
    const bool oldWalkedChosen = walkedChosen_;
    walkedChosen_ = false;
    try {
        switch (source_.mode) {
            case CursorMode::Keyset:
                LoadFirst();
                break;
            case CursorMode::ReadAll:
                // The rows read are all there is: the filter picks among them.
                FilterReadRows();
                break;
            case CursorMode::Forward:
                // A forward cursor cannot step back, so the statement is run again and the filter
                // applies from the first record.
                StartForward(ExecRead(source_.sql, source_.sqlParams));
                break;
        }
    } catch (...) {
        // The old filter is back in place before the position, so the restored rows and the filter
        // belong together again.
        filterText_ = oldText;
        filtered_ = oldFiltered;
        filter_ = oldFilter;
        walked_ = oldWalked;
        walkedChosen_ = oldWalkedChosen;
        forward_ = std::move(oldForward);
        RestorePosition(before);
        throw;
    }
    InvalidateCount();
    DataEvent(TDataSource::DataSetChangeNotice);
}

// ---------------------------------------------------------------- master link

TDataSource* TDataSet::MasterSourceLink() const {
    return masterLink_ ? masterLink_->DataSource() : nullptr;
}

void TDataSet::SetMasterSourceLink(TDataSource* source) {
    // A data set that is its own master would answer each of its moves by re-reading itself.
    if (source && source->DataSet() == this) {
        Error(QStringLiteral("набор данных не может быть главным для самого себя"));
    }
    // The link is made with the first real source and then kept; passing null later only empties
    // it.
    if (!masterLink_) {
        if (!source) {
            return;
        }
        masterLink_ = std::make_unique<MasterLink>(this);
    }
    masterLink_->SetDataSource(source);
}

bool TDataSet::MasterActive() const {
    return masterLink_ && masterLink_->Active();
}

TDataSet* TDataSet::MasterDataSet() const {
    return masterLink_ ? masterLink_->DataSet() : nullptr;
}

// ---------------------------------------------------------------- second cursors

void TDataSet::CopyCursorOf(const TDataSet& other, Source& source) {
    if (&other == this) {
        Error(QStringLiteral("набор данных не может быть вторым курсором над самим собой"));
    }
    if (!other.Active()) {
        Error(other.Name().isEmpty()
                  ? QStringLiteral("исходный набор данных закрыт")
                  : QStringLiteral("исходный набор данных '%1' закрыт").arg(other.Name()));
    }
    if (other.source_.mode == CursorMode::Forward) {
        Error(QStringLiteral("над однонаправленным набором данных нельзя открыть второй курсор"));
    }
    // The source's own filter lives outside its description (filter_ and OnFilterRecord), so
    // the copy keeps only the fixed conditions: the master link, the query's parameters.
    source = other.source_;
    // Without an update table the copy is read-only, even if it reads a table the source can
    // change.
    source.updateTable.clear();
    const auto copyField = [&](const TField* from) {
        fields_.push_back(std::make_unique<TField>(this, from->FieldName(), from->DataType(),
                                                   from->Size(), from->FieldKind()));
        TField* to = fields_.back().get();
        // Marked as default, the copies are dropped on closing and made afresh from the source at
        // the next opening. Handlers and lookup data sets are shared with the source, not
        // duplicated.
        to->default_ = true;
        to->displayLabel_ = from->displayLabel_;
        to->displayWidth_ = from->displayWidth_;
        to->visible_ = from->visible_;
        to->alignment_ = from->alignment_;
        to->alignmentSet_ = from->alignmentSet_;
        to->tag_ = from->tag_;
        to->editMask_ = from->editMask_;
        to->displayFormat_ = from->displayFormat_;
        to->currency_ = from->currency_;
        to->keyFields_ = from->keyFields_;
        to->lookupDataSet_ = from->lookupDataSet_;
        to->lookupKeyFields_ = from->lookupKeyFields_;
        to->lookupResultField_ = from->lookupResultField_;
        to->column_ = from->column_;
        to->OnGetText = from->OnGetText;
        fieldList_.append(to);
        defaultFields_ = true;
    };
    if (FieldCount() == 0) {
        for (const TField* from : other.fieldList_) {
            copyField(from);
        }
    } else {
        // Fields declared on the second cursor (or kept by a re-read) read the same columns.
        for (TField* field : fieldList_) {
            // Declared calculated and looked-up fields need no column of the source and are left
            // as they are.
            if (field->FieldKind() != TFieldKind::fkData) {
                continue;
            }
            const TField* from = other.FindField(field->FieldName());
            if (!from || from->FieldKind() != TFieldKind::fkData) {
                Error(QStringLiteral("поле '%1' не найдено в исходном наборе данных")
                          .arg(field->FieldName()));
            }
            // The declared field keeps its own label and format and takes over only the column to
            // read.
            field->column_ = from->column_;
        }
        // The fields of the source's order are read too, declared or not: the records keep the
        // source's order and its bookmarks.
        for (const QString& name : source.orderFields + source.keyFields) {
            if (!FindField(name)) {
                if (const TField* from = other.FindField(name)) {
                    copyField(from);
                }
            }
        }
    }
    // The clone's own handler has precedence. One taken from the source stays after closing, so
    // later openings keep using it.
    if (!OnCalcFields) {
        OnCalcFields = other.OnCalcFields;
    }
}

// ---------------------------------------------------------------- records for grids

QList<QVariantList> TDataSet::ReadRecords(const TBookmark& from, bool forward, bool inclusive,
                                          int count, bool* atEnd) {
    // Reads rows around a key without moving the current record. The flag starts as true, so an
    // early return with no rows also says there is nothing further.
    if (atEnd) {
        *atEnd = true;
    }
    if (!Active() || count <= 0) {
        return {};
    }
    switch (source_.mode) {
        case CursorMode::Keyset: {
            bool exhausted = false;
            QList<QVariantList> rows = FetchPage(forward, from.IsNull() ? nullptr : &from.key_,
                                                 inclusive, count, &exhausted);
            if (atEnd) {
                *atEnd = exhausted;
            }
            return rows;
        }
        case CursorMode::ReadAll: {
            const int size = int(rows_.size());
            int begin = 0;
            int end = size;  // [begin, end)
            if (!from.IsNull()) {
                const int at = FindRowByKey(from.key_);
                // The starting record is not among the rows, so there is no place to count from.
                if (at < 0) {
                    return {};
                }
                if (forward) {
                    begin = inclusive ? at : at + 1;
                } else {
                    end = inclusive ? at + 1 : at;
                }
            }
            // With 10 rows and the start at index 4, not inclusive, 3 rows forward are 5 to 7 and
            // 3 rows back are 1 to 3. Both come in the data set's order, and neither reaches an
            // end.
            if (forward) {
                end = std::min(size, begin + count);
            } else {
                begin = std::max(0, end - count);
            }
            if (atEnd) {
                *atEnd = forward ? end >= size : begin <= 0;
            }
            return rows_.mid(begin, std::max(0, end - begin));
        }
        case CursorMode::Forward:
            // Only the current record is at hand; it has no key to read after.
            return forward && (from.IsNull() || inclusive) ? rows_ : QList<QVariantList>();
    }
    return {};
}

TBookmark TDataSet::RecordBookmark(const QVariantList& record) const {
    TBookmark bookmark;
    // The width must be that of this data set's rows, the serial cell included. Anything else
    // gives a null bookmark, since a key taken from it would mean nothing.
    if (record.size() == fieldList_.size() + 1) {
        bookmark.valid_ = true;
        bookmark.key_ = RowKey(record);
    }
    return bookmark;
}

void TDataSet::ShowRecord(const QVariantList& record, const std::function<void()>& work) {
    // The filter state routes the fields to calcRow_ and refuses changes, as reading needs.
    const TDataSetState saved = state_;
    const QVariantList* savedRow = calcRow_;
    state_ = TDataSetState::dsFilter;
    // The record is not copied, so it must stay unchanged and alive until `work` returns.
    calcRow_ = &record;
    // Restoring what was there before lets this run inside another callback, and also covers
    // `work` raising.
    auto restore = qScopeGuard([&] {
        state_ = saved;
        calcRow_ = savedRow;
    });
    work();
}
