#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class TDataSet;
class TDataSource;
class TrDBGrid;

// Saves, loads and edits the per-user layout of a grid's columns (or, without a grid, of a
// data set's fields) in the settings store. The layout of a grid lies under
//   RegKey\<grid name>;<data set name>
// so that one grid keeps a layout for each data set it shows. Its values, in this order:
//   "FixedCols"         the fixed columns, decimal;
//   "DefaultRowHeight"  the row height, decimal;
//   "RowSelect"         "1" whole-row highlighting, "0" not;
//   <field name>        one per shown column, in column order: title, alignment (0 left,
//                       1 right, 2 centre), width in pixels, background colour, font style
//                       (0 plain, 1 bold, 2 italic, 3 both), font size in points, font colour,
//                       font name, joined by the character with code 4 (colours by name, such
//                       as "clWindow", or as "$00BBGGRR").
// A field layout (no grid) holds one value per shown field: its label, alignment and display
// width in characters. A value that holds a carriage return is read as split at carriage
// returns instead. Each grid makes one for itself (TrDBGrid::SetupFields).
class TrSetupFields : public QObject {
    Q_OBJECT
public:
    // Reading a saved layout bounds its numbers so that nothing read can break the grid.
    static constexpr int kMaxWidth = 4000;     // pixels
    static constexpr int kMaxRowHeight = 200;  // pixels
    static constexpr int kMaxFontSize = 200;   // points

    explicit TrSetupFields(QObject* parent = nullptr);
    ~TrSetupFields() override;

    QString RegKey() const { return regKey_; }
    // Also reloads the layout when the key changed.
    void SetRegKey(const QString& key);
    // The data set whose fields are set up when there is no grid.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The grid whose columns are set up; setting it takes the grid's data source.
    TrDBGrid* DBGrid() const { return grid_; }
    void SetDBGrid(TrDBGrid* grid);
    // Fields with this tag are never offered in the dialog.
    int ExcludeTag() const { return excludeTag_; }
    void SetExcludeTag(int tag) { excludeTag_ = tag; }

    // The full key of the layout (empty without RegKey).
    QString LayoutKey() const { return layoutKey_; }
    // A layout is saved under LayoutKey.
    bool HasSavedLayout() const { return hasSavedLayout_; }
    // The last load found values.
    bool LayoutLoaded() const { return layoutLoaded_; }

    // Applies the saved layout, when there is one, to the grid (or the fields).
    void LoadLayout();
    // Removes the columns of the last load and loads anew (the data set may be another one);
    // only while the data set is open.
    void ReloadLayout();
    // The column setup dialog; OK saves the layout, "Восстановить исходные значения" forgets
    // it, cancel leaves the grid as it was.
    void ExecuteSetup();

private:
    class Link;

    TDataSet* DataSet() const;
    void UpdateLayoutKey();
    void SaveLayout(const QStringList& shownFields);

    QString regKey_;
    QPointer<TrDBGrid> grid_;
    int excludeTag_ = 1;
    QString layoutKey_;
    bool hasSavedLayout_ = false;
    bool layoutLoaded_ = false;
    // What the grid had before any layout was applied, for "Восстановить исходные значения".
    bool designRowSelect_ = false;
    bool designKnown_ = false;
    std::unique_ptr<Link> link_;
};
