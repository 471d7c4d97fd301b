#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "framework/ui/Colors.h"
#include "platform/data/Field.h"

class TrDBGrid;
class TDBGridColumns;

// What one column of a grid shows and how. A value that is not set follows the field (title,
// alignment, width) or the grid (colours and fonts), so that a default column looks as the
// field describes it and a column read from a saved layout as it was saved.
struct TColumnValues {
    QString fieldName;
    std::optional<QString> caption;
    std::optional<TAlignment> alignment;
    std::optional<TAlignment> titleAlignment;
    std::optional<int> width;  // pixels
    std::optional<TColor> color;
    std::optional<QFont> font;
    std::optional<TColor> fontColor;
    std::optional<QFont> titleFont;

    bool operator==(const TColumnValues& other) const;
};

// A column of a TrDBGrid: the field it shows (by name, so that it outlives a reopening of the
// data set), its title, alignment, width in pixels, background colour, font and font colour.
// Every change shows in the grid at once.
class TColumn {
public:
    QString FieldName() const { return values_.fieldName; }
    void SetFieldName(const QString& name);
    // The field of that name in the grid's data set; null when there is none or the data set
    // is closed.
    TField* Field() const;
    int Index() const;
    TrDBGrid* Grid() const;

    QString TitleCaption() const;
    void SetTitleCaption(const QString& caption);
    TAlignment TitleAlignment() const;
    void SetTitleAlignment(TAlignment alignment);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);

    TAlignment Alignment() const;
    void SetAlignment(TAlignment alignment);
    int Width() const;
    void SetWidth(int width);
    TColor Color() const;
    void SetColor(TColor color);
    QFont Font() const;
    void SetFont(const QFont& font);
    TColor FontColor() const;
    void SetFontColor(TColor color);

    const TColumnValues& Values() const { return values_; }

private:
    friend class TDBGridColumns;
    TColumn(TDBGridColumns* owner, TColumnValues values)
        : owner_(owner), values_(std::move(values)) {}

    TDBGridColumns* owner_;
    TColumnValues values_;
};

// The columns of a grid, between the grid and its data set's model. In the default state the
// grid shows a column per visible field, in field order, made anew whenever the data set
// opens; once columns of its own are added (by code, a saved layout or the setup dialog) the
// grid shows those, in their order, whatever fields they name. Removing every column returns
// to the default state.
class TDBGridColumns {
public:
    enum State { csDefault, csCustomized };
    // What a change touches, for the grid to redo no more than that.
    enum Change { Layout, Width, Title, Look };

    explicit TDBGridColumns(TrDBGrid* grid) : grid_(grid) {}
    ~TDBGridColumns();
    TDBGridColumns(const TDBGridColumns&) = delete;
    TDBGridColumns& operator=(const TDBGridColumns&) = delete;

    TrDBGrid* Grid() const { return grid_; }
    int Count() const { return int(items_.size()); }
    TColumn* Items(int index) const;
    TColumn* operator[](int index) const { return Items(index); }
    int IndexOf(const TColumn* column) const;
    // The first column showing the field, -1 when none does.
    int IndexOfField(const QString& fieldName) const;

    State GetState() const { return state_; }
    // Customized: the default columns become the grid's own, as they are. Default: Clear().
    void SetState(State state);

    // Adds a column of the grid's own at the end; in the default state the default columns
    // go first (the new column is then the only one).
    TColumn* Add(const QString& fieldName = {});
    void Delete(int index);
    // Removes every column: the grid shows its default columns again.
    void Clear();
    // Moves a column to another place (the default columns become the grid's own first).
    void Move(int from, int to);

    // The values of every column, and the grid's columns made of such values (an empty list
    // is the default state). A copy made before changes restores the columns exactly.
    QList<TColumnValues> Values() const;
    void Assign(const QList<TColumnValues>& columns, State state = csCustomized);

    // Changes between these tell the grid once, at the end.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    // For the grid: the default columns for the fields its model shows by default.
    void SetDefaultColumns(const QStringList& fieldNames);
    // For the columns: a change to tell the grid.
    void Changed(Change change, TColumn* column);

private:
    void Customize();

    TrDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
    State state_ = csDefault;
    int updating_ = 0;
    bool layoutPending_ = false;
};
