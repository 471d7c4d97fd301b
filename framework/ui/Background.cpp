/*
 * Gives a window a painted background and keeps its place, size, splitter panes and tool bars in
 * the registry between runs. A TrWindowHook filters the events of the window and, when there is
 * one, of its MDI viewport, and hands them to TrBackground, which restores on the first show,
 * follows moves and resizes, saves on hide or close and paints. The settings go through state_:
 * ReadState fills it from the registry, applyToWindow puts it on the window and saveState writes
 * it back. shown_ marks the end of the first restore; before that, moves are not followed and
 * hiding does not save.
 */
#include "framework/ui/Background.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "framework/ui/BackgroundDlg.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "platform/core/Exceptions.h"
#include "platform/settings/Registry.h"

namespace {

const QString kNoParent = QStringLiteral("~ToolBars");

// Colours are kept as the registry always held them: 0x00BBGGRR, in decimal.
QString colorText(const QColor& color) {
    // Red takes the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. Alpha
    // is not kept.
    const quint32 value =
        quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
    return QString::number(value);
}

// The reverse of colorText: 33023 gives back red 255, green 128, blue 0. Bits above the lowest 24
// are dropped.
QColor colorFromValue(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// A number field; nullopt for an empty or unreadable one.
std::optional<int> number(const QStringList& fields, int index) {
    if (index >= fields.size()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = fields[index].trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// These names become part of the registry value names, so renaming one would lose the positions
// already saved under it. A value other than left, right or bottom counts as the top.
QString areaName(Qt::ToolBarArea area) {
    switch (area) {
        case Qt::LeftToolBarArea:
            return QStringLiteral("LeftToolBarArea");
        case Qt::RightToolBarArea:
            return QStringLiteral("RightToolBarArea");
        case Qt::BottomToolBarArea:
            return QStringLiteral("BottomToolBarArea");
        default:
            return QStringLiteral("TopToolBarArea");
    }
}

// Searches by way of areaName, so the two cannot drift apart. Nullopt means that the name belongs
// to some parent widget and not to a main window's area.
std::optional<Qt::ToolBarArea> areaOf(const QString& name) {
    for (Qt::ToolBarArea area :
         {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea}) {
        if (areaName(area).compare(name, Qt::CaseInsensitive) == 0) {
            return area;
        }
    }
    return std::nullopt;
}

// The name a tool bar's position is kept under: its area in a main window, else its parent's.
QString toolBarParentName(QToolBar* bar) {
    QWidget* parent = bar->parentWidget();
    if (auto* main = qobject_cast<QMainWindow*>(parent)) {
        if (main->toolBarArea(bar) != Qt::NoToolBarArea) {
            return areaName(main->toolBarArea(bar));
        }
    }
    if (!parent || parent->objectName().isEmpty()) {
        return kNoParent;
    }
    return parent->objectName();
}

}  // namespace

// ---- TrWindowHook ----

TrWindowHook::TrWindowHook(QObject* owner) : QObject(owner) {}

TrWindowHook::~TrWindowHook() {
    detach();
}

// Clearing both pointers also makes eventFilter pass on whatever still arrives, since it acts only
// on these two objects.
void TrWindowHook::detach() {
    if (window_) {
        window_->removeEventFilter(this);
    }
    if (client_) {
        client_->removeEventFilter(this);
    }
    window_ = nullptr;
    client_ = nullptr;
}

// The viewport is looked up once, here: the MDI area must already be the main window's central
// widget, or client_ stays null and its events are not seen. Null just lets go of the previous
// window.
void TrWindowHook::SetWinControl(QWidget* window) {
    detach();
    window_ = window;
    if (!window) {
        return;
    }
    window->installEventFilter(this);
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget())) {
            client_ = area->viewport();
            client_->installEventFilter(this);
        }
    }
}

// A before handler that sets handled stops the event. With no after handler the event takes Qt's
// normal path; with one, it is sent from here. That second sending comes back through this filter,
// where delivering_ lets it pass; without that check it would recurse without end.
bool TrWindowHook::eventFilter(QObject* watched, QEvent* event) {
    if (!Active || watched == delivering_ || (watched != window_ && watched != client_)) {
        return QObject::eventFilter(watched, event);
    }
    const bool client = watched == client_;
    const THookMessageEvent& before = client ? ClientBeforeMessage : BeforeMessage;
    const THookMessageEvent& after = client ? ClientAfterMessage : AfterMessage;
    bool handled = false;
    if (before) {
        before(watched, event, handled);
    }
    if (handled || !after) {
        return handled;
    }
    // The window handles the event here, so that the after handler sees its result.
    QObject* previous = delivering_;
    // The old value is put back afterwards because handling one event can send another to the
    // other watched object, which nests these deliveries.
    delivering_ = watched;
    // Handling the event may delete the watched object; the after handler is then skipped, as it
    // would get a dangling pointer.
    QPointer<QObject> alive(watched);
    QCoreApplication::sendEvent(watched, event);
    delivering_ = previous;
    if (alive) {
        after(watched, event, handled);
    }
    // The object has already had the event, so true keeps Qt from delivering it a second time.
    return true;
}

// ---- TrBackground ----

TrBackground::TrBackground(QWidget* owner, bool redrawBkg) : redrawBkg_(redrawBkg) {
    // Checked before setParent, so a refused owner never gets this object as a child. Accepted are
    // top-level windows and MDI child windows, the two kinds that the placement code can handle.
    if (!owner || !(owner->isWindow() || qobject_cast<QMdiSubWindow*>(owner))) {
        throw Exception(QStringLiteral("Владельцем может быть только TForm или его потомок."));
    }
    setParent(owner);
    setObjectName(QStringLiteral("rBackground1"));
    window_ = owner;
    state_.Color = owner->palette().color(QPalette::Button);
    if (auto* main = qobject_cast<QMainWindow*>(owner)) {
        mdiArea_ = qobject_cast<QMdiArea*>(main->centralWidget());
    }
    takeBoundsFromWindow();
    hook_ = new TrWindowHook(this);
    hook_->BeforeMessage = [this](QObject* sender, QEvent* event, bool& handled) {
        hookBefore(sender, event, handled);
    };
    hook_->ClientBeforeMessage = [this](QObject* sender, QEvent* event, bool& handled) {
        clientBefore(sender, event, handled);
    };
    hook_->SetWinControl(owner);
    if (mdiArea_) {
        // A scrolled area is painted anew whole, else the picture would be dragged along.
        for (QScrollBar* bar : {mdiArea_->horizontalScrollBar(), mdiArea_->verticalScrollBar()}) {
            connect(bar, &QScrollBar::valueChanged, this, [this] { repaint(); });
        }
    }
    MeasureWorkArea();
}

// A window that is destroyed while shown is hidden first, and saved then.
TrBackground::~TrBackground() = default;

// Builds the eight fields that ReadState takes apart, in this order: picture, colour, view mode,
// left, top, width, height, placement. A centred window without a picture may give
// ";16777215;0;10;20;300;200;2". Fields that PosSizeEnabled rules out stay empty but keep their
// separators, so the later ones keep their index.
QString TrBackground::formValue() const {
    const bool pos = PosSizeEnabled & rpsPosEnabled;
    const bool size = PosSizeEnabled & rpsSizeEnabled;
    const QStringList fields{redrawBkg_ ? state_.FileName : QString(),
                             colorText(state_.Color),
                             QString::number(int(state_.ViewMode)),
                             pos ? QString::number(state_.Left) : QString(),
                             pos ? QString::number(state_.Top) : QString(),
                             size ? QString::number(state_.Width) : QString(),
                             size ? QString::number(state_.Height) : QString(),
                             QString::number(state_.Placement)};
    return fields.join(u';');
}

void TrBackground::SetRegKey(const QString& key) {
    const QString trimmed = key.trimmed();
    if (trimmed == regKey_) {
        return;
    }
    // The save must come before regKey_ changes, so that the window's present state lands under
    // the old key.
    if (!regKey_.isEmpty() && AutoSave) {
        saveState(true);
    }
    regKey_ = trimmed;
    // Before the first show this only prepares state_, apart from the splitters and tool bars,
    // which are set at once; the window itself is placed by afterFirstShow.
    if (ReadState()) {
        ApplyPlacement();
        LoadPositions();
    }
}

void TrBackground::SetColor(const QColor& color) {
    state_.Color = color;
    repaint();
}

// The file is not checked here: picture() does that when painting, and a missing one leaves the
// plain colour.
void TrBackground::SetFileName(const QString& fileName) {
    state_.FileName = fileName.trimmed();
    repaint();
}

void TrBackground::SetViewMode(TrViewMode mode) {
    state_.ViewMode = mode;
    repaint();
}

QRect TrBackground::Bounds() const {
    return QRect(state_.Left, state_.Top, state_.Width, state_.Height);
}

void TrBackground::SetBounds(const QRect& bounds) {
    state_.Left = bounds.left();
    state_.Top = bounds.top();
    state_.Width = bounds.width();
    state_.Height = bounds.height();
}

QSize TrBackground::WorkArea() const {
    return workArea_;
}

// Placement is reckoned in this area, with 0, 0 as its corner. An MDI child uses its area's
// viewport; one that is not in an area yet borrows that of the first main window that has one. All
// others use the screen without its reserved parts, or 640 by 480 when there is no screen.
void TrBackground::MeasureWorkArea() {
    if (auto* child = qobject_cast<QMdiSubWindow*>(window_.data())) {
        QMdiArea* area = child->mdiArea();
        if (!area) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* main = qobject_cast<QMainWindow*>(top)) {
                    if ((area = qobject_cast<QMdiArea*>(main->centralWidget()))) {
                        break;
                    }
                }
            }
        }
        if (area) {
            workArea_ = area->viewport()->size();
            return;
        }
    }
    QScreen* screen = window_ ? window_->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    workArea_ = screen ? screen->availableGeometry().size() : QSize(640, 480);
}

QString TrBackground::valueName(const QString& suffix) const {
    return window_->objectName() + suffix;
}

// For a top-level window pos() counts the frame while size() does not. move() and resize() take
// the same pair, whereas geometry() would leave the frame out of the position.
void TrBackground::takeBoundsFromWindow() {
    if (!window_) {
        return;
    }
    if (window_->isWindow()) {
        SetBounds(QRect(window_->pos(), window_->size()));
    } else {
        SetBounds(window_->geometry());
    }
}

// Must halve exactly as ApplyPlacement does, or a centred window would be saved as a freely placed
// one. In an area of 1920 by 1040 a window of 800 by 600 is centred at 560, 220 and nowhere else.
bool TrBackground::exactlyCentred() const {
    const QRect bounds = Bounds();
    return bounds.left() == (workArea_.width() - bounds.width()) / 2 &&
           bounds.top() == (workArea_.height() - bounds.height()) / 2;
}

// Returns false and leaves state_ alone when there is no window, key or saved value. Otherwise
// state_ itself is refreshed, and result, if given, gets a copy of it.
bool TrBackground::ReadState(TrBackgroundStruct* result) {
    if (!window_ || regKey_.isEmpty()) {
        return false;
    }
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(regKey_) || !registry.ValueExists(valueName())) {
        return false;
    }
    const QString value = registry.ReadString(valueName());
    // formValue always writes separators, so a value without one holds no fields to read. Colour,
    // bounds and placement are then taken from the window as it stands.
    if (!value.contains(u';')) {
        state_.Color = window_->palette().color(QPalette::Button);
        takeBoundsFromWindow();
        state_.Placement = window_->isMaximized() ? 1 : exactlyCentred() ? 2 : 0;
    } else {
        const QStringList fields = value.split(u';');
        const QString file = fields.value(0).trimmed();
        // A picture that is no longer there is dropped from the state, so the next save forgets it
        // too. Found ones go into the history that the properties dialog offers.
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            state_.FileName = file;
            if (!pictureHistory_.contains(file, Qt::CaseInsensitive)) {
                pictureHistory_.append(file);
            }
        } else {
            state_.FileName.clear();
        }
        bool ok = false;
        const quint32 color = fields.value(1).trimmed().toUInt(&ok);
        if (ok) {
            state_.Color = colorFromValue(color);
        }
        if (const auto mode = number(fields, 2); mode && *mode >= 0 && *mode <= 3) {
            state_.ViewMode = TrViewMode(*mode);
        }
        // The window's own bounds come first as defaults; each field below replaces one only if it
        // is usable. Empty fields, a negative left or top, and a width or height of zero or less
        // leave the window's value.
        takeBoundsFromWindow();
        if (const auto left = number(fields, 3); left && *left >= 0) {
            state_.Left = *left;
        }
        if (const auto top = number(fields, 4); top && *top >= 0) {
            state_.Top = *top;
        }
        if (const auto width = number(fields, 5); width && *width > 0) {
            state_.Width = *width;
        }
        if (const auto height = number(fields, 6); height && *height > 0) {
            state_.Height = *height;
        }
        const auto placement = number(fields, 7);
        // 0 is a free place, 1 maximized, 2 centred; anything else, or a missing field, counts as
        // 0.
        state_.Placement = placement && *placement >= 0 && *placement <= 2 ? *placement : 0;
        // A dialog is never maximized.
        if (state_.Placement == 1 && window_->isWindow() &&
            !(window_->windowFlags() & Qt::WindowMaximizeButtonHint) &&
            (window_->windowFlags() & Qt::Dialog) == Qt::Dialog) {
            state_.Placement = 0;
        }
    }
    if (result) {
        *result = state_;
    }
    return true;
}

void TrBackground::SaveState() {
    saveState(false);
}

// With fromWindow the window's present placement is taken over first. Without it state_ is written
// as it stands, which the properties dialog needs because its choices are not on the window yet.
void TrBackground::saveState(bool fromWindow) {
    if (!window_ || regKey_.isEmpty()) {
        return;
    }
    if (fromWindow) {
        MeasureWorkArea();
        // A maximized window changes only the placement, so the normal bounds followed so far are
        // saved along with it. A minimized one changes nothing, as its bounds at that moment are
        // not worth restoring.
        if (window_->isMaximized()) {
            state_.Placement = 1;
        } else if (!window_->isMinimized()) {
            takeBoundsFromWindow();
            state_.Placement = exactlyCentred() ? 2 : 0;
        }
    }
    TRegistry registry;
    registry.OpenKey(regKey_, true);
    registry.WriteString(valueName(), formValue());

    QStringList splitters;
    if (SaveSplitterPos) {
        for (QSplitter* splitter : window_->findChildren<QSplitter*>()) {
            // The last pane is left out, since it gets whatever space the others leave. Unnamed
            // panes are skipped because LoadPositions finds them by name.
            for (int i = 0; i + 1 < splitter->count(); ++i) {
                QWidget* control = splitter->widget(i);
                if (control->objectName().isEmpty()) {
                    continue;
                }
                splitters << control->objectName() << QString::number(control->height())
                          << QString::number(control->width());
            }
        }
    }
    // Deleting the value keeps panes saved earlier from being restored when there is nothing to
    // save now.
    if (splitters.isEmpty()) {
        registry.DeleteValue(valueName("_Splitters"));
    } else {
        // The count goes first, then name, height and width for each pane: one pane "Tree", 400
        // high and 200 wide, gives "1;Tree;400;200".
        splitters.prepend(QString::number(splitters.size() / 3));
        registry.WriteString(valueName("_Splitters"), splitters.join(u';'));
    }

    if (SaveToolBar) {
        QStringList parents;
        std::map<QString, QStringList> bars;
        for (QToolBar* bar : window_->findChildren<QToolBar*>()) {
            if (!bar->parentWidget() || bar->objectName().isEmpty()) {
                continue;
            }
            // Bars are grouped by where they sit, with one registry value for each group. The list
            // keeps the groups in the order they were met, while the map alone would sort them by
            // name.
            const QString parent = toolBarParentName(bar);
            if (!parents.contains(parent)) {
                parents << parent;
            }
            const QRect g = bar->geometry();
            bars[parent] << bar->objectName() << QString::number(g.left())
                         << QString::number(g.top()) << QString::number(g.height())
                         << QString::number(g.width());
        }
        for (const QString& parent : parents) {
            QStringList list = bars[parent];
            // Five fields a bar, in the order name, left, top, height, width, which LoadPositions
            // steps through: "1;ToolBar1;0;30;28;300" is one bar at left 0, top 30.
            list.prepend(QString::number(list.size() / 5));
            registry.WriteString(valueName(parent), list.join(u';'));
        }
        // The list of groups: LoadPositions reads it first, to learn which values hold bars.
        registry.WriteString(valueName("_ToolBars"), parents.join(u','));
    }
    saved_ = true;
}

bool TrBackground::ShowPropertiesDialog() {
    if (!window_) {
        return false;
    }
    MeasureWorkArea();
    TrBackgroundDlg dialog(window_);
    TrBackgroundStruct state = state_;
    // Called also for its effect on state_ and the picture history, both of which are used just
    // below.
    ReadState(&state);
    for (const QString& file : pictureHistory_) {
        dialog.AddFile(file);
    }
    dialog.AddFile(state_.FileName);
    state.FileName = state_.FileName;
    state.Color = state_.Color;
    state.ViewMode = state_.ViewMode;
    // The placement shown is that of the window now, not the saved one, as the user may have moved
    // it since.
    if (window_->isMaximized()) {
        state.Placement = 1;
    } else {
        takeBoundsFromWindow();
        state.Left = state_.Left;
        state.Top = state_.Top;
        state.Width = state_.Width;
        state.Height = state_.Height;
        state.Placement = exactlyCentred() ? 2 : 0;
    }
    dialog.SetState(state, workArea_);
    dialog.GroupBox3->setVisible(PosSizeEnabled & rpsPosEnabled);
    dialog.GroupBox4->setVisible(PosSizeEnabled & rpsSizeEnabled);
    dialog.GroupBox1->setEnabled(redrawBkg_);
    dialog.GroupBox2->setEnabled(redrawBkg_);
    const bool dialogBorder =
        window_->isWindow() && (window_->windowFlags() & Qt::Dialog) == Qt::Dialog;
    dialog.GroupBox4->setEnabled(!dialogBorder);
    if (DialogSeam::ExecModal(dialog) != mrOk) {
        return false;
    }
    const TrBackgroundStruct chosen = dialog.State();
    state_.FileName = chosen.FileName;
    state_.Color = chosen.Color;
    state_.ViewMode = chosen.ViewMode;
    state_.Placement = chosen.Placement;
    // When maximized is chosen the former bounds stay, so that there is a normal size to go back
    // to.
    if (chosen.Placement != 1) {
        state_.Left = chosen.Left;
        state_.Top = chosen.Top;
        state_.Width = chosen.Width;
        state_.Height = chosen.Height;
    }
    // Saved before it is applied, and without reading the window, which still has its old place;
    // reading it would overwrite the choices just made.
    SaveState();
    ApplyPlacement();
    repaint();
    return true;
}

// Brings state_ in line with what may be changed: a part that PosSizeEnabled rules out takes the
// window's current value, so applying it moves or resizes nothing.
void TrBackground::ApplyPlacement() {
    if (!window_) {
        return;
    }
    if (!(PosSizeEnabled & rpsSizeEnabled)) {
        state_.Width = window_->width();
        state_.Height = window_->height();
    }
    if (!(PosSizeEnabled & rpsPosEnabled)) {
        const QRect current =
            window_->isWindow() ? QRect(window_->pos(), window_->size()) : window_->geometry();
        state_.Left = current.left();
        state_.Top = current.top();
    }
    if (state_.Placement == 2) {
        // An area 1920 wide and a window 800 wide give left 560. A window larger than the area
        // would give a negative number, so it starts at 0 and keeps its caption in reach.
        state_.Left = std::max(0, (workArea_.width() - state_.Width) / 2);
        state_.Top = std::max(0, (workArea_.height() - state_.Height) / 2);
    }
    // Until the first show is over only state_ changes; afterFirstShow then applies it.
    if (shown_) {
        applyToWindow();
    }
    repaint();
}

void TrBackground::applyToWindow() {
    // The window stays inside the area it lives in: a place saved on a screen that is gone now
    // comes back onto this one.
    const int width = std::min(state_.Width, workArea_.width());
    // Size is limited before position, because the room left for the position depends on it. In an
    // area 1280 wide, a saved left of 1900 with width 800 becomes 480; with width 1500 the width
    // becomes 1280 and left 0.
    const int height = std::min(state_.Height, workArea_.height());
    const int left = std::clamp(state_.Left, 0, std::max(0, workArea_.width() - width));
    const int top = std::clamp(state_.Top, 0, std::max(0, workArea_.height() - height));
    SetBounds(QRect(left, top, std::max(1, width), std::max(1, height)));
    // A window about to be maximized gets its normal size first, so that leaving that state has a
    // size to return to. One that is already maximized is not touched.
    if (state_.Placement == 1) {
        if (!window_->isMaximized()) {
            if (window_->isWindow()) {
                window_->setGeometry(QRect(QPoint(0, 0), Bounds().size()));
                window_->move(Bounds().topLeft());
            } else {
                window_->setGeometry(Bounds());
            }
            window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
        }
        return;
    }
    if (window_->isMaximized()) {
        window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
    }
    if (window_->isWindow()) {
        window_->resize(Bounds().size());
        window_->move(Bounds().topLeft());
    } else {
        window_->setGeometry(Bounds());
    }
}

// Measures again, since the window may by now be in its MDI area or on another screen than at
// construction. applyToWindow is called directly because ApplyPlacement skips it while shown_ is
// false.
void TrBackground::afterFirstShow() {
    MeasureWorkArea();
    if (ReadState()) {
        ApplyPlacement();
        applyToWindow();
        LoadPositions();
    }
    // Set last: LoadPositions does nothing once it is true, and the moves and resizes made while
    // restoring must not be taken for the user's. If restoring throws, it stays false and the next
    // show tries again.
    shown_ = true;
}

// Works only until the first show is over, so a later change of key does not upset the user's
// arrangement. Controls that no longer exist are skipped, and missing numbers leave the present
// sizes.
void TrBackground::LoadPositions() {
    if (!window_ || regKey_.isEmpty() || shown_) {
        return;
    }
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(regKey_) || !registry.ValueExists(valueName())) {
        return;
    }
    const QStringList splitters = registry.ReadString(valueName("_Splitters")).split(u';');
    const int count = number(splitters, 0).value_or(0);
    for (int i = 0; i < count; ++i) {
        const QString name = splitters.value(1 + i * 3).trimmed();
        const auto height = number(splitters, 2 + i * 3);
        const auto width = number(splitters, 3 + i * 3);
        QWidget* control = name.isEmpty() ? nullptr : window_->findChild<QWidget*>(name);
        if (!control) {
            continue;
        }
        if (auto* splitter = qobject_cast<QSplitter*>(control->parentWidget())) {
            const auto wanted = splitter->orientation() == Qt::Horizontal ? width : height;
            const int index = splitter->indexOf(control);
            if (!wanted || *wanted <= 0 || index < 0 || index + 1 >= splitter->count()) {
                continue;
            }
            // The last pane pays for the change, so the total stays the same: with sizes 100, 300,
            // 200 and 150 wanted for the first, others is 300 and the last becomes 600 - 300 - 150
            // = 150. It never drops below 1.
            QList<int> sizes = splitter->sizes();
            int total = 0;
            for (int s : sizes) {
                total += s;
            }
            const int others = total - sizes[index] - sizes.last();
            sizes[index] = *wanted;
            sizes.last() = std::max(1, total - others - *wanted);
            splitter->setSizes(sizes);
        } else {
            control->resize(width && *width > 0 ? *width : control->width(),
                            height && *height > 0 ? *height : control->height());
        }
    }

    auto* main = qobject_cast<QMainWindow*>(window_.data());
    const QStringList parents =
        registry.ReadString(valueName("_ToolBars")).split(u',', Qt::SkipEmptyParts);
    for (const QString& rawParent : parents) {
        const QString parent = rawParent.trimmed();
        const QStringList fields = registry.ReadString(valueName(parent)).split(u';');
        const int bars = number(fields, 0).value_or(0);
        struct Place {
            QToolBar* bar;
            int left;
            int top;
        };
        std::vector<Place> places;
        for (int i = 0; i < bars; ++i) {
            const int at = 1 + i * 5;
            auto* bar = window_->findChild<QToolBar*>(fields.value(at).trimmed());
            if (!bar) {
                continue;
            }
            const auto left = number(fields, at + 1);
            const auto top = number(fields, at + 2);
            const auto height = number(fields, at + 3);
            const auto width = number(fields, at + 4);
            // Bars in a main window's own areas are only collected here and laid out together
            // below, since their order and rows depend on each other. Other bars get their
            // geometry directly.
            if (main && areaOf(parent) && bar->parentWidget() == main) {
                places.push_back({bar, left.value_or(0), top.value_or(0)});
                continue;
            }
            QRect g = bar->geometry();
            if (left && *left > 0) {
                g.moveLeft(*left);
            }
            if (top && *top > 0) {
                g.moveTop(*top);
            }
            if (height && *height > 0) {
                g.setHeight(*height);
            }
            if (width && *width > 0) {
                g.setWidth(*width);
            }
            bar->setGeometry(g);
        }
        // Past this point main is set and parent names an area, because places is filled only when
        // both hold; the code below relies on it.
        if (places.empty()) {
            continue;
        }
        // A main window lays its tool bars out itself: the order and the rows are what is
        // given back, the bars' sizes follow from their buttons.
        const Qt::ToolBarArea area = *areaOf(parent);
        const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
        // Sorts by row and then along it; for the side areas, by column and then downwards. Bars
        // at (top, left) 30, 0 and 0, 200 and 0, 0 come out as 0, 0, then 0, 200, then 30, 0.
        // Equal places keep their saved order.
        std::stable_sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
            return horizontal ? std::pair(a.top, a.left) < std::pair(b.top, b.left)
                              : std::pair(a.left, a.top) < std::pair(b.left, b.top);
        });
        // Old breaks go first, or they would add rows to those made below.
        for (const Place& place : places) {
            if (main->toolBarBreak(place.bar)) {
                main->removeToolBarBreak(place.bar);
            }
        }
        std::optional<int> row;
        for (const Place& place : places) {
            const int line = horizontal ? place.top : place.left;
            const bool visible = !place.bar->isHidden();
            // A new row starts where the saved line changes. The break has to be added before the
            // bar, as both are appended to the end of the area.
            if (row && line != *row) {
                main->addToolBarBreak(area);
            }
            main->addToolBar(area, place.bar);
            // Hidden bars stay hidden although they are added again.
            place.bar->setVisible(visible);
            row = line;
        }
    }
}

// An MDI viewport covers the window's middle, so the background has to be painted there and not on
// the window.
QWidget* TrBackground::paintTarget() const {
    if (mdiArea_) {
        return mdiArea_->viewport();
    }
    return window_;
}

void TrBackground::repaint() {
    if (QWidget* target = paintTarget(); target && redrawBkg_) {
        target->update();
    }
}

// Returns null when there is no picture to draw, else a pointer to picture_, which is good until a
// call that loads another. Name and colour are the cache's key; the colour counts because it is
// blended into transparent parts. An unreadable file is remembered as well, so it is not read
// again at each paint.
const QImage* TrBackground::picture() {
    if (state_.FileName.isEmpty() || !QFileInfo::exists(state_.FileName)) {
        return nullptr;
    }
    if (pictureName_ != state_.FileName || pictureColor_ != state_.Color) {
        pictureName_ = state_.FileName;
        pictureColor_ = state_.Color;
        const QImage source(state_.FileName);
        picture_ = QImage();
        if (!source.isNull()) {
            // Transparent parts show the background colour.
            picture_ = QImage(source.size(), QImage::Format_RGB32);
            picture_.fill(state_.Color);
            QPainter painter(&picture_);
            painter.drawImage(0, 0, source);
        }
    }
    return picture_.isNull() ? nullptr : &picture_;
}

// Without a picture the view mode is ignored and the plain colour fills the area. Stretching and
// tiling cover it whole, so only centring fills with the colour first.
void TrBackground::PaintBackground(QPainter& painter, const QSize& size) {
    const QRect all(QPoint(0, 0), size);
    const QImage* image = picture();
    const TrViewMode mode = image ? state_.ViewMode : TrViewMode::rvmNone;
    switch (mode) {
        case TrViewMode::rvmTile:
            painter.fillRect(all, QBrush(*image));
            break;
        case TrViewMode::rvmCenter: {
            painter.fillRect(all, state_.Color);
            // In an area of 800 by 600 a picture of 200 by 100 goes to 300, 250. A larger picture
            // starts at 0 and loses its right and bottom edges.
            const int x = std::max(0, (size.width() - image->width()) / 2);
            const int y = std::max(0, (size.height() - image->height()) / 2);
            painter.drawImage(x, y, *image);
            break;
        }
        case TrViewMode::rvmStretch:
            painter.drawImage(all, *image);
            break;
        case TrViewMode::rvmNone:
            painter.fillRect(all, state_.Color);
            break;
    }
}

// Runs before the window sees the event and never marks it handled, so the window still does its
// own work.
void TrBackground::hookBefore(QObject*, QEvent* event, bool&) {
    switch (event->type()) {
        case QEvent::Show:
            if (!shown_) {
                Guarded([this] { afterFirstShow(); });
            }
            break;
        case QEvent::Hide:
        case QEvent::Close:
            // Requiring shown_ keeps a window that was never restored from writing its default
            // place over the saved one.
            if (AutoSave && shown_) {
                // A settings file that cannot be written is reported; the window still goes.
                Guarded([this] { saveState(true); });
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The normal bounds are followed, so that a maximized window keeps them.
            if (shown_ && !window_->isMaximized() && !window_->isMinimized()) {
                takeBoundsFromWindow();
            }
            break;
        case QEvent::Paint:
            // The window's own painting follows and goes on top of the background. The painter
            // ends with this block, before the window opens its own. Windows with an MDI area are
            // painted by clientBefore.
            if (redrawBkg_ && !mdiArea_ && window_->isVisible()) {
                QPainter painter(window_);
                PaintBackground(painter, window_->size());
            }
            break;
        default:
            break;
    }
}

void TrBackground::clientBefore(QObject*, QEvent* event, bool& handled) {
    if (!redrawBkg_ || !mdiArea_) {
        return;
    }
    // The centred and stretched pictures depend on the size, so the whole viewport is painted anew
    // and not just the uncovered strip.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        repaint();
    } else if (event->type() == QEvent::Paint && window_->isVisible()) {
        QWidget* viewport = mdiArea_->viewport();
        QPainter painter(viewport);
        PaintBackground(painter, viewport->size());
        // Stops the viewport's own painting, which would otherwise cover the picture with the
        // area's background.
        handled = true;
    }
}
