// The accounts window's tree clicks on a generated ledger (embedded):
//   bench_treeclick <ledger.fdb> [clicks]
// Opens the data module's accounts grid query GridAcc (ListAllAcc, read whole) with a grid model
// on it, then clicks through the tree as the accounts window does: each click switches the
// filter off, sets the node's filter and switches it on again, and the grid shows its first
// screen. Prints the median and the slowest click, the open, and the peak memory.

#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

#include "bench/BenchSupport.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"

namespace {

QTextStream out(stdout);

using Bench::kScreen;
using Bench::Median;
using Bench::Ms;
using Bench::PeakMb;

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_treeclick <ledger.fdb> [clicks]\n";
        return 2;
    }
    const int clicks = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    try {
        TDM1 dm;
        dm.Vesk->SetAliasName(QString());
        dm.Vesk->SetParams({QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[1])});
        dm.Vesk->Open(QStringLiteral("SYSDBA"), QString());
        TQuery* grid = dm.GridAcc;
        const double open = Ms([&] {
            dm.OpenLedgerDataSets();
            dm.SetAccountColumns();
        });
        TDataSource source;
        source.SetDataSet(grid);
        TDataSetModel model(&source);

        // The synthetic balance accounts, the tree's account nodes.
        std::vector<int> accounts;
        for (grid->First(); !grid->Eof(); grid->Next()) {
            const int account = grid->FieldByName(QStringLiteral("ACCOUNT"))->AsInteger();
            if (account == grid->FieldByName(QStringLiteral("ONLYACC"))->AsInteger() &&
                account < 100000000) {
                accounts.push_back(account);
            }
        }
        if (accounts.empty()) {
            out << "error: the ledger has no balance accounts\n";
            return 1;
        }
        out << "accounts: " << grid->RecordCount()
            << ", synthetic balance accounts: " << accounts.size() << "\n";

        double sink = 0;
        auto showScreen = [&] {
            for (int row = 0; row < std::min(model.rowCount(), kScreen); ++row) {
                for (int column = 0; column < model.columnCount(); ++column) {
                    sink += model.data(model.index(row, column)).toString().size();
                }
            }
        };
        auto click = [&](const QString& filter) {
            grid->SetFiltered(false);
            grid->SetFilter(filter);
            grid->SetFiltered(true);
            showScreen();
        };
        std::vector<double> times;
        int shown = 0;
        for (int i = 0; i < clicks; ++i) {
            // Every fifth click goes back to the branch's root node, as users do.
            const QString filter = i % 5 == 4
                                       ? QStringLiteral("(ACCOUNT<100000000)")
                                       : QStringLiteral("[ONLYACC]=%1 AND(ACCOUNT<100000000)")
                                             .arg(accounts[size_t(i) % accounts.size()]);
            times.push_back(Ms([&] { click(filter); }));
            shown += grid->RecordCount();
        }
        out << QStringLiteral("open GridAcc with the ledger's data sets: %1 ms\n")
                   .arg(open, 0, 'f', 1);
        out << QStringLiteral(
                   "tree click (filter off, set, on; first screen), %1 clicks, %2 "
                   "records shown on average: median %3 ms, slowest %4 ms\n")
                   .arg(clicks)
                   .arg(shown / clicks)
                   .arg(Median(times), 0, 'f', 2)
                   .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 2);
        out << QStringLiteral("peak memory: %1 MB\n").arg(PeakMb());
        return sink < 0 ? 1 : 0;
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
}
