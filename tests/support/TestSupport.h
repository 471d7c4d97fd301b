#pragma once

#include <QByteArray>
#include <QMap>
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

// Writes a resource library (a Qt binary resource file) at `filePath` holding the given
// entries ("BITMAP/NAME" -> file contents), made with Qt's rcc. Fails the calling test
// through QTest when rcc fails; returns whether it succeeded.
bool MakeResourceLibrary(const QString& filePath, const QMap<QString, QByteArray>& entries);
