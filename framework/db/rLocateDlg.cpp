/*
 * Searches the records of a data set for a text in one field, through a form (TrCommonFindDlg) and
 * a component that runs it (TrLocateDlg). Execute passes the remembered conditions to Setup, runs
 * the form, and reads the conditions and the history back from its controls. OKBtnClick searches
 * while still handling user input, so searching_ and cancelled_ carry the state between it and the
 * clicks that arrive meanwhile. The component keeps the last field, value and bookmark for a
 * continued search; UpdateState drops them when the data set changes and enables or disables the
 * two actions.
 */
#include "framework/db/rLocateDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/db/rDBGrid.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/settings/Registry.h"

namespace {

const QString kHelpFile = QStringLiteral("VAVODA.VIV");
const char* const kHelpContext = "helpContext";
// The "not found" end of the form: neither OK nor Cancel.
constexpr int kNotFound = mrAbort;
// The server tests this many times the client's step of records between two looks at the input.
constexpr int kServerStretch = 200;
// A stretch that took longer than this is halved for the next one.
constexpr qint64 kSlowStretchMs = 150;

// A null glyph leaves the button without a picture. The help context is given to the button and
// also kept as a dynamic property, as it is for the form's other controls.
TrBitBtn* MakeButton(QWidget* parent, const char* name, const QString& text, const char* glyph,
                     int helpContext) {
    auto* button = new TrBitBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    if (glyph) {
        button->SetNumGlyphs(2);
        button->SetGlyphResource(QString::fromLatin1(glyph));
    }
    button->SetHelpContext(helpContext);
    button->setProperty(kHelpContext, helpContext);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- the form

TrCommonFindDlg::TrCommonFindDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("rCommonFindDlg"));
    setWindowTitle(QStringLiteral("Поиск"));
    setWindowFlags(
        (windowFlags() | Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint) &
        ~Qt::WindowMinMaxButtonsHint);
    setProperty(kHelpContext, HelpContext());

    GroupBox1 = new QGroupBox(QStringLiteral(" Критерии поиска "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(QStringLiteral("&Где:"), GroupBox1);
    FieldBox = new QComboBox(GroupBox1);
    FieldBox->setObjectName(QStringLiteral("FieldBox"));
    FieldBox->setProperty(kHelpContext, 10101);
    Label1->setBuddy(FieldBox);
    Label2 = new QLabel(QStringLiteral("&Что:"), GroupBox1);
    ValueBox = new QComboBox(GroupBox1);
    ValueBox->setObjectName(QStringLiteral("ValueBox"));
    ValueBox->setEditable(true);
    // Enter must not add strings by itself: they join the list through AddToHistory, which trims
    // them and keeps out duplicates.
    ValueBox->setInsertPolicy(QComboBox::NoInsert);
    ValueBox->setProperty(kHelpContext, 10102);
    Label2->setBuddy(ValueBox);
    // Despite the member's name, a checked box means that case is ignored; the caption says so,
    // and OKBtnClick and Setup read and set it that way.
    CaseSens = new QCheckBox(QStringLiteral("&Без учета регистра"), GroupBox1);
    CaseSens->setObjectName(QStringLiteral("CaseSens"));
    CaseSens->setChecked(true);
    CaseSens->setProperty(kHelpContext, 10103);
    FindAtEntry = new QCheckBox(QStringLiteral("&По вхождению"), GroupBox1);
    FindAtEntry->setObjectName(QStringLiteral("FindAtEntry"));
    FindAtEntry->setProperty(kHelpContext, 10104);

    auto* group = new QGridLayout(GroupBox1);
    group->addWidget(Label1, 0, 0);
    group->addWidget(FieldBox, 0, 1);
    group->addWidget(Label2, 1, 0);
    group->addWidget(ValueBox, 1, 1);
    group->addWidget(CaseSens, 2, 0, 1, 2);
    group->addWidget(FindAtEntry, 3, 0, 1, 2);
    group->setColumnStretch(1, 1);
    group->setVerticalSpacing(2);
    group->setContentsMargins(8, 4, 8, 4);

    OKBtn = MakeButton(this, "OKBtn", QStringLiteral("Найти"), "BBOK", 10105);
    OKBtn->setDefault(true);
    // Disabled until UpdateButtons finds both a field and a value.
    OKBtn->setEnabled(false);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Отмена"), "BBCANCEL", 10106);
    HelpBtn = MakeButton(this, "HelpBtn", QStringLiteral("&Справка"), nullptr, HelpContext());
    Animate = new QLabel(this);
    Animate->setObjectName(QStringLiteral("Animate"));
    Animate->setFixedSize(48, 48);
    Animate->setAlignment(Qt::AlignCenter);
    Animate->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    Animate->setToolTip(QStringLiteral("Идет поиск"));
    Animate->hide();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    buttons->addWidget(Animate, 0, Qt::AlignHCenter);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);
    setFixedSize(382, 147);

    connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { CancelBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { RequestHelp(HELP_CONTEXT, HelpContext()); }); });
    connect(ValueBox, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(FieldBox, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    ValueBox->installEventFilter(this);
    if (ValueBox->lineEdit()) {
        ValueBox->lineEdit()->installEventFilter(this);
    }
    // The form's own events too: leaving it hides the animation.
    installEventFilter(this);
    // Every child gets the filter so that F1 works wherever the focus is. ValueBox and its line
    // edit are met a second time here, which is harmless: Qt moves a filter that is already
    // installed and does not call it twice.
    for (QWidget* widget : findChildren<QWidget*>()) {
        widget->installEventFilter(this);
    }
}

// Judges by the data type alone; visibility is tested separately in FillFields. A null field
// counts as not searchable.
bool TrCommonFindDlg::CanSearchField(const TField* field) {
    if (!field) {
        return false;
    }
    // Long texts, bytes and pictures have no display text to search in.
    switch (field->DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftFloat:
        case TFieldType::ftDateTime:
            return true;
        default:
            return false;
    }
}

// With atEntry the value may stand anywhere in the text, otherwise the text must begin with it:
// "voi" is found in "Invoice" only with atEntry, "inv" either way if case is ignored. An empty
// value would match every text, which is why OKBtnClick refuses one.
bool TrCommonFindDlg::Matches(const QString& text, const QString& value, bool ignoreCase,
                              bool atEntry) {
    QString have = text;
    QString want = value;
    if (ignoreCase) {
        // Both sides are raised by the same system locale, so letters outside ASCII compare
        // without regard to case too.
        const QLocale locale = QLocale::system();
        have = locale.toUpper(have);
        want = locale.toUpper(want);
    }
    return atEntry ? have.contains(want) : have.startsWith(want);
}

// Fills FieldBox with captions, each carrying its field's index as item data, by which OKBtnClick
// finds the field again. Needs dataSet_ to be set. The grid's columns are taken in their order,
// but only if the grid shows this same data set, since the indexes would otherwise belong to other
// fields.
void TrCommonFindDlg::FillFields(TrDBGrid* grid, bool onlyVisible) {
    FieldBox->clear();
    if (!dataSet_) {
        return;
    }
    auto usable = [onlyVisible](const TField* field) {
        return field && (!onlyVisible || field->Visible()) && CanSearchField(field);
    };
    if (grid && grid->DataSource() && grid->DataSource()->DataSet() == dataSet_) {
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            TColumn* column = grid->Columns()[i];
            TField* field = column->Field();
            if (!usable(field)) {
                continue;
            }
            // The column's title comes first and the field's label stands in for a blank one; a
            // column with neither is left out, as the user could not tell what it is.
            QString caption = column->TitleCaption().trimmed();
            if (caption.isEmpty()) {
                caption = field->DisplayLabel().trimmed();
            }
            if (!caption.isEmpty()) {
                FieldBox->addItem(caption, field->Index());
            }
        }
    }
    // Reached without a usable grid, or when none of its columns qualifies: the data set's own
    // fields are offered under the same conditions.
    if (FieldBox->count() == 0) {
        for (TField* field : dataSet_->Fields()) {
            const QString caption = field->DisplayLabel().trimmed();
            if (usable(field) && !caption.isEmpty()) {
                FieldBox->addItem(caption, field->Index());
            }
        }
    }
    if (FieldBox->count() > 0 && FieldBox->currentIndex() < 0) {
        FieldBox->setCurrentIndex(0);
    }
}

// Prepares the form and must run before it is shown, because showEvent reads newSearch_. If the
// grid has a data set of its own, that one is searched instead of the one passed in.
void TrCommonFindDlg::Setup(TrDBGrid* grid, TDataSet* dataSet, int maxBufferItems,
                            const QString& lastField, const QString& lastValue,
                            const QStringList& history, bool atEntry, bool newSearch,
                            bool onlyVisible, bool ignoreCase, bool skipCurrent) {
    dataSet_ = dataSet;
    if (grid && grid->DataSource() && grid->DataSource()->DataSet() &&
        grid->DataSource()->DataSet() != dataSet) {
        dataSet_ = grid->DataSource()->DataSet();
    }
    maxBufferItems_ = maxBufferItems;
    newSearch_ = newSearch;
    skipCurrent_ = skipCurrent;
    FillFields(grid, onlyVisible);
    const int at = FieldBox->findText(lastField);
    // A remembered field that is no longer offered falls back to the first entry, and to no
    // selection when the list is empty.
    FieldBox->setCurrentIndex(at >= 0 ? at : (FieldBox->count() > 0 ? 0 : -1));
    FindAtEntry->setChecked(atEntry);
    ValueBox->clear();
    ValueBox->addItems(history);
    // Set after the items, because adding items to an empty combo box selects the first one and
    // would overwrite the text.
    ValueBox->setEditText(lastValue);
    CaseSens->setChecked(ignoreCase);
    // A continued search repeats the earlier conditions, so they are shown but cannot be changed.
    GroupBox1->setEnabled(newSearch);
    UpdateButtons();
}

QStringList TrCommonFindDlg::History() const {
    QStringList items;
    for (int i = 0; i < ValueBox->count(); ++i) {
        items.append(ValueBox->itemText(i));
    }
    return items;
}

void TrCommonFindDlg::UpdateButtons() {
    OKBtn->setEnabled(!FieldBox->currentText().trimmed().isEmpty() &&
                      !ValueBox->currentText().trimmed().isEmpty());
}

// Puts a new string at the top of the list; one already in it keeps its place. The oldest is
// dropped once the count exceeds maxBufferItems_, so the list holds one more than that: with 10,
// the eleventh string is still added and the twelfth pushes one out. Even 0 keeps a single string.
void TrCommonFindDlg::AddToHistory(const QString& text) {
    const QString value = text.trimmed();
    if (value.isEmpty() || History().contains(value)) {
        return;
    }
    // Removing and inserting items can change the edit text, so what the user typed is put back
    // afterwards.
    const QString shown = ValueBox->currentText();
    if (ValueBox->count() > maxBufferItems_ && ValueBox->count() > 0) {
        ValueBox->removeItem(ValueBox->count() - 1);
    }
    ValueBox->insertItem(0, value);
    ValueBox->setEditText(shown);
}

void TrCommonFindDlg::ValueBoxExit() {
    AddToHistory(ValueBox->currentText());
    UpdateButtons();
}

void TrCommonFindDlg::Finish(int result) {
    finished_ = true;
    done(result);
}

// Runs the whole search and closes the form with mrOk, mrCancel or kNotFound. Input is processed
// between the steps, so this method can be entered again by another click or Enter; searching_
// turns such a call away. The exceptions for a missing value or field are thrown before the search
// starts, leaving the form open.
void TrCommonFindDlg::OKBtnClick() {
    if (searching_) {
        return;
    }
    const QString value = ValueBox->currentText().trimmed();
    if (value.isEmpty()) {
        throw Exception(QStringLiteral("Нет строки для поиска."));
    }
    // Pressed with Enter the string has not left its box: it joins the history all the same.
    AddToHistory(value);
    const QString caption = FieldBox->currentText();
    TField* field = nullptr;
    const int item = FieldBox->findText(caption);
    if (dataSet_ && item >= 0) {
        const int index = FieldBox->itemData(item).toInt();
        if (index >= 0 && index < dataSet_->FieldCount()) {
            field = dataSet_->Fields()[index];
        }
    }
    if (!field) {
        throw Exception(QStringLiteral("Не найдено поле \"%1\".").arg(caption));
    }
    const bool ignoreCase = CaseSens->isChecked();
    const bool atEntry = FindAtEntry->isChecked();
    TDataSet& dataSet = *dataSet_;

    searching_ = true;
    cancelled_ = false;
    notFound_ = false;
    Animate->show();
    // Runs on every way out, including an exception from the data set; otherwise searching_ would
    // stay set, and neither the find nor the cancel button would work as before.
    auto stop = qScopeGuard([this] {
        searching_ = false;
        Animate->hide();
    });

    // The records are read ahead in steps without moving the data set (its controls are
    // suspended meanwhile), and only the record found becomes the current one; between the
    // steps the user's input is looked at, so that "Отмена" stops the search at once.
    std::optional<TBookmark> hit;
    TBookmark from;
    bool fromStart = newSearch_;
    // A continued search starts at the current record. It is tested here unless it is the previous
    // hit, which would otherwise be found again and again.
    if (!newSearch_ && !dataSet.IsEmpty()) {
        from = dataSet.GetBookmark();
        if (!skipCurrent_ && Matches(field->DisplayText(), value, ignoreCase, atEntry)) {
            hit = from;
        }
    }
    // Continuing in an empty data set has nothing to read: both loops are skipped and the search
    // ends as not found.
    bool atEnd = !newSearch_ && dataSet.IsEmpty();
    if (dataSet.CanSearchTextOnServer(field)) {
        // A stored text (or plain integer) is looked for by the server, a stretch of records at a
        // time, the string a bound parameter; such a field displays what is stored.
        bool inclusive = !skipCurrent_;
        // With recordsPerStep_ at 50 the first stretch is 10000 records. Slow answers halve it to
        // 5000, 2500 and so on, but never below 50, and it does not grow again during this search.
        int stretch = recordsPerStep_ * kServerStretch;
        while (!hit && !atEnd) {
            QApplication::processEvents();
            if (cancelled_ || !dataSet_) {
                break;
            }
            QElapsedTimer took;
            took.start();
            hit = dataSet.SearchTextStep(field, value, ignoreCase, atEntry, from, inclusive,
                                         stretch, &atEnd);
            // A stretch is counted in records: where the data set's filter lets few through,
            // the server walks many more for it. Shorter stretches keep "Отмена" answering.
            if (took.elapsed() > kSlowStretchMs) {
                stretch = qMax(recordsPerStep_, stretch / 2);
            }
        }
    }
    // Reads the records in batches for fields the server cannot search. After a completed server
    // search the condition is already false; after a cancelled one the check below ends the loop
    // at once.
    while (!hit && !atEnd) {
        QApplication::processEvents();
        if (cancelled_ || !dataSet_) {
            break;
        }
        // A new search has no starting bookmark, so the first batch is asked for with an empty
        // one; later batches continue from the last record read.
        const QList<QVariantList> rows = dataSet.ReadRecords(fromStart ? TBookmark() : from, true,
                                                             false, recordsPerStep_, &atEnd);
        fromStart = false;
        for (const QVariantList& row : rows) {
            bool match = false;
            // The comparison happens inside the callback because that is where the field displays
            // the row handed over and not the current record.
            dataSet.ShowRecord(
                row, [&] { match = Matches(field->DisplayText(), value, ignoreCase, atEntry); });
            if (match) {
                hit = dataSet.RecordBookmark(row);
                break;
            }
        }
        // An empty batch ends the search even if the data set did not report the end, so the loop
        // cannot spin. Otherwise the last row becomes the start of the next batch.
        if (rows.isEmpty()) {
            atEnd = true;
        } else if (!hit) {
            from = dataSet.RecordBookmark(rows.last());
        }
    }
    // Tested before the hit, since a cancelled search has no hit either and would be reported as
    // not found.
    if (cancelled_) {
        Finish(mrCancel);
        return;
    }
    if (!hit) {
        notFound_ = true;
        Finish(kNotFound);
        return;
    }
    dataSet.GotoBookmark(*hit);
    Finish(mrOk);
}

// During a search only the flag is set: the form must stay alive until the loop in OKBtnClick
// notices it and finishes with mrCancel itself.
void TrCommonFindDlg::CancelBtnClick() {
    if (searching_) {
        cancelled_ = true;
        return;
    }
    Finish(mrCancel);
}

void TrCommonFindDlg::reject() {
    // Escape and the window's close button act as "Отмена".
    CancelBtnClick();
}

void TrCommonFindDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A continued search runs as soon as the form is up, with the conditions as they were.
    if (!newSearch_ && !autoStarted_) {
        autoStarted_ = true;
        // The zero timer lets the show event finish first; the search then starts from the event
        // loop. autoStarted_ keeps a repeated show event from starting it a second time.
        QTimer::singleShot(0, this, [this] { Guarded([this] { OKBtnClick(); }); });
    }
}

// The command only decides whether the form's own context is skipped; whatever passes is shown
// with HELP_CONTEXT, so a pop-up request for a control opens its page as well.
void TrCommonFindDlg::RequestHelp(int command, int context) {
    // The form's own context in a pop-up would only repeat the page the help button opens.
    if (command == HELP_CONTEXTPOPUP && context == HelpContext()) {
        return;
    }
    HelpSystem::Show(HELP_CONTEXT, context, kHelpFile);
}

// Handles help keys, focus and deactivation for the form and its children. Widgets in another
// window, such as the drop-down list of a combo box, are left alone.
bool TrCommonFindDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusOut:
            if (watched == ValueBox || (ValueBox->lineEdit() && watched == ValueBox->lineEdit())) {
                Guarded([this] { ValueBoxExit(); });
            }
            // The event is passed on so that the box still does its own work on losing the focus.
            return false;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
                Guarded([&] {
                    RequestHelp(HELP_CONTEXT, HelpSystem::ContextOf(widget, HelpContext()));
                });
                // Consumed here, because an unhandled key travels on to the parent widgets, which
                // have the same filter and would ask for help again.
                return true;
            }
            return false;
        case QEvent::WhatsThis:
            Guarded([&] {
                RequestHelp(HELP_CONTEXTPOPUP, HelpSystem::ContextOf(widget, HelpContext()));
            });
            return true;
        case QEvent::WindowDeactivate:
            Animate->hide();
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------- the component

class TrLocateDlg::Link : public TDataLink {
public:
    explicit Link(TrLocateDlg& owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_.UpdateState(); }
    void EditingChanged() override { owner_.UpdateState(); }
    void DataSetChanged() override { owner_.UpdateState(); }
    // Moving to another record changes neither condition in UpdateState, so scrolling is not
    // passed on.
    void DataSetScrolled(int) override {}

private:
    TrLocateDlg& owner_;
};

TrLocateDlg::TrLocateDlg(QObject* parent) : QObject(parent), link_(std::make_unique<Link>(*this)) {
    setObjectName(QStringLiteral("rLocateDlg1"));
}

// Defined here because destroying link_ needs the complete Link type, which is declared above.
TrLocateDlg::~TrLocateDlg() = default;

TDataSource* TrLocateDlg::DataSource() const {
    return link_->DataSource();
}

// A source set directly replaces a grid set earlier, so field captions and the data set no longer
// come from that grid.
void TrLocateDlg::SetDataSource(TDataSource* source) {
    grid_ = nullptr;
    link_->SetDataSource(source);
    UpdateState();
}

// The link takes the source the grid has at this moment, so the grid should have its source before
// this call. A null grid disconnects the link.
void TrLocateDlg::SetDBGrid(TrDBGrid* grid) {
    grid_ = grid;
    link_->SetDataSource(grid ? grid->DataSource() : nullptr);
    UpdateState();
}

void TrLocateDlg::SetOnlyVisible(bool value) {
    onlyVisible_ = value;
    UpdateState();
}

void TrLocateDlg::SetIgnoreCase(bool value) {
    ignoreCase_ = value;
    UpdateState();
}

void TrLocateDlg::SetAtEntry(bool value) {
    atEntry_ = value;
    UpdateState();
}

// A negative value is ignored. The history is not shortened here; LoadHistory applies the limit
// when it reads.
void TrLocateDlg::SetMaxBufferItems(int value) {
    if (value >= 0) {
        maxBufferItems_ = value;
    }
    UpdateState();
}

void TrLocateDlg::SetFindControl(QAction* control) {
    findControl_ = control;
    UpdateState();
}

void TrLocateDlg::SetNextControl(QAction* control) {
    nextControl_ = control;
    UpdateState();
}

// Replaces the history in memory at once, cut to the present maxBufferItems_; a larger limit has
// to be set before the key.
void TrLocateDlg::SetHistoryKey(const QString& key) {
    historyKey_ = key;
    LoadHistory();
}

void TrLocateDlg::LoadHistory() {
    history_.clear();
    if (historyKey_.isEmpty()) {
        return;
    }
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(historyKey_)) {
        return;
    }
    // Values are numbered from 0 and reading stops at the first gap: with History0, History1 and
    // History3 stored, two are read. Blank and repeated strings are skipped without ending the
    // loop.
    for (int i = 0; registry.ValueExists(QStringLiteral("History%1").arg(i)); ++i) {
        const QString text = registry.ReadString(QStringLiteral("History%1").arg(i)).trimmed();
        if (!text.isEmpty() && !history_.contains(text)) {
            history_.append(text);
        }
    }
    // The same limit of one above maxBufferItems_ that AddToHistory keeps.
    while (history_.size() > maxBufferItems_ + 1) {
        history_.removeLast();
    }
}

void TrLocateDlg::SaveHistory() const {
    if (historyKey_.isEmpty()) {
        return;
    }
    TRegistry registry;
    registry.OpenKey(historyKey_, true);
    // Old values go first, since a shorter list would leave its former tail behind: after five
    // strings, saving three would let LoadHistory read the other two again. Every value under the
    // key is deleted, so the key must belong to the history alone.
    for (const QString& name : registry.GetValueNames()) {
        registry.DeleteValue(name);
    }
    for (int i = 0; i < history_.size(); ++i) {
        registry.WriteString(QStringLiteral("History%1").arg(i), history_[i]);
    }
}

// Called by the setters, by the link's notifications and around each search. Another data set
// makes the last field, value and bookmark meaningless, so they are dropped before the actions are
// set; the history and the search options stay. OnStateChange comes last and sees the new state.
void TrLocateDlg::UpdateState() {
    TDataSet* dataSet = link_->DataSet();
    if (dataSet != lastDataSet_) {
        lastField_.clear();
        lastValue_.clear();
        hasSearched_ = false;
        lastBookmark_ = TBookmark();
        lastDataSet_ = dataSet;
    }
    // Searching moves the current record, so it is offered only for an active data set that is not
    // being edited.
    canSearch_ = link_->Active() && !link_->Editing();
    if (findControl_) {
        findControl_->setEnabled(canSearch_);
    }
    if (nextControl_) {
        nextControl_->setEnabled(canSearch_ && hasSearched_);
    }
    if (OnStateChange) {
        OnStateChange();
    }
}

// Runs a new search or continues the last one. Throws when searching is not possible now, and only
// shows a message when there is no earlier search to continue.
void TrLocateDlg::Execute(bool newSearch) {
    UpdateState();
    if (!canSearch_) {
        throw Exception(QStringLiteral("Поиск недоступен."));
    }
    if (!newSearch && !hasSearched_) {
        DialogSeam::MessageBox(QStringLiteral("Необходимо провести первый поиск."),
                               Application::Title(), MB_ICONERROR);
        return;
    }
    TDataSet* dataSet = link_->DataSet();
    TrCommonFindDlg dialog(QApplication::activeWindow());
    TDataSet* searched = dataSet;
    // The same choice as in Setup, so that the bookmark and the suspended controls belong to the
    // data set the form really searches.
    if (grid_ && grid_->DataSource() && grid_->DataSource()->DataSet()) {
        searched = grid_->DataSource()->DataSet();
    }
    const TBookmark start = searched->GetBookmark();
    // True if the user has not moved since the last search. Then the current record is skipped;
    // after a move, say from the hit to a later record, that record is tested too.
    const bool onLastHit = !newSearch && !lastBookmark_.IsNull() && start == lastBookmark_;
    dialog.Setup(grid_, dataSet, maxBufferItems_, lastField_, lastValue_, history_, atEntry_,
                 newSearch, onlyVisible_, ignoreCase_, onLastHit);
    // Called after Setup, so a handler sees the filled form and can still change it.
    if (OnCreateDialog) {
        OnCreateDialog(dialog);
    }
    // The form runs an event loop in which the data set may be destroyed; the guarded pointer is
    // therefore tested before each later use.
    QPointer<TDataSet> guard = searched;
    searched->DisableControls();
    auto resume = qScopeGuard([&] {
        if (guard) {
            guard->EnableControls();
        }
    });
    const int result = DialogSeam::ExecModal(dialog);
    // Without a hit the data set returns to where it was, while its controls are still suspended
    // and do not show the move.
    if (result != mrOk && guard && !start.IsNull()) {
        guard->GotoBookmark(start);
    }
    if (dialog.NotFound()) {
        DialogSeam::MessageBox(
            QStringLiteral("Подстрока \"%1\" в поле \"%2\" не найдена.")
                .arg(dialog.ValueBox->currentText().trimmed(), dialog.FieldBox->currentText()),
            Application::Title(), MB_ICONINFORMATION);
    }
    // The scope guard covers only exceptions up to here. It is dismissed so that the controls are
    // enabled exactly once for the one DisableControls above.
    resume.dismiss();
    if (guard) {
        guard->EnableControls();
        // Remembered whatever the result: the record found, or the one returned to. The next
        // continued search compares its start with it.
        lastBookmark_ = guard->IsEmpty() ? TBookmark() : guard->GetBookmark();
    }
    // The conditions and the history are taken over even after a cancel, so the next form opens
    // with what the user last entered.
    ignoreCase_ = dialog.CaseSens->isChecked();
    lastField_ = dialog.FieldBox->currentText().trimmed();
    lastValue_ = dialog.ValueBox->currentText().trimmed();
    atEntry_ = dialog.FindAtEntry->isChecked();
    history_ = dialog.History();
    // A search that found nothing still counts, and can be continued. After a cancel a new search
    // is required first.
    hasSearched_ = result != mrCancel && !lastValue_.isEmpty();
    SaveHistory();
    // Comes last because the action for the next search depends on hasSearched_.
    UpdateState();
}
