#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QEvent;
class QObject;
class QPushButton;
class QTextBrowser;
class QWidget;

// Help commands, in the numbers the windows pass.
enum HelpCommand : int {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_CONTEXTPOPUP = 0x0008,
    HELP_FINDER = 0x000B,
    HELP_KEY = 0x0101,
};

// The program's own help viewer: the manual's pages (HTML kept in the program) with back,
// forward and contents. One viewer at a time; it stays open beside the windows and follows
// the next help request.
class THelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);

    QTextBrowser* Browser;
    QPushButton* BackBtn;
    QPushButton* ForwardBtn;
    QPushButton* ContentsBtn;
    QPushButton* CloseBtn;

    // The page shown: its file name and, after "#", the place on it.
    QString Page() const;
    void ShowPage(const QString& page);

private:
    QString page_;
};

// The help system. Every help file name of the family (the program's, the window kit's, the
// database properties') leads to the one manual kept in the program (":/program/HELP"): a
// request opens the page of the window it comes from (by the window's class), or else of its
// help context, or else the contents. A manual missing from the program gets a clear message.
// Returns whether help was shown.
namespace HelpSystem {

// The folder of the manual's pages and of the table that says which page a window or help
// context opens ("contexts.txt").
QString ManualFolder();

bool Show(int command, int data, const QString& helpFile = {});
bool ShowContext(int context, const QString& helpFile = {});
bool ShowContents(const QString& helpFile = {});
bool ShowKeyword(const QString& keyword, const QString& helpFile = {});
// The help of the window that holds `where` (its control's help context first).
bool ShowFor(const QWidget* where, int context = 0);

// The page help opens for the control (its window's class and help context); the contents page
// when neither is in the table.
QString PageFor(const QWidget* where, int context);
QString PageForContext(int context);
QString ContentsPage();

// The viewer now open, null when none.
THelpViewer* Viewer();

// Called with every event the application delivered: a plain F1 that no window answered
// itself opens the help of the window where it was pressed.
void AnswerUnhandledKey(QObject* receiver, QEvent* event);

// The help context of a control: its own "helpContext" property, else its parent's within the
// window, else `fallback`.
int ContextOf(const QWidget* widget, int fallback);

}  // namespace HelpSystem
