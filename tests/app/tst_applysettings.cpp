/*
 * Tests how the main window builds, applies and stores preferences. Covered are the single
 * Settings tab, saving from it, failed saves, synced settings files arriving from elsewhere, the
 * AI helper's context strings, and settings files that cannot be read at start. Preferences live
 * in two INI files: the synced settings.ini and this-computer.ini, which alone holds the API key
 * and local model. Each test starts from init's emptied data root with one fixture Bible, builds a
 * MainWindow, and drives it through its public slots and the Settings tab's widgets.
 * SavedBoxWatcher or PromptAnswerer answers every prompt and records it, so no dialog waits for a
 * user.
 */
#include "fakesystemprobe.h"
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "ai/modeldownloader.h"
#include "app/aicontext.h"
#include "app/mainwindow.h"
#include "app/settingstab.h"
#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/logger.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "scripture/notemanager.h"
#include "scripture/parallelreader.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonprep.h"
#include "sync/syncsettingswidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>

#include <functional>
#include <sys/stat.h>

namespace {

// Writes the tab list and active index the window restores when it is built; the entry strings are
// read by the window, and active picks which restored tab is current.
void saveTabs(const QStringList& tabs, int active = 0)
{
    QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
    s.setValue("Workspace/tabs", tabs);
    s.setValue("Workspace/activeIndex", active);
}

// Replaces "settings.ini" as a sync would: a new file written whole.
void writeSyncedFile(const QByteArray& ini)
{
    // Removing first means the write creates a new file instead of editing the old one in place.
    // QVERIFY inside a void helper only returns from the helper, so a failed write shows up as a
    // failure but does not stop the calling test.
    const QString path = AppPaths::settingsFile();
    QFile::remove(path);
    QVERIFY(TestEnv::writeFile(path, ini));
}

// Returns only the permission bits, so 0600 compares directly. It returns -1 when stat fails, so a
// missing file never passes a check for 0600.
int fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

// The chapter view's page, where the font size shows.
QString pageOf(BibleReader* reader)
{
    // Uses the first QTextBrowser under the reader; with none it returns an empty page, and
    // showsFontSize is then false for any size.
    auto* view = reader->findChild<QTextBrowser*>();
    return view ? view->toHtml() : QString();
}

// Checks the rendered chapter HTML rather than a stored preference: px 26 looks for
// "font-size:26px", so it passes only once the size has reached the page.
bool showsFontSize(BibleReader* reader, int px)
{
    return pageOf(reader).contains(QString("font-size:%1px").arg(px));
}

// Answers every prompt with OK and lets a test look at the window while the
// "Settings Saved" box is up.
class SavedBoxWatcher : public PromptHandler
{
public:
    // Installs itself and keeps the previous handler, which the destructor puts back, so a watcher
    // covers one scope and watchers can nest.
    SavedBoxWatcher() { m_previous = Prompts::setHandler(this); }
    ~SavedBoxWatcher() override { Prompts::setHandler(m_previous); }
    // Records every request before answering so tests can count and inspect them. atSavedBox runs
    // while the confirmation is still being asked, which is before the save call returns. The
    // beta-channel question gets Yes so the clicked checkbox stays on; everything else gets Ok,
    // and every answer is accepted.
    PromptAnswer answer(const PromptRequest& request) override
    {
        requests.append(request);
        if (request.title == "Settings Saved" && atSavedBox)
            atSavedBox();
        PromptAnswer a;
        a.button = request.title == "Join Beta Channel" ? QMessageBox::Yes : QMessageBox::Ok;
        a.accepted = true;
        return a;
    }
    QList<PromptRequest> requests;
    std::function<void()> atSavedBox;

private:
    PromptHandler* m_previous = nullptr;
};

// The baseline synced file. Tests derive variants with QByteArray::replace on whole key=value
// text, so each replaced line must appear here exactly as written.
const char* const kSyncedBase =
    "[Workspace]\n"
    "fontFamily=DejaVu Sans\n"
    "fontSize=18\n"
    "aiFontSize=14\n"
    "aiMaxTokens=1024\n"
    "aiMode=0\n"
    "onlineProvider=gemini\n"
    "onlineModel=gemini-2.5-flash\n"
    "checkUpdateStartup=true\n"
    "betaChannel=false\n"
    "theme=1\n";

} // namespace

class TestApplySettings : public QObject
{
    Q_OBJECT
private slots:
    // The log must be started because failedSaveSaysWhereAndKeepsTheValues reads the log file for
    // its error line.
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
    }

    // Wipes the data root before each test, then reloads the NoteManager singleton so no notes
    // carry over. It rebuilds the fixture Bible, whose book 43 chapter 3 holds literal %1 and %2
    // markers to show that chapter text is never run through arg().
    void init()
    {
        QDir(TestEnv::dataRoot()).removeRecursively();
        NoteManager::instance()->loadNotes();
        QDir(TestEnv::workDir() + "/bibles").removeRecursively();
        QMap<int, QList<QStringList>> books;
        books[1] = {{"In the beginning", "And the earth"}, {"Thus the heavens"}};
        books[43] = {{"In the beginning was the Word"}, {"And the third day"},
                     {"There was a man", "The same came", "Jesus answered %1 and %2"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        // Clearing before scanning leaves the singleton knowing only this one translation.
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
        // The window's start-up offers stay out of the way.
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue("firstRun_v2", false);
    }

    // Values come from both files: font size, token length, theme, AI mode and model from
    // settings.ini, the key and local model from this-computer.ini, and low RAM from the helper
    // itself.
    void oneTabBuiltFromTheWindowsValues()
    {
        FakeSystemProbe probe(16);
        writeSyncedFile(QByteArray(kSyncedBase).replace("fontSize=18", "fontSize=24")
                            .replace("aiMaxTokens=1024", "aiMaxTokens=2048")
                            .replace("theme=1", "theme=2")
                            .replace("aiMode=0", "aiMode=1"));
        {
            QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
            local.setValue("Workspace/apiKey", "sk-local");
            local.setValue("Workspace/localModel", "mine.gguf");
        }
        MainWindow w;
        w.aiHelper()->setLowRamMode(true);
        // Asking twice must still leave exactly one Settings tab.
        w.onSettingsRequested();
        w.onSettingsRequested();
        QCOMPARE(w.pages<SettingsTab>().size(), 1);
        SettingsTab* tab = w.currentPage<SettingsTab>();
        QVERIFY(tab);
        const int index = w.tabWidget()->indexOf(tab);
        QCOMPARE(w.tabWidget()->tabText(index), QString("Settings"));
        QVERIFY(!w.tabWidget()->tabIcon(index).isNull());
        QCOMPARE(tab->fontSizeBox()->value(), 24);
        QCOMPARE(tab->lengthGroup()->checkedId(), 4096);
        QCOMPARE(tab->themeBox()->currentIndex(), 2);
        QCOMPARE(tab->aiModeBox()->currentIndex(), 1);
        QCOMPARE(tab->apiKeyEdit()->text(), QString("sk-local"));
        QCOMPARE(tab->modelBox()->currentText(), QString("gemini-2.5-flash"));
        QCOMPARE(tab->localModelBox()->currentData().toString(), QString("mine.gguf"));
        QVERIFY(tab->lowRamBox()->isChecked());
        QCOMPARE(tab->versionLabel()->text(), QString("4.0.2-beta"));
        QVERIFY(tab->syncSettings());
        QVERIFY(tab->warningLabel()->styleSheet().contains("#c62828")); // light theme given

        // Raised, not rebuilt, while open; rebuilt from the window after closing.
        tab->fontSizeBox()->setValue(30); // left unsaved
        // PromptAnswerer hands out its queued buttons in order, one per prompt: the first Discard
        // goes to leaving the tab, the second to closing it.
        PromptAnswerer answers;
        answers.button(QMessageBox::Discard); // leaving the tab
        answers.button(QMessageBox::Discard); // closing it
        // After leaving with Discard, the tab still holds the unsaved 30, which shows it was
        // raised and not rebuilt.
        w.tabWidget()->setCurrentIndex(0);
        w.onSettingsRequested();
        QCOMPARE(w.currentPage<SettingsTab>(), tab);
        QCOMPARE(tab->fontSizeBox()->value(), 30);
        // Emitting the close signal goes through the window's close path, which asks "Unsaved
        // Settings" before removing the tab.
        emit w.tabWidget()->tabCloseRequested(w.tabWidget()->indexOf(tab));
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests.last().title, QString("Unsaved Settings"));
        // The closed tab is deleted later, so deferred deletes must run before
        // pages<SettingsTab>() stops counting it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.pages<SettingsTab>().size(), 0);
        w.onSettingsRequested();
        QCOMPARE(w.pages<SettingsTab>().size(), 1);
        // The rebuilt tab reads the window's 24 again; the discarded 30 is gone.
        QCOMPARE(w.currentPage<SettingsTab>()->fontSizeBox()->value(), 24);
    }

    void saveAppliesStoresAndConfirms()
    {
        FakeSystemProbe probe(16);
        // Active index 1 makes the restored Bible chapter the current page.
        saveTabs({"S", "B|King James Version|43|3"}, 1);
        MainWindow w;
        BibleReader* reader = w.currentPage<BibleReader>();
        QVERIFY(reader);
        AiHelper* ai = w.aiHelper();
        // Baseline for counting mode changes, each of which starts a fresh conversation.
        const int modeCalls = ai->aiModeCalls();

        w.onSettingsRequested();
        SettingsTab* tab = w.currentPage<SettingsTab>();
        SavedBoxWatcher prompts;
        tab->fontBox()->setCurrentText("DejaVu Serif");
        tab->fontSizeBox()->setValue(26);
        tab->aiFontSizeBox()->setValue(17);
        tab->lengthGroup()->button(3072)->click();
        tab->lowRamBox()->setChecked(true);
        tab->aiModeBox()->setCurrentIndex(1);
        tab->apiKeyEdit()->setText("sk-new");
        tab->providerBox()->setCurrentIndex(tab->providerBox()->findData("claude"));
        tab->modelBox()->setCurrentText("claude-haiku-4");
        tab->updateStartupBox()->setChecked(false);
        // Clicking beta raises the "Join Beta Channel" question; the watcher answers Yes, so the
        // box stays checked.
        tab->betaBox()->click();
        QVERIFY(tab->betaBox()->isChecked());
        tab->themeBox()->setCurrentIndex(2);

        // Everything is in place by the time the confirmation shows.
        bool checked = false;
        // Runs inside the save while the confirmation is up, proving that readers, theme, helper
        // and both files are already updated before the user is told.
        prompts.atSavedBox = [&] {
            checked = true;
            QVERIFY(showsFontSize(reader, 26));
            QCOMPARE(reader->styleSheet(), QString("QWidget { font-family: 'DejaVu Serif'; }"));
            QCOMPARE(w.styleSheet(), MainWindow::themeStyleSheet(2));
            QCOMPARE(w.theme(), 2);
            QCOMPARE(ai->aiMaxTokens(), 3072);
            QVERIFY(ai->lowRamMode());
            QCOMPARE(ai->aiMode(), 1);
            QCOMPARE(ai->aiModeCalls(), modeCalls + 1);
            QVERIFY(ai->hasApiKey());
            QCOMPARE(ai->onlineProvider(), QString("claude"));
            QCOMPARE(ai->onlineModel(), QString("claude-haiku-4"));
            QCOMPARE(ai->fontSize(), 17);

            QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
            QCOMPARE(synced.value("Workspace/fontFamily").toString(), QString("DejaVu Serif"));
            QCOMPARE(synced.value("Workspace/fontSize").toInt(), 26);
            QCOMPARE(synced.value("Workspace/theme").toInt(), 2);
            QCOMPARE(synced.value("Workspace/aiMaxTokens").toInt(), 3072);
            QCOMPARE(synced.value("Workspace/betaChannel").toBool(), true);
            QCOMPARE(synced.value("Workspace/checkUpdateStartup").toBool(), false);
            // The key and low-RAM flag must never reach the synced file; only this-computer.ini
            // holds the key.
            QVERIFY(!synced.contains("Workspace/apiKey"));
            QVERIFY(!synced.contains("Workspace/lowRam"));
            QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
            QCOMPARE(local.value("Workspace/apiKey").toString(), QString("sk-new"));
        };
        tab->saveButton()->click();
        QVERIFY(checked);
        QCOMPARE(prompts.requests.last().kind, PromptRequest::Information);
        QCOMPARE(prompts.requests.last().title, QString("Settings Saved"));
        QCOMPARE(prompts.requests.last().text, QString("Your application settings have been updated."));
        QCOMPARE(w.preferences().apiKey, QString("sk-new"));
        QCOMPARE(w.preferences().onlineModel, QString("claude-haiku-4"));
        QVERIFY(!tab->hasUnsavedChanges());
        // The key's file stays the owner's alone.
        QCOMPARE(fileMode(AppPaths::localSettingsFile()), 0600);

        // Saving again with nothing changed still starts a fresh conversation,
        // writes the files and confirms.
        QFile::remove(AppPaths::settingsFile());
        prompts.atSavedBox = nullptr;
        tab->onSaveClicked();
        QCOMPARE(ai->aiModeCalls(), modeCalls + 2);
        QVERIFY(QFile::exists(AppPaths::settingsFile()));
        QCOMPARE(prompts.requests.last().title, QString("Settings Saved"));
        QCOMPARE(fileMode(AppPaths::localSettingsFile()), 0600);

        // A restart shows the saved values.
        MainWindow again;
        QCOMPARE(again.theme(), 2);
        QCOMPARE(again.preferences().fontSize, 26);
        QCOMPARE(again.preferences().apiKey, QString("sk-new"));
    }

    // A settings file that cannot be written: the save says so and where,
    // and the values stay in effect for the rest of the run.
    void failedSaveSaysWhereAndKeepsTheValues_data()
    {
        // syncedBlocked chooses which file is blocked; named is the data-relative path the warning
        // text must contain.
        QTest::addColumn<bool>("syncedBlocked");
        QTest::addColumn<QString>("named");
        QTest::newRow("settings.ini") << true << "Settings/settings.ini";
        QTest::newRow("this-computer.ini") << false << "Settings/this-computer.ini";
    }

    void failedSaveSaysWhereAndKeepsTheValues()
    {
        QFETCH(bool, syncedBlocked);
        QFETCH(QString, named);
        FakeSystemProbe probe(16);
        saveTabs({"B|King James Version|43|3"});
        MainWindow w;
        BibleReader* reader = w.currentPage<BibleReader>();
        QVERIFY(reader);
        w.onSettingsRequested();
        SettingsTab* tab = w.currentPage<SettingsTab>();
        QVERIFY(tab);

        // A folder where the file should be.
        const QString blocked =
            syncedBlocked ? AppPaths::settingsFile() : AppPaths::localSettingsFile();
        QFile::remove(blocked);
        QVERIFY(QDir().mkpath(blocked));

        SavedBoxWatcher prompts;
        tab->fontSizeBox()->setValue(27);
        tab->themeBox()->setCurrentIndex(2);
        // Reads the log from this offset so only lines written by this save are searched.
        const qint64 logStart = QFileInfo(Logger::getLogPath()).size();
        tab->saveButton()->click();
        QFile log(Logger::getLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(logStart);
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains("Settings could not be written to " + blocked + ": "));
        // Exactly one prompt: the warning takes the confirmation's place.
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(prompts.requests[0].title, QString("Save Failed"));
        QCOMPARE(prompts.requests[0].text,
                 QString("Your settings could not be written to %1 in your Quillory data folder. "
                         "They stay in effect until Quillory closes.")
                     .arg(named));
        // Font size, theme and the reader's page carry the new values even though storing them
        // failed.
        QCOMPARE(w.preferences().fontSize, 27);
        QCOMPARE(w.theme(), 2);
        QVERIFY(showsFontSize(reader, 27));
        QVERIFY(QFileInfo(blocked).isDir());
        QVERIFY(QDir(blocked).removeRecursively());
    }

    void syncedSettingsWithoutWorkspaceChangeNothing()
    {
        FakeSystemProbe probe(16);
        writeSyncedFile(kSyncedBase);
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        const Preferences before = w.preferences();
        const int modeCalls = ai->aiModeCalls();
        // Changes the helper directly, bypassing preferences, to show that applying a synced file
        // hands the window's values to it again.
        ai->setOnlineModel("changed-in-the-panel");
        ai->setAiMaxTokens(99);

        // A file with no [Workspace] group leaves the preferences unchanged and starts no new
        // conversation.
        writeSyncedFile("[Other]\nfontSize=40\ntheme=2\n");
        w.applySyncedSettings();
        QVERIFY(w.preferences() == before);
        QCOMPARE(ai->aiModeCalls(), modeCalls);
        // The AI values are handed over again all the same.
        QCOMPARE(ai->onlineModel(), QString("gemini-2.5-flash"));
        QCOMPARE(ai->aiMaxTokens(), 1024);
    }

    void syncedSettingsOnlyAiModeDiffers()
    {
        FakeSystemProbe probe(16);
        writeSyncedFile(kSyncedBase);
        saveTabs({"B|King James Version|43|3"});
        MainWindow w;
        BibleReader* reader = w.currentPage<BibleReader>();
        AiHelper* ai = w.aiHelper();
        const int modeCalls = ai->aiModeCalls();
        const QString sheet = w.styleSheet();
        const QString page = pageOf(reader);

        // The trailing spaces still read as 1. Only the AI mode changes, so theme and page must
        // stay exactly as captured.
        writeSyncedFile(QByteArray(kSyncedBase).replace("aiMode=0", "aiMode=1   "));
        w.applySyncedSettings();
        QCOMPARE(w.preferences().aiMode, 1);
        QCOMPARE(ai->aiMode(), 1);
        QCOMPARE(ai->aiModeCalls(), modeCalls + 1);
        QCOMPARE(w.styleSheet(), sheet);
        QCOMPARE(pageOf(reader), page);

        // The same file again: the engine is unchanged, the conversation kept.
        w.applySyncedSettings();
        QCOMPARE(ai->aiModeCalls(), modeCalls + 1);
    }

    void syncedSettingsOnlyThemeDiffers()
    {
        FakeSystemProbe probe(16);
        writeSyncedFile(kSyncedBase);
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        const int modeCalls = ai->aiModeCalls();
        QCOMPARE(w.theme(), 1);
        w.onSettingsRequested();
        SettingsTab* tab = w.currentPage<SettingsTab>();

        // The trailing space still reads as theme 2, and the open tab follows it without counting
        // as unsaved.
        writeSyncedFile(QByteArray(kSyncedBase).replace("theme=1", "theme=2 "));
        w.applySyncedSettings();
        QCOMPARE(w.theme(), 2);
        QCOMPARE(w.styleSheet(), MainWindow::themeStyleSheet(2));
        QVERIFY(tab->warningLabel()->styleSheet().contains("#c62828"));
        QCOMPARE(ai->aiModeCalls(), modeCalls);
        // The open tab shows what the window now holds.
        QCOMPARE(tab->themeBox()->currentIndex(), 2);
        QVERIFY(!tab->hasUnsavedChanges());
    }

    // A value changed on another computer or by another copy of the program
    // is written back by no save of this window unless the user changed it
    // here; the open Settings tab follows what the window holds.
    void aSettingChangedElsewhereStays_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("open tab, sync, font size saved") << "font size saved";
        QTest::newRow("theme changed in the tab before the sync") << "theme changed first";
        QTest::newRow("another copy, then close") << "close";
        QTest::newRow("another copy, then a model download") << "model download";
        QTest::newRow("another copy, then an unchanged save") << "unchanged save";
    }

    void aSettingChangedElsewhereStays()
    {
        QFETCH(QString, step);
        FakeSystemProbe probe(16);
        writeSyncedFile(kSyncedBase);
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
            .setValue("Workspace/apiKey", "sk-mine");
        SavedBoxWatcher prompts;
        MainWindow w;
        w.onSettingsRequested();
        SettingsTab* tab = w.currentPage<SettingsTab>();
        QVERIFY(tab);
        QCOMPARE(tab->themeBox()->currentIndex(), 1);
        // Each call opens a fresh QSettings, so the lambdas read what is on disk now, not a cached
        // copy.
        const auto synced = [](const char* key) {
            return QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
                .value(QString("Workspace/") + key)
                .toString();
        };
        const auto local = [](const char* key) {
            return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                .value(QString("Workspace/") + key)
                .toString();
        };

        // Both steps sync in Light Mode and 2048 tokens; they differ only in whether the user
        // touched the theme in the tab first.
        if (step == "font size saved" || step == "theme changed first") {
            if (step == "theme changed first")
                tab->themeBox()->setCurrentIndex(0);
            // A sync brings another computer's Light Mode and 2048 tokens.
            writeSyncedFile(QByteArray(kSyncedBase)
                                .replace("theme=1", "theme=2")
                                .replace("aiMaxTokens=1024", "aiMaxTokens=2048"));
            w.applySyncedSettings();
            QCOMPARE(w.theme(), 2);
            QCOMPARE(w.preferences().aiMaxTokens, 2048);
            QCOMPARE(tab->lengthGroup()->checkedId(), 4096); // 2048's button
            if (step == "theme changed first") {
                // The user's choice stays on screen, unsaved; nothing is written.
                QCOMPARE(tab->themeBox()->currentIndex(), 0);
                // Ends here: a value the user changed stays on screen and unsaved, and the synced
                // file keeps the other computer's 2.
                QVERIFY(tab->hasUnsavedChanges());
                QCOMPARE(synced("theme"), QString("2"));
                return;
            }
            QCOMPARE(tab->themeBox()->currentIndex(), 2);
            QVERIFY(!tab->hasUnsavedChanges());
            // Only the font size is changed here, so the save must keep the synced theme and token
            // count, both in the window and in the reloaded file.
            tab->fontSizeBox()->setValue(20);
            tab->saveButton()->click();
            QCOMPARE(prompts.requests.last().title, QString("Settings Saved"));
            for (const Preferences& p : {w.preferences(), Preferences::load()}) {
                QCOMPARE(p.theme, 2);
                QCOMPARE(p.aiMaxTokens, 2048);
                QCOMPARE(p.fontSize, 20);
            }
            QCOMPARE(w.aiHelper()->aiMaxTokens(), 2048);
            return;
        }

        // A second copy of the program saves its own choices meanwhile.
        {
            QSettings other(AppPaths::settingsFile(), QSettings::IniFormat);
            other.setValue("Workspace/theme", 2);
            QSettings otherLocal(AppPaths::localSettingsFile(), QSettings::IniFormat);
            otherLocal.setValue("Workspace/apiKey", "sk-other");
        }
        // A byte snapshot proves that the close, the model download or the unchanged save writes
        // nothing new to the synced file.
        const QByteArray syncedBefore = TestEnv::readFile(AppPaths::settingsFile());
        if (step == "close") {
            QVERIFY(w.close());
        } else if (step == "model download") {
            // A finished download stores only the local model, leaving the other copy's key in the
            // same local file untouched.
            emit w.findChild<ModelDownloader*>()->downloadFinished("fresh.gguf");
            QCOMPARE(local("localModel"), QString("fresh.gguf"));
        } else {
            QVERIFY(!tab->hasUnsavedChanges());
            tab->onSaveClicked();
            QCOMPARE(prompts.requests.last().title, QString("Settings Saved"));
        }
        // After every step, the other copy's theme and key and the synced file's bytes are exactly
        // as it left them.
        QCOMPARE(synced("theme"), QString("2"));
        QCOMPARE(local("apiKey"), QString("sk-other"));
        QCOMPARE(TestEnv::readFile(AppPaths::settingsFile()), syncedBefore);
    }

    void syncedSettingsNeverReadTheComputersKeys()
    {
        FakeSystemProbe probe(16);
        writeSyncedFile(kSyncedBase);
        {
            QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
            local.setValue("Workspace/apiKey", "sk-mine");
            local.setValue("Workspace/localModel", "mine.gguf");
        }
        MainWindow w;
        // A stray copy in the synced file, and a changed local file.
        writeSyncedFile(QByteArray(kSyncedBase)
                        + "apiKey=sk-from-elsewhere\nlocalModel=theirs.gguf\nfontSize=notanumber\n");
        {
            QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
            local.setValue("Workspace/apiKey", "sk-changed-on-disk");
            local.setValue("Workspace/localModel", "other.gguf");
        }
        w.applySyncedSettings();
        // Local values stay as the window loaded them at start: the file changed on disk is not
        // re-read, and the stray synced copies are not used.
        QCOMPARE(w.preferences().apiKey, QString("sk-mine"));
        QCOMPARE(w.preferences().localModel, QString("mine.gguf"));
        QCOMPARE(w.aiHelper()->localModel(), QString("mine.gguf"));
        // An unreadable value keeps the current one.
        QCOMPARE(w.preferences().fontSize, 18);
        // Nothing is written back.
        QVERIFY(TestEnv::readFile(AppPaths::settingsFile()).contains("sk-from-elsewhere"));
    }

    void fontsReachBibleReadersOnly()
    {
        FakeSystemProbe probe(16);
        writeSyncedFile(kSyncedBase);
        saveTabs({"B|King James Version|43|3", "B|King James Version|1|1"});
        MainWindow w;
        const QList<BibleReader*> readers = w.pages<BibleReader>();
        QCOMPARE(readers.size(), 2);
        // Opens a side-by-side view of the first reader; its inner readers start at the synced 18.
        w.openParallelView(readers.first(), "King James Version");
        auto* side = w.currentPage<ParallelReader>();
        QVERIFY(side);
        QVERIFY(showsFontSize(side->leftReader(), 18));

        writeSyncedFile(QByteArray(kSyncedBase).replace("fontSize=18", "fontSize=30")
                            .replace("fontFamily=DejaVu Sans", "fontFamily=DejaVu Serif"));
        w.applySyncedSettings();
        for (BibleReader* reader : readers) {
            QVERIFY(showsFontSize(reader, 30));
            QCOMPARE(reader->styleSheet(), QString("QWidget { font-family: 'DejaVu Serif'; }"));
        }
        // The sync reaches only the reader pages listed by pages<BibleReader>(); readers inside
        // the open side-by-side tab keep 18.
        QVERIFY(showsFontSize(side->leftReader(), 18));
        QVERIFY(showsFontSize(side->rightReader(), 18));
        QCOMPARE(w.preferences().fontSize, 30);

        // A side-by-side tab opened afterwards gets the new size.
        w.openParallelView(readers.last(), "King James Version");
        QVERIFY(showsFontSize(w.currentPage<ParallelReader>()->leftReader(), 30));
    }

    void aiContextStrings()
    {
        FakeSystemProbe probe(16);
        saveTabs({"B|King James Version|43|3", "S"});
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        BibleReader* reader = w.pages<BibleReader>().first();
        SermonBuilder* builder = w.mainBuilder();
        const QString bibleText = reader->currentText();
        // The literal markers in the chapter prove that the context text is not passed through
        // arg() anywhere on its way.
        QVERIFY(bibleText.contains("Jesus answered %1 and %2"));

        w.tabWidget()->setCurrentWidget(reader);
        // The panel keeps the context without surrounding blank lines.
        QCOMPARE(ai->contextText(), bibleText.trimmed());
        QCOMPARE(ai->activeBook(), QString("John"));
        QCOMPARE(ai->activeChapter(), 3);

        builder->insertText("My sermon");
        w.tabWidget()->setCurrentWidget(builder);
        // The builder's context is its own text and the prep text joined by a newline, then the
        // labelled chapter last read, with the whole string trimmed; book and chapter stay at the
        // remembered 43:3, shown as John.
        const QString expected = builder->currentText() + "\n" + builder->sermonPrep()->currentText()
            + "\n\n[PREVIOUS BIBLE CONTEXT (User was just reading this before opening the Sermon Builder)]\n"
            + bibleText;
        QCOMPARE(ai->contextText(), expected.trimmed());
        QCOMPARE(ai->activeBook(), QString("John"));
        QCOMPARE(ai->activeChapter(), 3);

        // Another tab: empty values, but the remembered context stays.
        w.onSettingsRequested();
        QCOMPARE(ai->contextText(), QString());
        QCOMPARE(ai->activeBook(), QString());
        QCOMPARE(ai->activeChapter(), 0);
        w.tabWidget()->setCurrentWidget(builder);
        QCOMPARE(ai->contextText(), expected.trimmed());
        QCOMPARE(ai->activeChapter(), 3);
    }

    void builderWithoutBibleContext()
    {
        FakeSystemProbe probe(16);
        saveTabs({"S"});
        MainWindow w;
        AiHelper* ai = w.aiHelper();
        w.tabWidget()->setCurrentWidget(w.mainBuilder());
        // The request is emitted directly; no reader was ever current, so there is no previous
        // Bible block and no book or chapter.
        emit ai->aiRequestingContext();
        QVERIFY(!ai->contextText().contains("PREVIOUS BIBLE CONTEXT"));
        QCOMPARE(ai->contextText(),
                 (w.mainBuilder()->currentText() + "\n" + w.mainBuilder()->sermonPrep()->currentText())
                     .trimmed());
        QCOMPARE(ai->activeBook(), QString());
        QCOMPARE(ai->activeChapter(), 0);
    }

    void documentContext_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("context");
        // Each row maps a path to its heading: it uses the complete base name, so
        // "my.book-v2.epub" keeps its inner dot and loses only ".epub"; underscores and hyphens
        // become spaces; %1 markers survive; and empty text still gives the heading and a blank
        // line.
        QTest::newRow("underscores and hyphens") << "/home/u/Documents/QLY/Library/Sermon_notes-2024.pdf"
                                                 << "Page one" << "Book/Document: Sermon notes 2024\n\nPage one";
        QTest::newRow("place markers survive") << "/x/Notes %1_%2.epub" << "Costs %1 and %2"
                                               << "Book/Document: Notes %1 %2\n\nCosts %1 and %2";
        QTest::newRow("complete base name") << "/x/my.book-v2.epub" << ""
                                            << "Book/Document: my.book v2\n\n";
    }

    void documentContext()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        // QTEST compares the result with the "context" column of the current row.
        QTEST(AiContext::documentText(path, text), "context");
    }

    // ---- settings files that cannot be read -------------------------------

    void unreadableSettingsFileAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("what");
        // Rows cover a 2 MiB file over the 1 MiB limit, a FIFO, and a link to a device that never
        // ends, each in one of the two files.
        const QString tooLarge = "was too large to read (over 1 MiB)";
        const QString notAFile = "was not a regular file";
        QTest::newRow("2 MiB settings.ini") << "settings.ini"
                                            << "2 MiB"
                                            << "Settings File Too Large" << tooLarge;
        QTest::newRow("2 MiB this-computer.ini") << "this-computer.ini"
                                                 << "2 MiB"
                                                 << "Settings File Too Large" << tooLarge;
        QTest::newRow("FIFO settings.ini") << "settings.ini"
                                           << "FIFO"
                                           << "Settings File Unreadable" << notAFile;
        QTest::newRow("this-computer.ini, a link to /dev/zero")
            << "this-computer.ini"
            << "link to /dev/zero"
            << "Settings File Unreadable" << notAFile;
    }

    // Checked before anything reads them: a FIFO would hold the start for
    // ever, a huge file for seconds. Nothing of it is used, it is kept in
    // Cache/corrupt, an empty file takes its place, and the user is told
    // once the window is up and its start-up dialogs are done.
    void unreadableSettingsFileAtStart()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, what);
        const QString path = TestEnv::dataRoot() + "/Settings/" + name;
        // Starts with valid theme=2 and fontSize=30, so using any part of the file would show in
        // the window's values.
        const QByteArray big =
            "[Workspace]\ntheme=2\nfontSize=30\npadding=" + QByteArray(2 * 1024 * 1024, 'x') + "\n";
        QFile::remove(path);
        if (kind == "2 MiB")
            QVERIFY(TestEnv::writeFile(path, big));
        else if (kind == "FIFO")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/zero", path));

        // Called directly, before any window is built, as the start-up check would be.
        AppSettings::checkAtStart();
        // System is included so the kept FIFO and device link are listed; exactly one entry must
        // appear.
        const QStringList kept =
            QDir(TestEnv::dataRoot() + "/Cache/corrupt")
                .entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(kept.size(), 1);
        // Kept name is the file name plus a suffix of eight digits, a dash and six digits.
        QVERIFY(QRegularExpression("^" + QRegularExpression::escape(name) + R"(\.\d{8}-\d{6}$)")
                    .match(kept[0])
                    .hasMatch());
        const QString keptPath = TestEnv::dataRoot() + "/Cache/corrupt/" + kept[0];
        const QFileInfo keptInfo(keptPath);
        // The kept entry is unchanged: the same bytes, still a FIFO, or still a link to /dev/zero.
        if (kind == "2 MiB")
            QCOMPARE(TestEnv::readFile(keptPath), big);
        else if (kind == "FIFO")
            QVERIFY(!keptInfo.isFile() && !keptInfo.isSymLink() && keptInfo.exists());
        else
            QCOMPARE(keptInfo.symLinkTarget(), QString("/dev/zero"));
        // An empty regular file takes the old one's place, so the window starts from defaults.
        const QFileInfo now(path);
        QVERIFY(now.isFile() && !now.isSymLink());
        QCOMPARE(now.size(), qint64(0));

        SavedBoxWatcher answers;
        MainWindow w;
        // Defaults, not the file's theme 2 and size 30.
        QCOMPARE(w.theme(), 1);
        QCOMPARE(w.preferences().fontSize, 18);
        const auto told = [&answers, &title] {
            QList<PromptRequest> found;
            for (const PromptRequest& r : answers.requests)
                if (r.title == title)
                    found << r;
            return found;
        };
        // Never before the event loop runs, and only after the start-up
        // dialogs (the support prompt among them) have closed.
        QVERIFY(told().isEmpty());
        // Under load the start-up dialogs can take a while.
        QTRY_COMPARE_WITH_TIMEOUT(told().size(), 1, 30000);
        QVERIFY(!answers.requests.isEmpty());
        QCOMPARE(answers.requests.last().title, title);
        // At least one earlier request is a Dialog, showing the notice came after the start-up
        // dialogs.
        QVERIFY(
            std::any_of(answers.requests.cbegin(), answers.requests.cend() - 1,
                        [](const PromptRequest& r) { return r.kind == PromptRequest::Dialog; }));
        QCOMPARE(told()[0].text,
                 QString("Your settings file %1 %2, so Quillory did not use it. The file was "
                         "kept unchanged in your Quillory data folder at:\nCache/corrupt/%3")
                     .arg(name, what, kept[0]));
        // The window has already taken the list of unused files, so nothing is reported twice.
        QVERIFY(AppSettings::takeUnusedFiles().isEmpty());
    }

    // A sync that brings a settings file too large to read: it is kept, and
    // the settings in effect go in its place at once, so the other computers
    // get them back rather than an empty file.
    void oversizedSyncedSettingsAreReplacedByTheOnesInEffect()
    {
        writeSyncedFile(kSyncedBase);
        SavedBoxWatcher answers;
        MainWindow w;
        // Shown so the start-up dialogs run, and the one-second wait lets them finish before the
        // sync.
        w.show();
        const Preferences before = w.preferences();
        QTest::qWait(1000); // the start-up dialogs are done

        const QByteArray big =
            "[Workspace]\ntheme=2\npadding=" + QByteArray(2 * 1024 * 1024, 'x') + "\n";
        writeSyncedFile(big);
        w.applySyncedSettings();
        QVERIFY(w.preferences() == before);
        const QStringList kept =
            QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + kept[0]), big);

        // The file now holds the settings in effect, well under 4096 bytes; the oversized padding
        // key is gone and the theme is back to 1.
        QVERIFY(QFileInfo(AppPaths::settingsFile()).size() < 4096);
        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        QCOMPARE(synced.value("Workspace/fontFamily").toString(), QString("DejaVu Sans"));
        QCOMPARE(synced.value("Workspace/theme").toInt(), 1);
        QVERIFY(!synced.contains("Workspace/padding"));

        // The notice is asked later from the event loop, so the test polls for up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(answers.requests.cbegin(), answers.requests.cend(),
                        [](const PromptRequest& r) {
                            return r.title == "Settings File Too Large"
                                && r.text.startsWith("Your settings file settings.ini was "
                                                     "too large to read (over 1 MiB)");
                        }),
            30000);
    }
};

// Generates main() with a GUI application, as the tests build widgets.
QTEST_MAIN(TestApplySettings)
#include "tst_applysettings.moc"
