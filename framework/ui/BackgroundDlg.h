#pragma once

#include <QDialog>
#include <QImage>

#include "framework/ui/Background.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TrColorBox;

// The properties of a window's background and place («Свойства»): the colour, the picture and
// how it is shown, previewed; the position, the size and whether the window is maximized or
// centred. The number boxes refuse a value that would take the window beyond its work area.
class TrBackgroundDlg : public QDialog {
    Q_OBJECT
public:
    explicit TrBackgroundDlg(QWidget* parent = nullptr);

    QWidget* Panel1;
    QGroupBox* GroupBox1;
    TrColorBox* ColorBox1;
    QPushButton* ColorBrowse;
    QGroupBox* GroupBox2;
    QComboBox* FileBox;
    QPushButton* FileBrowse;
    QLabel* ViewLabel;
    QComboBox* ViewBox;
    QGroupBox* GroupBox3;
    QLineEdit* LeftEdit;
    QLineEdit* TopEdit;
    QGroupBox* GroupBox4;
    QLineEdit* HeightEdit;
    QLineEdit* WidthEdit;
    QComboBox* PlacementBox;
    QPushButton* RestoreBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // The values shown, and those «Восстановить» returns to.
    void SetState(const TrBackgroundStruct& state, const QSize& workArea);
    TrBackgroundStruct State() const;
    // Adds a picture file to the list unless it is there.
    void AddFile(const QString& fileName);
    // Raises ERangeError «Недопустимое значение «typed»» when the box and its partner exceed the
    // work area; the box is then set back to the largest value allowed and selected.
    void CheckBox(QLineEdit* box);
    // Paints the preview of the chosen colour and picture.
    void PaintPreview(QPainter& painter, const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const TrBackgroundStruct& state);
    void boxChanged();
    int limitOf(QLineEdit* box) const;
    QLineEdit* partnerOf(QLineEdit* box) const;

    TrBackgroundStruct saved_;
    QSize workArea_;
    QString pictureName_;
    QImage picture_;
    bool filling_ = false;
};
