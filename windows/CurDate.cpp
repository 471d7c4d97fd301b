/*
 * Lets the user change the shared CurrentDate in a small dialog. The constructor fills the box
 * from it, and OK writes a valid date back and closes with mrOk. Cancel only carries a modal
 * result, so it leaves CurrentDate as it was.
 */
#include "windows/CurDate.h"

#include <QScopeGuard>

#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"

TFormCurDate::TFormCurDate(QWidget* owner) : QDialog(owner) {
    setObjectName("FormCurDate");
    setWindowTitle("Текущая дата");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(185, 78);

    DateEdit1 = new TDateEdit(this);
    DateEdit1->setObjectName("DateEdit1");
    DateEdit1->SetButtonHint("Выбор даты");
    DateEdit1->setGeometry(8, 24, 169, 22);
    auto* label = new TrLabel(this);
    label->setObjectName("Label1");
    label->SetCaption("&Введите дату:");
    label->SetFocusControl(DateEdit1);
    label->setGeometry(8, 4, 169, 18);

    BitBtn1 = new TrBitBtn(this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setText("OK");
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(8, 50, 80, 25);
    BitBtn1->OnClick = [this] { BitBtn1Click(); };

    BitBtn2 = new TrBitBtn(this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setText("Отмена");
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->setGeometry(97, 50, 80, 25);

    // FormCreate: the dialog starts with the current date.
    DateEdit1->SetDate(CurrentDate);
}

void TFormCurDate::BitBtn1Click() {
    // Runs on every way out, including the throw below, so after a refused date the cursor is back
    // in the box.
    auto focus = qScopeGuard([this] { DateEdit1->setFocus(); });
    const QDate date = DateEdit1->Date();
    if (!date.isValid()) {
        // Thrown before the assignment and before done, so CurrentDate keeps its old value and the
        // dialog does not close.
        throw EInputError("Введите дату.");
    }
    CurrentDate = date;
    done(mrOk);
}
