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

// The time limit of a child the user stops (the local server, read-aloud).
constexpr int kUntilStopped = -1;
// How long a child told to stop (SIGTERM) has before it is killed (SIGKILL).
constexpr int kStopGraceMs = 2000;

// The one way the program starts a child: bound to the program's life as
// above, then started. Nothing else calls QProcess::start, so no child can be
// left running by a program that was killed. Every child has a time limit:
// still running `timeLimitMs` after its start, it is sent SIGTERM, and
// SIGKILL kStopGraceMs later (kUntilStopped: no limit). The limit is kept by
// the event loop of the process object's thread; a caller that blocks in
// waitForFinished() keeps its own.
void start(QProcess& process, const QString& program, const QStringList& arguments,
           int timeLimitMs, QIODevice::OpenMode mode = QIODevice::ReadWrite);

// True when the process's last start ran past its time limit and was told
// to stop.
bool ranOutOfTime(const QProcess& process);

} // namespace ChildProcess
