// Starts the log and the crash handler like the program does, then crashes
// or logs as asked: segv, segv-thread, abort, fpe, log.
#include "app/logger.h"
#include "platform/crashhandler.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

__attribute__((noinline)) void writeThroughBadPointer(const char* text)
{
    // An address the compiler cannot prove to be null, so the store is real.
    volatile int* p = reinterpret_cast<volatile int*>(std::strtoull(text, nullptr, 10));
    *p = 42;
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
    if (argc > 2)
        Logger::setMilestone(QString::fromUtf8(argv[2]));

    if (mode == "segv") {
        writeThroughBadPointer("16");
    } else if (mode == "segv-thread") {
        std::thread worker([] { writeThroughBadPointer("16"); });
        worker.join();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        volatile int zero = 0;
        return divide(7, zero);
    } else if (mode == "log") {
        qWarning() << "helper line" << 42;
    }
    return 0;
}
