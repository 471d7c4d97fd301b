#include "app/Startup.h"

#include <QApplication>
#include <QThread>
#include <memory>
#include <mutex>

#include "app/Logo.h"
#include "app/Main.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "framework/ui/SignalShutdown.h"
#include "framework/ui/Utils.h"
#include "ledger/DM.h"
#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "windows/LedgerCards.h"

void InitMainUnit() {
    // A second pass would prefix the name again: X becomes SX, then SSX.
    static std::once_flag once;
    std::call_once(once, [] {
        FrameworkSettings::SetProgramKey("\\Vesk\\Zezodeza");
        FrameworkSettings::SetChangesFileName("S" + FrameworkSettings::ChangesFileName());
    });
}

namespace {

// Frees the resource library however the start-up ends.
struct LibraryGuard {
    ModuleHandle handle;
    ~LibraryGuard() { FreeResourceLibrary(handle); }
};

// Through the main window's error handler once it is installed; before that as a plain box.
void reportStartupError(const std::exception& error) {
    ErrorReporting::Report(error);
}

}  // namespace

void ShowSettingsNotices() {
    SettingsStore::setNoticeHandler([](const QString& text) {
        // Holds its own copy of the text, because the queued call runs after the handler has
        // returned.
        const auto show = [text] { Guarded([&] { AppMessageBox(text, MB_OK | MB_ICONWARNING); }); };
        if (QThread::currentThread()->loopLevel() == 0) {
            show();
        } else {
            QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
        }
    });
}

void EndOnSignal(bool force) {
    // Whatever is open on top goes first, as its Cancel would close it; a window the user
    // keeps open keeps the program running (a second signal no longer asks).
    if (!SignalShutdown::CloseModalWindows(!force)) {
        return;
    }
    if (MainForm) {
        MainForm->close();
    }
    // Every message loop ends, and one that a start-up step would begin next (the login after
    // a message) returns at once: the program goes straight to its end.
    QCoreApplication::exit(0);
}

int RunProgram(QApplication& app) {
    InitMainUnit();
    Application::SetTitle("Синтетический учет");
    Application::SetHelpFile("accounts.hlp");
    // A logout or a shutdown ends the program as closing its main window does.
    SignalShutdown::Install(EndOnSignal);
    const int signalsBefore = SignalShutdown::Received();

    // A damaged settings file is found and reported now, not by the first window that reads.
    ShowSettingsNotices();
    try {
        SettingsStore::forDefaultFile()->keyExists(FrameworkSettings::RegistryRoot());
    } catch (const std::exception& error) {
        reportStartupError(error);
    }

    ModuleHandle library = kNoModule;
    try {
        library = LoadResourceLibrary(LoadStr("SResLibName"), MainInstance());
    } catch (const std::exception& error) {
        reportStartupError(error);
        return 1;
    }
    if (library == kNoModule) {
        return 1;
    }
    LibraryGuard libraryGuard{library};

    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TDM1> dataModule;
    try {
        ShowLogo(true, QString());
        struct CreationCleanup {
            std::unique_ptr<TMainForm>& mainForm;
            std::unique_ptr<TDM1>& dataModule;
            ~CreationCleanup() {
                HideLogo();
                if (mainForm && dataModule && !dataModule->Vesk->Connected()) {
                    mainForm->close();
                }
            }
        } cleanup{mainForm, dataModule};
        RegisterLedgerCards();
        mainForm = std::make_unique<TMainForm>();
        dataModule = std::make_unique<TDM1>();
    } catch (const std::exception& error) {
        reportStartupError(error);
        return 1;
    }

    int exitCode = 0;
    if (SignalShutdown::Received() != signalsBefore) {
        // A session's end came while the program was starting: the start-up has ended. The
        // loop runs once to take the end it asked for, so that later loops run again.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        app.exec();
    } else if (!mainForm->IsClosed()) {
        mainForm->show();
        exitCode = app.exec();
    }
    // The data module goes before the main window, the library last.
    dataModule.reset();
    mainForm.reset();
    return exitCode;
}
