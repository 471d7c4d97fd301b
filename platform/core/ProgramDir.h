#pragma once

#include <QString>

// The folder of the program file: its resource library and help files are found there.
QString ProgramDir();
// Makes ProgramDir() answer another folder; an empty text restores the program's own.
// Tests use it to start the program without its library.
void SetProgramDir(const QString& dir);
