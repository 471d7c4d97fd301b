#pragma once

// The one way SQL runs outside the data sets: the program's Database (Database::Run, TSqlResult)
// and the tools' LedgerConnection (LedgerQuery) are entry points over these two classes, so a
// statement binds, reads its rows, converts its values and picks its transaction here only.
//
// The transaction policy: a statement runs in the session's open transaction when there is one.
// Outside one, a read (TSqlAccess::Read) goes into the session's read snapshot while one is open
// (the reads of a report or a check that must agree), else into a read-only read committed
// transaction of its own that never waits; a write (TSqlAccess::Write) goes into a read committed
// write transaction of its own that waits for a record another transaction holds the profile's
// lock timeout, then fails with the lock-conflict codes. A statement's own transaction ends when
// the statement has run, or, for a select, when its rows are read to the end or it is finished:
// no read holds a transaction longer than it reads.
//
// Every failure raises EDBEngineError (the server's, or a statement's that could not run); not
// being connected raises EDatabaseError.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

#include "platform/core/ScaledNumber.h"
#include "platform/data/DataErrors.h"
#include "platform/data/fb/FbClient.h"

// How a statement outside the session's transaction runs (see above).
enum class TSqlAccess {
    Read,   // the read snapshot, else a read-only read committed transaction of its own
    Write,  // a short write transaction with the lock timeout
};

// One connection with what its statements share: the open transaction, the read snapshot and
// the lock timeout.
class TSqlSession {
public:
    // A workstation's post waits for a record this long by default (the profiles' LOCK TIMEOUT).
    static constexpr int kDefaultLockTimeout = 5;
    static constexpr int kMaxLockTimeout = 600;

    TSqlSession() = default;
    ~TSqlSession();
    TSqlSession(const TSqlSession&) = delete;
    TSqlSession& operator=(const TSqlSession&) = delete;

    // Takes an attached connection; `lockTimeout` in seconds (0 fails at once).
    void Attach(std::unique_ptr<fb::Connection> connection, int lockTimeout);
    // Rolls back the open transaction, ends the read snapshot and detaches.
    void Detach();
    bool Attached() const { return connection_ && connection_->Attached(); }
    // The connection; raises EDatabaseError "База данных не подключена" when there is none.
    fb::Connection& Connection() const;
    int LockTimeout() const { return lockTimeout_; }
    void SetLockTimeout(int seconds) { lockTimeout_ = seconds; }

    // Read committed, writes, waits for locks LockTimeout(): short posts and the session's own
    // transaction.
    fb::TransactionOptions WriteOptions() const;
    // A snapshot that writes and waits like WriteOptions (a step that must see one state of the
    // ledger throughout: a check, an export, the rebuild of the turnover rows).
    fb::TransactionOptions SnapshotWrite() const;

    // The session's transaction: every statement runs in it until Commit or Rollback. Raises
    // EDatabaseError when one is open already.
    void Begin(const fb::TransactionOptions& options);
    // The transaction is over whether or not the commit succeeds: a failed one is rolled back.
    // Raises EDatabaseError when none is open.
    void Commit();
    // Raises EDatabaseError when none is open.
    void Rollback();
    bool InTransaction() const { return transaction_ != nullptr; }
    fb::Transaction* Transaction() const { return transaction_.get(); }

    // Between StartReadSnapshot and EndReadSnapshot every read outside the session's transaction
    // sees the database as it was at the first Start. Pairs nest; a read still open at the end
    // keeps its snapshot until it finishes. Detach ends it too.
    void StartReadSnapshot();
    void EndReadSnapshot();
    bool InReadSnapshot() const { return snapshotDepth_ > 0; }
    std::shared_ptr<fb::Transaction> ReadSnapshot() const { return snapshot_; }

private:
    std::unique_ptr<fb::Connection> connection_;
    std::unique_ptr<fb::Transaction> transaction_;
    std::shared_ptr<fb::Transaction> snapshot_;
    int snapshotDepth_ = 0;
    int lockTimeout_ = kDefaultLockTimeout;
};

// Statements prepared once and run again (the keyset cursor's page queries): by their text,
// dropped with the data set's cursor.
class TStatementCache {
public:
    // A prepared statement for `sql`, from the cache when one is free.
    std::shared_ptr<fb::Statement> Get(fb::Connection& connection, fb::Transaction& transaction,
                                       const QString& sql);
    void Clear() { statements_.clear(); }

private:
    QHash<QString, std::shared_ptr<fb::Statement>> statements_;
};

// A statement of a session (which must outlive it), prepared once and run any number of times
// with positional ("?") values. A select's rows are read by Fetch; any other statement's single
// row (RETURNING, EXECUTE PROCEDURE with outputs) comes once from Fetch, never twice. The
// statement's own transaction (see above) ends with Finish, which the entry points call when a
// non-select has run or a select's rows are read to the end.
class TSqlStatement {
public:
    // Prepares `sql` in the transaction its first run will use; raises when the server refuses.
    TSqlStatement(TSqlSession& session, const QString& sql, TSqlAccess access,
                  TStatementCache* cache = nullptr);
    // The same in a transaction of its own of `own`, whatever the session has open (a count
    // that must not wait for locks: a snapshot with no lock wait).
    TSqlStatement(TSqlSession& session, const QString& sql, const fb::TransactionOptions& own);
    ~TSqlStatement();
    TSqlStatement(TSqlStatement&&) noexcept;
    TSqlStatement& operator=(TSqlStatement&&) noexcept;

    // Binds `values` in order and runs the statement: a select is then before its first row,
    // another statement's single row is read (BLOBs need its transaction). A select still being
    // read is finished first. On failure the statement's own transaction is rolled back.
    void Exec(const QVariantList& values = {});
    // The next row; false at the end. On failure (a selectable procedure runs its body in the
    // fetches) the own transaction is rolled back.
    bool Fetch();
    bool OnRow() const { return onRow_; }
    // Ends the run: closes the cursor, forgets the row and ends the own transaction (EndOwn).
    void Finish();
    // Commits the own transaction (a failed commit is rolled back and raises) and lets the read
    // snapshot go: a statement that is not a select keeps its row for Fetch.
    void EndOwn();
    // Rolls the own transaction back.
    void Abandon();

    // A column of the current row, a null QVariant off a row or past the columns: NULL as null,
    // NUMERIC and DECIMAL exact as TScaledNumber, the rest as fb::Statement::Value.
    QVariant Value(int column) const;
    // The same with exact numbers as the nearest double (fields that hold money as double).
    QVariant DoubleValue(int column) const;
    // The exact value of a NUMERIC, DECIMAL or integer column (0 at its scale for NULL).
    TScaledNumber Exact(int column) const;
    bool IsNull(int column) const;

    bool IsSelect() const { return select_; }
    QString Sql() const;
    const QList<fb::ColumnInfo>& Columns() const { return columns_; }
    int ColumnCount() const { return int(columns_.size()); }
    // The place of a column by its name (case ignored), -1 when there is none.
    int ColumnIndex(const QString& name) const;
    // Rows inserted, updated or deleted by the last Exec.
    qint64 RowsAffected() const { return rowsAffected_; }

private:
    void prepare(const QString& sql, TStatementCache* cache);
    fb::Transaction& transaction();
    bool inColumns(int column) const { return column >= 0 && column < columns_.size(); }

    TSqlSession* session_;
    TSqlAccess access_;
    std::optional<fb::TransactionOptions> ownOptions_;
    std::unique_ptr<fb::Transaction> own_;
    std::shared_ptr<fb::Transaction> snapshot_;  // the session's read snapshot, while reading
    std::shared_ptr<fb::Statement> statement_;
    QList<fb::ColumnInfo> columns_;
    QVariantList row_;  // a statement's single row, read before its own transaction ended
    qint64 rowsAffected_ = 0;
    bool select_ = false;
    bool pendingRow_ = false;  // a statement's single row not given by Fetch yet
    bool onRow_ = false;
};
