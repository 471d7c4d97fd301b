#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Structure update scripts ("*.rSql") and the version row R_VERSION.
//
// A script is isql text: statements end with ";" (or the terminator chosen by "SET TERM"),
// comments are "-- ..." and "/* ... */", and "COMMIT" lines and isql settings ("SET AUTODDL",
// "SET NAMES", "SET SQL DIALECT", ...) are allowed and skipped. The script names the version
// it brings the database to in a comment of its own, either a line
//     -- VERSION 1.1.16
// or
//     /* VERSION 1.1.16 */
//
// Applying: COUNTER is set to the number of statements first (a move to the next version is
// under way), then every statement runs in a transaction of its own that also lowers COUNTER
// to the number still to run; the last one sets VERSION to the new version and COUNTER to 0.
// A failing statement stops the upgrade: COUNTER stays above zero and tells how many
// statements, the failing one included, have not been applied.
namespace ScriptUpgrade {

struct Script {
    QString version;
    QStringList statements;
};

// Raises Exception when the script names no version or uses a command that cannot run here.
Script Parse(const QString& text);
Script ReadFile(const QString& fileName);

struct Result {
    QString oldVersion;
    QString newVersion;
    int statements = 0;
};

// `log` hears every statement before it runs (number from 1, text).
Result Apply(const QString& database, const QString& user, const QString& password,
             const Script& script, const std::function<void(int, const QString&)>& log = {});

}  // namespace ScriptUpgrade
