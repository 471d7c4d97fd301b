#pragma once

#include <QString>

// Russian taxpayer numbers (ИНН): 10 digits for organisations, 12 for persons, the last digit(s)
// being check digits of weighted sums modulo 11. Bank account numbers: 20 digits whose 9th digit
// is the control key of the Bank of Russia over three digits of the bank's BIK and the account.
namespace TaxNumbers {

// True when the text is a 10- or 12-digit INN whose check digits are right.
bool InnIsValid(const QString& inn);
// Completes the first 9 digits of an organisation's INN with its check digit; the text must be
// exactly 9 digits.
QString CompleteInn10(const QString& first9);

enum class BankAccountKind {
    // An account opened in the bank (a settlement account): the key covers BIK digits 7-9.
    Settlement,
    // The bank's correspondent account at the Bank of Russia: the key covers "0" and BIK
    // digits 5-6.
    Correspondent,
};

// True when `account` is 20 digits whose control key agrees with the 9-digit `bik`. Treasury
// accounts (numbers starting "03", opened in the Federal Treasury) carry no control key and pass
// as settlement accounts whenever they are 20 digits.
bool BankAccountIsValid(const QString& bik, const QString& account,
                        BankAccountKind kind = BankAccountKind::Settlement);
// `account` with its 9th digit replaced by the right control key for `bik`; both must be all
// digits, 9 and 20 of them.
QString WithBankAccountKey(const QString& bik, const QString& account, BankAccountKind kind);

}  // namespace TaxNumbers
