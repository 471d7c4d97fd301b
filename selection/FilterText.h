#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <utility>

#include "platform/core/ScaledNumber.h"

class QRect;
class QWidget;
class TCurrencyEdit;

// Constants of generated filter expressions, written the same in every locale: the data layer's
// filter parser reads these whatever the locale's own formats are.
namespace FilterText {

// 'YYYY-MM-DD' in quotes.
QString Date(const QDate& date);
// The exact number with '.' and no grouping ("-12.5000").
QString Amount(const TScaledNumber& amount);

// The amount boxes' display format, and an amount as they show it (without the leading blank)
// for the descriptions of selections.
inline const QString kSumFormat = QStringLiteral(" ,0.##;- ,0.##");
QString Shown(const TScaledNumber& amount);
// An amount box of the selection dialogs: zero shown as 0, at most the ledger's largest amount.
TCurrencyEdit* SumBox(QWidget* parent, const char* name, const QRect& geometry);

// The kept conditions of a dialog: "name=value" pairs joined by ";" (values never hold either).
QString JoinState(const QList<std::pair<QString, QString>>& pairs);
QMap<QString, QString> SplitState(const QString& state);
// An amount into a box as its plain text in the locale, exactly.
void SetAmount(TCurrencyEdit* box, const QString& amount);

}  // namespace FilterText
