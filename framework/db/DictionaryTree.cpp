/*
 * Shows records of data sets as branches of a tree and filters a second data set by the chosen
 * node. A branch hangs under the top-level node whose text is its item's name; the item reads the
 * records through a clone of its data set, so filling moves the clone's cursor and filter and not
 * those of the source. Nodes carry a bookmark to their record, and an empty placeholder child
 * marks a node still to be filled, which happens on expansion. The manager listens to the tree,
 * makes the item of the current node active and points the data source at that item's connected
 * data set, filtered by the node. Filling waits until loading has ended, and selection changes
 * raised while nodes are being filled or deleted are handled later from the event loop.
 */
#include "framework/db/DictionaryTree.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <exception>

#include "platform/data/CloneDataSet.h"
#include "platform/data/Table.h"
#include "platform/resources/ImageList.h"

namespace {

// A top-level node has level 0, its records level 1. FillNode and AddRecordNode compare the level
// plus one with maxLevel_: with a maximum of 1 the root is filled (0 + 1), while a record node
// gets no children (1 + 1 > 1).
int NodeLevel(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* up = node->parent(); up; up = up->parent()) {
        ++level;
    }
    return level;
}

// Null after the last sibling, and for a parentless node that is in no tree. Top-level nodes have
// no parent to ask, so their order comes from the tree itself.
QTreeWidgetItem* NextSibling(QTreeWidgetItem* node) {
    if (QTreeWidgetItem* parent = node->parent()) {
        const int index = parent->indexOfChild(node);
        return index + 1 < parent->childCount() ? parent->child(index + 1) : nullptr;
    }
    QTreeWidget* tree = node->treeWidget();
    if (!tree) {
        return nullptr;
    }
    const int index = tree->indexOfTopLevelItem(node);
    return index + 1 < tree->topLevelItemCount() ? tree->topLevelItem(index + 1) : nullptr;
}

// True for a node that can be expanded but has not been filled: FillNode deletes the placeholder,
// as it has no bookmark. Testing the first child is enough, because a placeholder is added to a
// node without children.
bool FirstChildIsPlaceholder(const QTreeWidgetItem* node) {
    return node->childCount() > 0 && TDictionaryItem::IsPlaceholder(node->child(0));
}

// Constants of these kinds stand in single quotes in a filter text; numbers stand bare.
QString QuoteFor(const TField* field) {
    switch (field->DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftDateTime:
            return QStringLiteral("'");
        default:
            return QString();
    }
}

// A record's value as a filter constant: the field's own edit text. The clone shares the data
// set's display handlers, which may show a value otherwise (account 5100 as "51"); a quote in a
// text value is doubled, so that the value stays one constant.
QString FilterValueText(const TField* field) {
    QString text = field->DefaultText(false);
    if (QuoteFor(field).isEmpty()) {
        return text;
    }
    // The value O'Neil becomes O''Neil, and the caller puts the outer quotes around it.
    return text.replace(u'\'', QStringLiteral("''"));
}

// -1 stands for no image: it is returned for a null node and for a node where nothing was stored
// under the role.
int StoredIndex(const QTreeWidgetItem* node, int role) {
    if (!node) {
        return -1;
    }
    const QVariant value = node->data(0, role);
    return value.isValid() ? value.toInt() : -1;
}

}  // namespace

// Counts the fills and deletions in progress, which nest: FillNode calls itself and DeleteNode.
// While the count is above zero SelectionChanged puts its work off. The manager is held by
// QPointer, so a manager destroyed meanwhile is not touched on the way out; a copy would count
// down twice, hence no copying.
class TDictionaryMgr::TreeWork {
public:
    explicit TreeWork(TDictionaryMgr* mgr) : mgr_(mgr) {
        if (mgr_) {
            ++mgr_->treeWork_;
        }
    }
    ~TreeWork() {
        if (mgr_) {
            --mgr_->treeWork_;
        }
    }
    TreeWork(const TreeWork&) = delete;
    TreeWork& operator=(const TreeWork&) = delete;

private:
    QPointer<TDictionaryMgr> mgr_;
};

// ---------------------------------------------------------------- TDictionaryItem

TDictionaryItem::TDictionaryItem(QObject* owner) : QObject(owner) {}

// The branch is cleared while mgr_ is still set, because RootNode finds the tree through it. The
// clone goes before the observers of the data set are released, and mgr_ is null by then, so
// nothing that runs during its deletion reaches the tree.
TDictionaryItem::~TDictionaryItem() {
    try {
        ClearBranch(RootNode());
    } catch (...) {
        // A failing deletion handler of the form cannot stop the item from going.
    }
    if (mgr_) {
        mgr_->RemoveItem(this);
    }
    mgr_ = nullptr;
    // The connected data set keeps the filter it has: it is not given back here.
    disconnect(connectedDestroyed_);
    connectedDataSet_ = nullptr;
    rootDataSet_ = nullptr;
    DiscardClone();
    beforeOpen_.Release();
    afterOpen_.Release();
    disconnect(dataSetDestroyed_);
}

// An item that joins a manager already loaded starts working at once; otherwise it stays in
// loading until the manager's Loaded calls EndLoading.
void TDictionaryItem::SetMgr(TDictionaryMgr* mgr) {
    if (mgr == mgr_) {
        return;
    }
    if (mgr_) {
        mgr_->RemoveItem(this);
    }
    mgr_ = mgr;
    if (mgr) {
        mgr->AddItem(this);
        if (!mgr->IsLoading()) {
            EndLoading();
        }
    }
}

bool TDictionaryItem::Loading() const {
    return loading_;
}

// Works once, since loading_ is cleared first. An existing clone has only its nodes to fill; an
// active data set without a clone gets one, and RebuildClone fills the branch itself because
// Loading() is false by now. A closed data set is left alone: its after-open event builds the
// clone.
void TDictionaryItem::EndLoading() {
    if (!loading_) {
        return;
    }
    loading_ = false;
    if (clone_) {
        if (QTreeWidgetItem* root = RootNode()) {
            FillNode(root);
            ApplyNodeImages(root);
        }
    } else if (dataSet_ && dataSet_->Active()) {
        RebuildClone();
    }
}

// After loading, the name has to be the text of a top-level node. An unknown name leaves the item
// without a name and with maximum level 0, at which FillNode adds nothing.
void TDictionaryItem::SetNodeName(const QString& name) {
    if (name == nodeName_) {
        return;
    }
    // While loading the tree may not have its nodes yet: the name is only kept.
    if (!mgr_ || Loading()) {
        nodeName_ = name;
        return;
    }
    QTreeWidget* tree = mgr_->MgrOwner();
    bool exists = false;
    for (int i = 0; tree && i < tree->topLevelItemCount() && !exists; ++i) {
        exists = tree->topLevelItem(i)->text(0) == name;
    }
    if (!exists) {
        nodeName_.clear();
        maxLevel_ = 0;
        return;
    }
    // The old branch has to be cleared before nodeName_ changes, because RootNode searches by that
    // name and would return the new root afterwards.
    ClearBranch(RootNode());
    nodeName_ = name;
    QTreeWidgetItem* root = RootNode();
    FillNode(root);
    ApplyNodeImages(root);
}

// Nodes and clone of the former data set go first, as the bookmarks in the nodes belong to it. The
// new one is observed before it is opened here: the after-open observer is what builds the clone.
void TDictionaryItem::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    ClearBranch(RootNode());
    DiscardClone();
    beforeOpen_.Release();
    afterOpen_.Release();
    disconnect(dataSetDestroyed_);
    dataSet_ = dataSet;
    if (dataSet) {
        beforeOpen_ =
            dataSet->Observe(TDataSetEvent::BeforeOpen, [this](TDataSet&) { DataSetBeforeOpen(); });
        afterOpen_ =
            dataSet->Observe(TDataSetEvent::AfterOpen, [this](TDataSet&) { DataSetAfterOpen(); });
        dataSetDestroyed_ =
            connect(dataSet, &QObject::destroyed, this, &TDictionaryItem::DataSetDestroyed);
        if (!Loading()) {
            if (dataSet->Active()) {
                RebuildClone();
            } else {
                // Its after-open builds the clone.
                dataSet->Open();
            }
        }
    }
    if (Loading()) {
        return;
    }
    // A root that already stands open sends no further expansion signal, so a placeholder left
    // under it is replaced here.
    QTreeWidgetItem* root = RootNode();
    if (root && root->isExpanded() && FirstChildIsPlaceholder(root)) {
        FillNode(root);
    }
}

void TDictionaryItem::DataSetAfterOpen() {
    if (!Loading()) {
        RebuildClone();
    }
}

// The clone is dropped before the data set opens again and built anew by DataSetAfterOpen, so it
// reflects the data set as it was last opened.
void TDictionaryItem::DataSetBeforeOpen() {
    if (!Loading()) {
        DiscardClone();
    }
}

void TDictionaryItem::DataSetDestroyed() {
    // dataSet_ is null already; its observers went with it.
    beforeOpen_.Release();
    afterOpen_.Release();
    try {
        ClearBranch(RootNode());
    } catch (...) {
        // The nodes' data is cleared before the form's deletion handler could fail.
    }
    DiscardClone();
}

// -1 means no limit and 0 no record nodes at all. The new value counts from the next fill on;
// nodes already in the tree are neither added nor removed here.
void TDictionaryItem::SetMaxLevel(int value) {
    if (value < -1 || value > 32767) {
        throw ErDictionaryError(QStringLiteral("Диапазон значений свойства MaxLevel -1..32767."));
    }
    maxLevel_ = value;
}

void TDictionaryItem::SetRootDataSet(TDataSet* dataSet) {
    rootDataSet_ = dataSet;
}

// The former data set gets its own filter back before the new one's filter text, switch and
// handler are saved. The saved state is what RestoreConnectedDataSet returns later, so it has to
// be read before ApplyConnectedFilter puts a node's condition into the data set.
void TDictionaryItem::SetConnectedDataSet(TDataSet* dataSet) {
    if (dataSet == connectedDataSet_) {
        return;
    }
    RestoreConnectedDataSet();
    disconnect(connectedDestroyed_);
    connectedDataSet_ = dataSet;
    savedFilter_.clear();
    savedFiltered_ = false;
    savedOnFilterRecord_ = nullptr;
    if (dataSet) {
        savedFilter_ = dataSet->Filter();
        savedFiltered_ = dataSet->Filtered();
        savedOnFilterRecord_ = dataSet->OnFilterRecord;
        connectedDestroyed_ = connect(dataSet, &QObject::destroyed, this, [this] {
            savedFilter_.clear();
            savedFiltered_ = false;
            savedOnFilterRecord_ = nullptr;
        });
    }
}

void TDictionaryItem::RestoreConnectedDataSet() {
    TDataSet* dataSet = connectedDataSet_;
    if (!dataSet) {
        return;
    }
    // Switching the filter off first spares a re-read under a text that goes anyway.
    if (!savedFiltered_) {
        dataSet->SetFiltered(false);
    }
    if (savedOnFilterRecord_) {
        dataSet->OnFilterRecord = savedOnFilterRecord_;
    }
    if (!savedFilter_.isEmpty()) {
        dataSet->SetFilter(savedFilter_);
    }
    // The switch comes last, so that filtering starts with the saved text and handler already in
    // place.
    dataSet->SetFiltered(savedFiltered_);
}

// The root is searched by its text at each call and not kept as a pointer, so a deleted or renamed
// root is simply not found. Of several top-level nodes with one text the first counts. Callers
// have to expect null: without a manager, a tree or a matching node there is no root.
QTreeWidgetItem* TDictionaryItem::RootNode() const {
    QTreeWidget* tree = mgr_ ? mgr_->MgrOwner() : nullptr;
    if (!tree) {
        return nullptr;
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == nodeName_) {
            return tree->topLevelItem(i);
        }
    }
    return nullptr;
}

// An open clone of a TTable can read its records again in place; for other data sets, or without
// an open clone, a new clone is built. The fill then matches the nodes with the records, so nodes
// whose record is still there keep their expansion.
void TDictionaryItem::Refresh() {
    if (qobject_cast<TTable*>(dataSet_.data()) && clone_ && clone_->Active()) {
        clone_->Refresh();
    } else {
        RebuildClone();
    }
    FillNode(RootNode());
}

TField* TDictionaryItem::CloneField(const QString& name) const {
    return clone_ && !name.isEmpty() ? clone_->FindField(name) : nullptr;
}

TField* TDictionaryItem::SourceField() const {
    return CloneField(sourceFieldName_);
}

// The data set handed to the form's handlers: the clone, whose cursor the item moves to the node's
// record, or the item's own data set when there is no clone. It may be null, so callers test it
// before calling a handler.
TDataSet* TDictionaryItem::EventDataSet() const {
    if (clone_) {
        return clone_;
    }
    return dataSet_;
}

// False means that the record cannot be reached, which FillNode takes as a reason to delete its
// node. Engine errors are caught first and passed on: a failing connection taken for a missing
// record would remove nodes whose records still exist.
bool TDictionaryItem::MoveClone(const TBookmark& bookmark) {
    if (!clone_ || !clone_->Active() || bookmark.IsNull()) {
        return false;
    }
    // The record the fill has just read needs no second look.
    if (bookmark == justRead_ && clone_->GetBookmark() == bookmark) {
        return true;
    }
    try {
        clone_->GotoBookmark(bookmark);
    } catch (const EDBEngineError&) {
        throw;
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

// Top-level nodes stand for an item and not for a record, so there is nothing to go to and the
// result is false.
bool TDictionaryItem::GotoNode(QTreeWidgetItem* node) {
    if (!node || !node->parent()) {
        return false;
    }
    return MoveClone(NodeBookmark(node));
}

TBookmark TDictionaryItem::NodeBookmark(const QTreeWidgetItem* node) {
    return node ? node->data(0, TDictionaryMgr::BookmarkRole).value<TBookmark>() : TBookmark();
}

// All three tests are needed: a record whose text is empty still has a bookmark, and a child
// emptied by ClearBranch has lost its bookmark but keeps its text.
bool TDictionaryItem::IsPlaceholder(const QTreeWidgetItem* node) {
    return node && node->parent() && node->text(0).isEmpty() && NodeBookmark(node).IsNull();
}

// Builds the condition for the children of a node, after moving the clone to the node's record to
// read its key. With owner field OWNER and parent field ID the root gives "[OWNER]= null", and a
// node whose ID is 17 gives "[OWNER]=17", or "[OWNER]='17'" when both are text fields. Without
// both fields the root uses ownerFilter_.
QString TDictionaryItem::GetDictFilter(QTreeWidgetItem* node) {
    QString filter;
    TField* parentField = CloneField(parentFieldName_);
    TField* ownerField = CloneField(ownerFieldName_);
    // Runs once on either way out, after the text is finished, or after it was emptied by a
    // failure that is then passed on. Without a data set to hand over it is not called.
    const auto handler = [&] {
        if (OnSetDictFilter) {
            if (TDataSet* dataSet = EventDataSet()) {
                OnSetDictFilter(*dataSet, parentField, ownerField, node, filter);
            }
        }
    };
    try {
        if (clone_ && maxLevel_ != 0) {
            const bool isRoot = node && !node->parent();
            if (node && !isRoot) {
                const TBookmark bookmark = NodeBookmark(node);
                if (!bookmark.IsNull()) {
                    // A record that cannot be reached leaves the clone where it is.
                    MoveClone(bookmark);
                }
            }
            if (isRoot) {
                filter = ownerField && parentField
                             ? '[' + ownerFieldName_ + QStringLiteral("]= null")
                             : ownerFilter_.trimmed();
            } else if (node && ownerField && parentField) {
                const QString quote = QuoteFor(ownerField);
                filter =
                    '[' + ownerFieldName_ + "]=" + quote + FilterValueText(parentField) + quote;
            }
            // An owner field without a parent field gives no condition for the children of a
            // record: "[OWNER]=" alone is no expression, so the filter stays empty.
        }
    } catch (...) {
        filter.clear();
        handler();
        throw;
    }
    handler();
    return filter;
}

// The text comes from OnGetDisplayString if it is set, else from the display field, else from the
// source field. The handler has the last word: what it leaves empty stays empty and the fields are
// not tried.
QString TDictionaryItem::GetNodeText(const TBookmark& bookmark) {
    if (!RootNode() || !clone_ || bookmark.IsNull()) {
        return QString();
    }
    if (!MoveClone(bookmark)) {
        // Says why: the record is gone.
        clone_->GotoBookmark(bookmark);
    }
    TField* displayField = CloneField(displayFieldName_);
    if (OnGetDisplayString) {
        QString text;
        OnGetDisplayString(*clone_, displayField, text);
        return text;
    }
    if (displayField) {
        return displayField->DisplayText();
    }
    if (TField* sourceField = SourceField()) {
        return sourceField->DisplayText();
    }
    return QString();
}

// A child without text and bookmark, there so that the tree offers to expand the parent.
QTreeWidgetItem* TDictionaryItem::AddPlaceholder(QTreeWidgetItem* parent) {
    return new QTreeWidgetItem(parent);
}

// Brings the children of a node into line with the records under its filter, without rebuilding
// what can stay: children whose record is gone are deleted, records matching a kept child reuse
// it, the rest get new nodes. Kept children are filled in turn, new ones are not, so the recursion
// ends at nodes that did not exist before. Without a clone, node or manager nothing happens.
void TDictionaryItem::FillNode(QTreeWidgetItem* node) {
    if (!clone_ || !node || !mgr_) {
        return;
    }
    // With a maximum of 2 the root (0 + 1) and its records (1 + 1) are filled, while a node of
    // level 2 is left alone, as 3 > 2.
    if (maxLevel_ >= 0 && NodeLevel(node) + 1 > maxLevel_) {
        return;
    }
    // Deleting the current node makes the tree pick another and report it. Handling that at once
    // would move the clone and start further fills in the middle of the loops below, so it is held
    // back until this object is gone.
    TDictionaryMgr::TreeWork work(mgr_);
    TCloneDBDataSet* clone = clone_;
    QPointer<QTreeWidget> tree = node->treeWidget();
    const bool repaint = tree && tree->updatesEnabled();
    if (repaint) {
        tree->setUpdatesEnabled(false);
    }
    // Nested fills share the one clone, so each call puts back the filter text it found. Without
    // that the outer loop would go on under the condition of a child.
    const QString oldFilter = clone->Filter();
    TBookmark position;
    bool remembered = false;
    const auto restore = [&] {
        if (repaint && tree) {
            tree->setUpdatesEnabled(true);
        }
        clone->SetFilter(oldFilter);
        if (remembered && !position.IsNull()) {
            MoveClone(position);
        }
    };
    try {
        clone->SetFilter(GetDictFilter(node));
        // If switching the filter on fails, a childless node keeps this placeholder and can be
        // expanded again to retry. On success the loop below deletes it, because it has no
        // bookmark.
        if (node->childCount() == 0) {
            AddPlaceholder(node);
        }
        position = clone->GetBookmark();
        remembered = true;
        clone->SetFiltered(true);

        // The children that stay are those whose record is still there under the filter.
        QList<QTreeWidgetItem*> remaining;
        // The index moves on only past a child that stays: after a deletion the next child has
        // taken the same index.
        for (int i = 0; i < node->childCount();) {
            QTreeWidgetItem* child = node->child(i);
            const TBookmark bookmark = NodeBookmark(child);
            if (bookmark.IsNull() || !MoveClone(bookmark)) {
                mgr_->DeleteNode(child);
                continue;
            }
            // The text is read anew before the matching below, which goes by text; under its old
            // text the node of a renamed record would not be found.
            child->setText(0, GetNodeText(bookmark));
            remaining.append(child);
            ++i;
        }

        // Each record finds the first child of its text, or gets a node of its own.
        QList<QTreeWidgetItem*> ordered;
        for (clone->First(); !clone->Eof(); clone->Next()) {
            const TBookmark bookmark = clone->GetBookmark();
            // Tells MoveClone, called by GetNodeText, that the clone already stands on this
            // record. It holds for this one call and is cleared before the cursor moves on, and in
            // the failure path too.
            justRead_ = bookmark;
            const QString text = GetNodeText(bookmark);
            justRead_ = TBookmark();
            QTreeWidgetItem* found = nullptr;
            for (QTreeWidgetItem* child : remaining) {
                if (child->text(0) == text) {
                    found = child;
                    break;
                }
            }
            if (!found) {
                ordered.append(AddRecordNode(node, bookmark, text));
                continue;
            }
            ordered.append(found);
            // The match went by text, so the record may be another one than before; the node has
            // to point to the current one before its own children are filled from it.
            found->setData(0, TDictionaryMgr::BookmarkRole, QVariant::fromValue(bookmark));
            FillNode(found);
            // The nested fill ends with the filter switched off and the cursor elsewhere. Both
            // have to be right again before Next(), or the loop would run on through records that
            // do not belong to this node.
            if (!clone->Filtered()) {
                clone->SetFiltered(true);
            }
            if (!MoveClone(bookmark)) {
                clone->GotoBookmark(bookmark);
            }
        }
        clone->SetFiltered(false);
        KeepRecordOrder(node, ordered);
    } catch (...) {
        justRead_ = TBookmark();
        try {
            restore();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    restore();
}

// Moves children until they stand in the order of the records. New nodes were appended at the end:
// with children A, C, B and records A, B, C, A stays at 0, B is taken from index 2 to 1, and C is
// then already at 2. Nodes that stand right are not taken out.
void TDictionaryItem::KeepRecordOrder(QTreeWidgetItem* node,
                                      const QList<QTreeWidgetItem*>& ordered) {
    QTreeWidget* tree = node->treeWidget();
    int position = 0;
    for (QTreeWidgetItem* child : ordered) {
        const int index = node->indexOfChild(child);
        // A node two records of one text share keeps the first one's place.
        if (index < position) {
            continue;
        }
        if (index > position) {
            // Taking a node out forgets its expansion and moves the tree's current node: both
            // are put back, and the tree's handlers hear nothing of it.
            QList<QTreeWidgetItem*> expanded;
            QList<QTreeWidgetItem*> pending{child};
            while (!pending.isEmpty()) {
                QTreeWidgetItem* each = pending.takeLast();
                if (each->isExpanded()) {
                    expanded.append(each);
                }
                for (int i = 0; i < each->childCount(); ++i) {
                    pending.append(each->child(i));
                }
            }
            QTreeWidgetItem* current = tree ? tree->currentItem() : nullptr;
            const QSignalBlocker quiet(tree);
            node->insertChild(position, node->takeChild(index));
            for (QTreeWidgetItem* each : expanded) {
                each->setExpanded(true);
            }
            if (tree && current && tree->currentItem() != current) {
                tree->setCurrentItem(current);
            }
        }
        ++position;
    }
}

// Both text and bookmark are set before OnSetNodeImageIndex runs, so the handler can get at the
// record through the node. The handler replaces the item's image indexes here instead of adding to
// them.
QTreeWidgetItem* TDictionaryItem::AddRecordNode(QTreeWidgetItem* parent, const TBookmark& bookmark,
                                                const QString& text) {
    if (!mgr_ || !parent) {
        return nullptr;
    }
    auto* node = new QTreeWidgetItem(parent, QStringList{text});
    node->setData(0, TDictionaryMgr::BookmarkRole, QVariant::fromValue(bookmark));
    TDataSet* dataSet = EventDataSet();
    if (OnSetNodeImageIndex && dataSet) {
        OnSetNodeImageIndex(*dataSet, node);
    } else {
        TDictionaryMgr::SetNodeImages(node, nodeImageIndex_, nodeSelectedIndex_, nodeStateIndex_);
    }
    // Nodes on the deepest level allowed get no placeholder and so cannot be expanded.
    if (maxLevel_ < 0 || NodeLevel(node) + 1 <= maxLevel_) {
        AddPlaceholder(node);
    }
    mgr_->UpdateIcons(node);
    return node;
}

// For a top-level node this covers its direct children; for a record node, the node itself and the
// siblings after it. Deeper nodes are not visited. The item's indexes are set first, so that the
// handler's choice prevails.
void TDictionaryItem::ApplyNodeImages(QTreeWidgetItem* node) {
    if (!node) {
        return;
    }
    TDataSet* dataSet = EventDataSet();
    for (QTreeWidgetItem* each = node->parent() ? node : node->child(0); each;
         each = NextSibling(each)) {
        TDictionaryMgr::SetNodeImages(each, nodeImageIndex_, nodeSelectedIndex_, nodeStateIndex_);
        if (OnSetNodeImageIndex && dataSet) {
            OnSetNodeImageIndex(*dataSet, each);
        }
        if (mgr_) {
            mgr_->ShowIcon(each);
        }
    }
}

// The direct children stay, stripped of their bookmark, and what lies below them is deleted.
// Without a bookmark they no longer refer to a record of a clone about to go, and the next
// FillNode removes them. A null node is accepted, as callers pass RootNode() untested.
void TDictionaryItem::ClearBranch(QTreeWidgetItem* node) {
    if (!node) {
        return;
    }
    TDictionaryMgr::TreeWork work(mgr_);
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        child->setData(0, TDictionaryMgr::BookmarkRole, QVariant());
        if (child->childCount() > 0) {
            ClearBranch(child);
        }
        while (child->childCount() > 0) {
            QTreeWidgetItem* last = child->child(child->childCount() - 1);
            if (mgr_) {
                mgr_->DeleteNode(last);
            } else {
                delete last;
            }
        }
    }
}

// With connected field GROUP and a source field holding 5 the result is "[GROUP]=5"; a connected
// text or date field gets quotes. A top-level node, a placeholder or a missing field gives no
// condition, which ApplyConnectedFilter takes as filter off. The handler is called in these cases
// too, with null for a field that was not looked up or found.
QString TDictionaryItem::GetConnectedFilter(QTreeWidgetItem* node) {
    QString filter;
    TField* connectedField = nullptr;
    TField* sourceField = nullptr;
    if (node && node->parent() && !NodeBookmark(node).IsNull()) {
        // A record that is gone says so ("Запись не найдена") rather than filter by another.
        if (!MoveClone(NodeBookmark(node)) && clone_) {
            clone_->GotoBookmark(NodeBookmark(node));
        }
        if (connectedDataSet_ && !connectedFieldName_.isEmpty()) {
            connectedField = connectedDataSet_->FindField(connectedFieldName_);
        }
        sourceField = SourceField();
        if (connectedField && sourceField) {
            const QString quote = QuoteFor(connectedField);
            filter =
                '[' + connectedFieldName_ + "]=" + quote + FilterValueText(sourceField) + quote;
        }
    }
    if (OnSetConnectedFilter) {
        if (TDataSet* dataSet = EventDataSet()) {
            OnSetConnectedFilter(*dataSet, connectedField, sourceField, filter);
        }
    }
    return filter;
}

void TDictionaryItem::RebuildClone() {
    DiscardClone();
    if (!dataSet_) {
        return;
    }
    auto* clone = new TCloneDBDataSet(dataSet_, this);
    clone->SetName(dataSet_->Name());
    DeclareCloneFields(*clone);
    clone->SetFiltered(false);
    // A clone closed by its database (the connection closes or goes) is let go: it must not
    // outlive the database, and the data set's next opening builds a new one.
    QPointer<TCloneDBDataSet> watched = clone;
    clone->AfterClose = [this, watched](TDataSet&) { CloneClosed(watched); };
    try {
        clone->Open();
        clone->First();
    } catch (...) {
        // clone_ is set only after a successful opening, so a failure leaves the item without a
        // clone, and CloneClosed ignores the closing of one that is not yet clone_.
        delete clone;
        throw;
    }
    clone_ = clone;
    if (Loading()) {
        return;
    }
    if (QTreeWidgetItem* root = RootNode()) {
        FillNode(root);
        ApplyNodeImages(root);
    }
}

// Restricts the clone to the named fields and the four the item works with; with no names given
// nothing is declared. The fields are collected first and added afterwards, so that a calculated
// or looked-up one found midway leaves the clone with no declared field instead of a part of them.
// A field named twice is added once.
void TDictionaryItem::DeclareCloneFields(TCloneDBDataSet& clone) const {
    if (cloneFieldNames_.trimmed().isEmpty()) {
        return;
    }
    QList<const TField*> fields;
    const QStringList names =
        QStringList{parentFieldName_, ownerFieldName_, displayFieldName_, sourceFieldName_} +
        SplitFieldNames(cloneFieldNames_);
    for (const QString& name : names) {
        // A missing field is none to the item all the same.
        const TField* from = name.isEmpty() ? nullptr : dataSet_->FindField(name);
        if (!from || fields.contains(from)) {
            continue;
        }
        if (from->FieldKind() != TFieldKind::fkData) {
            return;  // calculated and looked-up fields need the whole record: every field
        }
        fields.append(from);
    }
    for (const TField* from : fields) {
        TField* field = clone.AddField(from->FieldName(), from->DataType(), from->Size());
        // What the texts of the nodes and filters are made of.
        field->SetDisplayLabel(from->DisplayLabel());
        field->SetDisplayFormat(from->DisplayFormat());
        field->SetCurrency(from->Currency());
        field->OnGetText = from->OnGetText;
    }
}

// Runs inside the clone's own AfterClose, so the clone cannot be deleted here and is left to the
// event loop. Until then it is no longer clone_ and no longer tied to the database, which may go
// first.
void TDictionaryItem::CloneClosed(TCloneDBDataSet* clone) {
    if (!clone || clone != clone_ || discardingClone_) {
        return;
    }
    clone_ = nullptr;
    clone->SetDatabase(nullptr);
    clone->deleteLater();
}

// clone_ is cleared before the deletion, so code running during it finds no clone, and the flag
// keeps CloneClosed from scheduling a second deletion when the dying clone closes.
void TDictionaryItem::DiscardClone() {
    if (!clone_) {
        return;
    }
    TCloneDBDataSet* clone = clone_;
    clone_ = nullptr;
    discardingClone_ = true;
    delete clone;
    discardingClone_ = false;
}

// ---------------------------------------------------------------- TDictionaryMgr

TDictionaryMgr::TDictionaryMgr(QObject* owner) : QObject(owner) {}

// The tree's signals are cut first: deleting the items deletes nodes, and the selection changes
// this causes must not reach a manager that is going.
TDictionaryMgr::~TDictionaryMgr() {
    ReleaseTree();
    disconnect(treeDestroyed_);
    // Last first; each item takes itself off the list.
    while (!items_.isEmpty()) {
        TDictionaryItem* item = items_.last();
        delete item;
        // Repeats the removal so that the loop ends even if the item did not take itself off the
        // list.
        items_.removeAll(item);
    }
}

void TDictionaryMgr::SetNodeImages(QTreeWidgetItem* node, int image, int selected, int state) {
    if (!node) {
        return;
    }
    node->setData(0, ImageIndexRole, image);
    node->setData(0, SelectedIndexRole, selected);
    node->setData(0, StateIndexRole, state);
}

int TDictionaryMgr::NodeImageIndex(const QTreeWidgetItem* node) {
    return StoredIndex(node, ImageIndexRole);
}

int TDictionaryMgr::NodeSelectedIndex(const QTreeWidgetItem* node) {
    return StoredIndex(node, SelectedIndexRole);
}

int TDictionaryMgr::NodeStateIndex(const QTreeWidgetItem* node) {
    return StoredIndex(node, StateIndexRole);
}

// selectedNode_ belongs to the former tree and is dropped with it. During loading only the tree
// and its destruction are noted; Loaded connects the signals.
void TDictionaryMgr::SetMgrOwner(QTreeWidget* tree) {
    if (tree == tree_) {
        return;
    }
    ReleaseTree();
    disconnect(treeDestroyed_);
    selectedNode_ = nullptr;
    tree_ = tree;
    if (!tree) {
        return;
    }
    treeDestroyed_ = connect(tree, &QObject::destroyed, this, [this] {
        // The nodes went with it.
        ReleaseTree();
        selectedNode_ = nullptr;
    });
    if (!loading_) {
        TakeOverTree();
        SyncItems();
        UpdateIcons();
    }
}

// Releasing first keeps a repeated call from connecting the signals twice, which would handle each
// selection twice.
void TDictionaryMgr::TakeOverTree() {
    ReleaseTree();
    if (!tree_) {
        return;
    }
    treeConnections_.append(
        connect(tree_, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* current, QTreeWidgetItem*) { SelectionChanged(current); }));
    treeConnections_.append(
        connect(tree_, &QTreeWidget::itemExpanded, this, &TDictionaryMgr::NodeExpanded));
}

void TDictionaryMgr::ReleaseTree() {
    for (const QMetaObject::Connection& connection : treeConnections_) {
        disconnect(connection);
    }
    treeConnections_.clear();
}

void TDictionaryMgr::SetDataSource(TDataSource* source) {
    if (dataSource_ && dataSource_ != source) {
        dataSource_->SetDataSet(restoreDataSet_);
    }
    dataSource_ = source;
    if (!loading_) {
        ApplyConnectedFilter();
    }
    restoreDataSet_ = source ? source->DataSet() : nullptr;
}

TDictionaryItem* TDictionaryMgr::Items(int index) const {
    if (index < 0 || index >= Count()) {
        throw ErDictionaryError(
            QStringLiteral("Индекс (%1) вышел за границы (%2).").arg(index).arg(Count()));
    }
    return items_.at(index);
}

void TDictionaryMgr::SetImages(const ImageList* images) {
    images_ = images;
    // The number is part of what ShowIcon remembers for a node. Without it a new image list would
    // leave the old icons wherever the indexes stayed the same.
    ++imagesGeneration_;
    UpdateIcons();
}

bool TDictionaryMgr::IsItemRoot(QTreeWidgetItem* node) const {
    if (!node || node->parent()) {
        return false;
    }
    for (TDictionaryItem* item : items_) {
        if (item->RootNode() == node) {
            return true;
        }
    }
    return false;
}

// A record node takes its item's index before the tree's handler runs, while an item's root keeps
// the index stored on it. The value is read back from the node, since the handler may have stored
// another.
int TDictionaryMgr::ImageIndexOf(QTreeWidgetItem* node) {
    if (!node) {
        return -1;
    }
    if (TDictionaryItem* item = ItemOfNode(node); item && !IsItemRoot(node)) {
        node->setData(0, ImageIndexRole, item->NodeImageIndex());
    }
    if (TreeOnGetImageIndex) {
        TreeOnGetImageIndex(node);
    }
    return NodeImageIndex(node);
}

// The index comes from the active item, not from the item the node belongs to, so it can change
// for the whole tree when another item becomes active.
int TDictionaryMgr::SelectedIndexOf(QTreeWidgetItem* node) {
    if (!node) {
        return -1;
    }
    if (ItemOfNode(node) && !IsItemRoot(node) && activeItem_) {
        node->setData(0, SelectedIndexRole, activeItem_->NodeSelectedIndex());
    }
    if (TreeOnGetSelectedIndex) {
        TreeOnGetSelectedIndex(node);
    }
    return NodeSelectedIndex(node);
}

void TDictionaryMgr::ShowIcon(QTreeWidgetItem* node) {
    if (loading_ || !tree_ || node->treeWidget() != tree_) {
        return;
    }
    const int image = ImageIndexOf(node);
    const int selected = SelectedIndexOf(node);
    // Remembers what the icon was made from. UpdateIcons runs over the whole tree at each change
    // of the active item, and comparing here spares setting unchanged icons, which would make the
    // tree report changes and repaint.
    const QVariantList shown{image, selected, imagesGeneration_};
    if (node->data(0, ShownIconRole).toList() == shown) {
        return;
    }
    QIcon icon;
    if (images_) {
        const QPixmap normal = images_->pixmap(image);
        if (!normal.isNull()) {
            icon.addPixmap(normal, QIcon::Normal);
        }
        const QPixmap chosen = images_->pixmap(selected);
        if (!chosen.isNull()) {
            icon.addPixmap(chosen, QIcon::Selected);
        }
    }
    node->setIcon(0, icon);
    node->setData(0, ShownIconRole, shown);
}

void TDictionaryMgr::UpdateIcons(QTreeWidgetItem* node) {
    if (loading_ || !tree_) {
        return;
    }
    if (!node) {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            UpdateIcons(tree_->topLevelItem(i));
        }
        return;
    }
    ShowIcon(node);
    for (int i = 0; i < node->childCount(); ++i) {
        UpdateIcons(node->child(i));
    }
}

// The items are filled before the tree's signals are connected, so the filling sets off no
// selection handling. The list is copied because handlers run by EndLoading might change it. At
// the end the first item's root is selected; if it is current already the tree would send no
// signal, so SelectionChanged is called directly.
void TDictionaryMgr::Loaded() {
    if (!loading_) {
        return;
    }
    loading_ = false;
    for (TDictionaryItem* item : QList<TDictionaryItem*>(items_)) {
        item->EndLoading();
    }
    TakeOverTree();
    UpdateIcons();
    if (!tree_ || items_.isEmpty()) {
        return;
    }
    if (QTreeWidgetItem* root = items_.first()->RootNode()) {
        if (tree_->currentItem() == root) {
            SelectionChanged(root);
        } else {
            tree_->setCurrentItem(root);
        }
    }
}

TDictionaryItem* TDictionaryMgr::ItemOfNode(QTreeWidgetItem* node) const {
    if (!node) {
        return nullptr;
    }
    QTreeWidgetItem* top = node;
    while (top->parent()) {
        top = top->parent();
    }
    for (TDictionaryItem* item : items_) {
        if (item->RootNode() == top) {
            return item;
        }
    }
    return nullptr;
}

// Chooses the data set to show: the active item's connected one, or its root data set when the
// item's root is selected and there is one. A root data set is shown without touching its filter;
// the connected one gets the condition of the selected node. Without an active item the data
// source is left with no data set. Controls are enabled again on failure too.
void TDictionaryMgr::ApplyConnectedFilter() {
    TDataSet* target = nullptr;
    if (activeItem_) {
        target = activeItem_->ConnectedDataSet();
        if (selectedNode_ && selectedNode_ == activeItem_->RootNode() &&
            activeItem_->RootDataSet()) {
            target = activeItem_->RootDataSet();
        }
    }
    if (target) {
        target->DisableControls();
        try {
            if (target != activeItem_->RootDataSet()) {
                if (dataSource_) {
                    dataSource_->SetDataSet(target);
                }
                const QString filter = activeItem_->GetConnectedFilter(selectedNode_);
                // One re-read: the text is set while the filter is off.
                if (filter.isEmpty()) {
                    target->SetFiltered(false);
                    target->SetFilter(filter);
                } else {
                    target->SetFilter(filter);
                    target->SetFiltered(true);
                }
            }
        } catch (...) {
            target->EnableControls();
            throw;
        }
        target->EnableControls();
    }
    if (dataSource_ && dataSource_->DataSet() != target) {
        dataSource_->SetDataSet(target);
    }
}

// Runs at each handled selection change, also between two nodes of one item. When the old and new
// data sets are the same, its controls are disabled twice, here and in ApplyConnectedFilter, so
// both paths have to enable them once each. After a failure the new item stays active, but
// AfterItemChange is not called.
void TDictionaryMgr::SetActiveItem(TDictionaryItem* item) {
    if (BeforeItemChange) {
        BeforeItemChange(item);
    }
    // The previous branch's filter goes; the grid shows one update for both changes.
    QPointer<TDataSet> previous = activeItem_ ? activeItem_->ConnectedDataSet() : nullptr;
    if (previous) {
        previous->DisableControls();
    }
    try {
        if (previous) {
            previous->SetFiltered(false);
            previous->SetFilter(QString());
        }
        activeItem_ = item;
        ApplyConnectedFilter();
    } catch (...) {
        if (previous) {
            previous->EnableControls();
        }
        UpdateIcons();
        throw;
    }
    if (previous) {
        previous->EnableControls();
    }
    // SelectedIndexOf depends on the active item, so the icons of the whole tree are looked at
    // again.
    UpdateIcons();
    if (AfterItemChange) {
        AfterItemChange(item);
    }
}

void TDictionaryMgr::SelectionChanged(QTreeWidgetItem* node) {
    if (treeWork_ > 0) {
        // The selected node was deleted by a fill: handled when the fill is over.
        if (!selectionPending_) {
            selectionPending_ = true;
            QTimer::singleShot(0, this, &TDictionaryMgr::HandlePendingSelection);
        }
        return;
    }
    if (TDictionaryItem* item = ItemOfNode(node)) {
        // Set before SetActiveItem, because ApplyConnectedFilter builds the condition from
        // selectedNode_.
        selectedNode_ = node;
        if (node->isExpanded() && FirstChildIsPlaceholder(node)) {
            item->FillNode(node);
        }
        SetActiveItem(item);
    } else {
        SetActiveItem(nullptr);
        selectedNode_ = nullptr;
    }
    if (TreeOnChange) {
        TreeOnChange(node);
    }
}

// Asks the tree for its current node, as the one reported during the fill may be deleted by now.
// If the selection came back to the node already handled there is nothing to do; a deleted one is
// no match, since DeleteNode clears selectedNode_.
void TDictionaryMgr::HandlePendingSelection() {
    if (!selectionPending_) {
        return;
    }
    selectionPending_ = false;
    if (!tree_ || treeConnections_.isEmpty()) {
        return;
    }
    QTreeWidgetItem* current = tree_->currentItem();
    if (current && current == selectedNode_) {
        return;
    }
    SelectionChanged(current);
}

void TDictionaryMgr::NodeExpanded(QTreeWidgetItem* node) {
    if (TDictionaryItem* item = ItemOfNode(node); item && FirstChildIsPlaceholder(node)) {
        item->FillNode(node);
    }
    // The tree reports an expansion after it has happened, so a refusal means collapsing the node
    // again. The children are filled by then and stay for the next time.
    bool allow = true;
    if (TreeOnExpanding) {
        TreeOnExpanding(node, allow);
    }
    if (!allow) {
        // The tree's own handler refused the expansion.
        node->setExpanded(false);
    }
}

// Deletes from the leaves up, so TreeOnDeletion hears of the children before their parent. The
// bookmark and selectedNode_ are cleared before the handler runs, and the node goes even if the
// handler throws; an exception from a child's handler, however, leaves the parent in place.
void TDictionaryMgr::DeleteNode(QTreeWidgetItem* node) {
    TreeWork work(this);
    while (node->childCount() > 0) {
        DeleteNode(node->child(node->childCount() - 1));
    }
    node->setData(0, BookmarkRole, QVariant());
    if (node == selectedNode_) {
        selectedNode_ = nullptr;
    }
    try {
        if (TreeOnDeletion) {
            TreeOnDeletion(node);
        }
    } catch (...) {
        delete node;
        throw;
    }
    delete node;
}

void TDictionaryMgr::AddItem(TDictionaryItem* item) {
    if (item && !items_.contains(item)) {
        items_.append(item);
    }
}

// The selected node lies in the active item's branch, so both are forgotten together.
void TDictionaryMgr::RemoveItem(TDictionaryItem* item) {
    items_.removeAll(item);
    if (activeItem_ == item) {
        activeItem_ = nullptr;
        selectedNode_ = nullptr;
    }
}

// Matches the items to the top-level nodes: with fewer items than nodes, nodes without an item get
// one; with more, surplus items that name no node are deleted. New items are called after the
// class without its "T" plus the first free number: if DictionaryItem1 is taken, DictionaryItem2.
void TDictionaryMgr::SyncItems() {
    if (!tree_) {
        return;
    }
    const int nodes = tree_->topLevelItemCount();
    QObject* form = parent();
    const auto taken = [&](const QString& name) {
        const QList<QObject*> others =
            form ? form->children() : QList<QObject*>(items_.begin(), items_.end());
        for (const QObject* other : others) {
            if (other->objectName() == name) {
                return true;
            }
        }
        return false;
    };
    if (Count() < nodes) {
        const QString base = QString::fromLatin1(TDictionaryItem::staticMetaObject.className())
                                 .mid(1);  // without the leading "T"
        for (int i = 0; i < nodes; ++i) {
            QTreeWidgetItem* node = tree_->topLevelItem(i);
            if (IsItemRoot(node)) {
                continue;
            }
            int number = 1;
            while (taken(base + QString::number(number))) {
                ++number;
            }
            auto* item = new TDictionaryItem(form);
            item->setObjectName(base + QString::number(number));
            // The manager comes before the name: it ends the item's loading, and SetNodeName then
            // finds the node in the tree and fills it. Without a manager the name would merely be
            // stored.
            item->SetMgr(this);
            item->SetNodeName(node->text(0));
        }
    }
    const auto named = [&](const QString& name) {
        for (int i = 0; i < nodes; ++i) {
            if (tree_->topLevelItem(i)->text(0) == name) {
                return true;
            }
        }
        return false;
    };
    // Goes backwards because a deleted item takes itself off items_, which would shift the ones
    // still to be visited. It stops once the counts agree: with three items and two nodes, one
    // item at most is deleted.
    for (int i = Count() - 1; i >= 0 && Count() > nodes; --i) {
        TDictionaryItem* item = items_.at(i);
        if (item->NodeName().isEmpty() || !named(item->NodeName())) {
            delete item;
        }
    }
}
