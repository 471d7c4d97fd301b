#pragma once

#include <QMetaObject>
#include <QPointer>

#include "framework/ui/MenuItem.h"

class QWidget;

// The standard edit commands of a main window: cut, copy and paste on the text control that
// has the focus (a line edit, a text edit). Enabled while they can act there: cut with a
// selection in an editable control, copy with a selection, paste in an editable control with
// text in the clipboard.
class TEditAction : public TMenuItem {
    Q_OBJECT
public:
    enum Kind { eaCut, eaCopy, eaPaste };
    TEditAction(Kind kind, QObject* parent = nullptr);

    Kind EditKind() const { return kind_; }
    // The control the command acts on: the focused text control, or null.
    QWidget* Target() const { return target_; }
    // Follows the focus and the target's selection; menus call it before they show.
    void UpdateTarget();
    // Whether the command can act on the widget.
    static bool CanAct(Kind kind, QWidget* widget);

private:
    void setTarget(QWidget* widget);

    Kind kind_;
    QPointer<QWidget> target_;
    QMetaObject::Connection selection_;
    QMetaObject::Connection text_;
};
