#include "framework/ui/rBitBtn.h"

#include <QDialog>
#include <QIcon>

#include "framework/ui/Guard.h"

QString ShortHint(const QString& hint) {
    const int bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
    const int bar = hint.indexOf('|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

TrBitBtn::TrBitBtn(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            Click();
            closeDialog();
        });
    });
}

void TrBitBtn::Click() {
    if (OnClick) {
        OnClick();
    }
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

void TrBitBtn::SetHint(const QString& hint) {
    hint_ = hint;
    setToolTip(ShortHint(hint));
    setStatusTip(LongHint(hint));
}

void TrBitBtn::loadGlyph() {
    glyph_ = LoadResourceGlyph(glyphResource_, glyphResKind_, numGlyphs_);
    setIcon(glyph_.icon);
    if (!glyph_.IsNull()) {
        setIconSize(glyph_.size);
    }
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
