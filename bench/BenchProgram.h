#pragma once

// What the benchmarks of the program's own windows share: the login to the ledger under test.
#include <QString>

#include "framework/db/DBConnect.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/rBitBtn.h"
#include "platform/data/Profiles.h"

namespace Bench {

// Saves the connection profile "Bench" of the embedded ledger file (SYSDBA) and answers the
// login dialog with it; any other modal dialog is cancelled.
inline void LogInTo(const QString& ledger) {
    TProfile profile;
    profile.Name = QStringLiteral("Bench");
    profile.Driver = QStringLiteral("INTRBASE");
    profile.Params = {QStringLiteral("SERVER NAME=") + ledger, QStringLiteral("USER NAME=SYSDBA")};
    Profiles::Save(profile);
    DialogSeam::SetModalResponder([](QDialog& dialog) {
        auto* login = qobject_cast<TrPasswordDlg*>(&dialog);
        if (!login) {
            return int(mrCancel);
        }
        login->CBAlias->setCurrentIndex(login->CBAlias->findText(QStringLiteral("Bench")));
        login->EditPassword->setText(QStringLiteral("masterkey"));
        login->OKBtn->click();
        return login->result();
    });
}

}  // namespace Bench
