// Data sources and data links: which notices bound controls receive for each operation, a
// disabled source, auto-edit, controls disabled during a batch of moves, and controls (a grid,
// a detail data set) that fail on a notice without keeping it from the others.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

// Drives a DIVISION table through a data source and checks which notices reach the bound links and
// the source's own event handlers, and in what order. Each test starts with a fresh database,
// table and source, binds its links, brings the table to a starting state, clears the logs and
// only then runs the operation under test. The table-driven tests give their operations as strings
// for RunStep, so a data row states both the steps and the expected notices. Logs are mostly
// compared as whole lists, so an extra, missing or reordered notice fails. The state enum is
// registered as a metatype because it travels through test data columns.
Q_DECLARE_METATYPE(TDataSetState)

namespace {

// A control's view of its source: every notice it gets, in order. It fails on the notice
// named failOn, after noting it.
class RecordingLink : public TDataLink {
public:
    QStringList log;
    // Compared with the whole notice text, so "scrolled 1" does not trip on "scrolled -1". While
    // it is empty nothing fails, because no notice text is empty.
    QString failOn;

protected:
    // Reads the link's own Active() during the notice, so the log shows what a control would see
    // at that moment and not merely that it was called.
    void ActiveChanged() override { note(Active() ? "active" : "inactive"); }
    void EditingChanged() override { note(Editing() ? "editing" : "not editing"); }
    void DataSetChanged() override { note("changed"); }
    void DataSetScrolled(int distance) override {
        note(QStringLiteral("scrolled %1").arg(distance));
    }
    void RecordChanged(TField* field) override {
        // A null field stands for the whole record and is logged as "*"; the source's handler in
        // init() uses the same mark.
        note("record " + (field ? field->FieldName() : QStringLiteral("*")));
    }
    void UpdateData() override { note("update"); }

private:
    void note(const QString& notice) {
        // Logged before the throw, so the failing link's log can be compared with the same
        // expected list as the healthy ones.
        log << notice;
        if (notice == failOn) {
            throw EDatabaseError("Элемент не обновился: " + notice);
        }
    }
};

}  // namespace

// Qt Test runs the private slots as tests and pairs each X_data with X by name, so renaming one of
// a pair means renaming both.
class TestDataSource : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    // Holds the database file, so it has to outlive db_.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TDataSource> source_;
    // Filled by the handlers that init() installs on source_; links bound to another source do not
    // show up here.
    QStringList sourceLog_;

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees
    // what another row changed.
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        const QString path = TestLedger::FreshCopy(*dir_);
        {
            // The records are written over a separate connection, which is closed before db_
            // connects to the same file.
            LedgerConnection raw = TestLedger::Open(path);
            QVERIFY(SmallLedger::Fill(raw));
            TestLedger::Close(raw);
        }
        db_ = std::make_unique<Database>();
        TestLedger::Connect(*db_, path);
        table_ = std::make_unique<TTable>();
        table_->SetDatabase(db_.get());
        table_->SetTableName("DIVISION");
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
        // The test object is shared by all tests, so the log still holds the previous test's
        // entries here. The handlers are installed only afterwards, so binding the table leaves
        // nothing in it.
        sourceLog_.clear();
        source_->OnStateChange = [this](TDataSource& s) {
            sourceLog_ << "state " + StateName(s.State());
        };
        source_->OnDataChange = [this](TDataSource&, TField* field) {
            sourceLog_ << "data " + (field ? field->FieldName() : QStringLiteral("*"));
        };
        source_->OnUpdateData = [this](TDataSource&) { sourceLog_ << "update data"; };
    }

    // Releases things in the reverse order of their creation: the source was given a raw pointer
    // to the table, the table one to the database, and the database uses a file in the directory.
    void cleanup() {
        source_.reset();
        table_.reset();
        db_.reset();
        dir_.reset();
        home_.reset();
    }

    void notices_data() {
        // The steps in "before" only set the scene and their notices are thrown away; "link" and
        // "source" list what "steps" alone must cause.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("link");
        QTest::addColumn<QStringList>("source");
        QTest::newRow("open") << QStringList{} << QStringList{"open"} << QStringList{"active"}
                              << QStringList{"state browse"};
        QTest::newRow("close") << QStringList{"open"} << QStringList{"close"}
                               << QStringList{"inactive"} << QStringList{"state inactive"};
        QTest::newRow("scroll") << QStringList{"open"} << QStringList{"next", "prior"}
                                << QStringList{"scrolled 1", "scrolled -1"}
                                << QStringList{"data *", "data *"};
        // A jump to the end reaches the links as a general change without a distance, unlike next
        // and prior. The source's event is "data *" in both cases, so only the link's log tells
        // them apart.
        QTest::newRow("last") << QStringList{"open"} << QStringList{"last"}
                              << QStringList{"changed"} << QStringList{"data *"};
        // By step: edit gives "editing" and "record *", the assignment gives "record NAME", and
        // post gives the last three. "update" has to precede "not editing", while the record is
        // still being edited.
        QTest::newRow("edit, change, post")
            << QStringList{"open"} << QStringList{"edit", "set NAME=Касса", "post"}
            << QStringList{"editing", "record *", "record NAME", "update", "not editing", "changed"}
            << QStringList{"state edit",  "data *",       "data NAME",
                           "update data", "state browse", "data *"};
        // No "update" appears here: cancelling does not ask the controls for their values.
        QTest::newRow("edit, cancel")
            << QStringList{"open"} << QStringList{"edit", "cancel"}
            << QStringList{"editing", "record *", "not editing", "changed"}
            << QStringList{"state edit", "data *", "state browse", "data *"};
        // Edit follows its state notice with "record *", but insert follows it with "changed".
        QTest::newRow("insert") << QStringList{"open"} << QStringList{"insert"}
                                << QStringList{"editing", "changed"}
                                << QStringList{"state insert", "data *"};
        QTest::newRow("refresh") << QStringList{"open"} << QStringList{"refresh"}
                                 << QStringList{"changed"} << QStringList{"data *"};
    }

    void notices() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, link);
        QFETCH(QStringList, source);
        RecordingLink recorder;
        recorder.SetDataSource(source_.get());
        for (const QString& step : before) {
            RunStep(*table_, step);
        }
        // Opening the table in "before" has already produced notices, so both logs start empty for
        // the steps under test.
        recorder.log.clear();
        sourceLog_.clear();
        for (const QString& step : steps) {
            RunStep(*table_, step);
        }
        // Starting to edit tells the controls that the whole record may change.
        QCOMPARE(recorder.log, link);
        QCOMPARE(sourceLog_, source);
    }

    // The first control fails on a notice: the other controls on its source and on a second
    // source hear every notice all the same, the operation finishes (its After event too) and
    // leaves the data set consistent, and the failure arrives at its end.
    void failingLinkDoesNotStopTheOthers_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("failOn");
        QTest::addColumn<QStringList>("link");
        QTest::addColumn<QStringList>("source");
        // Names of the After events expected to run. "state" and "name" describe the table
        // afterwards; the name is looked at only while the table is active, so the "close" row's
        // value is not used.
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<TDataSetState>("state");
        QTest::addColumn<QString>("name");
        const QString cash = QStringLiteral("Денежные средства");
        QTest::newRow("open") << QStringList{} << QStringList{"open"} << "active"
                              << QStringList{"active"} << QStringList{"state browse"}
                              << QStringList{"AfterOpen"} << TDataSetState::dsBrowse << cash;
        QTest::newRow("scroll") << QStringList{"open"} << QStringList{"next"} << "scrolled 1"
                                << QStringList{"scrolled 1"} << QStringList{"data *"}
                                << QStringList{} << TDataSetState::dsBrowse << "Забалансовые счета";
        QTest::newRow("edit") << QStringList{"open"} << QStringList{"edit"} << "editing"
                              << QStringList{"editing", "record *"}
                              << QStringList{"state edit", "data *"} << QStringList{"AfterEdit"}
                              << TDataSetState::dsEdit << cash;
        QTest::newRow("change a field")
            << QStringList{"open", "edit"} << QStringList{"set NAME=Касса"} << "record NAME"
            << QStringList{"record NAME"} << QStringList{"data NAME"} << QStringList{}
            << TDataSetState::dsEdit << "Касса";
        // The failure falls on the second of three notices, so the row also proves that "changed"
        // still follows it, for the failing link as well.
        QTest::newRow("post") << QStringList{"open", "edit", "set NAME=Касса"}
                              << QStringList{"post"} << "not editing"
                              << QStringList{"update", "not editing", "changed"}
                              << QStringList{"update data", "state browse", "data *"}
                              << QStringList{"AfterPost"} << TDataSetState::dsBrowse << "Касса";
        QTest::newRow("insert") << QStringList{"open"} << QStringList{"insert"} << "editing"
                                << QStringList{"editing", "changed"}
                                << QStringList{"state insert", "data *"}
                                << QStringList{"AfterInsert"} << TDataSetState::dsInsert << "";
        QTest::newRow("cancel an insert")
            << QStringList{"open", "insert"} << QStringList{"cancel"} << "not editing"
            << QStringList{"not editing", "changed"} << QStringList{"state browse", "data *"}
            << QStringList{"AfterCancel"} << TDataSetState::dsBrowse << cash;
        QTest::newRow("refresh") << QStringList{"open"} << QStringList{"refresh"} << "changed"
                                 << QStringList{"changed"} << QStringList{"data *"} << QStringList{}
                                 << TDataSetState::dsBrowse << cash;
        QTest::newRow("close") << QStringList{"open"} << QStringList{"close"} << "inactive"
                               << QStringList{"inactive"} << QStringList{"state inactive"}
                               << QStringList{"AfterClose"} << TDataSetState::dsInactive << "";
    }

    void failingLinkDoesNotStopTheOthers() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, steps);
        QFETCH(QString, failOn);
        QFETCH(QStringList, link);
        QFETCH(QStringList, source);
        QFETCH(QStringList, after);
        QFETCH(TDataSetState, state);
        QFETCH(QString, name);
        // This link is bound first, so an exception escaping from its notice would keep "next",
        // bound behind it, from hearing anything.
        RecordingLink failing;
        RecordingLink next;
        RecordingLink elsewhere;
        failing.SetDataSource(source_.get());
        next.SetDataSource(source_.get());
        TDataSource second;
        second.SetDataSet(table_.get());
        elsewhere.SetDataSource(&second);
        QStringList afterLog;
        // Builds a handler that appends the given event name to afterLog. Moves and refreshes have
        // no such handler below, so their rows expect an empty list.
        auto record = [&](const char* event) {
            return [&afterLog, event](TDataSet&) { afterLog << QString::fromLatin1(event); };
        };
        table_->AfterOpen = record("AfterOpen");
        table_->AfterClose = record("AfterClose");
        table_->AfterInsert = record("AfterInsert");
        table_->AfterEdit = record("AfterEdit");
        table_->AfterPost = record("AfterPost");
        table_->AfterCancel = record("AfterCancel");
        for (const QString& step : before) {
            RunStep(*table_, step);
        }
        failing.log.clear();
        next.log.clear();
        elsewhere.log.clear();
        sourceLog_.clear();
        afterLog.clear();
        // Armed only after the setup steps, so a failure can come from nothing but the operation
        // under test.
        failing.failOn = failOn;
        QStringList errors;
        for (const QString& step : steps) {
            // ErrorOf yields the message of the exception, or "(no error)" if the step went
            // through.
            const QString error = ErrorOf([&] { RunStep(*table_, step); });
            if (error != u"(no error)") {
                errors << error;
            }
        }
        // Exactly one error may arrive, carrying the text that note() built from failOn.
        QCOMPARE(errors, QStringList{"Элемент не обновился: " + failOn});
        QCOMPARE(failing.log, link);
        QCOMPARE(next.log, link);
        QCOMPARE(elsewhere.log, link);
        QCOMPARE(sourceLog_, source);
        QCOMPARE(afterLog, after);
        QCOMPARE(table_->State(), state);
        if (table_->Active()) {
            QCOMPARE(table_->FieldByName("NAME")->AsString(), name);
        }
        // What was posted is saved, and the data set goes on as usual.
        failing.failOn.clear();
        // Rows that end in edit, insert or inactive state skip this part. After "scroll" the table
        // is on the second of three records, so Next() still has somewhere to go.
        if (table_->State() == TDataSetState::dsBrowse) {
            table_->Refresh();
            QCOMPARE(table_->FieldByName("NAME")->AsString(), name);
            table_->Next();
            QCOMPARE(next.log.last(), QStringLiteral("scrolled 1"));
        }
    }

    // Real controls: a detail data set whose re-read the server refuses, and a grid whose own
    // reading fails. The master moves all the same, the controls after them hear it, and the
    // first failure arrives.
    void failingDetailAndGrid() {
        TQuery detail;
        detail.SetDatabase(db_.get());
        // DIVID comes from the master's current record: 1 gives 6 / -1 = -6, 2 divides by zero, 3
        // would give 6. The cast gives the parameter a type inside the expression.
        detail.SetSQL("SELECT 6 / (CAST(:DIVID AS INTEGER) - 2) AS R FROM RDB$DATABASE");
        detail.SetDataSource(source_.get());
        TDataSetModel grid(source_.get());
        RecordingLink after;
        // Bound after the detail and the grid, so it hears a notice only if their failures do not
        // cut the round short.
        after.SetDataSource(source_.get());
        TDataSource second;
        second.SetDataSet(table_.get());
        RecordingLink elsewhere;
        elsewhere.SetDataSource(&second);
        // Switches the filter from accepting every record to throwing, so a read can be made to
        // fail at a chosen moment while the table stays open.
        bool filterFails = false;
        table_->OnFilterRecord = [&](TDataSet&, bool& accept) {
            if (filterFails) {
                throw EDatabaseError(QStringLiteral("Фильтр записей не сработал"));
            }
            accept = true;
        };
        table_->SetFiltered(true);
        table_->Open();
        detail.Open();
        QCOMPARE(detail.FieldByName("R")->AsInteger(), -6);
        after.log.clear();
        elsewhere.log.clear();

        // Division 2: the detail divides by zero on the server.
        const Failure failed = FailureOf([&] { table_->Next(); });
        QCOMPARE(failed.className, QStringLiteral("EDBEngineError"));
        QVERIFY2(failed.message.contains(u"divide by zero"), qPrintable(failed.message));
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
        QCOMPARE(table_->FieldByName("DIVID")->AsInteger(), 2);
        // The failed re-read leaves the detail closed, although the master has reached division 2.
        QVERIFY(!detail.Active());
        // Grid rows count from 0, so the second record is row 1.
        QCOMPARE(grid.CurrentRow(), 1);
        QCOMPARE(after.log, QStringList{"scrolled 1"});
        QCOMPARE(elsewhere.log, QStringList{"scrolled 1"});

        // The grid reads the records again when the data set goes back to the first one.
        filterFails = true;
        QCOMPARE(ErrorOf([&] { table_->First(); }), QStringLiteral("Фильтр записей не сработал"));
        // Switched off before the checks below, since Last() and the grid have to read records
        // through the same filter again.
        filterFails = false;
        QCOMPARE(table_->FieldByName("DIVID")->AsInteger(), 1);
        QCOMPARE(grid.CurrentRow(), 0);
        QCOMPARE(after.log, (QStringList{"scrolled 1", "changed"}));
        QCOMPARE(elsewhere.log, (QStringList{"scrolled 1", "changed"}));
        table_->Last();
        QCOMPARE(grid.CurrentRow(), 2);
        QCOMPARE(grid.rowCount(), 3);
    }

    // A disabled source shows an inactive data set and passes on nothing but that.
    void disabledSource() {
        RecordingLink recorder;
        recorder.SetDataSource(source_.get());
        table_->Open();
        recorder.log.clear();
        // Disabling is itself reported as "inactive", although the table stays open and can still
        // be moved and edited.
        source_->SetEnabled(false);
        QCOMPARE(source_->State(), TDataSetState::dsInactive);
        QVERIFY(!recorder.Active());
        table_->Next();
        table_->Edit();
        table_->Cancel();
        QCOMPARE(recorder.log, QStringList{"inactive"});
        source_->SetEnabled(true);
        // Enabling brings a single "active"; the move, edit and cancel made meanwhile are not
        // replayed.
        QCOMPARE(recorder.log, (QStringList{"inactive", "active"}));
        QCOMPARE(source_->State(), TDataSetState::dsBrowse);
    }

    // A control about to change a value asks the source to edit; without auto-edit it may not.
    void autoEdit_data() {
        QTest::addColumn<bool>("autoEdit");
        QTest::addColumn<TDataSetState>("state");
        QTest::newRow("on") << true << TDataSetState::dsEdit;
        QTest::newRow("off") << false << TDataSetState::dsBrowse;
    }

    void autoEdit() {
        QFETCH(bool, autoEdit);
        QFETCH(TDataSetState, state);
        RecordingLink recorder;
        recorder.SetDataSource(source_.get());
        source_->SetAutoEdit(autoEdit);
        table_->Open();
        // Edit() reports whether editing was granted, and the table's state confirms it: with
        // auto-edit off the answer is false and the table stays in browse.
        QCOMPARE(recorder.Edit(), autoEdit);
        QCOMPARE(table_->State(), state);
    }

    // Moves while controls are disabled reach them as one change when they are enabled again;
    // nested disabling waits for the outermost enabling.
    void disabledControls() {
        RecordingLink recorder;
        recorder.SetDataSource(source_.get());
        table_->Open();
        recorder.log.clear();
        sourceLog_.clear();
        table_->DisableControls();
        // Disabling is counted: two calls need two enablings, so after the first one the controls
        // are still disabled and have heard nothing.
        table_->DisableControls();
        table_->Next();
        table_->Next();
        table_->Edit();
        table_->Cancel();
        table_->EnableControls();
        QVERIFY(table_->ControlsDisabled());
        QVERIFY(recorder.log.isEmpty());
        table_->EnableControls();
        QVERIFY(!table_->ControlsDisabled());
        // Two moves, an edit and a cancel collapse into one notice, and the source reports no
        // state change. The table did move meanwhile, from division 1 to 3.
        QCOMPARE(recorder.log, QStringList{"changed"});
        QCOMPARE(sourceLog_, QStringList{"data *"});
        QCOMPARE(table_->FieldByName("DIVID")->AsInteger(), 3);

        // Closing meanwhile tells them the data set went away.
        recorder.log.clear();
        table_->DisableControls();
        table_->Close();
        table_->EnableControls();
        // The log is read only after enabling, so this fixes the order of the two notices but not
        // the moment at which "inactive" arrives.
        QCOMPARE(recorder.log, (QStringList{"inactive", "changed"}));
    }

    // Closing the connection closes its data sets: an edit in progress is dropped, not sent,
    // and the controls learn that the data set went away.
    void closingTheDatabase() {
        RecordingLink recorder;
        recorder.SetDataSource(source_.get());
        table_->Open();
        table_->Edit();
        table_->FieldByName("NAME")->SetAsString("Не сохранять");
        recorder.log.clear();
        db_->Close();
        QVERIFY(!table_->Active());
        QCOMPARE(table_->State(), TDataSetState::dsInactive);
        QVERIFY(!recorder.Active());
        // Only the presence of this notice is required; others may accompany it while the
        // connection closes.
        QVERIFY(recorder.log.contains("inactive"));
        db_->Open(QStringLiteral("SYSDBA"), TestLedger::Password());
        table_->Open();
        // Searching the reopened table shows that the unposted name never reached the database.
        // The failed search leaves the table on its first record, whose old name is checked next.
        QVERIFY(table_->Locate("NAME", {"Не сохранять"}) == false);
        QCOMPARE(table_->FieldByName("NAME")->AsString(), QStringLiteral("Денежные средства"));
    }

    // A link follows the source it is given, and a source the data set it is given.
    void rebinding() {
        RecordingLink recorder;
        table_->Open();
        recorder.SetDataSource(source_.get());
        // The table was already open, so binding alone has to tell the link that it is active.
        QCOMPARE(recorder.log, QStringList{"active"});
        QCOMPARE(recorder.DataSet(), table_.get());
        source_->SetDataSet(nullptr);
        QVERIFY(!recorder.Active());
        source_->SetDataSet(table_.get());
        QVERIFY(recorder.Active());
        recorder.SetDataSource(nullptr);
        QVERIFY(!recorder.Active());
        // Taking the data set from the source and taking the source from the link look the same to
        // the link: each gives one "inactive".
        QCOMPARE(recorder.log, (QStringList{"active", "inactive", "active", "inactive"}));
        // Unbinding also removes the link from the source's list, so the source keeps no pointer
        // to it.
        QVERIFY(source_->DataLinks().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
