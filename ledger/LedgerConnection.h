#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// A plain Qt connection to a ledger for the tools: an embedded file or host[/port]:/path, UTF8.
// The connection closes and is forgotten when the object goes.
class LedgerConnection {
public:
    // Opens the database; raises Exception with the server's text when it cannot.
    explicit LedgerConnection(const QString& database,
                              const QString& user = QStringLiteral("SYSDBA"),
                              const QString& password = QString());
    ~LedgerConnection();
    LedgerConnection(const LedgerConnection&) = delete;
    LedgerConnection& operator=(const LedgerConnection&) = delete;

    QSqlDatabase& db() { return db_; }

    void Begin();
    void Commit();
    void Rollback();

    // Runs a statement as written: no placeholders are parsed, so PSQL variables (":X") stay
    // as they are. Raises Exception naming the statement's purpose when it fails.
    void Run(const QString& sql, const QString& what = QString());
    // A prepared statement with positional parameters; raises Exception when it fails.
    QSqlQuery Prepare(const QString& sql);
    // The first column of the first row of a query with positional parameters.
    QVariant Scalar(const QString& sql, const QVariantList& params = {});

private:
    QSqlDatabase db_;
    QString name_;
};

// Runs a prepared query with the given values bound in order; raises Exception with the
// server's text when it fails.
void ExecBound(QSqlQuery& query, const QVariantList& values);
