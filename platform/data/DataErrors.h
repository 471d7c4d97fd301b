#pragma once

#include <QList>
#include <QString>

#include "platform/core/Exceptions.h"

// Failures of the data layer itself: unknown fields, bad filter texts, refused operations
// on a data set. Errors reported by the database server have their own class.
VESK_DECLARE_EXCEPTION(EDatabaseError, Exception)

// One entry of a server error: what the engine reported, in the original's terms.
struct TDBError {
    QString Message;
    int ErrorCode = 0;    // engine code: Category * 256 + SubCode (fb::EngineCode), 0 when unknown
    int Category = 0;     // ErrorCode / 256
    int SubCode = 0;      // ErrorCode % 256
    int NativeError = 0;  // the server's code: Firebird's error code (335544466 ...)
    int SqlCode = 0;      // the SQL code of the whole error (-530, -803, ...)
};

// An error the database server reported: a stack of entries, the first the most general.
class EDBEngineError : public EDatabaseError {
public:
    explicit EDBEngineError(QList<TDBError> errors);
    const char* className() const override { return "EDBEngineError"; }
    const QList<TDBError>& Errors() const { return errors_; }
    int ErrorCount() const { return int(errors_.size()); }

private:
    QList<TDBError> errors_;
};
