#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QTimer;

// The framework's label: a caption drawn inside optional outer and inner bevels, as raised 3-D
// text (a highlight copy above-left, a shadow copy below-right, then the text in the font
// colour), optionally blinking between its colours and the blink colours. Transparent labels
// paint only their text, so they can sit on a picture. The accelerator character of the
// caption gives the focus to FocusControl, around whose caption a focus rectangle is drawn
// while that control has the focus.
class TrCustomLabel : public QWidget {
    Q_OBJECT
public:
    enum TextLayout { tlTop, tlCenter, tlBottom };
    enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

    explicit TrCustomLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    TextLayout Layout() const { return layout_; }
    void SetLayout(TextLayout layout);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool show);
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control);
    // The label colour the client area is filled with (the window colour by default).
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    bool Text3D() const { return text3D_; }
    void SetText3D(bool on);
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color);
    bool RaisedTop() const { return raisedTop_; }
    bool RaisedBottom() const { return raisedBottom_; }
    void SetRaised(bool top, bool bottom);
    QColor RaisedTopColor() const { return raisedTopColor_; }
    QColor RaisedBottomColor() const { return raisedBottomColor_; }
    void SetRaisedColors(const QColor& top, const QColor& bottom);
    int RaisedTopDistance() const { return raisedTopDistance_; }
    int RaisedBottomDistance() const { return raisedBottomDistance_; }
    void SetRaisedDistances(int top, int bottom);

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    // A transparent border leaves the client area unfilled as a transparent label does.
    bool BorderTransparent() const { return borderTransparent_; }
    void SetBorderTransparent(bool transparent);

    bool Blink() const { return blinkTimer_ != nullptr; }
    // On: a timer of BlinkSpeed milliseconds flips the phase (only while the label is enabled),
    // starting in the "off" phase; off: the timer is gone.
    void SetBlink(bool on);
    int BlinkSpeed() const { return blinkSpeed_; }
    void SetBlinkSpeed(int milliseconds);
    // The "on" phase draws with the blink colours.
    bool BlinkOn() const { return blinkOn_; }
    QColor BlinkColor() const { return blinkColor_; }
    QColor BlinkTopColor() const { return blinkTopColor_; }
    QColor BlinkBottomColor() const { return blinkBottomColor_; }
    void SetBlinkColors(const QColor& text, const QColor& top, const QColor& bottom);
    // In the "on" phase the label is drawn without its background.
    bool BlinkTransparent() const { return blinkTransparent_; }
    void SetBlinkTransparent(bool transparent);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The colour of the text and the text to draw; derived labels override them.
    virtual QColor GetLabelColor() const { return fontColor_; }
    virtual QString GetLabelText() const { return caption_; }
    // Derived labels whose text changes call this to resize and repaint.
    void TextChanged();

private:
    void adjustToText();
    void updateShortcut();
    int textFlags() const;
    // The width taken by the bevels and the border on each side.
    int frameWidth() const;

    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    TextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool transparent_ = false;
    bool autoSize_ = true;
    bool showAccelChar_ = true;
    QPointer<QWidget> focusControl_;
    int shortcutId_ = 0;
    QColor color_;
    bool text3D_ = true;
    QColor fontColor_ = Qt::black;
    bool raisedTop_ = true;
    bool raisedBottom_ = true;
    QColor raisedTopColor_;
    QColor raisedBottomColor_;
    int raisedTopDistance_ = 1;
    int raisedBottomDistance_ = 1;
    TBevelCut bevelOuter_ = bvNone;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    bool borderTransparent_ = false;
    QTimer* blinkTimer_ = nullptr;
    int blinkSpeed_ = 500;
    bool blinkOn_ = false;
    QColor blinkColor_;
    QColor blinkTopColor_;
    QColor blinkBottomColor_;
    bool blinkTransparent_ = true;
};

// The label windows place.
class TrLabel : public TrCustomLabel {
    Q_OBJECT
public:
    explicit TrLabel(QWidget* parent = nullptr) : TrCustomLabel(parent) {}
};
