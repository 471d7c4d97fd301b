#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/data/ExactSum.h"

class TQuickRep;
class TDataSet;

// A value of an expression: a number (exact, an integer or a double), a text or a date; money
// is marked so that it shows as currency.
struct TQRValue {
    QVariant Value;
    bool Money = false;
};

// A node of a parsed expression. Sums keep their totals in their nodes.
class TQRExprNode {
public:
    enum Kind { Const, Field, Func, Unary, Binary, Sum, Count };
    Kind NodeKind = Const;
    QVariant Constant;
    QString Name;  // field or function name (upper case for functions)
    QChar Op;
    std::vector<std::unique_ptr<TQRExprNode>> Args;
    mutable TExactSum Total;
    mutable bool SumMoney = false;
    mutable bool SumInteger = true;
    mutable qint64 Counted = 0;

    TQRValue Eval(const TQuickRep& report, TDataSet* dataSet) const;
    void Accumulate(const TQuickRep& report, TDataSet* dataSet) const;
    void Reset() const;
};

// Parses an expression; raises EQRError "Ошибка в выражении «...»: ..." in Russian.
std::unique_ptr<TQRExprNode> ParseQRExpression(const QString& text);
// The text of a value as a report prints it: money as currency (or by the picture), exact
// numbers with their digits, dates in the short format.
QString QRValueText(const TQRValue& value, const QString& mask = {});
