#pragma once

#include "core/palette.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The fixed HTML pieces of the AI chat. Colours come from the palette, for the
// theme the chat shows (setTheme; Dark until set). Text from outside the program (questions,
// replies, error texts, model names) is escaped here before it meets markup,
// and is joined by concatenation, never by arg(), so a "%1" in it stays as is.
namespace ChatHtml {

void setTheme(int code);
int theme();
// The roles the pieces colour their text and boxes with.
QList<ColorRole> roles();
QString colour(ColorRole role);

// Greeting after a reset.
QString cloudReady();
QString serverReady();
QString stoppedNotice();
QString examples();

// The question as the chat shows it: runs with no break point broken.
QString questionBlock(const QString& question);
QString thinkingLine();
QString hardwareWarning(int ramGB);
QString missingKeyError();
QString busyLine(int attempt, int of);
// errorString is shown with its URLs redacted; the body, when not empty, in a
// monospace box; each cut to ViewBound::kErrorChars.
QString errorLine(const QString& errorString, const QByteArray& body);
QString reply(const QString& engineLabel, const QString& modelLabel, const QString& displayHtml);

// The local model server's start, output and end.
QString loggingTo(const QString& logPath);
// Why the server's output is not logged to its file.
QString logRefused(const QString& reason);
QString hardwareLine(int ramGB, const QString& gpuName, bool hasGpu);
QString startingServer();
// Runs with no break point broken, as in a question.
QString serverOutput(const QString& trimmedChunk);
// Once the chat has shown as much of one start's output as it takes.
QString serverOutputLogOnly();
QString vulkanNotice();
QString serverStopped();
QString serverStartError();
QString notStarted();
QString lowMemoryNotice();

QString copiedNotice();
QString sentNotice();

// Parts the reply formatter adds.
QString referenceLink(const QString& href, const QString& escapedText);
QString transferNote(const QString& text);

// The hover preview of a reference.
QString verseToolTip(const QString& reference, const QString& translation,
                     const QString& previewHtml);

} // namespace ChatHtml
