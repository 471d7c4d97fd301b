// Two-digit years: the hundred-year window around the current year at its edges on two current
// years, and typed dates by numeric formats (Russian, American, a leap day of either century).
#include <QDate>
#include <QLocale>
#include <QTest>

#include "platform/data/DateText.h"

// Checks the year expansion by itself, then the date parsing that depends on it. Each test reads
// its rows from the method of the same name ending in _data. Both functions get the current year
// as an argument, so the expected dates hold whatever day the tests run.
class TestDateText : public QObject {
    Q_OBJECT
private slots:
    void window_data() {
        QTest::addColumn<int>("currentYear");
        QTest::addColumn<int>("twoDigits");
        QTest::addColumn<int>("year");
        // 2027: from 1977 to 2076.
        QTest::newRow("2027 first year") << 2027 << 77 << 1977;
        // The window ends 49 years ahead: 2027 + 49 = 2076. One more, 77, already falls back to
        // 1977, 50 years behind.
        QTest::newRow("2027 last year") << 2027 << 76 << 2076;
        QTest::newRow("2027 this year") << 2027 << 27 << 2027;
        QTest::newRow("2027 sixty") << 2027 << 60 << 2060;
        QTest::newRow("2027 zero") << 2027 << 0 << 2000;
        QTest::newRow("2027 ninety-nine") << 2027 << 99 << 1999;
        // 2050: from 2000 to 2099, the window on a century's bounds.
        QTest::newRow("2050 first year") << 2050 << 0 << 2000;
        QTest::newRow("2050 last year") << 2050 << 99 << 2099;
        QTest::newRow("2050 sixty") << 2050 << 60 << 2060;
        // 2049: from 1999 to 2098.
        QTest::newRow("2049 first year") << 2049 << 99 << 1999;
        // A year before 2050 both edges sit one lower: 2049 - 50 = 1999 and 2049 + 49 = 2098, so
        // 99 and 98 land a century apart.
        QTest::newRow("2049 last year") << 2049 << 98 << 2098;
    }
    void window() {
        QFETCH(int, currentYear);
        QFETCH(int, twoDigits);
        QFETCH(int, year);
        QCOMPARE(ExpandTwoDigitYear(twoDigits, currentYear), year);
    }

    void numericDates_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("four digits") << "dd.MM.yyyy"
                                     << "01.01.1960" << QDate(1960, 1, 1);
        // A yyyy format still takes a two-digit year and puts it through the window for 2027.
        QTest::newRow("two digits in the window") << "dd.MM.yyyy"
                                                  << "01.01.60" << QDate(2060, 1, 1);
        QTest::newRow("window's first day") << "dd.MM.yyyy"
                                            << "1.1.77" << QDate(1977, 1, 1);
        QTest::newRow("window's last day") << "dd.MM.yyyy"
                                           << "31.12.76" << QDate(2076, 12, 31);
        QTest::newRow("leap day of 2000") << "dd.MM.yyyy"
                                          << "29.02.00" << QDate(2000, 2, 29);
        QTest::newRow("leap day of 2076") << "dd.MM.yyyy"
                                          << "29.02.76" << QDate(2076, 2, 29);
        // 77 becomes 1977, which has no 29 February, so the date is invalid and not moved to 1
        // March.
        QTest::newRow("no leap day in 1977") << "dd.MM.yyyy"
                                             << "29.02.77" << QDate();
        QTest::newRow("American short") << "M/d/yy"
                                        << "12/31/76" << QDate(2076, 12, 31);
        // The reverse case: a yy format takes four digits as they stand.
        QTest::newRow("American four digits") << "M/d/yy"
                                              << "1/15/1999" << QDate(1999, 1, 15);
        QTest::newRow("three-digit year") << "dd.MM.yyyy"
                                          << "01.01.960" << QDate();
        QTest::newRow("month names") << "d MMMM yyyy"
                                     << "1 января 2027" << QDate();
    }
    void numericDates() {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        bool numeric = false;
        QCOMPARE(ParseNumericDate(text, format, 2027, &numeric), date);
        // The flag tells about the format, not the text: it stays true for 29.02.77, which gives
        // no date, and is false only for the row with MMMM.
        QCOMPARE(numeric, !format.contains(QStringLiteral("MMM")));
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_datetext.moc"
