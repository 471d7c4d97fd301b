/*
 * Runs an external program to its end and turns a failure into an exception with a readable text.
 * Run looks the program up on the PATH, puts the login into the child's environment and passes
 * what was printed through engineText, whose single line goes into the error. The output of a
 * successful run is dropped.
 */
#include "ledger/FirebirdTools.h"

#include <QProcess>
#include <QStandardPaths>

#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"

namespace FirebirdTools {

namespace {

// The tools write the engine's texts one per line, the later ones after a "-".
QString engineText(const QString& output) {
    // The lines "cannot attach" and "-file is in use" become "cannot attach - file is in use";
    // blank lines are dropped.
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

}  // namespace

void Run(const QString& program, const QStringList& arguments, const QString& user,
         const QString& password, const QString& failure) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        throw Exception(QStringLiteral("Программа %1 не найдена: установите пакет "
                                       "firebird3.0-utils (scripts/install-deps.sh)")
                            .arg(program));
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", user.isEmpty() ? QStringLiteral("SYSDBA") : user);
    // Without a password the child keeps any ISC_PASSWORD that this process inherited.
    if (!password.isEmpty()) {
        env.insert("ISC_PASSWORD", password);
    }
    process.setProcessEnvironment(env);
    // One channel for both streams, so that readAll below also gets what is written to standard
    // error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForStarted(30000)) {
        throw Exception(QStringLiteral("Не удается запустить программу %1").arg(path));
    }
    process.waitForFinished(-1);
    const QString output = engineText(QString::fromLocal8Bit(process.readAll()));
    // The exit code has a meaning only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw ELedgerError(
            QStringLiteral("%1: %2").arg(
                failure, output.isEmpty()
                             ? QStringLiteral("программа %1 завершилась с ошибкой").arg(program)
                             : ServerErrorText(output)),
            output);
    }
}

}  // namespace FirebirdTools
