/*
 * Checks the application logger both in this process and through the crashhelper program.
 * initTestCase seeds a debug.log and a debug.log.old and then calls Logger::init once. The tests
 * after it rely on that one init and on running in declared order: they see the rotated file and
 * banner, append lines and read the whole file back. Each line must be a bracketed timestamp, a
 * five-character level, the message and a source position, and messageOf cuts a line down to its
 * message. Helper runs cover the stdout echo, a missing log folder, a link or FIFO in the log's
 * place, and the size bound.
 */
#include "testenv.h"

#include "core/logger.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>
#include <thread>

namespace {

QStringList linesOf(const QByteArray& bytes)
{
    // Splitting text that ends in a newline leaves an empty last piece, which is dropped. Empty
    // input gives an empty list, because its one empty piece is removed.
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList logLines()
{
    // Rereads the whole file each time, so callers see every line written up to that moment.
    return linesOf(TestEnv::readFile(Logger::getLogPath()));
}

// The message part of a log line.
QString messageOf(const QString& line)
{
    // Levels are padded to five characters (INFO , WARN , CRIT ), and a line without a source
    // position ends with (unknown:0).
    static const QRegularExpression shape(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(DEBUG|INFO |WARN |CRIT |FATAL)\] (.*) \(unknown:0\)$)");
    const auto m = shape.match(line);
    // A line that does not fit comes back prefixed with <malformed, which the thread test searches
    // for, and it keeps the raw line for failure messages.
    return m.hasMatch() ? m.captured(2) : QStringLiteral("<malformed: %1>").arg(line);
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Before init the log path is empty.
        QCOMPARE(Logger::getLogPath(), QString());
        const QString folder = TestEnv::appDataDir("tst_logger");
        // A previous log and an older one are seeded so the test can see init move debug.log to
        // debug.log.old, replacing the older file.
        QVERIFY(TestEnv::writeFile(folder + "/debug.log", "previous run\n"));
        QVERIFY(TestEnv::writeFile(folder + "/debug.log.old", "run before that\n"));
        // Init runs once here for the whole test case; the version string reappears in the
        // banner's second line.
        Logger::init("9.8.7-test");
    }

    void rotatesAndWritesBanner()
    {
        const QString folder = TestEnv::appDataDir("tst_logger");
        QCOMPARE(Logger::getLogPath(), folder + "/debug.log");
        QCOMPARE(TestEnv::readFile(folder + "/debug.log.old"), QByteArray("previous run\n"));

        const QStringList lines = logLines();
        // The banner takes the first eight lines, one startup fact each, in this fixed order.
        QVERIFY(lines.size() >= 8);
        QCOMPARE(messageOf(lines[0]), QString("--- Logger Initialized ---"));
        QCOMPARE(messageOf(lines[1]), QString("App Version: \"9.8.7-test\""));
        QCOMPARE(messageOf(lines[2]), "Log Path: \"" + folder + "/debug.log\"");
        QCOMPARE(messageOf(lines[3]), "App Path: \"" + QCoreApplication::applicationDirPath() + "\"");
        QVERIFY(messageOf(lines[4]).startsWith("OS Type: \""));
        QVERIFY(messageOf(lines[5]).startsWith("OS Version: \""));
        QCOMPARE(messageOf(lines[6]), "Architecture: \"" + QSysInfo::currentCpuArchitecture() + "\"");
        QVERIFY(messageOf(lines[7]).startsWith("Username: \""));
    }

    void secondInitChangesNothing()
    {
        const int before = logLines().size();
        // A second init with another version must add no lines, and the .old file from the first
        // init must still exist.
        Logger::init("other");
        QCOMPARE(logLines().size(), before);
        QVERIFY(QFile::exists(Logger::getLogPath() + ".old"));
    }

    void levelsAndVerbatimText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("word");
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO ";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARN ";
        QTest::newRow("critical") << int(QtCriticalMsg) << "CRIT ";
    }

    void levelsAndVerbatimText()
    {
        QFETCH(int, type);
        QFETCH(QString, word);
        // %1, %4 and %5 are checked to come out verbatim rather than filled in as placeholders.
        const QString text = QStringLiteral("keeps %1 and %4 and %5");
        switch (QtMsgType(type)) {
        case QtDebugMsg: qDebug().noquote() << text; break;
        case QtInfoMsg: qInfo().noquote() << text; break;
        case QtWarningMsg: qWarning().noquote() << text; break;
        // Critical takes the default branch; fatal is not logged here, because qFatal would end
        // the process.
        default: qCritical().noquote() << text; break;
        }
        const QString last = logLines().last();
        QVERIFY2(last.contains("] [" + word + "] keeps %1 and %4 and %5 (unknown:0)"), qPrintable(last));
    }

    void formatLineWithPosition()
    {
        // 89 ms must appear zero-padded to three digits as 089.
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        // A default context has no file, so the position falls back to unknown:0; with file and
        // line set it becomes file.cpp:42. %2 in the text stays as it is.
        QMessageLogContext none;
        QCOMPARE(Logger::formatLine(when, QtFatalMsg, none, "down %2"),
                 QString("[2026-03-04 05:06:07.089] [FATAL] down %2 (unknown:0)"));
        QMessageLogContext placed("file.cpp", 42, "f()", "default");
        QCOMPARE(Logger::formatLine(when, QtWarningMsg, placed, "x"),
                 QString("[2026-03-04 05:06:07.089] [WARN ] x (file.cpp:42)"));
    }

    void milestones()
    {
        // Before any set, the milestone is the default that the crash report also falls back to.
        QCOMPARE(Logger::getMilestone(), QString("Application Initialized"));
        Logger::setMilestone("MainWindow: Creating LibrarySidebar");
        QCOMPARE(Logger::getMilestone(), QString("MainWindow: Creating LibrarySidebar"));
        QCOMPARE(messageOf(logLines().last()),
                 QString("[Milestone] \"MainWindow: Creating LibrarySidebar\""));
        // The logged form escapes the quote with a backslash and turns the line break into a
        // backslash and n, keeping the milestone on one log line.
        Logger::setMilestone("quote \" and\nbreak");
        QCOMPARE(messageOf(logLines().last()), QString("[Milestone] \"quote \\\" and\\nbreak\""));
    }

    void linesFromThreadsNeverInterleave()
    {
        const int before = logLines().size();
        std::vector<std::thread> threads;
        // Four threads write 200 lines each, each over 100 characters long. All 800 lines must
        // arrive whole and parse, which fails if writes from two threads mix within one line.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i)
                    qInfo().noquote() << QStringLiteral("thread %1 line %2 ").arg(t).arg(i)
                                             + QString(100, QChar('x'));
            });
        for (auto& th : threads)
            th.join();
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), before + 800);
        for (int i = before; i < lines.size(); ++i)
            QVERIFY2(!messageOf(lines[i]).startsWith("<malformed"), qPrintable(lines[i]));
    }

    void echoesToStdoutAndFallsSilentWithoutFolder()
    {
        // A helper process logs one warning: stdout carries the file's line.
        QProcess helper;
        // crashhelper sits beside this test binary; in log mode the run must end with exit code 0.
        helper.start(QCoreApplication::applicationDirPath() + "/crashhelper", {"log"});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), 0);
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        const QString file = QString::fromUtf8(
            TestEnv::readFile(TestEnv::appDataDir("crashhelper") + "/debug.log"));
        QVERIFY(out.contains("[WARN ] helper line 42 (unknown:0)\n"));
        // stdout must match the file exactly, so every line written to the file is echoed
        // unchanged.
        QCOMPARE(out, file);

        // When the log folder cannot be created the program runs on, silent.
        TestEnv::writeFile(TestEnv::sandbox() + "/tmp/blocker", "file");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the helper's environment changes, so this test's own logger is unaffected.
        env.insert("XDG_DATA_HOME", TestEnv::sandbox() + "/tmp/blocker/data");
        QProcess silent;
        silent.setProcessEnvironment(env);
        silent.start(QCoreApplication::applicationDirPath() + "/crashhelper", {"log"});
        QVERIFY(silent.waitForFinished(30000));
        QCOMPARE(silent.exitStatus(), QProcess::NormalExit);
        QCOMPARE(silent.exitCode(), 0);
        QCOMPARE(silent.readAllStandardOutput(), QByteArray());
    }

    // Where a link or a FIFO stands in the log's place, nothing is written
    // through it and nothing waits for a reader: every line goes to stdout,
    // which says why once.
    void neverWritesThroughALinkOrIntoAFifo_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link") << "log-link"
                              << " is a symbolic link; Quillory does not write through links.";
        QTest::newRow("FIFO") << "log-fifo"
                              << " is not a regular file; Quillory writes its logs only to "
                                 "regular files.";
    }

    void neverWritesThroughALinkOrIntoAFifo()
    {
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        const QString target = TestEnv::sandbox() + "/tmp/kept.log";
        QVERIFY(TestEnv::writeFile(target, "KEEP"));
        QProcess helper;
        helper.start(QCoreApplication::applicationDirPath() + "/crashhelper", {mode, target});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        const QString log = TestEnv::appDataDir("crashhelper") + "/debug.log";
        // In link mode the link stays in place pointing at target; in FIFO mode something other
        // than a regular file must exist at the log path.
        if (mode == "log-link")
            QCOMPARE(QFileInfo(log).symLinkTarget(), target);
        else
            QVERIFY(!QFileInfo(log).isFile() && QFileInfo::exists(log));
        QCOMPARE(TestEnv::readFile(target), QByteArray("KEEP"));

        QStringList messages;
        for (const QString& line : linesOf(helper.readAllStandardOutput()))
            messages.append(messageOf(line));
        // The reason appears exactly once, whatever number of lines follow, and the helper's own
        // lines still reach stdout.
        QCOMPARE(messages.count(log + reason), 1);
        QVERIFY(messages.contains("helper line 42"));
        QVERIFY(messages.contains("helper line 43"));
        // The link or FIFO is removed so the next row and later tests find nothing left at the log
        // path.
        QVERIFY(QFile::remove(log));
    }

    // A helper bounds its log to 64 KiB and logs 1 MiB of lines: the file
    // stops within the bound with a last line saying so, stdout carries
    // every line, and a crash afterwards still reaches the file.
    void fileStopsAtItsBound_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("full") << "log-full";
        QTest::newRow("full, then a crash") << "log-full-segv";
    }

    void fileStopsAtItsBound()
    {
        QFETCH(QString, mode);
        // Core files are disabled because the crash row ends the helper by a signal; QProcess
        // children inherit the limit.
        rlimit noCoreFiles{0, 0};
        setrlimit(RLIMIT_CORE, &noCoreFiles);
        QProcess helper;
        helper.start(QCoreApplication::applicationDirPath() + "/crashhelper", {mode});
        // The timeout is generous because about 1 MiB of lines goes to both the file and stdout.
        QVERIFY(helper.waitForFinished(120000));
        const QByteArray file = TestEnv::readFile(TestEnv::appDataDir("crashhelper") + "/debug.log");
        const QStringList out = linesOf(helper.readAllStandardOutput());
        QStringList lines = linesOf(file);

        const QString notice =
            QStringLiteral("The log reached 16 MiB; later messages of this run are not written to it.");
        // The crash report comes after the bound was reached, so it is taken off the end before
        // the notice check.
        if (mode == QLatin1String("log-full-segv")) {
            QVERIFY(!lines.isEmpty());
            QVERIFY2(lines.takeLast().contains("CRASH DETECTED!"), qPrintable(file.right(300)));
        }
        QVERIFY(lines.size() > 8);
        QCOMPARE(messageOf(lines.last()), notice);
        // Counts the bytes of every line before the notice, with one newline each: join adds n-1
        // newlines and the +1 adds the last. E.g. two lines of 10 bytes give 10+1+10+1 = 22.
        const qint64 withoutNotice = lines.mid(0, lines.size() - 1).join('\n').toUtf8().size() + 1;
        QVERIFY2(withoutNotice <= 64 * 1024, qPrintable(QString::number(withoutNotice)));

        // stdout holds the file's lines in order, then every later one.
        QCOMPARE(out.mid(0, lines.size()), lines);
        QStringList messages;
        for (const QString& line : out)
            messages.append(messageOf(line));
        QCOMPARE(messages.count(notice), 1);
        // Numbered lines must appear as 0, 1, 2 and so on, with none missing or out of order.
        int next = 0;
        for (const QString& message : std::as_const(messages)) {
            if (message.startsWith(QLatin1String("line ")))
                QCOMPARE(message.section(' ', 1, 1).toInt(), next++);
        }
        // 1 MiB of messages of about 108 characters each.
        QVERIFY2(next > 9000, qPrintable(QString::number(next)));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
