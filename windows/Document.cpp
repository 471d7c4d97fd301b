/*
 * Shows a source document and reshapes the card around its type. TypeDocClick is the centre: it
 * runs on first show and on each choice of a type, moves DocTypes to the type's record and from
 * there sets the number's mask, the proposal, the visible parties and their lists. TypeFlag reads
 * that same current record, and AdditionKind doubles as the sign that a type was found. Saving
 * goes through the base card, after which a new document may lead on to the payment-order card
 * opened by AdditionClick. The lists and details live in the shared DM1 and outlast the card, so
 * what the card hangs on them is taken off again.
 */
#include "windows/Document.h"

#include <QFrame>
#include <QGroupBox>
#include <QScopedValueRollback>
#include <exception>

#include "framework/db/DBButtons.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "windows/PayOrder.h"

namespace {

constexpr int kWidth = 470;
// The step from one party box to the next; the box itself is 4 lower, 46, which leaves the gap.
constexpr int kGroupHeight = 50;

// Both arrays share one index with the boxes, lists and sources below: 0 is from, 1 is through, 2
// is to. The slot is also the start of a field name in DocTypes, as "FROM" and "ENABLED" give
// FROMENABLED.
const char* const kSlots[3] = {"FROM", "THROUGH", "TO"};
const char* const kPartyFields[3] = {"FROMOBJ", "THROUGHOBJ", "TOOBJ"};

// An empty field clears the parameter, so a value from an earlier document cannot stay behind in
// the shared queries.
void SetParam(TParam& param, const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        param.Clear();
    } else {
        param.SetValue(value);
    }
}

}  // namespace

TFormDocument::TFormDocument(QWidget* owner) : TFormDBBlank(owner) {
    setObjectName("FormDocument");
    setWindowTitle("Документ");

    DSType = new TDataSource(this);
    DSType->setObjectName("DSType");
    DSType->SetAutoEdit(false);
    DSFrom = new TDataSource(this);
    DSFrom->setObjectName("DSFrom");
    DSThrough = new TDataSource(this);
    DSThrough->setObjectName("DSThrough");
    DSTo = new TDataSource(this);
    DSTo->setObjectName("DSTo");
    for (TDataSource* source : {DSFrom, DSThrough, DSTo}) {
        source->SetAutoEdit(false);
    }

    Panel1 = new QFrame(GroupBox1);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 14, kWidth - 32, 86);
    TypeDoc = AddField<TDBLookupCombo>(Panel1, "TypeDoc", "TypeLookup", {80, 2, 320, 22});
    TypeDoc->SetDropDownCount(10);
    TypeDoc->OnClick = [this] { TypeDocClick(); };
    TypeRefresh = new TDBrSpeedButton(Panel1);
    TypeRefresh->setObjectName("TypeRefresh");
    TypeRefresh->SetDataSource(DSType);
    TypeRefresh->SetKindAction(tbaRefresh);
    TypeRefresh->setGeometry(404, 2, 22, 22);
    NumberDoc = AddField<TDBEdit>(Panel1, "NumberDoc", "NUMBER", {80, 30, 120, 22});
    DateDoc = AddField<TDBDateEdit>(Panel1, "DateDoc", "DOCDATE", {276, 30, 150, 22});
    RxDBCalcEdit1 = AddField<TRxDBCalcEdit>(Panel1, "RxDBCalcEdit1", "AMOUNT", {80, 58, 160, 22});
    // The amount is only shown here; being disabled, it is also passed over by Enter.
    RxDBCalcEdit1->setEnabled(false);
    AddLabel(Panel1, "Label1", "&Вид:", TypeDoc, {0, 5, 78, 16});
    AddLabel(Panel1, "Label2", "&Номер:", NumberDoc, {0, 33, 78, 16});
    AddLabel(Panel1, "Label3", "&Дата:", DateDoc, {222, 33, 52, 16});
    AddLabel(Panel1, "Label4", "Су&мма:", RxDBCalcEdit1, {0, 61, 78, 16});

    // Holds references to the member pointers, so the loop that builds the three boxes fills the
    // card's own members through them.
    struct Party {
        QGroupBox*& group;
        TDBLookupCombo*& list;
        TDBNULLSpeedButton*& clear;
        TDBrSpeedButton*& refresh;
        const char* groupName;
        const char* title;
        const char* listName;
        const char* clearName;
        const char* refreshName;
        TDataSource* source;
    };
    Party parties[3] = {
        {GroupBox3, LCFrom, DBNULLButton1, DBActionButton2, "GroupBox3", " От кого ", "LCFrom",
         "DBNULLButton1", "DBActionButton2", DSFrom},
        {GroupBox4, LCThrough, DBNULLButton2, DBActionButton3, "GroupBox4", " Через кого ",
         "LCThrough", "DBNULLButton2", "DBActionButton3", DSThrough},
        {GroupBox5, LCTo, DBNULLButton3, DBActionButton4, "GroupBox5", " Кому ", "LCTo",
         "DBNULLButton3", "DBActionButton4", DSTo},
    };
    for (int i = 0; i < 3; ++i) {
        Party& p = parties[i];
        p.group = new QGroupBox(p.title, GroupBox1);
        p.group->setObjectName(p.groupName);
        // The top of 0 is provisional: PlaceGroups moves a box to its real place once it is shown.
        p.group->setGeometry(8, 0, kWidth - 32, kGroupHeight - 4);
        p.list = AddField<TDBLookupCombo>(p.group, p.listName, kPartyFields[i],
                                          {10, 18, kWidth - 100, 22});
        p.list->SetLookupSource(p.source);
        p.list->SetLookupField("OBJID");
        p.list->SetLookupDisplay("NAME");
        p.list->SetDropDownCount(15);
        p.clear = new TDBNULLSpeedButton(p.group);
        p.clear->setObjectName(p.clearName);
        p.clear->SetDataSource(DataSource);
        p.clear->SetDataField(kPartyFields[i]);
        p.clear->SetHint("Очистить|Очистить поле");
        p.clear->setGeometry(kWidth - 86, 18, 22, 22);
        // The handler below outlives this loop and the local array, so it captures its own copy of
        // the slot name.
        const QString slot = kSlots[i];
        // The necessary party and the ledger's own organisation are never cleared by hand.
        p.clear->SetOnActiveChanged([this, slot](QObject*, TFieldDataLink*, bool& enabled) {
            enabled =
                enabled && TypeFlag(slot, "NECESSARY") != u"1" && TypeFlag(slot, "OWNER") != u"1";
        });
        // Stays off until TypeDocClick asks again for the type's flags.
        p.clear->setEnabled(false);
        p.refresh = new TDBrSpeedButton(p.group);
        p.refresh->setObjectName(p.refreshName);
        p.refresh->SetDataSource(p.source);
        p.refresh->SetKindAction(tbaRefresh);
        p.refresh->setGeometry(kWidth - 62, 18, 22, 22);
        // Hidden until a type enables the slot; PlaceGroups gives a hidden box no space.
        p.group->hide();
    }

    Panel2 = new QFrame(GroupBox1);
    Panel2->setObjectName("Panel2");
    Descript = AddField<TDBMemo>(Panel2, "Descript", "DESCRIPT", {92, 0, kWidth - 124, 60});
    Descript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddLabel(Panel2, "Label5", "Назначение:", Descript, {0, 3, 90, 16});
    Addition = new TDBrBitBtn(Panel2);
    Addition->setObjectName("Addition");
    Addition->setText("&Дополнительно...");
    Addition->setAutoDefault(false);
    Addition->SetDataSource(DataSource);
    Addition->SetNegative({tboInserting});
    Addition->SetOnActiveChanged([this](QObject*, TFieldDataLink*, bool& enabled) {
        enabled = enabled && AdditionKind.toString() == u"P";
    });
    Addition->OnClick = [this] { AdditionClick(); };

    // Fixes the order Enter and Tab follow from field to field; the base card hooks its three
    // buttons on behind when it is first shown.
    QWidget* order[] = {TypeDoc, NumberDoc, DateDoc, LCFrom, LCThrough, LCTo, Descript, Addition};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    PlaceGroups();
}

TFormDocument::~TFormDocument() {
    // The mask is the card's: the documents grid edits the number without it.
    Guarded([] {
        if (DM1 && DM1->Document) {
            DM1->Document->FieldByName("NUMBER")->SetEditMask(QString());
        }
    });
}

// A missing parameter, or one that is not a table, leaves DocTypes null, and TypeDocClick then
// stops without touching the document.
void TFormDocument::FormCreate() {
    DocTypes = qobject_cast<TTable*>(Param(0));
    DSType->SetDataSet(DocTypes);
    AdditionKind = QVariant();
}

void TFormDocument::FormActivate() {
    // The parameters come after the controls: the card takes them when it is first shown.
    FormCreate();
    TypeDocClick();
}

// Only meaningful while DocTypes stands on the document's type, where TypeDocClick put it. Without
// a type the answer is an empty string, so a test for "1" fails and the slot counts as not
// enabled, not necessary and not the owner.
QString TFormDocument::TypeFlag(const QString& slot, const char* flag) const {
    if (!DocTypes || !DocTypes->Active() || !AdditionKind.isValid()) {
        return QString();
    }
    return DocTypes->FieldByName(slot + flag)->AsString();
}

void TFormDocument::TypeDocClick() {
    TDataSet* document = CardDataSet();
    if (!DocTypes) {
        FormCreate();
    }
    if (!document || !DocTypes) {
        return;
    }
    const bool inserting = document->State() == TDataSetState::dsInsert;
    const QVariant type = document->FieldByName("TYPE")->Value();
    // Locate also moves the table to the type's record, and the fields read from DocTypes below
    // depend on that position.
    const bool found = !type.isNull() && DocTypes->Locate("DOCTID", {type});
    // A type found always gives a valid value here, null text or not: TypeFlag reads it.
    AdditionKind = found ? QVariant(DocTypes->FieldByName("ADT")->AsString()) : QVariant();
    // Must follow the assignment above, because the button's handler decides by AdditionKind.
    Addition->UpdateEnabled();

    TField* number = document->FieldByName("NUMBER");
    const QString mask = found ? DocTypes->FieldByName("NUMBERMASK")->AsString() : QString();
    number->SetEditMask(mask);
    // The mask has changed but the value has not, so the box is told to draw the number again.
    NumberDoc->ShowField();
    if (inserting && IsEditing()) {
        TField* last = found ? DocTypes->FieldByName("LASTNUMBER") : nullptr;
        // Only a type without a mask and with a known last number gets a proposal: 41 gives "42".
        // The 15 digits keep a large number plain, where the default of 6 would turn 1234567 into
        // "1.23457e+06". Otherwise the empty string takes back an earlier proposal.
        if (mask.isEmpty() && last && !last->IsNull()) {
            DM1->ProposeDocumentNumber(QString::number(last->AsFloat() + 1, 'g', 15));
        } else {
            DM1->ProposeDocumentNumber(QString());
        }
    }

    QGroupBox* groups[3] = {GroupBox3, GroupBox4, GroupBox5};
    TDBLookupCombo* lists[3] = {LCFrom, LCThrough, LCTo};
    TDBNULLSpeedButton* clears[3] = {DBNULLButton1, DBNULLButton2, DBNULLButton3};
    TDataSource* sources[3] = {DSFrom, DSThrough, DSTo};
    bool shown[3];
    for (int i = 0; i < 3; ++i) {
        shown[i] = TypeFlag(kSlots[i], "ENABLED") == u"1";
        groups[i]->setVisible(shown[i]);
    }
    // Comes after the boxes were shown or hidden, since the layout is built from that.
    PlaceGroups();

    // For viewing, the lists only have to turn the stored keys into names, so the common list of
    // objects serves all three. Returning here keeps the code below from changing a record that is
    // not being edited.
    if (!IsEditing()) {
        for (TDataSource* source : sources) {
            source->SetDataSet(DM1->Objects);
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        TField* party = document->FieldByName(kPartyFields[i]);
        // A party the type does not have is emptied, so it is not saved unseen with the document.
        // A field already empty is left alone, as writing to it could count as a change.
        if (!shown[i]) {
            if (!party->IsNull()) {
                party->Clear();
            }
            continue;
        }
        const QString slot = kSlots[i];
        clears[i]->UpdateEnabled();
        // Reached only for a shown slot, so a type was found and DocTypes is valid. The lists are
        // numbered from 1, hence i + 1, and the five values must keep this order.
        TQuery* list = DM1->OpenPartyList(i + 1, {DocTypes->FieldByName(slot + "COMP")->Value(),
                                                  DocTypes->FieldByName(slot + "MAN")->Value(),
                                                  DocTypes->FieldByName(slot + "DEPART")->Value(),
                                                  DocTypes->FieldByName(slot + "CAT")->Value(),
                                                  DocTypes->FieldByName(slot + "OWNER")->Value()});
        sources[i]->SetDataSet(list);
        // An existing document keeps its stored parties; only the lists they can be chosen from
        // are renewed.
        if (!inserting) {
            continue;
        }
        // The owner flag goes before the necessary one, which takes the record the new list stands
        // on. With neither, or with an empty list, the proposal stays null and replaces a party
        // chosen under the previous type.
        QVariant proposal;
        if (TypeFlag(slot, "OWNER") == u"1") {
            proposal = OwnerObject;
        } else if (TypeFlag(slot, "NECESSARY") == u"1" && !list->IsEmpty()) {
            proposal = list->FieldByName("OBJID")->Value();
        }
        lists[i]->SetKeyValue(proposal);
    }
}

void TFormDocument::PlaceGroups() {
    int top = 14 + Panel1->height() + 4;
    for (QGroupBox* group : {GroupBox3, GroupBox4, GroupBox5}) {
        // Asks isHidden and not isVisible, because before the card is on screen isVisible is false
        // even for boxes meant to be shown.
        if (!group->isHidden()) {
            group->move(8, top);
            top += kGroupHeight;
        }
    }
    Panel2->setGeometry(8, top, kWidth - 32, 96);
    Addition->setGeometry(Panel2->width() - 140, 66, 140, 25);
    // Without parties the panel starts at 14 + 86 + 4 = 104 and the card is 104 + 96 + 6 + 41 =
    // 247 high. Each party shown adds 50, so two make it 347; the 41 is the strip PlaceControls
    // keeps for the buttons.
    PlaceControls(kWidth, top + Panel2->height() + 6 + 41);
}

void TFormDocument::AdditionClick() {
    // Needed although the button is off for other types, because BitBtn1Click calls this for each
    // new document whatever its type.
    if (AdditionKind.toString() != u"P") {
        return;
    }
    TDataSet* document = CardDataSet();
    std::exception_ptr failure;
    try {
        // The parameters are set before the queries are closed and opened again, so the lists hold
        // the accounts of this document's parties for its date.
        SetParam(DM1->FromBankAcc->ParamByName("Object"),
                 document->FieldByName("FROMOBJ")->Value());
        SetParam(DM1->FromBankAcc->ParamByName("CurDate"),
                 document->FieldByName("DOCDATE")->Value());
        SetParam(DM1->ListBankAccs->ParamByName("Object"), document->FieldByName("TOOBJ")->Value());
        SetParam(DM1->ListBankAccs->ParamByName("CurDate"),
                 document->FieldByName("DOCDATE")->Value());
        DM1->FromBankAcc->Close();
        DM1->FromBankAcc->Open();
        DM1->ListBankAccs->Close();
        DM1->ListBankAccs->Open();
        DM1->TypeBankPay->Open();
        TTable* payOrder = DM1->PayOrder;
        payOrder->Close();
        // Tied to the card's record by DOCID, the table shows only this document's details, and
        // IsEmpty below tells whether there are some yet.
        payOrder->SetMasterSource(DataSource);
        payOrder->SetMasterFields("DOCID");
        payOrder->Open();
        // The state chosen here decides how the details card opens: inserting, editing, or, when
        // neither condition holds, for viewing only.
        if (IsEditing() || countsAsEditing_) {
            if (payOrder->IsEmpty()) {
                payOrder->Insert();
            } else {
                payOrder->Edit();
            }
        }
        // The card is destroyed at the end of the try block, before the clean-up, so its
        // destructor can still cancel an unfinished edit while PayOrder is open.
        std::unique_ptr<TFormPayOrderData> card =
            TFormDBBlank::CreateCard<TFormPayOrderData>(this, payOrder, 0, {});
        DialogSeam::ExecModal(*card);
    } catch (...) {
        // Held back so that the clean-up below runs first, and thrown on after it.
        failure = std::current_exception();
    }
    // Whatever happened, the details' data sets close with the card.
    Guarded([] {
        DM1->PayOrder->Close();
        // DataSource dies with this card while PayOrder stays in DM1, so the link has to be cut
        // here.
        DM1->PayOrder->SetMasterSource(nullptr);
        DM1->FromBankAcc->Close();
        DM1->ListBankAccs->Close();
        DM1->TypeBankPay->Close();
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TFormDocument::BitBtn1Click() {
    TDataSet* document = CardDataSet();
    // Read before saving, because Post ends the insert state and the answer would be lost.
    const bool inserting = document && document->State() == TDataSetState::dsInsert;
    try {
        TFormDBBlank::BitBtn1Click();
    } catch (...) {
        // The number stays what the card showed, proposal and all.
        DM1->DocumentPostFailed();
        throw;
    }
    // The refresh may move DocTypes, but AdditionKind holds its own copy of the value, so the step
    // below still knows the type.
    if (DocTypes && DocTypes->Active()) {
        // The server moved the type's last number.
        ExecuteDataSetAction(DocTypes, nullptr, tbaRefresh);
    }
    if (inserting) {
        // Posting has ended the edit state, so without the flag the details of a new document
        // would open for viewing only. The rollback resets it even when AdditionClick throws.
        QScopedValueRollback editing(countsAsEditing_, true);
        AdditionClick();
    }
}
