// Starts the log and the crash handler like the program does, then crashes
// or logs as asked: segv, segv-thread, overflow-thread, abort, fpe, log;
// log-full and log-full-segv log 1 MiB of lines with the log bounded to
// 64 KiB (the latter then crashes). log-link TARGET and log-fifo put a link to
// TARGET or a FIFO where the log is once it has started, then log a line;
// segv-link TARGET and segv-fifo then crash.
#include "core/logger.h"
#include "platform/crashhandler.h"
#include "platform/threadsignalstack.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

__attribute__((noinline)) void writeThroughBadPointer(const char* text)
{
    // An address the compiler cannot prove to be null, so the store is real.
    volatile int* p = reinterpret_cast<volatile int*>(std::strtoull(text, nullptr, 10));
    *p = 42;
}

// The flag (never false) keeps the compiler from seeing the recursion as endless.
volatile bool g_keepRecursing = true;

// Recurses until the thread's stack is gone; the buffer and the use of the
// result keep the compiler from turning it into a loop.
__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char buffer[512];
    buffer[0] = static_cast<char>(depth);
    if (!g_keepRecursing)
        return depth;
    return recurseForever(depth + 1) + buffer[0];
}

__attribute__((noinline)) int divide(int a, int b)
{
    return a / b;
}

} // namespace

int main(int argc, char** argv)
{
    g_mainThreadId = currentThreadId();
    installCrashHandler();
    QCoreApplication app(argc, argv);
    Logger::init(QStringLiteral("test-version"));

    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("log");
    const bool linked = mode == "log-link" || mode == "segv-link";
    const bool fifo = mode == "log-fifo" || mode == "segv-fifo";
    if (argc > 2 && !linked)
        Logger::setMilestone(QString::fromUtf8(argv[2]));
    if (linked || fifo) {
        const QByteArray log = QFile::encodeName(Logger::getLogPath());
        ::unlink(log.constData());
        if (linked ? ::symlink(argc > 2 ? argv[2] : "", log.constData()) != 0
                   : ::mkfifo(log.constData(), 0644) != 0)
            return 3;
        qWarning() << "helper line" << 42;
        qWarning() << "helper line" << 43;
        if (mode.startsWith("segv"))
            writeThroughBadPointer("16");
        return 0;
    }

    if (mode == "segv") {
        writeThroughBadPointer("16");
    } else if (mode == "segv-thread") {
        std::thread worker([] { writeThroughBadPointer("16"); });
        worker.join();
    } else if (mode == "overflow-thread") {
        std::thread worker([] {
            prepareThreadSignalStack();
            recurseForever(0);
        });
        worker.join();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        volatile int zero = 0;
        return divide(7, zero);
    } else if (mode == "log") {
        qWarning() << "helper line" << 42;
    } else if (mode == "log-full" || mode == "log-full-segv") {
        Logger::setMaxFileBytes(64 * 1024);
        const QString filler(100, QLatin1Char('x'));
        qint64 logged = 0;
        for (int i = 0; logged < 1024 * 1024; ++i) {
            const QString text = QStringLiteral("line %1 ").arg(i) + filler;
            qInfo().noquote() << text;
            logged += text.size();
        }
        if (mode == "log-full-segv")
            writeThroughBadPointer("16");
    }
    return 0;
}
