/*
 * Paints a text label with optional bevels, border, raised copies of the text and a blinking
 * state, and passes its mnemonic key on to a focus control. Setters store a value and then either
 * only repaint or, where the room for the text may change, go through TextChanged, which also
 * refits the size. Measuring in sizeHint and drawing in paintEvent share textFlags and must agree
 * on the frame, or an auto-sized text would be clipped. Blinking is a timer that flips blinkOn_,
 * which paintEvent reads to pick the colours.
 */
#include "framework/ui/rLabel.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyleOptionFocusRect>
#include <QTimer>

namespace {

// Draws a bevel of `width` lines inside `rect` and narrows the rectangle by it.
void drawBevel(QPainter& painter, QRect& rect, TrCustomLabel::TBevelCut cut, int width,
               const QPalette& palette) {
    // bvNone takes no room at all, whereas bvSpace draws nothing but still narrows the rectangle.
    if (cut == TrCustomLabel::bvNone) {
        return;
    }
    if (cut != TrCustomLabel::bvSpace) {
        const QColor light = palette.color(QPalette::Light);
        const QColor dark = palette.color(QPalette::Dark);
        const QColor topLeft = cut == TrCustomLabel::bvRaised ? light : dark;
        const QColor bottomRight = cut == TrCustomLabel::bvRaised ? dark : light;
        QRect r = rect;
        // Each pass draws a ring one pixel thick and steps inwards, stopping early once the
        // rectangle is used up. For 65 by 17 and width 2 the rings are 65 by 17 and 63 by 15, and
        // 61 by 13 remains for the caller.
        for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
            painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
            painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
            painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
            painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
            r.adjust(1, 1, -1, -1);
        }
    }
    rect.adjust(width, width, -width, -width);
}

}  // namespace

// The colours are copied from the palette once, so a later palette change does not reach them. The
// blink pair starts as the raised pair swapped, dark on top and light below, which makes raised
// text look sunken in the blink phase.
TrCustomLabel::TrCustomLabel(QWidget* parent)
    : QWidget(parent),
      color_(palette().color(QPalette::Window)),
      raisedTopColor_(palette().color(QPalette::Light)),
      raisedBottomColor_(palette().color(QPalette::Dark)),
      blinkColor_(palette().color(QPalette::Disabled, QPalette::WindowText)),
      blinkTopColor_(palette().color(QPalette::Dark)),
      blinkBottomColor_(palette().color(QPalette::Light)) {
    resize(65, 17);
    // The focus rectangle follows the focus control.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Either pointer is null when no widget of the application has the focus, so an unset
        // focusControl_ has to be ruled out before comparing.
        if (focusControl_ && (old == focusControl_ || now == focusControl_)) {
            update();
        }
    });
}

void TrCustomLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    // The mnemonic is part of the caption, so the old key must be given up along with the old
    // text.
    updateShortcut();
    TextChanged();
}
void TrCustomLabel::SetAlignment(Qt::Alignment alignment) {
    // Only the horizontal bits are kept, because textFlags adds the vertical ones from layout_ and
    // two vertical flags would conflict.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}
void TrCustomLabel::SetLayout(TextLayout layout) {
    layout_ = layout;
    update();
}
void TrCustomLabel::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    TextChanged();
}
void TrCustomLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    update();
}
void TrCustomLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    adjustToText();
}
void TrCustomLabel::SetShowAccelChar(bool show) {
    showAccelChar_ = show;
    updateShortcut();
    TextChanged();
}
void TrCustomLabel::SetFocusControl(QWidget* control) {
    focusControl_ = control;
    updateShortcut();
    update();
}
void TrCustomLabel::SetColor(const QColor& color) {
    color_ = color;
    update();
}
void TrCustomLabel::SetText3D(bool on) {
    text3D_ = on;
    update();
}
void TrCustomLabel::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}
void TrCustomLabel::SetRaised(bool top, bool bottom) {
    raisedTop_ = top;
    raisedBottom_ = bottom;
    update();
}
void TrCustomLabel::SetRaisedColors(const QColor& top, const QColor& bottom) {
    raisedTopColor_ = top;
    raisedBottomColor_ = bottom;
    update();
}
void TrCustomLabel::SetRaisedDistances(int top, int bottom) {
    raisedTopDistance_ = top;
    raisedBottomDistance_ = bottom;
    // The distances are part of sizeHint, so a repaint alone would not be enough here, unlike for
    // the raised colours.
    TextChanged();
}
void TrCustomLabel::SetBevelOuter(TBevelCut bevel) {
    bevelOuter_ = bevel;
    TextChanged();
}
void TrCustomLabel::SetBevelInner(TBevelCut bevel) {
    bevelInner_ = bevel;
    TextChanged();
}
void TrCustomLabel::SetBevelWidth(int width) {
    bevelWidth_ = qMax(1, width);
    TextChanged();
}
void TrCustomLabel::SetBorderWidth(int width) {
    borderWidth_ = qMax(0, width);
    TextChanged();
}
void TrCustomLabel::SetBorderTransparent(bool transparent) {
    borderTransparent_ = transparent;
    update();
}

void TrCustomLabel::SetBlink(bool on) {
    // Switching to the state already in force must not create a second timer or restart the phase.
    if (on == Blink()) {
        return;
    }
    if (on) {
        blinkTimer_ = new QTimer(this);
        blinkTimer_->setInterval(blinkSpeed_);
        connect(blinkTimer_, &QTimer::timeout, this, [this] {
            // While the label is disabled the phase stands still, and it continues from there once
            // the label is enabled again.
            if (isEnabled()) {
                blinkOn_ = !blinkOn_;
            }
            update();
        });
        blinkTimer_->start();
    } else {
        delete blinkTimer_;
        blinkTimer_ = nullptr;
    }
    // Blinking starts in the normal colours; the blink colours first appear after one full
    // interval.
    blinkOn_ = false;
    update();
}
void TrCustomLabel::SetBlinkSpeed(int milliseconds) {
    // An interval of 0 would make the timer fire on every pass of the event loop, hence the
    // minimum of 1. A running timer takes the new interval at once.
    blinkSpeed_ = qMax(1, milliseconds);
    if (blinkTimer_) {
        blinkTimer_->setInterval(blinkSpeed_);
    }
}
void TrCustomLabel::SetBlinkColors(const QColor& text, const QColor& top, const QColor& bottom) {
    blinkColor_ = text;
    blinkTopColor_ = top;
    blinkBottomColor_ = bottom;
    update();
}
void TrCustomLabel::SetBlinkTransparent(bool transparent) {
    blinkTransparent_ = transparent;
    update();
}

void TrCustomLabel::TextChanged() {
    adjustToText();
    update();
}

void TrCustomLabel::updateShortcut() {
    // The old key is released before a new one is grabbed, otherwise the label would go on
    // answering to both. An id of 0 means that no key is held.
    if (shortcutId_ != 0) {
        releaseShortcut(shortcutId_);
        shortcutId_ = 0;
    }
    // A key is grabbed only if the mnemonic is shown and there is a control to focus; the caption
    // "&Name" then gives Alt+N.
    if (showAccelChar_ && focusControl_) {
        const QKeySequence key = QKeySequence::mnemonic(caption_);
        if (!key.isEmpty()) {
            shortcutId_ = grabShortcut(key);
        }
    }
}

bool TrCustomLabel::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == shortcutId_) {
        // A disabled focus control is left alone, but the key still counts as handled.
        if (focusControl_ && focusControl_->isEnabled()) {
            focusControl_->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
    return QWidget::event(event);
}

// Gives the frame on one side, and must match what paintEvent takes off. A border of 1 with an
// outer bevel of 2 and no inner one makes 3; bvSpace counts like a drawn bevel.
int TrCustomLabel::frameWidth() const {
    int width = borderWidth_;
    if (bevelOuter_ != bvNone) {
        width += bevelWidth_;
    }
    if (bevelInner_ != bvNone) {
        width += bevelWidth_;
    }
    return width;
}

int TrCustomLabel::textFlags() const {
    int flags = int(alignment_);
    if (showAccelChar_) {
        flags |= Qt::TextShowMnemonic;
    }
    switch (layout_) {
        case tlTop:
            flags |= Qt::AlignTop;
            break;
        case tlCenter:
            flags |= Qt::AlignVCenter;
            break;
        case tlBottom:
            flags |= Qt::AlignBottom;
            break;
    }
    if (wordWrap_) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

QSize TrCustomLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int frame = 2 * frameWidth();
    // The 2 stands for the one pixel left free at each side of the text. The raised distances
    // count even while text3D_ is off, so switching it needs no new size. With distances of 1 and
    // 1 and a frame of 3 per side the sum is 10.
    const int extra = 2 + raisedTopDistance_ + raisedBottomDistance_ + frame;
    if (wordWrap_) {
        // Wrapped text keeps the current width and only the height follows the text. At width 65
        // and a frame of 3 per side the lines break at 57, the same width paintEvent draws in; the
        // height of 10000 just leaves room to grow.
        const QRect r = metrics.boundingRect(QRect(0, 0, qMax(1, width() - 2 - frame), 10000),
                                             textFlags(), GetLabelText());
        return QSize(width(), r.height() + extra);
    }
    const QRect r = metrics.boundingRect(QRect(), textFlags(), GetLabelText());
    return QSize(r.width() + extra, r.height() + extra);
}

void TrCustomLabel::adjustToText() {
    if (autoSize_) {
        resize(sizeHint());
    }
}

void TrCustomLabel::changeEvent(QEvent* event) {
    // A new font changes the text's measurements, so an auto-sized label has to be refitted.
    if (event->type() == QEvent::FontChange) {
        adjustToText();
    }
    QWidget::changeEvent(event);
}

void TrCustomLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool blinking = Blink() && blinkOn_;
    // Any one of the three conditions leaves the background unpainted, the last one only during
    // the blink phase.
    const bool unfilled = transparent_ || borderTransparent_ || (blinking && blinkTransparent_);
    if (!unfilled) {
        painter.fillRect(rect(), color_);
    }
    QRect area = rect();
    // The order from outside to inside matters, since each step narrows the area the next one
    // works on.
    drawBevel(painter, area, bevelOuter_, bevelWidth_, palette());
    area.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    drawBevel(painter, area, bevelInner_, bevelWidth_, palette());
    // The text area is the rest, narrowed by one pixel at each side.
    area.adjust(1, 0, -1, 0);
    painter.setFont(font());
    const int flags = textFlags();
    const QString text = GetLabelText();
    if (!isEnabled()) {
        // Disabled text is drawn twice, a light copy one pixel down and right and the disabled
        // colour over it, for an engraved look. Raised and blink text colours play no part here.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(area.translated(1, 1), flags, text);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(area, flags, text);
    } else {
        const QColor top = blinking ? blinkTopColor_ : raisedTopColor_;
        const QColor bottom = blinking ? blinkBottomColor_ : raisedBottomColor_;
        // The shifted copies come first so that the main text covers them and only their edges
        // stay visible.
        if (text3D_ && raisedTop_) {
            painter.setPen(top);
            painter.drawText(area.translated(-raisedTopDistance_, -raisedTopDistance_), flags,
                             text);
        }
        if (text3D_ && raisedBottom_) {
            painter.setPen(bottom);
            painter.drawText(area.translated(raisedBottomDistance_, raisedBottomDistance_), flags,
                             text);
        }
        painter.setPen(blinking ? blinkColor_ : GetLabelColor());
        painter.drawText(area, flags, text);
    }
    if (focusControl_ && focusControl_->hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // The rectangle encloses the text as actually aligned and wrapped, one pixel wider on
        // every side, not the whole label.
        option.rect = painter.boundingRect(area, flags, text).adjusted(-1, -1, 1, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
