// vesk-admin check: a clean ledger has no differences; a copy broken by hand in SQL (as SYSDBA,
// behind the triggers' back) shows every difference in Russian with exit code 1, and --repair
// rebuilds what is derived, leaving only the account families, which it reports.
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>

#include "ledger/LedgerCheck.h"
#include "ledger/LedgerConnection.h"
#include "ledger/Maintenance.h"
#include "platform/core/Exceptions.h"
#include "tests/support/SmallLedger.h"
#include "tests/support/TestLedger.h"
#include "tests/support/TestSupport.h"

namespace {

// Outcome of one check command. The code starts at -1, so a Run that was never filled in cannot
// pass for a success with code 0.
struct Run {
    int code = -1;
    QStringList lines;
};

// Output and errors are joined, output first, and empty lines are dropped. A test can therefore
// compare the whole list at once, and an unexpected error line makes that comparison fail too.
Run check(const QStringList& args) {
    const AdminRun run = RunAdmin(QStringList{"check"} + args);
    return {run.code, (run.out + run.err).split('\n', Qt::SkipEmptyParts)};
}

// The four account families that brokenByHand writes, in ascending account number (5002, 6001,
// 7000, 100000200) and not in the order of insertion. The lists are compared whole, so order
// counts. The numbers appear as the CONFIG row of fill formats them: 5002 as 50.02, 100000200 as
// 002.
const QStringList kFamilies = {
    "Субсчет 50.02 подчинен субсчету 50.01: субсчет может быть только у счета",
    "Субсчет 60.01 подчинен чужому счету 51",
    "Балансовый счет 70 находится в забалансовом разделе «Забалансовые счета»",
    "Забалансовый счет 002 находится в балансовом разделе «Денежные средства»",
};

// What brokenByHand does to the derived figures. The forged 1 000 000 turns a balance of -200 into
// 999 800. Document 1 gets 550 + 50 = 600. The trial balance moves from 500 to 500 + 1 000 000 +
// 300 = 1 000 800, because the lost 300 was a credit. The records then hold 3 100 + 1 000 000 + 50
// - 300 = 1 002 850 against a count of 0.
const QStringList kDerived = {
    "Обороты счета 51 за 01.2026 не совпадают с проводками: сальдо Дт 999 800,00 (по проводкам "
    "-200,00), оборот Дт 1 000 000,00 (по проводкам 0,00)",
    "Обороты счета 60 за 02.2026 не совпадают с проводками: сальдо Кт 0,00 (по проводкам 300,00), "
    "оборот Кт 0,00 (по проводкам 300,00)",
    "Сумма документа № 1 от 15.01.2026 (код 1) 600,00 не совпадает с суммой его проводок 550,00",
    "Оборотная ведомость не сходится на конец текущего периода: сальдо Дт минус сальдо Кт "
    "балансовых счетов 1 000 800,00, а по начальным остаткам 500,00",
    "Оборотная ведомость не сходится после всех проводок: сальдо Дт минус сальдо Кт балансовых "
    "счетов 1 000 800,00, а по начальным остаткам 500,00",
    "Счетчик объема учета (0 руб.) меньше объема его записей (1002850 руб.)",
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase once before
// them and a _data slot before the test it feeds. Only cleanLedger and brokenByHand use the shared
// ledger at path_, and the first needs it unbroken, so it must stay above the second. The other
// tests that need a ledger make their own fresh copy, so their damage stays with them.
class TestCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The ledger filled by initTestCase. It lies in a directory that is a member, so the file
    // lasts as long as the test object.
    QString path_;

    // The small ledger with its account-number format: sub-accounts of two digits.
    static void fill(LedgerConnection& db) {
        QVERIFY(SmallLedger::Fill(db));
        // The messages expected in this class depend on this row: without the delimiter and the
        // sizes, account numbers such as 50.02 and 002 could not be compared as text. Exec gives
        // back an empty string on success, hence the comparison with QString().
        QCOMPARE(TestLedger::Exec(db,
                                  "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, "
                                  "ACCLEADZERO, SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, "
                                  "OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO) VALUES (1, "
                                  "'.', 2, 2, '1', '1', '.', 3, 2, '1', '1')"),
                 QString());
    }

private slots:
    void initTestCase() {
        path_ = TestLedger::FreshCopy(dir_);
        LedgerConnection db = TestLedger::Open(path_);
        fill(db);
        TestLedger::Close(db);
    }

    void cleanLedger() {
        const Run r = check({path_});
        // The whole output must be this one line, so any additional message fails the test even if
        // the exit code is 0.
        QCOMPARE(r.lines, QStringList{"Расхождений нет"});
        QCOMPARE(r.code, 0);
    }

    // Postings rolled back leave their share of the capacity counted (a generator is not rolled
    // back): enough of them and the ledger refuses new postings. The check names the excess,
    // maintenance and the repair set the count back to what is held, but only while nobody else
    // works: another user's uncommitted posting must stay counted.
    void rolledBackPostingsFreeTheCapacity_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("maintain") << "maintain";
        QTest::newRow("check --repair") << "repair";
    }
    // Fills the count with postings that are rolled back, shows that a new posting is refused, and
    // then has the command of the data row set the count right. The same posting must go through
    // at the end.
    void rolledBackPostingsFreeTheCapacity() {
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection db = TestLedger::Open(path);
        fill(db);
        // 66 of the largest postings, each counted three times (two sides and the document),
        // take the count near 200 000 000 000 000; then they are rolled back.
        db.Begin();
        // 66 postings of almost 1 000 000 000 000, each counted three times, bring the count to
        // about 198 000 000 000 000. A 67th would pass 200 000 000 000 000 and be refused here,
        // before the rollback this test is about.
        for (int i = 0; i < 66; ++i) {
            db.Prepare(
                  "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES "
                  "('2026-03-02', 5000, 9000, 999999999999.9999, 1)")
                .Exec();
        }
        db.Rollback();
        // Counted three times, this adds 2 700 000 000 000 and takes the count to about 200 700
        // 000 000 000, just over the capacity. The text is kept in a variable because the same
        // posting is tried again after the repair.
        const QString posting =
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES ('2026-03-03', "
            "5000, 9000, 900000000000, 1)";
        const std::optional<ELedgerError> refused = TestLedger::Refusal(db, posting);
        QVERIFY(refused.has_value());
        QVERIFY2(refused->serverText().contains("E_LEDGER_FULL"),
                 qPrintable(refused->serverText()));
        // Works out independently what the check should call the volume of the records: turnovers,
        // document amounts and initial balances, each rounded up to a whole rouble per row before
        // summing. COALESCE matters because a null on one side would make the account's whole term
        // null, and SUM would skip it. It is read after the rollback, so none of the 66 postings
        // is in it.
        const qint64 held =
            TestLedger::Scalar(db,
                               "SELECT (SELECT SUM(CEILING(ABS(DBTURN) + ABS(CRTURN))) FROM "
                               "ACC_TURN) + (SELECT SUM(CEILING(ABS(AMOUNT))) FROM DOC_TURN) + "
                               "(SELECT SUM(CEILING(ABS(COALESCE(INITDBBALANCE, 0))) + "
                               "CEILING(ABS(COALESCE(INITCRBALANCE, 0)))) FROM ACCOUNT) FROM "
                               "RDB$DATABASE")
                .toLongLong();
        // GEN_ID with a step of 0 reads the generator without moving it. It is read after the
        // refused posting, so the figure includes anything that attempt may have left there and
        // can be matched exactly with the message of the check.
        const qint64 counted =
            TestLedger::Scalar(db, "SELECT GEN_ID(GEN_LEDGER_LOAD, 0) FROM RDB$DATABASE")
                .toLongLong();
        // The refusal is the count's doing: what the ledger holds is far below the capacity.
        QVERIFY(counted + 3 * 900000000000LL > 200000000000000LL);
        QVERIFY(held < 10000000LL);
        // The connection is closed before the command runs, because the count is lowered only for
        // someone who works alone.
        TestLedger::Close(db);

        Run r = check({path});
        QCOMPARE(r.code, 1);
        // Both figures must match to the rouble: the count as read from the generator and the
        // volume as summed by the query above.
        QCOMPARE(r.lines, (QStringList{QString("Счетчик объема учета (%1 руб.) больше объема его "
                                               "записей (%2 руб.): отмененные проводки занимают "
                                               "место; vesk-admin maintain или check --repair "
                                               "пересчитает его")
                                           .arg(counted)
                                           .arg(held),
                                       "Расхождений: 1"}));

        // While another connection holds a transaction open, nothing is lowered.
        {
            LedgerConnection other = TestLedger::Open(path);
            // This transaction only reads. That is already enough for the recount to report that
            // it is not alone.
            other.Begin();
            QVERIFY(TestLedger::Scalar(other, "SELECT COUNT(*) FROM ACCOUNT").toInt() > 0);
            LedgerConnection c = TestLedger::Open(path);
            // The recount is called directly here, so that its own answer can be seen as well as
            // its effect: alone must be false, and the generator must still stand at the earlier
            // figure.
            const LedgerMaintenance::CapacityCount busy =
                LedgerMaintenance::RecountCapacity(c, true);
            QVERIFY(!busy.alone);
            QCOMPARE(TestLedger::Scalar(c, "SELECT GEN_ID(GEN_LEDGER_LOAD, 0) FROM RDB$DATABASE")
                         .toLongLong(),
                     counted);
            TestLedger::Close(c);
            // The second user has to be gone before the command below, otherwise that command too
            // would have to leave the count as it is.
            other.Rollback();
            TestLedger::Close(other);
        }

        const AdminRun fix = command == "maintain" ? RunAdmin({"maintain", path})
                                                   : RunAdmin({"check", path, "--repair"});
        QCOMPARE(fix.err, QString());
        // The two commands word their success differently: maintain shows the old and the new
        // figure, the repair only the new one. Both must name the volume computed by the query
        // above.
        QVERIFY2(fix.out.contains(
                     command == "maintain"
                         ? QString("Счетчик объема учета: %1 -> %2 руб.\n").arg(counted).arg(held)
                         : QString("Счетчик объема учета уменьшен до %1 руб.: отмененные "
                                   "проводки больше не занимают место")
                               .arg(held)),
                 qPrintable(fix.out));
        // The exit code is 0 for check --repair as well, although it found a difference, because
        // none remains after it.
        QCOMPARE(fix.code, 0);
        r = check({path});
        QCOMPARE(r.lines, QStringList{"Расхождений нет"});
        db = TestLedger::Open(path);
        // The posting refused earlier is now accepted: the count is back below 10 000 000, so
        // another 2 700 000 000 000 fits easily.
        QCOMPARE(TestLedger::Exec(db, posting), QString());
        TestLedger::Close(db);
    }

    // A fold of another connection that commits while the repair's rebuild waits for its rows
    // leaves the rebuild's snapshot stale: the rebuild runs again and the repair succeeds.
    void repairOutlastsAConcurrentFold() {
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        LedgerConnection holder = TestLedger::Open(path);
        fill(holder);
        // Repeated changes to one transaction give the folding something to do. HoldBusiestFold
        // must then hold more than one row, since a fold with nothing to merge would not get in
        // the way of the repair.
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(
                TestLedger::Exec(holder, "UPDATE TRANSACT SET AMOUNT = AMOUNT + 1 WHERE TRID = 1"),
                QString());
        }
        QVERIFY(SmallLedger::HoldBusiestFold(holder) > 1);
        QString error;
        LedgerCheck::Result result;
        // The repair needs a thread and a connection of its own, because it will wait for rows
        // that this thread still holds. The lambda writes to error and result by reference, so
        // they are declared before the thread and read only after wait has returned.
        std::unique_ptr<QThread> repair(QThread::create([&] {
            try {
                LedgerConnection c(path, "SYSDBA", TestLedger::Password());
                result = LedgerCheck::Run(c, true);
            } catch (const Exception& e) {
                // An exception leaving the thread function would end the whole program. Its
                // message is carried over instead and compared in the main thread.
                error = e.message();
            }
        }));
        repair->start();
        // The rebuild meets the held rows and waits; then the other fold commits.
        QThread::msleep(1500);
        // The commit must come before the wait: the repair is waiting for the rows of this very
        // transaction, so waiting for it first would only run into the timeout.
        holder.Commit();
        QVERIFY(repair->wait(120000));
        QCOMPARE(error, QString());
        // The repair must have left nothing to be done by hand, although its first rebuild was
        // overtaken by the other fold.
        QCOMPARE(result.remaining, QStringList());
        TestLedger::Close(holder);
        // The rows agree with the transactions; the count, which the other fold took rows from
        // without giving back their share, is set right once nobody else is attached.
        const QStringList lines = check({path}).lines;
        // Only differences in turnovers and document amounts are ruled out at this point. A line
        // about the capacity count is still allowed, so neither the whole output nor the exit code
        // is compared until the second repair has run alone.
        QVERIFY2(lines.filter("Обороты").isEmpty() && lines.filter("Сумма документа").isEmpty(),
                 qPrintable(lines.join('\n')));
        QCOMPARE(check({path, "--repair"}).code, 0);
        QCOMPARE(check({path}).lines, QStringList{"Расхождений нет"});
    }

    // Breaks the shared ledger, then checks, repairs and checks again. The account families stay
    // broken at the end, so a test that needs path_ unbroken cannot come after this one.
    void brokenByHand() {
        LedgerConnection db = TestLedger::Open(path_);
        // Forged and lost turnover rows, a lost document-amount row, a capacity count reset.
        const QStringList broken = {
            "INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN) VALUES (5100, "
            "'2026-01-01', 1000000, 0, 1000000, 0)",
            "DELETE FROM ACC_TURN WHERE ACCOUNT = 6000",
            "INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (1, 50)",
            "SET GENERATOR GEN_LEDGER_LOAD TO 0",
            // Account families written past whatever guards the chart.
            "EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN FOR SELECT TRIM(RDB$TRIGGER_NAME) FROM "
            "RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'ACCOUNT' AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
            "INTO :N DO EXECUTE STATEMENT 'ALTER TRIGGER \"' || N || '\" INACTIVE'; END",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (5002, 5001, 'Субсчет субсчета', 1, 'A', 'P', 'O')",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (6001, 5100, 'Чужой субсчет', 1, 'P', 'P', 'O')",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (100000200, 100000200, 'Не в своем разделе', 1, 'A', 'P', 'O')",
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, ACCTYPE, ACCTYPE1) "
            "VALUES (7000, 7000, 'Балансовый среди забалансовых', 2, 'A', 'P', 'O')",
        };
        for (const QString& sql : broken) {
            QCOMPARE(TestLedger::Exec(db, sql), QString());
        }
        TestLedger::Close(db);

        const Run found = check({path_});
        // Six derived differences and four families make the ten in the last line, and the derived
        // ones come first.
        QCOMPARE(found.lines, kDerived + kFamilies + QStringList{"Расхождений: 10"});
        QCOMPARE(found.code, 1);

        // The repair reports the same, rebuilds what is derived, and names what it left.
        const Run repaired = check({path_, "--repair"});
        // The ten lines found are repeated before anything is said about the repair. What follows
        // from index 10 on is compared separately below.
        QCOMPARE(repaired.lines.mid(0, 10), kDerived + kFamilies);
        const QStringList repairs = {
            "Записи оборотов и сумм документов построены заново по проводкам: оборотов 5, сумм "
            "документов 1",
            "Счетчик объема учета увеличен до 3100 руб."};
        // After the repairs only the four families are listed again and counted, so the total
        // falls from 10 to 4. The count of 3 100 is the 1 002 850 found before, less the forged 1
        // 000 000 and 50, plus the restored 300.
        QCOMPARE(repaired.lines.mid(10), repairs + QStringList{"Осталось исправить вручную:"} +
                                             kFamilies + QStringList{"Расхождений: 4"});
        // The code stays 1 although the rebuild succeeded, because a script must be able to see
        // that manual work is left.
        QCOMPARE(repaired.code, 1);

        const Run after = check({path_});
        QCOMPARE(after.lines, kFamilies + QStringList{"Расхождений: 4"});
        db = TestLedger::Open(path_);
        // The balances are read through ACCOUNT and DOCUMENT, not from the rebuilt rows, so this
        // also covers the figures that other queries get. Document 1 is back at 550, without the
        // forged 50.
        QCOMPARE(TestLedger::Scalar(db, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5100")
                     .toString(),
                 QString("100.0000"));
        QCOMPARE(TestLedger::Scalar(db, "SELECT LASTCRBALANCE FROM ACCOUNT WHERE ACCOUNT = 6000")
                     .toString(),
                 QString("800.0000"));
        QCOMPARE(TestLedger::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1").toString(),
                 QString("550.0000"));
        TestLedger::Close(db);
    }

    // Forgeries that leave every other figure as it was, so that only the recomputation can see
    // them; the capacity count is raised by what each forged row holds, so that the row is the
    // one difference. The repair rebuilds the row from the transactions.
    void singleForgery_data() {
        QTest::addColumn<QStringList>("forgery");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("figure");  // a query of the forged figure
        QTest::addColumn<QString>("forged");
        QTest::addColumn<QString>("rebuilt");
        // Covers January to March 2026, so the forgery in February and the one in March both move
        // the same figure from 300 to 400.
        const QString credit =
            "SELECT ACC_TURNOVER(6000, '2026-01-01', '2026-03-31', 'C') FROM RDB$DATABASE";
        // Only CRTURN is raised and CR is left alone. The balance therefore still agrees, and the
        // message names the turnover but no balance, unlike the lines in kDerived. Without the
        // step of 100 on the generator the count would fall below the volume of the records and
        // give a second difference.
        QTest::newRow("credit turnover of a month with entries")
            << QStringList{"UPDATE ACC_TURN SET CRTURN = CRTURN + 100 WHERE ACCOUNT = 6000 AND "
                           "TMONTH = '2026-02-01'",
                           "SELECT GEN_ID(GEN_LEDGER_LOAD, 100) FROM RDB$DATABASE"}
            << "Обороты счета 60 за 02.2026 не совпадают с проводками: оборот Кт 400,00 (по "
               "проводкам 300,00)"
            << credit << "400.0000"
            << "300.0000";
        // There are no postings behind this row, so a comparison that started only from the months
        // with transactions would miss it.
        QTest::newRow("credit turnover of a month without entries")
            << QStringList{"INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN) VALUES "
                           "(6000, '2026-03-01', 0, 0, 0, 100)",
                           "SELECT GEN_ID(GEN_LEDGER_LOAD, 100) FROM RDB$DATABASE"}
            << "Обороты счета 60 за 03.2026 не совпадают с проводками: оборот Кт 100,00 (по "
               "проводкам 0,00)"
            << credit << "400.0000"
            << "300.0000";
        // The same for documents: document 3 has no transactions, so its correct amount is 0 and
        // the forged row must go, not be corrected to another sum.
        QTest::newRow("amount of a document without transactions")
            << QStringList{"INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (3, 70)",
                           "SELECT GEN_ID(GEN_LEDGER_LOAD, 70) FROM RDB$DATABASE"}
            << "Сумма документа № 3 от 02.02.2026 (код 3) 70,00 не совпадает с суммой его "
               "проводок 0,00"
            << "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 3"
            << "70.0000"
            << "0.0000";
    }

    void singleForgery() {
        QFETCH(QStringList, forgery);
        QFETCH(QString, difference);
        QFETCH(QString, figure);
        QFETCH(QString, forged);
        QFETCH(QString, rebuilt);
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        {
            LedgerConnection db = TestLedger::Open(path);
            fill(db);
            for (const QString& sql : forgery) {
                QCOMPARE(TestLedger::Exec(db, sql), QString());
            }
            // Makes sure the forgery took effect. An UPDATE that met no row would also run without
            // an error, and the test would then fail later with a misleading message.
            QCOMPARE(TestLedger::Scalar(db, figure).toString(), forged);
            TestLedger::Close(db);
        }
        const Run found = check({path});
        QCOMPARE(found.lines, (QStringList{difference, "Расхождений: 1"}));
        QCOMPARE(found.code, 1);

        const Run repaired = check({path, "--repair"});
        // The number of rebuilt rows is the same for each forgery, 5 turnovers and 1 document
        // amount, also where the forgery had added a row.
        QCOMPARE(repaired.lines,
                 (QStringList{difference,
                              "Записи оборотов и сумм документов построены заново по проводкам: "
                              "оборотов 5, сумм документов 1",
                              "Расхождений нет"}));
        QCOMPARE(repaired.code, 0);
        QCOMPARE(check({path}).lines, QStringList{"Расхождений нет"});
        LedgerConnection db = TestLedger::Open(path);
        QCOMPARE(TestLedger::Scalar(db, figure).toString(), rebuilt);
        TestLedger::Close(db);
    }

    // A type's last number below a whole number among its documents' numbers (set so behind the
    // server's back, or kept so from before) would give that number again: the check names it,
    // the repair raises it, and the server numbers on from there. Numbers that are not whole
    // numbers, and a last number above them all, are no difference.
    void lastNumberBehind_data() {
        QTest::addColumn<QStringList>("forgery");
        QTest::addColumn<QString>("difference");  // "" for none
        QTest::addColumn<QString>("next");        // the number the server then gives
        // A missing last number counts as being behind once the type has a document with a whole
        // number; here that is 3, so the next one is 4.
        QTest::newRow("not set")
            << QStringList{"UPDATE DOCTYPE SET LASTNUMBER = NULL"}
            << "Последний номер типа документов «Приходный кассовый ордер» (код 1) не задан, а у "
               "его документов есть номер 3"
            << "4";
        // Spaces around the number and leading zeros do not matter: ' 0120 ' is read as 120. The
        // UPDATE comes after the INSERT, so that LASTNUMBER ends at 2 whatever the insert did to
        // it.
        QTest::newRow("below a typed number")
            << QStringList{"INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, ' 0120 ', "
                           "'2026-02-03')",
                           "UPDATE DOCTYPE SET LASTNUMBER = 2"}
            << "Последний номер типа документов «Приходный кассовый ордер» (код 1) 2 меньше "
               "номера его документа 120"
            << "121";
        // 2.5 is shown as 2 in the message but is still below 3. The repair puts a whole 3 in its
        // place, so the server goes on with 4.
        QTest::newRow("below by a fraction")
            << QStringList{"UPDATE DOCTYPE SET LASTNUMBER = 2.5"}
            << "Последний номер типа документов «Приходный кассовый ордер» (код 1) 2 меньше "
               "номера его документа 3"
            << "4";
        // Neither the text with a letter, nor the one with a decimal point, nor the number of 16
        // digits may count. The last number stays at 3 and the next one is 4.
        QTest::newRow("other texts and longer numbers")
            << QStringList{"INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, 'А-900', "
                           "'2026-02-03')",
                           "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, "
                           "'9999999999999999', '2026-02-03')",
                           "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, '12.5', "
                           "'2026-02-03')"}
            << ""
            << "4";
        // The repair only ever raises a last number: 50 is kept although the highest document has
        // 3, and the server goes on with 51.
        QTest::newRow("above every number")
            << QStringList{"UPDATE DOCTYPE SET LASTNUMBER = 50"} << ""
            << "51";
    }

    void lastNumberBehind() {
        QFETCH(QStringList, forgery);
        QFETCH(QString, difference);
        QFETCH(QString, next);
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        {
            LedgerConnection db = TestLedger::Open(path);
            fill(db);
            for (const QString& sql : forgery) {
                QCOMPARE(TestLedger::Exec(db, sql), QString());
            }
            TestLedger::Close(db);
        }
        const Run found = check({path});
        // The repair runs for the rows without a difference too, to show that it leaves a correct
        // last number alone.
        const Run repaired = check({path, "--repair"});
        const QString rebuilt =
            "Записи оборотов и сумм документов построены заново по проводкам: оборотов 5, сумм "
            "документов 1";
        if (difference.isEmpty()) {
            QCOMPARE(found.lines, QStringList{"Расхождений нет"});
            QCOMPARE(found.code, 0);
            // The rebuild of the derived rows is reported even when there was nothing to correct.
            QCOMPARE(repaired.lines, (QStringList{rebuilt, "Расхождений нет"}));
        } else {
            QCOMPARE(found.lines, (QStringList{difference, "Расхождений: 1"}));
            QCOMPARE(found.code, 1);
            // The expected line is built from the difference itself: the text up to the first
            // closing bracket, which section drops and the next literal puts back, then the new
            // last number. With next = 121 it ends in "(код 1) поднят до 120".
            const QString raised =
                difference.section(')', 0, 0) + ") поднят до " + QString::number(next.toInt() - 1);
            QCOMPARE(repaired.lines, (QStringList{difference, rebuilt, raised, "Расхождений нет"}));
        }
        QCOMPARE(repaired.code, 0);
        QCOMPARE(check({path}).lines, QStringList{"Расхождений нет"});
        LedgerConnection db = TestLedger::Open(path);
        // A document entered without a number makes the server assign one. This proves that the
        // stored last number is really used, not just that the check is content with it.
        QCOMPARE(TestLedger::Scalar(db,
                                    "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE) VALUES (1, NULL, "
                                    "'2026-02-04') RETURNING NUMBER")
                     .toString(),
                 next);
        TestLedger::Close(db);
    }

    // Only the ledger's own triggers and procedures write the document-amount rows and the
    // capacity count: an accountant (the role VESK_USER) posts as usual but cannot forge them.
    void derivedRowsAreTheLedgersOwn_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("amount row") << "INSERT INTO DOC_TURN (DOCUMENT, AMOUNT) VALUES (1, 100)"
                                    << "no permission for INSERT access to TABLE DOC_TURN";
        QTest::newRow("amount rows gone") << "DELETE FROM DOC_TURN"
                                          << "no permission for DELETE access to TABLE DOC_TURN";
        // A negative step would lower the count and make room for postings beyond the capacity.
        QTest::newRow("capacity count")
            << "SELECT GEN_ID(GEN_LEDGER_LOAD, -1000) FROM RDB$DATABASE"
            << "no permission for USAGE access to GENERATOR GEN_LEDGER_LOAD";
        // The procedure would be a way around the refused INSERT if users could call it
        // themselves.
        QTest::newRow("appending procedure")
            << "EXECUTE PROCEDURE POST_DOC_AMOUNT(1, 100)"
            << "no permission for EXECUTE access to PROCEDURE POST_DOC_AMOUNT";
        QTest::newRow("folding marks") << "INSERT INTO FRESH_DOC (DOCUMENT) VALUES (1)"
                                       << "no permission for INSERT access to TABLE FRESH_DOC";
    }

    void derivedRowsAreTheLedgersOwn() {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = TestLedger::FreshCopy(dir);
        {
            LedgerConnection admin = TestLedger::Open(path);
            fill(admin);
            // The role is granted over a separate administrator connection, which is closed before
            // the accountant connects.
            QCOMPARE(TestLedger::Exec(admin, "GRANT VESK_USER TO IVANOVA"), QString());
            TestLedger::Close(admin);
        }
        // Embedded, the user name is trusted and its rights (those of the role) apply.
        LedgerConnection db(path, "IVANOVA");
        {
            // The refusal must be for the right reason: both the server's text and its error code
            // are compared, so a mere syntax error would not pass.
            const std::optional<ELedgerError> error = TestLedger::Refusal(db, sql);
            QVERIFY(error);
            QVERIFY2(error->serverText().contains(refusal), qPrintable(error->serverText()));
            QCOMPARE(error->code(), 335544352);  // no permission
        }
        // Ordinary work that changes the same derived rows indirectly. Document 1 starts at 550;
        // the new posting, corrected from 70 to 80, makes it 630; moving transaction 2 takes 300
        // to document 3; deleting transaction 3 takes off 50 and leaves 280. The fold comes last
        // and must not change these sums.
        for (const char* work :
             {"INSERT INTO TRANSACT (TRID, TRDATE, DEBET, CREDIT, AMOUNT, DOCUMENT) VALUES (200, "
              "'2026-01-20', 5001, 5100, 70, 1)",
              "UPDATE TRANSACT SET AMOUNT = 80 WHERE TRID = 200",
              "UPDATE TRANSACT SET DOCUMENT = 3 WHERE TRID = 2",
              "DELETE FROM TRANSACT WHERE TRID = 3", "SELECT FOLDED FROM COMPACT_TURNOVERS"}) {
            QCOMPARE(TestLedger::Exec(db, QString::fromLatin1(work)), QString());
        }
        QCOMPARE(TestLedger::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 1").toString(),
                 QString("280.0000"));
        QCOMPARE(TestLedger::Scalar(db, "SELECT AMOUNT FROM DOCUMENT WHERE DOCID = 3").toString(),
                 QString("300.0000"));
        TestLedger::Close(db);
        // Finally the check recomputes the rows and the capacity count, which must agree after the
        // insert, the changes, the deletion and the fold. All its lines are printed if they do
        // not.
        const Run r = check({path});
        QVERIFY2(r.lines == QStringList{"Расхождений нет"}, qPrintable(r.lines.join('\n')));
    }

    // Calls that fail before any ledger is examined: no path, an unknown option, and a path to a
    // file that does not exist.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no ledger")
            << QStringList{} << "Ошибка: Неверный вызов. Формат: check <база> [--repair]";
        QTest::newRow("unknown option")
            << QStringList{"x.fdb", "--fix"} << "Ошибка: Неизвестный параметр --fix команды check";
        QTest::newRow("missing file")
            << QStringList{"/nonexistent/ledger.fdb"}
            << "Ошибка: Файл базы данных /nonexistent/ledger.fdb не найден";
    }

    void usage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = check(args);
        // first() must not be called on an empty list, so this check has to come before it.
        QVERIFY2(!r.lines.isEmpty(), "no output");
        QCOMPARE(r.lines.first(), message);
        // Only a code other than 0 is required here; which one is left open.
        QVERIFY(r.code != 0);
    }
};

// Supplies main. The generated moc file is included below because a class with Q_OBJECT that is
// declared in a .cpp file needs its meta-object code in the same file.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
