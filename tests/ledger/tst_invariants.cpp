// Balances under random work: after thousands of random postings, changes and deletions, every
// figure the server keeps equals a recomputation from the transactions themselves by the
// balance rules, done here in C++ without the server's functions.
#include <QDate>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "tests/support/TestLedger.h"

namespace {

// Money in ten-thousandths, exact.
using Units = qint64;

// 0.01 becomes 100, so every later comparison is between whole numbers and no tolerance is needed.
Units units(const QVariant& v) {
    return TestLedger::Units(v);
}

// One row of the chart, written to ACCOUNT by initTestCase(). A main account names itself in
// onlyAcc and a sub-account names its main one (5001 gives 5000). The recomputation never looks at
// balType: it goes by the code kept on each transaction, which may differ from the account's own
// type.
struct Account {
    int number;
    int onlyAcc;
    int division;
    const char* balType;
    const char* inOutcome;
};

// A chart with sub-accounts, active, passive and active-passive accounts, income and expense
// accounts and off-balance accounts.
const Account kChart[] = {
    {5000, 5000, 1, "A", "0"},           {5001, 5000, 1, "A", "0"},
    {5002, 5000, 1, "A", "0"},           {5100, 5100, 1, "A", "0"},
    {6000, 6000, 1, "P", "0"},           {6001, 6000, 1, "P", "0"},
    {6200, 6200, 1, "P", "0"},           {7000, 7000, 1, "_", "0"},
    {7001, 7000, 1, "_", "0"},           {9000, 9000, 1, "_", "1"},
    {9100, 9100, 1, "P", "1"},           {9200, 9200, 1, "A", "1"},
    {100000100, 100000100, 2, "A", "0"}, {100000200, 100000200, 2, "P", "0"},
    {100000201, 100000200, 2, "P", "0"},
};

// Both days belong to the period. The id must be the place in kPeriods plus one, because verify()
// finds the current period as kPeriods[period_ - 1].
struct Period {
    int id;
    QDate first;
    QDate last;
};

// Periods that start and end inside months, a plain month and a single day.
const Period kPeriods[] = {
    {1, QDate(2026, 3, 15), QDate(2026, 6, 14)},
    {2, QDate(2026, 2, 1), QDate(2026, 2, 28)},
    {3, QDate(2026, 5, 10), QDate(2026, 5, 10)},
};

// A transaction as read back from the server. A side without an account must hold an invalid
// QVariant, not a typed null, because apply() asks isValid(), which is true for a typed null.
struct Entry {
    QDate date;
    QVariant debet;
    QVariant credit;
    QString dbCode;
    QString crCode;
    Units amount;
    // -1, 0 or 1: the sign with which the amount enters its document's total. It has no part in
    // account balances.
    int factor;
    int document;
};

// What entries do to one account. The balance parts db and cr are signed and may go below zero;
// the turnovers only add up.
struct Effect {
    Units db = 0;
    Units cr = 0;
    Units dbTurn = 0;
    Units crTurn = 0;
    bool operator==(const Effect&) const = default;
    // Turnovers alone keep an effect from being zero: an entry that cancels itself in the balance
    // still counts.
    bool zero() const { return db == 0 && cr == 0 && dbTurn == 0 && crTurn == 0; }
};

// The effect of one entry on one account, by the balance rules.
void apply(Effect& e, const Entry& entry, int account) {
    // With code A a debit raises the debit balance; with any other code it lowers the credit
    // balance. For an amount of 500 that is db +500 or cr -500, so debit minus credit grows by 500
    // either way, which is what the trial balance in verify() rests on.
    if (entry.debet.isValid() && entry.debet.toInt() == account) {
        (entry.dbCode == "A" ? e.db : e.cr) += entry.dbCode == "A" ? entry.amount : -entry.amount;
        e.dbTurn += entry.amount;
    }
    // Not an "else": the same account may stand on both sides. With codes A and P and an amount of
    // 500 it gets db +500 and cr +500, and both turnovers grow by 500.
    if (entry.credit.isValid() && entry.credit.toInt() == account) {
        (entry.crCode == "P" ? e.cr : e.db) += entry.crCode == "P" ? entry.amount : -entry.amount;
        e.crTurn += entry.amount;
    }
}

// Gives the key under which turnover rows are grouped: 2026-03-15 and 2026-03-31 both fall under
// 2026-03-01, to match TMONTH.
QDate monthStart(const QDate& d) {
    return QDate(d.year(), d.month(), 1);
}

}  // namespace

// Runs random work against a ledger and compares the server's kept figures with sums made from the
// raw transactions. The work methods change the database and, beside it, the in-memory picture
// (live_, period_), which must be read again after a rollback. verify() reads everything afresh
// and trusts only period_. Qt Test runs the slots in the order they are declared, and the last
// test needs the data left by randomWork() and spoils it, so it must stay last.
class TestInvariants : public QObject {
    Q_OBJECT

    LedgerConnection db_;
    // Holds the ledger's file. Being declared after db_, it is destroyed first, so the connection
    // is closed explicitly in cleanupTestCase().
    QTemporaryDir dir_;
    // The fixed seed makes a failing run repeatable. One draw more or less anywhere shifts all the
    // work that follows it.
    QRandomGenerator random_{20260315};
    // TRIDs that update() and remove() may choose from, including those inserted in the
    // transaction still open.
    std::vector<int> live_;
    // Mirrors MODULE.PERIOD and starts at the value initTestCase() writes there.
    int period_ = 1;
    // Refusals noted by exec(); randomWork() looks here after each batch, since the work methods
    // themselves return nothing.
    QStringList failures_;

    // Gives 0 to n - 1; n must be above zero, so callers that choose from live_ return early when
    // it is empty.
    int pick(int n) { return int(random_.bounded(n)); }

    // Draws again until the number is below 100000000, as 12 of the 15 accounts are. The loop can
    // end only while the chart holds such an account; the same goes for the off-balance draw
    // below, which has 3.
    QVariant randomBalanceAccount() {
        for (;;) {
            const Account& a = kChart[pick(int(std::size(kChart)))];
            if (a.number < 100000000) {
                return a.number;
            }
        }
    }
    QVariant randomOffBalanceAccount() {
        for (;;) {
            const Account& a = kChart[pick(int(std::size(kChart)))];
            if (a.number >= 100000000) {
                return a.number;
            }
        }
    }
    QDate randomDate() {
        // Month edges and the period edges are where mistakes show; a third of the dates fall
        // on them.
        static const QDate edges[] = {QDate(2026, 3, 14), QDate(2026, 3, 15), QDate(2026, 3, 31),
                                      QDate(2026, 4, 1),  QDate(2026, 6, 14), QDate(2026, 6, 15),
                                      QDate(2026, 2, 1),  QDate(2026, 2, 28), QDate(2026, 5, 10),
                                      QDate(2026, 5, 9),  QDate(2026, 5, 11), QDate(2025, 12, 31)};
        if (pick(3) == 0) {
            return edges[pick(int(std::size(edges)))];
        }
        // Day 0 is 2025-11-01 and day 299 is 2026-08-27, so dates fall before, inside and after
        // every period in kPeriods, and all lie within the wide period 9 that initTestCase() adds.
        return QDate(2025, 11, 1).addDays(pick(300));
    }
    // Empty in half of the draws, which leaves the code to the server; A and P come in a quarter
    // each, whatever the account's own type.
    QString randomCode() {
        static const char* codes[] = {"", "", "A", "P"};
        return QString::fromLatin1(codes[pick(4)]);
    }
    double randomAmount() {
        // Whole cents, sometimes large.
        const qint64 cents = pick(5) == 0 ? 1 + pick(1000000000) : 1 + pick(10000000);
        // From 0.01 up to 100000.00, and in one draw of five up to 10000000.00; never zero.
        return double(cents) / 100.0;
    }
    // Debit and credit of a new entry: mostly a balance pair, sometimes one off-balance side.
    std::pair<QVariant, QVariant> randomSides() {
        // The missing side is a typed null, which is valid but null: callers must test it with
        // isNull().
        if (pick(6) == 0) {
            return pick(2) == 0
                       ? std::pair{randomOffBalanceAccount(), QVariant(QMetaType(QMetaType::Int))}
                       : std::pair{QVariant(QMetaType(QMetaType::Int)), randomOffBalanceAccount()};
        }
        // The two draws are independent, so debit and credit can be the same account, a case
        // verify() has to count once. Braces fix the order of the draws, left to right.
        return {randomBalanceAccount(), randomBalanceAccount()};
    }

    // Runs a statement; none (the failure noted) when the server refuses it.
    std::optional<LedgerQuery> exec(const QString& sql, const QVariantList& values) {
        // The query is handed back still open, so that insert() can read the returned TRID. A
        // refusal does not stop the batch.
        try {
            LedgerQuery q = db_.Prepare(sql);
            q.Exec(values);
            return q;
        } catch (const ELedgerError& e) {
            failures_ << sql + ": " + e.serverText() + " (" + e.message() + ")";
            return std::nullopt;
        }
    }

    // The rows of a query.
    LedgerQuery select(const QString& sql, const QVariantList& values = {}) {
        // A refusal here is not caught, unlike in exec(): it goes on to the caller.
        LedgerQuery q = db_.Prepare(sql);
        q.Exec(values);
        return q;
    }

    void insert() {
        const auto [debet, credit] = randomSides();
        // The values drawn in the order of the columns.
        QVariantList values;
        // A side without an account gets a null code and makes no draw for it.
        values << randomDate() << debet << credit
               << (debet.isNull() ? QVariant() : QVariant(randomCode()));
        values << (credit.isNull() ? QVariant() : QVariant(randomCode()));
        values << randomAmount();
        // Factor -1, 0 or 1, then one of the documents 1 to 20 that initTestCase() makes.
        values << pick(3) - 1;
        values << 1 + pick(20);
        std::optional<LedgerQuery> q = exec(
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, DBBALTYPE, CRBALTYPE, AMOUNT, "
            "FACTOR, DOCUMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING TRID",
            values);
        // Noted before the commit, so later steps of the same batch can change or delete the new
        // row.
        if (q && q->Next()) {
            live_.push_back(q->Value(0).toInt());
        }
    }

    void update() {
        if (live_.empty()) {
            return;
        }
        const int trid = live_[pick(int(live_.size()))];
        // Column -> new value, in a fixed order.
        std::vector<std::pair<QString, QVariant>> sets;
        // Six bits, one for each group of columns. Starting from 1 keeps the SET list from being
        // empty. For example 5 is 1 + 4: a new amount and new sides, with date, codes, document
        // and factor left alone.
        const int what = 1 + pick(63);
        if (what & 1) {
            sets.emplace_back("AMOUNT", randomAmount());
        }
        if (what & 2) {
            sets.emplace_back("TRDATE", randomDate());
        }
        // Kept beyond its branch because the codes below depend on which sides are now without an
        // account.
        std::optional<std::pair<QVariant, QVariant>> sides;
        if (what & 4) {
            sides = randomSides();
            sets.emplace_back("DEBET", sides->first);
            sets.emplace_back("CREDIT", sides->second);
        }
        if (what & 8) {
            // An empty code is filled from the account again; a side without an account has
            // none, whatever is written.
            sets.emplace_back("DBBALTYPE", randomCode());
            sets.emplace_back("CRBALTYPE", randomCode());
        } else if (sides) {
            // A new account keeps the old code unless the code changes too.
            if (sides->first.isNull()) {
                sets.emplace_back("DBBALTYPE", QVariant(QMetaType(QMetaType::QString)));
            }
            if (sides->second.isNull()) {
                sets.emplace_back("CRBALTYPE", QVariant(QMetaType(QMetaType::QString)));
            }
        }
        if (what & 16) {
            sets.emplace_back("DOCUMENT", 1 + pick(20));
        }
        if (what & 32) {
            sets.emplace_back("FACTOR", pick(3) - 1);
        }
        // Names and values are filled in one loop so that each placeholder meets its value; the
        // TRID must come last, for the WHERE clause.
        QStringList columns;
        QVariantList values;
        for (const auto& [column, value] : sets) {
            columns << column + " = ?";
            values << value;
        }
        values << trid;
        exec("UPDATE TRANSACT SET " + columns.join(", ") + " WHERE TRID = ?", values);
    }

    void remove() {
        if (live_.empty()) {
            return;
        }
        const size_t index = size_t(pick(int(live_.size())));
        // Forgotten only when the server accepted the deletion, so a refused one leaves the list
        // true.
        if (exec("DELETE FROM TRANSACT WHERE TRID = ?", {live_[index]})) {
            live_.erase(live_.begin() + qsizetype(index));
        }
    }

    void changeInitialBalance() {
        // The values drawn in the order of the columns.
        QVariantList values;
        // Each side is zero in about half of the draws, so initial balances also vanish and come
        // back. verify() reads the current ones from ACCOUNT and needs no record of this change.
        values << (pick(2) ? randomAmount() : 0.0);
        values << (pick(2) ? randomAmount() : 0.0);
        values << kChart[pick(int(std::size(kChart)))].number;
        exec("UPDATE ACCOUNT SET INITDBBALANCE = ?, INITCRBALANCE = ? WHERE ACCOUNT = ?", values);
    }

    // May choose the period already current. The server's balances 1 and 2 belong to the current
    // period, so period_ has to change together with the row.
    void changePeriod() {
        period_ = kPeriods[pick(int(std::size(kPeriods)))].id;
        exec("UPDATE MODULE SET PERIOD = ? WHERE MODID = 'S'", {period_});
    }

    // After a rollback, inserted rows are gone and deleted ones are back. The ORDER BY matters:
    // pick() chooses by position, so a different order would make the same seed do different work.
    void reloadLive() {
        live_.clear();
        LedgerQuery q = select("SELECT TRID FROM TRANSACT ORDER BY TRID");
        while (q.Next()) {
            live_.push_back(q.Value(0).toInt());
        }
    }

    // Compares every figure of the server with the recomputation; returns the differences.
    QStringList verify() {
        // Differences are collected rather than asserted, so a failure shows all of them and
        // recomputationSeesTampering() can search the list.
        QStringList diffs;
        const Period& period = kPeriods[period_ - 1];

        std::vector<Entry> entries;
        {
            LedgerQuery q = select("SELECT * FROM TRANSACT");
            while (q.Next()) {
                Entry e{q.Value("TRDATE").toDate(),
                        q.Value("DEBET").isNull() ? QVariant() : q.Value("DEBET"),
                        q.Value("CREDIT").isNull() ? QVariant() : q.Value("CREDIT"),
                        q.Value("DBBALTYPE").toString(),
                        q.Value("CRBALTYPE").toString(),
                        units(q.Value("AMOUNT")),
                        q.Value("FACTOR").toInt(),
                        q.Value("DOCUMENT").toInt()};
                // Every side with an account has its code, a side without one has none.
                if (e.debet.isValid() != (e.dbCode == "A" || e.dbCode == "P") ||
                    e.credit.isValid() != (e.crCode == "A" || e.crCode == "P")) {
                    diffs << QString("codes of transaction %1: '%2' '%3'")
                                 .arg(q.Value("TRID").toInt())
                                 .arg(e.dbCode, e.crCode);
                }
                entries.push_back(e);
            }
        }

        // Account balances and turnovers.
        Units sums[3] = {0, 0, 0};
        Units initSum = 0;
        // Columns 3 to 10 must stay in the order of expected[] and names[] below, which are
        // matched to them by position.
        LedgerQuery q = select(
            "SELECT ACCOUNT, INITDBBALANCE, INITCRBALANCE, DBBALANCE1, CRBALANCE1, DBBALANCE2, "
            "CRBALANCE2, LASTDBBALANCE, LASTCRBALANCE, ACC_TURNOVER(ACCOUNT, ?, ?, 'D'), "
            "ACC_TURNOVER(ACCOUNT, ?, ?, 'C') FROM ACCOUNT",
            {period.first, period.last, period.first, period.last});
        while (q.Next()) {
            const int account = q.Value(0).toInt();
            Effect before1, before2, all, turnover;
            for (const Entry& e : entries) {
                apply(all, e, account);
                // The first balance stops before the period's first day, the second includes its
                // last. In period 1 an entry of 2026-03-14 counts in both, one of 2026-03-15 in
                // the second and the turnover, and one of 2026-06-15 only in the LAST balances.
                if (e.date < period.first) {
                    apply(before1, e, account);
                }
                if (e.date <= period.last) {
                    apply(before2, e, account);
                }
                if (e.date >= period.first && e.date <= period.last) {
                    apply(turnover, e, account);
                }
            }
            const Units initDb = units(q.Value(1));
            const Units initCr = units(q.Value(2));
            const Units expected[] = {initDb + before1.db, initCr + before1.cr, initDb + before2.db,
                                      initCr + before2.cr, initDb + all.db,     initCr + all.cr,
                                      turnover.dbTurn,     turnover.crTurn};
            static const char* names[] = {"DBBALANCE1",     "CRBALANCE1",     "DBBALANCE2",
                                          "CRBALANCE2",     "LASTDBBALANCE",  "LASTCRBALANCE",
                                          "debit turnover", "credit turnover"};
            for (int i = 0; i < 8; ++i) {
                const Units actual = units(q.Value(3 + i));
                if (actual != expected[i]) {
                    diffs << QString("account %1 %2: %3, recomputed %4")
                                 .arg(account)
                                 .arg(names[i])
                                 .arg(actual)
                                 .arg(expected[i]);
                }
            }
            // Off-balance accounts are left out: their entries have one side only, so nothing
            // cancels them. Columns pair up as 3 and 4, 5 and 6, 7 and 8, debit minus credit.
            if (account < 100000000) {
                for (int i = 0; i < 3; ++i) {
                    sums[i] += units(q.Value(3 + 2 * i)) - units(q.Value(4 + 2 * i));
                }
                // The initial balances do not cancel out among themselves, so the trial balance is
                // held against this sum and not against zero.
                initSum += initDb - initCr;
            }
        }
        // Trial balance: over balance accounts debit minus credit of every balance is the
        // initial difference.
        for (int i = 0; i < 3; ++i) {
            if (sums[i] != initSum) {
                diffs
                    << QString("trial balance %1: %2, initial %3").arg(i).arg(sums[i]).arg(initSum);
            }
        }

        // Document amounts.
        QMap<int, Units> amounts;
        // Amounts of 500 with factor 1 and 200 with factor -1 give 300; factor 0 adds nothing.
        for (const Entry& e : entries) {
            amounts[e.document] += e.factor * e.amount;
        }
        LedgerQuery d = select("SELECT DOCID, AMOUNT FROM DOCUMENT");
        while (d.Next()) {
            // A document without entries is missing from the map, and value() gives 0 for it, so
            // its amount must be zero.
            if (units(d.Value(1)) != amounts.value(d.Value(0).toInt())) {
                diffs << QString("document %1 amount %2, recomputed %3")
                             .arg(d.Value(0).toInt())
                             .arg(units(d.Value(1)))
                             .arg(amounts.value(d.Value(0).toInt()));
            }
        }

        // Turnover rows: per account and month, the sums of the effects of that month's entries.
        std::map<std::pair<int, QDate>, Effect> expectedRows, actualRows;
        for (const Entry& e : entries) {
            // apply() takes both sides of the account at once, so an entry with the same
            // account on both sides is applied once.
            if (e.debet.isValid()) {
                apply(expectedRows[{e.debet.toInt(), monthStart(e.date)}], e, e.debet.toInt());
            }
            if (e.credit.isValid() && e.credit != e.debet) {
                apply(expectedRows[{e.credit.toInt(), monthStart(e.date)}], e, e.credit.toInt());
            }
        }
        // Summed because one account and month may have several rows until COMPACT_TURNOVERS folds
        // them.
        LedgerQuery t = select(
            "SELECT ACCOUNT, TMONTH, SUM(DB), SUM(CR), SUM(DBTURN), SUM(CRTURN) FROM ACC_TURN "
            "GROUP BY ACCOUNT, TMONTH");
        while (t.Next()) {
            actualRows[{t.Value(0).toInt(), t.Value(1).toDate()}] =
                Effect{units(t.Value(2)), units(t.Value(3)), units(t.Value(4)), units(t.Value(5))};
        }
        // Rows that add up to nothing are dropped on both sides: whether such a row is kept or
        // absent makes no difference to any figure.
        std::erase_if(expectedRows, [](const auto& row) { return row.second.zero(); });
        std::erase_if(actualRows, [](const auto& row) { return row.second.zero(); });
        if (expectedRows != actualRows) {
            diffs << QString("turnover rows differ: %1 months with figures, %2 recomputed")
                         .arg(actualRows.size())
                         .arg(expectedRows.size());
            // Lists the months that the recomputation has; one that only the server has shows in
            // the counts above.
            for (const auto& [key, e] : expectedRows) {
                const auto found = actualRows.find(key);
                if (found == actualRows.end() || !(found->second == e)) {
                    const Effect a = found == actualRows.end() ? Effect{} : found->second;
                    diffs << QString("  account %1 month %2: %3 %4 %5 %6, recomputed %7 %8 %9 %10")
                                 .arg(key.first)
                                 .arg(key.second.toString(Qt::ISODate))
                                 .arg(a.db)
                                 .arg(a.cr)
                                 .arg(a.dbTurn)
                                 .arg(a.crTurn)
                                 .arg(e.db)
                                 .arg(e.cr)
                                 .arg(e.dbTurn)
                                 .arg(e.crTurn);
                }
            }
        }
        return diffs;
    }

private slots:
    void initTestCase() {
        db_ = TestLedger::Open(TestLedger::FreshCopy(dir_));
        // Rows come before those that name them: divisions before accounts, periods before the
        // module, the document type before its documents.
        QStringList setup = {
            "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (1, 'B', 1, 'Балансовые')",
            "INSERT INTO DIVISION (DIVID, TYPE, DIVNUMBER, NAME) VALUES (2, 'O', 1, "
            "'Забалансовые')",
        };
        // Initial balances differ by account: 5001 gets 3000.75 debit (remainder 3 by 7) and
        // 333.33 credit (remainder 1 by 5). QString::arg() writes a double with six significant
        // digits, which is enough for the largest, 6001.5 and 1333.32.
        for (const Account& a : kChart) {
            setup << QString(
                         "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, NAME, DIVISION, BALTYPE, "
                         "INOUTCOME, ACCTYPE, ACCTYPE1, INITDBBALANCE, INITCRBALANCE) VALUES "
                         "(%1, %2, 'Счет %1', %3, '%4', '%5', 'P', 'O', %6, %7)")
                         .arg(a.number)
                         .arg(a.onlyAcc)
                         .arg(a.division)
                         .arg(a.balType, a.inOutcome)
                         .arg(a.number % 7 * 1000.25)
                         .arg(a.number % 5 * 333.33);
        }
        for (const Period& p : kPeriods) {
            setup << QString(
                         "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) "
                         "VALUES (%1, 'Д', 'Период %1', 'за период %1', '%2', '%3')")
                         .arg(p.id)
                         .arg(p.first.toString(Qt::ISODate), p.last.toString(Qt::ISODate));
        }
        // Entries go only to days of the ledger's periods: one more, never current, holds every
        // day the work picks.
        setup << "INSERT INTO PERIOD (PERID, ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (9, "
                 "'Д', 'Все дни', 'за все дни', '2025-01-01', '2026-12-31')";
        setup << "INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', 'Синтетический "
                 "учет', 1, '1')"
              << "INSERT INTO DOCTYPE (DOCTID, NAME) VALUES (1, 'Бухгалтерская справка')";
        for (int i = 1; i <= 20; ++i) {
            setup << QString(
                         "INSERT INTO DOCUMENT (DOCID, TYPE, NUMBER, DOCDATE) VALUES "
                         "(%1, 1, '%1', '2026-01-01')")
                         .arg(i);
        }
        for (const QString& sql : setup) {
            QCOMPARE(TestLedger::Exec(db_, sql), QString());
        }
    }

    void randomWork() {
        constexpr int kOperations = 3000;
        int done = 0;
        // The last batch is finished even when it passes the limit, so up to 7 operations more may
        // be done.
        while (done < kOperations) {
            // Work goes in small transactions, and now and then one is rolled back.
            const int batch = 1 + pick(8);
            db_.Begin();
            for (int i = 0; i < batch; ++i, ++done) {
                const int kind = pick(100);
                // Half insertions, 30 percent changes and 20 percent deletions, so the ledger
                // grows; with fewer than 20 live entries only insertions are made.
                if (kind < 50 || live_.size() < 20) {
                    insert();
                } else if (kind < 80) {
                    update();
                } else {
                    remove();
                }
                // Each value of done is met once, so this happens at 399, 799 and so on, and the
                // period changes at 999, 1999 and 2999, always inside a transaction that may yet
                // be rolled back.
                if (done % 400 == 399) {
                    changeInitialBalance();
                }
                if (done % 1000 == 999) {
                    changePeriod();
                }
            }
            QVERIFY2(failures_.isEmpty(), qPrintable(failures_.join('\n')));
            if (pick(12) == 0) {
                db_.Rollback();
                reloadLive();
                // The rollback may have undone a change of period too; a stale period_ would make
                // verify() use the wrong days.
                period_ = TestLedger::Scalar(db_, "SELECT PERIOD FROM MODULE").toInt();
            } else {
                db_.Commit();
            }
            // True for one batch only, the one that crosses the middle: with done at 1503 after a
            // batch of 5, it began at 1498. Checking before compaction too shows which side of it
            // a difference comes from.
            if (done >= kOperations / 2 && done - batch < kOperations / 2) {
                const QStringList diffs = verify();
                QVERIFY2(diffs.isEmpty(), qPrintable("before compaction:\n" + diffs.join('\n')));
                LedgerQuery compact = select("SELECT FOLDED FROM COMPACT_TURNOVERS");
                QVERIFY(compact.Next());
                QVERIFY(compact.Value(0).toInt() > 0);
                compact.Finish();
                // After compaction an account has at most one row for a month, and the figures
                // must be the same as before.
                QCOMPARE(TestLedger::Scalar(
                             db_,
                             "SELECT COUNT(*) FROM (SELECT 1 FROM ACC_TURN GROUP BY ACCOUNT, "
                             "TMONTH HAVING COUNT(*) > 1)")
                             .toInt(),
                         0);
                const QStringList after = verify();
                QVERIFY2(after.isEmpty(), qPrintable("after compaction:\n" + after.join('\n')));
            }
        }
        // The work must have left something to check.
        QVERIFY(live_.size() > 300);
        const QStringList diffs = verify();
        QVERIFY2(diffs.isEmpty(), qPrintable(diffs.join('\n')));
    }

    // The recomputation itself must see a wrong figure: a turnover row written behind the
    // triggers' back shows up.
    void recomputationSeesTampering() {
        QCOMPARE(TestLedger::Exec(db_,
                                  "INSERT INTO ACC_TURN (ACCOUNT, TMONTH, DB, CR, DBTURN, CRTURN) "
                                  "VALUES (5100, '2025-12-01', 0.01, 0, 0, 0)"),
                 QString());
        const QStringList diffs = verify();
        // 0.01 is 100 units, and the false row has no transaction behind it, so the server's
        // balance must exceed the recomputed one by exactly 100.
        QVERIFY(diffs.contains(
            "account 5100 LASTDBBALANCE: " +
            QString::number(units(TestLedger::Scalar(
                db_, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5100"))) +
            ", recomputed " +
            QString::number(units(TestLedger::Scalar(
                                db_, "SELECT LASTDBBALANCE FROM ACCOUNT WHERE ACCOUNT = 5100")) -
                            100)));
        // 5100 is a balance account and only its debit was raised, so debit minus credit no longer
        // equals the initial difference.
        QVERIFY(diffs.join('\n').contains("trial balance"));
    }

    void cleanupTestCase() { TestLedger::Close(db_); }
};

QTEST_MAIN(TestInvariants)
#include "tst_invariants.moc"
