#pragma once

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

#include "framework/db/ServerMessages.h"
#include "platform/core/Exceptions.h"

class Database;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TStoredProc;

// A failure reported with a title and details of its own: created with (title, message,
// description); the error handler shows the three as they are, escapes expanded.
class EAnyError : public Exception {
public:
    EAnyError(QString title, QString message, QString description)
        : Exception(std::move(message)),
          title_(std::move(title)),
          description_(std::move(description)) {}
    const char* className() const override { return "EAnyError"; }
    const QString& title() const { return title_; }
    const QString& description() const { return description_; }

private:
    QString title_;
    QString description_;
};

// Icon and sound of a report.
enum TrEHStyle { ehCustom, ehInformation, ehWarning, ehQuestion, ehError };
// When the report's extra button shows.
enum TrEHExtBtn { ebNone, ebAlways, ebAsSaveLog, ebDescNotEmpty };
// Where a bare file name is looked for: flDefault the message file in the per-user settings
// folder ($XDG_CONFIG_HOME/vesk) and the log in the working folder; flProgram both beside the
// program.
enum TrFileLocation { flDefault, flProgram };

class TErrorHandler;

// Fills the handler's report (TitleMessage, Message, Description, SaveLog) for an exception.
using TrErrorFormatter = std::function<void(const std::exception&, TErrorHandler&)>;

// Appends a formatter for exceptions of exactly that class name (case ignored) to the
// process-wide registry. The registry starts with the five of the framework, in this order:
// "EAnyError", "EWin32Error", "EDatabaseError", "EDBEngineError", "EInputError".
void RegisterErrorFormatter(const QString& className, TrErrorFormatter formatter);
// The class names of the registry, in order.
QStringList RegisteredErrorFormatters();

// The class name an exception reports (Exception::className, else the C++ type's name).
QString ExceptionClassName(const std::exception& error);
// Its message (Exception::message, else what()).
QString ExceptionMessage(const std::exception& error);

// The login name of the user running the program.
QString SystemLoginName();
// With a connected database: its user + " (БД)"; otherwise the system login + " (ОС)".
QString ConnectionUserName(const Database* database);
// Runs the procedure in the database's transaction, or in one started (and committed or rolled
// back) here when there is none; a failure is raised again after the rollback.
void ExecProcInTransaction(TStoredProc& procedure, Database& database);

// The report window of the error handler.
class TrFormErrorMes : public QDialog {
    Q_OBJECT
public:
    explicit TrFormErrorMes(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* LError;
    QLabel* LMessage;
    QPlainTextEdit* MError;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnAll;
    QPushButton* ExtButton;

    int HelpContext() const { return helpContext_; }
    // The window height with the details shown (the designed height).
    int FullHeight() const { return fullHeight_; }

    // Enables the details button when there are details; without the details shown the window
    // ends at their top edge.
    void FormActivate();
    // Shows or hides the details.
    void BitBtnAllClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void collapse();
    int fullHeight_ = 0;
    int helpContext_ = 10300;
};

// The application's error handler: every exception that reaches the message loop is turned into
// a report (title line, message, details) by the formatter of its class, translated through
// the message file when it is a database error, appended to the log when it deserves it, and
// shown in TrFormErrorMes.
class TErrorHandler : public QObject {
    Q_OBJECT
public:
    explicit TErrorHandler(QObject* parent = nullptr);
    ~TErrorHandler() override;

    QString Caption;
    // Setting it opens the message file (a missing file has no sections); reading gives the
    // file's full path, or empty.
    QString IniFile() const { return iniPath_; }
    void SetIniFile(const QString& fileName);
    TrFileLocation IniLocation() const { return iniLocation_; }
    // Applies the current message file name again at the new place.
    void SetIniLocation(TrFileLocation location);
    QString LogFile;
    TrFileLocation LogLocation = flDefault;
    QString UserName;
    QString TitleMessage;
    QString Message;
    QStringList Description;
    bool SaveLog = false;
    bool ShowForm = true;
    TrEHStyle Style = ehError;
    QImage Picture;
    QString ExtBtnCaption;
    TrEHExtBtn ExtBtnVisible = ebNone;
    std::function<void(TErrorHandler&)> OnExtButtonClick;
    std::function<void(TErrorHandler&, bool& setVisible)> OnExtButtonSetVisible;

    // The message file as read for the current report.
    const MessageFile& Messages() const { return messages_; }
    // The full path of the log file, empty when there is none.
    QString LogFilePath() const;

    // Reports an exception: analyses it, logs it when SaveLog, shows it when ShowForm.
    void HandleAppException(QObject* sender, const std::exception& error);
    void AnalyzeException(const std::exception& error);
    // The message file's text for a database error text (empty when nothing applies); code
    // sections and keys match on `entries`. Sets SaveLog from the section used.
    QString TranslateMessage(const QString& text, const QList<TDBError>& entries = {});
    QString ExpandTemplate(const QString& value, const QString& errorText) const;
    // Appends the report to the log. A log that cannot be written adds a line saying so to the
    // report's details and is otherwise passed over: the report is still shown.
    void WriteLog();
    void ShowReport();
    void ExtButtonClick();

    // The window ShowReport shows, while it is shown (tests look at it).
    TrFormErrorMes* ReportWindow() const { return window_; }

private:
    QString iniName_;
    QString iniPath_;
    TrFileLocation iniLocation_ = flDefault;
    MessageFile messages_;
    TrFormErrorMes* window_ = nullptr;
};

// Installs the handler as the receiver of every exception that reaches the message loop
// (ErrorReporting); null removes it.
void InstallErrorHandler(TErrorHandler* handler);
