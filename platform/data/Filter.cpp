/*
 * Turns the text of a filter condition into a tree of comparisons, then uses that tree to produce
 * SQL or to test a record in memory. The lexer hands tokens to a recursive-descent parser, which
 * resolves each field through a callback and converts each constant to the kind of the field on
 * its left while parsing. Bad text, unknown fields and unsuitable constants therefore raise
 * EDatabaseError before an expression exists. SQL generation and in-memory evaluation share the
 * same tree and converted values, and the evaluation rules for nulls, trailing blanks and exact
 * numbers follow the server's comparisons. An expression without a tree comes from blank text and
 * selects every record.
 */
#include "platform/data/Filter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <limits>

#include "platform/data/DateText.h"
#include "platform/data/fb/FbClient.h"

namespace {

// ---- Messages -------------------------------------------------------------------------------

// A message quotes a long text by its start only: the position points into the rest. The cut
// never halves a character of two code units, which would show (and log) as garbage.
QString shown(const QString& text) {
    constexpr qsizetype kShown = 100;
    if (text.size() <= kShown) {
        return text;
    }
    // If the 100th code unit opens a surrogate pair, the cut moves back to 99 units, so the pair
    // is dropped whole. The ellipsis comes on top of the cut.
    const qsizetype cut = text[kShown - 1].isHighSurrogate() ? kShown - 1 : kShown;
    return text.left(cut) + QChar(0x2026);
}

// The position is 1-based, as tokens carry it. All three values go into one arg() call, which
// replaces the placeholders in a single pass, so a "%2" typed in the user's filter is not taken
// for a placeholder.
[[noreturn]] void syntaxError(const QString& text, const QString& what, qsizetype position) {
    throw EDatabaseError(QStringLiteral("Ошибка в условии отбора «%1»: %2 (позиция %3).")
                             .arg(shown(text), what, QString::number(position)));
}

[[noreturn]] void unknownField(const QString& name) {
    throw EDatabaseError(QStringLiteral("Поле '%1' не найдено").arg(name));
}

[[noreturn]] void badValue(const QString& value, const FilterField& field) {
    throw EDatabaseError(
        QStringLiteral("Значение '%1' не подходит для поля %2").arg(shown(value), field.name));
}

// ---- Value kinds ----------------------------------------------------------------------------

enum class ValueClass { Unknown, Text, Number, Date };

// The coarse class decides whether two fields may be compared and how compareValues orders their
// values. Integer, smallint and float share one class, so a comparison between them is allowed;
// Unknown means the declared type gives no answer.
ValueClass classOf(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            return ValueClass::Text;
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftFloat:
            return ValueClass::Number;
        case TFieldType::ftDateTime:
            return ValueClass::Date;
        case TFieldType::ftUnknown:
            break;
    }
    return ValueClass::Unknown;
}

// Needed where no declared type is known and the class must be read off the values themselves.
bool isNumeric(const QVariant& value) {
    return IsIntegerValue(value) || value.typeId() == QMetaType::Double ||
           value.typeId() == QMetaType::Float || fb::IsScaled(value);  // money
}

bool isDateValue(const QVariant& value) {
    return value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
}

// ---- Dates ----------------------------------------------------------------------------------

QDate parseDate(const QString& text) {
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // Text of this shape is settled here: "2024-02-31" gives an invalid date at once and is not
    // retried in the locale's formats.
    if (iso.match(text).hasMatch()) {
        return QDate::fromString(text, Qt::ISODate);
    }
    const QLocale locale;
    // The locale's own short format goes first, so a text that fits both formats is read the way
    // the user's locale writes it.
    for (const QString& format :
         {locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dd.MM.yyyy")}) {
        bool numeric = false;
        if (const QDate date = ParseNumericDate(text, format, &numeric); date.isValid()) {
            return date;
        }
        // The locale's parser is a fallback for formats that ParseNumericDate leaves marked as not
        // numeric. For a numeric format its refusal is final, and the loop moves on to the next
        // format.
        if (!numeric) {
            if (const QDate date = locale.toDate(text, format); date.isValid()) {
                return date;
            }
        }
    }
    return {};
}

QTime parseTime(const QString& text) {
    // The fixed 24-hour formats come before the locale's, so "9:05" or "13:45:10" reads the same
    // under any locale.
    for (const char* format : {"H:mm", "H:mm:ss", "H:mm:ss.zzz"}) {
        if (const QTime time = QTime::fromString(text, QLatin1String(format)); time.isValid()) {
            return time;
        }
    }
    const QLocale locale;
    for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (const QTime time = locale.toTime(text, format); time.isValid()) {
            return time;
        }
    }
    return {};
}

// A date (QDate) or a date with a time (QDateTime); an invalid QVariant when the text is
// neither.
QVariant parseDateTime(const QString& input) {
    QString text = input.trimmed();
    // Every format of a date with a time is far shorter; a longer text is none, and trying each
    // of its blanks below would take the square of its length.
    constexpr qsizetype kLongestDateTime = 100;
    if (text.size() > kLongestDateTime) {
        return {};
    }
    // The whole text is tried as a date first, so a plain date stays a QDate and does not become a
    // QDateTime at midnight.
    if (const QDate date = parseDate(text); date.isValid()) {
        return date;
    }
    static const QRegularExpression isoWithTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"));
    if (isoWithTime.match(text).hasMatch()) {
        // The pattern covers ten characters of date, so index 10 is the "T". With a blank there,
        // "2024-05-01T12:30" goes through the same split as the blank-separated form: "2024-05-01"
        // on the left, "12:30" on the right.
        text[10] = u' ';
    }
    // The time follows the date after a blank; try the blanks from the right, since some
    // locales put blanks inside the date itself.
    for (qsizetype i = text.size() - 1; i > 0; --i) {
        if (!text[i].isSpace()) {
            continue;
        }
        const QDate date = parseDate(text.left(i).trimmed());
        // The time is parsed only once the left part is a valid date. Otherwise the default QTime,
        // which is invalid, sends the loop on to the next blank to the left.
        const QTime time = date.isValid() ? parseTime(text.mid(i + 1).trimmed()) : QTime();
        if (time.isValid()) {
            return QDateTime(date, time);
        }
    }
    return {};
}

// ---- Constants ------------------------------------------------------------------------------

std::optional<double> parseNumber(const QString& text, bool quoted) {
    bool ok = false;
    double value = text.trimmed().toDouble(&ok);
    if (!ok && quoted) {
        // Quoted amounts may come as the user sees them: "1 234,56".
        QString compact = text.trimmed();
        // Plain, no-break and narrow no-break blanks serve as group separators. Under a locale
        // with a decimal comma "1 234,56" becomes "1234,56" and then 1234.56.
        compact.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F));
        value = QLocale().toDouble(compact, &ok);
    }
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A plain decimal number exactly, at as many decimals as it is written with ("0.50" at two);
// nothing when it is not one (then it is read as a double, and the server converts it). One
// that does not fit 64 bits sets `tooLarge`.
std::optional<fb::ScaledNumber> parseExact(const QString& text, bool quoted, bool* tooLarge) {
    QString t = text.trimmed();
    if (quoted) {
        t.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F));
        // The locale's decimal sign becomes a dot because the pattern below knows no other, so "1
        // 234,56" arrives there as "1234.56" under a locale with a decimal comma.
        t.replace(QLocale().decimalPoint(), QStringLiteral("."));
    }
    static const QRegularExpression plain(QStringLiteral("^[-+]?\\d*(\\.(\\d*))?$"));
    const QRegularExpressionMatch match = plain.match(t);
    // The pattern alone would also accept an empty text, a lone sign or a lone dot, hence the
    // separate demand for at least one digit.
    if (!match.hasMatch() || !t.contains(QRegularExpression(QStringLiteral("\\d")))) {
        return std::nullopt;
    }
    // Group 2 holds the digits after the dot and has length 0 when there is no dot: "0.50" gives 2
    // and is parsed at scale -2, "7" gives 0.
    const int decimals = int(match.capturedLength(2));
    // More than 18 decimals is not reported as too large; the caller falls back to reading the
    // text as a double.
    if (decimals > 18) {
        return std::nullopt;
    }
    try {
        // The text is known to be a plain number by now, so a conversion error is taken to mean
        // that it does not fit, and the caller reports it as out of range.
        return fb::ScaledNumber::Parse(t, -decimals);
    } catch (const EConvertError&) {
        *tooLarge = true;
        return std::nullopt;
    }
}

[[noreturn]] void outOfRange(const QString& text, const FilterField& field) {
    throw EDatabaseError(QStringLiteral("Значение '%1' вне допустимого диапазона поля %2")
                             .arg(shown(text), field.name));
}

// The field's type selects the type of the result: text, int, exact number, double, or a date with
// or without time. That value is both bound as an SQL parameter and compared in matches(), so a
// change here affects both. A constant that does not suit the field throws.
QVariant convertConstant(const FilterField& field, const QString& text, bool quoted) {
    switch (field.type) {
        case TFieldType::ftString:
        case TFieldType::ftMemo: {
            // Trailing blanks never make a text too long: the server drops them when it
            // shortens a value.
            qsizetype length = text.size();
            while (length > 0 && text[length - 1] == u' ') {
                --length;
            }
            // A size of zero or less means no length check. The limit counts UTF-16 code units
            // without trailing blanks, yet the text is returned with its blanks: "AB  " passes for
            // a field of size 2 and keeps all four characters.
            if (field.size > 0 && length > field.size) {
                throw EDatabaseError(
                    QStringLiteral("Значение '%1' длиннее поля %2: наибольшая длина %3")
                        .arg(shown(text), field.name, QString::number(field.size)));
            }
            return text;
        }
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint: {
            const auto number = parseNumber(text, quoted);
            const double low = field.type == TFieldType::ftSmallint
                                   ? std::numeric_limits<qint16>::min()
                                   : std::numeric_limits<qint32>::min();
            const double high = field.type == TFieldType::ftSmallint
                                    ? std::numeric_limits<qint16>::max()
                                    : std::numeric_limits<qint32>::max();
            // A fraction is judged by value, not spelling: "5.0" is accepted as 5, "5.5" is
            // refused, and 40000 is refused for a smallint. The range test must stay before the
            // cast, because converting an out-of-range double to int is undefined behaviour.
            if (!number || *number != std::trunc(*number) || *number < low || *number > high) {
                badValue(text, field);
            }
            return static_cast<int>(*number);
        }
        case TFieldType::ftFloat: {
            // A negative number of decimals marks a field without a fixed scale; its constants
            // skip the exact path and become doubles.
            if (field.decimals >= 0) {
                bool tooLarge = false;
                const auto exact = parseExact(text, quoted, &tooLarge);
                if (tooLarge) {
                    // As a double it would reach the server and wrap around there.
                    outOfRange(text, field);
                }
                if (exact) {
                    // At the field's own decimals, as the server compares: a constant with more
                    // (not zeros) or beyond the field's range could never be stored there.
                    fb::ScaledNumber at;
                    try {
                        at = exact->Rescaled(-field.decimals);
                    } catch (const ERangeError&) {
                        outOfRange(text, field);
                    }
                    // Comparing the rescaled number with the original shows whether digits were
                    // lost. For a field with two decimals "1.500" becomes 1.50 and passes, while
                    // "1.505" cannot be equal to its two-decimal form and is refused.
                    if (fb::ScaledNumber::Compare(at, *exact) != 0) {
                        throw EDatabaseError(
                            QStringLiteral("Значение '%1' не подходит для поля %2: знаков после "
                                           "запятой у поля %3")
                                .arg(shown(text), field.name, QString::number(field.decimals)));
                    }
                    return QVariant::fromValue(at);
                }
            }
            // Reached by fields without a fixed scale, and by texts that are no plain decimal,
            // such as a quoted '1e3'.
            const auto number = parseNumber(text, quoted);
            if (!number) {
                badValue(text, field);
            }
            return *number;
        }
        case TFieldType::ftDateTime: {
            const QVariant value = parseDateTime(text);
            if (!value.isValid()) {
                badValue(text, field);
            }
            return value;
        }
        case TFieldType::ftUnknown:
            break;
    }
    // A field of unknown kind keeps the constant as written.
    if (!quoted) {
        bool ok = false;
        if (const qlonglong integer = text.toLongLong(&ok); ok) {
            return integer;
        }
        if (const double number = text.toDouble(&ok); ok) {
            return number;
        }
    }
    return text;
}

// ---- Columns --------------------------------------------------------------------------------

bool isPlainStart(QChar c) {
    // Shared with the lexer, where it decides whether a bare word may begin. Letters of any
    // alphabet count, not just Latin ones.
    return c.isLetter() || c == u'_';
}
bool isPlainPart(QChar c) {
    return c.isLetter() || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

// Plain identifiers, double-quoted identifiers (a quote inside doubled), joined by dots.
bool isSafeColumn(const QString& column) {
    // The column is later pasted into the SQL text as it stands, since names cannot be bound as
    // parameters. Outside double quotes that leaves no room for blanks, operators or comment
    // signs. Accepted examples are PRICE, T.PRICE and T."Unit price".
    qsizetype i = 0;
    const qsizetype n = column.size();
    if (n == 0) {
        return false;
    }
    while (true) {
        if (i < n && column[i] == u'"') {
            ++i;
            qsizetype length = 0;
            while (true) {
                // Refuses a quoted name that is never closed as well as one with a control
                // character inside.
                if (i >= n || column[i].unicode() < 0x20) {
                    return false;
                }
                if (column[i] == u'"') {
                    // A doubled quote belongs to the name and counts as one character; a single
                    // one closes the name.
                    if (i + 1 < n && column[i + 1] == u'"') {
                        i += 2;
                        ++length;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
                ++length;
            }
            // An empty quoted name is not a valid identifier.
            if (length == 0) {
                return false;
            }
        } else {
            if (i >= n || !isPlainStart(column[i])) {
                return false;
            }
            while (i < n && isPlainPart(column[i])) {
                ++i;
            }
        }
        if (i == n) {
            return true;
        }
        if (column[i] != u'.') {
            return false;
        }
        // After a dot another identifier must follow: for "T." the next round starts at the end of
        // the text and is refused.
        ++i;
    }
}

// ---- Lexer ----------------------------------------------------------------------------------

struct Token {
    enum class Kind {
        End,
        Name,         // a bare field name
        BracketName,  // [a field name]
        String,       // 'text', decoded
        Number,       // digits with dots, maybe a leading minus
        Operator,
        LeftParen,
        RightParen,
        And,
        Or,
        Null,
        Invalid,  // any other character
    };
    Kind kind = Kind::End;
    // Quotes and brackets are already stripped here; the End token leaves it empty.
    QString text;
    qsizetype position = 0;  // 1-based
};

// Splits the filter text into tokens with one token of lookahead. It keeps a reference to the
// text, which must outlive it.
class Lexer {
public:
    explicit Lexer(const QString& text) : text_(text) {}

    // Scans on demand, so an unclosed quote is reported only when the parser gets that far. The
    // returned reference points into current_ and dies with the next take(); code that needs the
    // token longer must copy it.
    const Token& peek() {
        if (!current_) {
            current_ = scan();
        }
        return *current_;
    }
    Token take() {
        Token token = peek();
        current_.reset();
        return token;
    }

private:
    bool isDigit(qsizetype i) const {
        return i < text_.size() && text_[i] >= u'0' && text_[i] <= u'9';
    }

    // Reads one token and leaves pos_ just behind it. At the end of the text pos_ stays put, so
    // further calls keep returning End.
    Token scan() {
        while (pos_ < text_.size() && text_[pos_].isSpace()) {
            ++pos_;
        }
        Token token;
        token.position = pos_ + 1;
        if (pos_ >= text_.size()) {
            return token;
        }
        const QChar c = text_[pos_];
        if (c == u'(' || c == u')') {
            token.kind = c == u'(' ? Token::Kind::LeftParen : Token::Kind::RightParen;
            token.text = c;
            ++pos_;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            token.kind = Token::Kind::Operator;
            token.text = c;
            ++pos_;
            // "==" is two operators, which the parser refuses, not a spelling of "=".
            if (c != u'=' && pos_ < text_.size() &&
                (text_[pos_] == u'=' || (c == u'<' && text_[pos_] == u'>'))) {
                token.text += text_[pos_++];
            }
        } else if (c == u'\'') {
            token.kind = Token::Kind::String;
            ++pos_;
            while (true) {
                if (pos_ >= text_.size()) {
                    syntaxError(text_, QStringLiteral("не закрыта кавычка"), token.position);
                }
                if (text_[pos_] == u'\'') {
                    // A doubled quote stands for one quote inside the text: 'O''Neil' decodes to
                    // O'Neil. A single quote ends the string.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        token.text += u'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token.text += text_[pos_++];
            }
        } else if (c == u'[') {
            token.kind = Token::Kind::BracketName;
            // The first closing bracket ends the name and there is no escape for it, so a name
            // containing "]" cannot be written.
            const qsizetype close = text_.indexOf(u']', pos_ + 1);
            if (close < 0) {
                syntaxError(text_, QStringLiteral("не закрыта квадратная скобка"), token.position);
            }
            // Blanks inside the brackets are kept and reach the resolver; trimming serves only the
            // test for an empty name.
            token.text = text_.mid(pos_ + 1, close - pos_ - 1);
            if (token.text.trimmed().isEmpty()) {
                syntaxError(text_, QStringLiteral("пустое имя поля"), token.position);
            }
            pos_ = close + 1;
        } else if (isDigit(pos_) || (c == u'-' && isDigit(pos_ + 1))) {
            // Digits end the number, so "1AND" reads as 1 followed by AND.
            token.kind = Token::Kind::Number;
            const qsizetype start = pos_++;
            // A dot is taken only with a digit behind it, so "1." yields the number 1 and then an
            // Invalid dot. Several dots do pass here, and convertConstant decides what becomes of
            // "1.2.3".
            while (isDigit(pos_) ||
                   (pos_ < text_.size() && text_[pos_] == u'.' && isDigit(pos_ + 1))) {
                ++pos_;
            }
            token.text = text_.mid(start, pos_ - start);
        } else if (isPlainStart(c)) {
            const qsizetype start = pos_;
            // A bare name has no blanks and no "$"; a field with such a name must be written in
            // brackets.
            while (pos_ < text_.size() && (text_[pos_].isLetterOrNumber() || text_[pos_] == u'_')) {
                ++pos_;
            }
            token.text = text_.mid(start, pos_ - start);
            token.kind = Token::Kind::Name;
            // Keywords are recognised in any case, but only among bare words, so a field called Or
            // or Null can still be reached as [Or] or [Null].
            if (token.text.compare(u"AND", Qt::CaseInsensitive) == 0) {
                token.kind = Token::Kind::And;
            } else if (token.text.compare(u"OR", Qt::CaseInsensitive) == 0) {
                token.kind = Token::Kind::Or;
            } else if (token.text.compare(u"NULL", Qt::CaseInsensitive) == 0) {
                token.kind = Token::Kind::Null;
            }
        } else {
            token.kind = Token::Kind::Invalid;
            token.text = c;
            ++pos_;
        }
        return token;
    }

    const QString& text_;
    qsizetype pos_ = 0;
    std::optional<Token> current_;
};

// ---- Parser ---------------------------------------------------------------------------------

using NodePtr = std::shared_ptr<const FilterNode>;

// Recursive descent in which parseOr calls parseAnd and parseAnd calls parsePrimary, so AND binds
// tighter than OR. There is no NOT in the grammar, and evaluate() relies on that in its treatment
// of nulls. An object parses one text, once.
class Parser {
public:
    Parser(const QString& text, const FilterFieldResolver& resolve)
        : text_(text), resolve_(resolve), lexer_(text) {}

    NodePtr parse() {
        NodePtr root = parseOr();
        // parseOr stops at the first token it cannot use. Anything but the end here means unread
        // text, such as the second parenthesis in "(A = 1))".
        const Token& rest = lexer_.peek();
        if (rest.kind == Token::Kind::RightParen) {
            fail(QStringLiteral("лишняя закрывающая скобка"), rest);
        }
        if (rest.kind != Token::Kind::End) {
            fail(QStringLiteral("лишний текст"), rest);
        }
        return root;
    }

private:
    [[noreturn]] void fail(const QString& what, const Token& at) {
        syntaxError(text_, what, at.position);
    }

    NodePtr parseOr() { return parseChain(FilterNode::Kind::Or, Token::Kind::Or); }
    NodePtr parseAnd() { return parseChain(FilterNode::Kind::And, Token::Kind::And); }

    // Collects terms of equal rank into one flat node: "A = 1 OR B = 2 AND C = 3" becomes an OR of
    // A and an AND of B and C. A lone term is returned unwrapped, so And and Or nodes made here
    // have at least two terms.
    NodePtr parseChain(FilterNode::Kind kind, Token::Kind keyword) {
        QList<NodePtr> terms;
        terms.append(kind == FilterNode::Kind::Or ? parseAnd() : parsePrimary());
        while (lexer_.peek().kind == keyword) {
            lexer_.take();
            terms.append(kind == FilterNode::Kind::Or ? parseAnd() : parsePrimary());
        }
        if (terms.size() == 1) {
            return terms.first();
        }
        auto node = std::make_shared<FilterNode>();
        node->kind = kind;
        node->terms = terms;
        return node;
    }

    NodePtr parsePrimary() {
        if (lexer_.peek().kind != Token::Kind::LeftParen) {
            return parseComparison();
        }
        // Copied rather than peeked, because its position is still needed for messages after many
        // more tokens have been taken.
        const Token open = lexer_.take();
        // Limits the recursion of the parser and, through the depth of the tree, that of the
        // functions walking it later. The counter drops again after the inner condition, so
        // parentheses side by side do not add up.
        if (++depth_ > FilterExpression::kMaxFilterNesting) {
            fail(QStringLiteral("скобки вложены глубже %1 уровней")
                     .arg(FilterExpression::kMaxFilterNesting),
                 open);
        }
        NodePtr inner = parseOr();
        --depth_;
        const Token& close = lexer_.peek();
        if (close.kind == Token::Kind::End) {
            fail(QStringLiteral("не закрыта скобка"), open);
        }
        if (close.kind != Token::Kind::RightParen) {
            fail(QStringLiteral("ожидается AND, OR или закрывающая скобка"), close);
        }
        lexer_.take();
        return inner;
    }

    // Runs for fields on either side of an operator. An empty resolver function counts as knowing
    // no field. The check on the column covers both a column given by the resolver and the
    // default, the upper-cased name: Price becomes PRICE.
    FilterField resolve(const QString& name) {
        std::optional<FilterField> field = resolve_ ? resolve_(name) : std::nullopt;
        if (!field) {
            unknownField(name);
        }
        if (field->column.isEmpty()) {
            field->column = field->name.toUpper();
        }
        if (!isSafeColumn(field->column)) {
            throw EDatabaseError(QStringLiteral("Недопустимое имя столбца '%1' для поля %2")
                                     .arg(field->column, field->name));
        }
        return *field;
    }

    bool isFieldToken(const Token& token) const {
        return token.kind == Token::Kind::Name || token.kind == Token::Kind::BracketName;
    }

    NodePtr parseComparison() {
        const Token fieldToken = lexer_.take();
        if (!isFieldToken(fieldToken)) {
            fail(QStringLiteral("ожидается поле"), fieldToken);
        }
        auto node = std::make_shared<FilterNode>();
        node->kind = FilterNode::Kind::Compare;
        node->field = resolve(fieldToken.text);

        const Token opToken = lexer_.take();
        if (opToken.kind != Token::Kind::Operator) {
            fail(QStringLiteral("ожидается оператор сравнения"), opToken);
        }
        static const QHash<QString, FilterOperator> operators = {
            {QStringLiteral("="), FilterOperator::Equal},
            {QStringLiteral("<>"), FilterOperator::NotEqual},
            {QStringLiteral("<"), FilterOperator::Less},
            {QStringLiteral("<="), FilterOperator::LessOrEqual},
            {QStringLiteral(">"), FilterOperator::Greater},
            {QStringLiteral(">="), FilterOperator::GreaterOrEqual},
        };
        // The lexer builds exactly these six spellings, so the lookup succeeds. An operator added
        // to the lexer alone would silently get the default FilterOperator value here.
        node->op = operators.value(opToken.text);

        const Token value = lexer_.take();
        switch (value.kind) {
            case Token::Kind::Null:
                // An ordering against null has no meaning, and nodeSql can express just IS NULL
                // and IS NOT NULL.
                if (node->op != FilterOperator::Equal && node->op != FilterOperator::NotEqual) {
                    fail(QStringLiteral("null сравнивается только знаками = и <>"), value);
                }
                node->operand.kind = FilterOperand::Kind::Null;
                break;
            case Token::Kind::Name:
            case Token::Kind::BracketName: {
                node->operand.kind = FilterOperand::Kind::Field;
                node->operand.field = resolve(value.text);
                const ValueClass left = classOf(node->field.type);
                const ValueClass right = classOf(node->operand.field.type);
                // Fields of different classes cannot be compared, but an Unknown on either side
                // lets the pair through, and the class is then settled during evaluation.
                if (left != ValueClass::Unknown && right != ValueClass::Unknown && left != right) {
                    throw EDatabaseError(
                        QStringLiteral("Поля %1 и %2 нельзя сравнить: у них разные типы")
                            .arg(node->field.name, node->operand.field.name));
                }
                break;
            }
            case Token::Kind::String:
            case Token::Kind::Number:
                node->operand.kind = FilterOperand::Kind::Constant;
                // The constant takes its kind from the field on the left, so '5' against an
                // integer field becomes the number 5, and against a text field stays text.
                node->operand.value =
                    convertConstant(node->field, value.text, value.kind == Token::Kind::String);
                break;
            default:
                fail(QStringLiteral("ожидается значение"), value);
        }
        return node;
    }

    // These references point at the arguments of FilterExpression::Parse, so a Parser must not
    // outlive that call.
    const QString& text_;
    const FilterFieldResolver& resolve_;
    Lexer lexer_;
    int depth_ = 0;  // parentheses open around the current term
};

// ---- SQL ------------------------------------------------------------------------------------

QString sqlOperator(FilterOperator op) {
    switch (op) {
        case FilterOperator::Equal:
            return QStringLiteral("=");
        case FilterOperator::NotEqual:
            return QStringLiteral("<>");
        case FilterOperator::Less:
            return QStringLiteral("<");
        case FilterOperator::LessOrEqual:
            return QStringLiteral("<=");
        case FilterOperator::Greater:
            return QStringLiteral(">");
        case FilterOperator::GreaterOrEqual:
            return QStringLiteral(">=");
    }
    return {};
}

// Parameters are appended in the order their question marks appear in the text, and this order
// must be kept. "A = 1 OR B > 2" gives "((A = ?) OR (B > ?))" with 1 and 2. Each node brings its
// own parentheses, so mixing AND and OR needs no precedence rules.
QString nodeSql(const FilterNode& node, QVariantList* params, const QSet<QString>& walked) {
    if (node.kind != FilterNode::Kind::Compare) {
        QStringList parts;
        for (const NodePtr& term : node.terms) {
            parts.append(nodeSql(*term, params, walked));
        }
        const QString glue =
            node.kind == FilterNode::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        return u'(' + parts.join(glue) + u')';
    }
    // Adding 0 turns the column into an expression, so the server does not use an index on the
    // plain column for this comparison. The lookup is by exact spelling, so the set must hold
    // columns as the resolver settled them.
    const QString column = walked.contains(node.field.column)
                               ? u'(' + node.field.column + QStringLiteral(" + 0)")
                               : node.field.column;
    switch (node.operand.kind) {
        case FilterOperand::Kind::Null:
            // In SQL a comparison with NULL by = or <> is never true, so null needs a form of its
            // own, without a parameter.
            return u'(' + column +
                   (node.op == FilterOperator::Equal ? QStringLiteral(" IS NULL)")
                                                     : QStringLiteral(" IS NOT NULL)"));
        case FilterOperand::Kind::Field:
            return u'(' + column + u' ' + sqlOperator(node.op) + u' ' + node.operand.field.column +
                   u')';
        case FilterOperand::Kind::Constant:
            params->append(node.operand.value);
            return u'(' + column + u' ' + sqlOperator(node.op) + QStringLiteral(" ?)");
    }
    return {};
}

// ---- Evaluation -----------------------------------------------------------------------------

bool isNull(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ') {
        --end;
    }
    text.truncate(end);
    return text;
}

// A date without time counts as midnight, so 2024-05-01 equals 2024-05-01 00:00. Text is parsed
// first and goes through here once more as a QDate or QDateTime. Pairs compare by date, then by
// time.
std::optional<std::pair<QDate, QTime>> dateParts(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) {
        return std::pair(value.toDate(), QTime(0, 0));
    }
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return std::pair(dateTime.date(), dateTime.time());
    }
    if (value.typeId() == QMetaType::QString) {
        const QVariant parsed = parseDateTime(value.toString());
        if (parsed.isValid()) {
            return dateParts(parsed);
        }
    }
    return std::nullopt;
}

// An exact number or an integer as an exact number; nothing for doubles and the rest.
std::optional<fb::ScaledNumber> exactOf(const QVariant& value) {
    if (fb::IsScaled(value)) {
        return value.value<fb::ScaledNumber>();
    }
    bool ok = false;
    // For a value that is no integer ok stays false, which is what makes the function return
    // nothing.
    const qlonglong whole = IsIntegerValue(value) ? value.toLongLong(&ok) : 0;
    return ok ? std::optional(fb::ScaledNumber{whole, 0}) : std::nullopt;
}

// Needs only operator<, so it serves numbers and the date and time pairs alike.
template <typename T>
int sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Returns -1, 0 or 1 in effect, or nothing when the values cannot be read as the given kind. When
// the kind is Unknown the values choose it: one date is enough for a date comparison, a numeric
// one needs numbers on both sides, and the rest compare as text.
std::optional<int> compareValues(ValueClass kind, const QVariant& left, const QVariant& right) {
    if (kind == ValueClass::Unknown) {
        if (isDateValue(left) || isDateValue(right)) {
            kind = ValueClass::Date;
        } else if (isNumeric(left) && isNumeric(right)) {
            kind = ValueClass::Number;
        } else {
            kind = ValueClass::Text;
        }
    }
    switch (kind) {
        case ValueClass::Text: {
            // Trailing blanks are ignored, so a blank-padded "AB  " equals "AB"; case still
            // matters.
            const int order =
                QString::compare(withoutTrailingBlanks(left.toString()),
                                 withoutTrailingBlanks(right.toString()), Qt::CaseSensitive);
            return sign(order, 0);
        }
        case ValueClass::Number: {
            // Integers and exact numbers are compared without going through double, which would
            // make 9007199254740993 equal to 9007199254740992. The double path is left for pairs
            // with at least one value that is not exact.
            if (IsIntegerValue(left) && IsIntegerValue(right)) {
                return sign(left.toLongLong(), right.toLongLong());
            }
            if (const auto a = exactOf(left), b = exactOf(right); a && b) {
                return fb::ScaledNumber::Compare(*a, *b);
            }
            bool leftOk = false, rightOk = false;
            const double a = left.toDouble(&leftOk);
            const double b = right.toDouble(&rightOk);
            if (!leftOk || !rightOk) {
                return std::nullopt;
            }
            return sign(a, b);
        }
        case ValueClass::Date: {
            const auto a = dateParts(left);
            const auto b = dateParts(right);
            if (!a || !b) {
                return std::nullopt;
            }
            return sign(*a, *b);
        }
        case ValueClass::Unknown:
            break;
    }
    return std::nullopt;
}

bool holds(FilterOperator op, int order) {
    switch (op) {
        case FilterOperator::Equal:
            return order == 0;
        case FilterOperator::NotEqual:
            return order != 0;
        case FilterOperator::Less:
            return order < 0;
        case FilterOperator::LessOrEqual:
            return order <= 0;
        case FilterOperator::Greater:
            return order > 0;
        case FilterOperator::GreaterOrEqual:
            return order >= 0;
    }
    return false;
}

// Stops at the first term that settles the result. Values are fetched by field name, not by
// column, and a term that is skipped fetches none.
bool evaluate(const FilterNode& node, const FilterValueGetter& valueOf) {
    switch (node.kind) {
        case FilterNode::Kind::And:
            for (const NodePtr& term : node.terms) {
                if (!evaluate(*term, valueOf)) {
                    return false;
                }
            }
            return true;
        case FilterNode::Kind::Or:
            for (const NodePtr& term : node.terms) {
                if (evaluate(*term, valueOf)) {
                    return true;
                }
            }
            return false;
        case FilterNode::Kind::Compare:
            break;
    }
    const QVariant left = valueOf(node.field.name);
    if (node.operand.kind == FilterOperand::Kind::Null) {
        // For "= null" the result is whether the value is null, for "<> null" the opposite; the
        // parser admits no other operator here.
        return isNull(left) == (node.op == FilterOperator::Equal);
    }
    const QVariant right = node.operand.kind == FilterOperand::Kind::Field
                               ? valueOf(node.operand.field.name)
                               : node.operand.value;
    // In SQL such a comparison is unknown and the record is not selected, even with <>. Returning
    // false gives the same selection as long as the grammar has no NOT; negating this false would
    // select records the server leaves out.
    if (isNull(left) || isNull(right)) {
        return false;
    }
    ValueClass kind = classOf(node.field.type);
    // When the left field's type is unknown, the right field's type may still settle the kind;
    // failing that, compareValues looks at the values.
    if (kind == ValueClass::Unknown && node.operand.kind == FilterOperand::Kind::Field) {
        kind = classOf(node.operand.field.type);
    }
    const auto order = compareValues(kind, left, right);
    // Values that cannot be compared fail the condition under every operator, <> included.
    return order && holds(node.op, *order);
}

// Names keep the order of their first appearance, and spellings that differ only in case count as
// one field.
void collectFields(const FilterNode& node, QStringList& names) {
    auto add = [&names](const QString& name) {
        if (!names.contains(name, Qt::CaseInsensitive)) {
            names.append(name);
        }
    };
    if (node.kind != FilterNode::Kind::Compare) {
        for (const NodePtr& term : node.terms) {
            collectFields(*term, names);
        }
        return;
    }
    add(node.field.name);
    if (node.operand.kind == FilterOperand::Kind::Field) {
        add(node.operand.field.name);
    }
}

}  // namespace

FilterExpression FilterExpression::Parse(const QString& text,
                                         const FilterFieldResolver& resolveField) {
    FilterExpression expression;
    expression.text_ = text;
    // Blank text leaves root_ empty, and the other methods take that as no condition at all. The
    // text is stored as given, blanks included.
    if (!text.trimmed().isEmpty()) {
        expression.root_ = Parser(text, resolveField).parse();
    }
    return expression;
}

// Names match regardless of case, and the first match in the list wins. The lambda borrows the
// list by reference, which is enough because the resolver is used only while parsing.
FilterExpression FilterExpression::Parse(const QString& text, const QList<FilterField>& fields) {
    return Parse(text, [&fields](const QString& name) -> std::optional<FilterField> {
        for (const FilterField& field : fields) {
            if (field.name.compare(name, Qt::CaseInsensitive) == 0) {
                return field;
            }
        }
        return std::nullopt;
    });
}

QString FilterExpression::toSql(QVariantList* params) const {
    return toSql(params, {});
}

// The values are appended to params, so what the caller put there earlier stays in front. An empty
// result means there is no condition, and the caller must not put a WHERE before it.
QString FilterExpression::toSql(QVariantList* params, const QSet<QString>& walked) const {
    Q_ASSERT(params);
    return root_ ? nodeSql(*root_, params, walked) : QString();
}

namespace {

// The comparisons with a constant that every selected record satisfies on its own.
QList<const FilterNode*> conjuncts(const FilterNode* root) {
    // The pointers lead into the tree and are valid only while it lives. A term under OR is left
    // out, since a selected record may fail it, and <> is left out as well. Parenthesised ANDs are
    // not unfolded: "(A > 1 AND B > 2) AND C > 3" yields just C.
    QList<const FilterNode*> terms;
    if (!root) {
        return terms;
    }
    const auto take = [&terms](const FilterNode* node) {
        if (node->kind == FilterNode::Kind::Compare &&
            node->operand.kind == FilterOperand::Kind::Constant &&
            node->op != FilterOperator::NotEqual) {
            terms.append(node);
        }
    };
    if (root->kind == FilterNode::Kind::And) {
        for (const NodePtr& term : root->terms) {
            take(term.get());
        }
    } else {
        take(root);
    }
    return terms;
}

}  // namespace

// Lists columns with at least one range comparison, each once. For "A >= 1 AND A <= 5 AND B = 2"
// the result is A alone, because equality does not put a column on the list.
QStringList FilterExpression::conjunctColumns() const {
    QStringList columns;
    for (const FilterNode* node : conjuncts(root_.get())) {
        if (node->op != FilterOperator::Equal && !columns.contains(node->field.column)) {
            columns.append(node->field.column);
        }
    }
    return columns;
}

// Joins the conjuncts on one column, equalities included. In "A >= 1 AND A <= 5 AND B = 2" column
// A gives "(A >= ?) AND (A <= ?)" and appends 1 and 5. The column must be spelled as
// conjunctColumns returns it; one without conjuncts gives an empty string and appends nothing.
QString FilterExpression::conjunctSql(const QString& column, QVariantList* params) const {
    QStringList parts;
    for (const FilterNode* node : conjuncts(root_.get())) {
        if (node->field.column == column) {
            parts.append(nodeSql(*node, params, {}));
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// The getter is not called when there is no condition.
bool FilterExpression::matches(const FilterValueGetter& valueOf) const {
    return !root_ || evaluate(*root_, valueOf);
}

QStringList FilterExpression::fieldNames() const {
    QStringList names;
    if (root_) {
        collectFields(*root_, names);
    }
    return names;
}
