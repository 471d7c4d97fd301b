// Times the ledger's server procedures on a generated ledger (embedded):
//   bench_procedures <ledger.fdb> [runs]
// Prints the median of the runs for each figure and the peak memory of the process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/data/DataErrors.h"

namespace {

QTextStream out(stdout);

// Returns the middle of the `runs` times; *rows keeps the count of the last run. `runs` must be at
// least 1, or the last line would index an empty vector; main sees to that. With an even number
// the upper of the two middle times is taken: for 4 runs index 2, the third smallest.
double medianMs(int runs, const std::function<int()>& work, int* rows) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        *rows = work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The median keeps one slow run, such as a first one with cold caches, from shifting the
    // figure: 90, 12, 11, 13 and 12 ms give 12.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Prepares, runs and reads a query to its end, as a report does.
int readAll(fb::Connection& db, const QString& sql, const QVariantList& params) {
    // Summing makes each column of each row be fetched and converted, not just stepped over.
    double sink = 0;
    const int rows = Bench::ReadAll(db, sql, params, [&](const fb::Statement& s) {
        for (int c = 0; c < s.ColumnCount(); ++c) {
            sink += s.Value(c).toDouble();
        }
    });
    // The result depends on sink, so the compiler cannot drop the sum and the conversions behind
    // it.
    return sink == -1.2345 ? -1 : rows;
}

void report(const QString& what, double ms, int rows, const QString& target) {
    out << QString("%1 %2 ms (%3 rows; target %4)\n")
               .arg(what, -58)
               .arg(ms, 9, 'f', 1)
               .arg(rows)
               .arg(target);
    // Shows each figure as soon as it is measured, while the next one is still running.
    out.flush();
}

void run(fb::Connection& db, int runs) {
    const QDate d1 = Bench::Scalar(db, "SELECT CUR_PERIOD_DATE('1') FROM RDB$DATABASE").toDate();
    const QDate d2 = Bench::Scalar(db, "SELECT CUR_PERIOD_DATE('2') FROM RDB$DATABASE").toDate();
    const int transactions = Bench::Scalar(db, "SELECT COUNT(*) FROM TRANSACT").toInt();
    const int accounts = Bench::Scalar(db, "SELECT COUNT(*) FROM ACCOUNT").toInt();
    // The busiest synthetic account: the family with the most debit entries.
    const int busiest =
        Bench::Scalar(db,
                      "SELECT FIRST 1 A.ONLYACC FROM TRANSACT T JOIN ACCOUNT A ON "
                      "A.ACCOUNT = T.DEBET GROUP BY A.ONLYACC ORDER BY COUNT(*) DESC")
            .toInt();
    // Counts entries, not transactions: the join matches an account on either side, so a
    // transaction whose debit and credit are two different accounts of this family gives two rows
    // and counts twice.
    const int busiestEntries =
        Bench::Scalar(db, QString("SELECT COUNT(*) FROM TRANSACT T JOIN ACCOUNT A "
                                  "ON A.ACCOUNT IN (T.DEBET, T.CREDIT) WHERE "
                                  "A.ONLYACC = %1")
                              .arg(busiest))
            .toInt();
    out << QString(
               "Ledger: %1 transactions, %2 accounts, period %3 .. %4; busiest account %5 "
               "(%6 entries); median of %7 runs\n")
               .arg(transactions)
               .arg(accounts)
               .arg(d1.toString(Qt::ISODate), d2.toString(Qt::ISODate))
               .arg(busiest)
               .arg(busiestEntries)
               .arg(runs);

    int rows = 0;
    double ms = medianMs(
        runs,
        [&] {
            return readAll(db, "SELECT * FROM CircleBalanceList(?, ?, 0, 'B')", {d1, d2});
        },
        &rows);
    report("CircleBalanceList, current period, balance accounts", ms, rows, "< 500 ms");

    ms = medianMs(
        runs,
        [&] {
            return readAll(db, "SELECT * FROM CalcBalance(?, ?, '1', '1')", {busiest, d2});
        },
        &rows);
    report("CalcBalance, Summary 1, busiest synthetic account", ms, rows, "< 20 ms");

    ms = medianMs(
        runs,
        [&] {
            return readAll(db, "SELECT * FROM AccJournals(?, ?, ?, '1', '0', '1', 'P', 11, 0, 0)",
                           {busiest, d1, d2});
        },
        &rows);
    report("AccJournals per date, journal-order, busiest account", ms, rows, "< 1000 ms");

    ms = medianMs(
        runs, [&] { return readAll(db, "SELECT * FROM ListAllAcc", {}); }, &rows);
    report("ListAllAcc, all rows", ms, rows, "< 200 ms");

    ms = medianMs(
        runs, [&] { return readAll(db, "SELECT * FROM ACCOUNT ORDER BY ACCOUNT", {}); }, &rows);
    report("ACCOUNT with its six balance columns, all rows", ms, rows, "< 200 ms");

    // ru_maxrss is in kilobytes on Linux, hence the division by 1024. It is the high-water mark of
    // the process, so it covers the setup queries and the measurements together.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << QString("Peak memory of the process: %1 MB\n").arg(usage.ru_maxrss / 1024.0, 0, 'f', 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out << "Использование: bench_procedures <ledger.fdb> [повторов]\n";
        return 2;
    }
    // Without the argument 5 runs are made. atoi gives 0 for text that is no number, and max
    // raises that and negative counts to 1, the least medianMs can work with.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    try {
        fb::Connection db;
        Bench::AttachLedger(db, QString::fromLocal8Bit(argv[1]));
        run(db, runs);
    } catch (const Exception& e) {
        out << e.message() << "\n";
        return 1;
    }
    return 0;
}
