#pragma once

#include <QString>
#include <QStringList>

class LedgerConnection;

// Checking a ledger against itself: every figure the posting triggers keep is recomputed from the
// transactions (turnover rows per account and month, document amounts, the capacity count), the
// trial balance must agree, and the chart's account families must follow the numbering rules (a
// sub-account under its own account only, no sub-account of a sub-account, off-balance numbers
// in off-balance divisions only), and no document type's last number given may lie below a whole
// number among its documents' numbers. A repair rebuilds what is derived and raises those last
// numbers; families are only reported.
namespace LedgerCheck {

struct Result {
    QStringList differences;  // what the check found, in Russian, one line each
    QStringList repairs;      // what the repair did
    QStringList remaining;    // what a repair left (the differences it cannot mend)
};

// The differences of the ledger behind `c` (nothing else is changed). Raises Exception when a
// statement fails.
QStringList Differences(LedgerConnection& c);

// Differences(); with `repair`, then rebuilds the turnover and document-amount rows (a SNAPSHOT
// transaction of its own), raises the last numbers of document types to their documents', raises
// the capacity count when it is too low and checks again.
Result Run(LedgerConnection& c, bool repair);

}  // namespace LedgerCheck
