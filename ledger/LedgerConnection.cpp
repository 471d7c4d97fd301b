#include "ledger/LedgerConnection.h"

#include <ibase.h>

#include "framework/db/ServerMessages.h"

namespace {

const QString kExecFailed = QStringLiteral("Ошибка базы данных");
const QString kFetchFailed = QStringLiteral("Ошибка при чтении данных");
const QString kPrepareFailed = QStringLiteral("Запрос к базе данных не подготовлен");
const QString kCommitFailed = QStringLiteral("Изменения не сохранены");
const QString kNotConnected = QStringLiteral("База данных не подключена");

const MessageFile& messages() {
    static const MessageFile file(DefaultMessageFilePath());
    return file;
}

// Runs `work`, turning every failure of the client layer into ELedgerError "<what>: ...".
template <typename F>
auto guarded(const QString& what, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const EDBEngineError& e) {
        throw ELedgerError::FromEngine(what, e);
    } catch (const ELedgerError&) {
        throw;
    } catch (const Exception& e) {
        throw ELedgerError(what.isEmpty() ? e.message()
                                          : what + QStringLiteral(": ") + e.message());
    }
}

void commitOrRaise(std::unique_ptr<fb::Transaction>& transaction) {
    std::unique_ptr<fb::Transaction> ending = std::move(transaction);
    // A failed commit is rolled back when `ending` goes.
    guarded(kCommitFailed, [&] { ending->Commit(); });
}

}  // namespace

// ---------------------------------------------------------------- errors

ELedgerError ELedgerError::FromEngine(const QString& what, const EDBEngineError& error) {
    const QString server = ServerText(error);
    const TDBError first = error.Errors().value(0);
    const QString text = ServerErrorText(server);
    ELedgerError e(what.isEmpty() ? text : what + QStringLiteral(": ") + text, server,
                   first.NativeError, first.SqlCode);
    e.reason_ = text;
    return e;
}

ELedgerError ELedgerError::WithMessage(const QString& message) const {
    ELedgerError e(*this);
    e.setMessage(message);
    return e;
}

QString ServerErrorText(const QString& serverText) {
    const QString translated = messages().translate(serverText);
    if (!translated.isEmpty()) {
        return translated;
    }
    return QStringLiteral("Сервер базы данных сообщил об ошибке: %1").arg(serverText);
}

QString ServerText(const EDBEngineError& error) {
    QStringList parts;
    for (const TDBError& entry : error.Errors()) {
        parts << entry.Message;
    }
    return parts.join(QStringLiteral(" - "));
}

// ---------------------------------------------------------------- connection

struct LedgerConnection::Session {
    fb::Connection connection;
    std::unique_ptr<fb::Transaction> transaction;  // between Begin and Commit
    int lockTimeout = kDefaultLockTimeout;

    fb::Connection& attached() {
        if (!connection.Attached()) {
            throw ELedgerError(kNotConnected);
        }
        return connection;
    }
    fb::TransactionOptions write() const { return fb::TransactionOptions::Write(lockTimeout); }
    // The open transaction, else a new one of the statement's own in `own`.
    fb::Transaction& current(std::unique_ptr<fb::Transaction>& own) {
        if (transaction) {
            return *transaction;
        }
        if (!own) {
            own = std::make_unique<fb::Transaction>(attached(), write());
        }
        return *own;
    }
};

LedgerConnection::LedgerConnection() : session_(std::make_unique<Session>()) {}

LedgerConnection::LedgerConnection(const QString& database, const QString& user,
                                   const QString& password, int lockTimeout)
    : session_(std::make_unique<Session>()) {
    session_->lockTimeout = lockTimeout;
    fb::ConnectOptions options;
    // The client library reads "host[/port]:path" itself; a bare path opens the file in-process.
    options.Path = database;
    options.User = user.isEmpty() ? QStringLiteral("SYSDBA") : user;
    // Accountants hold their rights through the role, as in the program.
    if (options.User.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) != 0) {
        options.Role = QStringLiteral("VESK_USER");
    }
    guarded(QStringLiteral("Не удается подключиться к базе данных %1").arg(database),
            [&] { session_->connection.Attach(options, password); });
}

LedgerConnection::~LedgerConnection() = default;
LedgerConnection::LedgerConnection(LedgerConnection&&) noexcept = default;
LedgerConnection& LedgerConnection::operator=(LedgerConnection&&) noexcept = default;

bool LedgerConnection::Connected() const {
    return session_ && session_->connection.Attached();
}

void LedgerConnection::Close() {
    if (session_) {
        session_->transaction.reset();  // rolled back
        session_->connection.Detach();
    }
}

int LedgerConnection::LockTimeout() const {
    return session_ ? session_->lockTimeout : kDefaultLockTimeout;
}

void LedgerConnection::Begin() {
    Begin(session_ ? session_->write() : fb::TransactionOptions());
}

void LedgerConnection::Begin(const fb::TransactionOptions& options) {
    const QString what = QStringLiteral("Не удается начать транзакцию");
    if (!Connected()) {
        throw ELedgerError(what + QStringLiteral(": ") + kNotConnected);
    }
    if (session_->transaction) {
        throw ELedgerError(what + QStringLiteral(": транзакция уже начата"));
    }
    guarded(what, [&] {
        session_->transaction = std::make_unique<fb::Transaction>(session_->connection, options);
    });
}

fb::TransactionOptions LedgerConnection::SnapshotWrite() const {
    fb::TransactionOptions options = fb::TransactionOptions::Write(LockTimeout());
    options.Kind = fb::TransactionOptions::Snapshot;
    return options;
}

void LedgerConnection::Commit() {
    if (!InTransaction()) {
        throw ELedgerError(kCommitFailed + QStringLiteral(": нет активной транзакции"));
    }
    commitOrRaise(session_->transaction);
}

void LedgerConnection::Rollback() {
    if (InTransaction()) {
        std::unique_ptr<fb::Transaction> ending = std::move(session_->transaction);
        try {
            ending->Rollback();
        } catch (const Exception&) {
            // The connection is gone, and the transaction with it on the server.
        }
    }
}

bool LedgerConnection::InTransaction() const {
    return session_ && session_->transaction;
}

void LedgerConnection::Run(const QString& sql, const QString& what) {
    const QString label =
        what.isEmpty() ? kExecFailed : QStringLiteral("%1 (%2)").arg(kExecFailed, what);
    if (!session_) {
        throw ELedgerError(label + QStringLiteral(": ") + kNotConnected);
    }
    guarded(label, [&] {
        std::unique_ptr<fb::Transaction> own;
        fb::Transaction& transaction = session_->current(own);
        fb::Statement statement(session_->attached(), transaction, sql);
        if (statement.IsSelect()) {
            statement.Open(transaction);
            while (statement.Fetch()) {
            }
        } else {
            statement.Execute(transaction);
        }
        if (own) {
            own->Commit();
        }
    });
}

LedgerQuery LedgerConnection::Prepare(const QString& sql) {
    return LedgerQuery(*this, sql);
}

QVariant LedgerConnection::Scalar(const QString& sql, const QVariantList& params) {
    LedgerQuery query(*this, sql);
    query.Exec(params);
    QVariant value;
    if (query.Next()) {
        value = query.Value(0);
    }
    query.Finish();
    return value;
}

qint64 LedgerConnection::ScalarNoWait(const QString& sql) {
    return IntegersNoWait(sql).value(0);
}

QList<qint64> LedgerConnection::IntegersNoWait(const QString& sql) {
    if (!session_) {
        throw ELedgerError(kExecFailed + QStringLiteral(": ") + kNotConnected);
    }
    // The server's reason alone: callers say what did not happen.
    return guarded(QString(), [&] {
        fb::TransactionOptions options = SnapshotWrite();
        options.LockTimeout = 0;
        auto transaction = std::make_unique<fb::Transaction>(session_->attached(), options);
        fb::Statement statement(session_->connection, *transaction, sql);
        const int columns = statement.ColumnCount();
        for (int i = 0; i < columns; ++i) {
            const fb::ColumnInfo& column = statement.Column(i);
            if (column.Scale != 0 ||
                (column.Type != SQL_SHORT && column.Type != SQL_LONG && column.Type != SQL_INT64)) {
                throw ELedgerError(QStringLiteral("Запрос должен возвращать целые числа"));
            }
        }
        if (columns == 0) {
            throw ELedgerError(QStringLiteral("Запрос должен возвращать целые числа"));
        }
        QList<qint64> result(columns, 0);
        const auto take = [&] {
            for (int i = 0; i < columns; ++i) {
                result[i] = statement.Value(i).toLongLong();
            }
        };
        if (statement.IsSelect()) {
            statement.Open(*transaction);
            // Read to the end: a selectable procedure's body runs in the fetches.
            bool first = true;
            while (statement.Fetch()) {
                if (first) {
                    take();
                    first = false;
                }
            }
        } else if (statement.Execute(*transaction)) {
            take();
        }
        commitOrRaise(transaction);
        return result;
    });
}

// ---------------------------------------------------------------- query

LedgerQuery::LedgerQuery(LedgerConnection& connection, const QString& sql)
    : session_(connection.session_.get()) {
    if (!session_) {
        throw ELedgerError(kPrepareFailed + QStringLiteral(": ") + kNotConnected);
    }
    guarded(kPrepareFailed, [&] {
        // Outside the connection's transaction the statement is prepared in the transaction of
        // its first run, so that one statement costs one transaction.
        fb::Transaction& transaction = session_->current(own_);
        statement_ = std::make_unique<fb::Statement>(session_->attached(), transaction, sql);
    });
    select_ = statement_->IsSelect();
}

LedgerQuery::~LedgerQuery() {
    try {
        Finish();
    } catch (...) {
        // A read that cannot end cleanly has nothing left to keep.
    }
}

LedgerQuery::LedgerQuery(LedgerQuery&&) noexcept = default;
LedgerQuery& LedgerQuery::operator=(LedgerQuery&&) noexcept = default;

void LedgerQuery::endOwn(bool commit) {
    if (!own_) {
        return;
    }
    if (commit) {
        commitOrRaise(own_);
    } else {
        own_.reset();  // rolled back
    }
}

void LedgerQuery::Exec(const QVariantList& values) {
    if (!statement_) {
        throw ELedgerError(kExecFailed + QStringLiteral(": запрос не подготовлен"));
    }
    if (statement_->CursorOpen()) {
        Finish();
    }
    onRow_ = false;
    pendingRow_ = false;
    row_.clear();
    rowsAffected_ = 0;
    if (session_->transaction) {
        // Left from the prepare: nothing ran in it.
        endOwn(true);
    }
    try {
        guarded(kExecFailed, [&] {
            statement_->BindAll(values);
            fb::Transaction& transaction = session_->current(own_);
            if (select_) {
                statement_->Open(transaction);
                return;
            }
            pendingRow_ = statement_->Execute(transaction);
            rowsAffected_ = statement_->RowsAffected();
            // Read now: the values of BLOBs need the transaction.
            for (int i = 0; pendingRow_ && i < statement_->ColumnCount(); ++i) {
                row_.append(statement_->Value(i));
            }
        });
    } catch (...) {
        endOwn(false);
        throw;
    }
    if (!select_) {
        endOwn(true);
    }
}

bool LedgerQuery::Next() {
    onRow_ = false;
    if (!select_) {
        onRow_ = pendingRow_;
        pendingRow_ = false;
        return onRow_;
    }
    if (!statement_ || !statement_->CursorOpen()) {
        return false;
    }
    try {
        onRow_ = guarded(kFetchFailed, [&] { return statement_->Fetch(); });
    } catch (...) {
        endOwn(false);
        throw;
    }
    if (!onRow_) {
        endOwn(true);
    }
    return onRow_;
}

int LedgerQuery::checked(int column) const {
    if (!onRow_) {
        throw ELedgerError(QStringLiteral("Нет текущей строки запроса: %1")
                               .arg(statement_ ? statement_->Sql() : QString()));
    }
    if (column < 0 || column >= statement_->ColumnCount()) {
        throw ELedgerError(QStringLiteral("В запросе нет столбца с номером %1: %2")
                               .arg(column + 1)
                               .arg(statement_->Sql()));
    }
    return column;
}

QVariant LedgerQuery::Value(int column) const {
    checked(column);
    return select_ ? guarded(kFetchFailed, [&] { return statement_->Value(column); })
                   : row_.value(column);
}

int LedgerQuery::ColumnIndex(const QString& name) const {
    return statement_ ? statement_->ColumnIndex(name) : -1;
}

QVariant LedgerQuery::Value(const QString& column) const {
    const int index = ColumnIndex(column);
    if (index < 0) {
        throw ELedgerError(QStringLiteral("В запросе нет столбца %1: %2")
                               .arg(column, statement_ ? statement_->Sql() : QString()));
    }
    return Value(index);
}

int LedgerQuery::ColumnCount() const {
    return statement_ ? statement_->ColumnCount() : 0;
}

QString LedgerQuery::ColumnName(int column) const {
    return statement_ && column >= 0 && column < statement_->ColumnCount()
               ? statement_->Column(column).Name
               : QString();
}

void LedgerQuery::Finish() {
    onRow_ = false;
    pendingRow_ = false;
    if (statement_ && statement_->CursorOpen()) {
        try {
            statement_->CloseCursor();
        } catch (const Exception&) {
            // Its transaction has ended meanwhile, and the cursor with it.
        }
    }
    endOwn(true);
}

void RequireLedger(LedgerConnection& c, const QString& database) {
    const bool hasVersion =
        c.Scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                                "'R_VERSION'"))
            .toInt() > 0;
    const QString code =
        hasVersion
            ? c.Scalar(QStringLiteral("SELECT FIRST 1 TRIM(DBCODE) FROM R_VERSION")).toString()
            : QString();
    if (code != u"vesk") {
        throw Exception(
            QStringLiteral("База данных %1 не является базой «Синтетического учета»: %2. "
                           "Проверьте, та ли это база.")
                .arg(database, hasVersion ? QStringLiteral("ее тип «%1», а не «vesk»").arg(code)
                                          : QStringLiteral("в ней нет таблицы версии R_VERSION")));
    }
}
