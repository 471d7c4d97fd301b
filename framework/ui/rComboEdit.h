#pragma once

#include <QLineEdit>
#include <functional>

#include "framework/ui/ResGlyph.h"

class QToolButton;

// A one-line text box with a small button at its right edge whose glyph is taken by name from
// the resource modules (without one the button shows an ellipsis). The button, or Alt+Down in
// the box, runs ButtonClick; the period box, the date edit and the calculator edit derive from
// it. Without DirectInput the text cannot be typed, only set by the button's work.
class TrCustomComboEdit : public TGlyphControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TrCustomComboEdit(QWidget* parent = nullptr);

    QToolButton* Button() const { return button_; }
    QString ButtonHint() const { return buttonHint_; }
    void SetButtonHint(const QString& hint);
    int ButtonWidth() const { return buttonWidth_; }
    // 0 hides the button.
    void SetButtonWidth(int width);
    bool DirectInput() const { return directInput_; }
    void SetDirectInput(bool value);

    // Runs with the button's click, before the derived control's own work.
    std::function<void()> OnButtonClick;

    // What the button does; failures go to the caller (the button's guard reports them).
    virtual void ButtonClick();

protected:
    void ShowGlyph(const ResourceGlyph& glyph) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Read-only for typing: no direct input, or a derived control that cannot edit now.
    void UpdateReadOnly();
    virtual bool CanType() const { return directInput_; }
    // For the button's work: whether it may change the text now (a data-aware box that cannot
    // put its record into editing says no), and that it did.
    virtual bool CanChangeText() { return true; }
    virtual void TextAccepted() {}

private:
    void placeButton();

    QToolButton* button_;
    QString buttonHint_;
    int buttonWidth_ = 21;
    bool directInput_ = true;
};

// The combo edit windows place.
class TrComboEdit : public TrCustomComboEdit {
    Q_OBJECT
public:
    explicit TrComboEdit(QWidget* parent = nullptr) : TrCustomComboEdit(parent) {}
};
