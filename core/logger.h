#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The process-wide message handler: every Qt debug, info, warning, critical
// and fatal message becomes one line of "debug.log" and is echoed to stdout.
// The file of one run stays within MaxFileBytes: the line that would pass it
// is preceded by a last line saying so, and later messages go to stdout only
// (a fatal message and the crash report still reach the file).
namespace Logger {

constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// Tests set a smaller bound; the program keeps MaxFileBytes.
void setMaxFileBytes(qint64 bytes);

// Starts the log once per process: rotates an existing "debug.log" to
// "debug.log.old", installs the handler and logs the banner.
void init(const QString& version);

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Records the step the program is in; the crash report shows the last one.
void setMilestone(const QString& text);
QString getMilestone();

// Full path of "debug.log"; empty before init().
QString getLogPath();

// One log line as the file holds it (without the line end).
QString formatLine(const QDateTime& when, QtMsgType type, const QMessageLogContext& context,
                   const QString& message);

} // namespace Logger
