#include "tests/support/TestSupport.h"

ScopedSettingsHome::ScopedSettingsHome() : previous_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
}

ScopedSettingsHome::~ScopedSettingsHome() {
    qputenv("XDG_CONFIG_HOME", previous_);
}

QString BinDir() {
    return QString::fromUtf8(VESK_BIN_DIR);
}
QString SourceDir() {
    return QString::fromUtf8(VESK_SOURCE_DIR);
}
