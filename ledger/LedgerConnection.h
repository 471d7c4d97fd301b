#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "platform/core/Exceptions.h"

// A failed statement of the tools: the message is Russian (the message file's translation of
// the server's text); the server's own text and error code are kept for callers that decide by
// them.
class ELedgerError : public Exception {
public:
    ELedgerError(QString message, QString serverText, qint64 code = 0)
        : Exception(std::move(message)), serverText_(std::move(serverText)), code_(code) {}
    const char* className() const override { return "ELedgerError"; }
    const QString& serverText() const { return serverText_; }
    // The engine's error code (isc_lock_conflict...) when known, else 0.
    qint64 code() const { return code_; }

private:
    QString serverText_;
    qint64 code_;
};

// The user's text for a server's error text: the translation of the message file beside the
// program (errors.ini), or, when it has none, the server's text after a Russian lead.
QString ServerErrorText(const QString& serverText);
// The same for a driver error (its server text, else the driver's own).
QString DatabaseErrorText(const QSqlError& error);
// Raises ELedgerError "<what>: <the user's text of error>".
[[noreturn]] void RaiseDatabaseError(const QString& what, const QSqlError& error);

// A plain Qt connection to a ledger for the tools: an embedded file or host[/port]:/path, UTF8.
// The connection closes and is forgotten when the object goes. Every failure raises
// ELedgerError with a Russian message.
class LedgerConnection {
public:
    // Opens the database.
    explicit LedgerConnection(const QString& database,
                              const QString& user = QStringLiteral("SYSDBA"),
                              const QString& password = QString());
    ~LedgerConnection();
    LedgerConnection(const LedgerConnection&) = delete;
    LedgerConnection& operator=(const LedgerConnection&) = delete;

    QSqlDatabase& db() { return db_; }

    void Begin();
    // A commit that fails is rolled back and raises.
    void Commit();
    void Rollback();

    // Runs a statement as written: no placeholders are parsed, so PSQL variables (":X") stay
    // as they are. Raises naming the statement's purpose when it fails.
    void Run(const QString& sql, const QString& what = QString());
    // A prepared statement with positional parameters.
    QSqlQuery Prepare(const QString& sql);
    // The first column of the first row of a query with positional parameters (invalid when
    // there is no row).
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    // The first column (an integer) of the first row of a query, run in a transaction of its
    // own that does not wait for locks: a row another transaction holds fails at once
    // (ELedgerError with code isc_lock_conflict). Commits on success.
    qint64 ScalarNoWait(const QString& sql);

private:
    QSqlDatabase db_;
    QString name_;
};

// Runs a prepared query with the given values bound in order.
void ExecBound(QSqlQuery& query, const QVariantList& values);
// QSqlQuery::next() that raises when the fetch fails: the body of a selectable procedure runs
// in the fetch, so its errors arrive there.
bool FetchNext(QSqlQuery& query);
