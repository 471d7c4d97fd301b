#pragma once

#include <QWidget>

class QLabel;
class TrLabel;

// The logo window shown while the main window and the data module are created.
class TLogo : public QWidget {
    Q_OBJECT
public:
    explicit TLogo(QWidget* parent = nullptr);

    QLabel* Image1;
    TrLabel* RxLabel1;
    QLabel* Image2;
    TrLabel* RxLabel2;
    TrLabel* rLabel2;

    bool GetShowPicture() const;
    void SetShowPicture(bool show);

    // "Версия " and the file version up to its second dot (nothing when it has fewer dots).
    static QString VersionCaption(const QString& fileVersion);
    // The background picture for a screen of that colour depth.
    static QString BackgroundPictureName(int bitsPerPixel);

private:
    void FormCreate();
    bool showPicture_ = false;
};

// The one logo window, null while none is shown.
TLogo* Logo();
// Creates and shows the logo window if none is shown, and repaints it in any case. The
// product picture is pictureName, or "VESKLOGO" when that is empty.
void ShowLogo(bool showPicture, const QString& pictureName);
void HideLogo();
