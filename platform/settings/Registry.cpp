#include "platform/settings/Registry.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

// Another instance holds the file only for one read-modify-write; waiting longer means it hangs.
constexpr int kLockTimeoutMs = 10000;

const QString kRegHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kRegHeader4 = QStringLiteral("REGEDIT4");
const QString kRegHive = QStringLiteral("HKEY_CURRENT_USER");

QString fold(const QString& text) {
    return text.toCaseFolded();
}

QString native(const QString& fileName) {
    return QDir::toNativeSeparators(fileName);
}

// The root is kept as "" inside the store and shown as "\".
QString displayPath(const QString& path) {
    return path.isEmpty() ? QStringLiteral("\\") : path;
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// The registry's own limits, which every file of it keeps: a key name of at most 255
// characters, keys at most 512 levels deep. Every key keeps its whole path (and the settings
// file writes it), so keys beyond them would take memory as the square of a file's length.
constexpr qsizetype kMaxKeyName = 255;
constexpr qsizetype kMaxKeyDepth = 512;

bool isValidKeyName(QStringView name) {
    return !name.isEmpty() && name.size() <= kMaxKeyName &&
           std::none_of(name.begin(), name.end(), isControl);
}

// "\A\B" for a key, "" for the root; doubled and trailing backslashes are dropped.
QString normalizePath(const QString& path) {
    QString result;
    qsizetype depth = 0;
    for (const QString& part : path.split(u'\\', Qt::SkipEmptyParts)) {
        if (!isValidKeyName(part)) {
            throw ERegistryException(
                QStringLiteral("Недопустимое имя раздела реестра: %1").arg(path));
        }
        if (++depth > kMaxKeyDepth) {
            throw ERegistryException(QStringLiteral("Раздел реестра вложен глубже %1 уровней: %2")
                                         .arg(QString::number(kMaxKeyDepth), path));
        }
        result += u'\\' + part;
    }
    return result;
}

// What keeps a key path of a file from the registry's limits; empty when it keeps them.
QString keyPathBeyondLimits(QStringView path) {
    if (path.count(u'\\') > kMaxKeyDepth) {
        return QStringLiteral("раздел вложен глубже %1 уровней").arg(kMaxKeyDepth);
    }
    for (QStringView part : path.split(u'\\')) {
        if (part.size() > kMaxKeyName) {
            return QStringLiteral("имя раздела длиннее %1 знаков: %2")
                .arg(QString::number(kMaxKeyName), part);
        }
    }
    return QString();
}

// The strict form used for files: "" (the root) or "\A\B" with no empty names, within the
// registry's limits.
std::optional<QString> parseKeyPath(QStringView path) {
    if (path.isEmpty()) {
        return QString();
    }
    if (!path.startsWith(u'\\') || path.count(u'\\') > kMaxKeyDepth) {
        return std::nullopt;
    }
    for (QStringView part : path.sliced(1).split(u'\\')) {
        if (!isValidKeyName(part)) {
            return std::nullopt;
        }
    }
    return path.toString();
}

// ---- The model: keys in creation order, values in first-written order, both found by hash.

struct Value {
    QString name;
    QString folded;  // shares name's text when it has no capitals
    QString data;
};

// A few values are found by a plain search; a key with many gets an index.
constexpr qsizetype kIndexedValues = 8;

struct Key {
    QString path;  // as created; "" for the root
    Key* parent = nullptr;
    qsizetype slot = 0;  // place in the creation order, the order in which the file lists keys
    QList<Value> values;
    std::unique_ptr<QHash<QString, qsizetype>> positions;  // folded name -> index in values
    QList<Key*> children;                                  // in creation order
    mutable QByteArray section;  // this key's lines of the file; empty when stale

    QString name() const { return path.mid(path.lastIndexOf(u'\\') + 1); }

    qsizetype indexOf(const QString& folded) const {
        if (positions) {
            return positions->value(folded, -1);
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values[i].folded == folded) {
                return i;
            }
        }
        return -1;
    }
    void reindex() {
        positions.reset();
        if (values.size() > kIndexedValues) {
            positions = std::make_unique<QHash<QString, qsizetype>>();
            for (qsizetype i = 0; i < values.size(); ++i) {
                positions->insert(values[i].folded, i);
            }
        }
    }

    const Value* find(const QString& name) const {
        const qsizetype i = indexOf(fold(name));
        return i < 0 ? nullptr : &values[i];
    }
    bool set(const QString& name, const QString& data) {
        QString folded = fold(name);
        if (const qsizetype i = indexOf(folded); i >= 0) {
            if (values[i].data == data) {
                return false;
            }
            values[i].data = data;
        } else {
            if (folded == name) {
                folded = name;
            }
            values.append(Value{name, folded, data});
            if (positions) {
                positions->insert(folded, values.size() - 1);
            } else if (values.size() > kIndexedValues) {
                reindex();
            }
        }
        section.clear();
        return true;
    }
    bool remove(const QString& name) {
        const qsizetype i = indexOf(fold(name));
        if (i < 0) {
            return false;
        }
        values.removeAt(i);
        if (positions) {
            reindex();
        }
        section.clear();
        return true;
    }
};

// The whole store in memory. A parent is always created before its subkeys, so listing the
// keys in creation order lists every parent before its subkeys.
class Model {
public:
    Model() { add(QString(), nullptr); }

    // Paths are normalized. Pointers stay valid until their key is removed.
    Key* find(const QString& path) const {
        const auto it = keys_.find(fold(path));
        return it == keys_.end() ? nullptr : it->second.get();
    }

    Key& ensure(const QString& path, bool* created = nullptr) {
        if (Key* key = find(path)) {
            return *key;
        }
        const qsizetype cut = path.lastIndexOf(u'\\');
        Key& parent = ensure(path.left(cut), created);
        // The parent keeps the case it was created with.
        Key& key = add(parent.path + path.mid(cut), &parent);
        parent.children.append(&key);
        if (created) {
            *created = true;
        }
        return key;
    }

    // Removes the key with its subtree; the root cannot be removed.
    bool remove(const QString& path) {
        Key* key = find(path);
        if (!key || !key->parent) {
            return false;
        }
        key->parent->children.removeOne(key);
        drop(key);
        compact();
        return true;
    }

    // The settings file: "[\A\B]" headers, then "name=value" lines. Only the keys changed
    // since the last call are encoded again.
    QByteArray serialize() const;

    template <typename Visit>
    void forEachKey(Visit&& visit) const {
        for (const Key* key : order_) {
            if (key) {
                visit(*key);
            }
        }
    }

private:
    Key& add(const QString& path, Key* parent) {
        auto key = std::make_unique<Key>();
        key->path = path;
        key->parent = parent;
        key->slot = order_.size();
        Key& added = *key;
        order_.append(&added);
        keys_.emplace(fold(path), std::move(key));
        return added;
    }
    void drop(Key* key) {
        for (Key* child : key->children) {
            drop(child);
        }
        order_[key->slot] = nullptr;
        keys_.erase(fold(key->path));
    }
    // Closes the gaps removed keys left once they are as many as the keys.
    void compact() {
        if (qsizetype(keys_.size()) * 2 > order_.size()) {
            return;
        }
        order_.removeAll(nullptr);
        for (qsizetype i = 0; i < order_.size(); ++i) {
            order_[i]->slot = i;
        }
    }

    std::unordered_map<QString, std::unique_ptr<Key>> keys_;  // by folded path
    QList<Key*> order_;  // creation order; removed keys leave nullptr until compact()
};

// ---- The settings file: "[\A\B]" headers, then "name=value" lines.

// C-style escapes for the backslash and control characters; a text that starts or ends with
// a blank is put in quotes so that a hand edit does not lose the blanks.
QString encodeField(const QString& text, bool isName) {
    const bool quoted =
        !text.isEmpty() && (text.front() == u' ' || text.back() == u' ' || text.front() == u'"' ||
                            (isName && text.front() == u'['));
    QString out = quoted ? QStringLiteral("\"") : QString();
    for (QChar c : text) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '"':
                out += quoted ? QStringLiteral("\\\"") : QStringLiteral("\"");
                break;
            case '=':
                out += isName && !quoted ? QStringLiteral("\\=") : QStringLiteral("=");
                break;
            default:
                if (isControl(c)) {
                    out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
                } else {
                    out += c;
                }
        }
    }
    if (quoted) {
        out += u'"';
    }
    return out;
}

// Reads a field written by encodeField from pos: a quoted one up to and including its closing
// quote, a plain one up to `stop` (left in place) or the end. Nothing on a malformed field.
std::optional<QString> decodeField(QStringView line, qsizetype& pos, QChar stop) {
    const bool quoted = pos < line.size() && line[pos] == u'"';
    if (quoted) {
        ++pos;
    }
    QString out;
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (quoted && c == u'"') {
            ++pos;
            return out;
        }
        if (!quoted && c == stop) {
            return out;
        }
        ++pos;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) {
            return std::nullopt;
        }
        const QChar escape = line[pos++];
        switch (escape.unicode()) {
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case '\\':
            case '"':
            case '=':
                out += escape;
                break;
            case 'x': {
                bool ok = false;
                const ushort code = line.sliced(pos).left(2).toUShort(&ok, 16);
                if (!ok || pos + 2 > line.size()) {
                    return std::nullopt;
                }
                pos += 2;
                out += QChar(code);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    return out;
}

// Reads the settings file into model; the reason when its text is damaged.
std::optional<QString> parseModel(QByteArray bytes, Model& model) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        return QStringLiteral("текст не в кодировке UTF-8");
    }

    Key* current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        const QString badLine = QStringLiteral("ошибка в строке %1: %2").arg(i + 1).arg(line);
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || !line.sliced(1).startsWith(u'\\')) {
                return badLine;
            }
            const QStringView inner = line.sliced(1, line.size() - 2);
            const auto path = parseKeyPath(inner == u"\\" ? QStringView() : inner);
            if (!path) {
                return badLine;
            }
            current = &model.ensure(*path);
            continue;
        }
        qsizetype pos = 0;
        const auto name = decodeField(line, pos, u'=');
        if (!current || !name || pos >= line.size() || line[pos] != u'=') {
            return badLine;
        }
        ++pos;
        const auto data = decodeField(line, pos, QChar());
        if (!data || pos != line.size()) {
            return badLine;
        }
        current->set(*name, *data);
    }
    return std::nullopt;
}

QByteArray Model::serialize() const {
    qsizetype size = 0;
    forEachKey([&](const Key& key) {
        if (key.section.isEmpty()) {
            QString text = u'[' + displayPath(key.path) + QStringLiteral("]\n");
            for (const Value& value : key.values) {
                text +=
                    encodeField(value.name, true) + u'=' + encodeField(value.data, false) + u'\n';
            }
            key.section = (text + u'\n').toUtf8();
        }
        size += key.section.size();
    });
    QByteArray bytes;
    bytes.reserve(size);
    forEachKey([&](const Key& key) {
        // The root always exists; it needs a section only for its own values.
        if (!key.path.isEmpty() || !key.values.isEmpty()) {
            bytes += key.section;
        }
    });
    return bytes;
}

// ---- Files for their owner only.

// Why a file operation failed, from the errno it left.
QString fileErrorReason(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
            return QStringLiteral("нет доступа");
        case ENOENT:
            return QStringLiteral("папка или файл не существует");
        case ENOTDIR:
            return QStringLiteral("в пути на месте папки стоит файл");
        case EISDIR:
            return QStringLiteral("на месте файла стоит папка");
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("нет места на диске");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case EFBIG:
            return QStringLiteral("превышен допустимый размер файла");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        default:
            return QStringLiteral("ошибка %1").arg(code);
    }
}

// Creates the folder and every missing parent readable by its owner only; folders that exist
// keep their rights.
void makeOwnerFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) {
        return;
    }
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath()) {
        makeOwnerFolder(parent);
    }
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0) {
        const int code = errno;
        // Made by another instance meanwhile, or a file standing where the folder should be.
        if (code != EEXIST || !QFileInfo(folder).isDir()) {
            throw ERegistryException(
                QStringLiteral("Не удается создать папку настроек %1: %2")
                    .arg(native(folder), fileErrorReason(code == EEXIST ? ENOTDIR : code)));
        }
    }
}

// Writes the whole file by a temporary file in the same folder renamed over it, so a reader
// sees either the old or the new file; the file is readable and writable by its owner only.
void writeOwnerFile(const QString& fileName, const QByteArray& bytes, const QString& what) {
    QSaveFile file(fileName);
    // Unbuffered, so that a short write shows in the count: a buffered one that fails when
    // flushed is still renamed over the file by commit().
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written) {
        // A disk without owners and rights (a FAT memory stick) refuses the change; the file
        // is written all the same.
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written) {
        const int code = errno;
        throw ERegistryException(QStringLiteral("Не удается записать %1 %2: %3")
                                     .arg(what, native(fileName), fileErrorReason(code)));
    }
}

// What tells that another instance has rewritten the file since it was read. The store keeps
// the file it read open, so a replacement cannot get the same inode.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0;  // nanoseconds
    qint64 changed = 0;

    static FileStamp of(const struct stat& info) {
        const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
        return {true, info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
    }
    static FileStamp ofPath(const QString& fileName) {
        struct stat info {};
        return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? of(info) : FileStamp{};
    }
    static FileStamp ofHandle(int handle) {
        struct stat info {};
        return ::fstat(handle, &info) == 0 ? of(info) : FileStamp{};
    }
    bool operator==(const FileStamp&) const = default;
};

// ---- Registry export files.

QString regString(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

// A string with line breaks or a NUL cannot stand inside quotes; regedit writes it as the
// bytes of a REG_SZ, hex(1), broken into lines of about 80 characters.
QString regHexString(const QString& prefix, const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    QByteArray bytes = encoder(text);
    bytes.append(2, '\0');
    QString out;
    QString line = prefix + QStringLiteral("hex(1):");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        line += QStringLiteral("%1").arg(uchar(bytes[i]), 2, 16, QChar(u'0'));
        if (i + 1 < bytes.size()) {
            line += u',';
            if (line.size() > 76) {
                out += line + QStringLiteral("\\\r\n");
                line = QStringLiteral("  ");
            }
        }
    }
    return out + line;
}

void appendExport(const Key& key, QString& text) {
    text += u'[' + kRegHive + key.path + QStringLiteral("]\r\n");
    for (const Value& value : key.values) {
        if (value.name.contains(u'\n') || value.name.contains(u'\r')) {
            throw ERegistryException(
                QStringLiteral("Имя значения с переводом строки в разделе %1 нельзя выгрузить в "
                               "файл реестра")
                    .arg(displayPath(key.path)));
        }
        const QString name = value.name.isEmpty() ? QStringLiteral("@") : regString(value.name);
        const bool plain = !value.data.contains(u'\n') && !value.data.contains(u'\r') &&
                           !value.data.contains(QChar(0));
        text +=
            (plain ? name + u'=' + regString(value.data) : regHexString(name + u'=', value.data)) +
            QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\n");
    for (const Key* child : key.children) {
        appendExport(*child, text);
    }
}

struct ImportStep {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind;
    QString path;
    QString name = {};
    QString value = {};
};

// A quoted .reg string from pos: only \\ and \" are escapes there.
std::optional<QString> readRegString(QStringView line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != u'"') {
        return std::nullopt;
    }
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            if (++pos >= line.size() || (line[pos] != u'\\' && line[pos] != u'"')) {
                return std::nullopt;
            }
        }
        out += line[pos];
    }
    return std::nullopt;
}

// Windows' single-byte code page for Russian, in which regedit writes REGEDIT4 files.
std::optional<QString> fromWindows1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        throw ERegistryException(QStringLiteral(
            "Кодировка Windows-1251 недоступна: файл в формате REGEDIT4 не прочитать"));
    }
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// A hex(1) value: the bytes of a string with its terminating NUL, UTF-16LE in version 5.00
// files, the ANSI code page in REGEDIT4 ones.
std::optional<QString> decodeRegHexString(QStringView hex, bool ansi) {
    QByteArray bytes;
    for (QStringView piece : hex.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint byte = piece.trimmed().toUInt(&ok, 16);
        if (!ok || piece.trimmed().size() != 2) {
            return std::nullopt;
        }
        bytes.append(char(byte));
    }
    std::optional<QString> text;
    if (ansi) {
        text = fromWindows1251(bytes);
    } else if (bytes.size() % 2 == 0) {
        // A leading FF FE is the character U+FEFF of the value, not a byte-order mark to drop.
        QStringDecoder decoder(
            QStringConverter::Utf16LE,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder(bytes);
        if (decoder.hasError() || !QStringView(*text).isValidUtf16()) {
            text.reset();
        }
    }
    if (text && text->endsWith(QChar(0))) {
        text->chop(1);
    }
    return text;
}

// The lines of a registry export file. A "Windows Registry Editor Version 5.00" file is
// UTF-16 with a byte-order mark as regedit writes it, or UTF-8 when made by hand; a REGEDIT4
// file is in the ANSI code page (Windows-1251 for Russian) or UTF-8.
struct RegText {
    QStringList lines;
    bool ansi = false;  // REGEDIT4: hex(1) values hold ANSI bytes
};

QByteArray readRegFile(const QString& regFileName) {
    QFile file(regFileName);
    const auto unreadable = [&] {
        const int code = errno;
        throw ERegistryException(QStringLiteral("Не удается прочитать файл %1: %2")
                                     .arg(native(regFileName), fileErrorReason(code)));
    };
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable();
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadable();
    }
    return bytes;
}

RegText decodeRegText(const QByteArray& bytes, const QString& regFileName) {
    const auto notRegistry = [&](const QString& reason) {
        throw ERegistryException(QStringLiteral("Файл %1 не является файлом реестра: %2")
                                     .arg(native(regFileName), reason));
    };
    if (bytes.isEmpty()) {
        notRegistry(QStringLiteral("он пуст"));
    }
    struct Mark {
        const char* bytes;
        QStringConverter::Encoding encoding;
        const char* name;
    };
    static const Mark marks[] = {{"\xFF\xFE", QStringConverter::Utf16LE, "UTF-16"},
                                 {"\xFE\xFF", QStringConverter::Utf16BE, "UTF-16"},
                                 {"\xEF\xBB\xBF", QStringConverter::Utf8, "UTF-8"}};
    const Mark* mark = nullptr;
    for (const Mark& candidate : marks) {
        if (bytes.startsWith(candidate.bytes)) {
            mark = &candidate;
        }
    }
    QByteArrayView body(bytes);
    if (mark) {
        body = body.sliced(qstrlen(mark->bytes));
    }
    QStringDecoder decoder(mark ? mark->encoding : QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless);
    std::optional<QString> text = decoder(body);
    // The UTF-16 decoder lets an odd byte and an unpaired surrogate through.
    if (decoder.hasError() || (mark && mark->encoding != QStringConverter::Utf8 &&
                               (body.size() % 2 != 0 || !QStringView(*text).isValidUtf16()))) {
        text.reset();
    }
    if (!text && mark) {
        throw ERegistryException(
            QStringLiteral("Файл реестра %1 поврежден: текст не в кодировке %2, объявленной в "
                           "начале файла")
                .arg(native(regFileName), QString::fromLatin1(mark->name)));
    }
    if (!text && body.startsWith(kRegHeader4.toLatin1())) {
        text = fromWindows1251(body);
    }
    if (!text && body.startsWith(kRegHeader5.toLatin1())) {
        throw ERegistryException(
            QStringLiteral("Файл реестра %1 не в кодировке UTF-16 или UTF-8, которой требует "
                           "заголовок «%2»")
                .arg(native(regFileName), kRegHeader5));
    }
    RegText result;
    if (text) {
        result.lines = text->split(u'\n');
    }
    for (QString& line : result.lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    const QString header = result.lines.isEmpty() ? QString() : result.lines[0].trimmed();
    if (header != kRegHeader5 && header != kRegHeader4) {
        notRegistry(QStringLiteral("первая строка должна быть «%1» или «%2»")
                        .arg(kRegHeader5, kRegHeader4));
    }
    result.ansi = header == kRegHeader4;
    return result;
}

bool isAtOrBelow(const QString& path, const QString& root) {
    const QString folded = fold(path);
    const QString foldedRoot = fold(root);
    return foldedRoot.isEmpty() || folded == foldedRoot || folded.startsWith(foldedRoot + u'\\');
}

// Reads the whole file into steps before anything is applied, so a refused file changes nothing.
std::vector<ImportStep> parseRegFile(const QByteArray& bytes, const QString& regFileName,
                                     const QString& allowedRoot) {
    const RegText text = decodeRegText(bytes, regFileName);
    const QStringList& lines = text.lines;
    static const QRegularExpression otherKind(QStringLiteral(R"(^(dword|qword|hex(\(\w+\))?)\s*:)"),
                                              QRegularExpression::CaseInsensitiveOption);
    std::vector<ImportStep> steps;
    std::optional<QString> current;  // none before the first key and after a deleted one
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype lineNumber = i + 1;
        const QString line = lines[i].trimmed();
        const auto refuse = [&](const QString& reason) {
            throw ERegistryException(
                QStringLiteral("Файл настроек %1, строка %2: %3")
                    .arg(native(regFileName), QString::number(lineNumber), reason));
        };
        const auto badLine = [&] { refuse(QStringLiteral("неверная строка: %1").arg(line)); };
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }

        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                badLine();
            }
            QStringView key = QStringView(line).sliced(1, line.size() - 2);
            const bool deletion = key.startsWith(u'-');
            if (deletion) {
                key = key.sliced(1);
            }
            const qsizetype cut = key.indexOf(u'\\');
            const QStringView hive = cut < 0 ? key : key.left(cut);
            const auto outside = [&] {
                refuse(QStringLiteral("раздел вне настроек программы: %1").arg(key));
            };
            if (hive.compare(kRegHive, Qt::CaseInsensitive) != 0 &&
                hive.compare(u"HKCU", Qt::CaseInsensitive) != 0) {
                outside();
            }
            const QStringView keyPath = cut < 0 ? QStringView() : key.sliced(cut);
            if (const QString beyond = keyPathBeyondLimits(keyPath); !beyond.isEmpty()) {
                refuse(beyond);
            }
            const auto path = parseKeyPath(keyPath);
            if (!path) {
                badLine();
            }
            if (!isAtOrBelow(*path, allowedRoot)) {
                outside();
            }
            if (deletion && path->isEmpty()) {
                refuse(QStringLiteral("корневой раздел настроек удалить нельзя"));
            }
            steps.push_back({deletion ? ImportStep::DeleteKey : ImportStep::CreateKey, *path});
            current = deletion ? std::nullopt : path;
            continue;
        }

        if (!current || !(line.startsWith(u'"') || line.startsWith(u'@'))) {
            badLine();
        }
        qsizetype pos = 0;
        std::optional<QString> name;
        if (line.startsWith(u'@')) {
            name = QString();
            pos = 1;
        } else {
            name = readRegString(line, pos);
        }
        if (!name) {
            badLine();
        }
        const QString rest = line.sliced(pos).trimmed();
        if (!rest.startsWith(u'=')) {
            badLine();
        }
        const QString data = rest.sliced(1).trimmed();
        if (data == u"-") {
            steps.push_back({ImportStep::DeleteValue, *current, *name});
            continue;
        }
        std::optional<QString> value;
        if (data.startsWith(u'"')) {
            qsizetype end = 0;
            value = readRegString(data, end);
            if (end != data.size()) {
                value.reset();
            }
        } else if (data.startsWith(QStringLiteral("hex(1):"), Qt::CaseInsensitive)) {
            // The only place where regedit continues a value: "\" at the end of the line.
            QString hex = data.sliced(7);
            while (hex.endsWith(u'\\') && i + 1 < lines.size()) {
                hex.chop(1);
                hex += lines[++i].trimmed();
            }
            value = decodeRegHexString(hex, text.ansi);
        } else if (otherKind.match(data).hasMatch()) {
            refuse(QStringLiteral("поддерживаются только строковые значения"));
        }
        if (!value) {
            badLine();
        }
        steps.push_back({ImportStep::SetValue, *current, *name, *value});
    }
    return steps;
}

}  // namespace

// ---- SettingsStore

namespace {

struct Notices {
    SettingsStore::NoticeHandler handler;
    QStringList pending;
};

Notices& notices() {
    static Notices instance;
    return instance;
}

void notify(const QString& text) {
    Notices& all = notices();
    if (all.handler) {
        all.handler(text);
    } else {
        all.pending.append(text);
    }
}

// A name beside the file that no file has yet: registry.ini.bad-20261220-134501[-2].
QString asideName(const QString& fileName) {
    const QString base = fileName + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) {
        name = base + QStringLiteral("-%1").arg(n);
    }
    return name;
}

}  // namespace

// The store lives in memory; the file is read when the store is first used and again only when
// another instance has replaced it, and every change writes the whole file anew.
struct SettingsStore::Impl {
    explicit Impl(const QString& name) : fileName(name) {}

    const QString fileName;
    std::optional<Model> model;   // none before the first use and after a failed write
    FileStamp stamp;              // of the file the model was read from or written to
    std::unique_ptr<QFile> held;  // that file, kept open (see FileStamp)
    bool locked = false;          // this instance holds the lock shared by all instances

    // Holds the lock shared by every instance on the file, unless this one holds it already.
    class Lock {
    public:
        explicit Lock(Impl& impl) : impl_(impl) {
            if (impl_.locked) {
                return;
            }
            makeOwnerFolder(QFileInfo(impl_.fileName).absolutePath());
            file_.emplace(impl_.fileName + QStringLiteral(".lock"));
            errno = 0;
            if (!file_->tryLock(kLockTimeoutMs)) {
                // The lock file could not be made: the system's reason (a full disk is not a
                // matter of rights), else what the lock says.
                const int code = errno;
                const QString reason = code != 0 ? fileErrorReason(code)
                                       : file_->error() == QLockFile::PermissionError
                                           ? QStringLiteral("нет доступа к папке")
                                           : QStringLiteral("ошибка ввода-вывода");
                throw ERegistryException(
                    file_->error() == QLockFile::LockFailedError
                        ? QStringLiteral("Файл настроек %1 занят другой копией программы")
                              .arg(native(impl_.fileName))
                        : QStringLiteral("Не удается записать файл настроек %1: %2")
                              .arg(native(impl_.fileName), reason));
            }
            impl_.locked = true;
        }
        ~Lock() {
            if (file_) {
                impl_.locked = false;
            }
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Impl& impl_;
        std::optional<QLockFile> file_;
    };

    void take(std::optional<Model> next, const FileStamp& of, std::unique_ptr<QFile> file) {
        model = std::move(next);
        stamp = of;
        held = std::move(file);
    }

    // The model, read again when the file has changed since it was read or written.
    Model& current() {
        for (;;) {
            const FileStamp now = FileStamp::ofPath(fileName);
            if (model && now == stamp) {
                return *model;
            }
            if (!now.exists) {
                take(Model(), now, nullptr);
                return *model;
            }
            auto file = std::make_unique<QFile>(fileName);
            const auto unreadable = [&] {
                const int code = errno;
                throw ERegistryException(QStringLiteral("Не удается прочитать файл настроек %1: %2")
                                             .arg(native(fileName), fileErrorReason(code)));
            };
            if (!file->open(QIODevice::ReadOnly)) {
                if (!QFileInfo::exists(fileName)) {
                    continue;  // removed meanwhile
                }
                unreadable();
            }
            const FileStamp read = FileStamp::ofHandle(file->handle());
            const QByteArray bytes = file->readAll();
            if (file->error() != QFileDevice::NoError) {
                unreadable();
            }
            Model parsed;
            if (const auto damage = parseModel(bytes, parsed)) {
                setAside(read, *damage);
                continue;
            }
            take(std::move(parsed), read, std::move(file));
            return *model;
        }
    }

    // A damaged file would make every read fail: it is kept under another name for whoever
    // wants to mend it, the store starts empty, and the user is told once.
    void setAside(const FileStamp& read, const QString& damage) {
        Lock lock(*this);
        if (!(FileStamp::ofPath(fileName) == read)) {
            return;  // another instance has replaced it meanwhile
        }
        const QString kept = asideName(fileName);
        if (!QFile::rename(fileName, kept)) {
            throw ERegistryException(
                QStringLiteral("Файл настроек %1 поврежден (%2), и его не удается переименовать")
                    .arg(native(fileName), damage));
        }
        QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        take(Model(), FileStamp{}, nullptr);
        notify(QStringLiteral("Файл настроек %1 поврежден (%2). Он сохранен под именем %3, "
                              "программа начинает с настроек по умолчанию.")
                   .arg(native(fileName), damage, native(kept)));
    }

    // One change under the lock, on the model as the file now holds it, so that another
    // instance's change survives ours. apply returns whether it changed anything. When the
    // file cannot be written, the model is dropped and read again from the file, which the
    // failed write left as it was.
    template <typename Apply>
    void change(Apply&& apply) {
        Lock lock(*this);
        Model& next = current();
        if (!apply(next)) {
            return;
        }
        try {
            writeOwnerFile(fileName, next.serialize(), QStringLiteral("файл настроек"));
        } catch (...) {
            take(std::nullopt, FileStamp{}, nullptr);
            throw;
        }
        auto file = std::make_unique<QFile>(fileName);
        if (file->open(QIODevice::ReadOnly)) {
            stamp = FileStamp::ofHandle(file->handle());
            held = std::move(file);
        } else {
            stamp = FileStamp::ofPath(fileName);
            held.reset();
        }
    }
};

void SettingsStore::setNoticeHandler(NoticeHandler handler) {
    Notices& all = notices();
    all.handler = std::move(handler);
    if (all.handler) {
        for (const QString& text : std::exchange(all.pending, {})) {
            all.handler(text);
        }
    }
}

QString SettingsStore::defaultFileName() {
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.config");
    }
    return home + QStringLiteral("/vesk/registry.ini");
}

std::shared_ptr<SettingsStore> SettingsStore::forFile(const QString& fileName) {
    static QMutex mutex;
    static std::map<QString, std::shared_ptr<SettingsStore>> stores;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    QMutexLocker locker(&mutex);
    std::shared_ptr<SettingsStore>& store = stores[path];
    if (!store) {
        store = std::make_shared<SettingsStore>(path);
    }
    return store;
}

std::shared_ptr<SettingsStore> SettingsStore::forDefaultFile() {
    return forFile(defaultFileName());
}

SettingsStore::SettingsStore(QString fileName)
    : d_(std::make_unique<Impl>(fileName)), fileName_(std::move(fileName)) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::keyExists(const QString& path) {
    return d_->current().find(normalizePath(path)) != nullptr;
}

void SettingsStore::createKey(const QString& path) {
    const QString key = normalizePath(path);
    // Opening an existing key for writing is the common case; it needs no lock.
    if (keyExists(key)) {
        return;
    }
    d_->change([&](Model& model) {
        bool created = false;
        model.ensure(key, &created);
        return created;
    });
}

bool SettingsStore::deleteKey(const QString& path) {
    const QString key = normalizePath(path);
    if (key.isEmpty()) {
        throw ERegistryException(QStringLiteral("Корневой раздел настроек удалить нельзя"));
    }
    bool removed = false;
    d_->change([&](Model& model) { return removed = model.remove(key); });
    return removed;
}

bool SettingsStore::valueExists(const QString& path, const QString& name) {
    const Key* found = d_->current().find(normalizePath(path));
    return found && found->find(name);
}

QString SettingsStore::readString(const QString& path, const QString& name) {
    const Key* found = d_->current().find(normalizePath(path));
    const Value* value = found ? found->find(name) : nullptr;
    return value ? value->data : QString();
}

void SettingsStore::writeString(const QString& path, const QString& name, const QString& value) {
    const QString key = normalizePath(path);
    // A key that another instance deleted meanwhile comes back rather than losing the value.
    d_->change([&](Model& model) {
        bool created = false;
        return model.ensure(key, &created).set(name, value) || created;
    });
}

bool SettingsStore::deleteValue(const QString& path, const QString& name) {
    const QString key = normalizePath(path);
    bool removed = false;
    d_->change([&](Model& model) {
        Key* found = model.find(key);
        return removed = found && found->remove(name);
    });
    return removed;
}

QStringList SettingsStore::valueNames(const QString& path) {
    QStringList names;
    if (const Key* found = d_->current().find(normalizePath(path))) {
        for (const Value& value : found->values) {
            names.append(value.name);
        }
    }
    return names;
}

QStringList SettingsStore::keyNames(const QString& path) {
    QStringList names;
    if (const Key* found = d_->current().find(normalizePath(path))) {
        for (const Key* child : found->children) {
            names.append(child->name());
        }
    }
    return names;
}

void SettingsStore::exportKey(const QString& path, const QString& regFileName) {
    const QString key = normalizePath(path);
    const Key* found = d_->current().find(key);
    if (!found) {
        throw ERegistryException(QStringLiteral("Раздел %1 не найден").arg(displayPath(key)));
    }
    QString text = kRegHeader5 + QStringLiteral("\r\n\r\n");
    appendExport(*found, text);
    QStringEncoder encoder(QStringConverter::Utf16LE);
    writeOwnerFile(regFileName, QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text)),
                   QStringLiteral("файл"));
}

void SettingsStore::importFile(const QString& regFileName, const QString& allowedRoot) {
    importData(readRegFile(regFileName), regFileName, allowedRoot);
}

void SettingsStore::importData(const QByteArray& bytes, const QString& regFileName,
                               const QString& allowedRoot) {
    const std::vector<ImportStep> steps =
        parseRegFile(bytes, regFileName, normalizePath(allowedRoot));
    d_->change([&](Model& model) {
        bool changed = false;
        for (const ImportStep& step : steps) {
            bool created = false;
            switch (step.kind) {
                case ImportStep::CreateKey:
                    model.ensure(step.path, &created);
                    changed |= created;
                    break;
                case ImportStep::DeleteKey:
                    changed |= model.remove(step.path);
                    break;
                case ImportStep::SetValue:
                    changed |= model.ensure(step.path).set(step.name, step.value);
                    break;
                case ImportStep::DeleteValue:
                    if (Key* key = model.find(step.path)) {
                        changed |= key->remove(step.name);
                    }
                    break;
            }
        }
        return changed;
    });
}

// ---- TRegistry

TRegistry::TRegistry() : TRegistry(SettingsStore::forDefaultFile()) {}

TRegistry::TRegistry(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) {}

TRegistry::~TRegistry() = default;

QString TRegistry::resolve(const QString& key) const {
    return normalizePath(key.startsWith(u'\\') ? key : currentPath_ + u'\\' + key);
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    const QString path = resolve(key);
    if (canCreate) {
        store_->createKey(path);
    } else if (!store_->keyExists(path)) {
        return false;
    }
    currentPath_ = displayPath(path);
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    const QString path = resolve(key);
    if (!store_->keyExists(path)) {
        return false;
    }
    currentPath_ = displayPath(path);
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    currentPath_.clear();
    readOnly_ = false;
}

bool TRegistry::KeyExists(const QString& key) const {
    return store_->keyExists(resolve(key));
}

bool TRegistry::DeleteKey(const QString& key) {
    return store_->deleteKey(resolve(key));
}

bool TRegistry::ValueExists(const QString& name) const {
    return !currentPath_.isEmpty() && store_->valueExists(currentPath_, name);
}

QString TRegistry::ReadString(const QString& name) const {
    return currentPath_.isEmpty() ? QString() : store_->readString(currentPath_, name);
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    if (currentPath_.isEmpty()) {
        throw ERegistryException(QStringLiteral("Раздел реестра не открыт"));
    }
    if (readOnly_) {
        throw ERegistryException(
            QStringLiteral("Раздел реестра %1 открыт только для чтения").arg(currentPath_));
    }
    store_->writeString(currentPath_, name, value);
}

bool TRegistry::DeleteValue(const QString& name) {
    if (currentPath_.isEmpty()) {
        throw ERegistryException(QStringLiteral("Раздел реестра не открыт"));
    }
    if (readOnly_) {
        throw ERegistryException(
            QStringLiteral("Раздел реестра %1 открыт только для чтения").arg(currentPath_));
    }
    return store_->deleteValue(currentPath_, name);
}

QStringList TRegistry::GetValueNames() const {
    return currentPath_.isEmpty() ? QStringList() : store_->valueNames(currentPath_);
}

QStringList TRegistry::GetKeyNames() const {
    return currentPath_.isEmpty() ? QStringList() : store_->keyNames(currentPath_);
}
