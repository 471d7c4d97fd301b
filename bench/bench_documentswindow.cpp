// The documents and transactions window on a generated ledger (embedded), as a user meets it:
//   bench_documentswindow <ledger.fdb> [runs]
// Logs the main window in to the ledger, then, `runs` times: opens the documents window in the
// documents view (first screen painted), switches it to the transactions view and back (first
// screen painted each time), pages the main grid down a few screens and scrolls it row by row,
// in both views, and closes it. Prints the median and slowest of each step, the rows each view
// has, and peak memory. Runs on the offscreen platform unless another is chosen.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <vector>

#include "app/Main.h"
#include "app/Startup.h"
#include "bench/BenchProgram.h"
#include "bench/BenchSupport.h"
#include "framework/db/DBConnect.h"
#include "framework/db/rDBGrid.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "windows/ListDoc.h"

namespace {

QTextStream out(stdout);

using Bench::Median;
using Bench::Ms;
using Bench::PeakMb;

// Lets the window paint what changed (the grids' visible rows, the side panel).
void paint(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
}

// A key pressed in the grid, as the user presses it.
void press(TrDBGrid& grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&grid, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&grid, &up);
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
        out << "usage: bench_documentswindow <ledger.fdb> [runs]\n";
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    constexpr int kPages = 5;
    constexpr int kRows = 60;
    try {
        InitMainUnit();
        Application::SetTitle(QStringLiteral("Синтетический учет"));
        const ModuleHandle library =
            LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        Bench::LogInTo(QString::fromLocal8Bit(argv[1]));
        TMainForm form;
        form.resize(1200, 800);
        form.show();
        std::unique_ptr<TDM1> dataModule;
        const double ledgerOpen = Ms([&] { dataModule = std::make_unique<TDM1>(); });
        if (!DM1->Vesk->Connected() || !DM1->Document->Active() || !DM1->Transact->Active()) {
            out << "error: the ledger did not open\n";
            return 1;
        }
        QApplication::processEvents();

        std::map<QString, std::vector<double>> times;
        int documentRows = 0;
        int transactionRows = 0;
        QString lastReached;
        for (int run = 0; run < runs; ++run) {
            // Each run starts as the ledger opened: on the period's first records.
            DM1->Document->First();
            DM1->Transact->First();
            TFormListDoc* window = nullptr;
            times["1 open in the documents view"].push_back(Ms([&] {
                form.ADoc->trigger();
                window = qobject_cast<TFormListDoc*>(form.FormListDoc.data());
                if (window) {
                    window->resize(1100, 600);
                    paint(*window);
                }
            }));
            if (!window) {
                out << "error: the documents window did not open\n";
                return 1;
            }
            TrDBGrid& grid = *window->DBGrid1;
            documentRows = grid.model() ? grid.model()->rowCount() : 0;
            // From a document of some screens down, so that the switch finds a record that is
            // not the first.
            times["2 documents: page down (per screen)"].push_back(
                Ms([&] {
                    for (int i = 0; i < kPages; ++i) {
                        press(grid, Qt::Key_PageDown);
                        paint(*window);
                    }
                }) /
                kPages);
            times["3 documents: row down (per row)"].push_back(Ms([&] {
                                                                   for (int i = 0; i < kRows; ++i) {
                                                                       press(grid, Qt::Key_Down);
                                                                       paint(*window);
                                                                   }
                                                               }) /
                                                               kRows);
            times["4 switch to transactions"].push_back(Ms([&] {
                form.ATran->trigger();
                paint(*window);
            }));
            transactionRows = grid.model() ? grid.model()->rowCount() : 0;
            times["5 transactions: page down (per screen)"].push_back(
                Ms([&] {
                    for (int i = 0; i < kPages; ++i) {
                        press(grid, Qt::Key_PageDown);
                        paint(*window);
                    }
                }) /
                kPages);
            times["6 transactions: row down (per row)"].push_back(Ms([&] {
                                                                      for (int i = 0; i < kRows;
                                                                           ++i) {
                                                                          press(grid, Qt::Key_Down);
                                                                          paint(*window);
                                                                      }
                                                                  }) /
                                                                  kRows);
            times["7 transactions: Ctrl+End"].push_back(Ms([&] {
                press(grid, Qt::Key_End, Qt::ControlModifier);
                paint(*window);
            }));
            if (run == 0) {
                // Ctrl+End reaches the period's last transaction.
                TDataSet* transactions = DM1->Transact;
                lastReached = transactions->FieldByName("TRDATE")->AsString() + " #" +
                              transactions->FieldByName("TRID")->AsString();
                transactions->Next();
                lastReached += transactions->Eof() ? " (the last)" : " (not the last)";
            }
            times["8 switch to documents"].push_back(Ms([&] {
                form.ADoc->trigger();
                paint(*window);
            }));
            QPointer<TFormListDoc> alive = window;
            times["9 close"].push_back(Ms([&] {
                window->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }));
            if (alive) {
                out << "error: the documents window did not close\n";
                return 1;
            }
        }
        out << QStringLiteral("ledger opened by the data module: %1 ms\n")
                   .arg(ledgerOpen, 0, 'f', 1);
        out << QStringLiteral("rows the grids know of at the end: documents %1, transactions %2\n")
                   .arg(documentRows)
                   .arg(transactionRows);
        out << QStringLiteral("Ctrl+End reached the transaction of %1\n").arg(lastReached);
        for (const auto& [step, values] : times) {
            out << QStringLiteral("%1 (%2 runs): median %3 ms, slowest %4 ms\n")
                       .arg(step.mid(2))
                       .arg(values.size())
                       .arg(Median(values), 0, 'f', 2)
                       .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 2);
        }
        out << QStringLiteral("peak memory: %1 MB\n").arg(PeakMb());
        DialogSeam::SetModalResponder({});
        dataModule.reset();
        FreeResourceLibrary(library);
        return 0;
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
}
