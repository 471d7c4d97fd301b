// The tools' connection: every failure of a statement raises ELedgerError with the message file's
// Russian text and Firebird's own codes; a record another connection holds is waited for a
// bounded time (not at all by ScalarNoWait); a failed commit is rolled back; an executed
// procedure gives its row once; PSQL runs as written; a statement outside a transaction never
// keeps one open after it.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <optional>

#include "ledger/LedgerConnection.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"

namespace {

const QString kConflict = QStringLiteral(
    "Запись изменена или заблокирована другим пользователем. Обновите данные и повторите");

// The server's number of the connection of `db`.
qint64 connectionOf(LedgerConnection& db) {
    return db.Scalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
}

// The transactions the connection `id` has open now, as the server counts them.
int openTransactions(LedgerConnection& observer, qint64 id) {
    return observer
        .Scalar("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?", {id})
        .toInt();
}

}  // namespace

class TestLedgerConnection : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;

private slots:
    void initTestCase() {
        path_ = TestLedger::FreshCopy(dir_);
        LedgerConnection db = TestLedger::Open(path_);
        QVERIFY(SmallLedger::Fill(db));
    }

    // Refusals of the server in the user's words, with the codes callers decide by.
    void refusalsKeepTheirCodes_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<int>("sqlCode");
        QTest::newRow("foreign key") << "DELETE FROM DOCUMENT WHERE DOCID = 1"
                                     << "Ошибка базы данных: У документа есть проводки: сначала "
                                        "удалите их"
                                     << qint64(335544466) << -530;
        QTest::newRow("duplicate key")
            << "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 7, 'Дубль')"
            << "Ошибка базы данных: Запись с таким ключом уже есть" << qint64(335544665) << -803;
        QTest::newRow("check") << "UPDATE TRANSACT SET FACTOR = 5 WHERE TRID = 1"
                               << "Ошибка базы данных: Множитель проводки может быть только -1, 0 "
                                  "или 1"
                               << qint64(335544558) << -297;
        QTest::newRow("text of the command")
            << "SELEKT 1 FROM RDB$DATABASE"
            << "Запрос к базе данных не подготовлен: Ошибка в тексте команды SQL: неизвестное или "
               "лишнее слово"
            << qint64(335544569) << -104;
        // A selectable procedure does its work, and fails, while its rows are fetched.
        QTest::newRow("in the fetch")
            << "SELECT * FROM CalcBalance(5100, '2026-01-01', '2', '1')"
            << "Ошибка при чтении данных: Признак \"с субсчетами\" должен быть \"0\" или \"1\", а "
               "не \"2\""
            << qint64(335544517) << -836;
    }
    void refusalsKeepTheirCodes() {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(qint64, code);
        QFETCH(int, sqlCode);
        LedgerConnection db = TestLedger::Open(path_);
        try {
            LedgerQuery q = db.Prepare(sql);
            q.Exec();
            while (q.Next()) {
            }
            QFAIL("the server accepted it");
        } catch (const ELedgerError& e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.code(), code);
            QCOMPARE(e.sqlCode(), sqlCode);
            QVERIFY(!e.serverText().isEmpty());
        }
        // Nothing was left behind: the statement's own transaction is gone.
        LedgerConnection observer = TestLedger::Open(path_);
        QCOMPARE(openTransactions(observer, connectionOf(db)), 0);
    }

    // A record another connection holds: a post waits the connection's lock timeout, then
    // fails with the lock-conflict codes and the message file's text; ScalarNoWait fails at once.
    void heldRecordsAreWaitedForBoundedly() {
        LedgerConnection holder = TestLedger::Open(path_);
        holder.Begin();
        QCOMPARE(TestLedger::Exec(holder, "UPDATE DIVISION SET NAME = 'Занято' WHERE DIVID = 3"),
                 QString());

        LedgerConnection tool(TestLedger::DatabaseName(TestLedger::FileOf(path_)), "SYSDBA",
                              TestLedger::Password(), 2);
        QCOMPARE(tool.LockTimeout(), 2);
        QElapsedTimer timer;
        timer.start();
        try {
            tool.Run("UPDATE DIVISION SET NAME = 'Наше' WHERE DIVID = 3", "раздел 3");
            QFAIL("a held record was changed");
        } catch (const ELedgerError& e) {
            // The server counts whole seconds from its own clock tick: at least one has passed.
            QVERIFY2(timer.elapsed() >= 1000,
                     qPrintable(QString::number(timer.elapsed()) + " " + e.message()));
            QCOMPARE(e.message(), "Ошибка базы данных (раздел 3): " + kConflict);
            QCOMPARE(e.code(), 335544336);  // deadlock, the lock-conflict family
            QCOMPARE(e.sqlCode(), -913);
        }
        // However long the connection would wait, ScalarNoWait does not.
        LedgerConnection patient(TestLedger::DatabaseName(TestLedger::FileOf(path_)), "SYSDBA",
                                 TestLedger::Password(), 60);
        timer.restart();
        try {
            patient.ScalarNoWait("SELECT DIVID FROM DIVISION WHERE DIVID = 3 WITH LOCK");
            QFAIL("a held record was locked");
        } catch (const ELedgerError& e) {
            QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(e.message(), kConflict);
            QCOMPARE(e.code(), 335544336);
        }

        holder.Rollback();
        tool.Run("UPDATE DIVISION SET NAME = 'Наше' WHERE DIVID = 3");
        QCOMPARE(TestLedger::Scalar(holder, "SELECT NAME FROM DIVISION WHERE DIVID = 3").toString(),
                 QString("Наше"));
        QCOMPARE(TestLedger::Exec(holder, "UPDATE DIVISION SET NAME = 'Расчеты' WHERE DIVID = 3"),
                 QString());
    }

    // A commit the server refuses is rolled back and raises; the connection goes on.
    void failedCommitRollsBack() {
        LedgerConnection db = TestLedger::Open(path_);
        LedgerConnection other = TestLedger::Open(path_);
        other.Run("CREATE TABLE T_USED (A INTEGER)");
        {
            // A statement prepared on the table keeps it in use.
            LedgerQuery use = other.Prepare("SELECT A FROM T_USED");
            db.Begin();
            // Metadata changes are made at commit.
            db.Run("DROP TABLE T_USED");
            try {
                db.Commit();
                QFAIL("the commit went through");
            } catch (const ELedgerError& e) {
                QVERIFY2(e.message().startsWith("Изменения не сохранены: "),
                         qPrintable(e.message()));
                QVERIFY2(e.serverText().contains("T_USED"), qPrintable(e.serverText()));
                QVERIFY(e.code() != 0);
            }
            QVERIFY(!db.InTransaction());
            QCOMPARE(openTransactions(other, connectionOf(db)), 0);
        }
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                           "'T_USED'")
                     .toInt(),
                 1);
        db.Run("DROP TABLE T_USED");
    }

    // An executed procedure and RETURNING give their row once; PSQL with ":X" runs as written.
    void singleRowsAndPsql() {
        LedgerConnection db = TestLedger::Open(path_);
        LedgerQuery name = db.Prepare("EXECUTE PROCEDURE OBJECTNAME(?, '0')");
        for (int run = 0; run < 2; ++run) {
            name.Exec({1});
            QVERIFY(name.Next());
            QCOMPARE(name.Value(0).toString(),
                     QString("Общество с ограниченной ответственностью \"Ромашка\""));
            QVERIFY(!name.Next());
        }
        db.Begin();
        LedgerQuery insert = db.Prepare(
            "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, ?, '2026-03-01') "
            "RETURNING DOCID");
        insert.Exec({QStringLiteral("77")});
        QCOMPARE(insert.RowsAffected(), qint64(1));
        QVERIFY(insert.Next());
        const int document = insert.Value("DOCID").toInt();
        QVERIFY(document > 100);
        QVERIFY(!insert.Next());
        db.Run(QStringLiteral("EXECUTE BLOCK AS DECLARE X INTEGER = %1; BEGIN "
                              "UPDATE DOCUMENT SET NUMBER = 'блок ' || :X WHERE DOCID = :X; END")
                   .arg(document));
        db.Commit();
        QCOMPARE(db.Scalar("SELECT NUMBER FROM DOCUMENT WHERE DOCID = ?", {document}).toString(),
                 QStringLiteral("блок %1").arg(document));
        QCOMPARE(TestLedger::Exec(db, "DELETE FROM DOCUMENT WHERE DOCID = ?", {document}),
                 QString());
    }

    // Money and counts come exact, NULL is told from zero, and a column is read on a row only.
    void exactValuesAndNulls() {
        LedgerConnection db = TestLedger::Open(path_);
        LedgerQuery q = db.Prepare(
            "SELECT CAST(? AS NUMERIC(18,4)), CAST(NULL AS NUMERIC(18,4)), CAST(7 AS BIGINT) "
            "FROM RDB$DATABASE");
        q.Exec({QStringLiteral("922337203685477.5807")});
        QVERIFY_THROWS_EXCEPTION(ELedgerError, q.Value(0));  // before the first row
        QVERIFY(q.Next());
        QVERIFY(q.Exact(0) == TScaledNumber::Currency(std::numeric_limits<qint64>::max()));
        QCOMPARE(q.Value(0).toString(), QStringLiteral("922337203685477.5807"));
        QVERIFY(!q.IsNull(0));
        QVERIFY(q.IsNull(1));
        QVERIFY(q.Exact(1) == TScaledNumber::Currency(0));
        QVERIFY(q.Exact(2) == (TScaledNumber{7, 0}));
        QVERIFY_THROWS_EXCEPTION(ELedgerError, q.Exact(3));
        QVERIFY(!q.Next());
        QVERIFY_THROWS_EXCEPTION(ELedgerError, q.IsNull(0));  // after the last
    }

    // The tools' failure is the data layer's one error of running SQL: whoever catches the
    // server's error catches it too, with the tools' message and the server's codes.
    void oneErrorType() {
        LedgerConnection db = TestLedger::Open(path_);
        try {
            db.Run("INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('X', 98, 'x')",
                   "раздел 98");
            QFAIL("the server accepted it");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.message(), QStringLiteral("Ошибка базы данных (раздел 98): ") + e.reason());
            QCOMPARE(e.reason(), ServerErrorText(e.serverText()));
            QCOMPARE(e.code(), 335544558);  // check constraint
            QCOMPARE(e.sqlCode(), -297);
        }
        LedgerConnection closed;
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, closed.Scalar("SELECT 1 FROM RDB$DATABASE"));
    }

    // Outside Begin each statement runs in a transaction of its own: a change is committed at
    // once, and a read holds its transaction only while it reads.
    void statementsOutsideATransaction() {
        LedgerConnection db = TestLedger::Open(path_);
        LedgerConnection observer = TestLedger::Open(path_);
        const qint64 id = connectionOf(db);
        LedgerQuery update = db.Prepare("UPDATE DIVISION SET NAME = ? WHERE DIVID = 3");
        update.Exec({QStringLiteral("Сразу")});
        QCOMPARE(update.RowsAffected(), qint64(1));
        QCOMPARE(openTransactions(observer, id), 0);
        QCOMPARE(
            TestLedger::Scalar(observer, "SELECT NAME FROM DIVISION WHERE DIVID = 3").toString(),
            QString("Сразу"));
        update.Exec({QStringLiteral("Расчеты")});

        LedgerQuery read = db.Prepare("SELECT ACCOUNT FROM ACCOUNT ORDER BY ACCOUNT");
        read.Exec();
        QVERIFY(read.Next());
        QCOMPARE(openTransactions(observer, id), 1);
        int rows = 1;
        while (read.Next()) {
            ++rows;
        }
        QCOMPARE(rows, 6);
        QCOMPARE(openTransactions(observer, id), 0);
        // Read again from the start; finished early, it lets its transaction go too.
        read.Exec();
        QVERIFY(read.Next());
        QCOMPARE(read.Value(0).toInt(), 5000);
        read.Finish();
        QCOMPARE(openTransactions(observer, id), 0);
    }
};

QTEST_MAIN(TestLedgerConnection)
#include "tst_ledgerconnection.moc"
