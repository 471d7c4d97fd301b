#include "ledger/Maintenance.h"

#include <ibase.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"

namespace LedgerMaintenance {

namespace {

// gfix writes the engine's texts one per line, the later ones after a "-".
QString gfixText(const QString& output) {
    QStringList parts;
    for (QString line : output.split('\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith('-')) {
            line.remove(0, 1);
        }
        if (!line.isEmpty()) {
            parts << line;
        }
    }
    return parts.join(QStringLiteral(" - "));
}

// The folded rows are garbage until someone reads past them; a sweep collects them in one go.
void sweep(const QString& database, const QString& user, const QString& password) {
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty()) {
        throw Exception(
            "Программа gfix не найдена: установите пакет firebird3.0-utils "
            "(scripts/install-deps.sh)");
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, never the command line.
    env.insert("ISC_USER", user);
    if (!password.isEmpty()) {
        env.insert("ISC_PASSWORD", password);
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gfix, {"-sweep", database});
    if (!process.waitForStarted(30000)) {
        throw Exception(QStringLiteral("Не удается запустить программу %1").arg(gfix));
    }
    process.waitForFinished(-1);
    const QString output = gfixText(QString::fromLocal8Bit(process.readAll()));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw ELedgerError(
            QStringLiteral("Сборка мусора в базе %1 не выполнена: %2")
                .arg(database, output.isEmpty() ? QStringLiteral("программа gfix завершилась "
                                                                 "с ошибкой")
                                                : ServerErrorText(output)),
            output);
    }
}

}  // namespace

Result Run(const QString& database, const QString& user, const QString& password) {
    Result result;
    {
        LedgerConnection c(database, user, password);
        // Without waiting: a month or document that another transaction is folding is left to
        // it (waiting would only end in an update conflict); what else fails is reported.
        try {
            result.folded =
                static_cast<int>(c.ScalarNoWait("SELECT FOLDED FROM COMPACT_TURNOVERS"));
        } catch (const ELedgerError& e) {
            // A row held by a transaction that does not wait is reported as a deadlock.
            if (e.code() == isc_lock_conflict || e.code() == isc_deadlock ||
                e.code() == isc_update_conflict) {
                throw e.WithMessage(
                    QStringLiteral("Записи оборотов не свернуты: их сейчас сворачивает другое "
                                   "подключение. Повторите обслуживание позже."));
            }
            throw e.WithMessage(QStringLiteral("Записи оборотов не свернуты: %1").arg(e.message()));
        }
    }
    sweep(database, user, password);
    LedgerConnection c(database, user, password);
    c.Begin();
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
    c.Commit();
    result.indexes = indexes.size();
    return result;
}

}  // namespace LedgerMaintenance
