#include "platform/data/Field.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/data/fb/FbClient.h"

namespace {

QString numberText(double value, int decimals) {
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

// A number's value as a double; money (fb::ScaledNumber) without the converter's lookup.
double numberOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<fb::ScaledNumber>()) {
        return value.value<fb::ScaledNumber>().ToDouble();
    }
    return value.toDouble();
}

// A typed number without blanks, group separators and the currency symbol.
QString bareNumber(const QString& text) {
    QString t = text.trimmed();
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
    const QLocale locale;
    for (const QString& format :
         {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dd.MM.yyyy"),
          QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yy")}) {
        QDate date = QDate::fromString(t, format);
        if (date.isValid()) {
            if (format.count('y') == 2 && date.year() < 1950) {
                date = date.addYears(100);
            }
            return date;
        }
    }
    return QDate();
}

// One section of a number picture.
QString formatSection(const QString& picture, double value) {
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
    while (first < whole.size() && !QStringLiteral("0#,").contains(whole[first])) {
        prefix += whole[first++];
    }
    int last = int(fraction.size()) - 1;
    while (last >= 0 && !QStringLiteral("0#").contains(fraction[last])) {
        suffix.prepend(fraction[last--]);
    }
    const QLocale locale;
    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = digits.section('.', 0, 0);
    QString fracPart = digits.section('.', 1, 1);
    while (fracPart.size() > fixed && fracPart.endsWith('0')) {
        fracPart.chop(1);
    }
    if (intPart == u"0" && minWhole == 0) {
        intPart.clear();
    }
    while (intPart.size() < minWhole) {
        intPart.prepend('0');
    }
    if (groups) {
        QString grouped;
        for (int i = 0; i < intPart.size(); ++i) {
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

}  // namespace

QString FormatNumber(const QString& picture, double value) {
    if (!picture.contains(';')) {
        return formatSection(picture, value);
    }
    const QStringList sections = picture.split(';');
    const QString positive = sections[0];
    auto shown = [](const QString& section, double v) {
        if (section.isEmpty()) {
            return QLocale().toString(v, 'g', 15);
        }
        return hasDigitPlaceholder(section) ? formatSection(section, v) : section;
    };
    // Zero is what the positive section would round to zero.
    const int point = positive.indexOf('.');
    const int decimals =
        point < 0 ? 0
                  : int(positive.mid(point + 1).count('0') + positive.mid(point + 1).count('#'));
    const bool zero = std::fabs(value) < 0.5 * std::pow(10.0, -decimals);
    if (zero && sections.size() > 2 && !sections[2].isEmpty()) {
        return shown(sections[2], 0);
    }
    if (value < 0 && !zero && !sections[1].isEmpty()) {
        return shown(sections[1], -value);
    }
    return shown(positive, value);
}

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size,
               TFieldKind kind)
    : dataSet_(dataSet), fieldName_(fieldName), dataType_(dataType), size_(size), kind_(kind) {
    column_.column = fieldName.toUpper();
    column_.inTable = kind == TFieldKind::fkData;
}

int TField::Index() const {
    return int(dataSet_->Fields().indexOf(const_cast<TField*>(this)));
}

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
            return int(number);
        }
        case TFieldType::ftFloat: {
            if (currency_ && value.metaType() == QMetaType::fromType<fb::ScaledNumber>()) {
                return QVariant::fromValue(
                    value.value<fb::ScaledNumber>().Rescaled(fb::kCurrencyScale));
            }
            const QVariant number =
                value.typeId() == QMetaType::QString ? ParseText(value.toString()) : value;
            bool ok = false;
            const double d = number.toDouble(&ok);
            if (!ok || !std::isfinite(d)) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является числом (поле '%2')")
                                         .arg(value.toString(), DisplayLabel()));
            }
            if (currency_) {
                // Money is held exact to four decimals, as the server keeps it.
                try {
                    return QVariant::fromValue(fb::ScaledNumber::FromDouble(d, fb::kCurrencyScale));
                } catch (const ERangeError&) {
                    throw EDatabaseError(
                        QStringLiteral("Значение '%1' вне допустимого диапазона (поле '%2')")
                            .arg(value.toString(), DisplayLabel()));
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
            if (column_.dateOnly) {
                return dt.date();
            }
            return dt;
        }
        case TFieldType::ftString: {
            const QString text = value.toString();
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
    if (text.trimmed().isEmpty() && dataType_ != TFieldType::ftString &&
        dataType_ != TFieldType::ftMemo) {
        return QVariant();
    }
    switch (dataType_) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint: {
            bool ok = false;
            QString t = text.trimmed();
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
            if (currency_) {
                // Typed money is read digit by digit, exact however large.
                QString t = bareNumber(text);
                t.replace(QLocale().decimalPoint(), QStringLiteral("."));
                static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d*)(\\.(\\d*))?$"));
                const QRegularExpressionMatch m = plain.match(t);
                if (m.hasMatch() && m.captured(3).size() <= -fb::kCurrencyScale) {
                    try {
                        return QVariant::fromValue(fb::ScaledNumber::Parse(t, fb::kCurrencyScale));
                    } catch (const EConvertError&) {
                        throw EDatabaseError(
                            QStringLiteral("Значение '%1' вне допустимого диапазона (поле '%2')")
                                .arg(text.trimmed(), DisplayLabel()));
                    }
                }
                // More decimals than money keeps, or not a plain number: read below (rounded
                // to four decimals, or refused with what is wrong).
            }
            bool ok = false;
            const double value = parseNumber(text, &ok);
            if (!ok) {
                throw EDatabaseError(QStringLiteral("Значение '%1' не является числом (поле '%2')")
                                         .arg(text, DisplayLabel()));
            }
            return value;
        }
        case TFieldType::ftDateTime: {
            const QString t = text.trimmed();
            QDate date = parseDate(t);
            QDateTime dt;
            if (date.isValid()) {
                dt = date.startOfDay();
            } else {
                const int space = t.indexOf(' ');
                if (space > 0) {
                    date = parseDate(t.left(space));
                    const QString timeText = t.mid(space + 1).trimmed();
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
    const QVariant normalized = kind_ == TFieldKind::fkLookup ? given : Normalize(given);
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
    dataSet_->SetFieldValue(this, normalized);
}

QString TField::AsString() const {
    const QVariant value = Value();
    if (value.isNull()) {
        return QString();
    }
    switch (dataType_) {
        case TFieldType::ftFloat:
            return generalText(value.toDouble());
        case TFieldType::ftDateTime:
            return DefaultText(false);
        default:
            return value.toString();
    }
}

void TField::SetAsString(const QString& value) {
    SetValue(ParseText(value));
}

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
        return int(std::llround(value.toDouble()));
    }
    return value.toInt();
}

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
            return generalText(v);
        }
        case TFieldType::ftDateTime: {
            QDateTime dt = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay()
                                                              : value.toDateTime();
            if (displayText && !displayFormat_.isEmpty()) {
                return dt.toString(qtDatePicture(displayFormat_));
            }
            const QString date = locale.toString(dt.date(), QLocale::ShortFormat);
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
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    return DefaultText(true);
}

QString TField::Text() const {
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    return DefaultText(false);
}

void TField::SetText(const QString& text) {
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    SetAsString(text);
}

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

void TField::SetLookupCache(bool value) {
    lookupCache_ = value;
    lookupList_.clear();
}

QDate ParseDateText(const QString& text) {
    return parseDate(text);
}

double ParseNumberText(const QString& text, bool* ok) {
    return parseNumber(text, ok);
}
