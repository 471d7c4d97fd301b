#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

class ImageList;
class TCloneDBDataSet;
class TDictionaryMgr;

// The dictionary tree's own failures (a property out of range, an item index past the end).
VESK_DECLARE_EXCEPTION(ErDictionaryError, Exception)

// One branch of a dictionary tree: the records of a data set shown as the children of one
// top-level node (its root), loaded lazily one level at a time through a second cursor of its
// own (the clone), and the filter the selected record puts on a connected data set.
//
// A record node carries a bookmark of the clone; a placeholder (a child with empty text and no
// bookmark) marks a node whose children are not read yet, so that the tree shows it can open.
//
// The item is "loading" from construction until its manager's Loaded (or until it joins a
// manager that finished loading): setters then only store (NodeName too, as the tree may not
// have its nodes yet; DataSet takes over the data set's open handlers but neither opens it nor
// builds the clone). Loading's end builds the clone of an open data set and fills the root; a
// closed data set is left closed, and its opening builds the clone.
//
// DataSet: the item's after-open and before-open handlers replace the data set's own, which
// run first (also while loading). Several items may take one data set; each gives back what
// it replaced when it leaves, in any order.
//
// The DataSet argument of every event is the clone (the item's data set while there is no
// clone; an event is not called when there is neither).
class TDictionaryItem : public QObject {
    Q_OBJECT
public:
    // The child filter of a node (Filter may be replaced).
    using TSetDictFilterEvent =
        std::function<void(TDataSet& DataSet, TField* ParentField, TField* OwnerField,
                           QTreeWidgetItem* Node, QString& Filter)>;
    // The text of the record node the clone stands on.
    using TGetDisplayStringEvent =
        std::function<void(TDataSet& DataSet, TField* DisplayField, QString& Text)>;
    // The connected data set's filter for the record the clone stands on (empty for a root).
    using TSetConnectedFilterEvent = std::function<void(TDataSet& DataSet, TField* ConnectedField,
                                                        TField* SourceField, QString& Filter)>;
    // The images of a new record node (the clone stands on its record).
    using TSetImageIndexEvent = std::function<void(TDataSet& DataSet, QTreeWidgetItem* Node)>;

    // `owner` is the form; the item is not yet part of a manager.
    explicit TDictionaryItem(QObject* owner = nullptr);
    ~TDictionaryItem() override;

    TDictionaryMgr* Mgr() const { return mgr_; }
    // Leaves the old manager, joins the new one (appended to its items).
    void SetMgr(TDictionaryMgr* mgr);

    QString NodeName() const { return nodeName_; }
    void SetNodeName(const QString& name);
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // The private cursor over DataSet; null while there is none.
    TCloneDBDataSet* Clone() const { return clone_; }

    QString ParentFieldName() const { return parentFieldName_; }
    void SetParentFieldName(const QString& name) { parentFieldName_ = name; }
    QString OwnerFieldName() const { return ownerFieldName_; }
    void SetOwnerFieldName(const QString& name) { ownerFieldName_ = name; }
    QString OwnerFilter() const { return ownerFilter_; }
    void SetOwnerFilter(const QString& filter) { ownerFilter_ = filter; }
    QString DisplayFieldName() const { return displayFieldName_; }
    void SetDisplayFieldName(const QString& name) { displayFieldName_ = name; }
    QString SourceFieldName() const { return sourceFieldName_; }
    void SetSourceFieldName(const QString& name) { sourceFieldName_ = name; }
    QString ConnectedFieldName() const { return connectedFieldName_; }
    void SetConnectedFieldName(const QString& name) { connectedFieldName_ = name; }
    // The fields the clone reads besides the item's parent, owner, display and source fields
    // and the data set's order: every other field the item's handlers and filter texts name
    // (';'-separated, data fields of the data set). Empty: the clone reads every field. A table
    // with computed columns (the chart of accounts with its balances) reads many times faster
    // with only the fields the tree needs. Takes effect when the clone is built.
    QString CloneFieldNames() const { return cloneFieldNames_; }
    void SetCloneFieldNames(const QString& names) { cloneFieldNames_ = names; }

    // Depth of record levels under the root: -1 unlimited, 0 none. Raises ErDictionaryError
    // "Диапазон значений свойства MaxLevel -1..32767." outside -1..32767 (value unchanged).
    int MaxLevel() const { return maxLevel_; }
    void SetMaxLevel(int value);

    TDataSet* RootDataSet() const { return rootDataSet_; }
    void SetRootDataSet(TDataSet* dataSet);
    TDataSet* ConnectedDataSet() const { return connectedDataSet_; }
    void SetConnectedDataSet(TDataSet* dataSet);

    int NodeImageIndex() const { return nodeImageIndex_; }
    void SetNodeImageIndex(int index) { nodeImageIndex_ = index; }
    int NodeSelectedIndex() const { return nodeSelectedIndex_; }
    void SetNodeSelectedIndex(int index) { nodeSelectedIndex_ = index; }
    int NodeStateIndex() const { return nodeStateIndex_; }
    void SetNodeStateIndex(int index) { nodeStateIndex_ = index; }

    TSetDictFilterEvent OnSetDictFilter;
    TGetDisplayStringEvent OnGetDisplayString;
    TSetConnectedFilterEvent OnSetConnectedFilter;
    TSetImageIndexEvent OnSetNodeImageIndex;

    // The top-level node whose text is NodeName exactly (the first); null without a tree.
    QTreeWidgetItem* RootNode() const;
    // Re-reads the records (a table's clone re-reads, any other is rebuilt) and fills the root
    // anew, keeping the nodes that remain, their order and their expansion.
    void Refresh();
    // The clone's field named SourceFieldName (null when missing): the value that identifies
    // the record of the node the clone stands on.
    TField* SourceField() const;
    // Moves the clone to the node's record; false for a root, a placeholder or a record that is
    // gone.
    bool GotoNode(QTreeWidgetItem* node);

    // The bookmark a node carries (null for roots and placeholders).
    static TBookmark NodeBookmark(const QTreeWidgetItem* node);
    static bool IsPlaceholder(const QTreeWidgetItem* node);

    // The branch operations (public for the manager and for tests).
    QString GetDictFilter(QTreeWidgetItem* node);
    QString GetNodeText(const TBookmark& bookmark);
    void FillNode(QTreeWidgetItem* node);
    QTreeWidgetItem* AddRecordNode(QTreeWidgetItem* parent, const TBookmark& bookmark,
                                   const QString& text);
    void ApplyNodeImages(QTreeWidgetItem* node);
    // Puts the children of `node` in the order of `ordered` (the records' order), so that a
    // record added or renumbered since the last fill takes its place among the others.
    void KeepRecordOrder(QTreeWidgetItem* node, const QList<QTreeWidgetItem*>& ordered);
    void ClearBranch(QTreeWidgetItem* node);
    QString GetConnectedFilter(QTreeWidgetItem* node);
    void RebuildClone();

private:
    friend class TDictionaryMgr;

    bool Loading() const;
    // Loading is over (the manager's Loaded, or joining a manager that finished loading):
    // builds the clone of an open data set and fills the root.
    void EndLoading();
    void DiscardClone();
    void RestoreConnectedDataSet();
    void DataSetAfterOpen();
    void DataSetBeforeOpen();
    void DataSetDestroyed();
    void CloneClosed(TCloneDBDataSet* clone);
    // The data set the events get: the clone, else the data set; null when there is neither.
    TDataSet* EventDataSet() const;
    TField* CloneField(const QString& name) const;
    // Moves the clone to the record; false when it cannot be reached (gone, or outside the
    // clone's filter). Server failures pass on.
    bool MoveClone(const TBookmark& bookmark);
    QTreeWidgetItem* AddPlaceholder(QTreeWidgetItem* parent);
    // Declares on a new clone the fields it is to read (CloneFieldNames).
    void DeclareCloneFields(TCloneDBDataSet& clone) const;

    QPointer<TDictionaryMgr> mgr_;
    bool loading_ = true;
    QString savedFilter_;
    bool savedFiltered_ = false;
    std::function<void(TDataSet&, bool&)> savedOnFilterRecord_;
    // The data set's openings, watched beside its own handlers and other items' (both account
    // branches show the chart of accounts).
    TObservation beforeOpen_;
    TObservation afterOpen_;
    QString nodeName_;
    QPointer<TDataSet> dataSet_;
    QMetaObject::Connection dataSetDestroyed_;
    TCloneDBDataSet* clone_ = nullptr;
    bool discardingClone_ = false;
    TBookmark justRead_;  // the record FillNode has just read from the clone
    QString parentFieldName_;
    QString ownerFieldName_;
    QString ownerFilter_;
    QString displayFieldName_;
    QString sourceFieldName_;
    int maxLevel_ = 0;
    QPointer<TDataSet> rootDataSet_;
    QPointer<TDataSet> connectedDataSet_;
    QMetaObject::Connection connectedDestroyed_;
    QString connectedFieldName_;
    QString cloneFieldNames_;
    int nodeImageIndex_ = 0;
    int nodeSelectedIndex_ = 0;
    int nodeStateIndex_ = -1;
};

// Watches one tree: each top-level node is the root of one item; selecting a node makes its
// item the active one, filters the item's connected data set by the selected record and points
// the data source (usually a grid's) at it.
//
// The manager and the items it is given are "loading" from construction until Loaded(), which
// the form calls once every property is set (as a form description is read): the manager then
// takes over the tree's notifications and selects the root of item 0.
//
// The tree's own handlers are kept here and run after the manager's handling of each notice:
// selection changed (currentItemChanged), expanding (itemExpanded: the node is filled first;
// the tree's handler may refuse, and the node closes again), deletion (nodes are deleted only
// by the items, which clear a node's data before the handler hears of it), and the image
// handlers (called whenever an icon is shown, they may change the node's stored indexes). A
// selection that moves while a branch is being filled (its node was removed) is handled once
// the event loop runs, so that the fill's cursor is not moved under it.
// The tree shows each node's icon from Images() by the node's image index, and its selected
// image when selected; the manager's image rules decide both (ImageIndexOf, SelectedIndexOf).
class TDictionaryMgr : public QObject {
    Q_OBJECT
public:
    using TDictItemChangeEvent = std::function<void(TDictionaryItem* Item)>;

    // What a node keeps in its data (column 0): a record node's bookmark (TBookmark; none on
    // roots and placeholders), and its image, selected image and state image indexes (int; -1
    // or unset: none). Top-level nodes keep the images the form gives them (SetNodeImages);
    // record nodes get their item's. The tree shows the icon from Images() by the image index,
    // with the picture at the selected index for the selected state (QIcon::Selected).
    static constexpr int BookmarkRole = Qt::UserRole + 1;
    static constexpr int ImageIndexRole = Qt::UserRole + 2;
    static constexpr int SelectedIndexRole = Qt::UserRole + 3;
    static constexpr int StateIndexRole = Qt::UserRole + 4;
    // The icon last shown (internal: a node's icon is made again only when it changes).
    static constexpr int ShownIconRole = Qt::UserRole + 5;
    // Sets a node's three image indexes (call UpdateIcons after changing a node of a loaded
    // manager's tree from outside).
    static void SetNodeImages(QTreeWidgetItem* node, int image, int selected, int state = -1);
    static int NodeImageIndex(const QTreeWidgetItem* node);
    static int NodeSelectedIndex(const QTreeWidgetItem* node);
    static int NodeStateIndex(const QTreeWidgetItem* node);

    explicit TDictionaryMgr(QObject* owner = nullptr);
    ~TDictionaryMgr() override;

    QTreeWidget* MgrOwner() const { return tree_; }
    void SetMgrOwner(QTreeWidget* tree);
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    // What the data source showed when it was given.
    TDataSet* RestoreDataSet() const { return restoreDataSet_; }

    // Raises ErDictionaryError "Индекс (%d) вышел за границы (%d)." past the end.
    TDictionaryItem* Items(int index) const;
    int Count() const { return int(items_.size()); }
    TDictionaryItem* ActiveItem() const { return activeItem_; }
    // The selected node while it belongs to an item, else null.
    QTreeWidgetItem* SelectedNode() const { return selectedNode_; }

    TDictItemChangeEvent BeforeItemChange;
    TDictItemChangeEvent AfterItemChange;

    // The tree's own handlers, run last.
    std::function<void(QTreeWidgetItem* Node)> TreeOnChange;
    std::function<void(QTreeWidgetItem* Node)> TreeOnDeletion;
    std::function<void(QTreeWidgetItem* Node, bool& AllowExpansion)> TreeOnExpanding;
    std::function<void(QTreeWidgetItem* Node)> TreeOnGetImageIndex;
    std::function<void(QTreeWidgetItem* Node)> TreeOnGetSelectedIndex;

    // The pictures of the nodes; not owned.
    const ImageList* Images() const { return images_; }
    void SetImages(const ImageList* images);
    // The image and selected image the tree shows for a node, after the manager's rules and
    // the tree's own handlers.
    int ImageIndexOf(QTreeWidgetItem* node);
    int SelectedIndexOf(QTreeWidgetItem* node);
    // Shows the icons of the node and its branch (of every node when null) by the rules above;
    // nothing while loading.
    void UpdateIcons(QTreeWidgetItem* node = nullptr);

    bool IsLoading() const { return loading_; }
    void Loaded();

    TDictionaryItem* ItemOfNode(QTreeWidgetItem* node) const;
    void ApplyConnectedFilter();
    void SetActiveItem(TDictionaryItem* item);
    // Makes an item for each top-level node that has none and frees the items of nodes that are
    // gone, while there are more items than nodes.
    void SyncItems();

private:
    friend class TDictionaryItem;
    // Node deletions and fills under way: a selection that moves meanwhile (its node was
    // removed) is handled once the event loop is reached, not in the middle of the fill.
    class TreeWork;

    void AddItem(TDictionaryItem* item);
    void RemoveItem(TDictionaryItem* item);
    void TakeOverTree();
    void ReleaseTree();
    void SelectionChanged(QTreeWidgetItem* node);
    void NodeExpanded(QTreeWidgetItem* node);
    void HandlePendingSelection();
    bool IsItemRoot(QTreeWidgetItem* node) const;
    // Deletes a node with its branch, telling the tree's own deletion handler of each node.
    void DeleteNode(QTreeWidgetItem* node);
    void ShowIcon(QTreeWidgetItem* node);

    QPointer<TDataSet> restoreDataSet_;
    QPointer<QTreeWidget> tree_;
    QMetaObject::Connection treeDestroyed_;
    TDictionaryItem* activeItem_ = nullptr;
    QList<TDictionaryItem*> items_;
    QPointer<TDataSource> dataSource_;
    QTreeWidgetItem* selectedNode_ = nullptr;
    const ImageList* images_ = nullptr;
    int imagesGeneration_ = 0;
    bool loading_ = true;
    int treeWork_ = 0;
    bool selectionPending_ = false;
    QList<QMetaObject::Connection> treeConnections_;
};
