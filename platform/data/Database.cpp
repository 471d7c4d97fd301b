#include "platform/data/Database.h"

#include <QSqlDatabase>
#include <atomic>

namespace {
std::atomic<int> nextConnection{1};
}

Database::Database(QObject* parent)
    : QObject(parent), connectionName_(QStringLiteral("vesk-%1").arg(nextConnection++)) {}

Database::~Database() {
    Close();
}

bool Database::Connected() const {
    return QSqlDatabase::contains(connectionName_) &&
           QSqlDatabase::database(connectionName_, false).isOpen();
}

void Database::Close() {
    if (QSqlDatabase::contains(connectionName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }
}
