/*
 * Builds the properties dialog for a window's background and place, and converts a
 * TrBackgroundStruct to control contents and back. SetState keeps the given state and work area
 * and fills the controls; State reads the controls, so the preview shows choices not yet
 * confirmed. Changes of colour, picture or view mode only ask Panel1 to repaint, and the event
 * filter turns that paint into PaintPreview. Call SetState before the number boxes are checked:
 * until then the work area is -1 by -1 and CheckBox refuses even zeros.
 */
#include "framework/ui/BackgroundDlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "framework/ui/ColorBox.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ProgramDir.h"

namespace {

// Heads both the picture list and the placement list, where index 0 stands for no choice.
const QString kNone = QStringLiteral("(Нет)");

// The validator restrains typing only. Text put in by setText is not validated, so a window lying
// left of or above the origin still shows its negative place.
QLineEdit* numberBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(4);
    box->setValidator(new QIntValidator(0, 9999, box));
    return box;
}

// The picture files of the program's folder, of every kind the picture loader reads.
QStringList programPictures() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << "*." + QString::fromLatin1(format);
    }
    // With no patterns entryInfoList would fall back to the directory's own filter and list every
    // file, hence at least one pattern.
    if (patterns.isEmpty()) {
        patterns << QStringLiteral("*.bmp");
    }
    QStringList files;
    const QDir dir(ProgramDir());
    for (const QFileInfo& info : dir.entryInfoList(patterns, QDir::Files, QDir::Name)) {
        // The full path is kept because it becomes the item's data, which AddFile and show search
        // by.
        files << info.absoluteFilePath();
    }
    return files;
}

}  // namespace

TrBackgroundDlg::TrBackgroundDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("rBackgroundDlg");
    setWindowTitle("Свойства");
    resize(480, 272);
    auto* layout = new QGridLayout(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumSize(150, 110);
    // Panel1 is a plain QWidget, so its paint events are caught by the dialog's eventFilter
    // instead of a subclass.
    Panel1->installEventFilter(this);
    layout->addWidget(Panel1, 0, 0, 2, 1);

    GroupBox1 = new QGroupBox(" Цвет фона ", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* colorLayout = new QHBoxLayout(GroupBox1);
    ColorBox1 = new TrColorBox(GroupBox1);
    ColorBox1->setObjectName("ColorBox1");
    ColorBrowse = new QPushButton("Обзор...", GroupBox1);
    ColorBrowse->setObjectName("ColorBrowse");
    colorLayout->addWidget(ColorBox1, 1);
    colorLayout->addWidget(ColorBrowse);
    layout->addWidget(GroupBox1, 0, 1, 1, 2);

    GroupBox2 = new QGroupBox(" Картинка ", this);
    GroupBox2->setObjectName("GroupBox2");
    auto* fileLayout = new QGridLayout(GroupBox2);
    FileBox = new QComboBox(GroupBox2);
    FileBox->setObjectName("FileBox");
    FileBrowse = new QPushButton("Обзор...", GroupBox2);
    FileBrowse->setObjectName("FileBrowse");
    ViewLabel = new QLabel("Вывести:", GroupBox2);
    ViewBox = new QComboBox(GroupBox2);
    ViewBox->setObjectName("ViewBox");
    // The order follows TrViewMode without rvmNone: index 0 is rvmTile (1), so show subtracts one
    // and State adds it back.
    ViewBox->addItems({"Рядом", "По центру", "Растянуть"});
    fileLayout->addWidget(FileBox, 0, 0);
    fileLayout->addWidget(FileBrowse, 0, 1);
    fileLayout->addWidget(ViewLabel, 1, 0);
    fileLayout->addWidget(ViewBox, 1, 1);
    layout->addWidget(GroupBox2, 1, 1, 1, 2);

    GroupBox3 = new QGroupBox(" Позиция ", this);
    GroupBox3->setObjectName("GroupBox3");
    auto* posLayout = new QGridLayout(GroupBox3);
    LeftEdit = numberBox(GroupBox3, "LeftEdit");
    TopEdit = numberBox(GroupBox3, "TopEdit");
    posLayout->addWidget(new QLabel("Левый край:", GroupBox3), 0, 0);
    posLayout->addWidget(LeftEdit, 0, 1);
    posLayout->addWidget(new QLabel("Верхний край:", GroupBox3), 1, 0);
    posLayout->addWidget(TopEdit, 1, 1);
    layout->addWidget(GroupBox3, 2, 0);

    GroupBox4 = new QGroupBox(" Размер ", this);
    GroupBox4->setObjectName("GroupBox4");
    auto* sizeLayout = new QGridLayout(GroupBox4);
    HeightEdit = numberBox(GroupBox4, "HeightEdit");
    WidthEdit = numberBox(GroupBox4, "WidthEdit");
    PlacementBox = new QComboBox(GroupBox4);
    PlacementBox->setObjectName("PlacementBox");
    // The index is the Placement value itself: 0 as saved, 1 maximized, 2 centred. Reordering the
    // items would change what is saved.
    PlacementBox->addItems({kNone, "На весь экран", "По центру"});
    sizeLayout->addWidget(new QLabel("Высота:", GroupBox4), 0, 0);
    sizeLayout->addWidget(HeightEdit, 0, 1);
    sizeLayout->addWidget(new QLabel("Ширина:", GroupBox4), 1, 0);
    sizeLayout->addWidget(WidthEdit, 1, 1);
    sizeLayout->addWidget(new QLabel("Положение:", GroupBox4), 2, 0);
    sizeLayout->addWidget(PlacementBox, 2, 1);
    layout->addWidget(GroupBox4, 2, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    RestoreBtn = new QPushButton("&Восстановить", this);
    OkBtn = new QPushButton("OK", this);
    CancelBtn = new QPushButton("Отмена", this);
    HelpBtn = new QPushButton("&Справка", this);
    RestoreBtn->setObjectName("RestoreBtn");
    OkBtn->setObjectName("OkBtn");
    CancelBtn->setObjectName("CancelBtn");
    HelpBtn->setObjectName("HelpBtn");
    OkBtn->setDefault(true);
    buttons->addWidget(RestoreBtn);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    layout->addLayout(buttons, 3, 0, 1, 3);

    for (const QString& file : programPictures()) {
        AddFile(file);
    }

    connect(ColorBox1, &TrColorBox::ColorChanged, this, [this] { Panel1->update(); });
    connect(ColorBrowse, &QPushButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(ColorToQColor(ColorBox1->Selected()), this);
        // A cancelled colour dialog returns an invalid colour, and the selection then stays as it
        // was.
        if (color.isValid()) {
            ColorBox1->SetSelected(QColorToColor(color));
        }
    });
    connect(FileBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        ViewLabel->setEnabled(index > 0);
        ViewBox->setEnabled(index > 0);
        Panel1->update();
    });
    connect(FileBrowse, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, "Выбор картинки фона", ProgramDir());
        if (!file.isEmpty()) {
            AddFile(file);
            FileBox->setCurrentIndex(FileBox->findData(file));
        }
    });
    connect(ViewBox, &QComboBox::currentIndexChanged, this, [this] { Panel1->update(); });
    for (QLineEdit* box : {LeftEdit, TopEdit, HeightEdit, WidthEdit}) {
        // CheckBox reports a bad number by throwing, so it runs through Guarded and not bare
        // inside a slot.
        connect(box, &QLineEdit::editingFinished, this,
                [this, box] { Guarded([&] { CheckBox(box); }); });
        // textEdited, unlike textChanged, is silent for setText, so the corrections made by
        // CheckBox leave PlacementBox alone.
        connect(box, &QLineEdit::textEdited, this, [this] { boxChanged(); });
    }
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { show(saved_); });
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            // The first box that fails throws past accept, so the dialog stays open with that box
            // already corrected and focused.
            for (QLineEdit* box : {LeftEdit, TopEdit, HeightEdit, WidthEdit}) {
                CheckBox(box);
            }
            accept();
        });
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this,
            [] { Guarded([] { HelpSystem::ShowContext(10600, "VAVODA.VIV"); }); });
}

// The first call also creates the "no picture" entry, whose data is an empty name, even when
// fileName is empty. Duplicates are recognised by full path while only the short name is
// displayed, so equal names from two folders appear twice.
void TrBackgroundDlg::AddFile(const QString& fileName) {
    if (FileBox->count() == 0) {
        FileBox->addItem(kNone, QString());
    }
    if (!fileName.isEmpty() && FileBox->findData(fileName) < 0) {
        FileBox->addItem(QFileInfo(fileName).fileName(), fileName);
    }
}

void TrBackgroundDlg::SetState(const TrBackgroundStruct& state, const QSize& workArea) {
    saved_ = state;
    workArea_ = workArea;
    show(state);
}

// Takes over the name of QWidget::show, which is therefore hidden for callers holding a
// TrBackgroundDlg. It never alters saved_, so RestoreBtn can be used repeatedly.
void TrBackgroundDlg::show(const TrBackgroundStruct& state) {
    filling_ = true;
    AddFile(state.FileName);
    ColorBox1->SetSelected(QColorToColor(state.Color));
    FileBox->setCurrentIndex(std::max(0, FileBox->findData(state.FileName)));
    // rvmStretch (3) gives index 2; rvmNone (0) would give -1 and is raised to the first entry.
    ViewBox->setCurrentIndex(std::max(0, int(state.ViewMode) - 1));
    LeftEdit->setText(QString::number(state.Left));
    TopEdit->setText(QString::number(state.Top));
    HeightEdit->setText(QString::number(state.Height));
    WidthEdit->setText(QString::number(state.Width));
    // A stored placement out of range is pulled to the nearest entry, for example 5 to 2.
    PlacementBox->setCurrentIndex(std::clamp(state.Placement, 0, 2));
    filling_ = false;
    Panel1->update();
}

TrBackgroundStruct TrBackgroundDlg::State() const {
    // Each present field is overwritten below; a field added later without a control would keep
    // the value given to SetState.
    TrBackgroundStruct state = saved_;
    state.FileName = FileBox->currentData().toString();
    // A system colour is resolved through the palette here, so the result holds its current RGB
    // and no longer follows the desktop.
    state.Color = ColorToQColor(ColorBox1->Selected());
    state.ViewMode =
        state.FileName.isEmpty() ? TrViewMode::rvmNone : TrViewMode(ViewBox->currentIndex() + 1);
    // An empty box reads as 0, here and in CheckBox.
    state.Left = LeftEdit->text().toInt();
    state.Top = TopEdit->text().toInt();
    state.Height = HeightEdit->text().toInt();
    state.Width = WidthEdit->text().toInt();
    state.Placement = PlacementBox->currentIndex();
    return state;
}

int TrBackgroundDlg::limitOf(QLineEdit* box) const {
    return box == LeftEdit || box == WidthEdit ? workArea_.width() : workArea_.height();
}

// Pairs the two numbers that share an axis, left with width and top with height. The last line
// takes anything unrecognised for HeightEdit, so pass only the four number boxes.
QLineEdit* TrBackgroundDlg::partnerOf(QLineEdit* box) const {
    if (box == LeftEdit) {
        return WidthEdit;
    }
    if (box == WidthEdit) {
        return LeftEdit;
    }
    return box == TopEdit ? HeightEdit : TopEdit;
}

void TrBackgroundDlg::CheckBox(QLineEdit* box) {
    if (!box->isEnabled() || !box->parentWidget()->isEnabled()) {
        return;
    }
    const QString typed = box->text();
    const int limit = limitOf(box);
    if (typed.toInt() + partnerOf(box)->text().toInt() <= limit) {
        return;
    }
    const bool place = box == LeftEdit || box == TopEdit;
    // On a work area 1024 wide with left 300 and width 800, the sum 1100 is too much: checking
    // WidthEdit sets 724, checking LeftEdit sets 0. The lower bound of 0 matters when the partner
    // alone exceeds the limit.
    box->setText(QString::number(place ? 0 : std::max(0, limit - partnerOf(box)->text().toInt())));
    box->setFocus();
    box->selectAll();
    throw ERangeError("Недопустимое значение «" + typed + "»");
}

void TrBackgroundDlg::boxChanged() {
    // A place typed by hand is neither maximized nor centred any more.
    if (!filling_) {
        PlacementBox->setCurrentIndex(0);
    }
}

void TrBackgroundDlg::PaintPreview(QPainter& painter, const QSize& size) {
    const TrBackgroundStruct state = State();
    // The file is read only when the name changes, not at each repaint. A picture that fails to
    // load stays null and leaves just the colour.
    if (pictureName_ != state.FileName) {
        pictureName_ = state.FileName;
        picture_ = state.FileName.isEmpty() ? QImage() : QImage(state.FileName);
    }
    const QRect all(QPoint(0, 0), size);
    painter.fillRect(all, state.Color);
    if (picture_.isNull()) {
        return;
    }
    switch (state.ViewMode) {
        case TrViewMode::rvmTile:
            painter.fillRect(all, QBrush(picture_));
            break;
        case TrViewMode::rvmCenter:
            // A picture larger than the panel starts at 0 and is cut at the right and bottom: in
            // 150 pixels, one 50 wide starts at 50, one 400 wide at 0.
            painter.drawImage(std::max(0, (size.width() - picture_.width()) / 2),
                              std::max(0, (size.height() - picture_.height()) / 2), picture_);
            break;
        case TrViewMode::rvmStretch:
            // Scales to the whole rectangle without keeping the proportions.
            painter.drawImage(all, picture_);
            break;
        case TrViewMode::rvmNone:
            break;
    }
}

bool TrBackgroundDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Paint) {
        QPainter painter(Panel1);
        PaintPreview(painter, Panel1->size());
        // Stops the event here, so Panel1's own painting does not run after the preview.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
