/*
 * Runs one outside program through QProcess and collects its standard output under a byte budget.
 * start connects the output, error-output, finish and start-failure signals. readOutput gathers
 * chunks and stops the program once the budget is passed, readErrors keeps a capped start of the
 * error output, and onFinished drains the last bytes and chooses the result. Every outcome goes
 * through finish, which sets m_result once and emits finished, so the first outcome wins and later
 * ones are ignored.
 */
#include "documentextractor.h"

#include "platform/childprocess.h"

#include <QProcess>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// How long the end of a program that was told to stop is waited for.
constexpr int kEndWaitMs = 2000;

} // namespace

DocumentExtractor::DocumentExtractor(qint64 budgetBytes, QObject* parent)
    : QObject(parent)
    , m_budget(budgetBytes)
{
}

DocumentExtractor::~DocumentExtractor()
{
    // The process is disconnected first, so its signals during the kill cannot call back into an
    // object being destroyed.
    if (m_process) {
        disconnect(m_process, nullptr, this, nullptr);
        endProgram();
    }
}

qint64 DocumentExtractor::processId() const
{
    // Returns 0 before start, when the program name was empty, and once the program has ended.
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

void DocumentExtractor::start(const QString& program, const QStringList& arguments)
{
    m_started = true;
    if (program.isEmpty()) {
        // An empty name is reported through a zero timer, so finished reaches slots connected
        // after start returns.
        QTimer::singleShot(0, this, [this] { finish(Result::ToolMissing); });
        return;
    }
    m_process = new QProcess(this);
    // Standard input is the null device, so a program that reads input meets end-of-file at once
    // instead of waiting.
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &DocumentExtractor::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &DocumentExtractor::readErrors);
    connect(m_process, &QProcess::finished, this, &DocumentExtractor::onFinished);
    // A start failure may be reported within start() itself; the result
    // still arrives from the event loop, after the caller has connected.
    connect(
        m_process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(Result::ToolMissing);
        },
        Qt::QueuedConnection);
    // The time limit is read here, which is why setTimeLimit only counts before start.
    ChildProcess::start(*m_process, program, arguments, m_timeLimitMs, QIODevice::ReadOnly);
}

void DocumentExtractor::readOutput()
{
    // Once a result is set, as after TooLarge, nothing more is read.
    if (m_result != Result::Running || !m_process)
        return;
    const QByteArray chunk = m_process->readAllStandardOutput();
    m_received += chunk.size();
    // Every chunk counts toward the budget: with a budget of 100, chunks of 60 and 50 reach 110
    // and end the program, while exactly 100 still passes.
    if (m_received > m_budget) {
        // Nothing of an oversized document is kept or shown.
        m_output = QByteArray();
        endProgram();
        finish(Result::TooLarge);
        return;
    }
    m_output += chunk;
    if (!chunk.isEmpty())
        emit outputArrived(chunk);
}

void DocumentExtractor::readErrors()
{
    if (!m_process)
        return;
    const QByteArray chunk = m_process->readAllStandardError();
    // Once m_errors is full, room is zero or less and later chunks are dropped; otherwise the
    // first room bytes of the chunk are kept.
    const qint64 room = kMaxToolErrorBytes - m_errors.size();
    if (room > 0)
        m_errors += chunk.left(room);
}

void DocumentExtractor::onFinished()
{
    if (m_result != Result::Running)
        return;
    // The last output is drained first; that drain may itself finish with TooLarge, hence the
    // second check.
    readOutput();
    readErrors();
    if (m_result != Result::Running)
        return;
    // What a program that ran out of time wrote is no whole answer.
    if (ChildProcess::ranOutOfTime(*m_process)) {
        finish(Result::TooSlow);
        return;
    }
    // Set only on this path, so endedCleanly stays false after every other result.
    m_endedCleanly =
        m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    // A program that wrote something and then crashed still counts as Ok; only endedCleanly tells
    // the two apart.
    finish(m_output.isEmpty() ? Result::Empty : Result::Ok);
}

void DocumentExtractor::endProgram()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // Signals are blocked during the kill, so it sends nothing into onFinished or the error
    // handler; the wait lasts at most 2 seconds.
    const QSignalBlocker blocker(m_process);
    m_process->kill();
    m_process->waitForFinished(kEndWaitMs);
}

void DocumentExtractor::finish(Result result)
{
    if (m_result != Result::Running)
        return;
    m_result = result;
    // Output is kept only for Ok, so output() is empty after any other result.
    if (result != Result::Ok)
        m_output = QByteArray();
    emit finished(result);
}
