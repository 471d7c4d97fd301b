// Ledger maintenance: folding the turnover rows changes no figure, leaves one row per account
// and month, and postings made afterwards still count; a folding that cannot run says so. The
// page cache fitted to the ledger, or set, and read back by the engine.
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "ledger/LedgerConnection.h"
#include "ledger/Maintenance.h"
#include "platform/core/Exceptions.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"

namespace {

QString balances(LedgerConnection& db) {
    // Money exact, with its four decimals.
    LedgerQuery q = db.Prepare(
        "SELECT ACCOUNT, DBBALANCE1, CRBALANCE1, DBBALANCE2, CRBALANCE2, LASTDBBALANCE, "
        "LASTCRBALANCE FROM ACCOUNT ORDER BY ACCOUNT");
    q.Exec();
    QStringList rows;
    while (q.Next()) {
        QStringList row;
        for (int i = 0; i < 7; ++i) {
            row << q.Value(i).toString();
        }
        rows << row.join(' ');
    }
    return rows.join('\n');
}

// The cache the engine uses for the ledger, as a new first user opens it.
int cachePages(const QString& path) {
    LedgerConnection db = TestLedger::Open(path);
    const int pages = TestLedger::Scalar(db, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE").toInt();
    TestLedger::Close(db);
    return pages;
}

}  // namespace

class TestMaintain : public QObject {
    Q_OBJECT

private slots:
    void fittedCache_data() {
        QTest::addColumn<qint64>("ledgerPages");
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<int>("pages");
        constexpr qint64 GB = 1024LL * 1024 * 1024;
        QTest::newRow("new ledger") << qint64(300) << 24 * GB << 16384;
        QTest::newRow("no memory figure") << qint64(300) << qint64(0) << 16384;
        QTest::newRow("a quarter more than the file") << qint64(100000) << 24 * GB << 125000;
        QTest::newRow("a quarter of the memory") << qint64(1000000) << 4 * GB << 65536;
        QTest::newRow("small machine: the least cache") << qint64(300) << GB / 16 << 2048;
        QTest::newRow("the most cache") << qint64(100000000) << 1024 * GB << 1048576;
    }
    void fittedCache() {
        QFETCH(qint64, ledgerPages);
        QFETCH(qint64, memory);
        QFETCH(int, pages);
        QCOMPARE(LedgerMaintenance::FittedCachePages(ledgerPages, 16384, memory), pages);
    }

    // A ledger whose header leaves the cache to the engine (2,048 pages) gets one fitted to it;
    // maintenance never lowers a cache by itself; a size given is set exactly, within limits.
    void cacheFollowsMaintenance() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        QCOMPARE(cachePages(path), 2048);
        LedgerMaintenance::Result r = LedgerMaintenance::Run(path);
        QCOMPARE(r.cacheBefore, 2048);
        QCOMPARE(r.cacheAfter, 16384);
        QCOMPARE(cachePages(path), 16384);
        r = LedgerMaintenance::Run(path, "SYSDBA", QString(), 40000);
        QCOMPARE(r.cacheAfter, 40000);
        QCOMPARE(cachePages(path), 40000);
        r = LedgerMaintenance::Run(path);
        QCOMPARE(r.cacheBefore, 40000);
        QCOMPARE(r.cacheAfter, 40000);
        QCOMPARE(cachePages(path), 40000);
        for (int wrong : {2047, 1048577}) {
            try {
                LedgerMaintenance::Run(path, "SYSDBA", QString(), wrong);
                QFAIL("a cache out of range was set");
            } catch (const ERangeError& e) {
                QCOMPARE(e.message(),
                         QString("Кэш страниц %1: ожидается число страниц от 2048 до 1048576")
                             .arg(wrong));
            }
        }
        QCOMPARE(cachePages(path), 40000);
    }

    void foldingKeepsEveryFigure() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        // Edits append a pair of turnover rows each: many rows for few months.
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(TestLedger::Exec(db, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE TRID = 1"),
                     QString());
            QCOMPARE(TestLedger::Exec(db, "UPDATE TRANSACT SET TRDATE = TRDATE + 1 WHERE TRID = 2"),
                     QString());
        }
        const QString before = balances(db);
        const int rowsBefore = TestLedger::Scalar(db, "SELECT COUNT(*) FROM ACC_TURN").toInt();
        const int groups = TestLedger::Scalar(db,
                                              "SELECT COUNT(*) FROM (SELECT ACCOUNT, TMONTH FROM "
                                              "ACC_TURN GROUP BY ACCOUNT, TMONTH)")
                               .toInt();
        QVERIFY(rowsBefore > groups);
        TestLedger::Close(db);

        const LedgerMaintenance::Result r =
            LedgerMaintenance::Run(path, "SYSDBA", TestLedger::Password());
        QCOMPARE(r.folded, rowsBefore - groups);
        QVERIFY(r.indexes >= 10);
        // Nothing is left to fold the second time.
        QCOMPARE(LedgerMaintenance::Run(path, "SYSDBA", TestLedger::Password()).folded, 0);

        db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM ACC_TURN").toInt(), groups);
        QCOMPARE(balances(db), before);
        // A posting after the folding is counted on top of the folded rows.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                  "DOCUMENT) VALUES ('2026-03-01', 5100, 6000, 10, 3)"),
                 QString());
        QCOMPARE(TestLedger::Scalar(db, "SELECT LASTCRBALANCE FROM ACCOUNT WHERE ACCOUNT = 6000")
                     .toString(),
                 QString("810.0000"));  // 500 + 300 + 10
        TestLedger::Close(db);
    }

    // While another connection is folding an account's month (its rows deleted, not yet
    // committed), maintenance neither waits for it nor fails: it folds everything else, leaves
    // that month to the other fold and counts only what it folded itself.
    void foldingHeldElsewhereIsLeftToIt() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection holder = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(holder));
        QCOMPARE(TestLedger::Exec(holder, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE TRID = 1"),
                 QString());
        const int rows = TestLedger::Scalar(holder, "SELECT COUNT(*) FROM ACC_TURN").toInt();
        const int groups = TestLedger::Scalar(holder,
                                              "SELECT COUNT(*) FROM (SELECT ACCOUNT, TMONTH FROM "
                                              "ACC_TURN GROUP BY ACCOUNT, TMONTH)")
                               .toInt();
        const int held = SmallLedger::HoldBusiestFold(holder);
        QVERIFY(held > 1);
        QString error;
        int folded = -1;
        int skipped = -1;
        std::unique_ptr<QThread> maintenance(QThread::create([&] {
            try {
                // The folding of maintenance (its sweep needs the file to itself, which an
                // embedded holder in this process keeps).
                LedgerConnection c(path, "SYSDBA", TestLedger::Password());
                const QList<qint64> r =
                    c.IntegersNoWait("SELECT FOLDED, SKIPPED FROM COMPACT_TURNOVERS");
                folded = int(r.value(0));
                skipped = int(r.value(1));
            } catch (const Exception& e) {
                error = e.message();
            }
        }));
        maintenance->start();
        const bool endedWhileHeld = maintenance->wait(30000);
        holder.Rollback();
        maintenance->wait();
        QVERIFY(endedWhileHeld);
        QCOMPARE(error, QString());
        QCOMPARE(folded, rows - groups - (held - 1));
        QCOMPARE(skipped, 1);
        QCOMPARE(TestLedger::Scalar(holder, "SELECT COUNT(*) FROM ACC_TURN").toInt(),
                 groups + held - 1);
        // The month left to the other fold is folded by the next run.
        {
            LedgerConnection c(path, "SYSDBA", TestLedger::Password());
            QCOMPARE(c.IntegersNoWait("SELECT FOLDED, SKIPPED FROM COMPACT_TURNOVERS"),
                     (QList<qint64>{held - 1, 0}));
        }
        QCOMPARE(TestLedger::Scalar(holder, "SELECT COUNT(*) FROM ACC_TURN").toInt(), groups);
        TestLedger::Close(holder);
    }

    // A failure inside the folding's fetch (here an overflowing sum of forged turnover rows)
    // reaches the caller instead of "0 folded".
    void foldingErrorReachesTheCaller() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        // Each row a modest amount; ten thousand of them overflow NUMERIC(18,4).
        QCOMPARE(TestLedger::Exec(db,
                                  "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10000) "
                                  "DO BEGIN INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, "
                                  "CRTURN) VALUES (9000, '2026-03-01', 100000000000, 0, "
                                  "100000000000, 0); I = I + 1; END END"),
                 QString());
        TestLedger::Close(db);
        try {
            LedgerMaintenance::Run(path, "SYSDBA", TestLedger::Password());
            QFAIL("the folding reported success");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QString("Записи оборотов не свернуты: Сумма слишком велика: "
                                          "результат вычисления не помещается в число базы "
                                          "данных"));
        }
    }

    // Without anyone running maintenance, postings fold their rows now and then: the rows of an
    // account's month and of a document stay few, and every figure stays exact.
    void postingsFoldAsTheyGo() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        constexpr int kPostings = 1000;
        for (int i = 0; i < kPostings; ++i) {
            QCOMPARE(TestLedger::Exec(db,
                                      "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                      "DOCUMENT) VALUES ('2026-03-05', 5001, 5100, 1.25, 3)"),
                     QString());
        }
        // At most the rows of two passes apart (128 postings each) and the folded one.
        QVERIFY(TestLedger::Scalar(db,
                                   "SELECT COUNT(*) FROM ACC_TURN WHERE ACCOUNT = 5001 AND "
                                   "TMONTH = '2026-03-01'")
                    .toInt() <= 2 * 128 + 1);
        QVERIFY(
            TestLedger::Scalar(db, "SELECT COUNT(*) FROM DOC_TURN WHERE DOCUMENT = 3").toInt() <=
            2 * 128 + 1);
        QCOMPARE(TestLedger::Units(TestLedger::Scalar(
                     db, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5001")),
                 fb::Currency(2000000 + kPostings * 12500).Units);  // 200 + postings * 1.25
        QCOMPARE(TestLedger::Units(
                     TestLedger::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 3")),
                 fb::Currency(kPostings * 12500).Units);
        TestLedger::Close(db);
    }
};

QTEST_MAIN(TestMaintain)
#include "tst_maintain.moc"
