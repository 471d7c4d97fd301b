/*
 * Lets the user choose which columns are shown, in what order and with what properties. Edits take
 * effect at once, on the columns of dialogGrid_ when it is set and otherwise on the fields of
 * dataSet_. In grid mode the rows of DstList must match the grid's columns index for index, so
 * each move changes both. DstListClick loads the current column or field into the property
 * controls under the filling_ flag, which stops the change handlers from writing the same values
 * back. Activate expects the lists and their target to be filled in already.
 */
#include "framework/db/rDualListFldDlg.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/db/rDBGrid.h"
#include "framework/ui/ColorBox.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FontDialog.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/DataSet.h"

namespace {

const QString kHelpFile = QStringLiteral("VAVODA.VIV");
// Dynamic property holding a control's help topic; keyPressEvent looks for it from the focused
// widget outwards.
const char* const kHelpContext = "HelpContext";

// The help topic is stored twice: on the button itself, and as the property that keyPressEvent
// reads. A null glyph leaves the button with text only.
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

// ---------------------------------------------------------------- the lists

const QString TrFieldListBox::kMimeType = QStringLiteral("application/x-vesk-setup-fields");

TrFieldListBox::TrFieldListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The drop position is not used, since AddField decides the row, so an indicator would promise
    // a place the item may not take.
    setDropIndicatorShown(false);
}

// The visible text can be renamed by the user, so the field name is kept apart from it under
// UserRole. A null item gives an empty name.
QString TrFieldListBox::FieldNameOf(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// An unsorted list appends. A sorted one skips the items that compare less or equal, ignoring
// case, so equal texts keep their order of arrival: "date" added to "Code" and "Name" stops at row
// 1. The scan relies on the list being in order already.
QListWidgetItem* TrFieldListBox::AddField(const QString& text, const QString& fieldName) {
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, fieldName);
    int row = count();
    if (sorted_) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        row = 0;
        while (row < count() && collator.compare(this->item(row)->text(), text) <= 0) {
            ++row;
        }
    }
    insertItem(row, item);
    return item;
}

QStringList TrFieldListBox::mimeTypes() const {
    return {kMimeType};
}

// The payload is just the object name of the source list, not the fields. That is enough for the
// receiver to tell where the drag began, and the dialog then moves whatever is selected there.
QMimeData* TrFieldListBox::mimeData(const QList<QListWidgetItem*>& items) const {
    Q_UNUSED(items);
    auto* data = new QMimeData;
    data->setData(kMimeType, objectName().toUtf8());
    return data;
}

QMimeData* TrFieldListBox::DragData() const {
    return mimeData(selectedItems());
}

void TrFieldListBox::startDrag(Qt::DropActions supportedActions) {
    Q_UNUSED(supportedActions);
    if (selectedItems().isEmpty()) {
        return;
    }
    // The dialog moves the items itself when they are dropped; the drag removes nothing.
    auto* drag = new QDrag(this);
    drag->setMimeData(DragData());
    // exec returns when the drag has ended, by which time the drop handler may already have
    // deleted the selected items, so nothing after it may use them.
    drag->exec(Qt::MoveAction);
}

void TrFieldListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button drags.
    setDragEnabled(event->button() == Qt::LeftButton);
    QListWidget::mousePressEvent(event);
}

// Relies on the two lists having different object names. A list's own drag carries its own name
// and is refused, so dropping a field back where it came from does nothing.
bool TrFieldListBox::FromOther(const QMimeData* data) const {
    return data && data->hasFormat(kMimeType) &&
           QString::fromUtf8(data->data(kMimeType)) != objectName();
}

void TrFieldListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (FromOther(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Decided here for the whole list, because the base class would judge by the item under the
// cursor.
void TrFieldListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (FromOther(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The base class is not called, as it would try to insert the data itself. The signal leaves the
// actual move to the dialog, which also has to update the columns or fields.
void TrFieldListBox::dropEvent(QDropEvent* event) {
    if (!FromOther(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit DroppedFromOther();
}

// ---------------------------------------------------------------- the dialog

TrDualListFldDlg::TrDualListFldDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("rDualListFldDlg"));
    setWindowTitle(QStringLiteral("Настройка столбцов таблицы"));
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    setProperty(kHelpContext, 10500);

    SrcLabel = new QLabel(QStringLiteral("Списо&к столбцов:"), this);
    SrcList = new TrFieldListBox(this);
    SrcList->setObjectName(QStringLiteral("SrcList"));
    // Only the source list is sorted; the order of DstList is the order of the columns and must
    // stay as the user arranged it.
    SrcList->SetSorted(true);
    SrcList->setProperty(kHelpContext, 10501);
    SrcLabel->setBuddy(SrcList);
    DstLabel = new QLabel(QStringLiteral("Ви&димые столбцы:"), this);
    DstList = new TrFieldListBox(this);
    DstList->setObjectName(QStringLiteral("DstList"));
    DstList->setProperty(kHelpContext, 10506);
    DstLabel->setBuddy(DstList);

    IncludeBtn = MakeButton(this, "IncludeBtn", QString(), "RDBN_NEXT", 10502);
    IncAllBtn = MakeButton(this, "IncAllBtn", QString(), "RIGHTDBL_BTN", 10503);
    ExcludeBtn = MakeButton(this, "ExcludeBtn", QString(), "RDBN_PRIOR", 10504);
    // Nothing is shown yet; SetButtons enables both exclude buttons once DstList has rows.
    ExcludeBtn->setEnabled(false);
    ExAllBtn = MakeButton(this, "ExAllBtn", QString(), "LEFTDBL_BTN", 10505);
    ExAllBtn->setEnabled(false);
    UpBtn = MakeButton(this, "UpBtn", QString(), "UP_BTN", 0);
    DownBtn = MakeButton(this, "DownBtn", QString(), "DOWN_BTN", 0);

    Props = new QGroupBox(QStringLiteral("Свойства:"), this);
    Props->setObjectName(QStringLiteral("Props"));
    Props->setProperty(kHelpContext, 10509);
    DisplayName = new QLineEdit(Props);
    DisplayName->setObjectName(QStringLiteral("DisplayName"));
    DisplayName->setProperty(kHelpContext, 10510);
    AlignBox = new QComboBox(Props);
    AlignBox->setObjectName(QStringLiteral("AlignBox"));
    // The order of these items must match the values of TAlignment, because the combo index and
    // the enum are cast to each other in DstListClick and AlignBoxChange.
    AlignBox->addItems({QStringLiteral("По левому краю"), QStringLiteral("По правому краю"),
                        QStringLiteral("По центру")});
    AlignBox->setProperty(kHelpContext, 10511);
    ColWidth = new QSpinBox(Props);
    ColWidth->setObjectName(QStringLiteral("ColWidth"));
    // A column wider than 100 characters shows as 100; filling_ keeps that clamped number from
    // being stored back.
    ColWidth->setRange(0, 100);
    // The width changes when a number is entered, not on each digit typed on the way to it.
    ColWidth->setKeyboardTracking(false);
    ColWidth->setProperty(kHelpContext, 10512);
    ColorLabel = new QLabel(QStringLiteral("Цвет &фона:"), Props);
    ColorBox = new TrColorBox(Props);
    ColorBox->setObjectName(QStringLiteral("ColorBox"));
    ColorBox->setProperty(kHelpContext, 10513);
    ColorLabel->setBuddy(ColorBox);
    FontPanel = new QLabel(QStringLiteral("AaBbАаБб"), Props);
    FontPanel->setObjectName(QStringLiteral("FontPanel"));
    FontPanel->setAlignment(Qt::AlignCenter);
    FontPanel->setFrameShape(QFrame::StyledPanel);
    // Without this the label would not paint the background color that ShowFont puts in its
    // palette.
    FontPanel->setAutoFillBackground(true);
    FontPanel->setMinimumHeight(30);
    FontPanel->setProperty(kHelpContext, 10514);
    FontBtn = MakeButton(Props, "FontBtn", QStringLiteral("&Шрифт"), "FONTS", 10515);

    auto* nameLabel = new QLabel(QStringLiteral("&Название:"), Props);
    nameLabel->setBuddy(DisplayName);
    auto* widthLabel = new QLabel(QStringLiteral("Ш&ирина в символах:"), Props);
    widthLabel->setBuddy(ColWidth);
    auto* propsLayout = new QGridLayout(Props);
    propsLayout->addWidget(nameLabel, 0, 0);
    propsLayout->addWidget(DisplayName, 0, 1);
    propsLayout->addWidget(AlignBox, 1, 0, 1, 2);
    propsLayout->addWidget(widthLabel, 2, 0);
    propsLayout->addWidget(ColWidth, 2, 1);
    propsLayout->addWidget(ColorLabel, 3, 0);
    propsLayout->addWidget(ColorBox, 3, 1);
    propsLayout->addWidget(FontPanel, 4, 0);
    propsLayout->addWidget(FontBtn, 4, 1);

    FixedLabel1 = new QLabel(QStringLiteral("&Зафиксировать"), this);
    FixedSpin = new QSpinBox(this);
    FixedSpin->setObjectName(QStringLiteral("FixedSpin"));
    // Stays at zero until SetButtons raises the maximum to suit the number of shown columns.
    FixedSpin->setRange(0, 0);
    FixedSpin->setKeyboardTracking(false);
    FixedSpin->setProperty(kHelpContext, 10516);
    FixedLabel1->setBuddy(FixedSpin);
    FixedLabel2 = new QLabel(QStringLiteral("столбца(ов)"), this);
    RowSelect = new QCheckBox(QStringLiteral("&Подсвечивать всю строку"), this);
    RowSelect->setObjectName(QStringLiteral("RowSelect"));
    RowSelect->setProperty(kHelpContext, 10518);

    DefaultBtn = MakeButton(this, "DefaultBtn", QStringLiteral("Восстановить ис&ходные значения"),
                            "BBRETRY", 10517);
    OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"), "BBOK", 10530);
    OKBtn->SetModalResult(mrOk);
    OKBtn->setDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Отмена"), "BBCANCEL", 10531);
    CancelBtn->SetModalResult(mrCancel);
    HelpBtn = MakeButton(this, "HelpBtn", QStringLiteral("&Справка"), nullptr, 10500);

    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    for (TrBitBtn* button : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) {
        moveButtons->addWidget(button);
    }
    moveButtons->addStretch();
    auto* upDown = new QVBoxLayout;
    upDown->addStretch();
    upDown->addWidget(UpBtn);
    upDown->addWidget(DownBtn);
    upDown->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(SrcLabel, 0, 0);
    lists->addWidget(SrcList, 1, 0);
    lists->addLayout(moveButtons, 1, 1);
    lists->addWidget(DstLabel, 0, 2);
    lists->addWidget(DstList, 1, 2);
    lists->addLayout(upDown, 1, 3);
    lists->addWidget(Props, 0, 4, 2, 1);
    auto* fixed = new QHBoxLayout;
    fixed->addWidget(FixedLabel1);
    fixed->addWidget(FixedSpin);
    fixed->addWidget(FixedLabel2);
    fixed->addSpacing(16);
    fixed->addWidget(RowSelect);
    fixed->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DefaultBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(fixed);
    layout->addLayout(buttons);
    resize(545, 274);

    IncludeBtn->OnClick = [this] { IncludeBtnClick(); };
    IncAllBtn->OnClick = [this] { IncAllBtnClick(); };
    ExcludeBtn->OnClick = [this] { ExcludeBtnClick(); };
    ExAllBtn->OnClick = [this] { ExAllBtnClick(); };
    UpBtn->OnClick = [this] { UpBtnClick(); };
    DownBtn->OnClick = [this] { DownBtnClick(); };
    FontBtn->OnClick = [this] { FontBtnClick(); };
    DefaultBtn->OnClick = [this] { DefaultBtnClick(); };
    HelpBtn->OnClick = [] { HelpSystem::ShowContext(10500, kHelpFile); };
    // A drop accepted by SrcList must have come from DstList, so it means exclude; a drop on
    // DstList means include.
    connect(SrcList, &TrFieldListBox::DroppedFromOther, this,
            [this] { Guarded([this] { ExcludeBtnClick(); }); });
    connect(DstList, &TrFieldListBox::DroppedFromOther, this,
            [this] { Guarded([this] { IncludeBtnClick(); }); });
    // This signal also fires when code adds or removes rows, so the controls can be refilled
    // partway through a move.
    connect(DstList, &QListWidget::currentRowChanged, this,
            [this] { Guarded([this] { DstListClick(); }); });
    connect(SrcList, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    // These property signals fire for changes made by code as well as by the user, which is why
    // their handlers test filling_ first.
    connect(DisplayName, &QLineEdit::textChanged, this,
            [this](const QString& text) { Guarded([&] { DisplayNameChange(text); }); });
    connect(AlignBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guarded([&] { AlignBoxChange(index); }); });
    connect(ColWidth, &QSpinBox::valueChanged, this,
            [this](int value) { Guarded([&] { ColWidthChange(value); }); });
    connect(ColorBox, &TrColorBox::ColorChanged, this,
            [this] { Guarded([&] { ColorBoxChange(); }); });
    connect(FixedSpin, &QSpinBox::valueChanged, this,
            [this](int value) { Guarded([&] { FixedSpinChange(value); }); });
    connect(RowSelect, &QCheckBox::toggled, this,
            [this](bool checked) { Guarded([&] { RowSelectClick(checked); }); });
    DstList->setFocus();
}

// Returns field names, not titles, from top to bottom, which is the display order.
QStringList TrDualListFldDlg::ShownFields() const {
    QStringList names;
    for (int i = 0; i < DstList->count(); ++i) {
        names.append(TrFieldListBox::FieldNameOf(DstList->item(i)));
    }
    return names;
}

// Uses the list row as the column index, which is right only while DstList and the grid's columns
// are in step. Callers must be ready for null.
TColumn* TrDualListFldDlg::CurrentColumn() const {
    return dialogGrid_ ? dialogGrid_->Columns().Items(DstList->currentRow()) : nullptr;
}

// Looks the field up by name at each call, so the items hold no field pointers.
TField* TrDualListFldDlg::FieldOf(const QListWidgetItem* item) const {
    return dataSet_ && item ? dataSet_->FindField(TrFieldListBox::FieldNameOf(item)) : nullptr;
}

TField* TrDualListFldDlg::CurrentField() const {
    return FieldOf(DstList->currentItem());
}

void TrDualListFldDlg::Activate() {
    const bool grid = dialogGrid_ != nullptr;
    // These settings exist only for a grid; a field has no color, font, fixed count or row
    // highlight to edit here.
    for (QWidget* control :
         std::initializer_list<QWidget*>{ColorLabel, ColorBox, FontPanel, FontBtn, FixedLabel1,
                                         FixedSpin, FixedLabel2, RowSelect}) {
        control->setVisible(grid);
    }
    if (DstList->count() > 0) {
        DstList->setCurrentRow(0);
    }
    // Called explicitly because setCurrentRow emits nothing when row 0 is already current, and is
    // skipped when the list is empty.
    DstListClick();
    SetButtons();
    DstList->setFocus();
}

void TrDualListFldDlg::SetButtons() {
    const bool source = SrcList->count() > 0;
    const bool shown = DstList->count() > 0;
    IncludeBtn->setEnabled(source);
    IncAllBtn->setEnabled(source);
    ExcludeBtn->setEnabled(shown);
    ExAllBtn->setEnabled(shown);
    const int row = DstList->currentRow();
    // Up needs a row above and Down a row below: of three rows, row 0 allows only Down and row 2
    // only Up.
    UpBtn->setEnabled(shown && row > 0);
    DownBtn->setEnabled(shown && row >= 0 && row < DstList->count() - 1);
    // At least one shown column has to stay unfixed: four columns allow up to three fixed, while
    // one or none allows zero and disables the spin box.
    const int maximum = std::max(0, DstList->count() - 1);
    // Lowering the maximum can change the value and fire FixedSpinChange, which must not write to
    // the grid. The previous flag is restored, not simply cleared, because DstListClick calls this
    // while it is still filling.
    const bool wasFilling = std::exchange(filling_, true);
    FixedSpin->setMaximum(maximum);
    if (dialogGrid_) {
        FixedSpin->setValue(dialogGrid_->FixedCols());
    }
    filling_ = wasFilling;
    FixedSpin->setEnabled(dialogGrid_ && maximum > 0);
    for (QWidget* control :
         std::initializer_list<QWidget*>{DisplayName, AlignBox, ColWidth, ColorBox, FontBtn}) {
        control->setEnabled(row >= 0);
    }
}

// Selects the row nearest to `index`, so after a removal the focus stays close by: index 4 in a
// list now of three rows gives row 2, and a negative index gives row 0.
void TrDualListFldDlg::SelectAt(TrFieldListBox* list, int index) {
    list->setFocus();
    list->clearSelection();
    // Besides having nothing to select, an empty list would give std::clamp an upper bound of -1,
    // below its lower bound.
    if (list->count() > 0) {
        const int row = std::clamp(index < 0 ? 0 : index, 0, list->count() - 1);
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    }
    SetButtons();
}

// Fills the controls from the grid column if there is one, or from the field when there is no
// grid. In grid mode a missing column does not fall back to the field, since edits there belong to
// columns only.
void TrDualListFldDlg::DstListClick() {
    const bool wasFilling = std::exchange(filling_, true);
    // Restores the flag on each way out, including an exception; left set, it would make the
    // handlers ignore the user's edits.
    auto done = qScopeGuard([&] { filling_ = wasFilling; });
    if (TColumn* column = CurrentColumn()) {
        AlignBox->setCurrentIndex(int(column->Alignment()));
        DisplayName->setText(column->TitleCaption());
        ColorBox->SetSelected(column->Color());
        ShowFont();
        // Pixels are shown as the nearest whole number of characters: 60 pixels at 8 per character
        // is 7.5, shown as 8.
        ColWidth->setValue(qRound(double(column->Width()) / TrDBGrid::CharWidth(column->Font())));
        FixedSpin->setValue(dialogGrid_->FixedCols());
        RowSelect->setChecked(dialogGrid_->RowSelect());
    } else if (TField* field = dialogGrid_ ? nullptr : CurrentField()) {
        AlignBox->setCurrentIndex(int(field->Alignment()));
        DisplayName->setText(field->DisplayLabel());
        ColWidth->setValue(field->DisplayWidth());
    } else {
        // With nothing current only the title is emptied; the other controls keep their last
        // values. Row highlighting belongs to the whole grid, so it is still shown.
        DisplayName->clear();
        if (dialogGrid_) {
            RowSelect->setChecked(dialogGrid_->RowSelect());
        }
    }
    SetButtons();
}

// The sample label doubles as the preview of the background color, so this has to run after a
// color change as well as a font change.
void TrDualListFldDlg::ShowFont() {
    const TColumn* column = CurrentColumn();
    if (!column) {
        return;
    }
    FontPanel->setFont(column->Font());
    QPalette palette = FontPanel->palette();
    palette.setColor(QPalette::Window, ColorToQColor(column->Color()));
    palette.setColor(QPalette::WindowText, ColorToQColor(column->FontColor()));
    FontPanel->setPalette(palette);
}

// ---------------------------------------------------------------- moving fields

void TrDualListFldDlg::Include(const QList<int>& rows) {
    // Each field goes to the end of the shown list, with a column of its own in the grid.
    for (int row : rows) {
        // Fields are appended in the order given by `rows`, which therefore decides their order
        // among the shown columns.
        QListWidgetItem* item = SrcList->item(row);
        const QString fieldName = TrFieldListBox::FieldNameOf(item);
        if (dialogGrid_) {
            TColumn* column = dialogGrid_->Columns().Add(fieldName);
            // The title comes from the list item, so a title edited before the column was excluded
            // is kept when it is included again.
            column->SetTitleCaption(item->text());
        } else if (TField* field = FieldOf(item)) {
            field->SetVisible(true);
        }
        DstList->AddField(item->text(), fieldName);
    }
    // Taken out afterwards, from the last, so that the rows stay valid meanwhile.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    for (int row : sorted) {
        // takeItem detaches the item without freeing it, so it has to be deleted here.
        delete SrcList->takeItem(row);
    }
}

void TrDualListFldDlg::IncludeBtnClick() {
    QList<int> rows;
    for (int row = SrcList->count() - 1; row >= 0; --row) {
        if (SrcList->item(row)->isSelected()) {
            rows.append(row);
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    // Rows were gathered from the bottom, so the last one is the topmost: rows 1 and 3 give {3, 1}
    // and first = 1. Once they are gone that position holds the next remaining field, ready for
    // another press.
    const int first = rows.last();
    Include(rows);
    SelectAt(SrcList, first);
    // The shown list may have had no current row, for example when it was empty; the property
    // controls need one.
    if (DstList->currentRow() < 0) {
        DstList->setCurrentRow(0);
    }
    DstListClick();
}

// Rows are passed from top to bottom, so the fields join the shown list in the order they had in
// the source list. SelectAt keeps the current shown row, or takes row 0 if there was none.
void TrDualListFldDlg::IncAllBtnClick() {
    QList<int> rows;
    for (int row = 0; row < SrcList->count(); ++row) {
        rows.append(row);
    }
    Include(rows);
    SelectAt(DstList, DstList->currentRow());
    DstListClick();
}

void TrDualListFldDlg::ExcludeBtnClick() {
    int first = -1;
    // Going upwards keeps the rows still to be visited valid, since a removal shifts only those
    // below it.
    for (int row = DstList->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = DstList->item(row);
        if (!item->isSelected()) {
            continue;
        }
        // Ends up as the topmost removed row, where the selection goes afterwards: removing rows 4
        // and 2 leaves 2.
        first = row;
        if (dialogGrid_) {
            // Deleted by index, so this must happen while the column and its list item still share
            // the same row.
            dialogGrid_->Columns().Delete(row);
        } else if (TField* field = FieldOf(item)) {
            field->SetVisible(false);
        }
        SrcList->AddField(item->text(), TrFieldListBox::FieldNameOf(item));
        delete DstList->takeItem(row);
    }
    if (first < 0) {
        return;
    }
    SelectAt(DstList, first);
    DstListClick();
}

void TrDualListFldDlg::ExAllBtnClick() {
    if (dialogGrid_) {
        dialogGrid_->Columns().Clear();
        // No column is left to fix, so the fixed count goes back to zero with them.
        dialogGrid_->SetFixedCols(0);
    }
    while (DstList->count() > 0) {
        // The item belongs to this loop once taken. It is still needed for the field lookup and
        // for its text, so it is deleted last.
        QListWidgetItem* item = DstList->takeItem(0);
        if (!dialogGrid_) {
            if (TField* field = FieldOf(item)) {
                field->SetVisible(false);
            }
        }
        SrcList->AddField(item->text(), TrFieldListBox::FieldNameOf(item));
        delete item;
    }
    SelectAt(SrcList, 0);
    DstListClick();
}

// The column and the list item move by the same step, and both are in place before SelectAt
// triggers a refill from the column. Without a grid only the list order changes, which ShownFields
// then reports.
void TrDualListFldDlg::UpBtnClick() {
    const int row = DstList->currentRow();
    if (row <= 0) {
        return;
    }
    if (dialogGrid_) {
        dialogGrid_->Columns().Move(row, row - 1);
    }
    // The item is taken out before it is inserted, so the position counts in the shortened list:
    // moving C up in A, B, C leaves A, B, and inserting at 1 gives A, C, B.
    DstList->insertItem(row - 1, DstList->takeItem(row));
    SelectAt(DstList, row - 1);
}

void TrDualListFldDlg::DownBtnClick() {
    const int row = DstList->currentRow();
    if (row < 0 || row >= DstList->count() - 1) {
        return;
    }
    if (dialogGrid_) {
        dialogGrid_->Columns().Move(row, row + 1);
    }
    // Moving A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C. The check above
    // keeps row + 1 within the shortened list.
    DstList->insertItem(row + 1, DstList->takeItem(row));
    SelectAt(DstList, row + 1);
}

// ---------------------------------------------------------------- properties

void TrDualListFldDlg::DisplayNameChange(const QString& text) {
    if (filling_) {
        return;
    }
    if (TColumn* column = CurrentColumn()) {
        column->SetTitleCaption(text);
    } else if (TField* field = dialogGrid_ ? nullptr : CurrentField()) {
        field->SetDisplayLabel(text);
    } else {
        return;
    }
    // Keeps the list showing the new title. The return above matters here, because without a
    // column or field there may be no current item to rename.
    DstList->currentItem()->setText(text);
}

void TrDualListFldDlg::AlignBoxChange(int index) {
    // An index of -1 means that the combo box has no selection, which is not an alignment.
    if (filling_ || index < 0) {
        return;
    }
    const TAlignment alignment = TAlignment(index);
    if (TColumn* column = CurrentColumn()) {
        column->SetAlignment(alignment);
    } else if (TField* field = dialogGrid_ ? nullptr : CurrentField()) {
        field->SetAlignment(alignment);
    }
}

void TrDualListFldDlg::ColWidthChange(int characters) {
    if (filling_) {
        return;
    }
    if (TColumn* column = CurrentColumn()) {
        // A width shown in characters is stored in pixels; only another number of characters
        // than the width shows changes it, so showing and saving never move a width.
        const int charWidth = TrDBGrid::CharWidth(column->Font());
        // With 7-pixel characters a 100-pixel column shows as 14: entering 14 leaves it at 100,
        // while 15 stores 105.
        if (characters != qRound(double(column->Width()) / charWidth)) {
            column->SetWidth(characters * charWidth);
        }
    } else if (TField* field = dialogGrid_ ? nullptr : CurrentField()) {
        // A field's width is already counted in characters, so it needs no conversion.
        field->SetDisplayWidth(characters);
    }
}

void TrDualListFldDlg::ColorBoxChange() {
    if (filling_) {
        return;
    }
    if (TColumn* column = CurrentColumn()) {
        column->SetColor(ColorBox->Selected());
        ShowFont();
    }
}

void TrDualListFldDlg::FontBtnClick() {
    TColumn* column = CurrentColumn();
    if (!column) {
        return;
    }
    // The font dialog works on copies, so cancelling it leaves the column as it was.
    QFont font = column->Font();
    TColor color = column->FontColor();
    if (!TrFontDialog::Execute(this, &font, &color)) {
        return;
    }
    column->SetFont(font);
    column->SetFontColor(color);
    // The characters of another font are another width in pixels: the number shown follows.
    DstListClick();
}

// The fixed count belongs to the whole grid, not to the current column, so no column is looked up.
void TrDualListFldDlg::FixedSpinChange(int value) {
    if (!filling_ && dialogGrid_) {
        dialogGrid_->SetFixedCols(value);
    }
}

void TrDualListFldDlg::RowSelectClick(bool checked) {
    if (!filling_ && dialogGrid_) {
        dialogGrid_->SetRowSelect(checked);
    }
}

// Does not restore the columns itself: it records the request and closes with mrCancel, so the
// caller has to check resetRequested_ to tell this from a plain cancel. Only the grid's row height
// is put back at once.
void TrDualListFldDlg::DefaultBtnClick() {
    if (!dialogGrid_) {
        AppMessageBox(QStringLiteral("Изменения вступят в силу при следующем запуске программы !"),
                      MB_OK);
    }
    resetRequested_ = true;
    if (dialogGrid_) {
        dialogGrid_->SetDefaultRowHeight(TrDBGrid::kDefaultRowHeight);
    }
    done(mrCancel);
}

void TrDualListFldDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        int context = 10500;
        // Climbs from the focused widget to the first one with a topic. A control in Props without
        // its own gets the group's 10509; if none is found before the dialog itself, the general
        // topic 10500 is used.
        for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget()) {
            if (w->property(kHelpContext).isValid()) {
                context = w->property(kHelpContext).toInt();
                break;
            }
        }
        HelpSystem::ShowContext(context, kHelpFile);
        return;
    }
    QDialog::keyPressEvent(event);
}
