// The transactions grid's data set on a generated ledger (embedded):
//   bench_dataset <ledger.fdb> [runs]
// Opens TRANSACT by its key order filtered from the current period's start, reads the first
// screen, goes to the last record, applies a selective filter, and prints the median times and
// the peak memory of the process.

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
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
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"

namespace {

// Times successive steps on the TRANSACT table and collects one duration per step and run, from
// which the medians are printed at the end. A run drives one TTable directly, then a second one
// through a TDataSetModel as a view would, then opens the accounts query. The steps on a table
// share its cursor and must stay in order: the backward read needs the position Last leaves, and
// First then has a way to travel back. A separate loop afterwards times the data module opening
// the ledger.
QTextStream out(stdout);

using Bench::kScreen;
using Bench::Median;
using Bench::Ms;
using Bench::PeakMb;

// Steps from the current record for up to kScreen rows and asks for the display text of every
// field, so the cost of formatting is part of the measured time. The end test comes before each
// step: a set already at its end gives 0, and one with 12 rows left gives 12.
int ReadScreen(TDataSet& set, bool backwards) {
    int rows = 0;
    double sink = 0;
    for (; rows < kScreen && !(backwards ? set.Bof() : set.Eof()); ++rows) {
        for (TField* field : set.Fields()) {
            sink += field->DisplayText().size();
        }
        backwards ? set.Prior() : set.Next();
    }
    // The text lengths add up to zero or more, so the result is the row count; testing the sum
    // merely gives the texts read above a use.
    return sink < 0 ? -1 : rows;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_dataset <ledger.fdb> [runs]\n";
        return 2;
    }
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so "abc", "0" and "-3"
    // each mean one run and the vectors of times are not left empty.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    try {
        Database db;
        db.SetParams({QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[1])});
        db.Open(QStringLiteral("SYSDBA"), QString());
        QDate start;
        {
            // The inner block ends the life of this query before the timed loop starts.
            TSqlResult q = db.Run(
                QStringLiteral("SELECT P.REPDATE1, (SELECT COUNT(*) FROM TRANSACT) FROM MODULE M "
                               "JOIN PERIOD P ON P.PERID = M.PERIOD WHERE M.MODID = 'S'"));
            // The result stands before its first row until next() is called.
            q.next();
            start = q.value(0).toDate();
            out << "transactions: " << q.value(1).toLongLong() << ", period from "
                << start.toString(Qt::ISODate) << "\n";
        }
        // The filter strings below need the date as day, month, year: 1 March 2024 gives
        // TRDATE>='01.03.2024'. The ISO form above is for the printout only.
        const QString shortDate = start.toString(QStringLiteral("dd.MM.yyyy"));
        std::vector<double> open, last, back, filter, refresh, gridOpen, gridLast, accounts;
        int firstRows = 0, lastRows = 0, filterRows = 0, accountRows = 0;
        for (int run = 0; run < runs; ++run) {
            // A new table object for each run keeps rows held by the previous one out of the
            // figures; the connection is shared by the runs.
            TTable transact;
            transact.SetDatabase(&db);
            transact.SetTableName(QStringLiteral("TRANSACT"));
            transact.SetIndexFieldNames(QStringLiteral("TRDATE;TRID"));
            transact.SetFilter(QStringLiteral("TRDATE>='") + shortDate + QStringLiteral("'"));
            // Order and filter are in place before Open, so the timed opening already works on the
            // filtered set.
            transact.SetFiltered(true);
            open.push_back(Ms([&] {
                transact.Open();
                firstRows = ReadScreen(transact, false);
            }));
            // The cursor is on the last record here, so the screen has to be read backwards; a
            // forward read would meet the end at once.
            last.push_back(Ms([&] {
                transact.Last();
                lastRows = ReadScreen(transact, true);
            }));
            // Travels from about a screen above the last record, where the backward read stopped,
            // to the first.
            back.push_back(Ms([&] { transact.First(); }));
            refresh.push_back(Ms([&] { transact.Refresh(); }));
            filter.push_back(Ms([&] {
                // The filter is replaced while the table is open and Filtered is on, with no
                // reopening in between, so the time covers applying it and reading what it leaves.
                // Fewer rows than kScreen are counted when the filter matches less than a screen.
                transact.SetFilter(QStringLiteral("TRDATE>='") + shortDate +
                                   QStringLiteral("' AND DEBET=7001"));
                filterRows = ReadScreen(transact, false);
            }));
            transact.Close();

            // The same through a grid's model: rows as a view asks for them.
            TTable grid;
            grid.SetDatabase(&db);
            grid.SetTableName(QStringLiteral("TRANSACT"));
            grid.SetIndexFieldNames(QStringLiteral("TRDATE;TRID"));
            grid.SetFilter(QStringLiteral("TRDATE>='") + shortDate + QStringLiteral("'"));
            grid.SetFiltered(true);
            // The source and the model are declared after the table they lead to, so they are
            // destroyed before it.
            TDataSource source;
            source.SetDataSet(&grid);
            TDataSetModel model(&source);
            // Reads all columns of the rows from `from` up to a screen further, stopping at the
            // model's row count: with 10 rows in the model and `from` 0 it reads rows 0 to 9.
            auto showScreen = [&](int from) {
                double sink = 0;
                for (int row = from; row < std::min(model.rowCount(), from + kScreen); ++row) {
                    for (int column = 0; column < model.columnCount(); ++column) {
                        sink += model.data(model.index(row, column)).toString().size();
                    }
                }
                return sink;
            };
            gridOpen.push_back(Ms([&] {
                // The model is attached before the opening, so its own work on the newly opened
                // set falls within the timed span.
                grid.Open();
                showScreen(0);
            }));
            gridLast.push_back(Ms([&] {
                grid.Last();
                // Picks the first row so that the current one ends the screen: if a screen were 50
                // rows and the current row 999, rows 950 to 999 would be read. max keeps the start
                // at 0 when there is less than a screen.
                showScreen(std::max(0, model.CurrentRow() - kScreen + 1));
            }));
            grid.Close();

            // The accounts grid: a query on the server's account list, read whole.
            TQuery gridAcc;
            gridAcc.SetDatabase(&db);
            gridAcc.SetSQL(QStringLiteral("SELECT * FROM ListAllAcc ORDER BY Account"));
            accounts.push_back(Ms([&] { gridAcc.Open(); }));
            // Counting stays outside the timed span, which holds Open alone.
            accountRows = gridAcc.RecordCount();
            gridAcc.Close();
        }
        // The row counts come from the last run, since each run overwrites them, while the times
        // are medians over the runs.
        out << QStringLiteral("open filtered + first screen (%1 rows): %2 ms\n")
                   .arg(firstRows)
                   .arg(Median(open), 0, 'f', 1);
        out << QStringLiteral("last record + screen back (%1 rows): %2 ms\n")
                   .arg(lastRows)
                   .arg(Median(last), 0, 'f', 1);
        out << QStringLiteral("back to first: %1 ms\n").arg(Median(back), 0, 'f', 1);
        out << QStringLiteral("refresh: %1 ms\n").arg(Median(refresh), 0, 'f', 1);
        out << QStringLiteral("selective filter + first screen (%1 rows): %2 ms\n")
                   .arg(filterRows)
                   .arg(Median(filter), 0, 'f', 1);
        out << QStringLiteral(
                   "grid model: open + first screen: %1 ms, last record + its screen: %2 ms\n")
                   .arg(Median(gridOpen), 0, 'f', 1)
                   .arg(Median(gridLast), 0, 'f', 1);
        out << QStringLiteral("accounts grid (ListAllAcc, %1 rows): %2 ms\n")
                   .arg(accountRows)
                   .arg(Median(accounts), 0, 'f', 1);
        // The data module opens the whole ledger, as the open command does.
        std::vector<double> ledger;
        for (int run = 0; run < runs; ++run) {
            // A new data module per run means its data sets start closed each time. Connecting is
            // done before the clock starts, so only opening the data sets and setting the account
            // columns are measured.
            TDM1 dm;
            dm.Vesk->SetAliasName(QString());
            dm.Vesk->SetParams({QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[1])});
            dm.Vesk->Open(QStringLiteral("SYSDBA"), QString());
            ledger.push_back(Ms([&] {
                dm.OpenLedgerDataSets();
                dm.SetAccountColumns();
            }));
        }
        out << QStringLiteral("data module opens the ledger: %1 ms\n")
                   .arg(Median(ledger), 0, 'f', 1);
        // Taken last, so the peak covers both loops and not one particular step.
        out << QStringLiteral("peak memory: %1 MB\n").arg(PeakMb());
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
