/*
 * Keeps the columns of a grid and works out what each one shows. A getter returns the value set on
 * the column or else falls back to the field, the grid or a fixed value at the time of the call,
 * so unset values follow later changes there. Setters report through the owner's Changed, which
 * tells the grid at once or, between BeginUpdate and EndUpdate, folds everything into one Layout
 * notice. The default list is rebuilt by SetDefaultColumns, which leaves a customized list alone.
 */
#include "framework/db/DBGridColumns.h"

#include "framework/db/rDBGrid.h"
#include "platform/data/DataSet.h"

// Compares the values as set, not as shown: an unset width and a width set to the very number the
// default gives count as different.
bool TColumnValues::operator==(const TColumnValues& other) const {
    return fieldName == other.fieldName && caption == other.caption &&
           alignment == other.alignment && titleAlignment == other.titleAlignment &&
           width == other.width && color == other.color && font == other.font &&
           fontColor == other.fontColor && titleFont == other.titleFont;
}

// ---------------------------------------------------------------- a column

void TColumn::SetFieldName(const QString& name) {
    values_.fieldName = name;
    owner_->Changed(TDBGridColumns::Layout, this);
}

// The lookup runs at each call and nothing is cached, so the pointer should not be kept across a
// closing or reopening of the data set.
TField* TColumn::Field() const {
    const TDataSet* dataSet = Grid() ? Grid()->DataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet->FindField(values_.fieldName) : nullptr;
}

int TColumn::Index() const {
    return owner_->IndexOf(this);
}

TrDBGrid* TColumn::Grid() const {
    return owner_->Grid();
}

// Falls back from the set caption to the field's label and then to the bare field name, so a
// column still has a heading while the data set is closed.
QString TColumn::TitleCaption() const {
    if (values_.caption) {
        return *values_.caption;
    }
    const TField* field = Field();
    return field ? field->DisplayLabel() : values_.fieldName;
}

void TColumn::SetTitleCaption(const QString& caption) {
    values_.caption = caption;
    owner_->Changed(TDBGridColumns::Title, this);
}

// An unset title follows the effective Alignment(), which may itself come from the field: a
// right-aligned field gets a right-aligned title too.
TAlignment TColumn::TitleAlignment() const {
    return values_.titleAlignment ? *values_.titleAlignment : Alignment();
}

void TColumn::SetTitleAlignment(TAlignment alignment) {
    values_.titleAlignment = alignment;
    owner_->Changed(TDBGridColumns::Title, this);
}

QFont TColumn::TitleFont() const {
    if (values_.titleFont) {
        return *values_.titleFont;
    }
    return Grid() ? Grid()->TitleFont() : QFont();
}

void TColumn::SetTitleFont(const QFont& font) {
    values_.titleFont = font;
    owner_->Changed(TDBGridColumns::Title, this);
}

TAlignment TColumn::Alignment() const {
    if (values_.alignment) {
        return *values_.alignment;
    }
    const TField* field = Field();
    return field ? field->Alignment() : TAlignment::taLeftJustify;
}

void TColumn::SetAlignment(TAlignment alignment) {
    values_.alignment = alignment;
    owner_->Changed(TDBGridColumns::Look, this);
}

int TColumn::Width() const {
    if (values_.width) {
        return *values_.width;
    }
    // The fixed 64 pixels serve only a column whose owner has no grid.
    return Grid() ? Grid()->DefaultColumnWidth(*this) : 64;
}

void TColumn::SetWidth(int width) {
    // A negative width becomes 0. The test below is against the optional, so a first 80 is stored
    // and reported even if the default was 80 already, while a second 80 returns early and spares
    // the grid a notice.
    const int fitting = std::max(0, width);
    if (values_.width == fitting) {
        return;
    }
    values_.width = fitting;
    owner_->Changed(TDBGridColumns::Width, this);
}

TColor TColumn::Color() const {
    if (values_.color) {
        return *values_.color;
    }
    return Grid() ? Grid()->Color() : clWindow;
}

void TColumn::SetColor(TColor color) {
    values_.color = color;
    owner_->Changed(TDBGridColumns::Look, this);
}

QFont TColumn::Font() const {
    if (values_.font) {
        return *values_.font;
    }
    return Grid() ? Grid()->font() : QFont();
}

void TColumn::SetFont(const QFont& font) {
    values_.font = font;
    owner_->Changed(TDBGridColumns::Look, this);
}

// Unlike the background colour and the font, the fallback here does not ask the grid.
TColor TColumn::FontColor() const {
    return values_.fontColor ? *values_.fontColor : clWindowText;
}

void TColumn::SetFontColor(TColor color) {
    values_.fontColor = color;
    owner_->Changed(TDBGridColumns::Look, this);
}

// ---------------------------------------------------------------- the columns

TDBGridColumns::~TDBGridColumns() = default;

// An index outside 0..Count()-1 gives null, through operator[] as well, so callers with an
// unchecked index must test the result.
TColumn* TDBGridColumns::Items(int index) const {
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

int TDBGridColumns::IndexOf(const TColumn* column) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[size_t(i)].get() == column) {
            return i;
        }
    }
    return -1;
}

// Case is ignored here, while SetDefaultColumns matches names exactly.
int TDBGridColumns::IndexOfField(const QString& fieldName) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[size_t(i)]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Going from default to customized keeps the same column objects; only the state changes, which
// stops SetDefaultColumns from rebuilding them. Asking for csCustomized a second time does nothing
// and sends no notice.
void TDBGridColumns::SetState(State state) {
    if (state == csDefault) {
        Clear();
    } else if (state_ == csDefault) {
        Customize();
        Changed(Layout, nullptr);
    }
}

void TDBGridColumns::Customize() {
    state_ = csCustomized;
}

// The list owns the returned column. Each column is allocated on its own, so the pointer stays
// good while the list grows or is reordered, and ends when the column is removed.
TColumn* TDBGridColumns::Add(const QString& fieldName) {
    if (state_ == csDefault) {
        // The default columns are the grid's own view of its fields, not columns of its own.
        items_.clear();
        Customize();
    }
    TColumnValues values;
    values.fieldName = fieldName;
    items_.push_back(std::unique_ptr<TColumn>(new TColumn(this, values)));
    TColumn* column = items_.back().get();
    Changed(Layout, column);
    return column;
}

void TDBGridColumns::Delete(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    // Customized first, so that the remaining default columns are not rebuilt with the deleted one
    // among them. Removing the last column goes back to csDefault below.
    Customize();
    items_.erase(items_.begin() + index);
    if (items_.empty()) {
        state_ = csDefault;
    }
    Changed(Layout, nullptr);
}

void TDBGridColumns::Clear() {
    items_.clear();
    state_ = csDefault;
    Changed(Layout, nullptr);
}

void TDBGridColumns::Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) {
        return;
    }
    Customize();
    // The target is the column's final index, counted after the removal: moving 0 to 2 in A B C D
    // leaves B C D after the erase and B C A D after the insert.
    std::unique_ptr<TColumn> moved = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(moved));
    Changed(Layout, nullptr);
}

QList<TColumnValues> TDBGridColumns::Values() const {
    QList<TColumnValues> values;
    for (const auto& column : items_) {
        values.append(column->Values());
    }
    return values;
}

// The old column objects are destroyed, so pointers taken earlier do not survive even when the
// values are equal. An empty list gives csDefault whatever state is passed.
void TDBGridColumns::Assign(const QList<TColumnValues>& columns, State state) {
    items_.clear();
    for (const TColumnValues& values : columns) {
        items_.push_back(std::unique_ptr<TColumn>(new TColumn(this, values)));
    }
    state_ = items_.empty() ? csDefault : state;
    Changed(Layout, nullptr);
}

void TDBGridColumns::EndUpdate() {
    // Only the outermost call reports, and only if something changed in between. A call without a
    // matching BeginUpdate does nothing, as the counter stops at 0.
    if (updating_ > 0 && --updating_ == 0 && layoutPending_) {
        layoutPending_ = false;
        if (grid_) {
            grid_->ColumnsChanged(Layout, nullptr);
        }
    }
}

// Makes no Changed call, unlike the other methods that alter the list.
void TDBGridColumns::SetDefaultColumns(const QStringList& fieldNames) {
    if (state_ != csDefault) {
        return;
    }
    // Columns that show the same fields keep what was set on them (a width the user dragged).
    std::vector<std::unique_ptr<TColumn>> kept = std::move(items_);
    items_.clear();
    for (const QString& name : fieldNames) {
        auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& column) {
            // A column already reused is null in kept, hence the test before FieldName(). A name
            // listed twice with one old column takes that column first and gets a fresh one the
            // second time.
            return column && column->FieldName() == name;
        });
        if (same != kept.end()) {
            items_.push_back(std::move(*same));
        } else {
            TColumnValues values;
            values.fieldName = name;
            items_.push_back(std::unique_ptr<TColumn>(new TColumn(this, values)));
        }
    }
}

void TDBGridColumns::Changed(Change change, TColumn* column) {
    if (!grid_) {
        return;
    }
    // Inside a batch the kind of change and the column are dropped. Keeping the pointer would be
    // wrong, since a later Delete in the same batch could destroy that column.
    if (updating_ > 0) {
        layoutPending_ = true;
        return;
    }
    grid_->ColumnsChanged(change, column);
}
