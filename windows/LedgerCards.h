#pragma once

// Registers the ledger's cards (account, division) and so lets the data module open them after
// an insert or an edit (LedgerWindows). The program does it at start-up; so does a test that
// edits through the data module and answers its cards.
void RegisterLedgerCards();
