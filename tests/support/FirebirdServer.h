#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "ledger/LedgerConnection.h"

// A private Firebird server for tests that need real client connections: its own root folder
// (links to the installed engine, a copy of the security database, its own configuration),
// listening on a free port of the loopback interface only. The destructor stops it, so a test
// that fails half-way does not leave a server behind.
class FirebirdServer {
public:
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // A loopback port nobody listens on now (0 when none can be had).
    static int FreePort();
    // Empty when the server can run here, else why not (for QSKIP).
    static QString MissingReason();

    // Prepares the root folder, sets the SYSDBA password and starts the server; waits until it
    // accepts connections. Returns the error text, or "" on success.
    QString start();
    // Stops the server (nothing when it is not running).
    void stop();
    // Ends the server at once (SIGKILL), as a power cut would, and starts it again on the same
    // port, security database and data. Returns the error text, or "" on success.
    QString crashAndRestart();
    bool running() const;

    int port() const { return port_; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // A folder for databases the server opens (removed with the server).
    QString dataFolder() const;
    // Copies a fresh empty ledger (TestLedger) into the data folder, readable by its owner only;
    // the file's path, or "" when it cannot.
    QString copyLedger(const QString& fileName) const;
    // The connection name of a database file for the client: "127.0.0.1/<port>:<path>".
    QString databaseName(const QString& path) const;
    // Opens a client connection (UTF8; the role VESK_USER for users other than SYSDBA) to a
    // database file of this server; a failure is warned about and leaves it not connected.
    LedgerConnection connect(const QString& path, const QString& user,
                             const QString& password) const;
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return password_; }
    // The server's own output so far, for failure messages.
    QString output();

private:
    // Starts the prepared server and waits until it listens.
    QString launch();

    QTemporaryDir root_;
    QProcess process_;
    QString password_;
    int port_ = 0;
    QString output_;
};
