/*
 * Runs a statement as soon as the object is made and ends its own transaction as early as its kind
 * allows.
 */
#include "platform/data/SqlResult.h"

TSqlResult::TSqlResult(const Database& database, const QString& sql, const QVariantList& params,
                       TSqlAccess access, TStatementCache* cache)
    : statement_(database.Session(), sql, access, cache) {
    statement_.Exec(params);
    if (!statement_.IsSelect()) {
        statement_.EndOwn();
    }
}

TSqlResult::~TSqlResult() = default;
TSqlResult::TSqlResult(TSqlResult&&) noexcept = default;
TSqlResult& TSqlResult::operator=(TSqlResult&&) noexcept = default;

bool TSqlResult::next() {
    const bool onRow = statement_.Fetch();
    // Exhausting a select ends its transaction here; other statements ended theirs in the
    // constructor.
    if (!onRow && statement_.IsSelect()) {
        statement_.Finish();
    }
    return onRow;
}
