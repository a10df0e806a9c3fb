/*
 * Qt Test suite for the text-to-speech path: it checks how SpeechEngines picks a speech program
 * and voice and builds their command lines and environment, how TtsManager turns text into WAV
 * audio through a scripted fake piper and caches it per key under a size budget, and how stopping,
 * replacing, quitting or killing ends the child program. FakePlayback stands in for the sound
 * device so each test decides when audio ends, and SignalLog records the manager's signals in
 * order. initTestCase installs the fake piper and a voice once; init clears the fake's mode
 * variables, its record folder and the cache before every test. The fake writes what it saw
 * (arguments, stdin, environment, pid, runs) into the record folder, and tests read those files
 * back. The last tests use a real espeak-ng and the real media player when they are present.
 */
#include "testenv.h"

#include "platform/speechengine.h"
#include "scripture/audioplayback.h"
#include "scripture/mediaaudioplayback.h"
#include "scripture/ttsmanager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// Lets lists of TtsCacheFile travel through QTest data columns, as evictionOrder_data needs.
Q_DECLARE_METATYPE(TtsCacheFile)

namespace {

// Playback without a sound device: play() starts at once, the test ends it.
class FakePlayback : public AudioPlayback
{
public:
    // Every path handed to play(), in order; tests compare these with the temporary output and the
    // cache paths.
    QStringList played;
    // Read at play time because temporary output is deleted once playback ends, so a later read
    // would find nothing.
    QList<QByteArray> playedBytes;  // the file's content when play() came
    // True from play() until finish() or stop(); isPlaying() reports it.
    bool active = false;

    void play(const QString& filePath) override
    {
        // Ending the current audio first, like a real player, gives the previous request its
        // stopped() before the new started().
        finish();
        played.append(filePath);
        playedBytes.append(TestEnv::readFile(filePath));
        active = true;
        emit started();
    }
    // Stopping and a natural end look the same to the listener: one stopped() signal.
    void stop() override { finish(); }
    bool isPlaying() const override { return active; }
    // The natural end of the audio.
    void finish()
    {
        // Guarding on active keeps stopped() to one per play(), so finishing twice or stopping an
        // idle player emits nothing.
        if (!active)
            return;
        active = false;
        emit stopped();
    }
};

// Every signal of the engine, in order.
struct SignalLog {
    QStringList lines;
    // Each signal appends one line: progress carries its percent and errors their message, so a
    // test can compare the whole sequence at once.
    explicit SignalLog(TtsManager* tts)
    {
        QObject::connect(tts, &TtsManager::generationStarted, [this] { lines << "generating"; });
        QObject::connect(tts, &TtsManager::generationProgress,
                         [this](int p) { lines << QString("progress %1").arg(p); });
        QObject::connect(tts, &TtsManager::speakingStarted, [this] { lines << "speaking"; });
        QObject::connect(tts, &TtsManager::speakingFinished, [this] { lines << "finished"; });
        QObject::connect(tts, &TtsManager::speakingError,
                         [this](const QString& m) { lines << "error: " + m; });
    }
};

// The exact messages the manager sends through speakingError: not found for an unavailable engine,
// not started when the program cannot launch, failed when a started run yields no audio.
const QString kNotFound =
    "Text-to-speech voice not found. Make sure the tts/ folder is installed alongside the app.";
const QString kNotStarted = "Could not start the local voice engine.";
const QString kFailed = "Could not generate speech audio.";

QString ttsDir()
{
    return TestEnv::workDir() + "/tts";
}
QString piperDir()
{
    // Matches the tree initTestCase builds, so detection finds the copied program here.
    return ttsDir() + "/piper/linux";
}
// Passed to the fake piper through FAKE_PIPER_RECORD; it writes its records into this folder.
QString recordDir()
{
    return TestEnv::workDir() + "/record";
}
QString record(const QString& name)
{
    // Tests treat an empty result as "not written yet", which is what the QTRY waits on pid.txt
    // rely on.
    return QString::fromUtf8(TestEnv::readFile(recordDir() + "/" + name));
}

int runs()
{
    // Counts "run" in runs.txt; the tests expect one per launch of the fake program, so 0 proves
    // nothing was started.
    return record("runs.txt").count("run");
}

bool processAlive(qint64 pid)
{
    // A killed child that was reaped has no /proc entry; a zombie would
    // still show "Z".
    const QByteArray stat = TestEnv::readFile(QString("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    // A stat line reads "pid (comm) state ...", and comm may itself hold ')', so the state letter
    // is found two bytes after the last ')'; "42 (piper) Z 1" gives "Z", counted as dead.
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

QStringList filesIn(const QString& folder)
{
    // Hidden is included so names starting with a dot, such as a bare ".wav", are counted too.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// The "data" chunk size of a WAV file, or -1.
qint64 wavDataSize(const QByteArray& wav)
{
    // Layout: "RIFF", a 4-byte size, "WAVE", then chunks from offset 12, each a 4-byte id and a
    // 4-byte little-endian size.
    if (!wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return -1;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const auto* p = reinterpret_cast<const uchar*>(wav.constData() + at + 4);
        // The top byte is widened to quint32 before shifting by 24, since a uchar promoted to int
        // could not hold a high bit there.
        const quint32 size = p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
        if (id == "data")
            return size;
        // Skips to the next chunk header: a "fmt " chunk of size 16 at 12 moves to 36, where a
        // plain file's "data" id sits. The loop ends once fewer than 8 bytes remain.
        at += 8 + size;
    }
    return -1;
}

} // namespace

// Each private slot is one test: QtTest runs initTestCase once, init before every test, and feeds
// each name_data slot's rows to the slot of the same name.
class TestTts : public QObject
{
    Q_OBJECT

    SpeechEngine m_piper;
    QString m_oldLibraryPath;

    // Gives the test a raw pointer to the player so it can call finish() and read played; the
    // manager is constructed with that same pointer.
    std::unique_ptr<TtsManager> newEngine(FakePlayback** player, const SpeechEngine& engine)
    {
        *player = new FakePlayback;
        return std::make_unique<TtsManager>(engine, *player);
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QVERIFY(QDir().mkpath(piperDir() + "/espeak-ng-data"));
        // Keeping the original permissions leaves the copy executable.
        QVERIFY(QFile::copy(FAKE_PIPER, piperDir() + "/piper"));
        QVERIFY(QFile::setPermissions(piperDir() + "/piper", QFile::permissions(FAKE_PIPER)));
        // Detection takes the voice id from the model's file name, here en_US-example-medium.
        QVERIFY(TestEnv::writeFile(ttsDir() + "/voices/en_US-example-medium.onnx", "model"));
        QVERIFY(TestEnv::writeFile(ttsDir() + "/voices/en_US-example-medium.onnx.json", "{}"));
        QVERIFY(QDir().mkpath(recordDir()));
        // Inherited by every child process, this tells the fake where to write its records.
        qputenv("FAKE_PIPER_RECORD", recordDir().toUtf8());
        // A known old value lets speakRunsPiperAndPlays see the piper folder prepended to it;
        // DYLD_LIBRARY_PATH is unset so it shows the piper folder alone.
        qputenv("LD_LIBRARY_PATH", "/opt/old/lib");
        qunsetenv("DYLD_LIBRARY_PATH");

        // The program's own search finds the piper in the working folder's "tts".
        m_piper = SpeechEngines::detect(SpeechEngines::defaultTtsFolders(), QString());
        QVERIFY(m_piper.isPiper);
        QCOMPARE(m_piper.program, piperDir() + "/piper");
        QCOMPARE(m_piper.voiceId, QString("en_US-example-medium"));
    }

    void init()
    {
        // Clearing these returns the fake to its default behaviour and removes stale pid.txt or
        // args.txt that would satisfy a later QTRY wait too early; removing the cache makes
        // hasCachedAudio start false.
        qunsetenv("FAKE_PIPER_MODE");
        qunsetenv("FAKE_PIPER_MARKERS");
        QDir(recordDir()).removeRecursively();
        QDir().mkpath(recordDir());
        QDir(TestEnv::dataRoot() + "/Cache").removeRecursively();
    }

    // Choosing the speech program -------------------------------------------------

    void detection_data()
    {
        QTest::addColumn<QStringList>("files");   // relative to three tts folders a, b, c
        QTest::addColumn<QString>("espeak");
        QTest::addColumn<QString>("program");     // relative, or the espeak path
        QTest::addColumn<QString>("voice");       // relative voice model
        QTest::addColumn<QString>("voiceId");

        // Rows give files to create, the espeak path to offer, and the expected program, model and
        // voice id.
        QTest::newRow("piper and voice") << QStringList{"a/piper/linux/piper", "a/voices/v1.onnx"}
                                         << "/usr/bin/espeak-ng" << "a/piper/linux/piper"
                                         << "a/voices/v1.onnx" << "v1";
        // The Windows executable in a is ignored on this platform, so the program comes from b and
        // the voice from c.
        QTest::newRow("program and voice from different folders")
            << QStringList{"b/piper/linux/piper", "c/voices/en_US-example-medium.onnx",
                           "a/piper/windows/piper.exe"}
            << "" << "b/piper/linux/piper" << "c/voices/en_US-example-medium.onnx"
            << "en_US-example-medium";
        // "x.y.onnx" gives voice id "x.y": only the last ".onnx" is dropped.
        QTest::newRow("voices folder without models is passed over")
            << QStringList{"a/piper/linux/piper", "a/voices/readme.txt", "b/voices/x.y.onnx"} << ""
            << "a/piper/linux/piper" << "b/voices/x.y.onnx" << "x.y";
        // Without a piper, the espeak path becomes the program with a fixed voice id and no model.
        QTest::newRow("no piper: espeak-ng")
            << QStringList{"a/voices/v1.onnx"} << "/usr/bin/espeak-ng" << "/usr/bin/espeak-ng" << ""
            << "espeak-ng-en-us";
        QTest::newRow("piper without voice: espeak-ng")
            << QStringList{"a/piper/linux/piper"} << "/usr/bin/espeak-ng" << "/usr/bin/espeak-ng"
            << "" << "espeak-ng-en-us";
        // No usable voice and no espeak: every field empty and the engine unavailable.
        QTest::newRow("nothing") << QStringList{"a/piper/linux/piper"} << "" << "" << "" << "";
    }

    void detection()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, espeak);
        QFETCH(QString, program);
        QFETCH(QString, voice);
        QFETCH(QString, voiceId);
        // A root per data tag keeps each row's files apart from the others.
        const QString root = TestEnv::workDir() + "/detect/" + QTest::currentDataTag();
        for (const QString& f : files)
            QVERIFY(TestEnv::writeFile(root + "/" + f, "x"));
        const SpeechEngine engine =
            SpeechEngines::detect({root + "/a", root + "/b", root + "/c"}, espeak);
        // Piper rows end in "/piper" and are made absolute under root; espeak rows already hold an
        // absolute path, compared as is.
        const bool piper = program.endsWith("/piper");
        QCOMPARE(engine.isPiper, piper);
        QCOMPARE(engine.program, program.isEmpty() || !piper ? program : root + "/" + program);
        // For "piper and voice" the folder is root + "/a/piper/linux", the program's own folder.
        QCOMPARE(engine.folder, piper ? QFileInfo(root + "/" + program).absolutePath() : QString());
        QCOMPARE(engine.voiceModel, voice.isEmpty() ? QString() : root + "/" + voice);
        QCOMPARE(engine.voiceId, voiceId);
        // Availability follows the voice id alone: any engine with one can speak.
        QCOMPARE(engine.isAvailable(), !voiceId.isEmpty());
    }

    void commandLines()
    {
        // Piper gets the model, the output file, its espeak data folder and fixed tuning values,
        // pinned here exactly in order.
        QCOMPARE(SpeechEngines::arguments(m_piper, "/tmp/x/out.wav"),
                 (QStringList{"-m", ttsDir() + "/voices/en_US-example-medium.onnx", "-f",
                              "/tmp/x/out.wav", "--espeak_data", piperDir() + "/espeak-ng-data",
                              "--sentence_silence", "0.6", "--length_scale", "1.08",
                              "--noise_scale", "0.55", "--noise_w", "0.6", "--debug"}));
        SpeechEngine espeak;
        espeak.program = "/usr/bin/espeak-ng";
        espeak.voiceId = "espeak-ng-en-us";
        // espeak-ng writes to the file and reads the text from stdin.
        QCOMPARE(SpeechEngines::arguments(espeak, "/tmp/out.wav"),
                 (QStringList{"-v", "en-us", "-w", "/tmp/out.wav", "--stdin"}));

        // Without library paths in the system environment, both are set to the piper folder and
        // other variables pass through.
        QProcessEnvironment system;
        system.insert("HOME", "/home/x");
        QProcessEnvironment env = SpeechEngines::environment(m_piper, system);
        QCOMPARE(env.value("LD_LIBRARY_PATH"), piperDir());
        QCOMPARE(env.value("DYLD_LIBRARY_PATH"), piperDir());
        QCOMPARE(env.value("HOME"), QString("/home/x"));
        // An existing value gets the piper folder prepended with ':'; an espeak engine leaves the
        // environment untouched.
        system.insert("LD_LIBRARY_PATH", "/a:/b");
        env = SpeechEngines::environment(m_piper, system);
        QCOMPARE(env.value("LD_LIBRARY_PATH"), piperDir() + ":/a:/b");
        QCOMPARE(SpeechEngines::environment(espeak, system), system);
    }

    void progressRules_data()
    {
        QTest::addColumn<int>("synthesized");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("percent");
        // Rows show truncation and a cap: 1 of 3 gives 33, and 10 or 12 of 10 give 99, so 100 is
        // never shown during generation.
        QTest::newRow("none") << 0 << 10 << 0;
        QTest::newRow("3 of 10") << 3 << 10 << 30;
        QTest::newRow("1 of 3") << 1 << 3 << 33;
        QTest::newRow("all") << 10 << 10 << 99;
        QTest::newRow("more than expected") << 12 << 10 << 99;
    }

    void progressRules()
    {
        QFETCH(int, synthesized);
        QFETCH(int, expected);
        QFETCH(int, percent);
        QCOMPARE(TtsManager::progressPercent(synthesized, expected), percent);
    }

    void expectedSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("no marks") << "word" << 1;
        // In each row the count is one more than its '.', '?' and '!' marks, and empty text still
        // counts one.
        QTest::newRow("marks") << "In the beginning, God. Why? Yes!" << 4;
        QTest::newRow("empty") << "" << 1;
    }

    void expectedSentences()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(TtsManager::expectedSentences(text), count);
    }

    // Speaking through the fake piper -----------------------------------------------

    void speakRunsPiperAndPlays()
    {
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        // Surrounding whitespace is trimmed before the text reaches stdin, and the non-ASCII
        // letter survives the trip in UTF-8.
        tts->speak("  Grace and peace, ünto you.\n ");
        // Busy as soon as speak() returns, before the program has written anything.
        QVERIFY(tts->isBusy());
        QTRY_COMPARE(player->played.size(), 1);

        const QStringList args = record("args.txt").split('\n', Qt::SkipEmptyParts);
        // Fifteen arguments as in commandLines; index 3 is the value after "-f", the output path.
        QCOMPARE(args.size(), 15);
        const QString output = args[3];
        QVERIFY2(QRegularExpression("/orvane_tts_\\d+\\.wav$").match(output).hasMatch(),
                 qPrintable(output));
        // The output lies under the sandbox's tmp but inside a folder of its own, not directly in
        // tmp.
        QVERIFY(output.startsWith(TestEnv::sandbox() + "/tmp/"));  // a private temporary folder
        QCOMPARE(QFileInfo(output).absolutePath() == TestEnv::sandbox() + "/tmp", false);
        QCOMPARE(args, SpeechEngines::arguments(m_piper, output));
        QCOMPARE(record("stdin.txt"), QString("Grace and peace, ünto you."));
        // PWD shows the program runs with the piper folder as its working directory.
        QCOMPARE(record("env.txt"), "LD_LIBRARY_PATH=" + piperDir() + ":/opt/old/lib\n"
                                        "DYLD_LIBRARY_PATH=" + piperDir() + "\n"
                                        "PWD=" + piperDir() + "\n");

        // Not cached: the temporary file is played, and deleted at the end.
        QCOMPARE(player->played.first(), output);
        QVERIFY(wavDataSize(player->playedBytes.first()) > 0);
        QCOMPARE(log.lines, (QStringList{"generating", "progress 0", "progress 50", "speaking"}));
        QVERIFY(tts->isSpeaking());
        player->finish();
        QCOMPARE(log.lines.last(), QString("finished"));
        // Uncached audio is deleted once playback ends.
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(!tts->isBusy());
        // Speaking without a key writes no cache file named by an empty key.
        QVERIFY(!QFileInfo::exists(tts->cacheDirPath() + "/.wav"));
    }

    void progressFromMarkers_data()
    {
        QTest::addColumn<int>("markers");
        QTest::addColumn<QString>("last");
        QTest::newRow("3 of 10") << 3 << "progress 30";
        QTest::newRow("12 of 10 stays at 99") << 12 << "progress 99";
        QTest::newRow("none") << 0 << "progress 0";
    }

    void progressFromMarkers()
    {
        QFETCH(int, markers);
        QFETCH(QString, last);
        // The fake prints this many sentence markers for the ten-sentence text below.
        qputenv("FAKE_PIPER_MARKERS", QByteArray::number(markers));
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        tts->speak("One. Two. Three. Four. Five. Six. Seven. Eight. Nine. Ten.");
        QTRY_COMPARE(log.lines.last(), QString("speaking"));
        // Rows: 3 markers give 30, 12 give the 99 cap, none leaves 0.
        const QStringList progress = log.lines.filter("progress");
        QCOMPARE(progress.last(), last);
        QVERIFY(!log.lines.contains("progress 100"));
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i].mid(9).toInt() >= progress[i - 1].mid(9).toInt());
    }

    void chaptersAreCachedAndPlayedFromTheCache()
    {
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        const QString key = "English_Standard_Version_43_3";
        // Cache layout is data root, Cache/tts, the voice id, then the key with ".wav".
        const QString cached = TestEnv::dataRoot() + "/Cache/tts/en_US-example-medium/" + key + ".wav";
        QCOMPARE(tts->cachedFilePath(key), cached);
        QVERIFY(!tts->hasCachedAudio(key));
        // An empty key never counts as cached.
        QVERIFY(!tts->hasCachedAudio(QString()));

        tts->speak("For God so loved the world.", key);
        QTRY_COMPARE(player->played.size(), 1);
        // The cached copy is what plays; the temporary folder is empty again.
        QCOMPARE(player->played.first(), cached);
        QVERIFY(tts->hasCachedAudio(key));
        QVERIFY(wavDataSize(TestEnv::readFile(cached)) > 0);
        // The output path from args.txt; its folder is empty because the file was moved into the
        // cache.
        const QString output = record("args.txt").split('\n')[3];
        QVERIFY(filesIn(QFileInfo(output).absolutePath()).isEmpty());
        player->finish();
        QVERIFY(QFileInfo::exists(cached));  // kept after playback

        // A second listen plays the cache without piper and without generation.
        log.lines.clear();
        // Replay is immediate: "speaking" arrives within the call, with no new run and no
        // generation signals.
        tts->playCached(key);
        QCOMPARE(runs(), 1);
        QCOMPARE(player->played, (QStringList{cached, cached}));
        QCOMPARE(log.lines, QStringList{"speaking"});
        player->finish();
        QCOMPARE(log.lines, (QStringList{"speaking", "finished"}));
        QVERIFY(QFileInfo::exists(cached));

        // Speaking the same chapter again replaces its cache entry whole.
        tts->speak("Again.", key);
        QTRY_COMPARE(player->played.size(), 3);
        // Only the one entry remains, so replacing leaves no extra or temporary file in the cache
        // folder.
        QCOMPARE(filesIn(tts->cacheDirPath()), QStringList{key + ".wav"});
    }

    // A link standing where a chapter's audio would be cached is not written
    // through: it and what it names stay, and the speech plays all the same.
    void aLinkInTheCacheIsNotWrittenThrough()
    {
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        const QString key = "English_Standard_Version_43_4";
        const QString cached = tts->cachedFilePath(key);
        const QString elsewhere = TestEnv::workDir() + "/linked-from-the-cache.txt";
        QVERIFY(TestEnv::writeFile(elsewhere, "mine"));
        QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
        // A symbolic link at the exact cache path, pointing outside the cache.
        QVERIFY(QFile::link(elsewhere, cached));

        tts->speak("In the beginning was the Word.", key);
        QTRY_COMPARE(player->played.size(), 1);
        // The audio plays from another path, while the link and the file it names stay as they
        // were.
        QVERIFY(player->played.first() != cached);
        QVERIFY(QFileInfo(cached).isSymLink());
        QCOMPARE(TestEnv::readFile(elsewhere), QByteArray("mine"));
        player->finish();
        QFile::remove(elsewhere);
    }

    // Least recently used first, never a file to keep, and no further than
    // the budget asks.
    void evictionOrder_data()
    {
        QTest::addColumn<QList<TtsCacheFile>>("files");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QStringList>("keep");
        QTest::addColumn<QStringList>("evicted");
        // Four files of size 10, 40 in all; the third value orders use, the lowest going first.
        const QList<TtsCacheFile> four = {{"/c/b", 10, 200}, {"/c/a", 10, 100},
                                          {"/c/d", 10, 400}, {"/c/c", 10, 300}};
        QTest::newRow("within the budget") << four << qint64(40) << QStringList() << QStringList();
        // Budget 39: dropping /c/a (100) leaves 30, so one file is enough.
        QTest::newRow("one over") << four << qint64(39) << QStringList() << QStringList{"/c/a"};
        QTest::newRow("oldest first") << four << qint64(20) << QStringList()
                                      << QStringList{"/c/a", "/c/b"};
        // With /c/a kept, /c/b and /c/c go, leaving 20.
        QTest::newRow("kept files are passed over")
            << four << qint64(20) << QStringList{"/c/a"} << QStringList{"/c/b", "/c/c"};
        // Budget 5 cannot be met with /c/d and /c/b kept, so everything else goes and 20 remains.
        QTest::newRow("nothing fits: all but the kept ones")
            << four << qint64(5) << QStringList{"/c/d", "/c/b"} << QStringList{"/c/a", "/c/c"};
        // Total 101 over budget 50: /c/big is least recent and alone brings it to 1, so /c/small
        // stays.
        QTest::newRow("a large file may free enough alone")
            << QList<TtsCacheFile>{{"/c/big", 100, 1}, {"/c/small", 1, 2}} << qint64(50)
            << QStringList() << QStringList{"/c/big"};
        QTest::newRow("empty") << QList<TtsCacheFile>() << qint64(0) << QStringList()
                               << QStringList();
    }

    void evictionOrder()
    {
        QFETCH(QList<TtsCacheFile>, files);
        QFETCH(qint64, budget);
        QFETCH(QStringList, keep);
        QFETCH(QStringList, evicted);
        QCOMPARE(TtsManager::filesToEvict(files, budget, keep), evicted);
    }

    // With room for three chapters, a fourth pushes out the one played
    // least recently; a chapter playing or just made stays.
    void cacheKeepsToItsBudget()
    {
        // The default budget is 1 GiB.
        QCOMPARE(kTtsCacheBudgetBytes, qint64(1024) * 1024 * 1024);
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        QCOMPARE(tts->cacheBudget(), kTtsCacheBudgetBytes);
        // A clean cache root means only this test's entries count against the budget.
        QDir(tts->cacheRootPath()).removeRecursively();
        const QString text = "In the beginning God created the heaven and the earth.";
        const QStringList keys = {"KJV_1_1", "KJV_1_2", "KJV_1_3"};
        for (const QString& key : keys) {
            tts->speak(text, key);
            QTRY_VERIFY(tts->hasCachedAudio(key));
            // Waits for playback too, since the cache file can appear before play() is reached.
            QTRY_VERIFY(player->active);
            player->finish();
        }
        const qint64 entry = QFileInfo(tts->cachedFilePath("KJV_1_1")).size();
        QVERIFY(entry > 0);
        // Same text, same size, so the budget holds exactly three entries.
        tts->setCacheBudget(3 * entry);
        // Written a minute apart, the first the oldest.
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < keys.size(); ++i) {
            // Opening for append lets the time be set without changing the content; times become
            // now minus 300, 240 and 180 seconds.
            QFile file(tts->cachedFilePath(keys[i]));
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(now.addSecs(-300 + 60 * i), QFileDevice::FileModificationTime));
        }
        // Listening to the oldest makes it the most recent.
        tts->playCached("KJV_1_1");
        player->finish();
        tts->speak(text, "KJV_1_4");
        QTRY_VERIFY(tts->hasCachedAudio("KJV_1_4"));
        QTRY_VERIFY(player->active);
        QVERIFY(!tts->hasCachedAudio("KJV_1_2"));
        QVERIFY(tts->hasCachedAudio("KJV_1_1"));
        QVERIFY(tts->hasCachedAudio("KJV_1_3"));
        player->finish();

        // With no room at all, everything else goes, but the new chapter,
        // which is what plays now, stays.
        tts->setCacheBudget(0);
        tts->speak(text, "KJV_1_5");
        QTRY_VERIFY(player->active);
        QCOMPARE(player->played.last(), tts->cachedFilePath("KJV_1_5"));
        QCOMPARE(filesIn(tts->cacheDirPath()), QStringList{"KJV_1_5.wav"});
        player->finish();
    }

    void failures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("exit 1") << "exit1";
        QTest::newRow("no file written") << "nofile";
        QTest::newRow("crash") << "crash";
    }

    void failures()
    {
        QFETCH(QString, mode);
        // Modes make the fake exit with status 1, write no file, or crash.
        qputenv("FAKE_PIPER_MODE", mode.toUtf8());
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        tts->speak("Hello.", "KJV_1_1");
        QTRY_VERIFY(log.lines.contains("finished"));
        // After a started run fails, the error comes first and speakingFinished last.
        QCOMPARE(log.lines.mid(log.lines.size() - 2), (QStringList{"error: " + kFailed, "finished"}));
        QVERIFY(player->played.isEmpty());
        // No broken cache entry and no temporary file is left.
        QVERIFY(!tts->hasCachedAudio("KJV_1_1"));
        QVERIFY(filesIn(tts->cacheDirPath()).isEmpty());
        // args.txt exists, so these runs really started before failing.
        const QString output = record("args.txt").split('\n')[3];
        QVERIFY(filesIn(QFileInfo(output).absolutePath()).isEmpty());
        QVERIFY(!tts->isBusy());
    }

    void programThatNeverStarts()
    {
        const QString broken = TestEnv::workDir() + "/broken/piper";
        QVERIFY(QDir().mkpath(QFileInfo(broken).absolutePath()));
        QVERIFY(QFile::copy(FAKE_PIPER, broken));
        // No execute permission, so the program cannot start.
        QVERIFY(QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner));
        SpeechEngine engine = m_piper;
        engine.program = broken;
        FakePlayback* player;
        auto tts = newEngine(&player, engine);
        SignalLog log(tts.get());
        tts->speak("Hello.", "KJV_1_1");
        // The error arrives during speak() itself, with no generation signals before it.
        QCOMPARE(log.lines, QStringList{"error: " + kNotStarted});
        QTest::qWait(50);
        // Unlike a failed run, a failed start sends no speakingFinished.
        QCOMPARE(log.lines, QStringList{"error: " + kNotStarted});  // no finished signal
        QVERIFY(!tts->isBusy());
        QVERIFY(!tts->hasCachedAudio("KJV_1_1"));
        QCOMPARE(runs(), 0);
    }

    void messagesWithoutVoiceOrCache()
    {
        FakePlayback* player;
        // A default SpeechEngine has no voice, so speak() reports the voice as missing at once.
        auto tts = newEngine(&player, SpeechEngine());
        SignalLog log(tts.get());
        tts->speak("Hello.", "KJV_1_1");
        QCOMPARE(log.lines, QStringList{"error: " + kNotFound});
        log.lines.clear();
        tts->playCached("KJV_1_1");
        QCOMPARE(log.lines, QStringList{"error: Cached audio not found."});

        // player now points at this manager's new player; the first stays with the first manager.
        auto ready = newEngine(&player, m_piper);
        SignalLog readyLog(ready.get());
        ready->playCached("Missing_1_1");
        QCOMPARE(readyLog.lines, QStringList{"error: Cached audio not found."});
        QVERIFY(player->played.isEmpty());
    }

    void blankTextDoesNothing()
    {
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        // Whitespace-only text sends no signal and starts no program.
        tts->speak(" \n\t ");
        QTest::qWait(50);
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(runs(), 0);
    }

    // Stopping --------------------------------------------------------------------

    void stopEndsSynthesisWithinItsWait()
    {
        // Slow mode keeps the fake running until it is stopped.
        qputenv("FAKE_PIPER_MODE", "slow");
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        tts->speak("A long chapter.", "KJV_1_1");
        // pid.txt appears once the fake is running.
        QTRY_VERIFY(!record("pid.txt").isEmpty());
        const qint64 pid = record("pid.txt").toLongLong();
        QVERIFY(processAlive(pid));

        QElapsedTimer timer;
        timer.start();
        tts->stop();
        // stop() blocks until the program is gone, within StopTimeoutMs plus 500 ms of slack, so
        // the process is checked dead right after.
        QVERIFY(timer.elapsed() < TtsManager::StopTimeoutMs + 500);
        QVERIFY(!processAlive(pid));
        QVERIFY(!tts->isBusy());
        // A stop is not a failure: one finished, no error, and the unfinished audio is neither
        // cached nor left in the temporary folder.
        QCOMPARE(log.lines.filter("finished").size(), 1);
        QVERIFY(log.lines.filter("error").isEmpty());
        QVERIFY(!tts->hasCachedAudio("KJV_1_1"));
        const QString output = record("args.txt").split('\n')[3];
        QVERIFY(filesIn(QFileInfo(output).absolutePath()).isEmpty());
        QVERIFY(player->played.isEmpty());
    }

    void stopEndsPlayback()
    {
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        tts->speak("Short.");
        QTRY_VERIFY(player->active);
        const QString played = player->played.first();
        tts->stop();
        QVERIFY(!player->active);
        QCOMPARE(log.lines.last(), QString("finished"));
        // The temporary file of uncached speech goes with the stop.
        QVERIFY(!QFileInfo::exists(played));
        // Stopping an idle engine says nothing.
        log.lines.clear();
        tts->stop();
        QCOMPARE(log.lines, QStringList());
    }

    void aNewRequestStopsThePrevious()
    {
        qputenv("FAKE_PIPER_MODE", "slow");
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        tts->speak("First.", "KJV_1_1");
        QTRY_VERIFY(!record("pid.txt").isEmpty());
        const qint64 first = record("pid.txt").toLongLong();
        qputenv("FAKE_PIPER_MODE", "ok");
        // The new request ends the first program within speak(), so it is already dead on the next
        // line.
        tts->speak("Second.", "KJV_1_2");
        QVERIFY(!processAlive(first));
        QTRY_COMPARE(player->played.size(), 1);
        QVERIFY(!tts->hasCachedAudio("KJV_1_1"));
        QVERIFY(tts->hasCachedAudio("KJV_1_2"));
        // The first run may have reported progress before it was killed.
        const qsizetype second = log.lines.lastIndexOf("generating");
        QCOMPARE(log.lines.first(), QString("generating"));
        QCOMPARE(log.lines.mid(second - 1),
                 (QStringList{"finished", "generating", "progress 0", "progress 99", "speaking"}));
        QCOMPARE(log.lines.filter("finished").size(), 1);
    }

    void quittingLeavesNoProgramRunning()
    {
        qputenv("FAKE_PIPER_MODE", "slow");
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        tts->speak("Still speaking when the window closes.");
        QTRY_VERIFY(!record("pid.txt").isEmpty());
        const qint64 pid = record("pid.txt").toLongLong();
        // The queued quit lets exec() return at once after aboutToQuit is sent, which the manager
        // must answer by ending its program.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();  // ends at once, announcing aboutToQuit
        QVERIFY(!processAlive(pid));
        QVERIFY(!tts->isBusy());
    }

    void closingTheRequesterStopsItsRequest()
    {
        qputenv("FAKE_PIPER_MODE", "slow");
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        SignalLog log(tts.get());
        // A requester object: deleting it ends the request it made.
        auto* reader = new QObject;
        tts->speak("A chapter.", "KJV_1_1", reader);
        QTRY_VERIFY(!record("pid.txt").isEmpty());
        const qint64 pid = record("pid.txt").toLongLong();
        delete reader;
        QTRY_VERIFY(!processAlive(pid));
        QCOMPARE(log.lines.last(), QString("finished"));
        QVERIFY(!tts->isBusy());

        // Playback from the cache ends with its requester too; another
        // object going away changes nothing.
        qputenv("FAKE_PIPER_MODE", "ok");
        tts->speak("A chapter.", "KJV_1_1");
        QTRY_VERIFY(player->active);
        // Stops the freshly cached playback so the cached replays below start fresh.
        tts->stop();
        auto* second = new QObject;
        auto* bystander = new QObject;
        tts->playCached("KJV_1_1", second);
        QVERIFY(player->active);
        delete bystander;
        // Time for any queued reaction to the bystander's deletion.
        QTest::qWait(20);
        QVERIFY(player->active);
        delete second;
        QTRY_VERIFY(!player->active);

        // A request that was replaced no longer belongs to the old requester,
        // even when the old one goes just before the new one starts.
        auto* third = new QObject;
        tts->playCached("KJV_1_1", third);
        delete third;
        tts->playCached("KJV_1_1");
        // Time for any queued reaction to third's deletion, which must not touch the newer
        // request.
        QTest::qWait(20);
        QVERIFY(player->active);
        tts->stop();
    }

    void destroyingTheEngineEndsItsProgram()
    {
        qputenv("FAKE_PIPER_MODE", "slow");
        FakePlayback* player;
        auto tts = newEngine(&player, m_piper);
        tts->speak("Speaking.");
        QTRY_VERIFY(!record("pid.txt").isEmpty());
        const qint64 pid = record("pid.txt").toLongLong();
        // Destroying the manager ends its program and clears the temporary folder within the
        // reset.
        tts.reset();
        QVERIFY(!processAlive(pid));
        QVERIFY(filesIn(TestEnv::sandbox() + "/tmp").isEmpty());
    }

    void speechEndsWithAKilledProgram()
    {
        // The whole program is killed while the speech program writes its
        // audio: no clean-up code runs, and still the speech program ends.
        qputenv("FAKE_PIPER_MODE", "slow");
        QProcess holder;
        holder.setProcessChannelMode(QProcess::SeparateChannels);
        // The helper program speaks with the given tts folder and prints "speaking" once its
        // speech program is running.
        holder.start(QStringLiteral(TTS_HOLDER), {ttsDir()});
        QVERIFY(holder.waitForStarted());
        QByteArray output;
        // Waits up to 15 seconds for the first full line of output.
        QDeadlineTimer started(15000);
        while (!output.contains('\n') && !started.hasExpired()) {
            holder.waitForReadyRead(100);
            output += holder.readAllStandardOutput();
        }
        // Standard error is added to the failure message to show why the helper did not print the
        // line.
        QVERIFY2(output == "speaking\n", output + holder.readAllStandardError());
        QTRY_VERIFY_WITH_TIMEOUT(!record("pid.txt").isEmpty(), 5000);
        const qint64 pid = record("pid.txt").toLongLong();
        QVERIFY(pid > 1);
        QVERIFY(processAlive(pid));

        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(5000));
        // The speech program must end within three seconds without any help from the killed
        // helper.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 3000);
    }

    // The real programs -------------------------------------------------------------

    void realEspeakFillsTheCache()
    {
        const QString espeak = SpeechEngines::findEspeak();
        if (espeak.isEmpty())
            QSKIP("espeak-ng is not installed, so its read-aloud path cannot be checked here");
        // A folder with no piper makes detection fall back to espeak-ng.
        const SpeechEngine engine = SpeechEngines::detect({TestEnv::workDir() + "/none"}, espeak);
        FakePlayback* player;
        auto tts = newEngine(&player, engine);
        SignalLog log(tts.get());
        QCOMPARE(tts->voiceId(), QString("espeak-ng-en-us"));
        tts->speak("In the beginning God created the heaven and the earth.", "King_James_Version_1_1");
        // Waits up to 30 seconds for either playback or a finished signal, so a failure ends the
        // wait early too.
        QTRY_VERIFY_WITH_TIMEOUT(!player->played.isEmpty() || log.lines.contains("finished"), 30000);
        QCOMPARE(log.lines.filter("error"), QStringList());
        const QString cached =
            TestEnv::dataRoot() + "/Cache/tts/espeak-ng-en-us/King_James_Version_1_1.wav";
        QCOMPARE(player->played, QStringList{cached});
        const QByteArray wav = TestEnv::readFile(cached);
        const qint64 data = wavDataSize(wav);
        QVERIFY2(data > 10000, qPrintable(QString::number(data)));
        // Real samples, not silence.
        bool sound = false;
        // Reads 16-bit little-endian samples from offset 44, just past a plain WAV header; any
        // above 1000 in magnitude counts as sound.
        for (qsizetype i = 44; i + 1 < wav.size() && !sound; i += 2)
            sound = qAbs(qint16(uchar(wav[i]) | uchar(wav[i + 1]) << 8)) > 1000;
        QVERIFY(sound);
    }

    void mediaPlaybackAnswersEveryPlay()
    {
        // A real player on whatever output this computer has (none in CI): it
        // either plays to the end or fails, and answers with one stopped().
        const QString wav = TestEnv::workDir() + "/short.wav";
        {
            qputenv("FAKE_PIPER_MODE", "ok");
            QProcess fake;
            fake.start(FAKE_PIPER, {"-f", wav});
            // Closing stdin gives the fake its end of text so it can write the file and exit.
            fake.closeWriteChannel();
            QVERIFY(fake.waitForFinished(10000));
        }
        MediaAudioPlayback playback;
        QSignalSpy stopped(&playback, &AudioPlayback::stopped);
        playback.play(wav);
        // The player is either playing or has already failed with its one stopped().
        QVERIFY(playback.isPlaying() || stopped.size() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 15000);
        QVERIFY(!playback.isPlaying());
        // Waiting longer shows no second stopped() follows the first.
        QTest::qWait(100);
        QCOMPARE(stopped.size(), 1);

        // Stopping right after play() answers that play() too.
        playback.play(wav);
        // Stopping straight after play() still yields exactly one more stopped().
        playback.stop();
        QTRY_COMPARE(stopped.size(), 2);
        QVERIFY(!playback.isPlaying());
        // A missing file also answers with exactly one stopped().
        playback.play(TestEnv::workDir() + "/missing.wav");
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 3, 15000);
    }
};

// QTEST_MAIN creates the application that qApp refers to; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestTts)
#include "tst_tts.moc"
