// Finding records with the main window's "Н&айти..." and "На&йти далее" on a copy of the demo
// ledger, offscreen: in the accounts window and in both views of the documents window, the
// search acts on the active grid, goes on after its last hit, and says when nothing is found.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "app/Main.h"
#include "framework/db/DBConnect.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rLocateDlg.h"
#include "framework/mdi/MDI.h"
#include "framework/ui/Application.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/MenuItem.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"
#include "windows/LedgerCards.h"
#include "windows/ListDoc.h"

namespace {

struct Program {
    ScopedSettingsHome home;
    AppTest::Answers answers;
    QString ledger = GridTest::DemoLedgerCopy();
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM1> dataModule;
    // What the search form is given: the field (a caption containing it) and the string.
    QString field;
    QString value;
    bool atEntry = true;
    bool cancel = false;
    QStringList offered;
    // The caption chosen in the last new search.
    QString chosen;

    Program() {
        AppTest::SaveProfile("Демо", ledger);
        answers.dialog = [this](QDialog& shown) {
            if (auto* login = qobject_cast<TrPasswordDlg*>(&shown)) {
                return AppTest::LogIn(*login, "Демо", "masterkey");
            }
            if (auto* find = qobject_cast<TrCommonFindDlg*>(&shown)) {
                return search(*find);
            }
            qWarning("another dialog was opened: %s", qPrintable(shown.objectName()));
            return int(mrCancel);
        };
        form = std::make_unique<TMainForm>();
        form->resize(1100, 700);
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

    int search(TrCommonFindDlg& find) {
        offered.clear();
        for (int i = 0; i < find.FieldBox->count(); ++i) {
            offered.append(find.FieldBox->itemText(i));
        }
        if (cancel) {
            find.CancelBtnClick();
            return find.result();
        }
        if (find.NewSearch()) {
            int at = -1;
            for (int i = 0; i < offered.size() && at < 0; ++i) {
                if (offered[i].contains(field, Qt::CaseInsensitive)) {
                    at = i;
                }
            }
            if (at < 0) {
                qWarning("no field like %s among %s", qPrintable(field),
                         qPrintable(offered.join(", ")));
                return int(mrCancel);
            }
            find.FieldBox->setCurrentIndex(at);
            chosen = offered[at];
            find.ValueBox->setEditText(value);
            find.FindAtEntry->setChecked(atEntry);
        }
        find.OKBtnClick();
        return find.result();
    }

    bool focus(QWidget* grid) {
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get())) {
            return false;
        }
        grid->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }, 2000);
    }
};

// The text of the field shown under a caption in the grid's current record.
QString CurrentText(TrDBGrid& grid, const QString& caption) {
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        TColumn* column = grid.Columns()[i];
        const QString title = column->TitleCaption().trimmed();
        if (column->Field() &&
            (title.isEmpty() ? column->Field()->DisplayLabel() : title).trimmed() == caption) {
            return column->Field()->DisplayText();
        }
    }
    return QStringLiteral("<no column %1>").arg(caption);
}

bool Matches(const QString& text, const QString& value) {
    return QLocale::system().toUpper(text).contains(QLocale::system().toUpper(value));
}

// Find, then find next twice: each hit matches, and the records passed between two hits do not.
void CheckFindAndNext(Program& program, TrDBGrid& grid, const QString& caption,
                      const QString& value) {
    TMainForm& form = *program.form;
    TDataSet& dataSet = *grid.DataSource()->DataSet();
    QVERIFY(form.AFind->isEnabled());
    QVERIFY(!form.AFindNext->isEnabled());
    program.field = caption;
    program.value = value;
    dataSet.Last();
    form.AFind->trigger();
    QVERIFY2(program.offered.contains(caption), qPrintable(program.offered.join(", ")));
    QCOMPARE(program.chosen, caption);
    QVERIFY2(Matches(CurrentText(grid, caption), value), qPrintable(CurrentText(grid, caption)));
    QVERIFY(form.AFindNext->isEnabled());
    for (int hit = 0; hit < 2; ++hit) {
        const TBookmark before = dataSet.GetBookmark();
        form.AFindNext->trigger();
        const TBookmark found = dataSet.GetBookmark();
        QVERIFY(!(found == before));
        QVERIFY2(Matches(CurrentText(grid, caption), value),
                 qPrintable(CurrentText(grid, caption)));
        dataSet.GotoBookmark(before);
        for (dataSet.Next(); !(dataSet.GetBookmark() == found); dataSet.Next()) {
            QVERIFY(!dataSet.Eof());
            QVERIFY2(!Matches(CurrentText(grid, caption), value),
                     qPrintable(CurrentText(grid, caption)));
        }
    }
    QVERIFY(program.answers.boxes.isEmpty());
    QVERIFY2(program.answers.reports.isEmpty(), qPrintable(program.answers.reports.join("; ")));
}

}  // namespace

class TestFindRecords : public QObject {
    Q_OBJECT

    ModuleHandle library_ = kNoModule;

private slots:
    void initTestCase() {
        RegisterLedgerCards();
        library_ = AppTest::StartProgramTests();
        GridTest::DemoLedger();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void cleanupTestCase() { FreeResourceLibrary(library_); }
    void init() { Application::SetTitle("Синтетический учет"); }

    // In the accounts window the search runs on the accounts grid, by its column titles.
    void accountsWindow() {
        Program program;
        program.form->AAcc->trigger();
        QTRY_VERIFY(program.form->ActiveChild());
        auto* window = qobject_cast<TFormMDI*>(program.form->ActiveChild());
        QVERIFY(window);
        QVERIFY(program.focus(window->DBGrid1));
        QCOMPARE(program.form->rLocateDlg1->DBGrid(), window->DBGrid1);
        CheckFindAndNext(program, *window->DBGrid1, QStringLiteral("Номер"), QStringLiteral("1"));
        // The string searched is kept in the user's settings for the next start.
        TRegistry registry;
        QVERIFY(registry.OpenKeyReadOnly(FrameworkSettings::RegistryRoot() +
                                         FrameworkSettings::ProgramKey() + "\\Find"));
        QCOMPARE(registry.ReadString("History0"), QStringLiteral("1"));
    }

    // In the documents window each grid is searched when it is the active one; a string in no
    // record says so and leaves the record where it was.
    void documentsWindow() {
        Program program;
        program.form->ADoc->trigger();
        QTRY_VERIFY(program.form->FormListDoc);
        auto* window = qobject_cast<TFormListDoc*>(program.form->FormListDoc.data());
        QVERIFY(window);
        QTRY_COMPARE(program.form->ActiveChild(), window);
        QVERIFY(program.focus(window->DBGrid1));
        QCOMPARE(program.form->rLocateDlg1->DBGrid(), window->DBGrid1);
        const QStringList docColumns = program.offered;
        CheckFindAndNext(program, *window->DBGrid1, QStringLiteral("Тип"),
                         QStringLiteral("справка"));

        TDataSet& documents = *window->DBGrid1->DataSource()->DataSet();
        const TBookmark at = documents.GetBookmark();
        program.value = QStringLiteral("Нет такого текста");
        program.form->AFind->trigger();
        QCOMPARE(documents.GetBookmark(), at);
        QCOMPARE(program.answers.boxes.size(), 1);
        QCOMPARE(program.answers.boxes[0].text,
                 QStringLiteral("Подстрока \"Нет такого текста\" в поле \"Тип\" не найдена."));
        QVERIFY(program.answers.boxes[0].flags & MB_ICONINFORMATION);
        program.answers.boxes.clear();

        // The transactions of the document, in the grid below, once it has the focus.
        QVERIFY(program.focus(window->DBGridSecond));
        QCOMPARE(program.form->rLocateDlg1->DBGrid(), window->DBGridSecond);
        QVERIFY(!program.form->AFindNext->isEnabled());  // another data set
        program.cancel = true;
        program.form->AFind->trigger();
        program.cancel = false;
        QVERIFY(!program.offered.isEmpty());
        QVERIFY(program.offered != docColumns);
        TrDBGrid& second = *window->DBGridSecond;
        TDataSet& transactions = *second.DataSource()->DataSet();
        QVERIFY(transactions.RecordCount() > 1);
        transactions.Last();
        program.field = program.offered.first();
        program.value = CurrentText(second, program.field);
        QVERIFY(!program.value.isEmpty());
        transactions.First();
        program.form->AFind->trigger();
        QCOMPARE(CurrentText(second, program.field), program.value);
        QVERIFY(program.answers.boxes.isEmpty());
    }
};

QTEST_MAIN(TestFindRecords)
#include "tst_findrecords.moc"
