// Keys the server generates: a record inserted with a key of its own never makes the generator
// hand out that key again, for every generated key and with inserts of other connections going
// on at the same time.
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <iterator>
#include <memory>

#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"

namespace {

struct KeyCase {
    const char* generator;
    const char* key;
    // An insert of a new record; %1 is the key (NULL: generated), %2 a number unique per insert.
    const char* insert;
};

// One case per generator of the schema (keysOfEveryGenerator checks that none is missing).
const KeyCase kCases[] = {
    {"GEN_TRID", "TRID",
     "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
     "VALUES (%1, '2026-01-16', 5001, 5100, %2, 1)"},
    {"GEN_DOCID", "DOCID",
     "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (%1, 1, '%2', '2026-01-16')"},
    {"GEN_DIVID", "DIVID",
     "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (%1, 'B', %2, 'Раздел')"},
    {"GEN_OBJID", "OBJID", "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (%1, 'C', '%2')"},
    {"GEN_GRPID", "GRPID", "INSERT INTO OBJGROUP (GRPID, NAME) VALUES (%1, 'Группа %2')"},
    {"GEN_BANKID", "BANKID",
     "INSERT INTO BANK (BANKID, NAME, BIK) VALUES (%1, 'Банк %2', '044525225')"},
    {"GEN_BANKACC", "BANKACC",
     "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER) VALUES (%1, 1, 1, '4070281%2')"},
    {"GEN_DOCTID", "DOCTID", "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (%1, 'Тип %2')"},
    {"GEN_PERID", "PERID",
     "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) "
     "VALUES (%1, 'М', '%2', '%2', '2026-01-01', '2026-01-31')"},
    {"GEN_TBPID", "TBPID", "INSERT INTO TYPEBANKPAY (TBPID, NAME) VALUES (%1, 'Вид %2')"},
    {"GEN_BLANKID", "BLANKID", "INSERT INTO BLANK (BLANKID, NAME) VALUES (%1, 'Бланк %2')"},
};

// Inserts one record (key null: generated) and returns its key, or -1 with the error in `error`.
qint64 insert(LedgerConnection& db, const KeyCase& c, const QVariant& key, QString* error) {
    static std::atomic<int> unique{20};
    const QString sql = QString::fromUtf8(c.insert)
                            .arg(key.isNull() ? QStringLiteral("NULL") : key.toString())
                            .arg(++unique) +
                        QStringLiteral(" RETURNING %1").arg(QLatin1String(c.key));
    try {
        LedgerQuery q = db.Prepare(sql);
        q.Exec();
        if (!q.Next()) {
            *error = QStringLiteral("no key returned");
            return -1;
        }
        return q.Value(0).toLongLong();
    } catch (const ELedgerError& e) {
        *error = e.message();
        return -1;
    }
}

qint64 generatorValue(LedgerConnection& db, const char* generator) {
    return TestLedger::Scalar(db, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE")
                                      .arg(QLatin1String(generator)))
        .toLongLong();
}

}  // namespace

class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void explicitKey_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            QTest::newRow(kCases[i].key) << i;
        }
    }

    // A key just above the generator, then generated ones: no collision. A key below it does
    // not move the generator back.
    void explicitKey() {
        QFETCH(int, index);
        const KeyCase& c = kCases[index];
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        QVERIFY(SmallLedger::Fill(db));
        QCOMPARE(TestLedger::Exec(
                     db, QStringLiteral("SET GENERATOR %1 TO 100").arg(QLatin1String(c.generator))),
                 QString());
        const qint64 next = 101;
        QString error;
        QCOMPARE(insert(db, c, next, &error), next);
        const qint64 generated = insert(db, c, QVariant(), &error);
        QVERIFY2(generated > next, qPrintable(error));
        QCOMPARE(insert(db, c, 50, &error), qint64(50));
        QCOMPARE(insert(db, c, QVariant(), &error), generated + 1);
        TestLedger::Close(db);
    }

    // Every generator of the schema that gives keys is a case above (the ledger's capacity
    // count and the folding tick are generators too, but no keys; the audit trail's numbers
    // come from its own procedure alone, never from a key a writer gives).
    void keysOfEveryGenerator() {
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        LedgerQuery q = db.Prepare(
            "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$GENERATOR_NAME NOT IN "
            "('GEN_LEDGER_LOAD', 'GEN_FOLD_TICK', 'GEN_AUDITID') ORDER BY 1");
        q.Exec();
        QStringList schema;
        while (q.Next()) {
            schema << q.Value(0).toString();
        }
        QStringList cases;
        for (const KeyCase& c : kCases) {
            cases << QString::fromLatin1(c.generator);
        }
        cases.sort();
        QCOMPARE(schema, cases);
        TestLedger::Close(db);
    }

    // One connection inserts documents with keys of its own a little ahead of the generator
    // while another inserts with generated keys: neither is ever refused for a taken key.
    void concurrentInserts() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(db));
        const KeyCase& c = kCases[1];
        const int before = TestLedger::Scalar(db, "SELECT COUNT(*) FROM DOCUMENT").toInt();

        constexpr int kExplicit = 20;
        constexpr int kGenerated = 600;
        QStringList explicitFailures;
        std::unique_ptr<QThread> own(QThread::create([&] {
            LedgerConnection mine = TestLedger::Open(path);
            for (int i = 0; i < kExplicit; ++i) {
                QString error;
                // Far enough ahead that the other connection cannot reach the key between
                // reading the generator and inserting (a slow disk hid a gap of 25).
                const qint64 key = generatorValue(mine, c.generator) + 200;
                if (insert(mine, c, key, &error) != key) {
                    explicitFailures << error;
                }
                QThread::msleep(20);
            }
            TestLedger::Close(mine);
        }));
        own->start();
        QStringList generatedFailures;
        for (int i = 0; i < kGenerated; ++i) {
            QString error;
            if (insert(db, c, QVariant(), &error) < 0) {
                generatedFailures << error;
            }
        }
        QVERIFY(own->wait(60000));
        QVERIFY2(generatedFailures.isEmpty(), qPrintable(generatedFailures.join('\n')));
        QVERIFY2(explicitFailures.isEmpty(), qPrintable(explicitFailures.join('\n')));
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM DOCUMENT").toInt(),
                 before + kGenerated + kExplicit);
        TestLedger::Close(db);
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
