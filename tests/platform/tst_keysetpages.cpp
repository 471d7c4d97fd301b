// How much the server reads for a table's pages: the page around a record reads that page, not
// every record that shares its first key column. Counted by the server's own record statistics
// of the data layer's connection, on a day with thousands of transactions.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

namespace {

// Transactions on the busy day, and on the day after it.
constexpr int kBusyDay = 3000;
constexpr int kNextDay = 300;

}  // namespace

class TestKeysetPages : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;

    // Records the server has read for this connection so far.
    qint64 recordsRead() {
        TSqlResult r = db_->Run(
            "SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A "
            "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
            "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION",
            {}, TSqlAccess::Read);
        if (!r.next()) {
            qFatal("no record statistics for the connection");
        }
        return r.value(0).toLongLong();
    }

    // Records read by `work` itself (the statistics query's own reads taken off).
    qint64 readBy(const std::function<void()>& work) {
        const qint64 idle = -recordsRead() + recordsRead();
        const qint64 before = recordsRead();
        work();
        return recordsRead() - before - idle;
    }

    std::unique_ptr<TTable> transactions(const QString& order) {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(db_.get());
        t->SetTableName("TRANSACT");
        t->SetIndexFieldNames(order);
        t->Open();
        return t;
    }

private slots:
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        const QString path = TestLedger::FreshCopy(*dir_);
        db_ = std::make_unique<Database>();
        db_->SetParams({"SERVER NAME=" + path});
        db_->Open(QStringLiteral("SYSDBA"), QString());
        QString error = ErrorOf([&] { AddLedgerBasics(*db_); });
        QVERIFY2(error == "(no error)", qPrintable(error));
        const QStringList fill = {
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                           "WHILE (I < %1) DO BEGIN "
                           "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                           "VALUES (IIF(:I < %2, DATE '2026-01-15', DATE '2026-01-16'), 5001, "
                           "5100, 1, 1); I = I + 1; END END")
                .arg(kBusyDay + kNextDay)
                .arg(kBusyDay),
            // The optimizer's view of the indexes as a ledger in use has it.
            "SET STATISTICS INDEX IX_TRANSACT_KEYORDER",
            "SET STATISTICS INDEX IX_TRANSACT_KEYORDER_DESC",
            "SET STATISTICS INDEX PK_TRANSACT",
        };
        for (const QString& sql : fill) {
            error = ErrorOf([&] { Exec(*db_, sql); });
            QVERIFY2(error == "(no error)", qPrintable(sql + ": " + error));
        }
    }

    void cleanup() {
        db_.reset();
        dir_.reset();
        home_.reset();
    }

    // Around a record in the middle of the busy day (Refresh re-reads half a page before it and
    // a page from it), and after a post that lands at the end of that day (the page before the
    // new record, and a page from it into the next day), the server reads little more than the
    // pages' 150 records. Reading the ranges of the key order with one condition joined by OR,
    // or going past the day with "TRDATE > day", made it read the whole day first: thousands.
    void pageAroundARecordReadsThePage_data() {
        QTest::addColumn<QString>("work");
        QTest::newRow("refresh in the middle of the day") << "refresh";
        QTest::newRow("post at the end of the day") << "post";
    }
    void pageAroundARecordReadsThePage() {
        QFETCH(QString, work);
        auto t = transactions("TRDATE;TRID");
        QVERIFY(t->Locate("TRID", {kBusyDay / 2}));
        qint64 read = 0;
        if (work == "refresh") {
            read = readBy([&] { t->Refresh(); });
            QCOMPARE(t->FieldByName("TRID")->AsInteger(), kBusyDay / 2);
        } else {
            t->Append();
            t->FieldByName("TRDATE")->SetValue(QDate(2026, 1, 15));
            t->FieldByName("DEBET")->SetAsInteger(5001);
            t->FieldByName("CREDIT")->SetAsInteger(5100);
            t->FieldByName("AMOUNT")->SetAsFloat(2);
            t->FieldByName("DOCUMENT")->SetAsInteger(1);
            read = readBy([&] { t->Post(); });
            QCOMPARE(t->FieldByName("TRID")->AsInteger(), kBusyDay + kNextDay + 1);
            // The page goes on into the next day in order.
            t->Next();
            QCOMPARE(t->FieldByName("TRDATE")->AsDateTime().date(), QDate(2026, 1, 16));
            QCOMPARE(t->FieldByName("TRID")->AsInteger(), kBusyDay + 1);
        }
        QVERIFY2(read < 400, qPrintable(QStringLiteral("%1 records read").arg(read)));
    }
};

QTEST_GUILESS_MAIN(TestKeysetPages)
#include "tst_keysetpages.moc"
