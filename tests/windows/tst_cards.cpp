// The record cards on a copy of the demo ledger: the card base's captions, buttons, saving,
// the cancel question, Escape and Ctrl+Enter; the division card's number proposal; the account
// card's number composition, captions and the cascade of its choices; the current-date dialog.
#include <QAbstractItemView>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "framework/db/DBButtons.h"
#include "framework/db/DBChoice.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/db/ErrorHandler.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"
#include "windows/Account.h"
#include "windows/CurDate.h"
#include "windows/Division.h"
#include "windows/LedgerCards.h"

using namespace TestData;

namespace {

// Answers the next modal card with `body` on the card shown offscreen; the card's result is
// the answer.
template <class Card>
void OnCard(const std::function<void(Card&)>& body) {
    DialogSeam::SetModalResponder([body](QDialog& dialog) {
        auto* card = dynamic_cast<Card*>(&dialog);
        if (!card) {
            qFatal("another dialog was opened: %s", qPrintable(dialog.objectName()));
        }
        card->show();
        body(*card);
        card->hide();
        return card->result();
    });
}

void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

}  // namespace

class TestCards : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TDM1> dm_;

    // The demo ledger, after `setup` (SQL run on it first when given).
    TDM1* openDemo(const QString& setup = QString()) {
        dir_ = std::make_unique<QTemporaryDir>();
        const QString path = DemoData::Copy(*dir_);
        if (!setup.isEmpty()) {
            LedgerConnection db = TestLedger::Open(path);
            const QString error = TestLedger::Exec(db, setup);
            TestLedger::Close(db);
            if (!error.isEmpty()) {
                QTest::qFail(qPrintable(error), __FILE__, __LINE__);
                return nullptr;
            }
        }
        dm_ = std::make_unique<TDM1>();
        dm_->Vesk->SetAliasName(QString());
        dm_->Vesk->SetParams({"SERVER NAME=" + path});
        dm_->Vesk->Open("SYSDBA", "");
        dm_->OpenLedgerDataSets();
        dm_->SetAccountColumns();
        return dm_.get();
    }
    // The largest number of a division kind, read apart from the data module's data sets.
    int maxDivision(const QString& type) {
        TQuery query;
        query.SetDatabase(dm_->Vesk);
        query.SetSQL("SELECT MAX(DIVNUMBER) M FROM DIVISION WHERE TYPE = :T");
        query.ParamByName("T").SetValue(type);
        query.Open();
        return query.FieldByName("M")->AsInteger();
    }

private slots:
    void initTestCase() {
        DemoData::LoadPictures();
        RegisterLedgerCards();
    }
    void cleanup() {
        DialogSeam::SetModalResponder({});
        dm_.reset();
        dir_.reset();
    }

    // A new division is offered the next number of its kind, through bound values; switching
    // the kind proposes again; the card saves it and the table shows it.
    void newDivision() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int balance = maxDivision("B");
        const int offBalance = maxDivision("O");
        QVERIFY(balance > 1);
        QCOMPARE(dm->NextDivisionNumber("O"), offBalance + 1);
        QVERIFY(!dm->MaxNum->Active());
        OnCard<TFormDivision>([&](TFormDivision& card) {
            QCOMPARE(card.windowTitle(), QString("Раздел счетов - Новый"));
            QCOMPARE(card.BitBtn1->text(), QString("Сохранить"));
            QCOMPARE(card.BitBtn1->HelpContext(), 20101);
            QCOMPARE(card.DBEdit1->text(), QString::number(balance + 1));
            card.DBComboBox1->setCurrentIndex(1);
            QCOMPARE(dm->Division->FieldByName("TYPE")->AsString(), QString("O"));
            QCOMPARE(dm->Division->FieldByName("DIVNUMBER")->AsInteger(), offBalance + 1);
            card.DBComboBox1->setCurrentIndex(0);
            QCOMPARE(dm->Division->FieldByName("DIVNUMBER")->AsInteger(), balance + 1);
            card.DBComboBox1->setCurrentIndex(1);
            dm->Division->FieldByName("NAME")->SetAsString("Прочие забалансовые");
            // A plain Enter does not save; Ctrl+Enter in any control does.
            Press(card.DBEdit2, Qt::Key_Return);
            QCOMPARE(dm->Division->State(), TDataSetState::dsInsert);
            Press(card.DBEdit1, Qt::Key_Return, Qt::ControlModifier);
        });
        dm->Division->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Division->State(), TDataSetState::dsBrowse);
        QCOMPARE(maxDivision("O"), offBalance + 1);
        QVERIFY(dm->Division->Locate("NAME", {"Прочие забалансовые"}));
        QCOMPARE(dm->Division->FieldByName("DIVNUMBER")->AsInteger(), offBalance + 1);
    }

    // Changing the kind of an existing division keeps its number; a second set-up does not
    // extend the caption twice.
    void editAndViewCaptions() {
        TDM1* dm = openDemo();
        ScreenLog log;
        dm->Division->First();
        const int number = dm->Division->FieldByName("DIVNUMBER")->AsInteger();
        OnCard<TFormDivision>([&](TFormDivision& card) {
            QCOMPARE(card.windowTitle(), QString("Раздел счетов"));
            card.DBComboBox1->setCurrentIndex(1);
            QCOMPARE(dm->Division->FieldByName("DIVNUMBER")->AsInteger(), number);
            card.SetupCard(dm->Division);
            QCOMPARE(card.windowTitle(), QString("Раздел счетов"));
            dm->Division->Cancel();
            card.SetupCard(dm->Division);
            QCOMPARE(card.windowTitle(), QString("Раздел счетов [Просмотр]"));
            card.SetupCard(dm->Division);
            QCOMPARE(card.windowTitle(), QString("Раздел счетов [Просмотр]"));
            QCOMPARE(card.BitBtn1->text(), QString("&Закрыть"));
            QCOMPARE(card.BitBtn1->HelpContext(), 20102);
            QVERIFY(!card.BitBtn2->isEnabled());
            // Viewing, Escape is the main button: the card closes with OK.
            Press(&card, Qt::Key_Escape);
            QCOMPARE(card.result(), int(mrOk));
        });
        dm->Division->Edit();
        QCOMPARE(log.boxes.size(), 0);
    }

    // Cancelling with changes asks; Cancel in the question keeps the card and the changes, OK
    // loses them. Without changes nothing is asked.
    void cancelAsksWhenChanged() {
        TDM1* dm = openDemo();
        ScreenLog log;
        dm->Division->First();
        const QString name = dm->Division->FieldByName("NAME")->AsString();
        OnCard<TFormDivision>([&](TFormDivision& card) {
            card.BitBtn2->click();
            QCOMPARE(card.result(), int(mrCancel));
        });
        dm->Division->Edit();
        QCOMPARE(log.boxes.size(), 0);
        QCOMPARE(dm->Division->State(), TDataSetState::dsBrowse);

        OnCard<TFormDivision>([&](TFormDivision& card) {
            card.setResult(0);
            dm->Division->FieldByName("NAME")->SetAsString("Другое имя");
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDCANCEL); };
            Press(&card, Qt::Key_Escape);
            QCOMPARE(card.result(), 0);
            card.BitBtn2->click();
            QCOMPARE(card.result(), 0);
            QCOMPARE(dm->Division->State(), TDataSetState::dsEdit);
            QCOMPARE(dm->Division->FieldByName("NAME")->AsString(), QString("Другое имя"));
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.BitBtn2->click();
            QCOMPARE(card.result(), int(mrCancel));
        });
        dm->Division->Edit();
        QCOMPARE(log.boxes.size(), 3);
        QCOMPARE(log.boxes[0].caption, QString("Отмена изменений"));
        QCOMPARE(log.boxes[0].text, QString("Данные в форме были изменены.\nПри нажатии кнопки OK "
                                            "изменения будут потеряны."));
        QCOMPARE(log.boxes[0].flags, unsigned(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        QCOMPARE(dm->Division->State(), TDataSetState::dsBrowse);
        QCOMPARE(dm->Division->FieldByName("NAME")->AsString(), name);
    }

    // A refused save leaves the card open with the record still being edited.
    void refusedSaveKeepsTheCard() {
        TDM1* dm = openDemo();
        ScreenLog log;
        OnCard<TFormDivision>([&](TFormDivision& card) {
            card.setResult(0);
            card.BitBtn1->click();  // NAME is required
            QCOMPARE(card.result(), 0);
            QCOMPARE(dm->Division->State(), TDataSetState::dsInsert);
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors[0].contains("должно иметь значение"), qPrintable(log.errors[0]));
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Division->Insert();
        QCOMPARE(dm->Division->State(), TDataSetState::dsBrowse);
    }

    // Editing an account: its number in the box and caption; the box recomposes ACCOUNT and
    // ONLYACC; Debit-Credit ticks and disables the "red" balance; outside the initial-balance
    // mode the initial balances are disabled.
    void editBalanceAccount() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {5100}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QCOMPARE(card.windowTitle(), QString("Балансовый счет 51"));
            QVERIFY(card.IsBalance && card.IsAccount);
            QCOMPARE(card.Number->value(), 51);
            QCOMPARE(card.Number->maximum(), 99);
            QVERIFY(card.Number->isEnabled() && card.Division->isEnabled());
            QVERIFY(!card.DBBal->isEnabled() && !card.CRBal->isEnabled());
            QCOMPARE(dm->Division->Filter(), QString("TYPE='B'"));
            card.Number->setValue(52);
            QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 5200);
            QCOMPARE(dm->Account->FieldByName("ONLYACC")->AsInteger(), 5200);
            card.BalType->SetItemIndex(2);
            QCOMPARE(dm->Account->FieldByName("BALTYPE")->AsString(), QString("_"));
            QCOMPARE(dm->Account->FieldByName("BALTYPE1")->AsString(), QString("1"));
            QVERIFY(!card.BalType1->isEnabled());
            card.AccType1->SetItemIndex(1);
            QVERIFY(card.AccReg->isVisible());
            QCOMPARE(dm->Account->FieldByName("REGACC")->Value(),
                     dm->ListAcc->FieldByName("ACCOUNT")->Value());
            card.AccType1->SetItemIndex(0);
            QVERIFY(!card.AccReg->isVisible());
            QVERIFY(dm->Account->FieldByName("REGACC")->IsNull());
            card.Inoutcome->setChecked(true);
            QCOMPARE(dm->Account->FieldByName("BALTYPE")->AsString(), QString("P"));
            QVERIFY(card.BalType1->isChecked());
            QVERIFY(!card.BalType->isEnabled() && !card.BalType1->isEnabled());
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Edit();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 5100);
        // The card's division filter goes with it.
        QCOMPARE(dm->Division->Filter(), QString());
        QVERIFY(!dm->Division->Filtered());
    }

    // The divisions are shared: a filter another set on them (here: names starting with «Р»)
    // is theirs again when the card closes, and the card's list shows its kind meanwhile.
    void cardGivesTheDivisionsTheirFilterBack() {
        TDM1* dm = openDemo();
        ScreenLog log;
        dm->Division->SetFilter("NAME >= 'Р'");
        dm->Division->SetFiltered(true);
        const int before = dm->Division->RecordCount();
        QVERIFY(dm->Account->Locate("ACCOUNT", {100000100}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(!card.IsBalance);
            QCOMPARE(dm->Division->Filter(), QString("TYPE='O'"));
            for (dm->Division->First(); !dm->Division->Eof(); dm->Division->Next()) {
                QCOMPARE(dm->Division->FieldByName("TYPE")->AsString(), QString("O"));
            }
            card.reject();
        });
        dm->Account->Edit();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Division->Filter(), QString("NAME >= 'Р'"));
        QVERIFY(dm->Division->Filtered());
        QCOMPARE(dm->Division->RecordCount(), before);
    }

    void subAccountAndOffBalance_data() {
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("isAccount");
        QTest::addColumn<QString>("divisions");
        QTest::newRow("sub-account 60.01")
            << 6001 << "Субсчет балансового счета 60.01" << 1 << false << "TYPE='B'";
        QTest::newRow("off-balance 001")
            << 100000100 << "Забалансовый счет 001" << 1 << true << "TYPE='O'";
    }
    // An existing sub-account shows its sub-account part and a greyed division; an off-balance
    // account offers off-balance divisions and has its accounting properties disabled.
    void subAccountAndOffBalance() {
        QFETCH(int, account);
        QFETCH(QString, caption);
        QFETCH(int, number);
        QFETCH(bool, isAccount);
        QFETCH(QString, divisions);
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {account}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QCOMPARE(card.windowTitle(), caption);
            QCOMPARE(card.Number->value(), number);
            QCOMPARE(card.IsAccount, isAccount);
            QCOMPARE(card.Division->isEnabled(), isAccount);
            QCOMPARE(dm->Division->Filter(), divisions);
            const bool balance = account < kOffBalanceBase;
            QCOMPARE(card.BalType->isEnabled(), balance);
            QCOMPARE(card.AccType1->isEnabled(), balance);
            QCOMPARE(card.Inoutcome->isEnabled(), balance);
            card.Number->setValue(number + 1);
            QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(),
                     isAccount ? account + FormatOf(account).Divisor : account + 1);
            QCOMPARE(dm->Account->FieldByName("ONLYACC")->AsInteger(),
                     isAccount ? account + FormatOf(account).Divisor : account - number);
            dm->Account->Cancel();
            card.SetupCard(dm->Account);
            QVERIFY(card.windowTitle().endsWith(" [Просмотр]"));
            Press(&card, Qt::Key_Escape);
        });
        dm->Account->Edit();
        QCOMPARE(log.errors, QStringList());
    }

    // In initial-balance mode the balance boxes follow the balance location: a debit account
    // takes only a debit balance (the credit one is emptied and disabled); Debit-Credit or a
    // possible "red" balance opens both.
    void initialBalances() {
        TDM1* dm = openDemo();
        ScreenLog log;
        InitialBalanceMode = true;
        auto reset = qScopeGuard([] { InitialBalanceMode = false; });
        QVERIFY(dm->Account->Locate("ACCOUNT", {5000}));
        QCOMPARE(dm->Account->FieldByName("BALTYPE")->AsString(), QString("A"));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(card.DBBal->isEnabled() && !card.CRBal->isEnabled());
            card.BalType1->setChecked(true);
            QVERIFY(card.DBBal->isEnabled() && card.CRBal->isEnabled());
            dm->Account->FieldByName("INITCRBALANCE")->SetAsString("15,5");
            card.BalType1->setChecked(false);
            QVERIFY(!card.CRBal->isEnabled());
            QCOMPARE(dm->Account->FieldByName("INITCRBALANCE")->AsFloat(), 0.0);
            card.BalType->SetItemIndex(1);
            QVERIFY(!card.DBBal->isEnabled() && card.CRBal->isEnabled());
            card.BalType->SetItemIndex(2);
            QVERIFY(card.DBBal->isEnabled() && card.CRBal->isEnabled());
            QVERIFY(card.BalType1->isChecked() && !card.BalType1->isEnabled());
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Edit();
        QCOMPARE(log.errors, QStringList());
    }

    // The initial balances take typed and computed amounts exactly, and refuse in Russian, the
    // text kept, what lies beyond the ledger's range.
    void initialBalancesTyped() {
        TDM1* dm = openDemo();
        ScreenLog log;
        InitialBalanceMode = true;
        auto reset = qScopeGuard([] { InitialBalanceMode = false; });
        QVERIFY(dm->Account->Locate("ACCOUNT", {5000}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            card.DBBal->setFocus(Qt::TabFocusReason);
            card.DBBal->selectAll();
            TypeText(card.DBBal, "=1 000,10*3");
            card.Name->setFocus(Qt::TabFocusReason);
            QCOMPARE(log.errors, QStringList());
            QCOMPARE(dm->Account->FieldByName("INITDBBALANCE")->Value().value<TScaledNumber>(),
                     TScaledNumber::Currency(30003000));
            card.DBBal->setFocus(Qt::TabFocusReason);
            card.DBBal->selectAll();
            TypeText(card.DBBal, "1000000000000");
            card.Name->setFocus(Qt::TabFocusReason);
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors[0].startsWith("Сумма 1000000000000 вне допустимого диапазона"),
                     qPrintable(log.errors[0]));
            QCOMPARE(card.DBBal->text(), QString("1000000000000"));
            QVERIFY(card.DBBal->hasFocus());
            QCOMPARE(dm->Account->FieldByName("INITDBBALANCE")->Value().value<TScaledNumber>(),
                     TScaledNumber::Currency(30003000));
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Edit();
    }

    // Initial balances of a closed period (the closing date on or after the books' first day)
    // are shown read-only with the reason, even in initial-balance mode; a closing date before
    // the books open leaves them to the mode.
    void initialBalancesOfAClosedPeriod_data() {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("reason");  // empty: the balances may change
        QTest::newRow("closed") << "2026-01-31"
                                << "Период по 31.01.2026 закрыт: начальные остатки не изменяются.";
        QTest::newRow("closed before the books open") << "1999-12-31"
                                                      << "";
    }
    void initialBalancesOfAClosedPeriod() {
        QFETCH(QString, closing);
        QFETCH(QString, reason);
        TDM1* dm = openDemo("UPDATE MODULE SET INITMODE = '1', CLOSEDATE = '" + closing +
                            "' WHERE MODID = 'S'");
        QVERIFY(dm);
        ScreenLog log;
        auto reset = qScopeGuard([] {
            InitialBalanceMode = false;
            ClosedThrough = QDate();
        });
        QVERIFY(InitialBalanceMode);
        QCOMPARE(ClosedThrough, QDate::fromString(closing, Qt::ISODate));
        QVERIFY(dm->Account->Locate("ACCOUNT", {5000}));
        bool shown = false;
        OnCard<TFormAccount>([&](TFormAccount& card) {
            shown = true;
            card.BalType1->setChecked(true);
            QCOMPARE(card.DBBal->isEnabled(), reason.isEmpty());
            QCOMPARE(card.CRBal->isEnabled(), reason.isEmpty());
            QCOMPARE(card.LabelClosed->isVisible(), !reason.isEmpty());
            QCOMPARE(card.LabelClosed->Caption(), reason);
            QCOMPARE(card.GroupBox2->toolTip(), reason);
            // The rest of the card stays editable.
            QVERIFY(card.Name->isEnabled());
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Edit();
        QVERIFY(shown);
        QCOMPARE(log.errors, QStringList());
    }

    // With the accounts window closed a new record is an off-balance sub-account: the number
    // typed is its sub-account part, the caption says so, and only off-balance divisions are
    // offered.
    void newRecordWithoutTheAccountsWindow() {
        TDM1* dm = openDemo();
        ScreenLog log;
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(!card.IsBalance && !card.IsAccount);
            QCOMPARE(
                card.windowTitle(),
                QString("Субсчет забалансового счета 00 - Новый").replace("00", AccountText(0)));
            QCOMPARE(card.BitBtn1->text(), QString("Сохранить"));
            QCOMPARE(dm->Division->Filter(), QString("TYPE='O'"));
            QVERIFY(card.Number->isEnabled());
            card.Number->setValue(7);
            QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 7);
            QCOMPARE(dm->Account->FieldByName("ONLYACC")->AsInteger(), 0);
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);
    }

    // The card's own context pop-up (the title bar's help button) shows nothing; other help
    // requests go to the help system, which opens the manual's page of the cards.
    void helpOfTheCard() {
        TDM1* dm = openDemo();
        ScreenLog log;
        TFormDivision card(nullptr);
        card.SetupCard(dm->Division);
        QVERIFY(!card.FormHelp(HELP_CONTEXTPOPUP, 20100));
        QCOMPARE(log.boxes.size(), 0);
        QVERIFY(!HelpSystem::Viewer());
        card.FormHelp(HELP_CONTEXT, 20100);
        QCOMPARE(log.boxes.size(), 0);
        QVERIFY(HelpSystem::Viewer());
        QCOMPARE(HelpSystem::Viewer()->Page(), QString("windows.html#cards"));
        delete HelpSystem::Viewer();
    }

    // Editing and saving an account writes it and refreshes the account lists.
    void saveAccountName() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {5100}));
        QVERIFY(dm->GridAcc->Locate("ACCOUNT", {5100}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            dm->Account->FieldByName("NAME")->SetAsString("Расчетные счета в рублях");
            card.BitBtn1->click();
            QCOMPARE(card.result(), int(mrOk));
        });
        dm->Account->Edit();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Account->FieldByName("NAME")->AsString(), QString("Расчетные счета в рублях"));
        QCOMPARE(dm->GridAcc->FieldByName("ACCOUNT")->AsInteger(), 5100);
        QVERIFY(dm->GridAcc->FieldByName("NAME")->AsString() == "Расчетные счета в рублях");
    }

    // Deleting an account used in transactions is refused by the server; the message file
    // turns the refusal into Russian, and the account stays.
    void deletingAUsedAccountIsRefused() {
        TDM1* dm = openDemo();
        // 20, main production: in the month-end entries, named by no document type.
        QVERIFY(dm->Account->Locate("ACCOUNT", {2000}));
        TErrorHandler handler;
        handler.ShowForm = false;
        handler.SetIniFile(QStringLiteral(VESK_SOURCE_DIR) + "/resources/errors.ini");
        bool refused = false;
        try {
            dm->Account->Delete();
        } catch (const std::exception& e) {
            refused = true;
            handler.AnalyzeException(e);
        }
        QVERIFY(refused);
        QCOMPARE(handler.Message, QString("Счет используется в проводках и не может быть удален"));
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);
        QCOMPARE(dm->Account->FieldByName("ACCOUNT")->AsInteger(), 2000);
    }

    // The current date: OK takes the typed date; an unreadable one is refused, the date kept.
    void currentDate() {
        ScreenLog log;
        CurrentDate = QDate(2026, 5, 15);
        TFormCurDate dialog;
        QCOMPARE(dialog.windowTitle(), QString("Текущая дата"));
        QCOMPARE(dialog.DateEdit1->Date(), QDate(2026, 5, 15));
        dialog.show();
        dialog.DateEdit1->setText("32.13.2026");
        dialog.BitBtn1->setFocus();
        dialog.BitBtn1->click();
        QCOMPARE(log.errors, QStringList{"Неверная дата: 32.13.2026"});
        QCOMPARE(CurrentDate, QDate(2026, 5, 15));
        QCOMPARE(dialog.result(), 0);
        QWidget* focus = dialog.focusWidget();
        QVERIFY(focus == dialog.DateEdit1 || dialog.DateEdit1->isAncestorOf(focus));
        dialog.DateEdit1->SetDate(QDate(2026, 6, 1));
        dialog.BitBtn1->click();
        QCOMPARE(CurrentDate, QDate(2026, 6, 1));
        QCOMPARE(dialog.result(), int(mrOk));
        TFormCurDate cancelled;
        cancelled.DateEdit1->SetDate(QDate(2027, 1, 1));
        cancelled.BitBtn2->click();
        QCOMPARE(cancelled.result(), int(mrCancel));
        QCOMPARE(CurrentDate, QDate(2026, 6, 1));
    }

    // A day that does not exist, typed and confirmed by Enter, is the user's slip: the error
    // handler reports it in the box's words under its own title, with no advice to call the
    // programmer, and writes nothing to the log; an empty box says what to do.
    void mistypedCurrentDate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("31 February") << "31.02.2027"
                                     << "Неверная дата: 31.02.2027";
        QTest::newRow("empty") << ""
                               << "Введите дату.";
    }
    void mistypedCurrentDate() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QTemporaryDir dir;
        TErrorHandler handler;
        handler.ShowForm = false;
        handler.LogFile = dir.filePath("errors.log");
        InstallErrorHandler(&handler);
        auto uninstall = qScopeGuard([] { InstallErrorHandler(nullptr); });
        CurrentDate = QDate(2026, 5, 15);
        TFormCurDate dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.DateEdit1->setFocus();
        dialog.DateEdit1->selectAll();
        QTest::keyClick(dialog.DateEdit1, Qt::Key_Delete);
        QTest::keyClicks(dialog.DateEdit1, typed);
        QTest::keyClick(dialog.DateEdit1, Qt::Key_Return);
        QCOMPARE(handler.TitleMessage, QString("Ошибка ввода:"));
        QCOMPARE(handler.Message, message);
        QVERIFY(!handler.SaveLog);
        QVERIFY(!QFileInfo::exists(handler.LogFile));
        QCOMPARE(CurrentDate, QDate(2026, 5, 15));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), dialog.DateEdit1);
    }

    // An edited card starts in its first field that may change and shows the number as the
    // chart does; Enter goes from field to field and never closes the card; Escape in the
    // number box cancels as anywhere, and the real question it brings keeps the changes when
    // Enter answers it.
    void enterAndEscapeInAnEditedAccount() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {500}));
        QStringList questions;
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            QCOMPARE(card.focusWidget(), card.Number);
            QCOMPARE(card.Number->text(), QString("05"));
            QTest::keyClick(card.Number, Qt::Key_Return);
            QCOMPARE(card.focusWidget(), card.Name);
            QTest::keyClick(card.Name, Qt::Key_End);
            TypeText(card.Name, " (ОС)");
            QTest::keyClick(card.Name, Qt::Key_Return);
            QCOMPARE(card.focusWidget(), card.Division);
            QTest::keyClick(card.Division, Qt::Key_Return);
            QCOMPARE(card.focusWidget(), card.CBEnabled);
            QVERIFY(card.isVisible());
            QCOMPARE(card.result(), 0);
            QCOMPARE(dm->Account->State(), TDataSetState::dsEdit);
            QVERIFY(dm->Account->FieldByName("NAME")->AsString().endsWith(" (ОС)"));

            // The real question box, answered by Enter alone.
            DialogSeam::SetMessageBoxResponder({});
            QTimer::singleShot(0, [&] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    questions << box->windowTitle();
                    QTest::keyClick(box, Qt::Key_Return);
                }
            });
            card.Number->setFocus();
            QTest::keyClick(card.Number, Qt::Key_Escape);
            QCOMPARE(questions, QStringList{"Отмена изменений"});
            QCOMPARE(card.result(), 0);
            QCOMPARE(dm->Account->State(), TDataSetState::dsEdit);
            QVERIFY(dm->Account->FieldByName("NAME")->AsString().endsWith(" (ОС)"));
            // Escape in the number box reaches the card, as in any other field.
            DialogSeam::SetMessageBoxResponder([&](const DialogSeam::MessageBoxRequest& request) {
                questions << request.caption;
                return int(IDOK);
            });
            QTest::keyClick(card.Number, Qt::Key_Escape);
            QCOMPARE(card.result(), int(mrCancel));
        });
        dm->Account->Edit();
        QCOMPARE(questions, (QStringList{"Отмена изменений", "Отмена изменений"}));
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);
        QVERIFY(!dm->Account->FieldByName("NAME")->AsString().endsWith(" (ОС)"));
    }

    // Enter in the last field of a card saves it, as Ctrl+Enter does; a new division card
    // starts in its first field.
    void enterInTheLastFieldSaves() {
        TDM1* dm = openDemo();
        ScreenLog log;
        OnCard<TFormDivision>([&](TFormDivision& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            QCOMPARE(card.focusWidget(), card.DBComboBox1);
            QTest::keyClick(card.DBComboBox1, Qt::Key_Return);
            QCOMPARE(card.focusWidget(), card.DBEdit1);
            QTest::keyClick(card.DBEdit1, Qt::Key_Return);
            QCOMPARE(card.focusWidget(), card.DBEdit2);
            TypeText(card.DBEdit2, "Раздел с клавиатуры");
            QCOMPARE(card.result(), 0);
            QTest::keyClick(card.DBEdit2, Qt::Key_Return);
            QCOMPARE(card.result(), int(mrOk));
        });
        dm->Division->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Division->State(), TDataSetState::dsBrowse);
        QCOMPARE(dm->Division->FieldByName("NAME")->AsString(), QString("Раздел с клавиатуры"));
    }

    // Viewing: the card's controls are greyed, the focus is on «Закрыть», and Enter closes.
    void viewCardLooksReadOnly() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {500}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            QVERIFY(card.windowTitle().endsWith(" [Просмотр]"));
            QCOMPARE(card.Number->text(), QString("05"));
            for (QWidget* control : std::initializer_list<QWidget*>{
                     card.Number, card.Name, card.Division, card.CBEnabled, card.BalType}) {
                QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
            }
            QCOMPARE(card.focusWidget(), card.BitBtn1);
            QTest::keyClick(card.BitBtn1, Qt::Key_Return);
            QCOMPARE(card.result(), int(mrOk));
        });
        dm->AccountAfterEdit(*dm->Account);
        QCOMPARE(log.errors, QStringList());
    }

    // Number 0 is no account: the card refuses it in Russian before sending anything and
    // stays open with the record and the focus in the number box.
    void accountNumberZeroIsRefused() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {500}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            card.Number->selectAll();
            TypeText(card.Number, "0");
            QTest::keyClick(card.Number, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(log.errors, QStringList{"Номер счета не может быть равен 0."});
            QCOMPARE(card.result(), 0);
            QCOMPARE(dm->Account->State(), TDataSetState::dsEdit);
            QCOMPARE(card.focusWidget(), card.Number);
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Edit();
        QCOMPARE(dm->Account->State(), TDataSetState::dsBrowse);
        QVERIFY(dm->Account->Locate("ACCOUNT", {500}));
        QVERIFY(!dm->Account->Locate("ACCOUNT", {0}));
    }

    // The regulated account's row shows only for a regulating account; hidden, the rows
    // below it move into its place and the card is shorter by the row; its list drops down
    // ten rows, not the screen's height.
    void regulatedAccountRow() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Account->Locate("ACCOUNT", {5100}));
        OnCard<TFormAccount>([&](TFormAccount& card) {
            QVERIFY(!card.AccReg->isVisible());
            const int shortHeight = card.height();
            QVERIFY(card.GroupBox2->geometry().top() <= card.AccType->geometry().bottom() + 10);
            card.AccType1->SetItemIndex(1);
            QVERIFY(card.AccReg->isVisible());
            QVERIFY(card.GroupBox2->geometry().top() > card.AccReg->geometry().bottom());
            QCOMPARE(card.height(), shortHeight + 30);
            QVERIFY(card.BitBtn1->geometry().top() > card.GroupBox2->geometry().bottom());
            QVERIFY(card.AccReg->count() > 20);
            card.AccReg->showPopup();
            QWidget* popup = card.AccReg->view()->window();
            QVERIFY(popup->isVisible());
            const int row = card.AccReg->view()->sizeHintForRow(0);
            QVERIFY2(popup->height() <= 11 * row + 10,
                     qPrintable(QString("%1 > 11 × %2").arg(popup->height()).arg(row)));
            card.AccReg->hidePopup();
            card.AccType1->SetItemIndex(0);
            QCOMPARE(card.height(), shortHeight);
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Account->Edit();
        QCOMPARE(log.errors, QStringList());
    }
};

QTEST_MAIN(TestCards)
#include "tst_cards.moc"
