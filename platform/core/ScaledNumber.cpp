/*
 * Does exact decimal arithmetic on 64-bit integers counted in units of a power of ten, converting
 * to and from text and doubles at the edges. Values of different scales meet at the finer one, so
 * addition and comparison lose no digits. Arithmetic and conversion from double report overflow as
 * ERangeError, while text parsing raises EConvertError. Rounding to fewer digits goes half away
 * from zero on each path. Both public parsers share one routine and differ only in how they treat
 * surplus digits.
 */
#include "platform/core/ScaledNumber.h"

#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"

namespace {

// The index is the exponent. 10^18 is the largest power of ten that fits qint64, hence the limit
// of 18 digits elsewhere.
const qint64 kPowers[] = {1LL,
                          10LL,
                          100LL,
                          1000LL,
                          10000LL,
                          100000LL,
                          1000000LL,
                          10000000LL,
                          100000000LL,
                          1000000000LL,
                          10000000000LL,
                          100000000000LL,
                          1000000000000LL,
                          10000000000000LL,
                          100000000000000LL,
                          1000000000000000LL,
                          10000000000000000LL,
                          100000000000000000LL,
                          1000000000000000000LL};

}  // namespace

QString TScaledNumber::ToString() const {
    const int digits = -Scale;
    // The magnitude as unsigned: -2^63 has no positive int64.
    const quint64 magnitude = Units < 0 ? quint64(0) - quint64(Units) : quint64(Units);
    QString text = QString::number(magnitude);
    if (digits > 0) {
        // Pads so that at least one digit stands before the point: Units -5 at Scale -4 becomes
        // "00005", then "0.0005", and the sign goes on last.
        if (text.size() <= digits) {
            text = QString(digits - text.size() + 1, u'0') + text;
        }
        text.insert(text.size() - digits, u'.');
    }
    return Units < 0 ? u'-' + text : text;
}

double TScaledNumber::ToDouble() const {
    if (Scale == 0) {
        return double(Units);
    }
    // Below 2^53 the integer is exact as a double and one division rounds correctly.
    constexpr qint64 exact = qint64(1) << 53;
    // The divisor is exact too, as powers of ten up to 10^18 fit a double without loss. Larger
    // values go through text, so they are rounded once instead of at both conversion and division.
    if (Units > -exact && Units < exact && -Scale <= 18) {
        return double(Units) / double(kPowers[-Scale]);
    }
    return ToString().toDouble();
}

namespace {
ERangeError outOfRange(const QString& what) {
    return ERangeError(QStringLiteral("Сумма %1 вне допустимого диапазона").arg(what));
}
}  // namespace

TScaledNumber TScaledNumber::Rescaled(int scale) const {
    if (scale == Scale) {
        return *this;
    }
    // A smaller scale means more digits, so the units are multiplied: 1.5 as 15 at -1 becomes
    // 15000 at -4.
    if (scale < Scale) {
        const int digits = Scale - scale;
        if (digits > 18) {
            throw outOfRange(ToString());
        }
        qint64 result = 0;
        if (__builtin_mul_overflow(Units, kPowers[digits], &result)) {
            throw outOfRange(ToString());
        }
        return TScaledNumber{result, scale};
    }
    const int digits = scale - Scale;
    if (digits > 18) {
        return TScaledNumber{0, scale};
    }
    const qint64 divisor = kPowers[digits];
    qint64 quotient = Units / divisor;
    // The remainder takes the sign of Units, so both signs are tested below. For -12.5 going to
    // whole units, -125 gives quotient -12 and rest -5.
    const qint64 rest = Units % divisor;
    // Half away from zero; |rest| * 2 cannot overflow as |rest| < divisor <= 10^18.
    if (rest >= 0 ? rest * 2 >= divisor : -rest * 2 >= divisor) {
        // The sign comes from Units because the quotient may already be 0: -0.5 must become -1.
        quotient += Units < 0 ? -1 : 1;
    }
    return TScaledNumber{quotient, scale};
}

TScaledNumber TScaledNumber::FromDouble(double value, int scale) {
    // The rounding sees the binary value, not the decimal one typed: 1.005 at two digits is
    // slightly below the half and gives 1.00.
    const double scaled = std::round(value * double(kPowers[std::min(-scale, 18)]));
    // 2^63 is the first double beyond the 64-bit range.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 ||
        scaled < -9223372036854775808.0) {
        // NaN gets here through the finiteness test alone, since comparisons with it are false.
        throw outOfRange(QString::number(value, 'g', 17));
    }
    return TScaledNumber{qint64(scaled), scale};
}

TScaledNumber TScaledNumber::operator+(const TScaledNumber& other) const {
    // The finer scale keeps every digit: 12.5 + 0.25 is 1250 + 25 = 1275 at -2. Bringing the
    // coarser side there can itself raise ERangeError.
    const int scale = std::min(Scale, other.Scale);
    const TScaledNumber a = Rescaled(scale);
    const TScaledNumber b = other.Rescaled(scale);
    qint64 sum = 0;
    if (__builtin_add_overflow(a.Units, b.Units, &sum)) {
        throw outOfRange(a.ToString() + " + " + b.ToString());
    }
    return TScaledNumber{sum, scale};
}

bool TScaledNumber::Register() {
    // The static local makes registration happen once, however many source files include the
    // header or call this again.
    static const bool done = [] {
        QMetaType::registerConverter<TScaledNumber, double>(&TScaledNumber::ToDouble);
        QMetaType::registerConverter<TScaledNumber, QString>(&TScaledNumber::ToString);
        return true;
    }();
    return done;
}

TScaledNumber TScaledNumber::Parse(const QString& input, int scale) {
    return parse(input, scale, false);
}

TScaledNumber TScaledNumber::ParseRounded(const QString& input, int scale) {
    return parse(input, scale, true);
}

int TScaledNumber::Compare(const TScaledNumber& a, const TScaledNumber& b) {
    // Both at the finer scale in 128 bits: 10^18 * 2^63 fits.
    const int scale = std::min(a.Scale, b.Scale);
    // Multiplies once per missing digit, so 15 at -1 and 150 at -2 compare equal here although
    // operator== tells them apart.
    const auto widened = [scale](const TScaledNumber& n) {
        __int128 value = n.Units;
        for (int i = scale; i < n.Scale; ++i) {
            value *= 10;
        }
        return value;
    };
    const __int128 x = widened(a);
    const __int128 y = widened(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Reads an optional sign, digits and one point or comma, then fills up to the scale. "12,5" at -4
// accumulates -125, is padded to -125000 and ends as 125000.
TScaledNumber TScaledNumber::parse(const QString& input, int scale, bool round) {
    const QString text = input.trimmed();
    const auto bad = [&input] {
        return EConvertError(QStringLiteral("«%1» не является точным числом").arg(input));
    };
    if (scale > 0 || -scale > 18) {
        throw bad();
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulated negatively: the negative range is one larger.
    qint64 units = 0;
    int fraction = -1;  // digits after the point so far, -1 before the point
    int roundUp = -1;   // rounding: whether the digits beyond the scale round up, -1 none yet
    bool anyDigit = false;
    const auto addDigit = [&](int d) {
        // Checked before multiplying, as signed overflow is undefined. The division truncates
        // towards zero: after 922337203685477580 a digit 8 still fits and a 9 is refused.
        if (units < (std::numeric_limits<qint64>::min() + d) / 10) {
            throw EConvertError(
                QStringLiteral("Число %1 вне допустимого диапазона").arg(input.trimmed()));
        }
        units = units * 10 - d;
    };
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' || c == u',') {
            // A second separator is an error, so grouped text such as "1,234.5" is refused.
            if (fraction >= 0) {
                throw bad();
            }
            fraction = 0;
            continue;
        }
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense.
        if (!c.isDigit() || c.unicode() > '9') {
            throw bad();
        }
        anyDigit = true;
        if (fraction >= 0) {
            // The scale is full; at scale 0 this holds right after the point.
            if (fraction == -scale) {
                if (round) {
                    // The first digit beyond the scale decides: half away from zero.
                    if (roundUp < 0) {
                        // Later digits cannot change the outcome: 1.2349 at two digits is decided
                        // by the 4 and stays 1.23.
                        roundUp = c.unicode() >= '5' ? 1 : 0;
                    }
                    continue;
                }
                // Surplus zeros lose nothing, so "12.50000" passes at four digits.
                if (c != u'0') {
                    throw EConvertError(QStringLiteral("В числе %1 больше %2 знаков после запятой")
                                            .arg(input.trimmed())
                                            .arg(-scale));
                }
                continue;
            }
            ++fraction;
        }
        addDigit(c.unicode() - '0');
    }
    // Refuses empty text, a lone sign and a lone point, while ".5" and "5." are accepted.
    if (!anyDigit) {
        throw bad();
    }
    // Padding uses the same range check, so a number that fits as typed can still be refused at
    // its scale.
    for (int f = std::max(fraction, 0); f < -scale; ++f) {
        addDigit(0);
    }
    if (roundUp == 1) {
        if (units == std::numeric_limits<qint64>::min()) {
            throw EConvertError(
                QStringLiteral("Число %1 вне допустимого диапазона").arg(input.trimmed()));
        }
        --units;  // accumulated negatively: one unit further from zero
    }
    if (!negative) {
        // The lowest value has no positive counterpart; only a text with a minus may end there.
        if (units == std::numeric_limits<qint64>::min()) {
            throw EConvertError(
                QStringLiteral("Число %1 вне допустимого диапазона").arg(input.trimmed()));
        }
        units = -units;
    }
    return TScaledNumber{units, scale};
}
