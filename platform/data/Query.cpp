/*
 * Turns SQL text with named markers into a positional statement and opens or runs it. SetSQL
 * stores the text and collects its macros and parameters; at open or execution PreparedSQL expands
 * the macros, then puts '?' for the parameters and gathers their values. These steps share one
 * scanner, so they agree on what counts as a name. OpenCursor passes the statement to the base
 * data set through Source and, for a live request, looks up the table's primary key in the
 * catalog; where that finds no usable key, updateTable stays unset and the query is read-only.
 */
#include "platform/data/Query.h"

#include <QRegularExpression>

#include "platform/data/Catalog.h"
#include "platform/data/DataSource.h"

namespace {

// Letters of any alphabet count, so Cyrillic parameter and macro names work.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// Walks SQL text outside string literals, quoted names and comments, handing every
// `marker`-prefixed name to `found`; the text between them goes to `plain`.
void ScanNames(const QString& sql, QChar marker, const std::function<void(const QString&)>& plain,
               const std::function<void(const QString&)>& found) {
    // Collects everything that is not a marked name, literals and comments included, so that the
    // pieces given to `plain` and `found` in turn rebuild the whole statement.
    QString run;
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            const int start = i++;
            while (i < n) {
                if (sql[i] == c) {
                    // A doubled quote is part of the literal: 'it''s' is skipped as one piece.
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing quote; the clamp keeps an unterminated literal within the
            // text.
            i = std::min(i + 1, n);
            run += sql.mid(start, i - start);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const int end = sql.indexOf('\n', i);
            const int stop = end < 0 ? n : end;
            run += sql.mid(i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            run += sql.mid(i, stop - i);
            // A doubled marker starts no name: in "a::b" the first ':' has no name character after
            // it, and the second has a ':' before it.
            i = stop;
        } else if (c == marker && i + 1 < n && IsNameChar(sql[i + 1]) &&
                   !(i > 0 && sql[i - 1] == marker)) {
            int j = i + 1;
            while (j < n && IsNameChar(sql[j])) {
                ++j;
            }
            // The text before the name must go out first, as callers append both to one string.
            plain(run);
            run.clear();
            found(sql.mid(i + 1, j - i - 1));
            i = j;
        } else {
            run += c;
            ++i;
        }
    }
    plain(run);
}

}  // namespace

TQuery::TQuery(QObject* parent) : TDataSet(parent) {}

void TQuery::SetSQL(const QString& text) {
    CheckInactive();
    sql_ = text;
    ParseSQL();
}

void TQuery::ParseSQL() {
    // The old lists are copied first, because their values are carried over by name after the new
    // lists are built.
    const TParams oldParams = params_;
    const TParams oldMacros = macros_;
    params_.Clear();
    macros_.Clear();
    ScanNames(
        sql_, '%', [](const QString&) {},
        [&](const QString& name) {
            // A name used several times gets one entry; PreparedSQL still writes a placeholder for
            // each use.
            if (!macros_.FindParam(name)) {
                macros_.Add(name, TFieldType::ftString);
            }
        });
    macros_.AssignValues(oldMacros);
    ScanNames(
        sql_, ':', [](const QString&) {},
        [&](const QString& name) {
            if (!params_.FindParam(name)) {
                params_.Add(name, TFieldType::ftUnknown);
            }
        });
    params_.AssignValues(oldParams);
}

void TQuery::SetRequestLive(bool value) {
    CheckInactive();
    requestLive_ = value;
}

void TQuery::SetUniDirectional(bool value) {
    CheckInactive();
    uniDirectional_ = value;
}

void TQuery::SetDataSource(TDataSource* source) {
    SetMasterSourceLink(source);
    // An open query was read with the old master's values, so it is read again.
    if (Active()) {
        Reopen();
    }
}

// With macro T set to ORDERS, "FROM %T WHERE ID = :Id" first becomes "FROM ORDERS WHERE ID = :Id"
// and then "FROM ORDERS WHERE ID = ?". Macros go first so that parameters inside their text are
// found as well. Values are appended, so `values` should come in empty.
QString TQuery::PreparedSQL(QVariantList* values) const {
    QString expanded;
    ScanNames(
        sql_, '%', [&](const QString& text) { expanded += text; },
        [&](const QString& name) { expanded += macros_.ParamByName(name).AsString(); });
    TDataSet* master = MasterActive() ? MasterDataSet() : nullptr;
    QString sql;
    ScanNames(
        expanded, ':', [&](const QString& text) { sql += text; },
        [&](const QString& name) {
            sql += '?';
            const TParam* param = params_.FindParam(name);
            QVariant value = param ? param->BindValue() : QVariant();
            // The parameter's own value wins over the master's field. A name absent from params_,
            // such as one brought in by a macro's text, can take its value only from the master;
            // without one it is sent as null.
            if (master && (!param || param->IsNull())) {
                if (TField* field = master->FindField(name)) {
                    value = field->Value();
                }
            }
            values->append(value);
        });
    return sql;
}

void TQuery::OpenCursor(Source& source) {
    if (sql_.trimmed().isEmpty()) {
        Error(QStringLiteral("не задан текст запроса"));
    }
    source.sql = PreparedSQL(&source.sqlParams);
    source.mode = uniDirectional_ ? CursorMode::Forward : CursorMode::ReadAll;
    // Fields defined beforehand are kept; otherwise they are built from the description of the
    // result.
    const bool declared = FieldCount() > 0;
    if (!declared) {
        FieldsFromRecord(DescribeResult(source.sql, source.sqlParams));
    }
    for (TField* field : Fields()) {
        if (field->FieldKind() == TFieldKind::fkData && field->Column().column.isEmpty()) {
            TField::ColumnInfo info = field->Column();
            info.column = field->FieldName().toUpper();
            // Cleared until the catalog lookup below confirms that the table has such a column.
            info.inTable = false;
            field->SetColumn(info);
        }
    }
    if (!requestLive_ || uniDirectional_) {
        return;
    }
    static const QRegularExpression from(
        QStringLiteral("^\\s*SELECT\\s.*?\\sFROM\\s+(\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$]*)"
                       "(\\s|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Matches the expanded SQL, so a table name supplied by a macro is recognised too.
    const QRegularExpressionMatch match = from.match(source.sql);
    if (!match.hasMatch() || source.sql.contains(QRegularExpression(
                                 QStringLiteral("\\bJOIN\\b|\\bGROUP\\s+BY\\b|\\bUNION\\b"),
                                 QRegularExpression::CaseInsensitiveOption))) {
        return;  // not a query on one table: it stays read-only
    }
    const QString name = match.captured(1);
    if (name.startsWith('"') ? false : name.contains('(')) {
        return;
    }
    CatalogTable table;
    try {
        table = ReadCatalogTable(ConnectedDatabase(), name);
    } catch (const EDatabaseError&) {
        return;  // a procedure or a view without a table behind it: read-only
    }
    if (table.primaryKey.isEmpty()) {
        return;
    }
    for (TField* field : Fields()) {
        if (field->FieldKind() != TFieldKind::fkData) {
            continue;
        }
        TField::ColumnInfo info = field->Column();
        // Result columns the table does not have, such as expressions, keep inTable as it was.
        if (const CatalogColumn* column = table.Find(info.column)) {
            info.column = column->name;
            info.inTable = true;
            info.computed = column->computed;
            info.notNull = column->notNull;
            info.dateOnly = column->dateOnly;
            info.length = column->size;
            info.decimals = column->decimals;
            info.integer = column->integer;
            field->SetColumn(info);
        }
    }
    for (const QString& key : table.primaryKey) {
        TField* field = FindField(key);
        if (!field) {
            return;  // without its key a record cannot be found again
        }
        source.keyFields.append(field->FieldName());
    }
    source.orderFields = source.keyFields;
    // Set last, once every primary key column has found its field.
    source.updateTable = QuoteIdentifier(table.name);
}

void TQuery::MasterChanged() {
    Reopen();
}

// Parameters are filled as for an open query, active master included.
int TQuery::ExecSQL() {
    if (sql_.trimmed().isEmpty()) {
        Error(QStringLiteral("не задан текст запроса"));
    }
    QVariantList values;
    const QString sql = PreparedSQL(&values);
    int affected = 0;
    ExecWrite(sql, values, [&](TSqlResult& query) { affected = int(query.numRowsAffected()); });
    return affected;
}
