/*
 * Parses the expressions of a report into trees of TQRExprNode, computes them and turns the
 * results into text. ParseQRExpression runs a recursive descent parser once and returns the root.
 * After that Accumulate feeds the current record to the Sum and Count nodes, Eval gives the value
 * for the current record and the totals so far, and Reset clears the totals for a new run. Values
 * travel as TQRValue, a variant with a money flag, and QRValueText shows them by the default
 * locale. Errors in an expression are raised as EQRError.
 */
#include "platform/report/QRExpr.h"

#include <QLocale>

#include "platform/data/DataSet.h"
#include "platform/report/QuickRep.h"

namespace {

// Each level of the grammar calls the next tighter one: additive, multiplicative, factor, primary.
// All of them move the shared position at_ forward and none goes back, so an object parses its
// text once.
class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

    std::unique_ptr<TQRExprNode> Parse() {
        auto node = additive();
        skip();
        // A complete expression may be followed only by spaces. Positions are shown from 1: for "1
        // 2" the parser stops at index 2 and reports position 3.
        if (at_ < s_.size()) {
            fail(QStringLiteral("лишний текст с позиции %1").arg(at_ + 1));
        }
        return node;
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        throw EQRError(QStringLiteral("Ошибка в выражении «%1»: %2.").arg(s_, why));
    }
    void skip() {
        while (at_ < s_.size() && s_[at_].isSpace()) {
            ++at_;
        }
    }
    // Spaces are skipped even when the character does not match. That changes nothing for the
    // caller, as spaces have no meaning between tokens.
    bool take(QChar c) {
        skip();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // The left operand is Args[0] and the right one Args[1]; Eval relies on this order for
    // subtraction and division.
    std::unique_ptr<TQRExprNode> binary(QChar op, std::unique_ptr<TQRExprNode> a,
                                        std::unique_ptr<TQRExprNode> b) {
        auto node = std::make_unique<TQRExprNode>();
        node->NodeKind = TQRExprNode::Binary;
        node->Op = op;
        node->Args.push_back(std::move(a));
        node->Args.push_back(std::move(b));
        return node;
    }
    // The loop makes the tree built so far the left operand, so equal operators group from the
    // left: 10 - 3 - 2 is (10 - 3) - 2 = 5. A recursive call for the right side would give 9.
    std::unique_ptr<TQRExprNode> additive() {
        auto node = multiplicative();
        for (;;) {
            if (take('+')) {
                node = binary('+', std::move(node), multiplicative());
            } else if (take('-')) {
                node = binary('-', std::move(node), multiplicative());
            } else {
                return node;
            }
        }
    }
    // Sits below additive, so products are complete before they are added: 2 + 3 * 4 gives 14.
    std::unique_ptr<TQRExprNode> multiplicative() {
        auto node = factor();
        for (;;) {
            if (take('*')) {
                node = binary('*', std::move(node), factor());
            } else if (take('/')) {
                node = binary('/', std::move(node), factor());
            } else {
                return node;
            }
        }
    }
    // Brackets, unary minus and the argument of Sum all come back through here, so this one
    // counter limits the nesting to 64 levels and keeps the recursion from exhausting the stack.
    // It is not restored on an error, as the exception ends the parse.
    std::unique_ptr<TQRExprNode> factor() {
        if (++depth_ > 64) {
            fail(QStringLiteral("слишком глубокая вложенность"));
        }
        auto node = primary();
        --depth_;
        return node;
    }
    std::unique_ptr<TQRExprNode> primary() {
        skip();
        if (at_ >= s_.size()) {
            fail(QStringLiteral("выражение не закончено"));
        }
        // The branches for quoted text and numbers fill in only Constant and rely on a new node
        // being of the kind Const.
        auto node = std::make_unique<TQRExprNode>();
        const QChar c = s_[at_];
        if (c == '-') {
            ++at_;
            node->NodeKind = TQRExprNode::Unary;
            node->Op = '-';
            // The minus takes a single factor, so it binds tighter than the operators: -2 * 3 is
            // (-2) * 3. A second minus may follow it.
            node->Args.push_back(factor());
            return node;
        }
        if (c == '(') {
            ++at_;
            auto inner = additive();
            if (!take(')')) {
                fail(QStringLiteral("нет закрывающей скобки"));
            }
            // Brackets leave no node of their own; the shape of the tree already holds the
            // grouping.
            return inner;
        }
        if (c == '\'' || c == '"') {
            ++at_;
            QString text;
            for (;;) {
                if (at_ >= s_.size()) {
                    fail(QStringLiteral("текст в кавычках не закрыт"));
                }
                if (s_[at_] == c) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    // The other kind of quote needs no doubling, because only the opening
                    // character is looked for.
                    if (at_ + 1 < s_.size() && s_[at_ + 1] == c) {
                        text += c;
                        at_ += 2;
                        continue;
                    }
                    ++at_;
                    break;
                }
                text += s_[at_++];
            }
            node->Constant = text;
            return node;
        }
        if (c.isDigit()) {
            const int start = at_;
            // The decimal mark here is the point, whatever the locale.
            while (at_ < s_.size() && (s_[at_].isDigit() || s_[at_] == '.')) {
                ++at_;
            }
            const QString digits = s_.mid(start, at_ - start);
            const int point = digits.indexOf('.');
            if (point < 0) {
                bool ok = false;
                const qint64 v = digits.toLongLong(&ok);
                if (!ok) {
                    fail(QStringLiteral("слишком большое число %1").arg(digits));
                }
                node->Constant = v;
            } else {
                try {
                    node->Constant = QVariant::fromValue(
                        fb::ScaledNumber::Parse(digits, -int(digits.size() - point - 1)));
                } catch (const Exception&) {
                    fail(QStringLiteral("неверное число %1").arg(digits));
                }
            }
            return node;
        }
        if (c == '[') {
            // Everything up to the next closing bracket is the name, so it may hold spaces or
            // match a function name. Unlike a bare name, it is not cut at a point.
            const int end = s_.indexOf(']', at_);
            if (end < 0) {
                fail(QStringLiteral("нет закрывающей квадратной скобки"));
            }
            node->NodeKind = TQRExprNode::Field;
            node->Name = s_.mid(at_ + 1, end - at_ - 1).trimmed();
            at_ = end + 1;
            return node;
        }
        if (c.isLetter() || c == '_') {
            const int start = at_;
            while (at_ < s_.size() &&
                   (s_[at_].isLetterOrNumber() || s_[at_] == '_' || s_[at_] == '.')) {
                ++at_;
            }
            QString name = s_.mid(start, at_ - start);
            const QString upper = name.toUpper();
            // The spaces go before the look at the bracket, so "Sum (x)" is a call too. Sum
            // without a bracket falls through and becomes a field name.
            skip();
            const bool call = at_ < s_.size() && s_[at_] == '(';
            if (upper == QLatin1String("SUM") && call) {
                ++at_;
                node->NodeKind = TQRExprNode::Sum;
                node->Args.push_back(additive());
                if (!take(')')) {
                    fail(QStringLiteral("нет закрывающей скобки после Sum"));
                }
                return node;
            }
            // Count works with or without brackets, as do the functions below. A field with such a
            // name has to be written in square brackets, like [Count].
            if (upper == QLatin1String("COUNT")) {
                if (call) {
                    ++at_;
                    if (!take(')')) {
                        fail(QStringLiteral("Count не принимает аргументов"));
                    }
                }
                node->NodeKind = TQRExprNode::Count;
                return node;
            }
            static const QStringList functions{"PAGENUMBER", "COLUMNNUMBER", "REPORTTITLE",
                                               "DATE",       "TIME",         "NOW"};
            if (functions.contains(upper)) {
                if (call) {
                    ++at_;
                    if (!take(')')) {
                        fail(QStringLiteral("%1 не принимает аргументов").arg(name));
                    }
                }
                node->NodeKind = TQRExprNode::Func;
                // Stored in upper case because Eval compares it with upper-case names.
                node->Name = upper;
                return node;
            }
            if (call) {
                fail(QStringLiteral("неизвестная функция %1").arg(name));
            }
            // The part before the last point is dropped, so Query1.Price reads the field Price;
            // Eval is given a single data set and has no use for the prefix.
            const int dot = name.lastIndexOf('.');
            node->NodeKind = TQRExprNode::Field;
            node->Name = dot >= 0 ? name.mid(dot + 1) : name;
            return node;
        }
        fail(QStringLiteral("непонятный знак «%1» на позиции %2").arg(c).arg(at_ + 1));
    }

    QString s_;
    int at_ = 0;
    int depth_ = 0;
};

// Goes by the type of the variant, not its content: a text that looks like a number is still text.
bool isNumber(const QVariant& v) {
    return fb::IsScaled(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
           v.typeId() == QMetaType::LongLong;
}

// The number types without rounding error. Double is left out, which sends such values to
// floating-point arithmetic in Eval.
bool isExact(const QVariant& v) {
    return fb::IsScaled(v) || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
}

// Expects a value that passed isExact. An integer goes into Units as it is, with the scale a new
// ScaledNumber starts with.
fb::ScaledNumber exactOf(const QVariant& v) {
    if (fb::IsScaled(v)) {
        return v.value<fb::ScaledNumber>();
    }
    fb::ScaledNumber n;
    n.Units = v.toLongLong();
    return n;
}

double doubleOf(const QVariant& v) {
    return fb::IsScaled(v) ? v.value<fb::ScaledNumber>().ToDouble() : v.toDouble();
}

QString plainText(const QVariant& v) {
    return QRValueText(TQRValue{v, false});
}

}  // namespace

std::unique_ptr<TQRExprNode> ParseQRExpression(const QString& text) {
    return Parser(text).Parse();
}

// Reads the current record and does not move the data set. The Money flag goes along with the
// value, so the result can be shown as currency even after arithmetic.
TQRValue TQRExprNode::Eval(const TQuickRep& report, TDataSet* dataSet) const {
    switch (NodeKind) {
        case Const:
            return {Constant, false};
        case Field: {
            if (!dataSet) {
                throw EQRError(
                    QStringLiteral("Поле «%1» в выражении: у отчета нет набора данных.").arg(Name));
            }
            TField* field = dataSet->FieldByName(Name);
            QVariant v = field->Value();
            // Text fields give what the field displays, not its raw value; the other types keep
            // the raw value so that arithmetic and formatting can use it.
            if (field->DataType() == TFieldType::ftString ||
                field->DataType() == TFieldType::ftMemo) {
                v = field->DisplayText();
            }
            return {v, field->Currency()};
        }
        case Func:
            if (Name == QLatin1String("PAGENUMBER")) {
                return {qint64(report.PageNumber()), false};
            }
            if (Name == QLatin1String("COLUMNNUMBER")) {
                return {qint64(report.ColumnNumber()), false};
            }
            if (Name == QLatin1String("REPORTTITLE")) {
                return {report.ReportTitle, false};
            }
            if (Name == QLatin1String("DATE")) {
                return {report.PrintTime().date(), false};
            }
            if (Name == QLatin1String("TIME")) {
                return {report.PrintTime().time(), false};
            }
            // Only NOW is left here, since the parser lets through just the six listed names.
            // Date, time and now all come from the report's print time, so they agree with each
            // other wherever they are printed.
            return {report.PrintTime(), false};
        case Sum: {
            bool money = SumMoney;
            // Counted, not the total, tells whether a record has been added, because a total can
            // be zero after many records.
            if (Counted == 0 && dataSet) {
                // No record yet: the kind of the total still follows its argument.
                try {
                    money = Args[0]->Eval(report, dataSet).Money;
                } catch (const Exception&) {
                }
            }
            // A sum of integers alone is returned as an integer, so it prints without decimals.
            // Money keeps its scaled form.
            if (SumInteger && !money) {
                return {qint64(Total.Total().Rescaled(0).Units), false};
            }
            return {QVariant::fromValue(Total.Total()), money};
        }
        case Count:
            return {Counted, false};
        case Unary: {
            const TQRValue a = Args[0]->Eval(report, dataSet);
            if (a.Value.isNull()) {
                return a;
            }
            // The sign is changed in the units, which keeps the scale: 12.50 is 1250 units at
            // scale -2 and becomes -1250. An integer stays an integer.
            if (isExact(a.Value)) {
                fb::ScaledNumber n = exactOf(a.Value);
                n.Units = -n.Units;
                return {fb::IsScaled(a.Value) ? QVariant::fromValue(n) : QVariant(n.Units),
                        a.Money};
            }
            return {-doubleOf(a.Value), a.Money};
        }
        case Binary: {
            const TQRValue a = Args[0]->Eval(report, dataSet);
            const TQRValue b = Args[1]->Eval(report, dataSet);
            // A plus with something other than a number joins texts. An empty side adds nothing,
            // so "Total: " and a null give "Total: ". Each side is formatted by QRValueText with
            // its own flag, so money keeps its currency sign inside the text. Two nulls are left
            // for the check below and give null.
            if (Op == '+' && (!isNumber(a.Value) || !isNumber(b.Value)) &&
                !(a.Value.isNull() && b.Value.isNull())) {
                const QString left = a.Value.isNull() ? QString() : QRValueText(a);
                const QString right = b.Value.isNull() ? QString() : QRValueText(b);
                return {left + right, false};
            }
            if (a.Value.isNull() || b.Value.isNull()) {
                return {QVariant(), a.Money || b.Money};
            }
            const bool money = a.Money || b.Money;
            // Sums and differences of exact values avoid doubles: 0.10 + 0.20 is exactly 0.30.
            // Subtraction adds the negated right side, so both go through one path. Two integers
            // give an integer.
            if ((Op == '+' || Op == '-') && isExact(a.Value) && isExact(b.Value)) {
                fb::ScaledNumber y = exactOf(b.Value);
                if (Op == '-') {
                    y.Units = -y.Units;
                }
                const fb::ScaledNumber r = exactOf(a.Value) + y;
                if (!fb::IsScaled(a.Value) && !fb::IsScaled(b.Value)) {
                    return {qint64(r.Units), false};
                }
                return {QVariant::fromValue(r), money};
            }
            // Products, quotients and anything with a double operand are computed in floating
            // point, so 7 / 2 gives 3.5 even for integers.
            const double x = doubleOf(a.Value), y = doubleOf(b.Value);
            switch (Op.unicode()) {
                case '+':
                    return {x + y, money};
                case '-':
                    return {x - y, money};
                case '*':
                    return {x * y, money};
                // The parser makes only four operators, so this is division.
                default:
                    if (y == 0) {
                        throw EQRError(QStringLiteral("Деление на ноль в выражении отчета."));
                    }
                    return {x / y, money};
            }
        }
    }
    return {};
}

// Is to be called once for each record that should count. The method is const, yet it changes the
// totals kept in the nodes, so one tree cannot serve two independent runs at the same time.
void TQRExprNode::Accumulate(const TQuickRep& report, TDataSet* dataSet) const {
    if (NodeKind == Sum) {
        const TQRValue v = Args[0]->Eval(report, dataSet);
        if (!v.Value.isNull()) {
            if (!isNumber(v.Value)) {
                throw EQRError(
                    QStringLiteral("Sum: значение «%1» не число.").arg(plainText(v.Value)));
            }
            Total.Add(v.Value);
            SumMoney = SumMoney || v.Money;
            // Turns false at the first scaled or double value and stays so until Reset; from then
            // on Eval returns the total in its scaled form.
            SumInteger =
                SumInteger && !fb::IsScaled(v.Value) && v.Value.typeId() != QMetaType::Double;
        }
        // A null argument adds nothing to the total but still counts as a record seen: 10, null
        // and 5 give a total of 15 with Counted at 3.
        ++Counted;
        return;
    }
    if (NodeKind == Count) {
        ++Counted;
        return;
    }
    // Other nodes only pass the record on, so in Sum(a) / Count both sides see the same records.
    for (const auto& arg : Args) {
        arg->Accumulate(report, dataSet);
    }
}

// Goes through the whole tree, so totals deep inside an expression start again together. SumMoney
// is kept, as it describes the kind of the total and not its amount.
void TQRExprNode::Reset() const {
    Total.Clear();
    Counted = 0;
    SumInteger = true;
    for (const auto& arg : Args) {
        arg->Reset();
    }
}

// A null gives an empty text. For numbers a mask comes first, then the money form, then the plain
// form; for other types the mask has no effect.
QString QRValueText(const TQRValue& value, const QString& mask) {
    const QVariant& v = value.Value;
    if (v.isNull()) {
        return {};
    }
    const QLocale locale;
    if (isNumber(v)) {
        if (!mask.isEmpty()) {
            return fb::IsScaled(v) ? FormatNumber(mask, v.value<fb::ScaledNumber>())
                                   : FormatNumber(mask, doubleOf(v));
        }
        if (value.Money) {
            // As money shows everywhere: currency with two decimals, from its digits.
            fb::ScaledNumber n = fb::IsScaled(v) ? v.value<fb::ScaledNumber>()
                                                 : fb::ScaledNumber::FromDouble(doubleOf(v), -4);
            const bool negative = n.Units < 0;
            fb::ScaledNumber abs = n;
            // The digits are made from the absolute value, because the sign comes with the pattern
            // below and would otherwise appear twice.
            abs.Units = negative ? -n.Units : n.Units;
            const QString digits = FormatNumber(QStringLiteral("#,##0.00"), abs);
            // The locale formats plus or minus one, and its number is then replaced by the real
            // digits. From "1,00 ₽" the part "1,00" is cut out and " ₽" stays. This keeps the
            // locale's places for the sign and currency without passing the amount through a
            // double.
            const QString pattern = locale.toCurrencyString(negative ? -1.0 : 1.0, QString(), 2);
            const QString one = locale.toString(1.0, 'f', 2);
            const qsizetype at = pattern.indexOf(one);
            // If the locale's pattern does not hold the number in the expected form, the digits
            // are shown with just a sign and no currency.
            if (at < 0) {
                return (negative ? locale.negativeSign() : QString()) + digits;
            }
            return pattern.left(at) + digits + pattern.mid(at + one.size());
        }
        if (fb::IsScaled(v)) {
            const fb::ScaledNumber n = v.value<fb::ScaledNumber>();
            // ToString is adapted by replacing its point and minus with the locale's own; the
            // digits themselves are not rounded again.
            QString t = n.ToString();
            t.replace('.', locale.decimalPoint());
            if (n.Units < 0) {
                t.replace('-', locale.negativeSign());
            }
            return t;
        }
        if (v.typeId() == QMetaType::Double) {
            // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as
            // 0.3, not 0.30000000000000004.
            return locale.toString(v.toDouble(), 'g', 15);
        }
        // Integers are written without group separators.
        return QString::number(v.toLongLong());
    }
    if (v.typeId() == QMetaType::QDate) {
        return locale.toString(v.toDate(), QLocale::ShortFormat);
    }
    if (v.typeId() == QMetaType::QTime) {
        return locale.toString(v.toTime(), QLocale::ShortFormat);
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        // A moment at exactly midnight is shown as a date alone, so date fields stored with a zero
        // time do not print 00:00.
        if (dt.time() == QTime(0, 0)) {
            return locale.toString(dt.date(), QLocale::ShortFormat);
        }
        return locale.toString(dt, QLocale::ShortFormat);
    }
    return v.toString();
}
