#include "childprocess.h"

#include <QProcess>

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

void start(QProcess& process, const QString& program, const QStringList& arguments,
           QIODevice::OpenMode mode)
{
    endWithParent(&process);
    process.start(program, arguments, mode);
}

} // namespace ChildProcess
