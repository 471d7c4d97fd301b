#pragma once

#include <QDate>
#include <QString>
#include <functional>

// Generated ledgers for benchmarks: a chart of M balance accounts (about M/10 synthetic accounts,
// the rest their sub-accounts) and N transactions in documents of 1 to 5 transactions, spread
// over the previous and the current year; the current period is the current year. The same
// options give the same ledger. The cash account (the first sub-account of "Касса") takes part
// in a fifth of the entries and low-numbered accounts are busier than high-numbered ones.
//
// The rows are made on the server by PSQL blocks while the posting triggers are switched off;
// the turnover and document-amount rows are then built in one pass (REBUILD_TURNOVERS), equal
// to what posting row by row would have left.
namespace GeneratedLedger {

struct Options {
    qint64 transactions = 100000;
    int accounts = 200;
    quint32 seed = 1;
    QDate today = QDate::currentDate();
    // Transactions made by one server block (one commit each).
    int batch = 50000;
};

struct Result {
    qint64 transactions = 0;
    qint64 documents = 0;
    int accounts = 0;
    double seconds = 0;
    double Rate() const { return seconds > 0 ? transactions / seconds : 0; }
};

// Raises ERangeError with a Russian message for options out of range.
void CheckOptions(const Options& options);

// Creates the ledger file at `path` (which must not exist); removes it again when anything fails.
// `progress` is told the number of transactions made after each block.
Result Create(const QString& path, const Options& options,
              const std::function<void(qint64)>& progress = {});

// The number of the account that takes a fifth of the entries.
int CashAccount(const Options& options);

}  // namespace GeneratedLedger
