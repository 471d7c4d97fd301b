#pragma once

#include <QDate>
#include <QString>

#include "ledger/TrPeriod.h"

// The kinds of a period; the number is also the item of the period dialog's radio group.
enum TPeriodKind : int {
    pkYear = 0,
    pkHalfYear = 1,
    pkQuarter = 2,
    pkMonth = 3,
    pkWeek = 4,
    pkDay = 5,
    pkArbitrary = 6,
};

// The date of day/month/year; EConvertError in Russian when no such day exists (29 February
// of a common year, 31 April).
QDate EncodeDate(int year, int month, int day);

// Sets both dates from a kind, a number within the year (half-year 1-2, quarter 1-4, month
// 1-12, week 0-52) and a year. Weeks run Monday to Sunday; week 0 begins on the Monday after the
// last Sunday on or before 1 January (in December of the year before when 1 January falls
// from Tuesday to Saturday). pkDay makes the end equal to the start;
// pkArbitrary changes nothing.
void SetPeriod(TrPeriod& period, int number, int year, TPeriodKind kind);

// What kind of period the range is: a whole year, half-year, quarter or month, a Monday-to-
// Sunday week not starting on the 1st, a single day, or else arbitrary.
TPeriodKind GetPeriodKind(const TrPeriod& period);

// The Russian name of the range: "за III квартал 2000 года", or without the prefix
// "III квартал 2000 года"; weeks and arbitrary ranges "с 01.02.2000 по 15.02.2000" or
// "01.02.2000 - 15.02.2000" (the locale's short date format).
QString GetPeriodName(const TrPeriod& period, bool needPrefix);

// The locale's long date format without the weekday ("d MMMM yyyy 'г.'").
QString LongDateFormat();
// The locale's long date with the month name in the genitive case ("5 марта 2000 г.").
QString FormatLongDateGenitive(const QDate& date);

// The Roman numeral of a half-year (0-1) and of a quarter (0-3).
QString HalfYearNumeral(int index);
QString QuarterNumeral(int index);
// The locale's long name of the month (1 = January).
QString LongMonthName(int month);

// Opens the period dialog on the period's dates; on OK the accepted dates go into the period.
// Returns the modal result (mrOk = 1).
int ExecutePeriodDialog(TrPeriod& period);
