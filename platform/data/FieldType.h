#pragma once

// The kinds of data-set fields.
enum class TFieldType {
    ftUnknown,
    ftString,    // text with a size in characters
    ftInteger,   // 32-bit integer
    ftSmallint,  // 16-bit integer
    ftFloat,     // double precision; money is a float shown as currency
    ftDateTime,  // a date (whole days) or a date with time
    ftMemo,      // long text
};
