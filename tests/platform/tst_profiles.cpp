// Connection profiles: the user's file and the system-wide file, their order and precedence,
// parameters kept in order, and the refusals (bad names, malformed files, passwords).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/core/Exceptions.h"
#include "platform/data/Profiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Returns void because a failing QVERIFY leaves the function with a plain return; the calling test
// then goes on past the helper. QFile closes in its destructor, so the text is on disk once the
// helper returns.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A file that cannot be opened reads as a null string, which compares equal to an empty one. Tests
// that check that nothing changed therefore need a file with contents to begin with.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Folds both outcomes into one string, so a single QCOMPARE covers a wrong message and an absent
// error alike. Exceptions not derived from Exception pass through to QTest.
template <typename Action>
QString failure(Action&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Points the system-wide file at a file of the test for the lifetime of the object.
class SystemFile {
public:
    explicit SystemFile(const QString& path) : previous_(qgetenv("VESK_SYSTEM_ALIASES")) {
        qputenv("VESK_SYSTEM_ALIASES", path.toLocal8Bit());
    }
    // Runs also when a failed check returns from the test early, so the next test does not inherit
    // the path.
    ~SystemFile() { qputenv("VESK_SYSTEM_ALIASES", previous_); }

private:
    QByteArray previous_;
};

}  // namespace

// QTest runs the private slots as tests and feeds a test the rows of the slot with the same name
// plus _data. Every test builds its own settings home and system file path on the stack, so none
// sees profiles saved by another.
class TestProfiles : public QObject {
    Q_OBJECT

private slots:
    void roundTrip() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        // Nothing creates none.ini, so the system-wide file is missing and the lists below hold
        // the user's profiles alone.
        SystemFile system(dir.filePath("none.ini"));
        QCOMPARE(Profiles::FileName(), home.path() + "/vesk/aliases.ini");
        QVERIFY(Profiles::List().isEmpty());

        TProfile demo;
        demo.Name = "Демо";
        demo.SetParam("SERVER NAME", "/data/demo.fdb");
        demo.SetParam("USER NAME", "SYSDBA");
        demo.SetParam("LANGDRIVER", "ancyrr");
        Profiles::Save(demo);
        TProfile local;
        local.Name = "Таблицы";
        local.Driver = "STANDARD";
        local.SetParam("PATH", "/data/tables");
        Profiles::Save(local);
        // The test sets no driver on demo, yet DRIVER=INTRBASE is written: that is the default.
        // The driver comes first in each section, the parameters follow in the order of the
        // SetParam calls, and a blank line stands between sections but not after the last.
        QCOMPARE(readFile(Profiles::FileName()),
                 QString("[Демо]\nDRIVER=INTRBASE\nSERVER NAME=/data/demo.fdb\nUSER NAME=SYSDBA\n"
                         "LANGDRIVER=ancyrr\n\n[Таблицы]\nDRIVER=STANDARD\nPATH=/data/tables\n"));

        // Replacing keeps the profile's place and the parameters' order.
        demo.SetParam("USER NAME", "IVANOV");
        Profiles::Save(demo);
        const QList<TProfile> all = Profiles::List();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].Name, QString("Демо"));
        QCOMPARE(all[0].Params, QStringList({"SERVER NAME=/data/demo.fdb", "USER NAME=IVANOV",
                                             "LANGDRIVER=ancyrr"}));
        // Profile and parameter names are both looked up without regard to case, Cyrillic
        // included.
        QCOMPARE(Profiles::Find("демо").Param("user name"), QString("IVANOV"));
        QCOMPARE(Profiles::Find("Таблицы").Driver, QString("STANDARD"));

        Profiles::Remove("ДЕМО");
        QVERIFY(!Profiles::Exists("Демо"));
        QCOMPARE(Profiles::List().size(), 1);
        QCOMPARE(failure([] { Profiles::Remove("Демо"); }), QString("Профиль «Демо» не найден"));
        QCOMPARE(failure([] { Profiles::Find("Демо"); }), QString("Профиль «Демо» не найден"));
    }

    void systemFile() {
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString systemPath = dir.filePath("aliases.ini");
        SystemFile system(systemPath);
        writeFile(systemPath,
                  "; общие профили\n[Бухгалтерия]\nDRIVER=INTRBASE\nSERVER NAME=srv:/db/buh.fdb\n"
                  "USER NAME=BUH\n\n[Архив]\nDRIVER=INTRBASE\nSERVER NAME=srv:/db/old.fdb\n");
        TProfile own;
        // Differs from the system file's «Бухгалтерия» only in the case of the first letter, so
        // the checks below also show that hiding ignores case.
        own.Name = "бухгалтерия";
        own.SetParam("SERVER NAME", "/home/me/buh.fdb");
        Profiles::Save(own);
        const QList<TProfile> all = Profiles::List();
        // One own and two system profiles are stored, but the hidden one is not listed: 1 + 2 - 1
        // = 2, with the user's first.
        QCOMPARE(all.size(), 2);
        // The user's profile hides the system one of the same name.
        QCOMPARE(all[0].Name, QString("бухгалтерия"));
        QVERIFY(!all[0].System);
        QCOMPARE(Profiles::Find("Бухгалтерия").Param("SERVER NAME"), QString("/home/me/buh.fdb"));
        QCOMPARE(all[1].Name, QString("Архив"));
        QVERIFY(all[1].System);
        QCOMPARE(failure([] { Profiles::Remove("Архив"); }),
                 QString("Профиль «Архив» задан в общем файле %1 и удаляется только там")
                     .arg(systemPath));
        // Removing the user's own brings the system profile back.
        Profiles::Remove("бухгалтерия");
        // USER NAME exists only in the system entry, so reading BUH proves which of the two
        // profiles answered.
        QCOMPARE(Profiles::Find("Бухгалтерия").Param("USER NAME"), QString("BUH"));
        QVERIFY(readFile(systemPath).startsWith("; общие профили"));
    }

    // Every row spoils one of name, driver and parameter and leaves the other two valid, so the
    // expected message can be traced to that field.
    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty name") << ""
                                    << "INTRBASE"
                                    << "SERVER NAME=x"
                                    << "Не задано имя профиля";
        QTest::newRow("brackets") << "a]b"
                                  << "INTRBASE"
                                  << "SERVER NAME=x"
                                  << "Недопустимое имя профиля «a]b»: имя не может содержать "
                                     "квадратные скобки, переводы строки и пробелы по краям";
        QTest::newRow("blank at the edge") << " Демо"
                                           << "INTRBASE"
                                           << "SERVER NAME=x"
                                           << "Недопустимое имя профиля « Демо»: имя не может "
                                              "содержать квадратные скобки, переводы строки и "
                                              "пробелы по краям";
        QTest::newRow("driver") << "Демо"
                                << "ODBC"
                                << "SERVER NAME=x"
                                << "Неизвестный драйвер «ODBC»: допустимы INTRBASE и STANDARD";
        QTest::newRow("no key") << "Демо"
                                << "INTRBASE"
                                << "=x"
                                << "Неверный параметр профиля «=x»: ожидается «КЛЮЧ=значение»";
        // Written as it is, this value would put «[Чужой]» on a line of its own, which would read
        // back as the header of another profile.
        QTest::newRow("new line") << "Демо"
                                  << "INTRBASE"
                                  << "SERVER NAME=x\n[Чужой]"
                                  << "Неверный параметр профиля «SERVER NAME=x\n[Чужой]»: "
                                     "ожидается «КЛЮЧ=значение»";
        QTest::newRow("password") << "Демо"
                                  << "INTRBASE"
                                  << "PASSWORD=masterkey"
                                  << "Пароль не хранится в профиле: он вводится при входе";
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, driver);
        QFETCH(QString, param);
        QFETCH(QString, error);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        SystemFile system(dir.filePath("none.ini"));
        // A profile saved beforehand gives the file contents to lose. With no file, both reads
        // would be empty and the last comparison would prove little.
        TProfile kept;
        kept.Name = "Оставить";
        kept.SetParam("SERVER NAME", "/data/keep.fdb");
        Profiles::Save(kept);
        const QString before = readFile(Profiles::FileName());
        TProfile p;
        p.Name = name;
        p.Driver = driver;
        // Assigned directly, past SetParam, so the malformed text reaches Save unchanged.
        p.Params = QStringList{param};
        QCOMPARE(failure([&] { Profiles::Save(p); }), error);
        QCOMPARE(readFile(Profiles::FileName()), before);
    }

    // Line numbers in the messages count from 1 and include headers: in the second row «[Демо]» is
    // 1, the driver 2 and the open header 3.
    void malformedFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("value before a profile") << QByteArray("SERVER NAME=x\n")
                                                << "строка 1: ожидается «КЛЮЧ=значение» внутри "
                                                   "профиля, а не «SERVER NAME=x»";
        QTest::newRow("open header") << QByteArray("[Демо]\nDRIVER=INTRBASE\n[Второй\n")
                                     << "строка 3: неверный заголовок профиля «[Второй»";
        QTest::newRow("blank name") << QByteArray("[Демо]\nDRIVER=INTRBASE\n[ \t]\n")
                                    << "строка 3: неверный заголовок профиля «[ \t]»";
        QTest::newRow("line without =") << QByteArray("[Демо]\nDRIVER INTRBASE\n")
                                        << "строка 2: ожидается «КЛЮЧ=значение» внутри профиля, "
                                           "а не «DRIVER INTRBASE»";
    }
    void malformedFile() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        SystemFile system(dir.filePath("none.ini"));
        // No save has run yet, so the folder may be missing, and QFile does not create folders.
        QDir().mkpath(home.path() + "/vesk");
        writeFile(Profiles::FileName(), text);
        QCOMPARE(failure([] { Profiles::List(); }),
                 QString("Файл профилей %1, %2").arg(Profiles::FileName(), error));
        // A broken file is never overwritten by a save.
        TProfile p;
        p.Name = "Новый";
        // The refusal comes from the text already in the file, not from the new profile, so Save
        // has to read the file before it writes.
        QVERIFY(failure([&] { Profiles::Save(p); }).startsWith("Файл профилей"));
        QCOMPARE(readFile(Profiles::FileName()).toUtf8(), text);
    }
};

QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
