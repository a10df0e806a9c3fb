/*
 * Tests the start-up helpers: the list of Bible translations to preload from saved tabs, the
 * progress percentages, the preparation steps that Startup::prepareResources reports through its
 * callback, and where saved workspace tabs are read from. It also checks the splash picture and
 * its progress bar pixel by pixel, and the compiled-in resources. Finally it runs the built
 * program in a child process and checks its log and the data folder it creates, and that leftover
 * temporary files are removed only after the first paint. init() resets the test environment and
 * the BibleManager before every test, so each test starts without settings or loaded translations.
 */
#include "testenv.h"

#include "core/apppaths.h"
#include "app/orvanesplash.h"
#include "app/startup.h"
#include "scripture/biblemanager.h"
#include "sermon/sermonmanager.h"

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

using Steps = QList<QPair<int, QString>>;
// Registers Steps with the meta-type system so the list type can be held in a QVariant.
Q_DECLARE_METATYPE(Steps)

namespace {

// Records every progress callback as a (percent, message) pair in call order.
Steps runPreparation()
{
    Steps steps;
    Startup::prepareResources(
        [&steps](int percent, const QString& message) { steps.append({percent, message}); });
    return steps;
}

void saveTabs(const QStringList& tabs)
{
    // The settings are written when the QSettings object is destroyed at the end of the function,
    // before any later read.
    QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
    s.setValue("Workspace/tabs", tabs);
}

bool isColor(const QImage& img, int x, int y, const QColor& c)
{
    const QColor p = img.pixelColor(x, y);
    // Allows a difference of up to 2 per channel, so slight colour changes in the painted image do
    // not fail the pixel checks.
    return qAbs(p.red() - c.red()) <= 2 && qAbs(p.green() - c.green()) <= 2
        && qAbs(p.blue() - c.blue()) <= 2;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        TestEnv::prepare();
        // Clears translations loaded by an earlier test, so preload and loaded-state checks see
        // only what this test did.
        BibleManager::instance()->clear();
    }

    void preloadList_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("names");
        const QString esv = "English Standard Version";
        // With no saved tabs, the default translation is the only one preloaded.
        QTest::newRow("none") << QStringList() << QStringList{esv};
        QTest::newRow("no Bible tabs") << QStringList{"S", "T", "H", "L", "D|/x.pdf|x.pdf"}
                                       << QStringList{esv};
        QTest::newRow("three translations")
            << QStringList{"B|King James Version|1|1", "S", "B|WEB|43|3", "B|Other|1|2"}
            << QStringList{"King James Version", "WEB", "Other"};
        // A repeated name is listed once, at its first position.
        QTest::newRow("same translation twice")
            << QStringList{"B|King James Version|1|1", "B|King James Version|43|3"}
            << QStringList{"King James Version"};
        // A three-part entry gives its first part as the name.
        QTest::newRow("older three-part form") << QStringList{"KJV|43|3", "S"} << QStringList{"KJV"};
        // A three-part entry is read as the older form even when its first part is B, so "B"
        // itself becomes the name.
        QTest::newRow("three parts starting with B") << QStringList{"B|43|3"} << QStringList{"B"};
        // Four-part entries count only when the first part is B; this one is dropped, and the
        // default is used instead.
        QTest::newRow("four parts without code") << QStringList{"X|KJV|1|1"} << QStringList{esv};
        // In three-part entries these first parts are read as tab codes, not translation names, so
        // the default is used.
        QTest::newRow("codes in three parts") << QStringList{"D|a|b", "S|a|b", "T|a|b", "H|a|b", "L|a|b"}
                                              << QStringList{esv};
        // An empty name is kept as it is rather than replaced by the default.
        QTest::newRow("empty name kept") << QStringList{"B||1|1"} << QStringList{""};
        // Names are compared case-sensitively, so both spellings are preloaded.
        QTest::newRow("case matters") << QStringList{"B|kjv|1|1", "B|KJV|1|1"} << QStringList{"kjv", "KJV"};
    }

    void preloadList()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, names);
        QCOMPARE(Startup::preloadList(tabs), names);
    }

    void percentages()
    {
        // The expected values fit 10 + 80 × i / n rounded down, e.g. (1, 3) gives 10 + 26.67, that
        // is 36, and (1, 7) gives 10 + 11.4, that is 21.
        QCOMPARE(Startup::preloadPercent(1, 1), 90);
        QCOMPARE(Startup::preloadPercent(1, 3), 36);
        QCOMPARE(Startup::preloadPercent(2, 3), 63);
        QCOMPARE(Startup::preloadPercent(3, 3), 90);
        QCOMPARE(Startup::preloadPercent(1, 7), 21);
    }

    void preparationSteps()
    {
        Steps steps = runPreparation();
        QCOMPARE(steps, (Steps{{10, "Scanning resources..."},
                               {90, "Loading active Bible: English Standard Version"},
                               {100, "Ready"}}));
        // Preparation also points the sermon manager at the Sermons folder under the data root.
        QCOMPARE(SermonManager::instance()->sermonDirectory(), TestEnv::dataRoot() + "/Sermons");
        // The bibles and dict folders must exist next to the binary once preparation has run.
        QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + "/bibles").isDir());
        QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + "/dict").isDir());

        // The repeated A is loaded once, leaving three names at 36, 63 and 90; "C %1" checks that
        // the name is not treated as a placeholder in the message.
        saveTabs({"B|A|1|1", "S", "B|B|2|2", "B|A|3|3", "B|C %1|4|4"});
        steps = runPreparation();
        QCOMPARE(steps, (Steps{{10, "Scanning resources..."},
                               {36, "Loading active Bible: A"},
                               {63, "Loading active Bible: B"},
                               {90, "Loading active Bible: C %1"},
                               {100, "Ready"}}));
    }

    void freshProfilePreloadsAnInstalledTranslation()
    {
        // Without the default translation installed, the first one in the
        // catalogue's order is preloaded; with it, the default.
        const QByteArray bible = "<bible><book number=\"1\"><chapter number=\"1\">"
                                 "<verse number=\"1\">In the beginning</verse></chapter></book></bible>";
        // The same minimal one-verse file serves as both translations; only the file names differ.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml", bible));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml", bible));
        Steps steps = runPreparation();
        QCOMPARE(steps[1], qMakePair(90, QString("Loading active Bible: King James Version")));
        // The translation has to be loaded, not merely named in the progress message.
        QVERIFY(BibleManager::instance()->getTranslation("KJ")->loaded);

        // Cleared so the second run does not start with KJ already loaded.
        BibleManager::instance()->clear();
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml", bible));
        steps = runPreparation();
        QCOMPARE(steps[1], qMakePair(90, QString("Loading active Bible: English Standard Version")));
    }

    // The tabs are this computer's: read from "this-computer.ini" when it
    // holds them, else from the synced file an earlier version wrote them in.
    void savedTabsAreThisComputers()
    {
        // Removing the data root ensures no this-computer file exists yet, so the synced file is
        // the only source.
        QDir(TestEnv::dataRoot()).removeRecursively();
        saveTabs({"B|Older|1|1", "S"});
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // value to disk.
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
            .setValue("Workspace/activeIndex", 1);
        Startup::SavedWorkspace saved = Startup::savedWorkspace();
        QCOMPARE(saved.tabs, QStringList({"B|Older|1|1", "S"}));
        QCOMPARE(saved.activeIndex, 1);
        QVERIFY(saved.fromSyncedFile);
        QCOMPARE(Startup::preloadList(Startup::savedTabs()), QStringList({"Older"}));

        // The empty list checks that an empty local tab list still takes precedence over the
        // synced file.
        for (const QStringList& local : {QStringList{"T", "B|Here|2|3"}, QStringList()}) {
            {
                // The inner scope destroys the QSettings object, so the local file is written
                // before it is read.
                QSettings s(AppPaths::localSettingsFile(), QSettings::IniFormat);
                s.setValue("Workspace/tabs", local);
                s.setValue("Workspace/activeIndex", 0);
            }
            // Another computer's tabs arriving in the synced file change nothing.
            saveTabs({"B|Elsewhere|1|1"});
            saved = Startup::savedWorkspace();
            QCOMPARE(saved.tabs, local);
            QCOMPARE(saved.activeIndex, 0);
            QVERIFY(!saved.fromSyncedFile);
        }
        // The second argument takes the place of the built-in default when the tab list yields no
        // names.
        QCOMPARE(Startup::preloadList(Startup::savedTabs(), "Fallback"), QStringList({"Fallback"}));
    }

    void unreadableSettingsPreloadTheDefault()
    {
        // A folder at the settings file's path makes the file unreadable; preparation must still
        // report three steps and use the default.
        QVERIFY(QDir().mkpath(AppPaths::settingsFile()));   // a folder where the file belongs
        const Steps steps = runPreparation();
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps[1], qMakePair(90, QString("Loading active Bible: English Standard Version")));
    }

    void splashPicture()
    {
        // A null pixmap gives a 600 by 400 picture that is black at its centre.
        QCOMPARE(OrvaneSplash::startupPicture(QPixmap()).size(), QSize(600, 400));
        QCOMPARE(OrvaneSplash::startupPicture(QPixmap()).toImage().pixelColor(300, 200), QColor(Qt::black));
        QPixmap narrow(400, 300);
        // A non-null picture keeps its own size, even when it is smaller than 600 by 400.
        QCOMPARE(OrvaneSplash::startupPicture(narrow).size(), QSize(400, 300));
        // Stored at the width it is shown at: start-up scales nothing.
        const QPixmap real(":/splash.png");
        QCOMPARE(real.size(), QSize(600, 362));
        QCOMPARE(OrvaneSplash::startupPicture(real).width(), 600);
        QCOMPARE(OrvaneSplash::startupPicture(real).height(), 362);
    }

    void compiledInResources()
    {
        for (const char* icon : {":/bible.png", ":/search.png", ":/library.png", ":/setting.png"})
            QVERIFY2(!QPixmap(icon).isNull(), icon);
        QFile help(":/help.html");
        QVERIFY(help.open(QIODevice::ReadOnly));
    }

    void splashBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("filled");
        // Expected widths are (width − 40) × percent / 100 rounded down: 560 × 36 / 100 = 201.6
        // gives 201, and 360 × 50 / 100 gives 180.
        QTest::newRow("600 at 10") << 600 << 10 << 56;
        QTest::newRow("600 at 36") << 600 << 36 << 201;
        QTest::newRow("600 at 90") << 600 << 90 << 504;
        QTest::newRow("600 at 100") << 600 << 100 << 560;
        QTest::newRow("600 at 0") << 600 << 0 << 0;
        QTest::newRow("400 at 50") << 400 << 50 << 180;
    }

    void splashBar()
    {
        QFETCH(int, width);
        QFETCH(int, percent);
        QFETCH(int, filled);
        QPixmap black(width, 400);
        black.fill(Qt::black);
        OrvaneSplash splash(black);
        splash.setVersion("Version 1");
        splash.setProgress(percent, "Loading");
        const QImage img = splash.grab().toImage();
        QCOMPARE(img.width(), width);

        // The bar leaves 20 pixels on each side; y = 375 lies inside the bar, whose bottom is 20
        // pixels above the picture's edge.
        const int barWidth = width - 40;
        const int y = 400 - 20 - 5;
        const QColor gold(184, 134, 11), grey(39, 39, 39);
        if (filled > 0) {
            QVERIFY(isColor(img, 20, y, gold));
            // The first and last filled pixels are checked; the grey checks below cover the
            // unfilled remainder up to the bar's right end.
            QVERIFY(isColor(img, 20 + filled - 1, y, gold));
        }
        if (filled < barWidth) {
            QVERIFY(isColor(img, 20 + filled, y, grey));
            QVERIFY(isColor(img, 20 + barWidth - 1, y, grey));
        }
        // The pixels just left and just right of the bar must stay black.
        QVERIFY(isColor(img, 19, y, Qt::black));
        QVERIFY(isColor(img, 20 + barWidth, y, Qt::black));
        // Row 369 lies just above the bar, which spans 10 rows ending 20 pixels above the bottom.
        QVERIFY(isColor(img, 20, 400 - 20 - 11, Qt::black));   // bar is 10 pixels high

        // Texts are drawn in white above the bar.
        bool white = false;
        // Stops at the first white pixel found in the region from 70 down to 30 pixels above the
        // bottom, between x = 20 and x = 119.
        for (int yy = 400 - 70; yy < 400 - 30 && !white; ++yy)
            for (int x = 20; x < 120 && !white; ++x)
                white = isColor(img, x, yy, Qt::white);
        QVERIFY(white);
    }

    void programStartsAndLogs()
    {
        // A legacy notes file in the working folder comes over on the first start.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/user_notes.xml", "<notes/>"));
        QProcess program;
        program.setWorkingDirectory(TestEnv::workDir());
        program.setProcessChannelMode(QProcess::MergedChannels);
        // QUILLORY_BINARY names the built program; it is started with no arguments, from the
        // test's working folder.
        program.start(QUILLORY_BINARY, {});
        QVERIFY(program.waitForStarted());

        const QString logPath = TestEnv::appDataDir("quillory") + "/debug.log";
        QString log;
        // The log file is reread on each retry until it contains the last expected line, for up to
        // 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            (log = QString::fromUtf8(TestEnv::readFile(logPath))).contains("Entering Event Loop..."),
            60000);
        program.kill();
        program.waitForFinished();

        const QStringList expected = {
            "--- Logger Initialized ---", "App Version: \"4.0.2-beta\"", "--- Application Startup ---",
            "Starting Quillory v 4.0.2-beta", "Library Paths:", "Creating MainWindow...",
            "Showing MainWindow...", "Finishing Splash...", "Entering Event Loop..."};
        // Each search starts where the previous line was found, so the lines must appear in this
        // order.
        qsizetype at = 0;
        for (const QString& text : expected) {
            // The "] " prefix anchors each text right after the bracketed part of a log line.
            const qsizetype found = log.indexOf("] " + text, at);
            QVERIFY2(found >= 0, qPrintable(text + "\n" + log));
            at = found;
        }
        QVERIFY(!log.contains("libsodium failed"));

        const QString root = TestEnv::dataRoot();
        QCOMPARE(QSettings(root + "/Settings/settings.ini", QSettings::IniFormat)
                     .value("dataFolderVersion").toInt(), 1);
        struct stat st {};
        // stat must succeed, and the this-computer settings file must be readable and writable by
        // its owner only (mode 0600).
        QCOMPARE(::stat(QFile::encodeName(root + "/Settings/this-computer.ini").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        for (const char* folder : {"Notes", "Calendar", "History", "Library", "Sermons"})
            QVERIFY2(QFileInfo(root + "/" + folder).isDir(), folder);
        // The legacy notes file's contents must arrive unchanged in the Notes folder.
        QCOMPARE(TestEnv::readFile(root + "/Notes/user_notes.xml"), QByteArray("<notes/>"));
    }

    // A temporary file a cut-off write left goes once the window has been
    // painted, on another thread; nothing is touched before.
    void leftoversGoAfterTheFirstPaint()
    {
        const QString folder = TestEnv::workDir() + "/leftovers";
        const QString leftover = folder + "/Sermons/.qly-AbC123.tmp";
        QVERIFY(TestEnv::writeFile(leftover, "cut off"));
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time is set two days into the past before the removal is scheduled.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                 QFileDevice::FileModificationTime));
        file.close();

        QWidget window;
        window.resize(200, 100);
        Startup::removeLeftoversAfterFirstPaint(&window, {folder}, {});
        // During 100 ms with the window still hidden, the file must stay in place.
        QTest::qWait(100);
        QVERIFY(QFile::exists(leftover));
        window.show();
        // Once the window is shown, the file has up to 5 seconds to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(leftover), 5000);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
