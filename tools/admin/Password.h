#pragma once

#include <QString>

// Passwords reach the tool through the environment or a prompt, never the command line, so that
// no password shows in process lists.
namespace AdminPassword {

// The value of the environment variable when it is set; otherwise asks on the terminal without
// echo (`prompt` is shown on stderr). With `confirm` the password is asked twice and must agree.
// Raises Exception when there is no terminal to ask on, or the answers differ.
QString Obtain(const char* variable, const QString& prompt, bool confirm = false);

// True for an argument that tries to pass a password ("-pass", "--password=...", "-p", ...).
bool IsPasswordOption(const QString& argument);

// The Russian refusal for such an argument.
QString RefusalText();

}  // namespace AdminPassword
