/*
 * Fills an empty ledger with a small fixed set of records, turns its state into comparable text,
 * and holds turnover rows in an open transaction. A test calls Fill() first and can take a
 * Snapshot() before and after a statement that should be refused; equal texts mean that nothing
 * recorded there has changed. HoldBusiestFold() needs turnover rows to exist and leaves its
 * transaction open on the connection it was given, so the statements under test belong on another
 * connection.
 */
#include "tests/support/SmallLedger.h"

#include <QStringList>
#include <QTest>

#include "tests/support/TestLedger.h"

namespace SmallLedger {

bool Fill(LedgerConnection& db) {
    // The order matters: a row comes after the rows it names. Payment order 1-to-1, for example,
    // needs document 2, bank account 1 and payment kind 1, and the bank account in turn names
    // party 1 and bank 1.
    const QStringList statements = {
        // The periods first: the initial balances go in in initial-balance mode, which is left
        // once the chart stands, and entries lie in the periods (the quarters around the first).
        "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (1, 'К', "
        "'I кв. 2026', 'за I квартал 2026 г.', '2026-01-01', '2026-03-31')",
        "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (2, 'К', "
        "'IV кв. 2025', 'за IV квартал 2025 г.', '2025-10-01', '2025-12-31')",
        "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (3, 'К', "
        "'II кв. 2026', 'за II квартал 2026 г.', '2026-04-01', '2026-06-30')",
        "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', 'Синтетический учет', 1, "
        "'1')",
        "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 5, "
        "'Денежные средства')",
        "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (2, 'O', 1, "
        "'Забалансовые счета')",
        "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (3, 'B', 6, 'Расчеты')",
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1, "
        "INITDBBALANCE) VALUES (5000, 5000, 'Касса', 1, 'A', 'P', 'O', 1000)",
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
        "VALUES (5001, 5000, 'Касса в рублях', 1, 'A', 'P', 'O')",
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
        "VALUES (5100, 5100, 'Расчетные счета', 1, 'A', 'P', 'O')",
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1, "
        "INITCRBALANCE) VALUES (6000, 6000, 'Расчеты с поставщиками', 1, 'P', 'P', 'O', 500)",
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
        "VALUES (9000, 9000, 'Прибыли и убытки', 1, '_', 'P', 'O')",
        "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
        "VALUES (100000100, 100000100, 'Арендованные основные средства', 2, 'A', 'P', 'O')",
        "UPDATE MODULE SET INITMODE = '0' WHERE MODID = 'S'",
        "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Приходный кассовый ордер')",
        "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (1, 1, '1', '2026-01-15')",
        "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (2, 1, '2', '2026-02-01')",
        "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (3, 1, '3', '2026-02-02')",
        "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
        "VALUES (1, '2026-01-15', 5001, 5100, 200, 1)",
        "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
        "VALUES (2, '2026-02-10', 5100, 6000, 300, 1)",
        "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
        "VALUES (3, '2026-01-20', 100000100, NULL, 50, 1)",
        "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (1, 'C', 'ООО \"Ромашка\"')",
        "INSERT INTO COMPANY (COMPID, FULLNAME, INN) VALUES (1, "
        "'Общество с ограниченной ответственностью \"Ромашка\"', '7701234567')",
        "INSERT INTO BANK (BANKID, NAME, CITY, BIK) VALUES (1, 'ПАО Сбербанк', 'Москва', "
        "'044525225')",
        "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER) VALUES (1, 1, 1, "
        "'40702810000000000001')",
        "INSERT INTO TYPEBANKPAY (TBPID, NAME) VALUES (1, 'Электронно')",
        "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY) VALUES (2, 1, 1, 1)",
    };
    // Stops at the first error, because later rows build on earlier ones. qFail() only records the
    // failure and does not leave the function, hence the explicit return.
    for (const QString& sql : statements) {
        const QString error = TestLedger::Exec(db, sql);
        if (!error.isEmpty()) {
            QTest::qFail(qPrintable(sql + ": " + error), __FILE__, __LINE__);
            return false;
        }
    }
    // The rows above carry fixed keys, none higher than 3 in the columns these generators serve.
    // From 100, a step of 1 yields 101, which cannot meet them. Accounts have no generator here
    // because their number is their key.
    for (const char* generator : {"GEN_TRID", "GEN_DOCID", "GEN_DIVID", "GEN_OBJID", "GEN_BANKID",
                                  "GEN_BANKACC", "GEN_DOCTID", "GEN_PERID", "GEN_TBPID"}) {
        const QString error =
            TestLedger::Exec(db, QStringLiteral("SET GENERATOR %1 TO 100").arg(generator));
        if (!error.isEmpty()) {
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

QString Snapshot(LedgerConnection& db) {
    QStringList lines;
    // Money comes exact, as its four decimals.
    auto dump = [&](const QString& sql) {
        // A select that fails adds its SQL and error as a line instead of throwing, so the
        // snapshot still completes and the difference shows up when two texts are compared.
        try {
            for (const QVariantList& row : TestLedger::Select(db, sql)) {
                QStringList values;
                for (const QVariant& v : row) {
                    values << TestLedger::Text(v);
                }
                lines << values.join(QLatin1Char(' '));
            }
        } catch (const ELedgerError& e) {
            lines << sql + " -> " + e.message();
        }
    };
    // arg() replaces both places of %1, so each line starts with the table's name. After Fill(),
    // ACCOUNT counts 6 rows and DIVISION 3.
    for (const char* table :
         {"DIVISION", "ACCOUNT", "DOCUMENT", "TRANSACT", "PAYORDER", "OBJECTS", "COMPANY", "BANK",
          "BANKACC", "PERIOD", "MODULE", "DOCTYPE", "AUDIT_TRAIL"}) {
        dump(QStringLiteral("SELECT '%1', COUNT(*) FROM %1").arg(table));
    }
    // Fixed sorting here and below makes unchanged data give the same text each time; without it
    // the server could return rows in another order.
    dump(
        "SELECT ACCOUNT, ONLYACC, DIVISION, BALTYPE, DBBALANCE1, CRBALANCE1, DBBALANCE2, "
        "CRBALANCE2, LASTDBBALANCE, LASTCRBALANCE FROM ACCOUNT ORDER BY ACCOUNT");
    dump("SELECT DOCID, AMOUNT FROM DOCUMENT ORDER BY DOCID");
    dump(
        "SELECT TRID, TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, FACTOR, DOCUMENT "
        "FROM TRANSACT ORDER BY TRID");
    // Turnover is summed per account, and ACC_TURN is not among the tables counted above. Folding
    // several rows into one with the same sums therefore leaves the snapshot as it was.
    dump(
        "SELECT ACCOUNT, SUM(DB), SUM(CR), SUM(DBTURN), SUM(CRTURN) FROM ACC_TURN "
        "GROUP BY ACCOUNT ORDER BY ACCOUNT");
    dump("SELECT TYPE, DIVNUMBER, NAME FROM DIVISION ORDER BY DIVID");
    return lines.join(QLatin1Char('\n'));
}

int HoldBusiestFold(LedgerConnection& db) {
    try {
        // ORDER BY 3 sorts by the third column, the row count, so the account and month with the
        // most rows come first. If groups of 3, 7 and 2 rows exist, the one with 7 is taken.
        LedgerQuery busiest = db.Prepare(
            "SELECT FIRST 1 ACCOUNT, TMONTH, COUNT(*) FROM ACC_TURN GROUP BY ACCOUNT, TMONTH "
            "ORDER BY 3 DESC");
        busiest.Exec();
        // An empty turnover table also fails the calling test, since there would be nothing to
        // hold.
        if (!busiest.Next()) {
            QTest::qFail("no turnover rows to hold", __FILE__, __LINE__);
            return 0;
        }
        // The values are copied out before Finish() ends the select; the delete below needs them
        // as parameters.
        const int account = busiest.Value(0).toInt();
        const QVariant month = busiest.Value(1);
        const int held = busiest.Value(2).toInt();
        busiest.Finish();
        // No commit follows: the uncommitted delete is what keeps other transactions from changing
        // these rows. The returned number is the count from the select, not a result of the
        // delete.
        db.Begin();
        db.Prepare("DELETE FROM ACC_TURN WHERE ACCOUNT = ? AND TMONTH = ?").Exec({account, month});
        return held;
    } catch (const ELedgerError& e) {
        QTest::qFail(qPrintable("cannot hold the rows: " + e.message()), __FILE__, __LINE__);
        return 0;
    }
}

}  // namespace SmallLedger
