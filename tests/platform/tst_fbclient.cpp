// The connection layer over Firebird's own client library, on a real ledger: values of every
// kind both ways (money exact at the limits of NUMERIC(18,4)), the kind each column tells,
// RETURNING and counts, procedures, the whole status vector of a refusal with its codes, a
// bounded lock wait between two workstations, a cancelled long query, and an event posted by one
// workstation reaching another.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

#include "platform/data/fb/FbClient.h"
#include "platform/data/fb/FbEvents.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestLedger.h"

using fb::ScaledNumber;

namespace {

const qint64 kMax = std::numeric_limits<qint64>::max();
const qint64 kMin = std::numeric_limits<qint64>::min();

fb::TransactionOptions write(int timeout = 2) {
    return fb::TransactionOptions::Write(timeout);
}

// The entry of the error with that Firebird code, or null.
const TDBError* entryWith(const EDBEngineError& e, qint64 code) {
    for (const TDBError& entry : e.Errors()) {
        if (entry.NativeError == code) {
            return &entry;
        }
    }
    return nullptr;
}

QString codes(const EDBEngineError& e) {
    QStringList list;
    for (const TDBError& entry : e.Errors()) {
        list << QString::number(entry.NativeError);
    }
    return list.join(',') + ": " + e.message();
}

}  // namespace

class TestFbClient : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    fb::Connection db_;
    std::unique_ptr<FirebirdServer> server_;
    QString serverPath_;

    // The test ledger: an embedded file (on the loopback server under VESK_TEST_SERVER).
    void attachEmbedded(fb::Connection& c, int buffers = 0) {
        fb::ConnectOptions options;
        options.Path = path_;
        options.User = "SYSDBA";
        options.PageBuffers = buffers;
        c.Attach(options, TestLedger::Password());
    }

    // A workstation through the loopback server; skips when no server can run here.
    bool startServer() {
        if (server_) {
            return true;
        }
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            qWarning("no Firebird server here: %s", qPrintable(missing));
            return false;
        }
        server_ = std::make_unique<FirebirdServer>();
        const QString started = server_->start();
        if (!started.isEmpty()) {
            qWarning("%s", qPrintable(started));
            server_.reset();
            return false;
        }
        serverPath_ = QDir(server_->dataFolder()).filePath("ledger.fdb");
        QFile::copy(TestLedger::FileOf(path_), serverPath_);
        QFile::setPermissions(serverPath_, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }

    fb::ConnectOptions serverOptions() const {
        fb::ConnectOptions options;
        options.Host = server_->host();
        options.Port = server_->port();
        options.Path = serverPath_;
        options.User = server_->user();
        return options;
    }

private slots:
    void initTestCase() {
        path_ = TestLedger::FreshCopy(dir_);
        attachEmbedded(db_);
        db_.ExecuteImmediate(
            "CREATE TABLE T_VALUES (ID INTEGER NOT NULL PRIMARY KEY, "
            "S VARCHAR(40), C CHAR(3), N NUMERIC(18,4), SM SMALLINT, "
            "BI BIGINT, DB DOUBLE PRECISION, D DATE, TS TIMESTAMP, "
            "M BLOB SUB_TYPE TEXT)",
            write());
        db_.ExecuteImmediate("CREATE SEQUENCE T_VALUES_ID", write());
        db_.ExecuteImmediate(
            "CREATE PROCEDURE T_TWICE (X INTEGER) RETURNS (Y INTEGER) AS "
            "BEGIN Y = X * 2; END",
            write());
        db_.ExecuteImmediate(
            "CREATE PROCEDURE T_UPTO (X INTEGER) RETURNS (Y INTEGER) AS "
            "BEGIN Y = 1; WHILE (Y <= X) DO BEGIN SUSPEND; Y = Y + 1; END END",
            write());
        db_.ExecuteImmediate("CREATE TABLE T_LOCK (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)",
                             write());
        db_.ExecuteImmediate("INSERT INTO T_LOCK VALUES (1, 0)", write());
    }

    void cleanupTestCase() {
        db_.Detach();
        server_.reset();
    }

    // Every kind of value goes in bound and comes back as it was.
    void roundTrip_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        const QString cyrillic = QString::fromUtf8("Оплата по счёту № 17 «Ромашка»");
        QTest::newRow("text") << "S" << QVariant(cyrillic) << QVariant(cyrillic);
        QTest::newRow("char keeps its blanks") << "C" << QVariant("ab") << QVariant("ab ");
        QTest::newRow("null") << "S" << QVariant() << QVariant();
        QTest::newRow("smallint") << "SM" << QVariant(-32768) << QVariant(-32768);
        QTest::newRow("bigint max") << "BI" << QVariant(kMax) << QVariant(qlonglong(kMax));
        QTest::newRow("bigint min") << "BI" << QVariant(kMin) << QVariant(qlonglong(kMin));
        QTest::newRow("double") << "DB" << QVariant(0.1) << QVariant(0.1);
        QTest::newRow("date") << "D" << QVariant(QDate(2026, 2, 28))
                              << QVariant(QDate(2026, 2, 28));
        const QDateTime ts(QDate(2026, 12, 31), QTime(23, 59, 58, 123));
        QTest::newRow("timestamp") << "TS" << QVariant(ts) << QVariant(ts);
        QTest::newRow("date from a text")
            << "D" << QVariant("2026-03-01") << QVariant(QDate(2026, 3, 1));
        QTest::newRow("integer into money")
            << "N" << QVariant(5) << QVariant::fromValue(ScaledNumber{50000, -4});
        QTest::newRow("text into money")
            << "N" << QVariant("-12.3456") << QVariant::fromValue(ScaledNumber{-123456, -4});
        const QString memo = QString::fromUtf8("Строка примечания; ").repeated(5000);
        QTest::newRow("long text blob") << "M" << QVariant(memo) << QVariant(memo);
        QTest::newRow("empty text blob") << "M" << QVariant(QString("")) << QVariant(QString(""));
    }
    void roundTrip() {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        fb::Transaction tr(db_, write());
        fb::Statement insert(db_, tr,
                             QString("INSERT INTO T_VALUES (ID, %1) VALUES (NEXT VALUE FOR "
                                     "T_VALUES_ID, ?) RETURNING ID")
                                 .arg(column));
        insert.Bind(0, value);
        QVERIFY(insert.Execute(tr));
        QCOMPARE(insert.RowsAffected(), 1);
        const QVariant id = insert.Value(0);
        fb::Statement select(db_, tr, QString("SELECT %1 FROM T_VALUES WHERE ID = ?").arg(column));
        select.Bind(0, id);
        select.Open(tr);
        QVERIFY(select.Fetch());
        const QVariant got = select.Value(0);
        QCOMPARE(got.isNull(), expected.isNull());
        if (expected.metaType() == QMetaType::fromType<ScaledNumber>()) {
            QCOMPARE(got.value<ScaledNumber>().ToString(),
                     expected.value<ScaledNumber>().ToString());
        } else {
            QCOMPARE(got, expected);
        }
        QVERIFY(!select.Fetch());
        tr.Commit();
    }

    // NUMERIC(18,4) is the scaled 64-bit integer both ways: the extremes, the smallest step and
    // values a double cannot hold come back to the last digit; one step past the top is refused.
    void exactMoney_data() {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("text");
        QTest::newRow("largest") << kMax << "922337203685477.5807";
        QTest::newRow("smallest") << kMin << "-922337203685477.5808";
        QTest::newRow("one step") << qint64(1) << "0.0001";
        QTest::newRow("minus one step") << qint64(-1) << "-0.0001";
        QTest::newRow("beyond a double") << qint64(1234567890123456789LL) << "123456789012345.6789";
        QTest::newRow("zero") << qint64(0) << "0.0000";
    }
    void exactMoney() {
        QFETCH(qint64, units);
        QFETCH(QString, text);
        const ScaledNumber money{units, -4};
        QCOMPARE(money.ToString(), text);
        QCOMPARE(ScaledNumber::Parse(text, -4), money);
        fb::Transaction tr(db_, write());
        fb::Statement insert(db_, tr,
                             "INSERT INTO T_VALUES (ID, N) VALUES (NEXT VALUE FOR T_VALUES_ID, ?) "
                             "RETURNING ID, N");
        insert.Bind(0, QVariant::fromValue(money));
        QVERIFY(insert.Execute(tr));
        QCOMPARE(insert.Scaled(1), money);
        fb::Statement select(db_, tr,
                             "SELECT N, CAST(N AS VARCHAR(30)) FROM T_VALUES WHERE ID = ?");
        select.Bind(0, insert.Value(0));
        select.Open(tr);
        QVERIFY(select.Fetch());
        QCOMPARE(select.Scaled(0), money);
        QCOMPARE(select.Value(1).toString(), text);  // the server's own reading of what it got
        select.CloseCursor();
        tr.Commit();
    }
    void moneyBeyondTheLimitIsRefused() {
        fb::Transaction tr(db_, write());
        fb::Statement insert(db_, tr,
                             "INSERT INTO T_VALUES (ID, N) VALUES (NEXT VALUE FOR T_VALUES_ID, ?)");
        insert.Bind(0, "922337203685477.5808");
        try {
            insert.Execute(tr);
            QFAIL("a value past NUMERIC(18,4) was stored");
        } catch (const EDBEngineError& e) {
            const TDBError* entry = entryWith(e, 335544916);  // numeric value is out of range
            QVERIFY2(entry, qPrintable(codes(e)));
            QCOMPARE(entry->Category, fb::EngineCode::Query);
            QCOMPARE(entry->SubCode, 2);
            QCOMPARE(entry->SqlCode, -303);
        }
        QVERIFY_THROWS_EXCEPTION(EConvertError, ScaledNumber::Parse("922337203685477.5808", -4));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ScaledNumber::Parse("1.00001", -4));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ScaledNumber::Parse("1,2.3", -4));
        QCOMPARE(ScaledNumber::Parse("1.20000", -4), (ScaledNumber{12000, -4}));
    }

    // Rounding to fewer decimals is half away from zero; sums refuse to leave 64 bits.
    void scaledArithmetic_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("units");
        QTest::newRow("half up") << 0.00005 << qint64(1);
        QTest::newRow("half down negative") << -0.00005 << qint64(-1);
        QTest::newRow("kopecks") << 123.45 << qint64(1234500);
        QTest::newRow("below half") << 0.00004 << qint64(0);
    }
    void scaledArithmetic() {
        QFETCH(double, value);
        QFETCH(qint64, units);
        QCOMPARE(ScaledNumber::FromDouble(value, -4).Units, units);
        QCOMPARE((ScaledNumber{125, -3}.Rescaled(-2)), (ScaledNumber{13, -2}));
        QCOMPARE((ScaledNumber{-125, -3}.Rescaled(-2)), (ScaledNumber{-13, -2}));
        QCOMPARE((ScaledNumber{5, -2} + ScaledNumber{1, -4}), (ScaledNumber{501, -4}));
        QVERIFY_THROWS_EXCEPTION(ERangeError, (fb::Currency(kMax) + fb::Currency(1)));
        QVERIFY_THROWS_EXCEPTION(ERangeError, ScaledNumber::FromDouble(1e15, -4));
        QCOMPARE(QVariant::fromValue(fb::Currency(-5)).toDouble(), -0.0005);
        QCOMPARE(QVariant::fromValue(fb::Currency(-5)).toString(), QString("-0.0005"));
    }

    // A million small amounts summed on the server and in the client, both exact.
    void millionSmallAmounts() {
        fb::Transaction tr(db_, fb::TransactionOptions::ReadSnapshot());
        fb::Statement select(db_, tr,
                             "WITH RECURSIVE R (I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL "
                             "SELECT I + 1 FROM R WHERE I < 1000) "
                             "SELECT CAST(0.0001 AS NUMERIC(18,4)) + CAST(A.I AS NUMERIC(18,4)) "
                             "/ 100000 FROM R A CROSS JOIN R B");
        select.Open(tr);
        qint64 sum = 0;
        ScaledNumber total = fb::Currency(0);  // the client's sums add these
        int rows = 0;
        while (select.Fetch()) {
            sum += select.Scaled(0).Units;
            total = total + select.Scaled(0);
            ++rows;
        }
        QCOMPARE(total.Units, sum);
        QCOMPARE(rows, 1000000);
        // A row of A.I is 0.0001 + I/100000 at four decimals: 1 + I/10 units (whole division).
        qint64 expected = 0;
        for (int i = 1; i <= 1000; ++i) {
            expected += (1 + i / 10) * 1000LL;
        }
        QCOMPARE(sum, expected);
        tr.Commit();
    }

    // Every column tells its kind in the layer's own terms, so that nothing above needs the
    // client's type codes: NUMERIC is an integer kind with a scale, a BLOB is one kind whatever
    // its sub-type.
    void columnKinds() {
        fb::Transaction tr(db_, write());
        fb::Statement select(db_, tr,
                             "SELECT S, C, N, SM, BI, DB, D, TS, M, ID, CAST(1 AS FLOAT), "
                             "CAST('10:00' AS TIME), TRUE, CAST(1 AS NUMERIC(4,2)) "
                             "FROM T_VALUES");
        using K = fb::ColumnKind;
        const QList<K> expected = {K::VarText, K::Text, K::BigInt,    K::SmallInt, K::BigInt,
                                   K::Double,  K::Date, K::Timestamp, K::Blob,     K::Integer,
                                   K::Float,   K::Time, K::Boolean,   K::SmallInt};
        QCOMPARE(select.ColumnCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const fb::ColumnInfo& column = select.Column(i);
            QVERIFY2(column.Kind == expected[i], qPrintable(QString::number(i)));
            const bool integer =
                expected[i] == K::SmallInt || expected[i] == K::Integer || expected[i] == K::BigInt;
            QCOMPARE(column.IsInteger(), integer);
            QCOMPARE(column.IsScaled(), integer && column.Scale < 0);
        }
        QVERIFY(select.Column(2).IsScaled());   // NUMERIC(18,4)
        QVERIFY(!select.Column(4).IsScaled());  // BIGINT
        tr.Rollback();
    }

    // Executable procedures give their row once; selectable ones every row, through a cursor.
    void procedures() {
        fb::Transaction tr(db_, write());
        fb::Statement twice(db_, tr, "EXECUTE PROCEDURE T_TWICE (?)");
        QCOMPARE(twice.Type(), fb::StatementType::ExecProcedure);
        for (int x : {21, -4}) {
            twice.Bind(0, x);
            QVERIFY(twice.Execute(tr));
            QCOMPARE(twice.Value(0).toInt(), x * 2);
        }
        fb::Statement upto(db_, tr, "SELECT Y FROM T_UPTO (?)");
        upto.Bind(0, 3);
        upto.Open(tr);
        QList<int> rows;
        while (upto.Fetch()) {
            rows << upto.Value(0).toInt();
        }
        QCOMPARE(rows, QList<int>({1, 2, 3}));
        // Prepared once, run again with another value.
        upto.Bind(0, 1);
        upto.Open(tr);
        QVERIFY(upto.Fetch());
        QVERIFY(!upto.Fetch());
        tr.Commit();
    }

    // Rows affected by an update tell an optimistic post whether its record was still there.
    void rowsAffected() {
        fb::Transaction tr(db_, write());
        fb::Statement update(db_, tr, "UPDATE T_LOCK SET V = V WHERE ID = ?");
        update.Bind(0, 1);
        QVERIFY(!update.Execute(tr));
        QCOMPARE(update.RowsAffected(), 1);
        update.Bind(0, 2);
        update.Execute(tr);
        QCOMPARE(update.RowsAffected(), 0);
        tr.Rollback();
        QVERIFY(!tr.Active());
    }

    // A foreign-key refusal: every entry of the status vector, each with its Firebird code, SQL
    // code, engine code and whole text.
    void foreignKeyRefusal() {
        fb::Transaction tr(db_, write());
        fb::Statement insert(db_, tr, "INSERT INTO OBJGROUPITEM (GRPID, OBJID) VALUES (?, ?)");
        insert.BindAll({987654, 987654});
        try {
            insert.Execute(tr);
            QFAIL("a row without its group was stored");
        } catch (const EDBEngineError& e) {
            QVERIFY2(e.ErrorCount() >= 2, qPrintable(codes(e)));
            const TDBError& first = e.Errors().first();
            QCOMPARE(first.NativeError, 335544466);
            QCOMPARE(first.SqlCode, -530);
            QCOMPARE(first.Category, fb::EngineCode::Integrity);
            QCOMPARE(first.SubCode, 1);
            QCOMPARE(first.ErrorCode, 0x2601);
            QVERIFY2(first.Message.contains("FK_OBJGROUPITEM_") &&
                         first.Message.contains("OBJGROUPITEM"),
                     qPrintable(first.Message));
            // The message is every entry's text, one per line, none lost.
            QCOMPARE(e.message().split('\n').size(), e.ErrorCount());
            for (const TDBError& entry : e.Errors()) {
                QVERIFY(!entry.Message.isEmpty());
                QVERIFY(e.message().contains(entry.Message));
            }
        }
        tr.Rollback();
    }

    void syntaxError() {
        fb::Transaction tr(db_, write());
        try {
            fb::Statement bad(db_, tr, "SELEKT 1 FROM RDB$DATABASE");
            QFAIL("a malformed statement was prepared");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.Errors().first().NativeError, 335544569);  // dynamic SQL error
            for (const TDBError& entry : e.Errors()) {
                QCOMPARE(entry.SqlCode, -104);
            }
            QCOMPARE(e.Errors().first().Category, fb::EngineCode::Query);
            QVERIFY2(entryWith(e, 335544634) != nullptr, qPrintable(codes(e)));  // token unknown
        }
    }

    // A long query stops when the user-interface thread cancels it.
    void cancelLongQuery() {
        fb::Connection c;
        attachEmbedded(c);
        QVERIFY(!c.CancelOperation());  // nothing running
        std::atomic<bool> done{false};
        std::atomic<qint64> code{0};
        QString failure;
        std::thread worker([&] {
            try {
                fb::Transaction tr(c, fb::TransactionOptions::ReadSnapshot());
                fb::Statement count(c, tr,
                                    "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, "
                                    "RDB$FIELDS C, RDB$FIELDS D");
                count.Open(tr);
                count.Fetch();
                failure = "the query ran to its end";
            } catch (const EDBEngineError& e) {
                code = e.Errors().first().NativeError;
                failure = codes(e);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(300);
        while (!done && timer.elapsed() < 60000) {
            c.CancelOperation();
            QTest::qWait(100);
        }
        worker.join();
        QVERIFY2(code == fb::ServerCode::Cancelled, qPrintable(failure));
        // The connection still works afterwards.
        fb::Transaction tr(c, write());
        fb::Statement one(c, tr, "SELECT 1 FROM RDB$DATABASE");
        one.Open(tr);
        QVERIFY(one.Fetch());
        one.CloseCursor();
        tr.Commit();
    }

    // Two workstations on a server: the second waits for a record the first holds only as long
    // as its lock timeout, then gets the update-conflict codes; without a wait it fails at once.
    void boundedLockWait_data() {
        QTest::addColumn<int>("timeout");
        QTest::newRow("waits two seconds") << 2;
        QTest::newRow("no wait") << 0;
    }
    void boundedLockWait() {
        QFETCH(int, timeout);
        if (!startServer()) {
            QSKIP("no Firebird server here");
        }
        fb::Connection first, second;
        first.Attach(serverOptions(), server_->password());
        second.Attach(serverOptions(), server_->password());
        fb::Transaction holder(first, write());
        fb::Statement hold(first, holder, "UPDATE T_LOCK SET V = 1 WHERE ID = 1");
        hold.Execute(holder);

        fb::Transaction waiter(second, write(timeout));
        fb::Statement update(second, waiter, "UPDATE T_LOCK SET V = 2 WHERE ID = 1");
        QElapsedTimer timer;
        timer.start();
        try {
            update.Execute(waiter);
            QFAIL("a record held by another transaction was changed");
        } catch (const EDBEngineError& e) {
            const TDBError& first = e.Errors().first();
            QCOMPARE(first.NativeError, 335544336);  // deadlock
            QCOMPARE(first.ErrorCode, 0x2802);
            QCOMPARE(first.SqlCode, -913);
            const TDBError* conflict = entryWith(e, 335544451);  // update conflict
            QVERIFY2(conflict, qPrintable(codes(e)));
            QCOMPARE(conflict->ErrorCode, 0x2803);
        }
        // It waited for its timeout (the lock manager counts whole seconds), and did not hang.
        if (timeout > 0) {
            QVERIFY2(timer.elapsed() >= (timeout - 1) * 1000,
                     qPrintable(QString::number(timer.elapsed())));
        }
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        waiter.Rollback();
        holder.Rollback();
    }

    // A wrong password is refused by the server with the login code.
    void loginRefused() {
        if (!startServer()) {
            QSKIP("no Firebird server here");
        }
        fb::Connection c;
        try {
            c.Attach(serverOptions(), server_->password() + "x");
            QFAIL("a wrong password was accepted");
        } catch (const EDBEngineError& e) {
            QVERIFY2(entryWith(e, 335544472), qPrintable(codes(e)));
            QCOMPARE(e.Errors().first().Category, fb::EngineCode::Security);
        }
        QVERIFY(!c.Attached());
    }

    // An event one workstation posts and commits reaches the other as a signal in this thread;
    // a rolled-back post and names nobody listens to do not.
    void eventCrossesWorkstations() {
        if (!startServer()) {
            QSKIP("no Firebird server here");
        }
        fb::Connection listening, posting;
        listening.Attach(serverOptions(), server_->password());
        posting.Attach(serverOptions(), server_->password());
        fb::EventListener listener(listening, {"T_CHANGED", "T_OTHER"});
        QSignalSpy spy(&listener, &fb::EventListener::Posted);
        QTest::qWait(300);  // the request is in place
        QCOMPARE(spy.count(), 0);

        const auto post = [&](const QString& names, bool commit) {
            fb::Transaction tr(posting, write());
            fb::Statement block(posting, tr, "EXECUTE BLOCK AS BEGIN " + names + " END");
            block.Execute(tr);
            if (commit) {
                tr.Commit();
            } else {
                tr.Rollback();
            }
        };
        post("POST_EVENT 'T_CHANGED';", false);
        post("POST_EVENT 'T_UNHEARD';", true);
        post("POST_EVENT 'T_CHANGED'; POST_EVENT 'T_CHANGED';", true);
        QVERIFY(spy.wait(10000));
        QTest::qWait(300);  // nothing else is on its way
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("T_CHANGED"));
        QVERIFY(spy.at(0).at(1).toInt() >= 1);

        // Listening goes on after a delivery.
        post("POST_EVENT 'T_OTHER';", true);
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QString("T_OTHER"));
    }
};

QTEST_MAIN(TestFbClient)
#include "tst_fbclient.moc"
