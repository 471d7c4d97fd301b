/*
 * Exercises FilterExpression, which parses a text condition into a tree that can test rows in
 * memory, or be written as SQL with ? placeholders and a list of bound constants. Parsing goes
 * against kFields, or against a resolver lambda in the tests of column names. Row tests run the
 * parsed filter over the six rows of transactions() and compare the selected ids; SQL tests
 * compare the statement text together with its parameters; refusal tests compare the whole message
 * of the thrown EDatabaseError. The default locale is shared state: initTestCase sets it to
 * Russian before the tests run, and a test that changes it must put it back.
 */
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include "platform/data/Filter.h"

namespace {

// Each entry is name, type, SQL column and, for NUMBER, the longest text allowed. An empty column
// means the upper-cased name goes into the SQL, so DEBET is written as DEBET, while Примечание is
// written as NOTE. Expected SQL, messages and ids throughout the tests depend on these entries.
const QList<FilterField> kFields = {
    {QStringLiteral("TRDATE"), TFieldType::ftDateTime, {}},
    {QStringLiteral("DEBET"), TFieldType::ftInteger, {}},
    {QStringLiteral("CREDIT"), TFieldType::ftInteger, {}},
    {QStringLiteral("AMOUNT"), TFieldType::ftFloat, {}},
    {QStringLiteral("DOCUMENT"), TFieldType::ftInteger, {}},
    {QStringLiteral("NAME"), TFieldType::ftString, {}},
    {QStringLiteral("KIND"), TFieldType::ftSmallint, {}},
    {QStringLiteral("Вид операции"), TFieldType::ftString, QStringLiteral("\"Вид операции\"")},
    {QStringLiteral("Примечание"), TFieldType::ftString, QStringLiteral("NOTE")},
    {QStringLiteral("NUMBER"), TFieldType::ftString, {}, 10},
};

// A QVariant built from a metatype alone is null yet keeps its type. That differs from an invalid
// QVariant, and from one holding an empty QString, which counts as a value.
QVariant nullOf(QMetaType type) {
    return QVariant(type);
}
const QVariant kNullInt = nullOf(QMetaType::fromType<int>());
const QVariant kNullDouble = nullOf(QMetaType::fromType<double>());
const QVariant kNullString = nullOf(QMetaType::fromType<QString>());

// The keys of values are field names exactly as kFields spells them. QVariantMap lookup is
// case-sensitive, so another spelling finds nothing.
struct Row {
    int id;
    QVariantMap values;
};

// A few transactions as the server would hand them out: typed nulls, a date with a time,
// a text padded with blanks as CHAR columns come back.
QList<Row> transactions() {
    // The kind argument fills "Вид операции", not the field named KIND. No row carries a value for
    // KIND or NUMBER, so a condition on those would read an invalid QVariant here; they are used
    // in parsing and SQL tests instead.
    auto row = [](int id, QVariant date, QVariant debet, QVariant credit, QVariant amount,
                  QVariant document, QVariant name, QVariant kind, QVariant note) {
        return Row{id,
                   {{QStringLiteral("TRDATE"), date},
                    {QStringLiteral("DEBET"), debet},
                    {QStringLiteral("CREDIT"), credit},
                    {QStringLiteral("AMOUNT"), amount},
                    {QStringLiteral("DOCUMENT"), document},
                    {QStringLiteral("NAME"), name},
                    {QStringLiteral("Вид операции"), kind},
                    {QStringLiteral("Примечание"), note}}};
    };
    const QString in = QStringLiteral("приход");
    const QString out = QStringLiteral("расход");
    const QString urgent = QStringLiteral("срочно");
    // The expected ids in selectsRows_data are worked out by hand from these rows, so changing a
    // value means recomputing them. The rows hold deliberate contrasts: row 5 has an empty name
    // and row 6 a null one, row 4 has a time of day, and row 3 has equal DEBET and CREDIT.
    return {
        row(1, QDate(2025, 12, 30), 5000, 6000, 100.0, 1, QStringLiteral("Оплата поставщику"), in,
            QString("")),
        row(2, QDate(2026, 1, 1), 5100, 5000, 250.5, 2, QStringLiteral("O'Brien"), out, urgent),
        row(3, QDate(2026, 1, 15), 6000, 6000, -40.25, kNullInt, QStringLiteral("оплата"), in,
            kNullString),
        row(4, QDateTime(QDate(2026, 2, 1), QTime(10, 30)), 6200, 5100, 0.0, 3,
            QStringLiteral("Zeta  "), out, urgent),
        row(5, QDate(2026, 3, 10), 5000, 6200, 1000.0, kNullInt, QString(""), in, kNullString),
        row(6, QDate(2026, 1, 1), 5100, 6000, kNullDouble, 4, kNullString, kNullString,
            kNullString),
    };
}

// Joins the ids of the matching rows in table order, for example "2,6", or gives an empty string
// when nothing matches.
QString selectedIds(const FilterExpression& filter) {
    QStringList ids;
    for (const Row& row : transactions()) {
        // The filter asks for values by name, and the lookup is case-sensitive. A condition typed
        // as debet=5000 therefore finds rows just because the filter passes the field's own name,
        // DEBET, rather than the spelling in the text.
        if (filter.matches([&row](const QString& name) { return row.values.value(name); })) {
            ids.append(QString::number(row.id));
        }
    }
    return ids.join(u',');
}

// Turns the outcome of a parse into a comparable string: the message of the exception, or a fixed
// marker when the text is accepted. Other exception types pass through and fail the test.
QString errorOf(const QString& text, const QList<FilterField>& fields = kFields) {
    try {
        FilterExpression::Parse(text, fields);
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QStringLiteral("(нет ошибки)");
}

// Builds the expected message of a syntax error. Positions count from 1: in NAME='abc the opening
// quote is character 6. The three values go into one arg() call, so a %1 or %2 inside the quoted
// condition would not be substituted again.
QString syntax(const QString& text, const QString& what, int position) {
    return QStringLiteral("Ошибка в условии отбора «%1»: %2 (позиция %3).")
        .arg(text, what, QString::number(position));
}

// Needed beside a plain comparison because QVariant equality converts between numeric types:
// QVariant(100) equals QVariant(100.0). Comparing the type names shows whether a constant was
// bound with the type of its field.
QStringList typeNames(const QVariantList& values) {
    QStringList names;
    for (const QVariant& value : values) {
        names.append(QString::fromLatin1(value.typeName()));
    }
    return names;
}

}  // namespace

// Qt Test finds the tests through the private slots, so a test must be declared here to run. A
// slot named X_data builds a table and X is then called once per row of it, reading the columns
// with QFETCH by the names and types given to addColumn.
class FilterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. Short dates such as '1.1.26' and numbers such
    // as '1 000,00' are read by the default locale, so without it the results would depend on the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void selectsRows_data();
    void selectsRows();
    void writesSql_data();
    void writesSql();
    void buildsTree();
    void blankTextSelectsEverything();
    void listsFields();
    void readsShortDates_data();
    void readsShortDates();
    void rejectsBadTexts_data();
    void rejectsBadTexts();
    void keepsInjectionOutOfSql_data();
    void keepsInjectionOutOfSql();
    void checksResolvedColumns_data();
    void checksResolvedColumns();
    void checksDefaultColumns();
    void checksTextLength_data();
    void checksTextLength();
    void boundsNesting_data();
    void boundsNesting();
    void refusesLongDateTextsAtOnce();
    void walksNamedColumns_data();
    void walksNamedColumns();
};

// Each row gives a condition and the ids it must select from transactions(), joined by commas.
void FilterTest::selectsRows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ids");

    // Dates: quoted Russian short dates, ISO, bare, two-digit years; a date with a time is
    // later than the midnight of its day, as on the server.
    QTest::newRow("date >=") << "TRDATE>='01.01.2026'"
                             << "2,3,4,5,6";
    QTest::newRow("date =") << "TRDATE='01.01.2026'"
                            << "2,6";
    QTest::newRow("date <") << "TRDATE<'01.01.2026'"
                            << "1";
    QTest::newRow("date <= iso") << "TRDATE<='2026-01-01'"
                                 << "1,2,6";
    QTest::newRow("date >") << "TRDATE>'15.01.2026'"
                            << "4,5";
    QTest::newRow("date <>") << "TRDATE<>'01.01.2026'"
                             << "1,3,4,5";
    QTest::newRow("date bare") << "(TRDATE>=01.01.2026)AND(TRDATE<=31.01.2026)"
                               << "2,3,6";
    QTest::newRow("date short year") << "TRDATE>='1.1.26'"
                                     << "2,3,4,5,6";
    // Row 4 falls on this day at 10:30, and the constant stands for midnight, so equality selects
    // nothing.
    QTest::newRow("date vs time") << "TRDATE='01.02.2026'"
                                  << "";
    QTest::newRow("date with time") << "TRDATE='01.02.2026 10:30'"
                                    << "4";
    // The constant is one minute after row 4's 10:30, which leaves row 5 alone. It also shows that
    // the ISO form with a T between date and time is read.
    QTest::newRow("iso date with time") << "TRDATE>='2026-02-01T10:31'"
                                        << "5";

    // Numbers.
    QTest::newRow("int =") << "DEBET=5000"
                           << "1,5";
    QTest::newRow("int <>") << "DEBET<>5000"
                            << "2,3,4,6";
    QTest::newRow("float <") << "AMOUNT<0"
                             << "3";
    // Row 3 holds exactly -40.25 and must be included by >=. Row 6 has a null amount and stays out
    // of every plain comparison, whichever operator is used.
    QTest::newRow("negative decimal") << "AMOUNT>=-40.25"
                                      << "1,2,3,4,5";
    QTest::newRow("decimal >") << "AMOUNT>250.4"
                               << "2,5";
    QTest::newRow("float <=") << "AMOUNT<=0"
                              << "3,4";
    QTest::newRow("quoted number") << "AMOUNT='250.5'"
                                   << "2";
    // The quoted form follows the Russian locale, with a blank between thousands and a decimal
    // comma, so it reads as 1000 and finds row 5.
    QTest::newRow("quoted locale number") << "AMOUNT='1 000,00'"
                                          << "5";

    // Field against field; a null on either side never compares.
    QTest::newRow("field = field") << "DEBET=CREDIT"
                                   << "3";
    QTest::newRow("field > field") << "DEBET>CREDIT"
                                   << "2,4";
    // In each of the six rows the two numbers differ, so what removes rows 3 and 5 is their null
    // DOCUMENT, not equality.
    QTest::newRow("field <> null field") << "DOCUMENT<>DEBET"
                                         << "1,2,4,6";

    // Null tests.
    QTest::newRow("= null") << "DOCUMENT = null"
                            << "3,5";
    QTest::newRow("<> NULL") << "DOCUMENT<>NULL"
                             << "1,2,4,6";
    // Rows 3 and 5 come from the null DOCUMENT and row 6 from the null AMOUNT.
    QTest::newRow("null or null") << "DOCUMENT=null OR AMOUNT=null"
                                  << "3,5,6";
    QTest::newRow("<> skips nulls") << "DOCUMENT<>1"
                                    << "2,4,6";

    // AND binds tighter than OR; parentheses regroup; no blanks are needed.
    QTest::newRow("precedence") << "DEBET=5000 OR DEBET=5100 AND CREDIT=6000"
                                << "1,5,6";
    QTest::newRow("parentheses") << "(DEBET=5000 OR DEBET=5100) AND CREDIT=6000"
                                 << "1,6";
    // The inner OR yields rows 1, 3 and 5; the outer AND then drops row 3, whose amount is -40.25.
    QTest::newRow("nested") << "((DEBET=5000)OR((DEBET=6000)AND(CREDIT=6000)))AND(AMOUNT>0)"
                            << "1,5";
    QTest::newRow("no blanks") << "(DEBET=5100)OR(AMOUNT<0)"
                               << "2,3,6";
    // The number must end at the A of AND even though no blank separates them. Row 3 also has
    // DEBET of at least 6000, but its CREDIT is exactly 6000, so row 4 remains.
    QTest::newRow("number then keyword") << "DEBET>=6000AND CREDIT<6000"
                                         << "4";
    QTest::newRow("keywords any case") << "DEBET=5000 or DEBET=6000 aNd CREDIT=6000"
                                       << "1,3,5";
    QTest::newRow("field name any case") << "debet=5000"
                                         << "1,5";

    // Names in brackets, with blanks and in Cyrillic.
    QTest::newRow("bracketed") << "[DEBET]=5000"
                               << "1,5";
    QTest::newRow("bracketed with blanks") << "[Вид операции]='приход'"
                                           << "1,3,5";
    QTest::newRow("bracketed other case") << "[вид ОПЕРАЦИИ]='расход'"
                                          << "2,4";
    QTest::newRow("cyrillic bare name") << "Примечание='срочно'"
                                        << "2,4";

    // Texts: doubled quotes, case-sensitive, binary order, trailing blanks ignored, empty
    // text is not null, a bare number against a text field is its text.
    QTest::newRow("doubled quote") << "NAME='O''Brien'"
                                   << "2";
    QTest::newRow("case-sensitive") << "NAME='оплата'"
                                    << "3";
    // Order is by character code: the capital О that starts row 1's name lies below the small а,
    // so "Оплата поставщику" is out and "оплата" of row 3 is in. An order following the language's
    // alphabet would mix the cases.
    QTest::newRow("binary order") << "NAME>='а'"
                                  << "3";
    QTest::newRow("trailing blanks") << "NAME='Zeta'"
                                     << "4";
    QTest::newRow("empty text") << "NAME=''"
                                << "5";
    // Row 5 is left out as equal to the empty text, row 6 because its name is null.
    QTest::newRow("not empty text") << "NAME<>''"
                                    << "1,2,3,4";
    // 100 is compared as the text "100". Row 1 has an empty note, which differs from it and is
    // selected; the null notes of rows 3, 5 and 6 are not.
    QTest::newRow("bare number as text") << "Примечание<>100"
                                         << "1,2,4";
}

void FilterTest::selectsRows() {
    QFETCH(QString, text);
    QFETCH(QString, ids);
    const FilterExpression filter = FilterExpression::Parse(text, kFields);
    QVERIFY(!filter.isEmpty());
    // The filter hands back the condition exactly as typed, not a normalised form.
    QCOMPARE(filter.text(), text);
    QCOMPARE(selectedIds(filter), ids);
}

// The params column lists the constants in the order of their ? marks, with the exact types
// expected, since writesSql compares type names too.
void FilterTest::writesSql_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");

    QTest::newRow("period") << "TRDATE>='01.01.2026'"
                            << "(TRDATE >= ?)" << QVariantList{QDate(2026, 1, 1)};
    QTest::newRow("bare dates") << "(TRDATE>=01.01.2000)AND(TRDATE<=31.12.2000)"
                                << "((TRDATE >= ?) AND (TRDATE <= ?))"
                                << QVariantList{QDate(2000, 1, 1), QDate(2000, 12, 31)};
    // A constant with a time is bound as QDateTime, one without as QDate, so the kind of value
    // sent depends on the text and not just on the field's type.
    QTest::newRow("date with time")
        << "TRDATE<'2026-02-01 10:30'"
        << "(TRDATE < ?)" << QVariantList{QDateTime(QDate(2026, 2, 1), QTime(10, 30))};
    QTest::newRow("precedence") << "DEBET=5000 OR DEBET=5100 AND CREDIT=6000"
                                << "((DEBET = ?) OR ((DEBET = ?) AND (CREDIT = ?)))"
                                << QVariantList{5000, 5100, 6000};
    // A group of the other kind keeps its own parentheses inside the outer ones, as the OR does
    // here within the AND.
    QTest::newRow("parentheses") << "(DEBET=5000 OR DEBET=5100) AND CREDIT>6000"
                                 << "(((DEBET = ?) OR (DEBET = ?)) AND (CREDIT > ?))"
                                 << QVariantList{5000, 5100, 6000};
    // Terms joined by the same operator form one flat list with a single outer pair of
    // parentheses, not (a AND b) AND c.
    QTest::newRow("chain") << "DEBET=1 AND CREDIT=2 AND DOCUMENT<=3"
                           << "((DEBET = ?) AND (CREDIT = ?) AND (DOCUMENT <= ?))"
                           << QVariantList{1, 2, 3};
    // A null test is written as IS NULL or IS NOT NULL and adds no parameter, so the number of ?
    // marks can be smaller than the number of comparisons.
    QTest::newRow("null") << "DOCUMENT = null"
                          << "(DOCUMENT IS NULL)" << QVariantList{};
    QTest::newRow("not null and fields")
        << "DOCUMENT<>null AND DEBET<>CREDIT"
        << "((DOCUMENT IS NOT NULL) AND (DEBET <> CREDIT))" << QVariantList{};
    QTest::newRow("quoted column")
        << "[Вид операции]='при''ход'"
        << "(\"Вид операции\" = ?)" << QVariantList{QStringLiteral("при'ход")};
    QTest::newRow("own column") << "Примечание<='x'"
                                << "(NOTE <= ?)" << QVariantList{QStringLiteral("x")};
    QTest::newRow("negative decimal") << "AMOUNT>-40.25"
                                      << "(AMOUNT > ?)" << QVariantList{-40.25};
    // 100 is typed as an integer but must be bound as a double because AMOUNT is a float field.
    QTest::newRow("integer into float") << "AMOUNT>=100"
                                        << "(AMOUNT >= ?)" << QVariantList{100.0};
    QTest::newRow("number as text") << "NAME=100"
                                    << "(NAME = ?)" << QVariantList{QStringLiteral("100")};
    // KIND is a smallint field, yet its constant is expected as a plain int, and quotes around a
    // number do not turn it into text.
    QTest::newRow("quoted integer") << "KIND='-7'"
                                    << "(KIND = ?)" << QVariantList{-7};
}

void FilterTest::writesSql() {
    QFETCH(QString, text);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    // The list starts with an entry of its own to show that toSql appends to it. A caller can thus
    // gather the parameters of several SQL pieces in one list.
    QVariantList actual{QStringLiteral("earlier")};
    QCOMPARE(FilterExpression::Parse(text, kFields).toSql(&actual), sql);
    params.prepend(QStringLiteral("earlier"));
    QCOMPARE(actual, params);
    QCOMPARE(typeNames(actual), typeNames(params));
}

// Checks the parsed tree directly. AND binds tighter, so the root is an OR of two terms: the
// comparison DEBET=1, and an AND holding the other two comparisons.
void FilterTest::buildsTree() {
    const FilterExpression filter = FilterExpression::Parse(
        QStringLiteral("DEBET=1 OR [Вид операции]=NAME AND KIND=null"), kFields);
    const FilterNode* root = filter.root();
    QVERIFY(root);
    QCOMPARE(root->kind, FilterNode::Kind::Or);
    QCOMPARE(root->terms.size(), 2);

    const FilterNode& first = *root->terms[0];
    QCOMPARE(first.kind, FilterNode::Kind::Compare);
    QCOMPARE(first.field.name, QStringLiteral("DEBET"));
    // kFields gives DEBET no column, and the node already carries the one derived from the name,
    // so code reading the tree need not work it out again.
    QCOMPARE(first.field.column, QStringLiteral("DEBET"));
    QCOMPARE(first.op, FilterOperator::Equal);
    QCOMPARE(first.operand.kind, FilterOperand::Kind::Constant);
    QCOMPARE(first.operand.value, QVariant(1));

    const FilterNode& second = *root->terms[1];
    QCOMPARE(second.kind, FilterNode::Kind::And);
    QCOMPARE(second.terms.size(), 2);
    // The right side of a comparison is one of three kinds: a constant with its value, another
    // field with its full description, or null. The checks below cover the latter two; the first
    // term covers the constant.
    QCOMPARE(second.terms[0]->operand.kind, FilterOperand::Kind::Field);
    QCOMPARE(second.terms[0]->operand.field.name, QStringLiteral("NAME"));
    QCOMPARE(second.terms[1]->field.type, TFieldType::ftSmallint);
    QCOMPARE(second.terms[1]->operand.kind, FilterOperand::Kind::Null);
}

// An empty text and one of nothing but white space parse without an error to a filter with no
// root. It writes no SQL and no parameters and matches each row, so callers must handle the empty
// SQL string when they build a WHERE clause.
void FilterTest::blankTextSelectsEverything() {
    for (const QString& text : {QString(), QStringLiteral("   \t\n")}) {
        const FilterExpression filter = FilterExpression::Parse(text, kFields);
        QVERIFY(filter.isEmpty());
        QVERIFY(!filter.root());
        QVariantList params;
        QCOMPARE(filter.toSql(&params), QString());
        QVERIFY(params.isEmpty());
        QCOMPARE(selectedIds(filter), QStringLiteral("1,2,3,4,5,6"));
        QVERIFY(filter.fieldNames().isEmpty());
    }
}

void FilterTest::listsFields() {
    // The data set's own names, each once, whatever case the text uses.
    const FilterExpression filter = FilterExpression::Parse(
        QStringLiteral("debet=credit OR [DEBET]=1 AND примечание=null"), kFields);
    // The order is that of first appearance. CREDIT counts although it stands on the right of a
    // comparison, and the second DEBET, in brackets, adds nothing.
    QCOMPARE(filter.fieldNames(), (QStringList{QStringLiteral("DEBET"), QStringLiteral("CREDIT"),
                                               QStringLiteral("Примечание")}));
}

// Two-digit years, separators and the order of day and month vary by locale; each row names the
// locale to make the default before parsing.
void FilterTest::readsShortDates_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("ru") << "ru_RU"
                        << "01.01.2026" << QDate(2026, 1, 1);
    QTest::newRow("ru single digits") << "ru_RU"
                                      << "1.2.2026" << QDate(2026, 2, 1);
    QTest::newRow("ru two-digit year") << "ru_RU"
                                       << "01.02.26" << QDate(2026, 2, 1);
    // A two-digit year is not always put in this century: 99 gives 1999, while 26 gives 2026.
    QTest::newRow("ru last century") << "ru_RU"
                                     << "31.12.99" << QDate(1999, 12, 31);
    QTest::newRow("ru start of era") << "ru_RU"
                                     << "30.12.1899" << QDate(1899, 12, 30);
    QTest::newRow("ru iso") << "ru_RU"
                            << "2026-03-10" << QDate(2026, 3, 10);
    QTest::newRow("us short") << "en_US"
                              << "1/15/26" << QDate(2026, 1, 15);
    QTest::newRow("us long year") << "en_US"
                                  << "01/15/2026" << QDate(2026, 1, 15);
    // Dots mean day first even under the American locale, so this is 1 February. With slashes, as
    // in 1/15/26, the same locale puts the month first.
    QTest::newRow("us dotted") << "en_US"
                               << "01.02.2026" << QDate(2026, 2, 1);
    QTest::newRow("de short") << "de_DE"
                              << "15.01.26" << QDate(2026, 1, 15);
    // The Hungarian short date has blanks inside it, so a blank in a date constant cannot simply
    // be taken as the start of the time.
    QTest::newRow("hu blanks inside") << "hu_HU"
                                      << "2026. 01. 15." << QDate(2026, 1, 15);
}

void FilterTest::readsShortDates() {
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QDate, expected);
    QLocale::setDefault(QLocale(locale));
    // QCOMPARE returns from the function when it fails, and Parse may throw. The guard puts the
    // Russian locale back on those paths too; otherwise later tests would read dates and numbers
    // in the wrong locale.
    auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Russian)); });
    QVariantList params;
    FilterExpression::Parse(QStringLiteral("TRDATE='%1'").arg(date), kFields).toSql(&params);
    QCOMPARE(params, QVariantList{expected});
}

// Expected messages are complete, including position and quoted text, so rewording a message in
// the parser means changing these rows as well.
void FilterTest::rejectsBadTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // The name is reported as typed in the text, without its brackets in the bracketed case below,
    // and in the same way when the unknown name is the right operand.
    QTest::newRow("unknown field") << "SUMMA=1"
                                   << "Поле 'SUMMA' не найдено";
    QTest::newRow("unknown bracketed") << "[Сумма проводки]>0"
                                       << "Поле 'Сумма проводки' не найдено";
    QTest::newRow("unknown field operand") << "DEBET=KREDIT"
                                           << "Поле 'KREDIT' не найдено";

    // The texts come in as narrow literals holding Cyrillic, hence the conversion from UTF-8. The
    // expected message quotes the condition whole, which fits as long as the text is not over the
    // length at which messages are cut.
    const auto add = [](const char* name, const QString& text, const char* what, int position) {
        QTest::newRow(name) << text << syntax(text, QString::fromUtf8(what), position);
    };
    add("unclosed quote", "NAME='abc", "не закрыта кавычка", 6);
    // The doubled quote counts as a character of the text and does not close it, so the error
    // points at the opening quote, character 6.
    add("unclosed doubled quote", "NAME='O''Brien", "не закрыта кавычка", 6);
    add("unclosed parenthesis", "(DEBET=1", "не закрыта скобка", 1);
    // The inner pair is closed, so the parenthesis reported is the outer one at position 1.
    add("unclosed outer parenthesis", "((DEBET=1)", "не закрыта скобка", 1);
    add("missing close", "(DEBET=1 CREDIT=2)", "ожидается AND, OR или закрывающая скобка", 10);
    add("unclosed bracket", "[DEBET=1", "не закрыта квадратная скобка", 1);
    add("empty bracket", "[]=1", "пустое имя поля", 1);
    // Blanks are skipped before the position is taken: the blank is character 6, but the error
    // points at the 5 that follows it.
    add("missing operator", "DEBET 5000", "ожидается оператор сравнения", 7);
    // When the text ends too early the position is one past its last character: DEBET has five, so
    // 6. The same holds for the missing value (7) and the dangling AND (12).
    add("field alone", "DEBET", "ожидается оператор сравнения", 6);
    add("unknown operator", "DEBET!=1", "ожидается оператор сравнения", 6);
    add("missing value", "DEBET=", "ожидается значение", 7);
    add("keyword as value", "DEBET= AND CREDIT=1", "ожидается значение", 8);
    add("trailing garbage", "DEBET=1 CREDIT=2", "лишний текст", 9);
    // The number ends before a dot with no digit after it, and the dot is then reported as
    // left-over text.
    add("trailing dot", "DEBET=1.", "лишний текст", 8);
    add("stray parenthesis", "DEBET=1)", "лишняя закрывающая скобка", 8);
    add("dangling and", "DEBET=1 AND", "ожидается поле", 12);
    add("no field", "=1", "ожидается поле", 1);
    add("constant first", "1=DEBET", "ожидается поле", 1);
    // The position is that of null, character 10, not that of the operator before it.
    add("null with <", "DOCUMENT<null", "null сравнивается только знаками = и <>", 10);
    add("null with >=", "DOCUMENT>=NULL", "null сравнивается только знаками = и <>", 11);
    add("doubled equals", "DEBET==5000", "ожидается значение", 7);
    // =< is not an operator. The = is taken alone, and the < at position 7 stands where a value is
    // expected.
    add("equals then less", "DEBET=<5000", "ожидается значение", 7);
    add("doubled equals before null", "DOCUMENT==null", "ожидается значение", 10);
    // A long text is quoted by its start, never by half a character: here the 100th and 101st
    // code units are one (U+1F4B0).
    const QString emoji = QStringLiteral("NAME='") + QString(93, u'a') + QStringLiteral("💰 ой");
    // NAME=' has 6 code units and the letters 93, which makes 99; a cut at 100 would split the
    // emoji. The quoted start therefore ends at 99, followed by an ellipsis.
    QTest::newRow("quoted start ends before a whole character")
        << emoji << syntax(emoji.left(99) + QChar(0x2026), QStringLiteral("не закрыта кавычка"), 6);

    // From here on the syntax is sound but the constant does not suit the field. These messages
    // show the value and the field, with no position, and quote the value even if it was typed
    // bare, as 5 is below.
    QTest::newRow("bad date") << "TRDATE>='abc'"
                              << "Значение 'abc' не подходит для поля TRDATE";
    QTest::newRow("impossible date") << "TRDATE>='31.02.2026'"
                                     << "Значение '31.02.2026' не подходит для поля TRDATE";
    QTest::newRow("number for date") << "TRDATE>=5"
                                     << "Значение '5' не подходит для поля TRDATE";
    QTest::newRow("empty date") << "TRDATE=''"
                                << "Значение '' не подходит для поля TRDATE";
    QTest::newRow("fraction for integer") << "DEBET=1.5"
                                          << "Значение '1.5' не подходит для поля DEBET";
    QTest::newRow("text for integer") << "DEBET='abc'"
                                      << "Значение 'abc' не подходит для поля DEBET";
    // 3000000000 is above 2147483647, the largest 32-bit integer. It is refused, not wrapped round
    // or cut; the next row does the same for a smallint, whose largest value is 32767.
    QTest::newRow("integer too big") << "DEBET=3000000000"
                                     << "Значение '3000000000' не подходит для поля DEBET";
    QTest::newRow("smallint too big") << "KIND=40000"
                                      << "Значение '40000' не подходит для поля KIND";
    // A bare date is taken as one token, so the message names the whole 01.01.2026 and not a
    // number 01.01 with text left over.
    QTest::newRow("date for float") << "AMOUNT=01.01.2026"
                                    << "Значение '01.01.2026' не подходит для поля AMOUNT";
    QTest::newRow("fields of different kinds")
        << "TRDATE=DEBET"
        << "Поля TRDATE и DEBET нельзя сравнить: у них разные типы";
}

void FilterTest::rejectsBadTexts() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    // If a bad text is accepted, errorOf returns its marker, so the failure output shows that no
    // error was raised.
    QCOMPARE(errorOf(text), error);
}

// Conditions with pieces of SQL in them. Each is either refused with a message or ends up with
// those pieces inside a bound constant, away from the statement text.
void FilterTest::keepsInjectionOutOfSql_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");  // empty when the text is a harmless condition
    QTest::addColumn<QVariantList>("params");

    // The parameter list stays empty here because keepsInjectionOutOfSql returns before comparing
    // it when an error is expected.
    const auto refused = [](const char* name, const QString& text, const char* what, int position) {
        QTest::newRow(name) << text << syntax(text, QString::fromUtf8(what), position)
                            << QVariantList{};
    };
    refused("second statement", "TRDATE>='01.01.2026'; DROP TABLE TRANSACT", "лишний текст", 21);
    // The left side of a comparison must be a field, so the 1 at position 13 ends the parse before
    // the dashes are reached.
    refused("always true", "NAME='x' OR 1=1 --", "ожидается поле", 13);
    refused("closing bracket", "[TRDATE]) OR (1=1", "ожидается оператор сравнения", 9);
    refused("empty then statement", "NAME=''; DELETE FROM ACCOUNT; --'", "лишний текст", 8);
    refused("comment", "NAME='x' /* */", "лишний текст", 10);
    refused("double quotes", "NAME=\"x\" OR \"1\"=\"1\"", "ожидается значение", 6);
    // A doubled ] is no escape, unlike a doubled quote: the name ends at the first one, and the
    // second, character 7, is where an operator should be.
    refused("doubled bracket", "[NAME]]='x'", "ожидается оператор сравнения", 7);
    // Everything up to the closing bracket is taken as a name, and a name that is not in the field
    // list is refused.
    QTest::newRow("statement as field name")
        << "[NAME; DROP TABLE X]='1'"
        << "Поле 'NAME; DROP TABLE X' не найдено" << QVariantList{};

    // Each doubled quote becomes one quote in the constant, so the OR belongs to the text and the
    // whole condition is a single comparison with a single parameter.
    QTest::newRow("quotes inside constant")
        << "NAME='a'' OR ''1''=''1'" << QString() << QVariantList{QStringLiteral("a' OR '1'='1")};
    QTest::newRow("statement inside constant")
        << "NAME='x''; DROP TABLE TRANSACT; --'" << QString()
        << QVariantList{QStringLiteral("x'; DROP TABLE TRANSACT; --")};
    // Of the three quotes after the equals sign the first opens the constant and the next two
    // stand for one quote within it. The constant ends after ACCOUNT, so OR joins two real
    // comparisons and two values are bound.
    QTest::newRow("statement in bracketed field constant")
        << "[Вид операции]=''');DELETE FROM ACCOUNT' OR NAME=''" << QString()
        << QVariantList{QStringLiteral("');DELETE FROM ACCOUNT"), QString("")};
}

void FilterTest::keepsInjectionOutOfSql() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QVariantList, params);
    if (!error.isEmpty()) {
        QCOMPARE(errorOf(text), error);
        return;
    }
    QVariantList actual;
    const QString sql = FilterExpression::Parse(text, kFields).toSql(&actual);
    // Constants appear in the SQL just as ? marks, so none of these characters may occur there.
    // Double quotes are not checked for, since the column "Вид операции" is written with them.
    QVERIFY2(!sql.contains(u'\'') && !sql.contains(u';') && !sql.contains(QStringLiteral("--")),
             qPrintable(sql));
    QCOMPARE(sql.count(u'?'), params.size());
    QCOMPARE(actual, params);
}

// Columns are copied into the SQL as they are, so their form is checked. The accepted ones are
// plain names, names in double quotes with inner quotes doubled, and either of these after a
// qualifier and a dot.
void FilterTest::checksResolvedColumns_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain") << "X_1$" << true;
    QTest::newRow("qualified") << "T.X" << true;
    QTest::newRow("quoted") << "\"Вид \"\"операции\"\"\"" << true;
    QTest::newRow("qualified quoted") << "T.\"x y\"" << true;
    QTest::newRow("statement") << "X; DROP" << false;
    QTest::newRow("comment") << "X--" << false;
    QTest::newRow("blank inside") << "X Y" << false;
    QTest::newRow("digit first") << "1X" << false;
    QTest::newRow("open quote") << "\"X" << false;
    QTest::newRow("quote after") << "X\"\"" << false;
    // A quote inside a quoted name must be doubled; here the single one after a ends the name and
    // leaves b" over.
    QTest::newRow("stray quote inside") << "\"a\"b\"" << false;
    QTest::newRow("empty quoted") << "\"\"" << false;
    QTest::newRow("dot at end") << "X." << false;
    QTest::newRow("string quote") << "X'" << false;
    QTest::newRow("expression") << "X+1" << false;
    QTest::newRow("subquery") << "(SELECT 1)" << false;
}

void FilterTest::checksResolvedColumns() {
    QFETCH(QString, column);
    QFETCH(bool, accepted);
    // Parse also takes a function from name to field in place of a list. This one accepts whatever
    // name it gets and returns the column under test.
    const auto resolver = [&column](const QString& name) -> std::optional<FilterField> {
        return FilterField{name, TFieldType::ftInteger, column};
    };
    try {
        QVariantList params;
        const QString sql = FilterExpression::Parse(QStringLiteral("X=1"), resolver).toSql(&params);
        // Reaching this line means nothing was thrown, which is right just for the accepted
        // columns; the catch below checks the opposite case. An accepted column must appear in the
        // SQL unchanged.
        QVERIFY(accepted);
        QCOMPARE(sql, QStringLiteral("(%1 = ?)").arg(column));
    } catch (const EDatabaseError& e) {
        QVERIFY2(!accepted, qPrintable(e.message()));
        QCOMPARE(e.message(),
                 QStringLiteral("Недопустимое имя столбца '%1' для поля X").arg(column));
    }
}

void FilterTest::checksDefaultColumns() {
    // A resolver that gives no column gets the upper-cased name, checked the same way.
    const auto byName = [](const QString& name) -> std::optional<FilterField> {
        return FilterField{name, TFieldType::ftInteger, {}};
    };
    QVariantList params;
    QCOMPARE(FilterExpression::Parse(QStringLiteral("trdate_1=1"), byName).toSql(&params),
             QStringLiteral("(TRDATE_1 = ?)"));
    // There is no toSql call inside this block, so the column has to be refused during Parse,
    // before a filter exists. The message shows the upper-cased column but the field name as
    // typed.
    try {
        FilterExpression::Parse(QStringLiteral("[x; drop]=1"), byName);
        QFAIL("accepted a column with a statement in it");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Недопустимое имя столбца 'X; DROP' для поля x; drop"));
    }
}

void FilterTest::checksTextLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");  // empty: accepted
    // The message holds the constant after its doubled quotes have been reduced, not the text as
    // typed.
    const auto tooLong = [](const char* value) {
        return QStringLiteral("Значение '%1' длиннее поля NUMBER: наибольшая длина 10")
            .arg(QString::fromUtf8(value));
    };
    QTest::newRow("as long as the column") << "NUMBER='1234567890'" << QString();
    // 13 characters, but the three trailing blanks are not counted, in line with comparisons,
    // which ignore them as well.
    QTest::newRow("trailing blanks beyond") << "NUMBER='1234567890   '" << QString();
    // Ten letters that take 20 bytes in UTF-8; the limit is in characters.
    QTest::newRow("letters, not bytes") << "NUMBER='абвгдеёжзи'" << QString();
    QTest::newRow("one more") << "NUMBER='12345678901'" << tooLong("12345678901");
    QTest::newRow("with any operator") << "NUMBER>='абвгдеёжзий'" << tooLong("абвгдеёжзий");
    // The constant is measured after the doubled quotes are reduced: A' OR 'x'='x has 12
    // characters, over the limit of 10.
    QTest::newRow("quotes inside") << "NUMBER='A'' OR ''x''=''x'" << tooLong("A' OR 'x'='x");
    QTest::newRow("bare number") << "NUMBER=12345678901" << tooLong("12345678901");
    // NAME has no size in kFields, and a field without one accepts text of any length tried here.
    QTest::newRow("size unknown") << "NAME='12345678901234567890'" << QString();
}

void FilterTest::checksTextLength() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    // An empty expected error stands for acceptance, which errorOf reports by its marker text, so
    // it is translated before the comparison.
    QCOMPARE(errorOf(text), error.isEmpty() ? QStringLiteral("(нет ошибки)") : error);
}

// 64 levels must work and 65 must not, both for bare parentheses and for ones that deepen the
// tree. The 10,000-level rows expect the same error position as 65 would give, so parsing has to
// stop at the first level too many.
void FilterTest::boundsNesting_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("nestedTerms");  // each level adds a term: a tree as deep
    QTest::newRow("64 around one comparison") << 64 << false;
    QTest::newRow("64 levels of terms") << 64 << true;
    QTest::newRow("65 levels") << 65 << false;
    QTest::newRow("10,000 levels") << 10000 << false;
    QTest::newRow("10,000 levels of terms") << 10000 << true;
}

void FilterTest::boundsNesting() {
    QFETCH(int, depth);
    QFETCH(bool, nestedTerms);
    QString text;
    for (int i = 0; i < depth; ++i) {
        // With terms, two levels give DEBET=5000 OR (DEBET=5000 OR (CREDIT=6000)); without them,
        // ((CREDIT=6000)).
        text += nestedTerms ? QStringLiteral("DEBET=5000 OR (") : QStringLiteral("(");
    }
    text += QStringLiteral("CREDIT=6000") + QString(depth, u')');
    if (depth <= FilterExpression::kMaxFilterNesting) {
        const FilterExpression filter = FilterExpression::Parse(text, kFields);
        // CREDIT=6000 selects rows 1, 3 and 6, and any DEBET=5000 term adds row 5. The SQL has one
        // ? per added term plus one for the innermost comparison, so 65 at depth 64.
        QCOMPARE(selectedIds(filter), nestedTerms ? QStringLiteral("1,3,5,6") : "1,3,6");
        QVariantList params;
        QCOMPARE(filter.toSql(&params).count(u'?'), nestedTerms ? depth + 1 : 1);
        return;
    }
    // The position is that of the first parenthesis too many; the text is quoted by its start.
    const qsizetype position = nestedTerms ? 64 * 15 + 15 : 65;
    QCOMPARE(errorOf(text),
             syntax(text.left(100) + QChar(0x2026),
                    QStringLiteral("скобки вложены глубже 64 уровней"), int(position)));
}

// A date constant is a date or a date with a time, which is short: a long text is refused at
// once, where trying each of its blanks as the end of the date took the square of its length.
void FilterTest::refusesLongDateTextsAtOnce() {
    // The date of 10 characters and 300,000 repeats of two make a text of 600,010. It begins with
    // a valid date, so looking at the start alone would not refuse it.
    const QString value = QStringLiteral("01.01.2026") + QStringLiteral(" 1").repeated(300000);
    // The value in the message is cut to 100 characters and an ellipsis, as the condition is in
    // syntax errors.
    QCOMPARE(errorOf(QStringLiteral("TRDATE='%1'").arg(value)),
             QStringLiteral("Значение '%1' не подходит для поля TRDATE")
                 .arg(value.left(100) + QChar(0x2026)));
    // A date with a time still reads, blanks around and between its parts too.
    const FilterExpression filter =
        FilterExpression::Parse(QStringLiteral("TRDATE='  01.02.2026     10:30  '"), kFields);
    QCOMPARE(selectedIds(filter), QStringLiteral("4"));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output has to be
// included here because the Q_OBJECT class is defined in a .cpp file. The test bodies below still
// run: their slots are declared in the class above.
QTEST_GUILESS_MAIN(FilterTest)
#include "tst_filter.moc"

void FilterTest::walksNamedColumns_data() {
    // conjuncts holds the expected conjunctColumns() result, amountSql that of conjunctSql for
    // AMOUNT, and walkedSql the whole condition with AMOUNT named to toSql, which writes it as
    // (AMOUNT + 0). Adding zero leaves the value as it was, and null stays null.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("conjuncts");
    QTest::addColumn<QString>("amountSql");
    QTest::addColumn<QString>("walkedSql");

    // Only ranges with a constant that every selected row meets by themselves narrow it; an
    // equality, an OR, a comparison of two fields and <> do not.
    QTest::newRow("range and account")
        << "(TRDATE>='2026-04-01')AND(AMOUNT>=100)AND(AMOUNT<=200)AND(DEBET=1)"
        << QStringList{"TRDATE", "AMOUNT"} << "(AMOUNT >= ?) AND (AMOUNT <= ?)"
        << "((TRDATE >= ?) AND ((AMOUNT + 0) >= ?) AND ((AMOUNT + 0) <= ?) AND (DEBET = ?))";
    // The range AMOUNT<9 is what puts AMOUNT in the list, once. conjunctSql then returns the
    // equality as well, joined by AND without an outer pair of parentheses.
    QTest::newRow("equal and range")
        << "AMOUNT=5 AND AMOUNT<9" << QStringList{"AMOUNT"} << "(AMOUNT = ?) AND (AMOUNT < ?)"
        << "(((AMOUNT + 0) = ?) AND ((AMOUNT + 0) < ?))";
    // The two methods follow different rules: an equality alone does not list the column, yet
    // conjunctSql still returns it.
    QTest::newRow("one equality") << "AMOUNT=5" << QStringList{} << "(AMOUNT = ?)"
                                  << "((AMOUNT + 0) = ?)";
    // Neither side of an OR has to hold for a selected row, so both results are empty. The
    // rewriting by toSql still reaches inside the OR.
    QTest::newRow("or") << "AMOUNT=5 OR DEBET=1" << QStringList{} << ""
                        << "(((AMOUNT + 0) = ?) OR (DEBET = ?))";
    // conjunctSql leaves out <> and the null test although AND joins them, while toSql wraps the
    // column in both. DEBET and CREDIT were not named and stay bare.
    QTest::newRow("not equal and fields")
        << "AMOUNT<>5 AND DEBET=CREDIT AND AMOUNT=null" << QStringList{} << ""
        << "(((AMOUNT + 0) <> ?) AND (DEBET = CREDIT) AND ((AMOUNT + 0) IS NULL))";
}

void FilterTest::walksNamedColumns() {
    QFETCH(QString, text);
    QFETCH(QStringList, conjuncts);
    QFETCH(QString, amountSql);
    QFETCH(QString, walkedSql);
    const FilterExpression filter = FilterExpression::Parse(text, kFields);
    QCOMPARE(filter.conjunctColumns(), conjuncts);
    QVariantList params;
    QCOMPARE(filter.conjunctSql(QStringLiteral("AMOUNT"), &params), amountSql);
    // conjunctSql must add exactly the constants its own piece uses: for the first row two of the
    // four in the condition.
    QCOMPARE(params.size(), int(amountSql.count(u'?')));
    QVariantList plain;
    QVariantList walked;
    QCOMPARE(filter.toSql(&walked, {QStringLiteral("AMOUNT")}), walkedSql);
    // The same constants in the same order, walked or not.
    const QString plainSql = filter.toSql(&plain);
    QCOMPARE(walked, plain);
    // Undoing the wrapping must give the plain SQL again, so naming a column changes how it is
    // written and nothing else. The replacement works on a copy because replace() alters the
    // string it is called on.
    QCOMPARE(QString(walkedSql).replace(QStringLiteral("(AMOUNT + 0)"), QStringLiteral("AMOUNT")),
             plainSql);
}
