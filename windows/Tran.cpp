/*
 * Runs the card of one ledger entry, from its accounts and amount to saving it and starting the
 * next. The constructor builds the controls, and FormActivate fits them to the current record: it
 * remembers which account fields were required, fills in default accounts and picks the balance or
 * off-balance kind. RadioGroup1Click loads the accounts of that kind, and FollowSwitchRule decides
 * whether a side's switch may be changed. Focus events of the amount box pass through eventFilter,
 * which turns the keypad on and off. BitBtn1Click saves, rereads the totals and, for a new entry,
 * keeps the card open for another.
 */
#include "windows/Tran.h"

#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QScopedValueRollback>

#include "framework/db/DBButtons.h"
#include "framework/db/DBChoice.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rLabel.h"
#include "framework/ui/rSpeedButton.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"

namespace {

// The keypad: each key with its place beside the amount (column, row).
struct Key {
    // Becomes the end of the button's object name and is the value SpeedButton7Click receives, so
    // the two must agree on the spelling.
    const char* name;
    // Not shown for two keys: Comma takes the locale's decimal point, and Bk has a picture.
    const char* caption;
    int column;
    int row;
};
// Columns 0 to 2 hold the digits 1 to 9 and column 3 the zeros; column 4 stays empty, which sets
// the minus, decimal and backspace keys apart.
constexpr Key kKeys[] = {
    {"000", "000", 3, 0}, {"00", "00", 3, 1},   {"0", "0", 3, 2}, {"1", "1", 0, 2},
    {"2", "2", 1, 2},     {"3", "3", 2, 2},     {"4", "4", 0, 1}, {"5", "5", 1, 1},
    {"6", "6", 2, 1},     {"7", "7", 0, 0},     {"8", "8", 1, 0}, {"9", "9", 2, 0},
    {"_", "-", 5, 0},     {"Comma", ",", 5, 1}, {"Bk", "", 5, 2},
};

}  // namespace

TFormTran::TFormTran(QWidget* owner) : TFormDBBlank(owner) {
    setObjectName("FormTran");
    setWindowTitle("Проводка");
    PlaceControls(540, 400);

    StaticText1 = new QLabel(GroupBox1);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setGeometry(10, 16, 504, 22);

    DBDateEdit1 = AddField<TDBDateEdit>(GroupBox1, "DBDateEdit1", "TRDATE", {60, 52, 110, 22});
    DBDateEdit1->SetButtonHint("Выбор даты");
    DBDateEdit1->SetDialogTitle("Выбор даты проводки");
    AddLabel(GroupBox1, "Label1", "&Дата:", DBDateEdit1, {10, 55, 48, 16});

    RadioGroup1 = new TDBRadioGroup(GroupBox1);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->SetColumns(2);
    RadioGroup1->SetItems({"По &Балансовым", "По &Забалансовым"});
    RadioGroup1->setGeometry(190, 42, 324, 40);
    RadioGroup1->SetItemIndex(0);

    // Builds one side of the entry. The control parameters are references to the member pointers,
    // so each call fills in that side's members. The account field is bound twice, to the bold
    // text and to the list, while the switch edits the separate code field. Values and captions
    // pair up by position, and the two sides differ: "A" is the second value for the debit but the
    // third for the credit.
    auto side = [this](QGroupBox*& group, const char* groupName, const QString& title, int x,
                       TDBStaticText*& text, const char* textName, TDBLookupCombo*& list,
                       const char* listName, TrLabel*& label, const char* labelName,
                       TDBSwitchButton*& button, const char* buttonName, const char* field,
                       const char* codeField, const QStringList& values,
                       const QStringList& captions) {
        group = new QGroupBox(title, GroupBox1);
        group->setObjectName(groupName);
        group->setGeometry(x, 90, 247, 140);
        text = new TDBStaticText(group);
        text->setObjectName(textName);
        text->SetDataSource(DataSource);
        text->SetDataField(field);
        text->SetAutoSize(false);
        text->SetAlignment(Qt::AlignCenter);
        QFont bold = text->font();
        bold.setBold(true);
        text->setFont(bold);
        text->setGeometry(8, 20, 231, 22);
        text->setFocusPolicy(Qt::NoFocus);
        list = AddField<TDBLookupCombo>(group, listName, field, {8, 48, 231, 22});
        // The list offers what DM1 has loaded at the moment; RadioGroup1Click reloads it when the
        // kind of entry changes.
        list->SetLookupSource(DM1->DSListAcc);
        list->SetLookupField("ACCOUNT");
        list->SetLookupDisplay("FULLNAME");
        list->SetDropDownCount(15);
        list->SetDropDownWidth(360);
        list->SetCompletion([](const QVariant& key) { return AccountText(key); });
        button = new TDBSwitchButton(group);
        button->setObjectName(buttonName);
        button->SetDataSource(DataSource);
        button->SetValues(values);
        button->SetCaptions(captions);
        button->SetDataField(codeField);
        button->setGeometry(8, 100, 231, 28);
        // Enter goes on to the next field; Space switches.
        button->setAutoDefault(false);
        label = AddLabel(group, labelName, "Изменение сальдо:", button, {8, 80, 231, 16});
    };
    side(DBGroupBox, "DBGroupBox", " ДЕБЕТ ", 10, Debet, "Debet", LCDebet, "LCDebet", DBLabel,
         "DBLabel", DBBtn, "DBBtn", "DEBET", "DBBALTYPE", {"NULL", "A", "P"},
         {" ", "Увеличение ДЕБЕТового", "Уменьшение КРЕДИТового"});
    side(CRGroupBox, "CRGroupBox", " КРЕДИТ ", 267, Credit, "Credit", LCCredit, "LCCredit", CRLabel,
         "CRLabel", CRBtn, "CRBtn", "CREDIT", "CRBALTYPE", {"NULL", "P", "A"},
         {" ", "Увеличение КРЕДИТового", "Уменьшение ДЕБЕТового"});

    GroupBox2 = new QGroupBox(" Сумма ", GroupBox1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(10, 236, 504, 112);
    Sum = AddField<TRxDBCalcEdit>(GroupBox2, "Sum", "AMOUNT", {10, 24, 190, 24});
    Sum->SetLimit(TScaledNumber::Currency(kAmountLimitUnits));
    Sum->installEventFilter(this);
    // A negative amount shown is red, whoever changed it.
    connect(Sum, &QLineEdit::textChanged, this, [this](const QString& text) {
        // While the box has the focus, SpeedButton7Click and SumExit set the colour instead.
        if (!Sum->hasFocus()) {
            SetSumRed(text.trimmed().startsWith('-'));
        }
    });
    auto* signLabel =
        AddLabel(GroupBox2, "Label2", "Учитывать в документе c", nullptr, {10, 66, 168, 16});
    signLabel->setEnabled(true);
    SignBtn = new TDBSwitchButton(GroupBox2);
    SignBtn->setObjectName("SignBtn");
    SignBtn->SetDataSource(DataSource);
    SignBtn->SetValues({"-1", "0", "1"});
    SignBtn->SetNULLisZero(false);
    // The data module loads the signs when it opens the ledger; a module opened otherwise
    // (the tools) gets them here.
    if (DM1->ImageList2.count() == 0) {
        // The count check keeps the pictures from being added a second time to a list that all
        // cards share through DM1.
        AddResourceImages(MainInstance(), "SIGN_SIGNAL", rkBitmap, &DM1->ImageList2);
    }
    SignBtn->SetGlyphs(&DM1->ImageList2);
    SignBtn->SetDataField("FACTOR");
    SignBtn->setGeometry(180, 60, 30, 28);
    SignBtn->setAutoDefault(false);

    QFont bold = font();
    bold.setBold(true);
    const QString decimal = QLocale().decimalPoint();
    for (const Key& key : kKeys) {
        auto* button = new TrSpeedButton(GroupBox2);
        button->setObjectName(QStringLiteral("SpeedButton") + key.name);
        button->SetFlat(true);
        // A key that took the focus would take it from the amount box, and leaving the box
        // disables the keypad.
        button->setFocusPolicy(Qt::NoFocus);
        const int width = key.column == 3 ? 40 : 30;
        // Columns are 32 pixels apart, with 10 more after the wide column 3. The minus key in
        // column 5 starts at 220 + 160 + 10 = 390, and a key in row 2 has its top at 20 + 56 = 76.
        const int x = 220 + key.column * 32 + (key.column > 3 ? 10 : 0);
        button->setGeometry(x, 20 + key.row * 28, width, 26);
        const QString name = key.name;
        if (name == u"Bk") {
            button->SetNumGlyphs(1);
            button->SetGlyphResource("BACKSPACE_BTN");
        } else {
            button->setText(name == u"Comma" ? decimal : QString(key.caption));
        }
        if (name == u"_" || name == u"Comma") {
            button->setFont(bold);
        }
        if (name == u"_") {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, Qt::red);
            button->setPalette(palette);
        }
        // Keys stay disabled until SumEnter finds the card in editing.
        button->setEnabled(false);
        // The name is captured by value because the local variable is gone by the time the key is
        // clicked.
        button->OnClick = [this, name] { SpeedButton7Click(name); };
        Keypad.append(button);
    }

    // The handlers are attached after the controls are set up, so choosing the first kind above
    // cannot run RadioGroup1Click on a half-built card.
    RadioGroup1->OnClick = [this] { RadioGroup1Click(); };
    LCDebet->OnClick = [this] { LCDebetClick(); };
    LCCredit->OnClick = [this] { LCCreditClick(); };

    QWidget* order[] = {DBDateEdit1, RadioGroup1, LCDebet, DBBtn, LCCredit, CRBtn, Sum, SignBtn};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

TFormTran::~TFormTran() {
    // Focus events during the teardown must no longer reach eventFilter, which works with the
    // record and the keypad.
    Sum->removeEventFilter(this);
    // The image list goes before the switches that show it.
    DBBtn->SetGlyphs(nullptr);
    CRBtn->SetGlyphs(nullptr);
    // An entry still being edited is dropped, not saved. The call is guarded because an exception
    // must not leave a destructor.
    if (IsEditing()) {
        Guarded([this] { CardDataSet()->Cancel(); });
    }
    // The fields belong to the data set, not to the card, so the changes made by RadioGroup1Click
    // would outlast it. If FormActivate never ran, there are no remembered values to put back.
    if (TDataSet* dataSet = CardDataSet(); dataSet && requirementsKept_) {
        // The fields keep the requirements they had before the card.
        dataSet->FieldByName("DEBET")->SetRequired(debetRequired_);
        dataSet->FieldByName("CREDIT")->SetRequired(creditRequired_);
    }
}

// Finds a key by the name given in kKeys; the result is null for a name that has no button, so
// callers check it.
TrSpeedButton* TFormTran::KeypadButton(const QString& key) const {
    for (TrSpeedButton* button : Keypad) {
        if (button->objectName() == QStringLiteral("SpeedButton") + key) {
            return button;
        }
    }
    return nullptr;
}

// Entries of QTran belong to the record current in Document; for a card on another data set the
// document is in QDoc. The casts give both branches the common type that the conditional
// expression needs.
TDataSet* TFormTran::DocumentDataSet() const {
    return CardDataSet() == DM1->QTran ? static_cast<TDataSet*>(DM1->Document)
                                       : static_cast<TDataSet*>(DM1->QDoc);
}

void TFormTran::ShowHeader() {
    const TDataSet* document = DocumentDataSet();
    // With no open data set or no record there is nothing to describe, and clearing removes the
    // text of an earlier document.
    if (!document->Active() || document->IsEmpty()) {
        StaticText1->clear();
        return;
    }
    StaticText1->setText(" " + document->FieldByName("TypeLookup")->AsString() + " № " +
                         document->FieldByName("NUMBER")->AsString() + " от " +
                         QLocale().toString(document->FieldByName("DOCDATE")->AsDateTime().date(),
                                            QLocale::ShortFormat));
}

void TFormTran::FormActivate() {
    TDataSet* dataSet = CardDataSet();
    // Read before RadioGroup1Click, called below, overwrites both settings; the destructor uses
    // these values.
    debetRequired_ = dataSet->FieldByName("DEBET")->Required();
    creditRequired_ = dataSet->FieldByName("CREDIT")->Required();
    requirementsKept_ = true;
    ShowHeader();
    if (KeypadButton("Comma")) {
        KeypadButton("Comma")->setText(QLocale().decimalPoint());
    }
    // Loaded once, so a repeated activation does not append the pictures again. There are three,
    // as many as each switch has values.
    if (ImageList1.count() == 0) {
        for (const char* name : {"HELP_BTN", "UP_BTN", "DOWN_BTN"}) {
            AddResourceImages(MainInstance(), name, rkBitmap, &ImageList1);
        }
    }
    DBBtn->SetGlyphs(&ImageList1);
    CRBtn->SetGlyphs(&ImageList1);

    const bool inserting = dataSet->State() == TDataSetState::dsInsert;
    if (inserting && !seriesStarted_) {
        // Only the first transaction of a series takes the document type's accounts; a copy
        // keeps its own.
        const QVariant type = DocumentDataSet()->Active()
                                  ? DocumentDataSet()->FieldByName("TYPE")->Value()
                                  : QVariant();
        for (const char* side : {"DEBET", "CREDIT"}) {
            TField* field = dataSet->FieldByName(side);
            const QVariant account =
                type.isNull() ? QVariant() : DM1->DocType->Lookup("DOCTID", {type}, side);
            // Only an empty side is filled, and only if the document type names an account for it,
            // so the two sides are decided independently.
            if (field->IsNull() && !account.isNull()) {
                field->SetValue(account);
            }
        }
    }
    // Set for an existing entry as well, so a later activation of the same card does not bring in
    // the default accounts.
    seriesStarted_ = true;

    const int debet = dataSet->FieldByName("DEBET")->AsInteger();
    const int credit = dataSet->FieldByName("CREDIT")->AsInteger();
    {
        // While this flag is set, RadioGroup1Click neither clears the accounts just read nor
        // updates the switches. The rollback restores the flag at the end of the block, even if an
        // exception leaves it.
        QScopedValueRollback quiet(settingKind_, true);
        // One off-balance account is enough to decide the kind, since such an entry may have its
        // other side empty.
        RadioGroup1->SetItemIndex(debet >= kOffBalanceBase || credit >= kOffBalanceBase ? 1 : 0);
        // Called directly so that the account list and the field requirements are set even when
        // the index has not changed.
        RadioGroup1Click();
    }
    // The kind of an existing entry is fixed; RadioGroup1Click drops the old accounts only while
    // inserting.
    RadioGroup1->setEnabled(inserting);
    FollowSwitchRule("DEBET", DBBtn);
    FollowSwitchRule("CREDIT", CRBtn);
    SetSumRed(dataSet->FieldByName("AMOUNT")->AsFloat() < 0);
}

void TFormTran::RadioGroup1Click() {
    TDataSet* dataSet = CardDataSet();
    if (!dataSet) {
        return;
    }
    // Accounts chosen for one kind do not fit the other, so a change by the user empties both
    // sides of a new entry.
    if (!settingKind_ && dataSet->State() == TDataSetState::dsInsert) {
        dataSet->FieldByName("DEBET")->Clear();
        dataSet->FieldByName("CREDIT")->Clear();
    }
    const bool balance = RadioGroup1->ItemIndex() == 0;
    // The fourth parameter selects the kind of account: "B" for balance, "O" for off-balance.
    DM1->OpenAccountList({QVariant(), QVariant(), QStringLiteral("1"),
                          balance ? QStringLiteral("B") : QStringLiteral("O"), QVariant()});
    // A balance entry needs both sides; an off-balance one has a single side.
    dataSet->FieldByName("DEBET")->SetRequired(balance);
    dataSet->FieldByName("CREDIT")->SetRequired(balance);
    // FormActivate updates the switches itself once the flag is back to its old value.
    if (!settingKind_) {
        FollowSwitchRule("DEBET", DBBtn);
        FollowSwitchRule("CREDIT", CRBtn);
    }
}

// Looks up the side's account in DM1->Account, which moves that table's current record, and sets
// the switch from what it finds. The switch can be changed only if INOUTCOME is not "1" and
// BALTYPE is "_"; an account with BALTYPE "A", for example, makes it read-only. An empty side or
// an unknown account does the same.
void TFormTran::FollowSwitchRule(const char* side, TDBSwitchButton* button) {
    const TField* field = CardDataSet()->FieldByName(side);
    bool changeable = false;
    if (!field->IsNull() && DM1->Account->FindKey({field->Value()})) {
        changeable = DM1->Account->FieldByName("INOUTCOME")->AsString() != u"1" &&
                     DM1->Account->FieldByName("BALTYPE")->AsString() == u"_";
    }
    button->SetReadOnly(!changeable);
    // A switch that cannot change is passed over by Tab and Enter.
    button->setFocusPolicy(changeable ? Qt::StrongFocus : Qt::NoFocus);
}

// A newly chosen account can have a different rule, so the switch is checked again; outside
// editing it stays as it was.
void TFormTran::LCDebetClick() {
    if (IsEditing()) {
        FollowSwitchRule("DEBET", DBBtn);
    }
}

void TFormTran::LCCreditClick() {
    if (IsEditing()) {
        FollowSwitchRule("CREDIT", CRBtn);
    }
}

void TFormTran::SetKeypadEnabled(bool enabled) {
    for (TrSpeedButton* button : Keypad) {
        button->setEnabled(enabled);
    }
}

void TFormTran::SetSumRed(bool red) {
    QPalette palette = Sum->palette();
    // The normal colour comes from the default palette, because the box's own palette may already
    // hold red.
    palette.setColor(QPalette::Text,
                     red ? QColor(Qt::red) : QPalette().color(QPalette::WindowText));
    Sum->setPalette(palette);
}

void TFormTran::SumEnter() {
    if (IsEditing()) {
        SetKeypadEnabled(true);
    }
}

void TFormTran::SumExit() {
    const TField* amount = CardDataSet() ? CardDataSet()->FieldByName("AMOUNT") : nullptr;
    // The colour follows the stored value, not the text in the box; an empty amount counts as not
    // negative.
    SetSumRed(amount && !amount->IsNull() && amount->AsFloat() < 0);
    if (IsEditing()) {
        SetKeypadEnabled(false);
    }
}

// Handles every key of the pad. It edits a copy of the box's text and writes it back once at the
// end, so a key that changes nothing leaves the record alone.
void TFormTran::SpeedButton7Click(const QString& key) {
    if (!IsEditing()) {
        return;
    }
    // The amount selected whole (as the box is entered) is typed over, as the keyboard does.
    QString text = Sum->text();
    // With "150" selected whole, the key 7 gives "7" and not "1507", and backspace empties the
    // box.
    if (Sum->hasSelectedText() && Sum->selectedText() == text) {
        text.clear();
    }
    // The digit keys have names of one to three digits, so "00" and "000" are appended whole.
    if (key.size() <= 3 && key[0].isDigit()) {
        text += key;
    } else if (key == u"_") {
        // The minus key toggles the sign wherever the typing has got to: "12" becomes "-12", and a
        // second press gives "12" again.
        if (!text.isEmpty() && text.startsWith('-')) {
            text.remove(0, 1);
            SetSumRed(false);
        } else {
            text.prepend('-');
            SetSumRed(true);
        }
    } else if (key == u"Comma") {
        // A second separator is ignored: "12,5" stays as it is.
        if (!text.contains(',')) {
            text += ',';
        }
    } else if (key == u"Bk") {
        if (!text.isEmpty()) {
            const QChar last = text.back();
            text.chop(1);
            // Backspace takes "-5" to "-" and then to an empty text; the red goes only with the
            // minus itself.
            if (last == u'-') {
                SetSumRed(false);
            }
        }
    }
    if (text != Sum->text()) {
        Sum->setText(text);
        // Text set from code does not count as typing, so the data link must be told that the
        // field has a new value to write.
        Sum->DataLink()->Modified();
    }
}

bool TFormTran::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Sum && event->type() == QEvent::FocusIn) {
        // The event is not consumed here: it goes on to the base class, and the keypad is enabled
        // before the box handles the focus.
        Guarded([this] { SumEnter(); });
    } else if (watched == Sum && event->type() == QEvent::FocusOut &&
               LeavesControl(*static_cast<QFocusEvent*>(event))) {
        // The box writes the amount first; the colour follows what it wrote.
        Sum->removeEventFilter(this);
        QCoreApplication::sendEvent(Sum, event);
        Sum->SetLimit(TScaledNumber::Currency(kAmountLimitUnits));
        Sum->installEventFilter(this);
        Guarded([this] { SumExit(); });
        // The box has already had this event, so returning true stops a second delivery.
        return true;
    }
    return TFormDBBlank::eventFilter(watched, event);
}

void TFormTran::BitBtn1Click() {
    TDataSet* dataSet = CardDataSet();
    // Both states are read before SaveCard, because saving takes the data set out of insert or
    // edit.
    const bool inserted = dataSet && dataSet->State() == TDataSetState::dsInsert;
    const bool editing = IsEditing();
    SaveCard();
    if (editing) {
        // The server counted the entry into its accounts' balances and its document's amount:
        // both are read again.
        BalancesChanged = true;
        if (DM1->Account->Active()) {
            DM1->Account->Refresh();
        }
        if (DM1->QDoc->Active()) {
            // Closing the query loses its current record, so the position is kept in a bookmark
            // and restored only if that record is still in the new result.
            const TBookmark position = DM1->QDoc->GetBookmark();
            DM1->QDoc->Close();
            DM1->QDoc->Open();
            if (!position.IsNull() && DM1->QDoc->BookmarkValid(position)) {
                DM1->QDoc->GotoBookmark(position);
            }
        }
        if (DM1->Document->Active()) {
            DM1->Document->Refresh();
        }
        ShowHeader();
    }
    // Adding goes on in a series: after each save a new record is opened in the same card. The
    // accounts of the document type are not filled in again, since seriesStarted_ is already set.
    if (inserted) {
        // The next of the series: the data module fills its defaults, the card stays.
        dataSet->Insert();
        SetSumRed(false);
        // The new record may have other accounts or none, so both switches are set again for it.
        FollowSwitchRule("DEBET", DBBtn);
        FollowSwitchRule("CREDIT", CRBtn);
        DBDateEdit1->setFocus(Qt::TabFocusReason);
        // The dialog stays open, so its result goes back to 0 and done is not called.
        setResult(0);
        return;
    }
    setResult(mrOk);
    // The qualified call goes straight to QDialog, past any override of done in the classes
    // between.
    QDialog::done(mrOk);
}
