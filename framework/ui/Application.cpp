/*
 * Keeps the program-wide title, help file and hint in one shared state that free functions read
 * and write.
 */
#include "framework/ui/Application.h"

#include <QCoreApplication>

#include "platform/core/ProgramDir.h"

namespace {
struct State {
    QString title;
    QString helpFile;
    QString hint;
    std::function<void()> hintHandler;
};
State& state() {
    // Built on first use, so other static objects can call these functions during their own
    // construction.
    static State s;
    return s;
}
}  // namespace

namespace Application {

QString Title() {
    return state().title;
}
void SetTitle(const QString& title) {
    state().title = title;
    if (QCoreApplication::instance()) {
        QCoreApplication::setApplicationName(title);
    }
}

QString HelpFile() {
    return state().helpFile;
}
void SetHelpFile(const QString& fileName) {
    state().helpFile = fileName;
}

QString Hint() {
    return state().hint;
}
void SetHint(const QString& hint) {
    state().hint = hint;
    // The hint is stored first, so a handler that calls Hint() gets the new text. It runs even
    // when the text is unchanged.
    if (state().hintHandler) {
        state().hintHandler();
    }
}
bool HasHintHandler() {
    return static_cast<bool>(state().hintHandler);
}
void SetHintHandler(std::function<void()> handler) {
    state().hintHandler = std::move(handler);
}

QString ProgramDir() {
    // The leading colons pick the global function; without them this one would call itself.
    return ::ProgramDir();
}

}  // namespace Application
