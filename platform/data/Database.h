#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/data/DataErrors.h"

// What a database tells the data sets opened on it.
class DatabaseClient {
public:
    virtual ~DatabaseClient() = default;
    // The connection is about to close: close yourself.
    virtual void DatabaseClosing() = 0;
};

// One entry of a server error: what the engine reported, in the original's terms.
struct TDBError {
    QString Message;
    int ErrorCode = 0;    // the engine's own code (isc_...), 0 when unknown
    int Category = 0;     // ErrorCode / 256 for engine codes
    int SubCode = 0;      // ErrorCode % 256
    int NativeError = 0;  // the SQL code the server reports (-803, -530, ...)
    int SqlCode = 0;  // the SQL code of the whole error, where NativeError is Firebird's own code
};

// An error the database server reported: a stack of entries, the first the most general.
class EDBEngineError : public EDatabaseError {
public:
    explicit EDBEngineError(QList<TDBError> errors);
    const char* className() const override { return "EDBEngineError"; }
    const QList<TDBError>& Errors() const { return errors_; }
    int ErrorCount() const { return int(errors_.size()); }

    // Builds the error from what the Qt driver reported: one entry per message of the server's
    // status, most general first, each kept whole though the driver joins them with " - " and
    // some contain it themselves, each with the SQL code the server gave. message() is those
    // messages one per line - the text the message file (framework/db/ServerMessages.h) translates.
    static EDBEngineError FromSqlError(const QSqlError& error);
    // Raises the query's error, if it has one: for data sets after a failed prepare/exec/next.
    static void Check(const QSqlQuery& query);
    // Raises the connection's last error, if it has one.
    static void Check(const QSqlDatabase& database);

private:
    QList<TDBError> errors_;
};

// A connection to a ledger database (the data module's "Vesk"): by profile, user and password;
// an embedded file or host[/port]:/path; UTF8; the accountants' role. Transactions are explicit:
// without one, every post runs in a short transaction of its own.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // The profile ("alias") the connection is made with, and its parameters.
    QString AliasName() const { return aliasName_; }
    void SetAliasName(const QString& name) { aliasName_ = name; }
    // Parameters such as "USER NAME=dbadmin", "SERVER NAME=...", "ROLE NAME=..." set here; Open
    // lays them over the profile's (these win). Never a password (that is given to Open only).
    QStringList Params() const { return params_; }
    // Raises EDatabaseError for a malformed line or a password parameter, keeping the old ones.
    void SetParams(const QStringList& params);
    QString Param(const QString& key) const;

    // Where "SERVER NAME" points: an embedded file ("/var/lib/vesk/ledger.fdb", no host) or a
    // server ("host:/path", "host/3051:/path").
    struct ServerName {
        QString Host;   // empty for an embedded file
        int Port = -1;  // -1: the server's default
        QString Path;
    };
    // Raises EDatabaseError for a text that is neither.
    static ServerName ParseServerName(const QString& text);

    // Connects with the profile named by AliasName (Profiles::Find), or, when the parameters
    // name a "SERVER NAME" themselves, with those. Raises EDBEngineError when the server
    // refuses, EDatabaseError when the profile is missing. Runs AfterConnect, and closes the
    // connection again when that fails (passing its error on). Does nothing when connected.
    // The user logs in with the role VESK_USER (SYSDBA with none) unless "ROLE NAME" says
    // otherwise; an empty "ROLE NAME=" logs in without a role. The password goes to the driver
    // for this connect and is kept nowhere.
    void Open(const QString& userName, const QString& password);
    // Tells every registered data set to close, rolls back an open transaction and closes the
    // connection; it closes even when a data set fails, then passes the first failure on.
    void Close();
    bool Connected() const;
    QString UserName() const { return userName_; }
    // The database file or host:/path connected to.
    QString DatabaseName() const { return databaseName_; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // The most bytes a character of the connection's character set (UTF8) takes: the driver
    // describes the columns of a result by their length in bytes.
    int CharacterBytes() const;

    // The Qt connection behind this database; valid while connected.
    QSqlDatabase Connection() const;
    QString ConnectionName() const { return connectionName_; }

    // Raised after every successful connect; an exception from it fails the connect.
    std::function<void(Database&)> AfterConnect;

    // Data sets register themselves so that closing the database closes them.
    void RegisterClient(DatabaseClient* client);
    void UnregisterClient(DatabaseClient* client);
    QList<DatabaseClient*> Clients() const { return clients_; }

private:
    QString aliasName_;
    QStringList params_;
    QString connectionName_;
    QString userName_;
    QString databaseName_;
    bool inTransaction_ = false;
    QList<DatabaseClient*> clients_;
};
