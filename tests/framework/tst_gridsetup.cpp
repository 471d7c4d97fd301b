// Per-user grid layouts on the ledger data module's data sets and a real settings store: the
// layout key, the values written (a table of exact texts) and read (carriage-return fall-back,
// colour names, style codes, bad parts, the grid's own values), a layout kept per data set,
// removed fields skipped, widths in characters that never drift, and the column setup dialog:
// include, exclude, order, drag and drop, fixed columns, row highlighting, the font dialog,
// "Восстановить исходные значения", cancel leaving the grid exactly as it was, and the setup of
// a data set's fields without a grid.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFontComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "framework/db/rDBGrid.h"
#include "framework/db/rDualListFldDlg.h"
#include "framework/db/rSetupFields.h"
#include "framework/ui/ColorBox.h"
#include "framework/ui/FontDialog.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"

using GridTest::Responders;

namespace {

// Parts of one saved column value are separated by this control character and not by a printable
// sign, so a caption holding commas, semicolons or bars still splits correctly.
const QChar kSep(4);

// The parts go in a set order: caption, alignment, width in pixels, background colour, font style
// code, font size, font colour, font family. A shorter list is a valid value too; the reader gives
// the parts left out their defaults, which several tests use by writing the caption alone.
QString Joined(const QStringList& parts) {
    return parts.join(kSep);
}

// Has no trailing backslash. The layout key puts one in before the grid's name, so tests that
// compare keys must add it themselves.
QString GridsKey() {
    return FrameworkSettings::RegistryRoot() + QStringLiteral("\\Vesk\\Zezodeza\\Grids");
}

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->item(i)->text());
    }
    return texts;
}

// Reads the grid's column list, not its model. The two are kept apart on purpose: tests that must
// know what the cells show also ask DataModel()->ColumnField().
QStringList ColumnFields(const TrDBGrid& grid) {
    QStringList names;
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        names.append(grid.Columns()[i]->FieldName());
    }
    return names;
}

// The values of a key, in stored order.
QList<std::pair<QString, QString>> ValuesOf(const QString& key) {
    // A key that does not exist gives an empty list, the same as a key without values; where the
    // difference matters, the tests ask KeyExists() or HasSavedLayout(). In a saved layout
    // positions 0 to 2 are FixedCols, DefaultRowHeight and RowSelect, and the columns start at
    // position 3.
    QList<std::pair<QString, QString>> values;
    TRegistry registry;
    if (registry.OpenKeyReadOnly(key)) {
        for (const QString& name : registry.GetValueNames()) {
            values.append({name, registry.ReadString(name)});
        }
    }
    return values;
}

// The list's order matters, because the grid shows its columns in the order of the stored values.
// Writing changes nothing in a grid that already stands; the test calls ReloadLayout() afterwards.
// A failed QVERIFY leaves this helper only, and the calling test goes on with the failure
// recorded.
void WriteValues(const QString& key, const QList<std::pair<QString, QString>>& values) {
    TRegistry registry;
    QVERIFY(registry.OpenKey(key, true));
    for (const auto& [name, value] : values) {
        registry.WriteString(name, value);
    }
}

// Selects one item of a list as a click does.
void Pick(QListWidget* list, const QString& text) {
    // The check must come before found.first(), which needs a list that is not empty. The old
    // selection is cleared first, since the include and exclude buttons act on all selected items
    // and would move leftovers along. The current item and the selected item are separate states
    // of a list widget, so both are set.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->clearSelection();
    list->setCurrentItem(found.first());
    found.first()->setSelected(true);
}

// Types a number into a spin box and confirms it with Enter, as a user does.
void TypeNumber(QSpinBox* spin, int value) {
    // The old number is selected so that the typed digits replace it and are not inserted into it.
    // Real keys are used because setValue() with the number already shown emits nothing, while
    // Return emits editingFinished even then; widthsDoNotDrift() depends on retyping the same
    // number.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
}

}  // namespace

// One object runs all the tests, so whatever a test builds stays in the members until cleanup()
// drops it. Tests with a grid start from transactGrid(), work the dialog through setup(), then
// compare the grid and the stored values. Tests without a grid of the program's own take
// openDemo() and build the rest locally.
class TestGridSetup : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettingsHome> home_;
    // The grid is given a raw pointer to the source, and the source one to a data set of the
    // module. The members are therefore declared, and in cleanup() released, so that the user goes
    // before what it uses.
    std::unique_ptr<TDM1> dm_;
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<TrDBGrid> grid_;
    ModuleHandle library_ = 0;

    // Builds the data module in the order its steps need: the connection is opened before the data
    // sets, and the data sets before their account columns are set. The reference holds until
    // cleanup() or another call, which would replace the module under a grid still using it; for
    // that reason fieldsWithoutGrid() builds its second module by hand.
    TDM1& openDemo() {
        // Set before the module is created, so whatever reads the current date while the module is
        // built or its data sets are opened gets the same day on each run.
        CurrentDate = QDate(2026, 5, 15);
        dm_ = std::make_unique<TDM1>();
        dm_->Vesk->SetAliasName(QString());
        dm_->Vesk->SetParams({QStringLiteral("SERVER NAME=") + GridTest::DemoLedger()});
        dm_->Vesk->Open(QStringLiteral("SYSDBA"), QString());
        dm_->OpenLedgerDataSets();
        dm_->SetAccountColumns();
        return *dm_;
    }

    // The transactions grid of the data module, its layouts under the program's grid key;
    // designed with whole-row highlighting or without.
    TrDBGrid& transactGrid(bool rowSelect = false) {
        TDM1& dm = openDemo();
        source_ = std::make_unique<TDataSource>();
        source_->SetDataSet(dm.Transact);
        grid_ = std::make_unique<TrDBGrid>();
        grid_->resize(600, 300);
        // Row highlighting is set before the data source and the key, so it counts as the design
        // value that restoreDefaults() expects to come back.
        grid_->SetRowSelect(rowSelect);
        grid_->SetDataSource(source_.get());
        // Comes last: with an open data set already attached, giving the key is enough to have a
        // saved layout read, as the second grid in savedValues() shows. Here the store is still
        // empty, so the grid starts with its default columns.
        grid_->SetRegKey(GridsKey());
        return *grid_;
    }

    // Must match the first row of layoutKey_data(): the grid key, a backslash, the grid's name, a
    // semicolon and the data set's name. The tests give the grid no name themselves, and the key
    // then holds DBGrid1.
    QString transactKey() const { return GridsKey() + QStringLiteral("\\DBGrid1;Transact"); }

    // Runs the setup of the grid with the script working the dialog: the dialog ends as the
    // script's buttons end it (cancelled when none does).
    void setup(const std::function<void(TrDualListFldDlg&)>& script,
               const std::function<int(TrFontDialog&)>& font = {}) {
        // The responder stands in for the modal loop and is entered again when the script clicks
        // the font button: the font dialog is then answered while the setup dialog's script is
        // still running. Any other dialog is cancelled.
        Responders responders([&](QDialog& dialog) {
            if (auto* setupDialog = qobject_cast<TrDualListFldDlg*>(&dialog)) {
                // Set before the script runs, so a script that clicks no closing button, or that
                // is cut short by a failed check, ends as a cancel and saves nothing.
                setupDialog->setResult(mrCancel);
                script(*setupDialog);
                return setupDialog->result();
            }
            if (auto* fontDialog = qobject_cast<TrFontDialog*>(&dialog)) {
                return font ? font(*fontDialog) : int(mrCancel);
            }
            return int(mrCancel);
        });
        // Must run while the responder object is alive. The errors gathered meanwhile are checked
        // afterwards; that check ends this helper only, so the test carries on with its own
        // comparisons.
        grid_->SetupFields()->ExecuteSetup();
        QVERIFY2(responders.errors.isEmpty(), qPrintable(responders.errors.join('\n')));
    }

    // The value a column is saved with when nothing of it was changed.
    QString defaultValue(int column) const {
        // Caption, alignment and width come from the live column, as the pixel width depends on
        // the font's measure on this machine. The other five parts are literal texts and hold only
        // for a grid with the application font set in initTestCase() and a column whose colours
        // were left alone.
        const TColumn* c = grid_->Columns()[column];
        return Joined({c->TitleCaption(), QString::number(int(c->Alignment())),
                       QString::number(c->Width()), "clWindow", "0", "8", "clWindowText",
                       "Liberation Sans"});
    }

private slots:
    void initTestCase() {
        // Set before any grid exists. The saved texts "8" and "Liberation Sans", and the widths
        // counted in characters, all rest on this font. If the check below fails, Qt Test skips
        // the test functions altogether, since none can run without the demo ledger.
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        library_ = LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        QVERIFY(!GridTest::DemoLedger().isEmpty());
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    // Runs before each test function and each data row, so a layout saved by one cannot be read by
    // the next. restoreDefaults(), for one, begins by checking that nothing is saved under the
    // same key other tests write to.
    void init() { home_ = std::make_unique<ScopedSettingsHome>(); }
    void cleanup() {
        // The grid goes first, as it points to the source, which points into the module. The
        // settings home goes last, so that anything reading or writing settings while it is torn
        // down still meets this test's own store.
        grid_.reset();
        source_.reset();
        dm_.reset();
        home_.reset();
    }

    // A backslash is put between the key and the name unless the key already ends in a backslash
    // or a colon. Without a grid the name part stays empty but its semicolon remains, giving
    // "\;Transact". An empty key gives an empty layout key.
    void layoutKey_data() {
        QTest::addColumn<QString>("regKey");
        QTest::addColumn<bool>("withGrid");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grid") << "\\Software\\X\\Grids" << true
                              << "\\Software\\X\\Grids\\DBGrid1;Transact";
        QTest::newRow("ends in a backslash")
            << "\\Software\\X\\Grids\\" << true << "\\Software\\X\\Grids\\DBGrid1;Transact";
        QTest::newRow("ends in a colon")
            << "\\Software\\X:" << true << "\\Software\\X:DBGrid1;Transact";
        QTest::newRow("no key") << "" << true << "";
        QTest::newRow("fields of a data set")
            << "\\Software\\X\\Fields" << false << "\\Software\\X\\Fields\\;Transact";
    }
    void layoutKey() {
        QFETCH(QString, regKey);
        QFETCH(bool, withGrid);
        QFETCH(QString, expected);
        TDM1& dm = openDemo();
        // Declared before the grid and the setup object, so it is destroyed after them and neither
        // is left with a pointer to a dead source.
        TDataSource source;
        source.SetDataSet(dm.Transact);
        TrDBGrid grid;
        TrSetupFields fields;
        if (withGrid) {
            grid.SetDataSource(&source);
            grid.SetRegKey(regKey);
            QCOMPARE(grid.SetupFields()->LayoutKey(), expected);
            // The setup object belongs to the grid and must point back to it; this is how it knows
            // to lay out columns and not the fields of the data set.
            QCOMPARE(grid.SetupFields()->DBGrid(), &grid);
        } else {
            fields.SetDataSource(&source);
            fields.SetRegKey(regKey);
            QCOMPARE(fields.LayoutKey(), expected);
        }
    }

    // The values a layout is saved with, exactly, in their order.
    void savedValues_data() {
        // The data holds just the name of an edit; the test branches on it in the dialog script,
        // in the font script and when it builds the expected values. A new row needs a branch in
        // all of these places where it differs from "unchanged".
        QTest::addColumn<QString>("edit");
        QTest::newRow("unchanged") << "unchanged";
        QTest::newRow("one column set up") << "one column";
        QTest::newRow("underline and an unnamed colour") << "underline";
        QTest::newRow("columns moved") << "order";
    }
    void savedValues() {
        QFETCH(QString, edit);
        TrDBGrid& grid = transactGrid();
        // Also a precondition for the rest: the test relies on DEBET being column 2 and CREDIT
        // column 3, and on there being five columns.
        QCOMPARE(ColumnFields(grid),
                 (QStringList{"Signal", "TRDATE", "DEBET", "CREDIT", "AMOUNT"}));
        const int charWidth = TrDBGrid::CharWidth(grid.font());
        QFont serif(QStringLiteral("Liberation Serif"), 10);
        if (edit == "underline") {
            // The columns are made customized before the colour is set on one of them. 0x123456
            // matches no named colour, so it has to be saved as the hexadecimal text "$00123456"
            // and not as a name like clYellow.
            grid.Columns().SetState(TDBGridColumns::csCustomized);
            grid.Columns()[3]->SetColor(0x123456);
        }
        setup(
            [&](TrDualListFldDlg& dialog) {
                if (edit == "one column") {
                    Pick(dialog.DstList, QStringLiteral("Дебет"));
                    dialog.DisplayName->setText(QStringLiteral("Дт"));
                    dialog.AlignBox->setCurrentIndex(1);
                    // The width is typed before the font is changed, so 12 characters are measured
                    // in the grid's own font. The expected value is 12 * charWidth, which also
                    // shows that the later change to Liberation Serif 10 leaves the pixel width
                    // alone.
                    TypeNumber(dialog.ColWidth, 12);
                    dialog.ColorBox->SetSelected(clYellow);
                    dialog.FontBtn->click();
                    TypeNumber(dialog.FixedSpin, 1);
                    dialog.RowSelect->setChecked(true);
                } else if (edit == "underline") {
                    Pick(dialog.DstList, QStringLiteral("Кредит"));
                    dialog.FontBtn->click();
                } else if (edit == "order") {
                    // Starting from Signal, TRDATE, DEBET, CREDIT, AMOUNT: including "Знак"
                    // appends FACTOR, excluding "Состояние" drops Signal, and moving "Сумма" up
                    // puts AMOUNT before CREDIT. The result is TRDATE, DEBET, AMOUNT, CREDIT,
                    // FACTOR.
                    Pick(dialog.SrcList, QStringLiteral("Знак"));
                    dialog.IncludeBtn->click();
                    Pick(dialog.DstList, QStringLiteral("Состояние"));
                    dialog.ExcludeBtn->click();
                    Pick(dialog.DstList, QStringLiteral("Сумма"));
                    dialog.UpBtn->click();
                }
                // Confirmed in the "unchanged" case too: OK writes the whole layout even when
                // nothing was edited.
                dialog.OKBtn->click();
            },
            [&](TrFontDialog& font) {
                if (edit == "one column") {
                    font.FontName->setCurrentFont(serif);
                    // Entry 3 stands for bold and italic together and is saved as style code "3";
                    // readColumnValue() reads the same code back as both.
                    font.FontStyle->setCurrentIndex(3);
                    font.FontSize->setValue(10);
                    font.FontColorBox->SetSelected(clRed);
                } else {
                    font.Underline->setChecked(true);
                }
                return int(mrOk);
            });
        // The grid's own three values are written before the columns, so column n is found at
        // expected[3 + n] below. The row height is taken from the grid because no edit here
        // changes it.
        QList<std::pair<QString, QString>> expected = {
            {"FixedCols", edit == "one column" ? "1" : "0"},
            {"DefaultRowHeight", QString::number(grid.DefaultRowHeight())},
            {"RowSelect", edit == "one column" ? "1" : "0"}};
        if (edit == "order") {
            // The names are listed in the order expected in the store, while each value is looked
            // up by field, so a wrong column order in the grid shows up as a difference. FACTOR is
            // the fifth column, hence index 3 + 4 = 7 in the check that follows.
            for (const char* name : {"TRDATE", "DEBET", "AMOUNT", "CREDIT", "FACTOR"}) {
                const int column = grid.Columns().IndexOfField(name);
                expected.append({name, defaultValue(column)});
            }
            QCOMPARE(expected[7].second.section(kSep, 0, 0), QStringLiteral("Знак"));
        } else {
            for (int column = 0; column < 5; ++column) {
                expected.append({grid.Columns()[column]->FieldName(), defaultValue(column)});
            }
        }
        if (edit == "one column") {
            // Index 5 is 3 + 2, the DEBET column. All eight parts differ from the default here or
            // are set on purpose, so a part written in the wrong place cannot pass.
            expected[5].second = Joined({"Дт", "1", QString::number(12 * charWidth), "clYellow",
                                         "3", "10", "clRed", "Liberation Serif"});
        } else if (edit == "underline") {
            // Index 6 is 3 + 3, the CREDIT column. The style part stays "0" although the font is
            // underlined, since the style codes cover bold and italic alone. The live column keeps
            // the underline, as the next check shows; a grid that reads the layout does not get
            // it.
            expected[6].second = Joined({"Кредит", "2", QString::number(grid.Columns()[3]->Width()),
                                         "$00123456", "0", "8", "clWindowText", "Liberation Sans"});
            QVERIFY(grid.Columns()[3]->Font().underline());
        }
        QCOMPARE(ValuesOf(transactKey()), expected);
        QVERIFY(grid.SetupFields()->HasSavedLayout());

        // Read back by a grid of its own, the layout gives the same columns.
        const QList<TColumnValues> saved = grid.Columns().Values();
        TrDBGrid again;
        again.SetDataSource(source_.get());
        again.SetRegKey(GridsKey());
        QCOMPARE(ColumnFields(again), ColumnFields(grid));
        for (int i = 0; i < again.Columns().Count(); ++i) {
            const TColumn* read = again.Columns()[i];
            const TColumn* written = grid.Columns()[i];
            QCOMPARE(read->TitleCaption(), written->TitleCaption());
            QCOMPARE(read->Alignment(), written->Alignment());
            QCOMPARE(read->Width(), written->Width());
            QCOMPARE(read->Color(), written->Color());
            QCOMPARE(read->FontColor(), written->FontColor());
            // Fonts are compared part by part and not as whole QFont values, because the underline
            // may be set on the written column but is lost in the saved text, as the last check of
            // the loop demands.
            QCOMPARE(read->Font().family(), written->Font().family());
            QCOMPARE(read->Font().bold(), written->Font().bold());
            QCOMPARE(read->Font().italic(), written->Font().italic());
            QCOMPARE(read->Font().pointSize(), written->Font().pointSize());
            QVERIFY(!read->Font().underline());
        }
        QCOMPARE(again.FixedCols(), grid.FixedCols());
        QCOMPARE(again.RowSelect(), grid.RowSelect());
        QCOMPARE(again.DefaultRowHeight(), grid.DefaultRowHeight());
        QCOMPARE(grid.Columns().Values(), saved);
    }

    // A saved column value as it is read: split at code 4 or at carriage returns; a missing or
    // bad part takes its default; style codes add to the grid's font or make it plain.
    void readColumnValue_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("boldGridFont");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("width");
        QTest::addColumn<TColor>("color");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<int>("size");
        QTest::addColumn<TColor>("fontColor");
        QTest::addColumn<QString>("family");
        // The bar only keeps the rows readable; each row replaces it with the separator under
        // test. The bars are replaced throughout, so no part may contain one.
        const QString full = "Дт|1|72|clYellow|3|10|clRed|Liberation Serif";
        QTest::newRow("code 4") << QString(full).replace('|', kSep) << false << "Дт" << 1 << 72
                                << clYellow << true << true << false << 10 << clRed
                                << "Liberation Serif";
        QTest::newRow("carriage returns")
            << QString(full).replace('|', '\r') << false << "Дт" << 1 << 72 << clYellow << true
            << true << false << 10 << clRed << "Liberation Serif";
        // The line feed after each carriage return must not stay at the front of the next part,
        // where it would spoil a colour name or a font family.
        QTest::newRow("carriage returns and line feeds")
            << QString(full).replace('|', "\r\n") << false << "Дт" << 1 << 72 << clYellow << true
            << true << false << 10 << clRed << "Liberation Serif";
        QTest::newRow("title only") << "Дт" << false << "Дт" << 0 << 80 << clWindow << false
                                    << false << false << 8 << clWindowText << "Liberation Sans";
        // Each part falls back on its own: alignment 7 becomes 0, width "abc" 80, the unknown
        // colour clWindow, size 0 the grid's 8, the out-of-range font colour clWindowText and the
        // empty family the grid's. Style 9 is no known code, so the font keeps the bold and the
        // underline of the grid. The good caption is still used.
        QTest::newRow("bad parts")
            << QString("Дт|7|abc|nonsense|9|0|$FF000099|").replace('|', kSep) << true << "Дт" << 0
            << 80 << clWindow << true << false << true << 8 << clWindowText << "Liberation Sans";
        // Style 0 is not the same as a missing style: it takes bold and underline away from the
        // grid's font. The font colour is given as a decimal number here, and 255 is read as
        // clRed.
        QTest::newRow("plain on a bold underlined grid font")
            << QString("Дт|2|60|$00123456|0|9|255|Liberation Mono").replace('|', kSep) << true
            << "Дт" << 2 << 60 << TColor(0x123456) << false << false << false << 9 << clRed
            << "Liberation Mono";
        // Style 2 adds italic and leaves the grid's bold and underline in place. Width 5000 and
        // size 300 are numbers but out of range, so they give 80 and 8 as if they were missing.
        QTest::newRow("italic added to a bold grid font")
            << QString("Дт|0|5000|clBtnFace|2|300|clHighlightText|Liberation Sans")
                   .replace('|', kSep)
            << true << "Дт" << 0 << 80 << clBtnFace << true << true << true << 8 << clHighlightText
            << "Liberation Sans";
    }
    void readColumnValue() {
        QFETCH(QString, value);
        QFETCH(bool, boldGridFont);
        TrDBGrid& grid = transactGrid();
        // The font is changed before the layout is reloaded, because the missing parts and the
        // style codes take the grid's font at that time as their base.
        if (boldGridFont) {
            QFont font = grid.font();
            font.setBold(true);
            font.setUnderline(true);
            grid.setFont(font);
        }
        // The column under test stands second, behind a plain one, so a value read into the wrong
        // column is noticed. The following comparison also shows that a layout lists all that is
        // shown: fields it does not name are left out.
        WriteValues(transactKey(), {{"TRDATE", Joined({"Дата", "0", "70"})}, {"DEBET", value}});
        grid.SetupFields()->ReloadLayout();
        QCOMPARE(ColumnFields(grid), (QStringList{"TRDATE", "DEBET"}));
        const TColumn* column = grid.Columns()[1];
        QTEST(column->TitleCaption(), "caption");
        QTEST(int(column->Alignment()), "alignment");
        QTEST(column->Width(), "width");
        QTEST(column->Color(), "color");
        QTEST(column->Font().bold(), "bold");
        QTEST(column->Font().italic(), "italic");
        QTEST(column->Font().underline(), "underline");
        QTEST(column->Font().pointSize(), "size");
        QTEST(column->FontColor(), "fontColor");
        QTEST(column->Font().family(), "family");
    }

    // The grid's own values: fixed columns (at most all but one), whole-row highlighting (off
    // when missing), the row height (17 when missing or no number within 1..200).
    void readGridValues_data() {
        QTest::addColumn<QString>("fixedCols");
        QTest::addColumn<QString>("rowSelect");
        QTest::addColumn<QString>("rowHeight");
        QTest::addColumn<int>("expectedFixed");
        QTest::addColumn<bool>("expectedRowSelect");
        QTest::addColumn<int>("expectedHeight");
        QTest::newRow("all set") << "1"
                                 << "1"
                                 << "25" << 1 << true << 25;
        // The test writes three columns, so at most two can be fixed and 99 is cut down to 2. A
        // row height of 200 is the highest accepted value and is taken as it is.
        QTest::newRow("too many fixed") << "99"
                                        << "0"
                                        << "200" << 2 << false << 200;
        // A null string tells the test to leave the value out of the store altogether, which is
        // not the same as writing an empty text.
        QTest::newRow("missing") << QString() << QString() << QString() << 0 << false << 17;
        QTest::newRow("no numbers") << "два"
                                    << "да"
                                    << "x" << 0 << false << 17;
        // A negative number of fixed columns gives 0, and a height of 500 falls back to 17; it is
        // not cut down to 200 as the fixed columns are cut to their maximum.
        QTest::newRow("out of range") << "-1"
                                      << "1"
                                      << "500" << 0 << true << 17;
    }
    void readGridValues() {
        QFETCH(QString, fixedCols);
        QFETCH(QString, rowSelect);
        QFETCH(QString, rowHeight);
        TrDBGrid& grid = transactGrid();
        // Both differ from what a missing value must give, off and 17, so the "missing" row passes
        // only if loading really resets them and does not just leave the grid as it was.
        grid.SetRowSelect(true);
        grid.SetDefaultRowHeight(40);
        QList<std::pair<QString, QString>> values;
        for (const auto& [name, value] :
             {std::pair{"FixedCols", fixedCols}, std::pair{"RowSelect", rowSelect},
              std::pair{"DefaultRowHeight", rowHeight}}) {
            if (!value.isNull()) {
                values.append({name, value});
            }
        }
        values += {{"TRDATE", "Дата"}, {"DEBET", "Дебет"}, {"AMOUNT", "Сумма"}};
        WriteValues(transactKey(), values);
        grid.SetupFields()->ReloadLayout();
        QTEST(grid.FixedCols(), "expectedFixed");
        QTEST(grid.RowSelect(), "expectedRowSelect");
        QTEST(grid.DefaultRowHeight(), "expectedHeight");
    }

    // A layout belongs to its data set: the same grid showing another data set shows that
    // one's columns, and the first layout again when it shows the first data set again. A
    // saved column whose field is gone is skipped, the others keep their order.
    void layoutPerDataSet() {
        TrDBGrid& grid = transactGrid();
        // RowSelect stands between the columns on purpose: the grid's own values are known by
        // name, not by position, and must not turn into a column or upset the order. GONE matches
        // no field of the data set.
        WriteValues(transactKey(), {{"AMOUNT", "Сумма"},
                                    {"GONE", "Удаленное поле"},
                                    {"RowSelect", "1"},
                                    {"TRDATE", "Дата"}});
        grid.SetupFields()->ReloadLayout();
        QCOMPARE(ColumnFields(grid), (QStringList{"AMOUNT", "TRDATE"}));
        QVERIFY(grid.SetupFields()->LayoutLoaded());

        // Changing the data set changes the key, and nothing is saved under the new one. The grid
        // must then drop the customized columns and build default ones, which are the visible
        // fields in the data set's order.
        source_->SetDataSet(dm_->Document);
        QCOMPARE(grid.SetupFields()->LayoutKey(), GridsKey() + "\\DBGrid1;Document");
        QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csDefault);
        QVERIFY(!grid.SetupFields()->LayoutLoaded());
        QStringList visible;
        for (const TField* field : dm_->Document->Fields()) {
            if (field->Visible()) {
                visible.append(field->FieldName());
            }
        }
        QCOMPARE(ColumnFields(grid), visible);

        // The first layout must come back without a call to ReloadLayout(), both after the data
        // set is switched back and after it is closed and opened again.
        source_->SetDataSet(dm_->Transact);
        QCOMPARE(ColumnFields(grid), (QStringList{"AMOUNT", "TRDATE"}));
        dm_->Transact->Close();
        dm_->Transact->Open();
        QCOMPARE(ColumnFields(grid), (QStringList{"AMOUNT", "TRDATE"}));
        // The column list alone could be right while the cells show another field, so the model's
        // own mapping is checked as well.
        QCOMPARE(grid.DataModel()->ColumnField(0), dm_->Transact->FieldByName("AMOUNT"));
    }

    // A width is shown in characters of the column's font and kept in pixels: showing it and
    // saving it over and over leaves it as it was, also when it is no whole number of
    // characters; the same number typed again changes nothing; 12 characters are 12 widths of
    // "a" and show as 12 again.
    void widthsDoNotDrift() {
        TrDBGrid& grid = transactGrid();
        const int charWidth = TrDBGrid::CharWidth(grid.font());
        // A width between two whole characters, a little over twelve and a half. If a character
        // were 6 pixels wide, this would be 72 + 3 + 1 = 76, shown as 13; writing 13 * 6 = 78 back
        // would be the drift this test is after.
        const int odd = 12 * charWidth + charWidth / 2 + 1;
        WriteValues(transactKey(),
                    {{"TRDATE", Joined({"Дата", "0", QString::number(odd)})}, {"DEBET", "Дебет"}});
        grid.SetupFields()->ReloadLayout();
        int shown = -1;
        for (int cycle = 0; cycle < 50; ++cycle) {
            setup([&](TrDualListFldDlg& dialog) {
                Pick(dialog.DstList, QStringLiteral("Дата"));
                shown = dialog.ColWidth->value();
                // Types the number already shown and confirms it. This must not count as a change,
                // or the pixel width would be rounded to whole characters in the first cycle.
                TypeNumber(dialog.ColWidth, shown);
                dialog.OKBtn->click();
                return dialog.result();
            });
            grid.SetupFields()->ReloadLayout();
            QCOMPARE(grid.Columns()[0]->Width(), odd);
        }
        QCOMPARE(shown, qRound(double(odd) / charWidth));
        // Position 3 is the first column after the grid's three values, and section 2 is its width
        // part, so the stored text is checked as well as the loaded column.
        QCOMPARE(ValuesOf(transactKey()).value(3).second.section(kSep, 2, 2), QString::number(odd));

        setup([&](TrDualListFldDlg& dialog) {
            Pick(dialog.DstList, QStringLiteral("Дата"));
            TypeNumber(dialog.ColWidth, 12);
            dialog.OKBtn->click();
        });
        // Now the width is an exact multiple. Each cycle loads, shows and saves it without typing,
        // so neither the way from pixels to characters nor the way back may lose anything.
        for (int cycle = 0; cycle < 50; ++cycle) {
            grid.SetupFields()->ReloadLayout();
            QCOMPARE(grid.Columns()[0]->Width(), 12 * charWidth);
            setup([&](TrDualListFldDlg& dialog) {
                Pick(dialog.DstList, QStringLiteral("Дата"));
                shown = dialog.ColWidth->value();
                dialog.OKBtn->click();
                return dialog.result();
            });
            QCOMPARE(shown, 12);
        }
    }

    // The dialog's lists and buttons: shown columns in order, the other fields sorted (fields
    // with the exclude tag never offered); include (several at once: from the last selected),
    // exclude, include all, exclude all, up and down, each acting on the grid at once.
    void includeExcludeAndOrder() {
        TrDBGrid& grid = transactGrid();
        setup([&](TrDualListFldDlg& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройка столбцов таблицы"));
            QCOMPARE(Texts(dialog.DstList),
                     (QStringList{"Состояние", "Дата", "Дебет", "Кредит", "Сумма"}));
            QCOMPARE(Texts(dialog.SrcList), QStringList{"Знак"});
            QCOMPARE(dialog.DstList->currentRow(), 0);
            // The column's caption is a single space, which would be an unreadable entry in the
            // list. The list therefore shows "Состояние" for it, while the edit box shows the real
            // caption.
            QCOMPARE(dialog.DisplayName->text(), QStringLiteral(" "));
            QVERIFY(dialog.IncludeBtn->isEnabled() && dialog.ExcludeBtn->isEnabled());
            QVERIFY(!dialog.UpBtn->isEnabled() && dialog.DownBtn->isEnabled());
            QVERIFY(!dialog.DefaultBtn->isEnabled());
            // Opening the dialog already turns the default columns into customized ones, before
            // any change. A cancel has to undo this too, which cancelLeavesTheGrid() checks.
            QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csCustomized);

            Pick(dialog.SrcList, QStringLiteral("Знак"));
            dialog.IncludeBtn->click();
            QCOMPARE(ColumnFields(grid),
                     (QStringList{"Signal", "TRDATE", "DEBET", "CREDIT", "AMOUNT", "FACTOR"}));
            QVERIFY(!dialog.IncludeBtn->isEnabled() && !dialog.IncAllBtn->isEnabled());

            // Rows 1 and 3 are "Дата" and "Кредит", with one column between them, so removing the
            // first must not shift the second out of reach. Afterwards "Дебет" is current, as it
            // has moved up into the place of the first removed item.
            dialog.DstList->clearSelection();
            dialog.DstList->item(1)->setSelected(true);
            dialog.DstList->item(3)->setSelected(true);
            dialog.ExcludeBtn->click();
            QCOMPARE(ColumnFields(grid), (QStringList{"Signal", "DEBET", "AMOUNT", "FACTOR"}));
            QCOMPARE(Texts(dialog.SrcList), (QStringList{"Дата", "Кредит"}));
            QCOMPARE(dialog.DstList->currentItem()->text(), QStringLiteral("Дебет"));

            // The source list holds "Дата", "Кредит" in sorted order; they are appended starting
            // from the last selected one, so "Кредит" ends up before "Дата".
            dialog.SrcList->selectAll();
            dialog.IncludeBtn->click();
            QCOMPARE(Texts(dialog.DstList),
                     (QStringList{"Состояние", "Дебет", "Сумма", "Знак", "Кредит", "Дата"}));
            QCOMPARE(ColumnFields(grid),
                     (QStringList{"Signal", "DEBET", "AMOUNT", "FACTOR", "CREDIT", "TRDATE"}));

            // "Дата" goes from row 5 up to row 3. The second click works without another selection
            // only because the moved item stays the current one. Moving "Состояние" down then
            // swaps it with "Дебет".
            Pick(dialog.DstList, QStringLiteral("Дата"));
            QVERIFY(dialog.UpBtn->isEnabled() && !dialog.DownBtn->isEnabled());
            dialog.UpBtn->click();
            dialog.UpBtn->click();
            QCOMPARE(dialog.DstList->currentItem()->text(), QStringLiteral("Дата"));
            Pick(dialog.DstList, QStringLiteral("Состояние"));
            dialog.DownBtn->click();
            QCOMPARE(Texts(dialog.DstList),
                     (QStringList{"Дебет", "Состояние", "Сумма", "Дата", "Знак", "Кредит"}));
            QCOMPARE(ColumnFields(grid),
                     (QStringList{"DEBET", "Signal", "AMOUNT", "TRDATE", "FACTOR", "CREDIT"}));

            dialog.ExAllBtn->click();
            QVERIFY(dialog.DstList->count() == 0 && !dialog.ExcludeBtn->isEnabled());
            // No customized columns are left, so the grid falls back to its default columns while
            // the dialog's list is empty. The count of fixed columns has to go to 0 with them.
            QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csDefault);
            QCOMPARE(grid.FixedCols(), 0);
            dialog.IncAllBtn->click();
            // In the order of the sorted list of fields not shown.
            QCOMPARE(Texts(dialog.DstList),
                     (QStringList{"Дата", "Дебет", "Знак", "Кредит", "Состояние", "Сумма"}));
            QCOMPARE(ColumnFields(grid),
                     (QStringList{"TRDATE", "DEBET", "FACTOR", "CREDIT", "Signal", "AMOUNT"}));
            QCOMPARE(grid.DataModel()->ColumnField(2), dm_->Transact->FieldByName("FACTOR"));
            dialog.OKBtn->click();
        });
        QStringList names;
        for (const auto& value : ValuesOf(transactKey())) {
            names.append(value.first);
        }
        QCOMPARE(names, (QStringList{"FixedCols", "DefaultRowHeight", "RowSelect", "TRDATE",
                                     "DEBET", "FACTOR", "CREDIT", "Signal", "AMOUNT"}));
    }

    // Fields dragged with the left button from one list and dropped on the other move there
    // as with the buttons; a drop from a list onto itself, or another drag, is refused.
    void dragAndDrop() {
        TrDBGrid& grid = transactGrid();
        setup([&](TrDualListFldDlg& dialog) {
            // Sends the drag events by hand, as a real drag would wait for the mouse in a loop of
            // its own. They go to the viewport, which is where an item view receives them. A
            // refused enter ends the attempt, just as no drop would follow it in a real drag.
            auto drop = [](TrFieldListBox* from, TrFieldListBox* to) {
                // DragData() describes the items selected in the list and hands the object over to
                // the caller. It must outlive all three events, which hold plain pointers to it.
                std::unique_ptr<QMimeData> data(from->DragData());
                const QPoint at = to->viewport()->rect().center();
                QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(to->viewport(), &enter);
                if (!enter.isAccepted()) {
                    return false;
                }
                QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(to->viewport(), &move);
                QDropEvent dropped(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
                QCoreApplication::sendEvent(to->viewport(), &dropped);
                return dropped.isAccepted();
            };
            Pick(dialog.SrcList, QStringLiteral("Знак"));
            QVERIFY(drop(dialog.SrcList, dialog.DstList));
            QCOMPARE(Texts(dialog.SrcList), QStringList());
            QCOMPARE(ColumnFields(grid).last(), QStringLiteral("FACTOR"));

            Pick(dialog.DstList, QStringLiteral("Дата"));
            // Six is the five default columns and the one just dropped: a refused drop must
            // neither remove nor double an item.
            QVERIFY(!drop(dialog.DstList, dialog.DstList));
            QCOMPARE(dialog.DstList->count(), 6);
            QVERIFY(drop(dialog.DstList, dialog.SrcList));
            QCOMPARE(Texts(dialog.SrcList), QStringList{"Дата"});
            QVERIFY(!ColumnFields(grid).contains("TRDATE"));

            // The text is the caption of a real field, so a list that accepted plain text would
            // take it. Only data made by the other list may be accepted.
            QMimeData other;
            other.setText(QStringLiteral("Дебет"));
            QDragEnterEvent foreign(QPoint(5, 5), Qt::MoveAction, &other, Qt::LeftButton, {});
            QCoreApplication::sendEvent(dialog.SrcList->viewport(), &foreign);
            QVERIFY(!foreign.isAccepted());

            // Whether a drag may start is decided by the button at each press, so the right button
            // is tried first and then the left one on the same item. The script closes nothing,
            // and the dialog ends as a cancel.
            const QPoint item = dialog.DstList->visualItemRect(dialog.DstList->item(0)).center();
            QTest::mousePress(dialog.DstList->viewport(), Qt::RightButton, {}, item);
            QVERIFY(!dialog.DstList->dragEnabled());
            QTest::mouseRelease(dialog.DstList->viewport(), Qt::RightButton, {}, item);
            QTest::mousePress(dialog.DstList->viewport(), Qt::LeftButton, {}, item);
            QVERIFY(dialog.DstList->dragEnabled());
            QTest::mouseRelease(dialog.DstList->viewport(), Qt::LeftButton, {}, item);
        });
    }

    // The fixed columns and row highlighting change the grid at once; at most all shown
    // columns but one may be fixed, none when only one is shown.
    void fixedColumnsAndRowSelect() {
        TrDBGrid& grid = transactGrid();
        setup([&](TrDualListFldDlg& dialog) {
            QVERIFY(dialog.FixedSpin->isEnabled());
            // Five columns are shown, so four may be fixed.
            QCOMPARE(dialog.FixedSpin->maximum(), 4);
            TypeNumber(dialog.FixedSpin, 2);
            QCOMPARE(grid.FixedCols(), 2);
            dialog.RowSelect->setChecked(true);
            QVERIFY(grid.RowSelect());
            // Leaves one column shown. The two fixed columns set above have to drop to 0 at once
            // and not just when the dialog closes. Including all fields then shows six columns and
            // raises the maximum to 5.
            dialog.DstList->selectAll();
            dialog.DstList->item(0)->setSelected(false);
            dialog.ExcludeBtn->click();
            QCOMPARE(dialog.FixedSpin->maximum(), 0);
            QVERIFY(!dialog.FixedSpin->isEnabled());
            QCOMPARE(grid.FixedCols(), 0);
            dialog.IncAllBtn->click();
            QCOMPARE(dialog.FixedSpin->maximum(), 5);
            TypeNumber(dialog.FixedSpin, 3);
            dialog.OKBtn->click();
        });
        QCOMPARE(ValuesOf(transactKey()).value(0), (std::pair<QString, QString>{"FixedCols", "3"}));
        QCOMPARE(ValuesOf(transactKey()).value(2), (std::pair<QString, QString>{"RowSelect", "1"}));
        QCOMPARE(grid.FixedCols(), 3);
        // The test never shows the grid, so isVisible() would be false whatever the grid does;
        // isVisibleTo() tells whether the inner table would be seen if the grid were shown.
        QVERIFY(grid.findChild<QTableView*>(QStringLiteral("FixedColumns"))->isVisibleTo(&grid));
    }

    // Cancel leaves the grid exactly as it was after any changes in the dialog: with default
    // columns and no layout, and with a saved layout; nothing is written.
    void cancelLeavesTheGrid_data() {
        QTest::addColumn<bool>("savedLayout");
        QTest::newRow("default columns") << false;
        QTest::newRow("saved layout") << true;
    }
    void cancelLeavesTheGrid() {
        QFETCH(bool, savedLayout);
        TrDBGrid& grid = transactGrid();
        if (savedLayout) {
            WriteValues(transactKey(), {{"FixedCols", "1"},
                                        {"RowSelect", "1"},
                                        {"DefaultRowHeight", "21"},
                                        {"AMOUNT", Joined({"Сумма", "1", "90"})},
                                        {"TRDATE", Joined({"Дата", "2", "70", "clAqua"})}});
            grid.SetupFields()->ReloadLayout();
        } else {
            grid.horizontalHeader()->resizeSection(1, 93);  // a width the user dragged
        }
        const QList<TColumnValues> columns = grid.Columns().Values();
        const TDBGridColumns::State state = grid.Columns().GetState();
        // The fields behind the model's columns are kept apart from the column list, since undoing
        // one does not prove that the other was undone.
        const QStringList modelFields = [&] {
            QStringList names;
            for (int c = 0; c < grid.model()->columnCount(); ++c) {
                names.append(grid.DataModel()->ColumnField(c)->FieldName());
            }
            return names;
        }();
        const int fixed = grid.FixedCols();
        const bool rowSelect = grid.RowSelect();
        const int rowHeight = grid.DefaultRowHeight();
        // Empty in the row without a layout. Comparing the values again at the end shows that a
        // cancel neither creates a layout nor rewrites the saved one.
        const auto values = ValuesOf(transactKey());
        setup(
            [&](TrDualListFldDlg& dialog) {
                // Touches every kind of setting once. Including all fields first gives six columns
                // in both data rows, so after the exclusion there are five and two of them can be
                // fixed whatever the grid started with.
                dialog.IncAllBtn->click();
                dialog.DstList->setCurrentRow(0);
                dialog.DstList->item(0)->setSelected(true);
                dialog.ExcludeBtn->click();
                dialog.DownBtn->click();
                dialog.DisplayName->setText(QStringLiteral("Другое"));
                dialog.AlignBox->setCurrentIndex(2);
                TypeNumber(dialog.ColWidth, 30);
                dialog.ColorBox->SetSelected(clLime);
                dialog.FontBtn->click();
                TypeNumber(dialog.FixedSpin, 2);
                // Toggled and not set to one value, because highlighting is off in one data row
                // and on in the other; this way it differs from the start in both.
                dialog.RowSelect->setChecked(!dialog.RowSelect->isChecked());
                dialog.CancelBtn->click();
            },
            [](TrFontDialog& font) {
                font.FontSize->setValue(30);
                return int(mrOk);
            });
        QCOMPARE(grid.Columns().Values(), columns);
        QCOMPARE(grid.Columns().GetState(), state);
        QCOMPARE(grid.FixedCols(), fixed);
        QCOMPARE(grid.RowSelect(), rowSelect);
        QCOMPARE(grid.DefaultRowHeight(), rowHeight);
        // The header must have the restored width too. In the row with default columns this is the
        // 93 pixels dragged before the dialog was opened.
        QCOMPARE(grid.horizontalHeader()->sectionSize(1), grid.Columns()[1]->Width());
        QStringList names;
        for (int c = 0; c < grid.model()->columnCount(); ++c) {
            names.append(grid.DataModel()->ColumnField(c)->FieldName());
        }
        QCOMPARE(names, modelFields);
        QCOMPARE(ValuesOf(transactKey()), values);
        QCOMPARE(grid.SetupFields()->HasSavedLayout(), savedLayout);
    }

    // "Восстановить исходные значения" is offered only when a layout is saved; it forgets the
    // layout, and the grid shows its default columns with the row height of 17 again.
    void restoreDefaults() {
        // Designed with highlighting on, the opposite of what a missing value gives when a layout
        // is read. This way the test can tell a return to the design from a plain fall-back to
        // off.
        TrDBGrid& grid = transactGrid(true);
        const bool designRowSelect = grid.RowSelect();
        setup([&](TrDualListFldDlg& dialog) {
            QVERIFY(!dialog.DefaultBtn->isEnabled());
            QCOMPARE(dialog.DefaultBtn->text(), QStringLiteral("Восстановить ис&ходные значения"));
            Pick(dialog.DstList, QStringLiteral("Дебет"));
            dialog.ExcludeBtn->click();
            dialog.RowSelect->setChecked(!designRowSelect);
            dialog.OKBtn->click();
        });
        // Moves the height away from 17, so the comparison after the reset proves that it was
        // really put back.
        grid.SetDefaultRowHeight(25);
        QVERIFY(grid.SetupFields()->HasSavedLayout());
        QVERIFY(!ColumnFields(grid).contains("DEBET"));
        bool reset = false;
        setup([&](TrDualListFldDlg& dialog) {
            QVERIFY(dialog.DefaultBtn->isEnabled());
            dialog.DefaultBtn->click();
            // Read inside the script, while the dialog still exists. No OK is clicked: the restore
            // button alone has to carry the request out.
            reset = dialog.ResetRequested();
        });
        QVERIFY(reset);
        // The whole key must be gone and not just its values, since a key left empty could still
        // be taken for a layout.
        QVERIFY(!TRegistry().KeyExists(transactKey()));
        QVERIFY(!grid.SetupFields()->HasSavedLayout());
        QCOMPARE(grid.Columns().GetState(), TDBGridColumns::csDefault);
        QCOMPARE(ColumnFields(grid),
                 (QStringList{"Signal", "TRDATE", "DEBET", "CREDIT", "AMOUNT"}));
        QCOMPARE(grid.DefaultRowHeight(), TrDBGrid::kDefaultRowHeight);
        QCOMPARE(grid.RowSelect(), designRowSelect);
        setup([&](TrDualListFldDlg& dialog) { QVERIFY(!dialog.DefaultBtn->isEnabled()); });
        // The next opening of the data set reads no layout: the row highlighting stays.
        dm_->Transact->Close();
        dm_->Transact->Open();
        QCOMPARE(grid.RowSelect(), designRowSelect);
    }

    // A closed data set offers nothing to set up.
    void closedDataSet() {
        TrDBGrid& grid = transactGrid();
        dm_->Transact->Close();
        // Counts how often the script is entered. With the data set closed the dialog must not
        // open at all, which is more than opening it and cancelling.
        int shown = 0;
        setup([&](TrDualListFldDlg&) { ++shown; });
        QCOMPARE(shown, 0);
        QVERIFY(!grid.SetupFields()->HasSavedLayout());
    }

    // Without a grid the dialog sets up the data set's fields: visibility, label, alignment
    // and display width, saved as three parts; colours, fonts, fixed columns and row
    // highlighting are not offered; cancel puts the fields back; the reset is told to take
    // effect at the next start.
    void fieldsWithoutGrid() {
        TDM1& dm = openDemo();
        TDataSource source;
        source.SetDataSet(dm.Transact);
        TrSetupFields fields;
        fields.SetDataSource(&source);
        fields.SetRegKey(QStringLiteral("\\Software\\Brovan\\Vesk\\Zezodeza\\Fields"));
        const QString key = fields.LayoutKey();
        // Does not use setup(), as that works on grid_, which is not created here. This object
        // also gathers the message boxes for the whole test, including those shown after the
        // dialog script is replaced below.
        Responders responders([&](QDialog& dialog) {
            auto& setupDialog = static_cast<TrDualListFldDlg&>(dialog);
            for (QWidget* hidden :
                 std::initializer_list<QWidget*>{setupDialog.ColorBox, setupDialog.FontBtn,
                                                 setupDialog.FixedSpin, setupDialog.RowSelect}) {
                if (!hidden->isHidden()) {
                    // QVERIFY returns without a value and so cannot stand in a function returning
                    // int. Leaving early without an edit or OK makes the comparison of the stored
                    // values below fail instead.
                    return int(mrNone);
                }
            }
            Pick(setupDialog.DstList, QStringLiteral("Кредит"));
            setupDialog.ExcludeBtn->click();
            Pick(setupDialog.DstList, QStringLiteral("Дебет"));
            setupDialog.DisplayName->setText(QStringLiteral("Счет Дт"));
            setupDialog.AlignBox->setCurrentIndex(0);
            TypeNumber(setupDialog.ColWidth, 12);
            setupDialog.OKBtn->click();
            return setupDialog.result();
        });
        fields.ExecuteSetup();
        // The three parts are label, alignment and display width in characters, not pixels. There
        // are no values for fixed columns, row height or highlighting, and the excluded CREDIT is
        // missing: its absence is what hides the field when the layout is read.
        QCOMPARE(ValuesOf(key),
                 (QList<std::pair<QString, QString>>{{"Signal", Joined({" ", "0", "2"})},
                                                     {"TRDATE", Joined({"Дата", "0", "10"})},
                                                     {"DEBET", Joined({"Счет Дт", "0", "12"})},
                                                     {"AMOUNT", Joined({"Сумма", "1", "18"})}}));
        QVERIFY(!dm.Transact->FieldByName("CREDIT")->Visible());

        // A data module of its own reads the layout into its fields.
        TDM1 other;
        other.Vesk->SetAliasName(QString());
        other.Vesk->SetParams({QStringLiteral("SERVER NAME=") + GridTest::DemoLedger()});
        other.Vesk->Open(QStringLiteral("SYSDBA"), QString());
        other.OpenLedgerDataSets();
        TDataSource otherSource;
        otherSource.SetDataSet(other.Transact);
        TrSetupFields otherFields;
        otherFields.SetDataSource(&otherSource);
        // The data sets are already open, so giving the key is what applies the layout; the field
        // checks below must come after it.
        otherFields.SetRegKey(QStringLiteral("\\Software\\Brovan\\Vesk\\Zezodeza\\Fields"));
        TField* debet = other.Transact->FieldByName("DEBET");
        QCOMPARE(debet->DisplayLabel(), QStringLiteral("Счет Дт"));
        QCOMPARE(debet->DisplayWidth(), 12);
        QCOMPARE(debet->Alignment(), TAlignment::taLeftJustify);
        QVERIFY(!other.Transact->FieldByName("CREDIT")->Visible());
        QVERIFY(!other.Transact->FieldByName("FACTOR")->Visible());
        QVERIFY(other.Transact->FieldByName("AMOUNT")->Visible());

        // Replaces the dialog script only; message boxes still go to the responders object above,
        // which the count at the end relies on. The script makes two changes the grid-less setup
        // applies to the fields, visibility and label, and then cancels.
        DialogSeam::SetModalResponder([](QDialog& dialog) {
            auto& setupDialog = static_cast<TrDualListFldDlg&>(dialog);
            Pick(setupDialog.SrcList, QStringLiteral("Кредит"));
            setupDialog.IncludeBtn->click();
            Pick(setupDialog.DstList, QStringLiteral("Сумма"));
            setupDialog.DisplayName->setText(QStringLiteral("Итого"));
            setupDialog.CancelBtn->click();
            return setupDialog.result();
        });
        otherFields.ExecuteSetup();
        QVERIFY(!other.Transact->FieldByName("CREDIT")->Visible());
        QCOMPARE(other.Transact->FieldByName("AMOUNT")->DisplayLabel(), QStringLiteral("Сумма"));

        DialogSeam::SetModalResponder([](QDialog& dialog) {
            auto& setupDialog = static_cast<TrDualListFldDlg&>(dialog);
            setupDialog.DefaultBtn->click();
            return setupDialog.result();
        });
        otherFields.ExecuteSetup();
        // One box for the three dialog runs together: saving and cancelling show none, the reset
        // shows the notice. The saved layout is deleted right away, although the notice puts the
        // effect on the fields off until the next start.
        QCOMPARE(responders.boxes.size(), 1);
        QCOMPARE(responders.boxes[0].text,
                 QStringLiteral("Изменения вступят в силу при следующем запуске программы !"));
        QVERIFY(!TRegistry().KeyExists(key));
        QVERIFY(!otherFields.HasSavedLayout());
    }
};

// Makes the application object that the widgets need and runs the private slots. The moc file is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestGridSetup)
#include "tst_gridsetup.moc"
