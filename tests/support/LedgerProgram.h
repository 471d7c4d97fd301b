#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

#include "tests/support/AppTestSupport.h"
#include "tests/support/TestSupport.h"

class QDialog;
class QWidget;
class TDM1;
class TFormListDoc;
class TMainForm;

namespace AppTest {

// The ledger's main window and data module logged in, through the login dialog, with the
// connection profile `profile` and `password`; `saveProfile` saves it in the fixture's own
// settings folder first. The working date is set to `today`. Every other modal dialog goes to
// `cards` (shown while it answers), cancelled without one. The MDI children go before the data
// module, as when the program ends.
struct LedgerProgram {
    LedgerProgram(const QString& profile, const QString& password, const QDate& today,
                  const std::function<void()>& saveProfile);
    ~LedgerProgram();
    LedgerProgram(const LedgerProgram&) = delete;
    LedgerProgram& operator=(const LedgerProgram&) = delete;

    ScopedSettingsHome home;
    Answers answers;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM1> dataModule;
    std::function<int(QDialog&)> cards;

    // The documents window, when it is open.
    TFormListDoc* documentsWindow() const;
    // The documents (or transactions) command; the window once active, its main grid focused as
    // a click does; null (with a warning) when it did not come.
    TFormListDoc* showDocuments(bool documentsView);
    // Gives the widget the focus the way a click does, the main window being the active one.
    bool focus(QWidget* widget);
};

}  // namespace AppTest
