// vesk-admin: the administrators' tool of the ledger. "vesk-admin help" lists the commands.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "tools/admin/AdminCommands.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const int code = RunAdminCommand(arguments, out, err);
    out.flush();
    err.flush();
    return code;
}
