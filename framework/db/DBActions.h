#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <initializer_list>

#include "platform/data/FieldDataLink.h"

// What a data-set action (or a data-aware button) does to the data set of its data source.
enum TrDBAction {
    tbaCustom,
    tbaFirst,
    tbaPrior,
    tbaNext,
    tbaLast,
    tbaRefresh,
    tbaInsert,
    tbaAppend,
    tbaDelete,
    tbaEdit,
    tbaView,
    tbaPost,
    tbaCancel,
    tbaConfirmDelete,
    tbaNULL,
};

// The conditions an action's enabled state is made of.
enum TrDBOption {
    tboFirst,              // at the beginning (begin-of-data)
    tboLast,               // at the end (end-of-data)
    tboEmpty,              // not open, or at both the beginning and the end
    tboCanModify,          // the field (else the data set) can be modified
    tboInserting,          // inserting a record
    tboModifying,          // editing an existing record
    tboEditing,            // inserting or editing
    tboAfterEditAssigned,  // the data set has an after-edit handler
    tboNULL,               // there is a field and it is empty
};

// A set of TrDBOption, held in 16 bits.
class TrDBOptionSet {
public:
    constexpr TrDBOptionSet() = default;
    constexpr TrDBOptionSet(std::initializer_list<TrDBOption> options) {
        for (TrDBOption option : options) {
            bits_ |= quint16(1u << option);
        }
    }
    constexpr void Include(TrDBOption option) { bits_ |= quint16(1u << option); }
    constexpr bool Contains(TrDBOption option) const { return bits_ & (1u << option); }
    constexpr bool IsEmpty() const { return bits_ == 0; }
    constexpr quint16 Bits() const { return bits_; }
    constexpr bool operator==(const TrDBOptionSet&) const = default;

private:
    quint16 bits_ = 0;
};

// A kind's defaults: caption and hint (from the program's string table), shortcut, picture
// (index in the frame's data-set picture strip; -1 none), option sets, and the glyph resource
// of the data-aware buttons.
struct TrDBActionDefaults {
    QString caption;
    QString hint;
    QKeySequence shortCut;
    int imageIndex = -1;
    TrDBOptionSet negative;
    TrDBOptionSet positive;
    QString glyph;
};
const TrDBActionDefaults& DBActionDefaults(TrDBAction kind);

// The last word on enabling: the sender, its first field data link and the enabled state
// computed so far, which the handler may change.
using TOnActiveChanged =
    std::function<void(QObject* sender, TFieldDataLink* dataLink, bool& setEnabled)>;
// A notice without arguments beyond its sender (BeforeAction, AfterAction).
using TNotifyEvent = std::function<void(QObject* sender)>;

// True when the data set exists and is open, every option of `positive` holds and none of
// `negative` does (tested in the order of the enumeration, stopping at the first failure).
bool TestDataSetState(TDataSet* dataSet, TField* field, const TrDBOptionSet& positive,
                      const TrDBOptionSet& negative);
// Does what the kind says to the data set; true when something was done. Failures of the data
// set's operations are raised; only Refresh falls back, to reopening at the same record.
bool ExecuteDataSetAction(TDataSet* dataSet, TField* field, TrDBAction kind);

// A field data link that tells its owner of every change of activation, state, data set,
// position and record.
class TrDBActionLink : public TFieldDataLink {
public:
    explicit TrDBActionLink(std::function<void()> changed);
};
using TrBBDataLink = TrDBActionLink;
using TrSpeedDataLink = TrDBActionLink;

// The two data sources (with optional fields) an action or a data-aware button works on, and
// the conditions that enable it.
class TrDBActionState {
public:
    // `changed` runs on every notice of either link.
    explicit TrDBActionState(std::function<void()> changed);

    TrDBActionLink& Link() { return link_; }
    const TrDBActionLink& Link() const { return link_; }
    TrDBActionLink& ControlLink() { return control_; }
    const TrDBActionLink& ControlLink() const { return control_; }
    TDataSet* DataSet() const { return link_.DataSet(); }
    TField* Field() const { return link_.Field(); }

    TrDBOptionSet positive, negative, controlPositive, controlNegative;
    TOnActiveChanged activeChanged;

    // Steps 1 to 3 of the update: the conditions on the data source, then on the control
    // data source, then the handler's last word.
    bool Evaluate(QObject* sender);
    bool HandlesTarget(QObject* target) const;

private:
    TrDBActionLink link_;
    TrDBActionLink control_;
};

// The framework's data-set action: its kind decides what it does to its data source's data
// set, its option sets when it is enabled. The enabled state follows every change of the data
// set's state and position (through its data links), and every change of an option set.
// Triggering the action runs ExecuteTarget inside the guard.
class TrCustomDBActions : public QAction {
    Q_OBJECT
public:
    // The category of the frame's action list that holds the data-set actions.
    static constexpr const char* kCategory = "Brovan DB";

    explicit TrCustomDBActions(QObject* parent = nullptr);

    TrDBAction Kind() const { return kind_; }
    // Carries caption, hint and shortcut over to the new kind when they were the old kind's
    // (or empty, or the caption was the action's name); sets the picture and option sets.
    void SetKind(TrDBAction kind);

    TDataSource* DataSource() const { return state_.Link().DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return state_.Link().FieldName(); }
    void SetDataField(const QString& name);
    TDataSource* ControlDataSource() const { return state_.ControlLink().DataSource(); }
    void SetControlDataSource(TDataSource* source);
    QString ControlDataField() const { return state_.ControlLink().FieldName(); }
    void SetControlDataField(const QString& name);

    TrDBOptionSet Positive() const { return state_.positive; }
    void SetPositive(const TrDBOptionSet& options);
    TrDBOptionSet Negative() const { return state_.negative; }
    void SetNegative(const TrDBOptionSet& options);
    TrDBOptionSet ControlPositive() const { return state_.controlPositive; }
    void SetControlPositive(const TrDBOptionSet& options);
    TrDBOptionSet ControlNegative() const { return state_.controlNegative; }
    void SetControlNegative(const TrDBOptionSet& options);

    // Runs UpdateTarget at once as well.
    void SetActiveChanged(TOnActiveChanged handler);
    TNotifyEvent BeforeAction;
    TNotifyEvent AfterAction;
    // The window's own command: when set, triggering runs it instead of ExecuteTarget (the
    // kind then only decides when the action is enabled).
    TNotifyEvent OnExecute;

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // "Short|long": the short part is the tool tip, the long one the status-bar text.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    QKeySequence ShortCut() const { return shortcut(); }
    void SetShortCut(const QKeySequence& shortcut) { setShortcut(shortcut); }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }

    TFieldDataLink* FirstDataLink() { return &state_.Link(); }

    // Triggering: OnExecute when set, else ExecuteTarget; failures go to the caller.
    void Execute();

    // The toolkit's action protocol. The target (a data source a focused control offers) only
    // decides whether the action handles it; the action always works on its own sources.
    bool HandlesTarget(QObject* target) const;
    void UpdateTarget(QObject* target = nullptr);
    // BeforeAction, the kind's work, and AfterAction when the work was done; failures of the
    // data set's operations go to the caller.
    void ExecuteTarget(QObject* target = nullptr);

private:
    TrDBActionState state_;
    TrDBAction kind_ = tbaCustom;
    QString hint_;
    int imageIndex_ = -1;
};

// The action the frames place.
class TrDBActions : public TrCustomDBActions {
    Q_OBJECT
public:
    explicit TrDBActions(QObject* parent = nullptr) : TrCustomDBActions(parent) {}
};
