/*
 * Runs a private Firebird server process and opens client connections to it. start() fills a root
 * folder with links, a copied security database and two configuration files, sets the SYSDBA
 * password through isql and hands over to launch(), which starts the process and polls its port.
 * Root folder, port, password and environment stay in the object, so crashAndRestart() needs only
 * launch() and must come after a start() that got that far. Steps that can fail return an error
 * text, empty on success, and the server's printed output gathers in one buffer for those texts.
 */
#include "tests/support/FirebirdServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include "ledger/Schema.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestLedger.h"

namespace {

// MissingReason() checks these three paths, so a machine with another layout gets a reason to skip
// instead of a failed start.
const QString kServer = QStringLiteral("/usr/sbin/firebird");
const QString kEngine = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString kSecurity = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");

// A port nobody listens on now, chosen by the system.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one it was.
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    // The socket is closed by now because the server has to bind this port itself. The value is
    // still 0 when bind() or getsockname() failed.
    return port;
}

// Makes one connection attempt and closes it at once. A refusal is the normal answer while the
// server is still starting, so launch() calls this in a loop.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// A short write counts as a failure too. The file is closed on return, so its content is complete
// before isql or the server reads it.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace

FirebirdServer::FirebirdServer() {
    // With stderr merged into stdout, the single readAll() in output() also catches the server's
    // error messages.
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

FirebirdServer::~FirebirdServer() {
    stop();
}

int FirebirdServer::FreePort() {
    return freeLoopbackPort();
}

QString FirebirdServer::MissingReason() {
    if (!QFileInfo(kServer).isExecutable()) {
        return QStringLiteral("the Firebird server %1 is not installed").arg(kServer);
    }
    if (!QFileInfo(kEngine).isDir() || !QFileInfo(kSecurity).isReadable()) {
        return QStringLiteral("the Firebird engine folder or security database is missing");
    }
    // IsqlProgram() is called only for its exception: the message becomes the reason, and the
    // result is not needed here.
    try {
        LedgerSchema::IsqlProgram();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

// start() creates this folder; before that the path names nothing on disk.
QString FirebirdServer::dataFolder() const {
    return root_.filePath(QStringLiteral("data"));
}

QString FirebirdServer::databaseName(const QString& path) const {
    return QStringLiteral("%1/%2:%3").arg(host()).arg(port_).arg(path);
}

QString FirebirdServer::copyLedger(const QString& fileName) const {
    const QString path = QDir(dataFolder()).filePath(fileName);
    return TestLedger::CopyTo(path) ? path : QString();
}

LedgerConnection FirebirdServer::connect(const QString& path, const QString& user,
                                         const QString& password) const {
    // Only ledger errors turn into a warning and an unconnected object; other exceptions reach the
    // test. The caller has to check the connection before using it.
    try {
        return LedgerConnection(databaseName(path), user, password);
    } catch (const ELedgerError& e) {
        qWarning("cannot connect %s to %s: %s", qPrintable(user), qPrintable(path), e.what());
        return LedgerConnection();
    }
}

bool FirebirdServer::running() const {
    return process_.state() != QProcess::NotRunning;
}

// readAll() empties the process's buffer, so each call appends only what is new, and output_ keeps
// the log of earlier runs across a restart.
QString FirebirdServer::output() {
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

QString FirebirdServer::start() {
    const QString missing = MissingReason();
    if (!missing.isEmpty()) {
        return missing;
    }
    if (!root_.isValid()) {
        return QStringLiteral("no temporary folder for the server");
    }
    const QDir root(root_.path());
    // Names the installation does not have are skipped, and links already present are kept, so
    // start() can run again on the same root folder.
    for (const char* name :
         {"UDF", "intl", "lib", "plugins", "firebird.msg", "plugins.conf", "fbtrace.conf"}) {
        const QString target = kEngine + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(target) && !QFileInfo::exists(root.filePath(QLatin1String(name))) &&
            !QFile::link(target, root.filePath(QLatin1String(name)))) {
            return QStringLiteral("cannot link %1").arg(target);
        }
    }
    const QString security = root.filePath(QStringLiteral("security3.fdb"));
    // QFile::copy() does not overwrite, so a copy from an earlier start() has to go first.
    QFile::remove(security);
    if (!QFile::copy(kSecurity, security)) {
        return QStringLiteral("cannot copy the security database");
    }
    // The copy can carry over the installed file's permissions, but isql must write the new
    // password into it.
    QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
    root.mkpath(QStringLiteral("data"));

    port_ = freeLoopbackPort();
    if (port_ == 0) {
        return QStringLiteral("no free loopback port");
    }
    // Only the loopback interface: a test server must not be reachable from the network.
    if (!writeFile(root.filePath(QStringLiteral("firebird.conf")),
                   QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                                  "SecurityDatabase = %2\n")
                       .arg(port_)
                       .arg(security)
                       .toUtf8()) ||
        !writeFile(root.filePath(QStringLiteral("databases.conf")),
                   QStringLiteral("security.db = %1\n").arg(security).toUtf8())) {
        return QStringLiteral("cannot write the server configuration");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The server and its isql use their own configuration, security database and lock folder,
    // so they never share a file with the embedded engines of other tests.
    environment.insert(QStringLiteral("FIREBIRD"), root_.path());
    root.mkpath(QStringLiteral("lock"));
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), root.filePath(QStringLiteral("lock")));
    // The Firebird client tools take these variables as default credentials. Since isql gets only
    // a user name below, a password from the caller's environment would otherwise be used.
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));

    // The number is 0 to 999999 without padding, so 42 gives "t42". Letters and digits alone need
    // no escaping in the quoted SQL below.
    password_ = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate() % 1000000);
    // isql opens the system's security database too, and is refused it ("incompatible engine
    // instance") while another program's engine has it open; that passes, so it is retried.
    QString failure;
    // Up to 40 attempts with a pause of 250 ms after each failed one, so the pauses add up to 10
    // seconds at most.
    for (int attempt = 0; attempt < 40; ++attempt) {
        QProcess isql;
        isql.setProcessEnvironment(environment);
        isql.setProcessChannelMode(QProcess::MergedChannels);
        // The database is named by its plain path, without a host, so isql opens it with the
        // embedded engine; the server is not running yet.
        isql.start(LedgerSchema::IsqlProgram(), {QStringLiteral("-q"), QStringLiteral("-user"),
                                                 QStringLiteral("SYSDBA"), security});
        if (!isql.waitForStarted(10000)) {
            return QStringLiteral("cannot start isql");
        }
        isql.write(QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp;\n"
                                  "commit;\nquit;\n")
                       .arg(password_)
                       .toUtf8());
        // The end of input lets isql finish once it has read the script.
        isql.closeWriteChannel();
        const bool finished = isql.waitForFinished(30000);
        const QString output = QString::fromLocal8Bit(isql.readAll());
        // The printed text is searched as well as the exit code, so an SQL error shown by isql
        // counts as a failed attempt.
        if (finished && isql.exitCode() == 0 && !output.contains(QLatin1String("SQLSTATE"))) {
            // Drops the text of earlier failed attempts, which would otherwise be reported after a
            // success.
            failure.clear();
            break;
        }
        // An isql that hangs is killed before the next attempt opens the same security database.
        if (!finished) {
            isql.kill();
            isql.waitForFinished(1000);
        }
        failure = output;
        QThread::msleep(250);
    }
    if (!failure.isEmpty()) {
        return QStringLiteral("cannot set the SYSDBA password: %1").arg(failure);
    }

    process_.setProcessEnvironment(environment);
    return launch();
}

QString FirebirdServer::crashAndRestart() {
    if (running()) {
        // SIGKILL leaves the server no chance to close its databases, which is the point of the
        // simulated crash.
        process_.kill();
        process_.waitForFinished(10000);
    }
    // Collects what the killed process printed before the same QProcess is started again.
    output();
    return launch();
}

QString FirebirdServer::launch() {
    process_.setWorkingDirectory(root_.path());
    // A test program that aborts runs no destructor: the server then ends with it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(kServer, {});
    if (!process_.waitForStarted(10000)) {
        return QStringLiteral("cannot start %1: %2").arg(kServer, process_.errorString());
    }
    // A started process does not listen at once, so the port is tried every 50 ms for up to 15
    // seconds. A server that has already exited ends the wait early.
    const QDeadlineTimer deadline(15000);
    while (!accepts(port_)) {
        if (!running() || deadline.hasExpired()) {
            // The log is read for the message first; stop() then ends a server that runs without
            // listening.
            const QString log = output();
            stop();
            return QStringLiteral("the server does not listen on port %1: %2").arg(port_).arg(log);
        }
        QThread::msleep(50);
    }
    return QString();
}

void FirebirdServer::stop() {
    if (!running()) {
        return;
    }
    // SIGTERM allows an orderly shutdown; SIGKILL follows only after 10 seconds without an exit.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    output();
}
