// The second cursor: its own position, filter and bookmarks over an open data set's rows,
// without moving or filtering the source; bookmarks shared with the source; reading more
// records than a page from first to end; re-reading; the master link's restriction; copies of
// the source's fields; the refusals with their Russian texts.
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "platform/data/CloneDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"

using namespace TestData;

namespace {

// Opens a second cursor over a table or query, then moves, filters, re-reads or closes it and
// compares both cursors, because a mistake may show in the source as well as in the clone. init
// gives every data row a new database; openDivisions fills it and opens the source, except in the
// master link test, which uses the small ledger instead. The clone is a local of the test, so it
// is gone before cleanup drops the source and then the connection. Keys run from 1 without gaps,
// so the key is also the position in key order and an expected result is a plain range of
// integers.
constexpr int kDivisions = 250;  // more than two pages of a keyset cursor

// Both ends are included, and the sign of step chooses the direction: range(2, 10, 2) gives 2, 4,
// 6, 8, 10 and range(250, 1, -1) counts down to 1. Ends that lie the wrong way round for the step
// give an empty list. The step must not be 0, since i would then never move.
QList<int> range(int from, int to, int step = 1) {
    QList<int> values;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
        values.append(i);
    }
    return values;
}

}  // namespace

class TestClone : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Kept for the tests that open a second connection to the same ledger file.
    QString path_;
    std::unique_ptr<Database> db_;
    // Declared after db_, so that it is destroyed before the connection it reads through, the same
    // order that cleanup follows.
    std::unique_ptr<TTable> divisions_;

    // Divisions 1..250, numbered as their key, "Подразделение <n>"; the source is open and
    // ordered by its key.
    void openDivisions(const QString& index = QString()) {
        // One block on the server inserts all the rows in a single statement. The keys are written
        // out, so that DIVID, DIVNUMBER and the number in NAME agree in every row; the tests rely
        // on this when they filter by one field and compare another.
        Exec(*db_, QStringLiteral(
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (:I, 'B', :I, "
                       "'Подразделение ' || :I); I = I + 1; END END")
                       .arg(kDivisions));
        divisions_ = std::make_unique<TTable>();
        divisions_->SetName(QStringLiteral("Divisions"));
        divisions_->SetDatabase(db_.get());
        divisions_->SetTableName(QStringLiteral("DIVISION"));
        // An empty index leaves the table in primary key order.
        divisions_->SetIndexFieldNames(index);
        divisions_->Open();
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        path_ = TestLedger::FreshCopy(*dir_);
        TestLedger::Connect(*db_, path_);
    }

    void cleanup() {
        // The order matters: the table reads through the connection, and the connection holds a
        // file inside the directory. In the test that does not call openDivisions the pointer is
        // still null, and reset then does nothing.
        divisions_.reset();
        db_.reset();
        dir_.reset();
    }

    void positionIsItsOwn() {
        openDivisions();
        QVERIFY(divisions_->Locate(QStringLiteral("DIVID"), {120}));
        TCloneDBDataSet clone(divisions_.get());
        clone.Open();
        // A newly opened clone starts at the first record, not at the source's current one, 120.
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 1);
        // From record 1 this lands on 151. The step is longer than a page, so the clone has to
        // fetch further rows without disturbing the source.
        QCOMPARE(clone.MoveBy(150), 150);
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 151);
        QCOMPARE(divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 120);
        // Now the other way round: the source moves to its end and the clone must stay on 151.
        divisions_->Last();
        QCOMPARE(divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), kDivisions);
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 151);
        QCOMPARE(clone.FieldByName(QStringLiteral("NAME"))->AsString(),
                 QStringLiteral("Подразделение 151"));
        // The clone has fields of its own; the source's stay where they were.
        QVERIFY(clone.FieldByName(QStringLiteral("DIVID")) !=
                divisions_->FieldByName(QStringLiteral("DIVID")));
    }

    void filtersAreSeparate_data() {
        QTest::addColumn<QString>("sourceFilter");
        QTest::addColumn<QString>("cloneFilter");
        QTest::addColumn<bool>("evenOnly");  // the clone's OnFilterRecord keeps even keys
        QTest::addColumn<QList<int>>("sourceKeys");
        QTest::addColumn<QList<int>>("cloneKeys");
        QTest::newRow("clone filtered by text")
            << QString() << QStringLiteral("[DIVNUMBER] > 200") << false << range(1, kDivisions)
            << range(201, kDivisions);
        QTest::newRow("clone filtered by callback")
            << QString() << QString() << true << range(1, kDivisions) << range(2, kDivisions, 2);
        // A record has to pass both conditions: the text leaves 1 to 10, and the callback then
        // keeps 2, 4, 6, 8 and 10.
        QTest::newRow("clone by text and callback")
            << QString() << QStringLiteral("[DIVNUMBER] <= 10") << true << range(1, kDivisions)
            << range(2, 10, 2);
        // The source's own filter is not the clone's: the clone shows all of its rows.
        QTest::newRow("source filtered, clone not") << QStringLiteral("[DIVID] <= 5") << QString()
                                                    << false << range(1, 5) << range(1, kDivisions);
        // The two filters have no key in common, so a clone that also applied the source's filter
        // would come out empty.
        QTest::newRow("both filtered")
            << QStringLiteral("[DIVID] <= 5") << QStringLiteral("[DIVID] >= 245") << false
            << range(1, 5) << range(245, kDivisions);
    }

    void filtersAreSeparate() {
        QFETCH(QString, sourceFilter);
        QFETCH(QString, cloneFilter);
        QFETCH(bool, evenOnly);
        QFETCH(QList<int>, sourceKeys);
        QFETCH(QList<int>, cloneKeys);
        openDivisions();
        if (!sourceFilter.isEmpty()) {
            divisions_->SetFilter(sourceFilter);
            divisions_->SetFiltered(true);
        }
        divisions_->First();
        // Three steps from the first record lead to key 4, which exists under the filter [DIVID]
        // <= 5 as well. Standing away from the first record makes an unwanted rewind of the source
        // visible.
        divisions_->MoveBy(3);
        const int sourceAt = divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger();

        TCloneDBDataSet clone(divisions_.get());
        clone.Open();
        clone.SetFilter(cloneFilter);
        if (evenOnly) {
            // The handler takes its value from the data set passed in, so it tests the clone's
            // record and not the source's.
            clone.OnFilterRecord = [](TDataSet& dataSet, bool& accept) {
                accept = dataSet.FieldByName(QStringLiteral("DIVID"))->AsInteger() % 2 == 0;
            };
        }
        // One switch turns on both the text and the callback, so it has to be set when either of
        // them is in use.
        clone.SetFiltered(!cloneFilter.isEmpty() || evenOnly);

        QCOMPARE(ReadForward(clone, QStringLiteral("DIVID")), cloneKeys);
        // The source's position has to be compared before ReadForward below walks the source
        // itself.
        QCOMPARE(divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), sourceAt);
        QCOMPARE(divisions_->Filtered(), !sourceFilter.isEmpty());
        QCOMPARE(divisions_->Filter(), sourceFilter);
        QCOMPARE(ReadForward(*divisions_, QStringLiteral("DIVID")), sourceKeys);
        // Switching the clone's filter off, as the tree does after filling a node, shows all.
        clone.SetFiltered(false);
        // Without its filter the clone counts all 250 rows, even in the cases where the source is
        // still filtered.
        QCOMPARE(clone.RecordCount(), kDivisions);
    }

    void readsFirstToEnd_data() {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("field");
        QTest::newRow("by key") << QString() << QStringLiteral("DIVID");
        QTest::newRow("by number, descending names")
            << QStringLiteral("DIVNUMBER") << QStringLiteral("DIVNUMBER");
    }

    void readsFirstToEnd() {
        QFETCH(QString, index);
        QFETCH(QString, field);
        openDivisions(index);
        TCloneDBDataSet clone(divisions_.get());
        clone.Open();
        QCOMPARE(ReadForward(clone, field), range(1, kDivisions));
        QVERIFY(clone.Eof());
        // Reading back from the end crosses the page borders in the opposite direction, so it
        // checks fetching that the forward read does not use.
        QCOMPARE(ReadBackward(clone, field), range(kDivisions, 1, -1));
        QVERIFY(clone.Bof());
        // The same again from a position in the middle, as the tree re-reads its nodes.
        clone.MoveBy(130);
        // The backward read left the clone at the first record, so it now stands on 131; the list
        // must still begin with 1.
        QCOMPARE(ReadForward(clone, field), range(1, kDivisions));
        // The source has not been moved since it was opened, so it is still on its first record
        // after all the clone's reading.
        QCOMPARE(divisions_->FieldByName(field)->AsInteger(), 1);
    }

    void bookmarksAreShared_data() {
        QTest::addColumn<QString>("index");
        QTest::newRow("primary key") << QString();
        // By name the records stand in text order, where 10 and 100 come before 2. Key and
        // position then differ, so a bookmark cannot work by assuming that they are equal.
        QTest::newRow("name, then key") << QStringLiteral("NAME");
    }

    void bookmarksAreShared() {
        QFETCH(QString, index);
        openDivisions(index);
        TCloneDBDataSet clone(divisions_.get());
        // The refusal texts compared below begin with this name.
        clone.SetName(QStringLiteral("Clone"));
        clone.Open();
        QVERIFY(clone.Locate(QStringLiteral("DIVID"), {150}));
        const TBookmark cloneMark = clone.GetBookmark();
        QVERIFY(divisions_->Locate(QStringLiteral("DIVID"), {220}));
        const TBookmark sourceMark = divisions_->GetBookmark();

        // Each cursor goes to the other's bookmark, also after moving far away from it.
        clone.Last();
        divisions_->First();
        clone.GotoBookmark(sourceMark);
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 220);
        divisions_->GotoBookmark(cloneMark);
        QCOMPARE(divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 150);
        // A bookmark taken after the jump equals the one jumped to, although the other cursor made
        // it. Equality therefore depends on the record and not on the cursor.
        QVERIFY(clone.GetBookmark() == sourceMark);
        QVERIFY(divisions_->GetBookmark() == cloneMark);
        clone.GotoBookmark(cloneMark);
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 150);

        // A bookmark of a record that the clone's filter hides, or that is gone, fails.
        clone.SetFilter(QStringLiteral("[DIVID] < 100"));
        clone.SetFiltered(true);
        // Record 220 still exists in the table, but the filter [DIVID] < 100 hides it, and that is
        // enough to make its bookmark invalid for the clone.
        QVERIFY(!clone.BookmarkValid(sourceMark));
        QCOMPARE(ErrorOf([&] { clone.GotoBookmark(sourceMark); }),
                 QStringLiteral("Clone: Запись не найдена"));
        clone.SetFiltered(false);  // a new filter reads from the first record again
        // Returns to 150, so that the last check of this test can show that a refused jump does
        // not move the clone.
        clone.GotoBookmark(cloneMark);
        // Records read before are trusted until a re-read, as the tree re-reads before it looks.
        Exec(*db_, QStringLiteral("DELETE FROM DIVISION WHERE DIVID = 220"));
        // Without this re-read the clone could still find record 220 among the rows it has already
        // fetched.
        clone.Refresh();
        QVERIFY(!clone.BookmarkValid(sourceMark));
        QCOMPARE(ErrorOf([&] { clone.GotoBookmark(sourceMark); }),
                 QStringLiteral("Clone: Запись не найдена"));
        // Record 150 was not deleted, so Refresh stayed on it, and the failed GotoBookmark after
        // it changed nothing.
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 150);
    }

    void refreshReadsAgain() {
        openDivisions();
        TCloneDBDataSet clone(divisions_.get());
        clone.Open();
        divisions_->Append();
        // Key 1000 sorts after the 250 existing rows, so the new record is expected at the end of
        // the list.
        divisions_->FieldByName(QStringLiteral("DIVID"))->SetAsInteger(1000);
        divisions_->FieldByName(QStringLiteral("TYPE"))->SetAsString(QStringLiteral("O"));
        divisions_->FieldByName(QStringLiteral("DIVNUMBER"))->SetAsInteger(1);
        divisions_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Новое"));
        divisions_->Post();
        // The clone stands on a record deleted meanwhile: it shows what it read until Refresh,
        // which re-reads and goes to the nearest following record.
        QVERIFY(clone.Locate(QStringLiteral("DIVID"), {5}));
        // The row is deleted by a direct statement, past both data sets, so neither cursor is told
        // of it.
        Exec(*db_, QStringLiteral("DELETE FROM DIVISION WHERE DIVID = 5"));
        QCOMPARE(clone.FieldByName(QStringLiteral("NAME"))->AsString(),
                 QStringLiteral("Подразделение 5"));
        clone.Refresh();
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 6);
        QList<int> expected = range(1, kDivisions);
        expected.removeAll(5);
        expected.append(1000);
        QCOMPARE(ReadForward(clone, QStringLiteral("DIVID")), expected);
        // One row is gone and one was added: 250 - 1 + 1.
        QCOMPARE(clone.RecordCount(), kDivisions);
    }

    // Another workstation deletes the record the clone stands on: Resync goes to the nearest
    // following record the clone's filter lets through, or, after the last, to the one before
    // it, as Refresh does.
    void resyncAfterAnotherDeletedTheCurrentRecord_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("after");
        QTest::addColumn<QList<int>>("rows");
        QList<int> without5 = range(1, kDivisions);
        without5.removeAll(5);
        QTest::newRow("in the middle") << QString() << 5 << 6 << without5;
        QTest::newRow("the first") << QString() << 1 << 2 << range(2, kDivisions);
        // No record follows 250, so the clone has to step back to 249.
        QTest::newRow("the last") << QString() << kDivisions << kDivisions - 1
                                  << range(1, kDivisions - 1);
        // The record after the deleted 245 is 246, but the filter excludes it, so the clone must
        // go on to 247.
        QTest::newRow("filtered, in the middle")
            << QStringLiteral("[DIVID] >= 240 AND [DIVID] <> 246") << 245 << 247
            << (QList<int>{240, 241, 242, 243, 244, 247, 248, 249, 250});
        // Nothing after 10 passes the filter, so the search turns back; 9 is excluded as well,
        // which leaves 8.
        QTest::newRow("filtered, the last")
            << QStringLiteral("[DIVID] <= 10 AND [DIVID] <> 9") << 10 << 8 << range(1, 8);
    }
    void resyncAfterAnotherDeletedTheCurrentRecord() {
        QFETCH(QString, filter);
        QFETCH(int, current);
        QFETCH(int, after);
        QFETCH(QList<int>, rows);
        openDivisions();
        TCloneDBDataSet clone(divisions_.get());
        // Here the filter is in force before Open, while filtersAreSeparate sets it on an open
        // clone, so both orders are covered.
        clone.SetFilter(filter);
        clone.SetFiltered(!filter.isEmpty());
        clone.Open();
        QVERIFY(clone.Locate(QStringLiteral("DIVID"), {current}));
        // None of the cases deletes record 100, so the source's position can be checked at the
        // end.
        QVERIFY(divisions_->Locate(QStringLiteral("DIVID"), {100}));
        {
            // A connection of its own plays the other workstation. The block closes it before
            // Resync, so the deletion is over by the time the clone reads again.
            LedgerConnection other = TestLedger::Open(path_);
            QCOMPARE(TestLedger::Exec(other, "DELETE FROM DIVISION WHERE DIVID = ?", {current}),
                     QString());
            TestLedger::Close(other);
        }
        clone.Resync();
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), after);
        // The clone must stand on a real record, also when the deleted one was the last and it had
        // to step back.
        QVERIFY(!clone.Eof());
        QCOMPARE(ReadForward(clone, QStringLiteral("DIVID")), rows);
        // The source stays where it was.
        QCOMPARE(divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 100);
    }

    // The clone keeps the master link's restriction of the moment it opened; Resync takes the
    // source's current one.
    void masterRestrictionAndResync() {
        {
            // The rows are written and this connection is closed before the master and detail
            // tables open, so both read the finished ledger.
            LedgerConnection fill = TestLedger::Open(path_);
            QVERIFY(SmallLedger::Fill(fill));
            TestLedger::Close(fill);
        }
        TTable master;
        master.SetDatabase(db_.get());
        master.SetTableName(QStringLiteral("DIVISION"));
        master.Open();
        TDataSource masterSource;
        masterSource.SetDataSet(&master);
        TTable accounts;
        accounts.SetDatabase(db_.get());
        accounts.SetTableName(QStringLiteral("ACCOUNT"));
        // DIVISION comes first because it is the field matched with the master's DIVID; ACCOUNT
        // then orders the rows within one division, which gives the ascending lists below.
        accounts.SetIndexFieldNames(QStringLiteral("DIVISION;ACCOUNT"));
        accounts.SetMasterSource(&masterSource);
        accounts.SetMasterFields(QStringLiteral("DIVID"));
        accounts.Open();
        // After Open the master stands on division 1, so these are the accounts of that division.
        QCOMPARE(ReadForward(accounts, QStringLiteral("ACCOUNT")),
                 (QList<int>{5000, 5001, 5100, 6000, 9000}));

        TCloneDBDataSet clone(&accounts);
        clone.Open();
        QCOMPARE(ReadForward(clone, QStringLiteral("ACCOUNT")),
                 (QList<int>{5000, 5001, 5100, 6000, 9000}));
        master.Next();  // division 2: the off-balance account
        QCOMPARE(ReadForward(accounts, QStringLiteral("ACCOUNT")), QList<int>{100000100});
        QCOMPARE(ReadForward(clone, QStringLiteral("ACCOUNT")),
                 (QList<int>{5000, 5001, 5100, 6000, 9000}));
        clone.Resync();
        QCOMPARE(ReadForward(clone, QStringLiteral("ACCOUNT")), QList<int>{100000100});
    }

    // Display properties, text handlers and calculated fields come with the copied fields.
    void copiesFields() {
        openDivisions();
        // The fields are replaced while the table is closed, and Open then works with the three
        // declared here.
        divisions_->Close();
        divisions_->ClearFields();
        TField* id = divisions_->AddField(QStringLiteral("DIVID"), TFieldType::ftInteger);
        TField* name = divisions_->AddField(QStringLiteral("NAME"), TFieldType::ftString, 80);
        // LABEL is no column of the table; OnCalcFields fills it. Its size of 90 leaves room for a
        // NAME of 80 characters and the added mark.
        TField* label = divisions_->AddField(QStringLiteral("LABEL"), TFieldType::ftString, 90,
                                             TFieldKind::fkCalculated);
        name->SetDisplayLabel(QStringLiteral("Наименование"));
        name->SetDisplayWidth(33);
        id->SetAlignment(TAlignment::taCenter);
        id->SetVisible(false);
        // The handler uses the field it is given and does not capture id. That is why its copy on
        // the clone can show the clone's value, 42, while the source stands on 1.
        id->OnGetText = [](TField& field, QString& text, bool display) {
            text = display ? QStringLiteral("№ %1").arg(field.AsInteger()) : field.AsString();
        };
        // This one works through its data set argument for the same reason: the clone's LABEL is
        // computed from the clone's own NAME.
        divisions_->OnCalcFields = [](TDataSet& dataSet) {
            dataSet.FieldByName(QStringLiteral("LABEL"))
                ->SetAsString(dataSet.FieldByName(QStringLiteral("NAME"))->AsString() + '!');
        };
        Q_UNUSED(label);
        divisions_->Open();

        TCloneDBDataSet clone(divisions_.get());
        clone.Open();
        QCOMPARE(clone.FieldCount(), 3);
        QVERIFY(clone.Locate(QStringLiteral("DIVID"), {42}));
        TField* cloneId = clone.FieldByName(QStringLiteral("DIVID"));
        TField* cloneName = clone.FieldByName(QStringLiteral("NAME"));
        QCOMPARE(cloneId->DisplayText(), QStringLiteral("№ 42"));
        // Text asks the handler for the plain value and DisplayText for the decorated one, so the
        // copy has to pass on the display flag correctly.
        QCOMPARE(cloneId->Text(), QStringLiteral("42"));
        QCOMPARE(cloneId->Alignment(), TAlignment::taCenter);
        QVERIFY(!cloneId->Visible());
        QCOMPARE(cloneName->DisplayLabel(), QStringLiteral("Наименование"));
        QCOMPARE(cloneName->DisplayWidth(), 33);
        QCOMPARE(clone.FieldByName(QStringLiteral("LABEL"))->AsString(),
                 QStringLiteral("Подразделение 42!"));
        QCOMPARE(divisions_->FieldByName(QStringLiteral("DIVID"))->AsInteger(), 1);
        // Closing drops the copies; opening again copies them anew.
        clone.Close();
        QCOMPARE(clone.FieldCount(), 0);
        clone.Open();
        QCOMPARE(clone.FieldCount(), 3);
    }

    // Fields declared on the clone: it reads those columns and, declared or not, those of the
    // source's order, so that its records keep the order and the bookmarks of the source.
    void declaredFieldsKeepTheOrder() {
        openDivisions(QStringLiteral("NAME"));
        TCloneDBDataSet clone(divisions_.get());
        // Fields are declared before Open; a clone without declared ones takes over the source's
        // fields, as copiesFields shows.
        clone.AddField(QStringLiteral("DIVNUMBER"), TFieldType::ftInteger);
        clone.Open();
        QStringList names;
        for (const TField* field : clone.Fields()) {
            names.append(field->FieldName());
        }
        // The declared field comes first, followed by the fields of the order: NAME, which was
        // asked for, and DIVID, the key that completes it.
        QCOMPARE(names, (QStringList{QStringLiteral("DIVNUMBER"), QStringLiteral("NAME"),
                                     QStringLiteral("DIVID")}));
        // TYPE is neither declared nor part of the order, so the clone does not have it.
        QCOMPARE(clone.FindField(QStringLiteral("TYPE")), nullptr);
        // In the order of names: "Подразделение 1", "Подразделение 10", "Подразделение 100"...
        QCOMPARE(ReadForward(clone, QStringLiteral("DIVNUMBER")).mid(0, 3),
                 (QList<int>{1, 10, 100}));
        QVERIFY(divisions_->Locate(QStringLiteral("DIVID"), {77}));
        // This works although the clone declares only DIVNUMBER, because it also reads NAME and
        // DIVID, by which the source is ordered.
        clone.GotoBookmark(divisions_->GetBookmark());
        QCOMPARE(clone.FieldByName(QStringLiteral("DIVNUMBER"))->AsInteger(), 77);
        // Closing keeps what was declared and drops what was added.
        clone.Close();
        QCOMPARE(clone.FieldCount(), 1);
        clone.Open();
        QCOMPARE(clone.FieldCount(), 3);
    }

    // A query read whole: the clone runs it again, filters by itself and shares key bookmarks.
    void overQuery() {
        openDivisions();
        TQuery query;
        query.SetDatabase(db_.get());
        query.SetSQL(QStringLiteral("SELECT DIVID, NAME FROM DIVISION WHERE DIVID <= :Last"));
        query.ParamByName(QStringLiteral("Last")).SetAsInteger(120);
        query.SetRequestLive(true);
        query.Open();
        // Reads the query to its end and leaves it on record 120, the position checked again after
        // the clone has been filtered and read.
        query.Last();
        TCloneDBDataSet clone(&query);
        clone.Open();
        // The clone is read-only even though its source was opened with RequestLive.
        QVERIFY(!clone.CanModify());
        QCOMPARE(clone.RecordCount(), 120);
        clone.SetFilter(QStringLiteral("[DIVID] > 100"));
        clone.SetFiltered(true);
        QCOMPARE(ReadForward(clone, QStringLiteral("DIVID")), range(101, 120));
        QCOMPARE(query.RecordCount(), 120);
        QCOMPARE(query.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 120);
        // The first record under the filter [DIVID] > 100 is 101. The query has no filter, and the
        // clone's bookmark must still take it to that same record.
        clone.First();
        query.GotoBookmark(clone.GetBookmark());
        QCOMPARE(query.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 101);
    }

    void refusals_data() {
        // The word selects a branch in refusals. A new row needs a branch there as well, otherwise
        // nothing is attempted and there is no error to compare.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::newRow("source closed")
            << "closed" << QStringLiteral("Clone: исходный набор данных 'Divisions' закрыт");
        QTest::newRow("forward-only source")
            << "forward"
            << QStringLiteral(
                   "Clone: над однонаправленным набором данных нельзя открыть второй "
                   "курсор");
        QTest::newRow("no source") << "none" << QStringLiteral("Clone: не задана база данных");
        QTest::newRow("itself")
            << "itself"
            << QStringLiteral("Clone: набор данных не может быть вторым курсором над самим собой");
        QTest::newRow("edit") << "edit"
                              << QStringLiteral(
                                     "Clone: Набор данных открыт только для "
                                     "чтения");
        QTest::newRow("insert") << "insert"
                                << QStringLiteral("Clone: Набор данных открыт только для чтения");
        QTest::newRow("append") << "append"
                                << QStringLiteral("Clone: Набор данных открыт только для чтения");
        QTest::newRow("delete") << "delete"
                                << QStringLiteral("Clone: Набор данных открыт только для чтения");
        QTest::newRow("set a field")
            << "set"
            << QStringLiteral("Clone: Набор данных не в режиме редактирования или вставки");
        QTest::newRow("source while open")
            << "resource" << QStringLiteral("Clone: операция невозможна на открытом наборе данных");
    }

    void refusals() {
        QFETCH(QString, what);
        QFETCH(QString, error);
        openDivisions();
        TQuery forward;
        forward.SetDatabase(db_.get());
        forward.SetSQL(QStringLiteral("SELECT DIVID FROM DIVISION"));
        forward.SetUniDirectional(true);
        // Opened here, so that the refusal comes from the query being forward-only and not from
        // its being closed.
        forward.Open();
        TCloneDBDataSet clone;
        clone.SetName(QStringLiteral("Clone"));
        // Counted beforehand to show at the end that the refused insert, append and delete left
        // the table alone.
        const int before =
            TestData::Scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM DIVISION")).toInt();
        QString got;
        if (what == "closed") {
            clone.SetSource(divisions_.get());
            // The source is closed only after it has been assigned, so the refusal comes from Open
            // and not from SetSource.
            divisions_->Close();
            got = ErrorOf([&] { clone.Open(); });
        } else if (what == "forward") {
            clone.SetSource(&forward);
            got = ErrorOf([&] { clone.Open(); });
        } else if (what == "none") {
            got = ErrorOf([&] { clone.Open(); });
        } else if (what == "itself") {
            got = ErrorOf([&] { clone.SetSource(&clone); });
        } else {
            clone.SetSource(divisions_.get());
            clone.Open();
            // Moves to record 11, so that a refused operation that rewinds the clone would be
            // noticed.
            clone.MoveBy(10);
            got = ErrorOf([&] {
                if (what == "edit") {
                    clone.Edit();
                } else if (what == "insert") {
                    clone.Insert();
                } else if (what == "append") {
                    clone.Append();
                } else if (what == "delete") {
                    clone.Delete();
                } else if (what == "set") {
                    clone.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
                } else if (what == "resource") {
                    clone.SetSource(&forward);
                }
            });
            // After a refusal the clone is as it was before: browsing, on the same record and over
            // the same source. For "resource" this means that the forward-only query has not
            // replaced the table.
            QCOMPARE(clone.State(), TDataSetState::dsBrowse);
            QCOMPARE(clone.FieldByName(QStringLiteral("DIVID"))->AsInteger(), 11);
            QCOMPARE(clone.SourceDataSet(), divisions_.get());
        }
        QCOMPARE(got, error);
        // In the four cases named here the clone was never opened; in the others it was open
        // before the attempt and must stay open.
        QCOMPARE(clone.Active(),
                 what != "closed" && what != "forward" && what != "none" && what != "itself");
        QCOMPARE(TestData::Scalar(*db_, QStringLiteral("SELECT COUNT(*) FROM DIVISION")).toInt(),
                 before);
    }
};

QTEST_MAIN(TestClone)
#include "tst_clone.moc"
