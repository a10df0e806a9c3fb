#include "childprocess.h"

#include <QProcess>
#include <QTimer>
#include <QVariant>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace ChildProcess {

void endWithParent(QProcess* process)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before the request above: the child was
        // then adopted by another process and would outlive it.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

namespace {

const char* const kOutOfTime = "qlyRanOutOfTime";
const char* const kLimitTimer = "qlyTimeLimit";

} // namespace

void start(QProcess& process, const QString& program, const QStringList& arguments,
           int timeLimitMs, QIODevice::OpenMode mode)
{
    Q_ASSERT(timeLimitMs > 0 || timeLimitMs == kUntilStopped);
    // A process object started again gets a fresh limit.
    delete process.findChild<QTimer*>(QLatin1String(kLimitTimer), Qt::FindDirectChildrenOnly);
    process.setProperty(kOutOfTime, QVariant());
    endWithParent(&process);
    process.start(program, arguments, mode);
    if (timeLimitMs == kUntilStopped || process.state() == QProcess::NotRunning)
        return;
    auto* limit = new QTimer(&process);
    limit->setObjectName(QLatin1String(kLimitTimer));
    limit->setSingleShot(true);
    QProcess* child = &process;
    QObject::connect(limit, &QTimer::timeout, child, [child, limit] {
        if (child->state() == QProcess::NotRunning)
            return;
        child->setProperty(kOutOfTime, true);
        child->terminate();
        // A child that ignores SIGTERM is killed after the grace time.
        QObject::disconnect(limit, nullptr, child, nullptr);
        QObject::connect(limit, &QTimer::timeout, child, [child] {
            if (child->state() != QProcess::NotRunning)
                child->kill();
        });
        limit->start(kStopGraceMs);
    });
    QObject::connect(child, &QProcess::finished, limit, &QTimer::stop);
    limit->start(timeLimitMs);
}

bool ranOutOfTime(const QProcess& process) { return process.property(kOutOfTime).toBool(); }

} // namespace ChildProcess
