/*
 * Keeps a control and one data set field in step, through a field pointer found by name and two
 * flags. Data set notifications reach RecordChanged, which drops the pending edit and has the
 * control reload. UpdateData goes the other way, writing only while modified_ is set, with
 * updating_ raised so that the write is not echoed back.
 */
#include "platform/data/FieldDataLink.h"

#include <QScopedValueRollback>

void TFieldDataLink::SetFieldName(const QString& name) {
    if (name == fieldName_) {
        return;
    }
    fieldName_ = name;
    UpdateField();
    if (!field_ && Active() && !fieldName_.isEmpty()) {
        DataSet()->FieldByName(fieldName_);  // raises the "not found" error
    }
}

void TFieldDataLink::SetReadOnly(bool value) {
    if (value == readOnly_) {
        return;
    }
    readOnly_ = value;
    if (OnEditingChange) {
        OnEditingChange();
    }
}

bool TFieldDataLink::CanModify() const {
    return !readOnly_ && field_ && field_->CanModify();
}

bool TFieldDataLink::Edit() {
    if (CanModify()) {
        TDataLink::Edit();
    }
    return Editing();
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateRecord() {
    QScopedValueRollback guard(updating_, true);
    UpdateData();
}

void TFieldDataLink::UpdateField() {
    TField* found = nullptr;
    if (Active() && !fieldName_.isEmpty()) {
        found = DataSet()->FindField(fieldName_);
    }
    if (found != field_) {
        field_ = found;
        modified_ = false;
        if (OnDataChange) {
            OnDataChange();
        }
    }
}

void TFieldDataLink::ActiveChanged() {
    // Default fields are made anew at every opening: find the field again.
    field_ = nullptr;
    modified_ = false;
    UpdateField();
    if (OnActiveChange) {
        OnActiveChange();
    }
    // With no field found, UpdateField compares null with null and stays silent, so the control is
    // told here; a found field was already announced there.
    if (!field_ && OnDataChange) {
        OnDataChange();
    }
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) {
        OnEditingChange();
    }
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (updating_) {
        return;  // our own write: the control already shows it
    }
    if (!field || field == field_) {
        modified_ = false;
        if (OnDataChange) {
            OnDataChange();
        }
    }
}

void TFieldDataLink::UpdateData() {
    if (!modified_) {
        return;
    }
    // If OnUpdateData throws, the guard restores updating_ but modified_ stays true, so the
    // control's value is still pending.
    QScopedValueRollback guard(updating_, true);
    if (field_ && OnUpdateData) {
        OnUpdateData();
    }
    modified_ = false;
}
