/*
 * Checks the helpers that turn numbers, names, captions and paths into text, and those that work
 * on dialogs, MDI windows, group boxes, the status hint, version blocks and cell images. The text
 * helpers run through tables, where a _data slot supplies the rows and the slot of the same name
 * without the suffix compares one row at a time. Dialogs and message boxes are answered by
 * responders set through DialogSeam, so no user is needed. Responders, hint, hint handler and
 * title are shared by the whole program, so cleanup resets them after each test. Errors are
 * compared as text made by errorOf.
 */
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Utils.h"
#include "platform/core/Exceptions.h"
#include "platform/resources/ImageList.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// "ERangeError: <message>" for a range error, else what happened instead.
QString errorOf(const std::function<void()>& action) {
    // Folds the outcome into one string, so a single comparison checks the class, the message and
    // the fact that something was thrown. An action that returns normally gives "no exception",
    // which matches no expected error.
    try {
        action();
    } catch (const Exception& e) {
        return QString::fromLatin1(e.className()) + QStringLiteral(": ") + e.message();
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
    return QStringLiteral("no exception");
}

// The order counts: versionInfoOfProgram compares the whole list, so a missing, extra or misplaced
// key fails.
const QStringList kAllVersionKeys{"CompanyName",      "FileDescription", "FileVersion",
                                  "InternalName",     "LegalCopyright",  "LegalTrademarks",
                                  "OriginalFilename", "ProductName",     "ProductVersion",
                                  "Comments",         "E-Mail",          "HomePage"};

QStringList keysOf(const QStringList& list) {
    QStringList keys;
    for (const QString& line : list) {
        // Cuts at the first "=", so a value may hold further ones. A line without any comes back
        // whole and would show up as a wrong key.
        keys << line.section(QLatin1Char('='), 0, 0);
    }
    return keys;
}

}  // namespace

class TestUtils : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void pluralForm_data();
    void pluralForm();

    void numberToWords_data();
    void numberToWords();
    void numberToWordsOutOfRange_data();
    void numberToWordsOutOfRange();

    void amountToWords_data();
    void amountToWords();
    void amountToWordsOutOfRange_data();
    void amountToWordsOutOfRange();

    void genders_data();
    void genders();
    void newWordUnknownGender();

    void expandEscapes_data();
    void expandEscapes();
    void shortPersonName_data();
    void shortPersonName();
    void setCaptionSuffix_data();
    void setCaptionSuffix();
    void addTrailingBackslash_data();
    void addTrailingBackslash();

    void showModalAndFree();
    void showModalAndFreeWhenResponderThrows();
    void findMDIChild();
    void appMessageBox();
    void confirmDiscardChanges_data();
    void confirmDiscardChanges();
    void enableGroupControls();
    void showStatusHint();

    void versionInfoOfProgram();
    void versionInfoOfOtherFiles();
    void versionInfoOfResourceLibrary();

    void drawCellImage_data();
    void drawCellImage();
};

// Runs after each test function and each data row, also after a failed one. The responders and the
// hint handler capture locals of the test by reference, so leaving one installed would let a later
// test call into variables that are gone.
void TestUtils::cleanup() {
    DialogSeam::SetModalResponder({});
    DialogSeam::SetMessageBoxResponder({});
    Application::SetHintHandler({});
    Application::SetHint({});
    Application::SetTitle({});
}

void TestUtils::pluralForm_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<int>("form");
    // Form 0 is for counts that end in 1 but not in 11: 121 ends in 21 and belongs here, 111 does
    // not.
    for (qint64 n : {1, 21, 101, 121, 1001}) {
        QTest::addRow("%lld", n) << n << 0;
    }
    // Form 1 is for a last digit of 2 to 4, unless the last two digits are 12 to 14.
    for (qint64 n : {2, 3, 4, 22, 34}) {
        QTest::addRow("%lld", n) << n << 1;
    }
    // Form 2 takes the rest: last digits 0 and 5 to 9, and the whole range 11 to 14. So 112 goes
    // by its last two digits, 12, and not by the final 2.
    for (qint64 n : {0, 5, 6, 9, 10, 11, 12, 13, 14, 15, 19, 20, 25, 111, 112, 114}) {
        QTest::addRow("%lld", n) << n << 2;
    }
    // Negative counts take the form of their absolute value.
    QTest::newRow("-1") << qint64(-1) << 0;
    QTest::newRow("-22") << qint64(-22) << 1;
    QTest::newRow("-11") << qint64(-11) << 2;
    QTest::newRow("-113") << qint64(-113) << 2;
    // The absolute value of this number does not fit in qint64, so plain negation would overflow.
    // The digits end in 08, which gives form 2.
    QTest::newRow("min") << std::numeric_limits<qint64>::min() << 2;  // ...808
    QTest::newRow("max") << std::numeric_limits<qint64>::max() << 2;  // ...807
}

void TestUtils::pluralForm() {
    QFETCH(qint64, n);
    QFETCH(int, form);
    QCOMPARE(PluralForm(n), form);
}

// The expected words keep the trailing space that follows each word, and only the first word is
// capitalised. Gender goes in as int, the type of its column.
void TestUtils::numberToWords_data() {
    QTest::addColumn<int>("gender");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("words");
    QTest::newRow("1") << int(genderM) << 1.0 << "Один ";
    QTest::newRow("2") << int(genderM) << 2.0 << "Два ";
    QTest::newRow("21") << int(genderM) << 21.0 << "Двадцать один ";
    QTest::newRow("40") << int(genderM) << 40.0 << "Сорок ";
    QTest::newRow("110") << int(genderM) << 110.0 << "Сто десять ";
    // The thousands are feminine whatever gender is asked for: "Одна" here and "Две" below, though
    // the rows pass genderM. Millions and higher are masculine.
    QTest::newRow("1000") << int(genderM) << 1000.0 << "Одна тысяча ";
    QTest::newRow("2000") << int(genderM) << 2000.0 << "Две тысячи ";
    QTest::newRow("5000") << int(genderM) << 5000.0 << "Пять тысяч ";
    QTest::newRow("11000") << int(genderM) << 11000.0 << "Одиннадцать тысяч ";
    QTest::newRow("21000") << int(genderM) << 21000.0 << "Двадцать одна тысяча ";
    QTest::newRow("100000") << int(genderM) << 100000.0 << "Сто тысяч ";
    // The form of the group's name follows the last two digits of the group: 112 ends in 12 and
    // takes "тысяч", while 21 above takes "тысяча".
    QTest::newRow("112000") << int(genderM) << 112000.0 << "Сто двенадцать тысяч ";
    QTest::newRow("1000000") << int(genderM) << 1000000.0 << "Один миллион ";
    QTest::newRow("1000001") << int(genderM) << 1000001.0 << "Один миллион один ";
    // Both rules in one number: a masculine one before the million and a feminine one before the
    // thousand.
    QTest::newRow("1001000") << int(genderM) << 1001000.0 << "Один миллион одна тысяча ";
    QTest::newRow("3000000") << int(genderM) << 3000000.0 << "Три миллиона ";
    QTest::newRow("1234567") << int(genderM) << 1234567.0
                             << "Один миллион двести тридцать четыре тысячи пятьсот шестьдесят "
                                "семь ";
    QTest::newRow("1000000000") << int(genderM) << 1e9 << "Один миллиард ";
    QTest::newRow("2000000000000") << int(genderM) << 2e12 << "Два триллиона ";
    QTest::newRow("1002003004005")
        << int(genderM) << 1002003004005.0
        << "Один триллион два миллиарда три миллиона четыре тысячи пять ";
    // The largest number accepted, 10^15 - 1. A double still holds it exactly, as whole numbers
    // are exact up to 2^53, about 9 * 10^15.
    QTest::newRow("max") << int(genderM) << 999999999999999.0
                         << "Девятьсот девяносто девять триллионов девятьсот девяносто девять "
                            "миллиардов девятьсот девяносто девять миллионов девятьсот девяносто "
                            "девять тысяч девятьсот девяносто девять ";
    QTest::newRow("F 1") << int(genderF) << 1.0 << "Одна ";
    QTest::newRow("F 2") << int(genderF) << 2.0 << "Две ";
    QTest::newRow("F 5") << int(genderF) << 5.0 << "Пять ";
    // Here the requested gender reaches the last group too, so both twos are feminine. With
    // genderM the final one would be "два".
    QTest::newRow("F 2002") << int(genderF) << 2002.0 << "Две тысячи две ";
    QTest::newRow("N 1") << int(genderN) << 1.0 << "Одно ";
    QTest::newRow("N 2") << int(genderN) << 2.0 << "Два ";
    QTest::newRow("P 1") << int(genderP) << 1.0 << "Одни ";
    // The plural gender uses collective numerals, "Двое" and "Четверо", for nouns that have no
    // singular.
    QTest::newRow("P 2") << int(genderP) << 2.0 << "Двое ";
    QTest::newRow("P 4") << int(genderP) << 4.0 << "Четверо ";
    // The collective form belongs to the last group only; the thousands keep their feminine "Две".
    QTest::newRow("P 2000") << int(genderP) << 2000.0 << "Две тысячи ";
    // Zero is written in capitals, also when only a fraction is left after truncation, as in the
    // next row.
    QTest::newRow("zero") << int(genderM) << 0.0 << "НОЛЬ ";
    QTest::newRow("fraction only") << int(genderM) << 0.99 << "НОЛЬ ";
    QTest::newRow("truncated, not rounded") << int(genderM) << 12.7 << "Двенадцать ";
    // The sign is dropped without a word, so a caller that needs it has to show it itself.
    QTest::newRow("negative") << int(genderM) << -5.0 << "Пять ";
    QTest::newRow("negative fraction") << int(genderM) << -0.5 << "НОЛЬ ";
}

void TestUtils::numberToWords() {
    QFETCH(int, gender);
    QFETCH(double, value);
    QFETCH(QString, words);
    QCOMPARE(NumberToWords(gender, value), words);
}

void TestUtils::numberToWordsOutOfRange_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error");
    // The first value past the accepted maximum; the limit is the same on the negative side.
    QTest::newRow("10^15") << 1e15
                           << "ERangeError: Число 1000000000000000 вне допустимого диапазона";
    QTest::newRow("-10^15") << -1e15
                            << "ERangeError: Число -1000000000000000 вне допустимого диапазона";
    // The number is printed with all its digits, not with an exponent.
    QTest::newRow("10^20") << 1e20
                           << "ERangeError: Число 100000000000000000000 вне допустимого диапазона";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity()
                              << "ERangeError: Число inf вне допустимого диапазона";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN()
                         << "ERangeError: Число nan вне допустимого диапазона";
}

void TestUtils::numberToWordsOutOfRange() {
    QFETCH(double, value);
    QFETCH(QString, error);
    QCOMPARE(errorOf([&] { NumberToWords(genderM, value); }), error);
}

// Units and subunits are lists of three forms, in the order of PluralForm's results: 0, 1, 2. The
// whole part is written in words, the subunits in digits.
void TestUtils::amountToWords_data() {
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("subunits");
    QTest::addColumn<int>("gender");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");
    const QStringList r = RoubleForms();
    const QStringList k = KopeckForms();
    const int m = genderM;
    QTest::newRow("1234.56") << r << k << m << 2 << 1234.56
                             << "Одна тысяча двести тридцать четыре рубля 56 копеек";
    // Subunits are padded with zeros to the number of decimals, and their noun follows the number:
    // 01 gives "копейка".
    QTest::newRow("21.01") << r << k << m << 2 << 21.01 << "Двадцать один рубль 01 копейка";
    QTest::newRow("0.50") << r << k << m << 2 << 0.50 << "НОЛЬ рублей 50 копеек";
    QTest::newRow("3.00") << r << k << m << 2 << 3.00 << "Три рубля 00 копеек";
    QTest::newRow("5.00") << r << k << m << 2 << 5.00 << "Пять рублей 00 копеек";
    QTest::newRow("1000.01") << r << k << m << 2 << 1000.01 << "Одна тысяча рублей 01 копейка";
    QTest::newRow("0.22") << r << k << m << 2 << 0.22 << "НОЛЬ рублей 22 копейки";
    // Rounding comes before the split into units and subunits: 0.999 becomes 1.00, so the rouble
    // count rises to one. Splitting first would leave 100 kopecks.
    QTest::newRow("0.999 carries") << r << k << m << 2 << 0.999 << "Один рубль 00 копеек";
    // In binary 1.15 * 100 comes out just under 115, so cutting off the fraction would give 14
    // kopecks.
    QTest::newRow("1.15") << r << k << m << 2 << 1.15 << "Один рубль 15 копеек";
    QTest::newRow("2.675") << r << k << m << 2 << 2.675 << "Два рубля 68 копеек";
    // The stored double lies slightly below 1.005, and 1.005 * 100 is just under 100.5, so simple
    // rounding of the product would give 00. The expected 01 follows the decimal number as
    // written.
    QTest::newRow("1.005") << r << k << m << 2 << 1.005 << "Один рубль 01 копейка";
    // 0.125 is exact in binary, so this is a true tie: halves go away from zero, to 13, where
    // rounding to even would give 12.
    QTest::newRow("0.125") << r << k << m << 2 << 0.125 << "НОЛЬ рублей 13 копеек";
    QTest::newRow("100.10") << r << k << m << 2 << 100.10 << "Сто рублей 10 копеек";
    QTest::newRow("0.1+0.2") << r << k << m << 2 << 0.1 + 0.2 << "НОЛЬ рублей 30 копеек";
    QTest::newRow("int32 max")
        << r << k << m << 2 << 2147483647.99
        << "Два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот "
           "сорок семь рублей 99 копеек";
    // The negative limit reaches one further than the positive one, as in a 32-bit integer:
    // 2147483648 roubles are accepted only with a minus.
    QTest::newRow("int32 min")
        << r << k << m << 2 << -2147483648.0
        << "Два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот "
           "сорок восемь рублей 00 копеек";
    // The words carry no sign, so the minus appears before the kopecks.
    QTest::newRow("negative") << r << k << m << 2 << -1234.56
                              << "Одна тысяча двести тридцать четыре рубля -56 копеек";
    QTest::newRow("negative kopecks") << r << k << m << 2 << -0.05 << "НОЛЬ рублей -05 копеек";
    // With zero kopecks the minus is not shown at all: -21.0 reads just like 21.0.
    QTest::newRow("negative whole") << r << k << m << 2 << -21.0 << "Двадцать один рубль 00 копеек";
    // With no decimals the subunits are left out completely, number and noun, and no space trails.
    QTest::newRow("0 decimals") << r << k << m << 0 << 5.0 << "Пять рублей";
    QTest::newRow("0 decimals rounds up") << r << k << m << 0 << 2.5 << "Три рубля";
    QTest::newRow("0 decimals rounds down") << r << k << m << 0 << 21.4 << "Двадцать один рубль";
    QTest::newRow("0 decimals negative") << r << k << m << 0 << -1.0 << "Один рубль";
    // The noun follows the whole three-digit number: 345 ends in 5, hence "копеек".
    QTest::newRow("3 decimals") << r << k << m << 3 << 12.345 << "Двенадцать рублей 345 копеек";
    QTest::newRow("3 decimals padded") << r << k << m << 3 << 1.5 << "Один рубль 500 копеек";
    QTest::newRow("dollars") << DollarForms() << CentForms() << m << 2 << 2.01
                             << "Два dollars 01 cent";
    // The gender applies to the unit's words only: 21 gives "одна тонна". The remaining 0.005
    // becomes 005 and takes the third form.
    QTest::newRow("feminine unit")
        << QStringList{"тонна", "тонны", "тонн"}
        << QStringList{"килограмм", "килограмма", "килограммов"} << int(genderF) << 3 << 21.005
        << "Двадцать одна тонна 005 килограммов";
}

void TestUtils::amountToWords() {
    QFETCH(QStringList, units);
    QFETCH(QStringList, subunits);
    QFETCH(int, gender);
    QFETCH(int, decimals);
    QFETCH(double, amount);
    QFETCH(QString, words);
    QCOMPARE(AmountToWords(units, subunits, gender, decimals, amount), words);
}

void TestUtils::amountToWordsOutOfRange_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("error");
    QTest::newRow("2^31") << 2 << 2147483648.0
                          << "ERangeError: Число 2147483648 вне допустимого диапазона";
    // The amount itself is below the limit, but it rounds to 2147483648.00. The check therefore
    // has to follow the rounding, while the message shows the amount as it was passed.
    QTest::newRow("rounds to 2^31")
        << 2 << 2147483647.995 << "ERangeError: Число 2147483647.995 вне допустимого диапазона";
    QTest::newRow("-2^31-1") << 2 << -2147483649.0
                             << "ERangeError: Число -2147483649 вне допустимого диапазона";
    QTest::newRow("10^15") << 0 << 1e15
                           << "ERangeError: Число 1000000000000000 вне допустимого диапазона";
    QTest::newRow("nan") << 2 << std::numeric_limits<double>::quiet_NaN()
                         << "ERangeError: Число nan вне допустимого диапазона";
    // The amount is harmless here, so the error can only come from the number of decimals, and its
    // text says so.
    QTest::newRow("decimals -1")
        << -1 << 1.0 << "ERangeError: Число знаков после запятой -1 вне допустимого диапазона";
    QTest::newRow("decimals 10")
        << 10 << 1.0 << "ERangeError: Число знаков после запятой 10 вне допустимого диапазона";
}

void TestUtils::amountToWordsOutOfRange() {
    QFETCH(int, decimals);
    QFETCH(double, amount);
    QFETCH(QString, error);
    QCOMPARE(
        errorOf([&] { AmountToWords(RoubleForms(), KopeckForms(), genderM, decimals, amount); }),
        error);
}

void TestUtils::genders_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("gender");
    QTest::addColumn<QString>("newWord");
    QTest::newRow("N") << "N" << int(genderN) << "Новое";
    QTest::newRow("M") << "M" << int(genderM) << "Новый";
    QTest::newRow("F") << "F" << int(genderF) << "Новая";
    QTest::newRow("P") << "P" << int(genderP) << "Новые";
    // Only a single capital letter is recognised; anything else gives -1 and no exception.
    QTest::newRow("empty") << "" << -1 << "";
    QTest::newRow("lower case") << "m" << -1 << "";
    QTest::newRow("other letter") << "X" << -1 << "";
    QTest::newRow("two letters") << "NM" << -1 << "";
}

void TestUtils::genders() {
    QFETCH(QString, letter);
    QFETCH(int, gender);
    QFETCH(QString, newWord);
    QCOMPARE(GenderFromLetter(letter), gender);
    // NewWord throws for -1, as newWordUnknownGender shows, so it is asked only about letters that
    // were recognised.
    if (gender >= 0) {
        QCOMPARE(NewWord(gender), newWord);
    }
}

void TestUtils::newWordUnknownGender() {
    QCOMPARE(errorOf([] { NewWord(4); }), QStringLiteral("ERangeError: Неизвестный род 4"));
    QCOMPARE(errorOf([] { NewWord(-1); }), QStringLiteral("ERangeError: Неизвестный род -1"));
}

void TestUtils::expandEscapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("plain") << "Текст"
                           << "Текст";
    QTest::newRow("empty") << ""
                           << "";
    // The C++ literals double each backslash: the input here is a, two backslashes, b, and the
    // result holds one.
    QTest::newRow("backslash") << "a\\\\b"
                               << "a\\b";
    // A new line becomes CR LF, while \r below stays a single CR.
    QTest::newRow("new line") << "a\\nb"
                              << "a\r\nb";
    QTest::newRow("carriage return") << "a\\rb"
                                     << "a\rb";
    QTest::newRow("tab") << "a\\tb"
                         << "a\tb";
    QTest::newRow("escaped backslash before n") << "\\\\n"
                                                << "\\n";
    QTest::newRow("backslash then new line") << "\\\\\\n"
                                             << "\\\r\n";
    QTest::newRow("code") << "\\65"
                          << "A";
    QTest::newRow("codes in a row") << "\\65\\66"
                                    << "AB";
    // All the digits that follow belong to the code: 1041 is U+0411, the letter Б, and the y ends
    // the number.
    QTest::newRow("all digits") << "x\\1041y"
                                << "xБy";
    // A leading zero does not make the code octal: 065 is decimal 65, the letter A.
    QTest::newRow("leading zero") << "\\065"
                                  << "A";
    // 128512 is U+1F600, above 65535, so the result takes two QChars, a surrogate pair.
    QTest::newRow("beyond BMP") << "\\128512" << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("code 0 kept") << "a\\0b"
                                 << "a\\0b";
    // 55296 is 0xD800, the first surrogate, which is no character by itself, so the escape stays
    // as typed.
    QTest::newRow("surrogate kept") << "\\55296"
                                    << "\\55296";
    // 1114112 is 0x110000, one past the last Unicode code point.
    QTest::newRow("beyond Unicode kept") << "\\1114112x"
                                         << "\\1114112x";
    // Twenty digits do not fit in 64 bits. The overflow must leave the text unchanged and not wrap
    // round to some valid code.
    QTest::newRow("huge kept") << "\\99999999999999999999"
                               << "\\99999999999999999999";
    // Escapes are case-sensitive: \N is unknown and is kept together with its backslash.
    QTest::newRow("unknown escape") << "\\q\\N"
                                    << "\\q\\N";
    QTest::newRow("trailing backslash") << "ab\\"
                                        << "ab\\";
    QTest::newRow("only backslash") << "\\"
                                    << "\\";
}

void TestUtils::expandEscapes() {
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    QCOMPARE(ExpandEscapes(text), expanded);
}

void TestUtils::shortPersonName_data() {
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("shortName");
    // The initials are turned into capitals whatever the input; the surname is copied as it is.
    QTest::newRow("three words") << "Иванов иван петрович"
                                 << "Иванов И. П.";
    QTest::newRow("two words") << "Петров пётр"
                               << "Петров П.";
    QTest::newRow("one word") << "Сидоров"
                              << "Сидоров";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    // Runs of blanks count as one separator and the outer ones are ignored, so no empty word can
    // become an initial.
    QTest::newRow("runs of blanks") << "  Иванов   иван  петрович "
                                    << "Иванов И. П.";
    QTest::newRow("fourth word ignored") << "Иванов Иван Петрович Лишний"
                                         << "Иванов И. П.";
}

void TestUtils::shortPersonName() {
    QFETCH(QString, fullName);
    QFETCH(QString, shortName);
    QCOMPARE(ShortPersonName(fullName), shortName);
}

void TestUtils::setCaptionSuffix_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("result");
    // An empty suffix removes the separator as well, so no dangling " - " is left.
    QTest::newRow("remove") << "Документы - старый"
                            << " - "
                            << ""
                            << "Документы";
    QTest::newRow("replace") << "Документы - старый"
                             << " - "
                             << "новый"
                             << "Документы - новый";
    QTest::newRow("add") << "Документы"
                         << " - "
                         << "новый"
                         << "Документы - новый";
    QTest::newRow("none to remove") << "Документы"
                                    << " - "
                                    << ""
                                    << "Документы";
    // The caption is cut at the first separator, not the last: "А - Б - В" keeps only "А" before
    // the new suffix is added.
    QTest::newRow("first separator") << "А - Б - В"
                                     << " - "
                                     << "Г"
                                     << "А - Г";
    // The opening bracket belongs to the separator, so the suffix has to bring the closing one.
    QTest::newRow("bracket replace") << "Журнал [Правка]"
                                     << " ["
                                     << "Просмотр]"
                                     << "Журнал [Просмотр]";
    QTest::newRow("bracket add") << "Журнал"
                                 << " ["
                                 << "Просмотр]"
                                 << "Журнал [Просмотр]";
}

void TestUtils::setCaptionSuffix() {
    QFETCH(QString, caption);
    QFETCH(QString, separator);
    QFETCH(QString, suffix);
    QFETCH(QString, result);
    QCOMPARE(SetCaptionSuffix(caption, separator, suffix), result);
}

void TestUtils::addTrailingBackslash_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    // An empty path stays empty; with a slash added it would mean the root folder.
    QTest::newRow("empty") << ""
                           << "";
    // What is added is a forward slash, in spite of the function's name.
    QTest::newRow("folder") << "/tmp/vesk"
                            << "/tmp/vesk/";
    QTest::newRow("relative") << "data"
                              << "data/";
    QTest::newRow("has slash") << "/tmp/vesk/"
                               << "/tmp/vesk/";
    QTest::newRow("root") << "/"
                          << "/";
    // A path that already ends in a backslash counts as finished and gets no second mark.
    QTest::newRow("has backslash") << "C:\\data\\"
                                   << "C:\\data\\";
    QTest::newRow("drive") << "C:"
                           << "C:/";  // a drive only on Windows
}

void TestUtils::addTrailingBackslash() {
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(AddTrailingBackslash(path), result);
}

void TestUtils::showModalAndFree() {
    // QPointer turns null when its object is destroyed, so it can show that the dialog was freed
    // without touching the freed memory.
    QPointer<QDialog> dialog = new QDialog;
    dialog->setObjectName("dlgTest");
    QString seen;
    DialogSeam::SetModalResponder([&](QDialog& d) {
        seen = d.objectName();
        return int(mrOk);
    });
    QCOMPARE(ShowModalAndFree(dialog), int(mrOk));
    QCOMPARE(seen, QStringLiteral("dlgTest"));
    QVERIFY(dialog.isNull());

    QPointer<QDialog> second = new QDialog;
    DialogSeam::SetModalResponder([](QDialog&) { return int(mrCancel); });
    QCOMPARE(ShowModalAndFree(second), int(mrCancel));
    QVERIFY(second.isNull());

    // The responder still installed would answer mrCancel, so mrNone shows that its answer plays
    // no part when there is no dialog.
    QCOMPARE(ShowModalAndFree(nullptr), int(mrNone));
}

void TestUtils::showModalAndFreeWhenResponderThrows() {
    QPointer<QDialog> dialog = new QDialog;
    // The return type must be spelled out: a lambda that only throws would be deduced as void and
    // would not fit a responder that returns int.
    DialogSeam::SetModalResponder(
        [](QDialog&) -> int { throw EConvertError(QStringLiteral("Неверная дата")); });
    QCOMPARE(errorOf([&] { ShowModalAndFree(dialog); }),
             QStringLiteral("EConvertError: Неверная дата"));
    // The exception reaches the caller unchanged, and the dialog is freed all the same.
    QVERIFY(dialog.isNull());
}

void TestUtils::findMDIChild() {
    QMainWindow window;
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    // This name sits on the widget inside the sub-window, whereas the journal below carries its
    // name on the sub-window itself. The search has to find both.
    auto* accounts = new QWidget;
    accounts->setObjectName("FormListAcc");
    area->addSubWindow(accounts);
    auto* russian = new QWidget;
    russian->setObjectName("ФормаСчетов");
    area->addSubWindow(russian);
    QMdiSubWindow* journal = area->addSubWindow(new QWidget);
    journal->setObjectName("FormJournal");

    QVERIFY(FindMDIChild(&window, "formlistacc"));
    QVERIFY(FindMDIChild(&window, "FORMLISTACC"));
    QVERIFY(!FindMDIChild(&window, "FormListDoc"));
    // Ignoring case must work for Cyrillic too, not just for ASCII letters.
    QVERIFY(FindMDIChild(&window, "формасчетов"));
    QVERIFY(FindMDIChild(&window, "formjournal"));
    QVERIFY(!FindMDIChild(&window, ""));  // the sub-windows themselves have no names
    QVERIFY(!FindMDIChild(nullptr, "FormListAcc"));

    // A central widget that is not an MDI area and contains none gives no match.
    QMainWindow plain;
    plain.setCentralWidget(new QWidget);
    QVERIFY(!FindMDIChild(&plain, "FormListAcc"));

    // An MDI area inside the central widget is found too.
    QMainWindow nested;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* inner = new QMdiArea;
    layout->addWidget(inner);
    nested.setCentralWidget(central);
    auto* documents = new QWidget;
    documents->setObjectName("FormListDoc");
    inner->addSubWindow(documents);
    QVERIFY(FindMDIChild(&nested, "formlistdoc"));
    QVERIFY(!FindMDIChild(&nested, "formlistacc"));
}

void TestUtils::appMessageBox() {
    Application::SetTitle("Синтетический учет");
    QList<DialogSeam::MessageBoxRequest> requests;
    // Keeps a copy of each request, so the text, caption and flags can be checked after the call.
    DialogSeam::SetMessageBoxResponder([&](const DialogSeam::MessageBoxRequest& request) {
        requests << request;
        return int(IDNO);
    });
    QCOMPARE(AppMessageBox("Удалить запись?", MB_YESNO | MB_ICONQUESTION), int(IDNO));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].text, QStringLiteral("Удалить запись?"));
    // The caller passes no caption; the box takes the application's title, which this test sets
    // first.
    QCOMPARE(requests[0].caption, QStringLiteral("Синтетический учет"));
    QCOMPARE(requests[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
}

void TestUtils::confirmDiscardChanges_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("OK") << int(IDOK) << true;
    QTest::newRow("Cancel") << int(IDCANCEL) << false;
    // Only IDOK confirms. Even a Yes counts as a refusal, so an unexpected answer does not discard
    // the user's changes.
    QTest::newRow("Yes") << int(IDYES) << false;
    QTest::newRow("closed") << int(mrNone) << false;
}

void TestUtils::confirmDiscardChanges() {
    QFETCH(int, answer);
    QFETCH(bool, confirmed);
    QList<DialogSeam::MessageBoxRequest> requests;
    DialogSeam::SetMessageBoxResponder([&](const DialogSeam::MessageBoxRequest& request) {
        requests << request;
        return answer;
    });
    QCOMPARE(ConfirmDiscardChanges("Счет"), confirmed);
    QCOMPARE(requests.size(), 1);
    // The two sentences are joined by CR LF. The extra parentheses keep the macro from taking the
    // commas in the braces for its own.
    QCOMPARE(requests[0].text.split("\r\n"),
             (QStringList{"Данные в форме были изменены.",
                          "При нажатии кнопки OK изменения будут потеряны."}));
    QCOMPARE(requests[0].caption, QStringLiteral("Счет"));
    QCOMPARE(requests[0].flags, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
}

void TestUtils::enableGroupControls() {
    QGroupBox box;
    auto* edit = new QLineEdit(&box);
    auto* button = new QToolButton(&box);
    auto* label = new QLabel("Счет", &box);
    auto* panel = new QWidget(&box);
    auto* nestedEdit = new QLineEdit(panel);
    // Each widget is disabled by its own call, so Qt marks it as explicitly disabled. Enabling the
    // panel alone will then not enable the edit inside it.
    for (QWidget* w : std::initializer_list<QWidget*>{edit, button, label, panel, nestedEdit}) {
        w->setEnabled(false);
    }

    EnableGroupControls(&box, true);
    QVERIFY(edit->isEnabled());
    QVERIFY(button->isEnabled());
    QVERIFY(panel->isEnabled());
    // Labels are passed over in both directions: this one stays disabled here and stays enabled
    // further down.
    QVERIFY(!label->isEnabled());
    QVERIFY(!nestedEdit->isEnabled());  // a grandchild keeps its own state
    // The box itself is not touched, only its direct children.
    QVERIFY(box.isEnabled());

    label->setEnabled(true);
    nestedEdit->setEnabled(true);
    EnableGroupControls(&box, false);
    QVERIFY(!edit->isEnabled());
    QVERIFY(!button->isEnabled());
    QVERIFY(!panel->isEnabled());
    QVERIFY(label->isEnabled());
    // Disabled only through the panel, not by a state of its own.
    QVERIFY(!nestedEdit->testAttribute(Qt::WA_ForceDisabled));
    QVERIFY(box.isEnabled());
    // The edit was disabled only by its parent, so enabling the panel brings it back without a
    // call of its own.
    EnableGroupControls(&box, true);
    QVERIFY(nestedEdit->isEnabled());

    EnableGroupControls(nullptr, true);  // nothing to do, no crash
}

void TestUtils::showStatusHint() {
    Application::SetHint("Старая подсказка");
    // No handler is installed at this point, as cleanup removes it after each test. Without one
    // the hint is not even stored.
    ShowStatusHint("Новая подсказка");
    QCOMPARE(Application::Hint(), QStringLiteral("Старая подсказка"));

    QStringList shown;
    Application::SetHintHandler([&] { shown << Application::Hint(); });
    ShowStatusHint("Новая подсказка");
    QCOMPARE(Application::Hint(), QStringLiteral("Новая подсказка"));
    // The handler reads the hint back and already gets the new text, so the hint is set before the
    // handler is called. The single entry shows one call.
    QCOMPARE(shown, QStringList{"Новая подсказка"});
}

void TestUtils::versionInfoOfProgram() {
    // The stray entry must disappear: the list is replaced, not added to.
    QStringList list{"junk=1"};
    ReadVersionInfo(&list);
    QCOMPARE(keysOf(list), kAllVersionKeys);
    QCOMPARE(VersionValue(list, "FileDescription"), QStringLiteral("Синтетический учет"));
    QCOMPARE(VersionValue(list, "FileVersion"), QStringLiteral("1.1.0.16"));
    // Keys are looked up without regard to case.
    QCOMPARE(VersionValue(list, "fileversion"), QStringLiteral("1.1.0.16"));
    QCOMPARE(VersionValue(list, "ProductVersion"), QStringLiteral("1.1.0.16"));
    // A known key without a value is still listed. VersionValue could not show this, as it gives
    // an empty string for an unknown key too.
    QVERIFY(list.contains("LegalTrademarks="));
    QCOMPARE(VersionValue(list, "Unknown"), QString());

    // The program's own file name gives its compiled-in block.
    QStringList own;
    ReadVersionInfo(&own, QCoreApplication::applicationFilePath());
    QCOMPARE(own, list);
}

void TestUtils::versionInfoOfOtherFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile text(dir.filePath("readme.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The text imitates a version block line by line, yet a plain file must yield nothing: the
    // content alone does not make it a library.
    text.write("Translation=041904E3\n\\StringFileInfo\\041904E3\\FileVersion=9.9\n");
    text.close();

    QStringList list{"junk=1"};
    ReadVersionInfo(&list, text.fileName());
    QCOMPARE(list, QStringList());

    list = QStringList{"junk=1"};
    ReadVersionInfo(&list, dir.filePath("missing.dll"));
    QCOMPARE(list, QStringList());

    list = QStringList{"junk=1"};
    ReadVersionInfo(&list, dir.path());  // a folder
    QCOMPARE(list, QStringList());

    // A null list is allowed in both forms of the call; reaching the end of the test is the check.
    ReadVersionInfo(nullptr);
    ReadVersionInfo(nullptr, text.fileName());
}

void TestUtils::versionInfoOfResourceLibrary() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Keys out of order, one of another translation, the prefix in other case, CR LF lines.
    const QByteArray block = QStringLiteral(
                                 "Translation=040904B0,041904E3\r\n"
                                 "\\StringFileInfo\\040904B0\\ProductName=Картинки\r\n"
                                 "\\StringFileInfo\\041904E3\\Comments=чужой перевод\r\n"
                                 "\\stringfileinfo\\040904b0\\FileVersion=2.0.0.1\r\n"
                                 "\\StringFileInfo\\040904B0\\Unknown=x\r\n"
                                 "\\StringFileInfo\\040904B0\\CompanyName=Brovan\r\n")
                                 .toUtf8();
    const QString library = dir.filePath("PICTURES.DLL");
    // The block is stored under the name VERSION/1, from which the reader is expected to take it.
    QVERIFY(MakeResourceLibrary(library, {{"VERSION/1", block}}));

    QStringList list;
    ReadVersionInfo(&list, library);
    // The first translation listed, 040904B0, is the one used, so the Comments line of the other
    // drops out, and so does the key Unknown. The rest come in the order of kAllVersionKeys, not
    // in that of the block, and the prefix in lower case is accepted.
    QCOMPARE(list,
             (QStringList{"CompanyName=Brovan", "FileVersion=2.0.0.1", "ProductName=Картинки"}));
    // Read twice: the library was let go after the first read, and it never shadows the
    // program's own block.
    ReadVersionInfo(&list, library);
    QCOMPARE(list.size(), 3);
    // A resource still registered under this prefix would appear in the resource root, so its
    // absence shows that the library was released.
    for (const QString& entry : QDir(":/").entryList()) {
        QVERIFY2(!entry.startsWith("vesk-version"), qPrintable(entry));
    }
    QStringList program;
    ReadVersionInfo(&program);
    QCOMPARE(VersionValue(program, "FileVersion"), QStringLiteral("1.1.0.16"));
}

void TestUtils::drawCellImage_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("imageAt");  // top left of the drawn image; (-1,-1) for none
    // 8 x 6 images: x = (left + left + width - 8 - 2) / 2, y = (top + top + height - 6) / 2.
    QTest::newRow("centred") << QRect(10, 20, 30, 16) << 0 << QPoint(20, 25);
    // The place does not depend on the index: x = (10 + 10 + 30 - 10) / 2 = 20 and y = (20 + 20 +
    // 16 - 6) / 2 = 25, as in the row above.
    QTest::newRow("second image") << QRect(10, 20, 30, 16) << 1 << QPoint(20, 25);
    // Integer division drops the halves: x = (3 + 3 + 21 - 10) / 2 = 17 / 2 = 8 and y = (4 + 4 +
    // 11 - 6) / 2 = 13 / 2 = 6.
    QTest::newRow("odd sizes") << QRect(3, 4, 21, 11) << 0 << QPoint(8, 6);
    // x = (10 + 10 + 6 - 10) / 2 = 8, two pixels left of the cell, so the image is expected to
    // stick out of it. One pixel less in width, in the next row, and no image is drawn.
    QTest::newRow("just wide enough") << QRect(10, 20, 6, 16) << 0 << QPoint(8, 25);
    QTest::newRow("too narrow") << QRect(10, 20, 5, 16) << 0 << QPoint(-1, -1);
    QTest::newRow("no image") << QRect(10, 20, 30, 16) << -1 << QPoint(-1, -1);
    // The list holds two images, so 2 is the first index outside it. The cell background is still
    // painted.
    QTest::newRow("index past the list") << QRect(10, 20, 30, 16) << 2 << QPoint(-1, -1);
}

void TestUtils::drawCellImage() {
    QFETCH(QRect, rect);
    QFETCH(int, index);
    QFETCH(QPoint, imageAt);
    const QColor colours[] = {Qt::red, Qt::green};
    ImageList images(8, 6);
    // Each image is one solid colour, so a pixel's colour alone tells which index was drawn.
    for (const QColor& colour : colours) {
        QPixmap pixmap(8, 6);
        pixmap.fill(colour);
        images.add(pixmap);
    }
    QCOMPARE(images.count(), 2);

    QImage canvas(60, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block, so that painting has ended before the pixels are
        // read.
        QPainter painter(&canvas);
        painter.setBrush(Qt::blue);
        DrawCellImage(painter, rect, images, index);
    }
    const QRect image(imageAt, QSize(8, 6));
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            QColor expected = Qt::white;
            // The image is tested before the cell because it covers the background and may reach
            // beyond the cell. The sign check is needed for rows without an image: a rectangle at
            // (-1,-1) would still cover the canvas corner. It also keeps the indexes -1 and 2 away
            // from the colour array.
            if (imageAt.x() >= 0 && image.contains(x, y)) {
                expected = colours[index];
            } else if (rect.contains(x, y)) {
                expected = Qt::blue;
            }
            if (canvas.pixelColor(x, y) != expected) {
                // Stops at the first wrong pixel and names its place and both colours, as a failed
                // whole-image comparison would not say where they differ.
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(canvas.pixelColor(x, y).name(), expected.name())));
            }
        }
    }
}

// The generated main creates the application object before the tests run, which Qt requires before
// any widget is made.
QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
