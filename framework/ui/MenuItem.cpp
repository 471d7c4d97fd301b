#include "framework/ui/MenuItem.h"

#include "framework/ui/Guard.h"

TMenuItem::TMenuItem(const QString& text, QObject* parent) : QAction(text, parent) {
    connect(this, &QAction::triggered, this, [this] { Guarded([this] { Click(); }); });
}

void TMenuItem::Click() {
    if (OnClick) {
        OnClick();
    }
}
