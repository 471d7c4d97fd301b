#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

QTemporaryDir*& home() {
    static QTemporaryDir* dir = nullptr;
    return dir;
}

}  // namespace

QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString Utf8(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString SettingsHome() {
    return home()->path();
}

void Fail(const QString& what) {
    // Control characters shown as escapes, so that the report reads whole (a NUL ends it).
    QString shown;
    for (const QChar c : what) {
        if (c.unicode() < 0x20 && c != u'\n') {
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        } else {
            shown += c;
        }
    }
    std::fprintf(stderr, "==fuzz== broken rule: %s\n", shown.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

void CheckMessage(const QString& message, const QString& input) {
    Check(QStringView(message).isValidUtf16(),
          QStringLiteral("the message holds half a character: ") + message);
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    Check(message.contains(cyrillic), QStringLiteral("the message is not Russian: ") + message);
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    for (auto it = placeholder.globalMatch(message); it.hasNext();) {
        const QString found = it.next().captured();
        Check(input.contains(found),
              QStringLiteral("the message keeps a placeholder %1 of its own: %2")
                  .arg(found, message));
    }
}

}  // namespace fuzz

// Once per process, before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Set before anything reads them: the settings of this process live in a folder of its own
    // under TMPDIR (scripts/fuzz.sh puts that in memory), never in the user's.
    fuzz::home() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vesk-fuzz-XXXXXX"));
    if (!fuzz::home()->isValid()) {
        std::fprintf(stderr, "cannot create a settings folder in %s\n",
                     QDir::tempPath().toLocal8Bit().constData());
        std::exit(1);
    }
    const QByteArray path = QFile::encodeName(fuzz::home()->path());
    qputenv("XDG_CONFIG_HOME", path);
    qputenv("HOME", path);
    qputenv("VESK_SYSTEM_ALIASES", path + "/system-aliases.ini");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication app(*argc, *argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The folder goes when the process ends normally (libFuzzer exits when its time is up).
    std::atexit([] { delete fuzz::home(); });
    return 0;
}
