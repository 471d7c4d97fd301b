// The server writes account texts (ListAccount's FULLNAME) with the same rules as the client's
// display text: the two must agree for every format and number.
#include <QTemporaryDir>
#include <QTest>

#include "ledger/AccountFormat.h"
#include "tests/support/TestLedger.h"

// Checks that the database function ACCOUNT_TEXT and the client's AccountText give the same text
// for the same number. Each data row writes one configuration into a fresh ledger, loads the
// client's formats back from that stored row, then compares both sides over a list of numbers.
// Since both work from the same record, a difference can only come from the formatting rules or
// the reading of the settings.
class TestAccountText : public QObject {
    Q_OBJECT

private slots:
    void serverAndClientAgree_data() {
        QTest::addColumn<QString>("config");
        // ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, SUBACCLEADZERO, then the same for OUT...
        QTest::newRow("2+2 zeros") << "'.', 2, 2, '1', '1', '.', 2, 2, '1', '1'";
        QTest::newRow("2+2 plain") << "'.', 2, 2, '0', '0', '.', 2, 2, '0', '0'";
        // Different divisors for the classes: 123456 splits by 1000 into 123 and 456, while
        // 100000701 splits 701 by 10 into 70 and 1.
        QTest::newRow("3+3 and 2+1") << "'-', 3, 3, '1', '0', '/', 2, 1, '0', '1'";
        QTest::newRow("no sub-accounts") << "'.', 4, 0, '1', '1', '.', 3, 0, '0', '0'";
    }
    void serverAndClientAgree() {
        QFETCH(QString, config);
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        // The row's text is pasted into the SQL as it stands, so its values must follow the column
        // order of this list.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, "
                                  "ACCLEADZERO, SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, "
                                  "OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) VALUES (1, " +
                                      config + ")"),
                 QString());
        {
            LedgerQuery row = db.Prepare("SELECT * FROM CONFIG");
            row.Exec();
            QVERIFY(row.Next());
            ReadAccountFormats([&](const QString& column) { return row.Value(column); });
        }
        // Includes both sides of the class boundary, 99999999 and 100000000, and numbers with and
        // without a sub-account part.
        const QList<int> numbers = {0,         1,         5,         99,        100,
                                    101,       5100,      5102,      6099,      123456,
                                    99999999,  100000000, 100000007, 100000100, 100000701,
                                    101234567, 2000000000};
        // RDB$DATABASE has exactly one row, so each execution yields one text.
        LedgerQuery q = db.Prepare("SELECT ACCOUNT_TEXT(?) FROM RDB$DATABASE");
        for (int n : numbers) {
            q.Exec({n});
            QVERIFY(q.Next());
            QCOMPARE(q.Value(0).toString(), AccountText(n));
        }
    }
};

QTEST_MAIN(TestAccountText)
#include "tst_accounttext.moc"
