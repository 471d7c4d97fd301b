// How a data set speaks to the server: its statements run through the connection layer
// (TSqlResult), the columns of a result become fields, and a result's row a record buffer.
#include "platform/data/DataSet.h"

#include <ibase.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

#include "platform/data/DataSetInternal.h"
#include "platform/data/DataSource.h"

using namespace datasetimpl;

fb::Connection& TDataSet::Connection() const {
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

TSqlResult TDataSet::ExecRead(const QString& sql, const QVariantList& params,
                              TStatementCache* cache) const {
    CheckDatabase();
    return TSqlResult(*database_, sql, params, TSqlAccess::Read, cache);
}

QList<fb::ColumnInfo> TDataSet::DescribeResult(const QString& sql, const QVariantList& params) {
    // The run is kept for the first read so that a procedure's rows are not computed twice on
    // opening.
    described_ = std::make_unique<TSqlResult>(ExecRead(sql, params));
    return described_->columns();
}

TSqlResult TDataSet::TakeResult(const QString& sql, const QVariantList& params) {
    if (described_) {
        TSqlResult query = std::move(*described_);
        described_.reset();
        return query;
    }
    return ExecRead(sql, params);
}

void TDataSet::ExecWrite(const QString& sql, const QVariantList& params,
                         const std::function<void(TSqlResult&)>& work) const {
    CheckDatabase();
    // In a short write transaction of its own (committed before `work` runs) unless the
    // database is in one.
    TSqlResult query(*database_, sql, params, TSqlAccess::Write, &posts_);
    if (work) {
        work(query);
    }
    query.finish();
}

void TDataSet::FieldsFromRecord(const QList<fb::ColumnInfo>& record) {
    for (const fb::ColumnInfo& column : record) {
        TFieldType type = TFieldType::ftUnknown;
        int size = 0;
        bool dateOnly = false;
        switch (column.Type) {
            case SQL_SHORT:
            case SQL_LONG:
                type = column.Scale < 0 ? TFieldType::ftFloat : TFieldType::ftInteger;
                break;
            case SQL_INT64:
            case SQL_DOUBLE:
            case SQL_FLOAT:
                type = TFieldType::ftFloat;
                break;
            case SQL_TYPE_DATE:
                type = TFieldType::ftDateTime;
                dateOnly = true;
                break;
            case SQL_TIMESTAMP:
            case SQL_TYPE_TIME:
                type = TFieldType::ftDateTime;
                break;
            case SQL_BLOB:
                type = TFieldType::ftMemo;
                break;
            default:
                type = TFieldType::ftString;
                // Columns are described by their length in bytes of the connection's character
                // set.
                size = column.Length > 0
                           ? std::max(1, int(column.Length) / database_->CharacterBytes())
                           : 0;
                break;
        }
        if (FindField(column.Name)) {
            continue;  // a second column of the same name stays unreachable, as in the toolkit
        }
        TField* field = CreateDefaultField(column.Name, type, size);
        TField::ColumnInfo info;
        info.column = column.Name;
        info.dateOnly = dateOnly;
        info.inTable = false;
        info.length = size;
        field->SetColumn(info);
    }
}

QList<int> TDataSet::ColumnMap(const TSqlResult& record) const {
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

QVariantList TDataSet::ReadRow(TSqlResult& query, const QList<int>& columns) const {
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
                if (field->Currency()) {
                    // Money stays exact: four decimals in a 64-bit integer.
                    const QVariant exact = query.exactValue(columns[i]);
                    row[i] = QVariant::fromValue(
                        exact.metaType() == QMetaType::fromType<fb::ScaledNumber>()
                            ? exact.value<fb::ScaledNumber>().Rescaled(fb::kCurrencyScale)
                            : fb::ScaledNumber::FromDouble(value.toDouble(), fb::kCurrencyScale));
                } else {
                    row[i] = value.toDouble();
                }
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
