#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

#include "ledger/TrPeriod.h"
#include "platform/resources/ImageList.h"

class Database;
class QDialog;
class TDataSet;
class TDataSource;
class TField;
class TQuery;
class TStoredProc;
class TTable;
class TrDBConnect;

// Program-wide values of the ledger.
// The current reporting period, set when the ledger is opened; reports start with it.
extern TrPeriod CurrentPeriod;
// The current period's NAME; empty until a ledger with a current period is opened.
extern QString CurrentPeriodName;
// The ledger's module row is in initial-balance mode (INITMODE "1").
extern bool InitialBalanceMode;
// The last day of the closed period (MODULE.CLOSEDATE; invalid when nothing is closed): the
// server refuses every change of what is dated up to it. The initial balances are dated the
// first day of the ledger's first period (BooksOpening; invalid without periods).
extern QDate ClosedThrough;
extern QDate BooksOpening;
// The server refuses changes of the initial balances: they lie in the closed period.
bool InitialBalancesClosed();
// The largest magnitude of an amount or initial balance the ledger keeps: 999 999 999 999,9999.
inline constexpr qint64 kAmountLimitUnits = 9999999999999999;

// The current working date: today at start, changed by the current-date dialog.
extern QDate CurrentDate;
// Set when a transaction is saved or deleted, here or on another workstation (the database's
// events); the accounts window then refreshes.
extern bool BalancesChanged;
// The object id of the organisation that keeps the ledger (CONFIG.OWNER; may be empty), its full
// name and the director's and chief accountant's names as surname with initials.
extern QVariant OwnerObject;
extern QString OwnerFullName;
extern QString ChiefShortName;
extern QString MainAccShortName;
// The filters in force on Transact and Document without a selection: everything from the
// current period's first day on.
extern QString TransactPeriodFilter;
extern QString DocumentPeriodFilter;

// What the accounts window tells the account rules and the account card about its tree. The
// window implements it and registers itself while it is there (LedgerWindows).
class TAccountsTree {
public:
    virtual ~TAccountsTree() = default;
    // The account of the selected node when it is not the root of the active branch.
    virtual std::optional<int> SelectedAccount() const = 0;
    // The active branch is the balance accounts (the first top-level node).
    virtual bool BalanceBranchActive() const = 0;
    // The selected node is the root of the active branch.
    virtual bool RootSelected() const = 0;
    virtual void RefreshAccountBranches() = 0;
    virtual void RefreshDivisionBranch() = 0;
};

// What the documents window tells the transaction rules: which of its two views is current. The
// window implements it and registers itself while it is there (LedgerWindows).
class TDocumentsView {
public:
    virtual ~TDocumentsView() = default;
    // The table its main grid shows: Document in the documents view, Transact in the
    // transactions view (null before its first view is chosen).
    virtual TDataSet* ViewDataSet() const = 0;
};

// The ledger data module: owns the connection, every table, query and procedure of the ledger
// with their fields, and the data rules bound to their events. It is created once, after the
// main window, and lives until the program ends; windows bind to its data sets by name.
class TDM1 : public QObject {
    Q_OBJECT
public:
    explicit TDM1(QObject* parent = nullptr);
    ~TDM1() override;

    Database* Vesk;
    // Logs Vesk in: the login dialog, attempts, the remembered profile and user.
    TrDBConnect* DBConnect;

    TTable* Account;
    TTable* Transact;
    TQuery* QTran;
    TTable* Division;
    TTable* Document;
    TQuery* QDoc;
    TTable* DocType;
    TTable* Period;
    TTable* TypeBankPay;
    TTable* PayOrder;
    TTable* Blank;
    // No fixed table: MODULE and then CONFIG while the ledger is opened.
    TTable* Config;
    TQuery* ListAcc;
    TQuery* GridAcc;
    TQuery* Objects;
    TQuery* FromObject;
    TQuery* ThroughObject;
    TQuery* ToObject;
    TQuery* ListBankAccs;
    TQuery* FromBankAcc;
    TStoredProc* ObjName;
    TQuery* OwnerChiefs;
    // Forward-only; its text is composed by the operation that uses it.
    TQuery* MaxNum;

    TDataSource* DSAccount;
    TDataSource* DSListAcc;

    // The pictures the documents window draws for the Signal column.
    ImageList ImageList2{12, 12};

    // Opens the ledger on the connected Vesk: the module row "S" and the current period, the
    // account formats and the owner from CONFIG, then the data sets in their order (the
    // period filters set on Document and Transact), and the owner's names. A missing module
    // row or configuration closes the connection with its error; other errors leave open what
    // was opened so far.
    void OpenLedgerDataSets();
    // Widths and limits of the account columns and the balance labels of GridAcc, from the
    // formats just read.
    void SetAccountColumns();

    // The account list with its five selection values (Parent, Excluded, OnlyEnabled, Type,
    // BalType; an empty value is no restriction); reopened only when a value changed.
    void OpenAccountList(const std::array<QVariant, 5>& values);
    // Re-reads Account, GridAcc and ListAcc keeping their positions; `withTree` also refreshes
    // the accounts window's tree. A given `gridAccount` (the record just saved, the neighbour
    // of one deleted) is where the grid then stands, when it shows it.
    void RefreshAccounts(bool withTree, const QVariant& gridAccount = QVariant());
    // The party list of a document card's slot (1 From, 2 Through, 3 To) for the values
    // companies, persons, departments, group and owner flag; an earlier slot (or the list of
    // all parties) already set up with the same values is returned instead.
    TQuery* OpenPartyList(int slot, const std::array<QVariant, 5>& values);
    // A document card proposes the number of the document being inserted: NUMBER takes it, and
    // while NUMBER still holds exactly that text the insert leaves the number to the server,
    // which gives the type's next one (the card shows it after the save). An empty text
    // withdraws the proposal (clearing NUMBER when it still held it).
    void ProposeDocumentNumber(const QString& number);
    QString ProposedDocumentNumber() const { return proposedNumber_; }
    // A save of the document failed: NUMBER shows the proposal again, and stays required.
    void DocumentPostFailed();
    // The next free number of a division of the type "B" or "O".
    int NextDivisionNumber(const QString& type);

    // The accounts window's tree, when the window is open.
    TAccountsTree* AccountsTree() const;
    // The data set the documents window shows (Document or Transact), when it is open.
    TDataSet* DocumentsViewDataSet() const;
    // The account card while it is shown, else null.
    QDialog* AccountCard = nullptr;
    // The transaction card while it is shown, else null: one card at a time.
    QDialog* TranCard = nullptr;

    // Inserts into the same data set a new transaction that copies the current one's accounts,
    // their balance-change codes, amount and sign; its date and document are those of any new
    // transaction. The card opens on it.
    void CopyTransaction(TDataSet& transactions);

    // --- event handlers
    void DM1Create();
    void VeskAfterConnect(Database& Sender);

    void AccountBeforeInsert(TDataSet& DataSet);
    void AccountNewRecord(TDataSet& DataSet);
    void AccountAfterEdit(TDataSet& DataSet);
    void AccountBeforeEdit(TDataSet& DataSet);
    void AccountBeforeDelete(TDataSet& DataSet);
    void AccountAfterDelete(TDataSet& DataSet);
    void AccountACCOUNTGetText(TField& Sender, QString& Text, bool DisplayText);
    void GridAccAfterEdit(TDataSet& DataSet);
    void DivisionNewRecord(TDataSet& DataSet);
    void DivisionAfterEdit(TDataSet& DataSet);
    void DivisionAfterDelete(TDataSet& DataSet);
    void DivisionDIVIDGetText(TField& Sender, QString& Text, bool DisplayText);
    void DivisionTYPEGetText(TField& Sender, QString& Text, bool DisplayText);
    // "Балансовый, активный" for the accounts grid's type code "BA".
    void GridAccTYPEGetText(TField& Sender, QString& Text, bool DisplayText);

    void TransactNewRecord(TDataSet& DataSet);
    void TransactAfterEdit(TDataSet& DataSet);
    void TransactAfterDelete(TDataSet& DataSet);
    void TransactCalcFields(TDataSet& DataSet);
    void QTranCalcFields(TDataSet& DataSet);
    void TransactDEBETChange(TField& Sender);
    void TransactCREDITChange(TField& Sender);
    void DocumentNewRecord(TDataSet& DataSet);
    void DocumentAfterEdit(TDataSet& DataSet);
    void DocumentBeforePost(TDataSet& DataSet);
    void DocumentAfterPost(TDataSet& DataSet);
    void DocumentCalcFields(TDataSet& DataSet);
    void DocumentFROMOBJGetText(TField& Sender, QString& Text, bool DisplayText);
    void QDocBeforeEdit(TDataSet& DataSet);
    void QDocAfterEdit(TDataSet& DataSet);
    // The card of QDoc's document, for viewing only: a document dated before the period start
    // is not in Document.
    void ShowEarlierDocument();

private:
    void CreateDataSets();
    void DeclareFields();
    void BindEvents();

    // The accounts window is open.
    bool AccountsWindowOpen() const;
    // The account of the node selected in the accounts window's tree, when one is.
    std::optional<int> SelectedAccount() const;
    // Closes and reopens a data set, returning to the record with the same ACCOUNT, or to
    // `account` when given and shown.
    void ReopenAtAccount(TQuery* query, const QVariant& account = QVariant());
    // The grid's row that takes the place of the one it stands on when that goes: the next
    // one, the previous one for the last row.
    QVariant GridNeighbour();

    // Attributes of the selected account, inherited by its new sub-account.
    struct KeptAccount {
        QVariant INOUTCOME, BALTYPE, BALTYPE1, ACCTYPE, ACCTYPE1, REGACC, DIVISION;
    };
    KeptAccount kept_;
    // The grid's row to stand on after the account being deleted is gone.
    QVariant deletedNeighbour_;
    std::array<QVariant, 5> listAccValues_;
    // The values a copied transaction takes while it is being inserted (empty otherwise).
    QVariantMap transactionCopy_;
    // IsCompany, IsMan, IsDepart, Group and the owner flag last applied to each party list:
    // Objects, FromObject, ThroughObject, ToObject.
    std::array<std::array<QVariant, 5>, 4> partyValues_;
    // The number a document card proposed for the insert in progress, and whether the save
    // under way sends it as null for the server to number.
    QString proposedNumber_;
    bool numberByServer_ = false;
};

// The one data module, null before it is created.
extern TDM1* DM1;
