#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Failures are exceptions carrying a Russian message. The error handler matches report
// formatters by exact class name, so every class reports its own name.
class Exception : public std::exception {
public:
    explicit Exception(QString message = {}) : message_(std::move(message)) {}

    const QString& message() const { return message_; }
    void setMessage(const QString& message) { message_ = message; }
    virtual const char* className() const { return "Exception"; }
    const char* what() const noexcept override;

private:
    QString message_;
    mutable QByteArray utf8_;
};

#define VESK_DECLARE_EXCEPTION(Name, Base)                       \
    class Name : public Base {                                   \
    public:                                                      \
        using Base::Base;                                        \
        const char* className() const override { return #Name; } \
    };

// The silent abort: refuses an operation without a report.
VESK_DECLARE_EXCEPTION(EAbort, Exception)
// A value outside the range an operation accepts.
VESK_DECLARE_EXCEPTION(ERangeError, Exception)
// A text that cannot be converted (numbers, dates).
VESK_DECLARE_EXCEPTION(EConvertError, Exception)
// What the user typed into a box cannot be read (a date that does not exist): the user's slip,
// reported in the box's own words and not logged as a fault of the program.
VESK_DECLARE_EXCEPTION(EInputError, EConvertError)
// A named picture or resource that no module holds.
VESK_DECLARE_EXCEPTION(EResNotFound, Exception)
// A settings store operation that failed (unreadable file, malformed import).
VESK_DECLARE_EXCEPTION(ERegistryException, Exception)

// An operating-system failure: a file that cannot be loaded, a process that cannot start.
class EOSError : public Exception {
public:
    explicit EOSError(QString message = {}, int errorCode = 0)
        : Exception(std::move(message)), errorCode_(errorCode) {}
    const char* className() const override { return "EOSError"; }
    int errorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// The system error kind (reported under "Системная ошибка:"): a failed call of the operating
// system, with the system's error number (errno) and the system's own text for it.
class EWin32Error : public EOSError {
public:
    EWin32Error(QString message, int errorCode, QString systemText)
        : EOSError(std::move(message), errorCode), systemText_(std::move(systemText)) {}
    const char* className() const override { return "EWin32Error"; }
    const QString& systemText() const { return systemText_; }

private:
    QString systemText_;
};

// Raises the silent abort.
[[noreturn]] void Abort();
