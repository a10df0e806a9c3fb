/*
 * Tests AppPaths against a sandbox that TestEnv::prepare sets up before each test function. The
 * tests cover how paths under the data root are built and when their folders get created,
 * owner-only modes on the per-machine settings file and its folder, which settings keys count as
 * local-only, and the migration of legacy files, the legacy library folder and native-format
 * settings into the new layout. File migration is driven through the detail functions with
 * explicit source folders. Settings migration goes through migrateLegacyData, which reads stores
 * seeded by setRegistry.
 */
#include "testenv.h"

#include "core/apppaths.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Builds a path under the sandbox's tmp folder, outside the data root, so legacy source folders
// never overlap the destination.
QString sandboxTmp(const QString& name)
{
    return TestEnv::sandbox() + "/tmp/" + name;
}

// Writes a legacy file with a given modification time.
void writeLegacy(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    // QVERIFY in a void helper returns only from the helper on failure; the failure is recorded,
    // but the calling test goes on.
    QVERIFY(TestEnv::writeFile(path, bytes));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The time is set after the write, because writing would otherwise leave the current time.
    // newestLegacyFileWins depends on these exact times.
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

void setRegistry(const QString& org, const QString& app, const QVariantMap& values)
{
    // NativeFormat at UserScope is the platform's own user settings store. sync flushes the values
    // before migrateLegacyData reads them.
    QSettings reg(QSettings::NativeFormat, QSettings::UserScope, org, app);
    for (auto it = values.begin(); it != values.end(); ++it)
        reg.setValue(it.key(), it.value());
    reg.sync();
}

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Runs before every test function, so files, modes and seeded settings from one test do
        // not reach the next.
        TestEnv::prepare();
    }

    // Asking for root creates nothing. dir creates every missing folder along its path, while file
    // and settingsFile create only the containing folder, never the file itself.
    void pathsAndFolders()
    {
        const QString root = TestEnv::dataRoot();
        QCOMPARE(AppPaths::root(), root);
        QVERIFY(!QFileInfo::exists(root));

        QCOMPARE(AppPaths::dir("Cache/tts"), root + "/Cache/tts");
        QVERIFY(QFileInfo(root + "/Cache").isDir());
        QVERIFY(QFileInfo(root + "/Cache/tts").isDir());

        QCOMPARE(AppPaths::file("Calendar", "day_planner.json"), root + "/Calendar/day_planner.json");
        QVERIFY(QFileInfo(root + "/Calendar").isDir());
        QVERIFY(!QFileInfo::exists(root + "/Calendar/day_planner.json"));

        QCOMPARE(AppPaths::settingsFile(), root + "/Settings/settings.ini");
        QVERIFY(QFileInfo(root + "/Settings").isDir());
        QVERIFY(!QFileInfo::exists(root + "/Settings/settings.ini"));
    }

    // Modes are read with POSIX stat and masked to the permission bits: 0600 is owner read/write
    // for the file and 0700 is owner-only access for the Settings folder.
    void localSettingsAreOwnerOnly()
    {
        const QString path = AppPaths::localSettingsFile();
        QCOMPARE(path, TestEnv::dataRoot() + "/Settings/this-computer.ini");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(TestEnv::dataRoot() + "/Settings").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        {
            // The QSettings lives in its own scope so its destructor writes the file before the
            // mode is checked again. This shows that writing through QSettings keeps the 0600
            // mode.
            QSettings s(path, QSettings::IniFormat);
            s.setValue("Workspace/apiKey", "secret");
        }
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Workspace/apiKey").toString(),
                 QString("secret"));
        // Asking again leaves the written file alone.
        AppPaths::localSettingsFile();
        // The key is still there after the second call, so a repeated call neither truncates nor
        // recreates the file.
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Workspace/apiKey").toString(),
                 QString("secret"));
    }

    // A file and folder left world-readable are tightened to 0600 and 0700, and the file's content
    // is kept byte for byte.
    void handMadeLocalSettingsBecomePrivate()
    {
        // Made by hand under the usual umask: readable by everyone.
        const QString folder = TestEnv::dataRoot() + "/Settings";
        const QString path = folder + "/this-computer.ini";
        const QByteArray content = "[Workspace]\nlocalModel=mine.gguf\n";
        QVERIFY(TestEnv::writeFile(path, content));
        // The modes are set explicitly so the starting state does not depend on the process umask.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

        QCOMPARE(AppPaths::localSettingsFile(), path);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(TestEnv::readFile(path), content);

        // The key written afterwards lands in the private file; a folder
        // opened up again is closed at the next call.
        {
            // Writes through the path returned by a fresh call, which must still point at the same
            // private file.
            QSettings settings(AppPaths::localSettingsFile(), QSettings::IniFormat);
            settings.setValue("Workspace/apiKey", "secret");
        }
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        // Opening the folder again checks that every call reapplies 0700, not only the first one.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        AppPaths::localSettingsFile();
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Workspace/localModel").toString(),
                 QString("mine.gguf"));
    }

    // Whatever stands where this-computer.ini belongs and is not a regular
    // file of ours (a link, a FIFO) is left as it is: its mode, its target's
    // mode and content. A regular file is made owner-only.
    void localSettingsTouchOnlyARegularFile_data()
    {
        // Three rows place something other than a regular file at the settings path; the last row
        // is the regular-file case for comparison.
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("regular file") << "file";
    }

    void localSettingsTouchOnlyARegularFile()
    {
        QFETCH(QString, kind);
        const QString folder = TestEnv::dataRoot() + "/Settings";
        const QString path = folder + "/this-computer.ini";
        const QString target = TestEnv::workDir() + "/elsewhere.ini";
        const QByteArray content = "[Workspace]\nlocalModel=theirs.gguf\n";
        QVERIFY(QDir().mkpath(folder));
        if (kind == "link" || kind == "file") {
            // For "link" the content lives at target outside the Settings folder and path becomes
            // a symlink to it. For "file" the content is written at path itself.
            const QString file = kind == "link" ? target : path;
            QVERIFY(TestEnv::writeFile(file, content));
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        }
        // A dangling link points at target, which never gets written in that row.
        if (kind == "link" || kind == "dangling")
            QVERIFY(QFile::link(target, path));
        if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);

        // The path is returned unchanged in every row, whatever stands there.
        QCOMPARE(AppPaths::localSettingsFile(), path);
        struct stat st {
        };
        if (kind == "file") {
            // Only the regular file is tightened to 0600, and its content stays intact.
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
            QCOMPARE(TestEnv::readFile(path), content);
            return;
        }
        // lstat looks at the entry itself rather than following a link. S_ISLNK is true for both
        // link rows and false for the FIFO, whose 0644 mode must stay as it was.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(S_ISLNK(st.st_mode), kind != "fifo");
        if (kind == "fifo")
            QCOMPARE(st.st_mode & 0777, 0644u);
        if (kind == "link") {
            // The link's target keeps its 0644 mode and content, so the call did not follow the
            // link to change it.
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0644u);
            QCOMPARE(TestEnv::readFile(target), content);
        } else {
            // For the dangling link and the FIFO, nothing may have been created at target.
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    void rootThatCannotBeCreated()
    {
        // Documents is a file: paths come back all the same, nothing is created.
        QVERIFY(TestEnv::writeFile(TestEnv::home() + "/Documents", "not a folder"));
        // The data root lies below home's Documents, so with Documents a plain file no folder can
        // be made. The paths are still returned as strings.
        QCOMPARE(AppPaths::dir("Notes"), TestEnv::dataRoot() + "/Notes");
        QCOMPARE(AppPaths::localSettingsFile(), TestEnv::dataRoot() + "/Settings/this-computer.ini");
        QVERIFY(!QFileInfo::exists(TestEnv::dataRoot()));
        // Migrating from a folder that does not exist, under a root that cannot be created, must
        // return without failing the test.
        AppPaths::detail::migrateFrom({sandboxTmp("none")});
    }

    // Matching is case-sensitive and needs the group prefix: "workspace/apikey" and a bare
    // "apiKey" are not local, nor is Workspace/theme.
    void localOnlyKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("local");
        QTest::newRow("api key") << "Workspace/apiKey" << true;
        QTest::newRow("geometry") << "geometry" << true;
        QTest::newRow("first run") << "firstRun_v2" << true;
        QTest::newRow("maximized") << "Workspace/maximized" << true;
        QTest::newRow("local model") << "Workspace/localModel" << true;
        QTest::newRow("lower case") << "workspace/apikey" << false;
        QTest::newRow("no group") << "apiKey" << false;
        QTest::newRow("theme") << "Workspace/theme" << false;
    }

    void localOnlyKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, local);
        QCOMPARE(AppPaths::isLocalOnlyKey(key), local);
    }

    void legacySources()
    {
        // Sources are ordered work, program, then program's multimedia subfolder.
        QCOMPARE(AppPaths::detail::legacySources("/w", "/p"),
                 QStringList({"/w", "/p", "/p/multimedia"}));
        // A work folder that equals program apart from a trailing slash is dropped, leaving two
        // entries instead of three.
        QCOMPARE(AppPaths::detail::legacySources("/p/", "/p"), QStringList({"/p", "/p/multimedia"}));
    }

    // calendar_events.json is 60 seconds newer under program, so "newer" wins.
    // prayer_requests.json has equal times in both folders, and the work copy, from the earlier
    // source, wins. user_notes.xml is found only under multimedia.
    void newestLegacyFileWins()
    {
        const QString work = sandboxTmp("work"), program = sandboxTmp("program");
        const QDateTime t(QDate(2024, 1, 1), QTime(12, 0));
        writeLegacy(work + "/calendar_events.json", "older", t);
        writeLegacy(program + "/calendar_events.json", "newer", t.addSecs(60));
        writeLegacy(work + "/prayer_requests.json", "from work", t);
        writeLegacy(program + "/prayer_requests.json", "from program", t);
        writeLegacy(program + "/multimedia/user_notes.xml", "<notes/>", t);
        // A directory bearing a data file's name is skipped, so no History copy appears.
        QVERIFY(QDir().mkpath(work + "/sermon_library.json"));   // a folder is no data file

        AppPaths::detail::migrateFrom(AppPaths::detail::legacySources(work, program));

        const QString root = TestEnv::dataRoot();
        QCOMPARE(TestEnv::readFile(root + "/Calendar/calendar_events.json"), QByteArray("newer"));
        QCOMPARE(TestEnv::readFile(root + "/Calendar/prayer_requests.json"), QByteArray("from work"));
        QCOMPARE(TestEnv::readFile(root + "/Notes/user_notes.xml"), QByteArray("<notes/>"));
        QVERIFY(!QFileInfo::exists(root + "/History/sermon_library.json"));
        // All five folders exist afterwards, even those that received no file.
        for (const char* folder : {"Settings", "Notes", "Calendar", "History", "Library"})
            QVERIFY2(QFileInfo(root + "/" + folder).isDir(), folder);
        // Nothing is removed from the old places.
        QVERIFY(QFileInfo::exists(work + "/calendar_events.json"));
    }

    // A file already at the destination is kept. Once it is deleted, a later migration copies the
    // legacy file again, so no record of an earlier migration stops the copy.
    void existingDataIsNeverOverwritten()
    {
        const QString program = sandboxTmp("program");
        const QDateTime t = QDateTime::currentDateTime();
        writeLegacy(program + "/user_notes.xml", "legacy", t);
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/Notes/user_notes.xml", "mine"));

        AppPaths::detail::migrateFrom({program});
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Notes/user_notes.xml"), QByteArray("mine"));

        // Once the user deletes the file, the next start takes the legacy copy again.
        QFile::remove(TestEnv::dataRoot() + "/Notes/user_notes.xml");
        AppPaths::detail::migrateFrom({program});
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Notes/user_notes.xml"), QByteArray("legacy"));
    }

    void copyThatFailsDoesNotStopTheRest()
    {
        const QString program = sandboxTmp("program");
        const QDateTime t = QDateTime::currentDateTime();
        writeLegacy(program + "/user_notes.xml", "notes", t);
        writeLegacy(program + "/calendar_events.json", "events", t);
        // "Notes" cannot become a folder.
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/Notes", "in the way"));

        // Notes is a plain file, so the notes copy fails. The calendar copy still happens, and
        // settings.ini exists afterwards.
        AppPaths::detail::migrateFrom({program});
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Notes"), QByteArray("in the way"));
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Calendar/calendar_events.json"),
                 QByteArray("events"));
        QVERIFY(QFileInfo::exists(TestEnv::dataRoot() + "/Settings/settings.ini"));
    }

    // Only top-level non-hidden files from program's library arrive. The hidden file, the nested
    // subfolder and the multimedia library's file are absent from the result.
    void legacyLibrary()
    {
        const QString work = sandboxTmp("work"), program = sandboxTmp("program");
        const QDateTime t = QDateTime::currentDateTime();
        writeLegacy(program + "/library/a.pdf", "program a", t);
        writeLegacy(program + "/library/b.epub", "program b", t);
        writeLegacy(program + "/library/.hidden", "hidden", t);
        writeLegacy(program + "/library/sub/c.pdf", "nested", t);
        writeLegacy(program + "/multimedia/library/d.pdf", "multimedia d", t);

        AppPaths::detail::migrateFrom(AppPaths::detail::legacySources(work, program));
        QDir library(TestEnv::dataRoot() + "/Library");
        QCOMPARE(library.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"a.pdf", "b.epub"}));
        QCOMPARE(TestEnv::readFile(library.filePath("a.pdf")), QByteArray("program a"));

        // An existing Library folder, even an empty one, is never filled again.
        QVERIFY(library.removeRecursively());
        QVERIFY(QDir().mkpath(library.path()));
        AppPaths::detail::migrateFrom(AppPaths::detail::legacySources(work, program));
        QVERIFY(library.isEmpty());

        // The folder step alone keeps files already present.
        QVERIFY(TestEnv::writeFile(library.filePath("a.pdf"), "mine"));
        // Called directly, migrateFolder copies names that are missing and keeps files already
        // present.
        AppPaths::detail::migrateFolder({work, program}, "library", library.path());
        QCOMPARE(TestEnv::readFile(library.filePath("a.pdf")), QByteArray("mine"));
        QCOMPARE(TestEnv::readFile(library.filePath("b.epub")), QByteArray("program b"));
    }

    void registrySettings()
    {
        // Three stores are seeded. Local-only keys such as the API key and geometry go to
        // this-computer.ini, and the rest go to settings.ini. From the second store only
        // recentFiles is taken, into the local file, and "other" is ignored.
        setRegistry("Quillory", "State",
                    {{"Workspace/apiKey", "sk-legacy"}, {"Workspace/theme", 2}, {"geometry", QByteArray("\x01\x02")},
                     {"Workspace/tabs", QStringList({"B|King James Version|43|3", "S"})}});
        setRegistry("Tavernel", "RecentSermons", {{"recentFiles", QStringList({"/a.odt", "/b.odt"})}, {"other", 1}});
        setRegistry("Dravenel Tech", "Quillory", {{"showStartupDonationDialog", false}});

        AppPaths::migrateLegacyData();

        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
        QCOMPARE(local.value("Workspace/apiKey").toString(), QString("sk-legacy"));
        // The byte array must survive the move from the native store to INI without change.
        QCOMPARE(local.value("geometry").toByteArray(), QByteArray("\x01\x02"));
        QCOMPARE(local.value("recentFiles").toStringList(), QStringList({"/a.odt", "/b.odt"}));
        QVERIFY(!local.contains("other"));
        QVERIFY(!synced.contains("Workspace/apiKey"));
        QCOMPARE(synced.value("Workspace/theme").toInt(), 2);
        QCOMPARE(synced.value("Workspace/tabs").toStringList(),
                 QStringList({"B|King James Version|43|3", "S"}));
        QCOMPARE(synced.value("showStartupDonationDialog").toBool(), false);
        // The version marker is written to the synced file only, with value 1.
        QCOMPARE(synced.value("dataFolderVersion").toInt(), 1);
        QVERIFY(!local.contains("dataFolderVersion"));
    }

    // When settings.ini already exists, no native-store value is imported and no version marker is
    // added.
    void existingSettingsKeepTheRegistryOut()
    {
        setRegistry("Quillory", "State", {{"Workspace/theme", 2}});
        QVERIFY(TestEnv::writeFile(AppPaths::settingsFile(), "[Workspace]\ntheme=1\n"));
        AppPaths::migrateLegacyData();
        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        QCOMPARE(synced.value("Workspace/theme").toInt(), 1);
        QVERIFY(!synced.contains("dataFolderVersion"));
    }
};

// Creates a QCoreApplication rather than a GUI application and runs every private slot as a test.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
