#include "platform/settings/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <map>
#include <optional>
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

bool isValidKeyName(QStringView name) {
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), isControl);
}

// "\A\B" for a key, "" for the root; doubled and trailing backslashes are dropped.
QString normalizePath(const QString& path) {
    QString result;
    for (const QString& part : path.split(u'\\', Qt::SkipEmptyParts)) {
        if (!isValidKeyName(part)) {
            throw ERegistryException(
                QStringLiteral("Недопустимое имя раздела реестра: %1").arg(path));
        }
        result += u'\\' + part;
    }
    return result;
}

// The strict form used for files: "" (the root) or "\A\B" with no empty names.
std::optional<QString> parseKeyPath(QStringView path) {
    if (path.isEmpty()) {
        return QString();
    }
    if (!path.startsWith(u'\\')) {
        return std::nullopt;
    }
    for (QStringView part : path.sliced(1).split(u'\\')) {
        if (!isValidKeyName(part)) {
            return std::nullopt;
        }
    }
    return path.toString();
}

// ---- The model: keys in creation order, values in first-written order.

struct Value {
    QString name;
    QString folded;
    QString data;
};

struct Key {
    QString path;
    QString folded;
    QList<Value> values;

    Value* find(const QString& name) {
        const QString wanted = fold(name);
        for (Value& value : values) {
            if (value.folded == wanted) {
                return &value;
            }
        }
        return nullptr;
    }
    bool set(const QString& name, const QString& data) {
        if (Value* value = find(name)) {
            if (value->data == data) {
                return false;
            }
            value->data = data;
            return true;
        }
        values.append(Value{name, fold(name), data});
        return true;
    }
    bool remove(const QString& name) {
        const QString wanted = fold(name);
        return values.removeIf([&](const Value& value) { return value.folded == wanted; }) > 0;
    }
};

// Keys are a flat list in creation order, the order in which the file lists them; a parent
// always comes before its subkeys, so the subkey order is the creation order too.
class Model {
public:
    Model() { keys_.append(Key{}); }

    // Paths are normalized. Pointers and references stay valid until keys are added or removed.
    Key* find(const QString& path) {
        const QString wanted = fold(path);
        for (Key& key : keys_) {
            if (key.folded == wanted) {
                return &key;
            }
        }
        return nullptr;
    }

    Key& ensure(const QString& path, bool* created = nullptr) {
        if (Key* key = find(path)) {
            return *key;
        }
        const qsizetype cut = path.lastIndexOf(u'\\');
        // The parent keeps the case it was created with.
        const QString fullPath = ensure(path.left(cut), created).path + path.mid(cut);
        keys_.append(Key{fullPath, fold(fullPath), {}});
        if (created) {
            *created = true;
        }
        return keys_.back();
    }

    // Removes the key with its subtree; the root cannot be removed.
    bool remove(const QString& path) {
        const QString folded = fold(path);
        const QString prefix = folded + u'\\';
        return keys_.removeIf([&](const Key& key) {
            return key.folded == folded || key.folded.startsWith(prefix);
        }) > 0;
    }

    QStringList childNames(const QString& path) const {
        const QString prefix = fold(path) + u'\\';
        QStringList names;
        for (const Key& key : keys_) {
            if (key.folded.startsWith(prefix) && key.folded.indexOf(u'\\', prefix.size()) < 0) {
                names.append(key.path.mid(key.path.lastIndexOf(u'\\') + 1));
            }
        }
        return names;
    }

    const QList<Key>& keys() const { return keys_; }

private:
    QList<Key> keys_;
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

[[noreturn]] void throwUnreadable(const QString& fileName, const QString& reason) {
    throw ERegistryException(
        QStringLiteral("Не удается прочитать файл настроек %1: %2").arg(native(fileName), reason));
}

Model readModel(const QString& fileName) {
    Model model;
    QFile file(fileName);
    if (!file.exists()) {
        return model;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throwUnreadable(fileName, file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throwUnreadable(fileName, file.errorString());
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        throwUnreadable(fileName, QStringLiteral("текст не в кодировке UTF-8"));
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
        const auto badLine = [&] {
            throwUnreadable(fileName,
                            QStringLiteral("ошибка в строке %1: %2").arg(i + 1).arg(line));
        };
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || !line.sliced(1).startsWith(u'\\')) {
                badLine();
            }
            const QStringView inner = line.sliced(1, line.size() - 2);
            const auto path = parseKeyPath(inner == u"\\" ? QStringView() : inner);
            if (!path) {
                badLine();
            }
            current = &model.ensure(*path);
            continue;
        }
        qsizetype pos = 0;
        const auto name = decodeField(line, pos, u'=');
        if (!current || !name || pos >= line.size() || line[pos] != u'=') {
            badLine();
        }
        ++pos;
        const auto data = decodeField(line, pos, QChar());
        if (!data || pos != line.size()) {
            badLine();
        }
        current->set(*name, *data);
    }
    return model;
}

QByteArray serialize(const Model& model) {
    QString text;
    for (const Key& key : model.keys()) {
        // The root always exists; it needs a section only for its own values.
        if (key.path.isEmpty() && key.values.isEmpty()) {
            continue;
        }
        text += u'[' + displayPath(key.path) + QStringLiteral("]\n");
        for (const Value& value : key.values) {
            text += encodeField(value.name, true) + u'=' + encodeField(value.data, false) + u'\n';
        }
        text += u'\n';
    }
    return text.toUtf8();
}

void writeModel(const QString& fileName, const Model& model) {
    QSaveFile file(fileName);
    const QByteArray bytes = serialize(model);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ERegistryException(QStringLiteral("Не удается записать файл настроек %1: %2")
                                     .arg(native(fileName), file.errorString()));
    }
}

// What tells that another instance has rewritten the file since it was read.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;

    static FileStamp of(const QString& fileName) {
        const QFileInfo info(fileName);
        if (!info.exists()) {
            return {};
        }
        return {true, info.size(), info.lastModified()};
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

void appendExport(Model& model, const QString& path, QString& text) {
    const Key& key = *model.find(path);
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
    for (const QString& child : model.childNames(key.path)) {
        appendExport(model, key.path + u'\\' + child, text);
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

std::optional<QString> decodeRegHexString(QStringView hex) {
    QByteArray bytes;
    for (QStringView piece : hex.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint byte = piece.trimmed().toUInt(&ok, 16);
        if (!ok || piece.trimmed().size() != 2) {
            return std::nullopt;
        }
        bytes.append(char(byte));
    }
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringConverter::Utf16LE);
    QString text = decoder(bytes);
    if (text.endsWith(QChar(0))) {
        text.chop(1);
    }
    return text;
}

// regedit writes UTF-16 with a byte-order mark; hand-made files are mostly UTF-8.
std::optional<QString> decodeRegFile(const QByteArray& bytes) {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    QStringDecoder decoder(encoding);
    QString text = decoder(bytes.sliced(skip));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

bool isAtOrBelow(const QString& path, const QString& root) {
    const QString folded = fold(path);
    const QString foldedRoot = fold(root);
    return foldedRoot.isEmpty() || folded == foldedRoot || folded.startsWith(foldedRoot + u'\\');
}

// Reads the whole file into steps before anything is applied, so a refused file changes nothing.
std::vector<ImportStep> parseRegFile(const QString& regFileName, const QString& allowedRoot) {
    QFile file(regFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ERegistryException(QStringLiteral("Не удается прочитать файл %1: %2")
                                     .arg(native(regFileName), file.errorString()));
    }
    const auto text = decodeRegFile(file.readAll());
    QStringList lines = text ? text->split(u'\n') : QStringList();
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    if (lines.isEmpty() ||
        (lines[0].trimmed() != kRegHeader5 && lines[0].trimmed() != kRegHeader4)) {
        throw ERegistryException(
            QStringLiteral("Файл %1 не является файлом реестра").arg(native(regFileName)));
    }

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
            const auto path = parseKeyPath(cut < 0 ? QStringView() : key.sliced(cut));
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
            value = decodeRegHexString(hex);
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

struct SettingsStore::Impl {
    Model model;
    std::optional<FileStamp> stamp;  // of the file the model was read from

    // Reads the file again when another instance has rewritten it.
    void refresh(const QString& fileName) {
        const FileStamp now = FileStamp::of(fileName);
        if (stamp && *stamp == now) {
            return;
        }
        model = readModel(fileName);
        stamp = now;
    }

    // One read-modify-write under the lock shared by all instances. The file is read afresh
    // inside the lock whatever the stamp says: two writes within one tick of the file clock
    // can leave the size and time alike, and the other instance's change must survive ours.
    // apply returns whether it changed anything; a failure leaves the model as it was.
    template <typename Apply>
    void change(const QString& fileName, Apply&& apply) {
        const QString folder = QFileInfo(fileName).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw ERegistryException(
                QStringLiteral("Не удается создать папку настроек %1").arg(native(folder)));
        }
        QLockFile lock(fileName + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockTimeoutMs)) {
            throw ERegistryException(
                lock.error() == QLockFile::LockFailedError
                    ? QStringLiteral("Файл настроек %1 занят другой копией программы")
                          .arg(native(fileName))
                    : QStringLiteral("Не удается записать файл настроек %1: нет доступа к папке")
                          .arg(native(fileName)));
        }
        const FileStamp before = FileStamp::of(fileName);
        Model next = readModel(fileName);
        const bool changed = apply(next);
        if (changed) {
            writeModel(fileName, next);
        }
        model = std::move(next);
        stamp = changed ? FileStamp::of(fileName) : before;
    }
};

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
    : d_(std::make_unique<Impl>()), fileName_(std::move(fileName)) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::keyExists(const QString& path) {
    const QString key = normalizePath(path);
    d_->refresh(fileName_);
    return d_->model.find(key) != nullptr;
}

void SettingsStore::createKey(const QString& path) {
    const QString key = normalizePath(path);
    // Opening an existing key for writing is the common case; it needs no lock.
    if (keyExists(key)) {
        return;
    }
    d_->change(fileName_, [&](Model& model) {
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
    d_->change(fileName_, [&](Model& model) { return removed = model.remove(key); });
    return removed;
}

bool SettingsStore::valueExists(const QString& path, const QString& name) {
    const QString key = normalizePath(path);
    d_->refresh(fileName_);
    Key* found = d_->model.find(key);
    return found && found->find(name);
}

QString SettingsStore::readString(const QString& path, const QString& name) {
    const QString key = normalizePath(path);
    d_->refresh(fileName_);
    Key* found = d_->model.find(key);
    const Value* value = found ? found->find(name) : nullptr;
    return value ? value->data : QString();
}

void SettingsStore::writeString(const QString& path, const QString& name, const QString& value) {
    const QString key = normalizePath(path);
    // A key that another instance deleted meanwhile comes back rather than losing the value.
    d_->change(fileName_, [&](Model& model) {
        bool created = false;
        return model.ensure(key, &created).set(name, value) || created;
    });
}

bool SettingsStore::deleteValue(const QString& path, const QString& name) {
    const QString key = normalizePath(path);
    bool removed = false;
    d_->change(fileName_, [&](Model& model) {
        Key* found = model.find(key);
        return removed = found && found->remove(name);
    });
    return removed;
}

QStringList SettingsStore::valueNames(const QString& path) {
    const QString key = normalizePath(path);
    d_->refresh(fileName_);
    QStringList names;
    if (const Key* found = d_->model.find(key)) {
        for (const Value& value : found->values) {
            names.append(value.name);
        }
    }
    return names;
}

QStringList SettingsStore::keyNames(const QString& path) {
    const QString key = normalizePath(path);
    d_->refresh(fileName_);
    return d_->model.find(key) ? d_->model.childNames(key) : QStringList();
}

void SettingsStore::exportKey(const QString& path, const QString& regFileName) {
    const QString key = normalizePath(path);
    d_->refresh(fileName_);
    if (!d_->model.find(key)) {
        throw ERegistryException(QStringLiteral("Раздел %1 не найден").arg(displayPath(key)));
    }
    QString text = kRegHeader5 + QStringLiteral("\r\n\r\n");
    appendExport(d_->model, key, text);

    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
    QSaveFile file(regFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ERegistryException(QStringLiteral("Не удается записать файл %1: %2")
                                     .arg(native(regFileName), file.errorString()));
    }
}

void SettingsStore::importFile(const QString& regFileName, const QString& allowedRoot) {
    const std::vector<ImportStep> steps = parseRegFile(regFileName, normalizePath(allowedRoot));
    d_->change(fileName_, [&](Model& model) {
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
