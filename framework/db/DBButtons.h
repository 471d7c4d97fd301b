#pragma once

#include <QStringList>

#include "framework/db/DBActions.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rSpeedButton.h"

class ImageList;

// What the data-aware picture and speed buttons share: a data-set action kind of their own on
// their data source, enabled by the same option sets as the actions (re-evaluated on every
// notice of their data links), the kind's default glyph, hint and option sets.
template <class Button>
class TDBActionButton : public Button {
public:
    explicit TDBActionButton(QWidget* parent)
        : Button(parent), state_([this] { DataLinkNotice(); }) {
        this->SetNumGlyphs(2);
        this->setEnabled(false);
    }

    TrDBAction KindAction() const { return kind_; }
    // The glyph and hint follow the kind unless they were set apart from its defaults; the
    // option sets become the kind's. Raises EResNotFound when the kind's glyph is missing.
    void SetKindAction(TrDBAction kind) {
        if (kind == kind_) {
            return;
        }
        const TrDBActionDefaults& from = DBActionDefaults(kind_);
        const TrDBActionDefaults& to = DBActionDefaults(kind);
        if (this->GlyphResource().isEmpty() || this->GlyphResource() == from.glyph) {
            this->SetGlyphResource(to.glyph);
        }
        if (this->Hint().isEmpty() || this->Hint() == from.hint) {
            this->SetHint(to.hint);
        }
        state_.negative = to.negative;
        state_.positive = to.positive;
        KindChanged(to);
        UpdateEnabled();
        kind_ = kind;
    }

    TDataSource* DataSource() const { return state_.Link().DataSource(); }
    void SetDataSource(TDataSource* source) { state_.Link().SetDataSource(source); }
    QString DataField() const { return state_.Link().FieldName(); }
    void SetDataField(const QString& name) {
        state_.Link().SetFieldName(name);
        UpdateEnabled();
    }
    TDataSource* ControlDataSource() const { return state_.ControlLink().DataSource(); }
    void SetControlDataSource(TDataSource* source) { state_.ControlLink().SetDataSource(source); }
    QString ControlDataField() const { return state_.ControlLink().FieldName(); }
    void SetControlDataField(const QString& name) {
        state_.ControlLink().SetFieldName(name);
        UpdateEnabled();
    }

    TrDBOptionSet Positive() const { return state_.positive; }
    void SetPositive(const TrDBOptionSet& options) {
        state_.positive = options;
        UpdateEnabled();
    }
    TrDBOptionSet Negative() const { return state_.negative; }
    void SetNegative(const TrDBOptionSet& options) {
        state_.negative = options;
        UpdateEnabled();
    }
    TrDBOptionSet ControlPositive() const { return state_.controlPositive; }
    void SetControlPositive(const TrDBOptionSet& options) {
        state_.controlPositive = options;
        UpdateEnabled();
    }
    TrDBOptionSet ControlNegative() const { return state_.controlNegative; }
    void SetControlNegative(const TrDBOptionSet& options) {
        state_.controlNegative = options;
        UpdateEnabled();
    }

    // The last word on enabling (Part of the window: "may be enabled only when ...").
    void SetOnActiveChanged(TOnActiveChanged handler) {
        state_.activeChanged = std::move(handler);
        UpdateEnabled();
    }
    TNotifyEvent OnAfterAction;

    // The button's data link (the toolkit asks a control for it).
    TFieldDataLink* DataLink() { return &state_.Link(); }

    // Re-evaluates whether the button is enabled.
    void UpdateEnabled() { this->setEnabled(state_.Evaluate(this)); }

protected:
    // The button's ordinary click, then the kind's work on the data source; OnAfterAction when
    // the work was done.
    void Click() override {
        Button::Click();
        if (!DataSource()) {
            return;
        }
        if (ExecuteDataSetAction(state_.DataSet(), state_.Field(), kind_) && kind_ != tbaCustom &&
            OnAfterAction) {
            OnAfterAction(this);
        }
    }
    // A notice of either data link.
    virtual void DataLinkNotice() { UpdateEnabled(); }
    // The kind changed to one with these defaults (after glyph, hint and option sets).
    virtual void KindChanged(const TrDBActionDefaults&) {}

    TrDBActionState state_;

private:
    TrDBAction kind_ = tbaCustom;
};

// The data-aware picture button.
class TCustomDBrBitBtn : public TDBActionButton<TrBitBtn> {
    Q_OBJECT
public:
    explicit TCustomDBrBitBtn(QWidget* parent = nullptr) : TDBActionButton(parent) {}
};

class TDBrBitBtn : public TCustomDBrBitBtn {
    Q_OBJECT
public:
    explicit TDBrBitBtn(QWidget* parent = nullptr) : TCustomDBrBitBtn(parent) {}
};

// The data-aware speed button (21 x 21); its kind also sets the control and menu shortcuts.
class TCustomDBrSpeedButton : public TDBActionButton<TrSpeedButton> {
    Q_OBJECT
public:
    explicit TCustomDBrSpeedButton(QWidget* parent = nullptr);

protected:
    void KindChanged(const TrDBActionDefaults& to) override;
};

class TDBrSpeedButton : public TCustomDBrSpeedButton {
    Q_OBJECT
public:
    explicit TDBrSpeedButton(QWidget* parent = nullptr) : TCustomDBrSpeedButton(parent) {}
};

// A speed button that empties its field: enabled only while the record is being edited and
// the field is not empty.
class TDBNULLSpeedButton : public TCustomDBrSpeedButton {
    Q_OBJECT
public:
    explicit TDBNULLSpeedButton(QWidget* parent = nullptr);
};

// A button that cycles its field through a list of values, showing the caption and the image
// of the value's position. Values holds one entry per position, each listing the field values
// it stands for separated by ";" (the first is the one written). With NULLisZero position 0
// stands for an empty field and clicking never returns to it. The position is read from the
// field whenever the record or the field changes; a click (only when the record can be edited)
// moves to the next position, which is written to the field when the record is saved or the
// button is left. Backspace and Space start editing, Esc shows the field's value again.
class TDBSwitchButton : public TCustomDBrBitBtn {
    Q_OBJECT
public:
    explicit TDBSwitchButton(QWidget* parent = nullptr);

    QStringList Captions() const { return captions_; }
    void SetCaptions(const QStringList& captions);
    QStringList Values() const { return values_; }
    void SetValues(const QStringList& values);
    // One image per position; the list is not owned and must outlive its use here.
    ImageList* Glyphs() const { return glyphs_; }
    void SetGlyphs(ImageList* glyphs);
    bool NULLisZero() const { return nullIsZero_; }
    void SetNULLisZero(bool value);
    bool ReadOnly() const { return state_.Link().ReadOnly(); }
    void SetReadOnly(bool value) { state_.Link().SetReadOnly(value); }

    // -1 before the first data.
    int Position() const { return position_; }

protected:
    void Click() override;
    void DataLinkNotice() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int FieldPosition() const;
    void ShowPosition(int position);
    void WriteField();

    QStringList captions_;
    QStringList values_;
    ImageList* glyphs_ = nullptr;
    bool nullIsZero_ = true;
    int position_ = -1;
};
