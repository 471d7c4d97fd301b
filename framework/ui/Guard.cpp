/*
 * Brings exceptions from the user interface to one place, Report, which passes them to the
 * installed handler or, without one, shows a message box.
 */
#include "framework/ui/Guard.h"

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

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorReporting::Report(e);
    }
    // An event whose delivery threw counts as not handled.
    return false;
}
