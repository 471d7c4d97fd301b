#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <exception>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "platform/data/FieldDataLink.h"

// A key that changes the text of a box: typing, deleting, pasting, cutting.
inline bool KeyChangesText(const QKeyEvent& event) {
    return TypesText(event) || event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete ||
           event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
           (event.key() == Qt::Key_Insert && (event.modifiers() & Qt::ShiftModifier));
}

// Whether losing the focus leaves the control: not for its own pop-up menu, nor when the
// window as a whole loses the focus (another window, a dialog the control opened, the window
// closing); the value is written when the focus moves on inside the window or the record is
// posted.
inline bool LeavesControl(const QFocusEvent& event) {
    return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason;
}

// What every data-aware control has: a field data link to a data source and a field name, and
// the notices it reacts to. The control shows the field on DataChange, and writes its value
// into the field on UpdateData, which runs (only while the control's value is modified) when
// the control is left or the record is posted.
template <class Base>
class TDBFieldControl : public Base {
public:
    explicit TDBFieldControl(QWidget* parent) : Base(parent) {
        link_.OnDataChange = [this] { DataChange(); };
        link_.OnEditingChange = [this] { EditingChange(); };
        link_.OnActiveChange = [this] { ActiveChange(); };
        link_.OnUpdateData = [this] { UpdateData(); };
    }

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    QString DataField() const { return link_.FieldName(); }
    // Raises EDatabaseError when the open data set has no such field.
    void SetDataField(const QString& name) { link_.SetFieldName(name); }
    bool ReadOnly() const { return link_.ReadOnly(); }
    void SetReadOnly(bool value) { link_.SetReadOnly(value); }
    // The field, or null while the data set is closed or has none of that name.
    TField* Field() const { return link_.Field(); }
    TFieldDataLink* DataLink() { return &link_; }

protected:
    // Show the field's value (the whole record or this field changed).
    virtual void DataChange() = 0;
    virtual void EditingChange() {}
    virtual void ActiveChange() {}
    // Write the control's value into the field.
    virtual void UpdateData() = 0;

    // Writes a pending change into the field (leaving the control). On a failure the focus
    // stays and the error is reported; returns whether the record took the value.
    bool LeaveControl() {
        try {
            link_.UpdateRecord();
            return true;
        } catch (const std::exception& e) {
            this->setFocus();
            FailedLeaving();
            ErrorReporting::Report(e);
            return false;
        }
    }
    virtual void FailedLeaving() {}

    TFieldDataLink link_;
};

// The usual data-aware edit box on any QLineEdit: the field's edit text while the box has the
// focus and the field can be changed, its display text otherwise; typing, deleting, pasting
// and cutting first put the data set into editing (refused with a beep when it cannot, or
// when the field does not accept a typed character); Esc shows the field again; the text is
// written into the field when the box is left or the record is posted. On a refused value the
// text is selected and the focus stays in the box.
template <class Base>
class TDBLineControl : public TDBFieldControl<Base> {
public:
    explicit TDBLineControl(QWidget* parent) : TDBFieldControl<Base>(parent) {
        QObject::connect(this, &QLineEdit::textEdited, this, [this] { TextEdited(); });
    }

protected:
    using TDBFieldControl<Base>::link_;

    // The text the box shows for the field.
    virtual QString ShownText(TField& field) const {
        return this->hasFocus() && link_.CanModify() ? field.Text() : field.DisplayText();
    }
    // A character typed into the box; refused ones beep and are dropped.
    virtual bool AcceptsChar(QChar c) const {
        const TField* field = link_.Field();
        return !field || field->IsValidChar(c);
    }
    // Whether the box is read-only for the user now.
    virtual bool Locked() const { return !link_.CanModify(); }

    void DataChange() override {
        TField* field = link_.Field();
        if (!field) {
            ShowText(QString());
        } else {
            switch (field->Alignment()) {
                case TAlignment::taRightJustify:
                    this->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    break;
                case TAlignment::taCenter:
                    this->setAlignment(Qt::AlignCenter);
                    break;
                case TAlignment::taLeftJustify:
                    this->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                    break;
            }
            // Setting the length sets the text again: only when it changes.
            if (field->DataType() == TFieldType::ftString && field->Size() > 0 &&
                this->maxLength() != field->Size()) {
                this->setMaxLength(field->Size());
            }
            ShowText(ShownText(*field));
        }
        this->setModified(false);
        this->setReadOnly(Locked());
    }
    void EditingChange() override { this->setReadOnly(Locked()); }
    void ActiveChange() override { this->setReadOnly(Locked()); }
    void UpdateData() override { link_.Field()->SetText(this->text()); }
    void FailedLeaving() override { this->selectAll(); }
    // Sets the text unless it is already shown: starting to edit re-shows the field, and must
    // not drop the selection the user is typing over.
    void ShowText(const QString& text) {
        if (this->text() != text) {
            this->setText(text);
        }
    }

    void TextEdited() {
        if (link_.Editing()) {
            link_.Modified();
        } else {
            link_.Reset();  // the text cannot change now
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && link_.IsModified()) {
            link_.Reset();
            this->selectAll();
            event->accept();
            return;
        }
        if (TypesText(*event)) {
            for (QChar c : event->text()) {
                if (!AcceptsChar(c)) {
                    DialogSeam::MessageBeep(0);
                    event->accept();
                    return;
                }
            }
        }
        if (KeyChangesText(*event)) {
            bool editing = false;
            Guarded([&] { editing = link_.Edit(); });
            if (!editing) {
                DialogSeam::MessageBeep(0);
                event->accept();
                return;
            }
        }
        Base::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        Base::focusInEvent(event);
        if (!link_.IsModified() && link_.Field()) {
            ShowText(ShownText(*link_.Field()));
            if (event->reason() != Qt::MouseFocusReason) {
                this->selectAll();
            }
        }
    }

    void focusOutEvent(QFocusEvent* event) override {
        Base::focusOutEvent(event);
        if (!LeavesControl(*event)) {
            return;
        }
        if (this->LeaveControl() && link_.Field() && !link_.IsModified()) {
            ShowText(ShownText(*link_.Field()));
        }
    }
};
