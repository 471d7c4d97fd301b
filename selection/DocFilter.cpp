#include "selection/DocFilter.h"

#include <QGroupBox>

#include "framework/db/DBButtons.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "selection/FilterText.h"
#include "selection/PeriodEdit.h"

namespace {

const char* const kSlots[3] = {"FROM", "THROUGH", "TO"};
const char* const kPartyFields[3] = {"FROMOBJ", "THROUGHOBJ", "TOOBJ"};
const char* const kSlotNames[3] = {"[От кого]", "[Через кого]", "[Кому]"};
constexpr int kGroupHeight = 46;

}  // namespace

TFormDocFilter::TFormDocFilter(QWidget* owner, QToolButton* filterButton, const QString& baseFilter,
                               const QList<TDataSet*>& params)
    : TFormFilter(owner, filterButton, baseFilter, params) {
    setObjectName("FormDocFilter");
    setWindowTitle("Выбор документов");
    PlaceControls(381, 282);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName("DataSource1");
    DataSource1->SetDataSet(DM1 ? DM1->DocType : nullptr);
    DSFrom = new TDataSource(this);
    DSFrom->setObjectName("DSFrom");
    DSThrough = new TDataSource(this);
    DSThrough->setObjectName("DSThrough");
    DSTo = new TDataSource(this);
    DSTo->setObjectName("DSTo");

    // The period is chosen in the period dialog only, and named without "за".
    EditPeriod = new TrPeriodComboEdit(GroupBox1);
    EditPeriod->setObjectName("EditPeriod");
    EditPeriod->SetDirectInput(false);
    EditPeriod->SetNeedPrefix(false);
    EditPeriod->SetButtonHint("Выбор периода");
    EditPeriod->setGeometry(72, 10, width() - 80, 22);
    auto* periodLabel = new TrLabel(GroupBox1);
    periodLabel->setObjectName("Label1");
    periodLabel->SetCaption("&Период:");
    periodLabel->SetFocusControl(EditPeriod);
    periodLabel->setGeometry(8, 12, 60, 18);

    const auto lookup = [](QWidget* parent, const char* name, TDataSource* source, const char* key,
                           int rows, const QRect& geometry) {
        auto* box = new TDBLookupCombo(parent);
        box->setObjectName(name);
        box->SetLookupSource(source);
        box->SetLookupField(key);
        box->SetLookupDisplay("NAME");
        box->SetDisplayEmpty("(Все)");
        box->SetDropDownCount(rows);
        box->setGeometry(geometry);
        return box;
    };
    const auto clear = [](QWidget* parent, const char* name, int left, int top) {
        auto* button = new TrBitBtn(parent);
        button->setObjectName(name);
        button->SetNumGlyphs(1);
        button->SetGlyphResource("NULL_BTN");
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        button->SetHint("Очистить");
        button->setGeometry(left, top, 22, 22);
        return button;
    };
    const auto refresh = [](QWidget* parent, const char* name, TDataSource* source, int left,
                            int top) {
        auto* button = new TDBrSpeedButton(parent);
        button->setObjectName(name);
        button->SetDataSource(source);
        button->SetKindAction(tbaRefresh);
        button->setGeometry(left, top, 22, 22);
        return button;
    };

    TypeDoc = lookup(GroupBox1, "TypeDoc", DataSource1, "DOCTID", 10, QRect(72, 40, 250, 22));
    auto* typeLabel = new TrLabel(GroupBox1);
    typeLabel->setObjectName("Label2");
    typeLabel->SetCaption("&Вид:");
    typeLabel->SetFocusControl(TypeDoc);
    typeLabel->setGeometry(8, 42, 60, 18);
    rBitBtn4 = clear(GroupBox1, "rBitBtn4", 326, 40);
    TypeRefresh = refresh(GroupBox1, "TypeRefresh", DataSource1, 350, 40);

    const auto group = [&](const char* name, const QString& title, const char* listName,
                           TDataSource* source, const char* clearName, const char* refreshName,
                           TDBLookupCombo*& list, TrBitBtn*& button) {
        auto* box = new QGroupBox(title, GroupBox1);
        box->setObjectName(name);
        box->resize(365, kGroupHeight - 4);
        list = lookup(box, listName, source, "OBJID", 15, QRect(8, 16, 298, 22));
        button = clear(box, clearName, 310, 16);
        refresh(box, refreshName, source, 334, 16);
        box->hide();
        return box;
    };
    GroupBox3 = group("GroupBox3", " От кого ", "LCFrom", DSFrom, "rBitBtn3", "FromRefresh", LCFrom,
                      rBitBtn3);
    GroupBox4 = group("GroupBox4", " Через кого ", "LCThrough", DSThrough, "rBitBtn2",
                      "ThroughRefresh", LCThrough, rBitBtn2);
    GroupBox5 = group("GroupBox5", " Кому ", "LCTo", DSTo, "rBitBtn1", "ToRefresh", LCTo, rBitBtn1);

    GroupBox2 = new QGroupBox(" Сумма ", GroupBox1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 66 + 3 * kGroupHeight, 365, 46);
    auto* from = new TrLabel(GroupBox2);
    from->setObjectName("Label3");
    from->SetCaption("от");
    from->setGeometry(8, 20, 20, 18);
    Sum1 = FilterText::SumBox(GroupBox2, "Sum1", QRect(30, 18, 150, 22));
    from->SetFocusControl(Sum1);
    auto* to = new TrLabel(GroupBox2);
    to->setObjectName("Label4");
    to->SetCaption("до");
    to->setGeometry(190, 20, 20, 18);
    Sum2 = FilterText::SumBox(GroupBox2, "Sum2", QRect(212, 18, 145, 22));
    to->SetFocusControl(Sum2);

    setTabOrder(EditPeriod, TypeDoc);
    setTabOrder(TypeDoc, LCFrom);
    setTabOrder(LCFrom, LCThrough);
    setTabOrder(LCThrough, LCTo);
    setTabOrder(LCTo, Sum1);
    setTabOrder(Sum1, Sum2);

    TypeDoc->OnClick = [this] { TypeDocClick(); };
    rBitBtn1->OnClick = [this] { rBitBtn1Click(); };
    rBitBtn2->OnClick = [this] { rBitBtn2Click(); };
    rBitBtn3->OnClick = [this] { rBitBtn3Click(); };
    rBitBtn4->OnClick = [this] { rBitBtn4Click(); };

    FormCreate();
    LoadRecent();
}

TrPeriod TFormDocFilter::Period() const {
    return EditPeriod->Period();
}

void TFormDocFilter::SetPeriod(const TrPeriod& period) {
    EditPeriod->SetStartDate(period.StartDate);
    EditPeriod->SetEndDate(period.EndDate);
}

QString TFormDocFilter::PeriodText() const {
    return EditPeriod->text();
}

void TFormDocFilter::FormCreate() {
    SetPeriod(CurrentPeriod);
    if (DM1) {
        DM1->DocType->Open();
        if (DM1->Document->Active() && !DM1->Document->IsEmpty()) {
            TypeDoc->SetKeyValue(DM1->Document->FieldByName("TYPE")->Value());
        }
    }
    TypeDocClick();
}

void TFormDocFilter::PlaceGroups() {
    int top = 66;
    for (QGroupBox* box : {GroupBox3, GroupBox4, GroupBox5}) {
        if (!box->isHidden()) {
            box->move(8, top);
            top += kGroupHeight;
        }
    }
}

void TFormDocFilter::TypeDocClick() {
    if (!DM1) {
        return;
    }
    QGroupBox* groups[3] = {GroupBox3, GroupBox4, GroupBox5};
    TDBLookupCombo* lists[3] = {LCFrom, LCThrough, LCTo};
    TDataSource* sources[3] = {DSFrom, DSThrough, DSTo};
    const QVariant type = TypeDoc->KeyValue();
    TTable* types = DM1->DocType;
    if (type.isNull() || !types->Locate("DOCTID", {type})) {
        DM1->Objects->Open();
        for (int i = 0; i < 3; ++i) {
            groups[i]->show();
            sources[i]->SetDataSet(DM1->Objects);
        }
        PlaceGroups();
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const QString slot = kSlots[i];
        const bool shown = types->FieldByName(slot + "ENABLED")->AsString() == u"1";
        groups[i]->setVisible(shown);
        if (!shown) {
            lists[i]->SetKeyValue(QVariant());
            continue;
        }
        TQuery* list = DM1->OpenPartyList(i + 1, {types->FieldByName(slot + "COMP")->Value(),
                                                  types->FieldByName(slot + "MAN")->Value(),
                                                  types->FieldByName(slot + "DEPART")->Value(),
                                                  types->FieldByName(slot + "CAT")->Value(),
                                                  types->FieldByName(slot + "OWNER")->Value()});
        sources[i]->SetDataSet(list);
        if (types->FieldByName(slot + "OWNER")->AsString() == u"1") {
            lists[i]->SetKeyValue(OwnerObject);
        }
    }
    PlaceGroups();
}

void TFormDocFilter::rBitBtn1Click() {
    LCTo->SetKeyValue(QVariant());
}

void TFormDocFilter::rBitBtn2Click() {
    LCThrough->SetKeyValue(QVariant());
}

void TFormDocFilter::rBitBtn3Click() {
    LCFrom->SetKeyValue(QVariant());
}

void TFormDocFilter::rBitBtn4Click() {
    TypeDoc->SetKeyValue(QVariant());
    TypeDocClick();
}

void TFormDocFilter::BBFilterClick() {
    ClearSelection();
    const TrPeriod period = Period();
    const QString periodText = PeriodText();
    AddCondition("(DOCDATE>=" + FilterText::Date(period.StartDate) +
                     ")AND(DOCDATE<=" + FilterText::Date(period.EndDate) + ")",
                 "период " + periodText);
    QString text = periodText;
    if (const QVariant type = TypeDoc->KeyValue(); !type.isNull()) {
        AddCondition("AND(TYPE=" + QString::number(type.toLongLong()) + ")",
                     "вид " + TypeDoc->DisplayValue());
        text += ", " + TypeDoc->DisplayValue();
    }
    TDBLookupCombo* lists[3] = {LCFrom, LCThrough, LCTo};
    for (int i = 0; i < 3; ++i) {
        const QVariant party = lists[i]->KeyValue();
        if (party.isNull()) {
            continue;
        }
        const QString slot = QString::fromUtf8(kSlotNames[i]);
        AddCondition(
            QStringLiteral("AND(%1=%2)")
                .arg(QString::fromLatin1(kPartyFields[i]), QString::number(party.toLongLong())),
            slot + " " + lists[i]->DisplayValue());
        text += ", " + slot;
    }
    const TScaledNumber low = Sum1->ExactValue();
    const TScaledNumber high = Sum2->ExactValue();
    if (low.Units != 0 || high.Units != 0) {
        const QString range = "с " + FilterText::Shown(low) + " до " + FilterText::Shown(high);
        AddCondition("AND(AMOUNT>=" + FilterText::Amount(low) +
                         ")AND(AMOUNT<=" + FilterText::Amount(high) + ")",
                     "сумма " + range);
        text += ", " + range;
    }
    SelectionText = text;
    TFormFilter::BBFilterClick();
}

QString TFormDocFilter::SaveState() const {
    const TrPeriod period = Period();
    return FilterText::JoinState({{"from", period.StartDate.toString(Qt::ISODate)},
                                  {"to", period.EndDate.toString(Qt::ISODate)},
                                  {"type", TypeDoc->KeyValue().toString()},
                                  {"fromobj", LCFrom->KeyValue().toString()},
                                  {"throughobj", LCThrough->KeyValue().toString()},
                                  {"toobj", LCTo->KeyValue().toString()},
                                  {"sum1", Sum1->ExactValue().ToString()},
                                  {"sum2", Sum2->ExactValue().ToString()}});
}

void TFormDocFilter::RestoreState(const QString& state) {
    const auto values = FilterText::SplitState(state);
    const TrPeriod period{QDate::fromString(values.value("from"), Qt::ISODate),
                          QDate::fromString(values.value("to"), Qt::ISODate)};
    if (period.StartDate.isValid() && period.EndDate.isValid()) {
        SetPeriod(period);
    }
    const auto key = [](const QString& text) {
        bool ok = false;
        const int id = text.toInt(&ok);
        return ok ? QVariant(id) : QVariant();
    };
    TypeDoc->SetKeyValue(key(values.value("type")));
    TypeDocClick();
    TDBLookupCombo* lists[3] = {LCFrom, LCThrough, LCTo};
    const char* const names[3] = {"fromobj", "throughobj", "toobj"};
    for (int i = 0; i < 3; ++i) {
        if (!lists[i]->parentWidget()->isHidden()) {
            lists[i]->SetKeyValue(key(values.value(names[i])));
        }
    }
    FilterText::SetAmount(Sum1, values.value("sum1"));
    FilterText::SetAmount(Sum2, values.value("sum2"));
}
