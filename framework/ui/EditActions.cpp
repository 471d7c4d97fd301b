/*
 * Keeps a cut, copy or paste command tied to whichever text control has the focus. Focus and
 * clipboard changes call UpdateTarget, which picks the target through setTarget and sets the
 * enabled state from CanAct. setTarget in turn connects the target's selection and text signals to
 * UpdateTarget, so the state follows the user's editing. A trigger runs OnClick, which asks CanAct
 * once more before calling the control's own method.
 */
#include "framework/ui/EditActions.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// A null mimeData and an empty text both count as no text, so paste stays disabled for them.
bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

}  // namespace

TEditAction::TEditAction(Kind kind, QObject* parent) : TMenuItem(QString(), parent), kind_(kind) {
    // No target is known before the first UpdateTarget, so the item starts disabled.
    setEnabled(false);
    OnClick = [this] {
        QWidget* target = target_;
        // The target may have been destroyed or changed since the item was enabled, so the check
        // is repeated at the click.
        if (!target || !CanAct(kind_, target)) {
            return;
        }
        if (auto* line = qobject_cast<QLineEdit*>(target)) {
            kind_ == eaCut ? line->cut() : kind_ == eaCopy ? line->copy() : line->paste();
        } else if (auto* text = qobject_cast<QTextEdit*>(target)) {
            kind_ == eaCut ? text->cut() : kind_ == eaCopy ? text->copy() : text->paste();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
            kind_ == eaCut ? plain->cut() : kind_ == eaCopy ? plain->copy() : plain->paste();
        }
        UpdateTarget();
    };
    // With this as the context object, both connections end when the action is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateTarget(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateTarget(); });
}

bool TEditAction::CanAct(Kind kind, QWidget* widget) {
    bool selection = false;
    bool editable = false;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // A password is never copied out.
        selection = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        editable = !line->isReadOnly();
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        selection = text->textCursor().hasSelection();
        editable = !text->isReadOnly();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        selection = plain->textCursor().hasSelection();
        editable = !plain->isReadOnly();
    } else {
        // Null and widgets of other kinds can take none of the three commands.
        return false;
    }
    switch (kind) {
        case eaCut:
            return selection && editable;
        case eaCopy:
            return selection;
        case eaPaste:
            return editable && clipboardHasText();
    }
    return false;
}

void TEditAction::setTarget(QWidget* widget) {
    if (widget == target_) {
        return;
    }
    // Dropped first, because otherwise a control that had lost the focus would go on updating this
    // action.
    disconnect(selection_);
    disconnect(text_);
    target_ = widget;
    const auto update = [this] { UpdateTarget(); };
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        selection_ = connect(line, &QLineEdit::selectionChanged, this, update);
        text_ = connect(line, &QLineEdit::textChanged, this, update);
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        selection_ = connect(text, &QTextEdit::selectionChanged, this, update);
        text_ = connect(text, &QTextEdit::textChanged, this, update);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        selection_ = connect(plain, &QPlainTextEdit::selectionChanged, this, update);
        text_ = connect(plain, &QPlainTextEdit::textChanged, this, update);
    }
}

void TEditAction::UpdateTarget() {
    QWidget* focused = QApplication::focusWidget();
    const bool textControl = qobject_cast<QLineEdit*>(focused) ||
                             qobject_cast<QTextEdit*>(focused) ||
                             qobject_cast<QPlainTextEdit*>(focused);
    // Focus on another kind of widget, such as a button, clears the target and so disables the
    // command.
    setTarget(textControl ? focused : nullptr);
    setEnabled(target_ && CanAct(kind_, target_));
}
