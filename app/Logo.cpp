/*
 * Manages a single splash window through a guarded static pointer. ShowLogo creates the window,
 * loads its background and optional product picture from the resources, centres it and shows it;
 * HideLogo destroys it. The constructor creates the labels and then calls FormCreate, which fills
 * them from the version block. If a picture resource cannot be loaded, the half-built window is
 * removed before the exception leaves, so the pointer does not keep a window without its pictures.
 */
#include "app/Logo.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include "framework/ui/Utils.h"
#include "framework/ui/rLabel.h"
#include "platform/core/Exceptions.h"
#include "platform/resources/Resources.h"

namespace {

// A QPointer becomes null by itself when the window is destroyed some other way, so Logo() does
// not return a dangling pointer.
QPointer<TLogo>& logoRef() {
    static QPointer<TLogo> logo;
    return logo;
}

QFont pixelFont(const QString& family, int pixels, bool bold, bool italic = false) {
    QFont font;
    // The designed fonts are Windows fonts; Liberation Sans has the metrics of Arial.
    font.setFamilies({family, QStringLiteral("Liberation Sans")});
    // The size is in pixels, not points, so the text keeps its proportion to the fixed 400 x 255
    // window whatever the screen's DPI.
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Without a primary screen the answer is 32, which selects the full-colour background.
int screenDepth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 32;
}

}  // namespace

TLogo::TLogo(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Logo");
    setFixedSize(400, 255);

    // Siblings created later are stacked above earlier ones. This label covers the whole window,
    // so it has to come first to stay behind the picture and the texts.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 400, 255);
    Image1->setScaledContents(false);

    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->move(137, 9);
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    Image2->setVisible(false);

    RxLabel1 = new TrLabel(this);
    RxLabel1->setObjectName("RxLabel1");
    RxLabel1->SetTransparent(true);
    RxLabel1->SetAutoSize(false);
    RxLabel1->setGeometry(136, 88, 253, 137);
    RxLabel1->SetAlignment(Qt::AlignHCenter);
    RxLabel1->SetLayout(TrLabel::tlCenter);
    RxLabel1->SetWordWrap(true);
    RxLabel1->SetRaisedColors(QColor(Qt::white), QColor(Qt::blue));
    RxLabel1->SetFontColor(QColor(0, 0, 128));
    RxLabel1->setFont(pixelFont("MS Sans Serif", 32, true));

    RxLabel2 = new TrLabel(this);
    RxLabel2->setObjectName("RxLabel2");
    RxLabel2->SetTransparent(true);
    RxLabel2->SetText3D(false);
    RxLabel2->SetAutoSize(false);
    RxLabel2->SetAlignment(Qt::AlignRight);
    RxLabel2->SetFontColor(Qt::black);
    RxLabel2->setFont(pixelFont("MS Sans Serif", 13, true));

    rLabel2 = new TrLabel(this);
    rLabel2->setObjectName("rLabel2");
    rLabel2->SetTransparent(true);
    rLabel2->SetRaisedColors(QColor(Qt::blue), QColor(Qt::gray));
    rLabel2->SetRaisedDistances(2, 2);
    rLabel2->SetFontColor(QColor(0, 0, 128));
    rLabel2->setFont(pixelFont("Arial", 15, true, true));
    rLabel2->move(20, 236);

    FormCreate();
}

void TLogo::FormCreate() {
    QStringList version;
    ReadVersionInfo(&version);
    RxLabel1->SetCaption(VersionValue(version, "FileDescription"));
    RxLabel2->SetCaption(VersionCaption(VersionValue(version, "FileVersion")));
    rLabel2->SetCaption(VersionValue(version, "HomePage"));
    // The version label is right-justified against x = 393 and grows to the left to fit.
    const int versionWidth = qMax(28, RxLabel2->sizeHint().width());
    // The width must be measured after the font and caption are set. A hint of 90 puts the label
    // at x = 303; a hint below 28 is widened to 28, giving x = 365.
    RxLabel2->setGeometry(393 - versionWidth, 236, versionWidth, 18);
}

QString TLogo::VersionCaption(const QString& fileVersion) {
    const int first = fileVersion.indexOf('.');
    const int second = first < 0 ? -1 : fileVersion.indexOf('.', first + 1);
    return QStringLiteral("Версия ") + (second < 0 ? QString() : fileVersion.left(second));
}

QString TLogo::BackgroundPictureName(int bitsPerPixel) {
    return bitsPerPixel > 8 ? QStringLiteral("MAINLOGO") : QStringLiteral("MAINLOGO256");
}

bool TLogo::GetShowPicture() const {
    return showPicture_;
}

void TLogo::SetShowPicture(bool show) {
    // The flag is kept apart from the widget because isVisible() on a child is false while its
    // window is hidden, as it is before the first show().
    showPicture_ = show;
    Image2->setVisible(show);
}

TLogo* Logo() {
    return logoRef().data();
}

// While a window exists both arguments are ignored: the call only repaints it. To change the
// picture, HideLogo has to come first.
void ShowLogo(bool showPicture, const QString& pictureName) {
    TLogo* logo = logoRef().data();
    if (!logo) {
        logo = new TLogo();
        // Stored before the resources are loaded, because HideLogo finds the window to delete
        // through this reference on both failure paths below.
        logoRef() = logo;
        const QString background = TLogo::BackgroundPictureName(screenDepth());
        QByteArray data;
        if (!FindResourceData(MainInstance(), "GIF", background, &data)) {
            HideLogo();
            throw EResNotFound(QStringLiteral("Ресурс %1 не найден").arg(background));
        }
        QImage image;
        image.loadFromData(data, "GIF");
        logo->Image1->setPixmap(QPixmap::fromImage(image));

        logo->SetShowPicture(showPicture);
        if (showPicture) {
            QImage picture;
            try {
                LoadResourcePicture(
                    picture, MainInstance(),
                    pictureName.isEmpty() ? QStringLiteral("VESKLOGO") : pictureName, rkGIF);
            } catch (...) {
                HideLogo();
                throw;
            }
            logo->Image2->setPixmap(QPixmap::fromImage(picture));
            logo->Image2->resize(picture.size());
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            logo->move(area.center() - QPoint(logo->width() / 2, logo->height() / 2));
        }
        logo->show();
    }
    // Paints at once instead of queueing an update, so the logo appears even while start-up work
    // keeps the event loop from running.
    logo->repaint();
}

void HideLogo() {
    if (TLogo* logo = logoRef().data()) {
        // Cleared before the delete, so Logo() already returns null while the window is being
        // destroyed. With no window the call does nothing.
        logoRef() = nullptr;
        delete logo;
    }
}
