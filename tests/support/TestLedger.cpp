#include "tests/support/TestLedger.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ledger/Schema.h"
#include "platform/core/Exceptions.h"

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
        path = file;
    }
    return path;
}
}  // namespace

QString FreshCopy(const QTemporaryDir& dir, const QString& name) {
    const QString target = dir.filePath(name);
    QFile::remove(target);
    if (!QFile::copy(templatePath(), target)) {
        qFatal("cannot copy the test ledger");
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QSqlDatabase Open(const QString& path, const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", connectionName);
    db.setDatabaseName(path);
    db.setUserName("SYSDBA");
    db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
    if (!db.open()) {
        qFatal("cannot open the test ledger %s: %s", qPrintable(path),
               qPrintable(db.lastError().text()));
    }
    return db;
}

void Close(QSqlDatabase& db) {
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QString Exec(QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        return query.lastError().text();
    }
    for (const QVariant& p : params) {
        query.addBindValue(p);
    }
    if (!query.exec()) {
        const QString error = query.lastError().text();
        db.rollback();
        return error.isEmpty() ? QStringLiteral("error") : error;
    }
    return QString();
}

QVariant Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        return QVariant();
    }
    for (const QVariant& p : params) {
        query.addBindValue(p);
    }
    if (!query.exec() || !query.next()) {
        return QVariant();
    }
    return query.value(0);
}

bool CountStatements(QSqlDatabase& db) {
    // The counting connection's own statements are left out.
    if (!Scalar(db,
                "SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_UNCOUNTED', '1') "
                "FROM RDB$DATABASE")
             .isValid()) {
        return false;
    }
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

int StatementsCounted(QSqlDatabase& db) {
    return Scalar(db, "SELECT GEN_ID(TEST_STATEMENTS, 0) FROM RDB$DATABASE").toInt();
}

}  // namespace TestLedger
