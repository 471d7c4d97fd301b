/*
 * Connects to a ledger database, opens its data sets and applies the rules for editing them. The
 * constructor builds the connection and data sets, binds their events and runs the connection
 * command; VeskAfterConnect may close the ledger again, and OpenLedgerDataSets reads the
 * configuration into the globals and opens the tables. After that the work runs through data set
 * events: an insert fills in defaults, then a card is shown modally, and deletions refresh the
 * lists and the accounts tree. GridAcc and QDoc lead an edit to the same record in Account and
 * Document. The account formats must be read before SetAccountColumns, and the current period
 * before the filters and Signal fields that depend on it.
 */
#include "ledger/DM.h"

#include <QDialog>
#include <QLocale>
#include <QScopeGuard>
#include <limits>
#include <utility>

#include "framework/db/DBConnect.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/EditMask.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "ledger/AccountFormat.h"
#include "ledger/LedgerWindows.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataErrors.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/StoredProc.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"

// Filled by OpenLedgerDataSets from the period the module's row names. StartDate is the lower
// bound in both period filters and in the Signal fields.
TrPeriod CurrentPeriod;
QString CurrentPeriodName;
bool InitialBalanceMode = false;
// The CLOSEDATE of the module's row; an invalid date when that is null.
QDate ClosedThrough;
// The earliest first day among all periods; invalid when there are none.
QDate BooksOpening;
QDate CurrentDate;

// A close date one day before the books' opening gives false, the opening day itself gives true.
// With no opening known, any valid close date is enough.
bool InitialBalancesClosed() {
    return ClosedThrough.isValid() && (!BooksOpening.isValid() || ClosedThrough >= BooksOpening);
}

// Raised by the server's events and directly by TransactAfterDelete, so a deletion made here
// counts without waiting for its event.
bool BalancesChanged = false;
// The OWNER of the configuration row, possibly null; it is then bound as a null parameter.
QVariant OwnerObject;
QString OwnerFullName;
QString ChiefShortName;
QString MainAccShortName;
// Built once while the ledger opens, so a later change of CurrentPeriod does not reach this text
// or the one below.
QString TransactPeriodFilter;
QString DocumentPeriodFilter;
// Set before DM1Create runs, so whatever the connection command calls can already reach the module
// through it.
TDM1* DM1 = nullptr;

namespace {

// Selection values compare as values: an empty value equals only an empty value.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull) {
        return aNull == bNull;
    }
    // Compared as text, so the number 1 and the string "1" are the same selection and cause no
    // reopening.
    return a.toString() == b.toString();
}

// The owner condition of a party list; the id is the parameter Owner.
const QString kOwnerCondition = QStringLiteral("WHERE OBJID = :Owner");

bool isEmpty(const QVariant& value) {
    return value.isNull() || !value.isValid();
}

// Null and invalid values both go through Clear, so callers can pass a QVariant() for "no value".
void setParam(TParam& param, const QVariant& value) {
    if (isEmpty(value)) {
        param.Clear();
    } else {
        param.SetValue(value);
    }
}

// The start of the current period as the filters write it: ISO, read alike in every locale.
QString periodStartText() {
    return CurrentPeriod.StartDate.toString(Qt::ISODate);
}

}  // namespace

TDM1::TDM1(QObject* parent) : QObject(parent) {
    setObjectName("DM1");
    Vesk = new Database(this);
    Vesk->setObjectName("Vesk");
    Vesk->SetAliasName("IBTest");
    Vesk->SetParams({"USER NAME=dbadmin"});
    // The ledger's triggers post these when transactions or accounts change, on any workstation.
    Vesk->SetEventNames({QStringLiteral("VESK_TRANSACT"), QStringLiteral("VESK_ACCOUNT")});
    // Either event raises the flag; which of the two it was makes no difference. The context
    // object ends the connection together with the module.
    connect(Vesk, &Database::EventPosted, this, [] { BalancesChanged = true; });
    DBConnect = new TrDBConnect(this);
    DBConnect->setObjectName("DBConnect");
    DBConnect->SetDatabase(Vesk);
    // The order matters: fields are declared on data sets that exist, and BindEvents looks fields
    // up by name.
    CreateDataSets();
    DeclareFields();
    BindEvents();
    // The list of all parties is opened with companies, persons and departments, any group.
    partyValues_[0] = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QVariant(),
                       QVariant()};
    DM1 = this;
    DM1Create();
}

TDM1::~TDM1() {
    // Another module may have taken the pointer since; only the module's own address is cleared.
    if (DM1 == this) {
        DM1 = nullptr;
    }
    // The data sets unregister from the connection as they go, so they go before it.
    try {
        Vesk->Close();
    } catch (...) {
        // Closing at exit has no one left to report to.
    }
    // Left to QObject, the children would be deleted in the order they were added, the connection
    // first. The sources go before the data sets they are attached to.
    qDeleteAll(findChildren<TDataSource*>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<TDataSet*>(QString(), Qt::FindDirectChildrenOnly));
}

void TDM1::BindEvents() {
    using std::placeholders::_1;
    using std::placeholders::_2;
    using std::placeholders::_3;
    // The three adapters turn member functions into callbacks. Each captures the member pointer by
    // value, because the callback outlives this method.
    auto dataSetEvent = [this](void (TDM1::*handler)(TDataSet&)) {
        return [this, handler](TDataSet& ds) { (this->*handler)(ds); };
    };
    auto getText = [this](void (TDM1::*handler)(TField&, QString&, bool)) {
        return [this, handler](TField& f, QString& text, bool display) {
            (this->*handler)(f, text, display);
        };
    };
    auto change = [this](void (TDM1::*handler)(TField&)) {
        return [this, handler](TField& f) { (this->*handler)(f); };
    };

    Vesk->AfterConnect = [this](Database& db) { VeskAfterConnect(db); };

    // An insert runs through these in turn: BeforeInsert keeps the selected account's values while
    // its record can still be read, OnNewRecord puts them into the blank record, AfterInsert shows
    // the card.
    Account->BeforeInsert = dataSetEvent(&TDM1::AccountBeforeInsert);
    Account->OnNewRecord = dataSetEvent(&TDM1::AccountNewRecord);
    Account->AfterInsert = dataSetEvent(&TDM1::AccountAfterEdit);
    Account->AfterEdit = dataSetEvent(&TDM1::AccountAfterEdit);
    Account->BeforeEdit = dataSetEvent(&TDM1::AccountBeforeEdit);
    Account->BeforeDelete = dataSetEvent(&TDM1::AccountBeforeDelete);
    Account->AfterDelete = dataSetEvent(&TDM1::AccountAfterDelete);
    Account->FieldByName("ACCOUNT")->OnGetText = getText(&TDM1::AccountACCOUNTGetText);
    GridAcc->FieldByName("ACCOUNT")->OnGetText = getText(&TDM1::AccountACCOUNTGetText);
    GridAcc->AfterEdit = dataSetEvent(&TDM1::GridAccAfterEdit);

    Division->OnNewRecord = dataSetEvent(&TDM1::DivisionNewRecord);
    Division->AfterInsert = dataSetEvent(&TDM1::DivisionAfterEdit);
    Division->AfterEdit = dataSetEvent(&TDM1::DivisionAfterEdit);
    Division->AfterDelete = dataSetEvent(&TDM1::DivisionAfterDelete);
    Division->FieldByName("DIVID")->OnGetText = getText(&TDM1::DivisionDIVIDGetText);
    Division->FieldByName("TYPE")->OnGetText = getText(&TDM1::DivisionTYPEGetText);
    GridAcc->FieldByName("TYPE")->OnGetText = getText(&TDM1::GridAccTYPEGetText);

    // Transact and QTran share all handlers but OnCalcFields, because each looks for its document
    // in a different data set.
    for (TDataSet* transactions :
         {static_cast<TDataSet*>(Transact), static_cast<TDataSet*>(QTran)}) {
        transactions->OnNewRecord = dataSetEvent(&TDM1::TransactNewRecord);
        transactions->AfterInsert = dataSetEvent(&TDM1::TransactAfterEdit);
        transactions->AfterEdit = dataSetEvent(&TDM1::TransactAfterEdit);
        transactions->AfterDelete = dataSetEvent(&TDM1::TransactAfterDelete);
        for (const char* side : {"DEBET", "CREDIT"}) {
            transactions->FieldByName(side)->OnGetText = getText(&TDM1::AccountACCOUNTGetText);
        }
        // Assigning an account from code fires these too, so the balance code follows the account
        // wherever it is set.
        transactions->FieldByName("DEBET")->OnChange = change(&TDM1::TransactDEBETChange);
        transactions->FieldByName("CREDIT")->OnChange = change(&TDM1::TransactCREDITChange);
    }
    Transact->OnCalcFields = dataSetEvent(&TDM1::TransactCalcFields);
    QTran->OnCalcFields = dataSetEvent(&TDM1::QTranCalcFields);

    Document->OnNewRecord = dataSetEvent(&TDM1::DocumentNewRecord);
    Document->AfterInsert = dataSetEvent(&TDM1::DocumentAfterEdit);
    Document->AfterEdit = dataSetEvent(&TDM1::DocumentAfterEdit);
    // BeforePost may relax the NUMBER field for one save. AfterPost restores it after success and
    // DocumentPostFailed after a failure, so the three must stay in step.
    Document->BeforePost = dataSetEvent(&TDM1::DocumentBeforePost);
    Document->AfterPost = dataSetEvent(&TDM1::DocumentAfterPost);
    Document->OnCalcFields = dataSetEvent(&TDM1::DocumentCalcFields);
    for (TDataSet* documents : {static_cast<TDataSet*>(Document), static_cast<TDataSet*>(QDoc)}) {
        for (const char* party : {"FROMOBJ", "THROUGHOBJ", "TOOBJ"}) {
            documents->FieldByName(party)->OnGetText = getText(&TDM1::DocumentFROMOBJGetText);
        }
    }
    QDoc->BeforeEdit = dataSetEvent(&TDM1::QDocBeforeEdit);
    QDoc->AfterEdit = dataSetEvent(&TDM1::QDocAfterEdit);
}

// ---------------------------------------------------------------- opening the ledger

void TDM1::OpenLedgerDataSets() {
    // Every read of the opening sees the ledger at one moment, whatever a colleague posts
    // meanwhile.
    Vesk->StartReadSnapshot();
    // Guards run in reverse order: Config is closed first, then the snapshot ends, on a normal
    // return as well as on an exception.
    auto endSnapshot = qScopeGuard([this] { Vesk->EndReadSnapshot(); });
    Config->Close();
    // Config serves only the opening, whichever way the opening ends.
    auto closeConfig = qScopeGuard([this] { Config->Close(); });
    // One table object serves two tables in turn, MODULE here and CONFIG further down; name and
    // index are changed only while it is closed.
    Config->SetTableName("MODULE");
    Config->SetIndexFieldNames("ModID");
    try {
        Config->Open();
    } catch (...) {
        // Without its configuration the ledger is unusable, so the whole connection is closed
        // before the error goes on to the caller.
        Vesk->Close();
        throw;
    }
    // "S" is the code of this module; DocumentNewRecord stamps it on new documents and
    // setTransactionSignal looks for it.
    if (!Config->FindKey({QStringLiteral("S")})) {
        Vesk->Close();
        throw EDatabaseError("Программный модуль СИНТЕТИЧЕСКИЙ УЧЕТ не сконфигурирован");
    }
    // Copied out now, because Config is pointed at another table before the method ends.
    const QVariant periodId = Config->FieldByName("PERIOD")->Value();
    ClosedThrough = Config->FieldByName("CLOSEDATE")->IsNull()
                        ? QDate()
                        : Config->FieldByName("CLOSEDATE")->AsDateTime().date();
    Period->Open();
    // Reset first, so reopening another ledger does not keep the old one's date. The pass visits
    // every period and so does not depend on their order.
    BooksOpening = QDate();
    for (Period->First(); !Period->Eof(); Period->Next()) {
        const QDate first = Period->FieldByName("REPDATE1")->AsDateTime().date();
        if (!BooksOpening.isValid() || first < BooksOpening) {
            BooksOpening = first;
        }
    }
    Period->First();
    // When the module names no period, or one that is not in the table, CurrentPeriod and its name
    // keep what they held.
    if (!periodId.isNull() && Period->Locate("PERID", {periodId})) {
        CurrentPeriod.StartDate = Period->FieldByName("REPDATE1")->AsDateTime().date();
        CurrentPeriod.EndDate = Period->FieldByName("REPDATE2")->AsDateTime().date();
        CurrentPeriodName = Period->FieldByName("NAME")->AsString();
    }
    // Only "1" switches the mode on; null or any other text gives false. It has to be read before
    // Config moves on to CONFIG.
    InitialBalanceMode = Config->FieldByName("INITMODE")->AsString() == u"1";

    Config->Close();
    // ModID is the index of MODULE; it is dropped so that it is not applied to CONFIG.
    Config->SetIndexFieldNames(QString());
    Config->SetTableName("CONFIG");
    try {
        Config->Open();
    } catch (...) {
        Vesk->Close();
        throw;
    }
    if (Config->IsEmpty()) {
        Vesk->Close();
        throw EDatabaseError("Конфигурация базы данных не найдена");
    }
    // Raises on an empty delimiter or a size that is no number. The exception passes to the
    // caller, and the guards still close Config and end the snapshot.
    ReadAccountFormats(
        [this](const QString& column) { return Config->FieldByName(column)->Value(); });
    OwnerObject = Config->FieldByName("OWNER")->Value();
    Config->Close();

    // Account stays open from here on: the transactions' change handlers look up each side's kind
    // in it.
    Account->Open();
    GridAcc->Open();
    Division->Open();
    DocType->Open();
    Blank->Open();
    DocumentPeriodFilter = "DOCDATE>='" + periodStartText() + "'";
    // Set before Open, so earlier documents are not in the table even for a moment. This is why
    // QDocBeforeEdit may fail to find a document in it.
    Document->SetFilter(DocumentPeriodFilter);
    Document->Open();
    TransactPeriodFilter = "TRDATE>='" + periodStartText() + "'";
    Transact->SetFilter(TransactPeriodFilter);
    Transact->Open();
    // The party names that DocumentFROMOBJGetText shows are looked up in this list.
    Objects->Open();

    setParam(ObjName->ParamByName("OBJECT"), OwnerObject);
    ExecProcInTransaction(*ObjName, *Vesk);
    OwnerFullName = ObjName->ParamByName("FULLNAME").AsString();

    setParam(OwnerChiefs->ParamByName("Owner"), OwnerObject);
    OwnerChiefs->Open();
    // An empty name leaves the short name as it was, here and for the chief accountant below.
    const QString chief = OwnerChiefs->FieldByName("CHIEF")->AsString();
    if (!chief.isEmpty()) {
        ChiefShortName = ShortPersonName(chief);
    }
    const QString mainAcc = OwnerChiefs->FieldByName("MAINACC")->AsString();
    if (!mainAcc.isEmpty()) {
        MainAccShortName = ShortPersonName(mainAcc);
    }
    OwnerChiefs->Close();
}

// Fits the columns to the account formats. Those are all zero until ReadAccountFormats has run, so
// this belongs after the ledger is opened.
void TDM1::SetAccountColumns() {
    TField* gridAccount = GridAcc->FieldByName("ACCOUNT");
    gridAccount->SetDisplayWidth(std::max(BalanceFormat.AccSize, OffBalanceFormat.AccSize));
    const int subSize = std::max(BalanceFormat.SubSize, OffBalanceFormat.SubSize);
    TField* subAccounts = GridAcc->FieldByName("NUMSUBACC");
    subAccounts->SetDisplayWidth(subSize);
    // No sub-accounts show "-".
    subAccounts->SetDisplayFormat(QString(std::max(subSize, 0), '#') + ";;-");

    // Works out the largest off-balance number, 100000000 + 10^digits - 1. With an account part of
    // 3 and a sub-account part of 2 digits, limit becomes 100000, and adding 99999999 gives
    // 100099999. The bound in the loop stops the multiplication long before qint64 could overflow,
    // however large the configured sizes are.
    qint64 limit = 1;
    for (int i = 0; i < OffBalanceFormat.AccSize + OffBalanceFormat.SubSize && limit < (1LL << 40);
         ++i) {
        limit *= 10;
    }
    limit += 99999999;
    TField* account = Account->FieldByName("ACCOUNT");
    // The field holds an int: with 10 digits the sum exceeds 2147483647 and is cut to that.
    account->SetMaxValue(int(std::min<qint64>(limit, std::numeric_limits<int>::max())));

    // WideFormat is derived from the other two formats, so it must be chosen anew before the width
    // is taken from it.
    ChooseWideFormat();
    const int width = WideFormat.AccSize + WideFormat.SubSize + 3;
    account->SetDisplayWidth(width);
    for (TDataSet* transactions :
         {static_cast<TDataSet*>(Transact), static_cast<TDataSet*>(QTran)}) {
        transactions->FieldByName("DEBET")->SetDisplayWidth(width);
        transactions->FieldByName("CREDIT")->SetDisplayWidth(width);
    }

    // The grid says "Тек. сальдо Дт" at design; the table's labels are the ones users know.
    for (TField* field : GridAcc->Fields()) {
        // Matched by field name; a balance field that Account does not have keeps its own label.
        if (field->FieldName().contains("BALANCE", Qt::CaseInsensitive)) {
            if (TField* same = Account->FindField(field->FieldName())) {
                field->SetDisplayLabel(same->DisplayLabel());
            }
        }
    }
}

// If the command leaves the ledger unconnected, the columns keep their widths and neither the
// images nor the status hint are set.
void TDM1::DM1Create() {
    Guarded([this] {
        LedgerWindows::RunConnectionCommand();
        if (!Vesk->Connected()) {
            return;
        }
        SetAccountColumns();
        // The images are loaded once; a second run would otherwise append the same pictures and
        // double the list.
        if (ImageList2.count() == 0) {
            AddResourceImages(MainInstance(), "SIGN_SIGNAL", rkBitmap, &ImageList2);
        }
        ShowStatusHint("Готово");
    });
}

void TDM1::VeskAfterConnect(Database& Sender) {
    // The program works with ledgers of its kind from version 1.1.15 on.
    try {
        // Runs on every connect. A ledger of another kind or too old a version closes the
        // connection, and the rethrown error tells whoever was connecting.
        ReadDBVersion(Sender);
        CheckDBCode("vesk", true);
        CheckDBVersion("1.1.15", QString(), true);
    } catch (...) {
        Sender.Close();
        throw;
    }
}

// ---------------------------------------------------------------- accounts and divisions

bool TDM1::AccountsWindowOpen() const {
    return AccountsTree() != nullptr;
}

TAccountsTree* TDM1::AccountsTree() const {
    return LedgerWindows::AccountsTree();
}

// Empty in two cases: the accounts window is closed, or its tree has no account selected. Callers
// treat both alike.
std::optional<int> TDM1::SelectedAccount() const {
    const TAccountsTree* tree = AccountsTree();
    return tree ? tree->SelectedAccount() : std::nullopt;
}

TDataSet* TDM1::DocumentsViewDataSet() const {
    const TDocumentsView* view = LedgerWindows::DocumentsView();
    return view ? view->ViewDataSet() : nullptr;
}

// Requeries only when a value differs from those last sent, kept in listAccValues_, or when the
// list is closed. Calling it repeatedly with the same selection costs nothing.
void TDM1::OpenAccountList(const std::array<QVariant, 5>& values) {
    static const char* const names[5] = {"Parent", "Excluded", "OnlyEnabled", "Type", "BalType"};
    bool changed = !ListAcc->Active();
    for (int i = 0; i < 5; ++i) {
        TParam& param = ListAcc->ParamByName(names[i]);
        if (!sameValue(listAccValues_[i], values[i])) {
            setParam(param, values[i]);
            listAccValues_[i] = values[i];
            changed = true;
        } else if (isEmpty(values[i])) {
            // A value empty from the start equals the empty one remembered, so the branch above
            // never sets its parameter; clearing it here makes it an explicit null.
            param.Clear();
        }
    }
    if (changed) {
        ListAcc->Close();
        ListAcc->Open();
    }
}

// Tries the wanted account, then the one the query stood on; if neither is in the new result, the
// cursor stays where Open put it. The old account is read before Close, since the rows are gone
// afterwards.
void TDM1::ReopenAtAccount(TQuery* query, const QVariant& wanted) {
    const QVariant account = query->Active() ? query->FieldByName("ACCOUNT")->Value() : QVariant();
    query->DisableControls();
    // Controls are enabled again even when Open throws; otherwise the grid would stay frozen.
    auto enable = qScopeGuard([query] { query->EnableControls(); });
    query->Close();
    query->Open();
    if (!wanted.isNull() && query->Locate("ACCOUNT", {wanted})) {
        return;
    }
    if (!account.isNull()) {
        query->Locate("ACCOUNT", {account});
    }
}

// Gives the account to stand on once the current one is deleted. With rows 10, 20 and 30 it
// returns 30 from 20, 20 from 30, and null when there is only one row. The cursor ends where it
// began.
QVariant TDM1::GridNeighbour() {
    if (!GridAcc->Active() || GridAcc->IsEmpty()) {
        return QVariant();
    }
    const QVariant account = GridAcc->FieldByName("ACCOUNT")->Value();
    GridAcc->DisableControls();
    auto enable = qScopeGuard([this] { GridAcc->EnableControls(); });
    QVariant neighbour;
    GridAcc->Next();
    if (!GridAcc->Eof()) {
        neighbour = GridAcc->FieldByName("ACCOUNT")->Value();
    } else {
        // Next has run past the last row, so the cursor is first put back on the account itself;
        // Prior then lands on the row above it.
        GridAcc->Locate("ACCOUNT", {account});
        GridAcc->Prior();
        if (!GridAcc->Bof()) {
            neighbour = GridAcc->FieldByName("ACCOUNT")->Value();
        }
    }
    GridAcc->Locate("ACCOUNT", {account});
    return neighbour;
}

// A null gridAccount keeps the grid at its present account. The tree is refreshed last, and only
// when asked for and its window is open.
void TDM1::RefreshAccounts(bool withTree, const QVariant& gridAccount) {
    Account->Refresh();
    // Both results are read whole and have no key of their own: their position is found
    // again by the account number.
    ReopenAtAccount(GridAcc, gridAccount);
    ReopenAtAccount(ListAcc);
    if (TAccountsTree* tree = withTree ? AccountsTree() : nullptr) {
        tree->RefreshAccountBranches();
    }
}

void TDM1::AccountBeforeInsert(TDataSet& DataSet) {
    // With no account selected kept_ is left alone, and AccountNewRecord takes its fixed defaults
    // instead.
    const std::optional<int> selected = SelectedAccount();
    if (!selected) {
        return;
    }
    // Account may stand on any record, so it is moved to the selected account before its values
    // are copied.
    Account->FindKey({*selected});
    kept_.INOUTCOME = Account->FieldByName("INOUTCOME")->Value();
    kept_.BALTYPE = Account->FieldByName("BALTYPE")->Value();
    kept_.BALTYPE1 = Account->FieldByName("BALTYPE1")->Value();
    kept_.ACCTYPE = Account->FieldByName("ACCTYPE")->Value();
    kept_.ACCTYPE1 = Account->FieldByName("ACCTYPE1")->Value();
    kept_.REGACC = Account->FieldByName("REGACC")->Value();
    kept_.DIVISION = Account->FieldByName("DIVISION")->Value();
}

void TDM1::AccountNewRecord(TDataSet& DataSet) {
    auto set = [&DataSet](const char* name, const QVariant& value) {
        DataSet.FieldByName(name)->SetValue(value);
    };
    // The selection is asked for again; it must be the one AccountBeforeInsert saw, because kept_
    // is filled only when an account was selected.
    if (const std::optional<int> selected = SelectedAccount()) {
        // A sub-account of the selected account: the card adds the sub-account part.
        set("ACCOUNT", *selected);
        set("ONLYACC", *selected);
        set("INOUTCOME", kept_.INOUTCOME);
        set("BALTYPE", kept_.BALTYPE);
        set("BALTYPE1", kept_.BALTYPE1);
        set("ACCTYPE", kept_.ACCTYPE);
        set("ACCTYPE1", kept_.ACCTYPE1);
        set("REGACC", kept_.REGACC);
        set("DIVISION", kept_.DIVISION);
    } else {
        set("ACCOUNT", 0);
        set("ONLYACC", 0);
        set("INOUTCOME", "0");
        set("BALTYPE", "A");
        set("BALTYPE1", "0");
        set("ACCTYPE", "P");
        set("ACCTYPE1", "O");
    }
    set("ENABLED", "1");
    set("INITDBBALANCE", 0.0);
    set("INITCRBALANCE", 0.0);
}

void TDM1::AccountAfterEdit(TDataSet& DataSet) {
    // Viewing from an account branch of the accounts window reaches here with Account wherever
    // it stood: the card is to show the account the grid shows, as editing does.
    if (Account->State() == TDataSetState::dsBrowse && AccountsWindowOpen() && GridAcc->Active() &&
        !GridAcc->IsEmpty()) {
        // Done in browse state only: while a record is being inserted or edited, a search would
        // move off it.
        Account->FindKey({GridAcc->FieldByName("ACCOUNT")->Value()});
    }
    std::unique_ptr<QDialog> card = LedgerWindows::MakeCard(*Account);
    if (!card) {
        return;
    }
    AccountCard = card.get();
    // Declared after the card, so it runs before the card is destroyed and AccountCard never
    // points at a deleted dialog.
    auto clear = qScopeGuard([this] { AccountCard = nullptr; });
    DialogSeam::ExecModal(*card);
}

void TDM1::AccountBeforeEdit(TDataSet& DataSet) {
    if (!AccountsWindowOpen()) {
        return;
    }
    // The user picks the account in the grid, but the record changed is Account's current one. If
    // the grid's account is not found there, Abort cancels the edit rather than let it hit another
    // record.
    if (!Account->FindKey({GridAcc->FieldByName("ACCOUNT")->Value()})) {
        Abort();
    }
}

void TDM1::AccountBeforeDelete(TDataSet& DataSet) {
    // Moves Account to the grid's row, so the deletion takes the account the user sees; an Abort
    // in it stops the deletion as well.
    AccountBeforeEdit(DataSet);
    deletedNeighbour_ = AccountsWindowOpen() ? GridNeighbour() : QVariant();
}

void TDM1::AccountAfterDelete(TDataSet& DataSet) {
    // Taken and cleared in one step, so a neighbour remembered for this deletion cannot steer a
    // later one.
    const QVariant neighbour = std::exchange(deletedNeighbour_, QVariant());
    RefreshAccounts(true, neighbour);
}

void TDM1::AccountACCOUNTGetText(TField& Sender, QString& Text, bool DisplayText) {
    Text = AccountText(Sender.Value());
}

void TDM1::GridAccAfterEdit(TDataSet& DataSet) {
    // Edits from the grid end in Account's card for the same number; nothing opens if Account
    // lacks it.
    if (AccountsWindowOpen() && Account->FindKey({GridAcc->FieldByName("ACCOUNT")->Value()})) {
        AccountAfterEdit(*Account);
    }
}

int TDM1::NextDivisionNumber(const QString& type) {
    // Divisions are of the two kinds only.
    if (type != u"B" && type != u"O") {
        throw ERangeError(
            QStringLiteral("Тип раздела должен быть «B» или «O», а не «%1».").arg(type));
    }
    // MaxNum is closed before its statement is replaced and again after reading, so it is free for
    // the next use.
    MaxNum->Close();
    MaxNum->SetSQL("SELECT MAX(DIVNUMBER) MaxNum FROM DIVISION WHERE TYPE = :Type");
    MaxNum->ParamByName("Type").SetValue(type);
    MaxNum->Open();
    const QVariant max = MaxNum->FieldByName("MaxNum")->Value();
    MaxNum->Close();
    // One past the highest number of that type: 1, 2 and 5 give 6, so gaps are not filled, and a
    // type without divisions gives 1. The number is only read, not reserved.
    return max.isNull() ? 1 : max.toInt() + 1;
}

void TDM1::DivisionNewRecord(TDataSet& DataSet) {
    // Numbers run separately for each type, so this one fits only the "B" proposed with it; a
    // division switched to "O" needs its number worked out again.
    DataSet.FieldByName("DIVNUMBER")->SetAsInteger(NextDivisionNumber("B"));
    DataSet.FieldByName("TYPE")->SetAsString("B");
}

void TDM1::DivisionAfterEdit(TDataSet& DataSet) {
    std::unique_ptr<QDialog> card = LedgerWindows::MakeCard(*Division);
    if (!card) {
        return;
    }
    const int result = DialogSeam::ExecModal(*card);
    // The card is destroyed before the tree is refreshed; result was saved for the test that
    // follows.
    card.reset();
    if (result == mrOk) {
        if (TAccountsTree* tree = AccountsTree()) {
            tree->RefreshDivisionBranch();
        }
    }
}

void TDM1::DivisionAfterDelete(TDataSet& DataSet) {
    // The deleted division's node goes from the accounts window's tree at once.
    if (TAccountsTree* tree = AccountsTree()) {
        tree->RefreshDivisionBranch();
    }
}

void TDM1::DivisionDIVIDGetText(TField& Sender, QString& Text, bool DisplayText) {
    if (Sender.IsNull()) {
        Text.clear();
        return;
    }
    // Both parts come from the field's own data set: number 3 and name "Касса" show as "3. Касса".
    const TDataSet* division = Sender.DataSet();
    Text = division->FieldByName("DIVNUMBER")->AsString() + ". " +
           division->FieldByName("NAME")->AsString();
}

void TDM1::DivisionTYPEGetText(TField& Sender, QString& Text, bool DisplayText) {
    // Text for editing is the stored code itself, so what the editor writes back is again "B" or
    // "O".
    if (!DisplayText) {
        Text = Sender.AsString();
        return;
    }
    Text = Sender.AsString() == u"B" ? QStringLiteral("Бал.") : QStringLiteral("Забал.");
}

void TDM1::GridAccTYPEGetText(TField& Sender, QString& Text, bool DisplayText) {
    Text = DisplayText ? AccountKindText(Sender.AsString()) : Sender.AsString();
}

// ---------------------------------------------------------------- transactions and documents

void TDM1::TransactNewRecord(TDataSet& DataSet) {
    // Without a documents window the comparison is with null, so QDoc is the source;
    // DocumentAfterEdit counts on this when it points QDoc at a new document.
    TDataSet* source = DocumentsViewDataSet() == Document ? static_cast<TDataSet*>(Document)
                                                          : static_cast<TDataSet*>(QDoc);
    DataSet.FieldByName("TRDATE")->SetValue(source->FieldByName("DOCDATE")->Value());
    DataSet.FieldByName("DOCUMENT")->SetValue(source->FieldByName("DOCID")->Value());
    DataSet.FieldByName("AMOUNT")->SetAsFloat(0);
    DataSet.FieldByName("FACTOR")->SetAsInteger(1);
    if (transactionCopy_.isEmpty()) {
        return;
    }
    // A copy: the accounts first (each sets its code), then the codes as they were.
    const QVariantMap copy = std::exchange(transactionCopy_, QVariantMap());
    // The stored copy was emptied as it was taken, so the next record of a series starts from the
    // defaults. Setting an off-balance account clears the opposite side, which then receives its
    // own copied value, null for a one-sided entry.
    for (const char* name : {"DEBET", "CREDIT", "DBBALTYPE", "CRBALTYPE", "AMOUNT", "FACTOR"}) {
        DataSet.FieldByName(name)->SetValue(copy.value(name));
    }
}

void TDM1::TransactAfterEdit(TDataSet& DataSet) {
    // The card inserts the next transaction of a series itself: no second card for it.
    if (TranCard) {
        return;
    }
    std::unique_ptr<QDialog> card = LedgerWindows::MakeCard(DataSet);
    if (!card) {
        return;
    }
    TranCard = card.get();
    // Resets TranCard before the card is destroyed; a pointer left behind would keep every later
    // card from opening.
    auto clear = qScopeGuard([this] { TranCard = nullptr; });
    DialogSeam::ExecModal(*card);
}

void TDM1::CopyTransaction(TDataSet& transactions) {
    if (!transactions.Active() || transactions.IsEmpty()) {
        throw EDatabaseError("Нет проводки, которую можно скопировать.");
    }
    // Read before Insert, which leaves the current record. The date and the document are not
    // copied: TransactNewRecord takes them from the current document.
    QVariantMap copy;
    for (const char* name : {"DEBET", "CREDIT", "DBBALTYPE", "CRBALTYPE", "AMOUNT", "FACTOR"}) {
        copy.insert(name, transactions.FieldByName(name)->Value());
    }
    transactionCopy_ = copy;
    // Covers an Insert that fails before OnNewRecord has used the copy; otherwise the next
    // ordinary insert would be filled from it.
    auto clear = qScopeGuard([this] { transactionCopy_.clear(); });
    // Runs the whole chain: TransactNewRecord fills the record and TransactAfterEdit shows the
    // card, so this returns after the card is closed.
    transactions.Insert();
}

void TDM1::TransactAfterDelete(TDataSet& DataSet) {
    // A deleted transaction alters account balances and its document's data, so each of these sets
    // is read again if it is open.
    if (Account->Active()) {
        Account->Refresh();
    }
    BalancesChanged = true;
    if (QDoc->Active()) {
        const TBookmark position = QDoc->GetBookmark();
        QDoc->Close();
        QDoc->Open();
        // The row may be missing from the new result, so the bookmark is tested before it is used.
        if (!position.IsNull() && QDoc->BookmarkValid(position)) {
            QDoc->GotoBookmark(position);
        }
    }
    if (Document->Active()) {
        Document->Refresh();
    }
}

namespace {

// "1" for a transaction of the current period whose document this ledger made, else "0".
void setTransactionSignal(TDataSet& transactions, const TDataSet& documents) {
    const QDate date = transactions.FieldByName("TRDATE")->AsDateTime().date();
    const bool ours = documents.Active() && documents.FieldByName("MODULE")->AsString() == u"S";
    // Only the start of the period is tested, so a date after its end counts as well. An invalid
    // date or a closed document set gives "0".
    const bool editable = date.isValid() && date >= CurrentPeriod.StartDate && ours;
    transactions.FieldByName("Signal")->SetAsString(editable ? "1" : "0");
}

}  // namespace

void TDM1::TransactCalcFields(TDataSet& DataSet) {
    // The transactions in Transact are judged by the document in QDoc, those in QTran by the one
    // in Document.
    setTransactionSignal(DataSet, *QDoc);
}

void TDM1::QTranCalcFields(TDataSet& DataSet) {
    setTransactionSignal(DataSet, *Document);
}

namespace {

// The balance a side of an entry changes, from the account's kind: "A" or "P"; empty when the
// account is not in the chart.
void setBalanceCode(TField& side, const char* codeField, const char* otherSide, bool debit,
                    TTable* account) {
    TDataSet& transactions = *side.DataSet();
    TField* code = transactions.FieldByName(codeField);
    // FindKey leaves Account standing on the side's account, and the fields read further down rely
    // on that. An empty side skips the search and does not move Account.
    if (side.IsNull() || !account->FindKey({side.Value()})) {
        code->Clear();
        return;
    }
    if (side.AsInteger() >= kOffBalanceBase) {
        // An off-balance entry has one side only; clearing the other side clears its code.
        transactions.FieldByName(otherSide)->Clear();
    }
    // Clearing the other side has just run this function for that side. Being empty, it returned
    // before any search, so Account still stands on this side's account and the calls go no
    // deeper.
    const QString balType = account->FieldByName("BALTYPE")->AsString();
    const bool income = account->FieldByName("INOUTCOME")->AsString() == u"1";
    QString value;
    if (debit) {
        // With INOUTCOME "1" a debit gives "A" and a credit "P", whatever BALTYPE is. Otherwise an
        // "A" or "P" account gives its own kind on both sides, and "_" gives "A" on both.
        value = income || balType == u"A" || balType == u"_" ? "A" : "P";
    } else {
        value = income || balType == u"P" ? "P" : "A";
    }
    code->SetAsString(value);
}

}  // namespace

void TDM1::TransactDEBETChange(TField& Sender) {
    setBalanceCode(Sender, "DBBALTYPE", "CREDIT", true, Account);
}

void TDM1::TransactCREDITChange(TField& Sender) {
    setBalanceCode(Sender, "CRBALTYPE", "DEBET", false, Account);
}

void TDM1::DocumentNewRecord(TDataSet& DataSet) {
    // A proposal made for an earlier document must not be mistaken for this one's in
    // DocumentBeforePost.
    proposedNumber_.clear();
    DataSet.FieldByName("TYPE")->SetValue(DocType->FieldByName("DOCTID")->Value());
    DataSet.FieldByName("DOCDATE")->SetValue(CurrentDate);
    DataSet.FieldByName("MODULE")->SetAsString("S");
    DataSet.FieldByName("AMOUNT")->SetAsFloat(0);
}

void TDM1::DocumentAfterEdit(TDataSet& DataSet) {
    // Noted before the card is shown: once the card has saved the document, the state no longer
    // tells a new one from an edited one.
    const bool inserting = Document->State() == TDataSetState::dsInsert;
    std::unique_ptr<QDialog> card = LedgerWindows::MakeCard(*Document);
    if (!card) {
        return;
    }
    const int result = DialogSeam::ExecModal(*card);
    card.reset();
    // Only a newly inserted document that was confirmed goes on to its first transaction.
    if (result != mrOk || !inserting) {
        return;
    }
    // The new document's first transaction. QTran shows the documents window's current
    // document; without that window it is linked to nothing and is pointed here at the new
    // document (Document's current record after the save), and so is QDoc, where a new
    // transaction then takes its date and document from.
    if (!QTran->DataSource()) {
        const QVariant id = Document->FieldByName("DOCID")->Value();
        QTran->Close();
        QTran->ParamByName("DocID").SetValue(id);
        QTran->Open();
        // A QDoc with a data source follows that source by itself and is left alone.
        if (!QDoc->DataSource()) {
            QDoc->Close();
            QDoc->ParamByName("Document").SetValue(id);
            QDoc->Open();
        }
    }
    // Fires TransactNewRecord and then TransactAfterEdit, which shows the transaction's card.
    QTran->Insert();
}

void TDM1::ProposeDocumentNumber(const QString& number) {
    TField* field = Document->FieldByName("NUMBER");
    // Worked out before the old proposal is overwritten. After proposing "12", an empty proposal
    // clears the field if it still holds "12", but leaves a "15" typed over it. A proposal that is
    // not empty replaces whatever is there.
    const bool held = !proposedNumber_.isEmpty() && field->AsString() == proposedNumber_;
    proposedNumber_ = number;
    if (!number.isEmpty()) {
        field->SetAsString(number);
    } else if (held) {
        field->Clear();
    }
}

void TDM1::DocumentBeforePost(TDataSet& DataSet) {
    // Starts each save afresh; it turns true only when the number is handed to the server.
    numberByServer_ = false;
    TField* number = DataSet.FieldByName("NUMBER");
    // The type's mask (the card sets it while it shows the document) is the form of its new
    // numbers; a number kept from before the mask stays as it was.
    const QString mask = number->EditMask();
    // The old value is compared as text. An edit that leaves the number alone therefore passes
    // even if the number does not fit the mask.
    const bool numberChanged = DataSet.State() == TDataSetState::dsInsert ||
                               number->OldValue().toString() != number->AsString();
    if (!mask.isEmpty() && numberChanged && !number->IsNull() &&
        !EditMask::Fits(mask, number->AsString())) {
        // The message shows only the part of the mask before the first semicolon: "000;1;_" is
        // quoted as "000".
        throw EDatabaseError(
            QStringLiteral("Номер «%1» не соответствует шаблону номеров «%2» этого вида документа.")
                .arg(number->AsString(), mask.section(u';', 0, 0)));
    }
    // Only a new document whose field still equals the proposal goes on; a typed number, or an
    // edited document, is saved as it stands.
    if (DataSet.State() != TDataSetState::dsInsert || proposedNumber_.isEmpty() ||
        number->AsString() != proposedNumber_) {
        return;
    }
    // The proposal untouched: the server numbers the document (a colleague may have taken the
    // proposed number meanwhile), so it goes as null, and null is what the insert may send.
    numberByServer_ = true;
    // Must come before the save checks required fields, or the null would be refused. It stays
    // relaxed until DocumentAfterPost or DocumentPostFailed sets it back.
    number->SetRequired(false);
    number->Clear();
}

void TDM1::DocumentAfterPost(TDataSet& DataSet) {
    if (numberByServer_) {
        numberByServer_ = false;
        DataSet.FieldByName("NUMBER")->SetRequired(true);
    }
    proposedNumber_.clear();
}

// To be called when saving a document fails; it undoes what DocumentBeforePost changed and does
// nothing if the server was not to give the number.
void TDM1::DocumentPostFailed() {
    if (!numberByServer_) {
        return;
    }
    numberByServer_ = false;
    TField* number = Document->FieldByName("NUMBER");
    number->SetRequired(true);
    if (Document->State() == TDataSetState::dsInsert && number->IsNull()) {
        // The user sees the proposed number again. Because proposedNumber_ is kept, a second
        // attempt still recognises it as untouched and leaves the numbering to the server.
        number->SetAsString(proposedNumber_);
    }
}

void TDM1::DocumentCalcFields(TDataSet& DataSet) {
    const QDate date = DataSet.FieldByName("DOCDATE")->AsDateTime().date();
    TField* signal = DataSet.FieldByName("Signal");
    if (date.isValid() && date >= CurrentPeriod.StartDate) {
        signal->SetAsString("1");
    } else {
        // Null here, where transactions outside the period get "0".
        signal->Clear();
    }
}

void TDM1::DocumentFROMOBJGetText(TField& Sender, QString& Text, bool DisplayText) {
    if (Sender.IsNull()) {
        Text.clear();
        return;
    }
    // A party that is not in the list has no name to show.
    Text = Objects->Lookup("OBJID", {Sender.Value()}, "NAME").toString();
}

void TDM1::QDocBeforeEdit(TDataSet& DataSet) {
    const QVariant id = QDoc->FieldByName("DOCID")->Value();
    // Locate also makes the document current in Document, so the Edit below works on the same one.
    if (!id.isNull() && Document->Active() && Document->Locate("DOCID", {id})) {
        // Editing the document opens its card; the query then shows what the card saved.
        Document->Edit();
        // Taken once the card is closed; reopening the query loses its position.
        const TBookmark position = QDoc->GetBookmark();
        QDoc->Close();
        QDoc->Open();
        if (!position.IsNull() && QDoc->BookmarkValid(position)) {
            QDoc->GotoBookmark(position);
        }
    } else if (!id.isNull()) {
        // A document of an earlier period is not among the period's documents: it is shown,
        // not changed, rather than the command doing nothing.
        ShowEarlierDocument();
    }
    // Reached in every case: the work was done through Document or the card, and QDoc itself must
    // not enter the edit state.
    Abort();
}

void TDM1::QDocAfterEdit(TDataSet& DataSet) {
    const QVariant id = QDoc->FieldByName("DOCID")->Value();
    if (id.isNull()) {
        return;
    }
    // DocumentAfterEdit is called directly, without Edit, so the card opens on a Document that is
    // only being browsed.
    if (Document->Active() && Document->Locate("DOCID", {id})) {
        DocumentAfterEdit(*Document);
    } else {
        ShowEarlierDocument();
    }
}

void TDM1::ShowEarlierDocument() {
    std::unique_ptr<QDialog> card = LedgerWindows::MakeCard(*QDoc);
    if (!card) {
        return;
    }
    ShowStatusHint("Документ прошлого периода открыт только для просмотра");
    DialogSeam::ExecModal(*card);
}

// Returns an open list of parties for the given selection, reusing one that already holds it. The
// caller must use the returned list, which may belong to a lower slot.
TQuery* TDM1::OpenPartyList(int slot, const std::array<QVariant, 5>& values) {
    // Slot 0 is refused: it is Objects, whose selection must stay complete because party names are
    // looked up in it.
    if (slot < 1 || slot > 3) {
        throw ERangeError("Ошибка выхода за границы (Range check)");
    }
    TQuery* const lists[4] = {Objects, FromObject, ThroughObject, ToObject};
    // Looks through the lists up to the slot's own. If slot 3 asks for what slot 1 holds,
    // FromObject is returned and no new query runs.
    for (int j = 0; j <= slot; ++j) {
        bool same = true;
        for (int i = 0; i < 5 && same; ++i) {
            same = sameValue(partyValues_[j][i], values[i]);
        }
        if (same) {
            lists[j]->Open();
            return lists[j];
        }
    }
    TQuery* list = lists[slot];
    static const char* const names[4] = {"IsCompany", "IsMan", "IsDepart", "Group"};
    bool changed = !list->Active();
    for (int i = 0; i < 5; ++i) {
        // An unchanged value is already in its parameter from an earlier call.
        if (sameValue(partyValues_[slot][i], values[i])) {
            continue;
        }
        // The first four values go into parameters; the fifth is a switch that adds or removes the
        // owner condition in the statement.
        if (i < 4) {
            setParam(list->ParamByName(names[i]), values[i]);
        } else if (values[i].toString() == u"1") {
            // Only the organisation that keeps the ledger: the statement's text is fixed and the
            // owner's id a bound value (none: no row, as OBJID is never null).
            list->ParamByName("IsCompany").SetAsString("1");
            list->MacroByName("w").SetAsString(kOwnerCondition);
            setParam(list->ParamByName("Owner"), OwnerObject);
        } else {
            list->MacroByName("w").SetAsString(QString());
        }
        // Remembers what the list now holds; the comparisons of later calls, those of higher slots
        // included, are made with this.
        partyValues_[slot][i] = values[i];
        changed = true;
    }
    if (changed) {
        list->Close();
        list->Open();
    }
    return list;
}
