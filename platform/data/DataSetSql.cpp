// How a data set speaks to the server: its statements run through the connection layer
// (TSqlResult), the columns of a result become fields, and a result's row a record buffer.
#include "platform/data/DataSet.h"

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

namespace {

// Digits after the point of an exact number column (NUMERIC, DECIMAL), -1 for any other.
int exactDecimals(const fb::ColumnInfo& column) {
    return column.IsInteger() && (column.Scale < 0 || column.SubType == 1 || column.SubType == 2)
               ? -column.Scale
               : -1;
}

// A SMALLINT, INTEGER or BIGINT column (no scale, not NUMERIC/DECIMAL): whole numbers.
bool wholeNumbers(const fb::ColumnInfo& column) {
    return column.IsInteger() && exactDecimals(column) < 0;
}

}  // namespace

void TDataSet::FieldsFromRecord(const QList<fb::ColumnInfo>& record) {
    for (const fb::ColumnInfo& column : record) {
        TFieldType type = TFieldType::ftUnknown;
        int size = 0;
        bool dateOnly = false;
        switch (column.Kind) {
            case fb::ColumnKind::SmallInt:
            case fb::ColumnKind::Integer:
                type = column.Scale < 0 ? TFieldType::ftFloat : TFieldType::ftInteger;
                break;
            case fb::ColumnKind::BigInt:
            case fb::ColumnKind::Double:
            case fb::ColumnKind::Float:
                type = TFieldType::ftFloat;
                break;
            case fb::ColumnKind::Date:
                type = TFieldType::ftDateTime;
                dateOnly = true;
                break;
            case fb::ColumnKind::Timestamp:
            case fb::ColumnKind::Time:
                type = TFieldType::ftDateTime;
                break;
            case fb::ColumnKind::Blob:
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
        info.decimals = exactDecimals(column);
        info.integer = wholeNumbers(column);
        field->SetColumn(info);
    }
}

QList<int> TDataSet::ColumnMap(const TSqlResult& record) const {
    QList<int> map;
    for (TField* field : fieldList_) {
        int column = -1;
        if (field->FieldKind() == TFieldKind::fkData) {
            column = record.indexOf(field->Column().column);
            if (column < 0) {
                Error(QStringLiteral("поле '%1' не найдено в результате запроса")
                          .arg(field->FieldName()));
            }
            // A number field of an exact column holds it exactly, at its decimals; one of an
            // integer column knows its values are whole.
            const int decimals = exactDecimals(record.columns()[column]);
            const bool integer = wholeNumbers(record.columns()[column]);
            if (field->DataType() == TFieldType::ftFloat &&
                (field->Column().decimals != decimals || field->Column().integer != integer)) {
                TField::ColumnInfo info = field->Column();
                info.decimals = decimals;
                info.integer = integer;
                field->SetColumn(info);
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
        const QVariant raw = query.exactValue(columns[i]);
        if (raw.isNull()) {
            continue;
        }
        const QVariant value =
            fb::IsScaled(raw) ? QVariant(raw.value<fb::ScaledNumber>().ToDouble()) : raw;
        const TField* field = fieldList_[i];
        switch (field->DataType()) {
            case TFieldType::ftInteger:
            case TFieldType::ftSmallint:
                row[i] = value.toInt();
                break;
            case TFieldType::ftFloat: {
                const int decimals = field->ExactDecimals();
                if (decimals < 0) {
                    row[i] = value.toDouble();
                } else if (fb::IsScaled(raw)) {
                    // Exact: four decimals for money, the column's own otherwise.
                    row[i] = QVariant::fromValue(raw.value<fb::ScaledNumber>().Rescaled(-decimals));
                } else {
                    row[i] = QVariant::fromValue(
                        fb::ScaledNumber::FromDouble(value.toDouble(), -decimals));
                }
                break;
            }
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
