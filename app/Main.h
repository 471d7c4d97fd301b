#pragma once

#include <QPointer>

#include "framework/mdi/MainMDI.h"

class QMdiSubWindow;
class TFieldDataLink;
class TFormFilter;
class TDataSet;

// The ledger's main window: the frame with the ledger's commands. Its open command is the one
// place where the ledger is opened after the login; the accounts, transactions and documents
// commands open the ledger's windows, the reports menu its reports.
class TMainForm : public TMainFormMDI {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    ImageList GridImages{12, 12};

    QToolButton* SBPrintDoc;
    QToolButton* SBAcc;
    QToolButton* SBTran;
    QToolButton* SBDoc;
    TMenuItem* Acc1;
    TMenuItem* Tran1;
    TMenuItem* Doc1;
    TMenuItem* CurDate1;
    QMenu* Reports1;
    TMenuItem* AccSum1;
    TMenuItem* Summary1;
    TMenuItem* AccPlan1;
    TMenuItem* Journal1;
    TMenuItem* PrintDoc1;
    TMenuItem* Circle1;
    TMenuItem* MainBook1;
    TrDBActions* APrintDoc;
    TMenuItem* AAcc;
    TMenuItem* ATran;
    TMenuItem* ADoc;
    // Runs the dictionaries program named in the registry ("Dictionary").
    TLauncher* Launcher1;

    // The windows the commands keep; null while none is open.
    QPointer<QMdiSubWindow> FormListAcc;
    QPointer<QMdiSubWindow> FormListDoc;
    // The selection dialogs of the transactions and the documents, kept while their selection
    // is in force.
    QPointer<TFormFilter> FormFindTran;
    QPointer<TFormFilter> FormDocFilter;

    // Opens the ledger: logs in, checks the module, reads the period and the configuration,
    // opens the data sets and reads the owner's names. Called from the menu and, with no
    // sender, by the data module's creation; errors go to the caller. However it ends, the
    // ledger's menus and commands follow what is open.
    void Open1Click(QObject* sender);

    // Shows the child maximised when it is maximised, restored when minimised, plainly
    // otherwise, and brings it to the top.
    void BringChildToFront(QMdiSubWindow* window);
    // The window is one of the MDI area's children (not closed meanwhile).
    bool IsOpenChild(const QPointer<QMdiSubWindow>& window) const;

    void SBAccClick();
    // The current-date dialog; the status bar shows the date it set.
    void CurDate1Click();
    // Status panel 1: the current date as a short date.
    void ShowCurrentDate();
    void SBTranClick();
    void SBDocClick();
    // The documents window in that view (TFormListDoc::FormConfig): the open one switched and
    // brought to the front, else a new one.
    void ShowDocumentsWindow(int view);
    // The selection dialog of the filter action's table (Transact or Document), created on
    // first use; its result goes into the documents window's caption.
    void SBFilterClick();
    // Frees the selection dialog of the table (which ends its selection).
    void FreeSelectionDialog(TDataSet& table);
    void ARefreshExecute();
    void AInsertActiveChanged(QObject* sender, TFieldDataLink* dataLink, bool& setEnabled);
    void ADeleteActiveChanged(QObject* sender, TFieldDataLink* dataLink, bool& setEnabled);
    void Dict1Click();
    void Launcher1Finished();

protected:
    void FormCreate() override;
    QString DatabasePassword() const override;

private:
    void build();
};

// The one main window, null before it is created.
extern TMainForm* MainForm;
