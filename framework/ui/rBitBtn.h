#pragma once

#include <QPushButton>
#include <functional>

#include "framework/ui/ResGlyph.h"
#include "platform/resources/Resources.h"

// A push button whose glyph is taken by name from the resource modules. The glyph bitmap
// holds NumGlyphs images side by side: the first for the normal state, the second (when
// there is one) for the disabled state; its bottom-left pixel is the transparent colour.
// A button with a modal result closes its dialog with that result when clicked.
class TrBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TrBitBtn(QWidget* parent = nullptr);

    int GlyphResKind() const { return glyphResKind_; }
    // Raises EResNotFound when no module holds the picture.
    void SetGlyphResKind(int kind);
    QString GlyphResource() const { return glyphResource_; }
    // Raises EResNotFound when no module holds the picture.
    void SetGlyphResource(const QString& name);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);
    // The loaded glyph bitmap, null when none.
    const QImage& Glyph() const { return glyph_.bitmap; }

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
    void loadGlyph();
    void closeDialog();

    int glyphResKind_ = rkBitmap;
    QString glyphResource_;
    int numGlyphs_ = 1;
    QString hint_;
    int modalResult_ = 0;
    int helpContext_ = 0;
    ResourceGlyph glyph_;
};

// Splits a hint "short|long" into its two parts (without a bar both are the whole text).
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);
