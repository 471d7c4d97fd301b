#pragma once

#include "framework/db/DBFieldControl.h"
#include "framework/ui/DateCalcEdit.h"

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
// has the focus, its display text otherwise.
class TRxDBCalcEdit : public TDBButtonBox<TRxCalcEdit> {
    Q_OBJECT
public:
    explicit TRxDBCalcEdit(QWidget* parent = nullptr) : TDBButtonBox(parent) {}

protected:
    bool SelfFormatting() const override { return false; }
};
