/*
 * Keeps a small file that names a model-server process and the program process that recorded it,
 * so that a server left behind by a crashed run can be ended later. record writes both lines in
 * one atomic step, and pidOnLine reads them back. endLeftover and clear remove the file. Each
 * check on a recorded process goes through /proc: isAlive reads its state, and
 * runsProgramOfThisUser reads its owner and executable, so a process id reused by another program
 * is never signalled.
 */
#include "platform/serverpidfile.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString procPath(qint64 pid, const char* entry)
{
    // For example, procPath(4242, "exe") gives "/proc/4242/exe"; an empty entry keeps the trailing
    // slash and names the process folder itself.
    return QStringLiteral("/proc/") + QString::number(pid) + QLatin1Char('/')
        + QLatin1String(entry);
}

// Waits until the process is gone or the time is up.
bool waitForEnd(qint64 pid, int ms)
{
    // Polls every 10 ms and blocks the calling thread for up to ms.
    QDeadlineTimer deadline(ms);
    while (ServerPidFile::isAlive(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

ServerPidFile::ServerPidFile(const QString& path)
    : m_path(path)
{
}

bool ServerPidFile::record(qint64 pid)
{
    if (hasOtherLiveOwner()) {
        qInfo() << "Not recording model server" << pid << "in" << m_path
                << ": the file belongs to another running copy, process" << recordedOwner();
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either the
    // old file or the whole new one.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Could not write" << m_path << ":" << file.errorString();
        return false;
    }
    // Server first, then owner, e.g. "4242\n1001\n".
    file.write(QByteArray::number(pid) + '\n' + QByteArray::number(qint64(::getpid())) + '\n');
    if (!file.commit()) {
        qWarning() << "Could not write" << m_path << ":" << file.errorString();
        return false;
    }
    return true;
}

namespace {

// The number on the given line (0 or 1) of a process-id file; 0 when absent
// or not a process id.
qint64 pidOnLine(const QString& path, int line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = file.read(128).split('\n');
    if (line >= lines.size())
        return 0;
    bool ok = false;
    const qint64 pid = lines.at(line).trimmed().toLongLong(&ok);
    return ok && pid > 1 ? pid : 0;
}

} // namespace

qint64 ServerPidFile::recordedPid() const
{
    return pidOnLine(m_path, 0);
}

qint64 ServerPidFile::recordedOwner() const
{
    return pidOnLine(m_path, 1);
}

bool ServerPidFile::hasOtherLiveOwner() const
{
    const qint64 owner = recordedOwner();
    // A file with no owner line, or one written by this process, counts as having no other owner.
    return owner > 0 && owner != qint64(::getpid()) && isAlive(owner);
}

void ServerPidFile::clear(qint64 pid)
{
    if (!QFileInfo::exists(m_path))
        return;
    // A file that names a different server is kept, so stopping one server does not drop the
    // record of another.
    if (pid > 0 && recordedPid() != pid)
        return;
    QFile::remove(m_path);
}

bool ServerPidFile::endLeftover(const QString& program, int graceMs)
{
    if (!QFileInfo::exists(m_path))
        return false;
    if (hasOtherLiveOwner()) {
        qInfo() << "The model server in" << m_path << "belongs to another running copy, process"
                << recordedOwner() << "; left alone";
        return false;
    }
    const qint64 pid = recordedPid();
    bool ended = false;
    // This process's own id is excluded so it never signals itself, and the program check rules
    // out a reused process id.
    if (pid > 0 && pid != qint64(::getpid()) && isAlive(pid)
        && runsProgramOfThisUser(pid, program)) {
        qInfo() << "Ending the model server left running by an earlier run, process" << pid;
        ::kill(pid_t(pid), SIGTERM);
        // SIGKILL follows only when the grace time runs out; the second wait's outcome is not
        // checked, and ended is set either way.
        if (!waitForEnd(pid, graceMs)) {
            ::kill(pid_t(pid), SIGKILL);
            waitForEnd(pid, graceMs);
        }
        ended = true;
    } else if (pid > 0) {
        qInfo() << "Removing a stale model-server process file; process" << pid
                << "is not our server";
    }
    // Past the owner check, the file goes whether the server was ended or the id was stale.
    QFile::remove(m_path);
    return ended;
}

bool ServerPidFile::runsProgramOfThisUser(qint64 pid, const QString& program)
{
    if (pid <= 0)
        return false;
    struct stat info;
    const QByteArray proc = QFile::encodeName(procPath(pid, ""));
    // The /proc folder belongs to the process's user, which is compared with this process's real
    // user id.
    if (::stat(proc.constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    // The link names the executable the process runs; a program replaced on
    // disk since it started reads "... (deleted)" and no longer matches.
    const QString exe = QFileInfo(procPath(pid, "exe")).symLinkTarget();
    const QString wanted = QFileInfo(program).canonicalFilePath();
    return !exe.isEmpty() && !wanted.isEmpty() && QFileInfo(exe).canonicalFilePath() == wanted;
}

bool ServerPidFile::isAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(procPath(pid, "stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "PID (name) STATE ..."; the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // When no state character follows the last ')', the process still counts as alive, because its
    // stat file could be opened.
    if (close < 0 || close + 2 >= line.size())
        return true;
    // In "4242 (a (b) c) S 1 ...", the last ')' ends the name and 'S' lies two characters after
    // it.
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}
