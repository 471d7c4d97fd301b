#include "ledger/LedgerConnection.h"

#include <QSqlError>
#include <atomic>

#include "platform/core/Exceptions.h"

namespace {
std::atomic<int> nextName{1};
}

LedgerConnection::LedgerConnection(const QString& database, const QString& user,
                                   const QString& password)
    : name_(QStringLiteral("vesk-tool-%1").arg(nextName++)) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
    db_.setDatabaseName(database);
    db_.setUserName(user.isEmpty() ? QStringLiteral("SYSDBA") : user);
    db_.setPassword(password);
    db_.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db_.open()) {
        const QString error = db_.lastError().text();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw Exception(
            QStringLiteral("Не удается подключиться к базе данных %1:\n%2").arg(database, error));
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
        throw Exception(
            QStringLiteral("Не удается начать транзакцию: %1").arg(db_.lastError().text()));
    }
}

void LedgerConnection::Commit() {
    if (!db_.commit()) {
        throw Exception(
            QStringLiteral("Не удается завершить транзакцию: %1").arg(db_.lastError().text()));
    }
}

void LedgerConnection::Rollback() {
    db_.rollback();
}

void LedgerConnection::Run(const QString& sql, const QString& what) {
    QSqlQuery query(db_);
    if (!query.exec(sql)) {
        throw Exception(QStringLiteral("Ошибка базы данных%1:\n%2")
                            .arg(what.isEmpty() ? QString() : QStringLiteral(" (") + what + ')',
                                 query.lastError().text()));
    }
}

QSqlQuery LedgerConnection::Prepare(const QString& sql) {
    QSqlQuery query(db_);
    if (!query.prepare(sql)) {
        throw Exception(QStringLiteral("Ошибка подготовки запроса:\n%1\n%2")
                            .arg(sql, query.lastError().text()));
    }
    return query;
}

QVariant LedgerConnection::Scalar(const QString& sql, const QVariantList& params) {
    QSqlQuery query = Prepare(sql);
    query.setForwardOnly(true);
    ExecBound(query, params);
    QVariant value;
    if (query.next()) {
        value = query.value(0);
    }
    return value;
}

void ExecBound(QSqlQuery& query, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        query.bindValue(i, values[i]);
    }
    if (!query.exec()) {
        throw Exception(QStringLiteral("Ошибка базы данных:\n%1\n%2")
                            .arg(query.lastQuery(), query.lastError().text()));
    }
}
