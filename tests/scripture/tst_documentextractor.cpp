/*
 * Runs DocumentExtractor against /bin/sh one-liners and checks the result it reports for output
 * under, at and over a byte budget, for a missing program, for a noisy error stream, for a time
 * limit and for how the program ended. Each test builds an extractor with kBudget, spies on its
 * finished signal, calls start, then waits on the spy. A lambda connected before start records
 * whether the child's pid had already gone when finished fired. After the wait each test checks
 * result(), output() and the other accessors, then waits 50 ms more so a late second emission
 * would be counted.
 */
#include "testenv.h"

#include "scripture/documentextractor.h"

#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

using Result = DocumentExtractor::Result;

// Every boundary in budget_data is derived from this value: 999, 1000 and 1001 bytes for the
// edges, and 50 000 for the row far over it.
constexpr qint64 kBudget = 1000;

// A shell line that writes `bytes` zero bytes, then, when told to, keeps
// running as if there were more to come.
QStringList writer(qint64 bytes, bool keepRunning)
{
    // head -c N /dev/zero writes exactly N zero bytes. With keepRunning, exec sleep 30 replaces
    // the shell, so the same pid stays alive but writes nothing more. That is how a test can tell
    // an extractor that stops a live program from one that only waited for it to quit.
    return {"-c", QStringLiteral("head -c %1 /dev/zero; %2").arg(bytes).arg(keepRunning ? "exec sleep 30" : "true")};
}

bool processGone(qint64 pid)
{
    // Signal 0 sends nothing and only tests the pid. A child that has exited but has not been
    // reaped still answers, so true means the child was ended and also reaped.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace

// An outside program's output read as it arrives, under a budget.
class TestDocumentExtractor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    // Exactly kBudget bytes is still Ok, so the budget is inclusive, and writing nothing at all is
    // reported as Empty rather than Ok.
    void budget_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("keepRunning");
        QTest::addColumn<Result>("result");
        QTest::newRow("one under") << kBudget - 1 << false << Result::Ok;
        QTest::newRow("exactly the budget") << kBudget << false << Result::Ok;
        QTest::newRow("one over, program ended") << kBudget + 1 << false << Result::TooLarge;
        QTest::newRow("one over, program still writing") << kBudget + 1 << true << Result::TooLarge;
        QTest::newRow("far over, program still writing") << 50 * kBudget << true << Result::TooLarge;
        QTest::newRow("nothing written") << qint64(0) << false << Result::Empty;
    }

    void budget()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, keepRunning);
        QFETCH(Result, result);
        DocumentExtractor extractor(kBudget);
        QCOMPARE(extractor.budget(), kBudget);
        QSignalSpy finished(&extractor, &DocumentExtractor::finished);
        // pid is filled in after start returns, and the lambda reads it by reference. If finished
        // were emitted inside start, pid would still be 0 and endedWhenReported would stay false.
        qint64 pid = 0;
        bool endedWhenReported = false;
        connect(&extractor, &DocumentExtractor::finished, this,
                [&] { endedWhenReported = pid > 0 && processGone(pid); });
        extractor.start("/bin/sh", writer(bytes, keepRunning));
        // A nonzero pid read straight after start shows the child was launched synchronously,
        // before any event loop turn.
        pid = extractor.processId();
        QVERIFY(pid > 0);
        QVERIFY(extractor.isRunning());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<Result>(), result);
        QCOMPARE(extractor.result(), result);
        QVERIFY(!extractor.isRunning());
        // The program is gone by the time the result arrives, also one
        // that would have gone on writing.
        QVERIFY(endedWhenReported);
        // Only an Ok result keeps the output; a TooLarge result drops every byte, even those that
        // fitted the budget.
        if (result == Result::Ok)
            QCOMPARE(extractor.output(), QByteArray(bytes, '\0'));
        else
            QCOMPARE(extractor.output(), QByteArray());
        // The bound is the larger of what was written and the budget plus 64 KiB. For the 50
        // 000-byte rows that is 66 536, so the extractor must stop reading soon after the budget
        // is passed rather than drain the pipe.
        QVERIFY(extractor.bytesReceived() <= qMax(bytes, kBudget + 64 * 1024));
        // Nothing more comes later.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void missingProgram_data()
    {
        QTest::addColumn<QString>("program");
        // A path under the sandbox that does not exist, and an empty program name: both must be
        // reported as ToolMissing.
        QTest::newRow("not there") << TestEnv::sandbox() + "/no-such-program";
        QTest::newRow("no name") << QString();
    }

    void missingProgram()
    {
        QFETCH(QString, program);
        DocumentExtractor extractor(kBudget);
        QSignalSpy finished(&extractor, &DocumentExtractor::finished);
        extractor.start(program, {});
        // Reported from the event loop, after the caller could connect.
        QCOMPARE(finished.count(), 0);
        // The signal arrives only once the spy's wait runs the event loop, matching the comment
        // above.
        QVERIFY(finished.wait(5000));
        QCOMPARE(extractor.result(), Result::ToolMissing);
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void errorOutputIsCapped()
    {
        DocumentExtractor extractor(kBudget);
        QSignalSpy finished(&extractor, &DocumentExtractor::finished);
        // 200 000 'e' bytes go to stderr and only "text\n" goes to stdout. The Ok result with a
        // budget of 1000 shows that error output does not count against the budget.
        extractor.start("/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' e >&2; echo text"});
        QVERIFY(finished.wait(10000));
        QCOMPARE(extractor.result(), Result::Ok);
        QCOMPARE(extractor.output(), QByteArray("text\n"));
        // Only the first kMaxToolErrorBytes of stderr are kept; the rest is read and discarded.
        QCOMPARE(extractor.errors(), QByteArray(kMaxToolErrorBytes, 'e'));
    }

    // A program that runs past its time limit is ended and its output
    // dropped; one that ends by itself tells whether it ended cleanly.
    void timeLimitAndEnd_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("limitMs");   // 0: the default
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("clean");
        QTest::newRow("in time") << "echo text" << 10000 << Result::Ok << true;
        // With no setTimeLimit call, the default limit must comfortably exceed a 0.3 s run.
        QTest::newRow("default limit") << "sleep 0.3; echo text" << 0 << Result::Ok << true;
        // "part" was written before the limit passed, yet TooSlow drops it, so output() is empty
        // for these rows.
        QTest::newRow("past the limit") << "echo part; exec sleep 30" << 300 << Result::TooSlow
                                        << false;
        // Told to stop, it does not: killed after the grace time.
        QTest::newRow("past the limit, deaf to SIGTERM")
            << "trap '' TERM; echo part; exec sleep 30" << 300 << Result::TooSlow << false;
        // A nonzero exit and a crash by SIGSEGV still give Ok when output arrived. endedCleanly()
        // is the only thing that reports how the program ended.
        QTest::newRow("exit code 3") << "echo text; exit 3" << 10000 << Result::Ok << false;
        QTest::newRow("crashed") << "echo text; kill -SEGV $$" << 10000 << Result::Ok << false;
    }

    void timeLimitAndEnd()
    {
        QFETCH(QString, script);
        QFETCH(int, limitMs);
        QFETCH(Result, result);
        QFETCH(bool, clean);
        DocumentExtractor extractor(kBudget);
        // A limitMs of 0 leaves the limit the constructor set.
        if (limitMs > 0)
            extractor.setTimeLimit(limitMs);
        QSignalSpy finished(&extractor, &DocumentExtractor::finished);
        qint64 pid = 0;
        bool endedWhenReported = false;
        connect(&extractor, &DocumentExtractor::finished, this,
                [&] { endedWhenReported = pid > 0 && processGone(pid); });
        extractor.start("/bin/sh", {"-c", script});
        pid = extractor.processId();
        // Twenty seconds covers the 300 ms limit plus the grace period before SIGKILL in the row
        // that ignores SIGTERM.
        QVERIFY(finished.wait(20000));
        QCOMPARE(extractor.result(), result);
        QCOMPARE(extractor.endedCleanly(), clean);
        QVERIFY(endedWhenReported);
        QCOMPARE(extractor.output(), result == Result::Ok ? QByteArray("text\n") : QByteArray());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void deletingEndsTheProgram()
    {
        qint64 pid = 0;
        {
            DocumentExtractor extractor(kBudget);
            extractor.start("/bin/sh", {"-c", "exec sleep 30"});
            pid = extractor.processId();
            QVERIFY(pid > 0);
        }
        // This is checked right after the scope closes, with no event loop turn in between. The
        // destructor itself must therefore end and reap the child.
        QVERIFY(processGone(pid));
    }
};

// No widgets are used here, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestDocumentExtractor)
#include "tst_documentextractor.moc"
