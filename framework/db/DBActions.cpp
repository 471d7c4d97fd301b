/*
 * Turns a kind of command into its default looks, its enabling conditions and the data-set call it
 * makes, and wraps these in a QAction. A table built once from the per-kind specifications
 * supplies the defaults that SetKind copies into an action. Notices from the two data links lead
 * to UpdateTarget, which evaluates the option sets against the data sets and enables or disables
 * the action. Triggering goes through Execute to ExecuteTarget, which runs the kind's operation on
 * the main link's data set between the before and after notices.
 */
#include "framework/db/DBActions.h"

#include <array>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/ResGlyph.h"
#include "framework/ui/Utils.h"
#include "platform/resources/Resources.h"

namespace {

// `negative` lists conditions that must not hold and `positive` those that must. A null text means
// the kind has no caption or hint to load.
struct KindSpec {
    const char* text;  // string-table id of the caption; the hint's is the id + "Hint"
    QKeySequence shortCut;
    int imageIndex;
    TrDBOptionSet negative;
    TrDBOptionSet positive;
    const char* glyph;
};

// Used as negative sets: listing tboEditing there disables the action while a record is being
// inserted or edited, and tboEmpty disables it when there is no record to work on.
const TrDBOptionSet kBrowsing{tboEditing};
const TrDBOptionSet kRecordBrowsing{tboEmpty, tboEditing};

KindSpec specOf(TrDBAction kind) {
    switch (kind) {
        case tbaCustom:
            // Both sets are empty, so a custom action is enabled whenever its data set is open.
            return {nullptr, QKeySequence(), -1, {}, {}, ""};
        case tbaFirst:
            return {
                "DBActFirst", QKeySequence(Qt::CTRL | Qt::Key_Home), 0, {tboFirst, tboEditing}, {},
                "RDBN_FIRST"};
        case tbaPrior:
            return {"DBActPrior", QKeySequence(Qt::Key_Up), 1, {tboFirst, tboEditing}, {},
                    "RDBN_PRIOR"};
        case tbaNext:
            return {"DBActNext", QKeySequence(Qt::Key_Down), 2, {tboLast, tboEditing}, {},
                    "RDBN_NEXT"};
        case tbaLast:
            return {"DBActLast", QKeySequence(Qt::CTRL | Qt::Key_End), 3, {tboLast, tboEditing}, {},
                    "RDBN_LAST"};
        case tbaRefresh:
            return {"DBActRefresh", QKeySequence(Qt::Key_F5), 4, kBrowsing, {}, "RDBN_REFRESH"};
        case tbaInsert:
        case tbaAppend:
            return {"DBActInsert", QKeySequence(Qt::Key_Insert), 5, kBrowsing, {tboCanModify},
                    "RDBN_INSERT"};
        case tbaDelete:
        case tbaConfirmDelete:
            return {"DBActDelete", QKeySequence(Qt::Key_Delete), 6, kRecordBrowsing, {tboCanModify},
                    "RDBN_DELETE"};
        case tbaEdit:
            return {"DBActEdit",     QKeySequence(Qt::Key_F4), 7,
                    kRecordBrowsing, {tboCanModify},           "RDBN_EDIT"};
        case tbaView:
            return {"DBActView",
                    QKeySequence(Qt::CTRL | Qt::Key_F3),
                    8,
                    kRecordBrowsing,
                    {tboAfterEditAssigned},
                    "RDBN_VIEW"};
        case tbaPost:
            return {"DBActPost", QKeySequence(Qt::CTRL | Qt::Key_Return), 9, {}, {tboEditing},
                    "RDBN_POST"};
        case tbaCancel:
            return {"DBActCancel", QKeySequence(Qt::Key_Escape), 10, {}, {tboEditing},
                    "RDBN_CANCEL"};
        case tbaNULL:
            // Shares the Delete key with tbaDelete. The default sets keep the two apart on one
            // data set: this kind needs tboEditing, while deletion is ruled out by it.
            return {"DBActNull", QKeySequence(Qt::Key_Delete), 11, {tboNULL}, {tboEditing},
                    "NULL_BTN"};
    }
    // Reached only for a value outside the enumeration, which is treated like tbaCustom.
    return {nullptr, QKeySequence(), -1, {}, {}, ""};
}

// Tests one condition. The field may be null; then tboCanModify asks the data set instead and
// tboNULL does not hold.
bool optionHolds(TrDBOption option, TDataSet& dataSet, TField* field) {
    const TDataSetState state = dataSet.State();
    switch (option) {
        case tboFirst:
            return dataSet.Bof();
        case tboLast:
            return dataSet.Eof();
        case tboEmpty:
            // A closed data set counts as empty without being asked for its position.
            return !dataSet.Active() || (dataSet.Bof() && dataSet.Eof());
        case tboCanModify:
            return field ? field->CanModify() : dataSet.CanModify();
        case tboInserting:
            return state == TDataSetState::dsInsert;
        case tboModifying:
            return state == TDataSetState::dsEdit;
        case tboEditing:
            return state == TDataSetState::dsInsert || state == TDataSetState::dsEdit;
        case tboAfterEditAssigned:
            return bool(dataSet.AfterEdit);
        case tboNULL:
            return field && field->IsNull();
    }
    return false;
}

// TestDataSetState walks this list, so an option left out of it would be ignored in every set. Its
// order is also the order of testing.
constexpr std::array kOptions{tboFirst,     tboLast,      tboEmpty,   tboCanModify,
                              tboInserting, tboModifying, tboEditing, tboAfterEditAssigned,
                              tboNULL};

// Refresh, falling back to reopening at the same record when the data set cannot refresh.
void refreshDataSet(TDataSet& dataSet, TField* field) {
    // With a field only its own lookup list is renewed; without one, those of the lookup fields
    // that keep a cache.
    if (field) {
        field->RefreshLookupList();
    } else {
        for (TField* f : dataSet.Fields()) {
            if (f->FieldKind() == TFieldKind::fkLookup && f->LookupCache()) {
                f->RefreshLookupList();
            }
        }
    }
    if (!dataSet.Active()) {
        dataSet.Refresh();  // nothing to return to: its refusal goes to the caller
        return;
    }
    // Taken before Refresh, since closing the data set below loses the position. It stays null
    // when bookmarks are not supported.
    TBookmark here;
    try {
        here = dataSet.GetBookmark();
    } catch (const EDatabaseError&) {
        // A forward-only data set has no bookmarks: it reopens at its first record.
    }
    try {
        dataSet.Refresh();
        return;
    } catch (const std::exception&) {
        // Not reported: reopening does what the refresh could not.
    }
    // Keeps attached controls from following the close and reopen. Enabling them is a separate
    // step, so that it still happens when reopening fails; the failure is raised only after that.
    dataSet.DisableControls();
    FirstFailure failures;
    failures.Run([&] {
        dataSet.Close();
        dataSet.Open();
        // The record may be gone after reopening; then the data set stays where Open left it.
        if (!here.IsNull() && dataSet.BookmarkValid(here)) {
            dataSet.GotoBookmark(here);
        }
    });
    failures.Run([&] { dataSet.EnableControls(); });
    failures.Raise();
}

}  // namespace

// The reference points into a static table, so it stays valid while the program runs. Strings are
// loaded once, at the first call.
const TrDBActionDefaults& DBActionDefaults(TrDBAction kind) {
    // Filled on first use: the string table is read when the program starts.
    static const std::array<TrDBActionDefaults, tbaNULL + 1> table = [] {
        std::array<TrDBActionDefaults, tbaNULL + 1> all;
        for (int k = tbaCustom; k <= tbaNULL; ++k) {
            const KindSpec spec = specOf(TrDBAction(k));
            TrDBActionDefaults& d = all[k];
            if (spec.text) {
                d.caption = LoadStr(QString::fromLatin1(spec.text));
                // For example, "DBActFirst" gives the caption and "DBActFirstHint" the hint.
                d.hint = LoadStr(QString::fromLatin1(spec.text) + QStringLiteral("Hint"));
            }
            d.shortCut = spec.shortCut;
            d.imageIndex = spec.imageIndex;
            d.negative = spec.negative;
            d.positive = spec.positive;
            d.glyph = QString::fromLatin1(spec.glyph);
        }
        return all;
    }();
    // Out-of-range kinds are clamped to the ends of the table: -1 gives tbaCustom, 20 gives
    // tbaNULL.
    return table[qBound(0, int(kind), int(tbaNULL))];
}

bool TestDataSetState(TDataSet* dataSet, TField* field, const TrDBOptionSet& positive,
                      const TrDBOptionSet& negative) {
    // The loops below dereference dataSet only while result is true, which implies that it is not
    // null. With both sets empty, being open is enough.
    bool result = dataSet && dataSet->Active();
    if (positive.IsEmpty() && negative.IsEmpty()) {
        return result;
    }
    for (TrDBOption option : kOptions) {
        if (!result) {
            break;
        }
        if (positive.Contains(option)) {
            result = optionHolds(option, *dataSet, field);
        }
    }
    // For tbaPrior on the first record the positive set is empty, so the check gets here; Bof is
    // true, tboFirst is in the negative set, and the result is false.
    for (TrDBOption option : kOptions) {
        if (!result) {
            break;
        }
        if (negative.Contains(option)) {
            result = !optionHolds(option, *dataSet, field);
        }
    }
    return result;
}

// Does not test the option sets: whoever calls it directly must know that the operation suits the
// data set's state. A false result keeps ExecuteTarget from sending AfterAction.
bool ExecuteDataSetAction(TDataSet* dataSet, TField* field, TrDBAction kind) {
    if (!dataSet) {
        return false;
    }
    switch (kind) {
        case tbaFirst:
            dataSet->First();
            return true;
        case tbaPrior:
            dataSet->Prior();
            return true;
        case tbaNext:
            dataSet->Next();
            return true;
        case tbaLast:
            dataSet->Last();
            return true;
        case tbaRefresh:
            refreshDataSet(*dataSet, field);
            return true;
        case tbaInsert:
            dataSet->Insert();
            return true;
        case tbaAppend:
            dataSet->Append();
            return true;
        case tbaDelete:
            // Deletes without asking; tbaConfirmDelete is the kind that puts the question first.
            dataSet->Delete();
            return true;
        case tbaEdit:
            dataSet->Edit();
            return true;
        case tbaView:
            // In browse state, so that the record card it opens only shows the record.
            if (!dataSet->AfterEdit) {
                return false;
            }
            dataSet->AfterEdit(*dataSet);
            return true;
        case tbaPost:
            dataSet->Post();
            return true;
        case tbaCancel:
            dataSet->Cancel();
            return true;
        case tbaConfirmDelete:
            DialogSeam::MessageBeep(MB_ICONQUESTION);
            // The second button, No, is the default, so a stray Enter does not delete. Any answer
            // but Yes counts as nothing done.
            if (AppMessageBox(LoadStr(QStringLiteral("DBActConfirmDelete")),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                return false;
            }
            dataSet->Delete();
            return true;
        case tbaNULL:
            if (!field) {
                return false;
            }
            field->Clear();
            return true;
        case tbaCustom:
            return false;
    }
    return false;
}

// The callback is copied twice and moved only into the last handler; moving it earlier would leave
// the later ones without it.
TrDBActionLink::TrDBActionLink(std::function<void()> changed) {
    OnActiveChange = changed;
    OnEditingChange = changed;
    OnDataChange = std::move(changed);
}

TrDBActionState::TrDBActionState(std::function<void()> changed)
    : link_(changed), control_(changed) {}

// Each stage runs only if the one before it passed. The handler is therefore called only with
// `enabled` true: it can veto the action but cannot enable one that the conditions have ruled out.
bool TrDBActionState::Evaluate(QObject* sender) {
    bool enabled =
        link_.DataSource() && TestDataSetState(link_.DataSet(), link_.Field(), positive, negative);
    // Without a control data source its option sets have no effect.
    if (enabled && control_.DataSource()) {
        enabled = TestDataSetState(control_.DataSet(), control_.Field(), controlPositive,
                                   controlNegative);
    }
    if (enabled && activeChanged) {
        activeChanged(sender, &link_, enabled);
    }
    return enabled;
}

// An action without a data source accepts any target. Otherwise its own source is accepted if it
// has a data set. Another source with a data set is accepted when no control source is set or when
// it is that control source: with source A and control C, target B is refused; without C it is
// accepted.
bool TrDBActionState::HandlesTarget(QObject* target) const {
    TDataSource* source = link_.DataSource();
    TDataSource* control = control_.DataSource();
    auto* offered = qobject_cast<TDataSource*>(target);
    if (source) {
        if (source == target && source->DataSet()) {
            return true;
        }
    } else {
        return true;
    }
    const bool controlAgrees = !control || (control == target && control->DataSet());
    return controlAgrees && offered && offered->DataSet();
}

// Disabled until an evaluation passes. The guard wraps only the triggered signal, so code that
// calls Execute directly receives the failures itself.
TrCustomDBActions::TrCustomDBActions(QObject* parent)
    : QAction(parent), state_([this] { UpdateTarget(); }) {
    setProperty("Category", QString::fromLatin1(kCategory));
    setEnabled(false);
    connect(this, &QAction::triggered, this, [this] { Guarded([this] { Execute(); }); });
}

void TrCustomDBActions::SetKind(TrDBAction kind) {
    if (kind == kind_) {
        return;
    }
    // The old kind's defaults are the yardstick for what was customised: a text or shortcut that
    // still equals them is replaced, another is kept. They must be fetched before kind_ changes.
    const TrDBActionDefaults& from = DBActionDefaults(kind_);
    const TrDBActionDefaults& to = DBActionDefaults(kind);
    if (hint_.isEmpty() || hint_ == from.hint) {
        SetHint(to.hint);
    }
    const QString caption = Caption();
    if (caption.isEmpty() || caption == objectName() || caption == from.caption) {
        SetCaption(to.caption);
    }
    if (shortcut() == from.shortCut) {
        setShortcut(to.shortCut);
    }
    // Picture and option sets are replaced even if they were customised, so set your own after
    // SetKind. Setting the same kind again returns early and leaves them alone.
    imageIndex_ = to.imageIndex;
    state_.negative = to.negative;
    state_.positive = to.positive;
    UpdateTarget();
    kind_ = kind;
}

// No UpdateTarget here: the link reports the change of source through its callback, which runs it.
void TrCustomDBActions::SetDataSource(TDataSource* source) {
    state_.Link().SetDataSource(source);
}

void TrCustomDBActions::SetDataField(const QString& name) {
    state_.Link().SetFieldName(name);
    UpdateTarget();
}

void TrCustomDBActions::SetControlDataSource(TDataSource* source) {
    state_.ControlLink().SetDataSource(source);
}

void TrCustomDBActions::SetControlDataField(const QString& name) {
    state_.ControlLink().SetFieldName(name);
    UpdateTarget();
}

void TrCustomDBActions::SetPositive(const TrDBOptionSet& options) {
    state_.positive = options;
    UpdateTarget();
}
void TrCustomDBActions::SetNegative(const TrDBOptionSet& options) {
    state_.negative = options;
    UpdateTarget();
}
void TrCustomDBActions::SetControlPositive(const TrDBOptionSet& options) {
    state_.controlPositive = options;
    UpdateTarget();
}
void TrCustomDBActions::SetControlNegative(const TrDBOptionSet& options) {
    state_.controlNegative = options;
    UpdateTarget();
}

void TrCustomDBActions::SetActiveChanged(TOnActiveChanged handler) {
    state_.activeChanged = std::move(handler);
    UpdateTarget();
}

// The whole text is kept, because SetKind compares it with the old kind's default.
void TrCustomDBActions::SetHint(const QString& hint) {
    hint_ = hint;
    ShowHint(*this, hint);
}

// With OnExecute set, BeforeAction and AfterAction are not sent unless the handler calls
// ExecuteTarget itself.
void TrCustomDBActions::Execute() {
    if (OnExecute) {
        OnExecute(this);
        return;
    }
    ExecuteTarget();
}

bool TrCustomDBActions::HandlesTarget(QObject* target) const {
    return state_.HandlesTarget(target);
}

void TrCustomDBActions::UpdateTarget(QObject*) {
    setEnabled(state_.Evaluate(this));
}

void TrCustomDBActions::ExecuteTarget(QObject*) {
    // Comes before the source is checked, so the handler can still assign one, and it is told even
    // when nothing follows.
    if (BeforeAction) {
        BeforeAction(this);
    }
    if (!DataSource()) {
        return;
    }
    // A raised failure leaves here at once, so AfterAction is sent only after the operation
    // succeeded.
    if (ExecuteDataSetAction(state_.DataSet(), state_.Field(), kind_) && kind_ != tbaCustom &&
        AfterAction) {
        AfterAction(this);
    }
}
