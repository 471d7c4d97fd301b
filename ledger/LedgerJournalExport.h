#pragma once

#include <QDate>
#include <QIODevice>
#include <QString>

// Writes a ledger as a plain-text journal that ledger-cli (and hledger) read, so that other
// tools can be measured on the same data:
//
//   2026/03/05 Платежное поручение № 12
//       Баланс:60 Расчеты с поставщиками:60.01 Расчеты с поставщиками  1500.5000 RUB
//       Баланс:51 Расчетные счета:51.01 Расчетный счет  -1500.5000 RUB
//
// Amounts keep the ledger's four decimals. A debit is a positive amount, a credit a negative one.
// Off-balance entries have one side: they become a virtual posting "(Забалансовые:01 Арендованные
// основные средства)", which ledger-cli does not require to balance. The opening balances (the
// initial balances, plus the entries before `from` when it is given) form the first entry, dated
// the day before the first exported day. Rows are streamed, so the size of the ledger does not
// matter.
namespace LedgerJournalExport {

struct Options {
    QDate from;  // invalid: from the first transaction
    QDate to;    // invalid: up to the last transaction
    QString user = QStringLiteral("SYSDBA");
    QString password;        // for a server
    bool overwrite = false;  // ExportToFile may replace an existing file (never a database)
};

struct Result {
    qint64 entries = 0;  // transactions written (the opening entry not counted)
};

Result Export(const QString& database, QIODevice& out, const Options& options = {});
// Writes a new file, readable by its owner only, in place only when the export succeeds. An
// existing file is refused unless `overwrite`; the ledger's own file, a folder and any Firebird
// database are always refused (Exception with a Russian message, nothing touched).
Result ExportToFile(const QString& database, const QString& fileName, const Options& options = {});

// The text an account number shows with the ledger's CONFIG (leading zeros, delimiter).
struct AccountFormat {
    QString delimiter = QStringLiteral(".");
    int accSize = 2;
    int subSize = 2;
    bool accLeadZero = true;
    bool subLeadZero = true;
};
QString AccountText(int number, const AccountFormat& balance, const AccountFormat& offBalance);

}  // namespace LedgerJournalExport
