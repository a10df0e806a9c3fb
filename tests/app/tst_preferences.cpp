/*
 * Tests how preferences are split between the synced settings file and this computer's file, and
 * how SettingsStore reads and writes them. A Preferences value is saved with save(), read back
 * with load(), or compared against an earlier snapshot with writeChanged(), which writes into two
 * open stores that each need a save(). The key lists localKeys() and syncedKeys() and
 * AppPaths::isLocalOnlyKey are checked against where each value actually lands. Other tests put a
 * symbolic link or a FIFO where a settings file should be and expect reads to go on, writes to
 * fail, and a single saveFailed signal from SettingsStoreNotifier. Every test starts from the
 * state TestEnv::prepare() sets up.
 */
#include "testenv.h"

#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/preferences.h"
#include "core/settingsstore.h"

#include <QDir>

#include <algorithm>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Preferences given as "key=value" lines over the defaults, read as the
// settings files would give them.
Preferences prefsWith(const QStringList& assignments)
{
    // The file is removed first so values from an earlier call cannot carry over; each call starts
    // from the defaults plus only the given lines.
    const QString path = TestEnv::workDir() + "/prefs-with.ini";
    QFile::remove(path);
    {
        // Scoped so this writer is destroyed and has written the file before the reader below
        // opens it.
        QSettings s(path, QSettings::IniFormat);
        // The provider is stored before the lines so that a model given in the lines is read with
        // a provider beside it; a line can still replace it.
        s.setValue("onlineProvider", "gemini");
        // Each line is split at its first '=': "fontSize=20" gives key fontSize and value 20, and
        // section('=', 1) keeps the rest of the line, so a value may itself contain '='.
        for (const QString& line : assignments)
            s.setValue(line.section('=', 0, 0), line.section('=', 1));
    }
    QSettings s(path, QSettings::IniFormat);
    // The same QSettings is passed as both sources, so synced and local keys such as fontSize and
    // apiKey are all read from this one ungrouped file.
    return Preferences::read(s, s);
}

// Every "Workspace" key of both files as "key=value".
QStringList workspaceValues()
{
    QStringList values;
    // Both files are read, so a key is listed whichever file holds it; under beginGroup, allKeys()
    // gives the keys without the "Workspace/" prefix.
    for (const QString& file : {AppPaths::settingsFile(), AppPaths::localSettingsFile()}) {
        QSettings s(file, QSettings::IniFormat);
        s.beginGroup("Workspace");
        for (const QString& key : s.allKeys())
            values.append(key + "=" + s.value(key).toString());
    }
    // Sorted so comparisons do not depend on file or key order; the expected "written" lists in
    // writesOnlyWhatChanged_data are given in this sorted order.
    values.sort();
    return values;
}

// Every synced key at its default value; the "a set-aside file" row expects these same values to
// be written into a missing file.
const char* const kSyncedDefaults = "[Workspace]\n"
                                    "fontFamily=Segoe UI\n"
                                    "fontSize=18\n"
                                    "aiFontSize=14\n"
                                    "aiMaxTokens=1024\n"
                                    "aiMode=0\n"
                                    "onlineProvider=gemini\n"
                                    "onlineModel=gemini-3.1-pro-preview\n"
                                    "checkUpdateStartup=true\n"
                                    "betaChannel=false\n"
                                    "theme=1\n";
// The local file's starting content. The rows' "mine" list holds the same two values, so nothing
// local counts as changed unless the window's values differ.
const char* const kLocalDefaults = "[Workspace]\napiKey=sk-old\nlocalModel=m.gguf\n";

} // namespace

// Which file each preference goes to is decided in one place: the secret API
// key and this computer's model file never reach the synced settings.
class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and each data row, so no test sees files left
    // by another.
    void init() { TestEnv::prepare(); }

    // Ten synced keys and two local keys, each row saying which file the key must land in.
    void routing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("local");
        for (const char* key : {"fontSize", "aiFontSize", "aiMaxTokens", "aiMode", "onlineProvider",
                                "onlineModel", "fontFamily", "checkUpdateStartup", "betaChannel",
                                "theme"})
            QTest::newRow(key) << QString(key) << false;
        QTest::newRow("apiKey") << QString("apiKey") << true;
        QTest::newRow("localModel") << QString("localModel") << true;
    }

    // Both local fields get values so that each key has something to be written; the checks then
    // require the files, the two key lists and isLocalOnlyKey to agree.
    void routing()
    {
        QFETCH(QString, key);
        QFETCH(bool, local);
        Preferences p;
        p.apiKey = "sk-secret";
        p.localModel = "model.gguf";
        p.save();

        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        QSettings here(AppPaths::localSettingsFile(), QSettings::IniFormat);
        QCOMPARE(synced.contains("Workspace/" + key), !local);
        QCOMPARE(here.contains("Workspace/" + key), local);
        QCOMPARE(Preferences::localKeys().contains(key), local);
        QCOMPARE(Preferences::syncedKeys().contains(key), !local);
        // isLocalOnlyKey takes the key with its group prefix, unlike the two key lists.
        QCOMPARE(AppPaths::isLocalOnlyKey("Workspace/" + key), local);
    }

    // The whole file is searched as bytes, so a secret would be found under any key or group, not
    // only under apiKey or localModel.
    void secretsNeverInTheSyncedFile()
    {
        Preferences p;
        p.apiKey = "sk-secret-value";
        p.localModel = "private-model.gguf";
        p.save();
        const QByteArray synced = TestEnv::readFile(AppPaths::settingsFile());
        QVERIFY(!synced.contains("sk-secret-value"));
        QVERIFY(!synced.contains("private-model"));
        QVERIFY(TestEnv::readFile(AppPaths::localSettingsFile()).contains("sk-secret-value"));
    }

    void roundTripAndDefaults()
    {
        // With no settings files yet, load gives a default-constructed Preferences.
        QCOMPARE(Preferences::load(), Preferences());

        Preferences p;
        p.fontFamily = "DejaVu Serif";
        p.fontSize = 22;
        p.aiFontSize = 12;
        p.aiMaxTokens = 4096;
        p.aiMode = 1;
        p.apiKey = "k";
        p.onlineProvider = "openai";
        p.onlineModel = "gpt-x";
        p.localModel = "m.gguf";
        p.checkUpdateStartup = false;
        p.betaChannel = true;
        p.theme = 7;   // kept as stored
        p.save();
        // Every field was changed from its default, so this checks that each one survives a save
        // and a load.
        QCOMPARE(Preferences::load(), p);
    }

    // A save writes what this program changed since it read the files, and
    // what a file lacks; a value another writer put there stays.
    void writesOnlyWhatChanged_data()
    {
        QTest::addColumn<QStringList>("base");    // what the window read or last wrote
        QTest::addColumn<QStringList>("window");  // what it holds now
        QTest::addColumn<QByteArray>("synced");   // "settings.ini" before the save
        QTest::addColumn<QStringList>("written"); // the values that changed in the files

        // base and window both start from these local values; rows add synced keys on top of the
        // defaults that prefsWith supplies.
        const QStringList mine = {"apiKey=sk-old", "localModel=m.gguf"};
        const QByteArray defaults = kSyncedDefaults;
        // The window holds what it read, so no value is written and both files keep their bytes.
        QTest::newRow("nothing changed") << mine << mine << defaults << QStringList();
        QTest::newRow("one changed") << mine << (mine + QStringList{"fontSize=20"}) << defaults
                                     << QStringList{"fontSize=20"};
        QTest::newRow("this computer's key")
            << mine << QStringList{"apiKey=sk-new", "localModel=m.gguf"} << defaults
            << QStringList{"apiKey=sk-new"};
        // Another writer set theme to 2 and aiMaxTokens to 2048 in the file; this program did not
        // change them, so both stay and only its own fontSize is written.
        QTest::newRow("another writer's value")
            << mine << (mine + QStringList{"fontSize=20"})
            << QByteArray(defaults)
                   .replace("theme=1", "theme=2")
                   .replace("aiMaxTokens=1024", "aiMaxTokens=2048")
            << QStringList{"fontSize=20"};
        // Nothing changed locally, but the file lacks aiMaxTokens, so the window's 1024 is
        // written.
        QTest::newRow("a key missing")
            << mine << mine << QByteArray(defaults).replace("aiMaxTokens=1024\n", "")
            << QStringList{"aiMaxTokens=1024"};
        // Only the model changed here, yet the provider is written with it: the file's provider
        // from another writer is replaced, so the file's model and provider match again.
        QTest::newRow("model changed, provider another writer's")
            << mine << (mine + QStringList{"onlineModel=gemini-2.5-flash"})
            << QByteArray(defaults)
                   .replace("onlineProvider=gemini", "onlineProvider=openai")
                   .replace("onlineModel=gemini-3.1-pro-preview", "onlineModel=gpt-5")
            << QStringList{"onlineModel=gemini-2.5-flash", "onlineProvider=gemini"};
        // The file has a provider without a model; both are written from the window's values even
        // though this program changed neither.
        QTest::newRow("provider without model")
            << mine << mine
            << QByteArray(defaults)
                   .replace("onlineProvider=gemini", "onlineProvider=openai")
                   .replace("onlineModel=gemini-3.1-pro-preview\n", "")
            << QStringList{"onlineModel=gemini-3.1-pro-preview", "onlineProvider=gemini"};
        // An empty byte array means no synced file is created, so every synced key is missing and
        // all ten are written, theme with the window's 2.
        QTest::newRow("a set-aside file") << mine << (mine + QStringList{"theme=2"}) << QByteArray()
                                          << QStringList{"aiFontSize=14",
                                                         "aiMaxTokens=1024",
                                                         "aiMode=0",
                                                         "betaChannel=false",
                                                         "checkUpdateStartup=true",
                                                         "fontFamily=Segoe UI",
                                                         "fontSize=18",
                                                         "onlineModel=gemini-3.1-pro-preview",
                                                         "onlineProvider=gemini",
                                                         "theme=2"};
    }

    void writesOnlyWhatChanged()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, window);
        QFETCH(QByteArray, synced);
        QFETCH(QStringList, written);
        // Both files are removed so that only this row's content is present.
        QFile::remove(AppPaths::settingsFile());
        QFile::remove(AppPaths::localSettingsFile());
        if (!synced.isEmpty())
            QVERIFY(TestEnv::writeFile(AppPaths::settingsFile(), synced));
        QVERIFY(TestEnv::writeFile(AppPaths::localSettingsFile(), kLocalDefaults));
        // Snapshots of values and raw bytes, compared after the save to see what was written and
        // which file was left untouched.
        const QStringList before = workspaceValues();
        const QByteArray syncedBytes = TestEnv::readFile(AppPaths::settingsFile());
        const QByteArray localBytes = TestEnv::readFile(AppPaths::localSettingsFile());

        {
            // Scoped so both stores are released before the files are read back.
            SettingsStore syncedStore = SettingsStore::synced();
            SettingsStore localStore = SettingsStore::local();
            syncedStore->beginGroup("Workspace");
            localStore->beginGroup("Workspace");
            // writeChanged compares the window with the base; both stores have the Workspace group
            // open, so the unprefixed keys land under Workspace.
            prefsWith(window).writeChanged(prefsWith(base), syncedStore.settings(),
                                           localStore.settings());
            QVERIFY(syncedStore.save());
            QVERIFY(localStore.save());
        }
        const QStringList after = workspaceValues();
        // changed lists the values present after and not before: in "one changed", fontSize=18
        // becomes fontSize=20, so changed is {"fontSize=20"}.
        QStringList changed;
        for (const QString& value : after)
            if (!before.contains(value))
                changed.append(value);
        QCOMPARE(changed, written);
        // A value no one changed here is never taken out either.
        QStringList writtenKeys;
        for (const QString& w : written)
            writtenKeys.append(w.section('=', 0, 0));
        // Every old value must still be there unless its key is one the row expects to be written.
        for (const QString& value : before)
            QVERIFY2(after.contains(value) || writtenKeys.contains(value.section('=', 0, 0)),
                     qPrintable(value));
        // A file nothing was written to keeps its bytes.
        const auto none = [&](const QStringList& keys) {
            return std::none_of(writtenKeys.cbegin(), writtenKeys.cend(),
                                [&](const QString& k) { return keys.contains(k); });
        };
        // Skipped when the row created no synced file, since there are no earlier bytes to
        // compare.
        if (!synced.isEmpty() && none(Preferences::syncedKeys()))
            QCOMPARE(TestEnv::readFile(AppPaths::settingsFile()), syncedBytes);
        if (none(Preferences::localKeys()))
            QCOMPARE(TestEnv::readFile(AppPaths::localSettingsFile()), localBytes);
    }

    // Only a model is stored, with no provider; load is expected to drop it and return the default
    // provider and its default model.
    void modelWithoutItsProviderFallsBack()
    {
        QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
        s.setValue("Workspace/onlineModel", "claude-x");
        s.sync();
        const Preferences p = Preferences::load();
        QCOMPARE(p.onlineProvider, QString("gemini"));
        QCOMPARE(p.onlineModel, QString("gemini-3.1-pro-preview"));
    }

    // Where a link or a FIFO stands in place of a settings file, nothing is
    // written there: the save fails, is told once in the run naming the
    // file, and the link, its target and the FIFO keep content and mode. A
    // link to a regular file is still read; the other file is written.
    void aFileThatIsNotOursIsNeverWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Two files times three kinds gives six rows.
        for (const char* name : {"settings.ini", "this-computer.ini"})
            for (const char* kind : {"link", "fifo", "link planted before the save"})
                QTest::addRow("%s, %s", name, kind) << QString(name) << QString(kind);
    }

    void aFileThatIsNotOursIsNeverWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        // Decides the store's access mode and which values the reads should show.
        const bool synced = name == "settings.ini";
        const QString folder = TestEnv::dataRoot() + "/Settings";
        const QString path = folder + "/" + name;
        const QString other = folder + (synced ? "/this-computer.ini" : "/settings.ini");
        const QString target = TestEnv::workDir() + "/kept.ini";
        // The target holds one synced key and one local key, so whichever file the link stands
        // for, load shows a value from it: fontSize 30 or localModel theirs.gguf.
        const QByteArray content = "[Workspace]\nfontSize=30\nlocalModel=theirs.gguf\n";
        QVERIFY(QDir().mkpath(folder));
        // In the planted case the file is regular when the store reads it and is swapped for a
        // link only afterwards.
        const bool planted = kind.startsWith("link planted");
        if (planted) {
            QVERIFY(TestEnv::writeFile(path, "[Workspace]\nfontSize=20\n"));
            QVERIFY(TestEnv::writeFile(target, content));
            // The mode is set explicitly so the later mode check does not depend on the process
            // umask.
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        } else if (kind == "link") {
            QVERIFY(TestEnv::writeFile(target, content));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
            QVERIFY(QFile::link(target, path));
        } else {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        }
        // lstat inspects the link or FIFO itself rather than what it points to; for a link, the
        // target's path, mode and bytes must all be as they were set up.
        const auto unchanged = [&] {
            struct stat st {
            };
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                return false;
            if (kind == "fifo")
                return S_ISFIFO(st.st_mode) && (st.st_mode & 0777) == 0644;
            // A link, planted or not.
            return S_ISLNK(st.st_mode) && QFileInfo(path).symLinkTarget() == target
                && ::stat(QFile::encodeName(target).constData(), &st) == 0
                && (st.st_mode & 0777) == 0644 && TestEnv::readFile(target) == content;
        };

        // Clears the notifier's record so this row's failure is reported again, even though an
        // earlier row may already have reported the same file.
        SettingsStoreNotifier::instance()->forget();
        QSignalSpy told(SettingsStoreNotifier::instance(), &SettingsStoreNotifier::saveFailed);
        // saveFailed carries the file path as its first argument and this reason as its second.
        const QString linkReason =
            "Settings/" + name + " is a symbolic link; Quillory does not write through links.";
        if (planted) {
            // The file was a regular one when the store read it; the link
            // comes before the write, and neither the save nor the store's
            // release writes through it.
            {
                // The synced file is opened shared and the local one owner-only, as each settings
                // file would be.
                SettingsStore store(path,
                                    synced ? SettingsStore::Access::Shared
                                           : SettingsStore::Access::OwnerOnly);
                // Confirms the regular file was read before it is replaced.
                QCOMPARE(store->value("Workspace/fontSize").toInt(), 20);
                store->setValue("Workspace/fontSize", 24);
                QVERIFY(QFile::remove(path));
                QVERIFY(QFile::link(target, path));
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression("^Settings could not be written"));
                QString reason;
                // save fails and reports the link as the reason through the out-parameter.
                QVERIFY(!store.save(&reason));
                QCOMPARE(reason, linkReason);
                // What was set stays readable, and later changes are kept
                // in memory too.
                QCOMPARE(store->value("Workspace/fontSize").toInt(), 24);
                store->setValue("Workspace/theme", 2);
                QCOMPARE(store->value("Workspace/theme").toInt(), 2);
                // A second warning is expected when the store is destroyed at the end of this
                // block with the theme change still unsaved; that attempt must not write through
                // the link either.
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression("^Settings could not be written"));
            }
            QVERIFY(unchanged());
            // Two failed writes, one signal: the failure is reported once.
            QCOMPARE(told.size(), 1);
            QCOMPARE(told.at(0).at(1).toString(), linkReason);
            QVERIFY(QFile::remove(path));
            return;
        }
        // Reading: a link's target is read, a FIFO is not opened.
        const Preferences read = Preferences::load();
        // fontSize is 30 only when the synced file is a link to the target; a FIFO is not read and
        // a local link does not supply synced keys, so those cases give the default 18.
        QCOMPARE(read.fontSize, kind == "link" && synced ? 30 : 18);
        QCOMPARE(read.localModel, kind == "link" && !synced ? QString("theirs.gguf") : QString());
        // Marking the first run writes this computer's file, which fails here, so the program
        // still counts as on its first run.
        if (!synced) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Settings could not be written"));
            AppSettings::markFirstRunDone();
            QVERIFY(AppSettings::isFirstRun());
        }
        QVERIFY(unchanged());

        Preferences p;
        p.fontSize = 24;
        p.apiKey = "sk-secret";
        // Two failing saves each log a warning, but the signal count checked below stays at one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Settings could not be written"));
            QVERIFY(!p.save());
        }
        QVERIFY(unchanged());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(0).toString(), path);
        // A link and a FIFO are refused with different reasons.
        QCOMPARE(told.at(0).at(1).toString(),
                 kind == "link" ? "Settings/" + name
                         + " is a symbolic link; Quillory does not write through links."
                                : "Settings/" + name
                         + " is not a regular file; Quillory writes settings only "
                           "to regular files.");
        // The other file takes its keys as always.
        QVERIFY(TestEnv::readFile(other).contains(synced ? "apiKey=sk-secret" : "fontSize=24"));
        QVERIFY(QFile::remove(path));
    }

    // Stores refused at the same time keep their values apart, and a store
    // refused later starts from what its own file holds, not from another's.
    void refusedStoresKeepTheirOwnValues()
    {
        const QString folder = TestEnv::dataRoot() + "/Settings";
        QVERIFY(QDir().mkpath(folder));
        // Both settings files are FIFOs, so both stores are refused and work in memory.
        QVERIFY(::mkfifo(QFile::encodeName(folder + "/settings.ini").constData(), 0644) == 0);
        QVERIFY(::mkfifo(QFile::encodeName(folder + "/this-computer.ini").constData(), 0644) == 0);
        // Two warnings are expected during this test, one for each refused file.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Settings could not be written"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Settings could not be written"));
        {
            SettingsStore synced = SettingsStore::synced();
            SettingsStore local = SettingsStore::local();
            synced->setValue("Workspace/fontSize", 24);
            local->setValue("Workspace/apiKey", "sk-secret");
            // A value set in one refused store does not show in the other, so the two do not share
            // one in-memory set.
            QVERIFY(!synced->contains("Workspace/apiKey"));
            QVERIFY(!local->contains("Workspace/fontSize"));
            // An in-memory store starts empty while the refused stores hold values.
            SettingsStore scratch = SettingsStore::inMemory();
            QVERIFY(scratch->allKeys().isEmpty());
        }
        // A new synced store, after the first ones are gone, reads its own FIFO file and keeps
        // none of the earlier 24 or the local secret.
        SettingsStore again = SettingsStore::synced();
        QVERIFY(again->allKeys().isEmpty());
        QVERIFY(SettingsStore::inMemory()->allKeys().isEmpty());
        QVERIFY(QFile::remove(folder + "/settings.ini"));
        QVERIFY(QFile::remove(folder + "/this-computer.ini"));
    }

    // An owner-only file made by hand with another mode is made private by
    // the save, through the file itself.
    void ownerOnlyFileIsMadePrivate()
    {
        QVERIFY(TestEnv::writeFile(AppPaths::localSettingsFile(), "[Workspace]\nlocalModel=m\n"));
        // The file starts readable by others, as if made by hand.
        QVERIFY(::chmod(QFile::encodeName(AppPaths::localSettingsFile()).constData(), 0644) == 0);
        {
            SettingsStore local = SettingsStore::local();
            local->setValue("Workspace/apiKey", "sk-secret");
            // Afterwards the same path must have mode 0600 and hold both the value read from the
            // file and the new secret.
            QVERIFY(local.save());
        }
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(AppPaths::localSettingsFile()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        const QByteArray written = TestEnv::readFile(AppPaths::localSettingsFile());
        QVERIFY(written.contains("sk-secret"));
        QVERIFY(written.contains("localModel=m"));
    }

    // A regular file is written in place, the local one owner-only from its
    // first byte, and a store that changed nothing writes nothing.
    void regularFilesAreWritten()
    {
        SettingsStoreNotifier::instance()->forget();
        QSignalSpy told(SettingsStoreNotifier::instance(), &SettingsStoreNotifier::saveFailed);
        {
            // A store that only reads, with a default given to value(), must not create the file.
            SettingsStore store = SettingsStore::synced();
            QCOMPARE(store->value("Workspace/theme", 1).toInt(), 1);
        }
        QVERIFY(!QFileInfo::exists(AppPaths::settingsFile()));
        Preferences p;
        p.apiKey = "sk-secret";
        // The save creates both files: the local one with mode 0600 holding the secret, the synced
        // one as a regular file, and no failure is signalled.
        QVERIFY(p.save());
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(AppPaths::localSettingsFile()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(TestEnv::readFile(AppPaths::localSettingsFile()).contains("sk-secret"));
        QVERIFY(QFileInfo(AppPaths::settingsFile()).isFile());
        QCOMPARE(told.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
