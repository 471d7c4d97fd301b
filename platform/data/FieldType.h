#pragma once

#include <QVariant>

// The kinds of data-set fields.
enum class TFieldType {
    ftUnknown,
    ftString,    // text with a size in characters
    ftInteger,   // 32-bit integer
    ftSmallint,  // 16-bit integer
    ftFloat,     // a number with a fraction: a double, or exact (money, NUMERIC/DECIMAL)
    ftDateTime,  // a date (whole days) or a date with time
    ftMemo,      // long text
};

// An integer value of any width (not a double, not an exact number).
inline bool IsIntegerValue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}
