#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;
class QTimer;

enum TrLaunchMethod { lmCreateProcess, lmShellExecute };
enum TrPriorityClass { pcIdle, pcNormal, pcHigh, pcRealTime };
enum TShowMode { smHide, smNormal, smMaximized, smMinimized, smMinNoActive, smNoActivate };

// Sets of the start-up fields, as bit masks of these values.
enum TrCreationFlag : unsigned {
    cfDebugProcess = 1u << 0,
    cfDebugOnlyThisProcess = 1u << 1,
    cfSuspended = 1u << 2,
    cfDetachedProcess = 1u << 3,
    cfNewConsole = 1u << 4,
    cfNewProcessGroup = 1u << 5,
    cfUnicodeEnvironment = 1u << 6,
    cfSeparateWOW_VDM = 1u << 7,
    cfSharedWOW_VDM = 1u << 8,
    cfForceDOS = 1u << 9,
    cfDefaultErrorMode = 1u << 10,
    cfNoWindow = 1u << 11,
    cfProfileUser = 1u << 12,
    cfProfileKernel = 1u << 13,
    cfProfileServer = 1u << 14,
};
enum TrFillAttribute : unsigned {
    faForeBlue = 1u << 0,
    faForeGreen = 1u << 1,
    faForeRed = 1u << 2,
    faForeIntensity = 1u << 3,
    faBackBlue = 1u << 4,
    faBackGreen = 1u << 5,
    faBackRed = 1u << 6,
    faBackIntensity = 1u << 7,
};
enum TrStartupFlag : unsigned {
    sfUseShowWindow = 1u << 0,
    sfUsePosition = 1u << 1,
    sfUseSize = 1u << 2,
    sfUseConsoleChars = 1u << 3,
    sfUseFillAttributes = 1u << 4,
    sfForceOnFeedback = 1u << 5,
    sfForceOffFeedback = 1u << 6,
    sfRunFullScreen = 1u << 7,
    sfStdHandles = 1u << 8,
    sfUseHotKey = 1u << 9,
};

// Starts an external program, or opens a document with the desktop's default program, and
// tells when it ends. Process mode starts ProgramName with Parameters (or Arguments) in WorkDir
// with Environment; shell mode hands the document ProgramName to the desktop (xdg-open). While
// OnFinished is set or TimeoutWaitTerminate is above 0, a timer polls the started program every
// TimerInterval milliseconds; otherwise it runs on unwatched. A program that is given up on
// (time-out, launcher destroyed) runs on: it is never killed.
//
// Of the start-up fields of the platform the launcher was written for, these take effect here:
// Priority (pcIdle starts the program at the lowest priority; pcHigh and pcRealTime ask for a
// higher one, which only a privileged user gets), cfNewProcessGroup (the program leads a process
// group of its own). The others (the debug, console and compatibility flags, ShowMode, Desktop,
// ConsoleTitle, window position and size, console buffer and colours, StartupFlags) have no
// meaning on this platform and are kept only as properties: the started program places its own
// windows, and a console program has no console window of its own.
class TLauncher : public QObject {
    Q_OBJECT
public:
    explicit TLauncher(QObject* parent = nullptr);
    ~TLauncher() override;

    QString ProgramName;
    // The command line arguments as one text, split as a shell would (quotes group).
    QString Parameters;
    // The arguments one by one; when not empty they are used instead of Parameters, so that a
    // file name with blanks or quotes goes to the program unchanged.
    QStringList Arguments;
    QString WorkDir;
    TrLaunchMethod LaunchMethod = lmCreateProcess;
    unsigned CreationFlags = 0;
    TrPriorityClass Priority = pcNormal;
    TShowMode ShowMode = smNormal;
    QString Desktop;
    QString ConsoleTitle;
    int WindowLeft = 0;
    int WindowTop = 0;
    unsigned WindowWidth = 0;
    unsigned WindowHeight = 0;
    unsigned ConsoleCharsX = 0;
    unsigned ConsoleCharsY = 0;
    unsigned ConsoleFillAttributes = 0;
    // "NAME=value" lines: the whole environment of the new program; empty inherits this one's.
    QStringList Environment;
    unsigned StartupFlags = sfUseShowWindow;
    unsigned TimerInterval = 1000;
    // Only the default verb ("" or "open"): the desktop has no other for every document.
    QString ShellOperation;
    // Milliseconds to wait for the program to have started (the platform tells no idle state of
    // a program); 0 does not wait.
    unsigned TimeoutWaitInit = 0;
    // Milliseconds after which watching ends; 0 is no limit.
    unsigned TimeoutWaitTerminate = 0;
    // The program's output (standard output and errors) is kept for Output() rather than
    // passed to this program's own.
    bool CaptureOutput = false;

    std::function<void(TLauncher&)> OnFinished;
    std::function<void(TLauncher&, bool waitInit)> OnTimeoutElapsed;
    // The last chance to change how the program is started (in shell mode: the opener).
    std::function<void(TLauncher&, QProcess&)> BeforeLaunch;

    // Starts the program; raises EWin32Error when it cannot ("Файл %s не найден.", "Файл %s не
    // является программой.", "Неверный рабочий каталог (%s).", otherwise the system's text).
    void Launch();
    // A started program is being watched.
    bool Watching() const;
    bool TimerActive() const;
    // The timer's work: ends the watch when the program has ended or the time is up.
    void PollProcess();

    // The exit code of the program watched last (-1 when it crashed, was given up on or is
    // still running) and its output when CaptureOutput.
    int ExitCode() const { return exitCode_; }
    QString Output() const { return output_; }
    // Milliseconds since the system's start, as StartTick and LastTick count.
    static qint64 Now();
    qint64 StartTick() const { return startTick_; }
    qint64 LastTick() const { return lastTick_; }

private:
    [[noreturn]] void RaiseLaunchError(int code);
    QString ResolveProgram(const QString& name);
    void startProcess(QProcess& process, const QString& program, const QStringList& arguments);
    void DoFinished();
    void forgetProcess();

    QPointer<QProcess> process_;
    QTimer* timer_ = nullptr;
    qint64 startTick_ = 0;
    qint64 lastTick_ = 0;
    int exitCode_ = -1;
    QString output_;
};
