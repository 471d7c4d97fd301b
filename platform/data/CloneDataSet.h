#pragma once

#include <QPointer>

#include "platform/data/DataSet.h"

// A second, read-only cursor over the records of an open data set: the same connection and
// rows, with a current record, bookmarks and a filter of its own, so that a tree can walk and
// filter the records while the grid beside it keeps its place.
//
// Opening copies the source's description as it stands: its table or statement, its order and
// its fixed conditions (a master link restricts the clone as it restricts the source, to the
// master record of that moment), and copies of its fields with their display properties and
// OnGetText and calculation handlers. The source's own Filter and OnFilterRecord are not taken:
// the clone shows every record of the source's rows and is filtered by its own Filter,
// Filtered and OnFilterRecord only. Handlers shared this way must read the field and data set
// they are given, not fields of the source captured elsewhere.
//
// The clone neither moves nor filters the source, and the source's later moves, filters and
// re-reads leave the clone alone: Refresh re-reads the clone's records (records posted through
// the source since then appear), Resync takes the source's description anew (after its master
// moved). Bookmarks of the clone and of the source are interchangeable: both have the key order.
//
// Fields declared on the clone before it opens limit what it reads to those columns (a table
// with computed columns reads much faster so); the fields of the source's order are added to
// them when missing (as copies, dropped on closing).
//
// Opening raises EDatabaseError when there is no source, the source is closed or reads forward
// only; editing raises the read-only error ("Набор данных открыт только для чтения").
class TCloneDBDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TCloneDBDataSet(QObject* parent = nullptr);
    explicit TCloneDBDataSet(TDataSet* source, QObject* parent = nullptr);

    TDataSet* SourceDataSet() const { return origin_; }
    // Takes the source's database too. Raises when the clone is open.
    void SetSource(TDataSet* source);

    bool CanModify() const override { return false; }

    // Re-reads with the source's current description and stays on the current record; when that
    // is gone, on the nearest following one (the one before it after the last). Opens the clone
    // when it is closed.
    void Resync();

protected:
    void OpenCursor(Source& source) override;

private:
    QPointer<TDataSet> origin_;
};
