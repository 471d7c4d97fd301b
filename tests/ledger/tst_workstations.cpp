// Several workstations on one ledger through a real Firebird server (private, on loopback):
// postings to the same accounts never wait for or break each other, the balances come out
// exact, and only a real conflict - two users changing the same record - is refused, with the
// Russian text of the message file.
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <optional>

#include <atomic>
#include <memory>

#include "framework/db/ServerMessages.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

std::optional<ELedgerError> run(LedgerConnection& db, const QString& sql,
                                const QVariantList& params = {}) {
    return TestLedger::Refusal(db, sql, params);
}

// Money read back exactly, in units of 0.0001.
qint64 units(LedgerConnection& db, const QString& sql) {
    return TestLedger::Units(TestLedger::Scalar(db, sql));
}

qint64 balance(LedgerConnection& db, const char* column, int account) {
    return units(db, QString("SELECT %1 FROM ACCOUNT WHERE ACCOUNT = %2")
                         .arg(QLatin1String(column))
                         .arg(account));
}

// Roubles and kopecks as units of 0.0001.
constexpr qint64 kopecks(qint64 value) {
    return value * 100;
}

}  // namespace

class TestWorkstations : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server_;
    QString path_;

    // A workstation's connection through the server, opened in the calling thread.
    LedgerConnection connect() {
        return server_->connect(path_, server_->user(), server_->password());
    }

private slots:
    void initTestCase() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        server_ = std::make_unique<FirebirdServer>();
        const QString started = server_->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        path_ = server_->copyLedger("ledger.fdb");
        QVERIFY(!path_.isEmpty());

        LedgerConnection db = connect();
        QVERIFY(db.Connected());
        QVERIFY(SmallLedger::Fill(db));
        for (int doc = 10; doc <= 13; ++doc) {
            QCOMPARE(
                TestLedger::Exec(db, QString("INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) "
                                             "VALUES (%1, 1, '%1', '2026-03-01')")
                                         .arg(doc)),
                QString());
        }
        TestLedger::Close(db);
    }

    // Two open transactions post to the same accounts, in two documents or in one; neither
    // waits for the other, and the document amounts come out exact.
    void overlappingPostings_data() {
        QTest::addColumn<int>("secondDocument");
        QTest::newRow("two documents") << 11;
        QTest::newRow("one document") << 10;
    }

    void overlappingPostings() {
        QFETCH(int, secondDocument);
        LedgerConnection first = connect();
        QVERIFY(first.Connected());
        const qint64 doc10Before = units(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 10");
        const qint64 doc11Before = units(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 11");
        const qint64 bankBefore = balance(first, "LASTDBBALANCE", 5100);
        const qint64 cashBefore = balance(first, "LASTDBBALANCE", 5001);
        first.Begin();
        const std::optional<ELedgerError> error =
            run(first,
                "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                "VALUES ('2026-03-02', 5100, 6000, 100.25, 10)");
        QVERIFY2(!error, qPrintable(error ? error->message() : QString()));

        QSemaphore posted;
        QSemaphore mayCommit;
        QString secondError;
        std::unique_ptr<QThread> second(QThread::create([&] {
            LedgerConnection db = connect();
            db.Begin();
            const std::optional<ELedgerError> e =
                run(db,
                    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                    "VALUES ('2026-03-02', 5100, 5001, 7.5, ?)",
                    {secondDocument});
            secondError = e ? e->message() : QString();
            posted.release();
            mayCommit.acquire();
            try {
                if (db.InTransaction()) {
                    db.Commit();
                }
            } catch (const ELedgerError& failed) {
                secondError = failed.message();
            }
        }));
        second->start();
        // The second posts while the first's transaction is still open: it must not wait.
        const bool notWaiting = posted.tryAcquire(1, 10000);
        first.Commit();
        mayCommit.release();
        QVERIFY(second->wait(30000));
        QVERIFY2(notWaiting, "the second workstation waited for the first");
        QVERIFY2(secondError.isEmpty(), qPrintable(secondError));

        QCOMPARE(balance(first, "LASTDBBALANCE", 5100), bankBefore + kopecks(10775));
        QCOMPARE(balance(first, "LASTDBBALANCE", 5001), cashBefore - kopecks(750));
        QCOMPARE(units(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 10"),
                 doc10Before + kopecks(10025) + (secondDocument == 10 ? kopecks(750) : 0));
        QCOMPARE(units(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 11"),
                 doc11Before + (secondDocument == 11 ? kopecks(750) : 0));
    }

    // Two workstations post hundreds of entries to cash and bank at once, each in its own short
    // transaction, while a third folds the turnover rows now and then.
    void concurrentPostings() {
        LedgerConnection main = connect();
        QVERIFY(main.Connected());
        const int accounts[] = {5001, 5100, 6000};
        qint64 lastDb[3], lastCr[3];
        for (int i = 0; i < 3; ++i) {
            lastDb[i] = balance(main, "LASTDBBALANCE", accounts[i]);
            lastCr[i] = balance(main, "LASTCRBALANCE", accounts[i]);
        }
        const int countBefore = TestLedger::Scalar(main, "SELECT COUNT(*) FROM TRANSACT").toInt();

        constexpr int kPosts = 500;
        QStringList failures[2];
        std::atomic<int> running{2};
        auto workstation = [&](int index) {
            return [&, index] {
                LedgerConnection db = connect();
                for (int i = 0; i < kPosts; ++i) {
                    // Cash from bank, or bank from the supplier account, in turn.
                    const bool cash = i % 2 == 0;
                    const std::optional<ELedgerError> e =
                        run(db,
                            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                            "VALUES (?, ?, ?, ?, ?)",
                            {QDate(2026, 3, 1 + i % 28), cash ? 5001 : 5100, cash ? 5100 : 6000,
                             QVariant::fromValue(fb::Currency(kopecks((index + 1) * (i + 1)))),
                             12 + index});
                    if (e) {
                        failures[index] << e->message();
                    }
                }
                TestLedger::Close(db);
                --running;
            };
        };
        std::unique_ptr<QThread> a(QThread::create(workstation(0)));
        std::unique_ptr<QThread> b(QThread::create(workstation(1)));
        a->start();
        b->start();
        int compactions = 0;
        QStringList compactFailures;
        while (running.load() > 0 && compactions < 20) {
            QThread::msleep(100);
            // As maintenance folds: in a snapshot that waits for nobody.
            try {
                main.ScalarNoWait("SELECT FOLDED FROM COMPACT_TURNOVERS");
                ++compactions;
            } catch (const ELedgerError& e) {
                compactFailures << e.message();
            }
        }
        QVERIFY(a->wait(120000));
        QVERIFY(b->wait(120000));
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0].join('\n')));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1].join('\n')));
        QVERIFY2(compactFailures.isEmpty(), qPrintable(compactFailures.join('\n')));
        QVERIFY(compactions > 0);

        // Exactly both workstations' work, nothing lost, nothing twice.
        QCOMPARE(TestLedger::Scalar(main, "SELECT COUNT(*) FROM TRANSACT").toInt(),
                 countBefore + 2 * kPosts);
        qint64 cashIn = 0, bankIn = 0;
        qint64 docs[2] = {0, 0};
        for (int index = 0; index < 2; ++index) {
            for (int i = 0; i < kPosts; ++i) {
                const qint64 amount = kopecks((index + 1) * (i + 1));
                (i % 2 == 0 ? cashIn : bankIn) += amount;
                docs[index] += amount;
            }
        }
        // Cash (active) gains, bank (active) gains from the supplier and pays cash, the
        // supplier account (passive) gains its credit.
        QCOMPARE(balance(main, "LASTDBBALANCE", 5001), lastDb[0] + cashIn);
        QCOMPARE(balance(main, "LASTDBBALANCE", 5100), lastDb[1] + bankIn - cashIn);
        QCOMPARE(balance(main, "LASTCRBALANCE", 6000), lastCr[2] + bankIn);
        QCOMPARE(balance(main, "LASTCRBALANCE", 5001), lastCr[0]);
        for (int index = 0; index < 2; ++index) {
            QCOMPARE(units(main,
                           QString("SELECT AMOUNT FROM DOCUMENT WHERE DOCID = %1").arg(12 + index)),
                     docs[index]);
        }
        // The turnover rows agree with the transactions after all the folding.
        QCOMPARE(units(main, "SELECT SUM(DBTURN) FROM ACC_TURN WHERE ACCOUNT = 5100"),
                 units(main, "SELECT SUM(AMOUNT) FROM TRANSACT WHERE DEBET = 5100"));
    }

    // Two users change the same transaction at once: the second is refused once the first
    // commits, and learns why in Russian.
    void sameRecordConflict() {
        LedgerConnection first = connect();
        QVERIFY(first.Connected());
        const qint64 bankBefore = balance(first, "LASTDBBALANCE", 5100);
        first.Begin();
        QVERIFY(!run(first, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 50 WHERE TRID = 2"));

        QSemaphore started;
        std::optional<ELedgerError> error;
        std::unique_ptr<QThread> second(QThread::create([&] {
            LedgerConnection db = connect();
            db.Begin();
            started.release();
            error = run(db, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1000 WHERE TRID = 2");
            db.Rollback();
        }));
        second->start();
        QVERIFY(started.tryAcquire(1, 30000));
        // The server makes the second wait for the first's lock ...
        QVERIFY(!second->wait(500));
        first.Commit();
        // ... and refuses it when the first has committed.
        QVERIFY(second->wait(30000));
        QVERIFY(error);
        QVERIFY2(error->serverText().contains("update conflicts with concurrent update"),
                 qPrintable(error->serverText()));
        QCOMPARE(TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), error->serverText()),
                 QString("Запись изменена или заблокирована другим пользователем. Обновите данные "
                         "и повторите"));
        // Only the first user's change counts.
        QCOMPARE(balance(first, "LASTDBBALANCE", 5100), bankBefore + kopecks(5000));
    }

    void cleanupTestCase() { server_.reset(); }
};

QTEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
