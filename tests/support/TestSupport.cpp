/*
 * Gives the tests private surroundings and runs the tools they need as child processes.
 * ScopedSettingsHome swaps XDG_CONFIG_HOME for a temporary folder while it lives, and RunAdmin
 * starts from the environment of the moment, so tool runs inherit that folder unless they are
 * given another. LedgerProfileEnvironment goes through RunAdmin to save a profile and hands back
 * the map that later runs must pass. Failures come back as values (false, code -1, an empty map),
 * so callers have to check them.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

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

bool MakeResourceLibrary(const QString& filePath, const QMap<QString, QByteArray>& entries) {
    QTemporaryDir work;
    QString qrc = "<RCC><qresource prefix=\"/\">\n";
    int index = 0;
    // Entries are stored under running names (entry0.bin, entry1.bin) with the key only as alias,
    // so a key with a slash such as BITMAP/NAME needs no subfolder.
    for (auto it = entries.begin(); it != entries.end(); ++it, ++index) {
        const QString fileName = QStringLiteral("entry%1.bin").arg(index);
        QFile file(work.filePath(fileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            qWarning("cannot write a resource fixture");
            return false;
        }
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(it.key(), fileName);
    }
    qrc += "</qresource></RCC>\n";
    QFile qrcFile(work.filePath("fixture.qrc"));
    if (!qrcFile.open(QIODevice::WriteOnly)) {
        return false;
    }
    qrcFile.write(qrc.toUtf8());
    qrcFile.close();
    QProcess rcc;
    rcc.setWorkingDirectory(work.path());
    rcc.start(QString::fromUtf8(VESK_RCC),
              {"--binary", "-o", QFileInfo(filePath).absoluteFilePath(), "fixture.qrc"});
    if (!rcc.waitForFinished(30000) || rcc.exitCode() != 0) {
        qWarning("rcc failed: %s", rcc.readAllStandardError().constData());
        return false;
    }
    return true;
}

AdminRun RunAdmin(const QStringList& args, const QMap<QString, QString>& env,
                  const QStringList& unset, const QString& program) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it) {
        e.insert(it.key(), it.value());
    }
    for (const QString& name : unset) {
        e.remove(name);
    }
    p.setProcessEnvironment(e);
    p.start(program.isEmpty() ? BinDir() + "/vesk-admin" : program, args);
    // The child sees the end of its input at once, so a question on standard input cannot keep it
    // waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
    }
    AdminRun r;
    // exitCode means nothing after a crash or the kill above, so -1 stands in for it.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QMap<QString, QString> LedgerProfileEnvironment(const ScopedSettingsHome& home,
                                                const QString& folder, const QString& ledger) {
    const QMap<QString, QString> env = {{"XDG_CONFIG_HOME", home.path()},
                                        {"VESK_SYSTEM_ALIASES", folder + "/none.ini"}};
    const AdminRun r = RunAdmin({"profile", "add", "Учет", "--database", ledger}, env);
    if (r.code != 0) {
        qWarning("profile not saved: %s", qPrintable(r.err));
        return {};
    }
    return env;
}
