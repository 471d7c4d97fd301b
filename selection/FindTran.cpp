/*
 * Narrows transactions by period, account and amount range. The account boxes work in two ways:
 * one account on the debit side, the credit side or either, or a pair of debit and credit accounts
 * for a specific transaction. The check box handlers keep these modes apart and are also called
 * directly after a box is changed in code, since setChecked emits no clicked signal. BBFilterClick
 * turns the controls into conditions and a description for the base class, while SaveState and
 * RestoreState carry the same controls through the list of recent selections.
 */
#include "selection/FindTran.h"

#include <QCheckBox>
#include <QGroupBox>

#include "framework/db/DBLookup.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "selection/FilterText.h"
#include "selection/PeriodEdit.h"

// The order matters: the object name comes before LoadRecent, which builds its registry key from
// it, and the controls come before FormCreate, which fills and enables them.
TFormFindTran::TFormFindTran(QWidget* owner, QToolButton* filterButton, const QString& baseFilter,
                             const QList<TDataSet*>& params)
    : TFormFilter(owner, filterButton, baseFilter, params) {
    setObjectName("FormFindTran");
    setWindowTitle("Выбор проводок");
    PlaceControls(392, 241);

    // The period is chosen in the period dialog only, and named without "за".
    EditPeriod = new TrPeriodComboEdit(GroupBox1);
    EditPeriod->setObjectName("EditPeriod");
    EditPeriod->SetDirectInput(false);
    EditPeriod->SetNeedPrefix(false);
    EditPeriod->SetButtonHint("Выбор периода");
    // The width is that set by PlaceControls above: 392 - 80 = 312, which ends the box at 384, 8
    // pixels from the edge.
    EditPeriod->setGeometry(72, 10, width() - 80, 22);
    auto* periodLabel = new TrLabel(GroupBox1);
    periodLabel->setObjectName("Label1");
    periodLabel->SetCaption("&Период:");
    periodLabel->SetFocusControl(EditPeriod);
    periodLabel->setGeometry(8, 12, 60, 18);

    GroupBox3 = new QGroupBox(GroupBox1);
    GroupBox3->setObjectName("GroupBox3");
    GroupBox3->setGeometry(8, 40, 376, 104);
    CheckBox1 = new QCheckBox("С&чета ", GroupBox3);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    CheckBox1->setGeometry(8, 0, 70, 18);

    GroupBox4 = new QGroupBox(GroupBox3);
    GroupBox4->setObjectName("GroupBox4");
    GroupBox4->setGeometry(8, 20, 172, 78);
    CBDb = new QCheckBox("&Дебет", GroupBox4);
    CBDb->setObjectName("CBDb");
    CBDb->setChecked(true);
    CBDb->setGeometry(6, 6, 150, 18);
    CBCr = new QCheckBox("&Кредит", GroupBox4);
    CBCr->setObjectName("CBCr");
    CBCr->setChecked(true);
    CBCr->setGeometry(6, 28, 150, 18);
    CBTr = new QCheckBox("К&онкретная проводка", GroupBox4);
    CBTr->setObjectName("CBTr");
    CBTr->setGeometry(6, 50, 164, 18);

    // Both account boxes look up in the same list, by ACCOUNT, and show FULLNAME. They start
    // disabled, and CheckBox1Click enables them from FormCreate. Without the data module they have
    // no source and stay empty.
    const auto lookup = [this](const char* name, const QRect& geometry) {
        auto* box = new TDBLookupCombo(GroupBox3);
        box->setObjectName(name);
        box->SetLookupSource(DM1 ? DM1->DSListAcc : nullptr);
        box->SetLookupField("ACCOUNT");
        box->SetLookupDisplay("FULLNAME");
        box->SetDropDownCount(15);
        box->SetDropDownWidth(360);
        box->setGeometry(geometry);
        box->setEnabled(false);
        return box;
    };
    Debet = lookup("Debet", QRect(244, 24, 124, 22));
    LabelDb = new TrLabel(GroupBox3);
    LabelDb->setObjectName("LabelDb");
    LabelDb->SetCaption("Счет:");
    LabelDb->SetFocusControl(Debet);
    LabelDb->setGeometry(186, 26, 58, 18);
    Credit = lookup("Credit", QRect(244, 60, 124, 22));
    // Hidden together with its label until a specific transaction is chosen. In the other modes
    // the debit box holds the single account, whichever side it is on.
    Credit->hide();
    LabelCr = new TrLabel(GroupBox3);
    LabelCr->setObjectName("LabelCr");
    LabelCr->SetCaption("Кредит:");
    LabelCr->SetFocusControl(Credit);
    LabelCr->setGeometry(186, 62, 58, 18);
    LabelCr->hide();

    GroupBox5 = new QGroupBox(" Сумма ", GroupBox1);
    GroupBox5->setObjectName("GroupBox5");
    GroupBox5->setGeometry(8, 150, 376, 50);
    auto* from = new TrLabel(GroupBox5);
    from->setObjectName("Label2");
    from->SetCaption("от");
    from->setGeometry(8, 22, 20, 18);
    Sum1 = FilterText::SumBox(GroupBox5, "Sum1", QRect(30, 20, 150, 22));
    from->SetFocusControl(Sum1);
    auto* to = new TrLabel(GroupBox5);
    to->setObjectName("Label3");
    to->SetCaption("до");
    to->setGeometry(192, 22, 20, 18);
    Sum2 = FilterText::SumBox(GroupBox5, "Sum2", QRect(214, 20, 150, 22));
    to->SetFocusControl(Sum2);

    // Each call continues from the control that ended the previous one, so a new control has to be
    // inserted into the chain at its place.
    setTabOrder(EditPeriod, CheckBox1);
    setTabOrder(CheckBox1, CBDb);
    setTabOrder(CBDb, CBCr);
    setTabOrder(CBCr, CBTr);
    setTabOrder(CBTr, Debet);
    setTabOrder(Debet, Credit);
    setTabOrder(Credit, Sum1);
    setTabOrder(Sum1, Sum2);

    // The clicked signal is used instead of toggled, so the handlers can set each other's boxes
    // without setting off further calls.
    connect(CheckBox1, &QCheckBox::clicked, this,
            [this] { Guarded([this] { CheckBox1Click(); }); });
    connect(CBDb, &QCheckBox::clicked, this, [this] { Guarded([this] { CBDbClick(CBDb); }); });
    connect(CBCr, &QCheckBox::clicked, this, [this] { Guarded([this] { CBDbClick(CBCr); }); });
    connect(CBTr, &QCheckBox::clicked, this, [this] { Guarded([this] { CBTrClick(); }); });

    FormCreate();
    LoadRecent();
}

TrPeriod TFormFindTran::Period() const {
    return EditPeriod->Period();
}

void TFormFindTran::SetPeriod(const TrPeriod& period) {
    EditPeriod->SetStartDate(period.StartDate);
    EditPeriod->SetEndDate(period.EndDate);
}

QString TFormFindTran::PeriodText() const {
    return EditPeriod->text();
}

// The account list is opened before CheckBox1Click, which takes the first account from it.
void TFormFindTran::FormCreate() {
    if (DM1) {
        DM1->OpenAccountList({QVariant(), QVariant(), QStringLiteral("1"), QVariant(), QVariant()});
    }
    SetPeriod(CurrentPeriod);
    CheckBox1Click();
}

// While the list is closed the box keeps its key; an open but empty list clears it. The call moves
// the cursor of the list that both boxes share.
void TFormFindTran::takeFirstAccount(TDBLookupCombo* box) {
    if (!DM1 || !DM1->ListAcc->Active()) {
        return;
    }
    DM1->ListAcc->First();
    box->SetKeyValue(DM1->ListAcc->IsEmpty() ? QVariant()
                                             : DM1->ListAcc->FieldByName("ACCOUNT")->Value());
}

// Ticking the box starts again from the first account, so an earlier choice is lost; unticking
// clears the keys. RestoreState must therefore set its accounts after this call.
void TFormFindTran::CheckBox1Click() {
    const bool on = CheckBox1->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(Debet), static_cast<QWidget*>(Credit),
                             static_cast<QWidget*>(GroupBox4), static_cast<QWidget*>(CBDb),
                             static_cast<QWidget*>(CBCr), static_cast<QWidget*>(CBTr),
                             static_cast<QWidget*>(LabelDb), static_cast<QWidget*>(LabelCr)}) {
        control->setEnabled(on);
    }
    const bool oneTransaction = CBTr->isChecked();
    if (on) {
        takeFirstAccount(Debet);
        // In the other modes the credit box is hidden and its key already cleared, so it is left
        // alone.
        if (oneTransaction) {
            takeFirstAccount(Credit);
        }
    } else {
        Debet->SetKeyValue(QVariant());
        if (oneTransaction) {
            Credit->SetKeyValue(QVariant());
        }
    }
}

// Together with CBTrClick this keeps one of two states: CBTr alone, or at least one of CBDb and
// CBCr without CBTr. Unticking the last side switches to the specific transaction. Unticking one
// of two sides changes nothing else, as the remaining side says where to look.
void TFormFindTran::CBDbClick(QCheckBox* clicked) {
    if (!CBDb->isChecked() && !CBCr->isChecked()) {
        CBTr->setChecked(true);
        CBTrClick();
        return;
    }
    if (clicked->isChecked()) {
        // Ticking a side leaves the transaction mode. The credit key is cleared as well, so that
        // SaveState does not store an account the user no longer sees.
        CBTr->setChecked(false);
        LabelDb->SetCaption("Счет:");
        LabelCr->hide();
        Credit->hide();
        Credit->SetKeyValue(QVariant());
    }
}

// The debit box keeps its account when the mode is switched on, while the credit box starts from
// the first one. Unticking CBTr falls back to the debit side, because otherwise no box would be
// ticked.
void TFormFindTran::CBTrClick() {
    if (CBTr->isChecked()) {
        CBDb->setChecked(false);
        CBCr->setChecked(false);
        LabelDb->SetCaption("Дебет:");
        LabelCr->show();
        Credit->show();
        takeFirstAccount(Credit);
    } else if (!CBCr->isChecked()) {
        CBDb->setChecked(true);
        // Back in the debit mode: the credit box goes, as when the debit box is ticked.
        CBDbClick(CBDb);
    }
}

// Takes the number in front of the name for the description: "68.2. Taxes" gives "68.2", since a
// dot inside the number has no blank after it. Text without such a dot gives an empty string.
QString TFormFindTran::AccountText(const QString& shown) {
    const qsizetype dot = shown.indexOf(". ");
    return dot < 0 ? QString() : shown.left(dot);
}

void TFormFindTran::BBFilterClick() {
    // The dialog is reused, so the conditions of the previous press have to go first.
    ClearSelection();
    const TrPeriod period = Period();
    const QString periodText = PeriodText();
    // The period is always present and comes first, without a leading AND. The later conditions
    // each start with "AND(", so the expression is complete after any of them.
    AddCondition("(TRDATE>=" + FilterText::Date(period.StartDate) +
                     ")AND(TRDATE<=" + FilterText::Date(period.EndDate) + ")",
                 "период " + periodText);
    QString text = periodText;
    if (CheckBox1->isChecked()) {
        // An empty account would make no condition the user could read.
        if (Debet->KeyValue().isNull() || (CBTr->isChecked() && Credit->KeyValue().isNull())) {
            (Debet->KeyValue().isNull() ? Debet : Credit)->setFocus();
            // Thrown before the base method is called, so the data set keeps its filter and the
            // dialog stays open, with the focus on the box to fill.
            throw EInputError("Выберите счет.");
        }
        const QString a = Debet->KeyValue().toString();
        const QString debet = AccountText(Debet->DisplayValue());
        if (CBTr->isChecked()) {
            const QString credit = AccountText(Credit->DisplayValue());
            AddCondition("AND(DEBET=" + a + ")", "Дт " + debet);
            AddCondition("AND(CREDIT=" + Credit->KeyValue().toString() + ")", "Кт " + credit);
            text += ", Дт " + debet + ", Кт " + credit;
        } else if (CBDb->isChecked() && CBCr->isChecked()) {
            // The outer parentheses hold the OR together. AND binds tighter, so without them a
            // debit match would pass whatever its period.
            AddCondition("AND((CREDIT=" + a + ")OR(DEBET=" + a + "))", "Дт или Кт " + debet);
            text += ", Дт или Кт " + debet;
        } else if (CBDb->isChecked()) {
            AddCondition("AND(DEBET=" + a + ")", "Дт " + debet);
            text += ", Дт " + debet;
        } else {
            // In the single-account modes the account is in the debit box, also when the credit
            // side is searched.
            AddCondition("AND(CREDIT=" + a + ")", "Кт " + debet);
            text += ", Кт " + debet;
        }
    }
    const TScaledNumber low = Sum1->ExactValue();
    const TScaledNumber high = Sum2->ExactValue();
    // Two zeros mean no amount condition. One nonzero box is enough for both bounds to apply: 0
    // and 500 give AMOUNT>=0.0000 and AMOUNT<=500.0000.
    if (low.Units != 0 || high.Units != 0) {
        const QString range = "с " + FilterText::Shown(low) + " до " + FilterText::Shown(high);
        AddCondition("AND(AMOUNT>=" + FilterText::Amount(low) +
                         ")AND(AMOUNT<=" + FilterText::Amount(high) + ")",
                     "сумма " + range);
        text += ", " + range;
    }
    // Set before the base call, which stores this text as the description of the recent selection.
    SelectionText = text;
    TFormFilter::BBFilterClick();
}

// The names must match those read in RestoreState. Dates and amounts are written independently of
// the locale and in a fixed order, so equal conditions give equal text, by which the base
// recognises a repeated selection. An empty account box gives an empty value.
QString TFormFindTran::SaveState() const {
    const TrPeriod period = Period();
    const QString mode = CBTr->isChecked()                        ? QStringLiteral("tr")
                         : CBDb->isChecked() && CBCr->isChecked() ? QStringLiteral("both")
                         : CBDb->isChecked()                      ? QStringLiteral("db")
                                                                  : QStringLiteral("cr");
    return FilterText::JoinState({{"from", period.StartDate.toString(Qt::ISODate)},
                                  {"to", period.EndDate.toString(Qt::ISODate)},
                                  {"accounts", CheckBox1->isChecked() ? "1" : "0"},
                                  {"mode", mode},
                                  {"debet", Debet->KeyValue().toString()},
                                  {"credit", Credit->KeyValue().toString()},
                                  {"sum1", Sum1->ExactValue().ToString()},
                                  {"sum2", Sum2->ExactValue().ToString()}});
}

void TFormFindTran::RestoreState(const QString& state) {
    const auto values = FilterText::SplitState(state);
    const TrPeriod period{QDate::fromString(values.value("from"), Qt::ISODate),
                          QDate::fromString(values.value("to"), Qt::ISODate)};
    // Unless both dates can be read, the period box stays as it is.
    if (period.StartDate.isValid() && period.EndDate.isValid()) {
        SetPeriod(period);
    }
    const QString mode = values.value("mode");
    CheckBox1->setChecked(values.value("accounts") == u"1");
    if (mode == u"tr") {
        CBTr->setChecked(true);
        CBTrClick();
    } else {
        // "db" ticks the debit side, "cr" the credit side, and "both" or an unknown mode ticks the
        // two.
        CBDb->setChecked(mode != u"cr");
        CBCr->setChecked(mode != u"db");
        // The handler gets a box that has just been ticked, so it takes the branch that unticks
        // CBTr and hides the credit box.
        CBDbClick(mode == u"cr" ? CBCr : CBDb);
    }
    // Enables or disables the account controls and puts in the first accounts, which the stored
    // keys below then replace.
    CheckBox1Click();
    if (CheckBox1->isChecked()) {
        const auto key = [](const QString& text) {
            bool ok = false;
            const int account = text.toInt(&ok);
            // Text that is not a number, an empty one included, gives a null key, and
            // BBFilterClick then asks for an account.
            return ok ? QVariant(account) : QVariant();
        };
        Debet->SetKeyValue(key(values.value("debet")));
        if (mode == u"tr") {
            Credit->SetKeyValue(key(values.value("credit")));
        }
    }
    FilterText::SetAmount(Sum1, values.value("sum1"));
    FilterText::SetAmount(Sum2, values.value("sum2"));
}
