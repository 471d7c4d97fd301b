// The message file: server refusals reach the user in Russian. The rules of the file are checked
// on small files of their own; the shipped file on the texts a real ledger and a real server give
// through the tools' connection, which keeps Firebird's codes beside them.
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "framework/db/ServerMessages.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// Shared by updateConflict, deadlock and two rows of engineTexts_data: whichever way an update
// loses to another user's, the advice is the same.
const QString kConflict = QStringLiteral(
    "Запись изменена или заблокирована другим пользователем. Обновите данные и повторите");

QString shippedFile() {
    return QDir(BinDir()).filePath(QStringLiteral("errors.ini"));
}

std::optional<ELedgerError> run(LedgerConnection& db, const QString& sql) {
    return TestLedger::Refusal(db, sql);
}

// The same, keeping the transaction as the refusal left it (its locks held).
std::optional<ELedgerError> attempt(LedgerConnection& db, const QString& sql) {
    // No commit or rollback follows here, so the caller decides when the locks go. deadlock()
    // depends on that and rolls back itself.
    try {
        LedgerQuery query = db.Prepare(sql);
        query.Exec();
        return std::nullopt;
    } catch (const ELedgerError& e) {
        return e;
    }
}

// Opens a connection without failing the test, so that a refused login can be looked at.
std::optional<ELedgerError> openError(const QString& database, const QString& user,
                                      const QString& password) {
    // A connection that does open lives only inside this block and is gone again on return, so a
    // login that unexpectedly works leaves nothing behind.
    try {
        LedgerConnection db(database, user, password);
        return std::nullopt;
    } catch (const ELedgerError& e) {
        return e;
    }
}

// Written as UTF-8 and without newline translation, so Russian texts and line ends reach the
// reader as the test gives them. The name is fixed: a second call with the same directory replaces
// the file. An empty path means that the file could not be opened.
QString writeIni(const QTemporaryDir& dir, const QString& text) {
    const QString path = dir.filePath(QStringLiteral("messages.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    file.write(text.toUtf8());
    return path;
}

// Checks one server error against the shipped file.
#define CHECK_MESSAGE(error, expected)                                                    \
    do {                                                                                  \
        QVERIFY2((error).has_value(), "the server accepted it");                          \
        QCOMPARE(TranslateServerMessage(shippedFile(), (error)->serverText()), expected); \
    } while (false)

}  // namespace

// The tests share no state: one that needs a ledger or a small message file makes it in a
// temporary directory of its own, so they can run singly and in another order. rules and
// brokenFiles work on small files, the others on the shipped one.
class TestMessages : public QObject {
    Q_OBJECT

private slots:
    // The log flag goes in with one value and may come out with another. Both columns are needed,
    // as a section without <LOGGING> has to leave the flag as it was.
    void rules_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("logBefore");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logAfter");

        const QString lock = "[lock]\n<DEFAULT>=Блокировка\n<LOGGING>=1\n";
        QTest::newRow("section begins the text, case ignored")
            << lock << "LOCK conflict" << false << "Блокировка" << true;
        // A section name counts only at the start of the text. When no section applies, the result
        // is an empty string, not the text, and the flag keeps its value.
        QTest::newRow("section elsewhere in the text") << lock << "a lock" << false << "" << false;
        // A key is a list of parts split by ";", and one of them anywhere in the text is enough.
        // "bar" finds "Bar", so case is ignored here as it is in section names.
        QTest::newRow("any key part anywhere") << "[err]\nfoo;bar=Нашлось\n<DEFAULT>=Нет\n"
                                               << "err: x Bar y" << false << "Нашлось" << false;
        QTest::newRow("no key part: default") << "[err]\nfoo;bar=Нашлось\n<DEFAULT>=Нет\n"
                                              << "err: x" << false << "Нет" << false;
        // File order decides, not the closer match: "xy" fits more of the text, but "x" stands
        // first.
        QTest::newRow("first matching key") << "[err]\nx=Первый\nxy=Второй\n"
                                            << "err xy" << false << "Первый" << false;
        // Both [err] and [err 5] begin the text "err 5 k", so both apply and the later one
        // replaces the earlier result. In a message file the general section therefore belongs
        // above the special one.
        QTest::newRow("last section wins") << "[err]\nk=Общий\n[err 5]\nk=Частный\n"
                                           << "err 5 k" << false << "Частный" << false;
        QTest::newRow("later section not applicable") << "[err]\nk=Общий\n[err 5]\nk=Частный\n"
                                                      << "err 6 k" << false << "Общий" << false;
        // A default only fills a gap: [err 5] applies and stands later, yet the key found in [err]
        // stays.
        QTest::newRow("later default keeps an earlier result")
            << "[err]\nk=Ключ\n[err 5]\n<DEFAULT>=Умолчание\n"
            << "err 5 k" << false << "Ключ" << false;
        // A section applies here but offers no message, so the server's own text comes back. Where
        // no section applies at all, the result is empty instead.
        QTest::newRow("no key, no default: the text, logging from the section")
            << "[err]\nq=Q\n<LOGGING>=1\n"
            << "err zzz" << false << "err zzz" << true;
        // The flag starts as true, because only then can a 0 be seen to switch it off.
        QTest::newRow("logging 0 turns logging off") << "[err]\n<LOGGING>=0\n"
                                                     << "err zzz" << true << "err zzz" << false;
        QTest::newRow("logging not a number keeps it") << "[err]\n<LOGGING>=да\n"
                                                       << "err zzz" << true << "err zzz" << true;
        QTest::newRow("empty value: the text") << "[err]\nk=\n"
                                               << "err k" << false << "err k" << false;
        // The value names what stands before and after the marker: file " on the left and " on the
        // right. Of the text err file "/x.fdb" missing, only /x.fdb between the two remains.
        QTest::newRow("cut between left and right")
            << "[err]\n<DEFAULT>=file \"<MESSAGE>\"\n"
            << "err file \"/x.fdb\" missing" << false << "/x.fdb" << false;
        QTest::newRow("left part not in the text: whole text")
            << "[err]\n<DEFAULT>=nothere<MESSAGE>\n"
            << "err one" << false << "err one" << false;
        // Neither side is given, so nothing is cut off; the marker is recognised in lower case
        // too.
        QTest::newRow("marker alone: whole text") << "[err]\n<DEFAULT>=<message>\n"
                                                  << "err one" << false << "err one" << false;
        // The cut is made at the first match of the right part: " - " occurs twice in the text,
        // and the result stops before the first.
        QTest::newRow("right part only: text before it")
            << "[err]\n<DEFAULT>=<MESSAGE> - \n"
            << "err one - two - three" << false << "err one" << false;
        // The left part "one" is found, but "#" is not, and then nothing is cut at all: a cut
        // needs both given parts in the text.
        QTest::newRow("right part not found: whole text")
            << "[err]\n<DEFAULT>=one<MESSAGE>#\n"
            << "err one - two" << false << "err one - two" << false;
        // A refers to B in lower case, which shows that names of constants are looked up without
        // regard to case.
        const QString constants = "[<CONSTANTS>]\nA=Повторите <b>\nB=позже\n";
        // Replacement goes on inside what was put in: <A> becomes "Повторите <b>", and <b> in turn
        // becomes "позже".
        QTest::newRow("constant inside a constant")
            << constants + "[err]\n<DEFAULT>=Сбой. <A>\n"
            << "err" << false << "Сбой. Повторите позже" << false;
        QTest::newRow("unknown name stays as written")
            << constants + "[err]\n<DEFAULT>=<B> и <X>, <B>\n"
            << "err" << false << "позже и <X>, <B>" << false;
        // The scan takes the first ">" from where it stands, even one before the "<": a stray
        // ">" ahead of a name (or an unknown name's own ">") keeps the name from being read.
        QTest::newRow("stray \">\" ahead of a name") << constants + "[err]\n<DEFAULT>=a>b <B>\n"
                                                     << "err" << false << "a>b <B>" << false;
        // The text begins with the section's very name and still gets no message: the constants
        // section takes no part in matching.
        QTest::newRow("constants section is no section")
            << constants << "<CONSTANTS> A" << false << "" << false;
        // In the file \t stands for a tab and \92 for the character with decimal code 92, the
        // backslash, so the key finds "x\y" in the text. A \n in a value comes out as carriage
        // return and line feed.
        QTest::newRow("escapes in names, keys and values")
            << "[err\\t1]\nx\\92y=Строка 1\\nСтрока 2\n"
            << "err\t1 x\\y" << false << "Строка 1\r\nСтрока 2" << false;
        // Lines that begin with ";" are skipped, whether they hold a section or a key, and the
        // quotes around a value are not part of the message.
        QTest::newRow("comments and quotes") << "; [err]\n[err]\n;k=Комментарий\nk=\"В кавычках\"\n"
                                             << "err k" << false << "В кавычках" << false;
    }

    void rules() {
        QFETCH(QString, ini);
        QFETCH(QString, text);
        QFETCH(bool, logBefore);
        QFETCH(QString, expected);
        QFETCH(bool, logAfter);
        QTemporaryDir dir;
        // A copy, since the translation changes the flag through the pointer it is given.
        bool log = logBefore;
        QCOMPARE(TranslateServerMessage(writeIni(dir, ini), text, &log), expected);
        QCOMPARE(log, logAfter);
    }

    void brokenFiles() {
        QTemporaryDir dir;
        // No file: nothing is translated and logging is left alone.
        bool log = true;
        QCOMPARE(TranslateServerMessage(dir.filePath("none.ini"), "lock conflict", &log),
                 QString());
        QVERIFY(log);
        // A file that was not found can be told by its empty fileName().
        QCOMPARE(MessageFile(dir.filePath("none.ini")).fileName(), QString());

        // A constant that names itself is left as written instead of hanging the error report.
        const QString path =
            writeIni(dir, "[<CONSTANTS>]\nSELF=<SELF>!\n[err]\n<DEFAULT>=<SELF>\n");
        QCOMPARE(TranslateServerMessage(path, "err"), QString("<SELF>"));
        // sections() leaves out the constants section; its names are listed by constants()
        // instead.
        QCOMPARE(MessageFile(path).sections(), QStringList{"err"});
        QCOMPARE(MessageFile(path).constants(), QStringList{"SELF"});
    }

    // The build puts the file beside the program, where the program looks by default.
    void installedBesideProgram() {
        QCOMPARE(DefaultMessageFilePath(), shippedFile());
        QFile installed(shippedFile());
        QFile source(QDir(SourceDir()).filePath("resources/errors.ini"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Compared byte for byte, so a stale copy beside the program shows up here and not as
        // puzzling texts in the tests that read it.
        QCOMPARE(installed.readAll(), source.readAll());
        // Every constraint section of the file is well-formed: names in quotes, both directions.
        const MessageFile file(shippedFile());
        for (const QString& section : file.sections()) {
            // The closing quote matters because a section only has to begin the text: a section
            // ending in FK_ACCOUNT without it would also catch FK_ACCOUNT_DIVISION.
            if (section.startsWith("violation of FOREIGN KEY constraint \"")) {
                QVERIFY2(section.endsWith('"'), qPrintable(section));
                // The first phrase comes when a row still in use is deleted, the second when a row
                // points to something absent. Both keys are needed for a constraint, as the delete
                // and insert rows of ledgerRefusals_data show.
                QCOMPARE(file.keys(section), (QStringList{"references are present",
                                                          "reference target does not exist"}));
            }
        }
    }

    // The rows rely on the records that SmallLedger::Fill puts in. A statement here should break
    // one rule only, or the server may report a different one first and the expected text no
    // longer fits.
    void ledgerRefusals_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("code");

        const QString usedAccount = "Счет используется в проводках и не может быть удален";
        QTest::newRow("FK_TRANSACT_DEBET delete")
            << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5001" << usedAccount << "-530";
        QTest::newRow("FK_TRANSACT_CREDIT delete")
            << "DELETE FROM ACCOUNT WHERE ACCOUNT = 6000" << usedAccount << "-530";
        // 7777 is not in the chart of accounts, while 5100 and document 1 are there, so the debit
        // side is the only thing the server can object to.
        QTest::newRow("FK_TRANSACT_DEBET insert")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 7777, 5100, 10, 1)"
            << "Счет по дебету проводки не найден"
            << "-530";
        QTest::newRow("FK_TRANSACT_CREDIT update")
            << "UPDATE TRANSACT SET CREDIT = 7777 WHERE TRID = 1"
            << "Счет по кредиту проводки не найден"
            << "-530";
        QTest::newRow("FK_TRANSACT_DOCUMENT delete")
            << "DELETE FROM DOCUMENT WHERE DOCID = 1"
            << "У документа есть проводки: сначала удалите их"
            << "-530";
        QTest::newRow("FK_TRANSACT_DOCUMENT insert")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 5001, 5100, 10, 99)"
            << "Документ проводки не найден"
            << "-530";
        QTest::newRow("FK_ACCOUNT_DIVISION delete")
            << "DELETE FROM DIVISION WHERE DIVID = 1"
            << "В разделе есть счета: сначала удалите их или перенесите в другой раздел"
            << "-530";
        QTest::newRow("FK_ACCOUNT_DIVISION insert")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5200, 5200, 'Валютные счета', 99, 'A', 'P', 'O')"
            << "Раздел плана счетов не найден"
            << "-530";
        QTest::newRow("FK_ACCOUNT_ONLYACC delete") << "DELETE FROM ACCOUNT WHERE ACCOUNT = 5000"
                                                   << "У счета есть субсчета: сначала удалите их"
                                                   << "-530";
        // Document 2 is held by its payment order and document 1 by its postings, so the same kind
        // of deletion runs into two different constraints and needs two different texts.
        QTest::newRow("FK_PAYORDER_DOCUMENT delete")
            << "DELETE FROM DOCUMENT WHERE DOCID = 2"
            << "У документа есть платежное поручение: сначала удалите его"
            << "-530";
        QTest::newRow("FK_PAYORDER_DOCUMENT insert")
            << "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY) VALUES (99, 1, 1, 1)"
            << "Документ платежного поручения не найден"
            << "-530";
        QTest::newRow("FK_PAYORDER_TYPE insert")
            << "UPDATE PAYORDER SET TYPEPAY = 99 WHERE DOCID = 2"
            << "Вид платежа не найден"
            << "-530";
        QTest::newRow("FK_MODULE_PERIOD delete")
            << "DELETE FROM PERIOD WHERE PERID = 1"
            << "Период выбран текущим периодом учета и не может быть удален"
            << "-530";
        QTest::newRow("FK_BANKACC_BANK delete")
            << "DELETE FROM BANK WHERE BANKID = 1"
            << "В банке открыты счета контрагентов: банк не может быть удален"
            << "-530";
        QTest::newRow("FK_DOCUMENT_TYPE delete")
            << "DELETE FROM DOCTYPE WHERE DOCTID = 1"
            << "Есть документы этого типа: тип документа не может быть удален"
            << "-530";
        QTest::newRow("FK_DOCUMENT_TO insert") << "UPDATE DOCUMENT SET TOOBJ = 99 WHERE DOCID = 3"
                                               << "Контрагент «Кому» не найден"
                                               << "-530";
        QTest::newRow("FK_COMPANY_OBJECT delete")
            << "DELETE FROM OBJECTS WHERE OBJID = 1"
            << "Контрагент описан как организация: сначала удалите данные организации"
            << "-530";

        QTest::newRow("UQ_DIVISION_NUMBER")
            << "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', 5, 'Касса')"
            << "Раздел с таким типом и номером уже есть"
            << "-803";
        QTest::newRow("PK_ACCOUNT")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5100, 5100, 'Еще раз', 1, 'A', 'P', 'O')"
            << "Счет с таким номером уже есть"
            << "-803";
        // The key of DOCTYPE gets the general text for primary keys, whereas a repeated account
        // number has a message of its own.
        QTest::newRow("other primary key")
            << "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Расходный кассовый ордер')"
            << "Запись с таким ключом уже есть"
            << "-803";

        // One constraint covers both mistakes, hence one text for two rows: 100000100 is off
        // balance and is given a second side, while posting 1 is on balance and loses one.
        const QString offBalance =
            "Проводка по забалансовому счету имеет только одну сторону; проводка с одной "
            "стороной допустима только по забалансовому счету";
        QTest::newRow("CK_TRANSACT_OFFBALANCE two sides")
            << "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
               "VALUES ('2026-01-16', 100000100, 5100, 10, 1)"
            << offBalance << "-297";
        QTest::newRow("CK_TRANSACT_OFFBALANCE one side")
            << "UPDATE TRANSACT SET CREDIT = NULL WHERE TRID = 1" << offBalance << "-297";
        QTest::newRow("CK_TRANSACT_SIDES")
            << "INSERT INTO TRANSACT (TRDATE, AMOUNT, DOCUMENT) VALUES ('2026-01-16', 10, 1)"
            << "В проводке не указан ни дебет, ни кредит"
            << "-297";
        QTest::newRow("CK_TRANSACT_FACTOR") << "UPDATE TRANSACT SET FACTOR = 2 WHERE TRID = 1"
                                            << "Множитель проводки может быть только -1, 0 или 1"
                                            << "-297";
        QTest::newRow("CK_ACCOUNT_BALTYPE")
            << "UPDATE ACCOUNT SET BALTYPE = 'X' WHERE ACCOUNT = 9000"
            << "Сальдо счета может быть только «A» (активный), «P» (пассивный) или «_» "
               "(активно-пассивный)"
            << "-297";
        QTest::newRow("CK_ACCOUNT_ACCTYPE")
            << "UPDATE ACCOUNT SET ACCTYPE = 'X' WHERE ACCOUNT = 9000"
            << "Влияние на отчетность может быть только «P» (балансовый постоянный) или «B» "
               "(балансовый бессальдовый)"
            << "-297";
        QTest::newRow("CK_ACCOUNT_ACCTYPE1")
            << "UPDATE ACCOUNT SET ACCTYPE1 = 'X' WHERE ACCOUNT = 9000"
            << "Самостоятельность применения может быть только «O» (основной), «K» "
               "(регулирующий контрарный) или «D» (регулирующий дополнительный)"
            << "-297";
        // The new number 100000101 is off balance and its parent 5000 is on balance, so the two
        // are of different kinds.
        QTest::newRow("CK_ACCOUNT_ONLYACC")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (100000101, 5000, 'Не тот вид', 2, 'A', 'P', 'O')"
            << "Субсчет и его счет должны быть одного вида: оба балансовые или оба забалансовые"
            << "-297";
        QTest::newRow("CK_DIVISION_TYPE")
            << "UPDATE DIVISION SET TYPE = 'X' WHERE DIVID = 3"
            << "Тип раздела может быть только «B» (балансовый) или «O» (забалансовый)"
            << "-297";
        QTest::newRow("CK_OBJECTS_TYPE")
            << "UPDATE OBJECTS SET OBJTYPE = 'X' WHERE OBJID = 1"
            << "Вид контрагента может быть только «C» (организация), «M» (физическое лицо) "
               "или «D» (подразделение)"
            << "-297";
        QTest::newRow("CK_BANK_BIK") << "INSERT INTO BANK (NAME, BIK) VALUES ('Банк', '04452')"
                                     << "БИК банка должен состоять из 9 цифр"
                                     << "-297";
        QTest::newRow("CK_COMPANY_INN") << "UPDATE COMPANY SET INN = '770123' WHERE COMPID = 1"
                                        << "ИНН организации должен состоять из 10 или 12 цифр"
                                        << "-297";
        QTest::newRow("CK_PERIOD_DATES")
            << "UPDATE PERIOD SET REPDATE2 = '2025-12-31' WHERE PERID = 1"
            << "Начало периода позже его окончания"
            << "-297";

        // Refusals of the ledger's own code name their exception.
        QTest::newRow("ACCOUNT_SUB_OF_SUB")
            << "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, "
               "ACCTYPE1) VALUES (5011, 5001, 'Субсчет субсчета', 1, 'A', 'P', 'O')"
            << "Субсчет открывается к счету, а не к другому субсчету"
            << "-836";
        // The procedure makes this text itself, with the bad value in it, and the message file has
        // to let it through unchanged. The third argument is '2' where '0' or '1' is allowed.
        QTest::newRow("PROC_BAD_ARGUMENT: the procedure's own text")
            << "EXECUTE PROCEDURE CalcBalance(5100, '2026-01-01', '2', '1')"
            << "Признак \"с субсчетами\" должен быть \"0\" или \"1\", а не \"2\""
            << "-836";

        // Flags, balance codes and missing required values share the code -625, so only the
        // server's text can tell them apart.
        QTest::newRow("flag") << "UPDATE ACCOUNT SET ENABLED = '2' WHERE ACCOUNT = 9000"
                              << "Признак может быть только «1» (да) или «0» (нет)"
                              << "-625";
        QTest::newRow("document type flag")
            << "UPDATE DOCTYPE SET TONECESSARY = 'Y' WHERE DOCTID = 1"
            << "Признак может быть только «1» (да) или «0» (нет)"
            << "-625";
        QTest::newRow("DBBALTYPE")
            << "UPDATE TRANSACT SET DBBALTYPE = 'X' WHERE TRID = 1"
            << "Код изменения сальдо может быть только «A» (активное) или «P» (пассивное)"
            << "-625";
        QTest::newRow("required field") << "UPDATE ACCOUNT SET NAME = NULL WHERE ACCOUNT = 9000"
                                        << "Не заполнено обязательное поле"
                                        << "-625";
        // 81 characters have to be more than the field holds; if NAME is widened, this text must
        // grow with it.
        QTest::newRow("text too long")
            << "UPDATE DIVISION SET NAME = '" + QString(81, 'x') + "' WHERE DIVID = 3"
            << "Текст длиннее, чем допускает поле"
            << "-802";
    }

    void ledgerRefusals() {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QString, code);
        QTemporaryDir dir;
        // A newly filled ledger for every data row, so no statement meets what an earlier one has
        // changed.
        LedgerConnection db = TestLedger::Open(TestLedger::FreshCopy(dir));
        QVERIFY(SmallLedger::Fill(db));
        const std::optional<ELedgerError> error = run(db, sql);
        QVERIFY2(error, "the server accepted it");
        // The flag starts as false, so a section that turned logging on for such a mistake would
        // show.
        bool log = false;
        QCOMPARE(TranslateServerMessage(shippedFile(), error->serverText(), &log), expected);
        // The user's own mistakes are not logged.
        QVERIFY(!log);
        QCOMPARE(QString::number(error->sqlCode()), code);
        // The tools' text is the message file's, after what failed.
        QCOMPARE(error->message(), QStringLiteral("Ошибка базы данных: ") + expected);
    }

    // Embedded access still keeps the grants: a user without rights is refused.
    void noPermission() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection owner = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(owner));
        // CLERK is granted SELECT on ACCOUNT and nothing else here. That gives three cases: a
        // permitted read, a refused read of TRANSACT and a refused change of ACCOUNT.
        QCOMPARE(TestLedger::Exec(owner, "GRANT SELECT ON ACCOUNT TO CLERK"), QString());
        // The login is obtained through the owner's connection, so this has to happen before that
        // connection is closed.
        const QString password = TestLedger::LoginOf(owner, QStringLiteral("CLERK"));
        TestLedger::Close(owner);

        LedgerConnection clerk(path, QStringLiteral("CLERK"), password);
        // The permitted query comes first: it shows that the login works and that the refusals
        // below come from missing rights.
        QVERIFY(!run(clerk, "SELECT COUNT(*) FROM ACCOUNT"));
        const std::optional<ELedgerError> read = run(clerk, "SELECT COUNT(*) FROM TRANSACT");
        CHECK_MESSAGE(read, QString("Нет прав на просмотр этих данных. Обратитесь к "
                                    "администратору базы данных"));
        const std::optional<ELedgerError> write =
            run(clerk, "UPDATE ACCOUNT SET NAME = 'Х' WHERE ACCOUNT = 9000");
        CHECK_MESSAGE(write, QString("Нет прав на изменение этих данных. Обратитесь к "
                                     "администратору базы данных"));
        QCOMPARE(write->code(), 335544352);  // no permission
        // Missing rights are logged, unlike the user's own mistakes in ledgerRefusals. The text
        // was checked above, so this call is made for the flag alone.
        bool log = false;
        TranslateServerMessage(shippedFile(), write->serverText(), &log);
        QVERIFY(log);
    }

    void missingFile() {
        QTemporaryDir dir;
        // The directory is new and empty, so the file cannot exist, and the login is a proper one:
        // the path is the only thing wrong.
        const std::optional<ELedgerError> error =
            openError(TestLedger::DatabaseName(dir.filePath("nothing.fdb")), "SYSDBA",
                      TestLedger::Password());
        CHECK_MESSAGE(error, QString("Файл базы данных не найден. Проверьте путь к базе данных в "
                                     "параметрах подключения"));
    }

    void noServer() {
        // Nothing should be listening on a port just found free, so the connection fails before
        // the user name, the password or the path play a part.
        const int port = FirebirdServer::FreePort();
        QVERIFY(port > 0);
        const std::optional<ELedgerError> error =
            openError(QString("127.0.0.1/%1:/tmp/ledger.fdb").arg(port), "SYSDBA", "x");
        CHECK_MESSAGE(error, QString("Сервер базы данных недоступен: проверьте имя сервера и сеть, "
                                     "запущен ли сервер. Обратитесь к администратору базы данных"));
    }

    // What only a server says: a wrong login, a missing file on its side, a server gone away.
    void serverRefusals() {
        const QString missing = FirebirdServer::MissingReason();
        if (!missing.isEmpty()) {
            // QSKIP leaves the function, so nothing below runs where a server cannot be started.
            QSKIP(qPrintable("no Firebird server here: " + missing));
        }
        FirebirdServer server;
        const QString started = server.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QTemporaryDir dir;
        const QString path = TestLedger::FileOf(TestLedger::FreshCopy(dir));
        // FileOf gives the plain path of the copy; databaseName turns it into the name that leads
        // through this server.
        const QString database = server.databaseName(path);

        // A known user with a wrong password and an unknown user get the same text.
        CHECK_MESSAGE(openError(database, "SYSDBA", server.password() + "x"),
                      QString("Неверное имя пользователя или пароль"));
        CHECK_MESSAGE(openError(database, "NOBODY", "secret"),
                      QString("Неверное имя пользователя или пароль"));
        // The login is correct here, so what the server reports is the missing file.
        CHECK_MESSAGE(
            openError(server.databaseName(dir.filePath("none.fdb")), "SYSDBA", server.password()),
            QString("Файл базы данных не найден. Проверьте путь к базе данных в параметрах "
                    "подключения"));

        LedgerConnection db = server.connect(path, server.user(), server.password());
        QVERIFY(db.Connected());
        // This query has to succeed before the server stops; otherwise the error below could come
        // from a connection that never worked.
        QVERIFY(!run(db, "SELECT COUNT(*) FROM ACCOUNT"));
        server.stop();
        const std::optional<ELedgerError> gone = run(db, "SELECT COUNT(*) FROM ACCOUNT");
        CHECK_MESSAGE(gone, QString("Связь с сервером базы данных прервана. Подключитесь к базе "
                                    "данных заново"));
    }

    // Two connections change the same transaction: the later one fails once the first commits.
    void updateConflict() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection first = TestLedger::Open(path);
        QVERIFY(SmallLedger::Fill(first));
        // The transaction stays open after the update, and the uncommitted change keeps row 1
        // locked until the commit further down.
        first.Begin();
        QVERIFY(!run(first, "UPDATE TRANSACT SET AMOUNT = 201 WHERE TRID = 1"));

        QSemaphore started;
        // Written by the second thread and read here only after wait() has returned true, so it
        // needs no lock of its own.
        std::optional<ELedgerError> error;
        std::unique_ptr<QThread> second(QThread::create([&] {
            LedgerConnection db = TestLedger::Open(path);
            db.Begin();
            // Released before the update and not after it, since the update blocks until the first
            // connection commits.
            started.release();
            error = run(db, "UPDATE TRANSACT SET AMOUNT = 202 WHERE TRID = 1");
            db.Rollback();
        }));
        second->start();
        // The wait has a limit, so a second connection that never gets this far makes the test
        // fail instead of hang.
        QVERIFY(started.tryAcquire(1, 30000));
        // The second waits for the first's lock ...
        QVERIFY(!second->wait(500));
        first.Commit();
        // ... and is refused as soon as the first commits.
        QVERIFY(second->wait(30000));
        CHECK_MESSAGE(error, kConflict);
        QCOMPARE(error->sqlCode(), -913);
        QCOMPARE(error->code(), 335544336);  // deadlock (update conflicts with concurrent update)
        // 201 is the first connection's value: the refused update to 202 has left no trace.
        QCOMPARE(TestLedger::Scalar(first, "SELECT AMOUNT FROM TRANSACT WHERE TRID = 1").toString(),
                 QString("201.0000"));
    }

    // Two connections wait for each other. Waiting without limit, the server finds the deadlock
    // and ends one of them; waiting a bounded time, as the program and the tools do, both give
    // up after it. Either way the message file's text reaches the user.
    void deadlock_data() {
        QTest::addColumn<int>("lockTimeout");
        QTest::addColumn<int>("refused");
        // With -1 the server has to choose a victim: one side is refused and the other's update
        // then goes through. With a limit of one second both sides run out of time, hence two
        // refusals.
        QTest::newRow("waiting without limit") << -1 << 1;
        QTest::newRow("waiting one second") << 1 << 2;
    }
    void deadlock() {
        QFETCH(int, lockTimeout);
        QFETCH(int, refused);
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        {
            // The block closes this connection before the two sides open theirs.
            LedgerConnection db = TestLedger::Open(path);
            QVERIFY(SmallLedger::Fill(db));
            // Transactions of different documents: changing an amount also touches the
            // document's row, which would make the two wait on it instead.
            QCOMPARE(TestLedger::Exec(db,
                                      "INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, "
                                      "DOCUMENT) VALUES (50, '2026-02-03', 5001, 5100, 5, 3)"),
                     QString());
        }
        // locked[i] is released once side i has changed its own row, tried[i] once its second
        // update has ended. A side releases its own semaphore and waits on the other's.
        QSemaphore locked[2];
        QSemaphore tried[2];
        // A thread writes only the slot of its own index, and the slots are read after both have
        // ended, so they need no lock. done is raised by both and is therefore atomic.
        std::optional<ELedgerError> errors[2];
        std::atomic<int> done{0};
        // index is captured by value because it is a parameter of side and gone by the time the
        // thread runs. The references point to locals of the test, which must outlive both
        // threads.
        auto side = [&](int index) {
            return [&, index] {
                LedgerConnection db = TestLedger::Open(path, lockTimeout);
                db.Begin();
                // Side 0 changes row 1 and then asks for row 50, side 1 the reverse; this
                // crosswise order is what makes them block each other.
                const int rows[] = {1, 50};
                const int mine = rows[index];
                const int other = rows[1 - index];
                run(db,
                    QString("UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE TRID = %1").arg(mine));
                locked[index].release();
                // Asking for the other row before it is locked would simply succeed, and no
                // deadlock would come about. A side that gives up here returns without raising
                // done, which the check after the waits notices.
                if (!locked[1 - index].tryAcquire(1, 30000)) {
                    return;
                }
                // Both hold their own row now; each asks for the other's.
                QThread::msleep(100);
                // This calls attempt and not run, because after a refusal the transaction, and
                // with it the lock on this side's own row, must last until the rollback below.
                errors[index] = attempt(
                    db,
                    QString("UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE TRID = %1").arg(other));
                // A bounded wait: the side that gives up first keeps its row until the other has
                // given up too (its rollback would otherwise hand the row over). Without a limit
                // the server's victim must roll back for the other to go on.
                tried[index].release();
                if (lockTimeout >= 0) {
                    tried[1 - index].tryAcquire(1, 30000);
                }
                db.Rollback();
                ++done;
            };
        };
        std::unique_ptr<QThread> a(QThread::create(side(0)));
        std::unique_ptr<QThread> b(QThread::create(side(1)));
        a->start();
        b->start();
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));
        // Fewer than 2 would mean that a side left early, and the number of refusals checked next
        // would prove nothing.
        QCOMPARE(done.load(), 2);
        QCOMPARE(int(errors[0].has_value()) + int(errors[1].has_value()), refused);
        for (const std::optional<ELedgerError>& error : errors) {
            if (error) {
                // Whether the server chose a victim or the time ran out, its text begins with
                // "deadlock" and the code is the same, so neither tells the two cases apart.
                QVERIFY2(error->serverText().startsWith("deadlock"),
                         qPrintable(error->serverText()));
                QCOMPARE(error->code(), 335544336);  // deadlock
                CHECK_MESSAGE(error, kConflict);
            }
        }
    }

    // Texts of the engine that the tests above do not provoke.
    void engineTexts_data() {
        // No ledger is needed here: fixed texts go straight to the translation.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no wait") << "lock conflict on no wait transaction - deadlock - update "
                                    "conflicts with concurrent update - concurrent transaction "
                                    "number is 12"
                                 << kConflict;
        QTest::newRow("lock time-out")
            << "lock time-out on wait transaction - deadlock" << kConflict;
        // The bare word has a message of its own. The texts met in deadlock() begin with the same
        // word but carry more after it, and they have to lead to kConflict instead.
        QTest::newRow("plain deadlock")
            << "deadlock"
            << "Операции двух пользователей ожидали друг друга, и эта была отменена. Обновите "
               "данные и повторите";
        // FK_NEW stands for a constraint the message file does not list. The general text for rows
        // still in use has to catch it, so a constraint added to the ledger gives a readable
        // message even before it has its own section.
        QTest::newRow("unknown constraint")
            << "violation of FOREIGN KEY constraint \"FK_NEW\" on table \"X\" - Foreign key "
               "references are present for the record"
            << "Запись используется в других записях и не может быть удалена";
        QTest::newRow("unknown check")
            << "Operation violates CHECK constraint CK_NEW on view or table X"
            << "Значение не прошло проверку базы данных";
        // No message applies to this text, so the result is empty, and a caller has to be ready
        // for that.
        QTest::newRow("untranslated") << "internal Firebird consistency check (can't continue "
                                         "after bugcheck)"
                                      << "";
    }

    void engineTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TranslateServerMessage(shippedFile(), text), expected);
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
