// The accounts window on a generated ledger (embedded), as a user meets it:
//   bench_accountswindow <ledger.fdb> [clicks]
// Logs the main window in to the ledger, then times opening the accounts window (the tree's
// three branches filled, the grid on the balance accounts, first screen painted) and clicks on
// its tree nodes: balance accounts, the branch roots, divisions, each followed by the grid's
// first screen. Prints the open, the median and slowest click per kind, and peak memory.
// Runs on the offscreen platform unless another is chosen.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>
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
#include "platform/resources/Resources.h"
#include "windows/ListAcc.h"

namespace {

QTextStream out(stdout);

using Bench::Median;
using Bench::Ms;
using Bench::PeakMb;

// Lets the window paint what changed (the grid's visible rows, the tree).
void paint(QWidget& window) {
    // Pending events are delivered first, so the repaint shows their effect. repaint() paints
    // before it returns, which keeps the painting inside the measured time; update() would only
    // schedule it.
    QApplication::processEvents();
    window.repaint();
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
        out << "usage: bench_accountswindow <ledger.fdb> [clicks]\n";
        return 2;
    }
    const int clicks = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    try {
        InitMainUnit();
        Application::SetTitle(QStringLiteral("Синтетический учет"));
        const ModuleHandle library =
            LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        Bench::LogInTo(QString::fromLocal8Bit(argv[1]));
        TMainForm form;
        form.resize(1000, 700);
        form.show();
        double ledgerOpen = 0;
        std::unique_ptr<TDM1> dataModule;
        ledgerOpen = Ms([&] { dataModule = std::make_unique<TDM1>(); });
        if (!DM1->Vesk->Connected() || !DM1->GridAcc->Active()) {
            out << "error: the ledger did not open\n";
            return 1;
        }
        QApplication::processEvents();

        TFormListAcc* window = nullptr;
        const double open = Ms([&] {
            form.AAcc->trigger();
            window = qobject_cast<TFormListAcc*>(form.FormListAcc.data());
            if (window) {
                paint(*window);
            }
        });
        if (!window) {
            out << "error: the accounts window did not open\n";
            return 1;
        }
        QTreeWidget* tree = window->TreeView1;
        QTreeWidgetItem* balance = tree->topLevelItem(0);
        QTreeWidgetItem* divisions = tree->topLevelItem(2);
        out << "accounts: " << DM1->GridAcc->RecordCount()
            << ", balance account nodes: " << balance->childCount()
            << ", off-balance account nodes: " << tree->topLevelItem(1)->childCount()
            << ", division nodes: " << divisions->childCount() << "\n";
        if (balance->childCount() == 0 || divisions->childCount() == 0) {
            out << "error: the tree is empty\n";
            return 1;
        }

        std::map<QString, std::vector<double>> times;
        for (int i = 0; i < clicks; ++i) {
            // Mostly accounts; every fifth click a root, every seventh a division.
            QTreeWidgetItem* node = nullptr;
            QString kind;
            if (i % 7 == 6) {
                node = divisions->child(i % divisions->childCount());
                kind = QStringLiteral("division");
            } else if (i % 5 == 4) {
                node = tree->topLevelItem((i / 5) % 3);
                kind = QStringLiteral("branch root");
            } else {
                node = balance->child(i % balance->childCount());
                kind = QStringLiteral("account");
            }
            times[kind].push_back(Ms([&] {
                tree->setCurrentItem(node);
                paint(*window);
            }));
        }
        out << QStringLiteral("ledger opened by the data module: %1 ms\n")
                   .arg(ledgerOpen, 0, 'f', 1);
        out << QStringLiteral("accounts window open (tree filled, grid painted): %1 ms\n")
                   .arg(open, 0, 'f', 1);
        for (const auto& [kind, values] : times) {
            out << QStringLiteral("click on %1 (%2 clicks): median %3 ms, slowest %4 ms\n")
                       .arg(kind)
                       .arg(values.size())
                       .arg(Median(values), 0, 'f', 2)
                       .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 2);
        }
        out << QStringLiteral("peak memory: %1 MB\n").arg(PeakMb());
        window->close();
        DialogSeam::SetModalResponder({});
        dataModule.reset();
        FreeResourceLibrary(library);
        return 0;
    } catch (const Exception& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
}
