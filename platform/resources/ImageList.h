#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>

class QPainter;

// A list of equally sized images, filled from bitmap strips (the tool-bar pictures, the
// state images of the grids). Images are kept with their mask applied.
class ImageList {
public:
    ImageList(int width = 16, int height = 16) : width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    int count() const { return images_.size(); }
    void clear() { images_.clear(); }

    // Cuts the strip into images of the list's size (strip width / list width of them,
    // at least one) and appends them; pixels of maskColor become transparent.
    // Returns the number of images appended.
    int addMasked(const QImage& strip, const QColor& maskColor);
    void add(const QPixmap& image);

    // An invalid index gives a null pixmap.
    QPixmap pixmap(int index) const;
    void draw(QPainter& painter, int x, int y, int index) const;

private:
    int width_;
    int height_;
    QList<QPixmap> images_;
};
