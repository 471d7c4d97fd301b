#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/settings/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// Every key at and below path with its values, in stored order and stored case.
void dumpKey(SettingsStore& store, const QString& path, QString& out) {
    out += u'[' + path + QStringLiteral("]\n");
    for (const QString& name : store.valueNames(path)) {
        out += name + u'=' + store.readString(path, name) + u'\n';
    }
    const QString base = path == u"\\" ? QString() : path;
    for (const QString& child : store.keyNames(path)) {
        dumpKey(store, base + u'\\' + child, out);
    }
}

QString dump(SettingsStore& store, const QString& path = QStringLiteral("\\")) {
    QString out;
    dumpKey(store, path, out);
    return out;
}

template <typename Action>
QString registryError(Action&& action) {
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.message();
    }
    return QStringLiteral("<no ERegistryException>");
}

QByteArray readBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& fileName, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray utf16(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

}  // namespace

class TestRegistry : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedSettingsHome> home_;
    QString file_;

    std::shared_ptr<SettingsStore> store() { return SettingsStore::forFile(file_); }
    // A second object on the same file, as another program instance would have.
    std::shared_ptr<SettingsStore> fresh() { return std::make_shared<SettingsStore>(file_); }
    QString path(const QString& name) const { return home_->path() + u'/' + name; }

    // \Software\Brovan\App: x=1, y=2; \Software\Brovan\App\Old: v=1; \Software\Other: o=1.
    void fillImportBase() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\App"), true));
        reg.WriteString(QStringLiteral("x"), QStringLiteral("1"));
        reg.WriteString(QStringLiteral("y"), QStringLiteral("2"));
        QVERIFY(reg.OpenKey(QStringLiteral("Old"), true));
        reg.WriteString(QStringLiteral("v"), QStringLiteral("1"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Other"), true));
        reg.WriteString(QStringLiteral("o"), QStringLiteral("1"));
    }

private slots:
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        file_ = SettingsStore::defaultFileName();
    }
    void cleanup() { home_.reset(); }

    void defaultFileName_followsEnvironment() {
        QCOMPARE(file_, home_->path() + QStringLiteral("/vesk/registry.ini"));
        TRegistry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), true));
        reg.WriteString(QStringLiteral("n"), QStringLiteral("v"));
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software"), QStringLiteral("n")),
                 QStringLiteral("v"));

        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        const QByteArray userHome = qgetenv("HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/tmp/vesk-home");
        const QString fallback = SettingsStore::defaultFileName();
        qputenv("HOME", userHome);
        qputenv("XDG_CONFIG_HOME", xdg);
        QCOMPARE(fallback, QStringLiteral("/tmp/vesk-home/.config/vesk/registry.ini"));
    }

    void values_roundTrip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("cyrillic") << QStringLiteral("Ширина колонки")
                                  << QStringLiteral("Счёт 60.01 «Расчёты с поставщиками»");
        QTest::newRow("empty value") << QStringLiteral("Пусто") << QString();
        QTest::newRow("equals and backslashes")
            << QStringLiteral("a=b\\c") << QStringLiteral("x=1\\y\\\\z\\");
        QTest::newRow("line breaks and tab")
            << QStringLiteral("много\nстрок") << QStringLiteral("первая\nвторая\r\nтретья\tтаб");
        QTest::newRow("blanks at the ends")
            << QStringLiteral("  имя ") << QStringLiteral("  значение  ");
        QTest::newRow("only blanks") << QStringLiteral(" ") << QStringLiteral("   ");
        QTest::newRow("quotes") << QStringLiteral("\"кавычки\"")
                                << QStringLiteral("\"в кавычках\" и после \"");
        QTest::newRow("looks like a header")
            << QStringLiteral("[\\Software]") << QStringLiteral("[\\Software]");
        QTest::newRow("control characters")
            << QStringLiteral("ctl")
            << QStringLiteral("a") + QChar(1) + QStringLiteral("b") + QChar(0x7f) + QChar(0);
        QTest::newRow("default value") << QString() << QStringLiteral("по умолчанию");
        QTest::newRow("comment marks")
            << QStringLiteral("; не комментарий") << QStringLiteral("# и это");
    }
    void values_roundTrip() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan"), true));
        reg.WriteString(name, value);
        // A neighbour shows an escape that swallows or splits lines.
        reg.WriteString(QStringLiteral("after"), QStringLiteral("tail"));

        auto other = fresh();
        const QString key = QStringLiteral("\\Software\\Brovan");
        QCOMPARE(other->valueNames(key), QStringList({name, QStringLiteral("after")}));
        QVERIFY(other->valueExists(key, name));
        QCOMPARE(other->readString(key, name), value);
        QCOMPARE(other->readString(key, QStringLiteral("after")), QStringLiteral("tail"));
        QCOMPARE(reg.ReadString(name), value);
    }

    void iniFile_layout() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Vesk"), true));
        reg.WriteString(QStringLiteral("z"), QStringLiteral("1"));
        reg.WriteString(QStringLiteral("a"), QStringLiteral("2"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Пустой"), true));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Vesk\\Grids"), true));
        reg.WriteString(QStringLiteral("w"), QStringLiteral("3"));
        QCOMPARE(QString::fromUtf8(readBytes(file_)),
                 QStringLiteral("[\\Software]\n\n"
                                "[\\Software\\Brovan]\n\n"
                                "[\\Software\\Brovan\\Vesk]\nz=1\na=2\n\n"
                                "[\\Software\\Brovan\\Пустой]\n\n"
                                "[\\Software\\Brovan\\Vesk\\Grids]\nw=3\n\n"));
    }

    void handEditedFile_reads() {
        writeBytes(file_,
                   "\xEF\xBB\xBF[\\Software\\Sub\\Deep]\r\nd=4\r\n\r\n[\\Software]\r\n"
                   "b=\"  x \"\r\n[\\]\r\nroot=1\r\n");
        auto s = store();
        QCOMPARE(s->keyNames(QStringLiteral("\\")), QStringList({QStringLiteral("Software")}));
        QCOMPARE(s->keyNames(QStringLiteral("\\Software")), QStringList({QStringLiteral("Sub")}));
        QCOMPARE(s->readString(QStringLiteral("\\Software\\Sub\\Deep"), QStringLiteral("d")),
                 QStringLiteral("4"));
        QCOMPARE(s->readString(QStringLiteral("\\Software"), QStringLiteral("b")),
                 QStringLiteral("  x "));
        QCOMPARE(s->readString(QStringLiteral("\\"), QStringLiteral("root")), QStringLiteral("1"));
    }

    void valueNames_keepWriteOrder() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan"), true));
        for (const char* name : {"c", "a", "b"}) {
            reg.WriteString(QString::fromLatin1(name), QStringLiteral("1"));
        }
        reg.WriteString(QStringLiteral("a"), QStringLiteral("новое"));
        const QStringList order{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(reg.GetValueNames(), order);
        QCOMPARE(fresh()->valueNames(QStringLiteral("\\Software\\Brovan")), order);
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software\\Brovan"), QStringLiteral("a")),
                 QStringLiteral("новое"));

        QVERIFY(reg.DeleteValue(QStringLiteral("a")));
        QVERIFY(!reg.DeleteValue(QStringLiteral("a")));
        QVERIFY(!reg.ValueExists(QStringLiteral("a")));
        QCOMPARE(reg.ReadString(QStringLiteral("a")), QString());
        reg.WriteString(QStringLiteral("a"), QStringLiteral("2"));
        QCOMPARE(fresh()->valueNames(QStringLiteral("\\Software\\Brovan")),
                 QStringList({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    }

    void names_ignoreCase_data() {
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("other");
        QTest::newRow("latin") << QStringLiteral("FormList") << QStringLiteral("FORMLIST");
        QTest::newRow("cyrillic") << QStringLiteral("Ширина") << QStringLiteral("шИРИНА");
        QTest::newRow("cyrillic yo") << QStringLiteral("Ёлка") << QStringLiteral("ёЛКА");
    }
    void names_ignoreCase() {
        QFETCH(QString, created);
        QFETCH(QString, other);
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\") + created, true));
        reg.WriteString(created, QStringLiteral("1"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\SOFTWARE\\") + other, false));
        QVERIFY(reg.ValueExists(other));
        reg.WriteString(other, QStringLiteral("2"));
        QVERIFY(
            reg.OpenKey(QStringLiteral("\\software\\") + other + QStringLiteral("\\Sub"), true));

        auto s = fresh();
        QCOMPARE(s->keyNames(QStringLiteral("\\")), QStringList({QStringLiteral("Software")}));
        QCOMPARE(s->keyNames(QStringLiteral("\\Software")), QStringList({created}));
        QCOMPARE(s->keyNames(QStringLiteral("\\Software\\") + other), QStringList({"Sub"}));
        QCOMPARE(s->valueNames(QStringLiteral("\\Software\\") + other), QStringList({created}));
        QCOMPARE(s->readString(QStringLiteral("\\Software\\") + created, other),
                 QStringLiteral("2"));
    }

    void openKey_absoluteAndRelative() {
        TRegistry reg(store());
        QVERIFY(reg.CurrentPath().isEmpty());
        QVERIFY(!reg.OpenKey(QStringLiteral("\\Software\\Brovan"), false));
        QVERIFY(!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Brovan")));
        QVERIFY(reg.CurrentPath().isEmpty());
        QVERIFY(!QFileInfo::exists(file_));

        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan"), true));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan"));
        QVERIFY(reg.OpenKey(QStringLiteral("Vesk\\Grids"), true));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan\\Vesk\\Grids"));
        QVERIFY(!reg.OpenKey(QStringLiteral("Missing"), false));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan\\Vesk\\Grids"));
        QVERIFY(!reg.KeyExists(QStringLiteral("Missing")));
        QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\Brovan\\Vesk")));

        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), false));
        QVERIFY(reg.KeyExists(QStringLiteral("Brovan\\Vesk")));
        QCOMPARE(reg.GetKeyNames(), QStringList({QStringLiteral("Brovan")}));

        // Subkeys are listed in creation order, not sorted.
        for (const QString& name :
             {QStringLiteral("Яблоко"), QStringLiteral("Abc"), QStringLiteral("Мята")}) {
            QVERIFY(reg.OpenKey(QStringLiteral("\\Order\\") + name, true));
        }
        QVERIFY(reg.OpenKey(QStringLiteral("\\Order"), false));
        QCOMPARE(reg.GetKeyNames(), QStringList({QStringLiteral("Яблоко"), QStringLiteral("Abc"),
                                                 QStringLiteral("Мята")}));

        QVERIFY(reg.OpenKey(QStringLiteral("\\"), false));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\"));
        QCOMPARE(reg.GetKeyNames(), QStringList({QStringLiteral("Software"), "Order"}));
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Brovan"), false));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan"));

        // With no key open a relative name starts at the root.
        reg.CloseKey();
        QVERIFY(reg.CurrentPath().isEmpty());
        QVERIFY(reg.GetValueNames().isEmpty());
        QVERIFY(reg.GetKeyNames().isEmpty());
        QVERIFY(!reg.ValueExists(QStringLiteral("x")));
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Brovan\\Vesk"), false));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan\\Vesk"));

        // Keys without values are kept in the file too.
        QCOMPARE(fresh()->keyNames(QStringLiteral("\\Software\\Brovan\\Vesk")),
                 QStringList({QStringLiteral("Grids")}));
        QVERIFY(fresh()->keyExists(QStringLiteral("\\Order\\Мята")));
    }

    void deleteKey_removesSubtree() {
        TRegistry reg(store());
        for (const char* key : {"\\S\\App\\Grids\\Form1", "\\S\\App\\Grids\\Form2\\Cols",
                                "\\S\\App\\GridsOld", "\\S\\App\\Other"}) {
            QVERIFY(reg.OpenKey(QString::fromLatin1(key), true));
            reg.WriteString(QStringLiteral("v"), QString::fromLatin1(key));
        }
        QVERIFY(reg.OpenKey(QStringLiteral("\\S\\App"), false));
        reg.WriteString(QStringLiteral("own"), QStringLiteral("1"));

        QVERIFY(reg.DeleteKey(QStringLiteral("\\s\\app\\GRIDS")));
        QVERIFY(!reg.DeleteKey(QStringLiteral("\\S\\App\\Grids")));
        const QString expected = QStringLiteral(
            "[\\S]\n[\\S\\App]\nown=1\n"
            "[\\S\\App\\GridsOld]\nv=\\S\\App\\GridsOld\n"
            "[\\S\\App\\Other]\nv=\\S\\App\\Other\n");
        QCOMPARE(dump(*store(), QStringLiteral("\\S")), expected);
        QCOMPARE(dump(*fresh(), QStringLiteral("\\S")), expected);
        QVERIFY(!fresh()->keyExists(QStringLiteral("\\S\\App\\Grids\\Form2\\Cols")));

        // Nothing of the old subtree is left to reappear with the key.
        QVERIFY(reg.OpenKey(QStringLiteral("Grids"), true));
        QVERIFY(reg.GetValueNames().isEmpty());
        QVERIFY(reg.GetKeyNames().isEmpty());

        QVERIFY(registryError([&] {
                    reg.DeleteKey(QStringLiteral("\\"));
                }).contains(QStringLiteral("Корневой раздел")));
    }

    void writeString_refusedWithoutWritableKey() {
        TRegistry reg(store());
        QCOMPARE(registryError([&] { reg.WriteString(QStringLiteral("n"), QStringLiteral("v")); }),
                 QStringLiteral("Раздел реестра не открыт"));
        QVERIFY(!QFileInfo::exists(file_));

        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), true));
        reg.WriteString(QStringLiteral("n"), QStringLiteral("старое"));
        reg.CloseKey();
        QCOMPARE(registryError([&] { reg.WriteString(QStringLiteral("n"), QStringLiteral("v")); }),
                 QStringLiteral("Раздел реестра не открыт"));

        QVERIFY(reg.OpenKeyReadOnly(QStringLiteral("\\Software")));
        QCOMPARE(reg.ReadString(QStringLiteral("n")), QStringLiteral("старое"));
        QCOMPARE(registryError([&] { reg.WriteString(QStringLiteral("n"), QStringLiteral("v")); }),
                 QStringLiteral("Раздел реестра \\Software открыт только для чтения"));
        QVERIFY(registryError([&] {
                    reg.DeleteValue(QStringLiteral("n"));
                }).contains(QStringLiteral("только для чтения")));
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software"), QStringLiteral("n")),
                 QStringLiteral("старое"));
    }

    void missingFile_isEmptyStore() {
        auto s = store();
        QVERIFY(s->keyExists(QStringLiteral("\\")));
        QVERIFY(s->keyNames(QStringLiteral("\\")).isEmpty());
        QCOMPARE(s->readString(QStringLiteral("\\Software"), QStringLiteral("n")), QString());
        QVERIFY(!QFileInfo::exists(QFileInfo(file_).absolutePath()));

        s->writeString(QStringLiteral("\\Software"), QStringLiteral("n"), QStringLiteral("v"));
        QVERIFY(QFileInfo::exists(file_));
        QVERIFY(!QFileInfo::exists(file_ + QStringLiteral(".lock")));
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software"), QStringLiteral("n")),
                 QStringLiteral("v"));
    }

    void corruptFile_refusedAndKept_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::newRow("value before any key") << QByteArray("x=1\n[\\A]\n") << 1;
        QTest::newRow("unknown escape") << QByteArray("[\\A]\nx=\\q\n") << 2;
        QTest::newRow("unclosed quote") << QByteArray("[\\A]\n\nx=\"abc\n") << 3;
        QTest::newRow("line without a name") << QByteArray("[\\A]\nпросто текст\n") << 2;
        QTest::newRow("relative header") << QByteArray("[A]\n") << 1;
        QTest::newRow("unclosed header") << QByteArray("[\\A]\n[\\A\\B\n") << 2;
        QTest::newRow("not UTF-8") << QByteArray("[\\A]\nx=\xFF\xFE\n") << 0;
    }
    void corruptFile_refusedAndKept() {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        writeBytes(file_, content);
        TRegistry reg(store());
        const QString readError = registryError([&] { reg.OpenKey(QStringLiteral("\\A"), false); });
        QVERIFY2(readError.startsWith(QStringLiteral("Не удается прочитать файл настроек ") +
                                      QDir::toNativeSeparators(file_)),
                 qPrintable(readError));
        if (line > 0) {
            QVERIFY2(readError.contains(QStringLiteral("строке %1:").arg(line)),
                     qPrintable(readError));
        }
        const QString writeError = registryError([&] {
            store()->writeString(QStringLiteral("\\B"), QStringLiteral("n"), QStringLiteral("v"));
        });
        QCOMPARE(writeError, readError);
        QCOMPARE(readBytes(file_), content);
    }

    void export_format() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan"), true));
        reg.WriteString(QStringLiteral("a\"b"), QStringLiteral("x\"y\\z"));
        reg.WriteString(QString(), QStringLiteral("по умолчанию"));
        reg.WriteString(QStringLiteral("m"), QStringLiteral("1\n2"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Grids"), true));
        reg.WriteString(QStringLiteral("w"), QStringLiteral("10"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Empty"), true));
        // Created last, but exported right after its parent.
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Grids\\Form"), true));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Other"), true));

        const QString regFile = path(QStringLiteral("out.reg"));
        store()->exportKey(QStringLiteral("\\Software\\Brovan"), regFile);
        const QByteArray bytes = readBytes(regFile);
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        QStringDecoder decoder(QStringConverter::Utf16LE);
        const QString text = decoder(bytes.sliced(2));
        QVERIFY(!decoder.hasError());
        QCOMPARE(text, QStringLiteral("Windows Registry Editor Version 5.00\r\n"
                                      "\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\Brovan]\r\n"
                                      "\"a\\\"b\"=\"x\\\"y\\\\z\"\r\n"
                                      "@=\"по умолчанию\"\r\n"
                                      "\"m\"=hex(1):31,00,0a,00,32,00,00,00\r\n"
                                      "\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\Brovan\\Grids]\r\n"
                                      "\"w\"=\"10\"\r\n"
                                      "\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\Brovan\\Grids\\Form]\r\n"
                                      "\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\Brovan\\Empty]\r\n"
                                      "\r\n"));
    }

    void exportImport_roundTrip() {
        const QString root = QStringLiteral("\\Software\\Brovan\\Vesk");
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(root + QStringLiteral("\\Зезодеза\\Сетки\\Проводки"), true));
        for (const QString& name :
             {QStringLiteral("Ширина"), QStringLiteral("Колонки"), QStringLiteral("Бланк")}) {
            reg.WriteString(name, name + QStringLiteral(" «значение» ") + name);
        }
        reg.WriteString(QStringLiteral("Путь"), QStringLiteral("C:\\Учет\\\"база\"\\"));
        reg.WriteString(QString(), QStringLiteral("по умолчанию"));
        reg.WriteString(QStringLiteral("Пусто"), QString());
        // Long enough to be continued over several lines of the export.
        reg.WriteString(QStringLiteral("Строки"),
                        QStringLiteral("первая строка\r\nвторая строка\nтретья, самая длинная"));
        QVERIFY(reg.OpenKey(root + QStringLiteral("\\Пустой раздел"), true));
        QVERIFY(reg.OpenKey(root + QStringLiteral("\\Зезодеза\\Окна"), true));
        reg.WriteString(QStringLiteral("Главное"), QStringLiteral("0,0,800,600"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Чужое"), true));
        reg.WriteString(QStringLiteral("x"), QStringLiteral("1"));

        const QString regFile = path(QStringLiteral("vesk.reg"));
        store()->exportKey(root, regFile);

        const QString otherFile = path(QStringLiteral("other/registry.ini"));
        SettingsStore::forFile(otherFile)->importFile(regFile, root);
        const QString expected = dump(*store(), root);
        QVERIFY(expected.contains(QStringLiteral("Строки=первая строка\r\nвторая")));
        QCOMPARE(dump(*SettingsStore::forFile(otherFile), root), expected);
        SettingsStore reread(otherFile);
        QCOMPARE(dump(reread, root), expected);
        QCOMPARE(reread.keyNames(QStringLiteral("\\Software\\Brovan")),
                 QStringList({QStringLiteral("Vesk")}));
    }

    void export_errors() {
        auto s = store();
        s->createKey(QStringLiteral("\\Software"));
        QCOMPARE(registryError([&] {
                     s->exportKey(QStringLiteral("\\Software\\Нет"), path(QStringLiteral("a.reg")));
                 }),
                 QStringLiteral("Раздел \\Software\\Нет не найден"));
        const QString unwritable = path(QStringLiteral("no/such/folder/a.reg"));
        QVERIFY(registryError([&] { s->exportKey(QStringLiteral("\\Software"), unwritable); })
                    .startsWith(QStringLiteral("Не удается записать файл ") +
                                QDir::toNativeSeparators(unwritable)));
        const QString missing = path(QStringLiteral("missing.reg"));
        QVERIFY(registryError([&] { s->importFile(missing, QStringLiteral("\\Software")); })
                    .startsWith(QStringLiteral("Не удается прочитать файл ") +
                                QDir::toNativeSeparators(missing)));
    }

    void import_applies_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QString header = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
        const QString setValues = header + QStringLiteral(
                                               "[HKEY_CURRENT_USER\\Software\\Brovan\\App]\r\n"
                                               "\"x\"=\"новое\"\r\n\"z\"=\"3\"\r\n\r\n");
        const QString setExpected = QStringLiteral(
            "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=новое\ny=2\nz=3\n"
            "[\\Software\\Brovan\\App\\Old]\nv=1\n");
        QTest::newRow("UTF-16LE") << utf16(setValues, QStringConverter::Utf16LE) << setExpected;
        QTest::newRow("UTF-16BE") << utf16(setValues, QStringConverter::Utf16BE) << setExpected;
        QTest::newRow("UTF-8 without BOM") << setValues.toUtf8() << setExpected;
        QTest::newRow("UTF-8 BOM, HKCU, comments, default value")
            << ("\xEF\xBB\xBF" + header +
                QStringLiteral("; выгрузка\r\n\r\n[HKCU\\Software\\Brovan\\App\\New]\r\n"
                               "@=\"умолчание\"\r\n"))
                   .toUtf8()
            << QStringLiteral(
                   "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\ny=2\n"
                   "[\\Software\\Brovan\\App\\Old]\nv=1\n[\\Software\\Brovan\\App\\New]\n"
                   "=умолчание\n");
        QTest::newRow("REGEDIT4, deletions")
            << QByteArray(
                   "REGEDIT4\n\n[-HKEY_CURRENT_USER\\Software\\Brovan\\App\\Old]\n\n"
                   "[HKEY_CURRENT_USER\\Software\\Brovan\\App]\n\"y\"=-\n\"none\"=-\n")
            << QStringLiteral("[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\n");
        QTest::newRow("other case keeps the stored one")
            << (header + QStringLiteral("[hkey_current_user\\SOFTWARE\\brovan\\APP]\r\n"
                                        "\"X\"=\"9\"\r\n"))
                   .toUtf8()
            << QStringLiteral(
                   "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=9\ny=2\n"
                   "[\\Software\\Brovan\\App\\Old]\nv=1\n");
        QTest::newRow("hex(1) continued, blanks around =")
            << (header + QStringLiteral("[HKEY_CURRENT_USER\\Software\\Brovan\\App]\r\n"
                                        "\"m\" = hex(1):31,00,0a,00,\\\r\n  32,00,00,00\r\n"
                                        "\"q\" = \"a\\\\b\\\"c\"  \r\n"))
                   .toUtf8()
            << QStringLiteral(
                   "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\ny=2\nm=1\n2\n"
                   "q=a\\b\"c\n[\\Software\\Brovan\\App\\Old]\nv=1\n");
        QTest::newRow("allowed root replaced")
            << (header + QStringLiteral("[-HKEY_CURRENT_USER\\Software\\Brovan]\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Brovan\\Новый]\r\n"))
                   .toUtf8()
            << QStringLiteral("[\\Software\\Brovan]\n[\\Software\\Brovan\\Новый]\n");
    }
    void import_applies() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        fillImportBase();
        const QString regFile = path(QStringLiteral("in.reg"));
        writeBytes(regFile, content);
        store()->importFile(regFile, QStringLiteral("\\Software\\Brovan"));
        QCOMPARE(dump(*store(), QStringLiteral("\\Software\\Brovan")), expected);
        QCOMPARE(dump(*fresh(), QStringLiteral("\\Software\\Brovan")), expected);
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software\\Other"), QStringLiteral("o")),
                 QStringLiteral("1"));
    }

    void import_refused_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("line");
        // Lines 1-4 are a valid change, which must not be applied either.
        const QString good = QStringLiteral(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Brovan\\App]\n\"x\"=\"изменено\"\n");
        const QString outside = QStringLiteral("раздел вне настроек программы");
        const QString onlyStrings = QStringLiteral("поддерживаются только строковые значения");
        const QString badLine = QStringLiteral("неверная строка");
        QTest::newRow("key outside")
            << good + QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]")
            << outside + QStringLiteral(": HKEY_CURRENT_USER\\Software\\Other") << 5;
        QTest::newRow("name only starts like the root")
            << good + QStringLiteral("[HKEY_CURRENT_USER\\Software\\BrovanX\\App]") << outside << 5;
        QTest::newRow("parent of the root deleted")
            << good + QStringLiteral("\n[-HKCU\\Software]") << outside << 6;
        QTest::newRow("other hive")
            << good + QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Brovan]") << outside << 5;
        QTest::newRow("dword") << good + QStringLiteral("\"n\"=dword:00000001") << onlyStrings << 5;
        QTest::newRow("expandable string")
            << good + QStringLiteral("\"n\"=hex(2):25,00,00,00") << onlyStrings << 5;
        QTest::newRow("binary") << good + QStringLiteral("@=hex:01,02") << onlyStrings << 5;
        QTest::newRow("unclosed quote") << good + QStringLiteral("\"n\"=\"abc") << badLine << 5;
        QTest::newRow("value continued on the next line")
            << good + QStringLiteral("\"n\"=\"abc\ndef\"") << badLine << 5;
        QTest::newRow("unknown escape") << good + QStringLiteral("\"n\"=\"a\\qb\"") << badLine << 5;
        QTest::newRow("text after the value")
            << good + QStringLiteral("\"n\"=\"a\" \"b\"") << badLine << 5;
        QTest::newRow("unquoted name") << good + QStringLiteral("n=\"abc\"") << badLine << 5;
        QTest::newRow("bad hex(1)") << good + QStringLiteral("\"n\"=hex(1):4g,00") << badLine << 5;
        QTest::newRow("value of a deleted key")
            << good + QStringLiteral("[-HKCU\\Software\\Brovan\\App\\Old]\n\"v\"=\"2\"") << badLine
            << 6;
        QTest::newRow("value before any key")
            << QStringLiteral("Windows Registry Editor Version 5.00\n\n\"x\"=\"1\"\n") << badLine
            << 3;
        QTest::newRow("unclosed key")
            << good + QStringLiteral("[HKCU\\Software\\Brovan") << badLine << 5;
        QTest::newRow("empty key name")
            << good + QStringLiteral("[HKCU\\Software\\Brovan\\\\App]") << badLine << 5;
        QTest::newRow("plain text file") << QStringLiteral("ширина=10\n[HKCU\\Software\\Brovan]\n")
                                         << QStringLiteral("не является файлом реестра") << 0;
        QTest::newRow("empty file")
            << QString() << QStringLiteral("не является файлом реестра") << 0;
    }
    void import_refused() {
        QFETCH(QString, content);
        QFETCH(QString, reason);
        QFETCH(int, line);
        fillImportBase();
        const QString before = dump(*store());
        const QByteArray fileBefore = readBytes(file_);
        const QString regFile = path(QStringLiteral("in.reg"));
        writeBytes(regFile, content.toUtf8());

        const QString error = registryError(
            [&] { store()->importFile(regFile, QStringLiteral("\\Software\\Brovan")); });
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(regFile)), qPrintable(error));
        if (line > 0) {
            QVERIFY2(error.startsWith(QStringLiteral("Файл настроек ")), qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral(", строка %1: ").arg(line)), qPrintable(error));
        }
        QCOMPARE(dump(*store()), before);
        QCOMPARE(dump(*fresh()), before);
        QCOMPARE(readBytes(file_), fileBefore);
    }

    void twoInstances_keepEachOthersWrites() {
        const QString key = QStringLiteral("\\Software\\Brovan");
        TRegistry first(fresh());
        TRegistry second(fresh());
        QVERIFY(first.OpenKey(key, true));
        first.WriteString(QStringLiteral("start"), QStringLiteral("1"));
        QVERIFY(second.OpenKey(key, false));
        QCOMPARE(second.ReadString(QStringLiteral("start")), QStringLiteral("1"));

        QStringList expected{QStringLiteral("start")};
        for (int i = 0; i < 10; ++i) {
            first.WriteString(QStringLiteral("first%1").arg(i), QStringLiteral("1"));
            second.WriteString(QStringLiteral("second%1").arg(i), QStringLiteral("2"));
            expected << QStringLiteral("first%1").arg(i) << QStringLiteral("second%1").arg(i);
        }
        QCOMPARE(fresh()->valueNames(key), expected);
        QCOMPARE(first.GetValueNames(), expected);
        QCOMPARE(second.GetValueNames(), expected);

        // Two writes within one tick of the file clock leave size and time alike; the
        // later write must still keep the other instance's change.
        const QDateTime tick = QFileInfo(file_).lastModified();
        second.WriteString(QStringLiteral("start"), QStringLiteral("2"));
        {
            QFile file(file_);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(tick, QFileDevice::FileModificationTime));
        }
        first.WriteString(QStringLiteral("last"), QStringLiteral("3"));
        QCOMPARE(fresh()->readString(key, QStringLiteral("start")), QStringLiteral("2"));
        QCOMPARE(fresh()->readString(key, QStringLiteral("last")), QStringLiteral("3"));

        QVERIFY(first.OpenKey(QStringLiteral("Sub"), true));
        QVERIFY(second.DeleteKey(QStringLiteral("Sub")));
        QVERIFY(!first.KeyExists(key + QStringLiteral("\\Sub")));
        // A write from a view that still holds the deleted key must not bring it back.
        QVERIFY(second.OpenKey(QStringLiteral("Sub2"), true));
        QVERIFY(first.OpenKey(key, false));
        first.WriteString(QStringLiteral("after"), QStringLiteral("4"));
        QCOMPARE(fresh()->keyNames(key), QStringList({QStringLiteral("Sub2")}));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
