// The local model server: where the program and the model are found, the
// command line, and the panel driving a real server process (the fake one
// built beside this test) through start, readiness, a question, stop, and the
// removal of a server left by an earlier run.
#include "fakesystemprobe.h"
#include "testenv.h"

#include "ai/aifolders.h"
#include "ai/aihelper.h"
#include "ai/chatbrowser.h"
#include "ai/localserver.h"
#include "platform/serverpidfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the local model server layer in two parts. The first part checks LocalServer's static
// rules with table-driven data: how arguments are sized from HardwareInfo, how ready and
// Vulkan-failure output is recognised, and where the program and model are looked up across the
// local, application and parent folders. The second part has the AiHelper panel drive a copy of
// the fake server binary through real QProcess starts. Each test gets a fresh temporary root,
// folder settings, meminfo file and port from init, and cleanup tears them down. Fake server
// behaviour is chosen through FAKE_LLAMA_* environment variables set before the start click. The
// pid-file tests check which leftover servers are ended and which are left running.
const QString kDefaultModel = QStringLiteral("Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf");
const QString kFallbackModel = QStringLiteral("Llama-3.2-3B-Instruct-Q4_K_M.gguf");
const QString kStartError =
    QStringLiteral("Error starting AI Server. Check if binary exists and has permissions.");

// Listens on port 0 so the system picks an unused localhost port, and returns it once the
// QTcpServer is destroyed. Returns 0 if listening fails, which init rejects with QVERIFY(port >
// 0).
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// Sets environment variables for the fake server while it lives.
class ScopedEnv
{
public:
    // Unsets each name given to set() rather than restoring any earlier value, so the fake server
    // switches chosen by one test do not reach the server of the next test.
    ~ScopedEnv()
    {
        for (const QByteArray& name : m_names)
            qunsetenv(name.constData());
    }
    // The tests call this before the click that starts the server, so the variables are in place
    // when the server process is launched.
    void set(const char* name, const QByteArray& value)
    {
        qputenv(name, value);
        m_names.append(name);
    }

private:
    // A name set twice is appended twice, and unsetting it a second time changes nothing.
    QList<QByteArray> m_names;
};

// Fills only the five HardwareInfo fields that LocalServer::arguments is tested against, taken
// straight from the table columns of commandLineSizes.
HardwareInfo hardware(int ramGB, int cores, const QString& vendor, int vramGB, bool hasGpu)
{
    HardwareInfo hw;
    hw.ramGB = ramGB;
    hw.cpuCores = cores;
    hw.gpuVendor = vendor;
    hw.vramGB = vramGB;
    hw.hasGpu = hasGpu;
    return hw;
}

} // namespace

// Each private slot runs between init and cleanup, so every member below is rebuilt per test
// against a new temporary root.
class TestLocalServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<FakeSystemProbe> probe;
    std::unique_ptr<AiHelper> panel;
    // Owned by the test: cleanup kills any still running and deletes them all, including processes
    // started before a QSKIP.
    QList<QProcess*> helpers; // processes the test started itself
    // Chosen in init and given to the panel. serverEndsWithAKilledOwner reuses it to check that
    // the port is free again.
    quint16 port = 0;

    QString appDir() const { return root->path() + "/prog/bin"; }
    QString localDir() const { return root->path() + "/local"; }
    // The log and pid file sit under the local data folder's AI subfolder. startAskAndStop checks
    // that the chat reports this exact log path.
    QString logPath() const { return localDir() + "/AI/ai_server.log"; }
    QString pidPath() const { return localDir() + "/AI/ai_server.pid"; }
    QString chatText() const { return panel->chatView()->toPlainText(); }
    // Reads the whole file on every call, so QTRY loops see lines the server appends between
    // polls.
    QString logText() const { return QString::fromUtf8(TestEnv::readFile(logPath())); }

    // The existing target is removed first because QFile::copy does not overwrite. Permissions are
    // narrowed to owner read, write and execute. Returns an empty string when the copy fails;
    // several callers ignore the result and rely on later checks.
    static QString installServer(const QString& folder)
    {
        QDir().mkpath(folder);
        const QString target = folder + "/llama-server";
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(FAKE_LLAMA_SERVER), target))
            return QString();
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return target;
    }

    // The default bytes let the fake load the model. serverThatEndsByItself passes other bytes to
    // make loading fail.
    static bool writeModel(const QString& path, const QByteArray& bytes = "GGUF fake weights")
    {
        return TestEnv::writeFile(path, bytes);
    }

    // Only the application and local data folders are set. The "above" folder the tests use,
    // root/prog/AI, is the AI folder beside the application's bin folder.
    AiFolders folders() const
    {
        AiFolders f;
        f.applicationDir = appDir();
        f.localDataDir = localDir();
        return f;
    }

    // The process is added to helpers before it has started, so cleanup ends it even if a check
    // fails afterwards. Merged channels let waitUntilLoaded see the fake's stderr as well as its
    // stdout.
    QProcess* startHelper(const QString& program, const QStringList& args,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        auto* process = new QProcess;
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, args);
        helpers.append(process);
        return process;
    }

    // Waits until a fake server has loaded its model (and so set up its
    // signal handling).
    static bool waitUntilLoaded(QProcess* server)
    {
        // Output is accumulated because the marker may be split across reads. The loop polls in
        // 100 ms steps for at most 10 seconds, and the final check makes a timeout return false.
        QByteArray output;
        QDeadlineTimer deadline(10000);
        while (!output.contains("loaded meta data") && !deadline.hasExpired()) {
            server->waitForReadyRead(100);
            output += server->readAll();
        }
        return output.contains("loaded meta data");
    }

    // Clicking start puts the panel into Starting at once, before any server output arrives.
    // Running comes only after the ready line, allowed up to 10 seconds.
    void startAndWaitUntilRunning()
    {
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Starting);
        QTRY_COMPARE_WITH_TIMEOUT(panel->state(), AiHelper::Running, 10000);
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(QFileInfo(QStringLiteral(FAKE_LLAMA_SERVER)).isExecutable());
    }

    // The folders are set before the panel is built. The meminfo file gives 16777216 kB total and
    // 12582912 kB available, which is 16 GB and 12 GB after dividing by 1048576; these figures
    // appear in the memory-check line in startAskAndStop.
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        AiFolders::setCurrent(folders());
        probe = std::make_unique<FakeSystemProbe>(16);
        // Plenty of memory free: the memory check lets every start go on.
        const QString meminfo = root->path() + "/meminfo";
        QVERIFY(TestEnv::writeFile(meminfo, "MemTotal: 16777216 kB\nMemAvailable: 12582912 kB\n"));
        probe->setMemInfoPath(meminfo);
        port = freePort();
        QVERIFY(port > 0);
        panel = std::make_unique<AiHelper>();
        panel->setLocalServerPort(port);
    }

    // The panel is reset first so its own shutdown runs before helpers are killed. The folder
    // settings are restored before the temporary root, and the files in it, are deleted.
    void cleanup()
    {
        panel.reset();
        for (QProcess* p : helpers) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
            delete p;
        }
        helpers.clear();
        probe.reset();
        AiFolders::resetToStandard();
        root.reset();
    }

    // ---- pure rules --------------------------------------------------------

    void commandLineSizes_data()
    {
        QTest::addColumn<int>("ram");
        QTest::addColumn<int>("cores");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<int>("vram");
        QTest::addColumn<bool>("hasGpu");
        QTest::addColumn<int>("layers");
        QTest::addColumn<int>("context");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("batch");

        // Worked rules from the rows. Threads are half the cores clamped to 2..8: 12 gives 6, 3
        // gives 2 and 32 gives 8. Context is 2048 below 8 GB or when unknown, 4096 up to 15 GB,
        // 8192 up to 23 GB and 16384 from 24 GB. An NVIDIA card gets 35 layers at 6 GB or more, 20
        // at 4 to 5 GB and 15 at 3 GB. A missing card gets 0 layers and batch 128 instead of 512.
        QTest::newRow("8 GB, 12 threads, NVIDIA 8 GB") << 8 << 12 << "NVIDIA" << 8 << true << 35 << 4096 << 6 << 512;
        QTest::newRow("NVIDIA 6 GB") << 8 << 12 << "NVIDIA" << 6 << true << 35 << 4096 << 6 << 512;
        QTest::newRow("NVIDIA 4 GB") << 8 << 12 << "NVIDIA" << 4 << true << 20 << 4096 << 6 << 512;
        QTest::newRow("NVIDIA 5 GB") << 8 << 12 << "NVIDIA" << 5 << true << 20 << 4096 << 6 << 512;
        QTest::newRow("NVIDIA 3 GB") << 8 << 12 << "NVIDIA" << 3 << true << 15 << 4096 << 6 << 512;
        QTest::newRow("AMD") << 8 << 12 << "AMD" << 4 << true << 25 << 4096 << 6 << 512;
        QTest::newRow("Intel") << 8 << 12 << "Intel" << 0 << true << 15 << 4096 << 6 << 512;
        QTest::newRow("other card") << 8 << 12 << "Matrox" << 0 << true << 10 << 4096 << 6 << 512;
        QTest::newRow("no card") << 8 << 12 << "Unknown" << 0 << false << 0 << 4096 << 6 << 128;
        QTest::newRow("2 threads") << 8 << 2 << "Unknown" << 0 << false << 0 << 4096 << 2 << 128;
        QTest::newRow("3 threads") << 8 << 3 << "Unknown" << 0 << false << 0 << 4096 << 2 << 128;
        QTest::newRow("32 threads") << 8 << 32 << "Unknown" << 0 << false << 0 << 4096 << 8 << 128;
        QTest::newRow("unknown threads") << 8 << 0 << "Unknown" << 0 << false << 0 << 4096 << 2 << 128;
        QTest::newRow("7 GB") << 7 << 4 << "Unknown" << 0 << false << 0 << 2048 << 2 << 128;
        QTest::newRow("15 GB") << 15 << 4 << "Unknown" << 0 << false << 0 << 4096 << 2 << 128;
        QTest::newRow("16 GB") << 16 << 4 << "Unknown" << 0 << false << 0 << 8192 << 2 << 128;
        QTest::newRow("23 GB") << 23 << 4 << "Unknown" << 0 << false << 0 << 8192 << 2 << 128;
        QTest::newRow("24 GB") << 24 << 4 << "Unknown" << 0 << false << 0 << 16384 << 2 << 128;
        QTest::newRow("memory unknown") << 0 << 4 << "Unknown" << 0 << false << 0 << 2048 << 2 << 128;
    }

    // The whole list is compared, so argument order and the decimal text of each number are part
    // of the rule.
    void commandLineSizes()
    {
        QFETCH(int, ram);
        QFETCH(int, cores);
        QFETCH(QString, vendor);
        QFETCH(int, vram);
        QFETCH(bool, hasGpu);
        QFETCH(int, layers);
        QFETCH(int, context);
        QFETCH(int, threads);
        QFETCH(int, batch);
        const HardwareInfo hw = hardware(ram, cores, vendor, vram, hasGpu);
        QCOMPARE(LocalServer::arguments("/m/x.gguf", 8085, hw),
                 QStringList({"-m", "/m/x.gguf", "--port", "8085", "--n-gpu-layers",
                              QString::number(layers), "--ctx-size", QString::number(context),
                              "--threads", QString::number(threads), "--batch-size",
                              QString::number(batch)}));
    }

    // The command line is the program followed by the arguments, each separated by a single space,
    // as the expected string shows.
    void commandLineText()
    {
        const QStringList args = LocalServer::arguments("/m/x.gguf", 8085, hardware(8, 12, "NVIDIA", 8, true));
        QCOMPARE(LocalServer::commandLine("/a/AI/llama-server", args),
                 QString("/a/AI/llama-server -m /m/x.gguf --port 8085 --n-gpu-layers 35 "
                         "--ctx-size 4096 --threads 6 --batch-size 512"));
    }

    // Ready is recognised from three phrasings, and case matters. The Vulkan failure is detected
    // whether or not a ready line appears in the same text, so both can be reported from one
    // chunk.
    void outputTexts_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("vulkan");
        QTest::newRow("current") << "main: server is listening on http://127.0.0.1:8085 - starting the main loop" << true << false;
        QTest::newRow("older") << "HTTP server listening, port 8085" << true << false;
        QTest::newRow("oldest") << "llama server listening at http://127.0.0.1:8085" << true << false;
        QTest::newRow("case matters") << "Server Is Listening" << false << false;
        QTest::newRow("loading") << "llama_model_loader: loaded meta data" << false << false;
        QTest::newRow("vulkan and ready") << "ggml_vulkan: Vulkan 1.2 required\nmain: server is listening on x" << true << true;
        QTest::newRow("vulkan only") << "ggml_vulkan: Error: Vulkan 1.2 required" << false << true;
    }

    void outputTexts()
    {
        QFETCH(QString, output);
        QFETCH(bool, ready);
        QFETCH(bool, vulkan);
        QCOMPARE(LocalServer::announcesReady(output), ready);
        QCOMPARE(LocalServer::reportsVulkanFailure(output), vulkan);
    }

    // The inside path is returned when neither copy exists, which makes the start fail there (see
    // missingProgram). A copy only in the parent AI folder is chosen, but once a copy exists in
    // the inside AI folder it wins.
    void programResolution()
    {
        const AiFolders f = folders();
        const QString inside = appDir() + "/AI/llama-server";
        const QString above = root->path() + "/prog/AI/llama-server";
        // Neither: the first place, which then fails to start.
        QCOMPARE(LocalServer::programPath(f), inside);
        QVERIFY(!installServer(root->path() + "/prog/AI").isEmpty());
        QCOMPARE(LocalServer::programPath(f), above);
        QVERIFY(!installServer(appDir() + "/AI").isEmpty());
        QCOMPARE(LocalServer::programPath(f), inside);
    }

    void modelResolution_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("files"); // relative to the root: local/, app/, above/
        QTest::addColumn<QString>("expected");

        // The rows show the search order: a chosen name is looked for in LOCAL, then APP, then
        // above. Failing that, the default model is tried in LOCAL and APP, and, when nothing was
        // chosen, above too. The final answer is the APP fallback path, whether or not the file is
        // there. A folder named like the model does not count.
        QTest::newRow("chosen in LOCAL") << "mine.gguf" << QStringList{"local/mine.gguf", "app/mine.gguf"} << "local/mine.gguf";
        QTest::newRow("chosen in APP") << "mine.gguf" << QStringList{"app/mine.gguf", "above/mine.gguf"} << "app/mine.gguf";
        QTest::newRow("chosen above APP") << "mine.gguf" << QStringList{"above/mine.gguf"} << "above/mine.gguf";
        QTest::newRow("chosen missing, default in LOCAL") << "mine.gguf" << QStringList{"local/" + kDefaultModel} << "local/" + kDefaultModel;
        QTest::newRow("chosen missing, default in APP") << "mine.gguf" << QStringList{"app/" + kDefaultModel} << "app/" + kDefaultModel;
        QTest::newRow("chosen missing, default only above") << "mine.gguf" << QStringList{"above/" + kDefaultModel} << "app/" + kFallbackModel;
        QTest::newRow("none chosen, default above") << "" << QStringList{"above/" + kDefaultModel} << "above/" + kDefaultModel;
        QTest::newRow("fallback in LOCAL") << "" << QStringList{"local/" + kFallbackModel} << "local/" + kFallbackModel;
        QTest::newRow("fallback only in APP: unchecked anyway") << "" << QStringList{"app/" + kFallbackModel} << "app/" + kFallbackModel;
        QTest::newRow("nothing") << "" << QStringList{} << "app/" + kFallbackModel;
        QTest::newRow("a folder of that name") << "mine.gguf" << QStringList{"local/mine.gguf/x"} << "app/" + kFallbackModel;
    }

    void modelResolution()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        const QMap<QString, QString> places{{"local", localDir() + "/AI"},
                                            {"app", appDir() + "/AI"},
                                            {"above", root->path() + "/prog/AI"}};
        // Splits at the first slash and keeps the slash. For example, "local/mine.gguf" maps to
        // localDir() + "/AI" + "/mine.gguf".
        const auto resolve = [&](const QString& relative) {
            const qsizetype slash = relative.indexOf('/');
            return places.value(relative.left(slash)) + relative.mid(slash);
        };
        for (const QString& file : files)
            QVERIFY(writeModel(resolve(file)));
        QCOMPARE(LocalServer::modelPath(folders(), chosen), resolve(expected));
    }

    // Only .gguf regular files are listed. a.gguf in APP is dropped because LOCAL already gave
    // that name, and notes.txt and the folder.gguf directory are skipped.
    void installedModels()
    {
        QVERIFY(writeModel(localDir() + "/AI/a.gguf"));
        QVERIFY(writeModel(appDir() + "/AI/a.gguf"));
        QVERIFY(writeModel(appDir() + "/AI/b.gguf"));
        QVERIFY(writeModel(appDir() + "/AI/notes.txt"));
        QVERIFY(writeModel(root->path() + "/prog/AI/c.gguf"));
        QVERIFY(QDir().mkpath(appDir() + "/AI/folder.gguf"));
        QStringList found = panel->localModelPaths();
        // Each folder in the file system's order: compare folder by folder.
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(0), localDir() + "/AI/a.gguf");
        QCOMPARE(found.at(1), appDir() + "/AI/b.gguf");
        QCOMPARE(found.at(2), root->path() + "/prog/AI/c.gguf");
    }

    // ---- the server process ------------------------------------------------

    void startAskAndStop()
    {
        // FAKE_LLAMA_ARGV names a file where the fake writes its argv. The other two variables add
        // a line after the ready line and script the first reply.
        const QString program = installServer(appDir() + "/AI");
        const QString model = localDir() + "/AI/" + kDefaultModel;
        QVERIFY(writeModel(model));
        const QString argvFile = root->path() + "/argv";
        ScopedEnv env;
        env.set("FAKE_LLAMA_ARGV", argvFile.toUtf8());
        env.set("FAKE_LLAMA_AFTER_READY", "slot update: after the ready line");
        env.set("FAKE_LLAMA_REPLIES", "Grace and peace to you.");

        // Everything checked up to the QTRY is shown synchronously by the click: the button text,
        // the working directory set to the program's folder, and the preamble lines in the chat.
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Starting);
        QCOMPARE(panel->statusButton()->text(), QString("Starting..."));
        QCOMPARE(panel->serverProcess()->workingDirectory(), appDir() + "/AI");
        QVERIFY(chatText().contains("Logging server output to: " + logPath()));
        QVERIFY(chatText().contains("Hardware: 16GB RAM, No GPU, CPU Mode Active"));
        QVERIFY(chatText().contains("Starting AI Server..."));

        QTRY_COMPARE_WITH_TIMEOUT(panel->state(), AiHelper::Running, 10000);
        QCOMPARE(panel->statusButton()->text(), QString("Running"));
        QCOMPARE(panel->statusLabel()->text(), QString("AI Helper Ready"));
        QVERIFY(panel->sendButton()->isEnabled());
        // Once ready, the chat is reset to the online message, and the history holds just the
        // system entry.
        QVERIFY(chatText().startsWith("AI Server is online and ready."));
        QCOMPARE(panel->history().size(), 1);
        QCOMPARE(panel->history().at(0).toObject().value("role").toString(), QString("system"));

        // Expected arguments for this machine. Threads are derived the same way as in
        // commandLineSizes, so 12 ideal threads give 6. The context of 8192 is the 16 GB row,
        // matching the RAM shown in the hardware line.
        const QStringList args = {"-m", model, "--port", QString::number(port),
                                  "--n-gpu-layers", "0", "--ctx-size", "8192", "--threads",
                                  QString::number(qBound(2, QThread::idealThreadCount() / 2, 8)),
                                  "--batch-size", "128"};
        // The fake writes one argument per line with the program first, so splitting the trimmed
        // text on newlines must give exactly the program followed by the arguments.
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(argvFile)).trimmed().split('\n'),
                 QStringList{program} + args);
        const QString log = logText();
        QVERIFY(log.contains("] STARTING AI SERVER ---\n"));
        QVERIFY(log.contains(QString("Hardware: 16GB RAM, %1 CPU Cores, GPU: None\n")
                                 .arg(QThread::idealThreadCount())));
        QVERIFY(log.contains("Launch Command: " + LocalServer::commandLine(program, args) + "\n"));
        QVERIFY(log.contains("Memory check: " + kDefaultModel + " needs ~1.5 GB; 12.0 GB available of 16.0 GB -> ok\n"));
        QVERIFY(log.contains("server is listening on http://127.0.0.1:" + QString::number(port)));

        // The running server is recorded, and only while it runs.
        const qint64 pid = panel->serverProcess()->processId();
        // QTRY because the pid entry may be written after the state becomes Running.
        QTRY_COMPARE(ServerPidFile(pidPath()).recordedPid(), pid);

        // Later output goes to the log only.
        QTRY_VERIFY(logText().contains("slot update: after the ready line"));
        // Output after the ready line is written to the log but not to the chat.
        QVERIFY(!chatText().contains("after the ready line"));

        // The first message gets the scripted reply. The second shows that the fake then answers
        // with "Echo:". The header names the model by its file name without the .gguf extension.
        panel->inputEdit()->setPlainText("Greet me");
        panel->sendMessage();
        QTRY_VERIFY(chatText().contains("Grace and peace to you."));
        panel->inputEdit()->setPlainText("Hello there");
        panel->sendMessage();
        QTRY_VERIFY(chatText().contains("Echo: Hello there"));
        QVERIFY(chatText().contains("AI Helper [Local AI \u2014 Meta-Llama-3.1-8B-Instruct-Q4_K_M]"));

        // Stopping is synchronous: right after the click, the process has ended, the pid file is
        // gone and the log ends with the stop line.
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QCOMPARE(panel->statusButton()->text(), QString("Stopped"));
        QVERIFY(chatText().contains("AI Server stopped."));
        QVERIFY(!chatText().contains(kStartError));
        QCOMPARE(panel->serverProcess()->state(), QProcess::NotRunning);
        QVERIFY(!ServerPidFile::isAlive(pid));
        QVERIFY(!QFile::exists(pidPath()));
        QVERIFY(logText().endsWith("] Server stopped.\n"));
    }

    // A server that talks without end fills neither the chat nor the disk;
    // its ready line is still heard.
    void startupOutputIsBounded_data()
    {
        // The table crosses the log limit. Per the notice text, the 10 MiB rows stay under the log
        // limit and the 20 MiB row passes it, so only that row expects the "not logged" notice.
        QTest::addColumn<int>("noiseMiB");
        QTest::addColumn<bool>("ready");
        QTest::newRow("10 MiB, never ready") << 10 << false;
        QTest::newRow("10 MiB, then ready") << 10 << true;
        QTest::newRow("20 MiB, then ready") << 20 << true;
    }

    void startupOutputIsBounded()
    {
        QFETCH(int, noiseMiB);
        QFETCH(bool, ready);
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        ScopedEnv env;
        env.set("FAKE_LLAMA_NOISE_BYTES", QByteArray::number(noiseMiB * 1024 * 1024));
        if (!ready)
            env.set("FAKE_LLAMA_NEVER_READY", "1");
        const QString logOnly = "Further server output is written to the log only.";
        const QString notLogged = "Further output is not logged (16 MiB reached).";

        // The most the chat holds while the server starts.
        qsizetype mostShown = 0;
        // The peak is tracked on every change because the chat is reset when the server becomes
        // ready, which would hide how much startup output it showed.
        QTextDocument* chat = panel->chatView()->document();
        connect(chat, &QTextDocument::contentsChanged, this,
                [&] { mostShown = std::max<qsizetype>(mostShown, chat->characterCount()); });
        panel->statusButton()->click();
        // Measured right after the click, so it counts the synchronous preamble but none of the
        // server's output.
        const qsizetype before = chat->characterCount();
        if (ready) {
            QTRY_COMPARE_WITH_TIMEOUT(panel->state(), AiHelper::Running, 60000);
            QCOMPARE(panel->statusButton()->text(), QString("Running"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(chatText().contains(logOnly), 60000);
            // All it wrote has arrived (in the log, or past the log's limit).
            QTRY_VERIFY_WITH_TIMEOUT(logText().contains("noise done"), 60000);
            // With no ready line, the panel stays Starting, and the log-only notice appears
            // exactly once however much output follows.
            QCOMPARE(panel->state(), AiHelper::Starting);
            QCOMPARE(chatText().count(logOnly), 1);
        }
        // The chat's preamble, the output it takes, one line more.
        QVERIFY2(mostShown <= before + LocalServer::kServerOutputShownChars + 2000,
                 qPrintable(QString::number(mostShown)));
        QVERIFY(mostShown >= before + LocalServer::kServerOutputShownChars);

        const QByteArray log = TestEnv::readFile(logPath());
        // The log may pass the limit only by the notice line, allowed here as 100 bytes.
        QVERIFY2(log.size() <= LocalServer::kMaxServerLogBytes + 100,
                 qPrintable(QString::number(log.size())));
        // Whether the noise alone passes the log limit. For example, 20 * 1024 * 1024 bytes is
        // compared with kMaxServerLogBytes, and that decides whether the notice must appear once
        // or not at all.
        const bool full = noiseMiB * 1024 * 1024 > LocalServer::kMaxServerLogBytes;
        QCOMPARE(log.count(notLogged.toUtf8()), full ? 1 : 0);
        if (!full)
            QVERIFY(log.contains("noise done"));
        if (ready && !full)
            QVERIFY(log.contains("server is listening on http://127.0.0.1:"));

        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Stopped);
    }

    void readyTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("HTTP server listening") << "HTTP server listening, hostname 127.0.0.1";
        QTest::newRow("llama server listening") << "llama server listening at http://127.0.0.1";
    }

    // FAKE_LLAMA_READY_TEXT swaps the ready line for an older phrasing, and the panel must still
    // reach Running.
    void readyTexts()
    {
        QFETCH(QString, text);
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        ScopedEnv env;
        env.set("FAKE_LLAMA_READY_TEXT", text.toUtf8());
        startAndWaitUntilRunning();
    }

    // FAKE_LLAMA_VULKAN makes the fake report the Vulkan failure in the same output as its ready
    // line, so both must be handled from one read.
    void vulkanFailureAndReadyInOneChunk()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        ScopedEnv env;
        env.set("FAKE_LLAMA_VULKAN", "1");
        // The chat is reset when the server is ready: watch what it showed.
        bool noticeShown = false;
        // The notice is caught while it is shown, because the ready-time reset removes it from the
        // final chat.
        connect(panel->chatView()->document(), &QTextDocument::contentsChanged, this, [&] {
            if (chatText().contains("GPU Acceleration Unavailable")
                && chatText().contains("The AI will now run in CPU Mode"))
                noticeShown = true;
        });
        startAndWaitUntilRunning();
        QVERIFY(noticeShown);
        QCOMPARE(panel->statusButton()->text(), QString("Running"));
        // The label reports the CPU fallback in orange bold, while the button still reads Running.
        QCOMPARE(panel->statusLabel()->text(), QString("Running (CPU Fallback)"));
        QCOMPARE(panel->statusLabel()->styleSheet(), QString("color: #ff9800; font-weight: bold;"));
        panel->stopServer();
    }

    // The server never announces it is ready, so the stop happens during Starting. Its output is
    // echoed to the chat, and stopping reports "stopped" rather than a start error.
    void stopWhileStarting()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        ScopedEnv env;
        env.set("FAKE_LLAMA_NEVER_READY", "1");
        panel->statusButton()->click();
        QTRY_VERIFY(logText().contains("loaded meta data"));
        QCOMPARE(panel->state(), AiHelper::Starting);
        QVERIFY(chatText().contains("loaded meta data")); // echoed while starting
        const qint64 pid = panel->serverProcess()->processId();
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QVERIFY(chatText().endsWith("AI Server stopped."));
        QVERIFY(!chatText().contains(kStartError));
        QVERIFY(!ServerPidFile::isAlive(pid));
        QVERIFY(logText().endsWith("] Server stopped.\n"));
    }

    // The fake ignores SIGTERM, so stopping has to escalate. Finishing within 1.5 seconds bounds
    // the wait before the kill.
    void serverIgnoringTermIsKilled()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        ScopedEnv env;
        env.set("FAKE_LLAMA_IGNORE_TERM", "1");
        startAndWaitUntilRunning();
        const qint64 pid = panel->serverProcess()->processId();
        QElapsedTimer clock;
        clock.start();
        panel->statusButton()->click();
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QVERIFY(!ServerPidFile::isAlive(pid));
        QVERIFY(chatText().contains("AI Server stopped."));
        QVERIFY(!chatText().contains(kStartError));
        QVERIFY(logText().endsWith("] Server stopped.\n"));
    }

    // No program is installed, so the start fails after the log is opened. The second click checks
    // that the log was closed and reopened: a new header is appended, giving two sections.
    void missingProgram()
    {
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        panel->statusButton()->click();
        QTRY_VERIFY(chatText().contains(kStartError));
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QCOMPARE(panel->statusButton()->text(), QString("Stopped"));
        QVERIFY(logText().contains("Could not start the server"));
        QVERIFY(!QFile::exists(pidPath()));
        // The log was closed: a second start appends a whole new section.
        panel->statusButton()->click();
        QTRY_COMPARE(chatText().count(kStartError), 2);
        QCOMPARE(logText().count("STARTING AI SERVER"), 2);
    }

    // The execute bit is removed. Users who can still run the file (for example root) make the
    // check meaningless, so the test is skipped.
    void programWithoutExecutePermission()
    {
        const QString program = installServer(appDir() + "/AI");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
        if (QFileInfo(program).isExecutable())
            QSKIP("This user may run files without execute permission.");
        panel->statusButton()->click();
        QTRY_VERIFY(chatText().contains(kStartError));
        QCOMPARE(panel->state(), AiHelper::Stopped);
    }

    // cleanPath normalises the working directory, which is the program's own folder in the parent
    // AI folder.
    void programBesideTheApplicationFolderStarts()
    {
        installServer(root->path() + "/prog/AI");
        QVERIFY(writeModel(root->path() + "/prog/AI/" + kDefaultModel));
        startAndWaitUntilRunning();
        QCOMPARE(QDir::cleanPath(panel->serverProcess()->workingDirectory()),
                 root->path() + "/prog/AI");
        panel->stopServer();
    }

    // The model bytes make the fake fail to load and exit with code 1. The panel returns to
    // Stopped on its own and logs the exit code. No start error is shown because the process did
    // start.
    void serverThatEndsByItself()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel, "not a model"));
        panel->statusButton()->click();
        QTRY_COMPARE(panel->state(), AiHelper::Stopped);
        QVERIFY(chatText().contains("error loading model"));
        QVERIFY(chatText().endsWith("AI Server stopped."));
        QVERIFY(!chatText().contains(kStartError));
        QVERIFY(logText().contains("] Server exited with code 1.\n"));
        QVERIFY(!QFile::exists(pidPath()));
    }

    // FAKE_LLAMA_STATUS makes each answer an HTTP 503. The chat reports the loading state and the
    // error, while the panel stays Running with send enabled.
    void serverAnsweringWithAnError()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        ScopedEnv env;
        env.set("FAKE_LLAMA_STATUS", "503");
        startAndWaitUntilRunning();
        panel->inputEdit()->setPlainText("Are you there?");
        panel->sendMessage();
        QTRY_VERIFY(chatText().contains("Loading model"));
        QVERIFY(chatText().contains("Error:"));
        QVERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->state(), AiHelper::Running);
        panel->stopServer();
    }

    // A folder where the log file should be makes the panel start without a log. It skips the
    // "Logging to" line and leaves the folder untouched.
    void startsWithoutALog()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        QVERIFY(QDir().mkpath(logPath())); // a folder where the log should be
        panel->statusButton()->click();
        QVERIFY(chatText().contains("Starting AI Server..."));
        QVERIFY(!chatText().contains("Logging server output to"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->state(), AiHelper::Running, 10000);
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QVERIFY(QFileInfo(logPath()).isDir());
    }

    // A link or a FIFO where the log should be: the server starts, nothing
    // is written through the link nor waits on the FIFO, the log's lines go
    // to stdout, and the chat says why once.
    void logNeverGoesThroughALink_data()
    {
        // A symbolic link to a file that must stay unchanged, or a FIFO that would block a writer;
        // each row gives the warning reason expected for it.
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link") << true
                              << " is a symbolic link; Quillory does not write through links.";
        QTest::newRow("FIFO") << false
                              << " is not a regular file; Quillory writes its logs only to "
                                 "regular files.";
    }

    void logNeverGoesThroughALink()
    {
        QFETCH(bool, linked);
        QFETCH(QString, reason);
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        const QString target = root->path() + "/kept.log";
        QVERIFY(TestEnv::writeFile(target, "KEEP"));
        if (linked)
            QVERIFY(QFile::link(target, logPath()));
        else
            QVERIFY(::mkfifo(QFile::encodeName(logPath()).constData(), 0644) == 0);

        // This process's stdout goes to a file while the server runs.
        const QString out = root->path() + "/stdout";
        // Flushing first keeps earlier buffered test output out of the file. The saved descriptor
        // lets the scope guard restore the real stdout on every return after this point.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int file =
            ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(saved >= 0 && file >= 0);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
        const auto restore = qScopeGuard([saved] {
            std::fflush(stdout);
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        });
        // The warning about the log path is expected once, and ignoreMessage keeps it from being
        // reported as unexpected output.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logPath() + reason));
        panel->statusButton()->click();
        // (The chat is cleared once the server is ready.)
        QCOMPARE(chatText().count(logPath() + reason), 1);
        QVERIFY(!chatText().contains("Logging server output to"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->state(), AiHelper::Running, 10000);
        QTRY_VERIFY(TestEnv::readFile(out).contains("server is listening on http://127.0.0.1:"));
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Stopped);
        // The link target keeps its content, and the link or FIFO is still in place. The log
        // lines, including the launch command, went to the redirected stdout instead.
        QCOMPARE(TestEnv::readFile(target), QByteArray("KEEP"));
        QCOMPARE(QFileInfo(logPath()).isSymLink(), linked);
        const QByteArray lines = TestEnv::readFile(out);
        QVERIFY(lines.contains("] STARTING AI SERVER ---\n"));
        QVERIFY(lines.contains("Launch Command: "));
    }

    // A log of exactly MaxLogBytes is kept as it is. One byte more makes the next start move it to
    // .old with its size unchanged and begin a fresh, small log.
    void bigLogIsMovedAside()
    {
        QVERIFY(QDir().mkpath(localDir() + "/AI"));
        QFile log(logPath());
        QVERIFY(log.open(QIODevice::WriteOnly));
        QVERIFY(log.resize(LocalServer::MaxLogBytes));
        log.close();
        panel->statusButton()->click(); // no program: the start fails after opening the log
        QTRY_VERIFY(chatText().contains(kStartError));
        QVERIFY(!QFile::exists(logPath() + ".old")); // not above the limit
        QVERIFY(QFile::resize(logPath(), LocalServer::MaxLogBytes + 1));
        panel->statusButton()->click();
        QTRY_COMPARE(chatText().count(kStartError), 2);
        QCOMPARE(QFileInfo(logPath() + ".old").size(), LocalServer::MaxLogBytes + 1);
        QVERIFY(QFileInfo(logPath()).size() < 4096);
        QVERIFY(logText().contains("STARTING AI SERVER"));
    }

    // ---- servers left by earlier runs ----------------------------------------

    void anotherProgramsProcessSurvives()
    {
        // A copy of sleep named llama-server in another folder: the file name matches, but the
        // program path does not, so its recorded pid must never be ended.
        const QString sleep = QStandardPaths::findExecutable("sleep");
        if (sleep.isEmpty())
            QSKIP("No sleep program to copy.");
        const QString decoy = root->path() + "/elsewhere/llama-server";
        QVERIFY(QDir().mkpath(root->path() + "/elsewhere"));
        QVERIFY(QFile::copy(sleep, decoy));
        QFile::setPermissions(decoy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess* other = startHelper(decoy, {"60"});
        QVERIFY(other->waitForStarted());
        const qint64 otherPid = other->processId();

        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        // Recording the other pid before the start checks that the start leaves it running and
        // replaces the entry with our own server.
        QVERIFY(ServerPidFile(pidPath()).record(otherPid));
        startAndWaitUntilRunning();
        QVERIFY(ServerPidFile::isAlive(otherPid));
        // Our own server took the entry's place.
        QTRY_COMPARE(ServerPidFile(pidPath()).recordedPid(), panel->serverProcess()->processId());

        // Recorded again before stopping and before closing: each time, the other process
        // survives, and the stop just removes the stale entry.
        QVERIFY(ServerPidFile(pidPath()).record(otherPid));
        panel->statusButton()->click();
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QVERIFY(ServerPidFile::isAlive(otherPid));
        QVERIFY(!QFile::exists(pidPath())); // a stale entry is just removed

        QVERIFY(ServerPidFile(pidPath()).record(otherPid));
        panel.reset(); // closing
        QVERIFY(ServerPidFile::isAlive(otherPid));
        QCOMPARE(other->state(), QProcess::Running);
    }

    // A real fake server from our program, loaded and recorded with no owner line. Starting the
    // panel must end it with SIGTERM before our own server runs.
    void leftoverServerOfOursIsEndedAtStart()
    {
        const QString program = installServer(appDir() + "/AI");
        const QString model = localDir() + "/AI/" + kDefaultModel;
        QVERIFY(writeModel(model));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKE_LLAMA_NEVER_READY", "1");
        QProcess* leftover = startHelper(program, {"-m", model, "--port", QString::number(freePort())}, env);
        QVERIFY(waitUntilLoaded(leftover));
        QVERIFY(ServerPidFile(pidPath()).record(leftover->processId()));

        startAndWaitUntilRunning();
        // Its end may have been collected while the test waited.
        leftover->waitForFinished(2000);
        QCOMPARE(leftover->state(), QProcess::NotRunning);
        QCOMPARE(leftover->exitStatus(), QProcess::NormalExit); // ended by SIGTERM
        panel->stopServer();
    }

    // This leftover ignores SIGTERM and no start happens, so destroying the panel alone must kill
    // it (CrashExit) and remove the pid file.
    void leftoverServerIsEndedAtCloseWithoutAStart()
    {
        const QString program = installServer(appDir() + "/AI");
        const QString model = localDir() + "/AI/" + kDefaultModel;
        QVERIFY(writeModel(model));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKE_LLAMA_NEVER_READY", "1");
        env.insert("FAKE_LLAMA_IGNORE_TERM", "1");
        QProcess* leftover = startHelper(program, {"-m", model, "--port", QString::number(freePort())}, env);
        QVERIFY(waitUntilLoaded(leftover));
        QVERIFY(ServerPidFile(pidPath()).record(leftover->processId()));
        panel.reset();
        leftover->waitForFinished(2000);
        QCOMPARE(leftover->state(), QProcess::NotRunning);
        QCOMPARE(leftover->exitStatus(), QProcess::CrashExit); // it needed the kill
        QVERIFY(!QFile::exists(pidPath()));
    }

    // The holder program runs a panel in its own process and prints "server <pid>" as its first
    // line. mid(7) skips "server " to read the pid. The pid file then records both the server and
    // the holder as owner.
    void serverEndsWithAKilledOwner()
    {
        installServer(appDir() + "/AI");
        QVERIFY(writeModel(localDir() + "/AI/" + kDefaultModel));
        const QString meminfo = root->path() + "/meminfo";
        QProcess* holder = new QProcess;
        helpers.append(holder);
        holder->start(QStringLiteral(AI_SERVER_HOLDER),
                      {appDir(), localDir(), meminfo, QString::number(port)});
        QVERIFY(holder->waitForStarted());
        QByteArray output;
        QDeadlineTimer deadline(15000);
        while (!output.contains('\n') && !deadline.hasExpired()) {
            holder->waitForReadyRead(100);
            output += holder->readAllStandardOutput();
        }
        QVERIFY2(output.startsWith("server "), output + holder->readAllStandardError());
        const qint64 server = output.mid(7).trimmed().toLongLong();
        QVERIFY(server > 1);
        QVERIFY(ServerPidFile::isAlive(server));
        QCOMPARE(ServerPidFile(pidPath()).recordedPid(), server);
        QCOMPARE(ServerPidFile(pidPath()).recordedOwner(), holder->processId());

        // No clean-up code runs in the killed owner; the server still ends
        // (a zombie waiting for its new parent counts as ended).
        ::kill(pid_t(holder->processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!ServerPidFile::isAlive(server), 5000);
        holder->waitForFinished(2000);

        // The port is free again for the next start.
        const auto portIsFree = [this] {
            QTcpServer again;
            return again.listen(QHostAddress::LocalHost, port);
        };
        QTRY_VERIFY_WITH_TIMEOUT(portIsFree(), 5000);
    }

    // The owner line names a live process, a process that has ended, or is absent, giving a
    // one-line file with only the server pid.
    void liveOwnersServerIsLeftAlone_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("live owner") << "live";
        QTest::newRow("dead owner") << "dead";
        QTest::newRow("one-line file") << "none";
    }

    void liveOwnersServerIsLeftAlone()
    {
        QFETCH(QString, owner);
        const QString program = installServer(appDir() + "/AI");
        const QString model = localDir() + "/AI/" + kDefaultModel;
        QVERIFY(writeModel(model));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKE_LLAMA_NEVER_READY", "1");
        QProcess* other = startHelper(program, {"-m", model, "--port", QString::number(freePort())}, env);
        QVERIFY(waitUntilLoaded(other));

        const QString sleep = QStandardPaths::findExecutable("sleep");
        if (sleep.isEmpty())
            QSKIP("No sleep program to stand for another copy.");
        QProcess* copy = startHelper(sleep, {"60"});
        QVERIFY(copy->waitForStarted());
        const qint64 copyPid = copy->processId();
        if (owner == "dead") {
            copy->kill();
            QVERIFY(copy->waitForFinished(2000));
            QVERIFY(!ServerPidFile::isAlive(copyPid));
        }
        // The entry format is the server pid on the first line and an optional owner pid on the
        // second.
        QByteArray entry = QByteArray::number(other->processId()) + '\n';
        if (owner != "none")
            entry += QByteArray::number(copyPid) + '\n';
        QVERIFY(TestEnv::writeFile(pidPath(), entry));

        startAndWaitUntilRunning();
        const qint64 ours = panel->serverProcess()->processId();
        // While the recorded owner lives, its server and file are left alone: our server runs
        // unrecorded and record refuses to overwrite. Otherwise, the leftover is ended and the
        // entry names our server and this process as owner.
        if (owner == "live") {
            // The other copy's server and file stay; ours runs unrecorded.
            QTest::qWait(200);
            QCOMPARE(other->state(), QProcess::Running);
            QCOMPARE(TestEnv::readFile(pidPath()), entry);
            QVERIFY(!ServerPidFile(pidPath()).record(ours));
            panel->stopServer();
            QCOMPARE(other->state(), QProcess::Running);
            QCOMPARE(TestEnv::readFile(pidPath()), entry);
            return;
        }
        other->waitForFinished(2000);
        QCOMPARE(other->state(), QProcess::NotRunning);
        QTRY_COMPARE(ServerPidFile(pidPath()).recordedPid(), ours);
        QCOMPARE(ServerPidFile(pidPath()).recordedOwner(), QCoreApplication::applicationPid());
        panel->stopServer();
        QVERIFY(!QFile::exists(pidPath()));
    }

    // The sub folder does not exist yet, so a successful record shows it is created. clear ignores
    // a pid other than the recorded one.
    void pidFileEntries()
    {
        ServerPidFile file(root->path() + "/sub/ai_server.pid");
        QCOMPARE(file.recordedPid(), qint64(0));
        QVERIFY(!file.endLeftover("/nowhere/llama-server"));
        QVERIFY(file.record(12345));
        QCOMPARE(file.recordedPid(), qint64(12345));
        file.clear(999); // another process's end leaves the entry
        QCOMPARE(file.recordedPid(), qint64(12345));
        file.clear(12345);
        QVERIFY(!QFile::exists(file.path()));
        // Garbage, this process itself and init are never ended.
        for (const QByteArray& text : {QByteArray("garbage"), QByteArray::number(qint64(QCoreApplication::applicationPid())), QByteArray("1")}) {
            QVERIFY(TestEnv::writeFile(file.path(), text));
            QVERIFY(!file.endLeftover(QCoreApplication::applicationFilePath()));
            QVERIFY(!QFile::exists(file.path()));
        }
        QVERIFY(ServerPidFile::isAlive(QCoreApplication::applicationPid()));
        // The program check matches this process against its own executable but not against the
        // fake server's path.
        QVERIFY(ServerPidFile::runsProgramOfThisUser(QCoreApplication::applicationPid(),
                                                     QCoreApplication::applicationFilePath()));
        QVERIFY(!ServerPidFile::runsProgramOfThisUser(QCoreApplication::applicationPid(),
                                                      QStringLiteral(FAKE_LLAMA_SERVER)));
    }
};

// Provides main, which runs each private slot with init and cleanup around it.
QTEST_MAIN(TestLocalServer)
#include "tst_localserver.moc"
