#pragma once

class QApplication;

// The program's settings fixed before start-up: the program key and the news file name.
// Runs once per process, however often it is called.
void InitMainUnit();

// The entry sequence: names the application, loads the resource library, shows the logo
// while the main window and the data module are created, runs the message loop unless no
// database got connected, and frees the library. Returns the program's exit code: 1 when the
// library or a start-up picture cannot be loaded.
int RunProgram(QApplication& app);
