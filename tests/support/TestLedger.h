#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <optional>

#include "ledger/LedgerConnection.h"

class Database;
class QTemporaryDir;

// Test ledgers: an empty ledger is created from ledger/sql once per test program and copied
// for every test, so each test starts from the same database.
//
// With the environment variable VESK_TEST_SERVER=1 the copies are opened through a private
// Firebird server on the loopback interface (tests/support/FirebirdServer, started once per
// test program) instead of in-process: FreshCopy then names "127.0.0.1/<port>:<file>", and
// every connection below logs in as SYSDBA with that server's password.
namespace TestLedger {

// Whether the ledgers live on the loopback server (VESK_TEST_SERVER=1).
bool OnServer();

// Copies the empty ledger into `dir` under `name` and returns the name to connect to: the
// file's path, or on the server the server's name of that file.
QString FreshCopy(const QTemporaryDir& dir, const QString& name = QStringLiteral("ledger.fdb"));
// Copies the empty ledger to the file `path`, readable by its owner only; false when it cannot.
bool CopyTo(const QString& path);
// The name a connection opens `file` by: the path itself, or the server's name of it (a name
// that is one already stays as it is).
QString DatabaseName(const QString& file);
// The file behind a name FreshCopy gave.
QString FileOf(const QString& database);
// SYSDBA's password for FreshCopy's ledgers: empty in-process, the server's on the server.
QString Password();
// The password `user` logs in with: in-process the name is trusted and the password empty; on
// the server the user is created (or its password reset) through `admin`, a SYSDBA connection.
QString LoginOf(LedgerConnection& admin, const QString& user);

// Opens a connection (UTF8, SYSDBA) to a ledger of FreshCopy or a ledger file (on the server
// through it); posts wait `lockTimeout` seconds for a locked record. Fails the test program
// when it cannot.
LedgerConnection Open(const QString& database,
                      int lockTimeout = LedgerConnection::kDefaultLockTimeout);
// Closes the connection, rolling back what it left open.
void Close(LedgerConnection& db);
// Connects the data layer's database to a ledger of FreshCopy or a ledger file as SYSDBA, with
// "SERVER NAME" and `params`; raises what Database::Open raises.
void Connect(Database& db, const QString& database, const QStringList& params = {});

// Runs one statement with positional parameters (committed unless a transaction is open; a
// select read to its end); returns "" or the server's text of the error (after which an open
// transaction is rolled back).
QString Exec(LedgerConnection& db, const QString& sql, const QVariantList& params = {});
// Runs one statement like Exec; the error it raised, or none when it ran.
std::optional<ELedgerError> Refusal(LedgerConnection& db, const QString& sql,
                                    const QVariantList& params = {});
// The rows of a query, each its values (as LedgerQuery::Value gives them); raises ELedgerError.
QList<QVariantList> Select(LedgerConnection& db, const QString& sql,
                           const QVariantList& params = {});
// A value as the tests compare it: NULL as "null", money exact with its four decimals.
QString Text(const QVariant& value);
// The first column of the first row, or a null QVariant (no row, a NULL, or an error).
QVariant Scalar(LedgerConnection& db, const QString& sql, const QVariantList& params = {});

// Money read back as exact units of 0.0001 (NUMERIC and DECIMAL exactly, integers as whole
// roubles); NULL is 0.
qint64 Units(const QVariant& value);
// Money as the expected tables of the tests write it, exactly: "-12.5", "0", "1000000".
QString MoneyText(const QVariant& value);

// Counts, on the server, the statements every other connection sends from now on: the data
// layer runs each statement outside an explicit transaction in a transaction of its own, and a
// database trigger counts those as they start (on a sequence, which no rollback undoes).
// Returns false (with a warning) when it cannot be set up.
bool CountStatements(LedgerConnection& db);
// The number counted so far.
int StatementsCounted(LedgerConnection& db);

}  // namespace TestLedger
