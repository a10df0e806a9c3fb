/*
 * Runs a separate helper program in modes that end it by a signal, then checks the crash report it
 * leaves behind. runHelper spawns the helper with stdout and stderr sent to sandbox files and
 * turns the wait status into an Outcome. helperLog and crashLine then pull the report line out of
 * the helper's debug.log. The tests compare that line against a fixed shape, the milestone passed
 * as an argument, the code and thread expected for each signal, and the frame list. Each test
 * starts from an empty helper data folder, and core limits are set once for the whole run.
 */
#include "testenv.h"

#include "platform/crashhandler.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// The helper gets this process's environment as it stands at spawn time, so a qputenv made just
// before a spawn, such as XDG_DATA_HOME, reaches it.
extern char** environ;

namespace {

// How a helper run ended: either signaled, with the terminating signal number, or exited, with its
// status. exitCode stays -1 when the spawn failed or neither wait case applied.
struct Outcome {
    bool signaled = false;
    int signal = 0;
    int exitCode = -1;
};

// Runs the helper and reports how it ended; stdout and stderr go to files.
Outcome runHelper(const QStringList& args)
{
    // The helper path doubles as argv[0], so the argument vector starts with it.
    const QByteArray program = CRASHHELPER;
    // storage owns the UTF-8 bytes for the whole call, and argv only holds pointers into it, so
    // storage must outlive posix_spawn.
    QList<QByteArray> storage{program};
    for (const QString& a : args)
        storage.append(a.toUtf8());
    QVector<char*> argv;
    for (QByteArray& s : storage)
        argv.append(s.data());
    // posix_spawn requires a null-terminated argument vector.
    argv.append(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = (TestEnv::sandbox() + "/tmp/helper.out").toUtf8();
    const QByteArray err = (TestEnv::sandbox() + "/tmp/helper.err").toUtf8();
    // Descriptors 1 and 2 of the child are opened on fresh, truncated files, so each run's stdout
    // and stderr can be read afterwards without pipes.
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome outcome;
    // On spawn failure the default Outcome (not signaled, exit code -1) comes back, and every
    // caller's signaled check rejects it.
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) != 0)
        return outcome;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Blocks until the helper ends; a crash shows up as WIFSIGNALED and a normal end as WIFEXITED.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        outcome.signaled = true;
        outcome.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

QString helperLog()
{
    // The helper logs under its own application name, so its debug.log sits in the crashhelper
    // data folder, apart from this test's.
    return QString::fromUtf8(TestEnv::readFile(TestEnv::appDataDir("crashhelper") + "/debug.log"));
}

QString crashLine(const QString& log)
{
    // Returns the first line holding the crash marker, or an empty string when there is none;
    // reportOnSignal treats an empty result as failure.
    for (const QString& line : log.split('\n'))
        if (line.contains("CRASH DETECTED!"))
            return line;
    return {};
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // No core files from the helper's crashes.
        rlimit none{0, 0};
        // Set in this process because the spawned helper inherits resource limits; zero for both
        // soft and hard limits.
        setrlimit(RLIMIT_CORE, &none);
    }

    // Clearing the helper's data folder before each test leaves debug.log with only the current
    // run, so crashLine cannot pick up an older report.
    void init() { QDir(TestEnv::appDataDir("crashhelper")).removeRecursively(); }

    void reportOnSignal_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("thread");
        // Each row gives a helper mode, the signal expected to end it, the code the report must
        // show and the thread it must name. The three SIGSEGV rows share one code; abort and
        // divide by zero each have their own.
        QTest::newRow("segv on main") << "segv" << SIGSEGV << "c0000005" << "main";
        QTest::newRow("segv on worker") << "segv-thread" << SIGSEGV << "c0000005" << "background";
        QTest::newRow("stack overflow on worker")
            << "overflow-thread" << SIGSEGV << "c0000005" << "background";
        QTest::newRow("abort") << "abort" << SIGABRT << "c0000409" << "main";
        QTest::newRow("divide by zero") << "fpe" << SIGFPE << "c0000094" << "main";
    }

    void reportOnSignal()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, code);
        QFETCH(QString, thread);

        const QString milestone = QStringLiteral("Testing \"%1\" \\ step");
        const Outcome outcome = runHelper({mode, milestone});
        QVERIFY(outcome.signaled);
        QCOMPARE(outcome.signal, signal);

        const QString line = crashLine(helperLog());
        QVERIFY2(!line.isEmpty(), qPrintable(helperLog()));
        // One log line in the usual format, the report quoted with its line
        // breaks escaped.
        static const QRegularExpression shape(
            R"re(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[CRIT \] CRASH DETECTED! "(.*)" \(unknown:0\)$)re");
        const auto m = shape.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const QString report = m.captured(1);
        // The header order is fixed: banner, blank line, milestone, exception code, then the
        // address.
        QVERIFY(report.startsWith(
            "Quillory has encountered a critical error and must close.\\n\\nLast Milestone: "
            "Testing \\\"%1\\\" \\\\ step\\nException Code: 0x" + code + "\\nAddress: 0x"));
        QVERIFY(report.contains("\\nThread: " + thread + "\\nCalled from: "));
        QVERIFY(report.endsWith(
            "\\n\\nPlease report this to the developer (a photo of this message is perfect)."));

        // In the escaped report the address is sixteen lowercase hex digits, and the location runs
        // up to the next backslash, which begins the escaped line break.
        static const QRegularExpression address(R"(\\nAddress: 0x([0-9a-f]{16})\\nLocation: ([^\\]+)\\n)");
        const auto a = address.match(report);
        QVERIFY2(a.hasMatch(), qPrintable(report));
        // Only these three modes must fault inside the helper itself; the location is not checked
        // for abort or the worker stack overflow.
        if (mode == "segv" || mode == "fpe" || mode == "segv-thread")
            QVERIFY2(a.captured(2).startsWith("crashhelper+0x"), qPrintable(a.captured(2)));

        // Frames: module+offset entries joined by an escaped line break and two spaces.
        const QString called = report.section("\\nCalled from: ", 1).section("\\n\\nPlease", 0, 0);
        const QStringList frames = called.split("\\n  ");
        // One to twelve frames are accepted. Each must be a module name, +0x and a hex offset,
        // e.g. crashhelper+0x1a2b.
        QVERIFY(!frames.isEmpty() && frames.size() <= 12);
        static const QRegularExpression frame(R"(^\S+\+0x[0-9a-f]+$)");
        for (const QString& f : frames)
            QVERIFY2(frame.match(f).hasMatch(), qPrintable(f));
        // For the main-thread segfault, the helper's own code must appear among the frames.
        if (mode == "segv")
            QVERIFY2(called.contains("crashhelper+0x"), qPrintable(called));

        // The same line goes to stderr.
        const QString err = QString::fromUtf8(TestEnv::readFile(TestEnv::sandbox() + "/tmp/helper.err"));
        // Only the text after the marker is compared, so the stderr copy may carry a different
        // prefix than the log's timestamp and level.
        QVERIFY(err.contains(line.section("CRASH DETECTED!", 1)));
    }

    void defaultMilestone()
    {
        // With no milestone argument, the report must show the milestone the logger starts with.
        const Outcome outcome = runHelper({"segv"});
        QVERIFY(outcome.signaled);
        QVERIFY(crashLine(helperLog()).contains("Last Milestone: Application Initialized\\n"));
    }

    void reportWithoutLog()
    {
        // The log folder cannot be created: the report still reaches stderr.
        TestEnv::writeFile(TestEnv::sandbox() + "/tmp/blocker", "file");
        // A path below a regular file makes the data folder impossible to create. The variable is
        // put back before any check, so a failing check cannot leave later tests pointed at the
        // blocker.
        qputenv("XDG_DATA_HOME", (TestEnv::sandbox() + "/tmp/blocker/data").toUtf8());
        const Outcome outcome = runHelper({"segv"});
        qputenv("XDG_DATA_HOME", (TestEnv::home() + "/.local/share").toUtf8());
        QVERIFY(outcome.signaled);
        QCOMPARE(outcome.signal, SIGSEGV);
        const QString err = QString::fromUtf8(TestEnv::readFile(TestEnv::sandbox() + "/tmp/helper.err"));
        // Only stderr is inspected, since no log file can exist.
        QVERIFY(err.contains("CRASH DETECTED! \"Quillory has encountered a critical error"));
    }

    // A link or a FIFO put where the log is: the report goes to stderr only,
    // saying why, and the link's target keeps its bytes.
    void reportNeverGoesThroughALink_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link") << "segv-link"
                              << " is a symbolic link; Quillory does not write through links.";
        QTest::newRow("FIFO") << "segv-fifo"
                              << " is not a regular file; Quillory writes its logs only to "
                                 "regular files.";
    }

    void reportNeverGoesThroughALink()
    {
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        // target holds known bytes, and its path is passed to the helper as its second argument.
        // Reading KEEP back after the crash shows nothing was written into it.
        const QString target = TestEnv::sandbox() + "/tmp/kept.log";
        QVERIFY(TestEnv::writeFile(target, "KEEP"));
        const Outcome outcome = runHelper({mode, target});
        QVERIFY(outcome.signaled);
        QCOMPARE(outcome.signal, SIGSEGV);
        QCOMPARE(TestEnv::readFile(target), QByteArray("KEEP"));
        const QString err =
            QString::fromUtf8(TestEnv::readFile(TestEnv::sandbox() + "/tmp/helper.err"));
        QVERIFY2(err.contains("CRASH DETECTED! \"Quillory has encountered a critical error"),
                 qPrintable(err));
        const QString log = TestEnv::appDataDir("crashhelper") + "/debug.log";
        // The reason must follow the full debug.log path directly and end with a newline.
        QVERIFY2(err.contains(log + reason + "\n"), qPrintable(err));
    }

    void moduleOffsetOfAddresses()
    {
        // The address of moduleOffset itself lies in this test binary, so the result must name
        // this module with a hex offset.
        const std::string own = moduleOffset(reinterpret_cast<std::uintptr_t>(&moduleOffset));
        QVERIFY2(QString::fromStdString(own).startsWith("tst_crashhandler+0x"), own.c_str());
        // Addresses 0 and 16 are expected to give an empty string, as no module is found there.
        QVERIFY(moduleOffset(0).empty());
        QVERIFY(moduleOffset(16).empty());
    }
};

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
