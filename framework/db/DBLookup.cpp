/*
 * Fills a combo box from the records of a lookup data set and keeps its current entry in step with
 * a key, held in a bound field or, without a data source, in the control. Reload builds the
 * entries, Show selects one for a key, and Chosen, SetKeyValue and AcceptTyped carry a new key
 * through to the field and the list's own record. Three flags keep these paths apart: quiet_ while
 * code changes the current index, moving_ while code moves the list's cursor, and typed_ while the
 * text typed is not yet resolved to an entry. With completion on, that text must pass ResolveTyped
 * before it becomes a choice.
 */
#include "framework/db/DBLookup.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStringListModel>

#include "platform/data/DataErrors.h"

namespace {

// Null equals only null. Other keys are compared as text, so an integer 5 from the field matches a
// string "5" from the list.
bool sameKey(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    return a.toString() == b.toString();
}

}  // namespace

// Hears the list's data set: a new opening, a refresh or another filter means other entries.
class TDBLookupCombo::ListLink : public TDataLink {
public:
    explicit ListLink(TDBLookupCombo* owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_->Reload(); }
    void DataSetChanged() override {
        // MoveList's own repositioning must not rebuild the entries, since it runs in the middle
        // of showing or taking a key.
        if (!owner_->moving_) {
            owner_->Reload();
        }
    }
    // Moving to another record leaves the entries as they are, so neither scrolling nor a single
    // record's change reloads them.
    void DataSetScrolled(int) override {}
    void RecordChanged(TField*) override {}

private:
    TDBLookupCombo* owner_;
};

TDBLookupCombo::TDBLookupCombo(QWidget* parent)
    : TDBFieldControl(parent), listLink_(std::make_unique<ListLink>(this)) {
    setEditable(false);
    // The style drops a list down as a menu as tall as the screen; as a list it keeps to
    // DropDownCount rows.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // A change of index made by code under quiet_ is not a choice; without the test, refilling the
    // list would write into the field.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!quiet_) {
            Chosen(index);
        }
    });
}

TDBLookupCombo::~TDBLookupCombo() {
    // The link calls back into this object through a plain pointer, so it goes first, while the
    // members Reload uses still exist.
    listLink_.reset();
}

void TDBLookupCombo::SetLookupSource(TDataSource* source) {
    lookupSource_ = source;
    // While a lookup field's own list is in use the link stays on it; the new source is kept for
    // when UpdateListSource drops that list.
    if (!ownList_) {
        listLink_->SetDataSource(source);
    }
    Reload();
}

void TDBLookupCombo::SetLookupField(const QString& name) {
    lookupField_ = name;
    Reload();
}

void TDBLookupCombo::SetLookupDisplay(const QString& names) {
    lookupDisplay_ = names;
    Reload();
}

void TDBLookupCombo::SetDisplayEmpty(const QString& text) {
    displayEmpty_ = text;
    Reload();
}

void TDBLookupCombo::SetDropDownWidth(int width) {
    dropDownWidth_ = width;
}

void TDBLookupCombo::showPopup() {
    view()->setMinimumWidth(qMax(dropDownWidth_, width()));
    QComboBox::showPopup();
}

// Gives the source, key field and display fields to list from: those of the lookup field once
// ownList_ exists, otherwise the ones set on the control.
TDBLookupCombo::Setup TDBLookupCombo::ListSetup() const {
    const TField* field = link_.Field();
    if (field && field->FieldKind() == TFieldKind::fkLookup && ownList_) {
        return {ownList_.get(), field->LookupKeyFields(), field->LookupResultField()};
    }
    return {lookupSource_, lookupField_, lookupDisplay_};
}

// The field that holds the key. A lookup field only displays a result, so reading and writing go
// to the key field it names in the same data set.
TField* TDBLookupCombo::KeyField() const {
    TField* field = link_.Field();
    if (field && field->FieldKind() == TFieldKind::fkLookup) {
        return field->DataSet()->FieldByName(field->KeyFields());
    }
    return field;
}

void TDBLookupCombo::ActiveChange() {
    // UpdateListSource reloads when it switches lists, so a reload is due here only when it did
    // not.
    if (!UpdateListSource()) {
        Reload();
    }
}

bool TDBLookupCombo::UpdateListSource() {
    // A lookup field lists its own data set.
    const TField* field = link_.Field();
    TDataSet* own =
        field && field->FieldKind() == TFieldKind::fkLookup ? field->LookupDataSet() : nullptr;
    if (own == (ownList_ ? ownList_->DataSet() : nullptr)) {
        return false;
    }
    if (own) {
        if (!ownList_) {
            ownList_ = std::make_unique<TDataSource>();
        }
        ownList_->SetDataSet(own);
        listLink_->SetDataSource(ownList_.get());
    } else {
        // The link moves to the other source before ownList_ is destroyed, so it never refers to a
        // source that is gone.
        listLink_->SetDataSource(lookupSource_);
        ownList_.reset();
    }
    Reload();
    return true;
}

void TDBLookupCombo::Reload() {
    // The key comes from the field or value_, not from the entries, so it can select the matching
    // entry again after the list is rebuilt.
    const QVariant key = KeyValue();
    QScopedValueRollback guard(quiet_, true);
    clear();
    if (!displayEmpty_.isEmpty()) {
        // The empty entry carries a null key and stands first; ResolveTyped and the Delete key
        // rely on its index being 0.
        addItem(displayEmpty_, QVariant());
    }
    const Setup setup = ListSetup();
    TDataSet* list = setup.source ? setup.source->DataSet() : nullptr;
    if (list && list->Active() && !setup.key.isEmpty()) {
        TField* keyField = list->FieldByName(setup.key);
        QList<TField*> shown;
        for (const QString& name : SplitFieldNames(setup.display)) {
            shown.append(list->FieldByName(name));
        }
        TBookmark from;
        bool atEnd = false;
        while (!atEnd) {
            // Records are read in batches, each continuing from the bookmark of the last row
            // before it, so the list's own cursor is not used to walk them.
            const QList<QVariantList> rows = list->ReadRecords(from, true, false, 500, &atEnd);
            for (const QVariantList& row : rows) {
                QStringList texts;
                QVariant value;
                list->ShowRecord(row, [&] {
                    value = keyField->Value();
                    for (const TField* f : shown) {
                        texts.append(f->DisplayText());
                    }
                });
                // Display texts are joined with a blank: fields showing 12 and Paint give the
                // entry "12 Paint", with the key as its data.
                addItem(texts.join(' '), value);
            }
            // An empty batch ends the loop even if atEnd was not set; rows.last() needs at least
            // one row.
            if (rows.isEmpty()) {
                break;
            }
            from = list->RecordBookmark(rows.last());
        }
    }
    setCurrentIndex(IndexOfKey(key));
}

// The first match wins when keys repeat. A null key finds the empty entry if there is one; -1
// leaves the box with no current entry.
int TDBLookupCombo::IndexOfKey(const QVariant& key) const {
    for (int i = 0; i < count(); ++i) {
        if (sameKey(itemData(i), key)) {
            return i;
        }
    }
    return -1;
}

QVariant TDBLookupCombo::KeyValue() const {
    if (link_.DataSource()) {
        const TField* field = KeyField();
        return field ? field->Value() : QVariant();
    }
    return value_;
}

void TDBLookupCombo::Show(const QVariant& key) {
    // Remembered even when the list has no such entry, so that DataChange and Chosen compare keys
    // and not indexes.
    shownKey_ = key;
    QScopedValueRollback guard(quiet_, true);
    // What is being typed stays until it is taken or refused.
    const QString typing = typed_ ? lineEdit()->text() : QString();
    setCurrentIndex(IndexOfKey(key));
    if (typed_) {
        // Selecting an entry overwrites the line edit. Putting the text back with setText does not
        // emit textEdited, so TextTyped is not run again.
        lineEdit()->setText(typing);
    }
}

void TDBLookupCombo::MoveList(const QVariant& key) {
    const Setup setup = ListSetup();
    TDataSet* list = setup.source ? setup.source->DataSet() : nullptr;
    // Nothing to do for a null key or a closed list, nor when the list already stands on the key,
    // which saves a Locate.
    if (key.isNull() || !list || !list->Active() || setup.key.isEmpty() ||
        sameKey(list->FieldByName(setup.key)->Value(), key)) {
        return;
    }
    QScopedValueRollback guard(moving_, true);
    list->Locate(setup.key, {key});
}

void TDBLookupCombo::Taken(const QVariant& key) {
    if (link_.DataSource()) {
        if (link_.Editing()) {
            // The change is marked first because UpdateRecord writes only a modified value. The
            // field thus gets the choice at once, not when the control is left.
            link_.Modified();
            link_.UpdateRecord();
        }
    } else {
        value_ = key;
    }
    MoveList(key);
}

void TDBLookupCombo::SetKeyValue(const QVariant& key) {
    const QVariant before = KeyValue();
    Show(key);
    if (link_.DataSource() && !link_.Editing()) {
        // Not being edited: only the list moves; the box keeps showing the field.
        MoveList(key);
        Show(before);
        return;
    }
    if (link_.DataSource()) {
        // Written from the key itself: an entry the list lacks is still written.
        pendingKey_ = key;
        // Cleared even when the write throws; a key left here would replace the entry of a later
        // choice in UpdateData.
        const auto written = qScopeGuard([this] { pendingKey_.reset(); });
        link_.Modified();
        link_.UpdateRecord();
        MoveList(key);
    } else {
        Taken(key);
    }
    // The value is read again after writing, so OnChange runs only if the stored key really
    // differs from the one before.
    if (!sameKey(before, KeyValue()) && OnChange) {
        OnChange();
    }
}

void TDBLookupCombo::Chosen(int index) {
    // Both keys are taken before Edit, which can show the field again and so change the current
    // index and shownKey_.
    const QVariant key = itemData(index);
    const QVariant before = shownKey_;
    Guarded([&] {
        if (link_.DataSource()) {
            bool editing = false;
            Guarded([&] { editing = link_.Edit(); });
            if (!editing) {
                DialogSeam::MessageBeep(0);
                // Editing was refused, so the box goes back to what the field holds.
                DataChange();
                return;
            }
        }
        // With shownKey_ already set to the new key, a DataChange caused by the write sees no
        // difference and does not run OnChange a second time.
        Show(key);  // starting to edit showed the field again: the choice stands
        Taken(key);
        if (OnClick) {
            OnClick();
        }
        if (!sameKey(before, key) && OnChange) {
            OnChange();
        }
    });
}

void TDBLookupCombo::DataChange() {
    // The list is switched first, so that Show looks for the key among the right entries.
    UpdateListSource();
    const QVariant key = KeyValue();
    const bool changed = !sameKey(shownKey_, key);
    Show(key);
    Guarded([&] { MoveList(key); });
    if (changed && OnChange) {
        Guarded([this] { OnChange(); });
    }
}

void TDBLookupCombo::UpdateData() {
    TField* field = KeyField();
    if (!field) {
        return;
    }
    // SetKeyValue writes its key as given; a choice writes its entry's.
    field->SetValue(pendingKey_ ? *pendingKey_ : itemData(currentIndex()));
}

void TDBLookupCombo::SetCompletion(std::function<QString(const QVariant& key)> codeOf) {
    codeOf_ = std::move(codeOf);
    // The completer is built once. Later calls only replace codeOf_, and an empty function does
    // not make the box uneditable again.
    if (!codeOf_ || completer_) {
        return;
    }
    QScopedValueRollback guard(quiet_, true);
    const int index = currentIndex();
    setEditable(true);
    // Otherwise Enter would add the typed text to the list as a new entry.
    setInsertPolicy(QComboBox::NoInsert);
    offered_ = new QStringListModel(this);
    completer_ = new QCompleter(offered_, this);
    // The offer is made here: the completer only shows it and never fills the box by itself.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setMaxVisibleItems(maxVisibleItems());
    completer_->setWidget(this);
    // Detached from the line edit and the combo, the completer is driven only by TextTyped and Qt
    // does not complete the text by itself.
    lineEdit()->setCompleter(nullptr);
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { Guarded([&] { TextTyped(text); }); });
    // A long entry chosen shows its beginning, the number.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!typed_) {
            lineEdit()->setCursorPosition(0);
        }
    });
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& offered) {
                const int row = offered.row();
                if (row < 0 || row >= offeredRows_.size()) {
                    return;
                }
                // Cleared before the index changes, so that Show does not put the typed fragment
                // back and the cursor goes to the start of the entry.
                typed_ = false;
                // Turns a line of the offer into an entry of the box: with offeredRows_ 3, 7, 12,
                // the offer's row 1 is entry 7.
                const int index = offeredRows_[row];
                {
                    // Chosen is called directly below, so the index signal is silenced: the choice
                    // is handled once, and also when the index was already current.
                    QScopedValueRollback quiet(quiet_, true);
                    setCurrentIndex(index);
                }
                Chosen(index);
            });
    setCurrentIndex(index);
}

QList<int> TDBLookupCombo::Matches(const QString& typed) const {
    const QString text = typed.trimmed();
    QList<int> rows;
    if (text.isEmpty()) {
        return rows;
    }
    // Text starting with a digit is matched against the start of the code: "12" fits codes 12 and
    // 120 but not 312. Other text, or digits without codeOf_, may stand anywhere in the entry, in
    // either case.
    const bool byCode = text[0].isDigit();
    for (int i = 0; i < count(); ++i) {
        const QVariant key = itemData(i);
        if (key.isNull()) {
            continue;
        }
        const bool fits = byCode && codeOf_ ? codeOf_(key).startsWith(text)
                                            : itemText(i).contains(text, Qt::CaseInsensitive);
        if (fits) {
            rows.append(i);
        }
    }
    return rows;
}

QStringList TDBLookupCombo::Offered() const {
    return offered_ ? offered_->stringList() : QStringList();
}

void TDBLookupCombo::TextTyped(const QString& text) {
    if (link_.DataSource()) {
        bool editing = false;
        Guarded([&] { editing = link_.Edit(); });
        if (!editing) {
            DialogSeam::MessageBeep(0);
            typed_ = false;
            DataChange();
            return;
        }
    }
    typed_ = true;
    offeredRows_ = Matches(text);
    QStringList texts;
    for (int row : offeredRows_) {
        texts.append(itemText(row));
    }
    offered_->setStringList(texts);
    if (texts.isEmpty()) {
        completer_->popup()->hide();
    } else {
        completer_->complete();
        // Nothing is highlighted until the user moves into the offer.
        completer_->popup()->setCurrentIndex(QModelIndex());
    }
}

// Finds the entry meant by the text. An exact text or code goes before partial matches: with codes
// 12 and 120, "12" gives the first, while "1" fits both and raises an error. Empty text gives the
// empty entry, or -1 when there is none.
int TDBLookupCombo::ResolveTyped(const QString& typed) const {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        return displayEmpty_.isEmpty() ? -1 : 0;
    }
    for (int i = 0; i < count(); ++i) {
        if (!itemData(i).isNull() &&
            (itemText(i) == text || (codeOf_ && codeOf_(itemData(i)) == text))) {
            return i;
        }
    }
    const QList<int> rows = Matches(text);
    if (rows.size() == 1) {
        return rows.front();
    }
    if (rows.isEmpty()) {
        throw EDatabaseError(QStringLiteral("В списке нет значения «%1».").arg(text));
    }
    throw EDatabaseError(
        QStringLiteral("Тексту «%1» соответствуют несколько значений списка (%2): выберите одно "
                       "из них.")
            .arg(text)
            .arg(rows.size()));
}

void TDBLookupCombo::AcceptTyped() {
    if (!typed_) {
        return;
    }
    // This may raise, and then typed_ is still set: the text stays pending and the user can
    // correct it.
    const int index = ResolveTyped(lineEdit()->text());
    typed_ = false;
    completer_->popup()->hide();
    {
        QScopedValueRollback quiet(quiet_, true);
        setCurrentIndex(index);
    }
    if (index < 0) {
        // An empty text empties the field.
        if (link_.DataSource() && link_.Editing() && KeyField()) {
            KeyField()->Clear();
        } else if (!link_.DataSource()) {
            value_ = QVariant();
        }
        return;
    }
    Chosen(index);
}

// True once the user has moved onto a line of the open offer; TextTyped clears the highlight, so
// typing on ends it.
bool TDBLookupCombo::PickingOffer() const {
    return completer_ && completer_->popup()->isVisible() &&
           completer_->popup()->currentIndex().isValid();
}

bool TDBLookupCombo::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && typed_ && !PickingOffer()) {
        // Tab leaves only with what was typed taken; the focus stays on a refusal.
        const auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event moves the focus on Tab before keyPressEvent is reached, so the text has
        // to be resolved here. Returning true on a refusal consumes the key.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            try {
                AcceptTyped();
            } catch (const std::exception& e) {
                ErrorReporting::Report(e);
                return true;
            }
        }
    }
    return TDBFieldControl::event(event);
}

void TDBLookupCombo::focusOutEvent(QFocusEvent* event) {
    TDBFieldControl::focusOutEvent(event);
    // Only typed text is still open at this point, since a picked entry was already written by
    // Taken.
    if (!typed_ || !LeavesControl(*event)) {
        return;
    }
    try {
        AcceptTyped();
    } catch (const std::exception& e) {
        // The text stays for the user to put right.
        setFocus();
        ErrorReporting::Report(e);
    }
}

void TDBLookupCombo::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && PickingOffer()) {
        // The offer's own Enter takes the entry highlighted there.
        event->ignore();
        return;
    }
    if (typed_ && (enter || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        try {
            AcceptTyped();
        } catch (const std::exception& e) {
            // The refused key stops here and is not passed on to the parent as a completed entry
            // would be.
            event->accept();
            ErrorReporting::Report(e);
            return;
        }
        if (enter) {
            // Taken: Enter goes on as in any other field.
            event->ignore();
            return;
        }
    }
    // With nothing typed, Enter is likewise left to the parent and does not reach the combo box.
    if (Completing() && enter) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Delete && !displayEmpty_.isEmpty()) {
        // Done without quiet_, so it goes through Chosen as if the user had picked the empty
        // entry; if that entry is already current, nothing happens.
        setCurrentIndex(0);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
