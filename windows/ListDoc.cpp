/*
 * Shows documents or transactions in a main grid, with a side panel of related records. FormConfig
 * switches the view by re-pointing the data sources: over Document, QTran follows the main grid
 * and fills the second one; over Transact, QDoc follows it and fills the document header.
 * DBGrid1Enter binds the main window's commands to the grid being entered, and the copy command is
 * judged by that binding. The constructor itself picks no view, so FormConfig has to run before
 * the grids have data. The data sets belong to DM1, and FormDestroy detaches the window from them.
 */
#include "windows/ListDoc.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>
#include <optional>

#include "framework/db/DBActions.h"
#include "framework/db/DBButtons.h"
#include "framework/db/DBEdits.h"
#include "framework/db/rDBGrid.h"
#include "framework/mdi/MainMDI.h"
#include "framework/report/QRDBGridReport.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/MenuItem.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "ledger/LedgerWindows.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "windows/GridCells.h"

namespace {

constexpr int kSidePanelWidth = 359;
// The purpose memo in the documents view: at most this high; a higher one goes back to the
// usual height.
constexpr int kMemoMaxHeight = 80;
constexpr int kMemoHeight = 67;
// The parties are keys shown as names: left, as texts are.
constexpr Qt::Alignment kNameAlignment = Qt::AlignLeft | Qt::AlignVCenter;

QLabel* sideLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A text of the side aligned as the side lays it out, whichever alignment its field gives.
class THeaderDBEdit : public TDBEdit {
public:
    THeaderDBEdit(QWidget* parent, Qt::Alignment alignment)
        : TDBEdit(parent), alignment_(alignment) {}

protected:
    void DataChange() override {
        TDBEdit::DataChange();
        // Set after the base call, so that it overrides an alignment the base has just taken from
        // the field.
        setAlignment(alignment_);
    }

private:
    Qt::Alignment alignment_;
};

// A read-only text of the side's document; with an alignment of its own, whatever its field's.
TDBEdit* sideText(QWidget* parent, const char* name, TDataSource* source, const char* field,
                  std::optional<Qt::Alignment> alignment = std::nullopt) {
    TDBEdit* edit = alignment ? new THeaderDBEdit(parent, *alignment) : new TDBEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataSource(source);
    edit->SetDataField(QString::fromLatin1(field));
    edit->SetReadOnly(true);
    edit->setFixedHeight(21);
    // THeaderDBEdit applies its alignment when the data changes; this covers the time before the
    // first change.
    if (alignment) {
        edit->setAlignment(*alignment);
    }
    return edit;
}

// The first period day as the captions and the period filters write it.
QString periodStartText() {
    // Read anew on each call. A caption made from it keeps the day that was current when
    // FormConfig ran.
    return QLocale().toString(CurrentPeriod.StartDate, QLocale::ShortFormat);
}

}  // namespace

TFormListDoc::TFormListDoc() : TFormMDI(DeferCreation{}) {
    // Comes before FormCreate, which already uses DBGridSecond and whose watchers update
    // CopyTran1.
    build();
    FormCreate();
    ShowWindow();
    // Shown, the window is the data module's documents window.
    LedgerWindows::SetDocumentsView(this);
}

TFormListDoc::~TFormListDoc() {
    // What closing does to the transactions need not reach a window going.
    copyWatch_.clear();
    // Another window may have registered itself since; its registration must stay.
    if (LedgerWindows::DocumentsView() == this) {
        LedgerWindows::SetDocumentsView(nullptr);
    }
    // Nothing may unwind out of a destructor: a failure closing the queries is reported.
    Guarded([this] { FormDestroy(); });
}

void TFormListDoc::build() {
    setObjectName("FormListDoc");
    resize(800, 420);

    // The sources are made first because the edits, the buttons and the second grid are bound to
    // them below. They get their data sets later, in FormConfig.
    DSDoc = new TDataSource(this);
    DSDoc->setObjectName("DSDoc");
    DSDoc->SetAutoEdit(false);
    DSDoc->OnDataChange = [this](TDataSource&, TField* field) { DSDocDataChange(field); };
    DSChildGrid = new TDataSource(this);
    DSChildGrid->setObjectName("DSChildGrid");
    DSChildGrid->SetAutoEdit(false);

    // The grid at the left, the side panel at the right.
    auto* clientLayout = static_cast<QHBoxLayout*>(ClientArea->layout());
    // Panel1 leaves the base form's layout so that the splitter can take its place there and hold
    // it as the left pane.
    clientLayout->removeWidget(Panel1);
    Splitter1 = new QSplitter(Qt::Horizontal, ClientArea);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    clientLayout->addWidget(Splitter1, 1);
    Panel1->setParent(Splitter1);
    Panel1->setMinimumWidth(100);

    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setMinimumWidth(200);
    sideLayout_ = new QVBoxLayout(Panel2);
    sideLayout_->setContentsMargins(0, 0, 0, 0);
    sideLayout_->setSpacing(2);

    rBitBtn1 = new TrBitBtn(Panel2);
    rBitBtn1->setObjectName("rBitBtn1");
    rBitBtn1->setText("Проводки");
    rBitBtn1->SetHint("Проводки документа|Показать или скрыть проводки текущего документа");
    rBitBtn1->setFixedHeight(25);
    rBitBtn1->OnClick = [this] { rBitBtn1Click(); };

    // The document header of the transactions view.
    Panel4 = new QFrame(Panel2);
    Panel4->setObjectName("Panel4");
    Panel4->setFrameShape(QFrame::StyledPanel);
    auto* header = new QGridLayout(Panel4);
    header->setContentsMargins(6, 4, 6, 4);
    header->setHorizontalSpacing(6);
    header->setVerticalSpacing(3);
    Label4 = sideLabel(Panel4, "Label4", "Документ:");
    DBEdit3 = sideText(Panel4, "DBEdit3", DSDoc, "TypeLookup");
    Label5 = sideLabel(Panel4, "Label5", "Номер:");
    DBEdit4 = sideText(Panel4, "DBEdit4", DSDoc, "NUMBER", Qt::AlignCenter);
    Label6 = sideLabel(Panel4, "Label6", "Дата:");
    DBEdit5 = sideText(Panel4, "DBEdit5", DSDoc, "DOCDATE", Qt::AlignCenter);
    Label7 = sideLabel(Panel4, "Label7", "Сумма:");
    DBEdit6 = sideText(Panel4, "DBEdit6", DSDoc, "AMOUNT", Qt::AlignRight | Qt::AlignVCenter);
    Panel5 = new QFrame(Panel4);
    Panel5->setObjectName("Panel5");
    Panel5->setFrameShape(QFrame::NoFrame);
    Panel5->setFixedSize(16, 16);
    auto* pictureLayout = new QHBoxLayout(Panel5);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(Panel5);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(16, 16);
    Image1->setAlignment(Qt::AlignCenter);
    pictureLayout->addWidget(Image1);
    DBActionButton1 = new TDBrSpeedButton(Panel4);
    DBActionButton1->setObjectName("DBActionButton1");
    DBActionButton1->SetKindAction(tbaEdit);
    DBActionButton1->SetHint("Изменить|Изменить документ");
    // Bound to DSDoc, the button acts on the document in the header, while the main window's
    // commands may be bound to the transactions.
    DBActionButton1->SetDataSource(DSDoc);
    DBActionButton2 = new TDBrSpeedButton(Panel4);
    DBActionButton2->setObjectName("DBActionButton2");
    DBActionButton2->SetKindAction(tbaView);
    DBActionButton2->SetHint("Просмотреть|Просмотреть документ");
    DBActionButton2->SetDataSource(DSDoc);
    header->addWidget(Label4, 0, 0);
    header->addWidget(DBEdit3, 0, 1, 1, 4);
    header->addWidget(Label5, 1, 0);
    header->addWidget(DBEdit4, 1, 1);
    header->addWidget(Label6, 1, 2);
    header->addWidget(DBEdit5, 1, 3, 1, 2);
    header->addWidget(Label7, 2, 0);
    header->addWidget(DBEdit6, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    buttons->addWidget(Panel5);
    buttons->addStretch(1);
    buttons->addWidget(DBActionButton1);
    buttons->addWidget(DBActionButton2);
    header->addLayout(buttons, 2, 2, 1, 3);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);

    // The document's transactions of the documents view: a grid like the main one.
    DBGridSecond = new TrDBGrid(Panel2);
    DBGridSecond->setObjectName("DBGridSecond");
    DBGridSecond->SetOptions(DBGrid1->GetOptions() | TrDBGrid::dgRowSelect);
    DBGridSecond->SetDefaultRowHeight(17);
    DBGridSecond->SetDataSource(DSChildGrid);
    DBGridSecond->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridSecond, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A failure while the menu is being prepared is dealt with here and does not unwind
        // through Qt's signal call.
        Guarded([&] {
            PopupMenu1Popup();
            PopupMenu1->popup(DBGridSecond->viewport()->mapToGlobal(pos));
        });
    });

    CopyTran1 = new TMenuItem(QStringLiteral("&Копировать проводку"), this);
    CopyTran1->setObjectName("CopyTran1");
    CopyTran1->setShortcut(Qt::Key_F9);
    CopyTran1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    CopyTran1->SetHint(
        QStringLiteral("Копировать проводку|Новая проводка того же документа с теми же счетами, "
                       "суммой и знаком"));
    CopyTran1->setEnabled(false);
    CopyTran1->OnClick = [this] { CopyTran1Click(); };
    PopupMenu1->insertAction(Edit1, CopyTran1);
    // The shortcut's context is the widget that holds the action, with its children. Held by the
    // menu alone, F9 would not work from the grids; held by the form as well, it works wherever
    // the focus is in this window.
    addAction(CopyTran1);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateCopyTran1(); });

    // The document's parties.
    Panel3 = new QFrame(Panel2);
    Panel3->setObjectName("Panel3");
    Panel3->setFrameShape(QFrame::NoFrame);
    auto* parties = new QGridLayout(Panel3);
    parties->setContentsMargins(4, 2, 4, 2);
    parties->setHorizontalSpacing(6);
    parties->setVerticalSpacing(3);
    Label2 = sideLabel(Panel3, "Label2", "От кого:");
    DBEdit1 = sideText(Panel3, "DBEdit1", DSDoc, "FROMOBJ", kNameAlignment);
    Label8 = sideLabel(Panel3, "Label8", "Через кого:");
    DBEdit7 = sideText(Panel3, "DBEdit7", DSDoc, "THROUGHOBJ", kNameAlignment);
    Label3 = sideLabel(Panel3, "Label3", "Кому:");
    DBEdit2 = sideText(Panel3, "DBEdit2", DSDoc, "TOOBJ", kNameAlignment);
    parties->addWidget(Label2, 0, 0);
    parties->addWidget(DBEdit1, 0, 1);
    parties->addWidget(Label8, 1, 0);
    parties->addWidget(DBEdit7, 1, 1);
    parties->addWidget(Label3, 2, 0);
    parties->addWidget(DBEdit2, 2, 1);
    parties->setColumnStretch(1, 1);

    Label1 = sideLabel(Panel2, "Label1", "Назначение:");
    Label1->setContentsMargins(4, 0, 4, 0);
    DBMemo1 = new TDBMemo(Panel2);
    DBMemo1->setObjectName("DBMemo1");
    DBMemo1->SetDataSource(DSDoc);
    DBMemo1->SetDataField("DESCRIPT");
    DBMemo1->SetReadOnly(true);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setFocusPolicy(Qt::ClickFocus);
    DBMemo1->setFixedHeight(kMemoHeight);

    // Top to bottom; the spacer takes what neither grid nor memo fills (the documents view
    // with its transactions hidden keeps parties and purpose at the bottom).
    sideLayout_->addWidget(rBitBtn1);
    sideLayout_->addWidget(Panel4);
    sideLayout_->addWidget(DBGridSecond, 1);
    sideLayout_->addStretch(0);
    sideLayout_->addWidget(Panel3);
    sideLayout_->addWidget(Label1);
    sideLayout_->addWidget(DBMemo1);
    Panel4->hide();

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    // Extra width goes to the grid, and the side panel keeps its own. At the width of 800 set
    // above, the grid starts with 800 - 359 = 441.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({width() - kSidePanelWidth, kSidePanelWidth});

    // Both grids share their handlers. DBGrid1Enter gets the sender because it binds the commands
    // to that grid; the cell handlers work from the field or column alone and need not know which
    // grid asks.
    for (TrDBGrid* grid : {DBGrid1, DBGridSecond}) {
        grid->OnEnter = [this](TrDBGrid& sender) { DBGrid1Enter(sender); };
        grid->OnDblClick = [this](TrDBGrid&) { DBGrid1DblClick(); };
        grid->OnGetCellParams = [this](TrDBGrid&, TField* field, TCellCanvas& canvas,
                                       bool highlight) {
            DBGrid1GetCellParams(field, canvas, highlight);
        };
        grid->OnDrawColumnCell = [this](TrDBGrid&, QPainter& painter, const QRect& rect, int,
                                        TColumn* column, TGridDrawState) {
            DBGrid1DrawColumnCell(painter, rect, column);
        };
    }
}

void TFormListDoc::FormCreate() {
    TFormMDI::FormCreate();
    // Both grids keep their layouts under the same key, each under its own name there.
    DBGridSecond->SetRegKey(DBGrid1->RegKey());
    if (TMainFormMDI* main = MainWindow()) {
        // The insert command's state is one of the conditions for copying, so a change of the
        // action is a reason to judge again. With this window as the context object, the
        // connection ends with it.
        connect(main->AInsert, &QAction::changed, this, [this] { UpdateCopyTran1(); });
    }
    if (DM1) {
        for (TDataSet* transactions :
             {static_cast<TDataSet*>(DM1->Transact), static_cast<TDataSet*>(DM1->QTran)}) {
            for (TDataSetEvent event : {TDataSetEvent::AfterOpen, TDataSetEvent::AfterClose,
                                        TDataSetEvent::StateChange, TDataSetEvent::DataChange}) {
                // Two data sets with four events each make eight observers. copyWatch_ holds them,
                // and clearing it in the destructor keeps later events of DM1's data sets from
                // calling into a window being destroyed.
                copyWatch_.push_back(
                    transactions->Observe(event, [this](TDataSet&) { UpdateCopyTran1(); }));
            }
        }
    }
}

// Judges by the data set the main window's insert command is bound to, not by the focused grid.
// Copying needs a current transaction in an open set that is neither empty nor being edited, and
// an enabled insert command. Whatever changes one of these has to lead here, hence the watchers in
// FormCreate and the calls from DBGrid1Enter and the menu.
void TFormListDoc::UpdateCopyTran1() {
    TMainFormMDI* main = MainWindow();
    TDataSource* source = main ? main->AInsert->DataSource() : nullptr;
    TDataSet* transactions = source ? source->DataSet() : nullptr;
    CopyTran1->setEnabled(
        DM1 && transactions && (transactions == DM1->Transact || transactions == DM1->QTran) &&
        transactions->Active() && !transactions->IsEmpty() &&
        transactions->State() == TDataSetState::dsBrowse && main->AInsert->isEnabled());
}

void TFormListDoc::CopyTran1Click() {
    // Judged again at the moment of the click, since the state may have changed after the last
    // update.
    UpdateCopyTran1();
    TMainFormMDI* main = MainWindow();
    if (!CopyTran1->isEnabled() || !main) {
        DialogSeam::MessageBeep(0);
        return;
    }
    // The check above has just proved DM1, the source and its data set non-null, so the chain can
    // be followed without further tests.
    DM1->CopyTransaction(*main->AInsert->DataSource()->DataSet());
}

void TFormListDoc::SetViewIcon(const char* resource) {
    QImage icon;
    try {
        LoadResourcePicture(icon, MainInstance(), resource, rkIcon);
        // Magenta (255, 0, 255) is the mask colour: its pixels become transparent in the window's
        // icon.
        ImageList iconList(32, 32);
        iconList.addMasked(icon, QColor(255, 0, 255));
        setWindowIcon(QIcon(iconList.pixmap(0)));
    } catch (const EResNotFound&) {
        // A window without its own icon takes the program's.
    }
}

TDataSet* TFormListDoc::ViewDataSet() const {
    // This data set tells which view is shown: FormConfig, DSDocDataChange and FormDestroy decide
    // by it.
    return DataSource->DataSet();
}

// Switches the window to a view; a value other than kDocumentsView means the transactions. Both
// branches keep one order: find the old view's related record in the new table, close and detach
// the old query, move the sources, then attach the new query. Asking for the view already shown
// returns early, so neither the current record nor the focus moves.
void TFormListDoc::FormConfig(int view) {
    if (!DM1) {
        return;
    }
    const bool documents = view == kDocumentsView;
    TDataSet* table =
        documents ? static_cast<TDataSet*>(DM1->Document) : static_cast<TDataSet*>(DM1->Transact);
    if (DataSource->DataSet() == table) {
        return;
    }
    if (documents) {
        Panel4->hide();
        // The hook may be unset. It is given the table whose view is being left.
        if (FreeSelectionDialog) {
            FreeSelectionDialog(*DM1->Transact);
        }
        SetViewIcon("R_DOCUMENT");
        setWindowTitle("Документы - с " + periodStartText());
        // The view opens on the document of the transaction that was current.
        if (DM1->QDoc->Active()) {
            // The key has to be read before QDoc is closed below. If the current transaction
            // belongs to document 17, Document is moved to 17; on a first call with QDoc closed,
            // the table stays where it is.
            const QVariant id = DM1->QDoc->FieldByName("DOCID")->Value();
            if (!id.isNull()) {
                DM1->Document->Locate("DOCID", {id});
            }
        }
        DM1->QDoc->Close();
        // Detached before DataSource moves to Document. Otherwise QDoc, which takes its record
        // from DataSource, would start to follow the wrong table.
        DM1->QDoc->SetDataSource(nullptr);
        DataSource->SetDataSet(DM1->Document);
        // QTran is attached once DataSource stands on Document, and ShowSecondGrid opens it below,
        // so it is opened for the document just located.
        DM1->QTran->SetDataSource(DataSource);
        DSChildGrid->SetDataSet(DM1->QTran);
        DSDoc->SetDataSet(DM1->Document);
        AlignSidePanel(true);
        rBitBtn1->show();
        ShowSecondGrid(true);
    } else {
        rBitBtn1->hide();
        DBGridSecond->hide();
        if (FreeSelectionDialog) {
            FreeSelectionDialog(*DM1->Document);
        }
        SetViewIcon("TRANSACT");
        setWindowTitle("Проводки - с " + periodStartText());
        // The view opens on the transaction that was current in the document's transactions.
        if (DM1->QTran->Active()) {
            const QVariant id = DM1->QTran->FieldByName("TRID")->Value();
            if (!id.isNull()) {
                DM1->Transact->Locate("TRID", {id});
            }
        }
        // As with QDoc in the other branch, the query is closed and detached before DataSource
        // changes its table, and after its TRID has been used.
        DM1->QTran->Close();
        DM1->QTran->SetDataSource(nullptr);
        DataSource->SetDataSet(DM1->Transact);
        DM1->QDoc->SetDataSource(DataSource);
        DM1->QDoc->Open();
        // The transactions' Signal depends on their documents, which may have changed.
        DM1->Transact->Refresh();
        DSDoc->SetDataSet(DM1->QDoc);
        AlignSidePanel(false);
        Panel4->show();
        // Sets the header's picture once with the sources in place, whatever change events came
        // during the switch. The null field stands for a change of the whole record.
        DSDocDataChange(nullptr);
    }
    // The grids' columns are the view's: the first one stays in place.
    DBGrid1->SetFixedCols(1);
    // The main grid takes the focus, and with it the main window's commands.
    if (QWidget* focused = focusWidget(); focused && focused != DBGrid1) {
        focused->clearFocus();
    }
    DBGrid1->setFocus();
    // Called directly, because a grid that already has the focus gets no new enter event, while
    // its data set has just changed and the commands must be bound again.
    DBGrid1Enter(*DBGrid1);
}

// Gives the side panel's spare height to the memo or takes it back. The two branches undo each
// other, so the views can be switched in either order.
void TFormListDoc::AlignSidePanel(bool documentsView) {
    if (documentsView) {
        // Parties and purpose at the bottom under the transactions; the memo keeps a small
        // height.
        const int height = DBMemo1->height() > kMemoMaxHeight ? kMemoHeight : DBMemo1->height();
        // A memo stretched to 200 in the transactions view comes back to 67, one of 60 keeps its
        // 60, and a height of 0 becomes 1.
        DBMemo1->setFixedHeight(std::max(height, 1));
        sideLayout_->setStretchFactor(DBMemo1, 0);
    } else {
        // Parties and purpose right under the header; the memo fills the rest.
        DBMemo1->setMinimumHeight(0);
        // A fixed height sets both the minimum and the maximum. Both must be released, or the
        // stretch factor below would have no effect.
        DBMemo1->setMaximumHeight(QWIDGETSIZE_MAX);
        sideLayout_->setStretchFactor(DBMemo1, 1);
    }
}

// Opens or closes QTran together with its grid, so no transactions are held open for a hidden one.
// The button's bold text marks the shown state. QTran must already be attached to DataSource,
// which FormConfig does before calling this.
void TFormListDoc::ShowSecondGrid(bool shown) {
    if (!DM1) {
        return;
    }
    if (shown) {
        DM1->QTran->Open();
        DBGridSecond->SetFixedCols(1);
    } else {
        DM1->QTran->Close();
    }
    DBGridSecond->setVisible(shown);
    QFont font = rBitBtn1->font();
    font.setBold(shown);
    rBitBtn1->setFont(font);
}

void TFormListDoc::rBitBtn1Click() {
    // The new state is derived from the grid's present visibility, so the button toggles.
    const bool shown = !DBGridSecond->isVisible();
    // The commands leave the transactions being hidden (the click took the focus from their
    // grid, not the commands).
    TMainFormMDI* main = MainWindow();
    // Has to happen before ShowSecondGrid closes QTran, or the main window's commands would stay
    // bound to a closed data set behind a hidden grid.
    if (!shown && main && main->AInsert->DataSource() == DSChildGrid) {
        DBGrid1->setFocus();
        DBGrid1Enter(*DBGrid1);
    }
    ShowSecondGrid(shown);
}

// Makes the grid the target of the main window's record commands, of the report and of the active
// grid setting. It runs on entering a grid and also by direct call, when the data or the window
// changes without a focus event. Entering the second grid over QTran leaves tableSource null,
// which unbinds printing and filtering.
void TFormListDoc::DBGrid1Enter(TrDBGrid& grid) {
    TMainFormMDI* main = MainWindow();
    if (!main || !DM1) {
        return;
    }
    TDataSource* source = grid.DataSource();
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    // Documents are printed and tables filtered from the main grid only.
    TDataSource* tableSource =
        dataSet && (dataSet == DM1->Transact || dataSet == DM1->Document) ? source : nullptr;
    // The document print command is the ledger main window's.
    if (auto* printDoc = main->ActionList1->findChild<TrDBActions*>("APrintDoc")) {
        printDoc->SetDataSource(tableSource);
    }
    main->AFilter->SetDataSource(tableSource);
    main->BindDataSource(source);
    QRDBGridReport1->SetDBGrid(&grid);
    main->SetActiveGrid(&grid);
    // Comes last: it reads the insert command's source, which the binding above may have changed.
    UpdateCopyTran1();
}

void TFormListDoc::FormActivate() {
    TFormMDI::FormActivate();
    // The commands may have been bound to another window meanwhile. They come back here if one of
    // the two grids has this window's focus; with the focus in a side panel edit, nothing is bound
    // again.
    QWidget* focused = focusWidget();
    if (focused == DBGrid1 || focused == DBGridSecond) {
        DBGrid1Enter(*static_cast<TrDBGrid*>(focused));
    }
}

void TFormListDoc::FormDeactivate() {
    TFormMDI::FormDeactivate();
    if (TMainFormMDI* main = MainWindow()) {
        if (auto* printDoc = main->ActionList1->findChild<TrDBActions*>("APrintDoc")) {
            // Takes back what DBGrid1Enter gave, so that printing and filtering do not act on this
            // window's table while another one is active. FormActivate gives it again through
            // DBGrid1Enter.
            printDoc->SetDataSource(nullptr);
        }
        main->AFilter->SetDataSource(nullptr);
    }
}

// Releases DM1's data sets, which live on after the window. Called from the destructor, where DM1
// may already be gone; then there is nothing to detach.
void TFormListDoc::FormDestroy() {
    if (!DM1) {
        return;
    }
    // FormConfig closed the other view's query when it switched, so the query of the present view
    // is the one left to close.
    if (DataSource->DataSet() == DM1->Document) {
        DM1->QTran->Close();
    } else {
        DM1->QDoc->Close();
    }
    // The queries must not follow a source that goes with the window.
    DM1->QTran->SetDataSource(nullptr);
    DM1->QDoc->SetDataSource(nullptr);
    DataSource->SetDataSet(nullptr);
    DSDoc->SetDataSet(nullptr);
    DSChildGrid->SetDataSet(nullptr);
    for (TQuery* parties : {DM1->FromObject, DM1->ThroughObject, DM1->ToObject}) {
        parties->Close();
    }
    if (FreeSelectionDialog) {
        // Both tables are released here, while FormConfig releases just the one being left.
        FreeSelectionDialog(*DM1->Transact);
        FreeSelectionDialog(*DM1->Document);
    }
}

// Updates the header's picture when the document changes as a whole. A change of a single field is
// ignored, and so is the documents view, where the header is hidden.
void TFormListDoc::DSDocDataChange(TField* field) {
    // The data module closing its data sets before a closed window is gone leaves it nothing
    // to show.
    if (field || !DM1 || DataSource->DataSet() != DM1->Transact) {
        return;
    }
    const TDataSet* document = DSDoc->DataSet();
    const QDate date = document && document->Active()
                           ? document->FieldByName("DOCDATE")->AsDateTime().date()
                           : QDate();
    // With a period starting on 1 March, a document of 1 March gets picture 5 and one of 28
    // February gets 3. With no open document the date is invalid, which also gives 3.
    SetImage1(date.isValid() && date >= CurrentPeriod.StartDate ? 5 : 3);
}

void TFormListDoc::SetImage1(int index) {
    image1Index_ = index;
    Image1->setPixmap(GridSignalImages().pixmap(index));
    // Paints at once instead of waiting for the next paint event.
    Image1->repaint();
}

// An empty value and a value other than "1" are told apart: the first is the empty circle, the
// second the cross. The numbers are places in the GridSignalImages strip and must change with it.
int TFormListDoc::SignalImageIndex(const TField* field) {
    if (field->IsNull()) {
        return 4;
    }
    return field->AsString() == u"1" ? 5 : 3;
}

int TFormListDoc::FactorImageIndex(const TField* field) {
    // Shifts the value to a list index that starts at zero: -1 gives 0, 0 gives 1 and 1 gives 2.
    return field->AsInteger() + 1;
}

void TFormListDoc::DBGrid1DrawColumnCell(QPainter& painter, const QRect& rect, TColumn* column) {
    TField* field = column ? column->Field() : nullptr;
    if (!field) {
        return;
    }
    // Upper case makes the comparison independent of how the field's name is written. Columns with
    // other names are left as the grid draws them.
    const QString name = field->FieldName().toUpper();
    if (name == u"SIGNAL") {
        DrawCellImage(painter, rect, GridSignalImages(), SignalImageIndex(field));
    } else if (name == u"FACTOR" && DM1) {
        DrawCellImage(painter, rect, DM1->ImageList2, FactorImageIndex(field));
    }
}

void TFormListDoc::DBGrid1GetCellParams(TField* field, TCellCanvas& canvas, bool highlight) {
    // A highlighted cell keeps the highlight's own font colour, so red is set on the other
    // amounts.
    if (!field || highlight || field->FieldName() != u"AMOUNT") {
        return;
    }
    if (NegativeMoney(field)) {
        canvas.FontColor = Qt::red;
    }
}
