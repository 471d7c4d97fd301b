// The forward-only cursor: one row at a time from an open read, which ends (and commits)
// when the last row is read.
#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

#include "platform/data/DataSetInternal.h"
#include "platform/data/DataSource.h"

using namespace datasetimpl;

bool TDataSet::ReadForwardRow() {
    if (!forward_) {
        return false;
    }
    const QList<int> map = ColumnMap(*forward_);
    while (forward_->next()) {
        QVariantList row = ReadRow(*forward_, map);
        CalcRow(row);
        if (AcceptRow(row)) {
            rows_ = {row};
            cur_ = 0;
            return true;
        }
    }
    forward_.reset();
    return false;
}

void TDataSet::StartForward(TSqlResult query) {
    forward_ = std::make_unique<TSqlResult>(std::move(query));
    rows_.clear();
    windowAtStart_ = true;
    windowAtEnd_ = false;
    const bool any = ReadForwardRow();
    bof_ = true;
    eof_ = !any;
    cur_ = any ? 0 : -1;
}
