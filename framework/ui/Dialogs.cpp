/*
 * Shows message boxes, modal dialogs and beeps, or hands each to a replaceable responder when one
 * is set. The three responders live for the whole program and are looked up at each call, so
 * setting one affects the next call. A message box is built from its flags: the low bits pick the
 * buttons, the next group the icon, and the higher ones the default button and an extra button.
 */
#include "framework/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A local static is built on first use, so a responder can be set even while other globals are
// being initialised. It starts empty, which means the real box is shown.
DialogSeam::MessageBoxResponder& messageBoxResponder() {
    static DialogSeam::MessageBoxResponder r;
    return r;
}
DialogSeam::BeepResponder& beepResponder() {
    static DialogSeam::BeepResponder r;
    return r;
}
DialogSeam::ModalResponder& modalResponder() {
    static DialogSeam::ModalResponder r;
    return r;
}

struct ButtonSpec {
    int result;
    const char* text;
    QMessageBox::ButtonRole role;
};

// The low four bits hold one number and not separate flags; an unlisted value gets a single OK.
// The order of the list matters, since the default and Escape buttons are chosen by index.
QList<ButtonSpec> buttonsFor(unsigned flags) {
    switch (flags & 0xF) {
        case MB_OKCANCEL:
            return {{mrOk, "OK", QMessageBox::AcceptRole},
                    {mrCancel, "Отмена", QMessageBox::RejectRole}};
        case MB_ABORTRETRYIGNORE:
            return {{mrAbort, "&Прервать", QMessageBox::RejectRole},
                    {mrRetry, "&Повторить", QMessageBox::AcceptRole},
                    {mrIgnore, "П&ропустить", QMessageBox::AcceptRole}};
        case MB_YESNOCANCEL:
            return {{mrYes, "&Да", QMessageBox::YesRole},
                    {mrNo, "&Нет", QMessageBox::NoRole},
                    {mrCancel, "Отмена", QMessageBox::RejectRole}};
        case MB_YESNO:
            return {{mrYes, "&Да", QMessageBox::YesRole}, {mrNo, "&Нет", QMessageBox::NoRole}};
        case MB_RETRYCANCEL:
            return {{mrRetry, "&Повторить", QMessageBox::AcceptRole},
                    {mrCancel, "Отмена", QMessageBox::RejectRole}};
        default:
            return {{mrOk, "OK", QMessageBox::AcceptRole}};
    }
}

QMessageBox::Icon iconFor(unsigned flags) {
    // Compared as a whole because the values share bits: the warning 0x30 contains both 0x10 and
    // 0x20.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}
}  // namespace

namespace DialogSeam {

// Passing an empty function brings the real box back.
void SetMessageBoxResponder(MessageBoxResponder responder) {
    messageBoxResponder() = std::move(responder);
}
void SetModalResponder(ModalResponder responder) {
    modalResponder() = std::move(responder);
}
void SetBeepResponder(BeepResponder responder) {
    beepResponder() = std::move(responder);
}

void MessageBeep(unsigned sound) {
    if (beepResponder()) {
        beepResponder()(sound);
        return;
    }
    // The platform has one sound for all of them.
    QApplication::beep();
}

int MessageBox(const QString& text, const QString& caption, unsigned flags) {
    if (messageBoxResponder()) {
        return messageBoxResponder()(MessageBoxRequest{text, caption, flags});
    }
    QMessageBox box(iconFor(flags), caption, QString(text).replace(QLatin1String("\r\n"), "\n"));
    QList<ButtonSpec> specs = buttonsFor(flags);
    if (flags & MB_WHYBUTTON) {
        specs.append({mrWhy, "&Почему?", QMessageBox::ActionRole});
    }
    // Kept in the same order as specs, so that an index found in one list is valid in the other.
    QList<QPushButton*> buttons;
    for (const ButtonSpec& spec : specs) {
        buttons << box.addButton(QString::fromUtf8(spec.text), spec.role);
    }
    const int defaultIndex = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[defaultIndex]);
    // Escape gives Cancel when there is one, else the last button, as the system box does.
    int escapeIndex = int(buttons.size()) - ((flags & MB_WHYBUTTON) ? 2 : 1);
    for (int i = 0; i < specs.size(); ++i) {
        if (specs[i].result == mrCancel) {
            escapeIndex = i;
        }
    }
    box.setEscapeButton(buttons[escapeIndex]);
    box.exec();
    for (int i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return specs[i].result;
        }
    }
    // Reached when no listed button was clicked; the answer is then the same as for Escape.
    return specs[escapeIndex].result;
}

int ExecModal(QDialog& dialog) {
    if (modalResponder()) {
        const int result = modalResponder()(dialog);
        // Leaves dialog.result() as it would be after a real run. setResult emits no accepted or
        // rejected signal, so handlers of those do not run here.
        dialog.setResult(result);
        return result;
    }
    return dialog.exec();
}

}  // namespace DialogSeam
