#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// An exact decimal as the ledger keeps money and every NUMERIC and DECIMAL: a 64-bit integer of
// units of 10^Scale (Scale <= 0; NUMERIC(18,4) has Scale -4, so 12.5 is Units 125000). It knows
// no database: the data layer reads columns into it, the fields and the reports' totals add it.
struct TScaledNumber {
    qint64 Units = 0;
    int Scale = 0;

    // Money of the fields: four decimals (units of 0.0001).
    static constexpr int kCurrencyScale = -4;
    static TScaledNumber Currency(qint64 units) { return TScaledNumber{units, kCurrencyScale}; }

    // "-12.5000": every digit of the scale, '.' as the separator, no grouping.
    QString ToString() const;
    // The nearest double (for display code that still works in doubles).
    double ToDouble() const;
    // The same value at another scale: exact to more digits; to fewer, rounded half away from
    // zero. Raises ERangeError when it does not fit 64 bits.
    TScaledNumber Rescaled(int scale) const;
    // The double rounded half away from zero to `scale` digits; ERangeError outside 64 bits.
    static TScaledNumber FromDouble(double value, int scale);
    // Exact sums (the scale of the more precise side); ERangeError when the sum does not fit.
    TScaledNumber operator+(const TScaledNumber& other) const;
    // Parses "-12.5", "12", "0.0001" exactly at `scale` digits after the point; more digits than
    // the scale, a malformed text or a value outside 64 bits raise EConvertError in Russian.
    static TScaledNumber Parse(const QString& text, int scale);
    // The same, but digits beyond the scale round half away from zero instead of being refused.
    static TScaledNumber ParseRounded(const QString& text, int scale);
    // -1, 0 or 1 as a is below, equal to or above b, exactly whatever their scales.
    static int Compare(const TScaledNumber& a, const TScaledNumber& b);
    // Same scale and units (1.5 at two decimals and at four are not the same here).
    bool operator==(const TScaledNumber& other) const = default;

    // Does the value hold a TScaledNumber.
    static bool Holds(const QVariant& value);
    // Lets QVariant::toDouble and toString read a TScaledNumber (filters, display code).
    static bool Register();

private:
    static TScaledNumber parse(const QString& text, int scale, bool round);
};

Q_DECLARE_METATYPE(TScaledNumber)

inline bool TScaledNumber::Holds(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<TScaledNumber>();
}

inline const bool kScaledNumberRegistered = TScaledNumber::Register();
