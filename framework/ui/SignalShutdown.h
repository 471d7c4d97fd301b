#pragma once

#include <QString>
#include <functional>

// The end of a session (a logout, a shutdown: SIGTERM; a closed terminal: SIGHUP) ends the
// program as closing its main window does. The signal only writes a byte into a socket pair;
// the message loop reads it and runs the request there, between two events, so that nothing
// the program is doing is cut in half.
namespace SignalShutdown {

// What to do on the signal; `force` is true from the second signal on (the first one was not
// obeyed: a user kept a card open), and whenever no user can answer a question.
using Request = std::function<void(bool force)>;

// Installs the handlers (once; a later call replaces the request). Returns why they could not
// be installed, empty when they are.
QString Install(Request request);

// How many signals arrived since the installation.
int Received();

// Whether a user can answer the program's questions: false on the offscreen and minimal
// platforms, where nobody sees them.
bool UserCanAnswer();

// Closes the modal windows from the top one down, each as its Cancel (or its window's close
// button) would: with its question about unsaved input when `ask`, else cancelled without
// one. Returns false when a window stayed open (the user kept it).
bool CloseModalWindows(bool ask);

}  // namespace SignalShutdown
