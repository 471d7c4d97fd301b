// The transaction card on a generated ledger (embedded), as an accountant enters a series:
//   bench_trancard <ledger.fdb> [series]
// Logs the main window in to the ledger, puts QDoc on the latest document of the current period
// (as the transactions view does) and opens the card on a new transaction. Times saving one
// transaction from the card (the post, the accounts' balances and the document re-read, the
// next new transaction inserted), then a series of saves in a row, and prints the first save,
// the medians of the series' first and last ten saves, the slowest, and peak memory. The
// ledger keeps what was saved: run it on a copy.
// Runs on the offscreen platform unless another is chosen.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "app/Main.h"
#include "app/Startup.h"
#include "bench/BenchProgram.h"
#include "bench/BenchSupport.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBConnect.h"
#include "framework/db/DBLookup.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Profiles.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "windows/LedgerCards.h"
#include "windows/Tran.h"

namespace {

QTextStream out(stdout);

using Bench::Median;
using Bench::Ms;
using Bench::PeakMb;

double MedianOf(std::vector<double> values) {
    return values.empty() ? 0 : Median(values);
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
        out << "usage: bench_trancard <ledger.fdb> [series]\n";
        return 2;
    }
    const int series = argc > 2 ? std::max(20, atoi(argv[2])) : 100;
    try {
        InitMainUnit();
        // As the program's start-up does: the data module opens the cards registered.
        RegisterLedgerCards();
        Application::SetTitle(QStringLiteral("Синтетический учет"));
        const ModuleHandle library =
            LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        Bench::LogInTo(QString::fromLocal8Bit(argv[1]));
        TMainForm form;
        form.resize(1000, 700);
        form.show();
        auto dataModule = std::make_unique<TDM1>();
        if (!DM1->Vesk->Connected() || !DM1->Transact->Active()) {
            out << "error: the ledger did not open\n";
            return 1;
        }
        QApplication::processEvents();

        // The latest document of the period; the query goes before the data module it reads.
        QVariant latestDocument;
        {
            TQuery latest;
            latest.SetDatabase(DM1->Vesk);
            latest.SetSQL(
                QStringLiteral("SELECT FIRST 1 DOCID FROM DOCUMENT WHERE DOCDATE >= :D "
                               "AND DOCDATE > :C ORDER BY DOCDATE DESC, DOCID DESC"));
            latest.ParamByName(QStringLiteral("D")).SetValue(CurrentPeriod.StartDate);
            latest.ParamByName(QStringLiteral("C"))
                .SetValue(ClosedThrough.isValid() ? ClosedThrough : QDate(1900, 1, 1));
            latest.Open();
            if (latest.IsEmpty()) {
                out << "error: no document of the current period\n";
                return 1;
            }
            latestDocument = latest.FieldByName(QStringLiteral("DOCID"))->Value();
        }
        DM1->QDoc->ParamByName(QStringLiteral("Document")).SetValue(latestDocument);
        DM1->QDoc->Open();
        out << "transactions in the period: " << DM1->Transact->RecordCount() << ", document "
            << DM1->QDoc->FieldByName(QStringLiteral("NUMBER"))->AsString() << "\n";

        double first = 0;
        std::vector<double> saves;
        QString failure;
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto* card = dynamic_cast<TFormTran*>(&dialog);
            if (!card) {
                return int(mrCancel);
            }
            card->show();
            QApplication::processEvents();
            // Two accounts of the list, as a user picks them.
            const QVariant debit = card->LCDebet->itemData(1);
            const QVariant credit = card->LCCredit->itemData(2);
            auto save = [&](int i) {
                TDataSet* transact = DM1->Transact;
                card->LCDebet->setCurrentIndex(card->LCDebet->findData(debit));
                card->LCCredit->setCurrentIndex(card->LCCredit->findData(credit));
                transact->FieldByName(QStringLiteral("AMOUNT"))
                    ->SetAsString(QStringLiteral("%1,25").arg(100 + i));
                const double ms = Ms([&] {
                    card->BitBtn1->click();
                    QApplication::processEvents();
                });
                if (transact->State() != TDataSetState::dsInsert) {
                    failure = QStringLiteral("the card did not go on to the next transaction");
                }
                return ms;
            };
            first = save(0);
            for (int i = 1; i <= series && failure.isEmpty(); ++i) {
                saves.push_back(save(i));
            }
            card->BitBtn2->click();
            return card->result();
        });
        DM1->Transact->Insert();
        if (failure.isEmpty() && saves.size() < 20) {
            failure = QStringLiteral("the transaction card did not open");
        }
        if (!failure.isEmpty()) {
            out << "error: " << failure << "\n";
            return 1;
        }
        const std::vector<double> head(saves.begin(), saves.begin() + 10);
        const std::vector<double> tail(saves.end() - 10, saves.end());
        out << QStringLiteral("first save from the card (balances and document re-read): %1 ms\n")
                   .arg(first, 0, 'f', 1);
        out << QStringLiteral(
                   "series of %1 saves: first ten median %2 ms, last ten median %3 ms, "
                   "all median %4 ms, slowest %5 ms\n")
                   .arg(saves.size())
                   .arg(MedianOf(head), 0, 'f', 1)
                   .arg(MedianOf(tail), 0, 'f', 1)
                   .arg(MedianOf(saves), 0, 'f', 1)
                   .arg(*std::max_element(saves.begin(), saves.end()), 0, 'f', 1);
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
