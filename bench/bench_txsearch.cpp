// The transaction searches through the data layer as the transactions window runs them (a
// TRANSACT table in the date order TRDATE;TRID with the filter the search builds):
//   bench_txsearch <ledger.fdb> [version] [runs]
// With a version (1.1.19, 1.1.20) the ledger is first moved up to it by the upgrade scripts beside
// the program, in place: give it a copy (the scripts' copy of the ledger before the move is
// removed). Per search: the table opened with the filter and its first screen read, the next
// screen, the last record and the screen before it; the median of the runs (5). Searches: one
// account over a quarter, an amount range, a wide amount range, an exact amount, all over every
// period.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <vector>

#include "bench/BenchSupport.h"
#include "ledger/ScriptUpgrade.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"

namespace {

QTextStream out(stdout);

using Bench::kScreen;
using Bench::Median;
using Bench::Ms;

QVariant scalar(Database& db, const QString& sql) {
    TSqlResult r = db.Run(sql, {}, TSqlAccess::Read);
    return r.next() ? r.value(0) : QVariant();
}

// Moves the ledger through the shipped scripts until it has `version`.
void upgradeTo(const QString& path, const QString& version) {
    for (const char* step : {"1.1.16", "1.1.17", "1.1.18", "1.1.19", "1.1.20"}) {
        const QString held = [&] {
            Database db;
            db.SetParams({"SERVER NAME=" + path});
            db.Open("SYSDBA", QString());
            return scalar(db, "SELECT TRIM(VERSION) FROM R_VERSION").toString();
        }();
        if (ScriptUpgrade::CompareVersions(held, version) >= 0) {
            return;
        }
        if (ScriptUpgrade::CompareVersions(held, step) >= 0) {
            continue;
        }
        const QString script =
            QCoreApplication::applicationDirPath() + "/upgrade/" + QString(step) + ".rSql";
        double ms = 0;
        ScriptUpgrade::Result moved;
        ms = Ms([&] {
            moved =
                ScriptUpgrade::Apply(path, "SYSDBA", QString(), ScriptUpgrade::ReadFile(script));
        });
        if (!moved.backup.isEmpty() && !QFile::remove(moved.backup)) {
            throw Exception("cannot remove " + moved.backup);
        }
        out << "moved " << moved.oldVersion << " -> " << moved.newVersion << " in "
            << QString::number(ms / 1000, 'f', 1) << " s (with the copy before it)\n";
        out.flush();
    }
}

int readScreen(TDataSet& set, bool backwards) {
    int rows = 0;
    double sink = 0;
    for (; rows < kScreen && !(backwards ? set.Bof() : set.Eof()); ++rows) {
        for (TField* field : set.Fields()) {
            sink += field->DisplayText().size();
        }
        backwards ? set.Prior() : set.Next();
    }
    return sink < 0 ? -1 : rows;
}

struct Search {
    QString name;
    QString filter;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_txsearch <ledger.fdb> [version] [runs]\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString version = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    try {
        if (!version.isEmpty()) {
            upgradeTo(path, version);
        }
        Database db;
        db.SetParams({"SERVER NAME=" + path});
        db.Open("SYSDBA", QString());
        const QString held = scalar(db, "SELECT TRIM(VERSION) FROM R_VERSION").toString();
        const qint64 count = scalar(db, "SELECT COUNT(*) FROM TRANSACT").toLongLong();
        const bool indexed = scalar(db,
                                    "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                                    "'IX_TRANSACT_AMOUNT'")
                                 .toInt() > 0;
        // The busiest debit account and a quarter in the middle of the ledger's dates; an amount
        // that is there (the middle transaction's).
        const QString account =
            scalar(db,
                   "SELECT FIRST 1 DEBET FROM TRANSACT WHERE DEBET IS NOT NULL GROUP BY DEBET "
                   "ORDER BY COUNT(*) DESC")
                .toString();
        const QDate from = scalar(db, "SELECT MIN(TRDATE) FROM TRANSACT").toDate().addMonths(3);
        const QDate to = from.addMonths(3).addDays(-1);
        const QString amount =
            scalar(db, QString("SELECT AMOUNT FROM TRANSACT WHERE TRID = %1").arg(count / 2))
                .toString();
        out << "structure " << held << ", " << count << " transactions, amount index "
            << (indexed ? "there" : "absent") << "\n";
        const auto day = [](const QDate& d) { return d.toString(Qt::ISODate); };
        const std::vector<Search> searches = {
            {"account " + account + " over " + day(from) + ".." + day(to),
             "(TRDATE>='" + day(from) + "')AND(TRDATE<='" + day(to) + "')AND(DEBET=" + account +
                 ")"},
            {"amounts 500..510", "(AMOUNT>=500)AND(AMOUNT<=510)"},
            {"amounts 100..10000", "(AMOUNT>=100)AND(AMOUNT<=10000)"},
            {"amounts 100..90000", "(AMOUNT>=100)AND(AMOUNT<=90000)"},
            {"amount " + amount, "(AMOUNT=" + amount + ")"},
        };
        for (const Search& search : searches) {
            std::vector<double> open, next, last;
            int firstRows = 0, nextRows = 0, lastRows = 0;
            for (int run = 0; run < runs; ++run) {
                TTable transact;
                transact.SetDatabase(&db);
                transact.SetTableName("TRANSACT");
                transact.SetIndexFieldNames("TRDATE;TRID");
                transact.SetFilter(search.filter);
                transact.SetFiltered(true);
                open.push_back(Ms([&] {
                    transact.Open();
                    firstRows = readScreen(transact, false);
                }));
                next.push_back(Ms([&] { nextRows = readScreen(transact, false); }));
                last.push_back(Ms([&] {
                    transact.Last();
                    lastRows = readScreen(transact, true);
                }));
                transact.Close();
            }
            out << search.name << " " << search.filter << "\n"
                << QString(
                       "  open + first screen (%1 rows): %2 ms; next screen (%3 rows): %4 "
                       "ms; last + screen back (%5 rows): %6 ms\n")
                       .arg(firstRows)
                       .arg(Median(open), 0, 'f', 1)
                       .arg(nextRows)
                       .arg(Median(next), 0, 'f', 1)
                       .arg(lastRows)
                       .arg(Median(last), 0, 'f', 1);
            out.flush();
        }
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
