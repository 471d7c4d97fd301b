#include "ledger/Maintenance.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>

#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"

namespace LedgerMaintenance {

namespace {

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
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        throw Exception(QStringLiteral("Сборка мусора в базе %1 не выполнена: %2")
                            .arg(database, QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
}

}  // namespace

Result Run(const QString& database, const QString& user, const QString& password) {
    Result result;
    {
        LedgerConnection c(database, user, password);
        c.Begin();
        result.folded = c.Scalar("SELECT FOLDED FROM COMPACT_TURNOVERS").toInt();
        c.Commit();
    }
    sweep(database, user, password);
    LedgerConnection c(database, user, password);
    c.Begin();
    QStringList indexes;
    {
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        if (!q.exec("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$INDEX_NAME")) {
            throw Exception(q.lastError().text());
        }
        while (q.next()) {
            indexes << q.value(0).toString();
        }
    }
    for (const QString& index : indexes) {
        // The names come from the catalogue itself, not from outside input.
        c.Run(QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(index),
              QStringLiteral("Статистика индекса %1").arg(index));
    }
    c.Commit();
    result.indexes = indexes.size();
    return result;
}

}  // namespace LedgerMaintenance
