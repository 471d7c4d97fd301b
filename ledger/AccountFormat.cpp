/*
 * Splits packed account numbers into their parts and turns them into display text.
 * ReadAccountFormats fills the two formats from one configuration row, and ChooseWideFormat then
 * copies one of them, so it has to run after the reading. FormatOf picks the format by comparing
 * the number with kOffBalanceBase, and the part functions divide by that format's Divisor or take
 * the remainder. Before the reading the sizes are 0 and Divisor is 1, so a balance number shows
 * whole, without a sub-account part.
 */
#include "ledger/AccountFormat.h"

#include "platform/core/Exceptions.h"

AccountFormat BalanceFormat;
AccountFormat OffBalanceFormat;
AccountFormat WideFormat;

namespace {

int sizeValue(const QVariant& value, const QString& column) {
    bool ok = false;
    // Spaces around the number are accepted; empty text leaves ok false and so raises the error.
    const int size = value.toString().trimmed().toInt(&ok);
    if (!ok) {
        throw EConvertError(
            QStringLiteral("'%1' не является целым числом (%2)").arg(value.toString(), column));
    }
    return size;
}

void readFormat(AccountFormat& format, const std::function<QVariant(const QString&)>& column,
                const QString& prefix) {
    // Checked before the first assignment, so a row without a delimiter leaves this format as it
    // was.
    const QString delimiter = column(prefix + "ACCDELIM").toString();
    if (delimiter.isEmpty()) {
        throw ERangeError("Ошибка выхода за границы (Range check)");
    }
    format.Delimiter = delimiter.at(0);
    format.AccSize = sizeValue(column(prefix + "ACCSIZE"), prefix + "ACCSIZE");
    format.SubSize = sizeValue(column(prefix + "SUBACCSIZE"), prefix + "SUBACCSIZE");
    format.AccLeadZero = column(prefix + "ACCLEADZERO").toString() == "1";
    format.SubLeadZero = column(prefix + "SUBACCLEADZERO").toString() == "1";
    // Derived from the size just read, so the two have to change together: a SubSize of 2 gives
    // 100.
    format.Divisor = DivisorFor(format.SubSize);
}

// A part formatted with a mask of `size` placeholders: zeros pad a positive value when the
// lead-zero flag is set, zero shows "0", a negative value shows "-" and its magnitude.
QString partText(qint64 value, int size, bool leadZero) {
    if (size <= 0) {
        return QString::number(value);
    }
    if (value == 0) {
        return QStringLiteral("0");
    }
    const QString digits = QString::number(value < 0 ? -value : value);
    // With size 3, 7 becomes "007", while 1234 stays "1234": rightJustified pads but does not cut
    // by default.
    const QString shown = leadZero ? digits.rightJustified(size, '0') : digits;
    return value < 0 ? "-" + shown : shown;
}

}  // namespace

int DivisorFor(int subSize) {
    // A 32-bit account number holds at most nine digits of sub-account.
    if (subSize > 9) {
        throw ERangeError("Ошибка выхода за границы (Range check)");
    }
    int divisor = 1;
    for (int i = 0; i < subSize; ++i) {
        divisor *= 10;
    }
    return divisor;
}

void ReadAccountFormats(const std::function<QVariant(const QString&)>& column) {
    readFormat(BalanceFormat, column, QString());
    readFormat(OffBalanceFormat, column, QStringLiteral("OUT"));
}

void ChooseWideFormat() {
    WideFormat = BalanceFormat.AccSize + BalanceFormat.SubSize >
                         OffBalanceFormat.AccSize + OffBalanceFormat.SubSize
                     ? BalanceFormat
                     : OffBalanceFormat;
}

bool IsOffBalance(int account) {
    return account >= kOffBalanceBase;
}

const AccountFormat& FormatOf(int account) {
    return IsOffBalance(account) ? OffBalanceFormat : BalanceFormat;
}

QString AccountPartText(int account) {
    const AccountFormat& format = FormatOf(account);
    // With a sub-account size of 2, 100001203 loses the base to give 1203, and 1203 / 100 is
    // account part 12.
    const qint64 packed = IsOffBalance(account) ? qint64(account) - kOffBalanceBase : account;
    return partText(packed / format.Divisor, format.AccSize, format.AccLeadZero);
}

QString SubAccountPartText(int account) {
    const AccountFormat& format = FormatOf(account);
    // In the same example 100001203 % 100 is 3; the base need not come off first, as 100 divides
    // it.
    return partText(account % format.Divisor, format.SubSize, format.SubLeadZero);
}

bool IsSubAccount(int account) {
    if (IsOffBalance(account)) {
        return (account % kOffBalanceBase) % OffBalanceFormat.Divisor != 0;
    }
    return account % BalanceFormat.Divisor != 0;
}

QString AccountText(int account) {
    const AccountFormat& format = FormatOf(account);
    QString text = AccountPartText(account);
    // With "." as delimiter and sub-account zeros on, 100001203 reads "12.03" and 100001200 just
    // "12".
    if (account % format.Divisor != 0) {
        text += format.Delimiter;
        text += SubAccountPartText(account);
    }
    return text;
}

QString AccountText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    return AccountText(value.toInt());
}

QString AccountKindText(const QString& code) {
    if (code.size() != 2) {
        return code;
    }
    const QString kind = code[0] == u'B'   ? QStringLiteral("Балансовый")
                         : code[0] == u'O' ? QStringLiteral("Забалансовый")
                                           : QString();
    const QString side = code[1] == u'A'   ? QStringLiteral("активный")
                         : code[1] == u'P' ? QStringLiteral("пассивный")
                         : code[1] == u'_' ? QStringLiteral("активно-пассивный")
                                           : QString();
    // Both letters have to be known: "BX" comes back as "BX", not half in words.
    return kind.isEmpty() || side.isEmpty() ? code : kind + ", " + side;
}
