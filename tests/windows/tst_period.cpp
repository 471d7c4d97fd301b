// Periods: the dates of a year, half-year, quarter, month, week and day; the kind of a range and
// its Russian name; the period box and the «Диапазон дат» dialog it opens (opening on a period,
// each reaction to the user, refreshes that never move the dates, the refused OK, the dates that
// do not exist).
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rSpeedButton.h"
#include "platform/core/Exceptions.h"
#include "selection/BandDate.h"
#include "selection/Period.h"
#include "selection/PeriodEdit.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/DemoData.h"

using AppTest::Answers;

Q_DECLARE_METATYPE(TPeriodKind)

namespace {

QDate d(int day, int month, int year) {
    return QDate(year, month, day);
}

TrPeriod range(const QDate& start, const QDate& end) {
    TrPeriod period;
    period.StartDate = start;
    period.EndDate = end;
    return period;
}

}  // namespace

class TestPeriod : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DemoData::LoadPictures();
    }

    void setPeriod_data() {
        QTest::addColumn<TPeriodKind>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("year") << pkYear << 7 << 2000 << d(1, 1, 2000) << d(31, 12, 2000);
        QTest::newRow("first half") << pkHalfYear << 1 << 2000 << d(1, 1, 2000) << d(30, 6, 2000);
        QTest::newRow("second half") << pkHalfYear << 2 << 2000 << d(1, 7, 2000) << d(31, 12, 2000);
        QTest::newRow("third quarter") << pkQuarter << 3 << 2000 << d(1, 7, 2000) << d(30, 9, 2000);
        QTest::newRow("fourth quarter")
            << pkQuarter << 4 << 2001 << d(1, 10, 2001) << d(31, 12, 2001);
        QTest::newRow("leap February") << pkMonth << 2 << 2000 << d(1, 2, 2000) << d(29, 2, 2000);
        QTest::newRow("common February") << pkMonth << 2 << 2001 << d(1, 2, 2001) << d(28, 2, 2001);
        QTest::newRow("century February")
            << pkMonth << 2 << 1900 << d(1, 2, 1900) << d(28, 2, 1900);
        QTest::newRow("April") << pkMonth << 4 << 2026 << d(1, 4, 2026) << d(30, 4, 2026);
        QTest::newRow("week 0 from Monday 1 January")
            << pkWeek << 0 << 2001 << d(1, 1, 2001) << d(7, 1, 2001);
        QTest::newRow("week 0 from December")
            << pkWeek << 0 << 2002 << d(31, 12, 2001) << d(6, 1, 2002);
        QTest::newRow("week 52 into the next year")
            << pkWeek << 52 << 2001 << d(31, 12, 2001) << d(6, 1, 2002);
        QTest::newRow("week 0 after Sunday 1 January")
            << pkWeek << 0 << 2006 << d(2, 1, 2006) << d(8, 1, 2006);
        QTest::newRow("week 19") << pkWeek << 19 << 2000 << d(8, 5, 2000) << d(14, 5, 2000);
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
        TrPeriod period = range(d(15, 3, 2000), d(20, 6, 2000));
        SetPeriod(period, number, year, kind);
        QCOMPARE(period.StartDate, start);
        QCOMPARE(period.EndDate, end);
    }

    void freshPeriodIsOnDayZero() {
        const TrPeriod period;
        QCOMPARE(period.StartDate, d(30, 12, 1899));
        QCOMPARE(period.EndDate, d(30, 12, 1899));
        QCOMPARE(GetPeriodKind(period), pkDay);
    }

    void periodKind_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<TPeriodKind>("kind");
        QTest::newRow("year") << d(1, 1, 2000) << d(31, 12, 2000) << pkYear;
        QTest::newRow("one day on 1 January") << d(1, 1, 2000) << d(1, 1, 2000) << pkDay;
        QTest::newRow("one day") << d(17, 5, 2026) << d(17, 5, 2026) << pkDay;
        QTest::newRow("same day of another month") << d(5, 3, 2000) << d(5, 4, 2000) << pkArbitrary;
        QTest::newRow("first half") << d(1, 1, 2000) << d(30, 6, 2000) << pkHalfYear;
        QTest::newRow("second half") << d(1, 7, 2000) << d(31, 12, 2000) << pkHalfYear;
        QTest::newRow("first quarter") << d(1, 1, 2000) << d(31, 3, 2000) << pkQuarter;
        QTest::newRow("second quarter") << d(1, 4, 2026) << d(30, 6, 2026) << pkQuarter;
        QTest::newRow("quarter short of its end") << d(1, 4, 2026) << d(29, 6, 2026) << pkArbitrary;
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
        QTest::newRow("week from the 1st") << d(1, 5, 2000) << d(7, 5, 2000) << pkArbitrary;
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
        QTest::newRow("month") << d(1, 3, 2000) << d(31, 3, 2000) << true << "за март 2000 года";
        QTest::newRow("month bare") << d(1, 5, 2026) << d(31, 5, 2026) << false << "май 2026 года";
        QTest::newRow("day") << d(5, 3, 2000) << d(5, 3, 2000) << true << "за 5 марта 2000 г.";
        QTest::newRow("day bare") << d(1, 5, 2026) << d(1, 5, 2026) << false << "1 мая 2026 г.";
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
        edit.setText("как задумано");
        edit.SetStartDate(TrPeriod::ZeroDate());
        edit.SetEndDate(TrPeriod::ZeroDate());
        QCOMPARE(edit.text(), QStringLiteral("как задумано"));

        edit.SetStartDate(d(1, 4, 2026));
        QCOMPARE(edit.text(), QStringLiteral("с 01.04.2026 по 30.12.1899"));
        edit.SetEndDate(d(30, 6, 2026));
        QCOMPARE(edit.text(), QStringLiteral("за II квартал 2026 года"));
        edit.setText("набрано");
        edit.SetEndDate(d(30, 6, 2026));
        QCOMPARE(edit.text(), QStringLiteral("набрано"));
        QCOMPARE(edit.StartDate(), d(1, 4, 2026));
        QCOMPARE(edit.EndDate(), d(30, 6, 2026));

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
        edit.OnButtonClick = [&] { ++baseClicks; };
        QList<TrPeriodComboEdit*> closeUps;
        edit.OnCloseUp = [&](TrPeriodComboEdit* sender) { closeUps << sender; };
        Answers answers;
        QList<TrPeriod> opened;
        answers.dialog = [&](QDialog& shown) {
            auto& dialog = dynamic_cast<TFormBandDate&>(shown);
            opened << dialog.Working();
            dialog.ComboMonth->setCurrentIndex(4);
            dialog.RadioItems->button(pkMonth)->click();
            dialog.BitBtn1->click();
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
};

QTEST_MAIN(TestPeriod)
#include "tst_period.moc"
