/*
 * Shows one memo or picture cell in a dialog and holds the changed value for the caller. ShowMemo
 * or ShowPicture has to run before the dialog is executed, since they choose which half of Panel1
 * is seen and set readOnly_. Loading, pasting and clearing a picture all end in SetPicture, which
 * keeps the decoded picture_, the raw pictureData_, the label and the button states in step.
 * Nothing is written back here: the caller reads MemoText or PictureData afterwards.
 */
#include "framework/db/rDBGridCtlsForm.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "framework/ui/rBitBtn.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileErrors.h"

namespace {

const QString kHelpFile = QStringLiteral("VAVODA.VIV");

TrBitBtn* MakeButton(QWidget* parent, const char* name, const QString& text, int helpContext) {
    auto* button = new TrBitBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->SetHelpContext(helpContext);
    return button;
}

// Encodes the picture in memory as a BMP file. A null picture cannot be saved, so the result is
// then an empty array.
QByteArray BitmapBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

}  // namespace

// Memo1 and ScrollBox1 are stacked in the same layout of Panel1. The Show methods hide one of
// them, and a hidden widget takes no space, so the other fills the panel.
TrDBGridCtlsForm::TrDBGridCtlsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("rDBGridCtlsForm"));
    resize(338, 273);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ScrollBox1 = new QScrollArea(Panel1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    DBImage = new QLabel;
    DBImage->setObjectName(QStringLiteral("DBImage"));
    DBImage->setAlignment(Qt::AlignCenter);
    // The label is created without a parent because the scroll area takes ownership of it here.
    ScrollBox1->setWidget(DBImage);
    // A picture smaller than the box is centred, since the label grows with the view; a larger one
    // keeps its size and is scrolled.
    ScrollBox1->setWidgetResizable(true);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Memo1);
    panelLayout->addWidget(ScrollBox1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    LoadBtn = MakeButton(Panel2, "LoadBtn", QStringLiteral("&Загрузить"), 10701);
    SaveBtn = MakeButton(Panel2, "SaveBtn", QStringLiteral("С&охранить"), 10702);
    CutBtn = MakeButton(Panel2, "CutBtn", QStringLiteral("Вырезать"), 10703);
    CopyBtn = MakeButton(Panel2, "CopyBtn", QStringLiteral("Копировать"), 10704);
    PasteBtn = MakeButton(Panel2, "PasteBtn", QStringLiteral("Вставить"), 10705);
    ClearBtn = MakeButton(Panel2, "ClearBtn", QStringLiteral("Очистить"), 10706);
    auto* side = new QVBoxLayout(Panel2);
    side->setContentsMargins(0, 0, 0, 0);
    for (TrBitBtn* button : {LoadBtn, SaveBtn, CutBtn, CopyBtn, PasteBtn, ClearBtn}) {
        side->addWidget(button);
    }
    side->addStretch();
    LoadBtn->OnClick = [this] { LoadBtnClick(); };
    SaveBtn->OnClick = [this] { SaveBtnClick(); };
    CutBtn->OnClick = [this] { CutBtnClick(); };
    CopyBtn->OnClick = [this] { CopyBtnClick(); };
    PasteBtn->OnClick = [this] { PasteBtnClick(); };
    ClearBtn->OnClick = [this] { ClearBtnClick(); };

    OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"), 10707);
    // OK and Cancel have a modal result instead of a click handler; whether the edited value is
    // used is decided by the caller from that result.
    OKBtn->SetModalResult(mrOk);
    OKBtn->setDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Отмена"), 10708);
    CancelBtn->SetModalResult(mrCancel);
    HelpBtn = MakeButton(this, "HelpBtn", QStringLiteral("&Справка"), 10700);
    HelpBtn->OnClick = [] { HelpSystem::ShowContext(10700, kHelpFile); };

    auto* main = new QHBoxLayout;
    main->addWidget(Panel1, 1);
    main->addWidget(Panel2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    bottom->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addLayout(bottom);
}

// The picture members are left alone, and the buttons need no update because the whole of Panel2
// is hidden.
void TrDBGridCtlsForm::ShowMemo(const QString& text, bool readOnly) {
    setWindowTitle(QStringLiteral("Просмотр memo-поля"));
    readOnly_ = readOnly;
    Memo1->setPlainText(text);
    Memo1->setReadOnly(readOnly);
    Memo1->show();
    ScrollBox1->hide();
    Panel2->hide();
}

// readOnly_ must be set before SetPicture, which enables the buttons by it. Bytes that cannot be
// decoded give a null picture but still go into pictureData_, so PictureData returns them
// unchanged if the user does nothing.
void TrDBGridCtlsForm::ShowPicture(const QByteArray& data, bool readOnly) {
    setWindowTitle(QStringLiteral("Просмотр изображения"));
    readOnly_ = readOnly;
    Memo1->hide();
    ScrollBox1->show();
    Panel2->show();
    QImage picture;
    if (!data.isEmpty()) {
        picture.loadFromData(data);
    }
    SetPicture(picture, data);
}

// Line breaks come back as single line feeds, whatever kind the text given to ShowMemo had.
QString TrDBGridCtlsForm::MemoText() const {
    return Memo1->toPlainText();
}

// The one place where the picture changes. The caller passes matching arguments: data holds the
// encoded form of picture, or both are empty. The buttons are updated last because they depend on
// the new picture_.
void TrDBGridCtlsForm::SetPicture(const QImage& picture, const QByteArray& data) {
    picture_ = picture;
    pictureData_ = data;
    DBImage->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
    UpdateButtons();
}

// Changing the cell needs a writable form, taking the picture out needs a picture, and cutting or
// clearing needs both. A read-only form with a picture therefore offers Save and Copy, and a
// writable empty one Load and Paste.
void TrDBGridCtlsForm::UpdateButtons() {
    const bool hasPicture = !picture_.isNull();
    LoadBtn->setEnabled(!readOnly_);
    SaveBtn->setEnabled(hasPicture);
    CutBtn->setEnabled(hasPicture && !readOnly_);
    CopyBtn->setEnabled(hasPicture);
    PasteBtn->setEnabled(!readOnly_);
    ClearBtn->setEnabled(hasPicture && !readOnly_);
}

// Reads and decodes the whole file before SetPicture is called, so a failure at any step throws
// and leaves the old picture in place. The file's own bytes are kept, so a JPEG is stored as a
// JPEG and not converted.
void TrDBGridCtlsForm::LoadBtnClick() {
    QFileDialog dialog(this, QStringLiteral("Выбор картинки"), QString(),
                       QStringLiteral("Картинки (*.bmp *.png *.jpg *.jpeg *.gif *.ico *.svg);;"
                                      "Все файлы (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EOSError(
            QStringLiteral("Не удается открыть файл %1: %2").arg(path, FileErrorText(file)));
    }
    const QByteArray data = file.readAll();
    // readAll returns what it got even when reading broke off, so only the file's error state
    // tells a partial read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        throw EOSError(
            QStringLiteral("Не удается прочитать файл %1: %2").arg(path, FileErrorText(file)));
    }
    QImage picture;
    if (!picture.loadFromData(data)) {
        throw EConvertError(QStringLiteral("Файл %1 не является картинкой известного формата")
                                .arg(QFileInfo(path).fileName()));
    }
    SetPicture(picture, data);
}

// The file is written as a bitmap whatever format the picture was loaded from; pictureData_ is not
// used here.
void TrDBGridCtlsForm::SaveBtnClick() {
    if (picture_.isNull()) {
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Сохранить Bitmap как"), QString(),
                       QStringLiteral("Bitmap файлы (*.BMP *.bmp);;Все файлы (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The question about an existing file is asked below, through the message box seam.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("BMP"));
    if (DialogSeam::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    QString path = dialog.selectedFiles().first();
    // The suffix is added before the test for an existing file, so the question names the file
    // that will be written: "photo" becomes "photo.BMP" first.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".BMP");
    }
    if (QFileInfo::exists(path) &&
        AppMessageBox(QStringLiteral("Файл %1 уже существует.\nЗаменить?").arg(path),
                      MB_YESNO | MB_ICONWARNING) != IDYES) {
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so an existing file
    // survives a failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw EOSError(
            QStringLiteral("Не удается записать файл %1: %2").arg(path, FileErrorText(file)));
    }
    const QByteArray bytes = BitmapBytes(picture_);
    // After a short write the commit is not attempted, and the unfinished temporary file is
    // discarded with the object.
    if (file.write(bytes) != bytes.size() || !CommitSaveFile(file)) {
        throw EOSError(
            QStringLiteral("Не удается записать файл %1: %2").arg(path, FileErrorText(file)));
    }
}

// Copying comes first because clearing empties picture_, which the copy reads.
void TrDBGridCtlsForm::CutBtnClick() {
    CopyBtnClick();
    ClearBtnClick();
}

void TrDBGridCtlsForm::CopyBtnClick() {
    if (!picture_.isNull()) {
        QApplication::clipboard()->setImage(picture_);
    }
}

// The clipboard gives an image without file bytes, so a bitmap is encoded to serve as the cell's
// data. With no image there the method throws and the present picture stays.
void TrDBGridCtlsForm::PasteBtnClick() {
    if (readOnly_) {
        return;
    }
    const QImage picture = QApplication::clipboard()->image();
    if (picture.isNull()) {
        throw EConvertError(QStringLiteral("В буфере обмена нет картинки"));
    }
    SetPicture(picture, BitmapBytes(picture));
}

// An empty array is what PictureData then returns, which stands for a cell without a picture.
void TrDBGridCtlsForm::ClearBtnClick() {
    if (!readOnly_) {
        SetPicture(QImage(), QByteArray());
    }
}

// F1 ends here; other keys go on to QDialog, which handles Escape and Enter.
void TrDBGridCtlsForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpSystem::ShowContext(10700, kHelpFile);
        return;
    }
    QDialog::keyPressEvent(event);
}
