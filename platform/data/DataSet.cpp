#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>

#include "platform/data/DataSource.h"

namespace {

// Records read by one keyset query, and the most kept around the current one.
constexpr int kPageSize = 100;
constexpr int kMaxWindow = 4 * kPageSize;

const QString kNotEditing = QStringLiteral("Набор данных не в режиме редактирования или вставки");
const QString kReadOnly = QStringLiteral("Набор данных открыт только для чтения");
const QString kEmpty = QStringLiteral("Невозможно выполнить операцию над пустым набором данных");
const QString kNotFound = QStringLiteral("Запись не найдена");
const QString kChangedByOther = QStringLiteral(
    "Запись изменена или удалена другим пользователем. Обновите данные и повторите.");
const QString kForwardOnly =
    QStringLiteral("Операция недоступна для однонаправленного набора данных");

QStringView WithoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    return QStringView(text).left(end);
}

bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    return a == b;
}

}  // namespace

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

QString QuoteIdentifier(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch()) {
        return name;
    }
    QString quoted = name;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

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
    if (value_.typeId() == QMetaType::QDate) {
        return value_.toDate().startOfDay();
    }
    return value_.toDateTime();
}

QVariant TParam::BindValue() const {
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
            return value_.toDouble();
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            return value_.toString();
        case TFieldType::ftDateTime:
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
        throw EDatabaseError(QStringLiteral("Параметр '%1' не найден").arg(name));
    }
    return *param;
}

TParam& TParams::Add(const QString& name, TFieldType type, TParamType paramType) {
    items_.push_back(std::make_shared<TParam>(name, type, paramType));
    return *items_.back();
}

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
    void ActiveChanged() override { Changed(); }
    void DataSetChanged() override { Changed(); }
    void DataSetScrolled(int) override { Changed(); }

private:
    void Changed() {
        if (owner_->Active()) {
            owner_->MasterChanged();
        }
    }
    TDataSet* owner_;
};

// ---------------------------------------------------------------- the data set

TDataSet::TDataSet(QObject* parent) : QObject(parent) {}

TDataSet::~TDataSet() {
    masterLink_.reset();
    forward_.reset();
    for (TDataSource* source : sources_) {
        source->dataSet_ = nullptr;
    }
    if (database_) {
        database_->UnregisterClient(this);
    }
}

void TDataSet::SetDatabase(Database* database) {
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

void TDataSet::Error(const QString& text) const {
    if (Name().isEmpty()) {
        throw EDatabaseError(text);
    }
    throw EDatabaseError(Name() + QStringLiteral(": ") + text);
}

void TDataSet::ThrowSqlError(const QSqlError& error) {
    throw EDBEngineError::FromSqlError(error);
}

void TDataSet::CheckFetch(const QSqlQuery& query) {
    // next() says false both at the end and when the server failed (a selectable procedure
    // raises its exceptions while the rows are fetched).
    if (query.lastError().type() != QSqlError::NoError) {
        ThrowSqlError(query.lastError());
    }
}

QSqlDatabase TDataSet::Connection() const {
    CheckDatabase();
    return database_->Connection();
}

void TDataSet::CheckDatabase() const {
    if (!database_) {
        Error(QStringLiteral("не задана база данных"));
    }
    if (!database_->Connected()) {
        Error(QStringLiteral("нет соединения с базой данных"));
    }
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

namespace {

// A forward-only statement prepared, bound and run on the connection; raises the server's error.
QSqlQuery RunStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw EDBEngineError::FromSqlError(query.lastError());
    }
    for (const QVariant& value : params) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        throw EDBEngineError::FromSqlError(query.lastError());
    }
    return query;
}

}  // namespace

QSqlQuery TDataSet::ExecRead(const QString& sql, const QVariantList& params) const {
    return RunStatement(Connection(), sql, params);
}

QSqlRecord TDataSet::DescribeResult(const QString& sql, const QVariantList& params) {
    // The driver describes a result only once it runs; the run is kept for the first read so
    // that a procedure's rows are not computed twice on opening.
    described_ = std::make_unique<QSqlQuery>(ExecRead(sql, params));
    return described_->record();
}

QSqlQuery TDataSet::TakeResult(const QString& sql, const QVariantList& params) {
    if (described_) {
        QSqlQuery query = std::move(*described_);
        described_.reset();
        return query;
    }
    return ExecRead(sql, params);
}

void TDataSet::ExecWrite(const QString& sql, const QVariantList& params,
                         const std::function<void(QSqlQuery&)>& work) const {
    QSqlDatabase db = Connection();
    const bool own = !database_->InTransaction();
    if (own && !db.transaction()) {
        ThrowSqlError(db.lastError());
    }
    try {
        QSqlQuery query = RunStatement(db, sql, params);
        if (work) {
            work(query);
        }
        query.finish();
        if (own && !db.commit()) {
            ThrowSqlError(db.lastError());
        }
    } catch (...) {
        if (own) {
            db.rollback();
        }
        throw;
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
    fields_.back()->default_ = true;
    fieldList_.append(fields_.back().get());
    defaultFields_ = true;
    return fields_.back().get();
}

void TDataSet::ClearFields() {
    CheckInactive();
    fieldList_.clear();
    fields_.clear();
    declaredFields_ = false;
    defaultFields_ = false;
}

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

void TDataSet::FieldsFromRecord(const QSqlRecord& record) {
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField column = record.field(i);
        TFieldType type = TFieldType::ftUnknown;
        int size = 0;
        bool dateOnly = false;
        switch (column.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::UInt:
                type = TFieldType::ftInteger;
                break;
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                type = TFieldType::ftFloat;
                break;
            case QMetaType::QDate:
                type = TFieldType::ftDateTime;
                dateOnly = true;
                break;
            case QMetaType::QDateTime:
            case QMetaType::QTime:
                type = TFieldType::ftDateTime;
                break;
            case QMetaType::QByteArray:
                type = TFieldType::ftMemo;
                break;
            default:
                type = TFieldType::ftString;
                // The driver gives the length in bytes of the connection's character set.
                size = column.length() > 0
                           ? std::max(1, int(column.length()) / database_->CharacterBytes())
                           : 0;
                break;
        }
        if (FindField(column.name())) {
            continue;  // a second column of the same name stays unreachable, as in the toolkit
        }
        TField* field = CreateDefaultField(column.name(), type, size);
        TField::ColumnInfo info;
        info.column = column.name();
        info.dateOnly = dateOnly;
        info.inTable = false;
        info.length = size;
        field->SetColumn(info);
    }
}

// ---------------------------------------------------------------- buffers

const QVariantList* TDataSet::ActiveBuffer() const {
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
    row.resize(fieldList_.size() + 1);
    return row;
}

void TDataSet::SetFieldValue(TField* field, const QVariant& value) {
    const int index = field->Index();
    if (state_ == TDataSetState::dsCalcFields) {
        if (field->FieldKind() == TFieldKind::fkData) {
            Error(QStringLiteral("поле '%1' нельзя изменить").arg(field->DisplayLabel()));
        }
        (*const_cast<QVariantList*>(calcRow_))[index] = value;
        return;
    }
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
            found = lookup->Lookup(field->LookupResultField(), {value}, field->LookupKeyFields());
            if (found.isNull()) {
                Error(QStringLiteral("значение '%1' не найдено в списке поля '%2'")
                          .arg(value.toString(), field->DisplayLabel()));
            }
        }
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
    if (hasCalcFields_) {
        CalcRow(editRow_);
    }
    FirstFailure failures;
    failures.Run([&] { DataEvent(TDataSource::RecordChangeNotice, field); });
    if (field->OnChange) {
        failures.Run([&] { field->OnChange(*field); });
    }
    failures.Raise();
}

void TDataSet::CalcRow(QVariantList& row) {
    if (!hasCalcFields_) {
        return;
    }
    for (int i = 0; i < fieldList_.size(); ++i) {
        if (fieldList_[i]->FieldKind() != TFieldKind::fkData) {
            row[i] = QVariant();
        }
    }
    const TDataSetState saved = state_;
    const QVariantList* savedRow = calcRow_;
    state_ = TDataSetState::dsCalcFields;
    calcRow_ = &row;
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
            keyText += key.toString() + QChar(0x1f);
        }
        auto cached = field->lookupList_.constFind(keyText);
        if (cached == field->lookupList_.constEnd()) {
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

bool TDataSet::AcceptRow(QVariantList& row) {
    if (!filtered_) {
        return true;
    }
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
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
}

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
    for (const TField* field : fieldList_) {
        if (field->FieldKind() == TFieldKind::fkData) {
            columns.append(QuoteIdentifier(field->Column().column));
        }
    }
    return columns.join(QStringLiteral(", "));
}

QList<int> TDataSet::ColumnMap(const QSqlQuery& query) const {
    const QSqlRecord record = query.record();
    QList<int> map;
    for (const TField* field : fieldList_) {
        int column = -1;
        if (field->FieldKind() == TFieldKind::fkData) {
            column = record.indexOf(field->Column().column);
            if (column < 0) {
                Error(QStringLiteral("поле '%1' не найдено в результате запроса")
                          .arg(field->FieldName()));
            }
        }
        map.append(column);
    }
    return map;
}

QVariantList TDataSet::ReadRow(QSqlQuery& query, const QList<int>& columns) const {
    QVariantList row = NewRow();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0) {
            continue;
        }
        const QVariant value = query.value(columns[i]);
        if (value.isNull()) {
            continue;
        }
        const TField* field = fieldList_[i];
        switch (field->DataType()) {
            case TFieldType::ftInteger:
            case TFieldType::ftSmallint:
                row[i] = value.toInt();
                break;
            case TFieldType::ftFloat:
                row[i] = value.toDouble();
                break;
            case TFieldType::ftString: {
                // A CHAR column comes padded with blanks to its length in bytes; the field holds
                // no more than its size in characters, and the blanks beyond are padding.
                QString text = value.toString();
                const int size = field->Size();
                if (size > 0 && text.size() > size) {
                    qsizetype end = text.size();
                    while (end > size && text[end - 1] == u' ') {
                        --end;
                    }
                    text.truncate(end);
                }
                row[i] = text;
                break;
            }
            case TFieldType::ftMemo:
                row[i] = value.typeId() == QMetaType::QByteArray
                             ? QString::fromUtf8(value.toByteArray())
                             : value.toString();
                break;
            case TFieldType::ftDateTime:
                if (field->Column().dateOnly || value.typeId() == QMetaType::QDate) {
                    row[i] = value.toDate();
                } else {
                    row[i] = value.toDateTime();
                }
                break;
            case TFieldType::ftUnknown:
                row[i] = value;
                break;
        }
    }
    row[serialIndex_] = nextSerial_++;
    return row;
}

QString TDataSet::WhereClause(QVariantList* params) const {
    QStringList parts;
    if (!source_.where.isEmpty()) {
        parts.append('(' + source_.where + ')');
        params->append(source_.whereParams);
    }
    if (filtered_ && !filter_.isEmpty()) {
        parts.append(filter_.toSql(params));
    }
    return parts.join(QStringLiteral(" AND "));
}

QString TDataSet::KeyCondition(bool forward, const QVariantList& key, bool inclusive,
                               QVariantList* params) const {
    const int count = int(orderIndex_.size());
    auto column = [&](int k) {
        return QuoteIdentifier(fieldList_[orderIndex_[k]]->Column().column);
    };
    auto notNull = [&](int k) { return fieldList_[orderIndex_[k]]->Column().notNull; };
    QStringList parts;
    // A bound on the first column lets the server start its walk of the index there.
    if (!key[0].isNull() && (forward || notNull(0))) {
        parts.append(column(0) + (forward ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")));
        params->append(key[0]);
    }
    // Nulls sort first: a null is below every value.
    QStringList terms;
    for (int i = 0; i <= count; ++i) {
        if (i == count && !inclusive) {
            break;
        }
        QStringList conj;
        QVariantList termParams;
        bool impossible = false;
        for (int j = 0; j < i && j < count; ++j) {
            if (key[j].isNull()) {
                conj.append(column(j) + QStringLiteral(" IS NULL"));
            } else {
                conj.append(column(j) + QStringLiteral(" = ?"));
                termParams.append(key[j]);
            }
        }
        if (i < count) {
            if (forward) {
                if (key[i].isNull()) {
                    conj.append(column(i) + QStringLiteral(" IS NOT NULL"));
                } else {
                    conj.append(column(i) + QStringLiteral(" > ?"));
                    termParams.append(key[i]);
                }
            } else if (key[i].isNull()) {
                impossible = true;
            } else if (notNull(i)) {
                conj.append(column(i) + QStringLiteral(" < ?"));
                termParams.append(key[i]);
            } else {
                conj.append(QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(column(i)));
                termParams.append(key[i]);
            }
        }
        if (impossible) {
            continue;
        }
        terms.append('(' + conj.join(QStringLiteral(" AND ")) + ')');
        params->append(termParams);
    }
    parts.append(terms.isEmpty() ? QStringLiteral("1 = 0")
                                 : '(' + terms.join(QStringLiteral(" OR ")) + ')');
    return parts.join(QStringLiteral(" AND "));
}

QList<QVariantList> TDataSet::FetchPage(bool forward, const QVariantList* key, bool inclusive,
                                        int count, bool* exhausted) {
    QList<QVariantList> result;
    QVariantList cursor = key ? *key : QVariantList();
    bool haveKey = key != nullptr;
    bool firstRound = true;
    bool done = false;
    QStringList order;
    for (int index : orderIndex_) {
        order.append(QuoteIdentifier(fieldList_[index]->Column().column) +
                     (forward ? QString() : QStringLiteral(" DESC")));
    }
    const QString columns = SelectColumns();
    while (result.size() < count) {
        QVariantList params = source_.fromParams;
        QStringList where;
        const QString base = WhereClause(&params);
        if (!base.isEmpty()) {
            where.append(base);
        }
        if (haveKey) {
            where.append(KeyCondition(forward, cursor, inclusive && firstRound, &params));
        }
        // A record filter may refuse many rows: read whole pages even when few are wanted.
        const int batch = filtered_ && OnFilterRecord ? std::max(count, kPageSize) : count;
        QString sql =
            QStringLiteral("SELECT FIRST %1 %2 FROM %3").arg(batch).arg(columns, source_.from);
        if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        }
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        QList<QVariantList> raw;
        {
            QSqlQuery query = ExecRead(sql, params);
            // Every page selects the same columns. Describing a result can cost the driver a
            // statement of its own (it looks up the scale of NUMERIC columns in the catalogue),
            // so the columns are matched once per opening.
            if (pageColumns_.isEmpty()) {
                pageColumns_ = ColumnMap(query);
            }
            while (query.next()) {
                raw.append(ReadRow(query, pageColumns_));
            }
            CheckFetch(query);
            query.finish();
        }
        bool rowsLeft = false;  // read but not looked at: there is more that way
        for (qsizetype r = 0; r < raw.size(); ++r) {
            QVariantList& row = raw[r];
            cursor = RowKey(row);
            CalcRow(row);
            if (AcceptRow(row)) {
                result.append(row);
                if (result.size() >= count) {
                    rowsLeft = r + 1 < raw.size();
                    break;
                }
            }
        }
        if (raw.size() < batch && !rowsLeft) {
            done = true;
            break;
        }
        haveKey = true;
        firstRound = false;
    }
    if (!forward) {
        std::reverse(result.begin(), result.end());
    }
    if (exhausted) {
        *exhausted = done;
    }
    return result;
}

void TDataSet::ReadAllRows() {
    rows_.clear();
    QSqlQuery query = TakeResult(source_.sql, source_.sqlParams);
    const QList<int> map = ColumnMap(query);
    QList<QVariantList> raw;
    while (query.next()) {
        raw.append(ReadRow(query, map));
    }
    CheckFetch(query);
    query.finish();
    for (QVariantList& row : raw) {
        CalcRow(row);
    }
    readRows_ = raw;
    FilterReadRows();
}

void TDataSet::FilterReadRows() {
    QList<QVariantList> accepted;
    for (const QVariantList& row : std::as_const(readRows_)) {
        QVariantList candidate = row;
        if (AcceptRow(candidate)) {
            accepted.append(row);
        }
    }
    rows_ = accepted;
    windowAtStart_ = windowAtEnd_ = true;
    cur_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
}

void TDataSet::KeepReadRows(int at, const QVariantList* row, bool insert) {
    if (source_.mode != CursorMode::ReadAll) {
        return;
    }
    if (insert) {
        // Before the record it was inserted at; an appended record comes last.
        const int before = at < rows_.size() ? ReadRowIndex(rows_[at]) : -1;
        readRows_.insert(before >= 0 ? before : readRows_.size(), *row);
        return;
    }
    const int index = at >= 0 && at < rows_.size() ? ReadRowIndex(rows_[at]) : -1;
    if (index < 0) {
        return;
    }
    if (row) {
        readRows_[index] = *row;
    } else {
        readRows_.removeAt(index);
    }
}

int TDataSet::ReadRowIndex(const QVariantList& row) const {
    const QVariant serial = row.value(serialIndex_);
    for (int i = 0; i < readRows_.size(); ++i) {
        if (readRows_[i].value(serialIndex_) == serial) {
            return i;
        }
    }
    return -1;
}

bool TDataSet::ReadForwardRow() {
    if (!forward_) {
        return false;
    }
    const QList<int> map = ColumnMap(*forward_);
    while (forward_->next()) {
        QVariantList row = ReadRow(*forward_, map);
        CalcRow(row);
        if (AcceptRow(row)) {
            rows_ = {row};
            cur_ = 0;
            return true;
        }
    }
    CheckFetch(*forward_);
    forward_->finish();
    forward_.reset();
    return false;
}

void TDataSet::StartForward(QSqlQuery query) {
    forward_ = std::make_unique<QSqlQuery>(std::move(query));
    rows_.clear();
    windowAtStart_ = true;
    windowAtEnd_ = false;
    const bool any = ReadForwardRow();
    bof_ = true;
    eof_ = !any;
    cur_ = any ? 0 : -1;
}

void TDataSet::LoadFirst() {
    bool exhausted = false;
    rows_ = FetchPage(true, nullptr, false, kPageSize, &exhausted);
    windowAtStart_ = true;
    windowAtEnd_ = exhausted;
    cur_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
}

void TDataSet::LoadLast() {
    bool exhausted = false;
    rows_ = FetchPage(false, nullptr, false, kPageSize, &exhausted);
    windowAtEnd_ = true;
    windowAtStart_ = exhausted;
    cur_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.isEmpty();
}

void TDataSet::LoadAt(const QVariantList* key) {
    if (!key) {
        LoadFirst();
        return;
    }
    bool beforeDone = false;
    bool afterDone = false;
    QList<QVariantList> before = FetchPage(false, key, false, kPageSize / 2, &beforeDone);
    QList<QVariantList> after = FetchPage(true, key, true, kPageSize, &afterDone);
    rows_ = before + after;
    windowAtStart_ = beforeDone;
    windowAtEnd_ = afterDone;
    cur_ = after.isEmpty() ? int(before.size()) - 1 : int(before.size());
    bof_ = eof_ = rows_.isEmpty();
}

void TDataSet::TrimWindow() {
    const int extra = int(rows_.size()) - kMaxWindow;
    if (extra <= 0) {
        return;
    }
    if (cur_ >= rows_.size() / 2) {
        rows_.erase(rows_.begin(), rows_.begin() + extra);
        cur_ -= extra;
        windowAtStart_ = false;
    } else {
        rows_.erase(rows_.end() - extra, rows_.end());
        windowAtEnd_ = false;
    }
}

// ---------------------------------------------------------------- open and close

void TDataSet::Open() {
    if (Active()) {
        return;
    }
    CheckDatabase();
    RunEvent(BeforeOpen);
    OpenInternal();
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    failures.Run([&] { DataEvent(TDataSource::ActiveNotice); });
    failures.Run([&] { RunEvent(AfterOpen); });
    failures.Raise();
}

void TDataSet::RefreshLookupLists() {
    for (TField* field : fieldList_) {
        field->RefreshLookupList();
    }
}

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
        if (fieldList_.isEmpty()) {
            Error(QStringLiteral("нет полей"));
        }
        serialIndex_ = int(fieldList_.size());
        hasCalcFields_ = std::any_of(fieldList_.begin(), fieldList_.end(), [](TField* f) {
            return f->FieldKind() != TFieldKind::fkData;
        });
        orderIndex_.clear();
        keyIndex_.clear();
        for (const QString& name : source_.orderFields) {
            orderIndex_.append(FieldByName(name)->Index());
        }
        for (const QString& name : source_.keyFields) {
            keyIndex_.append(FieldByName(name)->Index());
        }
        if (source_.mode == CursorMode::Keyset && orderIndex_.isEmpty()) {
            Error(QStringLiteral("не задан порядок записей"));
        }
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

void TDataSet::CloseInternal(bool dropFields) {
    forward_.reset();
    described_.reset();
    rows_.clear();
    readRows_.clear();
    pageColumns_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    editRow_.clear();
    oldRow_.clear();
    modified_ = false;
    InvalidateCount();
    CloseCursor();
    if (dropFields && defaultFields_) {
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
    CheckBrowseMode();
    RunEvent(BeforeClose);
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsInactive); });
    CloseInternal(true);
    failures.Run([&] { DataEvent(TDataSource::ActiveNotice); });
    failures.Run([&] { RunEvent(AfterClose); });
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
    failures.Run([&] { Close(); });
    failures.Raise();
}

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
    modified_ = false;
    DataEvent(TDataSource::StateNotice);
}

// ---------------------------------------------------------------- notices

void TDataSet::AttachDataSource(TDataSource* source) {
    if (!sources_.contains(source)) {
        sources_.append(source);
    }
}

void TDataSet::DetachDataSource(TDataSource* source) {
    sources_.removeAll(source);
}

void TDataSet::DataEvent(int kind, TField* field, int info) {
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
    const QList<TDataSource*> sources = sources_;
    for (TDataSource* source : sources) {
        if (sources_.contains(source)) {
            failures.Run([&] { source->Notify(TDataSource::Notice(kind), field, info); });
        }
    }
    failures.Raise();
}

void TDataSet::DisableControls() {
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
    const bool active = activeChangedWhileDisabled_;
    const bool state = stateChangedWhileDisabled_;
    activeChangedWhileDisabled_ = stateChangedWhileDisabled_ = changedWhileDisabled_ = false;
    FirstFailure failures;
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
    if (source_.mode == CursorMode::Forward) {
        if (!windowAtStart_) {
            Error(kForwardOnly);
        }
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

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    int moved = 0;
    if (distance > 0) {
        bof_ = false;
        while (moved < distance) {
            if (cur_ + 1 < rows_.size()) {
                ++cur_;
            } else if (source_.mode == CursorMode::Keyset && !windowAtEnd_ && !rows_.isEmpty()) {
                bool exhausted = false;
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
    if (moved != 0) {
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
    return rows_.isEmpty() && state_ != TDataSetState::dsInsert;
}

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
    if (source_.mode != CursorMode::Keyset || (windowAtStart_ && windowAtEnd_)) {
        return int(rows_.size());
    }
    if (recordCount_ < 0) {
        // The server counts what the filter text selects; a record-filter callback is not
        // asked here (that would read every record).
        QVariantList params = source_.fromParams;
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + source_.from;
        const QString where = WhereClause(&params);
        if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where;
        }
        QSqlQuery query = ExecRead(sql, params);
        recordCount_ = query.next() ? query.value(0).toInt() : 0;
        query.finish();
    }
    return recordCount_;
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const {
    TBookmark bookmark;
    if (!Active() || cur_ < 0 || cur_ >= rows_.size()) {
        return bookmark;
    }
    if (source_.mode == CursorMode::Forward) {
        Error(kForwardOnly);
    }
    bookmark.valid_ = true;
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
    if (bookmark.key_.size() != (orderIndex_.isEmpty() ? 1 : orderIndex_.size())) {
        return false;
    }
    if (source_.mode != CursorMode::Keyset) {
        return FindRowByKey(bookmark.key_) >= 0;
    }
    // Held in memory or not, the record counts only while the server still has it.
    return FetchByKey(bookmark.key_).has_value();
}

std::optional<QVariantList> TDataSet::FetchByKey(const QVariantList& key) {
    // Exactly this key, in one statement, whatever a record filter refuses around it.
    QStringList conds;
    QVariantList condParams;
    for (int k = 0; k < orderIndex_.size() && k < key.size(); ++k) {
        const QString column = QuoteIdentifier(fieldList_[orderIndex_[k]]->Column().column);
        if (key[k].isNull()) {
            conds.append(column + QStringLiteral(" IS NULL"));
        } else {
            conds.append(column + QStringLiteral(" = ?"));
            condParams.append(key[k]);
        }
    }
    const QList<QVariantList> rows = FetchMatching(conds, condParams);
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const QVariantList found = RowKey(rows.first());
    if (found.size() != key.size()) {
        return std::nullopt;
    }
    for (int i = 0; i < key.size(); ++i) {
        if (!SameValue(found[i], key[i])) {
            return std::nullopt;
        }
    }
    return rows.first();
}

// ---------------------------------------------------------------- searching

QList<QVariantList> TDataSet::FetchMatching(const QStringList& conds,
                                            const QVariantList& condParams) {
    const Source saved = source_;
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
    for (const QVariantList& row : rows_) {
        if (MatchesLocate(row, keys, normalized, 0)) {
            return resultOf(row);
        }
    }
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
    return rows.isEmpty() ? QVariant() : resultOf(rows.first());
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        UpdateRecord();
        if (modified_) {
            Post();
        } else {
            Cancel();
        }
    }
}

void TDataSet::UpdateRecord() {
    CheckEditing();
    DataEvent(TDataSource::UpdateDataNotice);
}

void TDataSet::InitRecord(QVariantList& row) {
    // Calculated and looked-up values of a new record start empty, as the toolkit has them:
    // OnCalcFields first runs when a field of it is set.
    row = NewRow();
}

void TDataSet::StartInsert(const Position& before) {
    oldRow_ = NewRow();
    InitRecord(editRow_);
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsInsert); });
    try {
        InitNewRecord();
        RunEvent(OnNewRecord);
    } catch (...) {
        // Refused: back where it was, as if nothing had been asked; the refusal is reported.
        FirstFailure refusal;
        refusal.Keep(std::current_exception());
        RestorePosition(before);
        refusal.Run([&] { AbandonInsert(); });
        refusal.Raise();
    }
    modified_ = false;
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Run([&] { RunEvent(AfterInsert); });
    failures.Raise();
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    RunEvent(BeforeInsert);
    const Position before = SavePosition();
    insertIndex_ = rows_.isEmpty() ? 0 : std::max(cur_, 0);
    StartInsert(before);
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    RunEvent(BeforeInsert);
    const Position before = SavePosition();
    if (source_.mode == CursorMode::Keyset && !windowAtEnd_) {
        LoadLast();
    }
    // The new record follows the last one, which is current again if it is abandoned.
    insertIndex_ = int(rows_.size());
    cur_ = int(rows_.size()) - 1;
    eof_ = true;
    StartInsert(before);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        return;
    }
    if (rows_.isEmpty()) {
        Insert();
        return;
    }
    CheckCanModify();
    RunEvent(BeforeEdit);
    editRow_ = rows_[cur_];
    oldRow_ = rows_[cur_];
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsEdit); });
    failures.Run([&] { DataEvent(TDataSource::RecordChangeNotice); });
    failures.Run([&] { RunEvent(AfterEdit); });
    failures.Raise();
}

void TDataSet::CheckRequiredFields() {
    for (TField* field : fieldList_) {
        if (field->FieldKind() == TFieldKind::fkData && field->Required() && !field->ReadOnly() &&
            IsNoValue(editRow_[field->Index()])) {
            throw EDatabaseError(
                QStringLiteral("Поле '%1' должно иметь значение").arg(field->DisplayLabel()));
        }
    }
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        return;
    }
    UpdateRecord();
    RunEvent(BeforePost);
    CheckRequiredFields();
    const bool inserting = state_ == TDataSetState::dsInsert;
    std::optional<QVariantList> row = InternalPost();
    // The server has the record now (committed, or inside the database's transaction, which
    // decides for it): posting it again would store it twice. Whatever fails from here on,
    // the data set first stands on it in browse state, then the first failure is reported.
    FirstFailure failures;
    if (row) {
        failures.Run([&] { CalcRow(*row); });
        failures.Run([&] { ResyncAfterPost(*row, inserting); });
    }
    editRow_.clear();
    oldRow_.clear();
    failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Run([&] { RunEvent(AfterPost); });
    failures.Raise();
}

std::optional<QVariantList> TDataSet::InternalPost() {
    CheckCanModify();
    const bool inserting = state_ == TDataSetState::dsInsert;
    QStringList returning;
    QList<int> returningIndex;
    for (TField* field : fieldList_) {
        if (field->FieldKind() == TFieldKind::fkData && field->Column().inTable) {
            returning.append(QuoteIdentifier(field->Column().column));
            returningIndex.append(field->Index());
        }
    }
    const QString table = source_.updateTable;
    QString sql;
    QVariantList params;
    if (inserting) {
        QStringList columns;
        QStringList marks;
        for (TField* field : fieldList_) {
            const QVariant value = editRow_[field->Index()];
            if (field->FieldKind() != TFieldKind::fkData || !field->Column().inTable ||
                field->Column().computed || value.isNull()) {
                continue;
            }
            columns.append(QuoteIdentifier(field->Column().column));
            marks.append(QStringLiteral("?"));
            params.append(value);
        }
        sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, columns.join(QStringLiteral(", ")),
                                           marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets;
        QStringList checks;
        QVariantList checkParams;
        for (TField* field : fieldList_) {
            const int i = field->Index();
            if (field->FieldKind() != TFieldKind::fkData || !field->Column().inTable ||
                field->Column().computed || SameValue(editRow_[i], oldRow_[i])) {
                continue;
            }
            const QString column = QuoteIdentifier(field->Column().column);
            sets.append(column + QStringLiteral(" = ?"));
            params.append(editRow_[i]);
            checks.append(column + QStringLiteral(" IS NOT DISTINCT FROM ?"));
            checkParams.append(oldRow_[i]);
        }
        if (sets.isEmpty()) {
            return std::nullopt;  // nothing changed: nothing to send
        }
        QStringList where;
        for (int index : keyIndex_) {
            where.append(QuoteIdentifier(fieldList_[index]->Column().column) +
                         QStringLiteral(" = ?"));
            params.append(oldRow_[index]);
        }
        where.append(checks);
        params.append(checkParams);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    }
    sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
    QVariantList row = editRow_;
    bool changedByOther = false;
    ExecWrite(sql, params, [&](QSqlQuery& query) {
        // A statement with RETURNING yields one row; asking for a second would repeat it.
        if (!query.next()) {
            changedByOther = true;
            return;
        }
        QList<int> map;
        for (int i = 0; i < fieldList_.size(); ++i) {
            map.append(returningIndex.indexOf(i));
        }
        const QVariantList fresh = ReadRow(query, map);
        for (int index : returningIndex) {
            row[index] = fresh[index];
        }
        row[serialIndex_] = fresh[serialIndex_];
        // Zero rows updated: the server still hands out a row, of nulls.
        for (int index : keyIndex_) {
            if (row[index].isNull()) {
                changedByOther = true;
            }
        }
        if (changedByOther) {
            throw EDatabaseError(kChangedByOther);
        }
    });
    if (changedByOther) {
        throw EDatabaseError(kChangedByOther);
    }
    return row;
}

void TDataSet::ResyncAfterPost(const QVariantList& row, bool inserted) {
    InvalidateCount();
    const QVariantList key = RowKey(row);
    if (source_.mode == CursorMode::Keyset) {
        const bool moved = inserted || cur_ < 0 || RowKey(rows_[cur_]) != key;
        if (!moved) {
            rows_[cur_] = row;
            return;
        }
        try {
            LoadAt(&key);
        } catch (...) {
            // The posted record alone, both ways open: moving reads on from its key.
            rows_ = {row};
            cur_ = 0;
            windowAtStart_ = windowAtEnd_ = false;
            bof_ = eof_ = false;
            throw;
        }
        return;
    }
    if (inserted) {
        const int at = std::clamp(insertIndex_, 0, int(rows_.size()));
        KeepReadRows(at, &row, true);
        rows_.insert(at, row);
        cur_ = at;
    } else if (cur_ >= 0) {
        KeepReadRows(cur_, &row, false);
        rows_[cur_] = row;
    }
    bof_ = eof_ = false;
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        return;
    }
    RunEvent(BeforeCancel);
    FirstFailure failures;
    if (state_ == TDataSetState::dsInsert) {
        failures.Run([&] { AbandonInsert(); });
    } else {
        editRow_.clear();
        oldRow_.clear();
        failures.Run([&] { SetState(TDataSetState::dsBrowse); });
        failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    }
    failures.Run([&] { RunEvent(AfterCancel); });
    failures.Raise();
}

TDataSet::Position TDataSet::SavePosition() const {
    return {rows_, cur_, bof_, eof_, windowAtStart_, windowAtEnd_};
}

void TDataSet::RestorePosition(const Position& position) {
    rows_ = position.rows;
    cur_ = position.cur;
    bof_ = position.bof;
    eof_ = position.eof;
    windowAtStart_ = position.atStart;
    windowAtEnd_ = position.atEnd;
}

void TDataSet::AbandonInsert() {
    editRow_.clear();
    oldRow_.clear();
    // An append marked the end as reached; the record it followed is an ordinary current one.
    if (!rows_.isEmpty()) {
        eof_ = false;
    }
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Raise();
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (rows_.isEmpty() || cur_ < 0) {
        Error(kEmpty);
    }
    CheckCanModify();
    RunEvent(BeforeDelete);
    InternalDelete();
    // The server deleted the record: whatever fails from here on, the data set leaves it
    // first, then the first failure is reported.
    FirstFailure failures;
    failures.Run([&] { ResyncAfterDelete(); });
    if (state_ == TDataSetState::dsEdit) {
        editRow_.clear();
        oldRow_.clear();
        failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    }
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Run([&] { RunEvent(AfterDelete); });
    failures.Raise();
}

void TDataSet::InternalDelete() {
    const QVariantList& row = rows_[cur_];
    QStringList where;
    QVariantList params;
    for (int index : keyIndex_) {
        where.append(QuoteIdentifier(fieldList_[index]->Column().column) + QStringLiteral(" = ?"));
        params.append(row[index]);
    }
    const QString keyColumn = QuoteIdentifier(fieldList_[keyIndex_[0]]->Column().column);
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
            .arg(source_.updateTable, where.join(QStringLiteral(" AND ")), keyColumn);
    ExecWrite(sql, params, [&](QSqlQuery& query) {
        if (!query.next() || query.value(0).isNull()) {
            throw EDatabaseError(kChangedByOther);
        }
    });
    InvalidateCount();
}

void TDataSet::ResyncAfterDelete() {
    auto drop = [this] {
        rows_.removeAt(cur_);
        cur_ = std::min(cur_, int(rows_.size()) - 1);
        bof_ = eof_ = rows_.isEmpty();
    };
    if (source_.mode == CursorMode::Keyset) {
        const QVariantList key = RowKey(rows_[cur_]);
        try {
            LoadAt(&key);
        } catch (...) {
            // Deleted all the same: the window goes on without it.
            drop();
            throw;
        }
        return;
    }
    KeepReadRows(cur_, nullptr, false);
    drop();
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
    const QVariantList key = haveCurrent ? RowKey(rows_[cur_]) : QVariantList();
    if (source_.mode == CursorMode::Keyset) {
        LoadAt(haveCurrent ? &key : nullptr);
    } else {
        const int oldIndex = cur_;
        ReadAllRows();
        if (haveCurrent && !orderIndex_.isEmpty()) {
            const int found = FindRowByKey(key);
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
    filter_ = filtered_ ? ParseFilter(filterText_) : FilterExpression();
}

void TDataSet::SetFilter(const QString& text) {
    if (text == filterText_) {
        return;
    }
    if (!Active()) {
        filterText_ = text;
        return;
    }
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
    const Position before = SavePosition();
    std::unique_ptr<QSqlQuery> oldForward = std::move(forward_);
    filterText_ = text;
    filtered_ = filtered;
    filter_ = parsed;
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
                StartForward(ExecRead(source_.sql, source_.sqlParams));
                break;
        }
    } catch (...) {
        filterText_ = oldText;
        filtered_ = oldFiltered;
        filter_ = oldFilter;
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
    if (source && source->DataSet() == this) {
        Error(QStringLiteral("набор данных не может быть главным для самого себя"));
    }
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
    source.updateTable.clear();
    if (FieldCount() == 0) {
        for (const TField* from : other.fieldList_) {
            fields_.push_back(std::make_unique<TField>(this, from->FieldName(), from->DataType(),
                                                       from->Size(), from->FieldKind()));
            TField* to = fields_.back().get();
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
        }
        defaultFields_ = true;
    } else {
        // Fields declared on the second cursor (or kept by a re-read) read the same columns.
        for (TField* field : fieldList_) {
            if (field->FieldKind() != TFieldKind::fkData) {
                continue;
            }
            const TField* from = other.FindField(field->FieldName());
            if (!from || from->FieldKind() != TFieldKind::fkData) {
                Error(QStringLiteral("поле '%1' не найдено в исходном наборе данных")
                          .arg(field->FieldName()));
            }
            field->column_ = from->column_;
        }
    }
    if (!OnCalcFields) {
        OnCalcFields = other.OnCalcFields;
    }
}

// ---------------------------------------------------------------- records for grids

QList<QVariantList> TDataSet::ReadRecords(const TBookmark& from, bool forward, bool inclusive,
                                          int count, bool* atEnd) {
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
                if (at < 0) {
                    return {};
                }
                if (forward) {
                    begin = inclusive ? at : at + 1;
                } else {
                    end = inclusive ? at + 1 : at;
                }
            }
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
    calcRow_ = &record;
    auto restore = qScopeGuard([&] {
        state_ = saved;
        calcRow_ = savedRow;
    });
    work();
}
