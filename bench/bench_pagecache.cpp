// Posting transactions through the data layer (a TRANSACT table, Append and Post, the ledger's
// triggers on) at two sizes of the page cache: 2,048 pages (the engine's default) and 16,384.
// The embedded engine takes the cache size from the database's header, so each run works on a
// copy of the ledger whose header gfix set; the copies also write asynchronously, as the
// generator loads, so that the figures show the cache rather than the disk's flushes. Each
// posting copies the accounts, date and document of one of the ledger's first 100,000
// transactions, so that documents grow by a row or so each, as in daily work. The table is in the
// order of the transactions window unless the third argument names another ("TRID"). First it
// shows the page cache a ledger made by vesk-admin gets.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

#include "bench/BenchPosting.h"
#include "bench/BenchSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"

namespace {

QTextStream out(stdout);

void gfix(const QString& path, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("gfix"), args + QStringList{path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        throw Exception("gfix " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()));
    }
}

void run(const QString& ledger, int pages, int count, const QString& order) {
    QTemporaryDir dir(QDir::tempPath() + "/bench-posting-XXXXXX");
    const QString path = dir.filePath("ledger.fdb");
    if (!QFile::copy(ledger, path)) {
        throw Exception("cannot copy " + ledger);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    gfix(path, {"-buffers", QString::number(pages)});
    gfix(path, {"-write", "async"});

    Database db;
    db.SetParams({"SERVER NAME=" + path});
    db.Open("SYSDBA", QString());
    const std::vector<Bench::PostingSample> samples = Bench::ReadPostingSamples(db);
    if (samples.empty()) {
        throw Exception("the ledger has no transactions to copy the accounts of");
    }
    TSqlResult cache = db.Run(
        "SELECT MON$PAGE_BUFFERS, (SELECT COUNT(*) FROM TRANSACT) FROM "
        "MON$DATABASE");
    cache.next();
    out << "page cache " << cache.value(0).toInt() << " pages, " << cache.value(1).toLongLong()
        << " transactions before, order " << order << "\n";
    cache.finish();
    out.flush();

    Bench::PostCopies(db, samples, count, order, out);
}

// The cache a new ledger's header asks for, as the engine reads it: a ledger made by
// vesk-admin beside this program, opened by its first user.
void newLedgerCache() {
    QTemporaryDir dir(QDir::tempPath() + "/bench-newledger-XXXXXX");
    const QString path = dir.filePath("new.fdb");
    QProcess admin;
    admin.start(QCoreApplication::applicationDirPath() + "/vesk-admin",
                {"create", path, "--empty"});
    if (!admin.waitForFinished(-1) || admin.exitCode() != 0) {
        throw Exception("vesk-admin create: " + QString::fromLocal8Bit(admin.readAll()));
    }
    Database db;
    db.SetParams({"SERVER NAME=" + path});
    db.Open("SYSDBA", QString());
    TSqlResult r = db.Run("SELECT MON$PAGE_BUFFERS, MON$PAGE_SIZE FROM MON$DATABASE");
    r.next();
    out << "a new ledger (vesk-admin create --empty): page cache " << r.value(0).toInt()
        << " pages of " << r.value(1).toInt() / 1024 << " KB\n";
    r.finish();
    out.flush();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_pagecache <ledger.fdb> [transactions] [key order]\n";
        return 2;
    }
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    // The transactions window's order by default (its descending index serves the page before).
    const QString order =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("TRDATE;TRID");
    try {
        newLedgerCache();
        for (int pages : {2048, 16384}) {
            run(QString::fromLocal8Bit(argv[1]), pages, count, order);
        }
        out << "peak memory: " << Bench::PeakMb() << " MB\n";
    } catch (const std::exception& e) {
        out << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
