#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "platform/data/Database.h"
#include "platform/data/SqlRunner.h"

// One run of a statement of the data layer on a Database: the session's runner (TSqlStatement)
// run at once. A select's rows are read by next(); its own transaction ends when the rows are read
// to the end or finish() is called, so no read holds a transaction longer than it reads. Any
// other statement has run and committed its own transaction when the result is made; next() then
// gives its single row (RETURNING, EXECUTE PROCEDURE) once.
class TSqlResult {
public:
    // Runs `sql` with `params` on the connected database; raises EDBEngineError.
    TSqlResult(const Database& database, const QString& sql, const QVariantList& params,
               TSqlAccess access, TStatementCache* cache = nullptr);
    ~TSqlResult();
    TSqlResult(TSqlResult&&) noexcept;
    TSqlResult& operator=(TSqlResult&&) noexcept;

    bool isSelect() const { return statement_.IsSelect(); }
    // The next row; false at the end. Raises the server's error (a selectable procedure runs
    // its body while its rows are fetched).
    bool next();
    // A column of the current row: as fb::Statement::Value, but exact numbers with a scale as
    // double (the fields hold money as double).
    QVariant value(int column) const { return statement_.DoubleValue(column); }
    // The same with exact numbers kept as TScaledNumber (money fields).
    QVariant exactValue(int column) const { return statement_.Value(column); }
    int indexOf(const QString& name) const { return statement_.ColumnIndex(name); }
    const QList<fb::ColumnInfo>& columns() const { return statement_.Columns(); }
    qint64 numRowsAffected() const { return statement_.RowsAffected(); }
    // Ends the read: closes the cursor and commits its own transaction.
    void finish() { statement_.Finish(); }

private:
    TSqlStatement statement_;
};
