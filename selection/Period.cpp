/*
 * Converts a kind, number and year into a pair of dates, and words such pairs in Russian.
 * SetPeriod builds the dates; GetPeriodKind recognises the kind again from the dates alone, and
 * GetPeriodName chooses its wording by that answer, so the two must agree on where each kind
 * starts and ends. Month names and date formats come from the default QLocale. ExecutePeriodDialog
 * lets the user edit the caller's period in place.
 */
#include "selection/Period.h"

#include <QLocale>
#include <QRegularExpression>

#include "framework/ui/Dialogs.h"
#include "platform/core/Exceptions.h"
#include "selection/BandDate.h"

namespace {

const char* const kHalfYears[] = {"I", "II"};
const char* const kQuarters[] = {"I", "II", "III", "IV"};

// Day-of-week number counting Sunday as 1.
int dayOfWeek(const QDate& date) {
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so Sunday gives 1,
    // Monday 2 and Saturday 7.
    return date.dayOfWeek() % 7 + 1;
}

int daysInMonth(int year, int month) {
    return QDate(year, month, 1).daysInMonth();
}

}  // namespace

QDate EncodeDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid()) {
        throw EConvertError(QStringLiteral("Дата не существует: день %1, месяц %2, год %3.")
                                .arg(day)
                                .arg(month)
                                .arg(year));
    }
    return date;
}

QString HalfYearNumeral(int index) {
    // An index out of range is clamped to the nearest numeral, so the array is never read past its
    // ends.
    return QString::fromLatin1(kHalfYears[qBound(0, index, 1)]);
}

QString QuarterNumeral(int index) {
    return QString::fromLatin1(kQuarters[qBound(0, index, 3)]);
}

QString LongMonthName(int month) {
    // The standalone form is the nominative, which FormatLongDateGenitive needs as the base for
    // its endings.
    return QLocale().standaloneMonthName(month, QLocale::LongFormat);
}

void SetPeriod(TrPeriod& period, int number, int year, TPeriodKind kind) {
    switch (kind) {
        case pkYear:
            period.StartDate = EncodeDate(year, 1, 1);
            period.EndDate = EncodeDate(year, 12, 31);
            break;
        case pkHalfYear:
        case pkQuarter:
        case pkMonth: {
            const int span = kind == pkHalfYear ? 6 : kind == pkQuarter ? 3 : 1;
            // Quarter 3 has span 3, so lastMonth is 9 and firstMonth 7; half-year 2 gives months
            // 12 and 7.
            const int lastMonth = span * number;
            const int firstMonth = lastMonth - span + 1;
            // Both dates are computed before either is stored: a number out of range, such as
            // quarter 5 (month 13), throws here and leaves the period as it was.
            const QDate start = EncodeDate(year, firstMonth, 1);
            const QDate end =
                EncodeDate(year, lastMonth, daysInMonth(year, qBound(1, lastMonth, 12)));
            period.StartDate = start;
            period.EndDate = end;
            break;
        }
        case pkWeek: {
            const QDate january = EncodeDate(year, 1, 1);
            // 1 January 2000 is a Saturday (7), so week 0 starts 5 days earlier, on Monday 27
            // December 1999, and week 1 on 3 January.
            period.StartDate = january.addDays(7 * number - dayOfWeek(january) + 2);
            period.EndDate = period.StartDate.addDays(6);
            break;
        }
        case pkDay:
            period.EndDate = period.StartDate;
            break;
        case pkArbitrary:
            break;
    }
}

TPeriodKind GetPeriodKind(const TrPeriod& period) {
    const QDate& s = period.StartDate;
    const QDate& e = period.EndDate;
    // A week running over New Year also ends here as arbitrary; GetPeriodName words both kinds
    // alike.
    if (s.year() != e.year()) {
        return pkArbitrary;
    }
    const int m1 = s.month(), m2 = e.month(), d1 = s.day(), d2 = e.day();
    if (d1 == d2 && m1 == m2) {
        return pkDay;
    }
    if (d1 == 1) {
        const bool endsMonth = d2 == daysInMonth(e.year(), m2);
        if (m1 == 1 && m2 == 12 && d2 == 31) {
            return pkYear;
        }
        if ((m1 == 1 && m2 == 6 && d2 == 30) || (m1 == 7 && m2 == 12 && d2 == 31)) {
            return pkHalfYear;
        }
        // Starts in month 1, 4, 7 or 10 and ends on the last day two months later.
        if (m1 % 3 == 1 && endsMonth && m2 - m1 == 2 && m2 % 3 == 0) {
            return pkQuarter;
        }
        if (m1 == m2 && endsMonth) {
            return pkMonth;
        }
        return pkArbitrary;
    }
    // The six-day distance is needed besides the weekdays, since Monday to the Sunday of a later
    // week would match them too.
    if (dayOfWeek(s) == 2 && dayOfWeek(e) == 1 && s.daysTo(e) == 6) {
        return pkWeek;
    }
    return pkArbitrary;
}

QString GetPeriodName(const TrPeriod& period, bool needPrefix) {
    const QString prefix = needPrefix ? QStringLiteral("за ") : QString();
    const int year = period.StartDate.year();
    const int month = period.StartDate.month();
    switch (GetPeriodKind(period)) {
        case pkYear:
            return QStringLiteral("%1%2 год").arg(prefix).arg(year);
        case pkHalfYear:
            // A half-year starts in month 1 or 7, so the division gives index 0 or 1.
            return QStringLiteral("%1%2 полугодие %3 года")
                .arg(prefix, HalfYearNumeral(month / 7))
                .arg(year);
        case pkQuarter:
            // July gives (7 - 1) / 3 = 2, the numeral III.
            return QStringLiteral("%1%2 квартал %3 года")
                .arg(prefix, QuarterNumeral((month - 1) / 3))
                .arg(year);
        case pkMonth:
            return QStringLiteral("%1%2 %3 года").arg(prefix, LongMonthName(month)).arg(year);
        case pkDay:
            return prefix + FormatLongDateGenitive(period.StartDate);
        case pkWeek:
        case pkArbitrary:
            break;
    }
    const QLocale locale;
    const QString start = locale.toString(period.StartDate, QLocale::ShortFormat);
    const QString end = locale.toString(period.EndDate, QLocale::ShortFormat);
    return needPrefix ? QStringLiteral("с %1 по %2").arg(start, end)
                      : QStringLiteral("%1 - %2").arg(start, end);
}

QString LongDateFormat() {
    // The toolkit's long format opens with the weekday ("dddd, d MMMM yyyy 'г.'"); the long
    // date of names and reports is the day, month and year alone.
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    // The first alternative removes the weekday with the separators after it, the second a weekday
    // at the end with the separators before it, so no stray comma remains.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}$"));
    format.remove(weekday);
    return format.trimmed();
}

QString FormatLongDateGenitive(const QDate& date) {
    QString name = LongMonthName(date.month()).toLower();
    // A final й or ь is replaced by я (май - мая, июнь - июня); other names gain а (март - марта).
    if (name.endsWith(QChar(u'й')) || name.endsWith(QChar(u'ь'))) {
        name.chop(1);
        name += QChar(u'я');
    } else {
        name += QChar(u'а');
    }
    const QLocale locale;
    QString format = LongDateFormat();
    // Quotes make QLocale print the name literally instead of reading its letters as format codes.
    const QString quoted = QLatin1Char('\'') + name + QLatin1Char('\'');
    // The search resumes behind the inserted name, so the replacement itself is not scanned again.
    for (qsizetype at = format.indexOf(QStringLiteral("MMMM"), 0, Qt::CaseInsensitive); at >= 0;
         at = format.indexOf(QStringLiteral("MMMM"), at + quoted.size(), Qt::CaseInsensitive)) {
        format.replace(at, 4, quoted);
    }
    return locale.toString(date, format);
}

int ExecutePeriodDialog(TrPeriod& period) {
    TFormBandDate dialog(nullptr, period.StartDate, period.EndDate);
    const int result = DialogSeam::ExecModal(dialog);
    // Any other result leaves the caller's dates untouched.
    if (result == mrOk) {
        period.StartDate = dialog.AcceptedStart();
        period.EndDate = dialog.AcceptedEnd();
    }
    return result;
}
