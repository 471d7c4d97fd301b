/*
 * Provides a main-window frame to derive from: an MDI area, a panelled status bar, an error
 * handler and the tool-bar images. The constructor only puts the widgets together; FormCreate()
 * then configures and installs the error handler, routes application hints to status panel 0 and
 * loads the images. The image indexes are usable only after that step. The hint handler holds a
 * pointer to the window, so the destructor removes it.
 */
#include "app/MainMDI.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "framework/db/ErrorHandler.h"
#include "framework/db/ServerMessages.h"
#include "framework/ui/Application.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Utils.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
}

int TStatusBar::AddPanel(int width, const QString& text, Qt::Alignment alignment) {
    auto* panel = new QLabel(text, this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    panel->setFixedWidth(width);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    auto* box = static_cast<QHBoxLayout*>(layout());
    // The panel count is also the layout position just before the trailing stretch, which keeps
    // the panels at the left. The first panel goes in at 0, pushes the stretch to 1 and gets index
    // 0.
    box->insertWidget(panels_.size(), panel);
    panels_ << panel;
    return panels_.size() - 1;
}

QString TStatusBar::PanelText(int index) const {
    const QLabel* panel = Panel(index);
    return panel ? panel->text() : QString();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (QLabel* panel = Panel(index)) {
        panel->setText(text);
    }
}

TMainFormMDI::TMainFormMDI(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainFormMDI");
    setMinimumSize(300, 200);
    MDIArea = new QMdiArea(this);
    MDIArea->setObjectName("MDIArea");
    MDIArea->setBackground(palette().color(QPalette::Dark));
    setCentralWidget(MDIArea);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->AddPanel(250, "Запуск программы ...");
    StatusBar1->AddPanel(60);
    statusBar()->addWidget(StatusBar1, 1);
    statusBar()->setSizeGripEnabled(true);

    ErrorHandler1 = new TErrorHandler(this);
    ErrorHandler1->setObjectName("ErrorHandler1");
    ErrorHandler1->SetIniLocation(flDefault);
    ErrorHandler1->LogLocation = flProgram;
    ErrorHandler1->SaveLog = false;
}

TMainFormMDI::~TMainFormMDI() {
    // The hint handler points at this window.
    Application::SetHintHandler({});
}

void TMainFormMDI::FormCreate() {
    // The family's message file and log: the registry may name others; without a name the
    // message file beside the program serves and nothing is logged.
    QString iniErrors;
    QString logErrors;
    const QString programKey = FrameworkSettings::ProgramKey();
    // The trailing backslash keeps out keys that merely begin alike: \Vesk\Zezodeza passes and
    // \Veska does not; the bare \Vesk needs the second test.
    if (programKey.startsWith(QLatin1String("\\Vesk\\"), Qt::CaseInsensitive) ||
        programKey.compare(QLatin1String("\\Vesk"), Qt::CaseInsensitive) == 0) {
        TRegistry registry;
        if (registry.OpenKeyReadOnly(FrameworkSettings::RegistryRoot() + "\\Vesk")) {
            iniErrors = registry.ReadString("IniErrors");
            logErrors = registry.ReadString("LogErrors");
        }
    }
    ErrorHandler1->SetIniFile(iniErrors.trimmed().isEmpty() ? DefaultMessageFilePath() : iniErrors);
    ErrorHandler1->LogFile = logErrors;
    ErrorHandler1->UserName = ConnectionUserName(nullptr);
    // Installed only after its files and user name are set, so the first error it gets is handled
    // with them.
    InstallErrorHandler(ErrorHandler1);

    Application::SetHintHandler([this] { AppEvents1Hint(); });
    SetDatabaseCaption("База данных не подключена");

    // The seven tool-bar strips, in the order their actions' image indexes assume.
    MainImages.clear();
    const QStringList strips = {"RTB_DB",    "RTB_FIND", "RTB_EDIT", "RTB_PRINT",
                                "RTB_SETUP", "RTB_DICT", "RTB_EXIT"};
    for (const QString& strip : strips) {
        AddResourceImages(MainInstance(), strip, rkBitmap, &MainImages);
        if (strip == "RTB_EDIT") {
            // The count here is the index of the first RTB_PRINT image, added next, so this points
            // at the fifth image from there: with 12 images so far it is 16.
            extraPrintImage_ = MainImages.count() + 4;
        }
    }
    firstFreeImage_ = MainImages.count();
}

void TMainFormMDI::SetDatabaseCaption(const QString& text) {
    Application::SetTitle(SetCaptionSuffix(Application::Title(), " - ", text));
    setWindowTitle(Application::Title());
}

void TMainFormMDI::AppEvents1Hint() {
    StatusBar1->SetPanelText(0, Application::Hint());
    // repaint() draws at once instead of waiting for the message loop, so a hint shows even while
    // long work blocks it.
    StatusBar1->repaint();
}

void TMainFormMDI::closeEvent(QCloseEvent* event) {
    for (QMdiSubWindow* child : MDIArea->subWindowList(QMdiArea::CreationOrder)) {
        child->close();
    }
    // Set whatever the children's close() returned; RunProgram() asks IsClosed() and does not show
    // a window closed during the start-up.
    closed_ = true;
    event->accept();
}
