#pragma once

#include <QString>

// Routine care of a ledger, run by the administrator now and then (nightly, say): folds the
// turnover rows that postings append into one row per account and month (postings fold most of
// them as they go; this folds the rest, document-amount rows too), lets the engine
// reclaim the folded rows at once instead of leaving that to the next reader, and recomputes
// the index statistics the optimizer chooses its plans by.
namespace LedgerMaintenance {

struct Result {
    int folded = 0;   // turnover rows folded away
    int indexes = 0;  // indexes whose statistics were recomputed
};

// `database` is an embedded file or host[/port]:/path; `user` and `password` matter only for a
// server. Raises Exception with a Russian message when a step fails; postings of other users
// may go on meanwhile.
Result Run(const QString& database, const QString& user = QStringLiteral("SYSDBA"),
           const QString& password = QString());

}  // namespace LedgerMaintenance
