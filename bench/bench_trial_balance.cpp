// One trial balance for a period, as a user's run would do it: open the ledger (embedded), read
// CircleBalanceList for the balance accounts, print the totals (summed exactly) and the time.
//   bench_trial_balance <ledger.fdb> <from yyyy-MM-dd> <to yyyy-MM-dd>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>

#include "bench/BenchSupport.h"
#include "platform/data/DataErrors.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 4) {
        out << "Использование: bench_trial_balance <ledger.fdb> <с ГГГГ-ММ-ДД> <по ГГГГ-ММ-ДД>\n";
        return 2;
    }
    // One timer serves both figures: the reading after attaching ends the opening time, the one
    // after the last row ends the trial balance.
    QElapsedTimer timer;
    timer.start();
    try {
        fb::Connection db;
        Bench::AttachLedger(db, QString::fromLocal8Bit(argv[1]));
        const QDate from = QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate);
        const QDate to = QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate);
        const qint64 opened = timer.nsecsElapsed();
        fb::ScaledNumber totals[6];
        const int rows = Bench::ReadAll(db, "SELECT * FROM CircleBalanceList(?, ?, 1, 'B')",
                                        {from, to}, [&](const fb::Statement& s) {
                                            // Columns 0 and 1 are skipped: column 2 goes to
                                            // totals[0] and column 7 to totals[5], the order in
                                            // which the opening, turnover and closing pairs are
                                            // printed.
                                            for (int i = 0; i < 6; ++i) {
                                                totals[i] = totals[i] + s.Scaled(2 + i);
                                            }
                                        });
        // Read before the totals are formatted or printed, so output does not count.
        const qint64 done = timer.nsecsElapsed();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Rescaling to hundredths happens only here, after the sum, so no row is rescaled before
        // it is added.
        const auto money = [](const fb::ScaledNumber& n) { return n.Rescaled(-2).ToString(); };
        out << QString("%1 accounts; opening %2 / %3, turnover %4 / %5, closing %6 / %7\n")
                   .arg(rows)
                   .arg(money(totals[0]), money(totals[1]), money(totals[2]), money(totals[3]),
                        money(totals[4]), money(totals[5]));
        // Nanoseconds become milliseconds: with opened at 40,000,000 and done at 190,000,000 the
        // line gives 40.0 and 150.0 ms.
        out << QString("open %1 ms, trial balance %2 ms, peak memory %3 MB\n")
                   .arg(opened / 1e6, 0, 'f', 1)
                   .arg((done - opened) / 1e6, 0, 'f', 1)
                   .arg(usage.ru_maxrss / 1024.0, 0, 'f', 1);
    } catch (const Exception& e) {
        out << e.message() << "\n";
        return 1;
    }
    return 0;
}
