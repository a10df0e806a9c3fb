#pragma once

#include <QString>

// The one way a log is appended to (the program's log, the crash line, the
// model server's log). A log is never written through a symbolic link, and
// never opened where anything but a regular file stands: a FIFO without a
// reader would block the writer, a device would take the lines elsewhere.
// open() uses only async-signal-safe calls, so the crash handler uses it too.
namespace AppendFile {

enum class Outcome {
    Opened,
    Link,       // a symbolic link stands at the path (dangling or not)
    NotRegular, // a FIFO, a device, a folder or a socket stands there
    Failed,     // it could not be opened (a missing folder, no permission)
};

struct Opened {
    int fd = -1; // open for appending when outcome is Opened, else -1
    Outcome outcome = Outcome::Failed;
    int error = 0; // errno of a failed open
};

// Opens the file for appending (O_WRONLY|O_APPEND|O_CREAT|O_CLOEXEC|
// O_NOFOLLOW|O_NONBLOCK, created with `mode` less the umask), then checks by
// descriptor that it is a regular file; anything else is closed and refused.
// The caller closes the descriptor.
Opened open(const char* path, unsigned mode = 0666) noexcept;

// Why the lines do not go to the file, naming the path as given; empty for
// Opened and Failed.
QString refusal(Outcome outcome, const QString& shownPath);

} // namespace AppendFile
