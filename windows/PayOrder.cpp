/*
 * Lays out the card for a payment order's details and ties its controls by name to fields of the
 * record being edited. Everything happens in the constructor: the bank account group comes first
 * because the account lists, their refresh buttons and their labels are its children, then the
 * payment controls go below it, and the tab order is set last. The three drop-down lists each have
 * a refresh button that works on a data set of DM1, not on the card's own record.
 */
#include "windows/PayOrder.h"

#include <QGroupBox>

#include "framework/db/DBButtons.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"

namespace {

// A Refresh button of a list, through a data source of its own.
TDBrSpeedButton* RefreshOf(QWidget* parent, const char* name, TDataSet* list,
                           const QRect& geometry) {
    // The button needs a source of its own because the card's source leads to the edited record,
    // while this action is meant for the list. Both objects are children of parent, which deletes
    // them.
    auto* source = new TDataSource(parent);
    source->setObjectName(QString(name) + "Source");
    // Without automatic editing, this source cannot put the list's data set into edit state.
    source->SetAutoEdit(false);
    source->SetDataSet(list);
    auto* button = new TDBrSpeedButton(parent);
    button->setObjectName(name);
    button->SetDataSource(source);
    button->SetKindAction(tbaRefresh);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

// DM1 must exist before the card is built, because the refresh buttons take their data sets from
// it at once.
TFormPayOrderData::TFormPayOrderData(QWidget* owner) : TFormDBBlank(owner) {
    setObjectName("FormPayOrderData");
    setWindowTitle("Платежное поручение");
    PlaceControls(470, 252);

    GroupBox2 = new QGroupBox(" Банковские счета ", GroupBox1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(8, 12, 438, 80);
    FromBankAcc = AddField<TDBLookupCombo>(GroupBox2, "FromBankAcc", "FBAStr", {110, 20, 290, 22});
    ToBankAcc = AddField<TDBLookupCombo>(GroupBox2, "ToBankAcc", "TBAStr", {110, 48, 290, 22});
    for (TDBLookupCombo* list : {FromBankAcc, ToBankAcc}) {
        list->SetDropDownCount(8);
        list->SetDropDownWidth(400);
    }
    // Each button stands 4 pixels right of its list: 110 + 290 + 4 = 404 in the group, and 176 +
    // 232 + 4 = 412 for TypePay below.
    FromBankAccRefresh =
        RefreshOf(GroupBox2, "FromBankAccRefresh", DM1->FromBankAcc, {404, 20, 22, 22});
    ToBankAccRefresh =
        RefreshOf(GroupBox2, "ToBankAccRefresh", DM1->ListBankAccs, {404, 48, 22, 22});
    AddLabel(GroupBox2, "Label1", "&Плательщика:", FromBankAcc, {8, 23, 100, 16});
    AddLabel(GroupBox2, "Label2", "По&лучателя:", ToBankAcc, {8, 51, 100, 16});

    TypePay = AddField<TDBLookupCombo>(GroupBox1, "TypePay", "TypePayStr", {176, 102, 232, 22});
    TypePay->SetDropDownCount(8);
    TypePayRefresh = RefreshOf(GroupBox1, "TypePayRefresh", DM1->TypeBankPay, {412, 102, 22, 22});
    TypeOper = AddField<TDBEdit>(GroupBox1, "TypeOper", "TYPEOPER", {176, 130, 50, 22});
    DatePay = AddField<TDBDateEdit>(GroupBox1, "DatePay", "DATEPAY", {176, 158, 130, 22});
    QueuePay = AddField<TDBSpinEdit>(GroupBox1, "QueuePay", "QUEUEPAY", {176, 186, 60, 22});
    // The field keeps the priority within 1..100 and says so in words; a box of its own bounds
    // would quietly change what was typed.
    QueuePay->SetIncrement(1);
    AddLabel(GroupBox1, "Label3", "&Вид платежа:", TypePay, {16, 105, 158, 16});
    AddLabel(GroupBox1, "Label4", "Вид &операции:", TypeOper, {16, 133, 158, 16});
    AddLabel(GroupBox1, "Label5", "С&рок платежа:", DatePay, {16, 161, 158, 16});
    AddLabel(GroupBox1, "Label6", "О&чередность платежа:", QueuePay, {16, 189, 158, 16});

    // Each step links a control to the one before it, so the loop starts at 1 and the array's
    // order is the Tab order.
    QWidget* order[] = {FromBankAcc, ToBankAcc, TypePay, TypeOper, DatePay, QueuePay};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}
