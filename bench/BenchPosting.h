#pragma once

// Posting as a workstation posts, through the data layer (a TRANSACT table, Append and Post, the
// ledger's triggers on), for the benchmarks that time it. Each posting copies the accounts, date
// and document of one of the ledger's first transactions, so documents grow as in daily work.
#include <QDate>
#include <QTextStream>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"

namespace Bench {

struct PostingSample {
    QDate date;
    int debet, credit, document;
};

// The first `count` transactions of the ledger, to be copied.
inline std::vector<PostingSample> ReadPostingSamples(Database& db, int count = 100000) {
    std::vector<PostingSample> samples;
    TSqlResult r = db.Run(QStringLiteral("SELECT FIRST %1 TRDATE, DEBET, CREDIT, DOCUMENT FROM "
                                         "TRANSACT")
                              .arg(count));
    while (r.next()) {
        samples.push_back(
            {r.value(0).toDate(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt()});
    }
    return samples;
}

// Posts `count` copies of the samples through a TRANSACT table in `order` and prints the rate.
inline void PostCopies(Database& db, const std::vector<PostingSample>& samples, int count,
                       const QString& order, QTextStream& out) {
    TTable transact;
    transact.SetDatabase(&db);
    transact.SetTableName("TRANSACT");
    transact.SetIndexFieldNames(order);
    transact.Open();
    const double ms = Ms([&] {
        for (int i = 0; i < count; ++i) {
            const PostingSample& s = samples[size_t(i) % samples.size()];
            transact.Append();
            transact.FieldByName("TRDATE")->SetValue(s.date);
            transact.FieldByName("DEBET")->SetAsInteger(s.debet);
            transact.FieldByName("CREDIT")->SetAsInteger(s.credit);
            transact.FieldByName("DOCUMENT")->SetAsInteger(s.document);
            transact.FieldByName("AMOUNT")->SetAsFloat(1.25 + i % 100);
            transact.Post();
        }
    });
    out << "  " << count << " postings in " << QString::number(ms / 1000, 'f', 1)
        << " s: " << QString::number(count / (ms / 1000), 'f', 0) << " transactions/s\n";
    out.flush();
}

}  // namespace Bench
