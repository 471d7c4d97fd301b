/*
 * Brings up the main window and data module for a test, and drives the window's commands and
 * focus. The dialog handler is installed before either object is made, so it can answer the login
 * dialog; later dialogs go through the same handler to the test's own callback.
 */
#include "tests/support/LedgerProgram.h"

#include <QApplication>
#include <QMdiArea>
#include <QTest>

#include "app/Main.h"
#include "framework/db/DBConnect.h"
#include "framework/db/rDBGrid.h"
#include "framework/ui/MenuItem.h"
#include "ledger/DM.h"
#include "windows/ListDoc.h"

namespace AppTest {

LedgerProgram::LedgerProgram(const QString& profile, const QString& password, const QDate& today,
                             const std::function<void()>& saveProfile) {
    saveProfile();
    answers.dialog = [this, profile, password](QDialog& shown) {
        if (auto* login = qobject_cast<TrPasswordDlg*>(&shown)) {
            return LogIn(*login, profile, password);
        }
        // `cards` is looked up when a dialog opens, so a test can set or change it after
        // construction.
        if (!cards) {
            qWarning("an unexpected dialog: %s", shown.metaObject()->className());
            return int(mrCancel);
        }
        shown.show();
        const int result = cards(shown);
        shown.hide();
        return result;
    };
    form = std::make_unique<TMainForm>();
    form->resize(1100, 700);
    form->show();
    dataModule = std::make_unique<TDM1>();
    CurrentDate = today;
}

LedgerProgram::~LedgerProgram() {
    // subWindowList() returns a list of its own, so deleting children does not disturb the loop.
    for (QMdiSubWindow* child : form->MDIArea->subWindowList()) {
        delete child;
    }
    dataModule.reset();
    form.reset();
}

TFormListDoc* LedgerProgram::documentsWindow() const {
    return qobject_cast<TFormListDoc*>(form->FormListDoc.data());
}

TFormListDoc* LedgerProgram::showDocuments(bool documentsView) {
    (documentsView ? form->ADoc : form->ATran)->trigger();
    TFormListDoc* window = documentsWindow();
    if (!window || !QTest::qWaitFor([&] { return form->ActiveChild() == window; }, 2000) ||
        !focus(window->DBGrid1)) {
        qWarning("the documents window was not activated");
        return nullptr;
    }
    return window;
}

bool LedgerProgram::focus(QWidget* widget) {
    form->activateWindow();
    // Keyboard focus takes effect only in the active window, so activation is waited for before
    // the widget is focused.
    if (!QTest::qWaitForWindowActive(form.get())) {
        return false;
    }
    widget->setFocus(Qt::MouseFocusReason);
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }, 2000);
}

}  // namespace AppTest
