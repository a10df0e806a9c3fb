#include "functionthread.h"

#include "platform/threadsignalstack.h"

FunctionThread::FunctionThread(std::function<void()> work, QObject* parent)
    : QThread(parent)
    , m_work(std::move(work))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void FunctionThread::run()
{
    prepareThreadSignalStack();
    if (m_work)
        m_work();
    // The function may hold copies of secrets in its captures.
    m_work = nullptr;
}
