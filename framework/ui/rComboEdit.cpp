#include "framework/ui/rComboEdit.h"

#include <QKeyEvent>
#include <QToolButton>

#include "framework/ui/Guard.h"
#include "framework/ui/rBitBtn.h"

TrCustomComboEdit::TrCustomComboEdit(QWidget* parent)
    : QLineEdit(parent), button_(new QToolButton(this)) {
    button_->setObjectName(QStringLiteral("Button"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->setText(QStringLiteral("…"));
    connect(button_, &QToolButton::clicked, this, [this] { Guarded([this] { ButtonClick(); }); });
    resize(121, 21);
    placeButton();
}

void TrCustomComboEdit::ButtonClick() {
    if (OnButtonClick) {
        OnButtonClick();
    }
}

void TrCustomComboEdit::SetGlyphResKind(int kind) {
    glyphResKind_ = kind;
    loadGlyph();
}

void TrCustomComboEdit::SetGlyphResource(const QString& name) {
    glyphResource_ = name;
    loadGlyph();
}

void TrCustomComboEdit::SetNumGlyphs(int count) {
    numGlyphs_ = qBound(1, count, 4);
    loadGlyph();
}

void TrCustomComboEdit::loadGlyph() {
    glyph_ = LoadResourceGlyph(glyphResource_, glyphResKind_, numGlyphs_);
    button_->setIcon(glyph_.icon);
    button_->setToolButtonStyle(glyph_.IsNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    if (!glyph_.IsNull()) {
        button_->setIconSize(glyph_.size);
    }
}

void TrCustomComboEdit::SetButtonHint(const QString& hint) {
    buttonHint_ = hint;
    button_->setToolTip(ShortHint(hint));
    button_->setStatusTip(LongHint(hint));
}

void TrCustomComboEdit::SetButtonWidth(int width) {
    buttonWidth_ = qMax(0, width);
    placeButton();
}

void TrCustomComboEdit::SetDirectInput(bool value) {
    directInput_ = value;
    UpdateReadOnly();
}

void TrCustomComboEdit::UpdateReadOnly() {
    setReadOnly(!CanType());
}

void TrCustomComboEdit::placeButton() {
    button_->setVisible(buttonWidth_ > 0);
    const int frame = 2;
    button_->setGeometry(width() - buttonWidth_ - frame, frame, buttonWidth_,
                         qMax(0, height() - 2 * frame));
    setTextMargins(0, 0, buttonWidth_ > 0 ? buttonWidth_ + 2 : 0, 0);
}

void TrCustomComboEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TrCustomComboEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) &&
        button_->isVisible() && button_->isEnabled()) {
        Guarded([this] { ButtonClick(); });
        return;
    }
    QLineEdit::keyPressEvent(event);
}
