// The error handler: the formatter of each exception class, the message file's translation
// (sections, keys, codes, templates, constants that refer to themselves), the log's lines, the
// report window, and exceptions that escape event handlers into the application's notify.
#include <sys/stat.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "app/Main.h"
#include "framework/db/ErrorHandler.h"
#include "framework/db/ServerMessages.h"
#include "framework/ui/Application.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/FrameworkSettings.h"
#include "framework/ui/Guard.h"
#include "platform/core/ProgramDir.h"
#include "platform/data/Database.h"
#include "platform/data/StoredProc.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Registry.h"
#include "tests/support/TestData.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

// Drives TErrorHandler from a raised exception to the translated message, the log and the report
// window. Most tests fill a handler through AnalyzeException or HandleAppException and compare its
// fields, or what a modal responder copied from the window. Small message files, logs and database
// copies go into one temporary directory shared by the tests. The installed handler, the program
// directory and the responder are global to the process, so the tests that set them clear them
// again. The last tests go through real event delivery, a database and the main window.
VESK_DECLARE_EXCEPTION(EMyDataError, EDatabaseError)
VESK_DECLARE_EXCEPTION(eDatabaseError, Exception)
VESK_DECLARE_EXCEPTION(EReportError, Exception)

namespace {

// The tests read this copy after the window has been answered, so it holds plain values and no
// pointers to widgets.
struct Report {
    QString caption, title, message, details, allText;
    bool allEnabled = false;
    bool extVisible = false;
    // The height on entry to the responder, before a test's own clicks can unfold the details.
    int collapsedHeight = 0;
};

// Answers every report window, keeping what it showed.
struct ReportLog {
    QList<Report> reports;
    // Runs after the report has been stored, while the window still exists. Clicks made here
    // therefore do not change the stored values.
    std::function<void(TrFormErrorMes&)> inside;
    ReportLog() {
        // The responder captures this object, so it must not stay installed longer than the object
        // lives; the destructor takes it out.
        DialogSeam::SetModalResponder([this](QDialog& dialog) {
            auto* window = qobject_cast<TrFormErrorMes*>(&dialog);
            if (!window) {
                // Other dialogs are cancelled and leave no record, so the size of the list counts
                // report windows alone.
                return int(mrCancel);
            }
            Report r;
            r.caption = window->windowTitle();
            r.title = window->LError->text();
            r.message = window->LMessage->text();
            r.details = window->MError->toPlainText();
            r.allText = window->BitBtnAll->text();
            r.allEnabled = window->BitBtnAll->isEnabled();
            // isHidden() tells about the button itself; isVisible() would also be false whenever
            // the window around it is not on screen.
            r.extVisible = !window->ExtButton->isHidden();
            r.collapsedHeight = window->height();
            reports << r;
            if (inside) {
                inside(*window);
            }
            return int(mrOk);
        });
    }
    ~ReportLog() { DialogSeam::SetModalResponder({}); }
};

// Writes UTF-8 and replaces an earlier file of the same name, which lets data rows reuse one name.
// On failure the path is empty, which SetIniFile takes as no message file, so the comparisons that
// follow fail.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        return QString();
    }
    return path;
}

// A text that ends with a line end gives an empty last element, which the expected lists must
// include. A file that cannot be opened gives one recognisable line instead of an empty list.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {"(unreadable)"};
    }
    return QString::fromUtf8(file.readAll()).split('\n');
}

// Builds one entry of an engine error. The category is the high part of the engine code and the
// subcode its low byte: 0x2C01 is 11265, which gives category 44 and code 1.
TDBError entry(const QString& message, int server, int sql = 0, int engine = 0) {
    TDBError e;
    e.Message = message;
    e.NativeError = server;
    e.SqlCode = sql;
    e.ErrorCode = engine;
    e.Category = engine / 256;
    e.SubCode = engine % 256;
    return e;
}

using Thrower = std::function<void()>;

// An object whose event handler fails.
class Failing : public QObject {
public:
    // Must be set before a User event arrives, since calling an empty std::function raises an
    // exception of its own.
    Thrower thrower;
    // The exception is let out of event() on purpose, so that it travels up into the application's
    // notify. Other events get the normal treatment.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            thrower();
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

// The data tables carry these types in their columns, which needs them known to the meta-type
// system.
Q_DECLARE_METATYPE(Thrower)
Q_DECLARE_METATYPE(QList<TDBError>)

class TestErrorHandler : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Qt Test runs this before each test function and each data row. The title is what the report
    // window shows as its caption.
    void init() { Application::SetTitle("Синтетический учет"); }

    // Expects the built-in formatters alone, in order of registration. It has to stay ahead of
    // registeredFormatterIsUsed, which adds one for the rest of the process; Qt Test runs the
    // slots in the order of their declaration.
    void registryOrder() {
        QCOMPARE(RegisteredErrorFormatters(),
                 (QStringList{"EAnyError", "EWin32Error", "EDatabaseError", "EDBEngineError",
                              "EInputError"}));
    }

    // The columns hold what the handler should contain after the analysis. In these rows the
    // report is marked for the log exactly when it has details.
    void formatterPerClass_data() {
        QTest::addColumn<Thrower>("thrower");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("description");
        QTest::addColumn<bool>("saveLog");
        // Appended to the message by the general report, the one titled "Ошибка в программе:".
        // Messages from a formatter found by class name do not get it.
        const QString advice =
            "\r\rЕсли это сообщение будет появляться еще,\rобратитесь к программисту.";
        // The doubled backslash puts the two characters \n into the text. The handler turns them
        // into a real line end in the message, and into separate list elements in the details.
        QTest::newRow("own title and details") << Thrower([] {
            throw EAnyError("Ошибка отчета:", "Нет данных\\nза период", "Строка 1\\nСтрока 2");
        }) << "Ошибка отчета:"
                                               << "Нет данных\r\nза период"
                                               << QStringList{"Строка 1", "Строка 2"} << true;
        QTest::newRow("own title, no details")
            << Thrower([] { throw EAnyError("Заголовок:", "Текст", ""); }) << "Заголовок:"
            << "Текст" << QStringList{} << false;
        QTest::newRow("system error") << Thrower([] {
            throw EWin32Error("Файл X не найден.", 2, "Нет такого файла или каталога");
        }) << "Системная ошибка:"
                                      << "Файл X не найден."
                                      << QStringList{"Ошибка 2: Нет такого файла или каталога"}
                                      << true;
        QTest::newRow("data layer")
            << Thrower([] { throw EDatabaseError("Поле 'NAME' должно иметь значение"); })
            << "Ошибка при работе с данными:"
            << "Поле 'NAME' должно иметь значение" << QStringList{} << false;
        QTest::newRow("mistyped input")
            << Thrower([] { throw EInputError("Неверная дата: 31.02.2027"); }) << "Ошибка ввода:"
            << "Неверная дата: 31.02.2027" << QStringList{} << false;
        // EConvertError is not among the registered names, so it gets the general report: the
        // message with the advice, and a detail line that names the class.
        QTest::newRow("conversion of no input")
            << Thrower([] { throw EConvertError("'x' не является целым числом"); })
            << "Ошибка в программе:"
            << "'x' не является целым числом" + advice
            << QStringList{"Ошибка EConvertError: 'x' не является целым числом"} << true;
        // This class derives from Exception and not from EDatabaseError, so its name, compared
        // without regard to case, is the one thing that can lead to the data formatter.
        QTest::newRow("class name in other case")
            << Thrower([] { throw eDatabaseError("Текст"); }) << "Ошибка при работе с данными:"
            << "Текст" << QStringList{} << false;
        // Base classes are not tried. Although it derives from EDatabaseError, the class has no
        // record under its own name and falls to the general report.
        QTest::newRow("derived class without a record")
            << Thrower([] { throw EMyDataError("Сбой"); }) << "Ошибка в программе:"
            << "Сбой" + advice << QStringList{"Ошибка EMyDataError: Сбой"} << true;
        QTest::newRow("base of the system error")
            << Thrower([] { throw EOSError("Не могу загрузить X.", 2); }) << "Ошибка в программе:"
            << "Не могу загрузить X." + advice
            << QStringList{"Ошибка EOSError: Не могу загрузить X."} << true;
        // Exceptions from outside the Exception family work too: the class name appears with its
        // namespace and the text comes from what().
        QTest::newRow("standard library")
            << Thrower([] { throw std::runtime_error("boom"); }) << "Ошибка в программе:"
            << "boom" + advice << QStringList{"Ошибка std::runtime_error: boom"} << true;
    }
    void formatterPerClass() {
        QFETCH(Thrower, thrower);
        TErrorHandler h;
        // Starts from a set flag and an old description, so the rows that expect false and an
        // empty list prove that the analysis resets both.
        h.SaveLog = true;
        h.Description = {"старое"};
        try {
            thrower();
            QFAIL("nothing raised");
        } catch (const std::exception& e) {
            // The exception is caught by reference to its base, which keeps the dynamic type; the
            // formatter is chosen by the name of that type.
            h.AnalyzeException(e);
        }
        QTEST(h.TitleMessage, "title");
        QTEST(h.Message, "message");
        QTEST(h.Description, "description");
        QTEST(h.SaveLog, "saveLog");
    }

    void registeredFormatterIsUsed() {
        // There is no call here to take the formatter out again, so EReportError keeps it for the
        // tests that follow.
        RegisterErrorFormatter("EReportError", [](const std::exception& e, TErrorHandler& h) {
            h.TitleMessage = "Отчет:";
            h.Message = "Свой: " + ExceptionMessage(e);
        });
        TErrorHandler h;
        h.AnalyzeException(EReportError("нет страниц"));
        QCOMPARE(h.TitleMessage, QString("Отчет:"));
        QCOMPARE(h.Message, QString("Свой: нет страниц"));
        QCOMPARE(RegisteredErrorFormatters().last(), QString("EReportError"));
    }

    // Entries as the client builds them: the message file sees the whole text from the first
    // entry with a server code on; the details list every entry.
    void engineErrorEntries() {
        // The first section is found by the start of the message text, the second by a server
        // code. Only the second has a <LOGGING> line.
        const QString ini = writeFile(dir, "entries.ini",
                                      "[violation of FOREIGN KEY]\n"
                                      "<DEFAULT>=Нет связанной записи\n"
                                      "[<CODE 335544345>]\n"
                                      "<DEFAULT>=Запись занята\n"
                                      "<LOGGING>=1\n");
        TErrorHandler h;
        h.SetIniFile(ini);
        // Three kinds of entry at once. The first has a server code and supplies the text to
        // translate, the second is blank and leaves no detail line, and the third has no server
        // code, so it is described by its engine code. The line end after the first text does not
        // reach the details.
        h.AnalyzeException(EDBEngineError(
            {entry("violation of FOREIGN KEY constraint \"FK\"\n", 335544466, -530, 0x2601),
             entry("", 0), entry("No such file", 0, -530, 0x2C01)}));
        QCOMPARE(h.TitleMessage, QString("Ошибка при работе с базой данных:"));
        QCOMPARE(h.Message, QString("Нет связанной записи"));
        QCOMPARE(
            h.Description,
            (QStringList{"Ошибка сервера 335544466: violation of FOREIGN KEY constraint \"FK\"",
                         "Ошибка BDE 11265 (категория: 44, код: 1): No such file"}));
        // A matching section without <LOGGING> does not switch the log on, even though the report
        // has details.
        QCOMPARE(h.SaveLog, false);

        // Keyed on the Firebird code of a later entry; the section's logging applies.
        h.AnalyzeException(
            EDBEngineError({entry("lock conflict on no wait transaction", 335544345, -913, 0x2801),
                            entry("deadlock", 335544336, -913, 0x2802)}));
        // No section name begins this text. The match comes from code 335544345, and the
        // <LOGGING>=1 of that section sets SaveLog.
        QCOMPARE(h.Message, QString("Запись занята"));
        QCOMPARE(h.SaveLog, true);

        // Nothing in the file for it: a Russian message, the server's text in the details, and
        // the report is logged.
        h.AnalyzeException(EDBEngineError({entry("internal consistency check", 335544333)}));
        QCOMPARE(h.Message, QString("Сервер базы данных не выполнил операцию. Сообщение сервера "
                                    "— в подробностях (кнопка «Подробнее»)."));
        QCOMPARE(h.Description,
                 QStringList{"Ошибка сервера 335544333: internal consistency check"});
        // An untranslated error is logged, so the server's own wording is kept for whoever has to
        // add it to the message file.
        QCOMPARE(h.SaveLog, true);

        // Without a message file too.
        h.SetIniFile(QString());
        QCOMPARE(h.IniFile(), QString());
        // This entry has no codes at all and there is no file to search, yet the user still gets
        // the general Russian message.
        h.AnalyzeException(EDBEngineError({entry("lock conflict on no wait transaction", 0)}));
        QVERIFY(h.Message.startsWith("Сервер базы данных не выполнил операцию."));
        QCOMPARE(h.SaveLog, true);
    }

    // A real refusal of the server through the shipped message file.
    void serverRefusalInRussian() {
        // Each run works on its own copy of the ledger, so the attempted insert cannot disturb
        // another test.
        const QString path = TestLedger::FreshCopy(dir, "refusal.fdb");
        Database database;
        database.SetParams({"SERVER NAME=" + path});
        database.Open("SYSDBA", "");
        TErrorHandler h;
        h.SetIniFile(DefaultMessageFilePath());
        try {
            // Division 12345 does not exist, so the server refuses the row through the foreign key
            // from ACCOUNT to its division.
            TestData::Exec(database,
                           "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, "
                           "ACCTYPE, ACCTYPE1) VALUES (5001, 5001, 'Касса', 12345, 'A', 'B', 'K')");
            // Reached when the insert succeeds; without it the test would pass having checked
            // nothing.
            QFAIL("the server took an account of a missing division");
        } catch (const EDBEngineError& e) {
            h.AnalyzeException(e);
            QCOMPARE(h.Message, QString("Раздел плана счетов не найден"));
            QVERIFY2(
                h.Description.first().startsWith("Ошибка сервера 335544466: violation of "
                                                 "FOREIGN KEY constraint \"FK_ACCOUNT_DIVISION\""),
                qPrintable(h.Description.join('\n')));
            // Every entry of this error yields one detail line; none is blank as in
            // engineErrorEntries.
            QCOMPARE(h.Description.size(), e.ErrorCount());
            QCOMPARE(h.SaveLog, false);
        }
    }

    // The shipped message file keys the cancel of a long statement on its code: the server's
    // text for it says nothing the user would understand.
    void shippedFileKeysOnCodes() {
        TErrorHandler h;
        h.SetIniFile(DefaultMessageFilePath());
        h.AnalyzeException(
            EDBEngineError({entry("operation was cancelled", 335544794, -901, 0x3301)}));
        QCOMPARE(h.Message, QString("Операция прервана по просьбе пользователя"));
        QCOMPARE(h.Description, QStringList{"Ошибка сервера 335544794: operation was cancelled"});
    }

    // Each row is a message file, the text and entries to look up, and SaveLog before and after.
    // An empty expected text means that no section gave a translation, or that its default is
    // empty.
    void translate_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TDBError>>("entries");
        QTest::addColumn<bool>("logBefore");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logAfter");
        const QList<TDBError> none;
        const QList<TDBError> lock{
            entry("lock conflict on no wait transaction", 335544345, -913, 0x2801)};
        QTest::newRow("section begins the text, case ignored")
            << "[lock conflict]\n<DEFAULT>=Занято\n"
            << "LOCK CONFLICT on no wait" << none << false << "Занято" << false;
        QTest::newRow("section elsewhere in the text")
            << "[lock conflict]\n<DEFAULT>=Занято\n"
            << "deadlock - lock conflict" << none << false << "" << false;
        // The parts of a key are separated by ";" and one of them is enough: "foo" is absent, but
        // "bar" is found as BAR.
        QTest::newRow("a key part anywhere in the text")
            << "[err]\nfoo;bar=Б\n<DEFAULT>=Д\n"
            << "err: xx BAR yy" << none << false << "Б" << false;
        // The key "zzz;" has an empty second part. Taken as a search text it would be found
        // everywhere, and the key would win over the default.
        QTest::newRow("empty key part matches nothing")
            << "[err]\nzzz;=Б\n<DEFAULT>=Д\n"
            << "err: xx" << none << false << "Д" << false;
        // The order in the file decides, not the order in the text: yy comes first in the text,
        // but xx is the first key.
        QTest::newRow("first key of the section") << "[err]\nxx=1\nyy=2\n"
                                                  << "err yy xx" << none << false << "1" << false;
        // Both names begin the text "err k", so both sections apply and the later one replaces the
        // earlier result.
        QTest::newRow("the last applicable section wins")
            << "[err]\nk=первый\n[err k]\nk=второй\n"
            << "err k" << none << false << "второй" << false;
        // A default is weaker than a key: [err k] comes later, but it has only a default and so
        // leaves the text found in [err].
        QTest::newRow("a later default keeps an earlier key's text")
            << "[err]\nk=ключ\n[err k]\n<DEFAULT>=умолчание\n"
            << "err k" << none << false << "ключ" << false;
        // The section applies although it yields no translation. The text itself comes back, and
        // <LOGGING> still takes effect.
        QTest::newRow("no key, no default: the text, logging of the section")
            << "[err]\nzz=Б\n<LOGGING>=1\n"
            << "err text" << none << false << "err text" << true;
        QTest::newRow("logging 0 clears") << "[err]\n<DEFAULT>=Д\n<LOGGING>=0\n"
                                          << "err" << none << true << "Д" << false;
        QTest::newRow("no logging keeps the current") << "[err]\n<DEFAULT>=Д\n"
                                                      << "err" << none << true << "Д" << true;
        // A matched key with an empty value means "show the text itself". An empty <DEFAULT>, in a
        // later row, gives an empty result instead.
        QTest::newRow("empty value gives the text") << "[err]\nx=\n"
                                                    << "err x" << none << false << "err x" << false;
        // The file holds a backslash and an n in the section name, which must match the carriage
        // return and line feed of the text.
        QTest::newRow("escapes in section names")
            << "[первая\\nвторая]\n<DEFAULT>=Д\n"
            << "первая\r\nвторая строка" << none << false << "Д" << false;
        // The empty result tells the caller that nothing applied, and SaveLog keeps its earlier
        // value.
        QTest::newRow("no section") << "[other]\n<DEFAULT>=Д\n"
                                    << "err" << none << true << "" << true;
        QTest::newRow("empty default") << "[err]\n<DEFAULT>=\n"
                                       << "err" << none << false << "" << false;
        // The server's text is shown as the server wrote it, never read as a template: names
        // of constants in it (a value the user typed, quoted by the server) stay, and so do
        // backslashes (a file name).
        const QString named = "[<CONSTANTS>]\nREFRESH=Обновите\nB=<MESSAGE>\n";
        QTest::newRow("the text of an empty value")
            << named + "[err]\nx=\n"
            << "err x <REFRESH> C:\\new\\table.fdb" << none << false
            << "err x <REFRESH> C:\\new\\table.fdb" << false;
        QTest::newRow("the text without a default")
            << named + "[err]\nzz=Б\n"
            << "err <REFRESH>\\t" << none << false << "err <REFRESH>\\t" << false;
        // The template keeps what stands between string " and the closing quote. That piece
        // happens to be <REFRESH>, the name of a constant, and must come out unexpanded.
        QTest::newRow("a cut of the text")
            << named + "[conversion error]\n<DEFAULT>=string \"<MESSAGE>\"\n"
            << "conversion error from string \"<REFRESH>\"" << none << false << "<REFRESH>"
            << false;
        // Else a constant cutting the text that names it would copy the text into itself up to
        // the bound of replacements.
        QTest::newRow("a constant cutting the text that names it")
            << named + "[err]\n<DEFAULT>=<B>\n"
            << "err <B><B>" << none << false << "err <B><B>" << false;
        // Codes: "<CODE n>" (Firebird), "<SQLCODE n>", "<ENGINE n>"; never a text.
        QTest::newRow("code section") << "[<CODE 335544345>]\n<DEFAULT>=Занято\n"
                                      << "lock conflict" << lock << false << "Занято" << false;
        QTest::newRow("code section, other code")
            << "[<CODE 335544466>]\n<DEFAULT>=Связь\n"
            << "lock conflict" << lock << false << "" << false;
        QTest::newRow("code section, no codes: the text does not match it")
            << "[<CODE 335544345>]\n<DEFAULT>=Занято\n"
            << "<CODE 335544345> written in the text" << none << false << "" << false;
        // Key parts may mix texts and codes: "nothing" is not in the text, but the SQL code -913
        // of the entry matches.
        QTest::newRow("code key in a text section")
            << "[lock]\nnothing;<SQLCODE -913>=По коду SQL\n<DEFAULT>=Д\n"
            << "lock conflict" << lock << false << "По коду SQL" << false;
        QTest::newRow("engine code in hexadecimal")
            << "[lock]\n<ENGINE 0x2801>=Категория 0x28\n<DEFAULT>=Д\n"
            << "lock conflict" << lock << false << "Категория 0x28" << false;
        // 10241 is 0x2801 in decimal, so this key names the same engine code as the row before,
        // with spaces and lower case allowed.
        QTest::newRow("engine code in decimal, spaces and case")
            << "[lock]\n< engine  10241>=Десятичный\n<DEFAULT>=Д\n"
            << "lock conflict" << lock << false << "Десятичный" << false;
        // The text contains the malformed key word for word, which shows that a part written as a
        // code is not tried as text either.
        QTest::newRow("malformed code matches nothing")
            << "[lock]\n<CODE abc>=Плохо\n<DEFAULT>=Д\n"
            << "lock conflict <CODE abc>" << lock << false << "Д" << false;
        // The entry's SQL code is 0, which stands for "none given". Matching it would apply the
        // section to errors that have no SQL code.
        QTest::newRow("code 0 is no code")
            << "[<SQLCODE 0>]\n<DEFAULT>=Ноль\n"
            << "x" << QList<TDBError>{entry("x", 335544345)} << false << "" << false;
    }
    void translate() {
        QFETCH(QString, ini);
        QFETCH(QString, text);
        QFETCH(QList<TDBError>, entries);
        QFETCH(bool, logBefore);
        TErrorHandler h;
        // A new handler in each row reads the file afresh, so the shared file name carries nothing
        // over from the row before.
        h.SetIniFile(writeFile(dir, "translate.ini", ini));
        h.SaveLog = logBefore;
        // The translation comes first because it may change SaveLog, which the next line compares.
        QTEST(h.TranslateMessage(text, entries), "expected");
        QTEST(h.SaveLog, "logAfter");
    }

    // <MESSAGE> is cut by the template text around it: what stands to its left and right is
    // searched for in the message, and the part between is kept. The rows also cover escapes and
    // constants named in angle brackets.
    void expandTemplate_data() {
        QTest::addColumn<QString>("constants");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        const QString text = "violation of FOREIGN KEY constraint \"FK_A\" on table \"T\"";
        QTest::newRow("message alone") << ""
                                       << "<MESSAGE>" << text;
        // To the left stands constraint " and to the right " on, so FK_A remains.
        QTest::newRow("left and right cut") << ""
                                            << "constraint \"<MESSAGE>\" on"
                                            << "FK_A";
        // The word "nothing" does not occur in the message. A cut that fails gives the whole
        // message, so no information is lost.
        QTest::newRow("left missing: the whole text") << ""
                                                      << "nothing<MESSAGE>\"" << text;
        QTest::newRow("right only: before it") << ""
                                               << "<MESSAGE> constraint"
                                               << "violation of FOREIGN KEY";
        QTest::newRow("left only: after it") << ""
                                             << "table <MESSAGE>"
                                             << "\"T\"";
        QTest::newRow("marker in any case") << ""
                                            << "table <message>"
                                            << "\"T\"";
        // The file form \n becomes a carriage return with a line feed, \t a tab, and a doubled
        // backslash a single one.
        QTest::newRow("escapes") << ""
                                 << "строка\\nдве\\t\\\\"
                                 << "строка\r\nдве\t\\";
        QTest::newRow("constant in a constant")
            << "REFRESH=Обновите данные\nCONFLICT=Занято. <REFRESH>\n"
            << "<CONFLICT>!"
            << "Занято. Обновите данные!";
        QTest::newRow("constant names in any case") << "A=а\n"
                                                    << "<a><A>"
                                                    << "аа";
        // An unknown name and empty brackets are copied as they stand, and the scan continues
        // after them.
        QTest::newRow("not a constant stays, scan goes on") << "A=а\n"
                                                            << "<A> <B> x <>"
                                                            << "а <B> x <>";
        // <LT> yields "<", which together with the following "A>" spells <A>. Replaced text is not
        // joined with the rest and read again, so it is not expanded.
        QTest::newRow("a constant's text is final") << "LT=<\nA=а\n"
                                                    << "<LT>A>"
                                                    << "<A>";
        // The marker inside a constant is cut by the constant's own surroundings, not by the words
        // of the template that uses it.
        QTest::newRow("a constant cutting the text") << "NAME=constraint \"<MESSAGE>\"\n"
                                                     << "Связь <NAME> нарушена"
                                                     << "Связь FK_A нарушена";
        // Constants that refer to themselves stay as written; the others still expand.
        QTest::newRow("refers to itself") << "A=x<A>\n"
                                          << "<A>"
                                          << "<A>";
        // The cycle runs from A through B and C back to A, so both names in the template stay as
        // written.
        QTest::newRow("refers to itself through others") << "A=1<B>\nB=2<C>\nC=3<A>\n"
                                                         << "[<A>|<C>]"
                                                         << "[<A>|<C>]";
        // B is not part of the cycle and expands; the <A> inside it refers to itself and stays.
        QTest::newRow("uses a self-referring one") << "A=<A>\nB=б<A>\n"
                                                   << "<B>"
                                                   << "б<A>";
    }
    // An empty first column leaves a constants section with no entries.
    void expandTemplate() {
        QFETCH(QString, constants);
        QFETCH(QString, value);
        TErrorHandler h;
        h.SetIniFile(writeFile(dir, "template.ini", "[<CONSTANTS>]\n" + constants));
        QTEST(
            h.ExpandTemplate(value, "violation of FOREIGN KEY constraint \"FK_A\" on table \"T\""),
            "expected");
    }

    // A value that doubles at every level ends without filling the memory, and a key's
    // translation with self-referring constants ends too.
    void expansionIsBounded() {
        QString constants = "[<CONSTANTS>]\n";
        // Each constant names the next one twice, so D0 in full would be 2 to the power of 40
        // letters, about a million million.
        for (int i = 0; i < 40; ++i) {
            constants += QStringLiteral("D%1=<D%2><D%2>\n").arg(i).arg(i + 1);
        }
        constants += "D40=x\nLOOP=<LOOP><LOOP>\n[err]\n<DEFAULT>=<D0><LOOP>\n";
        TErrorHandler h;
        h.SetIniFile(writeFile(dir, "bounded.ini", constants));
        const QString result = h.TranslateMessage("err");
        // The start shows that expansion really took place, and the end that the text after the
        // cut-off is still copied. The size limit is generous; it tells a bounded result from a
        // doubling one.
        QVERIFY(result.startsWith("xx"));
        QVERIFY(result.endsWith("<LOOP>"));
        QVERIFY2(result.size() < 100000, qPrintable(QString::number(result.size())));
        // The D constants are huge but not circular, so LOOP is the one name listed.
        QCOMPARE(h.Messages().selfReferring(), QStringList{"LOOP"});
    }

    // A large message file is read and applied in time linear in its size: sections, keys and
    // constants are found through indexes, and which constants refer to themselves is worked out
    // once per file, never per constant and per report.
    void largeFileInLinearTime() {
        QString ini = "[<CONSTANTS>]\n";
        // A chain of 20000 constants, each naming the next. Following it anew from every constant
        // would take about 200 million steps.
        for (int i = 0; i < 20000; ++i) {
            ini += QStringLiteral("C%1=<C%2>\n").arg(i).arg(i + 1);
        }
        ini += "C20000=конец\nL1=<L2>\nL2=<L1>\n";
        for (int i = 0; i < 20000; ++i) {
            ini += QStringLiteral("[err %1]\nk%1=Ошибка %1\n").arg(i);
        }
        // Repeats the name of an existing section with a new key. C19990 reaches the end of the
        // chain in ten steps, while L1 and L2 name each other and stay.
        ini += "[err 19999]\nk=<C19990><L1>\n";
        TErrorHandler h;
        h.SetIniFile(writeFile(dir, "large.ini", ini));
        // The text also begins with the names err 1, err 19, err 199 and err 1999, but their keys
        // do not occur in it. No time is measured here; quadratic work would show as a very long
        // run.
        QCOMPARE(h.TranslateMessage("err 19999 k"), QString("конец<L1>"));
        QCOMPARE(h.Messages().selfReferring(), QStringList({"L1", "L2"}));
    }

    void iniLocation() {
        ScopedSettingsHome home;
        TErrorHandler h;
        // Spaces around the name are dropped, and a relative name is looked for in the settings
        // folder unless another location is set.
        h.SetIniFile("  errors.ini ");
        QCOMPARE(h.IniFile(), QDir(home.path()).filePath("vesk/errors.ini"));
        SetProgramDir(dir.path());
        // The location applies to the name already set, so SetIniFile need not be called again.
        h.SetIniLocation(flProgram);
        QCOMPARE(h.IniFile(), dir.filePath("errors.ini"));
        SetProgramDir(QString());
        // An absolute path is used as it is, although the location is still the program's folder.
        h.SetIniFile(dir.filePath("own.ini"));
        QCOMPARE(h.IniFile(), dir.filePath("own.ini"));
        // A name of spaces alone counts as no message file.
        h.SetIniFile("   ");
        QCOMPARE(h.IniFile(), QString());
    }

    void logLines() {
        const QString log = dir.filePath("errors.log");
        // WriteLog appends, so a file left from before would upset the line count below.
        QFile::remove(log);
        QWidget form;
        form.setObjectName("FormTran");
        form.setWindowTitle("Проводки");
        auto* amount = new QLineEdit(&form);
        amount->setObjectName("EditAmount");
        form.show();
        QApplication::setActiveWindow(&form);
        // The log names the active window and the focused control. Activation arrives from the
        // window system later, so without the wait these lines could be missing.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        amount->setFocus();

        TErrorHandler h;
        h.LogFile = log;
        h.UserName = "ivanova (БД)";
        h.AnalyzeException(EAnyError("Т:", "Сообщение", "Первая\\nВторая"));
        h.WriteLog();
        // With the form hidden there is no active window, and the second entry must have no lines
        // for form and control.
        form.hide();
        h.AnalyzeException(EDatabaseError("Одна\rстрока"));
        h.WriteLog();

        const QStringList lines = readLines(log);
        // Six elements belong to the first entry: the head, form, control, two detail lines and a
        // blank. Four belong to the second: the head, two message lines and the empty piece after
        // the last line end.
        QVERIFY2(lines.size() == 10, qPrintable(lines.join("|")));
        // The pattern is anchored at both ends, so extra text in the head fails. The program path
        // is escaped because its dots would otherwise match other characters.
        const QRegularExpression head(
            "^(\\d\\d\\.\\d\\d\\.\\d{4}) \\d\\d:\\d\\d:\\d\\d Пользователь: ivanova \\(БД\\) "
            "Программа: " +
            QRegularExpression::escape(QCoreApplication::applicationFilePath()) + "$");
        QVERIFY2(head.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        // The date follows the short format of the default locale, which here has to give
        // two-digit day and month and a four-digit year.
        QCOMPARE(head.match(lines[0]).captured(1),
                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(lines.mid(1, 5), (QStringList{"Форма: FormTran, Проводки", "Элемент: EditAmount",
                                               "Первая", "Вторая", ""}));
        // Appended; no window is active now. Without details the message, its line ends as line
        // ends of the file.
        QVERIFY2(head.match(lines[6]).hasMatch(), qPrintable(lines[6]));
        QCOMPARE(lines.mid(7), (QStringList{"Одна", "строка", ""}));
    }

    // The log holds server texts and paths: a new one is its owner's alone, whatever the umask.
    void newLogIsPrivate() {
        const QString log = dir.filePath("private.log");
        QFile::remove(log);
        // With an empty umask the system takes no permissions away, so a private file can come
        // only from the code that creates it. The mask belongs to the whole process and is put
        // back right after the write.
        const mode_t saved = ::umask(0);
        TErrorHandler h;
        h.LogFile = log;
        h.AnalyzeException(EAnyError("Т:", "Сообщение", "Подробно"));
        h.WriteLog();
        ::umask(saved);
        QVERIFY(QFileInfo::exists(log));
        // Qt reports the rights of the owner and those of the current user separately. They
        // coincide here because the test owns the file; group and others must have none.
        QCOMPARE(QFile::permissions(log),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void logLocation() {
        TErrorHandler h;
        // Without a file name there is no path, whatever the location.
        QCOMPARE(h.LogFilePath(), QString());
        h.LogFile = "vesk.log";
        QCOMPARE(h.LogFilePath(), QDir::current().absoluteFilePath("vesk.log"));
        // The same relative name now resolves against the program's folder instead of the current
        // directory.
        h.LogLocation = flProgram;
        SetProgramDir(dir.path());
        QCOMPARE(h.LogFilePath(), dir.filePath("vesk.log"));
        SetProgramDir(QString());
    }

    void unwritableLogStillReports() {
        ReportLog reports;
        TErrorHandler h;
        // Folders cannot be created under /proc, so the write fails even for an administrator.
        h.LogFile = "/proc/no-such-folder/errors.log";
        h.HandleAppException(nullptr, EAnyError("Т:", "Сообщение", "Подробно"));
        QCOMPARE(reports.reports.size(), 1);
        // The failure to log is added below the original details and does not replace them. The
        // system's reason after the colon varies, so only the start is compared.
        QVERIFY2(reports.reports[0].details.startsWith(
                     "Подробно\nЖурнал ошибок /proc/no-such-folder/errors.log не записан: "),
                 qPrintable(reports.reports[0].details));
    }

    void reportWindow() {
        ReportLog reports;
        reports.inside = [](TrFormErrorMes& w) {
            // Folded, the window ends exactly where the details box begins. The first click
            // unfolds it to the full height and the second must restore the folded state, caption
            // included.
            QCOMPARE(w.height(), w.MError->geometry().top());
            w.BitBtnAll->click();
            QCOMPARE(w.height(), w.FullHeight());
            QVERIFY(!w.MError->isHidden());
            QCOMPARE(w.BitBtnAll->text(), QString("&Кратко <<"));
            w.BitBtnAll->click();
            QCOMPARE(w.height(), w.MError->geometry().top());
            QCOMPARE(w.BitBtnAll->text(), QString("&Подробнее >>"));
        };
        TErrorHandler h;
        h.HandleAppException(nullptr, EAnyError("Заголовок:", "Строка\\rвторая", "Деталь"));
        QCOMPARE(reports.reports.size(), 1);
        const Report& r = reports.reports[0];
        // The handler was given no caption of its own, so it takes the application title set in
        // init().
        QCOMPARE(r.caption, QString("Синтетический учет"));
        QCOMPARE(h.Caption, QString("Синтетический учет"));
        QCOMPARE(r.title, QString("Заголовок:"));
        QCOMPARE(r.message, QString("Строка\nвторая"));
        QCOMPARE(r.details, QString("Деталь"));
        // Stored before the clicks above, hence the caption of the folded state.
        QCOMPARE(r.allText, QString("&Подробнее >>"));
        QVERIFY(r.allEnabled);
        QCOMPARE(r.collapsedHeight, 142);

        // The earlier clicks must not run again: without details the button is disabled and would
        // not unfold the window.
        reports.inside = {};
        h.HandleAppException(nullptr, EDatabaseError("Без подробностей"));
        QVERIFY(!reports.reports[1].allEnabled);
        // ShowForm off: nothing shown.
        h.ShowForm = false;
        h.HandleAppException(nullptr, EDatabaseError("Тихо"));
        // Two windows have been shown so far; the quiet report must not add a third.
        QCOMPARE(reports.reports.size(), 2);
    }

    // Whether there are details also decides SaveLog for EAnyError, so the same column drives both
    // the "as logged" and the "details" rules.
    void extraButton_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("withDetails");
        QTest::addColumn<int>("overrule");  // -1 none, 0 hide, 1 show
        QTest::addColumn<bool>("visible");
        QTest::newRow("always") << int(ebAlways) << true << false << -1 << true;
        // A button without a click handler would do nothing, so it stays hidden even when the
        // visibility event asks for it.
        QTest::newRow("always, no click handler") << int(ebAlways) << false << true << 1 << false;
        QTest::newRow("never") << int(ebNone) << true << true << -1 << false;
        QTest::newRow("as logged, logged") << int(ebAsSaveLog) << true << true << -1 << true;
        QTest::newRow("as logged, not logged") << int(ebAsSaveLog) << true << false << -1 << false;
        QTest::newRow("details, some") << int(ebDescNotEmpty) << true << true << -1 << true;
        QTest::newRow("details, none") << int(ebDescNotEmpty) << true << false << -1 << false;
        QTest::newRow("overruled to hide") << int(ebAlways) << true << true << 0 << false;
        QTest::newRow("overruled to show") << int(ebNone) << true << false << 1 << true;
    }
    void extraButton() {
        QFETCH(int, rule);
        QFETCH(bool, handler);
        QFETCH(bool, withDetails);
        QFETCH(int, overrule);
        ReportLog reports;
        int clicks = 0;
        reports.inside = [&](TrFormErrorMes& w) {
            if (!w.ExtButton->isHidden()) {
                // Clicks only a button that is offered, so the count at the end can be compared
                // with its visibility.
                w.ExtButton->click();
            }
        };
        TErrorHandler h;
        h.ExtBtnCaption = "Отправить";
        // The table keeps the rule as an int, which needs no meta-type of its own.
        h.ExtBtnVisible = TrEHExtBtn(rule);
        if (handler) {
            h.OnExtButtonClick = [&](TErrorHandler& sender) {
                QCOMPARE(&sender, &h);
                ++clicks;
            };
        }
        // With -1 the event stays unset and the rule alone decides; otherwise the event has the
        // last word.
        if (overrule >= 0) {
            h.OnExtButtonSetVisible = [overrule](TErrorHandler&, bool& visible) {
                visible = overrule == 1;
            };
        }
        h.HandleAppException(nullptr,
                             withDetails ? EAnyError("Т:", "С", "Д") : EAnyError("Т:", "С", ""));
        QCOMPARE(reports.reports.size(), 1);
        QTEST(reports.reports[0].extVisible, "visible");
        QCOMPARE(clicks, reports.reports[0].extVisible ? 1 : 0);
    }

    void customPicture() {
        ReportLog reports;
        QImage shown;
        // Takes a copy as an image, since the label cannot be asked once the window is gone.
        reports.inside = [&](TrFormErrorMes& w) { shown = w.Image1->pixmap().toImage(); };
        TErrorHandler h;
        h.Style = ehCustom;
        h.Picture = QImage(64, 64, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        h.Picture.fill(Qt::magenta);
        h.HandleAppException(nullptr, EDatabaseError("x"));
        QCOMPARE(shown.size(), QSize(64, 64));
        QCOMPARE(shown.pixelColor(32, 32), QColor(Qt::magenta));
        // The picture is still set, but a style other than ehCustom must not use it.
        h.Style = ehWarning;
        h.HandleAppException(nullptr, EDatabaseError("x"));
        QVERIFY(!shown.isNull());
        QVERIFY(shown.pixelColor(32, 32) != QColor(Qt::magenta));
    }

    // An exception that escapes an event handler reaches the installed handler through the
    // application's notify; the silent abort is dropped there.
    void escapedExceptionsReachTheHandler() {
        ReportLog reports;
        TErrorHandler h;
        InstallErrorHandler(&h);
        Failing failing;
        failing.thrower = [] { throw EDatabaseError("Сбой в обработчике"); };
        QEvent sent(QEvent::User);
        // Delivered at once through notify. If notify let the exception pass, it would come out of
        // this call and fail the test.
        QCoreApplication::sendEvent(&failing, &sent);
        // The queue takes ownership of a posted event, so it is made with new, unlike the one sent
        // above from the stack.
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        // Abort() raises the silent exception. Three deliveries fail in all, but only the first
        // two may produce a report.
        failing.thrower = [] { Abort(); };
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        // Done before the comparisons, because a failed one returns at once and the global pointer
        // would be left at a destroyed handler.
        InstallErrorHandler(nullptr);
        QCOMPARE(reports.reports.size(), 2);
        QCOMPARE(reports.reports[1].message, QString("Сбой в обработчике"));
        QCOMPARE(reports.reports[1].title, QString("Ошибка при работе с данными:"));
    }

    void failingHandlerKeepsModalDialogOpen() {
        ReportLog reports;
        TErrorHandler h;
        InstallErrorHandler(&h);
        QDialog dialog;
        auto* button = new QPushButton("Сохранить", &dialog);
        QObject::connect(button, &QPushButton::clicked, &dialog,
                         [] { throw EDatabaseError("Запись не сохранена"); });
        bool openAfter = false;
        // Fires once the loop inside exec() is running, so the click happens while the dialog is
        // modal.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            // Taken straight after the failed click and before done() closes the dialog, and
            // compared after the loop has ended.
            openAfter = dialog.isVisible();
            dialog.done(QDialog::Rejected);
        });
        // The real modal loop; the report is answered by the seam.
        const int result = dialog.exec();
        InstallErrorHandler(nullptr);
        QVERIFY(openAfter);
        // Rejected comes from the done() call above, not from the exception.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(reports.reports.size(), 1);
        QCOMPARE(reports.reports[0].message, QString("Запись не сохранена"));
    }

    // A missing or closed database gives the login of the operating system, marked (ОС); an open
    // one gives the database user, marked (БД).
    void connectionUserName() {
        QCOMPARE(ConnectionUserName(nullptr), SystemLoginName() + " (ОС)");
        QVERIFY(!SystemLoginName().isEmpty());
        const QString path = TestLedger::FreshCopy(dir, "user.fdb");
        Database database;
        database.SetParams({"SERVER NAME=" + path});
        QCOMPARE(ConnectionUserName(&database), SystemLoginName() + " (ОС)");
        database.Open("SYSDBA", "");
        QCOMPARE(ConnectionUserName(&database), QString("SYSDBA (БД)"));
    }

    void execProcInTransaction() {
        const QString path = TestLedger::FreshCopy(dir, "proc.fdb");
        Database database;
        database.SetParams({"SERVER NAME=" + path});
        database.Open("SYSDBA", "");
        TStoredProc proc;
        proc.SetDatabase(&database);
        proc.SetStoredProcName("OBJECTNAME");
        ExecProcInTransaction(proc, database);
        // Called without a transaction, the helper starts and ends its own, so none may be left
        // open.
        QVERIFY(!database.InTransaction());
        // Inside the caller's transaction it stays the caller's.
        database.StartTransaction();
        ExecProcInTransaction(proc, database);
        QVERIFY(database.InTransaction());
        // Ends the caller's transaction, so the failing call below starts without one.
        database.Rollback();
        // A failure is rolled back and raised.
        TStoredProc missing;
        missing.SetDatabase(&database);
        missing.SetStoredProcName("NO_SUCH_PROCEDURE");
        const TestData::Failure failure =
            TestData::FailureOf([&] { ExecProcInTransaction(missing, database); });
        // FailureOf gives the class name "(no error)" when nothing was raised, so this line
        // requires an exception.
        QVERIFY2(failure.className != "(no error)", qPrintable(failure.message));
        QVERIFY(!database.InTransaction());
    }

    // The main window takes the message file and the log from the registry of the family, and
    // the message file beside the program when none is named there.
    void mainWindowMessageFileAndLog() {
        ScopedSettingsHome home;
        // Loaded before the first main form and freed after the last; the inner blocks see to it
        // that every form is destroyed before that.
        const ModuleHandle library = LoadResourceLibrary("DADUD.DLL", MainInstance());
        // The first part of the key is the family. The settings below are written under \Vesk and
        // thus hold for its programs, not for those under \Other.
        FrameworkSettings::SetProgramKey("\\Vesk\\Zezodeza");
        {
            // Nothing is in the registry yet, so the form falls back to the default message file
            // and to no log.
            TMainForm form;
            QCOMPARE(form.ErrorHandler1->IniFile(), DefaultMessageFilePath());
            QCOMPARE(form.ErrorHandler1->LogFile, QString());
            QCOMPARE(form.ErrorHandler1->UserName, SystemLoginName() + " (ОС)");
            QCOMPARE(form.ErrorHandler1->LogLocation, flProgram);
        }
        {
            TRegistry registry;
            // The second argument creates the key when it is missing.
            QVERIFY(registry.OpenKey(FrameworkSettings::RegistryRoot() + "\\Vesk", true));
            registry.WriteString("IniErrors", dir.filePath("admin.ini"));
            registry.WriteString("LogErrors", "vesk-errors.log");
        }
        {
            // A new form is made because the values have to be read after they were written.
            TMainForm form;
            QCOMPARE(form.ErrorHandler1->IniFile(), dir.filePath("admin.ini"));
            QCOMPARE(form.ErrorHandler1->LogFile, QString("vesk-errors.log"));
            // The main window sets the log location to flProgram, so the bare name resolves beside
            // the program.
            QCOMPARE(form.ErrorHandler1->LogFilePath(),
                     QDir(ProgramDir()).filePath("vesk-errors.log"));
            // Installed: an escaped exception is reported by it.
            ReportLog reports;
            Failing failing;
            failing.thrower = [] { throw EDatabaseError("Через окно"); };
            QEvent sent(QEvent::User);
            QCoreApplication::sendEvent(&failing, &sent);
            QCOMPARE(reports.reports.size(), 1);
            // The form's own handler holds the message, which shows that it is the one installed.
            QCOMPARE(form.ErrorHandler1->Message, QString("Через окно"));
        }
        // Another family's program does not read them.
        FrameworkSettings::SetProgramKey("\\Other\\Program");
        {
            TMainForm form;
            QCOMPARE(form.ErrorHandler1->IniFile(), DefaultMessageFilePath());
            QCOMPARE(form.ErrorHandler1->LogFile, QString());
        }
        // The key is global to the process, so the family of the first blocks is set again.
        FrameworkSettings::SetProgramKey("\\Vesk\\Zezodeza");
        FreeResourceLibrary(library);
    }
};

// Written out in place of QTEST_MAIN, which would create a plain QApplication; escaped exceptions
// would then not reach the installed handler.
int main(int argc, char** argv) {
    // The program's own application object: its notify hands escaped exceptions on.
    TApplication app(argc, argv);
    TestErrorHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorhandler.moc"
