/*
 * Takes a password from an environment variable or, if that is not set, from the terminal with
 * echo off, and recognises command-line arguments that try to carry one.
 */
#include "tools/admin/Password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/core/Exceptions.h"

namespace AdminPassword {

namespace {

QString readHidden(const QString& prompt) {
    if (!isatty(STDIN_FILENO)) {
        throw Exception(QStringLiteral("%1 не задан, а спросить его негде: программа запущена не "
                                       "из терминала")
                            .arg(prompt));
    }
    std::fputs((prompt + QStringLiteral(": ")).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    // Just the ECHO flag changes, so Enter and line editing still work. TCSAFLUSH drops keys typed
    // before the switch; the saved settings go back once the line is read.
    termios silent = saved;
    silent.c_lflag &= ~ECHO;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return QString::fromLocal8Bit(line.c_str());
}

}  // namespace

QString Obtain(const char* variable, const QString& prompt, bool confirm) {
    // A variable that is set but empty counts as set: its empty value is returned with no prompt
    // and no confirmation.
    if (qEnvironmentVariableIsSet(variable)) {
        return qEnvironmentVariable(variable);
    }
    const QString first = readHidden(prompt);
    if (confirm && readHidden(prompt + QStringLiteral(" (повторно)")) != first) {
        throw Exception(QStringLiteral("Пароли не совпадают"));
    }
    return first;
}

bool IsPasswordOption(const QString& argument) {
    // "--Password=abc" is cut to "--Password", lowered and stripped to "password". A bare
    // "password" has no dash and is not taken for an option.
    QString a = argument.section('=', 0, 0).toLower();
    while (a.startsWith('-')) {
        a.remove(0, 1);
    }
    if (argument.startsWith('-') == false) {
        return false;
    }
    return a == u"p" || a == u"pass" || a == u"passwd" || a == u"password" || a == u"pwd" ||
           a == u"new-password";
}

QString RefusalText() {
    return QStringLiteral(
        "Пароль в командной строке не принимается: его видно в списке процессов. Задайте пароль "
        "администратора в переменной окружения ISC_PASSWORD (пароль нового пользователя — в "
        "VESK_NEW_PASSWORD) или введите его по запросу программы.");
}

}  // namespace AdminPassword
