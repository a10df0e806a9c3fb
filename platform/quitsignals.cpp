/*
 * Turns SIGTERM and SIGHUP into a Qt signal through a pipe. The handler writes the signal number
 * as one byte, and a QSocketNotifier on the read end calls readPipe, which emits quitRequested.
 * The pipe is global, so only one QuitSignals catches the signals.
 */
#include "quitsignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGHUP};

// Written by the handler, read by the event loop.
int g_pipe[2] = {-1, -1};

void restoreDefaults()
{
    struct sigaction sa {
    };
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

// Only async-signal-safe calls here.
void onSignal(int sig)
{
    const int savedErrno = errno;
    // Resetting to the default action first means a second SIGTERM or SIGHUP ends the process at
    // once, even if the event loop never handles the first one.
    restoreDefaults();
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request; nothing more to tell.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

bool makePipe()
{
    if (::pipe(g_pipe) != 0)
        return false;
    // Both ends are non-blocking: the handler's write cannot stall on a full pipe, and the read
    // loop in readPipe ends when the pipe is empty.
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void closePipe()
{
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0) {
        qWarning() << "Quit signals are caught already";
        return;
    }
    if (!makePipe()) {
        qWarning() << "Quit signals not caught: no pipe:" << std::strerror(errno);
        closePipe();
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);

    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Both signals are blocked while the handler runs, so the other one cannot interrupt it
    // midway.
    for (int sig : kSignals)
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // The defaults are restored before the pipe is closed, so no handler can write to a closed or
    // reused descriptor.
    restoreDefaults();
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    int signal = 0;
    // Every byte waiting is read; the first signal is the one told.
    while (::read(g_pipe[0], &byte, 1) == 1)
        if (signal == 0)
            signal = byte;
    if (signal != 0)
        emit quitRequested(signal);
}
