#pragma once

#include <QAction>
#include <QMetaObject>
#include <QPointer>
#include <functional>

// A menu item of a window (a QAction shown in menus and tool bars) with its click handler:
// triggering the item runs OnClick inside the guard, so a failure reaches the error handler.
// Buttons that take an item over (TrSpeedButton) swap OnClick and give it back.
//
// An item may be bound to an action (a pop-up menu item to the main window's shared command):
// it then shows the action's caption, picture, shortcut, hints, enabled and visible state, and
// running it runs the action. The shortcut is only shown (after a tab in the text, where menus
// draw shortcuts): the key belongs to the action, so that one key never has two commands.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(const QString& text = {}, QObject* parent = nullptr);

    std::function<void()> OnClick;

    // What a trigger does, with the failure raised to the caller: OnClick, or else the bound
    // action's command.
    void Click();

    QAction* Action() const { return action_; }
    // Null unbinds; the item keeps what it showed last.
    void SetAction(QAction* action);

    // The text without the shortcut shown after a tab.
    QString Caption() const;
    // "Short|long": the short part is the tool tip, the long one the status-bar text.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    // The picture's index in the window's image list; -1 none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }

private:
    void followAction();

    QPointer<QAction> action_;
    QMetaObject::Connection actionChanged_;
    QString hint_;
    int imageIndex_ = -1;
};
