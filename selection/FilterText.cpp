#include "selection/FilterText.h"

#include "framework/ui/DateCalcEdit.h"
#include "ledger/DM.h"
#include "platform/data/Field.h"

namespace FilterText {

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
    box->SetDecimalPlaces(4);
    box->SetLimit(TScaledNumber::Currency(kAmountLimitUnits));
    box->setGeometry(geometry);
    box->SetValue(0);
    return box;
}

}  // namespace FilterText
