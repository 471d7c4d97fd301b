/*
 * Turns an alias and "KEY=value" parameters into an attached server session and tells the
 * registered clients when that session ends. Open lays the object's own parameters over those of
 * the alias profile, derives server, user, role and lock timeout from the result, attaches a
 * connection and hands it to session_, which then serves the transaction calls and Connection().
 * Close goes the other way: clients first, then the event listener, then the session. The engine
 * error defined here keeps the text shown to the user apart from the server's own text and codes.
 */
#include "platform/data/Database.h"

#include <exception>

#include "platform/data/Profiles.h"
#include "platform/data/SqlResult.h"

namespace {

const QString kServerKey = QStringLiteral("SERVER NAME");
const QString kUserKey = QStringLiteral("USER NAME");
const QString kRoleKey = QStringLiteral("ROLE NAME");
const QString kLockTimeoutKey = QStringLiteral("LOCK TIMEOUT");
// Every accountant logs in with this role: the ledger's rights are granted to it, not to users.
const QString kLedgerRole = QStringLiteral("VESK_USER");
// The most bytes a character of the connection's character set (UTF8) takes.
constexpr int kCharacterSetBytes = 4;

// Splits at the first '='. A line without one, or with nothing before it, has an empty key, which
// SetParams refuses.
QString keyOf(const QString& line) {
    const int eq = line.indexOf('=');
    return eq > 0 ? line.left(eq).trimmed() : QString();
}

// The value of `key` in "KEY=value" lines (keys without regard to case); `found` tells an empty
// value from a missing one.
QString valueOf(const QStringList& params, const QString& key, bool* found = nullptr) {
    // The first line with the key wins.
    for (const QString& line : params) {
        if (keyOf(line).compare(key, Qt::CaseInsensitive) == 0) {
            if (found) {
                *found = true;
            }
            // The value is untrimmed and may itself contain '=': "SERVER NAME=srv:/a=b.fdb" gives
            // "srv:/a=b.fdb". Callers that need it trimmed do so themselves.
            return line.mid(line.indexOf('=') + 1);
        }
    }
    if (found) {
        *found = false;
    }
    return QString();
}

// The lines of `over` replace those of `into` with the same key; new keys are appended.
void mergeParams(QStringList& into, const QStringList& over) {
    for (const QString& line : over) {
        const QString key = keyOf(line);
        bool replaced = false;
        // A replaced line keeps its place. Lines appended earlier in this loop are searched too,
        // so of "A=1", "A=2" in `over` the later one remains.
        for (QString& existing : into) {
            if (keyOf(existing).compare(key, Qt::CaseInsensitive) == 0) {
                existing = line;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            into.append(line);
        }
    }
}

// Looks for the word anywhere in the key, so "USER PASSWORD" is caught as well as "PASSWORD".
bool isPasswordKey(const QString& key) {
    return key.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) ||
           key.contains(QStringLiteral("ПАРОЛЬ"), Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------- EDBEngineError

namespace {

QString joinMessages(const QList<TDBError>& errors, const QString& separator) {
    QStringList lines;
    for (const TDBError& e : errors) {
        lines.append(e.Message);
    }
    return lines.join(separator);
}
}  // namespace

// The base class reads `errors` before it is moved into errors_; the later members read errors_,
// so it has to be declared ahead of them. The codes come from the first entry, and an empty list
// gives empty texts and zero codes.
EDBEngineError::EDBEngineError(QList<TDBError> errors)
    : EDatabaseError(joinMessages(errors, QStringLiteral("\n"))),
      errors_(std::move(errors)),
      reason_(message()),
      serverText_(joinMessages(errors_, QStringLiteral(" - "))),
      code_(errors_.isEmpty() ? 0 : errors_.first().NativeError),
      sqlCode_(errors_.isEmpty() ? 0 : errors_.first().SqlCode) {}

EDBEngineError::EDBEngineError(QString message, QString serverText, qint64 code, int sqlCode)
    : EDatabaseError(message),
      reason_(std::move(message)),
      serverText_(std::move(serverText)),
      code_(code),
      sqlCode_(sqlCode) {}

// Changes only the displayed text; the reason, server text and codes stay those of the original
// error.
EDBEngineError EDBEngineError::WithMessage(const QString& message) const {
    EDBEngineError e(*this);
    e.setMessage(message);
    return e;
}

// Replaces the reason as well: "Save" and "no rights" display as "Save: no rights", while the
// reason alone is "no rights". An empty `what` leaves no stray colon.
EDBEngineError EDBEngineError::WithReason(const QString& what, const QString& reason) const {
    EDBEngineError e(*this);
    e.setMessage(what.isEmpty() ? reason : what + QStringLiteral(": ") + reason);
    e.reason_ = reason;
    return e;
}

// ---------------------------------------------------------------- Database

namespace {
// Every database object, in the order of creation (the user-interface thread only).
QList<Database*>& databases() {
    // Created on first use, so a Database constructed during static initialization still finds the
    // list ready.
    static QList<Database*> all;
    return all;
}
}  // namespace

Database::Database(QObject* parent) : QObject(parent) {
    databases().append(this);
}

Database* Database::FirstConnected() {
    for (Database* database : databases()) {
        if (database->Connected()) {
            return database;
        }
    }
    return nullptr;
}

Database::~Database() {
    // Leaves the list before closing, so a client told of the closing cannot get this object from
    // FirstConnected.
    databases().removeAll(this);
    try {
        Close();
    } catch (...) {
        // A data set that fails to close cannot stop the connection from going away.
    }
}

// Checks every line before storing any, so one bad line leaves the previous parameters in force.
// Open reads them; an existing connection is not affected.
void Database::SetParams(const QStringList& params) {
    for (const QString& line : params) {
        const QString key = keyOf(line);
        if (key.isEmpty() || line.contains('\n') || line.contains('\r')) {
            throw EDatabaseError(
                QStringLiteral("Неверный параметр подключения «%1»: ожидается «КЛЮЧ=значение»")
                    .arg(line));
        }
        if (isPasswordKey(key)) {
            throw EDatabaseError(QStringLiteral(
                "Пароль не хранится в параметрах подключения: он вводится при входе"));
        }
    }
    params_ = params;
}

QString Database::Param(const QString& key) const {
    return valueOf(params_, key);
}

// "srv/3051:/data/a.fdb" gives host srv, port 3051 and path /data/a.fdb. Without "/port" the port
// keeps its default, and text without a colon is wholly a path, with no host.
Database::ServerName Database::ParseServerName(const QString& text) {
    const QString name = text.trimmed();
    const auto bad = [&text] {
        return EDatabaseError(QStringLiteral("Неверное имя базы данных «%1»: ожидается путь к "
                                             "файлу базы данных или сервер[/порт]:/путь")
                                  .arg(text));
    };
    if (name.isEmpty()) {
        throw bad();
    }
    ServerName result;
    const int colon = name.indexOf(':');
    // An absolute path is a file even when a colon occurs in it.
    if (colon < 0 || name.startsWith('/')) {
        result.Path = name;
        return result;
    }
    QString host = name.left(colon).trimmed();
    result.Path = name.mid(colon + 1).trimmed();
    const int slash = host.indexOf('/');
    if (slash >= 0) {
        bool ok = false;
        // An empty port, as in "srv/:/data/a.fdb", fails the conversion and is refused too.
        result.Port = host.mid(slash + 1).trimmed().toInt(&ok);
        if (!ok || result.Port <= 0 || result.Port > 65535) {
            throw bad();
        }
        host = host.left(slash).trimmed();
    }
    if (host.isEmpty() || result.Path.isEmpty() || host.contains(' ')) {
        throw bad();
    }
    result.Host = host;
    return result;
}

// Does nothing when already connected, even if called with another user. Settings are checked
// before attaching, so a bad one fails without contacting the server.
void Database::Open(const QString& userName, const QString& password) {
    if (Connected()) {
        return;
    }
    QStringList params;
    // Parameters that name the database themselves need no profile (the data module keeps its
    // design-time alias even when a tool or a test connects it to a file).
    const bool ownServer = !valueOf(params_, kServerKey).trimmed().isEmpty();
    // Own parameters naming the server excuse only a missing profile. One that exists is still
    // read: its driver must be INTRBASE, and its other parameters count.
    if (!aliasName_.trimmed().isEmpty() && !(ownServer && !Profiles::Exists(aliasName_))) {
        if (!Profiles::Exists(aliasName_)) {
            throw EDatabaseError(
                QStringLiteral("Псевдоним базы данных %1 не найден").arg(aliasName_));
        }
        const TProfile profile = Profiles::Find(aliasName_);
        if (profile.Driver == u"STANDARD") {
            throw EDatabaseError(QStringLiteral("Псевдоним базы данных %1 описывает локальные "
                                                "таблицы (драйвер STANDARD): подключение к ним "
                                                "не поддерживается, нужен драйвер INTRBASE")
                                     .arg(aliasName_));
        }
        if (profile.Driver != u"INTRBASE") {
            throw EDatabaseError(
                QStringLiteral("Псевдоним базы данных %1: неизвестный драйвер %2, нужен INTRBASE")
                    .arg(aliasName_, profile.Driver));
        }
        params = profile.Params;
    }
    // An own line overrides the profile's even with an empty value, so "ROLE NAME=" cancels a role
    // set there.
    mergeParams(params, params_);

    const QString server = valueOf(params, kServerKey).trimmed();
    if (server.isEmpty()) {
        throw EDatabaseError(
            aliasName_.trimmed().isEmpty()
                ? QStringLiteral("Не задан псевдоним базы данных")
                : QStringLiteral("В псевдониме базы данных %1 не задан параметр SERVER NAME "
                                 "(файл базы данных или сервер:/путь)")
                      .arg(aliasName_));
    }
    const ServerName where = ParseServerName(server);
    const QString user =
        userName.trimmed().isEmpty() ? valueOf(params, kUserKey).trimmed() : userName.trimmed();
    bool roleGiven = false;
    QString role = valueOf(params, kRoleKey, &roleGiven).trimmed();
    // The default role applies only when no ROLE NAME line exists: user "anna" gets VESK_USER,
    // SYSDBA gets none, and an empty "ROLE NAME=" means no role for either.
    if (!roleGiven && user.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) != 0) {
        role = kLedgerRole;
    }
    int lockTimeout = kDefaultLockTimeout;
    const QString timeoutText = valueOf(params, kLockTimeoutKey).trimmed();
    if (!timeoutText.isEmpty()) {
        bool ok = false;
        lockTimeout = timeoutText.toInt(&ok);
        // Zero is accepted; an absent or blank value has already kept kDefaultLockTimeout.
        if (!ok || lockTimeout < 0 || lockTimeout > kMaxLockTimeout) {
            throw EDatabaseError(QStringLiteral("Неверный параметр подключения LOCK TIMEOUT «%1»: "
                                                "ожидается число секунд от 0 до %2")
                                     .arg(timeoutText)
                                     .arg(kMaxLockTimeout));
        }
    }

    fb::ConnectOptions options;
    options.Host = where.Host;
    options.Port = where.Port;
    options.Path = where.Path;
    options.User = user;
    options.Role = role;
    auto connection = std::make_unique<fb::Connection>();
    // The password goes to the client library for this call only.
    connection->Attach(options, password);
    if (!eventNames_.isEmpty()) {
        // The listener is built on the Connection object itself. Moving the unique_ptr into the
        // session below does not change that object's address.
        events_ = std::make_unique<fb::EventListener>(*connection, eventNames_);
        connect(events_.get(), &fb::EventListener::Posted, this, &Database::EventPosted);
    }
    session_->Attach(std::move(connection), lockTimeout);
    // Recorded before AfterConnect runs, so the handler finds the database fully connected. The
    // options hold no password.
    connectedTo_ = options;
    userName_ = user;
    databaseName_ = server;
    if (AfterConnect) {
        // A failing handler fails the whole Open: the connection is closed again and the handler's
        // error goes on to the caller.
        try {
            AfterConnect(*this);
        } catch (...) {
            try {
                Close();
            } catch (...) {
                // The handler's error is the one to report.
            }
            throw;
        }
    }
}

// Clients are told while the session is still attached, and also when nothing was connected, as
// there is no check. userName_ and databaseName_ keep their last values.
void Database::Close() {
    // A client may unregister itself or others while closing: work on a copy, skip the gone.
    std::exception_ptr firstError;
    const QList<DatabaseClient*> clients = clients_;
    for (DatabaseClient* client : clients) {
        if (!clients_.contains(client)) {
            continue;
        }
        // One client's failure must not keep the others from hearing of the closing.
        try {
            client->DatabaseClosing();
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    // The listener goes before its connection; the open transaction is rolled back.
    events_.reset();
    session_->Detach();
    connectedTo_ = fb::ConnectOptions();
    // Raised only after detaching, so a caller that gets this error still has a closed database.
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

bool Database::Connected() const {
    return session_->Attached();
}

// Data sets divide a column's length in bytes by this to get a field's size: 40 bytes make 10
// characters.
int Database::CharacterBytes() const {
    return kCharacterSetBytes;
}

fb::Connection& Database::Connection() const {
    return session_->Connection();
}

bool Database::CancelOperation() {
    // Answers false without a connection, and then does not ask the session for one.
    return Connected() && session_->Connection().CancelOperation();
}

TSqlResult Database::Run(const QString& sql, const QVariantList& params, TSqlAccess access) const {
    return TSqlResult(*this, sql, params, access);
}

// Stays open until Commit or Rollback; data set writes made meanwhile join it instead of
// committing on their own.
void Database::StartTransaction() {
    session_->Begin(session_->WriteOptions());
}

void Database::StartReadSnapshot() {
    session_->StartReadSnapshot();
}

void Database::EndReadSnapshot() {
    session_->EndReadSnapshot();
}

void Database::Commit() {
    session_->Commit();
}

void Database::Rollback() {
    session_->Rollback();
}

// Null and repeated registrations are ignored, so each client is told once, in order of
// registration. The pointers are not owned: a client must unregister before it is destroyed, or
// Close would call a dead object.
void Database::RegisterClient(DatabaseClient* client) {
    if (client && !clients_.contains(client)) {
        clients_.append(client);
    }
}

void Database::UnregisterClient(DatabaseClient* client) {
    clients_.removeAll(client);
}
