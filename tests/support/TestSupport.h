#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the per-user settings at a fresh folder for the lifetime of the object.
class ScopedSettingsHome {
public:
    ScopedSettingsHome();
    ~ScopedSettingsHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Folder holding the built program and its resource library.
QString BinDir();
// The project's source folder.
QString SourceDir();
