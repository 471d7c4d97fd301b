/*
 * Keeps one process-wide record of card factories, two window pointers and a connection command,
 * which the setters overwrite and the other functions read back. The last registration wins. The
 * window pointers are borrowed: nothing here deletes them, so whoever set one has to reset it to
 * null before the window goes.
 */
#include "ledger/LedgerWindows.h"

#include <QDialog>
#include <QHash>

#include "platform/data/DataSet.h"

namespace LedgerWindows {

namespace {

// One user-interface thread registers and asks: no locks.
struct Registry {
    QHash<QString, CardFactory> cards;
    TAccountsTree* accountsTree = nullptr;
    TDocumentsView* documentsView = nullptr;
    std::function<void()> connect;
};

Registry& registry() {
    // Built on the first call, so a registration made while another file's statics are being
    // initialised still finds it ready.
    static Registry r;
    return r;
}

}  // namespace

void RegisterCard(const QString& dataSetName, CardFactory factory) {
    // An empty factory is erased, not stored: MakeCard calls whatever it finds, and calling an
    // empty std::function throws.
    if (factory) {
        registry().cards.insert(dataSetName, std::move(factory));
    } else {
        registry().cards.remove(dataSetName);
    }
}

std::unique_ptr<QDialog> MakeCard(TDataSet& dataSet) {
    const auto it = registry().cards.constFind(dataSet.Name());
    return it == registry().cards.cend() ? nullptr : (*it)(dataSet);
}

void SetAccountsTree(TAccountsTree* tree) {
    registry().accountsTree = tree;
}

TAccountsTree* AccountsTree() {
    return registry().accountsTree;
}

void SetDocumentsView(TDocumentsView* view) {
    registry().documentsView = view;
}

TDocumentsView* DocumentsView() {
    return registry().documentsView;
}

void SetConnectionCommand(std::function<void()> command) {
    registry().connect = std::move(command);
}

bool RunConnectionCommand() {
    if (!registry().connect) {
        return false;
    }
    // A copy: the command may replace itself (a main window closed meanwhile).
    const std::function<void()> command = registry().connect;
    command();
    return true;
}

}  // namespace LedgerWindows
