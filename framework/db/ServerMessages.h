#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The message file: an administrator-editable ini file that turns the database server's texts
// into messages for the user. A section applies to a server text that begins with the section's
// name (case ignored); within it, the first key one of whose ";"-separated parts occurs in the
// text gives the message, else the section's "<DEFAULT>". The last applicable section wins.
// "<LOGGING>" (an integer, not 0 = true) says whether such an error goes to the log. Values may
// cut a part out of the server text with "left<MESSAGE>right" and use names of the
// "<CONSTANTS>" section in angle brackets. Names, keys and values take the escapes of
// ExpandEscapes (\n, \r, \t, \\, \<code>).
class MessageFile {
public:
    MessageFile() = default;
    // Reads the file (UTF-8). A missing or unreadable file simply has no sections.
    explicit MessageFile(const QString& path);

    // The full path of the file read, or empty when there is none.
    const QString& fileName() const { return fileName_; }
    // Section names in file order, the constants section left out.
    QStringList sections() const;
    // Key names of the constants section.
    QStringList constants() const;
    // Key names of a section in file order (case ignored in the section name).
    QStringList keys(const QString& section) const;
    // The value of a key (names compared without case), or `fallback` when there is none.
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;

    // The user's message for a server text, empty when no section applies. `saveLog` is read
    // as the current "log it" decision and changed by the "<LOGGING>" of the section used.
    QString translate(const QString& serverText, bool* saveLog = nullptr) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section* find(const QString& name) const;
    QString expandTemplate(const QString& pattern, const QString& serverText, int& budget) const;
    bool logging(const Section& section, bool current) const;

    QString fileName_;
    QList<Section> sections_;
};

// The message file the program uses unless told otherwise: errors.ini beside the program.
QString DefaultMessageFilePath();

// Reads `iniFile` and translates one server text (the server's messages joined by " - ");
// empty when the file has no applicable section.
QString TranslateServerMessage(const QString& iniFile, const QString& serverText,
                               bool* saveLog = nullptr);
