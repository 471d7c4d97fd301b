/*
 * Fills a fixed-size dialog with facts from the running program's version block. ReadVersionInfo
 * reads the block into a list, and VersionValue then picks single entries out of it for the
 * labels. The constructor does nearly the whole job: it makes the widgets, nests them in layouts
 * and fixes the size last, because the size is computed from the finished layout.
 */
#include "framework/mdi/About.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ui/Utils.h"
#include "platform/resources/Resources.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("О программе");
    QStringList info;
    ReadVersionInfo(&info);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName("ProgramIcon");
    QImage picture;
    LoadResourcePicture(picture, MainInstance(), "VESKLOGO", rkGIF);
    ProgramIcon->setPixmap(QPixmap::fromImage(picture));
    ProgramIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Text made here can be selected with the mouse, so that a version or an address can be copied
    // out of the dialog.
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    ProductName = label("ProductName", VersionValue(info, "ProductName"));
    // The heading grows from the label's own font and so follows the desktop's setting: 9 points
    // become 13.5.
    QFont big = ProductName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    ProductName->setFont(big);
    Version = label("Version", VersionText(VersionValue(info, "FileVersion")));
    Comments = label("Comments", VersionValue(info, "Comments"));
    Comments->setWordWrap(true);
    Copyright = label("Copyright", VersionValue(info, "LegalCopyright"));
    const QString email = VersionValue(info, "E-Mail");
    // The address goes on a line of its own; without one no line break is added, so no blank line
    // appears.
    HomePage = label("HomePage",
                     VersionValue(info, "HomePage") + (email.isEmpty() ? QString() : "\n" + email));

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addSpacing(8);
    texts->addWidget(Comments);
    texts->addSpacing(8);
    texts->addWidget(Copyright);
    texts->addWidget(HomePage);
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(ProgramIcon);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The size hint counts the contents put into the layouts above, so this comes last. The width
    // is raised to at least 420 and the height stays as computed: a hint of 380 by 210 gives 420
    // by 210.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

QString TAboutBox::VersionText(const QString& fileVersion) {
    return QStringLiteral("Версия ") + fileVersion;
}
