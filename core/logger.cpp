#include "logger.h"

#include "platform/crashhandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>

namespace Logger {

namespace {
QMutex mutex;
bool initialized = false;
QString logFilePath;
QString currentMilestone = QStringLiteral("Application Initialized");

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
} // namespace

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
    if (logFilePath.isEmpty())
        return;
    QFile file(logFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QByteArray line =
        formatLine(QDateTime::currentDateTime(), type, context, message).toUtf8() + '\n';
    file.write(line);
    file.close();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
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

    if (QFile::exists(logFilePath)) {
        const QString old = logFilePath + QStringLiteral(".old");
        QFile::remove(old);
        QFile::rename(logFilePath, old);
    }

    CrashReport::setLogPath(QFile::encodeName(logFilePath).toStdString());
    CrashReport::refreshTimeZone();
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
