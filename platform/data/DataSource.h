#pragma once

#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <utility>

#include "platform/data/DataSet.h"

class TDataLink;

// Runs steps that must all happen, such as one notice to every link of a data set: a step that
// fails does not stop the others, and the first failure is kept to be raised once all ran.
class FirstFailure {
public:
    template <typename Step>
    void Run(Step&& step) {
        try {
            step();
        } catch (...) {
            Keep(std::current_exception());
        }
    }
    void Keep(std::exception_ptr failure) {
        if (!first_) {
            first_ = std::move(failure);
        }
    }
    // The first failure, handed over (null when every step succeeded).
    std::exception_ptr Take() { return std::exchange(first_, nullptr); }
    // Raises the first failure, if any.
    void Raise() {
        if (std::exception_ptr failure = Take()) {
            std::rethrow_exception(failure);
        }
    }

private:
    std::exception_ptr first_;
};

// Connects a data set to the controls that show it: they attach data links to the source and
// receive its notices.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // Does a change in a bound control start editing by itself.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool value) { autoEdit_ = value; }
    // A disabled source tells its links nothing and shows them an inactive data set.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // The data set's state, dsInactive without an active data set or when disabled.
    TDataSetState State() const;
    // Starts editing when AutoEdit allows it (for controls about to change a value).
    void Edit();

    const QList<TDataLink*>& DataLinks() const { return links_; }

    // Notices: the state changed; the data or the current record changed (field null: the
    // whole record); controls are to write their values.
    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&, TField* field)> OnDataChange;
    std::function<void(TDataSource&)> OnUpdateData;

    // The notice kinds passed from the data set.
    enum Notice {
        ActiveNotice,
        StateNotice,
        DataSetChangeNotice,
        ScrollNotice,
        RecordChangeNotice,
        UpdateDataNotice,
    };
    // Called by the data set. Every link and handler hears the notice even when one of them
    // fails; the first failure is raised after all of them were told.
    void Notify(Notice notice, TField* field, int info);

private:
    friend class TDataLink;
    friend class TDataSet;
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    QList<TDataLink*> links_;
    TDataSetState lastState_ = TDataSetState::dsInactive;
};

// What a control (or a detail data set) receives from its data source. Subclasses override
// the notices they need.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The source's data set is open (and the source enabled).
    bool Active() const;
    // The data set is in edit or insert state.
    bool Editing() const;
    // Starts editing through the source (auto-edit); returns whether the link now edits.
    bool Edit();

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() {}
    // The current record moved by `distance` records (0 when not known).
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    // A field (null: the whole record) of the current record changed.
    virtual void RecordChanged(TField* field) {}
    // Write the control's value into the field before the record is posted.
    virtual void UpdateData() {}

private:
    TDataSource* source_ = nullptr;
    bool editing_ = false;
};
