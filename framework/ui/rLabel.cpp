#include "framework/ui/rLabel.h"

#include <QEvent>
#include <QPainter>

TrLabel::TrLabel(QWidget* parent)
    : QWidget(parent),
      raisedTopColor_(palette().color(QPalette::Light)),
      raisedBottomColor_(palette().color(QPalette::Dark)) {
    resize(65, 17);
}

void TrLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    adjustToText();
    update();
}
void TrLabel::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}
void TrLabel::SetLayout(TextLayout layout) {
    layout_ = layout;
    update();
}
void TrLabel::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    adjustToText();
    update();
}
void TrLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    update();
}
void TrLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    adjustToText();
}
void TrLabel::SetText3D(bool on) {
    text3D_ = on;
    update();
}
void TrLabel::SetFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}
void TrLabel::SetRaised(bool top, bool bottom) {
    raisedTop_ = top;
    raisedBottom_ = bottom;
    update();
}
void TrLabel::SetRaisedColors(const QColor& top, const QColor& bottom) {
    raisedTopColor_ = top;
    raisedBottomColor_ = bottom;
    update();
}
void TrLabel::SetRaisedDistances(int top, int bottom) {
    raisedTopDistance_ = top;
    raisedBottomDistance_ = bottom;
    update();
}

int TrLabel::textFlags() const {
    int flags = int(alignment_) | Qt::TextShowMnemonic;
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

QSize TrLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int extra = 2 + raisedTopDistance_ + raisedBottomDistance_;
    if (wordWrap_) {
        const QRect r =
            metrics.boundingRect(QRect(0, 0, width() - 2, 10000), textFlags(), GetLabelText());
        return QSize(width(), r.height() + extra);
    }
    const QRect r = metrics.boundingRect(QRect(), textFlags(), GetLabelText());
    return QSize(r.width() + extra, r.height() + extra);
}

void TrLabel::adjustToText() {
    if (autoSize_) {
        resize(sizeHint());
    }
}

void TrLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        adjustToText();
    }
    QWidget::changeEvent(event);
}

void TrLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!transparent_) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
    painter.setFont(font());
    // The text area is the client area narrowed by one pixel at each side.
    const QRect area = rect().adjusted(1, 0, -1, 0);
    const int flags = textFlags();
    const QString text = GetLabelText();
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(area.translated(1, 1), flags, text);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(area, flags, text);
        return;
    }
    if (text3D_ && raisedTop_) {
        painter.setPen(raisedTopColor_);
        painter.drawText(area.translated(-raisedTopDistance_, -raisedTopDistance_), flags, text);
    }
    if (text3D_ && raisedBottom_) {
        painter.setPen(raisedBottomColor_);
        painter.drawText(area.translated(raisedBottomDistance_, raisedBottomDistance_), flags,
                         text);
    }
    painter.setPen(GetLabelColor());
    painter.drawText(area, flags, text);
}
