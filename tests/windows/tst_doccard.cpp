// The document card and the payment-order card on a copy of the demo ledger: the type's number
// proposal and mask, the party groups, lists, proposals and clear buttons, the payment-order
// details and their refusals, viewing; the data module's side: the first transaction of a new
// document, party names.
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "framework/db/DBButtons.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/EditMask.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestLedger.h"
#include "windows/Document.h"
#include "windows/LedgerCards.h"
#include "windows/PayOrder.h"
#include "windows/Tran.h"

namespace {

const QDate kDay(2026, 5, 14);

// Answers the next modal dialogs, in turn, with the bodies given, each on a card of its class
// shown offscreen; a card's result is the answer.
class Cards {
public:
    template <class Card>
    Cards& Then(std::function<void(Card&)> body) {
        bodies_.append([body](QDialog& dialog) {
            auto* card = dynamic_cast<Card*>(&dialog);
            if (!card) {
                qFatal("another dialog was opened: %s", qPrintable(dialog.objectName()));
            }
            body(*card);
        });
        return *this;
    }
    void Install() {
        DialogSeam::SetModalResponder([this](QDialog& dialog) {
            if (bodies_.isEmpty()) {
                qFatal("an unexpected dialog: %s", qPrintable(dialog.objectName()));
            }
            const auto body = bodies_.takeFirst();
            ++shown;
            dialog.show();
            // Typing and leaving a box need the card to be the active window.
            if (!QTest::qWaitForWindowActive(&dialog)) {
                qFatal("the card did not become active");
            }
            body(dialog);
            dialog.hide();
            return dialog.result();
        });
    }
    int shown = 0;

private:
    QList<std::function<void(QDialog&)>> bodies_;
};

void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

void Choose(TDBLookupCombo* list, const QString& text) {
    const int index = list->findText(text);
    if (index < 0) {
        qFatal("no entry «%s»", qPrintable(text));
    }
    list->setCurrentIndex(index);
}

}  // namespace

class TestDocCard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TDM1> dm_;
    QString path_;

    TDM1* openDemo(const QString& setup = QString()) {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = DemoData::Copy(*dir_);
        if (!setup.isEmpty()) {
            LedgerConnection db = TestLedger::Open(path_);
            const QString error = TestLedger::Exec(db, setup);
            TestLedger::Close(db);
            if (!error.isEmpty()) {
                qFatal("%s", qPrintable(error));
            }
        }
        dm_ = std::make_unique<TDM1>();
        dm_->Vesk->SetAliasName(QString());
        dm_->Vesk->SetParams({"SERVER NAME=" + path_});
        dm_->Vesk->Open("SYSDBA", "");
        dm_->OpenLedgerDataSets();
        dm_->SetAccountColumns();
        CurrentDate = kDay;
        return dm_.get();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) {
        TQuery query;
        query.SetDatabase(dm_->Vesk);
        // "?" marks the values in order; the query names them.
        QString named = sql;
        for (int i = 0; i < params.size(); ++i) {
            named.replace(named.indexOf(u'?'), 1, ":P" + QString::number(i));
        }
        query.SetSQL(named);
        for (int i = 0; i < params.size(); ++i) {
            query.ParamByName("P" + QString::number(i)).SetValue(params[i]);
        }
        query.Open();
        return query.Fields().first()->Value();
    }
    int typeId(const QString& name) {
        return scalar("SELECT DOCTID FROM DOCTYPE WHERE NAME = '" + name + "'").toInt();
    }
    // A new document of the type, its card answered by `cards`.
    void insertDocument(const QString& type, Cards& cards) {
        QVERIFY(dm_->DocType->Locate("NAME", {type}));
        cards.Install();
        dm_->Document->Insert();
    }
    // An existing document of the type opened for editing.
    void editDocument(const QString& type, Cards& cards) {
        const int doc =
            scalar("SELECT MAX(DOCID) FROM DOCUMENT WHERE TYPE = " + QString::number(typeId(type)))
                .toInt();
        QVERIFY(dm_->Document->Locate("DOCID", {doc}));
        cards.Install();
        dm_->Document->Edit();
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

    // The type decides the number: the last number + 1 without a mask (41 gives 42), no
    // proposal with a mask, whose places the box then keeps to.
    void numberFollowsType_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("inputMask");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString act = "' WHERE NAME = 'Акт об оказании услуг'";
        QTest::newRow("last 41")
            << "UPDATE DOCTYPE SET LASTNUMBER = 41 WHERE NAME = 'Выписка банка'"
            << "Выписка банка"
            << "42"
            << "42"
            << ""
            << ""
            << "42";
        QTest::newRow("none given yet") << ""
                                        << "Доверенность"
                                        << ""
                                        << ""
                                        << ""
                                        << "7"
                                        << "7";
        QTest::newRow("digits only") << ""
                                     << "Счет-фактура"
                                     << ""
                                     << ""
                                     << "000000;_"
                                     << "12ф3"
                                     << "123";
        QTest::newRow("literals kept")
            << "UPDATE DOCTYPE SET NUMBERMASK = 'LL-0000;1;_" + act << "Акт об оказании услуг"
            << ""
            << "-"
            << "AA-9999;_"
            << "ab1234"
            << "ab-1234";
        QTest::newRow("literals dropped, upper case")
            << "UPDATE DOCTYPE SET LASTNUMBER = 5, NUMBERMASK = '>LL-0000;0;_" + act
            << "Акт об оказании услуг"
            << ""
            << "-"
            << ">AA-9999;_"
            << "ab1234"
            << "AB1234";
    }
    void numberFollowsType() {
        QFETCH(QString, setup);
        QFETCH(QString, type);
        QFETCH(QString, proposed);
        QFETCH(QString, shown);
        QFETCH(QString, inputMask);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TDM1* dm = openDemo(setup);
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            QCOMPARE(card.windowTitle(), QString("Документ - Новый"));
            QCOMPARE(card.NumberDoc->inputMask(), inputMask);
            QCOMPARE(dm->Document->FieldByName("NUMBER")->AsString(), proposed);
            QCOMPARE(card.NumberDoc->text(), shown);
            if (!typed.isEmpty()) {
                card.NumberDoc->setFocus();
                card.NumberDoc->selectAll();
                TypeText(card.NumberDoc, typed);
                Press(card.NumberDoc, Qt::Key_Return);
                QCOMPARE(dm->Document->FieldByName("NUMBER")->AsString(), stored);
            }
            card.reject();
        });
        insertDocument(type, cards);
        QCOMPARE(cards.shown, 1);
        QCOMPARE(log.errors, QStringList());
        QCOMPARE(dm->Document->State(), TDataSetState::dsBrowse);
        // The mask belongs to the card.
        QCOMPARE(dm->Document->FieldByName("NUMBER")->EditMask(), QString());
    }

    // A number short of the mask's required places is refused in Russian and stays in the
    // card; completed, it is saved as typed, and the new document's first transaction starts
    // on it.
    void maskRefusesNumberAndSaveStartsTransaction() {
        TDM1* dm =
            openDemo("UPDATE DOCTYPE SET NUMBERMASK = '000-000;1;_' WHERE NAME = 'Выписка банка'");
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            card.NumberDoc->setFocus();
            TypeText(card.NumberDoc, "12");
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(log.errors.size(), 1);
            QCOMPARE(log.errors[0],
                     QString("Номер «12-» не соответствует шаблону номеров «000-000» этого вида "
                             "документа."));
            QCOMPARE(dm->Document->State(), TDataSetState::dsInsert);
            QCOMPARE(card.NumberDoc->text(), QString("12-"));
            card.NumberDoc->setFocus();
            card.NumberDoc->selectAll();
            TypeText(card.NumberDoc, "123456");
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(card.result(), int(mrOk));
        });
        // The first transaction of the new document is then entered in its card.
        TDataSetState firstState = TDataSetState::dsInactive;
        QVariant firstDocument;
        QDate firstDate;
        cards.Then<TFormTran>([&](TFormTran& card) {
            firstState = dm->QTran->State();
            firstDocument = dm->QTran->FieldByName("DOCUMENT")->Value();
            firstDate = dm->QTran->FieldByName("TRDATE")->AsDateTime().date();
            card.BitBtn3->click();
        });
        insertDocument("Выписка банка", cards);
        QCOMPARE(cards.shown, 2);
        QCOMPARE(log.errors.size(), 1);
        QCOMPARE(dm->Document->State(), TDataSetState::dsBrowse);
        const QVariant doc = dm->Document->FieldByName("DOCID")->Value();
        QCOMPARE(scalar("SELECT NUMBER FROM DOCUMENT WHERE DOCID = ?", {doc}).toString(),
                 QString("123-456"));
        QCOMPARE(scalar("SELECT DOCDATE FROM DOCUMENT WHERE DOCID = ?", {doc}).toDate(), kDay);
        QCOMPARE(firstState, TDataSetState::dsInsert);
        QCOMPARE(firstDocument, doc);
        QCOMPARE(firstDate, kDay);
        // Cancel in the transaction's card drops the empty transaction.
        QCOMPARE(dm->QTran->State(), TDataSetState::dsBrowse);
        QCOMPARE(scalar("SELECT COUNT(*) FROM TRANSACT WHERE DOCUMENT = ?", {doc}).toInt(), 0);
    }

    // An existing document whose number predates its type's mask is saved with it; a new
    // number is held to the mask.
    void maskHoldsOnlyChangedNumbers() {
        TDM1* dm =
            openDemo("UPDATE DOCTYPE SET NUMBERMASK = '000-000;1;_' WHERE NAME = 'Выписка банка'");
        ScreenLog log;
        Cards cards;
        QString number;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            number = dm->Document->FieldByName("NUMBER")->AsString();
            QVERIFY(!EditMask::Fits("000-000;1;_", number));
            TypeText(card.Descript, "Уточнено");
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(card.result(), int(mrOk));
        });
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            card.NumberDoc->setFocus();
            card.NumberDoc->selectAll();
            TypeText(card.NumberDoc, "77");
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(dm->Document->State(), TDataSetState::dsEdit);
            card.reject();
        });
        log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
        editDocument("Выписка банка", cards);
        QCOMPARE(log.errors, QStringList());
        const QVariant doc = dm->Document->FieldByName("DOCID")->Value();
        QCOMPARE(scalar("SELECT NUMBER FROM DOCUMENT WHERE DOCID = ?", {doc}).toString(), number);
        QVERIFY(scalar("SELECT DESCRIPT FROM DOCUMENT WHERE DOCID = ?", {doc})
                    .toString()
                    .contains("Уточнено"));
        editDocument("Выписка банка", cards);
        QCOMPARE(cards.shown, 2);
        QCOMPARE(log.errors.size(), 1);
        QVERIFY2(log.errors[0].startsWith("Номер «77-» не соответствует"),
                 qPrintable(log.errors[0]));
    }

    // A save the server refuses leaves the untouched proposal in the card, still to be left to
    // the server, and the number still required.
    void refusedSaveKeepsTheProposal() {
        TDM1* dm = openDemo("UPDATE DOCTYPE SET LASTNUMBER = 41 WHERE NAME = 'Выписка банка'");
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            TField* number = dm->Document->FieldByName("NUMBER");
            QCOMPARE(dm->ProposedDocumentNumber(), QString("42"));
            // Outside the dates the ledger keeps: refused by the server.
            dm->Document->FieldByName("DOCDATE")->SetValue(QDate(1700, 1, 1));
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors[0].contains("CK_DOCUMENT_DATE"), qPrintable(log.errors[0]));
            QCOMPARE(dm->Document->State(), TDataSetState::dsInsert);
            QCOMPARE(number->AsString(), QString("42"));
            QCOMPARE(card.NumberDoc->text(), QString("42"));
            QVERIFY(number->Required());
            // Emptied by hand, the number is refused as any required field.
            number->Clear();
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(log.errors.size(), 2);
            QCOMPARE(log.errors[1], QString("Поле «Номер» должно иметь значение."));
            card.reject();
        });
        log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
        insertDocument("Выписка банка", cards);
        QCOMPARE(cards.shown, 1);
        QCOMPARE(dm->Document->State(), TDataSetState::dsBrowse);
        QVERIFY(dm->Document->FieldByName("NUMBER")->Required());
    }

    // Numbers given by the server: two new documents of a type whose last number is 41, the
    // proposal untouched, get 42 and 43, shown after the save; a number typed over the
    // proposal is kept as typed and, being a whole number beyond the last one, moves it up.
    // The proposal typed again is the proposal: when a colleague numbered documents of the
    // type meanwhile, the document gets the next number after theirs.
    void serverNumbersUntouchedProposals() {
        TDM1* dm = openDemo("UPDATE DOCTYPE SET LASTNUMBER = 41 WHERE NAME = 'Выписка банка'");
        ScreenLog log;
        const int type = typeId("Выписка банка");
        auto saveNew = [&](const QString& typed, const QString& meanwhile = QString()) {
            const QVariant before = scalar("SELECT MAX(DOCID) FROM DOCUMENT");
            Cards cards;
            cards.Then<TFormDocument>([&](TFormDocument& card) {
                if (!typed.isEmpty()) {
                    card.NumberDoc->setFocus();
                    card.NumberDoc->selectAll();
                    TypeText(card.NumberDoc, typed);
                }
                if (!meanwhile.isEmpty()) {
                    LedgerConnection colleague = TestLedger::Open(path_);
                    const QString error = TestLedger::Exec(colleague, meanwhile);
                    TestLedger::Close(colleague);
                    QCOMPARE(error, QString());
                }
                Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
            });
            cards.Then<TFormTran>([](TFormTran& card) { card.BitBtn3->click(); });
            insertDocument("Выписка банка", cards);
            const QVariant doc = scalar("SELECT MAX(DOCID) FROM DOCUMENT");
            if (!log.errors.isEmpty() || doc == before) {
                return "не сохранен: " + log.errors.join(' ');
            }
            const QString shown = dm->Document->FieldByName("NUMBER")->AsString();
            const QString stored =
                scalar("SELECT NUMBER FROM DOCUMENT WHERE DOCID = ?", {doc}).toString();
            return shown == stored ? stored : shown + " ≠ " + stored;
        };
        const auto last = [&] {
            return scalar("SELECT LASTNUMBER FROM DOCTYPE WHERE DOCTID = ?", {type}).toInt();
        };
        QCOMPARE(saveNew(QString()), QString("42"));
        QCOMPARE(saveNew(QString()), QString("43"));
        QCOMPARE(last(), 43);
        // The card proposes from the type as the server left it.
        QCOMPARE(dm->DocType->FieldByName("LASTNUMBER")->AsInteger(), 43);
        QCOMPARE(saveNew("50"), QString("50"));
        QCOMPARE(last(), 50);
        QCOMPARE(saveNew("Б/н"), QString("Б/н"));
        QCOMPARE(last(), 50);
        QCOMPARE(saveNew("51"), QString("51"));
        QCOMPARE(last(), 51);
        const QString colleague =
            "UPDATE DOCTYPE SET LASTNUMBER = 60 WHERE DOCTID = " + QString::number(type);
        QCOMPARE(saveNew("52", colleague), QString("61"));
        QCOMPARE(last(), 61);
        QCOMPARE(log.errors, QStringList());
    }

    // The groups of the parties the type has, in their order; switching an existing document
    // to a type with fewer parties clears the others.
    void partyGroups_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("recipient only") << "Доверенность" << QList<bool>{false, false, true};
        QTest::newRow("payer and recipient")
            << "Платежное поручение" << QList<bool>{true, false, true};
        QTest::newRow("all three") << "Приходный кассовый ордер" << QList<bool>{true, true, true};
        QTest::newRow("none") << "Бухгалтерская справка" << QList<bool>{false, false, false};
    }
    void partyGroups() {
        QFETCH(QString, type);
        QFETCH(QList<bool>, shown);
        openDemo();
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            QGroupBox* groups[3] = {card.GroupBox3, card.GroupBox4, card.GroupBox5};
            int top = -1;
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(groups[i]->isVisible(), shown[i]);
                if (shown[i]) {
                    QVERIFY(groups[i]->y() > top);
                    top = groups[i]->y();
                }
            }
            // The purpose comes after the last group shown, inside the card.
            QVERIFY(card.Panel2->y() > top + 40);
            QVERIFY(card.Panel2->geometry().bottom() < card.GroupBox1->height());
            card.reject();
        });
        insertDocument(type, cards);
        QCOMPARE(log.errors, QStringList());
    }
    void switchingTypeClearsHiddenParties() {
        TDM1* dm = openDemo(
            "UPDATE DOCUMENT SET THROUGHOBJ = (SELECT MIN(OBJID) FROM OBJECTS WHERE OBJTYPE = "
            "'M'), FROMOBJ = (SELECT MIN(OBJID) FROM OBJECTS WHERE OBJTYPE = 'C') WHERE TYPE = "
            "(SELECT DOCTID FROM DOCTYPE WHERE NAME = 'Приходный кассовый ордер')");
        ScreenLog log;
        Cards cards;
        QVariant to;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            QVERIFY(!dm->Document->FieldByName("FROMOBJ")->IsNull());
            QVERIFY(!dm->Document->FieldByName("THROUGHOBJ")->IsNull());
            to = dm->Document->FieldByName("TOOBJ")->Value();
            QVERIFY(card.GroupBox4->isVisible());
            Choose(card.TypeDoc, "Доверенность");
            QVERIFY(!card.GroupBox3->isVisible());
            QVERIFY(!card.GroupBox4->isVisible());
            QVERIFY(card.GroupBox5->isVisible());
            QVERIFY(dm->Document->FieldByName("FROMOBJ")->IsNull());
            QVERIFY(dm->Document->FieldByName("THROUGHOBJ")->IsNull());
            // An existing document keeps its number and its recipient.
            QCOMPARE(dm->Document->FieldByName("TOOBJ")->Value(), to);
            card.reject();
        });
        log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
        editDocument("Приходный кассовый ордер", cards);
        QCOMPARE(log.errors, QStringList());
    }

    // The ledger's own organisation as payer: proposed, the only entry of its list, never
    // cleared; a necessary party gets its list's first entry and keeps its clear button off;
    // an optional one can be cleared once it holds a value.
    void partyProposalsAndClearButtons() {
        TDM1* dm = openDemo();
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            QCOMPARE(dm->Document->FieldByName("FROMOBJ")->Value(), OwnerObject);
            QCOMPARE(card.DSFrom->DataSet()->RecordCount(), 1);
            QCOMPARE(card.LCFrom->count(), 1);
            QCOMPARE(card.LCFrom->currentText(),
                     dm->Objects->Lookup("OBJID", {OwnerObject}, "NAME").toString());
            QVERIFY(!card.DBNULLButton1->isEnabled());
            // The recipient (companies, necessary): the first company by name.
            TDataSet* companies = card.DSTo->DataSet();
            QVERIFY(companies->RecordCount() > 1);
            companies->First();
            QCOMPARE(dm->Document->FieldByName("TOOBJ")->Value(),
                     companies->FieldByName("OBJID")->Value());
            QCOMPARE(card.LCTo->currentText(), companies->FieldByName("NAME")->AsString());
            QVERIFY(!card.DBNULLButton3->isEnabled());
            QCOMPARE(card.DBNULLButton1->Hint(), QString("Очистить|Очистить поле"));
            card.reject();
        });
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            // Выписка банка: the payer among companies, optional; the recipient the owner.
            QVERIFY(dm->Document->FieldByName("FROMOBJ")->IsNull());
            QVERIFY(!card.DBNULLButton1->isEnabled());
            card.LCFrom->setCurrentIndex(1);
            QVERIFY(!dm->Document->FieldByName("FROMOBJ")->IsNull());
            QVERIFY(card.DBNULLButton1->isEnabled());
            card.DBNULLButton1->click();
            QVERIFY(dm->Document->FieldByName("FROMOBJ")->IsNull());
            QCOMPARE(dm->Document->FieldByName("TOOBJ")->Value(), OwnerObject);
            QVERIFY(!card.DBNULLButton3->isEnabled());
            card.reject();
        });
        log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
        insertDocument("Платежное поручение", cards);
        insertDocument("Выписка банка", cards);
        QCOMPARE(cards.shown, 2);
        QCOMPARE(log.errors, QStringList());
    }

    // The party lists are the data module's, set up once: a second card of the same type
    // reads none again, and a slot with the values of an earlier one shares its list.
    void partyListsAreShared() {
        TDM1* dm = openDemo(
            "UPDATE DOCTYPE SET TOENABLED = '1', TOCOMP = '1', TOOWNER = '0', TONECESSARY = '0' "
            "WHERE NAME = 'Выписка банка'");
        ScreenLog log;
        int openings = 0;
        std::vector<TObservation> watches;
        for (TDataSet* list :
             std::initializer_list<TDataSet*>{dm->FromObject, dm->ThroughObject, dm->ToObject}) {
            watches.push_back(
                list->Observe(TDataSetEvent::AfterOpen, [&](TDataSet&) { ++openings; }));
        }
        Cards cards;
        for (int i = 0; i < 2; ++i) {
            cards.Then<TFormDocument>([&](TFormDocument& card) {
                // Payer and recipient both among companies: one list.
                QCOMPARE(card.DSFrom->DataSet(), static_cast<TDataSet*>(dm->FromObject));
                QCOMPARE(card.DSTo->DataSet(), static_cast<TDataSet*>(dm->FromObject));
                card.reject();
            });
        }
        log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
        insertDocument("Выписка банка", cards);
        QCOMPARE(openings, 1);
        insertDocument("Выписка банка", cards);
        QCOMPARE(openings, 1);
        QCOMPARE(cards.shown, 2);
        QVERIFY(!dm->ToObject->Active());
        QCOMPARE(log.errors, QStringList());
    }

    // Viewing shows the party names from the list of all parties, whatever the type selects.
    void viewingShowsFullList() {
        TDM1* dm = openDemo();
        ScreenLog log;
        const int doc = scalar("SELECT MAX(DOCID) FROM DOCUMENT WHERE TYPE = " +
                               QString::number(typeId("Платежное поручение")))
                            .toInt();
        QVERIFY(dm->Document->Locate("DOCID", {doc}));
        const QString payee = dm->Document->FieldByName("TOOBJ")->DisplayText();
        QVERIFY(!payee.isEmpty());
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            QCOMPARE(card.windowTitle(), QString("Документ [Просмотр]"));
            for (TDataSource* source : {card.DSFrom, card.DSThrough, card.DSTo}) {
                QCOMPARE(source->DataSet(), static_cast<TDataSet*>(dm->Objects));
            }
            QCOMPARE(card.LCTo->currentText(), payee);
            QVERIFY(!card.Addition->isEnabled());
            Press(&card, Qt::Key_Escape);
        });
        cards.Install();
        dm->DocumentAfterEdit(*dm->Document);
        QCOMPARE(cards.shown, 1);
        QCOMPARE(log.errors, QStringList());
    }

    // A party that is not among all parties has no name; others show theirs.
    void unknownPartyHasNoName() {
        TDM1* dm = openDemo();
        dm->Document->First();
        while (dm->Document->FieldByName("TOOBJ")->IsNull()) {
            dm->Document->Next();
        }
        TField* to = dm->Document->FieldByName("TOOBJ");
        const QString name = dm->Objects->Lookup("OBJID", {to->Value()}, "NAME").toString();
        QVERIFY(!name.isEmpty());
        QCOMPARE(to->DisplayText(), name);
        TFilterScope hidden(dm->Objects);
        hidden.Change("OBJID <> " + to->AsString());
        QCOMPARE(to->DisplayText(), QString());
        QCOMPARE(to->Text(), QString());
    }

    // The details button: only for a type with payment-order details, and not while the
    // document is new.
    void additionEnabled_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("payment order, editing") << "Платежное поручение" << false << true;
        QTest::newRow("payment order, new") << "Платежное поручение" << true << false;
        QTest::newRow("other type, editing") << "Выписка банка" << false << false;
    }
    void additionEnabled() {
        QFETCH(QString, type);
        QFETCH(bool, inserting);
        QFETCH(bool, enabled);
        openDemo();
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            QCOMPARE(card.Addition->isEnabled(), enabled);
            QCOMPARE(card.Addition->text(), QString("&Дополнительно..."));
            card.reject();
        });
        log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
        if (inserting) {
            insertDocument(type, cards);
        } else {
            editDocument(type, cards);
        }
        QCOMPARE(cards.shown, 1);
        QCOMPARE(log.errors, QStringList());
    }

    // Saving a new payment order asks for its details at once: the bank accounts of the payer
    // and the recipient at the document's date, the payment kinds. A priority the server
    // refuses keeps the details' card open; a priority outside 1..100 is refused at once.
    void newPaymentOrderAsksForDetails() {
        TDM1* dm = openDemo();
        ScreenLog log;
        // A recipient with a bank account.
        const QVariant payee = scalar(
            "SELECT MIN(B.OBJID) FROM BANKACC B JOIN OBJECTS O ON O.OBJID = B.OBJID WHERE "
            "O.OBJTYPE = 'C' AND B.OBJID <> ?",
            {OwnerObject});
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            dm->Document->FieldByName("TOOBJ")->SetValue(payee);
            dm->Document->FieldByName("NUMBER")->SetAsString("П-1");
            Press(card.NumberDoc, Qt::Key_Return, Qt::ControlModifier);
        });
        cards.Then<TFormPayOrderData>([&](TFormPayOrderData& card) {
            QCOMPARE(card.windowTitle(), QString("Платежное поручение - Новое"));
            QCOMPARE(dm->PayOrder->State(), TDataSetState::dsInsert);
            QCOMPARE(dm->PayOrder->FieldByName("DOCID")->Value(),
                     dm->Document->FieldByName("DOCID")->Value());
            QCOMPARE(card.FromBankAcc->count(), dm->FromBankAcc->RecordCount());
            QVERIFY(card.FromBankAcc->count() >= 1);
            QVERIFY(card.ToBankAcc->count() >= 1);
            QCOMPARE(card.FromBankAcc->DropDownWidth(), 400);
            QCOMPARE(card.TypePay->count(), 3);
            card.FromBankAcc->setCurrentIndex(0);
            card.ToBankAcc->setCurrentIndex(0);
            card.TypePay->setCurrentIndex(0);
            dm->PayOrder->FieldByName("TYPEOPER")->SetAsInteger(1);
            QCOMPARE(card.TypeOper->text(), QString("01"));
            // Outside the card's range: refused before anything is sent.
            card.QueuePay->setFocus();
            card.QueuePay->selectAll();
            TypeText(card.QueuePay, "150");
            card.TypeOper->setFocus();
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors[0].contains("вне допустимого диапазона"),
                     qPrintable(log.errors[0]));
            card.QueuePay->selectAll();
            TypeText(card.QueuePay, "7");
            Press(card.QueuePay, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(log.errors.size(), 2);
            // The server's refusal (the message file words it for the user).
            QVERIFY2(log.errors[1].contains("CK_PAYORDER_QUEUE"), qPrintable(log.errors[1]));
            QCOMPARE(dm->PayOrder->State(), TDataSetState::dsInsert);
            card.QueuePay->setFocus();
            card.QueuePay->selectAll();
            TypeText(card.QueuePay, "5");
            Press(card.QueuePay, Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(card.result(), int(mrOk));
        });
        cards.Then<TFormTran>([](TFormTran& card) { card.BitBtn3->click(); });
        insertDocument("Платежное поручение", cards);
        QCOMPARE(cards.shown, 3);
        QCOMPARE(log.errors.size(), 2);
        const QVariant doc = dm->Document->FieldByName("DOCID")->Value();
        QCOMPARE(scalar("SELECT QUEUEPAY FROM PAYORDER WHERE DOCID = ?", {doc}).toInt(), 5);
        QCOMPARE(scalar("SELECT TYPEOPER FROM PAYORDER WHERE DOCID = ?", {doc}).toInt(), 1);
        // Everything the details used is closed again.
        for (TDataSet* ds : std::initializer_list<TDataSet*>{dm->PayOrder, dm->FromBankAcc,
                                                             dm->ListBankAccs, dm->TypeBankPay}) {
            QVERIFY2(!ds->Active(), qPrintable(ds->Name()));
        }
        QVERIFY(!dm->PayOrder->MasterSource());
    }

    // Cancel in the details' card drops them; the document stays saved. Editing the document
    // later brings the details' card with an empty payment order to fill.
    void cancelledDetailsLeaveTheDocument() {
        TDM1* dm = openDemo();
        ScreenLog log;
        Cards cards;
        cards.Then<TFormDocument>([&](TFormDocument& card) {
            dm->Document->FieldByName("NUMBER")->SetAsString("П-2");
            card.BitBtn1->click();
        });
        cards.Then<TFormPayOrderData>([&](TFormPayOrderData& card) {
            card.FromBankAcc->setCurrentIndex(0);
            log.answer = [](const DialogSeam::MessageBoxRequest&) { return int(IDOK); };
            card.BitBtn2->click();
            QCOMPARE(card.result(), int(mrCancel));
        });
        cards.Then<TFormTran>([](TFormTran& card) { card.BitBtn3->click(); });
        insertDocument("Платежное поручение", cards);
        QCOMPARE(cards.shown, 3);
        QCOMPARE(log.errors, QStringList());
        const QVariant doc = dm->Document->FieldByName("DOCID")->Value();
        QCOMPARE(scalar("SELECT NUMBER FROM DOCUMENT WHERE DOCID = ?", {doc}).toString(),
                 QString("П-2"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM PAYORDER WHERE DOCID = ?", {doc}).toInt(), 0);

        Cards again;
        again.Then<TFormDocument>([&](TFormDocument& card) {
            QVERIFY(card.Addition->isEnabled());
            card.Addition->click();
            card.reject();
        });
        again.Then<TFormPayOrderData>([&](TFormPayOrderData& card) {
            QCOMPARE(dm->PayOrder->State(), TDataSetState::dsInsert);
            card.reject();
        });
        again.Install();
        dm->Document->Edit();
        QCOMPARE(again.shown, 2);
        QCOMPARE(log.errors, QStringList());
    }
};

QTEST_MAIN(TestDocCard)
#include "tst_doccard.moc"
