#pragma once

#include <QFileDevice>
#include <QString>

// The Russian reason of a failed file operation, for messages such as
// "Не удается записать файл %1: <reason>" (Qt's own texts are English).
QString FileErrorText(const QFileDevice& file);
