/*
 * Builds a year's report periods in memory, checks them all against the PERIOD table and only then
 * inserts them, putting the number the server returns into each result. AddYear neither begins nor
 * commits a transaction, so its caller decides whether the rows stay. Holding searches a list
 * already in memory and needs no connection.
 */
#include "ledger/Periods.h"

#include <QStringList>

#include "ledger/LedgerConnection.h"
#include "ledger/PeriodNames.h"
#include "platform/core/Exceptions.h"

namespace LedgerPeriods {

namespace {

struct Planned {
    Period period;
    QString name;
    QString title;
};

QList<Planned> plan(int year) {
    using namespace PeriodNames;
    const QString yearKind = QStringLiteral("Г"), quarterKind = QStringLiteral("К"),
                  monthKind = QStringLiteral("М");
    QList<Planned> periods;
    periods.append(
        {{0, yearKind, QDate(year, 1, 1), QDate(year, 12, 31)}, YearName(year), YearTitle(year)});
    for (int q = 1; q <= 4; ++q) {
        // The quarter's first month is 3q - 2: for q = 4 that is October, and three months on less
        // a day is 31 December.
        const QDate start(year, q * 3 - 2, 1);
        periods.append({{0, quarterKind, start, start.addMonths(3).addDays(-1)},
                        QuarterName(year, q),
                        QuarterTitle(year, q)});
    }
    for (int m = 1; m <= 12; ++m) {
        const QDate start(year, m, 1);
        // Stepping to the next month's first day and back one gives the month its true length:
        // from 1 February 2028 the end is 29 February.
        periods.append({{0, monthKind, start, start.addMonths(1).addDays(-1)},
                        MonthName(year, m),
                        MonthTitle(year, m)});
    }
    return periods;
}

}  // namespace

QList<Period> AddYear(LedgerConnection& c, int year) {
    if (year < kFirstYear || year > kLastYear) {
        throw Exception(
            QStringLiteral("Год %1 вне допустимого диапазона: ожидается год от %2 до %3")
                .arg(year)
                .arg(kFirstYear)
                .arg(kLastYear));
    }
    const QList<Planned> planned = plan(year);
    // Every period is looked for before any is added, so that a refusal names all of them and
    // leaves the ledger as it was.
    LedgerQuery existing = c.Prepare(
        QStringLiteral("SELECT FIRST 1 PERID, NAME FROM PERIOD WHERE (ONDAY = ? AND REPDATE1 = ? "
                       "AND REPDATE2 = ?) OR NAME = ? ORDER BY PERID"));
    QStringList found;
    for (const Planned& p : planned) {
        existing.Exec({p.period.kind, p.period.start, p.period.end, p.name});
        // One planned period reports at most one row, the match with the lowest PERID, even if its
        // dates and its name belong to different rows.
        if (existing.Next()) {
            found << QStringLiteral("«%1» (номер %2)")
                         .arg(existing.Value(1).toString())
                         .arg(existing.Value(0).toInt());
        }
        existing.Finish();
    }
    if (!found.isEmpty()) {
        constexpr int kNamed = 3;
        QString what = found.mid(0, kNamed).join(QStringLiteral(", "));
        // With all seventeen found, three are named and the text ends with "и еще 14".
        if (found.size() > kNamed) {
            what += QStringLiteral(" и еще %1").arg(found.size() - kNamed);
        }
        throw Exception(
            QStringLiteral("Периоды %1 года не добавлены: в базе уже есть %2").arg(year).arg(what));
    }
    LedgerQuery insert = c.Prepare(
        QStringLiteral("INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (?, ?, "
                       "?, ?, ?) RETURNING PERID"));
    QList<Period> added;
    for (const Planned& p : planned) {
        insert.Exec({p.period.kind, p.name, p.title, p.period.start, p.period.end});
        if (!insert.Next()) {
            // Rows inserted earlier in this loop remain in the open transaction until the caller
            // rolls it back.
            throw Exception(
                QStringLiteral("Сервер не вернул номер нового периода «%1»").arg(p.name));
        }
        Period made = p.period;
        made.id = insert.Value(0).toInt();
        added.append(made);
    }
    return added;
}

int Holding(const QList<Period>& periods, const QString& kind, const QDate& day) {
    for (const Period& p : periods) {
        // Both end dates belong to the period. If periods of one kind overlap, the one earlier in
        // the list wins.
        if (p.kind == kind && day >= p.start && day <= p.end) {
            return p.id;
        }
    }
    return 0;
}

}  // namespace LedgerPeriods
