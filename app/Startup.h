#pragma once

class QApplication;

// The program's settings fixed before start-up: the program key and the news file name.
// Runs once per process, however often it is called.
void InitMainUnit();

// Shows what the settings store tells the user (a damaged settings file set aside) in a
// message box: at once during start-up, from the message loop while it runs, so that the box
// never opens inside the code that happened to read the settings.
void ShowSettingsNotices();

// The entry sequence: names the application, checks the settings file, loads the resource
// library, shows the logo while the main window and the data module are created, runs the
// message loop unless no database got connected (or a session's end came first), and frees the
// library. Returns the program's exit code: 1 when the library or a start-up picture cannot be
// loaded.
int RunProgram(QApplication& app);

// What a session's end (SIGTERM, SIGHUP) does: closes the modal windows from the top, asking
// about unsaved input unless `force`, then the main window. Installed by RunProgram.
void EndOnSignal(bool force);
