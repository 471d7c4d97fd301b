// The report engine on a generated ledger (embedded, offscreen):
//   bench_report <ledger.fdb> [folder for the files written]
// A grid report of 2,000 transactions (the framework grid's columns), a banded report of about
// 100 pages (groups by debit account with exact sums, a summary), and a plain report of 1,000
// pages: each rendered at once, then exported to PDF and Excel and printed (to a PDF printer);
// the 1,000 pages also on the event loop, with the time to the first page. Prints the times and
// the peak memory of the process.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "bench/BenchSupport.h"
#include "framework/db/DBGridColumns.h"
#include "framework/db/rDBGrid.h"
#include "framework/report/QRDBGridReport.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/report/QRExport.h"

namespace {

// The three reports in run share this stream, the open database and the output folder. Each is
// built, rendered under a timer and handed to exports, which writes four files and flushes the
// stream, so a failure in a later stage still leaves the earlier figures printed.
QTextStream out(stdout);

// The fields are added by hand before Open, so each SELECT passed in has to deliver these six
// names. The query is opened here, outside the render timers, and keeps a plain pointer to db,
// which therefore has to outlive it.
std::unique_ptr<TQuery> transactions(Database& db, const QString& sql) {
    auto q = std::make_unique<TQuery>();
    q->SetName(QStringLiteral("Transact"));
    q->SetDatabase(&db);
    q->AddField(QStringLiteral("TRID"), TFieldType::ftInteger);
    q->AddField(QStringLiteral("TRDATE"), TFieldType::ftDateTime);
    q->AddField(QStringLiteral("DEBET"), TFieldType::ftInteger);
    q->AddField(QStringLiteral("CREDIT"), TFieldType::ftInteger);
    q->AddField(QStringLiteral("AMOUNT"), TFieldType::ftFloat)->SetCurrency(true);
    q->AddField(QStringLiteral("DOCUMENT"), TFieldType::ftInteger);
    q->SetSQL(sql);
    q->Open();
    return q;
}

// One rendered document feeds all four outputs, so none of these times includes rendering. For the
// name "grid" the files are grid.pdf, grid.xlsx, grid-printed.pdf and grid.qrp; the "-printed"
// suffix keeps the printer's PDF from overwriting the exported one.
void exports(const QString& name, const TQRDocument& doc, const QDir& dir) {
    const double pdf =
        Bench::Ms([&] { QRExport(doc, TQRExportKind::Pdf, dir.filePath(name + ".pdf")); });
    const double xlsx =
        Bench::Ms([&] { QRExport(doc, TQRExportKind::Xlsx, dir.filePath(name + ".xlsx")); });
    // The printer is set up inside the timed block, so its creation counts towards the printing
    // time.
    const double print = Bench::Ms([&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(name + "-printed.pdf"));
        doc.Print(printer);
    });
    const double save = Bench::Ms([&] { doc.Save(dir.filePath(name + ".qrp")); });
    // The peak is the whole process's high-water mark up to now: it never falls, and a later
    // report's figure includes what earlier ones needed.
    out << QStringLiteral("  PDF %1 ms, Excel %2 ms, printed %3 ms, saved %4 ms; %5 MB peak\n")
               .arg(pdf, 0, 'f', 0)
               .arg(xlsx, 0, 'f', 0)
               .arg(print, 0, 'f', 0)
               .arg(save, 0, 'f', 0)
               .arg(Bench::PeakMb());
    out.flush();
}

// Returns 0 at the end; failures leave as exceptions for main to report. db is declared before the
// queries, so it is destroyed after them.
int run(const QString& path, const QString& keep) {
    QTemporaryDir temp;
    // Without a folder the files go to temp, which is deleted with its contents when run returns.
    // A folder that was named keeps them.
    const QDir dir(keep.isEmpty() ? temp.path() : keep);
    Database db;
    db.SetParams({QStringLiteral("SERVER NAME=") + path});
    db.Open(QStringLiteral("SYSDBA"), QString());

    // 1. A grid report of 2,000 rows.
    auto grid2000 = transactions(
        db, QStringLiteral("SELECT FIRST 2000 TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT "
                           "FROM TRANSACT ORDER BY TRID"));
    TDataSource source;
    source.SetDataSet(grid2000.get());
    TrDBGrid grid;
    grid.SetDataSource(&source);
    TQRDBGridReport gridReport;
    gridReport.SetDBGrid(&grid);
    gridReport.ReportTitle = QStringLiteral("Проводки");
    // Reused by all three reports. The previous document is held until the next Render returns, so
    // both count in the peak.
    std::shared_ptr<TQRDocument> doc;
    const double gridMs = Bench::Ms([&] { doc = gridReport.Render(); });
    out << QStringLiteral("Grid report, 2,000 rows: %1 pages in %2 ms\n")
               .arg(doc->PageCount())
               .arg(gridMs, 0, 'f', 0);
    exports(QStringLiteral("grid"), *doc, dir);

    // 2. About 100 pages: groups by debit with exact sums.
    auto grouped = transactions(
        db, QStringLiteral("SELECT FIRST 5000 TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT "
                           "FROM TRANSACT WHERE DEBET IS NOT NULL ORDER BY DEBET, TRID"));
    // The rows come sorted by DEBET because a group breaks when that value changes; unsorted, one
    // account would be split over several groups.
    TQuickRep banded;
    banded.DataSet = grouped.get();
    banded.ReportTitle = QStringLiteral("Обороты по дебету");
    TQRBand* header = banded.CreateBand(TQRBandType::rbPageHeader, QStringLiteral("Header"));
    header->AddExpr(QStringLiteral("REPORTTITLE + ', лист ' + PAGENUMBER"), 0, 0, 190, 6);
    TQRBand* group = banded.CreateGroup(QStringLiteral("Group"), QStringLiteral("DEBET"),
                                        QStringLiteral("Footer"));
    group->Height = 6;
    group->AddDBText(QStringLiteral("DEBET"), 0, 0, 40, 6);
    TQRBand* detail = banded.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
    detail->Height = 5;
    // Columns are 30 wide at a step of 31: 0, 31, 62, 93, 124, 155. AMOUNT, the fifth, lands at
    // 124, which is why both sums below are placed there; changing the step or the field order
    // means moving them too.
    int x = 0;
    for (const char* field : {"TRID", "TRDATE", "DEBET", "CREDIT", "AMOUNT", "DOCUMENT"}) {
        detail->AddDBText(QString::fromLatin1(field), x, 0, 30, 5)->Frame.DrawBottom = true;
        x += 31;
    }
    group->FooterBand->Height = 6;
    group->FooterBand->AddExpr(QStringLiteral("Sum(AMOUNT)"), 124, 0, 30, 6);
    TQRBand* summary = banded.CreateBand(TQRBandType::rbSummary, QStringLiteral("Summary"));
    summary->AddExpr(QStringLiteral("Sum(AMOUNT)"), 124, 0, 30, 6);
    const double bandedMs = Bench::Ms([&] { doc = banded.Render(); });
    out << QStringLiteral("Banded report, 5,000 rows in groups: %1 pages in %2 ms\n")
               .arg(doc->PageCount())
               .arg(bandedMs, 0, 'f', 0);
    exports(QStringLiteral("banded"), *doc, dir);

    // 3. A thousand pages of 50 lines of four texts each.
    TQuickRep plain;
    int line = 0;
    plain.OnNeedData = [&](TQuickRep&) { return line++ < 55000; };
    TQRBand* lines = plain.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
    lines->Height = 5;
    lines->Add<TQRSysData>()->Kind = TQRSysData::qrsDetailNo;
    lines->AddLabel(QStringLiteral("Строка отчета с текстом"), 30, 0, 60, 5);
    lines->AddExpr(QStringLiteral("PAGENUMBER * 1000 + 0.25"), 100, 0, 40, 5);
    lines->AddExpr(QStringLiteral("'колонка ' + COLUMNNUMBER"), 150, 0, 40, 5);
    const double plainMs = Bench::Ms([&] { doc = plain.Render(); });
    out << QStringLiteral("Plain report: %1 pages in %2 ms; %3 MB peak\n")
               .arg(doc->PageCount())
               .arg(plainMs, 0, 'f', 0)
               .arg(Bench::PeakMb());
    exports(QStringLiteral("plain"), *doc, dir);
    doc.reset();
    // The first run left the counter past 55,000; without this reset the second run would get
    // false at once and have no rows.
    line = 0;
    // Negative means no page yet, so only the first PageReady records a time.
    double first = -1;
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&plain, &TQuickRep::PageReady, [&](int) {
        if (first < 0) {
            first = timer.nsecsElapsed() / 1e6;
        }
    });
    QEventLoop loop;
    // Connected before Start so that the signal can't be missed. Finished has to arrive once exec
    // is running: quit on a loop that hasn't started does nothing, and exec would then wait
    // forever.
    QObject::connect(&plain, &TQuickRep::Finished, &loop, &QEventLoop::quit);
    plain.Start();
    loop.exec();
    out << QStringLiteral("  on the event loop: first page after %1 ms, all after %2 ms\n")
               .arg(first, 0, 'f', 0)
               .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform plugin on construction; it replaces
    // any value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "bench_report <ledger.fdb>\n";
        return 2;
    }
    try {
        return run(QString::fromLocal8Bit(argv[1]),
                   argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    } catch (const Exception& e) {
        out << e.message() << '\n';
        return 1;
    }
}
