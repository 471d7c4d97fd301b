/*
 * Runs a stored procedure on the server, either once for its output parameters or as a select over
 * its rows. Both ways load the parameter list from the catalogue when the name has changed since
 * the last load, then build a statement with one question mark per input and the values in the
 * same order. After ExecProc the returned row is copied into the output parameters by name.
 */
#include "platform/data/StoredProc.h"

#include "platform/data/Catalog.h"

TStoredProc::TStoredProc(QObject* parent) : TDataSet(parent) {}

void TStoredProc::SetStoredProcName(const QString& name) {
    CheckInactive();
    if (name != procName_) {
        procName_ = name.trimmed();
        // The loaded list belongs to the old name; it stays in place until the next Prepare, which
        // takes over its values.
        prepared_ = false;
    }
}

void TStoredProc::Prepare() {
    if (procName_.isEmpty()) {
        Error(QStringLiteral("не задано имя процедуры"));
    }
    const QList<CatalogParam> catalog = ReadCatalogProcedure(ConnectedDatabase(), procName_);
    TParams fresh;
    for (const CatalogParam& p : catalog) {
        fresh.Add(p.name, p.type, p.output ? TParamType::ptOutput : TParamType::ptInput);
    }
    // Must run before params_ is replaced, or values the caller has already set would be lost.
    fresh.AssignValues(params_);
    params_ = fresh;
    prepared_ = true;
}

TParam& TStoredProc::ParamByName(const QString& name) {
    if (!prepared_ && GetDatabase() && GetDatabase()->Connected()) {
        Prepare();
    }
    return params_.ParamByName(name);
}

// Two inputs give "(?, ?)" and two values; no inputs give an empty string, so the statement has no
// parentheses at all.
QString TStoredProc::Arguments(QVariantList* values) const {
    QStringList marks;
    for (int i = 0; i < params_.Count(); ++i) {
        const TParam& p = params_[i];
        if (p.ParamType() == TParamType::ptInput || p.ParamType() == TParamType::ptInputOutput) {
            marks.append(QStringLiteral("?"));
            values->append(p.BindValue());
        }
    }
    return marks.isEmpty() ? QString() : '(' + marks.join(QStringLiteral(", ")) + ')';
}

void TStoredProc::ExecProc() {
    if (!prepared_) {
        Prepare();
    }
    QVariantList values;
    // Quoted names are case-sensitive on the server, hence the upper case. Arguments fills values
    // while the text is built.
    const QString sql = QStringLiteral("EXECUTE PROCEDURE %1%2")
                            .arg(QuoteIdentifier(procName_.toUpper()), Arguments(&values));
    ExecWrite(sql, values, [&](TSqlResult& query) {
        // The output row comes once.
        if (!query.next()) {
            return;
        }
        const TSqlResult& record = query;
        for (int i = 0; i < params_.Count(); ++i) {
            TParam& p = params_[i];
            if (p.ParamType() == TParamType::ptOutput ||
                p.ParamType() == TParamType::ptInputOutput) {
                // An output without a column of its name in the row becomes null.
                const int column = record.indexOf(p.Name());
                // NUMERIC and DECIMAL outputs exact.
                p.SetValue(column >= 0 ? query.exactValue(column) : QVariant());
            }
        }
    });
}

void TStoredProc::OpenCursor(Source& source) {
    if (!prepared_) {
        Prepare();
    }
    source.mode = CursorMode::ReadAll;
    source.sql = QStringLiteral("SELECT * FROM %1%2")
                     .arg(QuoteIdentifier(procName_.toUpper()), Arguments(&source.sqlParams));
}
