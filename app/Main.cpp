#include "app/Main.h"

#include <QLabel>
#include <QLocale>

#include <QScopeGuard>

#include "app/Logo.h"
#include "framework/db/DBConnect.h"
#include "framework/db/ErrorHandler.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "ledger/DM.h"
#include "platform/data/Database.h"
#include "platform/resources/Resources.h"

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent) : TMainFormMDI(parent) {
    setObjectName("MainForm");
    MainForm = this;
    StatusBar1->AddPanel(50);
    StatusBar1->Panel(1)->setAlignment(Qt::AlignCenter);
    FormCreate();
}

TMainForm::~TMainForm() {
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

void TMainForm::FormCreate() {
    TMainFormMDI::FormCreate();
    CurrentDate = QDate::currentDate();
    StatusBar1->SetPanelText(1, QLocale().toString(CurrentDate, QLocale::ShortFormat));

    AddResourceImages(MainInstance(), "RTB_DICT", rkBitmap, &MainImages);
    dictImage_ = FirstFreeImage() + 1;
    AddResourceImages(MainInstance(), "RTB_ACC", rkBitmap, &MainImages);
    accImage_ = FirstFreeImage() + 2;
    tranImage_ = FirstFreeImage() + 3;
    AddResourceImages(MainInstance(), "RTB_DOC", rkBitmap, &MainImages);
    docImage_ = FirstFreeImage() + 4;
    AddResourceImages(MainInstance(), "GRID_SIGNAL", rkBitmap, &GridImages);
}

void TMainForm::Open1Click(QObject* sender) {
    if (!DM1) {
        return;
    }
    // However the opening ends: the user named in the log and the caption follow the
    // connection.
    auto finalBlock = qScopeGuard([this] {
        const bool connected = DM1 && DM1->Vesk->Connected();
        ErrorHandler1->UserName = ConnectionUserName(DM1 ? DM1->Vesk : nullptr);
        SetDatabaseCaption(connected ? DM1->Vesk->AliasName()
                                     : QStringLiteral("База данных не подключена"));
    });
    DM1->DBConnect->SetRegKey(FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey());
    DM1->DBConnect->Drivers = LoadStr("SDriverName");
    if (!DM1->DBConnect->Login()) {
        return;
    }
    if (!sender) {
        ShowLogo(true, QString());
    }
    ShowStatusHint("Открытие таблиц ...");
    DM1->OpenLedgerDataSets();
}
