/*
 * Lays out a dialog with a group box above three buttons and routes its keys and help requests
 * through one application-wide event filter. The filter narrows events to this window, then hands
 * keys to FormKeyDown and help to requestHelp, which asks FormHelp whether the help system should
 * be called. The filter lives exactly as long as the dialog: the constructor installs it and the
 * destructor removes it.
 */
#include "app/FormAction.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QWhatsThis>

#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/rBitBtn.h"

namespace {
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
constexpr char kHelpContext[] = "helpContext";

}  // namespace

TFormAction::TFormAction(QWidget* parent) : QDialog(parent) {
    setObjectName("FormAction");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    resize(333, 139);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(0, 0, 333, 103);

    BitBtn1 = new TrBitBtn(this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setText("Выполнить");
    BitBtn1->SetModalResult(mrOk);
    BitBtn1->SetNumGlyphs(2);
    BitBtn1->SetGlyphResource("BBIGNORE");
    BitBtn1->SetHelpContext(20301);
    BitBtn1->setProperty(kHelpContext, 20301);

    BitBtn2 = new QPushButton("Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setProperty(kHelpContext, 20302);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    BitBtn3 = new QPushButton("&Справка", this);
    BitBtn3->setObjectName("BitBtn3");
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { Guarded([this] { requestHelp(HELP_CONTEXT, helpContext_); }); });

    // Enter alone runs no button: only Ctrl+Enter runs "Выполнить".
    for (QPushButton* button : {static_cast<QPushButton*>(BitBtn1), BitBtn2, BitBtn3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->resize(kButtonWidth, kButtonHeight);
    }
    placeButtons();
    // Installed on the application rather than on the dialog, so that keys are seen before
    // whichever child has the focus, including controls that a derived dialog adds later.
    qApp->installEventFilter(this);
}

TFormAction::~TFormAction() {
    // Done before the base classes destroy the child widgets, so events sent during that teardown
    // no longer pass through this filter.
    qApp->removeEventFilter(this);
}

void TFormAction::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeButtons();
}

void TFormAction::placeButtons() {
    GroupBox1->setGeometry(0, 0, width(), GroupBox1->height());
    // The three buttons keep their distance from the bottom right corner.
    const int top = height() - kButtonHeight - 7;
    // Buttons are placed from right to left: help, cancel, run. At the initial 333 x 139 the left
    // edges are 235, 137 and 39, and the top is 139 - 25 - 7 = 107.
    int left = width() - kButtonGap - kButtonWidth;
    for (QPushButton* button : {BitBtn3, BitBtn2, static_cast<QPushButton*>(BitBtn1)}) {
        button->move(left, top);
        left -= kButtonWidth + kButtonGap;
    }
}

bool TFormAction::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Covers both the main Enter key and the keypad one. Ctrl is tested as a bit, so
    // Ctrl+Shift+Enter counts too.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & Qt::ControlModifier)) {
        BitBtn1->click();
        return true;
    }
    return false;
}

bool TFormAction::FormHelp(int command, int data, bool& callHelp) {
    callHelp = !(command == HELP_CONTEXTPOPUP && data == helpContext_);
    return true;
}

// A pop-up request that FormHelp lets through is shown as an ordinary topic. With the default
// context 20300, a pop-up for 20302 reaches Show as HELP_CONTEXT with 20302, while a pop-up for
// 20300 ends here.
void TFormAction::requestHelp(int command, int context) {
    bool callHelp = true;
    FormHelp(command, context, callHelp);
    if (callHelp) {
        HelpSystem::Show(command == HELP_CONTEXTPOPUP ? HELP_CONTEXT : command, context);
    }
}

bool TFormAction::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter receives the events of the whole application. Those of other windows, and of
    // objects that are not widgets, go on untouched.
    if (!widget || widget->window() != this) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool taken = false;
        Guarded([&] {
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
                requestHelp(HELP_CONTEXT, HelpSystem::ContextOf(widget, helpContext_));
                taken = true;
            } else {
                taken = FormKeyDown(key->key(), key->modifiers());
            }
        });
        return taken;
    }
    // Returning true keeps the widget's own "What's This" handling from running after the help
    // request.
    if (event->type() == QEvent::WhatsThis) {
        Guarded(
            [&] { requestHelp(HELP_CONTEXTPOPUP, HelpSystem::ContextOf(widget, helpContext_)); });
        return true;
    }
    return false;
}
