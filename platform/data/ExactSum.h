#pragma once

// Totals made in the client — the reports' group and grand totals — are exact: they add money
// (and other exact numbers) here, never in doubles, whose sums drift by a kopeck and more once
// the amounts are large (900 000 000 000 plus ten thousand times 0,0001 comes to ...001,22).

#include <QString>
#include <QVariant>

#include "platform/core/ScaledNumber.h"

class TDataSet;

// A running total at a fixed number of digits after the point (four: money). An exact number is
// added as it is (rounded half away from zero only when it has more digits than the total), an
// integer exactly, a double as the nearest number at those digits; null adds nothing. A total
// beyond what 64 bits hold at those digits (±922 337 203 685 477,5807 for money) is refused with
// ERangeError in Russian, and the total stays what it was.
class TExactSum {
public:
    explicit TExactSum(int decimals = -TScaledNumber::kCurrencyScale);

    void Add(const QVariant& value);
    void Add(const TScaledNumber& value);
    void Clear();
    TScaledNumber Total() const { return total_; }
    // The values added (nulls not counted).
    int Count() const { return count_; }

    // The range a total holds: "от -922 337 203 685 477,5808 до 922 337 203 685 477,5807".
    QString RangeText() const;

private:
    [[noreturn]] void Refuse() const;

    TScaledNumber total_;
    int count_ = 0;
};

// The exact total of a field over the records of its data set (those its filter lets through), at
// the field's own decimals: none for an integer column (SMALLINT, INTEGER, BIGINT; the whole 64
// bits), four for a field of doubles, as money. The walk moves as First and Next do, with the
// controls disabled, and ends on the record the data set was on. Raises ERangeError "Итог поля
// '<label>' вне допустимого диапазона (от ... до ...)" when the total does not fit, and
// EDatabaseError for a field it has not.
TScaledNumber SumField(TDataSet& dataSet, const QString& fieldName);
