#include "framework/ui/Guard.h"

#include "framework/ui/Application.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "platform/core/Exceptions.h"

#include "framework/ui/Dialogs.h"

namespace {
ErrorReporting::Handler& handler() {
    static ErrorReporting::Handler h;
    return h;
}
}  // namespace

namespace ErrorReporting {

void SetHandler(Handler h) {
    handler() = std::move(h);
}

void Report(const std::exception& error) {
    // Tested before the handler, so an installed handler never receives a silent abort.
    if (dynamic_cast<const EAbort*>(&error)) {
        return;
    }
    if (handler()) {
        handler()(error);
        return;
    }
    // The framework's exceptions carry a QString; the text of others is taken as local 8-bit.
    const auto* own = dynamic_cast<const Exception*>(&error);
    const QString text = own ? own->message() : QString::fromLocal8Bit(error.what());
    AppMessageBox(ExpandEscapes(text), MB_OK | MB_ICONERROR);
}

}  // namespace ErrorReporting

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's own dialogs and menus speak Russian as the program does; without the translations
    // the reason is logged and the program goes on.
    Application::InstallQtTranslations();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        const bool done = QApplication::notify(receiver, event);
        // F1 that no window answered itself opens the help at the page of the window where it
        // was pressed.
        HelpSystem::AnswerUnhandledKey(receiver, event);
        return done;
    } catch (const std::exception& e) {
        ErrorReporting::Report(e);
    }
    return false;
}
