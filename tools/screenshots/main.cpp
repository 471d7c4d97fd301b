// Shows the framework's login, error report and database properties windows as a user meets
// them, on a demo ledger made for the purpose, and saves each as a PNG file.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>

#include "framework/db/DBConnect.h"
#include "framework/db/DBVersion.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/ServerMessages.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "ledger/DemoLedger.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/Database.h"
#include "platform/data/Profiles.h"
#include "platform/data/SqlResult.h"
#include "platform/resources/Resources.h"

namespace {

QString outDir;
QStringList saved;

// Shows the window, lets it paint, and saves its picture.
void snap(QWidget& window, const QString& name) {
    window.show();
    window.raise();
    window.activateWindow();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        throw Exception(QStringLiteral("Не удается сохранить снимок %1").arg(path));
    }
    saved << path;
}

void profile(const QString& name, const QString& driver, const QStringList& params) {
    TProfile p;
    p.Name = name;
    p.Driver = driver;
    p.Params = params;
    Profiles::Save(p);
}

void loginDialogs() {
    TrDBConnect connect;
    connect.Drivers = QStringLiteral("INTRBASE");
    TrPasswordDlg dialog(&connect);
    dialog.CBAlias->setCurrentIndex(dialog.CBAlias->findText(QStringLiteral("Демо")));
    dialog.EditPassword->setText(QStringLiteral("masterkey"));
    snap(dialog, QStringLiteral("login"));
    dialog.OpenPanel->show();
    dialog.OpenPanel->raise();
    dialog.Animate1->SetActive(true);
    snap(dialog, QStringLiteral("login-connecting"));
    dialog.Animate1->SetActive(false);
}

// Every report window is photographed as it opens, briefly and with its details.
void errorReports(Database& database) {
    int shot = 0;
    QStringList names;
    DialogSeam::SetModalResponder([&](QDialog& dialog) {
        auto* report = qobject_cast<TrFormErrorMes*>(&dialog);
        if (!report) {
            return int(mrCancel);
        }
        const QString name = names.value(shot++, QStringLiteral("error"));
        snap(*report, name);
        report->BitBtnAll->click();
        snap(*report, name + QStringLiteral("-details"));
        return int(mrOk);
    });
    TErrorHandler handler;
    handler.SetIniFile(DefaultMessageFilePath());
    Application::SetTitle(QStringLiteral("Синтетический учет - Демо"));

    names << QStringLiteral("error-database");
    try {
        database.Run(QStringLiteral("DELETE FROM DIVISION"));
    } catch (const std::exception& e) {
        handler.HandleAppException(nullptr, e);
    }
    names << QStringLiteral("error-version");
    handler.HandleAppException(
        nullptr,
        EAnyError(QStringLiteral("Ошибка проверки версии БД:"),
                  QStringLiteral("Требуется база данных версии 1.1.15 или выше."), QString()));
    names << QStringLiteral("error-program");
    handler.HandleAppException(nullptr, std::runtime_error("vector::_M_range_check: __n >= size"));
    DialogSeam::SetModalResponder({});
}

void propertiesWindow(Database& database) {
    TFormDBInfo form(nullptr, &database);
    snap(form, QStringLiteral("dbinfo"));
    database.Run(QStringLiteral("UPDATE R_VERSION SET COUNTER = 3"));
    form.RefreshVersion();
    snap(form, QStringLiteral("dbinfo-pending"));
}

}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "vesk-screenshots <папка для снимков>\n";
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("VESK_SYSTEM_ALIASES", home.filePath(QStringLiteral("none.ini")).toLocal8Bit());
    SetProgramDir(QStringLiteral(VESK_BIN_DIR));
    Application::SetTitle(QStringLiteral("Синтетический учет"));
    try {
        const ModuleHandle library =
            LoadResourceLibrary(QStringLiteral("DADUD.DLL"), MainInstance());
        const QString demo = home.filePath(QStringLiteral("demo.fdb"));
        DemoLedger::Create(demo);
        profile(QStringLiteral("Демо"), QStringLiteral("INTRBASE"),
                {QStringLiteral("SERVER NAME=") + demo, QStringLiteral("USER NAME=SYSDBA")});
        profile(QStringLiteral("Бухгалтерия"), QStringLiteral("INTRBASE"),
                {QStringLiteral("SERVER NAME=server.local:/srv/vesk/ledger.fdb"),
                 QStringLiteral("USER NAME=ivanova")});
        loginDialogs();
        Database database;
        database.SetAliasName(QStringLiteral("Демо"));
        database.Open(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        errorReports(database);
        propertiesWindow(database);
        database.Close();
        FreeResourceLibrary(library);
    } catch (const std::exception& e) {
        err << ExceptionMessage(e) << '\n';
        return 1;
    }
    QTextStream out(stdout);
    for (const QString& path : saved) {
        out << path << '\n';
    }
    return 0;
}
