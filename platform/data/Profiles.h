#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Connection profiles ("aliases"): a name, a driver ("INTRBASE" for Firebird, "STANDARD" for
// local tables) and an ordered list of parameters ("SERVER NAME", "USER NAME", ...). They live in
// INI files: the user's own ($XDG_CONFIG_HOME/vesk/aliases.ini) and a system-wide one
// (/etc/vesk/aliases.ini, or the file named by VESK_SYSTEM_ALIASES); a profile of the user's
// file hides the system profile of the same name. Passwords are never stored.
//
//   [Демо]
//   DRIVER=INTRBASE
//   SERVER NAME=/var/lib/vesk/demo.fdb
//   USER NAME=SYSDBA
struct TProfile {
    QString Name;
    QString Driver = QStringLiteral("INTRBASE");
    // "KEY=value" in the order they were given.
    QStringList Params;
    // True when the profile comes from the system-wide file.
    bool System = false;

    // The value of a parameter (keys compare without regard to case), empty when absent.
    QString Param(const QString& key) const;
    // Sets a parameter, keeping its place when it exists and appending it otherwise.
    void SetParam(const QString& key, const QString& value);
};

namespace Profiles {

// The user's profiles file and the system-wide one.
QString FileName();
QString SystemFileName();

// The profiles of a file's text (UTF-8) in file order; `fileName` names the file in the
// messages of a malformed text, which raises Exception.
QList<TProfile> Parse(const QByteArray& text, const QString& fileName, bool system);
// The file's text for these profiles, as Parse reads it back.
QByteArray Format(const QList<TProfile>& profiles);

// Every profile, the user's first (in file order), then the system profiles it does not hide.
QList<TProfile> List();
// The profile of that name (names compare without regard to case); raises Exception when there
// is none.
TProfile Find(const QString& name);
bool Exists(const QString& name);
// Writes the profile into the user's file, replacing one of the same name. Refuses a bad name,
// an unknown driver, a malformed parameter and any password parameter.
void Save(const TProfile& profile);
// Removes the profile from the user's file; raises Exception when the user's file has none of
// that name (a system profile cannot be removed here).
void Remove(const QString& name);

}  // namespace Profiles
