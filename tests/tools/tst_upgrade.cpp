// The shipped structure upgrades: a ledger made by the first shipped structure (version 1.1.15,
// its scripts kept in fixtures/ledger-1.1.15, taken once from git) and filled through SQL is
// moved by the real vesk-admin upgrade with the scripts beside the program, one after the other:
// 1.1.16, work done under 1.1.16, then 1.1.17 and 1.1.18. Afterwards its catalogue (tables and
// columns with their types, indexes, keys and checks, triggers, procedures and functions with their
// sources, generators, exceptions, rights, the version row) equals that of a ledger made now,
// vesk-admin check finds no difference, and every balance, document amount and payment order reads
// as before each move. A move that stops resumes where it stopped; a ledger of another structure
// and what the new limits do not admit are refused before anything changes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

#include "ledger/LedgerCatalogue.h"
#include "ledger/LedgerConnection.h"
#include "ledger/Schema.h"
#include "ledger/ScriptUpgrade.h"
#include "platform/core/Exceptions.h"
#include "platform/data/fb/FbClient.h"
#include "tests/support/TestSupport.h"

namespace {

// An embedded connection to the file as SYSDBA.
void attach(fb::Connection& c, const QString& path) {
    fb::ConnectOptions options;
    options.Path = path;
    options.User = "SYSDBA";
    c.Attach(options, QString());
}

QString fixture(const QString& name) {
    return SourceDir() + "/tests/tools/fixtures/" + name;
}

QString fileText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return QString::fromUtf8(f.readAll());
}

QString quoted(const QString& text) {
    return "'" + QString(text).replace("'", "''") + "'";
}

// A ledger of the first shipped structure with the data of upgrade-data.sql, then `more`.
void createOldLedger(const QString& path, const QString& more) {
    QString text = "CREATE DATABASE " + quoted(path) +
                   " USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n";
    const QDir scripts(fixture("ledger-1.1.15"));
    for (const QString& name : scripts.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
        text += fileText(scripts.filePath(name)) + "\nCOMMIT;\n";
    }
    text += fileText(fixture("upgrade-data.sql")) + "\nCOMMIT;\n" + more;
    LedgerSchema::RunScript(QString(), text);
}

// The text of a source with its comments left out and every run of blanks one blank: the
// upgrade reads the statements without their comments.
QString normalized(const QString& source) {
    QString out;
    const int n = source.size();
    for (int i = 0; i < n;) {
        const QChar c = source[i];
        if (c == '-' && i + 1 < n && source[i + 1] == '-') {
            while (i < n && source[i] != '\n') {
                ++i;
            }
            out += ' ';
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const int end = source.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 2;
            out += ' ';
        } else if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n && !(source[j] == c && (j + 1 >= n || source[j + 1] != c))) {
                j += source[j] == c ? 2 : 1;
            }
            out += source.mid(i, j + 1 - i);
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out.simplified();
}

// One line per catalogue entry, "<kind>: column | column | ...", sorted, with the sources'
// comments left out, and the version row.
QStringList catalogue(const QString& path) {
    LedgerConnection c(path);
    c.Begin(fb::TransactionOptions::ReadSnapshot());
    QStringList lines;
    for (LedgerCatalogue::Entry entry : LedgerCatalogue::Read(c)) {
        for (QString& value : entry.values) {
            value = normalized(value);
        }
        lines << entry.Line();
    }
    lines << "version: " +
                 c.Scalar("SELECT DBCODE || ' | ' || VERSION || ' | ' || COUNTER FROM R_VERSION")
                     .toString();
    c.Commit();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What one list holds that the other does not (each line as often as it is missing).
QStringList missingFrom(const QStringList& lines, QStringList other) {
    QStringList out;
    for (const QString& line : lines) {
        const qsizetype i = other.indexOf(line);
        if (i < 0) {
            out << line;
        } else {
            other.removeAt(i);
        }
    }
    return out;
}

// The figures users see, as exact text: every account's six balances, every document's
// amount, every account's turnovers per month.
QStringList figures(const QString& path) {
    fb::Connection c;
    attach(c, path);
    fb::Transaction tr(c, fb::TransactionOptions::ReadSnapshot());
    QStringList lines;
    for (const char* sql :
         {"SELECT 'account', ACCOUNT, DBBALANCE1, CRBALANCE1, DBBALANCE2, CRBALANCE2, "
          "LASTDBBALANCE, LASTCRBALANCE FROM ACCOUNT ORDER BY ACCOUNT",
          "SELECT 'document', DOCID, AMOUNT FROM DOCUMENT ORDER BY DOCID",
          "SELECT 'payment order', DOCID, FROMBANKACC, TOBANKACC, TYPEPAY, DATEPAY FROM PAYORDER "
          "ORDER BY DOCID",
          "SELECT 'turnover', ACCOUNT, TMONTH, SUM(DB), SUM(CR), SUM(DBTURN), SUM(CRTURN) FROM "
          "ACC_TURN GROUP BY ACCOUNT, TMONTH ORDER BY ACCOUNT, TMONTH"}) {
        fb::Statement q(c, tr, QString::fromLatin1(sql));
        q.Open(tr);
        while (q.Fetch()) {
            QStringList values;
            for (int i = 0; i < q.ColumnCount(); ++i) {
                values << (q.IsNull(i) ? QStringLiteral("<null>") : q.Value(i).toString());
            }
            lines << values.join(' ');
        }
    }
    tr.Commit();
    return lines;
}

// The first column of the only row of a statement, run and committed on its own.
QVariant single(const QString& path, const QString& sql) {
    fb::Connection c;
    attach(c, path);
    fb::Transaction tr(c, fb::TransactionOptions::Write(5));
    QVariant value;
    {
        fb::Statement q(c, tr, sql);
        if (q.IsSelect()) {
            q.Open(tr);
            if (q.Fetch()) {
                value = q.Value(0);
            }
            q.CloseCursor();
        } else if (q.Execute(tr)) {
            value = q.Value(0);
        }
    }
    tr.Commit();
    return value;
}

QString scriptPath(const QString& version) {
    return BinDir() + "/upgrade/" + version + ".rSql";
}

// Work under version 1.1.16 before the next move: parties' bank accounts, payment orders for an
// old document and a new one, and a posting to the new one (document 501, transaction 901).
const QString kWorkOf116 = QStringLiteral(
    "INSERT INTO OBJECTS (OBJID, OBJTYPE, NAME) VALUES (1, 'C', 'ООО «Поставщик»');\n"
    "INSERT INTO BANK (BANKID, NAME, BIK) VALUES (1, 'Банк', '044525225');\n"
    "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER) "
    "VALUES (1, 1, 1, '40702810900000000001');\n"
    "INSERT INTO BANKACC (BANKACC, OBJID, BANKID, ACCNUMBER) "
    "VALUES (2, 1, 1, '40702810900000000002');\n"
    "INSERT INTO TYPEBANKPAY (TBPID, NAME, ISDEFAULT) VALUES (1, 'Электронно', '1');\n"
    "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY, DATEPAY) "
    "VALUES (1, 1, 2, 1, '2025-12-15');\n"
    "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, '3', '2026-03-30');\n"
    "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY, DATEPAY) "
    "VALUES (501, 2, 1, 1, '2026-03-30');\n"
    "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) "
    "VALUES ('2026-03-30', 5100, 6000, 77.7, 501);\n");

// The new indexes of 1.1.17.
const QStringList kIndexesOf117 = {"IX_ACCOUNT_PK_DESC", "IX_TRANSACT_PK_DESC",
                                   "IX_TRANSACT_DOCORDER", "IX_TRANSACT_DOCORDER_DESC",
                                   "IX_PAYORDER_PK_DESC"};

}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString fresh_;
    QStringList freshCatalogue_;

    // Runs one shipped script with vesk-admin; when `failing` is not empty the first run must
    // stop at the command starting so, and a second run after `removal` resume there.
    static void upgrade(const QString& version, const QString& ledger,
                        const QMap<QString, QString>& env, const QString& failing,
                        const QString& removal) {
        const QString script = scriptPath(version);
        const int total = int(ScriptUpgrade::ReadFile(script).statements.size());
        const QString from = single(ledger, "SELECT TRIM(VERSION) FROM R_VERSION").toString();
        if (!failing.isEmpty()) {
            const ScriptUpgrade::Script parsed = ScriptUpgrade::ReadFile(script);
            const auto at = std::find_if(parsed.statements.begin(), parsed.statements.end(),
                                         [&](const QString& s) { return s.startsWith(failing); });
            QVERIFY(at != parsed.statements.end());
            const int failed = int(at - parsed.statements.begin()) + 1;
            AdminRun r = RunAdmin({"upgrade", script, "-alias", "Учет"}, env);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QString("Команда %1 из %2 не выполнена (строка «%3")
                                        .arg(failed)
                                        .arg(total)
                                        .arg(failing)),
                     qPrintable(r.err));
            QVERIFY2(r.err.contains(QString("Версия базы данных осталась %1; не выполнено "
                                            "команд: %2. Исправьте сценарий")
                                        .arg(from)
                                        .arg(total - failed + 1)),
                     qPrintable(r.err));
            const QRegularExpressionMatch copy =
                QRegularExpression("Копия базы данных до обновления: (.*) \\(восстановление")
                    .match(r.out);
            QVERIFY2(copy.hasMatch(), qPrintable(r.out));
            // Run again while the obstacle stands: a resumed move that fails points to the copy
            // made before the first run.
            r = RunAdmin({"upgrade", script, "-alias", "Учет"}, env);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QString("не выполнено команд: %1. Переход был прерван и "
                                            "продолжен: если прерванная команда оставила "
                                            "структуру базы неполной, восстановите базу из "
                                            "копии, сделанной перед первым запуском (%2; gbak "
                                            "-c), и запустите обновление снова.")
                                        .arg(total - failed + 1)
                                        .arg(copy.captured(1))),
                     qPrintable(r.err));
            QVERIFY(!r.out.contains("Копия базы данных"));
            LedgerSchema::RunScript(ledger, removal, "SYSDBA");
            r = RunAdmin({"upgrade", script, "-alias", "Учет"}, env);
            QCOMPARE(r.err, QString());
            QCOMPARE(r.out, QString("Продолжение перехода базы данных «Учет» на версию %1: "
                                    "выполнено команд %2 из %3, выполняются команды с %4\n"
                                    "Готово: версия %5 -> %1\n")
                                .arg(version)
                                .arg(failed - 1)
                                .arg(total)
                                .arg(failed)
                                .arg(from));
            QCOMPARE(r.code, 0);
        } else {
            const QStringList figuresBefore = figures(ledger);
            const AdminRun r = RunAdmin({"upgrade", script, "-alias", "Учет"}, env);
            QCOMPARE(r.err, QString());
            const QRegularExpression done(
                QString("^Обновление структуры базы данных «Учет» до версии %1: команд %2\n"
                        "Копия базы данных до обновления: (%3\\.%4-\\d{8}-\\d{6}\\.fbk) "
                        "\\(восстановление: gbak -c\\)\nГотово: версия %4 -> %1\n$")
                    .arg(QRegularExpression::escape(version))
                    .arg(total)
                    .arg(QRegularExpression::escape(ledger), QRegularExpression::escape(from)));
            const QRegularExpressionMatch m = done.match(r.out);
            QVERIFY2(m.hasMatch(), qPrintable(r.out));
            QCOMPARE(r.code, 0);
            // The copy is the ledger as it was, for its owner alone.
            const QString copy = m.captured(1);
            QCOMPARE(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther),
                     QFileDevice::Permissions());
            const QString restored =
                QFileInfo(ledger).absolutePath() + "/restored-" + from + ".fdb";
            QProcess gbak;
            gbak.start(QStandardPaths::findExecutable("gbak"),
                       {"-c", "-user", "SYSDBA", copy, restored});
            QVERIFY(gbak.waitForFinished(120000));
            QVERIFY2(gbak.exitCode() == 0, gbak.readAll().constData());
            QCOMPARE(single(restored, "SELECT TRIM(VERSION) FROM R_VERSION").toString(), from);
            QCOMPARE(figures(restored), figuresBefore);
        }
    }

private slots:
    void initTestCase() {
        for (const char* version : {"1.1.16", "1.1.17", "1.1.18", "1.1.19", "1.1.20"}) {
            QVERIFY2(QFile::exists(scriptPath(version)), qPrintable(scriptPath(version)));
        }
        // A ledger made now, with the role held by the same user as in the old one.
        fresh_ = dir_.filePath("fresh.fdb");
        LedgerSchema::CreateDatabase(fresh_, "SYSDBA");
        LedgerSchema::RunScript(fresh_, "GRANT VESK_USER TO BUHGALTER;", "SYSDBA");
        freshCatalogue_ = catalogue(fresh_);
        QVERIFY(freshCatalogue_.contains("version: vesk | 1.1.20 | 0"));
        for (const QString& index : kIndexesOf117) {
            QVERIFY2(std::any_of(freshCatalogue_.begin(), freshCatalogue_.end(),
                                 [&](const QString& line) {
                                     return line.startsWith("index: " + index + " | ");
                                 }),
                     qPrintable(index));
        }
    }

    // The moves in one run each, and a move stopped by a command that fails once: the second
    // run resumes at that command (a command repeated would fail, its object being there
    // already).
    void upgradeKeepsData_data() {
        QTest::addColumn<QString>("stopped");   // the move that stops once, or ""
        QTest::addColumn<QString>("obstacle");  // SQL run before it that makes a command fail
        QTest::addColumn<QString>("failing");   // the start of that command
        QTest::addColumn<QString>("removal");   // SQL that lets it pass
        QTest::newRow("in one run each") << ""
                                         << ""
                                         << ""
                                         << "";
        // A procedure of the administrator's own reads the stored document amount, so that the
        // column cannot go until it goes.
        QTest::newRow("1.1.16 stopped once and resumed")
            << "1.1.16"
            << "SET TERM ^ ;\nCREATE PROCEDURE OWN_TOTAL RETURNS (S NUMERIC(18, 4)) AS BEGIN "
               "SELECT SUM(AMOUNT) FROM DOCUMENT INTO :S; SUSPEND; END^\nSET TERM ; ^\n"
            << "ALTER TABLE DOCUMENT DROP AMOUNT"
            << "DROP PROCEDURE OWN_TOTAL;";
        // A rule of the administrator's own refuses one of the new indexes.
        QTest::newRow("1.1.17 stopped once and resumed")
            << "1.1.17"
            << "SET TERM ^ ;\nCREATE TRIGGER OWN_INDEX_NAMES BEFORE CREATE INDEX AS BEGIN IF "
               "(RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'IX_TRANSACT_DOCORDER') THEN "
               "EXCEPTION PROC_BAD_ARGUMENT 'Имя индекса занято'; END^\nSET TERM ; ^\n"
            << "CREATE INDEX IX_TRANSACT_DOCORDER"
            << "DROP TRIGGER OWN_INDEX_NAMES;";
        // A rule of the administrator's own refuses the audit trail's table.
        QTest::newRow("1.1.18 stopped once and resumed")
            << "1.1.18"
            << "SET TERM ^ ;\nCREATE TRIGGER OWN_TABLE_NAMES BEFORE CREATE TABLE AS BEGIN IF "
               "(RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'AUDIT_TRAIL') THEN "
               "EXCEPTION PROC_BAD_ARGUMENT 'Имя таблицы занято'; END^\nSET TERM ; ^\n"
            << "CREATE TABLE AUDIT_TRAIL"
            << "DROP TRIGGER OWN_TABLE_NAMES;";
        // A rule of the administrator's own refuses the numbering trigger.
        QTest::newRow("1.1.19 stopped once and resumed")
            << "1.1.19"
            << "SET TERM ^ ;\nCREATE TRIGGER OWN_TRIGGER_NAMES BEFORE CREATE TRIGGER AS BEGIN IF "
               "(RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'DOCUMENT_NUMBER') THEN "
               "EXCEPTION PROC_BAD_ARGUMENT 'Имя триггера занято'; END^\nSET TERM ; ^\n"
            << "CREATE TRIGGER DOCUMENT_NUMBER"
            << "DROP TRIGGER OWN_TRIGGER_NAMES;";
        // A rule of the administrator's own refuses the amount index.
        QTest::newRow("1.1.20 stopped once and resumed")
            << "1.1.20"
            << "SET TERM ^ ;\nCREATE TRIGGER OWN_INDEX_NAMES BEFORE CREATE INDEX AS BEGIN IF "
               "(RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'IX_TRANSACT_AMOUNT') THEN "
               "EXCEPTION PROC_BAD_ARGUMENT 'Имя индекса занято'; END^\nSET TERM ; ^\n"
            << "CREATE INDEX IX_TRANSACT_AMOUNT"
            << "DROP TRIGGER OWN_INDEX_NAMES;";
    }
    void upgradeKeepsData() {
        QFETCH(QString, stopped);
        QFETCH(QString, obstacle);
        QFETCH(QString, failing);
        QFETCH(QString, removal);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString ledger = dir.filePath("old.fdb");
        createOldLedger(ledger, stopped == "1.1.16" ? obstacle : QString());
        const QStringList before = figures(ledger);
        QVERIFY(before.contains("document 500 3499.9999"));
        const QMap<QString, QString> env = LedgerProfileEnvironment(home, dir.path(), ledger);
        QVERIFY(!env.isEmpty());

        upgrade("1.1.16", ledger, env, stopped == "1.1.16" ? failing : QString(), removal);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(figures(ledger), before);
        LedgerSchema::RunScript(ledger, kWorkOf116, "SYSDBA");
        if (stopped == "1.1.17") {
            LedgerSchema::RunScript(ledger, obstacle, "SYSDBA");
        }
        const QStringList before117 = figures(ledger);
        QVERIFY(before117.contains("document 501 77.7000"));
        QVERIFY(before117.contains("payment order 501 2 1 1 2026-03-30"));
        upgrade("1.1.17", ledger, env, stopped == "1.1.17" ? failing : QString(), removal);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(figures(ledger), before117);
        if (stopped == "1.1.18") {
            LedgerSchema::RunScript(ledger, obstacle, "SYSDBA");
        }
        upgrade("1.1.18", ledger, env, stopped == "1.1.18" ? failing : QString(), removal);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The last numbers kept before: none for types 1 and 2 (their documents are numbered up
        // to 3 and 2 by hand), 7 for type 3, whose one number is not a whole number.
        LedgerSchema::RunScript(ledger,
                                "UPDATE DOCTYPE SET LASTNUMBER = NULL;\n"
                                "INSERT INTO DOCTYPE (DOCTID, NAME, LASTNUMBER) "
                                "VALUES (3, 'Акт', 7);\n"
                                "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) "
                                "VALUES (3, 'А-12', '2026-03-30');\n",
                                "SYSDBA");
        if (stopped == "1.1.19") {
            LedgerSchema::RunScript(ledger, obstacle, "SYSDBA");
        }
        const QStringList before119 = figures(ledger);
        upgrade("1.1.19", ledger, env, stopped == "1.1.19" ? failing : QString(), removal);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(figures(ledger), before119);
        QCOMPARE(single(ledger,
                        "SELECT LIST(DOCTID || '=' || COALESCE(CAST(LASTNUMBER AS BIGINT), -1), "
                        "' ') FROM (SELECT * FROM DOCTYPE ORDER BY DOCTID)")
                     .toString(),
                 QString("1=3 2=2 3=7"));
        if (stopped == "1.1.20") {
            LedgerSchema::RunScript(ledger, obstacle, "SYSDBA");
        }
        upgrade("1.1.20", ledger, env, stopped == "1.1.20" ? failing : QString(), removal);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(figures(ledger), before119);

        const QStringList upgraded = catalogue(ledger);
        const QStringList extra = missingFrom(upgraded, freshCatalogue_);
        const QStringList lacking = missingFrom(freshCatalogue_, upgraded);
        QVERIFY2(extra.isEmpty() && lacking.isEmpty(),
                 qPrintable("only after the upgrade:\n" + extra.join('\n') +
                            "\nonly in a new ledger:\n" + lacking.join('\n')));

        const AdminRun check = RunAdmin({"check", ledger}, env);
        QCOMPARE(check.out + check.err, QString("Расхождений нет\n"));
        QCOMPARE(check.code, 0);
        QCOMPARE(figures(ledger), before119);

        // Work goes on: new keys lie past those given explicitly before, a posting moves its
        // document's amount and the ledger's count, and the check still finds nothing.
        QCOMPARE(single(ledger,
                        "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, '4', "
                        "'2026-03-31') RETURNING DOCID")
                     .toInt(),
                 503);
        QCOMPARE(single(ledger,
                        "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES "
                        "('2026-03-31', 5000, 5100, 12.5, 503) RETURNING TRID")
                     .toInt(),
                 902);
        QCOMPARE(single(ledger, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 503").toString(),
                 QString("12.5000"));
        // The server numbers on from the numbers there.
        QCOMPARE(single(ledger,
                        "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, NULL, "
                        "'2026-03-31') RETURNING NUMBER")
                     .toString(),
                 QString("5"));
        QCOMPARE(single(ledger,
                        "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (3, NULL, "
                        "'2026-03-31') RETURNING NUMBER")
                     .toString(),
                 QString("8"));
        const AdminRun again = RunAdmin({"check", ledger}, env);
        QCOMPARE(again.out + again.err, QString("Расхождений нет\n"));
        // The moved ledger keeps its audit trail from then on: the two new records, by whom.
        QCOMPARE(single(ledger,
                        "SELECT LIST(TRIM(TABLENAME) || ' ' || RECID || ' ' || ACTION || ' ' || "
                        "TRIM(USERNAME), '; ') FROM (SELECT * FROM AUDIT_TRAIL ORDER BY AUDITID)")
                     .toString(),
                 QString("DOCUMENT 502 I SYSDBA; DOCUMENT 503 I SYSDBA; TRANSACT 902 I SYSDBA; "
                         "DOCUMENT 504 I SYSDBA; "
                         "DOCUMENT 505 I SYSDBA"));
    }

    // Each command of the shipped moves commits the fingerprint of the catalogue it leaves, read
    // inside its own transaction: a resumed run compares it with the catalogue it finds, so the
    // two must agree for every command, or a move could never resume (and a crash would go
    // unseen if they agreed by ignoring what commands make).
    void everyCommandLeavesItsPrint() {
        QTemporaryDir dir;
        const QString ledger = dir.filePath("old.fdb");
        createOldLedger(ledger, "ALTER TABLE R_VERSION ADD CATALOGUE VARCHAR(64);\n");
        for (const char* version : {"1.1.16", "1.1.17", "1.1.18", "1.1.19", "1.1.20"}) {
            QStringList prints;
            int checked = 0;
            // Attached once the copy before the move is made (gbak needs the file alone).
            std::optional<LedgerConnection> other;
            auto stored = [&] {
                return other->Scalar("SELECT CATALOGUE FROM R_VERSION").toString();
            };
            ScriptUpgrade::Result moved;
            try {
                moved = ScriptUpgrade::Apply(
                    ledger, "SYSDBA", QString(), ScriptUpgrade::ReadFile(scriptPath(version)),
                    [&](const ScriptUpgrade::Result&) { other.emplace(ledger); },
                    [&](int, const QString&) {
                        const QString now = LedgerCatalogue::Fingerprint(*other);
                        QCOMPARE(stored(), now);
                        prints << now;
                        ++checked;
                    });
            } catch (const Exception& e) {
                QFAIL(qPrintable(e.message()));
            }
            QCOMPARE(moved.newVersion, QString(version));
            QCOMPARE(checked, moved.statements);
            QCOMPARE(stored(), LedgerCatalogue::Fingerprint(*other));
            // The prints follow the commands that change the catalogue: most do. Each print is
            // read before its command, so the last command's is the one stored at the end.
            prints << stored();
            prints.removeDuplicates();
            QVERIFY2(prints.size() > moved.statements / 2,
                     qPrintable(QString::number(prints.size())));
        }
    }

    // What a script refuses at its first command, the ledger left as it was: another structure
    // under the version it moves from, another version, and what the new limits do not admit.
    void upgradeRefusals_data() {
        QTest::addColumn<QString>("version");  // the script's
        QTest::addColumn<QString>(
            "ledger");  // "new" (made now), "1.1.15" or moved to "1.1.16", "1.1.17"
        QTest::addColumn<QString>("prepare");  // SQL run on it first
        QTest::addColumn<QString>("error");
        const QString structure =
            "Обновление до версии 1.1.16 отклонено: структура базы данных "
            "не та, с которой выпущена версия 1.1.15 (%1). Такую базу "
            "создала промежуточная сборка программы, и этот сценарий к ней "
            "не подходит";
        QTest::newRow("made by a build of the new structure")
            << "1.1.16"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.15';"
            << structure.arg("в ней уже есть DOC_TURN");
        QTest::newRow("older than the first shipped")
            << "1.1.16"
            << "1.1.15"
            << "DROP INDEX IX_TRANSACT_KEYORDER_DESC;"
            << structure.arg("в ней нет индекса IX_TRANSACT_KEYORDER_DESC");
        QTest::newRow("amount beyond the limit")
            << "1.1.16"
            << "1.1.15"
            << "UPDATE TRANSACT SET AMOUNT = -1000000000000 WHERE TRID = 1;"
            << "Обновление до версии 1.1.16 отклонено: проводок с суммой больше "
               "999 999 999 999,9999 руб. по модулю (наибольшей суммы новой версии): 1. "
               "Разделите их на несколько проводок и запустите обновление снова";
        QTest::newRow("initial balance beyond the limit")
            << "1.1.16"
            << "1.1.15"
            << "UPDATE ACCOUNT SET INITCRBALANCE = 1000000000000 WHERE ACCOUNT = 6000;"
            << "Обновление до версии 1.1.16 отклонено: счетов с начальным остатком больше "
               "999 999 999 999,9999 руб. по модулю (наибольшего остатка новой версии): 1. "
               "Исправьте эти остатки и запустите обновление снова";
        // 70 postings at the largest amount: two turnover rows and a share of the document's
        // amount each, 210 times 999 999 999 999 roubles with what the ledger held before.
        QTest::newRow("beyond the capacity")
            << "1.1.16"
            << "1.1.15"
            << "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 70) DO "
               "BEGIN INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) "
               "VALUES ('2026-03-02', 5000, 9000, 999999999999, 1, 3); I = I + 1; END END^\n"
               "SET TERM ; ^\n"
            << "Обновление до версии 1.1.16 отклонено: обороты учета вместе с начальными "
               "остатками, 210000001138945 руб., больше предельного объема новой версии, "
               "200 000 000 000 000 руб.";

        const QString structure117 =
            "Обновление до версии 1.1.17 отклонено: структура базы данных "
            "не та, с которой выпущена версия 1.1.16 (%1). Такую базу "
            "создала промежуточная сборка программы, и этот сценарий к ней "
            "не подходит";
        QTest::newRow("1.1.17: made by a build of the new structure")
            << "1.1.17"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.16';"
            << structure117.arg("в ней уже есть индекс IX_ACCOUNT_PK_DESC");
        // A build between the two made one of the indexes, or the administrator did.
        QTest::newRow("1.1.17: one of the new indexes there")
            << "1.1.17"
            << "1.1.16"
            << "CREATE DESCENDING INDEX IX_PAYORDER_PK_DESC ON PAYORDER (DOCID);"
            << structure117.arg("в ней уже есть индекс IX_PAYORDER_PK_DESC");
        QTest::newRow("1.1.17: the first shipped structure said to be 1.1.16")
            << "1.1.17"
            << "1.1.15"
            << "UPDATE R_VERSION SET VERSION = '1.1.16';" << structure117.arg("в ней нет DOC_TURN");
        QTest::newRow("1.1.17: one object of 1.1.16 missing")
            << "1.1.17"
            << "1.1.16"
            << "DROP TRIGGER TRANSACT_EVENTS;" << structure117.arg("в ней нет TRANSACT_EVENTS");
        // Dates the new limits of the ledger's dates do not admit.
        const QString dates =
            "Обновление до версии 1.1.17 отклонено: даты учета лежат с "
            "01.01.1800 по 31.12.9998, а в базе есть даты вне этого "
            "диапазона (%1). Исправьте их и запустите обновление снова";
        QTest::newRow("1.1.17: an entry of 9999")
            << "1.1.17"
            << "1.1.16"
            << "UPDATE TRANSACT SET TRDATE = '9999-12-31' WHERE TRID = 1;"
            << dates.arg("проводок: 1");
        QTest::newRow("1.1.17: a document of the year 1")
            << "1.1.17"
            << "1.1.16"
            << "UPDATE DOCUMENT SET DOCDATE = '0001-01-01' WHERE DOCID = 1;"
            << dates.arg("документов: 1");
        QTest::newRow("1.1.17: a period to the end of time")
            << "1.1.17"
            << "1.1.16"
            << "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES ('Г', "
               "'Все годы', 'за все годы', '2026-01-01', '9999-12-31');"
            << dates.arg("периодов: 1");
        // Scripts go in order: 1.1.17 does not take a ledger that 1.1.16 has not moved.
        const QString structure118 =
            "Обновление до версии 1.1.18 отклонено: структура базы данных "
            "не та, с которой выпущена версия 1.1.17 (%1). Такую базу "
            "создала промежуточная сборка программы, и этот сценарий к ней "
            "не подходит";
        QTest::newRow("1.1.18: made by a build of the new structure")
            << "1.1.18"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.17';"
            << structure118.arg("в ней уже есть AUDIT_TRAIL");
        QTest::newRow("1.1.18: the closing date there")
            << "1.1.18"
            << "1.1.17"
            << "ALTER TABLE MODULE ADD CLOSEDATE DATE;"
            << structure118.arg("в ней уже есть поле MODULE.CLOSEDATE");
        QTest::newRow("1.1.18: one object of 1.1.17 missing")
            << "1.1.18"
            << "1.1.17"
            << "DROP TRIGGER ACCOUNT_NUMBER_BU;" << structure118.arg("в ней нет ACCOUNT_NUMBER_BU");
        QTest::newRow("1.1.18 before 1.1.17")
            << "1.1.18"
            << "1.1.16"
            << ""
            << "Обновление до версии 1.1.18 отклонено: сценарий переводит на нее базы данных "
               "версии 1.1.17, а у этой базы версия 1.1.16. Сначала обновите ее сценариями "
               "предыдущих версий по порядку";
        const QString structure119 =
            "Обновление до версии 1.1.19 отклонено: структура базы данных "
            "не та, с которой выпущена версия 1.1.18 (%1). Такую базу "
            "создала промежуточная сборка программы, и этот сценарий к ней "
            "не подходит";
        QTest::newRow("1.1.19: made by a build of the new structure")
            << "1.1.19"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.18';"
            << structure119.arg("в ней уже есть DOCUMENT_NUMBER");
        QTest::newRow("1.1.19: the number function alone there")
            << "1.1.19"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.18';\nCOMMIT;\n"
               "DROP TRIGGER DOCUMENT_NUMBER;\nDROP PROCEDURE DOC_NUMBER_TAKE;\n"
            << structure119.arg("в ней уже есть DOC_NUMBER_VALUE");
        QTest::newRow("1.1.19: one object of 1.1.18 missing")
            << "1.1.19"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.18';\nCOMMIT;\n"
               "DROP TRIGGER DOCUMENT_NUMBER;\nDROP PROCEDURE DOC_NUMBER_TAKE;\n"
               "DROP FUNCTION DOC_NUMBER_VALUE;\nDROP EXCEPTION E_DOC_NUMBER;\n"
               "DROP TRIGGER DOCUMENT_AUDIT;\n"
            << structure119.arg("в ней нет DOCUMENT_AUDIT");
        QTest::newRow("1.1.19 before 1.1.18")
            << "1.1.19"
            << "1.1.17"
            << ""
            << "Обновление до версии 1.1.19 отклонено: сценарий переводит на нее базы данных "
               "версии 1.1.18, а у этой базы версия 1.1.17. Сначала обновите ее сценариями "
               "предыдущих версий по порядку";
        const QString structure120 =
            "Обновление до версии 1.1.20 отклонено: структура базы данных "
            "не та, с которой выпущена версия 1.1.19 (%1). Такую базу "
            "создала промежуточная сборка программы, и этот сценарий к ней "
            "не подходит";
        QTest::newRow("1.1.20: made by a build of the new structure")
            << "1.1.20"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.19';"
            << structure120.arg("в ней уже есть IX_TRANSACT_AMOUNT");
        QTest::newRow("1.1.20: one object of 1.1.19 missing")
            << "1.1.20"
            << "new"
            << "UPDATE R_VERSION SET VERSION = '1.1.19';\nCOMMIT;\n"
               "DROP INDEX IX_TRANSACT_AMOUNT;\nDROP TRIGGER DOCUMENT_NUMBER;\n"
            << structure120.arg("в ней нет DOCUMENT_NUMBER");
        QTest::newRow("1.1.20 before 1.1.19")
            << "1.1.20"
            << "1.1.17"
            << ""
            << "Обновление до версии 1.1.20 отклонено: сценарий переводит на нее базы данных "
               "версии 1.1.19, а у этой базы версия 1.1.17. Сначала обновите ее сценариями "
               "предыдущих версий по порядку";
        QTest::newRow("1.1.17 before 1.1.16")
            << "1.1.17"
            << "1.1.15"
            << ""
            << "Обновление до версии 1.1.17 отклонено: сценарий переводит на нее базы данных "
               "версии 1.1.16, а у этой базы версия 1.1.15. Сначала обновите ее сценариями "
               "предыдущих версий по порядку";
    }
    void upgradeRefusals() {
        QFETCH(QString, version);
        QFETCH(QString, ledger);
        QFETCH(QString, prepare);
        QFETCH(QString, error);
        ScopedSettingsHome home;
        QTemporaryDir dir;
        const QString path = dir.filePath("ledger.fdb");
        if (ledger == "new") {
            LedgerSchema::CreateDatabase(path, "SYSDBA");
        } else {
            createOldLedger(path, QString());
            if (ledger == "1.1.16" || ledger == "1.1.17") {
                const ScriptUpgrade::Result moved = ScriptUpgrade::Apply(
                    path, "SYSDBA", QString(), ScriptUpgrade::ReadFile(scriptPath("1.1.16")));
                QCOMPARE(moved.newVersion, QString("1.1.16"));
            }
            if (ledger == "1.1.17") {
                const ScriptUpgrade::Result moved = ScriptUpgrade::Apply(
                    path, "SYSDBA", QString(), ScriptUpgrade::ReadFile(scriptPath("1.1.17")));
                QCOMPARE(moved.newVersion, QString("1.1.17"));
            }
        }
        if (!prepare.isEmpty()) {
            LedgerSchema::RunScript(path, prepare, "SYSDBA");
        }
        const QString held = single(path, "SELECT TRIM(VERSION) FROM R_VERSION").toString();
        const QStringList before = catalogue(path);
        const QStringList figuresBefore = figures(path);
        const QMap<QString, QString> env = LedgerProfileEnvironment(home, dir.path(), path);
        QVERIFY(!env.isEmpty());
        const int total = int(ScriptUpgrade::ReadFile(scriptPath(version)).statements.size());
        const AdminRun r = RunAdmin({"upgrade", scriptPath(version), "-alias", "Учет"}, env);
        QCOMPARE(r.err, QString("Ошибка: Команда 1 из %1 не выполнена (строка «EXECUTE BLOCK»): "
                                "%2\nВерсия базы данных осталась %3; не выполнено команд: "
                                "%1. Исправьте сценарий и запустите его снова: выполненные "
                                "команды не повторяются.\n")
                            .arg(total)
                            .arg(error, held));
        QCOMPARE(r.code, 1);
        QCOMPARE(catalogue(path), before);
        QCOMPARE(figures(path), figuresBefore);
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
