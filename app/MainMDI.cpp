#include "app/MainMDI.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "framework/ui/Application.h"
#include "framework/ui/Utils.h"
#include "platform/resources/Resources.h"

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
}

TMainFormMDI::~TMainFormMDI() {
    // The hint handler points at this window.
    Application::SetHintHandler({});
}

void TMainFormMDI::FormCreate() {
    Application::SetHintHandler([this] { AppEvents1Hint(); });
    SetDatabaseCaption("База данных не подключена");

    // The seven tool-bar strips, in the order their actions' image indexes assume.
    MainImages.clear();
    const QStringList strips = {"RTB_DB",    "RTB_FIND", "RTB_EDIT", "RTB_PRINT",
                                "RTB_SETUP", "RTB_DICT", "RTB_EXIT"};
    for (const QString& strip : strips) {
        AddResourceImages(MainInstance(), strip, rkBitmap, &MainImages);
        if (strip == "RTB_EDIT") {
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
    StatusBar1->repaint();
}

void TMainFormMDI::closeEvent(QCloseEvent* event) {
    for (QMdiSubWindow* child : MDIArea->subWindowList(QMdiArea::CreationOrder)) {
        child->close();
    }
    closed_ = true;
    event->accept();
}
