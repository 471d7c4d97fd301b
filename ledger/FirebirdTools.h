#pragma once

#include <QString>
#include <QStringList>

// Firebird's own command-line tools (gfix, gbak, from firebird3.0-utils) run for the ledger's
// maintenance and upgrades.
namespace FirebirdTools {

// Runs `program` with `arguments`; the login goes through the environment (ISC_USER,
// ISC_PASSWORD), never the command line. Raises ELedgerError with `failure`, a colon and the
// engine's reason (through the message file) when it fails, Exception when it is not installed.
void Run(const QString& program, const QStringList& arguments, const QString& user,
         const QString& password, const QString& failure);

}  // namespace FirebirdTools
