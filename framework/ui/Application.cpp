/*
 * Keeps the program-wide title, help file name and hint in one shared record, and loads Qt's
 * Russian texts for its own widgets. Getters and setters reach the record through state(); setting
 * the hint also runs the handler, which can then read the new text back. Nothing here takes a
 * lock, so calls from several threads would have to be ordered by the callers.
 */
#include "framework/ui/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/core/ProgramDir.h"

namespace {
struct State {
    QString title;
    QString helpFile;
    QString hint;
    std::function<void()> hintHandler;
};
// The static is built on the first call, so code that runs before main() can already use it.
State& state() {
    static State s;
    return s;
}
}  // namespace

namespace Application {

QString Title() {
    return state().title;
}
void SetTitle(const QString& title) {
    state().title = title;
    if (QCoreApplication::instance()) {
        QCoreApplication::setApplicationName(title);
    }
}

QString HelpFile() {
    return state().helpFile;
}
void SetHelpFile(const QString& fileName) {
    state().helpFile = fileName;
}

QString Hint() {
    return state().hint;
}
void SetHint(const QString& hint) {
    state().hint = hint;
    if (state().hintHandler) {
        state().hintHandler();
    }
}
bool HasHintHandler() {
    return static_cast<bool>(state().hintHandler);
}
void SetHintHandler(std::function<void()> handler) {
    state().hintHandler = std::move(handler);
}

QString ProgramDir() {
    return ::ProgramDir();
}

QString InstallQtTranslations() {
    static bool installed = false;
    if (installed) {
        return {};
    }
    // The translator needs an application to belong to. Here and after a failed load installed
    // stays false, so a later call tries again.
    if (!QCoreApplication::instance()) {
        return QStringLiteral("Переводы Qt не загружены: приложение еще не создано.");
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    // qtbase_ru holds the texts of the widgets' dialogs and menus.
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        delete translator;
        const QString reason =
            QStringLiteral(
                "Переводы Qt не загружены: нет файла «%1» (пакет qt6-translations-l10n). "
                "Стандартные диалоги и меню будут на английском языке.")
                .arg(QDir(folder).filePath(QStringLiteral("qtbase_ru.qm")));
        qWarning("%s", qUtf8Printable(reason));
        return reason;
    }
    QCoreApplication::installTranslator(translator);
    installed = true;
    return {};
}

}  // namespace Application
