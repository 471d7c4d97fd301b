#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QTemporaryDir;

// Test ledgers: an empty ledger is created from ledger/sql once per test program and copied
// for every test, so each test starts from the same database.
namespace TestLedger {

// Copies the empty ledger into `dir` under `name` and returns the file path.
QString FreshCopy(const QTemporaryDir& dir, const QString& name = QStringLiteral("ledger.fdb"));

// Opens an embedded connection to the file (UTF8). Fails the test when it cannot.
QSqlDatabase Open(const QString& path, const QString& connectionName);
// Closes the connection and forgets it; `db` becomes invalid.
void Close(QSqlDatabase& db);

// Runs one statement with positional parameters and commits; returns the error text or "".
QString Exec(QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
// The first column of the first row, or an invalid QVariant.
QVariant Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// Counts, on the server, the statements every other connection sends from now on: the driver
// runs each statement outside an explicit transaction in a transaction of its own, and a
// database trigger counts those as they start (on a sequence, which no rollback undoes).
// Returns false (with a warning) when it cannot be set up.
bool CountStatements(QSqlDatabase& db);
// The number counted so far.
int StatementsCounted(QSqlDatabase& db);

}  // namespace TestLedger
