/*
 * Paints rendered report pages to a screen image or printer and keeps them in a binary file of
 * their own. A page is a display list in millimetres, and one painting routine serves both
 * outputs, given a scale in device pixels per millimetre and an origin. Saving writes the title,
 * then per page its size, images, band marks and items, framed by a signature, a version and a
 * hash. Loading checks that frame first, then reads the same fields in the same order into a
 * separate document, and replaces the current one only after the last check has passed. A change
 * to the order or type of a field on one side must be made on the other too.
 */
#include "platform/report/QRDocument.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

#include "platform/core/FileErrors.h"
#include "platform/data/fb/FbClient.h"

namespace {

// "VESKQRP" and a zero byte, the format version, the page data, then a SHA-256 of everything
// before it: a damaged or cut file is told from a saved one before a byte of it is believed.
const QByteArray kMagic("VESKQRP\0", 8);
// The size of a SHA-256 digest in bytes; Load cuts this many off the end of the file.
constexpr int kHashSize = 32;
// A page or a display list larger than this is no saved report: refused before allocating.
constexpr quint32 kMaxPages = 1000000;
constexpr quint32 kMaxItems = 10000000;

// Tops are compared exactly, so left edges decide only between texts whose tops are equal.
bool lessReading(const TQRItem* a, const TQRItem* b) {
    if (a->rect.top() != b->rect.top()) {
        return a->rect.top() < b->rect.top();
    }
    return a->rect.left() < b->rect.left();
}

// The point size that paints a font of `points` at `pixelsPerMm` on a device of `dpi`.
QFont deviceFont(const QFont& font, double pixelsPerMm, double dpi) {
    QFont f(font);
    f.setHintingPreference(QFont::PreferNoHinting);
    // A font of p points is p * 25.4 / 72 mm high, and Qt turns points into pixels by dpi / 72, so
    // the 72 cancels out. With 10 points at 96 dpi and 7.56 pixels per mm (zoom 200) this gives 20
    // points. The floor of 0.1 is there because Qt refuses a size of zero or less.
    f.setPointSizeF(std::max(0.1, font.pointSizeF() * pixelsPerMm * 25.4 / dpi));
    return f;
}

// Bold is kept as a flag, so another weight is not restored exactly. The order is the one readFont
// expects.
void writeFont(QDataStream& out, const QFont& font) {
    out << font.family() << font.pointSizeF() << font.bold() << font.italic() << font.underline()
        << font.strikeOut();
}

QFont readFont(QDataStream& in) {
    QString family;
    double size = 10;
    bool bold = false, italic = false, underline = false, strike = false;
    in >> family >> size >> bold >> italic >> underline >> strike;
    QFont font(family);
    // Written so that NaN fails too: a size outside the range becomes 10 points instead of making
    // the file unreadable.
    font.setPointSizeF(size > 0 && size < 2000 ? size : 10);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strike);
    return font;
}

// Values are kept as texts of their kind: an exact number as its digits, so that a sum saved
// and loaded is the same sum.
void writeValue(QDataStream& out, const QVariant& value) {
    // A kind byte goes first and tells readValue what follows. Scaled numbers go as integer units
    // and scale, without passing through a double.
    if (fb::IsScaled(value)) {
        const auto n = value.value<fb::ScaledNumber>();
        out << quint8(1) << qint64(n.Units) << qint32(n.Scale);
    } else if (value.typeId() == QMetaType::Double) {
        out << quint8(2) << value.toDouble();
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        // Both integer types are written as 64 bits, so an Int comes back as a LongLong.
        out << quint8(3) << value.toLongLong();
    } else {
        // Other types, texts included, leave only the kind byte and load as an invalid QVariant.
        out << quint8(0);
    }
}

QVariant readValue(QDataStream& in) {
    quint8 kind = 0;
    in >> kind;
    switch (kind) {
        case 1: {
            qint64 units = 0;
            qint32 scale = 0;
            in >> units >> scale;
            fb::ScaledNumber n;
            n.Units = units;
            n.Scale = std::clamp(scale, -18, 0);
            return QVariant::fromValue(n);
        }
        case 2: {
            double d = 0;
            in >> d;
            return d;
        }
        case 3: {
            qint64 v = 0;
            in >> v;
            return v;
        }
        case 0:
            return {};
        default:
            // An unknown kind has an unknown length, so nothing after it could be read in step.
            // The status set here makes Load refuse the file at its check after the item.
            in.setStatus(QDataStream::ReadCorruptData);
            return {};
    }
}

[[noreturn]] void refuse(const QString& fileName, const QString& why) {
    throw EQRFileError(
        QStringLiteral("Файл «%1» не является сохраненным отчетом: %2.").arg(fileName, why));
}

}  // namespace

QStringList TQRPage::Texts() const {
    QList<const TQRItem*> texts;
    for (const TQRItem& item : items) {
        if (item.kind == TQRItem::Text) {
            texts << &item;
        }
    }
    // Pointers are sorted to leave the display list in its painting order; the stable sort keeps
    // that order for texts with the same corner.
    std::stable_sort(texts.begin(), texts.end(), lessReading);
    QStringList result;
    for (const TQRItem* item : texts) {
        result << item->text;
    }
    return result;
}

QList<TQRBandMark> TQRPage::BandsNamed(const QString& name) const {
    QList<TQRBandMark> result;
    for (const TQRBandMark& mark : bands) {
        if (mark.name == name) {
            result << mark;
        }
    }
    return result;
}

void TQRDocument::PaintPage(QPainter& painter, int index, double pixelsPerMm,
                            QPointF origin) const {
    if (index < 0 || index >= Pages.size()) {
        return;
    }
    const TQRPage& page = Pages[index];
    // Must be the resolution of the device painted on, since Qt uses it to turn the point size
    // back into pixels; 96 serves only when the painter has no device.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    auto map = [&](const QRectF& r) {
        return QRectF(origin.x() + r.left() * pixelsPerMm, origin.y() + r.top() * pixelsPerMm,
                      r.width() * pixelsPerMm, r.height() * pixelsPerMm);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(map(QRectF(QPointF(0, 0), page.sizeMm)), Qt::white);
    // Items are painted in list order, so a later one covers an earlier one.
    for (const TQRItem& item : page.items) {
        switch (item.kind) {
            case TQRItem::Fill:
                painter.fillRect(map(item.rect), item.color);
                break;
            case TQRItem::Line: {
                QPen pen(item.color);
                // At least one device pixel wide, so thin lines survive small zooms: 0.2 mm at
                // 3.78 pixels per mm would be 0.76 pixels and becomes 1.
                pen.setWidthF(std::max(1.0, item.penMm * pixelsPerMm));
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                const QRectF r = map(item.rect);
                painter.drawLine(r.topLeft(), r.bottomRight());
                break;
            }
            case TQRItem::Text: {
                painter.setFont(deviceFont(item.font, pixelsPerMm, dpi));
                painter.setPen(item.color);
                const QRectF r = map(item.rect);
                if (item.clip) {
                    painter.save();
                    // Cuts only at the left and right edges: the clip reaches one rectangle height
                    // further up and down, so tall or hanging parts of letters stay. A rectangle
                    // from 10 to 15 is clipped from 5 to 20. The save and restore around it keep
                    // the clip from reaching the next items.
                    painter.setClipRect(r.adjusted(0, -r.height(), 0, r.height()));
                }
                painter.drawText(
                    r, int(item.align) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    item.text);
                if (item.clip) {
                    painter.restore();
                }
                break;
            }
            case TQRItem::Image:
                if (item.image >= 0 && item.image < page.images.size()) {
                    painter.drawImage(map(item.rect), page.images[item.image]);
                }
                break;
        }
    }
    painter.restore();
}

QImage TQRDocument::PageImage(int index, double zoom, double dpi) const {
    if (index < 0 || index >= Pages.size()) {
        return {};
    }
    // At 96 dpi and zoom 100 this is 3.78 pixels per mm, so a 210 x 297 mm page becomes 794 x 1123
    // pixels.
    const double ppm = dpi / 25.4 * zoom / 100.0;
    const QSizeF size = Pages[index].sizeMm * ppm;
    // At least one pixel each way, because a painter cannot begin on an image without size.
    QImage image(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())),
                 QImage::Format_RGB32);
    // Set before the painter begins, as PaintPage takes the resolution for its fonts from the
    // image. The zoom is not part of it: it acts through the pixels per millimetre alone.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, index, ppm);
    return image;
}

void TQRDocument::Print(QPrinter& printer, int first, int last, int copies) const {
    // With no range given the document's own one applies, and its zeros are then widened below:
    // with 10 pages, PrintFirst 3 and PrintLast 0 print pages 3 to 10.
    if (first == 0 && last == 0) {
        first = PrintFirst;
        last = PrintLast;
    }
    if (first <= 0) {
        first = 1;
    }
    if (last <= 0 || last > PageCount()) {
        last = PageCount();
    }
    // Also the way out for a document without pages, where last is 0 and first is 1. It comes
    // before the painter begins, so no empty job is started.
    if (first > last) {
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw EQRError(QStringLiteral("Принтер не готов к печати."));
    }
    const double ppm = printer.resolution() / 25.4;
    // Pages are placed on the sheet where the report put them: the printer's own margins are
    // left out of the painter's origin.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF pageArea = printer.pageRect(QPrinter::DevicePixel);
    // Usually negative: with unprintable margins of 100 pixels at the left and top it is (-100,
    // -100), which moves the page's corner back to the corner of the paper.
    const QPointF origin = paper.topLeft() - pageArea.topLeft();
    bool firstSheet = true;
    // The whole range is repeated for each copy, so two copies of pages 1 to 3 come out as 1, 2,
    // 3, 1, 2, 3.
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (int p = first; p <= last; ++p) {
            // Beginning the painter already opened the first sheet; a new page is asked for only
            // before the later ones, so no blank sheet comes out at either end.
            if (!firstSheet && !printer.newPage()) {
                painter.end();
                throw EQRError(QStringLiteral("Принтер отказался начать новую страницу."));
            }
            firstSheet = false;
            PaintPage(painter, p - 1, ppm, origin);
        }
    }
    if (!painter.end()) {
        throw EQRError(QStringLiteral("Печать не завершена: принтер сообщил об ошибке."));
    }
}

void TQRDocument::Save(const QString& fileName) const {
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        // Pins the encoding of Qt types such as rectangles and colours, whatever Qt the program is
        // built with. Load sets the same version.
        out.setVersion(QDataStream::Qt_6_4);
        out << Title << quint32(Pages.size());
        for (const TQRPage& page : Pages) {
            out << page.sizeMm.width() << page.sizeMm.height();
            // Images go before the items, so that Load can check an item's image index as soon as
            // it reads it.
            out << quint32(page.images.size());
            for (const QImage& image : page.images) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                out << png;
            }
            out << quint32(page.bands.size());
            for (const TQRBandMark& mark : page.bands) {
                out << mark.name << qint32(mark.type) << mark.rect << qint32(mark.row);
            }
            out << quint32(page.items.size());
            for (const TQRItem& item : page.items) {
                // The kind leads, because the fields after the colour depend on it.
                out << quint8(item.kind) << item.rect << item.color;
                switch (item.kind) {
                    case TQRItem::Text:
                        out << item.text;
                        writeFont(out, item.font);
                        out << qint32(item.align) << qint32(item.row) << qint32(item.cell)
                            << item.money << item.clip;
                        writeValue(out, item.value);
                        break;
                    case TQRItem::Line:
                        out << item.penMm;
                        break;
                    case TQRItem::Image:
                        out << qint32(item.image);
                        break;
                    case TQRItem::Fill:
                        break;
                }
            }
        }
    }
    QByteArray data = kMagic;
    {
        QDataStream head(&data, QIODevice::Append);
        head << kQRFileVersion;
    }
    data += body;
    // The hash is computed before it is appended, so it covers the signature, the version and the
    // body but not itself.
    data += QCryptographicHash::hash(data, QCryptographicHash::Sha256);

    // QSaveFile writes to a temporary file that replaces the target only on commit; a failed open
    // or write skips the commit and the old file stays.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() ||
        !CommitSaveFile(file)) {
        throw EQRFileError(QStringLiteral("Не удается записать файл «%1»: %2.")
                               .arg(fileName, FileErrorText(file)));
    }
}

void TQRDocument::Load(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EQRFileError(
            QStringLiteral("Не удается открыть файл «%1»: %2.").arg(fileName, FileErrorText(file)));
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw EQRFileError(QStringLiteral("Не удается прочитать файл «%1»: %2.")
                               .arg(fileName, FileErrorText(file)));
    }
    if (!data.startsWith(kMagic)) {
        refuse(fileName, QStringLiteral("это файл другого формата"));
    }
    // The shortest frame is 8 bytes of signature, 4 of version and 32 of hash, 44 in all. The cuts
    // below rely on this length.
    if (data.size() < kMagic.size() + 4 + kHashSize) {
        refuse(fileName, QStringLiteral("файл обрезан"));
    }
    quint32 version = 0;
    {
        QDataStream head(data.mid(kMagic.size(), 4));
        head >> version;
    }
    // Checked before the hash, so that a file of a later version is reported as such even if the
    // rest of its layout differs.
    if (version == 0 || version > kQRFileVersion) {
        throw EQRFileError(QStringLiteral("Файл «%1» сохранен более новой версией программы "
                                          "(формат %2, поддерживается до %3).")
                               .arg(fileName)
                               .arg(version)
                               .arg(kQRFileVersion));
    }
    const QByteArray content = data.left(data.size() - kHashSize);
    if (QCryptographicHash::hash(content, QCryptographicHash::Sha256) != data.right(kHashSize)) {
        refuse(fileName, QStringLiteral("файл поврежден или обрезан"));
    }
    const QByteArray body = content.mid(kMagic.size() + 4);
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_4);
    // Does not return: refuse throws, so the code after a call may rely on the condition checked.
    const auto bad = [&] { refuse(fileName, QStringLiteral("данные файла повреждены")); };
    // A count is believed only when that many records of at least `least` bytes can remain.
    const auto count = [&](quint32 limit, int least) {
        quint32 n = 0;
        in >> n;
        if (in.status() != QDataStream::Ok || n > limit ||
            qint64(n) * least > body.size() - in.device()->pos()) {
            bad();
        }
        return n;
    };
    TQRDocument loaded;
    in >> loaded.Title;
    // The smallest page is two doubles and three counts: 16 + 12 = 28 bytes.
    const quint32 pages = count(kMaxPages, 28);
    loaded.Pages.reserve(pages);
    for (quint32 p = 0; p < pages; ++p) {
        TQRPage page;
        double w = 0, h = 0;
        in >> w >> h;
        // Negated as a whole so that NaN is refused along with sizes that are zero, negative or
        // too large.
        if (!(w > 0 && w < 10000 && h > 0 && h < 10000)) {
            bad();
        }
        page.sizeMm = QSizeF(w, h);
        const quint32 images = count(kMaxItems, 4);
        for (quint32 i = 0; i < images; ++i) {
            QByteArray png;
            in >> png;
            QImage image;
            if (in.status() != QDataStream::Ok || !image.loadFromData(png, "PNG")) {
                bad();
            }
            page.images << image;
        }
        // A band with an empty name takes 4 bytes for the name, 4 for the type, 32 for the
        // rectangle and 4 for the row: 44.
        const quint32 bands = count(kMaxItems, 44);
        for (quint32 i = 0; i < bands; ++i) {
            TQRBandMark mark;
            qint32 type = 0, row = 0;
            in >> mark.name >> type >> mark.rect >> row;
            if (type < 0 || type > int(TQRBandType::rbChild)) {
                bad();
            }
            mark.type = TQRBandType(type);
            mark.row = row;
            page.bands << mark;
        }
        const quint32 items = count(kMaxItems, 40);
        page.items.reserve(items);
        for (quint32 i = 0; i < items; ++i) {
            TQRItem item;
            quint8 kind = 0;
            in >> kind >> item.rect >> item.color;
            // Checked before the cast, so the switch below sees only the four known kinds.
            if (kind > TQRItem::Image) {
                bad();
            }
            item.kind = TQRItem::Kind(kind);
            switch (item.kind) {
                case TQRItem::Text: {
                    qint32 align = 0, row = 0, cell = 0;
                    in >> item.text;
                    item.font = readFont(in);
                    in >> align >> row >> cell >> item.money >> item.clip;
                    item.align = align;
                    item.row = row;
                    item.cell = cell;
                    item.value = readValue(in);
                    break;
                }
                case TQRItem::Line:
                    in >> item.penMm;
                    break;
                case TQRItem::Image: {
                    qint32 image = 0;
                    in >> image;
                    if (image < 0 || image >= page.images.size()) {
                        bad();
                    }
                    item.image = image;
                    break;
                }
                case TQRItem::Fill:
                    break;
            }
            // Reading past the end does not throw but sets the status; checking it per item stops
            // at the first bad one, an unknown value kind included.
            if (in.status() != QDataStream::Ok) {
                bad();
            }
            page.items << item;
        }
        if (in.status() != QDataStream::Ok) {
            bad();
        }
        loaded.Pages << page;
    }
    // Bytes left over mean that reading and writing did not agree on the layout, so they are
    // refused as well.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        bad();
    }
    // Nothing of this document is touched before this point, so a refusal above leaves it as it
    // was. The print range is reset because it belonged to the former pages.
    Title = loaded.Title;
    Pages = std::move(loaded.Pages);
    Finished = true;
    Loaded = true;
    PrintFirst = PrintLast = 0;
}
