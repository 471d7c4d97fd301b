/*
 * Keeps named connection profiles in two INI-style text files and merges them for lookup. Nothing
 * is cached: List, Find and Exists read both files anew on each call, with Parse turning text into
 * profiles and the user's entries taking precedence. Save and Remove change the user's file alone:
 * they read it whole, edit the list and write it back through Format, so comment lines, which
 * Parse skips, do not survive a rewrite.
 */
#include "platform/data/Profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/core/Exceptions.h"
#include "platform/core/FileErrors.h"

// Scans in order, so the first of several lines with one key wins. Only the first '=' splits a
// line: "OPTIONS=a=b" gives "a=b". By isEmpty() a caller cannot tell an empty value from an absent
// key.
QString TProfile::Param(const QString& key) const {
    for (const QString& line : Params) {
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return line.mid(eq + 1);
        }
    }
    return QString();
}

// Rewrites the first matching line with the key as the caller spells it, so the stored spelling
// may change while the position does not. Nothing is validated here; Save does that.
void TProfile::SetParam(const QString& key, const QString& value) {
    for (QString& line : Params) {
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            line = key + '=' + value;
            return;
        }
    }
    Params.append(key + '=' + value);
}

namespace Profiles {

namespace {

const QString DriverKey = QStringLiteral("DRIVER");

// Reads one profiles file; a missing file has no profiles.
QList<TProfile> readFile(const QString& fileName, bool system) {
    QFile file(fileName);
    if (!file.exists()) {
        return {};
    }
    // An existing file that cannot be read must raise and not count as empty: Save would otherwise
    // write back a list holding only the new profile.
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Не удается прочитать файл профилей %1").arg(fileName));
    }
    return Parse(file.readAll(), fileName, system);
}

void writeFile(const QString& fileName, const QList<TProfile>& profiles) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!MakePrivatePath(folder)) {
        throw Exception(QStringLiteral("Не удается записать файл профилей %1: не удается создать "
                                       "папку %2")
                            .arg(fileName, folder));
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure before
    // that leaves the old profiles in place.
    QSaveFile file(fileName);
    // Profiles name the user's databases and logins: for the user alone, whatever the old
    // file's mode was.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        throw Exception(QStringLiteral("Не удается записать файл профилей %1: %2")
                            .arg(fileName, FileErrorText(file)));
    }
    const QByteArray bytes = Format(profiles);
    // A short write skips the commit, and an uncommitted QSaveFile discards its new text when
    // destroyed.
    if (file.write(bytes) != bytes.size() || !CommitSaveFile(file)) {
        throw Exception(QStringLiteral("Не удается записать файл профилей %1: %2")
                            .arg(fileName, FileErrorText(file)));
    }
}

void checkName(const QString& name) {
    if (name.trimmed().isEmpty()) {
        throw Exception(QStringLiteral("Не задано имя профиля"));
    }
    // Brackets and line breaks would break the "[name]" header line. Outer blanks are refused
    // because Parse trims the name: " Demo " would come back as "Demo".
    if (name != name.trimmed() || name.contains('[') || name.contains(']') || name.contains('\n') ||
        name.contains('\r') || name.startsWith(';') || name.startsWith('#')) {
        throw Exception(
            QStringLiteral("Недопустимое имя профиля «%1»: имя не может содержать квадратные "
                           "скобки, переводы строки и пробелы по краям")
                .arg(name));
    }
}

void checkProfile(const TProfile& profile) {
    checkName(profile.Name);
    // The comparison is exact. Parse upper-cases the driver it reads, but a profile built in code
    // must already hold the upper-case word.
    if (profile.Driver != u"INTRBASE" && profile.Driver != u"STANDARD") {
        throw Exception(QStringLiteral("Неизвестный драйвер «%1»: допустимы INTRBASE и STANDARD")
                            .arg(profile.Driver));
    }
    for (const QString& param : profile.Params) {
        const int eq = param.indexOf('=');
        const QString key = eq > 0 ? param.left(eq).trimmed() : QString();
        // A key starting with '[' would be read back as a profile header, and a DRIVER parameter
        // would overwrite the driver, since Format writes parameters after the DRIVER line.
        if (key.isEmpty() || param.contains('\n') || param.contains('\r') || key.startsWith('[') ||
            key.compare(DriverKey, Qt::CaseInsensitive) == 0) {
            throw Exception(
                QStringLiteral("Неверный параметр профиля «%1»: ожидается «КЛЮЧ=значение»")
                    .arg(param));
        }
        // Tests the key, not the value, and finds the word anywhere in it, so "DB Password" is
        // refused too.
        if (key.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) ||
            key.contains(QStringLiteral("ПАРОЛЬ"), Qt::CaseInsensitive)) {
            throw Exception(QStringLiteral("Пароль не хранится в профиле: он вводится при входе"));
        }
    }
}

int indexOf(const QList<TProfile>& profiles, const QString& name) {
    for (int i = 0; i < profiles.size(); ++i) {
        if (profiles[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// Works line by line, with `current` as the profile that parameter lines belong to; a parameter
// before the first header is an error. Repeated names are kept as separate entries, and the
// lookups then find the first. Driver names are not checked here, only in Save.
QList<TProfile> Parse(const QByteArray& text, const QString& fileName, bool system) {
    QList<TProfile> result;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    TProfile* current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the '\r' that splitting at '\n' leaves in files with CRLF line
        // ends.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            // A blank name too: no profile can be saved under it, and the file written back
            // ("[]") could not be read again.
            if (!line.endsWith(']') || line.mid(1, line.size() - 2).trimmed().isEmpty()) {
                throw Exception(QStringLiteral("Файл профилей %1, строка %2: неверный заголовок "
                                               "профиля «%3»")
                                    .arg(fileName)
                                    .arg(i + 1)
                                    .arg(line));
            }
            TProfile profile;
            profile.Name = line.mid(1, line.size() - 2).trimmed();
            profile.System = system;
            result.append(profile);
            // Points into `result`, so it holds only until the next append; each append is
            // followed by this line.
            current = &result.last();
            continue;
        }
        const int eq = line.indexOf('=');
        if (current == nullptr || eq <= 0) {
            throw Exception(QStringLiteral("Файл профилей %1, строка %2: ожидается «КЛЮЧ=значение» "
                                           "внутри профиля, а не «%3»")
                                .arg(fileName)
                                .arg(i + 1)
                                .arg(line));
        }
        // Splits at the first '=' and trims both sides: "SERVER NAME = /x=1" becomes the key
        // "SERVER NAME" and the value "/x=1".
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key.compare(DriverKey, Qt::CaseInsensitive) == 0) {
            current->Driver = value.toUpper();
        } else {
            current->Params.append(key + '=' + value);
        }
    }
    return result;
}

// Writes names and parameters as they are, so they must already satisfy checkProfile or come from
// Parse. The System flag is not written; Parse takes it from its caller.
QByteArray Format(const QList<TProfile>& profiles) {
    QString text;
    for (const TProfile& profile : profiles) {
        if (!text.isEmpty()) {
            text += '\n';
        }
        text += '[' + profile.Name + "]\n" + DriverKey + '=' + profile.Driver + '\n';
        for (const QString& param : profile.Params) {
            text += param + '\n';
        }
    }
    return text.toUtf8();
}

QString FileName() {
    // A variable set to an empty string counts as unset.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/vesk/aliases.ini");
}

QString SystemFileName() {
    const QString custom = qEnvironmentVariable("VESK_SYSTEM_ALIASES");
    return custom.isEmpty() ? QStringLiteral("/etc/vesk/aliases.ini") : custom;
}

QList<TProfile> List() {
    QList<TProfile> result = readFile(FileName(), false);
    for (const TProfile& profile : readFile(SystemFileName(), true)) {
        // The check also covers system profiles already appended, so a name repeated in the system
        // file appears once.
        if (indexOf(result, profile.Name) < 0) {
            result.append(profile);
        }
    }
    return result;
}

// Reads both files, so a malformed or unreadable one raises here too instead of giving false.
bool Exists(const QString& name) {
    return indexOf(List(), name) >= 0;
}

TProfile Find(const QString& name) {
    const QList<TProfile> all = List();
    const int i = indexOf(all, name);
    if (i < 0) {
        throw Exception(QStringLiteral("Профиль «%1» не найден").arg(name));
    }
    return all[i];
}

// Checks the given profile before touching the file; the other profiles go back as they were read.
void Save(const TProfile& profile) {
    checkProfile(profile);
    QList<TProfile> own = readFile(FileName(), false);
    TProfile stored = profile;
    // Saving a profile that came from the system file makes a user's copy, which then hides the
    // original.
    stored.System = false;
    const int i = indexOf(own, profile.Name);
    if (i >= 0) {
        own[i] = stored;
    } else {
        own.append(stored);
    }
    writeFile(FileName(), own);
}

// Once the user's profile is gone, a system profile of the same name that it was hiding shows up
// again in List.
void Remove(const QString& name) {
    QList<TProfile> own = readFile(FileName(), false);
    const int i = indexOf(own, name);
    if (i < 0) {
        // The system file is read only to choose the message: the profile exists but cannot be
        // removed here, or there is none at all.
        if (indexOf(readFile(SystemFileName(), true), name) >= 0) {
            throw Exception(QStringLiteral("Профиль «%1» задан в общем файле %2 и удаляется "
                                           "только там")
                                .arg(name, SystemFileName()));
        }
        throw Exception(QStringLiteral("Профиль «%1» не найден").arg(name));
    }
    own.removeAt(i);
    writeFile(FileName(), own);
}

}  // namespace Profiles
