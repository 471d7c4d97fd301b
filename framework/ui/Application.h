#pragma once

#include <QString>
#include <functional>

// Program-wide application settings that the original toolkit kept on its application
// object: the title shown on message boxes, the help file, and the hint that the main window
// shows in its status bar.
namespace Application {

QString Title();
void SetTitle(const QString& title);

QString HelpFile();
void SetHelpFile(const QString& fileName);

QString Hint();
// Sets the hint and runs the hint handler, when there is one.
void SetHint(const QString& hint);
bool HasHintHandler();
// An empty function removes the handler.
void SetHintHandler(std::function<void()> handler);

// Folder holding the program and its help files and libraries.
QString ProgramDir();

// Loads Qt's own Russian texts (file and print dialogs, the edit pop-up menus, the MDI
// window's system menu) from Qt's translations folder, once. Returns why they could not be
// loaded (also logged), empty when they are in place: the program then works with Qt's English
// texts.
QString InstallQtTranslations();

}  // namespace Application
