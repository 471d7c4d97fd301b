// How much the server reads for a table's pages: the page around a record reads that page, not
// every record that shares its first key column, and every key order of a large table reads
// backwards as it reads forwards. Counted by the server's own record statistics of the data
// layer's connection, on a day with thousands of transactions; the plans are the server's own.
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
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

    // Records of `table` the server has read for this connection so far.
    qint64 tableRecordsRead(const QString& table) {
        TSqlResult r = db_->Run(
            "SELECT COALESCE(SUM(R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS), 0) "
            "FROM MON$ATTACHMENTS A JOIN MON$TABLE_STATS T ON T.MON$STAT_ID = A.MON$STAT_ID "
            "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
            "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = ?",
            {table}, TSqlAccess::Read);
        if (!r.next()) {
            qFatal("no table statistics for the connection");
        }
        return r.value(0).toLongLong();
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

    // Every key order a window reads a large table in reads the page before a record, and the
    // last page, through an index, as it reads the page after: from the end back through 250
    // records the server reads a few pages of the table, as from the start forwards, and the
    // plan of every page query the data set prepared walks the order's index for its way, with
    // no sort. An order with an index for one way only sorts every row its condition leaves, for
    // every page backwards: thousands here, a million on a large ledger.
    void pagesBackwardsReadAsForwards_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("forwards");   // the index of the pages after ("a|b": either)
        QTest::addColumn<QString>("backwards");  // the index of the pages before
        QTest::newRow("transactions by date") << "TRANSACT"
                                              << "TRDATE;TRID"
                                              << ""
                                              << "TRID"
                                              << "IX_TRANSACT_KEYORDER"
                                              << "IX_TRANSACT_KEYORDER_DESC";
        QTest::newRow("transactions as entered") << "TRANSACT"
                                                 << "TRID"
                                                 << ""
                                                 << "TRID"
                                                 << "PK_TRANSACT"
                                                 << "IX_TRANSACT_PK_DESC";
        QTest::newRow("a document's transactions as entered") << "TRANSACT"
                                                              << "TRID"
                                                              << "DOCUMENT=2"
                                                              << "TRID"
                                                              << "IX_TRANSACT_DOCORDER"
                                                              << "IX_TRANSACT_DOCORDER_DESC";
        QTest::newRow("a document's transactions, document first") << "TRANSACT"
                                                                   << "DOCUMENT;TRID"
                                                                   << "DOCUMENT=2"
                                                                   << "TRID"
                                                                   << "IX_TRANSACT_DOCORDER"
                                                                   << "IX_TRANSACT_DOCORDER_DESC";
        QTest::newRow("documents") << "DOCUMENT"
                                   << "DOCDATE;TYPE;NUMBER"
                                   << ""
                                   << "DOCID"
                                   << "IX_DOCUMENT_KEYORDER"
                                   << "IX_DOCUMENT_KEYORDER_DESC";
        // The key and the link to the document index the same column.
        QTest::newRow("payment orders") << "PAYORDER"
                                        << "DOCID"
                                        << ""
                                        << "DOCID"
                                        << "PK_PAYORDER|FK_PAYORDER_DOCUMENT"
                                        << "IX_PAYORDER_PK_DESC";
        QTest::newRow("the chart") << "ACCOUNT"
                                   << "ACCOUNT"
                                   << ""
                                   << "ACCOUNT"
                                   << "PK_ACCOUNT"
                                   << "IX_ACCOUNT_PK_DESC";
    }
    void pagesBackwardsReadAsForwards() {
        constexpr int kScroll = 250;
        QFETCH(QString, table);
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(QString, key);
        QFETCH(QString, forwards);
        QFETCH(QString, backwards);
        // Beside document 1's transactions: 1,000 documents over a quarter, each with a payment
        // order, 1,000 accounts, and documents 2 and 3 with 1,000 transactions each, entered in
        // turns.
        const QStringList fill = {
            "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (1, 'C', 'ООО «Поставщик»')",
            "INSERT INTO BANK (BANKID, NAME, BIK) VALUES (1, 'Банк', '044525225')",
            "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER) "
            "VALUES (1, 1, 1, '40702810900000000001')",
            "INSERT INTO TYPEBANKPAY (TBPID, NAME) VALUES (1, 'Электронно')",
            "EXECUTE BLOCK AS DECLARE I INTEGER = 2; BEGIN WHILE (I <= 1001) DO BEGIN "
            "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (:I, 1, :I, "
            "DATEADD(MOD(:I, 90) DAY TO DATE '2026-01-01')); I = I + 1; END END",
            "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY) "
            "SELECT DOCID, 1, 1, 1 FROM DOCUMENT",
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1000) DO BEGIN "
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (10000 + :I, 10000 + :I, 'Счет', 1, 'A', 'P', 'O'); I = I + 1; END END",
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
            "VALUES (DATE '2026-02-01', 5001, 5100, 1, 2 + MOD(:I, 2)); I = I + 1; END END",
        };
        for (const QString& sql : fill) {
            const QString error = ErrorOf([&] { Exec(*db_, sql); });
            QVERIFY2(error == "(no error)", qPrintable(sql + ": " + error));
        }
        // The optimizer's view of every index as a ledger in use has it.
        {
            QStringList indexes;
            TSqlResult r =
                db_->Run("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$RELATION_NAME = ?",
                         {table}, TSqlAccess::Read);
            while (r.next()) {
                indexes << r.value(0).toString();
            }
            r.finish();
            for (const QString& index : indexes) {
                Exec(*db_, "SET STATISTICS INDEX " + index);
            }
        }
        const QString where = filter.isEmpty() ? QString() : " WHERE " + filter;
        const qint64 rows = Scalar(*db_, "SELECT COUNT(*) FROM " + table + where).toLongLong();
        QVERIFY(rows >= 1000);
        // The record kScroll steps from either end, by the server's own sort.
        QStringList sorted = order.split(';');
        if (!sorted.contains(key)) {
            sorted << key;
        }
        auto stepsFromEnd = [&](const QString& way) {
            return Scalar(*db_, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 ROWS %5 TO %5")
                                    .arg(key, table, where, sorted.join(way + ", ") + way)
                                    .arg(kScroll + 1))
                .toInt();
        };

        TTable t;
        t.SetDatabase(db_.get());
        t.SetTableName(table);
        t.SetIndexFieldNames(order);
        t.SetFilter(filter);
        t.SetFiltered(!filter.isEmpty());
        auto readBy = [&](const std::function<void()>& work) {
            const qint64 before = tableRecordsRead(table);
            work();
            return tableRecordsRead(table) - before;
        };
        const qint64 forward = readBy([&] {
            t.Open();
            for (int i = 0; i < kScroll; ++i) {
                t.Next();
            }
        });
        QCOMPARE(t.FieldByName(key)->AsInteger(), stepsFromEnd(""));
        const qint64 backward = readBy([&] {
            t.Last();
            for (int i = 0; i < kScroll; ++i) {
                t.Prior();
            }
        });
        QCOMPARE(t.FieldByName(key)->AsInteger(), stepsFromEnd(" DESC"));
        // Four pages of 100 at most either way (the window's first and three more).
        QVERIFY2(forward <= 400 && backward <= 400,
                 qPrintable(QStringLiteral("%1 of %2 records read forwards, %3 backwards")
                                .arg(forward)
                                .arg(rows)
                                .arg(backward)));

        // The page queries the data set keeps prepared, with the server's plans.
        int before = 0;
        int after = 0;
        TSqlResult r = db_->Run(
            "SELECT MON$SQL_TEXT, MON$EXPLAINED_PLAN FROM MON$STATEMENTS "
            "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$SQL_TEXT STARTING WITH "
            "'SELECT FIRST' AND MON$SQL_TEXT CONTAINING ?",
            {" FROM " + table + " "}, TSqlAccess::Read);
        while (r.next()) {
            const QString sql = r.value(0).toString();
            const QString plan = r.value(1).toString();
            const bool descending = sql.endsWith(" DESC");
            const QStringList indexes = (descending ? backwards : forwards).split('|');
            QVERIFY2(std::any_of(indexes.begin(), indexes.end(),
                                 [&](const QString& index) {
                                     return plan.contains("Index \"" + index + "\"");
                                 }) &&
                         !plan.contains("Sort"),
                     qPrintable(sql + "\n" + plan));
            ++(descending ? before : after);
        }
        // The last page and the pages before a record; the first page and those after one.
        QVERIFY2(
            before >= 2 && after >= 2,
            qPrintable(
                QStringLiteral("%1 page queries backwards, %2 forwards").arg(before).arg(after)));
    }
};

QTEST_GUILESS_MAIN(TestKeysetPages)
#include "tst_keysetpages.moc"
