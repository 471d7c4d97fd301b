// The dictionary tree on a real ledger and a real tree control: a table of records that own
// each other (NODES: ID, OWNER_ID, CODE, OWNER_CODE, NAME) shown as branches under top-level
// nodes, filled lazily one level at a time, refreshed keeping what stays, and the filter the
// selected record puts on a connected data set shown through a data source.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "framework/db/DictionaryTree.h"
#include "platform/data/CloneDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/resources/ImageList.h"
#include "tests/support/DemoData.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"

using namespace TestData;

namespace {

// Texts of the three top-level nodes init() makes, in that order. An item is tied to its root by
// this text, through SetNodeName.
const QString kTree = QStringLiteral("Дерево");
const QString kSecond = QStringLiteral("Второе");
// build() and newItem() are not given this name, so selecting this node means leaving every item's
// branch. In syncItems() it does receive an item.
const QString kOutside = QStringLiteral("Прочее");

// The node's branch as text: "Дерево(Активы(_),Пассивы)"; "_" is a placeholder.
QString Dump(const QTreeWidgetItem* node) {
    // A placeholder is written as "_" whatever its own text is, so a node waiting to be read looks
    // different from a record with an empty name.
    QString text = TDictionaryItem::IsPlaceholder(node) ? QStringLiteral("_") : node->text(0);
    // A node without children is written bare. "Пассивы" is therefore a leaf, or a node already
    // read and found empty, while "Пассивы(_)" has not been read yet.
    if (node->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i) {
            children.append(Dump(node->child(i)));
        }
        text += '(' + children.join(',') + ')';
    }
    return text;
}

// Searches the node itself first and then its children depth first, so with equal texts the
// uppermost, leftmost path wins. The same record can stand under two roots; pass the root whose
// branch is meant. The text compared is the one displayed, after any display handler.
QTreeWidgetItem* FindIn(QTreeWidgetItem* node, const QString& text) {
    if (node->text(0) == text) {
        return node;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QTreeWidgetItem* found = FindIn(node->child(i), text)) {
            return found;
        }
    }
    return nullptr;
}

// The first key value of the node's bookmark, here the ID. The answer -1 stands for a node without
// a bookmark (a root, a placeholder, a node whose record was let go) and cannot clash with a
// record, as the test IDs start at 1.
int KeyOf(const QTreeWidgetItem* node) {
    const TBookmark bookmark = TDictionaryItem::NodeBookmark(node);
    return bookmark.IsNull() ? -1 : bookmark.Key().value(0).toInt();
}

// One pixel in the middle is enough to tell the pictures apart, because images() fills each of
// them with a single colour.
QColor ColorAt(const QIcon& icon, QIcon::Mode mode) {
    return icon.pixmap(QSize(16, 16), mode).toImage().pixelColor(8, 8);
}

}  // namespace

class TestDictionaryTree : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Outlives the data sets opened on it, except in destructionOrder(), which takes it away early
    // on purpose.
    std::unique_ptr<Database> db_;
    std::unique_ptr<QTreeWidget> tree_;
    std::unique_ptr<TTable> nodes_;      // the branch's records
    std::unique_ptr<TTable> connected_;  // filtered by the selected record
    std::unique_ptr<TTable> other_;      // another data set
    // The manager switches this source between data sets. Tests read source_->DataSet() to learn
    // what a grid would show.
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<QObject> form_;  // owns the manager and the items
    // Plain pointers to objects form_ owns. They do not become null by themselves, so a test that
    // deletes the manager or an item watches it through a QPointer or stops using the member.
    TDictionaryMgr* mgr_ = nullptr;
    TDictionaryItem* item_ = nullptr;

    // The name matters beyond lookup: it heads the error text "Nodes: Запись не найдена" and is
    // what itemChangeEventsInOrder() logs. The NODES table must exist already, because the data
    // set is opened here.
    std::unique_ptr<TTable> table(const QString& name) {
        auto t = std::make_unique<TTable>();
        t->SetName(name);
        t->SetDatabase(db_.get());
        t->SetTableName(QStringLiteral("NODES"));
        t->Open();
        return t;
    }

    // Looks at top-level nodes alone, so a record deeper down with the same text is not taken for
    // a root. Gives null if there is none.
    QTreeWidgetItem* top(const QString& text) const {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            if (tree_->topLevelItem(i)->text(0) == text) {
                return tree_->topLevelItem(i);
            }
        }
        return nullptr;
    }

    // Searches the roots from first to last, so a record shown under both "Дерево" and "Второе" is
    // found under "Дерево". For the second branch, call FindIn() on its root instead.
    QTreeWidgetItem* node(const QString& text) const {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            if (QTreeWidgetItem* found = FindIn(tree_->topLevelItem(i), text)) {
                return found;
            }
        }
        return nullptr;
    }

    // Makes an item owned by form_ and joined to mgr_. What follows depends on the manager: while
    // it is loading the setters just store, and Loaded() does the rest; on a loaded manager the
    // item fills its branch right away. Without a dataSet argument the branch reads nodes_.
    TDictionaryItem* newItem(const QString& nodeName, int maxLevel, TDataSet* dataSet = nullptr) {
        auto* item = new TDictionaryItem(form_.get());
        item->SetMgr(mgr_);
        item->SetNodeName(nodeName);
        item->SetMaxLevel(maxLevel);
        // Two pairs of fields drive the two filters. For the record with ID 1, parent and owner
        // fields give the child filter "[OWNER_ID]=1" for the branch; source and connected fields
        // give "[OWNER_ID]=1" for the connected data set. The tests change one pair without the
        // other.
        item->SetParentFieldName(QStringLiteral("ID"));
        item->SetOwnerFieldName(QStringLiteral("OWNER_ID"));
        item->SetDisplayFieldName(QStringLiteral("NAME"));
        item->SetSourceFieldName(QStringLiteral("ID"));
        item->SetConnectedFieldName(QStringLiteral("OWNER_ID"));
        item->SetConnectedDataSet(connected_.get());
        // Set last: on a loaded manager this brings the branch up, and by then the field names,
        // the level and the connected data set must be in place.
        item->SetDataSet(dataSet ? dataSet : nodes_.get());
        return item;
    }

    // A manager over the tree with one item on "Дерево"; `configure` runs before loading ends.
    void build(int maxLevel, const std::function<void(TDictionaryItem&)>& configure = {}) {
        mgr_ = new TDictionaryMgr(form_.get());
        mgr_->SetMgrOwner(tree_.get());
        mgr_->SetDataSource(source_.get());
        item_ = newItem(kTree, maxLevel);
        // The manager is still loading here, so the handlers and names set by `configure` are
        // already in force at the first fill.
        if (configure) {
            configure(*item_);
        }
        // Ends loading: the branch is filled and the root of item 0 becomes the current node, so a
        // test starts with item_ active.
        mgr_->Loaded();
    }

    // Goes through the widget, as a user's click would, so the manager learns of it from the
    // tree's own signal. Selecting the node that is already current emits no signal and changes
    // nothing. A failed QVERIFY2 leaves this helper but not the calling test, which then goes on
    // with a failure recorded.
    void select(const QString& text) {
        QTreeWidgetItem* n = node(text);
        QVERIFY2(n, qPrintable(text));
        tree_->setCurrentItem(n);
    }

    // Opening the node makes the tree emit its signal, on which the manager reads the children.
    // Nodes must be opened from the top down, as a deeper one does not exist before its parent has
    // been read.
    void expand(const QString& text) {
        QTreeWidgetItem* n = node(text);
        QVERIFY2(n, qPrintable(text));
        n->setExpanded(true);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        // Tests insert, update and delete records freely; a fresh copy in a temporary directory
        // keeps that from reaching the next test.
        TestLedger::Connect(*db_, TestLedger::FreshCopy(*dir_));
        // OWNER_ID points to the owner's ID and OWNER_CODE to the owner's CODE. The same hierarchy
        // can thus be followed by an integer or by a string field, which is how the quoting of
        // filter values is checked.
        Exec(*db_, QStringLiteral(
                       "CREATE TABLE NODES (ID INTEGER NOT NULL PRIMARY KEY, OWNER_ID INTEGER, "
                       "CODE VARCHAR(10) NOT NULL, OWNER_CODE VARCHAR(10), NAME VARCHAR(40))"));
        // The records form two trees: 1 owns 2 and 3, 2 owns 4; 5 owns 6. Records 1 and 5 have a
        // NULL owner, which makes them the children of a root node. One block inserts them all in
        // a single statement.
        Exec(*db_, QStringLiteral("EXECUTE BLOCK AS BEGIN "
                                  "INSERT INTO NODES VALUES (1, NULL, 'A', NULL, 'Активы'); "
                                  "INSERT INTO NODES VALUES (2, 1, 'A1', 'A', 'Касса'); "
                                  "INSERT INTO NODES VALUES (3, 1, 'A2', 'A', 'Банк'); "
                                  "INSERT INTO NODES VALUES (4, 2, 'A11', 'A1', 'Касса рублевая'); "
                                  "INSERT INTO NODES VALUES (5, NULL, 'P', NULL, 'Пассивы'); "
                                  "INSERT INTO NODES VALUES (6, 5, 'P1', 'P', 'Капитал'); END"));
        // Three data sets rather than one shared: a filter put on connected_ must not hide records
        // from the branch, and other_ must show whether it was left alone. They are opened after
        // the inserts.
        nodes_ = table(QStringLiteral("Nodes"));
        connected_ = table(QStringLiteral("Connected"));
        other_ = table(QStringLiteral("Other"));
        source_ = std::make_unique<TDataSource>();
        tree_ = std::make_unique<QTreeWidget>();
        tree_->setColumnCount(1);
        // The nodes are made before any item exists, since an item looks for its root by text. The
        // tree owns them.
        for (const QString& text : {kTree, kSecond, kOutside}) {
            new QTreeWidgetItem(tree_.get(), QStringList{text});
        }
        form_ = std::make_unique<QObject>();
    }

    // The order is from users to used: the manager and items go first, then the source and the
    // data sets they refer to, then the tree, then the database the data sets were open on, and
    // last the directory holding its file. Resetting a pointer a test has already emptied does
    // nothing.
    void cleanup() {
        form_.reset();
        mgr_ = nullptr;
        item_ = nullptr;
        source_.reset();
        other_.reset();
        connected_.reset();
        nodes_.reset();
        tree_.reset();
        db_.reset();
        dir_.reset();
    }

    // How deep the branch goes, and where the placeholders stand.
    void maxLevelDecidesPlaceholders_data() {
        // `expand` lists the nodes to open in order, each after its parent; `branch` is the
        // expected Dump() of the whole root.
        QTest::addColumn<int>("maxLevel");
        QTest::addColumn<QStringList>("expand");
        QTest::addColumn<QString>("branch");
        // The root does not even get a placeholder, so it cannot be opened.
        QTest::newRow("0: no children at all") << 0 << QStringList() << QStringLiteral("Дерево");
        QTest::newRow("1: leaves")
            << 1 << QStringList() << QStringLiteral("Дерево(Активы,Пассивы)");
        // Level 2 is the last one here. "Касса" owns record 4, yet it appears as a leaf, without a
        // placeholder.
        QTest::newRow("2: leaves one level down")
            << 2 << QStringList{QStringLiteral("Активы"), QStringLiteral("Пассивы")}
            << QStringLiteral("Дерево(Активы(Касса,Банк),Пассивы(Капитал))");
        QTest::newRow("-1: every record node can open")
            << -1 << QStringList() << QStringLiteral("Дерево(Активы(_),Пассивы(_))");
        // Without a limit a new record node gets a placeholder before anyone knows whether it owns
        // records: "Касса рублевая(_)" owns none.
        QTest::newRow("-1: opened level by level")
            << -1 << QStringList{QStringLiteral("Активы"), QStringLiteral("Касса")}
            << QStringLiteral("Дерево(Активы(Касса(Касса рублевая(_)),Банк(_)),Пассивы(_))");
    }

    void maxLevelDecidesPlaceholders() {
        QFETCH(int, maxLevel);
        QFETCH(QStringList, expand);
        QFETCH(QString, branch);
        build(maxLevel);
        for (const QString& text : expand) {
            // The local list `expand` hides the method of that name, hence this->.
            this->expand(text);
        }
        QCOMPARE(Dump(top(kTree)), branch);
        // Record nodes carry their record's bookmark, placeholders none.
        if (QTreeWidgetItem* assets = node(QStringLiteral("Активы"))) {
            // With MaxLevel 0 the node does not exist, so this check is skipped for that row.
            QCOMPARE(KeyOf(assets), 1);
        }
    }

    // The children of a root without owner and parent fields.
    void rootFilterWithoutOwnerAndParent_data() {
        // `ownerFilter` is what the item is given, `handlerFilter` what its handler puts in place,
        // `filter` the text that must come out in the end.
        QTest::addColumn<QString>("ownerFilter");
        QTest::addColumn<QString>("handlerFilter");  // what OnSetDictFilter puts, if set
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("branch");
        // With neither owner nor parent field there is no hierarchy to follow: the records passing
        // the filter become direct children of the root. "[ID] >= 5" leaves 5 and 6, so "Капитал"
        // stands beside its owner "Пассивы".
        QTest::newRow("owner filter, trimmed")
            << QStringLiteral("  [ID] >= 5  ") << QString() << QStringLiteral("[ID] >= 5")
            << QStringLiteral("Дерево(Пассивы,Капитал)");
        QTest::newRow("no filter: all records")
            << QString() << QString() << QString()
            << QStringLiteral("Дерево(Активы,Касса,Банк,Касса рублевая,Пассивы,Капитал)");
        QTest::newRow("the handler's filter")
            << QStringLiteral("[ID] >= 5") << QStringLiteral("[OWNER_ID]=1")
            << QStringLiteral("[OWNER_ID]=1") << QStringLiteral("Дерево(Касса,Банк)");
    }

    void rootFilterWithoutOwnerAndParent() {
        QFETCH(QString, ownerFilter);
        QFETCH(QString, handlerFilter);
        QFETCH(QString, filter);
        QFETCH(QString, branch);
        QStringList seen;
        build(1, [&](TDictionaryItem& item) {
            item.SetParentFieldName(QString());
            item.SetOwnerFieldName(QString());
            item.SetOwnerFilter(ownerFilter);
            if (!handlerFilter.isEmpty()) {
                // The handler receives the text by reference and may replace it. It refers to this
                // test's locals, so it must not be called after the test has returned.
                item.OnSetDictFilter = [&](TDataSet& dataSet, TField* parent, TField* owner,
                                           QTreeWidgetItem* n, QString& text) {
                    // Filtering is done on the item's clone, not on nodes_, whose own position and
                    // filter stay out of it.
                    QVERIFY(&dataSet == item.Clone());
                    QVERIFY(!parent && !owner);
                    // Noted before the replacement, so `seen` holds what the item had built.
                    seen.append(n->text(0) + ": " + text);
                    text = handlerFilter;
                };
            }
        });
        QCOMPARE(Dump(top(kTree)), branch);
        // Asking for the filter runs the handler once more. `seen` therefore grows here, and the
        // check below takes its first entry, the one from loading.
        QCOMPARE(item_->GetDictFilter(top(kTree)), filter);
        if (!handlerFilter.isEmpty()) {
            // The handler sees the filter the item built.
            QCOMPARE(seen.first(), kTree + ": " + ownerFilter.trimmed());
        }
    }

    // The child filter texts of roots and record nodes.
    void childFilterTexts_data() {
        QTest::addColumn<QString>("parentField");
        QTest::addColumn<QString>("ownerField");
        QTest::addColumn<int>("maxLevel");
        QTest::addColumn<QString>("rootFilter");
        QTest::addColumn<QString>("nodeFilter");  // of "Активы"
        // A root has no record and so no key: its children are those whose owner is null. Below it
        // the key of the node's record is used, 1 for "Активы".
        QTest::newRow("integer owner")
            << QStringLiteral("ID") << QStringLiteral("OWNER_ID") << -1
            << QStringLiteral("[OWNER_ID]= null") << QStringLiteral("[OWNER_ID]=1");
        // The value 'A' comes from CODE and is put in quotes because the field is a string; the
        // integer row has none.
        QTest::newRow("string owner: quoted")
            << QStringLiteral("CODE") << QStringLiteral("OWNER_CODE") << -1
            << QStringLiteral("[OWNER_CODE]= null") << QStringLiteral("[OWNER_CODE]='A'");
        // The owner field alone gives no condition below the root.
        QTest::newRow("owner without parent")
            << QStringLiteral("NOSUCH") << QStringLiteral("OWNER_ID") << -1
            << QStringLiteral("[ID] <= 2") << QString();
        // No children are allowed, so there is no filter to build, either for the root or for a
        // record node.
        QTest::newRow("MaxLevel 0: none")
            << QStringLiteral("ID") << QStringLiteral("OWNER_ID") << 0 << QString() << QString();
    }

    void childFilterTexts() {
        QFETCH(QString, parentField);
        QFETCH(QString, ownerField);
        QFETCH(int, maxLevel);
        QFETCH(QString, rootFilter);
        QFETCH(QString, nodeFilter);
        // Built with level 1 first, so that "Активы" exists in the row with MaxLevel 0 too; that
        // level would show no children. The row's own level is set afterwards, just before the
        // filters are asked for.
        build(1, [&](TDictionaryItem& item) {
            item.SetParentFieldName(parentField);
            item.SetOwnerFieldName(ownerField);
            // Given in every row, but it comes out in the row without a usable parent field alone.
            // Where both fields are found, the root's condition on the owner takes its place.
            item.SetOwnerFilter(QStringLiteral(" [ID] <= 2 "));
        });
        QTreeWidgetItem* assets = node(QStringLiteral("Активы"));
        QVERIFY(assets);
        item_->SetMaxLevel(maxLevel);
        QCOMPARE(item_->GetDictFilter(top(kTree)), rootFilter);
        QCOMPARE(item_->GetDictFilter(assets), nodeFilter);
    }

    // A failure while building a child filter (here the item's own handler's) changes nothing
    // and reaches the caller.
    void failingFilterLeavesTheBranch() {
        bool fail = false;
        QStringList seen;
        build(-1, [&](TDictionaryItem& item) {
            item.OnSetDictFilter = [&](TDataSet&, TField*, TField*, QTreeWidgetItem* n,
                                       QString& text) {
                // Noted before the throw, so a failing call leaves its trace as well.
                seen.append(n->text(0) + ":" + text);
                if (fail) {
                    throw EDatabaseError(QStringLiteral("Сбой текста"));
                }
            };
        });
        QTreeWidgetItem* assets = node(QStringLiteral("Активы"));
        const QString before = Dump(top(kTree));
        QCOMPARE(before, QStringLiteral("Дерево(Активы(_),Пассивы(_))"));
        // A mark of the test's own on the clone: a text that is set but not switched on. The
        // failed fill must leave both the text and the flag as they are here.
        item_->Clone()->SetFilter(QStringLiteral("[ID] > 0"));
        // Loading has already called the handler; from here on just the calls of the failing fill
        // are counted.
        seen.clear();
        fail = true;
        QCOMPARE(ErrorOf([&] { item_->FillNode(assets); }), QStringLiteral("Сбой текста"));
        // The first failure ends the fill; the handler is not asked again.
        QCOMPARE(seen.size(), 1);
        // The text begins with the node's name and an opening bracket: the item had built its
        // condition before the handler threw.
        QVERIFY2(seen.first().startsWith(QStringLiteral("Активы:[")), qPrintable(seen.first()));
        QCOMPARE(Dump(top(kTree)), before);
        QCOMPARE(item_->Clone()->Filter(), QStringLiteral("[ID] > 0"));
        QVERIFY(!item_->Clone()->Filtered());
        // A tree left with updates off would stop repainting, so the failure must not leave it in
        // that state.
        QVERIFY(tree_->updatesEnabled());
        // The same node can be filled by the same call once the handler stops failing; the failure
        // left nothing behind that blocks it.
        fail = false;
        item_->FillNode(assets);
        QCOMPARE(Dump(assets), QStringLiteral("Активы(Касса(_),Банк(_))"));
    }

    // The filters take a record's own values: a display handler of the field (the chart shows
    // account 5100 as "51") changes neither the child nor the connected filter.
    void filtersIgnoreDisplayHandlers() {
        // Set on the source table before the item is built. A filter made from display text would
        // read "[OWNER_ID]=№ 1" and could not find the children of record 1.
        nodes_->FieldByName(QStringLiteral("ID"))->OnGetText = [](TField& field, QString& text,
                                                                  bool) {
            text = QStringLiteral("№ ") + field.AsString();
        };
        QStringList seen;
        build(-1, [&](TDictionaryItem& item) {
            item.OnSetDictFilter = [&](TDataSet&, TField*, TField*, QTreeWidgetItem* n,
                                       QString& text) { seen.append(text); };
        });
        QTreeWidgetItem* assets = node(QStringLiteral("Активы"));
        QVERIFY(assets);
        const QString child = item_->GetDictFilter(assets);
        QVERIFY2(!child.contains(u'№') && child.contains(u'='), qPrintable(child));
        // Both name the owner column and the record's key.
        QCOMPARE(item_->GetConnectedFilter(assets), child);
        // The fill has to find records 2 and 3, which proves the filter works and does not merely
        // look right.
        item_->FillNode(assets);
        QCOMPARE(Dump(assets), QStringLiteral("Активы(Касса(_),Банк(_))"));
    }

    // What the data source shows, and with which filter, for the selected node.
    void connectedFilter_data() {
        // `filter` and `filtered` are the expected state of the data set being shown, and `shown`
        // the IDs a reader gets from it under that state.
        QTest::addColumn<QString>("connectedField");
        QTest::addColumn<QString>("sourceField");
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("rootDataSet");
        QTest::addColumn<QString>("extra");  // OnSetConnectedFilter adds it
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> all{1, 2, 3, 4, 5, 6};
        // Record 1 owns 2 and 3, so the grid shows exactly these while the tree stands on
        // "Активы".
        QTest::newRow("record, integer field")
            << QStringLiteral("OWNER_ID") << QStringLiteral("ID") << QStringLiteral("Активы")
            << false << QString() << QStringLiteral("[OWNER_ID]=1") << true << QList<int>{2, 3};
        // The key is the CODE of "Пассивы", 'P'. One record, 6, has it as OWNER_CODE.
        QTest::newRow("record, string field: quoted")
            << QStringLiteral("OWNER_CODE") << QStringLiteral("CODE") << QStringLiteral("Пассивы")
            << false << QString() << QStringLiteral("[OWNER_CODE]='P'") << true << QList<int>{6};
        // The item's condition leaves 2 and 3; the handler adds "[ID] > 2" to it, and 3 remains.
        QTest::newRow("record, the handler extends")
            << QStringLiteral("OWNER_ID") << QStringLiteral("ID") << QStringLiteral("Активы")
            << false << QStringLiteral("[ID] > 2") << QStringLiteral("[OWNER_ID]=1 AND [ID] > 2")
            << true << QList<int>{3};
        // A condition cannot be formed without the connected field. The data set is then shown
        // whole, with the filter switched off, rather than empty.
        QTest::newRow("missing connected field: no filter")
            << QStringLiteral("NOSUCH") << QStringLiteral("ID") << QStringLiteral("Активы") << false
            << QString() << QString() << false << all;
        // A root has no record to filter by, so all records are shown.
        QTest::newRow("root without root data set")
            << QStringLiteral("OWNER_ID") << QStringLiteral("ID") << kTree << false << QString()
            << QString() << false << all;
        // For a root the handler is called with an empty text; what it writes becomes the whole
        // filter and is switched on.
        QTest::newRow("root, the handler's filter")
            << QStringLiteral("OWNER_ID") << QStringLiteral("ID") << kTree << false
            << QStringLiteral("[ID] >= 5") << QStringLiteral("[ID] >= 5") << true
            << QList<int>{5, 6};
        // The root data set is shown as it is, not filtered by the item.
        QTest::newRow("root with root data set")
            << QStringLiteral("OWNER_ID") << QStringLiteral("ID") << kTree << true
            << QStringLiteral("[ID] >= 5") << QStringLiteral("[ID]=4") << true << QList<int>{4};
    }

    void connectedFilter() {
        QFETCH(QString, connectedField);
        QFETCH(QString, sourceField);
        QFETCH(QString, select);
        QFETCH(bool, rootDataSet);
        QFETCH(QString, extra);
        QFETCH(QString, filter);
        QFETCH(bool, filtered);
        QFETCH(QList<int>, shown);
        // The root data set comes with a filter of its own, so the last row can tell whether the
        // item replaced it: "[ID]=4" must survive although the handler offers "[ID] >= 5".
        other_->SetFilter(QStringLiteral("[ID]=4"));
        other_->SetFiltered(true);
        build(1, [&](TDictionaryItem& item) {
            item.SetConnectedFieldName(connectedField);
            item.SetSourceFieldName(sourceField);
            if (rootDataSet) {
                item.SetRootDataSet(other_.get());
            }
            if (!extra.isEmpty()) {
                item.OnSetConnectedFilter = [&](TDataSet& dataSet, TField* connected,
                                                TField* source, QString& text) {
                    QVERIFY(&dataSet == item.Clone());
                    // Both fields are found for a record node whose filter was built.
                    QCOMPARE(connected && source, !text.isEmpty());
                    // The text may be empty, so the joining AND is added just when there is
                    // something to join to.
                    text = text.isEmpty() ? extra : text + QStringLiteral(" AND ") + extra;
                };
            }
        });
        // Loading has already selected the root "Дерево". Without stepping outside first,
        // selecting it again in the root rows would be no change and nothing would be tested.
        tree_->setCurrentItem(top(kOutside));
        // The local string `select` hides the method, hence this->.
        this->select(select);
        QCOMPARE(mgr_->ActiveItem(), item_);
        QCOMPARE(mgr_->SelectedNode(), node(select));
        TDataSet* expected = rootDataSet ? other_.get() : connected_.get();
        QCOMPARE(source_->DataSet(), expected);
        QCOMPARE(expected->Filter(), filter);
        QCOMPARE(expected->Filtered(), filtered);
        // The filter is also checked by its effect: the records are read through the data set, not
        // just compared as text.
        QCOMPARE(ReadForward(*expected, QStringLiteral("ID")), shown);
        if (rootDataSet) {
            // The connected data set was left as the previous selection left it.
            QVERIFY(!connected_->Filtered());
        }
    }

    // A text key with a quote in it (the party O'Brien) stands doubled in the filter texts:
    // its branch is filled and its connected records are shown.
    void textKeyWithAQuote() {
        Exec(*db_, QStringLiteral("EXECUTE BLOCK AS BEGIN "
                                  "INSERT INTO NODES VALUES (7, NULL, 'O''B', NULL, 'O''Brien'); "
                                  "INSERT INTO NODES VALUES (8, 7, 'O''B1', 'O''B', 'Счет 1'); "
                                  "INSERT INTO NODES VALUES (9, 7, 'O''B2', 'O''B', 'Счет 2'); "
                                  "INSERT INTO NODES VALUES (10, 9, 'O''B21', 'O''B2', 'Счет "
                                  "2.1'); END"));
        nodes_->Refresh();
        connected_->Refresh();
        build(-1, [&](TDictionaryItem& item) {
            item.SetParentFieldName(QStringLiteral("CODE"));
            item.SetOwnerFieldName(QStringLiteral("OWNER_CODE"));
            item.SetConnectedFieldName(QStringLiteral("OWNER_CODE"));
            item.SetSourceFieldName(QStringLiteral("CODE"));
        });
        QTreeWidgetItem* party = node(QStringLiteral("O'Brien"));
        QVERIFY2(party, qPrintable(Dump(top(kTree))));
        QCOMPARE(item_->GetDictFilter(party), QStringLiteral("[OWNER_CODE]='O''B'"));
        expand(QStringLiteral("O'Brien"));
        expand(QStringLiteral("Счет 2"));
        QCOMPARE(Dump(party), QStringLiteral("O'Brien(Счет 1(_),Счет 2(Счет 2.1(_)))"));
        select(QStringLiteral("O'Brien"));
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_CODE]='O''B'"));
        QVERIFY(connected_->Filtered());
        QCOMPARE(ReadForward(*connected_, QStringLiteral("ID")), (QList<int>{8, 9}));
        select(QStringLiteral("Счет 2"));
        QCOMPARE(ReadForward(*connected_, QStringLiteral("ID")), QList<int>{10});
    }

    // A node of no item's branch shows nothing.
    void selectingOutsideEveryItemShowsNothing() {
        build(1);
        select(QStringLiteral("Активы"));
        // Confirms that something was shown and filtered before, so the checks below prove it was
        // taken away.
        QCOMPARE(source_->DataSet(), connected_.get());
        QVERIFY(connected_->Filtered());
        tree_->setCurrentItem(top(kOutside));
        QCOMPARE(source_->DataSet(), nullptr);
        QCOMPARE(mgr_->ActiveItem(), nullptr);
        QCOMPARE(mgr_->SelectedNode(), nullptr);
        // The branch that was active lost its filter.
        QVERIFY(!connected_->Filtered());
        QCOMPARE(connected_->Filter(), QString());
    }

    // Loading the form selects the root of item 0; the events come around every change, also
    // when the item stays, and the tree's own handler comes last.
    void itemChangeEventsInOrder() {
        QStringList log;
        TDictionaryItem* second = nullptr;
        // Set up by hand instead of through build(), because the second item has to join before
        // loading ends and the events have to be attached before Loaded().
        mgr_ = new TDictionaryMgr(form_.get());
        mgr_->SetMgrOwner(tree_.get());
        mgr_->SetDataSource(source_.get());
        item_ = newItem(kTree, 1);
        // The second item takes its records from other_ and shows nodes_, so the name of the shown
        // data set tells in the log which item is at work.
        second = newItem(kSecond, 1, other_.get());
        second->SetConnectedDataSet(nodes_.get());
        second->SetConnectedFieldName(QStringLiteral("ID"));
        const auto name = [&](TDictionaryItem* item) {
            return item == item_    ? QStringLiteral("1")
                   : item == second ? QStringLiteral("2")
                                    : QStringLiteral("-");
        };
        const auto shows = [&] {
            return source_->DataSet() ? source_->DataSet()->Name() : QStringLiteral("none");
        };
        // The argument is the item about to become active, while ActiveItem() and the data source
        // still give the old state. AfterItemChange gets the same argument with the new state in
        // place.
        mgr_->BeforeItemChange = [&](TDictionaryItem* item) {
            log.append(QStringLiteral("before %1, active %2, shows %3")
                           .arg(name(item), name(mgr_->ActiveItem()), shows()));
        };
        mgr_->AfterItemChange = [&](TDictionaryItem* item) {
            log.append(QStringLiteral("after %1, active %2, shows %3")
                           .arg(name(item), name(mgr_->ActiveItem()), shows()));
        };
        mgr_->TreeOnChange = [&](QTreeWidgetItem* n) {
            log.append(QStringLiteral("tree %1").arg(n ? n->text(0) : QStringLiteral("none")));
        };
        // Attaching the items and events has fired nothing; the first entry must come from
        // Loaded().
        QVERIFY(log.isEmpty());
        mgr_->Loaded();
        QCOMPARE(tree_->currentItem(), top(kTree));
        select(QStringLiteral("Активы"));
        select(QStringLiteral("Пассивы"));
        tree_->setCurrentItem(top(kSecond));
        // Leaving every branch is a change too: the events come with a null item, written "-".
        tree_->setCurrentItem(top(kOutside));
        // Three lines for each of the five selections. From "Пассивы" to "Второе", for example:
        // before names item 2 with item 1 still active and Connected shown, after has item 2
        // active and Nodes shown, then the tree handler runs. Moving within one branch gives
        // "before 1, active 1" and still all three lines.
        QCOMPARE(log, (QStringList{
                          QStringLiteral("before 1, active -, shows none"),
                          QStringLiteral("after 1, active 1, shows Connected"),
                          QStringLiteral("tree Дерево"),
                          QStringLiteral("before 1, active 1, shows Connected"),
                          QStringLiteral("after 1, active 1, shows Connected"),
                          QStringLiteral("tree Активы"),
                          QStringLiteral("before 1, active 1, shows Connected"),
                          QStringLiteral("after 1, active 1, shows Connected"),
                          QStringLiteral("tree Пассивы"),
                          QStringLiteral("before 2, active 1, shows Connected"),
                          QStringLiteral("after 2, active 2, shows Nodes"),
                          QStringLiteral("tree Второе"),
                          QStringLiteral("before -, active 2, shows Nodes"),
                          QStringLiteral("after -, active -, shows none"),
                          QStringLiteral("tree Прочее"),
                      }));
    }

    // A new active item clears the previous one's connected filter.
    void newActiveItemClearsThePreviousFilter() {
        build(1);
        // Joins a manager that is already loaded, so its branch is filled at once.
        TDictionaryItem* second = newItem(kSecond, 1, other_.get());
        second->SetConnectedDataSet(nodes_.get());
        // Source and connected field are both ID here, so the selected record filters the data set
        // down to itself.
        second->SetConnectedFieldName(QStringLiteral("ID"));
        select(QStringLiteral("Активы"));
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=1"));
        QVERIFY(connected_->Filtered());
        second->FillNode(top(kSecond));
        // Searched from the second root, as node() would return the "Пассивы" under "Дерево",
        // which belongs to the first item.
        QTreeWidgetItem* capital = FindIn(top(kSecond), QStringLiteral("Пассивы"));
        QVERIFY(capital);
        tree_->setCurrentItem(capital);
        QCOMPARE(mgr_->ActiveItem(), second);
        // The text is emptied as well as switched off, so an old condition cannot come back when
        // somebody turns filtering on.
        QCOMPARE(connected_->Filter(), QString());
        QVERIFY(!connected_->Filtered());
        QCOMPARE(source_->DataSet(), nodes_.get());
        QCOMPARE(nodes_->Filter(), QStringLiteral("[ID]=5"));
        QCOMPARE(ReadForward(*nodes_, QStringLiteral("ID")), QList<int>{5});
    }

    // Changing the connected data set gives the previous one back what was saved from it.
    void connectedDataSetGetsItsFilterBack_data() {
        // The saved... columns are the state connected_ has before the item takes it; `filter` and
        // `filtered` are what it must have after the item lets it go.
        QTest::addColumn<QString>("savedFilter");
        QTest::addColumn<bool>("savedFiltered");
        QTest::addColumn<bool>("savedCallback");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("filter, flag and callback")
            << QStringLiteral("[ID] > 1") << true << true << QStringLiteral("[ID] > 1") << true;
        // An empty saved text is not given back: the item's text stays, switched off.
        QTest::newRow("no saved filter")
            << QString() << false << false << QStringLiteral("[OWNER_ID]=1") << false;
    }

    void connectedDataSetGetsItsFilterBack() {
        QFETCH(QString, savedFilter);
        QFETCH(bool, savedFiltered);
        QFETCH(bool, savedCallback);
        QFETCH(QString, filter);
        QFETCH(bool, filtered);
        int calls = 0;
        // Has to happen before build(): the item saves the state it finds when it takes the data
        // set over.
        connected_->SetFilter(savedFilter);
        connected_->SetFiltered(savedFiltered);
        if (savedCallback) {
            connected_->OnFilterRecord = [&](TDataSet&, bool& accept) {
                ++calls;
                accept = true;
            };
        }
        build(1);
        select(QStringLiteral("Активы"));
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=1"));
        // Emptied by hand, so that finding a callback afterwards proves SetConnectedDataSet() put
        // it back and did not just leave it there.
        connected_->OnFilterRecord = nullptr;
        item_->SetConnectedDataSet(other_.get());
        QCOMPARE(connected_->Filter(), filter);
        QCOMPARE(connected_->Filtered(), filtered);
        QCOMPARE(bool(connected_->OnFilterRecord), savedCallback);
        if (savedCallback) {
            bool accept = false;
            // Called directly to show it is the test's own callback. The count is compared with
            // zero and not with one, since filtering may have called it earlier.
            connected_->OnFilterRecord(*connected_, accept);
            QCOMPARE(calls > 0, true);
        }
        QCOMPARE(item_->ConnectedDataSet(), other_.get());
    }

    // The data set's own open handlers run first; the clone is let go before the data set
    // opens and built anew after, refilling the root with the nodes it had.
    void cloneFollowsTheDataSet() {
        QStringList log;
        // Stays null until build() has returned, which lets clone() be called by the handlers at
        // any moment.
        TDictionaryItem* item = nullptr;
        const auto clone = [&] { return item && item->Clone() ? 1 : 0; };
        // Attached before the item is built, so the item has to hook in behind handlers that
        // already exist.
        nodes_->BeforeOpen = [&](TDataSet&) {
            log.append(QStringLiteral("own before-open, clone %1").arg(clone()));
        };
        nodes_->AfterOpen = [&](TDataSet&) {
            log.append(QStringLiteral("own after-open, clone %1").arg(clone()));
        };
        build(-1);
        item = item_;
        expand(QStringLiteral("Активы"));
        QTreeWidgetItem* assets = node(QStringLiteral("Активы"));
        QTreeWidgetItem* cash = node(QStringLiteral("Касса"));
        // Becomes null when the clone is destroyed, which a plain pointer would not show.
        QPointer<TCloneDBDataSet> oldClone = item_->Clone();
        QVERIFY(oldClone);
        nodes_->Close();
        QVERIFY(item_->Clone() == oldClone);  // closing keeps it
        nodes_->Open();
        // The two numbers fix the order. At the own before-open handler the old clone is still
        // there (1), so the item drops it later; at the own after-open handler there is none (0),
        // so the item builds the new one later.
        QCOMPARE(log, (QStringList{QStringLiteral("own before-open, clone 1"),
                                   QStringLiteral("own after-open, clone 0")}));
        QVERIFY(!oldClone);
        QVERIFY(item_->Clone());
        QVERIFY(item_->Clone()->Active());
        QCOMPARE(item_->Clone()->SourceDataSet(), nodes_.get());
        // The same node objects, not equal new ones: a refill reuses them, which is what keeps the
        // branch open.
        QCOMPARE(node(QStringLiteral("Активы")), assets);
        QCOMPARE(node(QStringLiteral("Касса")), cash);
        QVERIFY(assets->isExpanded());
        // The nodes that were there are filled again one level deeper.
        QCOMPARE(
            Dump(top(kTree)),
            QStringLiteral("Дерево(Активы(Касса(Касса рублевая(_)),Банк),Пассивы(Капитал(_)))"));
        // The node now carries a bookmark for the new clone, still of record 2.
        QCOMPARE(KeyOf(cash), 2);
    }

    // The branch watches the data set beside its handlers: one assigned after the tree was
    // built takes nothing from it, and the clone still follows the reopening.
    void handlersAssignedLaterLeaveTheBranchWatching() {
        build(1);
        int after = 0;
        nodes_->AfterOpen = [&](TDataSet&) { ++after; };
        nodes_->BeforeOpen = nullptr;
        QPointer<TCloneDBDataSet> clone = item_->Clone();
        QVERIFY(clone);
        nodes_->Close();
        nodes_->Open();
        QCOMPARE(after, 1);
        QVERIFY(!clone);
        QVERIFY(item_->Clone());
        QCOMPARE(Dump(top(kTree)), QStringLiteral("Дерево(Активы,Пассивы)"));
    }

    // A new data set: the old one gets its own handlers back, and the branch shows the new
    // one's records.
    void changingTheDataSetRestoresItsHandlers() {
        int before = 0, after = 0;
        nodes_->BeforeOpen = [&](TDataSet&) { ++before; };
        nodes_->AfterOpen = [&](TDataSet&) { ++after; };
        build(1);
        // nodes_ was open before the item got it, so this is its first opening with the handlers
        // attached, and each counts one.
        nodes_->Close();
        nodes_->Open();
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
        QCOMPARE(item_->Clone()->SourceDataSet(), nodes_.get());
        // Closed on purpose, to see SetDataSet() open it.
        other_->Close();
        other_->SetFilter(QString());
        item_->SetDataSet(other_.get());  // closed: the item opens it
        QVERIFY(other_->Active());
        QPointer<TCloneDBDataSet> clone = item_->Clone();
        QVERIFY(clone);
        QCOMPARE(clone->SourceDataSet(), other_.get());
        QCOMPARE(Dump(top(kTree)), QStringLiteral("Дерево(Активы,Пассивы)"));
        // The old data set opens once more: its own handlers count to 2, so they are back in
        // place, and the item's clone below is the same object, so the item no longer listens to
        // it.
        nodes_->Close();
        nodes_->Open();
        QCOMPARE(before, 2);
        QCOMPARE(after, 2);
        QCOMPARE(item_->Clone(), clone.data());
        // The new data set's reopening rebuilds the clone.
        other_->Close();
        other_->Open();
        // The old clone is gone, so the item now follows the reopening of other_.
        QVERIFY(!clone);
        QVERIFY(item_->Clone());
    }

    // Two branches over one data set, given up in either order: every handler of the chain
    // still runs, and nothing calls into an item that is gone.
    void sharedDataSetItemsLeaveInEitherOrder_data() {
        QTest::addColumn<bool>("firstGoesFirst");
        QTest::newRow("first item first") << true;
        QTest::newRow("second item first") << false;
    }

    void sharedDataSetItemsLeaveInEitherOrder() {
        QFETCH(bool, firstGoesFirst);
        int after = 0;
        nodes_->AfterOpen = [&](TDataSet&) { ++after; };
        build(1);
        // Hooks into the same open events after the first item, which makes a chain: the test's
        // handler, the first item, the second. Removing the first item takes a link out of the
        // middle, removing the second takes the end off.
        TDictionaryItem* second = newItem(kSecond, 1);
        QCOMPARE(Dump(top(kSecond)), QStringLiteral("Второе(Активы,Пассивы)"));
        TDictionaryItem* leaving = firstGoesFirst ? item_ : second;
        TDictionaryItem* staying = firstGoesFirst ? second : item_;
        // The item signs off from the manager in its destructor, so Count() drops to 1, and form_
        // forgets the child as well.
        delete leaving;
        QCOMPARE(mgr_->Count(), 1);
        QPointer<TCloneDBDataSet> clone = staying->Clone();
        nodes_->Close();
        nodes_->Open();
        // Exactly one call for one opening: the test's handler was neither lost with the leaving
        // item nor hooked in twice.
        QCOMPARE(after, 1);
        // The staying item did its part too, as its old clone was replaced.
        QVERIFY(!clone);
        QVERIFY(staying->Clone());
        // With both items gone the next opening must reach the test's handler alone, bringing the
        // count to 2.
        delete staying;
        nodes_->Close();
        nodes_->Open();
        QCOMPARE(after, 2);
        QCOMPARE(mgr_->Count(), 0);
        // Both items are deleted by now, whichever row runs, so the member would dangle.
        item_ = nullptr;
    }

    // Whatever goes first, what stays keeps working and nothing is left pointing at it.
    void destructionOrder_data() {
        QTest::addColumn<QString>("first");
        QTest::newRow("items before the manager") << QStringLiteral("items");
        QTest::newRow("manager before the items") << QStringLiteral("manager");
        QTest::newRow("data set before the item") << QStringLiteral("data set");
        QTest::newRow("database before the item") << QStringLiteral("database");
        QTest::newRow("tree before the manager") << QStringLiteral("tree");
        QTest::newRow("data source before the manager") << QStringLiteral("source");
    }

    void destructionOrder() {
        QFETCH(QString, first);
        build(-1);
        expand(QStringLiteral("Активы"));
        // Gives the manager an active item, a selected node and a filtered data set, so each order
        // of destruction has references to let go of.
        select(QStringLiteral("Касса"));
        // Watched pointers, because the objects go at different moments in each row and the
        // members would not tell.
        QPointer<TDictionaryItem> item = item_;
        QPointer<TDictionaryMgr> mgr = mgr_;
        if (first == QLatin1String("items")) {
            delete item_;
            QCOMPARE(mgr->Count(), 0);
            QCOMPARE(mgr->ActiveItem(), nullptr);
            QCOMPARE(mgr->SelectedNode(), nullptr);
            // "Второе" has no item, so the selection must show nothing instead of reaching for the
            // deleted one.
            tree_->setCurrentItem(top(kSecond));
            QCOMPARE(source_->DataSet(), nullptr);
        } else if (first == QLatin1String("manager")) {
            delete mgr_;
            // The manager takes its items with it, though form_ is the parent of both.
            QVERIFY(!item);
            // The tree's notices reach nobody now.
            tree_->setCurrentItem(node(QStringLiteral("Банк")));
        } else if (first == QLatin1String("data set")) {
            nodes_.reset();
            QCOMPARE(item->DataSet(), nullptr);
            QCOMPARE(item->Clone(), nullptr);
            // The bookmarks belonged to the data set that is gone, so the nodes stay visible
            // without a record.
            QCOMPARE(KeyOf(node(QStringLiteral("Активы"))), -1);
            // "Активы" had been opened, but its children and the placeholders are gone: nothing
            // could be read for them any more.
            QCOMPARE(Dump(top(kTree)), QStringLiteral("Дерево(Активы,Пассивы)"));
            delete item_;
        } else if (first == QLatin1String("database")) {
            // The data sets of the test let go of it first; the clone is the item's.
            for (TTable* t : {nodes_.get(), connected_.get(), other_.get()}) {
                t->Close();
                // The test's tables are detached, so the item's clone is the one data set left on
                // the database when it is destroyed.
                t->SetDatabase(nullptr);
            }
            QVERIFY(item->Clone()->Active());
            db_.reset();
            // The clone does not outlive its database; the item remains, without one.
            QCOMPARE(item->Clone(), nullptr);
            delete item_;
        } else if (first == QLatin1String("tree")) {
            tree_.reset();
            QCOMPARE(mgr->MgrOwner(), nullptr);
            QCOMPARE(mgr->SelectedNode(), nullptr);
            QCOMPARE(item->RootNode(), nullptr);
            // Refreshing an item without a root must come back quietly, without a node to fill.
            item->Refresh();
            delete mgr_;
        } else if (first == QLatin1String("source")) {
            source_.reset();
            QCOMPARE(mgr->DataSource(), nullptr);
            mgr->SetDataSource(nullptr);
            // The data set the manager had kept for giving back to the old source is forgotten
            // together with that source.
            QCOMPARE(mgr->RestoreDataSet(), nullptr);
            item->Refresh();
        }
        form_.reset();
        // Whatever was left is freed by form_, and whatever the row deleted earlier is not freed a
        // second time.
        QVERIFY(!item);
        QVERIFY(!mgr);
    }

    // Refreshing after a record was deleted removes its node and keeps the others as they
    // were: the same nodes, in their order, opened as they were; the selection that was on the
    // removed node moves on, and the grid follows it.
    void refreshKeepsWhatStays() {
        build(-1);
        expand(QStringLiteral("Активы"));
        expand(QStringLiteral("Касса"));
        QTreeWidgetItem* assets = node(QStringLiteral("Активы"));
        QTreeWidgetItem* cash = node(QStringLiteral("Касса"));
        QTreeWidgetItem* roubles = node(QStringLiteral("Касса рублевая"));
        QTreeWidgetItem* liabilities = node(QStringLiteral("Пассивы"));
        // The selection is put on the very node whose record is deleted below.
        select(QStringLiteral("Банк"));
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=3"));
        // The tree's own handler hears every node that goes, its data already cleared.
        QStringList deleted;
        mgr_->TreeOnDeletion = [&](QTreeWidgetItem* n) {
            // The key is read at the moment of deletion. A value of -1 shows the bookmark was
            // cleared before the handler was called.
            deleted.append(QStringLiteral("%1:%2").arg(n->text(0)).arg(KeyOf(n)));
        };
        // Both changes go straight to the database and nodes_ is not reopened, so Refresh() itself
        // has to fetch the current records.
        Exec(*db_, QStringLiteral("DELETE FROM NODES WHERE ID = 3"));
        Exec(*db_, QStringLiteral("UPDATE NODES SET NAME = 'Касса в рублях' WHERE ID = 4"));
        item_->Refresh();
        QCOMPARE(Dump(top(kTree)),
                 QStringLiteral("Дерево(Активы(Касса(Касса в рублях)),Пассивы(Капитал(_)))"));
        // Before the refresh placeholders stood under "Банк", "Касса рублевая" and "Пассивы", and
        // none of them is there afterwards: three empty texts beside "Банк" itself.
        QCOMPARE(deleted, (QStringList{QStringLiteral(":-1"), QStringLiteral("Банк:-1"),
                                       QStringLiteral(":-1"), QStringLiteral(":-1")}));
        QCOMPARE(node(QStringLiteral("Активы")), assets);
        QCOMPARE(node(QStringLiteral("Касса")), cash);
        // The renamed record keeps its node although the text changed, so the old text is not what
        // holds the two together here.
        QCOMPARE(node(QStringLiteral("Касса в рублях")), roubles);
        QCOMPARE(node(QStringLiteral("Пассивы")), liabilities);
        QVERIFY(assets->isExpanded());
        QVERIFY(cash->isExpanded());
        QVERIFY(!liabilities->isExpanded());
        // The manager drops the removed node at once and does not take up the tree's new current
        // node until events are processed.
        QCOMPARE(mgr_->SelectedNode(), nullptr);
        QCoreApplication::processEvents();
        QTreeWidgetItem* current = tree_->currentItem();
        QVERIFY(current);
        QCOMPARE(mgr_->SelectedNode(), current);
        // Which neighbour becomes current is left to the widget, so any of the four visible record
        // nodes is accepted, each with the filter it must bring. "Капитал" is missing as its
        // parent is closed.
        const QHash<QString, QString> filters{
            {QStringLiteral("Касса"), QStringLiteral("[OWNER_ID]=2")},
            {QStringLiteral("Активы"), QStringLiteral("[OWNER_ID]=1")},
            {QStringLiteral("Касса в рублях"), QStringLiteral("[OWNER_ID]=4")},
            {QStringLiteral("Пассивы"), QStringLiteral("[OWNER_ID]=5")},
        };
        QVERIFY2(filters.contains(current->text(0)), qPrintable(current->text(0)));
        QCOMPARE(connected_->Filter(), filters.value(current->text(0)));
        mgr_->TreeOnDeletion = nullptr;  // `deleted` goes with this function
    }

    // Refreshing keeps the nodes in the records' order: records added before the others get
    // their nodes in their places, not after the last; the nodes that were there stay as they
    // were, the selected one still selected, without the selection's handlers hearing of it.
    void refreshKeepsTheRecordsOrder() {
        build(-1);
        expand(QStringLiteral("Активы"));
        select(QStringLiteral("Банк"));
        QTreeWidgetItem* assets = node(QStringLiteral("Активы"));
        QTreeWidgetItem* bank = node(QStringLiteral("Банк"));
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=3"));
        int changes = 0;
        connect(tree_.get(), &QTreeWidget::currentItemChanged, this, [&] { ++changes; });
        Exec(*db_, QStringLiteral("EXECUTE BLOCK AS BEGIN "
                                  "INSERT INTO NODES VALUES (-1, NULL, 'Z', NULL, 'Первый'); "
                                  "INSERT INTO NODES VALUES (0, 1, 'A0', 'A', 'Авансы'); END"));
        item_->Refresh();
        QCOMPARE(Dump(top(kTree)),
                 QStringLiteral("Дерево(Первый(_),Активы(Авансы(_),Касса(Касса рублевая(_)),Банк),"
                                "Пассивы(Капитал(_)))"));
        QCOMPARE(node(QStringLiteral("Активы")), assets);
        QCOMPARE(node(QStringLiteral("Банк")), bank);
        QVERIFY(assets->isExpanded());
        QCOMPARE(tree_->currentItem(), bank);
        QCOMPARE(mgr_->SelectedNode(), bank);
        QCOMPARE(changes, 0);
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=3"));
    }

    // Moving the clone to a node's record: not for roots and placeholders; a record that is
    // gone says so when the grid is to be filtered by it.
    void nodesAndTheirRecords() {
        build(-1);
        QTreeWidgetItem* liabilities = node(QStringLiteral("Пассивы"));
        QVERIFY(!item_->GotoNode(top(kTree)));
        // The child of "Пассивы" is still the placeholder, which has no record to go to.
        QVERIFY(!item_->GotoNode(liabilities->child(0)));
        QVERIFY(item_->GotoNode(liabilities));
        // The clone now stands on the node's record, so its source field reads 5.
        QCOMPARE(item_->SourceField()->AsInteger(), 5);
        // A placeholder belongs to the item of its branch even without a record; a root without an
        // item belongs to nobody.
        QCOMPARE(mgr_->ItemOfNode(liabilities->child(0)), item_);
        QCOMPARE(mgr_->ItemOfNode(top(kOutside)), nullptr);
        QCOMPARE(item_->GetNodeText(TDictionaryItem::NodeBookmark(liabilities)),
                 QStringLiteral("Пассивы"));
        Exec(*db_, QStringLiteral("DELETE FROM NODES WHERE ID = 6"));
        Exec(*db_, QStringLiteral("DELETE FROM NODES WHERE ID = 5"));
        // The node still stands in the tree with its bookmark. Going to it reports the missing
        // record by returning false, while building the connected filter throws, with the name of
        // the source table in front.
        QVERIFY(!item_->GotoNode(liabilities));
        QCOMPARE(ErrorOf([&] { item_->GetConnectedFilter(liabilities); }),
                 QStringLiteral("Nodes: Запись не найдена"));
    }

    // The clone reads the item's fields, those named for it and the order's; or every field.
    void cloneReadsTheFieldsItNeeds_data() {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QStringList>("fields");
        const QString all = QStringLiteral("ID OWNER_ID CODE OWNER_CODE NAME");
        QTest::newRow("every field") << QString() << all.split(' ');
        // The item's own fields come first, ID, OWNER_ID and NAME, and the named one is added
        // behind them, not in table order.
        QTest::newRow("one more") << QStringLiteral("CODE")
                                  << QStringLiteral("ID OWNER_ID NAME CODE").split(' ');
        // The list is split at semicolons, blanks around a name and its case do not matter, an
        // unknown name is dropped, and ID, already read for the item, is not taken twice.
        QTest::newRow("a missing one is none")
            << QStringLiteral(" code ; NOSUCH;ID")
            << QStringLiteral("ID OWNER_ID NAME CODE").split(' ');
    }

    void cloneReadsTheFieldsItNeeds() {
        QFETCH(QString, names);
        QFETCH(QStringList, fields);
        nodes_->FieldByName(QStringLiteral("NAME"))->OnGetText = [](TField& field, QString& text,
                                                                    bool display) {
            // Changes the shown text alone; it is set on the table and must still work on the
            // clone, which makes its own fields.
            text = display ? field.AsString().toUpper() : field.AsString();
        };
        build(-1, [&](TDictionaryItem& item) { item.SetCloneFieldNames(names); });
        QStringList read;
        for (const TField* field : item_->Clone()->Fields()) {
            read.append(field->FieldName());
        }
        QCOMPARE(read, fields);
        // The nodes hold the displayed text, so they have to be looked up in capitals.
        expand(QStringLiteral("АКТИВЫ"));
        QCOMPARE(Dump(top(kTree)), QStringLiteral("Дерево(АКТИВЫ(КАССА(_),БАНК(_)),ПАССИВЫ(_))"));
        select(QStringLiteral("КАССА"));
        // The filter comes from the key, 2, and not from anything displayed.
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=2"));
    }

    // Siblings of one text: each record gets a node at first; a later fill gives the first
    // node of that text the later record.
    void siblingsOfOneText() {
        Exec(*db_, QStringLiteral("EXECUTE BLOCK AS BEGIN "
                                  "INSERT INTO NODES VALUES (7, 3, 'A21', 'A2', 'Дубль'); "
                                  "INSERT INTO NODES VALUES (8, 3, 'A22', 'A2', 'Дубль'); END"));
        build(-1);
        expand(QStringLiteral("Активы"));
        expand(QStringLiteral("Банк"));
        QTreeWidgetItem* bank = node(QStringLiteral("Банк"));
        QCOMPARE(Dump(bank), QStringLiteral("Банк(Дубль(_),Дубль(_))"));
        QCOMPARE(KeyOf(bank->child(0)), 7);
        QCOMPARE(KeyOf(bank->child(1)), 8);
        item_->FillNode(bank);
        QCOMPARE(bank->childCount(), 2);
        // Record 7 goes to the first "Дубль", then record 8 finds that same first node and takes
        // it over. The second node was not touched and still has 8 from the first fill.
        QCOMPARE(KeyOf(bank->child(0)), 8);
        QCOMPARE(KeyOf(bank->child(1)), 8);
    }

    // A node's records are read when it opens (or is selected open), not before.
    void childrenAreReadWhenTheNodeOpens() {
        build(-1);
        QTreeWidgetItem* liabilities = node(QStringLiteral("Пассивы"));
        QCOMPARE(Dump(liabilities), QStringLiteral("Пассивы(_)"));
        // Added while the branch already shows "Пассивы" unopened. The text stays the same until
        // the node opens, and then both records appear in one reading.
        Exec(*db_, QStringLiteral("INSERT INTO NODES VALUES (9, 5, 'P2', 'P', 'Резервы')"));
        QCOMPARE(Dump(liabilities), QStringLiteral("Пассивы(_)"));
        liabilities->setExpanded(true);
        QCOMPARE(Dump(liabilities), QStringLiteral("Пассивы(Капитал(_),Резервы(_))"));
        // Opened without the manager hearing it: selecting the open node fills it.
        QTreeWidgetItem* reserves = node(QStringLiteral("Резервы"));
        Exec(*db_, QStringLiteral("INSERT INTO NODES VALUES (10, 9, 'P21', 'P2', 'Фонд')"));
        // With signals blocked the widget opens the node but tells nobody, which leaves an open
        // node with its placeholder unread.
        tree_->blockSignals(true);
        reserves->setExpanded(true);
        tree_->blockSignals(false);
        QCOMPARE(Dump(reserves), QStringLiteral("Резервы(_)"));
        tree_->setCurrentItem(reserves);
        QCOMPARE(Dump(reserves), QStringLiteral("Резервы(Фонд(_))"));
        // A collapsed node with a placeholder is not read by selecting it.
        select(QStringLiteral("Капитал"));
        QCOMPARE(Dump(node(QStringLiteral("Капитал"))), QStringLiteral("Капитал(_)"));
        // The tree's own expanding handler runs after the fill and may refuse the expansion.
        QStringList asked;
        // `allow` arrives as true. Clearing it keeps the node closed, but the children have been
        // read by then.
        mgr_->TreeOnExpanding = [&](QTreeWidgetItem* n, bool& allow) {
            asked.append(
                QStringLiteral("%1 %2 %3").arg(n->text(0)).arg(allow).arg(n->childCount()));
            allow = false;
        };
        expand(QStringLiteral("Капитал"));
        // The 1 is `allow` on entry and the 0 the number of children: "Капитал" owns no records,
        // so the fill removed the placeholder and added nothing.
        QCOMPARE(asked, QStringList{QStringLiteral("Капитал 1 0")});
        QVERIFY(!node(QStringLiteral("Капитал"))->isExpanded());
    }

    // A query's clone is built anew by a refresh (a table's re-reads its records); the branch
    // shows the new records, and a live query's records (by their key) keep their nodes.
    void queryBranchRefresh_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("live query") << true;
        QTest::newRow("read-only query") << false;
    }

    void queryBranchRefresh() {
        QFETCH(bool, live);
        TQuery query;
        query.SetDatabase(db_.get());
        query.SetSQL(QStringLiteral("SELECT * FROM NODES ORDER BY ID"));
        // A live query gives its records keys. Without one there is no key to recognise a record
        // by, so the checks on kept nodes further down are made for the live row alone.
        query.SetRequestLive(live);
        query.Open();
        mgr_ = new TDictionaryMgr(form_.get());
        mgr_->SetMgrOwner(tree_.get());
        item_ = newItem(kTree, -1, &query);
        mgr_->Loaded();
        expand(QStringLiteral("Активы"));
        QTreeWidgetItem* cash = node(QStringLiteral("Касса"));
        QPointer<TCloneDBDataSet> clone = item_->Clone();
        Exec(*db_, QStringLiteral("INSERT INTO NODES VALUES (9, 1, 'A3', 'A', 'Депозит')"));
        // Reopening the query already makes the item build a new clone and fill the root;
        // Refresh() then does it again.
        query.Close();
        query.Open();
        item_->Refresh();
        QVERIFY(!clone);
        // Building the clone fills the root, and the refresh fills it again: the nodes that
        // were there are read two levels deeper.
        QCOMPARE(
            Dump(top(kTree)),
            QStringLiteral("Дерево(Активы(Касса(Касса рублевая),Банк,Депозит),Пассивы(Капитал))"));
        if (live) {
            QCOMPARE(node(QStringLiteral("Касса")), cash);
            QVERIFY(node(QStringLiteral("Активы"))->isExpanded());
        }
        // The query is a local and ends with this function, before cleanup() frees form_, so its
        // item goes first.
        delete item_;
        item_ = nullptr;
    }

    // The accounts of the demo ledger as the accounts window shows them: synthetic accounts
    // (a number equal to its ONLYACC) under the balance and off-balance roots, the grid's query
    // filtered by the selected account.
    void accountsOfTheDemoLedger() {
        DemoCopy demo;
        TTable account;
        account.SetName(QStringLiteral("Account"));
        account.SetDatabase(demo.db());
        account.SetTableName(QStringLiteral("ACCOUNT"));
        // Sorted by account number, so the first child of a root is the account with the lowest
        // number.
        account.SetIndexFieldNames(QStringLiteral("ACCOUNT"));
        account.Open();
        TQuery grid;
        grid.SetName(QStringLiteral("GridAcc"));
        grid.SetDatabase(demo.db());
        grid.SetSQL(QStringLiteral("SELECT ACCOUNT, ONLYACC, NAME FROM ACCOUNT ORDER BY ACCOUNT"));
        grid.Open();
        TDataSource source;
        QTreeWidget tree;
        const QString balance = QStringLiteral("Балансовые счета");
        const QString offBalance = QStringLiteral("Забалансовые счета");
        new QTreeWidgetItem(&tree, QStringList{balance});
        new QTreeWidgetItem(&tree, QStringList{offBalance});
        // Declared after the tree, the source and the data sets, and so destroyed before them,
        // taking the manager and both items along.
        QObject form;
        auto* mgr = new TDictionaryMgr(&form);
        mgr->SetMgrOwner(&tree);
        mgr->SetDataSource(&source);
        // Accounts numbered below this limit go under the balance root, the others under the
        // off-balance root.
        const QString limit = QStringLiteral("100000000");
        for (const QString& root : {balance, offBalance}) {
            const QString op = root == balance ? QStringLiteral("<") : QStringLiteral(">=");
            auto* item = new TDictionaryItem(&form);
            item->SetMgr(mgr);
            item->SetNodeName(root);
            item->SetMaxLevel(1);
            item->SetDisplayFieldName(QStringLiteral("ACCOUNT"));
            item->SetSourceFieldName(QStringLiteral("ACCOUNT"));
            item->SetConnectedFieldName(QStringLiteral("ONLYACC"));
            item->SetConnectedDataSet(&grid);
            // The balances are not read: the nodes and filters need these fields only.
            item->SetCloneFieldNames(QStringLiteral("ONLYACC;NAME"));
            item->SetDataSet(&account);
            // Everything is captured by copy, because `op` ends with each turn of the loop while
            // the handlers run much later.
            item->OnSetDictFilter = [=](TDataSet&, TField*, TField*, QTreeWidgetItem*,
                                        QString& filter) {
                // No owner or parent field is set, so the handler supplies the entire condition,
                // for the first root "(ACCOUNT=ONLYACC)AND(ACCOUNT<100000000)".
                filter = "(ACCOUNT=ONLYACC)AND(ACCOUNT" + op + limit + ')';
            };
            // Builds the node's text from number and name. NAME has to be among the clone's fields
            // for this, which is why it is named above.
            item->OnGetDisplayString = [](TDataSet& dataSet, TField* field, QString& text) {
                text = field->AsString() + ". " +
                       dataSet.FieldByName(QStringLiteral("NAME"))->AsString();
            };
            item->OnSetConnectedFilter = [=](TDataSet&, TField*, TField*, QString& filter) {
                // The text is empty for a root, which gives "(ACCOUNT<100000000)". For an account
                // node the limit is appended to the item's own condition on ONLYACC.
                if (!filter.isEmpty()) {
                    filter += QStringLiteral(" AND");
                }
                filter += "(ACCOUNT" + op + limit + ')';
            };
        }
        mgr->Loaded();
        // ACCOUNT serves as both display and source field but is read once; with ONLYACC and NAME
        // that makes three.
        QCOMPARE(mgr->Items(0)->Clone()->FieldCount(), 3);
        const int synthetic =
            Scalar(*demo.db(), QStringLiteral("SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT = "
                                              "ONLYACC AND ACCOUNT < 100000000"))
                .toInt();
        // Guards the comparisons below from passing on an empty or nearly empty branch.
        QVERIFY(synthetic > 1);
        QTreeWidgetItem* balanceRoot = tree.topLevelItem(0);
        QCOMPARE(balanceRoot->childCount(), synthetic);
        QCOMPARE(tree.topLevelItem(1)->childCount(),
                 Scalar(*demo.db(), QStringLiteral("SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT = "
                                                   "ONLYACC AND ACCOUNT >= 100000000"))
                     .toInt());
        // The lowest synthetic account of all. It lies under the balance root, since that root has
        // accounts and they are all numbered lower than the off-balance ones.
        const int first =
            Scalar(*demo.db(), QStringLiteral("SELECT MIN(ACCOUNT) FROM ACCOUNT WHERE ACCOUNT = "
                                              "ONLYACC"))
                .toInt();
        const QString name =
            Scalar(*demo.db(),
                   QStringLiteral("SELECT NAME FROM ACCOUNT WHERE ACCOUNT = %1").arg(first))
                .toString();
        QCOMPARE(balanceRoot->child(0)->text(0), QString::number(first) + ". " + name);
        // Loading selected the balance root: every balance account.
        QCOMPARE(source.DataSet(), &grid);
        QCOMPARE(grid.Filter(), QStringLiteral("(ACCOUNT<100000000)"));
        QCOMPARE(grid.RecordCount(),
                 Scalar(*demo.db(),
                        QStringLiteral("SELECT COUNT(*) FROM ACCOUNT WHERE ACCOUNT < 100000000"))
                     .toInt());
        tree.setCurrentItem(balanceRoot->child(0));
        QCOMPARE(grid.Filter(), QStringLiteral("[ONLYACC]=%1 AND(ACCOUNT<100000000)").arg(first));
        QCOMPARE(
            grid.RecordCount(),
            Scalar(*demo.db(),
                   QStringLiteral("SELECT COUNT(*) FROM ACCOUNT WHERE ONLYACC = %1").arg(first))
                .toInt());
        // Counting alone could match by chance, so each shown record is checked to belong to the
        // selected account.
        for (grid.First(); !grid.Eof(); grid.Next()) {
            QCOMPARE(grid.FieldByName(QStringLiteral("ONLYACC"))->AsInteger(), first);
        }
    }

    // Setters during loading only store; loading's end brings the branch up and selects the
    // root of item 0; an item joining a loaded manager is not loading.
    void loadingOnlyStores() {
        mgr_ = new TDictionaryMgr(form_.get());
        mgr_->SetMgrOwner(tree_.get());
        // The source shows something before the manager gets it; the manager has to remember this
        // as the data set to give back.
        source_->SetDataSet(other_.get());
        mgr_->SetDataSource(source_.get());
        item_ = newItem(kTree, 1);
        QVERIFY(mgr_->IsLoading());
        // An empty root, no clone and an untouched source: none of the setters called in newItem()
        // has acted yet.
        QCOMPARE(top(kTree)->childCount(), 0);
        QCOMPARE(item_->Clone(), nullptr);
        QCOMPARE(source_->DataSet(), other_.get());
        QCOMPARE(mgr_->RestoreDataSet(), other_.get());
        mgr_->Loaded();
        QVERIFY(!mgr_->IsLoading());
        QCOMPARE(Dump(top(kTree)), QStringLiteral("Дерево(Активы,Пассивы)"));
        QCOMPARE(tree_->currentItem(), top(kTree));
        QCOMPARE(mgr_->SelectedNode(), top(kTree));
        QCOMPARE(source_->DataSet(), connected_.get());
        // A late item is brought up at once, opening its data set.
        auto late = std::make_unique<TTable>();
        late->SetDatabase(db_.get());
        late->SetTableName(QStringLiteral("NODES"));
        TDictionaryItem* second = newItem(kSecond, 1, late.get());
        // The table was never opened by the test, so the item opened it while coming up.
        QVERIFY(late->Active());
        QCOMPARE(Dump(top(kSecond)), QStringLiteral("Второе(Активы,Пассивы)"));
        // Another data source: the old one shows again what it showed when it was given.
        TDataSource another;
        mgr_->SetDataSource(&another);
        QCOMPARE(source_->DataSet(), other_.get());
        // The new source takes over at once what the active item shows, without a new selection.
        QCOMPARE(another.DataSet(), connected_.get());
        // The item reads from `late`, a local that is destroyed when the function ends, so it goes
        // first.
        delete second;
    }

    void rangeErrors_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("error");
        // The allowed range includes both ends: -1 means no limit, 32767 is the highest level. The
        // rows take each end and its neighbour outside.
        const QString range = QStringLiteral("Диапазон значений свойства MaxLevel -1..32767.");
        QTest::newRow("-2") << -2 << range;
        QTest::newRow("32768") << 32768 << range;
        QTest::newRow("-1") << -1 << QString();
        QTest::newRow("32767") << 32767 << QString();
    }

    void rangeErrors() {
        QFETCH(int, value);
        QFETCH(QString, error);
        // An item without a manager or data set: the range is checked in the setter itself.
        TDictionaryItem item;
        // A known starting value, so that a refused change can be seen to have left it alone.
        item.SetMaxLevel(3);
        const Failure failure = FailureOf([&] { item.SetMaxLevel(value); });
        QCOMPARE(failure.message, error);
        QCOMPARE(failure.className, error.isEmpty() ? QStringLiteral("(no error)")
                                                    : QStringLiteral("ErDictionaryError"));
        QCOMPARE(item.MaxLevel(), error.isEmpty() ? value : 3);
    }

    void itemIndexPastTheEnd() {
        build(1);
        newItem(kSecond, 1);
        QCOMPARE(mgr_->Items(1)->NodeName(), kSecond);
        // Two items make 0 and 1 the valid indexes, so 2 is the first wrong one. In the message
        // the first number is the index asked for and the second the count, which happen to be
        // equal here; index 7 below tells them apart.
        const Failure past = FailureOf([&] { mgr_->Items(2); });
        QCOMPARE(past.className, QStringLiteral("ErDictionaryError"));
        QCOMPARE(past.message, QStringLiteral("Индекс (2) вышел за границы (2)."));
        QCOMPARE(ErrorOf([&] { mgr_->Items(7); }),
                 QStringLiteral("Индекс (7) вышел за границы (2)."));
    }

    // A name of no top-level node leaves the item without a root; another root's name moves
    // the branch there.
    void nodeName() {
        build(1);
        QTreeWidgetItem* root = top(kTree);
        item_->SetNodeName(kSecond);
        QCOMPARE(item_->NodeName(), kSecond);
        QCOMPARE(item_->RootNode(), top(kSecond));
        QCOMPARE(Dump(top(kSecond)), QStringLiteral("Второе(Активы,Пассивы)"));
        // The old root keeps nodes without records until it is filled again.
        QCOMPARE(Dump(root), QStringLiteral("Дерево(Активы,Пассивы)"));
        // The nodes left under the old root have lost their bookmarks and belong to no item, so
        // selecting one cannot filter by a record.
        QCOMPARE(KeyOf(root->child(0)), -1);
        QCOMPARE(mgr_->ItemOfNode(root->child(0)), nullptr);
        item_->SetNodeName(QStringLiteral("Нет такого"));
        // An unknown name is not kept. The item falls back to an empty name, level 0 and no root.
        QCOMPARE(item_->NodeName(), QString());
        QCOMPARE(item_->MaxLevel(), 0);
        QCOMPARE(item_->RootNode(), nullptr);
    }

    // Items for the top-level nodes that have none, named by the first free number; items of
    // nodes that are gone are freed.
    void syncItems() {
        // A foreign object on the same form already has the name the first new item would get.
        // Numbering has to look at the names of the form's children, not at the manager's items
        // alone.
        auto* namesake = new QObject(form_.get());
        namesake->setObjectName(QStringLiteral("DictionaryItem1"));
        build(1);
        item_->setObjectName(QStringLiteral("Мой"));
        mgr_->SyncItems();
        // "Дерево" has its item already, so two are added, for "Второе" and "Прочее". The existing
        // item keeps its place and its name.
        QCOMPARE(mgr_->Count(), 3);
        QStringList names, nodeNames;
        for (int i = 0; i < mgr_->Count(); ++i) {
            names.append(mgr_->Items(i)->objectName());
            nodeNames.append(mgr_->Items(i)->NodeName());
            QCOMPARE(mgr_->Items(i)->parent(), form_.get());
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Мой"), QStringLiteral("DictionaryItem2"),
                                     QStringLiteral("DictionaryItem3")}));
        QCOMPARE(nodeNames, (QStringList{kTree, kSecond, kOutside}));
        QPointer<TDictionaryItem> second = mgr_->Items(1);
        QPointer<TDictionaryItem> third = mgr_->Items(2);
        // The node goes behind the items' back; the item of it is freed by the next SyncItems(),
        // which is what the QPointer shows.
        delete top(kSecond);
        mgr_->SyncItems();
        QVERIFY(!second);
        QVERIFY(third);
        QCOMPARE(mgr_->Count(), 2);
        // As many items as nodes: nothing more is freed, nothing made.
        mgr_->SyncItems();
        QCOMPARE(mgr_->Count(), 2);
        new QTreeWidgetItem(tree_.get(), QStringList{QStringLiteral("Новое")});
        mgr_->SyncItems();
        QCOMPARE(mgr_->Count(), 3);
        // Number 2 became free with the item of "Второе" and is given out again, while 1 still
        // belongs to the foreign object.
        QCOMPARE(mgr_->Items(2)->objectName(), QStringLiteral("DictionaryItem2"));
        QCOMPARE(mgr_->Items(2)->NodeName(), QStringLiteral("Новое"));
        // A tree given after loading: its nodes get items at once, and its notices are heard.
        QTreeWidget another;
        for (const QString& text :
             {kTree, QStringLiteral("Новое"), QStringLiteral("Ещё"), QStringLiteral("И ещё")}) {
            new QTreeWidgetItem(&another, QStringList{text});
        }
        mgr_->SetMgrOwner(&another);
        // The new items are numbered 4 and 5, not 3: the item of "Прочее" still held 3 when they
        // were named and was freed afterwards.
        names.clear();
        for (int i = 0; i < mgr_->Count(); ++i) {
            names.append(mgr_->Items(i)->objectName() + ' ' + mgr_->Items(i)->NodeName());
        }
        // The item of "Прочее", a node the new tree lacks, was freed.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Мой Дерево"), QStringLiteral("DictionaryItem2 Новое"),
                              QStringLiteral("DictionaryItem4 Ещё"),
                              QStringLiteral("DictionaryItem5 И ещё")}));
        // Changing the tree ties the item to its new root but does not fill it; Refresh() does
        // that.
        QCOMPARE(Dump(another.topLevelItem(0)), kTree);
        item_->Refresh();
        QCOMPARE(Dump(another.topLevelItem(0)), QStringLiteral("Дерево(Активы,Пассивы)"));
        // The second child is "Пассивы", record 5. The filter shows that the manager now listens
        // to the new tree.
        another.setCurrentItem(another.topLevelItem(0)->child(1));
        QCOMPARE(mgr_->ActiveItem(), item_);
        QCOMPARE(connected_->Filter(), QStringLiteral("[OWNER_ID]=5"));
        // `another` is a local, so the manager returns to the fixture's tree before it is
        // destroyed.
        mgr_->SetMgrOwner(tree_.get());
    }

    // Record nodes show their item's image and the active item's selected image; roots keep
    // their own; the tree's own handlers have the last word; the icon shows both pictures.
    void images() {
        // The position in this list is the image index: 0 red, 1 green, 2 blue, 3 cyan, 4 magenta,
        // 5 yellow. An icon's colour thus tells which index was used for it.
        const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
        ImageList list(16, 16);
        for (const QColor& color : colors) {
            QPixmap picture(16, 16);
            picture.fill(color);
            list.add(picture);
        }
        TDictionaryItem* second = nullptr;
        build(1, [&](TDictionaryItem& item) {
            item.SetNodeImageIndex(4);
            item.SetNodeSelectedIndex(3);
            // Called for a new node and writes 5 and 5 into it. The tree still shows the item's 4
            // and 3, so the checks can tell stored from shown images.
            item.OnSetNodeImageIndex = [](TDataSet&, QTreeWidgetItem* n) {
                TDictionaryMgr::SetNodeImages(n, 5, 5);
            };
            // The root is no record node, so the images 0 and 1 put on it by hand must outlast the
            // item's settings.
            TDictionaryMgr::SetNodeImages(top(kTree), 0, 1);
            second = newItem(kSecond, 1);
            second->SetNodeImageIndex(2);
            second->SetNodeSelectedIndex(5);
            mgr_->TreeOnGetImageIndex = [](QTreeWidgetItem* n) {
                // The parent is tested too, because the second branch has a "Пассивы" of its own
                // that must keep its item's image.
                if (n->text(0) == QStringLiteral("Пассивы") && n->parent() &&
                    n->parent()->text(0) == kTree) {
                    n->setData(0, TDictionaryMgr::ImageIndexRole, 2);
                }
            };
            mgr_->SetImages(&list);
        });
        QTreeWidgetItem* root = top(kTree);
        QTreeWidgetItem* assets = root->child(0);
        QTreeWidgetItem* liabilities = root->child(1);
        // The new node took the handler's images, the tree shows the item's.
        QCOMPARE(TDictionaryMgr::NodeStateIndex(assets), -1);
        // Four sources in a row: the root keeps its own 0 and 1, "Активы" takes 4 and 3 from the
        // item, and "Пассивы" gets 2 from the tree's handler, which is asked last.
        QCOMPARE(mgr_->ImageIndexOf(root), 0);
        QCOMPARE(mgr_->SelectedIndexOf(root), 1);
        QCOMPARE(mgr_->ImageIndexOf(assets), 4);
        QCOMPARE(mgr_->SelectedIndexOf(assets), 3);
        QCOMPARE(mgr_->ImageIndexOf(liabilities), 2);
        QCOMPARE(ColorAt(root->icon(0), QIcon::Normal), colors[0]);
        QCOMPARE(ColorAt(root->icon(0), QIcon::Selected), colors[1]);
        // The icon carries both pictures, the normal one and the selected one, so the widget can
        // switch between them by itself.
        QCOMPARE(ColorAt(assets->icon(0), QIcon::Normal), colors[4]);
        QCOMPARE(ColorAt(assets->icon(0), QIcon::Selected), colors[3]);
        QCOMPARE(ColorAt(liabilities->icon(0), QIcon::Normal), colors[2]);
        // Another active item: its selected image for every record node.
        tree_->setCurrentItem(top(kSecond)->child(0));
        QCOMPARE(mgr_->ActiveItem(), second);
        // "Активы" belongs to the first item, whose selected image is 3, but the second item is
        // active now and its 5 holds for nodes of both branches.
        QCOMPARE(mgr_->SelectedIndexOf(assets), 5);
        QCOMPARE(ColorAt(assets->icon(0), QIcon::Selected), colors[5]);
        QCOMPARE(ColorAt(top(kSecond)->child(0)->icon(0), QIcon::Normal), colors[2]);
        // The images of one level applied again: the item's, then the handler's.
        item_->OnSetNodeImageIndex = nullptr;
        item_->SetNodeStateIndex(2);
        // Works on the children of the node it is given: "Активы" receives the state image 2,
        // while the root keeps its image 0.
        item_->ApplyNodeImages(root);
        QCOMPARE(TDictionaryMgr::NodeStateIndex(assets), 2);
        QCOMPARE(TDictionaryMgr::NodeImageIndex(root), 0);
    }
};

// Supplies main() with the application object that widgets need. The include after it brings in
// the meta-object code, necessary because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(TestDictionaryTree)
#include "tst_dictionarytree.moc"
