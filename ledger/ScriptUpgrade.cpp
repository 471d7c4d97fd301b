#include "ledger/ScriptUpgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "ledger/FirebirdTools.h"
#include "ledger/LedgerCatalogue.h"
#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileErrors.h"

namespace ScriptUpgrade {

namespace {

// The statement's first line for a message, cut to 100 code units but never inside a
// character of two.
QString firstLine(const QString& statement) {
    constexpr qsizetype kShown = 100;
    const QString line = statement.section('\n', 0, 0).trimmed();
    if (line.size() <= kShown) {
        return line;
    }
    const qsizetype cut = line[kShown - 1].isHighSurrogate() ? kShown - 1 : kShown;
    return line.left(cut) + QStringLiteral("...");
}

// isql commands that mean nothing to a single connection.
bool isIsqlSetting(const QString& statement) {
    // The pattern covers the whole statement, so COMMIT is skipped only alone or with WORK. A SET
    // command outside the list, such as SET GENERATOR, stays a statement and is executed.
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
        QStringLiteral("^\\s*--\\s*VERSION\\s+(\\S+)\\s*$"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression versionBlock(
        QStringLiteral("/\\*\\s*VERSION\\s+(\\S+?)\\s*\\*/"),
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
    if (!IsVersion(script.version)) {
        throw Exception(
            QStringLiteral("Неверная версия сценария «%1»: ожидаются числа через точку, "
                           "например 1.1.16, не длиннее %2 знаков")
                .arg(script.version, QString::number(MaxVersionLength)));
    }

    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression forbidden(QStringLiteral("^(CONNECT|CREATE\\s+DATABASE)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString terminator = QStringLiteral(";");
    QString current;
    int line = 1;
    int statementLine = 1;
    // Whether `current` holds blanks only, so that the next character may begin a statement.
    // Kept as a flag: trimming `current` before every character took the square of the length
    // of a long run of blanks or comments.
    bool blank = true;
    auto finish = [&]() {
        const QString statement = current.trimmed();
        current.clear();
        blank = true;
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
        if (blank) {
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
            blank = false;
            i = j + 1;
            continue;
        }
        if (QStringView(text).sliced(i).startsWith(terminator)) {
            // finish() may set another terminator ("SET TERM"): the one just read is skipped.
            const int length = int(terminator.size());
            finish();
            i += length;
            continue;
        }
        if (ch == '\n') {
            ++line;
        }
        current += ch;
        blank = blank && ch.isSpace();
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
        throw Exception(QStringLiteral("Не удается открыть сценарий %1: %2")
                            .arg(fileName, FileErrorText(file)));
    }
    return Parse(QString::fromUtf8(file.readAll()));
}

bool IsVersion(const QString& text) {
    // Nine digits per number keep each one within int (999999999 is below 2147483647), so toInt in
    // CompareVersions cannot overflow.
    static const QRegularExpression version(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    return text.size() <= MaxVersionLength && version.match(text).hasMatch();
}

// Both texts should have passed IsVersion, as a part that is not a number would count as 0. The
// comparison is numeric: 1.10 is above 1.9, and 1.2 equals 1.2.0.
int CompareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int x = i < left.size() ? left[i].toInt() : 0;
        const int y = i < right.size() ? right[i].toInt() : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

namespace {

// Copies the ledger with gbak before an upgrade: beside an embedded file (for its owner only),
// or on a server beside its file there, through the server's service manager. The name tells
// the version and the time, so no earlier copy is replaced. Returns the copy's path.
QString backup(const QString& database, const QString& user, const QString& password,
               const QString& version) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const int colon = database.indexOf(u':');
    const bool server = colon > 1 && !database.startsWith(u'/');
    const QString file = server ? database.mid(colon + 1) : database;
    const QString copy = QStringLiteral("%1.%2-%3.fbk").arg(file, version, stamp);
    QStringList arguments{QStringLiteral("-b")};
    if (server) {
        arguments << QStringLiteral("-se") << database.left(colon) + QStringLiteral(":service_mgr");
    }
    arguments << file << copy;
    FirebirdTools::Run(QStringLiteral("gbak"), arguments, user, password,
                       QStringLiteral("Копия базы данных перед обновлением не сделана, обновление "
                                      "не начато"));
    if (!server && !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
        throw Exception(
            QStringLiteral("Не удается закрыть копию базы %1 от других пользователей").arg(copy));
    }
    return copy;
}

}  // namespace

namespace {

// R_VERSION.CATALOGUE holds the fingerprint of the catalogue the commands done so far left (a
// ledger made before it existed has no such column until the script that adds it is done).
bool hasCatalogueColumn(LedgerConnection& c) {
    return c.Scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                   "RDB$RELATION_NAME = 'R_VERSION' AND RDB$FIELD_NAME = "
                                   "'CATALOGUE'"))
               .toInt() > 0;
}

// The copy of the ledger made before the move began: the newest beside an embedded file, the
// name's pattern for a server's (whose folder this program does not see).
QString backupName(const QString& database, const QString& version) {
    const int colon = database.indexOf(u':');
    const bool server = colon > 1 && !database.startsWith(u'/');
    const QFileInfo file(server ? database.mid(colon + 1) : database);
    const QString pattern = QStringLiteral("%1.%2-*.fbk").arg(file.fileName(), version);
    if (!server) {
        const QStringList copies = file.dir().entryList({pattern}, QDir::Files, QDir::Name);
        if (!copies.isEmpty()) {
            return file.dir().filePath(copies.last());
        }
    }
    return file.dir().filePath(pattern) + (server ? QStringLiteral(" на сервере") : QString());
}

// Sets the count of commands left (and the catalogue's fingerprint, or NULL) in a transaction
// of its own, provided the count is still `expected`.
void mark(LedgerConnection& c, int left, int expected, bool catalogue, const QVariant& print) {
    c.Begin();
    LedgerQuery q = c.Prepare(
        catalogue
            ? QStringLiteral("UPDATE R_VERSION SET COUNTER = ?, CATALOGUE = ? WHERE COUNTER = ?")
            : QStringLiteral("UPDATE R_VERSION SET COUNTER = ? WHERE COUNTER = ?"));
    q.Exec(catalogue ? QVariantList{left, print, expected} : QVariantList{left, expected});
    if (q.RowsAffected() != 1) {
        c.Rollback();
        throw Exception(
            QStringLiteral("Обновление остановлено: строку версии в это время "
                           "изменило другое обновление"));
    }
    c.Commit();
}

}  // namespace

Result Apply(const QString& database, const QString& user, const QString& password,
             const Script& script, const std::function<void(const Result&)>& started,
             const std::function<void(int, const QString&)>& log) {
    LedgerConnection c(database, user, password);
    Result result;
    result.newVersion = script.version;
    result.statements = script.statements.size();
    int pending = 0;
    bool catalogue = hasCatalogueColumn(c);
    QVariant stored;  // the fingerprint the last committed command left, null when unknown
    {
        c.Begin();
        LedgerQuery q = c.Prepare(
            catalogue ? QStringLiteral("SELECT DBCODE, VERSION, COUNTER, CATALOGUE FROM R_VERSION")
                      : QStringLiteral("SELECT DBCODE, VERSION, COUNTER FROM R_VERSION"));
        q.Exec();
        if (!q.Next()) {
            throw Exception(QStringLiteral("В базе данных нет строки версии (таблица R_VERSION)"));
        }
        const QString code = q.Value(0).toString().trimmed();
        result.oldVersion = q.Value(1).toString().trimmed();
        pending = q.Value(2).toInt();
        if (catalogue) {
            stored = q.Value(3);
        }
        q.Finish();
        c.Commit();
        if (code.compare(LedgerCode, Qt::CaseInsensitive) != 0) {
            throw Exception(QStringLiteral("Сценарий не применен: база данных имеет тип «%1», а "
                                           "сценарии обновляют базы типа «%2»")
                                .arg(code, LedgerCode));
        }
    }
    if (!IsVersion(result.oldVersion)) {
        throw Exception(QStringLiteral("Сценарий не применен: версия базы данных «%1» не похожа на "
                                       "номер версии (числа через точку)")
                            .arg(result.oldVersion));
    }
    if (CompareVersions(script.version, result.oldVersion) <= 0) {
        throw Exception(
            QStringLiteral("Сценарий не применен: его версия %1 не выше версии базы данных %2")
                .arg(script.version, result.oldVersion));
    }
    const int total = script.statements.size();
    if (pending < 0 || pending > total) {
        throw Exception(
            QStringLiteral("Сценарий не применен: в базе данных не завершен переход на "
                           "следующую версию, и ему осталось выполнить команд: %1, а в этом "
                           "сценарии их всего %2. Выполните сценарий, на котором переход "
                           "прервался.")
                .arg(pending)
                .arg(total));
    }
    // COUNTER is the number of commands still to run: a move that stopped resumes there.
    result.resumed = pending > 0;
    result.first = result.resumed ? total - pending + 1 : 1;
    const QString restore =
        QStringLiteral(
            "восстановите базу из копии, сделанной перед первым запуском (%1; gbak "
            "-c), и запустите обновление снова.")
            .arg(backupName(database, result.oldVersion));
    if (result.resumed) {
        // A run killed in the middle of a command can leave the catalogue other than the commands
        // done made it: going on would fail at a later command, or worse, succeed on it.
        QStringList faults = LedgerCatalogue::Faults(c);
        if (catalogue && !stored.isNull() && stored.toString() != LedgerCatalogue::Fingerprint(c)) {
            faults.prepend(QStringLiteral("она изменилась после последней выполненной команды"));
        }
        if (!faults.isEmpty()) {
            throw Exception(QStringLiteral("Переход на версию %1 не продолжен: структура базы "
                                           "данных не та, что оставили выполненные команды (%2). "
                                           "Вероятно, прошлый запуск прервался посреди команды: "
                                           "%3")
                                .arg(script.version, faults.join(QStringLiteral("; ")), restore));
        }
    } else {
        // A command killed halfway can leave the catalogue so that no rerun gets past it: the
        // ledger as it was is kept first, with nobody of this process attached.
        c.Close();
        result.backup = backup(database, user, password, result.oldVersion);
        c = LedgerConnection(database, user, password);
    }
    // The move is under way from here, with the catalogue it begins from: a run killed before
    // its first command commits resumes and compares too.
    const int begun = total - result.first + 1;
    mark(c, begun, pending, catalogue,
         catalogue ? QVariant(LedgerCatalogue::Fingerprint(c)) : QVariant());
    pending = begun;
    if (started) {
        started(result);
    }
    for (int i = result.first - 1; i < total; ++i) {
        const QString& statement = script.statements[i];
        if (log) {
            log(i + 1, statement);
        }
        auto failed = [&](const QString& reason) {
            return Exception(
                QStringLiteral("Команда %1 из %2 не выполнена (строка «%3»): %4\n"
                               "Версия базы данных осталась %5; не выполнено команд: %6. %7")
                    .arg(i + 1)
                    .arg(total)
                    .arg(firstLine(statement), reason, result.oldVersion)
                    .arg(total - i)
                    .arg(result.resumed
                             ? QStringLiteral(
                                   "Переход был прерван и продолжен: если прерванная команда "
                                   "оставила структуру базы неполной, ") +
                                   restore
                             : QStringLiteral("Исправьте сценарий и запустите его снова: "
                                              "выполненные команды не повторяются.")));
        };
        // A refused command leaves the catalogue as the done ones made it, and the administrator
        // is told to change it (a script, an obstacle of their own): the next run takes it as it
        // finds it. With nothing done there is no move under way at all.
        auto stopped = [&](const QString& reason) {
            c.Rollback();
            try {
                const bool nothingDone = i == 0;
                mark(c, nothingDone ? 0 : pending, pending, catalogue, QVariant());
            } catch (const Exception&) {
                // The failure itself is what the user must hear.
            }
            return failed(reason);
        };
        c.Begin();
        try {
            // Executed as written: ":NAME" in PSQL is no parameter.
            c.Run(statement);
        } catch (const ELedgerError& e) {
            throw stopped(e.reason());
        }
        // The command, the count of those left and the catalogue it leaves commit together; the
        // last one also sets the new version. The old count in the condition keeps two upgrades
        // from interleaving.
        const int left = total - i - 1;
        QString sql = QStringLiteral("UPDATE R_VERSION SET COUNTER = ?");
        QVariantList values{left};
        if (left == 0) {
            sql += QStringLiteral(", VERSION = ?");
            values << script.version;
        }
        if (catalogue) {
            sql += QStringLiteral(", CATALOGUE = ?");
            values << LedgerCatalogue::Fingerprint(c);
        }
        LedgerQuery done = c.Prepare(sql + QStringLiteral(" WHERE COUNTER = ?"));
        done.Exec(values << pending);
        if (done.RowsAffected() != 1) {
            c.Rollback();
            throw failed(QStringLiteral("строку версии в это время изменило другое обновление"));
        }
        try {
            c.Commit();
        } catch (const ELedgerError& e) {
            throw failed(e.reason());
        }
        pending = left;
        if (!catalogue && hasCatalogueColumn(c)) {
            // The command that made the column: from now on every command leaves its print.
            catalogue = true;
            mark(c, pending, pending, true, LedgerCatalogue::Fingerprint(c));
        }
    }
    return result;
}

}  // namespace ScriptUpgrade
