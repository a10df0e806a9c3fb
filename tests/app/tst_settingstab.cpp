/*
 * Checks SettingsTab end to end through its public accessors: each test builds a tab from an
 * Inputs value, drives its widgets the way a user would, and then reads back the controls,
 * hasUnsavedChanges() and the thirteen arguments of settingsSaved. Prompts are answered by a
 * PromptAnswerer that returns a preset button and records each request. Links are caught by
 * routing https URLs through QDesktopServices to a local catcher. Every test declares a
 * FakeSystemProbe before the tab, so the probe outlives the tab it was built for.
 */
#include "fakesystemprobe.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "app/settingstab.h"
#include "core/preferences.h"
#include "sync/syncsettingswidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QGroupBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The thirteen values a tab is built with.
struct Inputs {
    // These defaults are the values the tests compare against when nothing is changed: font size
    // 18, AI font size 14, length 1024, provider "gemini" with "gemini-2.5-flash", and theme 1,
    // which is "Dark Mode" in the theme box's item order.
    QString fontFamily = "DejaVu Sans";
    int fontSize = 18;
    int aiFontSize = 14;
    int aiMaxTokens = 1024;
    bool lowRam = false;
    int aiMode = 0;
    QString apiKey = "key-123";
    QString onlineProvider = "gemini";
    QString onlineModel = "gemini-2.5-flash";
    // Empty by default; everyControlCounts sets it to a file it writes into the sandbox so the
    // local model box has a real entry to select.
    QString localModel;
    bool checkUpdateStartup = true;
    bool betaChannel = false;
    int theme = 1;
};

// Passes the fields in the constructor's parameter order, followed by a fixed version string that
// pagesAndTitle expects to find on the version label; the tab has no parent and the returned
// pointer owns it.
std::unique_ptr<SettingsTab> makeTab(const Inputs& in)
{
    return std::make_unique<SettingsTab>(in.fontFamily, in.fontSize, in.aiFontSize, in.aiMaxTokens,
                                         in.lowRam, in.aiMode, in.apiKey, in.onlineProvider,
                                         in.onlineModel, in.localModel, in.checkUpdateStartup,
                                         in.betaChannel, in.theme, "4.0.2-beta");
}

// Collects the display texts of every entry in order, so a whole list can be compared in a single
// QCOMPARE.
QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Saves and returns what settingsSaved carried.
QList<QVariant> saveAndReport(SettingsTab& tab)
{
    // The spy has to exist before the save call, otherwise the emission would be missed.
    QSignalSpy saved(&tab, &SettingsTab::settingsSaved);
    tab.onSaveClicked();
    // Zero or several emissions both give an empty list, so the callers' size checks fail instead
    // of reading the wrong emission.
    if (saved.size() != 1)
        return {};
    return saved.takeFirst();
}

// Receives the links the tab hands to the system browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Registered with setUrlHandler under the name "open", so it has to remain a slot with this
    // exact signature.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestSettingsTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // The defaults and the font tests assume this family is installed; if it is missing, the
        // whole run stops here rather than failing later in confusing ways.
        QVERIFY(QFontDatabase::families().contains("DejaVu Sans"));
    }

    // Preferences changed elsewhere reach each control the user left alone;
    // a control the user changed keeps the user's value and stays unsaved,
    // and the online provider and its model move as one.
    void followsWhatTheUserLeftAlone_data()
    {
        // An empty string means the user changed nothing before the preferences arrive.
        QTest::addColumn<QString>("touched"); // what the user changed first
        QTest::newRow("nothing") << "";
        QTest::newRow("theme") << "theme";
        QTest::newRow("model") << "model";
    }

    void followsWhatTheUserLeftAlone()
    {
        QFETCH(QString, touched);
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        if (touched == "theme")
            tab->themeBox()->setCurrentIndex(0);
        if (touched == "model")
            tab->modelBox()->setCurrentText("gemini-mine");

        // Fields left unset keep Preferences' own defaults; font and key are set to the tab's
        // starting values so they do not differ.
        Preferences now;
        now.fontFamily = "DejaVu Sans";
        now.apiKey = "key-123";
        now.fontSize = 22;
        now.aiMaxTokens = 2048;
        now.theme = 2;
        now.onlineProvider = "claude";
        now.onlineModel = "claude-haiku-4";
        tab->followPreferences(now);

        QCOMPARE(tab->fontSizeBox()->value(), 22);
        QCOMPARE(tab->lengthGroup()->checkedId(), 4096);
        QCOMPARE(tab->themeBox()->currentIndex(), touched == "theme" ? 0 : 2);
        // Touching only the model also keeps the old provider, because provider and model are
        // followed together or not at all.
        QCOMPARE(tab->providerBox()->currentData().toString(),
                 QString(touched == "model" ? "gemini" : "claude"));
        QCOMPARE(tab->modelBox()->currentText(),
                 QString(touched == "model" ? "gemini-mine" : "claude-haiku-4"));
        // Values reached through followPreferences count as saved; only the user's own edit leaves
        // the tab unsaved.
        QCOMPARE(tab->hasUnsavedChanges(), !touched.isEmpty());

        // A save reports the values followed as the window holds them.
        const QList<QVariant> args = saveAndReport(*tab);
        QCOMPARE(args.size(), 13);
        QCOMPARE(args[1].toInt(), 22);
        QCOMPARE(args[3].toInt(), 2048);
        // Argument 12 is the theme index; it holds the user's 0 when the theme was touched,
        // otherwise the followed 2.
        QCOMPARE(args[12].toInt(), touched == "theme" ? 0 : 2);
    }

    void pagesAndTitle()
    {
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        QStringList titles;
        // Every page must be a frameless, resizable scroll area, and its tab title is collected
        // for the order check below.
        for (int i = 0; i < tab->pages()->count(); ++i) {
            titles << tab->pages()->tabText(i);
            auto* scroll = qobject_cast<QScrollArea*>(tab->pages()->widget(i));
            QVERIFY(scroll);
            QVERIFY(scroll->widgetResizable());
            QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
        }
        QCOMPARE(titles, QStringList({"Appearance", "AI", "Sync", "Updates"}));
        QCOMPARE(tab->pages()->currentIndex(), 0);
        QVERIFY(tab->findChild<QWidget*>("SettingsContent"));
        // The tab's entry in the saved workspace list is the single code "T".
        QCOMPARE(tab->workspaceEntry(), QString("T"));
        QCOMPARE(tab->versionLabel()->text(), QString("4.0.2-beta"));
        // Plain text format keeps Qt from interpreting the label strings as rich text.
        QCOMPARE(tab->versionLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(tab->hintLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(tab->hardwareLabel()->textFormat(), Qt::PlainText);
        // The sync page is the sync subsystem's widget, on the third page.
        QVERIFY(tab->syncSettings());
        // The sync widget may sit deeper inside the page's scroll area, so ancestry is tested
        // rather than direct parentage.
        QVERIFY(tab->pages()->widget(2)->isAncestorOf(tab->syncSettings()));
        QCOMPARE(items(tab->themeBox()), QStringList({"System Default", "Dark Mode", "Light Mode"}));
        QCOMPARE(items(tab->providerBox()),
                 QStringList({"Google Gemini", "Anthropic Claude", "OpenAI ChatGPT"}));
        QCOMPARE(tab->apiKeyEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(tab->modelBox()->isEditable());
        // Only one bound of each spin box is pinned here: the minimum font size and the maximum AI
        // font size.
        QCOMPARE(tab->fontSizeBox()->minimum(), 8);
        QCOMPARE(tab->aiFontSizeBox()->maximum(), 72);
    }

    // Whatever the tab is built with, it opens without unsaved changes, and a
    // save reports the values it shows.
    void openCleanAndReportShownValues_data()
    {
        QTest::addColumn<int>("aiMaxTokens");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("aiMode");
        QTest::addColumn<int>("reportedTokens");
        QTest::addColumn<QString>("reportedProvider");
        QTest::addColumn<QString>("reportedModel");
        QTest::addColumn<int>("reportedTheme");
        // An untouched length reports the value the tab was given, which the
        // button checked stands for.
        QTest::newRow("1536 opens as Detailed") << 1536 << "gemini" << "m" << "DejaVu Sans" << 1 << 0 << 1536 << "gemini" << "m" << 1;
        QTest::newRow("2048 opens as Full") << 2048 << "claude" << "c" << "DejaVu Sans" << 2 << 1 << 2048 << "claude" << "c" << 2;
        QTest::newRow("777 opens as Standard") << 777 << "openai" << "o" << "DejaVu Sans" << 0 << 0 << 777 << "openai" << "o" << 0;
        QTest::newRow("512") << 512 << "gemini" << "m" << "DejaVu Sans" << 1 << 0 << 512 << "gemini" << "m" << 1;
        QTest::newRow("4096") << 4096 << "gemini" << "m" << "DejaVu Sans" << 1 << 0 << 4096 << "gemini" << "m" << 1;
        // A provider id the box does not know opens as the first provider, and the save reports
        // "gemini".
        QTest::newRow("unknown provider is Gemini") << 1024 << "xyz" << "m" << "DejaVu Sans" << 1 << 0 << 1024 << "gemini" << "m" << 1;
        // An empty model is replaced by the provider's default model, which the save then reports.
        QTest::newRow("empty model takes the default") << 1024 << "claude" << "" << "DejaVu Sans" << 1 << 1 << 1024 << "claude" << "claude-sonnet-5" << 1;
        // A font that is not installed is still reported unchanged; missingFontIsListedFirst shows
        // how it is listed.
        QTest::newRow("missing font") << 1024 << "gemini" << "m" << "Segoe UI" << 1 << 0 << 1024 << "gemini" << "m" << 1;
        // A theme index outside the box's three entries shows and reports index 0.
        QTest::newRow("theme out of range") << 1024 << "gemini" << "m" << "DejaVu Sans" << 7 << 0 << 1024 << "gemini" << "m" << 0;
    }

    void openCleanAndReportShownValues()
    {
        QFETCH(int, aiMaxTokens);
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(QString, font);
        QFETCH(int, theme);
        QFETCH(int, aiMode);
        FakeSystemProbe probe(16);
        Inputs in;
        in.aiMaxTokens = aiMaxTokens;
        in.onlineProvider = provider;
        in.onlineModel = model;
        in.fontFamily = font;
        in.theme = theme;
        in.aiMode = aiMode;
        in.lowRam = true;
        in.betaChannel = true;
        in.checkUpdateStartup = false;
        in.localModel = "gone.gguf";
        auto tab = makeTab(in);
        QVERIFY(!tab->hasUnsavedChanges());

        const QList<QVariant> args = saveAndReport(*tab);
        QCOMPARE(args.size(), 13);
        QCOMPARE(args[0].toString(), font);
        QCOMPARE(args[1].toInt(), 18);
        QCOMPARE(args[2].toInt(), 14);
        QTEST(args[3].toInt(), "reportedTokens");
        QCOMPARE(args[4].toBool(), true);
        QCOMPARE(args[5].toInt(), aiMode);
        QCOMPARE(args[6].toString(), QString("key-123"));
        QTEST(args[7].toString(), "reportedProvider");
        QTEST(args[8].toString(), "reportedModel");
        QCOMPARE(args[9].toString(), QString("gone.gguf"));
        QCOMPARE(args[10].toBool(), false);
        QCOMPARE(args[11].toBool(), true);
        QTEST(args[12].toInt(), "reportedTheme");
        // A save leaves the tab clean even though nothing was changed.
        QVERIFY(!tab->hasUnsavedChanges());
    }

    void everyControlCounts_data()
    {
        QTest::addColumn<QString>("control");
        // One row per saved value, in the same order as the settingsSaved arguments.
        for (const char* c : {"font", "fontSize", "aiFontSize", "length", "lowRam", "aiMode", "apiKey",
                              "provider", "model", "localModel", "updateStartup", "beta", "theme"})
            QTest::newRow(c) << QString(c);
    }

    // Each of the thirteen controls changed makes a difference; changed back,
    // none.
    void everyControlCounts()
    {
        QFETCH(QString, control);
        FakeSystemProbe probe(16);
        // Each row gets its own folder, so the model files of one row never show up in another.
        const QString models = TestEnv::sandbox() + "/models-" + control;
        QVERIFY(TestEnv::writeFile(models + "/a-1B.gguf", "x"));
        QVERIFY(TestEnv::writeFile(models + "/b-3B.gguf", "x"));
        Inputs in;
        in.localModel = "a-1B.gguf";
        auto tab = makeTab(in);
        tab->setModelFolders({models});
        // Selecting a-1B.gguf matches in.localModel, so refreshing the list must not create an
        // unsaved change.
        tab->refreshLocalModels("a-1B.gguf");
        QVERIFY(!tab->hasUnsavedChanges());

        PromptAnswerer answers;
        // Only the beta row triggers a question; a Yes answer lets the click actually tick the
        // box.
        answers.button(QMessageBox::Yes); // the beta question
        std::function<void()> change;
        std::function<void()> restore;
        if (control == "font") {
            change = [&] { tab->fontBox()->setCurrentText("DejaVu Serif"); };
            restore = [&] { tab->fontBox()->setCurrentText("DejaVu Sans"); };
        } else if (control == "fontSize") {
            change = [&] { tab->fontSizeBox()->setValue(20); };
            restore = [&] { tab->fontSizeBox()->setValue(18); };
        } else if (control == "aiFontSize") {
            change = [&] { tab->aiFontSizeBox()->setValue(20); };
            restore = [&] { tab->aiFontSizeBox()->setValue(14); };
        } else if (control == "length") {
            change = [&] { tab->lengthGroup()->button(4096)->click(); };
            restore = [&] { tab->lengthGroup()->button(1024)->click(); };
        } else if (control == "lowRam") {
            change = [&] { tab->lowRamBox()->click(); };
            restore = [&] { tab->lowRamBox()->click(); };
        } else if (control == "aiMode") {
            change = [&] { tab->aiModeBox()->setCurrentIndex(1); };
            restore = [&] { tab->aiModeBox()->setCurrentIndex(0); };
        } else if (control == "apiKey") {
            // The key counts as typed, blanks included.
            change = [&] { tab->apiKeyEdit()->setText("key-123 "); };
            // The restore puts back the exact starting text, so only the added trailing blank made
            // the difference.
            restore = [&] { tab->apiKeyEdit()->setText("key-123"); };
        } else if (control == "provider") {
            // The provider brings its default model; the model is put back too.
            change = [&] { tab->providerBox()->setCurrentIndex(1); };
            // Changing the provider replaced the model with that provider's default, so both have
            // to be set back before the tab counts as clean.
            restore = [&] {
                tab->providerBox()->setCurrentIndex(0);
                tab->modelBox()->setCurrentText("gemini-2.5-flash");
            };
        } else if (control == "model") {
            change = [&] { tab->modelBox()->setCurrentText("gemini-other"); };
            restore = [&] { tab->modelBox()->setCurrentText("gemini-2.5-flash"); };
        } else if (control == "localModel") {
            // The local entries are found by the file name stored as item data, not by their
            // display text.
            change = [&] { tab->localModelBox()->setCurrentIndex(tab->localModelBox()->findData("b-3B.gguf")); };
            restore = [&] { tab->localModelBox()->setCurrentIndex(tab->localModelBox()->findData("a-1B.gguf")); };
        } else if (control == "updateStartup") {
            change = [&] { tab->updateStartupBox()->click(); };
            restore = [&] { tab->updateStartupBox()->click(); };
        } else if (control == "beta") {
            change = [&] { tab->betaBox()->click(); };
            restore = [&] { tab->betaBox()->click(); };
        } else if (control == "theme") {
            change = [&] { tab->themeBox()->setCurrentIndex(2); };
            restore = [&] { tab->themeBox()->setCurrentIndex(1); };
        }
        // The sequence change, restore, change, save checks both directions of the dirty flag and
        // then that saving clears it.
        change();
        QVERIFY(tab->hasUnsavedChanges());
        restore();
        QVERIFY(!tab->hasUnsavedChanges());
        change();
        // The reported values are not checked here, only that the tab is clean afterwards.
        saveAndReport(*tab);
        QVERIFY(!tab->hasUnsavedChanges());
    }

    void blanksAroundTheModelChangeNothing()
    {
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        // Leading and trailing whitespace around the starting model name does not count as a
        // change, and it is trimmed on save.
        tab->modelBox()->setCurrentText("  gemini-2.5-flash\t");
        QVERIFY(!tab->hasUnsavedChanges());
        // QList::value returns an empty QVariant when index 8 is missing, so a save that did not
        // emit fails this comparison instead of crashing.
        QCOMPARE(saveAndReport(*tab).value(8).toString(), QString("gemini-2.5-flash"));
    }

    void missingFontIsListedFirst()
    {
        FakeSystemProbe probe(16);
        Inputs in;
        in.fontFamily = "Segoe UI"; // a fresh profile's default, not on Debian
        auto tab = makeTab(in);
        QCOMPARE(tab->fontBox()->itemText(0), QString("Segoe UI"));
        QCOMPARE(tab->fontBox()->currentIndex(), 0);
        QCOMPARE(tab->fontBox()->itemData(0, Qt::ToolTipRole).toString(),
                 QString("Not installed on this computer; a similar font is used instead."));
        // The missing family is added as one extra entry in front of the installed families.
        QCOMPARE(tab->fontBox()->count(), QFontDatabase::families().size() + 1);

        in.fontFamily = "DejaVu Sans";
        auto installed = makeTab(in);
        // An installed family is not added a second time, so it appears exactly once.
        QCOMPARE(installed->fontBox()->count(), QFontDatabase::families().size());
        QCOMPARE(items(installed->fontBox()).count("DejaVu Sans"), 1);
        QCOMPARE(installed->fontBox()->currentText(), QString("DejaVu Sans"));
        // Only the added missing-font entry carries a tooltip; the first installed entry has none.
        QVERIFY(installed->fontBox()->itemData(0, Qt::ToolTipRole).isNull());
    }

    void providerDefaults_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("defaultModel");
        QTest::addColumn<QString>("keyPage");
        QTest::newRow("claude") << "claude" << "Anthropic Claude" << "Enter your Anthropic API key..."
                                << "claude-sonnet-5" << "https://console.anthropic.com/settings/keys";
        QTest::newRow("openai") << "openai" << "OpenAI ChatGPT" << "Enter your OpenAI API key..."
                                << "gpt-5" << "https://platform.openai.com/api-keys";
        QTest::newRow("gemini") << "gemini" << "Google Gemini" << "Enter your Gemini API key..."
                                << "gemini-3.1-pro-preview" << "https://aistudio.google.com/apikey";
        // An unknown provider id gets the same text, placeholder, default model and key page as
        // "gemini".
        QTest::newRow("xyz") << "xyz" << "Google Gemini" << "Enter your Gemini API key..."
                             << "gemini-3.1-pro-preview" << "https://aistudio.google.com/apikey";
    }

    void providerDefaults()
    {
        QFETCH(QString, provider);
        QFETCH(QString, boxText);
        QFETCH(QString, placeholder);
        QFETCH(QString, defaultModel);
        QFETCH(QString, keyPage);
        FakeSystemProbe probe(16);
        const QString hint = QString::fromUtf8("Model names change often \u2014 click \"Fetch Available Models\" after "
                                               "entering your API key to see the real current list.");

        // An empty saved model opens with the default and the hint.
        Inputs in;
        in.onlineProvider = provider;
        in.onlineModel = "";
        auto tab = makeTab(in);
        QCOMPARE(tab->providerBox()->currentText(), boxText);
        QCOMPARE(tab->apiKeyEdit()->placeholderText(), placeholder);
        QCOMPARE(items(tab->modelBox()), QStringList{defaultModel});
        QCOMPARE(tab->modelBox()->currentText(), defaultModel);
        QCOMPARE(tab->hintLabel()->text(), hint);
        // The link colour #569cd6 belongs to the starting theme 1; themes() expects #0062a3 under
        // theme 2.
        QCOMPARE(tab->keyLinkLabel()->text(),
                 QString("<a href='%1' style='color: #569cd6; text-decoration: none;'>no key? get one here</a>")
                     .arg(keyPage));

        // The key page opens in the system browser.
        LinkCatcher browser;
        // The handler is removed before the comparison, so a failing QCOMPARE cannot leave https
        // links routed to a catcher that no longer exists.
        QDesktopServices::setUrlHandler("https", &browser, "open");
        // Emitting the label's signal directly stands in for a click on the link.
        emit tab->keyLinkLabel()->linkActivated(keyPage);
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(keyPage)});

        // A saved model is the only entry, without a hint.
        in.onlineModel = "my-model";
        auto saved = makeTab(in);
        QCOMPARE(items(saved->modelBox()), QStringList{"my-model"});
        // With a saved model, the hint label is empty and the placeholder still matches the
        // provider.
        QCOMPARE(saved->hintLabel()->text(), QString());
        QCOMPARE(saved->apiKeyEdit()->placeholderText(), placeholder);

        // Another provider replaces even a fetched list with its default.
        saved->modelBox()->clear();
        // These fake fetched entries replace the single saved entry, as a model fetch would.
        saved->modelBox()->addItems({"fetched-a", "fetched-b"});
        // Picks index 2 when the current provider is at index 1, and index 1 otherwise, so the
        // provider really changes; for "xyz" the current index is 0, so index 1 is chosen.
        const int other = saved->providerBox()->currentIndex() == 1 ? 2 : 1;
        saved->providerBox()->setCurrentIndex(other);
        // The fetched entries are gone; only the new provider's default remains, and the hint
        // comes back.
        QCOMPARE(saved->modelBox()->count(), 1);
        QVERIFY(saved->modelBox()->currentText() != "fetched-a");
        QCOMPARE(saved->hintLabel()->text(), hint);
    }

    void engineShowsItsPanel()
    {
        FakeSystemProbe probe(16);
        Inputs in;
        in.aiMode = 1;
        auto tab = makeTab(in);
        // isHidden is used because the tab is never shown, and isVisible would be false for every
        // widget of an unshown tab.
        QVERIFY(!tab->onlinePanel()->isHidden());
        QVERIFY(tab->localPanel()->isHidden());
        tab->aiModeBox()->setCurrentIndex(0);
        QVERIFY(tab->onlinePanel()->isHidden());
        QVERIFY(!tab->localPanel()->isHidden());
    }

    void betaQuestion()
    {
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        PromptAnswerer answers;
        // A No answer must leave the box unticked and the tab clean.
        answers.button(QMessageBox::No);
        tab->betaBox()->click();
        QCOMPARE(answers.requests.size(), 1);
        const PromptRequest& asked = answers.requests.first();
        QCOMPARE(asked.kind, PromptRequest::Warning);
        QCOMPARE(asked.title, QString("Join Beta Channel"));
        QVERIFY(asked.text.startsWith("<b>WARNING:</b> You are about to enter the Beta Channel.\n\n"));
        QVERIFY(asked.text.endsWith("\n\nAre you sure you want to switch to the Beta Channel?"));
        // Only Yes and No are offered in the beta question.
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(!tab->betaBox()->isChecked());
        QVERIFY(!tab->hasUnsavedChanges());

        // The answerer is reconfigured before the second click, so this time the tick sticks.
        answers.button(QMessageBox::Yes);
        tab->betaBox()->click();
        QVERIFY(tab->betaBox()->isChecked());
        QVERIFY(tab->hasUnsavedChanges());

        // Unticking asks nothing.
        tab->betaBox()->click();
        // The count stays at two: unticking asks nothing.
        QCOMPARE(answers.requests.size(), 2);
        QVERIFY(!tab->betaBox()->isChecked());
        // The test requires the answerer's unexpected count to stay at zero.
        QCOMPARE(answers.unexpected, 0);
    }

    void saveHiddenOnSyncOnly()
    {
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        // The first page is not Sync, so the save button starts out shown.
        QVERIFY(!tab->saveButton()->isHidden());
        // The order visits Sync twice and returns to other pages, so both hiding and re-showing
        // are checked.
        for (int i : {2, 3, 1, 2, 0}) {
            tab->pages()->setCurrentIndex(i);
            QCOMPARE(tab->saveButton()->isHidden(), tab->pages()->tabText(i) == "Sync");
        }
        // showSyncTab must switch to the Sync page and hide the save button, just as selecting
        // that page does.
        tab->showSyncTab();
        QCOMPARE(tab->pages()->tabText(tab->pages()->currentIndex()), QString("Sync"));
        QVERIFY(tab->saveButton()->isHidden());
    }

    void saveReportsInOrder()
    {
        FakeSystemProbe probe(16);
        const QString models = TestEnv::sandbox() + "/models-order";
        QVERIFY(TestEnv::writeFile(models + "/x-8B.gguf", "x"));
        auto tab = makeTab({});
        tab->setModelFolders({models});
        tab->refreshLocalModels();

        PromptAnswerer answers;
        answers.button(QMessageBox::Yes);
        tab->fontBox()->setCurrentText("DejaVu Serif");
        tab->fontSizeBox()->setValue(22);
        tab->aiFontSizeBox()->setValue(16);
        tab->lengthGroup()->button(512)->click();
        // setChecked is used here rather than click, so programmatic ticks must be tracked as
        // well.
        tab->lowRamBox()->setChecked(true);
        tab->aiModeBox()->setCurrentIndex(1);
        // The surrounding blanks of the key are kept on save, unlike the model's.
        tab->apiKeyEdit()->setText(" sk-typed ");
        // The provider is set before the model, because changing the provider replaces the model
        // text.
        tab->providerBox()->setCurrentIndex(2);
        // The trailing blank is trimmed, so the save reports "gpt-4o".
        tab->modelBox()->setCurrentText("gpt-4o ");
        tab->updateStartupBox()->setChecked(false);
        tab->betaBox()->click();
        tab->themeBox()->setCurrentIndex(2);
        QCOMPARE(tab->localModelBox()->currentData().toString(), QString("x-8B.gguf"));

        QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
        // Clicking the button has to reach the same save path that saveAndReport calls directly.
        tab->saveButton()->click();
        QCOMPARE(saved.size(), 1);
        // The argument order matches the constructor's order of inputs.
        const QList<QVariant> expected{QString("DejaVu Serif"), 22, 16, 512, true, 1, QString(" sk-typed "),
                                       QString("openai"), QString("gpt-4o"), QString("x-8B.gguf"),
                                       false, true, 2};
        QCOMPARE(saved.first(), expected);
        QVERIFY(!tab->hasUnsavedChanges());
    }

    void checkForUpdatesNowSavesNothing()
    {
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        tab->fontSizeBox()->setValue(30);
        QSignalSpy check(tab.get(), &SettingsTab::checkUpdateRequested);
        QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
        tab->checkUpdatesButton()->click();
        QCOMPARE(check.size(), 1);
        QCOMPARE(saved.size(), 0);
        // The pending font size edit is neither saved nor discarded by the update check.
        QVERIFY(tab->hasUnsavedChanges());
    }

    void leavingAsksOnceWithUnsavedChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<int>("saves");
        // Only Save emits settingsSaved; only Cancel keeps the tab from leaving.
        QTest::newRow("save") << int(QMessageBox::Save) << true << 1;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << 0;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << 0;
    }

    void leavingAsksOnceWithUnsavedChanges()
    {
        QFETCH(int, answer);
        FakeSystemProbe probe(16);
        auto tab = makeTab({});
        PromptAnswerer answers;
        // With nothing changed, confirmLeave returns true without asking.
        QVERIFY(tab->confirmLeave(TabPage::Leave::Close, 3)); // nothing changed: no question
        QCOMPARE(answers.requests.size(), 0);

        tab->fontSizeBox()->setValue(40);
        // The answer is set only after the first call, so an unexpected prompt there would get no
        // preset button.
        answers.button(QMessageBox::StandardButton(answer));
        QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
        QTEST(tab->confirmLeave(TabPage::Leave::Quit, 3), "leaves");
        QTEST(int(saved.size()), "saves");
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.first().title, QString("Unsaved Settings"));
        // A Quit leave produces a question that mentions quitting.
        QCOMPARE(answers.requests.first().text, QString("You have unsaved changes in Settings. Save before quitting?"));
        // Discarding keeps what the user entered.
        QCOMPARE(tab->fontSizeBox()->value(), 40);
    }

    void themes()
    {
        // The probe is built from 4 here instead of 16; the dark-theme loop below relies on the
        // warning label then reading "Critical".
        FakeSystemProbe probe(4);
        auto tab = makeTab({});
        // Index 2 is the light theme: its colours are checked first, followed by dark.
        tab->applyTheme(2);
        QWidget* content = tab->findChild<QWidget*>("SettingsContent");
        QVERIFY(content->styleSheet().contains("#f3f3f3"));
        QVERIFY(tab->versionLabel()->styleSheet().contains("#0062a3"));
        // The groups and check boxes built with the tab follow the theme too.
        QVERIFY(tab->lowRamBox()->styleSheet().contains("color: #333333"));
        // findChild returns the first group box found, which must also carry the theme's colour.
        QVERIFY(tab->findChild<QGroupBox*>()->styleSheet().contains("color: #666666"));
        // Switching back to dark must replace the light colour on the widgets built with the tab.
        tab->applyTheme(1);
        QVERIFY(tab->lowRamBox()->styleSheet().contains("color: #cccccc"));
        tab->applyTheme(2);
        QVERIFY(tab->apiKeyEdit()->styleSheet().contains("color: #333"));
        QVERIFY(tab->warningLabel()->styleSheet().contains("#c62828"));
        QVERIFY(tab->pages()->styleSheet().contains("#e6e6e6"));
        QVERIFY(tab->keyLinkLabel()->text().contains("color: #0062a3;"));
        // The theme index is passed on unchanged to the sync widget.
        QCOMPARE(tab->syncSettings()->theme(), 2);

        // Indexes 0 and 5 render the same as 1, so only 2 selects the light colours.
        for (int dark : {1, 0, 5}) {
            tab->applyTheme(dark);
            QVERIFY(content->styleSheet().contains("#1e1e1e"));
            QVERIFY(tab->versionLabel()->styleSheet().contains("#00ff00"));
            QVERIFY(tab->apiKeyEdit()->styleSheet().contains("#00ff00"));
            // The theme's warning colour also over a critical warning.
            QVERIFY(tab->warningLabel()->text().contains("Critical"));
            QVERIFY(tab->warningLabel()->styleSheet().contains("#ff9800"));
            QVERIFY(tab->keyLinkLabel()->text().contains("color: #569cd6;"));
            QCOMPARE(tab->syncSettings()->theme(), dark);
        }
    }
};

QTEST_MAIN(TestSettingsTab)
#include "tst_settingstab.moc"
