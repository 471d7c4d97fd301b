#pragma once

#include <QDate>
#include <QString>

// Names of report periods as the period list shows them ("Январь 2026 г.") and as report titles
// use them ("за январь 2026 г.").
namespace PeriodNames {

inline QString RomanQuarter(int quarter) {
    static const char* names[4] = {"I", "II", "III", "IV"};
    return QString::fromLatin1(names[quarter - 1]);
}

inline QString Month(int month) {
    static const char* names[12] = {"Январь",   "Февраль", "Март",   "Апрель",
                                    "Май",      "Июнь",    "Июль",   "Август",
                                    "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return QString::fromUtf8(names[month - 1]);
}

inline QString YearName(int year) {
    return QString::number(year) + QStringLiteral(" год");
}
inline QString QuarterName(int year, int quarter) {
    return RomanQuarter(quarter) + QStringLiteral(" квартал ") + QString::number(year) +
           QStringLiteral(" г.");
}
inline QString MonthName(int year, int month) {
    return Month(month) + ' ' + QString::number(year) + QStringLiteral(" г.");
}
// Report titles: "за 2026 год", "за I квартал 2026 г.", "за январь 2026 г.".
inline QString YearTitle(int year) {
    return QStringLiteral("за ") + YearName(year);
}
inline QString QuarterTitle(int year, int quarter) {
    return QStringLiteral("за ") + QuarterName(year, quarter);
}
inline QString MonthTitle(int year, int month) {
    return QStringLiteral("за ") + MonthName(year, month).toLower();
}

}  // namespace PeriodNames
