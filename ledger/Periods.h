#pragma once

#include <QDate>
#include <QList>
#include <QString>

class LedgerConnection;

// The report periods of a year as the ledger keeps them: the year, its four quarters and its
// twelve months, named as PeriodNames names them. The demo ledger and `vesk-admin period
// --add-year` make them the same way.
namespace LedgerPeriods {

// The years a period may be added for: within the ledger's dates (1800 to 9998, which the server
// keeps).
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9998;

struct Period {
    int id = 0;
    QString kind;  // "Г" year, "К" quarter, "М" month
    QDate start;
    QDate end;
};

// Adds the year's seventeen periods in the open transaction of `c` and returns them, the year
// first, then the quarters, then the months. Raises Exception with a Russian message, adding
// nothing, when the year is out of range or any of them is in the ledger already (the same
// kind and dates, or the same name).
QList<Period> AddYear(LedgerConnection& c, int year);

// The period of `kind` among `periods` that holds `day`; 0 when none does.
int Holding(const QList<Period>& periods, const QString& kind, const QDate& day);

}  // namespace LedgerPeriods
