#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// The most text an outside program may hand the document view: the HTML of
// an EPUB's pages, or the text pdftotext gives.
constexpr qint64 kMaxDocumentTextBytes = 32 * 1024 * 1024;
// The most a document's table of contents may hold: an EPUB's ".ncx", the
// outline pdftohtml writes for a PDF.
constexpr qint64 kMaxContentsBytes = 4 * 1024 * 1024;
// How long pdftohtml may take over a PDF's outline, and unzip over an EPUB's
// ".ncx".
constexpr int kContentsTimeLimitMs = 10000;
// How long pdftotext may take over a PDF's text, and unzip over an EPUB's
// pages.
constexpr int kTextTimeLimitMs = 60000;
// The most of a program's error output that is kept for the log.
constexpr qint64 kMaxToolErrorBytes = 64 * 1024;

// Runs one outside program that writes a document's text to its standard
// output, and reads that output as it arrives, under a byte budget. A
// program whose output passes the budget is ended at once and its output
// dropped, so a small archive that unpacks to gigabytes never reaches
// memory or a view. The program ends with Quillory, however Quillory ends.
class DocumentExtractor : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Running,
        Ok,          // the program ended; output() holds all it wrote
        Empty,       // the program ended without output
        ToolMissing, // the program could not be started
        TooLarge,    // the output passed the budget; the program was ended
        TooSlow,     // the program ran past its time limit and was ended
    };
    Q_ENUM(Result)

    explicit DocumentExtractor(qint64 budgetBytes, QObject* parent = nullptr);
    // A program still running is ended.
    ~DocumentExtractor() override;

    // A program that has not ended this many milliseconds after its start
    // is told to stop, and killed if it does not (ChildProcess), with
    // TooSlow. Set before start().
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }
    // Starts the program (an empty name counts as missing). finished() is
    // always emitted later, from the event loop, never from within start().
    void start(const QString& program, const QStringList& arguments);

    bool isRunning() const { return m_result == Result::Running && m_started; }
    Result result() const { return m_result; }
    qint64 budget() const { return m_budget; }
    // What the program wrote: what arrived so far while it runs, all of it
    // after Ok, nothing otherwise.
    const QByteArray& output() const { return m_output; }
    // The bytes read from its standard output before it ended or was ended.
    qint64 bytesReceived() const { return m_received; }
    // The start of its error output, at most kMaxToolErrorBytes.
    const QByteArray& errors() const { return m_errors; }
    // The process id while the program runs, else 0 (for tests).
    qint64 processId() const;
    // True once the program has ended by itself with exit code 0 (a crash
    // may leave output that is only a part).
    bool endedCleanly() const { return m_endedCleanly; }

signals:
    // A piece of output within the budget, as it arrives; together the
    // pieces are output() so far.
    void outputArrived(const QByteArray& chunk);
    void finished(DocumentExtractor::Result result);

private:
    void readOutput();
    void readErrors();
    void onFinished();
    void finish(Result result);
    void endProgram();

    const qint64 m_budget;
    QProcess* m_process = nullptr;
    QByteArray m_output;
    QByteArray m_errors;
    qint64 m_received = 0;
    Result m_result = Result::Running;
    bool m_started = false;
    bool m_endedCleanly = false;
    int m_timeLimitMs = kTextTimeLimitMs;
};
