// The banded report engine: page breaks with the first- and last-page rules of the page header
// and footer, title and column header, groups with their footers and exact sums over a real
// Firebird query, growing bands, print-time handlers, columns, rendering on the event loop and
// its cancelling; the saved-report file and its refusals; every export read back.
#include <QCryptographicHash>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/report/QRExport.h"
#include "platform/report/QuickRep.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"

using namespace TestData;

namespace {

// A report of `count` detail lines of 10 mm without a data set, on A4 with 10 mm margins:
// a page header of 10 mm, a title of 20 mm, a column header of 8 mm, a page footer of 10 mm
// with the page number.
struct PlainReport {
    TQuickRep report;
    int count = 0;
    int printed = 0;
    TQRBand* pageHeader;
    TQRBand* title;
    TQRBand* columnHeader;
    TQRBand* detail;
    TQRBand* pageFooter;

    explicit PlainReport(int lines) : count(lines) {
        report.ReportTitle = QStringLiteral("Проверка");
        report.OnNeedData = [this](TQuickRep&) { return printed++ < count; };
        pageHeader = report.CreateBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
        pageHeader->Height = 10;
        pageHeader->AddExpr(QStringLiteral("REPORTTITLE"), 0, 0, 100, 10);
        title = report.CreateBand(TQRBandType::rbTitle, QStringLiteral("Title"));
        title->Height = 20;
        title->AddLabel(QStringLiteral("Заголовок"), 0, 0, 100, 10);
        columnHeader = report.CreateBand(TQRBandType::rbColumnHeader, QStringLiteral("Columns"));
        columnHeader->Height = 8;
        columnHeader->AddLabel(QStringLiteral("Строка"), 0, 0, 40, 8);
        detail = report.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        detail->Height = 10;
        detail->Add<TQRSysData>()->Kind = TQRSysData::qrsDetailNo;
        pageFooter = report.CreateBand(TQRBandType::rbPageFooter, QStringLiteral("PageFooter"));
        pageFooter->Height = 10;
        pageFooter->AddExpr(QStringLiteral("'Страница ' + PAGENUMBER"), 0, 0, 100, 10);
    }
};

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return QStringLiteral("(failed: %1)").arg(QString::fromUtf8(p.readAllStandardError()));
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& file) {
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split('\n')) {
        if (line.startsWith(QLatin1String("Pages:"))) {
            return line.mid(6).trimmed().toInt();
        }
    }
    return -1;
}

QString money(double v) {
    // The locale's currency with two decimals, as the fields show it.
    return QLocale().toCurrencyString(v, QString(), 2);
}

}  // namespace

class TestReport : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<TQuery> query_;

    // REP_ROWS: groups А (3 rows), Б (2), В (1); AMOUNT money, NAME shown through OnGetText.
    void openRows(const QList<QVariantList>& rows) {
        Exec(*db_, QStringLiteral("CREATE TABLE REP_ROWS (ID INTEGER NOT NULL PRIMARY KEY, "
                                  "GRP VARCHAR(10), NAME VARCHAR(300), AMOUNT NUMERIC(18,4))"));
        for (const QVariantList& r : rows) {
            Exec(*db_, QStringLiteral("INSERT INTO REP_ROWS VALUES (%1, '%2', '%3', %4)")
                           .arg(r[0].toInt())
                           .arg(r[1].toString(), r[2].toString(), r[3].toString()));
        }
        query_ = std::make_unique<TQuery>();
        query_->SetName(QStringLiteral("Rows"));
        query_->SetDatabase(db_.get());
        query_->AddField(QStringLiteral("ID"), TFieldType::ftInteger);
        query_->AddField(QStringLiteral("GRP"), TFieldType::ftString, 10);
        TField* name = query_->AddField(QStringLiteral("NAME"), TFieldType::ftString, 300);
        query_->AddField(QStringLiteral("AMOUNT"), TFieldType::ftFloat)->SetCurrency(true);
        name->OnGetText = [](TField& f, QString& text, bool) { text = f.AsString() + '*'; };
        query_->SetSQL(QStringLiteral("SELECT ID, GRP, NAME, AMOUNT FROM REP_ROWS ORDER BY ID"));
        query_->Open();
    }

    void openLedger() {
        db_ = std::make_unique<Database>();
        TestLedger::Connect(*db_, TestLedger::FreshCopy(*dir_));
    }

    QList<QVariantList> groupRows() const {
        return {{1, "А", "один", "100.25"},      {2, "А", "два", "0.0001"},
                {3, "А", "три", "900000000000"}, {4, "Б", "четыре", "-50.5"},
                {5, "Б", "пять", "10"},          {6, "В", "шесть", "1"}};
    }

    // A group on GRP with a footer summing AMOUNT, a summary summing it over the report.
    void groupReport(TQuickRep& report) {
        report.DataSet = query_.get();
        TQRBand* header = report.CreateGroup(QStringLiteral("Group"), QStringLiteral("GRP"),
                                             QStringLiteral("Footer"));
        header->Height = 6;
        header->AddDBText(QStringLiteral("GRP"), 0, 0, 30, 6);
        TQRBand* detail = report.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        detail->Height = 6;
        detail->AddDBText(QStringLiteral("NAME"), 0, 0, 60, 6);
        detail->AddDBText(QStringLiteral("AMOUNT"), 100, 0, 60, 6)->Alignment =
            TAlignment::taRightJustify;
        TQRBand* footer = header->FooterBand;
        footer->Height = 6;
        footer->AddExpr(QStringLiteral("'Итого ' + GRP"), 0, 0, 60, 6);
        footer->AddExpr(QStringLiteral("Sum(AMOUNT)"), 100, 0, 60, 6)->Mask =
            QStringLiteral("0.0000");
        footer->AddExpr(QStringLiteral("Count"), 170, 0, 20, 6);
        TQRBand* summary = report.CreateBand(TQRBandType::rbSummary, QStringLiteral("Summary"));
        summary->Height = 6;
        summary->AddExpr(QStringLiteral("Sum(AMOUNT)"), 100, 0, 60, 6);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void cleanup() {
        query_.reset();
        db_.reset();
        dir_.reset();
    }

    // Where the bands of a plain report land and which pages carry the page header and footer.
    void pageBreaks_data() {
        QTest::addColumn<bool>("headerOnFirst");
        QTest::addColumn<bool>("footerOnLast");
        QTest::newRow("both") << true << true;
        QTest::newRow("no header on the first page") << false << true;
        QTest::newRow("no footer on the last page") << true << false;
    }
    void pageBreaks() {
        QFETCH(bool, headerOnFirst);
        QFETCH(bool, footerOnLast);
        PlainReport plain(60);
        plain.pageHeader->PrintOnFirstPage = headerOnFirst;
        plain.pageFooter->PrintOnLastPage = footerOnLast;
        const auto doc = plain.report.Render();
        QVERIFY(doc->Finished);
        // The body ends 10 mm above the sheet's foot (margin) and 10 mm more (the footer).
        // Page 1: [header 10-20,] title, column header, then details of 10 mm up to 277.
        const double firstTop = (headerOnFirst ? 20 : 10) + 20 + 8;
        const int onFirst = int((277 - firstTop) / 10 + 1e-9);
        const int onOthers = int((277 - 28) / 10 + 1e-9);
        const int pages = 1 + (60 - onFirst + onOthers - 1) / onOthers;
        QCOMPARE(doc->PageCount(), pages);
        int seen = 0;
        for (int p = 0; p < pages; ++p) {
            const TQRPage& page = doc->Pages[p];
            QCOMPARE(page.sizeMm, QSizeF(210, 297));
            const auto details = page.BandsNamed(QStringLiteral("Detail"));
            const int expected = p == 0 ? onFirst : std::min(onOthers, 60 - seen);
            QCOMPARE(details.size(), expected);
            QCOMPARE(details.first().rect.top(), p == 0 ? firstTop : 28.0);
            QCOMPARE(details.first().rect.left(), 10.0);
            QCOMPARE(details.first().rect.width(), 190.0);
            QVERIFY(details.last().rect.bottom() <= 277 + 1e-9);
            QCOMPARE(page.BandsNamed(QStringLiteral("Title")).size(), p == 0 ? 1 : 0);
            QCOMPARE(page.BandsNamed(QStringLiteral("Columns")).size(), 1);
            QCOMPARE(page.BandsNamed(QStringLiteral("PageHeader")).size(),
                     p == 0 && !headerOnFirst ? 0 : 1);
            const bool footer = p < pages - 1 || footerOnLast;
            const auto footers = page.BandsNamed(QStringLiteral("PageFooter"));
            QCOMPARE(footers.size(), footer ? 1 : 0);
            if (footer) {
                QCOMPARE(footers.first().rect.top(), 277.0);
                QVERIFY(page.Texts().contains(QStringLiteral("Страница %1").arg(p + 1)));
            }
            // The detail number counts on from page to page.
            QCOMPARE(page.Texts().contains(QString::number(seen + 1)), true);
            seen += details.size();
        }
        QCOMPARE(seen, 60);
    }

    // Groups on a real query: footers after each group with the group's field of its last
    // record, exact sums of the group and of the whole report, and the data set back where it was.
    void groupsAndSums() {
        openLedger();
        openRows(groupRows());
        query_->Locate(QStringLiteral("ID"), {4});
        TQuickRep report;
        groupReport(report);
        const auto doc = report.Render();
        QCOMPARE(doc->PageCount(), 1);
        const QStringList texts = doc->Pages[0].Texts();
        const QStringList expected{
            "А", "один*", money(100.25), "два*", money(0.0001), "три*", money(900000000000),
            "Итого А", "900000000100.2501", "3", "Б", "четыре*", money(-50.5), "пять*", money(10),
            "Итого Б", "-40.5000", "2", "В", "шесть*", money(1), "Итого В", "1.0000", "1",
            // The summary's sum is money: currency with two decimals.
            money(900000000060.75)};
        QStringList cleaned;
        for (QString t : texts) {
            cleaned << t.replace(QLocale().decimalPoint(), QStringLiteral("."));
        }
        QStringList expectedCleaned;
        for (QString t : expected) {
            expectedCleaned << t.replace(QLocale().decimalPoint(), QStringLiteral("."));
        }
        QCOMPARE(cleaned, expectedCleaned);
        QCOMPARE(doc->Pages[0].BandsNamed(QStringLiteral("Footer")).size(), 3);
        QCOMPARE(query_->FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
        QVERIFY(!query_->ControlsDisabled());
        QVERIFY(!db_->InReadSnapshot());
    }

    // A sum beyond what money holds stops the report with the exact sums' Russian refusal; the
    // data set is left as it was.
    void sumOverflow() {
        openLedger();
        openRows({{1, "А", "a", "900000000000000"}, {2, "А", "b", "900000000000000"}});
        TQuickRep report;
        groupReport(report);
        const Failure f = FailureOf([&] { report.Render(); });
        QCOMPARE(f.className, QStringLiteral("ERangeError"));
        QVERIFY2(f.message.contains(QStringLiteral("диапазон")), qPrintable(f.message));
        QCOMPARE(query_->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
        QVERIFY(!query_->ControlsDisabled());
        QVERIFY(!report.Rendering());
    }

    // A group header prints again at the top of a page that starts inside its group, unless
    // told not to; the footer follows the group's last detail.
    void groupOnNewPage_data() {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("repeated") << true;
        QTest::newRow("not repeated") << false;
    }
    void groupOnNewPage() {
        QFETCH(bool, repeat);
        openLedger();
        QList<QVariantList> rows;
        for (int i = 1; i <= 40; ++i) {
            rows << QVariantList{i, i <= 30 ? "А" : "Б", QStringLiteral("r%1").arg(i), "1"};
        }
        openRows(rows);
        TQuickRep report;
        groupReport(report);
        report.FindBand(QStringLiteral("Group"))->RepeatOnNewPage = repeat;
        report.FindBand(QStringLiteral("Detail"))->Height = 10;
        const auto doc = report.Render();
        QCOMPARE(doc->PageCount(), 2);
        const TQRPage& second = doc->Pages[1];
        const auto groups = second.BandsNamed(QStringLiteral("Group"));
        // Page 2 opens inside group А (rows up to 30) and then starts group Б.
        QCOMPARE(groups.size(), repeat ? 2 : 1);
        if (repeat) {
            QCOMPARE(groups.first().rect.top(), 10.0);
        }
        const auto footers = second.BandsNamed(QStringLiteral("Footer"));
        QCOMPARE(footers.size(), 2);
        QVERIFY(second.Texts().contains(QStringLiteral("30")));
    }

    // A word-wrapped growing element makes its band taller and pushes the next band down; a
    // band that does not stretch keeps its height and prints what fits.
    void growingBands() {
        TQuickRep report;
        int n = 0;
        report.OnNeedData = [&](TQuickRep&) { return n++ < 2; };
        TQRBand* detail = report.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        detail->Height = 6;
        const QString words = QStringLiteral("слово ").repeated(30).trimmed();
        TQRLabel* label = detail->AddLabel(words, 5, 1, 40, 5);
        label->WordWrap = true;
        label->AutoStretch = true;
        const double lineH = QRMeasure::LineHeight(report.Font);
        const int lines = int(QRMeasure::Wrap(report.Font, words, 40).size());
        QVERIFY(lines > 3);
        auto doc = report.Render();
        auto marks = doc->Pages[0].BandsNamed(QStringLiteral("Detail"));
        QCOMPARE(marks.size(), 2);
        QVERIFY(qAbs(marks[0].rect.height() - (1 + lines * lineH)) < 1e-6);
        QCOMPARE(marks[1].rect.top(), marks[0].rect.bottom());
        int texts = 0;
        for (const TQRItem& item : doc->Pages[0].items) {
            if (item.kind == TQRItem::Text && item.row == marks[0].row) {
                QVERIFY(item.rect.right() <= 10 + 45 + 1e-6);
                ++texts;
            }
        }
        QCOMPARE(texts, lines);

        n = 0;
        label->AutoStretch = false;
        doc = report.Render();
        marks = doc->Pages[0].BandsNamed(QStringLiteral("Detail"));
        QCOMPARE(marks[0].rect.height(), 6.0);
        QCOMPARE(doc->Pages[0].Texts().size(), 2 * int(5 / lineH));
    }

    // Print-time handlers change an element's text, colour and font or leave it out; a band's
    // handler leaves the band out; frames and colours become lines and fills of the band.
    void handlers() {
        TQuickRep report;
        int n = 0;
        report.OnNeedData = [&](TQuickRep&) { return n++ < 4; };
        TQRBand* detail = report.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        detail->Height = 5;
        detail->Color = QColor(Qt::yellow);
        detail->Frame.DrawBottom = true;
        detail->Frame.Color = Qt::blue;
        auto* number = detail->Add<TQRSysData>();
        number->Kind = TQRSysData::qrsDetailNo;
        auto* label = detail->AddLabel(QStringLiteral("обычный"), 50, 0, 40, 5);
        label->OnPrint = [&](TQRPrintable&, TQRPrintArgs& args) {
            if (report.DetailNumber() == 2) {
                args.Text = QStringLiteral("красный");
                args.Color = Qt::red;
                args.Font.setBold(true);
            } else if (report.DetailNumber() == 3) {
                args.Print = false;
            }
        };
        detail->BeforePrint = [&](TQRBand&, bool& print) { print = report.DetailNumber() != 4; };
        const auto doc = report.Render();
        const TQRPage& page = doc->Pages[0];
        QCOMPARE(page.BandsNamed(QStringLiteral("Detail")).size(), 3);
        QCOMPARE(page.Texts(), (QStringList{"1", "обычный", "2", "красный", "3"}));
        int fills = 0, lines = 0;
        for (const TQRItem& item : page.items) {
            if (item.kind == TQRItem::Text && item.text == QStringLiteral("красный")) {
                QCOMPARE(item.color, QColor(Qt::red));
                QVERIFY(item.font.bold());
            } else if (item.kind == TQRItem::Text) {
                QVERIFY2(item.color == QColor(Qt::black), qPrintable(item.text));
                QVERIFY(!item.font.bold());
            }
            fills += item.kind == TQRItem::Fill && item.color == QColor(Qt::yellow);
            lines += item.kind == TQRItem::Line && item.color == QColor(Qt::blue);
        }
        QCOMPARE(fills, 3);
        QCOMPARE(lines, 3);
    }

    // Two columns: details fill the first column, then the second beside it, then a new page;
    // COLUMNNUMBER tells which.
    void columns() {
        PlainReport plain(60);
        plain.report.Page.Columns = 2;
        plain.report.Page.ColumnSpace = 10;
        plain.detail->AddExpr(QStringLiteral("COLUMNNUMBER"), 20, 0, 10, 10);
        const auto doc = plain.report.Render();
        const auto details = doc->Pages[0].BandsNamed(QStringLiteral("Detail"));
        const int perColumn = int((277 - 48) / 10 + 1e-9);
        QCOMPARE(details.size(), 2 * perColumn);
        QCOMPARE(details[0].rect.width(), 90.0);
        QCOMPARE(details[perColumn - 1].rect.left(), 10.0);
        QCOMPARE(details[perColumn].rect.left(), 110.0);
        QCOMPARE(details[perColumn].rect.top(), 48.0);
        QCOMPARE(doc->Pages[0].BandsNamed(QStringLiteral("Columns")).size(), 2);
        QVERIFY(doc->Pages[0].Texts().contains(QStringLiteral("2")));
        QCOMPARE(doc->PageCount(), 2);
    }

    // Images, shapes and the report's errors: a bad expression is refused in Russian.
    void elementsAndErrors() {
        TQuickRep report;
        TQRBand* title = report.CreateBand(TQRBandType::rbTitle, QStringLiteral("Title"));
        title->Height = 30;
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::green);
        auto* image = title->Add<TQRImage>();
        image->Picture = picture;
        image->Left = 0, image->Top = 0, image->Width = 40, image->Height = 40;
        auto* box = title->Add<TQRShape>();
        box->Left = 50, box->Top = 5, box->Width = 20, box->Height = 10;
        box->Brush = Qt::gray;
        auto doc = report.Render();
        const TQRPage& page = doc->Pages[0];
        QCOMPARE(page.images.size(), 1);
        int lines = 0;
        for (const TQRItem& item : page.items) {
            if (item.kind == TQRItem::Image) {
                QCOMPARE(item.rect, QRectF(10, 10, 40, 20));
            }
            lines += item.kind == TQRItem::Line;
        }
        QCOMPARE(lines, 4);
        QCOMPARE(page.BandsNamed(QStringLiteral("Title")).first().rect.height(), 40.0);
        const QImage shown = doc->PageImage(0, 100);
        QCOMPARE(shown.size(), QSize(qRound(210 * 96 / 25.4), qRound(297 * 96 / 25.4)));
        QCOMPARE(shown.pixelColor(qRound(30 * 96 / 25.4), qRound(20 * 96 / 25.4)),
                 QColor(Qt::green));

        for (const QString& bad : {QStringLiteral("Sum(AMOUNT"), QStringLiteral("'текст"),
                                   QStringLiteral("Нет(1)"), QStringLiteral("1 +")}) {
            const Failure f = FailureOf([&] { TQRExpr().SetExpression(bad); });
            QCOMPARE(f.className, QStringLiteral("EQRError"));
            QVERIFY2(f.message.startsWith(QStringLiteral("Ошибка в выражении «%1»").arg(bad)),
                     qPrintable(f.message));
        }
    }

    // Rendering on the event loop: pages arrive one by one, progress runs up to 100, and the
    // end is told; cancelling stops with a Russian notice.
    void renderOnEventLoop() {
        PlainReport plain(500);
        QSignalSpy pages(&plain.report, &TQuickRep::PageReady);
        QSignalSpy progress(&plain.report, &TQuickRep::Progress);
        QSignalSpy finished(&plain.report, &TQuickRep::Finished);
        const auto doc = plain.report.Start();
        QVERIFY(plain.report.Rendering());
        QVERIFY(!doc->Finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(doc->Finished);
        QCOMPARE(pages.size(), doc->PageCount());
        QCOMPARE(pages.last().first().toInt(), doc->PageCount());
        QCOMPARE(progress.last().first().toInt(), 100);

        PlainReport endless(1000000);
        QSignalSpy failed(&endless.report, &TQuickRep::Failed);
        QSignalSpy firstPage(&endless.report, &TQuickRep::PageReady);
        const auto partial = endless.report.Start();
        QVERIFY(firstPage.wait(60000));
        endless.report.Cancel();
        QVERIFY(failed.wait(60000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Построение отчета прервано."));
        QVERIFY(!partial->Finished);
        QVERIFY(!endless.report.Rendering());
    }

    // The saved-report file gives back the same pages; a damaged, cut, foreign or later file is
    // refused in Russian and the document keeps what it had.
    void savedReport() {
        openLedger();
        openRows(groupRows());
        TQuickRep report;
        report.ReportTitle = QStringLiteral("Сохранение");
        groupReport(report);
        TQRBand* title = report.CreateBand(TQRBandType::rbTitle, QStringLiteral("Title"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        title->Add<TQRImage>()->Picture = picture;
        const auto doc = report.Render();
        const QString file = dir_->filePath(QStringLiteral("r.qrp"));
        doc->Save(file);
        TQRDocument loaded;
        loaded.Load(file);
        QVERIFY(loaded.Loaded);
        QVERIFY(loaded.Finished);
        QCOMPARE(loaded.Title, QStringLiteral("Сохранение"));
        QCOMPARE(loaded.PageCount(), doc->PageCount());
        const TQRPage &a = doc->Pages[0], &b = loaded.Pages[0];
        QCOMPARE(b.Texts(), a.Texts());
        QCOMPARE(b.items.size(), a.items.size());
        QCOMPARE(b.bands.size(), a.bands.size());
        for (int i = 0; i < a.items.size(); ++i) {
            QCOMPARE(b.items[i].kind, a.items[i].kind);
            QCOMPARE(b.items[i].rect, a.items[i].rect);
            QCOMPARE(b.items[i].font.family(), a.items[i].font.family());
            QCOMPARE(b.items[i].value, a.items[i].value);
        }
        QCOMPARE(b.images.first().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(loaded.PageImage(0, 50), doc->PageImage(0, 50));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        f.close();
        QByteArray flipped = data;
        flipped[data.size() / 2] = char(flipped[data.size() / 2] ^ 0x55);
        QByteArray later = data;
        later[11] = 9;
        const QList<std::pair<QByteArray, QString>> cases{
            {flipped, QStringLiteral("поврежден")},
            {data.left(data.size() - 40), QStringLiteral("поврежден или обрезан")},
            {data.left(10), QStringLiteral("обрезан")},
            {QByteArray("GIF89a not a report at all"), QStringLiteral("другого формата")},
            {QByteArray(), QStringLiteral("другого формата")},
            {later, QStringLiteral("более новой версией")},
        };
        for (const auto& [bytes, why] : cases) {
            const QString bad = dir_->filePath(QStringLiteral("bad.qrp"));
            QFile out(bad);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            TQRDocument kept = loaded;
            const Failure failure = FailureOf([&] { kept.Load(bad); });
            QCOMPARE(failure.className, QStringLiteral("EQRFileError"));
            QVERIFY2(failure.message.contains(why) && failure.message.contains(bad),
                     qPrintable(failure.message));
            QCOMPARE(kept.PageCount(), loaded.PageCount());
            QCOMPARE(kept.Pages[0].Texts(), loaded.Pages[0].Texts());
        }
        // Files whose checksum holds but whose contents do not: every cut of the saved body,
        // and bytes changed in it, sealed again. Each is refused; none crashes or keeps
        // memory for counts the file cannot hold.
        const QByteArray head = data.left(12);
        const QByteArray body = data.mid(12, data.size() - 12 - 32);
        auto sealed = [&](const QByteArray& inner) {
            const QByteArray content = head + inner;
            return content + QCryptographicHash::hash(content, QCryptographicHash::Sha256);
        };
        QList<QByteArray> forged;
        for (int cut = 0; cut < body.size(); cut += 1 + body.size() / 300) {
            forged << sealed(body.left(cut));
        }
        for (int at = 0; at < body.size(); at += 1 + body.size() / 300) {
            QByteArray changed = body;
            changed[at] = char(0xFF);
            changed[std::min<qsizetype>(at + 1, body.size() - 1)] = char(0xFF);
            forged << sealed(changed);
        }
        forged << sealed(body + QByteArray("x"));
        const int cuts = int((body.size() + body.size() / 300) / (1 + body.size() / 300));
        int refused = 0, index = 0;
        for (const QByteArray& bytes : forged) {
            const QString bad = dir_->filePath(QStringLiteral("forged.qrp"));
            QFile out(bad);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            TQRDocument doc2;
            const Failure failure = FailureOf([&] { doc2.Load(bad); });
            const bool mustRefuse = index < cuts || index == forged.size() - 1;
            ++index;
            if (mustRefuse) {
                QCOMPARE(failure.className, QStringLiteral("EQRFileError"));
            }
            if (failure.className == QLatin1String("EQRFileError")) {
                ++refused;
                QVERIFY2(
                    failure.message.contains(QStringLiteral("не является сохраненным отчетом")),
                    qPrintable(failure.message));
                QCOMPARE(doc2.PageCount(), 0);
            } else {
                // A change that still reads as a report (a colour, a coordinate) is one.
                QCOMPARE(failure.className, QStringLiteral("(no error)"));
                QCOMPARE(doc2.PageCount(), doc->PageCount());
            }
        }
        QVERIFY2(refused > cuts, qPrintable(QString::number(refused)));

        const Failure missing = FailureOf([&] { loaded.Load(dir_->filePath("none.qrp")); });
        QVERIFY2(missing.message.startsWith(QStringLiteral("Не удается открыть файл")),
                 qPrintable(missing.message));
        const Failure unwritable =
            FailureOf([&] { doc->Save(dir_->filePath(QStringLiteral("no/such/r.qrp"))); });
        QCOMPARE(unwritable.className, QStringLiteral("EQRFileError"));
    }

    // Every export read back: texts, CSV cells (the decimal comma inside quotes), a picture per
    // page, HTML, the workbook's cells with their types, RTF, and the PDF's pages and text.
    void exports() {
        openLedger();
        openRows(groupRows());
        TQuickRep report;
        report.ReportTitle = QStringLiteral("Выгрузка");
        groupReport(report);
        TQRBand* header =
            report.CreateBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
        header->AddExpr(QStringLiteral("'Стр. ' + PAGENUMBER"), 0, 0, 40, 6);
        report.FindBand(QStringLiteral("Detail"))->Height = 100;  // three pages
        const auto doc = report.Render();
        QCOMPARE(doc->PageCount(), 3);
        const QString base = dir_->filePath(QStringLiteral("out"));

        QRExport(*doc, TQRExportKind::Text, base + ".txt");
        QFile txt(base + ".txt");
        QVERIFY(txt.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(txt.readAll());
        QCOMPARE(text.count('\f'), 2);
        QVERIFY(text.contains(QStringLiteral("Итого А")));
        QVERIFY(text.contains(QStringLiteral("один*")));

        QRExport(*doc, TQRExportKind::Csv, base + ".csv");
        QFile csv(base + ".csv");
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList csvLines = QString::fromUtf8(csv.readAll()).split("\r\n");
        // Page headers stay out; a detail row: its name, an empty column (the group's), the
        // money in quotes since it holds the decimal comma.
        QVERIFY(!csvLines.join('\n').contains(QStringLiteral("Стр.")));
        QVERIFY2(csvLines.contains(QStringLiteral("один*,\"%1\"").arg(money(100.25))),
                 qPrintable(csvLines.join('\n')));
        QVERIFY(csvLines.contains(QStringLiteral("Итого А,\"900000000100,2501\",3")));

        const QStringList svgs = QRExport(*doc, TQRExportKind::Svg, base + ".svg");
        QCOMPARE(svgs, (QStringList{base + "_1.svg", base + "_2.svg", base + "_3.svg"}));
        QFile svg(svgs[0]);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QString root, svgText;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && root.isEmpty()) {
                root = xml.name().toString();
            } else if (xml.isCharacters()) {
                svgText += xml.text();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, QStringLiteral("svg"));
        QVERIFY(svgText.contains(QStringLiteral("один*")));

        QRExport(*doc, TQRExportKind::Html, base + ".html");
        QFile html(base + ".html");
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(html.readAll());
        QCOMPARE(page.count(QStringLiteral("class=\"p\"")), 3);
        QVERIFY(page.contains(QStringLiteral(">Итого А</div>")));

        QRExport(*doc, TQRExportKind::Rtf, base + ".rtf");
        QFile rtf(base + ".rtf");
        QVERIFY(rtf.open(QIODevice::ReadOnly));
        const QByteArray rtfData = rtf.readAll();
        QVERIFY(rtfData.startsWith("{\\rtf1"));
        QCOMPARE(rtfData.count("\\page"), 2);
        // "Итого" as Unicode escapes.
        QVERIFY(rtfData.contains("\\u1048?\\u1090?\\u1086?\\u1075?\\u1086?"));

        QRExport(*doc, TQRExportKind::Xlsx, base + ".xlsx");
        const QString sheet = run("unzip", {"-p", base + ".xlsx", "xl/worksheets/sheet1.xml"});
        const QString strings = run("unzip", {"-p", base + ".xlsx", "xl/sharedStrings.xml"});
        const QString styles = run("unzip", {"-p", base + ".xlsx", "xl/styles.xml"});
        QVERIFY2(sheet.contains("<sheetData>"), qPrintable(sheet));
        QVERIFY(strings.contains(QStringLiteral("один*")));
        QVERIFY(strings.contains(QStringLiteral("Итого А")));
        QVERIFY(styles.contains(QStringLiteral("#,##0.00")));
        // The amount 100.25 is a number cell with a style (the money format), not a string.
        const QRegularExpression moneyCell(R"(<c r="[A-Z]+\d+" s="\d+"><v>100.25</v></c>)");
        QVERIFY2(moneyCell.match(sheet).hasMatch(), qPrintable(sheet));
        const QRegularExpression countCell(R"(<c r="[A-Z]+\d+"><v>3</v></c>)");
        QVERIFY2(countCell.match(sheet).hasMatch(), qPrintable(sheet));
        QVERIFY(sheet.contains(R"(t="s")"));

        QRExport(*doc, TQRExportKind::Pdf, base + ".pdf");
        QCOMPARE(pdfPages(base + ".pdf"), 3);
        const QString pdfText = run("pdftotext", {"-layout", base + ".pdf", "-"});
        QVERIFY2(pdfText.contains(QStringLiteral("Итого А")), qPrintable(pdfText));
        QVERIFY(pdfText.contains(QStringLiteral("Стр. 3")));
        const QString fonts = run("pdffonts", {base + ".pdf"});
        QVERIFY2(fonts.contains("Liberation") && fonts.contains("yes"), qPrintable(fonts));
        QVERIFY(!QFile::exists(base + ".pdf.part"));

        const Failure f = FailureOf(
            [&] { QRExport(*doc, TQRExportKind::Csv, dir_->filePath("no/such/out.csv")); });
        QCOMPARE(f.className, QStringLiteral("EQRError"));
        QVERIFY(f.message.startsWith(QStringLiteral("Не удается записать файл")));
        const Failure x = FailureOf(
            [&] { QRExport(*doc, TQRExportKind::Xlsx, dir_->filePath("no/such/out.xlsx")); });
        QCOMPARE(x.className, QStringLiteral("EQRError"));
    }

    // Printing through a printer (one writing PDF here): a page range, copies.
    void printing() {
        PlainReport plain(100);
        const auto doc = plain.report.Render();
        QVERIFY(doc->PageCount() >= 4);
        const QString file = dir_->filePath(QStringLiteral("printed.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        doc->Print(printer, 2, 3, 2);
        QCOMPARE(pdfPages(file), 4);
        const QString text = run("pdftotext", {file, "-"});
        QCOMPARE(text.count(QStringLiteral("Страница 2")), 2);
        QCOMPARE(text.count(QStringLiteral("Страница 1")), 0);
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
