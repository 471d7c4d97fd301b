/*
 * Keeps a tool button inside the right end of a line edit and leads both a click and Alt+Down to
 * the virtual ButtonClick under a guard. Changes of size or button width go through placeButton,
 * which also reserves the text margin.
 */
#include "framework/ui/rComboEdit.h"

#include <QKeyEvent>
#include <QToolButton>

#include "framework/ui/Guard.h"

TrCustomComboEdit::TrCustomComboEdit(QWidget* parent)
    : TGlyphControl(parent), button_(new QToolButton(this)) {
    button_->setObjectName(QStringLiteral("Button"));
    // Without this a click would take the keyboard focus out of the text box.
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

void TrCustomComboEdit::ShowGlyph(const ResourceGlyph& glyph) {
    button_->setIcon(glyph.icon);
    button_->setToolButtonStyle(glyph.IsNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    if (!glyph.IsNull()) {
        button_->setIconSize(glyph.size);
    }
}

void TrCustomComboEdit::SetButtonHint(const QString& hint) {
    buttonHint_ = hint;
    ShowHint(*button_, hint);
}

void TrCustomComboEdit::SetButtonWidth(int width) {
    buttonWidth_ = qMax(0, width);
    placeButton();
}

void TrCustomComboEdit::SetDirectInput(bool value) {
    directInput_ = value;
    UpdateReadOnly();
}

// The result of CanType is stored, not polled, so this must run again whenever that answer
// changes.
void TrCustomComboEdit::UpdateReadOnly() {
    setReadOnly(!CanType());
}

void TrCustomComboEdit::placeButton() {
    button_->setVisible(buttonWidth_ > 0);
    const int frame = 2;
    // At 121 by 21 with a 21 pixel button this gives x 98, y 2 and height 17, and a right text
    // margin of 23.
    button_->setGeometry(width() - buttonWidth_ - frame, frame, buttonWidth_,
                         qMax(0, height() - 2 * frame));
    setTextMargins(0, 0, buttonWidth_ > 0 ? buttonWidth_ + 2 : 0, 0);
}

void TrCustomComboEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TrCustomComboEdit::keyPressEvent(QKeyEvent* event) {
    // With a button width of 0 the button is hidden, and the key goes on to the line edit.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) &&
        button_->isVisible() && button_->isEnabled()) {
        Guarded([this] { ButtonClick(); });
        return;
    }
    QLineEdit::keyPressEvent(event);
}
