/*
 * Builds ledger databases by feeding SQL text to Firebird's isql program. Both creating functions
 * go through createWith, which joins CREATE DATABASE, the compiled-in scripts and optional first
 * rows into one text. RunScript writes that text to a temporary file, runs isql on it and turns a
 * failure into an Exception. No state is kept between calls.
 */
#include "ledger/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"

namespace LedgerSchema {

namespace {

// Makes an SQL string literal. Quotes inside are doubled, so a'b becomes 'a''b' and cannot end the
// literal early.
QString quoted(const QString& text) {
    return "'" + QString(text).replace("'", "''") + "'";
}

bool isServerPath(const QString& database) {
    // "host:/path" or "host/port:/path"; a plain path (also "C:\..." style) is embedded.
    const int colon = database.indexOf(':');
    // The colon must stand at index 2 or later: "db:/x" has it at 2 and is a server path, "C:\x"
    // has it at 1 and is not. Without a colon indexOf gives -1, which also means embedded.
    return colon > 1 && !database.startsWith('/');
}

// The engine's texts of a failed isql statement, one per line after "Statement failed", the
// later ones after a "-"; joined by " - ", as the message file reads them.
QString isqlErrorText(const QString& output) {
    // The lines "Dynamic SQL Error" and "-SQL error code = -104" after "Statement failed" come out
    // as "Dynamic SQL Error - SQL error code = -104".
    QStringList parts;
    bool inError = false;
    for (QString line : output.split('\n')) {
        line = line.trimmed();
        if (line.startsWith(QStringLiteral("Statement failed"))) {
            inError = true;
            continue;
        }
        // A blank line is skipped but the error goes on; "After line" ends it until the next
        // "Statement failed".
        if (!inError || line.isEmpty() || line.startsWith(QStringLiteral("After line"))) {
            inError = inError && !line.startsWith(QStringLiteral("After line"));
            continue;
        }
        parts << (line.startsWith('-') ? line.mid(1) : line);
    }
    // Output with no recognised error is returned whole, so the message is not lost.
    return parts.isEmpty() ? output : parts.join(QStringLiteral(" - "));
}

}  // namespace

QStringList ScriptNames() {
    // The sort by name is the execution order, so a new script must sort after those whose objects
    // it uses.
    QStringList names = QDir(":/program/SQL").entryList(QDir::Files, QDir::Name);
    return names;
}

QString ScriptText(const QString& name) {
    QFile file(":/program/SQL/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Сценарий %1 не найден").arg(name));
    }
    return QString::fromUtf8(file.readAll());
}

QString IsqlProgram() {
    // isql-fb is tried first because plain "isql" is also the name of the unixODBC client.
    for (const QString& name : {QStringLiteral("isql-fb"), QStringLiteral("isql")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    throw Exception(
        "Программа isql-fb не найдена: установите пакет firebird3.0-utils "
        "(scripts/install-deps.sh)");
}

void RunScript(const QString& database, const QString& scriptText, const QString& user,
               const QString& password) {
    QTemporaryFile script;
    if (!script.open()) {
        throw Exception("Не удается создать временный файл сценария");
    }
    QString text;
    // An empty database name means that the text opens its own database, as createWith's CREATE
    // DATABASE does.
    if (!database.isEmpty()) {
        text = "CONNECT " + quoted(database) + ";\n";
    }
    // The line break before COMMIT keeps a closing "--" comment in the script from swallowing it.
    text += scriptText + "\nCOMMIT;\n";
    script.write(text.toUtf8());
    script.close();

    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, never the command line.
    if (!user.isEmpty()) {
        env.insert("ISC_USER", user);
    }
    if (!password.isEmpty()) {
        env.insert("ISC_PASSWORD", password);
    }
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // -bail stops isql at the first failed statement, and -ch UTF8 matches the encoding the file
    // was written in.
    isql.start(IsqlProgram(), {"-q", "-bail", "-ch", "UTF8", "-i", script.fileName()});
    if (!isql.waitForStarted(30000)) {
        throw Exception(QStringLiteral("Не удается запустить %1").arg(IsqlProgram()));
    }
    isql.closeWriteChannel();
    // Only the start has a time limit (30 seconds); the script itself may run as long as it needs.
    isql.waitForFinished(-1);
    const QString output = QString::fromUtf8(isql.readAll()).trimmed();
    // The output is searched as well as the exit code, so an error that isql only prints still
    // raises.
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
        output.contains("Statement failed") || output.contains("SQLSTATE")) {
        throw Exception(QStringLiteral("Ошибка выполнения сценария базы данных: %1")
                            .arg(ServerErrorText(isqlErrorText(output))));
    }
}

namespace {

// The schema and then `rows`, in one run of isql.
void createWith(const QString& database, const QString& user, const QString& password,
                const QString& rows) {
    // Only an embedded file can be looked for from here; for a server path the check is left to
    // the server.
    if (!isServerPath(database) && QFileInfo::exists(database)) {
        throw Exception(QStringLiteral("Файл базы данных %1 уже существует").arg(database));
    }
    QString text = "CREATE DATABASE " + quoted(database);
    if (!user.isEmpty()) {
        text += " USER " + quoted(user);
    }
    if (!password.isEmpty()) {
        text += " PASSWORD " + quoted(password);
    }
    text += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n";
    // The COMMIT after each script makes its work permanent before the next script builds on it.
    for (const QString& name : ScriptNames()) {
        text += "\n/* " + name + " */\n" + ScriptText(name) + "\nCOMMIT;\n";
    }
    RunScript(QString(), text + rows, user, password);
}

}  // namespace

void CreateDatabase(const QString& database, const QString& user, const QString& password) {
    createWith(database, user, password, QString());
}

void CreateEmptyLedger(const QString& database, const QString& user, const QString& password) {
    createWith(
        database, user, password,
        QStringLiteral("INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) "
                       "VALUES ('S', 'Синтетический учет', NULL, '0');\n"
                       "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
                       "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, "
                       "OUTSUBACCLEADZERO) VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1');\n"
                       "COMMIT;\n"));
}

}  // namespace LedgerSchema
