#include "framework/db/ServerMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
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
            const QString folded = name.toCaseFolded();
            auto known = sectionIndex_.constFind(folded);
            if (known == sectionIndex_.constEnd()) {
                known = sectionIndex_.insert(folded, sections_.size());
                sections_.append(Section{name, {}, {}});
            }
            current = &sections_[*known];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (current == nullptr || eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        const QString folded = key.toCaseFolded();
        // The first of two equal keys is the one read.
        if (!current->index.contains(folded)) {
            current->index.insert(folded, current->entries.size());
            current->entries.append({key, unquote(line.mid(eq + 1).trimmed())});
        }
    }
    findSelfReferring();
}

// The constants whose values lead back to themselves, directly or through others: those on a
// cycle of the graph "a value names a constant", found once for the file as its strongly
// connected components (Tarjan's algorithm, without recursion, as the chains may be long). A
// value that cuts the error text ("<MESSAGE>") is replaced by that text, so the names written
// around it do not count.
void MessageFile::findSelfReferring() {
    const Section* constants = find(kConstants);
    if (constants == nullptr) {
        return;
    }
    const qsizetype n = constants->entries.size();
    QList<QList<qsizetype>> names(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QString v = ExpandEscapes(constants->entries[i].second);
        if (v.contains(kMessage, Qt::CaseInsensitive)) {
            continue;
        }
        for (const QString& target : bracketNames(v)) {
            if (const auto it = constants->index.constFind(target.toCaseFolded());
                it != constants->index.constEnd()) {
                names[i].append(*it);
            }
        }
    }
    QList<qsizetype> order(n, -1), low(n, 0), stack;
    QList<bool> onStack(n, false), cyclic(n, false);
    qsizetype counter = 0;
    struct Visit {
        qsizetype node;
        qsizetype next;  // the next of its names to follow
    };
    const auto enter = [&](qsizetype node, QList<Visit>& path) {
        order[node] = low[node] = counter++;
        stack.append(node);
        onStack[node] = true;
        path.append({node, 0});
    };
    for (qsizetype start = 0; start < n; ++start) {
        if (order[start] >= 0) {
            continue;
        }
        QList<Visit> path;
        enter(start, path);
        while (!path.isEmpty()) {
            const qsizetype node = path.last().node;
            if (path.last().next < names[node].size()) {
                const qsizetype target = names[node][path.last().next++];
                if (order[target] < 0) {
                    enter(target, path);
                } else if (onStack[target]) {
                    low[node] = std::min(low[node], order[target]);
                }
                continue;
            }
            path.removeLast();
            if (!path.isEmpty()) {
                low[path.last().node] = std::min(low[path.last().node], low[node]);
            }
            if (low[node] != order[node]) {
                continue;
            }
            // The node's component is complete: it loops when it has two constants or more, or
            // one naming itself.
            QList<qsizetype> component;
            qsizetype member = -1;
            do {
                member = stack.takeLast();
                onStack[member] = false;
                component.append(member);
            } while (member != node);
            if (component.size() > 1 || names[node].contains(node)) {
                for (const qsizetype m : component) {
                    cyclic[m] = true;
                }
            }
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (cyclic[i]) {
            const QString& name = constants->entries[i].first;
            cyclic_.insert(name.toCaseFolded());
            cyclicNames_.append(name.toUpper());
        }
    }
}

const MessageFile::Section* MessageFile::find(const QString& name) const {
    const auto it = sectionIndex_.constFind(name.toCaseFolded());
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

const QString* MessageFile::entry(const Section& section, const QString& key) {
    const auto it = section.index.constFind(key.toCaseFolded());
    return it == section.index.constEnd() ? nullptr : &section.entries[*it].second;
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
    const Section* s = find(section);
    const QString* found = s == nullptr ? nullptr : entry(*s, key);
    return found == nullptr ? fallback : *found;
}

bool MessageFile::logging(const Section& section, bool current) {
    bool ok = false;
    const QString* flag = entry(section, kLogging);
    const int value = flag == nullptr ? 0 : flag->toInt(&ok);
    return ok ? value != 0 : current;
}

QStringList MessageFile::selfReferring() const {
    return cyclicNames_;
}

QString MessageFile::ExpandTemplate(const QString& pattern, const QString& errorText) const {
    int budget = kMaxReplacements;
    return expand(pattern, errorText, budget);
}

QString MessageFile::expand(const QString& pattern, const QString& errorText, int& budget) const {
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
    const Section* constants = find(kConstants);
    if (constants == nullptr) {
        return s;
    }
    scanNames(s, [&](const QString& name) -> std::optional<QString> {
        const QString* constant = name.isEmpty() ? nullptr : entry(*constants, name);
        if (constant == nullptr || cyclic_.contains(name.toCaseFolded()) || budget <= 0) {
            return std::nullopt;
        }
        --budget;
        return expand(*constant, errorText, budget);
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
                result = keyValue.isEmpty() ? serverText : expand(keyValue, serverText, budget);
                log = logging(section, log);
                break;
            }
        }
        if (!matched && result.isEmpty()) {
            int budget = kMaxReplacements;
            const QString* fallback = entry(section, kDefault);
            result = fallback != nullptr ? expand(*fallback, serverText, budget) : serverText;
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
