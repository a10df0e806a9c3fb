/*
 * Checks how SystemProbe finds total memory in meminfo-style text and display controllers in lspci
 * output, and how ModelAdvice turns those into a rounded GB figure and a graphics class. The
 * parsers are fed fixed text. The end-to-end tests put a link named lspci, pointing at the
 * FAKE_LSPCI program, first on PATH and steer it through FAKE_LSPCI_* environment variables so it
 * prints a chosen file, sleeps, or writes its pid. cleanup restores PATH, unsets those variables
 * and clears the shared instance's cache after every test, so no kept answer leaks into the next
 * test.
 */
#include "testenv.h"

#include "ai/modeladvice.h"
#include "app/settingstab.h"
#include "platform/systemprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// MemTotal is 16318412 kB, which is expected as 16318412*1024 bytes and rounds to 16 GB.
const char* const kMeminfo =
    "MemTotal:       16318412 kB\n"
    "MemFree:         1183492 kB\n"
    "MemAvailable:    9287332 kB\n"
    "Buffers:          412884 kB\n"
    "Cached:          7563264 kB\n"
    "SwapTotal:       2097148 kB\n";

// Optimus laptop: integrated Intel and a discrete NVIDIA 3D controller.
const char* const kLaptop =
    "00:00.0 Host bridge: Intel Corporation Xeon E3-1200 v6/7th Gen Core Processor Host "
    "Bridge/DRAM Registers (rev 08)\n"
    "00:02.0 VGA compatible controller: Intel Corporation UHD Graphics 620 (rev 07)\n"
    "00:14.0 USB controller: Intel Corporation Sunrise Point-LP USB 3.0 xHCI Controller (rev 21)\n"
    "01:00.0 3D controller: NVIDIA Corporation GP108M [GeForce MX150] (rev a1)\n";

// One VGA controller whose vendor carries a bracketed tag, plus an audio function of the same
// card. Only the VGA line should become a name.
const char* const kAmd =
    "00:00.0 Host bridge: Advanced Micro Devices, Inc. [AMD] Family 17h (Models 00h-0fh) Root "
    "Complex\n"
    "0a:00.0 VGA compatible controller: Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere "
    "[Radeon RX 470/480/570/570X/580/580X/590] (rev e7)\n"
    "0a:00.1 Audio device: Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere HDMI Audio [Radeon "
    "RX 470/480 / 570/580/590]\n";

// Slots carry a domain prefix ("0000:"). The parsed name must still start right after the class
// and end before the "(rev ..)" suffix.
const char* const kIntel =
    "0000:00:02.0 VGA compatible controller: Intel Corporation Alder Lake-P GT2 [Iris Xe "
    "Graphics] (rev 0c)\n"
    "0000:00:1f.3 Audio device: Intel Corporation Alder Lake PCH-P High Definition Audio "
    "Controller (rev 01)\n";

// A virtual machine: Intel parts, but no display controller by a known maker.
const char* const kNone =
    "00:00.0 Host bridge: Intel Corporation 440FX - 82441FX PMC [Natoma] (rev 02)\n"
    "00:01.0 ISA bridge: Intel Corporation 82371SB PIIX3 ISA [Natoma/Triton II]\n"
    "00:02.0 VGA compatible controller: Device 1234:1111 (rev 02)\n"
    "00:03.0 Ethernet controller: Red Hat, Inc. Virtio network device\n";

// A "Display controller" class line. It is kept as a name but classified as no GPU.
const char* const kServerDisplay =
    "03:00.0 Display controller: Matrox Electronics Systems Ltd. MGA G200eW WPCM450 (rev 0a)\n";

} // namespace

class TestSystemProbe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // The bin directory holds only a link named lspci, so placing it first on PATH makes a
        // PATH lookup find the fake.
        m_bin = TestEnv::sandbox() + "/bin";
        QVERIFY(QDir().mkpath(m_bin));
        // The old link is removed first because QFile::link does not replace an existing file.
        QFile::remove(m_bin + "/lspci");
        QVERIFY(QFile::link(QStringLiteral(FAKE_LSPCI), m_bin + "/lspci"));
        // A directory with no lspci in it. Using it as the whole PATH makes lspci unfindable.
        m_emptyBin = TestEnv::sandbox() + "/emptybin";
        QVERIFY(QDir().mkpath(m_emptyBin));
        // Original PATH, kept so cleanup can restore it after tests that replace it.
        m_path = qgetenv("PATH");
    }

    void cleanup()
    {
        qputenv("PATH", m_path);
        qunsetenv("FAKE_LSPCI_OUTPUT");
        qunsetenv("FAKE_LSPCI_SLEEP");
        qunsetenv("FAKE_LSPCI_PIDFILE");
        // graphicsCardNames results are kept for the run, so the shared instance must forget them
        // between tests.
        SystemProbe::instance()->clearCache();
    }

    void memTotal_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("gb");
        QTest::newRow("16 GB machine") << QByteArray(kMeminfo) << qint64(16318412) * 1024 << 16;
        // 7989112 kB is about 7.62 GiB, which rounds to 8. 33554432 kB is exactly 32 GiB. The
        // missing, garbage and empty rows all give 0 bytes and 0 GB.
        QTest::newRow("8 GB rounds up") << QByteArray("MemTotal:        7989112 kB\n") << qint64(7989112) * 1024 << 8;
        QTest::newRow("not first line") << QByteArray("MemFree: 1 kB\nMemTotal: 33554432 kB\n") << qint64(33554432) * 1024 << 32;
        QTest::newRow("missing") << QByteArray("MemFree: 1183492 kB\n") << qint64(0) << 0;
        QTest::newRow("garbage") << QByteArray("MemTotal: lots kB\n") << qint64(0) << 0;
        QTest::newRow("empty") << QByteArray() << qint64(0) << 0;
    }

    void memTotal()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(qint64, bytes);
        QFETCH(int, gb);
        // The parsed byte count feeds roundedGB, so a parse error shows up in both checks.
        QCOMPARE(SystemProbe::parseMemTotal(meminfo), bytes);
        QCOMPARE(ModelAdvice::roundedGB(bytes), gb);
    }

    void displayControllers_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("gpu");
        QTest::addColumn<int>("vram");
        QTest::addColumn<bool>("hasGpu");
        // Only the VGA and 3D controller lines are kept, with their "(rev ..)" suffix cut. The
        // host bridge and USB lines are dropped. The second entry decides the class, with 4 GB.
        QTest::newRow("Intel and NVIDIA")
            << QByteArray(kLaptop)
            << QStringList{"Intel Corporation UHD Graphics 620", "NVIDIA Corporation GP108M [GeForce MX150]"}
            << "NVIDIA GeForce GPU" << 4 << true;
        QTest::newRow("[AMD/ATI]")
            << QByteArray(kAmd)
            << QStringList{"Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]"}
            << "AMD Radeon GPU" << 4 << true;
        QTest::newRow("Intel with domain")
            << QByteArray(kIntel)
            << QStringList{"Intel Corporation Alder Lake-P GT2 [Iris Xe Graphics]"}
            << "Intel Graphics" << 0 << true;
        // Bridges from a known vendor do not make a GPU. The controller with an unknown device ID
        // is kept as a name but classed as none.
        QTest::newRow("virtual machine: Intel bridges do not count")
            << QByteArray(kNone) << QStringList{"Device 1234:1111"} << "None Detected" << 0 << false;
        QTest::newRow("display controller") << QByteArray(kServerDisplay)
            << QStringList{"Matrox Electronics Systems Ltd. MGA G200eW WPCM450"} << "None Detected" << 0 << false;
        QTest::newRow("no output") << QByteArray() << QStringList() << "None Detected" << 0 << false;
    }

    void displayControllers()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, names);
        QFETCH(QString, gpu);
        QFETCH(int, vram);
        QFETCH(bool, hasGpu);
        // classifyGraphics sees only the parsed names, so each row checks the parser first.
        QCOMPARE(SystemProbe::parseDisplayControllers(listing), names);
        const ModelAdvice::Graphics g = ModelAdvice::classifyGraphics(names);
        QCOMPARE(g.name, gpu);
        QCOMPARE(g.vramGB, vram);
        QCOMPARE(g.hasGpu, hasGpu);
    }

    void memoryFromAFile()
    {
        // A private instance is used, so setMemInfoPath leaves the shared one untouched.
        SystemProbe probe;
        const QString file = TestEnv::sandbox() + "/meminfo";
        QVERIFY(TestEnv::writeFile(file, kMeminfo));
        probe.setMemInfoPath(file);
        QCOMPARE(probe.physicalMemoryBytes(), qint64(16318412) * 1024);
        // An unreadable path yields 0 rather than an error.
        probe.setMemInfoPath(TestEnv::sandbox() + "/missing");
        QCOMPARE(probe.physicalMemoryBytes(), qint64(0));
        // This computer's own file.
        SystemProbe real;
        QVERIFY(real.physicalMemoryBytes() > 0);
    }

    // The whole path: found through PATH, run, parsed, and kept for the run.
    void fakeLspciIsRunOnceAndKept()
    {
        // The fake prints the file named by FAKE_LSPCI_OUTPUT and writes to FAKE_LSPCI_PIDFILE
        // each time it runs.
        const QString output = TestEnv::sandbox() + "/lspci-output";
        const QString pidFile = TestEnv::sandbox() + "/lspci-runs";
        QVERIFY(TestEnv::writeFile(output, kLaptop));
        qputenv("FAKE_LSPCI_OUTPUT", output.toLocal8Bit());
        qputenv("FAKE_LSPCI_PIDFILE", pidFile.toLocal8Bit());
        qputenv("PATH", (m_bin + ":" + m_path).toLocal8Bit());

        SystemProbe probe;
        const QStringList expected{"Intel Corporation UHD Graphics 620",
                                   "NVIDIA Corporation GP108M [GeForce MX150]"};
        QCOMPARE(probe.graphicsCardNames(), expected);
        // Removing the pid file makes any later run detectable, because a new run would recreate
        // it.
        QVERIFY(QFile::remove(pidFile));

        // Kept: a changed listing and a PATH without lspci change nothing,
        // and the program does not run again.
        QVERIFY(TestEnv::writeFile(output, kAmd));
        // Changes the listing and hides lspci. A kept answer must ignore both.
        qputenv("PATH", m_emptyBin.toLocal8Bit());
        QCOMPARE(probe.graphicsCardNames(), expected);
        qputenv("PATH", (m_bin + ":" + m_path).toLocal8Bit());
        QCOMPARE(probe.graphicsCardNames(), expected);
        // No pid file means lspci did not run for either call after the first.
        QVERIFY(!QFile::exists(pidFile));

        // Only clearCache forces a fresh run, which now reads the changed listing. Its first name
        // begins with the 28 characters compared.
        probe.clearCache();
        QCOMPARE(probe.graphicsCardNames().value(0).left(28), QString("Advanced Micro Devices, Inc."));
    }

    void hangingLspciIsKilled()
    {
        const QString pidFile = TestEnv::sandbox() + "/lspci-pid";
        // The fake sleeps instead of answering, so the probe must give up after LspciTimeoutMs and
        // return an empty list.
        qputenv("FAKE_LSPCI_SLEEP", "1");
        qputenv("FAKE_LSPCI_PIDFILE", pidFile.toLocal8Bit());
        qputenv("PATH", (m_bin + ":" + m_path).toLocal8Bit());

        SystemProbe probe;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(probe.graphicsCardNames(), QStringList());
        const qint64 elapsed = timer.elapsed();
        // The lower bound allows 200 ms of slack; the upper bound allows 5 s for a slow machine.
        QVERIFY2(elapsed >= SystemProbe::LspciTimeoutMs - 200, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < SystemProbe::LspciTimeoutMs + 5000, qPrintable(QString::number(elapsed)));

        const pid_t pid = static_cast<pid_t>(TestEnv::readFile(pidFile).trimmed().toLongLong());
        QVERIFY(pid > 0);
        // kill with signal 0 still succeeds on a zombie, so -1 shows the child was both killed and
        // waited for.
        QCOMPARE(::kill(pid, 0), -1); // gone, and reaped

        // The failed answer is kept too: no second wait.
        timer.restart();
        // The empty result is kept, so the second call returns at once instead of waiting out the
        // timeout again.
        QCOMPARE(probe.graphicsCardNames(), QStringList());
        QVERIFY(timer.elapsed() < 1000);
    }

    void noLspciMeansNoneDetected()
    {
        qputenv("PATH", m_emptyBin.toLocal8Bit());
        // Cleared again so that no earlier answer stands in for the missing program.
        SystemProbe::instance()->clearCache();
        QCOMPARE(SystemProbe::instance()->graphicsCardNames(), QStringList());

        // The tab is built directly, with no window. Its hardware summary comes from the probe and
        // the thread count.
        SettingsTab tab("Segoe UI", 18, 14, 1024, false, 0, "", "gemini", "", "", true, false, 1,
                        "4.0.2-beta");
        QVERIFY(tab.hardwareLabel()->text().startsWith("Detected: "));
        QVERIFY2(tab.hardwareLabel()->text().endsWith(" CPU Cores, None Detected"),
                 qPrintable(tab.hardwareLabel()->text()));
        QCOMPARE(tab.hardware().gpuName, QString("None Detected"));
        QCOMPARE(tab.hardware().hasGpu, false);
        QVERIFY(tab.hardware().ramGB > 0);
        // cpuCores must equal QThread::idealThreadCount, and ramGB must be positive even with no
        // GPU found.
        QCOMPARE(tab.hardware().cpuCores, QThread::idealThreadCount());
    }

private:
    // PATH directory that holds only the lspci link.
    QString m_bin;
    QString m_emptyBin;
    // Raw PATH from start-up, restored by cleanup after tests that replace it.
    QByteArray m_path;
};

QTEST_MAIN(TestSystemProbe)
#include "tst_systemprobe.moc"
