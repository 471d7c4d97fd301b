// The transaction card on a copy of the demo ledger, in the context the documents window gives
// it (QDoc on a document of the current period, new transactions of Transact taking it): the
// keypad, the balance-change switches, balance and off-balance entries, a series of new
// transactions, the document type's default accounts, copies, typed and computed amounts, the
// account boxes' completion and the keyboard path through the card.
#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "framework/db/DBButtons.h"
#include "framework/db/DBChoice.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rSpeedButton.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "platform/data/DataErrors.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestLedger.h"
#include "windows/LedgerCards.h"
#include "windows/Tran.h"

namespace {

// Answers every transaction card with `body` on the card shown offscreen; counts the cards.
int OnTranCard(const std::function<void(TFormTran&)>& body, int* cards = nullptr) {
    DialogSeam::SetModalResponder([body, cards](QDialog& dialog) {
        auto* card = dynamic_cast<TFormTran*>(&dialog);
        if (!card) {
            qFatal("another dialog was opened: %s", qPrintable(dialog.objectName()));
        }
        if (cards) {
            ++*cards;
        }
        card->show();
        body(*card);
        card->hide();
        return card->result();
    });
    return 0;
}

QColor TextColour(const QWidget* widget) {
    return widget->palette().color(QPalette::Text);
}

}  // namespace

class TestTranCard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TDM1> dm_;
    QVariant docId_;

    QVariant scalar(const QString& sql, const QVariantList& params = {}) {
        TQuery query;
        query.SetDatabase(dm_->Vesk);
        query.SetSQL(sql);
        for (int i = 0; i < params.size(); ++i) {
            query.ParamByName(QStringLiteral("P%1").arg(i)).SetValue(params[i]);
        }
        query.Open();
        return query.Fields().value(0) ? query.Fields()[0]->Value() : QVariant();
    }
    int count(const QString& where, const QVariantList& params = {}) {
        return scalar("SELECT COUNT(*) FROM " + where, params).toInt();
    }

    // The demo ledger with QDoc on the latest document of the current period that this ledger
    // made, as the transactions view holds it. The document types have no default accounts
    // unless `setup` (SQL run on the ledger first) gives them.
    TDM1* openDemo(const QString& setup = QString()) {
        dir_ = std::make_unique<QTemporaryDir>();
        const QString path = DemoData::Copy(*dir_);
        LedgerConnection db = TestLedger::Open(path);
        QString error = TestLedger::Exec(db, "UPDATE DOCTYPE SET DEBET = NULL, CREDIT = NULL");
        if (error.isEmpty() && !setup.isEmpty()) {
            error = TestLedger::Exec(db, setup);
        }
        TestLedger::Close(db);
        if (!error.isEmpty()) {
            qFatal("%s", qPrintable(error));
        }
        dm_ = std::make_unique<TDM1>();
        dm_->Vesk->SetAliasName(QString());
        dm_->Vesk->SetParams({"SERVER NAME=" + path});
        dm_->Vesk->Open("SYSDBA", "");
        dm_->OpenLedgerDataSets();
        dm_->SetAccountColumns();
        docId_ = scalar(
            "SELECT FIRST 1 DOCID FROM DOCUMENT WHERE MODULE = 'S' AND DOCDATE >= :P0 "
            "ORDER BY DOCDATE DESC, DOCID DESC",
            {CurrentPeriod.StartDate});
        if (docId_.isNull()) {
            qFatal("the demo ledger has no document of the current period");
        }
        dm_->QDoc->ParamByName("Document").SetValue(docId_);
        dm_->QDoc->Open();
        return dm_.get();
    }
    // An enabled account of the chart by a condition on ACCOUNT's columns.
    int account(const QString& condition) {
        const QVariant found =
            scalar("SELECT FIRST 1 ACCOUNT FROM ACCOUNT WHERE ENABLED = '1' AND " + condition +
                   " ORDER BY ACCOUNT");
        if (found.isNull()) {
            qFatal("no account where %s", qPrintable(condition));
        }
        return found.toInt();
    }
    // The debit balance less the credit balance after every entry, as Account shows it now.
    qint64 balance(int account) {
        if (!dm_->Account->Locate("ACCOUNT", {account})) {
            qFatal("account %d is not shown", account);
        }
        auto units = [this](const char* name) {
            return dm_->Account->FieldByName(name)
                ->Value()
                .value<TScaledNumber>()
                .Rescaled(-4)
                .Units;
        };
        return units("LASTDBBALANCE") - units("LASTCRBALANCE");
    }
    int transactions() { return count("TRANSACT WHERE DOCUMENT = :P0", {docId_}); }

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

    // The controls, their texts and the keypad: flat, never focused, disabled until the amount
    // has the focus; the header names the document.
    void controlsAndHeader() {
        TDM1* dm = openDemo();
        ScreenLog log;
        OnTranCard([&](TFormTran& card) {
            QCOMPARE(card.windowTitle(), QString("Проводка - Новая"));
            const QString header =
                " " + dm->QDoc->FieldByName("TypeLookup")->AsString() + " № " +
                dm->QDoc->FieldByName("NUMBER")->AsString() + " от " +
                QLocale().toString(dm->QDoc->FieldByName("DOCDATE")->AsDateTime().date(),
                                   QLocale::ShortFormat);
            QCOMPARE(card.StaticText1->text(), header);
            QCOMPARE(card.DBGroupBox->title(), QString(" ДЕБЕТ "));
            QCOMPARE(card.CRGroupBox->title(), QString(" КРЕДИТ "));
            QCOMPARE(card.GroupBox2->title(), QString(" Сумма "));
            QCOMPARE(card.RadioGroup1->Items(),
                     (QStringList{"По &Балансовым", "По &Забалансовым"}));
            QCOMPARE(card.RadioGroup1->ItemIndex(), 0);
            QVERIFY(card.RadioGroup1->isEnabled());
            QCOMPARE(card.DBBtn->Captions(),
                     (QStringList{" ", "Увеличение ДЕБЕТового", "Уменьшение КРЕДИТового"}));
            QCOMPARE(card.CRBtn->Captions(),
                     (QStringList{" ", "Увеличение КРЕДИТового", "Уменьшение ДЕБЕТового"}));
            QCOMPARE(card.SignBtn->Values(), (QStringList{"-1", "0", "1"}));
            QVERIFY(!card.SignBtn->NULLisZero());
            QCOMPARE(card.SignBtn->Position(), 2);  // FACTOR 1
            QCOMPARE(card.ImageList1.count(), 3);
            QCOMPARE(card.DBDateEdit1->DialogTitle(), QString("Выбор даты проводки"));
            QCOMPARE(card.DBDateEdit1->text(),
                     QLocale().toString(dm->QDoc->FieldByName("DOCDATE")->AsDateTime().date(),
                                        QLocale::ShortFormat));
            const QStringList keys{"000", "00", "0", "1", "2", "3",     "4", "5",
                                   "6",   "7",  "8", "9", "_", "Comma", "Bk"};
            QCOMPARE(card.Keypad.size(), keys.size());
            for (const QString& key : keys) {
                TrSpeedButton* button = card.findChild<TrSpeedButton*>("SpeedButton" + key);
                QVERIFY2(button, qPrintable(key));
                QVERIFY(!button->isEnabled());
                QCOMPARE(button->focusPolicy(), Qt::NoFocus);
                QVERIFY(button->Flat());
            }
            QCOMPARE(card.KeypadButton("Comma")->text(), QString(QLocale().decimalPoint()));
            QCOMPARE(card.KeypadButton("_")->palette().color(QPalette::ButtonText),
                     QColor(Qt::red));
            QCOMPARE(card.Debet->focusPolicy(), Qt::NoFocus);
            QCOMPARE(card.Credit->focusPolicy(), Qt::NoFocus);
            card.BitBtn2->click();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
    }

    // The keypad edits the amount's text; the minus turns it red and back; the comma comes
    // once; backspace rubs out; leaving the amount writes it exactly and disables the keypad.
    void keypad() {
        TDM1* dm = openDemo();
        ScreenLog log;
        OnTranCard([&](TFormTran& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            card.Sum->setFocus(Qt::TabFocusReason);
            QVERIFY(card.KeypadButton("7")->isEnabled());
            for (const char* key : {"1", "2", "000", "Comma", "5", "0"}) {
                card.KeypadButton(key)->click();
            }
            QCOMPARE(card.Sum->text(), QString("12000,50"));
            card.KeypadButton("Comma")->click();
            QCOMPARE(card.Sum->text(), QString("12000,50"));
            const QColor normal = TextColour(card.Sum);
            card.KeypadButton("_")->click();
            QCOMPARE(card.Sum->text(), QString("-12000,50"));
            QCOMPARE(TextColour(card.Sum), QColor(Qt::red));
            card.KeypadButton("_")->click();
            QCOMPARE(card.Sum->text(), QString("12000,50"));
            QCOMPARE(TextColour(card.Sum), normal);
            card.KeypadButton("Bk")->click();
            card.KeypadButton("00")->click();
            QCOMPARE(card.Sum->text(), QString("12000,500"));
            card.KeypadButton("_")->click();
            card.DBDateEdit1->setFocus(Qt::TabFocusReason);
            QCOMPARE(dm->Transact->FieldByName("AMOUNT")->Value().value<TScaledNumber>(),
                     TScaledNumber::Currency(-120005000));
            QCOMPARE(TextColour(card.Sum), QColor(Qt::red));
            QVERIFY(!card.KeypadButton("7")->isEnabled());
            // Rubbing out the minus itself turns the text back.
            card.Sum->setFocus(Qt::TabFocusReason);
            card.Sum->setCursorPosition(0);
            card.Sum->setText("-");
            card.KeypadButton("Bk")->click();
            QCOMPARE(card.Sum->text(), QString());
            QCOMPARE(TextColour(card.Sum), normal);
            card.BitBtn2->click();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
    }

    // The balance-change switch of a side can change only for an account of either-side
    // balance that is no income or expense account.
    void switchRule_data() {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("changeable");
        QTest::addColumn<QString>("code");
        QTest::newRow("either side")
            << "BALTYPE = '_' AND INOUTCOME = '0' AND ACCOUNT < 100000000" << true << "A";
        QTest::newRow("active") << "BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000"
                                << false << "A";
        QTest::newRow("passive") << "BALTYPE = 'P' AND INOUTCOME = '0' AND ACCOUNT < 100000000"
                                 << false << "P";
        QTest::newRow("income") << "INOUTCOME = '1' AND ACCOUNT < 100000000" << false << "A";
    }
    void switchRule() {
        QFETCH(QString, condition);
        QFETCH(bool, changeable);
        QFETCH(QString, code);
        TDM1* dm = openDemo();
        ScreenLog log;
        const int chosen = account(condition);
        const int active = account("BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        OnTranCard([&](TFormTran& card) {
            QCOMPARE(log.errors, QStringList());
            QVERIFY(card.DBBtn->ReadOnly());
            card.LCDebet->setCurrentIndex(card.LCDebet->findData(chosen));
            QCOMPARE(dm->Transact->FieldByName("DEBET")->AsInteger(), chosen);
            QCOMPARE(card.Debet->Caption(), AccountText(chosen));
            QCOMPARE(dm->Transact->FieldByName("DBBALTYPE")->AsString(), code);
            QCOMPARE(!card.DBBtn->ReadOnly(), changeable);
            if (changeable) {
                card.DBBtn->click();
                QCOMPARE(card.DBBtn->text(), QString("Уменьшение КРЕДИТового"));
                card.LCCredit->setCurrentIndex(card.LCCredit->findData(chosen));
                QVERIFY(!card.CRBtn->ReadOnly());
            }
            card.LCDebet->setCurrentIndex(card.LCDebet->findData(active));
            QVERIFY(card.DBBtn->ReadOnly());
            card.BitBtn2->click();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
    }

    // A series: each new transaction saved leaves the card open on the next one with the date
    // focused and no result; Cancel then drops the empty one. Only the first takes the document
    // type's default accounts; one card serves the whole series, and the document's amount and
    // the accounts' balances shown follow what was saved.
    void seriesWithDefaults() {
        TDM1* dm = openDemo();
        const int debit = account("BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        const int credit = account("BALTYPE = 'P' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        const QVariant type = dm->QDoc->FieldByName("TYPE")->Value();
        const QString setup = QStringLiteral(
                                  "UPDATE DOCTYPE SET DEBET = %1, CREDIT = %2 WHERE "
                                  "DOCTID = %3")
                                  .arg(debit)
                                  .arg(credit)
                                  .arg(type.toInt());
        cleanup();
        dm = openDemo(setup);
        ScreenLog log;
        const int before = transactions();
        const QVariant docAmount = dm->QDoc->FieldByName("AMOUNT")->Value();
        const qint64 debitBalance = balance(debit);
        int cards = 0;
        QList<QVariant> defaults;
        OnTranCard(
            [&](TFormTran& card) {
                QVERIFY(QTest::qWaitForWindowActive(&card));
                QCOMPARE(dm->TranCard, static_cast<QDialog*>(&card));
                defaults << dm->Transact->FieldByName("DEBET")->Value()
                         << dm->Transact->FieldByName("CREDIT")->Value();
                dm->Transact->FieldByName("AMOUNT")->SetAsString("100,25");
                card.BitBtn1->click();
                QVERIFY(card.isVisible());
                QCOMPARE(card.result(), 0);
                QCOMPARE(dm->Transact->State(), TDataSetState::dsInsert);
                QCOMPARE(card.focusWidget(), card.DBDateEdit1);
                QCOMPARE(card.windowTitle(), QString("Проводка - Новая"));
                defaults << dm->Transact->FieldByName("DEBET")->Value()
                         << dm->Transact->FieldByName("CREDIT")->Value();
                QCOMPARE(dm->Transact->FieldByName("DOCUMENT")->Value(), docId_);
                // The second of the series, typed in full.
                card.LCDebet->setCurrentIndex(card.LCDebet->findData(debit));
                card.LCCredit->setCurrentIndex(card.LCCredit->findData(credit));
                dm->Transact->FieldByName("AMOUNT")->SetAsString("0,75");
                card.BitBtn1->click();
                QCOMPARE(card.result(), 0);
                QCOMPARE(dm->Transact->FieldByName("DEBET")->Value(), QVariant());
                card.BitBtn2->click();
                QCOMPARE(card.result(), int(mrCancel));
            },
            &cards);
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(cards, 1);
        QCOMPARE(dm->TranCard, nullptr);
        QCOMPARE(defaults, (QList<QVariant>{debit, credit, QVariant(), QVariant()}));
        QCOMPARE(transactions(), before + 2);
        QCOMPARE(dm->Transact->State(), TDataSetState::dsBrowse);
        QVERIFY(BalancesChanged);
        // What the client shows is what the server counted.
        QCOMPARE(dm->QDoc->FieldByName("DOCID")->Value(), docId_);
        QCOMPARE(dm->QDoc->FieldByName("AMOUNT")->Value().value<TScaledNumber>(),
                 (docAmount.value<TScaledNumber>() + TScaledNumber::Currency(1010000)));
        QCOMPARE(balance(debit), debitBalance + 1010000);
    }

    // On the transactions of the documents view's current document (QTran on Document) the
    // header names that document; a saved series reopens QTran on it and the document's amount
    // shown follows.
    void seriesOnTheDocumentsTransactions() {
        TDM1* dm = openDemo();
        ScreenLog log;
        QVERIFY(dm->Document->Locate("DOCID", {docId_}));
        dm->QTran->ParamByName("DocID").SetValue(docId_);
        dm->QTran->Open();
        const int before = dm->QTran->RecordCount();
        const TScaledNumber amount =
            dm->Document->FieldByName("AMOUNT")->Value().value<TScaledNumber>();
        const int debit = account("BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        const int credit = account("BALTYPE = 'P' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        OnTranCard([&](TFormTran& card) {
            QCOMPARE(card.DocumentDataSet(), static_cast<TDataSet*>(dm->Document));
            QVERIFY(card.StaticText1->text().contains(
                " № " + dm->Document->FieldByName("NUMBER")->AsString() + " от "));
            for (const char* sum : {"10", "2,5"}) {
                card.LCDebet->setCurrentIndex(card.LCDebet->findData(debit));
                card.LCCredit->setCurrentIndex(card.LCCredit->findData(credit));
                dm->QTran->FieldByName("AMOUNT")->SetAsString(sum);
                card.BitBtn1->click();
                QCOMPARE(card.result(), 0);
                QCOMPARE(dm->QTran->State(), TDataSetState::dsInsert);
            }
            card.BitBtn2->click();
        });
        dm->QTran->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->QTran->RecordCount(), before + 2);
        QCOMPARE(dm->Document->FieldByName("DOCID")->Value(), docId_);
        QCOMPARE(dm->Document->FieldByName("AMOUNT")->Value().value<TScaledNumber>(),
                 amount + TScaledNumber::Currency(125000));
    }

    // An off-balance transaction opens on «По Забалансовым», which cannot change while it is
    // edited; switching while inserting empties both sides and lists only enabled off-balance
    // accounts, and an off-balance side empties the other.
    void offBalance() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int offBalance = account("ACCOUNT >= 100000000");
        const int balance = account("BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        const int enabledOff = count("ACCOUNT WHERE ENABLED = '1' AND ACCOUNT >= 100000000");
        OnTranCard([&](TFormTran& card) {
            card.LCDebet->setCurrentIndex(card.LCDebet->findData(balance));
            QCOMPARE(dm->Transact->FieldByName("DEBET")->AsInteger(), balance);
            card.RadioGroup1->Button(1)->click();
            QCOMPARE(dm->Transact->FieldByName("DEBET")->Value(), QVariant());
            QCOMPARE(dm->Transact->FieldByName("CREDIT")->Value(), QVariant());
            QCOMPARE(card.LCDebet->count(), enabledOff);
            for (int i = 0; i < card.LCDebet->count(); ++i) {
                QVERIFY(card.LCDebet->itemData(i).toInt() >= kOffBalanceBase);
            }
            QVERIFY(!dm->Transact->FieldByName("DEBET")->Required());
            card.LCCredit->setCurrentIndex(card.LCCredit->findData(offBalance));
            card.LCDebet->setCurrentIndex(card.LCDebet->findData(offBalance));
            QCOMPARE(dm->Transact->FieldByName("CREDIT")->Value(), QVariant());
            QCOMPARE(dm->Transact->FieldByName("CRBALTYPE")->Value(), QVariant());
            dm->Transact->FieldByName("AMOUNT")->SetAsString("5");
            card.BitBtn1->click();
            QCOMPARE(card.result(), 0);
            card.BitBtn2->click();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Transact->FieldByName("DEBET")->AsInteger(), offBalance);
        // The card gave the fields back their requirements.
        QVERIFY(dm->Transact->FieldByName("DEBET")->Required());

        bool opened = false;
        OnTranCard([&](TFormTran& card) {
            opened = true;
            QCOMPARE(card.RadioGroup1->ItemIndex(), 1);
            QVERIFY(!card.RadioGroup1->isEnabled());
            QCOMPARE(card.windowTitle(), QString("Проводка"));
            card.BitBtn2->click();
        });
        dm->Transact->Edit();
        QVERIFY(opened);
        QCOMPARE(log.errors, QStringList());
    }

    // A balance transaction needs both sides: the save is refused and the card stays.
    void balanceNeedsBothSides() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int before = transactions();
        const int balance = account("BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        OnTranCard([&](TFormTran& card) {
            card.LCDebet->setCurrentIndex(card.LCDebet->findData(balance));
            dm->Transact->FieldByName("AMOUNT")->SetAsString("5");
            card.BitBtn1->click();
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors[0].contains("Кредит"), qPrintable(log.errors[0]));
            QCOMPARE(dm->Transact->State(), TDataSetState::dsInsert);
            QVERIFY(card.isVisible());
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.BitBtn2->click();
        });
        dm->Transact->Insert();
        QCOMPARE(transactions(), before);
    }

    // A copy takes the accounts, codes, amount and sign of the current transaction, and the
    // date and document of any new one; the card opens on it.
    void copyTransaction() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int either = account("BALTYPE = '_' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        const int passive = account("BALTYPE = 'P' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        OnTranCard([&](TFormTran& card) {
            card.LCDebet->setCurrentIndex(card.LCDebet->findData(either));
            card.DBBtn->click();  // "P": the credit balance decreases
            card.LCCredit->setCurrentIndex(card.LCCredit->findData(passive));
            dm->Transact->FieldByName("AMOUNT")->SetAsString("-7,5");
            card.SignBtn->click();  // -1
            card.BitBtn1->click();
            card.BitBtn2->click();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
        QVERIFY(dm->Transact->Locate("TRID", {scalar("SELECT MAX(TRID) FROM TRANSACT")}));
        QCOMPARE(dm->Transact->FieldByName("DBBALTYPE")->AsString(), QString("P"));
        const int before = transactions();
        QVariantList copied;
        OnTranCard([&](TFormTran& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            QCOMPARE(card.focusWidget(), card.DBDateEdit1);
            for (const char* name :
                 {"DEBET", "CREDIT", "DBBALTYPE", "CRBALTYPE", "AMOUNT", "FACTOR", "DOCUMENT"}) {
                copied << dm->Transact->FieldByName(name)->Value();
            }
            QCOMPARE(card.DBBtn->text(), QString("Уменьшение КРЕДИТового"));
            QCOMPARE(TextColour(card.Sum), QColor(Qt::red));
            card.BitBtn1->click();
            card.BitBtn2->click();
        });
        dm->CopyTransaction(*dm->Transact);
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(copied,
                 (QVariantList{either, passive, "P", "P",
                               QVariant::fromValue(TScaledNumber::Currency(-75000)), -1, docId_}));
        QCOMPARE(transactions(), before + 1);
        // Nothing to copy: said so, and no card opens.
        OnTranCard([](TFormTran&) { QFAIL("a card opened without a transaction to copy"); });
        try {
            dm->CopyTransaction(*dm->QTran);
            QFAIL("a copy of nothing was made");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), QString("Нет проводки, которую можно скопировать."));
        }
    }

    // Typed amounts: grouping blanks, either separator and computed expressions are read
    // exactly; what cannot be read or lies outside the ledger's range is refused in Russian,
    // the text stays and nothing is written.
    void typedAmounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // after leaving the box; empty: refused
        QTest::addColumn<qint64>("units");
        QTest::newRow("grouped") << "1 234,56"
                                 << "1234,56" << qint64(12345600);
        QTest::newRow("no-break space")
            << QString("1\u00A0234,56") << "1234,56" << qint64(12345600);
        QTest::newRow("point") << "1234.56"
                               << "1234,56" << qint64(12345600);
        QTest::newRow("product") << "=120*3"
                                 << "360,00" << qint64(3600000);
        QTest::newRow("exact tenths") << "=(0,1+0,2)*3"
                                      << "0,90" << qint64(9000);
        QTest::newRow("rounded third") << "=1/3"
                                       << "0,3333" << qint64(3333);
        QTest::newRow("half away from zero") << "=-0,00005*1"
                                             << "-0,0001" << qint64(-1);
        QTest::newRow("largest") << "999 999 999 999,9999"
                                 << "999999999999,9999" << qint64(9999999999999999);
        QTest::newRow("too large") << "1000000000000"
                                   << "" << qint64(0);
        QTest::newRow("too small") << "=-999999999999*2"
                                   << "" << qint64(0);
        QTest::newRow("unreadable expression") << "=12*"
                                               << "" << qint64(0);
        QTest::newRow("division by zero") << "=5/(2-2)"
                                          << "" << qint64(0);
    }
    void typedAmounts() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qint64, units);
        TDM1* dm = openDemo();
        ScreenLog log;
        OnTranCard([&](TFormTran& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            card.Sum->setFocus(Qt::TabFocusReason);
            TypeText(card.Sum, typed);
            card.DBDateEdit1->setFocus(Qt::TabFocusReason);
            TField* amount = dm->Transact->FieldByName("AMOUNT");
            if (shown.isEmpty()) {
                QCOMPARE(log.errors.size(), 1);
                QVERIFY2(log.errors[0].contains(QString::fromUtf8("Сумма")) ||
                             log.errors[0].contains(QString::fromUtf8("выражен")) ||
                             log.errors[0].contains(QString::fromUtf8("Деление")),
                         qPrintable(log.errors[0]));
                QCOMPARE(card.focusWidget(), card.Sum);
                QCOMPARE(card.Sum->text(), typed);
                QCOMPARE(amount->Value().value<TScaledNumber>(), TScaledNumber::Currency(0));
            } else {
                QCOMPARE(log.errors, QStringList());
                QCOMPARE(amount->Value().value<TScaledNumber>(), TScaledNumber::Currency(units));
                card.Sum->setFocus(Qt::TabFocusReason);
                QCOMPARE(card.Sum->text(), shown);
            }
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Transact->Insert();
    }

    // Enter in a computed amount shows its value in the box before anything is saved.
    void enterComputesTheAmount() {
        TDM1* dm = openDemo();
        ScreenLog log;
        OnTranCard([&](TFormTran& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            card.Sum->setFocus(Qt::TabFocusReason);
            TypeText(card.Sum, "=120*3");
            QTest::keyClick(card.Sum, Qt::Key_Return);
            QCOMPARE(card.Sum->text(), QString("360"));
            QCOMPARE(card.focusWidget(), card.Sum);
            QCOMPARE(dm->Transact->State(), TDataSetState::dsInsert);
            // The next Enter goes on and writes what the box shows.
            QTest::keyClick(card.Sum, Qt::Key_Return);
            QCOMPARE(card.focusWidget(), card.SignBtn);
            QCOMPARE(dm->Transact->FieldByName("AMOUNT")->Value().value<TScaledNumber>(),
                     TScaledNumber::Currency(3600000));
            card.reject();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
    }

    // The account boxes complete what is typed: a number's beginning offers the accounts whose
    // number begins so, letters the accounts whose name holds them; Tab takes the exact number,
    // the only fit or the entry picked, and refuses (in Russian, the text kept, the focus
    // staying) a text that fits several or none.
    void completion() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int account51 =
            scalar(
                "SELECT FIRST 1 ACCOUNT FROM ACCOUNT WHERE ENABLED = '1' AND ACCOUNT < "
                "100000000 AND ACCOUNT = ONLYACC AND EXISTS (SELECT 1 FROM ACCOUNT S WHERE "
                "S.ONLYACC = ACCOUNT.ACCOUNT AND S.ACCOUNT <> S.ONLYACC AND S.ENABLED = '1') "
                "ORDER BY ACCOUNT")
                .toInt();
        QVERIFY(account51 > 0);
        const QString number = AccountText(account51);
        // Names: one no other enabled balance account's name holds, and a word several share.
        const QString where = "ENABLED = '1' AND ACCOUNT < 100000000";
        const int unique =
            scalar(
                "SELECT FIRST 1 A.ACCOUNT FROM ACCOUNT A WHERE A.ENABLED = '1' "
                "AND A.ACCOUNT < 100000000 AND NOT EXISTS (SELECT 1 FROM ACCOUNT B WHERE "
                "B.ENABLED = '1' AND B.ACCOUNT < 100000000 AND B.ACCOUNT <> A.ACCOUNT AND "
                "B.NAME CONTAINING A.NAME) ORDER BY A.ACCOUNT")
                .toInt();
        QVERIFY(unique > 0);
        const QString uniqueName =
            scalar("SELECT NAME FROM ACCOUNT WHERE ACCOUNT = :P0", {unique}).toString();
        const QString shared = QStringLiteral("расчеты");
        const int sharing = count("ACCOUNT WHERE " + where + " AND NAME CONTAINING :P0", {shared});
        QVERIFY(sharing > 1);
        OnTranCard([&](TFormTran& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            TDBLookupCombo* box = card.LCDebet;
            QVERIFY(box->Completing());
            box->setFocus(Qt::TabFocusReason);
            // Several accounts begin so: the account and its sub-accounts are offered.
            TypeText(box->lineEdit(), number);
            const QStringList offered = box->Offered();
            QVERIFY2(offered.size() > 1, qPrintable(offered.join('|')));
            for (const QString& entry : offered) {
                QVERIFY2(entry.startsWith(number), qPrintable(entry));
            }
            QCOMPARE(box->lineEdit()->text(), number);
            QTest::keyClick(box, Qt::Key_Tab);
            QCOMPARE(log.errors, QStringList());
            QCOMPARE(dm->Transact->FieldByName("DEBET")->AsInteger(), account51);

            // A beginning that several accounts share is refused and stays.
            box->setFocus(Qt::TabFocusReason);
            box->lineEdit()->clear();
            const QString prefix = number.left(1);
            TypeText(box->lineEdit(), prefix);
            QVERIFY(box->Offered().size() > 1);
            QTest::keyClick(box, Qt::Key_Tab);
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors[0].contains("несколько"), qPrintable(log.errors[0]));
            QCOMPARE(box->lineEdit()->text(), prefix);
            QVERIFY(box->hasFocus());
            QCOMPARE(dm->Transact->FieldByName("DEBET")->AsInteger(), account51);
            // Picking from the offer takes the entry picked.
            QAbstractItemView* popup = box->findChild<QCompleter*>()->popup();
            QVERIFY(popup->isVisible());
            popup->setCurrentIndex(popup->model()->index(1, 0));
            const QString picked = popup->model()->index(1, 0).data().toString();
            QTest::keyClick(popup, Qt::Key_Return);
            QCOMPARE(box->currentText(), picked);
            QCOMPARE(AccountText(dm->Transact->FieldByName("DEBET")->AsInteger()) + ". ",
                     picked.left(picked.indexOf(". ") + 2));

            // Nothing fits: refused, the text kept.
            box->lineEdit()->selectAll();
            TypeText(box->lineEdit(), "нет такого счета");
            QVERIFY(box->Offered().isEmpty());
            QTest::keyClick(box, Qt::Key_Tab);
            QCOMPARE(log.errors.size(), 2);
            QVERIFY2(log.errors[1].contains("«нет такого счета»"), qPrintable(log.errors[1]));
            QCOMPARE(box->lineEdit()->text(), QString("нет такого счета"));
            QVERIFY(box->hasFocus());

            // Letters offer the accounts whose name holds them, whatever the case.
            box->lineEdit()->selectAll();
            TypeText(box->lineEdit(), shared);
            QCOMPARE(box->Offered().size(), sharing);
            for (const QString& entry : box->Offered()) {
                QVERIFY2(entry.contains(shared, Qt::CaseInsensitive), qPrintable(entry));
            }
            // A name no other account's holds is the only fit: taken.
            box->lineEdit()->selectAll();
            TypeText(box->lineEdit(), uniqueName.toUpper());
            QCOMPARE(box->Offered().size(), 1);
            QTest::keyClick(box, Qt::Key_Tab);
            QCOMPARE(log.errors.size(), 2);
            QCOMPARE(dm->Transact->FieldByName("DEBET")->AsInteger(), unique);
            QVERIFY(!box->hasFocus());
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.reject();
        });
        dm->Transact->Insert();
    }

    // The whole transaction by keyboard: Enter goes date, kind, debit, credit, amount, sign
    // (a switch that cannot change is passed over), and past the sign saves; the next one of
    // the series starts at the date; Ctrl+Enter saves; Esc leaves.
    void keyboardOnly() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int before = transactions();
        const int debit = account("BALTYPE = 'A' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        const int credit = account("BALTYPE = 'P' AND INOUTCOME = '0' AND ACCOUNT < 100000000");
        QStringList path;
        OnTranCard([&](TFormTran& card) {
            QVERIFY(QTest::qWaitForWindowActive(&card));
            QCOMPARE(card.focusWidget(), card.DBDateEdit1);
            auto enter = [&] {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // A choice's button or a box's own editor stands for its control.
                QWidget* focused = card.focusWidget();
                while (focused && focused->objectName().isEmpty()) {
                    focused = focused->parentWidget();
                }
                path << (focused ? focused->objectName() : QString());
            };
            enter();
            enter();
            TypeText(QApplication::focusWidget(), AccountText(debit));
            enter();
            TypeText(QApplication::focusWidget(), AccountText(credit));
            enter();
            TypeText(QApplication::focusWidget(), "=2*21");
            enter();  // computed in the box
            QCOMPARE(card.Sum->text(), QString("42"));
            enter();
            QCOMPARE(card.result(), 0);
            enter();  // past the sign: saved, the next one starts
            QCOMPARE(dm->Transact->State(), TDataSetState::dsInsert);
            dm->Transact->FieldByName("DEBET")->SetValue(debit);
            dm->Transact->FieldByName("CREDIT")->SetValue(credit);
            dm->Transact->FieldByName("AMOUNT")->SetAsString("1");
            QTest::keyClick(card.DBDateEdit1, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(dm->Transact->State(), TDataSetState::dsInsert);
            QTest::keyClick(card.DBDateEdit1, Qt::Key_Escape);
            QCOMPARE(card.result(), int(mrCancel));
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(path, (QStringList{"RadioGroup1", "LCDebet", "LCCredit", "Sum", "Sum", "SignBtn",
                                    "DBDateEdit1"}));
        QCOMPARE(transactions(), before + 2);
        QCOMPARE(count("TRANSACT WHERE DOCUMENT = :P0 AND AMOUNT = 42", {docId_}), 1);
    }

    // The Signal column marks a transaction of the current period from its first day on.
    void signalOnTheFirstDay_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("signal");
        QTest::newRow("first day") << 0 << "1";
        QTest::newRow("day before") << -1 << "0";
    }
    void signalOnTheFirstDay() {
        QFETCH(int, offset);
        QFETCH(QString, signal);
        TDM1* dm = openDemo();
        ScreenLog log;
        OnTranCard([&](TFormTran& card) {
            dm->Transact->FieldByName("TRDATE")->SetValue(CurrentPeriod.StartDate.addDays(offset));
            QCOMPARE(dm->Transact->FieldByName("Signal")->AsString(), signal);
            card.reject();
        });
        dm->Transact->Insert();
        QCOMPARE(log.errors, QStringList());
    }
};

QTEST_MAIN(TestTranCard)
#include "tst_trancard.moc"
