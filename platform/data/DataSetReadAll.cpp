// The read-all cursor of queries and procedures: every row read on opening, filtered in
// the client.
#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

#include "platform/data/DataSetInternal.h"
#include "platform/data/DataSource.h"

using namespace datasetimpl;

// Takes over the run DescribeResult kept, if there is one, so opening does not execute the
// statement twice. CalcRow works on the rows before they reach readRows_, so the filter sees
// calculated values and refiltering needs no new calculation.
void TDataSet::ReadAllRows() {
    rows_.clear();
    TSqlResult query = TakeResult(source_.sql, source_.sqlParams);
    const QList<int> map = ColumnMap(query);
    QList<QVariantList> raw;
    while (query.next()) {
        raw.append(ReadRow(query, map));
    }
    for (QVariantList& row : raw) {
        CalcRow(row);
    }
    readRows_ = raw;
    FilterReadRows();
}

void TDataSet::FilterReadRows() {
    QList<QVariantList> accepted;
    for (const QVariantList& row : std::as_const(readRows_)) {
        // AcceptRow works on a copy, so whatever it changes in the row reaches neither list.
        QVariantList candidate = row;
        if (AcceptRow(candidate)) {
            accepted.append(row);
        }
    }
    rows_ = accepted;
    windowAtStart_ = windowAtEnd_ = true;
    cur_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
}

// Carries a change over to readRows_, so that the next filtering does not undo it. A null `row`
// removes the record. `at` counts in rows_, which must still hold the old record there.
void TDataSet::KeepReadRows(int at, const QVariantList* row, bool insert) {
    if (source_.mode != CursorMode::ReadAll) {
        return;
    }
    if (insert) {
        // Before the record it was inserted at; an appended record comes last.
        const int before = at < rows_.size() ? ReadRowIndex(rows_[at]) : -1;
        readRows_.insert(before >= 0 ? before : readRows_.size(), *row);
        return;
    }
    const int index = at >= 0 && at < rows_.size() ? ReadRowIndex(rows_[at]) : -1;
    if (index < 0) {
        return;
    }
    if (row) {
        readRows_[index] = *row;
    } else {
        readRows_.removeAt(index);
    }
}

// Positions differ once rows are filtered out: with serials 5, 6, 7 read and 6 rejected, rows_[1]
// is readRows_[2].
int TDataSet::ReadRowIndex(const QVariantList& row) const {
    const QVariant serial = row.value(serialIndex_);
    for (int i = 0; i < readRows_.size(); ++i) {
        if (readRows_[i].value(serialIndex_) == serial) {
            return i;
        }
    }
    return -1;
}
