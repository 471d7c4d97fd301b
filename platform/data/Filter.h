#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "platform/data/DataErrors.h"
#include "platform/data/FieldType.h"

// A field a filter text may name, as the data set knows it.
struct FilterField {
    QString name;  // the field's name; filter texts match it ignoring case
    TFieldType type = TFieldType::ftUnknown;
    // The SQL column the field reads: a plain identifier (TRDATE), a double-quoted one
    // ("Вид операции") or such parts joined by dots (T.TRDATE). Empty means the upper-cased
    // name. Anything else is refused, so a data set cannot smuggle SQL in through it either.
    QString column;
    // Characters a text column holds; 0 when unknown. A longer constant could never be stored
    // there, and the server refuses to compare with one.
    int size = 0;
    // An exact number field (money, NUMERIC/DECIMAL): its digits after the point, -1 for others.
    // Its constants are read exactly (fb::ScaledNumber at those decimals) and compared exactly,
    // where a double would take 922337203685477.5807 and .5806 for one number; one with more
    // decimals (other than zeros) or beyond the field's range is refused, as it could never be
    // stored there.
    int decimals = -1;
};

// Looks a field up by the name written in the filter text; nothing when the data set has none.
using FilterFieldResolver = std::function<std::optional<FilterField>(const QString& name)>;
// The current value of a field (by FilterField::name) for client-side evaluation; a null
// QVariant stands for SQL null.
using FilterValueGetter = std::function<QVariant(const QString& fieldName)>;

enum class FilterOperator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// The right-hand side of a comparison.
struct FilterOperand {
    enum class Kind { Constant, Field, Null };
    Kind kind = Kind::Constant;
    // Constant: the value converted to the left field's kind (QString, int, double, an exact
    // fb::ScaledNumber for exact number fields, QDate or QDateTime); unknown kinds keep the value
    // as written (QString or a number).
    QVariant value;
    FilterField field;  // Field: the other field
};

// A node of the parsed filter: a conjunction or disjunction of two or more terms, or one
// comparison of a field.
struct FilterNode {
    enum class Kind { And, Or, Compare };
    Kind kind = Kind::Compare;
    QList<std::shared_ptr<const FilterNode>> terms;  // And, Or
    FilterField field;                               // Compare: the left side
    FilterOperator op = FilterOperator::Equal;       // Compare
    FilterOperand operand;                           // Compare
};

// A data set's filter text, parsed into a tree.
//
// The text: comparisons "field op value" joined by AND and OR (AND binds tighter), grouped by
// parentheses. Fields are bare (TRDATE) or bracketed ([Field name]); operators are =, <>, <,
// <=, >, >=; values are another field, 'quoted text' (a quote inside doubled), a bare number,
// or null after = and <> (meaning IS NULL and IS NOT NULL). Dates are written in the locale's
// short format, as dd.MM.yyyy or as yyyy-MM-dd, quoted or bare; a two-digit year takes its
// century as ExpandTwoDigitYear (DateText.h) says, as in field input. A blank text selects
// everything.
//
// A constant is read by the kind of the field it is compared with (a text field takes a bare
// number as its text, a number field a quoted number); two fields compared with each other
// must be of one kind (text, number or date) unless one kind is unknown.
//
// Parentheses nest at most kMaxFilterNesting deep, so that no text can exhaust the stack of the
// parser or of the server.
//
// Bad texts raise EDatabaseError with a Russian message. Constants never reach the SQL text:
// toSql() writes a placeholder per constant and hands the values out separately.
class FilterExpression {
public:
    static constexpr int kMaxFilterNesting = 64;

    FilterExpression() = default;

    static FilterExpression Parse(const QString& text, const FilterFieldResolver& resolveField);
    // The same over a fixed list of fields, looked up ignoring case.
    static FilterExpression Parse(const QString& text, const QList<FilterField>& fields);

    bool isEmpty() const { return !root_; }
    // The text as given to Parse.
    QString text() const { return text_; }
    // The tree; null for an empty expression.
    const FilterNode* root() const { return root_.get(); }

    // The condition as SQL over the fields' columns, for example "(TRDATE >= ?)", with a
    // positional placeholder per constant; the constants are appended to params in order.
    // Empty for an empty expression.
    QString toSql(QVariantList* params) const;
    // The same with the columns of `walked` written as "(COLUMN + 0)": the server then cannot
    // use an index of that column for the condition, and walks the order's index instead.
    QString toSql(QVariantList* params, const QSet<QString>& walked) const;

    // The columns given a range (<, <=, >, >= a constant) in the condition itself or in a term
    // of its outermost AND: each such column alone narrows every record selected. An equality
    // is left out: it is what master links and indexes of several columns are made for.
    QStringList conjunctColumns() const;
    // The comparisons of the column with a constant (but <>) among those terms, joined by AND,
    // as SQL; empty when there are none.
    QString conjunctSql(const QString& column, QVariantList* params) const;

    // Evaluates the condition over one row the way the server would: a comparison with a null
    // value is false (only the null tests see nulls), texts compare case-sensitively code by
    // code ignoring trailing blanks, dates as dates, numbers as numbers. An empty expression
    // matches every row.
    bool matches(const FilterValueGetter& valueOf) const;

    // The names (FilterField::name) of the fields the condition reads, each once, in order.
    QStringList fieldNames() const;

private:
    QString text_;
    std::shared_ptr<const FilterNode> root_;
};
