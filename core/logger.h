#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The process-wide message handler: every Qt debug, info, warning, critical
// and fatal message becomes one line of "debug.log" and is echoed to stdout.
namespace Logger {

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
