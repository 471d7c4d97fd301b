// Data-aware buttons on the demo ledger's transactions: the debit switch of the transaction
// card cycling the balance-change code, the sign switch, the clear button, and the picture and
// speed buttons that carry an action kind of their own.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "framework/db/DBButtons.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/resources/ImageList.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestData.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

class TestDBButtons : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoCopy> demo_;
    Database* db_ = nullptr;
    std::unique_ptr<TTable> transact_;
    std::unique_ptr<TDataSource> source_;
    int firstTransaction_ = 0;

    // The transaction card's debit switch.
    static void debitSwitch(TDBSwitchButton& button) {
        button.SetValues({"NULL", "A", "P"});
        button.SetCaptions({" ", "Увеличение ДЕБЕТового", "Уменьшение КРЕДИТового"});
        button.SetNULLisZero(true);
        button.SetDataField("DBBALTYPE");
    }
    // A new transaction of the first document, ready to post but for its codes.
    void insertTransaction() {
        const QVariant document = Scalar(*db_, "SELECT MIN(DOCID) FROM DOCUMENT");
        transact_->Insert();
        transact_->FieldByName("TRDATE")->SetAsString("15.05.2026");
        transact_->FieldByName("DEBET")->SetValue(5000);
        transact_->FieldByName("CREDIT")->SetValue(5101);
        transact_->FieldByName("AMOUNT")->SetAsString("100");
        transact_->FieldByName("DOCUMENT")->SetValue(document);
    }
    QString stored(const QString& column, int trid) {
        return Scalar(
                   *db_,
                   QStringLiteral("SELECT %1 FROM TRANSACT WHERE TRID = %2").arg(column).arg(trid))
            .toString();
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DemoData::LoadPictures();
        DemoData::Ledger();
    }

    void init() {
        demo_ = std::make_unique<DemoCopy>();
        db_ = demo_->db();
        transact_ = std::make_unique<TTable>();
        transact_->SetName("Transact");
        transact_->SetDatabase(db_);
        transact_->SetTableName("TRANSACT");
        transact_->SetIndexFieldNames("TRID");
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(transact_.get());
        transact_->Open();
        firstTransaction_ = transact_->FieldByName("TRID")->AsInteger();
    }

    void cleanup() {
        source_.reset();
        transact_.reset();
        db_ = nullptr;
        demo_.reset();
    }

    // A new transaction's empty code shows position 0 with the blank caption; clicks go A, P,
    // A, P and never back to empty; the field takes the code when the record is saved.
    void debitSwitchCycles() {
        TDBSwitchButton button;
        button.SetDataSource(source_.get());
        debitSwitch(button);
        QCOMPARE(button.Position(), 1);  // the stored record: the server gave it "A"
        QCOMPARE(button.text(), QString("Увеличение ДЕБЕТового"));
        insertTransaction();
        QCOMPARE(button.Position(), 0);
        QCOMPARE(button.text(), QString(" "));
        QStringList captions;
        for (int i = 0; i < 4; ++i) {
            button.click();
            captions << button.text();
            QVERIFY(transact_->FieldByName("DBBALTYPE")->IsNull());  // written on saving
        }
        QCOMPARE(captions, (QStringList{"Увеличение ДЕБЕТового", "Уменьшение КРЕДИТового",
                                        "Увеличение ДЕБЕТового", "Уменьшение КРЕДИТового"}));
        transact_->Post();
        const int trid = transact_->FieldByName("TRID")->AsInteger();
        QCOMPARE(stored("DBBALTYPE", trid), QString("P"));
        QCOMPARE(transact_->FieldByName("DBBALTYPE")->AsString(), QString("P"));
        QCOMPARE(button.Position(), 2);
        // Saved at position 0 the field is cleared: the server then fills the code itself.
        insertTransaction();
        transact_->Post();
        QCOMPARE(stored("DBBALTYPE", transact_->FieldByName("TRID")->AsInteger()), QString("A"));
    }

    // Leaving the button writes the pending change; Esc shows the field's value again;
    // Backspace and Space start editing.
    void switchKeysAndLeaving() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new TDBSwitchButton(&window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(button);
        layout->addWidget(other);
        button->SetDataSource(source_.get());
        debitSwitch(*button);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Backspace);
        QCOMPARE(transact_->State(), TDataSetState::dsEdit);
        button->click();
        QCOMPARE(button->Position(), 2);
        QTest::keyClick(button, Qt::Key_Escape);
        QCOMPARE(button->Position(), 1);
        QCOMPARE(transact_->FieldByName("DBBALTYPE")->AsString(), QString("A"));
        button->click();
        other->setFocus();
        QCOMPARE(transact_->FieldByName("DBBALTYPE")->AsString(), QString("P"));
        transact_->Cancel();
        QCOMPARE(button->Position(), 1);
        // Space too puts the record into editing (and, being a click, moves on).
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(transact_->State(), TDataSetState::dsEdit);
        QCOMPARE(button->Position(), 2);
        transact_->Cancel();
    }

    // A field value that no entry lists shows position 0; an entry may list several values.
    void switchPositions_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("position");
        QTest::newRow("listed") << QStringList{"NULL", "A", "P"} << "P" << 2;
        QTest::newRow("not listed") << QStringList{"NULL", "P"} << "A" << 0;
        QTest::newRow("one of several") << QStringList{"NULL", "X;a"} << "A" << 1;
        QTest::newRow("empty field") << QStringList{"NULL", "A", "P"} << "" << 0;
    }

    void switchPositions() {
        QFETCH(QStringList, values);
        QFETCH(QString, code);
        QFETCH(int, position);
        TDBSwitchButton button;
        button.SetDataSource(source_.get());
        button.SetValues(values);
        button.SetCaptions({"пусто", "первое", "второе"});
        button.SetDataField("DBBALTYPE");
        transact_->Edit();
        transact_->FieldByName("DBBALTYPE")->SetAsString(code);
        QCOMPARE(button.Position(), position);
        QCOMPARE(button.text(), QStringList({"пусто", "первое", "второе"})[position]);
        QCOMPARE(button.DataLink()->FieldName(), QString("DBBALTYPE"));
    }

    // The sign switch: no empty position, so it cycles through all three, with the image of
    // each position.
    void signSwitchCyclesThroughAll() {
        ImageList signs(12, 12);
        QVERIFY(AddResourceImages(MainInstance(), "SIGN_SIGNAL", rkBitmap, &signs));
        TDBSwitchButton button;
        button.SetDataSource(source_.get());
        button.SetValues({"-1", "0", "1"});
        button.SetNULLisZero(false);
        button.SetGlyphs(&signs);
        button.SetDataField("FACTOR");
        const int factor = transact_->FieldByName("FACTOR")->AsInteger();
        QCOMPARE(button.Position(), factor + 1);
        QList<int> positions;
        for (int i = 0; i < 3; ++i) {
            button.click();
            positions << button.Position();
            QCOMPARE(
                button.icon().pixmap(12, 12).toImage().convertToFormat(QImage::Format_ARGB32),
                signs.pixmap(button.Position()).toImage().convertToFormat(QImage::Format_ARGB32));
        }
        QCOMPARE(positions, (QList<int>{(factor + 2) % 3, (factor + 3) % 3, (factor + 4) % 3}));
        transact_->Post();
        QCOMPARE(stored("FACTOR", firstTransaction_).toInt(), factor);  // full circle
        button.click();
        transact_->Post();
        QCOMPARE(stored("FACTOR", firstTransaction_).toInt(), (factor + 2) % 3 - 1);
    }

    // A read-only switch, or one whose record cannot be edited, changes nothing on a click.
    void switchThatCannotEdit() {
        TDBSwitchButton button;
        button.SetDataSource(source_.get());
        debitSwitch(button);
        int clicks = 0;
        button.OnClick = [&] { ++clicks; };
        button.SetReadOnly(true);
        button.click();
        QCOMPARE(button.Position(), 1);
        QCOMPARE(transact_->State(), TDataSetState::dsBrowse);
        button.SetReadOnly(false);
        source_->SetAutoEdit(false);
        button.click();
        QCOMPARE(button.Position(), 1);
        QCOMPARE(transact_->State(), TDataSetState::dsBrowse);
        QCOMPARE(clicks, 0);
        transact_->Edit();
        button.click();
        QCOMPARE(button.Position(), 2);
        QCOMPARE(clicks, 1);
        transact_->Cancel();
    }

    // The clear button: disabled while browsing and while its field is empty; a click clears
    // the field.
    void nullButton() {
        TDBNULLSpeedButton button;
        QCOMPARE(button.KindAction(), tbaNULL);
        QCOMPARE(button.size(), QSize(21, 21));
        QVERIFY(button.text().isEmpty());
        QCOMPARE(button.GlyphResource(), QString("NULL_BTN"));
        QVERIFY(!button.Glyph().isNull());
        QCOMPARE(button.Hint(), QString("Очистить поле"));
        QVERIFY(!button.isEnabled());
        button.SetDataSource(source_.get());
        button.SetDataField("DEBET");
        QVERIFY(!button.isEnabled());  // browsing
        transact_->Edit();
        QVERIFY(button.isEnabled());
        button.click();
        QVERIFY(transact_->FieldByName("DEBET")->IsNull());
        QVERIFY(!button.isEnabled());  // already empty
        transact_->FieldByName("DEBET")->SetValue(5000);
        QVERIFY(button.isEnabled());
        transact_->Cancel();
        QVERIFY(!button.isEnabled());
    }

    // A picture button of a kind: its click event first, then the kind's work and
    // OnAfterAction; enabled by the kind's conditions as the data set moves.
    void pictureButtonRunsItsKind() {
        TDBrBitBtn button;
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.NumGlyphs(), 2);
        button.SetDataSource(source_.get());
        button.SetKindAction(tbaNext);
        QCOMPARE(button.GlyphResource(), QString("RDBN_NEXT"));
        QCOMPARE(button.Hint(), QString("Перейти на следующую запись"));
        QCOMPARE(button.Negative(), TrDBOptionSet({tboLast, tboEditing}));
        QVERIFY(button.isEnabled());
        QStringList log;
        button.OnClick = [&] { log << "click " + transact_->FieldByName("TRID")->AsString(); };
        button.OnAfterAction = [&](QObject* sender) {
            QCOMPARE(sender, &button);
            log << "after " + transact_->FieldByName("TRID")->AsString();
        };
        button.click();
        transact_->First();
        transact_->Next();
        const QString second = transact_->FieldByName("TRID")->AsString();
        QCOMPARE(log,
                 (QStringList{"click " + QString::number(firstTransaction_), "after " + second}));
        transact_->Last();
        QVERIFY(!button.isEnabled());
        transact_->Prior();
        QVERIFY(button.isEnabled());
        transact_->Edit();
        QVERIFY(!button.isEnabled());
        transact_->Cancel();
    }

    // A custom button only runs its click event; it is enabled while its data set is open.
    void customButtonOnlyClicks() {
        TDBrBitBtn button;
        button.SetDataSource(source_.get());
        QVERIFY(button.isEnabled());
        int clicks = 0, after = 0;
        button.OnClick = [&] { ++clicks; };
        button.OnAfterAction = [&](QObject*) { ++after; };
        button.click();
        QCOMPARE(clicks, 1);
        QCOMPARE(after, 0);
        QCOMPARE(transact_->FieldByName("TRID")->AsInteger(), firstTransaction_);
        transact_->Close();
        QVERIFY(!button.isEnabled());
    }

    // The card's cancel button: its modal result and the data set's cancel.
    void cancelButtonClosesTheCard() {
        QDialog card;
        auto* cancel = new TDBrBitBtn(&card);
        cancel->SetKindAction(tbaCancel);
        cancel->SetModalResult(mrCancel);
        cancel->SetDataSource(source_.get());
        QVERIFY(!cancel->isEnabled());
        card.show();
        transact_->Edit();
        transact_->FieldByName("AMOUNT")->SetAsString("1");
        QVERIFY(cancel->isEnabled());
        cancel->click();
        QCOMPARE(transact_->State(), TDataSetState::dsBrowse);
        QCOMPARE(card.result(), int(mrCancel));
        QVERIFY(!card.isVisible());
    }

    // Changing the kind keeps a hint and a glyph set apart from the old kind's defaults.
    void kindKeepsWhatWasSetApart() {
        TDBrBitBtn button;
        button.SetKindAction(tbaEdit);
        button.SetHint("Изменить документ");
        button.SetKindAction(tbaView);
        QCOMPARE(button.Hint(), QString("Изменить документ"));
        QCOMPARE(button.GlyphResource(), QString("RDBN_VIEW"));
        button.SetGlyphResource("BBOK");
        button.SetKindAction(tbaPost);
        QCOMPARE(button.GlyphResource(), QString("BBOK"));
        QCOMPARE(button.Positive(), TrDBOptionSet({tboEditing}));
        button.SetKindAction(tbaCustom);
        QCOMPARE(button.Positive(), TrDBOptionSet());
        QCOMPARE(button.Negative(), TrDBOptionSet());
    }

    // The speed button's kind sets its shortcuts; the shortcut pressed in its control runs the
    // kind after the control handled the key.
    void speedButtonKindAndShortcut() {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* last = new TDBrSpeedButton(&window);
        QCOMPARE(last->size(), QSize(21, 21));
        last->SetDataSource(source_.get());
        last->SetKindAction(tbaLast);
        QCOMPARE(last->ControlShortCut(), QKeySequence(Qt::CTRL | Qt::Key_End));
        QCOMPARE(last->MenuShortCut(), QKeySequence(Qt::CTRL | Qt::Key_End));
        // The edit box moves its cursor on End.
        last->SetControlShortCut(QKeySequence(Qt::Key_End));
        last->SetControlFocused(edit);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        edit->setText("счет");
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_End);
        QCOMPARE(edit->cursorPosition(), 4);  // the edit handled the key too
        QVERIFY(transact_->Eof());
        QVERIFY(!last->isEnabled());
    }

    // The window's handler has the last word on enabling.
    void activeChangedHasTheLastWord() {
        TDBrBitBtn addition;
        addition.SetDataSource(source_.get());
        QString kind;
        addition.SetOnActiveChanged([&](QObject* sender, TFieldDataLink* link, bool& enabled) {
            QCOMPARE(sender, &addition);
            QCOMPARE(link, addition.DataLink());
            enabled = kind == u"P";
        });
        QVERIFY(!addition.isEnabled());
        kind = "P";
        addition.UpdateEnabled();
        QVERIFY(addition.isEnabled());
        addition.SetNegative({tboInserting});
        transact_->Insert();
        QVERIFY(!addition.isEnabled());
        transact_->Cancel();
        QVERIFY(addition.isEnabled());
    }
};

QTEST_MAIN(TestDBButtons)
#include "tst_dbbuttons.moc"
