// The demo ledger as a Russian accountant reads it, made as of several days of the year: the
// trial balance agrees, every document's amount is its own sum, VAT follows the rate of its date,
// bank and cash documents fall on working days, taxes go to the treasury as one payment, every
// month is closed to 99, every bank account has its control key, and every date lies in a
// period. Also the control key check of bank account numbers itself.
#include <QDate>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "ledger/AccountFormat.h"
#include "ledger/DemoLedger.h"
#include "ledger/TaxNumbers.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestLedger.h"

using TaxNumbers::BankAccountKind;

namespace {

// The days the demo is made on: a holiday that starts the year (only the rent billed that day
// lies in it), the day after the first working day of 2026 (its first purchase is not paid
// yet), a Saturday at the end of February (VAT changes inside the documents), an ordinary day,
// the last day of a quarter and the last day of the year; then days of years whose production
// calendar the demo does not know: the first Monday of 2027, while the holidays last, and the
// leap day of 2028.
const QList<QDate> kDays = {QDate(2026, 1, 1),  QDate(2026, 1, 13), QDate(2026, 2, 28),
                            QDate(2026, 5, 15), QDate(2026, 9, 30), QDate(2026, 12, 31),
                            QDate(2027, 1, 4),  QDate(2028, 2, 29)};

qint64 kop(double value) {
    return std::llround(value * 100.0);
}

// Read money exactly, rounded to kopecks.
qint64 kop(const QVariant& value) {
    return fb::Currency(TestLedger::Units(value)).Rescaled(-2).Units;
}

// The non-working days: the production calendars of 2025 and 2026 (their weekdays off and the
// working Saturday of 1 November 2025), and for other years weekends and the Labour Code's
// holidays.
bool isHoliday(const QDate& d) {
    static const QSet<QDate> weekdaysOff = [] {
        QSet<QDate> set = {
            QDate(2025, 5, 1),   QDate(2025, 5, 2),  QDate(2025, 5, 8),  QDate(2025, 5, 9),
            QDate(2025, 6, 12),  QDate(2025, 6, 13), QDate(2025, 11, 3), QDate(2025, 11, 4),
            QDate(2025, 12, 31), QDate(2026, 2, 23), QDate(2026, 3, 9),  QDate(2026, 5, 1),
            QDate(2026, 5, 11),  QDate(2026, 6, 12), QDate(2026, 11, 4), QDate(2026, 12, 31)};
        for (int day = 1; day <= 8; ++day) {
            set.insert(QDate(2025, 1, day));
        }
        for (int day = 1; day <= 9; ++day) {
            set.insert(QDate(2026, 1, day));
        }
        return set;
    }();
    if (d == QDate(2025, 11, 1)) {
        return false;
    }
    if (d.dayOfWeek() >= 6 || weekdaysOff.contains(d)) {
        return true;
    }
    if (d.year() == 2025 || d.year() == 2026) {
        return false;
    }
    static const QSet<QPair<int, int>> holidays = {{2, 23}, {3, 8},  {5, 1},
                                                   {5, 9},  {6, 12}, {11, 4}};
    return (d.month() == 1 && d.day() <= 8) || holidays.contains({d.month(), d.day()});
}

int vatRateOn(const QDate& d) {
    return d >= QDate(2026, 1, 1) ? 22 : 20;
}

}  // namespace

class TestDemoLedger : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QMap<QDate, QString> ledgers_;
    LedgerConnection db_;
    QDate today_;

    // Opens the demo made on the row's day.
    void open() {
        QFETCH(QDate, today);
        today_ = today;
        db_ = TestLedger::Open(ledgers_.value(today));
    }
    LedgerQuery select(const QString& sql, const QVariantList& params = {}) {
        LedgerQuery q = db_.Prepare(sql);
        q.Exec(params);
        return q;
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) {
        return TestLedger::Scalar(db_, sql, params);
    }
    int count(const QString& sql, const QVariantList& params = {}) {
        return scalar(sql, params).toInt();
    }
    int docType(const QString& name) {
        const int id = count("SELECT DOCTID FROM DOCTYPE WHERE NAME = ?", {name});
        if (id == 0) {
            qFatal("no document type %s", qPrintable(name));
        }
        return id;
    }
    // Months of the demo that have ended by its day.
    QList<QDate> closedMonths() {
        QList<QDate> months;
        const QDate first = scalar("SELECT MIN(TRDATE) FROM TRANSACT").toDate();
        for (QDate m(first.year(), first.month(), 1); m.addMonths(1) <= today_.addDays(1);
             m = m.addMonths(1)) {
            months << m;
        }
        return months;
    }
    // Debit minus credit turnover of the accounts from `low` to `high` within a month.
    qint64 netTurnover(int low, int high, const QDate& month) {
        const QDate end = month.addMonths(1).addDays(-1);
        return kop(
            scalar("SELECT COALESCE(SUM(IIF(DEBET BETWEEN ? AND ?, AMOUNT, 0)), 0) - "
                   "COALESCE(SUM(IIF(CREDIT BETWEEN ? AND ?, AMOUNT, 0)), 0) FROM TRANSACT "
                   "WHERE TRDATE BETWEEN ? AND ?",
                   {low, high, low, high, month, end}));
    }
    qint64 pairTotal(int debet, int credit, const QDate& from, const QDate& to) {
        return kop(
            scalar("SELECT COALESCE(SUM(AMOUNT), 0) FROM TRANSACT WHERE DEBET = ? AND "
                   "CREDIT = ? AND TRDATE BETWEEN ? AND ?",
                   {debet, credit, from, to}));
    }

    static void addDays() {
        QTest::addColumn<QDate>("today");
        for (const QDate& day : kDays) {
            QTest::newRow(qPrintable(day.toString("dd.MM.yyyy"))) << day;
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        for (const QDate& day : kDays) {
            const QString path = dir_.filePath(day.toString("yyyyMMdd") + ".fdb");
            DemoLedger::Create(path, day);
            ledgers_.insert(day, path);
        }
    }
    void cleanup() { TestLedger::Close(db_); }

    // --- control keys of bank account numbers ------------------------------------------------

    void bankAccountKeys_data() {
        QTest::addColumn<QString>("bik");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("correspondent");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Сбербанк, корр. счет") << "044525225"
                                              << "30101810400000000225" << true << true;
        QTest::newRow("ВТБ, корр. счет") << "044525187"
                                         << "30101810700000000187" << true << true;
        QTest::newRow("Альфа-Банк, корр. счет") << "044525593"
                                                << "30101810200000000593" << true << true;
        QTest::newRow("ЕКС казначейства") << "017003983"
                                          << "40102810445370000059" << true << true;
        QTest::newRow("расчетный счет") << "044525225"
                                        << "40702810200000000001" << false << true;
        QTest::newRow("расчетный счет, другой банк") << "044525187"
                                                     << "40702810700000012345" << false << true;
        QTest::newRow("казначейский счет без ключа") << "017003983"
                                                     << "03100643000000018500" << false << true;
        QTest::newRow("корр. счет, неверный ключ") << "044525225"
                                                   << "30101810500000000225" << true << false;
        QTest::newRow("корр. счет проверен как расчетный")
            << "044525225"
            << "30101810400000000225" << false << false;
        QTest::newRow("ЕКС проверен как расчетный") << "017003983"
                                                    << "40102810445370000059" << false << false;
        QTest::newRow("казначейский счет как корр. счет")
            << "017003983"
            << "03100643000000018500" << true << false;
        QTest::newRow("расчетный счет, неверный ключ") << "044525225"
                                                       << "40702810300000000001" << false << false;
        QTest::newRow("расчетный счет, переставлены цифры")
            << "044525225"
            << "40702810200000000010" << false << false;
        QTest::newRow("расчетный счет, чужой БИК") << "044525187"
                                                   << "40702810200000000001" << false << false;
        QTest::newRow("19 цифр") << "044525225"
                                 << "4070281020000000001" << false << false;
        QTest::newRow("буква") << "044525225"
                               << "4070281020000000000A" << false << false;
        QTest::newRow("БИК из 8 цифр") << "04452522"
                                       << "40702810200000000001" << false << false;
        QTest::newRow("пусто") << ""
                               << "" << true << false;
    }
    void bankAccountKeys() {
        QFETCH(QString, bik);
        QFETCH(QString, account);
        QFETCH(bool, correspondent);
        QFETCH(bool, valid);
        const BankAccountKind kind =
            correspondent ? BankAccountKind::Correspondent : BankAccountKind::Settlement;
        QCOMPARE(TaxNumbers::BankAccountIsValid(bik, account, kind), valid);
        if (valid && !account.startsWith("03")) {
            // The key is recomputed from the other digits.
            QString zeroed = account;
            zeroed[8] = '0';
            QCOMPARE(TaxNumbers::WithBankAccountKey(bik, zeroed, kind), account);
        }
    }
    void bankAccountKeyRefusesMalformedNumbers() {
        try {
            TaxNumbers::WithBankAccountKey("044525225", "4070281020000000001",
                                           BankAccountKind::Settlement);
            QFAIL("a 19-digit account was given a key");
        } catch (const ERangeError& e) {
            QCOMPARE(e.message(), QString("БИК «044525225» должен состоять из 9 цифр, номер счета "
                                          "«4070281020000000001» — из 20 цифр"));
        }
    }

    // --- the demo, made on each of the days --------------------------------------------------

    void trialBalance_data() { addDays(); }
    void trialBalance() {
        open();
        QVERIFY(count("SELECT COUNT(*) FROM TRANSACT") > 50);
        QCOMPARE(kop(scalar("SELECT SUM(INITDBBALANCE - INITCRBALANCE) FROM ACCOUNT WHERE "
                            "ACCOUNT < 100000000")),
                 0);
        QCOMPARE(kop(scalar("SELECT SUM(LASTDBBALANCE - LASTCRBALANCE) FROM ACCOUNT WHERE "
                            "ACCOUNT < 100000000")),
                 0);
        // A balance entry always has both sides on balance accounts.
        QCOMPARE(count("SELECT COUNT(*) FROM TRANSACT WHERE (DEBET < 100000000 OR CREDIT < "
                       "100000000) AND (DEBET IS NULL OR CREDIT IS NULL OR DEBET >= 100000000 OR "
                       "CREDIT >= 100000000)"),
                 0);
        // Cash and the bank account never go below zero at the end of any day.
        for (int account : {5000, 5101}) {
            LedgerQuery q = select(
                "SELECT TRDATE, SUM(IIF(DEBET = ?, AMOUNT, -AMOUNT)) FROM TRANSACT "
                "WHERE DEBET = ? OR CREDIT = ? GROUP BY TRDATE ORDER BY TRDATE",
                {account, account, account});
            qint64 balance =
                kop(scalar("SELECT INITDBBALANCE FROM ACCOUNT WHERE ACCOUNT = ?", {account}));
            while (q.Next()) {
                balance += kop(q.Value(1));
                QVERIFY2(balance >= 0,
                         qPrintable(QString("%1 on %2")
                                        .arg(account)
                                        .arg(q.Value(0).toDate().toString("dd.MM.yyyy"))));
            }
        }
    }

    // A document's amount is its own sum: an invoice is what the buyer owes (its VAT and cost
    // of goods do not add to it), a payroll is the salary accrued (the tax withheld does not).
    void documentAmounts_data() { addDays(); }
    void documentAmounts() {
        open();
        QCOMPARE(count("SELECT COUNT(*) FROM DOCUMENT D WHERE D.AMOUNT IS DISTINCT FROM (SELECT "
                       "SUM(T.FACTOR * T.AMOUNT) FROM TRANSACT T WHERE T.DOCUMENT = D.DOCID)"),
                 0);
        const int invoice = docType("Счет-фактура");
        QVERIFY(count("SELECT COUNT(*) FROM DOCUMENT WHERE TYPE = ?", {invoice}) > 0);
        QCOMPARE(count("SELECT COUNT(*) FROM DOCUMENT D WHERE D.TYPE = ? AND D.AMOUNT IS "
                       "DISTINCT FROM (SELECT SUM(T.AMOUNT) FROM TRANSACT T WHERE T.DOCUMENT = "
                       "D.DOCID AND T.DEBET = 6201 AND T.CREDIT = 9001)",
                       {invoice}),
                 0);
        QCOMPARE(count("SELECT COUNT(*) FROM DOCUMENT D WHERE D.TYPE = ? AND (SELECT COUNT(*) "
                       "FROM TRANSACT T WHERE T.DOCUMENT = D.DOCID) <> 3",
                       {invoice}),
                 0);
        QCOMPARE(count("SELECT COUNT(*) FROM DOCUMENT D WHERE D.DESCRIPT = 'Начислена "
                       "заработная плата' AND D.AMOUNT IS DISTINCT FROM (SELECT SUM(T.AMOUNT) "
                       "FROM TRANSACT T WHERE T.DOCUMENT = D.DOCID AND T.CREDIT = 7000)"),
                 0);
        // Sign 0 is given to exactly these entries, every other entry counts with sign 1.
        const QString outside =
            "((T.DEBET = 9003 AND T.CREDIT = 6802) OR (T.DEBET = 9002 AND T.CREDIT = 4100) OR "
            "(T.DEBET = 7000 AND T.CREDIT = 6801))";
        QCOMPARE(count("SELECT COUNT(*) FROM TRANSACT T WHERE T.FACTOR = 0 AND NOT " + outside), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM TRANSACT T WHERE T.FACTOR <> 0 AND " + outside), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM TRANSACT WHERE FACTOR NOT IN (0, 1)"), 0);
        QVERIFY(count("SELECT COUNT(*) FROM TRANSACT WHERE DEBET = 7000 AND CREDIT = 6801 AND "
                      "FACTOR = 0") > 0);
    }

    // Documents of each type are numbered 1, 2, ... in date order, and a payment names the
    // number and date of the waybill it pays.
    void numbersFollowDates_data() { addDays(); }
    void numbersFollowDates() {
        open();
        LedgerQuery q = select("SELECT TYPE, NUMBER, DOCDATE FROM DOCUMENT ORDER BY TYPE, DOCID");
        QMap<int, int> last;
        QMap<int, QDate> lastDate;
        while (q.Next()) {
            const int type = q.Value(0).toInt();
            QCOMPARE(q.Value(1).toInt(), ++last[type]);
            QVERIFY(!lastDate.contains(type) || q.Value(2).toDate() >= lastDate[type]);
            lastDate[type] = q.Value(2).toDate();
        }
        for (auto it = last.begin(); it != last.end(); ++it) {
            QCOMPARE(count("SELECT LASTNUMBER FROM DOCTYPE WHERE DOCTID = ?", {it.key()}),
                     it.value());
        }
        q = select(
            "SELECT DESCRIPT FROM DOCUMENT WHERE DESCRIPT LIKE 'Оплата по товарной "
            "накладной%'");
        // "Оплата по товарной накладной № 5 от 12.01.2026. Сумма 1220-00, в т.ч. НДС (22%) 220-00"
        const QRegularExpression paid(
            "^Оплата по товарной накладной № (\\d+) от (\\S+)\\. Сумма (\\d+)-(\\d\\d), в т\\.ч\\. "
            "НДС \\((\\d+)%\\) (\\d+)-(\\d\\d)$");
        const int waybill = docType("Товарная накладная");
        int payments = 0;
        while (q.Next()) {
            ++payments;
            const QString purpose = q.Value(0).toString();
            const auto m = paid.match(purpose);
            QVERIFY2(m.hasMatch(), qPrintable(purpose));
            const QDate date = QDate::fromString(m.captured(2), "dd.MM.yyyy");
            LedgerQuery w = select(
                "SELECT D.AMOUNT, (SELECT SUM(T.AMOUNT) FROM TRANSACT T WHERE "
                "T.DOCUMENT = D.DOCID AND T.DEBET = 1900) FROM DOCUMENT D WHERE "
                "D.TYPE = ? AND D.NUMBER = ? AND D.DOCDATE = ?",
                {waybill, m.captured(1), date});
            QVERIFY2(w.Next(), qPrintable(purpose));
            QCOMPARE(m.captured(3).toLongLong() * 100 + m.captured(4).toInt(), kop(w.Value(0)));
            QCOMPARE(m.captured(5).toInt(), vatRateOn(date));
            QCOMPARE(m.captured(6).toLongLong() * 100 + m.captured(7).toInt(), kop(w.Value(1)));
            QVERIFY(!w.Next());
        }
        QVERIFY(payments > 0);
    }

    // VAT of a purchase and of a sale at the rate of its date: 22% from 2026, 20% before.
    void vatRates_data() { addDays(); }
    void vatRates() {
        open();
        QSet<int> rates;
        // Purchases and the rent: VAT on top of the net amount.
        LedgerQuery q = select(
            "SELECT D.DOCDATE, (SELECT SUM(AMOUNT) FROM TRANSACT T WHERE "
            "T.DOCUMENT = D.DOCID AND T.DEBET IN (1000, 2600, 4100)), (SELECT SUM(AMOUNT) "
            "FROM TRANSACT T WHERE T.DOCUMENT = D.DOCID AND T.DEBET = 1900) FROM "
            "DOCUMENT D WHERE D.TYPE IN (?, ?)",
            {docType("Товарная накладная"), docType("Акт об оказании услуг")});
        int purchases = 0;
        while (q.Next()) {
            ++purchases;
            const int rate = vatRateOn(q.Value(0).toDate());
            rates << rate;
            QCOMPARE(kop(q.Value(2)), kop(q.Value(1).toDouble() * rate / 100.0));
        }
        QVERIFY(purchases > 0);
        // Sales: VAT inside the buyer's amount.
        q = select(
            "SELECT D.DOCDATE, (SELECT SUM(AMOUNT) FROM TRANSACT T WHERE "
            "T.DOCUMENT = D.DOCID AND T.DEBET = 6201), (SELECT SUM(AMOUNT) FROM "
            "TRANSACT T WHERE T.DOCUMENT = D.DOCID AND T.DEBET = 9003 AND T.CREDIT "
            "= 6802) FROM DOCUMENT D WHERE D.TYPE = ?",
            {docType("Счет-фактура")});
        while (q.Next()) {
            const int rate = vatRateOn(q.Value(0).toDate());
            QCOMPARE(kop(q.Value(2)), kop(q.Value(1).toDouble() * rate / (100.0 + rate)));
        }
        // The documents start a year before the month of the demo's day; the rent of 1 January
        // 2026 is the first document at 22%.
        QSet<int> expected;
        if (today_ < QDate(2027, 1, 1)) {
            expected << 20;
        }
        if (today_ >= QDate(2026, 1, 1)) {
            expected << 22;
        }
        QCOMPARE(rates, expected);
    }

    void workingDays_data() { addDays(); }
    void workingDays() {
        open();
        LedgerQuery q = select(
            "SELECT D.DOCDATE, T.NAME FROM DOCUMENT D JOIN DOCTYPE T ON T.DOCTID = "
            "D.TYPE WHERE T.NAME IN ('Платежное поручение', 'Выписка банка', "
            "'Приходный кассовый ордер', 'Расходный кассовый ордер')");
        int documents = 0;
        while (q.Next()) {
            ++documents;
            QVERIFY2(!isHoliday(q.Value(0).toDate()),
                     qPrintable(q.Value(1).toString() + " " +
                                q.Value(0).toDate().toString("dd.MM.yyyy")));
        }
        QVERIFY(documents > 10);
    }

    void bankAccountsHaveKeys_data() { addDays(); }
    void bankAccountsHaveKeys() {
        open();
        LedgerQuery q = select(
            "SELECT B.BIK, B.CORRACC, A.ACCNUMBER FROM BANKACC A JOIN BANK B ON "
            "B.BANKID = A.BANKID");
        int accounts = 0;
        while (q.Next()) {
            ++accounts;
            const QString bik = q.Value(0).toString();
            QVERIFY2(TaxNumbers::BankAccountIsValid(bik, q.Value(1).toString(),
                                                    BankAccountKind::Correspondent),
                     qPrintable(bik + " " + q.Value(1).toString()));
            QVERIFY2(TaxNumbers::BankAccountIsValid(bik, q.Value(2).toString(),
                                                    BankAccountKind::Settlement),
                     qPrintable(bik + " " + q.Value(2).toString()));
        }
        QVERIFY(accounts >= 9);
        QCOMPARE(count("SELECT COUNT(*) FROM BANK B WHERE NOT EXISTS (SELECT 1 FROM BANKACC A "
                       "WHERE A.BANKID = B.BANKID)"),
                 0);
    }

    // Every date of a document or a transaction lies in a month, a quarter and a year of the
    // period list; the current period is the quarter of the day the demo is made, and it has
    // entries to show whatever the day (the rent is billed on the first of every month).
    void periods_data() { addDays(); }
    void periods() {
        open();
        for (const char* kind : {"М", "К", "Г"}) {
            for (const char* dates :
                 {"SELECT TRDATE FROM TRANSACT", "SELECT DOCDATE FROM DOCUMENT"}) {
                QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM (%1) X (D) WHERE NOT EXISTS "
                                              "(SELECT 1 FROM PERIOD P WHERE P.ONDAY = ? AND X.D "
                                              "BETWEEN P.REPDATE1 AND P.REPDATE2)")
                                   .arg(dates),
                               {QString::fromUtf8(kind)}),
                         0);
            }
        }
        LedgerQuery q = select(
            "SELECT P.ONDAY, P.REPDATE1, P.REPDATE2 FROM MODULE M JOIN PERIOD P ON "
            "P.PERID = M.PERIOD WHERE M.MODID = 'S'");
        QVERIFY(q.Next());
        const QDate quarter(today_.year(), (today_.month() - 1) / 3 * 3 + 1, 1);
        QCOMPARE(q.Value(0).toString(), QString("К"));
        QCOMPARE(q.Value(1).toDate(), quarter);
        QCOMPARE(q.Value(2).toDate(), quarter.addMonths(3).addDays(-1));
        QVERIFY(scalar("SELECT MAX(TRDATE) FROM TRANSACT").toDate() <= today_);
        QVERIFY(count("SELECT COUNT(*) FROM TRANSACT WHERE TRDATE BETWEEN ? AND ?",
                      {quarter, today_}) > 0);
        // The periods are every year's from the documents' first to the demo's day, whole.
        const QDate first(today_.year(), today_.month(), 1);
        QCOMPARE(scalar("SELECT MIN(TRDATE) FROM TRANSACT").toDate(), first.addMonths(-12));
        QCOMPARE(count("SELECT COUNT(*) FROM PERIOD"),
                 17 * (today_.year() - first.addMonths(-12).year() + 1));
    }

    // The office rent: billed on the first of every month of the demo, paid by the fifth or the
    // next working day, its cost closed with the other overheads.
    void rent_data() { addDays(); }
    void rent() {
        open();
        const int act = docType("Акт об оказании услуг");
        const QDate first = QDate(today_.year(), today_.month(), 1).addMonths(-12);
        QList<QDate> billed;
        LedgerQuery q = select(
            "SELECT D.DOCDATE, D.AMOUNT, D.DESCRIPT, (SELECT SUM(AMOUNT) FROM TRANSACT T WHERE "
            "T.DOCUMENT = D.DOCID AND T.DEBET = 2600 AND T.CREDIT = 6001) FROM DOCUMENT D WHERE "
            "D.TYPE = ? ORDER BY D.DOCDATE",
            {act});
        while (q.Next()) {
            const QDate day = q.Value(0).toDate();
            billed << day;
            QCOMPARE(kop(q.Value(3)), kop(120000.0));
            QCOMPARE(kop(q.Value(1)), kop(120000.0 * (100 + vatRateOn(day)) / 100.0));
            QCOMPARE(q.Value(2).toString(),
                     QString("Аренда офиса за %1")
                         .arg(QLocale(QLocale::Russian).standaloneMonthName(day.month()).toLower() +
                              QString(" %1 г.").arg(day.year())));
        }
        QList<QDate> months;
        for (QDate m = first; m <= today_; m = m.addMonths(1)) {
            months << m;
        }
        QCOMPARE(billed, months);
        // Paid to the landlord's account from the fifth on, a working day; the purpose names
        // the month.
        q = select(
            "SELECT D.DOCDATE, D.DESCRIPT FROM DOCUMENT D JOIN PAYORDER P ON P.DOCID = D.DOCID "
            "JOIN BANKACC A ON A.BANKACC = P.TOBANKACC JOIN COMPANY C ON C.COMPID = A.OBJID "
            "WHERE C.FULLNAME = 'Акционерное общество «Профсоюзный деловой центр»' ORDER BY "
            "D.DOCDATE");
        int paid = 0;
        while (q.Next()) {
            const QDate day = q.Value(0).toDate();
            QVERIFY(day.day() >= 5 && day.day() <= 14);
            QVERIFY(!isHoliday(day));
            QVERIFY2(q.Value(1).toString().startsWith("Арендная плата за "),
                     qPrintable(q.Value(1).toString()));
            ++paid;
        }
        // Only the current month's rent may wait for its payday.
        QDate payday = months.last().addDays(4);
        while (isHoliday(payday)) {
            payday = payday.addDays(1);
        }
        QCOMPARE(paid, int(months.size()) - (payday > today_ ? 1 : 0));
    }

    // Taxes and contributions are paid as one payment to the treasury's single tax account and
    // then offset against each tax; nothing is paid to an inspectorate directly.
    void singleTaxPayment_data() { addDays(); }
    void singleTaxPayment() {
        open();
        QCOMPARE(count("SELECT COUNT(*) FROM TRANSACT WHERE CREDIT = 5101 AND DEBET BETWEEN 6800 "
                       "AND 6999 AND DEBET <> 6890"),
                 0);
        LedgerQuery q = select(
            "SELECT D.DOCDATE, D.AMOUNT, C.FULLNAME, C.INN, C.KPP, A.ACCNUMBER, "
            "B.NAME, B.BIK, B.CORRACC, P.QUEUEPAY FROM TRANSACT T JOIN DOCUMENT D ON "
            "D.DOCID = T.DOCUMENT JOIN PAYORDER P ON P.DOCID = D.DOCID JOIN COMPANY C "
            "ON C.COMPID = D.TOOBJ JOIN BANKACC A ON A.BANKACC = P.TOBANKACC JOIN "
            "BANK B ON B.BANKID = A.BANKID WHERE T.DEBET = 6890 AND T.CREDIT = 5101");
        int payments = 0;
        while (q.Next()) {
            ++payments;
            QCOMPARE(q.Value(2).toString(), QString("Казначейство России (ФНС России)"));
            QCOMPARE(q.Value(3).toString(), QString("7727406020"));
            QCOMPARE(q.Value(4).toString(), QString("770801001"));
            QCOMPARE(q.Value(5).toString(), QString("03100643000000018500"));
            QCOMPARE(q.Value(6).toString(),
                     QString("ОКЦ № 1 ГУ Банка России по ЦФО//УФК по Тульской области, г. Тула"));
            QCOMPARE(q.Value(7).toString(), QString("017003983"));
            QCOMPARE(q.Value(8).toString(), QString("40102810445370000059"));
            QCOMPARE(q.Value(9).toInt(), 5);
            // Offset the same day against the taxes, to the kopeck.
            const QDate day = q.Value(0).toDate();
            QCOMPARE(kop(scalar("SELECT SUM(AMOUNT) FROM TRANSACT WHERE CREDIT = 6890 AND "
                                "TRDATE = ? AND DEBET IN (6801, 6802, 6804, 6901)",
                                {day})),
                     kop(q.Value(1)));
        }
        QVERIFY(payments >= 2);
        QCOMPARE(kop(scalar("SELECT LASTDBBALANCE - LASTCRBALANCE FROM ACCOUNT WHERE ACCOUNT = "
                            "6890")),
                 0);
        // The opening debts to the budget are paid in the first months.
        QVERIFY(pairTotal(6801, 6890, QDate(2000, 1, 1), today_) > 0);
        QVERIFY(pairTotal(6901, 6890, QDate(2000, 1, 1), today_) > 0);
        QVERIFY(pairTotal(6802, 6890, QDate(2000, 1, 1), today_) > 0);
    }

    // Each month that has ended is closed: materials written off, 20 and 26 closed, the results
    // of 90 and 91 in 99, the profit tax accrued at 25% of them.
    void monthEndClosing_data() { addDays(); }
    void monthEndClosing() {
        open();
        const QList<QDate> months = closedMonths();
        QVERIFY(months.size() >= 2);
        for (const QDate& m : months) {
            const QDate end = m.addMonths(1).addDays(-1);
            const QString month = m.toString("MM.yyyy");
            for (const auto& [low, high] :
                 QList<QPair<int, int>>{{2000, 2099}, {2600, 2699}, {9000, 9099}, {9100, 9199}}) {
                QVERIFY2(netTurnover(low, high, m) == 0,
                         qPrintable(QString("%1 in %2").arg(low / 100).arg(month)));
            }
            QVERIFY2(pairTotal(2000, 1000, m, end) > 0, qPrintable(month));
            QVERIFY2(pairTotal(9002, 2000, m, end) > 0, qPrintable(month));
            QVERIFY2(pairTotal(9008, 2600, m, end) > 0, qPrintable(month));
            const qint64 result = pairTotal(9009, 9900, m, end) - pairTotal(9900, 9009, m, end) +
                                  pairTotal(9109, 9900, m, end) - pairTotal(9900, 9109, m, end);
            QVERIFY2(pairTotal(9009, 9900, m, end) + pairTotal(9900, 9009, m, end) > 0,
                     qPrintable(month));
            QVERIFY2(pairTotal(9109, 9900, m, end) + pairTotal(9900, 9109, m, end) > 0,
                     qPrintable(month));
            const qint64 tax = pairTotal(9900, 6804, m, end) - pairTotal(6804, 9900, m, end);
            QVERIFY2(std::llabs(tax - std::llround(result * 0.25)) <= 1, qPrintable(month));
        }
        // At the end of a year every sub-account of 90 and 91 and the account 99 are closed:
        // their turnovers since the year's (or the documents') start leave nothing.
        for (const QDate& m : months) {
            if (m.month() != 12) {
                continue;
            }
            const QDate end = m.addMonths(1).addDays(-1);
            for (int account : {9001, 9002, 9003, 9008, 9009, 9101, 9102, 9109, 9900}) {
                QVERIFY2(
                    kop(scalar("SELECT SUM(IIF(DEBET = ?, AMOUNT, -AMOUNT)) FROM TRANSACT "
                               "WHERE (DEBET = ? OR CREDIT = ?) AND TRDATE BETWEEN ? AND ?",
                               {account, account, account, QDate(end.year(), 1, 1), end})) == 0,
                    qPrintable(QString("%1 on %2").arg(account).arg(end.toString("dd.MM.yyyy"))));
            }
            QVERIFY(count("SELECT COUNT(*) FROM TRANSACT WHERE DEBET = 9001 AND CREDIT = 9009 AND "
                          "TRDATE = ?",
                          {end}) == 1);
        }
        // Nothing is left on the cost accounts after the last closed month.
        for (int account : {2000, 2600}) {
            QCOMPARE(
                kop(scalar("SELECT SUM(IIF(DEBET = ?, AMOUNT, -AMOUNT)) FROM TRANSACT WHERE "
                           "(DEBET = ? OR CREDIT = ?) AND TRDATE <= ?",
                           {account, account, account, months.last().addMonths(1).addDays(-1)})),
                0);
        }
    }

    // Salaries are paid from the till to each employee, a person, not to a department.
    void salariesToPersons_data() { addDays(); }
    void salariesToPersons() {
        open();
        const QString salary =
            "SELECT COUNT(*) FROM DOCUMENT D JOIN TRANSACT T ON T.DOCUMENT = D.DOCID JOIN OBJECTS "
            "O ON O.OBJID = D.TOOBJ JOIN PERSON P ON P.MANID = O.OBJID WHERE T.DEBET = 7000 AND "
            "T.CREDIT = 5000 AND D.TYPE = ?";
        const int cashOut = docType("Расходный кассовый ордер");
        QVERIFY(count(salary, {cashOut}) >= 5);
        QCOMPARE(count("SELECT COUNT(*) FROM TRANSACT WHERE DEBET = 7000 AND CREDIT = 5000"),
                 count(salary, {cashOut}));
    }

    // Off-balance accounts read 001 to 011, on the server and in the program.
    void offBalanceNumbers_data() { addDays(); }
    void offBalanceNumbers() {
        open();
        ReadAccountFormats([&](const QString& column) {
            return scalar("SELECT FIRST 1 " + column + " FROM CONFIG ORDER BY CONFID");
        });
        for (int part = 1; part <= 11; ++part) {
            const int account = kOffBalanceBase + part * 100;
            const QString text = QStringLiteral("%1").arg(part, 3, 10, QChar('0'));
            QCOMPARE(
                scalar("SELECT ACCOUNT_TEXT(ACCOUNT) FROM ACCOUNT WHERE ACCOUNT = ?", {account})
                    .toString(),
                text);
            QCOMPARE(AccountText(account), text);
        }
        QCOMPARE(AccountText(kOffBalanceBase + 101), QString("001.01"));
        QCOMPARE(AccountText(6890), QString("68.90"));
        QCOMPARE(scalar("SELECT ACCOUNT_TEXT(6890) FROM RDB$DATABASE").toString(),
                 QString("68.90"));
    }
};

QTEST_GUILESS_MAIN(TestDemoLedger)
#include "tst_demoledger.moc"
