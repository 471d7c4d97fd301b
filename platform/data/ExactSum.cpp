/*
 * Adds numbers exactly at a fixed count of decimals and totals a data set's field with that adder.
 * A value is brought to the total's scale before it is added, whether it arrives exact, whole or
 * as a double. SumField walks the records, holds back a failure until it has tried to return to
 * its record and has enabled the controls again, and only then throws or returns the total.
 */
#include "platform/data/ExactSum.h"

#include <exception>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"

// The scale is the power of ten of one unit, so two decimals are stored as scale -2.
TExactSum::TExactSum(int decimals) : total_{0, -decimals} {}

void TExactSum::Clear() {
    total_.Units = 0;
    count_ = 0;
}

QString TExactSum::RangeText() const {
    const int decimals = -total_.Scale;
    const QString picture =
        decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, u'0') : QStringLiteral("#,##0");
    return QStringLiteral("от %1 до %2")
        .arg(
            FormatNumber(picture, TScaledNumber{std::numeric_limits<qint64>::min(), total_.Scale}),
            FormatNumber(picture, TScaledNumber{std::numeric_limits<qint64>::max(), total_.Scale}));
}

void TExactSum::Refuse() const {
    throw ERangeError(QStringLiteral("Итог вне допустимого диапазона (%1)").arg(RangeText()));
}

void TExactSum::Add(const TScaledNumber& value) {
    try {
        // The new sum is complete before anything is stored, so a refused value leaves both total
        // and count as they were.
        const TScaledNumber sum = total_ + value.Rescaled(total_.Scale);
        total_ = sum;
        ++count_;
    } catch (const ERangeError&) {
        Refuse();
    }
}

void TExactSum::Add(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return;
    }
    if (TScaledNumber::Holds(value)) {
        Add(value.value<TScaledNumber>());
        return;
    }
    bool ok = false;
    // Integers skip the double below, which cannot hold every whole number above 2^53.
    if (IsIntegerValue(value)) {
        if (const qlonglong whole = value.toLongLong(&ok); ok) {
            Add(TScaledNumber{whole, 0});
            return;
        }
    }
    const double number = value.toDouble(&ok);
    if (!ok) {
        throw EConvertError(
            QStringLiteral("Значение '%1' не является числом").arg(value.toString()));
    }
    TScaledNumber exact;
    try {
        exact = TScaledNumber::FromDouble(number, total_.Scale);
    } catch (const ERangeError&) {
        Refuse();
    }
    Add(exact);
}

TScaledNumber SumField(TDataSet& dataSet, const QString& fieldName) {
    TField* field = dataSet.FieldByName(fieldName);
    int decimals = field->ExactDecimals();
    if (decimals < 0) {
        // Whole numbers total as a whole number over all 64 bits; other numbers as money.
        const bool integer = field->DataType() == TFieldType::ftInteger ||
                             field->DataType() == TFieldType::ftSmallint || field->Column().integer;
        decimals = integer ? 0 : -TScaledNumber::kCurrencyScale;
    }
    TExactSum sum(decimals);
    const TBookmark back = dataSet.GetBookmark();
    dataSet.DisableControls();
    bool overflow = false;
    std::exception_ptr failure;
    try {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            sum.Add(field->Value());
        }
    } catch (const ERangeError&) {
        // Only noted here: a throw at this point would skip the way back and leave the controls
        // disabled.
        overflow = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Back where it was, whatever the walk met.
    try {
        if (!back.IsNull()) {
            dataSet.GotoBookmark(back);
        }
    } catch (...) {
        // The first failure is the one reported; trouble on the way back counts only when the walk
        // went well.
        if (!failure && !overflow) {
            failure = std::current_exception();
        }
    }
    dataSet.EnableControls();
    if (overflow) {
        throw ERangeError(QStringLiteral("Итог поля '%1' вне допустимого диапазона (%2)")
                              .arg(field->DisplayLabel(), sum.RangeText()));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return sum.Total();
}
