/*
 * Runs one statement on a Firebird connection and hands out its rows. The constructor picks the
 * transaction, binds the parameters and executes; a select then yields rows through next() and
 * keeps its transaction until finish(), while another statement has already run, and is committed
 * if the transaction is its own, when the constructor returns. Values can be read only after
 * next() has returned true. TStatementCache keeps prepared statements by SQL text for reuse.
 */
#include "platform/data/SqlResult.h"

#include "platform/data/Database.h"

// A cached statement is lent only when its cursor is closed and the cache is its sole owner;
// otherwise two results with the same SQL would share one cursor. While it is busy the caller gets
// a new statement that is not cached.
std::shared_ptr<fb::Statement> TStatementCache::Get(fb::Connection& connection,
                                                    fb::Transaction& transaction,
                                                    const QString& sql) {
    auto found = statements_.find(sql);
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

TSqlResult::TSqlResult(const Database& database, const QString& sql, const QVariantList& params,
                       TSqlAccess access, TStatementCache* cache) {
    fb::Connection& connection = database.Connection();
    fb::Transaction* transaction = database.CurrentTransaction();
    // The database's current transaction is preferred, then, for reads, its snapshot, and only
    // then one of the result's own.
    if (!transaction && access == TSqlAccess::Read && database.ReadSnapshot()) {
        snapshot_ = database.ReadSnapshot();
        transaction = snapshot_.get();
    }
    if (!transaction) {
        fb::TransactionOptions options = fb::TransactionOptions::Write(database.LockTimeout());
        if (access == TSqlAccess::Read) {
            options.ReadOnly = true;
            options.LockTimeout = 0;
        }
        own_ = std::make_unique<fb::Transaction>(connection, options);
        transaction = own_.get();
    }
    statement_ = cache ? cache->Get(connection, *transaction, sql)
                       : std::make_shared<fb::Statement>(connection, *transaction, sql);
    statement_->BindAll(params);
    columns_.reserve(statement_->ColumnCount());
    for (int i = 0; i < statement_->ColumnCount(); ++i) {
        columns_.append(statement_->Column(i));
    }
    select_ = statement_->IsSelect();
    if (select_) {
        statement_->Open(*transaction);
        return;
    }
    pendingRow_ = statement_->Execute(*transaction);
    rowsAffected_ = statement_->RowsAffected();
    if (own_) {
        // The row's values are read now: BLOBs need the transaction.
        if (pendingRow_) {
            QVariantList values;
            for (int i = 0; i < columns_.size(); ++i) {
                values.append(statement_->Value(i));
            }
            row_ = values;
        }
        // When Execute throws, this is not reached and own_ is destroyed uncommitted, which rolls
        // the work back.
        own_->Commit();
        own_.reset();
    }
}

TSqlResult::~TSqlResult() {
    try {
        finish();
    } catch (...) {
        // A read that cannot end cleanly has nothing left to keep.
    }
}

TSqlResult::TSqlResult(TSqlResult&&) noexcept = default;
TSqlResult& TSqlResult::operator=(TSqlResult&&) noexcept = default;

bool TSqlResult::isSelect() const {
    return select_;
}

// A statement other than a select yields its returned row, if it has one, on the first call only.
// After the last row of a select the cursor is closed, so further calls return false.
bool TSqlResult::next() {
    onRow_ = false;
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
        own_.reset();  // rolled back
        throw;
    }
    if (!onRow_) {
        finish();
    }
    return onRow_;
}

QVariant TSqlResult::exactValue(int column) const {
    if (!onRow_ || column < 0 || column >= columns_.size()) {
        return QVariant();
    }
    // row_ is filled when the result has committed its own transaction; otherwise the row is still
    // read from the statement.
    return select_ || row_.isEmpty() ? statement_->Value(column) : row_.value(column);
}

// Gives exact numbers as double, which can lose digits; exactValue keeps them.
QVariant TSqlResult::value(int column) const {
    QVariant v = exactValue(column);
    if (v.metaType() == QMetaType::fromType<fb::ScaledNumber>()) {
        return v.value<fb::ScaledNumber>().ToDouble();
    }
    return v;
}

int TSqlResult::indexOf(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// The cursor is closed before its transaction ends. This runs after the last row and again from
// the destructor, when own_ is already null and nothing is committed twice. A moved-from result
// has no statement, hence the check.
void TSqlResult::finish() {
    if (statement_ && select_) {
        statement_->CloseCursor();
    }
    if (own_) {
        own_->Commit();
        own_.reset();
    }
    snapshot_.reset();
}
