/*
 * Applies a filter expression to the data set behind a filter button, lets the user back out when
 * no record matches, and keeps the last selections in the registry. A descendant fills
 * SelectionFilter through ClearSelection and AddCondition, sets SelectionText and then calls the
 * base BBFilterClick, which filters, remembers the selection and closes the dialog. No flag tells
 * whether a selection is in force: the data set's current filter is compared with BaseFilter. The
 * button marks, the cancel button and the clean-up in the destructor depend on that comparison.
 */
#include "selection/Filter.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolButton>

#include "framework/db/DBActions.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"
#include "framework/ui/rLabel.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/settings/Registry.h"

namespace {

constexpr int kHelpContext = 40100;
constexpr int kRecentRow = 28;

// Each link of the chain may be missing: no button, a default action of another class
// (qobject_cast then gives null), no data source. The result is then null, and the dialog works
// without a data set.
TDataSet* actionDataSet(QToolButton* button) {
    auto* action = button ? qobject_cast<TrCustomDBActions*>(button->defaultAction()) : nullptr;
    TDataSource* source = action ? action->DataSource() : nullptr;
    return source ? source->DataSet() : nullptr;
}

}  // namespace

TFormFilter::TFormFilter(QWidget* owner, QToolButton* filterButton, const QString& baseFilter,
                         const QList<TDataSet*>& params)
    : QDialog(owner), FilterButton(filterButton), BaseFilter(baseFilter) {
    // Checked before copying because operator[] of std::array does no range check. Slots beyond
    // the given parameters stay null.
    if (params.size() > static_cast<int>(params_.size())) {
        throw ERangeError("Ошибка выхода за границы (Range check)");
    }
    for (int i = 0; i < params.size(); ++i) {
        params_[i] = params[i];
    }
    // Looked up once: if the action gets another data source later, the dialog still filters this
    // data set.
    dataSet_ = actionDataSet(filterButton);

    setObjectName("FormFilter");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    setProperty("helpContext", kHelpContext);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");

    // Unlike BitBtn2 and BitBtn3, this button gets no modal result. BBFilterClick calls done(mrOk)
    // itself, so an exception on the way there leaves the dialog open with its conditions.
    BBFilter = new TrBitBtn(this);
    BBFilter->setObjectName("BBFilter");
    BBFilter->setText("Выбрать");
    BBFilter->SetNumGlyphs(1);
    BBFilter->SetGlyphResource("FILTERSET_BTN");
    // Buttons in a QDialog are auto-default, and a focused one would take a plain Enter as a
    // click; here Enter has to reach keyPressEvent.
    BBFilter->setAutoDefault(false);
    BBFilter->OnClick = [this] { BBFilterClick(); };

    BitBtn2 = new TrBitBtn(this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setText("Отменить");
    BitBtn2->SetNumGlyphs(2);
    BitBtn2->SetGlyphResource("FILTERCLEAR_BTN");
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->setAutoDefault(false);
    BitBtn2->OnClick = [this] { BitBtn2Click(); };

    BitBtn3 = new TrBitBtn(this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setText("&Закрыть");
    BitBtn3->SetNumGlyphs(1);
    BitBtn3->SetGlyphResource("EXIT_BTN");
    BitBtn3->SetModalResult(mrIgnore);
    BitBtn3->setAutoDefault(false);

    BitBtn1 = new TrBitBtn(this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setText("&Справка");
    BitBtn1->SetNumGlyphs(1);
    BitBtn1->SetGlyphResource("HELP_BTN");
    BitBtn1->setAutoDefault(false);
    BitBtn1->OnClick = [this] { HelpSystem::ShowFor(this, kHelpContext); };

    RecentBox = new QComboBox(this);
    RecentBox->setObjectName("RecentBox");
    RecentBox->setToolTip("Недавние выборки");
    RecentBox->setEnabled(false);
    // The activated signal comes from a choice by the user, not from changes made in code, so
    // refilling the box in LoadRecent does not restore a selection.
    connect(RecentBox, &QComboBox::activated, this,
            [this](int index) { Guarded([this, index] { RecentBoxChange(index); }); });
    recentLabel_ = new TrLabel(this);
    recentLabel_->setObjectName("LabelRecent");
    recentLabel_->SetCaption("&Недавние:");
    recentLabel_->SetFocusControl(RecentBox);

    PlaceControls(394, 149);
}

// Guarded because an exception that leaves a destructor ends the program.
TFormFilter::~TFormFilter() {
    Guarded([this] { removeSelection(); });
}

// The given height excludes the recent row. With 392 by 241 the dialog becomes 269 high, the group
// box 208, the recent box stands at 212 and the buttons at 240, with left edges 16, 110, 204 and
// 298. A descendant calls this again with its own size, which replaces the base layout.
void TFormFilter::PlaceControls(int width, int height) {
    // The recent selections take a row of their own above the buttons.
    height += kRecentRow;
    resize(width, height);
    GroupBox1->setGeometry(0, 0, width, height - 33 - kRecentRow);
    recentLabel_->setGeometry(8, height - 33 - kRecentRow + 6, 70, 18);
    RecentBox->setGeometry(80, height - 33 - kRecentRow + 4, width - 88, 22);
    const int top = height - 29;
    TrBitBtn* buttons[] = {BBFilter, BitBtn2, BitBtn3, BitBtn1};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setGeometry(width - (4 - i) * 94, top, 90, 25);
    }
}

bool TFormFilter::HasDataSet() const {
    return dataSet_ != nullptr;
}

TDataSet* TFormFilter::FilteredDataSet() const {
    return dataSet_;
}

// A data set with an OnFilterRecord handler stays filtered even when the text is blank, since
// switching Filtered off would also disable that handler.
void TFormFilter::ApplyFilter(TDataSet& dataSet, const QString& filter) {
    dataSet.SetFilter(filter);
    dataSet.SetFiltered(!filter.trimmed().isEmpty() || bool(dataSet.OnFilterRecord));
}

// Without a data set there is nothing to compare, and the answer is true; FormActivate then leaves
// the cancel button enabled.
bool TFormFilter::SelectionInForce() const {
    return !dataSet_ || dataSet_->Filter() != BaseFilter;
}

// The default action is set rather than the button, because a QToolButton mirrors the checked
// state of its default action. The button is marked directly when it has no action. Checkable
// comes first, as a button that is not checkable ignores setChecked.
void TFormFilter::SetFilterDown(bool down) {
    if (QAction* action = FilterButton ? FilterButton->defaultAction() : nullptr) {
        action->setCheckable(true);
        action->setChecked(down);
    } else if (FilterButton) {
        FilterButton->setCheckable(true);
        FilterButton->setChecked(down);
    }
    if (FilterItem) {
        FilterItem->setCheckable(true);
        FilterItem->setChecked(down);
    }
}

bool TFormFilter::FilterDown() const {
    return FilterButton && FilterButton->isChecked();
}

void TFormFilter::FormActivate() {
    const bool down = SelectionInForce();
    SetFilterDown(down);
    BitBtn2->setEnabled(down);
}

// Without a data set the filter step is skipped: the selection is remembered, the dialog closes
// with mrOk, and SelectionFilter is there for the caller to read.
void TFormFilter::BBFilterClick() {
    if (HasDataSet()) {
        // Kept so that a refusal brings back the filter of an earlier selection, which need not be
        // BaseFilter.
        const QString previous = dataSet_->Filter();
        ApplyFilter(*dataSet_, SelectionFilter);
        if (dataSet_->IsEmpty()) {
            DialogSeam::MessageBeep(MB_ICONWARNING);
            const unsigned why = Conditions.isEmpty() ? 0 : MB_WHYBUTTON;
            int answer = IDNO;
            // The explanation does not settle the question, so it is asked again until the answer
            // is something other than IDWHY. The extra button is offered when there are conditions
            // to explain.
            for (;;) {
                answer = DialogSeam::MessageBox(
                    "Записей, отвечающих заданным условиям, не найдено. Установить выборку?",
                    windowTitle(), MB_YESNO | MB_ICONWARNING | why);
                if (answer != IDWHY) {
                    break;
                }
                DialogSeam::MessageBox(WhyEmpty(EmptyingCondition()), windowTitle(),
                                       MB_OK | MB_ICONINFORMATION);
            }
            if (answer != IDYES) {
                // The old filter goes back before Abort, so a refused selection is neither marked
                // on the button nor remembered, and the dialog stays open.
                ApplyFilter(*dataSet_, previous);
                Abort();
            }
        }
        SetFilterDown(true);
    }
    RememberSelection();
    done(mrOk);
}

// The condition stores the whole expression so far, not just its own part. After "(A)" and
// "AND(B)" the entries hold "(A)" and "(A)AND(B)", so each can be applied by itself.
void TFormFilter::AddCondition(const QString& filter, const QString& name) {
    SelectionFilter += filter;
    Conditions.append({SelectionFilter, name});
}

void TFormFilter::ClearSelection() {
    SelectionFilter.clear();
    SelectionText.clear();
    Conditions.clear();
}

int TFormFilter::EmptyingCondition() {
    if (!dataSet_) {
        return -1;
    }
    int found = -1;
    try {
        // The stored filters grow by one condition at a time, so the first empty result names the
        // condition that removed the last records. If the period leaves 40 records and the account
        // leaves none, the result is 1.
        for (int i = 0; i < Conditions.size() && found < 0; ++i) {
            ApplyFilter(*dataSet_, Conditions[i].filter);
            if (dataSet_->IsEmpty()) {
                found = i;
            }
        }
    } catch (...) {
        // A failing filter must not leave the data set on a partial expression, so the full one is
        // put back before the exception goes on.
        ApplyFilter(*dataSet_, SelectionFilter);
        throw;
    }
    ApplyFilter(*dataSet_, SelectionFilter);
    return found;
}

// The index is that of EmptyingCondition. Its -1 means that records have turned up since the
// filter was found empty, hence the advice to choose again. Index 0 has a wording of its own
// because no earlier condition left records.
QString TFormFilter::WhyEmpty(int condition) const {
    if (condition < 0 || condition >= Conditions.size()) {
        return QStringLiteral(
            "Теперь записи, отвечающие условиям, есть: данные изменились. "
            "Выберите еще раз.");
    }
    const QString name = Conditions[condition].name;
    if (condition == 0) {
        return QStringLiteral("Записей нет уже по первому условию: «%1».").arg(name);
    }
    return QStringLiteral(
               "Ни одной записи не остается после условия «%1»: без него и "
               "следующих записи есть.")
        .arg(name);
}

void TFormFilter::removeSelection() {
    // The pointer turns null when the data set is destroyed first. When the base filter is already
    // in place, neither the data set nor the button is touched.
    if (dataSet_ && dataSet_->Filter() != BaseFilter) {
        ApplyFilter(*dataSet_, BaseFilter);
        SetFilterDown(false);
    }
}

void TFormFilter::BitBtn2Click() {
    removeSelection();
}

void TFormFilter::keyPressEvent(QKeyEvent* event) {
    // Tested before the plain Enter below, which does not look at modifiers and would catch
    // Ctrl+Enter too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        BBFilter->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Goes through the close button so that Escape ends with the same result as a click on it,
        // instead of the reject of QDialog.
        BitBtn3->click();
        return;
    }
    // A plain Enter never closes the dialog: it moves on to the next control.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Runs at each showing, because the data set's filter may have changed while the dialog was
// hidden.
void TFormFilter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded([this] { FormActivate(); });
}

bool TFormFilter::event(QEvent* event) {
    if (event->type() == QEvent::WhatsThis) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A click beside the controls finds no child, and the help of the dialog itself is shown.
        // Returning true keeps Qt from handling the event further.
        QWidget* target = childAt(help->pos());
        Guarded([&] {
            HelpSystem::Show(HELP_CONTEXTPOPUP,
                             HelpSystem::ContextOf(target ? target : this, kHelpContext));
        });
        return true;
    }
    return QDialog::event(event);
}

// The object name separates the lists of the dialogs, so a descendant must set its own before
// calling LoadRecent. Changing that name later would lose the stored list.
QString TFormFilter::RecentKey() const {
    return FrameworkSettings::RegistryRoot() + FrameworkSettings::ProgramKey() + "\\Selections\\" +
           objectName();
}

QList<TFormFilter::TRecent> TFormFilter::Recent() const {
    QList<TRecent> recent;
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(RecentKey())) {
        return recent;
    }
    for (int i = 1; i <= kRecentCount; ++i) {
        const QString name = QString::number(i);
        // The values are numbered from 1 without gaps, so the first missing number ends the list.
        if (!registry.ValueExists(name)) {
            break;
        }
        // The description, a tab, the conditions.
        const QString value = registry.ReadString(name);
        const qsizetype tab = value.indexOf(u'\t');
        // An entry without a tab, or with nothing before it, is skipped. The first tab divides the
        // value, so a description must not contain one.
        if (tab > 0) {
            recent.append({value.left(tab), value.mid(tab + 1)});
        }
    }
    return recent;
}

void TFormFilter::LoadRecent() {
    RecentBox->clear();
    for (const TRecent& entry : Recent()) {
        RecentBox->addItem(entry.text, entry.state);
    }
    // A QComboBox selects the first item added to it when empty; the box should show no choice
    // until the user makes one.
    RecentBox->setCurrentIndex(-1);
    RecentBox->setEnabled(RecentBox->count() > 0);
    recentLabel_->setEnabled(RecentBox->count() > 0);
}

void TFormFilter::RememberSelection() {
    const QString state = SaveState();
    if (state.isEmpty()) {
        return;
    }
    QList<TRecent> recent = Recent();
    // Equality goes by the conditions, not the description. With A, B, C stored, choosing C again
    // gives C, A, B; with ten others stored, the oldest drops out.
    recent.removeIf([&](const TRecent& entry) { return entry.state == state; });
    recent.prepend({SelectionText, state});
    while (recent.size() > kRecentCount) {
        recent.removeLast();
    }
    TRegistry registry;
    registry.OpenKey(RecentKey(), true);
    for (int i = 0; i < recent.size(); ++i) {
        registry.WriteString(QString::number(i + 1), recent[i].text + u'\t' + recent[i].state);
    }
    LoadRecent();
}

// This fills the controls and leaves the data set alone; the filter changes when the user presses
// the select button.
void TFormFilter::RecentBoxChange(int index) {
    if (index < 0 || index >= RecentBox->count()) {
        return;
    }
    RestoreState(RecentBox->itemData(index).toString());
}
