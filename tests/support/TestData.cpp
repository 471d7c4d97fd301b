#include "tests/support/TestData.h"

#include <QSqlQuery>

#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

namespace TestData {

QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

void Exec(Database& database, const QString& sql) {
    QSqlQuery query(database.Connection());
    query.exec(sql);
    EDBEngineError::Check(query);
}

QList<int> ReadForward(TDataSet& dataSet, const QString& field) {
    QList<int> values;
    dataSet.First();
    while (!dataSet.Eof()) {
        values.append(dataSet.FieldByName(field)->AsInteger());
        dataSet.Next();
    }
    return values;
}

QList<int> ReadBackward(TDataSet& dataSet, const QString& field) {
    QList<int> values;
    dataSet.Last();
    while (!dataSet.Bof()) {
        values.append(dataSet.FieldByName(field)->AsInteger());
        dataSet.Prior();
    }
    return values;
}

}  // namespace TestData
