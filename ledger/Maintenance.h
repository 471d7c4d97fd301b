#pragma once

#include <QString>

class LedgerConnection;

// Routine care of a ledger, run by the administrator now and then (nightly, say): folds the
// turnover rows that postings append into one row per account and month (postings fold most of
// them as they go; this folds the rest, document-amount rows too), lets the engine
// reclaim the folded rows at once instead of leaving that to the next reader, and recomputes
// the index statistics the optimizer chooses its plans by.
namespace LedgerMaintenance {

// The capacity count against what the ledger's rows and initial balances hold (roubles). The
// count never falls by itself (postings rolled back stay counted); with `apply` it is set to what
// is held, but only when nobody else is attached to the ledger (`alone`): an uncommitted posting
// of another user must stay counted. Needs the administrator's login (an accountant
// sees no other user in the monitoring tables and may not run it). Uses `c` outside a
// transaction of its own.
struct CapacityCount {
    qint64 held = 0;
    qint64 counted = 0;    // as found
    qint64 recounted = 0;  // as left
    bool alone = false;
};
CapacityCount RecountCapacity(LedgerConnection& c, bool apply);

struct Result {
    int folded = 0;       // turnover rows folded away
    int skipped = 0;      // account-months and documents left to another connection's fold
    int indexes = 0;      // indexes whose statistics were recomputed
    int cacheBefore = 0;  // pages of cache the engine used for the ledger
    int cacheAfter = 0;   // and the size its header asks for now
    CapacityCount capacity;
};

// The page cache. The engine takes its size from the ledger's header when the first user opens
// it (the embedded engine ignores what a connection asks for); a header of 0 means the engine's
// 2,048 pages (32 MB at 16 KB a page), which a ledger soon outgrows. Pages cost memory only once
// read, so a new ledger gets room for a million transactions or so.
constexpr int kNewLedgerCachePages = 16384;
constexpr int kMinCachePages = 2048;
constexpr int kMaxCachePages = 1048576;
// The cache for a ledger of `ledgerPages` pages of `pageSize` bytes on a machine with
// `memoryBytes` of memory (0: not known): the whole file and a quarter more for its growth, at
// least kNewLedgerCachePages, at most a quarter of the memory, within the limits above.
int FittedCachePages(qint64 ledgerPages, int pageSize, qint64 memoryBytes);
// The machine's memory in bytes; 0 when the system does not say.
qint64 PhysicalMemory();
// Writes the cache size into the ledger's header (gfix -buffers, as its owner or SYSDBA); the
// engine takes it the next time the ledger is opened by its first user. Raises ERangeError
// outside the limits, Exception when gfix fails.
void SetCachePages(const QString& database, const QString& user, const QString& password,
                   int pages);

// `database` is an embedded file or host[/port]:/path; `user` and `password` matter only for a
// server. Raises Exception with a Russian message when a step fails; postings of other users
// may go on meanwhile. Then the cache: `cachePages` sets it exactly (within the limits); 0
// fits it to the ledger's size, but never below what the engine uses now.
Result Run(const QString& database, const QString& user = QStringLiteral("SYSDBA"),
           const QString& password = QString(), int cachePages = 0);

}  // namespace LedgerMaintenance
