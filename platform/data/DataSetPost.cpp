// Editing and posting: insert, edit, post, cancel and delete, each post a statement of its
// own (INSERT ... RETURNING, UPDATE naming the old values of the changed columns, DELETE by
// key) in a short transaction unless the database is in one.
#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

#include "platform/data/DataSetInternal.h"
#include "platform/data/DataSource.h"

using namespace datasetimpl;

// ---------------------------------------------------------------- editing

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        UpdateRecord();
        if (modified_) {
            Post();
        } else {
            Cancel();
        }
    }
}

void TDataSet::UpdateRecord() {
    CheckEditing();
    DataEvent(TDataSource::UpdateDataNotice);
}

void TDataSet::InitRecord(QVariantList& row) {
    // Calculated and looked-up values of a new record start empty, as the toolkit has them:
    // OnCalcFields first runs when a field of it is set.
    row = NewRow();
}

void TDataSet::StartInsert(const Position& before) {
    oldRow_ = NewRow();
    InitRecord(editRow_);
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsInsert); });
    try {
        InitNewRecord();
        RunEvent(OnNewRecord);
    } catch (...) {
        // Refused: back where it was, as if nothing had been asked; the refusal is reported.
        FirstFailure refusal;
        refusal.Keep(std::current_exception());
        RestorePosition(before);
        refusal.Run([&] { AbandonInsert(); });
        refusal.Raise();
    }
    modified_ = false;
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Run([&] { RunEvent(AfterInsert); });
    failures.Raise();
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    RunEvent(BeforeInsert);
    const Position before = SavePosition();
    insertIndex_ = rows_.isEmpty() ? 0 : std::max(cur_, 0);
    StartInsert(before);
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    RunEvent(BeforeInsert);
    const Position before = SavePosition();
    if (source_.mode == CursorMode::Keyset && !windowAtEnd_) {
        LoadLast();
    }
    // The new record follows the last one, which is current again if it is abandoned.
    insertIndex_ = int(rows_.size());
    cur_ = int(rows_.size()) - 1;
    eof_ = true;
    StartInsert(before);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        return;
    }
    if (rows_.isEmpty()) {
        Insert();
        return;
    }
    CheckCanModify();
    RunEvent(BeforeEdit);
    editRow_ = rows_[cur_];
    oldRow_ = rows_[cur_];
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsEdit); });
    failures.Run([&] { DataEvent(TDataSource::RecordChangeNotice); });
    failures.Run([&] { RunEvent(AfterEdit); });
    failures.Raise();
}

void TDataSet::CheckRequiredFields() {
    for (TField* field : fieldList_) {
        if (field->FieldKind() == TFieldKind::fkData && field->Required() && !field->ReadOnly() &&
            IsNoValue(editRow_[field->Index()])) {
            throw EDatabaseError(
                QStringLiteral("Поле «%1» должно иметь значение.").arg(field->DisplayLabel()));
        }
    }
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        return;
    }
    UpdateRecord();
    RunEvent(BeforePost);
    CheckRequiredFields();
    const bool inserting = state_ == TDataSetState::dsInsert;
    std::optional<QVariantList> row = InternalPost();
    // The server has the record now (committed, or inside the database's transaction, which
    // decides for it): posting it again would store it twice. Whatever fails from here on,
    // the data set first stands on it in browse state, then the first failure is reported.
    FirstFailure failures;
    if (row) {
        failures.Run([&] { CalcRow(*row); });
        failures.Run([&] { ResyncAfterPost(*row, inserting); });
    }
    editRow_.clear();
    oldRow_.clear();
    failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Run([&] { RunEvent(AfterPost); });
    Tell(TDataSetEvent::AfterPost, failures);
    failures.Raise();
}

std::optional<QVariantList> TDataSet::InternalPost() {
    CheckCanModify();
    const bool inserting = state_ == TDataSetState::dsInsert;
    QStringList returning;
    QList<int> returningIndex;
    for (TField* field : fieldList_) {
        if (field->FieldKind() == TFieldKind::fkData && field->Column().inTable) {
            returning.append(QuoteIdentifier(field->Column().column));
            returningIndex.append(field->Index());
        }
    }
    const QString table = source_.updateTable;
    QString sql;
    QVariantList params;
    if (inserting) {
        QStringList columns;
        QStringList marks;
        for (TField* field : fieldList_) {
            const QVariant value = editRow_[field->Index()];
            if (field->FieldKind() != TFieldKind::fkData || !field->Column().inTable ||
                field->Column().computed || value.isNull()) {
                continue;
            }
            columns.append(QuoteIdentifier(field->Column().column));
            marks.append(QStringLiteral("?"));
            params.append(value);
        }
        sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, columns.join(QStringLiteral(", ")),
                                           marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets;
        QStringList checks;
        QVariantList checkParams;
        for (TField* field : fieldList_) {
            const int i = field->Index();
            if (field->FieldKind() != TFieldKind::fkData || !field->Column().inTable ||
                field->Column().computed || SameValue(editRow_[i], oldRow_[i])) {
                continue;
            }
            const QString column = QuoteIdentifier(field->Column().column);
            sets.append(column + QStringLiteral(" = ?"));
            params.append(editRow_[i]);
            checks.append(column + QStringLiteral(" IS NOT DISTINCT FROM ?"));
            checkParams.append(oldRow_[i]);
        }
        if (sets.isEmpty()) {
            return std::nullopt;  // nothing changed: nothing to send
        }
        QStringList where;
        for (int index : keyIndex_) {
            where.append(QuoteIdentifier(fieldList_[index]->Column().column) +
                         QStringLiteral(" = ?"));
            params.append(oldRow_[index]);
        }
        where.append(checks);
        params.append(checkParams);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    }
    sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));
    QVariantList row = editRow_;
    bool changedByOther = false;
    ExecWrite(sql, params, [&](TSqlResult& query) {
        // A statement with RETURNING yields one row; asking for a second would repeat it.
        if (!query.next()) {
            changedByOther = true;
            return;
        }
        QList<int> map;
        for (int i = 0; i < fieldList_.size(); ++i) {
            map.append(returningIndex.indexOf(i));
        }
        const QVariantList fresh = ReadRow(query, map);
        for (int index : returningIndex) {
            row[index] = fresh[index];
        }
        row[serialIndex_] = fresh[serialIndex_];
        // Zero rows updated: the server still hands out a row, of nulls.
        for (int index : keyIndex_) {
            if (row[index].isNull()) {
                changedByOther = true;
            }
        }
        if (changedByOther) {
            throw EDatabaseError(kChangedByOther);
        }
    });
    if (changedByOther) {
        throw EDatabaseError(kChangedByOther);
    }
    return row;
}

void TDataSet::ResyncAfterPost(const QVariantList& row, bool inserted) {
    InvalidateCount();
    const QVariantList key = RowKey(row);
    if (source_.mode == CursorMode::Keyset) {
        const bool moved = inserted || cur_ < 0 || RowKey(rows_[cur_]) != key;
        if (!moved) {
            rows_[cur_] = row;
            return;
        }
        try {
            LoadAt(&key);
        } catch (...) {
            // The posted record alone, both ways open: moving reads on from its key.
            rows_ = {row};
            cur_ = 0;
            windowAtStart_ = windowAtEnd_ = false;
            bof_ = eof_ = false;
            throw;
        }
        return;
    }
    if (inserted) {
        const int at = std::clamp(insertIndex_, 0, int(rows_.size()));
        KeepReadRows(at, &row, true);
        rows_.insert(at, row);
        cur_ = at;
    } else if (cur_ >= 0) {
        KeepReadRows(cur_, &row, false);
        rows_[cur_] = row;
    }
    bof_ = eof_ = false;
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        return;
    }
    RunEvent(BeforeCancel);
    FirstFailure failures;
    if (state_ == TDataSetState::dsInsert) {
        failures.Run([&] { AbandonInsert(); });
    } else {
        editRow_.clear();
        oldRow_.clear();
        failures.Run([&] { SetState(TDataSetState::dsBrowse); });
        failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    }
    failures.Run([&] { RunEvent(AfterCancel); });
    Tell(TDataSetEvent::AfterCancel, failures);
    failures.Raise();
}

TDataSet::Position TDataSet::SavePosition() const {
    return {rows_, cur_, bof_, eof_, windowAtStart_, windowAtEnd_};
}

void TDataSet::RestorePosition(const Position& position) {
    rows_ = position.rows;
    cur_ = position.cur;
    bof_ = position.bof;
    eof_ = position.eof;
    windowAtStart_ = position.atStart;
    windowAtEnd_ = position.atEnd;
}

void TDataSet::AbandonInsert() {
    editRow_.clear();
    oldRow_.clear();
    // An append marked the end as reached; the record it followed is an ordinary current one.
    if (!rows_.isEmpty()) {
        eof_ = false;
    }
    FirstFailure failures;
    failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Raise();
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (rows_.isEmpty() || cur_ < 0) {
        Error(kEmpty);
    }
    CheckCanModify();
    RunEvent(BeforeDelete);
    InternalDelete();
    // The server deleted the record: whatever fails from here on, the data set leaves it
    // first, then the first failure is reported.
    FirstFailure failures;
    failures.Run([&] { ResyncAfterDelete(); });
    if (state_ == TDataSetState::dsEdit) {
        editRow_.clear();
        oldRow_.clear();
        failures.Run([&] { SetState(TDataSetState::dsBrowse); });
    }
    failures.Run([&] { DataEvent(TDataSource::DataSetChangeNotice); });
    failures.Run([&] { RunEvent(AfterDelete); });
    Tell(TDataSetEvent::AfterDelete, failures);
    failures.Raise();
}

void TDataSet::InternalDelete() {
    const QVariantList& row = rows_[cur_];
    QStringList where;
    QVariantList params;
    for (int index : keyIndex_) {
        where.append(QuoteIdentifier(fieldList_[index]->Column().column) + QStringLiteral(" = ?"));
        params.append(row[index]);
    }
    const QString keyColumn = QuoteIdentifier(fieldList_[keyIndex_[0]]->Column().column);
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
            .arg(source_.updateTable, where.join(QStringLiteral(" AND ")), keyColumn);
    ExecWrite(sql, params, [&](TSqlResult& query) {
        if (!query.next() || query.value(0).isNull()) {
            throw EDatabaseError(kChangedByOther);
        }
    });
    InvalidateCount();
}

void TDataSet::ResyncAfterDelete() {
    auto drop = [this] {
        rows_.removeAt(cur_);
        cur_ = std::min(cur_, int(rows_.size()) - 1);
        bof_ = eof_ = rows_.isEmpty();
    };
    if (source_.mode == CursorMode::Keyset) {
        const QVariantList key = RowKey(rows_[cur_]);
        try {
            LoadAt(&key);
        } catch (...) {
            // Deleted all the same: the window goes on without it.
            drop();
            throw;
        }
        return;
    }
    KeepReadRows(cur_, nullptr, false);
    drop();
}
