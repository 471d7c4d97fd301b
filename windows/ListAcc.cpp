#include "windows/ListAcc.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "framework/db/DBActions.h"
#include "framework/db/DBEdits.h"
#include "framework/db/DictionaryTree.h"
#include "framework/db/rDBGrid.h"
#include "framework/mdi/MainMDI.h"
#include "framework/ui/Guard.h"
#include "ledger/AccountFormat.h"
#include "ledger/LedgerWindows.h"
#include "platform/data/CloneDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/Resources.h"
#include "windows/GridCells.h"

namespace {

const QString kBalanceRoot = QStringLiteral("Балансовые счета");
const QString kOffBalanceRoot = QStringLiteral("Забалансовые счета");
const QString kDivisionRoot = QStringLiteral("Разделы");

// The decimal text of the first off-balance number, as the filters compare with it.
QString OffBalanceBaseText() {
    return QString::number(kOffBalanceBase);
}

QLabel* panelLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

TFormListAcc::TFormListAcc() : TFormMDI(DeferCreation{}) {
    build();
    FormCreate();
    // The tree comes up as a loaded form does: the balance branch is selected, which filters
    // the grid, sets the caption and binds the commands.
    DictionaryMgr1->Loaded();
    ShowWindow();
    // Shown, the window is the data module's accounts window.
    LedgerWindows::SetAccountsTree(this);
}

TFormListAcc::~TFormListAcc() {
    if (LedgerWindows::AccountsTree() == this) {
        LedgerWindows::SetAccountsTree(nullptr);
    }
    // The items give their data sets back their handlers and filters before the data module's
    // data sets outlive the window.
    delete DictionaryMgr1;
}

void TFormListAcc::build() {
    setObjectName("FormListAcc");
    resize(640, 400);

    // The tree at the left, then the grid with the name panel below it.
    auto* clientLayout = static_cast<QHBoxLayout*>(ClientArea->layout());
    clientLayout->removeWidget(Panel1);
    Splitter1 = new QSplitter(Qt::Horizontal, ClientArea);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    clientLayout->addWidget(Splitter1, 1);

    TreeView1 = new QTreeWidget(Splitter1);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setMinimumWidth(60);
    for (const QString& text : {kBalanceRoot, kOffBalanceRoot, kDivisionRoot}) {
        auto* node = new QTreeWidgetItem(TreeView1, QStringList{text});
        TDictionaryMgr::SetNodeImages(node, 0, 1, -1);
    }

    auto* right = new QWidget(Splitter1);
    right->setObjectName("GridArea");
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    Panel1->setParent(right);
    rightLayout->addWidget(Panel1, 1);

    Panel2 = new QFrame(right);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedHeight(51);
    auto* panelLayout = new QGridLayout(Panel2);
    panelLayout->setContentsMargins(8, 4, 8, 4);
    panelLayout->setHorizontalSpacing(8);
    Label1 = panelLabel(Panel2, "Label1", "Наименование:");
    Label2 = panelLabel(Panel2, "Label2", "Тип:");
    DBStaticText1 = new TDBStaticText(Panel2);
    DBStaticText1->setObjectName("DBStaticText1");
    DBStaticText1->SetDataSource(DataSource);
    DBStaticText1->SetDataField("NAME");
    // The type is shown for the current record, as the label promises.
    DBStaticText2 = new TDBStaticText(Panel2);
    DBStaticText2->setObjectName("DBStaticText2");
    DBStaticText2->SetDataSource(DataSource);
    DBStaticText2->SetDataField("TYPE");
    for (TDBStaticText* text : {DBStaticText1, DBStaticText2}) {
        // The boxes keep the panel's width whatever the text.
        text->SetAutoSize(false);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    panelLayout->addWidget(Label1, 0, 0);
    panelLayout->addWidget(DBStaticText1, 0, 1);
    panelLayout->addWidget(Label2, 1, 0);
    panelLayout->addWidget(DBStaticText2, 1, 1);
    panelLayout->setColumnStretch(1, 1);
    rightLayout->addWidget(Panel2);

    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({185, width() - 185});

    DBGrid1->OnGetCellParams = [](TrDBGrid&, TField* field, TCellCanvas& canvas, bool highlight) {
        if (field && !highlight && field->FieldName().toUpper().contains(u"BALANCE") &&
            NegativeBalance(field)) {
            canvas.FontColor = Qt::red;
        }
    };
    DBGrid1->OnDrawColumnCell = [](TrDBGrid&, QPainter& painter, const QRect& rect, int,
                                   TColumn* column, TGridDrawState) {
        TField* field = column ? column->Field() : nullptr;
        if (!field || field->FieldName().toUpper() != u"ENABLED") {
            return;
        }
        const ImageList& images = GridSignalImages();
        painter.fillRect(rect, painter.brush());
        if (rect.width() + 2 >= images.width()) {
            const int x = (rect.left() + rect.right() - images.width() - 2) / 2;
            const int y = (rect.top() + rect.bottom() - images.height()) / 2;
            images.draw(painter, x, y, EnabledImageIndex(field));
        }
    };

    TreeView1->viewport()->installEventFilter(this);
    SetUpTree();
}

bool TFormListAcc::eventFilter(QObject* watched, QEvent* event) {
    if (TreeView1 && watched == TreeView1->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (QTreeWidgetItem* node = TreeView1->itemAt(help->pos())) {
            QToolTip::showText(help->globalPos(), node->text(0), TreeView1->viewport());
        } else {
            QToolTip::hideText();
        }
        // Ends the event here, so the view does not go on to show or hide a tip of its own.
        return true;
    }
    return TFormMDI::eventFilter(watched, event);
}

void TFormListAcc::SetUpTree() {
    DictionaryMgr1 = new TDictionaryMgr(this);
    DictionaryMgr1->setObjectName("DictionaryMgr1");
    DictionaryMgr1->SetMgrOwner(TreeView1);
    DictionaryMgr1->SetDataSource(DataSource);
    DictionaryMgr1->TreeOnChange = [this](QTreeWidgetItem* node) { TreeView1Change(node); };

    struct Branch {
        TDictionaryItem*& item;
        const char* name;
        QString root;
        TDataSet* dataSet;
        TDataSet* rootDataSet;
        const char* display;
        const char* source;
        const char* connected;
        int image;
    };
    const Branch branches[] = {
        {DictionaryItem1, "DictionaryItem1", kBalanceRoot, DM1->Account, nullptr, "ACCOUNT",
         "ACCOUNT", "ONLYACC", 4},
        {DictionaryItem2, "DictionaryItem2", kOffBalanceRoot, DM1->Account, nullptr, "ACCOUNT",
         "ACCOUNT", "ONLYACC", 5},
        {DictionaryItem3, "DictionaryItem3", kDivisionRoot, DM1->Division, DM1->Division,
         "DIVNUMBER", "DIVID", "DIVISION", 2},
    };
    for (const Branch& branch : branches) {
        auto* item = new TDictionaryItem(this);
        item->setObjectName(QString::fromLatin1(branch.name));
        item->SetMgr(DictionaryMgr1);
        item->SetNodeName(branch.root);
        item->SetMaxLevel(1);
        item->SetDisplayFieldName(branch.display);
        item->SetSourceFieldName(branch.source);
        item->SetConnectedFieldName(branch.connected);
        item->SetNodeImageIndex(branch.image);
        item->SetNodeSelectedIndex(3);
        // The chart's balances are computed by the server for every record it reads; the tree
        // reads only what its filters and handlers name.
        item->SetCloneFieldNames(branch.rootDataSet ? "TYPE;NAME" : "ONLYACC;NAME");
        item->SetConnectedDataSet(DM1->GridAcc);
        item->SetRootDataSet(branch.rootDataSet);
        item->SetDataSet(branch.dataSet);
        branch.item = item;
    }

    // The account branches: the synthetic accounts as nodes, all their accounts and
    // sub-accounts in the grid; balance numbers lie below the first off-balance one.
    const QString base = OffBalanceBaseText();
    const std::pair<TDictionaryItem*, QString> accountBranches[] = {
        {DictionaryItem1, "(ACCOUNT<" + base + ")"}, {DictionaryItem2, "(ACCOUNT>=" + base + ")"}};
    for (const auto& [item, range] : accountBranches) {
        // Captured by copy through an initializer: clang before 16 cannot name a structured
        // binding in a capture list.
        item->OnSetDictFilter = [range = range](TDataSet&, TField*, TField*, QTreeWidgetItem*,
                                                QString& filter) {
            filter = "(ACCOUNT=ONLYACC)AND" + range;
        };
        item->OnGetDisplayString = [](TDataSet& dataSet, TField* display, QString& text) {
            text = (display ? AccountPartText(display->AsInteger()) : QString()) + ". " +
                   dataSet.FieldByName("NAME")->AsString();
        };
        item->OnSetConnectedFilter = [range = range](TDataSet&, TField*, TField*, QString& filter) {
            if (!filter.isEmpty()) {
                filter += " AND";
            }
            filter += range;
        };
    }
    DictionaryItem3->OnGetDisplayString = [](TDataSet& dataSet, TField* display, QString& text) {
        const bool balance = dataSet.FieldByName("TYPE")->AsString() == u"B";
        text = QString::number(display ? display->AsInteger() : 0) + " (" +
               (balance ? QStringLiteral("Бал.") : QStringLiteral("Забал.")) + "). " +
               dataSet.FieldByName("NAME")->AsString();
    };
    // The tree draws every record node with its branch's picture, so a division node shows
    // the division picture in the end and its type is told by its text.
    DictionaryItem3->OnSetNodeImageIndex = [](TDataSet& dataSet, QTreeWidgetItem* node) {
        const int image = dataSet.FieldByName("TYPE")->AsString() == u"B" ? 4 : 5;
        node->setData(0, TDictionaryMgr::ImageIndexRole, image);
    };
}

void TFormListAcc::FormCreate() {
    TFormMDI::FormCreate();
    QImage icon;
    try {
        LoadResourcePicture(icon, MainInstance(), "R_ACCOUNT", rkIcon);
        ImageList iconList(32, 32);
        // Pixels of pure magenta become transparent.
        iconList.addMasked(icon, QColor(255, 0, 255));
        setWindowIcon(QIcon(iconList.pixmap(0)));
    } catch (const EResNotFound&) {
        // A window without its own icon takes the program's.
    }
    // Both resources are appended to one list, and the node image numbers given in SetUpTree count
    // through it. Swapping the two calls or adding pictures between them would shift those
    // numbers.
    AddResourceImages(MainInstance(), "TREE_DEFAULT", rkBitmap, &ImageList1);
    AddResourceImages(MainInstance(), "ACC_TYPE", rkBitmap, &ImageList1);
    DictionaryMgr1->SetImages(&ImageList1);
}

void TFormListAcc::FormActivate() {
    TFormMDI::FormActivate();
    if (BalancesChanged) {
        DM1->RefreshAccounts(false);
    }
    // Run again on each activation, because the main window's commands are shared and may have
    // been bound elsewhere while another window was active.
    TreeView1Change(TreeView1->currentItem());
}

void TFormListAcc::TreeView1Change(QTreeWidgetItem* node) {
    if (!node) {
        return;
    }
    QString caption = node->text(0);
    // Only nodes directly below a root get a prefix: "50. Касса" under the first root gives
    // "Балансовый счет 50. Касса". A root's own text is the caption as it stands.
    if (QTreeWidgetItem* parent = node->parent(); parent && !parent->parent()) {
        switch (TreeView1->indexOfTopLevelItem(parent)) {
            case 0:
                caption.prepend("Балансовый счет ");
                break;
            case 1:
                caption.prepend("Забалансовый счет ");
                break;
            default:
                caption.prepend("Раздел ");
                break;
        }
    }
    setWindowTitle(caption);

    TMainFormMDI* main = MainWindow();
    if (!main) {
        return;
    }
    if (DictionaryMgr1->ActiveItem() == DictionaryItem3) {
        // The divisions, or the accounts of one division, are acted on where the grid shows them.
        main->BindDataSource(DataSource);
    } else if (main->AFirst->DataSource() != DM1->DSAccount) {
        // Account records are inserted, changed and deleted in the Account table; only moving
        // to the first and last record moves through the grid.
        main->BindDataSource(DM1->DSAccount);
        // These two have to follow BindDataSource, which would otherwise point them at the Account
        // table along with the other commands.
        main->AFirst->SetDataSource(DataSource);
        main->ALast->SetDataSource(DataSource);
    }
}

std::optional<int> TFormListAcc::SelectedAccount() const {
    TDictionaryItem* item = DictionaryMgr1->ActiveItem();
    QTreeWidgetItem* node = DictionaryMgr1->SelectedNode();
    // GotoNode comes last because it moves the branch's data set to the node's record, and
    // SourceField below reads from that record. A root, a division or an empty selection ends here
    // without moving anything.
    if (!item || item == DictionaryItem3 || !node || node == item->RootNode() ||
        !item->GotoNode(node)) {
        return std::nullopt;
    }
    TField* source = item->SourceField();
    if (!source || source->IsNull()) {
        return std::nullopt;
    }
    // This is the full stored number, not the account part shown in the node's text.
    return source->AsInteger();
}

bool TFormListAcc::BalanceBranchActive() const {
    // True at the root of the branch as well as on its accounts; RootSelected tells the two apart.
    return DictionaryMgr1->ActiveItem() == DictionaryItem1;
}

bool TFormListAcc::RootSelected() const {
    const TDictionaryItem* item = DictionaryMgr1->ActiveItem();
    // Without an active branch the answer is false.
    return item && DictionaryMgr1->SelectedNode() == item->RootNode();
}

void TFormListAcc::RefreshAccountBranches() {
    // Both branches read the same Account data set, so they are refreshed together.
    DictionaryItem1->Refresh();
    DictionaryItem2->Refresh();
}

void TFormListAcc::RefreshDivisionBranch() {
    DictionaryItem3->Refresh();
}

// The results index the main form's GridImages, not ImageList1, so they have nothing to do with
// the node pictures. Null has a picture of its own, apart from on (5) and off (3).
int TFormListAcc::EnabledImageIndex(const TField* field) {
    if (field->IsNull()) {
        return 4;
    }
    return field->AsString() == u"1" ? 5 : 3;
}

bool TFormListAcc::NegativeBalance(const TField* field) {
    return NegativeMoney(field);
}
