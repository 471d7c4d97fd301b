// Account numbers: reading the two formats from the configuration, the display texts of the
// account and sub-account parts, and the wide format that sizes the account columns.
#include <QMap>
#include <QTest>

#include "ledger/AccountFormat.h"
#include "platform/core/Exceptions.h"

namespace {

using Config = QMap<QString, QVariant>;

// Builds a configuration row as a map from column name to value: the first five arguments fill the
// balance columns, the last five the OUT columns. Sizes are stored as ints, lead-zero flags as the
// strings "1" and "0".
Config config(int accSize, int subSize, bool accZero, bool subZero, const QString& delim,
              int outAccSize, int outSubSize, bool outAccZero, bool outSubZero,
              const QString& outDelim) {
    return Config{{"ACCDELIM", delim},
                  {"ACCSIZE", accSize},
                  {"SUBACCSIZE", subSize},
                  {"ACCLEADZERO", accZero ? "1" : "0"},
                  {"SUBACCLEADZERO", subZero ? "1" : "0"},
                  {"OUTACCDELIM", outDelim},
                  {"OUTACCSIZE", outAccSize},
                  {"OUTSUBACCSIZE", outSubSize},
                  {"OUTACCLEADZERO", outAccZero ? "1" : "0"},
                  {"OUTSUBACCLEADZERO", outSubZero ? "1" : "0"}};
}

void read(const Config& c) {
    // A key absent from the map gives an invalid QVariant, so a missing column looks like an empty
    // field to the reader.
    ReadAccountFormats([&](const QString& column) { return c.value(column); });
}

}  // namespace

// The macro specializes a Qt template, so it has to stay at global scope, outside the anonymous
// namespace. The alias keeps the comma of the map type from splitting the macro argument.
Q_DECLARE_METATYPE(Config)

class TestAccountFormat : public QObject {
    Q_OBJECT

private slots:
    // The formats are globals, and Qt Test calls init before each data row. Without this reset a
    // format read by an earlier row would remain, and emptyDelimiterStopsReading could not expect
    // a size of 0.
    void init() { BalanceFormat = OffBalanceFormat = WideFormat = AccountFormat(); }

    void readsBothFormats() {
        // The two classes differ in every setting, so a value taken from the other class's column
        // shows up.
        read(config(2, 2, true, false, ".", 3, 1, false, true, "/"));
        QCOMPARE(BalanceFormat.AccSize, 2);
        QCOMPARE(BalanceFormat.SubSize, 2);
        QVERIFY(BalanceFormat.AccLeadZero);
        QVERIFY(!BalanceFormat.SubLeadZero);
        QCOMPARE(BalanceFormat.Delimiter, QChar('.'));
        // The divisor is 10 to the power of the sub-account size: size 2 gives 100 here, size 1
        // gives 10 for the off-balance format below.
        QCOMPARE(BalanceFormat.Divisor, 100);
        QCOMPARE(OffBalanceFormat.AccSize, 3);
        QCOMPARE(OffBalanceFormat.Divisor, 10);
        QVERIFY(OffBalanceFormat.SubLeadZero);
        QCOMPARE(OffBalanceFormat.Delimiter, QChar('/'));
    }

    void displayTexts_data() {
        QTest::addColumn<Config>("cfg");
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("text");
        const Config zeros = config(2, 2, true, true, ".", 2, 2, true, true, ".");
        const Config plain = config(2, 2, false, false, ".", 2, 2, false, false, ".");
        // 101 / 100 = 1 with remainder 1, and each part is padded to two digits. In the next row
        // the remainder is 0, so both the delimiter and the sub-account part are dropped.
        QTest::newRow("sub-account with zeros") << zeros << 101 << "01.01";
        QTest::newRow("account with zeros") << zeros << 100 << "01";
        QTest::newRow("two-digit account") << zeros << 5100 << "51";
        QTest::newRow("sub-account of 51") << zeros << 5102 << "51.02";
        // Off-balance numbers start at 100000000, which is subtracted first: 700 / 100 = 7, padded
        // to the configured two digits.
        QTest::newRow("off-balance 007") << zeros << 100000700 << "07";
        QTest::newRow("off-balance sub-account") << zeros << 100000701 << "07.01";
        QTest::newRow("no zeros") << plain << 101 << "1.1";
        // A zero account part is written as a single 0 even with lead zeros on, while the
        // sub-account part 5 is still padded to 05.
        QTest::newRow("account part zero, zeros on") << zeros << 5 << "0.05";
        QTest::newRow("account zero") << zeros << 0 << "0";
        // The size is a minimum width, not a limit: 123400 / 100 = 1234 keeps all its digits.
        QTest::newRow("more digits than the size") << zeros << 123400 << "1234";
        QTest::newRow("last balance number") << zeros << 99999999 << "999999.99";
        // Subtracting the base leaves 0, so the text is the same as that of account 0.
        QTest::newRow("first off-balance number") << zeros << 100000000 << "0";
        // C++ division truncates toward zero: -501 / 100 = -5 with remainder -1, so both parts
        // carry a sign.
        QTest::newRow("negative") << plain << -501 << "-5.-1";
        // Size 0 gives divisor 1: the remainder is always 0, and the whole number 51 is the
        // account part, padded to three digits.
        QTest::newRow("size 0 sub-account")
            << config(3, 0, true, true, ".", 3, 0, true, true, ".") << 51 << "051";
        QTest::newRow("account size 0: plain decimal")
            << config(0, 2, true, true, ".", 2, 2, true, true, ".") << 5101 << "51.01";
        // Each class is shown with its own lead-zero flags.
        QTest::newRow("balance without zeros")
            << config(2, 2, false, false, ".", 3, 3, true, true, ".") << 101 << "1.1";
        // With three sub-account digits the divisor is 1000: 1002 splits into 1 and 2, each padded
        // to three.
        QTest::newRow("off-balance with zeros")
            << config(2, 2, false, false, ".", 3, 3, true, true, ".") << 100001002 << "001.002";
        QTest::newRow("own off-balance delimiter")
            << config(2, 2, true, true, ".", 3, 3, true, true, "-") << 100001002 << "001-002";
    }
    void displayTexts() {
        QFETCH(Config, cfg);
        QFETCH(int, account);
        QFETCH(QString, text);
        read(cfg);
        QCOMPARE(AccountText(account), text);
        QCOMPARE(AccountText(QVariant(account)), text);
    }

    void emptyFieldHasEmptyText() {
        read(config(2, 2, true, true, ".", 2, 2, true, true, "."));
        QCOMPARE(AccountText(QVariant()), QString());
        // A null int would convert to 0 and read as "0", so null has to be told apart from the
        // account number 0.
        QCOMPARE(AccountText(QVariant(QMetaType::fromType<int>())), QString());
    }

    void subAccounts_data() {
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("sub");
        QTest::newRow("51") << 5100 << false;
        QTest::newRow("51.01") << 5101 << true;
        QTest::newRow("001") << 100000100 << false;
        QTest::newRow("001.01") << 100000101 << true;
        QTest::newRow("99999999") << 99999999 << true;
    }
    void subAccounts() {
        QFETCH(int, account);
        QFETCH(bool, sub);
        read(config(2, 2, true, true, ".", 2, 2, true, true, "."));
        QCOMPARE(IsSubAccount(account), sub);
        // The class depends on the number alone, whatever sizes are configured: 99999999 is the
        // last balance number.
        QCOMPARE(IsOffBalance(account), account >= 100000000);
    }

    // The sub-account part of an off-balance number is counted with the off-balance divisor.
    void subAccountsOfOwnSizes_data() {
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("sub");
        QTest::newRow("5100 is an account") << 5100 << false;
        QTest::newRow("5110 is a sub-account") << 5110 << true;
        QTest::newRow("001 is an account") << 100001000 << false;
        QTest::newRow("001.010") << 100001010 << true;
        // 10100 % 1000 = 100, so there is a sub-account part. The balance divisor would give 10100
        // % 100 = 0 and take it for an account.
        QTest::newRow("010.100 ends in 00 and is still a sub-account") << 100010100 << true;
    }
    void subAccountsOfOwnSizes() {
        QFETCH(int, account);
        QFETCH(bool, sub);
        read(config(2, 2, true, true, ".", 3, 3, true, true, "."));
        QCOMPARE(IsSubAccount(account), sub);
        // Ties the two functions together: the delimiter appears in the text exactly when the
        // number has a sub-account part.
        QCOMPARE(AccountText(account).contains('.'), sub);
    }

    void partTexts() {
        read(config(2, 3, true, true, ".", 2, 2, false, false, "."));
        // Sub-account size 3 gives divisor 1000, so 51007 splits into 51 and 7, and 7 is padded to
        // 007.
        QCOMPARE(AccountPartText(51007), QString("51"));
        QCOMPARE(SubAccountPartText(51007), QString("007"));
        // A zero part is a single 0 here too, not 000. AccountText would leave the part out
        // altogether.
        QCOMPARE(SubAccountPartText(51000), QString("0"));
    }

    void wideFormat_data() {
        QTest::addColumn<Config>("cfg");
        QTest::addColumn<bool>("offBalance");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("off-balance wider")
            << config(2, 2, true, true, ".", 3, 3, true, true, ".") << true << 9;
        QTest::newRow("balance wider")
            << config(3, 3, true, true, ".", 2, 2, true, true, ".") << false << 9;
        // 3 + 1 and 2 + 2 both make 4 digits. The sizes and delimiters differ, so the comparison
        // can tell which format was taken.
        QTest::newRow("tie takes off-balance")
            << config(3, 1, true, true, ".", 2, 2, true, true, "-") << true << 7;
    }
    void wideFormat() {
        QFETCH(Config, cfg);
        QFETCH(bool, offBalance);
        QFETCH(int, columnWidth);
        read(cfg);
        // The choice is made from the two formats just read, so it has to follow read().
        ChooseWideFormat();
        QCOMPARE(WideFormat, offBalance ? OffBalanceFormat : BalanceFormat);
        QCOMPARE(WideFormat.AccSize + WideFormat.SubSize + 3, columnWidth);
    }

    void emptyDelimiterStopsReading_data() {
        QTest::addColumn<QString>("balanceDelim");
        QTest::addColumn<QString>("offDelim");
        QTest::addColumn<bool>("balanceRead");
        QTest::newRow("balance delimiter empty") << ""
                                                 << "." << false;
        QTest::newRow("off-balance delimiter empty") << "."
                                                     << "" << true;
    }
    void emptyDelimiterStopsReading() {
        QFETCH(QString, balanceDelim);
        QFETCH(QString, offDelim);
        QFETCH(bool, balanceRead);
        try {
            read(config(2, 2, true, true, balanceDelim, 3, 3, true, true, offDelim));
            QFAIL("an empty delimiter was accepted");
        } catch (const ERangeError& e) {
            QCOMPARE(e.message(), QString("Ошибка выхода за границы (Range check)"));
        }
        // The balance format is read first and stays filled if the off-balance delimiter then
        // fails. A class whose own delimiter is empty keeps its size of 0.
        QCOMPARE(BalanceFormat.AccSize, balanceRead ? 2 : 0);
        QCOMPARE(OffBalanceFormat.AccSize, 0);
    }

    // The first letter gives the division type and the second the side. A code is translated only
    // if it has exactly two letters and both are known; otherwise it comes back unchanged.
    void kindTexts_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("balance, active") << "BA"
                                         << "Балансовый, активный";
        QTest::newRow("balance, passive") << "BP"
                                          << "Балансовый, пассивный";
        QTest::newRow("balance, either side") << "B_"
                                              << "Балансовый, активно-пассивный";
        QTest::newRow("off-balance, active") << "OA"
                                             << "Забалансовый, активный";
        QTest::newRow("unknown division type") << "XA"
                                               << "XA";
        QTest::newRow("unknown side") << "BZ"
                                      << "BZ";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("too long") << "BAA"
                                  << "BAA";
    }
    void kindTexts() {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(AccountKindText(code), text);
    }

    void emptySizeIsAConversionError() {
        Config c = config(2, 2, true, true, ".", 2, 2, true, true, ".");
        // An invalid value stands for an empty field. It must raise an error naming the column,
        // not pass as size 0, which is a legal setting.
        c["SUBACCSIZE"] = QVariant();
        try {
            read(c);
            QFAIL("an empty size was accepted");
        } catch (const EConvertError& e) {
            QVERIFY(e.message().contains("SUBACCSIZE"));
            QVERIFY(e.message().contains("не является целым числом"));
        }
    }
};

QTEST_MAIN(TestAccountFormat)
#include "tst_accountformat.moc"
