// Periods: the dates of a year, half-year, quarter, month, week and day; the kind of a range and
// its Russian name; the period box and the «Диапазон дат» dialog it opens (opening on a period,
// each reaction to the user, refreshes that never move the dates, the refused OK, the dates that
// do not exist).
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <memory>

#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rSpeedButton.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Field.h"
#include "platform/data/Filter.h"
#include "selection/BandDate.h"
#include "selection/Period.h"
#include "selection/PeriodEdit.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/DemoData.h"

using AppTest::Answers;

// QTest::addColumn and QFETCH pass values through QVariant, so every type used as a table column
// has to be a known metatype. The macro specialises a Qt template and therefore has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(TPeriodKind)
Q_DECLARE_METATYPE(std::function<void(TFormBandDate&)>)

namespace {

// Takes the day first, as Russian dates are written, while QDate wants the year first. d(1, 4,
// 2026) is 1 April, and swapping the first two arguments often still gives a valid date, so a slip
// here goes unnoticed.
QDate d(int day, int month, int year) {
    return QDate(year, month, day);
}

// Stores the dates as given, without ordering or checking them, so a table can also describe a
// range that the code under test should call arbitrary.
TrPeriod range(const QDate& start, const QDate& end) {
    TrPeriod period;
    period.StartDate = start;
    period.EndDate = end;
    return period;
}

// What the dialog shows: the kind, the enabled lists and boxes, their values, the bulb and the
// two dates.
struct Shown {
    // Holds the dialog's ItemIndex, which the tables compare directly with TPeriodKind values. The
    // same values serve as button ids in RadioItems, so the enumeration and the radio group have
    // to stay in step.
    int kind;
    // Six characters in a fixed order, with a dash for a disabled control. A quarter gives
    // "Y-Q--S": the year, the quarter list and the start date can be edited, the rest cannot.
    QString enabled;  // Y(ear) H(alf-year) Q(uarter) M(onth) W(eek) S(tart date) in this order
    // The half, quarter and month are zero-based list indexes, while year and week are the spin
    // box values. For 1 April to 30 June 2026 they read 2026, 0, 1, 5, 26: first half, second
    // quarter, June, week 26.
    int year, half, quarter, month, week;
    // In the tables below this is true exactly in the rows whose start date is 1 January, whatever
    // the kind of the range.
    bool bulb;
    TrPeriod dates;
    // QCOMPARE needs an equality operator. The defaulted one compares member by member, so a field
    // added to the struct is checked without further work, but toString has to be extended by hand
    // to show it on failure.
    bool operator==(const Shown&) const = default;
};

// Reads isEnabled, which does not depend on the window being visible, so it also works for dialogs
// that a test builds but never shows.
QString enabledOf(const TFormBandDate& f) {
    QString s;
    s += f.SpinYear->isEnabled() ? u'Y' : u'-';
    s += f.ComboHalfYear->isEnabled() ? u'H' : u'-';
    s += f.ComboQuart->isEnabled() ? u'Q' : u'-';
    s += f.ComboMonth->isEnabled() ? u'M' : u'-';
    s += f.SpinWeek->isEnabled() ? u'W' : u'-';
    s += f.DateEdit1->isEnabled() ? u'S' : u'-';
    return s;
}

// The braces fill Shown by position, so this list has to follow the order of the struct's members.
// Several neighbours are plain int, and a swap among them would compile silently.
Shown shown(const TFormBandDate& f) {
    // The snapshot reads the widgets and not Working(). The tests compare Working() separately,
    // which catches a dialog whose boxes and stored dates have drifted apart.
    return {f.ItemIndex(),
            enabledOf(f),
            f.SpinYear->value(),
            f.ComboHalfYear->currentIndex(),
            f.ComboQuart->currentIndex(),
            f.ComboMonth->currentIndex(),
            f.SpinWeek->value(),
            f.Bulb->isChecked(),
            range(f.DateEdit1->Date(), f.DateEdit2->Date())};
}

// QCOMPARE finds this overload by argument-dependent lookup and prints its text when two snapshots
// differ. QtTest releases the result with delete[], so it has to come from qstrdup, which also
// copies the bytes before the temporary QByteArray dies.
char* toString(const Shown& s) {
    return qstrdup(
        QStringLiteral("kind %1 %2 year %3 half %4 quarter %5 month %6 week %7 bulb %8 "
                       "%9 - %10")
            .arg(s.kind)
            .arg(s.enabled)
            .arg(s.year)
            .arg(s.half)
            .arg(s.quarter)
            .arg(s.month)
            .arg(s.week)
            .arg(s.bulb)
            .arg(s.dates.StartDate.toString(Qt::ISODate), s.dates.EndDate.toString(Qt::ISODate))
            .toUtf8()
            .constData());
}

// A user's action in the open dialog.
using Action = std::function<void(TFormBandDate&)>;

// Enters a date the way a user does: the selection makes the typed text replace the old date, and
// losing the focus is what makes the dialog take it. Focus events need an active window, so
// callers show the dialog and wait for activation first.
void typeDate(TDateEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->clearFocus();
}

// The errors the application's handler received while it lives.
struct Reported {
    // Texts in the order they arrived. An empty list at the end of a test means that no error
    // reached the handler.
    QStringList messages;
    // The handler captures this, so the object has to stay where it was built and outlive whatever
    // may report. The tests declare it before the dialog: it then hears errors from the
    // constructor and is destroyed after the dialog.
    Reported() {
        ErrorReporting::SetHandler([this](const std::exception& e) {
            // The pointer form of dynamic_cast gives null for an exception outside the
            // application's own hierarchy. In that case the standard what() text is used, read as
            // UTF-8.
            const auto* error = dynamic_cast<const Exception*>(&e);
            messages << (error ? error->message() : QString::fromUtf8(e.what()));
        });
    }
    // Clears the handler instead of restoring an earlier one, so two of these objects must not
    // overlap: the first to die would silence the other.
    ~Reported() { ErrorReporting::SetHandler({}); }
};

}  // namespace

// Comes after the namespace because the metatype needs the complete type. With it, whole snapshots
// and periods can be single table columns.
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(TrPeriod)

class TestPeriod : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once before the first test function. The default locale affects QLocale
    // objects and widgets created later, so it has to be set before any test builds its controls.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DemoData::LoadPictures();
    }

    // Every row starts from the same range, 15 March to 20 June 2000, set in setPeriod(). Rows
    // that ignore an argument carry an odd value for it, so that using it by mistake would show.
    void setPeriod_data() {
        QTest::addColumn<TPeriodKind>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // The number 7 has no meaning for a year and must not influence the result.
        QTest::newRow("year") << pkYear << 7 << 2000 << d(1, 1, 2000) << d(31, 12, 2000);
        QTest::newRow("first half") << pkHalfYear << 1 << 2000 << d(1, 1, 2000) << d(30, 6, 2000);
        QTest::newRow("second half") << pkHalfYear << 2 << 2000 << d(1, 7, 2000) << d(31, 12, 2000);
        QTest::newRow("third quarter") << pkQuarter << 3 << 2000 << d(1, 7, 2000) << d(30, 9, 2000);
        QTest::newRow("fourth quarter")
            << pkQuarter << 4 << 2001 << d(1, 10, 2001) << d(31, 12, 2001);
        // The three February rows cover the Gregorian rule: 2000 is divisible by 400 and has 29
        // days, 2001 is a common year, and 1900 is divisible by 100 but not by 400, so it has 28.
        QTest::newRow("leap February") << pkMonth << 2 << 2000 << d(1, 2, 2000) << d(29, 2, 2000);
        QTest::newRow("common February") << pkMonth << 2 << 2001 << d(1, 2, 2001) << d(28, 2, 2001);
        QTest::newRow("century February")
            << pkMonth << 2 << 1900 << d(1, 2, 1900) << d(28, 2, 1900);
        QTest::newRow("April") << pkMonth << 4 << 2026 << d(1, 4, 2026) << d(30, 4, 2026);
        // Weeks run from Monday to Sunday and are counted from zero. 1 January 2001 is itself a
        // Monday, so week 0 starts on that day.
        QTest::newRow("week 0 from Monday 1 January")
            << pkWeek << 0 << 2001 << d(1, 1, 2001) << d(7, 1, 2001);
        // 1 January 2002 is a Tuesday, so week 0 starts on the Monday before it, in the previous
        // year. Week 52 of 2001 in the next row gives the same seven days: 1 January 2001 plus 52
        // * 7 = 364 days is 31 December.
        QTest::newRow("week 0 from December")
            << pkWeek << 0 << 2002 << d(31, 12, 2001) << d(6, 1, 2002);
        QTest::newRow("week 52 into the next year")
            << pkWeek << 52 << 2001 << d(31, 12, 2001) << d(6, 1, 2002);
        // A Sunday 1 January is the exception: week 0 begins on the Monday after it, 2 January,
        // and not six days earlier. 1 January 2006 then belongs to no week of its own year.
        QTest::newRow("week 0 after Sunday 1 January")
            << pkWeek << 0 << 2006 << d(2, 1, 2006) << d(8, 1, 2006);
        // 1 January 2000 is a Saturday, so week 0 starts on 27 December 1999, and 19 * 7 = 133
        // days later is 8 May.
        QTest::newRow("week 19") << pkWeek << 19 << 2000 << d(8, 5, 2000) << d(14, 5, 2000);
        // A day takes neither the number nor the year: the start of 15 March 2000 stays and the
        // end is pulled back to it.
        QTest::newRow("day keeps the start")
            << pkDay << 3 << 1999 << d(15, 3, 2000) << d(15, 3, 2000);
        QTest::newRow("arbitrary changes nothing")
            << pkArbitrary << 1 << 1999 << d(15, 3, 2000) << d(20, 6, 2000);
    }
    void setPeriod() {
        QFETCH(TPeriodKind, kind);
        QFETCH(int, number);
        QFETCH(int, year);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        // SetPeriod changes the period in place, so the starting dates matter for the day and
        // arbitrary kinds, which keep some or all of them.
        TrPeriod period = range(d(15, 3, 2000), d(20, 6, 2000));
        SetPeriod(period, number, year, kind);
        QCOMPARE(period.StartDate, start);
        QCOMPARE(period.EndDate, end);
    }

    // A default-built period is not null: both dates are 30 December 1899, day zero of the
    // TDateTime calendar. Being equal, they classify as a day, so the kind alone cannot tell an
    // unset period from a chosen one.
    void freshPeriodIsOnDayZero() {
        const TrPeriod period;
        QCOMPARE(period.StartDate, d(30, 12, 1899));
        QCOMPARE(period.EndDate, d(30, 12, 1899));
        QCOMPARE(GetPeriodKind(period), pkDay);
    }

    // The near misses matter as much as the hits: a range one day short, shifted by a month or
    // crossing a year has to fall through to pkArbitrary and not to the closest kind.
    void periodKind_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<TPeriodKind>("kind");
        QTest::newRow("year") << d(1, 1, 2000) << d(31, 12, 2000) << pkYear;
        // Equal dates are a day even on 1 January, where the start alone would also fit a year, a
        // half-year, a quarter or a month.
        QTest::newRow("one day on 1 January") << d(1, 1, 2000) << d(1, 1, 2000) << pkDay;
        QTest::newRow("one day") << d(17, 5, 2026) << d(17, 5, 2026) << pkDay;
        QTest::newRow("same day of another month") << d(5, 3, 2000) << d(5, 4, 2000) << pkArbitrary;
        QTest::newRow("first half") << d(1, 1, 2000) << d(30, 6, 2000) << pkHalfYear;
        QTest::newRow("second half") << d(1, 7, 2000) << d(31, 12, 2000) << pkHalfYear;
        QTest::newRow("first quarter") << d(1, 1, 2000) << d(31, 3, 2000) << pkQuarter;
        QTest::newRow("second quarter") << d(1, 4, 2026) << d(30, 6, 2026) << pkQuarter;
        QTest::newRow("quarter short of its end") << d(1, 4, 2026) << d(29, 6, 2026) << pkArbitrary;
        // Three whole months are a quarter only when they begin at a quarter boundary. February to
        // April has the right length but the wrong start.
        QTest::newRow("three months across quarters")
            << d(1, 2, 2000) << d(30, 4, 2000) << pkArbitrary;
        QTest::newRow("four months from January") << d(1, 1, 2000) << d(30, 4, 2000) << pkArbitrary;
        QTest::newRow("leap February") << d(1, 2, 2000) << d(29, 2, 2000) << pkMonth;
        QTest::newRow("28 days of a leap February")
            << d(1, 2, 2000) << d(28, 2, 2000) << pkArbitrary;
        QTest::newRow("common February") << d(1, 2, 2001) << d(28, 2, 2001) << pkMonth;
        QTest::newRow("across years") << d(15, 12, 2000) << d(14, 1, 2001) << pkArbitrary;
        QTest::newRow("whole years across years")
            << d(1, 1, 2000) << d(31, 12, 2001) << pkArbitrary;
        QTest::newRow("week") << d(8, 5, 2000) << d(14, 5, 2000) << pkWeek;
        // Monday 1 May to Sunday 7 May 2000 is a full week, yet a start on the 1st makes it
        // arbitrary. The dialog shows the effect: choosing such a week turns the kind from week to
        // arbitrary.
        QTest::newRow("week from the 1st") << d(1, 5, 2000) << d(7, 5, 2000) << pkArbitrary;
        // The same dates that SetPeriod produces for week 0 of 2002 come back as arbitrary,
        // because the range crosses a year. Setting a week and classifying it is therefore not a
        // round trip.
        QTest::newRow("week across years") << d(31, 12, 2001) << d(6, 1, 2002) << pkArbitrary;
        QTest::newRow("Tuesday to Monday") << d(9, 5, 2000) << d(15, 5, 2000) << pkArbitrary;
        QTest::newRow("two weeks") << d(8, 5, 2000) << d(21, 5, 2000) << pkArbitrary;
    }
    void periodKind() {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(TPeriodKind, kind);
        QCOMPARE(GetPeriodKind(range(start, end)), kind);
    }

    // The prefix flag does more than add "за": for a plain range it chooses between "с … по …" and
    // two dates joined by a dash. String literals may fill a QString column because QtTest
    // converts them.
    void periodName_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<QString>("name");
        QTest::newRow("year") << d(1, 1, 2000) << d(31, 12, 2000) << true << "за 2000 год";
        QTest::newRow("year bare") << d(1, 1, 2000) << d(31, 12, 2000) << false << "2000 год";
        QTest::newRow("second half")
            << d(1, 7, 2000) << d(31, 12, 2000) << true << "за II полугодие 2000 года";
        QTest::newRow("first half bare")
            << d(1, 1, 2000) << d(30, 6, 2000) << false << "I полугодие 2000 года";
        QTest::newRow("third quarter")
            << d(1, 7, 2000) << d(30, 9, 2000) << true << "за III квартал 2000 года";
        QTest::newRow("fourth quarter bare")
            << d(1, 10, 2026) << d(31, 12, 2026) << false << "IV квартал 2026 года";
        // A month alone stands in the nominative, "март", while a day needs the genitive, "5
        // марта", and ends in "г." instead of "года".
        QTest::newRow("month") << d(1, 3, 2000) << d(31, 3, 2000) << true << "за март 2000 года";
        QTest::newRow("month bare") << d(1, 5, 2026) << d(31, 5, 2026) << false << "май 2026 года";
        QTest::newRow("day") << d(5, 3, 2000) << d(5, 3, 2000) << true << "за 5 марта 2000 г.";
        QTest::newRow("day bare") << d(1, 5, 2026) << d(1, 5, 2026) << false << "1 мая 2026 г.";
        // A week has no wording of its own and is written as a range, although it is classified as
        // pkWeek.
        QTest::newRow("week") << d(8, 5, 2000) << d(14, 5, 2000) << true
                              << "с 08.05.2000 по 14.05.2000";
        QTest::newRow("arbitrary")
            << d(1, 2, 2000) << d(15, 2, 2000) << true << "с 01.02.2000 по 15.02.2000";
        QTest::newRow("arbitrary bare")
            << d(1, 2, 2000) << d(15, 2, 2000) << false << "01.02.2000 - 15.02.2000";
        QTest::newRow("across years bare")
            << d(15, 12, 2000) << d(14, 1, 2001) << false << "15.12.2000 - 14.01.2001";
    }
    void periodName() {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, prefix);
        QFETCH(QString, name);
        QCOMPARE(GetPeriodName(range(start, end), prefix), name);
    }

    void genitiveMonth_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        const QStringList genitive = {"января",   "февраля", "марта",  "апреля",
                                      "мая",      "июня",    "июля",   "августа",
                                      "сентября", "октября", "ноября", "декабря"};
        // Months count from 1 and the list from 0, hence genitive[m - 1]: m = 5 picks "мая" and
        // expects "9 мая 2026 г.".
        for (int m = 1; m <= 12; ++m) {
            QTest::addRow("month %d", m)
                << d(9, m, 2026) << QStringLiteral("9 %1 2026 г.").arg(genitive[m - 1]);
        }
    }
    void genitiveMonth() {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(FormatLongDateGenitive(date), text);
    }

    // The combo box of a window: named from its dates, renamed only when a date changes, typed
    // text leaves the dates alone.
    void comboEditNames() {
        TrPeriodComboEdit edit;
        QCOMPARE(edit.objectName(), QStringLiteral("EditPeriod"));
        QCOMPARE(edit.StartDate(), TrPeriod::ZeroDate());
        QCOMPARE(edit.EndDate(), TrPeriod::ZeroDate());
        QVERIFY(edit.NeedPrefix());
        // A text that no date produces serves as a marker: if a setter renamed the box although
        // its date was unchanged, the marker would be lost.
        edit.setText("как задумано");
        edit.SetStartDate(TrPeriod::ZeroDate());
        edit.SetEndDate(TrPeriod::ZeroDate());
        QCOMPARE(edit.text(), QStringLiteral("как задумано"));

        // Each setter renames at once, so between the two calls the box shows a range whose end is
        // still day zero, earlier than its start. The setters accept that state and do not reorder
        // the dates.
        edit.SetStartDate(d(1, 4, 2026));
        QCOMPARE(edit.text(), QStringLiteral("с 01.04.2026 по 30.12.1899"));
        edit.SetEndDate(d(30, 6, 2026));
        QCOMPARE(edit.text(), QStringLiteral("за II квартал 2026 года"));
        // The marker again, now with real dates: setting the same end once more keeps the typed
        // text, and the typed text has not reached the dates.
        edit.setText("набрано");
        edit.SetEndDate(d(30, 6, 2026));
        QCOMPARE(edit.text(), QStringLiteral("набрано"));
        QCOMPARE(edit.StartDate(), d(1, 4, 2026));
        QCOMPARE(edit.EndDate(), d(30, 6, 2026));

        // The following two date changes are what rebuild the name, now without "за".
        edit.SetNeedPrefix(false);
        edit.SetStartDate(d(1, 1, 2026));
        edit.SetEndDate(d(31, 12, 2026));
        QCOMPARE(edit.text(), QStringLiteral("2026 год"));
    }

    void comboEditGlyph() {
        TrPeriodComboEdit edit;
        QCOMPARE(edit.GlyphResource(), QStringLiteral("PERIOD_BTN"));
        QCOMPARE(edit.GlyphResKind(), int(rkBitmap));
        QCOMPARE(edit.NumGlyphs(), 2);
        QVERIFY(!edit.Glyph().isNull());
        // GlyphResourceStored is false while the name equals the default, and the comparison
        // ignores case, as "period_btn" shows. A different name turns it true.
        QVERIFY(!edit.GlyphResourceStored());
        edit.SetGlyphResource("period_btn");
        QVERIFY(!edit.GlyphResourceStored());
        edit.SetGlyphResource("CEDITBMP");
        QVERIFY(edit.GlyphResourceStored());
    }

    // The button opens the dialog on the box's dates; OK takes the dialog's dates, renames the
    // box and tells the window; Cancel changes nothing.
    void comboEditButton_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(mrOk);
        QTest::newRow("cancel") << int(mrCancel);
    }
    void comboEditButton() {
        QFETCH(int, answer);
        TrPeriodComboEdit edit;
        edit.SetStartDate(d(1, 4, 2026));
        edit.SetEndDate(d(30, 6, 2026));
        int baseClicks = 0;
        // The button's ordinary click notification has to fire once as well, besides the dialog
        // being opened.
        edit.OnButtonClick = [&] { ++baseClicks; };
        QList<TrPeriodComboEdit*> closeUps;
        edit.OnCloseUp = [&](TrPeriodComboEdit* sender) { closeUps << sender; };
        Answers answers;
        QList<TrPeriod> opened;
        // Runs in place of the user while the box has its dialog open, and its return value
        // becomes the dialog's answer. The cast to a reference throws if some other dialog class
        // appears.
        answers.dialog = [&](QDialog& shown) {
            auto& dialog = dynamic_cast<TFormBandDate&>(shown);
            opened << dialog.Working();
            // The quarter kind is still active here, so the month list is disabled, but its index
            // can be set from code. Switching to the month kind then takes that index: 4 is May,
            // which gives 1 to 31 May 2026.
            dialog.ComboMonth->setCurrentIndex(4);
            dialog.RadioItems->button(pkMonth)->click();
            dialog.BitBtn1->click();
            // BitBtn1 was pressed in both rows, so even in the cancel row the dialog has gone
            // through OK. The box has to follow the returned answer and not the dates the dialog
            // holds.
            return answer == mrOk ? dialog.result() : answer;
        };
        edit.Button()->click();
        QCOMPARE(baseClicks, 1);
        QCOMPARE(answers.dialogs, QStringList{"TFormBandDate"});
        QCOMPARE(opened, QList<TrPeriod>{range(d(1, 4, 2026), d(30, 6, 2026))});
        if (answer == mrOk) {
            QCOMPARE(edit.StartDate(), d(1, 5, 2026));
            QCOMPARE(edit.EndDate(), d(31, 5, 2026));
            QCOMPARE(edit.text(), QStringLiteral("за май 2026 года"));
            QCOMPARE(closeUps, QList<TrPeriodComboEdit*>{&edit});
        } else {
            QCOMPARE(edit.StartDate(), d(1, 4, 2026));
            QCOMPARE(edit.EndDate(), d(30, 6, 2026));
            QCOMPARE(edit.text(), QStringLiteral("за II квартал 2026 года"));
            QVERIFY(closeUps.isEmpty());
        }
    }

    // Opening: the controls follow the classified kind of the dates given.
    void dialogOpens_data() {
        QTest::addColumn<TrPeriod>("period");
        QTest::addColumn<Shown>("expected");
        QTest::newRow("quarter") << range(d(1, 4, 2026), d(30, 6, 2026))
                                 << Shown{
                                        pkQuarter, "Y-Q--S", 2026,
                                        0,         1,        5,
                                        26,        false,    range(d(1, 4, 2026), d(30, 6, 2026))};
        QTest::newRow("year") << range(d(1, 1, 2000), d(31, 12, 2000))
                              << Shown{pkYear, "Y----S", 2000,
                                       1,      3,        11,
                                       52,     true,     range(d(1, 1, 2000), d(31, 12, 2000))};
        // One day leaves the start box disabled, since both dates are the same and the end box is
        // the one to edit. The year and month stay open to move that day.
        QTest::newRow("day") << range(d(17, 5, 2026), d(17, 5, 2026))
                             << Shown{pkDay, "Y--M--", 2026,
                                      0,     1,        4,
                                      19,    false,    range(d(17, 5, 2026), d(17, 5, 2026))};
        // The lists follow the end of the range: it starts in 2001, but the year box shows 2002,
        // with the first month and week 0.
        QTest::newRow("week 0 of 2002")
            << range(d(31, 12, 2001), d(6, 1, 2002))
            << Shown{pkArbitrary, "-----S", 2002,
                     0,           0,        0,
                     0,           false,    range(d(31, 12, 2001), d(6, 1, 2002))};
        QTest::newRow("week") << range(d(8, 5, 2000), d(14, 5, 2000))
                              << Shown{pkWeek, "----WS", 2000,
                                       0,      1,        4,
                                       19,     false,    range(d(8, 5, 2000), d(14, 5, 2000))};
        // The kind is arbitrary, yet the bulb is lit because the range starts on 1 January. Week
        // 19 is the week of the end date, 15 May.
        QTest::newRow("from the year's start")
            << range(d(1, 1, 2026), d(15, 5, 2026))
            << Shown{pkArbitrary, "-----S", 2026,
                     0,           1,        4,
                     19,          true,     range(d(1, 1, 2026), d(15, 5, 2026))};
    }
    void dialogOpens() {
        QFETCH(TrPeriod, period);
        QFETCH(Shown, expected);
        // The dialog is checked straight after construction and never shown, so the constructor
        // itself has to classify the dates and fill the controls.
        TFormBandDate dialog(nullptr, period.StartDate, period.EndDate);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Диапазон дат"));
        QCOMPARE(shown(dialog), expected);
        // Refreshing the lists from the dates did not move them.
        QCOMPARE(dialog.Working(), period);
        QCOMPARE(dialog.HelpFile(), QStringLiteral("VAVODA.VIV"));
    }

    // Each reaction to the user, from a dialog opened on the second quarter of 2026 (or the
    // period given).
    void dialogReactions_data() {
        QTest::addColumn<TrPeriod>("opened");
        QTest::addColumn<Action>("action");
        QTest::addColumn<Shown>("expected");
        const TrPeriod q2 = range(d(1, 4, 2026), d(30, 6, 2026));
        // Builds an action that clicks the radio button whose id is the kind. k is captured by
        // value because the inner lambda outlives this call. The rows wrap it in Action(...) since
        // a table cell must have exactly the column's type.
        auto kind = [](int k) {
            return [k](TFormBandDate& f) { f.RadioItems->button(k)->click(); };
        };
        // The year comes from the year box and the dates become the whole of it. The quarter,
        // month and week controls, now disabled, keep the values they had for 30 June.
        QTest::newRow("year kind")
            << q2 << Action(kind(pkYear))
            << Shown{pkYear, "Y----S", 2026,
                     0,      1,        5,
                     26,     true,     range(d(1, 1, 2026), d(31, 12, 2026))};
        QTest::newRow("half-year kind")
            << q2 << Action(kind(pkHalfYear))
            << Shown{pkHalfYear, "YH---S", 2026,
                     0,          1,        5,
                     26,         true,     range(d(1, 1, 2026), d(30, 6, 2026))};
        // The month list already stood on June, the month of the end date, so the quarter shrinks
        // to its last month.
        QTest::newRow("month kind")
            << q2 << Action(kind(pkMonth))
            << Shown{pkMonth, "Y--M-S", 2026,
                     0,       1,        5,
                     26,      false,    range(d(1, 6, 2026), d(30, 6, 2026))};
        // 1 January 2026 is a Thursday, so week 0 starts on 29 December 2025, and 26 * 7 = 182
        // days later is 29 June. The new end, 5 July, moves the quarter list to 2 and the month
        // list to 6.
        QTest::newRow("week kind") << q2 << Action(kind(pkWeek))
                                   << Shown{pkWeek, "----WS", 2026,
                                            1,      2,        6,
                                            26,     false,    range(d(29, 6, 2026), d(5, 7, 2026))};
        // A range becomes the day of its end, not of its start: 1 April to 30 June turns into 30
        // June.
        QTest::newRow("day kind") << q2 << Action(kind(pkDay))
                                  << Shown{pkDay, "Y--M--", 2026,
                                           0,     1,        5,
                                           26,    false,    range(d(30, 6, 2026), d(30, 6, 2026))};
        QTest::newRow("day kind on 1 January")
            << range(d(1, 12, 2025), d(1, 1, 2026)) << Action(kind(pkDay))
            << Shown{pkDay, "Y--M--", 2026, 0, 0, 0, 0, true, range(d(1, 1, 2026), d(1, 1, 2026))};
        QTest::newRow("arbitrary kind")
            << q2 << Action(kind(pkArbitrary))
            << Shown{pkArbitrary, "-----S", 2026, 0, 1, 5, 26, false, q2};
        QTest::newRow("another year of the quarter")
            << q2 << Action([](TFormBandDate& f) { f.SpinYear->setValue(2027); })
            << Shown{pkQuarter, "Y-Q--S", 2027,
                     0,         1,        5,
                     26,        false,    range(d(1, 4, 2027), d(30, 6, 2027))};
        QTest::newRow("another year")
            << range(d(1, 1, 2000), d(31, 12, 2000))
            << Action([](TFormBandDate& f) { f.SpinYear->setValue(2001); })
            << Shown{pkYear, "Y----S", 2001,
                     1,      3,        11,
                     52,     true,     range(d(1, 1, 2001), d(31, 12, 2001))};
        // The quarter and month lists follow the new end, 31 December, but the disabled week box
        // stays at 26. The quarter and month rows below leave the week alone too.
        QTest::newRow("another half-year")
            << range(d(1, 1, 2026), d(30, 6, 2026))
            << Action([](TFormBandDate& f) { f.ComboHalfYear->setCurrentIndex(1); })
            << Shown{pkHalfYear, "YH---S", 2026,
                     1,          3,        11,
                     26,         false,    range(d(1, 7, 2026), d(31, 12, 2026))};
        QTest::newRow("another quarter")
            << q2 << Action([](TFormBandDate& f) { f.ComboQuart->setCurrentIndex(0); })
            << Shown{pkQuarter, "Y-Q--S", 2026,
                     0,         0,        2,
                     26,        true,     range(d(1, 1, 2026), d(31, 3, 2026))};
        QTest::newRow("another month")
            << range(d(1, 5, 2026), d(31, 5, 2026))
            << Action([](TFormBandDate& f) { f.ComboMonth->setCurrentIndex(8); })
            << Shown{pkMonth, "Y--M-S", 2026,
                     1,       2,        8,
                     21,      false,    range(d(1, 9, 2026), d(30, 9, 2026))};
        // The day number is kept: 17 May becomes 17 February. The case where the target month has
        // no such day is covered by dialogDatesThatDoNotExist.
        QTest::newRow("day into another month")
            << range(d(17, 5, 2026), d(17, 5, 2026))
            << Action([](TFormBandDate& f) { f.ComboMonth->setCurrentIndex(1); })
            << Shown{pkDay, "Y--M--", 2026,
                     0,     1,        1,
                     19,    false,    range(d(17, 2, 2026), d(17, 2, 2026))};
        QTest::newRow("another week")
            << range(d(8, 5, 2000), d(14, 5, 2000))
            << Action([](TFormBandDate& f) { f.SpinWeek->setValue(20); })
            << Shown{pkWeek, "----WS", 2000,
                     0,      1,        4,
                     20,     false,    range(d(15, 5, 2000), d(21, 5, 2000))};
        // Week 18 of 2000 is 1 to 7 May. The dates move first and are then classified anew, and
        // since a week from the 1st counts as arbitrary, the week box becomes disabled by its own
        // change.
        QTest::newRow("week from the 1st turns arbitrary")
            << range(d(8, 5, 2000), d(14, 5, 2000))
            << Action([](TFormBandDate& f) { f.SpinWeek->setValue(18); })
            << Shown{pkArbitrary, "-----S", 2000,
                     0,           1,        4,
                     18,          false,    range(d(1, 5, 2000), d(7, 5, 2000))};
        // Pressing the bulb moves the start to 1 January and keeps the end. 1 January to 30 June
        // is then classified as a half-year.
        QTest::newRow("bulb down")
            << q2 << Action([](TFormBandDate& f) { f.Bulb->click(); })
            << Shown{pkHalfYear, "YH---S", 2026,
                     0,          1,        5,
                     26,         true,     range(d(1, 1, 2026), d(30, 6, 2026))};
        // A click on a lit bulb leaves it lit and the dates unchanged; it goes out when the start
        // moves off 1 January.
        QTest::newRow("bulb cannot be raised")
            << range(d(1, 1, 2026), d(15, 5, 2026))
            << Action([](TFormBandDate& f) { f.Bulb->click(); })
            << Shown{pkArbitrary, "-----S", 2026,
                     0,           1,        4,
                     19,          true,     range(d(1, 1, 2026), d(15, 5, 2026))};
        // Typed dates are classified too: 1 to 30 June makes the quarter a month, and the enabled
        // controls change with it.
        QTest::newRow("typed start")
            << q2 << Action([](TFormBandDate& f) { typeDate(f.DateEdit1, "01.06.2026"); })
            << Shown{pkMonth, "Y--M-S", 2026,
                     0,       1,        5,
                     26,      false,    range(d(1, 6, 2026), d(30, 6, 2026))};
        QTest::newRow("typed end")
            << q2 << Action([](TFormBandDate& f) { typeDate(f.DateEdit2, "31.12.2026"); })
            << Shown{pkArbitrary, "-----S", 2026,
                     1,           3,        11,
                     52,          false,    range(d(1, 4, 2026), d(31, 12, 2026))};
        // In the day kind the start follows the end, so one typed date moves both and the range
        // stays a single day.
        QTest::newRow("typed end of a day")
            << range(d(17, 5, 2026), d(17, 5, 2026))
            << Action([](TFormBandDate& f) { typeDate(f.DateEdit2, "20.05.2026"); })
            << Shown{pkDay, "Y--M--", 2026,
                     0,     1,        4,
                     20,    false,    range(d(20, 5, 2026), d(20, 5, 2026))};
        // Calls the edit's handler directly, as if a date had been picked in its calendar. With
        // accept true the picked date becomes the start; the next row passes false, and the dates
        // and controls have to stay as they were.
        QTest::newRow("calendar pick") << q2 << Action([](TFormBandDate& f) {
            QDate date = d(15, 4, 2026);
            bool accept = true;
            f.DateEdit1->OnAcceptDate(date, accept);
        }) << Shown{pkArbitrary, "-----S", 2026,
                    0,           1,        5,
                    26,          false,    range(d(15, 4, 2026), d(30, 6, 2026))};
        QTest::newRow("calendar pick refused") << q2 << Action([](TFormBandDate& f) {
            QDate date = d(15, 4, 2026);
            bool accept = false;
            f.DateEdit2->OnAcceptDate(date, accept);
        }) << Shown{pkQuarter, "Y-Q--S", 2026, 0, 1, 5, 26, false, q2};
    }
    void dialogReactions() {
        QFETCH(TrPeriod, opened);
        QFETCH(Action, action);
        QFETCH(Shown, expected);
        Reported reported;
        TFormBandDate dialog(nullptr, opened.StartDate, opened.EndDate);
        dialog.show();
        // Rows that type a date depend on focus events, which arrive only in an active window.
        // Without this wait they could run too early and leave the dates unchanged.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        action(dialog);
        // Checked before the snapshot, so that an error raised inside a reaction is reported by
        // its own text and not as a puzzling difference in the controls.
        QCOMPARE(reported.messages, QStringList());
        QCOMPARE(shown(dialog), expected);
        QCOMPARE(dialog.Working(), expected.dates);
        // Nothing is accepted before OK.
        QCOMPARE(dialog.AcceptedStart(), QDate());
    }

    // A date moved into a month or year without its day: the error reaches the handler and
    // the date assigned before the failing one keeps its new value.
    void dialogDatesThatDoNotExist_data() {
        QTest::addColumn<TrPeriod>("opened");
        QTest::addColumn<Action>("action");
        QTest::addColumn<TrPeriod>("working");
        // Both dates are 29 February 2000 and neither exists in 2001. The start fails first, so
        // nothing moves and a single error is reported, not one for each date.
        QTest::newRow("29 February into a common year")
            << range(d(29, 2, 2000), d(29, 2, 2000))
            << Action([](TFormBandDate& f) { f.SpinYear->setValue(2001); })
            << range(d(29, 2, 2000), d(29, 2, 2000));
        // The start is assigned before the end: 1 February 2001 exists and is kept, then 29
        // February 2001 fails and the end stays in 2000. The period is left half moved, and a
        // change to the order of assignment would alter this result.
        QTest::newRow("leap February into a common year")
            << range(d(1, 2, 2000), d(29, 2, 2000))
            << Action([](TFormBandDate& f) { f.SpinYear->setValue(2001); })
            << range(d(1, 2, 2001), d(29, 2, 2000));
        QTest::newRow("day 31 into a month of 30")
            << range(d(31, 5, 2026), d(31, 5, 2026))
            << Action([](TFormBandDate& f) { f.ComboMonth->setCurrentIndex(5); })
            << range(d(31, 5, 2026), d(31, 5, 2026));
    }
    void dialogDatesThatDoNotExist() {
        QFETCH(TrPeriod, opened);
        QFETCH(Action, action);
        QFETCH(TrPeriod, working);
        Reported reported;
        TFormBandDate dialog(nullptr, opened.StartDate, opened.EndDate);
        action(dialog);
        // Exactly one message proves that the work stops at the first impossible date. The
        // exception has to arrive at the handler, not escape through the setter called by the
        // action.
        QCOMPARE(reported.messages.size(), 1);
        QVERIFY2(reported.messages[0].startsWith(QStringLiteral("Дата не существует")),
                 qPrintable(reported.messages[0]));
        QCOMPARE(dialog.Working(), working);
    }

    // OK: a start after the end is refused with a message and the dialog stays open; a start
    // equal to the end is accepted.
    void dialogOk_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("start after end") << "02.05.2026"
                                         << "01.05.2026" << false;
        QTest::newRow("start equal to end") << "01.05.2026"
                                            << "01.05.2026" << true;
        QTest::newRow("start before end") << "01.05.2026"
                                          << "31.05.2026" << true;
    }
    void dialogOk() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, accepted);
        Answers answers;
        TFormBandDate dialog(nullptr, d(1, 4, 2026), d(30, 6, 2026));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // After the end is typed the range runs from 1 April to 1 or 31 May, which is arbitrary.
        // The start box therefore stays enabled and can take the focus for the next line.
        typeDate(dialog.DateEdit2, end);
        typeDate(dialog.DateEdit1, start);
        dialog.BitBtn1->click();
        if (accepted) {
            QVERIFY(answers.boxes.isEmpty());
            QCOMPARE(dialog.result(), int(mrOk));
            QCOMPARE(range(dialog.AcceptedStart(), dialog.AcceptedEnd()),
                     range(QDate::fromString(start, "dd.MM.yyyy"),
                           QDate::fromString(end, "dd.MM.yyyy")));
        } else {
            // The comparison happens on OK and not while typing, so a start later than the end can
            // exist in the open dialog. After the refusal the accepted dates are still null.
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(
                answers.boxes[0].text,
                QStringLiteral("Дата начала периода не может быть больше даты его завершения."));
            QCOMPARE(answers.boxes[0].flags, unsigned(MB_OK | MB_ICONERROR));
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.AcceptedStart(), QDate());
        }
    }

    // Enter typed into a date box counts before OK; Ctrl+Enter anywhere is OK.
    void dialogKeys() {
        Answers answers;
        TFormBandDate dialog(nullptr, d(1, 4, 2026), d(30, 6, 2026));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // typeDate is not used here because it would drop the focus and so commit the text by
        // itself. The point is that Return alone first takes the typed date and then closes the
        // dialog with it.
        dialog.DateEdit2->setFocus();
        dialog.DateEdit2->selectAll();
        QTest::keyClicks(dialog.DateEdit2, "31.07.2026");
        QTest::keyClick(dialog.DateEdit2, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(mrOk));
        QCOMPARE(dialog.AcceptedEnd(), d(31, 7, 2026));

        TFormBandDate second(nullptr, d(1, 4, 2026), d(30, 6, 2026));
        second.show();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        // The key goes to a list, away from the date boxes and the OK button, to show that the
        // combination works from another control. The dates are untouched, so the accepted range
        // equals the opening one.
        second.ComboQuart->setFocus();
        QTest::keyClick(second.ComboQuart, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(second.result(), int(mrOk));
        QCOMPARE(range(second.AcceptedStart(), second.AcceptedEnd()),
                 range(d(1, 4, 2026), d(30, 6, 2026)));
    }

    // Cancel after changes: nothing is accepted.
    void dialogCancel() {
        Answers answers;
        TFormBandDate dialog(nullptr, d(1, 4, 2026), d(30, 6, 2026));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Changes the working dates to the whole of 2026 first, so that null accepted dates prove
        // they are filled by OK and not by the changes themselves.
        dialog.RadioItems->button(pkYear)->click();
        dialog.BitBtn2->click();
        QCOMPARE(dialog.result(), int(mrCancel));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.AcceptedStart(), QDate());
        QCOMPARE(dialog.AcceptedEnd(), QDate());
        QVERIFY(answers.boxes.isEmpty());
    }

    // The answer depends on the command and the context together: 10400 is held back as a pop-up
    // but passes as HELP_CONTEXT, and a pop-up for 10402 passes.
    void dialogHelp_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("context");
        QTest::addColumn<bool>("through");
        QTest::newRow("pop-up of the form") << int(HELP_CONTEXTPOPUP) << 10400 << false;
        QTest::newRow("pop-up of a control") << int(HELP_CONTEXTPOPUP) << 10402 << true;
        QTest::newRow("context of the form") << int(HELP_CONTEXT) << 10400 << true;
    }
    void dialogHelp() {
        QFETCH(int, command);
        QFETCH(int, context);
        QFETCH(bool, through);
        TFormBandDate dialog(nullptr, d(1, 4, 2026), d(30, 6, 2026));
        QCOMPARE(dialog.FormHelp(command, context), through);
    }

    // The dialog run from a caller: OK copies its dates into the caller's period, Cancel
    // leaves the period as it was.
    void executeDialog_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("cancel") << false;
    }
    void executeDialog() {
        QFETCH(bool, ok);
        Answers answers;
        // Both branches have to return int or the lambda's type cannot be deduced, hence the cast
        // of mrCancel. The year is chosen before the branch, so in the cancel row the dialog holds
        // changed dates that must not reach the caller.
        answers.dialog = [ok](QDialog& shown) {
            auto& dialog = dynamic_cast<TFormBandDate&>(shown);
            dialog.RadioItems->button(pkYear)->click();
            if (!ok) {
                return int(mrCancel);
            }
            dialog.BitBtn1->click();
            return dialog.result();
        };
        TrPeriod period = range(d(1, 4, 2026), d(30, 6, 2026));
        QCOMPARE(ExecutePeriodDialog(period), ok ? int(mrOk) : int(mrCancel));
        QCOMPARE(period,
                 ok ? range(d(1, 1, 2026), d(31, 12, 2026)) : range(d(1, 4, 2026), d(30, 6, 2026)));
    }

    // One rule for a two-digit year: a field's typed text, a filter constant and the period
    // dialog's date box place it in the same year, at both edges of the window around today.
    void twoDigitYearAgrees_data() {
        QTest::addColumn<int>("twoDigits");
        QTest::addColumn<int>("year");
        // The window spans 100 years, from now - 50 to now + 49, so each two-digit number matches
        // exactly one year. The rows are computed from today's date because fixed years would fall
        // out of the window with time.
        const int now = QDate::currentDate().year();
        QTest::newRow("first year of the window") << (now - 50) % 100 << now - 50;
        QTest::newRow("last year of the window") << (now + 49) % 100 << now + 49;
        // Finds the first year from now - 50 on that ends in 60. The extra + 100 and second % are
        // needed since % keeps the sign of a negative number. For 2026: 60 - 1976 = -1916, % 100
        // is -16, plus 100 is 84, and 1976 + 84 = 2060.
        const int sixty = now - 50 + ((60 - (now - 50)) % 100 + 100) % 100;
        QTest::newRow("sixty") << 60 << sixty;
    }
    void twoDigitYearAgrees() {
        QFETCH(int, twoDigits);
        QFETCH(int, year);
        // Pads to two digits with a zero, so that 5 gives "01.03.05" and not a one-digit year.
        const QString text = QStringLiteral("01.03.%1").arg(twoDigits, 2, 10, QChar('0'));
        const QDate expected(year, 3, 1);

        TField field(nullptr, "TRDATE", TFieldType::ftDateTime, 0, TFieldKind::fkData);
        QCOMPARE(field.ParseText(text).toDateTime().date(), expected);

        const FilterExpression filter = FilterExpression::Parse(
            QStringLiteral("TRDATE='%1'").arg(text), {{"TRDATE", TFieldType::ftDateTime, {}}});
        QVariantList params;
        filter.toSql(&params);
        QCOMPARE(params.size(), 1);
        // The filter may bind the constant as a date or as a date with time. Both are accepted,
        // because only the chosen year matters here.
        const QVariant bound = params[0];
        QCOMPARE(bound.typeId() == QMetaType::QDate ? bound.toDate() : bound.toDateTime().date(),
                 expected);

        TFormBandDate dialog(nullptr, d(1, 4, 2026), d(30, 6, 2026));
        dialog.DateEdit2->setText(text);
        // Calls the exit handler directly, which stands for leaving the box, so the dialog needs
        // neither to be shown nor to have the focus.
        dialog.DateEditExit(dialog.DateEdit2);
        QCOMPARE(dialog.Working().EndDate, expected);
    }
};

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// declared in a .cpp, so the moc output has to be included below it; without that the meta-object
// would be undefined at link time.
QTEST_MAIN(TestPeriod)
#include "tst_period.moc"
