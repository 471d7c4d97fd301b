#pragma once

#include <functional>
#include <vector>

#include "framework/mdi/MDI.h"
#include "ledger/DM.h"
#include "platform/data/DataSet.h"

class QLabel;
class QPainter;
class QRect;
class QSplitter;
class QVBoxLayout;
class TColumn;
class TDBEdit;
class TDBMemo;
class TDBrSpeedButton;
class TDataSet;
class TrBitBtn;
class TrDBGrid;
struct TCellCanvas;

// The documents and transactions of the current period in one window with two views. The
// documents view lists the documents, with the current document's parties, purpose and (under
// "Проводки") its own transactions at the side; the transactions view lists the transactions,
// with the header, parties and purpose of the current transaction's document at the side. The
// main window opens it in one view and switches it to the other; there is one at a time.
class TFormListDoc : public TFormMDI, public TDocumentsView {
    Q_OBJECT
public:
    // Builds the window, runs its creation and shows it; no view is chosen until FormConfig.
    TFormListDoc();
    ~TFormListDoc() override;

    // The views FormConfig chooses.
    static constexpr int kDocumentsView = 1;
    static constexpr int kTransactionsView = 2;

    QSplitter* Splitter1;
    QFrame* Panel2;
    TrBitBtn* rBitBtn1;
    QFrame* Panel4;
    QLabel* Label4;
    TDBEdit* DBEdit3;
    QLabel* Label5;
    TDBEdit* DBEdit4;
    QLabel* Label6;
    TDBEdit* DBEdit5;
    QLabel* Label7;
    TDBEdit* DBEdit6;
    QFrame* Panel5;
    QLabel* Image1;
    TDBrSpeedButton* DBActionButton1;
    TDBrSpeedButton* DBActionButton2;
    TrDBGrid* DBGridSecond;
    QFrame* Panel3;
    QLabel* Label2;
    TDBEdit* DBEdit1;
    QLabel* Label8;
    TDBEdit* DBEdit7;
    QLabel* Label3;
    TDBEdit* DBEdit2;
    QLabel* Label1;
    TDBMemo* DBMemo1;
    // The document at the side: Document in the documents view, QDoc in the transactions view.
    TDataSource* DSDoc;
    // The second grid's source: the current document's transactions (QTran).
    TDataSource* DSChildGrid;

    // The grid picture Image1 shows (an index of the grid state pictures; -1 none yet).
    int Image1Index() const { return image1Index_; }

    // Shows view 1 (documents) or any other (transactions); nothing happens when it is already
    // shown. The new view opens on the record that was current in the old one: the document of
    // the current transaction, or the transaction current in the second grid.
    void FormConfig(int view);

    // The selection dialogs of the transactions and the documents belong to the main window and
    // to one view each: switching to the other view, and closing the window, free the dialog of
    // the table that is no longer shown (Transact or Document). The main window sets this hook
    // when it has such dialogs; without one there is nothing to free.
    std::function<void(TDataSet& table)> FreeSelectionDialog;

    // TDocumentsView
    TDataSet* ViewDataSet() const override;

    void FormCreate() override;
    void FormActivate() override;
    void FormDeactivate() override;
    // A grid got the focus: the main window's commands act on its data source.
    void DBGrid1Enter(TrDBGrid& grid);
    // Both grids: the Signal and FACTOR pictures.
    void DBGrid1DrawColumnCell(QPainter& painter, const QRect& rect, TColumn* column);
    // Both grids: a negative AMOUNT is red unless highlighted.
    void DBGrid1GetCellParams(TField* field, TCellCanvas& canvas, bool highlight);
    // "Проводки": shows or hides the document's transactions.
    void rBitBtn1Click();
    // The side's document moved to another record.
    void DSDocDataChange(TField* field);

    // The grid picture of a Signal value: 5 for "1", 4 for an empty value, 3 otherwise.
    static int SignalImageIndex(const TField* field);
    // The sign picture of a FACTOR value: -1, 0, 1 give 0, 1, 2.
    static int FactorImageIndex(const TField* field);

    // «Копировать проводку» (F9): a new transaction of the same document with the current
    // one's accounts, codes, amount and sign; the card opens on it with the date focused.
    TMenuItem* CopyTran1;
    void CopyTran1Click();
    // The copy is there for a transaction where the main window allows adding one.
    void UpdateCopyTran1();

private:
    void build();
    void FormDestroy();
    // The side panel's texts and memo as the view lays them out.
    void AlignSidePanel(bool documentsView);
    void SetViewIcon(const char* resource);
    void SetImage1(int index);
    void ShowSecondGrid(bool shown);

    QVBoxLayout* sideLayout_ = nullptr;
    int image1Index_ = -1;
    std::vector<TObservation> copyWatch_;
};
