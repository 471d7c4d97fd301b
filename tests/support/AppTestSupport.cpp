#include "tests/support/AppTestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/Startup.h"
#include "framework/db/DBConnect.h"
#include "framework/db/ErrorHandler.h"
#include "framework/ui/rBitBtn.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/Profiles.h"
#include "tests/support/TestSupport.h"
#include "windows/LedgerCards.h"

namespace AppTest {

Answers::Answers() {
    DialogSeam::SetMessageBoxResponder([this](const DialogSeam::MessageBoxRequest& request) {
        boxes << request;
        return box ? box(request) : int(IDOK);
    });
    DialogSeam::SetModalResponder([this](QDialog& shown) {
        dialogs << QString::fromLatin1(shown.metaObject()->className());
        // Error reports are recognised by their type and closed here, so the dialog callback does
        // not see them, though their class name is recorded like the others.
        if (auto* report = qobject_cast<TrFormErrorMes*>(&shown)) {
            reports << report->LMessage->text();
            details << report->MError->toPlainText();
            return int(mrOk);
        }
        return dialog ? dialog(shown) : int(mrCancel);
    });
}

Answers::~Answers() {
    // Both responders hold a pointer to this object and must be gone before it is.
    DialogSeam::SetMessageBoxResponder({});
    DialogSeam::SetModalResponder({});
}

ModuleHandle StartProgramTests() {
    SetProgramDir(BinDir());
    InitMainUnit();
    qputenv("VESK_SYSTEM_ALIASES", QByteArray("/nonexistent/vesk/aliases.ini"));
    // As the program's start-up does: the data module opens the cards.
    RegisterLedgerCards();
    return LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

void SaveProfile(const QString& name, const QString& ledger) {
    TProfile profile;
    profile.Name = name;
    profile.Driver = QStringLiteral("INTRBASE");
    profile.Params = {QStringLiteral("SERVER NAME=") + ledger, QStringLiteral("USER NAME=SYSDBA")};
    Profiles::Save(profile);
}

int LogIn(TrPasswordDlg& dialog, const QString& profile, const QString& password) {
    dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText(profile));
    dialog.EditPassword->setText(password);
    dialog.OKBtn->click();
    return dialog.result();
}

}  // namespace AppTest
