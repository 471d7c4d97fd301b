#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <functional>

#include "framework/db/DBFieldControl.h"

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// The choice controls write the chosen value into the field at once (the record must be
// editing: a user's choice first puts it into editing, and is refused with a beep when it
// cannot). A choice set from code runs the same handling as a user's click (the window's
// handlers cascade on it) but never starts editing by itself: while the record is not being
// edited it only changes what the control shows. Showing the field's value runs no click
// handler.

// A check box bound to a field with the texts that stand for ticked and not ticked (each may
// list several values separated by ";", the first is the one written). Any other value shows
// not ticked, or the third state when AllowGrayed (which writes null).
class TDBCheckBox : public TDBFieldControl<QCheckBox> {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

    QString ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const QString& value);
    bool AllowGrayed() const { return isTristate(); }
    void SetAllowGrayed(bool value) { setTristate(value); }

    // The user's click, or a state set from code (setChecked, setCheckState).
    std::function<void()> OnClick;

protected:
    void DataChange() override;
    void UpdateData() override;
    void EditingChange() override {}
    void nextCheckState() override;

private:
    void StateChanged();
    QString valueChecked_;
    QString valueUnchecked_;
    bool quiet_ = false;
};

// A group of radio buttons bound to a field: Items are the captions, Values the field value of
// each (the caption itself where Values has no entry). A field value that no item has checks
// none (ItemIndex -1).
class TDBRadioGroup : public TDBFieldControl<QGroupBox> {
    Q_OBJECT
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    QStringList Values() const { return values_; }
    void SetValues(const QStringList& values);
    int Columns() const { return columns_; }
    void SetColumns(int columns);

    int ItemIndex() const { return itemIndex_; }
    // Runs the click handling, as the user's click does.
    void SetItemIndex(int index);
    // The value of the checked item, empty when none is.
    QString Value() const;
    QRadioButton* Button(int index) const { return buttons_.value(index); }

    // The user's click or SetItemIndex.
    std::function<void()> OnClick;
    // The checked item changed (also when it follows the field).
    std::function<void()> OnChange;

    // Whether a user may change the choice now (puts the record into editing).
    bool CanModify();

protected:
    void DataChange() override;
    void UpdateData() override;

private:
    void Rebuild();
    void Check(int index);
    void Chosen(int index);
    QString ValueOf(int index) const;

    QStringList items_;
    QStringList values_;
    int columns_ = 1;
    int itemIndex_ = -1;
    QList<QRadioButton*> buttons_;
    QButtonGroup* group_;
    QGridLayout* layout_;
    bool quiet_ = false;
};

// A drop-down list (no typing) bound to a field: Items are shown, Values are stored (the item
// itself where Values has no entry).
class TDBComboBox : public TDBFieldControl<QComboBox> {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    QStringList Values() const { return values_; }
    void SetValues(const QStringList& values);
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int rows) { setMaxVisibleItems(rows); }

    int ItemIndex() const { return currentIndex(); }
    // Writes the item's value when the record is being edited; runs no handler.
    void SetItemIndex(int index);
    QString Value() const;

    // The user chose an item.
    std::function<void()> OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;

private:
    void Chosen(int index);
    QString ValueOf(int index) const;

    QStringList items_;
    QStringList values_;
    bool quiet_ = false;
};

// The position of `value` among the ";"-separated alternatives of the entries (ignoring case);
// -1 when none lists it.
int IndexOfValue(const QStringList& entries, const QString& value);
