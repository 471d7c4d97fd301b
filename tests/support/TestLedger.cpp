/*
 * Gives tests their own copies of one empty ledger, plus small helpers to open and query them. The
 * template is built on first use; CopyTo duplicates it, and Open or Connect turn the copy's file
 * name into a connection name through DatabaseName, which starts the loopback server when one is
 * wanted. Engine errors leave in three ways: Exec and Refusal hand them back as values, Scalar
 * turns them into a null with a warning, and Select lets them through. Template and server live in
 * function statics, so the whole test program shares them.
 */
#include "tests/support/TestLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ledger/Schema.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "tests/support/FirebirdServer.h"

namespace TestLedger {

namespace {

QString templatePath() {
    static QTemporaryDir folder;
    static QString path;
    if (path.isEmpty()) {
        const QString file = folder.filePath("template.fdb");
        try {
            LedgerSchema::CreateDatabase(file);
        } catch (const Exception& e) {
            qFatal("cannot create the test ledger: %s", e.what());
        }
        // Set after CreateDatabase has succeeded, so a non-empty path stands for a finished
        // template; a failure has already ended the program.
        path = file;
    }
    return path;
}

// The slot has a function of its own so that server() and the exit routine reach the same pointer:
// qAddPostRoutine takes a plain function, which cannot capture one.
std::unique_ptr<FirebirdServer>& serverSlot() {
    static std::unique_ptr<FirebirdServer> server;
    return server;
}

// The test program's server, started on first use and stopped as the application ends.
FirebirdServer& server() {
    std::unique_ptr<FirebirdServer>& slot = serverSlot();
    if (!slot) {
        slot = std::make_unique<FirebirdServer>();
        const QString failed = slot->start();
        if (!failed.isEmpty()) {
            qFatal("VESK_TEST_SERVER: cannot start the loopback server: %s", qPrintable(failed));
        }
        // Runs while the application object is being destroyed, so the server does not have to
        // wait for the destruction of statics.
        qAddPostRoutine([] { serverSlot().reset(); });
    }
    return *slot;
}

}  // namespace

bool OnServer() {
    static const bool on = qEnvironmentVariable("VESK_TEST_SERVER") == u"1";
    return on;
}

bool CopyTo(const QString& path) {
    // QFile::copy does not overwrite, so an earlier copy has to go first. The result needs no
    // check: a file that was not there is fine, and one that could not be removed makes the copy
    // fail.
    QFile::remove(path);
    return QFile::copy(templatePath(), path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString FreshCopy(const QTemporaryDir& dir, const QString& name) {
    const QString target = dir.filePath(name);
    if (!CopyTo(target)) {
        qFatal("cannot copy the test ledger");
    }
    return DatabaseName(target);
}

QString DatabaseName(const QString& file) {
    if (!OnServer()) {
        return file;
    }
    // The server's name of an empty path serves as the prefix. Testing for it makes the call
    // repeatable: a name that already went through here comes back unchanged.
    const QString prefix = server().databaseName(QString());
    return file.startsWith(prefix) ? file : prefix + file;
}

QString FileOf(const QString& database) {
    if (!OnServer()) {
        return database;
    }
    const QString prefix = server().databaseName(QString());
    return database.startsWith(prefix) ? database.mid(prefix.size()) : database;
}

QString Password() {
    return OnServer() ? server().password() : QString();
}

QString LoginOf(LedgerConnection& admin, const QString& user) {
    if (!OnServer()) {
        return QString();
    }
    // Derived from the name alone, so a repeated call for the same user sets the same password
    // again, and CREATE OR ALTER accepts a user that exists.
    const QString password = QStringLiteral("p") + user.toLower();
    const QString error =
        Exec(admin, QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2'").arg(user, password));
    if (!error.isEmpty()) {
        qFatal("cannot create the server user %s: %s", qPrintable(user), qPrintable(error));
    }
    return password;
}

LedgerConnection Open(const QString& database, int lockTimeout) {
    try {
        return LedgerConnection(DatabaseName(database), QStringLiteral("SYSDBA"), Password(),
                                lockTimeout);
    } catch (const Exception& e) {
        qFatal("cannot open the test ledger %s: %s", qPrintable(database), e.what());
    }
}

void Close(LedgerConnection& db) {
    db.Close();
}

void Connect(Database& db, const QString& database, const QStringList& params) {
    // Our SERVER NAME goes first and the caller's parameters follow; they have to be set before
    // Open uses them.
    db.SetParams(QStringList{QStringLiteral("SERVER NAME=") + DatabaseName(database)} + params);
    db.Open(QStringLiteral("SYSDBA"), Password());
}

std::optional<ELedgerError> Refusal(LedgerConnection& db, const QString& sql,
                                    const QVariantList& params) {
    try {
        LedgerQuery query = db.Prepare(sql);
        query.Exec(params);
        // Fetching to the end matters: an error in a later row, such as an overflow in a computed
        // column, is raised by Next() and not by Exec().
        while (query.Next()) {
        }
        return std::nullopt;
    } catch (const ELedgerError& e) {
        db.Rollback();
        return e;
    }
}

QString Exec(LedgerConnection& db, const QString& sql, const QVariantList& params) {
    const std::optional<ELedgerError> e = Refusal(db, sql, params);
    if (!e) {
        return QString();
    }
    return e->serverText().isEmpty() ? e->message() : e->serverText();
}

QList<QVariantList> Select(LedgerConnection& db, const QString& sql, const QVariantList& params) {
    LedgerQuery query = db.Prepare(sql);
    query.Exec(params);
    QList<QVariantList> rows;
    while (query.Next()) {
        QVariantList row;
        for (int i = 0; i < query.ColumnCount(); ++i) {
            row << query.Value(i);
        }
        rows << row;
    }
    return rows;
}

QString Text(const QVariant& value) {
    return value.isNull() ? QStringLiteral("null") : value.toString();
}

QVariant Scalar(LedgerConnection& db, const QString& sql, const QVariantList& params) {
    try {
        return db.Scalar(sql, params);
    } catch (const ELedgerError& e) {
        qWarning("%s: %s", qPrintable(sql), e.what());
        return QVariant();
    }
}

qint64 Units(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<fb::ScaledNumber>()) {
        // Every branch ends at the currency scale: an integer 3 enters with scale 0 and becomes
        // 30000 units of 0.0001.
        return value.value<fb::ScaledNumber>().Rescaled(fb::kCurrencyScale).Units;
    }
    if (value.isNull()) {
        return 0;
    }
    switch (value.typeId()) {
        case QMetaType::QString:
            return fb::ScaledNumber::Parse(value.toString(), fb::kCurrencyScale).Units;
        case QMetaType::Double:
        case QMetaType::Float:
            return fb::ScaledNumber::FromDouble(value.toDouble(), fb::kCurrencyScale).Units;
        default:
            return fb::ScaledNumber{value.toLongLong(), 0}.Rescaled(fb::kCurrencyScale).Units;
    }
}

QString MoneyText(const QVariant& value) {
    // For a text like 1000000.0000 the loop removes the four decimals and stops at the point,
    // which keeps the zeros of the whole part; then the point goes. 12.5000 becomes 12.5.
    QString text = fb::Currency(Units(value)).ToString();
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text == u"-0" ? QStringLiteral("0") : text;
}

bool CountStatements(LedgerConnection& db) {
    // The counting connection's own statements are left out.
    if (Scalar(db,
               "SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_UNCOUNTED', '1') "
               "FROM RDB$DATABASE")
            .isNull()) {
        return false;
    }
    // The mark set above belongs to this session, so the trigger sees a NULL for other connections
    // and counts them. It has to be set before the trigger exists, or this connection's next
    // transaction would count. The sequence comes first because the trigger refers to it.
    for (const char* sql :
         {"CREATE SEQUENCE TEST_STATEMENTS",
          "CREATE TRIGGER TEST_STATEMENTS ACTIVE ON TRANSACTION START AS DECLARE N BIGINT; BEGIN "
          "IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_UNCOUNTED') IS NULL) THEN "
          "N = GEN_ID(TEST_STATEMENTS, 1); END"}) {
        const QString error = Exec(db, QString::fromLatin1(sql));
        if (!error.isEmpty()) {
            qWarning("%s: %s", sql, qPrintable(error));
            return false;
        }
    }
    return true;
}

int StatementsCounted(LedgerConnection& db) {
    // A step of 0 reads the sequence without moving it.
    return Scalar(db, "SELECT GEN_ID(TEST_STATEMENTS, 0) FROM RDB$DATABASE").toInt();
}

}  // namespace TestLedger
