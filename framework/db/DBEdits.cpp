#include "framework/db/DBEdits.h"

#include <QApplication>
#include <QLocale>
#include <QMimeData>
#include <QToolButton>

#include "framework/ui/EditMask.h"
#include "platform/data/Field.h"

// --- TrDBEdit

QString TrDBEdit::Tidy(const QString& text, TUpperCase upperCase, bool trimBlanks) {
    // Trimming comes first so that the capital lands on a letter, not on a leading blank. With
    // ucInitials " anna-maria PETROVA " becomes "Anna-Maria Petrova"; with ucOnlyFirst "smith
    // JONES" becomes "Smith JONES".
    QString result = trimBlanks ? text.trimmed() : text;
    // The first-character case below indexes result[0], which needs a non-empty string.
    if (result.isEmpty()) {
        return result;
    }
    switch (upperCase) {
        case ucNone:
            break;
        case ucOnlyFirst:
            result[0] = result[0].toUpper();
            break;
        case ucInitials: {
            result = result.toLower();
            bool wordStart = true;
            for (QChar& c : result) {
                if (c == u' ' || c == u',' || c == u'-' || c == u'.') {
                    wordStart = true;
                } else if (wordStart) {
                    c = c.toUpper();
                    wordStart = false;
                }
            }
            break;
        }
    }
    return result;
}

void TrDBEdit::UpdateData() {
    // Tidied whether the box is left or the record posted while the text is still in it.
    const QString tidy = Tidy(text(), upperCase_, trimBlanks_);
    // The base method writes whatever the box holds, so the tidied text has to be in the box
    // before that call.
    if (tidy != text()) {
        setText(tidy);
    }
    TDBEdit::UpdateData();
    if (tidy.isEmpty() && link_.DataSource() &&
        link_.DataSource()->State() != TDataSetState::dsBrowse) {
        // Runs after the base has written the empty text, so that the field ends up null instead
        // of holding an empty string.
        link_.Field()->Clear();
    }
}

// --- TDBMemo

void TDBEdit::DataChange() {
    const TField* field = link_.Field();
    const QString mask = field ? field->EditMask() : QString();
    if (mask != mask_) {
        mask_ = mask;
        setInputMask(EditMask::ToInputMask(mask));
    }
    TDBLineControl::DataChange();
}

void TDBEdit::UpdateData() {
    link_.Field()->SetText(EditMask::StoredText(mask_, text()));
}

TDBMemo::TDBMemo(QWidget* parent) : TDBFieldControl(parent) {
    // textChanged also fires for setPlainText, unlike a line edit's textEdited; showing_ keeps a
    // refresh from the field from being taken for a user's change.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (showing_) {
            return;
        }
        if (link_.Editing()) {
            link_.Modified();
        } else {
            link_.Reset();  // the text cannot change now
        }
    });
}

void TDBMemo::DataChange() {
    // The earlier value is restored instead of false, so a nested call does not drop the flag
    // while an outer one is still setting text.
    const bool was = showing_;
    showing_ = true;
    TField* field = link_.Field();
    const QString text = field ? field->Text() : QString();
    // Not again when it is shown: the cursor would go back to the start while typing.
    if (toPlainText() != text) {
        setPlainText(text);
    }
    showing_ = was;
    EditingChange();
}

void TDBMemo::EditingChange() {
    setReadOnly(!link_.CanModify());
}

void TDBMemo::UpdateData() {
    link_.Field()->SetText(toPlainText());
}

bool TDBMemo::StartEditing() {
    bool editing = false;
    // The flag starts false, so an Edit that throws counts as a refusal.
    Guarded([&] { editing = link_.Edit(); });
    if (!editing) {
        DialogSeam::MessageBeep(0);
    }
    return editing;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && link_.IsModified()) {
        link_.Reset();
        event->accept();
        return;
    }
    const bool changes =
        KeyChangesText(*event) || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl with the main Return key goes to the base class without starting an edit.
    if (changes && !(event->modifiers() & Qt::ControlModifier && event->key() == Qt::Key_Return) &&
        !StartEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Drops and the context menu's paste arrive here without a key press, so editing has to be started
// here as well.
void TDBMemo::insertFromMimeData(const QMimeData* source) {
    if (StartEditing()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (LeavesControl(*event)) {
        LeaveControl();
    }
}

// --- TDBSpinEdit

TDBSpinEdit::TDBSpinEdit(QWidget* parent)
    : TDBLineControl(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* button : {up_, down_}) {
        // A button that took the focus would make the box lose it, and each click would write the
        // value as if the box had been left.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setCursor(Qt::ArrowCursor);
    }
    up_->setObjectName(QStringLiteral("UpButton"));
    down_->setObjectName(QStringLiteral("DownButton"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Guarded([this] { UpClick(); }); });
    connect(down_, &QToolButton::clicked, this, [this] { Guarded([this] { DownClick(); }); });
    setReadOnly(true);
    resize(121, minimumSizeHint().height());
    placeButtons();
}

QSize TDBSpinEdit::minimumSizeHint() const {
    const int fontHeight = fontMetrics().height();
    const int systemHeight = QFontMetrics(QApplication::font()).height();
    const int border = 1;
    return QSize(15 + 4 + 2 + fontMetrics().averageCharWidth() * 2,
                 4 * border + fontHeight + qMin(fontHeight, systemHeight) / 4 + 1);
}

void TDBSpinEdit::placeButtons() {
    // The up/down pair, 15 x 17, 4 pixels in from the right edge; the text ends 2 pixels
    // before it.
    const int width = 15;
    // In a box 24 high the pair is 17 high and starts at y = 3; the upper button gets 8 pixels and
    // the lower one the odd ninth.
    const int height = qMax(2, qMin(17, this->height() - 4));
    const int x = this->width() - width - 4;
    const int y = (this->height() - height) / 2;
    up_->setGeometry(x, y, width, height / 2);
    down_->setGeometry(x, y + height / 2, width, height - height / 2);
    setTextMargins(0, 0, width + 4 + 2, 0);
}

void TDBSpinEdit::resizeEvent(QResizeEvent* event) {
    TDBLineControl::resizeEvent(event);
    placeButtons();
}

int TDBSpinEdit::Value() const {
    bool ok = false;
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : minValue_;
}

int TDBSpinEdit::CheckValue(int value) const {
    // Equal limits, as in the default 0 and 0, mean no limits at all.
    if (minValue_ == maxValue_) {
        return value;
    }
    return qBound(minValue_, value, maxValue_);
}

void TDBSpinEdit::SetValue(int value) {
    // setText does not emit textEdited, so the change is marked by hand below.
    setText(QString::number(CheckValue(value)));
    if (link_.Editing()) {
        link_.Modified();
    }
}

void TDBSpinEdit::Step(int delta) {
    if (ReadOnly() || !link_.Edit()) {
        DialogSeam::MessageBeep(0);
        return;
    }
    // The value is read after Edit, which may show the field again. With limits 0 to 10 and an
    // increment of 3, a step up from 9 gives 12 and is stored as 10.
    SetValue(Value() + delta);
}

void TDBSpinEdit::UpClick() {
    Step(increment_);
}

void TDBSpinEdit::DownClick() {
    Step(-increment_);
}

QString TDBSpinEdit::ShownText(TField& field) const {
    // Stricter than the base class: the edit text appears only once the data set is editing, not
    // as soon as the field could be changed.
    return hasFocus() && link_.Editing() ? field.Text() : field.DisplayText();
}

bool TDBSpinEdit::AcceptsChar(QChar c) const {
    bool valid = c == u'+' || c == u'-' || c.isDigit() || QLocale().decimalPoint() == c;
    if (!editorEnabled_) {
        valid = false;
    }
    return valid && TDBLineControl::AcceptsChar(c);
}

void TDBSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            Guarded([this] { UpClick(); });
            event->accept();
            return;
        case Qt::Key_Down:
            Guarded([this] { DownClick(); });
            event->accept();
            return;
        case Qt::Key_Backspace:
            if (!editorEnabled_) {
                DialogSeam::MessageBeep(0);
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    // Pasting and cutting only where typing is allowed.
    if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) &&
        (!editorEnabled_ || ReadOnly())) {
        DialogSeam::MessageBeep(0);
        event->accept();
        return;
    }
    TDBLineControl::keyPressEvent(event);
}

void TDBSpinEdit::focusInEvent(QFocusEvent* event) {
    // Calls QLineEdit directly because the TDBLineControl handler would select the text regardless
    // of autoSelect_.
    QLineEdit::focusInEvent(event);
    if (!link_.IsModified() && link_.Field()) {
        ShowText(ShownText(*link_.Field()));
    }
    if (autoSelect_ && event->reason() != Qt::MouseFocusReason) {
        selectAll();
    }
}

void TDBSpinEdit::focusOutEvent(QFocusEvent* event) {
    // The bounds are applied before the base handler writes the text: with limits 1 to 100, a
    // typed 150 reaches the field as 100.
    if (LeavesControl(*event) && link_.IsModified()) {
        const int value = Value();
        if (CheckValue(value) != value) {
            setText(QString::number(CheckValue(value)));
        }
    }
    TDBLineControl::focusOutEvent(event);
    if (LeavesControl(*event) && OnExit) {
        Guarded([this] { OnExit(); });
    }
}

// --- TDBStaticText

TDBStaticText::TDBStaticText(QWidget* parent) : TDBFieldControl(parent) {
    SetShowAccelChar(false);
    SetBevelOuter(bvRaised);
    SetText3D(false);
}

void TDBStaticText::DataChange() {
    TField* field = link_.Field();
    // Without a field the caption is emptied, so no text of an earlier record lingers.
    SetCaption(field ? field->DisplayText() : QString());
}
