#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// Qt's own code is not exception-safe, so no exception may unwind through it. Every handler
// of a user-interface event runs its body through Guarded(), which hands a failure to the one
// application error handler; the silent abort is dropped there.
namespace ErrorReporting {

// Receives every exception that a guarded handler did not catch. Until the application's
// error handler is installed, a plain message box with the exception's text is shown.
using Handler = std::function<void(const std::exception&)>;
void SetHandler(Handler handler);
void Report(const std::exception& error);

}  // namespace ErrorReporting

template <class Body>
void Guarded(Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ErrorReporting::Report(e);
    }
}

// The application object: its notify() is only the last backstop for an exception that
// escaped a handler without a guard.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
