// AccJournals, the journal-orders and statements: sheets, rows per date or per period, groups of
// sub-accounts, empty rows and balances on a hand-built ledger; on a generated ledger the sheets
// together add up to the turnovers read straight from TRANSACT.
#include <QDate>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "tests/support/TestLedger.h"

namespace {

// The hand-built ledger, CONFIG 2 + 2 ("60.01" is 6001) for balance accounts and 3 + 2 for
// off-balance ones ("001.01" is 100000101).
//
//   account  name                 BALTYPE  initial Dt/Ct   balance codes by default
//   6000     60                   _          0 / 500       debit A (Dt+), credit A (Dt-)
//   6001     60.01                P          0 / 1000      debit P (Ct-), credit P (Ct+)
//   6002     60.02                A        200 / 0         debit A (Dt+), credit A (Dt-)
//   6003     60.03                P          0 / 0         no entries
//   6004     60.04                P          0 / 300       no entries
//   1000 1900 2000 2600 4100 4400 5000 5100 7100 9100: active, the other sides
//   100000100 001, 100000101 001.01  active, 001.01 initial 100 / 0
const char* const kAccounts[] = {
    "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 1, 'Балансовые счета')",
    "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 1, 'Забалансовые счета')",
    "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, SUBACCLEADZERO, "
    "OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) "
    "VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1')",
    // Entries lie in the ledger's periods; the initial balances go in in initial-balance mode.
    "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES ('Г', '2026 год', "
    "'за 2026 год', '2026-01-01', '2026-12-31')",
    "INSERT INTO MODULE (MODID, NAME, INITMODE) VALUES ('S', 'Синтетический учет', '1')",
    "INSERT INTO DOCTYPE (NAME) VALUES ('Бухгалтерская справка')",
    "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, '1', '2026-01-10')",
};

// A row of ACCOUNT before it is inserted. `synthetic` goes into ONLYACC, the key that ties
// sub-accounts to their group: 6001 to 6004 carry 6000, and a summary report on 6000 gathers every
// account with that value. The two initial balances are stored side by side, not netted.
struct Account {
    int number;
    int synthetic;
    const char* name;
    const char* balType;
    double initDb;
    double initCr;
};

// As a group, 60 starts with Dt 200 and Ct 500 + 1000 + 300 = 1800. The entries dated before
// February turn this into Dt 250 and Ct 1860, the opening figures in the summary cases. 60.03 and
// 60.04 must stay without entries: they are the cases for a row with nothing in it and a row with
// a balance only.
const Account kChart[] = {
    {6000, 6000, "Расчеты с поставщиками", "_", 0, 500},
    {6001, 6000, "Поставщик Альфа", "P", 0, 1000},
    {6002, 6000, "Поставщик Бета", "A", 200, 0},
    {6003, 6000, "Поставщик Гамма", "P", 0, 0},
    {6004, 6000, "Поставщик Дельта", "P", 0, 300},
    {1000, 1000, "Материалы", "A", 0, 0},
    {1900, 1900, "НДС", "A", 0, 0},
    {2000, 2000, "Основное производство", "A", 0, 0},
    {2600, 2600, "Общехозяйственные расходы", "A", 0, 0},
    {4100, 4100, "Товары", "A", 0, 0},
    {4400, 4400, "Расходы на продажу", "A", 0, 0},
    {5000, 5000, "Касса", "A", 0, 0},
    {5100, 5100, "Расчетные счета", "A", 0, 0},
    {7100, 7100, "Расчеты с персоналом", "A", 0, 0},
    {9100, 9100, "Прочие доходы и расходы", "A", 0, 0},
    {100000100, 100000100, "Арендованные основные средства", "A", 0, 0},
    {100000101, 100000100, "Арендованные помещения", "A", 100, 0},
};

// One posting for TRANSACT, with the date in ISO form because initTestCase parses it with
// Qt::ISODate. A zero in `debit` or `credit` is sent as NULL, so the posting has one side, as the
// off-balance entries need.
struct Entry {
    const char* date;
    int debit;  // 0: no debit side (off-balance)
    int credit;
    const char* crCode;  // "" : the account's rule
    double amount;
};

// The entries; the report period is February 2026.
const Entry kEntries[] = {
    {"2026-01-20", 1000, 6001, "", 100},  // before the period: 60.01 Ct 1100
    {"2026-01-31", 6001, 5100, "", 40},   // the day before: 60.01 Ct 1060
    {"2026-01-10", 6002, 5000, "", 50},   // 60.02 Dt 250
    {"2026-02-01", 1000, 6001, "", 10},   // the first day of the period
    {"2026-02-03", 1900, 6001, "", 20},
    {"2026-02-03", 2000, 6001, "", 30},
    {"2026-02-05", 2600, 6001, "", 40},
    {"2026-02-05", 4100, 6001, "", 50},
    {"2026-02-10", 4400, 6001, "", 60},
    {"2026-02-10", 5000, 6001, "", 70},
    {"2026-02-10", 5100, 6001, "", 80},
    {"2026-02-15", 7100, 6001, "", 90},
    {"2026-02-15", 9100, 6001, "", 100},
    {"2026-02-15", 1000, 6001, "", 5},
    {"2026-02-05", 6001, 5100, "", 25},
    {"2026-02-28", 6001, 5000, "", 15},  // the last day: only a debit of 60.01
    {"2026-02-10", 6002, 6001, "", 12},  // between two sub-accounts of 60
    {"2026-02-12", 6002, 5100, "", 300},
    {"2026-02-12", 2000, 6002, "", 45},
    {"2026-03-05", 1000, 6002, "", 999},  // after the period
    {"2026-03-01", 1900, 6001, "", 1000},
    {"2026-02-03", 6000, 5100, "", 3},
    {"2026-02-15", 5100, 6000, "", 7},
    {"2026-02-20", 5000, 6000, "P", 11},  // "_" account, credit balance changed
    {"2026-01-15", 100000101, 0, "", 50},
    {"2026-02-04", 100000101, 0, "", 20},
    {"2026-02-06", 0, 100000101, "", 8},
    {"2026-02-06", 100000101, 0, "", 5},
};

// Money as written in the expected tables (exact): no trailing zeros.
QString money(const QVariant& value) {
    return TestLedger::MoneyText(value);
}

// Column positions of a result, looked up once.
struct Columns {
    // The lookup needs a query that is already executed, as in journal(), and the positions are
    // then reused for each fetched row, which spares the name search per row and column.
    explicit Columns(const LedgerQuery& q) {
        acc = q.ColumnIndex("ACC");
        jdate = q.ColumnIndex("JDATE");
        db1 = q.ColumnIndex("DBBALANCE1");
        cr1 = q.ColumnIndex("CRBALANCE1");
        final = q.ColumnIndex("FINAL");
        for (int n = 1; n <= 12; ++n) {
            accN[n] = q.ColumnIndex(QStringLiteral("ACC%1").arg(n));
            sumN[n] = q.ColumnIndex(QStringLiteral("SUM%1").arg(n));
        }
    }
    int acc, jdate, db1, cr1, final;
    // Thirteen places for twelve columns, so that index n is column ACCn or SUMn. Element 0 is
    // left unset and must not be read.
    int accN[13];
    int sumN[13];
};

// One row as text: "ACC JDATE Dt/Ct(at D1) | column 1 … column 12 | FINAL", a column being
// "account:sum", a bare sum (a closing figure) or "-" (empty).
QString rowText(const LedgerQuery& q, const Columns& c) {
    // The twelve columns have two layouts. On a sheet with FINAL 0, columns 1 to 11 can hold
    // corresponding accounts. On a sheet with FINAL 1, accounts take columns 1 to 7, and 8 to 11
    // hold the turnover of the analysed side, the turnover of the other side, closing Dt and
    // closing Ct. Column 12 stays empty in both.
    QStringList columns;
    for (int n = 1; n <= 12; ++n) {
        const QVariant acc = q.Value(c.accN[n]);
        const QVariant sum = q.Value(c.sumN[n]);
        // The account decides the form. Account 1000 with sum 10 gives "1000:10", and an account
        // whose sum is NULL gives "1000:null", so a missing sum cannot pass for a zero.
        if (!acc.isNull()) {
            columns << acc.toString() + ":" + (sum.isNull() ? "null" : money(sum));
        } else {
            // Without an account a sum is a closing figure, such as 567. With both NULL the column
            // is unused and prints as "-", which keeps the twelve positions countable in the
            // expected text.
            columns << (sum.isNull() ? "-" : money(sum));
        }
    }
    // All six values go into one arg() call, which replaces the markers in a single pass, so a
    // value that contained a percent sign could not be taken for a marker.
    return QStringLiteral("%1 %2 %3/%4 | %5 | %6")
        .arg(q.Value(c.acc).toString(), q.Value(c.jdate).toDate().toString(Qt::ISODate),
             money(q.Value(c.db1)), money(q.Value(c.cr1)), columns.join(' '),
             q.Value(c.final).toString());
}

// Nine placeholders around one fixed argument, the ninth. The last placeholder, the count of
// accounts on the previous sheets, therefore comes after the constant, and everyone who binds
// values must keep that order.
const char* const kCall = "SELECT * FROM AccJournals(?, ?, ?, ?, ?, ?, ?, ?, 1111, ?)";

// The arguments in the order of the placeholders in kCall. Callers fill it by position, so moving
// a field changes what they pass. The flags are the texts "0" and "1", `dbCr` is "P" for a
// journal-order or "A" for a statement, and `prevCount` picks the sheet: with 4 columns, 0 is
// sheet 1, 4 is sheet 2 and 8 is sheet 3.
struct Args {
    int account;
    QDate d1;
    QDate d2;
    QString anyDate;
    QString noEmpty;
    QString summary;
    QString dbCr;
    int maxCols;
    int prevCount;
};

// Runs the procedure; the rows as text, or the error text in `error`.
QStringList journal(LedgerConnection& db, const Args& a, QString* error = nullptr) {
    // Rows fetched before a failure are still returned, so a caller that expects success has to
    // look at `error` before it compares the rows.
    QStringList rows;
    if (error) {
        error->clear();
    }
    // The try block covers fetching as well as execution, since an ELedgerError raised in the
    // middle of the rows has to end up in `error` too.
    try {
        LedgerQuery q = db.Prepare(kCall);
        q.Exec({a.account, a.d1, a.d2, a.anyDate, a.noEmpty, a.summary, a.dbCr, a.maxCols,
                a.prevCount});
        const Columns columns(q);
        while (q.Next()) {
            rows << rowText(q, columns);
        }
    } catch (const ELedgerError& e) {
        // A caller that passes no `error` sees a failure only through the rows that did not
        // arrive; the timing part of generatedLedger relies on its row count for that.
        if (error) {
            *error = e.serverText();
        }
    }
    return rows;
}

// The report period used by most cases. Entries on both of these days exist in kEntries, as do
// entries on 2026-01-31 and 2026-03-01, so an off-by-one at either end changes the expected
// figures.
const QDate kFeb1(2026, 2, 1);
const QDate kFeb28(2026, 2, 28);

}  // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase first and
// cleanupTestCase last, and feeds each test from the slot of the same name ending in _data. The
// hand-built ledger in `db_` is filled once and then only read by sheets() and badArguments(), so
// their cases do not depend on each other; generatedLedger() works on a database of its own.
class TestJournals : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared after the directory, so it is destroyed before it: the connection has to be gone
    // when the temporary directory with the database file is deleted.
    LedgerConnection db_;

private slots:
    // The order matters: divisions, settings, period and document first, then the accounts that
    // name a division, then the entries that name accounts and the document. Each statement
    // returns its error text, empty on success, and a failed comparison here makes Qt Test skip
    // the tests instead of running them on half a ledger.
    void initTestCase() {
        db_ = TestLedger::Open(TestLedger::FreshCopy(dir_, "journals.fdb"));
        for (const char* sql : kAccounts) {
            QCOMPARE(TestLedger::Exec(db_, sql), QString());
        }
        // Numbers from 100000000 on are the off-balance accounts. They go to division 2 with
        // account type "B", the rest to division 1 with "P".
        for (const Account& a : kChart) {
            QCOMPARE(TestLedger::Exec(db_,
                                      "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, "
                                      "BALTYPE, ACCTYPE, ACCTYPE1, INITDBBALANCE, INITCRBALANCE) "
                                      "VALUES (?, ?, ?, ?, ?, ?, 'O', ?, ?)",
                                      {a.number, a.synthetic, QString::fromUtf8(a.name),
                                       a.number >= 100000000 ? 2 : 1, a.balType,
                                       a.number >= 100000000 ? "B" : "P", a.initDb, a.initCr}),
                     QString());
        }
        // The entries are posted in the order of kEntries, which is not by date: 2026-02-28 comes
        // before 2026-02-10. The reports therefore have to sort the dates themselves. A missing
        // side is bound as a NULL of type int, not as account number 0.
        for (const Entry& e : kEntries) {
            QCOMPARE(TestLedger::Exec(
                         db_,
                         "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, CRBALTYPE, "
                         "AMOUNT, DOCUMENT) VALUES (?, ?, ?, ?, ?, 1)",
                         {QDate::fromString(e.date, Qt::ISODate),
                          e.debit ? QVariant(e.debit) : QVariant(QMetaType::fromType<int>()),
                          e.credit ? QVariant(e.credit) : QVariant(QMetaType::fromType<int>()),
                          QString(e.crCode), e.amount}),
                     QString());
        }
    }

    // The hand-built database is closed here, while its directory still exists.
    void cleanupTestCase() { TestLedger::Close(db_); }

    // The columns are declared in the order in which the cases stream their values, and sheets()
    // fetches them by the same names and types. A new argument has to be added in the column list,
    // in each case and in sheets() together.
    void sheets_data() {
        QTest::addColumn<int>("account");
        QTest::addColumn<QDate>("d1");
        QTest::addColumn<QDate>("d2");
        QTest::addColumn<QString>("anyDate");
        QTest::addColumn<QString>("noEmpty");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("dbCr");
        QTest::addColumn<int>("maxCols");
        QTest::addColumn<int>("prevCount");
        QTest::addColumn<QStringList>("rows");

        // 60.01, journal-order: its credit entries of February against 11 accounts
        //   1000: 10 (02-01) + 5 (02-15)   1900: 20   2000: 30   2600: 40   4100: 50
        //   4400: 60   5000: 70   5100: 80   6002: 12   7100: 90   9100: 100      total 567
        // its debit turnover 25 (02-05) + 15 (02-28) = 40; Ct 1060 at 02-01, 1587 at the end.
        // With 4 columns: sheet 1 holds 1000..2600 (11 remain), sheet 2 the last 7 and the
        // closing columns, sheet 3 nothing.
        QTest::newRow("ЖО 60.01 по датам, лист 1 из 4 колонок")
            << 6001 << kFeb1 << kFeb28 << "1"
            << "0"
            << "0"
            << "P" << 4 << 0
            << QStringList{
                   "6001 2026-02-01 0/1060 | 1000:10 1900:0 2000:0 2600:0 - - - - - - - - | 0",
                   "6001 2026-02-03 0/1060 | 1000:0 1900:20 2000:30 2600:0 - - - - - - - - | 0",
                   "6001 2026-02-05 0/1060 | 1000:0 1900:0 2000:0 2600:40 - - - - - - - - | 0",
                   "6001 2026-02-10 0/1060 | 1000:0 1900:0 2000:0 2600:0 - - - - - - - - | 0",
                   "6001 2026-02-15 0/1060 | 1000:5 1900:0 2000:0 2600:0 - - - - - - - - | 0",
                   "6001 2026-02-28 0/1060 | 1000:0 1900:0 2000:0 2600:0 - - - - - - - - | 0",
               };
        // On a sheet that is not final a row counts as empty when all of its own columns are zero,
        // whatever other sheets hold for that date. So 02-10, whose 60, 70, 80 and 12 belong to
        // accounts of sheet 2, and 02-28, with its debit only, drop out, and four of six rows
        // remain.
        QTest::newRow("ЖО 60.01 по датам, лист 1 без пустых строк")
            << 6001 << kFeb1 << kFeb28 << "1"
            << "1"
            << "0"
            << "P" << 4 << 0
            << QStringList{
                   "6001 2026-02-01 0/1060 | 1000:10 1900:0 2000:0 2600:0 - - - - - - - - | 0",
                   "6001 2026-02-03 0/1060 | 1000:0 1900:20 2000:30 2600:0 - - - - - - - - | 0",
                   "6001 2026-02-05 0/1060 | 1000:0 1900:0 2000:0 2600:40 - - - - - - - - | 0",
                   "6001 2026-02-15 0/1060 | 1000:5 1900:0 2000:0 2600:0 - - - - - - - - | 0",
               };
        // The closing balance counts as printed on the final sheet: no row is empty there.
        QTest::newRow("ЖО 60.01 по датам, лист 2 (последний) без пустых строк")
            << 6001 << kFeb1 << kFeb28 << "1"
            << "1"
            << "0"
            << "P" << 4 << 4
            << QStringList{
                   "6001 2026-02-01 0/1060 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "10 0 0 1070 - | 1",
                   "6001 2026-02-03 0/1060 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "50 0 0 1120 - | 1",
                   "6001 2026-02-05 0/1060 | 4100:50 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "90 25 0 1185 - | 1",
                   "6001 2026-02-10 0/1060 | 4100:0 4400:60 5000:70 5100:80 6002:12 7100:0 "
                   "9100:0 222 0 0 1407 - | 1",
                   "6001 2026-02-15 0/1060 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:90 "
                   "9100:100 195 0 0 1602 - | 1",
                   "6001 2026-02-28 0/1060 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "0 15 0 1587 - | 1",
               };
        // Skipping 8 accounts leaves 3 of the 11, and yet nothing may come. After sheet 1 there
        // were 7 left, which fit beside the closing columns, so sheet 2 was already final. The end
        // has to be worked out from the sheets before, not from the accounts still left.
        QTest::newRow("ЖО 60.01 по датам, лист 3 после последнего")
            << 6001 << kFeb1 << kFeb28 << "1"
            << "0"
            << "0"
            << "P" << 4 << 8 << QStringList{};
        // With AnyDate "0" the period is one row dated D2. Its closing Ct is 1060 + 567 - 40 =
        // 1587, the same as in the last row of the report by dates.
        QTest::newRow("ЖО 60.01 за период, лист 2")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 4 << 4
            << QStringList{
                   "6001 2026-02-28 0/1060 | 4100:50 4400:60 5000:70 5100:80 6002:12 7100:90 "
                   "9100:100 567 40 0 1587 - | 1",
               };
        // 11 columns: all 11 accounts on sheet 1, so the closing columns need a sheet 2.
        QTest::newRow("ЖО 60.01 за период, 11 колонок, лист 1")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "1"
            << "1"
            << "P" << 11 << 0
            << QStringList{
                   "6001 2026-02-28 0/1060 | 1000:15 1900:20 2000:30 2600:40 4100:50 4400:60 "
                   "5000:70 5100:80 6002:12 7100:90 9100:100 - | 0",
               };
        // All 11 accounts are used up, so the seven account places stay empty and the sheet
        // carries the closing columns alone. It must still appear, or the totals would be printed
        // nowhere.
        QTest::newRow("ЖО 60.01 за период, 11 колонок, лист 2")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "1"
            << "1"
            << "P" << 11 << 11
            << QStringList{"6001 2026-02-28 0/1060 | - - - - - - - 567 40 0 1587 - | 1"};
        // The offset 22 is two full sheets of 11 while sheet 2 was the final one, so even a group
        // that needed an extra sheet for its totals stops there.
        QTest::newRow("ЖО 60.01 за период, 11 колонок, лист 3") << 6001 << kFeb1 << kFeb28 << "0"
                                                                << "1"
                                                                << "1"
                                                                << "P" << 11 << 22 << QStringList{};
        // More columns than a sheet has: 11.
        QTest::newRow("ЖО 60.01 за период, 20 колонок")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 20 << 0
            << QStringList{
                   "6001 2026-02-28 0/1060 | 1000:15 1900:20 2000:30 2600:40 4100:50 4400:60 "
                   "5000:70 5100:80 6002:12 7100:90 9100:100 - | 0",
               };
        // A column count of 0 is raised to 1. Only account 1000 is shown, and with 10 accounts
        // still to come the sheet is not final.
        QTest::newRow("ЖО 60.01 за период, 0 колонок: одна")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 0 << 0
            << QStringList{"6001 2026-02-28 0/1060 | 1000:15 - - - - - - - - - - - | 0"};
        // 2 columns: sheets 1 and 2 hold two accounts each; 7 remain on sheet 3, which shows
        // them all beside the closing columns; sheet 4 is past the end.
        QTest::newRow("ЖО 60.01 за период, 2 колонки, лист 2")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 2 << 2
            << QStringList{"6001 2026-02-28 0/1060 | 2000:30 2600:40 - - - - - - - - - - | 0"};
        // The offset is 2 * 2 = 4. The seven accounts shown exceed the requested 2 columns: the
        // limit applies to sheets that are not final, while a final sheet takes up to seven.
        QTest::newRow("ЖО 60.01 за период, 2 колонки, лист 3")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 2 << 4
            << QStringList{
                   "6001 2026-02-28 0/1060 | 4100:50 4400:60 5000:70 5100:80 6002:12 7100:90 "
                   "9100:100 567 40 0 1587 - | 1",
               };
        QTest::newRow("ЖО 60.01 за период, 2 колонки, лист 4") << 6001 << kFeb1 << kFeb28 << "0"
                                                               << "0"
                                                               << "0"
                                                               << "P" << 2 << 6 << QStringList{};
        // One day: the balance at D1 takes the entries of the days before.
        QTest::newRow("ЖО 60.01 за один день")
            << 6001 << QDate(2026, 2, 10) << QDate(2026, 2, 10) << "1"
            << "0"
            << "0"
            << "P" << 11 << 0
            << QStringList{
                   "6001 2026-02-10 0/1185 | 4400:60 5000:70 5100:80 6002:12 - - - 222 0 0 1407 "
                   "- | 1",
               };

        // 60.01, statement: its debits 5100: 25 (02-05), 5000: 15 (02-28); credit turnover 567.
        QTest::newRow("Ведомость 60.01 по датам")
            << 6001 << kFeb1 << kFeb28 << "1"
            << "0"
            << "0"
            << "A" << 11 << 0
            << QStringList{
                   "6001 2026-02-01 0/1060 | 5000:0 5100:0 - - - - - 0 10 0 1070 - | 1",
                   "6001 2026-02-03 0/1060 | 5000:0 5100:0 - - - - - 0 50 0 1120 - | 1",
                   "6001 2026-02-05 0/1060 | 5000:0 5100:25 - - - - - 25 90 0 1185 - | 1",
                   "6001 2026-02-10 0/1060 | 5000:0 5100:0 - - - - - 0 222 0 1407 - | 1",
                   "6001 2026-02-15 0/1060 | 5000:0 5100:0 - - - - - 0 195 0 1602 - | 1",
                   "6001 2026-02-28 0/1060 | 5000:15 5100:0 - - - - - 15 0 0 1587 - | 1",
               };
        // In a statement the turnovers change places: column 8 is the debit, 15 + 25 = 40, and
        // column 9 the credit, 567. The balances do not depend on the kind of report and stay 1060
        // and 1587.
        QTest::newRow("Ведомость 60.01 за период")
            << 6001 << kFeb1 << kFeb28 << "0"
            << "0"
            << "1"
            << "A" << 11 << 0
            << QStringList{
                   "6001 2026-02-28 0/1060 | 5000:15 5100:25 - - - - - 40 567 0 1587 - | 1"};

        // 60 with all its sub-accounts as one group. At 02-01: Dt 250 (60.02), Ct 500 + 1060 +
        // 300 = 1860. Credits besides those of 60.01: 60.02 to 2000: 45 (02-12); 60 to 5100: 7
        // (02-15, Dt-) and to 5000: 11 (02-20, Ct+). Debits: 60: 3 (02-03), 60.01: 25 + 15,
        // 60.02: 12 (02-10) + 300 (02-12). Total credit 630, debit 355, at the end Dt 513,
        // Ct 2398.
        QTest::newRow("ЖО 60 суммарно по датам, лист 1 без пустых строк")
            << 6000 << kFeb1 << kFeb28 << "1"
            << "1"
            << "1"
            << "P" << 4 << 0
            << QStringList{
                   "6000 2026-02-01 250/1860 | 1000:10 1900:0 2000:0 2600:0 - - - - - - - - | 0",
                   "6000 2026-02-03 250/1860 | 1000:0 1900:20 2000:30 2600:0 - - - - - - - - | 0",
                   "6000 2026-02-05 250/1860 | 1000:0 1900:0 2000:0 2600:40 - - - - - - - - | 0",
                   "6000 2026-02-12 250/1860 | 1000:0 1900:0 2000:45 2600:0 - - - - - - - - | 0",
                   "6000 2026-02-15 250/1860 | 1000:5 1900:0 2000:0 2600:0 - - - - - - - - | 0",
               };
        // An entry between two sub-accounts counts on both sides of the group: the 12 of 02-10 is
        // part of the credit 222 and is the whole debit 12. Dt and Ct run separately. On 02-15 the
        // credit of 7 on 60 itself lowers Dt from 520 to 513, while 90 + 100 + 5 raise Ct from
        // 2207 to 2402; on 02-20 the 11 posted with code "P" raises Ct to 2413.
        QTest::newRow("ЖО 60 суммарно по датам, лист 2")
            << 6000 << kFeb1 << kFeb28 << "1"
            << "0"
            << "1"
            << "P" << 4 << 4
            << QStringList{
                   "6000 2026-02-01 250/1860 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "10 0 250 1870 - | 1",
                   "6000 2026-02-03 250/1860 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "50 3 253 1920 - | 1",
                   "6000 2026-02-05 250/1860 | 4100:50 4400:0 5000:0 5100:0 6002:0 7100:0 "
                   "9100:0 90 25 253 1985 - | 1",
                   "6000 2026-02-10 250/1860 | 4100:0 4400:60 5000:70 5100:80 6002:12 7100:0 "
                   "9100:0 222 12 265 2207 - | 1",
                   "6000 2026-02-12 250/1860 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "45 300 520 2207 - | 1",
                   "6000 2026-02-15 250/1860 | 4100:0 4400:0 5000:0 5100:7 6002:0 7100:90 "
                   "9100:100 202 0 513 2402 - | 1",
                   "6000 2026-02-20 250/1860 | 4100:0 4400:0 5000:11 5100:0 6002:0 7100:0 9100:0 "
                   "11 0 513 2413 - | 1",
                   "6000 2026-02-28 250/1860 | 4100:0 4400:0 5000:0 5100:0 6002:0 7100:0 9100:0 "
                   "0 15 513 2398 - | 1",
               };
        // Account 2000 joins 30 from 60.01 and 45 from 60.02 into 75. The other sub-accounts add
        // no new corresponding account, so the group also has 11 of them, and 7 are left for the
        // final sheet.
        QTest::newRow("ЖО 60 суммарно за период, лист 1")
            << 6000 << kFeb1 << kFeb28 << "0"
            << "0"
            << "1"
            << "P" << 4 << 0
            << QStringList{
                   "6000 2026-02-28 250/1860 | 1000:15 1900:20 2000:75 2600:40 - - - - - - - - "
                   "| 0",
               };
        // Account 5100 gathers debits of three accounts of the group: 3 of 60, 25 of 60.01 and 300
        // of 60.02, together 328. The columns give 15 + 328 + 12 = 355, the debit turnover, and
        // the credit is 567 + 45 + 7 + 11 = 630.
        QTest::newRow("Ведомость 60 суммарно за период")
            << 6000 << kFeb1 << kFeb28 << "0"
            << "0"
            << "1"
            << "A" << 11 << 0
            << QStringList{
                   "6000 2026-02-28 250/1860 | 5000:15 5100:328 6001:12 - - - - 355 630 513 2398 "
                   "- | 1",
               };

        // 60 account by account: 60 itself (Dt 0 Ct 500 at 02-01, credits 5000: 11, 5100: 7,
        // debit 3), 60.01 (11 accounts: not final on an 11-column sheet), 60.02 (credit 2000:
        // 45, debits 312), 60.03 without entries or balance, 60.04 with a balance only.
        QTest::newRow("ЖО 60 по субсчетам за период")
            << 6000 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 11 << 0
            << QStringList{
                   "6000 2026-02-28 0/500 | 5000:11 5100:7 - - - - - 18 3 -4 511 - | 1",
                   "6001 2026-02-28 0/1060 | 1000:15 1900:20 2000:30 2600:40 4100:50 4400:60 "
                   "5000:70 5100:80 6002:12 7100:90 9100:100 - | 0",
                   "6002 2026-02-28 250/0 | 2000:45 - - - - - - 45 312 517 0 - | 1",
                   "6003 2026-02-28 0/0 | - - - - - - - 0 0 0 0 - | 1",
                   "6004 2026-02-28 0/300 | - - - - - - - 0 0 0 300 - | 1",
               };
        // 60.03 disappears because its turnovers and its closing balance are all zero, while 60.04
        // stays for its balance of 300. The closing Dt of 60 is 0 + 3 - 7 = -4: a negative debit
        // balance is shown as it is, not moved over to the credit.
        QTest::newRow("ЖО 60 по субсчетам за период без пустых строк")
            << 6000 << kFeb1 << kFeb28 << "0"
            << "1"
            << "0"
            << "P" << 11 << 0
            << QStringList{
                   "6000 2026-02-28 0/500 | 5000:11 5100:7 - - - - - 18 3 -4 511 - | 1",
                   "6001 2026-02-28 0/1060 | 1000:15 1900:20 2000:30 2600:40 4100:50 4400:60 "
                   "5000:70 5100:80 6002:12 7100:90 9100:100 - | 0",
                   "6002 2026-02-28 250/0 | 2000:45 - - - - - - 45 312 517 0 - | 1",
                   "6004 2026-02-28 0/300 | - - - - - - - 0 0 0 300 - | 1",
               };
        // Sheet 2: only 60.01 has one.
        QTest::newRow("ЖО 60 по субсчетам за период, лист 2")
            << 6000 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 11 << 11
            << QStringList{"6001 2026-02-28 0/1060 | - - - - - - - 567 40 0 1587 - | 1"};
        // Rows come by account, then by date.
        QTest::newRow("ЖО 60 по субсчетам по датам")
            << 6000 << kFeb1 << kFeb28 << "1"
            << "0"
            << "0"
            << "P" << 11 << 0
            << QStringList{
                   "6000 2026-02-03 0/500 | 5000:0 5100:0 - - - - - 0 3 3 500 - | 1",
                   "6000 2026-02-15 0/500 | 5000:0 5100:7 - - - - - 7 0 -4 500 - | 1",
                   "6000 2026-02-20 0/500 | 5000:11 5100:0 - - - - - 11 0 -4 511 - | 1",
                   "6001 2026-02-01 0/1060 | 1000:10 1900:0 2000:0 2600:0 4100:0 4400:0 5000:0 "
                   "5100:0 6002:0 7100:0 9100:0 - | 0",
                   "6001 2026-02-03 0/1060 | 1000:0 1900:20 2000:30 2600:0 4100:0 4400:0 5000:0 "
                   "5100:0 6002:0 7100:0 9100:0 - | 0",
                   "6001 2026-02-05 0/1060 | 1000:0 1900:0 2000:0 2600:40 4100:50 4400:0 5000:0 "
                   "5100:0 6002:0 7100:0 9100:0 - | 0",
                   "6001 2026-02-10 0/1060 | 1000:0 1900:0 2000:0 2600:0 4100:0 4400:60 "
                   "5000:70 5100:80 6002:12 7100:0 9100:0 - | 0",
                   "6001 2026-02-15 0/1060 | 1000:5 1900:0 2000:0 2600:0 4100:0 4400:0 5000:0 "
                   "5100:0 6002:0 7100:90 9100:100 - | 0",
                   "6001 2026-02-28 0/1060 | 1000:0 1900:0 2000:0 2600:0 4100:0 4400:0 5000:0 "
                   "5100:0 6002:0 7100:0 9100:0 - | 0",
                   "6002 2026-02-10 250/0 | 2000:0 - - - - - - 0 12 262 0 - | 1",
                   "6002 2026-02-12 250/0 | 2000:45 - - - - - - 45 300 517 0 - | 1",
                   "6003 2026-02-28 0/0 | - - - - - - - 0 0 0 0 - | 1",
                   "6004 2026-02-28 0/300 | - - - - - - - 0 0 0 300 - | 1",
               };
        // A sub-account alone whatever Summary says.
        QTest::newRow("ЖО 60.02 суммарно")
            << 6002 << kFeb1 << kFeb28 << "0"
            << "0"
            << "1"
            << "P" << 11 << 0
            << QStringList{"6002 2026-02-28 250/0 | 2000:45 - - - - - - 45 312 517 0 - | 1"};
        // April has no entries: the balance alone still prints; without it nothing does.
        QTest::newRow("ЖО 60.01 без проводок, с сальдо")
            << 6001 << QDate(2026, 4, 1) << QDate(2026, 4, 30) << "1"
            << "1"
            << "0"
            << "P" << 11 << 0
            << QStringList{"6001 2026-04-30 0/2587 | - - - - - - - 0 0 0 2587 - | 1"};
        // The counterpart of the April case, where 60.01 keeps its row because of a balance of
        // 1587 + 1000 = 2587. Here turnovers and balance are zero, so the only possible row is
        // empty and is left out.
        QTest::newRow("ЖО 60.03 без проводок и сальдо, без пустых строк")
            << 6003 << kFeb1 << kFeb28 << "1"
            << "1"
            << "0"
            << "P" << 11 << 0 << QStringList{};
        // Empty rows are allowed here, and still nothing comes: a group without corresponding
        // accounts has its final sheet at offset 0, so any further sheet is past the end.
        QTest::newRow("ЖО 60.03 без проводок и сальдо, лист 2") << 6003 << kFeb1 << kFeb28 << "1"
                                                                << "0"
                                                                << "0"
                                                                << "P" << 11 << 11 << QStringList{};

        // Off-balance 001.01: one-sided entries, no corresponding accounts, only totals.
        // Dt 100 + 50 = 150 at 02-01; debits 20 (02-04), 5 (02-06); credit 8 (02-06).
        QTest::newRow("Ведомость 001.01 по датам")
            << 100000101 << kFeb1 << kFeb28 << "1"
            << "0"
            << "0"
            << "A" << 11 << 0
            << QStringList{
                   "100000101 2026-02-04 150/0 | - - - - - - - 20 0 170 0 - | 1",
                   "100000101 2026-02-06 150/0 | - - - - - - - 5 8 167 0 - | 1",
               };
        // In a journal-order the credit comes first: 8, then the debit 20 + 5 = 25. The account is
        // active, so both move Dt: 150 + 25 - 8 = 167. With no account on the other side, the
        // seven account places stay empty.
        QTest::newRow("ЖО 001.01 за период")
            << 100000101 << kFeb1 << kFeb28 << "0"
            << "0"
            << "0"
            << "P" << 11 << 0
            << QStringList{"100000101 2026-02-28 150/0 | - - - - - - - 8 25 167 0 - | 1"};
        // 001 itself has neither entries nor a balance. Even in a report by dates it gets one row,
        // dated D2 for want of an entry date, and its sub-account follows with a row for each of
        // its own dates.
        QTest::newRow("ЖО 001 по субсчетам по датам")
            << 100000100 << kFeb1 << kFeb28 << "1"
            << "0"
            << "0"
            << "P" << 11 << 0
            << QStringList{
                   "100000100 2026-02-28 0/0 | - - - - - - - 0 0 0 0 - | 1",
                   "100000101 2026-02-04 150/0 | - - - - - - - 0 20 170 0 - | 1",
                   "100000101 2026-02-06 150/0 | - - - - - - - 8 5 167 0 - | 1",
               };
        // The same report without the row of 001, which holds only zeros. The rows of 001.01 stay,
        // though all their account columns are unused: a turnover or a closing balance is enough
        // to keep a row.
        QTest::newRow("ЖО 001 по субсчетам по датам без пустых строк")
            << 100000100 << kFeb1 << kFeb28 << "1"
            << "1"
            << "0"
            << "P" << 11 << 0
            << QStringList{
                   "100000101 2026-02-04 150/0 | - - - - - - - 0 20 170 0 - | 1",
                   "100000101 2026-02-06 150/0 | - - - - - - - 8 5 167 0 - | 1",
               };
        // The group goes under the number of the synthetic account, although all of its figures
        // come from 001.01.
        QTest::newRow("Ведомость 001 суммарно за период")
            << 100000100 << kFeb1 << kFeb28 << "0"
            << "1"
            << "1"
            << "A" << 11 << 0
            << QStringList{"100000100 2026-02-28 150/0 | - - - - - - - 25 8 167 0 - | 1"};
    }

    void sheets() {
        QFETCH(int, account);
        QFETCH(QDate, d1);
        QFETCH(QDate, d2);
        QFETCH(QString, anyDate);
        QFETCH(QString, noEmpty);
        QFETCH(QString, summary);
        QFETCH(QString, dbCr);
        QFETCH(int, maxCols);
        QFETCH(int, prevCount);
        QFETCH(QStringList, rows);
        QString error;
        // The error is compared before the rows, so a refused call shows the server's message
        // instead of a difference between row lists.
        const QStringList got = journal(
            db_, {account, d1, d2, anyDate, noEmpty, summary, dbCr, maxCols, prevCount}, &error);
        QCOMPARE(error, QString());
        QCOMPARE(got, rows);
    }

    // Each case spoils one argument and leaves the others valid, so the message can come only from
    // the check it is meant for. `account` is a QVariant here, unlike in sheets_data, because one
    // case has to pass NULL.
    void badArguments_data() {
        QTest::addColumn<QVariant>("account");
        QTest::addColumn<QDate>("d1");
        QTest::addColumn<QDate>("d2");
        QTest::addColumn<QString>("anyDate");
        QTest::addColumn<QString>("dbCr");
        QTest::addColumn<int>("prevCount");
        QTest::addColumn<QString>("message");

        // A NULL that still has the type int, which is a different case from 4242 below: no
        // account chosen against an account that is not in the chart.
        const QVariant noAccount(QMetaType::fromType<int>());
        QTest::newRow("нет счета") << noAccount << kFeb1 << kFeb28 << "1"
                                   << "P" << 0 << "Не выбран счет";
        QTest::newRow("неизвестный счет") << QVariant(4242) << kFeb1 << kFeb28 << "1"
                                          << "P" << 0 << "Счет не найден в плане счетов";
        // The invalid QDate stands for a missing date; badArguments() turns it into NULL when it
        // binds the arguments.
        QTest::newRow("нет периода") << QVariant(6001) << QDate() << kFeb28 << "1"
                                     << "P" << 0 << "Не задан период";
        QTest::newRow("конец раньше начала") << QVariant(6001) << kFeb28 << kFeb1 << "1"
                                             << "P" << 0 << "Начало периода позже его конца";
        QTest::newRow("вид отчета") << QVariant(6001) << kFeb1 << kFeb28 << "1"
                                    << "D" << 0
                                    << "Вид отчета должен быть \"P\" (журнал-ордер) или \"A\" "
                                       "(ведомость)";
        // The message names all three flags, but the case spoils only AnyDate; NoEmpty and Summary
        // are fixed at "0" in badArguments().
        QTest::newRow("признак по датам")
            << QVariant(6001) << kFeb1 << kFeb28 << "Y"
            << "P" << 0
            << "Признаки \"по датам\", \"без пустых строк\" и \"суммарно\" принимают значения "
               "\"0\" или \"1\"";
        QTest::newRow("отрицательный сдвиг листа")
            << QVariant(6001) << kFeb1 << kFeb28 << "1"
            << "P" << -11 << "Число счетов предыдущих листов не может быть отрицательным";
    }

    void badArguments() {
        QFETCH(QVariant, account);
        QFETCH(QDate, d1);
        QFETCH(QDate, d2);
        QFETCH(QString, anyDate);
        QFETCH(QString, dbCr);
        QFETCH(int, prevCount);
        QFETCH(QString, message);
        // The helper gives back the error the call raised, or nothing if the call went through.
        // Hence the check of the optional in the next step, which must come before it is
        // dereferenced.
        const std::optional<ELedgerError> error = TestLedger::Refusal(
            db_, kCall,
            {account, d1.isValid() ? QVariant(d1) : QVariant(QMetaType::fromType<QDate>()), d2,
             anyDate, "0", "0", dbCr, 11, prevCount});
        QVERIFY(error);
        // The message is searched for within the server's text, so anything the server puts around
        // it does not matter. On failure the whole text is printed.
        QVERIFY2(error->serverText().contains(message), qPrintable(error->serverText()));
    }

    // A generated ledger: 100,000 transactions over two years on 200 accounts, a third of them
    // on the family of 51 (5100 and its sub-accounts 5101..5103), a few off-balance.
    void generatedLedger() {
        // The directory comes before the connection, so that a check that fails and returns early
        // destroys the connection first and the directory after it.
        QTemporaryDir dir;
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir, "generated.fdb"));
        QElapsedTimer timer;
        timer.start();
        // One transaction of 100,000 postings: in a snapshot the ledger's triggers read the
        // current period once for all of them.
        db.Begin(db.SnapshotWrite());
        // The generator starts from a fixed X, so each run builds the same ledger. X stays below
        // 2147483648, and its product with the multiplier fits in a BIGINT. T works as a
        // percentage: below 33 B is moved to 5100..5103, and 99 makes a one-sided entry on
        // 100000101. When A equals B, A is replaced, so no entry has the same account on both
        // sides. Amounts run from 1.00 to 1000.99.
        QCOMPARE(TestLedger::Exec(db, R"(
EXECUTE BLOCK AS
DECLARE I INTEGER;
DECLARE J INTEGER;
DECLARE N INTEGER = 0;
DECLARE X BIGINT = 20260201;
DECLARE A INTEGER;
DECLARE B INTEGER;
DECLARE T INTEGER;
DECLARE D DATE;
DECLARE DOC INTEGER;
BEGIN
  INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 1, 'Балансовые счета');
  INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 1, 'Забалансовые счета');
  INSERT INTO DOCTYPE (NAME) VALUES ('Бухгалтерская справка');
  INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2)
    VALUES ('Д', '2025-2026 гг.', 'за 2025-2026 гг.', '2025-01-01', '2026-12-31');
  INSERT INTO MODULE (MODID, NAME, INITMODE) VALUES ('S', 'Синтетический учет', '1');
  I = 10;
  WHILE (I <= 59) DO
  BEGIN
    INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1,
        INITDBBALANCE, INITCRBALANCE)
      VALUES (:I * 100, :I * 100, 'Счет ' || :I, 1, DECODE(MOD(:I, 3), 0, 'A', 1, 'P', '_'),
        'P', 'O', MOD(:I, 7) * 100, MOD(:I, 5) * 100);
    J = 1;
    WHILE (J <= 3) DO
    BEGIN
      INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1)
        VALUES (:I * 100 + :J, :I * 100, 'Субсчет ' || :I || '.' || :J, 1,
          DECODE(MOD(:I + :J, 3), 0, 'A', 1, 'P', '_'), 'P', 'O');
      J = J + 1;
    END
    I = I + 1;
  END
  INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1)
    VALUES (100000100, 100000100, 'Забалансовый', 2, 'A', 'B', 'O');
  INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1)
    VALUES (100000101, 100000100, 'Забалансовый субсчет', 2, 'A', 'B', 'O');
  WHILE (N < 100000) DO
  BEGIN
    IF (MOD(N, 10) = 0) THEN
      INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, :N, '2025-01-01')
        RETURNING DOCID INTO :DOC;
    X = MOD(X * 1103515245 + 12345, 2147483648);
    D = DATEADD(MOD(X / 65536, 730) DAY TO DATE '2025-01-01');
    X = MOD(X * 1103515245 + 12345, 2147483648);
    T = MOD(X / 65536, 100);
    X = MOD(X * 1103515245 + 12345, 2147483648);
    A = (10 + MOD(X / 65536, 50)) * 100 + MOD(X / 16, 4);
    X = MOD(X * 1103515245 + 12345, 2147483648);
    B = (10 + MOD(X / 65536, 50)) * 100 + MOD(X / 16, 4);
    IF (T < 33) THEN
      B = 5100 + MOD(X / 8, 4);
    IF (A = B) THEN
      A = IIF(A = 1000, 1001, 1000);
    X = MOD(X * 1103515245 + 12345, 2147483648);
    IF (T = 99) THEN
      INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT)
        VALUES (:D, IIF(MOD(:X, 2) = 0, 100000101, NULL), IIF(MOD(:X, 2) = 1, 100000101, NULL),
          MOD(:X / 64, 100000) / 100.00 + 1, :DOC);
    ELSE IF (MOD(X / 2, 2) = 0) THEN
      INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT)
        VALUES (:D, :A, :B, MOD(:X / 64, 100000) / 100.00 + 1, :DOC);
    ELSE
      INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT)
        VALUES (:D, :B, :A, MOD(:X / 64, 100000) / 100.00 + 1, :DOC);
    N = N + 1;
  END
END)"),
                 QString());
        // The commit comes before the time is printed, so the reported milliseconds include it.
        db.Commit();
        qInfo("generated 100000 transactions in %lld ms", timer.elapsed());
        // Guards the figures below: with a short ledger the comparisons could still agree and the
        // timings would mean little.
        QCOMPARE(TestLedger::Scalar(db, "SELECT COUNT(*) FROM TRANSACT").toInt(), 100000);

        // The time of the busiest account per date over the current year, before and after
        // the turnover rows are folded (they give the balance at D1).
        const QDate y1(2026, 1, 1), y2(2026, 12, 31);
        // The same report runs twice on the same entries. Folding happens at the start of the
        // second pass, so the two timings differ in the state of the turnover rows, and the row
        // count must not change.
        for (const char* when : {"turnover rows as posted", "turnover rows folded"}) {
            if (QString(when) == "turnover rows folded") {
                // A positive count shows that there was something to fold; otherwise both passes
                // would measure the same state. The query after it makes sure that no account
                // keeps more than one turnover row for a month.
                QVERIFY(TestLedger::Scalar(db, "SELECT FOLDED FROM COMPACT_TURNOVERS").toInt() > 0);
                QCOMPARE(TestLedger::Scalar(db,
                                            "SELECT COUNT(*) FROM (SELECT ACCOUNT FROM ACC_TURN "
                                            "GROUP BY ACCOUNT, TMONTH HAVING COUNT(*) > 1)")
                             .toInt(),
                         0);
            }
            // Restarted here so that the folding and its checks are not counted in the time of the
            // report.
            timer.restart();
            const QStringList perDate = journal(db, {5100, y1, y2, "1", "0", "1", "P", 11, 0});
            qInfo(
                "AccJournals per date, journal-order of 51 with its sub-accounts, 2026, "
                "%s: %lld ms",
                when, timer.elapsed());
            // Summary "1" makes 51 one group, so there is one row per date. With about 137 entries
            // a day and a third of them on 51, every day of 2026 is expected to have one, which
            // gives 365.
            QCOMPARE(perDate.size(), 365);
        }

        struct Check {
            int account;
            const char* summary;
            const char* dbCr;
            const char* anyDate;
            int maxCols;
        };
        // The four sets cover a group taken as one and account by account, both kinds of report,
        // rows by date and by period, and off-balance accounts with one-sided entries. The 4
        // columns of 5102 are there to force many sheets: it can meet up to 199 other accounts,
        // which takes about 50.
        const Check checks[] = {
            {5100, "1", "P", "1", 11},
            {5100, "0", "A", "0", 11},
            {5102, "0", "P", "1", 4},
            {100000100, "1", "A", "1", 11},
        };
        for (const Check& c : checks) {
            const QString label = QStringLiteral("%1 Summary %2 DbCr %3 AnyDate %4 MaxCols %5")
                                      .arg(c.account)
                                      .arg(c.summary, c.dbCr, c.anyDate)
                                      .arg(c.maxCols);
            QElapsedTimer tmpT;
            tmpT.start();
            // Over all sheets: per group and corresponding account, the column sums; and the
            // closing figures of the final sheet.
            // Exact units of 0.0001.
            QMap<int, QMap<int, qint64>> columns;
            // All keyed by the account number of the group, filled from final sheets only. `total`
            // and `other` add up over the rows; the four balances are overwritten, so they end
            // with the values of the last row.
            QMap<int, qint64> total, other, closeDb, closeCr, openDb, openCr;
            QMap<int, int> rowsOfGroup;
            // The loop normally ends at the first sheet without rows. The bound of 100 is above
            // what any of the sets needs and keeps a procedure that never runs out of sheets from
            // hanging the test.
            for (int sheet = 0; sheet < 100; ++sheet) {
                LedgerQuery q = db.Prepare(kCall);
                // The offset is the sheet number times the columns per sheet, as a caller paging
                // through the report would pass it. NoEmpty is "0" because the row count is later
                // compared with the number of dates.
                q.Exec({c.account, y1, y2, c.anyDate, "0", c.summary, c.dbCr, c.maxCols,
                        c.maxCols * sheet});
                int rows = 0;
                QDate last;
                int lastAcc = -1;
                const Columns col(q);
                while (q.Next()) {
                    ++rows;
                    const int acc = q.Value(col.acc).toInt();
                    const QDate date = q.Value(col.jdate).toDate();
                    // Rows must rise by account and, within an account, by date. Equal dates fail
                    // too, so this also rules out two rows of a group for one day. The start
                    // values are set anew for each sheet, since each sheet begins again with the
                    // first group.
                    QVERIFY2(acc > lastAcc || (acc == lastAcc && date > last), qPrintable(label));
                    lastAcc = acc;
                    last = date;
                    QVERIFY(q.Value(col.accN[12]).isNull() && q.Value(col.sumN[12]).isNull());
                    const bool final = q.Value(col.final).toString() == "1";
                    // On a final sheet the columns from 8 on are closing figures and must not be
                    // added to the accounts, so the loop stops at 7 there.
                    for (int n = 1; n <= (final ? 7 : 11); ++n) {
                        const QVariant corr = q.Value(col.accN[n]);
                        if (!corr.isNull()) {
                            // Sums are kept as whole units, so adding thousands of them is exact
                            // and the comparisons below can ask for equality without a tolerance.
                            columns[acc][corr.toInt()] += TestLedger::Units(q.Value(col.sumN[n]));
                        }
                    }
                    if (final) {
                        QVERIFY(q.Value(col.accN[8]).isNull() && q.Value(col.accN[11]).isNull());
                        // A group has one row per date on each of its sheets. Counting on the
                        // final sheet alone counts each date once, however many sheets the group
                        // has.
                        rowsOfGroup[acc] += 1;
                        total[acc] += TestLedger::Units(q.Value(col.sumN[8]));
                        other[acc] += TestLedger::Units(q.Value(col.sumN[9]));
                        // Rows come in date order, so the last value assigned is the balance at
                        // the end of D2. The opening balances are the same in each row of a group,
                        // and overwriting them changes nothing.
                        closeDb[acc] = TestLedger::Units(q.Value(col.sumN[10]));
                        closeCr[acc] = TestLedger::Units(q.Value(col.sumN[11]));
                        openDb[acc] = TestLedger::Units(q.Value(col.db1));
                        openCr[acc] = TestLedger::Units(q.Value(col.cr1));
                    }
                }
                if (rows == 0) {
                    break;
                }
            }
            // Without this check an empty report would pass, because the loop below goes through
            // the keys of `total` and would have nothing to compare.
            QVERIFY2(!total.isEmpty(), qPrintable(label));

            // The same figures straight from TRANSACT, group by group.
            const bool summary = QString(c.summary) == "1";
            // In a journal-order the group is looked for in CREDIT and the columns are the
            // accounts in DEBET; in a statement it is the other way round.
            const QString analysed = QString(c.dbCr) == "P" ? "CREDIT" : "DEBET";
            const QString otherSide = QString(c.dbCr) == "P" ? "DEBET" : "CREDIT";
            for (auto g = total.cbegin(); g != total.cend(); ++g) {
                const int acc = g.key();
                // The accounts behind one group of the report. For 5100 with Summary "1" this is
                // each account with ONLYACC 5100; with "0" each of 5100 to 5103 is a group of its
                // own and is checked in its own turn.
                const QString group =
                    summary ? QStringLiteral("(SELECT ACCOUNT FROM ACCOUNT WHERE ONLYACC = %1)")
                                  .arg(acc)
                            : QStringLiteral("(%1)").arg(acc);
                const QString range = " AND TRDATE BETWEEN '2026-01-01' AND '2026-12-31'";
                QMap<int, qint64> expected;
                qint64 oneSided = 0;
                LedgerQuery q = db.Prepare(QStringLiteral("SELECT %1, SUM(AMOUNT) FROM TRANSACT "
                                                          "WHERE %2 IN %3%4 GROUP BY 1")
                                               .arg(otherSide, analysed, group, range));
                q.Exec();
                while (q.Next()) {
                    // Entries without the other side fall under the NULL key. The report has no
                    // column for them, so they are set apart and taken off the total when the
                    // columns are added up.
                    if (q.Value(0).isNull()) {
                        oneSided = TestLedger::Units(q.Value(1));
                    } else {
                        expected[q.Value(0).toInt()] = TestLedger::Units(q.Value(1));
                    }
                }
                const QString what = label + QStringLiteral(", group %1").arg(acc);
                // The keys come sorted from both maps, so this compares the sets of accounts: one
                // lost between two sheets fails here, and so does one that should not be in the
                // report. The sums follow only when the sets agree.
                QCOMPARE(columns.value(acc).keys(), expected.keys());
                qint64 columnSum = 0;
                for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
                    QVERIFY2(columns[acc][e.key()] == e.value(), qPrintable(what));
                    columnSum += columns[acc][e.key()];
                }
                // The columns of all sheets add up to the total less the one-sided entries.
                QVERIFY2(columnSum == g.value() - oneSided, qPrintable(what));
                // The whole turnover of the side, one-sided entries included, which is why it is
                // compared with `total` and not with the sum of the columns. SUM over no entries
                // is NULL, hence the COALESCE to 0.
                const qint64 turnover = TestLedger::Units(TestLedger::Scalar(
                    db, QStringLiteral("SELECT COALESCE(SUM(AMOUNT), 0) FROM TRANSACT WHERE %1 "
                                       "IN %2%3")
                            .arg(analysed, group, range)));
                QVERIFY2(g.value() == turnover, qPrintable(what));
                const qint64 otherTurnover = TestLedger::Units(TestLedger::Scalar(
                    db, QStringLiteral("SELECT COALESCE(SUM(AMOUNT), 0) FROM TRANSACT WHERE %1 "
                                       "IN %2%3")
                            .arg(otherSide, group, range)));
                QVERIFY2(other[acc] == otherTurnover, qPrintable(what));
                // Balances at D1 and after D2 from the stored balance functions.
                const QString balance =
                    QStringLiteral(
                        "SELECT SUM(COALESCE(INITDBBALANCE, 0) + ACC_EFFECT(ACCOUNT, ?, 'D')), "
                        "SUM(COALESCE(INITCRBALANCE, 0) + ACC_EFFECT(ACCOUNT, ?, 'C')) FROM "
                        "ACCOUNT "
                        "WHERE ACCOUNT IN %1")
                        .arg(group);
                // The balance at a date takes the entries of the days before it. The opening is
                // therefore asked for at D1 itself, and the closing at the day after D2,
                // 2027-01-01, so that the entries of 2026-12-31 are included.
                for (const bool atStart : {true, false}) {
                    const QDate d = atStart ? y1 : y2.addDays(1);
                    LedgerQuery b = db.Prepare(balance);
                    b.Exec({d, d});
                    QVERIFY(b.Next());
                    const qint64 db1 = atStart ? openDb[acc] : closeDb[acc];
                    const qint64 cr1 = atStart ? openCr[acc] : closeCr[acc];
                    QVERIFY2(TestLedger::Units(b.Value(0)) == db1, qPrintable(what));
                    QVERIFY2(TestLedger::Units(b.Value(1)) == cr1, qPrintable(what));
                }
                // Per date: one row for every date the group has entries on.
                if (QString(c.anyDate) == "1") {
                    // Either side counts: a date with entries on the other side alone still has a
                    // row, as 02-28 does for 60.01 in the hand-built ledger.
                    const int dates =
                        TestLedger::Scalar(
                            db, QStringLiteral("SELECT COUNT(DISTINCT TRDATE) FROM TRANSACT WHERE "
                                               "(DEBET IN %1 OR CREDIT IN %1)%2")
                                    .arg(group, range))
                            .toInt();
                    QCOMPARE(rowsOfGroup[acc], dates);
                } else {
                    // By period there is one row for the group, however many sheets came before
                    // the final one.
                    QCOMPARE(rowsOfGroup[acc], 1);
                }
            }
        }
        // Closed while the temporary directory still exists; the directory is removed when the
        // function returns.
        TestLedger::Close(db);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc has to be included after it; without it the meta-object that finds the test slots would be
// undefined at link time.
QTEST_MAIN(TestJournals)
#include "tst_journals.moc"
