#include "framework/db/ServerMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "framework/ui/Utils.h"

namespace {

const QString kConstants = QStringLiteral("<CONSTANTS>");
const QString kDefault = QStringLiteral("<DEFAULT>");
const QString kLogging = QStringLiteral("<LOGGING>");
const QString kMessage = QStringLiteral("<MESSAGE>");

// Constants may name other constants; a file whose constants refer to themselves must not hang
// the error report, so one translation replaces at most this many names and leaves the rest
// as written.
constexpr int kMaxReplacements = 256;

QString unquote(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
        value.endsWith(QLatin1Char('"'))) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

MessageFile::MessageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    fileName_ = QFileInfo(path).absoluteFilePath();
    QString text = QString::fromUtf8(file.readAll());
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

QString MessageFile::expandTemplate(const QString& pattern, const QString& serverText,
                                    int& budget) const {
    QString s = ExpandEscapes(pattern);

    // "left<MESSAGE>right" cuts the part between left and right out of the server text.
    const qsizetype marker = s.indexOf(kMessage, 0, Qt::CaseInsensitive);
    if (marker >= 0) {
        const QString left = s.left(marker);
        const QString right = s.mid(marker + kMessage.size());
        QString cut = serverText;
        const qsizetype found = left.isEmpty() ? 0 : serverText.indexOf(left);
        if (found >= 0) {
            const qsizetype start = found + left.size();
            const qsizetype end =
                right.isEmpty() ? serverText.size() : serverText.indexOf(right, start);
            if (end >= 0) {
                cut = serverText.mid(start, end - start);
            }
        }
        s = cut;
    }

    // Names of constants in angle brackets are replaced by their expanded values.
    const QStringList names = constants();
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = s.indexOf(QLatin1Char('<'), pos);
        const qsizetype close = s.indexOf(QLatin1Char('>'), pos);
        if (open < 0 || close < 0) {
            break;
        }
        const QString name = close > open ? s.mid(open + 1, close - open - 1) : QString();
        const bool constant = !name.isEmpty() && names.contains(name, Qt::CaseInsensitive);
        if (constant && budget > 0) {
            --budget;
            const QString constantValue =
                value(kConstants, name, QLatin1Char('<') + name + QLatin1Char('>'));
            s.replace(open, close - open + 1, expandTemplate(constantValue, serverText, budget));
            pos = 0;
        } else {
            pos = open + 1;
        }
    }
    return s;
}

QString MessageFile::translate(const QString& serverText, bool* saveLog) const {
    bool log = saveLog != nullptr && *saveLog;
    QString result;
    const QString upperText = serverText.toUpper();
    for (const Section& section : sections_) {
        if (section.name.compare(kConstants, Qt::CaseInsensitive) == 0 ||
            !serverText.startsWith(ExpandEscapes(section.name), Qt::CaseInsensitive)) {
            continue;
        }
        bool matched = false;
        for (const auto& [key, keyValue] : section.entries) {
            if (key.compare(kDefault, Qt::CaseInsensitive) == 0 ||
                key.compare(kLogging, Qt::CaseInsensitive) == 0) {
                continue;
            }
            const QStringList parts = key.split(QLatin1Char(';'));
            for (const QString& part : parts) {
                const QString expanded = ExpandEscapes(part).toUpper();
                if (!expanded.isEmpty() && upperText.contains(expanded)) {
                    matched = true;
                    break;
                }
            }
            if (matched) {
                int budget = kMaxReplacements;
                result =
                    expandTemplate(keyValue.isEmpty() ? serverText : keyValue, serverText, budget);
                log = logging(section, log);
                break;
            }
        }
        if (!matched && result.isEmpty()) {
            int budget = kMaxReplacements;
            result = expandTemplate(value(section.name, kDefault, serverText), serverText, budget);
            log = logging(section, log);
        }
    }
    if (saveLog != nullptr) {
        *saveLog = log;
    }
    return result;
}

QString DefaultMessageFilePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("errors.ini"));
}

QString TranslateServerMessage(const QString& iniFile, const QString& serverText, bool* saveLog) {
    return MessageFile(iniFile).translate(serverText, saveLog);
}
