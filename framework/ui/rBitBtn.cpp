/*
 * Runs a click in two steps under one guard, Click and then closeDialog, so an exception in the
 * first skips the second.
 */
#include "framework/ui/rBitBtn.h"

#include <QDialog>

#include "framework/ui/Guard.h"

TrBitBtn::TrBitBtn(QWidget* parent) : TGlyphControl(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            Click();
            closeDialog();
        });
    });
}

void TrBitBtn::Click() {
    if (OnClick) {
        OnClick();
    }
}

void TrBitBtn::SetHint(const QString& hint) {
    hint_ = hint;
    ShowHint(*this, hint);
}

void TrBitBtn::closeDialog() {
    if (modalResult_ == 0) {
        return;
    }
    // The walk finds the nearest enclosing dialog, however deeply the button is nested; without
    // one nothing happens.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->done(modalResult_);
            return;
        }
    }
}
