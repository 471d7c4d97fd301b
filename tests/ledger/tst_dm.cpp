// The ledger data module on the demo ledger: every data set opens with its fields in order and
// with their display properties, the period filters, the display texts of accounts, divisions
// and parties, the defaults of new records, the balance-change codes, the Signal columns, the
// account and party lists, and the refusals of a ledger that is not set up.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <utility>

#include "framework/ui/Dialogs.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "ledger/DemoLedger.h"
#include "ledger/LedgerWindows.h"
#include "ledger/Schema.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/StoredProc.h"
#include "platform/data/Table.h"
#include "platform/data/fb/FbClient.h"
#include "platform/resources/Resources.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"

using namespace TestData;

namespace {

// The demo is made as on 15 May 2026: the current period is the second quarter, and the
// documents start on 1 January.
const QDate kToday(2026, 5, 15);
// The first day of the quarter that holds kToday. The period filters start on it, and the tests
// that add or look for records around the boundary count from it: 1 April is inside the period, 31
// March is outside.
const QDate kPeriodStart(2026, 4, 1);

// Lists the names in the order of Fields(), so a comparison with the result fails on a moved field
// as well as on a missing or added one. Calculated and lookup fields such as Signal and TypeLookup
// are in the list too.
QStringList fieldNames(const TDataSet* dataSet) {
    QStringList names;
    for (const TField* field : dataSet->Fields()) {
        names.append(field->FieldName());
    }
    return names;
}

// These are globals that outlive a data module, so init() puts them back before each test. Without
// that, ledgerNotSetUp would find the account sizes of an earlier test instead of 0, and
// periodMissing would keep the quarter of the demo instead of day zero. BalancesChanged is not
// among them: a test that reads it sets it to false first.
void resetLedgerValues() {
    CurrentPeriod = TrPeriod();
    CurrentPeriodName.clear();
    InitialBalanceMode = false;
    OwnerObject = QVariant();
    OwnerFullName.clear();
    ChiefShortName.clear();
    MainAccShortName.clear();
    // The chain gives the three formats the same default value, whose account size is 0.
    // ledgerNotSetUp relies on that 0 to show that a refused opening has not read a format.
    BalanceFormat = OffBalanceFormat = WideFormat = AccountFormat();
    CurrentDate = kToday;
}

}  // namespace

// Tests of the data module against one demo file that is made once for the run. Most slots get a
// fresh module in dm_ and compare what it shows with what sql_ reads from the same file. Tests
// that commit changes work on a copy of the demo, and tests that edit the demo itself cancel the
// record, so the order of the slots does not matter.
class TestDM : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the folder with its database files is removed after
    // dm_ and sql_ are gone.
    QTemporaryDir dir_;
    QString demo_;
    // The module of the running test, owned here and dropped by cleanup(). Tests that need an
    // unconnected module, or one on a server, make a local TDM1 instead and leave this null.
    std::unique_ptr<TDM1> dm_;
    // A second connection, open on the demo from initTestCase() to cleanupTestCase(). It gives the
    // expected values independently of the data module's own filters and field handlers.
    LedgerConnection sql_;

    // A data module connected to the file, nothing opened yet.
    TDM1* connect(const QString& path) {
        // A second call in the same test replaces the module, so the pointer returned by the first
        // call must not be used afterwards. The new module is constructed before the old one is
        // destroyed.
        dm_ = std::make_unique<TDM1>();
        // The file itself, not the registered profile of a workstation.
        dm_->Vesk->SetAliasName(QString());
        TestLedger::Connect(*dm_->Vesk, path);
        return dm_.get();
    }
    // A data module with the demo ledger opened.
    TDM1* openDemo(const QString& path = {}) {
        // An empty path means the shared demo. A test that commits anything passes the path of a
        // copy instead.
        TDM1* dm = connect(path.isEmpty() ? demo_ : path);
        // The opening comes first because it reads the account formats that SetAccountColumns()
        // sizes the columns by. After the opening alone the DEBET column is still 20 wide; with
        // the formats applied it is 8.
        dm->OpenLedgerDataSets();
        dm->SetAccountColumns();
        return dm;
    }
    // The rules of new and edited accounts and divisions without the cards the data module
    // opens after an insert or edit (the cards are tested with the windows).
    static TDM1* rulesOnly(TDM1* dm) {
        // OnNewRecord and the other handlers stay bound, so defaults and checks work as usual. The
        // change touches this one module; the next test gets a new module with its handlers in
        // place. The module is returned so that the call can be wrapped around openDemo().
        dm->Account->AfterInsert = dm->Account->AfterEdit = nullptr;
        dm->Division->AfterInsert = dm->Division->AfterEdit = nullptr;
        return dm;
    }
    QString demoCopy() {
        // The counter outlives the call, so the copies of one run are named copy1.fdb, copy2.fdb
        // and so on. QFile::copy does not overwrite an existing file, so a repeated name would
        // make the copy fail.
        static int n = 0;
        const QString path = dir_.filePath(QStringLiteral("copy%1.fdb").arg(++n));
        if (!QFile::copy(demo_, path)) {
            // QVERIFY leaves its function with a plain return and so cannot be used in a helper
            // that returns a value. Ending the run here keeps a missing file from showing up later
            // as a misleading failure in the test.
            qFatal("cannot copy the demo ledger");
        }
        return path;
    }
    // Reads the shared demo, whatever file dm_ is connected to. It must not be used for the
    // expected values of a test that works on a copy with changed rows.
    QVariant scalar(const QString& sql, const QVariantList& params = {}) {
        return TestLedger::Scalar(sql_, sql, params);
    }
    TDataSet* findDataSet(const QString& name) {
        // Looks among the children of dm_ by object name, so connect() or openDemo() must have run
        // before. The data tables name the data sets as text, and this turns that name into the
        // object.
        TDataSet* ds = dm_->findChild<TDataSet*>(name);
        if (!ds) {
            qFatal("no data set %s", qPrintable(name));
        }
        return ds;
    }

    // A copy of the demo in the server's data folder, for its owner alone; empty when it fails.
    QString demoOnServer(const FirebirdServer& server) const {
        // Each test starts a server of its own with its own data folder, so the same file name
        // serves every time. A failure is returned and not reported, and the caller checks the
        // path before it connects.
        const QString path = QDir(server.dataFolder()).filePath("demo.fdb");
        if (!QFile::copy(demo_, path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
            return QString();
        }
        return path;
    }

private slots:
    // A failed check here makes Qt Test skip the slots that follow. The demo is made for the fixed
    // kToday and not for the day of the run, so the quarter, the filters and the expected texts
    // are the same on every date.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        demo_ = dir_.filePath("demo.fdb");
        DemoLedger::Create(demo_, kToday);
        sql_ = TestLedger::Open(demo_);
    }
    // The connection is closed while the temporary folder still exists; the folder goes with the
    // test object.
    void cleanupTestCase() { TestLedger::Close(sql_); }

    // The embedded engine runs in this process and reads the same clock: its CURRENT_DATE is
    // the program's today, in the program's time zone. Under a faked clock (the runs on chosen
    // dates name the day they set) that day is today.
    void engineClockIsTheProgramsClock() {
        // The clock is read on both sides of the query, so a run across midnight passes: with 15
        // May before, 16 May from the engine and 16 May after, the engine's date still lies
        // between the two.
        const QDate before = QDate::currentDate();
        const QDate engine = scalar("SELECT CURRENT_DATE FROM RDB$DATABASE").toDate();
        const QDate after = QDate::currentDate();
        QVERIFY2(engine >= before && engine <= after, qPrintable(engine.toString(Qt::ISODate)));
        // Without the variable this part is left out, as in an ordinary run. A value that is not
        // an ISO date gives an invalid QDate, which equals no real day, so the check then fails
        // instead of passing unnoticed.
        const QString faked = qEnvironmentVariable("FAKETIME_EXPECTED_DATE");
        if (!faked.isEmpty()) {
            // A run that starts at 23:59 may be in the next day by now.
            const QDate day = QDate::fromString(faked, Qt::ISODate);
            QVERIFY2(before == day || before == day.addDays(1),
                     qPrintable(before.toString(Qt::ISODate) + " against " + faked));
        }
    }
    // Qt Test calls this before each slot and, for a slot with a data table, before each of its
    // rows, so a test may change CurrentDate or OwnerObject without restoring it for the next one.
    void init() { resetLedgerValues(); }
    // Runs after a failed test too, so the module and its connection do not live on into the next
    // test.
    void cleanup() { dm_.reset(); }

    // A colleague's posting, through a server, sets BalancesChanged here: the ledger's triggers
    // post an event that the data module hears; a posting rolled back posts nothing.
    void colleaguePostingSetsBalancesChanged() {
        // The reason is empty when a server can be started. Where there is none the test is
        // skipped and not failed, because the remaining tests need no server.
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        // Declared before the connections, so it is destroyed after them on every way out of the
        // test, a failed check included.
        FirebirdServer server;
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString path = demoOnServer(server);
        QVERIFY(!path.isEmpty());

        // The module connects through the server, like a workstation, so connect(), which opens
        // the file itself, is not used. No data set is opened here: the connection alone is enough
        // to hear the event.
        TDM1 dm;
        dm.Vesk->SetAliasName(QString());
        dm.Vesk->SetParams({"SERVER NAME=" + server.databaseName(path)});
        dm.Vesk->Open(server.user(), server.password());
        Database colleague;
        colleague.SetParams({"SERVER NAME=" + server.databaseName(path)});
        colleague.Open(server.user(), server.password());
        QTest::qWait(300);  // the first answer of the event request has come
        // Cleared after the wait and not before it, so that whatever the first answer brings does
        // not count as the colleague's posting.
        BalancesChanged = false;

        // The new row copies date, accounts and document from an existing one and changes the
        // amount to 1. It therefore refers to rows that exist, without a key written into the
        // test.
        const QString posting = QStringLiteral(
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
            "SELECT FIRST 1 TRDATE, DEBET, CREDIT, 1, DOCUMENT FROM TRANSACT");
        // The same statement is run twice, first rolled back and then committed, so the commit is
        // the one difference between the two results. Firebird delivers an event when the
        // transaction that posted it commits.
        colleague.StartTransaction();
        TestData::Exec(colleague, posting);
        colleague.Rollback();
        // That something does not happen cannot be waited for, so half a second is given for a
        // wrong event to arrive. The wait runs the event loop; a plain sleep would not let a
        // queued event through.
        QTest::qWait(500);
        QVERIFY(!BalancesChanged);

        TestData::Exec(colleague, posting);  // in a transaction of its own, committed
        // Polls while the event loop runs and goes on as soon as the flag is set. The ten seconds
        // are an upper limit for a slow machine, not a delay.
        QTRY_VERIFY_WITH_TIMEOUT(BalancesChanged, 10000);
        dm.Vesk->Close();
    }

    // A committed change of the chart, by another workstation, posts VESK_ACCOUNT (and not the
    // transactions' event) once per transaction; a change rolled back posts nothing.
    void colleagueAccountChangePostsItsEvent() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        FirebirdServer server;
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString path = demoOnServer(server);
        QVERIFY(!path.isEmpty());

        // A bare connection takes the place of the data module, because the test needs the names
        // of the events and how often they come, which the flag BalancesChanged does not tell.
        Database listening;
        listening.SetParams({"SERVER NAME=" + server.databaseName(path)});
        // Both names are asked for, so that a change of the chart that also posted the
        // transactions' event would appear in the list as an extra entry. The names are set before
        // the connection is opened.
        listening.SetEventNames({"VESK_TRANSACT", "VESK_ACCOUNT"});
        listening.Open(server.user(), server.password());
        QStringList heard;
        QObject::connect(&listening, &Database::EventPosted, this,
                         [&heard](const QString& name, int) { heard << name; });
        Database colleague;
        colleague.SetParams({"SERVER NAME=" + server.databaseName(path)});
        colleague.Open(server.user(), server.password());
        QTest::qWait(300);  // the first answer of the event request has come
        heard.clear();

        colleague.StartTransaction();
        // An update of an existing account inside an explicit transaction. After the rollback the
        // list must still be empty, so here too a fixed wait is needed.
        TestData::Exec(colleague, "UPDATE ACCOUNT SET NAME = 'Черновик' WHERE ACCOUNT = 5100");
        colleague.Rollback();
        QTest::qWait(500);
        QCOMPARE(heard, QStringList());

        // The statements build on one another: 5199 is made as a sub-account of 5100 with that
        // account's division and types, then renamed, then deleted. Together they cover insert,
        // update and delete and leave the chart as it was.
        for (const char* change :
             {"INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
              "SELECT 5199, 5100, 'Специальный счет', DIVISION, BALTYPE, ACCTYPE, ACCTYPE1 FROM "
              "ACCOUNT WHERE ACCOUNT = 5100",
              "UPDATE ACCOUNT SET NAME = 'Специальный счет в банке' WHERE ACCOUNT = 5199",
              "DELETE FROM ACCOUNT WHERE ACCOUNT = 5199"}) {
            // Cleared before each change, so every statement is judged by its own events alone.
            heard.clear();
            TestData::Exec(colleague, QString::fromUtf8(change));  // committed
            QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 10000);
            QTest::qWait(300);  // nothing else is on its way
            // Comparing the whole list checks the number as well as the name: a second
            // VESK_ACCOUNT or a VESK_TRANSACT that came during the extra wait would make it
            // longer.
            QCOMPARE(heard, QStringList{"VESK_ACCOUNT"});
        }
        // Closed while the list that the lambda fills still exists.
        listening.Close();
    }

    // Looks at a module as the constructor leaves it, with no connection and no opening: the state
    // that code before the opening of a ledger can count on.
    void createdClosedAndLinked() {
        TDM1 dm;
        // The constructor itself sets the global pointer, so code that goes through DM1 reaches
        // the module made last, here the local one.
        QCOMPARE(DM1, &dm);
        // The registered profile is the default of a new module. This is why connect() and the
        // server tests clear the alias name before they connect to a file of their own.
        QCOMPARE(dm.Vesk->AliasName(), QString("IBTest"));
        QCOMPARE(dm.Vesk->Param("USER NAME"), QString("dbadmin"));
        QVERIFY(!dm.Vesk->Connected());
        // The data sets are found as children and not listed, so one that is added later is
        // checked too: it must start closed and belong to this module's database.
        for (TDataSet* ds : dm.findChildren<TDataSet*>()) {
            QVERIFY2(!ds->Active(), qPrintable(ds->Name()));
            QCOMPARE(ds->GetDatabase(), dm.Vesk);
        }
        QCOMPARE(dm.DSAccount->DataSet(), static_cast<TDataSet*>(dm.Account));
        QCOMPARE(dm.DSListAcc->DataSet(), static_cast<TDataSet*>(dm.ListAcc));
        QVERIFY(!dm.DSAccount->AutoEdit());
        QVERIFY(!dm.DSListAcc->AutoEdit());
        QCOMPARE(dm.FromObject->MacroByName("w").AsString(), QString("0=0"));
        QCOMPARE(dm.Objects->ParamByName("IsCompany").AsString(), QString("1"));
        QVERIFY(dm.Objects->ParamByName("Group").IsNull());
        // The list sets DocType, Period and Blank apart, which the program only reads, from
        // Account and Transact, which it edits. MaxNum is read in one direction, which is enough
        // to fetch a single number.
        QVERIFY(dm.MaxNum->UniDirectional());
        QVERIFY(dm.DocType->ReadOnly() && dm.Period->ReadOnly() && dm.Blank->ReadOnly());
        QVERIFY(!dm.Account->ReadOnly() && !dm.Transact->ReadOnly());
        // A literal comparison, down to the space before the line break. The order by date matters
        // elsewhere: signalColumns takes the first record of QTran to be the earliest entry.
        QCOMPARE(dm.QTran->SQL(),
                 QString("SELECT * FROM Transact WHERE Document=:DocID \nORDER BY TrDate, TrID"));
    }

    // Every binding of the ledger's event table is made, and no data set event beyond it.
    void eventBindings() {
        TDM1 dm;
        using Events = QMap<QString, TDataSet::Event TDataSet::*>;
        // Maps each event's name to a pointer to the member, so that one loop can read any event
        // of any data set. With 16 events and 23 data sets it makes 368 checks.
        const Events events{
            {"BeforeOpen", &TDataSet::BeforeOpen},     {"AfterOpen", &TDataSet::AfterOpen},
            {"BeforeClose", &TDataSet::BeforeClose},   {"AfterClose", &TDataSet::AfterClose},
            {"BeforeInsert", &TDataSet::BeforeInsert}, {"AfterInsert", &TDataSet::AfterInsert},
            {"OnNewRecord", &TDataSet::OnNewRecord},   {"BeforeEdit", &TDataSet::BeforeEdit},
            {"AfterEdit", &TDataSet::AfterEdit},       {"BeforePost", &TDataSet::BeforePost},
            {"AfterPost", &TDataSet::AfterPost},       {"BeforeCancel", &TDataSet::BeforeCancel},
            {"AfterCancel", &TDataSet::AfterCancel},   {"BeforeDelete", &TDataSet::BeforeDelete},
            {"AfterDelete", &TDataSet::AfterDelete},   {"OnCalcFields", &TDataSet::OnCalcFields}};
        // The events that must have a handler. A data set that is not listed, such as Blank, gets
        // an empty list from value(), so a handler found on any of its events fails the test. A
        // new binding has to be added here.
        const QMap<QString, QStringList> bound{
            {"Account",
             {"BeforeInsert", "OnNewRecord", "AfterInsert", "AfterEdit", "BeforeEdit",
              "BeforeDelete", "AfterDelete"}},
            {"GridAcc", {"AfterEdit"}},
            {"Division", {"OnNewRecord", "AfterInsert", "AfterEdit", "AfterDelete"}},
            {"Transact",
             {"OnNewRecord", "AfterInsert", "AfterEdit", "AfterDelete", "OnCalcFields"}},
            {"QTran", {"OnNewRecord", "AfterInsert", "AfterEdit", "AfterDelete", "OnCalcFields"}},
            // BeforePost and AfterPost: a number left to the server (the proposal untouched).
            {"Document",
             {"OnNewRecord", "AfterInsert", "AfterEdit", "BeforePost", "AfterPost",
              "OnCalcFields"}},
            {"QDoc", {"BeforeEdit", "AfterEdit"}},
        };
        // The number guards the table above: a data set added without any binding would pass the
        // loop, and this makes the maintainer look at the table again.
        QCOMPARE(dm.findChildren<TDataSet*>().size(), 23);
        for (TDataSet* ds : dm.findChildren<TDataSet*>()) {
            for (auto e = events.begin(); e != events.end(); ++e) {
                const bool expected = bound.value(ds->Name()).contains(e.key());
                // A conversion to bool tells whether a handler is set, not which one. What the
                // handlers do is left to the tests below.
                QVERIFY2(bool(ds->*e.value()) == expected, qPrintable(ds->Name() + "." + e.key()));
            }
        }
        // Vesk is a database and not a data set, so the loop above does not reach its event.
        QVERIFY(bool(dm.Vesk->AfterConnect));

        // Field handlers: display texts and the account change handlers.
        const QList<std::pair<QString, QString>> texts{
            {"Account", "ACCOUNT"},  {"GridAcc", "ACCOUNT"},     {"GridAcc", "TYPE"},
            {"Transact", "DEBET"},   {"Transact", "CREDIT"},     {"QTran", "DEBET"},
            {"QTran", "CREDIT"},     {"Division", "DIVID"},      {"Division", "TYPE"},
            {"Document", "FROMOBJ"}, {"Document", "THROUGHOBJ"}, {"Document", "TOOBJ"},
            {"QDoc", "FROMOBJ"},     {"QDoc", "THROUGHOBJ"},     {"QDoc", "TOOBJ"}};
        // The pointer is tested first in the same condition, so a wrong data set name fails with
        // the name in the message and not with a crash. The structured names cover the fields
        // whose text is made by a handler.
        for (const auto& [set, field] : texts) {
            TDataSet* ds = dm.findChild<TDataSet*>(set);
            QVERIFY2(ds && bool(ds->FieldByName(field)->OnGetText), qPrintable(set + "." + field));
        }
        for (TDataSet* ds :
             {static_cast<TDataSet*>(dm.Transact), static_cast<TDataSet*>(dm.QTran)}) {
            // These handlers fill DBBALTYPE and CRBALTYPE from the chosen account;
            // balanceChangeCodes tries them out. Both data sets need them, because an entry can be
            // edited in the table or in the query of one document.
            QVERIFY(bool(ds->FieldByName("DEBET")->OnChange));
            QVERIFY(bool(ds->FieldByName("CREDIT")->OnChange));
        }
    }

    void openingOpensInOrderAndReadsTheLedgerValues() {
        // Besides the data sets, this checks the globals that the opening fills: the period, the
        // owner with its chiefs, and the two account formats.
        TDM1* dm = openDemo();
        for (TDataSet* ds :
             {static_cast<TDataSet*>(dm->Account), static_cast<TDataSet*>(dm->GridAcc),
              static_cast<TDataSet*>(dm->Division), static_cast<TDataSet*>(dm->DocType),
              static_cast<TDataSet*>(dm->Blank), static_cast<TDataSet*>(dm->Document),
              static_cast<TDataSet*>(dm->Transact), static_cast<TDataSet*>(dm->Objects),
              static_cast<TDataSet*>(dm->Period)}) {
            QVERIFY2(ds->Active(), qPrintable(ds->Name()));
        }
        // These wait for a caller. QTran and QDoc need a document and ListAcc needs its
        // conditions. Config is closed as well, since the values read from it are in the globals
        // by now.
        for (TDataSet* ds :
             {static_cast<TDataSet*>(dm->Config), static_cast<TDataSet*>(dm->QTran),
              static_cast<TDataSet*>(dm->QDoc), static_cast<TDataSet*>(dm->ListAcc),
              static_cast<TDataSet*>(dm->PayOrder), static_cast<TDataSet*>(dm->OwnerChiefs)}) {
            QVERIFY2(!ds->Active(), qPrintable(ds->Name()));
        }
        // kToday, 15 May, lies in the second quarter, so the period runs from 1 April to 30 June.
        QCOMPARE(CurrentPeriod.StartDate, kPeriodStart);
        QCOMPARE(CurrentPeriod.EndDate, QDate(2026, 6, 30));
        QCOMPARE(CurrentPeriodName, QString("II квартал 2026 г."));
        QVERIFY(!InitialBalanceMode);
        // The owner's key is given by the file and is compared with the file; the names that go
        // with it are fixed texts of the demo.
        QCOMPARE(OwnerObject, scalar("SELECT OWNER FROM CONFIG"));
        QCOMPARE(OwnerFullName, QString("Общество с ограниченной ответственностью «Веста»"));
        QCOMPARE(ChiefShortName, QString("Иванов И. И."));
        QCOMPARE(MainAccShortName, QString("Петрова М. С."));
        QCOMPARE(BalanceFormat.AccSize, 2);
        QCOMPARE(OffBalanceFormat.SubSize, 2);
        // The filter has a lower bound and no upper one: it keeps 1 April and everything later, a
        // date after 30 June included. The tables must carry the very same text and have it
        // switched on, because a filter that is set but not switched on hides nothing.
        QCOMPARE(TransactPeriodFilter, QString("TRDATE>='2026-04-01'"));
        QCOMPARE(DocumentPeriodFilter, QString("DOCDATE>='2026-04-01'"));
        QCOMPARE(dm->Transact->Filter(), TransactPeriodFilter);
        QCOMPARE(dm->Document->Filter(), DocumentPeriodFilter);
        QVERIFY(dm->Transact->Filtered() && dm->Document->Filtered());
    }

    // Creation on a connected ledger: the account columns, the sign pictures, the hint.
    void creationFinishesAnOpenLedger() {
        // Loaded before DM1Create(), which fills ImageList2. The scope guard unloads the library
        // on every way out, a failed check included.
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        auto unload = qScopeGuard([library] { FreeResourceLibrary(library); });
        TDM1* dm = connect(demo_);
        QCOMPARE(dm->ImageList2.count(), 0);
        dm->OpenLedgerDataSets();
        // The opening does not touch the column widths, so 20 is still the value from the
        // constructor. DM1Create() then applies the formats: 3 for the account, 2 for the
        // sub-account and 3 more give 8.
        QCOMPARE(dm->Transact->FieldByName("DEBET")->DisplayWidth(), 20);
        dm->DM1Create();
        QCOMPARE(dm->Transact->FieldByName("DEBET")->DisplayWidth(), 8);
        QCOMPARE(dm->GridAcc->FieldByName("LASTDBBALANCE")->DisplayLabel(),
                 QString("Абс. сальдо (Дт)"));
        QCOMPARE(dm->ImageList2.width(), 12);
        // Three pictures are loaded, so 2 is the last valid index, and a picture at that place
        // shows that the list was filled to its end.
        QCOMPARE(dm->ImageList2.count(), 3);
        QVERIFY(!dm->ImageList2.pixmap(2).isNull());
        // Not connected: nothing but the opening is tried.
        TDM1* closed = connect(demo_);
        // The new module has replaced the first one, so dm is no longer valid from here on. The
        // connection is opened and closed again, so that DM1Create() finds a module that is not
        // connected; the pictures and the widths then stay as constructed.
        closed->Vesk->Close();
        closed->DM1Create();
        QCOMPARE(closed->ImageList2.count(), 0);
        QCOMPARE(closed->Transact->FieldByName("DEBET")->DisplayWidth(), 20);
    }

    void fieldsInOrder_data() {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QStringList>("fields");
        // Transact and QTran have the same fields in the same order, so they share one list; the
        // four party lists share the next one.
        const QStringList transactions = {"Signal", "FACTOR",    "TRID",      "TRDATE", "DEBET",
                                          "CREDIT", "DBBALTYPE", "CRBALTYPE", "AMOUNT", "DOCUMENT"};
        const QStringList parties = {"NAME", "OBJID", "OBJTYPE"};
        QStringList docType = {"DOCTID", "NAME", "REPORT", "NUMCOPIES"};
        // Each of the three parties has the same seven columns, from FROMENABLED to TODEPART,
        // which makes 21 names. With the 4 before and the 5 after them DocType has 30 fields.
        for (const QString p : {"FROM", "THROUGH", "TO"}) {
            docType << p + "ENABLED" << p + "NECESSARY" << p + "CAT" << p + "OWNER" << p + "COMP"
                    << p + "MAN" << p + "DEPART";
        }
        docType << "NUMBERMASK"
                << "LASTNUMBER"
                << "DEBET"
                << "CREDIT"
                << "ADT";
        QTest::newRow("Account") << "Account"
                                 << QStringList{"ENABLED",       "ACCOUNT",    "ONLYACC",
                                                "NAME",          "DIVISION",   "INOUTCOME",
                                                "BALTYPE",       "BALTYPE1",   "INITDBBALANCE",
                                                "INITCRBALANCE", "DBBALANCE1", "CRBALANCE1",
                                                "DBBALANCE2",    "CRBALANCE2", "LASTDBBALANCE",
                                                "LASTCRBALANCE", "ACCTYPE",    "ACCTYPE1",
                                                "REGACC"};
        QTest::newRow("Transact") << "Transact" << transactions;
        QTest::newRow("QTran") << "QTran" << transactions;
        QTest::newRow("Division") << "Division"
                                  << QStringList{"DIVID", "TYPE", "DIVNUMBER", "NAME"};
        QTest::newRow("Document") << "Document"
                                  << QStringList{"Signal",     "DOCID",   "TYPE",     "TypeLookup",
                                                 "NUMBER",     "DOCDATE", "AMOUNT",   "FROMOBJ",
                                                 "THROUGHOBJ", "TOOBJ",   "DESCRIPT", "MODULE"};
        // The fields of Document without Signal: the query of one document has no such column.
        QTest::newRow("QDoc") << "QDoc"
                              << QStringList{"DOCID",   "TYPE",     "TypeLookup", "NUMBER",
                                             "DOCDATE", "AMOUNT",   "FROMOBJ",    "THROUGHOBJ",
                                             "TOOBJ",   "DESCRIPT", "MODULE"};
        QTest::newRow("DocType") << "DocType" << docType;
        QTest::newRow("Period") << "Period" << QStringList{"PERID", "ONDAY",    "NAME",
                                                           "NAME1", "REPDATE1", "REPDATE2"};
        QTest::newRow("TypeBankPay") << "TypeBankPay" << QStringList{"TBPID", "NAME", "ISDEFAULT"};
        // Names in mixed case, such as FBAStr or TypePayStr, are fields the program adds to show
        // the name behind a key. Those in capitals are columns of the file.
        QTest::newRow("PayOrder") << "PayOrder"
                                  << QStringList{"DOCID",      "FROMBANKACC", "FBAStr",
                                                 "TOBANKACC",  "TBAStr",      "TYPEPAY",
                                                 "TypePayStr", "TYPEOPER",    "DATEPAY",
                                                 "QUEUEPAY"};
        QTest::newRow("Blank") << "Blank" << QStringList{"BLANKID", "DOCTID", "NAME", "BODY"};
        QTest::newRow("GridAcc") << "GridAcc"
                                 << QStringList{"ENABLED",      "ACCOUNT",    "NUMSUBACC",
                                                "NAME",         "ONLYACC",    "DIVISION",
                                                "TYPE",         "DBBALANCE1", "CRBALANCE1",
                                                "DBBALANCE2",   "CRBALANCE2", "LASTDBBALANCE",
                                                "LASTCRBALANCE"};
        QTest::newRow("Objects") << "Objects" << parties;
        QTest::newRow("FromObject") << "FromObject" << parties;
        QTest::newRow("ThroughObject") << "ThroughObject" << parties;
        QTest::newRow("ToObject") << "ToObject" << parties;
        QTest::newRow("ListAcc") << "ListAcc" << QStringList{"ACCOUNT", "FULLNAME"};
        QTest::newRow("ListBankAccs") << "ListBankAccs" << QStringList{"BANKACC", "FULLNAME"};
        QTest::newRow("FromBankAcc") << "FromBankAcc" << QStringList{"BANKACC", "FULLNAME"};
        QTest::newRow("OwnerChiefs") << "OwnerChiefs" << QStringList{"CHIEF", "MAINACC"};
    }
    // Every data set opens (with its parameters set) and has the fields in their order.
    void fieldsInOrder() {
        QFETCH(QString, dataSet);
        QFETCH(QStringList, fields);
        TDM1* dm = openDemo();
        // The parameters are set for every row of the table, though a row opens just one of these
        // queries; setting a parameter on a query that stays closed changes nothing in the result.
        // The key is checked first, so a demo without such a document fails here and not as an
        // empty list.
        const QVariant doc = scalar(
            "SELECT FIRST 1 D.DOCID FROM DOCUMENT D WHERE EXISTS (SELECT 1 FROM PAYORDER P "
            "WHERE P.DOCID = D.DOCID) AND D.DOCDATE >= ?",
            {kPeriodStart});
        QVERIFY(doc.isValid());
        dm->QTran->ParamByName("DocID").SetValue(doc);
        dm->QDoc->ParamByName("Document").SetValue(doc);
        // Both queries take the object whose bank accounts are wanted and a date. The organisation
        // that keeps the ledger is used, and the date is the demo's today.
        for (TQuery* accounts : {dm->ListBankAccs, dm->FromBankAcc}) {
            accounts->ParamByName("Object").SetValue(OwnerObject);
            accounts->ParamByName("CurDate").SetValue(kToday);
        }
        dm->OwnerChiefs->ParamByName("Owner").SetValue(OwnerObject);
        if (dataSet == "ListAcc") {
            // Called with no conditions at all, so the list holds rows whatever accounts the demo
            // has.
            dm->OpenAccountList({});
        } else if (dataSet.endsWith("Object") && dataSet != "Objects") {
            // The index starts at 0 and the slots at 1, hence the addition below: ThroughObject
            // has index 1 and is asked for as slot 2.
            const int slot =
                QStringList{"FromObject", "ThroughObject", "ToObject"}.indexOf(dataSet);
            // The values differ from those the list of all parties was opened with. With equal
            // values OpenPartyList() would return Objects and not the query of the slot, as
            // partyLists shows.
            QCOMPARE(dm->OpenPartyList(slot + 1, {QString("1"), QString("0"), QString("0"),
                                                  QVariant(), QString("0")}),
                     dm->findChild<TQuery*>(dataSet));
        }
        TDataSet* ds = findDataSet(dataSet);
        // Needed for the sets that the opening leaves closed, such as QTran or PayOrder. The
        // others are open already.
        ds->Open();
        QVERIFY(ds->Active());
        QCOMPARE(fieldNames(ds), fields);
        // Blank has to open with its fields, but it may be without rows. For the other sets an
        // empty result would mean that the parameters were not taken.
        if (dataSet != "Blank") {
            QVERIFY2(!ds->IsEmpty(), "the demo ledger has rows for every list");
        }
    }

    void fieldProperties_data() {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("required");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("money");
        const int left = int(TAlignment::taLeftJustify), right = int(TAlignment::taRightJustify),
                  centre = int(TAlignment::taCenter);
        // Account columns are 3 + 2 + 3 = 8 wide in the demo's configuration (off-balance 3 + 2).
        QTest::newRow("Account.ENABLED") << "Account"
                                         << "ENABLED"
                                         << " " << 2 << true << false << 0 << left << false;
        QTest::newRow("Account.ACCOUNT") << "Account"
                                         << "ACCOUNT"
                                         << "Номер" << 8 << true << false << 0 << centre << false;
        QTest::newRow("Account.NAME")
            << "Account"
            << "NAME"
            << "Наименование" << 80 << false << true << 0 << left << false;
        QTest::newRow("Account.DIVISION") << "Account"
                                          << "DIVISION"
                                          << "Раздел" << 11 << false << true << 0 << right << false;
        // A label equal to the field's name means that none was given. The field is hidden, so the
        // name does not reach a grid.
        QTest::newRow("Account.INITDBBALANCE")
            << "Account"
            << "INITDBBALANCE"
            << "INITDBBALANCE" << 18 << false << false << 0 << right << true;
        QTest::newRow("Account.DBBALANCE1")
            << "Account"
            << "DBBALANCE1"
            << "Вх. сальдо (Дт)" << 18 << true << false << 0 << right << true;
        QTest::newRow("Account.LASTCRBALANCE")
            << "Account"
            << "LASTCRBALANCE"
            << "Абс. сальдо (Кт)" << 18 << true << false << 0 << right << true;
        QTest::newRow("Account.ACCTYPE1") << "Account"
                                          << "ACCTYPE1"
                                          << "ACCTYPE1" << 1 << false << true << 0 << left << false;
        QTest::newRow("Transact.Signal") << "Transact"
                                         << "Signal"
                                         << " " << 2 << true << false << 0 << left << false;
        QTest::newRow("Transact.FACTOR") << "Transact"
                                         << "FACTOR"
                                         << "Знак" << 3 << false << true << 0 << right << false;
        QTest::newRow("Transact.TRDATE") << "Transact"
                                         << "TRDATE"
                                         << "Дата" << 10 << true << true << 0 << left << false;
        // The width comes from the configuration and not from the constructor, so a change of the
        // demo's account sizes changes this row and the other account columns.
        QTest::newRow("Transact.DEBET") << "Transact"
                                        << "DEBET"
                                        << "Дебет" << 8 << true << true << 0 << centre << false;
        QTest::newRow("Transact.CREDIT") << "Transact"
                                         << "CREDIT"
                                         << "Кредит" << 8 << true << true << 0 << centre << false;
        QTest::newRow("Transact.DBBALTYPE")
            << "Transact"
            << "DBBALTYPE"
            << "Изменение сальдо Дт" << 1 << false << false << 1 << left << false;
        QTest::newRow("Transact.AMOUNT") << "Transact"
                                         << "AMOUNT"
                                         << "Сумма" << 18 << true << true << 0 << right << true;
        // Each data set has its own set-up for the same column: FACTOR is hidden and 3 wide in
        // Transact, but shown and 4 wide here. A change to one does not reach the other, and a
        // grid column usually has to be changed in both.
        QTest::newRow("QTran.FACTOR") << "QTran"
                                      << "FACTOR"
                                      << "Знак" << 4 << true << true << 0 << right << false;
        QTest::newRow("QTran.CREDIT") << "QTran"
                                      << "CREDIT"
                                      << "Кредит" << 8 << true << false << 0 << centre << false;
        QTest::newRow("QTran.AMOUNT") << "QTran"
                                      << "AMOUNT"
                                      << "Сумма" << 16 << true << false << 0 << right << true;
        QTest::newRow("QTran.DOCUMENT")
            << "QTran"
            << "DOCUMENT"
            << "DOCUMENT" << 11 << false << false << 1 << right << false;
        // DIVID and DIVNUMBER have the same label. DIVID is hidden and tagged 1, so a user meets
        // one column of that name.
        QTest::newRow("Division.DIVID") << "Division"
                                        << "DIVID"
                                        << "Номер" << 3 << false << false << 1 << left << false;
        QTest::newRow("Division.TYPE") << "Division"
                                       << "TYPE"
                                       << "Тип" << 7 << true << true << 0 << centre << false;
        QTest::newRow("Division.DIVNUMBER") << "Division"
                                            << "DIVNUMBER"
                                            << "Номер" << 4 << true << true << 0 << centre << false;
        QTest::newRow("Division.NAME")
            << "Division"
            << "NAME"
            << "Наименование" << 80 << true << true << 0 << left << false;
        QTest::newRow("Document.Signal") << "Document"
                                         << "Signal"
                                         << " " << 2 << true << false << 0 << left << false;
        QTest::newRow("Document.TypeLookup") << "Document"
                                             << "TypeLookup"
                                             << "Тип" << 25 << true << false << 0 << left << false;
        QTest::newRow("Document.NUMBER") << "Document"
                                         << "NUMBER"
                                         << "Номер" << 6 << true << true << 0 << centre << false;
        QTest::newRow("Document.AMOUNT") << "Document"
                                         << "AMOUNT"
                                         << "Сумма" << 15 << true << false << 0 << right << true;
        QTest::newRow("Document.FROMOBJ")
            << "Document"
            << "FROMOBJ"
            << "От кого" << 11 << false << false << 0 << right << false;
        QTest::newRow("Document.DESCRIPT")
            << "Document"
            << "DESCRIPT"
            << "Примечания" << 10 << false << false << 1 << left << false;
        QTest::newRow("QDoc.TypeLookup") << "QDoc"
                                         << "TypeLookup"
                                         << "Тип" << 20 << true << false << 0 << left << false;
        QTest::newRow("QDoc.NUMBER") << "QDoc"
                                     << "NUMBER"
                                     << "Номер" << 10 << true << true << 0 << left << false;
        QTest::newRow("QDoc.AMOUNT") << "QDoc"
                                     << "AMOUNT"
                                     << "Сумма" << 18 << true << false << 0 << right << true;
        QTest::newRow("QDoc.MODULE") << "QDoc"
                                     << "MODULE"
                                     << "MODULE" << 1 << true << false << 0 << left << false;
        QTest::newRow("DocType.NAME") << "DocType"
                                      << "NAME"
                                      << "Наименование" << 80 << true << true << 0 << left << false;
        QTest::newRow("DocType.TOCAT") << "DocType"
                                       << "TOCAT"
                                       << "TOCAT" << 11 << false << false << 0 << right << false;
        QTest::newRow("Period.ONDAY") << "Period"
                                      << "ONDAY"
                                      << "Тип" << 7 << true << true << 0 << centre << false;
        QTest::newRow("Period.NAME") << "Period"
                                     << "NAME"
                                     << "Наименование" << 35 << true << true << 0 << left << false;
        QTest::newRow("Period.NAME1")
            << "Period"
            << "NAME1"
            << "Название в заголовке отчетов" << 80 << false << true << 0 << left << false;
        QTest::newRow("Period.REPDATE1") << "Period"
                                         << "REPDATE1"
                                         << "C" << 10 << true << true << 0 << left << false;
        QTest::newRow("TypeBankPay.ISDEFAULT")
            << "TypeBankPay"
            << "ISDEFAULT"
            << "ISDEFAULT" << 1 << false << true << 0 << left << false;
        // Named in Russian: a refused value's message names the field.
        QTest::newRow("PayOrder.TOBANKACC")
            << "PayOrder"
            << "TOBANKACC"
            << "Счет получателя" << 11 << true << true << 0 << right << false;
        QTest::newRow("PayOrder.QUEUEPAY")
            << "PayOrder"
            << "QUEUEPAY"
            << "Очередность платежа" << 6 << true << false << 0 << right << false;
        // Sized by the configuration: the larger account part, the larger sub-account part.
        QTest::newRow("GridAcc.ACCOUNT") << "GridAcc"
                                         << "ACCOUNT"
                                         << "Номер" << 3 << true << false << 0 << centre << false;
        // In the demo the larger account part is max(2, 3) = 3, used in the row above, and the
        // larger sub-account part is max(2, 2) = 2, used here.
        QTest::newRow("GridAcc.NUMSUBACC") << "GridAcc"
                                           << "NUMSUBACC"
                                           << "С/с" << 2 << true << false << 0 << centre << false;
        QTest::newRow("GridAcc.TYPE") << "GridAcc"
                                      << "TYPE"
                                      << "TYPE" << 100 << false << false << 1 << left << false;
        // The balance labels are those of the table.
        QTest::newRow("GridAcc.DBBALANCE1")
            << "GridAcc"
            << "DBBALANCE1"
            << "Вх. сальдо (Дт)" << 18 << true << false << 0 << right << true;
        QTest::newRow("GridAcc.LASTCRBALANCE")
            << "GridAcc"
            << "LASTCRBALANCE"
            << "Абс. сальдо (Кт)" << 18 << true << false << 0 << right << true;
        QTest::newRow("Objects.NAME")
            << "Objects"
            << "NAME"
            << "Наименование" << 200 << true << false << 0 << left << false;
        QTest::newRow("Objects.OBJID") << "Objects"
                                       << "OBJID"
                                       << "OBJID" << 11 << false << false << 0 << right << false;
    }
    void fieldProperties() {
        QFETCH(QString, dataSet);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(int, width);
        QFETCH(bool, visible);
        QFETCH(bool, required);
        QFETCH(int, tag);
        QFETCH(int, alignment);
        QFETCH(bool, money);
        // The ledger is opened because the widths of the account columns depend on its
        // configuration. The data set of the row need not be open itself: PayOrder stays closed
        // here and has its fields all the same.
        openDemo();
        const TField* f = findDataSet(dataSet)->FieldByName(field);
        QCOMPARE(f->FieldName(), field);
        QCOMPARE(f->DisplayLabel(), label);
        QCOMPARE(f->DisplayWidth(), width);
        QCOMPARE(f->Visible(), visible);
        QCOMPARE(f->Required(), required);
        QCOMPARE(f->Tag(), tag);
        QCOMPARE(int(f->Alignment()), alignment);
        QCOMPARE(f->Currency(), money);
    }

    // No ledger is opened, so what is checked here comes from the constructor and is the same for
    // every file.
    void kindsOfFields() {
        TDM1 dm;
        QCOMPARE(dm.Transact->FieldByName("Signal")->FieldKind(), TFieldKind::fkCalculated);
        // The two Signal fields are declared separately and differ in size: 3 characters in
        // Transact, 1 in Document.
        QCOMPARE(dm.Transact->FieldByName("Signal")->Size(), 3);
        QCOMPARE(dm.Document->FieldByName("Signal")->Size(), 1);
        QCOMPARE(dm.Transact->FieldByName("FACTOR")->DataType(), TFieldType::ftSmallint);
        QCOMPARE(dm.Document->FieldByName("DESCRIPT")->DataType(), TFieldType::ftMemo);
        QCOMPARE(dm.Account->FieldByName("NAME")->Size(), 80);
        const TField* lookup = dm.PayOrder->FieldByName("TBAStr");
        QCOMPARE(lookup->FieldKind(), TFieldKind::fkLookup);
        QCOMPARE(lookup->Size(), 200);
        // The two bank account columns look into two different queries. Each query has its own
        // Object parameter, so the accounts of payer and payee can be listed side by side; one
        // shared query could hold the accounts of one of them at a time.
        QCOMPARE(lookup->LookupDataSet(), static_cast<TDataSet*>(dm.ListBankAccs));
        QCOMPARE(dm.PayOrder->FieldByName("FBAStr")->LookupDataSet(),
                 static_cast<TDataSet*>(dm.FromBankAcc));
        QCOMPARE(dm.PayOrder->FieldByName("TypePayStr")->LookupKeyFields(), QString("TBPID"));
        // Two required digits, so 1 is shown as 01.
        QCOMPARE(dm.PayOrder->FieldByName("TYPEOPER")->DisplayFormat(), QString("00"));
        QCOMPARE(dm.QDoc->FieldByName("TypeLookup")->LookupDataSet(),
                 static_cast<TDataSet*>(dm.DocType));
    }

    // Every money column of the ledger reaches its field exactly, four decimals, never through a
    // double: the amounts of transactions and documents, the accounts' initial balances,
    // balances and turnovers, the accounts grid's balances; and every other field of the data
    // module on a NUMERIC column is exact too.
    void everyMoneyFieldIsExact() {
        TDM1* dm = openDemo();
        // The document of a transaction on view, so QTran is sure to have at least that one entry.
        // The keys are set before the queries are opened, because a query reads its parameters
        // when it opens.
        const QVariant doc = dm->Transact->FieldByName("DOCUMENT")->Value();
        QVERIFY(!doc.isNull());
        dm->QTran->ParamByName("DocID").SetValue(doc);
        dm->QDoc->ParamByName("Document").SetValue(doc);
        dm->QTran->Open();
        dm->QDoc->Open();
        // The six balance columns that Account and GridAcc have in common.
        const QStringList balances = {"DBBALANCE1", "CRBALANCE1",    "DBBALANCE2",
                                      "CRBALANCE2", "LASTDBBALANCE", "LASTCRBALANCE"};
        const QList<std::pair<TDataSet*, QStringList>> money = {
            {dm->Account, QStringList{"INITDBBALANCE", "INITCRBALANCE"} + balances},
            {dm->GridAcc, balances},
            {dm->Transact, {"AMOUNT"}},
            {dm->QTran, {"AMOUNT"}},
            {dm->Document, {"AMOUNT"}},
            {dm->QDoc, {"AMOUNT"}},
        };
        // The type is checked as well as the scale: an amount that went through a double would
        // arrive as another type, even if its digits looked right.
        const auto isExact = [](const QVariant& v) {
            return v.metaType() == QMetaType::fromType<fb::ScaledNumber>() &&
                   v.value<fb::ScaledNumber>().Scale == fb::kCurrencyScale;
        };
        for (const auto& [ds, fields] : money) {
            QVERIFY2(ds->Active() && !ds->IsEmpty(), qPrintable(ds->Name()));
            for (const QString& name : fields) {
                const TField* field = ds->FieldByName(name);
                const QString where = ds->Name() + '.' + name;
                QVERIFY2(field->Currency(), qPrintable(where));
                QCOMPARE(field->ExactDecimals(), 4);
                int amounts = 0;
                // Reads from the top until 20 amounts have been seen or the set ends. Empty values
                // are allowed but not counted, so a column that starts with many of them is still
                // tried on real amounts.
                for (ds->First(); !ds->Eof() && amounts < 20; ds->Next()) {
                    QVERIFY2(field->IsNull() || isExact(field->Value()), qPrintable(where));
                    amounts += field->IsNull() ? 0 : 1;
                }
                // Without this a column that is empty in every record would pass, since the loop
                // would have had nothing to check.
                QVERIFY2(amounts > 0, qPrintable(where + " holds no amounts in the demo"));
            }
        }
        // The second pass starts from the columns and not from the list above, so a NUMERIC column
        // that was forgotten there is found. Account gives 8, GridAcc 6, and Transact, QTran,
        // Document and QDoc one each, 18 in all. QTran and QDoc count because they were opened
        // above; closed and empty sets are passed over.
        int numericFields = 0;
        for (TDataSet* ds : dm->findChildren<TDataSet*>()) {
            if (!ds->Active() || ds->IsEmpty()) {
                continue;
            }
            ds->First();
            for (const TField* field : ds->Fields()) {
                // Calculated and lookup fields have no column of their own and are left out. Here
                // the first record of each set is enough, as the question is how the field is
                // declared and read.
                if (field->FieldKind() == TFieldKind::fkData && field->Column().decimals >= 0) {
                    ++numericFields;
                    const QString where = ds->Name() + '.' + field->FieldName();
                    QVERIFY2(field->ExactDecimals() >= 0, qPrintable(where));
                    QVERIFY2(field->IsNull() || field->Value().metaType() ==
                                                    QMetaType::fromType<fb::ScaledNumber>(),
                             qPrintable(where));
                }
            }
        }
        // The eighteen money fields above are all the NUMERIC columns the data module reads.
        QCOMPARE(numericFields, 18);
    }

    // The column set-up dialog leaves out the fields tagged 1.
    void columnSetupExclusions_data() {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QStringList>("excluded");
        // The names stand in field order, since the test collects them in that order. A name too
        // many fails the comparison just as a missing one does.
        QTest::newRow("Transact") << "Transact"
                                  << QStringList{"TRID", "DBBALTYPE", "CRBALTYPE", "DOCUMENT"};
        QTest::newRow("Document") << "Document"
                                  << QStringList{"DOCID", "TYPE", "DESCRIPT", "MODULE"};
        QTest::newRow("QDoc") << "QDoc" << QStringList{};
        QTest::newRow("Division") << "Division" << QStringList{"DIVID"};
        QTest::newRow("GridAcc") << "GridAcc" << QStringList{"ONLYACC", "DIVISION", "TYPE"};
    }
    void columnSetupExclusions() {
        QFETCH(QString, dataSet);
        QFETCH(QStringList, excluded);
        // A module without a ledger is enough: the tags are set when the fields are made and do
        // not depend on the file.
        TDM1 dm;
        QStringList tagged;
        for (const TField* field : dm.findChild<TDataSet*>(dataSet)->Fields()) {
            if (field->Tag() == 1) {
                tagged.append(field->FieldName());
            }
        }
        QCOMPARE(tagged, excluded);
    }

    void periodFilters_data() {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("dateField");
        QTest::newRow("transactions") << "Transact"
                                      << "TRANSACT"
                                      << "TRDATE";
        QTest::newRow("documents") << "Document"
                                   << "DOCUMENT"
                                   << "DOCDATE";
    }
    // Nothing dated before the period start is in the table at all.
    void periodFilters() {
        QFETCH(QString, dataSet);
        QFETCH(QString, table);
        QFETCH(QString, dateField);
        openDemo();
        // The table and field names are put into the text because SQL cannot bind a name as a
        // parameter; the date is bound. The count is read through sql_, which has no filter.
        const int before =
            scalar(QString("SELECT COUNT(*) FROM %1 WHERE %2 < ?").arg(table, dateField),
                   {kPeriodStart})
                .toInt();
        const int from =
            scalar(QString("SELECT COUNT(*) FROM %1 WHERE %2 >= ?").arg(table, dateField),
                   {kPeriodStart})
                .toInt();
        // Both counts must be above zero. With nothing before the period start the filter would
        // have nothing to hide, and with nothing after it the walk below would check no record.
        QVERIFY(before > 0);
        QVERIFY(from > 0);
        TDataSet* ds = findDataSet(dataSet);
        QCOMPARE(ds->RecordCount(), from);
        ds->First();
        // The first record has the earliest date that passes the filter, which also shows that the
        // table is sorted by date. In the statement %2 stands twice and arg() replaces both
        // places.
        QCOMPARE(ds->FieldByName(dateField)->AsDateTime().date(),
                 scalar(QString("SELECT MIN(%2) FROM %1 WHERE %2 >= ?").arg(table, dateField),
                        {kPeriodStart})
                     .toDate());
        // Walks the whole set in addition to RecordCount(), so that a record let through by moving
        // to the next one would be found even if the count were right.
        int seen = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QVERIFY(ds->FieldByName(dateField)->AsDateTime().date() >= kPeriodStart);
            ++seen;
        }
        QCOMPARE(seen, from);
    }

    void accountTexts_data() {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("text");
        // A balance account is stored as the account times 100 plus the sub-account: 5100 is 51
        // with no sub-account and shows as 51, 5101 shows as 51.01, and 100 is account 1, shown as
        // 01 with its leading zero. Off-balance accounts have 100000000 added: 100000101 leaves
        // 101, which is account 1 and sub-account 1 and, with three places for the account, shows
        // as 001.01.
        QTest::newRow("account 51") << "Account"
                                    << "ACCOUNT" << 5100 << "51";
        QTest::newRow("sub-account 51.01") << "Account"
                                           << "ACCOUNT" << 5101 << "51.01";
        QTest::newRow("account 01") << "Account"
                                    << "ACCOUNT" << 100 << "01";
        QTest::newRow("off-balance 001.01") << "Account"
                                            << "ACCOUNT" << 100000101 << "001.01";
        QTest::newRow("grid 60.01") << "GridAcc"
                                    << "ACCOUNT" << 6001 << "60.01";
        QTest::newRow("debit 62.01") << "Transact"
                                     << "DEBET" << 6201 << "62.01";
        QTest::newRow("credit 90.01") << "Transact"
                                      << "CREDIT" << 9001 << "90.01";
    }
    void accountTexts() {
        QFETCH(QString, dataSet);
        QFETCH(QString, field);
        QFETCH(int, account);
        QFETCH(QString, text);
        openDemo();
        TDataSet* ds = findDataSet(dataSet);
        // Makes the record with this account current; a demo without it fails here and not at the
        // text.
        QVERIFY(ds->Locate(field, {account}));
        QCOMPARE(ds->FieldByName(field)->DisplayText(), text);
        // Text is what an editor is given. For accounts it equals the displayed text, unlike the
        // type of a division, where the editor gets the stored letter.
        QCOMPARE(ds->FieldByName(field)->Text(), text);
    }

    void emptyAccountHasNoText() {
        TDM1* dm = openDemo();
        // An off-balance entry has no credit side.
        dm->QTran->ParamByName("DocID").SetValue(
            scalar("SELECT FIRST 1 DOCUMENT FROM TRANSACT WHERE DEBET = 100000101"));
        dm->QTran->Open();
        // The record is chosen by its debit account and not by its place, as the document may have
        // other entries.
        QVERIFY(dm->QTran->Locate("DEBET", {100000101}));
        QCOMPARE(dm->QTran->FieldByName("DEBET")->DisplayText(), QString("001.01"));
        QVERIFY(dm->QTran->FieldByName("CREDIT")->IsNull());
        QCOMPARE(dm->QTran->FieldByName("CREDIT")->DisplayText(), QString());
        QCOMPARE(dm->QTran->FieldByName("CREDIT")->Text(), QString());
    }

    void divisionTexts() {
        TDM1* dm = openDemo();
        const QString name =
            scalar("SELECT NAME FROM DIVISION WHERE TYPE = 'B' AND DIVNUMBER = 5").toString();
        // Type and number are needed together, because the numbers are counted separately for each
        // type.
        QVERIFY(dm->Division->Locate("TYPE;DIVNUMBER", {QString("B"), 5}));
        // The key itself is never shown: the handler makes the text from the division's number, a
        // full stop and its name.
        QCOMPARE(dm->Division->FieldByName("DIVID")->DisplayText(), "5. " + name);
        QCOMPARE(dm->Division->FieldByName("TYPE")->DisplayText(), QString("Бал."));
        // The editor works with the stored letter, while the grid shows the short word for it.
        QCOMPARE(dm->Division->FieldByName("TYPE")->Text(), QString("B"));
        QVERIFY(dm->Division->Locate("TYPE", {QString("O")}));
        QCOMPARE(dm->Division->FieldByName("DIVID")->DisplayText(),
                 QString("1. Забалансовые счета"));
        QCOMPARE(dm->Division->FieldByName("TYPE")->DisplayText(), QString("Забал."));
        QCOMPARE(dm->Division->FieldByName("TYPE")->Text(), QString("O"));
    }

    void divisionTypeOtherThanBalanceIsOffBalance() {
        TDM1* dm = rulesOnly(openDemo());
        // With the card handlers removed the insert leaves the record in editing, so the type can
        // be changed here and then cancelled.
        dm->Division->Insert();
        TField* type = dm->Division->FieldByName("TYPE");
        QCOMPARE(type->DisplayText(), QString("Бал."));
        // Only the stored character decides, so any code but "B" reads as off-balance.
        type->SetAsString("X");
        QCOMPARE(type->DisplayText(), QString("Забал."));
        QCOMPARE(type->Text(), QString("X"));
        // A new division has no key yet, so no text.
        QCOMPARE(dm->Division->FieldByName("DIVID")->DisplayText(), QString());
        dm->Division->Cancel();
    }

    void documentTypeAndPartyNames() {
        TDM1* dm = openDemo();
        int checked = 0;
        // Forty records are enough and keep the number of queries per run small. The check after
        // the loop makes sure that the demo really had that many.
        for (dm->Document->First(); !dm->Document->Eof() && checked < 40; dm->Document->Next()) {
            const QVariant id = dm->Document->FieldByName("DOCID")->Value();
            QCOMPARE(dm->Document->FieldByName("TypeLookup")->DisplayText(),
                     scalar("SELECT T.NAME FROM DOCUMENT D JOIN DOCTYPE T ON T.DOCTID = D.TYPE "
                            "WHERE D.DOCID = ?",
                            {id})
                         .toString());
            for (const QString party : {"FROMOBJ", "THROUGHOBJ", "TOOBJ"}) {
                // The inner join finds no row when the document has no such party. scalar() then
                // gives an invalid value, and the field must show an empty text.
                const QVariant name = scalar(QString("SELECT O.NAME FROM DOCUMENT D JOIN OBJECTS O "
                                                     "ON O.OBJID = D.%1 WHERE D.DOCID = ?")
                                                 .arg(party),
                                             {id});
                QCOMPARE(dm->Document->FieldByName(party)->DisplayText(),
                         name.isValid() ? name.toString() : QString());
            }
            ++checked;
        }
        QCOMPARE(checked, 40);
        // The same names in the query of one document that has a payee.
        QVERIFY(dm->Document->Locate(
            "DOCID", {scalar("SELECT FIRST 1 DOCID FROM DOCUMENT WHERE TOOBJ IS NOT NULL AND "
                             "DOCDATE >= ? ORDER BY DOCDATE DESC, DOCID DESC",
                             {kPeriodStart})}));
        dm->QDoc->ParamByName("Document").SetValue(dm->Document->FieldByName("DOCID")->Value());
        dm->QDoc->Open();
        // Document and QDoc read the same record by different ways, one as a table and one as a
        // query with a key, and must give the same names. A document with a payee is used so that
        // the comparison is not one of two empty texts.
        QCOMPARE(dm->QDoc->FieldByName("TypeLookup")->AsString(),
                 dm->Document->FieldByName("TypeLookup")->AsString());
        QCOMPARE(dm->QDoc->FieldByName("TOOBJ")->DisplayText(),
                 dm->Document->FieldByName("TOOBJ")->DisplayText());
        QVERIFY(!dm->QDoc->FieldByName("TOOBJ")->DisplayText().isEmpty());
    }

    void requiredNameOfDivision() {
        TDM1* dm = rulesOnly(openDemo());
        const int count = scalar("SELECT COUNT(*) FROM DIVISION").toInt();
        // The type and the number are filled in for a new record, which leaves the name as the
        // required field without a value and makes the message predictable.
        dm->Division->Insert();
        const Failure f = FailureOf([&] { dm->Division->Post(); });
        QCOMPARE(f.className, QString("EDatabaseError"));
        QCOMPARE(f.message, QString("Поле «Наименование» должно иметь значение."));
        // A refused post leaves the record in the insert state, so the user can add the name and
        // post again. The count read afterwards shows that nothing reached the file.
        QCOMPARE(dm->Division->State(), TDataSetState::dsInsert);
        dm->Division->Cancel();
        QCOMPARE(scalar("SELECT COUNT(*) FROM DIVISION").toInt(), count);
    }

    void newDivisionTakesTheNextBalanceNumber() {
        TDM1* dm = rulesOnly(openDemo());
        const int maxBalance =
            scalar("SELECT MAX(DIVNUMBER) FROM DIVISION WHERE TYPE = 'B'").toInt();
        // A largest number of 1 could not be told from a fixed default of 2, so the demo must have
        // more than one balance division.
        QVERIFY(maxBalance > 1);
        dm->Division->Insert();
        QCOMPARE(dm->Division->FieldByName("DIVNUMBER")->AsInteger(), maxBalance + 1);
        QCOMPARE(dm->Division->FieldByName("TYPE")->AsString(), QString("B"));
        dm->Division->Cancel();
        // The demo has one off-balance division, so the next number is 2, whatever the balance
        // divisions have reached.
        QCOMPARE(dm->NextDivisionNumber("O"), 2);
        QVERIFY(!dm->MaxNum->Active());
        // The type must be B or O. Anything else is refused with an error that quotes the value it
        // was given.
        const Failure f = FailureOf([&] { dm->NextDivisionNumber("B' OR 1=1 --"); });
        QCOMPARE(f.className, QString("ERangeError"));
        QCOMPARE(f.message, QString("Тип раздела должен быть «B» или «O», а не «B' OR 1=1 --»."));
    }

    void firstDivisionIsNumberOne() {
        const QString path = TestLedger::FreshCopy(dir_, "empty-division.fdb");
        // The ledger is connected but not opened: the number is asked of the file directly.
        // Without divisions there is no largest number, and counting then starts at 1.
        TDM1* dm = connect(path);
        QCOMPARE(dm->NextDivisionNumber("B"), 1);
    }

    void newAccountDefaultsWithoutTheAccountsWindow() {
        TDM1* dm = rulesOnly(openDemo());
        dm->Account->Insert();
        // The number is a real 0 and not an empty value; the next check tells the two apart, since
        // AsInteger could give 0 for an empty field as well.
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 0);
        QVERIFY(!dm->Account->FieldByName("ACCOUNT")->IsNull());
        // 0 stands for an account that is not a sub-account. With an accounts tree standing on an
        // account, the new record gets that account instead, as the test of the registry shows.
        QCOMPARE(dm->Account->FieldByName("ONLYACC")->AsInteger(), 0);
        QCOMPARE(dm->Account->FieldByName("INOUTCOME")->AsString(), QString("0"));
        QCOMPARE(dm->Account->FieldByName("BALTYPE")->AsString(), QString("A"));
        QCOMPARE(dm->Account->FieldByName("BALTYPE1")->AsString(), QString("0"));
        QCOMPARE(dm->Account->FieldByName("ACCTYPE")->AsString(), QString("P"));
        QCOMPARE(dm->Account->FieldByName("ACCTYPE1")->AsString(), QString("O"));
        QCOMPARE(dm->Account->FieldByName("ENABLED")->AsString(), QString("1"));
        QCOMPARE(dm->Account->FieldByName("INITDBBALANCE")->Value(),
                 QVariant::fromValue(fb::Currency(0)));
        QCOMPARE(dm->Account->FieldByName("INITCRBALANCE")->Value(),
                 QVariant::fromValue(fb::Currency(0)));
        // The division is required but has no default, so the user has to choose one before the
        // account can be posted.
        QVERIFY(dm->Account->FieldByName("DIVISION")->IsNull());
        dm->Account->Cancel();
    }

    // The largest account number: the off-balance sizes 3 + 2 allow 100099999.
    void accountNumberLimit() {
        TDM1* dm = rulesOnly(openDemo());
        TField* account = dm->Account->FieldByName("ACCOUNT");
        // 100000000 for off-balance accounts plus 99999, the largest number of three and two
        // places, that is 999.99.
        QCOMPARE(account->MaxValue(), 100099999);
        dm->Account->Insert();
        account->SetAsInteger(100099999);
        // One more than the limit. The value is refused when it is set and not when the record is
        // posted, and the field keeps the value it had before.
        const Failure f = FailureOf([&] { account->SetAsInteger(100100000); });
        QCOMPARE(f.className, QString("EDatabaseError"));
        QCOMPARE(f.message,
                 QString("Значение 100100000 вне допустимого диапазона поля 'Номер' (от 0 до "
                         "100099999)"));
        QCOMPARE(account->AsInteger(), 100099999);
        dm->Account->Cancel();
    }

    void subAccountCountShowsADashForNone() {
        TDM1* dm = openDemo();
        TField* count = dm->GridAcc->FieldByName("NUMSUBACC");
        // The three parts of the format are for positive, negative and zero values, so zero shows
        // as a dash. The number of # signs follows the sub-account size, which is 2 here.
        QCOMPARE(count->DisplayFormat(), QString("##;;-"));
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5000}));
        QCOMPARE(count->AsInteger(), 0);
        QCOMPARE(count->DisplayText(), QString("-"));
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {6000}));
        QVERIFY(count->AsInteger() > 0);
        QCOMPARE(count->DisplayText(), QString::number(count->AsInteger()));
    }

    void balanceChangeCodes_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("debitCode");
        QTest::addColumn<QString>("creditCode");
        // For accounts of income and expense the side decides: A on the debit, P on the credit.
        // For the others the account's own type decides and both sides get the same code; an
        // active-passive account, stored as an underscore, counts as active.
        QTest::newRow("income and expense") << "INOUTCOME = '1'"
                                            << "A"
                                            << "P";
        QTest::newRow("active") << "INOUTCOME = '0' AND BALTYPE = 'A'"
                                << "A"
                                << "A";
        QTest::newRow("passive") << "INOUTCOME = '0' AND BALTYPE = 'P'"
                                 << "P"
                                 << "P";
        QTest::newRow("active-passive") << "INOUTCOME = '0' AND BALTYPE = '_'"
                                        << "A"
                                        << "A";
    }
    void balanceChangeCodes() {
        QFETCH(QString, condition);
        QFETCH(QString, debitCode);
        QFETCH(QString, creditCode);
        TDM1* dm = openDemo();
        // Off-balance accounts are left out, because choosing one would also empty the other side
        // of the entry. The condition comes from the table above and is joined to the text as it
        // stands.
        const QVariant account = scalar(
            "SELECT FIRST 1 ACCOUNT FROM ACCOUNT WHERE ACCOUNT < 100000000 AND " + condition);
        QVERIFY(account.isValid());
        TTable* t = dm->Transact;
        // The entry on which the table happens to stand is edited. Both sides are overwritten and
        // the record is cancelled at the end, so which entry it is makes no difference.
        t->Edit();
        t->FieldByName("DEBET")->SetValue(account);
        QCOMPARE(t->FieldByName("DBBALTYPE")->AsString(), debitCode);
        t->FieldByName("CREDIT")->SetValue(account);
        QCOMPARE(t->FieldByName("CRBALTYPE")->AsString(), creditCode);
        // A number that is not in the chart leaves the code empty.
        t->FieldByName("DEBET")->SetAsInteger(4242);
        QVERIFY(t->FieldByName("DBBALTYPE")->IsNull());
        // Emptying the field counts as a change too, so the handler runs and takes the code away.
        t->FieldByName("CREDIT")->Clear();
        QVERIFY(t->FieldByName("CRBALTYPE")->IsNull());
        t->Cancel();
    }

    void offBalanceSideEmptiesTheOther_data() {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("otherCode");
        QTest::newRow("off-balance debit") << "DEBET"
                                           << "CREDIT"
                                           << "CRBALTYPE";
        QTest::newRow("off-balance credit") << "CREDIT"
                                            << "DEBET"
                                            << "DBBALTYPE";
    }
    void offBalanceSideEmptiesTheOther() {
        QFETCH(QString, side);
        QFETCH(QString, other);
        QFETCH(QString, otherCode);
        TDM1* dm = openDemo();
        // Shows that the rule does not depend on QTran: that query has been given no document
        // here.
        QVERIFY(dm->QTran->ParamByName("DocID").IsNull());
        TTable* t = dm->Transact;
        QVERIFY(t->Locate("DEBET;CREDIT", {6201, 9001}));
        t->Edit();
        // The other side first gets an ordinary account, so that it has a number and a code to
        // lose. Without this an empty side at the end would prove less.
        t->FieldByName(other)->SetAsInteger(5101);
        QCOMPARE(t->FieldByName(otherCode)->AsString(), QString("A"));
        t->FieldByName(side)->SetAsInteger(100000101);
        QVERIFY(t->FieldByName(other)->IsNull());
        QVERIFY(t->FieldByName(otherCode)->IsNull());
        // The off-balance side itself keeps its number and still gets a code; the clearing applies
        // to the opposite side.
        QCOMPARE(t->FieldByName(side == "DEBET" ? "DBBALTYPE" : "CRBALTYPE")->AsString(),
                 QString("A"));
        t->Cancel();
    }

    void newDocumentAndTransactionDefaults() {
        TDM1* dm = openDemo();
        // Different from kToday, so the check of DOCDATE shows that the default is taken from
        // CurrentDate. init() puts the date back for the next test.
        CurrentDate = QDate(2026, 5, 20);
        // The type of a new document is that of the current record of DocType, so the table is
        // placed on a known type before the insert.
        QVERIFY(dm->DocType->Locate("NAME", {QString("Счет-фактура")}));
        dm->Document->Insert();
        QCOMPARE(dm->Document->FieldByName("TYPE")->Value(),
                 dm->DocType->FieldByName("DOCTID")->Value());
        QCOMPARE(dm->Document->FieldByName("TypeLookup")->AsString(), QString("Счет-фактура"));
        QCOMPARE(dm->Document->FieldByName("DOCDATE")->AsDateTime().date(), CurrentDate);
        QCOMPARE(dm->Document->FieldByName("MODULE")->AsString(), QString("S"));
        QCOMPARE(dm->Document->FieldByName("AMOUNT")->Value(),
                 QVariant::fromValue(fb::Currency(0)));
        dm->Document->Cancel();

        // Without the documents window a new transaction belongs to the document of QDoc.
        dm->Document->Last();
        const QVariant doc = dm->Document->FieldByName("DOCID")->Value();
        dm->QDoc->ParamByName("Document").SetValue(doc);
        // Opened before the insert, because the new entry takes both its document and its date
        // from the record of QDoc.
        dm->QDoc->Open();
        dm->Transact->Insert();
        QCOMPARE(dm->Transact->FieldByName("DOCUMENT")->Value(), doc);
        QCOMPARE(dm->Transact->FieldByName("TRDATE")->Value(),
                 dm->QDoc->FieldByName("DOCDATE")->Value());
        QCOMPARE(dm->Transact->FieldByName("AMOUNT")->Value(),
                 QVariant::fromValue(fb::Currency(0)));
        // A new entry counts with a plus sign: the factor is 1.
        QCOMPARE(dm->Transact->FieldByName("FACTOR")->AsInteger(), 1);
        dm->Transact->Cancel();
    }

    void signalColumns() {
        // The rows added below are committed, so they go into a copy and not into the shared demo.
        const QString path = demoCopy();
        // A document of this ledger on the period's first day with one entry on that day and
        // one on the day before; a document of another module.
        LedgerConnection db = TestLedger::Open(path);
        const int type = TestLedger::Scalar(db, "SELECT MIN(DOCTID) FROM DOCTYPE").toInt();
        // The module is added before the document that names it. Exec() returns the error text, so
        // an empty string means that the statement succeeded.
        QCOMPARE(TestLedger::Exec(db, "INSERT INTO MODULE (MODID, NAME) VALUES ('X', 'Другой')"),
                 QString());
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE, MODULE) "
                                  "VALUES (90001, ?, 'Г-1', ?, 'S')",
                                  {type, kPeriodStart}),
                 QString());
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE, MODULE) "
                                  "VALUES (90002, ?, 'Г-2', ?, 'X')",
                                  {type, kPeriodStart}),
                 QString());
        // One entry on 31 March and one on 1 April. They differ in nothing but the date, so a
        // different Signal can have no other cause.
        for (const QDate& d : {kPeriodStart.addDays(-1), kPeriodStart}) {
            QCOMPARE(TestLedger::Exec(db,
                                      "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                      "DOCUMENT) VALUES (?, 5101, 9001, 10, 90001)",
                                      {d}),
                     QString());
        }
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
                                  "VALUES (?, 5101, 9001, 10, 90002)",
                                  {kPeriodStart}),
                 QString());
        // The extra connection is closed before the data module opens the same file.
        TestLedger::Close(db);

        TDM1* dm = openDemo(path);
        // The documents' Signal: "1" from the period start on.
        for (dm->Document->First(); !dm->Document->Eof(); dm->Document->Next()) {
            QCOMPARE(dm->Document->FieldByName("Signal")->AsString(), QString("1"));
        }
        // The transactions of a document: by date, and by the module of Document's current
        // record.
        QVERIFY(dm->Document->Locate("DOCID", {90001}));
        // QTran is not limited to the period, so it shows both entries, sorted by date: first the
        // one of 31 March with 0, then the one of 1 April with 1.
        dm->QTran->ParamByName("DocID").SetAsInteger(90001);
        dm->QTran->Open();
        QCOMPARE(dm->QTran->RecordCount(), 2);
        dm->QTran->First();
        QCOMPARE(dm->QTran->FieldByName("TRDATE")->AsDateTime().date(), kPeriodStart.addDays(-1));
        QCOMPARE(dm->QTran->FieldByName("Signal")->AsString(), QString("0"));
        dm->QTran->Next();
        QCOMPARE(dm->QTran->FieldByName("Signal")->AsString(), QString("1"));

        // Transact: the module of QDoc's document decides; the entry a day early is not there.
        QVERIFY(!dm->Transact->Locate("TRDATE", {kPeriodStart.addDays(-1)}));
        QVERIFY(dm->Transact->Locate("DOCUMENT", {90001}));
        // No document is open in QDoc yet, so there is no module to judge by and Signal is 0,
        // although the date is in the period.
        QCOMPARE(dm->Transact->FieldByName("Signal")->AsString(), QString("0"));
        dm->QDoc->ParamByName("Document").SetAsInteger(90001);
        dm->QDoc->Open();
        // Opening QDoc does not by itself change the values already worked out for Transact; the
        // refresh has them calculated again. The check that follows shows that the table stays on
        // the same document.
        dm->Transact->Refresh();
        QCOMPARE(dm->Transact->FieldByName("DOCUMENT")->AsInteger(), 90001);
        QCOMPARE(dm->Transact->FieldByName("Signal")->AsString(), QString("1"));
        // Closed before the key is changed, because an open query keeps the rows of the key it was
        // opened with.
        dm->QDoc->Close();
        dm->QDoc->ParamByName("Document").SetAsInteger(90002);
        dm->QDoc->Open();
        QVERIFY(dm->Transact->Locate("DOCUMENT", {90002}));
        dm->Transact->Refresh();
        QCOMPARE(dm->Transact->FieldByName("Signal")->AsString(), QString("0"));
    }

    void accountListReopensOnlyOnChange() {
        TDM1* dm = openDemo();
        int openings = 0;
        // No handler is bound to this event of ListAcc, so setting one takes nothing away from the
        // module. It counts real openings, which the contents of the list would not show.
        dm->ListAcc->AfterOpen = [&](TDataSet&) { ++openings; };
        // An empty value sets no condition. Here the third value asks for enabled accounts and the
        // fourth for balance accounts, those below 100000000; the fifth, used further down, picks
        // the type of balance.
        dm->OpenAccountList({QVariant(), QVariant(), QString("1"), QString("B"), QVariant()});
        QCOMPARE(openings, 1);
        const int all = dm->ListAcc->RecordCount();
        QCOMPARE(all, scalar("SELECT COUNT(*) FROM ACCOUNT WHERE ENABLED = '1' AND ACCOUNT < "
                             "100000000")
                          .toInt());
        // Moves to the fourth record, away from the start, so a list that was opened again would
        // be seen by its lost position as well as by the counter.
        dm->ListAcc->MoveBy(3);
        const QVariant at = dm->ListAcc->FieldByName("ACCOUNT")->Value();
        dm->OpenAccountList({QVariant(), QVariant(), QString("1"), QString("B"), QVariant()});
        QCOMPARE(openings, 1);
        QCOMPARE(dm->ListAcc->FieldByName("ACCOUNT")->Value(), at);
        dm->OpenAccountList({QVariant(), QVariant(), QString("1"), QString("B"), QString("P")});
        QCOMPARE(openings, 2);
        // The demo must have accounts of other types too, or the narrower list would be as long as
        // the full one and the condition would go untested.
        QVERIFY(dm->ListAcc->RecordCount() < all);
        for (dm->ListAcc->First(); !dm->ListAcc->Eof(); dm->ListAcc->Next()) {
            QCOMPARE(scalar("SELECT BALTYPE FROM ACCOUNT WHERE ACCOUNT = ?",
                            {dm->ListAcc->FieldByName("ACCOUNT")->Value()})
                         .toString(),
                     QString("P"));
        }
        // The sub-accounts of 60, without 60 itself.
        dm->OpenAccountList({6000, 6000, QVariant(), QVariant(), QVariant()});
        QCOMPARE(openings, 3);
        dm->ListAcc->First();
        QCOMPARE(dm->ListAcc->FieldByName("ACCOUNT")->AsInteger(), 6001);
        // The P of the previous call is gone: an empty value in a new call replaces the earlier
        // condition and does not leave it in force.
        QVERIFY(dm->ListAcc->ParamByName("BalType").IsNull());
    }

    void partyLists() {
        TDM1* dm = openDemo();
        int openings = 0;
        // Like the counter for ListAcc: no handler of the module is replaced by it.
        dm->FromObject->AfterOpen = [&](TDataSet&) { ++openings; };
        // The first flag asks for companies, stored as type C, and the last one for the
        // organisation that keeps the ledger. The values are compared as a whole to find out
        // whether an open list can be used again.
        const std::array<QVariant, 5> companies = {QString("1"), QString("0"), QString("0"),
                                                   QVariant(), QString("0")};
        TQuery* list = dm->OpenPartyList(1, companies);
        QCOMPARE(list, dm->FromObject);
        QCOMPARE(openings, 1);
        QCOMPARE(list->RecordCount(),
                 scalar("SELECT COUNT(*) FROM OBJECTS WHERE OBJTYPE = 'C'").toInt());
        QCOMPARE(dm->OpenPartyList(1, companies), dm->FromObject);
        QCOMPARE(openings, 1);
        // Slot 2 asked with slot 1's values shares slot 1's list.
        QCOMPARE(dm->OpenPartyList(2, companies), dm->FromObject);
        // Sharing means that the query of slot 2 was not opened at all, so the caller must use the
        // returned query and not the one that belongs to its slot.
        QVERIFY(!dm->ThroughObject->Active());
        // The values the list of all parties was opened with give that list.
        QCOMPARE(dm->OpenPartyList(
                     3, {QString("1"), QString("1"), QString("1"), QVariant(), QVariant()}),
                 dm->Objects);
        // The owner flag: only the organisation keeping the ledger.
        TQuery* owner = dm->OpenPartyList(
            3, {QString("1"), QString("0"), QString("0"), QVariant(), QString("1")});
        QCOMPARE(owner, dm->ToObject);
        QCOMPARE(owner->RecordCount(), 1);
        QCOMPARE(owner->FieldByName("OBJID")->Value(), OwnerObject);
        // The owner's id is a bound value: the statement's text holds no data.
        QCOMPARE(owner->MacroByName("w").AsString(), QString("WHERE OBJID = :Owner"));
        // PreparedSQL() gives the text that goes to the server and collects the values beside it.
        // The owner's id is the last of them, and its digits must not appear in the text.
        QVariantList bound;
        const QString sent = owner->PreparedSQL(&bound);
        QVERIFY2(!sent.contains(QString::number(OwnerObject.toInt())), qPrintable(sent));
        QVERIFY(sent.contains("WHERE OBJID = ?"));
        QCOMPARE(bound.last().toInt(), OwnerObject.toInt());
        // Without an owner the list is empty, the text the same.
        const QVariant keeper = std::exchange(OwnerObject, QVariant());
        owner = dm->OpenPartyList(
            2, {QString("1"), QString("0"), QString("0"), QVariant(), QString("1")});
        // Put back before the comparisons, since a failed one leaves the function at once.
        OwnerObject = keeper;
        QCOMPARE(owner, dm->ThroughObject);
        // The parameter is bound as NULL, and in SQL a comparison with NULL is true for no row.
        // The missing owner thus gives an empty list and not an error.
        QCOMPARE(owner->RecordCount(), 0);
        QCOMPARE(owner->MacroByName("w").AsString(), QString("WHERE OBJID = :Owner"));
        owner = dm->OpenPartyList(
            3, {QString("1"), QString("0"), QString("0"), QVariant(), QString("0")});
        // Without the flag the condition disappears from the text and the same slot opens again
        // with every company.
        QVERIFY(owner->RecordCount() > 1);
        QCOMPARE(owner->MacroByName("w").AsString(), QString());
        // The slots run from 1 to 3, and a number outside them is refused.
        const Failure f = FailureOf([&] { dm->OpenPartyList(4, companies); });
        QCOMPARE(f.message, QString("Ошибка выхода за границы (Range check)"));
    }

    void refreshKeepsTheAccountPositions() {
        TDM1* dm = openDemo();
        dm->OpenAccountList({});
        // The three sets stand on three different accounts, so a position restored into the wrong
        // set would be noticed.
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {6001}));
        QVERIFY(dm->ListAcc->Locate("ACCOUNT", {5101}));
        QVERIFY(dm->Account->Locate("ACCOUNT", {4100}));
        dm->RefreshAccounts(true);
        QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->AsInteger(), 6001);
        QCOMPARE(dm->ListAcc->FieldByName("ACCOUNT")->AsInteger(), 5101);
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 4100);
    }

    // A deleted transaction refreshes the balances and the documents.
    void deletingATransaction() {
        // The deletion is committed at once, so it needs a copy of the demo.
        const QString path = demoCopy();
        TDM1* dm = openDemo(path);
        QVERIFY(dm->Transact->Locate("DEBET;CREDIT", {6201, 9001}));
        const QVariant doc = dm->Transact->FieldByName("DOCUMENT")->Value();
        const double amount = dm->Transact->FieldByName("AMOUNT")->AsFloat();
        // The accounts and the documents are placed on the records that the deletion changes.
        // After it they must stand there still, with the new amounts.
        QVERIFY(dm->Account->Locate("ACCOUNT", {6201}));
        const double before = dm->Account->FieldByName("LASTDBBALANCE")->AsFloat();
        QVERIFY(dm->Document->Locate("DOCID", {doc}));
        const double docAmount = dm->Document->FieldByName("AMOUNT")->AsFloat();
        dm->QDoc->ParamByName("Document").SetValue(doc);
        dm->QDoc->Open();
        // The flag is a global that init() does not reset, so it is cleared here and again at the
        // end. It is checked in between, as the deletion of one's own entry has to set it too.
        BalancesChanged = false;
        dm->Transact->Delete();
        QVERIFY(BalancesChanged);
        QVERIFY(dm->QDoc->Active());
        QCOMPARE(dm->QDoc->FieldByName("DOCID")->Value(), doc);
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 6201);
        // QCOMPARE allows a small relative difference between doubles, so the result of the
        // subtraction need not match to the last bit.
        QCOMPARE(dm->Account->FieldByName("LASTDBBALANCE")->AsFloat(), before - amount);
        QCOMPARE(dm->Document->FieldByName("DOCID")->Value(), doc);
        QCOMPARE(dm->Document->FieldByName("AMOUNT")->AsFloat(), docAmount - amount);
        BalancesChanged = false;
    }

    // Editing the document of a transaction goes to Document; QDoc itself never edits.
    void editingTheTransactionsDocument() {
        TDM1* dm = openDemo();
        dm->Document->Last();
        const QVariant doc = dm->Document->FieldByName("DOCID")->Value();
        // Document is moved away from the record that QDoc shows, so the test can see that the
        // edit brings it back there.
        dm->Document->First();
        dm->QDoc->ParamByName("Document").SetValue(doc);
        dm->QDoc->Open();
        // The handler before the edit puts Document on the same record, starts the edit there and
        // then stops this one with EAbort. A caller has to expect that exception as the normal
        // outcome.
        const Failure f = FailureOf([&] { dm->QDoc->Edit(); });
        QCOMPARE(f.className, QString("EAbort"));
        QCOMPARE(dm->QDoc->State(), TDataSetState::dsBrowse);
        QVERIFY(dm->QDoc->Active());
        QCOMPARE(dm->QDoc->FieldByName("DOCID")->Value(), doc);
        QCOMPARE(dm->Document->State(), TDataSetState::dsEdit);
        QCOMPARE(dm->Document->FieldByName("DOCID")->Value(), doc);
        dm->Document->Cancel();
    }

    // Without the accounts window the data module does not move Account before an edit.
    void accountEditWithoutTheWindow() {
        TDM1* dm = rulesOnly(openDemo());
        // The grid and the table stand on different accounts. If the module followed the grid
        // before the edit, the account would turn into 6001.
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {6001}));
        QVERIFY(dm->Account->Locate("ACCOUNT", {5000}));
        dm->Account->Edit();
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 5000);
        dm->Account->Cancel();
    }

    // The data module opens the card registered for a data set after an insert or an edit, with
    // the data set on the record; with none registered it opens nothing and the record stays in
    // editing. The accounts window it asks about is the one registered.
    void cardsAndTheAccountsWindowComeFromTheRegistry() {
        // Opened without rulesOnly(), because the handlers after insert and edit are what is
        // tested here.
        TDM1* dm = openDemo();
        // The registry is global and the functions registered below refer to local variables of
        // this test. The guard removes them on every way out, so no later test can call them once
        // those variables are gone.
        auto unregister = qScopeGuard([] {
            LedgerWindows::RegisterCard("Account", {});
            LedgerWindows::SetAccountsTree(nullptr);
            DialogSeam::SetModalResponder({});
        });
        QStringList shown;
        LedgerWindows::RegisterCard("Account", [&](TDataSet& dataSet) {
            shown << dataSet.Name() + " " + dataSet.FieldByName("ACCOUNT")->AsString();
            auto card = std::make_unique<QDialog>();
            card->setObjectName("FakeCard");
            return card;
        });
        bool theCardWhileShown = false;
        // Answers in place of a user, so no dialog waits for input. It also looks at AccountCard
        // while the dialog is up, which cannot be seen from outside the call.
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            shown << dialog.objectName();
            theCardWhileShown = dm->AccountCard == &dialog;
            return int(QDialog::Rejected);
        });
        QVERIFY(dm->Account->Locate("ACCOUNT", {5000}));
        dm->Account->Edit();
        // The card is made first, with the data set already on its record, and shown after that.
        QCOMPARE(shown, (QStringList{"Account 5000", "FakeCard"}));
        QVERIFY(theCardWhileShown);
        // The pointer is empty again after the dialog has closed, so code that finds it set may
        // take it that the card is on view.
        QVERIFY(!dm->AccountCard);
        dm->Account->Cancel();

        LedgerWindows::RegisterCard("Account", {});
        shown.clear();
        // An empty registration removes the card. The edit then goes through without a dialog and
        // the record simply stays in editing.
        dm->Account->Edit();
        QCOMPARE(shown, QStringList());
        QCOMPARE(dm->Account->State(), TDataSetState::dsEdit);
        dm->Account->Cancel();

        // A tree standing on account 50 makes a new account its sub-account.
        struct Tree : TAccountsTree {
            // The answers of this tree are fixed: account 50 is selected, in the balance branch
            // and not at its root. That is the case in which a new account becomes a sub-account.
            std::optional<int> SelectedAccount() const override { return 5000; }
            bool BalanceBranchActive() const override { return true; }
            bool RootSelected() const override { return false; }
            void RefreshAccountBranches() override {}
            void RefreshDivisionBranch() override {}
        } tree;
        QVERIFY(!dm->AccountsTree());
        LedgerWindows::SetAccountsTree(&tree);
        QCOMPARE(dm->AccountsTree(), &tree);
        dm->Account->Insert();
        QCOMPARE(dm->Account->FieldByName("ONLYACC")->AsInteger(), 5000);
        dm->Account->Cancel();
    }

    // A new transaction belongs to the document the documents window's view shows at the side:
    // the current document of Document in the documents view, QDoc's otherwise, and QDoc's
    // without the window.
    void newTransactionFollowsTheDocumentsView() {
        TDM1* dm = openDemo();
        // A view whose answer can be changed from outside, so the same object serves all the
        // cases.
        struct View : TDocumentsView {
            TDataSet* shown = nullptr;
            TDataSet* ViewDataSet() const override { return shown; }
        } view;
        auto unregister = qScopeGuard([] { LedgerWindows::SetDocumentsView(nullptr); });
        // Document ends on its last record while QDoc holds the first, and the two are checked to
        // differ. The document of a new entry therefore tells which set it was taken from.
        dm->Document->First();
        const QVariant first = dm->Document->FieldByName("DOCID")->Value();
        dm->Document->Last();
        const QVariant last = dm->Document->FieldByName("DOCID")->Value();
        QVERIFY(first != last);
        dm->QDoc->ParamByName("Document").SetValue(first);
        dm->QDoc->Open();
        QCOMPARE(dm->QDoc->FieldByName("DOCID")->Value(), first);

        // In the last case the view would answer Document but is not registered, so the entry must
        // go to the document of QDoc. This separates having no window from a window that shows
        // something else.
        const struct {
            TDataSet* shown;
            bool registered;
            QVariant document;
        } cases[] = {{dm->Document, true, last},
                     {dm->Transact, true, first},
                     {nullptr, true, first},
                     {dm->Document, false, first}};
        for (const auto& c : cases) {
            view.shown = c.shown;
            LedgerWindows::SetDocumentsView(c.registered ? &view : nullptr);
            QCOMPARE(dm->DocumentsViewDataSet(), c.registered ? c.shown : nullptr);
            // The document is chosen at the moment of the insert, so each case starts an entry of
            // its own and cancels it.
            dm->Transact->Insert();
            QCOMPARE(dm->Transact->FieldByName("DOCUMENT")->Value(), c.document);
            dm->Transact->Cancel();
        }
    }

    void ledgerNotSetUp_data() {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("connected");
        // Expected value of BalanceFormat.AccSize after the refusal: 0 if nothing was read, 2 if
        // the balance part had been read already.
        QTest::addColumn<int>("balanceAccSize");
        const QString module =
            "INSERT INTO MODULE (MODID, NAME) VALUES ('S', 'Синтетический учет')";
        QTest::newRow("no module row")
            << QStringList{"INSERT INTO MODULE (MODID, NAME) VALUES ('X', 'Другой')"}
            << "EDatabaseError"
            << "Программный модуль СИНТЕТИЧЕСКИЙ УЧЕТ не сконфигурирован" << false << 0;
        // With the module row in place the opening gets one step further and stops at the
        // configuration. In this row and the one before it the connection is closed again; with an
        // empty delimiter it stays open.
        QTest::newRow("no configuration") << QStringList{module} << "EDatabaseError"
                                          << "Конфигурация базы данных не найдена" << false << 0;
        QTest::newRow("empty balance delimiter")
            << QStringList{module,
                           "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, "
                           "OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE) VALUES (1, '', 2, 2, '.', 3, "
                           "3)"}
            << "ERangeError"
            << "Ошибка выхода за границы (Range check)" << true << 0;
        QTest::newRow("empty off-balance delimiter")
            << QStringList{module,
                           "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, "
                           "OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE) VALUES (1, '-', 2, 2, NULL, "
                           "3, 3)"}
            << "ERangeError"
            << "Ошибка выхода за границы (Range check)" << true << 2;
    }
    void ledgerNotSetUp() {
        QFETCH(QStringList, statements);
        QFETCH(QString, className);
        QFETCH(QString, message);
        QFETCH(bool, connected);
        QFETCH(int, balanceAccSize);
        // The file is named after the row with hyphens for the spaces, for example
        // setup-no-module-row.fdb, so the rows of the table do not meet in one file.
        QString name = QString("setup-%1.fdb").arg(QTest::currentDataTag());
        const QString path = TestLedger::FreshCopy(dir_, name.replace(' ', '-'));
        LedgerConnection db = TestLedger::Open(path);
        for (const QString& statement : statements) {
            QCOMPARE(TestLedger::Exec(db, statement), QString());
        }
        TestLedger::Close(db);
        TDM1* dm = connect(path);
        const Failure f = FailureOf([&] { dm->OpenLedgerDataSets(); });
        QCOMPARE(f.className, className);
        QCOMPARE(f.message, message);
        QCOMPARE(dm->Vesk->Connected(), connected);
        // A refused opening must leave no data set open, Config included, even where the
        // connection is kept.
        QVERIFY(!dm->Account->Active());
        QVERIFY(!dm->Transact->Active());
        QVERIFY(!dm->Config->Active());
        // The balance format read before an empty off-balance delimiter stays.
        QCOMPARE(BalanceFormat.AccSize, balanceAccSize);
        // Zero in every row, since the off-balance format is not taken over in any of them. The
        // check depends on init() having cleared the formats of the previous test.
        QCOMPARE(OffBalanceFormat.AccSize, 0);
    }

    // A module row whose period is not in PERIOD keeps the previous period: day zero at first.
    void periodMissing() {
        const QString path = TestLedger::FreshCopy(dir_, "no-period.fdb");
        LedgerConnection db = TestLedger::Open(path);
        // The module row names no period. The sizes are the reverse of the demo's, with the
        // balance side wider than the off-balance one, so the choice of the wider format is tried
        // the other way round.
        for (const char* statement :
             {"INSERT INTO MODULE (MODID, NAME) VALUES ('S', 'Синтетический учет')",
              "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
              "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, "
              "OUTSUBACCLEADZERO) VALUES (1, '.', 3, 3, '1', '1', '-', 2, 2, '0', '0')"}) {
            QCOMPARE(TestLedger::Exec(db, statement), QString());
        }
        TestLedger::Close(db);
        TDM1* dm = connect(path);
        dm->OpenLedgerDataSets();
        dm->SetAccountColumns();
        // Day zero of the Delphi date type, the value of a new TrPeriod. The filter made from it
        // lies before any date in ordinary use, so the tables open and hide nothing in practice.
        QCOMPARE(CurrentPeriod.StartDate, QDate(1899, 12, 30));
        QCOMPARE(CurrentPeriodName, QString());
        QCOMPARE(TransactPeriodFilter, QString("TRDATE>='1899-12-30'"));
        QVERIFY(dm->Transact->Active() && dm->Document->Active() && dm->Objects->Active());
        // The configuration names no owner. The opening accepts that and leaves the key and the
        // names empty.
        QVERIFY(OwnerObject.isNull());
        QCOMPARE(OwnerFullName, QString());
        QCOMPARE(ChiefShortName, QString());
        // Balance 3 + 3 is wider than off-balance 2 + 2: 9 characters, the limit from 2 + 2.
        QCOMPARE(dm->Transact->FieldByName("DEBET")->DisplayWidth(), 9);
        QCOMPARE(dm->QTran->FieldByName("CREDIT")->DisplayWidth(), 9);
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->DisplayWidth(), 9);
        // The grid takes the larger of each part, max(3, 2) = 3 for the account and again 3 for
        // the sub-account, hence three # signs in the format.
        QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->DisplayWidth(), 3);
        QCOMPARE(dm->GridAcc->FieldByName("NUMSUBACC")->DisplayFormat(), QString("###;;-"));
        // 100000000 plus 9999, the largest number with two places for each part. The limit follows
        // the off-balance sizes even though the columns follow the wider balance format.
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->MaxValue(), 100009999);
        QCOMPARE(WideFormat, BalanceFormat);
    }

    // A ledger the administrator creates empty opens, and its first document is posted at once
    // with the first key.
    void emptyLedgerTakesDocuments() {
        const QString path = dir_.filePath("created-empty.fdb");
        LedgerSchema::CreateEmptyLedger(path);
        LedgerConnection db = TestLedger::Open(path);
        // A new document takes its type from the current record of DocType, so one type has to
        // exist before the ledger can take a document.
        QCOMPARE(
            TestLedger::Exec(db, "INSERT INTO DOCTYPE (NAME) VALUES ('Бухгалтерская справка')"),
            QString());
        TestLedger::Close(db);
        TDM1* dm = connect(path);
        dm->OpenLedgerDataSets();
        dm->SetAccountColumns();
        // The created ledger already has a configuration, so the opening finds its account sizes
        // and is not refused as in ledgerNotSetUp.
        QCOMPARE(BalanceFormat.SubSize, 2);
        QCOMPARE(OffBalanceFormat.AccSize, 3);
        CurrentDate = QDate(2026, 3, 2);
        dm->Document->Insert();
        // The number is the one required value typed in here; type, date and module come from the
        // defaults of a new record.
        dm->Document->FieldByName("NUMBER")->SetAsString("1");
        dm->Document->Post();
        QCOMPARE(dm->Document->State(), TDataSetState::dsBrowse);
        // The key is there right after the post, without opening the table again, so entries can
        // refer to the new document at once.
        QCOMPARE(dm->Document->FieldByName("DOCID")->AsInteger(), 1);
        QCOMPARE(dm->Document->FieldByName("MODULE")->AsString(), QString("S"));
        QCOMPARE(dm->Document->RecordCount(), 1);
    }
};

// Makes the application object that pixmaps and dialogs need and runs the slots in the order of
// their declaration. The class is declared in a .cpp file with Q_OBJECT, so its generated code has
// to be included after it.
QTEST_MAIN(TestDM)
#include "tst_dm.moc"
