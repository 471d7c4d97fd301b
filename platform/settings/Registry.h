#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The per-user registry stand-in. Keys are named like registry paths below
// HKEY_CURRENT_USER ("\Software\Brovan\Vesk\Zezodeza\Grids"); names of keys and values
// compare ignoring case and keep the case they were created with; value names keep the
// order in which they were first written. Everything lives in one INI file per user
// (SettingsStore::defaultFileName()), readable by its owner only, held in memory by one store
// per process; every change is written through at once, atomically.
class SettingsStore;

// Mirrors the registry API the windows were written against: a current key that is opened
// (optionally created), read and written, and closed.
class TRegistry {
public:
    // Works on the store of the current user (SettingsStore::forDefaultFile()).
    TRegistry();
    explicit TRegistry(std::shared_ptr<SettingsStore> store);
    ~TRegistry();

    // A key that starts with "\" is absolute; any other is relative to the open key.
    // Returns false when the key is missing and canCreate is false.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool KeyExists(const QString& key) const;
    // Deletes the key with all its subkeys; false when it did not exist.
    bool DeleteKey(const QString& key);

    // The absolute path of the open key, empty when none is open.
    QString CurrentPath() const { return currentPath_; }

    bool ValueExists(const QString& name) const;
    // A missing value reads as an empty text.
    QString ReadString(const QString& name) const;
    // Raises ERegistryException when no key is open or the key was opened read-only.
    void WriteString(const QString& name, const QString& value);
    bool DeleteValue(const QString& name);
    // Value names of the open key, in stored order.
    QStringList GetValueNames() const;
    // Names of the direct subkeys of the open key, in stored order.
    QStringList GetKeyNames() const;

private:
    QString resolve(const QString& key) const;

    std::shared_ptr<SettingsStore> store_;
    QString currentPath_;
    bool readOnly_ = false;
};

// The file behind the registry stand-in.
class SettingsStore {
public:
    // $XDG_CONFIG_HOME/vesk/registry.ini (XDG_CONFIG_HOME defaults to ~/.config); read anew
    // on every call so that tests may point it elsewhere.
    static QString defaultFileName();
    // One store per file name, shared by every TRegistry of the process.
    static std::shared_ptr<SettingsStore> forFile(const QString& fileName);
    static std::shared_ptr<SettingsStore> forDefaultFile();

    // Receives what the user must be told about the settings file: a damaged file is kept
    // aside under another name and the store starts empty. Each notice comes once; those
    // raised before a handler is set wait for it.
    using NoticeHandler = std::function<void(const QString& text)>;
    static void setNoticeHandler(NoticeHandler handler);

    // A store object of its own on the file, as another program instance has; a change made
    // through one instance keeps what the others wrote.
    explicit SettingsStore(QString fileName);
    ~SettingsStore();
    const QString& fileName() const { return fileName_; }

    // Paths are absolute ("\A\B"), without a trailing backslash; "" or "\" is the root.
    bool keyExists(const QString& path);
    void createKey(const QString& path);
    bool deleteKey(const QString& path);
    bool valueExists(const QString& path, const QString& name);
    QString readString(const QString& path, const QString& name);
    void writeString(const QString& path, const QString& name, const QString& value);
    bool deleteValue(const QString& path, const QString& name);
    QStringList valueNames(const QString& path);
    QStringList keyNames(const QString& path);

    // Writes the key and its subtree as a registry export file (the "Windows Registry
    // Editor Version 5.00" text, UTF-16LE with a byte-order mark, key paths prefixed with
    // HKEY_CURRENT_USER), readable by its owner only. Raises ERegistryException when the key
    // is missing or the file cannot be written.
    void exportKey(const QString& path, const QString& regFileName);
    // Reads a registry export file and applies it: "Windows Registry Editor Version 5.00" in
    // UTF-16 with a byte-order mark or UTF-8, REGEDIT4 in Windows-1251 or UTF-8. Every key in
    // it must lie at or below allowedRoot; string values and key deletions ("[-...]",
    // "name"=-) are understood. A malformed file, a key outside allowedRoot or a value
    // kind other than a string raises ERegistryException with a Russian message naming the
    // line, and the store stays as it was.
    void importFile(const QString& regFileName, const QString& allowedRoot);
    // The same for the bytes of such a file; regFileName names it in the messages.
    void importData(const QByteArray& bytes, const QString& regFileName,
                    const QString& allowedRoot);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString fileName_;
};
