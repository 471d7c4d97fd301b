#pragma once

// What the fuzz targets share. The process is set up once here (LLVMFuzzerInitialize): a Qt
// application, a Russian locale and a settings folder of its own, so that no input ever
// touches the user's settings or profiles. A target defines LLVMFuzzerTestOneInput only.
//
// An input the parser refuses is fine; a refusal of another exception class, a message no user
// could read (not Russian, half a character, a placeholder left over) and any broken rule a
// target checks are bugs: Fail reports them and aborts, so that libFuzzer keeps the input.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <typeinfo>

#include "platform/core/Exceptions.h"

namespace fuzz {

QByteArray Bytes(const uint8_t* data, size_t size);
// The input read as the parsers read their files: UTF-8.
QString Utf8(const uint8_t* data, size_t size);

// The process's own settings folder (XDG_CONFIG_HOME and HOME), removed at exit.
QString SettingsHome();

[[noreturn]] void Fail(const QString& what);
inline void Check(bool rule, const QString& what) {
    if (!rule) {
        Fail(what);
    }
}

// A refusal's message as a user would read it: Russian, and every "%<digit>" in it comes from
// the input (the message's own placeholders are all filled).
void CheckMessage(const QString& message, const QString& input);

// Runs a step of the parser on the input: true when it went through, false when it refused the
// input with a Refusal (its message checked). Any other exception is a bug. `input` is the text
// or a function giving it (when decoding it costs).
template <typename Refusal, typename Input, typename Step>
bool Accepted(const Input& input, Step&& step) {
    try {
        step();
        return true;
    } catch (const Refusal& e) {
        if constexpr (std::is_invocable_v<Input>) {
            CheckMessage(e.message(), input());
        } else {
            CheckMessage(e.message(), input);
        }
        return false;
    } catch (const Exception& e) {
        Fail(QStringLiteral("unexpected %1 (expected %2): %3")
                 .arg(QString::fromLatin1(e.className()),
                      QString::fromLatin1(typeid(Refusal).name()), e.message()));
    } catch (const std::exception& e) {
        Fail(QStringLiteral("unexpected %1: %2")
                 .arg(QString::fromLatin1(typeid(e).name()), QString::fromLocal8Bit(e.what())));
    }
}

}  // namespace fuzz
