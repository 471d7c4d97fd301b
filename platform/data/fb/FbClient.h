#pragma once

// A thin layer over Firebird's own client library (libfbclient), through its object-oriented
// interface (firebird/Interface.h). That interface was chosen over the classic ibase.h calls
// because it describes a statement's parameters and columns as typed messages with offsets
// (no XSQLDA to allocate and patch), lets a described parameter be re-typed for a value of
// another kind (the server then converts, with its own errors), reports the rows a statement
// changed directly, counts references for event callbacks, and has the statement cancel on the
// attachment. Every call reports failure through FbException; this layer turns each into
// EDBEngineError with every entry of the server's status vector.
//
// Nothing here is shared between threads except Connection::CancelOperation, which the client
// library allows from any thread while a statement runs in another.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <memory>

#include "platform/core/ScaledNumber.h"
#include "platform/data/DataErrors.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class FbException;
}  // namespace Firebird

namespace fb {

// The exact number of NUMERIC and DECIMAL columns is the platform's own (platform/core); its old
// name here stays for the code that still spells it so.
using ScaledNumber = ::TScaledNumber;

// Engine codes of EDBEngineError entries built here (TDBError::ErrorCode = Category * 256 +
// SubCode), after the categories of the access layer the program was written for:
//   0x21 system (the client library or the server is missing or failed), 0x26 integrity
//   (1 foreign key, 2 unique/primary key, 3 not null, 4 check), 0x28 lock conflict
//   (1 lock conflict, 2 deadlock, 3 update conflict, 4 concurrent transaction, 5 lock timeout),
//   0x29 security (1 no privilege, 2 login refused), 0x2C network (1 failed, 2 connection lost),
//   0x2E query (1 syntax or unknown object, 2 value does not fit: overflow, truncation,
//   conversion), 0x33 other (1 cancelled, 2 ledger exception raised by a trigger or procedure,
//   0 anything else).
namespace EngineCode {
constexpr int System = 0x21;
constexpr int Integrity = 0x26;
constexpr int LockConflict = 0x28;
constexpr int Security = 0x29;
constexpr int Network = 0x2C;
constexpr int Query = 0x2E;
constexpr int Other = 0x33;
// The engine code for a Firebird error code, 0x3300 (other) when the code has no own entry.
int ForServerCode(qint64 serverCode);
}  // namespace EngineCode

// Firebird's error codes (TDBError::NativeError, the error's code()) that callers decide by.
namespace ServerCode {
constexpr qint64 LockConflict = 335544345;
constexpr qint64 Deadlock = 335544336;
constexpr qint64 UpdateConflict = 335544451;
constexpr qint64 Cancelled = 335544794;
// A lock conflict, a deadlock or an update conflict: another transaction holds or changed the
// record, and the work may be tried again.
inline bool IsConflict(qint64 code) {
    return code == LockConflict || code == Deadlock || code == UpdateConflict;
}
}  // namespace ServerCode

// What Statement::Type says a statement is.
namespace StatementType {
constexpr unsigned Select = 1;
constexpr unsigned ExecProcedure = 8;
}  // namespace StatementType

// The status vector of a failed call as EDBEngineError: one entry per Firebird error code, most
// general first, each with its whole text (arguments filled in), the Firebird error code as the
// server code (NativeError), the vector's SQL code and the entry's engine code above.
EDBEngineError ToEngineError(const Firebird::FbException& failure);

// How a transaction isolates and waits.
struct TransactionOptions {
    enum Isolation { ReadCommitted, Snapshot };
    Isolation Kind = ReadCommitted;
    bool ReadOnly = false;
    // Seconds a write waits for a record another transaction holds: 0 fails at once, -1 waits
    // without limit (never used by the program: a hung workstation tells nobody why).
    int LockTimeout = 5;

    // Short posts and the database's own transaction: read committed (newest committed
    // version), writes, bounded lock wait.
    static TransactionOptions Write(int lockTimeout);
    // Reports and multi-statement reads: one read-only snapshot, never waits.
    static TransactionOptions ReadSnapshot();
};

class Connection;

// One transaction on a connection. Rolled back when it goes away still active.
class Transaction {
public:
    Transaction(Connection& connection, const TransactionOptions& options);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Active() const { return handle_ != nullptr; }
    // A failed commit leaves the transaction active (the caller rolls it back).
    void Commit();
    void Rollback();
    Connection& connection() const { return connection_; }
    Firebird::ITransaction* handle() const { return handle_; }

private:
    Connection& connection_;
    Firebird::ITransaction* handle_ = nullptr;
};

// What a column holds, in terms that need no client header: the code above this layer decides
// by it (the data sets' field types, the tools' integer checks).
enum class ColumnKind {
    Text,     // CHAR
    VarText,  // VARCHAR
    SmallInt,
    Integer,
    BigInt,  // the three integers hold NUMERIC and DECIMAL too (then with a scale)
    Float,
    Double,
    Date,
    Time,
    Timestamp,
    Blob,
    Boolean,
    Other,
};

// One column of a result or one parameter, as the statement describes it.
struct ColumnInfo {
    QString Name;       // the alias (the column name unless renamed)
    QString Field;      // the table's column, empty for expressions
    QString Relation;   // the table, empty for expressions
    unsigned Type = 0;  // the client's own code (SQL_TEXT ...): for this layer only
    ColumnKind Kind = ColumnKind::Other;
    int SubType = 0;      // BLOB sub-type (1 text)
    int Scale = 0;        // 10^Scale units for exact numbers
    unsigned Length = 0;  // bytes of the value (characters * 4 for UTF8 text)
    unsigned CharSet = 0;
    bool Nullable = true;
    unsigned Offset = 0;  // where the value and its null flag lie in the message
    unsigned NullOffset = 0;
    // SMALLINT, INTEGER, BIGINT, and NUMERIC or DECIMAL stored in them.
    bool IsInteger() const;
    // Exact numbers with digits after the point (NUMERIC/DECIMAL stored in integers).
    bool IsScaled() const;
};

// A prepared statement: parameters bound by position from 0 (in the order of the "?" in the
// SQL), executed any number of times. A select is read through Open/Fetch (forward only); any
// other statement through Execute, which also returns the single row of RETURNING and of
// EXECUTE PROCEDURE (once: that row is never repeated).
class Statement {
public:
    Statement(Connection& connection, Transaction& transaction, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    QString Sql() const { return sql_; }
    // StatementType::Select, ExecProcedure, ... (the client's isc_info_sql_stmt_ codes).
    unsigned Type() const { return type_; }
    bool IsSelect() const;

    int ParamCount() const { return int(params_.size()); }
    const ColumnInfo& ParamInfo(int index) const;
    // A null QVariant binds NULL. Integers, doubles, texts (UTF8; to a BLOB parameter too),
    // byte arrays, dates, times, date-times, booleans and ScaledNumber are bound as themselves:
    // when the parameter is described otherwise, the server converts (and refuses what does not
    // fit, with its own error codes). Raises EDatabaseError for an index out of range or a value
    // of another kind.
    void Bind(int index, const QVariant& value);
    void BindAll(const QVariantList& values);
    void ClearBindings();

    // Runs a select in `transaction` and positions before its first row.
    void Open(Transaction& transaction);
    // The next row of the open select; false at the end (the cursor is closed then).
    bool Fetch();
    void CloseCursor();
    bool CursorOpen() const { return cursor_ != nullptr; }

    // Runs a statement that is not a select. True when it gave a row (RETURNING, EXECUTE
    // PROCEDURE with outputs): the columns then hold it.
    bool Execute(Transaction& transaction);
    // Rows inserted, updated or deleted by the last Execute.
    qint64 RowsAffected() const { return rowsAffected_; }

    int ColumnCount() const { return int(columns_.size()); }
    const ColumnInfo& Column(int index) const;
    // The index of the column with that name (case ignored), -1 when none.
    int ColumnIndex(const QString& name) const;
    // The current row: NULL as a null QVariant; texts as QString (CHAR keeps its blanks),
    // OCTETS as QByteArray; integers without scale as int/qlonglong; NUMERIC/DECIMAL as
    // ScaledNumber; dates, times and timestamps as QDate, QTime and QDateTime (local, no zone);
    // text BLOBs read whole as QString, other BLOBs as QByteArray.
    bool IsNull(int index) const;
    QVariant Value(int index) const;
    ScaledNumber Scaled(int index) const;

private:
    void release();
    void check(int index, int count) const;
    void writeParams(QByteArray& message, Firebird::IMessageMetadata*& metadata);
    QVariant readColumn(int index) const;

    Connection& connection_;
    QString sql_;
    Firebird::IStatement* handle_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Transaction* rowTransaction_ = nullptr;  // where the current row's BLOBs are read
    unsigned type_ = 0;
    QList<ColumnInfo> params_;
    QList<ColumnInfo> columns_;
    QVariantList bound_;
    QByteArray row_;
    bool hasRow_ = false;
    qint64 rowsAffected_ = 0;
};

// Where and how to attach.
struct ConnectOptions {
    QString Host;  // empty: the file in this process (embedded)
    int Port = -1;
    QString Path;
    QString User;
    QString Role;  // empty: no role
    // Pages of cache asked for (isc_dpb_num_buffers); 0 asks for nothing. A server whose cache is
    // shared by all attachments (SuperServer, and the embedded engine) keeps the size in the
    // database's header or its configuration and ignores this (tried: still 2,048 pages).
    int PageBuffers = 0;
};

// One attachment to a database, UTF8.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The password goes to the client library for this call only and is kept nowhere.
    // Raises EDBEngineError when the server refuses.
    void Attach(const ConnectOptions& options, const QString& password);
    void Detach();
    bool Attached() const { return attachment_ != nullptr; }
    // The name the client library was given: the path, or host[/port]:path.
    static QString DatabaseName(const ConnectOptions& options);

    // Asks the statement running on this connection (in another thread) to stop; it then fails
    // with isc_cancelled (335544794). Returns false when nothing was running.
    bool CancelOperation();

    // Runs one statement without results in a transaction of its own and commits it.
    void ExecuteImmediate(const QString& sql, const TransactionOptions& options);

    Firebird::IAttachment* handle() const { return attachment_; }

private:
    Firebird::IAttachment* attachment_ = nullptr;
};

}  // namespace fb

namespace fb {
// Money of the fields: a ScaledNumber of four decimals (units of 0.0001).
constexpr int kCurrencyScale = TScaledNumber::kCurrencyScale;
inline ScaledNumber Currency(qint64 units) {
    return TScaledNumber::Currency(units);
}
// Does the value hold a ScaledNumber.
inline bool IsScaled(const QVariant& value) {
    return TScaledNumber::Holds(value);
}
}  // namespace fb
