// The documents and transactions window on a copy of the demo ledger, inside the ledger's main
// window: both views and their side panels, switching between them on the right records, one
// window at a time, where the main window's commands act from either grid, the insert and delete
// rules on both views, the pictures and red amounts of both grids, and what closing leaves.
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <utility>

#include "app/Main.h"
#include "framework/db/DBActions.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBConnect.h"
#include "framework/db/DBEdits.h"
#include "framework/db/rDBGrid.h"
#include "framework/mdi/MDI.h"
#include "framework/ui/Application.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/DM.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/GridTestSupport.h"
#include "tests/support/TestSupport.h"
#include "windows/LedgerCards.h"
#include "windows/ListDoc.h"

using AppTest::Answers;

namespace {

using GridTest::Scalar;

// Documents added to the demo ledger (15 May 2026, the period from 1 April): a reversal of the
// current period whose entries are negative (-50, and 100 with FACTOR -1: the sum is -150), a
// document of March with an entry of April, and a document of another module.
constexpr int kReversal = 900001;
constexpr int kMarchDocument = 900002;
constexpr int kForeignDocument = 900003;

const QStringList kExtraDocuments = {
    "INSERT INTO MODULE (MODID, NAME) VALUES ('B', 'Банк-клиент')",
    "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE, DESCRIPT) SELECT 900001, DOCTID, '901', "
    "'2026-05-06', 'Сторно' FROM DOCTYPE WHERE NAME = 'Бухгалтерская справка'",
    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) SELECT FIRST 1 "
    "'2026-05-06', DEBET, CREDIT, -50, 1, 900001 FROM TRANSACT WHERE DEBET < 100000000 AND "
    "CREDIT < 100000000",
    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) SELECT FIRST 1 "
    "'2026-05-06', DEBET, CREDIT, 100, -1, 900001 FROM TRANSACT WHERE DEBET < 100000000 AND "
    "CREDIT < 100000000",
    "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) SELECT 900002, DOCTID, '902', "
    "'2026-03-20' FROM DOCTYPE WHERE NAME = 'Бухгалтерская справка'",
    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) SELECT FIRST 1 "
    "'2026-04-02', DEBET, CREDIT, 10, 1, 900002 FROM TRANSACT WHERE DEBET < 100000000 AND "
    "CREDIT < 100000000",
    "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE, MODULE) SELECT 900003, DOCTID, '903', "
    "'2026-05-07', 'B' FROM DOCTYPE WHERE NAME = 'Бухгалтерская справка'",
    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) SELECT FIRST 1 "
    "'2026-05-07', DEBET, CREDIT, 20, 1, 900003 FROM TRANSACT WHERE DEBET < 100000000 AND "
    "CREDIT < 100000000",
};

// The main window and the data module logged in to a copy of the demo ledger with the extra
// documents.
struct Program {
    ScopedSettingsHome home;
    Answers answers;
    QString ledger = GridTest::DemoLedgerCopy();
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM1> dataModule;

    Program() {
        for (const QString& statement : kExtraDocuments) {
            GridTest::Exec(ledger, statement);
        }
        AppTest::SaveProfile("Демо", ledger);
        answers.dialog = [](QDialog& shown) {
            if (auto* login = qobject_cast<TrPasswordDlg*>(&shown)) {
                return AppTest::LogIn(*login, "Демо", "masterkey");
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
    // The documents window after the documents (or the transactions) command.
    TFormListDoc* open(bool documents) {
        (documents ? form->ADoc : form->ATran)->trigger();
        for (const QString& report : answers.reports) {
            qWarning("reported: %s", qPrintable(report));
        }
        auto* window = qobject_cast<TFormListDoc*>(form->FormListDoc.data());
        if (window && !QTest::qWaitFor([&] { return form->ActiveChild() == window; }, 2000)) {
            qWarning("the documents window was not activated");
            return nullptr;
        }
        return window;
    }
    // Gives the grid the focus the way a click does, the main window being the active one.
    bool focus(QWidget* grid) {
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get())) {
            return false;
        }
        grid->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }, 2000);
    }
};

// The picture a cell shows, drawn by the grid's handler into a white cell of that size.
QImage drawnCell(TrDBGrid& grid, TColumn* column, int width, int height) {
    QImage cell(width, height, QImage::Format_ARGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    painter.setBrush(Qt::white);
    grid.OnDrawColumnCell(grid, painter, QRect(0, 0, width, height), 0, column, 0);
    return cell;
}

// A white cell with the picture centred as the grids centre it.
QImage expectedCell(const QPixmap& picture, int width, int height) {
    QImage cell(width, height, QImage::Format_ARGB32);
    cell.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter painter(&cell);
        painter.drawPixmap((width - picture.width() - 2) / 2, (height - picture.height()) / 2,
                           picture);
    }
    return cell;
}

// The column of a grid that shows the field.
TColumn* columnOf(TrDBGrid& grid, const QString& field) {
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        TColumn* column = grid.Columns().Items(i);
        if (column->Field() && column->Field()->FieldName() == field) {
            return column;
        }
    }
    return nullptr;
}

QImage iconOf(const char* resource) {
    QImage picture;
    LoadResourcePicture(picture, MainInstance(), resource, rkIcon);
    ImageList list(32, 32);
    list.addMasked(picture, QColor(255, 0, 255));
    return QIcon(list.pixmap(0)).pixmap(32, 32).toImage();
}

// Where the main window's commands act.
struct Bound {
    TDataSource* records;
    TDataSource* filter;
    TDataSource* printDoc;
    TrDBGrid* grid;
};

Bound boundOf(TMainForm& form) {
    return {form.AInsert->DataSource(), form.AFilter->DataSource(), form.APrintDoc->DataSource(),
            form.ActiveGrid()};
}

bool operator==(const Bound& a, const Bound& b) {
    return a.records == b.records && a.filter == b.filter && a.printDoc == b.printDoc &&
           a.grid == b.grid;
}

}  // namespace

namespace QTest {
template <>
char* toString(const Bound& bound) {
    const auto name = [](const QObject* object) {
        return object ? object->objectName() : QStringLiteral("none");
    };
    return qstrdup(qPrintable(
        QStringLiteral("records %1, filter %2, print %3, grid %4")
            .arg(name(bound.records), name(bound.filter), name(bound.printDoc), name(bound.grid))));
}
}  // namespace QTest

class TestListDoc : public QObject {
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

    // Each command opens the window in its view: the main grid's table, the side's document,
    // the caption with the period's first day, the icon, which parts of the side panel are
    // there and how they lie, and the commands on the main grid.
    void opensInEitherView_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents") << true;
        QTest::newRow("transactions") << false;
    }
    void opensInEitherView() {
        QFETCH(bool, documents);
        Program program;
        TFormListDoc* window = program.open(documents);
        QVERIFY(window);
        TDM1* dm = DM1;
        QCOMPARE(window->objectName(), QString("FormListDoc"));
        QCOMPARE(window->windowTitle(),
                 QString(documents ? "Документы - с 01.04.2026" : "Проводки - с 01.04.2026"));
        QCOMPARE(window->windowIcon().pixmap(32, 32).toImage(),
                 iconOf(documents ? "R_DOCUMENT" : "TRANSACT"));
        TDataSet* table =
            documents ? static_cast<TDataSet*>(dm->Document) : static_cast<TDataSet*>(dm->Transact);
        QCOMPARE(window->DataSource->DataSet(), table);
        QCOMPARE(dm->DocumentsViewDataSet(), table);
        QCOMPARE(window->DSDoc->DataSet(), documents ? static_cast<TDataSet*>(dm->Document)
                                                     : static_cast<TDataSet*>(dm->QDoc));
        QCOMPARE(window->DSChildGrid->DataSet(), documents ? dm->QTran : nullptr);
        QCOMPARE(dm->QTran->Active(), documents);
        QCOMPARE(dm->QTran->DataSource(), documents ? window->DataSource : nullptr);
        QCOMPARE(dm->QDoc->Active(), !documents);
        QCOMPARE(dm->QDoc->DataSource(), documents ? nullptr : window->DataSource);
        QVERIFY(!table->IsEmpty());
        QCOMPARE(window->rBitBtn1->isVisible(), documents);
        QCOMPARE(window->DBGridSecond->isVisible(), documents);
        QCOMPARE(window->Panel4->isVisible(), !documents);
        QCOMPARE(window->rBitBtn1->text(), QString("Проводки"));
        QCOMPARE(window->rBitBtn1->font().bold(), documents);
        QCOMPARE(window->DBGrid1->FixedCols(), 1);
        if (documents) {
            QCOMPARE(window->DBGridSecond->FixedCols(), 1);
        }
        QVERIFY(window->DBGridSecond->GetOptions() & TrDBGrid::dgRowSelect);
        // Both grids keep their layouts under one key.
        QCOMPARE(window->DBGridSecond->RegKey(), window->DBGrid1->RegKey());
        QCOMPARE(window->DBGrid1->RegKey(), TFormMDI::GridsKey());
        // The header's buttons edit and view the side's document.
        QCOMPARE(window->DBActionButton1->KindAction(), tbaEdit);
        QCOMPARE(window->DBActionButton2->KindAction(), tbaView);
        for (TDBrSpeedButton* button : {window->DBActionButton1, window->DBActionButton2}) {
            QCOMPARE(button->DataSource(), window->DSDoc);
            QVERIFY(!button->Hint().isEmpty());
        }
        QVERIFY(!window->DSDoc->AutoEdit());
        QVERIFY(!window->DSChildGrid->AutoEdit());

        // Parties and purpose: under the transactions with a small memo, or right under the
        // header with the memo filling the rest.
        QCoreApplication::sendPostedEvents();
        window->Panel2->layout()->activate();
        const QRect memo = window->DBMemo1->geometry();
        QVERIFY(window->Panel3->geometry().bottom() < window->Label1->geometry().top());
        QVERIFY(window->Label1->geometry().bottom() < memo.top());
        if (documents) {
            QVERIFY2(memo.height() <= 80, qPrintable(QString::number(memo.height())));
            QVERIFY(window->DBGridSecond->geometry().bottom() < window->Panel3->geometry().top());
        } else {
            QVERIFY(window->Panel4->geometry().bottom() < window->Panel3->geometry().top());
            QVERIFY2(memo.height() > 80, qPrintable(QString::number(memo.height())));
        }
        QVERIFY(memo.bottom() >= window->Panel2->height() - 4);

        // The main grid has the focus and the commands: filtering and document printing too.
        QCOMPARE(boundOf(*program.form), (Bound{window->DataSource, window->DataSource,
                                                window->DataSource, window->DBGrid1}));
        QVERIFY(program.form->ATran->isEnabled());
        QVERIFY(program.form->ADoc->isEnabled());
        QCOMPARE(program.answers.reports, QStringList());
    }

    // The side shows the current document's texts: the party names through the data module's
    // text rule, the number, date and sum aligned as the header lays them out.
    void sideShowsTheDocument() {
        Program program;
        TFormListDoc* window = program.open(false);
        QVERIFY(window);
        TDM1* dm = DM1;
        QVERIFY(dm->Transact->Locate("DOCUMENT", {kReversal}));
        QCOMPARE(dm->QDoc->FieldByName("DOCID")->AsInteger(), kReversal);
        QCOMPARE(window->DBEdit3->text(), QString("Бухгалтерская справка"));
        QCOMPARE(window->DBEdit4->text(), QString("901"));
        QCOMPARE(window->DBEdit5->text(), QString("06.05.2026"));
        QVERIFY2(window->DBEdit6->text().startsWith("-150,00"),
                 qPrintable(window->DBEdit6->text()));
        QCOMPARE(window->DBMemo1->toPlainText(), QString("Сторно"));
        QCOMPARE(window->DBEdit4->alignment(), Qt::AlignCenter);
        QCOMPARE(window->DBEdit5->alignment(), Qt::AlignCenter);
        QCOMPARE(window->DBEdit6->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        for (TDBEdit* party : {window->DBEdit1, window->DBEdit7, window->DBEdit2}) {
            QCOMPARE(party->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        }
        for (TDBEdit* edit : {window->DBEdit1, window->DBEdit2, window->DBEdit3, window->DBEdit4,
                              window->DBEdit5, window->DBEdit6, window->DBEdit7}) {
            QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
        }
        QVERIFY(window->DBMemo1->isReadOnly());
        QCOMPARE(window->DBMemo1->focusPolicy(), Qt::ClickFocus);

        // A document with parties: the names, not the keys.
        const QVariant withParties =
            Scalar(program.ledger,
                   "SELECT FIRST 1 DOCID FROM DOCUMENT WHERE DOCDATE >= '2026-04-01' AND FROMOBJ "
                   "IS NOT NULL AND TOOBJ IS NOT NULL ORDER BY DOCDATE");
        QVERIFY(!withParties.isNull());
        const QString from = Scalar(program.ledger,
                                    "SELECT O.NAME FROM DOCUMENT D JOIN OBJECTS O ON O.OBJID = "
                                    "D.FROMOBJ WHERE D.DOCID = " +
                                        withParties.toString())
                                 .toString();
        QVERIFY(!from.isEmpty());
        window->FormConfig(TFormListDoc::kDocumentsView);
        QVERIFY(dm->Document->Locate("DOCID", {withParties}));
        QCOMPARE(window->DBEdit1->text(), from);
        QVERIFY(!window->DBEdit2->text().isEmpty());
        QVERIFY(window->DBEdit2->text() != dm->Document->FieldByName("TOOBJ")->AsString());
    }

    // The transactions view opens on the transaction that was current in the document's
    // transactions, the documents view on the document of the transaction that was current.
    void switchingKeepsTheRecord() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TDM1* dm = DM1;
        // A document of the middle of the period, on its second transaction of three.
        const QVariant document = Scalar(
            program.ledger,
            "SELECT FIRST 1 DOCUMENT FROM TRANSACT WHERE TRDATE >= '2026-04-20' GROUP BY DOCUMENT "
            "HAVING COUNT(*) >= 3 ORDER BY DOCUMENT");
        QVERIFY(!document.isNull());
        QVERIFY(dm->Document->Locate("DOCID", {document}));
        dm->QTran->First();
        dm->QTran->Next();
        const QVariant transaction = dm->QTran->FieldByName("TRID")->Value();
        QVERIFY(!dm->QTran->Bof() && !dm->QTran->Eof());
        QVERIFY(transaction != dm->Transact->FieldByName("TRID")->Value());

        program.form->ATran->trigger();
        QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(dm->Transact));
        QCOMPARE(dm->Transact->FieldByName("TRID")->Value(), transaction);
        QCOMPARE(dm->QDoc->FieldByName("DOCID")->Value(), document);

        // Another transaction of another document, then back to the documents.
        dm->Transact->Last();
        const QVariant last = dm->Transact->FieldByName("DOCUMENT")->Value();
        QVERIFY(last != document);
        program.form->ADoc->trigger();
        QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(dm->Document));
        QCOMPARE(dm->Document->FieldByName("DOCID")->Value(), last);
        QCOMPARE(dm->QTran->FieldByName("DOCUMENT")->Value(), last);
        QCOMPARE(program.form->MDIArea->subWindowList().size(), 1);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // Choosing the view that is shown changes nothing: the caption a selection wrote stays and
    // nothing is read again; switching reads the transactions again.
    void sameViewChangesNothing() {
        Program program;
        TFormListDoc* window = program.open(false);
        QVERIFY(window);
        TDM1* dm = DM1;
        QVERIFY(dm->Transact->Locate("DOCUMENT", {kForeignDocument}));
        const QVariant id = dm->Transact->FieldByName("TRID")->Value();
        window->setWindowTitle("Проводки - отобранные");
        GridTest::Exec(program.ledger,
                       "UPDATE TRANSACT SET AMOUNT = 21 WHERE TRID = " + id.toString());

        program.form->ATran->trigger();
        QCOMPARE(window->windowTitle(), QString("Проводки - отобранные"));
        QCOMPARE(dm->Transact->FieldByName("TRID")->Value(), id);
        QCOMPARE(dm->Transact->FieldByName("AMOUNT")->AsFloat(), 20.0);
        QVERIFY(dm->QDoc->Active());

        program.form->ADoc->trigger();
        QCOMPARE(window->windowTitle(), QString("Документы - с 01.04.2026"));
        window->setWindowTitle("Документы - отобранные");
        program.form->ADoc->trigger();
        QCOMPARE(window->windowTitle(), QString("Документы - отобранные"));
        QVERIFY(dm->QTran->Active());
        // The document's transactions: the one changed is the current one.
        QCOMPARE(dm->QTran->FieldByName("TRID")->Value(), id);

        program.form->ATran->trigger();
        QCOMPARE(window->windowTitle(), QString("Проводки - с 01.04.2026"));
        QCOMPARE(dm->Transact->FieldByName("TRID")->Value(), id);
        QCOMPARE(dm->Transact->FieldByName("AMOUNT")->AsFloat(), 21.0);
    }

    // One window at a time: the commands switch the open one and bring it forward, from
    // behind another window or minimised; closed, the next command makes a new one.
    void oneWindowAtATime() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        QPointer<TFormListDoc> alive = window;
        program.form->AAcc->trigger();
        QTRY_VERIFY(program.form->ActiveChild() != window);
        program.form->ATran->trigger();
        QTRY_COMPARE(program.form->ActiveChild(), window);
        QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(DM1->Transact));
        // The commands are the window's, not left to the one that was in front.
        QTRY_COMPARE(boundOf(*program.form), (Bound{window->DataSource, window->DataSource,
                                                    window->DataSource, window->DBGrid1}));
        window->showMinimized();
        program.form->ADoc->trigger();
        QTRY_COMPARE(program.form->ActiveChild(), window);
        QVERIFY(!window->isMinimized());
        QCOMPARE(window->DataSource->DataSet(), static_cast<TDataSet*>(DM1->Document));
        QCOMPARE(program.form->MDIArea->subWindowList().size(), 2);
        QCOMPARE(program.form->FormListDoc.data(), window);

        window->close();
        QTRY_VERIFY(!alive);
        TFormListDoc* again = program.open(false);
        QVERIFY(again);
        QCOMPARE(program.form->FormListDoc.data(), again);
        QCOMPARE(again->DataSource->DataSet(), static_cast<TDataSet*>(DM1->Transact));
        QCOMPARE(program.form->MDIArea->subWindowList().size(), 2);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // Entering the second grid puts the record commands on the document's transactions and
    // takes filtering and document printing away until the main grid is entered again; the
    // window's deactivation takes them, its activation gives back those of the focused grid.
    void gridsBindTheCommands() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TMainForm& form = *program.form;
        const Bound main{window->DataSource, window->DataSource, window->DataSource,
                         window->DBGrid1};
        const Bound second{window->DSChildGrid, nullptr, nullptr, window->DBGridSecond};
        QCOMPARE(boundOf(form), main);
        QVERIFY(program.focus(window->DBGridSecond));
        QCOMPARE(boundOf(form), second);
        QCOMPARE(form.AFirst->DataSource(), window->DSChildGrid);
        QCOMPARE(form.AEdit->DataSource(), window->DSChildGrid);
        QVERIFY(!form.AFilter->isEnabled());
        QVERIFY(!form.APrintDoc->isEnabled());
        QVERIFY(program.focus(window->DBGrid1));
        QCOMPARE(boundOf(form), main);

        // Another window active: nothing of this one is bound; back, the focused grid's.
        QVERIFY(program.focus(window->DBGridSecond));
        form.AAcc->trigger();
        QTRY_VERIFY(form.ActiveChild() != window);
        QVERIFY(form.AFilter->DataSource() == nullptr);
        QVERIFY(form.APrintDoc->DataSource() == nullptr);
        QVERIFY(form.AInsert->DataSource() != window->DataSource);
        QVERIFY(form.AInsert->DataSource() != window->DSChildGrid);
        form.MDIArea->setActiveSubWindow(window);
        QTRY_COMPARE(form.ActiveChild(), window);
        QTRY_COMPARE(boundOf(form), second);

        // Hiding the transactions while the commands act on them (the button clicked takes the
        // focus) leaves the commands on the main grid.
        window->rBitBtn1->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->rBitBtn1));
        QCOMPARE(boundOf(form), second);
        window->rBitBtn1->click();
        QCOMPARE(boundOf(form), main);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // "Проводки" hides the document's transactions and closes their query, and shows them
    // again; its caption is bold while they are shown. The parties stay at the bottom.
    void transactionsButton() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TDM1* dm = DM1;
        QVERIFY(dm->QTran->Active());
        window->rBitBtn1->click();
        QVERIFY(!window->DBGridSecond->isVisible());
        QVERIFY(!dm->QTran->Active());
        QVERIFY(!window->rBitBtn1->font().bold());
        window->Panel2->layout()->activate();
        QVERIFY(window->DBMemo1->geometry().bottom() >= window->Panel2->height() - 4);
        QVERIFY(window->DBMemo1->height() <= 80);
        window->rBitBtn1->click();
        QVERIFY(window->DBGridSecond->isVisible());
        QVERIFY(dm->QTran->Active());
        QVERIFY(window->rBitBtn1->font().bold());
        QCOMPARE(dm->QTran->FieldByName("DOCUMENT")->Value(),
                 dm->Document->FieldByName("DOCID")->Value());
    }

    // Adding a transaction needs a document to add to, deleting one needs Signal "1": in the
    // transactions view on the current transaction (whose Signal takes the module of the
    // document the side showed when it was read: the view opens on a transaction of the
    // document that was current, read again), in the documents view on the current document's
    // transactions.
    void insertAndDeleteOnBothViews() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TDM1* dm = DM1;
        TMainForm& form = *program.form;
        struct Case {
            int document;
            const char* signal;
        };
        const Case cases[] = {{kReversal, "1"}, {kForeignDocument, "0"}, {kMarchDocument, "1"}};
        for (const Case& c : cases) {
            const QString name = QString::number(c.document);
            form.ADoc->trigger();
            // The March document is not among the period's documents; its April entry is
            // found from the transactions.
            if (c.document == kMarchDocument) {
                QVERIFY(!dm->Document->Locate("DOCID", {c.document}));
                form.ATran->trigger();
                QVERIFY(dm->Transact->Locate("DOCUMENT", {c.document}));
                // Read again while the side holds its document.
                dm->Transact->Refresh();
            } else {
                QVERIFY(dm->Document->Locate("DOCID", {c.document}));
                QVERIFY(program.focus(window->DBGridSecond));
                QCOMPARE(form.AInsert->DataSource(), window->DSChildGrid);
                QCOMPARE(dm->QTran->FieldByName("Signal")->AsString(), QString(c.signal));
                QVERIFY2(form.AInsert->isEnabled(), qPrintable(name));
                QCOMPARE(form.ADelete->isEnabled(), QString(c.signal) == u"1");
                form.ATran->trigger();
            }
            QCOMPARE(form.AInsert->DataSource(), window->DataSource);
            QCOMPARE(dm->Transact->FieldByName("DOCUMENT")->AsInteger(), c.document);
            QCOMPARE(dm->QDoc->FieldByName("DOCID")->AsInteger(), c.document);
            QCOMPARE(dm->Transact->FieldByName("Signal")->AsString(), QString(c.signal));
            QVERIFY2(form.AInsert->isEnabled(), qPrintable(name));
            QCOMPARE(form.ADelete->isEnabled(), QString(c.signal) == u"1");
        }
        // No transaction, nothing to add to.
        dm->Transact->SetFilter("TRDATE>='01.01.2100'");
        QVERIFY(dm->Transact->IsEmpty());
        QVERIFY(!form.AInsert->isEnabled());
        QVERIFY(!form.ADelete->isEnabled());
        dm->Transact->SetFilter(TransactPeriodFilter);

        // No document, no transaction to add.
        form.ADoc->trigger();
        QVERIFY(program.focus(window->DBGridSecond));
        dm->Document->SetFilter("DOCDATE>='01.01.2100'");
        QVERIFY(dm->Document->IsEmpty());
        QCOMPARE(form.AInsert->DataSource(), window->DSChildGrid);
        QVERIFY(!form.AInsert->isEnabled());
        QVERIFY(!form.ADelete->isEnabled());
        dm->Document->SetFilter(DocumentPeriodFilter);
        QVERIFY(form.AInsert->isEnabled());
        QCOMPARE(program.answers.reports, QStringList());
    }

    // A negative AMOUNT is red in both grids unless highlighted: the reversal's document sum
    // and entries as read, and values at the edge of a kopeck. Only the field named AMOUNT.
    void negativeAmountsAreRed_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<bool>("red");
        QTest::newRow("negative") << "-12.5"
                                  << "AMOUNT" << false << true;
        QTest::newRow("a kopeck") << "-0.01"
                                  << "AMOUNT" << false << true;
        QTest::newRow("below half a kopeck") << "-0.004"
                                             << "AMOUNT" << false << false;
        QTest::newRow("zero") << "0"
                              << "AMOUNT" << false << false;
        QTest::newRow("positive") << "7"
                                  << "AMOUNT" << false << false;
        QTest::newRow("highlighted") << "-12.5"
                                     << "AMOUNT" << true << false;
        QTest::newRow("another field") << "-12.5"
                                       << "DBBALANCE1" << false << false;
    }
    void negativeAmountsAreRed() {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(bool, highlight);
        QFETCH(bool, red);
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TQuery query;
        query.SetDatabase(DM1->Vesk);
        query.SetSQL("SELECT CAST(" + value + " AS NUMERIC(18, 4)) AS \"" + field +
                     "\" FROM RDB$DATABASE");
        query.Open();
        for (TrDBGrid* grid : {window->DBGrid1, window->DBGridSecond}) {
            TCellCanvas canvas;
            canvas.FontColor = Qt::black;
            grid->OnGetCellParams(*grid, query.Fields().value(0), canvas, highlight);
            QVERIFY2((canvas.FontColor == QColor(Qt::red)) == red, qPrintable(grid->objectName()));
        }
    }
    void negativeAmountsOfTheLedger() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TDM1* dm = DM1;
        const auto isRed = [](TrDBGrid* grid, TDataSet* dataSet) {
            TCellCanvas canvas;
            canvas.FontColor = Qt::black;
            grid->OnGetCellParams(*grid, dataSet->FieldByName("AMOUNT"), canvas, false);
            return canvas.FontColor == QColor(Qt::red);
        };
        QVERIFY(dm->Document->Locate("DOCID", {kReversal}));
        QCOMPARE(dm->Document->FieldByName("AMOUNT")->AsFloat(), -150.0);
        QVERIFY(isRed(window->DBGrid1, dm->Document));
        // The entry of -50 is red, the one of 100 that the document takes as -100 is not.
        QVERIFY(dm->QTran->Locate("AMOUNT", {-50}));
        QVERIFY(isRed(window->DBGridSecond, dm->QTran));
        QVERIFY(dm->QTran->Locate("FACTOR", {-1}));
        QVERIFY(!isRed(window->DBGridSecond, dm->QTran));
        QVERIFY(dm->Document->Locate("DOCID", {kForeignDocument}));
        QVERIFY(!isRed(window->DBGrid1, dm->Document));

        program.form->ATran->trigger();
        QVERIFY(dm->Transact->Locate("AMOUNT", {-50}));
        QVERIFY(isRed(window->DBGrid1, dm->Transact));
    }

    // Signal pictures from the main window's grid images (5 for "1", 4 for none, 3 otherwise)
    // and FACTOR pictures from the data module's sign images (the value + 1), centred, in both
    // grids; a cell narrower than the picture gets none.
    void gridPictures_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<int>("image");
        QTest::newRow("signal 1") << "CAST('1' AS VARCHAR(3)) AS \"Signal\"" << false << 5;
        QTest::newRow("signal 0") << "CAST('0' AS VARCHAR(3)) AS \"Signal\"" << false << 3;
        QTest::newRow("signal none") << "CAST(NULL AS VARCHAR(3)) AS \"Signal\"" << false << 4;
        QTest::newRow("factor -1") << "CAST(-1 AS SMALLINT) AS FACTOR" << true << 0;
        QTest::newRow("factor 0") << "CAST(0 AS SMALLINT) AS FACTOR" << true << 1;
        QTest::newRow("factor 1") << "CAST(1 AS SMALLINT) AS FACTOR" << true << 2;
    }
    void gridPictures() {
        QFETCH(QString, sql);
        QFETCH(bool, sign);
        QFETCH(int, image);
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TQuery query;
        query.SetDatabase(DM1->Vesk);
        query.SetSQL("SELECT " + sql + " FROM RDB$DATABASE");
        query.Open();
        TDataSource source;
        source.SetDataSet(&query);
        TrDBGrid grid;
        grid.SetDataSource(&source);
        TColumn* column = grid.Columns().Count() ? grid.Columns().Items(0) : nullptr;
        QVERIFY(column);
        const ImageList& images = sign ? DM1->ImageList2 : program.form->GridImages;
        QCOMPARE(images.count(), sign ? 3 : 6);
        const QPixmap& picture = images.pixmap(image);
        QVERIFY(!picture.isNull());
        for (TrDBGrid* shown : {window->DBGrid1, window->DBGridSecond}) {
            QCOMPARE(drawnCell(*shown, column, 40, 20), expectedCell(picture, 40, 20));
            QCOMPARE(drawnCell(*shown, column, 9, 20), expectedCell(QPixmap(), 9, 20));
        }
    }

    // The real grids: the documents' Signal is "1" in the period, the document's transactions
    // show their signs, the transactions their Signal.
    void picturesOfTheLedger() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TDM1* dm = DM1;
        QVERIFY(dm->Document->Locate("DOCID", {kReversal}));
        TColumn* signal = columnOf(*window->DBGrid1, "Signal");
        QVERIFY(signal);
        QCOMPARE(drawnCell(*window->DBGrid1, signal, 30, 17),
                 expectedCell(program.form->GridImages.pixmap(5), 30, 17));
        QVERIFY(dm->QTran->Locate("FACTOR", {-1}));
        TColumn* factor = columnOf(*window->DBGridSecond, "FACTOR");
        QVERIFY(factor);
        QCOMPARE(drawnCell(*window->DBGridSecond, factor, 30, 17),
                 expectedCell(dm->ImageList2.pixmap(0), 30, 17));
        // Text columns are the grid's own.
        TColumn* number = columnOf(*window->DBGrid1, "NUMBER");
        QVERIFY(number);
        QCOMPARE(drawnCell(*window->DBGrid1, number, 30, 17), expectedCell(QPixmap(), 30, 17));
    }

    // The header's picture in the transactions view: a check for a document of the period, a
    // cross for one dated before it.
    void headerPicture() {
        Program program;
        TFormListDoc* window = program.open(false);
        QVERIFY(window);
        TDM1* dm = DM1;
        struct Case {
            int document;
            int image;
        };
        for (const Case& c :
             {Case{kMarchDocument, 3}, Case{kReversal, 5}, Case{kMarchDocument, 3}}) {
            QVERIFY(dm->Transact->Locate("DOCUMENT", {c.document}));
            QCOMPARE(window->Image1Index(), c.image);
            QCOMPARE(window->Image1->pixmap().toImage(),
                     program.form->GridImages.pixmap(c.image).toImage());
        }
        QCOMPARE(window->Panel5->size(), QSize(16, 16));
    }

    // Closing closes the query of the view, unlinks both queries, empties the main source and
    // closes the party lists; the data module no longer knows the window.
    void closingLeavesNothingOpen_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents") << true;
        QTest::newRow("transactions") << false;
    }
    void closingLeavesNothingOpen() {
        QFETCH(bool, documents);
        Program program;
        TFormListDoc* window = program.open(documents);
        QVERIFY(window);
        TDM1* dm = DM1;
        // Companies, persons, departments: a list each.
        for (int slot = 1; slot <= 3; ++slot) {
            std::array<QVariant, 5> values{"0", "0", "0", QVariant(), "0"};
            values[slot - 1] = "1";
            QVERIFY(dm->OpenPartyList(slot, values)->Active());
        }
        for (TQuery* parties : {dm->FromObject, dm->ThroughObject, dm->ToObject}) {
            QVERIFY(parties->Active());
        }
        QPointer<TFormListDoc> alive = window;
        QPointer<TDataSource> source = window->DataSource;
        window->close();
        QTRY_VERIFY(!alive);
        QVERIFY(!source);
        QVERIFY(!dm->QTran->Active());
        QVERIFY(!dm->QDoc->Active());
        QCOMPARE(dm->QTran->DataSource(), nullptr);
        QCOMPARE(dm->QDoc->DataSource(), nullptr);
        for (TQuery* parties : {dm->FromObject, dm->ThroughObject, dm->ToObject}) {
            QVERIFY2(!parties->Active(), qPrintable(parties->Name()));
        }
        QCOMPARE(dm->DocumentsViewDataSet(), nullptr);
        QVERIFY(dm->Transact->Active());
        QVERIFY(dm->Document->Active());
        QCOMPARE(program.form->AInsert->DataSource(), nullptr);
        QCOMPARE(program.form->AFilter->DataSource(), nullptr);
        QCOMPARE(program.form->APrintDoc->DataSource(), nullptr);
        QCOMPARE(program.answers.reports, QStringList());
    }

    // The selection dialogs belong to one view each: switching frees the other view's, closing
    // frees both.
    void selectionDialogsFollowTheView() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        QStringList freed;
        window->FreeSelectionDialog = [&](TDataSet& table) { freed << table.Name(); };
        program.form->ADoc->trigger();
        QCOMPARE(freed, QStringList());
        program.form->ATran->trigger();
        QCOMPARE(freed, QStringList({"Document"}));
        program.form->ADoc->trigger();
        QCOMPARE(freed, QStringList({"Document", "Transact"}));
        QPointer<TFormListDoc> alive = window;
        window->close();
        QTRY_VERIFY(!alive);
        QCOMPARE(freed, QStringList({"Document", "Transact", "Transact", "Document"}));
    }

    // A new transaction of the documents view belongs to its current document, one of the
    // transactions view to the current transaction's document.
    void newTransactionTakesTheViewsDocument() {
        Program program;
        TFormListDoc* window = program.open(true);
        QVERIFY(window);
        TDM1* dm = DM1;
        // The defaults only: whatever card the data module opens after an insert stays shut.
        const auto tranCard = std::exchange(dm->QTran->AfterInsert, {});
        const auto transactCard = std::exchange(dm->Transact->AfterInsert, {});
        auto restore = qScopeGuard([&] {
            dm->QTran->AfterInsert = tranCard;
            dm->Transact->AfterInsert = transactCard;
        });
        QVERIFY(dm->Document->Locate("DOCID", {kReversal}));
        dm->QTran->Insert();
        QCOMPARE(dm->QTran->FieldByName("DOCUMENT")->AsInteger(), kReversal);
        QCOMPARE(dm->QTran->FieldByName("TRDATE")->AsDateTime().date(), QDate(2026, 5, 6));
        dm->QTran->Cancel();
        program.form->ATran->trigger();
        QVERIFY(dm->Transact->Locate("DOCUMENT", {kForeignDocument}));
        dm->Transact->Insert();
        QCOMPARE(dm->Transact->FieldByName("DOCUMENT")->AsInteger(), kForeignDocument);
        QCOMPARE(dm->Transact->FieldByName("TRDATE")->AsDateTime().date(), QDate(2026, 5, 7));
        dm->Transact->Cancel();
        QCOMPARE(program.answers.reports, QStringList());
    }
};

QTEST_MAIN(TestListDoc)
#include "tst_listdoc.moc"
