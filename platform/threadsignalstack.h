#pragma once

#include <QThread>

#include <utility>

// Every thread gets its own alternate signal stack, so that the crash handler
// still runs (and reports) when that thread overflows its stack. The main
// thread gets one from installCrashHandler(); every other thread the program
// starts calls prepareThreadSignalStack() first thing. The stack is released
// when the thread ends.
void prepareThreadSignalStack();

// A QThread whose run() sets up the signal stack before the work, for code
// that would otherwise use QThread::create().
template <typename Function>
QThread* createThreadWithSignalStack(Function&& work)
{
    return QThread::create([work = std::forward<Function>(work)]() mutable {
        prepareThreadSignalStack();
        work();
    });
}
