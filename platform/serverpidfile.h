#pragma once

#include <QString>
#include <QtGlobal>

// The file that names the local model server this program started, so that a
// server left running by a crashed run can be ended at the next start, stop
// or close. Nothing is ever ended by name: the recorded process is ended only
// when it runs the given server program and belongs to this user; any other
// recorded process id is a stale entry, and only the file goes.
//
// The file's second line names the program process that owns the server.
// Several copies of the program share the file: a server whose owner still
// runs belongs to that copy and is left alone, file included.
class ServerPidFile
{
public:
    explicit ServerPidFile(const QString& path);

    QString path() const { return m_path; }

    // Writes the process id with this process as its owner; false when the
    // file cannot be written or names a server of another live owner.
    bool record(qint64 pid);
    // The recorded process id; 0 when there is none or the file is unreadable.
    qint64 recordedPid() const;
    // The recorded owner; 0 when the file has no owner line (older files).
    qint64 recordedOwner() const;
    // Whether the file names an owner other than this process that still
    // runs (a zombie counts as gone).
    bool hasOtherLiveOwner() const;
    // Removes the file when it names `pid` (any process id when 0).
    void clear(qint64 pid = 0);

    // Ends the recorded process when it is `program` run by this user and
    // its owner is gone, absent or this process: asks it to end, waits up to
    // `graceMs`, then kills it and waits as long again, and removes the file.
    // A server of another live owner is left alone with its file. True when
    // a process was ended.
    bool endLeftover(const QString& program, int graceMs = 500);

    // Whether the process runs `program` (compared as canonical paths) and
    // belongs to this user.
    static bool runsProgramOfThisUser(qint64 pid, const QString& program);
    // Whether the process exists and is not a zombie.
    static bool isAlive(qint64 pid);

private:
    QString m_path;
};
