// The record search in the transactions view on a generated ledger (embedded):
//   bench_locate <ledger.fdb> [transactions|all-transactions|documents] [field caption]
// Logs the main window in, opens the documents window in the transactions view (or the
// documents view) and, through the
// frame's "Н&айти..." and "На&йти далее": a search for a string in no record over the whole
// grid (from the first record to the end: find next's worst case), a search that succeeds on
// the grid's last record, and "Отмена" pressed halfway through a search of the whole grid (the
// time from the press being due to the form's end, and whether the record is back where it stood).
// Prints the times, the rows of the grid and the rate of the scan. Work on a copy of the ledger.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "app/Main.h"
#include "app/Startup.h"
#include "bench/BenchProgram.h"
#include "bench/BenchSupport.h"
#include "framework/db/DBConnect.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rLocateDlg.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "windows/ListDoc.h"

namespace {

QTextStream out(stdout);

using Bench::Ms;
using Bench::PeakMb;

// The displayed text of the grid's current record under a caption.
QString CurrentText(TrDBGrid& grid, const QString& caption) {
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        TColumn* column = grid.Columns()[i];
        QString title = column->TitleCaption().trimmed();
        if (column->Field() && title.isEmpty()) {
            title = column->Field()->DisplayLabel().trimmed();
        }
        if (column->Field() && title == caption) {
            return column->Field()->DisplayText();
        }
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_locate <ledger.fdb> [transactions|all-transactions|documents] [field "
               "caption]\n";
        return 2;
    }
    try {
        InitMainUnit();
        Application::SetTitle(QStringLiteral("Синтетический учет"));
        const ModuleHandle library =
            LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        Bench::LogInTo(QString::fromLocal8Bit(argv[1]));
        TMainForm form;
        form.resize(1200, 800);
        form.show();
        auto dataModule = std::make_unique<TDM1>();
        if (!DM1->Vesk->Connected() || !DM1->Transact->Active()) {
            out << "error: the ledger did not open\n";
            return 1;
        }
        const bool documents = argc > 2 && QString::fromLocal8Bit(argv[2]) == "documents";
        (documents ? form.ADoc : form.ATran)->trigger();
        auto* window = qobject_cast<TFormListDoc*>(form.FormListDoc.data());
        if (!window) {
            out << "error: the documents window did not open\n";
            return 1;
        }
        QApplication::processEvents();
        TrDBGrid& grid = *window->DBGrid1;
        TDataSet& dataSet = *grid.DataSource()->DataSet();
        if (argc > 2 && QString::fromLocal8Bit(argv[2]) == "all-transactions") {
            // Every period's transactions, not only the current period's.
            dataSet.SetFiltered(false);
        }

        // The search form as the user fills it: a field, a string, at entry; Cancel pressed
        // `cancelAfter` ms into the search when it is not negative.
        QString caption = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
        QString value;
        int cancelAfter = -1;
        double cancelMs = -1;
        QStringList offered;
        bool learnOnly = true;
        DialogSeam::SetMessageBoxResponder(
            [](const DialogSeam::MessageBoxRequest&) { return int(mrOk); });
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* find = qobject_cast<TrCommonFindDlg*>(&dialog);
            if (!find) {
                return int(mrCancel);
            }
            offered.clear();
            for (int i = 0; i < find->FieldBox->count(); ++i) {
                offered.append(find->FieldBox->itemText(i));
            }
            if (learnOnly) {
                return int(mrCancel);
            }
            if (find->NewSearch()) {
                find->FieldBox->setCurrentIndex(find->FieldBox->findText(caption));
                find->ValueBox->setEditText(value);
                find->FindAtEntry->setChecked(true);
            }
            // Cancel is due `cancelAfter` ms after the search starts; what counts is the time
            // from then to the form's end (the search looks at the input between its steps).
            QElapsedTimer clock;
            clock.start();
            if (cancelAfter >= 0) {
                QTimer::singleShot(cancelAfter, Qt::PreciseTimer, find,
                                   [find] { find->CancelBtn->click(); });
            }
            find->OKBtnClick();
            if (cancelAfter >= 0) {
                cancelMs = clock.nsecsElapsed() / 1e6 - cancelAfter;
            }
            return find->result();
        });

        form.AFind->trigger();  // only to learn the fields offered
        learnOnly = false;
        if (offered.isEmpty()) {
            out << "error: no field offered\n";
            return 1;
        }
        if (caption.isEmpty()) {
            caption = offered.first();
        }
        const int rows = dataSet.RecordCount();
        out << "fields offered: " << offered.join(", ") << "\n";
        TField* searched = nullptr;
        for (int i = 0; i < grid.Columns().Count(); ++i) {
            TColumn* column = grid.Columns()[i];
            QString title = column->TitleCaption().trimmed();
            if (column->Field() && title.isEmpty()) {
                title = column->Field()->DisplayLabel().trimmed();
            }
            if (column->Field() && title == caption) {
                searched = column->Field();
            }
        }
        out << "grid: " << rows << (documents ? " documents" : " transactions") << "; searched in «"
            << caption << "» ("
            << (searched && dataSet.CanSearchTextOnServer(searched) ? "on the server"
                                                                    : "on the client")
            << ")\n";

        dataSet.Last();
        const QString lastText = CurrentText(grid, caption);
        dataSet.First();
        value = QStringLiteral("нет такого текста");
        const double whole = Ms([&] { form.AFind->trigger(); });
        out << "find of a string in no record, over the whole grid: " << whole << " ms ("
            << (whole > 0 ? rows / whole * 1000 : 0) << " rows/s)\n";

        value = lastText;
        dataSet.First();
        const double far = Ms([&] { form.AFind->trigger(); });
        out << "find of «" << lastText << "» (first at or near the grid's end): " << far << " ms\n";

        dataSet.First();
        const TBookmark start = dataSet.GetBookmark();
        value = QStringLiteral("нет такого текста");
        // Halfway through what the whole search took.
        cancelAfter = int(whole / 2);
        const double cancelled = Ms([&] { form.AFind->trigger(); });
        out << "cancel due " << cancelAfter << " ms into a search of the whole grid: " << cancelMs
            << " ms from then to the form's end (" << cancelled
            << " ms in all); back at the start: " << (dataSet.GetBookmark() == start ? "yes" : "no")
            << "\n";
        out << "peak memory: " << PeakMb() << " MB\n";
        DialogSeam::SetModalResponder({});
        DialogSeam::SetMessageBoxResponder({});
        delete form.FormListDoc.data();
        dataModule.reset();
        FreeResourceLibrary(library);
        return 0;
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
}
