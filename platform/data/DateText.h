#pragma once

#include <QDate>
#include <QString>

// Typed dates with a two-digit year take the century by one rule everywhere (field input,
// filter texts, the period dialog's date boxes): the year lies in the hundred years from fifty
// years before the current year to 49 after it. In 2027 "77" is 1977 and "76" is 2076.
int ExpandTwoDigitYear(int twoDigits, int currentYear);
// The same against today's year.
int ExpandTwoDigitYear(int twoDigits);

// A date typed by a numeric date format ("dd.MM.yyyy", "M/d/yy", "yyyy. MM. dd."): one or two
// digits for the day and the month, two or four for the year whatever the format pads to, a
// two-digit year by the rule above. An invalid date when the text does not match, the day does
// not exist, or the format is not numeric (month or day names); `numeric` tells the last.
QDate ParseNumericDate(const QString& text, const QString& format, int currentYear,
                       bool* numeric = nullptr);
QDate ParseNumericDate(const QString& text, const QString& format, bool* numeric = nullptr);
