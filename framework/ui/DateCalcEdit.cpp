#include "framework/ui/DateCalcEdit.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Field.h"

namespace {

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
    connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addWidget(buttons);
}

QDate TCalendarDialog::SelectedDate() const {
    return calendar_->selectedDate();
}

// --- TDateEdit

TDateEdit::TDateEdit(QWidget* parent) : TrCustomComboEdit(parent) {
    SetNumGlyphs(2);
    SetGlyphResource(QStringLiteral("DEDITBMP"));
}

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
    QDate date = calendar.SelectedDate();
    bool accept = true;
    if (OnAcceptDate) {
        OnAcceptDate(date, accept);
    }
    if (accept) {
        SetDate(date);
        TextAccepted();
    }
    setFocus();
}

// --- TCalculatorDialog

TCalculatorDialog::TCalculatorDialog(QWidget* parent, double value)
    : QDialog(parent), display_(new QLineEdit(this)) {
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
            auto* button = new QPushButton(key == u"<" ? QStringLiteral("←") : key, this);
            button->setObjectName(QStringLiteral("Key") + key);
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

double TCalculatorDialog::Shown() const {
    bool ok = false;
    const double value = ParseNumberText(display_->text(), &ok);
    return ok ? value : 0;
}

void TCalculatorDialog::Show(double value) {
    // Money keeps four decimals.
    display_->setText(plainNumber(value, 4));
}

void TCalculatorDialog::Finish() {
    if (pending_.isNull() || startNew_) {
        pending_ = QChar();
        return;
    }
    const double operand = Shown();
    double result = accumulator_;
    switch (pending_.unicode()) {
        case '+':
            result += operand;
            break;
        case '-':
            result -= operand;
            break;
        case '*':
            result *= operand;
            break;
        case '/':
            if (operand == 0) {
                failed_ = true;
                display_->setText(QStringLiteral("Деление на ноль"));
                pending_ = QChar();
                return;
            }
            result /= operand;
            break;
        default:
            break;
    }
    pending_ = QChar();
    Show(result);
}

void TCalculatorDialog::Press(const QString& key) {
    if (failed_) {
        failed_ = false;
        Show(0);
        startNew_ = true;
    }
    const QString comma = QLocale().decimalPoint();
    QString text = display_->text();
    if (key.size() == 1 && key[0].isDigit()) {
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
        Finish();
        if (failed_) {
            return;
        }
        accumulator_ = Shown();
        pending_ = key[0];
        startNew_ = true;
        return;
    } else if (key == u"=") {
        Finish();
        startNew_ = true;
        return;
    } else if (key == u"C") {
        accumulator_ = 0;
        pending_ = QChar();
        startNew_ = true;
        text = QStringLiteral("0");
    } else if (key == u"<") {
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
    Finish();
    return failed_ ? 0 : Shown();
}

void TCalculatorDialog::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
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
    setText(TextOf(0));
}

void TCurrencyEdit::SetDisplayFormat(const QString& format) {
    displayFormat_ = format;
    if (SelfFormatting() && !hasFocus()) {
        Guarded([this] { setText(TextOf(Value())); });
    }
}

double TCurrencyEdit::Value() const {
    const QString t = text().trimmed();
    if (t.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const double value = ParseNumberText(t, &ok);
    if (!ok) {
        throw EConvertError(QStringLiteral("Значение '%1' не является числом").arg(t));
    }
    return value;
}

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
        for (QChar c : event->text()) {
            if (!(c.isDigit() || c == u'+' || c == u'-' || c == u',' || c == u'.' ||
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
    double start = 0;
    try {
        start = Value();
    } catch (const EConvertError&) {
        // An unreadable text: the calculator starts from zero.
    }
    TCalculatorDialog calculator(this, start);
    if (DialogSeam::ExecModal(calculator) != QDialog::Accepted) {
        return;
    }
    SetValue(calculator.Value());
    TextAccepted();
    setFocus();
}
