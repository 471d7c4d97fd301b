#pragma once

#include <QString>
#include <functional>
#include <memory>

class QDialog;
class TAccountsTree;
class TDocumentsView;
class TDataSet;

// What the data module opens or asks about above itself, registered by the layers that have it:
// the windows register the cards, the accounts window and the documents window, the main window its
// connection command. The data module knows no window; until something registers, there is no card
// to open, no accounts or documents window and no login to ask for.
namespace LedgerWindows {

// A modal card on the data set's current record.
using CardFactory = std::function<std::unique_ptr<QDialog>(TDataSet& dataSet)>;
// The card of the data sets of that name ("Account", "Division"); an empty factory removes it.
void RegisterCard(const QString& dataSetName, CardFactory factory);
// The card of the data set, or null when none is registered for its name.
std::unique_ptr<QDialog> MakeCard(TDataSet& dataSet);

// The accounts window while it is there (it registers itself, and null when it goes).
void SetAccountsTree(TAccountsTree* tree);
TAccountsTree* AccountsTree();

// The documents window while it is there (it registers itself, and null when it goes).
void SetDocumentsView(TDocumentsView* view);
TDocumentsView* DocumentsView();

// The main window's command that asks for the login and connects (null: none).
void SetConnectionCommand(std::function<void()> command);
// Runs it; false when none is registered.
bool RunConnectionCommand();

}  // namespace LedgerWindows
