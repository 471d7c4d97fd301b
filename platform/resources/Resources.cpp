/*
 * Finds named resources by module, section and name, and turns their bytes into pictures or texts.
 * A lookup tries the given module and then walks the shared module list; each handle becomes a
 * path prefix in Qt's resource system. LoadResourcePicture picks a decoder by kind and takes a
 * null image from it as damage; AddResourceImages hands the result to an ImageList. Loading a
 * library extends both the handle table and the module list, while freeing it only marks its table
 * entry, so later lookups through that handle find nothing. The string table is read separately,
 * once, on first use.
 */
#include "platform/resources/Resources.h"

#include "platform/core/ProgramDir.h"

#include "platform/core/Exceptions.h"
#include "platform/resources/ImageList.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

#include <algorithm>

namespace {

constexpr ModuleHandle kMainInstance = 1;
constexpr int kIconSize = 32;
const QRgb kFuchsia = qRgb(0xFF, 0x00, 0xFF);

struct Library {
    QString fileName;
    QString root;  // map root the library is registered under, e.g. "/lib2"
    bool loaded = false;
};

// Entries outlive the library: FreeResourceLibrary clears `loaded` and leaves the entry, so a
// lookup has to check the flag as well as the key.
QHash<ModuleHandle, Library>& Libraries() {
    static QHash<ModuleHandle, Library> libraries;
    return libraries;
}

// Starts at the program's own handle, so the first library gets 2. It only grows, and a freed
// handle is therefore not given to another library.
ModuleHandle& LastHandle() {
    static ModuleHandle last = kMainInstance;
    return last;
}

// The resource path prefix of a module, empty when the handle holds nothing.
QString ModuleRoot(ModuleHandle module) {
    if (module == kNoModule || module == kMainInstance) {
        return QStringLiteral(":/program/");
    }
    const auto it = Libraries().constFind(module);
    if (it == Libraries().constEnd() || !it->loaded) {
        return {};
    }
    return QLatin1Char(':') + it->root + QLatin1Char('/');
}

// The name as it is stored in a module: "#<n>" for a positive number, else upper case.
QString ResourceKey(const QString& name) {
    // Examples: " 007 " becomes "#7" and "open" becomes "OPEN", while "0" is not positive and
    // stays "0".
    const QString trimmed = name.trimmed();
    bool isNumber = false;
    const qulonglong number = trimmed.toULongLong(&isNumber);
    if (isNumber && number > 0) {
        return QLatin1Char('#') + QString::number(number);
    }
    return trimmed.toUpper();
}

QString SectionOfKind(int kind) {
    switch (kind) {
        case rkBitmap:
            return QStringLiteral("BITMAP");
        case rkIcon:
            return QStringLiteral("ICON");
        case rkCursor:
            return QStringLiteral("CURSOR");
        case rkEMF:
            return QStringLiteral("EMF");
        case rkWMF:
            return QStringLiteral("WMF");
        case rkGIF:
            return QStringLiteral("GIF");
        default:
            return {};
    }
}

[[noreturn]] void RaiseNotFound(const QString& name) {
    throw EResNotFound(QStringLiteral("Ресурс %1 не найден").arg(name));
}

[[noreturn]] void RaiseDamaged(const QString& name) {
    throw Exception(QStringLiteral("Ресурс %1 повреждён").arg(name));
}

// Only the first 512 bytes are examined. An XML declaration alone is enough here; the renderer's
// own validity check then rejects XML that it cannot draw.
bool LooksLikeSvg(const QByteArray& data) {
    const QByteArray head = data.left(512).trimmed();
    return head.startsWith("<?xml") || head.startsWith("<svg") || head.contains("<svg");
}

QImage RenderSvg(const QByteArray& data, QSize size, QRgb background) {
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) {
        return {};
    }
    // A default-constructed QSize is invalid and asks for the picture's own size. A size with a
    // zero side is valid but empty, and gives a null image below.
    if (!size.isValid()) {
        size = renderer.defaultSize();
    }
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The image of an icon file that a 32 x 32 icon is drawn from: the 32 x 32 one, else the
// largest smaller one, else the smallest.
QImage IconImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage best;
    QImage smallest;
    // The count can be zero or less when the format does not tell it; one read is tried even so.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        // The first image is read without a jump, so a format that cannot jump still yields it.
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            continue;
        }
        const int side = std::max(image.width(), image.height());
        // With sides 16, 48 and 24 in the file, best goes from 16 to 24 and 48 is passed over. The
        // strict comparison keeps the first of several equal sizes.
        if (side <= kIconSize && (best.isNull() || side > std::max(best.width(), best.height()))) {
            best = image;
        }
        if (smallest.isNull() || side < std::max(smallest.width(), smallest.height())) {
            smallest = image;
        }
    }
    // Reached only when each readable image is larger than 32, so this scales down: 64 x 48
    // becomes 32 x 24.
    if (best.isNull() && !smallest.isNull()) {
        best = smallest.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return best;
}

// Builds the icon with its transparency first, then paints it over fuchsia, because the RGB32
// result has no alpha. SVG is rendered straight at 32 x 32; other data goes through IconImage.
// Unreadable data gives a null image, which the caller reports.
QImage DrawIcon(const QByteArray& data) {
    QImage icon;
    if (LooksLikeSvg(data)) {
        QSvgRenderer renderer(data);
        if (!renderer.isValid()) {
            return {};
        }
        icon = QImage(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        renderer.render(&painter, QRectF(0, 0, kIconSize, kIconSize));
    } else {
        icon = IconImage(data);
    }
    if (icon.isNull()) {
        return {};
    }
    QImage picture(kIconSize, kIconSize, QImage::Format_RGB32);
    picture.fill(kFuchsia);
    QPainter painter(&picture);
    // A smaller icon is not centred: a 16 x 16 one leaves fuchsia to its right and below.
    painter.drawImage(0, 0, icon);
    return picture;
}

QImage DrawGif(const QByteArray& data) {
    // The reader gives the first frame.
    const QImage frame = QImage::fromData(data, "GIF");
    if (frame.isNull()) {
        return {};
    }
    // RGB32 has no alpha, so the transparent parts of the frame come out white.
    QImage picture(frame.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, frame);
    return picture;
}

struct StringTable {
    QHash<QString, QString> texts;
};

const StringTable& Strings() {
    // Parsed once and kept for the life of the program. If the file cannot be opened the table
    // stays empty, and LoadStr then raises for whatever id it is given.
    static const StringTable table = [] {
        StringTable result;
        QFile file(QStringLiteral(":/program/STRINGS/1"));
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (QString line : lines) {
            // The text after "=" is stored untrimmed, so a carriage return left here would become
            // part of it.
            if (line.endsWith(QLatin1Char('\r'))) {
                line.chop(1);
            }
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
                continue;
            }
            const int equals = line.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                continue;
            }
            // Split at the first "=": "A1 = x=y" gives the id "A1" and the text " x=y", leading
            // blank kept. A repeated id takes the text of its last line.
            result.texts.insert(line.left(equals).trimmed(), line.mid(equals + 1));
        }
        return result;
    }();
    return table;
}

}  // namespace

ModuleHandle MainInstance() {
    return kMainInstance;
}

QList<ModuleHandle>& ResourceModules() {
    static QList<ModuleHandle> modules{kMainInstance, kNoModule};
    return modules;
}

ModuleHandle LoadResourceLibrary(const QString& fileName, ModuleHandle module) {
    QString path = fileName;
    if (QFileInfo(path).isRelative()) {
        const QString base = ProgramDir().isEmpty() ? QDir::currentPath() : ProgramDir();
        path = QDir(base).filePath(fileName);
    }
    const ModuleHandle handle = LastHandle() + 1;
    const QString root = QStringLiteral("/lib%1").arg(handle);
    // Each library has a root of its own, so equal names in two libraries do not collide. The
    // handle and the lists change only after this succeeds; a failed load leaves them as they
    // were.
    if (!QFileInfo(path).isFile() || !QResource::registerResource(path, root)) {
        throw EOSError(QStringLiteral("Не могу загрузить %1.").arg(fileName.toUpper()));
    }
    LastHandle() = handle;
    Libraries().insert(handle, Library{path, root, true});

    QList<ModuleHandle>& modules = ResourceModules();
    // The order decides which module wins a search. Loading the first library with the program's
    // own handle as `module` turns 1, 0 into 1, 0, 1, 2, 0, 0, 0, 0, 0.
    modules.append(module);
    if (module != kMainInstance) {
        modules.append(kMainInstance);
    }
    modules.append(handle);
    // The run-time package entries of the original platform.
    for (int i = 0; i < 5; ++i) {
        modules.append(kNoModule);
    }
    return handle;
}

void FreeResourceLibrary(ModuleHandle library) {
    auto it = Libraries().find(library);
    if (it == Libraries().end() || !it->loaded) {
        return;
    }
    // Qt needs the same file and root as at registration, which is why the table keeps both.
    QResource::unregisterResource(it->fileName, it->root);
    it->loaded = false;
}

QString ModuleFileName(ModuleHandle module) {
    const auto it = Libraries().constFind(module);
    return it == Libraries().constEnd() || !it->loaded ? QString() : it->fileName;
}

QByteArray ModuleResourceData(ModuleHandle module, const QString& section, const QString& name) {
    const QString root = ModuleRoot(module);
    // An empty root means an unknown or freed handle. Otherwise the path looks like
    // ":/lib2/ICON/#7".
    if (root.isEmpty() || section.isEmpty()) {
        return {};
    }
    QFile file(root + section + QLatin1Char('/') + ResourceKey(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool FindResourceData(ModuleHandle module, const QString& section, const QString& name,
                      QByteArray* data) {
    // Empty data counts as absent, so a resource of zero length does not stop the search.
    QByteArray found = ModuleResourceData(module, section, name);
    // A copy: loading a library while searching must not disturb the loop.
    const QList<ModuleHandle> modules = ResourceModules();
    for (int i = 0; found.isEmpty() && i < modules.size(); ++i) {
        found = ModuleResourceData(modules.at(i), section, name);
    }
    if (found.isEmpty()) {
        return false;
    }
    // A null `data` is allowed and makes this a plain test for existence.
    if (data) {
        *data = found;
    }
    return true;
}

void LoadResourcePicture(QImage& picture, ModuleHandle module, const QString& name, int kind) {
    const QString trimmed = name.trimmed();
    const QString section = SectionOfKind(kind);
    QByteArray data;
    // A kind without a section, such as rkNone, is reported as not found before any module is
    // searched.
    if (section.isEmpty() || !FindResourceData(module, section, trimmed, &data)) {
        RaiseNotFound(trimmed);
    }
    QImage result;
    switch (kind) {
        case rkBitmap:
            result = QImage::fromData(data);
            break;
        case rkIcon:
        case rkCursor:
            result = DrawIcon(data);
            break;
        case rkEMF:
        case rkWMF:
            // A metafile played onto a bitmap: a white sheet of its own size.
            result = RenderSvg(data, QSize(), qRgb(0xFF, 0xFF, 0xFF));
            break;
        case rkGIF:
            result = DrawGif(data);
            break;
    }
    if (result.isNull()) {
        RaiseDamaged(trimmed);
    }
    // Assigned last, so the caller's picture keeps its old content when an exception is raised.
    picture = result;
}

bool AddResourceImages(ModuleHandle module, const QString& name, int kind, ImageList* images) {
    if (!images) {
        return false;
    }
    QImage picture;
    LoadResourcePicture(picture, module, name, kind);
    // The row height - 1 is the bottom one. For an icon whose bottom-left corner is transparent
    // this pixel is the fuchsia from DrawIcon, so the whole background becomes transparent in the
    // list.
    images->addMasked(picture, QColor(picture.pixel(0, picture.height() - 1)));
    return true;
}

QString LoadStr(const QString& id) {
    const auto& texts = Strings().texts;
    // The id must match exactly, case included; unlike resource names it is neither trimmed nor
    // upper-cased.
    const auto it = texts.constFind(id);
    if (it == texts.constEnd()) {
        RaiseNotFound(id);
    }
    return *it;
}
