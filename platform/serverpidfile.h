#pragma once

#include <QString>
#include <QtGlobal>

// The file that names the local model server this program started, so that a
// server left running by a crashed run can be ended at the next start, stop
// or close. Nothing is ever ended by name: the recorded process is ended only
// when it runs the given server program and belongs to this user; any other
// recorded process id is a stale entry, and only the file goes.
class ServerPidFile
{
public:
    explicit ServerPidFile(const QString& path);

    QString path() const { return m_path; }

    // Writes the process id; false when the file cannot be written.
    bool record(qint64 pid);
    // The recorded process id; 0 when there is none or the file is unreadable.
    qint64 recordedPid() const;
    // Removes the file when it names `pid` (any process id when 0).
    void clear(qint64 pid = 0);

    // Ends the recorded process when it is `program` run by this user: asks
    // it to end, waits up to `graceMs`, then kills it and waits as long again.
    // The file is removed in every case. True when a process was ended.
    bool endLeftover(const QString& program, int graceMs = 500);

    // Whether the process runs `program` (compared as canonical paths) and
    // belongs to this user.
    static bool runsProgramOfThisUser(qint64 pid, const QString& program);
    // Whether the process exists and is not a zombie.
    static bool isAlive(qint64 pid);

private:
    QString m_path;
};
