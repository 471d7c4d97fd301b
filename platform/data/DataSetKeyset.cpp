// The keyset cursor of tables: pages of rows read by key order, "SELECT FIRST n ... WHERE
// <after/before the key> ORDER BY <key order>", at most a few pages kept around the current record.
#include "platform/data/DataSet.h"

#include <ibase.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

#include "platform/data/DataSetInternal.h"
#include "platform/data/DataSource.h"

using namespace datasetimpl;

QString TDataSet::WhereClause(QVariantList* params) const {
    QStringList parts;
    if (!source_.where.isEmpty()) {
        parts.append('(' + source_.where + ')');
        params->append(source_.whereParams);
    }
    if (filtered_ && !filter_.isEmpty()) {
        parts.append(filter_.toSql(params));
    }
    return parts.join(QStringLiteral(" AND "));
}

QString TDataSet::KeyCondition(bool forward, const QVariantList& key, bool inclusive,
                               QVariantList* params) const {
    const int count = int(orderIndex_.size());
    auto column = [&](int k) {
        return QuoteIdentifier(fieldList_[orderIndex_[k]]->Column().column);
    };
    auto notNull = [&](int k) { return fieldList_[orderIndex_[k]]->Column().notNull; };
    QStringList parts;
    // A bound on the first column lets the server start its walk of the index there.
    if (!key[0].isNull() && (forward || notNull(0))) {
        parts.append(column(0) + (forward ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")));
        params->append(key[0]);
    }
    // Nulls sort first: a null is below every value.
    QStringList terms;
    for (int i = 0; i <= count; ++i) {
        if (i == count && !inclusive) {
            break;
        }
        QStringList conj;
        QVariantList termParams;
        bool impossible = false;
        for (int j = 0; j < i && j < count; ++j) {
            if (key[j].isNull()) {
                conj.append(column(j) + QStringLiteral(" IS NULL"));
            } else {
                conj.append(column(j) + QStringLiteral(" = ?"));
                termParams.append(key[j]);
            }
        }
        if (i < count) {
            if (forward) {
                if (key[i].isNull()) {
                    conj.append(column(i) + QStringLiteral(" IS NOT NULL"));
                } else {
                    conj.append(column(i) + QStringLiteral(" > ?"));
                    termParams.append(key[i]);
                }
            } else if (key[i].isNull()) {
                impossible = true;
            } else if (notNull(i)) {
                conj.append(column(i) + QStringLiteral(" < ?"));
                termParams.append(key[i]);
            } else {
                conj.append(QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(column(i)));
                termParams.append(key[i]);
            }
        }
        if (impossible) {
            continue;
        }
        terms.append('(' + conj.join(QStringLiteral(" AND ")) + ')');
        params->append(termParams);
    }
    parts.append(terms.isEmpty() ? QStringLiteral("1 = 0")
                                 : '(' + terms.join(QStringLiteral(" OR ")) + ')');
    return parts.join(QStringLiteral(" AND "));
}

QList<QVariantList> TDataSet::FetchPage(bool forward, const QVariantList* key, bool inclusive,
                                        int count, bool* exhausted) {
    QList<QVariantList> result;
    QVariantList cursor = key ? *key : QVariantList();
    bool haveKey = key != nullptr;
    bool firstRound = true;
    bool done = false;
    QStringList order;
    for (int index : orderIndex_) {
        order.append(QuoteIdentifier(fieldList_[index]->Column().column) +
                     (forward ? QString() : QStringLiteral(" DESC")));
    }
    const QString columns = SelectColumns();
    while (result.size() < count) {
        QVariantList params = source_.fromParams;
        QStringList where;
        const QString base = WhereClause(&params);
        if (!base.isEmpty()) {
            where.append(base);
        }
        if (haveKey) {
            where.append(KeyCondition(forward, cursor, inclusive && firstRound, &params));
        }
        // A record filter may refuse many rows: read whole pages even when few are wanted.
        const int batch = filtered_ && OnFilterRecord ? std::max(count, kPageSize) : count;
        QString sql =
            QStringLiteral("SELECT FIRST %1 %2 FROM %3").arg(batch).arg(columns, source_.from);
        if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        }
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        QList<QVariantList> raw;
        {
            // Page queries are prepared once per opening and run again with other keys.
            TSqlResult query = ExecRead(sql, params, &pages_);
            // Every page selects the same columns: they are matched once per opening.
            if (pageColumns_.isEmpty()) {
                pageColumns_ = ColumnMap(query);
            }
            while (query.next()) {
                raw.append(ReadRow(query, pageColumns_));
            }
        }
        bool rowsLeft = false;  // read but not looked at: there is more that way
        for (qsizetype r = 0; r < raw.size(); ++r) {
            QVariantList& row = raw[r];
            cursor = RowKey(row);
            CalcRow(row);
            if (AcceptRow(row)) {
                result.append(row);
                if (result.size() >= count) {
                    rowsLeft = r + 1 < raw.size();
                    break;
                }
            }
        }
        if (raw.size() < batch && !rowsLeft) {
            done = true;
            break;
        }
        haveKey = true;
        firstRound = false;
    }
    if (!forward) {
        std::reverse(result.begin(), result.end());
    }
    if (exhausted) {
        *exhausted = done;
    }
    return result;
}

void TDataSet::LoadFirst() {
    bool exhausted = false;
    rows_ = FetchPage(true, nullptr, false, kPageSize, &exhausted);
    windowAtStart_ = true;
    windowAtEnd_ = exhausted;
    cur_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
}

void TDataSet::LoadLast() {
    bool exhausted = false;
    rows_ = FetchPage(false, nullptr, false, kPageSize, &exhausted);
    windowAtEnd_ = true;
    windowAtStart_ = exhausted;
    cur_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.isEmpty();
}

void TDataSet::LoadAt(const QVariantList* key) {
    if (!key) {
        LoadFirst();
        return;
    }
    bool beforeDone = false;
    bool afterDone = false;
    QList<QVariantList> before = FetchPage(false, key, false, kPageSize / 2, &beforeDone);
    QList<QVariantList> after = FetchPage(true, key, true, kPageSize, &afterDone);
    rows_ = before + after;
    windowAtStart_ = beforeDone;
    windowAtEnd_ = afterDone;
    cur_ = after.isEmpty() ? int(before.size()) - 1 : int(before.size());
    bof_ = eof_ = rows_.isEmpty();
}

void TDataSet::TrimWindow() {
    const int extra = int(rows_.size()) - kMaxWindow;
    if (extra <= 0) {
        return;
    }
    if (cur_ >= rows_.size() / 2) {
        rows_.erase(rows_.begin(), rows_.begin() + extra);
        cur_ -= extra;
        windowAtStart_ = false;
    } else {
        rows_.erase(rows_.end() - extra, rows_.end());
        windowAtEnd_ = false;
    }
}

std::optional<QVariantList> TDataSet::FetchByKey(const QVariantList& key) {
    // Exactly this key, in one statement, whatever a record filter refuses around it.
    QStringList conds;
    QVariantList condParams;
    for (int k = 0; k < orderIndex_.size() && k < key.size(); ++k) {
        const QString column = QuoteIdentifier(fieldList_[orderIndex_[k]]->Column().column);
        if (key[k].isNull()) {
            conds.append(column + QStringLiteral(" IS NULL"));
        } else {
            conds.append(column + QStringLiteral(" = ?"));
            condParams.append(key[k]);
        }
    }
    const QList<QVariantList> rows = FetchMatching(conds, condParams);
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const QVariantList found = RowKey(rows.first());
    if (found.size() != key.size()) {
        return std::nullopt;
    }
    for (int i = 0; i < key.size(); ++i) {
        if (!SameValue(found[i], key[i])) {
            return std::nullopt;
        }
    }
    return rows.first();
}
