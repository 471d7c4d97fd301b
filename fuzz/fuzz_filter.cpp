// Filter texts (FilterExpression::Parse), as a user types them into a data set's filter: the
// tree, the SQL with bound constants and the evaluation over rows.
//
// Rules checked besides the sanitizers: a bad text is refused with EDatabaseError alone; no
// constant reaches the SQL text (no quote, no comment, no second statement), one placeholder per
// constant, in the tree's order; every constant fits its field as documented; a comparison
// with a null value is false, only the null tests see nulls.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/data/Filter.h"
#include "platform/data/fb/FbClient.h"

namespace {

// The same list goes to the parser and to declared(), so a tree is checked against exactly the
// fields it was parsed with. It is static because declared() hands out references into it. Between
// them the entries cover each type checkConstant tells apart, with and without a column, a size
// and decimals.
const QList<FilterField>& fields() {
    static const QList<FilterField> list = {
        {.name = QStringLiteral("TRDATE"), .type = TFieldType::ftDateTime},
        {.name = QStringLiteral("DEBET"), .type = TFieldType::ftInteger},
        {.name = QStringLiteral("CREDIT"),
         .type = TFieldType::ftInteger,
         .column = QStringLiteral("T.CREDIT")},
        {.name = QStringLiteral("KIND"), .type = TFieldType::ftSmallint},
        {.name = QStringLiteral("AMOUNT"),
         .type = TFieldType::ftFloat,
         .column = QStringLiteral("T.AMOUNT"),
         .decimals = 4},
        {.name = QStringLiteral("QTY"), .type = TFieldType::ftFloat, .decimals = 0},
        {.name = QStringLiteral("RATE"), .type = TFieldType::ftFloat},
        {.name = QStringLiteral("TEXT"), .type = TFieldType::ftString, .size = 40},
        {.name = QStringLiteral("CODE"), .type = TFieldType::ftString, .size = 1},
        {.name = QStringLiteral("NOTE"), .type = TFieldType::ftMemo},
        {.name = QStringLiteral("Вид операции"),
         .type = TFieldType::ftString,
         .column = QStringLiteral("\"Вид операции\""),
         .size = 20},
        {.name = QStringLiteral("X"), .type = TFieldType::ftUnknown},
    };
    return list;
}

// Compares names ignoring case, so "debet" finds DEBET. No return follows the loop because Fail
// never comes back.
const FilterField& declared(const QString& name) {
    for (const FilterField& field : fields()) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0) {
            return field;
        }
    }
    fuzz::Fail(QStringLiteral("the tree names a field nobody declared: ") + name);
}

// The type name stands beside the text because an integer 5 and a string "5" would otherwise read
// the same in a report.
QString describe(const QVariant& value) {
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// Every constant fits the field it is compared with.
void checkConstant(const FilterField& field, const QVariant& value) {
    // Fail aborts the process, so no case goes on after calling this.
    const auto wrong = [&] {
        fuzz::Fail(QStringLiteral("the constant %1 does not fit the field %2")
                       .arg(describe(value), field.name));
    };
    switch (field.type) {
        case TFieldType::ftString:
        case TFieldType::ftMemo: {
            if (value.typeId() != QMetaType::QString) {
                wrong();
            }
            QString text = value.toString();
            // Trailing blanks do not count towards the size: for CODE (size 1) "А" followed by
            // three blanks passes, while "АБ" does not.
            while (text.endsWith(u' ')) {
                text.chop(1);
            }
            // A size that is not positive sets no limit.
            if (field.size > 0 && text.size() > field.size) {
                wrong();
            }
            return;
        }
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint: {
            // A smallint constant is held as an Int too, so only the range tells the two types
            // apart: 40000 passes for DEBET and fails for KIND.
            const qint64 low = field.type == TFieldType::ftSmallint ? -32768 : INT32_MIN;
            const qint64 high = field.type == TFieldType::ftSmallint ? 32767 : INT32_MAX;
            if (value.typeId() != QMetaType::Int || value.toLongLong() < low ||
                value.toLongLong() > high) {
                wrong();
            }
            return;
        }
        case TFieldType::ftFloat:
            // The scale is the negated number of decimals: a scaled constant for AMOUNT (4
            // decimals) must have Scale -4, one for QTY Scale 0. A field with negative decimals
            // may not get a scaled constant at all. A value that is not scaled must be a finite
            // double.
            if (fb::IsScaled(value)) {
                if (field.decimals < 0 ||
                    value.value<fb::ScaledNumber>().Scale != -field.decimals) {
                    wrong();
                }
            } else if (value.typeId() != QMetaType::Double || !std::isfinite(value.toDouble())) {
                wrong();
            }
            return;
        case TFieldType::ftDateTime:
            // Either a plain date or a date with time will do; the validity test also turns away a
            // variant of the right type that holds no real date.
            if (!(value.typeId() == QMetaType::QDate && value.toDate().isValid()) &&
                !(value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())) {
                wrong();
            }
            return;
        case TFieldType::ftUnknown:
            // With no declared type to fit, only the form of the constant is checked; whole
            // numbers must be 64-bit here, not Int as for the integer fields.
            if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Double &&
                value.typeId() != QMetaType::QString) {
                wrong();
            }
            return;
    }
}

// Groups the types that may be compared with each other: 1 for text, 2 for numbers, 3 for dates. 0
// means the type is unknown, and walk() lets it pair with anything.
int kindOf(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            return 1;
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftFloat:
            return 2;
        case TFieldType::ftDateTime:
            return 3;
        case TFieldType::ftUnknown:
            break;
    }
    return 0;
}

// Walks the tree as toSql does: its constants in order, the depth, the rules of each node.
void walk(const FilterNode& node, int depth, QVariantList& constants) {
    // Tested before going down, so a tree that is too deep is reported instead of being followed
    // further. The root has depth 0 and each AND/OR adds one.
    fuzz::Check(depth <= 2 * (FilterExpression::kMaxFilterNesting + 2),
                QStringLiteral("the tree is %1 levels deep").arg(depth));
    if (node.kind != FilterNode::Kind::Compare) {
        fuzz::Check(node.terms.size() >= 2, QStringLiteral("AND/OR of fewer than two terms"));
        for (const auto& term : node.terms) {
            fuzz::Check(term != nullptr, QStringLiteral("a null term"));
            walk(*term, depth + 1, constants);
        }
        return;
    }
    const FilterField& left = declared(node.field.name);
    // A field declared without a column goes by its name in capitals; CREDIT must come out as
    // T.CREDIT, TRDATE as itself.
    const QString column = left.column.isEmpty() ? left.name.toUpper() : left.column;
    fuzz::Check(node.field.column == column,
                QStringLiteral("the column %1 of %2").arg(node.field.column, left.name));
    switch (node.operand.kind) {
        case FilterOperand::Kind::Constant:
            checkConstant(left, node.operand.value);
            // Terms are visited depth first and left to right, so this list has the order checkSql
            // expects of the parameters.
            constants.append(node.operand.value);
            break;
        case FilterOperand::Kind::Field: {
            const FilterField& right = declared(node.operand.field.name);
            const int a = kindOf(left.type), b = kindOf(right.type);
            // DEBET with AMOUNT passes (2 and 2), DEBET with TEXT fails (2 and 1), and X goes with
            // every field because its kind is 0.
            fuzz::Check(a == 0 || b == 0 || a == b,
                        QStringLiteral("%1 compared with %2").arg(left.name, right.name));
            break;
        }
        case FilterOperand::Kind::Null:
            fuzz::Check(node.op == FilterOperator::Equal || node.op == FilterOperator::NotEqual,
                        QStringLiteral("null compared by an order"));
            break;
    }
}

// What the server answers on a row of nulls.
bool onNulls(const FilterNode& node) {
    // Relies on walk() having passed: terms are dereferenced unchecked, and an AND without terms
    // would count as true here.
    switch (node.kind) {
        case FilterNode::Kind::And:
            for (const auto& term : node.terms) {
                if (!onNulls(*term)) {
                    return false;
                }
            }
            return true;
        case FilterNode::Kind::Or:
            for (const auto& term : node.terms) {
                if (onNulls(*term)) {
                    return true;
                }
            }
            return false;
        case FilterNode::Kind::Compare:
            break;
    }
    // Only "is null" holds when every field is null. A comparison with a constant or another field
    // is false, even a field against itself, and so is "is not null".
    return node.operand.kind == FilterOperand::Kind::Null && node.op == FilterOperator::Equal;
}

void checkSql(const FilterExpression& filter, const QVariantList& constants) {
    QVariantList params;
    const QString sql = filter.toSql(&params);
    // Must come before the loop, which indexes both lists by the same i.
    fuzz::Check(params.size() == constants.size(),
                QStringLiteral("%1 parameters for %2 constants in %3")
                    .arg(params.size())
                    .arg(constants.size())
                    .arg(sql));
    for (qsizetype i = 0; i < params.size(); ++i) {
        // The type is compared as well as the text, since values of different types can print
        // alike.
        fuzz::Check(params[i].metaType() == constants[i].metaType() &&
                        params[i].toString() == constants[i].toString(),
                    QStringLiteral("parameter %1 is %2, the tree has %3")
                        .arg(i + 1)
                        .arg(describe(params[i]), describe(constants[i])));
    }
    fuzz::Check(sql.count(u'?') == params.size(),
                QStringLiteral("%1 placeholders for %2 parameters: %3")
                    .arg(sql.count(u'?'))
                    .arg(params.size())
                    .arg(sql));
    // Without the declared columns only the grammar's words and signs are left.
    QString rest = sql;
    // This declared column holds quotes, a blank and Cyrillic letters, which the pattern below
    // would otherwise reject.
    rest.remove(QStringLiteral("\"Вид операции\""));
    // Digits, quotes, semicolons and hyphens are all outside the set, so "T.AMOUNT > ?" passes
    // while a constant written in place, as in "T.AMOUNT > 5", fails.
    static const QRegularExpression grammar(
        QStringLiteral("^([A-Z_.]|\\s|[()<>=?])*$"));  // columns, AND, OR, IS [NOT] NULL
    fuzz::Check(grammar.match(rest).hasMatch(), QStringLiteral("the SQL holds text: ") + sql);
}

// One value for each declared field. The lookup is by exact spelling; a name not in the table
// gives an invalid variant, which is what the row of nulls supplies too.
QVariant sample(const QString& field) {
    static const QHash<QString, QVariant> row = {
        {QStringLiteral("TRDATE"), QDate(2026, 1, 15)},
        {QStringLiteral("DEBET"), 5100},
        {QStringLiteral("CREDIT"), 5101},
        {QStringLiteral("KIND"), 3},
        {QStringLiteral("AMOUNT"), QVariant::fromValue(fb::Currency(12345678))},
        {QStringLiteral("QTY"), QVariant::fromValue(fb::ScaledNumber{7, 0})},
        {QStringLiteral("RATE"), 2.5},
        {QStringLiteral("TEXT"), QStringLiteral("Оплата поставщику  ")},
        {QStringLiteral("CODE"), QStringLiteral("А")},
        {QStringLiteral("NOTE"), QString()},
        {QStringLiteral("Вид операции"), QStringLiteral("Приход")},
        {QStringLiteral("X"), QStringLiteral("2026-01-15 10:00")},
    };
    return row.value(field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::Utf8(data, size);
    FilterExpression filter;
    // The filter is assigned inside the step, so it is used only after Accepted returned true. A
    // refusal is a normal outcome and ends the input here.
    if (!fuzz::Accepted<EDatabaseError>(
            text, [&] { filter = FilterExpression::Parse(text, fields()); })) {
        return 0;
    }
    fuzz::Check(filter.text() == text, QStringLiteral("the text is not kept"));
    // Has to be settled before root() is dereferenced below. Only a text of nothing but white
    // space may give an empty filter.
    if (filter.isEmpty()) {
        fuzz::Check(text.trimmed().isEmpty(), QStringLiteral("a text without a tree"));
        return 0;
    }
    QVariantList constants;
    // Goes first: it collects the constants for checkSql and establishes the node rules onNulls
    // depends on.
    walk(*filter.root(), 0, constants);
    checkSql(filter, constants);

    const QStringList names = filter.fieldNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Called for its check alone: it aborts on a name that was not declared.
        declared(names[i]);
        for (qsizetype j = 0; j < i; ++j) {
            fuzz::Check(names[i].compare(names[j], Qt::CaseInsensitive) != 0,
                        QStringLiteral("the field %1 named twice").arg(names[i]));
        }
    }
    // The evaluator's answer on a row where every field is null must agree with onNulls, worked
    // out separately from the tree.
    const bool nulls = filter.matches([](const QString&) { return QVariant(); });
    fuzz::Check(nulls == onNulls(*filter.root()),
                QStringLiteral("a row of nulls is %1").arg(nulls ? "taken" : "left"));
    // The result is not compared with anything; this run takes the evaluation through real values
    // of each type, where the sanitizers or an escaping exception would stop the process.
    filter.matches(sample);
    return 0;
}
