#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Message box flags and results, in the values the windows were written with.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    // One more button, «Почему?», after the others: the caller explains and asks again.
    MB_WHYBUTTON = 0x10000,
};
enum DialogResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    // «Почему?» of MB_WHYBUTTON.
    mrWhy = 20,
};
// IDOK... of the message box are the same numbers.
constexpr int IDOK = mrOk, IDCANCEL = mrCancel, IDABORT = mrAbort, IDRETRY = mrRetry,
              IDIGNORE = mrIgnore, IDYES = mrYes, IDNO = mrNo, IDWHY = mrWhy;

// The one seam through which every message box and modal dialog of the program is shown, so
// that tests can answer them. Without a responder the real box or dialog is shown.
namespace DialogSeam {

struct MessageBoxRequest {
    QString text;
    QString caption;
    unsigned flags = 0;
};

// Answers a message box with one of the results above.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
// Answers a modal dialog: may change its controls, and returns its modal result. The
// dialog is not shown.
using ModalResponder = std::function<int(QDialog&)>;

// Hears a system sound instead of the speaker: MB_OK for the plain beep, or the sound of a
// message box icon (MB_ICONQUESTION ...).
using BeepResponder = std::function<void(unsigned sound)>;

void SetMessageBoxResponder(MessageBoxResponder responder);
void SetBeepResponder(BeepResponder responder);
void SetModalResponder(ModalResponder responder);

int MessageBox(const QString& text, const QString& caption, unsigned flags);
// Runs the dialog's modal loop (or the responder) and returns the modal result.
int ExecModal(QDialog& dialog);
// Plays a system sound (or tells the responder): a control refusing a key, a question asked.
void MessageBeep(unsigned sound);

}  // namespace DialogSeam
