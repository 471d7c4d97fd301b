#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/data/DataErrors.h"

// The message file: an administrator-editable ini file that turns the database server's texts
// into messages for the user. A section applies to a server text that begins with the section's
// name (case ignored); within it, the first key one of whose ";"-separated parts occurs in the
// text gives the message, else the section's "<DEFAULT>". The last applicable section wins.
// "<LOGGING>" (an integer, not 0 = true) says whether such an error goes to the log. Values may
// cut a part out of the server text with "left<MESSAGE>right" and use names of the
// "<CONSTANTS>" section in angle brackets. Names, keys and values take the escapes of
// ExpandEscapes (\n, \r, \t, \\, \<code>). A key part or a section name written "<CODE n>",
// "<SQLCODE n>" or "<ENGINE n>" is no text but an error code: it matches an error one of whose
// entries carries that Firebird code (TDBError::NativeError), SQL code or engine code
// (category * 256 + sub-code; n may be written 0x2601). A constant whose value leads back to
// itself, directly or through others, is left as written.
class MessageFile {
public:
    MessageFile() = default;
    // Reads the file (UTF-8). A missing or unreadable file simply has no sections.
    explicit MessageFile(const QString& path);
    // The same from the file's bytes, with no file behind it (fileName() is empty).
    static MessageFile FromBytes(const QByteArray& bytes);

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
    // The same for a server error whose entries carry codes: code sections and code keys match
    // on any of `entries`.
    QString translate(const QString& serverText, const QList<TDBError>& entries,
                      bool* saveLog) const;
    // A value of the file expanded for that error text: escapes, "left<MESSAGE>right" cut out
    // of the text, constants replaced.
    QString ExpandTemplate(const QString& pattern, const QString& errorText) const;
    // The constants (upper case) whose values lead back to themselves.
    QStringList selfReferring() const;

private:
    // Names are found through indexes by their case-folded text, so that a large file costs time
    // in proportion to its size.
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
        QHash<QString, qsizetype> index;  // folded key -> entries
    };
    void parse(const QByteArray& bytes);
    void findSelfReferring();
    const Section* find(const QString& name) const;
    static const QString* entry(const Section& section, const QString& key);
    QString expand(const QString& pattern, const QString& errorText, int& budget) const;
    static bool applies(const QString& sectionName, const QString& text,
                        const QList<TDBError>& entries);
    static bool keyMatches(const QString& key, const QString& upperText,
                           const QList<TDBError>& entries);
    static bool logging(const Section& section, bool current);

    QString fileName_;
    QList<Section> sections_;
    QHash<QString, qsizetype> sectionIndex_;  // folded name -> sections_
    QSet<QString> cyclic_;                    // folded names of the self-referring constants
    QStringList cyclicNames_;                 // the same as selfReferring() gives them
};

// The message file the program uses unless told otherwise: errors.ini beside the program.
QString DefaultMessageFilePath();

// Reads `iniFile` and translates one server text (the server's messages joined by " - ");
// empty when the file has no applicable section.
QString TranslateServerMessage(const QString& iniFile, const QString& serverText,
                               bool* saveLog = nullptr);
