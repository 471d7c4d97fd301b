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

// The one failure of running SQL: an error the database server reported (a stack of entries, the
// first the most general) or a statement that could not run at all (no entries). Its message is
// what the user reads; the server's text and codes stay for callers that decide by them.
class EDBEngineError : public EDatabaseError {
public:
    // The server's error as it came: the message is the entries' texts, one a line.
    explicit EDBEngineError(QList<TDBError> errors);
    // A failure told in a Russian message, with the server's text and codes of its cause when
    // there was one (none when it was not the server's).
    explicit EDBEngineError(QString message, QString serverText = {}, qint64 code = 0,
                            int sqlCode = 0);
    const char* className() const override { return "EDBEngineError"; }
    const QList<TDBError>& Errors() const { return errors_; }
    int ErrorCount() const { return int(errors_.size()); }

    // The user's text of the failure itself, without what failed around it.
    const QString& reason() const { return reason_; }
    // The server's messages joined by " - " (the text the message file matches), empty when the
    // failure was not the server's.
    const QString& serverText() const { return serverText_; }
    // Firebird's error code of the first message (fb::ServerCode), 0 when the failure was not
    // the server's.
    qint64 code() const { return code_; }
    // The SQL code of the whole error (-913, -530 ...), 0 when none.
    int sqlCode() const { return sqlCode_; }

    // The same failure told in another message (what did not happen, and why).
    EDBEngineError WithMessage(const QString& message) const;
    // The same failure as "<what>: <reason>" (`reason` alone when `what` is empty), `reason`
    // becoming its reason: the server's entries, text and codes are kept.
    EDBEngineError WithReason(const QString& what, const QString& reason) const;

private:
    QList<TDBError> errors_;
    QString reason_;
    QString serverText_;
    qint64 code_ = 0;
    int sqlCode_ = 0;
};
