/*
 * Puts one record of the chart on a card and keeps the number box, the dependent choices and the
 * opening balances in step with its fields. FormActivate settles IsBalance first, then
 * SetAccountKind settles IsAccount; together they decide the number format, the division filter
 * and which controls are open. After that the change and click handlers carry each edit on to the
 * fields and controls that depend on it, and write nothing unless the record is being edited.
 * quiet_ marks the moments when the card itself fills the number box. BitBtn1Click checks the
 * number before the base class takes over.
 */
#include "windows/Account.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>

#include "framework/db/DBChoice.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rLabel.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "platform/data/DataErrors.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"

namespace {

// Zero or fewer digits give 1. SetAccountKind takes 1 off the result to get the largest number
// that fits: 2 digits give 100, so the limit is 99.
int PowerOfTen(int digits) {
    int value = 1;
    for (int i = 0; i < digits; ++i) {
        value *= 10;
    }
    return value;
}

// The number box shows the number as the chart does: with leading zeros when the ledger's
// format pads that part ("05", not "5").
class TAccountNumberBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Without leadZero the width becomes 0, and as padding never shortens a text, numbers then
    // show just as they are.
    void SetPadding(int digits, bool leadZero) {
        digits_ = leadZero ? digits : 0;
        // Shown anew in the new form.
        setValue(value());
        lineEdit()->setText(textFromValue(value()));
    }

protected:
    // With a width of 2, 5 shows as "05", 12 as "12" and 123 stays whole. Zero is left as a single
    // "0", so an unset number does not look like a padded one.
    QString textFromValue(int value) const override {
        const QString digits = QString::number(value);
        return value > 0 ? digits.rightJustified(digits_, '0') : digits;
    }

private:
    int digits_ = 0;
};

// Two nulls are equal, and a null differs from every real value, even 0 or an empty text. Other
// values are compared as text, so the number 1 and the string "1" match whatever type the field
// returns.
bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull();
    }
    return a.toString() == b.toString();
}

}  // namespace

TFormAccount::TFormAccount(QWidget* owner) : TFormDBBlank(owner) {
    setObjectName("FormAccount");
    setWindowTitle("Счет");
    PlaceControls(520, 484);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName("DataSource1");
    DataSource1->SetAutoEdit(false);
    DataSource1->SetDataSet(DM1->Division);

    Number = new TAccountNumberBox(GroupBox1);
    Number->setObjectName("Number");
    QFont bold = Number->font();
    bold.setBold(true);
    Number->setFont(bold);
    Number->setGeometry(120, 16, 90, 22);
    // Qt does not support exceptions leaving a slot, so the handler runs inside Guarded.
    connect(Number, &QSpinBox::valueChanged, this, [this] { Guarded([this] { NumberChange(); }); });

    Name = AddField<TDBEdit>(GroupBox1, "Name", "NAME", {120, 42, 374, 22});

    Division = AddField<TDBLookupCombo>(GroupBox1, "Division", "DIVISION", {120, 68, 374, 22});
    Division->SetLookupSource(DataSource1);
    Division->SetLookupField("DIVID");
    Division->SetLookupDisplay("NAME");
    Division->SetDropDownCount(10);

    AddLabel(GroupBox1, "Label1", "&Номер:", Number, {10, 19, 105, 16});
    AddLabel(GroupBox1, "Label2", "Н&аименование:", Name, {10, 45, 105, 16});
    AddLabel(GroupBox1, "Label3", "&Раздел:", Division, {10, 71, 105, 16});

    auto flag = [this](const char* name, const QString& caption, const char* field, int y) {
        auto* box = AddField<TDBCheckBox>(GroupBox1, name, field, {10, y, 300, 20});
        box->setText(caption);
        box->SetValueChecked("1");
        box->SetValueUnchecked("0");
        return box;
    };
    // Items and values pair up by position: in BalType the second item stores "P". The handlers
    // test ItemIndex (below 2 or equal to 1 for BalType, above 0 for AccType1), so reordering a
    // list means changing them too.
    auto choice = [this](const char* name, const QString& caption, const QStringList& items,
                         const QStringList& values, const char* field, const QRect& geometry) {
        auto* group = AddField<TDBRadioGroup>(GroupBox1, name, field, geometry);
        group->setTitle(caption);
        group->SetItems(items);
        group->SetValues(values);
        return group;
    };
    CBEnabled = flag("CBEnabled", "&Используется в проводках", "ENABLED", 94);
    Inoutcome = flag("Inoutcome", "С&чет доходов и расходов", "INOUTCOME", 114);
    BalType = choice("BalType", " Местонахождение сальдо ",
                     {"&Дебет (счет Активов)", "&Кредит (счет Пассивов)", "Де&бет-Кредит"},
                     {"A", "P", "_"}, "BALTYPE", {10, 136, 214, 84});
    BalType1 = flag("BalType1", "&Возможно «красное» сальдо", "BALTYPE1", 226);
    AccType = choice("AccType", " Влияние на показатели финансовой отчетности ",
                     {"Балансовый &постоянный", "Ба&лансовый бессальдовый"}, {"P", "B"}, "ACCTYPE",
                     {10, 250, 484, 56});
    AccType->SetColumns(2);
    AccType1 = choice("AccType1", " Самостоятельность применения ",
                      {"&Основной", "Ре&гулирующий  контрарный", "Рег&улирующий  дополнительный"},
                      {"O", "K", "D"}, "ACCTYPE1", {230, 136, 264, 84});

    AccReg = AddField<TDBLookupCombo>(GroupBox1, "AccReg", "REGACC", {200, 314, 294, 22});
    AccReg->SetLookupSource(DM1->DSListAcc);
    AccReg->SetLookupField("ACCOUNT");
    AccReg->SetLookupDisplay("FULLNAME");
    AccReg->SetDropDownCount(10);
    AccReg->SetDropDownWidth(300);
    LabelAccReg = AddLabel(GroupBox1, "LabelAccReg", "Регулируемый счет/субсчет:", AccReg,
                           {10, 317, 185, 16});
    AccReg->hide();
    LabelAccReg->hide();

    GroupBox2 = new QGroupBox(" Сальдо на дату установки программы ", GroupBox1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(10, 344, 484, 84);
    DBBal = AddField<TRxDBCalcEdit>(GroupBox2, "DBBal", "INITDBBALANCE", {60, 30, 160, 22});
    CRBal = AddField<TRxDBCalcEdit>(GroupBox2, "CRBal", "INITCRBALANCE", {310, 30, 160, 22});
    for (TRxDBCalcEdit* balance : {DBBal, CRBal}) {
        balance->SetLimit(TScaledNumber::Currency(kAmountLimitUnits));
    }
    AddLabel(GroupBox2, "Label4", "Дебет:", DBBal, {8, 33, 50, 16});
    AddLabel(GroupBox2, "Label5", "Кредит:", CRBal, {250, 33, 55, 16});
    LabelClosed = AddLabel(GroupBox2, "LabelClosed", QString(), nullptr, {8, 58, 468, 20});
    LabelClosed->hide();
    // Needs both AccReg, already hidden, and GroupBox2 to exist. With the row hidden the height
    // becomes 314 + 84 + 56 = 454 instead of the 484 set at the start.
    PlaceRows();

    // Attached last, because the handlers reach across to controls such as AccReg, DBBal and
    // CRBal, which must exist by then.
    BalType->OnClick = [this] { BalTypeClick(); };
    BalType1->OnClick = [this] { BalType1Click(); };
    Inoutcome->OnClick = [this] { InoutcomeClick(); };
    AccType1->OnClick = [this] { AccType1Click(); };

    QWidget* order[] = {Number,   Name,    Division, CBEnabled, Inoutcome, BalType,
                        BalType1, AccType, AccType1, AccReg,    DBBal,     CRBal};
    // setTabOrder links just two widgets, so the chain is built pair by pair, from the first to
    // the last.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// A card closed in the middle of an edit drops its changes, so the shared data set is not left in
// an editing state. Each step has its own Guarded, since an exception leaving a destructor would
// end the program.
TFormAccount::~TFormAccount() {
    if (IsEditing()) {
        Guarded([this] { CardDataSet()->Cancel(); });
    }
    // The divisions get back the filter the card found on them.
    if (divisions_) {
        Guarded([this] { divisions_->Restore(); });
    }
}

// Depends on IsBalance, so that flag has to be right before the number is split or composed.
const AccountFormat& TFormAccount::Format() const {
    return IsBalance ? BalanceFormat : OffBalanceFormat;
}

// A value equal to the stored one is not written, so handlers run on opening the card leave
// matching fields untouched.
void TFormAccount::SetField(const char* name, const QVariant& value) {
    TField* field = CardDataSet()->FieldByName(name);
    if (!SameValue(field->Value(), value)) {
        field->SetValue(value);
    }
}

// Changes the text colour alone; whether the control accepts input is set separately by the
// callers. The normal colour comes from a default palette, not from the control, whose own may
// already be grey.
void TFormAccount::Grey(QWidget* control, bool grey) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text,
                     grey ? QColor(Qt::gray) : QPalette().color(QPalette::WindowText));
    control->setPalette(palette);
}

void TFormAccount::FormActivate() {
    TDataSet* dataSet = CardDataSet();
    bool isAccount = false;
    // A new record has no number to judge by, so the tree decides; without a tree it counts as an
    // off-balance sub-account. An existing record is an account when ACCOUNT equals ONLYACC.
    if (dataSet->State() == TDataSetState::dsInsert) {
        const TAccountsTree* tree = DM1->AccountsTree();
        IsBalance = tree && tree->BalanceBranchActive();
        isAccount = tree && tree->RootSelected();
    } else {
        const int account = dataSet->FieldByName("ACCOUNT")->AsInteger();
        IsBalance = account < kOffBalanceBase;
        isAccount = account == dataSet->FieldByName("ONLYACC")->AsInteger();
    }
    // Comes after IsBalance is set, because the caption and the number format both depend on it.
    SetAccountKind(isAccount);

    // Created once per card, so a later activation changes the filter again but keeps the scope
    // that knows the one to restore.
    if (!divisions_) {
        divisions_ = std::make_unique<TFilterScope>(DM1->Division);
    }
    divisions_->Change(IsBalance ? "TYPE='B'" : "TYPE='O'");

    // BalType1Click returns early under the same condition, so the handlers called below cannot
    // open the balance boxes again.
    if (!InitialBalanceMode || InitialBalancesClosed()) {
        for (QWidget* control : GroupBox2->findChildren<QWidget*>()) {
            control->setEnabled(false);
        }
    }
    // The server keeps the closed period; the card says why the balances stay as they are.
    if (InitialBalancesClosed()) {
        const QString reason =
            QStringLiteral("Период по %1 закрыт: начальные остатки не изменяются.")
                .arg(ClosedThrough.toString(QStringLiteral("dd.MM.yyyy")));
        LabelClosed->SetCaption(reason);
        // The label is a child of GroupBox2, so the loop above has disabled it along with the
        // boxes.
        LabelClosed->setEnabled(true);
        LabelClosed->show();
        GroupBox2->setToolTip(reason);
    }
    if (IsBalance) {
        // Comes before AccType1Click, which may read ACCOUNT from ListAcc.
        DM1->OpenAccountList(
            {QVariant(), dataSet->FieldByName("ONLYACC")->Value(), QVariant(), "B", QVariant()});
        BalTypeClick();
        AccType1Click();
    } else {
        // Off-balance records do not use these choices, so they are shut and their handlers are
        // not run here.
        for (QWidget* control :
             std::initializer_list<QWidget*>{Inoutcome, BalType, BalType1, AccType, AccType1}) {
            control->setEnabled(false);
        }
    }
    Number->setEnabled(IsEditing());
    Division->setEnabled(IsAccount);
    Grey(Division, !IsAccount);
}

void TFormAccount::SetAccountKind(bool isAccount) {
    IsAccount = isAccount;
    AccType->setEnabled(isAccount);
    TDataSet* dataSet = CardDataSet();
    const int account = dataSet->FieldByName("ACCOUNT")->AsInteger();
    const AccountFormat& format = Format();
    QString caption;
    // Changing the range or the value emits valueChanged. Without this flag NumberChange would
    // take a clamped or half-loaded number for input and write it to the record.
    QScopedValueRollback quiet(quiet_, true);
    if (isAccount) {
        caption = QString(IsBalance ? "Б" : "Заб") + "алансовый счет";
        if (dataSet->State() != TDataSetState::dsInsert) {
            caption += " " + AccountText(account);
        }
        // The maximum is set before the value, because a spin box clamps a value to its current
        // range.
        Number->setMaximum(PowerOfTen(format.AccSize) - 1);
        static_cast<TAccountNumberBox*>(Number)->SetPadding(format.AccSize, format.AccLeadZero);
        // The remainder drops the off-balance base and the division drops the sub-account part. If
        // Divisor were 1000, a remainder of 5012 would show as 5, and the sub-account branch would
        // show 12.
        Number->setValue((account % kOffBalanceBase) / format.Divisor);
    } else {
        caption = "Субсчет балансового счета " + AccountText(account);
        if (!IsBalance) {
            // Turns "балансового" into "забалансового"; the first "бал" in the caption is the one
            // in that word.
            caption.replace(caption.indexOf("бал"), 3, "забал");
        }
        // Staying below Divisor keeps a sub-account's number from spilling into the account's
        // part.
        Number->setMaximum(format.Divisor - 1);
        static_cast<TAccountNumberBox*>(Number)->SetPadding(format.SubSize, format.SubLeadZero);
        Number->setValue(account % format.Divisor);
    }
    setWindowTitle(caption);
    SetupCard(dataSet);
}

void TFormAccount::NumberChange() {
    if (quiet_ || !IsEditing()) {
        return;
    }
    TDataSet* dataSet = CardDataSet();
    const int current = dataSet->FieldByName("ACCOUNT")->AsInteger();
    if (IsAccount) {
        const int account = Number->value() * Format().Divisor + (IsBalance ? 0 : kOffBalanceBase);
        if (account != current) {
            dataSet->FieldByName("ACCOUNT")->SetAsInteger(account);
            // ONLYACC follows ACCOUNT, as their equality is what marks the record as an account in
            // FormActivate. A sub-account changes ACCOUNT alone and keeps ONLYACC as its base.
            dataSet->FieldByName("ONLYACC")->SetAsInteger(account);
        }
    } else {
        const int account = dataSet->FieldByName("ONLYACC")->AsInteger() + Number->value();
        if (account != current) {
            dataSet->FieldByName("ACCOUNT")->SetAsInteger(account);
        }
    }
}

void TFormAccount::BalTypeClick() {
    // The third item, debit-credit, leaves no choice about the "red" balance: the box is shut and
    // its field is set to "1" below.
    BalType1->setEnabled(BalType->ItemIndex() < 2);
    if (BalType1->isEnabled() || !IsEditing()) {
        BalType1Click();
    } else {
        // The box shows the field without running its handler; the boxes of the balances
        // follow it here as they follow a click.
        SetField("BALTYPE1", "1");
        BalType1Click();
    }
}

// A side is open if the balance belongs there or a "red" one is allowed. Debit without "red" opens
// DBBal, and CRBal is set to 0 and greyed; with "red" both are open. A closed side is zeroed so
// that no amount stays where it cannot be edited.
void TFormAccount::BalType1Click() {
    if (!InitialBalanceMode || InitialBalancesClosed() || !IsEditing()) {
        return;
    }
    const int location = BalType->ItemIndex();
    const bool red = BalType1->isChecked();
    const bool debit = location == 0 || red;
    const bool credit = location == 1 || red;
    DBBal->setEnabled(debit);
    CRBal->setEnabled(credit);
    if (!debit) {
        SetField("INITDBBALANCE", 0);
    }
    if (!credit) {
        SetField("INITCRBALANCE", 0);
    }
    Grey(DBBal, !debit);
    Grey(CRBal, !credit);
}

// Ticking moves the balance to the credit item and locks both controls. Unticking opens BalType
// again, and BalType1 too unless the debit-credit item is chosen, the same exception BalTypeClick
// makes.
void TFormAccount::InoutcomeClick() {
    if (!IsEditing()) {
        return;
    }
    const bool ticked = Inoutcome->isChecked();
    if (ticked) {
        BalType->SetItemIndex(1);
    }
    BalType1->setChecked(true);
    BalType->setEnabled(!ticked);
    BalType1->setEnabled(!ticked && BalType->ItemIndex() != 2);
}

void TFormAccount::AccType1Click() {
    // Index 0 is the principal account; both regulating kinds come after it.
    const bool regulating = AccType1->ItemIndex() > 0;
    AccReg->setVisible(regulating);
    LabelAccReg->setVisible(regulating);
    PlaceRows();
    if (IsEditing()) {
        SetField("REGACC", regulating ? DM1->ListAcc->FieldByName("ACCOUNT")->Value() : QVariant());
    }
}

void TFormAccount::PlaceRows() {
    int top = 314;
    // isHidden reads the row's own flag. isVisible would also be false while the card itself is
    // not yet on screen, and the row would get no space.
    if (!AccReg->isHidden()) {
        top += 30;
    }
    GroupBox2->move(10, top);
    PlaceControls(520, top + GroupBox2->height() + 56);
}

void TFormAccount::BitBtn1Click() {
    // Read before the base class runs, as saving can end the editing state that the refresh below
    // depends on.
    const bool editing = IsEditing();
    if (editing) {
        // The number box writes its part as it changes; what it shows now is what is saved.
        if (Number->value() == 0) {
            Number->setFocus();
            throw EDatabaseError(IsAccount ? "Номер счета не может быть равен 0."
                                           : "Номер субсчета не может быть равен 0.");
        }
    }
    TFormDBBlank::BitBtn1Click();
    if (editing) {
        // The grid stays on the record just saved.
        DM1->RefreshAccounts(true, CardDataSet()->FieldByName("ACCOUNT")->Value());
    }
}
