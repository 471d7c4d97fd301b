/*
 * Runs SQL statements on a session's connection and decides which transaction each one uses.
 * TSqlSession owns the connection, an explicit transaction and a nestable read snapshot;
 * TSqlStatement borrows one of these transactions or starts its own. A statement is prepared at
 * construction, run by Exec, read by Fetch and Value, and ended by Finish, which commits only the
 * statement's own transaction. TStatementCache lets later statements with the same text reuse a
 * prepared one. A statement keeps a pointer to its session, so the session must outlive its use.
 */
#include "platform/data/SqlRunner.h"

namespace {
const QString kNotConnected = QStringLiteral("База данных не подключена");
}  // namespace

// ---------------------------------------------------------------- session

TSqlSession::~TSqlSession() {
    Detach();
}

void TSqlSession::Attach(std::unique_ptr<fb::Connection> connection, int lockTimeout) {
    // Ends the old transactions while their connection is still there.
    Detach();
    connection_ = std::move(connection);
    lockTimeout_ = lockTimeout;
}

void TSqlSession::Detach() {
    // The open transaction is rolled back.
    transaction_.reset();
    snapshot_.reset();
    snapshotDepth_ = 0;
    // The connection goes last, because the transactions above run on it.
    connection_.reset();
}

fb::Connection& TSqlSession::Connection() const {
    if (!Attached()) {
        throw EDatabaseError(kNotConnected);
    }
    return *connection_;
}

fb::TransactionOptions TSqlSession::WriteOptions() const {
    return fb::TransactionOptions::Write(lockTimeout_);
}

fb::TransactionOptions TSqlSession::SnapshotWrite() const {
    fb::TransactionOptions options = WriteOptions();
    options.Kind = fb::TransactionOptions::Snapshot;
    return options;
}

void TSqlSession::Begin(const fb::TransactionOptions& options) {
    fb::Connection& connection = Connection();
    if (transaction_) {
        throw EDatabaseError(QStringLiteral("Транзакция уже начата"));
    }
    transaction_ = std::make_unique<fb::Transaction>(connection, options);
}

void TSqlSession::Commit() {
    // Called for its check alone: without a connection this error comes before the one about a
    // missing transaction.
    Connection();
    if (!transaction_) {
        throw EDatabaseError(QStringLiteral("Нет активной транзакции"));
    }
    // A failed commit is rolled back when `ending` goes.
    std::unique_ptr<fb::Transaction> ending = std::move(transaction_);
    ending->Commit();
}

void TSqlSession::Rollback() {
    Connection();
    if (!transaction_) {
        throw EDatabaseError(QStringLiteral("Нет активной транзакции"));
    }
    std::unique_ptr<fb::Transaction> ending = std::move(transaction_);
    ending->Rollback();
}

void TSqlSession::StartReadSnapshot() {
    fb::Connection& connection = Connection();
    // Calls nest: two starts bring the depth to 2, the first end leaves the snapshot open at 1,
    // and the second drops it at 0. Only the first start creates a transaction.
    if (snapshotDepth_++ == 0) {
        try {
            snapshot_ = std::make_shared<fb::Transaction>(connection,
                                                          fb::TransactionOptions::ReadSnapshot());
        } catch (...) {
            // Undoes the count, so that the next start tries again instead of assuming a snapshot
            // exists.
            snapshotDepth_ = 0;
            throw;
        }
    }
}

void TSqlSession::EndReadSnapshot() {
    if (snapshotDepth_ == 0) {
        return;  // detached meanwhile
    }
    if (--snapshotDepth_ == 0) {
        // Read-only: ending it without a commit loses nothing.
        snapshot_.reset();
    }
}

// ---------------------------------------------------------------- statement cache

std::shared_ptr<fb::Statement> TStatementCache::Get(fb::Connection& connection,
                                                    fb::Transaction& transaction,
                                                    const QString& sql) {
    auto found = statements_.find(sql);
    // A cached statement is reused only when the cache is its sole holder and no cursor is open on
    // it; sharing it would let two users disturb each other's rows. A busy one stays cached, and
    // the caller gets a separate statement that is not stored.
    if (found != statements_.end() && !found.value()->CursorOpen() &&
        found.value().use_count() == 1) {
        return found.value();
    }
    auto statement = std::make_shared<fb::Statement>(connection, transaction, sql);
    if (found == statements_.end()) {
        statements_.insert(sql, statement);
    }
    return statement;
}

// ---------------------------------------------------------------- statement

TSqlStatement::TSqlStatement(TSqlSession& session, const QString& sql, TSqlAccess access,
                             TStatementCache* cache)
    : session_(&session), access_(access) {
    prepare(sql, cache);
}

// With explicit options the statement runs in a transaction of its own even while the session has
// one open.
TSqlStatement::TSqlStatement(TSqlSession& session, const QString& sql,
                             const fb::TransactionOptions& own)
    : session_(&session), access_(TSqlAccess::Write), ownOptions_(own) {
    prepare(sql, nullptr);
}

void TSqlStatement::prepare(const QString& sql, TStatementCache* cache) {
    fb::Connection& connection = session_->Connection();
    // Prepared in the transaction of its first run, so that one statement costs one
    // transaction.
    fb::Transaction& first = transaction();
    statement_ = cache ? cache->Get(connection, first, sql)
                       : std::make_shared<fb::Statement>(connection, first, sql);
    // Column descriptions are copied, so name lookups and scales do not depend on the cursor's
    // state.
    columns_.reserve(statement_->ColumnCount());
    for (int i = 0; i < statement_->ColumnCount(); ++i) {
        columns_.append(statement_->Column(i));
    }
    select_ = statement_->IsSelect();
}

// Goes through Finish, so an own transaction still open is committed, not rolled back. Errors stop
// here; a caller that must see a commit error calls Finish or EndOwn first, as TSqlResult does for
// statements that are not selects.
TSqlStatement::~TSqlStatement() {
    try {
        Finish();
    } catch (...) {
        // A read that cannot end cleanly has nothing left to keep.
    }
}

TSqlStatement::TSqlStatement(TSqlStatement&&) noexcept = default;
TSqlStatement& TSqlStatement::operator=(TSqlStatement&&) noexcept = default;

// Chooses in a fixed order: an own transaction when options were given, the session's open one, an
// own one already started, the session's snapshot for reads, and last a new own one. The choice is
// made again at each Exec, so a session transaction begun after the prepare is used from then on.
fb::Transaction& TSqlStatement::transaction() {
    if (ownOptions_) {
        if (!own_) {
            own_ = std::make_unique<fb::Transaction>(session_->Connection(), *ownOptions_);
        }
        return *own_;
    }
    if (fb::Transaction* open = session_->Transaction()) {
        return *open;
    }
    if (own_) {
        return *own_;
    }
    if (access_ == TSqlAccess::Read) {
        if (!snapshot_) {
            snapshot_ = session_->ReadSnapshot();
        }
        if (snapshot_) {
            return *snapshot_;
        }
    }
    fb::TransactionOptions options = session_->WriteOptions();
    if (access_ == TSqlAccess::Read) {
        options.ReadOnly = true;
        options.LockTimeout = 0;
    }
    own_ = std::make_unique<fb::Transaction>(session_->Connection(), options);
    return *own_;
}

void TSqlStatement::Exec(const QVariantList& values) {
    if (!statement_) {
        throw EDatabaseError(QStringLiteral("Запрос не подготовлен"));
    }
    // Running again drops the rows of the previous run and ends its own transaction.
    if (statement_->CursorOpen()) {
        Finish();
    }
    onRow_ = false;
    pendingRow_ = false;
    row_.clear();
    rowsAffected_ = 0;
    if (session_->Transaction() && own_) {
        // Left from the prepare: nothing ran in it.
        EndOwn();
    }
    // On an error only the statement's own transaction is rolled back; the session's explicit one
    // is left for its owner to end.
    try {
        statement_->BindAll(values);
        fb::Transaction& running = transaction();
        if (select_) {
            // Rows are fetched later, so the transaction stays open until Finish.
            statement_->Open(running);
            return;
        }
        pendingRow_ = statement_->Execute(running);
        rowsAffected_ = statement_->RowsAffected();
        // Read now: the values of BLOBs need the transaction.
        for (int i = 0; pendingRow_ && i < columns_.size(); ++i) {
            row_.append(statement_->Value(i));
        }
    } catch (...) {
        Abandon();
        throw;
    }
}

bool TSqlStatement::Fetch() {
    onRow_ = false;
    // Without a cursor there is at most one row, already copied by Exec; it is given once, and the
    // next call returns false.
    if (!select_) {
        onRow_ = pendingRow_;
        pendingRow_ = false;
        return onRow_;
    }
    if (!statement_ || !statement_->CursorOpen()) {
        return false;
    }
    try {
        onRow_ = statement_->Fetch();
    } catch (...) {
        Abandon();
        throw;
    }
    return onRow_;
}

void TSqlStatement::Finish() {
    onRow_ = false;
    pendingRow_ = false;
    // The cursor is closed before the transaction it reads in is ended.
    if (statement_ && statement_->CursorOpen()) {
        try {
            statement_->CloseCursor();
        } catch (const Exception&) {
            // Its transaction has ended meanwhile, and the cursor with it.
        }
    }
    EndOwn();
}

void TSqlStatement::EndOwn() {
    // Gives up this statement's share only; the snapshot ends when its last holder lets go.
    snapshot_.reset();
    if (own_) {
        // A failed commit is rolled back when `ending` goes.
        std::unique_ptr<fb::Transaction> ending = std::move(own_);
        ending->Commit();
    }
}

void TSqlStatement::Abandon() {
    own_.reset();  // rolled back
}

QVariant TSqlStatement::Value(int column) const {
    // Before the first Fetch, after the last row or for a column out of range the result is a null
    // value, not an error.
    if (!onRow_ || !inColumns(column)) {
        return QVariant();
    }
    // A select reads the live cursor; other statements use the saved copy, which stays readable
    // after their transaction has ended.
    return select_ ? statement_->Value(column) : row_.value(column);
}

QVariant TSqlStatement::DoubleValue(int column) const {
    const QVariant v = Value(column);
    return TScaledNumber::Holds(v) ? QVariant(v.value<TScaledNumber>().ToDouble()) : v;
}

TScaledNumber TSqlStatement::Exact(int column) const {
    const QVariant v = Value(column);
    if (TScaledNumber::Holds(v)) {
        return v.value<TScaledNumber>();
    }
    // A null gives zero at the column's scale, so callers that must tell the two apart ask IsNull.
    if (v.isNull()) {
        return TScaledNumber{0, inColumns(column) ? columns_[column].Scale : 0};
    }
    // Plain integers carry no scale: 42 becomes 42 with scale 0.
    return TScaledNumber{v.toLongLong(), 0};
}

bool TSqlStatement::IsNull(int column) const {
    return Value(column).isNull();
}

QString TSqlStatement::Sql() const {
    return statement_ ? statement_->Sql() : QString();
}

// Of several columns with the same name the first is found; -1 means there is none.
int TSqlStatement::ColumnIndex(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}
