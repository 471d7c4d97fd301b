/*
 * Opens the help file in the desktop's viewer and finds the help context of a widget. The
 * ShowContext, ShowContents and ShowKeyword variants all end in Show, which gets the path from
 * HelpFilePath.
 */
#include "framework/ui/Help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Utils.h"

namespace HelpSystem {

QString HelpFilePath(const QString& helpFile) {
    const QString name = helpFile.isEmpty() ? Application::HelpFile() : helpFile;
    // An empty name is returned as it is; joined to the directory it would give the program's
    // folder, which exists, and Show would open that.
    if (name.isEmpty() || QFileInfo(name).isAbsolute()) {
        return name;
    }
    return QDir(Application::ProgramDir()).filePath(name);
}

bool Show(int command, int data, const QString& helpFile) {
    // Answered before the file lookup, so quitting brings no message about a missing file.
    if (command == HELP_QUIT) {
        return true;
    }
    const QString path = HelpFilePath(helpFile);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        const QString shown = helpFile.isEmpty() ? Application::HelpFile() : helpFile;
        AppMessageBox(QStringLiteral("Файл справки \"%1\" не найден.").arg(shown),
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    // The help viewer of this platform is whatever opens the file; it starts at its
    // beginning, whichever topic was asked for.
    Q_UNUSED(data);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int ContextOf(const QWidget* widget, int fallback) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant context = w->property("helpContext");
        // Zero counts as unset: a button with 0 inside a panel with 12 gives 12. The window's own
        // property is still read before the loop stops at it.
        if (context.isValid() && context.toInt() != 0) {
            return context.toInt();
        }
        if (w->isWindow()) {
            break;
        }
    }
    return fallback;
}

bool ShowContext(int context, const QString& helpFile) {
    return Show(HELP_CONTEXT, context, helpFile);
}
bool ShowContents(const QString& helpFile) {
    return Show(HELP_CONTENTS, 0, helpFile);
}
bool ShowKeyword(const QString& keyword, const QString& helpFile) {
    Q_UNUSED(keyword);
    return Show(HELP_KEY, 0, helpFile);
}

}  // namespace HelpSystem
