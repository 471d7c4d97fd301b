#include "ledger/DM.h"

#include "app/Main.h"
#include "framework/ui/Guard.h"
#include "platform/data/Database.h"

QDate CurrentDate;
bool BalancesChanged = false;
TDM1* DM1 = nullptr;

TDM1::TDM1(QObject* parent) : QObject(parent) {
    setObjectName("DM1");
    Vesk = new Database(this);
    Vesk->setObjectName("Vesk");
    DM1 = this;
    DM1Create();
}

TDM1::~TDM1() {
    if (DM1 == this) {
        DM1 = nullptr;
    }
}

void TDM1::DM1Create() {
    Guarded([] {
        if (MainForm) {
            MainForm->Open1Click(nullptr);
        }
    });
}
