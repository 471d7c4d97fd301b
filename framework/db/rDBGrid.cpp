/*
 * Shows the records of a data set as a table: the data model supplies rows and fields, a proxy
 * over it adds titles and looks from the column list, and a delegate hands each cell to PaintCell.
 * Column changes arrive in ColumnsChanged, while header drags go back to the list through
 * SectionResized and SectionMoved; applying_ marks the grid's own changes so that they are not
 * taken for the user's. The current row also runs both ways: SyncCurrent follows the data set, and
 * currentChanged moves the data set only while userMove_ is set. A second view sharing proxy,
 * delegate and selection covers the left edge for fixed columns.
 */
#include "framework/db/rDBGrid.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtDebug>

#include "framework/db/rDBGridCtlsForm.h"
#include "framework/db/rSetupFields.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Utils.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

namespace {

Qt::Alignment HorizontalAlignment(TAlignment alignment) {
    switch (alignment) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight;
        case TAlignment::taCenter:
            return Qt::AlignHCenter;
        // Left leaves the switch and shares the final return, so a value outside the enumeration
        // is also aligned left.
        case TAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft;
}

// The width of the indicator column, which marks the current record.
constexpr int kIndicatorWidth = 14;

}  // namespace

// The titles and the look of the columns over the data layer's model.
class TrDBGrid::Model : public QIdentityProxyModel {
public:
    explicit Model(TrDBGrid* grid) : QIdentityProxyModel(grid), grid_(grid) {}

    // Vertical headers, and sections for which the column list gives no column, are answered by
    // the base proxy.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const TColumn* column =
            orientation == Qt::Horizontal ? grid_->columns_.Items(section) : nullptr;
        if (!column) {
            return QIdentityProxyModel::headerData(section, orientation, role);
        }
        switch (role) {
            case Qt::DisplayRole:
                return column->TitleCaption();
            case Qt::TextAlignmentRole: {
                Qt::Alignment alignment =
                    HorizontalAlignment(column->TitleAlignment()) | Qt::AlignVCenter;
                // Word wrap is a text flag rather than an alignment, but it travels in the same
                // integer that the header draws its text with. TitleRowHeight measures the
                // captions with the same flag, so the two must stay in step.
                if (grid_->multiLineTitles_) {
                    alignment |= Qt::Alignment(Qt::TextWordWrap);
                }
                return int(alignment);
            }
            case Qt::FontRole:
                return column->TitleFont();
            default:
                return QIdentityProxyModel::headerData(section, orientation, role);
        }
    }

    // These roles override the data layer's answer wherever a column exists. PaintCell does not
    // ask for them: it reads font and colours from the column directly, so a new look property has
    // to be added in both places.
    QVariant data(const QModelIndex& index, int role) const override {
        const TColumn* column = grid_->columns_.Items(index.column());
        if (column) {
            switch (role) {
                case Qt::TextAlignmentRole:
                    return int(HorizontalAlignment(column->Alignment()) | Qt::AlignVCenter);
                case Qt::FontRole:
                    return column->Font();
                case Qt::BackgroundRole:
                    return ColorToQColor(column->Color(), &grid_->palette());
                case Qt::ForegroundRole:
                    return ColorToQColor(column->FontColor(), &grid_->palette());
                default:
                    break;
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

    void TitlesChanged() {
        const int count = columnCount();
        // With five columns the range is 0 to 4; without this test an empty model would announce
        // the range 0 to -1.
        if (count > 0) {
            emit headerDataChanged(Qt::Horizontal, 0, count - 1);
        }
    }

private:
    TrDBGrid* grid_;
};

// Every cell is painted by the grid itself.
class TrDBGrid::Delegate : public QAbstractItemDelegate {
public:
    explicit Delegate(TrDBGrid* grid) : QAbstractItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only the selection is taken from the option. PaintCell works out the focus from the grid
        // itself, because the fixed columns use this delegate too and their view never has the
        // focus.
        grid_->PaintCell(*painter, option.rect, index,
                         (option.state & QStyle::State_Selected) != 0);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const TColumn* column = grid_->columns_.Items(index.column());
        return QSize(column ? column->Width() : 64, grid_->defaultRowHeight_);
    }

private:
    TrDBGrid* grid_;
};

// The fixed columns: a second view of the same rows laid over the left of the grid, showing
// only the first FixedCols columns, so that they stay while the rest scrolls under them.
class TrDBGrid::FrozenView : public QTableView {
public:
    // The view borrows the grid's proxy, selection model and delegate, so the grid must have set
    // all three before it creates this object. With one selection model for both views, a cell
    // made current in one is current in the other.
    explicit FrozenView(TrDBGrid* grid) : QTableView(grid), grid_(grid) {
        setObjectName(QStringLiteral("FixedColumns"));
        // The keyboard focus stays with the grid, so keyPressEvent there handles the keys for the
        // fixed columns as well.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll bars of both views exchange raw values, so both must scroll in the same unit.
        // Per item, 12 stands for the same row in each; if one view counted pixels, the rows would
        // no longer line up.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        // The shared selection model reports a new current cell to this view too; with auto scroll
        // on, the view would then scroll by itself and drag the grid along.
        setAutoScroll(false);
        verticalHeader()->hide();
        horizontalHeader()->setHighlightSections(false);
        setModel(grid->proxy_);
        setSelectionModel(grid->selectionModel());
        setItemDelegate(grid->delegate_);
        // The two connections form a ring that ends by itself: setValue emits valueChanged only
        // when the value differs, so the second bar's answer changes nothing.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
        connect(horizontalHeader(), &QHeaderView::sectionResized, grid,
                [grid](int logical, int oldSize, int newSize) {
                    grid->SectionResized(logical, oldSize, newSize);
                });
        // Stays hidden until UpdateFrozen finds at least one fixed column.
        hide();
    }

protected:
    // The grid takes the focus before the press is handled, so the highlight is drawn as for a
    // focused grid. userMove_ must be set around the base call: the press changes the shared
    // current index, and the grid's currentChanged passes it on to the data set only under that
    // flag. The scope guard clears it on every way out.
    void mousePressEvent(QMouseEvent* event) override {
        grid_->setFocus(Qt::MouseFocusReason);
        grid_->ClickedAt(event->pos(), this);
        grid_->userMove_ = true;
        auto done = qScopeGuard([this] { grid_->userMove_ = false; });
        QTableView::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // DblClick acts on the remembered column, so the column has to be recorded before it runs.
        grid_->ClickedAt(event->pos(), this);
        if (indexAt(event->pos()).isValid()) {
            Guarded([this] { grid_->DblClick(); });
        }
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The position is converted through global coordinates into those of the grid's viewport,
        // so a menu handler there finds the same row and column as for a click on the grid itself.
        QContextMenuEvent moved(event->reason(),
                                grid_->viewport()->mapFromGlobal(event->globalPos()),
                                event->globalPos(), event->modifiers());
        QCoreApplication::sendEvent(grid_->viewport(), &moved);
    }

private:
    TrDBGrid* grid_;
};

// ---------------------------------------------------------------- creation

TrDBGrid::TrDBGrid(QWidget* parent) : QTableView(parent), columns_(this) {
    setObjectName(QStringLiteral("DBGrid1"));
    model_ = new TDataSetModel(this);
    proxy_ = new Model(this);
    proxy_->setSourceModel(model_);
    delegate_ = new Delegate(this);
    setModel(proxy_);
    setItemDelegate(delegate_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    // Lets a column be as narrow as its stored width asks; a larger minimum would make the
    // header's size differ from the column's.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setFixedWidth(kIndicatorWidth);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    viewport()->installEventFilter(this);

    // Created only after setModel and setItemDelegate, because its constructor takes the proxy,
    // the selection model and the delegate from the grid.
    frozen_ = new FrozenView(this);
    viewport()->stackUnder(frozen_);

    // A move of the data set scrolls the view to the record. Rows inserted or removed, connected
    // below, synchronise without scrolling, so that reading another page does not make the view
    // jump.
    connect(model_, &TDataSetModel::CurrentRowChanged, this, [this] { SyncCurrent(true); });
    auto columnsChanged = [this] { ModelColumnsChanged(); };
    connect(proxy_, &QAbstractItemModel::modelReset, this, columnsChanged);
    connect(proxy_, &QAbstractItemModel::columnsInserted, this, columnsChanged);
    connect(proxy_, &QAbstractItemModel::columnsRemoved, this, columnsChanged);
    // A reset puts the scroll bar at the top; that is no request for earlier rows.
    connect(proxy_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    // Connected after columnsChanged, and slots run in the order they were connected. The flag
    // therefore still holds while ModelColumnsChanged rebuilds the layout, and ScrolledTo ignores
    // scroll bar changes from that work.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { resetting_ = false; });
    auto rowsChanged = [this] { SyncCurrent(false); };
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int oldSize, int newSize) {
                SectionResized(logical, oldSize, newSize);
            });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int logical, int oldVisual, int newVisual) {
                SectionMoved(logical, oldVisual, newVisual);
            });
    connect(
        verticalHeader(), &QHeaderView::sectionResized, this,
        [this](int logical, int oldSize, int newSize) { RowResized(logical, oldSize, newSize); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { ScrolledTo(value); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { UpdateFrozenGeometry(); });

    // SetDataSource and SetRegKey use this object without testing it, so it has to exist before
    // the constructor ends.
    setupFields_ = new TrSetupFields(this);
    FontsChanged();
    // FontsChanged sets a height only when the font needs more than the default, so the ordinary
    // height still has to be put on both vertical headers here.
    ApplyRowHeight();
    ApplyLayout();
}

TrDBGrid::~TrDBGrid() {
    // The setup component forgets the grid before the grid goes.
    delete setupFields_;
    setupFields_ = nullptr;
    // The model is a child object and is deleted only after this class's members are gone.
    // Detaching it now keeps later data set changes from reaching a grid that is half destroyed.
    model_->SetDataSource(nullptr);
}

TDataSource* TrDBGrid::DataSource() const {
    return source_;
}

// Setting the same source again skips the rebinding but still runs LoadLayout. The setup component
// gets the grid and the key first, since the layout is loaded for that pair.
void TrDBGrid::SetDataSource(TDataSource* source) {
    if (source_ != source) {
        if (source_) {
            // Without this, the destruction of a former source would still run the lambda below
            // and detach the model from the source that replaced it.
            disconnect(source_, nullptr, this, nullptr);
        }
        source_ = source;
        if (source) {
            // A data source that goes away leaves the grid empty, not dangling.
            connect(source, &QObject::destroyed, this, [this] {
                model_->SetDataSource(nullptr);
                if (setupFields_) {
                    setupFields_->SetDBGrid(this);
                }
            });
        }
        model_->SetDataSource(source);
    }
    setupFields_->SetDBGrid(this);
    setupFields_->SetRegKey(regKey_);
    setupFields_->LoadLayout();
}

TDataSet* TrDBGrid::DataSet() const {
    return model_->DataSet();
}

void TrDBGrid::SetRegKey(const QString& key) {
    if (key == regKey_) {
        return;
    }
    regKey_ = key;
    setupFields_->SetRegKey(key);
}

// ---------------------------------------------------------------- options

void TrDBGrid::SetOptions(Options options) {
    options_ = options;
    // Headers, grid lines, resize modes, selection mode and title height all depend on the
    // options, so the whole layout is applied again.
    ApplyLayout();
    viewport()->update();
}

void TrDBGrid::SetRowSelect(bool value) {
    SetOptions(value ? (options_ | dgRowSelect) : (options_ & ~dgRowSelect));
}

void TrDBGrid::SetFixedCols(int count) {
    // At least one column is left to scroll: with five columns a request for 9 becomes 4, and with
    // one column or none it becomes 0. The inner max keeps the upper bound from falling below the
    // lower one, which std::clamp does not allow. ApplyLayout repeats this when the number of
    // columns changes.
    fixedCols_ = std::clamp(count, 0, std::max(0, columns_.Count() - 1));
    UpdateFrozen();
}

void TrDBGrid::SetColor(TColor color) {
    color_ = color;
    viewport()->update();
    frozen_->viewport()->update();
}

QFont TrDBGrid::TitleFont() const {
    // Until a title font is set, the titles follow the widget's own font.
    return titleFont_ ? *titleFont_ : font();
}

void TrDBGrid::SetTitleFont(const QFont& font) {
    titleFont_ = font;
    ApplyTitleHeight();
    proxy_->TitlesChanged();
}

void TrDBGrid::SetDefaultDrawing(bool value) {
    defaultDrawing_ = value;
    // Default drawing excludes the three special displays, and their setters refuse them while it
    // is on. Turning it off again does not bring them back; each has to be requested anew.
    if (value) {
        displayBoolean_ = displayMemo_ = displayImages_ = false;
    }
    viewport()->update();
}

void TrDBGrid::SetDisplayBoolean(bool value) {
    // A request made while default drawing is on is dropped, not remembered for later.
    displayBoolean_ = value && !defaultDrawing_;
    viewport()->update();
}

void TrDBGrid::SetDisplayMemo(bool value) {
    displayMemo_ = value && !defaultDrawing_;
    viewport()->update();
}

void TrDBGrid::SetDisplayImages(bool value) {
    displayImages_ = value && !defaultDrawing_;
    viewport()->update();
}

void TrDBGrid::SetGridAutoSize(bool value) {
    gridAutoSize_ = value;
    if (value) {
        // Fitting to the content and sharing out the visible width exclude each other; the one
        // switched on last wins. Switching a mode off leaves the widths as they are.
        gridAutoWidth_ = false;
        ApplyAutoSize();
    }
}

void TrDBGrid::SetGridAutoWidth(bool value) {
    gridAutoWidth_ = value;
    if (value) {
        gridAutoSize_ = false;
        ApplyAutoWidth();
    }
}

void TrDBGrid::SetMultiLineTitles(bool value) {
    multiLineTitles_ = value;
    ApplyTitleHeight();
    proxy_->TitlesChanged();
}

void TrDBGrid::SetDefaultRowHeight(int height) {
    // Zero and negative heights are ignored and the current height stays.
    if (height <= 0) {
        return;
    }
    defaultRowHeight_ = height;
    ApplyRowHeight();
}

void TrDBGrid::SetRowSizingAllowed(bool value) {
    rowSizingAllowed_ = value;
    verticalHeader()->setSectionResizeMode(value ? QHeaderView::Interactive : QHeaderView::Fixed);
}

int TrDBGrid::TitleRowHeight() const {
    const int line = (options_ & dgRowLines) ? 3 : 2;
    if (!multiLineTitles_) {
        // On a single line the tallest title font decides, with 4 pixels added: a font 18 high
        // gives 22, unless kDefaultRowHeight is more. The grid's own title font counts even when
        // no column uses it.
        int height = kDefaultRowHeight;
        for (int i = 0; i < columns_.Count(); ++i) {
            height = std::max(height, QFontMetrics(columns_[i]->TitleFont()).height() + 4);
        }
        return std::max(height, QFontMetrics(TitleFont()).height() + 4);
    }
    int height = kDefaultRowHeight;
    for (int i = 0; i < columns_.Count(); ++i) {
        const TColumn* column = columns_[i];
        // Each caption is wrapped into its column's width less 4 pixels, and the tallest result
        // sets the row. The height of 1 << 20 leaves the text practically unlimited downwards, so
        // only the width causes breaks; the max keeps that width positive for very narrow columns.
        // The result depends on column widths, so it must be computed again when they change.
        const QRect wrapped =
            QFontMetrics(column->TitleFont())
                .boundingRect(QRect(0, 0, std::max(1, column->Width() - 4), 1 << 20),
                              Qt::TextWordWrap, column->TitleCaption());
        height = std::max(height, wrapped.height() + line);
    }
    return height;
}

int TrDBGrid::SelectedIndex() const {
    // Without a current cell this answers 0, so SelectedField then gives the field of the first
    // column.
    return currentIndex().isValid() ? currentIndex().column() : 0;
}

TField* TrDBGrid::SelectedField() const {
    return model_->ColumnField(SelectedIndex());
}

int TrDBGrid::CharWidth(const QFont& font) {
    return std::max(1, QFontMetrics(font).horizontalAdvance(QLatin1Char('a')));
}

int TrDBGrid::DefaultColumnWidth(const TColumn& column) const {
    const TField* field = column.Field();
    // A display width of 20 with an 'a' 7 pixels wide gives 20 * 7 + 4 = 144. With titles shown, a
    // caption 150 pixels wide needs 158 and wins. A column without a field counts as ten
    // characters.
    int width = (field ? field->DisplayWidth() : 10) * CharWidth(column.Font()) + 4;
    if (options_ & dgTitles) {
        width = std::max(
            width, QFontMetrics(column.TitleFont()).horizontalAdvance(column.TitleCaption()) + 8);
    }
    return width;
}

TrDBGrid::CellKind TrDBGrid::FieldCellKind(const TField* field) {
    if (!field) {
        return ckText;
    }
    // For ftUnknown the answer depends on the value the field holds at this moment, so the kind
    // belongs to a cell and not to the column. Painting asks inside ShowRow, while the field
    // stands on the painted row; DblClick and ShowCellViewer ask for the current record.
    switch (field->DataType()) {
        case TFieldType::ftMemo:
            return ckMemo;
        case TFieldType::ftUnknown: {
            // Binary columns come as bytes, boolean ones as booleans; an empty cell of such a
            // field counts as a picture (its kind does not show then).
            const QVariant value = field->Value();
            if (value.typeId() == QMetaType::Bool) {
                return ckBoolean;
            }
            return value.isNull() || value.typeId() == QMetaType::QByteArray ? ckPicture : ckText;
        }
        default:
            return ckText;
    }
}

// ---------------------------------------------------------------- the columns

void TrDBGrid::ColumnsChanged(TDBGridColumns::Change change, TColumn* column) {
    // Each kind of change redoes what depends on it. Layout goes through the model and rebuilds
    // everything, Width touches one section in both headers, Title concerns the header only, and
    // Look may also alter the row height, because a column's font can be taller.
    switch (change) {
        case TDBGridColumns::Layout:
            SyncModelColumns();
            ApplyLayout();
            SyncCurrent(false);
            break;
        case TDBGridColumns::Width:
            if (column) {
                const int index = column->Index();
                // resizeSection emits sectionResized, which leads to SectionResized; under this
                // flag it is not mistaken for a drag by the user.
                const bool wasApplying = std::exchange(applying_, true);
                horizontalHeader()->resizeSection(index, column->Width());
                frozen_->horizontalHeader()->resizeSection(index, column->Width());
                applying_ = wasApplying;
            }
            // With multi-line titles a narrower column may wrap its caption into more lines, so
            // the header height follows the width.
            ApplyTitleHeight();
            UpdateFrozenGeometry();
            break;
        case TDBGridColumns::Title:
            ApplyTitleHeight();
            proxy_->TitlesChanged();
            break;
        case TDBGridColumns::Look:
            FontsChanged();
            viewport()->update();
            frozen_->viewport()->update();
            break;
    }
}

void TrDBGrid::SyncModelColumns() {
    // Changing the model's columns makes it signal, and ModelColumnsChanged would call this method
    // again; applying_ breaks that circle.
    const bool wasApplying = std::exchange(applying_, true);
    auto done = qScopeGuard([&] { applying_ = wasApplying; });
    // The direction depends on the state. In the default state the model builds its own columns
    // and the list takes over their names; otherwise the list is the master and the model is told
    // which fields to show.
    if (columns_.GetState() == TDBGridColumns::csDefault) {
        model_->SetDefaultColumns();
        QStringList names;
        for (int c = 0; c < model_->columnCount(); ++c) {
            const TField* field = model_->ColumnField(c);
            // A column without a field adds an empty name instead of being skipped, so that the
            // positions in the list still match those in the model.
            names.append(field ? field->FieldName() : QString());
        }
        columns_.SetDefaultColumns(names);
        return;
    }
    QStringList names;
    for (int i = 0; i < columns_.Count(); ++i) {
        names.append(columns_[i]->FieldName());
    }
    model_->SetColumnFields(names);
}

void TrDBGrid::ModelColumnsChanged() {
    if (applying_) {
        return;  // the grid changed the model's columns itself
    }
    SyncModelColumns();
    ApplyLayout();
    SyncCurrent(false);
}

void TrDBGrid::ApplyLayout() {
    // The former value is restored rather than set to false, because these sections nest:
    // ApplyWidths and UpdateFrozen do the same inside this method, and the flag must still be set
    // when they return.
    const bool wasApplying = std::exchange(applying_, true);
    auto done = qScopeGuard([&] { applying_ = wasApplying; });
    horizontalHeader()->setVisible(options_ & dgTitles);
    verticalHeader()->setVisible(options_ & dgIndicator);
    setShowGrid(options_ & (dgColLines | dgRowLines));
    frozen_->setShowGrid(showGrid());
    setSelectionBehavior(RowSelect() ? SelectRows : SelectItems);
    setTabKeyNavigation(options_ & dgTabs);
    const QHeaderView::ResizeMode mode =
        (options_ & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed;
    horizontalHeader()->setSectionResizeMode(mode);
    horizontalHeader()->setSectionsMovable(options_ & dgColumnResize);
    frozen_->horizontalHeader()->setSectionResizeMode(mode);
    SetRowSizingAllowed(rowSizingAllowed_);
    // The steps from here on build on each other: stored widths first, then the automatic ones,
    // then the title height that depends on them, and at last the fixed columns, which copy the
    // final widths.
    ApplyWidths();
    if (gridAutoWidth_) {
        ApplyAutoWidth();
    } else if (gridAutoSize_) {
        ApplyAutoSize();
    }
    ApplyTitleHeight();
    // The number of columns may have shrunk since the count was set: three fixed columns in a list
    // that now has two become one.
    fixedCols_ = std::clamp(fixedCols_, 0, std::max(0, columns_.Count() - 1));
    UpdateFrozen();
    proxy_->TitlesChanged();
    viewport()->update();
}

void TrDBGrid::ApplyWidths() {
    const bool wasApplying = std::exchange(applying_, true);
    // The loop stops at the shorter of the two, because the column list and the header need not
    // have the same count at every moment.
    for (int i = 0; i < columns_.Count() && i < horizontalHeader()->count(); ++i) {
        const int width = columns_[i]->Width();
        if (horizontalHeader()->sectionSize(i) != width) {
            horizontalHeader()->resizeSection(i, width);
        }
    }
    applying_ = wasApplying;
}

void TrDBGrid::ApplyTitleHeight() {
    const int height = TitleRowHeight();
    horizontalHeader()->setFixedHeight(height);
    frozen_->horizontalHeader()->setFixedHeight(height);
    frozen_->horizontalHeader()->setVisible(options_ & dgTitles);
    UpdateFrozenGeometry();
}

void TrDBGrid::ApplyAutoWidth() {
    if (!gridAutoWidth_ || columns_.Count() == 0) {
        return;
    }
    // Fixed columns keep their widths and are taken off first. When nothing remains to share, the
    // widths stay untouched.
    int available = viewport()->width();
    for (int i = 0; i < fixedCols_; ++i) {
        available -= columns_[i]->Width();
    }
    const int shared = columns_.Count() - fixedCols_;
    if (shared <= 0 || available <= 0) {
        return;
    }
    // Whole pixels are shared out and the last column takes the remainder. With 400 pixels for
    // three columns, each is 133 and the last 400 - 133 * 2 = 134, so no gap stays at the right
    // edge.
    const int each = std::max(1, available / shared);
    for (int i = fixedCols_; i < columns_.Count(); ++i) {
        const bool last = i == columns_.Count() - 1;
        columns_[i]->SetWidth(last ? std::max(1, available - each * (shared - 1)) : each);
    }
}

void TrDBGrid::ApplyAutoSize() {
    if (!gridAutoSize_) {
        return;
    }
    // The titles and the rows the grid holds now; the grid line and a margin come on top.
    const int rows = std::min(model_->rowCount(), TDataSetModel::kPageSize);
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumn* column = columns_[i];
        int width = QFontMetrics(column->TitleFont()).horizontalAdvance(column->TitleCaption());
        const QFontMetrics metrics(column->Font());
        if (TField* field = model_->ColumnField(i)) {
            for (int row = 0; row < rows; ++row) {
                // A row whose text cannot be produced is logged and left out of the measurement;
                // the others still count.
                try {
                    model_->ShowRow(row, [&] {
                        width = std::max(width, metrics.horizontalAdvance(field->DisplayText()));
                    });
                } catch (const std::exception& e) {
                    qWarning() << e.what();
                }
            }
        }
        // A widest text of 90 pixels gives a column of 96.
        column->SetWidth(width + 1 + 5);
    }
}

void TrDBGrid::ApplyRowHeight() {
    const bool wasApplying = std::exchange(applying_, true);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    // Both views need the same row height; otherwise the fixed cells would drift away from the
    // rows they belong to.
    frozen_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    applying_ = wasApplying;
}

void TrDBGrid::FontsChanged() {
    // A font taller than the rows makes the rows follow it.
    int height = QFontMetrics(font()).height();
    for (int i = 0; i < columns_.Count(); ++i) {
        height = std::max(height, QFontMetrics(columns_[i]->Font()).height());
    }
    // A font 20 pixels high needs 23, or 24 with row lines.
    const int needed = height + 3 + ((options_ & dgRowLines) ? 1 : 0);
    // Above the default the height follows the font in both directions, so a smaller font can
    // lower it again. A font that fits into the default height changes nothing, even if the rows
    // are taller now.
    if (needed > kDefaultRowHeight && needed != defaultRowHeight_) {
        SetDefaultRowHeight(needed);
    }
}

// ---------------------------------------------------------------- fixed columns

void TrDBGrid::UpdateFrozen() {
    if (fixedCols_ <= 0 || columns_.Count() == 0) {
        frozen_->hide();
        return;
    }
    const bool wasApplying = std::exchange(applying_, true);
    for (int c = 0; c < proxy_->columnCount(); ++c) {
        // The other columns are hidden instead of being left out of the model, so a column has the
        // same index in both views. ClickedAt, SectionResized and PaintCell rely on that.
        frozen_->setColumnHidden(c, c >= fixedCols_);
        if (c < fixedCols_) {
            frozen_->setColumnWidth(c, columnWidth(c));
        }
    }
    applying_ = wasApplying;
    // Brings the rows into line before the view appears.
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    frozen_->show();
    UpdateFrozenGeometry();
}

void TrDBGrid::UpdateFrozenGeometry() {
    // The base class can ask for a layout while the constructor is still running, before the view
    // for the fixed columns exists.
    if (!frozen_ || fixedCols_ <= 0) {
        return;
    }
    int width = 0;
    for (int c = 0; c < fixedCols_; ++c) {
        width += columnWidth(c);
    }
    // The overlay starts at the grid's header when that is shown, so that its own header covers
    // the matching part. With the header at 0 and a viewport at 20 that is 300 high, it gets 20 +
    // 300 - 0 = 320 pixels of height.
    const int top = horizontalHeader()->isVisible() ? horizontalHeader()->y() : viewport()->y();
    frozen_->setGeometry(viewport()->x(), top, std::min(width, viewport()->width()),
                         viewport()->y() + viewport()->height() - top);
}

QModelIndex TrDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Going past the rows held reads the next (or the earlier) page first.
    if (cursorAction == MoveDown && currentIndex().row() == proxy_->rowCount() - 1 &&
        proxy_->canFetchMore(QModelIndex())) {
        // The rows must be there before the base class computes the move, as it stops at the last
        // row it knows.
        proxy_->fetchMore(QModelIndex());
    }
    if (cursorAction == MoveUp && currentIndex().row() == 0 && model_->CanFetchEarlier()) {
        Guarded([this] { model_->FetchEarlier(); });
    }
    // If earlier rows were inserted above, the current index has moved down with its record: after
    // 50 new rows it stands on row 50, and the base class goes on to row 49.
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    if (fixedCols_ > 0 && current.isValid() && current.column() >= fixedCols_) {
        int frozenWidth = 0;
        for (int c = 0; c < fixedCols_; ++c) {
            frozenWidth += columnWidth(c);
        }
        const int left = visualRect(current).left();
        if (left < frozenWidth) {
            // The base class takes a cell under the fixed columns for visible. With 100 pixels
            // fixed and the cell's left edge at 40, the bar goes back by 60 and the cell starts
            // just beside them. This works in pixels because the grid scrolls horizontally per
            // pixel.
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth);
        }
    }
    return current;
}

void TrDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    if (fixedCols_ > 0 && index.column() < fixedCols_) {
        // A fixed column is always in sight: only the rows scroll.
        const int horizontal = horizontalScrollBar()->value();
        // The base class may also scroll sideways to the column's place in the grid underneath, so
        // the horizontal position is saved and put back.
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    QTableView::scrollTo(index, hint);
    if (fixedCols_ > 0) {
        int frozenWidth = 0;
        for (int c = 0; c < fixedCols_; ++c) {
            frozenWidth += columnWidth(c);
        }
        // The same correction as in moveCursor, needed here as well for cells reached without the
        // keyboard, such as through SyncCurrent.
        const int left = visualRect(index).left();
        if (left < frozenWidth) {
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth);
        }
    }
}

void TrDBGrid::updateGeometries() {
    // The base class places the headers and the viewport first; the overlay is measured from them.
    QTableView::updateGeometries();
    UpdateFrozenGeometry();
}

// ---------------------------------------------------------------- following the data set

void TrDBGrid::SyncCurrent(bool scroll) {
    const int row = model_->CurrentRow();
    // Without a current record or without columns there is no cell to go to, and the present one
    // is left alone.
    if (row < 0 || proxy_->columnCount() == 0) {
        return;
    }
    // The column is kept while the row follows the data set. The clamp covers a current column
    // that lies beyond those now present, and a grid without a current cell starts in the first
    // column.
    const int column = std::clamp(currentIndex().isValid() ? currentIndex().column() : 0, 0,
                                  proxy_->columnCount() - 1);
    const QModelIndex target = proxy_->index(row, column);
    // Tells currentChanged that this move comes from the data set, so it is not sent back there.
    const bool wasSyncing = std::exchange(syncingCurrent_, true);
    const bool wasAutoScroll = hasAutoScroll();
    // setCurrentIndex scrolls on its own when auto scroll is on, so the setting is switched to
    // what the caller wants and restored afterwards.
    setAutoScroll(scroll);
    if (currentIndex() != target) {
        setCurrentIndex(target);
    } else if (RowSelect() && !selectionModel()->isRowSelected(row, QModelIndex())) {
        // The index can be right while its row is not selected. Setting the same current index
        // would not repair that, so the row is selected explicitly.
        selectionModel()->select(target,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    setAutoScroll(wasAutoScroll);
    syncingCurrent_ = wasSyncing;
    if (scroll) {
        scrollTo(target);
    }
}

void TrDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (frozen_) {
        frozen_->viewport()->update();
    }
    // Only moves made by mouse or keyboard reach the data set. Qt also shifts the current index by
    // itself, for instance when rows are removed, and that must not change the record.
    if (syncingCurrent_ || !userMove_ || !current.isValid()) {
        return;
    }
    if (current.row() != model_->CurrentRow()) {
        Guarded([&] { model_->SetCurrentRow(current.row()); });
        // The return to the old record waits for the event loop, because the selection model is
        // still in the middle of announcing this change.
        if (model_->CurrentRow() != current.row()) {
            // Refused (a record that could not be posted): the grid stays on the record.
            QTimer::singleShot(0, this, [this] { SyncCurrent(true); });
        }
    }
}

void TrDBGrid::ScrolledTo(int value) {
    // Earlier rows are requested only when the bar reaches its top, and not during a model reset.
    if (resetting_ || value != verticalScrollBar()->minimum() || !model_->CanFetchEarlier()) {
        return;
    }
    Guarded([&] {
        const int before = model_->rowCount();
        model_->FetchEarlier();
        const int added = model_->rowCount() - before;
        if (added > 0) {
            // Fifty new rows above move the bar from 0 to 50, so the rows the user was looking at
            // stay in place. The bar also leaves its minimum, so this call does not start another
            // fetch and a later scroll to the top can.
            verticalScrollBar()->setValue(verticalScrollBar()->minimum() + added);
        }
    });
}

void TrDBGrid::SectionResized(int logical, int oldSize, int newSize) {
    Q_UNUSED(oldSize);
    // Both headers report here. Only a drag by the user may write to the column; sizes set by the
    // grid came from the column in the first place.
    if (applying_) {
        return;
    }
    if (TColumn* column = columns_.Items(logical)) {
        column->SetWidth(newSize);
    }
}

void TrDBGrid::SectionMoved(int logical, int oldVisual, int newVisual) {
    Q_UNUSED(logical);
    if (applying_) {
        return;
    }
    // The header keeps its sections in place; the columns move instead.
    {
        const bool wasApplying = std::exchange(applying_, true);
        // Dragging section 1 to 3 is undone by moving 3 back to 1, and then the list moves its
        // column from 1 to 3. Positions and logical indexes thus stay equal, which the loops over
        // the columns and the fixed columns depend on. The flag is needed because moveSection
        // emits sectionMoved again.
        horizontalHeader()->moveSection(newVisual, oldVisual);
        applying_ = wasApplying;
    }
    columns_.Move(oldVisual, newVisual);
}

void TrDBGrid::RowResized(int logical, int oldSize, int newSize) {
    Q_UNUSED(logical);
    Q_UNUSED(oldSize);
    // Heights the grid applies itself are not a drag and must not start another change of the
    // default height.
    if (applying_) {
        return;
    }
    // The height the user dragged one row to becomes the height of every row.
    QTimer::singleShot(0, this, [this, newSize] { SetDefaultRowHeight(newSize); });
}

// ---------------------------------------------------------------- painting

void TrDBGrid::PaintCell(QPainter& painter, const QRect& rect, const QModelIndex& index,
                         bool selected) {
    // The look is collected in a canvas before anything is drawn. The drawing itself waits in a
    // lambda that ShowRow runs while the fields give the values of the painted row, which need not
    // be the current record.
    TColumn* column = columns_.Items(index.column());
    if (!column) {
        return;
    }
    const int dataCol = index.column();
    TGridDrawState state = 0;
    if (selected) {
        state |= gdSelected;
    }
    // Works for the fixed columns too, since both views use indexes of the same proxy.
    if (index == currentIndex() && hasFocus()) {
        state |= gdFocused;
    }
    if (dataCol < fixedCols_) {
        state |= gdFixed;
    }
    // A grid without the focus shows its selection only when dgAlwaysShowSelection is set. The
    // state still says gdSelected then, so handlers can tell a selected cell from a highlighted
    // one.
    const bool highlight = selected && (hasFocus() || (options_ & dgAlwaysShowSelection));
    TField* field = model_->ColumnField(dataCol);
    TCellCanvas canvas{column->Font(), ColorToQColor(column->FontColor(), &palette()),
                       ColorToQColor(column->Color(), &palette())};
    painter.save();
    // Restores the painter even when a field or a handler throws, so that the next cell starts
    // without this one's clipping.
    auto restore = qScopeGuard([&] { painter.restore(); });
    painter.setClipRect(rect);
    auto draw = [&] {
        // OnApplyCellAttribute is called only for cells neither selected nor focused.
        // OnGetCellParams is called for all cells, after the highlight colours are set, and can
        // therefore override them.
        if (!(state & (gdSelected | gdFocused))) {
            if (OnApplyCellAttribute) {
                OnApplyCellAttribute(*this, field, canvas, state);
            }
        } else if (highlight) {
            canvas.Brush = palette().color(QPalette::Highlight);
            canvas.FontColor = palette().color(QPalette::HighlightedText);
        }
        if (OnGetCellParams) {
            OnGetCellParams(*this, field, canvas, highlight);
        }
        painter.setFont(canvas.Font);
        painter.setPen(canvas.FontColor);
        painter.setBrush(canvas.Brush);
        DefaultDrawColumnCell(painter, rect, dataCol, column, state);
        if (OnDrawColumnCell) {
            // Set once more because the default drawing may have changed the painter; the handler
            // starts with the cell's own font and colours and draws over the finished cell.
            painter.setFont(canvas.Font);
            painter.setPen(canvas.FontColor);
            painter.setBrush(canvas.Brush);
            OnDrawColumnCell(*this, painter, rect, dataCol, column, state);
        }
        // With whole rows selected there is no single focused cell to frame.
        if ((state & gdFocused) && !RowSelect()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect;
            focus.backgroundColor = canvas.Brush;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    };
    try {
        // When the row cannot be shown, the lambda has not painted the cell, so at least its
        // background is filled.
        if (!model_->ShowRow(index.row(), draw)) {
            painter.fillRect(rect, canvas.Brush);
        }
    } catch (const std::exception& e) {
        // Painting cannot report: the cell stays plain, the log says why.
        const auto* own = dynamic_cast<const Exception*>(&e);
        qWarning().noquote() << (own ? own->message() : QString::fromLocal8Bit(e.what()));
    }
}

void TrDBGrid::DefaultDrawColumnCell(QPainter& canvas, const QRect& rect, int dataCol,
                                     TColumn* column, TGridDrawState state) {
    Q_UNUSED(state);
    // The background comes from the painter's brush, so a caller has to set it beforehand. It is
    // filled before the field is tested, which leaves a column without a field as an empty cell.
    canvas.fillRect(rect, canvas.brush());
    TField* field = model_->ColumnField(dataCol);
    if (!field || !column) {
        return;
    }
    const CellKind kind = FieldCellKind(field);
    if (kind == ckBoolean && displayBoolean_) {
        QStyleOptionButton box;
        box.initFrom(this);
        const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, this);
        const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, &box, this);
        // Centres the box: in a cell 60 pixels wide a box of 16 starts 22 from the left.
        box.rect = QRect(rect.x() + (rect.width() - width) / 2,
                         rect.y() + (rect.height() - height) / 2, width, height);
        box.state =
            QStyle::State_Enabled | (field->AsBoolean() ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &canvas, this);
        return;
    }
    if (kind == ckPicture && displayImages_) {
        QImage picture;
        // Bytes that form no picture leave just the background.
        if (picture.loadFromData(field->Value().toByteArray()) && !picture.isNull()) {
            // The picture grows or shrinks to fit with its proportions kept: 200 by 100 in a cell
            // of 60 by 20 becomes 40 by 20, with 10 pixels free on each side.
            const QSize size = picture.size().scaled(rect.size(), Qt::KeepAspectRatio);
            const QRect target(rect.x() + (rect.width() - size.width()) / 2,
                               rect.y() + (rect.height() - size.height()) / 2, size.width(),
                               size.height());
            canvas.drawImage(target, picture);
        }
        return;
    }
    if (kind == ckMemo && displayMemo_) {
        canvas.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        field->DisplayText());
        return;
    }
    if (kind == ckPicture || kind == ckMemo) {
        // Without their option such cells show what their field says of them, centred.
        QString text;
        // A text handler on the field decides for pictures too. Without one, a picture is
        // represented by a fixed word and a null value by nothing.
        if (kind == ckMemo || field->OnGetText) {
            text = field->DisplayText();
        } else if (!field->IsNull()) {
            text = QStringLiteral("(Изображение)");
        }
        canvas.drawText(rect.adjusted(0, 2, 0, 0),
                        Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        return;
    }
    const QString text = field->DisplayText();
    switch (column->Alignment()) {
        case TAlignment::taRightJustify:
            canvas.drawText(rect.adjusted(0, 2, -3, 0),
                            Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
            break;
        case TAlignment::taCenter:
            canvas.drawText(rect.adjusted(0, 2, 0, 0),
                            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
            break;
        case TAlignment::taLeftJustify:
            canvas.drawText(rect.adjusted(2, 2, 0, 0),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            break;
    }
}

// ---------------------------------------------------------------- events

bool TrDBGrid::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: it still goes on to the base class, whose answer is returned.
    if (watched == viewport() && event->type() == QEvent::Resize) {
        ApplyAutoWidth();
        UpdateFrozenGeometry();
    }
    return QTableView::eventFilter(watched, event);
}

void TrDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The base class comes first, so that the shared widths are computed from the viewport's new
    // size.
    ApplyAutoWidth();
    UpdateFrozenGeometry();
}

void TrDBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FontsChanged();
        ApplyLayout();
    }
}

void TrDBGrid::ClickedAt(const QPoint& viewportPos, QAbstractItemView* view) {
    // The position belongs to the given view's viewport, hence the parameter: the grid and the
    // fixed columns both report here. A click beside the cells keeps the column remembered before.
    const QModelIndex index = view->indexAt(viewportPos);
    if (index.isValid()) {
        lastClickedColumn_ = index.column();
    }
}

void TrDBGrid::mousePressEvent(QMouseEvent* event) {
    ClickedAt(event->pos(), this);
    // Marks the cell change caused by this press as the user's, so that currentChanged moves the
    // data set.
    userMove_ = true;
    auto done = qScopeGuard([this] { userMove_ = false; });
    QTableView::mousePressEvent(event);
}

void TrDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    ClickedAt(event->pos(), this);
    // Beside the rows the base class handles the event; on a cell, DblClick replaces its handling
    // altogether.
    if (!indexAt(event->pos()).isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    Guarded([this] { DblClick(); });
}

void TrDBGrid::keyPressEvent(QKeyEvent* event) {
    TDataSet* dataSet = DataSet();
    const bool active = dataSet && dataSet->Active();
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (active && control && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        // These keys go to the ends of the data set, not just of the rows the grid holds.
        Guarded([&] { event->key() == Qt::Key_Home ? dataSet->First() : dataSet->Last(); });
        return;
    }
    if (active && control && event->key() == Qt::Key_Delete) {
        // The key counts as handled even when the grid is read-only, the set is empty or the user
        // declines; it is not passed on to the base class.
        Guarded([&] {
            if (readOnly_ || !dataSet->CanModify() || dataSet->IsEmpty()) {
                return;
            }
            if ((options_ & dgConfirmDelete) &&
                AppMessageBox(QStringLiteral("Удалить запись?"), MB_OKCANCEL | MB_ICONQUESTION) ==
                    IDCANCEL) {
                return;
            }
            dataSet->Delete();
        });
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric pad carries the keypad modifier, so that one is allowed and others are
    // not. During an edit or insert the key goes on to the base class instead.
    if (active && enter && !(event->modifiers() & ~Qt::KeypadModifier) &&
        dataSet->State() == TDataSetState::dsBrowse && currentIndex().isValid()) {
        // Enter on a row does what a double click on it does (opens its card).
        lastClickedColumn_ = currentIndex().column();
        Guarded([this] { DblClick(); });
        return;
    }
    // Escape is taken only while there is an edit or insert to cancel; otherwise it falls through
    // to the base class.
    if (active && event->key() == Qt::Key_Escape &&
        (dataSet->State() == TDataSetState::dsEdit ||
         dataSet->State() == TDataSetState::dsInsert)) {
        Guarded([&] { dataSet->Cancel(); });
        return;
    }
    userMove_ = true;
    auto done = qScopeGuard([this] { userMove_ = false; });
    QTableView::keyPressEvent(event);
}

void TrDBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // The highlight and the focus frame depend on hasFocus, so both views have to be painted
    // again; the same applies when the focus leaves.
    viewport()->update();
    frozen_->viewport()->update();
    if (OnEnter) {
        Guarded([this] { OnEnter(*this); });
    }
}

void TrDBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
    frozen_->viewport()->update();
    // Leaving the grid for another control drops a new record nothing was typed into; a
    // dialog opening over the window (the record card) is no leaving.
    if (!(options_ & dgCancelOnExit) || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason) {
        return;
    }
    TDataSet* dataSet = DataSet();
    // A changed new record and an edit of an existing one are both left open.
    if (dataSet && dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()) {
        Guarded([&] { dataSet->Cancel(); });
    }
}

// ---------------------------------------------------------------- the cell viewer

void TrDBGrid::DblClick() {
    // An assigned handler replaces the built-in behaviour completely, including the toggling of
    // booleans and the cell viewer.
    if (OnDblClick) {
        OnDblClick(*this);
        return;
    }
    TDataSet* dataSet = DataSet();
    TField* field = model_->ColumnField(lastClickedColumn_);
    if (!field || !dataSet || !dataSet->Active()) {
        return;
    }
    const CellKind kind = FieldCellKind(field);
    if (kind == ckBoolean) {
        // A boolean is toggled only where it is displayed as a check box; shown as text, it does
        // not react.
        if (displayBoolean_ && !readOnly_ && field->CanModify()) {
            ToggleBoolean(field);
        }
        return;
    }
    if (kind == ckMemo || kind == ckPicture) {
        ShowCellViewer(lastClickedColumn_);
    }
}

void TrDBGrid::ToggleBoolean(TField* field) {
    TDataSet* dataSet = field->DataSet();
    // A set already in edit or insert keeps its state. The new value is not posted here, so the
    // record remains open for further changes.
    if (dataSet->State() == TDataSetState::dsBrowse) {
        dataSet->Edit();
    }
    field->SetValue(!field->AsBoolean());
}

void TrDBGrid::ShowCellViewer(int column) {
    TDataSet* dataSet = DataSet();
    TField* field = model_->ColumnField(column);
    if (!field || !dataSet || !dataSet->Active()) {
        return;
    }
    const CellKind kind = FieldCellKind(field);
    if (kind != ckMemo && kind != ckPicture) {
        return;
    }
    // Remembers whether the edit was begun here, because only such an edit may be cancelled at the
    // end; one the user had already started must survive closing the viewer.
    bool startedEdit = false;
    if (!readOnly_ && field->CanModify() && dataSet->State() == TDataSetState::dsBrowse) {
        dataSet->Edit();
        startedEdit = true;
    }
    auto editing = [&] {
        return dataSet->State() == TDataSetState::dsEdit ||
               dataSet->State() == TDataSetState::dsInsert;
    };
    // Evaluated after the attempt to edit, so a set that did not enter an editing state opens the
    // viewer read-only.
    const bool editable = !readOnly_ && field->CanModify() && editing();
    TrDBGridCtlsForm viewer(this);
    if (kind == ckMemo) {
        viewer.ShowMemo(field->AsString(), !editable);
    } else {
        viewer.ShowPicture(field->Value().toByteArray(), !editable);
    }
    const int result = DialogSeam::ExecModal(viewer);
    // The state is tested again because it can change while the dialog is open. An accepted value
    // stays in the open record and is not posted here.
    if (result == mrOk && editable && editing()) {
        if (kind == ckMemo) {
            field->SetAsString(viewer.MemoText());
        } else {
            const QByteArray picture = viewer.PictureData();
            // An emptied picture is stored as null, not as a value of zero bytes.
            field->SetValue(picture.isEmpty() ? QVariant() : QVariant(picture));
        }
    } else if (startedEdit && dataSet->State() == TDataSetState::dsEdit && !dataSet->Modified()) {
        // Takes the record back to browsing when the viewer brought no change. If something else
        // modified it in the meantime, the edit stays open.
        dataSet->Cancel();
    }
}
