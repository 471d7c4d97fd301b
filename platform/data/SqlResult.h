#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/data/Database.h"
#include "platform/data/fb/FbClient.h"

// Statements a data set prepares once and runs again (the keyset cursor's page queries): by
// their text, dropped with the data set's cursor.
class TStatementCache {
public:
    // A prepared statement for `sql`, from the cache when one is free.
    std::shared_ptr<fb::Statement> Get(fb::Connection& connection, fb::Transaction& transaction,
                                       const QString& sql);
    void Clear() { statements_.clear(); }

private:
    QHash<QString, std::shared_ptr<fb::Statement>> statements_;
};

// One run of a statement: its transaction (its own, or the database's while one is open), the
// prepared statement and its rows. A select's rows are read by next(); its own transaction ends
// when the rows are read to the end or finish() is called, so no read holds a transaction longer
// than it reads. Any other statement has run and committed its own transaction when the result
// is made; next() then gives its single row (RETURNING, EXECUTE PROCEDURE) once.
class TSqlResult {
public:
    // Runs `sql` with `params` on the connected database; raises EDBEngineError.
    TSqlResult(const Database& database, const QString& sql, const QVariantList& params,
               TSqlAccess access, TStatementCache* cache = nullptr);
    ~TSqlResult();
    TSqlResult(TSqlResult&&) noexcept;
    TSqlResult& operator=(TSqlResult&&) noexcept;

    bool isSelect() const;
    // The next row; false at the end. Raises the server's error (a selectable procedure runs
    // its body while its rows are fetched).
    bool next();
    // A column of the current row: as fb::Statement::Value, but exact numbers with a scale as
    // double (the fields hold money as double).
    QVariant value(int column) const;
    // The same with exact numbers kept as fb::ScaledNumber (money fields).
    QVariant exactValue(int column) const;
    int indexOf(const QString& name) const;
    const QList<fb::ColumnInfo>& columns() const { return columns_; }
    qint64 numRowsAffected() const { return rowsAffected_; }
    // Ends the read: closes the cursor and commits its own transaction.
    void finish();

private:
    std::unique_ptr<fb::Transaction> own_;
    std::shared_ptr<fb::Transaction> snapshot_;  // the database's read snapshot, while reading
    std::shared_ptr<fb::Statement> statement_;
    QList<fb::ColumnInfo> columns_;
    QVariantList row_;  // a statement's single row, read before its own transaction ended
    qint64 rowsAffected_ = 0;
    bool select_ = false;
    bool pendingRow_ = false;  // a statement's single row not given by next() yet
    bool onRow_ = false;
};
