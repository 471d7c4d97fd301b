#pragma once

#include <QDate>
#include <QString>

// The demo ledger: a small trading company ("ООО «Веста»") with the Russian chart of accounts,
// its counterparties, banks, document types, the periods of every year its documents touch and
// the documents of the twelve months before `today`'s month and of that month up to `today`,
// kept as the books of 2026 are: VAT at the rate of its date, taxes paid as the single tax
// payment each month, the office rent billed on each month's first day, bank and cash documents
// on working days, every month that has ended closed to 99, the year-end reformation. The current
// period is the quarter of `today`. Everything but the dates is fixed, so two demos made on the
// same day are equal.
namespace DemoLedger {

// Name and tax number of the demo company (the owner of the ledger).
QString OwnerName();

// Creates the demo ledger file at `path` (which must not exist); removes the file again when
// anything fails.
void Create(const QString& path, const QDate& today = QDate::currentDate());
// Fills an empty ledger (schema only) at `database`.
void Fill(const QString& database, const QDate& today = QDate::currentDate());

}  // namespace DemoLedger
