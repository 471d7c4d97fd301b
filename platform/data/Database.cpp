#include "platform/data/Database.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <atomic>
#include <exception>

#include "platform/data/Profiles.h"

namespace {

std::atomic<int> nextConnection{1};

const QString kNotConnected = QStringLiteral("База данных не подключена");
const QString kServerKey = QStringLiteral("SERVER NAME");
const QString kUserKey = QStringLiteral("USER NAME");
const QString kRoleKey = QStringLiteral("ROLE NAME");
// Every accountant logs in with this role: the ledger's rights are granted to it, not to users.
const QString kLedgerRole = QStringLiteral("VESK_USER");
// The connection's character set and the most bytes one of its characters takes.
const QString kCharacterSet = QStringLiteral("UTF8");
constexpr int kCharacterSetBytes = 4;

QString keyOf(const QString& line) {
    const int eq = line.indexOf('=');
    return eq > 0 ? line.left(eq).trimmed() : QString();
}

// The value of `key` in "KEY=value" lines (keys without regard to case); `found` tells an empty
// value from a missing one.
QString valueOf(const QStringList& params, const QString& key, bool* found = nullptr) {
    for (const QString& line : params) {
        if (keyOf(line).compare(key, Qt::CaseInsensitive) == 0) {
            if (found) {
                *found = true;
            }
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

bool isPasswordKey(const QString& key) {
    return key.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) ||
           key.contains(QStringLiteral("ПАРОЛЬ"), Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------- EDBEngineError

namespace {

// The messages of a server status as the driver joins them into one text, each kept whole.
QStringList ServerMessageList(const QString& text) {
    // The driver reads the server's status with fb_interpret and joins its messages with " - ",
    // which messages contain too: a quoted name or file ("/data/Учет - 2026.fdb"), the server's
    // own "Token unknown - line 1, column 8", the text of a ledger exception. A " - " is taken
    // for a joint only outside double quotes; a line and column join the message before them;
    // an exception's text runs from after its name to the place it was raised ("At ...").
    QStringList parts;
    QString part;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && QStringView(text).mid(i).startsWith(u" - ")) {
            parts.append(part);
            part.clear();
            i += 2;
            continue;
        }
        part += text[i];
    }
    parts.append(part);

    static const QRegularExpression lineColumn(QStringLiteral("^line \\d+, column \\d+$"));
    static const QRegularExpression exception(QStringLiteral("^exception \\d+$"));
    static const QRegularExpression place(QStringLiteral(
        "^At (procedure|trigger|function|block|package|sub-procedure|sub-function)\\b"));
    QStringList messages;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString message = parts[i].trimmed();
        if (lineColumn.match(message).hasMatch() && !messages.isEmpty()) {
            messages.last() += QStringLiteral(" - ") + message;
            continue;
        }
        if (!message.isEmpty()) {
            messages.append(message);
        }
        if (exception.match(message).hasMatch() && i + 1 < parts.size()) {
            messages.append(parts[++i].trimmed());  // the exception's name
            qsizetype end = i + 1;
            while (end < parts.size() && !place.match(parts[end].trimmed()).hasMatch()) {
                ++end;
            }
            const QString own = parts.mid(i + 1, end - i - 1).join(QStringLiteral(" - ")).trimmed();
            if (!own.isEmpty()) {
                messages.append(own);
            }
            i = end - 1;
        }
    }
    return messages;
}

QString joinMessages(const QList<TDBError>& errors) {
    QStringList lines;
    for (const TDBError& e : errors) {
        lines.append(e.Message);
    }
    return lines.join('\n');
}
}  // namespace

EDBEngineError::EDBEngineError(QList<TDBError> errors)
    : EDatabaseError(joinMessages(errors)), errors_(std::move(errors)) {}

EDBEngineError EDBEngineError::FromSqlError(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) {
        text = error.driverText().trimmed();
    }
    bool ok = false;
    int sqlCode = error.nativeErrorCode().trimmed().toInt(&ok);
    if (!ok) {
        sqlCode = 0;
    }
    // The driver does not pass the engine's own codes on, so ErrorCode stays 0.
    QList<TDBError> entries;
    for (const QString& message : ServerMessageList(text)) {
        TDBError entry;
        entry.Message = message;
        entry.NativeError = sqlCode;
        entries.append(entry);
    }
    if (entries.isEmpty()) {
        TDBError entry;
        entry.Message = QStringLiteral("Сервер базы данных сообщил об ошибке без описания");
        entry.NativeError = sqlCode;
        entries.append(entry);
    }
    return EDBEngineError(entries);
}

void EDBEngineError::Check(const QSqlQuery& query) {
    const QSqlError error = query.lastError();
    if (error.type() != QSqlError::NoError) {
        throw FromSqlError(error);
    }
}

void EDBEngineError::Check(const QSqlDatabase& database) {
    const QSqlError error = database.lastError();
    if (error.type() != QSqlError::NoError) {
        throw FromSqlError(error);
    }
}

// ---------------------------------------------------------------- Database

Database::Database(QObject* parent)
    : QObject(parent), connectionName_(QStringLiteral("vesk-%1").arg(nextConnection++)) {}

Database::~Database() {
    try {
        Close();
    } catch (...) {
        // A data set that fails to close cannot stop the connection from going away.
    }
}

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

void Database::Open(const QString& userName, const QString& password) {
    if (Connected()) {
        return;
    }
    QStringList params;
    // Parameters that name the database themselves need no profile (the data module keeps its
    // design-time alias even when a tool or a test connects it to a file).
    const bool ownServer = !valueOf(params_, kServerKey).trimmed().isEmpty();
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
    if (!roleGiven && user.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) != 0) {
        role = kLedgerRole;
    }
    QStringList options{QStringLiteral("ISC_DPB_LC_CTYPE=") + kCharacterSet};
    if (!role.isEmpty()) {
        options.append(QStringLiteral("ISC_DPB_SQL_ROLE_NAME=") + role);
    }

    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase::removeDatabase(connectionName_);
    }
    bool valid = false;
    bool opened = false;
    QSqlError failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName_);
        valid = db.isValid();
        if (valid) {
            db.setHostName(where.Host);
            db.setPort(where.Port);
            db.setDatabaseName(where.Path);
            db.setConnectOptions(options.join(';'));
            // This overload hands the password to the driver without keeping it anywhere.
            opened = db.open(user, password);
            if (!opened) {
                failure = db.lastError();
            }
        }
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(connectionName_);
        if (!valid) {
            throw EDatabaseError(
                QStringLiteral("Драйвер базы данных Firebird (QIBASE) не установлен"));
        }
        throw EDBEngineError::FromSqlError(failure);
    }
    userName_ = user;
    databaseName_ = server;
    inTransaction_ = false;
    if (AfterConnect) {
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

void Database::Close() {
    // A client may unregister itself or others while closing: work on a copy, skip the gone.
    std::exception_ptr firstError;
    const QList<DatabaseClient*> clients = clients_;
    for (DatabaseClient* client : clients) {
        if (!clients_.contains(client)) {
            continue;
        }
        try {
            client->DatabaseClosing();
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (QSqlDatabase::contains(connectionName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            if (inTransaction_ && db.isOpen()) {
                db.rollback();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }
    inTransaction_ = false;
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

bool Database::Connected() const {
    return QSqlDatabase::contains(connectionName_) &&
           QSqlDatabase::database(connectionName_, false).isOpen();
}

int Database::CharacterBytes() const {
    return kCharacterSetBytes;
}

QSqlDatabase Database::Connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

namespace {
QSqlDatabase connected(const Database& database) {
    if (!database.Connected()) {
        throw EDatabaseError(kNotConnected);
    }
    return database.Connection();
}
}  // namespace

void Database::StartTransaction() {
    QSqlDatabase db = connected(*this);
    if (inTransaction_) {
        throw EDatabaseError(QStringLiteral("Транзакция уже начата"));
    }
    if (!db.transaction()) {
        throw EDBEngineError::FromSqlError(db.lastError());
    }
    inTransaction_ = true;
}

void Database::Commit() {
    QSqlDatabase db = connected(*this);
    if (!inTransaction_) {
        throw EDatabaseError(QStringLiteral("Нет активной транзакции"));
    }
    // The driver forgets the transaction whether or not the commit succeeds.
    inTransaction_ = false;
    if (!db.commit()) {
        throw EDBEngineError::FromSqlError(db.lastError());
    }
}

void Database::Rollback() {
    QSqlDatabase db = connected(*this);
    if (!inTransaction_) {
        throw EDatabaseError(QStringLiteral("Нет активной транзакции"));
    }
    inTransaction_ = false;
    if (!db.rollback()) {
        throw EDBEngineError::FromSqlError(db.lastError());
    }
}

void Database::RegisterClient(DatabaseClient* client) {
    if (client && !clients_.contains(client)) {
        clients_.append(client);
    }
}

void Database::UnregisterClient(DatabaseClient* client) {
    clients_.removeAll(client);
}
