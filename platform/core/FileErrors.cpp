/*
 * Turns a failed file operation into a short Russian reason and holds two steps that must not
 * leave harm behind: putting a written file in place and making private folders. The reason is
 * chosen from the error the file object still holds, so ask before another operation changes it.
 * Only an open error leads on to a look at the file system.
 */
#include "platform/core/FileErrors.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

// Why a file could not be opened, found out from the file system.
QString openReason(const QString& fileName) {
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    // Each test presumes the ones before it failed: with the folder present and the file existing,
    // a failed open is put down to access rights.
    if (!folder.isDir()) {
        return QStringLiteral("папка %1 не найдена").arg(folder.filePath());
    }
    if (file.exists()) {
        return QStringLiteral("нет прав доступа к файлу");
    }
    if (!folder.isWritable()) {
        return QStringLiteral("нет права записи в папку %1").arg(folder.filePath());
    }
    return QStringLiteral("файл не найден");
}

}  // namespace

bool MakePrivatePath(const QString& folder) {
    QStringList missing;
    // Climbs to the nearest existing ancestor, prepending so that parents are made first: with
    // only /a present, /a/b/c gives /a/b, then /a/b/c. Existing folders keep their mode.
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
         !QFileInfo(path).exists(); path = QFileInfo(path).absolutePath()) {
        missing.prepend(path);
        // The root is its own parent; without this stop the climb could loop forever.
        if (path == QFileInfo(path).absolutePath()) {
            break;
        }
    }
    for (const QString& path : missing) {
        // mkdir's mode passes through the umask, which may only take bits away.
        if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 &&
            !QFileInfo(path).isDir()) {
            return false;
        }
    }
    // False also when the path already exists as a plain file, where nothing was missing.
    return QFileInfo(folder).isDir();
}

bool CommitSaveFile(QSaveFile& file) {
    if (file.error() != QFileDevice::NoError || !file.flush()) {
        file.cancelWriting();
        // After cancelWriting this commit only discards the temporary file; the old target stays.
        file.commit();
        return false;
    }
    return file.commit();
}

QString FileErrorText(const QFileDevice& file) {
    // Tested first, since a folder exists and openReason would blame its access rights.
    if (QFileInfo(file.fileName()).isDir()) {
        return QStringLiteral("это папка, а не файл");
    }
    switch (file.error()) {
        case QFileDevice::OpenError:
            return openReason(file.fileName());
        case QFileDevice::ReadError:
            return QStringLiteral("ошибка чтения");
        case QFileDevice::WriteError:
            return QStringLiteral("ошибка записи (возможно, на диске нет места)");
        case QFileDevice::ResourceError:
            return QStringLiteral("не хватает ресурсов системы (например, места на диске)");
        case QFileDevice::PermissionsError:
            return QStringLiteral("не удается изменить права доступа к файлу");
        case QFileDevice::RenameError:
            return QStringLiteral("не удается заменить файл");
        case QFileDevice::RemoveError:
            return QStringLiteral("не удается удалить файл");
        case QFileDevice::AbortError:
            return QStringLiteral("операция прервана");
        case QFileDevice::TimeOutError:
            return QStringLiteral("истекло время ожидания");
        default:
            return QStringLiteral("ошибка ввода-вывода");
    }
}
