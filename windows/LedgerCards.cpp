/*
 * Gives LedgerWindows a maker for the cards it opens, keyed by name. A maker gets the data set to
 * work on, builds the form over it without a parent and returns it in a unique_ptr, so the caller
 * owns the dialog. Nothing is built while registering.
 */
#include "windows/LedgerCards.h"

#include "ledger/DM.h"
#include "ledger/LedgerWindows.h"
#include "platform/data/Table.h"
#include "windows/Account.h"
#include "windows/Division.h"
#include "windows/Document.h"
#include "windows/Tran.h"

void RegisterLedgerCards() {
    LedgerWindows::RegisterCard(QStringLiteral("Account"), [](TDataSet& dataSet) {
        return std::unique_ptr<QDialog>(
            TFormDBBlank::CreateCard<TFormAccount>(nullptr, &dataSet, 1, {nullptr}));
    });
    LedgerWindows::RegisterCard(QStringLiteral("Division"), [](TDataSet& dataSet) {
        return std::unique_ptr<QDialog>(
            TFormDBBlank::CreateCard<TFormDivision>(nullptr, &dataSet, 1, {nullptr}));
    });
    for (const char* name : {"Transact", "QTran"}) {
        LedgerWindows::RegisterCard(QString::fromLatin1(name), [](TDataSet& dataSet) {
            return std::unique_ptr<QDialog>(
                TFormDBBlank::CreateCard<TFormTran>(nullptr, &dataSet, 2, {nullptr}));
        });
    }
    // The document card takes the document types as its first parameter. On QDoc it shows a
    // document of an earlier period, for viewing.
    for (const char* name : {"Document", "QDoc"}) {
        LedgerWindows::RegisterCard(QString::fromLatin1(name), [](TDataSet& dataSet) {
            // DM1 is read when the card is opened, so registering does not itself need the data
            // module.
            return std::unique_ptr<QDialog>(
                TFormDBBlank::CreateCard<TFormDocument>(nullptr, &dataSet, 1, {DM1->DocType}));
        });
    }
}
