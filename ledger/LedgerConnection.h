#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/data/DataErrors.h"
#include "platform/data/Database.h"
#include "platform/data/SqlRunner.h"
#include "platform/data/fb/FbClient.h"

// A failed statement of the tools is the data layer's one error of running SQL: its message is
// Russian (the message file's translation of the server's text, after what failed); the
// server's own text and codes are kept for callers that decide by them (code(), reason() ...).
using ELedgerError = EDBEngineError;

// "<what>: <the user's text of the error>" (the text alone without `what`), keeping the error's
// server text and codes.
ELedgerError LedgerError(const QString& what, const EDBEngineError& error);

// The user's text for a server's error text: the translation of the message file beside the
// program (errors.ini), or, when it has none, the server's text after a Russian lead.
QString ServerErrorText(const QString& serverText);
// The messages of a server error joined by " - ", as the message file's sections read them.
QString ServerText(const EDBEngineError& error);

class LedgerQuery;
class LedgerConnection;

// Raises Exception with a Russian message unless `c` (connected to `database`) is a ledger of
// this program: a database without its version table would fail later with a server's text
// about a table that is missing.
void RequireLedger(LedgerConnection& c, const QString& database);

// The tools' connection to a ledger: an embedded file or host[/port]:/path, UTF8, through
// Firebird's own client. The accountants' role VESK_USER is taken for every user but SYSDBA.
// Every failure raises ELedgerError with a Russian message.
//
// The statements run through the data layer's runner (TSqlStatement, TSqlAccess::Write).
// Transactions: between Begin and Commit every statement runs in that transaction; outside one,
// each runs in a short transaction of its own, committed when the statement has run (a select:
// when its rows are read to the end or the query is finished). Both kinds are read committed
// (record version) and write, and wait for a record another transaction holds LockTimeout()
// seconds before failing with the lock-conflict codes: a tool never hangs on a workstation's
// open transaction. A step that must see one state of the ledger throughout (a check, an
// export, the rebuild of the turnover rows) begins a snapshot instead.
class LedgerConnection {
public:
    // Tools wait as long as a workstation's post does by default (the profiles' LOCK TIMEOUT
    // default). No maintenance step needs longer: a folding waits for nobody (ScalarNoWait), a
    // rebuild that meets another one fails with an update conflict however long it waits, and
    // a post holds its records only while it posts.
    static constexpr int kDefaultLockTimeout = Database::kDefaultLockTimeout;

    // Not connected: every use raises.
    LedgerConnection();
    // Opens the database; `lockTimeout` in seconds (0 fails at once).
    explicit LedgerConnection(const QString& database,
                              const QString& user = QStringLiteral("SYSDBA"),
                              const QString& password = QString(),
                              int lockTimeout = kDefaultLockTimeout);
    ~LedgerConnection();
    LedgerConnection(LedgerConnection&&) noexcept;
    LedgerConnection& operator=(LedgerConnection&&) noexcept;

    bool Connected() const;
    // Rolls back an open transaction and disconnects.
    void Close();
    int LockTimeout() const;

    // A read committed write transaction with the lock timeout.
    void Begin();
    // A transaction of other options (a snapshot for a step that must see one state).
    void Begin(const fb::TransactionOptions& options);
    // A commit that fails is rolled back and raises.
    void Commit();
    // Rolls back the open transaction; nothing when there is none.
    void Rollback();
    bool InTransaction() const;
    // A snapshot that writes and waits like Begin() (REBUILD_TURNOVERS asks for one).
    fb::TransactionOptions SnapshotWrite() const;

    // Runs a statement as written: nothing in it is read as a placeholder, so PSQL variables
    // (":X") stay as they are. A select is read to its end (a selectable procedure does its work
    // while its rows are fetched). Raises naming the statement's purpose when it fails.
    void Run(const QString& sql, const QString& what = QString());
    // A statement prepared once, run any number of times with positional ("?") values.
    LedgerQuery Prepare(const QString& sql);
    // The first column of the first row of a query; a null QVariant when there is no row or the
    // value is NULL.
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    // The first column (an integer) of the first row of a query, read to its end in a snapshot of
    // its own that does not wait for locks: a row another transaction holds fails at once
    // (ELedgerError with the lock-conflict codes; its message the user's text of the server's
    // reason alone). Commits on success.
    qint64 ScalarNoWait(const QString& sql);
    // The same for every column of the first row, all integers (0 for each when no row).
    QList<qint64> IntegersNoWait(const QString& sql);

private:
    friend class LedgerQuery;
    // Kept apart so that queries stay with it when the connection object moves.
    std::unique_ptr<TSqlSession> session_;
};

// A prepared statement of a LedgerConnection (which must outlive it): values bound by position
// from 0, in the order of the "?" in the SQL. Exec runs it in the connection's transaction or
// in one of its own (see LedgerConnection). A select's rows are read by Next; any other
// statement's single row (RETURNING, EXECUTE PROCEDURE with outputs) comes once from Next,
// never twice. Every failure of Exec and Next raises ELedgerError.
class LedgerQuery {
public:
    // Prepares `sql`; raises when the server refuses it.
    LedgerQuery(LedgerConnection& connection, const QString& sql);
    ~LedgerQuery();
    LedgerQuery(LedgerQuery&&) noexcept;
    LedgerQuery& operator=(LedgerQuery&&) noexcept;

    // Binds `values` in order (as many as the statement has "?") and runs the statement: a select
    // is then before its first row. A select still being read is finished first.
    void Exec(const QVariantList& values = {});
    // The next row; false at the end. Raises when the fetch fails: a selectable procedure's body
    // runs in the fetches, so its errors arrive here.
    bool Next();
    // A column of the current row: null as a null QVariant, NUMERIC and DECIMAL exact as
    // TScaledNumber (toDouble and toString read it), the rest as fb::Statement::Value.
    QVariant Value(int column) const;
    QVariant Value(const QString& column) const;
    // The exact value of a NUMERIC, DECIMAL or integer column (0 for NULL).
    TScaledNumber Exact(int column) const;
    bool IsNull(int column) const;
    int ColumnCount() const;
    QString ColumnName(int column) const;
    // The place of a column by its name (case ignored), -1 when there is none: a loop looks it
    // up once.
    int ColumnIndex(const QString& name) const;
    // Rows inserted, updated or deleted by the last Exec.
    qint64 RowsAffected() const { return statement_ ? statement_->RowsAffected() : 0; }
    // Ends a read before its end: closes the cursor and commits the read's own transaction.
    void Finish();

private:
    int checked(int column) const;

    TSqlSession* session_;
    std::unique_ptr<TSqlStatement> statement_;  // null only when moved from
};
