#include "framework/ui/rBitBtn.h"

#include <QDialog>
#include <QIcon>

#include "framework/ui/Guard.h"

TrBitBtn::TrBitBtn(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            if (OnClick) {
                OnClick();
            }
            closeDialog();
        });
    });
}

void TrBitBtn::SetGlyphResKind(int kind) {
    glyphResKind_ = kind;
    loadGlyph();
}

void TrBitBtn::SetGlyphResource(const QString& name) {
    glyphResource_ = name;
    loadGlyph();
}

void TrBitBtn::SetNumGlyphs(int count) {
    numGlyphs_ = qBound(1, count, 4);
    loadGlyph();
}

void TrBitBtn::loadGlyph() {
    if (glyphResKind_ == rkNone || glyphResource_.trimmed().isEmpty()) {
        glyph_ = QImage();
        setIcon(QIcon());
        return;
    }
    QImage picture;
    LoadResourcePicture(picture, MainInstance(), glyphResource_, glyphResKind_);
    glyph_ = picture;
    QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = masked.pixel(0, masked.height() - 1);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if (line[x] == transparent) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    const int glyphWidth = masked.width() / numGlyphs_;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(masked.copy(0, 0, glyphWidth, masked.height())),
                   QIcon::Normal);
    if (numGlyphs_ > 1) {
        icon.addPixmap(QPixmap::fromImage(masked.copy(glyphWidth, 0, glyphWidth, masked.height())),
                       QIcon::Disabled);
    }
    setIcon(icon);
    setIconSize(QSize(glyphWidth, masked.height()));
}

void TrBitBtn::closeDialog() {
    if (modalResult_ == 0) {
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->done(modalResult_);
            return;
        }
    }
}
