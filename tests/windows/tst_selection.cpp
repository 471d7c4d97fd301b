// The selection dialogs of the transactions and the documents, driven through the main window's
// filter command on a copy of the demo ledger: the expressions they build and the records they
// leave, the caption, the no-records question, cancelling, closing and freeing, and the same
// selections under two locales.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/Main.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBLookup.h"
#include "framework/db/rDBGrid.h"
#include "framework/ui/DateCalcEdit.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Help.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rLabel.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/settings/Registry.h"
#include "selection/BandDate.h"
#include "selection/DocFilter.h"
#include "selection/FilterText.h"
#include "selection/FindTran.h"
#include "selection/Period.h"
#include "selection/PeriodEdit.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/LedgerProgram.h"
#include "tests/support/TestSupport.h"
#include "windows/LedgerCards.h"
#include "windows/ListDoc.h"

using GridTest::Scalar;

namespace {

// The demo ledger is made for 15 May 2026; its current period is the second quarter.
const QDate kToday(2026, 5, 15);
// The same span as the program's current period, so the documents test asks for the quarter
// explicitly instead of relying on what the dialog opens with.
const TrPeriod kQuarter{QDate(2026, 4, 1), QDate(2026, 6, 30)};
// One month inside the current quarter. Selecting it replaces the open-ended period filter with
// one that has an upper bound too, so the resulting records can be counted by an ordinary BETWEEN.
const TrPeriod kApril{QDate(2026, 4, 1), QDate(2026, 4, 30)};

// A running program on a ledger copy, with helpers to work its filter command and to ask the
// server for reference counts. The tests build their own instance, so dialogs and selections left
// by one do not reach the next.
struct Program : AppTest::LedgerProgram {
    // Path of the ledger this program works on. count() queries the same file, so its figures and
    // the program's datasets describe the same data.
    QString ledger;

    // The default argument is evaluated at each construction. The lambda captures the path by
    // value, because the base class takes it as a callback and the parameter is gone once the
    // constructor returns.
    explicit Program(const QString& copy = GridTest::DemoLedgerCopy())
        : AppTest::LedgerProgram(QStringLiteral("Демо"), QStringLiteral("masterkey"), kToday,
                                 [copy] { AppTest::SaveProfile("Демо", copy); }),
          ledger(copy) {}

    // Counts with a separate SQL query that never touches the program's datasets or their filters,
    // which makes it an independent reference. The condition is pasted in verbatim, so it must be
    // valid server SQL: a decimal point and ISO dates in quotes.
    int count(const QString& table, const QString& where) {
        return Scalar(ledger, QString("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where))
            .toInt();
    }
    // Needs the documents window to be open, as the pointer is dereferenced unchecked; call it
    // only after showDocuments() has succeeded.
    QString caption() const { return documentsWindow()->windowTitle(); }
    bool filterDown() const { return form->AFilter->isChecked(); }
    // Runs the filter command; `answer` works the dialog and returns its modal result.
    bool select(const std::function<int(QDialog&)>& answer) {
        // Returning false here makes the caller's QVERIFY fail with a readable warning, instead of
        // a later check failing because no dialog came up.
        if (!form->AFilter->isEnabled()) {
            qWarning("the filter command is disabled");
            return false;
        }
        // The count is raised before the answer runs, so an answer that throws still counts as a
        // dialog shown; errorWhileShownFreesTheDialog depends on that.
        int asked = 0;
        cards = [&](QDialog& shown) {
            ++asked;
            return answer(shown);
        };
        // The dialog is modal, so the whole exchange, including the answer, happens inside this
        // call.
        form->AFilter->trigger();
        // The handler holds references to the local counter and to the caller's answer, so it must
        // be dropped before this function returns.
        cards = {};
        // Exactly one dialog may appear. With none, or with a second one such as the period dialog
        // opened from the first, the result is false.
        return asked == 1;
    }
};

// An account's number as the lists show it (51.01 for 5101).
QString shownAccount(int account) {
    return Scalar(GridTest::DemoLedger(),
                  QString("SELECT FULLNAME FROM ListAccount(NULL, NULL, '1', NULL, NULL) WHERE "
                          "ACCOUNT = %1")
                      .arg(account))
        .toString()
        .section(". ", 0, 0);
}

// Goes through real key events, so the text is read by the box's own input handling under the
// default locale: "1000,5" suits Russian, "1000.5" English. Selecting everything first makes the
// typed text replace the old amount instead of being inserted into it.
void typeAmount(TCurrencyEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

// The dialog tests share one pattern: show a view, hand select() a lambda that works the dialog,
// then check the dataset, caption and button state once the command has returned. A lambda that
// receives an unexpected dialog answers mrCancel, so the modal loop ends and the checks afterwards
// can fail normally.
class TestSelection : public QObject {
    Q_OBJECT

    ModuleHandle library_ = 0;

private slots:
    // Runs once before all the tests. The library handle is kept until cleanupTestCase(), and the
    // value returned by DemoLedger() is dropped because only the call itself matters here.
    void initTestCase() {
        RegisterLedgerCards();
        library_ = AppTest::StartProgramTests();
        GridTest::DemoLedger();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }

    // Runs before each test. The expected captions use the Russian decimal comma and no-break
    // group spaces, and sameInEveryLocale() leaves the default on the C locale, or on whichever
    // one it failed under.
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The number ends at the first dot followed by a blank. That is why "60.01. Расчеты.
    // Поставщики" gives 60.01 although a second such dot follows, and "51.01.Счета", whose dots
    // have no blank after them, gives nothing.
    void accountText_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("account") << "51.01. Расчетные счета"
                                 << "51.01";
        QTest::newRow("first dot only") << "60.01. Расчеты. Поставщики"
                                        << "60.01";
        QTest::newRow("no dot and blank") << "Расчетные счета"
                                          << "";
        QTest::newRow("dot without blank") << "51.01.Счета"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void accountText() {
        QFETCH(QString, shown);
        QFETCH(QString, text);
        // Called without a dialog object, so this test needs no running program.
        QCOMPARE(TFormFindTran::AccountText(shown), text);
    }

    // Each way of narrowing the transactions: the expression, the caption, and the records the
    // view then holds against the server's count of the same conditions.
    void transactionsByConditions_data() {
        // "both" is the mode the dialog opens in; the others are reached by clicks in the test.
        QTest::addColumn<QString>("mode");  // off, db, cr, both, tr
        // The account of the dialog's first box. In the "cr" and "both" modes that box holds the
        // only account, so the credit row also puts 5101 here and leaves the credit column at 0.
        QTest::addColumn<int>("debet");
        QTest::addColumn<int>("credit");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("tail");
        const QString april = "TRDATE BETWEEN '2026-04-01' AND '2026-04-30'";
        QTest::newRow("period alone") << "off" << 0 << 0 << ""
                                      << "" << april << "";
        QTest::newRow("debit") << "db" << 6001 << 0 << ""
                               << "" << april + " AND DEBET = 6001"
                               << ", Дт 60.01";
        QTest::newRow("credit") << "cr" << 5101 << 0 << ""
                                << "" << april + " AND CREDIT = 5101"
                                << ", Кт 51.01";
        QTest::newRow("debit or credit") << "both" << 5101 << 0 << ""
                                         << "" << april + " AND (DEBET = 5101 OR CREDIT = 5101)"
                                         << ", Дт или Кт 51.01";
        QTest::newRow("one transaction") << "tr" << 6001 << 5101 << ""
                                         << "" << april + " AND DEBET = 6001 AND CREDIT = 5101"
                                         << ", Дт 60.01, Кт 51.01";
        // The same bound in three notations: typed with a comma as 1000,5, sent to the server as
        // 1000.5, and shown in the caption as 1 000,5 with a no-break space between the thousands.
        QTest::newRow("amounts") << "off" << 0 << 0 << "1000,5"
                                 << "50000" << april + " AND AMOUNT BETWEEN 1000.5 AND 50000"
                                 << ", с 1\u00A0000,5 до 50\u00A0000";
        // The upper box stays untouched and counts as 0, so the condition becomes BETWEEN 100 AND
        // 0, which no amount satisfies. The expected count is therefore 0, and this row goes
        // through the question about an empty selection.
        QTest::newRow("lower bound only selects up to zero")
            << "off" << 0 << 0 << "100"
            << "" << april + " AND AMOUNT BETWEEN 100 AND 0"
            << ", с 100 до 0";
        QTest::newRow("account and amounts")
            << "db" << 6001 << 0 << "0,01"
            << "1000000" << april + " AND DEBET = 6001 AND AMOUNT BETWEEN 0.01 AND 1000000"
            << ", Дт 60.01, с 0,01 до 1\u00A0000\u00A0000";
    }
    void transactionsByConditions() {
        QFETCH(QString, mode);
        QFETCH(int, debet);
        QFETCH(int, credit);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, where);
        QFETCH(QString, tail);
        Program p;
        QVERIFY(p.showDocuments(false));
        // Taken from the server before the dialog opens, so the figure cannot be influenced by the
        // selection under test.
        const int expected = p.count("TRANSACT", where);
        QString periodText;
        // Answers Yes if the selection turns out empty, so that it is still put in force and the
        // caption and button can be checked in the same way as for the other rows.
        p.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            d->SetPeriod(kApril);
            // The wording of the period is taken from the dialog, as this test is about the
            // conditions appended after it.
            periodText = d->PeriodText();
            if (mode == "off") {
                // Switches the account conditions off altogether; the account boxes are then empty
                // and disabled.
                d->CheckBox1->click();
            } else if (mode == "db") {
                // The dialog opens with debit and credit both ticked, so the debit mode is reached
                // by unticking the credit, and the credit mode below by unticking the debit.
                d->CBCr->click();
            } else if (mode == "cr") {
                d->CBDb->click();
            } else if (mode == "tr") {
                d->CBTr->click();
            }
            // A zero leaves the box as the dialog filled it: empty in the "off" mode. The other
            // rows all name an account here.
            if (debet) {
                d->Debet->SetKeyValue(debet);
            }
            if (credit) {
                d->Credit->SetKeyValue(credit);
            }
            if (!low.isEmpty()) {
                typeAmount(d->Sum1, low);
            }
            if (!high.isEmpty()) {
                typeAmount(d->Sum2, high);
            }
            // click() does not move the keyboard focus. Focusing the button first makes the amount
            // box typed into last lose it, as it would for a user who tabs on to the button.
            d->BBFilter->setFocus();
            d->BBFilter->click();
            return d->result();
        }));
        QCOMPARE(p.answers.reports, QStringList());
        TDM1& dm = *p.dataModule;
        // A selection in force keeps its dialog object alive after closing; without one the
        // pointer would be null.
        QVERIFY(p.form->FormFindTran);
        QCOMPARE(dm.Transact->RecordCount(), expected);
        QCOMPARE(p.caption(), "Проводки - " + periodText + tail);
        QVERIFY(p.filterDown());
        // The menu item shows the same state as the command's action, so both are checked.
        QVERIFY(p.form->Filter1->isChecked());
        // Only the question of an empty selection may have come, and only when it is empty.
        QCOMPARE(p.answers.boxes.size(), expected == 0 ? 1 : 0);
    }

    // The account modes: exactly one holds, and the boxes follow it.
    void accountModes() {
        Program p;
        QVERIFY(p.showDocuments(false));
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // The boxes are expected to start on the first account of this list, so the reference
            // value is read from the dataset itself instead of being written into the test.
            TQuery* list = p.dataModule->ListAcc;
            list->First();
            const QVariant first = list->FieldByName("ACCOUNT")->Value();
            // At first: debit or credit, the first account, the credit box hidden.
            [&] {
                // These checks sit in a void lambda called on the spot, because on failure the
                // test macros leave by a bare return, which the outer lambda returning int could
                // not contain. A failure also ends only the inner lambda, so the dialog is still
                // closed below.
                QVERIFY(d->CBDb->isChecked() && d->CBCr->isChecked() && !d->CBTr->isChecked());
                QCOMPARE(d->Debet->KeyValue(), first);
                QVERIFY(d->Debet->isEnabled());
                QVERIFY(d->Credit->isHidden());
                QCOMPARE(d->LabelDb->Caption(), QString("Счет:"));
                // Unticking both: one transaction, both boxes with the first account.
                d->Debet->SetKeyValue(5101);
                // Two clicks from the opening state: the first leaves only the credit ticked, the
                // second would leave nothing ticked, and that is what switches to one transaction.
                d->CBDb->click();
                d->CBCr->click();
                QVERIFY(d->CBTr->isChecked() && !d->CBDb->isChecked() && !d->CBCr->isChecked());
                QVERIFY(!d->Credit->isHidden() && !d->LabelCr->isHidden());
                QCOMPARE(d->LabelDb->Caption(), QString("Дебет:"));
                // The credit box was hidden until now; on appearing it is filled from the head of
                // the list, so the mode starts with a complete pair of accounts.
                QCOMPARE(d->Credit->KeyValue(), first);
                // Ticking the debit: the debit mode, the credit box hidden and empty.
                d->CBDb->click();
                QVERIFY(d->CBDb->isChecked() && !d->CBCr->isChecked() && !d->CBTr->isChecked());
                QVERIFY(d->Credit->isHidden() && d->LabelCr->isHidden());
                // Hiding is not enough: a value left in the hidden box could come back unnoticed
                // in a later mode.
                QVERIFY(d->Credit->KeyValue().isNull());
                QCOMPARE(d->LabelDb->Caption(), QString("Счет:"));
                // Unticking the one transaction again goes back to the debit.
                d->CBTr->click();
                QVERIFY(d->CBTr->isChecked());
                // The first click on a ticked box unticks it. As one mode must always hold, the
                // dialog falls back to the debit instead of leaving all three boxes empty.
                d->CBTr->click();
                QVERIFY(d->CBDb->isChecked() && !d->CBTr->isChecked());
                QVERIFY(d->Credit->isHidden());
                // Accounts off: the boxes empty and disabled, the switch itself enabled.
                d->CheckBox1->click();
                QVERIFY(d->Debet->KeyValue().isNull());
                QVERIFY(!d->Debet->isEnabled() && !d->CBDb->isEnabled() && !d->CBTr->isEnabled());
                // If the switch were disabled together with the boxes it governs, there would be
                // no way to turn the accounts on again.
                QVERIFY(d->CheckBox1->isEnabled());
                d->CheckBox1->click();
                // Switching back on fills the box from the list again, since the earlier value was
                // cleared when the accounts went off.
                QCOMPARE(d->Debet->KeyValue(), first);
                QVERIFY(d->Debet->isEnabled() && d->CBDb->isEnabled());
            }();
            // Closes without selecting. It stands outside the inner lambda so that it also runs
            // when one of the checks above has failed and the modal loop does not hang.
            d->BitBtn3->click();
            return d->result();
        }));
        QCOMPARE(p.answers.reports, QStringList());
        // Closed without a selection: the dialog is freed.
        QVERIFY(!p.form->FormFindTran);
        QVERIFY(!p.filterDown());
    }

    void documentsByConditions_data() {
        QTest::addColumn<QString>("type");  // name; empty: all types
        QTest::addColumn<bool>("clearFrom");
        QTest::addColumn<bool>("toFirst");  // the recipient takes the first of its list
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        // %type, %owner and %to stand for keys that are known only once the dialog has been
        // worked; the test replaces them afterwards.
        QTest::addColumn<QString>("where");  // beyond the period
        QTest::addColumn<QString>("tail");
        QTest::newRow("period alone") << "" << false << false << ""
                                      << ""
                                      << ""
                                      << "";
        // Nobody sets the payer in this row. Choosing the type fills it with the ledger's own
        // organisation, which then narrows the records and adds the bracketed group name to the
        // caption.
        QTest::newRow("type, payer the owner") << "Платежное поручение" << false << false << ""
                                               << ""
                                               << " AND TYPE = %type AND FROMOBJ = %owner"
                                               << ", Платежное поручение, [От кого]";
        // The same type with the payer emptied again, so only the type is left in both the
        // condition and the caption.
        QTest::newRow("type, payer cleared") << "Платежное поручение" << true << false << ""
                                             << ""
                                             << " AND TYPE = %type"
                                             << ", Платежное поручение";
        QTest::newRow("type and recipient") << "Платежное поручение" << true << true << ""
                                            << ""
                                            << " AND TYPE = %type AND TOOBJ = %to"
                                            << ", Платежное поручение, [Кому]";
        QTest::newRow("amounts") << "" << false << false << "100"
                                 << "20000,75"
                                 << " AND AMOUNT BETWEEN 100 AND 20000.75"
                                 << ", с 100 до 20\u00A0000,75";
    }
    void documentsByConditions() {
        QFETCH(QString, type);
        QFETCH(bool, clearFrom);
        QFETCH(bool, toFirst);
        QFETCH(QString, low);
        QFETCH(QString, high);
        QFETCH(QString, where);
        QFETCH(QString, tail);
        Program p;
        QVERIFY(p.showDocuments(true));
        TDM1& dm = *p.dataModule;
        QString periodText;
        QVariant typeId, toId;
        p.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormDocFilter*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            d->SetPeriod(kQuarter);
            periodText = d->PeriodText();
            // The current document's type may have filled a party: none at first.
            for (TrBitBtn* clear : {d->rBitBtn4, d->rBitBtn3, d->rBitBtn2, d->rBitBtn1}) {
                // The type's button comes first, because clearing the type brings all the party
                // groups back; the remaining buttons then work on the full set of boxes.
                clear->click();
            }
            if (!type.isEmpty()) {
                // Locate moves the shared DocType dataset to the named row, and the key is read
                // from that row next. A name that is not found would leave the wrong key, hence
                // the early exit with a warning.
                if (!dm.DocType->Locate("NAME", {type})) {
                    qWarning("no such type");
                    return int(mrCancel);
                }
                typeId = dm.DocType->FieldByName("DOCTID")->Value();
                d->TypeDoc->SetKeyValue(typeId);
                // Setting the key is followed by the handler a user's choice would run, since it
                // is the handler that shows, hides and fills the party groups for the new type.
                d->TypeDocClick();
            }
            if (clearFrom) {
                // Has to follow the choice of type: that choice may fill the payer, so clearing it
                // earlier would have no lasting effect.
                d->rBitBtn3->click();
            }
            if (toFirst) {
                // The key behind the chosen entry is read back, so the server's condition names
                // the very same recipient without the test having to know it.
                d->LCTo->setCurrentIndex(1);
                toId = d->LCTo->KeyValue();
            }
            if (!low.isEmpty()) {
                typeAmount(d->Sum1, low);
            }
            if (!high.isEmpty()) {
                typeAmount(d->Sum2, high);
            }
            d->BBFilter->setFocus();
            d->BBFilter->click();
            return d->result();
        }));
        QCOMPARE(p.answers.reports, QStringList());
        // The dates repeat kQuarter, which the dialog was given above; change one and the other
        // has to follow.
        QString condition = "DOCDATE BETWEEN '2026-04-01' AND '2026-06-30'" + where;
        // Rows without a type or recipient leave these variants null, which is harmless, because
        // their conditions contain no placeholder to replace.
        condition.replace("%type", typeId.toString())
            .replace("%owner", OwnerObject.toString())
            .replace("%to", toId.toString());
        // Counted after the selection, unlike in the transactions test, because the keys came out
        // of the dialog. The query goes to the server directly, so the filter now in force does
        // not affect it.
        const int expected = p.count("DOCUMENT", condition);
        QVERIFY(p.form->FormDocFilter);
        QCOMPARE(dm.Document->RecordCount(), expected);
        QCOMPARE(p.caption(), "Документы - " + periodText + tail);
        QVERIFY(p.filterDown());
    }

    // The party groups follow the type as in the document card.
    void partiesFollowTheType() {
        Program p;
        QVERIFY(p.showDocuments(true));
        TDM1& dm = *p.dataModule;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormDocFilter*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            [&] {
                // Starts from no type, in which state every party is offered and all three lists
                // draw on the general list of objects.
                d->rBitBtn4->click();
                QVERIFY(d->TypeDoc->KeyValue().isNull());
                for (QGroupBox* group : {d->GroupBox3, d->GroupBox4, d->GroupBox5}) {
                    QVERIFY(!group->isHidden());
                }
                for (TDataSource* source : {d->DSFrom, d->DSThrough, d->DSTo}) {
                    // The cast gives both sides of the comparison the same pointer type.
                    QCOMPARE(source->DataSet(), static_cast<TDataSet*>(dm.Objects));
                }
                // Both boxes are given a value on purpose; otherwise the later check that hiding
                // clears them would pass with boxes that had been empty all along.
                d->LCFrom->setCurrentIndex(1);
                d->LCThrough->setCurrentIndex(1);
                QVERIFY(!d->LCFrom->KeyValue().isNull() && !d->LCThrough->KeyValue().isNull());
                // Only the recipient: the payer and the intermediary hidden and cleared.
                QVERIFY(dm.DocType->Locate("NAME", {QStringLiteral("Доверенность")}));
                d->TypeDoc->SetKeyValue(dm.DocType->FieldByName("DOCTID")->Value());
                d->TypeDocClick();
                QVERIFY(d->GroupBox3->isHidden() && d->GroupBox4->isHidden());
                QVERIFY(!d->GroupBox5->isHidden());
                // A value kept in a hidden box would narrow the selection by a party the user
                // cannot see.
                QVERIFY(d->LCFrom->KeyValue().isNull() && d->LCThrough->KeyValue().isNull());
                // The payer the ledger's own organisation: filled with it at once.
                QVERIFY(dm.DocType->Locate("NAME", {QStringLiteral("Платежное поручение")}));
                d->TypeDoc->SetKeyValue(dm.DocType->FieldByName("DOCTID")->Value());
                d->TypeDocClick();
                QVERIFY(!d->GroupBox3->isHidden() && d->GroupBox4->isHidden());
                // Checked first because toInt() turns a null into 0: with a null owner and an
                // empty payer box the next comparison would pass as 0 equal to 0.
                QVERIFY(!OwnerObject.isNull());
                QCOMPARE(d->LCFrom->KeyValue().toInt(), OwnerObject.toInt());
                // Clearing the type gives every group back.
                d->rBitBtn4->click();
                QVERIFY(!d->GroupBox4->isHidden());
                // A type may give a party a narrower list, so clearing it has to restore the
                // source as well as the visibility.
                QCOMPARE(d->DSFrom->DataSet(), static_cast<TDataSet*>(dm.Objects));
            }();
            d->BitBtn3->click();
            return d->result();
        }));
        QCOMPARE(p.answers.reports, QStringList());
    }

    // Nothing matches: No puts the previous filter back and keeps the dialog open; Yes keeps the
    // empty selection with its caption.
    void noRecordsQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(IDNO);
        QTest::newRow("yes") << int(IDYES);
    }
    void noRecordsQuestion() {
        QFETCH(int, answer);
        Program p;
        QVERIFY(p.showDocuments(false));
        TDM1& dm = *p.dataModule;
        const QString before = dm.Transact->Filter();
        const int rows = dm.Transact->RecordCount();
        // With an already empty view, getting the old records back could not be told apart from
        // the empty selection.
        QVERIFY(rows > 0);
        QString titleAsked;
        p.answers.box = [&](const DialogSeam::MessageBoxRequest& box) {
            titleAsked = box.caption;
            return answer;
        };
        bool openAfter = false;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            d->CheckBox1->click();
            // Equal bounds far above the ledger's amounts leave nothing to find, whatever the
            // period.
            typeAmount(d->Sum1, "999999999");
            typeAmount(d->Sum2, "999999999");
            d->BBFilter->click();
            // The question is asked and answered inside the click, so the result is final here. It
            // is read before the dialog is closed by its other button, which sets a result of its
            // own.
            openAfter = d->result() != mrOk;
            if (openAfter) {
                d->BitBtn3->click();
            }
            return d->result();
        }));
        QCOMPARE(p.answers.boxes.size(), 1);
        QCOMPARE(p.answers.boxes[0].text,
                 QString("Записей, отвечающих заданным условиям, не найдено. Установить "
                         "выборку?"));
        // MB_WHYBUTTON is the program's own addition to the usual flags and offers «Почему?» next
        // to Yes and No.
        QCOMPARE(p.answers.boxes[0].flags, unsigned(MB_YESNO | MB_ICONWARNING | MB_WHYBUTTON));
        QCOMPARE(titleAsked, QString("Выбор проводок"));
        if (answer == IDNO) {
            QVERIFY(openAfter);
            QCOMPARE(dm.Transact->Filter(), before);
            QCOMPARE(dm.Transact->RecordCount(), rows);
            QVERIFY(!p.filterDown());
            // After No the dialog stayed open with no selection in force, so closing it freed it.
            QVERIFY(!p.form->FormFindTran);
            QVERIFY(p.caption().endsWith(" - с 01.04.2026"));
        } else {
            // After Yes the empty result counts as an ordinary selection: the dialog closes, the
            // button is down and the caption names the bounds.
            QVERIFY(!openAfter);
            QCOMPARE(dm.Transact->RecordCount(), 0);
            QVERIFY(p.filterDown());
            QVERIFY(p.caption().endsWith(", с 999\u00A0999\u00A0999 до 999\u00A0999\u00A0999"));
        }
    }

    // «Почему?» names the first condition after which no record is left, then asks again.
    void whyNothingFound_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<bool>("oneTransaction");  // else accounts off
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("answer");
        // No amount could match either, but conditions are tried in order and January 2020 is
        // empty already, so the period is blamed. %1 is filled in later with the dialog's own
        // wording.
        QTest::newRow("the period") << QDate(2020, 1, 1) << false << "999999999"
                                    << "Записей нет уже по первому условию: «период %1».";
        // Account 5101 is put on both sides. April has transactions debiting it, so the period and
        // the debit still leave records, and the credit is the first condition to leave none; the
        // amounts come later and are not mentioned.
        QTest::newRow("the credit account")
            << QDate(2026, 4, 1) << true << "1"
            << "Ни одной записи не остается после условия «Кт 51.01»: без него и следующих "
               "записи есть.";
        // With the accounts off only the period and the amount remain. April has records, so the
        // amount is what empties the selection.
        QTest::newRow("the amount")
            << QDate(2026, 4, 1) << false << "999999999"
            << "Ни одной записи не остается после условия «сумма с 999\u00A0999\u00A0999 до "
               "999\u00A0999\u00A0999»: без него и следующих записи есть.";
    }
    void whyNothingFound() {
        QFETCH(QDate, start);
        QFETCH(bool, oneTransaction);
        QFETCH(QString, low);
        QFETCH(QString, answer);
        Program p;
        QVERIFY(p.showDocuments(false));
        TDM1& dm = *p.dataModule;
        const QString before = dm.Transact->Filter();
        // Guards the row about the credit account: without such records the debit condition would
        // already leave nothing and be named instead.
        QVERIFY(p.count("TRANSACT",
                        "TRDATE BETWEEN '2026-04-01' AND '2026-04-30' AND DEBET = 5101") > 0);
        int asked = 0;
        QString periodText;
        p.answers.box = [&](const DialogSeam::MessageBoxRequest& box) {
            // Only the question carries the extra button, which tells it from the explanation. The
            // first question is answered «Почему?», the explanation gets OK, and the repeated
            // question gets No.
            if (box.flags & MB_WHYBUTTON) {
                return ++asked == 1 ? int(IDWHY) : int(IDNO);
            }
            return int(IDOK);
        };
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // The month's last day is found by stepping a month ahead and a day back: 1 April
            // gives 1 May and then 30 April.
            d->SetPeriod({start, start.addMonths(1).addDays(-1)});
            periodText = d->PeriodText();
            if (oneTransaction) {
                d->CBTr->click();
                d->Debet->SetKeyValue(5101);
                d->Credit->SetKeyValue(5101);
            } else {
                d->CheckBox1->click();
            }
            typeAmount(d->Sum1, low);
            typeAmount(d->Sum2, "999999999");
            d->BBFilter->click();
            // Saved before the closing click, so that a selection accepted by mistake is still
            // returned as mrOk instead of being hidden by the close button's result.
            const int result = d->result();
            d->BitBtn3->click();
            return result == mrOk ? result : d->result();
        }));
        QCOMPARE(p.answers.reports, QStringList());
        QCOMPARE(asked, 2);
        // Question, explanation, question again, in that order; the texts below are checked by
        // these positions.
        QCOMPARE(p.answers.boxes.size(), 3);
        // Only the row about the period has a place to fill. Calling arg() on text without a
        // placeholder would print a Qt warning.
        QCOMPARE(p.answers.boxes[1].text, answer.contains("%1") ? answer.arg(periodText) : answer);
        QCOMPARE(p.answers.boxes[1].caption, QString("Выбор проводок"));
        QCOMPARE(p.answers.boxes[2].text, p.answers.boxes[0].text);
        // Answered No after the explanation: the previous records are back.
        QCOMPARE(dm.Transact->Filter(), before);
        QVERIFY(!p.filterDown());
    }

    // Close with a selection in force keeps the dialog with its values; opening again shows the
    // button down and «Отменить» enabled; «Отменить» ends the selection and frees the dialog.
    void closeReopenAndCancel() {
        Program p;
        QVERIFY(p.showDocuments(false));
        TDM1& dm = *p.dataModule;
        const int all = dm.Transact->RecordCount();
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            if (d->BitBtn2->isEnabled()) {
                qWarning("«Отменить» enabled without a selection");
            }
            // Leaves the debit alone ticked. The period is not touched, so the selection covers
            // the whole current quarter.
            d->CBCr->click();
            d->Debet->SetKeyValue(6001);
            d->BBFilter->click();
            return d->result();
        }));
        // A QPointer turns null when its object is destroyed, so one variable can show both that
        // the dialog is reused at the second opening and that it is freed after the third.
        QPointer<TFormFilter> dialog = p.form->FormFindTran;
        QVERIFY(dialog);
        const QString selected = dm.Transact->Filter();
        const QString caption = p.caption();
        // The period box names the current quarter without "за".
        QCOMPARE(caption, QString("Проводки - II квартал 2026 года, Дт 60.01"));
        QVERIFY(dm.Transact->RecordCount() < all);

        bool downAtOpening = false, cancelEnabled = false;
        QVariant debetKept;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // Noted while the dialog is up and checked later, because the test macros cannot be
            // used in a lambda that returns int.
            downAtOpening = p.filterDown();
            cancelEnabled = d->BitBtn2->isEnabled();
            debetKept = d->Debet->KeyValue();
            // Leaves the dialog by the keyboard, without pressing any of its buttons; the
            // selection made earlier has to survive this.
            QTest::keyClick(d, Qt::Key_Escape);
            return d->result();
        }));
        QVERIFY(downAtOpening);
        QVERIFY(cancelEnabled);
        QCOMPARE(debetKept.toInt(), 6001);
        // The same object, not merely another dialog with equal values.
        QCOMPARE(p.form->FormFindTran.data(), dialog.data());
        QCOMPARE(dm.Transact->Filter(), selected);
        QCOMPARE(p.caption(), caption);
        QVERIFY(p.filterDown());

        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            d->BitBtn2->click();
            return d->result();
        }));
        QVERIFY(!dialog);
        // Ending the selection goes back to the view's standing period filter, not to an empty
        // one, so the record count returns to the figure taken at the start.
        QCOMPARE(dm.Transact->Filter(), TransactPeriodFilter);
        QCOMPARE(dm.Transact->RecordCount(), all);
        QCOMPARE(p.caption(), QString("Проводки - с 01.04.2026"));
        QVERIFY(!p.filterDown());
        QVERIFY(!p.form->Filter1->isChecked());
        QCOMPARE(p.answers.reports, QStringList());
    }

    // A refused «Выбрать» is reported; the dialog stays open and the records as they were.
    void refusedSelectionKeepsTheDialog_data() {
        QTest::addColumn<bool>("oneTransaction");
        QTest::newRow("no account") << false;
        QTest::newRow("no credit account") << true;
    }
    void refusedSelectionKeepsTheDialog() {
        QFETCH(bool, oneTransaction);
        Program p;
        QVERIFY(p.showDocuments(false));
        TDM1& dm = *p.dataModule;
        const QString before = dm.Transact->Filter();
        // Starts at a value the dialog is not expected to give, so the 0 checked below must have
        // been read from a dialog that is still open.
        int resultAfter = -1;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            if (oneTransaction) {
                d->CBTr->click();
                // Only the credit is emptied; the debit keeps the account the dialog gave it, so
                // the refusal can come from the credit box alone.
                d->Credit->SetKeyValue(QVariant());
            } else {
                d->Debet->SetKeyValue(QVariant());
            }
            d->BBFilter->click();
            resultAfter = d->result();
            d->BitBtn3->click();
            return d->result();
        }));
        // A result of 0 means the modal loop has not been ended by the refused click.
        QCOMPARE(resultAfter, 0);
        QCOMPARE(p.answers.reports, QStringList({"Выберите счет."}));
        QCOMPARE(dm.Transact->Filter(), before);
        QVERIFY(!p.filterDown());
    }

    // An error escaping the dialog's showing frees it, which ends its selection; it is not
    // reported.
    void errorWhileShownFreesTheDialog() {
        Program p;
        QVERIFY(p.showDocuments(false));
        TDM1& dm = *p.dataModule;
        bool selected = false;
        QVERIFY(p.select([&](QDialog& shown) -> int {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            d->CheckBox1->click();
            d->BBFilter->click();
            // The selection takes effect while the dialog is still showing, so there is something
            // to undo when the error comes. Both the dataset and the speed button are looked at
            // before throwing.
            selected =
                dm.Transact->Filter() != TransactPeriodFilter && p.form->SBFilter->isChecked();
            // Leaves through the handler installed by select() into the code showing the dialog,
            // and is caught within the command: select() still returns and finds its one dialog
            // counted.
            throw EDatabaseError("Соединение с сервером потеряно");
        }));
        QVERIFY(selected);
        QVERIFY(!p.form->FormFindTran);
        QCOMPARE(dm.Transact->Filter(), TransactPeriodFilter);
        QVERIFY(!p.form->SBFilter->isChecked());
        QCOMPARE(p.answers.reports, QStringList());
    }

    // The user chooses the period through the box's button: April of the current quarter.
    void periodChosenInItsDialog() {
        Program p;
        QVERIFY(p.showDocuments(false));
        QString boxText;
        int dialogs = 0;
        // The handler is installed directly, because select() accepts only one dialog and here the
        // period dialog opens on top of the first. It is entered a second time while its first
        // call is still waiting in the button's click.
        p.cards = [&](QDialog& shown) -> int {
            ++dialogs;
            if (auto* band = dynamic_cast<TFormBandDate*>(&shown)) {
                // The month box counts from zero, so index 3 is April.
                band->ComboMonth->setCurrentIndex(3);
                band->RadioItems->button(pkMonth)->click();
                band->BitBtn1->click();
                return band->result();
            }
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // Returns only after the period dialog has been answered and closed, so the text read
            // next is already the new period.
            d->EditPeriod->Button()->click();
            boxText = d->EditPeriod->text();
            d->CheckBox1->click();
            d->BBFilter->click();
            return d->result();
        };
        p.form->AFilter->trigger();
        // The handler refers to local variables of this test and is removed before they go out of
        // scope.
        p.cards = {};
        QCOMPARE(dialogs, 2);
        QCOMPARE(p.answers.reports, QStringList());
        QCOMPARE(boxText, QString("апрель 2026 года"));
        QCOMPARE(p.caption(), "Проводки - " + boxText);
        // Choosing a month gives both bounds, whereas the standing period filter of the view has
        // only the lower one.
        QCOMPARE(p.dataModule->Transact->Filter(),
                 QString("(TRDATE>='2026-04-01')AND(TRDATE<='2026-04-30')"));
        QCOMPARE(p.dataModule->Transact->RecordCount(),
                 p.count("TRANSACT", "TRDATE BETWEEN '2026-04-01' AND '2026-04-30'"));
    }

    // Both dialogs open on the current period, whose box takes no typing; their help pages.
    void periodBoxAndHelp() {
        Program p;
        QVERIFY(p.showDocuments(true));
        QStringList seen;
        // One handler serves both dialogs: it works through their common base class and finds the
        // period box by its object name. If either is not found nothing is recorded, and the final
        // comparison of the list fails.
        const auto look = [&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFilter*>(&shown);
            auto* box = d ? d->findChild<TrPeriodComboEdit*>("EditPeriod") : nullptr;
            if (!box) {
                return int(mrCancel);
            }
            const QString before = box->text();
            box->setFocus();
            QTest::keyClicks(box, "1");
            // Each dialog adds one line with its class, the period text before typing, whether the
            // typed 1 was ignored, and the help page found for it.
            seen << QString("%1|%2|%3|%4")
                        .arg(d->metaObject()->className(), before,
                             box->text() == before ? "kept" : "typed", HelpSystem::PageFor(d, 0));
            // An extra entry is enough to make the final comparison fail, which stands in for a
            // check macro inside this lambda.
            if (box->Period() != CurrentPeriod) {
                seen << "another period";
            }
            d->BitBtn3->click();
            return d->result();
        };
        QVERIFY(p.select(look));
        QVERIFY(p.showDocuments(false));
        QVERIFY(p.select(look));
        QCOMPARE(
            seen,
            QStringList({"TFormDocFilter|II квартал 2026 года|kept|documents.html#select-documents",
                         "TFormFindTran|II квартал 2026 года|kept|"
                         "documents.html#select-transactions"}));
    }

    // Ctrl+Enter selects; a plain Enter never closes the dialog.
    void keys() {
        Program p;
        QVERIFY(p.showDocuments(true));
        bool openAfterEnter = false;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormDocFilter*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            d->rBitBtn4->click();
            d->Sum1->setFocus();
            QTest::keyClick(d->Sum1, Qt::Key_Return);
            // Read between the two key presses: 0 means that the plain Enter has not ended the
            // dialog.
            openAfterEnter = d->result() == 0;
            // Sent to a different box than the plain Enter, so the shortcut is shown to work from
            // an input field without the button having the focus.
            QTest::keyClick(d->Sum2, Qt::Key_Return, Qt::ControlModifier);
            return d->result();
        }));
        QVERIFY(openAfterEnter);
        QVERIFY(p.form->FormDocFilter);
        QVERIFY(p.filterDown());
        // The dialog keeps the expression it built, and the dataset must be filtered by exactly
        // that text.
        QCOMPARE(p.dataModule->Document->Filter(), p.form->FormDocFilter->SelectionFilter);
    }

    // Switching the view frees the other view's dialog and ends its selection; so does closing
    // the window.
    void freedWithTheView() {
        Program p;
        TFormListDoc* window = p.showDocuments(false);
        QVERIFY(window);
        TDM1& dm = *p.dataModule;
        // Selects by the period alone. That already differs from the standing filter, because a
        // selection also sets the end of the period; the transactions need their accounts switched
        // off first.
        const auto selectAll = [&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFilter*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            if (auto* transactions = dynamic_cast<TFormFindTran*>(d)) {
                transactions->CheckBox1->click();
            }
            d->BBFilter->click();
            return d->result();
        };
        QVERIFY(p.select(selectAll));
        QVERIFY(p.form->FormFindTran);
        QVERIFY(dm.Transact->Filter() != TransactPeriodFilter);
        // The same window changes from the transactions to the documents, and that alone must free
        // the dialog and restore the filter it had replaced.
        QVERIFY(p.showDocuments(true));
        QVERIFY(!p.form->FormFindTran);
        QCOMPARE(dm.Transact->Filter(), TransactPeriodFilter);

        QVERIFY(p.select(selectAll));
        QVERIFY(p.form->FormDocFilter);
        QVERIFY(dm.Document->Filter() != DocumentPeriodFilter);
        window->close();
        // Waits with the event loop running, since the window may disappear only some time after
        // close() has returned.
        QTRY_VERIFY(!p.documentsWindow());
        QVERIFY(!p.form->FormDocFilter);
        QCOMPARE(dm.Document->Filter(), DocumentPeriodFilter);
        QCOMPARE(p.answers.reports, QStringList());
    }

    // The last ten selections of each dialog are kept for the user and offered again: newest
    // first, an equal one moved up, the conditions back in the controls when one is chosen.
    void recentSelections() {
        Program p;
        QVERIFY(p.showDocuments(false));
        TDM1& dm = *p.dataModule;
        p.answers.box = [](const DialogSeam::MessageBoxRequest&) { return int(IDYES); };
        QStringList filters, captions;
        // Twelve selections, two more than are kept, each with its own bounds: the first is 1,25
        // to 1001 and the last 12,25 to 1012. No two are equal, so none is merged with another.
        for (int i = 1; i <= 12; ++i) {
            QVERIFY(p.select([&](QDialog& shown) {
                auto* d = dynamic_cast<TFormFindTran*>(&shown);
                if (!d) {
                    return int(mrCancel);
                }
                // Once is enough: the dialog stays alive between the rounds and keeps its
                // settings, and a second click would turn the accounts on again.
                if (i == 1) {
                    d->CheckBox1->click();
                }
                typeAmount(d->Sum1, QString::number(i) + ",25");
                typeAmount(d->Sum2, QString::number(1000 + i));
                d->BBFilter->click();
                return d->result();
            }));
            filters << dm.Transact->Filter();
            // The part after the first " - " is the description of the conditions, which is also
            // the text offered in the list of recent selections.
            captions << p.caption().section(" - ", 1);
        }
        QStringList offered;
        QString restoredFilter;
        QVariant debet, credit;
        bool creditShown = false;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            for (int i = 0; i < d->RecentBox->count(); ++i) {
                offered << d->RecentBox->itemText(i);
            }
            // The fifth offered is the eighth made.
            typeAmount(d->Sum1, "7");
            // activated is emitted by hand because Qt sends it only for a user's choice. Index 0
            // is the twelfth selection, so index 4 is the eighth, made with 8,25. The 7 typed just
            // before must be overwritten by it.
            emit d->RecentBox->activated(4);
            d->BBFilter->click();
            return d->result();
        }));
        QCOMPARE(p.answers.reports, QStringList());
        QStringList expected;
        // Indices 11 down to 2 are the twelfth to the third selection, ten in all; the first two
        // have dropped out.
        for (int i = 11; i >= 2; --i) {
            expected << captions[i];
        }
        QCOMPARE(offered, expected);
        QCOMPARE(dm.Transact->Filter(), filters[7]);
        TRegistry registry;
        QVERIFY(registry.OpenKeyReadOnly(p.form->FormFindTran->RecentKey()));
        // Selecting the eighth again moved it to the front, so there are still ten entries and no
        // duplicate. Value "1" is the newest, and the twelfth has slipped to "2". Each value
        // starts with the caption, followed by a tab.
        QCOMPARE(registry.GetValueNames().size(), 10);
        QVERIFY(registry.ReadString("1").startsWith(captions[7] + "\t"));
        QVERIFY(registry.ReadString("2").startsWith(captions[11] + "\t"));

        // The one-transaction mode comes back whole in a dialog made anew.
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // The dialog was kept with its accounts off, so this click turns them on, and the
            // one-transaction mode becomes available.
            d->CheckBox1->click();
            d->CBTr->click();
            d->Debet->SetKeyValue(6001);
            d->Credit->SetKeyValue(5101);
            // Replaces the bounds that the restored eighth selection left in the boxes.
            typeAmount(d->Sum1, "0");
            typeAmount(d->Sum2, "0");
            d->BBFilter->click();
            return d->result();
        }));
        const QString oneTransaction = dm.Transact->Filter();
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            // Ends the selection and so frees the dialog; the next one is built from nothing and
            // can know the conditions only from the stored list.
            d->BitBtn2->click();
            return d->result();
        }));
        QVERIFY(!p.form->FormFindTran);
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormFindTran*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // Puts the accounts off on purpose, so that the stored selection has to bring back the
            // switch, the mode and both accounts, not just their values.
            d->CheckBox1->click();
            emit d->RecentBox->activated(0);
            debet = d->Debet->KeyValue();
            credit = d->Credit->KeyValue();
            creditShown = !d->Credit->isHidden() && d->CBTr->isChecked();
            d->BBFilter->click();
            // The filter is already in force when the click returns, before the dialog has closed.
            restoredFilter = dm.Transact->Filter();
            return d->result();
        }));
        QCOMPARE(debet.toInt(), 6001);
        QCOMPARE(credit.toInt(), 5101);
        QVERIFY(creditShown);
        QCOMPARE(restoredFilter, oneTransaction);

        // The documents' dialog keeps its own list.
        QVERIFY(p.showDocuments(true));
        QVariant typeId, toId;
        int documentsOffered = -1;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormDocFilter*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            // Expected to be 0 although the transactions have ten entries by now, as each dialog
            // stores its list under its own key.
            documentsOffered = d->RecentBox->count();
            for (TrBitBtn* clear : {d->rBitBtn4, d->rBitBtn3, d->rBitBtn2, d->rBitBtn1}) {
                clear->click();
            }
            dm.DocType->Locate("NAME", {QStringLiteral("Доверенность")});
            typeId = dm.DocType->FieldByName("DOCTID")->Value();
            d->TypeDoc->SetKeyValue(typeId);
            d->TypeDocClick();
            d->LCTo->setCurrentIndex(1);
            toId = d->LCTo->KeyValue();
            // Four decimals are typed to show that none is lost on the way to the expression or
            // through the stored list.
            typeAmount(d->Sum2, "12345,6789");
            d->BBFilter->click();
            return d->result();
        }));
        QCOMPARE(documentsOffered, 0);
        const QString documents = dm.Document->Filter();
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormDocFilter*>(&shown);
            d->BitBtn2->click();
            return d->result();
        }));
        QVariant typeBack, toBack;
        QVERIFY(p.select([&](QDialog& shown) {
            auto* d = dynamic_cast<TFormDocFilter*>(&shown);
            if (!d) {
                return int(mrCancel);
            }
            for (TrBitBtn* clear : {d->rBitBtn4, d->rBitBtn3, d->rBitBtn2, d->rBitBtn1}) {
                clear->click();
            }
            // The controls were emptied just above, so the type and recipient read next can only
            // have come from the stored entry.
            emit d->RecentBox->activated(0);
            typeBack = d->TypeDoc->KeyValue();
            toBack = d->LCTo->KeyValue();
            d->BBFilter->click();
            return d->result();
        }));
        QCOMPARE(typeBack, typeId);
        QCOMPARE(toBack, toId);
        QCOMPARE(dm.Document->Filter(), documents);
        QVERIFY(documents.contains("AMOUNT<=12345.6789"));
        QCOMPARE(p.answers.reports, QStringList());
    }

    // The same selection under two locales: the same expression, the same records; the period
    // filters too.
    void sameInEveryLocale() {
        QStringList filters;
        QList<int> counts;
        for (const QLocale& locale :
             {QLocale(QLocale::Russian, QLocale::Russia),
              QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
            // Set before the program is built, so that everything from its start on, the standing
            // period filters included, happens under this locale.
            QLocale::setDefault(locale);
            Program p;
            QVERIFY(p.showDocuments(false));
            QCOMPARE(TransactPeriodFilter, QString("TRDATE>='2026-04-01'"));
            QCOMPARE(DocumentPeriodFilter, QString("DOCDATE>='2026-04-01'"));
            QVERIFY(p.select([&](QDialog& shown) {
                auto* d = dynamic_cast<TFormFindTran*>(&shown);
                if (!d) {
                    return int(mrCancel);
                }
                d->SetPeriod(kApril);
                d->CheckBox1->click();
                // Typed the way a user of that locale would: 1000,5 in Russian, 1000.5 in the
                // other two.
                typeAmount(d->Sum1, QString("1000") + locale.decimalPoint() + "5");
                typeAmount(d->Sum2, "50000");
                d->BBFilter->click();
                return d->result();
            }));
            QCOMPARE(p.answers.reports, QStringList());
            filters << p.dataModule->Transact->Filter();
            counts << p.dataModule->Transact->RecordCount();
            QCOMPARE(counts.last(),
                     p.count("TRANSACT",
                             "TRDATE BETWEEN '2026-04-01' AND '2026-04-30' AND AMOUNT BETWEEN "
                             "1000.5 AND 50000"));
        }
        // Dates are in ISO form and amounts have a decimal point and four decimals, with no group
        // separators, whatever was typed. The other two locales must give this text letter for
        // letter.
        QCOMPARE(filters[0],
                 QString("(TRDATE>='2026-04-01')AND(TRDATE<='2026-04-30')AND(AMOUNT>=1000.5000)"
                         "AND(AMOUNT<=50000.0000)"));
        QCOMPARE(filters[1], filters[0]);
        QCOMPARE(filters[2], filters[0]);
        // Equal results would prove little if all three selections were empty.
        QVERIFY(counts[0] > 0);
    }
};

// Supplies main() with an application object. The class is declared in a .cpp file with Q_OBJECT,
// so the output of moc is included after it.
QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
