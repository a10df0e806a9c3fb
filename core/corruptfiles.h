#pragma once

#include <QMutex>
#include <QString>

// Why a store file was copied aside.
enum class SetAsideReason {
    Unreadable, // could not be opened, read or parsed
    TooLarge,   // over its store's budget, so never opened
};

// A user file that exists but cannot be read or parsed is copied to
// "Cache/corrupt/<name>.<yyyyMMdd-HHmmss>" before anything may overwrite it.
// Returns true when the copy exists afterwards (or there was nothing to keep:
// no file, or an empty one). copyPath receives where the copy went (empty
// when nothing was copied). When an earlier copy there holds the same bytes,
// no new copy is made and copyPath receives that one.
// madeNew tells whether this call made the copy.
bool setAsideCorruptFile(const QString& path, QString* copyPath = nullptr, bool* madeNew = nullptr);

// Moves what stands at `path` (a FIFO, a device node, a folder, or a link,
// which moves as a link and leaves its target alone) into "Cache/corrupt"
// under the same kind of name, without opening or copying it. False, and
// logged, when it could not be moved; movedTo receives the new path.
bool moveAsideCorruptFile(const QString& path, QString* movedTo = nullptr);

// What a store has to tell about its file set aside: each copy once per run,
// kept until the window takes it (a store may read its file before any window
// listens).
class SetAsideNotice
{
public:
    // Copies the file aside (setAsideCorruptFile). False when no copy could
    // be made, so the file must not be overwritten yet. `freshCopy` receives
    // the copy when it was not told about before (it then waits in take()),
    // else an empty text.
    bool keep(const QString& path, SetAsideReason reason, QString* freshCopy);
    // The copy waiting to be told (absolute), once; empty when none.
    QString take(SetAsideReason* reason = nullptr);

private:
    // Kept on a store's writer thread, taken on the GUI thread.
    QMutex m_mutex;
    QString m_told;
    QString m_pending;
    SetAsideReason m_reason = SetAsideReason::Unreadable;
};
