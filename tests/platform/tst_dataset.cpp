// The data sets over a real ledger, reading side: navigation over more records than a page,
// bookmarks and refresh against another workstation's changes, filters (server and client side,
// including texts that try to smuggle SQL in), master links of tables and queries, lookup and
// calculated fields, stored procedures and queries on procedures.
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "framework/db/ServerMessages.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/StoredProc.h"
#include "platform/data/Table.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

// Runs the data set classes against a fresh ledger copy for each test row and compares what they
// return with fixed key lists or with the server's own answer. init fills the copy and opens two
// connections to it: raw_, through which the checks read expected keys, change rows behind the
// data sets' back and count statements, and db_, which the tables, queries and procedures under
// test use. The data sets are locals of a test function, so they are destroyed before cleanup
// drops db_. Many expected lists name the keys inserted by init, so a change to those rows means
// working the lists out again.
class TestDataSet : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    LedgerConnection raw_;  // the checks' own connection: "the server" and "another workstation"
    // Held by pointer so that cleanup can destroy the connection at a chosen moment, before the
    // ledger's directory is removed.
    std::unique_ptr<Database> db_;

    // A failed QVERIFY2 returns from this helper, not from its caller: the test is marked as
    // failed but goes on with the next statement. When a confusing later failure shows up, look
    // first for a message that begins with the SQL text.
    void exec(const QString& sql, const QVariantList& params = {}) {
        const QString error = TestLedger::Exec(raw_, sql, params);
        QVERIFY2(error.isEmpty(), qPrintable(sql + ": " + error));
    }

    // Reads the first column of each row as an integer and keeps the server's order, so the list
    // serves as the reference for both content and sorting. It goes through raw_, past the data
    // set classes, and is also used for single numbers: a SELECT COUNT(*) gives a list of one,
    // read with value(0).
    QList<int> serverKeys(const QString& sql) {
        QList<int> keys;
        LedgerQuery query = raw_.Prepare(sql);
        query.Exec();
        while (query.Next()) {
            keys.append(query.Value(0).toInt());
        }
        return keys;
    }

    // Transactions 101... of document 3: dates repeat (several per day, out of key order),
    // every fifth is off-balance with no debit, amounts repeat with fractions.
    void addManyTransactions(int count) {
        // One transaction around the period and the inserts, so another connection sees the rows
        // together after Commit. The data sets opened before that would not be expected to show
        // them; the tests therefore call this before opening.
        raw_.Begin();
        // Entries lie in the ledger's periods: one holds the days they take.
        raw_.Prepare(
                "UPDATE OR INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) "
                "VALUES (90, 'Д', 'Начало 2025 г.', 'за начало 2025 г.', '2025-01-01', "
                "'2025-04-30') MATCHING (PERID)")
            .Exec();
        // TRID is left out, so the key is assigned by the ledger. The rows get keys above the
        // fixture's 1 to 5, which lets tests tell the two groups apart.
        LedgerQuery query = raw_.Prepare(
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES (?, ?, ?, ?, "
            "3)");
        for (int i = 0; i < count; ++i) {
            // Rows 0, 5, 10 and so on have a NULL debit and credit 100000100; the others go from
            // 5001 to 5100. With 900 rows that is 180 off-balance and 720 ordinary ones.
            const bool offBalance = i % 5 == 0;
            // 37 and 113 have no common factor, so the days jump about and cover 113 dates, from 1
            // January to 23 April 2025, inside the period above. Row 1 falls on day 37 and row 4
            // on day 35, so key order and date order differ. Amounts run from 0.25 to 390.25 in 40
            // steps; 900 rows repeat each 22 or 23 times.
            query.Exec({QDate(2025, 1, 1).addDays((i * 37) % 113),
                        offBalance ? QVariant(QMetaType::fromType<int>()) : QVariant(5001),
                        offBalance ? 100000100 : 5100, (i % 40) * 10 + 0.25});
        }
        raw_.Commit();
    }

    // Statements our data sets sent to the server so far.
    int sent() { return TestLedger::StatementsCounted(raw_); }

    // What the user reads: the message file's text for a server error, else the message.
    static QString userText(const QString& message) {
        // An empty translation means the message file has nothing for this text, as with messages
        // raised by the client itself, so the message is then returned as it came. That lets one
        // test row compare both kinds of refusal.
        const QString translated =
            TranslateServerMessage(QDir(BinDir()).filePath(QStringLiteral("errors.ini")), message);
        return translated.isEmpty() ? message : translated;
    }

    // Returns a closed table that the caller owns, so filters, master links and handlers can be
    // set before Open. The table gets a plain pointer to db_ and must not outlive it.
    std::unique_ptr<TTable> table(const QString& name, const QString& index = QString()) {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(db_.get());
        t->SetTableName(name);
        t->SetIndexFieldNames(index);
        return t;
    }

private slots:
    // Sets the process-wide default once, before the first test, so code that builds a QLocale()
    // gets Russian conventions whatever the machine's settings. QLocale::system(), used in one
    // test below, is not changed by this.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // QtTest calls this before every test row, not just every function, so a row may delete or
    // rename records freely without harming the next. The steps depend on each other: the path
    // needs the directory, the fill needs raw_, and the extra rows refer to documents that the
    // fill has made.
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = TestLedger::FreshCopy(*dir_);
        raw_ = TestLedger::Open(path_);
        QVERIFY(SmallLedger::Fill(raw_));
        // Transactions in TRDATE, TRID order: 1 (15.01), 3 (20.01), 2 (10.02), 4 (10.02), 5
        // (01.03).
        exec("INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (2, 'Платежное поручение')");
        // Document 2 alone gets type 2. Lookup tests rely on it: a filter on that type's name must
        // return exactly document 2, and the other three documents show type 1.
        exec("UPDATE DOCUMENT SET TYPE = 2 WHERE DOCID = 2");
        // Document 4 has quotes and an OR inside its number, so a filter or search that failed to
        // quote values would visibly go wrong. The number goes in as a parameter, which keeps this
        // insert free of quoting. The document has no transactions, so it is also the master
        // without details.
        exec("INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (4, 1, ?, '2026-03-05')",
             {QStringLiteral("x' OR '1'='1")});
        // Shares its date with transaction 2, so the order by TRDATE has a tie that TRID must
        // settle: 2 before 4.
        exec(
            "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
            "VALUES (4, '2026-02-10', 6000, 5100, 300, 2)");
        // The NULL debit gives the null filters a record to find, and the latest date makes this
        // the last record in TRDATE order even after addManyTransactions, whose dates lie in 2025.
        exec(
            "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
            "VALUES (5, '2026-03-01', NULL, 100000100, 75.5, 3)");
        // Counting is switched on before db_ connects, so the statements of the data sets under
        // test are covered from their first one.
        QVERIFY(TestLedger::CountStatements(raw_));
        db_ = std::make_unique<Database>();
        TestLedger::Connect(*db_, path_);
    }

    // Runs after every row, failed ones included. Both connections are closed before dir_ is
    // reset, because that removes the directory with the ledger in it, and a file still held open
    // could prevent this. raw_ is a plain member, so it has to be closed by hand, not destroyed.
    void cleanup() {
        db_.reset();
        TestLedger::Close(raw_);
        dir_.reset();
        home_.reset();
    }

    // ------------------------------------------------------------ navigation

    // A range of an indexed column that holds more records than the probe reads is walked
    // along the order's index (the server would first mark every one of them); a narrow one
    // goes through its index. Either way the records are the server's own for the condition.
    void wideConditionsAreWalked_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sqlWhere");
        QTest::addColumn<QStringList>("walked");
        // Of the 900 added rows, 450 lie between 100.25 and 290.25, and transactions 2 and 4 add
        // 300 exactly. That is far over the probe of 50, so AMOUNT must be walked.
        QTest::newRow("wide amounts")
            << "(AMOUNT>=100)AND(AMOUNT<=300)"
            << "WHERE AMOUNT >= 100 AND AMOUNT <= 300" << QStringList{"AMOUNT"};
        // 10.25 belongs to rows 1, 41, 81 up to 881, which makes 23 records. The probe of 50 is
        // not filled, so the column keeps its index.
        QTest::newRow("one amount") << "AMOUNT=10.25"
                                    << "WHERE AMOUNT = 10.25" << QStringList{};
        // An equality keeps its index, however many records it holds.
        QTest::newRow("wide amounts, one account")
            << "(AMOUNT>=0)AND(CREDIT=5100)"
            << "WHERE AMOUNT >= 0 AND CREDIT = 5100" << QStringList{"AMOUNT"};
        // The two ranges together take in the whole table, yet neither column is walked: under OR
        // a record may satisfy just one side, so the row expects an empty set.
        QTest::newRow("or") << "(AMOUNT>=100)OR(AMOUNT<=300)"
                            << "WHERE AMOUNT >= 100 OR AMOUNT <= 300" << QStringList{};
    }
    void wideConditionsAreWalked() {
        QFETCH(QString, filter);
        QFETCH(QString, sqlWhere);
        QFETCH(QStringList, walked);
        addManyTransactions(900);
        // A low limit makes 900 rows enough to count as wide. The setting is static and shared by
        // all data sets of the process, hence the guard that follows.
        TDataSet::SetWalkProbeRows(50);
        // A failed QCOMPARE returns from the function at once; the guard still runs then, so the
        // low limit does not leak into later tests.
        auto restore = qScopeGuard([] { TDataSet::SetWalkProbeRows(0); });
        const QList<int> expected = serverKeys(
            QStringLiteral("SELECT TRID FROM TRANSACT %1 ORDER BY TRDATE, TRID").arg(sqlWhere));
        auto t = table("TRANSACT", "TRDATE");
        t->SetFilter(filter);
        t->SetFiltered(true);
        t->Open();
        QList<int> read;
        for (t->First(); !t->Eof(); t->Next()) {
            read.append(t->FieldByName("TRID")->AsInteger());
        }
        QCOMPARE(read, expected);
        QStringList chosen;
        // The columns come quoted for SQL, and a set has no fixed order. Removing the quotes and
        // sorting makes the result comparable with the plain list of the row.
        for (const QString& column : t->WalkedColumns()) {
            chosen.append(QString(column).remove(u'"'));
        }
        chosen.sort();
        QCOMPARE(chosen, walked);
        // Another filter is chosen for anew.
        t->SetFilter("AMOUNT=10.25");
        QCOMPARE(t->WalkedColumns(), QSet<QString>());
    }

    void navigatesAcrossPages_data() {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sqlOrder");
        QTest::addColumn<QString>("sqlWhere");
        QTest::newRow("dates repeat, ordered by TRID within a day") << "TRDATE"
                                                                    << ""
                                                                    << "TRDATE, TRID"
                                                                    << "";
        // The 180 added records without a debit, and transaction 5, come first and tie with each
        // other. Paging must continue inside a run of NULLs, where a plain "greater than the last
        // key" comparison finds nothing.
        QTest::newRow("nullable first key") << "DEBET"
                                            << ""
                                            << "DEBET NULLS FIRST, TRID"
                                            << "";
        QTest::newRow("fractional amounts repeat") << "AMOUNT;TRDATE"
                                                   << ""
                                                   << "AMOUNT, TRDATE, TRID"
                                                   << "";
        // The data set's "DEBET <> null" must mean IS NOT NULL, as the SQL beside it says. Taken
        // literally by the server, a comparison with NULL is true for no record.
        QTest::newRow("server filter") << "TRDATE"
                                       << "AMOUNT >= 100 AND DEBET <> null"
                                       << "TRDATE, TRID"
                                       << "WHERE AMOUNT >= 100 AND DEBET IS NOT NULL";
    }

    void navigatesAcrossPages() {
        QFETCH(QString, index);
        QFETCH(QString, filter);
        QFETCH(QString, sqlOrder);
        QFETCH(QString, sqlWhere);
        addManyTransactions(900);
        const QList<int> expected = serverKeys(
            QStringLiteral("SELECT TRID FROM TRANSACT %1 ORDER BY %2").arg(sqlWhere, sqlOrder));
        // Guards the test itself: the later limit of 400 buffered records proves paging only if
        // the result is larger. The filtered row is the smallest case, with 536 of the added
        // records passing: 24 of each 40 amounts and debits, plus 8 from the unfinished last
        // cycle.
        QVERIFY(expected.size() > 400);

        auto t = table("TRANSACT", index);
        t->SetFilter(filter);
        t->SetFiltered(!filter.isEmpty());
        t->Open();
        QVERIFY(!t->IsEmpty());
        QCOMPARE(t->RecordCount(), int(expected.size()));

        // Reads to the end one record at a time while noting the largest buffer seen. Next on the
        // last record raises Eof without leaving it, so each key is appended once and the loop
        // ends after the last.
        QList<int> forward;
        int widest = 0;
        t->First();
        QVERIFY(t->Bof());
        while (!t->Eof()) {
            forward.append(t->FieldByName("TRID")->AsInteger());
            widest = std::max(widest, t->BufferCount());
            t->Next();
        }
        QCOMPARE(forward, expected);
        // The data set may hold a window of records but not the whole result, which has more than
        // 400 in each row of this test.
        QVERIFY(widest <= 400);
        // Past the end the last record stays current.
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected.last());
        QCOMPARE(t->MoveBy(1), 0);
        QVERIFY(t->Eof());

        QList<int> backward;
        // Last must reach the end without being at the beginning too, which would be right only
        // for a result of one record or none. The way back then crosses the page borders in the
        // opposite direction, where comparison signs and sorting are reversed.
        t->Last();
        QVERIFY(t->Eof());
        QVERIFY(!t->Bof());
        while (!t->Bof()) {
            backward.append(t->FieldByName("TRID")->AsInteger());
            t->Prior();
        }
        // The keys were gathered from last to first; turned round, they must equal the same
        // reference list, with nothing skipped or doubled at a page border.
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, expected);
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected.first());

        // MoveBy returns the distance really covered, with its sign. From 0, 250 steps lead to
        // index 250, and 120 back lead to 130, both far from either end, so neither flag may be
        // set.
        t->First();
        QCOMPARE(t->MoveBy(250), 250);
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected[250]);
        QVERIFY(!t->Bof() && !t->Eof());
        QCOMPARE(t->MoveBy(-120), -120);
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected[130]);
        // Steps left from index 130 to the last record. For the 905 records of an unfiltered row
        // that is 904 - 130 = 774, and this is what the oversized MoveBy must report instead of
        // 100000.
        const int toEnd = int(expected.size()) - 1 - 130;
        QCOMPARE(t->MoveBy(100000), toEnd);
        QVERIFY(t->Eof());
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected.last());
        // Going back from the last record covers size - 1 steps, not size: for 905 records the
        // result is -904. Asking for more stops on the first record and raises Bof.
        QCOMPARE(t->MoveBy(-100000), -int(expected.size() - 1));
        QVERIFY(t->Bof());
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected.first());
        QCOMPARE(t->RecordCount(), int(expected.size()));
    }

    // With no records, both ends are true at once and moves cover 0 steps. Fields can still be
    // asked for and read as null, so a form bound to the table need not test for emptiness first,
    // while Delete raises an error since there is nothing to delete.
    void emptyResult() {
        auto t = table("TRANSACT", "TRDATE");
        t->SetFilter("TRID < 0");
        t->SetFiltered(true);
        t->Open();
        QVERIFY(t->IsEmpty());
        QVERIFY(t->Bof());
        QVERIFY(t->Eof());
        QCOMPARE(t->RecordCount(), 0);
        QCOMPARE(t->MoveBy(1), 0);
        QCOMPARE(t->MoveBy(-1), 0);
        t->Last();
        QVERIFY(t->Bof() && t->Eof());
        QVERIFY(t->FieldByName("TRID")->IsNull());
        QCOMPARE(ErrorOf([&] { t->Delete(); }),
                 QStringLiteral("Невозможно выполнить операцию над пустым набором данных"));
    }

    // ------------------------------------------------------------ bookmarks and refresh

    void bookmarksFollowTheServer_data() {
        QTest::addColumn<int>("position");
        QTest::newRow("inside the first page") << 3;
        QTest::newRow("far beyond the first page") << 600;
    }

    // Marks a record, moves away and returns, once within the first page and once at index 600,
    // which has to be fetched again. The bookmark is then tried after the record is deleted
    // through raw_, when it must be judged by the server's present state and not by the buffer.
    void bookmarksFollowTheServer() {
        QFETCH(int, position);
        addManyTransactions(900);
        const QList<int> expected = serverKeys("SELECT TRID FROM TRANSACT ORDER BY TRDATE, TRID");
        auto t = table("TRANSACT", "TRDATE");
        t->Open();
        QCOMPARE(t->MoveBy(position), position);
        const int marked = t->FieldByName("TRID")->AsInteger();
        QCOMPARE(marked, expected[position]);
        const TBookmark bookmark = t->GetBookmark();
        QVERIFY(!bookmark.IsNull());

        t->Last();
        QVERIFY(t->BookmarkValid(bookmark));
        t->GotoBookmark(bookmark);
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), marked);
        QVERIFY(!t->Bof() && !t->Eof());

        // Another workstation deletes the record: the bookmark no longer leads anywhere, even
        // when the record is still among those read.
        t->First();
        exec("DELETE FROM TRANSACT WHERE TRID = ?", {marked});
        QVERIFY(!t->BookmarkValid(bookmark));
        QCOMPARE(ErrorOf([&] { t->GotoBookmark(bookmark); }), QStringLiteral("Запись не найдена"));
        // A refused jump must leave the current record alone. The same error is expected for a
        // default-made bookmark, which holds no key.
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected.first());
        QCOMPARE(ErrorOf([&] { t->GotoBookmark(TBookmark()); }),
                 QStringLiteral("Запись не найдена"));
    }

    void refreshReturnsByKey_data() {
        QTest::addColumn<int>("position");
        QTest::newRow("first page") << 10;
        QTest::newRow("far page") << 700;
    }

    // Follows one record through a change and a deletion made over raw_. Refresh has to find its
    // place by key values, since a row number would be off as soon as a record goes.
    void refreshReturnsByKey() {
        QFETCH(int, position);
        addManyTransactions(900);
        const QList<int> expected = serverKeys("SELECT TRID FROM TRANSACT ORDER BY TRDATE, TRID");
        auto t = table("TRANSACT", "TRDATE");
        t->Open();
        t->MoveBy(position);
        const int current = expected[position];
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), current);

        // Changed elsewhere: the same record, with the new value.
        const double old = t->FieldByName("AMOUNT")->AsFloat();
        // Added amounts end at 390.25, so 12345.67 cannot be mistaken for a value that was there
        // before.
        QVERIFY(old < 1000);
        exec("UPDATE TRANSACT SET AMOUNT = 12345.67 WHERE TRID = ?", {current});
        // Until Refresh the buffer answers with the old value; a change elsewhere does not arrive
        // by itself.
        QCOMPARE(t->FieldByName("AMOUNT")->AsFloat(), old);
        t->Refresh();
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), current);
        QCOMPARE(t->FieldByName("AMOUNT")->AsFloat(), 12345.67);

        // Deleted elsewhere: the nearest following record.
        exec("DELETE FROM TRANSACT WHERE TRID = ?", {current});
        t->Refresh();
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected[position + 1]);
        // The record before the gap must be position - 1. It proves that the deleted one is gone
        // from the buffer and that Prior works from the new place, not the old.
        t->Prior();
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected[position - 1]);

        // The last record gone: the one before it.
        t->Last();
        exec("DELETE FROM TRANSACT WHERE TRID = ?", {expected.last()});
        t->Refresh();
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), expected[expected.size() - 2]);
    }

    // ------------------------------------------------------------ filters

    void filtersSelectRows_data() {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("keys");
        const QString t = QStringLiteral("TRANSACT");
        const QString d = QStringLiteral("DOCUMENT");
        QTest::newRow("number") << t << "TRID=2" << QList<int>{2};
        QTest::newRow("lower-case name") << t << "trid = 1" << QList<int>{1};
        // Transactions 1, 2 and 4 reach 200; 2 and 4 are 300 each. The key lists of TRANSACT are
        // in TRDATE, TRID order, which is why some rows below show 3 before 2.
        QTest::newRow("money") << t << "AMOUNT >= 200" << QList<int>{1, 2, 4};
        QTest::newRow("fraction") << t << "AMOUNT = 75.5" << QList<int>{5};
        QTest::newRow("quoted number") << t << "AMOUNT = '75,5'" << QList<int>{5};
        QTest::newRow("and") << t << "AMOUNT = 300 AND DEBET = 5100" << QList<int>{2};
        QTest::newRow("or") << t << "DEBET=5100 OR CREDIT=5100" << QList<int>{1, 2, 4};
        // AND first means debit 6000, or debit 5100 together with an amount under 300. Transaction
        // 4 passes by the first part; transaction 2 fails the second, being exactly 300. Had OR
        // been taken first, neither would pass and the list would be empty.
        QTest::newRow("and binds tighter")
            << t << "DEBET = 6000 OR DEBET = 5100 AND AMOUNT < 300" << QList<int>{4};
        QTest::newRow("parentheses")
            << t << "(DEBET=5100 OR CREDIT=5100) AND TRDATE > '01.02.2026'" << QList<int>{2, 4};
        // The number ends where AND begins, with no blank between. Keys 3 and 2 come in date
        // order: 20 January, then 10 February.
        QTest::newRow("no blanks") << t << "TRID>1AND TRID<4" << QList<int>{3, 2};
        QTest::newRow("brackets") << t << "[TRDATE] = '10.02.2026'" << QList<int>{2, 4};
        QTest::newRow("bare date") << t << "TRDATE = 20.01.2026" << QList<int>{3};
        QTest::newRow("ISO date") << t << "TRDATE >= '2026-02-10'" << QList<int>{2, 4, 5};
        QTest::newRow("is null") << t << "DEBET = null" << QList<int>{5};
        QTest::newRow("is not null") << t << "CREDIT <> NULL" << QList<int>{1, 2, 4, 5};
        // Transaction 3 has no credit, so it is neither equal nor unequal to 5100 and is left out,
        // as in SQL. To get such records a filter has to say "= null".
        QTest::newRow("null never equals") << t << "CREDIT <> 5100" << QList<int>{2, 5};
        // Transactions 3 and 5 each lack one side of the comparison and so match neither this row
        // nor the next.
        QTest::newRow("two fields") << t << "DEBET < CREDIT" << QList<int>{1, 2};
        QTest::newRow("field and bracketed field") << t << "[DEBET] > [CREDIT]" << QList<int>{4};
        QTest::newRow("quoted text") << d << "NUMBER = '2'" << QList<int>{2};
        QTest::newRow("bare number for text") << d << "NUMBER = 3" << QList<int>{3};
        // Doubled quotes stand for one quote inside the text, so the value is x' OR '1'='1, the
        // number of document 4. Just that document is found, which shows that the OR did not act
        // as a condition.
        QTest::newRow("quote inside text") << d << "NUMBER = 'x'' OR ''1''=''1'" << QList<int>{4};
        QTest::newRow("injection in a literal selects the literal")
            << d << "NUMBER = '1'' OR ''1''=''1'" << QList<int>{};
        QTest::newRow("comment marker in a literal") << d << "NUMBER = '1 --'" << QList<int>{};
        QTest::newRow("text order") << d << "NUMBER >= '2' AND NUMBER < '4'" << QList<int>{2, 3};
        QTest::newRow("blank text selects everything") << d << "   " << QList<int>{1, 2, 3, 4};
    }

    // Tries each text in two ways: set before Open, and set on a table already open and switched
    // to filtered. Both must give the same keys, since the first builds its condition while
    // opening and the second has to replace a running one.
    void filtersSelectRows() {
        QFETCH(QString, tableName);
        QFETCH(QString, filter);
        QFETCH(QList<int>, keys);
        auto t = table(tableName, tableName == u"TRANSACT" ? QStringLiteral("TRDATE") : QString());
        t->SetFilter(filter);
        t->SetFiltered(true);
        t->Open();
        const QString key =
            tableName == u"TRANSACT" ? QStringLiteral("TRID") : QStringLiteral("DOCID");
        // Keys are compared as a list, so the order counts as well as the choice. RecordCount is
        // asked separately because a paging data set does not learn it from the records it holds.
        QCOMPARE(ReadForward(*t, key), keys);
        QCOMPARE(t->RecordCount(), int(keys.size()));
        QCOMPARE(t->IsEmpty(), keys.isEmpty());

        // The same text set on an open data set.
        auto open =
            table(tableName, tableName == u"TRANSACT" ? QStringLiteral("TRDATE") : QString());
        // Filtered is switched on while the text is still empty, which must be accepted and select
        // everything; the text that follows then takes effect at once.
        open->Open();
        open->SetFiltered(true);
        open->SetFilter(filter);
        QCOMPARE(ReadForward(*open, key), keys);
    }

    void filterErrors_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown field") << "NOSUCH = 1"
                                       << "Поле 'NOSUCH' не найдено";
        QTest::newRow("unknown bracketed field") << "[Сумма] > 0"
                                                 << "Поле 'Сумма' не найдено";
        // Positions count from 1. The text is six characters long, so the missing value is
        // reported at 7, just past its end.
        QTest::newRow("no value")
            << "TRID ="
            << "Ошибка в условии отбора «TRID =»: ожидается значение (позиция 7).";
        QTest::newRow("no operator")
            << "TRID 1"
            << "Ошибка в условии отбора «TRID 1»: ожидается оператор сравнения (позиция 6).";
        // The position is that of the parenthesis left open, not of the end where the lack is
        // noticed. The unclosed quote below is reported in the same way, at its opening character
        // 10.
        QTest::newRow("open parenthesis")
            << "(TRID = 1"
            << "Ошибка в условии отбора «(TRID = 1»: не закрыта скобка (позиция 1).";
        QTest::newRow("unclosed quote")
            << "TRDATE = '01.01.2026"
            << "Ошибка в условии отбора «TRDATE = '01.01.2026»: не закрыта кавычка (позиция 10).";
        QTest::newRow("bad date") << "TRDATE = '32.13.2026'"
                                  << "Значение '32.13.2026' не подходит для поля TRDATE";
        QTest::newRow("text for a number") << "AMOUNT > 'много'"
                                           << "Значение 'много' не подходит для поля AMOUNT";
        QTest::newRow("fields of different kinds")
            << "TRDATE = AMOUNT"
            << "Поля TRDATE и AMOUNT нельзя сравнить: у них разные типы";
        // The left side of a comparison has to be a field, so the text is refused at the second 1,
        // character 11, before the semicolon is even reached.
        QTest::newRow("statement after a condition")
            << "TRID=1 OR 1=1; DROP TABLE INJ_X"
            << "Ошибка в условии отбора «TRID=1 OR 1=1; DROP TABLE INJ_X»: ожидается поле "
               "(позиция 11).";
        QTest::newRow("semicolon")
            << "TRID=1; DELETE FROM TRANSACT"
            << "Ошибка в условии отбора «TRID=1; DELETE FROM TRANSACT»: лишний текст (позиция 7).";
        QTest::newRow("line comment")
            << "TRID=1 --"
            << "Ошибка в условии отбора «TRID=1 --»: лишний текст (позиция 8).";
        QTest::newRow("block comment")
            << "TRID=1 /* x */"
            << "Ошибка в условии отбора «TRID=1 /* x */»: лишний текст (позиция 8).";
        QTest::newRow("sql keyword") << "TRID IN (1, 2)"
                                     << "Ошибка в условии отбора «TRID IN (1, 2)»: ожидается "
                                        "оператор сравнения (позиция 6).";
        QTest::newRow("subquery as value") << "TRID = (SELECT MAX(TRID) FROM TRANSACT)"
                                           << "Ошибка в условии отбора «TRID = (SELECT MAX(TRID) "
                                              "FROM TRANSACT)»: ожидается значение (позиция 8).";
    }

    // Gives the same bad text at four moments: before Open, on an open filtered table, on an open
    // unfiltered one, and while closed with filtering switched on later. Each time the error must
    // be the same and the table must keep the state it had.
    void filterErrors() {
        QFETCH(QString, filter);
        QFETCH(QString, error);
        // The table that one row's text tries to drop. It has to exist, otherwise the check at the
        // end could not tell a refused DROP from one that was run.
        exec("CREATE TABLE INJ_X (ID INTEGER)");
        const int before = serverKeys("SELECT COUNT(*) FROM TRANSACT").value(0);

        // Set before opening: the opening fails and the table stays closed.
        auto closed = table("TRANSACT", "TRDATE");
        closed->SetFilter(filter);
        closed->SetFiltered(true);
        QCOMPARE(ErrorOf([&] { closed->Open(); }), error);
        QVERIFY(!closed->Active());

        // Set on an open, filtered table: refused, the old filter and the position stay.
        auto t = table("TRANSACT", "TRDATE");
        t->SetFilter("AMOUNT >= 200");
        t->SetFiltered(true);
        t->Open();
        // Moves to the second of the filtered records 1, 2, 4. Resting on the first would prove
        // little, since a data set that had quietly reopened would stand there too.
        t->Next();
        QCOMPARE(ErrorOf([&] { t->SetFilter(filter); }), error);
        QCOMPARE(t->Filter(), QStringLiteral("AMOUNT >= 200"));
        QVERIFY(t->Active());
        QCOMPARE(t->FieldByName("TRID")->AsInteger(), 2);
        QCOMPARE(ReadForward(*t, "TRID"), (QList<int>{1, 2, 4}));

        // Set on an open, unfiltered table: refused as well.
        auto unfiltered = table("TRANSACT", "TRDATE");
        unfiltered->Open();
        QCOMPARE(ErrorOf([&] { unfiltered->SetFilter(filter); }), error);
        QCOMPARE(unfiltered->Filter(), QString());

        // Set while closed and switched on after opening: refused when switched on.
        auto later = table("TRANSACT", "TRDATE");
        // A closed table has no fields to check the names against, so the text is accepted here.
        // Open succeeds as well, because filtering is off; the refusal comes with SetFiltered.
        later->SetFilter(filter);
        later->Open();
        QCOMPARE(ErrorOf([&] { later->SetFiltered(true); }), error);
        QVERIFY(!later->Filtered());
        QCOMPARE(ReadForward(*later, "TRID"), (QList<int>{1, 3, 2, 4, 5}));

        // No transaction deleted and INJ_X still in the server's list of tables: none of the texts
        // had any effect beyond its error message.
        QCOMPARE(serverKeys("SELECT COUNT(*) FROM TRANSACT").value(0), before);
        QCOMPARE(serverKeys("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'INJ_X'"),
                 QList<int>{1});
    }

    // A filter the client or the server refuses leaves the data set open on its record, with its
    // fields and the filter it had; what the client can judge never reaches the server.
    void refusedFilterLeavesDataSet_data() {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<int>>("keys");  // with the previous filter
        QTest::addColumn<bool>("asksServer");
        const QString thirty = QStringLiteral("123456789012345678901234567890");
        // The value has 30 characters and NUMBER takes 20. The client knows the field's size, so
        // this row expects no statement to be sent.
        QTest::newRow("document number longer than its column")
            << "DOCUMENT"
            << "DOCID >= 2"
            << "NUMBER='" + thirty + "'"
            << "Значение '" + thirty + "' длиннее поля NUMBER: наибольшая длина 20"
            << QList<int>{2, 3, 4} << false;
        QTest::newRow("quotes in a one-letter code")
            << "TRANSACT"
            << "AMOUNT >= 200"
            << "DBBALTYPE='A'' OR ''x''=''x'"
            << "Значение 'A' OR 'x'='x' длиннее поля DBBALTYPE: наибольшая длина 1"
            << QList<int>{1, 2, 4} << false;
        // The row with ID 2 has B = 0, and its computed column fails when read. "ID <> 2" keeps
        // away from it and "ID >= 2" runs into it, an error that only the server can discover.
        QTest::newRow("server cannot compute a row the filter reaches")
            << "FILTER_T"
            << "ID <> 2"
            << "ID >= 2"
            << "Сервер не смог вычислить значение поля: деление на ноль. Обратитесь к "
               "администратору базы данных"
            << QList<int>{1, 3, 4} << true;
    }

    void refusedFilterLeavesDataSet() {
        QFETCH(QString, tableName);
        QFETCH(QString, previous);
        QFETCH(QString, filter);
        QFETCH(QString, error);
        QFETCH(QList<int>, keys);
        QFETCH(bool, asksServer);
        exec(
            "CREATE TABLE FILTER_T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B INTEGER, "
            "Q COMPUTED BY (A / B))");
        // Q is computed on reading, so storing B = 0 succeeds here. RDB$DATABASE has a single row,
        // which makes each SELECT yield one record, and UNION ALL joins the four into one insert.
        exec(
            "INSERT INTO FILTER_T (ID, A, B) SELECT 1, 10, 2 FROM RDB$DATABASE UNION ALL "
            "SELECT 2, 10, 0 FROM RDB$DATABASE UNION ALL SELECT 3, 10, 5 FROM RDB$DATABASE "
            "UNION ALL SELECT 4, 10, 1 FROM RDB$DATABASE");
        auto t = table(tableName);
        const QString key = t->TableName() == "DOCUMENT"   ? "DOCID"
                            : t->TableName() == "TRANSACT" ? "TRID"
                                                           : "ID";
        t->SetFilter(previous);
        t->SetFiltered(true);
        t->Open();
        // Stands on the second record, keys[1], so that a return to the first one would be
        // noticed. Field count and field pointer are noted for the same reason: forms hold such
        // pointers.
        t->Next();
        const int fields = t->FieldCount();
        TField* keyField = t->FieldByName(key);

        const int before = sent();
        // Both kinds of refusal pass through userText: a server error is turned into the text of
        // the message file, and a client error comes out unchanged.
        QCOMPARE(userText(ErrorOf([&] { t->SetFilter(filter); })), error);
        if (!asksServer) {
            QCOMPARE(sent(), before);
        }
        QVERIFY(t->Active());
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        QCOMPARE(t->Filter(), previous);
        QVERIFY(t->Filtered());
        QCOMPARE(t->FieldCount(), fields);
        QCOMPARE(t->FieldByName(key), keyField);  // the same fields, not made again
        QCOMPARE(keyField->AsInteger(), keys[1]);
        QCOMPARE(ReadForward(*t, key), keys);

        // Reopened: the previous filter still works.
        t->Close();
        t->Open();
        QCOMPARE(ReadForward(*t, key), keys);
        keyField = t->FieldByName(key);  // default fields are made again on opening

        if (asksServer) {
            // Unfiltered, the server cannot compute that row either: switching off is refused.
            t->First();
            t->Next();
            QCOMPARE(userText(ErrorOf([&] { t->SetFiltered(false); })), error);
            QVERIFY(t->Filtered());
            QCOMPARE(keyField->AsInteger(), keys[1]);
            QCOMPARE(ReadForward(*t, key), keys);
            return;
        }
        // Given while unfiltered, a text the client can judge is refused at once.
        t->SetFiltered(false);
        const QList<int> all = ReadForward(*t, key);
        t->First();
        t->Next();
        QCOMPARE(ErrorOf([&] { t->SetFilter(filter); }), error);
        QCOMPARE(t->Filter(), previous);
        QVERIFY(!t->Filtered());
        QCOMPARE(keyField->AsInteger(), all[1]);
        QCOMPARE(ReadForward(*t, key), all);
    }

    // A value longer than its column is in no record: found nowhere, without asking the server.
    void searchesForTooLongValues_data() {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("found");  // the key found, 0 for none
        const QString thirty = QStringLiteral("123456789012345678901234567890");
        const int caseless = int(TLocateOption::loCaseInsensitive);
        const int partial = int(TLocateOption::loPartialKey);
        QTest::newRow("number") << "DOCUMENT"
                                << "NUMBER" << thirty << 0 << 0;
        QTest::newRow("number, any case") << "DOCUMENT"
                                          << "NUMBER" << thirty << caseless << 0;
        QTest::newRow("number, partial") << "DOCUMENT"
                                         << "NUMBER" << thirty << partial << 0;
        // 21 letters, one more than NUMBER holds. The limit has to be counted in characters: in an
        // encoding with several bytes to a letter, a byte count would give a different answer.
        QTest::newRow("letters count, not bytes")
            << "DOCUMENT"
            << "NUMBER" << QStringLiteral("абвгдеёжзийклмнопрсту") << 0 << 0;
        QTest::newRow("quotes in a one-letter code") << "TRANSACT"
                                                     << "DBBALTYPE"
                                                     << "A' OR 'x'='x" << 0 << 0;
        // The counterpart to the refusals: 12 characters fit the column, so the search is carried
        // out and finds document 4, quotes and all.
        QTest::newRow("within the column") << "DOCUMENT"
                                           << "NUMBER"
                                           << "x' OR '1'='1" << 0 << 4;
        // Longer than the column by blanks alone. SQL comparison ignores trailing blanks, so this
        // text equals "3" and must not be rejected for its length.
        QTest::newRow("trailing blanks beyond the column") << "DOCUMENT"
                                                           << "NUMBER"
                                                           << "3                        " << 0 << 3;
    }

    void searchesForTooLongValues() {
        QFETCH(QString, tableName);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, options);
        QFETCH(int, found);
        const QString key = tableName == "DOCUMENT" ? "DOCID" : "TRID";
        auto t = table(tableName);
        t->Open();
        // Leaves the first record, so that a failed search that moved the table to the start would
        // show. The key noted here is expected again after a search without a result.
        t->Next();
        const int at = t->FieldByName(key)->AsInteger();
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL("SELECT * FROM " + tableName);
        q.Open();

        const int before = sent();
        // The same value is searched in a paging table and in a query that has read its records. A
        // failed QCOMPARE in here returns from the lambda alone, so the checks after it still run.
        QString error = ErrorOf([&] {
            QCOMPARE(t->Locate(field, {value}, options), found != 0);
            QCOMPARE(q.Locate(field, {value}, options), found != 0);
            QCOMPARE(t->Lookup(field, {value}, key), found ? QVariant(found) : QVariant());
        });
        QCOMPARE(error, QStringLiteral("(no error)"));
        // After a hit the table stands on the found record, put there by Locate; Lookup reads a
        // value without moving. After a miss it stands where it was.
        QCOMPARE(t->FieldByName(key)->AsInteger(), found ? found : at);
        // The promise of no statements holds for misses on length. The two rows that do find a
        // record may ask the server, so they are left out of this check.
        if (!found) {
            QCOMPARE(sent(), before);
        }
    }

    // A text searched on the server in stretches finds, step by step, the same records in the
    // same order as reading every record would, whatever the stretch (stretches end inside a
    // group of the key order and between groups), with the data set's filter, case and
    // occurrence; the current record stays; a text longer than the column ends at once.
    void searchesTextOnServerInStretches_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("atEntry");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("fieldName");
        QTest::newRow("begins, any case") << "ив" << true << false << ""
                                          << "W";
        QTest::newRow("begins, case kept") << "Ив" << false << false << ""
                                           << "W";
        QTest::newRow("anywhere, any case") << "ИВ" << true << true << ""
                                            << "W";
        QTest::newRow("anywhere, case kept") << "ов" << false << true << ""
                                             << "W";
        QTest::newRow("with the filter") << "ив" << true << true << "GRP <> 2"
                                         << "W";
        // The quote and the percent sign have meanings in SQL text and in LIKE patterns. Here they
        // must be plain characters and find just the records holding ИВА'%.
        QTest::newRow("quote and percent") << "'%" << true << true << ""
                                           << "W";
        QTest::newRow("integer, anywhere") << "1" << true << true << ""
                                           << "ID";
        // Of the IDs that begin with 3, which are 3 and 30 to 39, the filter removes 33 and 37,
        // whose GRP is 0.
        QTest::newRow("integer, begins") << "3" << false << false << "GRP > 0"
                                         << "ID";
        QTest::newRow("nowhere") << "щщ" << true << true << ""
                                 << "W";
    }
    void searchesTextOnServerInStretches() {
        QFETCH(QString, text);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, atEntry);
        QFETCH(QString, filter);
        QFETCH(QString, fieldName);
        exec("CREATE TABLE WORDS (ID INTEGER NOT NULL PRIMARY KEY, GRP INTEGER, W VARCHAR(12))");
        const QStringList words = {"Иванов", "Ливанов", "иванова", "Петров", "Ивашов",
                                   "ИВА'%",  "Сидоров", "",        "Иволгин"};
        // 40 records in four groups of ten, since (i * 7) % 4 runs 0, 3, 2, 1 and repeats. Every
        // ninth record has a NULL word, the empty string in the list being just its placeholder.
        // Ordered by GRP and ID, the records of a group lie far apart by ID.
        for (int i = 0; i < 40; ++i) {
            exec("INSERT INTO WORDS (ID, GRP, W) VALUES (?, ?, ?)",
                 {i + 1, (i * 7) % 4,
                  i % 9 == 7 ? QVariant(QMetaType::fromType<QString>()) : QVariant(words[i % 9])});
        }
        auto t = table("WORDS", "GRP;ID");
        if (!filter.isEmpty()) {
            t->SetFilter(filter);
            t->SetFiltered(true);
        }
        t->Open();
        TField* word = t->FieldByName(fieldName);
        QVERIFY(t->CanSearchTextOnServer(word));
        // What reading every record finds.
        QList<int> expected;
        int records = 0;
        const QLocale locale = QLocale::system();
        for (t->First(); !t->Eof(); t->Next()) {
            ++records;
            QString have = word->AsString();
            QString want = text;
            if (ignoreCase) {
                have = locale.toUpper(have);
                want = locale.toUpper(want);
            }
            if (atEntry ? have.contains(want) : have.startsWith(want)) {
                expected.append(t->FieldByName("ID")->AsInteger());
            }
        }
        t->First();
        const int current = t->FieldByName("ID")->AsInteger();
        // A span of 1 stops at each record, 3 and 7 end inside the groups of ten, and 100 takes in
        // more than the 40 records there are. The hits must be the same for each.
        for (int span : {1, 3, 7, 100}) {
            QList<int> found;
            TBookmark from;
            // A null bookmark with inclusive set starts at the very first record. After a hit the
            // search resumes from that record with inclusive off, or it would find the same one
            // again.
            bool inclusive = true;
            bool atEnd = false;
            int steps = 0;
            // The limit of 200 steps turns a search that stops advancing into a failed comparison
            // and not a hanging test. Even a span of 1 over 40 records stays well below it.
            while (!atEnd && steps < 200) {
                ++steps;
                // A step may end with neither a hit nor the end, having looked through its stretch
                // in vain. The loop then passes from and inclusive on as the call left them, so
                // the step itself has to advance them.
                const std::optional<TBookmark> hit = t->SearchTextStep(
                    word, text, ignoreCase, atEntry, from, inclusive, span, &atEnd);
                if (hit) {
                    QVERIFY(!atEnd);
                    // The key of the bookmark follows the order GRP;ID, so its last part is the
                    // ID.
                    found.append(hit->Key().last().toInt());
                    from = *hit;
                    inclusive = false;
                }
            }
            QCOMPARE(found, expected);
            // A step looks at no more than a stretch in each of the two ranges of the key order
            // (the rest of a group, then the groups after it).
            QVERIFY2(steps >= records / (2 * span), qPrintable(QString::number(steps)));
            QCOMPARE(t->FieldByName("ID")->AsInteger(), current);
        }
        if (!expected.isEmpty()) {
            // The bookmark found leads the data set to the record.
            TBookmark from;
            bool inclusive = true;
            bool atEnd = false;
            std::optional<TBookmark> hit;
            while (!hit && !atEnd) {
                hit =
                    t->SearchTextStep(word, text, ignoreCase, atEntry, from, inclusive, 5, &atEnd);
            }
            QVERIFY(hit);
            t->GotoBookmark(*hit);
            QCOMPARE(t->FieldByName("ID")->AsInteger(), expected.first());
        }
        // Longer than the column: in no record, and nothing is asked.
        TBookmark from;
        bool inclusive = true;
        bool atEnd = false;
        const int before = sent();
        // 13 characters exceed VARCHAR(12) by one, and 21 digits are more than any 64-bit integer
        // has. The first call must already report the end, without a hit and without a statement.
        QVERIFY(!t->SearchTextStep(word, QString(fieldName == "W" ? 13 : 21, QChar('1')), true,
                                   true, from, inclusive, 5, &atEnd));
        QVERIFY(atEnd);
        QCOMPARE(sent(), before);
    }

    // Only a stored text or a plain integer, shown as stored, is searched on the server.
    void textSearchOnServerOnlyForStoredTexts() {
        auto t = table("DOCUMENT", "DOCID");
        QVERIFY(!t->CanSearchTextOnServer(nullptr));
        t->Open();
        QVERIFY(t->CanSearchTextOnServer(t->FieldByName("NUMBER")));
        QVERIFY(t->CanSearchTextOnServer(t->FieldByName("DOCID")));
        t->FieldByName("DOCID")->SetDisplayFormat("#,##0");
        QVERIFY(!t->CanSearchTextOnServer(t->FieldByName("DOCID")));
        QVERIFY(!t->CanSearchTextOnServer(t->FieldByName("DOCDATE")));
        t->FieldByName("NUMBER")->OnGetText = [](TField& f, QString& text, bool) {
            text = "№ " + f.AsString();
        };
        QVERIFY(!t->CanSearchTextOnServer(t->FieldByName("NUMBER")));
        // The handler is taken off again so that the next refusal can come only from the record
        // filter, which the server cannot run, even one that accepts everything.
        t->FieldByName("NUMBER")->OnGetText = {};
        t->OnFilterRecord = [](TDataSet&, bool& accept) { accept = true; };
        t->SetFiltered(true);
        QVERIFY(!t->CanSearchTextOnServer(t->FieldByName("NUMBER")));
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL("SELECT * FROM DOCUMENT");
        q.Open();
        QVERIFY(!q.CanSearchTextOnServer(q.FieldByName("NUMBER")));
        auto other = table("DOCUMENT", "DOCID");
        other->Open();
        QVERIFY(!t->CanSearchTextOnServer(other->FieldByName("NUMBER")));
        const QString refused = ErrorOf([&] {
            TBookmark from;
            bool inclusive = true;
            bool atEnd = false;
            q.SearchTextStep(q.FieldByName("NUMBER"), "1", true, true, from, inclusive, 5, &atEnd);
        });
        QVERIFY2(refused.endsWith(QStringLiteral("поиск текста на сервере невозможен")),
                 qPrintable(refused));
    }

    void filteredOnAndOff() {
        auto t = table("TRANSACT", "TRDATE");
        // Transaction 5 has no debit, and 2 and 4 are over 250. The text is set while Filtered is
        // off, so the first reading still returns all five records.
        t->SetFilter("DEBET = null OR AMOUNT > 250");
        t->Open();
        QCOMPARE(ReadForward(*t, "TRID"), (QList<int>{1, 3, 2, 4, 5}));
        t->SetFiltered(true);
        QCOMPARE(ReadForward(*t, "TRID"), (QList<int>{2, 4, 5}));
        QCOMPARE(t->RecordCount(), 3);
        t->SetFiltered(false);
        QCOMPARE(ReadForward(*t, "TRID"), (QList<int>{1, 3, 2, 4, 5}));
        t->SetFiltered(true);
        // An empty text with filtering on means no condition, not a condition that nothing meets.
        t->SetFilter("");
        QCOMPARE(ReadForward(*t, "TRID"), (QList<int>{1, 3, 2, 4, 5}));
    }

    // A query read whole filters what it read: changing the filter sends nothing to the server,
    // and records posted and deleted meanwhile are filtered as they are now.
    void queryFiltersWhatItRead() {
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL(
            "SELECT TRID, DEBET, CREDIT, AMOUNT, TRDATE, DOCUMENT FROM TRANSACT ORDER BY TRID");
        q.SetRequestLive(true);
        q.Open();
        const int before = sent();
        q.SetFilter("CREDIT = 5100");
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 3, 4, 5}));
        // Moves away from the first record, so that the jump back to it caused by switching the
        // filter on can be observed.
        QVERIFY(q.Locate("TRID", {4}));
        q.SetFiltered(true);
        QCOMPARE(q.FieldByName("TRID")->AsInteger(), 1);  // on the first record, as always
        QVERIFY(q.Bof());
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 4}));
        q.SetFilter("AMOUNT >= 200 AND DEBET <> null");
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 4}));
        QCOMPARE(q.RecordCount(), 3);
        q.SetFiltered(false);
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(sent(), before);

        // Posted: a new record, a changed amount; deleted: another one.
        q.SetFiltered(true);
        // Done with the filter on, so the new record has to be weighed against it as well. Its
        // amount of 250 and credit of 5100 also pass the filter set further down.
        q.Append();
        q.FieldByName("TRDATE")->SetValue(QDate(2026, 3, 2));
        q.FieldByName("DEBET")->SetValue(5001);
        q.FieldByName("CREDIT")->SetValue(5100);
        q.FieldByName("AMOUNT")->SetValue(250.0);
        q.FieldByName("DOCUMENT")->SetValue(3);
        q.Post();
        const int added = q.FieldByName("TRID")->AsInteger();
        // The key was not entered here but given by the ledger, and the query has to take it over
        // on Post, as the later Locate and comparisons work by key.
        QVERIFY(added >= 100);
        QVERIFY(q.Locate("TRID", {2}));
        q.Edit();
        // Falls from 300 to 150, so transaction 2 stops meeting "AMOUNT >= 200" from this Post on,
        // although it was read as a match.
        q.FieldByName("AMOUNT")->SetValue(150.0);
        q.Post();
        QVERIFY(q.Locate("TRID", {4}));
        q.Delete();
        // Counted again because the posts and the deletion did send statements; from here on,
        // refiltering must once more send none.
        const int posted = sent();
        q.SetFilter("AMOUNT >= 200 AND CREDIT = 5100");
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, added}));
        q.SetFiltered(false);
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 3, 5, added}));
        QCOMPARE(sent(), posted);
        QCOMPARE(serverKeys("SELECT TRID FROM TRANSACT ORDER BY TRID"),
                 (QList<int>{1, 2, 3, 5, added}));

        // A record filter that raises: the filter stays off, the position where it was.
        QVERIFY(q.Locate("TRID", {3}));
        // Raises on transaction 1, which also passes the filter text still in force, so the
        // handler is certain to be asked about it.
        q.OnFilterRecord = [](TDataSet& ds, bool& accept) {
            if (ds.FieldByName("TRID")->AsInteger() == 1) {
                throw EDatabaseError(QStringLiteral("отказ"));
            }
            accept = true;
        };
        QCOMPARE(ErrorOf([&] { q.SetFiltered(true); }), QStringLiteral("отказ"));
        QVERIFY(!q.Filtered());
        QCOMPARE(q.FieldByName("TRID")->AsInteger(), 3);
        QCOMPARE(q.RecordCount(), 5);

        // A forward-only query reads again; refused, it goes on where it stood.
        TQuery forward;
        forward.SetDatabase(db_.get());
        forward.SetSQL("SELECT TRID FROM TRANSACT ORDER BY TRID");
        forward.SetUniDirectional(true);
        forward.Open();
        forward.Next();
        forward.OnFilterRecord = q.OnFilterRecord;
        QCOMPARE(ErrorOf([&] { forward.SetFiltered(true); }), QStringLiteral("отказ"));
        QVERIFY(!forward.Filtered());
        QCOMPARE(forward.FieldByName("TRID")->AsInteger(), 2);
        forward.Next();
        QCOMPARE(forward.FieldByName("TRID")->AsInteger(), 3);
        // With a handler that merely refuses transaction 1, the same switch succeeds and the
        // repeated reading begins at 2.
        forward.OnFilterRecord = [](TDataSet& ds, bool& accept) {
            accept = ds.FieldByName("TRID")->AsInteger() != 1;
        };
        forward.SetFiltered(true);
        QCOMPARE(forward.FieldByName("TRID")->AsInteger(), 2);
    }

    // The server describes result columns in bytes; their sizes, widths and values are in
    // characters.
    void querySizesInCharacters_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("value");  // invalid: not compared
        QTest::newRow("procedure column")
            << "SELECT NAME AS C FROM ListObjects('1', '1', '1', NULL)" << 200 << QVariant();
        QTest::newRow("table column") << "SELECT NUMBER AS C FROM DOCUMENT WHERE DOCID = 4" << 20
                                      << QVariant(QStringLiteral("x' OR '1'='1"));
        QTest::newRow("char padded to its length")
            << "SELECT CAST('abc' AS CHAR(5)) AS C FROM RDB$DATABASE" << 5
            << QVariant(QStringLiteral("abc  "));
        // Three letters padded to four with one blank. Letters that take several bytes would make
        // the size or the padding come out wrong if bytes were counted.
        QTest::newRow("cyrillic char") << "SELECT CAST('абв' AS CHAR(4)) AS C FROM RDB$DATABASE"
                                       << 4 << QVariant(QStringLiteral("абв "));
        QTest::newRow("leading blanks kept")
            << "SELECT CAST('  ы' AS CHAR(6)) AS C FROM RDB$DATABASE" << 6
            << QVariant(QStringLiteral("  ы   "));
        QTest::newRow("varchar") << "SELECT CAST('абв' AS VARCHAR(7)) AS C FROM RDB$DATABASE" << 7
                                 << QVariant(QStringLiteral("абв"));
    }

    // Each statement names its column C, so one check fits them all. Size and display width must
    // agree in characters, and a value may not be longer than the size, which it would be if
    // padding were counted in bytes.
    void querySizesInCharacters() {
        QFETCH(QString, sql);
        QFETCH(int, size);
        QFETCH(QVariant, value);
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL(sql);
        q.Open();
        TField* field = q.FieldByName("C");
        QCOMPARE(field->DataType(), TFieldType::ftString);
        QCOMPARE(field->Size(), size);
        QCOMPARE(field->DisplayWidth(), size);
        QVERIFY(!q.IsEmpty());
        if (value.isValid()) {
            QCOMPARE(field->Value(), value);
        }
        QVERIFY(field->AsString().size() <= size);
    }

    // With a record filter, searches read pages, not a record per statement.
    void recordFilterSearchesByPages_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("result");
        QTest::newRow("locate") << "locate"
                                << "true";
        QTest::newRow("lookup") << "lookup"
                                << "first";
        QTest::newRow("bookmark of a refused record") << "refused bookmark"
                                                      << "false";
        QTest::newRow("bookmark of an accepted record") << "accepted bookmark"
                                                        << "true";
    }

    void recordFilterSearchesByPages() {
        QFETCH(QString, search);
        QFETCH(QString, result);
        addManyTransactions(300);
        // The record filter refuses the off-balance credits (every fifth record) up to TRID 380;
        // in CREDIT order those refused records follow each other.
        const QList<int> late = serverKeys(
            "SELECT TRID FROM TRANSACT WHERE TRID >= 380 AND CREDIT = 100000100 ORDER BY TRID");
        QVERIFY(!late.isEmpty());
        auto t = table("TRANSACT", "CREDIT");
        t->Open();
        // The bookmark is taken before filtering begins, because a filtered table could not be
        // placed on a refused record. Transaction 5 has credit 100000100 and a key below 380, so
        // the handler will refuse it.
        QVERIFY(t->Locate("TRID", {search == "refused bookmark" ? 5 : late.first()}));
        const TBookmark bookmark = t->GetBookmark();
        t->OnFilterRecord = [](TDataSet& ds, bool& accept) {
            accept = ds.FieldByName("CREDIT")->AsInteger() != 100000100 ||
                     ds.FieldByName("TRID")->AsInteger() >= 380;
        };
        t->SetFiltered(true);

        const int before = sent();
        QString got;
        if (search == "locate") {
            got = t->Locate("CREDIT", {100000100}) ? "true" : "false";
            QCOMPARE(t->FieldByName("TRID")->AsInteger(), late.first());
        } else if (search == "lookup") {
            got = t->Lookup("CREDIT", {100000100}, "TRID") == QVariant(late.first()) ? "first"
                                                                                     : "other";
        } else {
            // The record still exists on the server in both cases; what decides is whether the
            // handler accepts it.
            got = t->BookmarkValid(bookmark) ? "true" : "false";
        }
        QCOMPARE(got, result);
        // A page of a hundred reaches the late records (and, for Locate, three more fill the
        // window around the record found), each read as at most one range of the key order per
        // key column (CREDIT;TRID: two); a bookmark takes one statement. A statement per record
        // would be dozens.
        QVERIFY2(sent() - before <= (search == "locate" ? 4 * 2 : 1),
                 qPrintable(QString::number(sent() - before)));
    }

    void queryFiltersOnTheClient() {
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL("SELECT TRID, DEBET, AMOUNT FROM TRANSACT ORDER BY TRID");
        q.Open();
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 3, 4, 5}));

        int asked = 0;
        // The handler sees the record through the data set itself, which is in dsFilter for that
        // time. Counting the calls shows that the five records are judged once, when filtering is
        // switched on, and not again while being read.
        q.OnFilterRecord = [&](TDataSet& ds, bool& accept) {
            ++asked;
            QCOMPARE(ds.State(), TDataSetState::dsFilter);
            accept = ds.FieldByName("AMOUNT")->AsFloat() > 100;
        };
        q.SetFiltered(true);
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 4}));
        QCOMPARE(asked, 5);
        QCOMPARE(q.State(), TDataSetState::dsBrowse);
        QCOMPARE(q.RecordCount(), 3);

        // Both the text and the handler must accept.
        q.SetFilter("DEBET <> 5100");
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 4}));
        QVERIFY(q.Locate("TRID", {4}));
        QVERIFY(!q.Locate("TRID", {2}));

        q.SetFiltered(false);
        QCOMPARE(ReadForward(q, "TRID"), (QList<int>{1, 2, 3, 4, 5}));
        // The query is open, so the field name can be checked at once, even though filtering is
        // off.
        QCOMPARE(ErrorOf([&] { q.SetFilter("NOSUCH = 1"); }),
                 QStringLiteral("Поле 'NOSUCH' не найдено"));
    }

    // ------------------------------------------------------------ master links

    void tableDetailFollowsMaster_data() {
        QTest::addColumn<QString>("detailTable");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<QList<int>>>("perMaster");
        // One inner list per document, 1 to 4, in date order within the document. Document 4 has
        // no transactions and must show an empty detail, not the records of the one before.
        QTest::newRow("transactions of a document")
            << "TRANSACT"
            << "DOCUMENT;TRDATE"
            << "TRID" << QList<QList<int>>{{1, 3, 2}, {4}, {5}, {}};
        QTest::newRow("payment order of a document")
            << "PAYORDER"
            << ""
            << "DOCID" << QList<QList<int>>{{}, {2}, {}, {}};
    }

    // Ties a detail table to a master through a data source and moves the master in several ways.
    // The locals are declared in the order master, source, detail and are destroyed in reverse, so
    // no link points to an object already gone.
    void tableDetailFollowsMaster() {
        QFETCH(QString, detailTable);
        QFETCH(QString, index);
        QFETCH(QString, key);
        QFETCH(QList<QList<int>>, perMaster);
        auto master = table("DOCUMENT");
        TDataSource source;
        source.SetDataSet(master.get());
        auto detail = table(detailTable, index);
        detail->SetMasterSource(&source);
        detail->SetMasterFields("DOCID");

        // The master closed: no details.
        detail->Open();
        QVERIFY(detail->IsEmpty());

        master->Open();
        QList<QList<int>> seen;
        for (int i = 0; i < perMaster.size(); ++i) {
            QList<int> keys;
            // Reads the detail's buffer directly, without moving its current record. This shows
            // that the records are there right after the master's move, before anyone navigates
            // the detail.
            for (int k = 0; k < detail->BufferCount(); ++k) {
                keys.append(detail->BufferValue(k, detail->FieldByName(key)).toInt());
            }
            seen.append(keys);
            master->Next();
        }
        QCOMPARE(seen, perMaster);
        // Back by Prior and by Locate.
        master->Prior();
        master->Prior();
        QCOMPARE(master->FieldByName("DOCID")->AsInteger(), 2);
        QCOMPARE(ReadForward(*detail, key), perMaster[1]);
        QVERIFY(master->Locate("DOCID", {1}));
        QCOMPARE(ReadForward(*detail, key), perMaster[0]);

        // An empty master has no details.
        master->SetFilter("DOCID < 0");
        master->SetFiltered(true);
        QVERIFY(master->IsEmpty());
        QVERIFY(detail->IsEmpty());
        // Removing the filter puts the master on a record again, document 1, and the detail must
        // follow without being reopened by hand.
        master->SetFiltered(false);
        QCOMPARE(ReadForward(*detail, key), perMaster[0]);
        master->Close();
        QVERIFY(detail->Active());
        QVERIFY(detail->IsEmpty());
    }

    void queryDetailReopensOnScroll() {
        auto master = table("DOCUMENT");
        TDataSource source;
        source.SetDataSet(master.get());
        TQuery detail;
        detail.SetDatabase(db_.get());
        // The parameter takes its value from the master's field of the same name; DocID and DOCID
        // match in spite of the case. When the master moves, the query runs again with the new
        // value.
        detail.SetSQL("SELECT TRID FROM TRANSACT WHERE DOCUMENT = :DocID ORDER BY TRDATE, TRID");
        detail.SetDataSource(&source);
        master->Open();
        detail.Open();
        QCOMPARE(ReadForward(detail, "TRID"), (QList<int>{1, 3, 2}));
        master->Next();
        QCOMPARE(ReadForward(detail, "TRID"), (QList<int>{4}));
        master->Last();
        QVERIFY(detail.IsEmpty());
        QVERIFY(master->Locate("NUMBER", {"3"}));
        QCOMPARE(ReadForward(detail, "TRID"), (QList<int>{5}));

        // A value of its own wins over the master's field.
        detail.ParamByName("DocID").SetAsInteger(1);
        detail.Close();
        detail.Open();
        QCOMPARE(ReadForward(detail, "TRID"), (QList<int>{1, 3, 2}));
        detail.ParamByName("DocID").Clear();

        master->SetFilter("DOCID > 100");
        master->SetFiltered(true);
        QVERIFY(master->IsEmpty());
        QVERIFY(detail.Active());
        QVERIFY(detail.IsEmpty());
    }

    // ------------------------------------------------------------ lookup and calculated fields

    void lookupAndCalculatedFields() {
        auto types = table("DOCTYPE");
        types->Open();
        TTable docs;
        // The name appears at the start of the error messages checked below.
        docs.SetName("Documents");
        docs.SetDatabase(db_.get());
        docs.SetTableName("DOCUMENT");
        docs.AddField("DOCID", TFieldType::ftInteger);
        docs.AddField("TYPE", TFieldType::ftInteger);
        docs.AddField("NUMBER", TFieldType::ftString, 20);
        TField* lookup =
            docs.AddField("TypeLookup", TFieldType::ftString, 80, TFieldKind::fkLookup);
        // The four settings form the link: the value of TYPE is looked for in DOCTID of the types
        // table, and NAME of the record found becomes the field's text.
        lookup->SetLookupDataSet(types.get());
        lookup->SetKeyFields("TYPE");
        lookup->SetLookupKeyFields("DOCTID");
        lookup->SetLookupResultField("NAME");
        TField* caption =
            docs.AddField("Caption", TFieldType::ftString, 120, TFieldKind::fkCalculated);
        // The caption is built from the lookup field, so lookups have to be worked out before this
        // handler is called. The same handler runs again when TYPE changes during editing.
        docs.OnCalcFields = [](TDataSet& ds) {
            ds.FieldByName("Caption")->SetAsString(ds.FieldByName("TypeLookup")->AsString() +
                                                   " № " + ds.FieldByName("NUMBER")->AsString());
        };
        docs.Open();
        QStringList captions;
        for (docs.First(); !docs.Eof(); docs.Next()) {
            captions << caption->AsString();
        }
        QCOMPARE(captions, (QStringList{"Приходный кассовый ордер № 1", "Платежное поручение № 2",
                                        "Приходный кассовый ордер № 3",
                                        "Приходный кассовый ордер № x' OR '1'='1"}));

        // Editing the key changes the looked-up and calculated values at once, and after Post.
        QVERIFY(docs.Locate("DOCID", {3}));
        // Nothing has been posted when the two texts are compared, so they must come from the
        // edited value. After Post they must still hold, and the server must have the new type.
        docs.Edit();
        docs.FieldByName("TYPE")->SetAsInteger(2);
        QCOMPARE(lookup->AsString(), QStringLiteral("Платежное поручение"));
        QCOMPARE(caption->AsString(), QStringLiteral("Платежное поручение № 3"));
        docs.Post();
        QCOMPARE(docs.FieldByName("DOCID")->AsInteger(), 3);
        QCOMPARE(caption->AsString(), QStringLiteral("Платежное поручение № 3"));
        QCOMPARE(serverKeys("SELECT TYPE FROM DOCUMENT WHERE DOCID = 3"), QList<int>{2});

        // Choosing the looked-up text sets the key.
        docs.Edit();
        // The link works backwards here: the text is looked for in NAME and the DOCTID found goes
        // into TYPE. A text not in the list raises an error, since there is no key to set.
        lookup->SetAsString("Приходный кассовый ордер");
        QCOMPARE(docs.FieldByName("TYPE")->AsInteger(), 1);
        QCOMPARE(ErrorOf([&] { lookup->SetAsString("Нет такого"); }),
                 QStringLiteral("Documents: значение 'Нет такого' не найдено в списке поля "
                                "'TypeLookup'"));
        QCOMPARE(ErrorOf([&] { caption->SetAsString("x"); }),
                 QStringLiteral("Documents: поле 'Caption' нельзя изменить"));
        // An empty text chooses nothing, whichever setter brings it: the key is cleared.
        lookup->SetValue(QString(""));
        QVERIFY(docs.FieldByName("TYPE")->IsNull());
        lookup->SetAsString("Приходный кассовый ордер");
        docs.Post();
        QCOMPARE(serverKeys("SELECT TYPE FROM DOCUMENT WHERE DOCID = 3"), QList<int>{1});

        // A table's server filter may not name them.
        QCOMPARE(ErrorOf([&] {
                     docs.SetFilter("Caption = 'x'");
                     docs.SetFiltered(true);
                 }),
                 QStringLiteral("Поле 'Caption' не найдено"));
    }

    // A cached lookup answers from what it read until the list is refreshed; an uncached one
    // asks its lookup data set for every record it reads.
    void lookupCache_data() {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("laterPage");
        QTest::newRow("cached") << true << "Платежное поручение";
        QTest::newRow("not cached") << false << "Поручение (новое имя)";
    }

    void lookupCache() {
        QFETCH(bool, cached);
        QFETCH(QString, laterPage);
        // More documents of one type than a page holds, so that going to the last one reads.
        exec(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 100; BEGIN WHILE (I < 400) DO BEGIN "
            "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (:I, 2, :I, "
            "'2026-04-01'); I = I + 1; END END");
        auto types = table("DOCTYPE");
        types->Open();
        TTable docs;
        docs.SetDatabase(db_.get());
        docs.SetTableName("DOCUMENT");
        docs.SetIndexFieldNames("DOCID");
        docs.AddField("DOCID", TFieldType::ftInteger);
        docs.AddField("TYPE", TFieldType::ftInteger);
        TField* lookup =
            docs.AddField("TypeLookup", TFieldType::ftString, 80, TFieldKind::fkLookup);
        lookup->SetLookupDataSet(types.get());
        lookup->SetKeyFields("TYPE");
        lookup->SetLookupKeyFields("DOCTID");
        lookup->SetLookupResultField("NAME");
        lookup->SetLookupCache(cached);
        docs.Open();
        // Reading document 2 looks up type 2 under its old name, which is what a cached lookup
        // remembers.
        QVERIFY(docs.Locate("DOCID", {2}));
        QCOMPARE(lookup->AsString(), QStringLiteral("Платежное поручение"));

        QVERIFY(types->Locate("DOCTID", {2}));
        types->Edit();
        types->FieldByName("NAME")->SetAsString("Поручение (новое имя)");
        types->Post();
        // Document 399 is read after the renaming. With the cache it still shows the remembered
        // name; without it the lookup asks the types table, which already has the new one.
        docs.Last();
        QCOMPARE(docs.FieldByName("DOCID")->AsInteger(), 399);
        QCOMPARE(lookup->AsString(), laterPage);

        // Refreshing the documents must drop the remembered names too, so both rows end with the
        // new one.
        docs.Refresh();
        QCOMPARE(lookup->AsString(), QStringLiteral("Поручение (новое имя)"));
    }

    void queryFiltersOnLookupAndCalculatedFields_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("lookup") << "TypeLookup = 'Платежное поручение'" << QList<int>{2};
        // Twice is double the DOCID, so 6 and 8 pass, for documents 3 and 4. The "both" row keeps
        // 1 and 2 by their doubles and then drops 2 by its type.
        QTest::newRow("calculated") << "Twice >= 6" << QList<int>{3, 4};
        QTest::newRow("both") << "Twice < 6 AND TypeLookup <> 'Платежное поручение'"
                              << QList<int>{1};
    }

    void queryFiltersOnLookupAndCalculatedFields() {
        QFETCH(QString, filter);
        QFETCH(QList<int>, keys);
        auto types = table("DOCTYPE");
        types->Open();
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL("SELECT DOCID, TYPE FROM DOCUMENT ORDER BY DOCID");
        q.AddField("DOCID", TFieldType::ftInteger);
        q.AddField("TYPE", TFieldType::ftInteger);
        TField* lookup = q.AddField("TypeLookup", TFieldType::ftString, 80, TFieldKind::fkLookup);
        lookup->SetLookupDataSet(types.get());
        lookup->SetKeyFields("TYPE");
        lookup->SetLookupKeyFields("DOCTID");
        lookup->SetLookupResultField("NAME");
        q.AddField("Twice", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
        q.OnCalcFields = [](TDataSet& ds) {
            ds.FieldByName("Twice")->SetAsInteger(ds.FieldByName("DOCID")->AsInteger() * 2);
        };
        // The filter is set before Open, so the lookup and calculated values have to be ready for
        // each record while it is being judged, not just when it is shown.
        q.SetFilter(filter);
        q.SetFiltered(true);
        q.Open();
        QCOMPARE(ReadForward(q, "DOCID"), keys);
    }

    // ------------------------------------------------------------ procedures and queries

    void storedProcFillsOutputs_data() {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("kind");
        QTest::newRow("company") << QVariant(1)
                                 << "Общество с ограниченной ответственностью \"Ромашка\""
                                 << "C";
        QTest::newRow("no such party") << QVariant(999) << ""
                                       << "";
    }

    // Runs a procedure that returns one set of values: inputs are assigned by name, and ExecProc
    // fills the outputs in the same parameter list. An unknown party gives empty texts and no
    // error, while an unknown parameter name raises one.
    void storedProcFillsOutputs() {
        QFETCH(QVariant, object);
        QFETCH(QString, fullName);
        QFETCH(QString, kind);
        TStoredProc proc;
        proc.SetDatabase(db_.get());
        proc.SetStoredProcName("ObjectName");
        proc.ParamByName("OBJECT").SetValue(object);
        proc.ParamByName("FLLOOKUP").SetAsString("0");
        proc.ExecProc();
        QCOMPARE(proc.ParamByName("FULLNAME").AsString(), fullName);
        QCOMPARE(proc.ParamByName("TYPE").AsString(), kind);
        QCOMPARE(proc.ParamByName("FULLNAME").ParamType(), TParamType::ptOutput);
        QCOMPARE(ErrorOf([&] { proc.ParamByName("NOSUCH"); }),
                 QStringLiteral("Параметр «NOSUCH» не найден."));
    }

    void selectableProcedures() {
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL("SELECT ACCOUNT, FULLNAME FROM LISTACCOUNT(:Parent, :Excluded, '0', '', '')");
        // Excluded is left without a value, so nothing is left out and both accounts appear. In
        // the second run it is 5000, and just 5001 remains.
        q.ParamByName("Parent").SetAsInteger(5000);
        q.Open();
        QCOMPARE(ReadForward(q, "ACCOUNT"), (QList<int>{5000, 5001}));
        q.Close();
        q.ParamByName("Excluded").SetAsInteger(5000);
        q.Open();
        QCOMPARE(ReadForward(q, "ACCOUNT"), (QList<int>{5001}));
        // The records come from a procedure, not from a table, so there is nothing to write a
        // change back to.
        QVERIFY(!q.CanModify());

        TStoredProc proc;
        proc.SetDatabase(db_.get());
        proc.SetStoredProcName("LISTACCOUNT");
        // A procedure that returns records is opened like a table and read forward; the parameters
        // not named here keep no value. TYPE "O" leaves the one account that the added off-balance
        // rows use too.
        proc.ParamByName("TYPE").SetAsString("O");
        proc.Open();
        QCOMPARE(ReadForward(proc, "ACCOUNT"), QList<int>{100000100});

        // The server's refusal comes through as its error.
        proc.Close();
        proc.ParamByName("TYPE").SetAsString("Z");
        // The open fails on the server, so the error text is compared in part: the server may
        // surround it with text of its own. The procedure must be left closed.
        const QString refusal = ErrorOf([&] { proc.Open(); });
        QVERIFY2(refusal.contains("Вид счета должен быть"), qPrintable(refusal));
        QVERIFY(!proc.Active());
    }
};

// Makes a main with QCoreApplication and no GUI, so the tests can run without a display. The class
// is declared in a .cpp file, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
