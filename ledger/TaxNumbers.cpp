/*
 * Computes and compares the check digits of taxpayer and bank account numbers, working on the text
 * alone. The public functions test length and digits first, because the helpers read digits at
 * fixed positions without checking them.
 */
#include "ledger/TaxNumbers.h"

#include "platform/core/Exceptions.h"

namespace TaxNumbers {

namespace {

// Reads only as many digits as there are weights, so a full number can be passed with its check
// digits. For 123456789 and the ten-digit weights the sum is 279, 279 % 11 is 4, and so is the
// digit; a remainder of 10 becomes 0.
int checkDigit(const QString& digits, std::initializer_list<int> weights) {
    int sum = 0;
    int i = 0;
    for (int w : weights) {
        sum += w * digits[i++].digitValue();
    }
    return sum % 11 % 10;
}

// An empty text passes, so callers must check the length too.
bool allDigits(const QString& text) {
    for (QChar c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The key digit (index 8 of the account) that makes the weighted sum of the 23 digits
// "prefix + account" end in 0, the weights being 7, 1, 3 repeated.
int bankKey(const QString& prefix, const QString& account) {
    static const int weights[3] = {7, 1, 3};
    // The key's place is filled with 0, so the digit now there has no influence. If the sum ends
    // in 4, the key is 6 * 7 % 10 = 2, which adds 2 * 3 = 6 and makes it end in 0.
    const QString digits = prefix + account.left(8) + '0' + account.mid(9);
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        sum += digits[i].digitValue() * weights[i % 3];
    }
    // The key stands at index 11 of the 23 digits, weight 3; 3 * 7 = 21, so 7 inverts it.
    return (10 - sum % 10) * 7 % 10;
}

QString bankPrefix(const QString& bik, BankAccountKind kind) {
    // For BIK 012345678 this gives "045" for a correspondent account and "678" for a settlement
    // one.
    return kind == BankAccountKind::Correspondent ? '0' + bik.mid(4, 2) : bik.mid(6, 3);
}

bool bankNumbersWellFormed(const QString& bik, const QString& account) {
    return bik.size() == 9 && allDigits(bik) && account.size() == 20 && allDigits(account);
}

}  // namespace

bool InnIsValid(const QString& inn) {
    if (!allDigits(inn)) {
        return false;
    }
    if (inn.size() == 10) {
        return checkDigit(inn, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[9].digitValue();
    }
    if (inn.size() == 12) {
        // The second check digit also covers the first, hence eleven weights against ten.
        return checkDigit(inn, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[10].digitValue() &&
               checkDigit(inn, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == inn[11].digitValue();
    }
    return false;
}

QString CompleteInn10(const QString& first9) {
    if (first9.size() != 9 || !allDigits(first9)) {
        throw ERangeError(QStringLiteral("Начало ИНН «%1» должно состоять из 9 цифр").arg(first9));
    }
    return first9 + QString::number(checkDigit(first9, {2, 4, 10, 3, 5, 9, 4, 6, 8}));
}

bool BankAccountIsValid(const QString& bik, const QString& account, BankAccountKind kind) {
    if (!bankNumbersWellFormed(bik, account)) {
        return false;
    }
    if (kind == BankAccountKind::Settlement && account.startsWith(QLatin1String("03"))) {
        return true;
    }
    return account[8].digitValue() == bankKey(bankPrefix(bik, kind), account);
}

QString WithBankAccountKey(const QString& bik, const QString& account, BankAccountKind kind) {
    if (!bankNumbersWellFormed(bik, account)) {
        throw ERangeError(QStringLiteral("БИК «%1» должен состоять из 9 цифр, номер счета «%2» — "
                                         "из 20 цифр")
                              .arg(bik, account));
    }
    QString number = account;
    number[8] = QChar('0' + bankKey(bankPrefix(bik, kind), account));
    return number;
}

}  // namespace TaxNumbers
