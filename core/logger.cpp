/*
 * Installs a process-wide Qt message handler that turns each message into one timestamped line,
 * appends it to the log file and echoes it to stdout. init() must run first: it sets the path the
 * handler checks, rotates the previous run's file, tells the crash reporter where the log is and
 * installs the handler. The handler reopens the file for every line and compares its size with
 * maxFileBytes. Once a line would pass that bound it sets fileFull, and after that only fatal
 * lines reach the file. The mutex guards this shared state between threads.
 */
#include "logger.h"

#include "platform/appendfile.h"
#include "platform/crashhandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace Logger {

namespace {
// Held for the whole of a message, so lines from different threads never interleave in the file or
// on stdout, and setMaxFileBytes cannot change the bound in the middle of a check.
QMutex mutex;
bool initialized = false;
QString logFilePath;
QByteArray logFileName; // logFilePath as the file system takes it
QString currentMilestone = QStringLiteral("Application Initialized");
// Compared with the file's current size plus the next line; only setMaxFileBytes changes it.
qint64 maxFileBytes = MaxFileBytes;
// The file reached its bound in this run: messages go to stdout only.
bool fileFull = false;
// Stdout said once why the lines do not reach the file.
bool refusalTold = false;

const char* const FileFullText =
    "The log reached 16 MiB; later messages of this run are not written to it.";

// Each word is five characters wide so the messages line up; a value outside the enum falls
// through to "DEBUG".
QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DEBUG");
    case QtWarningMsg: return QStringLiteral("WARN ");
    case QtCriticalMsg: return QStringLiteral("CRIT ");
    case QtFatalMsg: return QStringLiteral("FATAL");
    case QtInfoMsg: return QStringLiteral("INFO ");
    }
    return QStringLiteral("DEBUG");
}

// Loops because write() may take fewer bytes than asked. An interrupted call is retried; an error
// or a zero-byte write drops the rest without any report.
void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}
} // namespace

// With a default QMessageLogContext, as the handler's own notices use, the line ends in
// "(unknown:0)".
QString formatLine(const QDateTime& when, QtMsgType type, const QMessageLogContext& context,
                   const QString& message)
{
    // Each value goes in verbatim: a message that itself holds "%1" keeps it.
    return QLatin1Char('[') + when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
        + QLatin1String("] [") + levelWord(type) + QLatin1String("] ") + message
        + QLatin1String(" (")
        + (context.file ? QString::fromUtf8(context.file) : QStringLiteral("unknown"))
        + QLatin1Char(':') + QString::number(context.line) + QLatin1Char(')');
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker lock(&mutex);
    // Empty until init() sets it, so a message that reaches the handler earlier is dropped, from
    // stdout as well.
    if (logFilePath.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line = formatLine(now, type, context, message).toUtf8() + '\n';
    QByteArray echo = line;
    // A fatal message is the last of the process: it reaches the file even
    // when the file is full.
    if (!fileFull || type == QtFatalMsg) {
        const AppendFile::Opened file = AppendFile::open(logFileName.constData());
        // A failed open loses the message entirely: it is not echoed to stdout either.
        if (file.outcome == AppendFile::Outcome::Failed)
            return;
        if (file.outcome != AppendFile::Outcome::Opened) {
            // A link or a FIFO stands where the log belongs: nothing goes
            // through it, the lines go to stdout only, and stdout says why
            // once.
            if (!refusalTold) {
                refusalTold = true;
                echo = formatLine(now, QtWarningMsg, QMessageLogContext(),
                                  AppendFile::refusal(file.outcome, logFilePath))
                           .toUtf8()
                    + '\n' + line;
            }
        } else {
            struct stat status;
            // A failing fstat counts as size 0, so the line is written. Example: with a bound of
            // 100 and 80 bytes in the file, a 30-byte line makes 110, so the notice goes in
            // instead and fileFull is set; the notice itself is written even though it passes the
            // bound.
            const qint64 size = ::fstat(file.fd, &status) == 0 ? qint64(status.st_size) : 0;
            if (type != QtFatalMsg && size + line.size() > maxFileBytes) {
                const QByteArray notice = formatLine(now, QtWarningMsg, QMessageLogContext(),
                                                     QString::fromLatin1(FileFullText))
                                              .toUtf8()
                    + '\n';
                writeAll(file.fd, notice);
                fileFull = true;
                echo = notice + line;
            } else {
                writeAll(file.fd, line);
            }
            ::close(file.fd);
        }
    }
    std::fwrite(echo.constData(), 1, static_cast<size_t>(echo.size()), stdout);
    std::fflush(stdout);
}

void setMaxFileBytes(qint64 bytes)
{
    QMutexLocker lock(&mutex);
    maxFileBytes = bytes;
}

void init(const QString& version)
{
    if (initialized)
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    QDir().mkpath(folder);
    logFilePath = folder + QStringLiteral("/debug.log");

    // The earlier ".old" is removed first because QFile::rename does not overwrite an existing
    // file.
    if (QFile::exists(logFilePath)) {
        const QString old = logFilePath + QStringLiteral(".old");
        QFile::remove(old);
        QFile::rename(logFilePath, old);
    }

    logFileName = QFile::encodeName(logFilePath);
    CrashReport::setLogPath(logFileName.toStdString());
    CrashReport::refreshTimeZone();
    // The handler is installed before the banner below, so the banner lines go through it into the
    // new file.
    qInstallMessageHandler(messageHandler);
    initialized = true;

    qInfo() << "--- Logger Initialized ---";
    qInfo() << "App Version:" << version;
    qInfo() << "Log Path:" << logFilePath;
    qInfo() << "App Path:" << QCoreApplication::applicationDirPath();
    qInfo() << "OS Type:" << QSysInfo::prettyProductName();
    qInfo() << "OS Version:" << QSysInfo::productVersion();
    qInfo() << "Architecture:" << QSysInfo::currentCpuArchitecture();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    qInfo() << "Username:" << user;
}

void setMilestone(const QString& text)
{
    currentMilestone = text;
    CrashReport::setMilestone(text.toStdString());
    qInfo() << "[Milestone]" << text;
}

QString getMilestone()
{
    return currentMilestone;
}

QString getLogPath()
{
    return logFilePath;
}

} // namespace Logger
