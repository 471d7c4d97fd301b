/*
 * Gives the ledger tools a connection and queries that fail in one way, as ELedgerError with a
 * Russian message. LedgerConnection owns the session; a LedgerQuery only borrows it, so the query
 * must not outlive it. Calls into the data layer mostly pass through `guarded`, which puts what
 * was being done before the reason. A query goes through Exec, then Next until it returns false or
 * Finish, and values can be read only while it stands on a row. After a move the source has no
 * session or statement, which is why the methods test for them.
 */
#include "ledger/LedgerConnection.h"

#include "framework/db/ServerMessages.h"

namespace {

const QString kExecFailed = QStringLiteral("Ошибка базы данных");
const QString kFetchFailed = QStringLiteral("Ошибка при чтении данных");
const QString kPrepareFailed = QStringLiteral("Запрос к базе данных не подготовлен");
const QString kCommitFailed = QStringLiteral("Изменения не сохранены");
const QString kNotConnected = QStringLiteral("База данных не подключена");

const MessageFile& messages() {
    // Loaded at the first server error and kept for the life of the process, so later messages do
    // not read the file again.
    static const MessageFile file(DefaultMessageFilePath());
    return file;
}

// Runs `work`, turning every failure of the data layer into ELedgerError "<what>: ...". A
// failure already told in the tools' words (no server entries) passes as it is.
template <typename F>
auto guarded(const QString& what, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const EDBEngineError& e) {
        // Rethrown with its own type and text. This lets guarded calls nest: an inner one names
        // the failure, and the outer one does not add a second heading.
        if (e.Errors().isEmpty()) {
            throw;
        }
        throw LedgerError(what, e);
    } catch (const Exception& e) {
        // An empty `what` leaves the reason alone, without a leading colon; IntegersNoWait relies
        // on this.
        throw ELedgerError(what.isEmpty() ? e.message()
                                          : what + QStringLiteral(": ") + e.message());
    }
}

const QString kIntegersOnly = QStringLiteral("Запрос должен возвращать целые числа");

// The session, connected: a statement on a closed connection fails with that alone.
TSqlSession& attached(TSqlSession& session) {
    if (!session.Attached()) {
        throw ELedgerError(kNotConnected);
    }
    return session;
}

}  // namespace

// ---------------------------------------------------------------- errors

ELedgerError LedgerError(const QString& what, const EDBEngineError& error) {
    const QString server = ServerText(error);
    const QString text = ServerErrorText(server);
    // Told in the tools' words: the server's entries are not kept, only its text and codes.
    return ELedgerError(QString(), server, error.code(), error.sqlCode()).WithReason(what, text);
}

QString ServerErrorText(const QString& serverText) {
    // An empty translation means the message file does not know the text; the server's own words
    // are then shown behind a Russian introduction, so nothing is lost.
    const QString translated = messages().translate(serverText);
    if (!translated.isEmpty()) {
        return translated;
    }
    return QStringLiteral("Сервер базы данных сообщил об ошибке: %1").arg(serverText);
}

QString ServerText(const EDBEngineError& error) {
    return error.serverText();
}

// ---------------------------------------------------------------- connection

LedgerConnection::LedgerConnection() : session_(std::make_unique<TSqlSession>()) {}

LedgerConnection::LedgerConnection(const QString& database, const QString& user,
                                   const QString& password, int lockTimeout)
    : session_(std::make_unique<TSqlSession>()) {
    session_->SetLockTimeout(lockTimeout);
    fb::ConnectOptions options;
    // The client library reads "host[/port]:path" itself; a bare path opens the file in-process.
    options.Path = database;
    // No user name means SYSDBA. The role is asked for only with other names, and the comparison
    // ignores case, so "sysdba" gets none either.
    options.User = user.isEmpty() ? QStringLiteral("SYSDBA") : user;
    // Accountants hold their rights through the role, as in the program.
    if (options.User.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) != 0) {
        options.Role = QStringLiteral("VESK_USER");
    }
    guarded(QStringLiteral("Не удается подключиться к базе данных %1").arg(database), [&] {
        // The session receives the connection only once it is attached. If attaching fails, the
        // local pointer frees it and the constructor throws.
        auto connection = std::make_unique<fb::Connection>();
        connection->Attach(options, password);
        session_->Attach(std::move(connection), lockTimeout);
    });
}

LedgerConnection::~LedgerConnection() = default;
// The session keeps its address when its owner is moved, so queries prepared earlier still point
// to it. The connection moved from is left without one and counts as not connected.
LedgerConnection::LedgerConnection(LedgerConnection&&) noexcept = default;
LedgerConnection& LedgerConnection::operator=(LedgerConnection&&) noexcept = default;

bool LedgerConnection::Connected() const {
    return session_ && session_->Attached();
}

void LedgerConnection::Close() {
    if (session_) {
        session_->Detach();  // an open transaction is rolled back
    }
}

int LedgerConnection::LockTimeout() const {
    return session_ ? session_->LockTimeout() : kDefaultLockTimeout;
}

void LedgerConnection::Begin() {
    Begin(session_ ? session_->WriteOptions() : fb::TransactionOptions());
}

void LedgerConnection::Begin(const fb::TransactionOptions& options) {
    const QString what = QStringLiteral("Не удается начать транзакцию");
    if (!Connected()) {
        throw ELedgerError(what + QStringLiteral(": ") + kNotConnected);
    }
    // Transactions do not nest: a second Begin is an error, not a silent join, so whoever opened
    // one must end it before calling code that begins its own.
    if (session_->InTransaction()) {
        throw ELedgerError(what + QStringLiteral(": транзакция уже начата"));
    }
    guarded(what, [&] { session_->Begin(options); });
}

fb::TransactionOptions LedgerConnection::SnapshotWrite() const {
    // Without a session, the options come from a temporary one with its default settings.
    return session_ ? session_->SnapshotWrite() : TSqlSession().SnapshotWrite();
}

void LedgerConnection::Commit() {
    // Committing with nothing open is an error, since the caller believes it has saved something;
    // Rollback in the same state does nothing and can be called from any error path.
    if (!InTransaction()) {
        throw ELedgerError(kCommitFailed + QStringLiteral(": нет активной транзакции"));
    }
    guarded(kCommitFailed, [&] { session_->Commit(); });
}

void LedgerConnection::Rollback() {
    if (InTransaction()) {
        try {
            session_->Rollback();
        } catch (const Exception&) {
            // The connection is gone, and the transaction with it on the server.
        }
    }
}

bool LedgerConnection::InTransaction() const {
    return session_ && session_->InTransaction();
}

void LedgerConnection::Run(const QString& sql, const QString& what) {
    // With `what` given, the heading becomes "Ошибка базы данных (what)", which tells which of
    // several statements failed.
    const QString label =
        what.isEmpty() ? kExecFailed : QStringLiteral("%1 (%2)").arg(kExecFailed, what);
    if (!session_) {
        throw ELedgerError(label + QStringLiteral(": ") + kNotConnected);
    }
    guarded(label, [&] {
        TSqlStatement statement(attached(*session_), sql, TSqlAccess::Write);
        statement.Exec();
        // A selectable procedure does its work while its rows are fetched.
        while (statement.IsSelect() && statement.Fetch()) {
        }
        statement.Finish();
    });
}

LedgerQuery LedgerConnection::Prepare(const QString& sql) {
    return LedgerQuery(*this, sql);
}

QVariant LedgerConnection::Scalar(const QString& sql, const QVariantList& params) {
    LedgerQuery query(*this, sql);
    query.Exec(params);
    // Stays an invalid QVariant when the query returns no row; toLongLong then gives 0 and
    // toString an empty string, so callers who must tell "no row" from zero have to test the value
    // itself.
    QVariant value;
    if (query.Next()) {
        value = query.Value(0);
    }
    query.Finish();
    return value;
}

qint64 LedgerConnection::ScalarNoWait(const QString& sql) {
    // The list has at least one element, because a statement without columns is refused; with no
    // row the result is 0.
    return IntegersNoWait(sql).value(0);
}

QList<qint64> LedgerConnection::IntegersNoWait(const QString& sql) {
    if (!session_) {
        throw ELedgerError(kExecFailed + QStringLiteral(": ") + kNotConnected);
    }
    fb::TransactionOptions options = SnapshotWrite();
    // No waiting for locks: a row held by another transaction makes the statement fail at once
    // instead of holding up the caller.
    options.LockTimeout = 0;
    // The server's reason alone: callers say what did not happen.
    TSqlStatement statement =
        guarded(QString(), [&] { return TSqlStatement(attached(*session_), sql, options); });
    // The columns are checked before Exec, so a statement of the wrong shape is refused without
    // having changed anything.
    const int columns = statement.ColumnCount();
    for (const fb::ColumnInfo& column : statement.Columns()) {
        // The scale matters as well as the type: NUMERIC values are stored as scaled integers, and
        // toLongLong would drop their fraction.
        if (column.Scale != 0 || !column.IsInteger()) {
            throw ELedgerError(kIntegersOnly);
        }
    }
    if (columns == 0) {
        throw ELedgerError(kIntegersOnly);
    }
    return guarded(QString(), [&] {
        // Starts as zeros, one for each column, which is also the answer when no row comes.
        QList<qint64> result(columns, 0);
        statement.Exec();
        // Read to the end: a selectable procedure's body runs in the fetches.
        bool first = true;
        // Only the first row is kept; the others are fetched just to let the procedure finish. A
        // statement that is not a SELECT has a single row at most, so the loop stops after it.
        while (statement.Fetch()) {
            for (int i = 0; first && i < columns; ++i) {
                result[i] = statement.Value(i).toLongLong();
            }
            first = false;
            if (!statement.IsSelect()) {
                break;
            }
        }
        // Guarded on its own, so that a failed commit is told as changes not saved and not as a
        // bare server reason; the outer guard passes it on unchanged.
        guarded(kCommitFailed, [&] { statement.Finish(); });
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
        statement_ = std::make_unique<TSqlStatement>(attached(*session_), sql, TSqlAccess::Write);
    });
}

LedgerQuery::~LedgerQuery() = default;
LedgerQuery::LedgerQuery(LedgerQuery&&) noexcept = default;
LedgerQuery& LedgerQuery::operator=(LedgerQuery&&) noexcept = default;

void LedgerQuery::Exec(const QVariantList& values) {
    if (!statement_) {
        throw ELedgerError(kExecFailed + QStringLiteral(": запрос не подготовлен"));
    }
    guarded(kExecFailed, [&] {
        // Outside a transaction a closed connection is reported here simply as not connected;
        // inside one, the statement goes straight to the server and its own error is told.
        if (!session_->InTransaction()) {
            attached(*session_);
        }
        statement_->Exec(values);
    });
    // A statement that is not a SELECT has done its work when Exec returns, so it is ended here
    // without waiting for Finish. A SELECT stays open for Next.
    if (!statement_->IsSelect()) {
        guarded(kCommitFailed, [&] { statement_->EndOwn(); });
    }
}

bool LedgerQuery::Next() {
    if (!statement_) {
        return false;
    }
    const bool onRow = guarded(kFetchFailed, [&] { return statement_->Fetch(); });
    // Past the last row a SELECT finishes itself, so a loop that reads to the end needs no Finish;
    // one that stops early does.
    if (!onRow && statement_->IsSelect()) {
        guarded(kCommitFailed, [&] { statement_->Finish(); });
    }
    return onRow;
}

int LedgerQuery::checked(int column) const {
    // Checked first, as a query moved from has no statement to ask. It also refuses reads before
    // the first Next and after the last row.
    if (!statement_ || !statement_->OnRow()) {
        throw ELedgerError(QStringLiteral("Нет текущей строки запроса: %1")
                               .arg(statement_ ? statement_->Sql() : QString()));
    }
    // Columns count from 0 in the code but from 1 in the message: index 3 in a query of three
    // columns is told as number 4.
    if (column < 0 || column >= statement_->ColumnCount()) {
        throw ELedgerError(QStringLiteral("В запросе нет столбца с номером %1: %2")
                               .arg(column + 1)
                               .arg(statement_->Sql()));
    }
    return column;
}

QVariant LedgerQuery::Value(int column) const {
    checked(column);
    return guarded(kFetchFailed, [&] { return statement_->Value(column); });
}

QVariant LedgerQuery::Value(const QString& column) const {
    const int index = ColumnIndex(column);
    // ColumnIndex gives -1 both for an unknown name and for a query without a statement, hence the
    // test for the SQL text in the message.
    if (index < 0) {
        throw ELedgerError(QStringLiteral("В запросе нет столбца %1: %2")
                               .arg(column, statement_ ? statement_->Sql() : QString()));
    }
    return Value(index);
}

TScaledNumber LedgerQuery::Exact(int column) const {
    checked(column);
    return guarded(kFetchFailed, [&] { return statement_->Exact(column); });
}

bool LedgerQuery::IsNull(int column) const {
    checked(column);
    return guarded(kFetchFailed, [&] { return statement_->IsNull(column); });
}

int LedgerQuery::ColumnIndex(const QString& name) const {
    return statement_ ? statement_->ColumnIndex(name) : -1;
}

int LedgerQuery::ColumnCount() const {
    return statement_ ? statement_->ColumnCount() : 0;
}

QString LedgerQuery::ColumnName(int column) const {
    // Needs no current row, unlike the reading methods, and answers an index out of range with an
    // empty name instead of an error.
    return statement_ && column >= 0 && column < statement_->ColumnCount()
               ? statement_->Columns()[column].Name
               : QString();
}

void LedgerQuery::Finish() {
    if (statement_) {
        guarded(kCommitFailed, [&] { statement_->Finish(); });
    }
}

void RequireLedger(LedgerConnection& c, const QString& database) {
    // Looks in the system catalogue first: selecting from R_VERSION in a database without it would
    // fail with a server error, not with the plain answer given below.
    const bool hasVersion =
        c.Scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                                "'R_VERSION'"))
            .toInt() > 0;
    const QString code =
        hasVersion
            ? c.Scalar(QStringLiteral("SELECT FIRST 1 TRIM(DBCODE) FROM R_VERSION")).toString()
            : QString();
    // An empty R_VERSION gives an empty code and is refused as well. TRIM takes off the padding of
    // a fixed-length column, which would otherwise spoil the comparison.
    if (code != u"vesk") {
        throw Exception(
            QStringLiteral("База данных %1 не является базой «Синтетического учета»: %2. "
                           "Проверьте, та ли это база.")
                .arg(database, hasVersion ? QStringLiteral("ее тип «%1», а не «vesk»").arg(code)
                                          : QStringLiteral("в ней нет таблицы версии R_VERSION")));
    }
}
