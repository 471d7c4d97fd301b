#pragma once

#include <QDate>
#include <QString>

// The demo ledger: a small trading company ("ООО «Веста»") with the Russian chart of accounts,
// its counterparties, banks, document types, the periods of the current year and a few months
// of documents up to `today`. Everything but the dates is fixed, so two demos made on the same
// day are equal.
namespace DemoLedger {

// Name and tax number of the demo company (the owner of the ledger).
QString OwnerName();

// Creates the demo ledger file at `path` (which must not exist); removes the file again when
// anything fails.
void Create(const QString& path, const QDate& today = QDate::currentDate());
// Fills an empty ledger (schema only) at `database`.
void Fill(const QString& database, const QDate& today = QDate::currentDate());

}  // namespace DemoLedger
