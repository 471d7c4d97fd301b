/*
 * Turns a table name, an order and an optional master link into the cursor description that the
 * base data set pages through. OpenCursor does the work: it reads the catalogue, describes the
 * fields, completes the order with the primary key and builds the master condition. The completed
 * order stays in orderFields_, which InitNewRecord and FindKey use later, so both depend on a
 * table that has been opened. Setters for the order or the link reopen an open table; those for
 * the name and the read-only state demand a closed one.
 */
#include "platform/data/Table.h"

#include "platform/data/DataSource.h"

TTable::TTable(QObject* parent) : TDataSet(parent) {}

void TTable::SetTableName(const QString& name) {
    CheckInactive();
    tableName_ = name.trimmed();
}

void TTable::SetIndexFieldNames(const QString& names) {
    if (names == indexFieldNames_) {
        return;
    }
    indexFieldNames_ = names;
    if (Active()) {
        Reopen();
    }
}

// Needs a closed table because OpenCursor derives the update target from this flag.
void TTable::SetReadOnly(bool value) {
    CheckInactive();
    readOnly_ = value;
}

void TTable::SetMasterSource(TDataSource* source) {
    SetMasterSourceLink(source);
    if (Active()) {
        Reopen();
    }
}

// The source and the fields reopen separately, so setting both on an open table runs once with the
// new source and the old field names.
void TTable::SetMasterFields(const QString& names) {
    masterFields_ = names;
    if (Active()) {
        Reopen();
    }
}

bool TTable::CanModify() const {
    return !readOnly_ && TDataSet::CanModify();
}

void TTable::OpenCursor(Source& source) {
    if (tableName_.isEmpty()) {
        Error(QStringLiteral("не задано имя таблицы"));
    }
    const CatalogTable table = ReadCatalogTable(ConnectedDatabase(), tableName_);
    auto describe = [](TField* field, const CatalogColumn& column) {
        TField::ColumnInfo info;
        info.column = column.name;
        info.computed = column.computed;
        info.notNull = column.notNull;
        info.dateOnly = column.dateOnly;
        info.inTable = true;
        info.length = column.size;
        info.decimals = column.decimals;
        info.integer = column.integer;
        field->SetColumn(info);
    };
    // Without fields the set gets one per catalogue column. Existing fields are kept and must
    // match a column by name, except those of another kind than fkData.
    if (FieldCount() == 0) {
        for (const CatalogColumn& column : table.columns) {
            describe(CreateDefaultField(column.name, column.type, column.size), column);
        }
    } else {
        for (TField* field : Fields()) {
            if (field->FieldKind() != TFieldKind::fkData) {
                continue;
            }
            const CatalogColumn* column = table.Find(field->FieldName());
            if (!column) {
                Error(QStringLiteral("поле '%1' не найдено в таблице %2")
                          .arg(field->FieldName(), table.name));
            }
            describe(field, *column);
        }
    }
    source.mode = CursorMode::Keyset;
    source.from = QuoteIdentifier(table.name);
    QStringList order = SplitFieldNames(indexFieldNames_);
    for (QString& name : order) {
        name = FieldByName(name)->FieldName();
    }
    for (const QString& key : table.primaryKey) {
        TField* field = FindField(key);
        if (!field) {
            Error(QStringLiteral("поле ключа '%1' не входит в набор полей").arg(key));
        }
        // Key fields missing from the order go last, so records with equal index values still have
        // one fixed sequence: index DOC_DATE with key ID gives DOC_DATE;ID.
        if (!order.contains(field->FieldName(), Qt::CaseInsensitive)) {
            order.append(field->FieldName());
        }
    }
    if (order.isEmpty()) {
        Error(QStringLiteral("у таблицы %1 нет первичного ключа").arg(table.name));
    }
    orderFields_ = order;
    source.orderFields = order;
    // FindField cannot give null here, since the loop over the same key above raised for a missing
    // field.
    for (const QString& key : table.primaryKey) {
        source.keyFields.append(FindField(key)->FieldName());
    }
    source.updateTable = readOnly_ ? QString() : QuoteIdentifier(table.name);

    if (MasterSourceLink()) {
        const QStringList masters = SplitFieldNames(masterFields_);
        if (masters.size() > order.size()) {
            Error(QStringLiteral("полей связи больше, чем полей порядка"));
        }
        TDataSet* master = MasterDataSet();
        const bool haveRecord = MasterActive() && master && !master->IsEmpty();
        QStringList conditions;
        // Link field i is matched to order field i: MasterFields ID with the order DOC_ID;LINE
        // gives DOC_ID = ?.
        for (int i = 0; i < masters.size(); ++i) {
            const QString column = QuoteIdentifier(FieldByName(order[i])->Column().column);
            const QVariant value =
                haveRecord ? master->FieldByName(masters[i])->Value() : QVariant();
            if (value.isNull()) {
                // No master record (or a null link) has no details.
                conditions = {QStringLiteral("1 = 0")};
                // The condition 1 = 0 has no placeholder, so values collected for earlier link
                // fields must go.
                source.whereParams.clear();
                break;
            }
            conditions.append(column + QStringLiteral(" = ?"));
            source.whereParams.append(value);
        }
        source.where = conditions.join(QStringLiteral(" AND "));
    }
}

void TTable::MasterChanged() {
    Reopen();
}

void TTable::InitNewRecord() {
    // A new detail record belongs to the master's current record.
    TDataSet* master = MasterDataSet();
    if (!MasterActive() || !master || master->IsEmpty()) {
        return;
    }
    const QStringList masters = SplitFieldNames(masterFields_);
    // The same pairing as the condition in OpenCursor, so the new record falls among those the
    // link selects.
    for (int i = 0; i < masters.size() && i < orderFields_.size(); ++i) {
        FieldByName(orderFields_[i])->SetValue(master->FieldByName(masters[i])->Value());
    }
}

// With the order DOC_DATE;ID one value searches by DOC_DATE alone and two by both; none, or three,
// raise.
bool TTable::FindKey(const QVariantList& values) {
    if (!Active()) {
        Error(QStringLiteral("операция невозможна на закрытом наборе данных"));
    }
    if (values.isEmpty() || values.size() > orderFields_.size()) {
        Error(QStringLiteral("число значений ключа не совпадает с порядком записей"));
    }
    return Locate(orderFields_.mid(0, values.size()).join(';'), values);
}
