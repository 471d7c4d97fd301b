#pragma once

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
