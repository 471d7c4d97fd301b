/*
 * Binds a check box, a radio group and a drop-down list to a data-set field. A user's choice first
 * puts the record into editing, then WriteNow marks the link modified and has it update the
 * record, with UpdateData turning the control's state into field text. In the other direction
 * DataChange reads the field and shows the matching state. The flag quiet_ keeps the two paths
 * apart: while it is set, the Qt signals raised by the control's own changes are ignored, so
 * showing a value does not write it back.
 */
#include "framework/db/DBChoice.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QScopedValueRollback>

// The first matching entry wins: with entries "1;Y" and "0;N", the value "n" gives 1. An empty
// entry splits into one empty alternative, so it matches an empty value.
int IndexOfValue(const QStringList& entries, const QString& value) {
    for (int i = 0; i < entries.size(); ++i) {
        for (const QString& alternative : entries[i].split(';')) {
            if (alternative.compare(value, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
    }
    return -1;
}

namespace {

// Puts the record into editing for a user's change; a beep when it cannot be.
bool StartEditing(TFieldDataLink& link) {
    // Starts as false so that an Edit that fails before giving a result counts as a refusal.
    bool editing = false;
    Guarded([&] { editing = link.Edit(); });
    if (!editing) {
        DialogSeam::MessageBeep(0);
    }
    return editing;
}

// The value an item stands for: its entry in Values, else its caption.
QString choiceValue(const QStringList& items, const QStringList& values, int index) {
    // QStringList::value gives an empty string past the end, so Values may be shorter than Items:
    // items "Open", "Closed" with the single value "O" stand for "O" and "Closed".
    const QString value = values.value(index);
    return value.isEmpty() ? items.value(index) : value;
}

// The item whose value the field holds; -1 for an empty field or a value no item has.
int choiceIndex(const QStringList& items, const QStringList& values, const TField* field) {
    // Unlike IndexOfValue, the comparison here is case-sensitive and does not split at ";". With
    // duplicate values the first item is the one shown.
    if (!field || field->IsNull()) {
        return -1;
    }
    const QString text = field->Text();
    for (int i = 0; i < items.size(); ++i) {
        if (choiceValue(items, values, i) == text) {
            return i;
        }
    }
    return -1;
}

// Writes the control's value into the field now, when the record is being edited.
void WriteNow(TFieldDataLink& link) {
    if (link.Editing()) {
        link.Modified();
        link.UpdateRecord();
    }
}

}  // namespace

// --- TDBCheckBox

TDBCheckBox::TDBCheckBox(QWidget* parent)
    : TDBFieldControl(parent),
      // The ledger's flags.
      valueChecked_(QStringLiteral("1")),
      valueUnchecked_(QStringLiteral("0")) {
    // Fires for clicks and for states set from code alike; StateChanged drops those made under
    // quiet_.
    connect(this, &QCheckBox::stateChanged, this, [this] { StateChanged(); });
}

void TDBCheckBox::SetValueChecked(const QString& value) {
    valueChecked_ = value;
    DataChange();
}

void TDBCheckBox::SetValueUnchecked(const QString& value) {
    valueUnchecked_ = value;
    DataChange();
}

// The ticked texts are tried first, so a text listed on both sides shows ticked. With "1;Y" and
// "0;N", "y" ticks the box and "7" gives the third state if tristate is on, else unticked. Without
// a field the box is unticked even when tristate.
void TDBCheckBox::DataChange() {
    Qt::CheckState state = Qt::Unchecked;
    const TField* field = link_.Field();
    if (field && !field->IsNull()) {
        const QString text = field->Text();
        if (IndexOfValue({valueChecked_}, text) == 0) {
            state = Qt::Checked;
        } else if (IndexOfValue({valueUnchecked_}, text) != 0 && isTristate()) {
            state = Qt::PartiallyChecked;
        }
    } else if (field && isTristate()) {
        state = Qt::PartiallyChecked;
    }
    QScopedValueRollback guard(quiet_, true);
    setCheckState(state);
}

void TDBCheckBox::UpdateData() {
    TField* field = link_.Field();
    switch (checkState()) {
        case Qt::Checked:
            // Only the first alternative is written: "1;Y" stores "1".
            field->SetText(valueChecked_.section(';', 0, 0));
            break;
        case Qt::Unchecked:
            field->SetText(valueUnchecked_.section(';', 0, 0));
            break;
        case Qt::PartiallyChecked:
            field->Clear();
            break;
    }
}

// Editing must start before the state moves on, because starting it can show the field's value
// again and would undo the toggle. When refused, the state stays and no signal follows.
void TDBCheckBox::nextCheckState() {
    if (StartEditing(link_)) {
        QCheckBox::nextCheckState();
    }
}

void TDBCheckBox::StateChanged() {
    if (quiet_) {
        return;
    }
    Guarded([this] {
        // Written before OnClick so that the handler finds the new value in the field.
        WriteNow(link_);
        if (OnClick) {
            OnClick();
        }
    });
}

// --- TDBRadioGroup

namespace {

// A radio button of the group: a user's click first asks the group whether it may change.
class TGroupButton : public QRadioButton {
public:
    TGroupButton(const QString& text, TDBRadioGroup* group)
        : QRadioButton(text, group), group_(group) {}

protected:
    void nextCheckState() override {
        if (group_->CanModify()) {
            QRadioButton::nextCheckState();
        }
    }

private:
    TDBRadioGroup* group_;
};

}  // namespace

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : TDBFieldControl(parent), group_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
    // A change of choice toggles two buttons, the old one off and the new one on; reacting to the
    // checked one alone runs Chosen once.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !quiet_) {
            Chosen(id);
        }
    });
}

void TDBRadioGroup::SetItems(const QStringList& items) {
    items_ = items;
    Rebuild();
}

void TDBRadioGroup::SetValues(const QStringList& values) {
    values_ = values;
    DataChange();
}

void TDBRadioGroup::SetColumns(int columns) {
    // At least one column, since Rebuild divides by this number.
    columns_ = qMax(1, columns);
    Rebuild();
}

void TDBRadioGroup::Rebuild() {
    for (QRadioButton* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    // Rounded up, and filled column by column: 5 items in 2 columns give 3 rows, so item 3 lands
    // in row 0 of column 1.
    const int perColumn = (int(items_.size()) + columns_ - 1) / columns_;
    for (int i = 0; i < items_.size(); ++i) {
        auto* button = new TGroupButton(items_[i], this);
        buttons_.append(button);
        group_->addButton(button, i);
        layout_->addWidget(button, perColumn ? i % perColumn : 0, perColumn ? i / perColumn : 0);
    }
    // The new buttons start unchecked, so the remembered index must go too; otherwise DataChange
    // could find it equal to the field's item and leave that button unchecked.
    itemIndex_ = -1;
    DataChange();
}

QString TDBRadioGroup::ValueOf(int index) const {
    return choiceValue(items_, values_, index);
}

QString TDBRadioGroup::Value() const {
    return itemIndex_ < 0 ? QString() : ValueOf(itemIndex_);
}

bool TDBRadioGroup::CanModify() {
    // A group bound to no record is a plain choice.
    return !link_.DataSource() || StartEditing(link_);
}

void TDBRadioGroup::Check(int index) {
    QScopedValueRollback guard(quiet_, true);
    // An exclusive group refuses to uncheck its checked button, so index -1 could not be shown
    // without lifting this for the loop.
    group_->setExclusive(false);
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setChecked(i == index);
    }
    group_->setExclusive(true);
    itemIndex_ = index;
}

void TDBRadioGroup::SetItemIndex(int index) {
    if (index < -1 || index >= buttons_.size()) {
        index = -1;
    }
    if (index == itemIndex_) {
        return;
    }
    if (index >= 0) {
        buttons_[index]->setChecked(true);  // the same way as a click: Chosen runs
    } else {
        // Unchecking raises no signal that leads to Chosen, so it is called directly.
        Check(-1);
        Chosen(-1);
    }
}

void TDBRadioGroup::Chosen(int index) {
    // Set before the write, because UpdateData takes the value from it, and a DataChange caused by
    // the write then finds nothing new and does not run OnChange a second time.
    itemIndex_ = index;
    Guarded([this] {
        WriteNow(link_);
        if (OnClick) {
            OnClick();
        }
        if (OnChange) {
            OnChange();
        }
    });
}

void TDBRadioGroup::DataChange() {
    const int index = choiceIndex(items_, values_, link_.Field());
    if (index == itemIndex_) {
        return;
    }
    Check(index);
    if (OnChange) {
        Guarded([this] { OnChange(); });
    }
}

void TDBRadioGroup::UpdateData() {
    TField* field = link_.Field();
    if (itemIndex_ < 0) {
        field->Clear();
    } else {
        field->SetText(ValueOf(itemIndex_));
    }
}

// --- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent) : TDBFieldControl(parent) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!quiet_) {
            Chosen(index);
        }
    });
}

void TDBComboBox::SetItems(const QStringList& items) {
    items_ = items;
    {
        // Clearing and refilling moves the current index, which would otherwise count as a user's
        // choice; DataChange then selects the field's item.
        QScopedValueRollback guard(quiet_, true);
        clear();
        addItems(items);
    }
    DataChange();
}

void TDBComboBox::SetValues(const QStringList& values) {
    values_ = values;
    DataChange();
}

QString TDBComboBox::ValueOf(int index) const {
    return choiceValue(items_, values_, index);
}

QString TDBComboBox::Value() const {
    return currentIndex() < 0 ? QString() : ValueOf(currentIndex());
}

void TDBComboBox::SetItemIndex(int index) {
    {
        // Kept quiet so that neither Chosen nor OnChange runs and editing is not started.
        QScopedValueRollback guard(quiet_, true);
        setCurrentIndex(index);
    }
    WriteNow(link_);
}

// The list already shows the new item when this runs, so a refusal has to restore the old one.
void TDBComboBox::Chosen(int index) {
    if (!StartEditing(link_)) {
        DataChange();  // back to the field's value
        return;
    }
    {
        // Starting to edit showed the field again: the user's choice stands.
        QScopedValueRollback guard(quiet_, true);
        setCurrentIndex(index);
    }
    Guarded([this] {
        WriteNow(link_);
        if (OnChange) {
            OnChange();
        }
    });
}

// Unlike the radio group, following the field does not run OnChange here.
void TDBComboBox::DataChange() {
    QScopedValueRollback guard(quiet_, true);
    setCurrentIndex(choiceIndex(items_, values_, link_.Field()));
}

void TDBComboBox::UpdateData() {
    TField* field = link_.Field();
    if (currentIndex() < 0) {
        field->Clear();
    } else {
        field->SetText(ValueOf(currentIndex()));
    }
}
