#pragma once

#include <QChar>
#include <QString>
#include <QVariant>
#include <functional>

// How the account numbers of one class (balance or off-balance) are shown: the number packs
// an account part and a sub-account part, N = account part * Divisor + sub-account part
// (plus 100000000 for an off-balance account).
struct AccountFormat {
    int AccSize = 0;
    int SubSize = 0;
    bool AccLeadZero = false;
    bool SubLeadZero = false;
    QChar Delimiter;
    int Divisor = 1;

    bool operator==(const AccountFormat&) const = default;
};

// The first off-balance account number.
constexpr int kOffBalanceBase = 100000000;

// Set when the ledger is opened; all zero until then.
extern AccountFormat BalanceFormat;
extern AccountFormat OffBalanceFormat;
// The one of the two with more digits in all (the off-balance one on a tie).
extern AccountFormat WideFormat;

// 10 to the power of the sub-account size; 1 for a size of 0 or less.
int DivisorFor(int subSize);

// Fills both formats from the configuration row; `column` reads a column of it by name.
// An empty delimiter raises ERangeError "Ошибка выхода за границы (Range check)" (the
// balance format's values read before it stay); an empty or non-numeric size raises
// EConvertError.
void ReadAccountFormats(const std::function<QVariant(const QString&)>& column);
// Takes WideFormat from the two formats.
void ChooseWideFormat();

bool IsOffBalance(int account);
const AccountFormat& FormatOf(int account);
QString AccountPartText(int account);
QString SubAccountPartText(int account);
bool IsSubAccount(int account);
// The display text of an account number: the account part, then the delimiter and the
// sub-account part when that is not zero.
QString AccountText(int account);
// The display text of a field value: empty for an empty (null) value.
QString AccountText(const QVariant& value);
// The accounts list's kind code, its division's type and its balance side ("BA", "OP", "B_"),
// in words: "Балансовый, активный". A code of other letters is returned as it is.
QString AccountKindText(const QString& code);
