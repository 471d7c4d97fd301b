#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

#include "framework/ui/rComboEdit.h"
#include "platform/core/ScaledNumber.h"

class QCalendarWidget;
class QLineEdit;

// The calendar a date edit's button opens: a month view on the date, captioned with the edit's
// title; OK takes the chosen day.
class TCalendarDialog : public QDialog {
    Q_OBJECT
public:
    TCalendarDialog(QWidget* parent, const QString& title, const QDate& date);
    QCalendarWidget* Calendar() const { return calendar_; }
    QDate SelectedDate() const;

private:
    QCalendarWidget* calendar_;
};

// A date box with a calendar button. The text is the date in the short format; Date() reads
// it (an empty text is no date, an unreadable one raises EConvertError). The button opens the
// calendar titled DialogTitle on the box's date (today without one); a day taken there goes
// through OnAcceptDate, which may refuse it.
class TDateEdit : public TrCustomComboEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    QDate Date() const;
    void SetDate(const QDate& date);
    QString DialogTitle() const { return dialogTitle_; }
    void SetDialogTitle(const QString& title) { dialogTitle_ = title; }

    std::function<void(QDate& date, bool& accept)> OnAcceptDate;

    void ButtonClick() override;

private:
    QString dialogTitle_;
};

// Exact arithmetic of amounts at `decimals` digits after the point: sums exact, products and
// quotients rounded half away from zero. Each step raises EConvertError in Russian on overflow
// (beyond 64 bits) and on division by zero.
namespace ExactAmount {
TScaledNumber Add(const TScaledNumber& a, const TScaledNumber& b, int decimals);
TScaledNumber Subtract(const TScaledNumber& a, const TScaledNumber& b, int decimals);
TScaledNumber Multiply(const TScaledNumber& a, const TScaledNumber& b, int decimals);
TScaledNumber Divide(const TScaledNumber& a, const TScaledNumber& b, int decimals);
// A typed number: blanks and no-break blanks as grouping, a decimal comma or point; digits
// beyond the decimals round half away from zero. EConvertError when it is none.
TScaledNumber Parse(const QString& text, int decimals);
// Whether the text is an expression: it begins with "=".
bool IsExpression(const QString& text);
// The value of "=120*3": numbers, + - * /, unary signs and parentheses, computed exactly.
// EConvertError in Russian for what cannot be read or computed.
TScaledNumber Evaluate(const QString& text, int decimals);
// The plain text of a value: no grouping, the locale's decimal separator, no trailing zeros.
QString Text(const TScaledNumber& value);
}  // namespace ExactAmount

// The calculator a calculator edit's button opens. Keys: the digits, the decimal separator
// ("," or "."), "+", "-", "*", "/", "=", "C" (clear), "<" (rub out), "±" (sign). OK takes the
// result (finishing a pending operation).
class TCalculatorDialog : public QDialog {
    Q_OBJECT
public:
    TCalculatorDialog(QWidget* parent, double value);
    TCalculatorDialog(QWidget* parent, const TScaledNumber& value, int decimals = 4);

    void Press(const QString& key);
    QString Display() const;
    // The result; finishes a pending operation first. After a division by zero or an overflow
    // it is the value before the operation that failed.
    double Value();
    TScaledNumber ExactValue();
    // The last operation failed (the display says why).
    bool Failed() const { return failed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TScaledNumber Shown() const;
    void Show(const TScaledNumber& value);
    void Finish();

    QLineEdit* display_;
    int decimals_ = 4;
    TScaledNumber accumulator_;
    QChar pending_;
    bool startNew_ = true;
    bool failed_ = false;
};

// A money box: while it has the focus the plain number (no grouping), otherwise the number in
// DisplayFormat (a number picture, FormatNumber). Typing takes digits, signs and the decimal
// separator; an unreadable text is refused when the box is left (EConvertError) and the focus
// stays. Value() reads the text.
class TCurrencyEdit : public TrCustomComboEdit {
    Q_OBJECT
public:
    explicit TCurrencyEdit(QWidget* parent = nullptr);

    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);
    int DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(int places) { decimalPlaces_ = qBound(0, places, 4); }

    // Raises EConvertError "Значение '...' не является числом" for an unreadable text; an empty
    // text is 0. A text beginning with "=" is an expression, computed exactly.
    double Value() const;
    TScaledNumber ExactValue() const;
    // The largest magnitude taken (none when Units is 0); more is refused in Russian.
    TScaledNumber Limit() const { return limit_; }
    void SetLimit(const TScaledNumber& limit) { limit_ = limit; }
    // Raises EConvertError when the value's magnitude is beyond the limit.
    void CheckLimit(const TScaledNumber& value) const;
    // The value of a text at so many decimals: an expression computed, a number read digit
    // by digit; the limit checked. EConvertError in Russian when it cannot be read or is
    // beyond the limit.
    TScaledNumber ReadText(const QString& text, int decimals) const;
    void SetValue(double value);

protected:
    // Whether the box formats its own text (a data-aware box shows its field's texts instead).
    virtual bool SelfFormatting() const { return true; }
    // The text of a value: plain while focused (or not self-formatting), else by DisplayFormat.
    QString TextOf(double value) const;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString displayFormat_ = QStringLiteral(",0.00");
    int decimalPlaces_ = 2;
    TScaledNumber limit_;
};

// A money box with a calculator button.
class TRxCalcEdit : public TCurrencyEdit {
    Q_OBJECT
public:
    explicit TRxCalcEdit(QWidget* parent = nullptr);

    void ButtonClick() override;
};
