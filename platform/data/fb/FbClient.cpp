/*
 * Wraps the Firebird client's object interface so that callers see Qt values and two kinds of
 * exception: EDBEngineError for a server failure, EDatabaseError for misuse found here. call()
 * runs a client call and converts its failure; endQuietly does cleanup that must not throw. A
 * Connection is attached first, a Transaction started on it, then a Statement prepared in one.
 * Bound values are packed into a message by writeParams for Open or Execute, and rows come back in
 * row_, decoded by readColumn. BLOB contents travel through the transaction of the last run, so it
 * must outlive their reading.
 */
#include "platform/data/fb/FbClient.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace fb {

using Firebird::FbException;
using Firebird::IMaster;
using Firebird::IStatus;
using Firebird::ThrowStatusWrapper;

namespace {

IMaster* master() {
    static IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

// A status for one call that throws FbException on failure; disposed with the object.
class Status {
public:
    // Members are built in the order of their declaration, so status_ must stay declared before
    // wrapper_, which is made from it.
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    // Lets &status be passed straight as the client's status argument; it yields the wrapper, not
    // a Status*.
    ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    IStatus* status_;
    ThrowStatusWrapper wrapper_;
};

// Runs a client call and turns its failure into EDBEngineError.
template <typename F>
auto call(F&& f) -> decltype(f(std::declval<ThrowStatusWrapper*>())) {
    // One status per thread serves every call (each call clears it first).
    thread_local Status status;
    // Exceptions of other types, such as a layerError raised inside f, pass through unchanged.
    try {
        return f(&status);
    } catch (const FbException& failure) {
        throw ToEngineError(failure);
    }
}

// Ends an interface by the call that also releases it on success (rollback, close, free,
// detach); when that call fails (the connection is gone, and the object with it on the server),
// only the client's reference is dropped. The handle is null afterwards.
template <typename I, typename End>
void endQuietly(I*& handle, End end) {
    if (!handle) {
        return;
    }
    I* h = handle;
    // Cleared before the end call, so a second endQuietly on the same member does nothing,
    // whatever happens below.
    handle = nullptr;
    // A local status, apart from the one in call(), because this can run while a failure from
    // there is being handled.
    Status status;
    try {
        end(h, &status);
    } catch (const FbException&) {
        h->release();
    }
}

// These are Firebird's character set ids. That the id of UTF8 equals its four bytes per character
// is a coincidence: the division by 4 in readColumn concerns the bytes.
constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;

// Errors found on this side have no server code, so they are plain EDatabaseError.
EDatabaseError layerError(const QString& text) {
    return EDatabaseError(text);
}

}  // namespace

// ---------------------------------------------------------------- errors

static_assert(ServerCode::LockConflict == isc_lock_conflict);
static_assert(ServerCode::Deadlock == isc_deadlock);
static_assert(ServerCode::UpdateConflict == isc_update_conflict);
static_assert(ServerCode::Cancelled == isc_cancelled);
static_assert(StatementType::Select == isc_info_sql_stmt_select);
static_assert(StatementType::ExecProcedure == isc_info_sql_stmt_exec_procedure);

// Codes are packed as category * 256 + sub-code and split again in ToEngineError, so a sub-code
// must stay below 256. isc_no_dup gives Integrity * 256 + 2, hence category Integrity and sub-code
// 2; isc_unique_key_violation gives the same, so callers see both as one case.
int EngineCode::ForServerCode(qint64 code) {
    struct Entry {
        qint64 Code;
        int Engine;
    };
    static const Entry table[] = {
        {isc_foreign_key, Integrity * 256 + 1},
        {isc_no_dup, Integrity * 256 + 2},
        {isc_unique_key_violation, Integrity * 256 + 2},
        {isc_not_valid, Integrity * 256 + 3},
        {isc_not_valid_for, Integrity * 256 + 3},
        {isc_not_valid_for_var, Integrity * 256 + 3},
        {isc_check_constraint, Integrity * 256 + 4},
        {isc_lock_conflict, LockConflict * 256 + 1},
        {isc_deadlock, LockConflict * 256 + 2},
        {isc_update_conflict, LockConflict * 256 + 3},
        {isc_concurrent_transaction, LockConflict * 256 + 4},
        {isc_lock_timeout, LockConflict * 256 + 5},
        {isc_no_priv, Security * 256 + 1},
        {isc_login, Security * 256 + 2},
        {isc_network_error, Network * 256 + 1},
        {isc_net_read_err, Network * 256 + 1},
        {isc_conn_lost, Network * 256 + 2},
        {isc_lost_db_connection, Network * 256 + 2},
        {isc_att_shutdown, Network * 256 + 2},
        {isc_shutdown, Network * 256 + 2},
        {isc_io_error, System * 256 + 1},
        {isc_unavailable, System * 256 + 2},
        {isc_bad_db_format, System * 256 + 3},
        {isc_dsql_error, Query * 256 + 1},
        {isc_sqlerr, Query * 256 + 1},
        {isc_dsql_command_err, Query * 256 + 1},
        {isc_dsql_token_unk_err, Query * 256 + 1},
        {isc_dsql_field_err, Query * 256 + 1},
        {isc_dsql_relation_err, Query * 256 + 1},
        {isc_arith_except, Query * 256 + 2},
        {isc_numeric_out_of_range, Query * 256 + 2},
        {isc_string_truncation, Query * 256 + 2},
        {isc_convert_error, Query * 256 + 2},
        {isc_cancelled, Other * 256 + 1},
        {isc_except, Other * 256 + 2},
        {isc_except2, Other * 256 + 2},
    };
    for (const Entry& e : table) {
        if (e.Code == code) {
            return e.Engine;
        }
    }
    // An unlisted code gets sub-code 0, which no row of the table uses.
    return Other * 256;
}

// Walks the status vector, a flat array of tags and values ended by isc_arg_end, in which
// isc_arg_cstring takes three slots (tag, length, pointer) and other tags two. A vector with two
// isc_arg_gds codes is cut into two small ones, interpreted separately, so that a message can be
// tied to its own code.
EDBEngineError ToEngineError(const FbException& failure) {
    const ISC_STATUS* vector = failure.getStatus()->getErrors();
    // The SQL code belongs to the whole vector (an "SQL error code = -104" entry names it).
    const int sqlCode = int(isc_sqlcode(vector));
    QList<TDBError> entries;
    // Each isc_arg_gds code starts an entry; its arguments follow up to the next one. The SQL
    // state (isc_arg_sql_state) is not part of any message and is left out.
    const ISC_STATUS* p = vector;
    while (p && *p != isc_arg_end) {
        if (*p != isc_arg_gds) {
            // An argument without a code before it: skip it with its value.
            p += (*p == isc_arg_cstring) ? 3 : 2;
            continue;
        }
        QList<ISC_STATUS> one{isc_arg_gds, p[1]};
        const qint64 code = p[1];
        p += 2;
        while (*p != isc_arg_end && *p != isc_arg_gds) {
            if (*p == isc_arg_cstring) {
                one << p[0] << p[1] << p[2];
                p += 3;
            } else {
                if (*p != isc_arg_sql_state) {
                    one << p[0] << p[1];
                }
                p += 2;
            }
        }
        one << isc_arg_end;
        // The code's own text, then any the code carries with it (the operating system's
        // "No such file or directory" after an I/O error) as entries without a server code.
        char buffer[2048];
        // fb_interpret moves the cursor past what it has rendered and returns 0 when nothing is
        // left. The cursor points into the list, so the list must not change during the loop.
        const ISC_STATUS* cursor = one.constData();
        bool own = true;
        while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
            TDBError entry;
            entry.Message = QString::fromUtf8(buffer).trimmed();
            // Follow-on texts have NativeError 0 but keep the category of the code they came with,
            // so a test by category matches them too.
            entry.NativeError = own ? int(code) : 0;
            entry.SqlCode = sqlCode;
            entry.ErrorCode = EngineCode::ForServerCode(code);
            entry.Category = entry.ErrorCode / 256;
            entry.SubCode = entry.ErrorCode % 256;
            entries.append(entry);
            own = false;
        }
    }
    // Callers can count on at least one entry, even for a vector without codes.
    if (entries.isEmpty()) {
        TDBError entry;
        entry.Message = QStringLiteral("Сервер базы данных сообщил об ошибке без описания");
        entry.ErrorCode = EngineCode::Other * 256;
        entry.Category = EngineCode::Other;
        entries.append(entry);
    }
    return EDBEngineError(entries);
}

// ---------------------------------------------------------------- transactions

TransactionOptions TransactionOptions::Write(int lockTimeout) {
    TransactionOptions options;
    options.Kind = ReadCommitted;
    options.LockTimeout = lockTimeout;
    return options;
}

TransactionOptions TransactionOptions::ReadSnapshot() {
    TransactionOptions options;
    options.Kind = Snapshot;
    options.ReadOnly = true;
    // A timeout of 0 becomes isc_tpb_nowait, so this transaction fails at once rather than wait
    // for a lock.
    options.LockTimeout = 0;
    return options;
}

namespace {
// Builds the transaction parameter block, whose version byte must come first. LockTimeout selects
// one of three cases: 0 does not wait, a positive number waits that many seconds, a negative one
// waits without limit. Write(5) ends in isc_tpb_wait, isc_tpb_lock_timeout, 4, 5, 0, 0, 0.
QByteArray transactionParameters(const TransactionOptions& options) {
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(options.ReadOnly ? isc_tpb_read : isc_tpb_write));
    if (options.Kind == TransactionOptions::ReadCommitted) {
        tpb.append(char(isc_tpb_read_committed));
        // The newest committed version is read rather than waiting for an uncommitted one.
        tpb.append(char(isc_tpb_rec_version));
    } else {
        tpb.append(char(isc_tpb_concurrency));
    }
    if (options.LockTimeout == 0) {
        tpb.append(char(isc_tpb_nowait));
    } else {
        tpb.append(char(isc_tpb_wait));
        if (options.LockTimeout > 0) {
            tpb.append(char(isc_tpb_lock_timeout));
            // The length of the value that follows; the value itself must be little-endian
            // whatever machine this runs on.
            tpb.append(char(4));
            quint32 seconds = qToLittleEndian(quint32(options.LockTimeout));
            tpb.append(reinterpret_cast<const char*>(&seconds), 4);
        }
    }
    return tpb;
}
}  // namespace

// Starting is part of construction: if the server refuses, the exception leaves neither an object
// nor a handle to release.
Transaction::Transaction(Connection& connection, const TransactionOptions& options)
    : connection_(connection) {
    if (!connection.Attached()) {
        throw layerError(QStringLiteral("База данных не подключена"));
    }
    const QByteArray tpb = transactionParameters(options);
    handle_ = call([&](ThrowStatusWrapper* s) {
        return connection.handle()->startTransaction(
            s, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
    });
}

// An unfinished transaction is rolled back, so leaving a scope by an exception undoes its work.
// After a successful Commit or a Rollback the handle is null and nothing happens.
Transaction::~Transaction() {
    endQuietly(handle_, [](auto* h, auto* s) { h->rollback(s); });
}

// When the server refuses the commit, the exception skips the clearing of handle_, so the
// transaction can still be ended by Rollback or the destructor.
void Transaction::Commit() {
    if (!handle_) {
        throw layerError(QStringLiteral("Нет активной транзакции"));
    }
    // A successful commit releases the interface.
    call([&](ThrowStatusWrapper* s) { handle_->commit(s); });
    handle_ = nullptr;
}

void Transaction::Rollback() {
    if (!handle_) {
        throw layerError(QStringLiteral("Нет активной транзакции"));
    }
    // Unlike a failed commit, a failed rollback also ends the object: the handle is cleared first
    // and the client's reference dropped, so the destructor does not try again.
    Firebird::ITransaction* handle = handle_;
    handle_ = nullptr;
    try {
        call([&](ThrowStatusWrapper* s) { handle->rollback(s); });
    } catch (...) {
        handle->release();
        throw;
    }
}

// ---------------------------------------------------------------- statements

bool ColumnInfo::IsInteger() const {
    return Kind == ColumnKind::SmallInt || Kind == ColumnKind::Integer ||
           Kind == ColumnKind::BigInt;
}

// Firebird keeps such a number as an integer with a negative power of ten: 12.34 in NUMERIC(9,2)
// is 1234 with scale -2.
bool ColumnInfo::IsScaled() const {
    return IsInteger() && Scale < 0;
}

namespace {

// Expects a type without its nullable bit, as describe passes it. A type not listed becomes Other,
// and readColumn raises when such a column's value is read.
ColumnKind kindOf(unsigned type) {
    switch (type) {
        case SQL_TEXT:
            return ColumnKind::Text;
        case SQL_VARYING:
            return ColumnKind::VarText;
        case SQL_SHORT:
            return ColumnKind::SmallInt;
        case SQL_LONG:
            return ColumnKind::Integer;
        case SQL_INT64:
            return ColumnKind::BigInt;
        case SQL_FLOAT:
            return ColumnKind::Float;
        case SQL_DOUBLE:
            return ColumnKind::Double;
        case SQL_TYPE_DATE:
            return ColumnKind::Date;
        case SQL_TYPE_TIME:
            return ColumnKind::Time;
        case SQL_TIMESTAMP:
            return ColumnKind::Timestamp;
        case SQL_BLOB:
            return ColumnKind::Blob;
        case SQL_BOOLEAN:
            return ColumnKind::Boolean;
        default:
            return ColumnKind::Other;
    }
}

// Copies the metadata into plain structures, so later reads need no client calls. Offset and
// NullOffset are places within the message and are what the readers of row_ use. A null meta gives
// an empty list.
QList<ColumnInfo> describe(Firebird::IMessageMetadata* meta) {
    QList<ColumnInfo> result;
    if (!meta) {
        return result;
    }
    call([&](ThrowStatusWrapper* s) {
        const unsigned count = meta->getCount(s);
        for (unsigned i = 0; i < count; ++i) {
            ColumnInfo c;
            c.Name = QString::fromUtf8(meta->getAlias(s, i));
            c.Field = QString::fromUtf8(meta->getField(s, i));
            c.Relation = QString::fromUtf8(meta->getRelation(s, i));
            // The lowest bit of an SQL type is its nullable flag: 496 and 497 are both SQL_LONG.
            c.Type = meta->getType(s, i) & ~1u;
            c.Kind = kindOf(c.Type);
            c.SubType = meta->getSubType(s, i);
            c.Scale = meta->getScale(s, i);
            c.Length = meta->getLength(s, i);
            c.CharSet = meta->getCharSet(s, i);
            c.Nullable = meta->isNullable(s, i);
            c.Offset = meta->getOffset(s, i);
            c.NullOffset = meta->getNullOffset(s, i);
            result.append(c);
        }
    });
    return result;
}

// The type a value is sent as when the parameter is described otherwise.
struct Natural {
    unsigned Type;
    int Scale;
    unsigned Length;
    unsigned CharSet;
};

// Chooses the type from the value; the bool case alone looks at the description. Integers go as
// 64-bit whatever their width, and the server converts them to the column's type.
Natural naturalType(const QVariant& value, const ColumnInfo& described) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            // Where the parameter is not BOOLEAN, a flag goes as the number 1 or 0.
            return described.Type == SQL_BOOLEAN ? Natural{SQL_BOOLEAN, 0, 1, 0}
                                                 : Natural{SQL_SHORT, 0, 2, 0};
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return Natural{SQL_INT64, 0, 8, 0};
        case QMetaType::Double:
        case QMetaType::Float:
            return Natural{SQL_DOUBLE, 0, 8, 0};
        case QMetaType::QDate:
            return Natural{SQL_TYPE_DATE, 0, 4, 0};
        case QMetaType::QTime:
            return Natural{SQL_TYPE_TIME, 0, 4, 0};
        case QMetaType::QDateTime:
            return Natural{SQL_TIMESTAMP, 0, 8, 0};
        case QMetaType::QByteArray:
            return Natural{SQL_VARYING, 0, unsigned(value.toByteArray().size()), kOctets};
        case QMetaType::QString:
            // The length counts UTF-8 bytes, not characters: "Счёт" has 4 characters and needs 8
            // bytes.
            return Natural{SQL_VARYING, 0, unsigned(value.toString().toUtf8().size()), kUtf8};
        default:
            // The type id of ScaledNumber is not a built-in constant, so it is tested here instead
            // of by a case label. 12.34 goes as 1234 with scale -2.
            if (value.metaType() == QMetaType::fromType<ScaledNumber>()) {
                return Natural{SQL_INT64, value.value<ScaledNumber>().Scale, 8, 0};
            }
            throw layerError(QStringLiteral("Значение типа %1 нельзя передать серверу базы данных")
                                 .arg(QString::fromLatin1(value.typeName())));
    }
}

// Decides whether the value can go in the slot the server described. VARCHAR(10) in UTF8 has room
// for 40 bytes: a text of 8 fits, while one of 50 would run past the slot, so the parameter is
// re-typed to the longer length. A text for a DATE or an int for an INTEGER differs in type and is
// re-typed as well, which leaves the conversion to the server.
bool fitsDescribed(const QVariant& value, const ColumnInfo& d, const Natural& n) {
    if (d.Type == SQL_BLOB) {
        return n.Type == SQL_VARYING;  // a text or bytes become the BLOB itself
    }
    if (d.Type == SQL_VARYING && n.Type == SQL_VARYING) {
        return n.Length <= d.Length && (d.CharSet == n.CharSet || n.CharSet == kUtf8);
    }
    // The scale must agree too: the int 5 written into a slot of scale -2 would mean 0.05.
    return d.Type == n.Type && d.Scale == n.Scale;
}

// Copies bytes because a typed pointer at such an offset could be misaligned. The caller
// guarantees that the offset plus the size of T lies inside the message.
template <typename T>
void put(QByteArray& message, unsigned offset, T value) {
    std::memcpy(message.data() + offset, &value, sizeof value);
}

template <typename T>
T get(const QByteArray& message, unsigned offset) {
    T value;
    std::memcpy(&value, message.constData() + offset, sizeof value);
    return value;
}

ISC_DATE encodeDate(const QDate& date) {
    return master()->getUtilInterface()->encodeDate(unsigned(date.year()), unsigned(date.month()),
                                                    unsigned(date.day()));
}

// Firebird counts time in ten-thousandths of a second, so 250 ms become a fraction of 2500.
ISC_TIME encodeTime(const QTime& time) {
    return master()->getUtilInterface()->encodeTime(unsigned(time.hour()), unsigned(time.minute()),
                                                    unsigned(time.second()),
                                                    unsigned(time.msec()) * 10);
}

QDate decodeDate(ISC_DATE value) {
    unsigned y = 0, m = 0, d = 0;
    master()->getUtilInterface()->decodeDate(value, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

// Digits below a millisecond are cut, not rounded: a fraction of 2507 gives 250 ms.
QTime decodeTime(ISC_TIME value) {
    unsigned h = 0, m = 0, s = 0, f = 0;
    master()->getUtilInterface()->decodeTime(value, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

}  // namespace

// Prepares the text once for repeated runs. The transaction given here serves the preparing; Open
// and Execute take their own. The prefetch flag asks for the descriptions together with the
// prepare, as they are read right below.
Statement::Statement(Connection& connection, Transaction& transaction, const QString& sql)
    : connection_(connection), sql_(sql) {
    if (!connection.Attached()) {
        throw layerError(QStringLiteral("База данных не подключена"));
    }
    const QByteArray text = sql.toUtf8();
    handle_ = call([&](ThrowStatusWrapper* s) {
        return connection.handle()->prepare(s, transaction.handle(), unsigned(text.size()),
                                            text.constData(), SQL_DIALECT_V6,
                                            Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    });
    // A constructor that throws gets no destructor call, so what has been acquired up to here must
    // be released by hand.
    try {
        call([&](ThrowStatusWrapper* s) {
            type_ = handle_->getType(s);
            inMeta_ = handle_->getInputMetadata(s);
            outMeta_ = handle_->getOutputMetadata(s);
        });
        params_ = describe(inMeta_);
        columns_ = describe(outMeta_);
        if (outMeta_) {
            // One buffer of the output message's size serves all rows: a fetch overwrites the
            // previous row, and the offsets in columns_ point into it.
            row_.resize(
                int(call([&](ThrowStatusWrapper* s) { return outMeta_->getMessageLength(s); })));
        }
    } catch (...) {
        release();
        throw;
    }
    // A parameter that is not bound stays a null QVariant and goes to the server as NULL.
    bound_ = QVariantList(params_.size());
}

Statement::~Statement() {
    release();
}

// Shared by the destructor and the failing constructor, so members may still be null. The cursor
// is closed before the statement it was opened from is freed.
void Statement::release() {
    endQuietly(cursor_, [](auto* h, auto* s) { h->close(s); });
    if (inMeta_) {
        inMeta_->release();
        inMeta_ = nullptr;
    }
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    endQuietly(handle_, [](auto* h, auto* s) { h->free(s); });
}

// EXECUTE PROCEDURE is not a select even with output columns: it goes through Execute, which reads
// a single row.
bool Statement::IsSelect() const {
    return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

// Indexes count from 0 in the code and from 1 in the message: index 2 is reported as number 3.
void Statement::check(int index, int count) const {
    if (index < 0 || index >= count) {
        throw layerError(QStringLiteral("Нет параметра или столбца с номером %1 в запросе: %2")
                             .arg(index + 1)
                             .arg(sql_));
    }
}

const ColumnInfo& Statement::ParamInfo(int index) const {
    check(index, ParamCount());
    return params_[index];
}

// Stores the value as it is; the conversion waits for writeParams, when the transaction that BLOBs
// need is known. A null is accepted whatever its type.
void Statement::Bind(int index, const QVariant& value) {
    check(index, ParamCount());
    if (!value.isNull()) {
        naturalType(value, params_[index]);  // refuses kinds the server cannot take now
    }
    bound_[index] = value;
}

// The count is checked before anything is bound, so a list of the wrong size leaves the former
// bindings. A value refused midway leaves those before it already replaced.
void Statement::BindAll(const QVariantList& values) {
    if (values.size() != params_.size()) {
        throw layerError(QStringLiteral("Запросу нужно параметров: %1, передано: %2 (%3)")
                             .arg(params_.size())
                             .arg(values.size())
                             .arg(sql_));
    }
    for (int i = 0; i < values.size(); ++i) {
        Bind(i, values[i]);
    }
}

// Bindings survive a run, so without this call or new values the next run repeats them.
void Statement::ClearBindings() {
    bound_ = QVariantList(params_.size());
}

// Packs bound_ into the byte message the server reads, with metadata telling its layout. On return
// the caller owns one reference to metadata and must release it; on an exception it has been
// released and nulled here, so Open and Execute can call this outside their try. rowTransaction_
// must be set first because BLOB values are created in it.
void Statement::writeParams(QByteArray& message, Firebird::IMessageMetadata*& metadata) {
    // Re-typed parameters get a metadata of their own (a local object: no server round trip).
    QList<Natural> natural;
    bool retype = false;
    for (int i = 0; i < params_.size(); ++i) {
        // Starts from the described type, which a null value keeps, as it has nothing to fit.
        Natural n{params_[i].Type, params_[i].Scale, params_[i].Length, params_[i].CharSet};
        if (!bound_[i].isNull()) {
            const Natural own = naturalType(bound_[i], params_[i]);
            if (!fitsDescribed(bound_[i], params_[i], own)) {
                n = own;
                retype = true;
            }
        }
        natural.append(n);
    }
    metadata = inMeta_;
    // With a reference of its own, the described metadata can be released by the caller in the
    // same way as a built one.
    metadata->addRef();
    // Holds the variable by reference, so it releases whichever metadata is current when an
    // exception leaves the method, the described or the built one.
    struct Guard {
        Firebird::IMessageMetadata*& meta;
        bool done = false;
        ~Guard() {
            if (!done) {
                meta->release();
                meta = nullptr;
            }
        }
    } guard{metadata};
    if (retype) {
        // The builder starts from inMeta_, so parameters skipped in the loop keep their
        // description.
        Firebird::IMessageMetadata* built = call([&](ThrowStatusWrapper* s) {
            Firebird::IMetadataBuilder* builder = inMeta_->getBuilder(s);
            try {
                for (int i = 0; i < params_.size(); ++i) {
                    const unsigned u = unsigned(i);
                    if (natural[i].Type == params_[i].Type &&
                        natural[i].Scale == params_[i].Scale &&
                        natural[i].Length == params_[i].Length) {
                        continue;
                    }
                    // The low bit marks the slot as nullable: SQL_VARYING, 448, becomes 449.
                    builder->setType(s, u, natural[i].Type | 1);
                    builder->setLength(s, u, natural[i].Length);
                    builder->setScale(s, u, natural[i].Scale);
                    if (natural[i].Type == SQL_VARYING) {
                        builder->setCharSet(s, u, natural[i].CharSet);
                    }
                }
                Firebird::IMessageMetadata* built = builder->getMetadata(s);
                builder->release();
                return built;
            } catch (...) {
                builder->release();
                throw;
            }
        });
        metadata->release();
        metadata = built;
    }
    call([&](ThrowStatusWrapper* s) {
        message = QByteArray(int(metadata->getMessageLength(s)), '\0');
        for (int i = 0; i < params_.size(); ++i) {
            const unsigned u = unsigned(i);
            // Offsets come from the final metadata, not from params_, because a re-typed parameter
            // of another size shifts those after it.
            const unsigned offset = metadata->getOffset(s, u);
            const unsigned nullOffset = metadata->getNullOffset(s, u);
            const QVariant& v = bound_[i];
            // A two-byte flag apart from the value: -1 means NULL, 0 means that a value is
            // present.
            put<ISC_SHORT>(message, nullOffset, v.isNull() ? -1 : 0);
            if (v.isNull()) {
                continue;
            }
            const unsigned type = metadata->getType(s, u) & ~1u;
            switch (type) {
                case SQL_VARYING: {
                    const QByteArray bytes = v.typeId() == QMetaType::QByteArray
                                                 ? v.toByteArray()
                                                 : v.toString().toUtf8();
                    // A varying slot is a two-byte length and then the bytes: "Счёт" writes 8 at
                    // the offset and its 8 bytes from offset + 2.
                    put<ISC_USHORT>(message, offset, ISC_USHORT(bytes.size()));
                    std::memcpy(message.data() + offset + 2, bytes.constData(),
                                size_t(bytes.size()));
                    break;
                }
                case SQL_BLOB: {
                    const QByteArray bytes = v.typeId() == QMetaType::QByteArray
                                                 ? v.toByteArray()
                                                 : v.toString().toUtf8();
                    // The message carries a BLOB's id, not its contents, so the contents are sent
                    // first, in the transaction the statement will run in. A non-null empty value
                    // still creates a BLOB, with no segments.
                    ISC_QUAD id{};
                    Firebird::IBlob* blob = connection_.handle()->createBlob(
                        s, rowTransaction_->handle(), &id, 0, nullptr);
                    try {
                        // A Firebird segment has a 16-bit length, so long values are split: 70000
                        // bytes go as 32768, 32768 and 4464.
                        for (qsizetype at = 0; at < bytes.size(); at += 32768) {
                            const qsizetype n = std::min<qsizetype>(32768, bytes.size() - at);
                            blob->putSegment(s, unsigned(n), bytes.constData() + at);
                        }
                        blob->close(s);
                    } catch (...) {
                        blob->release();
                        throw;
                    }
                    put<ISC_QUAD>(message, offset, id);
                    break;
                }
                case SQL_BOOLEAN:
                    put<unsigned char>(message, offset, v.toBool() ? 1 : 0);
                    break;
                case SQL_SHORT:
                    put<ISC_SHORT>(message, offset, ISC_SHORT(v.toInt()));
                    break;
                case SQL_LONG:
                    put<ISC_LONG>(message, offset, ISC_LONG(v.toInt()));
                    break;
                case SQL_INT64:
                    // Units can be sent unchanged because the check in fitsDescribed or the
                    // re-typing made the slot's scale equal to the number's: 1234 at scale -2 is
                    // read as 12.34.
                    put<ISC_INT64>(message, offset,
                                   v.metaType() == QMetaType::fromType<ScaledNumber>()
                                       ? v.value<ScaledNumber>().Units
                                       : v.toLongLong());
                    break;
                case SQL_DOUBLE:
                    put<double>(message, offset, v.toDouble());
                    break;
                case SQL_FLOAT:
                    put<float>(message, offset, v.toFloat());
                    break;
                case SQL_TYPE_DATE:
                    put<ISC_DATE>(message, offset, encodeDate(v.toDate()));
                    break;
                case SQL_TYPE_TIME:
                    put<ISC_TIME>(message, offset, encodeTime(v.toTime()));
                    break;
                case SQL_TIMESTAMP: {
                    const QDateTime dt = v.toDateTime();
                    put<ISC_TIMESTAMP>(message, offset,
                                       ISC_TIMESTAMP{encodeDate(dt.date()), encodeTime(dt.time())});
                    break;
                }
                case SQL_NULL:
                    break;
                default:
                    throw layerError(
                        QStringLiteral("Параметр %1 запроса имеет неподдерживаемый тип %2: %3")
                            .arg(i + 1)
                            .arg(type)
                            .arg(sql_));
            }
        }
    });
    // From here the reference in metadata belongs to the caller.
    guard.done = true;
}

// Closes a cursor left from an earlier run, packs the parameters and leaves the new cursor before
// its first row. The transaction is kept as a bare pointer for reading BLOBs, so it must stay
// alive while the rows are in use.
void Statement::Open(Transaction& transaction) {
    if (!IsSelect()) {
        throw layerError(QStringLiteral("Запрос не возвращает строк: %1").arg(sql_));
    }
    CloseCursor();
    rowTransaction_ = &transaction;
    QByteArray message;
    Firebird::IMessageMetadata* meta = nullptr;
    writeParams(message, meta);
    try {
        // Passing outMeta_ fixes the row layout to the one columns_ was read from, which keeps the
        // offsets valid.
        cursor_ = call([&](ThrowStatusWrapper* s) {
            return handle_->openCursor(s, transaction.handle(), meta, message.data(), outMeta_, 0);
        });
    } catch (...) {
        meta->release();
        throw;
    }
    meta->release();
    hasRow_ = false;
}

// Fills row_ with the next row. At the end of the rows the cursor is closed, so a further Fetch
// raises instead of returning false again: callers must stop at the first false.
bool Statement::Fetch() {
    if (!cursor_) {
        throw layerError(QStringLiteral("Запрос не открыт: %1").arg(sql_));
    }
    int result = 0;
    try {
        result = call([&](ThrowStatusWrapper* s) { return cursor_->fetchNext(s, row_.data()); });
    } catch (...) {
        hasRow_ = false;
        CloseCursor();
        throw;
    }
    if (result == Firebird::IStatus::RESULT_OK) {
        hasRow_ = true;
        return true;
    }
    hasRow_ = false;
    CloseCursor();
    return false;
}

// Reports a failed close, unlike release(). The member is cleared before the call, so even after a
// failure the statement holds no dead cursor and can be opened again.
void Statement::CloseCursor() {
    if (!cursor_) {
        return;
    }
    Firebird::IResultSet* cursor = cursor_;
    cursor_ = nullptr;
    try {
        call([&](ThrowStatusWrapper* s) { cursor->close(s); });
    } catch (...) {
        cursor->release();
        throw;
    }
}

// Output of the statement lands in row_ during the call itself, so the caller reads its values at
// once, without Fetch. As with Open, the transaction must outlive the reading of BLOBs.
bool Statement::Execute(Transaction& transaction) {
    if (IsSelect()) {
        throw layerError(
            QStringLiteral("Запрос возвращает строки, его нужно открыть: %1").arg(sql_));
    }
    CloseCursor();
    rowTransaction_ = &transaction;
    QByteArray message;
    Firebird::IMessageMetadata* meta = nullptr;
    writeParams(message, meta);
    // Decided by the description before the run: a true result says that the statement has output
    // columns, not how many records it changed, which is in rowsAffected_.
    const bool withRow = !columns_.isEmpty();
    // Cleared ahead of the call, so a failed run leaves no earlier row to be read.
    hasRow_ = false;
    try {
        call([&](ThrowStatusWrapper* s) {
            handle_->execute(s, transaction.handle(), meta, message.data(),
                             withRow ? outMeta_ : nullptr, withRow ? row_.data() : nullptr);
            rowsAffected_ = qint64(handle_->getAffectedRecords(s));
        });
    } catch (...) {
        meta->release();
        throw;
    }
    meta->release();
    hasRow_ = withRow;
    return withRow;
}

const ColumnInfo& Statement::Column(int index) const {
    check(index, ColumnCount());
    return columns_[index];
}

// Compares with the alias, so SUM(X) AS TOTAL is found as "total". When two columns share an
// alias, the first wins.
int Statement::ColumnIndex(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Raises when there is no row instead of answering from old bytes; Value and Scaled rely on this
// check before they read.
bool Statement::IsNull(int index) const {
    check(index, ColumnCount());
    if (!hasRow_) {
        throw layerError(QStringLiteral("Нет текущей строки: %1").arg(sql_));
    }
    return get<ISC_SHORT>(row_, columns_[index].NullOffset) != 0;
}

// NULL gives 0 at the column's scale, so a caller that must tell it from a real zero has to ask
// IsNull. A NUMERIC passes through as read, a plain integer 7 becomes 7 units at scale 0, and a
// double or a text raises.
ScaledNumber Statement::Scaled(int index) const {
    if (IsNull(index)) {
        return ScaledNumber{0, columns_[index].Scale};
    }
    const QVariant v = readColumn(index);
    if (v.metaType() == QMetaType::fromType<ScaledNumber>()) {
        return v.value<ScaledNumber>();
    }
    if (columns_[index].Type == SQL_SHORT || columns_[index].Type == SQL_LONG ||
        columns_[index].Type == SQL_INT64) {
        return ScaledNumber{v.toLongLong(), 0};
    }
    throw layerError(
        QStringLiteral("Столбец %1 не является точным числом").arg(columns_[index].Name));
}

QVariant Statement::Value(int index) const {
    if (IsNull(index)) {
        return QVariant();
    }
    return readColumn(index);
}

// Decodes the column's bytes in row_ without looking at the null flag. Callers go through IsNull
// first, which also checks the index and that there is a row.
QVariant Statement::readColumn(int index) const {
    const ColumnInfo& c = columns_[index];
    const unsigned offset = c.Offset;
    const unsigned type = c.Type & ~1u;
    switch (type) {
        case SQL_TEXT: {
            const QByteArray bytes(row_.constData() + offset, int(c.Length));
            if (c.CharSet == kOctets) {
                return bytes;
            }
            // UTF8 CHAR(n) comes padded to n*4 bytes: keep n characters.
            QString text = QString::fromUtf8(bytes);
            // CHAR(10) in UTF8 has Length 40: "abc" arrives followed by 37 spaces, of which 7 are
            // kept.
            const int chars = c.CharSet == kUtf8 ? int(c.Length / 4) : int(c.Length);
            if (text.size() > chars) {
                text.truncate(chars);
            }
            return text;
        }
        case SQL_VARYING: {
            // The slot has the declared maximum size, and this prefix tells how much of it is
            // filled; what lies beyond is not part of the value.
            const auto length = get<ISC_USHORT>(row_, offset);
            const QByteArray bytes(row_.constData() + offset + 2, int(length));
            if (c.CharSet == kOctets) {
                return bytes;
            }
            return QString::fromUtf8(bytes);
        }
        case SQL_SHORT:
            // A negative scale keeps the number exact: 1234 at scale -2 stays units and scale
            // instead of becoming a double. Scale 0 gives a plain int.
            return c.Scale < 0
                       ? QVariant::fromValue(ScaledNumber{get<ISC_SHORT>(row_, offset), c.Scale})
                       : QVariant(int(get<ISC_SHORT>(row_, offset)));
        case SQL_LONG:
            return c.Scale < 0
                       ? QVariant::fromValue(ScaledNumber{get<ISC_LONG>(row_, offset), c.Scale})
                       : QVariant(int(get<ISC_LONG>(row_, offset)));
        case SQL_INT64:
            return c.Scale < 0
                       ? QVariant::fromValue(ScaledNumber{get<ISC_INT64>(row_, offset), c.Scale})
                       : QVariant(qlonglong(get<ISC_INT64>(row_, offset)));
        case SQL_DOUBLE:
            return get<double>(row_, offset);
        case SQL_FLOAT:
            return double(get<float>(row_, offset));
        case SQL_BOOLEAN:
            return get<unsigned char>(row_, offset) != 0;
        case SQL_TYPE_DATE:
            return decodeDate(get<ISC_DATE>(row_, offset));
        case SQL_TYPE_TIME:
            return decodeTime(get<ISC_TIME>(row_, offset));
        case SQL_TIMESTAMP: {
            const auto ts = get<ISC_TIMESTAMP>(row_, offset);
            return QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
        }
        case SQL_BLOB: {
            // The row holds just the BLOB's id. The contents are fetched now, through the
            // transaction of the last Open or Execute, which must still be active.
            ISC_QUAD id = get<ISC_QUAD>(row_, offset);
            QByteArray bytes;
            call([&](ThrowStatusWrapper* s) {
                Firebird::IBlob* blob =
                    connection_.handle()->openBlob(s, rowTransaction_->handle(), &id, 0, nullptr);
                try {
                    char buffer[32768];
                    for (;;) {
                        unsigned got = 0;
                        // A segment longer than the buffer comes in parts, which are appended like
                        // whole segments; RESULT_NO_DATA alone ends the loop.
                        const int r = blob->getSegment(s, sizeof buffer, buffer, &got);
                        if (r == Firebird::IStatus::RESULT_NO_DATA) {
                            break;
                        }
                        bytes.append(buffer, int(got));
                    }
                    blob->close(s);
                } catch (...) {
                    blob->release();
                    throw;
                }
            });
            // Binary BLOBs and text in OCTETS stay bytes; other text is decoded as UTF-8, the
            // character set Attach asks for.
            if (c.SubType == isc_blob_text && c.CharSet != kOctets) {
                return QString::fromUtf8(bytes);
            }
            return bytes;
        }
        default:
            throw layerError(
                QStringLiteral("Столбец %1 имеет неподдерживаемый тип %2").arg(c.Name).arg(type));
    }
}

// ---------------------------------------------------------------- connection

Connection::Connection() = default;

Connection::~Connection() {
    Detach();
}

// Host "srv", port 3051 and path "/db/main.fdb" give "srv/3051:/db/main.fdb". Without a host the
// path stands alone, and a port of 0 or less leaves the choice to the client.
QString Connection::DatabaseName(const ConnectOptions& options) {
    if (options.Host.isEmpty()) {
        return options.Path;
    }
    QString name = options.Host;
    if (options.Port > 0) {
        name += u'/' + QString::number(options.Port);
    }
    return name + u':' + options.Path;
}

// Ends the former attachment first, so a failed attach leaves the connection detached rather than
// on the previous database.
void Connection::Attach(const ConnectOptions& options, const QString& password) {
    Detach();
    const QByteArray name = DatabaseName(options).toUtf8();
    attachment_ = call([&](ThrowStatusWrapper* s) {
        Firebird::IXpbBuilder* dpb =
            master()->getUtilInterface()->getXpbBuilder(s, Firebird::IXpbBuilder::DPB, nullptr, 0);
        try {
            // The conversions between QString and bytes above assume UTF-8 in both directions;
            // another character set here would garble texts.
            dpb->insertString(s, isc_dpb_lc_ctype, "UTF8");
            // An empty user, password or role is left out of the block rather than sent as an
            // empty string.
            if (!options.User.isEmpty()) {
                dpb->insertString(s, isc_dpb_user_name, options.User.toUtf8().constData());
            }
            if (!password.isEmpty()) {
                dpb->insertString(s, isc_dpb_password, password.toUtf8().constData());
            }
            if (!options.Role.isEmpty()) {
                dpb->insertString(s, isc_dpb_sql_role_name, options.Role.toUtf8().constData());
            }
            if (options.PageBuffers > 0) {
                dpb->insertInt(s, isc_dpb_num_buffers, options.PageBuffers);
            }
            Firebird::IProvider* provider = master()->getDispatcher();
            Firebird::IAttachment* attachment = provider->attachDatabase(
                s, name.constData(), dpb->getBufferLength(s), dpb->getBuffer(s));
            provider->release();
            // The builder's buffer held the password: clear it before it goes.
            dpb->clear(s);
            dpb->dispose();
            return attachment;
        } catch (...) {
            // The password may already be in the buffer when a later step fails, so this path
            // clears it as well.
            dpb->clear(s);
            dpb->dispose();
            throw;
        }
    });
}

// Does nothing when there is no attachment, so Attach and the destructor call it without a test.
void Connection::Detach() {
    endQuietly(attachment_, [](auto* h, auto* s) { h->detach(s); });
}

// For use from another thread than the one waiting in a statement: that statement then fails with
// isc_cancelled, which ForServerCode maps to Other * 256 + 1. True means that the request was
// accepted, not that the statement has stopped.
bool Connection::CancelOperation() {
    if (!attachment_) {
        return false;
    }
    Status status;
    try {
        attachment_->cancelOperation(&status, fb_cancel_raise);
        return true;
    } catch (const FbException&) {
        // Nothing running (isc_nothing_to_cancel), or the connection is gone.
        return false;
    }
}

// Runs a statement without parameters or output in a transaction of its own, whose constructor
// raises when there is no attachment. If the statement fails, the local transaction is destroyed
// uncommitted, which rolls it back.
void Connection::ExecuteImmediate(const QString& sql, const TransactionOptions& options) {
    Transaction transaction(*this, options);
    const QByteArray text = sql.toUtf8();
    call([&](ThrowStatusWrapper* s) {
        attachment_->execute(s, transaction.handle(), unsigned(text.size()), text.constData(),
                             SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    });
    // An explicit commit is needed: the destructor would roll the work back, and a refused commit
    // must reach the caller as an exception.
    transaction.Commit();
}

}  // namespace fb
