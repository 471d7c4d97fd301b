#pragma once

// What the benchmarks share: timing, the median of runs, peak memory, a grid's screen, and
// plain statements on a ledger through the data layer's client (nothing above it is loaded).
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/data/fb/FbClient.h"

namespace Bench {

// Milliseconds the work takes.
inline double Ms(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's peak resident memory.
inline long PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// What a grid shows at once.
constexpr int kScreen = 40;

// A ledger file opened in this process as SYSDBA, as the benchmarks run.
inline void AttachLedger(fb::Connection& connection, const QString& path) {
    fb::ConnectOptions options;
    options.Path = path;
    options.User = QStringLiteral("SYSDBA");
    connection.Attach(options, QString());
}

// Prepares a select, runs it in a read-only snapshot of its own (as reports read) and reads it
// to its end, showing each row to `row`; the number of rows.
inline int ReadAll(fb::Connection& connection, const QString& sql, const QVariantList& params = {},
                   const std::function<void(const fb::Statement&)>& row = {}) {
    fb::Transaction transaction(connection, fb::TransactionOptions::ReadSnapshot());
    fb::Statement statement(connection, transaction, sql);
    statement.BindAll(params);
    statement.Open(transaction);
    int rows = 0;
    while (statement.Fetch()) {
        if (row) {
            row(statement);
        }
        ++rows;
    }
    transaction.Commit();
    return rows;
}

// The first column of the first row of a select (null when there is none); the rest is not
// read.
inline QVariant Scalar(fb::Connection& connection, const QString& sql,
                       const QVariantList& params = {}) {
    fb::Transaction transaction(connection, fb::TransactionOptions::ReadSnapshot());
    fb::Statement statement(connection, transaction, sql);
    statement.BindAll(params);
    statement.Open(transaction);
    const QVariant value = statement.Fetch() ? statement.Value(0) : QVariant();
    statement.CloseCursor();
    transaction.Commit();
    return value;
}

}  // namespace Bench
