#pragma once

#include <QString>

// Russian taxpayer numbers (ИНН): 10 digits for organisations, 12 for persons, the last digit(s)
// being check digits of weighted sums modulo 11.
namespace TaxNumbers {

// True when the text is a 10- or 12-digit INN whose check digits are right.
bool InnIsValid(const QString& inn);
// Completes the first 9 digits of an organisation's INN with its check digit; the text must be
// exactly 9 digits.
QString CompleteInn10(const QString& first9);

}  // namespace TaxNumbers
