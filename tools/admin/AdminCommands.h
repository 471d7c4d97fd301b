#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of vesk-admin. `arguments` are the command line without the program name.
// Returns the exit code: 0 done, 1 the work failed, 2 the command line is wrong.
int RunAdminCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);
