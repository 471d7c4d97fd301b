#pragma once

#include <QString>

// Framework-wide settings that every window of the family reads.
namespace FrameworkSettings {

// Base path of all per-user settings below HKEY_CURRENT_USER. It is kept scrambled in the
// program file so that the path does not stand out in it, and restored on first use.
const QString& RegistryRoot();

// The program's own path below RegistryRoot ("\Vesk\Zezodeza" for the ledger); set by the
// application before the main window is created.
QString ProgramKey();
void SetProgramKey(const QString& key);

// The news file opened from the Help menu; "changes.txt" unless the application changes it.
QString ChangesFileName();
void SetChangesFileName(const QString& fileName);

}  // namespace FrameworkSettings
