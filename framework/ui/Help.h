#pragma once

#include <QString>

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

// The help system. Help files are looked up beside the program; a help file that is not
// there gets a clear message instead of a failure. Returns whether help was shown.
namespace HelpSystem {

// The application's help file (Application::HelpFile()) unless another is named.
bool Show(int command, int data, const QString& helpFile = {});
bool ShowContext(int context, const QString& helpFile = {});
bool ShowContents(const QString& helpFile = {});
bool ShowKeyword(const QString& keyword, const QString& helpFile = {});

// The full path of a help file name (beside the program).
QString HelpFilePath(const QString& helpFile);

// The help context of a control: its own "helpContext" property, else its parent's within the
// window, else `fallback`.
int ContextOf(const QWidget* widget, int fallback);

}  // namespace HelpSystem
