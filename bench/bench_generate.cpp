// Loading speed of the generated ledger:
//   bench_generate <new ledger.fdb> [transactions] [accounts] [seed]
// Defaults: 1,000,000 transactions on 2,000 accounts. Prints the rate in transactions/s.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "ledger/GeneratedLedger.h"
#include "platform/core/Exceptions.h"

// Creates a ledger file with GeneratedLedger::Create, printing progress from its callback as the
// transactions go in, then the totals, the rate and the peak memory. Arguments left out fall back
// to defaults, and an Exception during creation ends the program with code 1.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_generate <new ledger.fdb> [transactions] [accounts] [seed]\n";
        return 2;
    }
    GeneratedLedger::Options o;
    // toLongLong, toInt and toUInt give 0 for text that is not a number, so the defaults apply to
    // missing arguments only.
    o.transactions = args.size() > 2 ? args[2].toLongLong() : 1000000;
    o.accounts = args.size() > 3 ? args[3].toInt() : 2000;
    o.seed = args.size() > 4 ? args[4].toUInt() : 1;
    try {
        QElapsedTimer clock;
        clock.start();
        const GeneratedLedger::Result r = GeneratedLedger::Create(args[1], o, [&](qint64 done) {
            out << "  " << done << " transactions at "
                << QString::number(clock.elapsed() / 1000.0, 'f', 1) << " s\n";
            // Without the flush the progress lines would wait in the stream's buffer.
            out.flush();
        });
        // Read after the creation, because ru_maxrss is the highest use so far. Linux reports it
        // in kilobytes: 204800 is printed as 200 MB.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        out << "transactions " << r.transactions << ", documents " << r.documents << ", accounts "
            << r.accounts << "\n";
        out << "time " << QString::number(r.seconds, 'f', 2) << " s, rate " << qRound64(r.Rate())
            << " transactions/s, peak memory " << usage.ru_maxrss / 1024 << " MB\n";
    } catch (const Exception& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
