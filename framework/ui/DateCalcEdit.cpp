/*
 * Gives edit boxes their pop-up helpers: a date box with a month calendar, a money box, and a
 * money box with a calculator. Amounts are computed as whole units at a fixed number of decimals
 * by the ExactAmount functions, which throw EConvertError on unreadable input, overflow or
 * division by zero. The boxes hold no separate value: reading one parses its text, and a dialog's
 * result is written back as text and followed by TextAccepted. Both dialogs run through
 * DialogSeam::ExecModal, and their result is used only when that returns Accepted. Focus decides
 * whether an amount shows plain or in the display format.
 */
#include "framework/ui/DateCalcEdit.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <limits>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Field.h"

namespace {

// The picture is built from the decimals: 4 gives "0.####", while 0 gives "0" with no point at
// all.
QString plainNumber(double value, int decimals) {
    return FormatNumber(
        decimals > 0 ? QStringLiteral("0.") + QString(decimals, '#') : QStringLiteral("0"), value);
}

}  // namespace

// --- TCalendarDialog

TCalendarDialog::TCalendarDialog(QWidget* parent, const QString& title, const QDate& date)
    : QDialog(parent), calendar_(new QCalendarWidget(this)) {
    setWindowTitle(title);
    calendar_->setObjectName(QStringLiteral("Calendar"));
    calendar_->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    calendar_->setFirstDayOfWeek(Qt::Monday);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click on a day, or Enter on it, emits activated and so counts as OK.
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addWidget(buttons);
}

// The calendar holds a selection even after Cancel, so the caller must look at the modal result
// before using this.
QDate TCalendarDialog::SelectedDate() const {
    return calendar_->selectedDate();
}

// --- TDateEdit

TDateEdit::TDateEdit(QWidget* parent) : TrCustomComboEdit(parent) {
    SetNumGlyphs(2);
    SetGlyphResource(QStringLiteral("DEDITBMP"));
}

// A null QDate means an empty box; text that is there but does not parse throws EInputError, so
// callers can tell the two apart.
QDate TDateEdit::Date() const {
    const QString t = text().trimmed();
    if (t.isEmpty()) {
        return QDate();
    }
    const QDate date = ParseDateText(t);
    if (!date.isValid()) {
        throw EInputError(QStringLiteral("Неверная дата: %1").arg(t));
    }
    return date;
}

// An invalid date clears the box, which Date() then reads back as no date.
void TDateEdit::SetDate(const QDate& date) {
    setText(date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString());
}

void TDateEdit::ButtonClick() {
    TrCustomComboEdit::ButtonClick();
    if (!CanChangeText()) {
        DialogSeam::MessageBeep(0);
        return;
    }
    QDate shown;
    try {
        shown = Date();
    } catch (const EConvertError&) {
        // An unreadable text: the calendar opens on today.
    }
    TCalendarDialog calendar(this, dialogTitle_, shown);
    if (DialogSeam::ExecModal(calendar) != QDialog::Accepted) {
        return;
    }
    // Not const, because OnAcceptDate takes it by reference and may replace the day as well as
    // refuse it. Without a handler the day is accepted as picked.
    QDate date = calendar.SelectedDate();
    bool accept = true;
    if (OnAcceptDate) {
        OnAcceptDate(date, accept);
    }
    if (accept) {
        // The text is set before TextAccepted, so whatever that call triggers already reads the
        // new date.
        SetDate(date);
        TextAccepted();
    }
    setFocus();
}

// --- ExactAmount

namespace ExactAmount {

namespace {

using Wide = __int128;

// Zero digits give 1, so Multiply and Divide then work on whole numbers without a special case.
Wide PowerOfTen(int digits) {
    Wide value = 1;
    for (int i = 0; i < digits; ++i) {
        value *= 10;
    }
    return value;
}

// n / d rounded half away from zero.
Wide DivideRounded(Wide n, Wide d) {
    // C++ division truncates toward zero, so the quotient moves one step away from zero when the
    // remainder is at least half the divisor. For 7 / 2, q is 3 and r is 1, twice 1 reaches 2, and
    // the result is 4; -7 / 2 gives -4 in the same way. The sign comes from n and d, since q
    // itself may be 0, as in -1 / 2. The divisor must not be zero.
    Wide q = n / d;
    const Wide r = n % d;
    const Wide twice = (r < 0 ? -r : r) * 2;
    if (twice >= (d < 0 ? -d : d)) {
        q += ((n < 0) != (d < 0)) ? -1 : 1;
    }
    return q;
}

// The way back from 128 to 64 bits for all four operations. The range is checked before the cast,
// which would otherwise cut off the high bits silently.
TScaledNumber Fit(Wide units, int decimals) {
    if (units > std::numeric_limits<qint64>::max() || units < std::numeric_limits<qint64>::min()) {
        throw EConvertError(QStringLiteral("Переполнение: результат слишком велик."));
    }
    return TScaledNumber{qint64(units), -decimals};
}

// Brings an operand to the common scale, so that plain integer arithmetic is right: 1.5 at 4
// decimals is 15000 units. Widening here lets sums and products of two 64-bit values be formed
// without overflow before Fit checks them.
Wide Units(const TScaledNumber& value, int decimals) {
    return value.Rescaled(-decimals).Units;
}

}  // namespace

TScaledNumber Add(const TScaledNumber& a, const TScaledNumber& b, int decimals) {
    return Fit(Units(a, decimals) + Units(b, decimals), decimals);
}

TScaledNumber Subtract(const TScaledNumber& a, const TScaledNumber& b, int decimals) {
    return Fit(Units(a, decimals) - Units(b, decimals), decimals);
}

// The product of two scaled numbers carries the scale twice, so one power of ten is divided out.
// At 4 decimals 1.5 * 2.25 is 15000 * 22500 = 337500000, and over 10000 that is 33750, or 3.375.
TScaledNumber Multiply(const TScaledNumber& a, const TScaledNumber& b, int decimals) {
    const Wide product = Units(a, decimals) * Units(b, decimals);
    return Fit(DivideRounded(product, PowerOfTen(decimals)), decimals);
}

TScaledNumber Divide(const TScaledNumber& a, const TScaledNumber& b, int decimals) {
    const Wide divisor = Units(b, decimals);
    if (divisor == 0) {
        throw EConvertError(QStringLiteral("Деление на ноль."));
    }
    // The dividend is scaled up first because dividing units by units cancels the scale. At 4
    // decimals 2 / 3 is 20000 * 10000 / 30000, which rounds to 6667, or 0.6667.
    return Fit(DivideRounded(Units(a, decimals) * PowerOfTen(decimals), divisor), decimals);
}

// A comma counts as the decimal sign and not as grouping, so "1,234" is 1.234 and "1,234.5" is
// refused for its two points. Callers whose text may hold a grouping comma must strip it first, as
// ReadText does.
TScaledNumber Parse(const QString& text, int decimals) {
    QString t = text.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(' ');
    t.replace(',', '.');
    // Digits may be missing on one side of the point but not on both: "5." and ".5" pass, while
    // "." and an empty text do not.
    static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!plain.match(t).hasMatch()) {
        throw EConvertError(QStringLiteral("Значение '%1' не является числом").arg(text.trimmed()));
    }
    try {
        return TScaledNumber::ParseRounded(t, -decimals);
    } catch (const EConvertError&) {
        // The pattern has already settled the form of the number, so a failure at this stage is
        // reported as one of size.
        throw EConvertError(QStringLiteral("Переполнение: число %1 слишком велико.").arg(text));
    }
}

bool IsExpression(const QString& text) {
    return text.trimmed().startsWith('=');
}

namespace {

// A recursive reading of the expression: sum := product {(+|-) product}, product := factor
// {(*|/) factor}, factor := (+|-) factor | number | "(" sum ")".
class Reader {
public:
    Reader(const QString& text, int decimals) : text_(text), decimals_(decimals) {}

    // Sum stops at the first character it cannot use. Anything left there, such as the last
    // bracket in "2+3)", is an error and not ignored.
    TScaledNumber Whole() {
        const TScaledNumber value = Sum();
        if (pos_ < text_.size()) {
            Fail(QStringLiteral("лишний знак «%1»").arg(text_[pos_]));
        }
        return value;
    }

private:
    [[noreturn]] void Fail(const QString& why) const {
        // Both texts go into a single arg call, so a "%2" typed by the user is not taken for a
        // placeholder.
        throw EConvertError(
            QStringLiteral("Не удалось вычислить выражение «=%1»: %2.").arg(original(), why));
    }
    QString original() const { return text_; }
    // At the end of the text this gives a null QChar, which equals no operator or bracket, so the
    // loops below stop without a length check of their own.
    QChar Peek() const { return pos_ < text_.size() ? text_[pos_] : QChar(); }

    // The loop folds from the left, so 10-2-3 is (10-2)-3 = 5. Products are read whole before each
    // sum, which gives * and / their precedence: 2+3*4 is 14.
    TScaledNumber Sum() {
        TScaledNumber value = Product();
        while (Peek() == u'+' || Peek() == u'-') {
            const QChar op = text_[pos_++];
            const TScaledNumber right = Product();
            value = op == u'+' ? Add(value, right, decimals_) : Subtract(value, right, decimals_);
        }
        return value;
    }
    // Each step is rounded to decimals_ before the next one uses it: at 4 decimals 1/3*3 is
    // 0.3333*3 = 0.9999.
    TScaledNumber Product() {
        TScaledNumber value = Factor();
        while (Peek() == u'*' || Peek() == u'/') {
            const QChar op = text_[pos_++];
            const TScaledNumber right = Factor();
            value =
                op == u'*' ? Multiply(value, right, decimals_) : Divide(value, right, decimals_);
        }
        return value;
    }
    // Signs recurse into Factor, so "2*-3" and "--5" are both valid and a sign binds tighter than
    // * or /.
    TScaledNumber Factor() {
        if (Peek() == u'-' || Peek() == u'+') {
            const bool minus = text_[pos_++] == u'-';
            const TScaledNumber value = Factor();
            // Negation is done as 0 - value so that it passes the same range check as other
            // subtractions.
            return minus ? Subtract(TScaledNumber{0, -decimals_}, value, decimals_) : value;
        }
        if (Peek() == u'(') {
            ++pos_;
            const TScaledNumber value = Sum();
            if (Peek() != u')') {
                Fail(QStringLiteral("не закрыта скобка"));
            }
            ++pos_;
            return value;
        }
        const int from = pos_;
        // Takes the whole run of digits and points as one token, so "1.2.3" is reported as one
        // unreadable number and not as a stray character after 1.2.
        while (pos_ < text_.size() &&
               (text_[pos_].isDigit() || text_[pos_] == u',' || text_[pos_] == u'.')) {
            ++pos_;
        }
        if (from == pos_) {
            Fail(pos_ < text_.size()
                     ? QStringLiteral("ожидалось число вместо «%1»").arg(text_[pos_])
                     : QStringLiteral("ожидалось число в конце"));
        }
        const QString number = text_.mid(from, pos_ - from);
        if (number.count(',') + number.count('.') > 1) {
            Fail(QStringLiteral("число «%1» не читается").arg(number));
        }
        return Parse(number, decimals_);
    }

    QString text_;
    int decimals_;
    int pos_ = 0;
};

}  // namespace

// One "=" is dropped, and the reader refuses a second one. Blanks are removed everywhere before
// reading, so "=1 200*3" is 1200*3 = 3600.
TScaledNumber Evaluate(const QString& text, int decimals) {
    QString t = text.trimmed();
    if (t.startsWith('=')) {
        t.remove(0, 1);
    }
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(' ');
    if (t.isEmpty()) {
        throw EConvertError(QStringLiteral("Не удалось вычислить выражение «=»: оно пусто."));
    }
    return Reader(t, decimals).Whole();
}

QString Text(const TScaledNumber& value) {
    QString t = value.ToString();
    if (t.contains('.')) {
        // Zeros are cut only after a point, so 12.5000 becomes 12.5 and 3.0000 becomes 3, while a
        // whole 100 keeps its zeros.
        while (t.endsWith('0')) {
            t.chop(1);
        }
        if (t.endsWith('.')) {
            t.chop(1);
        }
    }
    if (t == u"-0") {
        t = QStringLiteral("0");
    }
    // Comes last, because the trimming above looks for a point and not for the locale's separator.
    t.replace('.', QLocale().decimalPoint());
    return t;
}

}  // namespace ExactAmount

// --- TCalculatorDialog

TCalculatorDialog::TCalculatorDialog(QWidget* parent, double value)
    : TCalculatorDialog(parent, TScaledNumber::FromDouble(value, -4), 4) {}

// The start value goes to the display only; accumulator_ stays zero until an operator key is
// pressed. As startNew_ begins true, the first digit typed replaces the start value.
TCalculatorDialog::TCalculatorDialog(QWidget* parent, const TScaledNumber& value, int decimals)
    : QDialog(parent), display_(new QLineEdit(this)), decimals_(qBound(0, decimals, 9)) {
    accumulator_ = TScaledNumber{0, -decimals_};
    setWindowTitle(QStringLiteral("Калькулятор"));
    display_->setObjectName(QStringLiteral("Display"));
    display_->setReadOnly(true);
    display_->setAlignment(Qt::AlignRight);
    display_->setFocusPolicy(Qt::NoFocus);
    auto* grid = new QGridLayout(this);
    grid->addWidget(display_, 0, 0, 1, 5);
    const QString comma = QLocale().decimalPoint();
    const QStringList rows[] = {{"7", "8", "9", "/", "C"},
                                {"4", "5", "6", "*", "<"},
                                {"1", "2", "3", "-", QStringLiteral("±")},
                                {"0", comma, "=", "+", ""}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QString key = rows[r][c];
            if (key.isEmpty()) {
                continue;
            }
            // Only the label becomes an arrow; the object name and Press still use "<".
            auto* button = new QPushButton(key == u"<" ? QStringLiteral("←") : key, this);
            button->setObjectName(QStringLiteral("Key") + key);
            // Buttons that take no focus leave typed keys to the dialog's keyPressEvent after a
            // click.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
            grid->addWidget(button, r + 1, c);
        }
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 5, 0, 1, 5);
    Show(value);
}

QString TCalculatorDialog::Display() const {
    return display_->text();
}

// Text that does not parse, such as an error message in the display, counts as zero.
TScaledNumber TCalculatorDialog::Shown() const {
    try {
        return ExactAmount::Parse(display_->text(), decimals_);
    } catch (const EConvertError&) {
        return TScaledNumber{0, -decimals_};
    }
}

void TCalculatorDialog::Show(const TScaledNumber& value) {
    display_->setText(ExactAmount::Text(value.Rescaled(-decimals_)));
}

// Applies the pending operator to accumulator_ and the display. With startNew_ set no second
// operand has been typed, so the operator is dropped and the display stays: "5", "+", "=" leaves
// 5. pending_ is null on every way out, so a repeated call changes nothing.
void TCalculatorDialog::Finish() {
    if (pending_.isNull() || startNew_) {
        pending_ = QChar();
        return;
    }
    const TScaledNumber operand = Shown();
    TScaledNumber result = accumulator_;
    try {
        switch (pending_.unicode()) {
            case '+':
                result = ExactAmount::Add(accumulator_, operand, decimals_);
                break;
            case '-':
                result = ExactAmount::Subtract(accumulator_, operand, decimals_);
                break;
            case '*':
                result = ExactAmount::Multiply(accumulator_, operand, decimals_);
                break;
            case '/':
                result = ExactAmount::Divide(accumulator_, operand, decimals_);
                break;
            default:
                break;
        }
    } catch (const EConvertError& e) {
        // The value before the operation stays; the display says what went wrong.
        failed_ = true;
        pending_ = QChar();
        QString why = e.message();
        if (why.endsWith('.')) {
            why.chop(1);
        }
        // Only the part before the colon is shown, without the final full stop: an overflow reads
        // "Переполнение", and a division by zero keeps its whole text.
        display_->setText(why.section(':', 0, 0));
        return;
    }
    pending_ = QChar();
    Show(result);
}

void TCalculatorDialog::Press(const QString& key) {
    // The first key after an error brings back the value from before the failed operation and then
    // acts on it. After 8 / 0 =, pressing "+" shows 8 and starts an addition to it. This must
    // precede the reading of the display below, or the message would be edited as a number.
    if (failed_) {
        failed_ = false;
        Show(accumulator_);
        startNew_ = true;
    }
    const QString comma = QLocale().decimalPoint();
    QString text = display_->text();
    if (key.size() == 1 && key[0].isDigit()) {
        // A lone 0 is replaced and not extended, so no leading zeros build up.
        if (startNew_ || text == u"0") {
            text = key;
        } else {
            text += key;
        }
        startNew_ = false;
    } else if (key == comma || key == u"," || key == u".") {
        if (startNew_) {
            text = QStringLiteral("0") + comma;
        } else if (!text.contains(comma)) {
            text += comma;
        }
        startNew_ = false;
    } else if (key == u"+" || key == u"-" || key == u"*" || key == u"/") {
        // An operator first finishes the one before it, so the calculator works from left to
        // right: 2 + 3 * 4 = gives 20, where the expression "=2+3*4" gives 14. A second operator
        // in a row just replaces the first.
        Finish();
        if (failed_) {
            return;
        }
        accumulator_ = Shown();
        pending_ = key[0];
        startNew_ = true;
        // Returns early because text was read before Finish and would overwrite the result at the
        // end of the method.
        return;
    } else if (key == u"=") {
        Finish();
        startNew_ = true;
        return;
    } else if (key == u"C") {
        accumulator_ = TScaledNumber{0, -decimals_};
        pending_ = QChar();
        startNew_ = true;
        text = QStringLiteral("0");
    } else if (key == u"<") {
        // Only a number being typed can be rubbed out; a result or start value stays whole.
        if (!startNew_) {
            text.chop(1);
            if (text.isEmpty() || text == u"-") {
                text = QStringLiteral("0");
            }
        }
    } else if (key == QStringLiteral("±")) {
        text = text.startsWith('-') ? text.mid(1) : (text == u"0" ? text : '-' + text);
    }
    display_->setText(text);
}

double TCalculatorDialog::Value() {
    return ExactValue().ToDouble();
}

// Not a plain getter: it completes a pending operation and may set failed_. Further calls give the
// same answer until another key is pressed.
TScaledNumber TCalculatorDialog::ExactValue() {
    Finish();
    return failed_ ? accumulator_ : Shown();
}

void TCalculatorDialog::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Plain Enter computes, so closing with OK from the keyboard takes Ctrl+Enter.
            if (event->modifiers() & Qt::ControlModifier) {
                accept();
            } else {
                Press(QStringLiteral("="));
            }
            return;
        case Qt::Key_Backspace:
            Press(QStringLiteral("<"));
            return;
        case Qt::Key_Delete:
            Press(QStringLiteral("C"));
            return;
        default:
            break;
    }
    if (text.size() == 1 && (text[0].isDigit() || QStringLiteral(",.+-*/=").contains(text[0]))) {
        Press(text);
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- TCurrencyEdit

TCurrencyEdit::TCurrencyEdit(QWidget* parent) : TrCustomComboEdit(parent) {
    SetButtonWidth(0);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Inside the constructor the virtual SelfFormatting is this class's own, so the zero is
    // formatted by DisplayFormat even when a derived box overrides it.
    setText(TextOf(0));
}

void TCurrencyEdit::SetDisplayFormat(const QString& format) {
    displayFormat_ = format;
    // A focused box keeps its plain text and takes up the new format when the focus leaves.
    // Value() throws on unreadable text, so the redraw runs inside Guarded.
    if (SelfFormatting() && !hasFocus()) {
        Guarded([this] { setText(TextOf(Value())); });
    }
}

double TCurrencyEdit::Value() const {
    return ExactValue().ToDouble();
}

// Each call parses the text again. An empty text gives zero without going through the limit check.
TScaledNumber TCurrencyEdit::ExactValue() const {
    const QString t = text().trimmed();
    if (t.isEmpty()) {
        return TScaledNumber{0, -4};
    }
    return ReadText(t, 4);
}

TScaledNumber TCurrencyEdit::ReadText(const QString& text, int decimals) const {
    const QString t = text.trimmed();
    TScaledNumber value;
    if (ExactAmount::IsExpression(t)) {
        value = ExactAmount::Evaluate(t, decimals);
    } else {
        bool ok = false;
        // The check must come before the filter below, which would turn "12ab3" into 123.
        ParseNumberText(t, &ok);
        if (!ok) {
            throw EConvertError(QStringLiteral("Значение '%1' не является числом").arg(t));
        }
        QString bare = t;
        // The display format's grouping and symbols go; what is left is read digit by digit.
        bare.remove(QLocale().groupSeparator());
        bare.remove(QRegularExpression(QStringLiteral("[^0-9,.+-]")));
        value = ExactAmount::Parse(bare, decimals);
    }
    CheckLimit(value);
    return value;
}

void TCurrencyEdit::CheckLimit(const TScaledNumber& value) const {
    // The limit applies to both signs and includes its own value: with 1000, -1000 passes and
    // -1000.01 is refused.
    if (limit_.Units == 0) {
        return;
    }
    const TScaledNumber magnitude{value.Units < 0 ? -value.Units : value.Units, value.Scale};
    if (TScaledNumber::Compare(magnitude, limit_) > 0) {
        QString most = FormatNumber(QStringLiteral(",0.####"), limit_);
        throw EConvertError(
            QStringLiteral(
                "Сумма %1 вне допустимого диапазона: по модулю она не может превышать %2.")
                .arg(ExactAmount::Text(value), most));
    }
}

// The choice follows the focus at the moment of the call, so the two focus handlers can share the
// same line and get opposite results.
QString TCurrencyEdit::TextOf(double value) const {
    if (hasFocus() || !SelfFormatting()) {
        return plainNumber(value, 4);
    }
    return FormatNumber(displayFormat_, value);
}

void TCurrencyEdit::SetValue(double value) {
    setText(TextOf(value));
}

void TCurrencyEdit::keyPressEvent(QKeyEvent* event) {
    if (TypesText(*event)) {
        // One character outside the set refuses the whole key event, so no part of it is inserted.
        for (QChar c : event->text()) {
            // Expressions too: "=120*3".
            if (!(c.isDigit() || QStringLiteral("+-,.=*/() \u00A0").contains(c) ||
                  QLocale().decimalPoint() == c)) {
                DialogSeam::MessageBeep(0);
                event->accept();
                return;
            }
        }
    }
    TrCustomComboEdit::keyPressEvent(event);
}

void TCurrencyEdit::focusInEvent(QFocusEvent* event) {
    // Qt has already moved the focus when this event arrives, so TextOf gives the plain number
    // here and the formatted one in focusOutEvent.
    TrCustomComboEdit::focusInEvent(event);
    if (SelfFormatting()) {
        try {
            setText(TextOf(Value()));
        } catch (const EConvertError&) {
            // Back after a refusal: the text stays for the user to put right.
        }
    }
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* event) {
    TrCustomComboEdit::focusOutEvent(event);
    // Checked when the focus moves on inside the window, not when the window loses it.
    if (!SelfFormatting() || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason) {
        return;
    }
    try {
        setText(TextOf(Value()));
    } catch (const std::exception& e) {
        // Value() threw before setText ran, so the typed text is intact. Taking the focus back
        // leads to focusInEvent, which swallows the same EConvertError, so the error is reported
        // only here.
        setFocus();
        selectAll();
        ErrorReporting::Report(e);
    }
}

// --- TRxCalcEdit

TRxCalcEdit::TRxCalcEdit(QWidget* parent) : TCurrencyEdit(parent) {
    SetButtonWidth(21);
    SetNumGlyphs(2);
    SetGlyphResource(QStringLiteral("CEDITBMP"));
}

void TRxCalcEdit::ButtonClick() {
    TrCustomComboEdit::ButtonClick();
    if (!CanChangeText()) {
        DialogSeam::MessageBeep(0);
        return;
    }
    TScaledNumber start{0, -4};
    try {
        start = ExactValue();
    } catch (const EConvertError&) {
        // An unreadable text: the calculator starts from zero.
    }
    TCalculatorDialog calculator(this, start, 4);
    if (DialogSeam::ExecModal(calculator) != QDialog::Accepted) {
        return;
    }
    // OK may leave an operation pending, and ExactValue is what completes it. Failed() must
    // therefore be asked afterwards, or a division by zero finished by OK would go unnoticed.
    const TScaledNumber result = calculator.ExactValue();
    if (calculator.Failed()) {
        // The box keeps its value; the calculator showed what went wrong.
        setFocus();
        return;
    }
    try {
        // The result has not passed through ReadText, so the limit is checked here, before the old
        // text is replaced.
        CheckLimit(result);
    } catch (const std::exception& e) {
        ErrorReporting::Report(e);
        setFocus();
        return;
    }
    // Formats the scaled number itself and not a double, following the same focus rule as TextOf.
    setText(SelfFormatting() && !hasFocus() ? FormatNumber(DisplayFormat(), result)
                                            : ExactAmount::Text(result));
    TextAccepted();
    setFocus();
}
