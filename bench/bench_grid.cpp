// The transactions grid on a generated ledger (embedded, offscreen):
//   bench_grid <ledger.fdb> [runs]
// The data module's Transact (filtered from the current period's start, its Signal column
// calculated) in three views: a plain table view on the data layer's model; the framework
// grid with its default columns; the framework grid with a saved layout (six columns in
// another order, one fixed, colours and a font of their own) and the handlers the list windows
// use (a picture in the Signal cells, negative amounts red). For each: reopening the data set
// with the first screen painted, going to the last record with its screen painted, and 40
// pages down by the keyboard, each page painted; then loading and saving the layout. Prints
// the medians and the peak memory of the process.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "framework/db/rDBGrid.h"
#include "framework/db/rSetupFields.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Utils.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"

namespace {

// Runs the same measurements on three views of one shared data set, the data module's Transact,
// and keeps the times of each view in its own Figures. The saved layout is written to the registry
// once, before any grid exists, and the third view loads it by its registry key. Each view lives
// in its own block, so only one is attached while Measure moves the data set. Medians are reported
// after the last run.
QTextStream out(stdout);

using Bench::Median;
using Bench::Ms;
using Bench::PeakMb;

// WriteLayout stores the layout below this key and the third grid is given the same key, so both
// must use this constant.
const QString kGrids = QStringLiteral("\\Software\\Brovan\\Vesk\\Zezodeza\\Grids");
constexpr int kPages = 40;

// A run adds one value to open and to last but kPages values to page: five runs give 5, 5 and 200.
struct Figures {
    std::vector<double> open, last, page;
};

// Pending events are handled first, so that updates and scrolling caused by the last move are done
// before the picture is taken. grab() then renders the widget into a pixmap, which makes the
// painting happen within the timed call even with no screen.
void Paint(QWidget& view) {
    QCoreApplication::processEvents();
    const QPixmap shot = view.grab();
    if (shot.isNull()) {
        throw Exception(QStringLiteral("the view was not painted"));
    }
}

// sendEvent delivers the key before it returns, so the move is finished when Paint starts; a
// posted event would still be waiting.
void PageDown(QWidget& view) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    Paint(view);
}

// One view's run: reopen + first screen, last + its screen, pages down from the first.
void Measure(QWidget& view, TDataSet& transact, Figures& figures) {
    // The same size for every view, so that they paint a comparable area.
    view.resize(900, 700);
    view.show();
    // An untimed first painting keeps the one-time cost of showing the view out of the figures.
    Paint(view);
    figures.open.push_back(Ms([&] {
        // The set arrives open, from the data module or from the previous view, and is closed
        // first so that a full reopening is measured. It also means that no view depends on the
        // position the one before it left.
        transact.Close();
        transact.Open();
        Paint(view);
    }));
    figures.last.push_back(Ms([&] {
        transact.Last();
        Paint(view);
    }));
    // Paging has to start from the top, since after Last there would be no pages left below. This
    // move and its painting are not timed.
    transact.First();
    Paint(view);
    for (int page = 0; page < kPages; ++page) {
        figures.page.push_back(Ms([&] { PageDown(view); }));
    }
    view.hide();
}

// Expects at least one page time, because the result of max_element is dereferenced; main ensures
// this with one run or more of kPages pages.
void Report(const QString& name, const Figures& figures) {
    out << QStringLiteral(
               "%1: reopen + first screen %2 ms, last + its screen %3 ms, "
               "a page down %4 ms (slowest %5 ms)\n")
               .arg(name)
               .arg(Median(figures.open), 0, 'f', 1)
               .arg(Median(figures.last), 0, 'f', 1)
               .arg(Median(figures.page), 0, 'f', 2)
               .arg(*std::max_element(figures.page.begin(), figures.page.end()), 0, 'f', 1);
}

// Writes three settings of the grid and one value for each of six columns. The check in main
// expects exactly six columns and one fixed, so a change here has to be carried over there.
void WriteLayout() {
    TRegistry registry;
    // The second argument lets the key be created, as it does not exist yet in the fresh settings
    // directory.
    if (!registry.OpenKey(kGrids + QStringLiteral("\\DBGrid1;Transact"), true)) {
        throw Exception(QStringLiteral("the layout key could not be made"));
    }
    // The parts of a value are joined by the character with code 4, which does not occur in the
    // captions, colour names or font names.
    const QChar sep(4);
    const QList<std::pair<QString, QStringList>> values = {
        {"FixedCols", {"1"}},
        {"DefaultRowHeight", {"19"}},
        {"RowSelect", {"1"}},
        {"TRDATE", {"Дата", "0", "80", "clWindow", "1", "8", "clWindowText", "Liberation Sans"}},
        {"Signal", {" ", "2", "24", "clWindow", "0", "8", "clWindowText", "Liberation Sans"}},
        {"AMOUNT", {"Сумма", "1", "120", "clCream", "0", "9", "clNavy", "Liberation Sans"}},
        {"DEBET", {"Дебет", "2", "90", "clWindow", "0", "8", "clWindowText", "Liberation Serif"}},
        {"CREDIT", {"Кредит", "2", "90", "clWindow", "2", "8", "clWindowText", "Liberation Serif"}},
        {"FACTOR",
         {"Знак", "2", "40", "clMoneyGreen", "0", "8", "clWindowText", "Liberation Sans"}},
    };
    for (const auto& [name, parts] : values) {
        registry.WriteString(name, parts.join(sep));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt chooses its platform when QApplication is constructed, so this must come first. A value
    // already in the environment is kept, which allows a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Settings kept under the XDG configuration path go to a temporary directory, removed when
    // main ends, and not to the user's own. The variable has to be set before anything reads or
    // writes settings.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    // A fixed font keeps text widths and row heights from depending on the desktop's default.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    if (argc < 2) {
        out << "usage: bench_grid <ledger.fdb> [runs]\n";
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    try {
        LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        TDM1 dm;
        dm.Vesk->SetAliasName(QString());
        dm.Vesk->SetParams({QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[1])});
        dm.Vesk->Open(QStringLiteral("SYSDBA"), QString());
        dm.OpenLedgerDataSets();
        dm.SetAccountColumns();
        AddResourceImages(MainInstance(), QStringLiteral("SIGN_SIGNAL"), rkBitmap, &dm.ImageList2);
        TDataSet& transact = *dm.Transact;
        out << "transactions from " << TransactPeriodFilter << "\n";
        // Must precede the grids, as the third one looks for its layout when it is given the key.
        WriteLayout();

        Figures plain, defaults, laidOut;
        std::vector<double> load, save;
        for (int run = 0; run < runs; ++run) {
            {
                TDataSource source;
                source.SetDataSet(&transact);
                TDataSetModel model(&source);
                QTableView view;
                view.setModel(&model);
                view.verticalHeader()->setDefaultSectionSize(17);
                // The keyboard moves only the view's own selection, so this link passes the new
                // row to the model as the current one. It is made after setModel, which gives the
                // view a new selection model.
                QObject::connect(
                    view.selectionModel(), &QItemSelectionModel::currentRowChanged, &model,
                    [&](const QModelIndex& index) { model.SetCurrentRow(index.row()); });
                Measure(view, transact, plain);
            }
            {
                TDataSource source;
                source.SetDataSet(&transact);
                // This grid gets no registry key, so it keeps the columns it makes by default.
                TrDBGrid grid;
                grid.SetDataSource(&source);
                Measure(grid, transact, defaults);
            }
            {
                TDataSource source;
                source.SetDataSet(&transact);
                TrDBGrid grid;
                grid.SetDataSource(&source);
                grid.SetRegKey(kGrids);
                // Stops the program if the grid did not take the layout; the figures would
                // otherwise be those of other columns under the wrong title.
                if (grid.Columns().Count() != 6 || grid.FixedCols() != 1) {
                    throw Exception(QStringLiteral("the layout was not loaded"));
                }
                // Looked up once, to spare the handlers a search by name for every cell. The
                // handlers keep these pointers while Measure closes and reopens the set, so they
                // rely on the field objects outliving that.
                TField* amount = transact.FieldByName(QStringLiteral("AMOUNT"));
                TField* factor = transact.FieldByName(QStringLiteral("FACTOR"));
                grid.OnGetCellParams = [amount](TrDBGrid&, TField* field, TCellCanvas& canvas,
                                                bool highlight) {
                    // Highlighted cells keep their own font colour: an amount of -12.50 turns red
                    // only outside the highlight.
                    if (field == amount && !highlight && amount->AsFloat() < 0) {
                        canvas.FontColor = Qt::red;
                    }
                };
                grid.OnDrawColumnCell = [&](TrDBGrid&, QPainter& canvas, const QRect& rect, int,
                                            TColumn* column, TGridDrawState) {
                    if (column->FieldName() == QStringLiteral("FACTOR")) {
                        // Pictures are numbered from 0, so the value is shifted by one: -1 draws
                        // picture 0, and 1 draws picture 2.
                        DrawCellImage(canvas, rect, dm.ImageList2, factor->AsInteger() + 1);
                    }
                };
                Measure(grid, transact, laidOut);
                // Timed after Measure, on a grid that has already been painted.
                load.push_back(Ms([&] { grid.SetupFields()->ReloadLayout(); }));
                save.push_back(Ms([&] {
                    // What OK in the setup dialog writes.
                    DialogSeam::SetModalResponder([](QDialog&) { return int(mrOk); });
                    // The responder answers the dialog with OK, so the call returns without
                    // waiting for a user.
                    grid.SetupFields()->ExecuteSetup();
                    // Clearing the responder leaves later dialogs unanswered by it.
                    DialogSeam::SetModalResponder({});
                }));
            }
        }
        Report(QStringLiteral("plain table view on the model"), plain);
        Report(QStringLiteral("framework grid, default columns"), defaults);
        Report(QStringLiteral("framework grid, saved layout and cell handlers"), laidOut);
        out << QStringLiteral("layout: load %1 ms, setup dialog + save %2 ms\n")
                   .arg(Median(load), 0, 'f', 2)
                   .arg(Median(save), 0, 'f', 1);
        out << QStringLiteral("peak memory: %1 MB\n").arg(PeakMb());
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
