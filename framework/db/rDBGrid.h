#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

#include "framework/db/DBGridColumns.h"
#include "framework/ui/Colors.h"

class TDataSet;
class TDataSetModel;
class TDataSource;
class TField;
class TrSetupFields;
class QPainter;

// How a cell is about to be drawn: its font, text colour and background. Handlers of a grid
// change it to colour single cells (a negative amount in red).
struct TCellCanvas {
    QFont Font;
    QColor FontColor;
    QColor Brush;
};

// The state of a drawn cell: in the highlighted row or the current cell, the current cell of
// the focused grid, in a fixed column.
enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

// The data grid of the framework: a table view over a data source's data set (through the
// data layer's grid model), with columns of its own between the two (TDBGridColumns: the
// field, title, alignment, width, colours and font of each column, in their order), fixed
// columns at the left that do not scroll, the row height of all rows, optional drawing of
// boolean, memo and picture cells, a viewer for memo and picture cells, and per-user column
// layouts saved by its TrSetupFields under RegKey.
//
// Painting: every data cell is drawn by the grid. The canvas starts with the column's font,
// font colour and colour; a cell that is neither selected nor focused is offered to
// OnApplyCellAttribute, a highlighted one gets the highlight colours; then OnGetCellParams
// sees every cell; the grid draws the cell by its options (DefaultDrawColumnCell); last
// OnDrawColumnCell may draw over it (a picture instead of the text). While a handler runs, the
// data set's fields show the drawn row, so handlers read the row's values from the fields.
class TrDBGrid : public QTableView {
    Q_OBJECT
public:
    enum Option {
        dgTitles = 0x1,
        dgIndicator = 0x2,
        dgColumnResize = 0x4,
        dgColLines = 0x8,
        dgRowLines = 0x10,
        dgTabs = 0x20,
        dgRowSelect = 0x40,
        dgAlwaysShowSelection = 0x80,
        dgConfirmDelete = 0x100,
        dgCancelOnExit = 0x200,
    };
    using Options = int;
    static constexpr Options kDefaultOptions = dgTitles | dgIndicator | dgColumnResize |
                                               dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                               dgCancelOnExit;
    // The row height of the framework's windows, and of rows without a saved height.
    static constexpr int kDefaultRowHeight = 17;

    // What a field's cells hold, for the drawing options and the cell viewer. The data layer
    // keeps memos as memo fields and binary columns (pictures) and booleans as fields of no
    // kind of its own holding bytes or a boolean.
    enum CellKind { ckText, ckMemo, ckPicture, ckBoolean };
    // The kind of the field's value in the record the fields show.
    static CellKind FieldCellKind(const TField* field);

    explicit TrDBGrid(QWidget* parent = nullptr);
    ~TrDBGrid() override;

    TDataSource* DataSource() const;
    // Also binds the SetupFields to the grid and loads the saved layout.
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    TDataSetModel* DataModel() const { return model_; }

    // The key under which the layouts are saved (passed on to SetupFields).
    QString RegKey() const { return regKey_; }
    void SetRegKey(const QString& key);
    TrSetupFields* SetupFields() const { return setupFields_; }

    TDBGridColumns& Columns() { return columns_; }
    const TDBGridColumns& Columns() const { return columns_; }

    Options GetOptions() const { return options_; }
    void SetOptions(Options options);
    // Whole-row highlighting (dgRowSelect).
    bool RowSelect() const { return (options_ & dgRowSelect) != 0; }
    void SetRowSelect(bool value);
    // Data columns at the left that stay when the grid scrolls sideways; at most the number
    // of columns - 1.
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    // A read-only grid changes nothing in its data set (the cell viewer only shows).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    // The grid's colour: the background of columns without a colour of their own.
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // The font of the titles (the grid's font until set).
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);

    // While true, DisplayBoolean, DisplayMemo and DisplayImages are off and stay off.
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool value);
    bool DisplayBoolean() const { return displayBoolean_; }
    void SetDisplayBoolean(bool value);
    bool DisplayMemo() const { return displayMemo_; }
    void SetDisplayMemo(bool value);
    bool DisplayImages() const { return displayImages_; }
    void SetDisplayImages(bool value);
    // Columns sized to their texts; switching it on switches GridAutoWidth off.
    bool GridAutoSize() const { return gridAutoSize_; }
    void SetGridAutoSize(bool value);
    // Data columns share the width equally; switching it on switches GridAutoSize off.
    bool GridAutoWidth() const { return gridAutoWidth_; }
    void SetGridAutoWidth(bool value);
    bool MultiLineTitles() const { return multiLineTitles_; }
    void SetMultiLineTitles(bool value);
    // The height of the data rows; 0 or less keeps the current one.
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    // The user may drag a row's height (which then becomes the height of all rows).
    bool RowSizingAllowed() const { return rowSizingAllowed_; }
    void SetRowSizingAllowed(bool value);
    // The height of the title row.
    int TitleRowHeight() const;

    // The current data column, and its field.
    int SelectedIndex() const;
    TField* SelectedField() const;
    // The data column last clicked (-1 before any click).
    int LastClickedColumn() const { return lastClickedColumn_; }

    // The width of one character ("a") in a font, for widths given in characters.
    static int CharWidth(const QFont& font);
    // A column's width when it has none of its own: its field's display width in characters
    // (or its title, when that is wider) with the cell's margins.
    int DefaultColumnWidth(const TColumn& column) const;

    // Draws a data cell by the grid's options with the painter's brush, pen and font: the
    // background, then a check box, a picture, a memo's text or the display text.
    void DefaultDrawColumnCell(QPainter& canvas, const QRect& rect, int dataCol, TColumn* column,
                               TGridDrawState state);

    // What a double click does without OnDblClick: toggles a boolean cell (DisplayBoolean) or
    // opens the viewer of a memo or picture cell, for the data column last clicked.
    void DblClick();
    // Opens the viewer of the column's memo or picture cell in the current record.
    void ShowCellViewer(int column);

    // Handlers.
    std::function<void(TrDBGrid& sender, TField* field, TCellCanvas& canvas, TGridDrawState state)>
        OnApplyCellAttribute;
    std::function<void(TrDBGrid& sender, TField* field, TCellCanvas& canvas, bool highlight)>
        OnGetCellParams;
    std::function<void(TrDBGrid& sender, QPainter& canvas, const QRect& rect, int dataCol,
                       TColumn* column, TGridDrawState state)>
        OnDrawColumnCell;
    // Replaces the cell viewer on double click (the MDI child windows open record cards).
    std::function<void(TrDBGrid& sender)> OnDblClick;
    // The grid received the focus.
    std::function<void(TrDBGrid& sender)> OnEnter;

    // For the column layer.
    void ColumnsChanged(TDBGridColumns::Change change, TColumn* column);
    // For the delegate.
    void PaintCell(QPainter& painter, const QRect& rect, const QModelIndex& index, bool selected);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    class Model;
    class Delegate;
    class FrozenView;
    friend class FrozenView;

    void SyncModelColumns();
    void ModelColumnsChanged();
    void ApplyLayout();
    void ApplyWidths();
    void ApplyTitleHeight();
    void ApplyAutoWidth();
    void ApplyAutoSize();
    void ApplyRowHeight();
    void FontsChanged();
    void UpdateFrozen();
    void UpdateFrozenGeometry();
    // The view's current cell to the data set's current record.
    void SyncCurrent(bool scroll);
    void SectionResized(int logical, int oldSize, int newSize);
    void SectionMoved(int logical, int oldVisual, int newVisual);
    void RowResized(int logical, int oldSize, int newSize);
    void ScrolledTo(int value);
    void ClickedAt(const QPoint& viewportPos, QAbstractItemView* view);
    void ToggleBoolean(TField* field);

    Model* proxy_;
    TDataSetModel* model_;
    Delegate* delegate_;
    FrozenView* frozen_ = nullptr;
    TDBGridColumns columns_;
    TrSetupFields* setupFields_ = nullptr;
    QPointer<TDataSource> source_;

    QString regKey_;
    Options options_ = kDefaultOptions;
    int fixedCols_ = 0;
    bool readOnly_ = false;
    TColor color_ = clWindow;
    std::optional<QFont> titleFont_;
    bool defaultDrawing_ = true;
    bool displayBoolean_ = false;
    bool displayMemo_ = false;
    bool displayImages_ = false;
    bool gridAutoSize_ = false;
    bool gridAutoWidth_ = false;
    bool multiLineTitles_ = false;
    int defaultRowHeight_ = kDefaultRowHeight;
    bool rowSizingAllowed_ = true;
    int lastClickedColumn_ = -1;

    // Changes the grid makes itself, not to be taken for the user's.
    bool applying_ = false;
    bool syncingCurrent_ = false;
    // The user moves the current cell (a click or a key): the data set follows.
    bool userMove_ = false;
    bool resetting_ = false;
};
