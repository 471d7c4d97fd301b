#pragma once

#include <QDate>

// A date range, both ends inclusive. A fresh one has both dates on the toolkit's day zero
// (30.12.1899); nothing checks that the start is not after the end.
struct TrPeriod {
    static QDate ZeroDate() { return QDate(1899, 12, 30); }

    QDate StartDate = ZeroDate();
    QDate EndDate = ZeroDate();

    bool operator==(const TrPeriod&) const = default;
};
