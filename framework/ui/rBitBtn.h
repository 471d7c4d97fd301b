#pragma once

#include <QPushButton>
#include <functional>

#include "framework/ui/ResGlyph.h"

// A push button whose glyph is taken by name from the resource modules. The glyph bitmap
// holds NumGlyphs images side by side: the first for the normal state, the second (when
// there is one) for the disabled state; its bottom-left pixel is the transparent colour.
// A button with a modal result closes its dialog with that result when clicked.
class TrBitBtn : public TGlyphControl<QPushButton> {
    Q_OBJECT
public:
    explicit TrBitBtn(QWidget* parent = nullptr);

    // "Short|long": the short part is the tool tip, the long one the status-bar text.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }
    // The click handler of the window. It runs before the modal result closes the dialog; when
    // it fails, the dialog stays open and the failure goes to the error handler.
    std::function<void()> OnClick;

protected:
    // What a click does before the modal result closes the dialog: the click handler; derived
    // buttons add their own work after it.
    virtual void Click();

private:
    void closeDialog();

    QString hint_;
    int modalResult_ = 0;
    int helpContext_ = 0;
};
