#pragma once

#include "framework/db/DBFieldControl.h"
#include "framework/ui/DateCalcEdit.h"
#include "platform/data/Field.h"

// The usual data-aware box (TDBLineControl) for the date and money boxes with a button: the
// button's work first puts the record into editing (a beep when it cannot), and what it chose
// is written with the rest of the box's text.
template <class Box>
class TDBButtonBox : public TDBLineControl<Box> {
public:
    explicit TDBButtonBox(QWidget* parent) : TDBLineControl<Box>(parent) {}

protected:
    using TDBLineControl<Box>::link_;

    bool CanChangeText() override {
        bool editing = false;
        Guarded([&] { editing = link_.Edit(); });
        return editing;
    }
    void TextAccepted() override { link_.Modified(); }
};

// A date box with a calendar button bound to a date field.
class TDBDateEdit : public TDBButtonBox<TDateEdit> {
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget* parent = nullptr) : TDBButtonBox(parent) {}
};

// A money box with a calculator button bound to a money field: the field's edit text while it
// has the focus, its display text otherwise. An expression ("=120*3") is computed exactly at the
// field's decimals and its value shown in the box when Enter is pressed in it or it is left;
// a value beyond the limit is refused before it reaches the field.
class TRxDBCalcEdit : public TDBButtonBox<TRxCalcEdit> {
    Q_OBJECT
public:
    explicit TRxDBCalcEdit(QWidget* parent = nullptr) : TDBButtonBox(parent) {}

    // Computes an expression in the box and shows its value, to be written with the box; one
    // that cannot be read or is beyond the limit raises EConvertError and the text stays.
    void ComputeExpression() {
        const QString t = this->text();
        if (!ExactAmount::IsExpression(t)) {
            return;
        }
        const TScaledNumber value = ReadText(t, Decimals());
        this->setText(ExactAmount::Text(value));
        link_.Modified();
    }

protected:
    bool SelfFormatting() const override { return false; }
    bool AcceptsChar(QChar c) const override {
        return TDBButtonBox::AcceptsChar(c) || QStringLiteral("=*/() \u00A0").contains(c);
    }
    void UpdateData() override {
        TField* field = link_.Field();
        const QString t = this->text();
        if (ExactAmount::IsExpression(t)) {
            const TScaledNumber value = ReadText(t, Decimals());
            this->setText(ExactAmount::Text(value));
            field->SetText(ExactAmount::Text(value));
            return;
        }
        if (!t.trimmed().isEmpty() && Limit().Units != 0) {
            bool ok = false;
            ParseNumberText(t, &ok);
            if (ok) {
                ReadText(t, Decimals());  // beyond the limit: refused here
            }
        }
        field->SetText(t);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !(event->modifiers() & Qt::ControlModifier) &&
            ExactAmount::IsExpression(this->text())) {
            event->accept();
            try {
                ComputeExpression();
            } catch (const std::exception& e) {
                ErrorReporting::Report(e);
            }
            return;
        }
        TDBButtonBox::keyPressEvent(event);
    }

private:
    // The field's exact decimals; four (money) for a field of doubles.
    int Decimals() const {
        const TField* field = link_.Field();
        return field && field->ExactDecimals() >= 0 ? field->ExactDecimals() : 4;
    }
};
