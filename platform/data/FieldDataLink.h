#pragma once

#include <QString>
#include <functional>

#include "platform/data/DataSource.h"

// The link of a data-aware control to one field of its data source's data set, found by name
// whenever the data set opens. The control shows the field on OnDataChange, asks Edit before
// it lets the user type, calls Modified when the user changed the text, and writes its value
// into the field on OnUpdateData, which runs (through UpdateRecord, or when the data set posts)
// only while the control's value is modified. A change the link itself writes does not come
// back to the control as OnDataChange.
class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    QString FieldName() const { return fieldName_; }
    // Raises EDatabaseError ("<data set>: поле '<name>' не найдено") when the data set is open
    // and has no such field; the name is kept all the same, for the next opening.
    void SetFieldName(const QString& name);
    // The field, or null while the data set is closed or has no field of that name.
    TField* Field() const { return field_; }

    // A read-only link never starts editing.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // The control may change the field: not read-only, and the field can be changed.
    bool CanModify() const;
    // Starts editing through the source's auto-edit when the control may change the field;
    // returns whether the data set is now editing.
    bool Edit();

    // The control's value differs from the field's.
    bool IsModified() const { return modified_; }
    void Modified() { modified_ = true; }
    // Drops the control's change: the control shows the field again.
    void Reset();
    // Writes the control's value into the field now (when it is modified).
    void UpdateRecord();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void DataSetChanged() override { RecordChanged(nullptr); }
    void DataSetScrolled(int) override { RecordChanged(nullptr); }
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();

    QString fieldName_;
    TField* field_ = nullptr;
    bool readOnly_ = false;
    bool modified_ = false;
    bool updating_ = false;
};
