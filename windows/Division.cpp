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

    DBComboBox1 = new TDBComboBox(GroupBox1);
    DBComboBox1->setObjectName("DBComboBox1");
    DBComboBox1->SetItems({"Балансовые счета", "Забалансовые счета"});
    DBComboBox1->SetValues({"B", "O"});
    DBComboBox1->SetDropDownCount(2);
    DBComboBox1->SetDataSource(DataSource);
    DBComboBox1->SetDataField("TYPE");
    DBComboBox1->setGeometry(120, 16, 220, 22);
    DBComboBox1->OnChange = [this] { DBComboBox1Change(); };

    DBEdit1 = new TDBSpinEdit(GroupBox1);
    DBEdit1->setObjectName("DBEdit1");
    DBEdit1->SetDataSource(DataSource);
    DBEdit1->SetDataField("DIVNUMBER");
    DBEdit1->setGeometry(120, 42, 80, 22);

    DBEdit2 = new TDBEdit(GroupBox1);
    DBEdit2->setObjectName("DBEdit2");
    DBEdit2->SetDataSource(DataSource);
    DBEdit2->SetDataField("NAME");
    DBEdit2->setGeometry(120, 68, 220, 22);

    AddLabel(GroupBox1, "Label1", "&Тип:", DBComboBox1, {10, 19, 108, 16});
    AddLabel(GroupBox1, "Label2", "&Номер:", DBEdit1, {10, 45, 108, 16});
    AddLabel(GroupBox1, "Label3", "Н&аименование:", DBEdit2, {10, 71, 108, 16});
    setTabOrder(DBComboBox1, DBEdit1);
    setTabOrder(DBEdit1, DBEdit2);
}

void TFormDivision::DBComboBox1Change() {
    TDataSet* dataSet = CardDataSet();
    if (!dataSet || dataSet->State() != TDataSetState::dsInsert) {
        return;
    }
    dataSet->FieldByName("DIVNUMBER")->SetAsInteger(DM1->NextDivisionNumber(DBComboBox1->Value()));
}
