#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QToolButton>
#include <functional>

#include "framework/ui/MenuItem.h"
#include "framework/ui/ResGlyph.h"

// When a menu item bound to a speed button runs its own click handler: never, before the
// button's click, or after it.
enum TMenuItemClickOption { micoNone, micoBefore, micoAfter };

// The framework's speed button: flat, with a glyph taken by name from the resource modules
// (NumGlyphs images side by side: normal, disabled, pressed, held down). A main-menu item and a
// pop-up-menu item may be bound to it: the item's click runs the button's click (and, by
// MenuCallOption, its own handler before or after it), the item is enabled exactly while the
// button is, and an item without a shortcut gets MenuShortCut. Unbinding the item, or the
// button going away, gives the item back its handler, enabled state and shortcut. With
// ControlFocused and ControlShortCut, that key pressed in that control clicks the enabled
// button after the control has handled the key itself.
class TrSpeedButton : public TGlyphControl<QToolButton> {
    Q_OBJECT
public:
    explicit TrSpeedButton(QWidget* parent = nullptr);
    ~TrSpeedButton() override;

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }

    // "Short|long": the short part is the tool tip, the long one the status-bar text.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    TMenuItem* MenuItem() const { return menu_.item; }
    void SetMenuItem(TMenuItem* item);
    TMenuItem* PopupMenuItem() const { return popup_.item; }
    void SetPopupMenuItem(TMenuItem* item);
    QKeySequence MenuShortCut() const { return menuShortCut_; }
    void SetMenuShortCut(const QKeySequence& shortcut);
    TMenuItemClickOption MenuCallOption() const { return menuCallOption_; }
    void SetMenuCallOption(TMenuItemClickOption option) { menuCallOption_ = option; }

    QWidget* ControlFocused() const { return controlFocused_; }
    void SetControlFocused(QWidget* control);
    QKeySequence ControlShortCut() const { return controlShortCut_; }
    void SetControlShortCut(const QKeySequence& shortcut) { controlShortCut_ = shortcut; }

    // The click handler of the window.
    std::function<void()> OnClick;

protected:
    // What a click does: the click handler; derived buttons add their own work after it.
    virtual void Click();
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A bound menu item and what it had before.
    struct Binding {
        QPointer<TMenuItem> item;
        std::function<void()> onClick;
        bool enabled = true;
        QKeySequence shortcut;
    };
    void bind(Binding& binding, TMenuItem* item);
    void unbind(Binding& binding);
    void itemClick(const Binding& binding);
    void applyShortCut(const Binding& binding);

    QString hint_;
    Binding menu_;
    Binding popup_;
    QKeySequence menuShortCut_;
    TMenuItemClickOption menuCallOption_ = micoNone;
    QPointer<QWidget> controlFocused_;
    QKeySequence controlShortCut_;
    bool forwarding_ = false;
};
