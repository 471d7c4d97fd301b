/*
 * Gives the program's folder: a non-empty override wins, otherwise Qt's application folder, or an
 * empty string while no QCoreApplication exists.
 */
#include "platform/core/ProgramDir.h"

#include <QCoreApplication>

namespace {
QString& overridden() {
    static QString dir;
    return dir;
}
}  // namespace

QString ProgramDir() {
    if (!overridden().isEmpty()) {
        return overridden();
    }
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void SetProgramDir(const QString& dir) {
    overridden() = dir;
}
