// The AI panel's local model server: start, output, stop and the log.
#include "ai/aihelper.h"

#include "ai/aifolders.h"
#include "ai/chathtml.h"
#include "ai/localserver.h"
#include "core/palette.h"
#include "platform/appendfile.h"
#include "platform/childprocess.h"
#include "platform/serverpidfile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray timestamp() { return QDateTime::currentDateTime().toString(Qt::TextDate).toUtf8(); }

QString pidFilePath() { return LocalServer::pidFilePath(AiFolders::current()); }

// A log grown past its limit is kept once as ".old", so it cannot fill the
// disk over many starts.
void rotateLog(const QString& logPath, const QString& oldPath)
{
    if (QFileInfo(logPath).size() <= LocalServer::MaxLogBytes)
        return;
    QFile::remove(oldPath);
    if (!QFile::rename(logPath, oldPath))
        qWarning() << "Could not move the server log aside to" << oldPath;
}

} // namespace

void AiHelper::toggleServer()
{
    if (m_state == Starting || m_state == Running)
        stopServer();
    else
        startServer();
}

void AiHelper::startServer()
{
    // A process whose failure was reported while it went on running is ended
    // before another takes its place.
    if (m_serverProcess->state() != QProcess::NotRunning) {
        m_stopRequested = true;
        endServerProcess();
        m_stopRequested = false;
    }

    updateState(Starting);
    const AiFolders folders = AiFolders::current();
    const QString program = LocalServer::programPath(folders);
    QString modelPath = LocalServer::modelPath(folders, m_localModel);

    // The program's own folder, so that the fallback beside the application
    // folder starts as well as the one inside it.
    m_serverProcess->setWorkingDirectory(QFileInfo(program).absolutePath());

    ServerPidFile(LocalServer::pidFilePath(folders)).endLeftover(program);

    QDir().mkpath(folders.modelsDir());
    const QString logPath = LocalServer::logPath(folders);
    rotateLog(logPath, LocalServer::oldLogPath(folders));
    openLog(logPath);

    const HardwareInfo hw = detectHardware();
    // The check may switch to a smaller model.
    if (!confirmModelFitsMemory(modelPath, LocalServer::contextSize(hw.ramGB))) {
        closeLog();
        appendHtml(ChatHtml::notStarted());
        updateState(Stopped);
        return;
    }
    const QStringList arguments = LocalServer::arguments(modelPath, m_localServerPort, hw);
    const QString command = LocalServer::commandLine(program, arguments);

    if (m_serverLog.isOpen() || m_serverLogToStdout) {
        writeLog("\n--- [" + timestamp() + "] STARTING AI SERVER ---\n");
        writeLog("Hardware: " + QByteArray::number(hw.ramGB) + "GB RAM, "
                 + QByteArray::number(hw.cpuCores) + " CPU Cores, GPU: " + hw.gpuName.toUtf8()
                 + "\n");
        writeLog("Launch Command: " + command.toUtf8() + "\n");
    }
    appendHtml(ChatHtml::hardwareLine(hw.ramGB, hw.gpuName, hw.hasGpu));
    appendHtml(ChatHtml::startingServer());

    m_stdoutDecoder.resetState();
    m_stderrDecoder.resetState();
    m_serverOutputShown = 0;
    m_serverOutputDebugged = 0;
    m_serverLogFull = false;
    m_stopRequested = false;
    // The server holds gigabytes and the port: it must not outlive this
    // program, also when the program is killed or crashes.
    ChildProcess::start(*m_serverProcess, program, arguments, ChildProcess::kUntilStopped,
                        QIODevice::ReadWrite);
}

void AiHelper::onProcessStarted()
{
    // Recorded only once the program runs, so a failed start leaves no entry.
    m_serverPid = m_serverProcess->processId();
    if (m_serverPid > 0)
        ServerPidFile(pidFilePath()).record(m_serverPid);
}

void AiHelper::openLog(const QString& logPath)
{
    m_serverLogToStdout = false;
    m_serverLogStdoutBytes = 0;
    const AppendFile::Opened log = AppendFile::open(QFile::encodeName(logPath).constData());
    if (log.outcome == AppendFile::Outcome::Opened) {
        if (m_serverLog.open(log.fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                             QFileDevice::AutoCloseHandle)) {
            appendHtml(ChatHtml::loggingTo(logPath));
            return;
        }
        ::close(log.fd);
    } else if (log.outcome != AppendFile::Outcome::Failed) {
        // Nothing is written through a link or into a FIFO: the lines go to
        // stdout, and the chat says why once for this start.
        const QString why = AppendFile::refusal(log.outcome, logPath);
        m_serverLogToStdout = true;
        appendHtml(ChatHtml::logRefused(why));
        qWarning().noquote() << why;
        return;
    }
    qWarning() << "Could not open the server log" << logPath << ":"
               << (log.outcome == AppendFile::Outcome::Failed ? qt_error_string(log.error)
                                                              : m_serverLog.errorString());
}

void AiHelper::writeLog(const QByteArray& text)
{
    if (m_serverLog.isOpen()) {
        m_serverLog.write(text);
        m_serverLog.flush();
    } else if (m_serverLogToStdout) {
        m_serverLogStdoutBytes += text.size();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }
}

void AiHelper::closeLog()
{
    if (m_serverLog.isOpen())
        m_serverLog.close();
    m_serverLogToStdout = false;
}

void AiHelper::onProcessOutput()
{
    const QString chunk = m_stdoutDecoder.decode(m_serverProcess->readAllStandardOutput())
        + m_stderrDecoder.decode(m_serverProcess->readAllStandardError());
    if (chunk.isEmpty())
        return;
    // A server that never stops talking fills neither the disk nor the chat:
    // the log stops at its limit, the chat at its own, each saying so once.
    if (!m_serverLogFull && (m_serverLog.isOpen() || m_serverLogToStdout)) {
        const QByteArray entry = "[" + timestamp() + "] " + chunk.toUtf8();
        const qint64 logged = m_serverLog.isOpen() ? m_serverLog.size() : m_serverLogStdoutBytes;
        if (logged + entry.size() <= LocalServer::kMaxServerLogBytes) {
            writeLog(entry);
        } else {
            m_serverLogFull = true;
            writeLog("[" + timestamp() + "] Further output is not logged ("
                     + QByteArray::number(LocalServer::kMaxServerLogBytes / (1024 * 1024))
                     + " MiB reached).\n");
        }
    }

    const bool shown = m_serverOutputShown < LocalServer::kServerOutputShownChars;
    if (m_state == Starting) {
        QString trimmed = shown ? chunk.trimmed() : QString();
        if (!trimmed.isEmpty()) {
            const qsizetype room = LocalServer::kServerOutputShownChars - m_serverOutputShown;
            const bool cut = trimmed.size() > room;
            if (cut) {
                qsizetype end = room;
                if (end > 0 && trimmed.at(end - 1).isHighSurrogate())
                    --end;
                trimmed.truncate(end);
            }
            m_serverOutputShown += cut ? room : trimmed.size();
            if (!trimmed.isEmpty())
                appendHtml(ChatHtml::serverOutput(trimmed));
            if (m_serverOutputShown >= LocalServer::kServerOutputShownChars)
                appendHtml(ChatHtml::serverOutputLogOnly());
            scrollToBottom();
        }
        if (LocalServer::reportsVulkanFailure(chunk)) {
            appendHtml(ChatHtml::vulkanNotice());
            m_statusLabel->setText(QStringLiteral("CPU Mode (Vulkan failed)"));
        }
        if (LocalServer::announcesReady(chunk)) {
            const bool cpuFallback = m_statusLabel->text().contains(QLatin1String("Vulkan failed"));
            updateState(Running);
            resetChat();
            // After the reset, which shows the plain state again.
            if (cpuFallback) {
                m_statusLabel->setText(QStringLiteral("Running (CPU Fallback)"));
                m_statusLabel->setStyleSheet(QStringLiteral("color: ")
                                             + ChatHtml::colour(ColorRole::AiMemoryWarning)
                                             + QStringLiteral("; font-weight: bold;"));
            }
        }
    }
    // The program's own log takes as much of each start's output as the chat
    // would; the server's log has the rest.
    if (m_serverOutputDebugged < LocalServer::kServerOutputShownChars) {
        m_serverOutputDebugged += chunk.size();
        qDebug().noquote() << "AI Server:"
                           << QStringView(chunk).left(LocalServer::kServerOutputShownChars);
    }
}

void AiHelper::onProcessError(QProcess::ProcessError error)
{
    // Killing a server that would not stop reports a crash: that end was
    // asked for.
    if (m_stopRequested)
        return;
    qWarning() << "AI server process error" << error << m_serverProcess->errorString();
    if (error == QProcess::FailedToStart) {
        m_serverPid = 0;
        writeLog("[" + timestamp() + "] Could not start the server: "
                 + m_serverProcess->errorString().toUtf8() + "\n");
        closeLog();
    }
    updateState(Stopped);
    appendHtml(ChatHtml::serverStartError());
}

void AiHelper::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    ServerPidFile(pidFilePath()).clear(m_serverPid);
    m_serverPid = 0;
    // A requested stop writes its own last line and closes the log.
    if (!m_stopRequested) {
        writeLog("[" + timestamp() + "] Server exited"
                 + (status == QProcess::CrashExit ? QByteArray(" abnormally")
                                                  : " with code " + QByteArray::number(exitCode))
                 + ".\n");
        closeLog();
    }
    updateState(Stopped);
    appendHtml(ChatHtml::serverStopped());
}

void AiHelper::endServerProcess()
{
    if (m_serverProcess->state() == QProcess::NotRunning)
        return;
    m_serverProcess->terminate();
    if (!m_serverProcess->waitForFinished(500)) {
        m_serverProcess->kill();
        m_serverProcess->waitForFinished(500);
    }
}

void AiHelper::stopServer()
{
    m_stopRequested = true;
    endServerProcess();
    // A server left by a crashed run of this program, never another's.
    const AiFolders folders = AiFolders::current();
    ServerPidFile(LocalServer::pidFilePath(folders)).endLeftover(LocalServer::programPath(folders));
    if (m_serverLog.isOpen()) {
        writeLog("[" + timestamp() + "] Server stopped.\n");
        closeLog();
    }
    m_stopRequested = false;
    updateState(Stopped);
}
