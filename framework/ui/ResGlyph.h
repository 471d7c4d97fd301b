#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include "platform/resources/Resources.h"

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

// Splits a hint "short|long" into its two parts (without a bar both are the whole text).
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);
// The short part becomes the tool tip, the long one the status-bar text.
template <class Target>
void ShowHint(Target& target, const QString& hint) {
    target.setToolTip(ShortHint(hint));
    target.setStatusTip(LongHint(hint));
}

// The glyph of a control that takes it by name from the resource modules: GlyphResKind (the
// kinds of LoadResourcePicture; rkNone: no resource glyph), GlyphResource and NumGlyphs. The
// glyph is loaded whenever one of them changes; a missing picture raises EResNotFound. A
// button shows it as its icon; other controls say where in ShowGlyph.
template <class Base>
class TGlyphControl : public Base {
public:
    explicit TGlyphControl(QWidget* parent) : Base(parent) {}

    int GlyphResKind() const { return glyphResKind_; }
    void SetGlyphResKind(int kind) {
        glyphResKind_ = kind;
        LoadGlyph();
    }
    QString GlyphResource() const { return glyphResource_; }
    void SetGlyphResource(const QString& name) {
        glyphResource_ = name;
        LoadGlyph();
    }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count) {
        numGlyphs_ = qBound(1, count, 4);
        LoadGlyph();
    }
    // The loaded glyph bitmap, null when none.
    const QImage& Glyph() const { return glyph_.bitmap; }

protected:
    virtual void ShowGlyph(const ResourceGlyph& glyph) {
        if constexpr (requires { this->setIcon(glyph.icon); }) {
            this->setIcon(glyph.icon);
            if (!glyph.IsNull()) {
                this->setIconSize(glyph.size);
            }
        }
    }

private:
    void LoadGlyph() {
        glyph_ = LoadResourceGlyph(glyphResource_, glyphResKind_, numGlyphs_);
        ShowGlyph(glyph_);
    }

    int glyphResKind_ = rkBitmap;
    QString glyphResource_;
    int numGlyphs_ = 1;
    ResourceGlyph glyph_;
};
