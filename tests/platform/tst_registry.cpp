/*
 * Tests a settings store that keeps a tree of keys and string values in one text file, and the
 * registry-like object that opens keys on it. QTest calls init before each test or data row, which
 * gives it a new settings home. Tests mostly write through store() or a TRegistry on it and read
 * back through fresh(), whose new object has only the file to go by, so a match shows that the
 * change reached the disk. Whole trees are compared as text made by dump, and errors as the
 * message caught by registryError.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
    // Values are printed raw, without the escapes of the settings file, so a line break inside a
    // value shows as a real one. The default value has an empty name and comes out as a line
    // beginning with the equals sign.
    out += u'[' + path + QStringLiteral("]\n");
    for (const QString& name : store.valueNames(path)) {
        out += name + u'=' + store.readString(path, name) + u'\n';
    }
    const QString base = path == u"\\" ? QString() : path;
    for (const QString& child : store.keyNames(path)) {
        // Goes depth first, so a subkey follows its parent at once. The settings file itself lists
        // keys in creation order, and so a dump and the file can show the same keys in different
        // orders.
        dumpKey(store, base + u'\\' + child, out);
    }
}

QString dump(SettingsStore& store, const QString& path = QStringLiteral("\\")) {
    QString out;
    dumpKey(store, path, out);
    return out;
}

// Catches only ERegistryException; an exception of an unrelated type passes through and fails the
// test. The text returned when nothing was thrown also serves as an expected value: keyLimits
// compares with it to show that a call succeeded.
template <typename Action>
QString registryError(Action&& action) {
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.message();
    }
    return QStringLiteral("<no ERegistryException>");
}

// A missing file and an empty one both give empty bytes; tests that need to tell them apart ask
// QFileInfo::exists.
QByteArray readBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& fileName, const QByteArray& bytes) {
    // Settings files are often written here before the store has made its folder, and QFile would
    // fail to open a file in a missing one.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write fails here rather than leaving a test to run on half of its input. Like
    // QVERIFY, QCOMPARE returns only from this helper, not from the test.
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray utf16(const QString& text, QStringConverter::Encoding encoding) {
    // WriteBom puts the byte-order mark in front of the text: FF FE for little-endian, FE FF for
    // big-endian. Without the flag the encoder writes none.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// What regedit writes REGEDIT4 files in on a Russian Windows.
QByteArray windows1251(const QString& text) {
    // Windows-1251 is not in QStringConverter's own list of encodings, so it is asked for by name.
    // Such names work only where Qt was built with ICU support.
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

// The rights of a file or folder, as ls shows them.
int mode(const QString& path) {
    struct stat info {};
    // The mask drops the file type and keeps the permission, set-user, set-group and sticky bits:
    // 0100600 for a regular file becomes 0600. A failed stat gives -1, which equals no mode a test
    // expects.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Hidden and system entries are listed too, so that a lock or temporary file left behind shows up
// in the comparisons. Sorting by name gives a fixed order to compare with.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Makes writing a file beyond the given size fail, as a full disk would, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // SIGXFSZ ends the process by default. With the signal ignored, a write past the limit
        // fails with EFBIG instead, which is the error the store has to report.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back up before the old signal handling returns, so no write can meet the low
    // limit while the signal is deadly again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit previous_{};
    sighandler_t oldHandler_ = nullptr;
};

// %1 is the settings file, %2 the damage found and %3 the name the damaged file is kept under, in
// the order damagedFile_keptAside fills them in.
const QString kDamagedNotice = QStringLiteral(
    "Файл настроек %1 поврежден (%2). Он сохранен под именем %3, программа начинает с настроек "
    "по умолчанию.");

}  // namespace

// The tests share only home_ and file_, and both are set anew by init. Tests that change the
// environment or the process limits have to undo it themselves or rely on the scoped helpers.
class TestRegistry : public QObject {
    Q_OBJECT

private:
    // Held by pointer because the object has to be made and destroyed around each test, while
    // QTest uses one TestRegistry object for the whole run.
    std::unique_ptr<ScopedSettingsHome> home_;
    QString file_;

    // Goes through forFile, while fresh() constructs a store directly. Comparing the two sets what
    // the writer sees against what the file holds.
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
        // No leading backslash, so the name is relative to the key just opened and Old lands below
        // App. The next path has one and starts again from the root.
        QVERIFY(reg.OpenKey(QStringLiteral("Old"), true));
        reg.WriteString(QStringLiteral("v"), QStringLiteral("1"));
        // Lies beside the root that the import tests allow, so it shows whether an import reached
        // outside.
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Other"), true));
        reg.WriteString(QStringLiteral("o"), QStringLiteral("1"));
    }

    // Imports content over fillImportBase() and returns the error; the store and its file must
    // stay as they were.
    QString refusedImport(const QByteArray& content) {
        // The base tree is built before the snapshots are taken; taken earlier, they would differ
        // from the final state even after a correct refusal.
        fillImportBase();
        const QString before = dump(*store());
        const QByteArray fileBefore = readBytes(file_);
        const QString regFile = path(QStringLiteral("in.reg"));
        writeBytes(regFile, content);
        const QString error = registryError(
            [&] { store()->importFile(regFile, QStringLiteral("\\Software\\Brovan")); });
        // Three views have to agree: the store in use, a new store reading the file, and the raw
        // bytes. The first finds a change left in memory, the second a change that was saved, the
        // third a file rewritten in another form with the same meaning.
        if (dump(*store()) != before || dump(*fresh()) != before ||
            readBytes(file_) != fileBefore) {
            // QCOMPARE cannot be used in a function that returns a value, so a change is reported
            // by a prefix that makes the caller's comparison with the expected message fail.
            return QStringLiteral("<the store changed> ") + error;
        }
        return error;
    }

private slots:
    void init() {
        home_ = std::make_unique<ScopedSettingsHome>();
        // Has to come after home_ is made: the default name is worked out from the environment,
        // and defaultFileName_followsEnvironment checks that it lies inside this home.
        file_ = SettingsStore::defaultFileName();
    }
    void cleanup() {
        // Notices nobody took must not reach the next test.
        SettingsStore::setNoticeHandler([](const QString&) {});
        // An empty handler takes the place of the do-nothing one. It also drops any handler a test
        // installed, such as the one in damagedFile_keptAside that refers to a local list of a
        // function that has ended.
        SettingsStore::setNoticeHandler({});
        home_.reset();
    }

    void defaultFileName_followsEnvironment() {
        QCOMPARE(file_, home_->path() + QStringLiteral("/vesk/registry.ini"));
        // Built without a store, so it works on the default file. The fresh store on file_ below
        // finds its value, which ties the two together.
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
        // Both variables are put back before the comparison. A failing QCOMPARE returns at once
        // and would leave later tests with /tmp/vesk-home as their home.
        qputenv("HOME", userHome);
        qputenv("XDG_CONFIG_HOME", xdg);
        QCOMPARE(fallback, QStringLiteral("/tmp/vesk-home/.config/vesk/registry.ini"));
    }

    void values_roundTrip_data() {
        // Names get the same awkward characters as values, because both stand on one line of the
        // file and either could be mistaken for its syntax.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("cyrillic") << QStringLiteral("Ширина колонки")
                                  << QStringLiteral("Счёт 60.01 «Расчёты с поставщиками»");
        // An empty value is still a value. Reading it gives the same text as reading a missing
        // one, so the test also asks valueExists.
        QTest::newRow("empty value") << QStringLiteral("Пусто") << QString();
        // A reader that split the line at the first bare equals sign would cut this name in two,
        // and the backslash that ends the value must not swallow what comes after it.
        QTest::newRow("equals and backslashes")
            << QStringLiteral("a=b\\c") << QStringLiteral("x=1\\y\\\\z\\");
        // The value mixes a lone line feed with a carriage return and line feed. Both have to come
        // back as they were, so line ends inside values must not be unified.
        QTest::newRow("line breaks and tab")
            << QStringLiteral("много\nстрок") << QStringLiteral("первая\nвторая\r\nтретья\tтаб");
        QTest::newRow("blanks at the ends")
            << QStringLiteral("  имя ") << QStringLiteral("  значение  ");
        QTest::newRow("only blanks") << QStringLiteral(" ") << QStringLiteral("   ");
        QTest::newRow("quotes") << QStringLiteral("\"кавычки\"")
                                << QStringLiteral("\"в кавычках\" и после \"");
        QTest::newRow("looks like a header")
            << QStringLiteral("[\\Software]") << QStringLiteral("[\\Software]");
        // The zero character comes last on purpose: code that treats the text as a zero-terminated
        // string would lose it. QString keeps its own length and compares it.
        QTest::newRow("control characters")
            << QStringLiteral("ctl")
            << QStringLiteral("a") + QChar(1) + QStringLiteral("b") + QChar(0x7f) + QChar(0);
        // An empty name stands for the default value of a key, which an export writes as @.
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
        // Exactly two names in this order: a name with a line break or an equals sign would
        // otherwise show up as an extra or a shortened entry.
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
        // Sections stand in the order the keys were created, not as a tree: Grids was made after
        // «Пустой» and so comes after it, although its parent is Vesk. Opening a deep key also
        // made its parents, each with a section of its own, and values stay in write order, z
        // before a.
        QCOMPARE(QString::fromUtf8(readBytes(file_)),
                 QStringLiteral("[\\Software]\n\n"
                                "[\\Software\\Brovan]\n\n"
                                "[\\Software\\Brovan\\Vesk]\nz=1\na=2\n\n"
                                "[\\Software\\Brovan\\Пустой]\n\n"
                                "[\\Software\\Brovan\\Vesk\\Grids]\nw=3\n\n"));
    }

    void handEditedFile_reads() {
        // Holds what an editor may leave behind: a UTF-8 mark, CRLF line ends, a subkey before its
        // parent and no section at all for \Software\Sub. The header with a lone backslash is the
        // root.
        writeBytes(file_,
                   "\xEF\xBB\xBF[\\Software\\Sub\\Deep]\r\nd=4\r\n\r\n[\\Software]\r\n"
                   "b=\"  x \"\r\n[\\]\r\nroot=1\r\n");
        auto s = store();
        QCOMPARE(s->keyNames(QStringLiteral("\\")), QStringList({QStringLiteral("Software")}));
        // Sub has no header of its own; it exists because the path of Deep runs through it.
        QCOMPARE(s->keyNames(QStringLiteral("\\Software")), QStringList({QStringLiteral("Sub")}));
        QCOMPARE(s->readString(QStringLiteral("\\Software\\Sub\\Deep"), QStringLiteral("d")),
                 QStringLiteral("4"));
        // Quotes in the file keep the blanks at the ends of a value and are not part of it.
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
        // Writing to an existing name replaces the value in place, so the order stays c, a, b.
        reg.WriteString(QStringLiteral("a"), QStringLiteral("новое"));
        const QStringList order{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(reg.GetValueNames(), order);
        QCOMPARE(fresh()->valueNames(QStringLiteral("\\Software\\Brovan")), order);
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software\\Brovan"), QStringLiteral("a")),
                 QStringLiteral("новое"));

        QVERIFY(reg.DeleteValue(QStringLiteral("a")));
        // Deleting a missing value returns false and does not throw.
        QVERIFY(!reg.DeleteValue(QStringLiteral("a")));
        QVERIFY(!reg.ValueExists(QStringLiteral("a")));
        QCOMPARE(reg.ReadString(QStringLiteral("a")), QString());
        // A deleted value has lost its place: written again, it goes to the end, which gives c, b,
        // a.
        reg.WriteString(QStringLiteral("a"), QStringLiteral("2"));
        QCOMPARE(fresh()->valueNames(QStringLiteral("\\Software\\Brovan")),
                 QStringList({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    }

    void names_ignoreCase_data() {
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("other");
        QTest::newRow("latin") << QStringLiteral("FormList") << QStringLiteral("FORMLIST");
        QTest::newRow("cyrillic") << QStringLiteral("Ширина") << QStringLiteral("шИРИНА");
        // Ё and ё lie outside the main run of the Cyrillic alphabet: they are U+0401 and U+0451,
        // 0x50 apart, while А and а are 0x20 apart. Folding case by a fixed offset would pass the
        // row above and fail this one.
        QTest::newRow("cyrillic yo") << QStringLiteral("Ёлка") << QStringLiteral("ёЛКА");
    }
    void names_ignoreCase() {
        QFETCH(QString, created);
        QFETCH(QString, other);
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\") + created, true));
        reg.WriteString(created, QStringLiteral("1"));
        // Opened without permission to create, so it succeeds only if the differently spelled path
        // finds the existing key.
        QVERIFY(reg.OpenKey(QStringLiteral("\\SOFTWARE\\") + other, false));
        QVERIFY(reg.ValueExists(other));
        reg.WriteString(other, QStringLiteral("2"));
        // Creating a subkey through a third spelling must use the existing parents; otherwise a
        // second Software would appear in the lists below.
        QVERIFY(
            reg.OpenKey(QStringLiteral("\\software\\") + other + QStringLiteral("\\Sub"), true));

        auto s = fresh();
        QCOMPARE(s->keyNames(QStringLiteral("\\")), QStringList({QStringLiteral("Software")}));
        // The spelling from the first creation is the one kept, for keys and values alike,
        // whatever case later calls use.
        QCOMPARE(s->keyNames(QStringLiteral("\\Software")), QStringList({created}));
        QCOMPARE(s->keyNames(QStringLiteral("\\Software\\") + other), QStringList({"Sub"}));
        QCOMPARE(s->valueNames(QStringLiteral("\\Software\\") + other), QStringList({created}));
        QCOMPARE(s->readString(QStringLiteral("\\Software\\") + created, other),
                 QStringLiteral("2"));
    }

    void openKey_absoluteAndRelative() {
        TRegistry reg(store());
        QVERIFY(reg.CurrentPath().isEmpty());
        // A failed open neither creates the key nor the settings file, and it leaves no key open.
        QVERIFY(!reg.OpenKey(QStringLiteral("\\Software\\Brovan"), false));
        QVERIFY(!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Brovan")));
        QVERIFY(reg.CurrentPath().isEmpty());
        QVERIFY(!QFileInfo::exists(file_));

        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan"), true));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan"));
        QVERIFY(reg.OpenKey(QStringLiteral("Vesk\\Grids"), true));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan\\Vesk\\Grids"));
        QVERIFY(!reg.OpenKey(QStringLiteral("Missing"), false));
        // The failed open of Missing keeps the key that was open before, so later relative names
        // still start from Grids.
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan\\Vesk\\Grids"));
        QVERIFY(!reg.KeyExists(QStringLiteral("Missing")));
        QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\Brovan\\Vesk")));

        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), false));
        // KeyExists takes a relative name from the open key, as OpenKey does: with \Software open
        // this asks for \Software\Brovan\Vesk.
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
        // With the root open, a relative name is joined by one backslash, not two, as CurrentPath
        // shows.
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Brovan"), false));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software\\Brovan"));

        // With no key open a relative name starts at the root.
        reg.CloseKey();
        QVERIFY(reg.CurrentPath().isEmpty());
        // Reading with no key open gives empty answers and does not throw. Writing in that state
        // is an error, which writeString_refusedWithoutWritableKey checks.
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
        // GridsOld begins with the same letters as the key to be deleted. Matching paths by their
        // beginning alone, without the backslash that ends a name, would delete it too.
        for (const char* key : {"\\S\\App\\Grids\\Form1", "\\S\\App\\Grids\\Form2\\Cols",
                                "\\S\\App\\GridsOld", "\\S\\App\\Other"}) {
            QVERIFY(reg.OpenKey(QString::fromLatin1(key), true));
            // Each key stores its own path as its value, so the dump shows at once if a value
            // ended up under the wrong key.
            reg.WriteString(QStringLiteral("v"), QString::fromLatin1(key));
        }
        QVERIFY(reg.OpenKey(QStringLiteral("\\S\\App"), false));
        reg.WriteString(QStringLiteral("own"), QStringLiteral("1"));

        QVERIFY(reg.DeleteKey(QStringLiteral("\\s\\app\\GRIDS")));
        // The second delete returns false: the key is gone, whichever case it is asked for in.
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

        // The root always exists, so deleting it is an error, unlike deleting a missing key, which
        // just returns false.
        QVERIFY(registryError([&] {
                    reg.DeleteKey(QStringLiteral("\\"));
                }).contains(QStringLiteral("Корневой раздел")));
    }

    void writeString_refusedWithoutWritableKey() {
        TRegistry reg(store());
        QCOMPARE(registryError([&] { reg.WriteString(QStringLiteral("n"), QStringLiteral("v")); }),
                 QStringLiteral("Раздел реестра не открыт"));
        // The refusal comes before anything is saved, so no settings file appears.
        QVERIFY(!QFileInfo::exists(file_));

        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), true));
        reg.WriteString(QStringLiteral("n"), QStringLiteral("старое"));
        reg.CloseKey();
        QCOMPARE(registryError([&] { reg.WriteString(QStringLiteral("n"), QStringLiteral("v")); }),
                 QStringLiteral("Раздел реестра не открыт"));

        // A read-only key can be read as usual, but both WriteString and DeleteValue are refused
        // on it.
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
        // An empty store still has its root key, so it can always be opened and listed.
        QVERIFY(s->keyExists(QStringLiteral("\\")));
        QVERIFY(s->keyNames(QStringLiteral("\\")).isEmpty());
        QCOMPARE(s->readString(QStringLiteral("\\Software"), QStringLiteral("n")), QString());
        // Reading creates nothing on disk, not even the folder; the first write below makes both
        // folder and file.
        QVERIFY(!QFileInfo::exists(QFileInfo(file_).absolutePath()));

        // The store creates the key while writing, with no separate call to open it first.
        // TRegistry instead needs an open key.
        s->writeString(QStringLiteral("\\Software"), QStringLiteral("n"), QStringLiteral("v"));
        QVERIFY(QFileInfo::exists(file_));
        QVERIFY(!QFileInfo::exists(file_ + QStringLiteral(".lock")));
        QCOMPARE(fresh()->readString(QStringLiteral("\\Software"), QStringLiteral("n")),
                 QStringLiteral("v"));
    }

    void damagedFile_keptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("damage");
        QTest::newRow("value before any key")
            << QByteArray("x=1\n[\\A]\n") << QStringLiteral("ошибка в строке 1: x=1");
        QTest::newRow("unknown escape")
            << QByteArray("[\\A]\nx=\\q\n") << QStringLiteral("ошибка в строке 2: x=\\q");
        QTest::newRow("unclosed quote")
            << QByteArray("[\\A]\n\nx=\"abc\n") << QStringLiteral("ошибка в строке 3: x=\"abc");
        QTest::newRow("line without a name") << QByteArray("[\\A]\nпросто текст\n")
                                             << QStringLiteral("ошибка в строке 2: просто текст");
        QTest::newRow("relative header")
            << QByteArray("[A]\n") << QStringLiteral("ошибка в строке 1: [A]");
        QTest::newRow("unclosed header")
            << QByteArray("[\\A]\n[\\A\\B\n") << QStringLiteral("ошибка в строке 2: [\\A\\B");
        // Has no line number, because the bytes do not decode as text in the first place.
        QTest::newRow("not UTF-8")
            << QByteArray("[\\A]\nx=\xFF\xFE\n") << QStringLiteral("текст не в кодировке UTF-8");
    }
    void damagedFile_keptAside() {
        QFETCH(QByteArray, content);
        QFETCH(QString, damage);
        const QString folder = QFileInfo(file_).absolutePath();
        writeBytes(file_, content);
        TRegistry reg(store());
        // The damage is found on this first access. Some rows have a well-formed \A before the bad
        // line, yet the key is not there: the store starts empty and does not keep the part it
        // could read.
        QVERIFY(!reg.OpenKey(QStringLiteral("\\A"), false));
        QVERIFY(reg.OpenKey(QStringLiteral("\\"), false));
        QVERIFY(reg.GetKeyNames().isEmpty());
        QVERIFY(!QFileInfo::exists(file_));
        const QStringList kept = filesIn(folder);
        QCOMPARE(kept.size(), 1);
        // The kept name is the old one plus the date in eight digits and the time in six, so it
        // sorts by age.
        QVERIFY2(QRegularExpression(QStringLiteral("^registry\\.ini\\.bad-\\d{8}-\\d{6}$"))
                     .match(kept[0])
                     .hasMatch(),
                 qPrintable(kept[0]));
        const QString keptFile = folder + u'/' + kept[0];
        QCOMPARE(readBytes(keptFile), content);
        // writeBytes made the file with the default rights, so 0600 shows that the store narrows
        // them when it sets the file aside.
        QCOMPARE(mode(keptFile), 0600);

        // Told once, also when the program listens only after the damage was found.
        QStringList told;
        // The notice has been waiting since the damage was found, and installing the handler
        // delivers it at once: the list is filled by the time the next line compares it.
        SettingsStore::setNoticeHandler([&](const QString& text) { told << text; });
        QCOMPARE(told, QStringList({kDamagedNotice.arg(QDir::toNativeSeparators(file_), damage,
                                                       QDir::toNativeSeparators(keptFile))}));
        QVERIFY(reg.OpenKey(QStringLiteral("\\B"), true));
        reg.WriteString(QStringLiteral("n"), QStringLiteral("v"));
        QCOMPARE(fresh()->readString(QStringLiteral("\\B"), QStringLiteral("n")),
                 QStringLiteral("v"));
        // The store has a good file again after the write, so no second notice comes.
        QCOMPARE(told.size(), 1);

        // Damaged again, and found by a write: kept beside the first one, whose name may be
        // taken within the same second.
        QVERIFY(QFile::remove(file_));
        writeBytes(file_, content);
        // The call that creates \C finds the damage, sets the file aside and still succeeds. The
        // new file then holds only \C, as the comparison of its bytes shows.
        QVERIFY(reg.OpenKey(QStringLiteral("\\C"), true));
        QCOMPARE(told.size(), 2);
        QCOMPARE(readBytes(file_), QByteArray("[\\C]\n\n"));
        const QStringList keptBoth = filesIn(folder).filter(QStringLiteral(".bad-"));
        QCOMPARE(keptBoth.size(), 2);
        // Sorting by name puts the file kept first in front, under the name it already had: the
        // second one did not replace or rename it.
        QCOMPARE(keptBoth[0], kept[0]);
        for (const QString& name : keptBoth) {
            QCOMPARE(readBytes(folder + u'/' + name), content);
        }
    }

    void failedWrite_changesNothing() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), true));
        reg.WriteString(QStringLiteral("a"), QStringLiteral("1"));
        const QByteArray before = readBytes(file_);
        const QString full = QStringLiteral(
                                 "Не удается записать файл настроек %1: превышен "
                                 "допустимый размер файла")
                                 .arg(QDir::toNativeSeparators(file_));
        // Two names of 150 letters, each under the limit of 255 for a key name, so only the file
        // size can cause the refusal. A Cyrillic letter takes two bytes in UTF-8: 150 * 2 + 1 +
        // 150 * 2 = 601 bytes, more than the 512 allowed.
        const QString longName = QString(150, u'к') + u'\\' + QString(150, u'к');
        QString valueError, keyError;
        {
            // Room for the lock file, not for the new settings. Nothing may be printed
            // meanwhile: the test's output may be a file too.
            FileSizeLimit limit(512);
            // 1000 letters of two bytes each make 2000 bytes, again well past 512.
            valueError =
                registryError([&] { reg.WriteString(QStringLiteral("b"), QString(1000, u'ж')); });
            keyError = registryError([&] { reg.OpenKey(longName, true); });
        }
        QCOMPARE(valueError, full);
        QCOMPARE(keyError, full);
        // Not even room for the lock file: the reason is the disk's, not a matter of rights.
        {
            FileSizeLimit limit(0);
            valueError = registryError([&] { reg.WriteString(QStringLiteral("b"), "2"); });
        }
        QCOMPARE(valueError, full);
        // The failed creation did not move to the new key, and the checks that follow show that
        // neither it nor the value stayed in memory. A change that cannot be saved has to be
        // undone there too, or the next write would save it.
        QCOMPARE(reg.CurrentPath(), QStringLiteral("\\Software"));
        QVERIFY(!reg.ValueExists(QStringLiteral("b")));
        QVERIFY(!reg.KeyExists(longName));
        QCOMPARE(reg.GetValueNames(), QStringList({QStringLiteral("a")}));
        QCOMPARE(readBytes(file_), before);
        // Lock and temporary files of the failed writes are gone as well.
        QCOMPARE(filesIn(QFileInfo(file_).absolutePath()), QStringList({"registry.ini"}));
        // With the limit lifted the same object goes on working, and the saved list is a, c: the
        // refused b does not come along.
        reg.WriteString(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(fresh()->valueNames(QStringLiteral("\\Software")),
                 QStringList({QStringLiteral("a"), QStringLiteral("c")}));

        // A file stands where the settings folder should be.
        writeBytes(path(QStringLiteral("blocker")), "x");
        const QString blocked = path(QStringLiteral("blocker/vesk/registry.ini"));
        TRegistry other(SettingsStore::forFile(blocked));
        // The missing folder is blocker/vesk, but the message names blocker, the part of the path
        // that is really in the way.
        QCOMPARE(registryError([&] { other.OpenKey(QStringLiteral("\\Software"), true); }),
                 QStringLiteral("Не удается создать папку настроек %1: в пути на месте папки стоит "
                                "файл")
                     .arg(QDir::toNativeSeparators(path(QStringLiteral("blocker")))));
        QVERIFY(!other.KeyExists(QStringLiteral("\\Software")));
    }

    void files_forOwnerOnly_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("created") << false;
        QTest::newRow("already there, readable by everyone") << true;
    }
    void files_forOwnerOnly() {
        QFETCH(bool, existing);
        // Folders above the settings folder are missing too, as on a new account.
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("a/b")).toLocal8Bit());
        // The name has to be asked for again after the environment changed; file_ still points to
        // the usual place.
        const QString file = SettingsStore::defaultFileName();
        const QString folder = QFileInfo(file).absolutePath();
        const QString regFile = path(QStringLiteral("vesk.reg"));
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            writeBytes(file, "[\\Software]\nold=1\n");
            writeBytes(regFile, "старое");
            // Rights are set explicitly, since those of a newly made file or folder depend on the
            // umask of whoever runs the test.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            for (const QString& name : {file, regFile}) {
                QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0644), 0);
            }
        }
        TRegistry reg(SettingsStore::forFile(file));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), true));
        reg.WriteString(QStringLiteral("n"), QStringLiteral("v"));
        SettingsStore::forFile(file)->exportKey(QStringLiteral("\\Software"), regFile);

        // Both files end up readable by the owner alone, even in the row where they were there
        // before with 0644.
        QCOMPARE(mode(file), 0600);
        QCOMPARE(mode(regFile), 0600);
        // Only folders it makes are its own to restrict.
        QCOMPARE(mode(folder), existing ? 0755 : 0700);
        // The store made a, a/b and the settings folder in one go, and all of them have to be
        // closed to others, not just the innermost.
        if (!existing) {
            QCOMPARE(mode(path(QStringLiteral("a"))), 0700);
            QCOMPARE(mode(path(QStringLiteral("a/b"))), 0700);
        }
        // Neither the temporary file nor the lock stays behind.
        QCOMPARE(filesIn(folder), QStringList({"registry.ini"}));
        QCOMPARE(SettingsStore(file).readString(QStringLiteral("\\Software"), QStringLiteral("n")),
                 QStringLiteral("v"));
    }

    void write_replacesWholeFile() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software"), true));
        reg.WriteString(QStringLiteral("a"), QStringLiteral("1"));
        const QByteArray before = readBytes(file_);
        // A reader that opened the file before the write still reads it whole.
        QFile reader(file_);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        // The open reader keeps hold of the old file on disk, so it sees the old bytes only if the
        // store puts a new file in its place. Writing into the same file would change what it
        // reads.
        reg.WriteString(QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(reader.readAll(), before);
        QCOMPARE(readBytes(file_), QByteArray("[\\Software]\na=1\nb=2\n\n"));
    }

    void manyValuesAndKeys_keepOrder() {
        const QString key = QStringLiteral("\\Software\\Много");
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(key, true));
        QStringList order;
        for (int i = 0; i < 30; ++i) {
            order << QStringLiteral("Значение%1").arg(i);
            reg.WriteString(order.back(), QString::number(i));
        }
        // Rewritten in another case: the value keeps its place and its stored name.
        reg.WriteString(QStringLiteral("ЗНАЧЕНИЕ5"), QStringLiteral("пять"));
        // Takes out the first value, two neighbours in the middle and the last, the places where
        // keeping track of positions goes wrong most easily. The local list is changed in step to
        // serve as the expected order.
        for (int i : {0, 7, 8, 29}) {
            QVERIFY(reg.DeleteValue(QStringLiteral("значение%1").arg(i)));
            order.removeOne(QStringLiteral("Значение%1").arg(i));
        }
        // Made again after its deletion, so it goes to the end: 30 - 4 + 1 = 27 names remain.
        reg.WriteString(QStringLiteral("Значение7"), QStringLiteral("снова"));
        order << QStringLiteral("Значение7");
        QCOMPARE(reg.GetValueNames(), order);
        for (const QString& name : order) {
            // Finds each remaining value in upper case, which shows that lookup by name still
            // works after the deletions moved the positions.
            QVERIFY2(reg.ValueExists(name.toUpper()), qPrintable(name));
        }
        QVERIFY(!reg.ValueExists(QStringLiteral("Значение8")));
        QCOMPARE(reg.ReadString(QStringLiteral("значение5")), QStringLiteral("пять"));
        QCOMPARE(reg.ReadString(QStringLiteral("Значение9")), QStringLiteral("9"));

        // Most subkeys deleted, some made again: the rest keep their creation order.
        for (int i = 0; i < 40; ++i) {
            QVERIFY(reg.OpenKey(key + QStringLiteral("\\K%1").arg(i), true));
        }
        // Deletes K0 to K29 under lower-case names, leaving K30 to K39.
        for (int i = 0; i < 30; ++i) {
            QVERIFY(reg.DeleteKey(key + QStringLiteral("\\k%1").arg(i)));
        }
        QVERIFY(reg.OpenKey(key + QStringLiteral("\\Новый\\Глубже"), true));
        // K5 was deleted above, so this makes a new key, which goes behind «Новый» and not back to
        // its old place.
        QVERIFY(reg.OpenKey(key + QStringLiteral("\\K5"), true));
        QStringList keys;
        for (int i = 30; i < 40; ++i) {
            keys << QStringLiteral("K%1").arg(i);
        }
        keys << QStringLiteral("Новый") << QStringLiteral("K5");
        QCOMPARE(store()->keyNames(key), keys);
        QVERIFY(!store()->keyExists(key + QStringLiteral("\\K6")));
        QVERIFY(store()->keyExists(key + QStringLiteral("\\новый\\глубже")));
        QCOMPARE(fresh()->keyNames(key), keys);
        QCOMPARE(fresh()->valueNames(key), order);
        // The store that went through all the changes and one that only read the result must hold
        // the same tree.
        QCOMPARE(dump(*fresh()), dump(*store()));
    }

    void export_format() {
        TRegistry reg(store());
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan"), true));
        reg.WriteString(QStringLiteral("a\"b"), QStringLiteral("x\"y\\z"));
        reg.WriteString(QString(), QStringLiteral("по умолчанию"));
        // A line break does not fit into a quoted string of the format, so the value is exported
        // as hex(1), the UTF-16LE bytes with a closing zero: 1 is 31,00, the line feed 0a,00, 2 is
        // 32,00 and the end 00,00.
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
        // Skips the two bytes of the mark just checked. The text is decoded when it is assigned to
        // the QString, so hasError has an answer only after this line.
        const QString text = decoder(bytes.sliced(2));
        QVERIFY(!decoder.hasError());
        // Quotes and backslashes are escaped by a backslash, the default value is named @, and the
        // store's root becomes HKEY_CURRENT_USER. \Software\Other is outside the exported key and
        // is left out.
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
        // Ends in a backslash, which stands right before the closing quote in the export. Unless
        // it is doubled there, it would escape that quote.
        reg.WriteString(QStringLiteral("Путь"), QStringLiteral("C:\\Учет\\\"база\"\\"));
        reg.WriteString(QString(), QStringLiteral("по умолчанию"));
        reg.WriteString(QStringLiteral("Пусто"), QString());
        // Long enough to be continued over several lines of the export.
        reg.WriteString(QStringLiteral("Строки"),
                        QStringLiteral("первая строка\r\nвторая строка\nтретья, самая длинная"));
        QVERIFY(reg.OpenKey(root + QStringLiteral("\\Пустой раздел"), true));
        QVERIFY(reg.OpenKey(root + QStringLiteral("\\Зезодеза\\Окна"), true));
        reg.WriteString(QStringLiteral("Главное"), QStringLiteral("0,0,800,600"));
        // Lies beside the exported key, so it must not turn up in the other file.
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Brovan\\Чужое"), true));
        reg.WriteString(QStringLiteral("x"), QStringLiteral("1"));

        const QString regFile = path(QStringLiteral("vesk.reg"));
        store()->exportKey(root, regFile);

        const QString otherFile = path(QStringLiteral("other/registry.ini"));
        // The second settings file starts out missing along with its folder, so everything found
        // there later came from the import.
        SettingsStore::forFile(otherFile)->importFile(regFile, root);
        const QString expected = dump(*store(), root);
        // Checks the expected text itself: if the store had lost the line break on the way in,
        // both dumps would lack it and still be equal.
        QVERIFY(expected.contains(QStringLiteral("Строки=первая строка\r\nвторая")));
        QCOMPARE(dump(*SettingsStore::forFile(otherFile), root), expected);
        SettingsStore reread(otherFile);
        QCOMPARE(dump(reread, root), expected);
        // Only Vesk is listed: the import made the missing parents, and the key next to it was not
        // exported.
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
        // An export does not make the folders of its target, whereas the settings file gets its
        // own folder made.
        const QString unwritable = path(QStringLiteral("no/such/folder/a.reg"));
        QVERIFY(registryError([&] { s->exportKey(QStringLiteral("\\Software"), unwritable); })
                    .startsWith(QStringLiteral("Не удается записать файл ") +
                                QDir::toNativeSeparators(unwritable)));
        const QString missing = path(QStringLiteral("missing.reg"));
        // Only the beginning is compared, up to the file's name; the rest of the message is left
        // open.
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
        // The same text in three encodings must give the same tree: x replaced in its place, z
        // added at the end, y and Old untouched.
        QTest::newRow("UTF-16LE") << utf16(setValues, QStringConverter::Utf16LE) << setExpected;
        QTest::newRow("UTF-16BE") << utf16(setValues, QStringConverter::Utf16BE) << setExpected;
        QTest::newRow("UTF-8 without BOM") << setValues.toUtf8() << setExpected;
        // HKCU is accepted as the short form of HKEY_CURRENT_USER. New comes after Old because
        // subkeys keep their creation order.
        QTest::newRow("UTF-8 BOM, HKCU, comments, default value")
            << ("\xEF\xBB\xBF" + header +
                QStringLiteral("; выгрузка\r\n\r\n[HKCU\\Software\\Brovan\\App\\New]\r\n"
                               "@=\"умолчание\"\r\n"))
                   .toUtf8()
            << QStringLiteral(
                   "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\ny=2\n"
                   "[\\Software\\Brovan\\App\\Old]\nv=1\n[\\Software\\Brovan\\App\\New]\n"
                   "=умолчание\n");
        const QString regedit4 = QStringLiteral(
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brovan\\App\\Окна]\r\n"
            "\"Главное\"=\"Счёт 60 «Поставщики»\"\r\n");
        const QString regedit4Expected = QStringLiteral(
            "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\ny=2\n"
            "[\\Software\\Brovan\\App\\Old]\nv=1\n[\\Software\\Brovan\\App\\Окна]\n"
            "Главное=Счёт 60 «Поставщики»\n");
        // In a REGEDIT4 file the bytes of hex(1) are text in the one-byte encoding, not UTF-16: 31
        // is 1, 0a a line feed, e0 the Cyrillic а, and 00 ends the string.
        QTest::newRow("REGEDIT4 in Windows-1251")
            << windows1251(regedit4 + QStringLiteral("\"m\"=hex(1):31,0a,e0,00\r\n"))
            << regedit4Expected + QStringLiteral("m=1\nа\n");
        QTest::newRow("REGEDIT4 in UTF-8") << regedit4.toUtf8() << regedit4Expected;
        // A minus before the key deletes the key, a minus as the value deletes that value.
        // Deleting «none», which does not exist, is no error.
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
        // A backslash at the end of the line continues the bytes on the next one, whose leading
        // blanks are skipped. Joined, 31,00,0a,00,32,00,00,00 is 1, a line feed, 2 and the closing
        // zero.
        QTest::newRow("hex(1) continued, blanks around =")
            << (header + QStringLiteral("[HKEY_CURRENT_USER\\Software\\Brovan\\App]\r\n"
                                        "\"m\" = hex(1):31,00,0a,00,\\\r\n  32,00,00,00\r\n"
                                        "\"q\" = \"a\\\\b\\\"c\"  \r\n"))
                   .toUtf8()
            << QStringLiteral(
                   "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\ny=2\nm=1\n2\n"
                   "q=a\\b\"c\n[\\Software\\Brovan\\App\\Old]\nv=1\n");
        // The bytes of a string are its text: a leading U+FEFF is a character there, no
        // byte-order mark (an export writes such a value so).
        QTest::newRow("hex(1) beginning with FF FE")
            << (header + QStringLiteral("[HKEY_CURRENT_USER\\Software\\Brovan\\App]\r\n"
                                        "\"b\"=hex(1):ff,fe,41,00,00,00\r\n"))
                   .toUtf8()
            << QStringLiteral(
                   "[\\Software\\Brovan]\n[\\Software\\Brovan\\App]\nx=1\ny=2\nb=\uFEFFA\n"
                   "[\\Software\\Brovan\\App\\Old]\nv=1\n");
        // Deleting the allowed root itself is permitted, though its parent may not be touched. The
        // entries apply in file order, so the key that follows the deletion brings the root back
        // with «Новый» as its only content.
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
        // The key beside the allowed root must survive every row, including the one that deletes
        // the whole root.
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
        // BrovanX begins with the letters of the allowed root but is another key, so comparing the
        // start of the text without a separator is not enough.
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
        // The registry's own limits; a file beyond them would take memory as the square of its
        // length, since every key keeps its whole path.
        QString deep = QStringLiteral("[HKCU\\Software\\Brovan\\App");
        // Software, Brovan and App are levels 1 to 3; the loop adds 510 more, for levels 4 to 513,
        // one beyond the limit.
        for (int level = 4; level <= 513; ++level) {
            deep += QStringLiteral("\\k");
        }
        QTest::newRow("key 513 levels deep")
            << good + deep + u']' << QStringLiteral("раздел вложен глубже 512 уровней") << 5;
        QTest::newRow("key name of 256 characters")
            << good + QStringLiteral("[HKCU\\Software\\Brovan\\") + QString(256, u'к') + u']'
            << QStringLiteral("имя раздела длиннее 255 знаков") << 5;
    }
    void import_refused() {
        QFETCH(QString, content);
        QFETCH(QString, reason);
        QFETCH(int, line);
        const QString error = refusedImport(content.toUtf8());
        const QString where = QStringLiteral("Файл настроек %1, строка %2: ")
                                  .arg(QDir::toNativeSeparators(path(QStringLiteral("in.reg"))))
                                  .arg(line);
        // Compares the beginning only, because some messages go on after the reason, as the first
        // row shows with the name of the key.
        QVERIFY2(error.startsWith(where + reason), qPrintable(error));
    }

    // Keys as deep and names as long as the registry allows: through the store, the settings
    // file and an import.
    void keyLimits() {
        // Software is level 1 and the name of 255 letters level 2; the loop adds levels 3 to 512.
        // The path thus reaches both limits at once without passing either.
        QString deepest = QStringLiteral("\\Software\\") + QString(255, u'к');
        for (int level = 3; level <= 512; ++level) {
            deepest += QStringLiteral("\\k");
        }
        QCOMPARE(registryError([&] {
                     store()->writeString(deepest, QStringLiteral("v"), QStringLiteral("1"));
                 }),
                 QStringLiteral("<no ERegistryException>"));
        QCOMPARE(fresh()->readString(deepest, QStringLiteral("v")), QStringLiteral("1"));
        const QString regFile = path(QStringLiteral("limits.reg"));
        // The path already begins with a backslash, so it follows HKCU directly to form the
        // header.
        writeBytes(regFile, (QStringLiteral("Windows Registry Editor Version 5.00\n\n[HKCU") +
                             deepest + QStringLiteral("]\n\"w\"=\"2\"\n"))
                                .toUtf8());
        QCOMPARE(registryError([&] { store()->importFile(regFile, QStringLiteral("\\Software")); }),
                 QStringLiteral("<no ERegistryException>"));
        QCOMPARE(fresh()->readString(deepest, QStringLiteral("w")), QStringLiteral("2"));

        // One level more makes 513, and the message quotes the whole refused path.
        QCOMPARE(registryError([&] { store()->createKey(deepest + QStringLiteral("\\k")); }),
                 QStringLiteral("Раздел реестра вложен глубже 512 уровней: ") + deepest +
                     QStringLiteral("\\k"));
        // One letter more than the 255 that worked above.
        const QString longName = QStringLiteral("\\Software\\") + QString(256, u'к');
        QCOMPARE(registryError([&] { store()->createKey(longName); }),
                 QStringLiteral("Недопустимое имя раздела реестра: ") + longName);
        // The refused 513th level must not stay in the store as an empty subkey.
        QVERIFY(store()->keyNames(deepest).isEmpty());
    }

    void import_refusedFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");  // %1: the file
        const QString header5 = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
        const QString key = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Brovan\\Окна]\r\n");
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral("Файл %1 не является файлом реестра: он пуст");
        QTest::newRow("plain text")
            << QStringLiteral("ширина=10\n[HKCU\\Software\\Brovan]\n").toUtf8()
            << QStringLiteral(
                   "Файл %1 не является файлом реестра: первая строка должна быть "
                   "«Windows Registry Editor Version 5.00» или «REGEDIT4»");
        QTest::newRow("plain text in Windows-1251")
            << windows1251(QStringLiteral("ширина=10\n"))
            << QStringLiteral(
                   "Файл %1 не является файлом реестра: первая строка должна быть "
                   "«Windows Registry Editor Version 5.00» или «REGEDIT4»");
        // The header is plain ASCII and reads the same in any of these encodings, so the file is
        // recognised and the complaint is about its encoding. The Cyrillic key name is what fails
        // to decode as UTF-8.
        QTest::newRow("version 5.00 in Windows-1251")
            << windows1251(header5 + key)
            << QStringLiteral(
                   "Файл реестра %1 не в кодировке UTF-16 или UTF-8, которой требует "
                   "заголовок «Windows Registry Editor Version 5.00»");
        // 00 D8 is the first half of a surrogate pair, and 41 00, the letter A, is no second half.
        // The length is given because the bytes contain zeros, which would end the literal early.
        QTest::newRow("broken UTF-16")
            << utf16(header5 + key, QStringConverter::Utf16LE) + QByteArray("\x00\xD8\x41\x00", 4)
            << QStringLiteral(
                   "Файл реестра %1 поврежден: текст не в кодировке UTF-16, "
                   "объявленной в начале файла");
        // The byte FF cannot occur in UTF-8, and the mark at the start rules out trying another
        // encoding.
        QTest::newRow("broken UTF-8 after its mark")
            << QByteArray("\xEF\xBB\xBF") + (header5 + key).toUtf8() + QByteArray("\xFF")
            << QStringLiteral(
                   "Файл реестра %1 поврежден: текст не в кодировке UTF-8, "
                   "объявленной в начале файла");
    }
    void import_refusedFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QCOMPARE(refusedImport(content),
                 error.arg(QDir::toNativeSeparators(path(QStringLiteral("in.reg")))));
    }

    void twoInstances_keepEachOthersWrites() {
        const QString key = QStringLiteral("\\Software\\Brovan");
        // Each object gets a store of its own, so the two can learn of each other's changes only
        // through the file, as two running programs would.
        TRegistry first(fresh());
        TRegistry second(fresh());
        QVERIFY(first.OpenKey(key, true));
        first.WriteString(QStringLiteral("start"), QStringLiteral("1"));
        QVERIFY(second.OpenKey(key, false));
        // The second store was made before this write and still finds it, so it has to notice that
        // the file has changed.
        QCOMPARE(second.ReadString(QStringLiteral("start")), QStringLiteral("1"));

        QStringList expected{QStringLiteral("start")};
        // The writes alternate, so each one meets a file the other has just changed. Saving its
        // own older view would drop the other's last value; all 1 + 2 * 10 = 21 names have to be
        // there, in write order.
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
        // Replaces «1» by «2», so the file keeps its size, and setting the old time below removes
        // the other sign of a change.
        second.WriteString(QStringLiteral("start"), QStringLiteral("2"));
        {
            QFile file(file_);
            // setFileTime needs an open file, and Append opens it without emptying it.
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(tick, QFileDevice::FileModificationTime));
        }
        first.WriteString(QStringLiteral("last"), QStringLiteral("3"));
        // Had the first object trusted size and time, it would have saved its own view and put «1»
        // back.
        QCOMPARE(fresh()->readString(key, QStringLiteral("start")), QStringLiteral("2"));
        QCOMPARE(fresh()->readString(key, QStringLiteral("last")), QStringLiteral("3"));

        QVERIFY(first.OpenKey(QStringLiteral("Sub"), true));
        QVERIFY(second.DeleteKey(QStringLiteral("Sub")));
        QVERIFY(!first.KeyExists(key + QStringLiteral("\\Sub")));
        // A write from a view that still holds the deleted key must not bring it back.
        QVERIFY(second.OpenKey(QStringLiteral("Sub2"), true));
        // The first object still had the deleted Sub open, so it goes back to the parent before
        // writing.
        QVERIFY(first.OpenKey(key, false));
        first.WriteString(QStringLiteral("after"), QStringLiteral("4"));
        // Sub is gone for good and Sub2, made by the other object, is kept: the write changed only
        // its own value.
        QCOMPARE(fresh()->keyNames(key), QStringList({QStringLiteral("Sub2")}));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
