#pragma once

#include <QIODevice>
#include <QStringList>

class QProcess;
class QString;

// Child processes that end with the program, however the program ends (a
// normal exit, a crash or a kill): the kernel sends the child SIGTERM when
// its parent goes.
namespace ChildProcess {

// Call before QProcess::start(). The child asks the kernel for SIGTERM at its
// parent's death, and ends at once when the parent died before that request
// took effect. The signal follows the thread that starts the process, so
// start it from a thread that lives as long as the program (the main thread).
void endWithParent(QProcess* process);

// The one way the program starts a child: bound to the program's life as
// above, then started. Nothing else calls QProcess::start, so no child can be
// left running by a program that was killed.
void start(QProcess& process, const QString& program, const QStringList& arguments,
           QIODevice::OpenMode mode = QIODevice::ReadWrite);

} // namespace ChildProcess
