/*
 * Keeps process-wide settings in one static object behind plain getters and setters, and builds
 * the registry root once from its scrambled bytes. The setters take no lock, so they belong to
 * start-up, before other threads read.
 */
#include "framework/ui/FrameworkSettings.h"

#include <QByteArray>

namespace {

// "\Software\Brovan", each byte xor-ed with 0x5A + 7 * its position.
constexpr unsigned char kScrambledRoot[] = {0x06, 0x32, 0x07, 0x09, 0x02, 0x0A, 0xE5, 0xF9,
                                            0xF7, 0xC5, 0xE2, 0xD5, 0xC1, 0xC3, 0xDD, 0xAD};

// The key depends on the position, so a byte can't be moved or removed without spoiling the
// result.
QString unscramble() {
    QByteArray bytes;
    for (int i = 0; i < int(sizeof kScrambledRoot); ++i) {
        bytes.append(char(kScrambledRoot[i] ^ ((0x5A + i * 7) & 0xFF)));
    }
    return QString::fromUtf8(bytes);
}

struct Settings {
    QString programKey;
    QString changesFileName = QStringLiteral("changes.txt");
};
// Built on the first call, so it exists even for a caller that runs during static initialisation.
Settings& settings() {
    static Settings s;
    return s;
}

}  // namespace

namespace FrameworkSettings {

const QString& RegistryRoot() {
    static const QString root = unscramble();
    return root;
}

QString ProgramKey() {
    return settings().programKey;
}
void SetProgramKey(const QString& key) {
    settings().programKey = key;
}

QString ChangesFileName() {
    return settings().changesFileName;
}
void SetChangesFileName(const QString& fileName) {
    settings().changesFileName = fileName;
}

}  // namespace FrameworkSettings
