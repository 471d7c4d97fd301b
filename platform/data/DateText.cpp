/*
 * Reads typed numeric dates by turning the date format into a regular expression. numericPattern
 * translates the format and remembers which capture group holds the day, the month and the year;
 * ParseNumericDate matches the text against it, expands a two-digit year and leaves the calendar
 * check to QDate. The overloads without a current year take today's and pass it on, so one
 * calculation serves both forms.
 */
#include "platform/data/DateText.h"

#include <QRegularExpression>
#include <optional>

namespace {

// A numeric date format as a pattern with the capture groups of its day, month and year.
struct DatePattern {
    QRegularExpression regex;
    int day = 0, month = 0, year = 0;
};

std::optional<DatePattern> numericPattern(const QString& format) {
    DatePattern result;
    QString regex = QStringLiteral("^");
    int group = 0;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            QString literal;
            ++i;
            while (i < format.size()) {
                if (format[i] == u'\'') {
                    // Inside quotes a doubled quote stands for one quote character; a single one
                    // ends the literal.
                    if (i + 1 < format.size() && format[i + 1] == u'\'') {
                        literal += u'\'';
                        i += 2;
                        continue;
                    }
                    break;
                }
                literal += format[i++];
            }
            ++i;
            regex += QRegularExpression::escape(literal);
            continue;
        }
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype run = 0;
            while (i < format.size() && format[i] == c) {
                ++run;
                ++i;
            }
            // Three or more letters, as in MMM, ask for a name, which the digit groups cannot
            // match.
            if (c != u'y' && run > 2) {
                return std::nullopt;
            }
            ++group;
            (c == u'd' ? result.day : c == u'M' ? result.month : result.year) = group;
            regex += c == u'y' ? QStringLiteral("(\\d{4}|\\d{2})") : QStringLiteral("(\\d{1,2})");
            continue;
        }
        // A blank in the format matches any run of blanks or none, so "yyyy. MM. dd." also takes
        // "2024.1.5.".
        regex += c.isSpace() ? QStringLiteral("\\s*") : QRegularExpression::escape(QString(c));
        ++i;
    }
    // Day, month and year must occur exactly once; a repeated part would push the count past
    // three.
    if (result.day == 0 || result.month == 0 || result.year == 0 || group != 3) {
        return std::nullopt;
    }
    result.regex.setPattern(regex + u'$');
    return result;
}

}  // namespace

int ExpandTwoDigitYear(int twoDigits, int currentYear) {
    const int first = currentYear - 50;
    // In 2027 the window starts at 1977: 30 first gives 1930, which lies before it, and so becomes
    // 2030.
    int year = first - first % 100 + twoDigits % 100;
    if (year < first) {
        year += 100;
    }
    return year;
}

int ExpandTwoDigitYear(int twoDigits) {
    return ExpandTwoDigitYear(twoDigits, QDate::currentDate().year());
}

QDate ParseNumericDate(const QString& text, const QString& format, int currentYear, bool* numeric) {
    const auto pattern = numericPattern(format);
    if (numeric) {
        *numeric = pattern.has_value();
    }
    if (!pattern) {
        return {};
    }
    const auto match = pattern->regex.match(text);
    if (!match.hasMatch()) {
        return {};
    }
    const QString yearText = match.captured(pattern->year);
    int year = yearText.toInt();
    if (yearText.size() == 2) {
        year = ExpandTwoDigitYear(year, currentYear);
    }
    return QDate(year, match.captured(pattern->month).toInt(),
                 match.captured(pattern->day).toInt());
}

QDate ParseNumericDate(const QString& text, const QString& format, bool* numeric) {
    return ParseNumericDate(text, format, QDate::currentDate().year(), numeric);
}
