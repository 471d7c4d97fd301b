// Shows the program's windows as a user meets them (the login, error reports, database
// properties, the main window with its menus and tool bars, a table window with its pop-up and
// system menus, the about box, the column setup, the settings file dialog, the help viewer, the
// news window, the record cards and a grid report in the preview), on a demo ledger made for
// the purpose, and saves each as a PNG file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "app/Main.h"
#include "app/Startup.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBChoice.h"
#include "framework/db/DBConnect.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBLookup.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/ServerMessages.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rDualListFldDlg.h"
#include "framework/db/rLocateDlg.h"
#include "framework/mdi/About.h"
#include "framework/mdi/MDI.h"
#include "framework/report/QRDBGridReport.h"
#include "framework/report/QRPreview.h"
#include "framework/ui/Application.h"
#include "framework/ui/Background.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "ledger/DemoLedger.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Profiles.h"
#include "platform/data/Query.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "selection/BandDate.h"
#include "selection/DocFilter.h"
#include "selection/FindTran.h"
#include "windows/CurDate.h"
#include "windows/Document.h"
#include "windows/LedgerCards.h"
#include "windows/ListAcc.h"
#include "windows/ListDoc.h"
#include "windows/Tran.h"

namespace {

// outDir is set once in main before the first picture is taken. The paths in saved keep the order
// of the pictures, and main prints them only after the whole run has succeeded.
QString outDir;
QStringList saved;

// Shows the window, lets it paint, and saves its picture.
void snap(QWidget& window, const QString& name) {
    window.show();
    window.raise();
    window.activateWindow();
    // Twenty rounds with 10 ms pauses give the window at least 200 ms for its show, layout and
    // paint events, and for timers that fall due. The grab below renders the widget itself, so
    // another window lying over it does not spoil the picture.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        throw Exception(QStringLiteral("Не удается сохранить снимок %1").arg(path));
    }
    saved << path;
}

// Waits at least 300 ms while events are handled. Unlike snap it neither shows nor raises
// anything, so an open pop-up menu keeps its place.
void settle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// The screen around a window, with the pop-up menus open over it.
void snapScreen(QWidget& window, const QString& name, const QRect& extra = {}) {
    settle();
    // With the default empty rectangle, united returns the window's frame unchanged. A menu that
    // reaches below or beside the window widens the area just enough to hold both.
    const QRect frame = window.frameGeometry().united(extra);
    // Pop-up menus are top-level windows of their own, so grabbing the widget would leave them
    // out. The picture is therefore cut from the screen, which means that whatever lies over this
    // area is photographed too.
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
        0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!screen.save(path)) {
        throw Exception(QStringLiteral("Не удается сохранить снимок %1").arg(path));
    }
    saved << path;
}

// The accounts window in the main window: the balance branch, an account with a sub-account
// chosen in the grid, the off-balance branch and the divisions; its grid report previewed.
void accountsWindow(TMainForm& form) {
    form.AAcc->trigger();
    auto* window = qobject_cast<TFormListAcc*>(form.FormListAcc.data());
    if (!window) {
        throw Exception(QStringLiteral("Окно счетов не открылось"));
    }
    window->resize(900, 480);
    window->move(10, 10);
    form.MDIArea->setActiveSubWindow(window);
    QTreeWidgetItem* balance = window->TreeView1->topLevelItem(0);
    balance->setExpanded(true);
    settle();
    snapScreen(form, QStringLiteral("accounts-balance"));
    for (int i = 0; i < balance->childCount(); ++i) {
        if (balance->child(i)->text(0).startsWith(QStringLiteral("60. "))) {
            window->TreeView1->setCurrentItem(balance->child(i));
        }
    }
    DM1->GridAcc->Locate(QStringLiteral("ACCOUNT"), {6001});
    window->DBGrid1->setFocus();
    snapScreen(form, QStringLiteral("accounts-subaccount"));
    balance->setExpanded(false);
    window->TreeView1->setCurrentItem(window->TreeView1->topLevelItem(1));
    window->TreeView1->topLevelItem(1)->setExpanded(true);
    window->TreeView1->scrollToTop();
    snapScreen(form, QStringLiteral("accounts-offbalance"));
    QTreeWidgetItem* divisions = window->TreeView1->topLevelItem(2);
    window->TreeView1->topLevelItem(1)->setExpanded(false);
    divisions->setExpanded(true);
    window->TreeView1->setCurrentItem(divisions->child(0));
    snapScreen(form, QStringLiteral("accounts-division"));
    // The accounts grid's columns, the pictures' one among them by its name.
    window->TreeView1->setCurrentItem(balance);
    settle();
    DialogSeam::SetModalResponder([](QDialog& dialog) {
        if (qobject_cast<TrDualListFldDlg*>(&dialog)) {
            snap(dialog, QStringLiteral("accounts-grid-setup"));
        }
        return int(mrCancel);
    });
    window->Setup1->trigger();
    DialogSeam::SetModalResponder({});

    // The grid report of the accounts window in the preview: as it opens, the whole page, and
    // the second page zoomed, with a second report listed beside it.
    window->TreeView1->setCurrentItem(window->TreeView1->topLevelItem(0));
    settle();
    TQuickRep second;
    second.ReportTitle = QStringLiteral("Пустой отчет");
    SetModalPreviewResponder([&](TrNewQRPreview& preview) {
        TQuickRep* report = window->QRDBGridReport1->Report();
        while (report->Rendering()) {
            QApplication::processEvents();
        }
        preview.resize(1000, 700);
        preview.showNormal();
        settle();
        snap(preview, QStringLiteral("preview-accounts"));
        preview.AVZFit->trigger();
        snap(preview, QStringLiteral("preview-accounts-page"));
        PreviewReport(second);
        while (second.Rendering()) {
            QApplication::processEvents();
        }
        preview.QRPreview1->Select(0);
        preview.AVZ100->trigger();
        preview.AVZPlus10->trigger();
        preview.AVZPlus10->trigger();
        preview.AVNext->trigger();
        snap(preview, QStringLiteral("preview-accounts-zoomed"));
    });
    form.APrintGrid->trigger();
    SetModalPreviewResponder(nullptr);
    window->close();
    settle();
}

// The documents and transactions window in the main window: the documents view on a sales
// invoice with its transactions, the same with the transactions hidden, and the transactions
// view on a transaction of that document.
void documentsWindow(TMainForm& form) {
    form.ADoc->trigger();
    auto* window = qobject_cast<TFormListDoc*>(form.FormListDoc.data());
    if (!window) {
        throw Exception(QStringLiteral("Окно документов не открылось"));
    }
    window->resize(960, 500);
    window->move(10, 10);
    form.MDIArea->setActiveSubWindow(window);
    settle();
    const QVariant invoice = DM1->DocType->Lookup(
        QStringLiteral("NAME"), {QStringLiteral("Счет-фактура")}, QStringLiteral("DOCTID"));
    DM1->Document->Last();
    DM1->Document->Locate(QStringLiteral("TYPE"), {invoice});
    window->DBGrid1->setFocus();
    snapScreen(form, QStringLiteral("documents"));
    // The search form over the documents grid, filled as a user fills it.
    DialogSeam::SetModalResponder([](QDialog& dialog) {
        if (auto* find = qobject_cast<TrCommonFindDlg*>(&dialog)) {
            find->FieldBox->setCurrentIndex(find->FieldBox->findText(QStringLiteral("Тип")));
            find->ValueBox->addItem(QStringLiteral("акт"));
            find->ValueBox->setEditText(QStringLiteral("справка"));
            find->FindAtEntry->setChecked(true);
            snap(dialog, QStringLiteral("find"));
        }
        return int(mrCancel);
    });
    form.AFind->trigger();
    DialogSeam::SetModalResponder({});
    window->rBitBtn1->click();
    snapScreen(form, QStringLiteral("documents-without-transactions"));
    window->rBitBtn1->click();
    DM1->QTran->Last();
    form.ATran->trigger();
    snapScreen(form, QStringLiteral("transactions"));
    window->close();
    // Gone before the data module: the window gives its queries back when it is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
}

// The main window after the login to the demo ledger, with a table window of the transactions
// open; its menus, the table window's pop-up menu, the about box, the database properties and
// the column setup.
void mainWindow() {
    InitMainUnit();
    Application::SetTitle(QStringLiteral("Синтетический учет"));
    DialogSeam::SetModalResponder([](QDialog& dialog) {
        auto* login = qobject_cast<TrPasswordDlg*>(&dialog);
        if (!login) {
            return int(mrCancel);
        }
        login->CBAlias->setCurrentIndex(login->CBAlias->findText(QStringLiteral("Демо")));
        login->EditPassword->setText(QStringLiteral("masterkey"));
        login->OKBtn->click();
        return login->result();
    });
    TMainForm form;
    form.resize(1000, 640);
    form.move(20, 20);
    TDM1 dataModule;
    DialogSeam::SetModalResponder({});
    if (!DM1->Vesk->Connected()) {
        throw Exception(QStringLiteral("Демонстрационная база не открылась"));
    }
    form.show();
    settle();

    // The table window base on the divisions of the chart (the ledger's own windows come later).
    auto* child = new TFormMDI;
    child->setWindowTitle(QStringLiteral("Разделы плана счетов"));
    child->DataSource->SetDataSet(DM1->Division);
    child->resize(760, 420);
    form.MDIArea->setActiveSubWindow(child);
    form.BindDataSource(child->DataSource);
    child->DBGrid1->setFocus();
    snapScreen(form, QStringLiteral("main"));
    // The MDI area with a picture behind the table window: tiled, then stretched.
    {
        QTemporaryDir pictures;
        QImage tile(64, 48, QImage::Format_RGB32);
        tile.fill(QColor(0xE8, 0xEE, 0xF4));
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x5B, 0x7D, 0xA8), 3));
        painter.drawEllipse(QRect(8, 6, 48, 36));
        painter.fillRect(QRect(0, 0, 64, 4), QColor(0xB0, 0x3A, 0x2E));
        painter.end();
        const QString file = pictures.filePath(QStringLiteral("фон.png"));
        if (!tile.save(file)) {
            throw Exception(QStringLiteral("Не удается сохранить картинку %1").arg(file));
        }
        form.rBackground1->SetFileName(file);
        form.rBackground1->SetViewMode(TrViewMode::rvmTile);
        snapScreen(form, QStringLiteral("main-background-tile"));
        form.rBackground1->SetViewMode(TrViewMode::rvmStretch);
        snapScreen(form, QStringLiteral("main-background-stretch"));
        form.rBackground1->SetFileName(QString());
        form.rBackground1->SetViewMode(TrViewMode::rvmNone);
    }
    // The tool bars three times as large, to see their grips and buttons.
    QWidget* lastButton =
        form.ToolBarSpecial->widgetForAction(form.ToolBarSpecial->actions().last());
    QRect bars = form.ToolBarDB->geometry();
    bars.setRight(lastButton->mapTo(&form, QPoint(lastButton->width() + 8, 0)).x());
    const QPixmap toolBars = form.grab(bars);
    const QString toolBarsPath = QDir(outDir).filePath(QStringLiteral("main-toolbars.png"));
    if (!toolBars.scaled(toolBars.size() * 3).save(toolBarsPath)) {
        throw Exception(QStringLiteral("Не удается сохранить снимок %1").arg(toolBarsPath));
    }
    saved << toolBarsPath;

    for (QMenu* menu : {form.View1, form.Setup2, form.Reports1}) {
        form.MainMenu->setActiveAction(menu->menuAction());
        settle();
        // The pointer on a command that waits for its window: the status bar says why.
        if (menu == form.View1) {
            menu->setActiveAction(form.Tran1);
            settle();
        }
        snapScreen(form, QStringLiteral("main-menu-") + menu->objectName().toLower(),
                   menu->geometry());
        menu->close();
        settle();
    }

    child->PopupMenu1Popup();
    const QPoint at = child->DBGrid1->viewport()->mapToGlobal(QPoint(120, 60));
    child->PopupMenu1->popup(at);
    settle();
    snapScreen(form, QStringLiteral("child-popup"), child->PopupMenu1->geometry());
    child->PopupMenu1->close();
    // The child's own system menu, in Russian as Qt's other texts.
    child->systemMenu()->popup(child->mapToGlobal(QPoint(8, 24)));
    settle();
    snapScreen(form, QStringLiteral("child-system-menu"), child->systemMenu()->geometry());
    child->systemMenu()->close();

    // The program's help at the main window's page and at the account card's, and the news.
    HelpSystem::ShowFor(&form);
    if (THelpViewer* viewer = HelpSystem::Viewer()) {
        snap(*viewer, QStringLiteral("help-main"));
        viewer->ShowPage(QStringLiteral("accounts.html#account-card"));
        snap(*viewer, QStringLiteral("help-accounts"));
        viewer->close();
    }
    form.News1->trigger();
    if (QDialog* news = form.NewsWindow()) {
        snap(*news, QStringLiteral("news"));
        news->close();
    }

    DialogSeam::SetModalResponder([](QDialog& dialog) {
        const QString name = qobject_cast<TAboutBox*>(&dialog)     ? QStringLiteral("about")
                             : qobject_cast<TFormDBInfo*>(&dialog) ? QStringLiteral("main-dbinfo")
                             : qobject_cast<TrDualListFldDlg*>(&dialog)
                                 ? QStringLiteral("grid-setup")
                             : qobject_cast<QFileDialog*>(&dialog) ? QStringLiteral("settings-file")
                                                                   : QString();
        if (!name.isEmpty()) {
            snap(dialog, name);
        }
        return int(mrCancel);
    });
    form.About1->trigger();
    form.DBProp1->trigger();
    form.ASetupGrid->trigger();
    form.ARegFrom->trigger();
    DialogSeam::SetModalResponder({});
    child->close();
    accountsWindow(form);
    documentsWindow(form);
    form.close();
}

// The record cards on the demo ledger: the account card for a new record, editing and viewing,
// the division card and the current-date dialog.
void cards(const QString& demo) {
    TDM1 dataModule;
    dataModule.Vesk->SetAliasName(QString());
    dataModule.Vesk->SetParams({QStringLiteral("SERVER NAME=") + demo});
    dataModule.Vesk->Open(QStringLiteral("SYSDBA"), QString());
    dataModule.OpenLedgerDataSets();
    dataModule.SetAccountColumns();
    // As the program's start-up does: the data module opens the cards it has.
    RegisterLedgerCards();
    QString name;
    bool shown = false;
    DialogSeam::SetModalResponder([&](QDialog& dialog) {
        snap(dialog, name);
        shown = true;
        // The payment order's details are drawn from its document's card.
        if (auto* document = dynamic_cast<TFormDocument*>(&dialog);
            document && name == u"document-payorder-edit") {
            name = QStringLiteral("payorder-edit");
            document->Addition->click();
        }
        return int(mrCancel);
    });
    auto card = [&](TDataSet* dataSet, const QString& shot, const std::function<void()>& open) {
        name = shot;
        shown = false;
        open();
        if (dataSet->State() != TDataSetState::dsBrowse) {
            dataSet->Cancel();
        }
        if (!shown) {
            throw Exception(QStringLiteral("Карточка для снимка %1 не открылась").arg(shot));
        }
    };
    TTable* account = dataModule.Account;
    if (!account->Locate(QStringLiteral("ACCOUNT"), {6001})) {
        throw Exception(QStringLiteral("В демонстрационной базе нет субсчета 60.01"));
    }
    card(account, QStringLiteral("account-new"), [&] { account->Insert(); });
    account->Locate(QStringLiteral("ACCOUNT"), {5100});
    card(account, QStringLiteral("account-edit"), [&] { account->Edit(); });
    account->Locate(QStringLiteral("ACCOUNT"), {6001});
    card(account, QStringLiteral("account-view"), [&] { dataModule.AccountAfterEdit(*account); });
    // An account whose number the chart pads: the box shows it as the chart does.
    account->Locate(QStringLiteral("ACCOUNT"), {500});
    card(account, QStringLiteral("account-view-05"),
         [&] { dataModule.AccountAfterEdit(*account); });
    card(dataModule.Division, QStringLiteral("division-new"),
         [&] { dataModule.Division->Insert(); });

    // The transaction card on the latest document of the current period, as the transactions
    // view gives it: a balance entry filled in, and an off-balance one.
    TQuery latest;
    latest.SetDatabase(dataModule.Vesk);
    latest.SetSQL(
        QStringLiteral("SELECT FIRST 1 DOCID FROM DOCUMENT WHERE MODULE = 'S' AND "
                       "DOCDATE >= :D ORDER BY DOCDATE DESC, DOCID DESC"));
    latest.ParamByName(QStringLiteral("D")).SetValue(CurrentPeriod.StartDate);
    latest.Open();
    if (latest.IsEmpty()) {
        throw Exception(QStringLiteral("В демонстрационной базе нет документов текущего периода"));
    }
    dataModule.QDoc->ParamByName(QStringLiteral("Document"))
        .SetValue(latest.FieldByName(QStringLiteral("DOCID"))->Value());
    dataModule.QDoc->Open();
    std::function<void(TFormTran&)> fill;
    DialogSeam::SetModalResponder([&](QDialog& dialog) {
        if (auto* tran = dynamic_cast<TFormTran*>(&dialog); tran && fill) {
            tran->show();
            fill(*tran);
        }
        snap(dialog, name);
        shown = true;
        return int(mrCancel);
    });
    TTable* transact = dataModule.Transact;
    fill = [&](TFormTran& tran) {
        tran.LCDebet->setCurrentIndex(tran.LCDebet->findData(5100));
        tran.LCCredit->setCurrentIndex(tran.LCCredit->findData(6001));
        transact->FieldByName(QStringLiteral("AMOUNT"))->SetAsString(QStringLiteral("12000,5"));
        tran.Sum->setFocus();
    };
    card(transact, QStringLiteral("transaction-new"), [&] { transact->Insert(); });
    fill = [&](TFormTran& tran) {
        tran.RadioGroup1->Button(1)->click();
        tran.LCDebet->setCurrentIndex(0);
        transact->FieldByName(QStringLiteral("AMOUNT"))->SetAsString(QStringLiteral("-350"));
        tran.DBDateEdit1->setFocus();
    };
    card(transact, QStringLiteral("transaction-off-balance"), [&] { transact->Insert(); });
    fill = nullptr;
    // Documents: a new payment order (payer and recipient), a new power of attorney (the
    // recipient only), an existing payment order with its details.
    CurrentDate = QDate(2026, 5, 14);
    TTable* document = dataModule.Document;
    for (const auto& [type, shot] :
         {std::pair{QStringLiteral("Платежное поручение"), QStringLiteral("document-payorder-new")},
          std::pair{QStringLiteral("Доверенность"), QStringLiteral("document-one-party")}}) {
        if (!dataModule.DocType->Locate(QStringLiteral("NAME"), {type})) {
            throw Exception(QStringLiteral("В демонстрационной базе нет вида «%1»").arg(type));
        }
        card(document, shot, [&] { document->Insert(); });
    }
    dataModule.DocType->Locate(QStringLiteral("NAME"), {QStringLiteral("Платежное поручение")});
    // Early in a quarter the period may hold no payment order yet: any will do.
    TFilterScope allDocuments(document);
    allDocuments.Change(QString());
    if (!document->Locate(QStringLiteral("TYPE"),
                          {dataModule.DocType->FieldByName(QStringLiteral("DOCTID"))->Value()})) {
        throw Exception(QStringLiteral("В демонстрационной базе нет платежных поручений"));
    }
    card(document, QStringLiteral("document-payorder-edit"), [&] { document->Edit(); });
    DialogSeam::SetModalResponder({});
    TFormCurDate curDate;
    snap(curDate, QStringLiteral("current-date"));
    TFormBandDate period(nullptr, QDate(2026, 4, 1), QDate(2026, 6, 30));
    snap(period, QStringLiteral("period-dialog"));

    // The selection dialogs as they open, then with conditions chosen.
    TFormFindTran findTran(nullptr, nullptr, TransactPeriodFilter);
    snap(findTran, QStringLiteral("select-transactions"));
    findTran.CBTr->click();
    findTran.Debet->SetKeyValue(6001);
    findTran.Credit->SetKeyValue(5101);
    findTran.Sum1->setText(QStringLiteral("1000"));
    findTran.Sum2->setText(QStringLiteral("50000"));
    snap(findTran, QStringLiteral("select-transactions-one"));
    TFormDocFilter docFilter(nullptr, nullptr, DocumentPeriodFilter);
    for (TrBitBtn* clear :
         {docFilter.rBitBtn4, docFilter.rBitBtn3, docFilter.rBitBtn2, docFilter.rBitBtn1}) {
        clear->click();
    }
    snap(docFilter, QStringLiteral("select-documents"));
    dataModule.DocType->Locate(QStringLiteral("NAME"), {QStringLiteral("Платежное поручение")});
    docFilter.TypeDoc->SetKeyValue(
        dataModule.DocType->FieldByName(QStringLiteral("DOCTID"))->Value());
    docFilter.TypeDocClick();
    snap(docFilter, QStringLiteral("select-documents-payorder"));
}

void profile(const QString& name, const QString& driver, const QStringList& params) {
    TProfile p;
    p.Name = name;
    p.Driver = driver;
    p.Params = params;
    Profiles::Save(p);
}

// The dialog is never run modally and no connection is made. The connecting state is put together
// by hand: the panel is shown over the dialog and the animation is switched on just for the second
// picture.
void loginDialogs() {
    TrDBConnect connect;
    connect.Drivers = QStringLiteral("INTRBASE");
    TrPasswordDlg dialog(&connect);
    dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText(QStringLiteral("Демо")));
    dialog.EditPassword->setText(QStringLiteral("masterkey"));
    snap(dialog, QStringLiteral("login"));
    dialog.OpenPanel->show();
    dialog.OpenPanel->raise();
    dialog.Animate1->SetActive(true);
    snap(dialog, QStringLiteral("login-connecting"));
    dialog.Animate1->SetActive(false);
}

// Every report window is photographed as it opens, briefly and with its details.
void errorReports(Database& database) {
    int shot = 0;
    QStringList names;
    DialogSeam::SetModalResponder([&](QDialog& dialog) {
        auto* report = qobject_cast<TrFormErrorMes*>(&dialog);
        if (!report) {
            return int(mrCancel);
        }
        const QString name = names.value(shot++, QStringLiteral("error"));
        snap(*report, name);
        report->BitBtnAll->click();
        snap(*report, name + QStringLiteral("-details"));
        return int(mrOk);
    });
    TErrorHandler handler;
    handler.SetIniFile(DefaultMessageFilePath());
    Application::SetTitle(QStringLiteral("Синтетический учет - Демо"));

    names << QStringLiteral("error-database");
    try {
        // The picture depends on the database refusing this statement, since the report is built
        // from the exception it throws.
        database.Run(QStringLiteral("DELETE FROM DIVISION"));
    } catch (const std::exception& e) {
        handler.HandleAppException(nullptr, e);
    }
    names << QStringLiteral("error-version");
    handler.HandleAppException(
        nullptr,
        EAnyError(QStringLiteral("Ошибка проверки версии БД:"),
                  QStringLiteral("Требуется база данных версии 1.1.15 или выше."), QString()));
    names << QStringLiteral("error-program");
    handler.HandleAppException(nullptr, std::runtime_error("vector::_M_range_check: __n >= size"));
    DialogSeam::SetModalResponder({});
}

void propertiesWindow(Database& database) {
    TFormDBInfo form(nullptr, &database);
    snap(form, QStringLiteral("dbinfo"));
    // The form is already open when the counter changes, so RefreshVersion has to run before the
    // second picture. The counter is put to 0 at the end because mainWindow and cards open the
    // same ledger file later.
    database.Run(QStringLiteral("UPDATE R_VERSION SET COUNTER = 3"));
    form.RefreshVersion();
    snap(form, QStringLiteral("dbinfo-pending"));
    database.Run(QStringLiteral("UPDATE R_VERSION SET COUNTER = 0"));
}

}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "vesk-screenshots <папка для снимков>\n";
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("VESK_SYSTEM_ALIASES", home.filePath(QStringLiteral("none.ini")).toLocal8Bit());
    SetProgramDir(QStringLiteral(VESK_BIN_DIR));
    Application::SetTitle(QStringLiteral("Синтетический учет"));
    try {
        const ModuleHandle library =
            LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        const QString demo = home.filePath(QStringLiteral("demo.fdb"));
        // A day in the middle of a quarter: the windows show a period with its documents, and
        // the pictures do not change with the day they are taken.
        DemoLedger::Create(demo, QDate(2026, 5, 15));
        profile(QStringLiteral("Демо"), QStringLiteral("INTRBASE"),
                {QStringLiteral("SERVER NAME=") + demo, QStringLiteral("USER NAME=SYSDBA")});
        profile(QStringLiteral("Бухгалтерия"), QStringLiteral("INTRBASE"),
                {QStringLiteral("SERVER NAME=server.local:/srv/vesk/ledger.fdb"),
                 QStringLiteral("USER NAME=ivanova")});
        loginDialogs();
        Database database;
        database.SetAliasName(QStringLiteral("Демо"));
        database.Open(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        errorReports(database);
        propertiesWindow(database);
        database.Close();
        mainWindow();
        cards(demo);
        FreeResourceLibrary(library);
    } catch (const std::exception& e) {
        err << ExceptionMessage(e) << '\n';
        return 1;
    }
    QTextStream out(stdout);
    for (const QString& path : saved) {
        out << path << '\n';
    }
    return 0;
}
