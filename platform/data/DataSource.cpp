/*
 * Passes a data set's notices on to the links attached to a source, and lets a link ask for
 * editing in the other direction. A link reads its state through the source, which reports
 * dsInactive while it is disabled or has no data set. Source and link point at each other, so each
 * clears the other's pointer when it goes away. Failures in links and handlers are collected and
 * the first is raised at the end.
 */
#include "platform/data/DataSource.h"

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

// The links are still attached when the data set is dropped, so they hear ActiveChanged. Their
// pointers are then cleared directly, which keeps a link that outlives the source from calling
// RemoveLink on it.
TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    for (TDataLink* link : links_) {
        link->source_ = nullptr;
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    if (dataSet_) {
        dataSet_->DetachDataSource(this);
    }
    dataSet_ = dataSet;
    if (dataSet_) {
        dataSet_->AttachDataSource(this);
    }
    Notify(ActiveNotice, nullptr, 0);
}

void TDataSource::SetEnabled(bool value) {
    if (enabled_ == value) {
        return;
    }
    enabled_ = value;
    Notify(ActiveNotice, nullptr, 0);
}

TDataSetState TDataSource::State() const {
    if (!dataSet_ || !enabled_) {
        return TDataSetState::dsInactive;
    }
    return dataSet_->State();
}

// Does nothing when a record is already being edited or inserted, since only dsBrowse may turn
// into editing here.
void TDataSource::Edit() {
    if (autoEdit_ && dataSet_ && dataSet_->State() == TDataSetState::dsBrowse) {
        dataSet_->Edit();
    }
}

void TDataSource::AddLink(TDataLink* link) {
    links_.append(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.removeAll(link);
}

void TDataSource::Notify(Notice notice, TField* field, int info) {
    // Only ActiveNotice reaches a disabled source: it shows an inactive data set, so its links
    // must learn that the data set went away (and came back when it is enabled again).
    if (!enabled_ && notice != ActiveNotice) {
        return;
    }
    // lastState_ is updated before anyone is told, so a notice raised from inside a handler
    // compares with the new state and does not report the same change twice.
    const TDataSetState state = State();
    const bool stateChanged = state != lastState_;
    lastState_ = state;
    // A link may leave (or others) while it is told: work on a copy, skip the gone.
    const QList<TDataLink*> links = links_;
    FirstFailure failures;
    auto tell = [&](const std::function<void(TDataLink*)>& notify) {
        for (TDataLink* link : links) {
            if (links_.contains(link)) {
                failures.Run([&] { notify(link); });
            }
        }
    };
    switch (notice) {
        case ActiveNotice:
            tell([](TDataLink* link) {
                // Refreshed without calling EditingChanged, so a link that shows the editing state
                // must reread it in ActiveChanged. StateNotice later compares against this value.
                link->editing_ = link->Editing();
                link->ActiveChanged();
            });
            if (stateChanged && OnStateChange) {
                failures.Run([&] { OnStateChange(*this); });
            }
            break;
        case StateNotice:
            tell([](TDataLink* link) {
                const bool editing = link->Editing();
                if (editing != link->editing_) {
                    link->editing_ = editing;
                    link->EditingChanged();
                }
            });
            if (stateChanged && OnStateChange) {
                failures.Run([&] { OnStateChange(*this); });
            }
            break;
        case DataSetChangeNotice:
            tell([](TDataLink* link) { link->DataSetChanged(); });
            if (OnDataChange) {
                failures.Run([&] { OnDataChange(*this, nullptr); });
            }
            break;
        case ScrollNotice:
            tell([info](TDataLink* link) { link->DataSetScrolled(info); });
            if (OnDataChange) {
                failures.Run([&] { OnDataChange(*this, nullptr); });
            }
            break;
        case RecordChangeNotice:
            tell([field](TDataLink* link) { link->RecordChanged(field); });
            if (OnDataChange) {
                failures.Run([&] { OnDataChange(*this, field); });
            }
            break;
        case UpdateDataNotice:
            tell([](TDataLink* link) { link->UpdateData(); });
            if (OnUpdateData) {
                failures.Run([&] { OnUpdateData(*this); });
            }
            break;
    }
    failures.Raise();
}

// The subclass part is already destroyed here, so the ActiveChanged call reaches only the empty
// base version. A subclass that must react has to detach in its own destructor.
TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) {
        return;
    }
    if (source_) {
        source_->RemoveLink(this);
    }
    source_ = source;
    if (source_) {
        source_->AddLink(this);
    }
    editing_ = Editing();
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    return source_ && source_->State() != TDataSetState::dsInactive;
}

bool TDataLink::Editing() const {
    if (!source_) {
        return false;
    }
    const TDataSetState state = source_->State();
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

// The state is read again after the request because the source may decline it, for example with
// AutoEdit off.
bool TDataLink::Edit() {
    if (source_ && !Editing()) {
        source_->Edit();
    }
    return Editing();
}
