// An accountant's day on a copy of the demo ledger, through the main window as a user meets it:
// a payment order with its payment details and a series of three transactions (two balance, one
// off-balance) entered from the documents window, the document's amount and the accounts'
// balances following, the switch to the transactions and back, a transaction edited and one
// deleted under the main window's rules, and a document of an earlier period shown read-only.
#include <QMdiArea>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "app/Main.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBChoice.h"
#include "framework/db/DBConnect.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/db/rDBGrid.h"
#include "framework/mdi/MDI.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/AccountFormat.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/LedgerProgram.h"
#include "tests/support/TestSupport.h"
#include "windows/Document.h"
#include "windows/LedgerCards.h"
#include "windows/ListDoc.h"
#include "windows/PayOrder.h"
#include "windows/Tran.h"

using AppTest::Answers;

namespace {

using GridTest::Scalar;

// The demo ledger is made for 15 May 2026; its current period is the second quarter.
const QDate kToday(2026, 5, 15);

// A document of March with an entry of April: its transaction is in the period, the document
// is not.
constexpr int kMarchDocument = 900002;
const QStringList kExtraDocuments = {
    "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE, DESCRIPT) SELECT 900002, DOCTID, '902', "
    "'2026-03-20', 'Начисление за март' FROM DOCTYPE WHERE NAME = 'Бухгалтерская справка'",
    "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) SELECT FIRST 1 "
    "900010, '2026-04-02', DEBET, CREDIT, 10, 1, 900002 FROM TRANSACT WHERE DEBET < 100000000 "
    "AND CREDIT < 100000000",
};

// Money as the tests compare it: units of 0.0001.
qint64 units(const QVariant& value) {
    return TScaledNumber::Holds(value) ? value.value<TScaledNumber>().Rescaled(-4).Units
                                       : qRound64(value.toDouble() * 10000);
}

// The program on a copy of the demo ledger with the extra documents.
struct Program : AppTest::LedgerProgram {
    QString ledger;

    explicit Program(const QString& copy = GridTest::DemoLedgerCopy())
        : AppTest::LedgerProgram(QStringLiteral("Демо"), QStringLiteral("masterkey"), kToday,
                                 [copy] { saveProfile(copy); }),
          ledger(copy) {}
    static void saveProfile(const QString& copy) {
        for (const QString& statement : kExtraDocuments) {
            GridTest::Exec(copy, statement);
        }
        AppTest::SaveProfile("Демо", copy);
    }
    TFormListDoc* show(bool documents) { return showDocuments(documents); }
    qint64 balance(const char* column, int account) {
        return units(Scalar(ledger, QString("SELECT %1 FROM ACCOUNT WHERE ACCOUNT = %2")
                                        .arg(QLatin1String(column))
                                        .arg(account)));
    }
};

}  // namespace

class TestDailyWork : public QObject {
    Q_OBJECT

    ModuleHandle library_ = 0;

private slots:
    void initTestCase() {
        RegisterLedgerCards();
        library_ = AppTest::StartProgramTests();
        GridTest::DemoLedger();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }

    void paymentOrderWithASeries() {
        Program p;
        TFormListDoc* window = p.show(true);
        QVERIFY(window);
        TDM1& dm = *p.dataModule;
        QCOMPARE(window->DBGrid1->DataSource()->DataSet(), static_cast<TDataSet*>(dm.Document));
        QVERIFY(dm.DocType->Locate("NAME", {QStringLiteral("Платежное поручение")}));
        const int payOrderType = dm.DocType->FieldByName("DOCTID")->AsInteger();
        const int lastNumber = dm.DocType->FieldByName("LASTNUMBER")->AsInteger();
        const qint64 supplierBefore =
            p.balance("LASTDBBALANCE", 6001) - p.balance("LASTCRBALANCE", 6001);
        const qint64 bankBefore =
            p.balance("LASTDBBALANCE", 5101) - p.balance("LASTCRBALANCE", 5101);

        int transactionCards = 0;
        bool detailsAsked = false;
        QString proposed;
        int offBalanceAccount = 0;
        p.cards = [&](QDialog& shown) -> int {
            if (auto* card = dynamic_cast<TFormDocument*>(&shown)) {
                proposed = card->NumberDoc->text();
                // The payer is the ledger's own organisation, the recipient the first of the
                // list; the purpose is typed.
                card->Descript->setFocus();
                card->Descript->setPlainText("Оплата по договору поставки № 17");
                card->BitBtn1->click();
                return card->result();
            }
            if (auto* card = dynamic_cast<TFormPayOrderData*>(&shown)) {
                detailsAsked = true;
                card->FromBankAcc->setCurrentIndex(0);
                card->ToBankAcc->setCurrentIndex(0);
                card->TypePay->setCurrentIndex(0);
                dm.PayOrder->FieldByName("TYPEOPER")->SetAsInteger(1);
                dm.PayOrder->FieldByName("QUEUEPAY")->SetAsInteger(5);
                card->BitBtn1->click();
                return card->result();
            }
            if (auto* card = dynamic_cast<TFormTran*>(&shown)) {
                // The whole series in the one card: each saved new transaction leaves it open
                // on the next one; the empty fourth goes with Cancel.
                for (int step = 1; step <= 3; ++step) {
                    ++transactionCards;
                    if (step == 1) {
                        // The type's default accounts for the first of the series.
                        if (dm.QTran->FieldByName("DEBET")->AsInteger() != 6001 ||
                            dm.QTran->FieldByName("CREDIT")->AsInteger() != 5101) {
                            qWarning("no default accounts");
                            return int(mrCancel);
                        }
                    } else if (step == 2) {
                        card->LCDebet->setCurrentIndex(card->LCDebet->findData(6001));
                        card->LCCredit->setCurrentIndex(card->LCCredit->findData(5101));
                    } else {
                        card->RadioGroup1->Button(1)->click();
                        offBalanceAccount = card->LCDebet->itemData(0).toInt();
                        card->LCDebet->setCurrentIndex(0);
                    }
                    card->Sum->setFocus(Qt::TabFocusReason);
                    card->Sum->selectAll();
                    QTest::keyClicks(card->Sum, step == 1   ? QString("1 000,50")
                                                : step == 2 ? QString("=120*3")
                                                            : QString("5"));
                    card->BitBtn1->click();
                    if (card->result() != 0 || !card->isVisible()) {
                        qWarning("the card closed after a save");
                        return card->result();
                    }
                }
                ++transactionCards;
                card->BitBtn3->click();
                return card->result();
            }
            qWarning("an unexpected dialog: %s", shown.metaObject()->className());
            return int(mrCancel);
        };
        QVERIFY(p.form->AInsert->isEnabled());
        p.form->AInsert->trigger();
        for (const QString& report : p.answers.reports) {
            qWarning("reported: %s", qPrintable(report));
        }
        QCOMPARE(p.answers.reports, QStringList());
        QVERIFY(detailsAsked);
        QCOMPARE(transactionCards, 4);
        QVERIFY(offBalanceAccount >= kOffBalanceBase);

        // The document: numbered by the server as proposed, its details saved, its amount the
        // server's sum of its entries.
        QCOMPARE(proposed, QString::number(lastNumber + 1));
        const int docId = dm.Document->FieldByName("DOCID")->AsInteger();
        QCOMPARE(dm.Document->FieldByName("TYPE")->AsInteger(), payOrderType);
        QCOMPARE(dm.Document->FieldByName("NUMBER")->AsString(), proposed);
        QCOMPARE(
            Scalar(p.ledger, QString("SELECT QUEUEPAY FROM PAYORDER WHERE DOCID = %1").arg(docId))
                .toInt(),
            5);
        QCOMPARE(units(dm.Document->FieldByName("AMOUNT")->Value()), qint64(13655000));
        QCOMPARE(dm.QTran->RecordCount(), 3);
        QCOMPARE(Scalar(p.ledger, QString("SELECT COUNT(*) FROM TRANSACT WHERE DOCUMENT = %1 AND "
                                          "DEBET = %2 AND CREDIT IS NULL")
                                      .arg(docId)
                                      .arg(offBalanceAccount))
                     .toInt(),
                 1);
        // The balances: the supplier's debit and the bank's credit by 1 360,50.
        QCOMPARE(p.balance("LASTDBBALANCE", 6001) - p.balance("LASTCRBALANCE", 6001),
                 supplierBefore + 13605000);
        QCOMPARE(p.balance("LASTDBBALANCE", 5101) - p.balance("LASTCRBALANCE", 5101),
                 bankBefore - 13605000);
        QVERIFY(BalancesChanged);

        // To the transactions: on the transaction current in the second grid; and back.
        const QVariant currentTran = dm.QTran->FieldByName("TRID")->Value();
        QVERIFY(p.show(false));
        QCOMPARE(window->DBGrid1->DataSource()->DataSet(), static_cast<TDataSet*>(dm.Transact));
        QCOMPARE(dm.Transact->FieldByName("TRID")->Value(), currentTran);
        QCOMPARE(window->DBEdit4->text(), proposed);
        QVERIFY(window->windowTitle().startsWith("Проводки - с "));

        // Edited from the transactions view: the document's amount follows.
        QVERIFY(dm.Transact->Locate("DOCUMENT;AMOUNT", {docId, QStringLiteral("360")}));
        QVERIFY(p.form->AEdit->isEnabled());
        int edits = 0;
        p.cards = [&](QDialog& shown) -> int {
            auto* card = dynamic_cast<TFormTran*>(&shown);
            if (!card) {
                return int(mrCancel);
            }
            ++edits;
            if (card->RadioGroup1->isEnabled()) {
                qWarning("the kind can be changed while editing");
            }
            card->Sum->setFocus(Qt::TabFocusReason);
            card->Sum->selectAll();
            QTest::keyClicks(card->Sum, "400");
            card->BitBtn1->click();
            return card->result();
        };
        p.form->AEdit->trigger();
        QCOMPARE(edits, 1);
        QCOMPARE(units(dm.QDoc->FieldByName("AMOUNT")->Value()), qint64(14055000));

        // Deleted: the document's amount and the balances follow.
        QVERIFY(p.form->ADelete->isEnabled());
        p.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        p.form->ADelete->trigger();
        QCOMPARE(p.answers.reports, QStringList());
        QCOMPARE(Scalar(p.ledger,
                        QString("SELECT COUNT(*) FROM TRANSACT WHERE DOCUMENT = %1").arg(docId))
                     .toInt(),
                 2);
        QCOMPARE(units(Scalar(p.ledger,
                              QString("SELECT AMOUNT FROM DOCUMENT WHERE DOCID = %1").arg(docId))),
                 qint64(10055000));
        QCOMPARE(p.balance("LASTDBBALANCE", 6001) - p.balance("LASTCRBALANCE", 6001),
                 supplierBefore + 10005000);

        // Back to the documents, on the document of the current transaction.
        QVERIFY(p.show(true));
        QCOMPARE(dm.Document->FieldByName("DOCID")->AsInteger(), docId);
        QCOMPARE(dm.QTran->RecordCount(), 2);
    }

    // F9 in either grid of transactions copies the current one into a new transaction of the
    // same document: the card opens on the copy with the date focused, and the copy saved is a
    // second entry like the first. On the documents themselves there is nothing to copy.
    void copyingATransaction() {
        Program p;
        TFormListDoc* window = p.show(true);
        QVERIFY(window);
        TDM1& dm = *p.dataModule;
        QVERIFY(!window->CopyTran1->isEnabled());
        window->rBitBtn1Click();
        if (!window->DBGridSecond->isVisible()) {
            window->rBitBtn1Click();
        }
        QVERIFY(dm.Document->Locate("MODULE", {QStringLiteral("S")}));
        QVERIFY(!dm.QTran->IsEmpty());
        QVERIFY(p.focus(window->DBGridSecond));
        QVERIFY(window->CopyTran1->isEnabled());
        const int docId = dm.Document->FieldByName("DOCID")->AsInteger();
        const QVariant debet = dm.QTran->FieldByName("DEBET")->Value();
        const QVariant credit = dm.QTran->FieldByName("CREDIT")->Value();
        const qint64 amount = units(dm.QTran->FieldByName("AMOUNT")->Value());
        const int before = dm.QTran->RecordCount();

        bool dateFocused = false;
        QVariantList copied;
        p.cards = [&](QDialog& shown) -> int {
            auto* card = dynamic_cast<TFormTran*>(&shown);
            if (!card) {
                return int(mrCancel);
            }
            dateFocused =
                QTest::qWaitFor([&] { return card->focusWidget() == card->DBDateEdit1; }, 1000);
            copied = {dm.QTran->FieldByName("DEBET")->Value(),
                      dm.QTran->FieldByName("CREDIT")->Value(),
                      units(dm.QTran->FieldByName("AMOUNT")->Value())};
            card->BitBtn1->click();
            card->BitBtn3->click();  // the next of the series stays empty
            return card->result();
        };
        QTest::keyClick(window->DBGridSecond, Qt::Key_F9);
        QCOMPARE(p.answers.reports, QStringList());
        QVERIFY(dateFocused);
        QCOMPARE(copied, QVariantList({debet, credit, amount}));
        QCOMPARE(dm.QTran->RecordCount(), before + 1);
        QCOMPARE(Scalar(p.ledger, QString("SELECT COUNT(*) FROM TRANSACT WHERE DOCUMENT = %1 AND "
                                          "DEBET IS NOT DISTINCT FROM %2 AND CREDIT IS NOT "
                                          "DISTINCT FROM %3")
                                      .arg(docId)
                                      .arg(debet.isNull() ? "NULL" : debet.toString(),
                                           credit.isNull() ? "NULL" : credit.toString()))
                         .toInt() >= 2,
                 true);

        // The transactions view: the same command on the main grid.
        QVERIFY(p.show(false));
        QVERIFY(window->CopyTran1->isEnabled());
    }

    // A transaction of the period whose document is of March: the document is not among the
    // period's documents and cannot be changed from here, but both the edit and the view
    // commands show it, read-only.
    void earlierDocumentIsShownReadOnly() {
        Program p;
        TFormListDoc* window = p.show(false);
        QVERIFY(window);
        TDM1& dm = *p.dataModule;
        QVERIFY(dm.Transact->Locate("TRID", {900010}));
        QCOMPARE(dm.QDoc->FieldByName("DOCID")->AsInteger(), kMarchDocument);
        QCOMPARE(window->Image1Index(), 3);

        QStringList shown;
        QStringList changeable;
        p.cards = [&](QDialog& dialog) -> int {
            auto* card = dynamic_cast<TFormDocument*>(&dialog);
            if (!card) {
                return int(mrCancel);
            }
            shown << card->NumberDoc->text();
            // Viewing greys the card's controls.
            if ((card->NumberDoc->isEnabled() && !card->NumberDoc->isReadOnly()) ||
                card->IsEditing()) {
                changeable << card->windowTitle();
            }
            QTest::keyClick(card->NumberDoc, Qt::Key_Escape);
            return card->result();
        };
        for (TDBrSpeedButton* button : {window->DBActionButton2, window->DBActionButton1}) {
            QVERIFY(button->isEnabled());
            button->click();
        }
        QCOMPARE(shown, QStringList({"902", "902"}));
        QCOMPARE(changeable, QStringList());
        QCOMPARE(p.answers.reports, QStringList());
        QCOMPARE(Scalar(p.ledger, "SELECT NUMBER FROM DOCUMENT WHERE DOCID = 900002").toString(),
                 QString("902"));
    }
};

QTEST_MAIN(TestDailyWork)
#include "tst_dailywork.moc"
