#include "platform/data/CloneDataSet.h"

TCloneDBDataSet::TCloneDBDataSet(QObject* parent) : TDataSet(parent) {}

TCloneDBDataSet::TCloneDBDataSet(TDataSet* source, QObject* parent) : TDataSet(parent) {
    SetSource(source);
}

// A null source is accepted and leaves the database as it was; opening then fails in OpenCursor.
void TCloneDBDataSet::SetSource(TDataSet* source) {
    if (source == this) {
        Error(QStringLiteral("набор данных не может быть вторым курсором над самим собой"));
    }
    CheckInactive();
    origin_ = source;
    if (source) {
        SetDatabase(source->GetDatabase());
    }
}

void TCloneDBDataSet::OpenCursor(Source& source) {
    if (!origin_) {
        Error(QStringLiteral("не задан исходный набор данных"));
    }
    if (origin_->GetDatabase() != GetDatabase()) {
        // The source moved to another database after it was given: follow it.
        SetDatabase(origin_->GetDatabase());
        CheckDatabase();
    }
    CopyCursorOf(*origin_, source);
}

void TCloneDBDataSet::Resync() {
    if (!Active()) {
        Open();
        return;
    }
    const TBookmark here = GetBookmark();
    DisableControls();
    try {
        Reopen();
        if (!here.IsNull() && BookmarkValid(here)) {
            GotoBookmark(here);
        } else if (!here.IsNull()) {
            // Gone: the nearest following record, or after the last the one before it, as
            // Refresh does (not back to the first).
            QList<QVariantList> near = ReadRecords(here, true, false, 1);
            if (near.isEmpty()) {
                near = ReadRecords(here, false, false, 1);
            }
            if (!near.isEmpty()) {
                GotoBookmark(RecordBookmark(near.first()));
            }
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}
