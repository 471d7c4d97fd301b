#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QWidget;
class TrBitBtn;

// The viewer and editor of a grid's memo or picture cell: the memo's text, or the picture in
// a scroll box with buttons to load it from a file, save it to a bitmap file, cut, copy and
// paste it through the clipboard, or clear it. The grid writes the result back on OK.
class TrDBGridCtlsForm : public QDialog {
    Q_OBJECT
public:
    explicit TrDBGridCtlsForm(QWidget* parent = nullptr);

    QWidget* Panel1;  // the memo or the picture
    QWidget* Panel2;  // the picture buttons
    QPlainTextEdit* Memo1;
    QScrollArea* ScrollBox1;
    QLabel* DBImage;
    TrBitBtn* LoadBtn;
    TrBitBtn* SaveBtn;
    TrBitBtn* CutBtn;
    TrBitBtn* CopyBtn;
    TrBitBtn* PasteBtn;
    TrBitBtn* ClearBtn;
    TrBitBtn* OKBtn;
    TrBitBtn* CancelBtn;
    TrBitBtn* HelpBtn;

    // "Просмотр memo-поля" with the text.
    void ShowMemo(const QString& text, bool readOnly);
    // "Просмотр изображения" with the picture held in `data` (empty: none).
    void ShowPicture(const QByteArray& data, bool readOnly);

    QString MemoText() const;
    // The picture as it is now: the bytes it was shown with or loaded from, a bitmap of a
    // pasted one, empty when cleared.
    QByteArray PictureData() const { return pictureData_; }
    QImage Picture() const { return picture_; }

    void LoadBtnClick();
    void SaveBtnClick();
    void CutBtnClick();
    void CopyBtnClick();
    void PasteBtnClick();
    void ClearBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetPicture(const QImage& picture, const QByteArray& data);
    void UpdateButtons();

    QImage picture_;
    QByteArray pictureData_;
    bool readOnly_ = false;
};
