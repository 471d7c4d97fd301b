#include "ledger/LedgerConnection.h"

#include <ibase.h>

#include <QSqlDriver>
#include <atomic>
#include <memory>

#include "framework/db/ServerMessages.h"

namespace {
std::atomic<int> nextName{1};

const MessageFile& messages() {
    static const MessageFile file(DefaultMessageFilePath());
    return file;
}

// The engine's texts of a status vector, joined as the Qt driver joins them.
QString statusText(const ISC_STATUS* status) {
    QStringList parts;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        QString part = QString::fromUtf8(buffer).trimmed();
        if (part.startsWith('-')) {
            part.remove(0, 1);
        }
        parts << part;
    }
    return parts.join(QStringLiteral(" - "));
}

// One statement through the client library, for what the Qt driver cannot start (a transaction
// that does not wait for locks). Everything it holds is released on every path.
class NoWaitStatement {
public:
    explicit NoWaitStatement(isc_db_handle db) : db_(db) {}
    ~NoWaitStatement() {
        ISC_STATUS_ARRAY ignored;
        if (statement_ != 0) {
            isc_dsql_free_statement(ignored, &statement_, DSQL_drop);
        }
        if (transaction_ != 0) {
            isc_rollback_transaction(ignored, &transaction_);
        }
    }

    qint64 scalar(const QString& sql) {
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                   isc_tpb_nowait};
        check(isc_start_transaction(status_, &transaction_, 1, &db_,
                                    static_cast<unsigned short>(sizeof tpb), tpb));
        check(isc_dsql_allocate_statement(status_, &db_, &statement_));
        auto area = std::make_unique<char[]>(XSQLDA_LENGTH(1));
        XSQLDA* out = reinterpret_cast<XSQLDA*>(area.get());
        out->version = SQLDA_VERSION1;
        out->sqln = 1;
        const QByteArray text = sql.toUtf8();
        check(isc_dsql_prepare(status_, &transaction_, &statement_, 0, text.constData(),
                               SQL_DIALECT_V6, out));
        XSQLVAR& column = out->sqlvar[0];
        const int type = column.sqltype & ~1;
        if (out->sqld < 1 || column.sqlscale != 0 ||
            (type != SQL_SHORT && type != SQL_LONG && type != SQL_INT64)) {
            throw ELedgerError(QStringLiteral("Запрос должен возвращать целое число"), QString());
        }
        ISC_INT64 value = 0;
        short indicator = 0;
        column.sqltype = SQL_INT64 | 1;
        column.sqllen = sizeof value;
        column.sqldata = reinterpret_cast<ISC_SCHAR*>(&value);
        column.sqlind = &indicator;
        check(isc_dsql_execute(status_, &transaction_, &statement_, SQL_DIALECT_V6, nullptr));
        qint64 result = 0;
        bool first = true;
        // Fetched to the end: a selectable procedure's body runs in the fetches.
        while (true) {
            const ISC_STATUS fetched = isc_dsql_fetch(status_, &statement_, SQL_DIALECT_V6, out);
            if (fetched == 100) {
                break;
            }
            check(fetched);
            if (first) {
                result = indicator < 0 ? 0 : value;
                first = false;
            }
        }
        check(isc_dsql_free_statement(status_, &statement_, DSQL_drop));
        statement_ = 0;
        check(isc_commit_transaction(status_, &transaction_));
        transaction_ = 0;
        return result;
    }

private:
    void check(ISC_STATUS result) {
        if (result != 0 && status_[0] == 1 && status_[1] != 0) {
            const QString text = statusText(status_);
            throw ELedgerError(ServerErrorText(text), text, status_[1]);
        }
    }

    isc_db_handle db_;
    isc_tr_handle transaction_ = 0;
    isc_stmt_handle statement_ = 0;
    ISC_STATUS_ARRAY status_{};
};

}  // namespace

QString ServerErrorText(const QString& serverText) {
    const QString translated = messages().translate(serverText);
    if (!translated.isEmpty()) {
        return translated;
    }
    return QStringLiteral("Сервер базы данных сообщил об ошибке: %1").arg(serverText);
}

QString DatabaseErrorText(const QSqlError& error) {
    const QString server = error.databaseText().trimmed();
    return ServerErrorText(server.isEmpty() ? error.driverText() : server);
}

void RaiseDatabaseError(const QString& what, const QSqlError& error) {
    const QString server = error.databaseText().trimmed();
    throw ELedgerError(what + QStringLiteral(": ") + DatabaseErrorText(error),
                       server.isEmpty() ? error.driverText() : server);
}

LedgerConnection::LedgerConnection(const QString& database, const QString& user,
                                   const QString& password)
    : name_(QStringLiteral("vesk-tool-%1").arg(nextName++)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
    db_.setDatabaseName(database);
    const QString login = user.isEmpty() ? QStringLiteral("SYSDBA") : user;
    db_.setUserName(login);
    db_.setPassword(password);
    // Accountants hold their rights through the role, as in the program.
    db_.setConnectOptions(login.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) == 0
                              ? QStringLiteral("ISC_DPB_LC_CTYPE=UTF8")
                              : QStringLiteral("ISC_DPB_LC_CTYPE=UTF8;ISC_DPB_SQL_ROLE_NAME="
                                               "VESK_USER"));
    if (!db_.open()) {
        const QSqlError error = db_.lastError();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        RaiseDatabaseError(QStringLiteral("Не удается подключиться к базе данных %1").arg(database),
                           error);
    }
}

LedgerConnection::~LedgerConnection() {
    if (db_.isOpen()) {
        db_.rollback();
        db_.close();
    }
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void LedgerConnection::Begin() {
    if (!db_.transaction()) {
        RaiseDatabaseError(QStringLiteral("Не удается начать транзакцию"), db_.lastError());
    }
}

void LedgerConnection::Commit() {
    if (!db_.commit()) {
        const QSqlError error = db_.lastError();
        db_.rollback();
        RaiseDatabaseError(QStringLiteral("Изменения не сохранены"), error);
    }
}

void LedgerConnection::Rollback() {
    db_.rollback();
}

void LedgerConnection::Run(const QString& sql, const QString& what) {
    QSqlQuery query(db_);
    // Outside a transaction the driver commits on its own, and a failed commit leaves exec()
    // true with the error set.
    if (!query.exec(sql) || query.lastError().isValid()) {
        RaiseDatabaseError(what.isEmpty() ? QStringLiteral("Ошибка базы данных")
                                          : QStringLiteral("Ошибка базы данных (%1)").arg(what),
                           query.lastError());
    }
}

QSqlQuery LedgerConnection::Prepare(const QString& sql) {
    QSqlQuery query(db_);
    if (!query.prepare(sql)) {
        RaiseDatabaseError(QStringLiteral("Запрос к базе данных не подготовлен"),
                           query.lastError());
    }
    return query;
}

QVariant LedgerConnection::Scalar(const QString& sql, const QVariantList& params) {
    QSqlQuery query = Prepare(sql);
    query.setForwardOnly(true);
    ExecBound(query, params);
    QVariant value;
    if (FetchNext(query)) {
        value = query.value(0);
    }
    return value;
}

qint64 LedgerConnection::ScalarNoWait(const QString& sql) {
    const QVariant handle = db_.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_db_handle)) {
        throw ELedgerError(QStringLiteral("Драйвер базы данных не дает подключения Firebird"),
                           QString());
    }
    NoWaitStatement statement(*static_cast<const isc_db_handle*>(handle.constData()));
    return statement.scalar(sql);
}

void ExecBound(QSqlQuery& query, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        query.bindValue(i, values[i]);
    }
    if (!query.exec() || query.lastError().isValid()) {
        RaiseDatabaseError(QStringLiteral("Ошибка базы данных"), query.lastError());
    }
}

bool FetchNext(QSqlQuery& query) {
    if (query.next()) {
        return true;
    }
    if (query.lastError().isValid()) {
        RaiseDatabaseError(QStringLiteral("Ошибка при чтении данных"), query.lastError());
    }
    return false;
}
