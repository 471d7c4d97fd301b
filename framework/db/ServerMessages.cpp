#include "framework/db/ServerMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <optional>

#include "framework/ui/Utils.h"
#include "platform/core/ProgramDir.h"

namespace {

const QString kConstants = QStringLiteral("<CONSTANTS>");
const QString kDefault = QStringLiteral("<DEFAULT>");
const QString kLogging = QStringLiteral("<LOGGING>");
const QString kMessage = QStringLiteral("<MESSAGE>");

// Constants may name other constants. Those that lead back to themselves are left as written
// (see selfReferring); this bound on replacements per translation is the last guard, against
// values that double at every level.
constexpr int kMaxReplacements = 1000;

QString unquote(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
        value.endsWith(QLatin1Char('"'))) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

// A key part or section name "<CODE n>", "<SQLCODE n>" or "<ENGINE n>": an error code, never
// a text (no server text is written so). n is decimal or 0x hexadecimal; a malformed number
// matches no error.
struct CodeKey {
    enum Kind { Server, Sql, Engine } kind = Server;
    std::optional<qint64> value;
};

std::optional<CodeKey> codeKey(const QString& part) {
    static const QRegularExpression form(
        QStringLiteral("^<\\s*(CODE|SQLCODE|ENGINE)(\\s+([^>]*))?>$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(ExpandEscapes(part).trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    CodeKey key;
    const QString kind = m.captured(1).toUpper();
    key.kind = kind == u"SQLCODE"  ? CodeKey::Sql
               : kind == u"ENGINE" ? CodeKey::Engine
                                   : CodeKey::Server;
    const QString number = m.captured(3).trimmed();
    bool ok = false;
    const qint64 value = number.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? number.mid(2).toLongLong(&ok, 16)
                             : number.toLongLong(&ok, 10);
    if (ok) {
        key.value = value;
    }
    return key;
}

bool carries(const CodeKey& key, const QList<TDBError>& entries) {
    if (!key.value) {
        return false;
    }
    for (const TDBError& entry : entries) {
        const qint64 code = key.kind == CodeKey::Sql      ? entry.SqlCode
                            : key.kind == CodeKey::Engine ? entry.ErrorCode
                                                          : entry.NativeError;
        // 0 is "no code" in every field.
        if (code != 0 && code == *key.value) {
            return true;
        }
    }
    return false;
}

// ExpandTemplate's scan: from the scan position the first "<" and the first ">" (the name is
// between them, empty when the ">" comes first). When `replace` gives a text for the name, it
// takes the place of "<name>" and the scan goes on after it; otherwise it goes on after that
// "<". The text given is final (a constant's value expanded, or a cut of the server's text):
// scanning it again would read the server's text as a template and copy it into itself, and
// begin every replacement's scan anew.
void scanNames(QString& s, const std::function<std::optional<QString>(const QString&)>& replace) {
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = s.indexOf(QLatin1Char('<'), pos);
        const qsizetype close = s.indexOf(QLatin1Char('>'), pos);
        if (open < 0 || close < 0) {
            break;
        }
        const QString name = close > open ? s.mid(open + 1, close - open - 1) : QString();
        if (const std::optional<QString> text = replace(name)) {
            s.replace(open, close - open + 1, *text);
            pos = open + text->size();
        } else {
            pos = open + 1;
        }
    }
}

// The names in angle brackets as the scan finds them.
QStringList bracketNames(QString s) {
    QStringList names;
    scanNames(s, [&names](const QString& name) -> std::optional<QString> {
        if (!name.isEmpty()) {
            names.append(name);
        }
        return std::nullopt;
    });
    return names;
}

}  // namespace

MessageFile::MessageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    fileName_ = QFileInfo(path).absoluteFilePath();
    parse(file.readAll());
}

MessageFile MessageFile::FromBytes(const QByteArray& bytes) {
    MessageFile messages;
    messages.parse(bytes);
    return messages;
}

void MessageFile::parse(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A section written twice is one section, as ini readers treat it.
            current = const_cast<Section*>(find(name));
            if (current == nullptr) {
                sections_.append(Section{name, {}});
                current = &sections_.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (current == nullptr || eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        bool known = false;
        for (const auto& entry : current->entries) {
            known = known || entry.first.compare(key, Qt::CaseInsensitive) == 0;
        }
        // The first of two equal keys is the one read.
        if (!known) {
            current->entries.append({key, unquote(line.mid(eq + 1).trimmed())});
        }
    }
}

const MessageFile::Section* MessageFile::find(const QString& name) const {
    for (const Section& section : sections_) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &section;
        }
    }
    return nullptr;
}

QStringList MessageFile::sections() const {
    QStringList names;
    for (const Section& section : sections_) {
        if (section.name.compare(kConstants, Qt::CaseInsensitive) != 0) {
            names.append(section.name);
        }
    }
    return names;
}

QStringList MessageFile::constants() const {
    return keys(kConstants);
}

QStringList MessageFile::keys(const QString& section) const {
    QStringList names;
    if (const Section* s = find(section)) {
        for (const auto& entry : s->entries) {
            names.append(entry.first);
        }
    }
    return names;
}

QString MessageFile::value(const QString& section, const QString& key,
                           const QString& fallback) const {
    if (const Section* s = find(section)) {
        for (const auto& entry : s->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
                return entry.second;
            }
        }
    }
    return fallback;
}

bool MessageFile::logging(const Section& section, bool current) const {
    bool ok = false;
    const int flag = value(section.name, kLogging).toInt(&ok);
    return ok ? flag != 0 : current;
}

QStringList MessageFile::selfReferring() const {
    // Which constants each constant's value names; a value that cuts the error text
    // ("<MESSAGE>") is replaced by that text, so the names written around it do not count.
    const QStringList names = constants();
    QHash<QString, QStringList> refers;
    for (const QString& name : names) {
        const QString v = ExpandEscapes(value(kConstants, name));
        QStringList targets;
        if (!v.contains(kMessage, Qt::CaseInsensitive)) {
            for (const QString& target : bracketNames(v)) {
                if (names.contains(target, Qt::CaseInsensitive)) {
                    targets.append(target.toUpper());
                }
            }
        }
        refers.insert(name.toUpper(), targets);
    }
    QStringList cyclic;
    for (const QString& name : names) {
        // Walk everything reachable from the constant; it refers to itself when it is met.
        const QString start = name.toUpper();
        QSet<QString> seen;
        QStringList todo = refers.value(start);
        bool loops = false;
        while (!todo.isEmpty() && !loops) {
            const QString next = todo.takeLast();
            loops = next == start;
            if (!seen.contains(next)) {
                seen.insert(next);
                todo.append(refers.value(next));
            }
        }
        if (loops) {
            cyclic.append(start);
        }
    }
    return cyclic;
}

QString MessageFile::ExpandTemplate(const QString& pattern, const QString& errorText) const {
    int budget = kMaxReplacements;
    return expand(pattern, errorText, selfReferring(), budget);
}

QString MessageFile::expand(const QString& pattern, const QString& errorText,
                            const QStringList& cyclic, int& budget) const {
    QString s = ExpandEscapes(pattern);

    // "left<MESSAGE>right" cuts the part between left and right out of the error text. The cut
    // is the server's text, no template: what it quotes (a value the user typed, a file name
    // with backslashes) stays as the server wrote it, and no name in it expands.
    const qsizetype marker = s.indexOf(kMessage, 0, Qt::CaseInsensitive);
    if (marker >= 0) {
        const QString left = s.left(marker);
        const QString right = s.mid(marker + kMessage.size());
        QString cut = errorText;
        const qsizetype found = left.isEmpty() ? 0 : errorText.indexOf(left);
        if (found >= 0) {
            const qsizetype start = found + left.size();
            const qsizetype end =
                right.isEmpty() ? errorText.size() : errorText.indexOf(right, start);
            if (end >= 0) {
                cut = errorText.mid(start, end - start);
            }
        }
        return cut;
    }

    // Names of constants in angle brackets are replaced by their expanded values; a constant
    // that refers to itself stays as written.
    const QStringList names = constants();
    scanNames(s, [&](const QString& name) -> std::optional<QString> {
        const bool expandable = !name.isEmpty() && names.contains(name, Qt::CaseInsensitive) &&
                                !cyclic.contains(name.toUpper());
        if (!expandable || budget <= 0) {
            return std::nullopt;
        }
        --budget;
        return expand(value(kConstants, name, QLatin1Char('<') + name + QLatin1Char('>')),
                      errorText, cyclic, budget);
    });
    return s;
}

bool MessageFile::applies(const QString& sectionName, const QString& text,
                          const QList<TDBError>& entries) {
    if (const std::optional<CodeKey> code = codeKey(sectionName)) {
        return carries(*code, entries);
    }
    return text.startsWith(ExpandEscapes(sectionName), Qt::CaseInsensitive);
}

bool MessageFile::keyMatches(const QString& key, const QString& upperText,
                             const QList<TDBError>& entries) {
    const QStringList parts = key.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        if (const std::optional<CodeKey> code = codeKey(part)) {
            if (carries(*code, entries)) {
                return true;
            }
            continue;
        }
        const QString expanded = ExpandEscapes(part).toUpper();
        if (!expanded.isEmpty() && upperText.contains(expanded)) {
            return true;
        }
    }
    return false;
}

QString MessageFile::translate(const QString& serverText, bool* saveLog) const {
    return translate(serverText, {}, saveLog);
}

QString MessageFile::translate(const QString& serverText, const QList<TDBError>& entries,
                               bool* saveLog) const {
    bool log = saveLog != nullptr && *saveLog;
    QString result;
    const QString upperText = serverText.toUpper();
    const QStringList cyclic = selfReferring();
    for (const Section& section : sections_) {
        if (section.name.compare(kConstants, Qt::CaseInsensitive) == 0 ||
            !applies(section.name, serverText, entries)) {
            continue;
        }
        bool matched = false;
        for (const auto& [key, keyValue] : section.entries) {
            if (key.compare(kDefault, Qt::CaseInsensitive) == 0 ||
                key.compare(kLogging, Qt::CaseInsensitive) == 0) {
                continue;
            }
            if (keyMatches(key, upperText, entries)) {
                matched = true;
                int budget = kMaxReplacements;
                // Without a value of its own the server's text is shown as it is (see expand).
                result =
                    keyValue.isEmpty() ? serverText : expand(keyValue, serverText, cyclic, budget);
                log = logging(section, log);
                break;
            }
        }
        if (!matched && result.isEmpty()) {
            int budget = kMaxReplacements;
            result = keys(section.name).contains(kDefault, Qt::CaseInsensitive)
                         ? expand(value(section.name, kDefault), serverText, cyclic, budget)
                         : serverText;
            log = logging(section, log);
        }
    }
    if (saveLog != nullptr) {
        *saveLog = log;
    }
    return result;
}

QString DefaultMessageFilePath() {
    return QDir(ProgramDir()).filePath(QStringLiteral("errors.ini"));
}

QString TranslateServerMessage(const QString& iniFile, const QString& serverText, bool* saveLog) {
    return MessageFile(iniFile).translate(serverText, saveLog);
}
