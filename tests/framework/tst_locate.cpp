// The record search ("Поиск") on a grid of a ledger copy, offscreen: the fields it offers, case
// and occurrence matching, find and find next from the current record, the not-found message,
// the history kept per user, and "Отмена" during a long search returning to the start.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <memory>

#include "framework/db/rDBGrid.h"
#include "framework/db/rLocateDlg.h"
#include "framework/ui/Application.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/TestSupport.h"

using GridTest::Responders;

namespace {

// The names of the small table, in key order (ID 1, 2, ...).
const QStringList kNames = {"Петров", "Ливанов", "Иванов", "Сидоров", "иванова", "Ивашов"};
// Rows after the names in the long table: none of them contains "Ц".
constexpr int kFiller = 3000;

// How a test answers the search form: the field and string to set (empty: leave them), the
// boxes, and what to press.
struct Answer {
    QString field;
    QString value;
    bool ignoreCase = true;
    bool atEntry = false;
    bool cancel = false;
};

int RunForm(QDialog& dialog, const Answer& answer, QStringList* offered = nullptr) {
    auto& form = static_cast<TrCommonFindDlg&>(dialog);
    if (offered) {
        for (int i = 0; i < form.FieldBox->count(); ++i) {
            offered->append(form.FieldBox->itemText(i));
        }
    }
    if (answer.cancel) {
        form.CancelBtnClick();
        return form.result();
    }
    if (form.NewSearch()) {
        if (!answer.field.isEmpty()) {
            form.FieldBox->setCurrentIndex(form.FieldBox->findText(answer.field));
        }
        form.ValueBox->setEditText(answer.value);
        form.ValueBoxExit();
        form.CaseSens->setChecked(answer.ignoreCase);
        form.FindAtEntry->setChecked(answer.atEntry);
    }
    form.OKBtnClick();
    return form.result();
}

}  // namespace

class TestLocate : public QObject {
    Q_OBJECT

    QString ledger_;
    ModuleHandle library_ = 0;
    std::unique_ptr<ScopedSettingsHome> home_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TTable> table_;
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<TrDBGrid> grid_;

    // A table of people (ID, NAME, BORN, PHOTO) on a ledger copy, in a grid; `filler` more rows
    // "Строка n" follow the names.
    void showPeople(int filler = 0) {
        grid_.reset();
        source_.reset();
        table_.reset();
        db_.reset();
        ledger_ = GridTest::DemoLedgerCopy();
        db_ = GridTest::Connect(ledger_);
        TestData::Exec(*db_,
                       "CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME "
                       "VARCHAR(40), BORN DATE, PHOTO BLOB SUB_TYPE 0)");
        QString insert = QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN ");
        for (int i = 0; i < kNames.size(); ++i) {
            insert += QStringLiteral(
                          "INSERT INTO PEOPLE VALUES (%1, '%2', DATE '2026-0%3-15', "
                          "NULL); ")
                          .arg(i + 1)
                          .arg(kNames[i])
                          .arg(i + 1);
        }
        insert += QStringLiteral(
                      "WHILE (I < %1) DO BEGIN I = I + 1; INSERT INTO PEOPLE VALUES "
                      "(%2 + :I, 'Строка ' || :I, NULL, NULL); END END")
                      .arg(filler)
                      .arg(kNames.size());
        TestData::Exec(*db_, insert);
        table_ = std::make_unique<TTable>();
        table_->SetName(QStringLiteral("People"));
        table_->SetDatabase(db_.get());
        table_->SetTableName(QStringLiteral("PEOPLE"));
        table_->SetIndexFieldNames(QStringLiteral("ID"));
        table_->Open();
        table_->FieldByName("NAME")->SetDisplayLabel(QStringLiteral("Фамилия"));
        table_->FieldByName("BORN")->SetDisplayLabel(QStringLiteral("Родился"));
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(table_.get());
        grid_ = std::make_unique<TrDBGrid>();
        grid_->resize(500, 300);
        grid_->SetDataSource(source_.get());
        grid_->show();
    }

    int currentId() const { return table_->FieldByName("ID")->AsInteger(); }

    // The names shown through a text handler: the server cannot know that text, so the records
    // are read and tested here.
    void showNamesThroughHandler() {
        table_->FieldByName("NAME")->OnGetText = [](TField& field, QString& text, bool) {
            text = field.AsString();
        };
    }

    // Where the names are tested: the server ("server") or the client ("client").
    void searchPlaces() {
        QTest::addColumn<bool>("onClient");
        QTest::newRow("server") << false;
        QTest::newRow("client") << true;
    }

private slots:
    void initTestCase() {
        QVERIFY(!GridTest::DemoLedger().isEmpty());
        Application::SetTitle(QStringLiteral("Синтетический учет"));
        library_ = LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    void init() { home_ = std::make_unique<ScopedSettingsHome>(); }

    void cleanup() {
        grid_.reset();
        source_.reset();
        table_.reset();
        db_.reset();
        home_.reset();
    }

    // The display text matches from its start, or anywhere with "&По вхождению"; case is
    // ignored (in the locale, Cyrillic too) only with "&Без учета регистра".
    void matching_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("atEntry");
        QTest::addColumn<bool>("matches");
        QTest::newRow("Иванов, start, case kept") << "Иванов"
                                                  << "ив" << false << false << false;
        QTest::newRow("Иванов, start, case ignored") << "Иванов"
                                                     << "ив" << true << false << true;
        QTest::newRow("Ливанов, start") << "Ливанов"
                                        << "ив" << true << false << false;
        QTest::newRow("Ливанов, entry") << "Ливанов"
                                        << "ив" << true << true << true;
        QTest::newRow("Иванов, entry") << "Иванов"
                                       << "ив" << true << true << true;
        QTest::newRow("Иванов, entry, case kept") << "Иванов"
                                                  << "ив" << false << true << false;
        QTest::newRow("ё upper-cased") << "Пётр"
                                       << "ПЁ" << true << false << true;
        QTest::newRow("longer than text") << "Ив"
                                          << "Иванов" << true << true << false;
        QTest::newRow("date text") << "15.05.2026"
                                   << "05.2026" << true << true << true;
    }
    void matching() {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, atEntry);
        QFETCH(bool, matches);
        QCOMPARE(TrCommonFindDlg::Matches(text, value, ignoreCase, atEntry), matches);
    }

    // The grid's columns are offered by title (or by the field's label when the title is
    // blank); hidden fields and pictures are not; a grid with no usable column falls back to
    // the data set's fields by label, hidden ones too when OnlyVisible is off.
    void fieldsOffered() {
        showPeople();
        TrLocateDlg locate;
        locate.SetDBGrid(grid_.get());
        QStringList offered;
        Responders answers([&](QDialog& d) { return RunForm(d, {.cancel = true}, &offered); });
        locate.Execute(true);
        QCOMPARE(offered, (QStringList{"ID", "Фамилия", "Родился"}));

        grid_->Columns().BeginUpdate();
        grid_->Columns().Add(QStringLiteral("NAME"))->SetTitleCaption(QStringLiteral("  "));
        grid_->Columns().Add(QStringLiteral("BORN"))->SetTitleCaption(QStringLiteral(" Дата "));
        grid_->Columns().Add(QStringLiteral("PHOTO"));
        grid_->Columns().EndUpdate();
        offered.clear();
        locate.Execute(true);
        QCOMPARE(offered, (QStringList{"Фамилия", "Дата"}));

        grid_->Columns().Clear();
        grid_->Columns().Add(QStringLiteral("PHOTO"));
        table_->FieldByName("ID")->SetVisible(false);
        offered.clear();
        locate.Execute(true);
        QCOMPARE(offered, (QStringList{"Фамилия", "Родился"}));
        locate.SetOnlyVisible(false);
        offered.clear();
        locate.Execute(true);
        QCOMPARE(offered, (QStringList{"ID", "Фамилия", "Родился"}));
        QVERIFY(answers.errors.isEmpty());
    }

    // Find starts at the first record; find next right after a hit skips it, and after the user
    // moved it starts with the record there; at the end it says so and stays where it was.
    void findAndFindNext_data() { searchPlaces(); }
    void findAndFindNext() {
        QFETCH(bool, onClient);
        showPeople();
        if (onClient) {
            showNamesThroughHandler();
        }
        QCOMPARE(table_->CanSearchTextOnServer(table_->FieldByName("NAME")), !onClient);
        TrLocateDlg locate;
        locate.SetDBGrid(grid_.get());
        Answer answer{.field = "Фамилия", .value = "  ив ", .atEntry = true};
        Responders answers([&](QDialog& d) { return RunForm(d, answer); });
        table_->Last();
        locate.Execute(true);
        QCOMPARE(currentId(), 2);  // Ливанов
        QVERIFY(locate.HasSearched());
        QCOMPARE(locate.LastValue(), QStringLiteral("ив"));
        QCOMPARE(locate.LastField(), QStringLiteral("Фамилия"));
        const QList<int> expected = {3, 5, 6};
        for (int id : expected) {
            locate.Execute(false);
            QCOMPARE(currentId(), id);
        }
        QVERIFY(answers.boxes.isEmpty());
        locate.Execute(false);
        QCOMPARE(currentId(), 6);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].text,
                 QStringLiteral("Подстрока \"ив\" в поле \"Фамилия\" не найдена."));
        QCOMPARE(answers.boxes[0].caption, QStringLiteral("Синтетический учет"));
        QVERIFY(answers.boxes[0].flags & MB_ICONINFORMATION);
        QVERIFY(locate.HasSearched());  // not found is no cancel: find next stays on

        // The user moved: the search continues with the record that is current.
        table_->First();
        table_->Next();
        table_->Next();  // Иванов, not the last hit
        locate.Execute(false);
        QCOMPARE(currentId(), 3);

        // From the start, case kept and from the beginning: only the capitalised names.
        answer = {.field = "Фамилия", .value = "Ив", .ignoreCase = false};
        locate.Execute(true);
        QCOMPARE(currentId(), 3);
        locate.Execute(false);
        QCOMPARE(currentId(), 6);
        QVERIFY(!locate.IgnoreCase());
        QVERIFY(answers.errors.isEmpty());
    }

    // Shown for find next, the form searches by itself as soon as it is up, with the last
    // conditions, and closes on the hit.
    void findNextSearchesWhenShown() {
        showPeople();
        TrLocateDlg locate;
        locate.SetDBGrid(grid_.get());
        bool closedByItself = false;
        Responders answers([&](QDialog& d) {
            auto& form = static_cast<TrCommonFindDlg&>(d);
            if (form.NewSearch()) {
                return RunForm(d, {"Фамилия", "иван"});
            }
            form.show();
            closedByItself = QTest::qWaitFor([&] { return form.Finished(); }, 5000);
            return form.result();
        });
        locate.Execute(true);
        QCOMPARE(currentId(), 3);
        locate.Execute(false);
        QVERIFY(closedByItself);
        QCOMPARE(currentId(), 5);
        QVERIFY(answers.errors.isEmpty());
    }

    // Dates are searched in their display text.
    void findByDate() {
        showPeople();
        TrLocateDlg locate;
        locate.SetDBGrid(grid_.get());
        const QString text = table_->FieldByName("BORN")->DisplayText();  // of Петров
        QVERIFY(!text.isEmpty());
        table_->Next();
        table_->Next();
        table_->Next();
        const QString sought = table_->FieldByName("BORN")->DisplayText();
        Responders answers([&](QDialog& d) { return RunForm(d, {"Родился", sought}); });
        table_->First();
        locate.Execute(true);
        QCOMPARE(currentId(), 4);
        QVERIFY(answers.errors.isEmpty());
    }

    // Find next before any search, and a search without an open data set or while editing.
    void refusals() {
        showPeople();
        TrLocateDlg locate;
        QAction find, next;
        locate.SetFindControl(&find);
        locate.SetNextControl(&next);
        locate.SetDBGrid(grid_.get());
        QVERIFY(find.isEnabled());
        QVERIFY(!next.isEnabled());
        int shown = 0;
        Responders answers([&](QDialog&) {
            ++shown;
            return int(mrCancel);
        });
        locate.Execute(false);
        QCOMPARE(shown, 0);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].text, QStringLiteral("Необходимо провести первый поиск."));
        QVERIFY(answers.boxes[0].flags & MB_ICONERROR);

        table_->Edit();
        QVERIFY(!locate.CanSearch());
        QVERIFY(!find.isEnabled());
        QCOMPARE(TestData::ErrorOf([&] { locate.Execute(true); }),
                 QStringLiteral("Поиск недоступен."));
        table_->Cancel();
        QVERIFY(find.isEnabled());
        table_->Close();
        QVERIFY(!locate.CanSearch());
        QCOMPARE(TestData::ErrorOf([&] { locate.Execute(true); }),
                 QStringLiteral("Поиск недоступен."));
        QCOMPARE(shown, 0);
    }

    // The form refuses a blank string; "Найти" is enabled only with a field and a string.
    void formRefusesBlank() {
        showPeople();
        TrCommonFindDlg form;
        form.Setup(grid_.get(), table_.get(), 15, QString(), QString(), {}, false, true, true,
                   true);
        QVERIFY(!form.OKBtn->isEnabled());
        form.ValueBox->setEditText(QStringLiteral("   "));
        QVERIFY(!form.OKBtn->isEnabled());
        QCOMPARE(TestData::ErrorOf([&] { form.OKBtnClick(); }),
                 QStringLiteral("Нет строки для поиска."));
        form.ValueBox->setEditText(QStringLiteral("Ив"));
        QVERIFY(form.OKBtn->isEnabled());
        QVERIFY(!form.Finished());

        // A continued search keeps its conditions: the group is disabled.
        TrCommonFindDlg next;
        next.Setup(grid_.get(), table_.get(), 15, "Фамилия", "Ив", {"Ив"}, false, false, true,
                   true);
        QVERIFY(!next.GroupBox1->isEnabled());
        QCOMPARE(next.FieldBox->currentText(), QStringLiteral("Фамилия"));
    }

    // Strings join the history at the top once, trimmed; it holds MaxBufferItems + 1 and is
    // kept per user, so a new component (the next start) offers it again.
    void history() {
        showPeople();
        const QString key = QStringLiteral("\\Software\\VeskTest\\Find");
        QStringList offered;
        auto locate = std::make_unique<TrLocateDlg>();
        locate->SetHistoryKey(key);
        locate->SetMaxBufferItems(2);
        locate->SetMaxBufferItems(-5);  // ignored
        QCOMPARE(locate->MaxBufferItems(), 2);
        locate->SetDBGrid(grid_.get());
        Answer answer;
        Responders answers([&](QDialog& d) {
            offered = static_cast<TrCommonFindDlg&>(d).History();
            return RunForm(d, answer);
        });
        const QStringList strings = {"Пет", " Сид ", "Пет", "Ив", "Лив"};
        for (const QString& s : strings) {
            answer.value = s;
            locate->Execute(true);
        }
        QCOMPARE(locate->History(), (QStringList{"Лив", "Ив", "Сид"}));
        QCOMPARE(offered, (QStringList{"Ив", "Сид", "Пет"}));

        locate = std::make_unique<TrLocateDlg>();
        locate->SetHistoryKey(key);
        QCOMPARE(locate->History(), (QStringList{"Лив", "Ив", "Сид"}));
        locate->SetDBGrid(grid_.get());
        answer.value = "Пет";
        locate->Execute(true);
        QCOMPARE(offered, (QStringList{"Лив", "Ив", "Сид"}));
        QCOMPARE(currentId(), 1);
    }

    // "Отмена" during a long search stops it and the data set returns to where it stood;
    // find next is not offered after a cancel.
    void cancelReturnsToStart_data() { searchPlaces(); }
    void cancelReturnsToStart() {
        QFETCH(bool, onClient);
        showPeople(kFiller);
        if (onClient) {
            showNamesThroughHandler();
        }
        TrLocateDlg locate;
        locate.SetDBGrid(grid_.get());
        // Small steps, so that the search of a few thousand records takes many of them.
        locate.OnCreateDialog = [](TrCommonFindDlg& form) { form.SetRecordsPerStep(1); };
        table_->Next();
        table_->Next();
        int steps = 0;
        bool animated = true;  // the search's picture shows while it runs, and only then
        Responders answers([&](QDialog& d) {
            auto& form = static_cast<TrCommonFindDlg&>(d);
            // Pressed while the search runs (the form looks at the input between its steps).
            QTimer press;
            QObject::connect(&press, &QTimer::timeout, &form, [&] {
                animated = animated && !form.Animate->isHidden();
                if (form.Searching() && ++steps == 5) {
                    press.stop();
                    form.CancelBtn->click();
                }
            });
            press.start(0);
            const int result = RunForm(d, {"Фамилия", "Ц", true, true});
            animated = animated && form.Animate->isHidden();
            return result;
        });
        locate.Execute(true);
        QCOMPARE(steps, 5);
        QVERIFY(animated);
        QCOMPARE(currentId(), 3);
        QVERIFY(!locate.HasSearched());
        QVERIFY(answers.boxes.isEmpty());

        // Uncancelled, the same search reads to the end and says it found nothing.
        locate.OnCreateDialog = {};
        Responders plain([&](QDialog& d) { return RunForm(d, {"Фамилия", "Ц", true, true}); });
        locate.Execute(true);
        QCOMPARE(currentId(), 3);
        QCOMPARE(plain.boxes.size(), 1);
        Responders far([&](QDialog& d) {
            return RunForm(d, {"Фамилия", QStringLiteral("Строка %1").arg(kFiller)});
        });
        locate.Execute(true);
        QCOMPARE(currentId(), kNames.size() + kFiller);
    }

    // F1 opens the search's page of the manual from any of its controls; "What's this" on the
    // form itself (its own context) opens nothing, on a control its page; Escape while no
    // search runs closes the form with Cancel.
    void helpAndEscape() {
        showPeople();
        TrCommonFindDlg form;
        form.Setup(grid_.get(), table_.get(), 15, QString(), QString(), {}, false, true, true,
                   true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto page = [] {
            return HelpSystem::Viewer() ? HelpSystem::Viewer()->Page() : QString("(no viewer)");
        };
        for (QWidget* control : QList<QWidget*>{form.FieldBox, form.ValueBox, form.OKBtn}) {
            delete HelpSystem::Viewer();
            QTest::keyClick(control, Qt::Key_F1);
            QCOMPARE(page(), QStringLiteral("windows.html#find"));
        }
        delete HelpSystem::Viewer();
        QEvent own(QEvent::WhatsThis);
        QApplication::sendEvent(&form, &own);
        QCOMPARE(page(), QStringLiteral("(no viewer)"));
        QEvent control(QEvent::WhatsThis);
        QApplication::sendEvent(form.CaseSens, &control);
        QCOMPARE(page(), QStringLiteral("windows.html#find"));
        delete HelpSystem::Viewer();
        QTest::keyClick(form.FieldBox, Qt::Key_Escape);
        QVERIFY(form.Finished());
        QCOMPARE(form.result(), int(mrCancel));
    }

    // A new data set on the source resets the last conditions (the history stays).
    void dataSetChangeResets() {
        showPeople();
        TrLocateDlg locate;
        locate.SetDataSource(source_.get());
        Responders answers([&](QDialog& d) { return RunForm(d, {"Фамилия", "Сид"}); });
        locate.Execute(true);
        QCOMPARE(currentId(), 4);
        QVERIFY(locate.HasSearched());
        TTable other;
        other.SetDatabase(db_.get());
        other.SetTableName(QStringLiteral("PEOPLE"));
        other.SetIndexFieldNames(QStringLiteral("ID"));
        other.Open();
        source_->SetDataSet(&other);
        QVERIFY(!locate.HasSearched());
        QVERIFY(locate.LastValue().isEmpty());
        QCOMPARE(locate.History(), QStringList{"Сид"});
        source_->SetDataSet(table_.get());
    }
};

QTEST_MAIN(TestLocate)
#include "tst_locate.moc"
