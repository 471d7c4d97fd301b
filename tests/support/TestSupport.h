#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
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

// One run of the administrators' tool of the build, vesk-admin: its exit code (-1 when it crashed
// or did not end within ten minutes) and what it wrote. `env` is added to the environment,
// `unset` taken out of it. `program` runs instead of the tool when given (a shell that starts it).
struct AdminRun {
    int code = -1;
    QString out;
    QString err;
};
AdminRun RunAdmin(const QStringList& args, const QMap<QString, QString>& env = {},
                  const QStringList& unset = {}, const QString& program = {});

// The environment of vesk-admin runs whose only connection profile, "Учет", names `ledger`: the
// settings of `home`, no profiles of the machine (a file in `folder` that is not there). Empty,
// with a warning, when the profile cannot be saved.
QMap<QString, QString> LedgerProfileEnvironment(const ScopedSettingsHome& home,
                                                const QString& folder, const QString& ledger);
