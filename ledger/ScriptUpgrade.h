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
// The version is numbers separated by dots; it must be higher than the ledger's.
//
// Applying: every statement runs in a transaction of its own that also sets COUNTER to the
// number of statements still to run; the last one sets VERSION to the new version and COUNTER
// to 0, so VERSION changes only when every statement is done. A failing statement stops the
// upgrade with nothing of it applied: COUNTER tells how many statements, the failing one
// included, are still to run, and running the corrected script again resumes there.
//
// Where the version row has a CATALOGUE column, each statement also commits the fingerprint of
// the catalogue it leaves (LedgerCatalogue). A run that died (no refusal told the administrator
// to change anything) is resumed only while the catalogue still has that fingerprint and none of
// the faults a command killed while it committed leaves; otherwise it stops before any statement
// with the advice to restore the copy made before the move.
namespace ScriptUpgrade {

// The kind of database the scripts update (R_VERSION.DBCODE, case ignored).
inline const QString LedgerCode = QStringLiteral("vesk");
// R_VERSION.VERSION holds at most this many characters.
constexpr int MaxVersionLength = 20;

struct Script {
    QString version;
    QStringList statements;
};

// Raises Exception when the script names no version (or not numbers separated by dots), or
// uses a command that cannot run here.
Script Parse(const QString& text);
Script ReadFile(const QString& fileName);

// Numbers separated by dots, each of at most 9 digits, at most MaxVersionLength characters.
bool IsVersion(const QString& text);
// Compares two versions number by number (a missing number counts as 0): -1, 0 or 1.
int CompareVersions(const QString& a, const QString& b);

struct Result {
    QString oldVersion;
    QString newVersion;
    int statements = 0;
    int first = 1;         // the statement the run began with
    bool resumed = false;  // a move begun earlier goes on
    // The copy of the ledger made before the first command (gbak; on a server the path is the
    // server's); empty when the run resumed a move begun earlier.
    QString backup;
};

// Refuses a database of another kind, a script whose version is not higher than the ledger's,
// and a move under way with more statements left than the script has. A move that begins
// (not one resumed) first copies the ledger with gbak (Result::backup) and does not start when
// the copy fails. `started` hears the plan before the first statement runs, `log` every statement
// before it runs (number from 1, text).
Result Apply(const QString& database, const QString& user, const QString& password,
             const Script& script, const std::function<void(const Result&)>& started = {},
             const std::function<void(int, const QString&)>& log = {});

}  // namespace ScriptUpgrade
