/*
 * Keeps a list of pixmaps: strips are cut into cells with one colour made transparent, ready
 * pixmaps are appended at whatever size they have, and both are fetched or painted by index.
 */
#include "platform/resources/ImageList.h"

#include <QPainter>

#include <algorithm>

int ImageList::addMasked(const QImage& strip, const QColor& maskColor) {
    if (strip.isNull() || width_ <= 0 || height_ <= 0) {
        return 0;
    }
    // Integer division drops a partial cell at the right: with width_ 16, a strip 40 wide gives 2
    // images and one 10 wide gives 1.
    const int count = std::max(1, strip.width() / width_);
    const QRgb mask = maskColor.rgb() & RGB_MASK;
    // The scan lines are cast to QRgb below, which needs 32 bits per pixel, and clearing a pixel
    // needs an alpha channel.
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < count; ++i) {
        // copy() fills what lies outside the strip with transparent pixels, so a strip
        // narrower than the list still gives one whole image.
        QImage image = source.copy(i * width_, 0, width_, height_);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & RGB_MASK) == mask) {
                    line[x] = qRgba(0, 0, 0, 0);
                }
            }
        }
        images_.append(QPixmap::fromImage(image));
    }
    return count;
}

void ImageList::add(const QPixmap& image) {
    images_.append(image);
}

QPixmap ImageList::pixmap(int index) const {
    if (index < 0 || index >= images_.size()) {
        return {};
    }
    return images_.at(index);
}

void ImageList::draw(QPainter& painter, int x, int y, int index) const {
    const QPixmap image = pixmap(index);
    if (!image.isNull()) {
        painter.drawPixmap(x, y, image);
    }
}
