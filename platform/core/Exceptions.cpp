/*
 * Keeps the UTF-8 bytes in the exception, so the pointer from what() outlives the call.
 */
#include "platform/core/Exceptions.h"

const char* Exception::what() const noexcept {
    utf8_ = message_.toUtf8();
    return utf8_.constData();
}

void Abort() {
    throw EAbort(QStringLiteral("Operation aborted"));
}
