// The message file errors.ini (MessageFile) and the translation of a server error through it
// (MessageFile::translate, ExpandTemplate, the error handler's report of an EDBEngineError).
//
// The input is the file's text, then optionally a NUL byte and the server's error: one entry a
// line, "NATIVE SQLCODE ENGINE text" or just the text. Rules checked besides the sanitizers: the
// reader never fails; an expansion ends within its bound of replacements, so its text is at most
// that many times the longest text it can take in; the report of a database error always has a
// message and one line of details per entry with a text.

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "framework/db/ErrorHandler.h"
#include "framework/db/ServerMessages.h"
#include "fuzz/FuzzSupport.h"

namespace {

// MessageFile's bound of replacements per expansion, and one text to begin with.
constexpr qsizetype kTexts = 1000 + 1;

QList<TDBError> entriesOf(const QString& text) {
    static const QRegularExpression coded(QStringLiteral("^(-?\\d{1,9}) (-?\\d{1,9}) (\\d{1,5}) "));
    QList<TDBError> entries;
    for (const QString& line : text.split(u'\n')) {
        TDBError entry;
        entry.Message = line;
        if (const auto m = coded.match(line); m.hasMatch()) {
            entry.NativeError = m.captured(1).toInt();
            entry.SqlCode = m.captured(2).toInt();
            entry.ErrorCode = m.captured(3).toInt();
            entry.Category = entry.ErrorCode / 256;
            entry.SubCode = entry.ErrorCode % 256;
            entry.Message = line.mid(m.capturedLength());
        }
        entries.append(entry);
    }
    return entries;
}

void checkBound(const QString& result, qsizetype longest, const QString& what) {
    fuzz::Check(result.size() <= kTexts * longest,
                QStringLiteral("%1 grew to %2 characters from texts of at most %3")
                    .arg(what)
                    .arg(result.size())
                    .arg(longest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);
    const qsizetype nul = input.indexOf('\0');
    const QByteArray file = nul < 0 ? input : input.left(nul);
    const QString serverText = nul < 0 ? QString() : QString::fromUtf8(input.mid(nul + 1));
    const QList<TDBError> entries = entriesOf(serverText);
    // No text of the file or the server is longer than the input; the sections' texts below
    // add a section's name.
    const qsizetype longest = 2 * qsizetype(size) + 3;

    const MessageFile messages = MessageFile::FromBytes(file);
    fuzz::Check(messages.fileName().isEmpty(), QStringLiteral("a file name without a file"));
    QStringList texts = {serverText};
    for (const QString& section : messages.sections()) {
        // The section's own text, so that it applies.
        texts.append(section + QStringLiteral(": ") + serverText);
        for (const QString& key : messages.keys(section)) {
            const QString value = messages.value(section, key, QStringLiteral("(нет)"));
            checkBound(messages.ExpandTemplate(value, serverText), longest,
                       QStringLiteral("the value of ") + key);
        }
    }
    for (const QString& name : messages.constants()) {
        messages.value(QStringLiteral("<CONSTANTS>"), name);
    }
    const QStringList cyclic = messages.selfReferring();
    for (const QString& name : cyclic) {
        fuzz::Check(messages.constants().contains(name, Qt::CaseInsensitive),
                    QStringLiteral("a self-referring constant that is none: ") + name);
    }
    for (const QString& text : texts) {
        bool log = false;
        checkBound(messages.translate(text, &log), longest, QStringLiteral("a translation"));
        checkBound(messages.translate(text, entries, &log), longest,
                   QStringLiteral("a translation by codes"));
    }

    // The error handler reads the file itself, as the program does for every report.
    static TErrorHandler* const kept = new TErrorHandler;  // lives as long as the process
    TErrorHandler& handler = *kept;
    handler.ShowForm = false;
    const QString path = QDir(fuzz::SettingsHome()).filePath(QStringLiteral("errors.ini"));
    QFile out(path);
    fuzz::Check(out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    out.write(file) == file.size() && out.flush(),
                QStringLiteral("cannot write ") + path);
    out.close();
    handler.SetIniFile(path);
    handler.AnalyzeException(EDBEngineError(entries));
    fuzz::Check(!handler.Message.isEmpty(), QStringLiteral("a report without a message"));
    qsizetype withText = 0;
    for (const TDBError& entry : entries) {
        QString text = entry.Message;
        if (text.endsWith(u'\r') || text.endsWith(u'\n')) {
            text.chop(1);
        }
        withText += text.isEmpty() ? 0 : 1;
    }
    fuzz::Check(handler.Description.size() == withText,
                QStringLiteral("%1 lines of details for %2 entries")
                    .arg(handler.Description.size())
                    .arg(withText));
    return 0;
}
