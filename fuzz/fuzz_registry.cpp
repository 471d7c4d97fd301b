// The import of settings from a registry file (SettingsStore::importData, as «Загрузить
// настройки...» does with importFile): Windows Registry Editor 5.00 in UTF-16 or UTF-8, REGEDIT4
// in Windows-1251 or UTF-8.
//
// Rules checked besides the sanitizers: a file is refused with ERegistryException alone, and a
// refused file changes nothing (not even a settings file appears); values land only at or below
// the allowed key; what was imported reads back the same from the settings file the store wrote
// (never a file the store itself later finds damaged); an export of the imported settings
// imports again to the same settings.
//
// Stores are compared by their exports (every key and value with its case and order), one pass
// each, and key by key only when the export refuses them (a value name with a line break).

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <functional>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "platform/settings/Registry.h"

namespace {

// Keys and values in stored order, one line each.
void dump(SettingsStore& store, const QString& path, QStringList& lines) {
    lines.append(u'[' + path + u']');
    for (const QString& name : store.valueNames(path)) {
        lines.append(name + u'=' + store.readString(path, name));
    }
    for (const QString& child : store.keyNames(path)) {
        dump(store, path + u'\\' + child, lines);
    }
}

QStringList dump(SettingsStore& store) {
    QStringList lines;
    dump(store, QString(), lines);
    return lines;
}

bool atOrBelow(const QString& path, const QString& root) {
    const QString a = path.toCaseFolded(), b = root.toCaseFolded();
    return b.isEmpty() || a == b || a.startsWith(b + u'\\');
}

// The input in each of the encodings a message may quote it from.
QString readings(const QByteArray& bytes) {
    QString all = QString::fromUtf8(bytes);
    for (const char* encoding : {"UTF-16LE", "UTF-16BE", "windows-1251"}) {
        QStringDecoder decoder(encoding);
        all += u'\n' + QString(decoder(bytes));
        // An odd byte at the start shifts the UTF-16 pairs.
        if (bytes.size() > 1) {
            QStringDecoder shifted(encoding);
            all += u'\n' + QString(shifted(bytes.mid(1)));
        }
    }
    return all;
}

void removeFile(const QString& path) {
    fuzz::Check(!QFile::exists(path) || QFile::remove(path),
                QStringLiteral("cannot remove ") + path);
}

// The text of the store's export (its lines), or nothing when the export refuses the store.
std::optional<QStringList> exportOf(SettingsStore& store, const QString& file,
                                    const std::function<QString()>& input) {
    removeFile(file);
    if (!fuzz::Accepted<ERegistryException>(input,
                                            [&] { store.exportKey(QStringLiteral("\\"), file); })) {
        return std::nullopt;
    }
    QFile in(file);
    fuzz::Check(in.open(QIODevice::ReadOnly), QStringLiteral("cannot read ") + file);
    QStringDecoder decoder(QStringConverter::Utf16LE);
    return QString(decoder(in.readAll())).split(QStringLiteral("\r\n"));
}

// Every value of an export lies at or below `root`.
void checkValuesBelow(const QStringList& lines, const QString& root) {
    const QString hive = QStringLiteral("[HKEY_CURRENT_USER");
    QString key;
    for (const QString& line : lines) {
        if (line.startsWith(hive) && line.endsWith(u']')) {
            key = line.mid(hive.size(), line.size() - hive.size() - 1);
        } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
            fuzz::Check(atOrBelow(key, root),
                        QStringLiteral("a value imported into %1 outside %2").arg(key, root));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool noticesAreBugs = [] {
        SettingsStore::setNoticeHandler([](const QString& text) {
            fuzz::Fail(QStringLiteral("the store found its own file damaged: ") + text);
        });
        return true;
    }();
    (void)noticesAreBugs;
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QDir folder(fuzz::SettingsHome() + QStringLiteral("/registry"));
    const QString settings = folder.filePath(QStringLiteral("registry.ini"));
    const QString exported = folder.filePath(QStringLiteral("export.reg"));
    const QString otherExport = folder.filePath(QStringLiteral("other.reg"));
    const QString copied = folder.filePath(QStringLiteral("copy.ini"));
    const std::function<QString()> input = [&bytes] { return readings(bytes); };

    // The program's own key, as «Загрузить настройки...» allows, and the whole store.
    for (const QString& root : {QStringLiteral("\\Software\\Brovan\\Vesk"), QString()}) {
        removeFile(settings);
        SettingsStore store(settings);
        if (!fuzz::Accepted<ERegistryException>(
                input, [&] { store.importData(bytes, QStringLiteral("fuzz.reg"), root); })) {
            fuzz::Check(!QFile::exists(settings), QStringLiteral("a refused file wrote settings"));
            fuzz::Check(dump(store) == QStringList{QStringLiteral("[]")},
                        QStringLiteral("a refused file changed the settings"));
            continue;
        }
        const std::optional<QStringList> imported = exportOf(store, exported, input);
        if (imported) {
            checkValuesBelow(*imported, root);
        }
        const auto same = [&](SettingsStore& other, const QString& what) {
            const QStringList expected = imported ? *imported : dump(store);
            QStringList actual;
            if (imported) {
                const std::optional<QStringList> text = exportOf(other, otherExport, input);
                fuzz::Check(text.has_value(), what + QStringLiteral(": its export is refused"));
                actual = *text;
            } else {
                actual = dump(other);
            }
            fuzz::Check(actual == expected,
                        QStringLiteral("%1:\n%2\n---\n%3")
                            .arg(what, expected.join(u'\n'), actual.join(u'\n')));
        };
        SettingsStore again(settings);
        same(again, QStringLiteral("the settings file reads back otherwise"));
        if (!imported) {
            continue;
        }
        removeFile(copied);
        SettingsStore copy(copied);
        try {
            copy.importFile(exported, QString());
        } catch (const ERegistryException& e) {
            fuzz::Fail(QStringLiteral("an export is refused on import: ") + e.message());
        }
        same(copy, QStringLiteral("an export imports otherwise"));
    }
    return 0;
}
