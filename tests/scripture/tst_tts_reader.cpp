// Read-aloud from a Bible reader through the program's own engine: piper is
// found in the working folder's "tts" (a fake one), and playback goes to the
// real media player, which ends or fails on whatever sound device there is.
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/chapterpage.h"
#include "scripture/ttsmanager.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Translation name given to displayChapter and listenCacheKey; the expected cache file name below
// carries it with underscores in place of the spaces.
const QString kEsv = QStringLiteral("English Standard Version");

// Folder where the fake piper leaves what it was given; it learns the path from FAKE_PIPER_RECORD,
// set in initTestCase.
QString recordDir()
{
    return TestEnv::workDir() + "/record";
}

// Reads one record file as UTF-8; the tests compare stdin.txt, count "run" in runs.txt and read a
// process id from pid.txt.
QString record(const QString& name)
{
    return QString::fromUtf8(TestEnv::readFile(recordDir() + "/" + name));
}

} // namespace

class TestTtsReader : public QObject
{
    Q_OBJECT
private slots:
    // Copies the fake piper into tts/piper/linux with its permissions so it stays executable, and
    // adds one voice model so TtsManager settles on "en_US-test-low".
    void initTestCase()
    {
        TestEnv::prepare();
        const QString piper = TestEnv::workDir() + "/tts/piper/linux/piper";
        QVERIFY(QDir().mkpath(QFileInfo(piper).absolutePath()));
        QVERIFY(QFile::copy(FAKE_PIPER, piper));
        QVERIFY(QFile::setPermissions(piper, QFile::permissions(FAKE_PIPER)));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/tts/voices/en_US-test-low.onnx", "model"));
        QVERIFY(QDir().mkpath(recordDir()));
        // Set before any piper run so every run writes its records into recordDir.
        qputenv("FAKE_PIPER_RECORD", recordDir().toUtf8());

        QMap<int, QList<QStringList>> esv;
        // The blank "  " verse must not reach piper: the expected stdin.txt has only the three
        // other verses.
        esv[1] = {{"In the beginning, God created the heavens and the earth", "“Let there be light.”",
                   "  ", "And it was so"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(esv)));
        // Scanned only after the XML file exists, so the ESV is known when the reader displays it.
        BibleManager::instance()->scanTranslations("bibles");
    }

    void listenGeneratesCachesAndReplaysTheChapter()
    {
        TtsManager* tts = TtsManager::instance();
        QVERIFY(tts->engine().isPiper);
        QCOMPARE(tts->voiceId(), QString("en_US-test-low"));

        BibleReader reader;
        reader.resize(800, 600);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        reader.displayChapter(kEsv, 1, 1);
        QWidget* strip = reader.findChild<QWidget*>("statusStrip");
        QLabel* label = strip->findChild<QLabel*>();
        QSignalSpy finished(tts, &TtsManager::speakingFinished);
        QSignalSpy generating(tts, &TtsManager::generationStarted);
        PromptAnswerer prompts;

        reader.onAnchorClicked(QUrl("listen"));
        QVERIFY(strip->isVisible());
        QVERIFY(label->text().startsWith("Generating audio…"));
        // Fifteen seconds covers the fake piper run plus real playback, which ends or fails on
        // whatever sound device is present.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QTRY_VERIFY(strip->isHidden());
        QCOMPARE(prompts.requests.size(), 0);

        // Verses that do not end in punctuation gain a period ("earth" becomes "earth."), while
        // "“Let there be light.”" stays unchanged.
        QCOMPARE(record("stdin.txt"),
                 QString("In the beginning,\nGod created the heavens and the earth. “Let there be"
                         " light.” And it was so."));
        const QString key = ChapterPages::listenCacheKey(kEsv, 1, 1);
        const QString cached =
            TestEnv::dataRoot() + "/Cache/tts/en_US-test-low/English_Standard_Version_1_1.wav";
        QCOMPARE(tts->cachedFilePath(key), cached);
        // A WAV header alone is 44 bytes, so a larger file holds audio data.
        QVERIFY(QFileInfo(cached).size() > 44);

        // The second listen plays the cache: no piper run, no generation.
        reader.onAnchorClicked(QUrl("listen"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
        // runs.txt gets one "run" per piper start, so a count of 1 shows the second listen used
        // the cached file.
        QCOMPARE(record("runs.txt").count("run"), 1);
        QCOMPARE(generating.size(), 1);
        QVERIFY(QFileInfo::exists(cached));
    }

    void stripStopButtonEndsGeneration()
    {
        // Slow mode keeps the fake piper alive long enough to press stop; the old pid.txt is
        // removed so the wait below only passes once this run has written its id.
        qputenv("FAKE_PIPER_MODE", "slow");
        QFile::remove(recordDir() + "/pid.txt");
        TtsManager* tts = TtsManager::instance();
        BibleReader reader;
        reader.resize(800, 600);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        // Pronouncing a selection is never cached.
        tts->speak("Selah.");
        QTRY_VERIFY(!record("pid.txt").isEmpty());
        QWidget* strip = reader.findChild<QWidget*>("statusStrip");
        QVERIFY(strip->isVisible());
        QTest::mouseClick(strip->findChild<QPushButton*>("stopButton"), Qt::LeftButton);
        QVERIFY(strip->isHidden());
        QVERIFY(!tts->isBusy());
        // On Linux a missing /proc/<pid>/cmdline means the piper process has ended.
        QVERIFY(!QFileInfo::exists(QString("/proc/%1/cmdline").arg(record("pid.txt"))));
        qunsetenv("FAKE_PIPER_MODE");
    }
};

QTEST_MAIN(TestTtsReader)
#include "tst_tts_reader.moc"
