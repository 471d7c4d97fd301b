#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "platform/data/DataErrors.h"
#include "platform/data/SqlRunner.h"
#include "platform/data/fb/FbClient.h"
#include "platform/data/fb/FbEvents.h"

class TSqlResult;

// What a database tells the data sets opened on it.
class DatabaseClient {
public:
    virtual ~DatabaseClient() = default;
    // The connection is about to close: close yourself.
    virtual void DatabaseClosing() = 0;
};

// A connection to a ledger database (the data module's "Vesk"): by profile, user and password;
// an embedded file or host[/port]:/path; UTF8; the accountants' role. Transactions are explicit:
// without one, every post runs in a short transaction of its own.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // The first connected database of the program, in the order they were created; null when
    // none is connected.
    static Database* FirstConnected();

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
    // otherwise; an empty "ROLE NAME=" logs in without a role. The password goes to the client
    // library for this connect and is kept nowhere. "LOCK TIMEOUT" (seconds, 0 to 600, default 5)
    // bounds how long a post waits for a record another workstation holds before it fails with the
    // lock-conflict codes (the message file turns them into "changed or locked by another user").
    void Open(const QString& userName, const QString& password);
    // Tells every registered data set to close, rolls back an open transaction and closes the
    // connection; it closes even when a data set fails, then passes the first failure on.
    void Close();
    bool Connected() const;
    QString UserName() const { return userName_; }
    // The database file or host:/path connected to.
    QString DatabaseName() const { return databaseName_; }

    // The database's own transaction: read committed, writes, waits for locks LockTimeout().
    // Without one, every read and every post runs in a short transaction of its own.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return session_->InTransaction(); }
    // The open transaction of StartTransaction, or null.
    fb::Transaction* CurrentTransaction() const { return session_->Transaction(); }
    int LockTimeout() const { return session_->LockTimeout(); }

    // Several reads that must agree (a report, the opening of the ledger's data sets) run in one
    // read-only snapshot: between StartReadSnapshot and EndReadSnapshot every read outside the
    // database's own transaction sees the database as it was at the first Start, never half of
    // a concurrent posting. Pairs nest; a read still open at the end keeps its snapshot until it
    // finishes. Close ends it too.
    void StartReadSnapshot();
    void EndReadSnapshot();
    bool InReadSnapshot() const { return session_->InReadSnapshot(); }
    // The snapshot reads share, or null.
    std::shared_ptr<fb::Transaction> ReadSnapshot() const { return session_->ReadSnapshot(); }
    static constexpr int kDefaultLockTimeout = TSqlSession::kDefaultLockTimeout;
    static constexpr int kMaxLockTimeout = TSqlSession::kMaxLockTimeout;

    // The most bytes a character of the connection's character set (UTF8) takes: the server
    // describes the columns of a result by their length in bytes.
    int CharacterBytes() const;

    // The client connection behind this database; raises EDatabaseError when not connected.
    fb::Connection& Connection() const;
    // Where it is connected (host, port, path, user, role); empty when not connected.
    fb::ConnectOptions ConnectedTo() const { return connectedTo_; }
    // What the statements of this database share: the connection, the transaction, the read
    // snapshot (the runner's session, see TSqlStatement).
    TSqlSession& Session() const { return *session_; }
    // Runs one statement in the database's transaction or a short one of its own (see
    // TSqlResult); for tools and tests that need a plain statement beside the data sets.
    // A Read goes into the read snapshot while one is open.
    TSqlResult Run(const QString& sql, const QVariantList& params = {},
                   TSqlAccess access = TSqlAccess::Write) const;

    // Database events (POST_EVENT in the ledger's triggers) listened to from every connect on:
    // each committed one arrives as EventPosted in this object's (the user-interface) thread,
    // whichever workstation posted it. Set before Open; a server that refuses to deliver them
    // fails the connect.
    void SetEventNames(const QStringList& names) { eventNames_ = names; }
    QStringList EventNames() const { return eventNames_; }

    // Asks the statement running on this connection in another thread (a search, a report) to
    // stop: it then fails with the server's "operation was cancelled". False when nothing runs.
    bool CancelOperation();

    // Raised after every successful connect; an exception from it fails the connect.
    std::function<void(Database&)> AfterConnect;

    // Data sets register themselves so that closing the database closes them.
    void RegisterClient(DatabaseClient* client);
    void UnregisterClient(DatabaseClient* client);
    QList<DatabaseClient*> Clients() const { return clients_; }

signals:
    void EventPosted(const QString& name, int count);

private:
    QString aliasName_;
    QStringList eventNames_;
    std::unique_ptr<fb::EventListener> events_;
    QStringList params_;
    // Apart, so that the statements' pointer to it holds while this object is const to them.
    std::unique_ptr<TSqlSession> session_ = std::make_unique<TSqlSession>();
    fb::ConnectOptions connectedTo_;
    QString userName_;
    QString databaseName_;
    QList<DatabaseClient*> clients_;
};
