// Postings through the ledger's triggers, as workstations make them (embedded, one connection per
// workstation, each posting committed on its own):
//   bench_posting <ledger.fdb> fresh [postings]          postings (default 100000) to random
//                                                        accounts in the current period
//   bench_posting <ledger.fdb> document [rows]           rows (default 15000) into one new document
//   bench_posting <ledger.fdb> workstations [n] [each]   n workstations (default 8) posting `each`
//                                                        rows (default 500) into one document
// Prints the time, the refused postings, and checks the document amount against its rows.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/data/DataErrors.h"
#include "platform/data/Database.h"

namespace {

// Posts rows into TRANSACT through Poster objects, each with its own connection, and commits every
// row separately. The three benchmarks differ in how the rows spread: over many small documents,
// into one document from one connection, or into one document from several threads at once. The
// last two add up the cents of the accepted rows and compare the sum with the document's amount
// read back from the database. A refused row is counted and its message kept, and any refusal
// makes the exit code 1.
QTextStream out(stdout);

// The balance accounts that take entries: those without sub-accounts of their own.
std::vector<int> leaves(fb::Connection& db) {
    std::vector<int> result;
    // An account is dropped when another one names it in ONLYACC; one that names only itself
    // stays. If 1001 names 10, then 10 is left out and 1001 kept. The fixed order makes a given
    // seed pick the same accounts on an unchanged ledger.
    Bench::ReadAll(db,
                   "SELECT A.ACCOUNT FROM ACCOUNT A WHERE A.ACCOUNT < 100000000 AND NOT EXISTS "
                   "(SELECT 1 FROM ACCOUNT S WHERE S.ONLYACC = A.ACCOUNT AND S.ACCOUNT <> "
                   "A.ACCOUNT) ORDER BY A.ACCOUNT",
                   {}, [&](const fb::Statement& s) { result.push_back(s.Value(0).toInt()); });
    return result;
}

// A workstation's post: a short read-committed transaction that waits for a locked record the
// profiles' default time, as the data layer posts.
fb::TransactionOptions posting() {
    return fb::TransactionOptions::Write(Database::kDefaultLockTimeout);
}

// Adds a document of the lowest type and returns the DOCID the server gave it. The commit matters
// to the callers: rows posted later, in other transactions and from other connections, refer to
// this document.
int newDocument(fb::Connection& db, const QDate& date) {
    fb::Transaction t(db, posting());
    fb::Statement insert(db, t,
                         "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES ((SELECT "
                         "MIN(DOCTID) FROM DOCTYPE), 'bench', ?) RETURNING DOCID");
    insert.Bind(0, date);
    insert.Execute(t);
    const int id = insert.Value(0).toInt();
    t.Commit();
    return id;
}

// One workstation: connection, accounts, random generator, statement and errors are its own, so
// threads that use different posters share none of these. The statement is declared after the
// connection and is therefore destroyed before it.
struct Poster {
    fb::Connection db;
    std::vector<int> accounts;
    QRandomGenerator random;
    // Prepared once, run in every posting's own transaction.
    std::unique_ptr<fb::Statement> insert;
    QStringList errors;

    Poster(const QString& path, quint32 seed) : random(seed) {
        Bench::AttachLedger(db, path);
        accounts = leaves(db);
        // This transaction serves only to prepare the statement. The statement outlives it, and
        // post() runs it in a new transaction every time.
        fb::Transaction t(db, posting());
        insert = std::make_unique<fb::Statement>(db, t,
                                                 "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, "
                                                 "AMOUNT, DOCUMENT) VALUES (?, ?, ?, ?, ?)");
        t.Commit();
    }
    // One posting committed on its own; false when the server refused it.
    bool post(const QDate& date, int document, qint64 cents) {
        const int debit = accounts[random.bounded(int(accounts.size()))];
        int credit = accounts[random.bounded(int(accounts.size()))];
        if (credit == debit) {
            credit = accounts[(random.bounded(int(accounts.size()) - 1) + 1) % accounts.size()];
        }
        try {
            fb::Transaction t(db, posting());
            // Cents are multiplied by 100 because the currency value counts ten-thousandths: 12345
            // cents become 1234500, which is 123.45.
            insert->BindAll(
                {date, debit, credit, QVariant::fromValue(fb::Currency(cents * 100)), document});
            insert->Execute(t);
            t.Commit();
            return true;
        } catch (const EDBEngineError& e) {
            // The transaction object has already gone out of scope uncommitted when this is
            // reached. Only errors from the database engine count as refusals; other exceptions
            // pass on to the caller.
            errors << e.message();
            return false;
        }
    }
};

// Posted amounts are whole cents: the expected document amount is exact.
qint64 amountCents(QRandomGenerator& random) {
    // The upper bound is exclusive, so the result lies between 100 and 9999999 cents, that is 1.00
    // to 99999.99.
    return 100 + random.bounded(9999900);
}

qint64 documentCents(fb::Connection& db, int document) {
    // Rescaling to two decimals and taking the units gives whole cents, 123.45 as 12345, so the
    // comparison with the expected sum involves no floating-point rounding.
    return Bench::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = ?", {document})
        .value<fb::ScaledNumber>()
        .Rescaled(-2)
        .Units;
}

double peakMb() {
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int fresh(const QString& path, int postings) {
    Poster p(path, 7);
    const QDate d1 = Bench::Scalar(p.db, "SELECT CUR_PERIOD_DATE('1') FROM RDB$DATABASE").toDate();
    const QDate today = QDate::currentDate();
    // Both end days count: from 1 March to 10 March is 9 days apart, so 10. The lower limit of 1
    // covers a period that starts after today.
    const int days = std::max<qint64>(1, d1.daysTo(today) + 1);
    QElapsedTimer timer;
    timer.start();
    int refused = 0;
    int document = 0;
    for (int i = 0; i < postings; ++i) {
        // Documents of five entries, dated over the current period up to today.
        const QDate date = d1.addDays((qint64(i) * days) / postings);
        if (i % 5 == 0) {
            // Creating the documents happens within the timed loop, so the rate printed below
            // includes one extra insert and commit for every five postings.
            document = newDocument(p.db, date);
        }
        refused += p.post(date, document, amountCents(p.random)) ? 0 : 1;
        if ((i + 1) % 20000 == 0) {
            out << QString("  %1 postings, %2 s\n").arg(i + 1).arg(timer.elapsed() / 1000.0);
            out.flush();
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    out << QString("fresh postings: %1 in %2 s (%3 postings/s), refused %4\n")
               .arg(postings)
               .arg(seconds, 0, 'f', 2)
               .arg(qRound(postings / seconds))
               .arg(refused);
    if (!p.errors.isEmpty()) {
        out << "first refusal: " << p.errors.first() << "\n";
    }
    out << QString("turnover rows now: %1\n")
               .arg(Bench::Scalar(p.db, "SELECT COUNT(*) FROM ACC_TURN").toLongLong());
    return refused == 0 ? 0 : 1;
}

int oneDocument(const QString& path, int rows) {
    Poster p(path, 11);
    const QDate date = QDate::currentDate();
    const int document = newDocument(p.db, date);
    QElapsedTimer timer;
    timer.start();
    qint64 expected = 0;
    int refused = 0;
    for (int i = 0; i < rows; ++i) {
        const qint64 cents = amountCents(p.random);
        // Only accepted rows enter the expected sum, so the check of the amount still holds when
        // some rows are refused.
        if (p.post(date, document, cents)) {
            expected += cents;
        } else {
            ++refused;
        }
        if ((i + 1) % 5000 == 0) {
            out << QString("  %1 rows, %2 s\n").arg(i + 1).arg(timer.elapsed() / 1000.0);
            out.flush();
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    // The reading of the amount has its own timer, in nanoseconds, because a single read can take
    // less than the millisecond the other timer counts in.
    QElapsedTimer read;
    read.start();
    const qint64 amount = documentCents(p.db, document);
    const double readMs = read.nsecsElapsed() / 1e6;
    out << QString(
               "one document: %1 rows in %2 s (%3 rows/s), refused %4; its amount %5 (%6), "
               "read in %7 ms; peak memory %8 MB\n")
               .arg(rows)
               .arg(seconds, 0, 'f', 2)
               .arg(qRound(rows / seconds))
               .arg(refused)
               .arg(amount == expected ? "exact" : "WRONG")
               .arg(double(amount) / 100.0, 0, 'f', 2)
               .arg(readMs, 0, 'f', 2)
               .arg(peakMb(), 0, 'f', 1);
    if (!p.errors.isEmpty()) {
        out << "first refusal: " << p.errors.first() << "\n";
    }
    return refused == 0 && amount == expected ? 0 : 1;
}

int workstations(const QString& path, int count, int each) {
    int document = 0;
    {
        // This connection is closed at the end of the block, before the workstations attach; the
        // committed document stays visible to them.
        fb::Connection db;
        Bench::AttachLedger(db, path);
        document = newDocument(db, QDate::currentDate());
    }
    std::vector<std::unique_ptr<Poster>> posters;
    for (int i = 0; i < count; ++i) {
        // Connecting, reading the accounts and preparing the statement all happen here, before the
        // clock starts. Different seeds give the workstations different sequences of accounts and
        // amounts.
        posters.push_back(std::make_unique<Poster>(path, 100 + i));
    }
    // The threads add to these three counters at the same time, so they are atomic.
    std::atomic<qint64> expected{0};
    std::atomic<int> refused{0};
    std::atomic<int> ready{0};
    std::vector<std::unique_ptr<QThread>> threads;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        Poster* p = posters[i].get();
        // The pointer is captured by value because it changes with every turn of the loop. The
        // rest is captured by reference, which holds because this function waits for the threads
        // before it returns.
        threads.emplace_back(QThread::create([&, p] {
            ++ready;
            // Each thread waits until all have reported, so that the posting starts together and
            // the workstations really compete for the document. The wait ends only if every thread
            // starts.
            while (ready.load() < count) {
                QThread::yieldCurrentThread();
            }
            for (int k = 0; k < each; ++k) {
                const qint64 cents = amountCents(p->random);
                if (p->post(QDate::currentDate(), document, cents)) {
                    expected += cents;
                } else {
                    ++refused;
                }
            }
        }));
    }
    // The threads were created above but do not run until start(), so the clock covers their start
    // and all the posting.
    timer.start();
    for (auto& t : threads) {
        t->start();
    }
    for (auto& t : threads) {
        // The amount, the counters and the error lists are read only after every thread has
        // finished; from then on the first poster's connection can be used from here.
        t->wait();
    }
    const double seconds = timer.elapsed() / 1000.0;
    const qint64 amount = documentCents(posters[0]->db, document);
    out << QString(
               "%1 workstations on one document: %2 postings in %3 s (%4 postings/s), "
               "refused %5 (%6%); its amount %7\n")
               .arg(count)
               .arg(count * each)
               .arg(seconds, 0, 'f', 2)
               .arg(qRound(count * each / seconds))
               .arg(refused.load())
               .arg(100.0 * refused.load() / (count * each), 0, 'f', 1)
               .arg(amount == expected.load() ? "exact" : "WRONG");
    for (auto& p : posters) {
        if (!p->errors.isEmpty()) {
            out << "first refusal: " << p->errors.first() << "\n";
            // One message is enough: the first refusal of the first workstation that had one.
            break;
        }
    }
    return refused.load() == 0 && amount == expected.load() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        out << "usage: bench_posting <ledger.fdb> fresh [postings] | document [rows] | "
               "workstations [n] [each]\n";
        return 2;
    }
    const QString path = args[1];
    const QString what = args[2];
    // A missing count, or one that is not a number, gives 0, and every benchmark then takes its
    // own default because it accepts only values above 0.
    const int n = args.size() > 3 ? args[3].toInt() : 0;
    try {
        if (what == "fresh") {
            return fresh(path, n > 0 ? n : 100000);
        }
        if (what == "document") {
            return oneDocument(path, n > 0 ? n : 15000);
        }
        if (what == "workstations") {
            return workstations(path, n > 0 ? n : 8, args.size() > 4 ? args[4].toInt() : 500);
        }
    } catch (const Exception& e) {
        out << e.message() << "\n";
        return 1;
    }
    // Reached only when no benchmark name matched; the code 2 is the same as for wrong usage,
    // while 1 stands for a run that failed.
    out << "unknown benchmark " << what << "\n";
    return 2;
}
