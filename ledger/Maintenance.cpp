#include "ledger/Maintenance.h"

#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

#include "ledger/FirebirdTools.h"
#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"

namespace LedgerMaintenance {

namespace {

void gfix(const QString& database, const QString& user, const QString& password,
          const QStringList& arguments, const QString& failure) {
    FirebirdTools::Run(QStringLiteral("gfix"), arguments + QStringList{database}, user, password,
                       failure);
}

// The folded rows are garbage until someone reads past them; a sweep collects them in one go.
void sweep(const QString& database, const QString& user, const QString& password) {
    gfix(database, user, password, {"-sweep"},
         QStringLiteral("Сборка мусора в базе %1 не выполнена").arg(database));
}

}  // namespace

// Fresh statistics of every index of the ledger, in the open transaction; how many.
static int refreshStatistics(LedgerConnection& c) {
    QStringList indexes;
    {
        LedgerQuery q = c.Prepare(
            "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$INDEX_NAME");
        q.Exec();
        while (q.Next()) {
            indexes << q.Value(0).toString();
        }
    }
    for (const QString& index : indexes) {
        // The names come from the catalogue itself, not from outside input.
        c.Run(QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(index),
              QStringLiteral("статистика индекса %1").arg(index));
    }
    return static_cast<int>(indexes.size());
}

qint64 PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? qint64(pages) * size : 0;
}

static void checkCachePages(int pages) {
    if (pages < kMinCachePages || pages > kMaxCachePages) {
        throw ERangeError(QStringLiteral("Кэш страниц %1: ожидается число страниц от %2 до %3")
                              .arg(pages)
                              .arg(kMinCachePages)
                              .arg(kMaxCachePages));
    }
}

CapacityCount RecountCapacity(LedgerConnection& c, bool apply) {
    CapacityCount result;
    // Nobody else attached before the recount's transaction begins, and (the procedure looks
    // again) after it has read the count: then no posting of another is under way.
    const QString others = QStringLiteral(
        "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID "
        "<> CURRENT_CONNECTION");
    if (c.Scalar(others).toLongLong() > 0) {
        return result;
    }
    c.Begin(c.SnapshotWrite());
    LedgerQuery q = c.Prepare(
        QStringLiteral("SELECT HELD, COUNTED, RECOUNTED, ALONE FROM RECOUNT_LEDGER_LOAD(?)"));
    q.Exec({apply ? 1 : 0});
    if (!q.Next()) {
        c.Rollback();
        throw Exception(QStringLiteral("Счетчик объема учета не пересчитан"));
    }
    result.held = q.Value(0).toLongLong();
    result.counted = q.Value(1).toLongLong();
    result.recounted = q.Value(2).toLongLong();
    result.alone = q.Value(3).toInt() == 1;
    q.Finish();
    c.Commit();
    return result;
}

int FittedCachePages(qint64 ledgerPages, int pageSize, qint64 memoryBytes) {
    qint64 pages = std::max<qint64>(kNewLedgerCachePages, ledgerPages + ledgerPages / 4);
    if (memoryBytes > 0 && pageSize > 0) {
        pages = std::min<qint64>(pages, memoryBytes / 4 / pageSize);
    }
    return static_cast<int>(std::clamp<qint64>(pages, kMinCachePages, kMaxCachePages));
}

void SetCachePages(const QString& database, const QString& user, const QString& password,
                   int pages) {
    checkCachePages(pages);
    gfix(database, user, password, {"-buffers", QString::number(pages)},
         QStringLiteral("Размер кэша страниц базы %1 не изменен").arg(database));
}

Result Run(const QString& database, const QString& user, const QString& password, int cachePages) {
    if (cachePages != 0) {
        checkCachePages(cachePages);
    }
    Result result;
    {
        LedgerConnection c(database, user, password);
        RequireLedger(c, database);
        // Without waiting: a month or document that another transaction is folding is left to
        // it (waiting would only end in an update conflict); what else fails is reported.
        try {
            const QList<qint64> r =
                c.IntegersNoWait("SELECT FOLDED, SKIPPED FROM COMPACT_TURNOVERS");
            result.folded = static_cast<int>(r.value(0));
            result.skipped = static_cast<int>(r.value(1));
        } catch (const ELedgerError& e) {
            // A row held by a transaction that does not wait is reported as a deadlock.
            if (fb::ServerCode::IsConflict(e.code())) {
                throw e.WithMessage(
                    QStringLiteral("Записи оборотов не свернуты: их сейчас сворачивает другое "
                                   "подключение. Повторите обслуживание позже."));
            }
            throw e.WithMessage(QStringLiteral("Записи оборотов не свернуты: %1").arg(e.message()));
        }
    }
    sweep(database, user, password);
    qint64 ledgerPages = 0;
    int pageSize = 0;
    {
        LedgerConnection c(database, user, password);
        c.Begin();
        result.indexes = refreshStatistics(c);
        LedgerQuery q =
            c.Prepare("SELECT MON$PAGE_BUFFERS, MON$PAGES, MON$PAGE_SIZE FROM MON$DATABASE");
        q.Exec();
        if (!q.Next()) {
            throw Exception(QStringLiteral("Сервер не сообщил размер базы %1").arg(database));
        }
        result.cacheBefore = q.Value(0).toInt();
        ledgerPages = q.Value(1).toLongLong();
        pageSize = q.Value(2).toInt();
        q.Finish();
        c.Commit();
        // After the folding and the sweep, what the rows hold is least.
        result.capacity = RecountCapacity(c, true);
    }
    // The header is written with nobody else of this process attached: an embedded file is
    // the process's alone while it is open.
    result.cacheAfter = cachePages != 0
                            ? cachePages
                            : std::max(result.cacheBefore,
                                       FittedCachePages(ledgerPages, pageSize, PhysicalMemory()));
    if (result.cacheAfter != result.cacheBefore) {
        SetCachePages(database, user, password, result.cacheAfter);
    }
    return result;
}

}  // namespace LedgerMaintenance
