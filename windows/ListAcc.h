#pragma once

#include "framework/mdi/MDI.h"
#include "ledger/DM.h"
#include "platform/resources/ImageList.h"

class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TDBStaticText;
class TDictionaryItem;
class TDictionaryMgr;

// The chart of accounts: a tree of the balance accounts, the off-balance accounts and the
// divisions beside the accounts grid with balances. The selected node chooses what the grid
// shows (a whole branch, one account with its sub-accounts, the divisions, or the accounts of
// one division) and where the main window's record commands act: on the Account table for the
// account branches (moving through the grid), on the grid's own records for the divisions.
class TFormListAcc : public TFormMDI, public TAccountsTree {
    Q_OBJECT
public:
    // Builds the window, runs its creation and shows it; the balance branch is selected.
    TFormListAcc();
    ~TFormListAcc() override;

    QTreeWidget* TreeView1 = nullptr;
    QSplitter* Splitter1;
    // 0, 1 top-level nodes; 2 division; 3 selected record; 4 balance, 5 off-balance account.
    ImageList ImageList1{16, 16};
    TDictionaryMgr* DictionaryMgr1;
    TDictionaryItem* DictionaryItem1;
    TDictionaryItem* DictionaryItem2;
    TDictionaryItem* DictionaryItem3;
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* Label2;
    TDBStaticText* DBStaticText1;
    TDBStaticText* DBStaticText2;

    void FormCreate() override;
    void FormActivate() override;
    void TreeView1Change(QTreeWidgetItem* node);

    // TAccountsTree
    std::optional<int> SelectedAccount() const override;
    bool BalanceBranchActive() const override;
    bool RootSelected() const override;
    void RefreshAccountBranches() override;
    void RefreshDivisionBranch() override;

    // The picture of an ENABLED cell: 5 for "1", 4 for an empty value, 3 otherwise.
    static int EnabledImageIndex(const TField* field);
    // A balance below zero when rounded to kopecks (half away from zero) is shown in red.
    static bool NegativeBalance(const TField* field);

protected:
    // A node's whole text as its tool tip: the tree is narrow for the accounts' names.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void SetUpTree();
};
