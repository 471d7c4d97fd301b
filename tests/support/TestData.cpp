/*
 * Small helpers for data tests: they turn exceptions into comparable values, run SQL, insert a
 * minimal ledger, and drive a data set by step names. AddLedgerBasics() goes through Exec(), while
 * the reading helpers and RunStep() work on a data set the test supplies and move its cursor.
 */
#include "tests/support/TestData.h"

#include <QMap>
#include <QTest>

#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/SqlResult.h"

namespace TestData {

// Only the program's own Exception type is turned into text; anything else passes through to the
// test. The fixed "(no error)" lets a test compare one string whether or not the action threw.
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

Failure FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return {QString::fromLatin1(e.className()), e.message()};
    }
    return {QStringLiteral("(no error)"), QString()};
}

void Exec(Database& database, const QString& sql) {
    database.Run(sql);
}

// Only the first row is fetched; a select without rows gives an invalid QVariant.
QVariant Scalar(Database& database, const QString& sql) {
    TSqlResult result = database.Run(sql, {}, TSqlAccess::Read);
    return result.next() ? result.value(0) : QVariant();
}

// Division, period and document type come before the rows that name them. Module 'S' stays in
// INITMODE '1', unlike in SmallLedger::Fill(), which switches it to '0'.
void AddLedgerBasics(Database& database) {
    for (const char* sql : {
             "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 5, 'Деньги')",
             "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
             "VALUES (5001, 5001, 'Касса', 1, 'A', 'P', 'O')",
             "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
             "VALUES (5100, 5100, 'Расчетные счета', 1, 'A', 'P', 'O')",
             "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (1, 'К', "
             "'I кв. 2026', 'за I квартал 2026 г.', '2026-01-01', '2026-03-31')",
             "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', 'Синтетический "
             "учет', 1, '1')",
             "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Приходный кассовый ордер')",
             "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (1, 1, '1', "
             "'2026-01-15')",
         }) {
        Exec(database, QString::fromUtf8(sql));
    }
}

// Starts from the first row wherever the cursor was and leaves it at the end. An empty data set
// gives an empty list.
QList<int> ReadForward(TDataSet& dataSet, const QString& field) {
    QList<int> values;
    dataSet.First();
    while (!dataSet.Eof()) {
        values.append(dataSet.FieldByName(field)->AsInteger());
        dataSet.Next();
    }
    return values;
}

// Walks from the last row back with Prior(), so rows that ReadForward() lists as 1, 2, 3 come out
// as 3, 2, 1.
QList<int> ReadBackward(TDataSet& dataSet, const QString& field) {
    QList<int> values;
    dataSet.Last();
    while (!dataSet.Bof()) {
        values.append(dataSet.FieldByName(field)->AsInteger());
        dataSet.Prior();
    }
    return values;
}

void RunStep(TDataSet& ds, const QString& step) {
    if (step.startsWith(u"set ")) {
        // Only the first '=' splits the assignment: "set NAME=a=b" gives the field NAME the text
        // "a=b".
        const QString assignment = step.mid(4);
        const int eq = int(assignment.indexOf('='));
        ds.FieldByName(assignment.left(eq))->SetAsString(assignment.mid(eq + 1));
        return;
    }
    // The table is built anew on each call because its lambdas refer to this call's `ds`.
    const QMap<QString, std::function<void()>> steps{
        {"open", [&] { ds.Open(); }},       {"close", [&] { ds.Close(); }},
        {"insert", [&] { ds.Insert(); }},   {"append", [&] { ds.Append(); }},
        {"edit", [&] { ds.Edit(); }},       {"post", [&] { ds.Post(); }},
        {"cancel", [&] { ds.Cancel(); }},   {"delete", [&] { ds.Delete(); }},
        {"first", [&] { ds.First(); }},     {"next", [&] { ds.Next(); }},
        {"prior", [&] { ds.Prior(); }},     {"last", [&] { ds.Last(); }},
        {"refresh", [&] { ds.Refresh(); }},
    };
    const auto found = steps.constFind(step);
    if (found == steps.constEnd()) {
        // QFAIL records the failure and returns, so the end iterator is not dereferenced below.
        QFAIL(qPrintable("unknown step " + step));
    }
    (*found)();
}

QString StateName(TDataSetState state) {
    switch (state) {
        case TDataSetState::dsInactive:
            return QStringLiteral("inactive");
        case TDataSetState::dsBrowse:
            return QStringLiteral("browse");
        case TDataSetState::dsEdit:
            return QStringLiteral("edit");
        case TDataSetState::dsInsert:
            return QStringLiteral("insert");
        // States not listed above share one name, so a test cannot tell them apart by this text.
        default:
            return QStringLiteral("other");
    }
}

}  // namespace TestData
