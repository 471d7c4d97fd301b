// The cost of a document insert with the server's numbering, against the way workstations
// numbered before (read the type's last number, insert the number + 1 as typed), on a copy of a
// ledger (embedded, each insert committed on its own as a workstation posts):
//   bench_docnumbers <ledger.fdb> [documents]   documents per way (default 2000)
//   bench_docnumbers <ledger.fdb> workstations [n] [each]
//                      n workstations (default 8, one connection and thread each) saving `each`
//                      documents (default 500) of one type at once, numbered by the server;
//                      prints the time, the refused inserts and the numbers given twice
// The ways, side by side in one run:
//   bare       the numbering trigger switched off; a number sent as typed (the insert alone)
//   before     the numbering trigger switched off; LASTNUMBER read, the number + 1 sent as
//              typed (nothing kept LASTNUMBER then)
//   given      the number left NULL: the server gives it (an autonomous move of LASTNUMBER)
//   typed up   a whole number above LASTNUMBER typed: the server moves LASTNUMBER up
//   typed      a number that is not a whole number typed: LASTNUMBER is only read
// The documents stay in the ledger: run it on a copy.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/data/Database.h"

namespace {

QTextStream out(stdout);

fb::TransactionOptions posting() {
    return fb::TransactionOptions::Write(Database::kDefaultLockTimeout);
}

void run(fb::Connection& db, const QString& sql) {
    fb::Transaction t(db, posting());
    fb::Statement s(db, t, sql);
    s.Execute(t);
    t.Commit();
}

int firstType(fb::Connection& db) {
    int type = 0;
    Bench::ReadAll(db, "SELECT MIN(DOCTID) FROM DOCTYPE", {},
                   [&](const fb::Statement& s) { type = s.Value(0).toInt(); });
    return type;
}

// One document in a transaction of its own; `number` null: the server numbers it.
void insert(fb::Connection& db, int type, const QVariant& number, bool readLast) {
    fb::Transaction t(db, posting());
    QVariant sent = number;
    if (readLast) {
        fb::Statement last(db, t, "SELECT LASTNUMBER FROM DOCTYPE WHERE DOCTID = ?");
        last.Bind(0, type);
        last.Open(t);
        const qint64 n = last.Fetch() && !last.IsNull(0) ? qint64(last.Value(0).toDouble()) : 0;
        last.CloseCursor();
        sent = QString::number(n + 1);
    }
    fb::Statement s(db, t,
                    "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (?, ?, ?) "
                    "RETURNING DOCID");
    s.Bind(0, type);
    s.Bind(1, sent);
    s.Bind(2, QDate(2026, 3, 31));
    s.Execute(t);
    t.Commit();
}

// Workstations saving documents of one type at the same moment.
int workstations(const QString& path, int count, int each) {
    int type = 0;
    qint64 lastBefore = 0;
    {
        fb::Connection db;
        Bench::AttachLedger(db, path);
        type = firstType(db);
        Bench::ReadAll(db,
                       "SELECT CAST(COALESCE(LASTNUMBER, 0) AS BIGINT) FROM DOCTYPE WHERE "
                       "DOCTID = ?",
                       {type},
                       [&](const fb::Statement& s) { lastBefore = s.Value(0).toLongLong(); });
    }
    std::vector<std::unique_ptr<fb::Connection>> connections;
    for (int i = 0; i < count; ++i) {
        connections.push_back(std::make_unique<fb::Connection>());
        Bench::AttachLedger(*connections.back(), path);
    }
    std::vector<QStringList> given(count);
    std::atomic<int> refused{0};
    std::atomic<int> ready{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            ++ready;
            while (ready.load() < count) {
                QThread::yieldCurrentThread();
            }
            fb::Connection& db = *connections[i];
            for (int k = 0; k < each; ++k) {
                try {
                    fb::Transaction t(db, posting());
                    fb::Statement s(db, t,
                                    "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (?, NULL, "
                                    "?) RETURNING NUMBER");
                    s.Bind(0, type);
                    s.Bind(1, QDate(2026, 3, 31));
                    s.Execute(t);
                    given[i] << s.Value(0).toString();
                    t.Commit();
                } catch (const std::exception&) {
                    ++refused;
                }
            }
        }));
    }
    QElapsedTimer timer;
    timer.start();
    for (auto& t : threads) {
        t->start();
    }
    for (auto& t : threads) {
        t->wait();
    }
    const double seconds = timer.elapsed() / 1000.0;
    QSet<QString> distinct;
    int all = 0;
    for (const QStringList& numbers : given) {
        all += int(numbers.size());
        for (const QString& n : numbers) {
            distinct.insert(n);
        }
    }
    qint64 lastAfter = 0;
    Bench::ReadAll(*connections[0],
                   "SELECT CAST(LASTNUMBER AS BIGINT) FROM DOCTYPE WHERE DOCTID = ?", {type},
                   [&](const fb::Statement& s) { lastAfter = s.Value(0).toLongLong(); });
    out << QString(
               "%1 workstations: %2 documents in %3 s (%4 ms each), refused %5, numbers given "
               "twice %6, last number moved by %7\n")
               .arg(count)
               .arg(all)
               .arg(seconds, 0, 'f', 2)
               .arg(all ? seconds * 1000 / all : 0.0, 0, 'f', 3)
               .arg(refused.load())
               .arg(all - int(distinct.size()))
               .arg(lastAfter - lastBefore);
    return refused.load() == 0 && all == int(distinct.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "bench_docnumbers <ledger.fdb> [documents]\n";
        return 2;
    }
    if (args.size() > 2 && args[2] == QLatin1String("workstations")) {
        return workstations(args[1], args.size() > 3 ? args[3].toInt() : 8,
                            args.size() > 4 ? args[4].toInt() : 500);
    }
    const int count = args.size() > 2 ? args[2].toInt() : 2000;
    fb::Connection db;
    Bench::AttachLedger(db, args[1]);
    const int type = firstType(db);
    const QVariant none(QMetaType::fromType<QString>());
    struct Way {
        const char* name;
        bool withoutTrigger;
        std::function<void(int)> one;
    };
    qint64 up = 1000000;
    const Way ways[] = {
        {"bare", true, [&](int i) { insert(db, type, QString("А-%1").arg(i), false); }},
        {"before", true, [&](int) { insert(db, type, none, true); }},
        {"given", false, [&](int) { insert(db, type, none, false); }},
        {"typed up", false, [&](int) { insert(db, type, QString::number(++up), false); }},
        {"typed", false, [&](int i) { insert(db, type, QString("Б-%1").arg(i), false); }},
    };
    for (const Way& way : ways) {
        const bool before = way.withoutTrigger;
        if (before) {
            run(db, "ALTER TRIGGER DOCUMENT_NUMBER INACTIVE");
        }
        for (int i = 0; i < 50; ++i) {
            way.one(i);  // warming up
        }
        const double ms = Bench::Ms([&] {
            for (int i = 0; i < count; ++i) {
                way.one(i);
            }
        });
        if (before) {
            run(db, "ALTER TRIGGER DOCUMENT_NUMBER ACTIVE");
        }
        out << QString("%1: %2 documents, %3 ms each\n")
                   .arg(QString::fromLatin1(way.name), 9)
                   .arg(count)
                   .arg(ms / count, 0, 'f', 3);
        out.flush();
    }
    return 0;
}
