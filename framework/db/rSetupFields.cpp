/*
 * Keeps the look of a grid's columns, or of a data set's fields when there is no grid, in the
 * settings store and lets the user edit it in a dialog. The data link calls ReloadLayout when the
 * data set opens or changes; that builds the key and has LoadLayout apply the stored values.
 * ExecuteSetup takes a snapshot, runs the dialog on the live columns or fields, and then saves,
 * resets or puts the snapshot back. The key depends on the grid and the data set, so
 * UpdateLayoutKey has to run before a load or a save.
 */
#include "framework/db/rSetupFields.h"

#include <QFontInfo>

#include "framework/db/rDBGrid.h"
#include "framework/db/rDualListFldDlg.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/DataSource.h"
#include "platform/settings/Registry.h"

namespace {

// These three settings sit in the same key as the column values, which are named after their
// fields. LoadLayout passes over them when FindField finds no field of that name.
const QString kFixedCols = QStringLiteral("FixedCols");
const QString kDefaultRowHeight = QStringLiteral("DefaultRowHeight");
const QString kRowSelect = QStringLiteral("RowSelect");
const QChar kSeparator = QChar(4);

// The parts of a saved value: split at the character with code 4, or at carriage returns
// when the value holds one (a carriage return and line feed count as one).
QStringList SplitValue(const QString& value, QChar* separator) {
    // A carriage return wins over the character with code 4, which then stays inside its part. The
    // separator goes back to the caller so that it can rejoin parts.
    if (value.contains(u'\r')) {
        *separator = u'\r';
        QStringList parts = value.split(u'\r');
        for (QString& part : parts) {
            // Splitting "Name\r\n1" leaves "\n1" as the second part; dropping the line feed gives
            // "1".
            if (part.startsWith(u'\n')) {
                part.remove(0, 1);
            }
        }
        return parts;
    }
    *separator = kSeparator;
    return value.split(kSeparator);
}

// A number of a saved value, when it is one within the bounds.
std::optional<int> NumberIn(const QString& text, int low, int high) {
    // toInt returns 0 on failure, and 0 can lie within the bounds, so only the flag tells a bad
    // text from a real zero. Both bounds are allowed values.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// An empty, non-numeric or out-of-range part, such as "7", falls back to the alignment numbered 0.
TAlignment AlignmentOf(const QString& text) {
    return TAlignment(NumberIn(text, 0, 2).value_or(0));
}

// Qt gives -1 as the point size of a font set in pixels; QFontInfo then supplies the size of the
// font really used.
int PointSize(const QFont& font) {
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

// Applies a saved column value to a column that shows its field.
void ReadColumn(TColumn* column, const QString& value) {
    QChar separator;
    const QStringList parts = SplitValue(value, &separator);
    // A short value is allowed: a missing part reads as an empty string, and the number and color
    // parts then take their defaults, such as width 80 and size 8.
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QString(); };
    column->SetTitleCaption(part(0));
    column->SetAlignment(AlignmentOf(part(1)));
    column->SetWidth(NumberIn(part(2), 0, TrSetupFields::kMaxWidth).value_or(80));
    TColor color = clWindow;
    column->SetColor(TryStringToColor(part(3), &color) ? color : clWindow);
    QFont font = column->Font();
    // The number is a sum of 1 for bold and 2 for italic, as ColumnValue writes it, so 3 sets
    // both. A missing or unknown number leaves the style of the column's font alone.
    switch (NumberIn(part(4), 0, 3).value_or(-1)) {
        case 0:
            font.setBold(false);
            font.setItalic(false);
            font.setUnderline(false);
            font.setStrikeOut(false);
            break;
        case 1:
            font.setBold(true);
            break;
        case 2:
            font.setItalic(true);
            break;
        case 3:
            font.setBold(true);
            font.setItalic(true);
            break;
        default:
            break;
    }
    font.setPointSize(NumberIn(part(5), 1, TrSetupFields::kMaxFontSize).value_or(8));
    TColor fontColor = clWindowText;
    column->SetFontColor(TryStringToColor(part(6), &fontColor) ? fontColor : clWindowText);
    // The family is the last part, so everything from index 7 on is joined again with the
    // separator found. A family name that holds the separator is not cut short.
    const QString family = parts.size() > 7 ? parts.mid(7).join(separator) : QString();
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    column->SetFont(font);
}

// The order of the parts is the stored format and must match the indexes ReadColumn uses. Style
// and size take part 4 and part 5, the font color part 6, and the family stays last.
QString ColumnValue(const TColumn& column) {
    const QFont font = column.Font();
    const int style = (font.bold() ? 1 : 0) + (font.italic() ? 2 : 0);
    return QStringList{column.TitleCaption(),
                       QString::number(int(column.Alignment())),
                       QString::number(column.Width()),
                       ColorToString(column.Color()),
                       QString::number(style),
                       QString::number(PointSize(font)),
                       ColorToString(column.FontColor()),
                       font.family()}
        .join(kSeparator);
}

// What the field setup changes in a field, to be put back on cancel.
struct FieldLook {
    // Not owned: the field has to outlive the modal dialog, since cancel writes through this
    // pointer.
    TField* field;
    bool visible;
    QString label;
    TAlignment alignment;
    int width;
};

}  // namespace

// Reports the opening and closing of the data set, and a change of data set.
class TrSetupFields::Link : public TDataLink {
public:
    explicit Link(TrSetupFields* owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { owner_->ReloadLayout(); }

private:
    TrSetupFields* owner_;
};

TrSetupFields::TrSetupFields(QObject* parent)
    : QObject(parent), link_(std::make_unique<Link>(this)) {
    setObjectName(QStringLiteral("SetupFields"));
}

TrSetupFields::~TrSetupFields() {
    // Ends the link, and with it the callbacks into ReloadLayout, while the other members still
    // exist.
    link_.reset();
}

TDataSource* TrSetupFields::DataSource() const {
    return link_->DataSource();
}

void TrSetupFields::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

TDataSet* TrSetupFields::DataSet() const {
    if (TDataSet* dataSet = link_->DataSet()) {
        return dataSet;
    }
    return grid_ ? grid_->DataSet() : nullptr;
}

void TrSetupFields::SetDBGrid(TrDBGrid* grid) {
    grid_ = grid;
    // Remembers the row selection of the first grid only, and before the link gets its source,
    // because a layout loaded through the link can change it. A reset in ExecuteSetup returns to
    // this value.
    if (grid && !designKnown_) {
        designKnown_ = true;
        designRowSelect_ = grid->RowSelect();
    }
    link_->SetDataSource(grid ? grid->DataSource() : nullptr);
}

void TrSetupFields::SetRegKey(const QString& key) {
    const bool changed = key != regKey_;
    regKey_ = key;
    UpdateLayoutKey();
    if (changed) {
        ReloadLayout();
    }
    // Asked again here because ReloadLayout returns early while the data set is closed, and the
    // flag must still fit the new key.
    hasSavedLayout_ = !layoutKey_.isEmpty() && TRegistry().KeyExists(layoutKey_);
}

// With the key "App", a grid "Grid1" and a data set "Orders" the result is "App\Grid1;Orders". A
// key that already ends in a backslash or a colon gets no extra backslash. An empty key turns
// storage off.
void TrSetupFields::UpdateLayoutKey() {
    if (regKey_.isEmpty()) {
        layoutKey_.clear();
        return;
    }
    QString key = regKey_;
    if (!key.endsWith(u'\\') && !key.endsWith(u':')) {
        key += u'\\';
    }
    if (grid_) {
        key += grid_->objectName();
    }
    if (const TDataSet* dataSet = DataSet()) {
        key += u';' + dataSet->Name();
    }
    layoutKey_ = key;
}

void TrSetupFields::ReloadLayout() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) {
        return;
    }
    // Columns that came from a stored layout are dropped before the key moves on, so they don't
    // stay when the new data set has no layout. Columns that no layout brought in are left alone.
    if (grid_ && layoutLoaded_) {
        grid_->Columns().Clear();
    }
    UpdateLayoutKey();
    hasSavedLayout_ = !layoutKey_.isEmpty() && TRegistry().KeyExists(layoutKey_);
    LoadLayout();
}

void TrSetupFields::LoadLayout() {
    layoutLoaded_ = false;
    TDataSet* dataSet = DataSet();
    TRegistry registry;
    if (layoutKey_.isEmpty() || !dataSet || !registry.OpenKeyReadOnly(layoutKey_)) {
        return;
    }
    const QStringList names = registry.GetValueNames();
    // A key without values doesn't count as a loaded layout, so the present columns or fields are
    // kept.
    layoutLoaded_ = !names.isEmpty();
    if (grid_) {
        grid_->SetRowSelect(registry.ReadString(kRowSelect) == QStringLiteral("1"));
        TDBGridColumns& columns = grid_->Columns();
        columns.BeginUpdate();
        if (layoutLoaded_) {
            columns.Clear();
        }
        // Columns are added in the order the names come back, and a name without a field in the
        // data set is skipped.
        for (const QString& name : names) {
            if (TField* field = dataSet->FindField(name)) {
                ReadColumn(columns.Add(field->FieldName()), registry.ReadString(name));
            }
        }
        columns.EndUpdate();
        if (registry.ValueExists(kFixedCols)) {
            grid_->SetFixedCols(NumberIn(registry.ReadString(kFixedCols), 0, 1 << 20).value_or(0));
        }
        grid_->SetDefaultRowHeight(
            NumberIn(registry.ReadString(kDefaultRowHeight), 1, kMaxRowHeight)
                .value_or(TrDBGrid::kDefaultRowHeight));
        return;
    }
    if (!layoutLoaded_) {
        return;
    }
    for (TField* field : dataSet->Fields()) {
        // Without a grid, a field that has no stored value is one the user left out, so it is
        // hidden. This is reached only when the key holds at least one value.
        if (!registry.ValueExists(field->FieldName())) {
            field->SetVisible(false);
            continue;
        }
        QChar separator;
        const QStringList parts = SplitValue(registry.ReadString(field->FieldName()), &separator);
        field->SetVisible(true);
        field->SetDisplayLabel(parts.value(0));
        field->SetAlignment(AlignmentOf(parts.value(1)));
        // A width outside 1 to 1000 is ignored and the field keeps the one it has.
        if (const auto width = NumberIn(parts.value(2), 1, 1000)) {
            field->SetDisplayWidth(*width);
        }
    }
}

void TrSetupFields::SaveLayout(const QStringList& shownFields) {
    TRegistry registry;
    if (!registry.OpenKey(layoutKey_, true)) {
        throw ERegistryException(
            QStringLiteral("Не удается открыть раздел настроек %1").arg(layoutKey_));
    }
    // Old values go first: one left over from a removed column would bring that column back at the
    // next load.
    for (const QString& name : registry.GetValueNames()) {
        registry.DeleteValue(name);
    }
    if (!grid_) {
        const TDataSet* dataSet = DataSet();
        for (const QString& name : shownFields) {
            if (const TField* field = dataSet ? dataSet->FindField(name) : nullptr) {
                registry.WriteString(
                    field->FieldName(),
                    QStringList{field->DisplayLabel(), QString::number(int(field->Alignment())),
                                QString::number(field->DisplayWidth())}
                        .join(kSeparator));
            }
        }
        return;
    }
    registry.WriteString(kFixedCols, QString::number(grid_->FixedCols()));
    registry.WriteString(kDefaultRowHeight, QString::number(grid_->DefaultRowHeight()));
    registry.WriteString(kRowSelect,
                         grid_->RowSelect() ? QStringLiteral("1") : QStringLiteral("0"));
    const TDBGridColumns& columns = grid_->Columns();
    // A grid left with its default columns keeps no columns of its own.
    if (columns.GetState() == TDBGridColumns::csCustomized) {
        for (int i = 0; i < columns.Count(); ++i) {
            registry.WriteString(columns[i]->FieldName(), ColumnValue(*columns[i]));
        }
    }
}

// The dialog works on the live grid or fields, so what is needed to undo it is copied before it
// opens. An OK keeps the changes, a reset drops the stored key, and any other end restores the
// copies.
void TrSetupFields::ExecuteSetup() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) {
        return;
    }
    TrDualListFldDlg dialog(grid_ ? grid_->window() : nullptr);
    dialog.SetDataSet(dataSet);
    dialog.SetGrid(grid_);

    const bool hadSavedLayout = hasSavedLayout_;
    QList<TColumnValues> keptColumns;
    TDBGridColumns::State keptState = TDBGridColumns::csDefault;
    int keptFixedCols = 0;
    bool keptRowSelect = false;
    int keptRowHeight = TrDBGrid::kDefaultRowHeight;
    QList<FieldLook> keptFields;
    if (grid_) {
        TDBGridColumns& columns = grid_->Columns();
        keptColumns = columns.Values();
        keptState = columns.GetState();
        keptFixedCols = grid_->FixedCols();
        keptRowSelect = grid_->RowSelect();
        keptRowHeight = grid_->DefaultRowHeight();
        // The dialog edits columns of the grid's own.
        columns.Assign(keptColumns, TDBGridColumns::csCustomized);
        grid_->SetFixedCols(keptFixedCols);
        for (int i = 0; i < columns.Count(); ++i) {
            const QString title = columns[i]->TitleCaption();
            const TField* field = columns[i]->Field();
            // A blank caption would make an empty line in the list, so the field's setup name
            // stands in when there is a field.
            dialog.DstList->AddField(
                title.trimmed().isEmpty() && field ? field->SetupName() : title,
                columns[i]->FieldName());
        }
    } else {
        for (TField* field : dataSet->Fields()) {
            keptFields.append({field, field->Visible(), field->DisplayLabel(), field->Alignment(),
                               field->DisplayWidth()});
            if (field->Visible()) {
                dialog.DstList->AddField(field->SetupName(), field->FieldName());
            }
        }
    }
    const QStringList shown = dialog.ShownFields();
    for (TField* field : dataSet->Fields()) {
        const bool listed = std::any_of(shown.begin(), shown.end(), [&](const QString& name) {
            return name.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
        });
        // The tag only keeps a field out of the list of those on offer; one already shown stays in
        // the other list. Names are compared without regard to case.
        if (field->Tag() != excludeTag_ && !listed) {
            dialog.SrcList->AddField(field->SetupName(), field->FieldName());
        }
    }
    dialog.DefaultBtn->setEnabled(hasSavedLayout_);
    dialog.Activate();

    const int result = DialogSeam::ExecModal(dialog);
    if (result == mrOk && !layoutKey_.isEmpty()) {
        hasSavedLayout_ = true;
        SaveLayout(dialog.ShownFields());
        return;
    }
    if (result == mrOk) {
        return;  // no key: the changes stay for this session
    }
    if (dialog.ResetRequested()) {
        // The key goes whole: an empty key left behind would read as a layout without
        // whole-row highlighting.
        if (!layoutKey_.isEmpty()) {
            TRegistry().DeleteKey(layoutKey_);
        }
        if (grid_) {
            // With a stored layout the kept columns came from it, so they are cleared rather than
            // restored. Customized columns without a stored layout are the grid's own and are put
            // back.
            if (hadSavedLayout || keptState == TDBGridColumns::csDefault) {
                grid_->Columns().Clear();
            } else {
                grid_->Columns().Assign(keptColumns, keptState);
            }
            grid_->SetFixedCols(0);
            grid_->SetRowSelect(designRowSelect_);
        }
        hasSavedLayout_ = false;
        return;
    }
    if (grid_) {
        // The state is restored together with the columns, because the grid was switched to
        // customized columns for the dialog even if it had default ones.
        grid_->Columns().Assign(keptColumns, keptState);
        grid_->SetFixedCols(keptFixedCols);
        grid_->SetRowSelect(keptRowSelect);
        grid_->SetDefaultRowHeight(keptRowHeight);
        return;
    }
    for (const FieldLook& look : keptFields) {
        look.field->SetVisible(look.visible);
        look.field->SetDisplayLabel(look.label);
        look.field->SetAlignment(look.alignment);
        look.field->SetDisplayWidth(look.width);
    }
}
