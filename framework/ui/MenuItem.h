#pragma once

#include <QAction>
#include <functional>

// A menu item of a window (a QAction shown in menus and tool bars) with its click handler:
// triggering the item runs OnClick inside the guard, so a failure reaches the error handler.
// Buttons that take an item over (TrSpeedButton) swap OnClick and give it back.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(const QString& text = {}, QObject* parent = nullptr);

    std::function<void()> OnClick;

    // What a trigger does, with the failure raised to the caller.
    void Click();
};
