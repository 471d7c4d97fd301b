/*
 * Builds the card of one division and proposes its number. Choosing the kind runs
 * DBComboBox1Change, which writes the number to the DIVNUMBER field, and the spin box bound to
 * that field shows it.
 */
#include "windows/Division.h"

#include <QGroupBox>

#include "framework/db/DBChoice.h"
#include "framework/db/DBEdits.h"
#include "ledger/DM.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

TFormDivision::TFormDivision(QWidget* owner) : TFormDBBlank(owner) {
    setObjectName("FormDivision");
    setWindowTitle("Раздел счетов");
    PlaceControls(366, 136);

    DBComboBox1 = AddField<TDBComboBox>(GroupBox1, "DBComboBox1", "TYPE", {120, 16, 220, 22});
    DBComboBox1->SetItems({"Балансовые счета", "Забалансовые счета"});
    // Values pair with the items by position, so the second item stores "O". Keep both lists in
    // the same order.
    DBComboBox1->SetValues({"B", "O"});
    DBComboBox1->SetDropDownCount(2);
    DBComboBox1->OnChange = [this] { DBComboBox1Change(); };

    DBEdit1 = AddField<TDBSpinEdit>(GroupBox1, "DBEdit1", "DIVNUMBER", {120, 42, 80, 22});
    DBEdit2 = AddField<TDBEdit>(GroupBox1, "DBEdit2", "NAME", {120, 68, 220, 22});

    AddLabel(GroupBox1, "Label1", "&Тип:", DBComboBox1, {10, 19, 108, 16});
    AddLabel(GroupBox1, "Label2", "&Номер:", DBEdit1, {10, 45, 108, 16});
    AddLabel(GroupBox1, "Label3", "Н&аименование:", DBEdit2, {10, 71, 108, 16});
    setTabOrder(DBComboBox1, DBEdit1);
    setTabOrder(DBEdit1, DBEdit2);
}

void TFormDivision::DBComboBox1Change() {
    TDataSet* dataSet = CardDataSet();
    // Changing the kind of an existing division leaves its number alone.
    if (!dataSet || dataSet->State() != TDataSetState::dsInsert) {
        return;
    }
    // Each new choice of kind replaces the number, one typed by hand included.
    dataSet->FieldByName("DIVNUMBER")->SetAsInteger(DM1->NextDivisionNumber(DBComboBox1->Value()));
}
