/*
 * Fills a new ledger database with a year of invented but consistent bookkeeping. Fill opens the
 * connection and runs DemoWriter::Write, which stores the reference data in one transaction and
 * the documents in a second. The keys that the inserts return are kept in members and used by the
 * later steps, so the steps depend on their order. The documents are worked out month by month and
 * collected in memory, then sorted by date, numbered and inserted. The amounts come from a
 * generator with a fixed seed, so the same `today` gives the same figures.
 */
#include "ledger/DemoLedger.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "ledger/LedgerConnection.h"
#include "ledger/PeriodNames.h"
#include "ledger/Periods.h"
#include "ledger/Schema.h"
#include "ledger/TaxNumbers.h"
#include "platform/core/Exceptions.h"

namespace DemoLedger {

namespace {

// Nulls that still carry a type, so that an empty parameter is bound as an integer or as a date
// and not as a value of unknown type.
const QVariant NullInt = QVariant(QMetaType::fromType<int>());
const QVariant NullDate = QVariant(QMetaType::fromType<QDate>());

// Turns the 0 that stands for "none" in this code into a database null. Without it an absent party
// would be written as a reference to object 0.
QVariant idOrNull(int id) {
    return id > 0 ? QVariant(id) : NullInt;
}

// "60.01" -> 6001, "51" -> 5100, "001" -> 100000100, "001.01" -> 100000101 (2 + 2 digits).
int accountNumber(const QString& code) {
    const QStringList parts = code.split('.');
    const int account = parts[0].toInt();
    const int sub = parts.size() > 1 ? parts[1].toInt() : 0;
    const int number = account * 100 + sub;
    // The length of the text decides, not its value: "01" and "001" both read as 1 and would both
    // give 100. The added 100000000 keeps the off-balance accounts in a range of their own.
    return parts[0].size() == 3 ? 100000000 + number : number;
}

struct ChartAccount {
    const char* code;
    const char* name;
    char balType;    // 'A' active, 'P' passive, '_' active-passive
    bool inOutcome;  // income and expense accounts
    char accType;    // 'P' carries a balance, 'B' closed every period (no balance)
    char accType1;   // 'O' main, 'K' regulating (contra), 'D' additional
    // Code of the account that this one regulates, as 02 does for 01; null for the accounts that
    // regulate none.
    const char* regAcc;
};

// A section's number in the ledger is its position in chart(), counted from 1 by accounts(), so
// inserting a section in the middle renumbers those after it.
struct Section {
    const char* roman;
    const char* name;
    QList<ChartAccount> accounts;
};

// The chart of accounts (Order of the Ministry of Finance No. 94n) with the usual sub-accounts.
// Sub-accounts take the kind of their account.
const QList<Section>& chart() {
    // Built on the first call and kept. The order matters because accounts() inserts in it: a main
    // account stands before its sub-accounts (60 before 60.01) and a regulated account before the
    // one that regulates it (01 before 02), so the number a row refers to is already there.
    static const QList<Section> sections = {
        {"I",
         "Внеоборотные активы",
         {{"01", "Основные средства", 'A', false, 'P', 'O', nullptr},
          {"02", "Амортизация основных средств", 'P', false, 'P', 'K', "01"},
          {"03", "Доходные вложения в материальные ценности", 'A', false, 'P', 'O', nullptr},
          {"04", "Нематериальные активы", 'A', false, 'P', 'O', nullptr},
          {"05", "Амортизация нематериальных активов", 'P', false, 'P', 'K', "04"},
          {"07", "Оборудование к установке", 'A', false, 'P', 'O', nullptr},
          {"08", "Вложения во внеоборотные активы", 'A', false, 'P', 'O', nullptr},
          {"09", "Отложенные налоговые активы", 'A', false, 'P', 'O', nullptr}}},
        {"II",
         "Производственные запасы",
         {{"10", "Материалы", 'A', false, 'P', 'O', nullptr},
          {"11", "Животные на выращивании и откорме", 'A', false, 'P', 'O', nullptr},
          {"14", "Резервы под снижение стоимости материальных ценностей", 'P', false, 'P', 'K',
           "10"},
          {"15", "Заготовление и приобретение материальных ценностей", 'A', false, 'P', 'O',
           nullptr},
          {"16", "Отклонение в стоимости материальных ценностей", '_', false, 'P', 'D', "10"},
          {"19", "Налог на добавленную стоимость по приобретенным ценностям", 'A', false, 'P', 'O',
           nullptr}}},
        {"III",
         "Затраты на производство",
         {{"20", "Основное производство", 'A', false, 'P', 'O', nullptr},
          {"21", "Полуфабрикаты собственного производства", 'A', false, 'P', 'O', nullptr},
          {"23", "Вспомогательные производства", 'A', false, 'P', 'O', nullptr},
          {"25", "Общепроизводственные расходы", 'A', false, 'P', 'O', nullptr},
          {"26", "Общехозяйственные расходы", 'A', false, 'P', 'O', nullptr},
          {"28", "Брак в производстве", 'A', false, 'P', 'O', nullptr},
          {"29", "Обслуживающие производства и хозяйства", 'A', false, 'P', 'O', nullptr}}},
        {"IV",
         "Готовая продукция и товары",
         {{"40", "Выпуск продукции (работ, услуг)", '_', false, 'P', 'O', nullptr},
          {"41", "Товары", 'A', false, 'P', 'O', nullptr},
          {"42", "Торговая наценка", 'P', false, 'P', 'K', "41"},
          {"43", "Готовая продукция", 'A', false, 'P', 'O', nullptr},
          {"44", "Расходы на продажу", 'A', false, 'P', 'O', nullptr},
          {"45", "Товары отгруженные", 'A', false, 'P', 'O', nullptr},
          {"46", "Выполненные этапы по незавершенным работам", 'A', false, 'P', 'O', nullptr}}},
        {"V",
         "Денежные средства",
         {{"50", "Касса", 'A', false, 'P', 'O', nullptr},
          {"51", "Расчетные счета", 'A', false, 'P', 'O', nullptr},
          {"51.01", "Расчетный счет в ПАО «Столичный банк»", 'A', false, 'P', 'O', nullptr},
          {"51.02", "Расчетный счет в АО «Невский банк»", 'A', false, 'P', 'O', nullptr},
          {"52", "Валютные счета", 'A', false, 'P', 'O', nullptr},
          {"55", "Специальные счета в банках", 'A', false, 'P', 'O', nullptr},
          {"57", "Переводы в пути", 'A', false, 'P', 'O', nullptr},
          {"58", "Финансовые вложения", 'A', false, 'P', 'O', nullptr},
          {"59", "Резервы под обесценение финансовых вложений", 'P', false, 'P', 'K', "58"}}},
        {"VI",
         "Расчеты",
         {{"60", "Расчеты с поставщиками и подрядчиками", '_', false, 'P', 'O', nullptr},
          {"60.01", "Расчеты с поставщиками и подрядчиками", '_', false, 'P', 'O', nullptr},
          {"60.02", "Авансы выданные", '_', false, 'P', 'O', nullptr},
          {"62", "Расчеты с покупателями и заказчиками", '_', false, 'P', 'O', nullptr},
          {"62.01", "Расчеты с покупателями и заказчиками", '_', false, 'P', 'O', nullptr},
          {"62.02", "Авансы полученные", '_', false, 'P', 'O', nullptr},
          {"63", "Резервы по сомнительным долгам", 'P', false, 'P', 'K', "62"},
          {"66", "Расчеты по краткосрочным кредитам и займам", 'P', false, 'P', 'O', nullptr},
          {"67", "Расчеты по долгосрочным кредитам и займам", 'P', false, 'P', 'O', nullptr},
          {"68", "Расчеты по налогам и сборам", '_', false, 'P', 'O', nullptr},
          {"68.01", "Налог на доходы физических лиц", '_', false, 'P', 'O', nullptr},
          {"68.02", "Налог на добавленную стоимость", '_', false, 'P', 'O', nullptr},
          {"68.04", "Налог на прибыль", '_', false, 'P', 'O', nullptr},
          {"68.90", "Единый налоговый счет", '_', false, 'P', 'O', nullptr},
          {"69", "Расчеты по социальному страхованию и обеспечению", '_', false, 'P', 'O', nullptr},
          {"69.01", "Расчеты по страховым взносам", '_', false, 'P', 'O', nullptr},
          {"69.11", "Расчеты по страхованию от несчастных случаев", '_', false, 'P', 'O', nullptr},
          {"70", "Расчеты с персоналом по оплате труда", 'P', false, 'P', 'O', nullptr},
          {"71", "Расчеты с подотчетными лицами", '_', false, 'P', 'O', nullptr},
          {"73", "Расчеты с персоналом по прочим операциям", '_', false, 'P', 'O', nullptr},
          {"75", "Расчеты с учредителями", '_', false, 'P', 'O', nullptr},
          {"76", "Расчеты с разными дебиторами и кредиторами", '_', false, 'P', 'O', nullptr},
          {"77", "Отложенные налоговые обязательства", 'P', false, 'P', 'O', nullptr},
          {"79", "Внутрихозяйственные расчеты", '_', false, 'P', 'O', nullptr}}},
        {"VII",
         "Капитал",
         {{"80", "Уставный капитал", 'P', false, 'P', 'O', nullptr},
          {"81", "Собственные акции (доли)", 'A', false, 'P', 'O', nullptr},
          {"82", "Резервный капитал", 'P', false, 'P', 'O', nullptr},
          {"83", "Добавочный капитал", 'P', false, 'P', 'O', nullptr},
          {"84", "Нераспределенная прибыль (непокрытый убыток)", '_', false, 'P', 'O', nullptr},
          {"86", "Целевое финансирование", 'P', false, 'P', 'O', nullptr}}},
        {"VIII",
         "Финансовые результаты",
         {{"90", "Продажи", '_', true, 'B', 'O', nullptr},
          {"90.01", "Выручка", '_', true, 'B', 'O', nullptr},
          {"90.02", "Себестоимость продаж", '_', true, 'B', 'O', nullptr},
          {"90.03", "Налог на добавленную стоимость", '_', true, 'B', 'O', nullptr},
          {"90.08", "Управленческие расходы", '_', true, 'B', 'O', nullptr},
          {"90.09", "Прибыль (убыток) от продаж", '_', true, 'B', 'O', nullptr},
          {"91", "Прочие доходы и расходы", '_', true, 'B', 'O', nullptr},
          {"91.01", "Прочие доходы", '_', true, 'B', 'O', nullptr},
          {"91.02", "Прочие расходы", '_', true, 'B', 'O', nullptr},
          {"91.09", "Сальдо прочих доходов и расходов", '_', true, 'B', 'O', nullptr},
          {"94", "Недостачи и потери от порчи ценностей", 'A', false, 'P', 'O', nullptr},
          {"96", "Резервы предстоящих расходов", 'P', false, 'P', 'O', nullptr},
          {"97", "Расходы будущих периодов", 'A', false, 'P', 'O', nullptr},
          {"98", "Доходы будущих периодов", 'P', false, 'P', 'O', nullptr},
          {"99", "Прибыли и убытки", '_', false, 'P', 'O', nullptr}}},
    };
    return sections;
}

// The codes have three digits, which is what makes accountNumber place them above 100000000. They
// are kept apart from chart() because they go into a single section of type O.
const QList<ChartAccount>& offBalanceChart() {
    static const QList<ChartAccount> accounts = {
        {"001", "Арендованные основные средства", 'A', false, 'P', 'O', nullptr},
        {"001.01", "Арендованное офисное помещение", 'A', false, 'P', 'O', nullptr},
        {"002", "Товарно-материальные ценности, принятые на ответственное хранение", 'A', false,
         'P', 'O', nullptr},
        {"003", "Материалы, принятые в переработку", 'A', false, 'P', 'O', nullptr},
        {"004", "Товары, принятые на комиссию", 'A', false, 'P', 'O', nullptr},
        {"005", "Оборудование, принятое для монтажа", 'A', false, 'P', 'O', nullptr},
        {"006", "Бланки строгой отчетности", 'A', false, 'P', 'O', nullptr},
        {"007", "Списанная в убыток задолженность неплатежеспособных дебиторов", 'A', false, 'P',
         'O', nullptr},
        {"008", "Обеспечения обязательств и платежей полученные", 'A', false, 'P', 'O', nullptr},
        {"009", "Обеспечения обязательств и платежей выданные", 'A', false, 'P', 'O', nullptr},
        {"010", "Износ основных средств", 'A', false, 'P', 'O', nullptr},
        {"011", "Основные средства, сданные в аренду", 'A', false, 'P', 'O', nullptr},
    };
    return accounts;
}

// Opening balances: positive on the debit side, negative on the credit side. Account 84 takes
// what makes debit and credit agree.
const QList<QPair<const char*, double>>& openingBalances() {
    // Debits add up to 3,240,000 and credits to 1,912,000, so account 84 receives a credit of
    // 1,328,000. Four balances are repeated as starting debts further down and have to change
    // together with them: 68.01 and 69.01 in TaxesDue, 68.02 and 70 in documents(). Where an
    // account has sub-accounts, the balance is given for the sub-account.
    static const QList<QPair<const char*, double>> balances = {
        {"01", 1200000.00},   {"02", -300000.00},   {"04", 120000.00},     {"05", -24000.00},
        {"10", 185000.00},    {"41", 240000.00},    {"43", 160000.00},     {"50", 15000.00},
        {"51.01", 850000.00}, {"51.02", 150000.00}, {"60.01", -210000.00}, {"60.02", 40000.00},
        {"62.01", 280000.00}, {"62.02", -40000.00}, {"66", -400000.00},    {"68.01", -18000.00},
        {"68.02", -95000.00}, {"69.01", -30000.00}, {"70", -180000.00},    {"80", -100000.00},
        {"82", -15000.00},    {"83", -500000.00},
    };
    return balances;
}

// A deterministic sequence for the demo's amounts.
class Rng {
public:
    explicit Rng(quint32 seed) : state_(seed) {}
    quint32 next() {
        // A linear congruential step; the unsigned arithmetic wraps at 32 bits, which is well
        // defined and part of the method. The lowest eight bits are dropped on return because in
        // such a generator they repeat after short cycles. The result lies between 0 and 16777215.
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) & 0xFFFFFF;
    }
    // Whole roubles from `low` to `high`, in steps of `step`.
    double roubles(int low, int high, int step = 100) {
        // Both ends can come up when the step divides the range: 20000 to 60000 by 100 gives 401
        // possible values. Each call advances the shared state, so an added, removed or moved call
        // changes all the amounts drawn after it.
        const int steps = (high - low) / step + 1;
        return low + static_cast<double>(next() % steps) * step;
    }

private:
    quint32 state_;
};

// Rounds to two decimals, halves away from zero. Amounts are kept as doubles, so sums can drift by
// tiny fractions; they are passed through here before they are stored or compared with zero.
double kopecks(double value) {
    return std::round(value * 100.0) / 100.0;
}

// VAT in percent on a date: 22% from 2026, 20% from 2019, 18% before.
int vatRate(const QDate& d) {
    return d >= QDate(2026, 1, 1) ? 22 : d >= QDate(2019, 1, 1) ? 20 : 18;
}

// Profit tax in percent: 25% from 2025, 20% before.
int profitTaxRate(const QDate& d) {
    return d >= QDate(2025, 1, 1) ? 25 : 20;
}

// Bank and cash documents are dated on working days only. For the years whose production
// calendar the demo knows (2025 and 2026) its days off and working Saturdays are those the
// government's decrees set; any other year takes the plain rule: Monday to Friday but the public
// holidays of the Labour Code (1-8 January, 23 February, 8 March, 1 and 9 May, 12 June,
// 4 November), with nothing moved.
struct ProductionCalendar {
    // Only days from Monday to Friday need to be listed, since Saturdays and Sundays are off by
    // the general rule. A holiday that falls on a weekend is therefore missing here, such as 8
    // March 2025.
    QSet<QDate> weekdaysOff;  // holidays and the days off moved onto weekdays
    QSet<QDate> workingWeekends;
};

const QHash<int, ProductionCalendar>& productionCalendars() {
    // The table is built once by the function called on the spot. A further year is added by
    // inserting another entry; isWorkingDay then stops using the plain rule for it.
    static const QHash<int, ProductionCalendar> years = [] {
        QHash<int, ProductionCalendar> known;
        ProductionCalendar y2025;
        for (int day : {1, 2, 3, 6, 7, 8}) {
            y2025.weekdaysOff.insert(QDate(2025, 1, day));
        }
        for (const QDate& d : {QDate(2025, 5, 1), QDate(2025, 5, 2), QDate(2025, 5, 8),
                               QDate(2025, 5, 9), QDate(2025, 6, 12), QDate(2025, 6, 13),
                               QDate(2025, 11, 3), QDate(2025, 11, 4), QDate(2025, 12, 31)}) {
            y2025.weekdaysOff.insert(d);
        }
        y2025.workingWeekends.insert(QDate(2025, 11, 1));
        known.insert(2025, y2025);
        ProductionCalendar y2026;
        for (int day : {1, 2, 5, 6, 7, 8, 9}) {
            y2026.weekdaysOff.insert(QDate(2026, 1, day));
        }
        for (const QDate& d :
             {QDate(2026, 2, 23), QDate(2026, 3, 9), QDate(2026, 5, 1), QDate(2026, 5, 11),
              QDate(2026, 6, 12), QDate(2026, 11, 4), QDate(2026, 12, 31)}) {
            y2026.weekdaysOff.insert(d);
        }
        known.insert(2026, y2026);
        return known;
    }();
    return years;
}

bool isWorkingDay(const QDate& d) {
    const auto known = productionCalendars().constFind(d.year());
    if (known != productionCalendars().cend()) {
        // Working weekends are tested first, because the weekday test would reject them: 1
        // November 2025 is a Saturday, yet the result is true. Qt numbers the days from 1 for
        // Monday to 7 for Sunday.
        return known->workingWeekends.contains(d) ||
               (d.dayOfWeek() < 6 && !known->weekdaysOff.contains(d));
    }
    // Reached only for a year without a calendar of its own. The January range is tested here and
    // the single holidays in the set below, which holds pairs of month and day and so fits any
    // year.
    if (d.dayOfWeek() >= 6 || (d.month() == 1 && d.day() <= 8)) {
        return false;
    }
    static const QSet<QPair<int, int>> holidays = {{2, 23}, {3, 8},  {5, 1},
                                                   {5, 9},  {6, 12}, {11, 4}};
    return !holidays.contains({d.month(), d.day()});
}

// Returns the date itself if it is a working day, otherwise the next one. From 1 May 2025 it
// passes two days off and a weekend and stops at 5 May. The result can fall in the following
// month, so callers test it with inRange.
QDate workingDayFrom(QDate d) {
    while (!isWorkingDay(d)) {
        d = d.addDays(1);
    }
    return d;
}

// The same search backwards, used for the last working day of a month: 31 December 2025 is a day
// off, so the result is 30 December.
QDate workingDayUntil(QDate d) {
    while (!isWorkingDay(d)) {
        d = d.addDays(-1);
    }
    return d;
}

// Amounts as payment purposes write them: roubles and kopecks joined by a dash.
QString moneyText(double value) {
    // For example, 1234.5 becomes "1234-50"; two decimals are written even for whole roubles.
    return QString::number(value, 'f', 2).replace('.', '-');
}

// Writes one demo ledger and is meant for a single run of Write. The members that hold keys are 0
// until the step that creates the rows has run. The connection is held by reference and has to
// outlive the object.
class DemoWriter {
public:
    DemoWriter(LedgerConnection& c, const QDate& today) : c_(c), today_(today) {}

    // The order follows the references between the rows. parties() supplies the owner for config()
    // and the groups for docTypes(); periods() creates the module row in initial-balance mode
    // before accounts() writes the balances; banks() needs the parties, and documents() needs all
    // of it. The first commit makes the reference data visible to the second transaction.
    void Write() {
        c_.Begin();
        parties();
        config();
        // The opening balances go in in initial-balance mode, left once the chart stands.
        periods();
        accounts();
        exec("UPDATE MODULE SET INITMODE = '0' WHERE MODID = 'S'", {});
        banks();
        payKinds();
        docTypes();
        c_.Commit();
        // Thousands of entries in one transaction: in a snapshot the ledger's triggers read the
        // current period once per transaction instead of once per entry.
        c_.Begin(c_.SnapshotWrite());
        documents();
        c_.Commit();
    }

private:
    // The statement has to end in RETURNING with the key, which is read from the first column. The
    // values are bound by position, so their order has to follow the question marks. A missing row
    // raises an exception, since a key of 0 would pass for "none" in the later steps.
    int insertReturning(const QString& sql, const QVariantList& values) {
        LedgerQuery q = c_.Prepare(sql);
        q.Exec(values);
        if (!q.Next()) {
            throw Exception(QStringLiteral("Сервер не вернул ключ новой записи:\n%1").arg(sql));
        }
        return q.Value(0).toInt();
    }

    void exec(const QString& sql, const QVariantList& values) { c_.Prepare(sql).Exec(values); }

    // Writes the common row of a party and returns its key. company, person and department then
    // add a detail row under the same key, so the type letter given here has to fit the detail
    // table: C, M or D.
    int object(const QString& type, const QString& name) {
        return insertReturning("INSERT INTO OBJECTS (OBJTYPE, NAME) VALUES (?, ?) RETURNING OBJID",
                               {type, name});
    }

    // Takes the tax number without its last digit: CompleteInn10 turns the nine digits into ten by
    // adding the check digit. The short name goes into the common row and the full name into the
    // detail row.
    int company(const QString& shortName, const QString& fullName, const QString& inn9,
                const QString& kpp, const QString& address, const QString& chief,
                const QString& mainAcc) {
        const int id = object("C", shortName);
        exec(
            "INSERT INTO COMPANY (COMPID, FULLNAME, INN, KPP, ADDRESS, CHIEF, MAINACC) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {id, fullName, TaxNumbers::CompleteInn10(inn9), kpp, address, chief, mainAcc});
        return id;
    }

    int person(const QString& last, const QString& first, const QString& middle) {
        // The list name is the surname with two initials, as in "Surname A. B."; the three full
        // names are kept in PERSON.
        const int id = object("M", last + ' ' + first.left(1) + ". " + middle.left(1) + '.');
        exec("INSERT INTO PERSON (MANID, LASTNAME, FIRSTNAME, MIDDLENAME) VALUES (?, ?, ?, ?)",
             {id, last, first, middle});
        return id;
    }

    // Attaches the department to the owner's company, so owner_ has to be set before the first
    // call.
    int department(const QString& name) {
        const int id = object("D", name);
        exec("INSERT INTO DEPARTMENT (DEPID, COMPID) VALUES (?, ?)", {id, owner_});
        return id;
    }

    // Creates the group and one membership row for each object; the objects have to exist already.
    // The returned key can serve as a category in docTypes().
    int group(const QString& name, const QList<int>& members) {
        const int id =
            insertReturning("INSERT INTO OBJGROUP (NAME) VALUES (?) RETURNING GRPID", {name});
        for (int member : members) {
            exec("INSERT INTO OBJGROUPITEM (GRPID, OBJID) VALUES (?, ?)", {id, member});
        }
        return id;
    }

    void parties() {
        owner_ = company("ООО «Веста»", "Общество с ограниченной ответственностью «Веста»",
                         "772801234", "772801001", "117342, г. Москва, ул. Профсоюзная, д. 65",
                         "Иванов Иван Иванович", "Петрова Мария Сергеевна");
        // The order of the three suppliers carries meaning: documents() treats the third as the
        // supplier of materials, and banks() assigns the banks by position. The same holds for the
        // banks of the customers below.
        suppliers_ = {
            company("ООО «Альфа-Снаб»", "Общество с ограниченной ответственностью «Альфа-Снаб»",
                    "781012345", "781001001", "196084, г. Санкт-Петербург, Московский пр-т, д. 105",
                    "Соколов Андрей Петрович", "Морозова Елена Игоревна"),
            company("АО «ТехноПром»", "Акционерное общество «ТехноПром»", "503112233", "503101001",
                    "141400, Московская обл., г. Химки, ул. Заводская, д. 4",
                    "Лебедев Сергей Николаевич", "Козлова Ирина Владимировна"),
            company("ООО «Бумажный мир»", "Общество с ограниченной ответственностью «Бумажный мир»",
                    "632145678", "631501001", "443010, г. Самара, ул. Куйбышева, д. 92",
                    "Новиков Олег Викторович", "Павлова Татьяна Юрьевна")};
        customers_ = {
            company("ООО «Ромашка»", "Общество с ограниченной ответственностью «Ромашка»",
                    "770455667", "770401001", "119021, г. Москва, ул. Тимура Фрунзе, д. 11",
                    "Егоров Михаил Александрович", "Васильева Ольга Петровна"),
            company("ООО «Лесторг»", "Общество с ограниченной ответственностью «Лесторг»",
                    "165012398", "165001001", "420111, г. Казань, ул. Баумана, д. 38",
                    "Галиев Ринат Маратович", "Сафина Альфия Рашидовна"),
            company("АО «Северный ветер»", "Акционерное общество «Северный ветер»", "540312876",
                    "540301001", "630099, г. Новосибирск, Красный пр-т, д. 25",
                    "Орлов Виктор Степанович", "Федорова Наталья Андреевна")};
        // Taxes and contributions go to the single tax account as one payment (ЕНП): the payee
        // is the treasury with the details of the single tax payment.
        // The landlord of the office (off-balance 001.01), which bills the rent of a month on
        // its first day.
        landlord_ = company("АО «Профсоюзный деловой центр»",
                            "Акционерное общество «Профсоюзный деловой центр»", "772803456",
                            "772801001", "117342, г. Москва, ул. Профсоюзная, д. 65",
                            "Белов Константин Игоревич", "Зайцева Людмила Павловна");
        treasury_ = company("Казначейство России", "Казначейство России (ФНС России)", "772740602",
                            "770801001", "", "", "");
        director_ = person("Иванов", "Иван", "Иванович");
        accountant_ = person("Петрова", "Мария", "Сергеевна");
        cashier_ = person("Кузнецова", "Анна", "Викторовна");
        agent_ = person("Сидоров", "Петр", "Алексеевич");
        const int storekeeper = person("Волков", "Дмитрий", "Олегович");
        staff_ = {director_, accountant_, cashier_, agent_, storekeeper};
        // One share for each member of staff_, in the same order, adding up to 1. A new employee
        // needs a share here, and the others have to be lowered to match.
        salaryShares_ = {0.28, 0.24, 0.16, 0.16, 0.16};
        department("Администрация");
        department("Бухгалтерия");
        department("Отдел продаж");
        department("Склад");
        // The two keys kept here limit the sender of a waybill and the recipient of an invoice in
        // docTypes(); the key of the staff group is not needed later.
        supplierGroup_ = group("Поставщики", suppliers_);
        customerGroup_ = group("Покупатели", customers_);
        group("Сотрудники", staff_);
    }

    // The number layout stored here has to agree with accountNumber: two digits and two for the
    // ordinary accounts, three and two for the off-balance ones, with a point between and leading
    // zeros shown.
    void config() {
        exec(
            "INSERT INTO CONFIG (CONFID, ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
            "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, OUTSUBACCSIZE, OUTACCLEADZERO, "
            "OUTSUBACCLEADZERO, OWNER) VALUES (1, '.', 2, 2, '1', '1', '.', 3, 2, '1', '1', ?)",
            {owner_});
    }

    void account(const ChartAccount& a, int division) {
        const int number = accountNumber(a.code);
        // Integer division drops the last two digits: 6001 gives 6000, so 60.01 is a sub-account
        // and 6000 goes into ONLYACC. For 6000 itself nothing changes, and the account refers to
        // itself.
        const int synthetic = number / 100 * 100;
        const bool isSub = number != synthetic;
        QVariant init = 0.0;
        double db = 0, cr = 0;
        // An account missing from opening_ is written with zeros on both sides. Otherwise the sign
        // picks the side and the absolute value is stored: -300000 for account 02 becomes a credit
        // balance of 300000.
        if (opening_.contains(a.code)) {
            const double v = opening_.value(a.code);
            (v > 0 ? db : cr) = std::abs(v);
        }
        // A sub-account is written as a main one (O) without a regulated account, whatever its
        // line in the chart says. The number in REGACC is worked out from the code in the same way
        // as the account's own.
        exec(
            "INSERT INTO ACCOUNT (ACCOUNT, ONLYACC, ENABLED, NAME, DIVISION, INOUTCOME, "
            "BALTYPE, INITDBBALANCE, INITCRBALANCE, ACCTYPE, ACCTYPE1, REGACC) "
            "VALUES (?, ?, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {number, isSub ? synthetic : number, QString::fromUtf8(a.name), division,
             a.inOutcome ? "1" : "0", QString(QChar(a.balType)), db, cr, QString(QChar(a.accType)),
             QString(QChar(isSub ? 'O' : a.accType1)),
             a.regAcc && !isSub ? QVariant(accountNumber(a.regAcc)) : NullInt});
    }

    void accounts() {
        double sum = 0;
        // Collects the balances before the first account is inserted, because account() reads them
        // from opening_. The running sum counts debits as positive and credits as negative.
        for (const auto& [code, value] : openingBalances()) {
            opening_.insert(code, value);
            sum += value;
        }
        // The opposite of the sum makes all opening balances add up to zero. With the present
        // figures the sum is 1,328,000, so 84 gets -1,328,000, which account() writes on the
        // credit side.
        opening_.insert("84", -kopecks(sum));
        int number = 1;
        for (const Section& section : chart()) {
            // Each section is inserted before its accounts because they store its key. The number
            // grows with each section of type B; the off-balance section below is numbered 1
            // within its own type O.
            const int division = insertReturning(
                "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('B', ?, ?) RETURNING DIVID",
                {number++, QString::fromUtf8(section.name)});
            for (const ChartAccount& a : section.accounts) {
                account(a, division);
            }
        }
        const int offDivision = insertReturning(
            "INSERT INTO DIVISION (TYPE, DIVNUMBER, NAME) VALUES ('O', 1, ?) RETURNING DIVID",
            {QStringLiteral("Забалансовые счета")});
        for (const ChartAccount& a : offBalanceChart()) {
            account(a, offDivision);
        }
    }

    // A bank with its correspondent account at the Bank of Russia: 30101810, the key, zeros and
    // the last three digits of the BIK.
    int bank(const QString& name, const QString& city, const QString& bik,
             QString corr = QString()) {
        // A correspondent account passed in is stored as it is. Otherwise 9 + 8 + 3 characters
        // make the 20 digits, where the last 0 of the first part fills the place of the key until
        // WithBankAccountKey sets the proper digit. The key depends on the BIK, so the two have to
        // belong together.
        if (corr.isEmpty()) {
            corr = TaxNumbers::WithBankAccountKey(bik, "301018100" + QString(8, '0') + bik.right(3),
                                                  TaxNumbers::BankAccountKind::Correspondent);
        }
        return insertReturning(
            "INSERT INTO BANK (NAME, CITY, BIK, CORRACC) VALUES (?, ?, ?, ?) RETURNING BANKID",
            {name, city, bik, corr});
    }

    // Stores a finished number without changing it. Leaving out the end date writes a null, which
    // marks the account as still open.
    int bankAccount(int object, int bankId, const QString& number, const QDate& from,
                    const QDate& to = QDate()) {
        return insertReturning(
            "INSERT INTO BANKACC (OBJID, BANKID, ACCNUMBER, DATEFROM, DATETO) "
            "VALUES (?, ?, ?, ?, ?) RETURNING BANKACC",
            {object, bankId, number, from, to.isValid() ? QVariant(to) : NullDate});
    }

    // A settlement account of an organisation in roubles (40702810), the key set for the bank.
    int bankAccount(int object, int bankId, const QString& bik, int serial, const QDate& from,
                    const QDate& to = QDate()) {
        // The serial is padded to 11 digits, so 1012345 becomes 00001012345 and the whole number
        // has 20. The 0 that ends the fixed part is the place of the key, which is computed for
        // the bank's BIK below.
        const QString number =
            "407028100" + QStringLiteral("%1").arg(serial % 100000000000LL, 11, 10, QChar('0'));
        return bankAccount(
            object, bankId,
            TaxNumbers::WithBankAccountKey(bik, number, TaxNumbers::BankAccountKind::Settlement),
            from, to);
    }

    void banks() {
        const int capital = bank("ПАО «Столичный банк»", "Москва", "044525101");
        const int neva = bank("АО «Невский банк»", "Санкт-Петербург", "044030702");
        const int volga = bank("ООО «Волга-Кредит»", "Самара", "043601803");
        const int kazan = bank("АО «Камский банк»", "Казань", "049205604");
        const int siberia = bank("ПАО «Сибирский банк»", "Новосибирск", "045004705");
        const QDate old(2019, 1, 1);
        // Kept because writeDocuments() names this account as the payer in each payment order. The
        // owner's other two accounts are written for the lists only, and their keys are dropped.
        ownerMain_ = bankAccount(owner_, capital, "044525101", 1012345, old.addYears(1));
        bankAccount(owner_, neva, "044030702", 2045678, QDate(2022, 6, 15));
        // An account closed before the demo's documents: lists of valid accounts leave it out.
        bankAccount(owner_, volga, "043601803", 3000123, old, documentsStart().addDays(-1));
        // Matched to suppliers_ by position, so a further supplier needs a further pair here; the
        // loop below runs over the suppliers and not over this list. The spacing of the serials
        // gives each of them a different number.
        const QList<QPair<int, QString>> supplierBanks = {
            {neva, "044030702"}, {capital, "044525101"}, {volga, "043601803"}};
        for (int i = 0; i < suppliers_.size(); ++i) {
            partyAccount_.insert(suppliers_[i],
                                 bankAccount(suppliers_[i], supplierBanks[i].first,
                                             supplierBanks[i].second, 4100000 + i * 7311, old));
        }
        partyAccount_.insert(landlord_, bankAccount(landlord_, capital, "044525101", 6300417, old));
        const QList<QPair<int, QString>> customerBanks = {
            {capital, "044525101"}, {kazan, "049205604"}, {siberia, "045004705"}};
        for (int i = 0; i < customers_.size(); ++i) {
            partyAccount_.insert(customers_[i],
                                 bankAccount(customers_[i], customerBanks[i].first,
                                             customerBanks[i].second, 5200000 + i * 6173, old));
        }
        // The details of the single tax payment: the treasury account at the Tula treasury's
        // bank, whose correspondent account is the single treasury account (ЕКС).
        const int treasuryBank =
            bank("ОКЦ № 1 ГУ Банка России по ЦФО//УФК по Тульской области, г. Тула", "Тула",
                 "017003983", "40102810445370000059");
        // The treasury's number is passed complete, so no key is computed for it. The entry in
        // partyAccount_ is what lets payOrder() pay taxes to it.
        partyAccount_.insert(treasury_,
                             bankAccount(treasury_, treasuryBank, "03100643000000018500", old));
    }

    void payKinds() {
        for (const auto& [name, isDefault] : QList<QPair<QString, bool>>{
                 {"Почтой", false}, {"Телеграфом", false}, {"Электронно", true}}) {
            const int id = insertReturning(
                "INSERT INTO TYPEBANKPAY (NAME, ISDEFAULT) VALUES (?, ?) RETURNING TBPID",
                {name, isDefault ? "1" : "0"});
            // Exactly one of the three kinds is the default, and its key is used for all payment
            // orders of the demo.
            if (isDefault) {
                payKind_ = id;
            }
        }
    }

    // Describes a document type in short form; docType() expands it into the columns of the table.
    // Empty texts and zeros mean that nothing is set: no accounts, no category, no number mask.
    struct TypeFlags {
        QString name;
        QString report;
        int copies = 1;
        QString from, through, to;  // letters: E enabled, N necessary, O owner, C companies,
                                    // M persons, D departments
        int fromCat = 0, toCat = 0;
        QString mask;
        QString debet, credit;
        QString adt;
    };

    int docType(const TypeFlags& t) {
        // One letter becomes one flag: "ENC" gives 1 for E, N and C and 0 for O, M and D. The
        // order of letters within the text does not matter.
        auto flag = [](const QString& flags, QChar letter) {
            return flags.contains(letter) ? QStringLiteral("1") : QStringLiteral("0");
        };
        QVariantList values = {t.name, t.report.isEmpty() ? QVariant(QString()) : t.report,
                               t.copies};
        for (const QString& side : {t.from, t.through, t.to}) {
            // The values have to follow the column list of the INSERT below: three general ones,
            // six flags for each of the three sides, then six more, 27 in all. The columns are
            // bound by position, so a swap here would go unnoticed among the flags.
            values << flag(side, 'E') << flag(side, 'N') << flag(side, 'O') << flag(side, 'C')
                   << flag(side, 'M') << flag(side, 'D');
        }
        // Categories of 0, an empty mask and empty account codes are written as nulls. The codes
        // pass through accountNumber, so "60.01" is stored as 6001, the number under which
        // accounts() wrote it.
        values << idOrNull(t.fromCat) << idOrNull(t.toCat)
               << (t.mask.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : t.mask)
               << (t.debet.isEmpty() ? NullInt : QVariant(accountNumber(t.debet)))
               << (t.credit.isEmpty() ? NullInt : QVariant(accountNumber(t.credit))) << t.adt;
        return insertReturning(
            "INSERT INTO DOCTYPE (NAME, REPORT, NUMCOPIES, "
            "FROMENABLED, FROMNECESSARY, FROMOWNER, FROMCOMP, FROMMAN, FROMDEPART, "
            "THROUGHENABLED, THROUGHNECESSARY, THROUGHOWNER, THROUGHCOMP, THROUGHMAN, "
            "THROUGHDEPART, TOENABLED, TONECESSARY, TOOWNER, TOCOMP, TOMAN, TODEPART, "
            "FROMCAT, TOCAT, NUMBERMASK, DEBET, CREDIT, ADT) VALUES (?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "RETURNING DOCTID",
            values);
    }

    // Runs after parties(), whose groups it uses as categories, and after accounts(), whose
    // numbers the types name. The keys are kept for the types that documents() writes; the one
    // whose key is dropped gets no documents.
    void docTypes() {
        payOrder_ = docType(
            {"Платежное поручение", "P", 2, "ENO", "", "ENC", 0, 0, "", "60.01", "51.01", "P"});
        statement_ =
            docType({"Выписка банка", "", 1, "EC", "", "EO", 0, 0, "", "51.01", "62.01", ""});
        cashIn_ = docType(
            {"Приходный кассовый ордер", "", 1, "ECM", "EM", "EO", 0, 0, "", "50", "62.01", ""});
        cashOut_ = docType(
            {"Расходный кассовый ордер", "", 1, "EO", "EM", "EMD", 0, 0, "", "71", "50", ""});
        advance_ = docType({"Авансовый отчет", "", 1, "ENM", "", "EO", 0, 0, "", "26", "71", ""});
        memo_ = docType({"Бухгалтерская справка", "", 1, "", "", "", 0, 0, "", "", "", ""});
        // Issued to an employee only: the one type whose single party is the recipient.
        docType({"Доверенность", "", 1, "", "", "ENM", 0, 0, "", "", "", ""});
        waybill_ = docType({"Товарная накладная", "", 1, "ENC", "", "EO", supplierGroup_, 0, "",
                            "41", "60.01", ""});
        act_ =
            docType({"Акт об оказании услуг", "", 1, "ENC", "", "EO", 0, 0, "", "26", "60.01", ""});
        invoice_ = docType({"Счет-фактура", "", 2, "EO", "", "ENC", 0, customerGroup_, "999999;0;_",
                            "62.01", "90.01", ""});
    }

    int period(const QString& onDay, const QString& name, const QString& name1, const QDate& d1,
               const QDate& d2) {
        return insertReturning(
            "INSERT INTO PERIOD (ONDAY, NAME, NAME1, REPDATE1, REPDATE2) VALUES (?, ?, ?, ?, ?) "
            "RETURNING PERID",
            {onDay, name, name1, d1, d2});
    }

    // The year, its quarters and months for every year the documents touch; the current period
    // is the quarter of `today`.
    void periods() {
        QList<LedgerPeriods::Period> all;
        // The first document lies twelve months back, so this covers the year before `today` and
        // its own. The periods of both are gathered in one list to search for the current quarter.
        for (int y = documentsStart().year(); y <= today_.year(); ++y) {
            all += LedgerPeriods::AddYear(c_, y);
        }
        // Creating the module row in initial-balance mode here is why periods() has to come before
        // accounts(). Write switches the mode off once the accounts are in.
        exec("INSERT INTO MODULE (MODID, NAME, PERIOD, INITMODE) VALUES ('S', ?, ?, '1')",
             {QStringLiteral("Синтетический учет"),
              LedgerPeriods::Holding(all, QStringLiteral("К"), today_)});
    }

    // --- documents -------------------------------------------------------------------------

    // The first day of the month a year before `today`'s: twelve whole months and the days of
    // the current one.
    QDate documentsStart() const { return QDate(today_.year(), today_.month(), 1).addMonths(-12); }

    // One entry of a document. `factor` 0 marks an entry that is not part of the document's own
    // sum (the VAT and the cost of goods of a sales invoice, the tax withheld from a payroll).
    struct Entry {
        // An empty debit or credit is written as a null. The off-balance records use this, since
        // they have one side only.
        QString debet;
        QString credit;
        double amount;
        int factor = 1;
    };

    // A document waiting to be written: documents are numbered by date within their type, so
    // they are all collected first.
    struct PendingDocument {
        // A party of 0 means that the document has none on that side and is written as a null. The
        // number is missing here because it is known only after sorting.
        int type = 0;
        QDate date;
        int from = 0, through = 0, to = 0;
        QString text;
        QList<Entry> entries;
        // A value other than 0 also tells writeDocuments() to add the payment order's own row.
        int payeeAccount = 0;  // a payment order's payee bank account
        int queue = 0;         // and its payment priority
    };

    // Only queues the document; nothing reaches the database before writeDocuments(). The two
    // payment fields stay 0 and are filled in afterwards by payOrder(). The count by type is
    // raised at once, so a payment text can quote the number of the waybill just made.
    void document(int type, const QDate& date, int from, int through, int to, const QString& text,
                  const QList<Entry>& entries) {
        pending_.append({type, date, from, through, to, text, entries});
        ++made_[type];
    }

    void writeDocuments() {
        // The sort has to be stable: documents of one date keep the order in which they were made.
        // Otherwise two waybills of one day could swap numbers, and the payment texts that quote
        // them would name the wrong one.
        std::stable_sort(
            pending_.begin(), pending_.end(),
            [](const PendingDocument& a, const PendingDocument& b) { return a.date < b.date; });
        // A type met for the first time starts from 0 and is raised before use, so the numbers of
        // each type run from 1 without gaps.
        QMap<int, int> lastNumber;
        // Prepared once and executed for each entry of each document, which spares the server from
        // parsing the same statement thousands of times.
        LedgerQuery transact = c_.Prepare(
            "INSERT INTO TRANSACT (TRDATE, DEBET, CREDIT, AMOUNT, FACTOR, DOCUMENT) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        for (const PendingDocument& d : pending_) {
            const int id = insertReturning(
                "INSERT INTO DOCUMENT (TYPE, NUMBER, DOCDATE, FROMOBJ, THROUGHOBJ, TOOBJ, "
                "DESCRIPT) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING DOCID",
                {d.type, QString::number(++lastNumber[d.type]), d.date, idOrNull(d.from),
                 idOrNull(d.through), idOrNull(d.to), d.text});
            for (const Entry& e : d.entries) {
                // Entries that round to zero are left out, such as stationery in a month without
                // an expense report. The document itself is written all the same.
                if (kopecks(e.amount) == 0) {
                    continue;
                }
                transact.Exec({d.date,
                               e.debet.isEmpty() ? NullInt : QVariant(accountNumber(e.debet)),
                               e.credit.isEmpty() ? NullInt : QVariant(accountNumber(e.credit)),
                               kopecks(e.amount), e.factor, id});
            }
            // Only payOrder() sets a payee account, so this row is added for payment orders alone.
            // It shares the key of the document and uses the document's date as the payment date.
            if (d.payeeAccount != 0) {
                exec(
                    "INSERT INTO PAYORDER (DOCID, FROMBANKACC, TOBANKACC, TYPEPAY, TYPEOPER, "
                    "DATEPAY, QUEUEPAY) VALUES (?, ?, ?, ?, 1, ?, ?)",
                    {id, ownerMain_, d.payeeAccount, payKind_, d.date, d.queue});
            }
        }
        // Each type's LASTNUMBER follows the numbers written (the server raises it to a whole
        // number above it); an UPDATE of the type here would conflict with those moves, which
        // commit on their own while this snapshot lasts.
    }

    // A document of two accounts, one way or the other by the sign of the amount.
    void result(const QDate& date, const QString& text, const QString& profitSide,
                const QString& lossSide, double amount) {
        // A positive amount debits profitSide and credits lossSide; a negative one swaps the
        // accounts and is posted without its sign. A profit of 500 from sales gives debit 90.09,
        // credit 99, and a loss of 500 gives debit 99, credit 90.09. Zero produces no document.
        if (kopecks(amount) > 0) {
            document(memo_, date, 0, 0, 0, text, {{profitSide, lossSide, amount}});
        } else if (kopecks(amount) < 0) {
            document(memo_, date, 0, 0, 0, text, {{lossSide, profitSide, -amount}});
        }
    }

    // The payee needs an entry in partyAccount_, made by banks(); without one the lookup yields 0
    // and the document would get no payment row. The two extra fields are set on the last element
    // of the queue, so they have to follow the call of document() directly.
    void payOrder(const QDate& date, int to, const QString& debet, double amount,
                  const QString& purpose, int queue) {
        document(payOrder_, date, owner_, 0, to, purpose, {{debet, "51.01", amount}});
        pending_.last().payeeAccount = partyAccount_.value(to);
        pending_.last().queue = queue;
    }

    // Both ends are included. It reads start_, which documents() sets first. Steps that fall after
    // `today` are skipped, so their debts stay open on the accounts, as in a ledger kept up to
    // that day.
    bool inRange(const QDate& d) const { return d >= start_ && d <= today_; }

    QString dateText(const QDate& d) const { return d.toString("dd.MM.yyyy"); }

    // Taxes and contributions owed, paid as one single tax payment on the 28th.
    struct TaxesDue {
        // The starting values equal the opening credit balances of 68.01 and 69.01, so the first
        // payment clears them exactly.
        double ndfl = 18000.00;       // 68.01, withheld last month
        double insurance = 30000.00;  // 69.01, accrued last month
        // The first element is the next to be paid; each payment removes one.
        QList<double> vat;            // 68.02, a third of a quarter's VAT each month
        double profit = 0;            // 68.04, accrued in the last quarter
    };

    // The single tax payment and its offset against the taxes it pays, on the 28th (or the next
    // working day).
    void singleTaxPayment(const QDate& month, TaxesDue& due) {
        // The month is given by its first day, so 27 days more is the 28th. 28 February 2026 is a
        // Saturday, so that payment is dated 2 March. If the day lies after `today`, the debts are
        // left untouched.
        const QDate day = workingDayFrom(month.addDays(27));
        if (!inRange(day)) {
            return;
        }
        const double vat = due.vat.isEmpty() ? 0.0 : due.vat.first();
        // Each tax is debited against 68.90, which the payment below debits against the bank. The
        // two documents together bring 68.90 back to zero.
        const QList<Entry> offsets = {{"68.01", "68.90", due.ndfl},
                                      {"69.01", "68.90", due.insurance},
                                      {"68.02", "68.90", vat},
                                      {"68.04", "68.90", due.profit}};
        double total = 0;
        for (const Entry& e : offsets) {
            // Each amount is rounded just as it will be stored, so that the payment equals the sum
            // of the offsets to the kopeck.
            total += kopecks(e.amount);
        }
        if (total == 0) {
            return;
        }
        payOrder(day, treasury_, "68.90", total, QStringLiteral("Единый налоговый платеж"), 5);
        document(memo_, day, 0, 0, 0,
                 QStringLiteral("Зачет единого налогового платежа в счет налогов и взносов"),
                 offsets);
        // Cleared only after the payment has been made. The debts are passed by reference, so the
        // caller sees them gone and the month end starts to collect new ones.
        due.ndfl = due.insurance = due.profit = 0;
        if (!due.vat.isEmpty()) {
            due.vat.removeFirst();
        }
    }

    static constexpr double kMonthlyRent = 120000.00;

    // The office rent of a month, billed by the landlord on its first day (whatever day of the
    // week it is) and paid on the fifth or the next working day. Returns the VAT billed.
    double rent(const QDate& month) {
        if (!inRange(month)) {
            return 0;
        }
        const int rate = vatRate(month);
        // At 20% the VAT is 24000 and the payment 144000; at 22% it is 26400 and 146400. The rate
        // follows the date of the bill, even if it is paid later.
        const double vat = kopecks(kMonthlyRent * rate / 100.0);
        document(act_, month, landlord_, 0, owner_,
                 QStringLiteral("Аренда офиса %1")
                     .arg(PeriodNames::MonthTitle(month.year(), month.month())),
                 {{"26", "60.01", kMonthlyRent}, {"19", "60.01", vat}});
        const QDate paid = workingDayFrom(month.addDays(4));
        if (inRange(paid)) {
            payOrder(paid, landlord_, "60.01", kMonthlyRent + vat,
                     QStringLiteral("Арендная плата %1 по договору аренды № 12-А от 01.12.2024. "
                                    "Сумма %2, в т.ч. НДС (%3%) %4")
                         .arg(PeriodNames::MonthTitle(month.year(), month.month()),
                              moneyText(kMonthlyRent + vat))
                         .arg(rate)
                         .arg(moneyText(vat)),
                     5);
        }
        // The caller adds this to the month's input VAT and also takes a value above zero as the
        // sign that rent was billed.
        return vat;
    }

    // The salary of last month, paid from the till to each employee against a cash order.
    void salaries(const QDate& month, double due) {
        const QDate day = workingDayFrom(month.addDays(4));
        if (!inRange(day)) {
            return;
        }
        // The whole sum is drawn from the bank into the till first and then paid out in parts, so
        // these documents leave the till as it was. Being made first, it also comes before the
        // payouts of the same day after the stable sort.
        document(cashIn_, day, owner_, cashier_, owner_,
                 "Получены наличные в банке на выплату заработной платы", {{"50", "51.01", due}});
        // Of 217500 the shares are 60900, 52200 and three times 34800. The last is not computed
        // from its share but takes the rest, so the parts add up to the sum drawn whatever the
        // rounding does.
        double left = due;
        for (int i = 0; i < staff_.size(); ++i) {
            // The last employee takes what rounding left.
            const double pay =
                i + 1 < staff_.size() ? kopecks(due * salaryShares_[i]) : kopecks(left);
            left -= pay;
            document(cashOut_, day, owner_, cashier_, staff_[i],
                     "Выплата заработной платы за прошлый месяц", {{"70", "50", pay}});
        }
    }

    // The year-end reformation: the sub-accounts of 90 and 91 are closed to their balance
    // sub-accounts (90.09, 91.09), and the year's net profit of 99 goes to retained earnings.
    void reformation(const QDate& yearEnd, const QMap<QString, double>& year) {
        // During the year the monthly results were posted to 90.09 while income and costs gathered
        // on the other sub-accounts. Closing income to its credit and the costs to its debit
        // cancels those results, so 90.09 ends at zero with the rest. The second document does the
        // same for 91.
        document(memo_, yearEnd, 0, 0, 0, "Реформация баланса: закрыты субсчета счета 90",
                 {{"90.01", "90.09", year["90.01"]},
                  {"90.09", "90.02", year["90.02"]},
                  {"90.09", "90.03", year["90.03"]},
                  {"90.09", "90.08", year["90.08"]}});
        document(memo_, yearEnd, 0, 0, 0, "Реформация баланса: закрыты субсчета счета 91",
                 {{"91.01", "91.09", year["91.01"]}, {"91.09", "91.02", year["91.02"]}});
        // Posted through result(), because the year can end either way: a profit debits 99 and
        // credits 84, a loss does the reverse.
        result(yearEnd, "Реформация баланса: чистая прибыль (убыток) отчетного года", "99", "84",
               year["99"]);
    }

    // VAT of a quarter is paid in three equal parts in the three months after it.
    static QList<double> thirds(double amount) { return parts(amount, 3); }
    // `amount` in `count` equal parts to the kopeck, the last taking what rounding left.
    static QList<double> parts(double amount, int count) {
        // 95000 in three parts gives 31666.67, 31666.67 and 31666.66. The count has to be at least
        // 1; with 1 the list starts empty and the whole amount is appended.
        const double part = kopecks(amount / count);
        QList<double> result(count - 1, part);
        result.append(kopecks(amount - (count - 1) * part));
        return result;
    }

    void documents() {
        // Set before anything else, since inRange() compares with it. For a `today` of 15 March
        // 2026 it is 1 March 2025, so the loop below touches thirteen months and the last of them
        // may be incomplete.
        start_ = documentsStart();
        Rng rng(20260101u);

        // Off-balance records: the rented office, blank forms, goods held in custody.
        document(memo_, start_, 0, 0, 0, "Принято в аренду офисное помещение",
                 {{"001.01", "", 2400000.00}});
        document(memo_, start_, 0, 0, 0, "Получены бланки строгой отчетности",
                 {{"006", "", 200.00}});
        // Equals the opening credit balance of account 70, so the first payout clears it.
        double salaryDue = 180000.00;
        TaxesDue due;
        // The opening VAT payable is the quarter before's, paid in the months of this quarter
        // that are still ahead.
        due.vat = parts(95000.00, 3 - (start_.month() - 1) % 3);
        double vatQuarter = 0, profitQuarter = 0;
        // Turnovers of the sub-accounts of 90 and 91 and the profit in 99 since the start of the
        // year (or of the documents), closed by the year-end reformation.
        QMap<QString, double> year;
        // These run on across the months, so that suppliers and customers take turns without
        // starting again at the first each month.
        int supplier = 0, customer = 0;
        for (QDate month = start_; month <= today_; month = month.addMonths(1)) {
            const QDate monthEnd = month.addMonths(1).addDays(-1);
            // Turnovers of one month, which the month end needs to close the accounts. Whatever is
            // posted to a cost or income account below also has to be added to one of these.
            double vatIn = 0, revenue = 0, vatOut = 0, cost = 0, materials = 0, stationery = 0;
            double otherIncome = 0, otherExpense = 0, travel = 0;

            // Salaries and taxes are handled before the accruals at the end of this loop, so they
            // pay what the months before have left. Moved below the accruals, they would pay a
            // month's debts before that month had ended.
            salaries(month, salaryDue);
            singleTaxPayment(month, due);
            const double rentVat = rent(month);
            vatIn += rentVat;
            // The net rent joins the month's costs only if a bill was made; the VAT is kept apart
            // because it is recovered and is not a cost.
            const double rentNet = rentVat > 0 ? kMonthlyRent : 0;
            for (int day : {3, 10, 17, 24}) {
                // Two of the four days can move to the same date: 3 and 10 January 2026 both
                // become the 12th. The dates still never run backwards, which the numbering of the
                // waybills relies on.
                const QDate d = workingDayFrom(month.addDays(day - 1));
                if (!inRange(d)) {
                    continue;
                }
                // Each third purchase comes from the supplier of materials and goes to account 10
                // in smaller amounts; the others bring goods for account 41. A day skipped above
                // uses up neither a turn nor a random number.
                const int s = suppliers_[supplier++ % suppliers_.size()];
                const bool material = s == suppliers_[2];
                const double net =
                    material ? rng.roubles(20000, 60000) : rng.roubles(80000, 250000);
                const int rate = vatRate(d);
                const double vat = kopecks(net * rate / 100.0);
                vatIn += vat;
                if (material) {
                    materials += net;
                }
                document(waybill_, d, s, 0, owner_,
                         material ? "Поступление материалов" : "Поступление товаров",
                         {{material ? "10" : "41", "60.01", net}, {"19", "60.01", vat}});
                // Paid two days later or on the next working day. If that lies after `today`, no
                // payment is made and the debt stays on 60.01.
                const QDate paid = workingDayFrom(d.addDays(2));
                if (inRange(paid)) {
                    // The number quoted is the count of waybills made so far, so the payment has
                    // to be created after its waybill and before the next one.
                    payOrder(paid, s, "60.01", net + vat,
                             QStringLiteral("Оплата по товарной накладной № %1 от %2. Сумма %3, "
                                            "в т.ч. НДС (%4%) %5")
                                 .arg(made_[waybill_])
                                 .arg(dateText(d), moneyText(net + vat))
                                 .arg(rate)
                                 .arg(moneyText(vat)),
                             5);
                }
                // The invoice's own sum is what the buyer owes; its VAT and the cost of the goods
                // are entries of the same sale outside that sum.
                const int c = customers_[customer++ % customers_.size()];
                // The amount includes VAT. The step of 120 makes the tax a whole number of roubles
                // at 20%, because each 120 contains 20; at 22% it has to be rounded.
                const double gross = rng.roubles(150000, 450000, 120);
                // Takes the tax out of a sum that includes it. At 20%, 180000 holds 30000 of VAT;
                // the cost of the goods is then 40% of the remaining 150000, which is 60000.
                const double vatSale = kopecks(gross * rate / (100.0 + rate));
                const double costSale = kopecks((gross - vatSale) * 0.4);
                revenue += gross;
                vatOut += vatSale;
                cost += costSale;
                document(invoice_, d, owner_, 0, c, "Реализация товаров",
                         {{"62.01", "90.01", gross},
                          {"90.03", "68.02", vatSale, 0},
                          {"90.02", "41", costSale, 0}});
                const QDate received = workingDayFrom(d.addDays(4));
                if (inRange(received)) {
                    document(statement_, received, c, 0, owner_, "Поступление оплаты от покупателя",
                             {{"51.01", "62.01", gross}});
                }
            }
            const QDate cashDay = workingDayFrom(month.addDays(11));
            if (inRange(cashDay)) {
                // The customer whose turn is next pays in cash, but the counter is not raised, so
                // the same customer also receives the next invoice.
                const int c = customers_[customer % customers_.size()];
                const double cash = rng.roubles(30000, 60000);
                document(cashIn_, cashDay, c, cashier_, owner_, "Оплата покупателя наличными",
                         {{"50", "62.01", cash}});
                // Of 40000 received, 24000 is handed in and 16000 stays in the till. The money
                // waits on account 57 until the bank credits it on the next working day, or
                // remains there if that day is still ahead.
                const double handed = kopecks(cash * 0.6);
                document(cashOut_, cashDay, owner_, cashier_, cashier_,
                         "Сдана наличная выручка в банк", {{"57", "50", handed}});
                const QDate credited = workingDayFrom(cashDay.addDays(1));
                if (inRange(credited)) {
                    document(statement_, credited, owner_, 0, owner_,
                             "Зачислена сданная наличная выручка", {{"51.01", "57", handed}});
                }
            }
            const QDate advanceDay = workingDayFrom(month.addDays(14));
            if (inRange(advanceDay)) {
                const double advance = rng.roubles(5000, 15000);
                document(cashOut_, advanceDay, owner_, cashier_, agent_, "Выдано под отчет",
                         {{"71", "50", advance}});
                const QDate report = workingDayFrom(advanceDay.addDays(5));
                if (inRange(report)) {
                    // Of an advance of 10000, 8000 goes on travel, 1500 on stationery and 500 is
                    // returned. The return is worked out as the remainder, so account 71 is
                    // cleared exactly. Without a report the advance stays open and adds nothing to
                    // the month's costs.
                    const double spent = kopecks(advance * 0.8);
                    const double bought = kopecks(advance * 0.15);
                    stationery += bought;
                    document(advance_, report, agent_, 0, owner_,
                             "Командировочные расходы и канцелярские товары",
                             {{"26", "71", spent}, {"10", "71", bought}});
                    document(cashIn_, report, agent_, cashier_, owner_,
                             "Возврат неизрасходованного аванса",
                             {{"50", "71", kopecks(advance - spent - bought)}});
                    travel += spent;
                }
            }
            // Bank charges and interest on the balance, on the last working day of the month.
            const QDate bankDay = workingDayUntil(monthEnd);
            if (inRange(bankDay)) {
                document(statement_, bankDay, owner_, 0, owner_, "Комиссия банка за ведение счета",
                         {{"91.02", "51.01", 1200.00}});
                otherExpense += 1200.00;
                const double interest = rng.roubles(300, 900, 10);
                document(statement_, bankDay, owner_, 0, owner_,
                         "Проценты банка на остаток средств на счете",
                         {{"51.01", "91.01", interest}});
                otherIncome += interest;
            }
            // Done once, in the second month. The goods taken in here leave again in the third
            // month for the same 85000, so account 002 returns to zero. An entry with an empty
            // debit reduces an off-balance account.
            if (month == start_.addMonths(1) && inRange(month.addDays(9))) {
                document(memo_, month.addDays(9), 0, 0, 0,
                         "Приняты на ответственное хранение товары ООО «Ромашка»",
                         {{"002", "", 85000.00}});
                document(memo_, month.addDays(11), 0, 0, 0,
                         "Использованы бланки строгой отчетности", {{"", "006", 30.00}});
            }
            if (month == start_.addMonths(2) && inRange(month.addDays(6))) {
                document(memo_, month.addDays(6), 0, 0, 0,
                         "Возвращены с ответственного хранения товары ООО «Ромашка»",
                         {{"", "002", 85000.00}});
            }
            // A month that has not ended is left open, with its costs still on 20 and 26. If
            // `today` is the last day of the month, the month is closed.
            if (monthEnd > today_) {
                continue;
            }
            // Month end: payroll, contributions, depreciation, materials written off, VAT
            // offset; then the costs of 20 and 26 are closed, the financial result goes to 99
            // and the profit tax is accrued.
            document(
                memo_, monthEnd, 0, 0, 0, "Начислена заработная плата",
                {{"20", "70", 150000.00}, {"26", "70", 100000.00}, {"70", "68.01", 32500.00, 0}});
            // Wages of 250000 less the 32500 withheld (13%). The sum is assigned and not added, as
            // it is the payroll of this month alone, paid on the fifth of the next.
            salaryDue = 217500.00;
            due.ndfl += 32500.00;
            document(memo_, monthEnd, 0, 0, 0, "Начислены страховые взносы",
                     {{"20", "69.01", 45000.00}, {"26", "69.01", 30000.00}});
            // The 45000 and 30000 posted above, each 30% of the wages on the same cost account.
            // This and the tax withheld are added up until a payment clears them.
            due.insurance += 75000.00;
            document(memo_, monthEnd, 0, 0, 0, "Начислена амортизация",
                     {{"20", "02", 20000.00}, {"26", "05", 2000.00}});
            // A tenth of the month's materials stays in stock on account 10. Stationery is written
            // off in full, but to account 26.
            const double toProduction = kopecks(materials * 0.9);
            document(memo_, monthEnd, 0, 0, 0, "Списаны материалы",
                     {{"20", "10", toProduction}, {"26", "10", stationery}});
            // Moves the whole input VAT of the month, from the waybills and the rent, so account
            // 19 is empty after it.
            document(memo_, monthEnd, 0, 0, 0, "Принят к вычету НДС по приобретенным ценностям",
                     {{"68.02", "19", vatIn}});
            // Repeats the amounts debited to account 20 above, 215000 plus the materials. Any
            // change to those entries has to be made here too, or the account will not close to
            // zero. The same goes for cost26, made up of 132000, stationery, travel and rent.
            const double cost20 = kopecks(150000.00 + 45000.00 + 20000.00 + toProduction);
            const double cost26 =
                kopecks(100000.00 + 30000.00 + 2000.00 + stationery + travel + rentNet);
            document(memo_, monthEnd, 0, 0, 0, "Закрыты затраты основного производства",
                     {{"90.02", "20", cost20}});
            document(memo_, monthEnd, 0, 0, 0, "Списаны общехозяйственные расходы",
                     {{"90.08", "26", cost26}});
            // Revenue includes VAT, so the tax is subtracted with the costs. Revenue of 1,200,000
            // with 200,000 of VAT, 400,000 for goods, 251,000 from account 20 and 260,000 from 26
            // leaves 89,000.
            const double sales = kopecks(revenue - vatOut - cost - cost20 - cost26);
            result(monthEnd, "Финансовый результат от продаж", "90.09", "99", sales);
            const double other = kopecks(otherIncome - otherExpense);
            result(monthEnd, "Сальдо прочих доходов и расходов", "91.09", "99", other);
            // Becomes negative after a loss; result() then swaps the accounts and reduces the debt
            // on 68.04. With sales of 89,000, other items of -700 and a rate of 25%, the tax is
            // 22,075.
            const double tax = kopecks((sales + other) * profitTaxRate(monthEnd) / 100.0);
            result(monthEnd,
                   tax >= 0 ? "Начислен условный расход по налогу на прибыль"
                            : "Начислен условный доход по налогу на прибыль",
                   "99", "68.04", tax);
            vatQuarter += vatOut - vatIn;
            profitQuarter += tax;
            year["90.01"] += revenue;
            year["90.02"] += cost + cost20;
            year["90.03"] += vatOut;
            year["90.08"] += cost26;
            year["91.01"] += otherIncome;
            year["91.02"] += otherExpense;
            // What is left on account 99 after this month's three results: both profits less the
            // tax. The reformation moves the yearly sum of it to 84.
            year["99"] += sales + other - tax;
            // December's own results have been added just above, so they are part of the closing.
            // Clearing the map afterwards lets January start from zero.
            if (monthEnd.month() == 12) {
                reformation(monthEnd, year);
                year.clear();
            }
            // True for March, June, September and December. The amounts set aside here are first
            // paid in the next month, since that month's tax payment has not been made yet.
            if (monthEnd.month() % 3 == 0) {
                if (kopecks(vatQuarter) > 0) {
                    due.vat += thirds(vatQuarter);
                }
                // The sum is reset only when it is positive. A negative one is carried into the
                // next quarter and reduces the tax due there.
                if (kopecks(profitQuarter) > 0) {
                    due.profit += kopecks(profitQuarter);
                    profitQuarter = 0;
                }
                vatQuarter = 0;
            }
        }
        // Only now are all documents known, including those made with later dates than the ones
        // queued after them, so sorting and numbering cannot start earlier.
        writeDocuments();
    }

    LedgerConnection& c_;
    QDate today_;
    QDate start_;
    // Opening balance by account code, signed as in openingBalances(); filled by accounts() before
    // the first account is written.
    QHash<QString, double> opening_;
    // Key of a party to the key of its bank account. The owner is not in it, as the account it
    // pays from is held in ownerMain_.
    QHash<int, int> partyAccount_;
    QList<PendingDocument> pending_;
    // Documents made so far by type; waybills are made in date order, so this is the number
    // of the last one.
    QMap<int, int> made_;
    QList<int> staff_;
    QList<double> salaryShares_;  // of the salary fund, one for each of staff_
    int owner_ = 0, landlord_ = 0, treasury_ = 0, director_ = 0, accountant_ = 0, cashier_ = 0,
        agent_ = 0;
    int supplierGroup_ = 0, customerGroup_ = 0;
    QList<int> suppliers_, customers_;
    int ownerMain_ = 0, payKind_ = 0;
    // Keys of the document types, set by docTypes(). They also serve as the keys of made_ and of
    // the numbering in writeDocuments().
    int payOrder_ = 0, statement_ = 0, cashIn_ = 0, cashOut_ = 0, advance_ = 0, memo_ = 0;
    int waybill_ = 0, invoice_ = 0, act_ = 0;
};

}  // namespace

// Has to stay the same text as the short name that parties() gives the owner, because the two are
// written separately.
QString OwnerName() {
    return QStringLiteral("ООО «Веста»");
}

// The database has to hold the ledger's tables already, but no demo data. The connection is local,
// so it is gone when the function returns or throws.
void Fill(const QString& database, const QDate& today) {
    LedgerConnection connection(database);
    DemoWriter(connection, today).Write();
}

// The database is created outside the try block, so if that step fails, no file is removed. If
// filling fails, the half-written file is deleted and the original exception goes on to the
// caller. By then Fill has ended and its connection with it, so the file is no longer held open by
// it.
void Create(const QString& path, const QDate& today) {
    LedgerSchema::CreateDatabase(path);
    try {
        Fill(path, today);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

}  // namespace DemoLedger
