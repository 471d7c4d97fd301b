// The accounts window on a copy of the demo ledger, inside the ledger's main window: the three
// branches of its tree and what each node puts into the grid, the captions, where the record
// commands act, the balance colours and ENABLED pictures, creating, viewing and deleting
// accounts, sub-accounts and divisions from it, and the refresh after balances changed.
#include <QHelpEvent>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>

#include "app/Main.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBConnect.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/db/DictionaryTree.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rDualListFldDlg.h"
#include "framework/mdi/MDI.h"
#include "framework/ui/Application.h"
#include "framework/ui/Background.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/SqlResult.h"
#include "platform/data/Table.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/DemoData.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"
#include "windows/Account.h"
#include "windows/CurDate.h"
#include "windows/Division.h"
#include "windows/LedgerCards.h"
#include "windows/ListAcc.h"

using AppTest::Answers;

namespace {

using GridTest::Scalar;

QStringList childTexts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i) {
        texts << node->child(i)->text(0);
    }
    return texts;
}

// The record node of a branch whose text starts with `prefix`.
QTreeWidgetItem* childStarting(QTreeWidgetItem* root, const QString& prefix) {
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->text(0).startsWith(prefix)) {
            return root->child(i);
        }
    }
    return nullptr;
}

// The values of a field over the records a data set shows, from its first record.
QVariantList columnOf(TDataSet* dataSet, const char* name) {
    QVariantList values;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        values << dataSet->FieldByName(name)->Value();
    }
    dataSet->First();
    return values;
}

// The main window and the data module logged in to a copy of the demo ledger.
struct Program {
    ScopedSettingsHome home;
    Answers answers;
    QString ledger = GridTest::DemoLedgerCopy();
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM1> dataModule;
    // The answer to a modal dialog other than the login; cancel without one.
    std::function<int(QDialog&)> dialog;

    Program() {
        AppTest::SaveProfile("Демо", ledger);
        answers.dialog = [this](QDialog& shown) {
            if (auto* login = qobject_cast<TrPasswordDlg*>(&shown)) {
                return AppTest::LogIn(*login, "Демо", "masterkey");
            }
            return dialog ? dialog(shown) : int(mrCancel);
        };
        form = std::make_unique<TMainForm>();
        form->resize(1000, 700);
        form->show();
        dataModule = std::make_unique<TDM1>();
    }
    ~Program() {
        for (QMdiSubWindow* child : form->MDIArea->subWindowList()) {
            delete child;
        }
        dataModule.reset();
        form.reset();
    }
    TFormListAcc* openAccounts() {
        form->AAcc->trigger();
        // Says why, when the opening failed.
        for (const QString& report : answers.reports) {
            qWarning("reported: %s", qPrintable(report));
        }
        auto* window = qobject_cast<TFormListAcc*>(form->FormListAcc.data());
        if (window && !QTest::qWaitFor([&] { return form->ActiveChild() == window; }, 2000)) {
            qWarning("the accounts window was not activated");
            return nullptr;
        }
        return window;
    }
    // Answers the next modal cards of that class with `body`, shown offscreen.
    template <class Card>
    void onCard(const std::function<void(Card&)>& body) {
        dialog = [body](QDialog& shown) {
            auto* card = dynamic_cast<Card*>(&shown);
            if (!card) {
                qWarning("another dialog was opened: %s", qPrintable(shown.objectName()));
                return int(mrCancel);
            }
            card->show();
            body(*card);
            card->hide();
            return card->result();
        };
    }
};

// A top-level node, or the record node under it whose text starts with `child`.
QTreeWidgetItem* nodeOf(TFormListAcc& window, int root, const QString& child) {
    QTreeWidgetItem* node = window.TreeView1->topLevelItem(root);
    return child.isEmpty() ? node : childStarting(node, child);
}

// A card's control by name; a button of a choice by its choice's.
QString fieldName(const QWidget* widget) {
    if (!widget) {
        return QString();
    }
    return widget->objectName().isEmpty() && widget->parentWidget()
               ? widget->parentWidget()->objectName()
               : widget->objectName();
}

void select(TFormListAcc& window, QTreeWidgetItem* node) {
    window.TreeView1->setCurrentItem(node);
    QCoreApplication::processEvents();
}

}  // namespace

class TestListAcc : public QObject {
    Q_OBJECT

    ModuleHandle library_ = kNoModule;

private slots:
    void initTestCase() {
        RegisterLedgerCards();
        library_ = AppTest::StartProgramTests();
        GridTest::DemoLedger();
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    void init() {
        Application::SetTitle("Синтетический учет");
        BalancesChanged = false;
    }

    // The accounts command opens one window on the balance branch: three top-level nodes, the
    // synthetic balance accounts under the first, the grid filtered to the balance accounts,
    // and the record commands on the Account table except first and last.
    void opensOnTheBalanceBranch() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QString("FormListAcc"));
        QCOMPARE(window->windowTitle(), QString("Балансовые счета"));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->ImageList1.count(), 6);
        QCOMPARE(window->TreeView1->topLevelItemCount(), 3);
        QCOMPARE(window->TreeView1->topLevelItem(0)->text(0), QString("Балансовые счета"));
        QCOMPARE(window->TreeView1->topLevelItem(1)->text(0), QString("Забалансовые счета"));
        QCOMPARE(window->TreeView1->topLevelItem(2)->text(0), QString("Разделы"));
        QCOMPARE(window->TreeView1->currentItem(), window->TreeView1->topLevelItem(0));

        // The nodes: "account part. name" of each synthetic balance account, in number order.
        QStringList expected;
        {
            auto database = GridTest::Connect(program.ledger);
            TSqlResult result = database->Run(
                "SELECT ACCOUNT, NAME FROM ACCOUNT WHERE ACCOUNT = ONLYACC AND ACCOUNT < 100000000 "
                "ORDER BY ACCOUNT",
                {}, TSqlAccess::Read);
            while (result.next()) {
                expected << AccountPartText(result.value(0).toInt()) + ". " +
                                result.value(1).toString();
            }
        }
        QVERIFY(expected.size() > 10);
        QTreeWidgetItem* balance = window->TreeView1->topLevelItem(0);
        QCOMPARE(childTexts(balance), expected);
        // One level only: the account nodes are leaves.
        QCOMPARE(balance->child(0)->childCount(), 0);
        QVERIFY(childTexts(balance).contains("51. Расчетные счета"));

        TDM1* dm = DM1;
        QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(dm->GridAcc));
        QCOMPARE(dm->GridAcc->Filter(), QString("(ACCOUNT<100000000)"));
        QVERIFY(dm->GridAcc->Filtered());
        const QVariantList accounts = columnOf(dm->GridAcc, "ACCOUNT");
        QCOMPARE(accounts.size(),
                 Scalar(program.ledger, "SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT < 100000000")
                     .toInt());

        TMainForm& form = *program.form;
        for (TrDBActions* action :
             {form.AInsert, form.AEdit, form.ADelete, form.AView, form.ARefresh}) {
            QCOMPARE(action->DataSource(), dm->DSAccount);
        }
        QCOMPARE(form.AFirst->DataSource(), window->DataSource);
        QCOMPARE(form.ALast->DataSource(), window->DataSource);

        // The name panel shows the current record's name and type.
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5100}));
        QCOMPARE(window->DBStaticText1->Caption(), QString("Расчетные счета"));
        QCOMPARE(window->DBStaticText2->Caption(), QString("Балансовый, активный"));

        // The narrow tree shows a node's whole text as its tool tip.
        balance->setExpanded(true);
        QTreeWidgetItem* account = childStarting(balance, "51. ");
        window->TreeView1->scrollToItem(account);
        const QRect rect = window->TreeView1->visualItemRect(account);
        QHelpEvent help(QEvent::ToolTip, rect.center(),
                        window->TreeView1->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(window->TreeView1->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QString("51. Расчетные счета"));
        QToolTip::hideText();

        // A second command brings the same window forward.
        const int children = form.MDIArea->subWindowList().size();
        auto* other = new TFormMDI;
        QTRY_COMPARE(form.ActiveChild(), other);
        // Leaving the window unbinds the commands.
        QCOMPARE(form.AInsert->DataSource(), nullptr);
        form.AAcc->trigger();
        QTRY_COMPARE(form.ActiveChild(), static_cast<TFormMDI*>(window));
        QCOMPARE(form.MDIArea->subWindowList().size(), children + 1);
        QCOMPARE(form.AInsert->DataSource(), dm->DSAccount);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // Closing the window unbinds the commands and frees it; the command opens a new one on the
    // balance branch again, whatever the closed one showed.
    void closeAndOpenAgain() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TMainForm& form = *program.form;
        select(*window, nodeOf(*window, 2, "1 (Бал.). "));
        QVERIFY(DM1->GridAcc->Filter().startsWith("[DIVISION]="));
        QPointer<TFormListAcc> closed = window;
        window->close();
        QTRY_VERIFY(!closed);
        QVERIFY(!form.FormListAcc);
        QCOMPARE(form.AInsert->DataSource(), nullptr);
        QCOMPARE(form.AFirst->DataSource(), nullptr);
        TFormListAcc* again = program.openAccounts();
        QVERIFY(again);
        QCOMPARE(again->windowTitle(), QString("Балансовые счета"));
        QCOMPARE(DM1->GridAcc->Filter(), QString("(ACCOUNT<100000000)"));
        QCOMPARE(form.AInsert->DataSource(), DM1->DSAccount);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // The window reopens where and how it was left, its tree as wide as it was; a window
    // left maximized comes back maximized.
    void reopensWhereItWasLeft() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        window->showNormal();
        window->setGeometry(25, 35, 560, 330);
        window->Splitter1->setSizes({230, 320});
        QTRY_COMPARE(window->TreeView1->width(), 230);
        QPointer<TFormListAcc> closed = window;
        window->close();
        QTRY_VERIFY(!closed);
        TFormListAcc* again = program.openAccounts();
        QVERIFY(again);
        QCOMPARE(again->geometry(), QRect(25, 35, 560, 330));
        QTRY_COMPARE(again->TreeView1->width(), 230);

        again->showMaximized();
        QTRY_VERIFY(again->isMaximized());
        closed = again;
        again->close();
        QTRY_VERIFY(!closed);
        TFormListAcc* maximized = program.openAccounts();
        QVERIFY(maximized);
        QTRY_VERIFY(maximized->isMaximized());
        QCOMPARE(maximized->rBackground1->Bounds(), QRect(25, 35, 560, 330));
        QCOMPARE(program.answers.reports, QStringList());
    }

    // What each node shows: the caption, the grid's data set and filter, and where the
    // commands act.
    void nodesChooseTheGrid_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("child");  // the node's text start; empty: the root
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("divisionTable");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("where");  // the accounts the grid must show
        QTest::addColumn<bool>("commandsOnGrid");

        QTest::newRow("balance root") << 0 << ""
                                      << "Балансовые счета" << false << "(ACCOUNT<100000000)"
                                      << "ACCOUNT < 100000000" << false;
        QTest::newRow("balance account") << 0 << "51. "
                                         << "Балансовый счет 51. Расчетные счета" << false
                                         << "[ONLYACC]=5100 AND(ACCOUNT<100000000)"
                                         << "ONLYACC = 5100" << false;
        QTest::newRow("off-balance root") << 1 << ""
                                          << "Забалансовые счета" << false << "(ACCOUNT>=100000000)"
                                          << "ACCOUNT >= 100000000" << false;
        QTest::newRow("divisions root") << 2 << ""
                                        << "Разделы" << true << ""
                                        << "" << true;
        QTest::newRow("division") << 2 << "1 (Бал.). "
                                  << "" << false << "[DIVISION]="
                                  << "" << true;
    }
    void nodesChooseTheGrid() {
        QFETCH(int, root);
        QFETCH(QString, child);
        QFETCH(QString, caption);
        QFETCH(bool, divisionTable);
        QFETCH(QString, filter);
        QFETCH(QString, where);
        QFETCH(bool, commandsOnGrid);
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        QTreeWidgetItem* node = nodeOf(*window, root, child);
        QVERIFY(node);
        select(*window, node);
        QCOMPARE(window->DictionaryMgr1->SelectedNode(), node);

        if (root == 2 && !child.isEmpty()) {
            // A division: its number, kind and name, and the grid shows its accounts.
            const QVariant divid = Scalar(
                program.ledger, "SELECT DIVID FROM DIVISION WHERE TYPE = 'B' AND DIVNUMBER = 1");
            const QString name = Scalar(program.ledger, "SELECT NAME FROM DIVISION WHERE DIVID = " +
                                                            divid.toString())
                                     .toString();
            caption = "Раздел 1 (Бал.). " + name;
            filter += divid.toString();
            where = "DIVISION = " + divid.toString();
        }
        QCOMPARE(window->windowTitle(), caption);
        TMainForm& form = *program.form;
        if (divisionTable) {
            QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(dm->Division));
            QCOMPARE(dm->Division->Filtered(), false);
        } else {
            QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(dm->GridAcc));
            QCOMPARE(dm->GridAcc->Filter(), filter);
            const QVariantList shown = columnOf(dm->GridAcc, "ACCOUNT");
            QVariantList expected;
            auto database = GridTest::Connect(program.ledger);
            TSqlResult result =
                database->Run("SELECT ACCOUNT FROM ACCOUNT WHERE " + where + " ORDER BY ACCOUNT",
                              {}, TSqlAccess::Read);
            while (result.next()) {
                expected << result.value(0);
            }
            QVERIFY(!expected.isEmpty());
            QCOMPARE(shown.size(), expected.size());
            for (int i = 0; i < shown.size(); ++i) {
                QCOMPARE(shown[i].toInt(), expected[i].toInt());
            }
        }
        TDataSource* commands = commandsOnGrid ? window->DataSource : dm->DSAccount;
        for (TrDBActions* action : {form.AInsert, form.AEdit, form.ADelete, form.AView}) {
            QCOMPARE(action->DataSource(), commands);
        }
        QCOMPARE(form.AFirst->DataSource(), window->DataSource);
        // The selected account is the node's, never a root's or a division's.
        const std::optional<int> selected = window->SelectedAccount();
        QCOMPARE(selected.has_value(), root < 2 && !child.isEmpty());
        if (selected) {
            QCOMPARE(*selected, 5100);
        }
        QCOMPARE(window->RootSelected(), child.isEmpty());
        QCOMPARE(window->BalanceBranchActive(), root == 0);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // An account numbered exactly 100000000 is off-balance: a node of the second branch and a
    // row of its grid, not of the balance one.
    void firstOffBalanceNumber() {
        Program program;
        const QVariant division =
            Scalar(program.ledger, "SELECT MIN(DIVID) FROM DIVISION WHERE TYPE = 'O'");
        GridTest::Exec(
            program.ledger,
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, ENABLED, NAME, DIVISION, INOUTCOME, BALTYPE, "
            "ACCTYPE, ACCTYPE1) VALUES (100000000, 100000000, '1', 'Первый забалансовый', " +
                division.toString() + ", '0', 'A', 'P', 'O')");
        program.dataModule->RefreshAccounts(false);
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        QVERIFY(!columnOf(dm->GridAcc, "ACCOUNT").contains(QVariant(100000000)));
        QTreeWidgetItem* offBalance = window->TreeView1->topLevelItem(1);
        select(*window, offBalance);
        QVERIFY(columnOf(dm->GridAcc, "ACCOUNT").contains(QVariant(100000000)));
        const QString text = AccountPartText(100000000) + ". Первый забалансовый";
        QCOMPARE(childTexts(offBalance).value(0), text);
        QVERIFY(!childTexts(window->TreeView1->topLevelItem(0)).contains(text));
        select(*window, offBalance->child(0));
        QCOMPARE(window->windowTitle(), "Забалансовый счет " + text);
        QCOMPARE(window->SelectedAccount(), std::optional<int>(100000000));
    }

    // Balances below zero at kopecks are red unless the row is highlighted; -0,004 is shown
    // as zero and is not. Only fields named ...BALANCE... are coloured.
    void balanceColours_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<bool>("red");
        QTest::newRow("negative") << "-12.5"
                                  << "DBBALANCE1" << false << true;
        QTest::newRow("negative current credit") << "-0.01"
                                                 << "LASTCRBALANCE" << false << true;
        QTest::newRow("half a kopeck rounds away") << "-0.005"
                                                   << "CRBALANCE2" << false << true;
        QTest::newRow("below half a kopeck") << "-0.004"
                                             << "DBBALANCE2" << false << false;
        QTest::newRow("zero") << "0"
                              << "DBBALANCE1" << false << false;
        QTest::newRow("positive") << "100"
                                  << "LASTDBBALANCE" << false << false;
        QTest::newRow("highlighted row") << "-12.5"
                                         << "DBBALANCE1" << true << false;
        QTest::newRow("other field") << "-12.5"
                                     << "AMOUNT" << false << false;
        QTest::newRow("lower-case name") << "-3"
                                         << "dbbalance1" << false << true;
    }
    void balanceColours() {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(bool, highlight);
        QFETCH(bool, red);
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TQuery query;
        query.SetDatabase(DM1->Vesk);
        query.SetSQL("SELECT CAST(" + value + " AS NUMERIC(18, 4)) AS \"" + field +
                     "\" FROM RDB$DATABASE");
        query.Open();
        TCellCanvas canvas;
        canvas.FontColor = Qt::black;
        window->DBGrid1->OnGetCellParams(*window->DBGrid1, query.Fields().value(0), canvas,
                                         highlight);
        QCOMPARE(canvas.FontColor == QColor(Qt::red), red);
    }

    // ENABLED cells show a picture of the main window's grid images: 3 for "0", 4 for an empty
    // value, 5 for "1", centred in the cell.
    void enabledPictures_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("image");
        QTest::newRow("enabled") << "'1'" << 5;
        QTest::newRow("disabled") << "'0'" << 3;
        QTest::newRow("empty") << "NULL" << 4;
    }
    void enabledPictures() {
        QFETCH(QString, value);
        QFETCH(int, image);
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TQuery query;
        query.SetDatabase(DM1->Vesk);
        query.SetSQL("SELECT CAST(" + value + " AS VARCHAR(1)) AS ENABLED FROM RDB$DATABASE");
        query.Open();
        TField* field = query.FieldByName("ENABLED");
        QCOMPARE(TFormListAcc::EnabledImageIndex(field), image);

        TDataSource source;
        source.SetDataSet(&query);
        TrDBGrid grid;
        grid.SetDataSource(&source);
        TColumn* column = grid.Columns().Count() ? grid.Columns().Items(0) : nullptr;
        QVERIFY(column);
        QImage cell(40, 20, QImage::Format_ARGB32);
        cell.fill(Qt::white);
        {
            QPainter painter(&cell);
            painter.setBrush(Qt::white);
            window->DBGrid1->OnDrawColumnCell(grid, painter, QRect(0, 0, 40, 20), 0, column, 0);
        }
        const QPixmap& picture = program.form->GridImages.pixmap(image);
        QVERIFY(!picture.isNull());
        QImage expected(40, 20, QImage::Format_ARGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            // x = (left + right - width - 2) / 2, y = (top + bottom - height) / 2
            painter.drawPixmap((0 + 39 - picture.width() - 2) / 2, (0 + 19 - picture.height()) / 2,
                               picture);
        }
        QCOMPARE(cell, expected);
    }

    // A new account under the balance root: the number typed is the account part; then a
    // sub-account under it inherits its attributes and division and starts with its number.
    // The tree and the grid show both.
    void newAccountAndSubAccount() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        TMainForm& form = *program.form;
        QTreeWidgetItem* balance = window->TreeView1->topLevelItem(0);
        QVERIFY(!childStarting(balance, "53. "));
        const QVariant balanceDivision =
            Scalar(program.ledger, "SELECT MIN(DIVID) FROM DIVISION WHERE TYPE = 'B'");

        program.onCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(card.IsBalance && card.IsAccount);
            QCOMPARE(dm->Account->FieldByName("BALTYPE")->AsString(), QString("A"));
            QCOMPARE(dm->Account->FieldByName("ENABLED")->AsString(), QString("1"));
            card.Number->setValue(53);
            dm->Account->FieldByName("NAME")->SetAsString("Новый счет");
            dm->Account->FieldByName("DIVISION")->SetValue(balanceDivision);
            dm->Account->FieldByName("BALTYPE")->SetAsString("P");
            card.BitBtn1->click();
        });
        form.AInsert->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(Scalar(program.ledger, "SELECT ONLYACC FROM ACCOUNT WHERE ACCOUNT = 5300").toInt(),
                 5300);
        QTreeWidgetItem* node = childStarting(balance, "53. ");
        QVERIFY(node);
        QCOMPARE(node->text(0), QString("53. Новый счет"));

        select(*window, node);
        QCOMPARE(window->SelectedAccount(), std::optional<int>(5300));
        const QVariant division =
            Scalar(program.ledger, "SELECT DIVISION FROM ACCOUNT WHERE ACCOUNT = 5300");
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(card.IsBalance && !card.IsAccount);
            QCOMPARE(dm->Account->FieldByName("ONLYACC")->AsInteger(), 5300);
            QCOMPARE(dm->Account->FieldByName("BALTYPE")->AsString(), QString("P"));
            QCOMPARE(dm->Account->FieldByName("DIVISION")->Value(), division);
            card.Number->setValue(7);
            QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 5307);
            dm->Account->FieldByName("NAME")->SetAsString("Субсчет нового");
            card.BitBtn1->click();
        });
        form.AInsert->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(Scalar(program.ledger, "SELECT ONLYACC FROM ACCOUNT WHERE ACCOUNT = 5307").toInt(),
                 5300);
        QCOMPARE(
            Scalar(program.ledger, "SELECT BALTYPE FROM ACCOUNT WHERE ACCOUNT = 5307").toString(),
            QString("P"));
        // The sub-account is no node of its own; the account's grid shows both.
        QVERIFY(!childStarting(balance, AccountText(5307)));
        QCOMPARE(columnOf(dm->GridAcc, "ACCOUNT"), QVariantList({5300, 5307}));
    }

    // An off-balance account from the off-balance root, and a division from the divisions
    // root: each appears in its branch after the card saved it; a deleted division's node goes.
    void newOffBalanceAccountAndDivision() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        TMainForm& form = *program.form;
        QTreeWidgetItem* offBalance = window->TreeView1->topLevelItem(1);
        select(*window, offBalance);
        const int before = offBalance->childCount();
        int number = 0;
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(!card.IsBalance && card.IsAccount);
            QCOMPARE(dm->Division->Filter(), QString("TYPE='O'"));
            card.Number->setValue(card.Number->maximum());
            number = dm->Account->FieldByName("ACCOUNT")->AsInteger();
            dm->Account->FieldByName("NAME")->SetAsString("Новый забалансовый");
            dm->Account->FieldByName("DIVISION")
                ->SetValue(
                    Scalar(program.ledger, "SELECT MIN(DIVID) FROM DIVISION WHERE TYPE = 'O'"));
            card.BitBtn1->click();
        });
        form.AInsert->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QVERIFY(number >= 100000000);
        QCOMPARE(offBalance->childCount(), before + 1);
        QCOMPARE(offBalance->child(before)->text(0),
                 AccountPartText(number) + ". Новый забалансовый");
        QVERIFY(columnOf(dm->GridAcc, "ACCOUNT").contains(QVariant(number)));

        QTreeWidgetItem* divisions = window->TreeView1->topLevelItem(2);
        select(*window, divisions);
        const int divisionsBefore = divisions->childCount();
        const int next =
            Scalar(program.ledger, "SELECT MAX(DIVNUMBER) FROM DIVISION WHERE TYPE = 'B'").toInt() +
            1;
        program.onCard<TFormDivision>([&](TFormDivision& card) {
            QCOMPARE(card.DBEdit1->text(), QString::number(next));
            dm->Division->FieldByName("NAME")->SetAsString("Новый раздел");
            card.BitBtn1->click();
        });
        form.AInsert->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(divisions->childCount(), divisionsBefore + 1);
        const QString text = QString::number(next) + " (Бал.). Новый раздел";
        QVERIFY(childTexts(divisions).contains(text));
        // The divisions' grid stands on the new one.
        QCOMPARE(dm->Division->FieldByName("NAME")->AsString(), QString("Новый раздел"));

        // Deleting it from the divisions' grid takes its node away at once.
        const QVariantList keys = columnOf(dm->Division, "DIVID");
        QVERIFY(dm->Division->Locate("NAME", {"Новый раздел"}));
        const qsizetype at = keys.indexOf(dm->Division->FieldByName("DIVID")->Value());
        QVERIFY(at >= 0 && keys.size() > 1);
        program.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        form.ADelete->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        // The grid stands on its neighbour.
        QCOMPARE(dm->Division->FieldByName("DIVID")->Value(),
                 keys[at + 1 < keys.size() ? at + 1 : at - 1]);
        QCOMPARE(divisions->childCount(), divisionsBefore);
        QVERIFY(!childTexts(divisions).contains(text));
    }

    // Editing from an account node changes the account the grid stands on; after the save the
    // node and the grid show the new name.
    void editFromTheWindow() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        QTreeWidgetItem* node = nodeOf(*window, 0, "51. ");
        select(*window, node);
        QVERIFY(dm->Account->Locate("ACCOUNT", {2000}));
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5100}));
        int edited = 0;
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            edited = dm->Account->FieldByName("ACCOUNT")->AsInteger();
            QCOMPARE(card.BitBtn1->text(), QString("Сохранить"));
            dm->Account->FieldByName("NAME")->SetAsString("Расчетные счета в рублях");
            card.BitBtn1->click();
        });
        program.form->AEdit->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(edited, 5100);
        QCOMPARE(Scalar(program.ledger, "SELECT NAME FROM ACCOUNT WHERE ACCOUNT = 5100").toString(),
                 QString("Расчетные счета в рублях"));
        QCOMPARE(node->text(0), QString("51. Расчетные счета в рублях"));
        QCOMPARE(window->DBStaticText1->Caption(), QString("Расчетные счета в рублях"));
    }

    // Viewing shows the card of the account the grid stands on, in browse state: from a
    // division's accounts (through the grid's query) and from an account branch.
    void viewShowsTheGridsAccount_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("child");
        QTest::newRow("division") << 2 << "1 (Бал.). ";
        QTest::newRow("balance branch") << 0 << "";
    }
    void viewShowsTheGridsAccount() {
        QFETCH(int, root);
        QFETCH(QString, child);
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        QTreeWidgetItem* node = nodeOf(*window, root, child);
        QVERIFY(node);
        select(*window, node);
        dm->GridAcc->Last();
        const int account = dm->GridAcc->FieldByName("ACCOUNT")->AsInteger();
        QVERIFY(dm->Account->Locate("ACCOUNT", {5100}));
        QVERIFY(account != 5100);
        int shown = 0;
        QString button;
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            shown = dm->Account->FieldByName("ACCOUNT")->AsInteger();
            button = card.BitBtn1->text();
            card.BitBtn1->click();
        });
        program.form->AView->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(shown, account);
        QCOMPARE(button, QString("&Закрыть"));
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);
    }

    // Deleting from the window: an unused account goes from the grid and the tree; one used
    // in transactions is refused with the message file's text and stays.
    void deleteFromTheWindow() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        GridTest::Exec(
            program.ledger,
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, ENABLED, NAME, DIVISION, INOUTCOME, BALTYPE, "
            "ACCTYPE, ACCTYPE1) SELECT 5400, 5400, '1', 'Лишний счет', DIVISION, '0', 'A', 'P', "
            "'O' FROM ACCOUNT WHERE ACCOUNT = 5100");
        dm->RefreshAccounts(true);
        QTreeWidgetItem* balance = window->TreeView1->topLevelItem(0);
        QTreeWidgetItem* node = childStarting(balance, "54. ");
        QVERIFY(node);
        const QStringList before = childTexts(balance);
        select(*window, node);
        program.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        program.form->ADelete->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QVERIFY(
            Scalar(program.ledger, "SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT = 5400").toInt() ==
            0);
        QStringList after = before;
        after.removeAll("54. Лишний счет");
        QCOMPARE(childTexts(balance), after);

        // 20, main production, is used in the month-end entries.
        select(*window, childStarting(balance, "20. "));
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {2000}));
        program.form->ADelete->trigger();
        QCOMPARE(program.answers.reports,
                 QStringList({"Счет используется в проводках и не может быть удален"}));
        QCOMPARE(
            Scalar(program.ledger, "SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT = 2000").toInt(), 1);
        QVERIFY(childStarting(balance, "20. "));
    }

    // A new balance account typed by keyboard alone: the card starts in «Номер», Enter goes
    // from field to field and saves in the last one. Its node takes its place in number order
    // at once, and the grid stands on it; an edit that renumbers an account moves its node
    // too and keeps the grid on it; after a delete the grid stands on the deleted row's
    // neighbour.
    void treeOrderAndCursorAfterChanges() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        TMainForm& form = *program.form;
        QTreeWidgetItem* balance = window->TreeView1->topLevelItem(0);
        QVERIFY(!childStarting(balance, "53. "));
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {2000}));
        const auto numbersOfNodes = [&] {
            QList<int> numbers;
            for (const QString& text : childTexts(balance)) {
                numbers << text.section('.', 0, 0).toInt();
            }
            return numbers;
        };
        const auto inNumberOrder = [](QList<int> numbers) {
            return std::is_sorted(numbers.begin(), numbers.end());
        };
        QVERIFY(inNumberOrder(numbersOfNodes()));

        // The fields Enter stopped at, by name (the card is gone when they are compared).
        QStringList stops;
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            if (!QTest::qWaitForWindowActive(&card)) {
                qWarning("the card was not activated");
                return;
            }
            stops << fieldName(card.focusWidget());
            TypeText(card.Number, "53");
            QTest::keyClick(card.focusWidget(), Qt::Key_Return);
            stops << fieldName(card.focusWidget());
            TypeText(card.Name, "Новый счет");
            QTest::keyClick(card.focusWidget(), Qt::Key_Return);
            stops << fieldName(card.focusWidget());
            QTest::keyClick(card.Division, Qt::Key_Down);
            // On to the last field and past it.
            for (int i = 0; i < 20 && card.result() == 0; ++i) {
                QWidget* focus = card.focusWidget();
                QTest::keyClick(focus, Qt::Key_Return);
                if (card.result() == 0) {
                    stops << fieldName(card.focusWidget());
                }
            }
        });
        form.AInsert->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(stops, (QStringList{"Number", "Name", "Division", "CBEnabled", "Inoutcome",
                                     "BalType", "BalType1", "AccType", "AccType1"}));
        QCOMPARE(Scalar(program.ledger, "SELECT NAME FROM ACCOUNT WHERE ACCOUNT = 5300").toString(),
                 QString("Новый счет"));
        QVERIFY(childStarting(balance, "53. "));
        QVERIFY2(inNumberOrder(numbersOfNodes()), qPrintable(childTexts(balance).join(", ")));
        QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->AsInteger(), 5300);

        // Renumbered 53 -> 56: the node moves to its new place, the grid follows the record.
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5300}));
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            card.Number->setValue(56);
            card.BitBtn1->click();
        });
        form.AEdit->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QVERIFY(!childStarting(balance, "53. "));
        QVERIFY(childStarting(balance, "56. "));
        QVERIFY2(inNumberOrder(numbersOfNodes()), qPrintable(childTexts(balance).join(", ")));
        QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->AsInteger(), 5600);

        // Deleted, the grid stands on the row that followed it.
        const QVariantList rows = columnOf(dm->GridAcc, "ACCOUNT");
        const qsizetype at = rows.indexOf(QVariant(5600));
        QVERIFY(at >= 0 && at + 1 < rows.size());
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5600}));
        program.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        form.ADelete->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QVERIFY(!childStarting(balance, "56. "));
        QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->Value(), rows[at + 1]);
        // The last row's neighbour is the one before it.
        dm->GridAcc->Last();
        const QVariant last = dm->GridAcc->FieldByName("ACCOUNT")->Value();
        dm->GridAcc->Prior();
        const QVariant beforeLast = dm->GridAcc->FieldByName("ACCOUNT")->Value();
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {last}));
        if (Scalar(program.ledger, "SELECT COUNT(*) FROM TRANSACT WHERE DEBET = " +
                                       last.toString() + " OR CREDIT = " + last.toString())
                .toInt() == 0) {
            form.ADelete->trigger();
            QCOMPARE(program.answers.reports, QStringList());
            QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->Value(), beforeLast);
        }
    }

    // The tree's pictures: the off-balance account is the balance one's whole sheet with a
    // mark of its own (nothing of it cut off at the cell's edge), and a division has a picture
    // of its own.
    void treePictures() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        const auto opaque = [](const QPixmap& pixmap) {
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            QRect box;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) > 0) {
                        box |= QRect(x, y, 1, 1);
                    }
                }
            }
            return box;
        };
        const QPixmap division = window->ImageList1.pixmap(2);
        const QPixmap balance = window->ImageList1.pixmap(4);
        const QPixmap offBalance = window->ImageList1.pixmap(5);
        QCOMPARE(offBalance.size(), QSize(16, 16));
        QVERIFY(opaque(balance).width() >= 12);
        QVERIFY(opaque(offBalance).contains(opaque(balance)));
        // The sheet is whole above the mark.
        QCOMPARE(offBalance.toImage().copy(0, 0, 16, 7), balance.toImage().copy(0, 0, 16, 7));
        QVERIFY(offBalance.toImage() != balance.toImage());
        QVERIFY(division.toImage() != balance.toImage());
        QVERIFY(division.toImage() != window->ImageList1.pixmap(0).toImage());
    }

    // Column setup of the accounts grid names every column: the pictures' column whose title
    // is blank too.
    void columnSetupNamesEveryColumn() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        QStringList shown;
        QStringList others;
        program.dialog = [&](QDialog& dialog) {
            if (auto* setup = qobject_cast<TrDualListFldDlg*>(&dialog)) {
                for (int i = 0; i < setup->DstList->count(); ++i) {
                    shown << setup->DstList->item(i)->text();
                }
                for (int i = 0; i < setup->SrcList->count(); ++i) {
                    others << setup->SrcList->item(i)->text();
                }
            }
            return int(mrCancel);
        };
        window->Setup1->trigger();
        QCOMPARE(program.answers.reports, QStringList());
        QVERIFY(shown.size() > 3);
        QCOMPARE(shown.first(), QString("Используется"));
        for (const QString& text : shown + others) {
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable((shown + others).join(", ")));
        }
        // The grid's own title of the column stays blank.
        QCOMPARE(DM1->GridAcc->FieldByName("ENABLED")->DisplayLabel(), QString(" "));
    }

    // Enter on a grid row opens its card as a double click does; Ctrl+F4 closes the window.
    void gridEnterAndCtrlF4() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5100}));
        int shown = 0;
        program.onCard<TFormAccount>([&](TFormAccount& card) {
            shown = dm->Account->FieldByName("ACCOUNT")->AsInteger();
            card.BitBtn2->click();
        });
        // Shortcuts work in the active window.
        program.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program.form.get()));
        window->DBGrid1->setFocus();
        QTest::keyClick(window->DBGrid1, Qt::Key_Return);
        QCOMPARE(program.answers.reports, QStringList());
        QCOMPARE(shown, 5100);
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);

        // Without the focus in the child, too.
        window->DBGrid1->clearFocus();
        QVERIFY(!QApplication::focusWidget() || !window->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(program.form.get(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(program.form->MDIArea->subWindowList().isEmpty());
        window = program.openAccounts();
        QVERIFY(window);
        QPointer<TFormListAcc> alive = window;
        // With the focus inside the child.
        window->DBGrid1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->DBGrid1));
        QTest::keyClick(window->DBGrid1, Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!alive);
        QVERIFY(program.form->MDIArea->subWindowList().isEmpty());
        QCOMPARE(program.answers.reports, QStringList());
    }

    // Once a transaction was saved or deleted in this run, every activation of the window
    // reads the balances again; before, it does not.
    void refreshAfterBalancesChanged() {
        Program program;
        TFormListAcc* window = program.openAccounts();
        QVERIFY(window);
        TDM1* dm = DM1;
        TMainForm& form = *program.form;
        const auto current = [dm] {
            return dm->GridAcc->Locate("ACCOUNT", {5100})
                       ? dm->GridAcc->FieldByName("LASTDBBALANCE")->AsString()
                       : QString("none");
        };
        const QString before = current();
        // Another workstation posts 1 000,00 from 50 to 51 on the demo ledger's day (its books
        // reach it, and entries lie in the ledger's periods).
        GridTest::Exec(program.ledger,
                       "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) "
                       "SELECT DATE '2026-05-15', 5100, 5000, 1000, 1, MAX(DOCID) FROM DOCUMENT");
        auto* other = new TFormMDI;
        QTRY_COMPARE(form.ActiveChild(), other);
        form.MDIArea->setActiveSubWindow(window);
        QTRY_COMPARE(form.ActiveChild(), static_cast<TFormMDI*>(window));
        QCOMPARE(current(), before);

        BalancesChanged = true;
        form.MDIArea->setActiveSubWindow(other);
        QTRY_COMPARE(form.ActiveChild(), other);
        form.MDIArea->setActiveSubWindow(window);
        QTRY_COMPARE(form.ActiveChild(), static_cast<TFormMDI*>(window));
        QVERIFY(current() != before);
        // The tree's selection and the commands are set again.
        QCOMPARE(window->windowTitle(), QString("Балансовые счета"));
        QCOMPARE(form.AInsert->DataSource(), dm->DSAccount);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // The current-date command sets the date and the status bar shows it; cancel keeps both.
    void currentDateCommand() {
        Program program;
        TMainForm& form = *program.form;
        QVERIFY(form.CurDate1->isEnabled());
        const QDate date(2026, 3, 9);
        program.onCard<QDialog>([&](QDialog& dialog) {
            auto* card = qobject_cast<TFormCurDate*>(&dialog);
            QVERIFY(card);
            card->DateEdit1->SetDate(date);
            card->BitBtn1->click();
        });
        form.CurDate1->trigger();
        QCOMPARE(CurrentDate, date);
        QCOMPARE(form.StatusBar1->PanelText(1), QLocale().toString(date, QLocale::ShortFormat));

        program.onCard<QDialog>([&](QDialog& dialog) {
            auto* card = qobject_cast<TFormCurDate*>(&dialog);
            QVERIFY(card);
            card->DateEdit1->SetDate(QDate(2026, 4, 1));
            card->reject();
        });
        form.CurDate1->trigger();
        QCOMPARE(CurrentDate, date);
        QCOMPARE(form.StatusBar1->PanelText(1), QLocale().toString(date, QLocale::ShortFormat));
    }
};

QTEST_MAIN(TestListAcc)
#include "tst_listacc.moc"
