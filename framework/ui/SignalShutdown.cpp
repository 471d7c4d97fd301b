#include "framework/ui/SignalShutdown.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "framework/ui/Guard.h"

namespace {

int pipeEnds[2] = {-1, -1};
SignalShutdown::Request request;
int received = 0;

extern "C" void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Only what a signal handler may do: one write, its result left (the pipe is never full
    // enough to matter: one byte is as good as many).
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

}  // namespace

namespace SignalShutdown {

QString Install(Request handler) {
    request = std::move(handler);
    if (pipeEnds[0] >= 0) {
        return {};
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        const QString reason =
            QStringLiteral("Завершение программы по сигналу не настроено: socketpair: %1.")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        qWarning("%s", qUtf8Printable(reason));
        pipeEnds[0] = pipeEnds[1] = -1;
        return reason;
    }
    auto* notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[64];
        const ssize_t count = ::read(pipeEnds[1], bytes, sizeof bytes);
        if (count <= 0) {
            return;
        }
        ++received;
        const bool force = received > 1 || !UserCanAnswer();
        if (request) {
            Guarded([force] { request(force); });
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts go on (the database client's among them).
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            const QString reason =
                QStringLiteral("Завершение программы по сигналу %1 не настроено: %2.")
                    .arg(signal)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
            qWarning("%s", qUtf8Printable(reason));
            return reason;
        }
    }
    return {};
}

int Received() {
    return received;
}

bool UserCanAnswer() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool CloseModalWindows(bool ask) {
    // Each window closed shows the one below it; a window that does not close stops the loop.
    for (QPointer<QWidget> modal = QApplication::activeModalWidget(); modal;
         modal = QApplication::activeModalWidget()) {
        auto* dialog = qobject_cast<QDialog*>(modal.data());
        if (ask || !dialog) {
            modal->close();
        } else {
            dialog->done(QDialog::Rejected);
        }
        if (modal && modal->isVisible()) {
            return false;
        }
    }
    return true;
}

}  // namespace SignalShutdown
