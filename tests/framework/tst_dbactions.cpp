// Data-set actions on the demo ledger's divisions: when each option and each kind enables an
// action (the state followed through the data links, never polled), what executing each kind
// does, the refresh that falls back to reopening, the confirmed delete, the carry-over of
// caption, hint and shortcut when the kind changes, and the second data source.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "framework/db/DBActions.h"
#include "framework/ui/Application.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestData.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

// Drives TrDBActions against a private copy of the demo database and checks both when an action is
// enabled and what it does. init() chains copy, table and data source, and cleanup() takes them
// down in reverse. The tables of rows describe a data-set state as a list of short texts, which
// step() plays on the table; the enabled tests connect the action before the steps run, so its
// state has to arrive through the data source. Execution tests compare the table, the notices and,
// where data is written, the database itself. Declaring the kind as a metatype lets it be a column
// in those rows.
Q_DECLARE_METATYPE(TrDBAction)

namespace {

// The rows carry options as plain integers, and this turns them into the set type the actions
// take. An empty list gives an empty set, meaning no condition.
TrDBOptionSet optionSet(const QList<int>& options) {
    TrDBOptionSet set;
    for (int option : options) {
        set.Include(TrDBOption(option));
    }
    return set;
}

}  // namespace

class TestDBActions : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoCopy> demo_;
    // Borrowed from demo_, which owns the connection, so it is invalid once the copy is released.
    Database* db_ = nullptr;
    std::unique_ptr<TTable> table_;
    // Declared after the table it points to, so that even without cleanup() it would be destroyed
    // first.
    std::unique_ptr<TDataSource> source_;
    // The data-set state at each call of the after-edit handler, one entry per call.
    QStringList afterEdit_;

    // The steps of TestData::RunStep and a few of the set-up: "filter TEXT", "read-only",
    // "NAME read-only", "NAME required", "after-edit" (an after-edit handler noting the state it
    // ran in).
    void step(const QString& text) {
        // Seven is the length of "filter " with its blank, so "filter DIVID=-1" sets the filter
        // DIVID=-1. No division has that number, which is how the rows get an open but empty
        // table.
        if (text.startsWith(u"filter ")) {
            table_->SetFilter(text.mid(7));
            table_->SetFiltered(true);
        } else if (text == u"read-only") {
            table_->SetReadOnly(true);
        } else if (text == u"NAME read-only") {
            // Fields are looked up by name, so the rows put this step after "open", whereas the
            // table's own read-only step comes before it.
            table_->FieldByName("NAME")->SetReadOnly(true);
        } else if (text == u"NAME required") {
            table_->FieldByName("NAME")->SetRequired(true);
        } else if (text == u"after-edit") {
            table_->AfterEdit = [this](TDataSet& ds) { afterEdit_ << StateName(ds.State()); };
        } else {
            RunStep(*table_, text);
        }
    }
    void steps(const QStringList& list) {
        for (const QString& s : list) {
            step(s);
        }
    }
    QString currentName() const { return table_->FieldByName("NAME")->AsString(); }
    // Asks the database by SQL, not through table_, so a test can tell what was really written
    // from what the table merely shows.
    QVariant scalar(const QString& sql) { return TestData::Scalar(*db_, sql); }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // confirmedDelete() expects this title as the caption of its question.
        Application::SetTitle(QStringLiteral("Синтетический учет"));
        DemoData::Ledger();
    }

    // The table is left closed, because closed is itself one of the states tested and the steps
    // open it when needed. Ordering by DIVID gives "first", "second" and "last" a fixed meaning
    // that executeEachKind() can check against a query.
    void init() {
        demo_ = std::make_unique<DemoCopy>();
        db_ = demo_->db();
        table_ = std::make_unique<TTable>();
        table_->SetName("Division");
        table_->SetDatabase(db_);
        table_->SetTableName("DIVISION");
        table_->SetIndexFieldNames("DIVID");
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
        afterEdit_.clear();
    }

    // Dependants go before what they use: the data source points to the table, and the table uses
    // the connection that belongs to the copy.
    void cleanup() {
        source_.reset();
        table_.reset();
        db_ = nullptr;
        demo_.reset();
    }

    // Each condition alone, against the states of the divisions table.
    void enabledByOption_data() {
        QTest::addColumn<QList<int>>("positive");
        QTest::addColumn<QList<int>>("negative");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enabled");
        using L = QList<int>;
        using S = QStringList;
        // A named empty string for rows without a field; the tests pass it on as it is, and an
        // empty name means no field.
        const QString none;
        // An open data set is required even when no condition is set. The next two rows show that
        // it need not contain a record.
        QTest::newRow("no condition, closed") << L{} << L{} << none << S{} << false;
        QTest::newRow("no condition, open") << L{} << L{} << none << S{"open"} << true;
        QTest::newRow("no condition, empty")
            << L{} << L{} << none << S{"filter DIVID=-1", "open"} << true;
        QTest::newRow("a condition, closed") << L{} << L{tboFirst} << none << S{} << false;
        QTest::newRow("first, at the first") << L{tboFirst} << L{} << none << S{"open"} << true;
        // Opening leaves the table at its beginning, which counts as first; a single move already
        // ends that.
        QTest::newRow("first, at the second")
            << L{tboFirst} << L{} << none << S{"open", "next"} << false;
        // From the second record, the first prior returns to the first record and the other finds
        // nothing before it, so the beginning has certainly been reached.
        QTest::newRow("first, back before the first")
            << L{tboFirst} << L{} << none << S{"open", "next", "prior", "prior"} << true;
        QTest::newRow("not first, at the first")
            << L{} << L{tboFirst} << none << S{"open"} << false;
        QTest::newRow("last, at the first") << L{tboLast} << L{} << none << S{"open"} << false;
        QTest::newRow("last, at the last")
            << L{tboLast} << L{} << none << S{"open", "last"} << true;
        // The only off-balance division: the end is reached by running into it.
        QTest::newRow("last, next past the only record")
            << L{tboLast} << L{} << none << S{"filter TYPE='O'", "open", "next"} << true;
        QTest::newRow("empty, none selected")
            << L{tboEmpty} << L{} << none << S{"filter DIVID=-1", "open"} << true;
        QTest::newRow("empty, records") << L{tboEmpty} << L{} << none << S{"open"} << false;
        QTest::newRow("not empty, records") << L{} << L{tboEmpty} << none << S{"open"} << true;
        QTest::newRow("can modify, table") << L{tboCanModify} << L{} << none << S{"open"} << true;
        QTest::newRow("can modify, read-only table")
            << L{tboCanModify} << L{} << none << S{"read-only", "open"} << false;
        QTest::newRow("can modify, field") << L{tboCanModify} << L{} << "NAME" << S{"open"} << true;
        // The field becomes read-only after the table was opened. The move that follows brings a
        // notice, since the test never asks the action to look again.
        QTest::newRow("can modify, read-only field")
            << L{tboCanModify} << L{} << "NAME" << S{"open", "NAME read-only", "next"} << false;
        // Three options describe changes in progress. Inserting holds for a new record, modifying
        // for an existing one, and editing for both, as this row and the seven after it show.
        QTest::newRow("inserting, inserting")
            << L{tboInserting} << L{} << none << S{"open", "insert"} << true;
        QTest::newRow("inserting, editing")
            << L{tboInserting} << L{} << none << S{"open", "edit"} << false;
        QTest::newRow("modifying, editing")
            << L{tboModifying} << L{} << none << S{"open", "edit"} << true;
        QTest::newRow("modifying, inserting")
            << L{tboModifying} << L{} << none << S{"open", "insert"} << false;
        QTest::newRow("editing, browsing") << L{tboEditing} << L{} << none << S{"open"} << false;
        QTest::newRow("editing, inserting")
            << L{tboEditing} << L{} << none << S{"open", "insert"} << true;
        QTest::newRow("editing, editing")
            << L{tboEditing} << L{} << none << S{"open", "edit"} << true;
        QTest::newRow("editing, posted")
            << L{tboEditing} << L{} << none << S{"open", "edit", "set NAME=Касса", "post"} << false;
        QTest::newRow("after-edit handler, none")
            << L{tboAfterEditAssigned} << L{} << none << S{"open"} << false;
        // The handler is assigned before opening, so it is already there when the notice of the
        // opening reaches the action.
        QTest::newRow("after-edit handler, set")
            << L{tboAfterEditAssigned} << L{} << none << S{"after-edit", "open"} << true;
        QTest::newRow("null, field with a value")
            << L{tboNULL} << L{} << "NAME" << S{"open"} << false;
        QTest::newRow("null, new record")
            << L{tboNULL} << L{} << "NAME" << S{"open", "insert"} << true;
        QTest::newRow("null, field given a value")
            << L{tboNULL} << L{} << "NAME" << S{"open", "insert", "set NAME=Касса"} << false;
        // Without a field there is nothing that could be null, so this condition fails even on a
        // new record.
        QTest::newRow("null, no field")
            << L{tboNULL} << L{} << none << S{"open", "insert"} << false;
        // With both sets filled, the positive conditions must hold and the negative must not. Here
        // the record is being edited and NAME has a value, so both sides agree.
        QTest::newRow("both sets: editing and not null")
            << L{tboEditing} << L{tboNULL} << "NAME" << S{"open", "edit"} << true;
        // Setting NAME to nothing makes it null. Editing still holds, but the negative set now
        // turns the action off.
        QTest::newRow("both sets: editing and null")
            << L{tboEditing} << L{tboNULL} << "NAME" << S{"open", "edit", "set NAME="} << false;
    }

    // The enabled state is read as the notices left it: nothing asks the action to update.
    void enabledByOption() {
        QFETCH(QList<int>, positive);
        QFETCH(QList<int>, negative);
        QFETCH(QString, field);
        QFETCH(QStringList, steps);
        QFETCH(bool, enabled);
        // Created and connected while the table is still closed. Whatever the steps change
        // afterwards must come to it as notices.
        TrDBActions action;
        action.SetDataSource(source_.get());
        action.SetDataField(field);
        action.SetPositive(optionSet(positive));
        action.SetNegative(optionSet(negative));
        // The fetched list has the same name as the method and hides it, hence the explicit this.
        this->steps(steps);
        QCOMPARE(action.isEnabled(), enabled);
        // The shared test agrees with it.
        QCOMPARE(
            TestDataSetState(table_.get(), field.isEmpty() ? nullptr : table_->FindField(field),
                             optionSet(positive), optionSet(negative)),
            enabled);
    }

    // The kinds' own option sets.
    void enabledByKind_data() {
        QTest::addColumn<TrDBAction>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enabled");
        using S = QStringList;
        const QString none;
        // Moving to the first record is pointless at the beginning, so the kind is off there
        // although the table is open.
        QTest::newRow("first, at the first") << tbaFirst << none << S{"open"} << false;
        QTest::newRow("first, at the last") << tbaFirst << none << S{"open", "last"} << true;
        // The record position would allow the move, but an edit in progress forbids it.
        QTest::newRow("first, editing") << tbaFirst << none << S{"open", "last", "edit"} << false;
        QTest::newRow("prior, at the second") << tbaPrior << none << S{"open", "next"} << true;
        QTest::newRow("next, at the first") << tbaNext << none << S{"open"} << true;
        QTest::newRow("next, at the last") << tbaNext << none << S{"open", "last"} << false;
        QTest::newRow("last, editing") << tbaLast << none << S{"open", "edit"} << false;
        QTest::newRow("refresh, browsing") << tbaRefresh << none << S{"open"} << true;
        QTest::newRow("refresh, inserting") << tbaRefresh << none << S{"open", "insert"} << false;
        QTest::newRow("insert, read-only table")
            << tbaInsert << none << S{"read-only", "open"} << false;
        QTest::newRow("append, browsing") << tbaAppend << none << S{"open"} << true;
        QTest::newRow("delete, empty")
            << tbaDelete << none << S{"filter DIVID=-1", "open"} << false;
        QTest::newRow("delete, a record") << tbaDelete << none << S{"open"} << true;
        QTest::newRow("edit, read-only table")
            << tbaEdit << none << S{"read-only", "open"} << false;
        // Viewing is carried out by the table's after-edit handler, so without one the kind has
        // nothing to run.
        QTest::newRow("view, no after-edit handler") << tbaView << none << S{"open"} << false;
        QTest::newRow("view, with one") << tbaView << none << S{"after-edit", "open"} << true;
        QTest::newRow("view, empty")
            << tbaView << none << S{"after-edit", "filter DIVID=-1", "open"} << false;
        QTest::newRow("post, browsing") << tbaPost << none << S{"open"} << false;
        QTest::newRow("post, editing") << tbaPost << none << S{"open", "edit"} << true;
        QTest::newRow("cancel, inserting") << tbaCancel << none << S{"open", "insert"} << true;
        QTest::newRow("confirmed delete, a record")
            << tbaConfirmDelete << none << S{"open"} << true;
        // Clearing needs three things at once: a field, a record being edited and a value to
        // remove. This row lacks the second; the row with a new record lacks the third.
        QTest::newRow("clear, browsing") << tbaNULL << "NAME" << S{"open"} << false;
        QTest::newRow("clear, editing") << tbaNULL << "NAME" << S{"open", "edit"} << true;
        QTest::newRow("clear, editing an empty field")
            << tbaNULL << "NAME" << S{"open", "insert"} << false;
        // This kind has no conditions of its own, and an open data set is enough.
        QTest::newRow("custom, open") << tbaCustom << none << S{"open"} << true;
    }

    void enabledByKind() {
        QFETCH(TrDBAction, kind);
        QFETCH(QString, field);
        QFETCH(QStringList, steps);
        QFETCH(bool, enabled);
        TrDBActions action;
        action.SetKind(kind);
        action.SetDataSource(source_.get());
        action.SetDataField(field);
        this->steps(steps);
        QCOMPARE(action.isEnabled(), enabled);
    }

    // Walking the table with Next: the action follows every move, and turns off when the end
    // is run into (nothing moved, yet the end is reached); editing and cancelling likewise.
    void enabledFollowsEveryChange() {
        // Three actions share one data source, so each change of the table below is seen by all of
        // them and their states can be compared at the same moment.
        TrDBActions next;
        next.SetKind(tbaNext);
        next.SetDataSource(source_.get());
        TrDBActions post;
        post.SetKind(tbaPost);
        post.SetDataSource(source_.get());
        TrDBActions clear;
        clear.SetKind(tbaNULL);
        clear.SetDataSource(source_.get());
        clear.SetDataField("NAME");
        QVERIFY(!next.isEnabled());
        table_->Open();
        const int count = table_->RecordCount();
        QVERIFY(count > 3);
        // Moves one time fewer than there are records. With five, four moves end on the fifth
        // record, and the action is checked before each of them.
        for (int i = 1; i < count; ++i) {
            QVERIFY2(next.isEnabled(), qPrintable(QString::number(i)));
            next.trigger();
        }
        QVERIFY(next.isEnabled());  // on the last record, not yet past it
        // The move from the last record finds nothing more. The record stays the same, but the end
        // is now known, which turns the action off.
        next.trigger();
        QVERIFY(table_->Eof());
        QVERIFY(!next.isEnabled());
        QVERIFY(!post.isEnabled());
        table_->Edit();
        // All three react to the one change: there is something to save, NAME has a value to
        // clear, and moving on is barred while editing.
        QVERIFY(post.isEnabled() && clear.isEnabled() && !next.isEnabled());
        // Affects a field and not the data-set state, so the action has to follow field changes as
        // well.
        table_->FieldByName("NAME")->Clear();
        QVERIFY(!clear.isEnabled());
        table_->Cancel();
        QVERIFY(!post.isEnabled());
        table_->Close();
        QVERIFY(!next.isEnabled());
    }

    // Setting an option set updates the enabled state at once.
    void optionSetsApplyAtOnce() {
        TrDBActions action;
        action.SetDataSource(source_.get());
        table_->Open();
        // The table stays on its first record from here on, so each later change of the enabled
        // state is due to the setters alone.
        QVERIFY(action.isEnabled());
        action.SetNegative({tboFirst});
        QVERIFY(!action.isEnabled());
        action.SetNegative({});
        // The table is browsing, so requiring an edit turns the action off until the set is
        // emptied again.
        action.SetPositive({tboEditing});
        QVERIFY(!action.isEnabled());
        action.SetPositive({});
        QVERIFY(action.isEnabled());
    }

    void executeEachKind_data() {
        QTest::addColumn<TrDBAction>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("before");
        // Whether the kind is expected to do something, and with that whether the After notice
        // must come.
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("state");
        // Where the data set stands afterwards: "first", "second", "last", "new", or "" when
        // it does not matter.
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("name");  // NAME of the current record, "-" not checked
        using S = QStringList;
        const QString none;
        const QString cash = QStringLiteral("Денежные средства");
        QTest::newRow("first") << tbaFirst << none << S{"open", "last"} << true << "browse"
                               << "first"
                               << "-";
        // Two moves lead to the third record and one step back to the second, a place that neither
        // staying put nor jumping to the first would give.
        QTest::newRow("prior") << tbaPrior << none << S{"open", "next", "next"} << true << "browse"
                               << "second"
                               << "-";
        QTest::newRow("next") << tbaNext << none << S{"open"} << true << "browse"
                              << "second"
                              << "-";
        QTest::newRow("last") << tbaLast << none << S{"open"} << true << "browse"
                              << "last"
                              << "-";
        QTest::newRow("insert") << tbaInsert << none << S{"open"} << true << "insert"
                                << "new"
                                << "";
        QTest::newRow("append") << tbaAppend << none << S{"open", "next"} << true << "insert"
                                << "new"
                                << "";
        QTest::newRow("edit") << tbaEdit << none << S{"open"} << true << "edit"
                              << "first"
                              << "-";
        // The name is also looked up in the database afterwards, since a table that had merely
        // left the edit state would look the same.
        QTest::newRow("post") << tbaPost << none << S{"open", "edit", "set NAME=" + cash} << true
                              << "browse"
                              << "first" << cash;
        // The typed name must disappear and the one held by the first division return.
        QTest::newRow("cancel") << tbaCancel << none << S{"open", "edit", "set NAME=" + cash}
                                << true << "browse"
                                << "first"
                                << "Внеоборотные активы";
        // Clears the field in the record being edited and does not save: the state remains "edit"
        // and the text of the field is empty.
        QTest::newRow("clear the field") << tbaNULL << "NAME" << S{"open", "edit"} << true << "edit"
                                         << "first"
                                         << "";
        // The kind has no field to act on, so nothing happens: no After notice, and the edit goes
        // on.
        QTest::newRow("clear without a field")
            << tbaNULL << none << S{"open", "edit"} << false << "edit"
            << "first"
            << "-";
        QTest::newRow("view without an after-edit handler")
            << tbaView << none << S{"open"} << false << "browse"
            << "first"
            << "-";
        // This kind has no operation built in, so execution ends with the Before notice.
        QTest::newRow("custom") << tbaCustom << none << S{"open"} << false << "browse"
                                << "first"
                                << "-";
    }

    // Each kind through the action itself, with its Before and After notices: After only when
    // the kind did something.
    void executeEachKind() {
        QFETCH(TrDBAction, kind);
        QFETCH(QString, field);
        QFETCH(QStringList, before);
        QFETCH(bool, done);
        QFETCH(QString, state);
        QFETCH(QString, position);
        QFETCH(QString, name);
        TQuery ids;
        ids.SetDatabase(db_);
        // An independent list of the numbers in the same order as the table's index, against which
        // the positions are checked.
        ids.SetSQL("SELECT DIVID FROM DIVISION ORDER BY DIVID");
        ids.Open();
        const QList<int> order = ReadForward(ids, "DIVID");
        // Played before the action exists, since here the state is merely the starting point and
        // following it is tested elsewhere.
        steps(before);
        TrDBActions action;
        action.SetKind(kind);
        action.SetDataSource(source_.get());
        action.SetDataField(field);
        QStringList log;
        action.BeforeAction = [&](QObject* sender) {
            QCOMPARE(sender, &action);
            log << "before";
        };
        action.AfterAction = [&](QObject*) { log << "after"; };
        // Called directly and without regard to isEnabled(), so that rows whose conditions fail,
        // such as viewing without a handler, also show what execution does.
        action.ExecuteTarget();
        QCOMPARE(log, (done ? QStringList{"before", "after"} : QStringList{"before"}));
        // Without a data set the shared function reports that nothing was done, whatever the kind.
        QCOMPARE(ExecuteDataSetAction(nullptr, nullptr, kind), false);
        QCOMPARE(StateName(table_->State()), state);
        const QVariant id = table_->FieldByName("DIVID")->Value();
        if (position == u"first") {
            QCOMPARE(id.toInt(), order.first());
        } else if (position == u"second") {
            QCOMPARE(id.toInt(), order[1]);
        } else if (position == u"last") {
            QCOMPARE(id.toInt(), order.last());
        } else if (position == u"new") {
            // The number of a new record is still null, which tells it from any division already
            // in the table.
            QVERIFY(id.isNull());
        }
        if (name != u"-") {
            QCOMPARE(currentName(), name);
        }
        if (kind == tbaPost) {
            QCOMPARE(
                scalar(
                    QStringLiteral("SELECT NAME FROM DIVISION WHERE DIVID = %1").arg(order.first()))
                    .toString(),
                name);
        }
    }

    // A delete removes the record on the server; a refused one (the division holds accounts)
    // reaches the caller with the server's refusal and leaves the record.
    void executeDelete() {
        // No account refers to this new division, so unlike the one tried later it can be deleted.
        Exec(*db_, "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 77, 'Временный')");
        // The filter leaves the off-balance divisions: the one from the demo data and the one just
        // added.
        steps({"filter TYPE='O'", "open"});
        QVERIFY(table_->Locate("DIVNUMBER", {77}));
        TrDBActions action;
        action.SetKind(tbaDelete);
        action.SetDataSource(source_.get());
        action.ExecuteTarget();
        QCOMPARE(scalar("SELECT COUNT(*) FROM DIVISION WHERE DIVNUMBER = 77").toInt(), 0);
        // The added division is gone, so the first record is now the one that holds accounts. Its
        // number is kept to check that the refused delete neither removes it nor moves away.
        table_->First();
        const QVariant held = table_->FieldByName("DIVID")->Value();
        // ExecuteTarget() lets the exception through to its caller, in contrast to trigger(),
        // whose failures go to the error handler.
        const Failure refused = FailureOf([&] { action.ExecuteTarget(); });
        QCOMPARE(refused.className, QString("EDBEngineError"));
        QVERIFY2(refused.message.contains("FK_ACCOUNT_DIVISION"), qPrintable(refused.message));
        QCOMPARE(table_->FieldByName("DIVID")->Value(), held);
        QCOMPARE(
            scalar(
                QStringLiteral("SELECT COUNT(*) FROM DIVISION WHERE DIVID = %1").arg(held.toInt()))
                .toInt(),
            1);
    }

    // Triggered from a menu or tool bar: a refused operation goes to the error handler, the
    // record stays in the card.
    void triggeredFailureReachesTheErrorHandler() {
        ScreenLog screen;
        TrDBActions post;
        post.SetKind(tbaPost);
        post.SetDataSource(source_.get());
        // NAME is made required and then left empty while the other two fields are filled, so
        // posting fails on that field.
        steps({"open", "NAME required", "insert", "set TYPE=O", "set DIVNUMBER=5"});
        post.trigger();
        QCOMPARE(screen.errors, QStringList{"Поле «NAME» должно иметь значение."});
        // Still a new record in progress: what was entered is not lost and can be completed.
        QCOMPARE(table_->State(), TDataSetState::dsInsert);
    }

    // View calls the after-edit handler with the data set still browsing, so that the card it
    // opens only shows the record.
    void viewRunsTheAfterEditHandlerWhileBrowsing() {
        steps({"after-edit", "open", "next"});
        TrDBActions view;
        view.SetKind(tbaView);
        view.SetDataSource(source_.get());
        QVERIFY(view.isEnabled());
        view.trigger();
        // One call, and the state noted in it is "browse". Had the action put the table into
        // editing to reach the handler, the entry would read "edit".
        QCOMPARE(afterEdit_, QStringList{"browse"});
        QCOMPARE(table_->State(), TDataSetState::dsBrowse);
    }

    // Refresh shows what another workstation changed and stays on the record.
    void refreshShowsOtherChanges() {
        steps({"open", "next", "next"});
        const int id = table_->FieldByName("DIVID")->AsInteger();
        // A second connection to the same database plays the other workstation. The table has
        // already read this record, so the new name can appear only after a refresh.
        auto colleague = DemoData::Connect(db_->DatabaseName());
        Exec(
            *colleague,
            QStringLiteral("UPDATE DIVISION SET NAME = 'Расчеты (изм.)' WHERE DIVID = %1").arg(id));
        TrDBActions refresh;
        refresh.SetKind(tbaRefresh);
        refresh.SetDataSource(source_.get());
        refresh.trigger();
        QCOMPARE(table_->FieldByName("DIVID")->AsInteger(), id);
        QCOMPARE(currentName(), QString("Расчеты (изм.)"));
    }

    // A data set that cannot refresh is closed and reopened instead, silently, at the record
    // it stood on, with its controls told once at the end.
    void refreshFallsBackToReopening() {
        // The number of coming filter calls that must fail. While it is 0 the filter accepts each
        // record.
        int failing = 0;
        table_->OnFilterRecord = [&](TDataSet&, bool& accept) {
            accept = true;
            if (failing > 0) {
                --failing;
                throw EDatabaseError("Фильтр недоступен");
            }
        };
        // Switched on before opening, so that the handler is consulted by whatever reads the
        // records later, the refresh included.
        table_->SetFiltered(true);
        steps({"open", "next", "next", "next"});
        const int id = table_->FieldByName("DIVID")->AsInteger();
        // Set once the table stands on its fourth record. The refresh meets the one failure, which
        // brings the counter back to 0, and the reopening that follows finds a working filter.
        failing = 1;
        int opened = 0;
        // Assigned after the first opening, so the count covers the reopening alone.
        table_->AfterOpen = [&](TDataSet&) { ++opened; };
        ScreenLog screen;
        QVERIFY(ExecuteDataSetAction(table_.get(), nullptr, tbaRefresh));
        // Shows that the failure really took place; otherwise the test would pass on an ordinary
        // refresh.
        QCOMPARE(failing, 0);
        QCOMPARE(opened, 1);
        QCOMPARE(table_->FieldByName("DIVID")->AsInteger(), id);
        // Disabling and enabling the controls must balance even though an exception came in
        // between, or they would stay frozen.
        QVERIFY(!table_->ControlsDisabled());
        QVERIFY(screen.errors.isEmpty());
    }

    // A forward-only query refuses to refresh; it is reopened from its first record.
    void refreshReopensAForwardOnlyQuery() {
        TQuery query;
        query.SetDatabase(db_);
        query.SetSQL("SELECT DIVID, NAME FROM DIVISION ORDER BY DIVID");
        query.SetUniDirectional(true);
        query.Open();
        const int first = query.FieldByName("DIVID")->AsInteger();
        // Leaves the first record, so that being on it again afterwards proves a new start.
        query.Next();
        // Confirms the premise: the helper's text begins with "(no error)" when nothing was
        // thrown, so here the refresh must really have been refused.
        QVERIFY(!ErrorOf([&] { query.Refresh(); }).startsWith("(no error)"));
        QVERIFY(ExecuteDataSetAction(&query, nullptr, tbaRefresh));
        QVERIFY(query.Active());
        QCOMPARE(query.FieldByName("DIVID")->AsInteger(), first);
    }

    // The question "Удалить запись?" with the application title, Yes and No with No
    // preselected, the question icon and its sound; No deletes nothing and runs no After.
    void confirmedDelete_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no") << int(mrNo) << false;
        QTest::newRow("yes") << int(mrYes) << true;
    }

    void confirmedDelete() {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        Exec(*db_, "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 78, 'Временный')");
        steps({"open"});
        // The names are separated by a semicolon and the values follow in the same order:
        // DIVNUMBER 78, TYPE O.
        QVERIFY(table_->Locate("DIVNUMBER;TYPE", {78, "O"}));
        TrDBActions action;
        action.SetKind(tbaConfirmDelete);
        action.SetDataSource(source_.get());
        int after = 0;
        action.AfterAction = [&](QObject*) { ++after; };
        ScreenLog screen;
        // Answers the question in place of a user, while the log keeps the request for the checks
        // below.
        screen.answer = [answer](const DialogSeam::MessageBoxRequest&) { return answer; };
        action.trigger();
        QCOMPARE(screen.boxes.size(), 1);
        QCOMPARE(screen.boxes[0].text, QString("Удалить запись?"));
        QCOMPARE(screen.boxes[0].caption, QString("Синтетический учет"));
        // The second button is preselected, which in a box with Yes and No is No, so pressing
        // Enter by habit does not delete.
        QCOMPARE(screen.boxes[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        QCOMPARE(screen.beeps, QList<unsigned>{MB_ICONQUESTION});
        // After a refusal nothing was done, so the notice must stay away just as it does for a
        // kind that had no effect.
        QCOMPARE(after, deleted ? 1 : 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM DIVISION WHERE DIVNUMBER = 78").toInt(),
                 deleted ? 0 : 1);
    }

    // Without a data source the action is disabled and executing it only runs BeforeAction.
    void withoutDataSource() {
        TrDBActions action;
        action.SetKind(tbaFirst);
        QVERIFY(!action.isEnabled());
        int before = 0, after = 0;
        action.BeforeAction = [&](QObject*) { ++before; };
        action.AfterAction = [&](QObject*) { ++after; };
        // The Before notice comes even though there is nothing to work on; the After notice
        // depends on something having been done.
        action.ExecuteTarget();
        QCOMPARE(before, 1);
        QCOMPARE(after, 0);
        // A data source that goes away is forgotten.
        auto source = std::make_unique<TDataSource>();
        source->SetDataSet(table_.get());
        table_->Open();
        action.SetDataSource(source.get());
        // Moves away from the beginning, where this kind would be disabled and the loss of the
        // source could not be seen.
        table_->Last();
        QVERIFY(action.isEnabled());
        source.reset();
        QVERIFY(!action.isEnabled());
        QCOMPARE(action.DataSource(), nullptr);
        action.ExecuteTarget();
        // The table is still at its end. Had the action kept its hold on the data set, it would
        // have moved to the first record.
        QVERIFY(table_->Eof());
    }

    // The handler has the last word, is asked only while the conditions hold, and gets the
    // action and its first data link.
    void activeChangedHasTheLastWord() {
        TrDBActions action;
        action.SetKind(tbaEdit);
        action.SetDataSource(source_.get());
        // The handler's answer, captured by reference so that the test can change it later without
        // replacing the handler.
        bool allow = false;
        QList<TFieldDataLink*> links;
        action.SetActiveChanged([&](QObject* sender, TFieldDataLink* link, bool& enabled) {
            QCOMPARE(sender, &action);
            links << link;
            enabled = allow;
        });
        QVERIFY(links.isEmpty());  // closed: not asked
        table_->Open();
        QVERIFY(!links.isEmpty());
        QCOMPARE(links.last(), action.FirstDataLink());
        QVERIFY(!action.isEnabled());
        // Changing the variable alone updates nothing. The move on the next line brings a notice,
        // and with it the handler is asked again.
        allow = true;
        table_->Next();
        QVERIFY(action.isEnabled());
        // Emptied so that a single call caused by the edit would be noticed.
        links.clear();
        table_->Edit();  // the conditions fail: the handler is not asked
        QVERIFY(links.isEmpty());
        QVERIFY(!action.isEnabled());
    }

    // The second data source must satisfy its own conditions too.
    void controlDataSource() {
        TTable accounts;
        accounts.SetDatabase(db_);
        accounts.SetTableName("ACCOUNT");
        TDataSource accountSource;
        accountSource.SetDataSet(&accounts);
        TrDBActions action;
        action.SetDataSource(source_.get());
        action.SetControlDataSource(&accountSource);
        action.SetControlPositive({tboEditing});
        table_->Open();
        // The action's own source is open and has no conditions, so it is the second one that
        // holds the action back.
        QVERIFY(!action.isEnabled());  // the second one is closed
        accounts.Open();
        QVERIFY(!action.isEnabled());
        accounts.Edit();
        QVERIFY(action.isEnabled());
        action.SetControlDataField("NAME");
        action.SetControlNegative({tboNULL});
        // The account is still being edited, but its NAME is now null and the negative condition
        // for the second source fails.
        accounts.FieldByName("NAME")->Clear();
        QVERIFY(!action.isEnabled());
        // Cancelling brings the name back but also ends the edit, so now the positive condition is
        // the one that fails.
        accounts.Cancel();
        QVERIFY(!action.isEnabled());
        // Executing still works on the action's own source.
        action.SetKind(tbaLast);
        action.ExecuteTarget();
        QVERIFY(table_->Eof());
        // The accounts stay at their beginning: the second source takes part in the conditions,
        // while the operation goes to the first.
        QVERIFY(accounts.Bof());
    }

    void handlesTarget() {
        TDataSource other;
        other.SetDataSet(table_.get());
        TDataSource empty;
        TrDBActions action;
        QVERIFY(action.HandlesTarget(&other));  // no data source: any
        action.SetDataSource(source_.get());
        QVERIFY(action.HandlesTarget(source_.get()));
        QVERIFY(action.HandlesTarget(&other));  // a data source with a data set
        QVERIFY(!action.HandlesTarget(&empty));
        QVERIFY(!action.HandlesTarget(nullptr));
        // With a second source set, a foreign source is no longer accepted even if it has a data
        // set, while the action's own still is.
        action.SetControlDataSource(&empty);
        QVERIFY(!action.HandlesTarget(&other));
        QVERIFY(action.HandlesTarget(source_.get()));
    }

    // Changing the kind keeps what was typed by hand and follows the defaults elsewhere; the
    // picture and option sets always become the new kind's.
    void kindCarriesOver_data() {
        QTest::addColumn<TrDBAction>("from");
        QTest::addColumn<QString>("caption");  // "=name": the action's name
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("ownShortCut");
        QTest::addColumn<TrDBAction>("to");
        QTest::addColumn<QString>("newCaption");
        QTest::addColumn<QString>("newHint");
        // Caption and hint both equal the defaults of inserting, so both change to those of
        // deleting.
        QTest::newRow("defaults follow") << tbaInsert << "&Добавить..."
                                         << "Добавить запись" << false << tbaDelete << "&Удалить"
                                         << "Удалить текущую запись";
        // The caption differs from the default and stays; the hint does not and is replaced. The
        // two are judged separately.
        QTest::newRow("typed caption kept")
            << tbaInsert << "Новый раздел"
            << "Добавить запись" << false << tbaDelete << "Новый раздел"
            << "Удалить текущую запись";
        // A caption equal to the object's name is treated as not typed, and an empty hint
        // likewise, so both take the new defaults.
        QTest::newRow("caption equal to the name") << tbaInsert << "=name"
                                                   << "" << false << tbaDelete << "&Удалить"
                                                   << "Удалить текущую запись";
        // The reverse mixture: the empty caption is filled in, while the hint and the shortcut set
        // by hand remain.
        QTest::newRow("typed hint kept")
            << tbaFirst << ""
            << "В начало|В начало списка" << true << tbaLast << "Послед&няя"
            << "В начало|В начало списка";
        QTest::newRow("from custom") << tbaCustom << ""
                                     << "" << false << tbaRefresh << "О&бновить"
                                     << "Обновить данные";
    }

    void kindCarriesOver() {
        QFETCH(TrDBAction, from);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, ownShortCut);
        QFETCH(TrDBAction, to);
        QFETCH(QString, newCaption);
        QFETCH(QString, newHint);
        TrDBActions action;
        action.setObjectName("ADivision");
        // The starting kind is set first because it brings its own caption and hint, which the
        // next two calls then overwrite with those of the row.
        action.SetKind(from);
        action.SetCaption(caption == u"=name" ? action.objectName() : caption);
        action.SetHint(hint);
        const QKeySequence own(Qt::CTRL | Qt::Key_K);
        if (ownShortCut) {
            action.SetShortCut(own);
        }
        // A set that differs from the new kind's own, so the comparison below fails if the change
        // of kind leaves it in place.
        action.SetPositive({tboInserting});
        action.SetKind(to);
        const TrDBActionDefaults& defaults = DBActionDefaults(to);
        QCOMPARE(action.Kind(), to);
        QCOMPARE(action.Caption(), newCaption);
        QCOMPARE(action.Hint(), newHint);
        QCOMPARE(action.ShortCut(), ownShortCut ? own : defaults.shortCut);
        QCOMPARE(action.ImageIndex(), defaults.imageIndex);
        QCOMPARE(action.Positive(), defaults.positive);
        QCOMPARE(action.Negative(), defaults.negative);
        // The tip uses the short form of the hint, which matters for the row whose hint has two
        // parts divided by a bar.
        QCOMPARE(action.toolTip(), ShortHint(newHint));
    }

    // The defaults table, spot checks of every column.
    void defaults() {
        const TrDBActionDefaults& post = DBActionDefaults(tbaPost);
        QCOMPARE(post.caption, QString("&Сохранить"));
        QCOMPARE(post.hint, QString("Сохранить изменения"));
        QCOMPARE(post.shortCut, QKeySequence(Qt::CTRL | Qt::Key_Return));
        QCOMPARE(post.imageIndex, 9);
        QCOMPARE(post.positive, TrDBOptionSet({tboEditing}));
        QCOMPARE(post.glyph, QString("RDBN_POST"));
        const TrDBActionDefaults& clear = DBActionDefaults(tbaNULL);
        QCOMPARE(clear.caption, QString("О&чистить"));
        QCOMPARE(clear.shortCut, QKeySequence(Qt::Key_Delete));
        QCOMPARE(clear.negative, TrDBOptionSet({tboNULL}));
        QCOMPARE(clear.imageIndex, 11);
        QCOMPARE(DBActionDefaults(tbaView).shortCut, QKeySequence(Qt::CTRL | Qt::Key_F3));
        QCOMPARE(DBActionDefaults(tbaConfirmDelete).caption, QString("&Удалить"));
        // The custom kind brings no picture and no caption, so an action of this kind shows what
        // its user gives it.
        QCOMPARE(DBActionDefaults(tbaCustom).imageIndex, -1);
        QVERIFY(DBActionDefaults(tbaCustom).caption.isEmpty());
        // A new action is custom and has no data source, so it starts disabled although its kind
        // sets no conditions.
        TrDBActions fresh;
        QVERIFY(!fresh.isEnabled());
        QCOMPARE(fresh.Kind(), tbaCustom);
        QCOMPARE(fresh.property("Category").toString(), QString("Brovan DB"));
    }
};

QTEST_MAIN(TestDBActions)
#include "tst_dbactions.moc"
