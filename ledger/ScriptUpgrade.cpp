#include "ledger/ScriptUpgrade.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"

namespace ScriptUpgrade {

namespace {

QString firstLine(const QString& statement) {
    const QString line = statement.section('\n', 0, 0).trimmed();
    return line.size() > 100 ? line.left(100) + QStringLiteral("...") : line;
}

// isql commands that mean nothing to a single connection.
bool isIsqlSetting(const QString& statement) {
    static const QRegularExpression setting(
        QStringLiteral("^(COMMIT(\\s+WORK)?|SET\\s+(AUTODDL|NAMES|SQL\\s+DIALECT|ECHO|BAIL|LIST|"
                       "COUNT|STATS|PLAN|WARNINGS|HEADING|TIME|BLOB)\\b.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return setting.match(statement).hasMatch();
}

}  // namespace

Script Parse(const QString& text) {
    Script script;
    static const QRegularExpression versionLine(
        QStringLiteral("^\\s*--\\s*VERSION\\s+([0-9A-Za-z]+(?:\\.[0-9A-Za-z]+)*)\\s*$"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression versionBlock(
        QStringLiteral("/\\*\\s*VERSION\\s+([0-9A-Za-z]+(?:\\.[0-9A-Za-z]+)*)\\s*\\*/"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = versionLine.match(text);
    if (!m.hasMatch()) {
        m = versionBlock.match(text);
    }
    if (!m.hasMatch()) {
        throw Exception(
            QStringLiteral("В сценарии не указана новая версия базы данных: добавьте строку "
                           "«-- VERSION x.y.z» или комментарий «/* VERSION x.y.z */»"));
    }
    script.version = m.captured(1);

    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression forbidden(QStringLiteral("^(CONNECT|CREATE\\s+DATABASE)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString terminator = QStringLiteral(";");
    QString current;
    int line = 1;
    int statementLine = 1;
    auto finish = [&]() {
        const QString statement = current.trimmed();
        current.clear();
        if (statement.isEmpty()) {
            return;
        }
        const QRegularExpressionMatch term = setTerm.match(statement);
        if (term.hasMatch()) {
            terminator = term.captured(1);
            return;
        }
        if (forbidden.match(statement).hasMatch()) {
            throw Exception(
                QStringLiteral("Строка %1 сценария: команда «%2» недопустима, база данных "
                               "выбирается профилем")
                    .arg(statementLine)
                    .arg(firstLine(statement)));
        }
        if (!isIsqlSetting(statement)) {
            script.statements.append(statement);
        }
    };
    const int n = text.size();
    for (int i = 0; i < n;) {
        if (current.trimmed().isEmpty()) {
            statementLine = line;
        }
        const QChar ch = text[i];
        if (ch == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (ch == '/' && i + 1 < n && text[i + 1] == '*') {
            const int end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0) {
                throw Exception(
                    QStringLiteral("Строка %1 сценария: комментарий «/*» не закрыт").arg(line));
            }
            line += text.mid(i, end + 2 - i).count('\n');
            current += ' ';
            i = end + 2;
            continue;
        }
        if (ch == '\'' || ch == '"') {
            int j = i + 1;
            while (true) {
                if (j >= n) {
                    throw Exception(QStringLiteral("Строка %1 сценария: кавычка %2 не закрыта")
                                        .arg(line)
                                        .arg(ch));
                }
                if (text[j] == ch) {
                    if (j + 1 < n && text[j + 1] == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const QString literal = text.mid(i, j + 1 - i);
            line += literal.count('\n');
            current += literal;
            i = j + 1;
            continue;
        }
        if (text.mid(i, terminator.size()) == terminator) {
            finish();
            i += terminator.size();
            continue;
        }
        if (ch == '\n') {
            ++line;
        }
        current += ch;
        ++i;
    }
    finish();
    if (script.statements.isEmpty()) {
        throw Exception(QStringLiteral("В сценарии нет ни одной команды"));
    }
    return script;
}

Script ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(
            QStringLiteral("Не удается открыть сценарий %1: %2").arg(fileName, file.errorString()));
    }
    return Parse(QString::fromUtf8(file.readAll()));
}

Result Apply(const QString& database, const QString& user, const QString& password,
             const Script& script, const std::function<void(int, const QString&)>& log) {
    LedgerConnection c(database, user, password);
    Result result;
    result.newVersion = script.version;
    result.statements = script.statements.size();
    c.Begin();
    {
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT VERSION, COUNTER FROM R_VERSION")) || !q.next()) {
            throw Exception(
                QStringLiteral("В базе данных нет строки версии (таблица R_VERSION): %1")
                    .arg(q.lastError().text()));
        }
        result.oldVersion = q.value(0).toString();
    }
    const int total = script.statements.size();
    QSqlQuery counter = c.Prepare(QStringLiteral("UPDATE R_VERSION SET COUNTER = ?"));
    ExecBound(counter, {total});
    c.Commit();
    for (int i = 0; i < total; ++i) {
        const QString& statement = script.statements[i];
        if (log) {
            log(i + 1, statement);
        }
        c.Begin();
        QSqlQuery q(c.db());
        // Executed as written: the driver must not read ":NAME" in PSQL as a parameter.
        if (!q.exec(statement)) {
            const QString error = q.lastError().text();
            q.finish();
            c.Rollback();
            throw Exception(
                QStringLiteral("Команда %1 из %2 не выполнена (строка «%3»):\n%4\n"
                               "Версия базы данных осталась %5; не выполнено команд: %6.")
                    .arg(i + 1)
                    .arg(total)
                    .arg(firstLine(statement), error, result.oldVersion)
                    .arg(total - i));
        }
        q.finish();
        if (i + 1 < total) {
            QSqlQuery left = c.Prepare(QStringLiteral("UPDATE R_VERSION SET COUNTER = ?"));
            ExecBound(left, {total - i - 1});
        } else {
            QSqlQuery done =
                c.Prepare(QStringLiteral("UPDATE R_VERSION SET VERSION = ?, COUNTER = 0"));
            ExecBound(done, {script.version});
        }
        c.Commit();
    }
    return result;
}

}  // namespace ScriptUpgrade
