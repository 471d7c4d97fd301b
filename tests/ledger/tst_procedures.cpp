// The ledger's server procedures on a small hand-made ledger whose figures are worked out by hand
// below, and on a generated ledger checked against a recomputation from its transactions.
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <iterator>
#include <optional>

#include "framework/db/ServerMessages.h"

#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The fixture. CONFIG: 2 + 2 digits, ".", leading zeros, for both kinds. Current period
// 15.01.2026 - 20.03.2026: it starts and ends in the middle of a month.
//
// Divisions: 1 = B 5 "Денежные средства", 2 = B 6 "Расчеты", 3 = B 9 "Финансовые результаты",
// 4 = O 1 "Забалансовые счета".
struct AccountRow {
    // Numbers pack the account and its sub-account into one integer: under the fixture's 2 + 2
    // digits 5101 is 51.01 and 5100 is 51 itself. Off-balance accounts start from 100000000, so
    // 100000101 is 01.01.
    int account;
    // Names the head of the family. A synthetic account carries its own number here, which is why
    // a sum or filter over one ONLYACC value takes in the head as well as its sub-accounts.
    int onlyAcc;
    const char* name;
    // Refers to a DIVID from kSetup, and the division's TYPE makes the account a balance ('B') or
    // an off-balance ('O') one. The divisions have to exist before the accounts go in.
    int division;
    // Not passed to the INSERT. LoadFixture creates each account enabled and applies this value by
    // an UPDATE after the entries.
    const char* enabled;
    const char* inOutcome;
    // "A" active, "P" passive, "_" both. It settles which of the two balances an entry without an
    // explicit code moves.
    const char* balType;
    // Opening debit and credit amounts are kept apart and not netted: 7600 starts with 100 and 60,
    // not with 40.
    double initDb;
    double initCr;
};
// Expected lists in the tests follow the ascending ACCOUNT order of these rows, and listAllAcc
// takes its row count from the array. A new account therefore changes the hand-worked figures, the
// family sums and the expected lists below.
const AccountRow kAccounts[] = {
    {5000, 5000, "Касса", 1, "1", "0", "A", 2000, 0},
    {5100, 5100, "Расчетные счета", 1, "1", "0", "A", 1000, 0},
    {5101, 5100, "Основной счет", 1, "1", "0", "A", 5000, 0},
    {5102, 5100, "Валютный счет", 1, "0", "0", "A", 0, 0},
    {5800, 5800, "Финансовые вложения", 1, "1", "0", "A", 0, 0},
    {6000, 6000, "Расчеты с поставщиками", 2, "1", "0", "P", 0, 3000},
    {7600, 7600, "Расчеты с разными дебиторами и кредиторами", 2, "1", "0", "_", 100, 60},
    {9000, 9000, "Продажи", 3, "1", "1", "_", 0, 0},
    {100000100, 100000100, "Арендованные основные средства", 4, "1", "0", "A", 10, 0},
    {100000101, 100000100, "Арендованные помещения", 4, "1", "0", "A", 0, 0},
};

// Entries: 0 = no account on that side, "" = the code the account's rule gives. The effects:
// 5000 A: Дт +Дт, Кт -Дт;  51xx A: same;  6000 P: Дт -Кт, Кт +Кт;  7600 "_": Дт +Дт, Кт -Дт by
// default;  9000 income/expense: Дт +Дт, Кт +Кт;  001xx A: Дт +Дт, Кт -Дт.
struct EntryRow {
    // ISO text that Day() parses at load time. The dates sit on, just before and just after both
    // ends of the period, so a boundary that is off by one day changes a figure.
    const char* date;
    // Zero on either side becomes a typed null in LoadFixture, which makes the entry one-sided.
    // Only the off-balance rows use this.
    int debit;
    int credit;
    // An explicit code overrides the account's default. Entry 6 credits 7600 with P, so its credit
    // balance grows by 250. Entry 7 leaves the code empty, so the debit balance falls by 50
    // instead.
    const char* dbCode;
    const char* crCode;
    double amount;
    // Entry 8 carries -1 here and still counts as a plain 80 on both accounts in the figures
    // below.
    int factor;
};
// Account 5101 shows how the figures come about: 5000 initial, less 300 and 200, is 4500 before
// 15.01. Entries 4 and 6 add 1000 and 250, which gives 5750 at the period's end, and the 70 of
// 21.03 leaves 5680.
const EntryRow kEntries[] = {
    {"2025-12-10", 5000, 5101, "", "", 300, 1},    // 1  months before the period
    {"2026-01-10", 6000, 5101, "", "", 200, 1},    // 2  the start's month, before it
    {"2026-01-14", 5102, 9000, "", "", 150, 1},    // 3  the day before the start
    {"2026-01-15", 5101, 9000, "", "", 1000, 1},   // 4  the first day
    {"2026-02-10", 7600, 5100, "", "", 400, 1},    // 5  a whole month; on the synthetic 51
    {"2026-02-11", 5101, 7600, "", "P", 250, 1},   // 6  "_" account, credit code P
    {"2026-03-20", 5000, 7600, "", "", 50, 1},     // 7  the last day; "_" credit code A
    {"2026-03-20", 9000, 6000, "", "", 80, -1},    // 8  the last day; FACTOR changes nothing
    {"2026-03-21", 6000, 5101, "", "", 70, 1},     // 9  the day after the end
    {"2026-04-05", 7600, 5000, "P", "", 30, 1},    // 10 after the period; "_" debit code P
    {"2026-01-14", 100000101, 0, "", "", 500, 1},  // 11 off-balance, one side
    {"2026-02-01", 100000100, 0, "", "", 40, 1},   // 12 off-balance, first of a month
    {"2026-03-21", 0, 100000101, "", "", 120, 1},  // 13 off-balance credit, day after end
};

// Own figures (period 15.01-20.03.2026; balance before 15.01, turnover, before 21.03, after all):
//   5000       2300/0      Дт 50              2350/0      2320/0
//   5100       1000/0      Кт 400             600/0       600/0
//   5101       4500/0      Дт 1250            5750/0      5680/0
//   5102       150/0       -                  150/0       150/0
//   5800       0/0         -                  0/0         0/0
//   6000       0/2800      Кт 80              0/2880      0/2810
//   7600       100/60      Дт 400, Кт 300     450/310     450/280
//   9000       0/150       Дт 80, Кт 1000     80/1150     80/1150
//   100000100  10/0        Дт 40              50/0        50/0
//   100000101  500/0       -                  500/0       380/0
// Family 51: 5650/0, Дт 1250 Кт 400, 6500/0, 6430/0. Family 001: 510/0, 550/0, 430/0.
// Σ(INITDB - INITCR) over balance accounts = 5040.

const QStringList kSetup = {
    "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, SUBACCLEADZERO, "
    "OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) "
    "VALUES (1, '.', 2, 2, '1', '1', '.', 2, 2, '1', '1')",
    "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 5, 'Денежные средства')",
    "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (2, 'B', 6, 'Расчеты')",
    "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (3, 'B', 9, "
    "'Финансовые результаты')",
    "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (4, 'O', 1, "
    "'Забалансовые счета')",
    "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (1, 'П', "
    "'15.01-20.03.2026', 'за 15.01-20.03.2026', '2026-01-15', '2026-03-20')",
    // Entries lie in the ledger's periods: one more, never current, holds every entry's day.
    "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (50, 'Д', "
    "'11.2025-2026', 'за 11.2025-2026', '2025-11-01', '2026-12-31')",
    // The initial balances go in in initial-balance mode.
    "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', 'Синтетический учет', 1, "
    "'1')",
    "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Бухгалтерская справка')",
    "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES (1, 1, '1', '2026-01-15')",
};

// Parties: companies 1, 2, 7 (7 without a COMPANY row), persons 3, 4, departments 5 (of
// company 1) and 6 (of none). Group 1 "Поставщики" holds 1, 3 and 6; group 2 is empty.
const QStringList kParties = {
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (1, 'C', 'ООО \"Ромашка\"')",
    "INSERT INTO COMPANY (COMPID, FULLNAME, INN) VALUES (1, "
    "'Общество с ограниченной ответственностью \"Ромашка\"', '7701234567')",
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (2, 'C', 'АО \"Вектор\"')",
    "INSERT INTO COMPANY (COMPID, FULLNAME) VALUES (2, '')",
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (3, 'M', 'Иванов И. И.')",
    "INSERT INTO PERSON (MANID, LASTNAME, FIRSTNAME, MIDDLENAME, INN) "
    "VALUES (3, 'Иванов', 'Иван', 'Иванович', '500100732259')",
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (4, 'M', 'Петрова А.')",
    "INSERT INTO PERSON (MANID, LASTNAME, FIRSTNAME) VALUES (4, 'Петрова', 'Анна')",
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (5, 'D', 'Бухгалтерия')",
    "INSERT INTO DEPARTMENT (DEPID, COMPID) VALUES (5, 1)",
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (6, 'D', 'Склад')",
    "INSERT INTO DEPARTMENT (DEPID, COMPID) VALUES (6, NULL)",
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (7, 'C', 'ИП Сидоров')",
    "INSERT INTO OBJGROUP (GRPID, NAME) VALUES (1, 'Поставщики')",
    "INSERT INTO OBJGROUP (GRPID, NAME) VALUES (2, 'Пустая')",
    "INSERT INTO OBJGROUPITEM (GRPID, OBJID) VALUES (1, 1)",
    "INSERT INTO OBJGROUPITEM (GRPID, OBJID) VALUES (1, 3)",
    "INSERT INTO OBJGROUPITEM (GRPID, OBJID) VALUES (1, 6)",
    "INSERT INTO BANK (BANKID, NAME, CITY, BIK, CORRACC) VALUES (1, 'ПАО \"Банк\"', "
    "'г. Москва', '044525000', '30101810400000000225')",
    "INSERT INTO BANK (BANKID, NAME, CITY, BIK, CORRACC) VALUES (2, 'АО \"Региобанк\"', NULL, "
    "'046577000', '30101810500000000674')",
    // Bank accounts: 1 and 2 of company 1 (2 only in February 2026), 3 of company 2 from 2026,
    // 4 of person 3 until the end of 2025.
    "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER, DATEFROM, DATETO) "
    "VALUES (1, 1, 1, '40702810900000000001', NULL, NULL)",
    "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER, DATEFROM, DATETO) "
    "VALUES (2, 1, 2, '40702810100000000002', '2026-02-01', '2026-02-28')",
    "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER, DATEFROM, DATETO) "
    "VALUES (3, 2, 1, '40702810200000000003', '2026-01-01', NULL)",
    "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER, DATEFROM, DATETO) "
    "VALUES (4, 3, 2, '40817810000000000004', NULL, '2025-12-31')",
};

// ---------------------------------------------------------------------------------------------

struct Result {
    // Stays empty when the query fails, so a test should look at the error before it trusts an
    // empty list.
    QList<QVariantList> rows;
    // Empty means success. Otherwise it holds the text that the refusal tests compare.
    QString error;
};

// The rows of a query, or the server's error; an executed procedure gives its row once.
Result Rows(LedgerConnection& db, const QString& sql, const QVariantList& params = {}) {
    Result result;
    // Only ELedgerError is turned into a result. An exception of another type passes through to
    // the caller.
    try {
        result.rows = TestLedger::Select(db, sql, params);
    } catch (const ELedgerError& e) {
        // The server's own text is preferred because refusals() looks for the procedures' messages
        // in it. The general message steps in when the error carries no server text.
        result.error = e.serverText().isEmpty() ? e.message() : e.serverText();
    }
    return result;
}

// Money in ten-thousandths, so that figures compare exactly.
qint64 Money(const QVariant& v) {
    // Integer units make sums over many rows exact, where doubles would gather rounding errors. An
    // amount of 12.5 becomes 125000.
    return TestLedger::Units(v);
}

// A row as text: integers as they are, money without trailing zeros, null as "null".
QString RowText(const QVariantList& row) {
    QStringList parts;
    // The null test has to come first: a typed null still reports its type and would otherwise be
    // formatted as an amount or as an empty string.
    for (const QVariant& v : row) {
        if (v.isNull()) {
            // Amounts may arrive as a scaled number or as a double. Both go through one formatter,
            // so 2300.00 and 2300 give the same text and the expected strings need no decimals.
            parts << "null";
        } else if (v.metaType() == QMetaType::fromType<fb::ScaledNumber>() ||
                   v.typeId() == QMetaType::Double) {
            parts << TestLedger::MoneyText(v);
        } else {
            parts << v.toString();
        }
    }
    // Values are joined by plain spaces, so a name with spaces is not marked off from its
    // neighbours. Expected rows are compared as whole strings and never split again.
    return parts.join(' ');
}

// Keeps the order of the rows, so comparing two such lists also tests the order in which a
// procedure returns them.
QStringList RowTexts(const QList<QVariantList>& rows) {
    QStringList texts;
    for (const QVariantList& row : rows) {
        texts << RowText(row);
    }
    return texts;
}

// A null that still carries the int type, unlike a default QVariant, which has no type at all. The
// two helpers below do the same for text and dates.
QVariant NoInt() {
    return QVariant(QMetaType::fromType<int>());
}
QVariant NoText() {
    return QVariant(QMetaType::fromType<QString>());
}
QVariant NoDate() {
    return QVariant(QMetaType::fromType<QDate>());
}

// Text that is not an ISO date yields an invalid QDate and no error, so a mistyped literal would
// show up only in the statement that uses it.
QDate Day(const char* iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Runs the statements in the given order and stops at the first one refused, since later rows
// refer to earlier ones. The refused statement and its error go to the log, because the caller
// sees only false.
bool ExecAll(LedgerConnection& db, const QStringList& statements) {
    for (const QString& sql : statements) {
        const QString error = TestLedger::Exec(db, sql);
        if (!error.isEmpty()) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(error));
            return false;
        }
    }
    return true;
}

// Loads in the order the references need: divisions, periods, module and document first, then
// accounts, entries, the disabling of accounts, and the parties. Any failure returns false with
// the cause logged, and what went in before it is not undone here.
bool LoadFixture(LedgerConnection& db) {
    if (!ExecAll(db, kSetup)) {
        return false;
    }
    // ENABLED is the literal '1' for each row, whatever the table says, because 5102 still has to
    // receive entry 3.
    for (const AccountRow& a : kAccounts) {
        const QString error = TestLedger::Exec(
            db,
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, ENABLED, INOUTCOME, BALTYPE, "
            "INITDBBALANCE, INITCRBALANCE, ACCTYPE, ACCTYPE1) "
            "VALUES (?, ?, ?, ?, '1', ?, ?, ?, ?, 'P', 'O')",
            {a.account, a.onlyAcc, QString::fromUtf8(a.name), a.division, a.inOutcome, a.balType,
             a.initDb, a.initCr});
        if (!error.isEmpty()) {
            qWarning("account %d: %s", a.account, qPrintable(error));
            return false;
        }
    }
    // Entries go in one by one in table order, all on document 1 from kSetup. Missing accounts and
    // empty codes are bound as typed nulls and not as 0 or '', which is how the server comes to
    // apply the account's own rule for the code.
    for (const EntryRow& e : kEntries) {
        const QString error = TestLedger::Exec(
            db,
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, FACTOR, "
            "DOCUMENT) VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
            {Day(e.date), e.debit ? QVariant(e.debit) : NoInt(),
             e.credit ? QVariant(e.credit) : NoInt(),
             *e.dbCode ? QVariant(QString::fromLatin1(e.dbCode)) : NoText(),
             *e.crCode ? QVariant(QString::fromLatin1(e.crCode)) : NoText(), e.amount, e.factor});
        if (!error.isEmpty()) {
            qWarning("entry %s: %s", e.date, qPrintable(error));
            return false;
        }
    }
    // Entries go only to enabled accounts: an account is disabled once its entries are there.
    for (const AccountRow& a : kAccounts) {
        // The UPDATE runs only for rows whose flag is not "1", since the left operand cuts the
        // condition short. In this fixture that is 5102 alone.
        if (QString::fromLatin1(a.enabled) != u"1" &&
            !TestLedger::Exec(db, "UPDATE ACCOUNT SET ENABLED = ? WHERE ACCOUNT = ?",
                              {QString::fromLatin1(a.enabled), a.account})
                 .isEmpty()) {
            qWarning("account %d cannot be disabled", a.account);
            return false;
        }
    }
    // Parties and bank accounts refer to nothing in the accounting tables, so they may come last.
    return ExecAll(db, kParties);
}

}  // namespace

// Qt Test runs the private slots in order of declaration and calls each one once per row of the
// table its _data slot fills. Tests that only read share db_. Tests that change CONFIG, the
// period, the entries or the turnover rows open a fresh copy of their own, so that no figure leaks
// from one test into another.
class TestProcedures : public QObject {
    Q_OBJECT

private:
    // Declared before db_ on purpose: members are destroyed in reverse order, so the connection
    // goes before the directory that holds its database file is removed.
    QTemporaryDir dir_;
    LedgerConnection db_;  // the fixture, read only

private slots:
    // A failure here makes Qt Test skip the remaining test slots, so they never run against a
    // half-loaded fixture.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        db_ = TestLedger::Open(TestLedger::FreshCopy(dir_, "fixture.fdb"));
        QVERIFY(LoadFixture(db_));
    }

    // Closes the shared connection while the database file still exists, since dir_ deletes it
    // only on destruction.
    void cleanupTestCase() { TestLedger::Close(db_); }

    // ACCOUNT_TEXT by the first CONFIG row; each case sets CONFIG itself.
    void accountText_data() {
        // A list of statements and not a single one, so that a case can leave CONFIG empty or fill
        // it with two rows.
        QTest::addColumn<QStringList>("config");
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("text");

        // Column order matters for the tuples below: five values for balance accounts (delimiter,
        // two sizes, two leading-zero flags), with CONFID before them and the same five for
        // off-balance accounts after them.
        const QString base =
            "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
            "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, "
            "OUTSUBACCLEADZERO) VALUES ";
        const QStringList zeros = {base + "(1, '.', 2, 2, '1', '1', '.', 2, 2, '1', '1')"};
        const QStringList plain = {base + "(1, '.', 2, 2, '0', '0', '.', 2, 2, '0', '0')"};
        // The two halves differ in every setting but the sizes, so a procedure that reads the
        // wrong half for a number gives a visibly different text.
        const QStringList mixed = {base + "(1, '-', 3, 1, '0', '1', '/', 3, 1, '1', '0')"};
        // With no sub-account digits the whole balance number is the account part and nothing is
        // split off.
        const QStringList noSub = {base + "(1, '.', 4, 0, '1', '0', '.', 2, 2, '1', '1')"};
        // One half has an empty delimiter and the other a null one. A null in a concatenation
        // would make the whole text null, so the two need separate cases.
        const QStringList noDelim = {base + "(1, '', 2, 2, '1', '1', NULL, 2, 2, '1', '1')"};
        // The row with the larger CONFID goes in first. Taking the first row stored would give
        // "1.1" instead of the expected "01.01".
        const QStringList twoRows = {base + "(5, '.', 2, 2, '0', '0', '.', 2, 2, '0', '0')",
                                     base + "(3, '.', 2, 2, '1', '1', '.', 2, 2, '1', '1')"};

        // With two sub-account digits the number is divided by 100: 101 gives account 1 and
        // sub-account 1, each padded to two digits.
        QTest::newRow("sub-account, zeros") << zeros << 101 << "01.01";
        // A zero sub-account part is dropped together with the delimiter.
        QTest::newRow("synthetic, zeros") << zeros << 100 << "01";
        QTest::newRow("two digits") << zeros << 5100 << "51";
        QTest::newRow("sub-account 51.02") << zeros << 5102 << "51.02";
        // An account part of zero stays a single "0" even with leading zeros on, while the
        // sub-account is still padded.
        QTest::newRow("account part zero") << zeros << 5 << "0.05";
        QTest::newRow("number zero") << zeros << 0 << "0";
        // The size is a minimum width and not a limit: 123456 splits into 1234 and 56, and no
        // digit is cut off.
        QTest::newRow("more digits than size") << zeros << 123456 << "1234.56";
        // The last number below the off-balance range. The next case, one higher, already counts
        // from zero again.
        QTest::newRow("largest balance number") << zeros << 99999999 << "999999.99";
        QTest::newRow("first off-balance number") << zeros << 100000000 << "0";
        // The base 100000000 is taken off first, and the remaining 700 splits into 7 and 0.
        QTest::newRow("off-balance") << zeros << 100000700 << "07";
        QTest::newRow("off-balance sub-account") << zeros << 100000701 << "07.01";
        QTest::newRow("no zeros") << plain << 101 << "1.1";
        QTest::newRow("no zeros, 51.5") << plain << 5105 << "51.5";
        QTest::newRow("no zeros, off-balance") << plain << 100000101 << "1.1";
        // One sub-account digit means division by 10: 512 gives 51 and 2. The size of 3 does not
        // pad 51, because leading zeros are off for balance accounts here.
        QTest::newRow("3+1, balance") << mixed << 512 << "51-2";
        QTest::newRow("3+1, balance zeros in sub") << mixed << 510 << "51";
        // 12 is left after the base is taken off and splits into 1 and 2. The off-balance half
        // pads the account to three digits and uses its own delimiter.
        QTest::newRow("3+1, off-balance") << mixed << 100000012 << "001/2";
        QTest::newRow("3+1, off-balance long") << mixed << 100012345 << "1234/5";
        // Four account digits with leading zeros pad 51 to "0051".
        QTest::newRow("no sub-account digits") << noSub << 51 << "0051";
        QTest::newRow("no sub-account digits, long") << noSub << 5101 << "5101";
        QTest::newRow("empty delimiter") << noDelim << 5101 << "5101";
        // Uses the null delimiter of the off-balance half: 701 gives "07" and "01" with nothing
        // between them.
        QTest::newRow("null delimiter") << noDelim << 100000701 << "0701";
        QTest::newRow("first row by CONFID") << twoRows << 101 << "01.01";
        // Without any CONFIG row the number is shown as stored, with the off-balance base left in.
        QTest::newRow("no CONFIG") << QStringList() << 5101 << "5101";
        QTest::newRow("no CONFIG, off-balance") << QStringList() << 100000101 << "100000101";
    }

    // A new database for each row, because the cases insert their own CONFIG rows and the first
    // one by CONFID would win over the rest.
    void accountText() {
        QFETCH(QStringList, config);
        QFETCH(int, account);
        QFETCH(QString, text);
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        QVERIFY(ExecAll(db, config));
        // RDB$DATABASE is Firebird's one-row system table, which makes the SELECT call the
        // function exactly once.
        const Result r = Rows(db, "SELECT ACCOUNT_TEXT(?) FROM RDB$DATABASE", {account});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The value() calls give an empty variant when a row or column is absent, so a query
        // without rows fails the comparison and does not index out of range.
        QCOMPARE(r.rows.value(0).value(0).toString(), text);
        TestLedger::Close(db);
    }

    void listAccount_data() {
        // The arguments are QVariant so that a case can tell null from an empty string. Both have
        // to mean "no restriction".
        QTest::addColumn<QVariant>("parent");
        QTest::addColumn<QVariant>("excluded");
        QTest::addColumn<QVariant>("onlyEnabled");
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariant>("balType");
        QTest::addColumn<QList<int>>("accounts");

        // Ascending account numbers, which puts the off-balance accounts last. Each expected list
        // below is a subset in this same order.
        const QList<int> all = {5000, 5100, 5101, 5102,      5800,
                                6000, 7600, 9000, 100000100, 100000101};
        const QVariant e = QString("");
        QTest::newRow("no restriction (null)")
            << NoInt() << NoInt() << NoText() << NoText() << NoText() << all;
        QTest::newRow("no restriction ('')") << NoInt() << NoInt() << e << e << e << all;
        QTest::newRow("OnlyEnabled 0 restricts nothing")
            << NoInt() << NoInt() << QVariant("0") << e << e << all;
        // A synthetic account's own ONLYACC is itself: the family comes with it.
        QTest::newRow("parent 51")
            << QVariant(5100) << NoInt() << e << e << e << QList<int>{5100, 5101, 5102};
        // The exclusion drops just the one account and not its family, so the sub-accounts remain.
        QTest::newRow("parent 51 without itself")
            << QVariant(5100) << QVariant(5100) << e << e << e << QList<int>{5101, 5102};
        // A sub-account is nobody's ONLYACC, so naming it as the parent finds nothing, not even
        // the account itself.
        QTest::newRow("parent a sub-account")
            << QVariant(5101) << NoInt() << e << e << e << QList<int>{};
        // A synthetic account without sub-accounts is still a family of one.
        QTest::newRow("parent without sub-accounts")
            << QVariant(6000) << NoInt() << e << e << e << QList<int>{6000};
        QTest::newRow("parent off-balance 001")
            << QVariant(100000100) << NoInt() << e << e << e << QList<int>{100000100, 100000101};
        QTest::newRow("excluded") << NoInt() << QVariant(5100) << e << e << e
                                  << QList<int>{5000, 5101, 5102,      5800,     6000,
                                                7600, 9000, 100000100, 100000101};
        // Account 5102 is the one missing here, being the only disabled account in the fixture.
        QTest::newRow("only enabled")
            << NoInt() << NoInt() << QVariant("1") << e << e
            << QList<int>{5000, 5100, 5101, 5800, 6000, 7600, 9000, 100000100, 100000101};
        QTest::newRow("balance") << NoInt() << NoInt() << e << QVariant("B") << e
                                 << QList<int>{5000, 5100, 5101, 5102, 5800, 6000, 7600, 9000};
        QTest::newRow("off-balance")
            << NoInt() << NoInt() << e << QVariant("O") << e << QList<int>{100000100, 100000101};
        QTest::newRow("passive") << NoInt() << NoInt() << e << e << QVariant("P")
                                 << QList<int>{6000};
        // The underscore is an exact value here and not a LIKE wildcard: only the two accounts
        // stored with "_" come back.
        QTest::newRow("active-passive")
            << NoInt() << NoInt() << e << e << QVariant("_") << QList<int>{7600, 9000};
        QTest::newRow("parent 51, only enabled")
            << QVariant(5100) << NoInt() << QVariant("1") << e << e << QList<int>{5100, 5101};
        QTest::newRow("balance, active, without 50")
            << NoInt() << QVariant(5000) << e << QVariant("B") << QVariant("A")
            << QList<int>{5100, 5101, 5102, 5800};
        // All five arguments at once. They narrow the list together: the family of 001 without its
        // head leaves 100000101.
        QTest::newRow("off-balance, active, enabled, parent 001, without 001")
            << QVariant(100000100) << QVariant(100000100) << QVariant("1") << QVariant("O")
            << QVariant("A") << QList<int>{100000101};
        // Arguments that contradict each other give an empty list and no error.
        QTest::newRow("parent 51, off-balance: none")
            << QVariant(5100) << NoInt() << e << QVariant("O") << e << QList<int>{};
    }

    void listAccount() {
        QFETCH(QVariant, parent);
        QFETCH(QVariant, excluded);
        QFETCH(QVariant, onlyEnabled);
        QFETCH(QVariant, type);
        QFETCH(QVariant, balType);
        QFETCH(QList<int>, accounts);
        // The query has no ORDER BY, so the comparison below also holds the procedure to returning
        // accounts in ascending order.
        const Result r = Rows(db_, "SELECT ACCOUNT FROM ListAccount(?, ?, ?, ?, ?)",
                              {parent, excluded, onlyEnabled, type, balType});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QList<int> got;
        for (const QVariantList& row : r.rows) {
            got << row.value(0).toInt();
        }
        QCOMPARE(got, accounts);
    }

    // FULLNAME is the display text, ". " and the name; a change of CONFIG shows at once.
    void listAccountFullName_data() {
        // An UPDATE to run after the fixture is loaded, or an empty string for the fixture's own
        // settings.
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("fullName");
        QTest::newRow("synthetic") << "" << 5100 << "51. Расчетные счета";
        QTest::newRow("sub-account") << "" << 5101 << "51.01. Основной счет";
        QTest::newRow("off-balance") << "" << 100000100 << "01. Арендованные основные средства";
        QTest::newRow("off-balance sub-account")
            << "" << 100000101 << "01.01. Арендованные помещения";
        // Only the balance half is changed, so 51.01 turns into 51.1. The next case changes the
        // off-balance half in the same way.
        QTest::newRow("no zeros") << "UPDATE CONFIG SET ACCLEADZERO = '0', SUBACCLEADZERO = '0'"
                                  << 5101 << "51.1. Основной счет";
        QTest::newRow("no zeros, off-balance")
            << "UPDATE CONFIG SET OUTACCLEADZERO = '0', OUTSUBACCLEADZERO = '0'" << 100000101
            << "1.1. Арендованные помещения";
        QTest::newRow("other delimiter")
            << "UPDATE CONFIG SET ACCDELIM = '/'" << 5102 << "51/02. Валютный счет";
    }

    // Works on its own copy because the UPDATE of CONFIG would change the texts other tests read
    // from the shared fixture.
    void listAccountFullName() {
        QFETCH(QString, config);
        QFETCH(int, account);
        QFETCH(QString, fullName);
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        QVERIFY(LoadFixture(db));
        if (!config.isEmpty()) {
            QCOMPARE(TestLedger::Exec(db, config), QString());
        }
        // Nulls and empty strings are mixed in one call, and neither restricts the list.
        const Result r =
            Rows(db, "SELECT ACCOUNT, FULLNAME FROM ListAccount(NULL, NULL, '', '', '')");
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Stays empty when the account is not in the list, so a missing row fails the comparison
        // as well.
        QString got;
        for (const QVariantList& row : r.rows) {
            if (row.value(0).toInt() == account) {
                got = row.value(1).toString();
            }
        }
        QCOMPARE(got, fullName);
        TestLedger::Close(db);
    }

    // Wrong values of the code arguments are refused with a Russian text, not silently ignored.
    void refusals_data() {
        // Each statement keeps only the argument under test as a parameter and writes the rest as
        // valid literals, so the refusal can come only from that argument.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("error");
        QTest::newRow("ListAccount type")
            << "SELECT * FROM ListAccount(NULL, NULL, NULL, ?, NULL)" << QVariantList{"X"}
            << "Вид счета должен быть \"B\" (балансовый) или \"O\" (забалансовый), а не \"X\"";
        // The value is a Cyrillic letter, which also shows that the refused text comes back inside
        // the message undamaged.
        QTest::newRow("ListAccount balance type")
            << "SELECT * FROM ListAccount(NULL, NULL, NULL, NULL, ?)" << QVariantList{"Б"}
            << "Тип сальдо должен быть \"A\", \"P\" или \"_\", а не \"Б\"";
        QTest::newRow("ListAccount only enabled")
            << "SELECT * FROM ListAccount(NULL, NULL, ?, NULL, NULL)" << QVariantList{"Y"}
            << "Признак \"только используемые счета\" должен быть \"0\" или \"1\", а не \"Y\"";
        // The start is one day past the end. Equal dates are a valid one-day period, as the
        // circleBalanceList cases show.
        QTest::newRow("CircleBalanceList dates")
            << "SELECT * FROM CircleBalanceList(?, ?, 0, 'B')"
            << QVariantList{Day("2026-03-21"), Day("2026-03-20")}
            << "Оборотная ведомость: начало периода 21.03.2026 позже его конца 20.03.2026";
        // A missing date is refused before the order of the two dates could be judged, since a
        // comparison with null is neither true nor false.
        QTest::newRow("CircleBalanceList no date")
            << "SELECT * FROM CircleBalanceList(?, ?, 0, 'B')"
            << QVariantList{NoDate(), Day("2026-03-20")}
            << "Оборотная ведомость: не задано начало или конец периода";
        QTest::newRow("CircleBalanceList kind")
            << "SELECT * FROM CircleBalanceList('2026-01-01', '2026-01-31', 0, ?)"
            << QVariantList{"Z"}
            << "Вид счета должен быть \"B\" (балансовый) или \"O\" (забалансовый), а не \"Z\"";
        QTest::newRow("CalcBalance summary")
            << "SELECT * FROM CalcBalance(5100, '2026-01-01', ?, '1')" << QVariantList{"2"}
            << "Признак \"с субсчетами\" должен быть \"0\" или \"1\", а не \"2\"";
        QTest::newRow("CalcBalance with initial")
            << "SELECT * FROM CalcBalance(5100, '2026-01-01', '1', ?)" << QVariantList{"Д"}
            << "Признак \"с начальным сальдо\" должен быть \"0\" или \"1\", а не \"Д\"";
        QTest::newRow("ListObjects companies")
            << "SELECT * FROM ListObjects(?, '1', '1', NULL)" << QVariantList{"X"}
            << "Признак \"организации\" должен быть \"0\" или \"1\", а не \"X\"";
        QTest::newRow("ListObjects persons")
            << "SELECT * FROM ListObjects('1', ?, '1', NULL)" << QVariantList{"Д"}
            << "Признак \"физические лица\" должен быть \"0\" или \"1\", а не \"Д\"";
        QTest::newRow("ListObjects departments")
            << "SELECT * FROM ListObjects('1', '1', ?, NULL)" << QVariantList{"2"}
            << "Признак \"подразделения\" должен быть \"0\" или \"1\", а не \"2\"";
        QTest::newRow("CalcCircle side")
            << "SELECT * FROM CalcCircle(5100, NULL, '2026-01-01', '2026-01-31', ?, '_', '0', "
               "'1')"
            << QVariantList{"D"}
            << "Сторона оборота должна быть \"A\" (дебет) или \"P\" (кредит), а не \"D\"";
        // A null side is refused too, and the message shows it as empty quotes. The code argument
        // differs: an empty code there means any code, as calcCircle_data shows.
        QTest::newRow("CalcCircle no side")
            << "SELECT * FROM CalcCircle(5100, NULL, '2026-01-01', '2026-01-31', ?, '_', '0', "
               "'1')"
            << QVariantList{NoText()}
            << "Сторона оборота должна быть \"A\" (дебет) или \"P\" (кредит), а не \"\"";
        QTest::newRow("CalcCircle code")
            << "SELECT * FROM CalcCircle(5100, NULL, '2026-01-01', '2026-01-31', 'A', ?, '0', "
               "'1')"
            << QVariantList{"*"}
            << "Код изменения сальдо должен быть \"A\", \"P\" или \"_\", а не \"*\"";
        // Dates beyond the ledger's, refused in Russian before any step could leave the
        // engine's range.
        const QString range =
            "дата %1 вне допустимого диапазона дат учета (с 01.01.1800 по "
            "31.12.9998)";
        // Only the second date is out of range. The message names the offending date, so arg()
        // puts in 31.12.9999 and not the start.
        QTest::newRow("CircleBalanceList after 9998")
            << "SELECT * FROM CircleBalanceList(?, ?, 0, 'B')"
            << QVariantList{Day("2026-01-01"), Day("9999-12-31")}
            << "Оборотная ведомость: " + range.arg("31.12.9999");
        QTest::newRow("CircleBalanceList before 1800")
            << "SELECT * FROM CircleBalanceList(?, ?, 0, 'B')"
            << QVariantList{Day("0001-01-01"), Day("2026-01-01")}
            << "Оборотная ведомость: " + range.arg("01.01.0001");
        // CalcBalance counts the days before its date, so a caller who wants a closing balance
        // passes the day after. The upper limit leaves room for such a step of one day.
        QTest::newRow("CalcBalance at the end of time")
            << "SELECT * FROM CalcBalance(5100, ?, '1', '1')" << QVariantList{Day("9999-12-31")}
            << "Сальдо счета: " + range.arg("31.12.9999");
        QTest::newRow("CalcCircle from the year 1")
            << "SELECT * FROM CalcCircle(5100, NULL, ?, '2026-01-31', 'A', '_', '0', '1')"
            << QVariantList{Day("0001-01-01")} << "Оборот счета: " + range.arg("01.01.0001");
        // AccJournals words its refusal without naming the date, so the common text with the %1
        // mark is not used here.
        QTest::newRow("AccJournals to 9999")
            << "SELECT * FROM AccJournals(5000, '2026-01-01', ?, '1', '0', '0', 'P', 11, 1111, 0)"
            << QVariantList{Day("9999-12-31")}
            << "Период вне допустимого диапазона дат учета (с 01.01.1800 по 31.12.9998)";
    }

    // The ends of the ledger's dates: entries and a current period there are taken and every
    // figure reads; one day beyond is refused in Russian (the message file's text).
    void datesAtTheEndsOfTheRange() {
        // Needs its own copy: it adds entries and moves the current period, which would change the
        // figures of the shared fixture.
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir, "ends.fdb"));
        QVERIFY(LoadFixture(db));
        // The period first: entries lie in the ledger's periods.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, "
                                  "REPDATE2) VALUES (99, 'Г', 'Все годы', 'за все годы', "
                                  "'1800-01-01', '9998-12-31')"),
                 QString());
        // One debit of 7 to account 5000 on the first permitted day and one on the last, which
        // adds 14 to its balance.
        for (const char* day : {"1800-01-01", "9998-12-31"}) {
            QCOMPARE(TestLedger::Exec(db,
                                      "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, "
                                      "DOCUMENT) VALUES (?, 5000, 6000, 7, 1)",
                                      {Day(day)}),
                     QString());
        }
        // No WHERE is needed, as the fixture has a single MODULE row. The computed columns of
        // ACCOUNT read below follow the period it names.
        QCOMPARE(TestLedger::Exec(db, "UPDATE MODULE SET PERIOD = 99"), QString());
        // Both end entries lie inside the period: 5000 opens with its initial balance and
        // closes with every entry.
        const Result account = Rows(db,
                                    "SELECT DBBALANCE1, DBBALANCE2, LASTDBBALANCE FROM ACCOUNT "
                                    "WHERE ACCOUNT = 5000");
        QCOMPARE(account.error, QString());
        QCOMPARE(account.rows.size(), 1);
        // The entry of 01.01.1800 falls on the period's first day, so it belongs to the turnover
        // and leaves the opening balance at the initial 2000.
        QCOMPARE(account.rows[0][0].toDouble(), 2000.0);
        // 2320 is the balance after all the fixture's entries, and the two new debits bring it to
        // 2334.
        QCOMPARE(account.rows[0][1].toDouble(), 2320.0 + 14);
        // No entry lies after this period, so the closing balance and the latest balance must be
        // the same.
        QCOMPARE(account.rows[0][1], account.rows[0][2]);
        // Each procedure is called with the limits themselves. What matters here is that no date
        // arithmetic inside runs out of range, so only the absence of an error and the presence of
        // rows are tested.
        for (const char* sql :
             {"SELECT * FROM ListAllAcc",
              "SELECT * FROM CircleBalanceList('1800-01-01', '9998-12-31', 1, '')",
              "SELECT * FROM CalcBalance(5000, '9998-12-31', '0', '1')",
              "SELECT * FROM CalcBalance(5000, '1800-01-01', '0', '1')",
              "SELECT * FROM CalcCircle(5000, NULL, '1800-01-01', '9998-12-31', 'A', '', '0', '')",
              "SELECT * FROM AccJournals(5000, '1800-01-01', '9998-12-31', '1', '0', '0', 'A', 11, "
              "1111, 0)"}) {
            const Result r = Rows(db, sql);
            QVERIFY2(r.error.isEmpty(), qPrintable(QString(sql) + ": " + r.error));
            QVERIFY2(!r.rows.isEmpty(), sql);
        }
        const Result circle = Rows(
            db,
            "SELECT * FROM CalcCircle(5000, NULL, '1800-01-01', '9998-12-31', 'A', '', '0', '')");
        // The debits of 5000 over the whole range are entry 1 with 300, entry 7 with 50 and the
        // two new sevens, 364 together.
        QCOMPARE(circle.rows[0][0].toDouble(), 300.0 + 50 + 14);
        // The triggers' refusals are worded by the message file next to the built programs, so
        // this part depends on that file being there.
        const QString ini = QDir(BinDir()).filePath("errors.ini");
        // Each of the three statements puts one date a single day outside the range: an entry and
        // a period after the upper limit, a document before the lower one.
        for (const auto& [sql, message] : QList<QPair<QString, QString>>{
                 {"INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES "
                  "('9999-01-01', 5000, 6000, 1, 1)",
                  "Дата проводки вне допустимого диапазона дат учета: с 01.01.1800 по 31.12.9998"},
                 {"UPDATE DOCUMENT SET DOCDATE = '1799-12-31' WHERE DOCID = 1",
                  "Дата документа вне допустимого диапазона дат учета: с 01.01.1800 по "
                  "31.12.9998"},
                 {"UPDATE PERIOD SET REPDATE2 = '9999-01-01' WHERE PERID = 99",
                  "Даты периода вне допустимого диапазона дат учета: с 01.01.1800 по "
                  "31.12.9998"}}) {
            // Refusal() gives nothing when the statement went through, so that case is reported as
            // accepted before the optional is read.
            const std::optional<ELedgerError> refused = TestLedger::Refusal(db, sql);
            QVERIFY2(refused.has_value(), qPrintable("accepted: " + sql));
            QCOMPARE(TranslateServerMessage(ini, refused->serverText()), message);
        }
        TestLedger::Close(db);
    }

    // Runs on the shared fixture, which is fine because each statement is a SELECT.
    void refusals() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, error);
        const Result r = Rows(db_, sql, params);
        // Looks for the message inside the error instead of comparing the whole, since the server
        // may add text of its own around it.
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QVERIFY(r.rows.isEmpty());
    }

    void listAllAcc_data() {
        QTest::addColumn<int>("account");
        // The whole row as RowText prints it. The TYPE column joins the division's kind and the
        // balance type, so "BA" is a balance account that is active and "O" stands for
        // off-balance.
        QTest::addColumn<QString>("row");
        // ENABLED ACCOUNT NUMSUBACC NAME ONLYACC DIVISION TYPE DB1 CR1 DB2 CR2 LASTDB LASTCR
        QTest::newRow("50 own") << 5000 << "1 5000 0 Касса 5000 1 BA 2300 0 2350 0 2320 0";
        // A synthetic account with sub-accounts shows the sums of its family: 1000 + 4500 + 150 =
        // 5650 at the start, 600 + 5750 + 150 = 6500 at the end and 600 + 5680 + 150 = 6430 after
        // all entries. The 2 counts its sub-accounts without itself.
        QTest::newRow("51 family totals")
            << 5100 << "1 5100 2 Расчетные счета 5100 1 BA 5650 0 6500 0 6430 0";
        QTest::newRow("51.01 own")
            << 5101 << "1 5101 0 Основной счет 5100 1 BA 4500 0 5750 0 5680 0";
        // A disabled account stays in this list and its balance still counts in the family totals.
        QTest::newRow("51.02 own, disabled")
            << 5102 << "0 5102 0 Валютный счет 5100 1 BA 150 0 150 0 150 0";
        QTest::newRow("58 without entries")
            << 5800 << "1 5800 0 Финансовые вложения 5800 1 BA 0 0 0 0 0 0";
        QTest::newRow("60 passive")
            << 6000 << "1 6000 0 Расчеты с поставщиками 6000 2 BP 0 2800 0 2880 0 2810";
        // Both balances stand side by side without netting: 100/60 at the start, 450/310 at the
        // period's end, and 450/280 once the debit of 30 with code P has lowered the credit
        // balance.
        QTest::newRow("76 active-passive")
            << 7600
            << "1 7600 0 Расчеты с разными дебиторами и кредиторами 7600 2 B_ 100 60 450 310 450 "
               "280";
        QTest::newRow("90 income/expense")
            << 9000 << "1 9000 0 Продажи 9000 3 B_ 0 150 80 1150 80 1150";
        // Off-balance families are summed in the same way: 10 + 500 = 510, then 50 + 500 = 550,
        // and after the credit of 120 it is 50 + 380 = 430.
        QTest::newRow("001 family totals")
            << 100000100
            << "1 100000100 1 Арендованные основные средства 100000100 4 OA 510 0 550 0 430 0";
        QTest::newRow("001.01 own")
            << 100000101 << "1 100000101 0 Арендованные помещения 100000100 4 OA 500 0 500 0 380 0";
    }

    void listAllAcc() {
        QFETCH(int, account);
        QFETCH(QString, row);
        const Result r = Rows(db_, "SELECT * FROM ListAllAcc");
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The count catches rows that are missing or doubled, which the search for a single
        // account below would not notice.
        QCOMPARE(r.rows.size(), int(std::size(kAccounts)));
        QString got;
        for (const QVariantList& values : r.rows) {
            if (values.value(1).toInt() == account) {
                got = RowText(values);
            }
        }
        QCOMPARE(got, row);
    }

    // The grid agrees with ACCOUNT's computed columns (own figures, family sums) in ACCOUNT
    // order, before and after the turnover rows are folded.
    void listAllAccAgreesWithAccountColumns() {
        // A copy of its own, since the folding in the second pass changes the stored turnover
        // rows.
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        QVERIFY(LoadFixture(db));
        // Both passes make the same comparison. The second proves that folding changes how
        // turnovers are stored and not what they add up to.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                const Result folded = Rows(db, "SELECT FOLDED FROM COMPACT_TURNOVERS");
                QVERIFY2(folded.error.isEmpty(), qPrintable(folded.error));
                // At least one row must have been folded, or the second pass would merely repeat
                // the first.
                QVERIFY(folded.rows.value(0).value(0).toInt() > 0);
            }
            // ACCOUNT gives each account's own figures, so the family sums that the grid shows
            // have to be built here.
            const Result own =
                Rows(db,
                     "SELECT ACCOUNT, ONLYACC, DBBALANCE1, CRBALANCE1, DBBALANCE2, CRBALANCE2, "
                     "LASTDBBALANCE, LASTCRBALANCE FROM ACCOUNT ORDER BY ACCOUNT");
            const Result grid = Rows(db, "SELECT * FROM ListAllAcc");
            QVERIFY2(own.error.isEmpty() && grid.error.isEmpty(),
                     qPrintable(own.error + grid.error));
            QCOMPARE(grid.rows.size(), own.rows.size());
            // Sums of the six amounts per ONLYACC value, the synthetic account's own amounts
            // included.
            QHash<int, QList<qint64>> family;
            QHash<int, int> members;
            for (const QVariantList& o : own.rows) {
                QList<qint64>& sums = family[o[1].toInt()];
                // Fills a new list with six zeros on the first account of a family and does
                // nothing on the later ones.
                sums.resize(6);
                for (int c = 0; c < 6; ++c) {
                    sums[c] += Money(o[2 + c]);
                }
                ++members[o[1].toInt()];
            }
            // Rows are paired by position and not looked up, so the grid must come in the same
            // account order as the query above.
            for (int i = 0; i < own.rows.size(); ++i) {
                const QVariantList& o = own.rows[i];
                const QVariantList& g = grid.rows[i];
                const int account = o[0].toInt();
                QCOMPARE(g[1].toInt(), account);
                // Only a synthetic account with at least one sub-account shows sums. For a family
                // of one the sum and the own figure would be equal anyway.
                const bool isFamily = o[1].toInt() == account && members[account] > 1;
                for (int c = 0; c < 6; ++c) {
                    const qint64 expected = isFamily ? family[account][c] : Money(o[2 + c]);
                    // The six amounts start at column 7 of the grid and at column 2 of the ACCOUNT
                    // query, in the same order.
                    QCOMPARE(Money(g[7 + c]), expected);
                }
            }
        }
        TestLedger::Close(db);
    }

    void listObjects_data() {
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QStringList>("rows");
        // Expected rows are written as name, key and kind, the column order of the SELECT in
        // listObjects().
        const QString romashka = "ООО \"Ромашка\" 1 C";
        const QString vector = "АО \"Вектор\" 2 C";
        const QString sidorov = "ИП Сидоров 7 C";
        const QString ivanov = "Иванов И. И. 3 M";
        const QString petrova = "Петрова А. 4 M";
        const QString accounting = "Бухгалтерия 5 D";
        const QString store = "Склад 6 D";
        // Sorted by name. ИП stands before Иванов because the capital П has a lower character code
        // than the small в, so a case-insensitive collation would break this list.
        QTest::newRow("all") << QVariantList{"1", "1", "1", NoInt()}
                             << QStringList{vector,   accounting, sidorov, ivanov,
                                            romashka, petrova,    store};
        QTest::newRow("companies")
            << QVariantList{"1", "0", "0", NoInt()} << QStringList{vector, sidorov, romashka};
        QTest::newRow("persons") << QVariantList{"0", "1", "0", NoInt()}
                                 << QStringList{ivanov, petrova};
        QTest::newRow("departments")
            << QVariantList{"0", "0", "1", NoInt()} << QStringList{accounting, store};
        QTest::newRow("companies and departments")
            << QVariantList{"1", "0", "1", NoInt()}
            << QStringList{vector, accounting, sidorov, romashka, store};
        // Three explicit zeros leave nothing, whereas three empty flags in the cases below leave
        // everything. A caller must not pass one for the other.
        QTest::newRow("none chosen") << QVariantList{"0", "0", "0", NoInt()} << QStringList{};
        // An empty argument restricts nothing: null or '' keeps that kind in the list.
        const QStringList all = {vector, accounting, sidorov, ivanov, romashka, petrova, store};
        QTest::newRow("all empty") << QVariantList{"", "", "", NoInt()} << all;
        QTest::newRow("all null") << QVariantList{NoText(), NoText(), NoText(), NoInt()} << all;
        QTest::newRow("persons empty") << QVariantList{"1", "", "1", NoInt()} << all;
        QTest::newRow("persons left out, others empty")
            << QVariantList{"", "0", NoText(), NoInt()}
            << QStringList{vector, accounting, sidorov, romashka, store};
        QTest::newRow("companies null, departments left out")
            << QVariantList{NoText(), "1", "0", NoInt()}
            << QStringList{vector, sidorov, ivanov, romashka, petrova};
        // The group alone restricts the list, and its members 1, 3 and 6 are one of each kind.
        QTest::newRow("group, kinds empty")
            << QVariantList{"", NoText(), "", 1} << QStringList{ivanov, romashka, store};
        QTest::newRow("group, companies and persons")
            << QVariantList{"1", "1", "0", 1} << QStringList{ivanov, romashka};
        QTest::newRow("group, all kinds")
            << QVariantList{"1", "1", "1", 1} << QStringList{ivanov, romashka, store};
        // Group and kind apply together: of the group's three members only department 6 is left.
        QTest::newRow("group, departments") << QVariantList{"0", "0", "1", 1} << QStringList{store};
        // A group without members gives an empty list. It is not treated as if no group had been
        // given.
        QTest::newRow("empty group") << QVariantList{"1", "1", "1", 2} << QStringList{};
    }

    void listObjects() {
        QFETCH(QVariantList, params);
        QFETCH(QStringList, rows);
        const Result r =
            Rows(db_, "SELECT NAME, OBJID, OBJTYPE FROM ListObjects(?, ?, ?, ?)", params);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(RowTexts(r.rows), rows);
    }

    void listBankAccs_data() {
        QTest::addColumn<int>("object");
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QStringList>("rows");
        // Key, then one text made of the account number, the bank and its city. The city of the
        // second bank is null, and there the comma before it is left out too.
        const QString one = "1 40702810900000000001, ПАО \"Банк\", г. Москва";
        const QString two = "2 40702810100000000002, АО \"Региобанк\"";
        const QString three = "3 40702810200000000003, ПАО \"Банк\", г. Москва";
        const QString four = "4 40817810000000000004, АО \"Региобанк\"";
        // Account 2 opens on 01.02.2026, so the day before it only account 1 is listed.
        QTest::newRow("before the second opens")
            << 1 << QVariant(Day("2026-01-31")) << QStringList{one};
        // DATEFROM counts as a day of validity. Account 2 comes before account 1, which agrees
        // with the order of the account numbers and not with the keys.
        QTest::newRow("its first day") << 1 << QVariant(Day("2026-02-01")) << QStringList{two, one};
        QTest::newRow("its last day") << 1 << QVariant(Day("2026-02-28")) << QStringList{two, one};
        // DATETO is the last valid day: account 2 is still listed on 28.02 and gone on 01.03.
        QTest::newRow("after it closed") << 1 << QVariant(Day("2026-03-01")) << QStringList{one};
        // Without a date the validity dates are not looked at, so an account that has closed is
        // listed too.
        QTest::newRow("no date: all") << 1 << NoDate() << QStringList{two, one};
        // Company 2's account has a first day and no last one, so it is missing on 31.12.2025 and
        // present from 01.01.2026 on.
        QTest::newRow("before an open start") << 2 << QVariant(Day("2025-12-31")) << QStringList{};
        QTest::newRow("open start") << 2 << QVariant(Day("2026-01-01")) << QStringList{three};
        // Person 3's account has no first day and ends on 31.12.2025, which makes this its last
        // valid day.
        QTest::newRow("open end, last day")
            << 3 << QVariant(Day("2025-12-31")) << QStringList{four};
        QTest::newRow("open end, day after") << 3 << QVariant(Day("2026-01-01")) << QStringList{};
        QTest::newRow("party without accounts") << 5 << NoDate() << QStringList{};
    }

    void listBankAccs() {
        QFETCH(int, object);
        QFETCH(QVariant, date);
        QFETCH(QStringList, rows);
        const Result r = Rows(db_, "SELECT * FROM ListBankAccs(?, ?)", {object, date});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(RowTexts(r.rows), rows);
    }

    // CalcBalance gives the balance at the start of its date: entries of that day are left out.
    // The balance at the end of a day therefore needs the day after as its argument.
    void calcBalance_data() {
        QTest::addColumn<int>("account");
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("withInit");
        QTest::addColumn<QString>("balance");
        // 5000 less 300 and 200 gives 4500. The 1000 posted on 15.01 itself is not in it and first
        // shows in the next case, as 5500.
        QTest::newRow("entry of the day excluded") << 5101 << QVariant(Day("2026-01-15")) << "0"
                                                   << "1"
                                                   << "4500 0";
        QTest::newRow("the day after it") << 5101 << QVariant(Day("2026-01-16")) << "0"
                                          << "1"
                                          << "5500 0";
        // Without the initial 5000 only the movements remain, -300 and -200. A negative debit
        // balance stays on the debit side and is not turned into a credit one.
        QTest::newRow("without initial") << 5101 << QVariant(Day("2026-01-15")) << "0"
                                         << "0"
                                         << "-500 0";
        QTest::newRow("summary on a sub-account changes nothing")
            << 5101 << QVariant(Day("2026-01-15")) << "1"
            << "1"
            << "4500 0";
        // Without the summary flag a synthetic account answers for itself only: its own 1000,
        // which no entry has touched by then.
        QTest::newRow("synthetic alone") << 5100 << QVariant(Day("2026-01-15")) << "0"
                                         << "1"
                                         << "1000 0";
        QTest::newRow("synthetic with sub-accounts") << 5100 << QVariant(Day("2026-01-15")) << "1"
                                                     << "1"
                                                     << "5650 0";
        // Movements of the family before 15.01: -500 on 5101 and +150 on 5102, none on 5100
        // itself.
        QTest::newRow("synthetic with sub-accounts, without initial")
            << 5100 << QVariant(Day("2026-01-15")) << "1"
            << "0"
            << "-350 0";
        QTest::newRow("family at the day after the period end")
            << 5100 << QVariant(Day("2026-03-21")) << "1"
            << "1"
            << "6500 0";
        // An empty flag counts as "0" and is not refused: the own 1000 less the 400 of entry 5.
        QTest::newRow("summary empty means own") << 5100 << QVariant(Day("2026-03-21")) << ""
                                                 << "1"
                                                 << "600 0";
        // The debit of 200 is dated 10.01, the very day asked for, so the credit balance is still
        // the initial 3000. One day later it is 2800.
        QTest::newRow("passive, before its entry") << 6000 << QVariant(Day("2026-01-10")) << "0"
                                                   << "1"
                                                   << "0 3000";
        QTest::newRow("passive, after its entry") << 6000 << QVariant(Day("2026-01-11")) << "0"
                                                  << "1"
                                                  << "0 2800";
        QTest::newRow("passive, without initial") << 6000 << QVariant(Day("2026-01-11")) << "0"
                                                  << "0"
                                                  << "0 -200";
        // The debit of 400 from the day before is in (100 + 400), while the credit of 250 dated
        // this day is not yet.
        QTest::newRow("active-passive, day of a P credit")
            << 7600 << QVariant(Day("2026-02-11")) << "0"
            << "1"
            << "500 60";
        QTest::newRow("active-passive, after it") << 7600 << QVariant(Day("2026-02-12")) << "0"
                                                  << "1"
                                                  << "500 310";
        // The debit of 30 carries code P, so it lowers the credit balance from 310 to 280 and
        // leaves the debit balance at 450.
        QTest::newRow("active-passive, after a P debit")
            << 7600 << QVariant(Day("2026-04-06")) << "0"
            << "1"
            << "450 280";
        // An income and expense account piles up both sides: 80 of debits, and 150 + 1000 of
        // credits, with no netting.
        QTest::newRow("income/expense") << 9000 << QVariant(Day("2026-03-21")) << "0"
                                        << "1"
                                        << "80 1150";
        QTest::newRow("before every entry") << 5000 << QVariant(Day("2025-01-01")) << "0"
                                            << "1"
                                            << "2000 0";
        // The span from December to April holds whole months as well as parts of months: 2000 +
        // 300 + 50 - 30 = 2320.
        QTest::newRow("whole months in between") << 5000 << QVariant(Day("2026-04-06")) << "0"
                                                 << "1"
                                                 << "2320 0";
        QTest::newRow("off-balance sub-account") << 100000101 << QVariant(Day("2026-03-22")) << "0"
                                                 << "1"
                                                 << "380 0";
        QTest::newRow("off-balance family") << 100000100 << QVariant(Day("2026-04-01")) << "1"
                                            << "1"
                                            << "430 0";
        // A null date gives the initial balance alone, without any movements and without an error.
        QTest::newRow("no date: initial balance") << 5000 << NoDate() << "0"
                                                  << "1"
                                                  << "2000 0";
        // An account that does not exist gives one row of zeros. The figures window's query, which
        // joins several calls, would lose its only row if this were an empty result.
        QTest::newRow("unknown account") << 4444 << QVariant(Day("2026-04-01")) << "1"
                                         << "1"
                                         << "0 0";
    }

    // The comparison with a list of one element also makes sure that the procedure returns exactly
    // one row.
    void calcBalance() {
        QFETCH(int, account);
        QFETCH(QVariant, date);
        QFETCH(QString, summary);
        QFETCH(QString, withInit);
        QFETCH(QString, balance);
        const Result r =
            Rows(db_, "SELECT * FROM CalcBalance(?, ?, ?, ?)", {account, date, summary, withInit});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(RowTexts(r.rows), QStringList{balance});
    }

    void calcCircle_data() {
        QTest::addColumn<int>("account");
        // Null means any corresponding account. A synthetic number here stands for its whole
        // family.
        QTest::addColumn<QVariant>("corr");
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        // Picks the side of the entry: "A" the debit and "P" the credit. The next column uses the
        // same letters for something else, the code that says which balance the entry moved.
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<double>("circle");
        // Unlike the date of CalcBalance, both ends belong to the turnover: the entries of 15.01
        // and of 20.03 are counted.
        const char* p1 = "2026-01-15";
        const char* p2 = "2026-03-20";
        // Entries 4 and 6 debit 5101 inside the period, 1000 + 250.
        QTest::newRow("debit, period") << 5101 << NoInt() << p1 << p2 << "A"
                                       << "_"
                                       << "0" << 1250.0;
        QTest::newRow("credit, period") << 5101 << NoInt() << p1 << p2 << "P"
                                        << "_"
                                        << "0" << 0.0;
        // Widening the dates takes in the credits of 10.01 and 21.03, 200 + 70, both of which the
        // previous case leaves out.
        QTest::newRow("credit, whole quarter") << 5101 << NoInt() << "2026-01-01"
                                               << "2026-03-31"
                                               << "P"
                                               << "_"
                                               << "0" << 270.0;
        QTest::newRow("first day only") << 5101 << NoInt() << p1 << p1 << "A"
                                        << "_"
                                        << "0" << 1000.0;
        QTest::newRow("the day before the start") << 5101 << NoInt() << "2026-01-14"
                                                  << "2026-01-14"
                                                  << "A"
                                                  << "_"
                                                  << "0" << 0.0;
        QTest::newRow("from the second day") << 5101 << NoInt() << "2026-01-16" << p2 << "A"
                                             << "_"
                                             << "0" << 250.0;
        // Reversed dates give zero here, while CircleBalanceList refuses them.
        QTest::newRow("dates reversed: nothing") << 5101 << NoInt() << p2 << p1 << "A"
                                                 << "_"
                                                 << "0" << 0.0;
        // Entry 5 was posted on the synthetic account itself, so its 400 shows without the family
        // flag.
        QTest::newRow("synthetic alone, credit") << 5100 << NoInt() << p1 << p2 << "P"
                                                 << "_"
                                                 << "0" << 400.0;
        QTest::newRow("synthetic alone, debit") << 5100 << NoInt() << p1 << p2 << "A"
                                                << "_"
                                                << "0" << 0.0;
        QTest::newRow("family, debit") << 5100 << NoInt() << p1 << p2 << "A"
                                       << "_"
                                       << "1" << 1250.0;
        QTest::newRow("family, credit") << 5100 << NoInt() << p1 << p2 << "P"
                                        << "_"
                                        << "1" << 400.0;
        // The debits of both sub-accounts from January to March: 150 on 5102, 1000 and 250 on
        // 5101.
        QTest::newRow("family, debit, whole quarter") << 5100 << NoInt() << "2026-01-01"
                                                      << "2026-03-31"
                                                      << "A"
                                                      << "_"
                                                      << "1" << 1400.0;
        // Account 7600 has a debit of 400 with its default code A and one of 30 with an explicit
        // P. The four cases from here split that total of 430 by code, and an empty code means the
        // same as "_".
        QTest::newRow("debit code A") << 7600 << NoInt() << "2026-01-01"
                                      << "2026-04-30"
                                      << "A"
                                      << "A"
                                      << "0" << 400.0;
        QTest::newRow("debit code P") << 7600 << NoInt() << "2026-01-01"
                                      << "2026-04-30"
                                      << "A"
                                      << "P"
                                      << "0" << 30.0;
        QTest::newRow("debit any code") << 7600 << NoInt() << "2026-01-01"
                                        << "2026-04-30"
                                        << "A"
                                        << "_"
                                        << "0" << 430.0;
        QTest::newRow("debit, empty code") << 7600 << NoInt() << "2026-01-01"
                                           << "2026-04-30"
                                           << "A"
                                           << ""
                                           << "0" << 430.0;
        // Credits split in the same way: entry 6 carries an explicit P for 250, and entry 7 got
        // the default A for 50.
        QTest::newRow("credit code P") << 7600 << NoInt() << "2026-01-01"
                                       << "2026-04-30"
                                       << "P"
                                       << "P"
                                       << "0" << 250.0;
        QTest::newRow("credit code A") << 7600 << NoInt() << "2026-01-01"
                                       << "2026-04-30"
                                       << "P"
                                       << "A"
                                       << "0" << 50.0;
        // Debits of a passive account get code P by default, so asking for code A finds none
        // although the account has debits.
        QTest::newRow("passive debit code A: none") << 6000 << NoInt() << "2026-01-01"
                                                    << "2026-04-30"
                                                    << "A"
                                                    << "A"
                                                    << "0" << 0.0;
        // Entries 2 and 9 are credited to 5101 and not to 5100. Asking for the synthetic account
        // finds both, 200 + 70.
        QTest::newRow("against a synthetic counts its sub-accounts")
            << 6000 << QVariant(5100) << "2026-01-01"
            << "2026-03-31"
            << "A"
            << "_"
            << "0" << 270.0;
        QTest::newRow("against the sub-account") << 6000 << QVariant(5101) << "2026-01-01"
                                                 << "2026-03-31"
                                                 << "A"
                                                 << "_"
                                                 << "0" << 270.0;
        QTest::newRow("against another sub-account") << 6000 << QVariant(5102) << "2026-01-01"
                                                     << "2026-03-31"
                                                     << "A"
                                                     << "_"
                                                     << "0" << 0.0;
        // The period's end leaves out the 70 dated 21.03, the day after it.
        QTest::newRow("against 51, day after end excluded")
            << 6000 << QVariant(5100) << "2026-01-01" << p2 << "A"
            << "_"
            << "0" << 200.0;
        QTest::newRow("cash debit against 51") << 5000 << QVariant(5100) << "2025-12-01"
                                               << "2026-12-31"
                                               << "A"
                                               << "_"
                                               << "0" << 300.0;
        QTest::newRow("cash debit against 76") << 5000 << QVariant(7600) << "2025-12-01"
                                               << "2026-12-31"
                                               << "A"
                                               << "_"
                                               << "0" << 50.0;
        QTest::newRow("cash credit against 76") << 5000 << QVariant(7600) << "2025-12-01"
                                                << "2026-12-31"
                                                << "P"
                                                << "_"
                                                << "0" << 30.0;
        // The family flag widens the account asked about: 150 on 5102 and 1000 on 5101, both
        // against 9000.
        QTest::newRow("family against 90") << 5100 << QVariant(9000) << "2026-01-01"
                                           << "2026-03-31"
                                           << "A"
                                           << "_"
                                           << "1" << 1150.0;
        QTest::newRow("family against 90, code A") << 5100 << QVariant(9000) << "2026-01-01"
                                                   << "2026-03-31"
                                                   << "A"
                                                   << "A"
                                                   << "1" << 1150.0;
        QTest::newRow("family against 90, code P") << 5100 << QVariant(9000) << "2026-01-01"
                                                   << "2026-03-31"
                                                   << "A"
                                                   << "P"
                                                   << "1" << 0.0;
        // Without the flag the result is zero, since neither of the two entries against 9000
        // touches 5100 itself. The corresponding account is widened to its family without a flag,
        // but the main account is not.
        QTest::newRow("synthetic alone against 90") << 5100 << QVariant(9000) << "2026-01-01"
                                                    << "2026-03-31"
                                                    << "A"
                                                    << "_"
                                                    << "0" << 0.0;
        // The same two entries seen from the other side give the same 1150.
        QTest::newRow("90 credit against 51") << 9000 << QVariant(5100) << "2026-01-01"
                                              << "2026-03-31"
                                              << "P"
                                              << "_"
                                              << "0" << 1150.0;
        QTest::newRow("90 credit against 51, period") << 9000 << QVariant(5100) << p1 << p2 << "P"
                                                      << "_"
                                                      << "0" << 1000.0;
        // Entry 6 alone: its debit side is 5101, a member of the family 5100.
        QTest::newRow("76 credit code P against 51") << 7600 << QVariant(5100) << p1 << p2 << "P"
                                                     << "P"
                                                     << "0" << 250.0;
        QTest::newRow("off-balance debit") << 100000101 << NoInt() << "2026-01-01"
                                           << "2026-12-31"
                                           << "A"
                                           << "_"
                                           << "0" << 500.0;
        QTest::newRow("off-balance credit") << 100000101 << NoInt() << "2026-01-01"
                                            << "2026-12-31"
                                            << "P"
                                            << "_"
                                            << "0" << 120.0;
        // Only the 40 of 01.02 counts. The 500 on the sub-account is dated 14.01, a day before the
        // period starts.
        QTest::newRow("off-balance family debit, period") << 100000100 << NoInt() << p1 << p2 << "A"
                                                          << "_"
                                                          << "1" << 40.0;
        // A filtered turnover reads TRANSACT itself: its last day counts like its first.
        QTest::newRow("debit against 76, last day on an entry")
            << 5000 << QVariant(7600) << "2026-03-01" << p2 << "A"
            << "_"
            << "0" << 50.0;
        QTest::newRow("debit code A, last day on an entry")
            << 5000 << NoInt() << "2026-03-01" << p2 << "A"
            << "A"
            << "0" << 50.0;
        QTest::newRow("debit against 76, one day on an entry")
            << 5000 << QVariant(7600) << p2 << p2 << "A"
            << "_"
            << "0" << 50.0;
        QTest::newRow("credit code A against 50, last day on an entry")
            << 7600 << QVariant(5000) << "2026-03-01" << p2 << "P"
            << "A"
            << "0" << 50.0;
        // Entry 11 has no credit account, so nothing can match the corresponding account and its
        // 500 stays out.
        QTest::newRow("one-sided entries have no corresponding account")
            << 100000101 << QVariant(100000100) << "2026-01-01"
            << "2026-12-31"
            << "A"
            << "_"
            << "0" << 0.0;
    }

    void calcCircle() {
        QFETCH(int, account);
        QFETCH(QVariant, corr);
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        QFETCH(QString, side);
        QFETCH(QString, code);
        QFETCH(QString, summary);
        QFETCH(double, circle);
        // The last argument stays "1" throughout these cases, so they say nothing about its other
        // values.
        const Result r = Rows(db_, "SELECT CIRCLE FROM CalcCircle(?, ?, ?, ?, ?, ?, ?, '1')",
                              {account, corr, QDate::fromString(d1, Qt::ISODate),
                               QDate::fromString(d2, Qt::ISODate), side, code, summary});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.rows.size(), 1);
        // The expected double is scaled and rounded to the same integer units, which avoids
        // comparing fractions.
        QCOMPARE(Money(r.rows[0][0]), qRound64(circle * 10000));
    }

    // Inside one snapshot that writes (a bulk posting, the rebuild) ACCOUNT's balance columns
    // keep the figures of the last account read: each step below must show its own figures when
    // read right after it, in the same transaction.
    void figuresFollowTheirTransaction() {
        // The steps change entries, the period and an initial balance, so they run on a separate
        // copy.
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir, "snapshot.fdb"));
        QVERIFY(LoadFixture(db));
        // Stored before the transaction starts, so the later step that moves the current period
        // has a second period to point to.
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, "
                                  "REPDATE2) VALUES (2, 'М', 'Январь 2026 г.', 'за январь 2026 "
                                  "г.', '2026-01-01', '2026-01-31')"),
                 QString());
        const QString figures =
            "SELECT DBBALANCE1, CRBALANCE1, DBBALANCE2, CRBALANCE2, LASTDBBALANCE, LASTCRBALANCE "
            "FROM ACCOUNT WHERE ACCOUNT = 5101";
        // 5101: 5000 initial; Дт 1000 on 15.01 and 250 on 11.02; Кт 300 on 10.12.2025, 200 on
        // 10.01 and 70 on 21.03.
        const struct {
            // Used as the failure message, so that a wrong figure can be traced to its step.
            const char* step;
            // Null for the first entry, which only reads the committed state. Each other step
            // builds on the ones before it, so their order cannot be changed without working the
            // figures out again.
            const char* sql;
            // Order: balance before the period, at its end, and after all entries, debit and
            // credit each. With January as the current period the first is 5000 - 300 - 7 = 4693
            // and the second 4693 - 200 + 1000 = 5493. Moving the end to 28.02 adds the 250 of
            // 11.02. Without a current period the four period figures are null, while the latest
            // balance still reads 5673.
            const char* figures;  // the six figures of 5101 after the step
        } steps[] = {
            {"as committed", nullptr, "4500 0 5750 0 5680 0"},
            {"a posting inside the period",
             "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES (50, "
             "'2026-02-05', 5101, 5000, 100, 1)",
             "4500 0 5850 0 5780 0"},
            {"the posting changed", "UPDATE TRANSACT SET AMOUNT = 40 WHERE TRID = 50",
             "4500 0 5790 0 5720 0"},
            {"a posting before the period",
             "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES (51, "
             "'2025-11-03', 5000, 5101, 7, 1)",
             "4493 0 5783 0 5713 0"},
            {"a posting deleted", "DELETE FROM TRANSACT WHERE TRID = 50", "4493 0 5743 0 5673 0"},
            {"the current period moved", "UPDATE MODULE SET PERIOD = 2 WHERE MODID = 'S'",
             "4693 0 5493 0 5673 0"},
            {"the current period's dates changed",
             "UPDATE PERIOD SET REPDATE2 = '2026-02-28' WHERE PERID = 2", "4693 0 5743 0 5673 0"},
            {"no current period", "UPDATE MODULE SET PERIOD = NULL WHERE MODID = 'S'",
             "null null null null 5673 0"},
            {"a current period again", "UPDATE MODULE SET PERIOD = 1 WHERE MODID = 'S'",
             "4493 0 5743 0 5673 0"},
            {"the initial balance changed",
             "UPDATE ACCOUNT SET INITDBBALANCE = 6000 WHERE ACCOUNT = 5101",
             "5493 0 6743 0 6673 0"},
        };
        // From here to the rollback all statements share one write snapshot. That is the situation
        // in which kept figures could go stale.
        db.Begin(db.SnapshotWrite());
        for (const auto& s : steps) {
            if (s.sql) {
                QVERIFY2(TestLedger::Exec(db, QString::fromUtf8(s.sql)).isEmpty(), s.step);
            }
            // Read twice: the account's figures are kept from the read before the step, and the
            // second read is answered from what the first kept.
            for (int read = 0; read < 2; ++read) {
                const Result r = Rows(db, figures);
                QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
                // If a helper ended the transaction by itself, the next read would start afresh
                // and the test would pass without testing anything.
                QVERIFY2(db.InTransaction(), s.step);
                QCOMPARE(RowTexts(r.rows), QStringList{QString::fromLatin1(s.figures)});
            }
        }
        // Undoes all the steps, so the committed figures must be back.
        db.Rollback();
        // Figures kept from the rolled-back transaction must not survive it: 5493 or any other
        // step's value here would mean that they did.
        QCOMPARE(RowTexts(Rows(db, figures).rows), QStringList{"4500 0 5750 0 5680 0"});
        TestLedger::Close(db);
    }

    // The figures window's query: all five procedures in one statement give one row.
    void figuresWindowQuery() {
        // The five calls are joined without a condition, which is a cross join. It gives one row
        // only because each procedure returns exactly one. The parameters follow the order of the
        // calls, with 5100 repeated for each.
        const Result r = Rows(
            db_,
            "SELECT Bal1.DBBalance, Bal1.CRBalance, Circ1.Circle, Circ2.Circle, Bal2.DBBalance, "
            "Bal2.CRBalance, Bal3.DBBalance, Bal3.CRBalance FROM "
            "CalcBalance(?, ?, ?, '1') Bal1, CalcCircle(?, NULL, ?, ?, 'A', '_', ?, '1') Circ1, "
            "CalcCircle(?, NULL, ?, ?, 'P', '_', ?, '1') Circ2, "
            "CalcBalance(?, ?, ?, '1') Bal2, CalcBalance(?, ?, ?, '1') Bal3",
            {5100, Day("2026-01-15"), "1", 5100, Day("2026-01-15"), Day("2026-03-20"), "1", 5100,
             Day("2026-01-15"), Day("2026-03-20"), "1", 5100, Day("2026-03-21"), "1", 5100,
             Day("2026-12-31"), "1"});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The closing balance is asked for 21.03, the day after the period. As a cross-check, 5650
        // + 1250 - 400 = 6500.
        QCOMPARE(RowTexts(r.rows), QStringList{"5650 0 1250 400 6500 0 6430 0"});
    }

    void circleBalanceList_data() {
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        // Non-zero leaves out accounts whose six figures are all zero. An account with a balance
        // and no turnover stays.
        QTest::addColumn<int>("noEmpty");
        QTest::addColumn<QVariant>("accType");
        QTest::addColumn<QStringList>("rows");
        // ACCOUNT ONLYACC DBBAL1 CRBAL1 DBCIRC CRCIRC DBBAL2 CRBAL2
        const QStringList period = {"5000 5000 2300 0 50 0 2350 0",
                                    "5100 5100 1000 0 0 400 600 0",
                                    "5101 5100 4500 0 1250 0 5750 0",
                                    "5102 5100 150 0 0 0 150 0",
                                    "5800 5800 0 0 0 0 0 0",
                                    "6000 6000 0 2800 0 80 0 2880",
                                    "7600 7600 100 60 400 300 450 310",
                                    "9000 9000 0 150 80 1000 80 1150"};
        const QStringList offPeriod = {"100000100 100000100 10 0 40 0 50 0",
                                       "100000101 100000100 500 0 0 0 500 0"};
        // Index 4 is account 5800, the only balance account with neither a balance nor an entry. A
        // row added above it in the list would shift this index.
        QStringList nonEmpty = period;
        nonEmpty.removeAt(4);
        // Synthetic accounts show their own figures here and no family totals, unlike in
        // ListAllAcc. Turnovers go by the side of the entry and not by its code: 7600 has 300 on
        // credit, of which 250 raised the credit balance and 50 lowered the debit one.
        QTest::newRow("period, balance") << "2026-01-15"
                                         << "2026-03-20" << 0 << QVariant("B") << period;
        QTest::newRow("period, balance, no empty")
            << "2026-01-15"
            << "2026-03-20" << 1 << QVariant("B") << nonEmpty;
        // 100000101 has no turnover in the period but keeps its balance of 500, so the request to
        // drop empty rows does not remove it.
        QTest::newRow("period, off-balance") << "2026-01-15"
                                             << "2026-03-20" << 1 << QVariant("O") << offPeriod;
        QTest::newRow("period, all kinds")
            << "2026-01-15"
            << "2026-03-20" << 0 << QVariant("") << period + offPeriod;
        // Entries before February now belong to the opening figures, so 5101 opens with 4500 +
        // 1000 = 5500 and 9000 with 150 + 1000 = 1150.
        QTest::newRow("whole month")
            << "2026-02-01"
            << "2026-02-28" << 1 << QVariant("B")
            << QStringList{"5000 5000 2300 0 0 0 2300 0",   "5100 5100 1000 0 0 400 600 0",
                           "5101 5100 5500 0 250 0 5750 0", "5102 5100 150 0 0 0 150 0",
                           "6000 6000 0 2800 0 0 0 2800",   "7600 7600 100 60 400 250 500 310",
                           "9000 9000 0 1150 0 0 0 1150"};
        // Both dates lie inside one month that also has entries before and after them: the 200 of
        // 10.01 is in the opening balances, the 150 of 14.01 is the turnover, and the 1000 of
        // 15.01 is in neither.
        QTest::newRow("within one month")
            << "2026-01-12"
            << "2026-01-14" << 1 << QVariant("B")
            << QStringList{"5000 5000 2300 0 0 0 2300 0", "5100 5100 1000 0 0 0 1000 0",
                           "5101 5100 4500 0 0 0 4500 0", "5102 5100 0 0 150 0 150 0",
                           "6000 6000 0 2800 0 0 0 2800", "7600 7600 100 60 0 0 100 60",
                           "9000 9000 0 0 0 150 0 150"};
        QTest::newRow("last day only, off-balance")
            << "2026-03-20"
            << "2026-03-20" << 0 << QVariant("O")
            << QStringList{"100000100 100000100 50 0 0 0 50 0",
                           "100000101 100000100 500 0 0 0 500 0"};
        // The period is the single day of entry 13, whose credit of 120 takes 500 down to 380.
        QTest::newRow("the day after the end, off-balance")
            << "2026-03-21"
            << "2026-03-21" << 0 << QVariant("O")
            << QStringList{"100000100 100000100 50 0 0 0 50 0",
                           "100000101 100000100 500 0 0 120 380 0"};
        // Accounts 5102, 5800 and 9000 have no initial balance, and no entry is that early, so
        // these three drop out.
        QTest::newRow("before every entry, no empty")
            << "2025-01-01"
            << "2025-01-31" << 1 << QVariant("B")
            << QStringList{"5000 5000 2000 0 0 0 2000 0", "5100 5100 1000 0 0 0 1000 0",
                           "5101 5100 5000 0 0 0 5000 0", "6000 6000 0 3000 0 0 0 3000",
                           "7600 7600 100 60 0 0 100 60"};
    }

    void circleBalanceList() {
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        QFETCH(int, noEmpty);
        QFETCH(QVariant, accType);
        QFETCH(QStringList, rows);
        const Result r = Rows(db_, "SELECT * FROM CircleBalanceList(?, ?, ?, ?)",
                              {QDate::fromString(d1, Qt::ISODate),
                               QDate::fromString(d2, Qt::ISODate), noEmpty, accType});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(RowTexts(r.rows), rows);
    }

    // Over balance accounts any balance's ΣDB - ΣCR is Σ(INITDB - INITCR) and the debit
    // turnover equals the credit turnover, whatever the period.
    void circleBalanceListIdentity_data() {
        // The identity holds because each entry on balance accounts has both sides there: a debit
        // raises debit minus credit by the amount and a credit lowers it by the same, whatever the
        // code. One-sided off-balance entries would break it, which is why the query asks for kind
        // 'B'.
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        QTest::newRow("current period") << "2026-01-15"
                                        << "2026-03-20";
        QTest::newRow("whole year") << "2026-01-01"
                                    << "2026-12-31";
        // Starts and ends inside a month and crosses a year's end, so partial months on both sides
        // have to be added to whole ones in between.
        QTest::newRow("mid to mid, across the year") << "2025-12-05"
                                                     << "2026-02-10";
        QTest::newRow("one day") << "2026-03-20"
                                 << "2026-03-20";
    }

    void circleBalanceListIdentity() {
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        const Result r =
            Rows(db_, "SELECT * FROM CircleBalanceList(?, ?, 1, 'B')",
                 {QDate::fromString(d1, Qt::ISODate), QDate::fromString(d2, Qt::ISODate)});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Without rows both turnovers would be zero and equal, so an empty list is ruled out
        // first.
        QVERIFY(!r.rows.isEmpty());
        qint64 bal1 = 0, bal2 = 0, db = 0, cr = 0;
        // Leaving out the empty accounts does not matter here, since a row of zeros adds nothing
        // to the sums.
        for (const QVariantList& row : r.rows) {
            bal1 += Money(row[2]) - Money(row[3]);
            db += Money(row[4]);
            cr += Money(row[5]);
            bal2 += Money(row[6]) - Money(row[7]);
        }
        // 2000 + 1000 + 5000 - 3000 + 100 - 60 = 5040, in ten-thousandths like the sums.
        const qint64 init = 5040 * 10000LL;
        QCOMPARE(bal1, init);
        QCOMPARE(bal2, init);
        QCOMPARE(db, cr);
    }

    // Executed procedures, called as the client calls them.
    void objectName_data() {
        QTest::addColumn<QVariant>("object");
        // The cases show its effect on departments: with "1" the name of the owning company is
        // added after a comma.
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("type");
        QTest::newRow("company") << QVariant(1) << "0"
                                 << "Общество с ограниченной ответственностью \"Ромашка\""
                                 << "C";
        // An empty FULLNAME counts as missing, and the short name from OBJECTS takes its place.
        QTest::newRow("company with an empty full name") << QVariant(2) << "0"
                                                         << "АО \"Вектор\""
                                                         << "C";
        // Company 7 has no COMPANY row at all, which must not make the result empty.
        QTest::newRow("company without a company row") << QVariant(7) << "1"
                                                       << "ИП Сидоров"
                                                       << "C";
        QTest::newRow("person") << QVariant(3) << "0"
                                << "Иванов Иван Иванович"
                                << "M";
        // The missing middle name is null. It must neither turn the whole name into null nor leave
        // a trailing space.
        QTest::newRow("person without middle name") << QVariant(4) << "0"
                                                    << "Петрова Анна"
                                                    << "M";
        QTest::newRow("department") << QVariant(5) << "0"
                                    << "Бухгалтерия"
                                    << "D";
        QTest::newRow("department with its company") << QVariant(5) << "1"
                                                     << "Бухгалтерия, ООО \"Ромашка\""
                                                     << "D";
        // Department 6 has no company, so the request to add one leaves just its name, without a
        // comma.
        QTest::newRow("department of no company") << QVariant(6) << "1"
                                                  << "Склад"
                                                  << "D";
        // No party and an unknown party both give a row of empty values and no error.
        QTest::newRow("no object") << NoInt() << "0"
                                   << ""
                                   << "";
        QTest::newRow("unknown object") << QVariant(999) << "1"
                                        << ""
                                        << "";
    }

    void objectName() {
        QFETCH(QVariant, object);
        QFETCH(QString, lookup);
        QFETCH(QString, fullName);
        QFETCH(QString, type);
        const Result r = Rows(db_, "EXECUTE PROCEDURE OBJECTNAME(?, ?)", {object, lookup});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.rows.size(), 1);
        // The conversion to text makes null and '' look alike, so these cases do not tell which of
        // the two the procedure returns.
        QCOMPARE(r.rows[0].value(0).toString(), fullName);
        QCOMPARE(r.rows[0].value(1).toString(), type);
    }

    void companyPayInfo_data() {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<QVariant>("bankAcc");
        // INN FULLNAME | ACCOUNT | BANKNAME | BANKCITY | BIK | BANKACCOUNT
        QTest::addColumn<QString>("info");
        // The part shared by the cases of company 1: tax number and full name, with the closing
        // bar that comes before the bank fields.
        const QString romashka = "7701234567|Общество с ограниченной ответственностью \"Ромашка\"|";
        QTest::newRow("company and its account")
            << QVariant(1) << QVariant(1)
            << romashka +
                   "40702810900000000001|ПАО \"Банк\"|г. Москва|44525000|30101810400000000225";
        // The city is null in the BANK table but comes back as an empty string. A null would have
        // been printed as "null" here. The BIK is expected without its leading zero.
        QTest::newRow("bank without a city")
            << QVariant(1) << QVariant(2)
            << romashka + "40702810100000000002|АО \"Региобанк\"||46577000|30101810500000000674";
        // Without a bank account the text fields are empty and only the BIK is null.
        QTest::newRow("no bank account") << QVariant(1) << NoInt() << romashka + "|||null|";
        // Account 3 belongs to company 2. It is treated like no account, so one party's details
        // are never paired with another party's bank.
        QTest::newRow("another party's account")
            << QVariant(1) << QVariant(3) << romashka + "|||null|";
        // Company 2 was stored without an INN, which stays null, and with an empty full name,
        // which the short name replaces.
        QTest::newRow("company without a tax number")
            << QVariant(2) << QVariant(3)
            << "null|АО \"Вектор\"|40702810200000000003|ПАО \"Банк\"|г. Москва|44525000|"
               "30101810400000000225";
        QTest::newRow("person")
            << QVariant(3) << QVariant(4)
            << "500100732259|Иванов Иван Иванович|40817810000000000004|АО \"Региобанк\"||46577000|"
               "30101810500000000674";
        // Without a party the bank account is ignored too, though account 1 exists.
        QTest::newRow("no party") << NoInt() << QVariant(1) << "null|||||null|";
    }

    void companyPayInfo() {
        QFETCH(QVariant, object);
        QFETCH(QVariant, bankAcc);
        QFETCH(QString, info);
        const Result r = Rows(db_, "EXECUTE PROCEDURE COMPANYPAYINFO(?, ?)", {object, bankAcc});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.rows.size(), 1);
        QStringList parts;
        const QVariantList& row = r.rows[0];
        // The tax number is read as a number and printed without exponent or decimals. Twelve
        // digits still fit a double exactly.
        parts << (row[0].isNull() ? QString("null") : QString::number(row[0].toDouble(), 'f', 0));
        for (int c = 1; c < 7; ++c) {
            // Null and the empty string are kept apart here, because the expected texts depend on
            // the difference.
            parts << (row[c].isNull() ? QString("null") : row[c].toString());
        }
        QCOMPARE(parts.join('|'), info);
    }

    // A generated ledger: the set-based lists agree with a recomputation from TRANSACT in this
    // program, and the times are reported.
    void generatedLedger() {
        // In outline: generate accounts and entries, fold the turnovers, refresh the index
        // statistics, sweep and reopen. Then recompute the figures in C++ from the raw entries and
        // compare the procedures with them. The times are printed and not tested, so a slow
        // machine does not fail the test.
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir, "big.fdb");
        LedgerConnection db = TestLedger::Open(path);
        // Also the exact number of rows expected back from TRANSACT further down.
        const int kTransactions = 100000;
        // 40 synthetic accounts with 4 sub-accounts each, every third passive, every seventh
        // income/expense, every fifth active-passive; 2 off-balance families. The current
        // period is one year starting mid-month.
        QVERIFY(ExecAll(
            db,
            {"INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
             "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, "
             "OUTSUBACCLEADZERO) VALUES (1, '.', 2, 2, '1', '1', '.', 2, 2, '1', '1')",
             "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 1, 'Балансовые')",
             "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (2, 'O', 1, "
             "'Забалансовые')",
             "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (1, 'Г', "
             "'год', 'за год', '2024-07-15', '2025-07-14')",
             // Entries lie in the ledger's periods: the two years they take.
             "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (2, 'Д', "
             "'2024-2025', 'за 2024-2025 гг.', '2024-01-01', '2025-12-31')",
             "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', 'Синтетический "
             "учет', 1, '1')",
             "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Справка')"}));
        QElapsedTimer timer;
        timer.start();
        // The seed is fixed, so each run builds the same ledger. SEED stays below 2147483648,
        // which keeps its product within a BIGINT. The 731 day offsets cover 2024 and 2025
        // exactly. One entry in fifty is a one-sided off-balance one, the other even entries leave
        // the codes to the server, and the odd ones give explicit codes. The text uses MOD()
        // throughout, so %1 is the only mark for arg() to replace.
        const QString generate = QString(R"(
EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
DECLARE J INTEGER;
DECLARE A INTEGER;
DECLARE B INTEGER;
DECLARE SEED BIGINT = 12345;
DECLARE DOC INTEGER;
DECLARE DT DATE;
DECLARE BT VARCHAR(1);
BEGIN
  WHILE (I < 42) DO
  BEGIN
    A = IIF(I < 40, (I + 10) * 100, 100000000 + (I - 39) * 100);
    BT = IIF(MOD(I, 5) = 0, '_', IIF(MOD(I, 3) = 0, 'P', 'A'));
    J = 0;
    WHILE (J < 5) DO
    BEGIN
      INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, INOUTCOME, BALTYPE, INITDBBALANCE,
          INITCRBALANCE, ACCTYPE, ACCTYPE1)
        VALUES (:A + :J, :A, 'Счет ' || (:A + :J), IIF(:I < 40, 1, 2),
          IIF(MOD(:I, 7) = 0 AND :I < 40, '1', '0'), :BT, MOD(:I * 37 + :J, 11) * 100,
          MOD(:I * 13 + :J, 7) * 100, 'P', 'O');
      J = J + 1;
    END
    I = I + 1;
  END
  I = 0;
  WHILE (I < %1) DO
  BEGIN
    IF (MOD(I, 10) = 0) THEN
      INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, :I, '2024-01-01')
        RETURNING DOCID INTO :DOC;
    SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
    DT = DATEADD(MOD(SEED / 65536, 731) DAY TO DATE '2024-01-01');
    SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
    /* a quarter of the entries go to family 10, the busiest */
    IF (MOD(SEED / 65536, 4) = 0) THEN
      A = 1000 + MOD(SEED / 256, 5);
    ELSE
      A = (10 + MOD(SEED / 65536, 40)) * 100 + MOD(SEED / 256, 5);
    SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
    B = (10 + MOD(SEED / 65536, 40)) * 100 + MOD(SEED / 256, 5);
    SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
    IF (MOD(I, 50) = 0) THEN
      INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT)
        VALUES (:DT, IIF(MOD(:I, 100) = 0, 100000100 + MOD(:SEED / 256, 5), NULL),
          IIF(MOD(:I, 100) = 0, NULL, 100000200 + MOD(:SEED / 256, 5)),
          MOD(:SEED / 64, 100000) / 100.00, :DOC);
    ELSE IF (MOD(I, 2) = 0) THEN
      INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT)
        VALUES (:DT, :A, :B, MOD(:SEED / 64, 100000) / 100.00, :DOC);
    ELSE
      INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, DOCUMENT)
        VALUES (:DT, :B, :A, IIF(MOD(:SEED, 3) = 0, 'P', 'A'), IIF(MOD(:SEED, 5) = 0, 'A', 'P'),
          MOD(:SEED / 64, 100000) / 100.00, :DOC);
    I = I + 1;
  END
END)")
                                     .arg(kTransactions);
        // One transaction of all the postings: in a snapshot the ledger's triggers read the
        // current period once for all of them.
        db.Begin(db.SnapshotWrite());
        // Runs inside the transaction begun above, so the commit that follows is what makes the
        // postings lasting.
        QCOMPARE(TestLedger::Exec(db, generate), QString());
        db.Commit();
        const double loadMs = timer.elapsed();
        timer.restart();
        // Folding first means that the figures below are read from compacted turnover rows and not
        // from one row per posting.
        const Result folded = Rows(db, "SELECT FOLDED FROM COMPACT_TURNOVERS");
        QVERIFY2(folded.error.isEmpty(), qPrintable(folded.error));
        const double compactMs = timer.elapsed();
        const QDate mid(2025, 6, 17);
        // Indexes made on empty tables keep zero statistics until they are recomputed; the
        // plans of the balance functions depend on them.
        timer.restart();
        // Timed on purpose before the statistics are refreshed. The result is only tested for
        // errors here, and the same call is compared with a recomputation further down.
        QVERIFY(Rows(db, "SELECT * FROM CalcBalance(1000, ?, '1', '1')", {mid}).error.isEmpty());
        const double staleMs = timer.elapsed();
        // User indexes only. TRIM matters because the system tables pad names with blanks.
        const Result indexes = Rows(
            db,
            "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        QVERIFY(!indexes.rows.isEmpty());
        for (const QVariantList& index : indexes.rows) {
            QCOMPARE(TestLedger::Exec(db, "SET STATISTICS INDEX " + index[0].toString()),
                     QString());
        }
        // Closed so that this connection does not get in the way of the sweep. The same path is
        // opened again afterwards.
        TestLedger::Close(db);
        // The turnover rows deleted by the compaction are swept away at once; left to the first
        // reader they would cost it seconds.
        const QString gfix = QStandardPaths::findExecutable("gfix");
        // Without gfix on the search path the test fails with a message naming the package, and
        // does not go on without the sweep.
        QVERIFY2(!gfix.isEmpty(), "gfix (firebird3.0-utils) is needed");
        timer.restart();
        QProcess sweep;
        // Puts gfix's error output into the same stream, so that readAll() has it for the failure
        // message.
        sweep.setProcessChannelMode(QProcess::MergedChannels);
        // The login through the environment (a server's ledger wants one).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Firebird's tools take these two variables as the login. They are added to a copy of the
        // system environment, so the rest of it, such as the search path, stays as it was.
        env.insert("ISC_USER", "SYSDBA");
        env.insert("ISC_PASSWORD", TestLedger::Password());
        sweep.setProcessEnvironment(env);
        sweep.start(gfix, {"-sweep", path});
        // Gives up after a minute, so that a sweep that hangs fails the test instead of blocking
        // it.
        QVERIFY(sweep.waitForFinished(60000));
        QVERIFY2(sweep.exitCode() == 0, sweep.readAll().constData());
        const double sweepMs = timer.elapsed();
        db = TestLedger::Open(path);
        // Best of three runs, the procedures being compiled by the first.
        const auto timed = [&db](const QString& sql, const QVariantList& params, Result* result) {
            // Starts above any realistic time in milliseconds, so the first run replaces it. The
            // result of the last run is the one the caller gets.
            double best = 1e9;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                *result = Rows(db, sql, params);
                best = qMin(best, double(t.nsecsElapsed()) / 1e6);
            }
            return best;
        };

        // The recomputation: every transaction, with the balance rules applied here.
        struct Own {
            // In each pair index 0 is debit and index 1 credit, in the integer units of Money().
            qint64 init[2] = {0, 0};
            qint64 bal1[2] = {0, 0};
            // Indexed by the side of the entry and not by the balance it moved, in line with the
            // turnover columns of CircleBalanceList.
            qint64 turn[2] = {0, 0};
            qint64 bal2[2] = {0, 0};
            qint64 last[2] = {0, 0};
            int onlyAcc = 0;
        };
        QHash<int, Own> own;
        const Result accounts =
            Rows(db, "SELECT ACCOUNT, ONLYACC, INITDBBALANCE, INITCRBALANCE FROM ACCOUNT");
        QVERIFY2(accounts.error.isEmpty(), qPrintable(accounts.error));
        // 42 families of five accounts each: the synthetic one and its four sub-accounts.
        QCOMPARE(accounts.rows.size(), 210);
        for (const QVariantList& a : accounts.rows) {
            Own& o = own[a[0].toInt()];
            o.onlyAcc = a[1].toInt();
            for (int s = 0; s < 2; ++s) {
                // All balances start from the initial amounts and the entries are added on top.
                // The turnovers stay at zero, as an initial balance is not a movement.
                o.init[s] = o.bal1[s] = o.bal2[s] = o.last[s] = Money(a[2 + s]);
            }
        }
        // Mid-month edges on both sides.
        const QDate d1(2024, 7, 15), d2(2025, 7, 14), e = d2.addDays(1);
        // As with the current period, the day after the end is kept too, so that a single "earlier
        // than" comparison takes in the last day.
        const QDate c1(2024, 3, 10), c2(2025, 2, 17), ce = c2.addDays(1);
        // Copied before any entry is applied, so both sets start from the same initial balances.
        // Moving this line below the loop would count the entries twice.
        QHash<int, Own> check = own;  // figures for c1..c2
        {
            const Result entries = Rows(
                db, "SELECT TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT FROM TRANSACT");
            QVERIFY2(entries.error.isEmpty(), qPrintable(entries.error));
            // A short read would make the recomputation agree with nothing, so the number of
            // entries is settled first.
            QCOMPARE(entries.rows.size(), kTransactions);
            for (const QVariantList& t : entries.rows) {
                const QDate date = t[0].toDate();
                const qint64 amount = Money(t[5]);
                for (int side = 0; side < 2; ++side) {
                    // One-sided off-balance entries have a null on the other side, which touches
                    // no account.
                    if (t[1 + side].isNull()) {
                        continue;
                    }
                    const int account = t[1 + side].toInt();
                    // Read back from the table, so for entries posted without codes it is the code
                    // the server filled in. What is tested is how codes turn into balances, not
                    // how the default code is chosen.
                    const QString code = t[3 + side].toString();
                    // effect on [debit, credit] balance
                    qint64 effect[2] = {0, 0};
                    // A debit with code A raises the debit balance, and with P it lowers the
                    // credit one. A credit mirrors this: P raises the credit balance and A lowers
                    // the debit one. A debit of 30 with code P thus gives {0, -30}.
                    if (side == 0) {
                        (code == "A" ? effect[0] : effect[1]) = code == "A" ? amount : -amount;
                    } else {
                        (code == "P" ? effect[1] : effect[0]) = code == "P" ? amount : -amount;
                    }
                    // Both periods are filled in one pass over the entries, each with its own
                    // first day and its own day after the end.
                    for (QHash<int, Own>* set : {&own, &check}) {
                        const QDate from = set == &own ? d1 : c1;
                        const QDate end = set == &own ? e : ce;
                        Own& o = (*set)[account];
                        for (int s = 0; s < 2; ++s) {
                            // Has no date condition, since the latest balance takes in all
                            // entries, those after the period too.
                            o.last[s] += effect[s];
                            if (date < from) {
                                o.bal1[s] += effect[s];
                            }
                            if (date < end) {
                                o.bal2[s] += effect[s];
                            }
                        }
                        // Takes the plain amount whatever the code, and only between the first and
                        // the last day, both included.
                        if (date >= from && date < end) {
                            o.turn[side] += amount;
                        }
                    }
                }
            }
        }

        // ListAllAcc over the current period, families summed.
        Result grid;
        const double gridMs = timed("SELECT * FROM ListAllAcc", {}, &grid);
        QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
        QCOMPARE(grid.rows.size(), 210);
        for (const QVariantList& g : grid.rows) {
            const int account = g[1].toInt();
            qint64 expected[6] = {0, 0, 0, 0, 0, 0};
            // Each synthetic account of this ledger has sub-accounts, so comparing it with its own
            // ONLYACC is enough to know that the grid shows sums for it.
            const bool family = own[account].onlyAcc == account;
            for (auto it = own.cbegin(); it != own.cend(); ++it) {
                // A sub-account matches only itself, while a synthetic one matches itself and its
                // four sub-accounts.
                if (it.key() == account || (family && it.value().onlyAcc == account)) {
                    for (int s = 0; s < 2; ++s) {
                        expected[s] += it.value().bal1[s];
                        expected[2 + s] += it.value().bal2[s];
                        expected[4 + s] += it.value().last[s];
                    }
                }
            }
            QCOMPARE(g[2].toInt(), family ? 4 : 0);
            for (int c = 0; c < 6; ++c) {
                QCOMPARE(Money(g[7 + c]), expected[c]);
            }
        }

        // The trial balance for the current period and for a mid-month period.
        Result year;
        const double circleMs =
            timed("SELECT * FROM CircleBalanceList(?, ?, 0, 'B')", {d1, d2}, &year);
        // The second period is not the current one, so the figures cannot come from anything tied
        // to the current period. The empty kind brings in the off-balance accounts as well.
        const Result part = Rows(db, "SELECT * FROM CircleBalanceList(?, ?, 0, '')", {c1, c2});
        QVERIFY2(year.error.isEmpty() && part.error.isEmpty(), qPrintable(year.error + part.error));
        // 40 balance families of five accounts. The other call adds the ten off-balance ones.
        QCOMPARE(year.rows.size(), 200);
        QCOMPARE(part.rows.size(), 210);
        // Pairs each result with the recomputed set for the same dates. Mixing them up would
        // compare figures of different periods.
        for (const auto& [rows, set] :
             {std::pair<const Result*, QHash<int, Own>*>{&year, &own}, {&part, &check}}) {
            for (const QVariantList& row : rows->rows) {
                const Own& o = (*set)[row[0].toInt()];
                QCOMPARE(row[1].toInt(), o.onlyAcc);
                // Own figures for synthetic accounts too, in the column order of the procedure:
                // opening balance, turnovers, closing balance.
                const qint64 expected[6] = {o.bal1[0], o.bal1[1], o.turn[0],
                                            o.turn[1], o.bal2[0], o.bal2[1]};
                for (int c = 0; c < 6; ++c) {
                    QCOMPARE(Money(row[2 + c]), expected[c]);
                }
            }
        }

        // CalcBalance for the busiest family, in the middle of a month.
        qint64 busiest[2] = {0, 0};
        {
            // A second way to the same balance, summed by the server from the raw entries.
            // Accounts 1000 to 1004 are the family of 1000, and the strict date comparison leaves
            // out the day itself, as CalcBalance does.
            const Result entries = Rows(
                db,
                "SELECT SUM(IIF(DBBALTYPE = 'A', AMOUNT, 0)), SUM(IIF(DBBALTYPE = 'P', -AMOUNT, "
                "0)) FROM TRANSACT WHERE TRDATE < ? AND DEBET BETWEEN 1000 AND 1004",
                {mid});
            // The credit side has the signs reversed: code A lowers the debit balance and code P
            // raises the credit one.
            const Result credits = Rows(
                db,
                "SELECT SUM(IIF(CRBALTYPE = 'A', -AMOUNT, 0)), SUM(IIF(CRBALTYPE = 'P', AMOUNT, "
                "0)) FROM TRANSACT WHERE TRDATE < ? AND CREDIT BETWEEN 1000 AND 1004",
                {mid});
            const Result init = Rows(db,
                                     "SELECT SUM(INITDBBALANCE), SUM(INITCRBALANCE) FROM ACCOUNT "
                                     "WHERE ONLYACC = 1000");
            for (int s = 0; s < 2; ++s) {
                // The three queries return debit first and credit second, so one index serves all
                // of them.
                busiest[s] =
                    Money(entries.rows[0][s]) + Money(credits.rows[0][s]) + Money(init.rows[0][s]);
            }
        }
        Result balance;
        const double balanceMs =
            timed("SELECT * FROM CalcBalance(1000, ?, '1', '1')", {mid}, &balance);
        QVERIFY2(balance.error.isEmpty(), qPrintable(balance.error));
        QCOMPARE(Money(balance.rows[0][0]), busiest[0]);
        QCOMPARE(Money(balance.rows[0][1]), busiest[1]);

        Result chooser;
        const double chooserMs =
            timed("SELECT * FROM ListAccount(NULL, NULL, '1', '', '')", {}, &chooser);
        // The generator sets no ENABLED value, so the full 210 under the "only enabled" filter
        // also shows that new accounts are enabled by default.
        QCOMPARE(chooser.rows.size(), 210);

        // loadMs is a double, so the rate is not cut short by integer division.
        qInfo(
            "generated ledger: %d transactions loaded in %.0f ms (%.0f/s), compacted in %.0f ms, "
            "swept in %.0f ms, CalcBalance before index statistics %.0f ms",
            kTransactions, loadMs, kTransactions / loadMs * 1000, compactMs, sweepMs, staleMs);
        qInfo(
            "ListAllAcc %.1f ms, CircleBalanceList (year, balance) %.1f ms, CalcBalance "
            "(busiest family) %.1f ms, ListAccount %.1f ms",
            gridMs, circleMs, balanceMs, chooserMs);
        // Closed before the local directory goes out of scope and deletes the database file.
        TestLedger::Close(db);
    }
};

// Provides main() and runs the class. The generated .moc file has to be included after it because
// the Q_OBJECT class lives in this source file and not in a header.
QTEST_MAIN(TestProcedures)
#include "tst_procedures.moc"
