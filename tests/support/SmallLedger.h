#pragma once

#include <QString>

#include "ledger/LedgerConnection.h"

// A small ledger with one record of every kind that other records refer to, for tests of what
// the server refuses:
// - divisions 1 ("B" 5, holds accounts), 2 ("O" 1, holds the off-balance account), 3 ("B" 6,
//   empty);
// - accounts 5000 (synthetic, sub-account 5001, initial debit 1000), 5001, 5100, 6000 (passive,
//   initial credit 500), 9000 (active-passive, unused), 100000100 (off-balance);
// - periods 1 (first quarter of 2026, the current period of module "S"), 2 (the quarter
//   before) and 3 (the quarter after); module "S" out of initial-balance mode;
// - document type 1; document 1 with transactions 1 (5001/5100, 200.00, 15.01.2026),
//   2 (5100/6000, 300.00, 10.02.2026), 3 (off-balance debit 100000100, 50.00, 20.01.2026);
//   document 2 with a payment order and no transactions; document 3 empty;
// - party 1 (a company with tax number), bank 1, bank account 1, payment kind 1.
// Generators start at 100, so new records get keys of their own.
namespace SmallLedger {

// Fills an empty ledger; fails the calling test (returns false) when a statement fails.
bool Fill(LedgerConnection& db);

// Everything a refused statement could have changed, as text: the row counts of the tables
// (the audit trail's too),
// every account's six balance columns, every document's amount and the turnover rows' sums.
QString Snapshot(LedgerConnection& db);

// Plays another connection in the middle of folding the account-month with the most turnover
// rows: starts a transaction on `db` and deletes those rows in it without committing (until
// `db` commits, rolls back or closes). Returns how many rows it holds (0, failing the calling
// test, when a statement fails).
int HoldBusiestFold(LedgerConnection& db);

}  // namespace SmallLedger
