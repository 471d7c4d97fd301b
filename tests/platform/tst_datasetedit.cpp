// The data sets over a real ledger, editing side: the state machine and the order of its
// events, handlers that abort silently, required fields checked before anything reaches the
// server, optimistic posts against a second workstation, keys the server hands out for new
// records, money values posted back and forth, and live and read-only queries.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

#include "framework/db/ServerMessages.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/FieldDataLink.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/data/fb/FbClient.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

namespace {

// The whole text expected when a post or a delete finds the row no longer as it was read. It is
// compared in full, so a change of wording in the data layer fails optimisticPosts,
// optimisticPostOfANullOldValue and liveQueryEdits together.
const QString kChanged = QStringLiteral(
    "Запись изменена или удалена другим пользователем. Обновите данные и повторите.");

}  // namespace

// Lets a data set state travel in a QVariant, which addColumn and QFETCH need for the expected
// states. The macro specialises a Qt template, so it has to stand at global scope, between the two
// unnamed namespaces.
Q_DECLARE_METATYPE(TDataSetState)

namespace {

// Records the events of a data set by name; raises EAbort in the one named abortOn.
struct Recorder {
    // Names in the order the events fired. The tests clear it after their preparatory Open, so
    // what they compare comes from their own steps.
    QStringList events;
    // Off by default: recalculations would otherwise turn up in every expected list. The handler
    // computes Title whichever way this is set; the flag decides only about the recording.
    bool recordCalc = false;
    // Empty aborts nothing, since no event has an empty name. OnCalcFields cannot be chosen here,
    // because its handler does not go through record().
    QString abortOn;

    // Makes a handler that holds on to the pointer and not a copy of the text, so name must
    // outlive it; the string literals in attach do. The name is noted before the throw, which is
    // why an expected list ends with the very event that aborted.
    TDataSet::Event record(const char* name) {
        return [this, name](TDataSet&) {
            events << QString::fromLatin1(name);
            if (abortOn == QLatin1String(name)) {
                throw EAbort();
            }
        };
    }

    // Takes over every handler it names, among them the OnCalcFields that divisions() installed,
    // so it has to compute Title itself. Call it before the steps run.
    void attach(TDataSet& ds) {
        ds.BeforeOpen = record("BeforeOpen");
        ds.AfterOpen = record("AfterOpen");
        ds.BeforeClose = record("BeforeClose");
        ds.AfterClose = record("AfterClose");
        ds.BeforeInsert = record("BeforeInsert");
        ds.AfterInsert = record("AfterInsert");
        ds.BeforeEdit = record("BeforeEdit");
        ds.AfterEdit = record("AfterEdit");
        ds.BeforePost = record("BeforePost");
        ds.AfterPost = record("AfterPost");
        ds.BeforeCancel = record("BeforeCancel");
        ds.AfterCancel = record("AfterCancel");
        ds.BeforeDelete = record("BeforeDelete");
        ds.AfterDelete = record("AfterDelete");
        // Recording comes first, so an abort on OnNewRecord leaves before TYPE is set. The default
        // "B" is why the insert steps of eventOrder give no TYPE, and it shows that a value set
        // here does not by itself make the record modified.
        ds.OnNewRecord = [this](TDataSet& d) {
            record("OnNewRecord")(d);
            d.FieldByName("TYPE")->SetAsString("B");
        };
        ds.OnCalcFields = [this](TDataSet& d) {
            if (recordCalc) {
                events << QStringLiteral("OnCalcFields");
            }
            // TYPE "B" with DIVNUMBER 7 gives "B7", which eventOrder looks for after posting a new
            // division.
            d.FieldByName("Title")->SetAsString(d.FieldByName("TYPE")->AsString() +
                                                d.FieldByName("DIVNUMBER")->AsString());
        };
    }
};

}  // namespace

// Each test function, and each of its data rows, gets its own copy of a small ledger. The data
// sets work through db_, while the outcome is read through raw_, a second connection that sees
// only what was committed. Tests that need another workstation open one more Database on the same
// path_.
class TestDataSetEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    // Holds the ledger file and removes it when destroyed, so the connections must be closed
    // first; cleanup() keeps that order.
    std::unique_ptr<QTemporaryDir> dir_;
    // Kept after init() so that a test can open further connections to the same ledger.
    QString path_;
    LedgerConnection raw_;  // the checks' own connection
    std::unique_ptr<Database> db_;

    // For setting up or changing data behind the data sets' backs. A failing QVERIFY2 returns from
    // this helper and not from its caller: the test is marked as failed but goes on to its next
    // line.
    void exec(const QString& sql, const QVariantList& params = {}) {
        const QString error = TestLedger::Exec(raw_, sql, params);
        QVERIFY2(error.isEmpty(), qPrintable(sql + ": " + error));
    }

    // The rows of a query, a line each; money exact with its four decimals.
    QString rows(const QString& sql) {
        // Columns are joined with '|' and rows with a line break, so a whole result compares with
        // one literal: NAME and DIVNUMBER of one division read as "Чужое|6".
        QStringList lines;
        try {
            for (const QVariantList& row : TestLedger::Select(raw_, sql)) {
                QStringList values;
                for (const QVariant& v : row) {
                    // A null comes out as the word "null", which lets the expected texts tell it
                    // from an empty string.
                    values << TestLedger::Text(v);
                }
                lines << values.join('|');
            }
        } catch (const ELedgerError& e) {
            // A failed query comes back as text instead of an exception, so the comparison in the
            // test fails and shows both the statement and the server's message.
            return sql + " -> " + e.message();
        }
        // No rows has a text of its own. A deleted division thus reads as "(нет)" and cannot be
        // mistaken for a row with one empty value.
        return lines.isEmpty() ? QStringLiteral("(нет)") : lines.join('\n');
    }

    // Statements that reached DIVISION or TRANSACT, counted by the server whether they
    // succeeded or not (generators ignore rollbacks).
    int seen() { return rows("SELECT GEN_ID(TEST_SEEN, 0) FROM RDB$DATABASE").toInt(); }

    // Another connection to the same file, with its own transactions, which makes it a second
    // workstation. Data sets are handed a bare pointer to it, so the caller must keep the returned
    // object while they use it.
    std::unique_ptr<Database> connect() {
        auto db = std::make_unique<Database>();
        TestLedger::Connect(*db, path_);
        return db;
    }

    // TRANSACT in its date order, with a calculated mark (OnCalcFields is the test's).
    std::unique_ptr<TTable> markedTransactions() {
        // The returned table has no OnCalcFields yet; a caller assigns one before Open, and can
        // make that handler fail at a chosen moment to break the re-read that follows a post or a
        // delete.
        auto t = std::make_unique<TTable>();
        t->SetDatabase(db_.get());
        t->SetTableName("TRANSACT");
        // Ordered by date, so a new row's place depends on its TRDATE and not on where it was
        // inserted.
        t->SetIndexFieldNames("TRDATE");
        t->AddField("TRDATE", TFieldType::ftDateTime);
        for (const char* name : {"DEBET", "CREDIT", "DOCUMENT", "TRID"}) {
            t->AddField(name, TFieldType::ftInteger);
        }
        t->AddField("AMOUNT", TFieldType::ftFloat);
        t->AddField("Mark", TFieldType::ftString, 1, TFieldKind::fkCalculated);
        return t;
    }

    // DIVISION with fields declared as the data module does, and a calculated title.
    std::unique_ptr<TTable> divisions(Database* db = nullptr) {
        // Without an argument the table belongs to db_; optimisticPosts passes a second connection
        // to get the same table as another workstation has it.
        auto t = std::make_unique<TTable>();
        t->SetDatabase(db ? db : db_.get());
        t->SetTableName("DIVISION");
        t->AddField("DIVID", TFieldType::ftInteger);
        t->AddField("TYPE", TFieldType::ftString, 1);
        // The label and not the column name is what a refusal quotes, as in «Номер», so the
        // expected messages depend on these two labels.
        t->AddField("DIVNUMBER", TFieldType::ftInteger)->SetDisplayLabel("Номер");
        TField* name = t->AddField("NAME", TFieldType::ftString, 80);
        name->SetDisplayLabel("Наименование");
        // NAME and DIVNUMBER are the required ones. TYPE is not declared so, and tests without a
        // Recorder give it themselves before posting.
        name->SetRequired(true);
        t->FieldByName("DIVNUMBER")->SetRequired(true);
        t->AddField("Title", TFieldType::ftString, 20, TFieldKind::fkCalculated);
        // Captures nothing, so it stays valid for as long as the table lives. Recorder::attach
        // replaces it with a version that can also record.
        t->OnCalcFields = [](TDataSet& d) {
            d.FieldByName("Title")->SetAsString(d.FieldByName("TYPE")->AsString() +
                                                d.FieldByName("DIVNUMBER")->AsString());
        };
        return t;
    }

private slots:
    // Values are typed and compared in Russian form, such as 10,5 for an amount and 01.03.2026 for
    // a date. Fixing the default locale once keeps the results independent of the machine's own
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The order matters: settings home, directory, ledger copy, the checks' connection, data,
    // counting triggers, and last the connection under test.
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = TestLedger::FreshCopy(*dir_);
        raw_ = TestLedger::Open(path_);
        QVERIFY(SmallLedger::Fill(raw_));
        // Created after the ledger was filled, so the filling is not counted. The tests compare
        // differences of the counter and do not rely on its absolute value.
        exec("CREATE GENERATOR TEST_SEEN");
        for (const char* table : {"DIVISION", "TRANSACT"}) {
            // Both markers are %1, and arg() replaces them together: for DIVISION this makes
            // trigger TEST_SEEN_DIVISION on DIVISION. It fires before the row is written, so an
            // insert that then breaks a constraint still counts. It is a row trigger: an UPDATE
            // whose condition matches no row leaves the counter as it was.
            exec(QStringLiteral("CREATE TRIGGER TEST_SEEN_%1 FOR %1 ACTIVE BEFORE INSERT OR UPDATE "
                                "OR DELETE POSITION 0 AS DECLARE N BIGINT; BEGIN "
                                "N = GEN_ID(TEST_SEEN, 1); END")
                     .arg(QLatin1String(table)));
        }
        // Opened last, so the data sets meet a ledger that is already filled and has its triggers
        // in place.
        db_ = connect();
    }

    // The reverse of init(): both connections are closed before the directory and the ledger file
    // in it are removed, and the settings home goes last.
    void cleanup() {
        db_.reset();
        TestLedger::Close(raw_);
        dir_.reset();
        home_.reset();
    }

    // ------------------------------------------------------------ events

    void eventOrder_data() {
        // The steps run on a table that is already open, except where the first step is "open".
        // The values of each row below must follow the order of these columns.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("recordCalc");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<TDataSetState>("state");
        QTest::addColumn<QString>("server");
        // The three divisions of the small ledger, in the form rows() gives them. The expected
        // server texts for eventOrder are built from this one or written to the same pattern.
        const QString untouched = "1|Денежные средства\n2|Забалансовые счета\n3|Расчеты";
        const QString renamed = "1|Касса\n2|Забалансовые счета\n3|Расчеты";
        // 101 is the key the server gives to the first division added to this ledger.
        const QString added = untouched + "\n101|Новый";
        const auto browse = TDataSetState::dsBrowse;
        // One calculation for each of the three divisions, all before AfterOpen, so that handler
        // already finds calculated fields filled.
        QTest::newRow("open") << QStringList{"open"} << true
                              << QStringList{"BeforeOpen", "OnCalcFields", "OnCalcFields",
                                             "OnCalcFields", "AfterOpen"}
                              << browse << untouched;
        QTest::newRow("close") << QStringList{"close"} << false
                               << QStringList{"BeforeClose", "AfterClose"}
                               << TDataSetState::dsInactive << untouched;
        QTest::newRow("insert") << QStringList{"insert"} << false
                                << QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert"}
                                << TDataSetState::dsInsert << untouched;
        // The calculation runs after OnNewRecord, so Title is worked out from the defaults set
        // there, and before AfterInsert, which can already read it.
        QTest::newRow("insert, calculating")
            << QStringList{"insert"} << true
            << QStringList{"BeforeInsert", "OnNewRecord", "OnCalcFields", "AfterInsert"}
            << TDataSetState::dsInsert << untouched;
        QTest::newRow("append") << QStringList{"append"} << false
                                << QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert"}
                                << TDataSetState::dsInsert << untouched;
        // TYPE is missing from the steps on purpose: the Recorder's OnNewRecord supplies it.
        QTest::newRow("insert and post")
            << QStringList{"insert", "set NAME=Новый", "set DIVNUMBER=7", "post"} << false
            << QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost"}
            << browse << added;
        QTest::newRow("edit") << QStringList{"edit"} << false
                              << QStringList{"BeforeEdit", "AfterEdit"} << TDataSetState::dsEdit
                              << untouched;
        // A second Edit while already editing is no new edit: no events, and the state stays as it
        // was.
        QTest::newRow("edit twice")
            << QStringList{"edit", "edit"} << false << QStringList{"BeforeEdit", "AfterEdit"}
            << TDataSetState::dsEdit << untouched;
        QTest::newRow("edit and post")
            << QStringList{"edit", "set NAME=Касса", "post"} << false
            << QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"} << browse
            << renamed;
        // One calculation falls between AfterEdit and BeforePost and another between BeforePost
        // and AfterPost, so both post handlers work with a Title that belongs to the record as it
        // stands at that moment.
        QTest::newRow("edit and post, calculating")
            << QStringList{"edit", "set NAME=Касса", "post"} << true
            << QStringList{"BeforeEdit", "AfterEdit",    "OnCalcFields",
                           "BeforePost", "OnCalcFields", "AfterPost"}
            << browse << renamed;
        // A post without changes still goes through both post events and returns to browse; only
        // the data stays the same.
        QTest::newRow("post unmodified")
            << QStringList{"edit", "post"} << false
            << QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"} << browse
            << untouched;
        QTest::newRow("edit and cancel")
            << QStringList{"edit", "set NAME=Касса", "cancel"} << false
            << QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"} << browse
            << untouched;
        // Two steps forward lead from division 1 to division 3, which is the line missing from the
        // expected text.
        QTest::newRow("delete") << QStringList{"next", "next", "delete"} << false
                                << QStringList{"BeforeDelete", "AfterDelete"} << browse
                                << "1|Денежные средства\n2|Забалансовые счета";
        // The pending change is saved first and the closing begins after it, so BeforeClose comes
        // after AfterPost. Together with the next row this shows that the modified flag alone
        // decides between post and cancel.
        QTest::newRow("close posts a modified record")
            << QStringList{"edit", "set NAME=Касса", "close"} << false
            << QStringList{"BeforeEdit", "AfterEdit",   "BeforePost",
                           "AfterPost",  "BeforeClose", "AfterClose"}
            << TDataSetState::dsInactive << renamed;
        QTest::newRow("close cancels an unmodified record")
            << QStringList{"edit", "close"} << false
            << QStringList{"BeforeEdit",  "AfterEdit",   "BeforeCancel",
                           "AfterCancel", "BeforeClose", "AfterClose"}
            << TDataSetState::dsInactive << untouched;
        // Leaving a modified record by moving on saves it, without an explicit Post.
        QTest::newRow("scrolling posts")
            << QStringList{"edit", "set NAME=Касса", "next"} << false
            << QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"} << browse
            << renamed;
        // The TYPE set in OnNewRecord does not count as a change by the user, so moving away drops
        // the new record. If it did count, the automatic post would run into the empty required
        // fields.
        QTest::newRow("scrolling cancels an insert with defaults only")
            << QStringList{"insert", "next"} << false
            << QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforeCancel",
                           "AfterCancel"}
            << browse << untouched;
        // A new record is not in the server yet, so deleting it means cancelling it, even when it
        // was modified; the delete events do not fire.
        QTest::newRow("delete while inserting cancels")
            << QStringList{"insert", "set NAME=Новый", "delete"} << false
            << QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforeCancel",
                           "AfterCancel"}
            << browse << untouched;
        // Refresh saves first, as otherwise re-reading would lose what was typed. The re-reading
        // itself fires no open or close events.
        QTest::newRow("refresh posts")
            << QStringList{"edit", "set NAME=Касса", "refresh"} << false
            << QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"} << browse
            << renamed;
        QTest::newRow("post and cancel in browse do nothing")
            << QStringList{"post", "cancel"} << false << QStringList{} << browse << untouched;
    }

    void eventOrder() {
        QFETCH(QStringList, steps);
        QFETCH(bool, recordCalc);
        QFETCH(QStringList, events);
        QFETCH(TDataSetState, state);
        QFETCH(QString, server);
        auto t = divisions();
        Recorder recorder;
        recorder.attach(*t);
        // The table is opened beforehand unless opening is itself the step under test.
        if (steps.first() != u"open") {
            t->Open();
        }
        // Forgets the events of the preparatory Open. Calculations are switched on only after it
        // for the same reason, or its three would appear in the list.
        recorder.events.clear();
        recorder.recordCalc = recordCalc;
        for (const QString& step : steps) {
            RunStep(*t, step);
        }
        QCOMPARE(recorder.events, events);
        QCOMPARE(t->State(), state);
        // Read over the other connection, so a rename or a new row seen here has been committed.
        QCOMPARE(rows("SELECT DIVID, NAME FROM DIVISION ORDER BY DIVID"), server);
        if (state == TDataSetState::dsBrowse && steps.contains("post") &&
            steps.contains("insert")) {
            // The new record is current, with the key the server gave it.
            QCOMPARE(t->FieldByName("DIVID")->AsInteger(), 101);
            QCOMPARE(t->FieldByName("Title")->AsString(), QStringLiteral("B7"));
        }
    }

    void abortLeavesStateAlone_data() {
        // The event whose handler raises EAbort. The rows take the events that come before an
        // operation takes effect, and OnNewRecord; the After events are not among them.
        QTest::addColumn<QString>("abortOn");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<TDataSetState>("state");
        QTest::newRow("BeforeOpen") << "BeforeOpen" << QStringList{"open"}
                                    << QStringList{"BeforeOpen"} << TDataSetState::dsInactive;
        QTest::newRow("BeforeInsert") << "BeforeInsert" << QStringList{"insert"}
                                      << QStringList{"BeforeInsert"} << TDataSetState::dsBrowse;
        QTest::newRow("OnNewRecord")
            << "OnNewRecord" << QStringList{"insert"} << QStringList{"BeforeInsert", "OnNewRecord"}
            << TDataSetState::dsBrowse;
        // Append goes to the end of the data, so an abort has to undo that move as well. The test
        // then expects division 1 to be current again, with Bof true and Eof false.
        QTest::newRow("OnNewRecord of an append")
            << "OnNewRecord" << QStringList{"append"} << QStringList{"BeforeInsert", "OnNewRecord"}
            << TDataSetState::dsBrowse;
        QTest::newRow("BeforeEdit") << "BeforeEdit" << QStringList{"edit"}
                                    << QStringList{"BeforeEdit"} << TDataSetState::dsBrowse;
        // An aborted post does not leave editing: the state stays dsEdit and the typed name is
        // kept.
        QTest::newRow("BeforePost of an edit")
            << "BeforePost" << QStringList{"edit", "set NAME=Касса", "post"}
            << QStringList{"BeforeEdit", "AfterEdit", "BeforePost"} << TDataSetState::dsEdit;
        QTest::newRow("BeforePost of an insert")
            << "BeforePost" << QStringList{"insert", "set NAME=Новый", "set DIVNUMBER=7", "post"}
            << QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost"}
            << TDataSetState::dsInsert;
        QTest::newRow("BeforeCancel")
            << "BeforeCancel" << QStringList{"edit", "set NAME=Касса", "cancel"}
            << QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel"} << TDataSetState::dsEdit;
        QTest::newRow("BeforeDelete") << "BeforeDelete" << QStringList{"delete"}
                                      << QStringList{"BeforeDelete"} << TDataSetState::dsBrowse;
        QTest::newRow("BeforeClose") << "BeforeClose" << QStringList{"close"}
                                     << QStringList{"BeforeClose"} << TDataSetState::dsBrowse;
    }

    void abortLeavesStateAlone() {
        QFETCH(QString, abortOn);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, events);
        QFETCH(TDataSetState, state);
        // The whole table as it was, all columns, to show afterwards that no aborted operation
        // reached the server.
        const QString before = rows("SELECT * FROM DIVISION ORDER BY DIVID");
        auto t = divisions();
        Recorder recorder;
        recorder.attach(*t);
        if (steps.first() != u"open") {
            t->Open();
        }
        recorder.events.clear();
        recorder.abortOn = abortOn;
        bool aborted = false;
        for (const QString& step : steps) {
            try {
                RunStep(*t, step);
            } catch (const EAbort&) {
                aborted = true;
                // Only the last step may abort. An EAbort from an earlier one would mean that the
                // chosen event fired too soon.
                QCOMPARE(step, steps.last());
            }
        }
        QVERIFY(aborted);
        QCOMPARE(recorder.events, events);
        QCOMPARE(t->State(), state);
        QCOMPARE(rows("SELECT * FROM DIVISION ORDER BY DIVID"), before);
        // The cursor is where it was before the attempt, on the first of three records. A
        // half-made new record would show up in the count or in Bof and Eof.
        if (state == TDataSetState::dsBrowse) {
            QCOMPARE(t->FieldByName("DIVID")->AsInteger(), 1);
            QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("Денежные средства"));
            QVERIFY(t->Bof());
            QVERIFY(!t->Eof());
            QCOMPARE(t->RecordCount(), 3);
        }
        if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) {
            // What was typed is still there, and can still be abandoned.
            QVERIFY(!t->FieldByName("NAME")->IsNull());
            // Has to be cleared first: in the BeforeCancel row the same handler would abort this
            // Cancel as well.
            recorder.abortOn.clear();
            t->Cancel();
            QCOMPARE(t->State(), TDataSetState::dsBrowse);
            // Division 1 is current again with its stored name, both after a given-up edit and
            // after a given-up insert.
            QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("Денежные средства"));
        }
    }

    // Observers hear after the rule handler, in the order they came; a failing one keeps neither
    // the others from hearing nor the operation from finishing, and its failure reaches the
    // caller as a handler's would.
    void observersHearAfterTheRuleHandler_data() {
        QTest::addColumn<QStringList>("steps");
        // Empty means that no observer fails. Only observer "a" ever throws, so "b" turning up
        // after it in the list shows that the round of notices went on.
        QTest::addColumn<QString>("failing");  // the event at which the first observer fails
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<TDataSetState>("state");
        const auto browse = TDataSetState::dsBrowse;
        // State and data notices come as the operation goes, before its rule handler.
        const QStringList edit = {"a:state", "b:state", "AfterEdit"};
        // Going back to browse tells the state first and then the data, each to both observers
        // before the next kind begins.
        const QStringList toBrowse = {"a:state", "b:state", "a:data", "b:data"};
        QTest::newRow("open") << QStringList{"open"} << ""
                              << QStringList{"a:before open", "b:before open"} + toBrowse +
                                     QStringList{"AfterOpen", "a:open", "b:open"}
                              << browse;
        // Refused before it opens, the data set stays closed.
        QTest::newRow("a failing observer before the opening")
            << QStringList{"open"} << "before open" << QStringList{"a:before open", "b:before open"}
            << TDataSetState::dsInactive;
        // Typing a name tells no data notice: after AfterEdit the next thing heard is the change
        // of state made by the post.
        QTest::newRow("edit and post")
            << QStringList{"edit", "set NAME=Касса", "post"} << ""
            << edit + toBrowse + QStringList{"AfterPost", "a:post", "b:post"} << browse;
        // The state stays dsBrowse during a delete, so only the data notice is told. The two moves
        // before it tell none of the observed events.
        QTest::newRow("delete") << QStringList{"next", "next", "delete"} << ""
                                << QStringList{"a:data", "b:data", "AfterDelete", "a:delete",
                                               "b:delete"}
                                << browse;
        QTest::newRow("cancel") << QStringList{"edit", "cancel"} << ""
                                << edit + toBrowse +
                                       QStringList{"AfterCancel", "a:cancel", "b:cancel"}
                                << browse;
        QTest::newRow("close") << QStringList{"close"} << ""
                               << toBrowse + QStringList{"AfterClose", "a:close", "b:close"}
                               << TDataSetState::dsInactive;
        // The record is in the server: the data set stands on it in browse all the same.
        QTest::newRow("a failing observer of the post")
            << QStringList{"edit", "set NAME=Касса", "post"} << "post"
            << edit + toBrowse + QStringList{"AfterPost", "a:post", "b:post"} << browse;
    }
    void observersHearAfterTheRuleHandler() {
        QFETCH(QStringList, steps);
        QFETCH(QString, failing);
        QFETCH(QStringList, heard);
        QFETCH(TDataSetState, state);
        auto t = divisions();
        QStringList events;
        t->AfterOpen = [&](TDataSet&) { events << "AfterOpen"; };
        t->AfterEdit = [&](TDataSet&) { events << "AfterEdit"; };
        t->AfterPost = [&](TDataSet&) { events << "AfterPost"; };
        t->AfterDelete = [&](TDataSet&) { events << "AfterDelete"; };
        t->AfterCancel = [&](TDataSet&) { events << "AfterCancel"; };
        t->AfterClose = [&](TDataSet&) { events << "AfterClose"; };
        // The short names are those used in the expected lists and in the failing column; a name
        // missing here would make its row fail. AfterEdit is not observed, so after an edit only
        // its handler is heard.
        const QList<std::pair<TDataSetEvent, QString>> kinds = {
            {TDataSetEvent::BeforeOpen, "before open"}, {TDataSetEvent::AfterOpen, "open"},
            {TDataSetEvent::AfterClose, "close"},       {TDataSetEvent::AfterPost, "post"},
            {TDataSetEvent::AfterDelete, "delete"},     {TDataSetEvent::AfterCancel, "cancel"},
            {TDataSetEvent::StateChange, "state"},      {TDataSetEvent::DataChange, "data"}};
        // An observation lasts as long as its object, so all of them are kept here until the test
        // ends. Dropping the return value of Observe would end it at once.
        std::vector<TObservation> observations;
        for (const QString observer : {"a", "b"}) {
            for (const auto& [kind, name] : kinds) {
                // The loop variables are captured by value because they are gone when the events
                // fire, while the list and the failing name outlive the steps and are taken by
                // reference. "a" registers for all kinds before "b" does, which puts it first
                // within each kind.
                observations.push_back(t->Observe(kind, [&, observer, name](TDataSet&) {
                    events << observer + ":" + name;
                    if (observer == "a" && name == failing) {
                        throw EDatabaseError("наблюдатель отказал");
                    }
                }));
            }
        }
        if (steps.first() != u"open") {
            t->Open();
        }
        events.clear();
        bool failed = false;
        for (const QString& step : steps) {
            try {
                RunStep(*t, step);
            } catch (const EDatabaseError& e) {
                failed = true;
                QCOMPARE(e.message(), QString("наблюдатель отказал"));
            }
        }
        // An exception is expected exactly when a failing event is named, so a failure that was
        // swallowed is caught here too.
        QCOMPARE(failed, !failing.isEmpty());
        QCOMPARE(events, heard);
        QCOMPARE(t->State(), state);
        // The caller got an exception, yet the new name is stored: a failing observer does not
        // undo the post.
        if (failing == "post") {
            QCOMPARE(rows("SELECT NAME FROM DIVISION WHERE DIVID = 1"), QString("Касса"));
        }
    }

    // An observation ends when its object goes, also while the event is being told, and outlives
    // the data set harmlessly.
    void observationsEnd() {
        auto t = divisions();
        QStringList events;
        TObservation first =
            t->Observe(TDataSetEvent::AfterOpen, [&](TDataSet&) { events << "first"; });
        // Starts without an observation. It has to exist already, because the next handler
        // captures it by reference.
        TObservation second;
        // The first of two observers ends the other's observation while the opening is told.
        TObservation ending = t->Observe(TDataSetEvent::AfterOpen, [&](TDataSet&) {
            events << "ending";
            second.Release();
        });
        // Registered last, so when "ending" releases it during the opening its turn is still to
        // come. It must be skipped in that same round, which is why "second" never appears in the
        // list.
        second = t->Observe(TDataSetEvent::AfterOpen, [&](TDataSet&) { events << "second"; });
        QVERIFY(second.Active());
        t->Open();
        QCOMPARE(events, (QStringList{"first", "ending"}));
        QVERIFY(!second.Active());
        events.clear();
        {
            // Moving hands the observation over and leaves the source inactive. The end of the
            // block destroys the new owner, so on the next opening "first" is no longer heard.
            TObservation moved = std::move(first);
            QVERIFY(!first.Active());
            QVERIFY(moved.Active());
        }
        t->Close();
        t->Open();
        QCOMPARE(events, QStringList{"ending"});
        TObservation outliving =
            t->Observe(TDataSetEvent::AfterClose, [&](TDataSet&) { events << "closed"; });
        // The table goes while observations of it still exist. They must turn inactive, and a
        // later Release or destruction must not touch the table.
        t.reset();
        QVERIFY(!outliving.Active());
        outliving.Release();
    }

    // A filter of one's own for a while gives the data set back as it found it: the text, the
    // flag and another's record filter; nested scopes end in reverse order; a refused filter
    // leaves everything as it was; a scope may change its filter, give it back and go on.
    void filterScopeGivesThePreviousFilterBack() {
        auto t = divisions();
        t->Open();
        // Reads the visible divisions from first to last, for example "1,2", and leaves the cursor
        // at the end of the data.
        auto names = [&] {
            QStringList out;
            for (t->First(); !t->Eof(); t->Next()) {
                out << t->FieldByName("DIVID")->AsString();
            }
            return out.join(',');
        };
        t->SetFilter("TYPE='B'");
        t->SetFiltered(true);
        // Divisions 1 and 3 are balance ones: another's record filter leaves 1.
        t->OnFilterRecord = [&](TDataSet& d, bool& accept) {
            accept = d.FieldByName("DIVID")->AsInteger() != 3;
        };
        // Switching the filter off and on applies the record filter just assigned, before names()
        // reads the result.
        t->SetFiltered(false);
        t->SetFiltered(true);
        QCOMPARE(names(), QString("1"));
        {
            // The scope's text takes the place of the previous one and is not added to it: both
            // conditions together would leave nothing, whereas division 2 is found.
            TFilterScope offBalance(t.get(), "TYPE='O'");
            QCOMPARE(t->Filter(), QString("TYPE='O'"));
            QCOMPARE(names(), QString("2"));
            {
                // The record filter still applies.
                TFilterScope all(t.get(), "DIVID > 0");
                QCOMPARE(names(), QString("1,2"));
            }
            QCOMPARE(t->Filter(), QString("TYPE='O'"));
            QCOMPARE(names(), QString("2"));
            try {
                // The constructor throws, so no scope exists and no destructor will run. The
                // constructor itself has to put the previous filter back before the exception
                // leaves it.
                TFilterScope bad(t.get(), "NO_SUCH_FIELD = 1");
                QFAIL("a filter on an unknown field was taken");
            } catch (const EDatabaseError&) {
            }
            QCOMPARE(t->Filter(), QString("TYPE='O'"));
            QCOMPARE(names(), QString("2"));
        }
        QCOMPARE(t->Filter(), QString("TYPE='B'"));
        QVERIFY(t->Filtered());
        QCOMPARE(names(), QString("1"));
        // Changed, given back and changed again; at the end given back once more.
        t->SetFiltered(false);
        // From here on the text "TYPE='B'" is still set but filtering is off, so all three
        // divisions are visible. The scopes below must restore both parts, a text and a flag that
        // do not agree.
        t->OnFilterRecord = nullptr;
        {
            // Without a filter the scope only remembers the present state and changes nothing
            // until Change is called.
            TFilterScope scope(t.get());
            QCOMPARE(names(), QString("1,2,3"));
            scope.Change("DIVID = 3");
            QCOMPARE(names(), QString("3"));
            // Restore does not end the scope: a later Change works, and the end of the scope still
            // restores whatever that one set.
            scope.Restore();
            QVERIFY(!t->Filtered());
            QCOMPARE(names(), QString("1,2,3"));
            scope.Change("DIVID = 2");
            QCOMPARE(names(), QString("2"));
            // An empty text stands for no filter: the flag goes off and all divisions show.
            scope.Change("");
            QVERIFY(!t->Filtered());
            QCOMPARE(names(), QString("1,2,3"));
            // Left in force on purpose, so that the destructor has something to give back.
            scope.Change("DIVID < 3");
        }
        QVERIFY(!t->Filtered());
        QCOMPARE(t->Filter(), QString("TYPE='B'"));
        QCOMPARE(names(), QString("1,2,3"));
        // Kept: what the scope set stays.
        {
            TFilterScope kept(t.get(), "DIVID = 1");
            // After Keep the destructor restores nothing, so division 1 stays the only visible one
            // outside the block.
            kept.Keep();
        }
        QCOMPARE(names(), QString("1"));
    }

    void appendThenCancelLeavesTheLastRecordCurrent() {
        auto t = divisions();
        t->Open();
        t->Append();
        // Append places the new record behind the last one, and the data set reports the end.
        // After the cancel it must not, or a reader would take the data for finished while
        // standing on record 3.
        QVERIFY(t->Eof());
        t->Cancel();
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        QCOMPARE(t->FieldByName("DIVID")->AsInteger(), 3);
        QVERIFY(!t->Eof());
        // Moving back gives record 2, so the cursor truly stood on record 3 and was not merely
        // showing its values.
        t->Prior();
        QCOMPARE(t->FieldByName("DIVID")->AsInteger(), 2);
    }

    void serverRefusalKeepsEditing() {
        auto t = divisions();
        t->Open();
        const QString before = rows("SELECT * FROM DIVISION ORDER BY DIVID");
        t->Insert();
        // There is no Recorder here to supply TYPE, and the number clashes only together with TYPE
        // "B".
        RunStep(*t, "set TYPE=B");
        RunStep(*t, "set NAME=Дубль");
        RunStep(*t, "set DIVNUMBER=5");  // division "B" 5 exists
        bool refused = false;
        try {
            t->Post();
        } catch (const EDBEngineError& e) {
            refused = true;
            // The server's own text passes through and names the constraint, which is what a later
            // translation of the message can go by.
            QVERIFY2(e.message().contains("UQ_DIVISION_NUMBER"), qPrintable(e.message()));
        }
        QVERIFY(refused);
        // The refused record stays in insert state with what was typed. Correcting the number
        // alone is then enough, and the second Post sends it as an insert again.
        QCOMPARE(t->State(), TDataSetState::dsInsert);
        QCOMPARE(t->FieldByName("NAME")->AsString(), QStringLiteral("Дубль"));
        QCOMPARE(rows("SELECT * FROM DIVISION ORDER BY DIVID"), before);
        RunStep(*t, "set DIVNUMBER=8");
        t->Post();
        QCOMPARE(rows("SELECT DIVNUMBER FROM DIVISION WHERE NAME = 'Дубль'"), QStringLiteral("8"));
    }

    // A detail's new record takes the link fields from its master before OnNewRecord runs.
    void detailInsertTakesMasterFields() {
        TTable docs;
        docs.SetDatabase(db_.get());
        docs.SetTableName("DOCUMENT");
        TDataSource source;
        source.SetDataSet(&docs);
        TTable entries;
        entries.SetDatabase(db_.get());
        entries.SetTableName("TRANSACT");
        // The link uses the leading field of the index: DOCID of the current document is matched
        // with DOCUMENT, and TRDATE orders the entries within it.
        entries.SetIndexFieldNames("DOCUMENT;TRDATE");
        entries.SetMasterSource(&source);
        entries.SetMasterFields("DOCID");
        // Keeps what the handler saw at that moment. Reading the field afterwards could not tell
        // whether it was filled before or after OnNewRecord.
        QVariant seenInHandler;
        entries.OnNewRecord = [&](TDataSet& ds) {
            seenInHandler = ds.FieldByName("DOCUMENT")->Value();
        };
        docs.Open();
        entries.Open();
        // Moving the master makes the detail follow. Document 2 has no entries, so the entry added
        // below is the only one.
        QVERIFY(docs.Locate("DOCID", {2}));
        QVERIFY(entries.IsEmpty());
        entries.Insert();
        QCOMPARE(entries.FieldByName("DOCUMENT")->AsInteger(), 2);
        QCOMPARE(seenInHandler.toInt(), 2);
        // The link value, like a default, is not a change by the user; an entry with nothing typed
        // in it could still be dropped by moving away.
        QVERIFY(!entries.Modified());
        entries.FieldByName("TRDATE")->SetAsString("02.02.2026");
        entries.FieldByName("DEBET")->SetAsInteger(5001);
        entries.FieldByName("CREDIT")->SetAsInteger(5100);
        entries.FieldByName("AMOUNT")->SetAsFloat(7);
        entries.Post();
        // The posted entry stays visible under its document, which would fail if DOCUMENT had not
        // been sent with it.
        QCOMPARE(entries.RecordCount(), 1);
        QCOMPARE(entries.FieldByName("TRID")->AsInteger(), 101);
        QCOMPARE(rows("SELECT DOCUMENT FROM TRANSACT WHERE TRID = 101"), QStringLiteral("2"));
    }

    // ------------------------------------------------------------ required fields

    void requiredFieldsCheckedBeforeSending_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("error");
        // The one step that supplies the missing value; with it the very same record must post.
        QTest::addColumn<QString>("fix");
        QTest::newRow("insert without a name")
            << QStringList{"insert", "set TYPE=B", "set DIVNUMBER=7"}
            << "Поле «Наименование» должно иметь значение."
            << "set NAME=Новый";
        QTest::newRow("insert without a number")
            << QStringList{"insert", "set TYPE=B", "set NAME=Новый"}
            << "Поле «Номер» должно иметь значение."
            << "set DIVNUMBER=7";
        QTest::newRow("edit clearing the name")
            << QStringList{"edit", "set NAME="} << "Поле «Наименование» должно иметь значение."
            << "set NAME=Касса";
    }

    void requiredFieldsCheckedBeforeSending() {
        QFETCH(QStringList, steps);
        QFETCH(QString, error);
        QFETCH(QString, fix);
        auto t = divisions();
        t->Open();
        for (const QString& step : steps) {
            RunStep(*t, step);
        }
        // dsInsert or dsEdit, depending on the row; the refusal must leave whichever it was.
        const TDataSetState editing = t->State();
        const int seenBefore = seen();
        // GEN_ID with a step of 0 reads the generator without advancing it. An unchanged value
        // after the refusal shows that no key was used up for a record that was not sent.
        const QString generator = rows("SELECT GEN_ID(GEN_DIVID, 0) FROM RDB$DATABASE");
        QCOMPARE(ErrorOf([&] { t->Post(); }), error);
        QCOMPARE(t->State(), editing);
        QCOMPARE(seen(), seenBefore);
        QCOMPARE(rows("SELECT GEN_ID(GEN_DIVID, 0) FROM RDB$DATABASE"), generator);
        // Filled in, the same record posts: the server hears of it once.
        RunStep(*t, fix);
        t->Post();
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        // One more than before the refused attempt: the refusal cost no statement and the accepted
        // post took one.
        QCOMPARE(seen(), seenBefore + 1);
    }

    // A key the server fills (a trigger from its generator) is declared required and read-only:
    // left null it is no refusal, the insert reaches the server without it and the record
    // shows the key given. Required and writable, the same null is refused before sending.
    void requiredReadOnlyFieldLeftToTheServer_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only: the server fills it") << true;
        QTest::newRow("writable: refused") << false;
    }
    void requiredReadOnlyFieldLeftToTheServer() {
        QFETCH(bool, readOnly);
        auto t = divisions();
        TField* key = t->FieldByName("DIVID");
        key->SetDisplayLabel("Код");
        key->SetRequired(true);
        key->SetReadOnly(readOnly);
        t->Open();
        t->Insert();
        // The literals hold Cyrillic text as UTF-8 bytes, so they are converted with fromUtf8;
        // fromLatin1 would garble the name.
        for (const char* step : {"set TYPE=B", "set DIVNUMBER=9", "set NAME=Капитал"}) {
            RunStep(*t, QString::fromUtf8(step));
        }
        // The premise of both rows: the key has no value when Post is called.
        QVERIFY(key->IsNull());
        const int seenBefore = seen();
        if (!readOnly) {
            QCOMPARE(ErrorOf([&] { t->Post(); }),
                     QStringLiteral("Поле «Код» должно иметь значение."));
            QCOMPARE(t->State(), TDataSetState::dsInsert);
            QCOMPARE(seen(), seenBefore);
            QCOMPARE(rows("SELECT COUNT(*) FROM DIVISION WHERE DIVNUMBER = 9"),
                     QStringLiteral("0"));
            return;
        }
        t->Post();
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        QCOMPARE(seen(), seenBefore + 1);
        // The field object obtained before Open still shows the current record, now with the key
        // read back from the server.
        QCOMPARE(key->AsInteger(), 101);
        QCOMPARE(rows("SELECT DIVID, NAME FROM DIVISION WHERE DIVNUMBER = 9"),
                 QStringLiteral("101|Капитал"));
    }

    // An empty text is no value whichever way it is set: a required text refuses it before
    // anything is sent, and a text that may be empty reaches the server as null.
    void everySetterStoresEmptyTextAsNull_data() {
        QTest::addColumn<QString>("setter");
        // These texts are both the row names and the values compared in the chain below. A text
        // that matches no branch there falls into the last one, the control, so a misspelt entry
        // would test the wrong way of setting.
        for (const char* setter :
             {"SetValue(QString())", "SetValue(\"\")", "SetValue(QVariant(QString()))",
              "SetValue(QVariant())", "Clear()", "SetAsString(\"\")", "SetText(\"\")",
              "SetText through OnSetText", "control through its field link"}) {
            QTest::newRow(setter) << QString::fromLatin1(setter);
        }
    }

    void everySetterStoresEmptyTextAsNull() {
        QFETCH(QString, setter);
        TDataSource source;
        TFieldDataLink control;
        control.SetDataSource(&source);
        // Stands in for an edit control whose text was erased: asked for its data, it writes an
        // empty text to the field.
        control.OnUpdateData = [&] { control.Field()->SetText(QString()); };
        // Empties the given field in the way the row names and checks the result at once. A failed
        // check inside returns from the lambda only, so the test goes on after it.
        auto empty = [&](TDataSet& ds, TField* field) {
            if (setter == u"SetValue(QString())") {
                field->SetValue(QString());
            } else if (setter == u"SetValue(\"\")") {
                field->SetValue("");
            } else if (setter == u"SetValue(QVariant(QString()))") {
                field->SetValue(QVariant(QString()));
            } else if (setter == u"SetValue(QVariant())") {
                field->SetValue(QVariant());
            } else if (setter == u"Clear()") {
                field->Clear();
            } else if (setter == u"SetAsString(\"\")") {
                field->SetAsString("");
            } else if (setter == u"SetText(\"\")") {
                field->SetText("");
            } else if (setter == u"SetText through OnSetText") {
                // The handler takes over the storing and passes the empty text to SetValue
                // unchanged, so the turning into null has to happen there and not only in SetText.
                field->OnSetText = [](TField& f, const QString& text) { f.SetValue(text); };
                field->SetText("");
            } else {
                // The link is tied to the data set and field given in this call, so the same
                // control serves both halves of the test. Modified marks the control as holding
                // something new, and UpdateRecord then fetches it through OnUpdateData.
                source.SetDataSet(&ds);
                control.SetFieldName(field->FieldName());
                QVERIFY(control.Edit());
                control.Modified();
                ds.UpdateRecord();
            }
            QVERIFY(field->IsNull());
            QCOMPARE(field->AsString(), QString());
        };

        auto t = divisions();
        t->Open();
        t->Edit();
        empty(*t, t->FieldByName("NAME"));
        const int seenBefore = seen();
        QCOMPARE(ErrorOf([&] { t->Post(); }),
                 QStringLiteral("Поле «Наименование» должно иметь значение."));
        QCOMPARE(t->State(), TDataSetState::dsEdit);
        QCOMPARE(seen(), seenBefore);
        t->Cancel();
        QCOMPARE(rows("SELECT NAME FROM DIVISION WHERE DIVID = 1"),
                 QStringLiteral("Денежные средства"));

        // The second half uses a text that may be empty. It is given a value first, so that
        // emptying it is a real change that has to be sent.
        exec("UPDATE DOCUMENT SET DESCRIPT = 'Примечание' WHERE DOCID = 1");
        TTable documents;
        documents.SetDatabase(db_.get());
        documents.SetTableName("DOCUMENT");
        documents.Open();
        QVERIFY(documents.Locate("DOCID", {1}));
        documents.Edit();
        empty(documents, documents.FieldByName("DESCRIPT"));
        documents.Post();
        QCOMPARE(rows("SELECT DESCRIPT FROM DOCUMENT WHERE DOCID = 1"), QStringLiteral("null"));
        QVERIFY(documents.FieldByName("DESCRIPT")->IsNull());
    }

    // A required text the server holds empty (saved before) must be filled in to save again.
    void requiredRefusesAnEmptyTextReadFromTheServer() {
        exec("UPDATE DIVISION SET NAME = '' WHERE DIVID = 1");
        auto t = divisions();
        t->Open();
        t->Edit();
        // NAME is not touched here: the check covers all required fields of the record and not
        // only the changed ones.
        t->FieldByName("DIVNUMBER")->SetAsInteger(8);
        const int seenBefore = seen();
        QCOMPARE(ErrorOf([&] { t->Post(); }),
                 QStringLiteral("Поле «Наименование» должно иметь значение."));
        QCOMPARE(seen(), seenBefore);
        t->FieldByName("NAME")->SetAsString("Касса");
        t->Post();
        QCOMPARE(rows("SELECT DIVNUMBER, NAME FROM DIVISION WHERE DIVID = 1"),
                 QStringLiteral("8|Касса"));
    }

    // ------------------------------------------------------------ two workstations

    void optimisticPosts_data() {
        // The step the other workstation carries out and commits while our record still holds the
        // values read earlier. Division 3 starts with the number 6, which is why 6 remains
        // wherever the other side changed only the name.
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("server");
        QTest::newRow("the same field changed elsewhere")
            << "set NAME=Чужое"
            << "set NAME=Наше" << kChanged << "Чужое|6";
        // Refused although both sides want the same name: the post compares the old value it read
        // with the stored one, and that one is no longer the old name.
        QTest::newRow("changed elsewhere to the same value")
            << "set NAME=Наше"
            << "set NAME=Наше" << kChanged << "Наше|6";
        // The check covers the fields we changed and not the whole row, so both changes survive:
        // the name from us and the number 8 from the other side.
        QTest::newRow("another field changed elsewhere") << "set DIVNUMBER=8"
                                                         << "set NAME=Наше"
                                                         << ""
                                                         << "Наше|8";
        QTest::newRow("deleted elsewhere, then edited") << "delete"
                                                        << "set NAME=Наше" << kChanged << "(нет)";
        QTest::newRow("deleted elsewhere, then deleted") << "delete"
                                                         << "delete" << kChanged << "(нет)";
        // A delete does not check the other fields: the row goes although its name was changed
        // meanwhile. Only a row already gone makes it fail.
        QTest::newRow("changed elsewhere, then deleted") << "set NAME=Чужое"
                                                         << "delete"
                                                         << ""
                                                         << "(нет)";
    }

    void optimisticPosts() {
        QFETCH(QString, other);
        QFETCH(QString, ours);
        QFETCH(QString, error);
        QFETCH(QString, server);
        auto mine = divisions();
        mine->Open();
        // Our copy of the record must be read before the other side writes, as its values are the
        // old ones that the post will name.
        QVERIFY(mine->Locate("DIVID", {3}));

        std::unique_ptr<Database> otherDb = connect();
        auto theirs = divisions(otherDb.get());
        theirs->Open();
        QVERIFY(theirs->Locate("DIVID", {3}));
        if (other == u"delete") {
            theirs->Delete();
        } else {
            theirs->Edit();
            RunStep(*theirs, other);
            theirs->Post();
        }

        const QString what = rows("SELECT NAME, DIVNUMBER FROM DIVISION WHERE DIVID = 3");
        if (ours == u"delete") {
            // ErrorOf gives "(no error)" when nothing was thrown, so an empty expectation is
            // turned into that text here.
            QCOMPARE(ErrorOf([&] { mine->Delete(); }), error.isEmpty() ? "(no error)" : error);
        } else {
            mine->Edit();
            RunStep(*mine, ours);
            QCOMPARE(ErrorOf([&] { mine->Post(); }), error.isEmpty() ? "(no error)" : error);
            if (!error.isEmpty()) {
                // Refused: still editing, what we typed kept; the server has the other's work.
                QCOMPARE(mine->State(), TDataSetState::dsEdit);
                QCOMPARE(mine->FieldByName("NAME")->AsString(), QStringLiteral("Наше"));
                QCOMPARE(rows("SELECT NAME, DIVNUMBER FROM DIVISION WHERE DIVID = 3"), what);
                // The edit is given up before the Refresh below, which would otherwise post the
                // modified record and be refused again.
                mine->Cancel();
            } else {
                // Posted: the record shows what the server now holds, the other's change too.
                QCOMPARE(mine->FieldByName("DIVID")->AsInteger(), 3);
                QCOMPARE(mine->FieldByName("DIVNUMBER")->AsInteger(), 8);
                // The number came from the other workstation and was never typed here, so Title is
                // recalculated from the record as re-read after the post.
                QCOMPARE(mine->FieldByName("Title")->AsString(), QStringLiteral("B8"));
            }
        }
        QCOMPARE(rows("SELECT NAME, DIVNUMBER FROM DIVISION WHERE DIVID = 3"), server);
        mine->Refresh();
        QCOMPARE(mine->State(), TDataSetState::dsBrowse);
        // After the Refresh a deleted division cannot be found; otherwise the data set still
        // stands on division 3 and shows what the server holds.
        if (server == u"(нет)") {
            QVERIFY(!mine->Locate("DIVID", {3}));
        } else {
            QCOMPARE(mine->FieldByName("DIVID")->AsInteger(), 3);
            QCOMPARE(mine->FieldByName("NAME")->AsString() + '|' +
                         mine->FieldByName("DIVNUMBER")->AsString(),
                     server);
        }
    }

    // The optimistic check of a column that was null: the post finds the record when the
    // column is still null and is refused when another workstation filled it meanwhile, as for
    // any other old value.
    void optimisticPostOfANullOldValue_data() {
        QTest::addColumn<QString>("other");  // what another workstation sets first, if anything
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("server");
        // In SQL a comparison with null is never true, so a condition of the form QUEUEPAY = null
        // would match no row and this plain edit would look like someone else's change. The
        // condition has to ask for null explicitly.
        QTest::newRow("null, nobody else") << ""
                                           << "1"
                                           << ""
                                           << "1";
        // The other side stored the very value we are about to store, yet the old null is gone, so
        // the post is refused all the same.
        QTest::newRow("null, filled elsewhere") << "1"
                                                << "1" << kChanged << "1";
        QTest::newRow("null, filled elsewhere with another value") << "1"
                                                                   << "3" << kChanged << "1";
        // Here the old value is 5 and the new one null; the empty text typed for a number is
        // stored as null.
        QTest::newRow("to null") << ""
                                 << ""
                                 << ""
                                 << "null";
    }
    void optimisticPostOfANullOldValue() {
        QFETCH(QString, other);
        QFETCH(QString, ours);
        QFETCH(QString, error);
        QFETCH(QString, server);
        // PAYORDER 2 has no queue; for "to null" it has one to clear.
        if (server == u"null") {
            exec("UPDATE PAYORDER SET QUEUEPAY = 5 WHERE DOCID = 2");
        }
        TTable mine;
        mine.SetDatabase(db_.get());
        mine.SetTableName("PAYORDER");
        mine.Open();
        QVERIFY(mine.Locate("DOCID", {2}));
        // Confirms the starting point: null in all rows but "to null". Without it a change in the
        // ledger's data could make the test pass for the wrong reason.
        QCOMPARE(mine.FieldByName("QUEUEPAY")->IsNull(), server != u"null");
        if (!other.isEmpty()) {
            std::unique_ptr<Database> otherDb = connect();
            TTable theirs;
            theirs.SetDatabase(otherDb.get());
            theirs.SetTableName("PAYORDER");
            theirs.Open();
            QVERIFY(theirs.Locate("DOCID", {2}));
            theirs.Edit();
            theirs.FieldByName("QUEUEPAY")->SetAsString(other);
            theirs.Post();
        }
        mine.Edit();
        mine.FieldByName("QUEUEPAY")->SetAsString(ours);
        QCOMPARE(ErrorOf([&] { mine.Post(); }), error.isEmpty() ? "(no error)" : error);
        QCOMPARE(mine.State(), error.isEmpty() ? TDataSetState::dsBrowse : TDataSetState::dsEdit);
        QCOMPARE(rows("SELECT QUEUEPAY FROM PAYORDER WHERE DOCID = 2"), server);
        if (error.isEmpty()) {
            QCOMPARE(mine.FieldByName("QUEUEPAY")->IsNull(), server == u"null");
        } else {
            mine.Cancel();
        }
    }

    // A record another workstation holds in an open transaction: the post waits no longer than
    // the profile's LOCK TIMEOUT, then fails with the lock-conflict codes that the message file
    // turns into its Russian text; the record stays in the card unsaved and posts once freed.
    void lockedRecordWaitsBoundedly_data() {
        QTest::addColumn<QString>("timeout");
        QTest::newRow("one second") << "1";
        QTest::newRow("no wait") << "0";
    }
    void lockedRecordWaitsBoundedly() {
        QFETCH(QString, timeout);
        Database mineDb;
        // The extra parameter is the only difference from the usual connection. The check after it
        // makes sure the text was taken over as a number before anything is measured by it.
        TestLedger::Connect(mineDb, path_, {"LOCK TIMEOUT=" + timeout});
        QCOMPARE(mineDb.LockTimeout(), timeout.toInt());
        auto mine = divisions(&mineDb);
        mine->Open();
        QVERIFY(mine->Locate("DIVID", {3}));
        const QString before = rows("SELECT NAME FROM DIVISION WHERE DIVID = 3");

        std::unique_ptr<Database> otherDb = connect();
        // The update stays uncommitted, so the row is held. It changes DIVNUMBER while we change
        // NAME, so the failure comes from the lock and not from a differing old value.
        otherDb->StartTransaction();
        TestData::Exec(*otherDb, "UPDATE DIVISION SET DIVNUMBER = 8 WHERE DIVID = 3");

        mine->Edit();
        RunStep(*mine, "set NAME=Наше");
        try {
            mine->Post();
            QFAIL("a record held by another workstation was posted");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.Errors().first().NativeError, 335544336);  // deadlock
            QCOMPARE(e.Errors().first().Category, 0x28);          // lock conflict
            // The exception still carries the server's text; the readable message comes out only
            // after the translation with errors.ini from the binaries' directory.
            QCOMPARE(TranslateServerMessage(QDir(BinDir()).filePath("errors.ini"), e.message()),
                     QStringLiteral("Запись изменена или заблокирована другим пользователем. "
                                    "Обновите данные и повторите"));
        }
        QCOMPARE(mine->State(), TDataSetState::dsEdit);
        QCOMPARE(mine->FieldByName("NAME")->AsString(), QStringLiteral("Наше"));
        QCOMPARE(rows("SELECT NAME FROM DIVISION WHERE DIVID = 3"), before);

        // Freed: the same post goes through.
        otherDb->Rollback();
        // Nothing is typed again: the record kept its change through the failure. The number is 6
        // because the other side's 8 was rolled back.
        mine->Post();
        QCOMPARE(rows("SELECT NAME, DIVNUMBER FROM DIVISION WHERE DIVID = 3"),
                 QStringLiteral("Наше|6"));
    }

    void lockTimeoutParameter_data() {
        QTest::addColumn<QString>("value");
        // The rows cover a text that is no number and the values just outside both ends of the
        // range, -1 below 0 and 601 above 600.
        QTest::newRow("not a number") << "пять";
        QTest::newRow("negative") << "-1";
        QTest::newRow("too long") << "601";
    }
    void lockTimeoutParameter() {
        QFETCH(QString, value);
        Database db;
        // A bad value is refused with an error of our own class that names it, not silently
        // replaced by a default, and the database stays closed.
        const Failure f =
            FailureOf([&] { TestLedger::Connect(db, path_, {"LOCK TIMEOUT=" + value}); });
        QCOMPARE(f.className, QStringLiteral("EDatabaseError"));
        QCOMPARE(f.message, QStringLiteral("Неверный параметр подключения LOCK TIMEOUT «%1»: "
                                           "ожидается число секунд от 0 до 600")
                                .arg(value));
        QVERIFY(!db.Connected());
    }

    // ------------------------------------------------------------ server keys and values

    void insertsGetServerKeys_data() {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("index");
        // Whether the record is added at the end or at the cursor. The place it takes after the
        // post must not depend on this.
        QTest::addColumn<bool>("append");
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("keyField");
        // Another field read back after the post. CRBALTYPE and DBBALTYPE are not among the steps,
        // so their values come from the server.
        QTest::addColumn<QString>("serverField");
        QTest::addColumn<QString>("serverValue");
        QTest::addColumn<QString>("stored");  // as the server reads it back, money exact
        QTest::newRow("transaction")
            << "TRANSACT"
            << "TRDATE" << false
            << QStringList{"set TRDATE=01.03.2026", "set DEBET=5001", "set CREDIT=6000",
                           "set AMOUNT=10,5", "set DOCUMENT=3"}
            << "TRID"
            << "CRBALTYPE"
            << "P"
            << "P";
        QTest::newRow("transaction appended")
            << "TRANSACT"
            << "TRDATE" << true
            << QStringList{"set TRDATE=01.01.2026", "set DEBET=5100", "set CREDIT=5001",
                           "set AMOUNT=1", "set DOCUMENT=3"}
            << "TRID"
            << "DBBALTYPE"
            << "A"
            << "A";
        // The amount typed is 999, but the server keeps its own, 0 for a document without entries.
        // The record must show the stored value after the post and not the typed one.
        QTest::newRow("document") << "DOCUMENT"
                                  << "" << false
                                  << QStringList{"set TYPE=1", "set NUMBER=15",
                                                 "set DOCDATE=05.03.2026", "set AMOUNT=999"}
                                  << "DOCID"
                                  << "AMOUNT"
                                  << "0"
                                  << "0.0000";
        QTest::newRow("division") << "DIVISION"
                                  << "" << true
                                  << QStringList{"set TYPE=B", "set DIVNUMBER=9", "set NAME=Новый"}
                                  << "DIVID"
                                  << "NAME"
                                  << "Новый"
                                  << "Новый";
    }

    void insertsGetServerKeys() {
        QFETCH(QString, tableName);
        QFETCH(QString, index);
        QFETCH(bool, append);
        QFETCH(QStringList, sets);
        QFETCH(QString, keyField);
        QFETCH(QString, serverField);
        QFETCH(QString, serverValue);
        QFETCH(QString, stored);
        TTable t;
        t.SetDatabase(db_.get());
        t.SetTableName(tableName);
        t.SetIndexFieldNames(index);
        t.Open();
        const int count = t.RecordCount();
        // Moves off the first record, so that the insert happens in the middle of the data and its
        // place is a matter of the order and not of chance.
        t.Next();
        RunStep(t, append ? "append" : "insert");
        for (const QString& step : sets) {
            RunStep(t, step);
        }
        QVERIFY(t.FieldByName(keyField)->IsNull());
        t.Post();
        QCOMPARE(t.State(), TDataSetState::dsBrowse);
        QCOMPARE(t.FieldByName(keyField)->AsInteger(), 101);
        QCOMPARE(t.FieldByName(serverField)->AsString(), serverValue);
        QCOMPARE(t.RecordCount(), count + 1);
        QCOMPARE(rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 101")
                          .arg(serverField, tableName, keyField)),
                 stored);
        // The new record sits where the key order puts it.
        const TBookmark mark = t.GetBookmark();
        t.First();
        int position = 0;
        // Counts the records in front of the new one. Running into the end stops the loop too, and
        // the comparison after it then fails.
        while (t.FieldByName(keyField)->AsInteger() != 101 && !t.Eof()) {
            t.Next();
            ++position;
        }
        QCOMPARE(t.FieldByName(keyField)->AsInteger(), 101);
        t.GotoBookmark(mark);
        QCOMPARE(t.FieldByName(keyField)->AsInteger(), 101);
        // Asks the server how many rows sort before the new one. For TRANSACT these are the
        // earlier dates and, on the same date, the smaller TRID values; for the other tables
        // simply the smaller keys. Two rows in front give position 2.
        const QString where =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                .arg(tableName,
                     tableName == u"TRANSACT"
                         ? QStringLiteral(
                               "TRDATE < (SELECT TRDATE FROM TRANSACT WHERE TRID = 101) OR (TRDATE "
                               "= (SELECT TRDATE FROM TRANSACT WHERE TRID = 101) AND TRID < 101)")
                         : keyField + " < 101");
        QCOMPARE(QString::number(position), rows(where));
    }

    void moneyRoundTrips_data() {
        // The amounts are ones that a double mostly cannot hold exactly, with one ten-thousandth
        // as the smallest step of the column.
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("changed");
        QTest::newRow("cents") << 123.45 << 0.07;
        QTest::newRow("small") << 0.07 << 0.29;
        QTest::newRow("four decimals") << 0.0001 << 99999.9999;
        QTest::newRow("millions") << 1234567.89 << 9876543.21;
        QTest::newRow("negative") << -0.57 << 1.15;
    }

    // Posting an amount and changing it again: the old value the post names must be the very
    // value the server holds, or the change would look like someone else's.
    void moneyRoundTrips() {
        QFETCH(double, amount);
        QFETCH(double, changed);
        TTable t;
        t.SetDatabase(db_.get());
        t.SetTableName("TRANSACT");
        t.Open();
        t.Append();
        t.FieldByName("TRDATE")->SetAsDateTime(QDate(2026, 3, 2).startOfDay());
        t.FieldByName("DEBET")->SetAsInteger(5001);
        t.FieldByName("CREDIT")->SetAsInteger(5100);
        t.FieldByName("AMOUNT")->SetAsFloat(amount);
        t.FieldByName("DOCUMENT")->SetAsInteger(3);
        t.Post();
        const int trid = t.FieldByName("TRID")->AsInteger();
        // Compares whole ten-thousandths instead of fractions: 123.45 must be stored as 1234500.
        // The rounding is needed on our side because the product of a double can come out slightly
        // beside the whole number.
        QCOMPARE(rows(QStringLiteral(
                          "SELECT CAST(AMOUNT * 10000 AS BIGINT) FROM TRANSACT WHERE TRID = %1")
                          .arg(trid)),
                 QString::number(qRound64(amount * 10000)));
        // Two edits in a row, so that each of the two amounts serves once as the old value in the
        // condition. If either were sent with a rounding difference, that post would be refused.
        t.Edit();
        t.FieldByName("AMOUNT")->SetAsFloat(changed);
        t.Post();
        t.Edit();
        t.FieldByName("AMOUNT")->SetAsFloat(amount);
        t.Post();
        QCOMPARE(rows(QStringLiteral(
                          "SELECT CAST(AMOUNT * 10000 AS BIGINT) FROM TRANSACT WHERE TRID = %1")
                          .arg(trid)),
                 QString::number(qRound64(amount * 10000)));
        QCOMPARE(t.FieldByName("AMOUNT")->AsFloat(), amount);
    }

    // ------------------------------------------------------------ live and read-only queries

    // A money field holds the exact amount (four decimals in a 64-bit integer): typed, posted,
    // read back and shown without a step of rounding, beyond what a double holds exactly too.
    void exactMoneyFields_data() {
        QTest::addColumn<QString>("typed");
        // The amount in ten-thousandths, the unit the money value counts in: 123,45 is 1234500.
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kopecks") << "123,45" << qint64(1234500) << "123,45 ₽";
        // The display rounds to two decimals and shows zero, while the field and the server keep
        // the one ten-thousandth.
        QTest::newRow("four decimals") << "0,0001" << qint64(1) << "0,00 ₽";
        QTest::newRow("billions with kopecks")
            << "123456789012,34" << qint64(1234567890123400) << "123 456 789 012,34 ₽";
        QTest::newRow("negative") << "-0,57" << qint64(-5700) << "-0,57 ₽";
    }
    void exactMoneyFields() {
        QFETCH(QString, typed);
        QFETCH(qint64, units);
        QFETCH(QString, shown);
        TTable t;
        t.SetDatabase(db_.get());
        t.SetTableName("TRANSACT");
        t.Open();
        // Turns on the money form of the display text, with two decimals and the rouble sign.
        t.FieldByName("AMOUNT")->SetCurrency(true);
        t.Append();
        t.FieldByName("TRDATE")->SetAsDateTime(QDate(2026, 3, 2).startOfDay());
        t.FieldByName("DEBET")->SetAsInteger(5001);
        t.FieldByName("CREDIT")->SetAsInteger(5100);
        t.FieldByName("AMOUNT")->SetText(typed);
        t.FieldByName("DOCUMENT")->SetAsInteger(3);
        // Checked before the post: the typed text has to become the exact value by itself, without
        // help from the re-read.
        QCOMPARE(t.FieldByName("AMOUNT")->Value(), QVariant::fromValue(fb::Currency(units)));
        t.Post();
        const int trid = t.FieldByName("TRID")->AsInteger();
        // The server turns the amount into text, so no double is involved on the way of the
        // comparison.
        QCOMPARE(
            rows(QStringLiteral("SELECT CAST(AMOUNT AS VARCHAR(30)) FROM TRANSACT WHERE TRID = %1")
                     .arg(trid)),
            fb::Currency(units).ToString());
        // Re-reads from the server, so the second comparison is about what was stored and not
        // about the value still held from typing.
        t.Refresh();
        QVERIFY(t.Locate("TRID", {trid}));
        QCOMPARE(t.FieldByName("AMOUNT")->Value(), QVariant::fromValue(fb::Currency(units)));
        // The Russian locale may group digits with a no-break space, U+00A0. Both kinds of space
        // are removed on one side and the plain one on the other, so only digits, comma, sign and
        // currency count.
        QCOMPARE(t.FieldByName("AMOUNT")->DisplayText().remove(QChar(0xA0)).remove(' '),
                 QString(shown).remove(' '));
    }

    // Typed money is read exactly up to the limits of NUMERIC(18,4), where a double would lose
    // the last digits; one step beyond is refused in Russian.
    void typedMoneyAtTheLimits() {
        TTable t;
        t.SetDatabase(db_.get());
        t.SetTableName("TRANSACT");
        t.Open();
        TField* amount = t.FieldByName("AMOUNT");
        amount->SetCurrency(true);
        t.Append();
        // With four decimals these are 9223372036854775807 units, the largest 64-bit integer. The
        // spaces between the groups of digits are accepted as typed.
        amount->SetText(QStringLiteral("922 337 203 685 477,5807"));
        QCOMPARE(amount->Value(),
                 QVariant::fromValue(fb::Currency(std::numeric_limits<qint64>::max())));
        amount->SetText(QStringLiteral("-922337203685477,5808"));
        QCOMPARE(amount->Value(),
                 QVariant::fromValue(fb::Currency(std::numeric_limits<qint64>::min())));
        // One ten-thousandth above the maximum. It must be refused rather than wrap round to a
        // negative amount, and the check after it shows that the previous value stays.
        QCOMPARE(ErrorOf([&] { amount->SetText(QStringLiteral("922337203685477,5808")); }),
                 QStringLiteral("Значение '922337203685477,5808' вне допустимого диапазона (поле "
                                "'AMOUNT')"));
        QCOMPARE(amount->Value(),
                 QVariant::fromValue(fb::Currency(std::numeric_limits<qint64>::min())));
        // The record was only a place to type into and is never posted.
        t.Cancel();
    }

    void liveQueryEdits() {
        TQuery q;
        q.SetDatabase(db_.get());
        q.SetSQL("SELECT * FROM TRANSACT WHERE DOCUMENT=:DocID ORDER BY TRDATE, TRID");
        // Only a request: whether the query can be edited depends on its text as well, so
        // CanModify is asked after opening.
        q.SetRequestLive(true);
        q.ParamByName("DocID").SetAsInteger(1);
        q.Open();
        QVERIFY(q.CanModify());
        QCOMPARE(q.RecordCount(), 3);

        QVERIFY(q.Locate("TRID", {3}));
        q.Edit();
        q.FieldByName("AMOUNT")->SetAsFloat(55.25);
        q.Post();
        QCOMPARE(q.FieldByName("TRID")->AsInteger(), 3);
        // Four decimals here because the server's exact value is read, although the field was set
        // from a double.
        QCOMPARE(rows("SELECT AMOUNT FROM TRANSACT WHERE TRID = 3"), QStringLiteral("55.2500"));

        q.Insert();
        q.FieldByName("TRDATE")->SetAsString("03.03.2026");
        q.FieldByName("DEBET")->SetAsInteger(5001);
        q.FieldByName("CREDIT")->SetAsInteger(5100);
        q.FieldByName("AMOUNT")->SetAsFloat(5);
        // The parameter limits what is read but fills nothing in, so a new row has to be given its
        // DOCUMENT explicitly, unlike in a table linked to a master.
        q.FieldByName("DOCUMENT")->SetAsInteger(1);
        q.Post();
        QCOMPARE(q.FieldByName("TRID")->AsInteger(), 101);
        // Never set here, so the new row was read back after the insert, for a query as for a
        // table.
        QCOMPARE(q.FieldByName("DBBALTYPE")->AsString(), QStringLiteral("A"));
        QCOMPARE(q.RecordCount(), 4);

        QVERIFY(q.Locate("TRID", {2}));
        q.Delete();
        QCOMPARE(q.RecordCount(), 3);
        QCOMPARE(rows("SELECT TRID FROM TRANSACT WHERE DOCUMENT = 1 ORDER BY TRID"),
                 QStringLiteral("1\n3\n101"));

        // Another workstation's change is caught here too.
        exec("UPDATE TRANSACT SET AMOUNT = 1 WHERE TRID = 1");
        QVERIFY(q.Locate("TRID", {1}));
        q.Edit();
        q.FieldByName("AMOUNT")->SetAsFloat(2);
        QCOMPARE(ErrorOf([&] { q.Post(); }), kChanged);
        // Needed before the Refresh, which would post the pending change again and fail.
        q.Cancel();
        q.Refresh();
        QCOMPARE(q.FieldByName("TRID")->AsInteger(), 1);
        QCOMPARE(q.FieldByName("AMOUNT")->AsFloat(), 1.0);
    }

    // Outside a transaction of the database every post commits at once; inside one, posts
    // wait for its commit and vanish with its rollback.
    void postsAndTheDatabaseTransaction_data() {
        QTest::addColumn<QString>("transaction");
        QTest::addColumn<bool>("seenBeforeEnd");
        QTest::addColumn<bool>("seenAfterEnd");
        QTest::newRow("none") << "" << true << true;
        QTest::newRow("committed") << "commit" << false << true;
        QTest::newRow("rolled back") << "rollback" << false << false;
    }

    void postsAndTheDatabaseTransaction() {
        QFETCH(QString, transaction);
        QFETCH(bool, seenBeforeEnd);
        QFETCH(bool, seenAfterEnd);
        std::unique_ptr<Database> otherDb = connect();
        TQuery count;
        count.SetDatabase(otherDb.get());
        count.SetSQL("SELECT COUNT(*) AS N FROM DIVISION WHERE NAME = 'Новый раздел'");
        // Closes and reopens the count each time, since an open query keeps the rows it once read.
        // True means that the other workstation sees exactly one such division.
        auto seenByOther = [&] {
            count.Close();
            count.Open();
            return count.FieldByName("N")->AsInteger() == 1;
        };

        auto t = divisions();
        t->Open();
        if (!transaction.isEmpty()) {
            db_->StartTransaction();
        }
        t->Append();
        t->FieldByName("TYPE")->SetAsString("B");
        t->FieldByName("DIVNUMBER")->SetAsInteger(50);
        t->FieldByName("NAME")->SetAsString("Новый раздел");
        t->Post();
        // The key is known right after the post, even while the row is still uncommitted.
        QVERIFY(t->FieldByName("DIVID")->AsInteger() > 0);
        // A post neither opens a transaction of the database that lasts nor ends one that is open.
        QCOMPARE(db_->InTransaction(), !transaction.isEmpty());
        QCOMPARE(seenByOther(), seenBeforeEnd);

        if (transaction == u"commit") {
            db_->Commit();
        } else if (transaction == u"rollback") {
            db_->Rollback();
        }
        QVERIFY(!db_->InTransaction());
        QCOMPARE(seenByOther(), seenAfterEnd);
        // The table may still show the posted row after a rollback; re-reading brings it in line
        // with the server.
        t->Refresh();
        QCOMPARE(t->Locate("NAME", {"Новый раздел"}), seenAfterEnd);
    }

    // A post the server took is never sent again: when the record's calculation or the re-read
    // after it fails, the data set still stands on the saved record, with its server key, in
    // browse state, and the failure is reported; pressing "Сохранить" again sends nothing.
    // Inside the database's transaction the record waits for its commit all the same.
    void committedPostIsNeverRepeated_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<QString>("error");
        // The class is part of the expected text, so an error raised in a handler cannot be
        // confused with one that came from the server.
        const QString calc = QStringLiteral("EDatabaseError: Не удалось вычислить поле");
        QTest::newRow("insert, calculation fails") << "insert"
                                                   << "calculation" << false << calc;
        QTest::newRow("insert, record filter fails in the re-read")
            << "insert"
            << "filter" << false << "EDatabaseError: Фильтр записей не сработал";
        QTest::newRow("insert, the server fails the re-read")
            << "insert"
            << "connection" << false << "EDBEngineError: connection shutdown";
        QTest::newRow("edit, calculation fails") << "edit"
                                                 << "calculation" << false << calc;
        QTest::newRow("insert in the database's transaction, calculation fails")
            << "insert"
            << "calculation" << true << calc;
    }

    void committedPostIsNeverRepeated() {
        QFETCH(QString, operation);
        QFETCH(QString, failure);
        QFETCH(bool, inTransaction);
        QFETCH(QString, error);
        auto table = markedTransactions();
        TTable& t = *table;
        // Keeps the handlers harmless while the table is opened and the record is filled in.
        bool armed = false;
        t.OnCalcFields = [&](TDataSet& d) {
            if (armed && failure == u"calculation") {
                throw EDatabaseError(QStringLiteral("Не удалось вычислить поле"));
            }
            if (armed && failure == u"connection") {
                // The server drops the data set's connection between the commit and the re-read.
                armed = false;
                // Deleting from the server's table of attachments closes them. It runs over the
                // checks' connection, which is spared as the current one, and so are the server's
                // own system attachments; db_ loses its connection.
                exec(
                    "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                    "AND MON$SYSTEM_FLAG = 0");
            }
            d.FieldByName("Mark")->SetAsString("*");
        };
        t.OnFilterRecord = [&](TDataSet&, bool& accept) {
            if (armed && failure == u"filter") {
                throw EDatabaseError(QStringLiteral("Фильтр записей не сработал"));
            }
            accept = true;
        };
        // The handler takes part only in the row about filters; elsewhere filtering stays off and
        // cannot affect the result.
        t.SetFiltered(failure == u"filter");
        t.Open();
        if (inTransaction) {
            db_->StartTransaction();
        }
        if (operation == u"insert") {
            t.Append();
            for (const QString& step : QStringList{"set TRDATE=01.03.2026", "set DEBET=5001",
                                                   "set CREDIT=6000", "set DOCUMENT=3"}) {
                RunStep(t, step);
            }
        } else {
            QVERIFY(t.Locate("TRID", {2}));
            t.Edit();
        }
        t.FieldByName("AMOUNT")->SetAsFloat(13);
        const int seenBefore = seen();
        // Set after the last field, so what can fail from here on is the work done within Post.
        armed = true;
        const Failure failed = FailureOf([&] { t.Post(); });
        QCOMPARE(failed.className + ": " + failed.message, error);
        // Exactly one statement reached the table: the record was sent, and the failure came
        // around the reading back and not instead of the sending.
        QCOMPARE(seen(), seenBefore + 1);
        QCOMPARE(t.State(), TDataSetState::dsBrowse);
        const int trid = t.FieldByName("TRID")->AsInteger();
        // An insert must already show its server key, although the re-read failed. Without it the
        // data set could not name the record in a later edit.
        QCOMPARE(trid, operation == u"insert" ? 101 : 2);
        QCOMPARE(t.FieldByName("AMOUNT")->AsFloat(), 13.0);
        // "Сохранить" once more: nothing reaches the server.
        t.Post();
        QCOMPARE(seen(), seenBefore + 1);
        QCOMPARE(t.State(), TDataSetState::dsBrowse);
        armed = false;
        // With its connection cut the table cannot be re-read, so for that row only the server's
        // contents are checked below.
        if (failure != u"connection") {
            if (inTransaction) {
                db_->Commit();
            }
            // The record is where the key order puts it, its neighbours around it.
            t.Refresh();
            QCOMPARE(t.FieldByName("TRID")->AsInteger(), trid);
            QCOMPARE(t.FieldByName("Mark")->AsString(), QStringLiteral("*"));
            t.First();
            // The ledger has three transactions, and the insert makes it four. One more would mean
            // a repeated post, one fewer a record lost from view.
            QCOMPARE(t.RecordCount(), operation == u"insert" ? 4 : 3);
        }
        // A single key in the answer means a single stored row; a duplicate would add a second
        // line. In the transaction row this also shows that the commit took the record along.
        QCOMPARE(rows("SELECT TRID FROM TRANSACT WHERE AMOUNT = 13"), QString::number(trid));
    }

    // The same holds for a delete: when the re-read after it fails, the data set leaves the
    // deleted record all the same (an edit of it too) and reports the failure.
    void committedDeleteLeavesTheRecord_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("browsing") << false;
        QTest::newRow("editing") << true;
    }

    void committedDeleteLeavesTheRecord() {
        QFETCH(bool, editing);
        auto t = markedTransactions();
        bool armed = false;
        t->OnCalcFields = [&](TDataSet& d) {
            if (armed) {
                throw EDatabaseError(QStringLiteral("Не удалось вычислить поле"));
            }
            d.FieldByName("Mark")->SetAsString("*");
        };
        t->Open();
        QVERIFY(t->Locate("TRID", {2}));
        // Deleting while editing an existing record deletes it in the server, in contrast to a new
        // record, where it only cancels.
        if (editing) {
            t->Edit();
        }
        armed = true;
        // The error is that of the calculation, not of the delete, which the server has already
        // carried out by then.
        QCOMPARE(ErrorOf([&] { t->Delete(); }), QStringLiteral("Не удалось вычислить поле"));
        armed = false;
        QCOMPARE(t->State(), TDataSetState::dsBrowse);
        QVERIFY(t->FieldByName("TRID")->AsInteger() != 2);
        QCOMPARE(rows("SELECT COUNT(*) FROM TRANSACT WHERE TRID = 2"), QStringLiteral("0"));
        // Once the handler works again, the whole table can be read forward without the deleted
        // record and with no neighbour missing.
        QCOMPARE(ReadForward(*t, "TRID"), (QList<int>{1, 3}));
    }

    void readOnlyDataSetsRefuse_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("live");
        // Three reasons for being read-only: not asked to be live, and asked but drawn from a join
        // or from a procedure, where a row does not stand for one row of one table.
        QTest::newRow("not live")
            << "SELECT * FROM TRANSACT WHERE DOCUMENT=:DocID ORDER BY TRDATE, TRID" << false;
        QTest::newRow("live join")
            << "SELECT T.TRID, D.NUMBER FROM TRANSACT T JOIN DOCUMENT D ON D.DOCID = T.DOCUMENT "
               "WHERE T.DOCUMENT = :DocID"
            << true;
        QTest::newRow("live procedure")
            << "SELECT * FROM LISTACCOUNT(NULL, :DocID, '0', '', '')" << true;
    }

    void readOnlyDataSetsRefuse() {
        QFETCH(QString, sql);
        QFETCH(bool, live);
        const int seenBefore = seen();
        TQuery q;
        // The name opens the refusal texts, as in "Query: ...", which tells the user or the log
        // which data set refused.
        q.SetName("Query");
        q.SetDatabase(db_.get());
        q.SetSQL(sql);
        q.SetRequestLive(live);
        q.ParamByName("DocID").SetAsInteger(1);
        q.Open();
        QVERIFY(!q.CanModify());
        const QString refused = QStringLiteral("Query: Набор данных открыт только для чтения");
        QCOMPARE(ErrorOf([&] { q.Edit(); }), refused);
        QCOMPARE(ErrorOf([&] { q.Insert(); }), refused);
        QCOMPARE(ErrorOf([&] { q.Append(); }), refused);
        QCOMPARE(ErrorOf([&] { q.Delete(); }), refused);
        // Setting a field without Edit gives a different message: it is about the state and not
        // about the data set being read-only.
        QCOMPARE(ErrorOf([&] { q.Fields().first()->SetAsInteger(1); }),
                 QStringLiteral("Query: Набор данных не в режиме редактирования или вставки"));
        QCOMPARE(q.State(), TDataSetState::dsBrowse);
        // All refusals came before anything was sent, the delete included.
        QCOMPARE(seen(), seenBefore);

        TTable t;
        t.SetName("Table");
        t.SetDatabase(db_.get());
        t.SetTableName("TRANSACT");
        // A table that could otherwise be edited is refused by this setting alone.
        t.SetReadOnly(true);
        t.Open();
        QCOMPARE(ErrorOf([&] { t.Edit(); }),
                 QStringLiteral("Table: Набор данных открыт только для чтения"));
        QCOMPARE(seen(), seenBefore);
    }
};

// Runs the tests with a plain QCoreApplication, so no display is needed. The include after it
// brings in what moc generates for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDataSetEdit)
#include "tst_datasetedit.moc"
