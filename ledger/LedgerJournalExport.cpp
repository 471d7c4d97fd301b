/*
 * Turns a ledger database into a plain-text journal for ledger-cli. Export reads within one
 * snapshot transaction: first the account number formats, then the accounts with their opening
 * balances, then the entries of the chosen period, writing them through a buffered writer to
 * whatever device it is given. Sums are 64-bit integers between the database text and the printed
 * text, so no floating point rounding enters. ExportToFile wraps this for a named file: it checks
 * the target, exports into a save file and puts that in place only after Export has returned.
 * Failures raise exceptions with Russian messages.
 */
#include "ledger/LedgerJournalExport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVariant>

#include "ledger/LedgerConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileErrors.h"

namespace LedgerJournalExport {

namespace {

// Account numbers from this value up are off-balance: they use the second number format and print
// without the base, so 100000001 is account 1 before formatting.
constexpr int OffBalanceBase = 100000000;

// Zeros are added only up to `size`, and a longer number is never cut: 7 with size 3 gives "007",
// 1234 stays "1234".
QString padded(qint64 value, int size, bool leadZero) {
    QString text = QString::number(value);
    if (leadZero && text.size() < size) {
        text = QString(size - text.size(), QChar('0')) + text;
    }
    return text;
}

// ledger-cli splits account levels at ":", ends an account name at two blanks or a tab and
// reads brackets at its edges as a virtual posting: names are made safe for all of that.
QString safeName(QString name, bool dropBrackets) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    name.replace(':', '.').replace(';', ',');
    if (dropBrackets) {
        name.remove('(').remove(')').remove('[').remove(']');
    }
    // Blanks are collapsed last, because removing brackets can leave two of them side by side,
    // which would end the account name early.
    return name.replace(blanks, QStringLiteral(" ")).trimmed();
}

// Reads five adjacent columns starting at `first`: delimiter, account size, subaccount size and
// the two leading-zero flags. A NULL in the first three keeps the default of AccountFormat; a flag
// is on only when its text is exactly "1", so NULL means off.
AccountFormat readFormat(const LedgerQuery& q, int first) {
    AccountFormat f;
    if (!q.Value(first).isNull()) {
        f.delimiter = q.Value(first).toString();
    }
    if (!q.Value(first + 1).isNull()) {
        f.accSize = q.Value(first + 1).toInt();
    }
    if (!q.Value(first + 2).isNull()) {
        f.subSize = q.Value(first + 2).toInt();
    }
    f.accLeadZero = q.Value(first + 3).toString() == u"1";
    f.subLeadZero = q.Value(first + 4).toString() == u"1";
    return f;
}

// Writes through a large buffer: a million entries go out without a write per line.
class Writer {
public:
    explicit Writer(QIODevice& out) : out_(out) { buffer_.reserve(1 << 20); }
    // The destructor does not flush: a write error has to be raised as an exception, so the owner
    // must call Flush when the text is complete. What is still buffered when an exception passes
    // is dropped.
    ~Writer() = default;
    Writer& operator<<(const QByteArray& text) {
        buffer_ += text;
        // The check comes after the append, so a single long text may take the buffer past the
        // limit; it is then written whole.
        if (buffer_.size() > (1 << 20) - 4096) {
            Flush();
        }
        return *this;
    }
    void Flush() {
        if (!buffer_.isEmpty() && out_.write(buffer_) != buffer_.size()) {
            // Only a file device can name itself and its error; for another device the message
            // carries the general reason alone.
            const auto* file = qobject_cast<const QFileDevice*>(&out_);
            // A short write that names no reason is a full disk or a size limit.
            const bool known = file != nullptr && file->error() != QFileDevice::NoError &&
                               file->error() != QFileDevice::UnspecifiedError;
            const QString reason =
                known ? FileErrorText(*file)
                      : QStringLiteral("ошибка записи (возможно, на диске нет места)");
            throw Exception(file != nullptr
                                ? QStringLiteral("Не удается записать файл %1: %2")
                                      .arg(file->fileName(), reason)
                                : QStringLiteral("Не удается записать журнал: %1").arg(reason));
        }
        buffer_.clear();
    }

private:
    QIODevice& out_;
    QByteArray buffer_;
};

// Money travels as whole ten-thousandths of a rouble, the four decimals the ledger keeps.
QByteArray money(qint64 units) {
    QByteArray text = units < 0 ? QByteArray("-") : QByteArray();
    // Negating as unsigned keeps the most negative qint64 defined, which a signed negation would
    // overflow. For example, -12050 becomes 12050 here and prints as "-1.2050 RUB".
    const quint64 a = units < 0 ? 0 - quint64(units) : quint64(units);
    text += QByteArray::number(a / 10000);
    text += '.';
    text += QByteArray::number(a % 10000).rightJustified(4, '0');
    text += " RUB";
    return text;
}

// The ledger's NUMERIC(18,4) read as its exact decimal text (CAST(... AS VARCHAR)); null is 0.
qint64 units(const QVariant& value) {
    static const QRegularExpression decimal(
        QStringLiteral("^(-?)([0-9]{1,15})(?:\\.([0-9]{0,4}))?$"));
    if (value.isNull()) {
        return 0;
    }
    const QString text = value.toString().trimmed();
    const QRegularExpressionMatch m = decimal.match(text);
    if (!m.hasMatch()) {
        throw Exception(
            QStringLiteral("Сумма «%1» из базы данных не читается как число").arg(text));
    }
    // The fraction is filled with zeros on the right, so "1.5" gives 1 * 10000 + 5000 = 15000. The
    // sign is captured apart because the whole part of "-0.5" is 0 and would lose it.
    const qint64 result =
        m.captured(2).toLongLong() * 10000 + m.captured(3).leftJustified(4, '0').toLongLong();
    return m.captured(1).isEmpty() ? result : -result;
}

// Balances are summed through this so that an overflow stops the export instead of wrapping into a
// plausible wrong figure.
qint64 add(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw Exception(QStringLiteral("Сумма остатков слишком велика для выгрузки"));
    }
    return sum;
}

// The returned query stands before its first row and runs in the connection's open transaction. It
// must not outlive `c`.
LedgerQuery run(LedgerConnection& c, const QString& sql, const QVariantList& params = {}) {
    LedgerQuery q = c.Prepare(sql);
    q.Exec(params);
    return q;
}

QByteArray dateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy/MM/dd")).toLatin1();
}

}  // namespace

// Splits the number by the subaccount size. With subSize 2, both sizes padded to 2 and delimiter
// ".", 6201 gives 62 and 1, hence "62.01"; 6200 has no subaccount and prints as "62".
QString AccountText(int number, const AccountFormat& balance, const AccountFormat& offBalance) {
    const bool off = number >= OffBalanceBase;
    const AccountFormat& f = off ? offBalance : balance;
    const qint64 m = off ? number - OffBalanceBase : number;
    qint64 divisor = 1;
    for (int i = 0; i < f.subSize; ++i) {
        divisor *= 10;
    }
    const qint64 account = m / divisor;
    // Taking the remainder of `number` instead of `m` gives the same result while the divisor is
    // at most 100000000, since it then divides the off-balance base.
    const qint64 sub = number % divisor;
    QString text = padded(account, f.accSize, f.accLeadZero);
    if (sub != 0) {
        text += f.delimiter + padded(sub, f.subSize, f.subLeadZero);
    }
    return text;
}

// The steps depend on each other: number formats are needed for account names, names for paths,
// and the first day for the opening balances, which go out before the entries.
Result Export(const QString& database, QIODevice& out, const Options& options) {
    LedgerConnection c(database, options.user, options.password);
    RequireLedger(c, database);
    // The opening balances and the entries of one state of the ledger.
    c.Begin(fb::TransactionOptions::ReadSnapshot());
    AccountFormat balance, offBalance;
    {
        LedgerQuery q = run(c, QStringLiteral("SELECT ACCDELIM, ACCSIZE, SUBACCSIZE, ACCLEADZERO, "
                                              "SUBACCLEADZERO, OUTACCDELIM, OUTACCSIZE, "
                                              "OUTSUBACCSIZE, OUTACCLEADZERO, OUTSUBACCLEADZERO "
                                              "FROM CONFIG ORDER BY CONFID"));
        // Only the row with the lowest CONFID counts; without a row both formats keep their
        // defaults. Columns 0 to 4 describe balance accounts, 5 to 9 off-balance ones.
        if (q.Next()) {
            balance = readFormat(q, 0);
            offBalance = readFormat(q, 5);
        }
    }

    // Account paths, and the opening balance of every account (debit positive).
    struct Account {
        QByteArray path;
        bool off = false;
        // In ten-thousandths of a rouble; a credit balance is negative.
        qint64 opening = 0;
    };
    QHash<int, Account> accounts;
    {
        QHash<int, QString> names;
        QHash<int, int> parents;
        QList<int> order;
        LedgerQuery q = run(c, QStringLiteral("SELECT ACCOUNT, ONLYACC, NAME, "
                                              "CAST(INITDBBALANCE AS VARCHAR(32)), "
                                              "CAST(INITCRBALANCE AS VARCHAR(32)) "
                                              "FROM ACCOUNT ORDER BY ACCOUNT"));
        while (q.Next()) {
            const int number = q.Value(0).toInt();
            const bool off = number >= OffBalanceBase;
            // Brackets are dropped from off-balance names because their whole path is later put in
            // parentheses.
            names.insert(number, AccountText(number, balance, offBalance) + ' ' +
                                     safeName(q.Value(2).toString(), off));
            parents.insert(number, q.Value(1).toInt());
            Account a;
            a.off = off;
            a.opening = add(units(q.Value(3)), -units(q.Value(4)));
            accounts.insert(number, a);
            order.append(number);
        }
        // A second pass, since a parent may have a higher number than its child and all names must
        // be known first. Just one parent level is added; an account that is its own parent, or
        // whose parent is not in the table, sits directly under the root.
        for (int number : order) {
            Account& a = accounts[number];
            const int parent = parents.value(number);
            QString path = a.off ? QStringLiteral("Забалансовые:") : QStringLiteral("Баланс:");
            if (parent != number && names.contains(parent)) {
                path += names.value(parent) + ':';
            }
            path += names.value(number);
            a.path = path.toUtf8();
        }
    }

    // Without a start date the export begins at the earliest entry and the stored initial balances
    // stand as they are. With no entries either, the end date or today serves to date the opening
    // balances.
    QDate first = options.from;
    if (!first.isValid()) {
        LedgerQuery q = run(c, QStringLiteral("SELECT MIN(TRDATE) FROM TRANSACT"));
        if (q.Next() && !q.Value(0).isNull()) {
            first = q.Value(0).toDate();
        } else {
            first = options.to.isValid() ? options.to : QDate::currentDate();
        }
    } else {
        // Entries before the first exported day belong to the opening balances.
        for (const auto& [column, sign] : QList<QPair<QString, int>>{
                 {QStringLiteral("DEBET"), 1}, {QStringLiteral("CREDIT"), -1}}) {
            LedgerQuery q = run(c,
                                QStringLiteral("SELECT %1, CAST(SUM(AMOUNT) AS VARCHAR(32)) FROM "
                                               "TRANSACT WHERE TRDATE < ? AND %1 IS NOT NULL "
                                               "GROUP BY %1")
                                    .arg(column),
                                {first});
            while (q.Next()) {
                auto it = accounts.find(q.Value(0).toInt());
                if (it != accounts.end()) {
                    it->opening = add(it->opening, sign * units(q.Value(1)));
                }
            }
        }
    }

    Writer w(out);
    {
        // A QHash has no defined order; sorting makes the opening postings come out by account
        // number on every run.
        QList<int> numbers = accounts.keys();
        std::sort(numbers.begin(), numbers.end());
        QByteArray lines;
        qint64 sum = 0;
        for (int number : numbers) {
            const Account& a = accounts[number];
            if (a.opening == 0) {
                continue;
            }
            if (a.off) {
                // In ledger-cli a posting in parentheses is virtual and need not balance, so
                // off-balance accounts stay out of `sum`.
                lines += "    (" + a.path + ")  " + money(a.opening) + '\n';
            } else {
                lines += "    " + a.path + "  " + money(a.opening) + '\n';
                sum = add(sum, a.opening);
            }
        }
        if (sum != 0) {
            // Initial balances that do not agree still make a journal ledger-cli accepts.
            lines += QByteArray("    Баланс:Расхождение начальных остатков  ") + money(-sum) + '\n';
        }
        if (!lines.isEmpty()) {
            // Dated the day before the first exported day, so the balances precede every entry.
            // Nothing is written when all balances are zero.
            w << dateText(first.addDays(-1)) << QByteArray(" Начальные остатки\n") << lines << "\n";
        }
    }

    QHash<int, QByteArray> typeNames;
    {
        LedgerQuery q = run(c, QStringLiteral("SELECT DOCTID, NAME FROM DOCTYPE"));
        while (q.Next()) {
            typeNames.insert(q.Value(0).toInt(), safeName(q.Value(1).toString(), false).toUtf8());
        }
    }

    Result result;
    // Each TRANSACT row becomes one journal entry, in date order and by TRID within a day. The
    // placeholders must keep the order of `params`: start date, then the optional end date.
    QString sql = QStringLiteral(
        "SELECT T.TRDATE, T.DEBET, T.CREDIT, CAST(T.AMOUNT AS VARCHAR(32)), D.TYPE, D.NUMBER "
        "FROM TRANSACT T "
        "JOIN DOCUMENT D ON D.DOCID = T.DOCUMENT WHERE T.TRDATE >= ?");
    if (options.to.isValid()) {
        sql += QStringLiteral(" AND T.TRDATE <= ?");
    }
    sql += QStringLiteral(" ORDER BY T.TRDATE, T.TRID");
    QVariantList params{first};
    if (options.to.isValid()) {
        params.append(options.to);
    }
    LedgerQuery q = run(c, sql, params);
    QDate lastDate;
    QByteArray lastDateText;
    while (q.Next()) {
        const QDate date = q.Value(0).toDate();
        // The date text is rebuilt only when the day changes, which the sort order makes rare in a
        // long export.
        if (date != lastDate) {
            lastDate = date;
            lastDateText = dateText(date);
        }
        const qint64 amount = units(q.Value(3));
        const QByteArray description = typeNames.value(q.Value(4).toInt()) + " № " +
                                       safeName(q.Value(5).toString(), false).toUtf8();
        w << lastDateText << " " << description << "\n";
        const QVariant debet = q.Value(1);
        const QVariant credit = q.Value(2);
        // The debit posting carries the amount and the credit posting its negative, so a two-sided
        // entry sums to zero. A NULL side is left out.
        if (!debet.isNull()) {
            const Account a = accounts.value(debet.toInt());
            w << (a.off ? "    (" + a.path + ")  " : "    " + a.path + "  ") << money(amount)
              << "\n";
        }
        if (!credit.isNull()) {
            const Account a = accounts.value(credit.toInt());
            w << (a.off ? "    (" + a.path + ")  " : "    " + a.path + "  ") << money(-amount)
              << "\n";
        }
        w << "\n";
        // Counts TRANSACT rows only, not the opening balances entry.
        ++result.entries;
    }
    q.Finish();
    // Writes the tail still held in the buffer; it must happen before the caller commits the file,
    // or the journal would end short.
    w.Flush();
    c.Commit();
    return result;
}

namespace {

// A Firebird database begins with its header page: page type 1, then at offset 16 the page size
// and the on-disk structure version, whose high bit marks Firebird's own.
bool looksLikeDatabase(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Twenty bytes reach just past the last field read, the two-byte version at offset 18.
    const QByteArray head = f.read(20);
    if (head.size() < 20 || head[0] != 1) {
        return false;
    }
    // Low byte first: bytes 0x00 0x10 make 4096.
    const auto word = [&](int at) {
        return quint16(quint8(head[at]) | (quint8(head[at + 1]) << 8));
    };
    const quint16 pageSize = word(16);
    // A page size must be a power of two, which has no bits in common with itself minus one: 4096
    // & 4095 is 0.
    return (word(18) & 0x8000) != 0 && pageSize >= 1024 && (pageSize & (pageSize - 1)) == 0;
}

// An export never replaces a database, and replaces another file only when asked to.
void checkTarget(const QString& database, const QString& fileName, bool overwrite) {
    const QFileInfo target(fileName);
    const QFileInfo ledger(database);
    // Canonical paths resolve links and "..", so another spelling of the same file is recognised.
    // They are empty for a missing file, hence both existence checks first.
    if (ledger.exists() && target.exists() &&
        target.canonicalFilePath() == ledger.canonicalFilePath()) {
        throw Exception(QStringLiteral("Файл %1 — сама выгружаемая база данных: журнал в него не "
                                       "выгружается. Укажите другое имя файла журнала.")
                            .arg(fileName));
    }
    // A folder is refused when the file is opened.
    if (!target.exists() || target.isDir()) {
        return;
    }
    // Tested before `overwrite`, so asking for replacement does not allow replacing a file with a
    // database header.
    if (looksLikeDatabase(fileName)) {
        throw Exception(QStringLiteral("Файл %1 — база данных Firebird: журнал в него не "
                                       "выгружается. Укажите другое имя файла журнала.")
                            .arg(fileName));
    }
    if (!overwrite) {
        throw Exception(QStringLiteral("Файл %1 уже существует: журнал не выгружен. Укажите "
                                       "другое имя или --force, чтобы заменить файл.")
                            .arg(fileName));
    }
}

}  // namespace

// The target is checked before anything is created, and the result is returned only once the file
// is in place.
Result ExportToFile(const QString& database, const QString& fileName, const Options& options) {
    checkTarget(database, fileName, options.overwrite);
    // Written beside the target and renamed over it only once complete.
    QSaveFile file(fileName);
    // The journal holds every figure of the ledger: for its owner only.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        throw Exception(
            QStringLiteral("Не удается создать файл %1: %2").arg(fileName, FileErrorText(file)));
    }
    // If this raises, the QSaveFile is destroyed uncommitted, which discards the partial text and
    // leaves an existing target as it was.
    const Result result = Export(database, file, options);
    if (!CommitSaveFile(file)) {
        throw Exception(
            QStringLiteral("Не удается записать файл %1: %2").arg(fileName, FileErrorText(file)));
    }
    return result;
}

}  // namespace LedgerJournalExport
