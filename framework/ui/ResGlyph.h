#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// A glyph taken by name from the resource modules (the program's own, then the resource
// library): a bitmap holding NumGlyphs images side by side - normal, disabled, pressed, held
// down - whose bottom-left pixel is the transparent colour.
struct ResourceGlyph {
    QImage bitmap;  // as loaded; null when there is none
    QIcon icon;     // the images with their transparent colour cleared
    QSize size;     // of one image

    bool IsNull() const { return bitmap.isNull(); }
};

// A null glyph when the kind is rkNone or the trimmed name is empty; otherwise the picture of
// that name and kind (LoadResourcePicture), raising EResNotFound "Ресурс %s не найден" when no
// module holds it.
ResourceGlyph LoadResourceGlyph(const QString& name, int kind, int numGlyphs);
