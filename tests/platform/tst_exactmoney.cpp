// Exact amounts end to end: values at the ledger's limits and at the limits of NUMERIC(18,4)
// typed, posted, read back, shown and edited without a digit lost; number pictures on exact
// values; filters, searches, looked-up and calculated fields that compare and keep amounts
// exactly; and the client's totals over a data set's field, exact over many rows and refused in
// Russian beyond their range.
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/ExactSum.h"
#include "platform/data/Query.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

namespace {

// Amounts in this test are counted in ten-thousandths, the unit of NUMERIC(18,4), so the ends of
// the 64-bit integer are also the ends of the column.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();  // 922 337 203 685 477,5807
constexpr qint64 kMin = std::numeric_limits<qint64>::min();  // -922 337 203 685 477,5808
constexpr qint64 kLedgerLimit = 9999999999999999;            // 999 999 999 999,9999

// Takes ten-thousandths, not whole money: money(15000) is 1,5 and money(-1) is -0,0001.
QVariant money(qint64 units) {
    return QVariant::fromValue(fb::Currency(units));
}

// The locale's group separator and the blank before the currency sign are no-break spaces.
QString nb(QString text) {
    // Replaces every blank, so it suits only texts without ordinary ones; a picture with literal
    // blanks is compared without it.
    return text.replace(u' ', QChar(0x00A0));
}

}  // namespace

// Runs each case against a real database, following an amount from typed text through the field
// and the server and back. Expected values are integers of ten-thousandths or literal texts, and
// the server's own text of an amount or a sum serves as a second witness, so an error made alike
// in writing and reading on the client still shows. Every test row starts from a fresh database,
// and the tests add the records they need themselves.
class TestExactMoney : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    // The directory holds the database file, so it has to outlive db_.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;

    // Returns an open table ordered by the given fields and owned by the caller. It works on db_,
    // so it must be gone before cleanup() resets the database; the tests keep it in a local
    // variable for that.
    std::unique_ptr<TTable> table(const QString& name, const QString& order) {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(db_.get());
        t->SetTableName(name);
        t->SetIndexFieldNames(order);
        t->Open();
        return t;
    }

    // The amounts of LIMITS as the server writes them, by ID.
    QString serverAmount(const QString& table, const QString& key, int id) {
        // The server makes the text, so no client conversion of the amount takes part in the
        // check. Table and key are given by name because TRANSACT is read this way by TRID as well
        // as LIMITS by ID.
        return Scalar(*db_,
                      QStringLiteral("SELECT CAST(AMOUNT AS VARCHAR(40)) FROM %1 WHERE %2 = %3")
                          .arg(table, key)
                          .arg(id))
            .toString();
    }

    // The amounts are texts placed in the SQL as literals, so they need a decimal point, not the
    // comma used for typing, and they reach the server without passing through a double.
    void addLimits(const QList<std::pair<int, QString>>& rows) {
        for (const auto& [id, amount] : rows) {
            const QString error = ErrorOf([&] {
                Exec(*db_, QStringLiteral("INSERT INTO LIMITS (ID, AMOUNT) VALUES (%1, %2)")
                               .arg(id)
                               .arg(amount));
            });
            // A failed check here leaves only this helper; the test that called it is marked as
            // failed but runs on.
            QVERIFY2(error == "(no error)", qPrintable(error));
        }
    }

private slots:
    // The expected texts have a decimal comma, no-break group separators and the rouble sign, so
    // they depend on this default locale and not on the machine's.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Qt Test calls this before every data row too, so keys and records of one row cannot meet
    // those of another.
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        db_->SetParams({"SERVER NAME=" + TestLedger::FreshCopy(*dir_)});
        db_->Open(QStringLiteral("SYSDBA"), QString());
        const QString error = ErrorOf([&] {
            AddLedgerBasics(*db_);
            // Beside the ledger's amounts (at most 999 999 999 999,9999 each), a column that holds
            // all that NUMERIC(18,4) does.
            Exec(*db_,
                 "CREATE TABLE LIMITS (ID INTEGER NOT NULL PRIMARY KEY, AMOUNT "
                 "NUMERIC(18, 4))");
        });
        // When this fails, Qt Test does not run the test function, so no test works on a
        // half-built database.
        QVERIFY2(error == "(no error)", qPrintable(error));
    }

    // The reverse of init(): the connection goes before the directory with its file, and the
    // settings home goes last.
    void cleanup() {
        db_.reset();
        dir_.reset();
        home_.reset();
    }

    // An amount typed into a new record is posted, read back, shown and edited with every digit:
    // as money (shown as currency, two decimals, rounded) and as a plain NUMERIC field (all its
    // digits); the edit text of both keeps every significant decimal. The edit types the other
    // end of the range over it.
    void amountsAtTheLimits_data() {
        // Each row is typed, posted and read back as units, then replaced by retyped and checked
        // against retypedUnits; display and edit belong to the first amount.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("asMoney");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("retyped");
        QTest::addColumn<qint64>("retypedUnits");
        // Two decimals cannot show this amount: ,9999 rounds up and carries through all twelve
        // nines to 1 000 000 000 000,00. The edit text must still end in ,9999, or opening and
        // leaving an editor would change the amount.
        QTest::newRow("ledger's largest amount, money")
            << "TRANSACT" << true << "999 999 999 999,9999" << kLedgerLimit
            << nb("1 000 000 000 000,00 ₽") << "999999999999,9999"
            << "-999999999999,9999" << -kLedgerLimit;
        QTest::newRow("ledger's lowest amount, money")
            << "TRANSACT" << true << "-999999999999,9999" << -kLedgerLimit
            << nb("-1 000 000 000 000,00 ₽") << "-999999999999,9999"
            << "999999999999,9999" << kLedgerLimit;
        // Typed with a point where the other rows use a comma; both are read as the decimal
        // separator. Retyping goes to the smallest step below zero, a single unit.
        QTest::newRow("ledger's largest amount, plain field")
            << "TRANSACT" << false << "999999999999.9999" << kLedgerLimit << "999999999999,9999"
            << "999999999999,9999"
            << "-0,0001" << qint64(-1);
        QTest::newRow("NUMERIC(18,4) largest, money")
            << "LIMITS" << true << "922 337 203 685 477,5807" << kMax
            << nb("922 337 203 685 477,58 ₽") << "922337203685477,5807"
            << "-922337203685477,5807" << -kMax;
        QTest::newRow("NUMERIC(18,4) largest, plain field")
            << "LIMITS" << false << "922337203685477,5807" << kMax << "922337203685477,5807"
            << "922337203685477,5807"
            << "-922 337 203 685 477,5807" << -kMax;
        // Goes down by one unit, from ,5807 to ,5808, the last value that a signed 64-bit integer
        // has below zero.
        QTest::newRow("NUMERIC(18,4) lowest, plain field")
            << "LIMITS" << false << "-922337203685477,5807" << -kMax << "-922337203685477,5807"
            << "-922337203685477,5807"
            << "-922337203685477,5808" << kMin;
        // The lowest amount has no positive twin: negating kMin would overflow, so code that drops
        // the sign first and restores it later fails here. That is also why the other end is kMax
        // and not -kMin.
        QTest::newRow("NUMERIC(18,4) lowest of all, money")
            << "LIMITS" << true << "-922337203685477,5808" << kMin
            << nb("-922 337 203 685 477,58 ₽") << "-922337203685477,5808"
            << "922337203685477,5807" << kMax;
    }
    void amountsAtTheLimits() {
        QFETCH(QString, table);
        QFETCH(bool, asMoney);
        QFETCH(QString, typed);
        QFETCH(qint64, units);
        QFETCH(QString, display);
        QFETCH(QString, edit);
        QFETCH(QString, retyped);
        QFETCH(qint64, retypedUnits);
        // A ledger record needs its date, accounts and document, while a LIMITS record needs just
        // the key.
        const bool ledger = table == u"TRANSACT";
        const QString key = ledger ? "TRID" : "ID";
        int id = 0;
        {
            // The local string named table hides the method, hence this->. The block ends the
            // first data set before the second one opens, so the later checks read what was stored
            // and not what was typed.
            auto t = this->table(table, key);
            TField* amount = t->FieldByName("AMOUNT");
            amount->SetCurrency(asMoney);
            // The four decimals are known from the column, whether or not the field is shown as
            // currency.
            QCOMPARE(amount->ExactDecimals(), 4);
            t->Append();
            if (ledger) {
                t->FieldByName("TRDATE")->SetValue(QDate(2026, 1, 15));
                t->FieldByName("DEBET")->SetAsInteger(5001);
                t->FieldByName("CREDIT")->SetAsInteger(5100);
                t->FieldByName("DOCUMENT")->SetAsInteger(1);
            } else {
                t->FieldByName("ID")->SetAsInteger(1);
            }
            amount->SetText(typed);
            // The typed text is already exact in the edit buffer; the checks after Post() then
            // concern only the storing.
            QCOMPARE(amount->Value(), money(units));
            t->Post();
            // The test does not set TRID, so the key can be read only after the post, and the
            // record must carry it by then.
            id = t->FieldByName(key)->AsInteger();
        }
        QCOMPARE(serverAmount(table, key, id), fb::Currency(units).ToString());

        auto again = this->table(table, key);
        TField* amount = again->FieldByName("AMOUNT");
        amount->SetCurrency(asMoney);
        QVERIFY(again->Locate(key, {id}));
        QCOMPARE(amount->Value(), money(units));
        QCOMPARE(amount->DisplayText(), display);
        QCOMPARE(amount->Text(), edit);
        again->Edit();
        // The edit text holds the amount itself: written back, it changes nothing.
        amount->SetText(amount->Text());
        QCOMPARE(amount->Value(), money(units));
        amount->SetText(retyped);
        // Checked three times: here in the buffer, then on the server after the post, then in the
        // data set that stayed open.
        QCOMPARE(amount->Value(), money(retypedUnits));
        again->Post();
        QCOMPARE(serverAmount(table, key, id), fb::Currency(retypedUnits).ToString());
        QCOMPARE(amount->Value(), money(retypedUnits));
    }

    // One step beyond NUMERIC(18,4) is refused in Russian, and the field keeps its amount.
    void beyondTheLimitsRefused_data() {
        QTest::addColumn<bool>("asMoney");
        QTest::addColumn<QString>("typed");
        // kMax + 1 unit: ,5807 is the last amount that fits.
        QTest::newRow("money, above") << true << "922337203685477,5808";
        QTest::newRow("plain, below") << false << "-922 337 203 685 477,5809";
        // The typed digits are below ,5808 but have five decimals: the half rounds away from zero
        // to ,5808, one unit too far. The range therefore has to be checked after rounding.
        QTest::newRow("plain, rounding up past the top") << false << "922337203685477,58075";
    }
    void beyondTheLimitsRefused() {
        QFETCH(bool, asMoney);
        QFETCH(QString, typed);
        auto t = table("LIMITS", "ID");
        TField* amount = t->FieldByName("AMOUNT");
        amount->SetCurrency(asMoney);
        t->Append();
        // A valid amount goes in first, so that the refusal can be seen to leave 15000 units and
        // not an empty or cut value.
        amount->SetText("1,5");
        // The message quotes the text as typed, group blanks included.
        QCOMPARE(
            ErrorOf([&] { amount->SetText(typed); }),
            QStringLiteral("Значение '%1' вне допустимого диапазона (поле 'AMOUNT')").arg(typed));
        QCOMPARE(amount->Value(), money(15000));
        t->Cancel();
    }

    // Typed digits beyond the field's four decimals round half away from zero, exactly.
    void typedDigitsBeyondTheDecimalsRound_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("units");
        QTest::newRow("half up") << "0,00005" << qint64(1);
        // Twenty significant digits, all below the half. A double cannot tell this from 0,00005,
        // so the row gives 0 only when the digits themselves are rounded.
        QTest::newRow("below half") << "0,000049999999999999999999" << qint64(0);
        // -12345,5 units go to -12346, away from zero; rounding halves upwards would give -12345.
        QTest::newRow("negative half") << "-1,23455" << qint64(-12346);
        // The half in the fifth decimal carries through every nine to 1 000 000 000 000, which is
        // 10 to the 16th units.
        QTest::newRow("carried into the whole")
            << "999999999999,99995" << qint64(10000000000000000);
    }
    void typedDigitsBeyondTheDecimalsRound() {
        QFETCH(QString, typed);
        QFETCH(qint64, units);
        auto t = table("LIMITS", "ID");
        t->Append();
        t->FieldByName("AMOUNT")->SetText(typed);
        QCOMPARE(t->FieldByName("AMOUNT")->Value(), money(units));
        // The record is dropped unposted, so its key can stay empty.
        t->Cancel();
    }

    // Number pictures on exact values: sections, grouping, optional digits, prefixes; the digits
    // beyond what a double holds come out right.
    void picturesOnExactValues_data() {
        // The number is units times ten to the power of scale: 12345678 at -4 is 1234,5678, and
        // 7500 at -2 is 75.
        QTest::addColumn<QString>("picture");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("groups, two decimals")
            << "#,##0.00" << qint64(12345678) << -4 << nb("1 234,57");
        QTest::newRow("the largest, every digit")
            << "#,##0.0000" << kMax << -4 << nb("922 337 203 685 477,5807");
        // Rounding has to work on the lowest 64-bit integer too, whose absolute value does not fit
        // the same type.
        QTest::newRow("the lowest, rounded to kopecks")
            << "#,##0.00" << kMin << -4 << nb("-922 337 203 685 477,58");
        QTest::newRow("rounding carries into the groups")
            << "#,##0.00" << qint64(9999999999999999) << -4 << nb("1 000 000 000 000,00");
        // The section for negatives brings its own brackets, so no minus is added: -12,5 gives
        // (12,50).
        QTest::newRow("negative section") << "0.00;(0.00);-" << qint64(-125000) << -4 << "(12,50)";
        // The section is chosen by the rounded number: -0,0049 becomes 0,00 at two decimals and
        // takes the zero section, not (0,00).
        QTest::newRow("rounds to zero: zero section")
            << "0.00;(0.00);-" << qint64(-49) << -4 << "-";
        // One unit further, -0,0050 rounds to -0,01 and so stays in the negative section.
        QTest::newRow("half a kopeck rounds away from zero")
            << "0.00;(0.00);-" << qint64(-50) << -4 << "(0,01)";
        // With the positive picture borrowed, the minus has to be written, or -1234,5 would look
        // like a positive amount.
        QTest::newRow("empty negative section takes the positive")
            << "#,##0.00;;ноль" << qint64(-12345000) << -4 << nb("-1 234,50");
        // The decimal separator goes together with the optional digits: 1, not "1,".
        QTest::newRow("optional decimals") << "#,##0.##" << qint64(10000) << -4 << "1";
        // The blanks here are literal text of the picture and stay ordinary, so the expected text
        // is not passed through nb().
        QTest::newRow("prefix and suffix")
            << "Итого: #,##0.00 руб." << qint64(7500) << -2 << "Итого: 75,00 руб.";
        QTest::newRow("whole number at its scale") << "00000" << qint64(42) << 0 << "00042";
        // Without a picture for positives the number is grouped and keeps all its decimals, here
        // 17 digits, more than a double can be relied on to hold.
        QTest::newRow("empty positive section: general text")
            << ";(0.00)" << qint64(12345678901234567) << -4 << nb("1 234 567 890 123,4567");
    }
    void picturesOnExactValues() {
        QFETCH(QString, picture);
        QFETCH(qint64, units);
        QFETCH(int, scale);
        QFETCH(QString, text);
        QCOMPARE(FormatNumber(picture, fb::ScaledNumber{units, scale}), text);
    }

    // For every amount a double holds exactly (here multiples of 1/16 around zero, with ties at
    // two decimals such as 0,125), the texts are those the double made: display texts of money,
    // display and edit texts of plain fields, and the pictures; money's edit text as the double
    // made it with as many decimals as the amount has (at least two).
    void sameTextsAsTheDoubleHeld() {
        auto t = table("LIMITS", "ID");
        TField* amount = t->FieldByName("AMOUNT");
        t->Append();
        const QLocale locale;
        // Edit texts and plain fields have no group separators, while money's display text has
        // them; hence two locales.
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        const QStringList pictures = {"#,##0.00", "0.0", "#,##0.####;(#,##0.####);ноль",
                                      "0.00;;-",  "#.#", "00.000"};
        // The odd step of 37 takes the values through all sixteen fractions of a sixteenth, so
        // quarters, eighths and finer amounts all occur on both sides of zero, from -2500 to about
        // 2500.
        for (qint64 sixteenths = -40000; sixteenths <= 40000; sixteenths += 37) {
            const double value = double(sixteenths) / 16;
            // One sixteenth is 0,0625, or 625 units, so the integer and the double name the same
            // number: -3 gives -1875 units and -0,1875.
            const fb::ScaledNumber exact{sixteenths * 625, -4};
            amount->SetCurrency(true);
            amount->SetValue(QVariant::fromValue(exact));
            // Added to both sides of each comparison, it changes no result but shows in a failure
            // which amount was tried.
            const QString at = QString::number(value);
            // The value times 10000 is a whole number here, so this rounding leaves it as it is
            // and just the two decimals of the currency text are rounded.
            QCOMPARE(
                amount->DisplayText() + at,
                locale.toCurrencyString(std::round(value * 10000.0) / 10000.0, QString(), 2) + at);
            // Kopecks as before; finer amounts keep their digits (0,0625 is not 0,06).
            const int decimals = sixteenths % 4 == 0 ? 2 : sixteenths % 2 == 0 ? 3 : 4;
            // The remainder gives the decimals needed: 4/16 is 0,25 with two, 6/16 is 0,375 with
            // three, 3/16 is 0,1875 with four.
            QCOMPARE(amount->Text() + at, plain.toString(value, 'f', decimals) + at);
            amount->SetCurrency(false);
            // Amounts up to 2500 with four decimals need at most eight digits, so fifteen show
            // them whole.
            QCOMPARE(amount->DisplayText() + at, plain.toString(value, 'g', 15) + at);
            QCOMPARE(amount->AsString() + at, plain.toString(value, 'g', 15) + at);
            for (const QString& picture : pictures) {
                // Calls the two overloads with one picture, one on the scaled integer and one on
                // the double.
                QCOMPARE(FormatNumber(picture, exact) + at, FormatNumber(picture, value) + at);
            }
        }
        t->Cancel();
    }

    // A filter on an amount, on the server (a table) and in the client (a query), and the
    // searches: where a double takes 922 337 203 685 477,5807 and ,5806 for one number, each
    // record is found by its own.
    void filtersAndSearchesCompareExactly_data() {
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("error");
        // The same rows run on both kinds of data set, with equal results and equal error texts
        // expected, although the filter is worked out in different places.
        for (const char* cursor : {"table", "query"}) {
            const QString c = QString::fromLatin1(cursor);
            QTest::addRow("%s: equal to the largest", cursor)
                << c << "AMOUNT = 922337203685477.5807" << QList<int>{2} << "";
            QTest::addRow("%s: one below the largest", cursor)
                << c << "AMOUNT = 922337203685477.5806" << QList<int>{1} << "";
            // Both bounds are records themselves and must stay out: 2 equals the upper one and 4
            // the lower one, which leaves 1.
            QTest::addRow("%s: between", cursor)
                << c << "AMOUNT < 922337203685477.5807 AND AMOUNT > 999999999999.9999"
                << QList<int>{1} << "";
            // A quoted amount may have group blanks and a decimal comma, unlike a bare number.
            // Record 5 is one unit below the bound and stays out.
            QTest::addRow("%s: quoted as the user sees it", cursor)
                << c << "AMOUNT >= '999 999 999 999,9999'" << QList<int>{1, 2, 4} << "";
            QTest::addRow("%s: the lowest", cursor)
                << c << "AMOUNT <= -922337203685477.5807" << QList<int>{3} << "";
            // Digits are counted by value: the two extra zeros add nothing, so this is still ,9998
            // and not an error like the next row.
            QTest::addRow("%s: zeros beyond the decimals", cursor)
                << c << "AMOUNT = 999999999999.999800" << QList<int>{5} << "";
            // A filter value is not rounded as a typed amount is: rounding ,99985 would give ,9999
            // and quietly match record 4.
            QTest::addRow("%s: more decimals than the field", cursor)
                << c << "AMOUNT = 999999999999.99985" << QList<int>{}
                << "Значение '999999999999.99985' не подходит для поля AMOUNT: знаков после "
                   "запятой у поля 4";
            // In ten-thousandths this is 10 to the 19th, above the 64-bit limit of about 9,22
            // times 10 to the 18th.
            QTest::addRow("%s: beyond the field's range", cursor)
                << c << "AMOUNT < 1000000000000000" << QList<int>{}
                << "Значение '1000000000000000' вне допустимого диапазона поля AMOUNT";
            // One unit beyond 64 bits at the field's decimals: not a double that the server
            // would wrap to the lowest number.
            for (const char* op : {">", "<"}) {
                QTest::addRow("%s: one beyond the largest, %s", cursor, op)
                    << c << QString("AMOUNT %1 922337203685477.5808").arg(op) << QList<int>{}
                    << "Значение '922337203685477.5808' вне допустимого диапазона поля AMOUNT";
            }
            QTest::addRow("%s: one below the lowest", cursor)
                << c << "AMOUNT > -922337203685477.5809" << QList<int>{}
                << "Значение '-922337203685477.5809' вне допустимого диапазона поля AMOUNT";
            QTest::addRow("%s: far beyond, quoted", cursor)
                << c << "AMOUNT > '99999999999999999999,5'" << QList<int>{}
                << "Значение '99999999999999999999,5' вне допустимого диапазона поля AMOUNT";
        }
    }
    void filtersAndSearchesCompareExactly() {
        QFETCH(QString, cursor);
        QFETCH(QString, filter);
        QFETCH(QList<int>, ids);
        QFETCH(QString, error);
        // The amounts form close pairs: 1 and 2 differ by one unit, and so do 5 and 4. At the size
        // of the first pair neighbouring doubles are 0,125 apart, so a comparison through double
        // would mix them up.
        addLimits({{1, "922337203685477.5806"},
                   {2, "922337203685477.5807"},
                   {3, "-922337203685477.5807"},
                   {4, "999999999999.9999"},
                   {5, "999999999999.9998"}});
        std::unique_ptr<TDataSet> ds;
        if (cursor == u"table") {
            ds = table("LIMITS", "ID");
        } else {
            auto q = std::make_unique<TQuery>();
            q->SetDatabase(db_.get());
            // Ordered by ID like the table, so one list of expected keys serves both.
            q->SetSQL("SELECT ID, AMOUNT FROM LIMITS ORDER BY ID");
            q->Open();
            ds = std::move(q);
        }
        QCOMPARE(ds->FieldByName("AMOUNT")->ExactDecimals(), 4);
        // Filtering is switched on before the filter is set, so SetFilter() takes effect, or is
        // refused, at once.
        ds->SetFiltered(true);
        if (!error.isEmpty()) {
            // Refused: the records stay unfiltered.
            QCOMPARE(ErrorOf([&] { ds->SetFilter(filter); }), error);
            QCOMPARE(ReadForward(*ds, "ID"), (QList<int>{1, 2, 3, 4, 5}));
        } else {
            ds->SetFilter(filter);
            QCOMPARE(ReadForward(*ds, "ID"), ids);
        }

        // The searches need every record, including those the filter of this row has just hidden.
        ds->SetFiltered(false);
        // As text with a comma, the way a user types it; the calls below give the amount as a
        // value.
        QVERIFY(ds->Locate("AMOUNT", {QStringLiteral("922337203685477,5806")}));
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
        QVERIFY(ds->Locate("AMOUNT", {money(kMax)}));
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 2);
        QVERIFY(ds->Locate("AMOUNT", {money(9999999999999998)}));
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 5);
        QCOMPARE(ds->Lookup("AMOUNT", {money(-kMax)}, "ID"), QVariant(3));
        // ,5805 is held by no record, though as a double it equals ,5806 and ,5807. The empty
        // result shows that the search does not settle for a neighbour.
        QCOMPARE(ds->Lookup("AMOUNT", {money(kMax - 2)}, "ID"), QVariant());
    }

    // A looked-up amount and calculated amounts keep every digit: a calculated field of doubles
    // keeps the exact amount given to it, a calculated money field holds it at four decimals.
    void lookupAndCalculatedFieldsStayExact() {
        addLimits({{1, "922337203685477.5807"}, {2, "-0.0001"}});
        // The same table opened a second time serves as the lookup source, so each record finds
        // its own amount through ID. It is declared before t and therefore outlives it, as the
        // lookup field points to it.
        auto source = table("LIMITS", "ID");
        TTable t;
        t.SetDatabase(db_.get());
        t.SetTableName("LIMITS");
        t.SetIndexFieldNames("ID");
        t.AddField("ID", TFieldType::ftInteger);
        // Declared as a float field, yet once opened it takes four exact decimals from the column,
        // which is checked below.
        t.AddField("AMOUNT", TFieldType::ftFloat);
        TField* other = t.AddField("OTHER", TFieldType::ftFloat, 0, TFieldKind::fkLookup);
        other->SetKeyFields("ID");
        other->SetLookupDataSet(source.get());
        other->SetLookupKeyFields("ID");
        other->SetLookupResultField("AMOUNT");
        TField* same = t.AddField("SAME", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
        TField* asMoney = t.AddField("ASMONEY", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
        asMoney->SetCurrency(true);
        // Passes the value on as a variant; going through a double here would lose the last digits
        // before the calculated fields see them.
        t.OnCalcFields = [](TDataSet& ds) {
            const QVariant amount = ds.FieldByName("AMOUNT")->Value();
            ds.FieldByName("SAME")->SetValue(amount);
            ds.FieldByName("ASMONEY")->SetValue(amount);
        };
        t.Open();
        QCOMPARE(t.FieldByName("AMOUNT")->ExactDecimals(), 4);
        for (TField* field : {other, same, asMoney}) {
            QCOMPARE(field->Value(), money(kMax));
        }
        QCOMPARE(other->DisplayText(), "922337203685477,5807");
        QCOMPARE(same->DisplayText(), "922337203685477,5807");
        QCOMPARE(asMoney->DisplayText(), nb("922 337 203 685 477,58 ₽"));
        t.Next();
        QCOMPARE(same->Value(), money(-1));
        QCOMPARE(same->DisplayText(), "-0,0001");
        // Rounded to two decimals the amount is zero, but the money text keeps its minus.
        QCOMPARE(asMoney->DisplayText(), nb("-0,00 ₽"));
    }

    // The client's total of an amount over ten thousand and one records: exact, as the server's
    // own sum, where adding the doubles would drift to 900 000 000 001,22. The data set stays on
    // its record.
    void totalOverManyRecordsIsExact_data() {
        QTest::addColumn<QString>("cursor");
        QTest::newRow("table") << "table";
        QTest::newRow("query") << "query";
        QTest::newRow("money field of a table") << "money";
    }
    void totalOverManyRecordsIsExact() {
        QFETCH(QString, cursor);
        const QString error = ErrorOf([&] {
            // One large amount and ten thousand single units: 900 000 000 000 + 10 000 × 0,0001 =
            // 900 000 000 001 exactly. Each unit is tiny beside the running total, so an error in
            // adding it would repeat ten thousand times.
            Exec(*db_,
                 "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES "
                 "('2026-01-15', 5001, 5100, 900000000000, 1)");
            Exec(*db_,
                 "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10000) DO BEGIN "
                 "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES "
                 "('2026-01-16', 5001, 5100, 0.0001, 1); I = I + 1; END END");
        });
        QVERIFY2(error == "(no error)", qPrintable(error));
        std::unique_ptr<TDataSet> ds;
        if (cursor == u"query") {
            auto q = std::make_unique<TQuery>();
            q->SetDatabase(db_.get());
            q->SetSQL("SELECT TRID, AMOUNT FROM TRANSACT ORDER BY TRID");
            q->Open();
            ds = std::move(q);
        } else {
            // Both table rows of the data come here; only "money" turns the currency display on,
            // which must not change the total.
            ds = table("TRANSACT", "TRDATE;TRID");
            ds->FieldByName("AMOUNT")->SetCurrency(cursor == u"money");
        }
        // Starts from the middle, so that a total which left the data set at its first or last
        // record would be noticed.
        QVERIFY(ds->Locate("TRID", {5000}));
        const fb::ScaledNumber total = SumField(*ds, "AMOUNT");
        // In ten-thousandths: 900 000 000 001 times 10 000.
        QCOMPARE(total, fb::Currency(9000000000010000));
        QCOMPARE(total.ToString(),
                 Scalar(*db_, "SELECT CAST(SUM(AMOUNT) AS VARCHAR(40)) FROM TRANSACT").toString());
        QCOMPARE(ds->FieldByName("TRID")->AsInteger(), 5000);
    }

    // The total of an integer field is an integer, exact over the whole 64 bits: it is not
    // held at the four decimals of money, which would leave it a ten-thousandth of the range
    // and show it with decimals.
    void totalOfAnIntegerField_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("query");     // read through a query, else a table
        QTest::addColumn<QString>("total");  // the total's text; "refused" when beyond
        // 32767 - 2 + 5 = 32770: the NULL counts for nothing, and the total may exceed the range
        // of the column's own type.
        QTest::newRow("SMALLINT") << "SMALLINT" << QStringList{"32767", "-2", "NULL", "5"} << false
                                  << "32770";
        QTest::newRow("INTEGER") << "INTEGER" << QStringList{"2147483647", "2147483647", "-7"}
                                 << false << "4294967287";
        // 500 000 × 2 147 483 647 is above the 922 337 203 685 477 that four decimals leave in 64
        // bits, so only a total kept at scale 0 can hold it.
        QTest::newRow("INTEGER, beyond what money holds")
            << "INTEGER" << QStringList(500000, "2147483647") << false << "1073741823500000";
        // Near 9 × 10 to the 18th doubles are 1024 apart, so the final 7 survives only in integer
        // adding.
        QTest::newRow("BIGINT") << "BIGINT"
                                << QStringList{"4000000000000000000", "5000000000000000000", "7"}
                                << false << "9000000000000000007";
        QTest::newRow("BIGINT through a query")
            << "BIGINT" << QStringList{"4000000000000000000", "5000000000000000000", "7"} << true
            << "9000000000000000007";
        // The sum, 9,3 × 10 to the 18th, passes the 64-bit maximum of about 9,22 × 10 to the 18th,
        // though each value fits.
        QTest::newRow("BIGINT beyond 64 bits")
            << "BIGINT" << QStringList{"9000000000000000000", "300000000000000000"} << false
            << "refused";
        // Doubles stay money: four decimals.
        QTest::newRow("DOUBLE PRECISION")
            << "DOUBLE PRECISION" << QStringList{"2.5", "4"} << false << "6.5000";
        QTest::newRow("DOUBLE PRECISION through a query")
            << "DOUBLE PRECISION" << QStringList{"2.5", "4"} << true << "6.5000";
    }
    void totalOfAnIntegerField() {
        QFETCH(QString, type);
        QFETCH(QStringList, values);
        QFETCH(bool, query);
        QFETCH(QString, total);
        const QString error = ErrorOf([&] {
            Exec(*db_, "CREATE TABLE COUNTS (ID INTEGER NOT NULL PRIMARY KEY, N " + type + ")");
            // Only the first value is used below, so a list longer than ten must repeat one value.
            if (values.size() > 10) {
                // Many equal values: in one statement.
                Exec(*db_, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I "
                                          "< %1) DO BEGIN INSERT INTO COUNTS (ID, N) VALUES (:I, "
                                          "%2); I = I + 1; END END")
                               .arg(values.size())
                               .arg(values.first()));
                // Leaves the lambda, not the test: the checks below still run.
                return;
            }
            for (int i = 0; i < values.size(); ++i) {
                // The values go in unquoted, so "NULL" becomes an SQL null and not a text.
                Exec(*db_, QStringLiteral("INSERT INTO COUNTS (ID, N) VALUES (%1, %2)")
                               .arg(i)
                               .arg(values[i]));
            }
        });
        QVERIFY2(error == "(no error)", qPrintable(error));
        std::unique_ptr<TDataSet> ds;
        if (query) {
            auto q = std::make_unique<TQuery>();
            q->SetDatabase(db_.get());
            q->SetSQL("SELECT ID, N FROM COUNTS ORDER BY ID");
            q->Open();
            ds = std::move(q);
        } else {
            ds = table("COUNTS", "ID");
        }
        if (total == u"refused") {
            const Failure failure = FailureOf([&] { SumField(*ds, "N"); });
            QCOMPARE(failure.className, QStringLiteral("ERangeError"));
            // The range is quoted in whole numbers, as the total of an integer field has no
            // decimals; the money total in the next test quotes its own range with four.
            QCOMPARE(failure.message, "Итог поля 'N' вне допустимого диапазона " +
                                          QStringLiteral("(от %1 до %2)")
                                              .arg(nb("-9 223 372 036 854 775 808"),
                                                   nb("9 223 372 036 854 775 807")));
            return;
        }
        const fb::ScaledNumber sum = SumField(*ds, "N");
        QCOMPARE(sum.ToString(), total);
        // Doubles are left out: cast to BIGINT, 2.5 would lose its fraction and the server's sum
        // would differ.
        if (!type.startsWith("DOUBLE")) {
            QCOMPARE(sum.ToString(),
                     Scalar(*db_, "SELECT CAST(SUM(CAST(N AS BIGINT)) AS VARCHAR(40)) FROM COUNTS")
                         .toString());
        }
    }

    // A total beyond what it holds is refused in Russian: the total stays what it was, and the
    // data set on its record.
    void totalBeyondItsRangeRefused() {
        TQuery q;
        q.SetDatabase(db_.get());
        // The two records add up to one unit beyond the largest amount, so the refusal comes at
        // the second. They are built in the query, without a table.
        q.SetSQL(
            "SELECT 1 AS N, CAST(922337203685477.5807 AS NUMERIC(18, 4)) AS AMOUNT FROM "
            "RDB$DATABASE UNION ALL SELECT 2, CAST(0.0001 AS NUMERIC(18, 4)) FROM RDB$DATABASE");
        q.Open();
        // Moves off the first record, so the check after the refusal can tell a restored position
        // from a rewound one.
        q.Next();
        QCOMPARE(q.FieldByName("N")->AsInteger(), 2);
        const Failure failure = FailureOf([&] { SumField(q, "AMOUNT"); });
        QCOMPARE(failure.className, QStringLiteral("ERangeError"));
        const QString range =
            QStringLiteral("(от %1 до %2)")
                .arg(nb("-922 337 203 685 477,5808"), nb("922 337 203 685 477,5807"));
        QCOMPARE(failure.message, "Итог поля 'AMOUNT' вне допустимого диапазона " + range);
        QCOMPARE(q.FieldByName("N")->AsInteger(), 2);

        TExactSum sum;
        sum.Add(money(kMax));
        // The integer 1 counts as 10 000 units in a money total. Without a data set there is no
        // field to name, so the message begins with the total alone.
        QCOMPARE(ErrorOf([&] { sum.Add(QVariant(1)); }), "Итог вне допустимого диапазона " + range);
        QCOMPARE(sum.Total(), fb::Currency(kMax));
        // The refused value is not counted either, so sum and count still describe the same
        // values.
        QCOMPARE(sum.Count(), 1);
        // The total can still be used after a refusal: it returns to zero, and 0,25 given as a
        // double becomes 2500 units.
        sum.Add(money(-kMax));
        sum.Add(QVariant(0.25));
        QCOMPARE(sum.Total(), fb::Currency(2500));
    }
};

QTEST_GUILESS_MAIN(TestExactMoney)
#include "tst_exactmoney.moc"
