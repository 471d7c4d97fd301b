/*
 * Runs a modal card over one record, letting the data set's state decide whether it inserts, edits
 * or only views. A card is constructed, then given its mode and parameters by InitCard, then
 * fitted by SetupCard; the first showEvent runs FormActivate and settles tab order and focus. The
 * main button saves through SaveCard and closes, while leaving with Cancel passes through done and
 * FormClose to the question about unsaved changes. Enter, Ctrl+Enter and Escape lead into these
 * same two paths.
 */
#include "windows/DBBlank.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "framework/db/DBActions.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBChoice.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rLabel.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/resources/Resources.h"

namespace {

constexpr int kHelpContext = 20100;
// SetupCard finds an earlier suffix by its leading space and bracket, so a new text must keep both
// or repeated set-ups would pile suffixes up.
const QString kViewSuffix = QStringLiteral(" [Просмотр]");

}  // namespace

TFormDBBlank::TFormDBBlank(QWidget* owner) : QDialog(owner) {
    setObjectName("FormDBBlank");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    setProperty("helpContext", kHelpContext);

    DataSource = new TDataSource(this);
    DataSource->setObjectName("DataSource");
    // With auto-edit off, typing does not start an edit by itself: the data set must already be in
    // edit or insert state when SetupCard reads it.
    DataSource->SetAutoEdit(false);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");

    BitBtn1 = new TrBitBtn(this);
    BitBtn1->setObjectName("BitBtn1");
    // No button is the dialog's default: a plain Enter moves through the fields, and only
    // Ctrl+Enter or Enter in the last field saves.
    BitBtn1->setAutoDefault(false);
    // The call is virtual, so a descendant's override runs from the mouse and from the keys, which
    // click this same button.
    BitBtn1->OnClick = [this] { BitBtn1Click(); };

    BitBtn2 = new TDBrBitBtn(this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setText("Отмена");
    BitBtn2->SetDataSource(DataSource);
    BitBtn2->SetKindAction(tbaCancel);
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->SetHelpContext(20103);
    BitBtn2->setAutoDefault(false);
    // The question comes before the record is cancelled: declining keeps the changes.
    BitBtn2->OnClick = [this] {
        if (!ConfirmCancel()) {
            Abort();
        }
    };

    BitBtn3 = new TrBitBtn(this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setText("&Справка");
    BitBtn3->setAutoDefault(false);
    BitBtn3->OnClick = [this] {
        FormHelp(HELP_CONTEXT, HelpSystem::ContextOf(this, kHelpContext));
    };

    PlaceControls(399, 196);
}

// The buttons are 90 wide on a step of 96. For the starting size of 399 by 196 the group box is
// 383 by 155, and the buttons stand at x 111, 207 and 303 with their top at 163.
void TFormDBBlank::PlaceControls(int width, int height) {
    resize(width, height);
    GroupBox1->setGeometry(8, 0, width - 16, height - 41);
    const int top = height - 33;
    BitBtn1->setGeometry(width - 3 * 96, top, 90, 25);
    BitBtn2->setGeometry(width - 2 * 96, top, 90, 25);
    BitBtn3->setGeometry(width - 96, top, 90, 25);
}

TFormDBBlank::~TFormDBBlank() {
    // Whatever is still being edited is given up with the card.
    if (IsEditing()) {
        // DataSource is a child object and is deleted only later, by the QObject base, so the data
        // set can still be reached here. An exception leaving a destructor would end the program,
        // hence the guard.
        Guarded([this] { CardDataSet()->Cancel(); });
    }
}

// Runs before SetupCard, which needs the mode for the caption, but after the constructor, so a
// descendant's constructor cannot read its parameters yet. Slots that get no parameter stay null.
void TFormDBBlank::InitCard(std::uint8_t mode, const QList<TDataSet*>& params) {
    if (params.size() > static_cast<int>(params_.size())) {
        throw ERangeError("Ошибка выхода за границы (Range check)");
    }
    mode_ = mode;
    for (int i = 0; i < params.size(); ++i) {
        params_[i] = params[i];
    }
}

QString TFormDBBlank::NewWord(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return QStringLiteral("Новое");
        case 1:
            return QStringLiteral("Новый");
        case 2:
            return QStringLiteral("Новая");
        case 3:
            return QStringLiteral("Новые");
        // Only SetupCard for a record being inserted asks for the word, so a mode above 3 does no
        // harm on a card that edits or views but throws on one that inserts.
        default:
            throw ERangeError("Ошибка выхода за границы (Range check)");
    }
}

TDataSet* TFormDBBlank::CardDataSet() const {
    return DataSource->DataSet();
}

// Reads the state of the moment: it turns false once the record is posted, while EditingAtOpen
// keeps the answer from the last SetupCard.
bool TFormDBBlank::IsEditing() const {
    const TDataSet* dataSet = CardDataSet();
    return dataSet && (dataSet->State() == TDataSetState::dsEdit ||
                       dataSet->State() == TDataSetState::dsInsert);
}

void TFormDBBlank::SetupCard(TDataSet* dataSet) {
    DataSource->SetDataSet(dataSet);
    editingAtOpen_ = IsEditing();
    // Kept because Post ends the insert state, and SaveCard must still know afterwards that the
    // record was new.
    stateAtOpen_ = dataSet ? dataSet->State() : TDataSetState::dsInactive;

    QString caption = windowTitle();
    // Whatever an earlier run added is cut off first, so repeated runs give the same caption:
    // "Документ - Новый" goes back to "Документ" before the word is added again. A descendant's
    // own caption must not contain " - ", or its tail is lost here.
    if (const int dash = caption.indexOf(" - "); dash >= 0) {
        caption.truncate(dash);
    }
    if (dataSet && dataSet->State() == TDataSetState::dsInsert) {
        caption += " - " + NewWord(mode_);
    }
    database_ = dataSet ? dataSet->GetDatabase() : nullptr;

    if (editingAtOpen_) {
        caption.remove(kViewSuffix);
        BitBtn1->SetNumGlyphs(2);
        BitBtn1->SetGlyphResource("BBOK");
        // Inside a transaction the button says only "OK", outside one it says "Сохранить"; the
        // click does the same in both cases.
        if (database_ && database_->InTransaction()) {
            BitBtn1->setText("OK");
            BitBtn1->SetHelpContext(20104);
        } else {
            BitBtn1->setText("Сохранить");
            BitBtn1->SetHelpContext(20101);
        }
    } else {
        if (const int bracket = caption.indexOf(" ["); bracket >= 0) {
            caption.truncate(bracket);
        }
        caption += kViewSuffix;
        BitBtn1->SetNumGlyphs(1);
        BitBtn1->SetGlyphResource("EXIT_BTN");
        BitBtn1->setText("&Закрыть");
        BitBtn1->SetHelpContext(20102);
    }
    setWindowTitle(caption);
}

void TFormDBBlank::BitBtn1Click() {
    SaveCard();
    setResult(mrOk);
    // Calls the base version on purpose, so FormClose is not asked after a save. If SaveCard
    // throws, this line is not reached and the card stays open.
    QDialog::done(mrOk);
}

void TFormDBBlank::SaveCard() {
    if (IsEditing()) {
        TDataSet* dataSet = CardDataSet();
        dataSet->Post();
        auto* query = qobject_cast<TQuery*>(dataSet);
        // A table record that was merely edited is not re-read. A live query is closed and opened
        // again, and the other cases go through the refresh action.
        if (stateAtOpen_ == TDataSetState::dsInsert || query) {
            if (query && query->RequestLive()) {
                query->Close();
                query->Open();
            } else {
                ExecuteDataSetAction(dataSet, nullptr, tbaRefresh);
            }
        }
    }
}

bool TFormDBBlank::ConfirmCancel() {
    const TDataSet* dataSet = CardDataSet();
    // Without a data set or without changes there is nothing to lose, so the card may go without a
    // question.
    if (!dataSet || !dataSet->Modified()) {
        return true;
    }
    // Enter in the question keeps the changes: losing them takes OK on purpose.
    return DialogSeam::MessageBox(
               "Данные в форме были изменены.\nПри нажатии кнопки OK "
               "изменения будут потеряны.",
               "Отмена изменений", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
}

bool TFormDBBlank::FormClose(int result) {
    // Results other than mrCancel pass unasked; ConfirmCancel runs only for the cancelling one.
    return result != mrCancel || ConfirmCancel();
}

void TFormDBBlank::done(int result) {
    // Starts as false so that a FormClose that fails leaves the card open instead of closing it
    // with the changes undecided.
    bool close = false;
    Guarded([&] { close = FormClose(result); });
    if (close) {
        QDialog::done(result);
    }
}

void TFormDBBlank::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before the plain Enter below, and it works from whichever control has the focus.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        BitBtn1->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Viewing, Escape is the main button (close); editing, it cancels.
        if (!IsEditing()) {
            BitBtn1->click();
        } else {
            reject();
        }
        return;
    }
    // Enter on the numeric keypad carries KeypadModifier, so that one is allowed; Enter with Shift
    // or Alt falls through to QDialog.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // A focused button of the card is pressed; in a field Enter goes on to the next one.
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        // Buttons inside the group box, such as the radio buttons of a choice, count as fields:
        // Enter moves on from them and does not press them.
        if (button && !GroupBox1->isAncestorOf(button)) {
            button->click();
        } else {
            NextFieldOrSave();
        }
        return;
    }
    if (event->key() == Qt::Key_F1) {
        Guarded(
            [this] { FormHelp(HELP_CONTEXT, HelpSystem::ContextOf(focusWidget(), kHelpContext)); });
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormDBBlank::event(QEvent* event) {
    if (event->type() == QEvent::WhatsThis) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Between the controls childAt gives null, and the card itself is asked about instead;
        // FormHelp then drops the request if it carries the card's own context.
        const QWidget* target = childAt(help->pos());
        Guarded([&] {
            FormHelp(HELP_CONTEXTPOPUP,
                     HelpSystem::ContextOf(target ? target : this, kHelpContext));
        });
        return true;
    }
    return QDialog::event(event);
}

void TFormDBBlank::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (activated_) {
        return;
    }
    // Set before FormActivate runs, so neither a later show nor a failure inside it makes the
    // set-up run twice.
    activated_ = true;
    Guarded([this] { FormActivate(); });
    // The fields come first in the tab order, the buttons after them.
    QWidget* last = previousInFocusChain();
    // The focus chain is a ring, so the widget before the card is the last one. Stepping back over
    // the buttons finds the last other control, and the three buttons are hooked on behind it;
    // reaching the card itself means there is none.
    while (last != this && (last == BitBtn1 || last == BitBtn2 || last == BitBtn3)) {
        last = last->previousInFocusChain();
    }
    if (last != this) {
        setTabOrder(last, BitBtn1);
        setTabOrder(BitBtn1, BitBtn2);
        setTabOrder(BitBtn2, BitBtn3);
    }
    if (!IsEditing()) {
        ShowReadOnly();
        // The fields have just been disabled and cannot take the focus, so it goes to the closing
        // button.
        BitBtn1->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* first = FirstField()) {
        first->setFocus(Qt::TabFocusReason);
    }
}

void TFormDBBlank::ShowReadOnly() {
    // Viewing changes nothing: the controls are greyed as disabled ones are, so that the card
    // does not look editable.
    for (QWidget* control : GroupBox1->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractButton*>(control) ||
            qobject_cast<QPlainTextEdit*>(control) || qobject_cast<TDBRadioGroup*>(control)) {
            control->setEnabled(false);
        }
    }
}

// Visibility is asked relative to the card, which gives the right answer even before the card is
// on screen. A widget with a focus proxy is left out because the focus would land on another
// widget, which is judged on its own.
bool TFormDBBlank::IsField(const QWidget* widget) const {
    if (!widget || !GroupBox1->isAncestorOf(widget) || !widget->isEnabled() ||
        !widget->isVisibleTo(this) || !(widget->focusPolicy() & Qt::TabFocus) ||
        widget->focusProxy()) {
        return false;
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget); edit && edit->isReadOnly()) {
        return false;
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget);
        spin && spin->isReadOnly()) {
        return false;
    }
    return true;
}

QWidget* TFormDBBlank::FirstField() const {
    // Walks the ring once, from the card back to the card.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (IsField(w)) {
            return w;
        }
    }
    return nullptr;
}

void TFormDBBlank::NextFieldOrSave() {
    QWidget* from = focusWidget();
    // A choice of several buttons is one field: its other buttons are passed over.
    const QWidget* group = qobject_cast<QRadioButton*>(from) ? from->parentWidget() : nullptr;
    // Stops at a main button, at the card or back at the starting widget; in each case no field is
    // left and the main button is clicked.
    for (QWidget* w = from ? from->nextInFocusChain() : nextInFocusChain(); w && w != from;
         w = w->nextInFocusChain()) {
        if (w == BitBtn1 || w == BitBtn2 || w == BitBtn3 || w == this) {
            break;
        }
        if (!IsField(w) ||
            (group && qobject_cast<QRadioButton*>(w) && w->parentWidget() == group)) {
            continue;
        }
        // The next button of a choice is the checked one, as Tab goes.
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && !radio->isChecked()) {
            for (QRadioButton* other :
                 w->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
                if (other->isChecked() && IsField(other)) {
                    w = other;
                    break;
                }
            }
        }
        w->setFocus(Qt::TabFocusReason);
        return;
    }
    // Past the last field.
    BitBtn1->click();
}

bool TFormDBBlank::FormHelp(int command, int data) {
    // Compares with the property and not the constant, so a descendant that sets its own
    // helpContext is matched by its own number.
    if (command == HELP_CONTEXTPOPUP && data == property("helpContext").toInt()) {
        return false;
    }
    return HelpSystem::Show(command, data);
}

TrLabel* TFormDBBlank::AddLabel(QWidget* parent, const QString& name, const QString& caption,
                                QWidget* control, const QRect& geometry) {
    auto* label = new TrLabel(parent);
    label->setObjectName(name);
    label->SetCaption(caption);
    label->SetFocusControl(control);
    label->setGeometry(geometry);
    return label;
}
