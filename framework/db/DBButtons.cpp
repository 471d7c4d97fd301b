/*
 * Sizes the speed buttons, gives them their kind's shortcuts, and runs the button that cycles a
 * field through a list of values. That button turns on position_: DataLinkNotice sets it from the
 * field while no change is pending, Click moves it on and marks the link modified, and WriteField
 * turns it back into field text when the link asks for data. ShowPosition alone assigns it, so
 * icon, caption and position stay in step.
 */
#include "framework/db/DBButtons.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "framework/db/DBChoice.h"
#include "framework/db/DBFieldControl.h"
#include "framework/ui/Guard.h"
#include "platform/resources/ImageList.h"

TCustomDBrSpeedButton::TCustomDBrSpeedButton(QWidget* parent) : TDBActionButton(parent) {
    resize(21, 21);
}

void TCustomDBrSpeedButton::KindChanged(const TrDBActionDefaults& to) {
    SetControlShortCut(to.shortCut);
    SetMenuShortCut(to.shortCut);
}

TDBNULLSpeedButton::TDBNULLSpeedButton(QWidget* parent) : TCustomDBrSpeedButton(parent) {
    // The base part is already built, so the virtual KindChanged call reaches the speed button's
    // override and sets the shortcuts.
    SetKindAction(tbaNULL);
    setText(QString());
}

TDBSwitchButton::TDBSwitchButton(QWidget* parent) : TCustomDBrBitBtn(parent) {
    state_.Link().OnUpdateData = [this] { WriteField(); };
}

void TDBSwitchButton::SetCaptions(const QStringList& captions) {
    captions_ = captions;
    ShowPosition(position_);
}

void TDBSwitchButton::SetValues(const QStringList& values) {
    values_ = values;
    DataLinkNotice();
}

void TDBSwitchButton::SetGlyphs(ImageList* glyphs) {
    glyphs_ = glyphs;
    ShowPosition(position_);
}

void TDBSwitchButton::SetNULLisZero(bool value) {
    nullIsZero_ = value;
    DataLinkNotice();
}

int TDBSwitchButton::FieldPosition() const {
    const TField* field = state_.Link().Field();
    if (!field || field->IsNull()) {
        return 0;
    }
    // A value that no entry lists gives -1, which is raised to 0 and so shows like an empty field.
    return qMax(0, IndexOfValue(values_, field->Text()));
}

void TDBSwitchButton::DataLinkNotice() {
    TCustomDBrBitBtn::DataLinkNotice();
    // The field's own value: nothing to write back until the user changes it.
    if (!state_.Link().IsModified()) {
        ShowPosition(FieldPosition());
    }
}

void TDBSwitchButton::ShowPosition(int position) {
    position_ = position;
    setIcon(glyphs_ ? QIcon(glyphs_->pixmap(position)) : QIcon());
    if (glyphs_) {
        setIconSize(QSize(glyphs_->width(), glyphs_->height()));
    }
    // Outside the list value() gives an empty text, so position -1 or a short caption list leaves
    // the button without a caption.
    setText(captions_.value(position));
    update();
}

void TDBSwitchButton::Click() {
    TFieldDataLink& link = state_.Link();
    if (!link.Edit()) {
        return;
    }
    // Worked out after Edit, which may have refreshed position_. With three values the clicks run
    // 0, 1, 2, 1 when nullIsZero_ is set and 0, 1, 2, 0 when it is not.
    int next = nullIsZero_ ? 1 : 0;
    if (position_ < values_.size() - 1) {
        next = position_ + 1;
    }
    ShowPosition(next);
    link.Modified();
    TCustomDBrBitBtn::Click();
}

void TDBSwitchButton::WriteField() {
    TField* field = state_.Link().Field();
    if (nullIsZero_ && position_ == 0) {
        field->Clear();
    } else if (position_ >= 0 && position_ < values_.size()) {
        field->SetText(values_[position_].section(';', 0, 0));
    } else {
        field->SetText(QString());
    }
}

void TDBSwitchButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Space:
            Guarded([this] { state_.Link().Edit(); });
            break;
        case Qt::Key_Escape:
            state_.Link().Reset();
            // Esc ends here and is not passed on, so it cannot also close a surrounding dialog.
            event->accept();
            return;
        default:
            break;
    }
    TCustomDBrBitBtn::keyPressEvent(event);
}

void TDBSwitchButton::focusOutEvent(QFocusEvent* event) {
    TCustomDBrBitBtn::focusOutEvent(event);
    if (!LeavesControl(*event)) {
        return;
    }
    try {
        state_.Link().UpdateRecord();
    } catch (const std::exception& e) {
        // The value could not be stored: focus comes back to the button before the error is
        // reported.
        setFocus();
        ErrorReporting::Report(e);
    }
}
