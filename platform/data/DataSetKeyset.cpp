// The keyset cursor of tables: pages of rows read by key order, "SELECT FIRST n ... WHERE
// <after/before the key> ORDER BY <key order>", at most a few pages kept around the current record.
#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <limits>
#include <optional>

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
        parts.append(filter_.toSql(params, walked_));
    }
    return parts.join(QStringLiteral(" AND "));
}

namespace {

int walkProbeRows = 0;
constexpr int kWalkProbeRows = 20000;

}  // namespace

int TDataSet::WalkProbeRows() {
    return walkProbeRows > 0 ? walkProbeRows : kWalkProbeRows;
}

void TDataSet::SetWalkProbeRows(int rows) {
    walkProbeRows = std::max(rows, 0);
}

void TDataSet::ChooseWalkedColumns() {
    if (walkedChosen_) {
        return;
    }
    walkedChosen_ = true;
    walked_.clear();
    if (source_.mode != CursorMode::Keyset || !filtered_ || filter_.isEmpty() ||
        source_.updateTable.isEmpty() || orderIndex_.isEmpty()) {
        return;
    }
    // The filter names columns as the statements write them (quoted).
    const QString leading = QuoteIdentifier(fieldList_[orderIndex_.first()]->Column().column);
    for (const QString& column : filter_.conjunctColumns()) {
        // The order's own column is walked anyway.
        if (column == leading) {
            continue;
        }
        QString name;
        for (const TField* field : fieldList_) {
            if (QuoteIdentifier(field->Column().column) == column) {
                name = field->Column().column;
                break;
            }
        }
        if (name.isEmpty()) {
            continue;
        }
        // Only a column that leads an active ascending index: the server would mark the
        // condition's records through it.
        TSqlResult index = ExecRead(
            QStringLiteral(
                "SELECT FIRST 1 1 FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = ? AND "
                "S.RDB$FIELD_NAME = ? AND S.RDB$FIELD_POSITION = 0 AND "
                "COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND COALESCE(I.RDB$INDEX_TYPE, 0) = 0"),
            {source_.updateTable, name});
        if (!index.next()) {
            continue;
        }
        // Walked along the column's index, the probe reads at most WalkProbeRows records.
        QVariantList params = source_.fromParams;
        const QString condition = filter_.conjunctSql(column, &params);
        TSqlResult probe = ExecRead(QStringLiteral("SELECT FIRST 1 SKIP %1 1 FROM %2 WHERE %3 "
                                                   "ORDER BY %4")
                                        .arg(WalkProbeRows())
                                        .arg(source_.from, condition, column),
                                    params);
        if (probe.next()) {
            walked_.insert(column);
        }
    }
}

namespace {

// The next value up (or down) of a key column whose values are whole steps: integers, and dates
// of DATE columns. "TRDATE >= <next day>" starts the server's walk of the index after the key's
// day; "TRDATE > <day>" makes it read every record of that day first (Firebird 3 checks those
// one by one). Nothing for other kinds, or at the end of the range.
std::optional<QVariant> nextStep(const TField* field, const QVariant& value, bool up) {
    switch (field->DataType()) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint: {
            const qint64 limit = field->DataType() == TFieldType::ftSmallint
                                     ? (up ? 32767 : -32768)
                                     : (up ? std::numeric_limits<qint32>::max()
                                           : std::numeric_limits<qint32>::min());
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok || number == limit) {
                return std::nullopt;
            }
            return QVariant(int(number + (up ? 1 : -1)));
        }
        case TFieldType::ftDateTime: {
            if (!field->Column().dateOnly || value.typeId() != QMetaType::QDate) {
                return std::nullopt;
            }
            const QDate next = value.toDate().addDays(up ? 1 : -1);
            if (!next.isValid()) {
                return std::nullopt;
            }
            return QVariant(next);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

QList<TDataSet::KeyRange> TDataSet::KeyRanges(bool forward, const QVariantList& key,
                                              bool inclusive) const {
    const int count = int(orderIndex_.size());
    auto field = [&](int k) { return fieldList_[orderIndex_[k]]; };
    auto column = [&](int k) { return QuoteIdentifier(field(k)->Column().column); };
    QList<KeyRange> ranges;
    // The nearest range first: the key's own values in every column but the last, beyond it in
    // the last; then one column fewer equal; ... down to the first column alone beyond the key.
    // Nulls sort first: a null is below every value.
    for (int i = count - 1; i >= 0; --i) {
        KeyRange prefix;
        for (int j = 0; j < i; ++j) {
            if (key[j].isNull()) {
                prefix.condition += column(j) + QStringLiteral(" IS NULL AND ");
            } else {
                prefix.condition += column(j) + QStringLiteral(" = ? AND ");
                prefix.params.append(key[j]);
            }
        }
        auto add = [&](const QString& condition, const QVariantList& params) {
            KeyRange range = prefix;
            range.condition += condition;
            if (condition.isEmpty()) {
                range.condition.chop(5);  // " AND "
            }
            range.params.append(params);
            ranges.append(range);
        };
        const QVariant& value = key[i];
        const bool itself = inclusive && i == count - 1;  // the key's own record belongs in
        if (value.isNull()) {
            if (forward) {
                add(itself ? QString() : column(i) + QStringLiteral(" IS NOT NULL"), {});
            } else if (itself) {
                add(column(i) + QStringLiteral(" IS NULL"), {});
            }
            continue;
        }
        if (itself) {
            add(column(i) + (forward ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")), {value});
        } else if (const auto next = nextStep(field(i), value, forward)) {
            add(column(i) + (forward ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")), {*next});
        } else {
            add(column(i) + (forward ? QStringLiteral(" > ?") : QStringLiteral(" < ?")), {value});
        }
        if (!forward && !field(i)->Column().notNull) {
            add(column(i) + QStringLiteral(" IS NULL"), {});
        }
    }
    return ranges;
}

QList<QVariantList> TDataSet::FetchPage(bool forward, const QVariantList* key, bool inclusive,
                                        int count, bool* exhausted) {
    ChooseWalkedColumns();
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
        // A record filter may refuse many rows: read whole pages even when few are wanted.
        const int batch = filtered_ && OnFilterRecord ? std::max(count, kPageSize) : count;
        const QList<KeyRange> ranges =
            haveKey ? KeyRanges(forward, cursor, inclusive && firstRound) : QList<KeyRange>{{}};
        QList<QVariantList> raw;
        for (const KeyRange& range : ranges) {
            QVariantList params = source_.fromParams;
            QStringList where;
            const QString base = WhereClause(&params);
            if (!base.isEmpty()) {
                where.append(base);
            }
            if (!range.condition.isEmpty()) {
                where.append(range.condition);
                params.append(range.params);
            }
            QString sql =
                QStringLiteral("SELECT FIRST %1 %2 FROM %3").arg(batch).arg(columns, source_.from);
            if (!where.isEmpty()) {
                sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            }
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
            // Page queries are prepared once per opening and run again with other keys.
            TSqlResult query = ExecRead(sql, params, &pages_);
            // Every page selects the same columns: they are matched once per opening.
            if (pageColumns_.isEmpty()) {
                pageColumns_ = ColumnMap(query);
            }
            while (raw.size() < batch && query.next()) {
                raw.append(ReadRow(query, pageColumns_));
            }
            if (raw.size() >= batch) {
                break;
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

// ---------------------------------------------------------------- searching a text on the server

bool TDataSet::CanSearchTextOnServer(const TField* field) const {
    if (!Active() || source_.mode != CursorMode::Keyset || !field || field->DataSet() != this ||
        field->FieldKind() != TFieldKind::fkData || field->OnGetText ||
        field->Column().column.isEmpty() || orderIndex_.isEmpty() ||
        (filtered_ && OnFilterRecord)) {
        return false;
    }
    // An integer without a display format shows its digits, as the server writes them.
    const TFieldType type = field->DataType();
    return type == TFieldType::ftString ||
           ((type == TFieldType::ftInteger || type == TFieldType::ftSmallint) &&
            field->DisplayFormat().isEmpty());
}

std::optional<TBookmark> TDataSet::SearchTextStep(const TField* field, const QString& text,
                                                  bool ignoreCase, bool atEntry, TBookmark& from,
                                                  bool& inclusive, int span, bool* atEnd) {
    if (!CanSearchTextOnServer(field)) {
        Error(QStringLiteral("поиск текста на сервере невозможен"));
    }
    *atEnd = false;
    const bool number = field->DataType() != TFieldType::ftString;
    const int length = number ? 20 : field->Column().length;
    if (text.isEmpty() || (length > 0 && text.size() > length)) {
        // Nothing longer than the column is in it.
        *atEnd = true;
        return std::nullopt;
    }
    span = std::max(span, 1);
    QStringList keys;
    QStringList order;
    for (int index : orderIndex_) {
        keys.append(QuoteIdentifier(fieldList_[index]->Column().column));
    }
    for (int i = 0; i < keys.size(); ++i) {
        order.append(QStringLiteral("K%1").arg(i));
    }
    QStringList aliased;
    for (int i = 0; i < keys.size(); ++i) {
        aliased.append(keys[i] + QStringLiteral(" AS K%1").arg(i));
    }
    // The string is a bound parameter; the server upper-cases both sides alike.
    const QString param = QStringLiteral("CAST(? AS VARCHAR(%1))").arg(length > 0 ? length : 8191);
    const QString sought = ignoreCase ? QStringLiteral("UPPER(%1)").arg(param) : param;
    const QString column = ignoreCase ? QStringLiteral("UPPER(D.S)") : QStringLiteral("D.S");
    const QString condition = atEntry ? QStringLiteral("POSITION(%1 IN %2) > 0").arg(sought, column)
                                      : QStringLiteral("%1 STARTING WITH %2").arg(column, sought);
    const QList<KeyRange> ranges =
        from.IsNull() ? QList<KeyRange>{{}} : KeyRanges(true, from.key_, inclusive);
    const QString source =
        number
            ? QStringLiteral("CAST(%1 AS VARCHAR(20))").arg(QuoteIdentifier(field->Column().column))
            : QuoteIdentifier(field->Column().column);
    // Both statements give the key columns first, read into the key fields as a page reads them.
    QList<int> keyColumns(fieldList_.size(), -1);
    for (int i = 0; i < orderIndex_.size(); ++i) {
        keyColumns[orderIndex_[i]] = i;
    }
    for (const KeyRange& range : ranges) {
        QVariantList params = source_.fromParams;
        QStringList where;
        const QString base = WhereClause(&params);
        if (!base.isEmpty()) {
            where.append(base);
        }
        if (!range.condition.isEmpty()) {
            where.append(range.condition);
            params.append(range.params);
        }
        const QString whereText =
            where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND ");
        // The stretch: the next `span` records of the order (an index walk), tested there.
        const QString stretch =
            QStringLiteral("SELECT FIRST %1 %2, %3 AS S FROM %4%5 ORDER BY %6")
                .arg(span)
                .arg(aliased.join(", "), source, source_.from, whereText, keys.join(", "));
        const QString find = QStringLiteral("SELECT FIRST 1 %1 FROM (%2) D WHERE %3 ORDER BY %4")
                                 .arg(order.join(", "), stretch, condition, order.join(", "));
        TSqlResult hit = ExecRead(find, params + QVariantList{text}, &pages_);
        if (hit.next()) {
            TBookmark found;
            found.valid_ = true;
            found.key_ = RowKey(ReadRow(hit, keyColumns));
            return found;
        }
        // Where the stretch ended: the next one starts after it.
        const QString last = QStringLiteral("SELECT FIRST 1 SKIP %1 %2 FROM %3%4 ORDER BY %5")
                                 .arg(span - 1)
                                 .arg(keys.join(", "), source_.from, whereText, keys.join(", "));
        TSqlResult end = ExecRead(last, params, &pages_);
        if (end.next()) {
            TBookmark reached;
            reached.valid_ = true;
            reached.key_ = RowKey(ReadRow(end, keyColumns));
            from = reached;
            inclusive = false;
            return std::nullopt;
        }
        // This range held fewer records than a stretch: on to the next one.
    }
    *atEnd = true;
    return std::nullopt;
}
