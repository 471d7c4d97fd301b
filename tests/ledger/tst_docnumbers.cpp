// Document numbers as the server gives them, met by real logins of a private Firebird server on
// loopback (an accountant with the accountants' role, and the owner): a document saved without a
// number takes its type's last number + 1, a number typed by hand stays as typed and a whole one
// moves the last number up, deletions never lower it. Two workstations saving documents of one
// type at once get different numbers and neither waits for the other's commit; documents of
// other types and postings do not wait for a type that is being changed.
#include <QDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>

#include "framework/db/ServerMessages.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

const QString kClerk = QStringLiteral("SIDOROVA");
const QString kClerkPassword = QStringLiteral("nomer2027");

const QString kInsert = QStringLiteral(
    "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (?, ?, '2026-02-10') RETURNING NUMBER");

QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}

QString userText(const ELedgerError& e) {
    return TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), e.serverText());
}

// The number a document inserted on `db` (in its open transaction, if any) came back with.
// A refused insert fails the calling test (and gives "").
QString insertDocument(LedgerConnection& db, int type, const QVariant& number) {
    try {
        LedgerQuery q = db.Prepare(kInsert);
        q.Exec({type, number});
        if (!q.Next()) {
            QTest::qFail("the insert returned no row", __FILE__, __LINE__);
            return QString();
        }
        return q.Value(0).toString();
    } catch (const ELedgerError& e) {
        QTest::qFail(qPrintable("refused: " + e.serverText()), __FILE__, __LINE__);
        return QString();
    }
}

}  // namespace

class TestDocNumbers : public QObject {
    Q_OBJECT

    std::unique_ptr<FirebirdServer> server_;
    int ledgers_ = 0;
    bool clerkMade_ = false;
    QString path_;
    LedgerConnection owner_;
    LedgerConnection clerk_;

    // The type's last number as its text ("null" when there is none).
    QString lastNumber(int type) {
        return TestLedger::Text(TestLedger::Scalar(
            owner_, "SELECT CAST(LASTNUMBER AS BIGINT) FROM DOCTYPE WHERE DOCTID = ?", {type}));
    }

    // A second accountant's workstation on the same ledger; `lockTimeout` in seconds.
    LedgerConnection otherClerk(int lockTimeout = LedgerConnection::kDefaultLockTimeout) {
        LedgerConnection c(server_->databaseName(path_), kClerk, kClerkPassword, lockTimeout);
        if (!c.Connected()) {
            QTest::qFail("the second workstation cannot log in", __FILE__, __LINE__);
        }
        return c;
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
    }

    // Every test on a new small ledger: type 1 with documents numbered 1 to 3 by hand (its last
    // number 41), type 2 (last number 10) with none.
    void init() {
        TestLedger::Close(clerk_);
        TestLedger::Close(owner_);
        path_ = server_->copyLedger(QStringLiteral("numbers%1.fdb").arg(++ledgers_));
        QVERIFY(!path_.isEmpty());
        owner_ = server_->connect(path_, server_->user(), server_->password());
        QVERIFY(owner_.Connected());
        QVERIFY(SmallLedger::Fill(owner_));
        QCOMPARE(lastNumber(1), QString("3"));
        QCOMPARE(TestLedger::Exec(owner_, "UPDATE DOCTYPE SET LASTNUMBER = 41 WHERE DOCTID = 1"),
                 QString());
        QCOMPARE(TestLedger::Exec(owner_,
                                  "INSERT INTO DOCTYPE (DOCTID, NAME, LASTNUMBER) "
                                  "VALUES (2, 'Расходный кассовый ордер', 10)"),
                 QString());
        if (!clerkMade_) {
            const AdminRun r = RunAdmin(
                {"user", "add", kClerk, "--server",
                 QString("%1/%2").arg(server_->host()).arg(server_->port()), "--database", path_},
                {{"ISC_USER", server_->user()},
                 {"ISC_PASSWORD", server_->password()},
                 {"VESK_NEW_PASSWORD", kClerkPassword}});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            clerkMade_ = true;
        } else {
            QCOMPARE(TestLedger::Exec(owner_, "GRANT VESK_USER TO " + kClerk), QString());
        }
        clerk_ = server_->connect(path_, kClerk, kClerkPassword);
        QVERIFY(clerk_.Connected());
    }

    void cleanupTestCase() {
        TestLedger::Close(clerk_);
        TestLedger::Close(owner_);
    }

    // What an insert sends and what it keeps, for either login: the number it comes back with
    // and the type's last number afterwards.
    void insertNumbers_data() {
        QTest::addColumn<bool>("byOwner");
        QTest::addColumn<QString>("last");  // LASTNUMBER of type 1 before, as SQL
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("lastAfter");
        const QVariant none = nullText();
        QTest::newRow("none sent") << false << "41" << none << "42"
                                   << "42";
        QTest::newRow("none sent by the owner") << true << "41" << none << "42"
                                                << "42";
        QTest::newRow("none sent, no last number") << false << "NULL" << none << "1"
                                                   << "1";
        QTest::newRow("spaces only") << false << "41" << QVariant("   ") << "42"
                                     << "42";
        QTest::newRow("empty") << false << "41" << QVariant("") << "42"
                               << "42";
        QTest::newRow("last number not whole") << false << "41.5" << none << "42"
                                               << "42";
        QTest::newRow("typed above") << false << "41" << QVariant("100") << "100"
                                     << "100";
        QTest::newRow("typed above by the owner") << true << "41" << QVariant("77") << "77"
                                                  << "77";
        QTest::newRow("typed above with zeros and spaces")
            << false << "41" << QVariant(" 0050 ") << " 0050 "
            << "50";
        QTest::newRow("typed below") << false << "41" << QVariant("7") << "7"
                                     << "41";
        QTest::newRow("typed equal") << false << "41" << QVariant("41") << "41"
                                     << "41";
        QTest::newRow("typed with letters") << false << "41" << QVariant("А-900") << "А-900"
                                            << "41";
        QTest::newRow("typed with a point") << false << "41" << QVariant("900.5") << "900.5"
                                            << "41";
        QTest::newRow("typed with a sign") << false << "41" << QVariant("+900") << "+900"
                                           << "41";
        QTest::newRow("fifteen digits")
            << false << "41" << QVariant("999999999999999") << "999999999999999"
            << "999999999999999";
        QTest::newRow("sixteen digits")
            << false << "41" << QVariant("1000000000000000") << "1000000000000000"
            << "41";
    }

    void insertNumbers() {
        QFETCH(bool, byOwner);
        QFETCH(QString, last);
        QFETCH(QVariant, sent);
        QFETCH(QString, kept);
        QFETCH(QString, lastAfter);
        QCOMPARE(TestLedger::Exec(owner_,
                                  "UPDATE DOCTYPE SET LASTNUMBER = " + last + " WHERE DOCTID = 1"),
                 QString());
        QCOMPARE(insertDocument(byOwner ? owner_ : clerk_, 1, sent), kept);
        QCOMPARE(TestLedger::Text(TestLedger::Scalar(
                     owner_,
                     "SELECT NUMBER FROM DOCUMENT WHERE DOCID = (SELECT MAX(DOCID) FROM "
                     "DOCUMENT)")),
                 kept);
        QCOMPARE(lastNumber(1), lastAfter);
        QCOMPARE(lastNumber(2), QString("10"));
    }

    // A change of a document keeps its number as typed; a whole number above the last number of
    // the document's type (the new one, when the type changes) moves it up.
    void updateNumbers_data() {
        QTest::addColumn<QString>("sql");  // run by the accountant on document 1 (number "25")
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("last1");
        QTest::addColumn<QString>("last2");
        QTest::newRow("raised") << "UPDATE DOCUMENT SET NUMBER = '200' WHERE DOCID = 1"
                                << "200"
                                << "200"
                                << "10";
        QTest::newRow("below") << "UPDATE DOCUMENT SET NUMBER = '7' WHERE DOCID = 1"
                               << "7"
                               << "41"
                               << "10";
        QTest::newRow("not whole") << "UPDATE DOCUMENT SET NUMBER = 'Б-300' WHERE DOCID = 1"
                                   << "Б-300"
                                   << "41"
                                   << "10";
        QTest::newRow("blank") << "UPDATE DOCUMENT SET NUMBER = '' WHERE DOCID = 1"
                               << ""
                               << "41"
                               << "10";
        QTest::newRow("to another type") << "UPDATE DOCUMENT SET TYPE = 2 WHERE DOCID = 1"
                                         << "25"
                                         << "41"
                                         << "25";
        QTest::newRow("to another type, numbered anew")
            << "UPDATE DOCUMENT SET TYPE = 2, NUMBER = '8' WHERE DOCID = 1"
            << "8"
            << "41"
            << "10";
        QTest::newRow("other columns") << "UPDATE DOCUMENT SET DOCDATE = '2026-01-16' WHERE "
                                          "DOCID = 1"
                                       << "25"
                                       << "41"
                                       << "10";
    }

    void updateNumbers() {
        QFETCH(QString, sql);
        QFETCH(QString, kept);
        QFETCH(QString, last1);
        QFETCH(QString, last2);
        QCOMPARE(TestLedger::Exec(owner_, "UPDATE DOCUMENT SET NUMBER = '25' WHERE DOCID = 1"),
                 QString());
        QCOMPARE(TestLedger::Exec(clerk_, sql), QString());
        QCOMPARE(TestLedger::Text(
                     TestLedger::Scalar(owner_, "SELECT NUMBER FROM DOCUMENT WHERE DOCID = 1")),
                 kept);
        QCOMPARE(lastNumber(1), last1);
        QCOMPARE(lastNumber(2), last2);
    }

    // Numbers are not used again: deleting the document with the last number, or with the
    // highest number typed, leaves the last number where it is.
    void deletionKeepsTheLastNumber() {
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("42"));
        QCOMPARE(TestLedger::Exec(clerk_, "DELETE FROM DOCUMENT WHERE NUMBER = '42'"), QString());
        QCOMPARE(lastNumber(1), QString("42"));
        QCOMPARE(insertDocument(clerk_, 1, "90"), QString("90"));
        QCOMPARE(TestLedger::Exec(clerk_, "DELETE FROM DOCUMENT WHERE NUMBER = '90'"), QString());
        QCOMPARE(lastNumber(1), QString("90"));
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("91"));
    }

    // Two workstations save documents of one type at once: the first one's transaction stays
    // open while the second inserts and commits. Both are taken with different numbers, and a
    // number given to an insert rolled back afterwards is not given again.
    void concurrentInsertsGetDifferentNumbers() {
        LedgerConnection other = otherClerk(1);
        clerk_.Begin();
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("42"));
        other.Begin();
        QCOMPARE(insertDocument(other, 1, nullText()), QString("43"));
        QCOMPARE(insertDocument(other, 1, "60"), QString("60"));
        other.Commit();
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("61"));
        clerk_.Commit();
        QCOMPARE(TestLedger::Text(TestLedger::Scalar(
                     owner_,
                     "SELECT LIST(NUMBER, ' ') FROM (SELECT NUMBER FROM DOCUMENT WHERE "
                     "TYPE = 1 ORDER BY DOCID)")),
                 QString("1 2 3 42 43 60 61"));
        QCOMPARE(lastNumber(1), QString("61"));

        clerk_.Begin();
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("62"));
        clerk_.Rollback();
        QCOMPARE(insertDocument(other, 1, nullText()), QString("63"));
        TestLedger::Close(other);
    }

    // A workstation changes type 1 and keeps its transaction open (the type's row is held until
    // it ends): it numbers its own documents of the type on, documents of type 2, typed numbers
    // below the last one and postings go through elsewhere without waiting, and only a number
    // of type 1 that another workstation asks for is refused in Russian, after its lock timeout,
    // with nothing changed. Once the change is committed the number is given.
    void heldTypeBlocksOnlyItsOwnNumbers() {
        LedgerConnection other = otherClerk(1);
        clerk_.Begin();
        QCOMPARE(TestLedger::Exec(clerk_, "UPDATE DOCTYPE SET NAME = 'ПКО' WHERE DOCTID = 1"),
                 QString());
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("42"));

        QCOMPARE(insertDocument(other, 2, nullText()), QString("11"));
        QCOMPARE(insertDocument(other, 2, "30"), QString("30"));
        QCOMPARE(insertDocument(other, 1, "5"), QString("5"));
        QCOMPARE(TestLedger::Exec(other,
                                  "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                  "DOCUMENT) VALUES ('2026-02-10', 5001, 5100, 10, 1)"),
                 QString());
        const QString before = SmallLedger::Snapshot(owner_);
        for (const QVariant& sent : {nullText(), QVariant("500")}) {
            const std::optional<ELedgerError> error =
                TestLedger::Refusal(other, kInsert, {1, sent});
            QVERIFY2(error, qPrintable(sent.toString()));
            QCOMPARE(userText(*error),
                     QString("Номер документа не выдан: тип документа «Приходный кассовый ордер» "
                             "сейчас изменяет другой пользователь. Повторите сохранение, когда он "
                             "закончит, или введите номер сами."));
        }
        QCOMPARE(SmallLedger::Snapshot(owner_), before);

        clerk_.Commit();
        QCOMPARE(insertDocument(other, 1, nullText()), QString("43"));
        QCOMPARE(lastNumber(1), QString("43"));
        QCOMPARE(lastNumber(2), QString("30"));
        TestLedger::Close(other);
    }

    // Another workstation's number waits while the type's change is open (a lock timeout long
    // enough) and is given once it is committed: the move that waited meets an update conflict
    // and is made again on the committed row, so the insert is not refused.
    void numberGivenAfterTheTypeIsReleased() {
        LedgerConnection other = otherClerk(60);
        clerk_.Begin();
        QCOMPARE(TestLedger::Exec(clerk_, "UPDATE DOCTYPE SET NAME = 'ПКО' WHERE DOCTID = 1"),
                 QString());
        QString given;
        QString refused;
        std::unique_ptr<QThread> saving(QThread::create([&] {
            try {
                LedgerQuery q = other.Prepare(kInsert);
                q.Exec({1, nullText()});
                given = q.Next() ? q.Value(0).toString() : QStringLiteral("no row");
            } catch (const ELedgerError& e) {
                refused = e.serverText();
            }
        }));
        saving->start();
        // The insert is seen waiting (its statement running) before the change is committed.
        bool waiting = false;
        for (int i = 0; i < 1200 && !waiting && !saving->isFinished(); ++i) {
            waiting = TestLedger::Scalar(owner_,
                                         "SELECT COUNT(*) FROM MON$STATEMENTS S JOIN "
                                         "MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = "
                                         "S.MON$ATTACHMENT_ID WHERE S.MON$STATE = 1 AND "
                                         "A.MON$USER = ? AND S.MON$SQL_TEXT CONTAINING 'INSERT'",
                                         {kClerk})
                          .toInt() > 0;
            if (!waiting) {
                QThread::msleep(50);
            }
        }
        clerk_.Commit();
        saving->wait();
        QVERIFY(waiting);
        QCOMPARE(refused, QString());
        QCOMPARE(given, QString("42"));
        QCOMPARE(lastNumber(1), QString("42"));
        QCOMPARE(TestLedger::Scalar(owner_, "SELECT NAME FROM DOCTYPE WHERE DOCTID = 1").toString(),
                 QString("ПКО"));
        TestLedger::Close(other);
    }

    // A type made in the same transaction as its documents (a bulk load, a tool) numbers them
    // there, without waiting for itself.
    void typeMadeWithItsDocuments() {
        clerk_.Begin();
        QCOMPARE(TestLedger::Exec(clerk_, "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (3, 'Акт')"),
                 QString());
        QCOMPARE(insertDocument(clerk_, 3, nullText()), QString("1"));
        QCOMPARE(insertDocument(clerk_, 3, "5"), QString("5"));
        QCOMPARE(insertDocument(clerk_, 3, nullText()), QString("6"));
        clerk_.Commit();
        QCOMPARE(lastNumber(3), QString("6"));
    }

    // A type that does not exist is refused by its key, with its own text, not for the number.
    void unknownType() {
        const std::optional<ELedgerError> error =
            TestLedger::Refusal(clerk_, kInsert, {99, nullText()});
        QVERIFY(error);
        QCOMPARE(userText(*error), QString("Тип документа не найден"));
        QCOMPARE(TestLedger::Scalar(owner_, "SELECT COUNT(*) FROM DOCUMENT").toInt(), 3);
    }

    // The last number the server may write as a whole number's text of 15 digits: beyond, it
    // asks for the number to be typed, which is taken.
    void numbersRunOut() {
        QCOMPARE(TestLedger::Exec(owner_,
                                  "UPDATE DOCTYPE SET LASTNUMBER = 999999999999998 WHERE "
                                  "DOCTID = 1"),
                 QString());
        QCOMPARE(insertDocument(clerk_, 1, nullText()), QString("999999999999999"));
        const std::optional<ELedgerError> error =
            TestLedger::Refusal(clerk_, kInsert, {1, nullText()});
        QVERIFY(error);
        QCOMPARE(userText(*error),
                 QString("Номера документов типа «Приходный кассовый ордер» исчерпаны: последний "
                         "выданный номер 999999999999999, а номер выдается не длиннее 15 цифр. "
                         "Введите номер документа сами или уменьшите последний номер в типе "
                         "документа."));
        QCOMPARE(insertDocument(clerk_, 1, "А-1"), QString("А-1"));
        // A last number far beyond any whole number (typed into the type so) is refused alike.
        QCOMPARE(TestLedger::Exec(owner_, "UPDATE DOCTYPE SET LASTNUMBER = 1E300 WHERE DOCTID = 1"),
                 QString());
        const std::optional<ELedgerError> far =
            TestLedger::Refusal(clerk_, kInsert, {1, nullText()});
        QVERIFY(far);
        QVERIFY2(userText(*far).startsWith("Номера документов типа «Приходный кассовый ордер» "
                                           "исчерпаны: последний выданный номер 1"),
                 qPrintable(userText(*far)));
    }
};

QTEST_GUILESS_MAIN(TestDocNumbers)
#include "tst_docnumbers.moc"
