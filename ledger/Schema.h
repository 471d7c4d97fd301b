#pragma once

#include <QString>
#include <QStringList>

// Creating ledger databases from the scripts in ledger/sql, which are compiled into the program
// (":/program/SQL/<file>") so that the tools need nothing beside themselves.
namespace LedgerSchema {

// The script file names in the order they run.
QStringList ScriptNames();
// The text of one script.
QString ScriptText(const QString& name);

// Runs a script with Firebird's isql on an existing database (embedded file or host:/path);
// `user` and `password` matter only for a server. Raises Exception with isql's message (and
// the Russian reason) when a statement fails; the script stops at the first failure.
void RunScript(const QString& database, const QString& scriptText, const QString& user = {},
               const QString& password = {});

// Creates an empty ledger (the schema and the version row) at `database`: an embedded file
// path, or host:/path for a server. Raises Exception when the file exists or isql fails.
void CreateDatabase(const QString& database, const QString& user = {},
                    const QString& password = {});

// Creates a ledger ready for work without data: the schema, this program's module row (whose
// documents need it; no current period yet) and the usual account-number format (accounts of
// two digits with two-digit sub-accounts, off-balance accounts of three). Raises as
// CreateDatabase.
void CreateEmptyLedger(const QString& database, const QString& user = {},
                       const QString& password = {});

// The isql program of the Firebird utilities.
QString IsqlProgram();

}  // namespace LedgerSchema
