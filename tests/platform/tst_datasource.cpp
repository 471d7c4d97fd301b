// Data sources and data links: which notices bound controls receive for each operation, a
// disabled source, auto-edit, and controls disabled during a batch of moves.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

namespace {

QString stateName(TDataSetState state) {
    switch (state) {
        case TDataSetState::dsInactive:
            return QStringLiteral("inactive");
        case TDataSetState::dsBrowse:
            return QStringLiteral("browse");
        case TDataSetState::dsEdit:
            return QStringLiteral("edit");
        case TDataSetState::dsInsert:
            return QStringLiteral("insert");
        default:
            return QStringLiteral("other");
    }
}

// A control's view of its source: every notice it gets, in order.
class RecordingLink : public TDataLink {
public:
    QStringList log;

protected:
    void ActiveChanged() override { log << (Active() ? "active" : "inactive"); }
    void EditingChanged() override { log << (Editing() ? "editing" : "not editing"); }
    void DataSetChanged() override { log << "changed"; }
    void DataSetScrolled(int distance) override {
        log << QStringLiteral("scrolled %1").arg(distance);
    }
    void RecordChanged(TField* field) override {
        log << "record " + (field ? field->FieldName() : QStringLiteral("*"));
    }
    void UpdateData() override { log << "update"; }
};

}  // namespace

class TestDataSource : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TDataSource> source_;
    QStringList sourceLog_;

private slots:
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        const QString path = TestLedger::FreshCopy(*dir_);
        {
            QSqlDatabase raw = TestLedger::Open(path, QStringLiteral("raw-source"));
            QVERIFY(SmallLedger::Fill(raw));
            TestLedger::Close(raw);
        }
        db_ = std::make_unique<Database>();
        db_->SetParams({"SERVER NAME=" + path});
        db_->Open(QStringLiteral("SYSDBA"), QString());
        table_ = std::make_unique<TTable>();
        table_->SetDatabase(db_.get());
        table_->SetTableName("DIVISION");
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
        sourceLog_.clear();
        source_->OnStateChange = [this](TDataSource& s) {
            sourceLog_ << "state " + stateName(s.State());
        };
        source_->OnDataChange = [this](TDataSource&, TField* field) {
            sourceLog_ << "data " + (field ? field->FieldName() : QStringLiteral("*"));
        };
        source_->OnUpdateData = [this](TDataSource&) { sourceLog_ << "update data"; };
    }

    void cleanup() {
        source_.reset();
        table_.reset();
        db_.reset();
        dir_.reset();
        home_.reset();
    }

    void notices_data() {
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
        QTest::newRow("last") << QStringList{"open"} << QStringList{"last"}
                              << QStringList{"changed"} << QStringList{"data *"};
        QTest::newRow("edit, change, post")
            << QStringList{"open"} << QStringList{"edit", "set NAME=Касса", "post"}
            << QStringList{"editing", "record *", "record NAME", "update", "not editing", "changed"}
            << QStringList{"state edit",  "data *",       "data NAME",
                           "update data", "state browse", "data *"};
        QTest::newRow("edit, cancel")
            << QStringList{"open"} << QStringList{"edit", "cancel"}
            << QStringList{"editing", "record *", "not editing", "changed"}
            << QStringList{"state edit", "data *", "state browse", "data *"};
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
        recorder.log.clear();
        sourceLog_.clear();
        for (const QString& step : steps) {
            RunStep(*table_, step);
        }
        // Starting to edit tells the controls that the whole record may change.
        QCOMPARE(recorder.log, link);
        QCOMPARE(sourceLog_, source);
    }

    // A disabled source shows an inactive data set and passes on nothing but that.
    void disabledSource() {
        RecordingLink recorder;
        recorder.SetDataSource(source_.get());
        table_->Open();
        recorder.log.clear();
        source_->SetEnabled(false);
        QCOMPARE(source_->State(), TDataSetState::dsInactive);
        QVERIFY(!recorder.Active());
        table_->Next();
        table_->Edit();
        table_->Cancel();
        QCOMPARE(recorder.log, QStringList{"inactive"});
        source_->SetEnabled(true);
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
        QCOMPARE(recorder.log, QStringList{"changed"});
        QCOMPARE(sourceLog_, QStringList{"data *"});
        QCOMPARE(table_->FieldByName("DIVID")->AsInteger(), 3);

        // Closing meanwhile tells them the data set went away.
        recorder.log.clear();
        table_->DisableControls();
        table_->Close();
        table_->EnableControls();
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
        QVERIFY(recorder.log.contains("inactive"));
        db_->Open(QStringLiteral("SYSDBA"), QString());
        table_->Open();
        QVERIFY(table_->Locate("NAME", {"Не сохранять"}) == false);
        QCOMPARE(table_->FieldByName("NAME")->AsString(), QStringLiteral("Денежные средства"));
    }

    // A link follows the source it is given, and a source the data set it is given.
    void rebinding() {
        RecordingLink recorder;
        table_->Open();
        recorder.SetDataSource(source_.get());
        QCOMPARE(recorder.log, QStringList{"active"});
        QCOMPARE(recorder.DataSet(), table_.get());
        source_->SetDataSet(nullptr);
        QVERIFY(!recorder.Active());
        source_->SetDataSet(table_.get());
        QVERIFY(recorder.Active());
        recorder.SetDataSource(nullptr);
        QVERIFY(!recorder.Active());
        QCOMPARE(recorder.log, (QStringList{"active", "inactive", "active", "inactive"}));
        QVERIFY(source_->DataLinks().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDataSource)
#include "tst_datasource.moc"
