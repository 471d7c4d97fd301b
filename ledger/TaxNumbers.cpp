#include "ledger/TaxNumbers.h"

#include "platform/core/Exceptions.h"

namespace TaxNumbers {

namespace {

int checkDigit(const QString& digits, std::initializer_list<int> weights) {
    int sum = 0;
    int i = 0;
    for (int w : weights) {
        sum += w * digits[i++].digitValue();
    }
    return sum % 11 % 10;
}

bool allDigits(const QString& text) {
    for (QChar c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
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

}  // namespace TaxNumbers
