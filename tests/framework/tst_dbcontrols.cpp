// Data-aware edit controls on the demo ledger, each round trip from the field to the screen and
// back: the edit box (and the one that tidies names), the spin edit's bounds and typed
// characters, the static text, the memo, the check box, the radio group, the drop-down list,
// the lookup list, the date edit with its calendar and the money box with its calculator.
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "framework/db/DBChoice.h"
#include "framework/db/DBDateCalc.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DBLookup.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/data/fb/FbClient.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestData.h"
#include "tests/support/TestSupport.h"

using namespace TestData;

// The initials test carries this enum through QTest::addColumn and QFETCH, which go through Qt's
// meta-type system. The macro specializes a Qt template, so it has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(TUpperCase)

namespace {

// A window holding the control under test and a box to move the focus to.
class Form {
public:
    // The line edit gets the window as its parent, so the window deletes it and the raw pointer
    // needs no cleanup.
    Form() : away(new QLineEdit(&window)) {
        layout_ = new QVBoxLayout(&window);
        away->setObjectName("away");
        layout_->addWidget(away);
    }
    template <class Control>
    Control* add(Control* control) {
        // Inserting at position 0 puts the newest control on top and leaves the focus target at
        // the bottom. The layout belongs to the window, so the control is reparented to it and
        // deleted with it; callers pass a fresh object and never delete it.
        layout_->insertWidget(0, control);
        return control;
    }
    bool show() {
        // Keyboard focus works only in the active window, so tests call this before any setFocus
        // and wrap it in QVERIFY. It returns false when the window does not become active before
        // Qt's timeout.
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    // Moving the focus away is how the tests make an edit box write its text to the field. A box
    // that refuses its value takes the focus back, so the focus is not certain to stay here
    // afterwards.
    void leave() { away->setFocus(); }

    // Declared before the line edit because the constructor passes its address on, and members are
    // built in order of declaration. A Form is a local of its test, so its controls are gone
    // before cleanup() destroys the data sources they are bound to.
    QWidget window;
    QLineEdit* away;

private:
    QVBoxLayout* layout_;
};

}  // namespace

// Qt Test runs each private slot as a test, apart from the four reserved names and the _data
// slots, which supply rows for the test of the same name. The members and helpers above the slots
// section are shared by the tests and are not run themselves.
class TestDBControls : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoCopy> demo_;
    // Borrowed from demo_ and valid only between init() and cleanup().
    Database* db_ = nullptr;
    // Held through unique_ptr so that the raw pointers handed to a test stay valid when the vector
    // grows. They live until cleanup().
    std::vector<std::unique_ptr<TDataSet>> dataSets_;
    std::vector<std::unique_ptr<TDataSource>> sources_;

    // Returns the table still closed, so a test can add fields or set formats before Open. The
    // order is part of the expectations: most tests work on the first record without locating it,
    // so another index field would change which record they see. The cast back is sound because
    // the element just pushed is a TTable.
    TTable* table(const QString& name, const QString& order) {
        auto t = std::make_unique<TTable>();
        t->SetName(name);
        t->SetDatabase(db_);
        t->SetTableName(name);
        t->SetIndexFieldNames(order);
        dataSets_.push_back(std::move(t));
        return static_cast<TTable*>(dataSets_.back().get());
    }
    // Each call makes a new data source, owned by the fixture. Tests that need two controls on one
    // source, or that change AutoEdit later, keep the returned pointer instead of calling this
    // twice.
    TDataSource* source(TDataSet* dataSet) {
        sources_.push_back(std::make_unique<TDataSource>());
        sources_.back()->SetDataSet(dataSet);
        return sources_.back().get();
    }
    // Runs its own SQL statement instead of reading the data set's current record, so after a Post
    // it shows what reached the database and not what the data set still holds in memory.
    QVariant scalar(const QString& sql) { return Scalar(*db_, sql); }

private slots:
    // Runs once, before the first test. The tests type a comma as the decimal separator, as in
    // "4,5" and "123456789012,3456", so the default locale is fixed here to keep the results
    // independent of the machine's settings.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DemoData::LoadPictures();
        DemoData::Ledger();
    }

    // Runs before every test and every data row. Many tests post changes, and later ones again
    // expect the original first division or account 5000 in its first state, so none may share a
    // database with another.
    void init() {
        demo_ = std::make_unique<DemoCopy>();
        db_ = demo_->db();
    }

    // Qt Test calls this even after a failed check has ended the test early. The order follows the
    // references: the sources point to the data sets, and the data sets to the database, so each
    // goes before what it uses.
    void cleanup() {
        sources_.clear();
        dataSets_.clear();
        db_ = nullptr;
        demo_.reset();
    }

    // The field's text on the screen, typing puts the record into editing, leaving writes it,
    // the post stores it; Esc shows the field again.
    void editRoundTrip() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        const int id = divisions->FieldByName("DIVID")->AsInteger();
        Form form;
        auto* edit = form.add(new TDBEdit);
        edit->SetDataSource(source(divisions));
        edit->SetDataField("NAME");
        QVERIFY(form.show());
        QCOMPARE(edit->text(), QString("Внеоборотные активы"));
        // The test sets no length, and a plain QLineEdit would allow 32767 characters, so this
        // limit has to come from the control once it is bound to NAME.
        QCOMPARE(edit->maxLength(), 80);
        edit->setFocus();
        edit->selectAll();
        TypeText(edit, "Основные средства");
        QCOMPARE(divisions->State(), TDataSetState::dsEdit);
        // Typing changes only the box. The record is already in editing, but the field keeps its
        // old value until the focus leaves, which is what lets Esc bring the old text back.
        QCOMPARE(divisions->FieldByName("NAME")->AsString(), QString("Внеоборотные активы"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QString("Внеоборотные активы"));
        QCOMPARE(edit->selectedText(), edit->text());
        // Esc leaves the whole text selected, so typing right away would replace it. End drops the
        // selection and puts the cursor behind the last letter, so the next text is appended.
        QTest::keyClick(edit, Qt::Key_End);
        TypeText(edit, " и вложения");
        form.leave();
        QCOMPARE(divisions->FieldByName("NAME")->AsString(),
                 QString("Внеоборотные активы и вложения"));
        divisions->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT NAME FROM DIVISION WHERE DIVID = %1").arg(id)),
                 QVariant("Внеоборотные активы и вложения"));
        // Another record shows its own text.
        divisions->Next();
        QCOMPARE(edit->text(), QString("Производственные запасы"));
    }

    // A record that cannot be edited (no automatic editing) refuses typing with a beep; so
    // does an integer field a letter.
    void editRefusals() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        Form form;
        auto* name = form.add(new TDBEdit);
        auto* number = form.add(new TDBEdit);
        TDataSource* src = source(divisions);
        name->SetDataSource(src);
        name->SetDataField("NAME");
        number->SetDataSource(src);
        number->SetDataField("DIVNUMBER");
        QVERIFY(form.show());
        // The log collects beeps and error messages for the rest of the test. Its counts add up,
        // so the second refusal is expected as 2, not as 1.
        ScreenLog screen;
        number->setFocus();
        QTest::keyClick(number, Qt::Key_End);
        TypeText(number, "a");
        QCOMPARE(number->text(), QString("1"));
        QCOMPARE(screen.beeps.size(), 1);
        // The letter is refused before editing begins. A rejected key must not leave the record in
        // dsEdit with nothing changed.
        QCOMPARE(divisions->State(), TDataSetState::dsBrowse);
        // With automatic editing off, the key has no way to put the record into editing, so even a
        // letter that a text field would take is turned away.
        src->SetAutoEdit(false);
        name->setFocus();
        TypeText(name, "x");
        QCOMPARE(name->text(), QString("Внеоборотные активы"));
        QCOMPARE(screen.beeps.size(), 2);
        QCOMPARE(divisions->State(), TDataSetState::dsBrowse);
        // A value the field refuses keeps the focus in the box, selected, and is reported.
        src->SetAutoEdit(true);
        number->setFocus();
        // The box showed 1 and nothing here selects it, yet the message below quotes 99999999999
        // without an extra 1. Entering the box therefore has to select its text so that typing
        // replaces it. The eleven digits pass the input check one by one; only the whole number
        // exceeds 2147483647, so the refusal comes on leaving.
        TypeText(number, "99999999999");
        form.leave();
        QCOMPARE(screen.errors,
                 QStringList{"Значение 99999999999 вне допустимого диапазона поля 'DIVNUMBER' "
                             "(от -2147483648 до 2147483647)"});
        // leave() had moved the focus away, so the box must have taken it back. With its text
        // selected, the user can type a correct value at once.
        QVERIFY(number->hasFocus());
        QCOMPARE(number->selectedText(), number->text());
        // The refused number never reached the field; cancelling ends the edit that typing had
        // started.
        divisions->Cancel();
    }

    // Each row gives the two settings, the typed text and the text expected in both the box and
    // the database. The rows separate trimming, which cuts blanks at the ends only, from the
    // letter rule, which differs between the modes.
    void initials_data() {
        QTest::addColumn<TUpperCase>("upperCase");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The outer blanks go, while the two blanks between the words stay: trimming does not
        // touch the inside of the text.
        QTest::newRow("first name and surname") << ucInitials << true << "  иван  петров "
                                                << "Иван  Петров";
        // ucInitials also lowers letters: "ИВАНОВ" becomes "Иванов". A hyphen, a blank and a full
        // stop each start a new word, so "а.б." becomes "А.Б.".
        QTest::newRow("upper case, hyphen and initials")
            << ucInitials << true << "ИВАНОВ-ПЕТРОВ а.б."
            << "Иванов-Петров А.Б.";
        QTest::newRow("comma") << ucInitials << true << "петров,сидоров"
                               << "Петров,Сидоров";
        QTest::newRow("only the first") << ucOnlyFirst << true << "  касса банка  "
                                        << "Касса банка";
        // Unlike ucInitials, this mode raises the first letter and leaves the others alone, so
        // "кАССА" becomes "КАССА" and not "Касса".
        QTest::newRow("only the first keeps the rest") << ucOnlyFirst << true << "кАССА"
                                                       << "КАССА";
        QTest::newRow("as typed") << ucNone << false << " касса "
                                  << " касса ";
    }

    // What is stored after typing into a tidying box and leaving it.
    void initials() {
        QFETCH(TUpperCase, upperCase);
        QFETCH(bool, trim);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        const int id = divisions->FieldByName("DIVID")->AsInteger();
        Form form;
        auto* edit = form.add(new TrDBEdit);
        // The defaults are checked before the row's settings replace them. clearingStoresNull
        // relies on them, since it sets neither property.
        QCOMPARE(edit->UpperCase(), ucOnlyFirst);
        QVERIFY(edit->TrimBlanks());
        edit->SetUpperCase(upperCase);
        edit->SetTrimBlanks(trim);
        edit->SetDataSource(source(divisions));
        edit->SetDataField("NAME");
        QVERIFY(form.show());
        edit->setFocus();
        edit->selectAll();
        TypeText(edit, typed);
        form.leave();
        // The tidied text appears in the box as well as in the field, so the user sees what will
        // be stored. The rewriting is done by the time the focus has left, before the post.
        QCOMPARE(edit->text(), stored);
        divisions->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT NAME FROM DIVISION WHERE DIVID = %1").arg(id)),
                 QVariant(stored));
    }

    // Clearing the box stores null, not an empty text; text the user did not touch is left
    // as it is, even when it is not tidy.
    void clearingStoresNull() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        const int id = divisions->FieldByName("DIVID")->AsInteger();
        // Plain SQL gets an untidy value, lower case with a trailing blank, into the table without
        // passing through the box. The table has already read this row, so it must be refreshed to
        // see the change.
        Exec(*db_, QStringLiteral("UPDATE DIVISION SET NAME = 'касса ' WHERE DIVID = %1").arg(id));
        divisions->Refresh();
        Form form;
        auto* edit = form.add(new TrDBEdit);
        edit->SetDataSource(source(divisions));
        edit->SetDataField("NAME");
        QVERIFY(form.show());
        edit->setFocus();
        // Entering and leaving without a key must not start an edit. Tidying here would turn
        // "касса " into "Касса" and change a record the user only looked at.
        form.leave();
        QCOMPARE(divisions->State(), TDataSetState::dsBrowse);
        QCOMPARE(divisions->FieldByName("NAME")->AsString(), QString("касса "));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        form.leave();
        QCOMPARE(divisions->State(), TDataSetState::dsEdit);
        QVERIFY(divisions->FieldByName("NAME")->IsNull());
        // An invalid QVariant is what tells null from an empty string; AsString could not show the
        // difference.
        QCOMPARE(divisions->FieldByName("NAME")->Value(), QVariant());
        divisions->Cancel();
    }

    // Bounds 1 to 100: the up button stops at 100, a typed 0 becomes 1 on leaving; with equal
    // bounds any integer goes.
    void spinEditBounds() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        Form form;
        auto* spin = form.add(new TDBSpinEdit);
        spin->SetDataSource(source(divisions));
        spin->SetDataField("DIVNUMBER");
        spin->SetMinValue(1);
        spin->SetMaxValue(100);
        QVERIFY(form.show());
        divisions->Edit();
        // The value is set through the field, so the box starts exactly on its upper bound: one
        // step up must do nothing, and one step down must give 99.
        divisions->FieldByName("DIVNUMBER")->SetValue(100);
        spin->UpButton()->click();
        QCOMPARE(spin->text(), QString("100"));
        spin->DownButton()->click();
        QCOMPARE(spin->text(), QString("99"));
        spin->setFocus();
        spin->selectAll();
        TypeText(spin, "0");
        // While typing, the box accepts a number outside the bounds; the limit is applied only on
        // leaving, when 0 is raised to the minimum of 1. Limiting at each key would get in the way
        // of numbers whose first digits are still out of range.
        QCOMPARE(spin->text(), QString("0"));
        form.leave();
        QCOMPARE(spin->text(), QString("1"));
        QCOMPARE(divisions->FieldByName("DIVNUMBER")->AsInteger(), 1);
        QTest::keyClick(spin, Qt::Key_Down);  // not focused: keys go elsewhere
        // The value already stands on the minimum of 1, so a step down has nowhere to go and the
        // text stays.
        spin->DownButton()->click();
        QCOMPARE(spin->text(), QString("1"));
        // Equal bounds switch the limits off instead of allowing one value only. Otherwise -5000
        // would be forced to 0 on leaving; here the Up key makes it -4999 and that number reaches
        // the field.
        spin->SetMinValue(0);
        spin->SetMaxValue(0);
        spin->setFocus();
        spin->selectAll();
        TypeText(spin, "-5000");
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->text(), QString("-4999"));
        form.leave();
        QCOMPARE(divisions->FieldByName("DIVNUMBER")->AsInteger(), -4999);
        divisions->Cancel();
        // None of the changes was posted, so cancelling brings back the stored 1 and not the 100
        // set from code.
        QCOMPARE(spin->text(), QString("1"));
    }

    // Characters: signs and digits go in; letters, and the decimal separator an integer field
    // refuses, beep and are dropped; without EditorEnabled nothing can be typed.
    void spinEditTyping_data() {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("beeps");
        QTest::newRow("digits") << true << "42"
                                << "42" << 0;
        QTest::newRow("sign") << true << "-7"
                              << "-7" << 0;
        QTest::newRow("letters") << true << "4x2я"
                                 << "42" << 2;
        QTest::newRow("decimal separator") << true << "4,5"
                                           << "45" << 1;
        QTest::newRow("blank") << true << "4 5"
                               << "45" << 1;
        QTest::newRow("typing not allowed") << false << "42"
                                            << "1" << 2;
    }

    void spinEditTyping() {
        QFETCH(bool, editor);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, beeps);
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        Form form;
        auto* spin = form.add(new TDBSpinEdit);
        spin->SetDataSource(source(divisions));
        spin->SetDataField("DIVNUMBER");
        spin->SetEditorEnabled(editor);
        QVERIFY(form.show());
        QVERIFY(spin->isReadOnly());  // until the record is edited
        ScreenLog screen;
        spin->setFocus();
        // The stored 1 is selected so that the first accepted character replaces it. Without this,
        // "42" would be added to the 1, while the refused keys of the last row must leave the
        // selected 1 in place.
        spin->selectAll();
        TypeText(spin, typed);
        QCOMPARE(spin->text(), shown);
        QCOMPARE(screen.beeps.size(), beeps);
        QCOMPARE(divisions->State(), editor ? TDataSetState::dsEdit : TDataSetState::dsBrowse);
        QCOMPARE(spin->isReadOnly(), !editor);
        // EditorEnabled closes only the keyboard entry of text. Backspace counts as typing and
        // beeps, the third beep in this row, while the Up key still steps the value from 1 to 2.
        if (!editor) {
            QTest::keyClick(spin, Qt::Key_Backspace);
            QCOMPARE(spin->text(), QString("1"));
            QCOMPARE(screen.beeps.size(), beeps + 1);
            QTest::keyClick(spin, Qt::Key_Up);  // the buttons and arrow keys still work
            QCOMPARE(spin->text(), QString("2"));
        }
        divisions->Cancel();
    }

    // A read-only spin edit only beeps; the display text shows unless the box is focused and
    // editing.
    void spinEditReadOnlyAndTexts() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        // With this format the display text of 1 is "001" and its edit text is "1", so each check
        // below can tell which of the two the box is showing.
        divisions->FieldByName("DIVNUMBER")->SetDisplayFormat("000");
        Form form;
        auto* spin = form.add(new TDBSpinEdit);
        spin->SetDataSource(source(divisions));
        spin->SetDataField("DIVNUMBER");
        QVERIFY(form.show());
        QCOMPARE(spin->text(), QString("001"));
        spin->setFocus();
        QCOMPARE(spin->text(), QString("001"));  // focused but browsing
        // click() does not move the focus, so the box is now both focused and editing, the one
        // combination that shows the edit text. Once the focus leaves, the format returns as "002"
        // although the record is still being edited.
        spin->UpButton()->click();
        QCOMPARE(spin->text(), QString("2"));  // editing now: the edit text
        form.leave();
        QCOMPARE(spin->text(), QString("002"));
        divisions->Cancel();
        ScreenLog screen;
        // Set after the cancel, so the record is in browsing and the test can see that the button
        // does not start an edit.
        spin->SetReadOnly(true);
        spin->UpButton()->click();
        QCOMPARE(screen.beeps.size(), 1);
        QCOMPARE(divisions->State(), TDataSetState::dsBrowse);
        QVERIFY(spin->minimumSizeHint().height() >= spin->fontMetrics().height() + 5);
        QCOMPARE(spin->UpButton()->width(), 15);
    }

    void staticText() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        // The label needs no Form: its caption follows the data without being shown or focused.
        TDBStaticText text;
        QCOMPARE(text.BevelOuter(), TrCustomLabel::bvRaised);
        QVERIFY(!text.ShowAccelChar());
        QVERIFY(!text.Text3D());
        text.SetDataSource(source(divisions));
        text.SetDataField("NAME");
        QCOMPARE(text.Caption(), QString("Внеоборотные активы"));
        divisions->Next();
        QCOMPARE(text.Caption(), QString("Производственные запасы"));
        divisions->Edit();
        // The label follows the field at once, before any post. With ShowAccelChar off, the
        // ampersand is an ordinary character and must come through unchanged.
        divisions->FieldByName("NAME")->SetAsString("Запасы & материалы");
        QCOMPARE(text.Caption(), QString("Запасы & материалы"));
        divisions->Cancel();
        // Closing the data set leaves the label without a record, and the caption has to become
        // empty instead of keeping the last name.
        divisions->Close();
        QCOMPARE(text.Caption(), QString());
    }

    void memoRoundTrip() {
        TTable* documents = table("DOCUMENT", "DOCID");
        documents->Open();
        const int id = documents->FieldByName("DOCID")->AsInteger();
        Form form;
        auto* memo = form.add(new TDBMemo);
        memo->SetDataSource(source(documents));
        memo->SetDataField("DESCRIPT");
        QVERIFY(form.show());
        const QString before = documents->FieldByName("DESCRIPT")->AsString();
        QCOMPARE(memo->toPlainText(), before);
        memo->setFocus();
        // The typed line must go behind the existing text. Return then adds a line break, which
        // the field is expected to hold as a single "\n".
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        TypeText(memo, "Счет № 15 от 14.05.2026");
        QCOMPARE(documents->State(), TDataSetState::dsEdit);
        form.leave();
        const QString after = before + "\nСчет № 15 от 14.05.2026";
        QCOMPARE(documents->FieldByName("DESCRIPT")->AsString(), after);
        documents->Post();
        // Converted to text first, so the comparison does not depend on the variant type in which
        // the query returns the column.
        QCOMPARE(scalar(QStringLiteral("SELECT DESCRIPT FROM DOCUMENT WHERE DOCID = %1").arg(id))
                     .toString(),
                 after);
    }

    // Ticked is "1", not ticked "0"; the user's click and a state set from code both write
    // the field and run the click handler; from code while browsing only the screen changes.
    void checkBoxRoundTrip() {
        TTable* accounts = table("ACCOUNT", "ACCOUNT");
        accounts->Open();
        QVERIFY(accounts->Locate("ACCOUNT", {5000}));
        Form form;
        auto* box = form.add(new TDBCheckBox);
        TDataSource* src = source(accounts);
        box->SetDataSource(src);
        box->SetDataField("ENABLED");
        int clicks = 0;
        // The counter tells handler calls apart from mere display: showing the field's value must
        // leave it at 0.
        box->OnClick = [&] { ++clicks; };
        QVERIFY(form.show());
        QVERIFY(box->isChecked());
        QCOMPARE(clicks, 0);
        box->click();  // the user
        QCOMPARE(accounts->State(), TDataSetState::dsEdit);
        QCOMPARE(accounts->FieldByName("ENABLED")->AsString(), QString("0"));
        QCOMPARE(clicks, 1);
        box->setChecked(true);  // code, while editing
        QCOMPARE(accounts->FieldByName("ENABLED")->AsString(), QString("1"));
        QCOMPARE(clicks, 2);
        box->setChecked(false);
        accounts->Post();
        QCOMPARE(scalar("SELECT ENABLED FROM ACCOUNT WHERE ACCOUNT = 5000"), QVariant("0"));
        box->setChecked(true);  // code, while browsing
        // One call came from the user's click, two from setting the state while editing and one
        // from this line. The handler runs even though the record is in browsing and the field
        // keeps its 0.
        QCOMPARE(clicks, 4);
        QCOMPARE(accounts->State(), TDataSetState::dsBrowse);
        QCOMPARE(accounts->FieldByName("ENABLED")->AsString(), QString("0"));
        accounts->Refresh();  // the field shows again
        QVERIFY(!box->isChecked());
        QCOMPARE(clicks, 4);
        // A record that cannot be edited keeps the box as it is.
        ScreenLog screen;
        src->SetAutoEdit(false);
        // Qt would toggle the box on a click, so the control has to keep or restore the old state
        // itself, beep, and not run the handler.
        box->click();
        QVERIFY(!box->isChecked());
        QCOMPARE(screen.beeps.size(), 1);
        QCOMPARE(clicks, 4);
        // Other values, and the third state.
        src->SetAutoEdit(true);
        accounts->Edit();
        accounts->FieldByName("ENABLED")->Clear();
        // Null shows as not ticked until grey is allowed; after that the same null shows as the
        // third state.
        QCOMPARE(box->checkState(), Qt::Unchecked);
        box->SetAllowGrayed(true);
        box->SetValueChecked("1");
        QCOMPARE(box->checkState(), Qt::PartiallyChecked);
        // Going through Checked first gives the field a value, so the null found afterwards must
        // have been written by the third state and is not left over from Clear.
        box->setCheckState(Qt::Checked);
        box->setCheckState(Qt::PartiallyChecked);
        QVERIFY(accounts->FieldByName("ENABLED")->IsNull());
        accounts->Cancel();
    }

    // The radio group: the field's value checks its item (none for an unknown value) without
    // a click; the user's click and SetItemIndex write the value and run the click handler,
    // which may set another group in turn (the cards rely on that cascade).
    void radioGroupRoundTrip() {
        TTable* accounts = table("ACCOUNT", "ACCOUNT");
        accounts->Open();
        QVERIFY(accounts->Locate("ACCOUNT", {5000}));
        Form form;
        auto* balType = form.add(new TDBRadioGroup);
        auto* accType = form.add(new TDBRadioGroup);
        TDataSource* src = source(accounts);
        // Items and values are matched by position: the third caption stands for "_". The
        // ampersands mark keyboard shortcuts in the captions and play no part in what is stored.
        balType->SetItems({"&Дебет (счет Активов)", "&Кредит (счет Пассивов)", "Де&бет-Кредит"});
        balType->SetValues({"A", "P", "_"});
        balType->SetDataSource(src);
        balType->SetDataField("BALTYPE");
        accType->SetColumns(2);
        accType->SetItems({"Балансовый &постоянный", "Ба&лансовый бессальдовый"});
        accType->SetValues({"P", "B"});
        accType->SetDataSource(src);
        accType->SetDataField("ACCTYPE");
        QStringList log;
        // Choosing the third item selects "B" in the other group, and either of the first two
        // selects "P". SetItemIndex runs the second group's own OnClick, which makes the calls
        // nest.
        balType->OnClick = [&] {
            log << "BalType " + balType->Value();
            accType->SetItemIndex(balType->ItemIndex() == 2 ? 1 : 0);
        };
        accType->OnClick = [&] { log << "AccType " + accType->Value(); };
        balType->OnChange = [&] { log << "changed " + balType->Value(); };
        QVERIFY(form.show());
        QCOMPARE(balType->ItemIndex(), 0);
        QCOMPARE(accType->ItemIndex(), 0);
        QVERIFY(balType->Button(0)->isChecked());
        QCOMPARE(accType->Button(1)->y(), accType->Button(0)->y());  // two columns
        QVERIFY(log.isEmpty());
        balType->Button(2)->click();  // the user
        // The order shows the nesting: the first group's OnClick logs "_", sets the second group,
        // whose handler logs "B" before returning, and only then does the first group's OnChange
        // run. Code in OnChange can therefore count on the cascade being finished.
        QCOMPARE(log, (QStringList{"BalType _", "AccType B", "changed _"}));
        QCOMPARE(accounts->FieldByName("BALTYPE")->AsString(), QString("_"));
        QCOMPARE(accounts->FieldByName("ACCTYPE")->AsString(), QString("B"));
        log.clear();
        balType->SetItemIndex(1);  // code
        QCOMPARE(log, (QStringList{"BalType P", "AccType P", "changed P"}));
        QCOMPARE(accounts->FieldByName("BALTYPE")->AsString(), QString("P"));
        accounts->Post();
        QCOMPARE(scalar("SELECT BALTYPE || ACCTYPE FROM ACCOUNT WHERE ACCOUNT = 5000"),
                 QVariant("PP"));
        log.clear();
        accounts->Edit();
        // A value set through the field runs OnChange but not OnClick, so the cascade does not
        // start and the second group is left alone. Otherwise, merely showing a record could
        // rewrite its other fields.
        accounts->FieldByName("BALTYPE")->SetAsString("A");
        QCOMPARE(log, QStringList{"changed A"});  // following the field: no click
        QCOMPARE(balType->ItemIndex(), 0);
        accounts->Cancel();
        QCOMPARE(balType->ItemIndex(), 1);
        // A user's click on a record that cannot be edited changes nothing.
        src->SetAutoEdit(false);
        ScreenLog screen;
        log.clear();
        // A radio button checks itself when clicked, so after the refusal the group must move the
        // check back to item 1.
        balType->Button(0)->click();
        QCOMPARE(balType->ItemIndex(), 1);
        QVERIFY(balType->Button(1)->isChecked());
        QVERIFY(log.isEmpty());
        QCOMPARE(screen.beeps.size(), 1);
        // A value no item has.
        balType->SetValues({"A", "X", "_"});
        QCOMPARE(balType->ItemIndex(), -1);
        QVERIFY(!balType->Button(0)->isChecked() && !balType->Button(1)->isChecked());
    }

    // The drop-down list shows the item of the field's value; the user's choice writes its
    // value and runs OnChange; SetItemIndex writes without it.
    void comboBoxRoundTrip() {
        TTable* divisions = table("DIVISION", "DIVID");
        divisions->Open();
        Form form;
        auto* combo = form.add(new TDBComboBox);
        combo->SetItems({"Балансовые счета", "Забалансовые счета"});
        combo->SetValues({"B", "O"});
        combo->SetDropDownCount(2);
        combo->SetDataSource(source(divisions));
        combo->SetDataField("TYPE");
        int changes = 0;
        combo->OnChange = [&] { ++changes; };
        QVERIFY(form.show());
        QCOMPARE(combo->currentText(), QString("Балансовые счета"));
        combo->setFocus();
        // On a closed list the Down key moves to the next entry and counts as the user's choice,
        // so it starts the edit and runs OnChange.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->Value(), QString("O"));
        QCOMPARE(divisions->State(), TDataSetState::dsEdit);
        QCOMPARE(divisions->FieldByName("TYPE")->AsString(), QString("O"));
        QCOMPARE(changes, 1);
        combo->SetItemIndex(0);
        QCOMPARE(divisions->FieldByName("TYPE")->AsString(), QString("B"));
        QCOMPARE(changes, 1);
        divisions->Cancel();
        divisions->Last();  // the off-balance division
        QCOMPARE(combo->currentText(), QString("Забалансовые счета"));
        QCOMPARE(combo->maxVisibleItems(), 2);
    }

    // A lookup list of accounts for a transaction's debit: shows the account's name, a choice
    // writes the key at once and moves the list to it.
    void lookupRoundTrip() {
        TTable* transact = table("TRANSACT", "TRID");
        transact->Open();
        // The debit must be among the accounts the list query returns, hence the same limit of
        // 100000000, and must not be the last of them, because the Down key below needs a
        // following account.
        const int trid = scalar(
                             "SELECT MIN(TRID) FROM TRANSACT WHERE DEBET < 100000000 "
                             "AND CREDIT < 100000000 AND DEBET < 9000")
                             .toInt();
        QVERIFY(transact->Locate("TRID", {trid}));
        const int debit = transact->FieldByName("DEBET")->AsInteger();
        // table() builds only TTable objects, so the test owns this query itself. It is declared
        // before the form and so outlives the lookup box that reads from it.
        auto list = std::make_unique<TQuery>();
        list->SetDatabase(db_);
        list->SetSQL(
            "SELECT ACCOUNT, NAME FROM ACCOUNT WHERE ACCOUNT < 100000000 ORDER BY ACCOUNT");
        list->Open();
        const int accounts = list->RecordCount();
        Form form;
        auto* lookup = form.add(new TDBLookupCombo);
        lookup->SetLookupSource(source(list.get()));
        lookup->SetLookupField("ACCOUNT");
        lookup->SetLookupDisplay("NAME");
        lookup->SetDropDownCount(15);
        lookup->SetDropDownWidth(300);
        lookup->SetDataSource(source(transact));
        lookup->SetDataField("DEBET");
        QStringList log;
        lookup->OnClick = [&] { log << "click " + lookup->KeyValue().toString(); };
        lookup->OnChange = [&] { log << "change " + lookup->KeyValue().toString(); };
        QVERIFY(form.show());
        QCOMPARE(lookup->count(), accounts);
        QCOMPARE(lookup->maxVisibleItems(), 15);
        // The list is opened because its width can be judged only on the popup's view; 300 is a
        // lower limit there, not an exact size.
        lookup->showPopup();
        QVERIFY(lookup->view()->width() >= 300);
        lookup->hidePopup();
        QCOMPARE(lookup->KeyValue().toInt(), debit);
        QCOMPARE(lookup->DisplayValue(),
                 scalar(QStringLiteral("SELECT NAME FROM ACCOUNT WHERE ACCOUNT = %1").arg(debit))
                     .toString());
        // Showing a record also moves the list's data set to the matching account, so code can
        // read that account's other fields from it.
        QCOMPARE(list->FieldByName("ACCOUNT")->AsInteger(), debit);
        lookup->setFocus();
        QTest::keyClick(lookup, Qt::Key_Down);
        const int next = lookup->itemData(lookup->currentIndex()).toInt();
        QVERIFY(next > debit);
        QCOMPARE(transact->State(), TDataSetState::dsEdit);
        QCOMPARE(transact->FieldByName("DEBET")->AsInteger(), next);
        QCOMPARE(list->FieldByName("ACCOUNT")->AsInteger(), next);
        QCOMPARE(log, (QStringList{"click " + QString::number(next),
                                   "change " + QString::number(next)}));
        log.clear();
        // Setting the key from code writes the field and moves the list just as a choice does, but
        // runs only OnChange; OnClick is kept for the user.
        lookup->SetKeyValue(5000);
        QCOMPARE(transact->FieldByName("DEBET")->AsInteger(), 5000);
        QCOMPARE(lookup->DisplayValue(), QString("Касса"));
        QCOMPARE(list->FieldByName("NAME")->AsString(), QString("Касса"));
        QCOMPARE(log, QStringList{"change 5000"});
        form.leave();
        transact->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT DEBET FROM TRANSACT WHERE TRID = %1").arg(trid)),
                 QVariant(5000));
        // A narrower list is read again.
        list->SetFilter("ACCOUNT < 2000");
        list->SetFiltered(true);
        QVERIFY(lookup->count() < accounts);
        QCOMPARE(lookup->currentIndex(), -1);  // 5000 is not in it
    }

    // A field that is itself a lookup field brings its list: the document's type name lists
    // the document types and a choice writes TYPE.
    void lookupThroughALookupField() {
        TTable* types = table("DOCTYPE", "DOCTID");
        types->Open();
        TTable* documents = table("DOCUMENT", "DOCID");
        // The fields are added while the table is still closed. TypeLookup is not a stored column,
        // so TYPE, the key it is looked up by, has to be added as a field of its own in the loop
        // below.
        TField* typeName =
            documents->AddField("TypeLookup", TFieldType::ftString, 80, TFieldKind::fkLookup);
        for (const char* name : {"DOCID", "TYPE", "NUMBER", "DOCDATE"}) {
            documents->AddField(name,
                                QString(name) == u"NUMBER"    ? TFieldType::ftString
                                : QString(name) == u"DOCDATE" ? TFieldType::ftDateTime
                                                              : TFieldType::ftInteger,
                                QString(name) == u"NUMBER" ? 20 : 0);
        }
        // These four settings form the lookup: the document's TYPE is searched for in DOCTID of
        // the types table, and the NAME of the record found becomes this field's value.
        typeName->SetKeyFields("TYPE");
        typeName->SetLookupDataSet(types);
        typeName->SetLookupKeyFields("DOCTID");
        typeName->SetLookupResultField("NAME");
        documents->Open();
        const int id = documents->FieldByName("DOCID")->AsInteger();
        const int type = documents->FieldByName("TYPE")->AsInteger();
        Form form;
        auto* lookup = form.add(new TDBLookupCombo);
        // The box gets no lookup source, key or display field of its own; it has to take them from
        // the bound field's definition.
        lookup->SetDataSource(source(documents));
        lookup->SetDataField("TypeLookup");
        QVERIFY(form.show());
        QCOMPARE(lookup->count(), types->RecordCount());
        QCOMPARE(lookup->DisplayValue(), typeName->AsString());
        QCOMPARE(types->FieldByName("DOCTID")->AsInteger(), type);
        lookup->setFocus();
        // Moves to a neighbour that exists: down from the first entry, up from any other. This way
        // the choice always differs from the current type.
        QTest::keyClick(lookup, lookup->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
        const int chosen = lookup->itemData(lookup->currentIndex()).toInt();
        QVERIFY(chosen != type);
        // The choice goes into TYPE and not into the field the box is bound to; the looked-up name
        // then follows from the new key.
        QCOMPARE(documents->FieldByName("TYPE")->AsInteger(), chosen);
        QCOMPARE(typeName->AsString(), lookup->DisplayValue());
        documents->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT TYPE FROM DOCUMENT WHERE DOCID = %1").arg(id)),
                 QVariant(chosen));
    }

    // Not bound to a record, with an empty entry "(Все)": it holds the chosen key or none.
    void lookupWithoutRecord() {
        TTable* types = table("DOCTYPE", "DOCTID");
        types->Open();
        Form form;
        auto* lookup = form.add(new TDBLookupCombo);
        // The empty entry takes index 0, so the types begin at index 1 and the list has one entry
        // more than the table has records.
        lookup->SetDisplayEmpty("(Все)");
        lookup->SetLookupSource(source(types));
        lookup->SetLookupField("DOCTID");
        lookup->SetLookupDisplay("NAME");
        QVERIFY(form.show());
        QCOMPARE(lookup->count(), types->RecordCount() + 1);
        QCOMPARE(lookup->currentText(), QString("(Все)"));
        QVERIFY(lookup->KeyValue().isNull());
        int clicks = 0;
        lookup->OnClick = [&] { ++clicks; };
        lookup->setFocus();
        QTest::keyClick(lookup, Qt::Key_Down);
        QCOMPARE(lookup->KeyValue(), lookup->itemData(1));
        // Compared as text, so that a difference in variant type between the field and the entry's
        // key does not matter.
        QCOMPARE(types->FieldByName("DOCTID")->Value().toString(), lookup->KeyValue().toString());
        QCOMPARE(clicks, 1);
        // Delete returns the box to the empty entry and counts as the user's choice, so the click
        // handler runs a second time. Setting the key from code further down leaves the count at
        // 2.
        QTest::keyClick(lookup, Qt::Key_Delete);
        QVERIFY(lookup->KeyValue().isNull());
        QCOMPARE(lookup->currentText(), QString("(Все)"));
        QCOMPARE(clicks, 2);
        lookup->SetKeyValue(lookup->itemData(2));
        QCOMPARE(lookup->currentIndex(), 2);
        QCOMPARE(clicks, 2);
    }

    // The date box: the field's date; the calendar (titled, on the field's date) writes the
    // chosen day; a typed date that does not exist is refused on leaving.
    void dateEditRoundTrip() {
        TTable* transact = table("TRANSACT", "TRID");
        transact->Open();
        const int trid = transact->FieldByName("TRID")->AsInteger();
        const QDate date = transact->FieldByName("TRDATE")->AsDateTime().date();
        Form form;
        auto* edit = form.add(new TDBDateEdit);
        edit->SetDialogTitle("Выбор даты проводки");
        edit->SetButtonHint("Выбор даты");
        edit->SetDataSource(source(transact));
        edit->SetDataField("TRDATE");
        QVERIFY(form.show());
        QCOMPARE(edit->text(), date.toString("dd.MM.yyyy"));
        QCOMPARE(edit->Button()->toolTip(), QString("Выбор даты"));
        QVERIFY(!edit->Glyph().isNull());
        QString title;
        QDate offered;
        // Opening the calendar blocks inside click(), so the responder that plays the user must be
        // in place beforehand. It notes the title and the date offered, picks another day, and its
        // return value closes the dialog as accepted.
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* calendar = dialog.findChild<QCalendarWidget*>("Calendar");
            offered = calendar->selectedDate();
            calendar->setSelectedDate(QDate(2026, 5, 14));
            return int(mrOk);
        });
        edit->Button()->click();
        // The responder refers to this test's local variables, so it is removed as soon as the
        // dialog has closed.
        DialogSeam::SetModalResponder({});
        QCOMPARE(title, QString("Выбор даты проводки"));
        QCOMPARE(offered, date);
        QCOMPARE(edit->text(), QString("14.05.2026"));
        QCOMPARE(transact->State(), TDataSetState::dsEdit);
        form.leave();
        QCOMPARE(transact->FieldByName("TRDATE")->AsDateTime().date(), QDate(2026, 5, 14));
        transact->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT TRDATE FROM TRANSACT WHERE TRID = %1").arg(trid))
                     .toDate(),
                 QDate(2026, 5, 14));
        ScreenLog screen;
        edit->setFocus();
        edit->selectAll();
        // Every character is acceptable in a date, and only the whole text names a day February
        // does not have. The box can therefore refuse it only on leaving; it then reports the
        // error and takes the focus back.
        TypeText(edit, "31.02.2026");
        form.leave();
        QCOMPARE(screen.errors,
                 QStringList{"Значение '31.02.2026' не является датой (поле 'TRDATE')"});
        QVERIFY(edit->hasFocus());
        transact->Cancel();
        QCOMPARE(edit->text(), QString("14.05.2026"));
    }

    // The money box: the field's display text, its edit text while focused; typed money is
    // stored exactly; the calculator's result goes into the box.
    void calcEditRoundTrip() {
        TTable* transact = table("TRANSACT", "TRID");
        transact->Open();
        const int trid = transact->FieldByName("TRID")->AsInteger();
        TField* amount = transact->FieldByName("AMOUNT");
        amount->SetCurrency(true);
        Form form;
        auto* edit = form.add(new TRxDBCalcEdit);
        edit->SetDataSource(source(transact));
        edit->SetDataField("AMOUNT");
        QVERIFY(form.show());
        // Display text without the focus, edit text with it. Unlike in the spin edit, the focus
        // alone is enough here; no edit has to be under way.
        QCOMPARE(edit->text(), amount->DisplayText());
        edit->setFocus();
        QCOMPARE(edit->text(), amount->Text());
        edit->selectAll();
        TypeText(edit, "123456789012,3456");
        form.leave();
        // Compared as a decimal number in text form, not through a double, so a loss in the fourth
        // decimal place cannot hide behind a tolerant comparison.
        QCOMPARE(amount->Value().value<fb::ScaledNumber>().ToString(),
                 QString("123456789012.3456"));
        transact->Post();
        // The cast makes the database itself write the number out, so the check covers the stored
        // digits and not a conversion on the way back.
        QCOMPARE(scalar(QStringLiteral(
                            "SELECT CAST(AMOUNT AS VARCHAR(30)) FROM TRANSACT WHERE TRID = %1")
                            .arg(trid))
                     .toString(),
                 QString("123456789012.3456"));
        // The keys work out 12000,5 * 2 = 24001. C comes first so that whatever the calculator
        // starts with does not enter the sum.
        DialogSeam::SetModalResponder([](QDialog& dialog) {
            auto* calculator = qobject_cast<TCalculatorDialog*>(&dialog);
            for (const char* key : {"C", "1", "2", "0", "0", "0", ",", "5", "*", "2", "="}) {
                calculator->Press(key);
            }
            return int(mrOk);
        });
        edit->Button()->click();
        DialogSeam::SetModalResponder({});
        // Taking over the calculator's result starts the edit by itself. As with typed text, the
        // test reads the field only after the focus has left the box.
        QCOMPARE(transact->State(), TDataSetState::dsEdit);
        form.leave();
        QCOMPARE(amount->AsFloat(), 24001.0);
        transact->Cancel();
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDBControls)
#include "tst_dbcontrols.moc"
