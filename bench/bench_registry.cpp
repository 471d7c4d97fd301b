// The per-user settings store under a large load:
//   bench_registry [keys] [writes]
// Imports a registry export file of `keys` keys (default 20,000, three values each, as grid
// layouts are kept), then makes `writes` single writes (default 1,000), each through a new
// TRegistry as the windows do, reads as many values back, and loads the file afresh as a
// program start does. Prints the times and the peak memory of the process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

#include "platform/core/Exceptions.h"
#include "platform/settings/Registry.h"

namespace {

QTextStream out(stdout);

const QString kRoot = QStringLiteral("\\Software\\Brovan\\Vesk\\Zezodeza\\Grids");

double Ms(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Resident memory now, from /proc.
long CurrentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 / 1024 : -1;
}

long PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QString keyName(int i) {
    return QStringLiteral("Форма%1").arg(i, 5, 10, QChar(u'0'));
}

// A registry export file as regedit writes it: UTF-16LE with a byte-order mark.
bool writeRegFile(const QString& fileName, int keys) {
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    for (int i = 0; i < keys; ++i) {
        text += QStringLiteral("[HKEY_CURRENT_USER%1\\%2]\r\n").arg(kRoot, keyName(i));
        text += QStringLiteral("\"Колонки\"=\"TRDATE;DEBET;CREDIT;AMOUNT;FACTOR;DOCID\"\r\n");
        text += QStringLiteral("\"Ширины\"=\"80;60;60;120;30;%1\"\r\n").arg(i % 200);
        text += QStringLiteral("\"Порядок\"=\"0;1;2;3;4;5\"\r\n\r\n");
    }
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    const int writes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    if (keys < 1 || writes < 1) {
        out << "Использование: bench_registry [разделов] [записей]\n";
        return 2;
    }
    QTemporaryDir dir;
    const QString regFile = dir.filePath(QStringLiteral("grids.reg"));
    const QString iniFile = dir.filePath(QStringLiteral("vesk/registry.ini"));
    if (!writeRegFile(regFile, keys)) {
        out << "Не удается записать " << regFile << "\n";
        return 1;
    }
    try {
        auto store = SettingsStore::forFile(iniFile);
        const double import = Ms([&] { store->importFile(regFile, QStringLiteral("\\Software")); });
        out << "keys " << keys << ", .reg " << QFileInfo(regFile).size() / 1024 << " KB, "
            << "registry.ini " << QFileInfo(iniFile).size() / 1024 << " KB\n";
        out << "import: " << QString::number(import, 'f', 1) << " ms\n";
        out.flush();

        // Spread over the whole store, so that a search that walks the keys pays its average.
        const double written = Ms([&] {
            for (int i = 0; i < writes; ++i) {
                TRegistry reg(store);
                if (!reg.OpenKey(kRoot + u'\\' + keyName(int(qint64(i) * 7919 % keys)), true)) {
                    throw ERegistryException(QStringLiteral("раздел не открылся"));
                }
                reg.WriteString(QStringLiteral("Ширины"), QStringLiteral("90;%1").arg(i));
            }
        });
        out << writes << " single writes: " << QString::number(written, 'f', 1) << " ms ("
            << QString::number(written / writes, 'f', 3) << " ms each)\n";
        out.flush();

        qint64 sink = 0;
        const double read = Ms([&] {
            for (int i = 0; i < writes; ++i) {
                TRegistry reg(store);
                if (reg.OpenKeyReadOnly(kRoot + u'\\' + keyName(int(qint64(i) * 104729 % keys)))) {
                    sink += reg.ReadString(QStringLiteral("Колонки")).size();
                }
            }
        });
        out << writes << " single reads: " << QString::number(read, 'f', 1) << " ms ("
            << QString::number(read / writes, 'f', 3) << " ms each)\n";

        // A new store object reads the file as the next program start does.
        SettingsStore fresh(iniFile);
        const long before = CurrentMb();
        const double load =
            Ms([&] { sink += fresh.valueNames(kRoot + u'\\' + keyName(keys - 1)).size(); });
        out << "load at start: " << QString::number(load, 'f', 1) << " ms, the store holds "
            << CurrentMb() - before << " MB\n";
        out << "peak memory: " << PeakMb() << " MB" << (sink < 0 ? "!" : "") << "\n";
    } catch (const Exception& e) {
        out << e.message() << "\n";
        return 1;
    }
    return 0;
}
