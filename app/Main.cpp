/*
 * Builds the ledger's main window on the MDI frame and keeps its commands in step with the
 * database. The constructor publishes the window, build() creates the actions, menus and buttons,
 * and FormCreate() completes them from the registry and the image resources. The data module DM1
 * appears later than the window, so the handlers that use it test it for null. Open1Click() logs
 * in and opens the data sets, and its closing block sets menus and commands by what is then open.
 * Child windows and selection dialogs are held in QPointers, which turn null on deletion.
 */
#include "app/Main.h"

#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

#include "app/Logo.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBConnect.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/Utils.h"
#include "ledger/DM.h"
#include "ledger/LedgerWindows.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDataLink.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "selection/DocFilter.h"
#include "selection/FindTran.h"
#include "windows/CurDate.h"
#include "windows/ListAcc.h"
#include "windows/ListDoc.h"

TMainForm* MainForm = nullptr;

namespace {

// Open1Click() later compares the current hint with this text to recognise its own message, so
// both uses must share one string.
const QString kOpeningTables = QStringLiteral("Открытие таблиц ...");

TMenuItem* menuItem(QObject* parent, const char* name, const QString& caption) {
    auto* item = new TMenuItem(caption, parent);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

TMenuItem* boundItem(QMenu* menu, const char* name, QAction* action) {
    TMenuItem* item = menuItem(menu, name, QString());
    item->SetAction(action);
    return item;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : TMainFormMDI(parent, DeferCreation{}) {
    setObjectName("MainForm");
    MainForm = this;
    // The data module's opening asks for the login through the main window.
    LedgerWindows::SetConnectionCommand([this] { Open1Click(nullptr); });
    // build() has to come first: FormCreate() works on the launcher and the actions created there.
    build();
    FormCreate();
}

TMainForm::~TMainForm() {
    // The connection command captures this window, so it must be dropped with it. If another
    // window has taken over MainForm meanwhile, its registration is left alone.
    if (MainForm == this) {
        MainForm = nullptr;
        LedgerWindows::SetConnectionCommand({});
    }
}

void TMainForm::build() {
    StatusBar1->Panel(1)->setAlignment(Qt::AlignCenter);
    // The added panel gets index 2, after the hint panel 0 and the date panel 1; Open1Click()
    // writes the period name there.
    StatusBar1->AddPanel(50);

    APrintDoc = new TrDBActions(ActionList1);
    APrintDoc->setObjectName("APrintDoc");
    APrintDoc->SetCaption("До&кумент");
    APrintDoc->SetHint("Напечатать документ");
    APrintDoc->SetNegative({tboEmpty, tboEditing});
    // The documents window binds it to its main grid.
    // Unfinished: its command prints the current document (PrintDoc1Click) once document printing
    // is there; until then it stays disabled, whatever it is bound to.
    APrintDoc->SetActiveChanged([](QObject*, TFieldDataLink*, bool& enabled) { enabled = false; });
    AAcc = menuItem(ActionList1, "AAcc", "&Счета");
    ATran = menuItem(ActionList1, "ATran", "&Проводки");
    ADoc = menuItem(ActionList1, "ADoc", "&Документы");
    for (TMenuItem* action : {AAcc, ATran, ADoc}) {
        action->setEnabled(false);
    }
    addActions({APrintDoc, AAcc, ATran, ADoc});
    AAcc->OnClick = [this] { SBAccClick(); };
    ATran->OnClick = [this] { SBTranClick(); };
    ADoc->OnClick = [this] { SBDocClick(); };
    ADict->setEnabled(true);
    ADict->OnClick = [this] { Dict1Click(); };
    ARefresh->OnExecute = [this](QObject*) { ARefreshExecute(); };
    AFilter->OnExecute = [this](QObject*) { SBFilterClick(); };
    // Only the transactions and the documents have a selection dialog.
    AFilter->SetActiveChanged([](QObject*, TFieldDataLink* link, bool& enabled) {
        // The incoming value can only be narrowed here: an action already disabled stays so, and a
        // missing link or a data set other than Transact and Document disables it.
        TDataSet* dataSet = link ? link->DataSet() : nullptr;
        enabled =
            enabled && DM1 && dataSet && (dataSet == DM1->Transact || dataSet == DM1->Document);
    });
    AInsert->SetActiveChanged([this](QObject* sender, TFieldDataLink* link, bool& enabled) {
        AInsertActiveChanged(sender, link, enabled);
    });
    ADelete->SetActiveChanged([this](QObject* sender, TFieldDataLink* link, bool& enabled) {
        ADeleteActiveChanged(sender, link, enabled);
    });
    // A non-null sender marks an opening from the menu; the start-up passes null, which brings up
    // the logo and changes how the status hint ends.
    Open1->OnClick = [this] { Open1Click(Open1); };

    // The document print button goes first on the print tool bar.
    ToolBarPrint->insertAction(ToolBarPrint->actions().value(0), APrintDoc);
    // widgetForAction() finds a button only once the action is on the bar, so the actions are
    // added before this is called for them.
    const auto button = [](QToolBar* bar, QAction* action, const char* name) {
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(23, 23);
        return b;
    };
    SBPrintDoc = button(ToolBarPrint, APrintDoc, "SBPrintDoc");
    ToolBarSpecial->addActions({AAcc, ATran, ADoc});
    SBAcc = button(ToolBarSpecial, AAcc, "SBAcc");
    SBTran = button(ToolBarSpecial, ATran, "SBTran");
    SBDoc = button(ToolBarSpecial, ADoc, "SBDoc");

    // Remembered before the insertions: the three items and then the separator go in front of it,
    // giving Acc1, Tran1, Doc1, separator, former first item. On an empty menu it is null, and Qt
    // then appends instead.
    QAction* firstView = View1->actions().value(0);
    Acc1 = boundItem(View1, "Acc1", AAcc);
    Tran1 = boundItem(View1, "Tran1", ATran);
    Doc1 = boundItem(View1, "Doc1", ADoc);
    View1->insertActions(firstView, {Acc1, Tran1, Doc1});
    View1->insertSeparator(firstView);

    CurDate1 = menuItem(Setup2, "CurDate1", "&Текущая дата...");
    CurDate1->OnClick = [this] { CurDate1Click(); };
    Setup2->insertAction(Setup2->actions().value(1), CurDate1);

    Reports1 = MainMenu->addMenu("О&тчеты");
    Reports1->setObjectName("Reports1");
    const auto reportItem = [this](const char* name, const QString& caption) {
        TMenuItem* item = menuItem(Reports1, name, caption);
        Reports1->addAction(item);
        return item;
    };
    AccSum1 = reportItem("AccSum1", "&Данные по счету...");
    Summary1 = reportItem("Summary1", "&Итоги");
    Reports1->addSeparator();
    AccPlan1 = reportItem("AccPlan1", "&План счетов");
    Journal1 = reportItem("Journal1", "&Журналы-ордера и ведомости...");
    PrintDoc1 = boundItem(Reports1, "PrintDoc1", APrintDoc);
    Reports1->addAction(PrintDoc1);
    Reports1->addSeparator();
    Circle1 = reportItem("Circle1", "&Оборотная ведомость...");
    MainBook1 = reportItem("MainBook1", "&Главная книга...");
    // Unfinished: the report windows come with the reports; their items wait for them. The general
    // ledger has no command.
    for (TMenuItem* item : {AccSum1, Summary1, AccPlan1, Journal1, Circle1, MainBook1}) {
        item->setEnabled(false);
    }
    const QString noReport = QStringLiteral("отчета еще нет");
    SetWaitingHint(AccSum1, "Данные по счету", noReport);
    SetWaitingHint(Summary1, "Итоги", noReport);
    SetWaitingHint(AccPlan1, "Напечатать план счетов", noReport);
    SetWaitingHint(Journal1, "Журналы-ордера и ведомости", noReport);
    SetWaitingHint(Circle1, "Оборотная ведомость", noReport);
    SetWaitingHint(MainBook1, "Главная книга", noReport);
    SetWaitingHint(APrintDoc, "Напечатать документ", "печати документов еще нет");
    ATran->SetHint("Проводки|Проводки текущего периода");
    ADoc->SetHint("Документы|Документы текущего периода");
    AAcc->SetHint("Счета|План счетов");

    Launcher1 = new TLauncher(this);
    Launcher1->setObjectName("Launcher1");
    Launcher1->TimerInterval = 2000;
    Launcher1->OnFinished = [this](TLauncher&) { Launcher1Finished(); };
}

// The inherited creation runs first because it loads the frame's images and sets the indexes that
// the image calls below count from.
void TMainForm::FormCreate() {
    TMainFormMDI::FormCreate();
    CurrentDate = QDate::currentDate();
    ShowCurrentDate();

    // If the key cannot be opened the name is not assigned, and the check below decides. That
    // check trims a copy, so the launcher keeps the text as it was read.
    TRegistry registry;
    if (registry.OpenKeyReadOnly(FrameworkSettings::RegistryRoot() + "\\Vesk")) {
        Launcher1->ProgramName = registry.ReadString(LoadStr("SDictionaryValue"));
        registry.CloseKey();
    }
    // The dictionaries program is a program of its own; with none named there is nothing to
    // start.
    if (Launcher1->ProgramName.trimmed().isEmpty()) {
        ADict->setEnabled(false);
        SetWaitingHint(ADict, "Справочники",
                       QStringLiteral("в настройках не указана программа справочников "
                                      "(значение «%1»)")
                           .arg(LoadStr("SDictionaryValue")));
    } else {
        ADict->SetHint(QStringLiteral("Справочники|Запустить программу справочников %1")
                           .arg(Launcher1->ProgramName));
    }

    // FirstFreeImage() stays fixed while strips are appended, so the offsets 1 to 4 count from one
    // point and hold only if the strips are added in this order. If it is 30, ADict shows image
    // 31, AAcc 32, ATran 33 and ADoc 34.
    SetActionImage(APrintDoc, ExtraPrintImage());
    AddResourceImages(MainInstance(), "RTB_DICT", rkBitmap, &MainImages);
    SetActionImage(ADict, FirstFreeImage() + 1);
    AddResourceImages(MainInstance(), "RTB_ACC", rkBitmap, &MainImages);
    SetActionImage(AAcc, FirstFreeImage() + 2);
    SetActionImage(ATran, FirstFreeImage() + 3);
    AddResourceImages(MainInstance(), "RTB_DOC", rkBitmap, &MainImages);
    SetActionImage(ADoc, FirstFreeImage() + 4);
    AddResourceImages(MainInstance(), "GRID_SIGNAL", rkBitmap, &GridImages);
}

QString TMainForm::DatabasePassword() const {
    return DM1 ? DM1->DBConnect->Password : QString();
}

void TMainForm::Open1Click(QObject* sender) {
    if (!DM1) {
        return;
    }
    // However the opening ends: the user named in the log, the caption, the period and the
    // ledger's menus and commands follow what is connected and open.
    auto finalBlock = qScopeGuard([this, sender] {
        // This block runs on a refused login, on success and while an exception from the opening
        // unwinds to the caller. Nothing in it may throw, because an exception leaving a scope
        // guard ends the program. DM1 is tested afresh rather than taken from the check at the
        // entry.
        const bool connected = DM1 && DM1->Vesk->Connected();
        ErrorHandler1->UserName = ConnectionUserName(DM1 ? DM1->Vesk : nullptr);
        SetDatabaseCaption(connected ? DM1->Vesk->AliasName()
                                     : QStringLiteral("База данных не подключена"));
        StatusBar1->SetPanelText(2, CurrentPeriodName);
        View1->menuAction()->setEnabled(connected);
        Reports1->menuAction()->setEnabled(connected);
        // Each command follows its own data set, so an opening that breaks off halfway leaves
        // usable what did open: with Transact active and Document not, ATran is enabled and ADoc
        // is not.
        AAcc->setEnabled(DM1 && DM1->GridAcc->Active());
        ATran->setEnabled(DM1 && DM1->Transact->Active());
        ADoc->setEnabled(DM1 && DM1->Document->Active());
        // What the opening showed does not outlast it.
        if (Application::Hint() == kOpeningTables) {
            // Reached only while the hint is still the opening's own text, so a message set
            // meanwhile survives. Without a connection it is cleared, after a menu opening it
            // becomes the ready message, and after a connected start-up it is left as it is.
            if (!connected) {
                ShowStatusHint(QString());
            } else if (sender) {
                ShowStatusHint("Готово");
            }
        }
    });
    DM1->DBConnect->SetRegKey(FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey());
    DM1->DBConnect->Drivers = LoadStr("SDriverName");
    if (!DM1->DBConnect->Login()) {
        return;
    }
    // At start-up the logo is shown again or repainted after the login; RunProgram() hides it once
    // the creation is over.
    if (!sender) {
        ShowLogo(true, QString());
    }
    ShowStatusHint(kOpeningTables);
    DM1->OpenLedgerDataSets();
}

bool TMainForm::IsOpenChild(const QPointer<QMdiSubWindow>& window) const {
    // A closed window lingers until it is deleted: it is no longer among the area's children.
    return window && MDIArea->subWindowList().contains(window.data());
}

void TMainForm::BringChildToFront(QMdiSubWindow* window) {
    if (!window) {
        return;
    }
    if (window->isMaximized()) {
        window->showMaximized();
    } else if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    MDIArea->setActiveSubWindow(window);
    window->raise();
}

void TMainForm::SBAccClick() {
    if (IsOpenChild(FormListAcc)) {
        BringChildToFront(FormListAcc);
        return;
    }
    // The pointer does not own the window. IsOpenChild() recognises it later only if it is among
    // the area's children; otherwise the next click creates another one.
    FormListAcc = new TFormListAcc();
}

void TMainForm::ShowCurrentDate() {
    StatusBar1->SetPanelText(1, QLocale().toString(CurrentDate, QLocale::ShortFormat));
}

void TMainForm::CurDate1Click() {
    TFormCurDate dialog(this);
    if (DialogSeam::ExecModal(dialog) == QDialog::Accepted) {
        ShowCurrentDate();
    }
}

void TMainForm::SBTranClick() {
    ShowDocumentsWindow(TFormListDoc::kTransactionsView);
}

void TMainForm::SBDocClick() {
    ShowDocumentsWindow(TFormListDoc::kDocumentsView);
}

void TMainForm::ShowDocumentsWindow(int view) {
    if (IsOpenChild(FormListDoc)) {
        // Both views share one window, so switching between transactions and documents
        // reconfigures it instead of opening a second.
        if (auto* window = qobject_cast<TFormListDoc*>(FormListDoc.data())) {
            window->FormConfig(view);
        }
        BringChildToFront(FormListDoc);
        return;
    }
    auto* window = new TFormListDoc();
    FormListDoc = window;
    window->FreeSelectionDialog = [this](TDataSet& table) { FreeSelectionDialog(table); };
    window->FormConfig(view);
}

void TMainForm::SBFilterClick() {
    TDataSource* source = AFilter->DataSource();
    TDataSet* table = source ? source->DataSet() : nullptr;
    if (!table || !DM1) {
        return;
    }
    // Points at the member slot itself, so a dialog created below is stored there and found again
    // at the next click, while deleting it empties the slot.
    QPointer<TFormFilter>* kept = nullptr;
    if (table == DM1->Transact) {
        kept = &FormFindTran;
        if (!*kept) {
            *kept = new TFormFindTran(this, SBFilter, TransactPeriodFilter);
        }
    } else if (table == DM1->Document) {
        kept = &FormDocFilter;
        if (!*kept) {
            *kept = new TFormDocFilter(this, SBFilter, DocumentPeriodFilter);
        }
    } else {
        return;
    }
    TFormFilter* dialog = *kept;
    dialog->FilterItem = Filter1;
    int result = mrNone;
    try {
        dialog->FormActivate();
        result = DialogSeam::ExecModal(*dialog);
    } catch (...) {
        // Freeing the dialog ends its selection; the error is not reported.
        delete dialog;
        return;
    }
    auto* window = qobject_cast<TFormListDoc*>(FormListDoc.data());
    const auto setCaption = [window](const QString& tail) {
        if (!window) {
            return;
        }
        // The old tail is cut at the first " - " before the new one is added, so tails do not pile
        // up: "A - old" with the tail "new" becomes "A - new".
        QString caption = window->windowTitle();
        if (const qsizetype dash = caption.indexOf(" - "); dash >= 0) {
            caption.truncate(dash);
        }
        window->setWindowTitle(caption + " - " + tail);
    };
    // OK keeps the dialog, and with it the selection. Cancel deletes it, and the caption goes back
    // to the period's start date. Any other way of closing leaves the caption as it was.
    switch (result) {
        case mrOk:
            setCaption(dialog->SelectionText);
            break;
        case mrCancel:
            setCaption("с " + QLocale().toString(CurrentPeriod.StartDate, QLocale::ShortFormat));
            delete dialog;
            break;
        default:
            // Closed: the dialog stays only while its selection is in force.
            if (dialog->SelectionInForce()) {
                dialog->SetFilterDown(true);
            } else {
                delete dialog;
            }
            break;
    }
}

void TMainForm::FreeSelectionDialog(TDataSet& table) {
    if (!DM1) {
        return;
    }
    // Deleting a null pointer does nothing, so no test for an existing dialog is needed. The
    // QPointer is null afterwards, and the filter command creates a new dialog next time.
    if (&table == DM1->Transact) {
        delete FormFindTran.data();
    } else if (&table == DM1->Document) {
        delete FormDocFilter.data();
    }
}

void TMainForm::ARefreshExecute() {
    if (DM1 && ARefresh->DataSource() == DM1->DSAccount) {
        DM1->RefreshAccounts(false);
    }
}

void TMainForm::AInsertActiveChanged(QObject*, TFieldDataLink* dataLink, bool& setEnabled) {
    TDataSet* dataSet = dataLink ? dataLink->DataSet() : nullptr;
    // The caller's value stays for data sets not handled below; for the two that are, it is
    // overwritten, not narrowed. DOCID is read only while Document is active.
    if (!DM1 || !dataSet) {
        return;
    }
    if (dataSet == DM1->Transact) {
        // A transaction is added to the document of the current one.
        setEnabled = !DM1->Transact->FieldByName("DOCUMENT")->IsNull();
    } else if (dataSet == DM1->QTran) {
        // The documents window's transactions belong to its current document.
        setEnabled = DM1->Document->Active() && !DM1->Document->FieldByName("DOCID")->IsNull();
    }
}

void TMainForm::ADeleteActiveChanged(QObject*, TFieldDataLink* dataLink, bool& setEnabled) {
    TDataSet* dataSet = dataLink ? dataLink->DataSet() : nullptr;
    if (DM1 && dataSet && (dataSet == DM1->Transact || dataSet == DM1->QTran)) {
        // The decision is made per row: deletion is allowed only where the Signal field reads "1"
        // as text. Other data sets keep the caller's value.
        setEnabled = dataSet->FieldByName("Signal")->AsString() == u"1";
    }
}

void TMainForm::Dict1Click() {
    Launcher1->Launch();
    // Comes after Launch(), so if that throws the action stays enabled and can be tried again.
    ADict->setEnabled(false);
}

void TMainForm::Launcher1Finished() {
    ADict->setEnabled(true);
}
