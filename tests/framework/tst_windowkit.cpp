// The window kit's labels and buttons: raised 3-D text, bevels, transparency and blinking as
// painted; the label's accelerator and focus rectangle; glyphs loaded by resource name and kind
// with the resource error for a missing name; menu items bound to speed buttons (their
// handlers, enabled state and shortcuts, and getting them back); a control's shortcut clicking
// a speed button; the edit with a button, the date box and its calendar, the money box and the
// calculator.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rComboEdit.h"
#include "framework/ui/rLabel.h"
#include "framework/ui/rSpeedButton.h"
#include "platform/core/Exceptions.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestData.h"

using namespace TestData;

Q_DECLARE_METATYPE(TMenuItemClickOption)
Q_DECLARE_METATYPE(TrCustomLabel::TBevelCut)

namespace {

const QColor kTop(255, 0, 0);
const QColor kBottom(0, 0, 255);
const QColor kText(0, 160, 0);
const QColor kBlink(200, 120, 0);
const QColor kLight(255, 255, 255);
const QColor kDark(0, 0, 0);
const QColor kWindow(192, 192, 192);

// A label with solid colours everywhere, so that its pixels can be told apart.
void plainColours(TrCustomLabel& label) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::Light, kLight);
    palette.setColor(QPalette::Dark, kDark);
    palette.setColor(QPalette::Window, kWindow);
    label.setPalette(palette);
    label.SetColor(kWindow);
    QFont font = label.font();
    font.setPixelSize(28);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    label.SetFontColor(kText);
    label.SetRaisedColors(kTop, kBottom);
    label.SetRaisedDistances(2, 2);
}

// The label painted over a magenta ground.
QImage painted(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 255));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The first and last rows holding a pixel of the colour; -1 when none does.
std::pair<int, int> rowsOf(const QImage& image, const QColor& colour) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                if (first < 0) {
                    first = y;
                }
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

bool has(const QImage& image, const QColor& colour) {
    return rowsOf(image, colour).first >= 0;
}

// What an operation raised: "<class>: <message>", or "(no error)".
QString raised(const std::function<void()>& work) {
    const Failure failure = FailureOf(work);
    return failure.className == u"(no error)" ? failure.className
                                              : failure.className + ": " + failure.message;
}

}  // namespace

class TestWindowKit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DemoData::LoadPictures();
    }

    // The raised copies: the top one above-left, the bottom one below-right of the text in
    // its own colour; without 3-D text neither; disabled: grey text and no colours.
    // The real box with «Почему?»: its button gives IDWHY, Escape still the last of the
    // others (No).
    void whyButton_data() {
        QTest::addColumn<QString>("pressed");  // a button's text, or empty for Escape
        QTest::addColumn<int>("result");
        QTest::newRow("why") << "&Почему?" << int(IDWHY);
        QTest::newRow("yes") << "&Да" << int(IDYES);
        QTest::newRow("escape") << "" << int(IDNO);
    }
    void whyButton() {
        QFETCH(QString, pressed);
        QFETCH(int, result);
        QStringList texts;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                texts << button->text();
                if (button->text() == pressed) {
                    chosen = button;
                }
            }
            if (chosen) {
                chosen->click();
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        QCOMPARE(DialogSeam::MessageBox("Вопрос?", "Заголовок",
                                        MB_YESNO | MB_ICONWARNING | MB_WHYBUTTON),
                 result);
        texts.sort();
        QCOMPARE(texts, QStringList({"&Да", "&Нет", "&Почему?"}));
    }

    void raisedText() {
        TrLabel label;
        QCOMPARE(label.size(), QSize(65, 17));
        plainColours(label);
        label.SetCaption("ЖШ");
        QVERIFY(label.width() > 65 || label.height() > 17);  // sized to the text
        QImage image = painted(label);
        const auto top = rowsOf(image, kTop);
        const auto text = rowsOf(image, kText);
        const auto bottom = rowsOf(image, kBottom);
        QVERIFY(top.first >= 0 && text.first >= 0 && bottom.first >= 0);
        QCOMPARE(text.first - top.first, 2);
        QCOMPARE(bottom.second - text.second, 2);
        QCOMPARE(image.pixelColor(0, 0), kWindow);
        label.SetText3D(false);
        image = painted(label);
        QVERIFY(has(image, kText) && !has(image, kTop) && !has(image, kBottom));
        label.SetText3D(true);
        label.setEnabled(false);
        image = painted(label);
        QVERIFY(!has(image, kText) && !has(image, kTop));
        QVERIFY(has(image, kLight));  // the highlight copy under the grey text
        label.setEnabled(true);
        label.SetTransparent(true);
        image = painted(label);
        QCOMPARE(image.pixelColor(0, 0), QColor(255, 0, 255));
        QVERIFY(has(image, kText));
    }

    // Bevels: a raised one is light at the top left and dark at the bottom right, a lowered
    // one the other way round; the inner one lies inside the border width.
    void bevels_data() {
        QTest::addColumn<TrCustomLabel::TBevelCut>("outer");
        QTest::addColumn<TrCustomLabel::TBevelCut>("inner");
        QTest::addColumn<int>("bevelWidth");
        QTest::addColumn<int>("border");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        using B = TrCustomLabel;
        QTest::newRow("raised, top left")
            << B::bvRaised << B::bvNone << 1 << 0 << QPoint(0, 0) << kLight;
        QTest::newRow("raised, bottom right")
            << B::bvRaised << B::bvNone << 1 << 0 << QPoint(-1, -1) << kDark;
        QTest::newRow("lowered, top left")
            << B::bvLowered << B::bvNone << 1 << 0 << QPoint(0, 0) << kDark;
        QTest::newRow("two wide") << B::bvRaised << B::bvNone << 2 << 0 << QPoint(1, 1) << kLight;
        QTest::newRow("one wide, inside")
            << B::bvRaised << B::bvNone << 1 << 0 << QPoint(1, 1) << kWindow;
        QTest::newRow("inner inside the border")
            << B::bvRaised << B::bvLowered << 1 << 3 << QPoint(4, 4) << kDark;
        QTest::newRow("the border itself")
            << B::bvRaised << B::bvLowered << 1 << 3 << QPoint(2, 2) << kWindow;
        QTest::newRow("space: no lines")
            << B::bvSpace << B::bvNone << 1 << 0 << QPoint(0, 0) << kWindow;
        QTest::newRow("none") << B::bvNone << B::bvNone << 1 << 0 << QPoint(0, 0) << kWindow;
    }

    void bevels() {
        QFETCH(TrCustomLabel::TBevelCut, outer);
        QFETCH(TrCustomLabel::TBevelCut, inner);
        QFETCH(int, bevelWidth);
        QFETCH(int, border);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        TrLabel label;
        plainColours(label);
        label.SetAutoSize(false);
        label.resize(120, 60);
        label.SetBevelOuter(outer);
        label.SetBevelInner(inner);
        label.SetBevelWidth(bevelWidth);
        label.SetBorderWidth(border);
        label.SetCaption("Ж");
        const QImage image = painted(label);
        const QPoint p(at.x() < 0 ? label.width() + at.x() : at.x(),
                       at.y() < 0 ? label.height() + at.y() : at.y());
        QCOMPARE(image.pixelColor(p), colour);
    }

    // Blinking flips the phase on a timer, starting "off"; the "on" phase draws in the blink
    // colours (and, transparent, without the ground); a disabled label does not flip; off
    // again, the timer is gone.
    void blinking() {
        TrLabel label;
        plainColours(label);
        label.SetCaption("ЖШ");
        label.SetBlinkColors(kBlink, kBottom, kTop);
        label.SetBlinkSpeed(40);
        QVERIFY(!label.Blink());
        label.SetBlink(true);
        QVERIFY(label.Blink());
        QVERIFY(!label.BlinkOn());
        QVERIFY(!has(painted(label), kBlink));
        QTRY_VERIFY_WITH_TIMEOUT(label.BlinkOn(), 5000);
        const QImage on = painted(label);
        QVERIFY(has(on, kBlink) && !has(on, kText));
        QVERIFY(rowsOf(on, kBottom).first < rowsOf(on, kBlink).first);  // the colours swap
        QCOMPARE(on.pixelColor(0, 0), QColor(255, 0, 255));
        label.SetBlinkTransparent(false);
        QCOMPARE(painted(label).pixelColor(0, 0), kWindow);
        QTRY_VERIFY_WITH_TIMEOUT(!label.BlinkOn(), 5000);
        label.setEnabled(false);
        QTest::qWait(200);
        QVERIFY(!label.BlinkOn());
        label.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(label.BlinkOn(), 5000);
        label.SetBlink(false);
        QVERIFY(!label.Blink());
        QVERIFY(!label.BlinkOn());
        QVERIFY(has(painted(label), kText));
    }

    // The accelerator of the caption gives the focus to the focus control, and a focus
    // rectangle is drawn around the caption while that control has it; without showing the
    // accelerator the "&" is text.
    void accelerator() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* label = new TrLabel(&window);
        auto* first = new QLineEdit(&window);
        auto* number = new QLineEdit(&window);
        layout->addWidget(label);
        layout->addWidget(first);
        layout->addWidget(number);
        label->SetCaption("&Номер:");
        label->SetFocusControl(number);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QTest::sendKeyEvent(QTest::Click, first, Qt::Key(QChar(u'Н').unicode()), "н",
                            Qt::AltModifier);
        QVERIFY(number->hasFocus());
        const QSize shown = label->sizeHint();
        label->SetShowAccelChar(false);
        QVERIFY(label->sizeHint().width() > shown.width());
    }

    // Glyphs come by name and kind from the resource modules; a name no module holds fails
    // with the resource error, for every control that takes glyphs.
    void glyphs() {
        TrBitBtn ok;
        ok.SetNumGlyphs(2);
        ok.SetGlyphResource("BBOK");
        QCOMPARE(ok.Glyph().size(), QSize(32, 16));
        QCOMPARE(ok.iconSize(), QSize(16, 16));
        QVERIFY(!ok.icon().isNull());
        ok.SetGlyphResKind(rkNone);
        QVERIFY(ok.Glyph().isNull());
        QVERIFY(ok.icon().isNull());
        TrSpeedButton refresh;
        QVERIFY(refresh.Flat());
        refresh.SetGlyphResKind(rkIcon);
        refresh.SetGlyphResource("R_ACCOUNT");
        QCOMPARE(refresh.Glyph().size(), QSize(32, 32));
        TrComboEdit period;
        period.SetNumGlyphs(2);
        period.SetGlyphResource(" PERIOD_BTN ");
        QCOMPARE(period.Glyph().size(), QSize(32, 16));
        period.SetGlyphResource("  ");
        QVERIFY(period.Glyph().isNull());
        QCOMPARE(period.Button()->text(), QString("…"));

        const QString missing = "EResNotFound: Ресурс NO_SUCH_GLYPH не найден";
        QCOMPARE(raised([] {
                     TrBitBtn b;
                     b.SetGlyphResource("NO_SUCH_GLYPH");
                 }),
                 missing);
        QCOMPARE(raised([] {
                     TrSpeedButton b;
                     b.SetGlyphResource("NO_SUCH_GLYPH");
                 }),
                 missing);
        QCOMPARE(raised([] {
                     TrComboEdit e;
                     e.SetGlyphResource("NO_SUCH_GLYPH");
                 }),
                 missing);
        // The kind matters: a bitmap is no icon.
        QCOMPARE(raised([] {
                     TrBitBtn b;
                     b.SetGlyphResKind(rkIcon);
                     b.SetGlyphResource("BBOK");
                 }),
                 QString("EResNotFound: Ресурс BBOK не найден"));
    }

    // A bound item runs the button's click instead of its own handler (or besides it, before
    // or after), follows the button's enabled state and gets MenuShortCut when it has no
    // shortcut; unbinding gives all of it back.
    void menuItemBinding_data() {
        QTest::addColumn<TMenuItemClickOption>("option");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("none") << micoNone << QStringList{"button"};
        QTest::newRow("before") << micoBefore << QStringList{"item", "button"};
        QTest::newRow("after") << micoAfter << QStringList{"button", "item"};
    }

    void menuItemBinding() {
        QFETCH(TMenuItemClickOption, option);
        QFETCH(QStringList, order);
        QStringList log;
        TMenuItem item("&Обновить");
        item.OnClick = [&] { log << "item"; };
        item.setEnabled(true);
        TMenuItem popupItem("О&бновить");
        popupItem.OnClick = [&] { log << "popup"; };
        popupItem.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        {
            TrSpeedButton button;
            button.OnClick = [&] { log << "button"; };
            button.SetMenuCallOption(option);
            button.SetMenuShortCut(QKeySequence(Qt::Key_F5));
            button.SetMenuItem(&item);
            button.SetPopupMenuItem(&popupItem);
            QCOMPARE(item.shortcut(), QKeySequence(Qt::Key_F5));
            QCOMPARE(popupItem.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));  // its own
            item.trigger();
            QCOMPARE(log, order);
            log.clear();
            popupItem.trigger();
            QCOMPARE(log, QStringList(order).replaceInStrings("item", "popup"));
            log.clear();
            button.setEnabled(false);
            QVERIFY(!item.isEnabled() && !popupItem.isEnabled());
            button.setEnabled(true);
            QVERIFY(item.isEnabled());
            button.SetMenuShortCut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
            QCOMPARE(item.shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
            button.SetMenuItem(nullptr);
            QCOMPARE(button.MenuItem(), nullptr);
            QVERIFY(item.shortcut().isEmpty());
            item.trigger();
            QCOMPARE(log, QStringList{"item"});
            log.clear();
            button.setEnabled(false);
            QVERIFY(item.isEnabled());  // no longer follows
        }
        // The button is gone: the pop-up item has its own handler and state back.
        QVERIFY(popupItem.isEnabled());
        QCOMPARE(popupItem.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        popupItem.trigger();
        QCOMPARE(log, QStringList{"popup"});
    }

    // An item that goes away first is forgotten; a failing handler reaches the error handler.
    void menuItemGoesAway() {
        ScreenLog screen;
        TrSpeedButton button;
        button.OnClick = [] { throw EConvertError("Нет связи с базой данных"); };
        {
            TMenuItem item("&Печать");
            item.setEnabled(false);
            button.SetMenuItem(&item);
            QVERIFY(item.isEnabled());
            item.trigger();
            QCOMPARE(screen.errors, QStringList{"Нет связи с базой данных"});
        }
        QCOMPARE(button.MenuItem(), nullptr);
        button.setEnabled(false);
        button.setEnabled(true);
        button.click();
        QCOMPARE(screen.errors.size(), 2);
    }

    // The control's shortcut clicks the enabled button after the control handled the key;
    // another control given instead no longer does.
    void controlShortCut() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        auto* other = new QLineEdit(&window);
        auto* button = new TrSpeedButton(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(button);
        QStringList clicks;
        button->OnClick = [&] { clicks << edit->text(); };
        button->SetControlShortCut(QKeySequence(Qt::Key_A));
        button->SetControlFocused(edit);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClick(edit, 'b');
        QVERIFY(clicks.isEmpty());
        QTest::keyClick(edit, 'a');
        QCOMPARE(clicks, QStringList{"ba"});  // the box had the key first
        button->setEnabled(false);
        QTest::keyClick(edit, 'a');
        QCOMPARE(clicks.size(), 1);
        button->setEnabled(true);
        button->SetControlFocused(other);
        QTest::keyClick(edit, 'a');
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(edit->text(), QString("baaa"));
        other->setFocus();
        QTest::keyClick(other, 'a');
        QCOMPARE(clicks.size(), 2);
    }

    // The edit with a button: the button and Alt+Down run its work; without direct input the
    // text cannot be typed; a zero-wide button is hidden.
    void comboEdit() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new TrComboEdit(&window);
        layout->addWidget(edit);
        int clicks = 0;
        edit->OnButtonClick = [&] { ++clicks; };
        edit->SetButtonHint("Выбор периода|Выбор периода отчета");
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(edit->Button()->toolTip(), QString("Выбор периода"));
        QVERIFY(edit->Button()->isVisible());
        QVERIFY(edit->Button()->geometry().right() < edit->width());
        edit->Button()->click();
        QCOMPARE(clicks, 1);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(clicks, 2);
        QTest::keyClick(edit, 'x');
        QCOMPARE(edit->text(), QString("x"));
        edit->SetDirectInput(false);
        QTest::keyClick(edit, 'y');
        QCOMPARE(edit->text(), QString("x"));
        edit->Button()->click();
        QCOMPARE(clicks, 3);
        edit->SetButtonWidth(0);
        QVERIFY(!edit->Button()->isVisible());
    }

    // The date box reads its text; the calendar opens on it, and a day taken there goes
    // through OnAcceptDate.
    void dateEdit() {
        TDateEdit edit;
        QVERIFY(!edit.Glyph().isNull());
        QVERIFY(!edit.Date().isValid());
        edit.SetDate(QDate(2026, 5, 15));
        QCOMPARE(edit.text(), QString("15.05.2026"));
        QCOMPARE(edit.Date(), QDate(2026, 5, 15));
        edit.setText("31.02.2026");
        QCOMPARE(raised([&] { edit.Date(); }), QString("EInputError: Неверная дата: 31.02.2026"));
        edit.setText("1.6.2026");
        QCOMPARE(edit.Date(), QDate(2026, 6, 1));
        edit.SetDialogTitle("Выбор даты");
        QDate offered;
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* calendar = dialog.findChild<QCalendarWidget*>("Calendar");
            offered = calendar->selectedDate();
            calendar->setSelectedDate(QDate(2026, 6, 20));
            return dialog.windowTitle() == u"Выбор даты" ? int(mrOk) : int(mrCancel);
        });
        bool accept = false;
        edit.OnAcceptDate = [&](QDate& date, bool& ok) {
            QCOMPARE(date, QDate(2026, 6, 20));
            ok = accept;
        };
        edit.ButtonClick();
        QCOMPARE(offered, QDate(2026, 6, 1));
        QCOMPARE(edit.Date(), QDate(2026, 6, 1));  // refused
        accept = true;
        edit.ButtonClick();
        DialogSeam::SetModalResponder({});
        QCOMPARE(edit.Date(), QDate(2026, 6, 20));
    }

    // The calculator: keys in, the display and the result out.
    void calculator_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("value");
        QTest::newRow("sum") << QStringList{"1", "2", "+", "3", "="} << "15" << 15.0;
        QTest::newRow("chain") << QStringList{"2", "+", "3", "*", "4", "="} << "20" << 20.0;
        QTest::newRow("fraction") << QStringList{"1", ",", "5", "*", "3"} << "3" << 4.5;
        QTest::newRow("one comma only") << QStringList{"0", ",", ",", "2", "5"} << "0,25" << 0.25;
        QTest::newRow("four decimals") << QStringList{"1", "/", "3", "="} << "0,3333" << 0.3333;
        QTest::newRow("sign") << QStringList{"5", QStringLiteral("±")} << "-5" << -5.0;
        QTest::newRow("rub out") << QStringList{"4", "2", "<"} << "4" << 4.0;
        QTest::newRow("clear") << QStringList{"4", "+", "2", "C"} << "0" << 0.0;
        QTest::newRow("division by zero")
            << QStringList{"7", "/", "0", "="} << "Деление на ноль" << 7.0;
        QTest::newRow("after an error") << QStringList{"7", "/", "0", "=", "8"} << "8" << 8.0;
    }

    void calculator() {
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        QFETCH(double, value);
        TCalculatorDialog calculator(nullptr, 0);
        QCOMPARE(calculator.Display(), QString("0"));
        for (const QString& key : keys) {
            calculator.Press(key);
        }
        QCOMPARE(calculator.Display(), display);
        QCOMPARE(calculator.Value(), value);
    }

    // The calculator counts exactly at four decimals: sums exact, products and quotients
    // rounded half away from zero; an overflow keeps the value before it and says so.
    void calculatorIsExact_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<qint64>("units");
        QTest::newRow("tenths") << QStringList{"0", ",", "1", "+", "0", ",", "2", "="} << "0,3"
                                << qint64(3000);
        // Seventeen digits: more than a double holds.
        QStringList large(13, QStringLiteral("9"));
        large << ","
              << "9"
              << "9"
              << "9"
              << "9"
              << "+"
              << "0"
              << ","
              << "0"
              << "0"
              << "0"
              << "1"
              << "=";
        QTest::newRow("beyond a double") << large << "10000000000000" << qint64(100000000000000000);
        QTest::newRow("third times three")
            << QStringList{"1", "/", "3", "*", "3", "="} << "0,9999" << qint64(9999);
        QTest::newRow("half up") << QStringList{"0", ",", "0", "0", "0", "1",
                                                "*", "0", ",", "5", "="}
                                 << "0,0001" << qint64(1);
        QTest::newRow("half down below zero")
            << QStringList{"0", ",", "0", "0", "0", "1", QStringLiteral("±"),
                           "*", "0", ",", "5", "="}
            << "-0,0001" << qint64(-1);
        QTest::newRow("overflow") << QStringList{"9", "9", "9", "9", "9", "9", "9", "9", "9", "*",
                                                 "9", "9", "9", "9", "9", "9", "9", "9", "9", "="}
                                  << "Переполнение" << qint64(9999999990000);
    }
    void calculatorIsExact() {
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        QFETCH(qint64, units);
        TCalculatorDialog calculator(nullptr, TScaledNumber::Currency(0));
        for (const QString& key : keys) {
            calculator.Press(key);
        }
        QCOMPARE(calculator.Display(), display);
        QCOMPARE(calculator.ExactValue(), TScaledNumber::Currency(units));
        QCOMPARE(calculator.Failed(), display == u"Переполнение");
    }

    // Typed expressions: computed exactly, refused in Russian when they cannot be read.
    void expressions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("units");  // -1: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("product") << "=120*3" << qint64(3600000) << "";
        QTest::newRow("precedence") << "=1+2*3" << qint64(70000) << "";
        QTest::newRow("parentheses") << "=(1+2)*3" << qint64(90000) << "";
        QTest::newRow("unary minus") << "=-2*-3" << qint64(60000) << "";
        QTest::newRow("grouped and point") << "= 1 000.5 / 2" << qint64(5002500) << "";
        QTest::newRow("dangling operator")
            << "=12*" << qint64(-1)
            << "Не удалось вычислить выражение «=12*»: ожидалось число в конце.";
        QTest::newRow("open parenthesis")
            << "=(1+2" << qint64(-1)
            << "Не удалось вычислить выражение «=(1+2»: не закрыта скобка.";
        QTest::newRow("letters")
            << "=2*x" << qint64(-1)
            << "Не удалось вычислить выражение «=2*x»: ожидалось число вместо «x».";
        QTest::newRow("division by zero") << "=1/0" << qint64(-1) << "Деление на ноль.";
        QTest::newRow("two separators")
            << "=1,2.3" << qint64(-1)
            << "Не удалось вычислить выражение «=1,2.3»: число «1,2.3» не читается.";
    }
    void expressions() {
        QFETCH(QString, text);
        QFETCH(qint64, units);
        QFETCH(QString, error);
        try {
            const TScaledNumber value = ExactAmount::Evaluate(text, 4);
            QCOMPARE(value, TScaledNumber::Currency(units));
        } catch (const EConvertError& e) {
            QCOMPARE(e.message(), error);
            QCOMPARE(units, qint64(-1));
        }
    }

    // The money box shows its display format unless focused; typing takes only what a number
    // has; an unreadable text is refused on leaving and the focus stays.
    void currencyEdit() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* sum = new TCurrencyEdit(&window);
        auto* away = new QLineEdit(&window);
        layout->addWidget(sum);
        layout->addWidget(away);
        sum->SetDisplayFormat(" ,0.##;- ,0.##");
        const QString group = QLocale().groupSeparator();
        QCOMPARE(sum->text(), QString(" 0"));
        sum->SetValue(1234.5);
        QCOMPARE(sum->text(), " 1" + group + "234,5");
        sum->SetValue(-1234567.25);
        QCOMPARE(sum->text(), "- 1" + group + "234" + group + "567,25");
        QCOMPARE(sum->Value(), -1234567.25);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ScreenLog screen;
        sum->setFocus();
        QCOMPARE(sum->text(), QString("-1234567,25"));
        sum->selectAll();
        TypeText(sum, "12р3,5");
        QCOMPARE(sum->text(), QString("123,5"));
        QCOMPARE(screen.beeps.size(), 1);
        away->setFocus();
        QCOMPARE(sum->text(), QString(" 123,5"));
        QCOMPARE(sum->Value(), 123.5);
        sum->setFocus();
        sum->selectAll();
        TypeText(sum, "1,2,3");
        away->setFocus();
        QCOMPARE(screen.errors, QStringList{"Значение '1,2,3' не является числом"});
        QVERIFY(sum->hasFocus());
        // The calculator box starts from the box's value.
        TRxCalcEdit calc;
        calc.SetValue(40);
        double started = -1;
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* calculator = qobject_cast<TCalculatorDialog*>(&dialog);
            started = calculator->Value();
            calculator->Press("*");
            calculator->Press("2");
            return int(mrOk);
        });
        calc.ButtonClick();
        DialogSeam::SetModalResponder({});
        QCOMPARE(started, 40.0);
        QCOMPARE(calc.Value(), 80.0);
    }
};

QTEST_MAIN(TestWindowKit)
#include "tst_windowkit.moc"
