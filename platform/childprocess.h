#pragma once

class QProcess;

// Child processes that end with the program, however the program ends (a
// normal exit, a crash or a kill): the kernel sends the child SIGTERM when
// its parent goes.
namespace ChildProcess {

// Call before QProcess::start(). The child asks the kernel for SIGTERM at its
// parent's death, and ends at once when the parent died before that request
// took effect. The signal follows the thread that starts the process, so
// start it from a thread that lives as long as the program (the main thread).
void endWithParent(QProcess* process);

} // namespace ChildProcess
