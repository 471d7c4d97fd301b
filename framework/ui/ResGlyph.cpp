/*
 * Loads a strip of button images from the resources and cuts it into the modes of a QIcon, and
 * splits hints at their bar.
 */
#include "framework/ui/ResGlyph.h"

#include <QPixmap>

#include "platform/resources/Resources.h"

QString ShortHint(const QString& hint) {
    const int bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.left(bar);
}

// Only the first bar splits: "a|b|c" gives "b|c".
QString LongHint(const QString& hint) {
    const int bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

ResourceGlyph LoadResourceGlyph(const QString& name, int kind, int numGlyphs) {
    ResourceGlyph glyph;
    if (kind == rkNone || name.trimmed().isEmpty()) {
        return glyph;
    }
    LoadResourcePicture(glyph.bitmap, MainInstance(), name, kind);
    QImage masked = glyph.bitmap.convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, which clears this very pixel too. The ARGB32 format gives each pixel
    // an alpha to clear.
    const QRgb transparent = masked.pixel(0, masked.height() - 1);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if (line[x] == transparent) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    // Between one and four images are cut. The division drops a remainder: 50 pixels for 3 images
    // gives 16 each, and the last 2 columns go unused.
    const int count = qBound(1, numGlyphs, 4);
    const int width = masked.width() / count;
    glyph.size = QSize(width, masked.height());
    auto image = [&](int index) {
        return QPixmap::fromImage(masked.copy(index * width, 0, width, masked.height()));
    };
    glyph.icon.addPixmap(image(0), QIcon::Normal, QIcon::Off);
    // With a single image, QIcon derives the disabled look itself.
    if (count > 1) {
        glyph.icon.addPixmap(image(1), QIcon::Disabled, QIcon::Off);
    }
    if (count > 2) {
        glyph.icon.addPixmap(image(2), QIcon::Active, QIcon::Off);
    }
    if (count > 3) {
        glyph.icon.addPixmap(image(3), QIcon::Normal, QIcon::On);
    }
    return glyph;
}
