/*
 * Holds the value rules of a data set's field and the text conversions around them. A typed text
 * goes through ParseText to SetValue, where Normalize brings it to the field's type and the limits
 * are checked, and ends in the data set. On the way out the value is read from the data set's
 * active buffer by the field's index and turned into a number, a date or a text. The field keeps
 * no record value itself, so its getters follow the data set's current record. Exact numbers are
 * formatted digit by digit, because a detour through double would lose digits.
 */
#include "platform/data/Field.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/data/DateText.h"
#include "platform/data/fb/FbClient.h"

namespace {

QString numberText(double value, int decimals) {
    // Group separators are left out, so that the text holds nothing but digits, a sign and the
    // decimal point.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// The general text of a double: up to 15 significant digits, no exponent for usual sizes.
QString generalText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

// Delphi-style date pictures to Qt's: months are "m", minutes "n".
QString qtDatePicture(const QString& picture) {
    // One pass over the characters, so that an "m" made from an "n" is not turned into a month
    // again. "dd.mm.yyyy hh:nn" becomes "dd.MM.yyyy hh:mm".
    QString result;
    for (int i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (c == 'm') {
            result += 'M';
        } else if (c == 'n') {
            result += 'm';
        } else {
            result += c;
        }
    }
    return result;
}

// A number's value as a double; exact numbers without the converter's lookup.
double numberOf(const QVariant& value) {
    if (fb::IsScaled(value)) {
        return value.value<fb::ScaledNumber>().ToDouble();
    }
    return value.toDouble();
}

// ---- Texts of exact numbers, digit by digit (a double holds only 15 or 16 digits).

// The magnitude rounded half away from zero to `decimals` digits after the point, in ASCII
// digits with '.': 1234.5678 at two decimals is "1234.57".
QString fixedDigits(const fb::ScaledNumber& value, int decimals) {
    QString text = value.ToString();
    if (text.startsWith(u'-')) {
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (fraction.size() > decimals) {
        // The first dropped digit alone decides: 5 or more rounds the magnitude up, whatever
        // follows it. As the sign was removed above, -2.345 at two decimals gives 2.35, which is
        // away from zero.
        const bool up = fraction[decimals].unicode() >= '5';
        fraction.truncate(decimals);
        if (up) {
            // One unit of the last digit kept, carried to the left.
            QString digits = whole + fraction;
            qsizetype i = digits.size() - 1;
            // Nines turn to zeros until a smaller digit takes the carry. For 9.996 at two decimals
            // the digits are 999; all become 0, a 1 goes in front, and 1000 is split again into 10
            // and 00.
            for (; i >= 0 && digits[i] == u'9'; --i) {
                digits[i] = u'0';
            }
            if (i < 0) {
                digits.prepend(u'1');
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
            }
            whole = digits.left(digits.size() - decimals);
            fraction = digits.right(decimals);
        }
    }
    // Short fractions are padded, so that the result has as many decimals as were asked for: 5 at
    // two decimals is 5.00.
    while (fraction.size() < decimals) {
        fraction += u'0';
    }
    return decimals > 0 ? whole + u'.' + fraction : whole;
}

bool allZeros(const QString& digits) {
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return c == u'0' || c == u'.'; });
}

// ASCII digits with '.' in the locale's digits and decimal point; the whole part grouped as the
// locale groups when asked.
QString localNumber(const QString& digits, bool grouped) {
    QLocale locale;
    if (!grouped) {
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    }
    const qsizetype point = digits.indexOf(u'.');
    // The whole part fits 64 bits unsigned: an exact number's magnitude is at most 2^63.
    QString text = locale.toString(digits.left(point < 0 ? digits.size() : point).toULongLong());
    if (point >= 0) {
        text += locale.decimalPoint();
        const QStringView fraction = QStringView(digits).mid(point + 1);
        // Locales with digits of their own get the fraction translated one digit at a time;
        // converted as one whole number, 05 would lose its leading zero.
        if (locale.zeroDigit() == u"0") {
            text += fraction;
        } else {
            for (const QChar digit : fraction) {
                text += locale.toString(digit.unicode() - '0');
            }
        }
    }
    return text;
}

// The shortest exact text: every significant digit, no trailing zeros after the point, as a
// double's general text has it for the values a double holds.
QString generalDigits(const fb::ScaledNumber& value) {
    QString digits = fixedDigits(value, -value.Scale);
    // The point must be there before zeros are cut, or 100 would shrink to 1. 100.0000 loses its
    // zeros back to the point, and then the point itself.
    if (digits.contains(u'.')) {
        while (digits.endsWith(u'0')) {
            digits.chop(1);
        }
        if (digits.endsWith(u'.')) {
            digits.chop(1);
        }
    }
    return digits;
}

QString exactGeneralText(const fb::ScaledNumber& value, bool grouped) {
    const QString text = localNumber(generalDigits(value), grouped);
    // The digits are those of the magnitude, so the sign has to come from the units.
    return value.Units < 0 ? QLocale().negativeSign() + text : text;
}

// Money as the locale writes currency, two decimals: the locale's own text of one unit (its
// symbol, where it stands, the sign of a negative amount) with the amount's digits in its place.
// Decimals of a money edit text: two, or up to every significant one of the exact value.
int editDecimals(const fb::ScaledNumber& value) {
    const fb::ScaledNumber money = value.Rescaled(fb::kCurrencyScale);
    const qint64 cents = 100;  // units of 0.0001 in one kopeck
    // Counted in units of 0.0001: 12.5 is 125000 and needs two decimals, 12.345 is 123450 and
    // needs three, 12.3456 is 123456 and needs four.
    if (money.Units % cents == 0) {
        return 2;
    }
    return money.Units % 10 == 0 ? 3 : 4;
}

QString exactCurrencyText(const fb::ScaledNumber& value) {
    const QLocale locale;
    const bool negative = value.Units < 0;
    // The sign comes with the pattern, so the digits put into it are those of the magnitude. Where
    // a locale writes minus one as (1.00), the amount -1234.5 becomes (1,234.50).
    const QString pattern = locale.toCurrencyString(negative ? -1.0 : 1.0, QString(), 2);
    const QString one = locale.toString(1.0, 'f', 2);
    const QString digits = localNumber(fixedDigits(value, 2), true);
    const qsizetype at = pattern.indexOf(one);
    // Without a recognisable 1.00 in the pattern there is no place to put the amount. The plain
    // number is returned then, with its sign but without a currency symbol.
    if (at < 0) {
        return (negative ? locale.negativeSign() : QString()) + digits;
    }
    return pattern.left(at) + digits + pattern.mid(at + one.size());
}

// A typed number without blanks, group separators and the currency symbol.
QString bareNumber(const QString& text) {
    QString t = text.trimmed();
    // The no-break space and its narrow form separate groups of digits in some locales, so they
    // arrive when a displayed amount is pasted back.
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(' ');
    const QLocale locale;
    const QString symbol = locale.currencySymbol();
    if (!symbol.isEmpty()) {
        t.remove(symbol);
    }
    t = t.trimmed();
    return t;
}

double parseNumber(const QString& text, bool* ok) {
    const QString t = bareNumber(text);
    const QLocale locale;
    // The locale's own reading comes first, and only a text it refuses gets a second try with
    // commas turned into points. So 12.5 can still be read where the locale writes 12,5. The
    // caller must pass a real `ok`, because it is read here without a null check.
    double value = locale.toDouble(t, ok);
    if (!*ok) {
        QString dotted = t;
        dotted.replace(',', '.');
        value = dotted.toDouble(ok);
    }
    return value;
}

QDate parseDate(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // A text shaped like an ISO date is settled here: 2024-02-30 gives an invalid date at once and
    // is not tried against the other formats.
    if (iso.match(t).hasMatch()) {
        return QDate::fromString(t, Qt::ISODate);
    }
    const QLocale locale;
    for (const QString& format :
         {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dd.MM.yyyy")}) {
        bool numeric = false;
        if (const QDate date = ParseNumericDate(t, format, &numeric); date.isValid()) {
            return date;
        }
        // A numeric format that did not match is not handed to the locale, which would read a
        // two-digit year by its own rule. Only formats with day or month names go that way.
        if (!numeric) {
            if (const QDate date = locale.toDate(t, format); date.isValid()) {
                return date;
            }
        }
    }
    return QDate();
}

// What a number picture needs of a value, a double or an exact number alike.
struct PictureValue {
    // Kept apart from the digits, because a section decides for itself whether to show a minus.
    bool negative = false;
    // The magnitude rounded to so many decimals, ASCII digits with '.'.
    std::function<QString(int decimals)> digits;
    // Does the value round to zero at so many decimals.
    std::function<bool(int decimals)> zeroAt;
    // The general text of the value (or of its magnitude), grouped.
    std::function<QString(bool magnitude)> general;
};

// One section of a number picture.
QString formatSection(const QString& picture, const PictureValue& value, bool negative) {
    const int point = picture.indexOf('.');
    const QString whole = point < 0 ? picture : picture.left(point);
    const QString fraction = point < 0 ? QString() : picture.mid(point + 1);
    const bool groups = whole.contains(',');
    const int minWhole = int(whole.count('0'));
    const int fixed = int(fraction.count('0'));
    const int optional = int(fraction.count('#'));
    const int decimals = fixed + optional;
    // The text up to the digits of the picture: prefix and suffix characters are kept.
    QString prefix;
    QString suffix;
    int first = 0;
    // Text before the first placeholder goes in front of the number, and text after the last one
    // in the fraction goes behind it. In "#,##0.00 t" the fraction is "00 t", which leaves " t" as
    // the suffix.
    while (first < whole.size() && !QStringLiteral("0#,").contains(whole[first])) {
        prefix += whole[first++];
    }
    int last = int(fraction.size()) - 1;
    while (last >= 0 && !QStringLiteral("0#").contains(fraction[last])) {
        suffix.prepend(fraction[last--]);
    }
    const QLocale locale;
    const QString digits = value.digits(decimals);
    QString intPart = digits.section('.', 0, 0);
    QString fracPart = digits.section('.', 1, 1);
    // The digits come with all the places the picture allows, and trailing zeros then go until
    // only the fixed places are left. Under "0.0#" the value 1.5 arrives as 1.50 and ends as 1.5,
    // while 2 arrives as 2.00 and ends as 2.0.
    while (fracPart.size() > fixed && fracPart.endsWith('0')) {
        fracPart.chop(1);
    }
    // A picture with no 0 before the point drops a lone zero there: 0.5 under "#.##" has an empty
    // whole part. Zero itself would be left with no digits at all and gets its 0 back below.
    if (intPart == u"0" && minWhole == 0) {
        intPart.clear();
    }
    while (intPart.size() < minWhole) {
        intPart.prepend('0');
    }
    if (groups) {
        QString grouped;
        for (int i = 0; i < intPart.size(); ++i) {
            // A separator goes in wherever a multiple of three digits is still to come. In 1234567
            // that is before the 2, with six left, and before the 5, with three left.
            if (i > 0 && (intPart.size() - i) % 3 == 0) {
                grouped += locale.groupSeparator();
            }
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    QString result = intPart;
    if (!fracPart.isEmpty()) {
        result += locale.decimalPoint() + fracPart;
    }
    if (result.isEmpty()) {
        result = QStringLiteral("0");
    }
    return (negative ? QStringLiteral("-") : QString()) + prefix + result + suffix;
}

bool hasDigitPlaceholder(const QString& section) {
    return section.contains('0') || section.contains('#');
}

QString formatPicture(const QString& picture, const PictureValue& value) {
    // Sections are positive, negative and zero, in this order. Under "0.00;(0.00);-" the value 5
    // shows as 5.00, -5 as (5.00) and 0.004 as the bare "-", all with the locale's decimal point.
    // A picture with no semicolon serves all values and takes a minus for negative ones.
    if (!picture.contains(';')) {
        return formatSection(picture, value, value.negative);
    }
    const QStringList sections = picture.split(';');
    const QString positive = sections[0];
    // A section shows the value, or only its magnitude (the negative section's own text says
    // that it is negative); an empty one the general text, one without digit placeholders itself.
    auto shown = [](const QString& section, const PictureValue& v, bool magnitude) {
        if (section.isEmpty()) {
            return v.general(magnitude);
        }
        return hasDigitPlaceholder(section) ? formatSection(section, v, !magnitude && v.negative)
                                            : section;
    };
    // Zero is what the positive section would round to zero.
    const int point = positive.indexOf('.');
    const int decimals =
        point < 0 ? 0
                  : int(positive.mid(point + 1).count('0') + positive.mid(point + 1).count('#'));
    const bool zero = value.zeroAt(decimals);
    if (zero && sections.size() > 2 && !sections[2].isEmpty()) {
        // The zero section gets a true zero in place of the value. Otherwise 0.004, which is zero
        // for a positive section of two decimals, would reappear under a zero section of three.
        PictureValue nought;
        nought.digits = [](int d) { return d > 0 ? QStringLiteral("0.") + QString(d, u'0') : "0"; };
        nought.zeroAt = [](int) { return true; };
        nought.general = [](bool) { return QStringLiteral("0"); };
        return shown(sections[2], nought, true);
    }
    if (value.negative && !zero && !sections[1].isEmpty()) {
        return shown(sections[1], value, true);
    }
    return shown(positive, value, false);
}

}  // namespace

QString FormatNumber(const QString& picture, double value) {
    PictureValue v;
    v.negative = value < 0;
    v.digits = [value](int decimals) { return QString::number(std::fabs(value), 'f', decimals); };
    // The bound is half a unit of the last place: at two decimals it is 0.005, so 0.004 counts as
    // zero and 0.006 does not.
    v.zeroAt = [value](int decimals) { return std::fabs(value) < 0.5 * std::pow(10.0, -decimals); };
    v.general = [value](bool magnitude) {
        return QLocale().toString(magnitude ? std::fabs(value) : value, 'g', 15);
    };
    return formatPicture(picture, v);
}

QString FormatNumber(const QString& picture, const fb::ScaledNumber& value) {
    PictureValue v;
    v.negative = value.Units < 0;
    // The functions refer to the caller's number without copying it, which holds because they are
    // used up before this call returns. A PictureValue kept for longer would need its own copy.
    v.digits = [&value](int decimals) { return fixedDigits(value, decimals); };
    v.zeroAt = [&value](int decimals) { return allZeros(fixedDigits(value, decimals)); };
    v.general = [&value](bool magnitude) {
        const QString text = localNumber(generalDigits(value), true);
        return value.Units < 0 && !magnitude ? QLocale().negativeSign() + text : text;
    };
    return formatPicture(picture, v);
}

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size,
               TFieldKind kind)
    : dataSet_(dataSet), fieldName_(fieldName), dataType_(dataType), size_(size), kind_(kind) {
    // The server stores unquoted column names in upper case, so the name is folded to match.
    column_.column = fieldName.toUpper();
    // A data field starts out as a column of the table. CanModify refuses a data field for which
    // this is false.
    column_.inTable = kind == TFieldKind::fkData;
}

// The position is looked up in the data set's field list at each call and is -1 for a field that
// is not in it. Value and OldValue use it as the index into the record buffer, so the order of the
// fields and that of the buffer must agree.
int TField::Index() const {
    return int(dataSet_->Fields().indexOf(const_cast<TField*>(this)));
}

// A width set on the field wins; zero or less means that none is set. Otherwise the width follows
// the type, and a text takes its size, or 20 when it has none.
int TField::DisplayWidth() const {
    if (displayWidth_ > 0) {
        return displayWidth_;
    }
    switch (dataType_) {
        case TFieldType::ftString:
            return size_ > 0 ? size_ : 20;
        case TFieldType::ftMemo:
            return 10;
        case TFieldType::ftSmallint:
            return 6;
        case TFieldType::ftInteger:
            return 11;
        case TFieldType::ftFloat:
        case TFieldType::ftDateTime:
        case TFieldType::ftUnknown:
            return 10;
    }
    return 10;
}

TAlignment TField::Alignment() const {
    if (alignmentSet_) {
        return alignment_;
    }
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftFloat:
            return TAlignment::taRightJustify;
        default:
            return TAlignment::taLeftJustify;
    }
}

// The decimals an exact number is held at, or a negative number when there are none and the field
// takes plain doubles. The currency flag overrides the column's own decimals and gives four, the
// scale's sign being turned round.
int TField::ExactDecimals() const {
    if (dataType_ != TFieldType::ftFloat) {
        return -1;
    }
    return currency_ ? -fb::kCurrencyScale : column_.decimals;
}

// Null has several causes here: a null in the record, no current buffer, a field outside the data
// set's list, or a buffer shorter than that list.
QVariant TField::Value() const {
    const QVariantList* buffer = dataSet_->ActiveBuffer();
    const int index = Index();
    if (!buffer || index < 0 || index >= buffer->size()) {
        return QVariant();
    }
    return (*buffer)[index];
}

QVariant TField::OldValue() const {
    const QVariantList* buffer = dataSet_->OldBuffer();
    const int index = Index();
    if (!buffer || index < 0 || index >= buffer->size()) {
        return QVariant();
    }
    return (*buffer)[index];
}

// Brings a value to the type the field stores, or raises EDatabaseError. It and ParseText call
// each other: a text for a number or date field goes there, and what comes back from there is
// already a number, so the two do not circle. A text for a text field is dealt with here.
QVariant TField::Normalize(const QVariant& value) const {
    if (value.isNull() || !value.isValid()) {
        return QVariant();
    }
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint: {
            bool ok = false;
            qlonglong number = 0;
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
                const double d = value.toDouble();
                // A double is taken only when it is whole: 3.0 becomes 3, while 2.5 is refused and
                // not rounded.
                ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18;
                number = qlonglong(d);
            } else if (value.typeId() == QMetaType::QString) {
                return ParseText(value.toString());
            } else {
                number = value.toLongLong(&ok);
            }
            if (!ok) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является целым числом "
                                                    "(поле '%2')")
                                         .arg(value.toString(), DisplayLabel()));
            }
            const qlonglong low =
                dataType_ == TFieldType::ftSmallint ? -32768 : std::numeric_limits<int>::min();
            const qlonglong high =
                dataType_ == TFieldType::ftSmallint ? 32767 : std::numeric_limits<int>::max();
            if (number < low || number > high) {
                throw EDatabaseError(
                    QStringLiteral("Значение %1 вне допустимого диапазона поля '%2' (от %3 до %4)")
                        .arg(number)
                        .arg(DisplayLabel())
                        .arg(low)
                        .arg(high));
            }
            // Both integer types are stored as an int, so the limits check in SetValue can read
            // them alike.
            return int(number);
        }
        case TFieldType::ftFloat: {
            if (value.typeId() == QMetaType::QString) {
                return ParseText(value.toString());
            }
            const int decimals = ExactDecimals();
            const auto outOfRange = [&] {
                return EDatabaseError(
                    QStringLiteral("Значение '%1' вне допустимого диапазона (поле '%2')")
                        .arg(value.toString(), DisplayLabel()));
            };
            if (fb::IsScaled(value)) {
                // An exact number stays exact; at the field's decimals when it has its own.
                if (decimals < 0) {
                    return value;
                }
                try {
                    return QVariant::fromValue(value.value<fb::ScaledNumber>().Rescaled(-decimals));
                } catch (const ERangeError&) {
                    throw outOfRange();
                }
            }
            // Whole numbers go straight to the exact form. By way of a double, 9007199254740993
            // would arrive as 9007199254740992.
            if (decimals >= 0 && IsIntegerValue(value)) {
                bool ok = false;
                const qlonglong whole = value.toLongLong(&ok);
                if (ok) {
                    try {
                        return QVariant::fromValue(fb::ScaledNumber{whole, 0}.Rescaled(-decimals));
                    } catch (const ERangeError&) {
                        throw outOfRange();
                    }
                }
            }
            bool ok = false;
            const double d = value.toDouble(&ok);
            // Infinity and NaN convert without an error, so they have to be refused separately.
            if (!ok || !std::isfinite(d)) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является числом (поле '%2')")
                                         .arg(value.toString(), DisplayLabel()));
            }
            if (decimals >= 0) {
                // The nearest exact number: a double says no more.
                try {
                    return QVariant::fromValue(fb::ScaledNumber::FromDouble(d, -decimals));
                } catch (const ERangeError&) {
                    throw outOfRange();
                }
            }
            return d;
        }
        case TFieldType::ftDateTime: {
            if (value.typeId() == QMetaType::QString) {
                return ParseText(value.toString());
            }
            QDateTime dt;
            if (value.typeId() == QMetaType::QDate) {
                dt = value.toDate().startOfDay();
            } else {
                dt = value.toDateTime();
            }
            if (!dt.isValid()) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является датой (поле '%2')")
                                         .arg(value.toString(), DisplayLabel()));
            }
            // A column that holds only dates drops the time of day: 14:30 on a day is stored as
            // that day.
            if (column_.dateOnly) {
                return dt.date();
            }
            return dt;
        }
        case TFieldType::ftString: {
            const QString text = value.toString();
            // A text that is too long is refused, not cut. A size of zero means no limit.
            if (size_ > 0 && text.size() > size_) {
                throw EDatabaseError(QStringLiteral("Текст поля '%1' длиннее %2 символов")
                                         .arg(DisplayLabel())
                                         .arg(size_));
            }
            return text;
        }
        case TFieldType::ftMemo:
            return value.toString();
        case TFieldType::ftUnknown:
            return value;
    }
    return value;
}

QVariant TField::ParseText(const QString& text) const {
    // Blank text is null for numbers and dates. A text field keeps it, so two spaces remain two
    // spaces there and only a truly empty text becomes null, further down.
    if (text.trimmed().isEmpty() && dataType_ != TFieldType::ftString &&
        dataType_ != TFieldType::ftMemo) {
        return QVariant();
    }
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint: {
            bool ok = false;
            QString t = text.trimmed();
            // Blanks between groups of digits must go, because the conversion below takes digits
            // and a sign only: "1 234" is read as 1234. The field's range is then checked by
            // Normalize.
            t.remove(QChar(0x00A0));
            t.remove(' ');
            const qlonglong number = t.toLongLong(&ok);
            if (!ok) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является целым числом "
                                                    "(поле '%2')")
                                         .arg(text, DisplayLabel()));
            }
            return Normalize(number);
        }
        case TFieldType::ftFloat: {
            const int decimals = ExactDecimals();
            if (decimals >= 0) {
                // Typed exact numbers are read digit by digit, exact however large; digits beyond
                // the field's decimals round half away from zero, as the server stores them.
                QString t = bareNumber(text);
                // Pattern and parser know only the point, so the locale's decimal sign is
                // exchanged first. Where that is a comma, "1 234,565" in a field of two decimals
                // becomes 1234.565, matches the pattern, and is stored as 1234.57.
                t.replace(QLocale().decimalPoint(), QStringLiteral("."));
                static const QRegularExpression plain(
                    QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
                if (plain.match(t).hasMatch()) {
                    try {
                        return QVariant::fromValue(fb::ScaledNumber::ParseRounded(t, -decimals));
                    } catch (const EConvertError&) {
                        throw EDatabaseError(
                            QStringLiteral("Значение '%1' вне допустимого диапазона (поле '%2')")
                                .arg(text.trimmed(), DisplayLabel()));
                    }
                }
                // Not a plain number: read below (an exponent), or refused with what is wrong.
            }
            bool ok = false;
            const double value = parseNumber(text, &ok);
            if (!ok) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является числом (поле '%2')")
                                         .arg(text, DisplayLabel()));
            }
            // A text such as 1e3 reaches this point as the double 1000. Normalize makes it exact
            // again when the field has decimals.
            return decimals >= 0 ? Normalize(value) : QVariant(value);
        }
        case TFieldType::ftDateTime: {
            const QString t = text.trimmed();
            // The whole text is tried as a date first, since a locale's date format may itself
            // contain blanks. Only when that fails is it split at the first blank into a date and
            // a time.
            QDate date = parseDate(t);
            QDateTime dt;
            if (date.isValid()) {
                dt = date.startOfDay();
            } else {
                const int space = t.indexOf(' ');
                if (space > 0) {
                    date = parseDate(t.left(space));
                    const QString timeText = t.mid(space + 1).trimmed();
                    // Seconds may be left out: "9:30" fails the first format and is read by the
                    // second. If the time cannot be read at all, the whole text is refused, and
                    // the date is not stored alone.
                    QTime time = QTime::fromString(timeText, QStringLiteral("H:mm:ss"));
                    if (!time.isValid()) {
                        time = QTime::fromString(timeText, QStringLiteral("H:mm"));
                    }
                    if (date.isValid() && time.isValid()) {
                        dt = QDateTime(date, time);
                    }
                }
            }
            if (!dt.isValid()) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является датой (поле '%2')")
                                         .arg(text, DisplayLabel()));
            }
            return column_.dateOnly ? QVariant(dt.date()) : QVariant(dt);
        }
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            // An empty text is no value, as the toolkit's text fields have it.
            if (text.isEmpty()) {
                return QVariant();
            }
            return Normalize(text);
        case TFieldType::ftUnknown:
            return text;
    }
    return text;
}

// Only an empty text or byte array counts as no value. Zero, false and a text of blanks are
// values.
bool IsNoValue(const QVariant& value) {
    if (value.isNull()) {
        return true;
    }
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString().isEmpty();
        case QMetaType::QByteArray:
            return value.toByteArray().isEmpty();
        default:
            return false;
    }
}

void TField::SetValue(const QVariant& value) {
    // An empty text is no value, whichever way it comes (a setter, an edit text, a control),
    // as the toolkit's text fields have it: a required field then refuses it when posted.
    const QVariant given = IsNoValue(value) ? QVariant() : value;
    // A lookup field's value is passed on as given, with no check of its type, range or length
    // against this field.
    const QVariant normalized = kind_ == TFieldKind::fkLookup ? given : Normalize(given);
    // Two zeros mean that no limits are set; once either differs from zero, both are checked. With
    // 1 and 12, the number 13 is refused. Null passes, and so do fields that are not integers.
    if ((minValue_ != 0 || maxValue_ != 0) && !normalized.isNull() &&
        (dataType_ == TFieldType::ftInteger || dataType_ == TFieldType::ftSmallint)) {
        const int number = normalized.toInt();
        if (number < minValue_ || number > maxValue_) {
            throw EDatabaseError(
                QStringLiteral("Значение %1 вне допустимого диапазона поля '%2' (от %3 до %4)")
                    .arg(number)
                    .arg(DisplayLabel())
                    .arg(minValue_)
                    .arg(maxValue_));
        }
    }
    // Reached only after all checks have passed, so a refused value leaves the record as it was.
    dataSet_->SetFieldValue(this, normalized);
}

// The plain text of the value, without the display format, the currency layout or OnGetText. An
// exact money value of 12.5 gives "12,5" here under a decimal comma, while the edit text of
// DefaultText is "12,50".
QString TField::AsString() const {
    const QVariant value = Value();
    if (value.isNull()) {
        return QString();
    }
    switch (dataType_) {
        case TFieldType::ftFloat:
            return fb::IsScaled(value) ? exactGeneralText(value.value<fb::ScaledNumber>(), false)
                                       : generalText(value.toDouble());
        case TFieldType::ftDateTime:
            return DefaultText(false);
        default:
            return value.toString();
    }
}

void TField::SetAsString(const QString& value) {
    // SetValue normalizes the parsed value once more. That changes nothing, because an exact
    // number is already at the field's decimals and a date is already reduced.
    SetValue(ParseText(value));
}

// Null reads as 0, so a caller that must tell the two apart has to look at Value. A text that is
// not a whole number raises an error.
int TField::AsInteger() const {
    const QVariant value = Value();
    if (value.isNull()) {
        return 0;
    }
    if (dataType_ == TFieldType::ftString || dataType_ == TFieldType::ftMemo) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        if (!ok) {
            throw EDatabaseError(
                QStringLiteral("Значение '%1' не является целым числом (поле '%2')")
                    .arg(value.toString(), DisplayLabel()));
        }
        return number;
    }
    if (dataType_ == TFieldType::ftFloat) {
        if (fb::IsScaled(value)) {
            return int(value.value<fb::ScaledNumber>().Rescaled(0).Units);
        }
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return int(std::llround(value.toDouble()));
    }
    return value.toInt();
}

// Null reads as 0 here too. Text columns go through the same reading as typed numbers, so a
// decimal point and the locale's own sign are both understood.
double TField::AsFloat() const {
    const QVariant value = Value();
    if (value.isNull()) {
        return 0;
    }
    if (dataType_ == TFieldType::ftString || dataType_ == TFieldType::ftMemo) {
        bool ok = false;
        const double number = parseNumber(value.toString(), &ok);
        if (!ok) {
            throw EDatabaseError(QStringLiteral("Значение '%1' не является числом (поле '%2')")
                                     .arg(value.toString(), DisplayLabel()));
        }
        return number;
    }
    return numberOf(value);
}

QDateTime TField::AsDateTime() const {
    const QVariant value = Value();
    if (value.isNull()) {
        return QDateTime();
    }
    // A date without a time stands for the start of its day. Null has already returned an invalid
    // QDateTime, which callers can test with isValid.
    if (value.typeId() == QMetaType::QDate) {
        return value.toDate().startOfDay();
    }
    if (value.typeId() == QMetaType::QString) {
        return ParseText(value.toString()).toDateTime();
    }
    return value.toDateTime();
}

bool TField::AsBoolean() const {
    const QVariant value = Value();
    if (value.isNull()) {
        return false;
    }
    // In a text column only "1", "T" and "true" count as true, in either case and with blanks
    // around them; any other text, "Y" or "2" included, is false. For the other types any number
    // but zero is true.
    if (dataType_ == TFieldType::ftString) {
        const QString t = value.toString().trimmed();
        return t == u"1" || t.compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0 ||
               t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    return value.toDouble() != 0;
}

void TField::SetAsBoolean(bool value) {
    // Flags are kept as "1" and "0" in text columns.
    if (dataType_ == TFieldType::ftString || dataType_ == TFieldType::ftMemo) {
        SetValue(value ? QStringLiteral("1") : QStringLiteral("0"));
    } else {
        SetValue(value ? 1 : 0);
    }
}

// Builds the text for showing or for editing. The display format applies only to the shown text
// and goes before the currency layout. The edit text has neither the format nor group separators,
// so that ParseText can read it back.
QString TField::DefaultText(bool displayText) const {
    const QVariant value = Value();
    if (value.isNull()) {
        return QString();
    }
    const QLocale locale;
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
            if (displayText && !displayFormat_.isEmpty()) {
                return FormatNumber(displayFormat_, value.toDouble());
            }
            return QString::number(value.toLongLong());
        case TFieldType::ftFloat: {
            if (fb::IsScaled(value)) {
                const auto exact = value.value<fb::ScaledNumber>();
                if (displayText && !displayFormat_.isEmpty()) {
                    return FormatNumber(displayFormat_, exact);
                }
                // An amount of 12.3456 is shown rounded to 12.35 with the currency symbol, but is
                // offered for editing with all four decimals.
                if (currency_) {
                    // As the toolkit shows currency: two decimals, rounded.
                    if (displayText) {
                        return exactCurrencyText(exact);
                    }
                    // The edit text keeps every significant decimal: a text written back
                    // unchanged must not round the amount away.
                    const QString digits =
                        localNumber(fixedDigits(exact, editDecimals(exact)), false);
                    return exact.Units < 0 ? locale.negativeSign() + digits : digits;
                }
                return exactGeneralText(exact, false);
            }
            const double v = numberOf(value);
            if (displayText && !displayFormat_.isEmpty()) {
                return FormatNumber(displayFormat_, v);
            }
            if (currency_) {
                // Money is exact to four decimals on the server; doubles are rounded back.
                const double money = std::round(v * 10000.0) / 10000.0;
                return displayText ? locale.toCurrencyString(money, QString(), 2)
                                   : numberText(money, 2);
            }
            // Fifteen significant digits hide the noise of binary fractions: the sum of 0.1 and
            // 0.2 is written as 0.3.
            return generalText(v);
        }
        case TFieldType::ftDateTime: {
            QDateTime dt = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay()
                                                              : value.toDateTime();
            if (displayText && !displayFormat_.isEmpty()) {
                return dt.toString(qtDatePicture(displayFormat_));
            }
            const QString date = locale.toString(dt.date(), QLocale::ShortFormat);
            // Midnight is left out of the text. ParseText gives the start of the day for a date
            // alone, so reading the text back yields the same moment.
            if (value.typeId() == QMetaType::QDate || dt.time() == QTime(0, 0)) {
                return date;
            }
            return date + ' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
        }
        case TFieldType::ftString:
        case TFieldType::ftMemo:
        case TFieldType::ftUnknown:
            return value.toString();
    }
    return value.toString();
}

QString TField::DisplayText() const {
    // A handler replaces the default text entirely. The text it receives is empty, so a handler
    // that assigns nothing shows nothing. It must not ask for this same text again, or it would
    // call itself without end.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    return DefaultText(true);
}

QString TField::Text() const {
    // The same handler serves the edit text; its last argument, false here and true in
    // DisplayText, tells it which of the two is wanted.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    return DefaultText(false);
}

void TField::SetText(const QString& text) {
    // With a handler set, nothing is stored unless the handler does it. Inside it SetAsString or
    // SetValue can be used, while SetText would come straight back here.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    SetAsString(text);
}

// Computed columns, calculated fields and data fields from outside the table are refused whatever
// the data set allows. Lookup fields get past these tests, and the data set has the last word.
bool TField::CanModify() const {
    if (readOnly_ || column_.computed) {
        return false;
    }
    if (kind_ == TFieldKind::fkCalculated) {
        return false;
    }
    if (kind_ == TFieldKind::fkData && !column_.inTable) {
        return false;
    }
    return dataSet_->CanModify();
}

// Judges one character without its position, as a filter for typing. "1-2" gets through for an
// integer and is refused only when ParseText reads the whole text.
bool TField::IsValidChar(QChar c) const {
    const bool sign = c == u'+' || c == u'-';
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
            return sign || c.isDigit();
        case TFieldType::ftFloat:
            // Both separators: typed money is read with either.
            return sign || c.isDigit() || c == QLocale().decimalPoint() || c == u'.' || c == u',' ||
                   (!currency_ && (c == u'e' || c == u'E'));
        case TFieldType::ftDateTime:
            return c.isDigit() || c == u'.' || c == u'/' || c == u'-' || c == u':' || c == u' ';
        case TFieldType::ftString:
        case TFieldType::ftMemo:
        case TFieldType::ftUnknown:
            return true;
    }
    return true;
}

// The list is cleared at each call, even when the setting stays the same, so a call also discards
// entries gathered earlier.
void TField::SetLookupCache(bool value) {
    lookupCache_ = value;
    lookupList_.clear();
}

// Gives other code the same date reading as the fields have. An unreadable text returns an invalid
// date and raises nothing.
QDate ParseDateText(const QString& text) {
    return parseDate(text);
}

// The counterpart for numbers. Failure is reported through `ok` alone, which therefore must not be
// null.
double ParseNumberText(const QString& text, bool* ok) {
    return parseNumber(text, ok);
}
