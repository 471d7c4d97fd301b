// The launcher on real short-lived processes: its launch errors, the finish and time-out
// notices, arguments, environment, working folder, priority, and programs left to run on.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "framework/db/ErrorHandler.h"
#include "framework/db/Launcher.h"

namespace {

// Returns the path it was given so that a data row can create a file and use its name at once. A
// failed open or a short write gives a null string instead. The mode grants rights to the owner
// only, and the execute bit only on request.
QString writeFile(const QString& path, const QByteArray& text, bool executable) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return QString();
    }
    file.close();
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        mode |= QFile::ExeOwner;
    }
    file.setPermissions(mode);
    return path;
}

// Launches and waits until the launcher tells that the program ended.
QString runToEnd(TLauncher& launcher) {
    // The handler sets this flag, and the wait below watches it. Each call installs a new handler,
    // so one launcher can go through here several times.
    bool finished = false;
    launcher.TimerInterval = 20;
    launcher.CaptureOutput = true;
    launcher.OnFinished = [&](TLauncher&) { finished = true; };
    launcher.Launch();
    // The wait keeps the event loop turning, which the launcher's timer needs in order to fire; a
    // plain sleep would hold the notice back. After 20 seconds the text below is returned, so the
    // caller's comparison fails with a readable reason.
    if (!QTest::qWaitFor([&] { return finished; }, 20000)) {
        return QStringLiteral("(never finished)");
    }
    return launcher.Output();
}

}  // namespace

class TestLauncher : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void launchErrors_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("workDir");
        QTest::addColumn<bool>("shell");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        const QString text = writeFile(dir.filePath("notes.txt"), "текст\n", false);
        const QString noShebang = writeFile(dir.filePath("run.sh"), "echo 1\n", true);
        QTest::newRow("not on the path") << "vesk-no-such-program"
                                         << "" << false << ""
                                         << "Программа «vesk-no-such-program» не найдена: ее нет "
                                            "ни в одной папке пути поиска программ (PATH=" +
                                                QString::fromLocal8Bit(qgetenv("PATH")) + ")."
                                         << ENOENT;
        QTest::newRow("no such file")
            << dir.filePath("missing") << "" << false << ""
            << "Файл «" + dir.filePath("missing") + "» не найден." << ENOENT;
        QTest::newRow("empty name") << ""
                                    << "" << false << ""
                                    << "Программа не запущена: имя программы не задано." << ENOENT;
        QTest::newRow("a document") << text << "" << false << ""
                                    << "Файл «" + text + "» не является программой." << ENOEXEC;
        QTest::newRow("executable but no program")
            << noShebang << "" << false << ""
            << "Файл «" + noShebang + "» не является программой." << ENOEXEC;
        QTest::newRow("a folder") << dir.path() << "" << false << ""
                                  << "Файл «" + dir.path() + "» не является программой." << EISDIR;
        QTest::newRow("bad working folder")
            << "/bin/sh" << dir.filePath("no-folder") << false << ""
            << "Неверный рабочий каталог «" + dir.filePath("no-folder") + "»." << ENOTDIR;
        QTest::newRow("shell: no such document")
            << dir.filePath("missing.txt") << "" << true << ""
            << "Файл «" + dir.filePath("missing.txt") + "» не найден." << ENOENT;
        QTest::newRow("shell: another verb")
            << text << "" << true << "print"
            << "Действие «print» с документом «" + text +
                   "» не поддерживается: документ можно только открыть."
            << EINVAL;
    }
    void launchErrors() {
        QFETCH(QString, program);
        QFETCH(QString, workDir);
        QFETCH(bool, shell);
        QFETCH(QString, operation);
        QFETCH(int, code);
        TLauncher launcher;
        launcher.ProgramName = program;
        launcher.WorkDir = workDir;
        launcher.LaunchMethod = shell ? lmShellExecute : lmCreateProcess;
        launcher.ShellOperation = operation;
        launcher.OnFinished = [](TLauncher&) {};
        try {
            launcher.Launch();
            QFAIL("launched");
        } catch (const EWin32Error& e) {
            QTEST(e.message(), "message");
            QCOMPARE(e.errorCode(), code);
            QCOMPARE(e.systemText(), QString::fromLocal8Bit(std::strerror(code)));
            // Reported under the system error's title, with the code and the system's text.
            TErrorHandler handler;
            handler.AnalyzeException(e);
            QCOMPARE(handler.TitleMessage, QString("Системная ошибка:"));
            QCOMPARE(handler.Description,
                     QStringList{QStringLiteral("Ошибка %1: %2").arg(code).arg(e.systemText())});
        }
        QVERIFY(!launcher.TimerActive());
    }

    void finishNotice() {
        TLauncher launcher;
        launcher.ProgramName = "/bin/sh";
        // Parameters is one command line, so the inner quotes are needed to hand the whole script
        // to -c as a single argument.
        launcher.Parameters = "-c \"echo started; exit 3\"";
        QCOMPARE(runToEnd(launcher), QString("started\n"));
        // Code 3 can be confused neither with success, 0, nor with the -1 seen while no exit code
        // is known.
        QCOMPARE(launcher.ExitCode(), 3);
        QVERIFY(!launcher.TimerActive());
        QVERIFY(!launcher.Watching());
        QVERIFY(launcher.StartTick() > 0);
        QVERIFY(launcher.LastTick() >= launcher.StartTick());
        // It can be launched again.
        launcher.Parameters = "-c \"exit 0\"";
        // The empty output also shows that "started" from the first run is not carried over.
        QCOMPARE(runToEnd(launcher), QString());
        QCOMPARE(launcher.ExitCode(), 0);
    }

    void argumentsEnvironmentAndFolder() {
        TLauncher launcher;
        launcher.ProgramName = "sh";
        // The word after the script becomes $0 and the next one $1. That last argument holds a
        // space and both kinds of quotes, and must still arrive as one word.
        launcher.Arguments = {"-c", "printf '%s|%s|%s' \"$VESK_VALUE\" \"$1\" \"$(pwd)\"", "sh",
                              "счет \"51\" 'кассы'"};
        launcher.Environment = {"VESK_VALUE=значение", "PATH=/usr/bin:/bin"};
        launcher.WorkDir = dir.path();
        // The shell prints the resolved folder, while the temporary path may lead through a
        // symbolic link, so the canonical path is compared.
        QCOMPARE(runToEnd(launcher),
                 "значение|счет \"51\" 'кассы'|" + QDir(dir.path()).canonicalPath());
        // Without its own environment the program inherits this one's.
        qputenv("VESK_INHERITED", "да");
        launcher.Environment.clear();
        launcher.Arguments = {"-c", "printf '%s' \"$VESK_INHERITED\""};
        QCOMPARE(runToEnd(launcher), QString("да"));
        // The last word before the start.
        launcher.BeforeLaunch = [](TLauncher&, QProcess& process) {
            // The launcher's own Arguments still hold the previous script, which would print the
            // inherited value. Getting "before" shows that the hook runs after they are applied
            // and can replace them.
            process.setArguments({"-c", "printf before"});
        };
        QCOMPARE(runToEnd(launcher), QString("before"));
    }

    void priorityAndProcessGroup() {
        TLauncher launcher;
        launcher.ProgramName = "/bin/sh";
        launcher.Priority = pcIdle;
        launcher.CreationFlags = cfNewProcessGroup;
        // Without arguments nice prints the current niceness, $$ is the shell's process id, and
        // the fifth field of its stat line is its process group. The output is therefore three
        // lines.
        launcher.Arguments = {"-c", "nice; echo $$; cut -d' ' -f5 /proc/$$/stat"};
        const QStringList lines = runToEnd(launcher).split('\n', Qt::SkipEmptyParts);
        // Checked first, as the lines below index the list without a test of their own.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("19"));
        // A process leads its group when the group id equals its own process id.
        QCOMPARE(lines[2], lines[1]);  // the shell leads its own group
    }

    // Neither OnFinished nor a time-out: no timer, and the program runs on by itself, also
    // after the launcher is gone; a watched program outlives its launcher too.
    void unwatchedAndForgottenProgramsRunOn() {
        // Each program creates its marker file 0.3 seconds after the start, when its launcher has
        // already left its block. A marker can therefore appear only if the program outlived the
        // launcher.
        const QString unwatched = dir.filePath("unwatched.done");
        const QString forgotten = dir.filePath("forgotten.done");
        {
            TLauncher launcher;
            launcher.ProgramName = "/bin/sh";
            launcher.Arguments = {"-c", "sleep 0.3; touch \"$1\"", "sh", unwatched};
            launcher.Launch();
            QVERIFY(!launcher.TimerActive());
            QVERIFY(!launcher.Watching());
        }
        {
            TLauncher launcher;
            launcher.ProgramName = "/bin/sh";
            launcher.Arguments = {"-c", "sleep 0.3; touch \"$1\"", "sh", forgotten};
            // The only difference in set-up from the first launcher: the handler makes the launch
            // watched, so the timer runs.
            launcher.OnFinished = [](TLauncher&) {};
            launcher.Launch();
            QVERIFY(launcher.TimerActive());
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(unwatched) && QFile::exists(forgotten), 20000);
    }

    void terminationTimeout() {
        TLauncher launcher;
        launcher.ProgramName = "/bin/sh";
        // Far longer than the 200 ms limit, and longer than the 20 seconds the test waits, so the
        // program cannot end by itself first.
        launcher.Arguments = {"-c", "sleep 30"};
        launcher.TimerInterval = 20;
        launcher.TimeoutWaitTerminate = 200;
        QList<bool> timeouts;
        int finished = 0;
        launcher.OnTimeoutElapsed = [&](TLauncher&, bool waitInit) { timeouts << waitInit; };
        launcher.OnFinished = [&](TLauncher&) { ++finished; };
        launcher.Launch();
        QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 1, 20000);
        // False means that the wait for the end ran out, not the wait for the start.
        QCOMPARE(timeouts[0], false);
        QCOMPARE(finished, 0);
        QVERIFY(!launcher.TimerActive());
        // Ticks count milliseconds, so the notice may not come before the full 200 have passed.
        QVERIFY(launcher.LastTick() >= launcher.StartTick() + 200);
        // The program had not ended when the time ran out, so there is no exit code and -1 stands
        // in.
        QCOMPARE(launcher.ExitCode(), -1);
        // Ended in time: the finish notice, no time-out.
        launcher.Arguments = {"-c", "exit 0"};
        launcher.TimeoutWaitTerminate = 20000;
        launcher.Launch();
        // The counter was still 0 after the time-out, so 1 is the second run's notice alone, and
        // the list of time-outs must not grow.
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 20000);
        QCOMPARE(timeouts.size(), 1);
    }

    void waitForStart() {
        TLauncher launcher;
        launcher.ProgramName = "/bin/sh";
        launcher.Arguments = {"-c", "exit 0"};
        // Only the wait for the start is limited here. The shell exits at once, and even so short
        // a run must end in the finish notice and not in a time-out.
        launcher.TimeoutWaitInit = 10000;
        QList<bool> timeouts;
        launcher.OnTimeoutElapsed = [&](TLauncher&, bool waitInit) { timeouts << waitInit; };
        QCOMPARE(runToEnd(launcher), QString());
        QVERIFY(timeouts.isEmpty());
    }
};

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
