#pragma once

#include <QColor>
#include <QWidget>

// A label with raised 3-D text: a highlight copy above-left, a shadow copy below-right, then
// the text in the font colour. Transparent labels paint only their text, so they can sit on
// a picture.
class TrLabel : public QWidget {
    Q_OBJECT
public:
    enum TextLayout { tlTop, tlCenter, tlBottom };

    explicit TrLabel(QWidget* parent = nullptr);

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The colour of the text and the text to draw; derived labels override them.
    virtual QColor GetLabelColor() const { return fontColor_; }
    virtual QString GetLabelText() const { return caption_; }

private:
    void adjustToText();
    int textFlags() const;

    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    TextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool transparent_ = false;
    bool autoSize_ = true;
    bool text3D_ = true;
    QColor fontColor_ = Qt::black;
    bool raisedTop_ = true;
    bool raisedBottom_ = true;
    QColor raisedTopColor_;
    QColor raisedBottomColor_;
    int raisedTopDistance_ = 1;
    int raisedBottomDistance_ = 1;
};
