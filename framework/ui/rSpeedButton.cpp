/*
 * Routes three sources of a click, the mouse, bound menu items and a key in another control, to
 * the one virtual Click. bind saves an item's handler, enabled state and shortcut in a Binding and
 * puts its own handler in place; unbind writes the saved state back. An event filter on the
 * focused control presses the button after that control has handled the key. The destructor undoes
 * both hook-ups while the button's members still exist.
 */
#include "framework/ui/rSpeedButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "framework/ui/Guard.h"

TrSpeedButton::TrSpeedButton(QWidget* parent) : TGlyphControl(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    resize(23, 22);
    connect(this, &QToolButton::clicked, this, [this] { Guarded([this] { Click(); }); });
}

TrSpeedButton::~TrSpeedButton() {
    unbind(menu_);
    unbind(popup_);
    SetControlFocused(nullptr);
}

void TrSpeedButton::Click() {
    if (OnClick) {
        OnClick();
    }
}

void TrSpeedButton::SetHint(const QString& hint) {
    hint_ = hint;
    ShowHint(*this, hint);
}

void TrSpeedButton::SetMenuItem(TMenuItem* item) {
    bind(menu_, item);
}

void TrSpeedButton::SetPopupMenuItem(TMenuItem* item) {
    bind(popup_, item);
}

// The handler given to the item captures binding by reference, so binding has to be one of the
// button's own members, menu_ or popup_.
void TrSpeedButton::bind(Binding& binding, TMenuItem* item) {
    if (item == binding.item) {
        return;
    }
    unbind(binding);
    if (!item) {
        return;
    }
    binding.item = item;
    binding.onClick = item->OnClick;
    binding.enabled = item->isEnabled();
    binding.shortcut = item->shortcut();
    item->OnClick = [this, &binding] { itemClick(binding); };
    item->setEnabled(isEnabled());
    applyShortCut(binding);
}

void TrSpeedButton::unbind(Binding& binding) {
    // The QPointer is null once the item has been destroyed, and then there is nothing to restore.
    if (binding.item) {
        binding.item->OnClick = binding.onClick;
        binding.item->setEnabled(binding.enabled);
        binding.item->setShortcut(binding.shortcut);
    }
    binding = Binding();
}

void TrSpeedButton::itemClick(const Binding& binding) {
    // A copy: the item's own handler may unbind it.
    const std::function<void()> own = binding.onClick;
    if (menuCallOption_ == micoBefore && own) {
        own();
    }
    Click();
    if (menuCallOption_ == micoAfter && own) {
        own();
    }
}

void TrSpeedButton::applyShortCut(const Binding& binding) {
    // Tests the shortcut saved at binding, so an item that had none follows later changes of
    // MenuShortCut too.
    if (binding.item && binding.shortcut.isEmpty()) {
        binding.item->setShortcut(menuShortCut_);
    }
}

void TrSpeedButton::SetMenuShortCut(const QKeySequence& shortcut) {
    menuShortCut_ = shortcut;
    applyShortCut(menu_);
    applyShortCut(popup_);
}

void TrSpeedButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        for (Binding* binding : {&menu_, &popup_}) {
            if (binding->item) {
                binding->item->setEnabled(isEnabled());
            }
        }
    }
    QToolButton::changeEvent(event);
}

void TrSpeedButton::SetControlFocused(QWidget* control) {
    if (control == controlFocused_) {
        return;
    }
    if (controlFocused_) {
        controlFocused_->removeEventFilter(this);
    }
    controlFocused_ = control;
    if (controlFocused_) {
        controlFocused_->installEventFilter(this);
    }
}

bool TrSpeedButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != controlFocused_ || event->type() != QEvent::KeyPress || forwarding_ ||
        controlShortCut_.isEmpty()) {
        return QToolButton::eventFilter(watched, event);
    }
    // The control's own key handling first.
    {
        QScopedValueRollback guard(forwarding_, true);
        // sendEvent passes through the event filters again, this one included; forwarding_ lets
        // that nested pass go to the control instead of recursing.
        QCoreApplication::sendEvent(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Without the keypad flag, Ctrl+5 on the keypad matches a shortcut of Ctrl+5.
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    if (QKeySequence(pressed) == controlShortCut_ && isEnabled()) {
        click();
    }
    // The control already had the event from sendEvent; returning false would deliver it twice.
    return true;
}
