/*
 * Turns dates and amounts into filter constants that do not depend on the locale, and packs a
 * dialog's conditions into one line of text and back. JoinState and SplitState have to agree on
 * the separators, and SetAmount reads back the amounts stored that way.
 */
#include "selection/FilterText.h"

#include <QLocale>
#include <QStringList>

#include "framework/ui/DateCalcEdit.h"
#include "ledger/DM.h"
#include "platform/data/Field.h"

namespace FilterText {

// The date must be valid: an invalid QDate gives an empty string and would leave two bare quotes
// in the filter.
QString Date(const QDate& date) {
    return u'\'' + date.toString(Qt::ISODate) + u'\'';
}

QString Amount(const TScaledNumber& amount) {
    return amount.ToString();
}

QString Shown(const TScaledNumber& amount) {
    return FormatNumber(kSumFormat, amount).trimmed();
}

TCurrencyEdit* SumBox(QWidget* parent, const char* name, const QRect& geometry) {
    auto* box = new TCurrencyEdit(parent);
    box->setObjectName(name);
    box->SetDisplayFormat(kSumFormat);
    // The box accepts four decimals though the format shows at most two, so the exact value can be
    // finer than what is displayed.
    box->SetDecimalPlaces(4);
    box->SetLimit(TScaledNumber::Currency(kAmountLimitUnits));
    box->setGeometry(geometry);
    box->SetValue(0);
    return box;
}

QString JoinState(const QList<std::pair<QString, QString>>& pairs) {
    QStringList parts;
    for (const auto& [name, value] : pairs) {
        parts << name + u'=' + value;
    }
    return parts.join(u';');
}

QMap<QString, QString> SplitState(const QString& state) {
    QMap<QString, QString> values;
    for (const QString& part : state.split(u';', Qt::SkipEmptyParts)) {
        // The name ends at the first "=", and the rest is the value, so "mode=tr" gives "tr". A
        // repeated name keeps its last value.
        values.insert(part.section(u'=', 0, 0), part.section(u'=', 1));
    }
    return values;
}

void SetAmount(TCurrencyEdit* box, const QString& amount) {
    const TScaledNumber value =
        amount.isEmpty() ? TScaledNumber{0, -4} : TScaledNumber::Parse(amount, -4);
    if (value.Units == 0) {
        box->SetValue(0);
        return;
    }
    // Trailing zeros of the four decimals go; the separator is the locale's.
    QString text = value.ToString();
    // "12.5000" becomes "12.5", and "100.0000" becomes "100." and then "100": the point stops the
    // loop before the zeros of the whole part.
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    box->setText(text.replace(u'.', QLocale().decimalPoint()));
}

}  // namespace FilterText
