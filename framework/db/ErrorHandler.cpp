/*
 * Turns an exception into a report for the user and, when asked, into a log entry. The installed
 * handler gets the exception through ErrorReporting, clears the last report, finds a formatter by
 * the exception's class name and lets it fill the title, message, details and SaveLog. The log is
 * written next and the modal window comes last, so both read the same handler fields. Two
 * function-local statics hold the shared state: the list of formatters and the pointer to the
 * installed handler. Small helpers name exceptions and users, and one runs a stored procedure
 * inside a transaction.
 */
#include "framework/db/ErrorHandler.h"

#include <cxxabi.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/Guard.h"
#include "framework/ui/Help.h"
#include "framework/ui/Utils.h"
#include "platform/core/FileErrors.h"
#include "platform/data/DataErrors.h"
#include "platform/data/Database.h"
#include "platform/data/StoredProc.h"
#include "platform/settings/Registry.h"

namespace {

// Ties an exception class name to the function that fills the report for it.
struct TrEH {
    QString className;
    TrErrorFormatter formatter;
};

// The two-character line end stands first in the pattern, so "a\r\nb" gives two lines and not
// three with an empty one between. An empty text gives a list of one empty string, not an empty
// list.
QStringList linesOf(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineEnd);
}

// A message as a label and a text file show it: every line end one "\n".
QString withLineFeeds(const QString& text) {
    return linesOf(text).join(QLatin1Char('\n'));
}

// The static_cast rests on the registry: this formatter must be registered only for names whose
// objects really are EAnyError.
void formatAnyError(const std::exception& e, TErrorHandler& h) {
    const auto& error = static_cast<const EAnyError&>(e);
    h.TitleMessage = ExpandEscapes(error.title());
    h.Message = ExpandEscapes(error.message());
    const QString description = ExpandEscapes(error.description());
    // Without this test an empty description would become a list of one empty line, and
    // Description.isEmpty() would no longer tell that there are no details.
    h.Description = description.isEmpty() ? QStringList() : linesOf(description);
    h.SaveLog = !description.isEmpty();
}

// Details, and with them the log entry, exist only when the exception really is an EWin32Error;
// the checked cast leaves any other type with just its message.
void formatSystemError(const std::exception& e, TErrorHandler& h) {
    h.TitleMessage = QStringLiteral("Системная ошибка:");
    h.Message = ExceptionMessage(e);
    if (const auto* system = dynamic_cast<const EWin32Error*>(&e)) {
        h.Description = {
            QStringLiteral("Ошибка %1: %2").arg(system->errorCode()).arg(system->systemText())};
    }
    h.SaveLog = !h.Description.isEmpty();
}

// Sets no details and leaves SaveLog as AnalyzeException reset it, so such an error is shown but
// not logged.
void formatDatabaseError(const std::exception& e, TErrorHandler& h) {
    h.TitleMessage = QStringLiteral("Ошибка при работе с данными:");
    h.Message = ExceptionMessage(e);
}

// Builds the details from the entries of the error and takes the main message from the message
// file. An entry is tried for translation while Message is still empty, which holds only because
// AnalyzeException clears it first.
void formatEngineError(const std::exception& e, TErrorHandler& h) {
    h.TitleMessage = QStringLiteral("Ошибка при работе с базой данных:");
    const QList<TDBError>& entries = static_cast<const EDBEngineError&>(e).Errors();
    // Our client splits the server's status into one entry per code where the access layer of
    // old kept the whole text in one: an entry's full message is its text and every text after
    // it, so that the message file sees the whole report of the server.
    const auto fullMessage = [&entries](qsizetype from) {
        QStringList texts;
        for (qsizetype i = from; i < entries.size(); ++i) {
            texts.append(entries[i].Message);
        }
        return texts.join(QLatin1Char('\n'));
    };
    bool translated = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TDBError& entry = entries[i];
        QString text = entry.Message;
        // Takes off one trailing character, so an entry that is a lone line end becomes empty and
        // is skipped below.
        if (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))) {
            text.chop(1);
        }
        if (text.isEmpty()) {
            continue;
        }
        const bool last = i + 1 == entries.size();
        // Entries without a server code are passed over in favour of a later one that has it; the
        // last entry is tried whatever its code. With codes 0, 547, 0 and no empty texts, the
        // lookup happens at the second entry and sees the texts of the second and third.
        if (h.Message.isEmpty() && !h.IniFile().isEmpty() && (last || entry.NativeError != 0)) {
            const QString full = fullMessage(i);
            h.Message = h.TranslateMessage(full, entries.mid(i));
            translated = !h.Message.isEmpty();
            if (!translated) {
                // Filling Message even without a translation stops later entries from being looked
                // up. The text is provisional: the block after the loop replaces it.
                h.Message = full;
            }
        }
        if (entry.NativeError != 0) {
            h.Description.append(
                QStringLiteral("Ошибка сервера %1: %2").arg(entry.NativeError).arg(text));
        } else {
            // The code is shown whole and split into its two low bytes: 10753 (0x2A01) gives
            // category 42 and code 1.
            h.Description.append(QStringLiteral("Ошибка BDE %1 (категория: %2, код: %3): %4")
                                     .arg(entry.ErrorCode)
                                     .arg((entry.ErrorCode >> 8) & 0xFF)
                                     .arg(entry.ErrorCode & 0xFF)
                                     .arg(text));
        }
    }
    // Also reached when there is no message file or no entry with text, since translated is then
    // still false.
    if (!translated) {
        // No message file has a word for it: the server's own (English) text stays in the
        // details, and the report goes to the log so that the administrator can add one.
        h.Message = QStringLiteral(
            "Сервер базы данных не выполнил операцию. Сообщение сервера — в подробностях "
            "(кнопка «Подробнее»).");
        h.SaveLog = true;
    }
}

// SaveLog and Description stay as AnalyzeException cleared them.
void formatInputError(const std::exception& e, TErrorHandler& h) {
    h.TitleMessage = QStringLiteral("Ошибка ввода:");
    h.Message = ExceptionMessage(e);
}

// The list is built on the first call, so a formatter can be registered during static
// initialisation of another source file without depending on its order. Callers get the list
// itself, not a copy.
QList<TrEH>& registry() {
    static QList<TrEH> records = {
        {QStringLiteral("EAnyError"), formatAnyError},
        {QStringLiteral("EWin32Error"), formatSystemError},
        {QStringLiteral("EDatabaseError"), formatDatabaseError},
        {QStringLiteral("EDBEngineError"), formatEngineError},
        // A box's text the user mistyped: no fault of the program, so no advice and no log.
        {QStringLiteral("EInputError"), formatInputError},
    };
    return records;
}

// A picture of the platform's standard icons for the style.
QImage styleIcon(TrEHStyle style) {
    QStyle::StandardPixmap kind = QStyle::SP_MessageBoxCritical;
    switch (style) {
        case ehInformation:
            kind = QStyle::SP_MessageBoxInformation;
            break;
        case ehWarning:
            kind = QStyle::SP_MessageBoxWarning;
            break;
        case ehQuestion:
            kind = QStyle::SP_MessageBoxQuestion;
            break;
        // Every other style, ehCustom included, keeps the critical picture chosen above.
        default:
            break;
    }
    return QApplication::style()->standardIcon(kind).pixmap(64, 64).toImage();
}

// The long time of the locale without the time zone Qt adds to it.
QString longTime(const QTime& time) {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // A format such as "HH:mm:ss t" becomes "HH:mm:ss " here, and the trim below drops the space
    // that is left.
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

// The one place that knows which handler is in use; the handler's destructor compares itself with
// it. The pointer does not own the handler.
TErrorHandler*& installed() {
    static TErrorHandler* handler = nullptr;
    return handler;
}

}  // namespace

// ---------------------------------------------------------------- registry and helpers

void RegisterErrorFormatter(const QString& className, TrErrorFormatter formatter) {
    // New records go to the end and AnalyzeException takes the first match, so registering a name
    // that is already in the list does not replace the earlier formatter.
    registry().append({className, std::move(formatter)});
}

QStringList RegisteredErrorFormatters() {
    QStringList names;
    for (const TrEH& record : registry()) {
        names.append(record.className);
    }
    return names;
}

// The result is the key for the formatter lookup. The program's own exceptions give their name
// themselves; for others the C++ type name is demangled, so std::runtime_error comes out with its
// namespace and must be registered that way.
QString ExceptionClassName(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        return QString::fromLatin1(own->className());
    }
    int status = 0;
    // __cxa_demangle returns memory from malloc, which is why the deleter is std::free. When it
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(error).name());
}

// Own exceptions hand over their Unicode message directly; the bytes of what() are read in the
// locale's encoding.
QString ExceptionMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        return own->message();
    }
    return QString::fromLocal8Bit(error.what());
}

// The name comes from the system's user record for the real user id. The USER variable is only the
// fallback when there is no such record, and the result is empty if that is unset too.
QString SystemLoginName() {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

// The suffix tells which kind of name it is: the database user while connected, else the operating
// system's. A null database counts as not connected.
QString ConnectionUserName(const Database* database) {
    if (database && database->Connected()) {
        return database->UserName() + QStringLiteral(" (БД)");
    }
    return SystemLoginName() + QStringLiteral(" (ОС)");
}

// Joins a transaction that is already open and leaves its commit or rollback to the caller; only a
// transaction started here is ended here.
void ExecProcInTransaction(TStoredProc& procedure, Database& database) {
    const bool started = !database.InTransaction();
    if (started) {
        database.StartTransaction();
    }
    try {
        procedure.Prepare();
        procedure.ExecProc();
        if (started) {
            database.Commit();
        }
    } catch (...) {
        // A failed Commit lands here too, so the transaction may already be over; rolling back is
        // tried only while it is still open.
        if (started && database.InTransaction()) {
            try {
                database.Rollback();
            } catch (...) {
                // The procedure's failure is the one to report.
            }
        }
        // Passes on the procedure's or the commit's own exception, since a failure of the rollback
        // has been swallowed by the inner catch.
        throw;
    }
}

// ---------------------------------------------------------------- the report window

TrFormErrorMes::TrFormErrorMes(QWidget* parent) : QDialog(parent) {
    setObjectName("rFormErrorMes");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    setFixedWidth(368);
    // The height is that of the opened window: the details box starts at 142, is 93 high and
    // leaves a margin of 4, which makes 239.
    resize(368, 239);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(8, 8, 64, 64);
    Image1->setAlignment(Qt::AlignCenter);

    LError = new QLabel(this);
    LError->setObjectName("LError");
    LError->setGeometry(76, 8, 288, 16);
    QFont bold = LError->font();
    bold.setBold(true);
    LError->setFont(bold);

    LMessage = new QLabel(this);
    LMessage->setObjectName("LMessage");
    LMessage->setGeometry(76, 28, 288, 80);
    LMessage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    LMessage->setAlignment(Qt::AlignCenter);
    LMessage->setWordWrap(true);
    // Messages may hold characters such as < and &, which automatic format detection could take
    // for rich text.
    LMessage->setTextFormat(Qt::PlainText);
    LMessage->setMargin(4);

    BitBtnOk = new QPushButton("&OK", this);
    BitBtnOk->setObjectName("BitBtnOk");
    BitBtnOk->setGeometry(76, 114, 88, 25);
    BitBtnOk->setDefault(true);
    BitBtnOk->setProperty("helpContext", 10301);
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { done(mrOk); });

    BitBtnAll = new QPushButton("&Подробнее >>", this);
    BitBtnAll->setObjectName("BitBtnAll");
    BitBtnAll->setGeometry(170, 114, 100, 25);
    // Keeps Enter on the OK button even when the focus is on this one.
    BitBtnAll->setAutoDefault(false);
    BitBtnAll->setProperty("helpContext", 10302);
    connect(BitBtnAll, &QPushButton::clicked, this,
            [this] { Guarded([this] { BitBtnAllClick(); }); });

    // Starts hidden and without a caption; ShowReport gives it its text, its action and its
    // visibility.
    ExtButton = new QPushButton(this);
    ExtButton->setObjectName("ExtButton");
    ExtButton->setGeometry(276, 114, 88, 25);
    ExtButton->setAutoDefault(false);
    ExtButton->hide();

    MError = new QPlainTextEdit(this);
    MError->setObjectName("MError");
    MError->setGeometry(4, 142, 360, 93);
    MError->setReadOnly(true);
    MError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MError->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MError->setProperty("helpContext", 10304);
    MError->hide();

    // Must be read after the resize and before the first collapse, which fixes a smaller height;
    // BitBtnAllClick returns to this value.
    fullHeight_ = height();
}

// Cuts the window off at the upper edge of the details box, at a height of 142.
void TrFormErrorMes::collapse() {
    setFixedHeight(MError->geometry().top());
}

// Runs twice for a report, from ShowReport before the window is shown and again from showEvent, so
// it must stay harmless when repeated.
void TrFormErrorMes::FormActivate() {
    BitBtnAll->setEnabled(!MError->toPlainText().isEmpty());
    // isHidden tells whether the box itself was hidden. isVisible would not do, because it is
    // false for any child while the window is not yet on screen.
    if (MError->isHidden()) {
        collapse();
    }
}

// Switches between the short and the full window. The caption and the help topic of the button
// change with the state, as they describe what the next click does.
void TrFormErrorMes::BitBtnAllClick() {
    if (MError->isHidden()) {
        MError->show();
        setFixedHeight(fullHeight_);
        BitBtnAll->setText("&Кратко <<");
        BitBtnAll->setProperty("helpContext", 10303);
    } else {
        MError->hide();
        collapse();
        BitBtnAll->setText("&Подробнее >>");
        BitBtnAll->setProperty("helpContext", 10302);
    }
}

void TrFormErrorMes::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded([this] { FormActivate(); });
}

bool TrFormErrorMes::event(QEvent* event) {
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::EnterWhatsThisMode) {
        Guarded([this] { HelpSystem::ShowContext(helpContext_, QStringLiteral("VAVODA.VIV")); });
        // Reported as handled, so QDialog's own processing of these two events does not run after
        // the help topic is opened.
        return true;
    }
    return QDialog::event(event);
}

// ---------------------------------------------------------------- the handler

TErrorHandler::TErrorHandler(QObject* parent) : QObject(parent) {}

// The function given to ErrorReporting holds a plain pointer to the handler, so an installed
// handler must take itself out before it goes. Destroying a handler that is not installed leaves
// the current one in place.
TErrorHandler::~TErrorHandler() {
    if (installed() == this) {
        InstallErrorHandler(nullptr);
    }
}

// Keeps the name as given beside the path made from it, so that SetIniLocation can resolve it
// again. A name without a slash is looked for in the program's folder or beside the settings file;
// a name with one is used as a path, and iniLocation_ plays no part. An empty name leaves an empty
// message file.
void TErrorHandler::SetIniFile(const QString& fileName) {
    iniName_ = fileName.trimmed();
    iniPath_.clear();
    messages_ = MessageFile();
    if (iniName_.isEmpty()) {
        return;
    }
    QString path = iniName_;
    if (!path.contains(QLatin1Char('/'))) {
        const QString folder = iniLocation_ == flProgram
                                   ? Application::ProgramDir()
                                   : QFileInfo(SettingsStore::defaultFileName()).absolutePath();
        path = QDir(folder).filePath(path);
    }
    iniPath_ = QFileInfo(path).absoluteFilePath();
    messages_ = MessageFile(iniPath_);
}

void TErrorHandler::SetIniLocation(TrFileLocation location) {
    if (location == iniLocation_) {
        return;
    }
    iniLocation_ = location;
    SetIniFile(iniName_);
}

// An empty result means no log. Only a bare name with flProgram goes to the program's folder;
// anything else that is relative is taken from the current working directory.
QString TErrorHandler::LogFilePath() const {
    const QString name = LogFile.trimmed();
    if (name.isEmpty()) {
        return QString();
    }
    if (!name.contains(QLatin1Char('/')) && LogLocation == flProgram) {
        return QDir(Application::ProgramDir()).filePath(name);
    }
    return QFileInfo(name).absoluteFilePath();
}

void TErrorHandler::HandleAppException(QObject* sender, const std::exception& error) {
    Q_UNUSED(sender);
    Caption = Application::Title();
    AnalyzeException(error);
    // The log comes before the window on purpose: if writing fails, WriteLog adds the reason to
    // Description, and the user sees it among the details.
    if (SaveLog) {
        WriteLog();
    }
    if (ShowForm) {
        ShowReport();
    }
}

// Resets what formatters test or append to, then runs the first one whose name matches.
// TitleMessage is not reset, so a formatter must set it or the title of the previous report stays.
void TErrorHandler::AnalyzeException(const std::exception& error) {
    Message.clear();
    Description.clear();
    SaveLog = false;
    // Read again for every report: an administrator's edit counts from the next error on.
    if (!iniPath_.isEmpty()) {
        messages_ = MessageFile(iniPath_);
    }
    const QString className = ExceptionClassName(error);
    for (const TrEH& record : registry()) {
        // Only the name decides, not the base class: an exception derived from a registered class
        // but reporting another name gets the general report below.
        if (record.className.compare(className, Qt::CaseInsensitive) == 0) {
            record.formatter(error, *this);
            return;
        }
    }
    TitleMessage = QStringLiteral("Ошибка в программе:");
    // The exception's message is put in before the escapes are expanded, so escapes inside the
    // message are expanded as well.
    Message = ExpandEscapes(
        QStringLiteral("%1\\r\\rЕсли это сообщение будет появляться еще,\\rобратитесь к "
                       "программисту.")
            .arg(ExceptionMessage(error)));
    // Both values go in with one call, so a "%2" inside the first value is not taken for a place
    // to fill.
    Description = {QStringLiteral("Ошибка %1: %2").arg(className, ExceptionMessage(error))};
    SaveLog = true;
}

// Passes the address of SaveLog along, which lets the lookup set whether this error is logged.
QString TErrorHandler::TranslateMessage(const QString& text, const QList<TDBError>& entries) {
    return messages_.translate(text, entries, &SaveLog);
}

QString TErrorHandler::ExpandTemplate(const QString& value, const QString& errorText) const {
    return messages_.ExpandTemplate(value, errorText);
}

// Appends one entry: time, user and program, then the form and control in use, then the details
// or, without them, the message. It does not throw on a file failure but reports it through
// Description.
void TErrorHandler::WriteLog() {
    const QString path = LogFilePath();
    if (path.isEmpty()) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QString text = QLocale().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   longTime(now.time()) + QStringLiteral(" Пользователь: ") + UserName +
                   QStringLiteral(" Программа: ") + QCoreApplication::applicationFilePath() +
                   QLatin1Char('\n');
    // The report window is not open yet at this point, so the active window is still the one the
    // user was working in.
    if (const QWidget* form = QApplication::activeWindow()) {
        text += QStringLiteral("Форма: ") + form->objectName() + QStringLiteral(", ") +
                form->windowTitle() + QLatin1Char('\n');
        if (const QWidget* control = form->focusWidget()) {
            text += QStringLiteral("Элемент: ") + control->objectName() + QLatin1Char('\n');
        }
    }
    if (!Description.isEmpty()) {
        for (const QString& line : Description) {
            text += withLineFeeds(line) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    } else {
        text += withLineFeeds(Message) + QLatin1Char('\n');
    }
    QFile file(path);
    // Converted beforehand so that the number of bytes written can be compared with the full size;
    // the flush then brings out errors that buffering would hide.
    const QByteArray bytes = text.toUtf8();
    // The log holds the server's texts and paths: a new one is for its owner alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                   QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        Description.append(
            QStringLiteral("Журнал ошибок %1 не записан: %2").arg(path, FileErrorText(file)));
    }
}

void TErrorHandler::ShowReport() {
    // The platform has one alert sound for every style.
    QApplication::beep();
    TrFormErrorMes window(QApplication::activeWindow());
    // Picture is used only for ehCustom. The scaling keeps proportions, so a 128 by 64 picture
    // becomes 64 by 32 and is centred by the label.
    window.Image1->setPixmap(QPixmap::fromImage(Style == ehCustom ? Picture : styleIcon(Style))
                                 .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    window.setWindowTitle(Caption);
    window.LError->setText(TitleMessage);
    window.LMessage->setText(withLineFeeds(Message));
    window.MError->setPlainText(Description.join(QLatin1Char('\n')));
    window.ExtButton->setText(ExtBtnCaption);
    QObject::connect(window.ExtButton, &QPushButton::clicked, &window,
                     [this] { Guarded([this] { ExtButtonClick(); }); });
    // Without a click handler the extra button stays hidden whatever ExtBtnVisible says. With one,
    // the rule gives a first answer and OnExtButtonSetVisible, when set, may change it.
    bool visible = false;
    if (OnExtButtonClick) {
        switch (ExtBtnVisible) {
            case ebAlways:
                visible = true;
                break;
            case ebAsSaveLog:
                visible = SaveLog;
                break;
            case ebDescNotEmpty:
                // Lines of blanks count as empty: a description of "" and "  " is trimmed to
                // nothing and hides the button.
                visible = !Description.join(QLatin1Char('\n')).trimmed().isEmpty();
                break;
            case ebNone:
                break;
        }
        if (OnExtButtonSetVisible) {
            OnExtButtonSetVisible(*this, visible);
        }
    }
    window.ExtButton->setVisible(visible);
    // Sets the height and the state of the details button before the window appears, once MError
    // has its text.
    window.FormActivate();
    window_ = &window;
    // The window lives on the stack, so window_ must not outlive this call. The destructor clears
    // it even when ExecModal throws.
    struct Forget {
        TrFormErrorMes*& window;
        ~Forget() { window = nullptr; }
    } forget{window_};
    DialogSeam::ExecModal(window);
}

void TErrorHandler::ExtButtonClick() {
    if (OnExtButtonClick) {
        OnExtButtonClick(*this);
    }
}

// Makes the handler the receiver of reported exceptions, or removes the current one when given
// null. Ownership stays with the caller.
void InstallErrorHandler(TErrorHandler* handler) {
    installed() = handler;
    if (!handler) {
        ErrorReporting::SetHandler({});
        return;
    }
    ErrorReporting::SetHandler([handler](const std::exception& error) {
        // Nothing derived from std::exception leaves this function, so a failing report does not
        // turn into a new error for the code that reported the first.
        try {
            handler->HandleAppException(nullptr, error);
        } catch (const std::exception& failure) {
            // The report itself failed (no memory, a broken picture): the plain box still
            // tells the user what happened.
            AppMessageBox(
                ExceptionMessage(error) + QStringLiteral("\n\n") + ExceptionMessage(failure),
                MB_OK | MB_ICONERROR);
        }
    });
}
