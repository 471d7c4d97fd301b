#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "framework/ui/Dialogs.h"
#include "platform/resources/Resources.h"

class QDialog;
class TrPasswordDlg;

// What the tests of the main windows share.
namespace AppTest {

// Answers message boxes and modal dialogs while it lives and keeps what they showed: every
// message box, the class of every modal dialog, and the message of every error report the
// application's error handler opened (the report is closed with OK).
class Answers {
public:
    Answers();
    ~Answers();
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    // The answer to a message box; OK without one.
    std::function<int(const DialogSeam::MessageBoxRequest&)> box;
    // The answer to any other modal dialog; cancel without one.
    std::function<int(QDialog&)> dialog;

    QList<DialogSeam::MessageBoxRequest> boxes;
    QStringList dialogs;
    QStringList reports;
    // The details of each report.
    QStringList details;
};

// What the program sets before its main window exists: the program's folder (the build's),
// the program key, the resource library (its handle returned, to be freed at the end); and only
// the profiles of each test's own settings folder.
ModuleHandle StartProgramTests();

// Writes the file anew with the bytes; false when it cannot.
bool WriteFile(const QString& path, const QByteArray& bytes);

// Saves the connection profile `name` of the embedded ledger file (user SYSDBA).
void SaveProfile(const QString& name, const QString& ledger);

// Fills the login dialog with the profile and the password and presses OK; returns the
// dialog's result.
int LogIn(TrPasswordDlg& dialog, const QString& profile, const QString& password);

}  // namespace AppTest
