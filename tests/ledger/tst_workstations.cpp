// Several workstations on one ledger through a real Firebird server (private, on loopback):
// postings to the same accounts never wait for or break each other, the balances come out
// exact, and only a real conflict - two users changing the same record - is refused, with the
// Russian text of the message file.
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include "framework/db/ServerMessages.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

QSqlError run(QSqlDatabase& db, const QString& sql, const QVariantList& params = {}) {
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        return query.lastError();
    }
    for (const QVariant& p : params) {
        query.addBindValue(p);
    }
    if (query.exec()) {
        return QSqlError();
    }
    return query.lastError();
}

double balance(QSqlDatabase& db, const char* column, int account) {
    return TestLedger::Scalar(db, QString("SELECT %1 FROM ACCOUNT WHERE ACCOUNT = %2")
                                      .arg(QLatin1String(column))
                                      .arg(account))
        .toDouble();
}

qint64 cents(double value) {
    return qRound64(value * 100.0);
}

}  // namespace

class TestWorkstations : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server_;
    QString path_;

    // A workstation's connection through the server, opened in the calling thread.
    QSqlDatabase connect(const QString& name) {
        return server_->connect(name, path_, server_->user(), server_->password());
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

        QSqlDatabase db = connect("setup");
        QVERIFY(db.isOpen());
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
        QSqlDatabase first = connect("first");
        const double doc10Before =
            TestLedger::Scalar(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 10").toDouble();
        const double doc11Before =
            TestLedger::Scalar(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 11").toDouble();
        QVERIFY(first.isOpen());
        const double bankBefore = balance(first, "LASTDBBALANCE", 5100);
        const double cashBefore = balance(first, "LASTDBBALANCE", 5001);
        QVERIFY(first.transaction());
        QSqlError error = run(first,
                              "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                              "VALUES ('2026-03-02', 5100, 6000, 100.25, 10)");
        QVERIFY2(!error.isValid(), qPrintable(error.text()));

        QSemaphore posted;
        QSemaphore mayCommit;
        QString secondError;
        std::unique_ptr<QThread> second(QThread::create([&] {
            QSqlDatabase db = connect("second");
            db.transaction();
            const QSqlError e =
                run(db,
                    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                    "VALUES ('2026-03-02', 5100, 5001, 7.5, ?)",
                    {secondDocument});
            secondError = e.isValid() ? e.text() : QString();
            posted.release();
            mayCommit.acquire();
            if (!db.commit()) {
                secondError = db.lastError().text();
            }
            TestLedger::Close(db);
        }));
        second->start();
        // The second posts while the first's transaction is still open: it must not wait.
        const bool notWaiting = posted.tryAcquire(1, 10000);
        QVERIFY(first.commit());
        mayCommit.release();
        QVERIFY(second->wait(30000));
        QVERIFY2(notWaiting, "the second workstation waited for the first");
        QVERIFY2(secondError.isEmpty(), qPrintable(secondError));

        QCOMPARE(cents(balance(first, "LASTDBBALANCE", 5100)), cents(bankBefore + 107.75));
        QCOMPARE(cents(balance(first, "LASTDBBALANCE", 5001)), cents(cashBefore - 7.5));
        QCOMPARE(cents(TestLedger::Scalar(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 10")
                           .toDouble()),
                 cents(doc10Before + 100.25 + (secondDocument == 10 ? 7.5 : 0)));
        QCOMPARE(cents(TestLedger::Scalar(first, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 11")
                           .toDouble()),
                 cents(doc11Before + (secondDocument == 11 ? 7.5 : 0)));
        TestLedger::Close(first);
    }

    // Two workstations post hundreds of entries to cash and bank at once, each in its own short
    // transaction, while a third folds the turnover rows now and then.
    void concurrentPostings() {
        QSqlDatabase main = connect("main");
        QVERIFY(main.isOpen());
        const int accounts[] = {5001, 5100, 6000};
        double lastDb[3], lastCr[3];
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
                QSqlDatabase db = connect(QString("workstation%1").arg(index));
                for (int i = 0; i < kPosts; ++i) {
                    // Cash from bank, or bank from the supplier account, in turn.
                    const bool cash = i % 2 == 0;
                    const QSqlError e =
                        run(db,
                            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                            "VALUES (?, ?, ?, ?, ?)",
                            {QDate(2026, 3, 1 + i % 28), cash ? 5001 : 5100, cash ? 5100 : 6000,
                             (index + 1) * 0.01 * (i + 1), 12 + index});
                    if (e.isValid()) {
                        failures[index] << e.text();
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
            QSqlQuery compact(main);
            if (compact.exec("SELECT FOLDED FROM COMPACT_TURNOVERS") && compact.next()) {
                ++compactions;
            } else {
                compactFailures << compact.lastError().text();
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
        double cashIn = 0, bankIn = 0;
        double docs[2] = {0, 0};
        for (int index = 0; index < 2; ++index) {
            for (int i = 0; i < kPosts; ++i) {
                const double amount = (index + 1) * 0.01 * (i + 1);
                (i % 2 == 0 ? cashIn : bankIn) += amount;
                docs[index] += amount;
            }
        }
        // Cash (active) gains, bank (active) gains from the supplier and pays cash, the
        // supplier account (passive) gains its credit.
        QCOMPARE(cents(balance(main, "LASTDBBALANCE", 5001)), cents(lastDb[0] + cashIn));
        QCOMPARE(cents(balance(main, "LASTDBBALANCE", 5100)), cents(lastDb[1] + bankIn - cashIn));
        QCOMPARE(cents(balance(main, "LASTCRBALANCE", 6000)), cents(lastCr[2] + bankIn));
        QCOMPARE(cents(balance(main, "LASTCRBALANCE", 5001)), cents(lastCr[0]));
        for (int index = 0; index < 2; ++index) {
            QCOMPARE(
                cents(TestLedger::Scalar(
                          main,
                          QString("SELECT AMOUNT FROM DOCUMENT WHERE DOCID = %1").arg(12 + index))
                          .toDouble()),
                cents(docs[index]));
        }
        // The turnover rows agree with the transactions after all the folding.
        QCOMPARE(
            cents(TestLedger::Scalar(main, "SELECT SUM(DBTURN) FROM ACC_TURN WHERE ACCOUNT = 5100")
                      .toDouble()),
            cents(TestLedger::Scalar(main, "SELECT SUM(AMOUNT) FROM TRANSACT WHERE DEBET = 5100")
                      .toDouble()));
        TestLedger::Close(main);
    }

    // Two users change the same transaction at once: the second is refused once the first
    // commits, and learns why in Russian.
    void sameRecordConflict() {
        QSqlDatabase first = connect("editor1");
        QVERIFY(first.isOpen());
        const double bankBefore = balance(first, "LASTDBBALANCE", 5100);
        QVERIFY(first.transaction());
        QVERIFY(!run(first, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 50 WHERE TRID = 2").isValid());

        QSemaphore started;
        QSqlError error;
        std::unique_ptr<QThread> second(QThread::create([&] {
            QSqlDatabase db = connect("editor2");
            db.transaction();
            started.release();
            error = run(db, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1000 WHERE TRID = 2");
            db.rollback();
            TestLedger::Close(db);
        }));
        second->start();
        QVERIFY(started.tryAcquire(1, 30000));
        // The server makes the second wait for the first's lock ...
        QVERIFY(!second->wait(500));
        QVERIFY(first.commit());
        // ... and refuses it when the first has committed.
        QVERIFY(second->wait(30000));
        QVERIFY(error.isValid());
        QVERIFY2(error.databaseText().contains("update conflicts with concurrent update"),
                 qPrintable(error.databaseText()));
        QCOMPARE(
            TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), error.databaseText()),
            QString("Запись изменена или заблокирована другим пользователем. Обновите данные "
                    "и повторите"));
        // Only the first user's change counts.
        QCOMPARE(cents(balance(first, "LASTDBBALANCE", 5100)), cents(bankBefore + 50));
        TestLedger::Close(first);
    }

    void cleanupTestCase() { server_.reset(); }
};

QTEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
