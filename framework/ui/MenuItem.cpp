/*
 * Runs the command of a menu item and lets a bound item mirror another action. A trigger goes
 * through Guarded into Click, while SetAction connects the action's changed signal to
 * followAction, which copies its state.
 */
#include "framework/ui/MenuItem.h"

#include "framework/ui/Guard.h"
#include "framework/ui/rBitBtn.h"

TMenuItem::TMenuItem(const QString& text, QObject* parent) : QAction(text, parent) {
    connect(this, &QAction::triggered, this, [this] { Guarded([this] { Click(); }); });
}

void TMenuItem::Click() {
    if (OnClick) {
        // OnClick wins over a bound action, and a disabled action is not run.
        OnClick();
    } else if (action_ && action_->isEnabled()) {
        action_->trigger();
    }
}

void TMenuItem::SetAction(QAction* action) {
    if (action == action_) {
        return;
    }
    // Without this the previous action would go on overwriting the item.
    disconnect(actionChanged_);
    action_ = action;
    if (action) {
        actionChanged_ = connect(action, &QAction::changed, this, [this] { followAction(); });
        // The signal reports later changes only, so the present state is copied here.
        followAction();
    }
}

void TMenuItem::followAction() {
    if (!action_) {
        return;
    }
    const QKeySequence key = action_->shortcut();
    setText(key.isEmpty() ? action_->text()
                          : action_->text() + '\t' + key.toString(QKeySequence::NativeText));
    setIcon(action_->icon());
    // A hint of the item's own stays.
    if (hint_.isEmpty()) {
        setToolTip(action_->toolTip());
        setStatusTip(action_->statusTip());
    }
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
}

QString TMenuItem::Caption() const {
    const QString shown = text();
    const qsizetype tab = shown.indexOf('\t');
    return tab < 0 ? shown : shown.left(tab);
}

// After an empty hint, the next change of a bound action brings its own hints back.
void TMenuItem::SetHint(const QString& hint) {
    hint_ = hint;
    setToolTip(ShortHint(hint));
    setStatusTip(LongHint(hint));
}
