// The import of settings from a registry file (SettingsStore::importData, as «Загрузить
// настройки...» does with importFile): Windows Registry Editor 5.00 in UTF-16 or UTF-8, REGEDIT4
// in Windows-1251 or UTF-8.
//
// Rules checked besides the sanitizers: a file is refused with ERegistryException alone, and a
// refused file changes nothing (not even a settings file appears); values land only at or below
// the allowed key; what was imported reads back the same from the settings file the store wrote
// (never a file the store itself later finds damaged); an export of the imported settings
// imports again to the same settings.

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "fuzz/FuzzSupport.h"
#include "platform/settings/Registry.h"

namespace {

// Keys and values in stored order, one line each; values outside `root` break a rule.
void dump(SettingsStore& store, const QString& path, const QString& root, QStringList& lines) {
    lines.append(u'[' + path + u']');
    const QStringList values = store.valueNames(path);
    if (!values.isEmpty() && !root.isNull()) {
        const QString a = path.toCaseFolded(), b = root.toCaseFolded();
        fuzz::Check(b.isEmpty() || a == b || a.startsWith(b + u'\\'),
                    QStringLiteral("a value imported into %1 outside %2").arg(path, root));
    }
    for (const QString& name : values) {
        lines.append(name + u'=' + store.readString(path, name));
    }
    for (const QString& child : store.keyNames(path)) {
        dump(store, path + u'\\' + child, root, lines);
    }
}

// `root`: null for no check of where values are.
QStringList dump(SettingsStore& store, const QString& root = QString()) {
    QStringList lines;
    dump(store, QString(), root, lines);
    return lines;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    fuzz::Check(file.open(QIODevice::ReadOnly), QStringLiteral("cannot read ") + path);
    return file.readAll();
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
    const QString copied = folder.filePath(QStringLiteral("copy.ini"));
    const QString otherExport = folder.filePath(QStringLiteral("other.reg"));
    const auto input = [&bytes] { return readings(bytes); };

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
        const QStringList imported = dump(store, root);

        // Stores are compared by their exports (every key and value with its case and order),
        // which cost one pass each, and by their keys and values when the export refuses.
        removeFile(exported);
        const bool exports = fuzz::Accepted<ERegistryException>(
            input, [&] { store.exportKey(QStringLiteral("\\"), exported); });
        const auto same = [&](SettingsStore& other, const QString& what) {
            if (exports) {
                removeFile(otherExport);
                try {
                    other.exportKey(QStringLiteral("\\"), otherExport);
                } catch (const ERegistryException& e) {
                    fuzz::Fail(
                        QStringLiteral("%1: its export is refused: %2").arg(what, e.message()));
                }
                if (readBytes(otherExport) == readBytes(exported)) {
                    return;
                }
            } else if (dump(other) == imported) {
                return;
            }
            fuzz::Fail(QStringLiteral("%1:\n%2\n---\n%3")
                           .arg(what, imported.join(u'\n'), dump(other).join(u'\n')));
        };
        SettingsStore again(settings);
        same(again, QStringLiteral("the settings file reads back otherwise"));
        if (!exports) {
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
