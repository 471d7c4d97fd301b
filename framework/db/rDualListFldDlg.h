#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QSpinBox;
class TColumn;
class TDataSet;
class TField;
class TrBitBtn;
class TrColorBox;
class TrDBGrid;

// A list of the setup dialog: its items are fields (the field name rides on each item). Items
// dragged with the left mouse button onto the other list are moved there by the dialog.
class TrFieldListBox : public QListWidget {
    Q_OBJECT
public:
    static const QString kMimeType;

    explicit TrFieldListBox(QWidget* parent = nullptr);

    // What a drag of the selected items carries: the name of the list they come from.
    QMimeData* DragData() const;
    // Keeps the items in the locale's order (SrcList).
    void SetSorted(bool value) { sorted_ = value; }
    // Adds an item (in its sorted place when sorted).
    QListWidgetItem* AddField(const QString& text, const QString& fieldName);
    static QString FieldNameOf(const QListWidgetItem* item);

signals:
    // Items of the other list were dropped here.
    void DroppedFromOther();

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool FromOther(const QMimeData* data) const;

    bool sorted_ = false;
};

// The column setup dialog ("Настройка столбцов таблицы"): the fields not shown (SrcList, sorted)
// and the shown columns in their order (DstList), the buttons that move fields between them
// and columns up and down, the properties of the current column (title, alignment, width in
// characters, background colour, font), the fixed columns, whole-row highlighting, and
// "Восстановить исходные значения". Every change acts on the grid's columns (or, without a
// grid, on the data set's fields) at once; TrSetupFields keeps what to restore on cancel.
class TrDualListFldDlg : public QDialog {
    Q_OBJECT
public:
    explicit TrDualListFldDlg(QWidget* parent = nullptr);

    QLabel* SrcLabel;
    TrFieldListBox* SrcList;
    QLabel* DstLabel;
    TrFieldListBox* DstList;
    TrBitBtn* IncludeBtn;
    TrBitBtn* IncAllBtn;
    TrBitBtn* ExcludeBtn;
    TrBitBtn* ExAllBtn;
    TrBitBtn* UpBtn;
    TrBitBtn* DownBtn;
    QGroupBox* Props;
    QLineEdit* DisplayName;
    QComboBox* AlignBox;
    QSpinBox* ColWidth;
    QLabel* ColorLabel;
    TrColorBox* ColorBox;
    QLabel* FontPanel;
    TrBitBtn* FontBtn;
    QLabel* FixedLabel1;
    QSpinBox* FixedSpin;
    QLabel* FixedLabel2;
    QCheckBox* RowSelect;
    TrBitBtn* DefaultBtn;
    TrBitBtn* OKBtn;
    TrBitBtn* CancelBtn;
    TrBitBtn* HelpBtn;

    // What the dialog sets up: the grid's columns, or, without a grid, the data set's fields.
    void SetGrid(TrDBGrid* grid) { dialogGrid_ = grid; }
    TrDBGrid* DialogGrid() const { return dialogGrid_; }
    void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }
    // "Восстановить исходные значения" was pressed.
    bool ResetRequested() const { return resetRequested_; }
    // The fields of DstList, in order.
    QStringList ShownFields() const;

    // What the dialog does when it is shown: hides what a field setup has not, selects the
    // first shown column and shows its properties, sets the buttons.
    void Activate();

    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void DstListClick();
    void FontBtnClick();
    void DefaultBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TColumn* CurrentColumn() const;
    TField* CurrentField() const;
    TField* FieldOf(const QListWidgetItem* item) const;
    void Include(const QList<int>& rows);
    void SelectAt(TrFieldListBox* list, int index);
    void SetButtons();
    void ShowFont();
    void DisplayNameChange(const QString& text);
    void AlignBoxChange(int index);
    void ColWidthChange(int characters);
    void ColorBoxChange();
    void FixedSpinChange(int value);
    void RowSelectClick(bool checked);

    QPointer<TrDBGrid> dialogGrid_;
    TDataSet* dataSet_ = nullptr;
    // The property controls are being filled from the current column: their change handlers
    // do nothing meanwhile.
    bool filling_ = false;
    bool resetRequested_ = false;
};
