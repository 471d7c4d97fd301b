/*
 * Starts an outside program, or hands a document to xdg-open, and then either lets it run alone or
 * polls it until it ends or its time is up. Launch drops the earlier process, checks what it is to
 * start, and passes a new QProcess to startProcess, which sets it up and waits for the start. A
 * watched process stays in process_ while the timer calls PollProcess; that method takes the
 * result through forgetProcess and leaves the choice of callback to DoFinished. Launch failures
 * are thrown as EWin32Error, most of them worded by RaiseLaunchError from an errno value.
 */
#include "framework/db/Launcher.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "framework/ui/Guard.h"
#include "platform/core/Exceptions.h"

namespace {

// What a program file starts with: a machine program or a script naming its interpreter.
bool looksLikeProgram(const QString& path) {
    // Four bytes are enough for both marks. An executable text file without "#!", or an empty one,
    // gives false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return true;  // unreadable but executable: let the system decide
    }
    const QByteArray head = file.read(4);
    return head.startsWith(
               "\x7f"
               "ELF") ||
           head.startsWith("#!");
}

QString systemText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A program given up on runs on: it is kept away from its QProcess's destructor, which would
// kill it, and freed when it ends. Its output is read and dropped so that it never blocks.
void releaseRunning(QProcess* process) {
    process->setParent(nullptr);
    QObject::connect(process, &QProcess::readyRead, process, [process] { process->readAll(); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

}  // namespace

TLauncher::TLauncher(QObject* parent) : QObject(parent) {}

TLauncher::~TLauncher() {
    // The timer stops first so that no poll meets a half-destroyed launcher. A running process
    // must be let go here, because it is a child of this object and QObject's destructor would
    // delete it, which kills the program. No callback is called.
    if (timer_) {
        timer_->stop();
    }
    forgetProcess();
}

qint64 TLauncher::Now() {
    using namespace std::chrono;
    // A steady clock is not moved by changes of the system time, so the time limit stays correct.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TLauncher::Watching() const {
    return process_ && TimerActive();
}

bool TLauncher::TimerActive() const {
    return timer_ && timer_->isActive();
}

void TLauncher::RaiseLaunchError(int code) {
    // The codes are errno values, mostly chosen by the checks in this class rather than set by a
    // failed system call. Each branch must throw, since the method is declared noreturn.
    switch (code) {
        case ENOENT: {
            const QString name = ProgramName.trimmed();
            if (name.isEmpty()) {
                throw EWin32Error(QStringLiteral("Программа не запущена: имя программы не задано."),
                                  code, systemText(code));
            }
            if (LaunchMethod != lmShellExecute && !name.contains(QLatin1Char('/'))) {
                // A bare name was looked for on the search path: say where.
                throw EWin32Error(
                    QStringLiteral("Программа «%1» не найдена: ее нет ни в одной папке пути "
                                   "поиска программ (PATH=%2).")
                        .arg(name, QString::fromLocal8Bit(qgetenv("PATH"))),
                    code, systemText(code));
            }
            throw EWin32Error(QStringLiteral("Файл «%1» не найден.").arg(ProgramName), code,
                              systemText(code));
        }
        case ENOEXEC:
        case EISDIR:
            throw EWin32Error(QStringLiteral("Файл «%1» не является программой.").arg(ProgramName),
                              code, systemText(code));
        case ENOTDIR:
            throw EWin32Error(QStringLiteral("Неверный рабочий каталог «%1».").arg(WorkDir), code,
                              systemText(code));
        default:
            throw EWin32Error(
                QStringLiteral("Системная ошибка. Код: %1.\n%2").arg(code).arg(systemText(code)),
                code, systemText(code));
    }
}

QString TLauncher::ResolveProgram(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        RaiseLaunchError(ENOENT);
    }
    QString path = trimmed;
    if (!trimmed.contains(QLatin1Char('/'))) {
        // A bare name is a program on the search path.
        path = QStandardPaths::findExecutable(trimmed);
        if (path.isEmpty()) {
            // A bare name that is not on the search path but exists in the current folder is
            // reported as not being a program, otherwise as not found.
            RaiseLaunchError(QFileInfo::exists(trimmed) ? ENOEXEC : ENOENT);
        }
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        RaiseLaunchError(ENOENT);
    }
    // This test must come before the next one: folders usually carry the execute permission, and
    // looksLikeProgram answers true for what it cannot open.
    if (info.isDir()) {
        RaiseLaunchError(EISDIR);
    }
    if (!info.isExecutable() || !looksLikeProgram(path)) {
        RaiseLaunchError(ENOEXEC);
    }
    // The path is made absolute so that WorkDir cannot change which file a relative name such as
    // "./tool" means.
    return info.absoluteFilePath();
}

void TLauncher::startProcess(QProcess& process, const QString& program,
                             const QStringList& arguments) {
    process.setProgram(program);
    process.setArguments(arguments);
    if (!WorkDir.trimmed().isEmpty()) {
        process.setWorkingDirectory(WorkDir);
    }
    if (!Environment.isEmpty()) {
        // The set starts empty, so variables such as PATH are missing unless listed. Each line is
        // split at its first "=": "A=b=c" gives A the value "b=c". A line without "=" becomes a
        // name with an empty value, and a repeated name keeps the last value.
        QProcessEnvironment environment;
        for (const QString& line : Environment) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            environment.insert(eq < 0 ? line : line.left(eq),
                               eq < 0 ? QString() : line.mid(eq + 1));
        }
        process.setProcessEnvironment(environment);
    }
    // Merged channels let forgetProcess read output and errors with one readAll; forwarded ones
    // leave nothing there to read.
    process.setProcessChannelMode(CaptureOutput ? QProcess::MergedChannels
                                                : QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ManagedInputChannel);
    // Niceness runs against priority: 19 is the lowest priority, -20 the highest.
    const int niceness = Priority == pcIdle       ? 19
                         : Priority == pcHigh     ? -10
                         : Priority == pcRealTime ? -20
                                                  : 0;
    const bool newGroup = (CreationFlags & cfNewProcessGroup) != 0;
    // Both values are captured by copy, so the code run in the child does not touch the launcher.
    process.setChildProcessModifier([niceness, newGroup] {
        // Runs in the new process before the program: only calls safe there. A higher
        // priority than the user may have is simply not given.
        if (niceness != 0) {
            setpriority(PRIO_PROCESS, 0, niceness);
        }
        if (newGroup) {
            setpgid(0, 0);
        }
    });
    // Called after all settings are made, so the callback can override any of them, even the
    // program already checked.
    if (BeforeLaunch) {
        BeforeLaunch(*this, process);
    }
    process.start();
    const int wait = TimeoutWaitInit > 0 ? int(TimeoutWaitInit) : 30000;
    if (!process.waitForStarted(wait)) {
        // A slow start is not a failure: the callback gets true, and Launch goes on as with a
        // started program.
        if (process.error() == QProcess::Timedout) {
            if (OnTimeoutElapsed) {
                OnTimeoutElapsed(*this, true);
            }
            return;
        }
        throw EWin32Error(QStringLiteral("Программа «%1» (%2) не запущена: %3.")
                              .arg(ProgramName, program, process.errorString()),
                          0, process.errorString());
    }
    // Closing the input gives a program that reads it an end of file instead of an endless wait.
    process.closeWriteChannel();
}

void TLauncher::Launch() {
    // Checked before forgetProcess, so a wrong folder leaves an earlier watch untouched.
    if (!WorkDir.trimmed().isEmpty() && !QFileInfo(WorkDir).isDir()) {
        RaiseLaunchError(ENOTDIR);
    }
    // This may store the earlier program's exit code and output, so both are reset only
    // afterwards.
    forgetProcess();
    exitCode_ = -1;
    output_.clear();
    // Until release() below, an exception deletes the new process and process_ stays null.
    auto process = std::make_unique<QProcess>(this);
    if (LaunchMethod == lmShellExecute) {
        if (!ShellOperation.trimmed().isEmpty() &&
            ShellOperation.trimmed().compare(QLatin1String("open"), Qt::CaseInsensitive) != 0) {
            throw EWin32Error(QStringLiteral("Действие «%1» с документом «%2» не поддерживается: "
                                             "документ можно только открыть.")
                                  .arg(ShellOperation, ProgramName),
                              EINVAL, systemText(EINVAL));
        }
        const QString document = ProgramName.trimmed();
        if (document.isEmpty() || !QFileInfo::exists(document)) {
            RaiseLaunchError(ENOENT);
        }
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            throw EWin32Error(QStringLiteral("Документ «%1» не открыт: нет программы xdg-open, "
                                             "которая открывает документы (пакет xdg-utils).")
                                  .arg(ProgramName),
                              ENOENT, systemText(ENOENT));
        }
        // The process watched in this mode is the opener, so OnFinished tells of its end, not of
        // the document being closed.
        startProcess(*process, opener, {QFileInfo(document).absoluteFilePath()});
    } else {
        const QString program = ResolveProgram(ProgramName);
        startProcess(*process, program,
                     Arguments.isEmpty() ? QProcess::splitCommand(Parameters) : Arguments);
    }
    process_ = process.release();
    if (TimeoutWaitTerminate == 0 && !OnFinished) {
        // Unwatched: nobody waits for it, and it outlives this launcher.
        QProcess* running = process_;
        process_ = nullptr;
        releaseRunning(running);
        return;
    }
    // Taken after the wait for the start, so that wait does not count towards
    // TimeoutWaitTerminate.
    startTick_ = Now();
    lastTick_ = 0;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] { Guarded([this] { PollProcess(); }); });
    }
    // An end is noticed only at the next tick: with an interval of 1000, a program ending after
    // 1200 ms is reported at about 2000 ms.
    timer_->start(int(TimerInterval));
}

void TLauncher::PollProcess() {
    lastTick_ = Now();
    if (process_) {
        process_->waitForFinished(0);  // takes note of an end the event loop has not seen yet
        // With a start tick of 1000 and a limit of 5000, a poll at 5999 keeps watching and one at
        // 6000 gives the program up.
        if (process_->state() != QProcess::NotRunning &&
            (TimeoutWaitTerminate == 0 || startTick_ + qint64(TimeoutWaitTerminate) > lastTick_)) {
            return;
        }
    }
    // The result is stored and the timer stopped before the callback runs, so OnFinished can read
    // ExitCode and Output, and can call Launch again without its new timer being stopped here.
    forgetProcess();
    if (timer_) {
        timer_->stop();
    }
    DoFinished();
}

void TLauncher::forgetProcess() {
    if (!process_) {
        return;
    }
    QProcess* process = process_;
    // Cleared first, so the launcher no longer refers to a process that is about to be deleted or
    // released.
    process_ = nullptr;
    if (process->state() == QProcess::NotRunning) {
        // The output must be read before the process is deleted. A program still running keeps
        // none of it for Output().
        if (CaptureOutput) {
            output_ += QString::fromLocal8Bit(process->readAll());
        }
        exitCode_ = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        delete process;
        return;
    }
    exitCode_ = -1;
    releaseRunning(process);
}

void TLauncher::DoFinished() {
    // The same limit as in PollProcess, using the tick stored there: a watch that reached it calls
    // OnTimeoutElapsed with false, and OnFinished is not called.
    if (TimeoutWaitTerminate > 0 && lastTick_ >= startTick_ + qint64(TimeoutWaitTerminate)) {
        if (OnTimeoutElapsed) {
            OnTimeoutElapsed(*this, false);
        }
        return;
    }
    if (OnFinished) {
        OnFinished(*this);
    }
}
