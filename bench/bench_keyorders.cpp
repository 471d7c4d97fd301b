// The large tables read from their last record back through the data layer, in every key order a
// window uses, with and without the indexes of structure version 1.1.17 (an index for each way of
// every order), and the posting rate beside it:
//   bench_keyorders <ledger.fdb> [both | 1.1.16 | 1.1.17] [records back] [postings] [runs]
// Each variant works on a copy of the ledger: "1.1.16" without the indexes that version 1.1.17
// adds, "1.1.17" with them (the commands of upgrade/1.1.17.rSql beside the program create those
// missing). A generated ledger has no payment orders: the copies get one for every document
// first, so that PAYORDER is as large as DOCUMENT. Per order: a table opened afresh, Last, then
// Prior until that many records back (300 by default); the median of the runs (5). Then the
// postings (20,000): Append and Post on a TRANSACT table in the transactions window's order, the
// triggers on, each copying the accounts, date and document of one of the ledger's first 100,000
// transactions; the copies write asynchronously, as the generator loads, so that the figure shows
// the indexes rather than the disk's flushes.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

#include "bench/BenchPosting.h"
#include "bench/BenchSupport.h"
#include "ledger/ScriptUpgrade.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"

namespace {

QTextStream out(stdout);

void gfix(const QString& path, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("gfix"), args + QStringList{path});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        throw Exception("gfix " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()));
    }
}

void copyLedger(const QString& from, const QString& to) {
    if (!QFile::copy(from, to)) {
        throw Exception("cannot copy " + from + " to " + to);
    }
    if (!QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner)) {
        throw Exception("cannot protect " + to);
    }
}

void open(Database& db, const QString& path) {
    db.SetParams({"SERVER NAME=" + path});
    db.Open("SYSDBA", QString());
}

QVariant scalar(Database& db, const QString& sql, const QVariantList& params = {}) {
    TSqlResult r = db.Run(sql, params, TSqlAccess::Read);
    return r.next() ? r.value(0) : QVariant();
}

// The index commands of the 1.1.17 upgrade beside the program, by index name.
QList<std::pair<QString, QString>> indexesOf117() {
    const QString path = QCoreApplication::applicationDirPath() + "/upgrade/1.1.17.rSql";
    static const QRegularExpression create(
        QStringLiteral("^CREATE\\s+(DESCENDING\\s+)?INDEX\\s+(\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<std::pair<QString, QString>> indexes;
    for (const QString& statement : ScriptUpgrade::ReadFile(path).statements) {
        const QRegularExpressionMatch m = create.match(statement);
        if (m.hasMatch()) {
            indexes.append({m.captured(2).toUpper(), statement});
        }
    }
    if (indexes.isEmpty()) {
        throw Exception(path + " creates no index");
    }
    return indexes;
}

bool hasIndex(Database& db, const QString& name) {
    return scalar(db, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", {name}).toInt() >
           0;
}

// One payment order for every document that has none, between two bank accounts of the
// ledger's first party.
void fillPaymentOrders(Database& db) {
    if (scalar(db, "SELECT COUNT(*) FROM PAYORDER").toLongLong() > 0) {
        return;
    }
    const QVariant party = scalar(db, "SELECT MIN(OBJID) FROM OBJECTS");
    if (party.isNull()) {
        throw Exception("the ledger has no party to own the bank accounts");
    }
    auto key = [&](const QString& sql, const QVariantList& params) {
        TSqlResult r = db.Run(sql, params, TSqlAccess::Write);
        if (!r.next()) {
            throw Exception("no key returned: " + sql);
        }
        return r.value(0);
    };
    const QVariant bank = key("INSERT INTO BANK (NAME, BIK) VALUES (?, ?) RETURNING BANKID",
                              {QStringLiteral("Банк"), QStringLiteral("044525225")});
    const QString account =
        "INSERT INTO BANKACC (OBJID, BANKID, ACCNUMBER) VALUES (?, ?, ?) RETURNING BANKACC";
    const QVariant from = key(account, {party, bank, QStringLiteral("40702810900000000001")});
    const QVariant to = key(account, {party, bank, QStringLiteral("40702810900000000002")});
    const QVariant kind = key("INSERT INTO TYPEBANKPAY (NAME) VALUES (?) RETURNING TBPID",
                              {QStringLiteral("Электронно")});
    db.Run(
        "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY, DATEPAY) "
        "SELECT DOCID, ?, ?, ?, DOCDATE FROM DOCUMENT",
        {from, to, kind}, TSqlAccess::Write);
}

struct Order {
    QString label;
    QString table;
    QString fields;
    bool periodFilter;  // from the current period's start, as the transactions window reads
};

void run(const QString& staged, const QString& variant, int back, int postings, int runs) {
    QTemporaryDir dir(QDir::tempPath() + "/bench-keyorders-XXXXXX");
    if (!dir.isValid()) {
        throw Exception("cannot make a temporary folder");
    }
    const QString path = dir.filePath("ledger.fdb");
    copyLedger(staged, path);
    gfix(path, {"-write", "async"});

    Database db;
    open(db, path);
    QStringList changed;
    for (const auto& [name, create] : indexesOf117()) {
        const bool there = hasIndex(db, name);
        if (variant == "1.1.16" && there) {
            db.Run("DROP INDEX " + name, {}, TSqlAccess::Write);
            changed << "-" + name;
        } else if (variant == "1.1.17" && !there) {
            db.Run(create, {}, TSqlAccess::Write);
            changed << "+" + name;
        }
    }
    const QDate periodStart =
        scalar(db,
               "SELECT P.REPDATE1 FROM MODULE M JOIN PERIOD P ON P.PERID = M.PERIOD "
               "WHERE M.MODID = 'S'")
            .toDate();
    out << "variant " << variant << " (" << (changed.isEmpty() ? "as is" : changed.join(' '))
        << "): " << scalar(db, "SELECT COUNT(*) FROM TRANSACT").toLongLong() << " transactions, "
        << scalar(db, "SELECT COUNT(*) FROM PAYORDER").toLongLong() << " payment orders, "
        << scalar(db, "SELECT COUNT(*) FROM ACCOUNT").toLongLong() << " accounts\n";
    out.flush();

    const std::vector<Order> orders = {
        {"transactions by date", "TRANSACT", "TRDATE;TRID", false},
        {"transactions by date, current period", "TRANSACT", "TRDATE;TRID", true},
        {"transactions as entered", "TRANSACT", "TRID", false},
        {"transactions as entered, current period", "TRANSACT", "TRID", true},
        {"documents", "DOCUMENT", "DOCDATE;TYPE;NUMBER", false},
        {"payment orders", "PAYORDER", "DOCID", false},
        {"the chart", "ACCOUNT", "ACCOUNT", false},
    };
    for (const Order& order : orders) {
        std::vector<double> times;
        int read = 0;
        for (int r = 0; r < runs; ++r) {
            TTable table;
            table.SetDatabase(&db);
            table.SetTableName(order.table);
            table.SetIndexFieldNames(order.fields);
            if (order.periodFilter && periodStart.isValid()) {
                // Written as the data module writes it, in the user's (Russian) format.
                table.SetFilter("TRDATE>='" +
                                QLocale().toString(periodStart, QLocale::ShortFormat) + "'");
                table.SetFiltered(true);
            }
            table.Open();
            times.push_back(Bench::Ms([&] {
                table.Last();
                for (read = 1; read < back && !table.Bof(); ++read) {
                    table.Prior();
                }
            }));
        }
        out << QStringLiteral("  %1 (%2): last, then %3 records back: %4 ms\n")
                   .arg(order.label, order.fields)
                   .arg(read)
                   .arg(Bench::Median(times), 0, 'f', 1);
        out.flush();
    }

    const std::vector<Bench::PostingSample> samples = Bench::ReadPostingSamples(db);
    if (samples.empty() || postings <= 0) {
        return;
    }
    Bench::PostCopies(db, samples, postings, "TRDATE;TRID", out);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (argc < 2) {
        out << "usage: bench_keyorders <ledger.fdb> [both | 1.1.16 | 1.1.17] [records back] "
               "[postings] [runs]\n";
        return 2;
    }
    const QString ledger = QString::fromLocal8Bit(argv[1]);
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("both");
    const int back = argc > 3 ? std::max(1, atoi(argv[3])) : 300;
    const int postings = argc > 4 ? std::max(0, atoi(argv[4])) : 20000;
    const int runs = argc > 5 ? std::max(1, atoi(argv[5])) : 5;
    if (which != "both" && which != "1.1.16" && which != "1.1.17") {
        out << "the variant is both, 1.1.16 or 1.1.17, not " << which << "\n";
        return 2;
    }
    try {
        // Both variants start from the same data: the payment orders are added once.
        QTemporaryDir dir(QDir::tempPath() + "/bench-keyorders-XXXXXX");
        if (!dir.isValid()) {
            throw Exception("cannot make a temporary folder");
        }
        const QString staged = dir.filePath("staged.fdb");
        copyLedger(ledger, staged);
        {
            Database db;
            open(db, staged);
            fillPaymentOrders(db);
        }
        const QStringList variants =
            which == "both" ? QStringList{"1.1.16", "1.1.17"} : QStringList{which};
        for (const QString& variant : variants) {
            run(staged, variant, back, postings, runs);
        }
        out << "peak memory: " << Bench::PeakMb() << " MB\n";
    } catch (const std::exception& e) {
        out << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
