#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "framework/db/DBFieldControl.h"
#include "framework/ui/rLabel.h"

class QToolButton;

// The data-aware edit box. A field with an edit mask (EditMask.h) is typed through the mask:
// the box takes only what fits each place, and stores the text as the mask says.
class TDBEdit : public TDBLineControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr) : TDBLineControl(parent) {}

    // Shows the field again, after its edit mask changed.
    void ShowField() { DataChange(); }

protected:
    void DataChange() override;
    void UpdateData() override;

private:
    QString mask_;
};

// Capitalisation a TrDBEdit applies to what was typed.
enum TUpperCase {
    ucNone,       // as typed
    ucOnlyFirst,  // the first character upper-cased
    ucInitials,   // every word lower-cased with its first letter upper-cased
};

// An edit box that tidies what the user typed before it is stored: blanks around it trimmed,
// capitalised by UpperCase; an emptied box stores null. Untouched text is left as it is.
class TrDBEdit : public TDBEdit {
    Q_OBJECT
public:
    explicit TrDBEdit(QWidget* parent = nullptr) : TDBEdit(parent) {}

    TUpperCase UpperCase() const { return upperCase_; }
    void SetUpperCase(TUpperCase value) { upperCase_ = value; }
    bool TrimBlanks() const { return trimBlanks_; }
    void SetTrimBlanks(bool value) { trimBlanks_ = value; }

    // The text as the box stores it.
    static QString Tidy(const QString& text, TUpperCase upperCase, bool trimBlanks);

protected:
    void UpdateData() override;

private:
    TUpperCase upperCase_ = ucOnlyFirst;
    bool trimBlanks_ = true;
};

// The data-aware memo: the field's whole text; typing puts the data set into editing (refused
// with a beep when it cannot), Esc shows the field again, the text is written when the memo is
// left or the record is posted.
class TDBMemo : public TDBFieldControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

protected:
    void DataChange() override;
    void UpdateData() override;
    void EditingChange() override;
    void ActiveChange() override { EditingChange(); }
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool StartEditing();
    bool showing_ = false;
};

// An integer box with up and down buttons bound to a field. The value is the text as an
// integer (MinValue when it is not one), kept within [MinValue, MaxValue] unless the two are
// equal. The buttons and the arrow keys step by Increment (a read-only box only beeps). Typing
// takes signs, digits and the decimal separator that the field also accepts; anything else
// beeps and is dropped; without EditorEnabled only the buttons change the value. The box is
// read-only while the data set is not editing; typing first puts it into editing.
class TDBSpinEdit : public TDBLineControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TDBSpinEdit(QWidget* parent = nullptr);

    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool value) { editorEnabled_ = value; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }

    int Value() const;
    // Shows the bounded value (and marks the box changed).
    void SetValue(int value);
    int CheckValue(int value) const;

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }
    // Steps as the buttons do.
    void UpClick();
    void DownClick();

    // Runs when the box has been left.
    std::function<void()> OnExit;

    QSize minimumSizeHint() const override;

protected:
    QString ShownText(TField& field) const override;
    bool AcceptsChar(QChar c) const override;
    bool Locked() const override { return !link_.Editing(); }
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);
    void placeButtons();

    QToolButton* up_;
    QToolButton* down_;
    int increment_ = 1;
    int minValue_ = 0;
    int maxValue_ = 0;
    bool editorEnabled_ = true;
    bool autoSelect_ = true;
};

// A framed read-only label that shows its field's display text.
class TDBStaticText : public TDBFieldControl<TrCustomLabel> {
    Q_OBJECT
public:
    explicit TDBStaticText(QWidget* parent = nullptr);

protected:
    void DataChange() override;
    void ActiveChange() override { DataChange(); }
    void UpdateData() override {}
};
