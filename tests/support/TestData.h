#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class Database;
class TDataSet;
enum class TDataSetState;

// Helpers for tests of data sets.
namespace TestData {

// The message of the exception the action raises, or "(no error)".
QString ErrorOf(const std::function<void()>& action);
// The class name and message of the exception the action raises; "(no error)" and "" if none.
struct Failure {
    QString className;
    QString message;
};
Failure FailureOf(const std::function<void()>& action);
// Runs one statement on the database's connection; raises the server's error.
void Exec(Database& database, const QString& sql);
// The first column of the first row of a query on the database's connection (invalid when there
// is no row); raises the server's error.
QVariant Scalar(Database& database, const QString& sql);
// Fills an empty ledger with what transactions need: division 1, accounts 5001 and 5100, the
// first quarter of 2026 as the current period of module "S", document type 1 and document 1
// (15.01.2026). Raises the server's error.
void AddLedgerBasics(Database& database);
// The values of one integer field over the whole data set: from the first record on, or from
// the last one back.
QList<int> ReadForward(TDataSet& dataSet, const QString& field);
QList<int> ReadBackward(TDataSet& dataSet, const QString& field);
// Runs one step such as "open", "insert", "post", "next", "last" or "set NAME=Касса" on a
// data set; an unknown step fails the test.
void RunStep(TDataSet& dataSet, const QString& step);

// "inactive", "browse", "edit", "insert" or "other".
QString StateName(TDataSetState state);

}  // namespace TestData
