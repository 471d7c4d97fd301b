// The report preview window driven through its actions offscreen: the list of documents with
// its menu entries and tabs, closing documents and the window, paging, scrolling and dragging,
// zoom limits and modes, printing one or all, saving, exporting and loading, page set-up with
// regeneration, the busy state while a report renders, modal previewing, and a document of a
// thousand pages of which only the pages shown are painted.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

#include "framework/report/QRPreview.h"
#include "framework/ui/Dialogs.h"

namespace {

// A report of `lines` details of 10 mm (26 a page) titled `title`; each page says its number
// and the title.
struct Report {
    TQuickRep report;
    int lines;
    int printed = 0;
    explicit Report(const QString& title, int count = 50) : lines(count) {
        report.ReportTitle = title;
        report.OnNeedData = [this](TQuickRep&) {
            if (printed < lines) {
                ++printed;
                return true;
            }
            printed = 0;  // ready for the next rendering
            return false;
        };
        TQRBand* header = report.CreateBand(TQRBandType::rbPageHeader, QStringLiteral("Header"));
        header->AddExpr(QStringLiteral("REPORTTITLE + ' стр. ' + PAGENUMBER"), 0, 0, 150, 8);
        TQRBand* detail = report.CreateBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        detail->Height = 10;
        detail->Add<TQRSysData>()->Kind = TQRSysData::qrsDetailNo;
    }
};

void waitFinished(TQuickRep& report) {
    if (report.Rendering()) {
        QSignalSpy done(&report, &TQuickRep::Finished);
        QVERIFY(done.wait(60000));
    }
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList captions(const TrNewQRPreview& w) {
    QStringList result;
    for (QAction* a : w.MenuItems()) {
        result << a->text();
    }
    return result;
}

}  // namespace

class TestQRPreview : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QStringList messages_;

    TrNewQRPreview* window() {
        TrNewQRPreview* w = ExistingQRPreviewWindow();
        [&] { QVERIFY(w); }();
        return w;
    }

    void closeWindow() {
        if (TrNewQRPreview* w = ExistingQRPreviewWindow()) {
            w->close();
            QTRY_VERIFY(!ExistingQRPreviewWindow());
        }
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        messages_.clear();
        DialogSeam::SetMessageBoxResponder([this](const DialogSeam::MessageBoxRequest& r) {
            messages_ << r.text;
            return int(IDYES);
        });
    }

    void cleanup() {
        closeWindow();
        DialogSeam::SetMessageBoxResponder(nullptr);
        DialogSeam::SetModalResponder(nullptr);
        SetPrinterResponder(nullptr);
        SetModalPreviewResponder(nullptr);
    }

    void cleanedTitle_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "Оборотная ведомость"
                               << "Оборотная ведомость";
        QTest::newRow("runs") << "Счет  \t\r\n 50"
                              << "Счет 50";
        QTest::newRow("leading") << "  \nИтоги"
                                 << " Итоги";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cleanedTitle() {
        QFETCH(QString, raw);
        QFETCH(QString, clean);
        QCOMPARE(CleanReportTitle(raw), clean);
    }

    // The window's parts: tool bars, the context menu in its order, the status panels and the
    // progress bar over panels 1 and 2, panel 2 shrinking on a narrow window.
    void windowLayout() {
        Report a(QStringLiteral("Вид"));
        PreviewReport(a.report);
        waitFinished(a.report);
        TrNewQRPreview* w = window();
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QCOMPARE(w->minimumWidth(), 176);
        QStringList bars;
        for (QToolBar* bar : {w->ToolBar1, w->ToolBar2, w->ToolBar3}) {
            bars << bar->windowTitle();
        }
        QCOMPARE(bars, (QStringList{"Страницы", "Просмотр", "Печать"}));
        QStringList menu;
        for (QAction* item : w->PopupMenu1->actions()) {
            menu << (item->isSeparator() ? QStringLiteral("-") : item->text());
        }
        QCOMPARE(menu,
                 (QStringList{"Скрыть закладки",
                              "Отчеты",
                              "Предыдущий отчет",
                              "Следующий отчет",
                              "Закрыть отчет",
                              "-",
                              "Первая страница",
                              "Предыдущая страница",
                              "Следующая страница",
                              "Последняя страница",
                              "-",
                              "Увеличить на 10%",
                              "Уменьшить на 10%",
                              "-",
                              "Показать весь лист",
                              "Показать 100%",
                              "Показать по ширине",
                              "-",
                              "Настройка и печать",
                              "Печать",
                              "-",
                              "Обновить",
                              "Настройка полей",
                              "-",
                              "Сохранить",
                              "Загрузить"})
                     .replaceInStrings(QStringLiteral("Скрыть закладки"), w->AVMShowTab->text()));
        QCOMPARE(w->AVRepreview->toolTip(), QStringLiteral("Обновить отчет"));
        QCOMPARE(w->AWClose->toolTip(), QStringLiteral("Закрыть текущий отчет"));
        QCOMPARE(w->Panels[0]->width(), 80);
        QCOMPARE(w->Panels[1]->width(), 50);
        QCOMPARE(w->Panels[3]->width(), 50);
        w->showNormal();
        w->resize(1000, 500);
        QApplication::processEvents();
        QCOMPARE(w->Panels[2]->width(), 192);
        QCOMPARE(w->ProgressBar1->geometry().left(), 83);
        QCOMPARE(w->ProgressBar1->geometry().width(), 192 + 48);
        QVERIFY(!w->ProgressBar1->isVisible());
        w->resize(300, 500);
        QApplication::processEvents();
        const int narrow = w->StatusBar1->width() - 80 - w->StatusBar1->height() - 50 - 3;
        QCOMPARE(w->Panels[2]->width(), std::max(0, narrow));
        // Escape closes the window.
        w->AWWindowClose->trigger();
        QTRY_VERIFY(!ExistingQRPreviewWindow());
    }

    // A second report joins the list without replacing the current one; tabs appear; the
    // reports' commands become enabled; equal titles get numbered entries; long tab captions
    // are cut.
    void documentsList() {
        Report a(QStringLiteral("Ведомость")), b(QStringLiteral("Ведомость"));
        Report c(QStringLiteral("Оборотная ведомость по счетам"));  // a caption of 31 characters
        PreviewReport(a.report);
        TrNewQRPreview* w = window();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Просмотр отчета"));
        QVERIFY(!w->TabControl1->isVisible());
        QVERIFY(!w->AVMMain->isEnabled());
        QVERIFY(!w->AVMRight->isEnabled());
        PreviewReport(b.report);
        QCOMPARE(w, ExistingQRPreviewWindow());
        QCOMPARE(w->QRPreview1->CurrentIndex(), 0);
        QVERIFY(w->TabControl1->isVisible());
        QVERIFY(w->AVMMain->isEnabled());
        QVERIFY(w->AVMLeft->isEnabled());
        QCOMPARE(w->AVMShowTab->text(), QStringLiteral("Скрыть закладки"));
        QCOMPARE(w->SmallImages.size(), 3);
        QVERIFY(w->SmallImages[1].toImage() != w->SmallImages[2].toImage());
        QVERIFY(!w->AVMShowTab->isIconVisibleInMenu());
        QVERIFY(!w->AWClose->isIconVisibleInMenu());
        QCOMPARE(w->AVMShowTab->icon().pixmap(12, 12).toImage(), w->SmallImages[2].toImage());
        PreviewReport(c.report);
        QCOMPARE(captions(*w),
                 (QStringList{"1 Ведомость", "2 Ведомость", "1 Оборотная ведомость по счетам"}));
        QCOMPARE(w->TabControl1->count(), 3);
        QCOMPARE(w->TabControl1->tabText(2), QStringLiteral("1 Оборотная ведомость по сч..."));
        QCOMPARE(w->TabControl1->tabText(0), QStringLiteral("1 Ведомость"));
        QVERIFY(w->MenuItems()[0]->isChecked());
        // Next report, previous from the first to the last, the drop-down's own click.
        w->AVMRight->trigger();
        QCOMPARE(w->QRPreview1->CurrentIndex(), 1);
        QCOMPARE(w->TabControl1->currentIndex(), 1);
        QVERIFY(w->MenuItems()[1]->isChecked());
        w->AVMLeft->trigger();
        w->AVMLeft->trigger();
        QCOMPARE(w->QRPreview1->CurrentIndex(), 2);
        w->AVMMain->trigger();
        QCOMPARE(w->QRPreview1->CurrentIndex(), 0);
        w->MenuItems()[2]->trigger();
        QCOMPARE(w->QRPreview1->CurrentIndex(), 2);
        w->TabControl1->setCurrentIndex(1);
        QCOMPARE(w->QRPreview1->CurrentIndex(), 1);
        QCOMPARE(w->LabelTitle->text(), QStringLiteral("Ведомость"));
        w->AVMShowTab->trigger();
        QVERIFY(!w->TabControl1->isVisible());
        QCOMPARE(w->AVMShowTab->text(), QStringLiteral("Показать закладки"));
        QCOMPARE(w->AVMShowTab->icon().pixmap(12, 12).toImage(), w->SmallImages[1].toImage());
    }

    // Closing the middle of three shows the one after it; closing the last shows the first;
    // closing the only one closes the window.
    void closingDocuments() {
        Report a(QStringLiteral("А")), b(QStringLiteral("Б")), c(QStringLiteral("В"));
        PreviewReport(a.report);
        PreviewReport(b.report);
        PreviewReport(c.report);
        TrNewQRPreview* w = window();
        w->QRPreview1->Select(1);
        w->AWClose->trigger();
        QCOMPARE(w->QRPreview1->Documents.size(), 2);
        QCOMPARE(w->QRPreview1->Current->Title(), QStringLiteral("В"));
        QCOMPARE(captions(*w), (QStringList{"1 А", "1 В"}));
        QCOMPARE(w->TabControl1->count(), 2);
        w->AWClose->trigger();
        QCOMPARE(w->QRPreview1->Current->Title(), QStringLiteral("А"));
        QVERIFY(!w->AVMMain->isEnabled());
        QVERIFY(!w->TabControl1->isVisible());
        w->AWClose->trigger();
        QTRY_VERIFY(!ExistingQRPreviewWindow());
        // The next preview makes a new window.
        PreviewReport(a.report);
        QVERIFY(ExistingQRPreviewWindow());
        QCOMPARE(window()->QRPreview1->Documents.size(), 1);
    }

    // Pages: commands enabled by the page, the spin box, the status panels; scrolling up past
    // the top of a page goes to the bottom of the previous one; down at the bottom of the last
    // page does nothing.
    void pagingAndScrolling() {
        Report a(QStringLiteral("Листы"), 120);  // 5 pages
        PreviewReport(a.report);
        waitFinished(a.report);
        TrNewQRPreview* w = window();
        w->resize(600, 500);
        QApplication::processEvents();
        TQRPreviewArea* area = w->QRPreview1;
        QCOMPARE(area->PageCount(), 5);
        QCOMPARE(w->Panels[0]->text(), QStringLiteral("1 из 5"));
        QCOMPARE(w->Panels[1]->text(), QStringLiteral("100%"));
        QVERIFY(!w->AVFirst->isEnabled());
        QVERIFY(!w->AVPrior->isEnabled());
        QVERIFY(w->AVNext->isEnabled());
        QCOMPARE(w->AVNext->shortcut(), QKeySequence(Qt::Key_PageDown));
        QCOMPARE(w->AVZFit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        w->AVLast->trigger();
        QCOMPARE(area->PageNumber, 5);
        QVERIFY(!w->AVNext->isEnabled());
        QVERIFY(w->AVFirst->isEnabled());
        w->SpinEdit1->setValue(3);
        QCOMPARE(area->PageNumber, 3);
        QCOMPARE(w->Panels[0]->text(), QStringLiteral("3 из 5"));
        QVERIFY(area->VRange() > area->ScrollIncrement());
        // The page commands keep the scroll positions.
        area->SetVPos(area->ScrollIncrement() * 2);
        w->AVNext->trigger();
        QCOMPARE(area->PageNumber, 4);
        QCOMPARE(area->VPos(), area->ScrollIncrement() * 2);
        w->AVPrior->trigger();
        area->SetVPos(area->ScrollIncrement() / 2);
        w->AVSUp->trigger();
        QCOMPARE(area->PageNumber, 2);
        QCOMPARE(area->VPos(), area->VRange());
        w->AVSFirstLine->trigger();
        QCOMPARE(area->VPos(), 0);
        // Down steps to the bottom; there the command waits, and its handler goes on to the
        // next page's top.
        area->SetVPos(area->VRange() - 1);
        w->ActionList1Update();
        w->AVSDown->trigger();
        QCOMPARE(area->PageNumber, 2);
        QCOMPARE(area->VPos(), area->VRange());
        QVERIFY(!w->AVSDown->isEnabled());
        w->AVSDownExecute();
        QCOMPARE(area->PageNumber, 3);
        QCOMPARE(area->VPos(), 0);
        w->AVLast->trigger();
        w->AVSLastLine->trigger();
        QVERIFY(!w->AVSDown->isEnabled());
        w->AVSDown->trigger();
        QCOMPARE(area->PageNumber, 5);
        QCOMPARE(area->VPos(), area->VRange());
        // Sideways.
        QVERIFY(!w->AVSLeft->isEnabled());
        QVERIFY(area->HRange() > 0);
        w->AVSRight->trigger();
        QCOMPARE(area->HPos(), area->ScrollIncrement());
        QVERIFY(w->AVSHome->isEnabled());
        w->AVSEnd->trigger();
        QCOMPARE(area->HPos(), area->HRange());
        QVERIFY(!w->AVSRight->isEnabled());
        w->AVSHome->trigger();
        QCOMPARE(area->HPos(), 0);
        // Dragging moves the page against the mouse.
        QWidget* view = area->viewport();
        area->SetVPos(100);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        QMouseEvent move(QEvent::MouseMove, QPointF(180, 150), view->mapToGlobal(QPointF(180, 150)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QCOMPARE(area->HPos(), 20);
        QCOMPARE(area->VPos(), 150);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(180, 150));
        QApplication::sendEvent(view, &move);
        QCOMPARE(area->VPos(), 150);
        // A page out of range is not shown.
        area->ShowPage(9);
        area->ShowPage(0);
        QCOMPARE(area->PageNumber, 5);
    }

    // Zoom: limits, the checked command, whole page and page width from the view's size.
    void zoom() {
        Report a(QStringLiteral("Масштаб"));
        PreviewReport(a.report);
        waitFinished(a.report);
        TrNewQRPreview* w = window();
        w->resize(800, 700);
        QApplication::processEvents();
        TQRPreviewArea* area = w->QRPreview1;
        QVERIFY(w->AVZ100->isChecked());
        area->SetZoom(5);
        w->AVZMinus10->trigger();
        QCOMPARE(area->Zoom, 2);
        QVERIFY(!w->AVZMinus10->isEnabled());
        area->SetZoom(1995);
        w->AVZPlus10->trigger();
        QCOMPARE(area->Zoom, 2000);
        QVERIFY(!w->AVZPlus10->isEnabled());
        QCOMPARE(w->Panels[1]->text(), QStringLiteral("2000%"));
        QVERIFY(!w->AVZ100->isChecked());
        w->AVZ100->trigger();
        QCOMPARE(area->Zoom, 100);
        QVERIFY(w->AVZ100->isChecked());
        const double ppm = area->logicalDpiY() / 25.4;
        w->AVZWidth->trigger();
        QCOMPARE(area->Zoom, qRound(area->viewport()->width() / (210 * ppm) * 90));
        QVERIFY(w->AVZWidth->isChecked());
        QVERIFY(!w->AVZ100->isChecked());
        w->AVZFit->trigger();
        const int fit = std::min(qRound(area->viewport()->width() / (210 * ppm) * 95),
                                 qRound(area->viewport()->height() / (297 * ppm) * 95));
        QCOMPARE(area->Zoom, fit);
        QCOMPARE(area->Mode, TQRPreviewArea::zmWholePage);
        QVERIFY(w->AVZFit->isChecked() && !w->AVZWidth->isChecked());
        // A smaller page image is centred, so it has nothing to scroll.
        QCOMPARE(area->VRange(), 0);
        QCOMPARE(area->ImageSize(),
                 QSize(qRound(210 * ppm * fit / 100) + 4, qRound(297 * ppm * fit / 100) + 4));
    }

    // Print with three documents answered Yes: the third, the second, the first, each whole
    // whatever range was set; answered No: the current one only.
    void printAll() {
        Report a(QStringLiteral("Первый"), 30), b(QStringLiteral("Второй"), 30),
            c(QStringLiteral("Третий"), 30);
        for (Report* r : {&a, &b, &c}) {
            PreviewReport(r->report);
            waitFinished(r->report);
        }
        TrNewQRPreview* w = window();
        int job = 0;
        QStringList files;
        SetPrinterResponder([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            files << dir_->filePath(QStringLiteral("job%1.pdf").arg(++job));
            printer.setOutputFileName(files.last());
        });
        for (const auto& doc : w->QRPreview1->Documents) {
            doc->Document->PrintFirst = 2;
            doc->Document->PrintLast = 2;
        }
        QVERIFY(w->AVPrint->isEnabled());
        w->AVPrint->trigger();
        QCOMPARE(messages_, QStringList{QStringLiteral("Печатать все отчеты?")});
        QCOMPARE(job, 0);  // posted to the reports
        QTRY_COMPARE(job, 3);
        const QStringList order{"Третий", "Второй", "Первый"};
        for (int i = 0; i < 3; ++i) {
            const QString text = run("pdftotext", {files[i], "-"});
            QVERIFY2(text.contains(order[i] + QStringLiteral(" стр. 1")) &&
                         text.contains(order[i] + QStringLiteral(" стр. 2")),
                     qPrintable(text));
        }
        DialogSeam::SetMessageBoxResponder([this](const DialogSeam::MessageBoxRequest& r) {
            messages_ << r.text;
            return int(IDNO);
        });
        w->QRPreview1->Select(1);
        w->AVPrint->trigger();
        QTRY_COMPARE(job, 4);
        QVERIFY(run("pdftotext", {files[3], "-"}).contains(QStringLiteral("Второй стр. 1")));
    }

    // Print set-up: the dialog offers the document's pages; the range and copies chosen in it
    // are printed. Without the live report the command is not there.
    void printerSetUp() {
        Report a(QStringLiteral("Настройка"), 120);
        a.report.Page.Orientation = TQROrientation::poLandscape;
        PreviewReport(a.report);
        waitFinished(a.report);
        TrNewQRPreview* w = window();
        int minPage = 0, maxPage = 0;
        bool landscape = false;
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            minPage = print.minPage();
            maxPage = print.maxPage();
            QPrinter* printer = print.printer();
            landscape = printer->pageLayout().orientation() == QPageLayout::Landscape;
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(2, 3);
            printer->setCopyCount(2);
            return int(QDialog::Accepted);
        });
        const QString file = dir_->filePath(QStringLiteral("setup.pdf"));
        SetPrinterResponder([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
        });
        QVERIFY(w->AVPrinterSetUp->isEnabled());
        w->AVPrinterSetUp->trigger();
        QCOMPARE(minPage, 1);
        QVERIFY(w->QRPreview1->PageCount() > 3);
        QCOMPARE(maxPage, w->QRPreview1->PageCount());
        QVERIFY(landscape);
        QVERIFY(run("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+4")));
        const QString text = run("pdftotext", {file, "-"});
        QCOMPARE(text.count(QStringLiteral("Настройка стр. 2")), 2);
        QCOMPARE(text.count(QStringLiteral("Настройка стр. 1")), 0);
        // The live report gone, print set-up and regeneration are skipped.
        auto doc = w->QRPreview1->Current;
        doc->Report = nullptr;
        w->ActionList1Update();
        QVERIFY(!w->AVPrinterSetUp->isEnabled());
        QVERIFY(!w->AVRepreview->isEnabled());
        QVERIFY(w->AVPrint->isEnabled());
    }

    // Saving in the report file and through an export filter, loading back, and a missing
    // file: "Файл не создан".
    void saveAndLoad() {
        Report a(QStringLiteral("Сохраняемый"), 60);
        PreviewReport(a.report);
        waitFinished(a.report);
        TrNewQRPreview* w = window();
        QString file = dir_->filePath(QStringLiteral("saved.qrp"));
        QString filter;
        QString title;
        DialogSeam::SetModalResponder([&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            title = files.windowTitle();
            if (!filter.isEmpty()) {
                files.selectNameFilter(filter);
            }
            files.selectFile(file);
            return int(QDialog::Accepted);
        });
        w->AVSave->trigger();
        QCOMPARE(title, QStringLiteral("Сохранить отчет"));
        QVERIFY(QFileInfo::exists(file));
        filter = QStringLiteral("Документ PDF (*.pdf)");
        file = dir_->filePath(QStringLiteral("saved.pdf"));
        w->AVSave->trigger();
        QVERIFY(run("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+3")));

        // Loading into the current document: it becomes loaded; the live commands go.
        filter.clear();
        file = dir_->filePath(QStringLiteral("saved.qrp"));
        w->AVNext->trigger();
        w->AVLoad->trigger();
        QCOMPARE(title, QStringLiteral("Загрузить отчет"));
        const auto cur = w->QRPreview1->Current;
        QVERIFY(cur->Loaded() && cur->Finished());
        QCOMPARE(w->QRPreview1->PageNumber, 1);
        QCOMPARE(cur->PageCount(), 3);
        QVERIFY(!w->AVRepreview->isEnabled());
        QVERIFY(!w->AVPrinterSetUp->isEnabled());
        QVERIFY(w->AVPrint->isEnabled());
        file = dir_->filePath(QStringLiteral("none.qrp"));
        w->AVLoad->trigger();
        QCOMPARE(messages_, QStringList{QStringLiteral("Файл не создан")});
        QCOMPARE(cur->PageCount(), 3);
    }

    // Page set-up: a landscape sheet regenerates the report, whose new rendering replaces the
    // document in its place, menu entry and tab.
    void pageSetupRegenerates() {
        Report a(QStringLiteral("Поля"), 30), b(QStringLiteral("Другой"));
        PreviewReport(a.report);
        PreviewReport(b.report);
        waitFinished(a.report);
        waitFinished(b.report);
        TrNewQRPreview* w = window();
        const auto old = w->QRPreview1->Current;
        QVERIFY(w->AVPageSetup->isEnabled());
        DialogSeam::SetModalResponder([](QDialog& dialog) {
            dialog.findChild<QComboBox*>(QStringLiteral("Orientation"))->setCurrentIndex(1);
            return int(QDialog::Accepted);
        });
        w->AVPageSetup->trigger();
        const auto fresh = w->QRPreview1->Current;
        QVERIFY(fresh != old);
        QCOMPARE(w->QRPreview1->CurrentIndex(), 0);
        QVERIFY(w->Busy() || !fresh->Finished());
        QVERIFY(!w->AVPrint->isEnabled());
        waitFinished(a.report);
        QApplication::processEvents();
        QVERIFY(!w->Busy());
        QVERIFY(w->AVPrint->isEnabled());
        QCOMPARE(fresh->Document->Pages[0].sizeMm, QSizeF(297, 210));
        QCOMPARE(captions(*w), (QStringList{"1 Поля", "1 Другой"}));
        QVERIFY(w->MenuItems()[0]->isChecked());
        w->AVRepreview->trigger();
        QVERIFY(w->QRPreview1->Current != fresh);
        waitFinished(a.report);
    }

    // While the current report renders: the progress bar shows, printing and saving wait,
    // pages can be turned as they arrive.
    void busyWhileRendering() {
        Report big(QStringLiteral("Большой"), 100000000);
        PreviewReport(big.report);
        TrNewQRPreview* w = window();
        QSignalSpy pages(&big.report, &TQuickRep::PageReady);
        QSignalSpy failed(&big.report, &TQuickRep::Failed);
        QTRY_VERIFY(pages.size() >= 3);
        QVERIFY(w->ProgressBar1->isVisible());
        QVERIFY(w->Busy());
        QVERIFY(w->ProgressBar1->value() >= 1 && w->ProgressBar1->value() <= 99);
        QVERIFY(!w->AVPrint->isEnabled());
        QVERIFY(!w->AVSave->isEnabled());
        QVERIFY(!w->AVPageSetup->isEnabled());
        QVERIFY(w->AVNext->isEnabled());
        w->AVNext->trigger();
        QCOMPARE(w->QRPreview1->PageNumber, 2);
        // Closing the document stops its rendering, quietly.
        w->AWClose->trigger();
        QVERIFY(failed.wait(60000));
        QVERIFY(messages_.isEmpty());
        QTRY_VERIFY(!ExistingQRPreviewWindow());
        QVERIFY(!big.report.Rendering());
    }

    // A thousand pages: only the pages shown are painted, each once per zoom.
    void thousandPages() {
        Report big(QStringLiteral("Тысяча"), 26000);
        const auto doc = big.report.Render();
        QCOMPARE(doc->PageCount(), 1000);
        PreviewDocument(doc, false);
        TrNewQRPreview* w = window();
        w->resize(800, 600);
        QApplication::processEvents();
        TQRPreviewArea* area = w->QRPreview1;
        area->viewport()->repaint();
        QCOMPARE(area->PagesPainted(), 1);
        for (int i = 0; i < 20; ++i) {
            w->AVNext->trigger();
            area->viewport()->repaint();
            area->viewport()->repaint();
        }
        QCOMPARE(area->PageNumber, 21);
        QCOMPARE(area->PagesPainted(), 21);
        w->AVLast->trigger();
        area->viewport()->repaint();
        QCOMPARE(w->Panels[0]->text(), QStringLiteral("1000 из 1000"));
        QCOMPARE(area->PagesPainted(), 22);
        // A document without its report prints and saves but does not regenerate.
        QVERIFY(w->AVPrint->isEnabled());
        QVERIFY(!w->AVRepreview->isEnabled());
    }

    // Modal previewing returns when the window closes; the window is gone then.
    void modalPreview() {
        Report a(QStringLiteral("Модальный"));
        bool shown = false;
        SetModalPreviewResponder([&](TrNewQRPreview& w) {
            shown = w.isVisible() && w.QRPreview1->Documents.size() == 1;
            waitFinished(a.report);
        });
        PreviewReportModal(a.report);
        QVERIFY(shown);
        QTRY_VERIFY(!ExistingQRPreviewWindow());
    }
};

QTEST_MAIN(TestQRPreview)
#include "tst_qrpreview.moc"
