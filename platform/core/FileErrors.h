#pragma once

#include <QFileDevice>
#include <QString>

class QSaveFile;

// The Russian reason of a failed file operation, for messages such as
// "Не удается записать файл %1: <reason>" (Qt's own texts are English).
QString FileErrorText(const QFileDevice& file);

// Puts a written QSaveFile in place, or discards it and returns false. QSaveFile itself notices
// only the errors of write(); one that the last flush of its buffer meets (a full disk) would
// still put the partial file in place of the old one, so the buffer is flushed and checked
// first. On failure FileErrorText tells why.
bool CommitSaveFile(QSaveFile& file);

// Makes `folder` and whatever of its parents is missing, each new one for its owner alone
// (0700, whatever the umask). False when a folder cannot be made.
bool MakePrivatePath(const QString& folder);
