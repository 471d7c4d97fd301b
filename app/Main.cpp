#include "app/Main.h"

#include <QLabel>
#include <QLocale>

#include "framework/ui/Guard.h"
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
    Q_UNUSED(sender);
    // Logging in comes with the connection dialog; without it no database gets connected and
    // only the final step runs: the caption tells that no ledger is open.
    if (DM1 && !DM1->Vesk->Connected()) {
        SetDatabaseCaption("База данных не подключена");
    }
}
