// What the AI panel shows and how it reacts to the user: state display, chat
// resets, copies, the context label, keys, links and their previews.
#include "fakeaiprovider.h"
#include "fakesystemprobe.h"
#include "fixtures.h"
#include "sheetlook.h"
#include "testenv.h"

#include "ai/aifolders.h"
#include "ai/aihelper.h"
#include "ai/assistantinstructions.h"
#include "ai/chatbrowser.h"
#include "ai/chathtml.h"
#include "core/palette.h"
#include "ai/elidinglabel.h"
#include "ai/provideraddresses.h"
#include "ai/replyparser.h"
#include "core/apppaths.h"
#include "core/pictureplaceholder.h"
#include "scripture/biblemanager.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QNetworkProxy>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Role name of the one entry a reset history may hold.
const QString kSystem = QStringLiteral("system");

// True only when the history holds exactly one entry, the system role with the current system
// prompt; tests use it to show that a reset dropped every earlier turn.
bool onlySystemMessage(const AiHelper& panel)
{
    const QJsonArray h = panel.history();
    return h.size() == 1 && h.at(0).toObject()
                                == QJsonObject{{"role", kSystem},
                                               {"content", AssistantInstructions::systemPrompt()}};
}

// The centre of the first anchor in the chat whose text is the given one.
QPoint anchorPosition(ChatBrowser* view, const QString& text)
{
    QTextDocument* doc = view->document();
    // Walks every fragment of every block and takes the first one that is a link and whose text
    // matches exactly.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && f.text() == text) {
                QTextCursor c(doc);
                // The cursor is placed in the middle of the link so that its rectangle falls
                // inside the anchor, not on an edge it shares with neighbouring text.
                c.setPosition(f.position() + f.length() / 2);
                // Scrolling before and after moving the cursor keeps the rectangle in current
                // viewport coordinates, which is what mouse events sent to the viewport use.
                view->ensureCursorVisible();
                view->setTextCursor(c);
                view->ensureCursorVisible();
                return view->cursorRect(c).center();
            }
        }
    }
    // (-1, -1) means no such link; callers check x >= 0.
    return QPoint(-1, -1);
}

QPoint plainTextPosition(ChatBrowser* view, const QString& text)
{
    // Finds the first occurrence only; a null cursor means the text is absent and gives the same
    // (-1, -1) sentinel.
    QTextCursor c = view->document()->find(text);
    if (c.isNull())
        return QPoint(-1, -1);
    // One character past the match start, e.g. between "t" and "o" of "today", so the point lies
    // inside the word and not on the boundary with whatever precedes it.
    c.setPosition(c.selectionStart() + 1);
    view->setTextCursor(c);
    view->ensureCursorVisible();
    return view->cursorRect(c).center();
}

} // namespace

class TestAiPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAiProvider> fake;
    std::unique_ptr<FakeSystemProbe> probe;
    // Recreated in init and destroyed in cleanup, so no state carries from one test to the next.
    std::unique_ptr<AiHelper> panel;
    // Name of the first translation found after initTestCase scans the fixture; hoverPreview sets
    // it as current.
    QString translation;

    QString chatText() const { return panel->chatView()->toPlainText(); }

    bool askAndWait(const QString& question)
    {
        // Counts reply headers already present, since earlier replies in the same chat also
        // contain "AI Helper [".
        const int before = int(chatText().count("AI Helper ["));
        panel->inputEdit()->setPlainText(question);
        panel->sendMessage();
        // Succeeds once one more reply header appears, and returns false if none comes within 5
        // seconds.
        return QTest::qWaitFor([&] { return chatText().count("AI Helper [") > before; }, 5000);
    }

    void goOnline()
    {
        panel->setOnlineProvider("gemini");
        // "k" is the key the fake provider was built with in init.
        panel->setApiKey("k");
        // Mode 1 is the online mode, as the stateAndMode rows show.
        panel->setAiMode(1);
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // The fake provider listens on a local address, so requests are kept off any system proxy
        // that would otherwise route them away from it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // The single fixture book's third chapter holds three verses, so its third verse, "Jesus
        // answered", is the text hoverPreview expects to find in the John 3:3 preview.
        QMap<int, QList<QStringList>> books;
        books[43] = {{"In the beginning was the Word"},
                     {"And the third day"},
                     {"There was a man", "The same came", "Jesus answered"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        // Only the file written above is expected to be found; the first translation name is kept
        // for the preview test.
        BibleManager::instance()->scanTranslations("bibles");
        QVERIFY(!BibleManager::instance()->getTranslationNames().isEmpty());
        translation = BibleManager::instance()->getTranslationNames().first();
    }

    // Runs before every test, so each one gets a fresh fake server, probe and panel, with settings
    // and folders already in place before the panel is built.
    void init()
    {
        fake = std::make_unique<FakeAiProvider>("k");
        QVERIFY(fake->listen());
        // The fake server's address is stored under the Gemini provider's settings key, so the
        // panel's online requests reach the fake rather than a real service.
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
            .setValue(ProviderAddresses::settingsKey(ProviderAddresses::Gemini), fake->baseUrl().toString());
        probe = std::make_unique<FakeSystemProbe>(32);
        const QString meminfo = TestEnv::sandbox() + "/meminfo";
        // Worked numbers for the RAM label: 33554432 kB / 1024 / 1024 is 32 GB total and 25165824
        // kB is 24 GB available, so 32 − 24 gives the "RAM: 8.0/32.0 GB" that construction
        // expects.
        QVERIFY(TestEnv::writeFile(meminfo, "MemTotal: 33554432 kB\nMemAvailable: 25165824 kB\n"));
        probe->setMemInfoPath(meminfo);
        AiFolders folders;
        folders.applicationDir = TestEnv::sandbox() + "/app";
        folders.localDataDir = TestEnv::sandbox() + "/local";
        // The panel's application and local data folders point into the sandbox; cleanup puts the
        // standard ones back so no test sees another's files.
        AiFolders::setCurrent(folders);
        panel = std::make_unique<AiHelper>();
        panel->resize(420, 600);
    }

    // The panel is released first, before the fake server and probe it was set up against, and the
    // folder override is undone last.
    void cleanup()
    {
        panel.reset();
        fake.reset();
        probe.reset();
        AiFolders::resetToStandard();
    }

    void construction()
    {
        // A freshly built panel is local, stopped and offline, with Send disabled until a server
        // runs.
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Stopped"));
        QCOMPARE(panel->statusButton()->width(), 120);
        QCOMPARE(panel->statusLabel()->text(), QStringLiteral("AI Helper Offline"));
        // The memory figures are read at once.
        QCOMPARE(panel->ramLabel()->text(), QStringLiteral("RAM: 8.0/32.0 GB"));
        QCOMPARE(panel->contextLabel()->text(), QStringLiteral("No active tab context"));
        QCOMPARE(panel->contextLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(panel->chatView()->placeholderText(), QStringLiteral("AI Chat History will appear here..."));
        QCOMPARE(panel->inputEdit()->placeholderText(), QStringLiteral("Ask a question or paste text here..."));
        QVERIFY(!panel->inputEdit()->acceptRichText());
        QCOMPARE(panel->sendButton()->size(), QSize(80, 60));
        QVERIFY(!panel->sendButton()->isEnabled());
        QCOMPARE(panel->copyButton()->text(), QStringLiteral("Copy to Clipboard"));
        QCOMPARE(panel->copyToSermonButton()->text(), QStringLiteral("Copy to Sermon"));
        QCOMPARE(panel->clearButton()->text(), QStringLiteral("Clear Chat"));
        QVERIFY(!panel->lowRamMode());
        panel->setLowRamMode(true);
        QVERIFY(panel->lowRamMode());
        // Construction already performs a reset: the history holds only the system prompt and the
        // chat opens with the stopped greeting.
        QVERIFY(onlySystemMessage(*panel));
        QVERIFY(chatText().startsWith("Conversation reset. Biblical Study Assistant initialized."));
        // Defaults of what the window pushes later.
        QCOMPARE(panel->onlineProvider(), QStringLiteral("gemini"));
        QCOMPARE(panel->onlineModel(), QStringLiteral("gemini-3.1-pro-preview"));
        QCOMPARE(panel->aiMaxTokens(), 1024);
        QCOMPARE(panel->currentTranslation(), QStringLiteral("ESV"));
        QCOMPARE(panel->localServerPort(), 8085);
        // It fits the sidebar's default width beside the rail.
        QVERIFY(panel->minimumSizeHint().width() <= 200);
    }

    // Each of the three server states is paired with modes 0, 1 and 7, giving nine rows. Online
    // rows expect the same button, colour and label whatever the state, and mode 7 rows expect
    // exactly what mode 0 gives, so only mode 1 counts as online.
    void stateAndMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("send");

        const struct { int state; const char* button; const char* colour; const char* label; bool send; } local[] = {
            {AiHelper::Stopped, "Stopped", "#c62828", "AI Helper Offline", false},
            {AiHelper::Starting, "Starting...", "#ffeb3b", "Initializing AI Model...", false},
            {AiHelper::Running, "Running", "#4caf50", "AI Helper Ready", true},
        };
        for (const auto& row : local) {
            QTest::addRow("local %s", row.button) << 0 << row.state << row.button << row.colour
                                                  << row.label << row.send;
            QTest::addRow("online %s", row.button) << 1 << row.state << "Online Active" << "#2e7d32"
                                                   << "Using Cloud AI Engine" << true;
            QTest::addRow("mode 7 is local, %s", row.button) << 7 << row.state << row.button
                                                              << row.colour << row.label << row.send;
        }
    }

    void stateAndMode()
    {
        QFETCH(int, mode);
        QFETCH(int, state);
        QFETCH(QString, button);
        QFETCH(QString, colour);
        QFETCH(QString, label);
        QFETCH(bool, send);

        panel->setAiMode(mode);
        panel->updateState(AiHelper::State(state));
        QCOMPARE(panel->state(), AiHelper::State(state));
        QCOMPARE(panel->statusButton()->text(), button);
        // Only the yellow local Starting button uses black text; every other row expects white.
        const QString text = state == AiHelper::Starting && mode != 1 ? "#000000" : "#ffffff";
        QVERIFY(hasLookAndFocus(panel->statusButton()->styleSheet(),
                                "QPushButton { background-color: " + colour + "; color: " + text
                                    + "; border-radius: 4px; font-weight: bold; }"));
        QCOMPARE(panel->statusLabel()->text(), label);
        QCOMPARE(panel->sendButton()->isEnabled(), send);
        QVERIFY(panel->statusButton()->isEnabled());

        // A click always toggles the local server, online too: a starting or
        // running one stops; a stopped one starts, which fails here for want
        // of a server program.
        panel->statusButton()->click();
        // Clicking a stopped server tries to start it, which fails asynchronously, so the error
        // text is waited for. Starting and running servers stop at once.
        if (state == AiHelper::Stopped)
            QTRY_VERIFY(panel->chatView()->toPlainText().contains("Error starting AI Server."));
        // Every row ends stopped. The online button keeps showing "Online Active" because in mode
        // 1 it reflects the mode, not the local server.
        QCOMPARE(panel->state(), AiHelper::Stopped);
        if (mode == 1)
            QCOMPARE(panel->statusButton()->text(), QString("Online Active"));
        else
            QCOMPARE(panel->statusButton()->text(), QString("Stopped"));
    }

    // The greeting depends on both mode and state: online, or local and running, greets as ready
    // and lists the examples, while stopped and starting greet without them.
    void resets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<bool>("examples");
        QTest::newRow("online") << 1 << int(AiHelper::Stopped) << "Cloud AI is active and ready." << true;
        QTest::newRow("running") << 0 << int(AiHelper::Running) << "AI Server is online and ready." << true;
        QTest::newRow("stopped") << 0 << int(AiHelper::Stopped)
                                 << "Conversation reset. Biblical Study Assistant initialized.\n\nNote: "
                                    "The AI server is currently stopped. Please press the Stopped "
                                    "button at the top to start the assistant."
                                 << false;
        QTest::newRow("starting") << 0 << int(AiHelper::Starting)
                                  << "Conversation reset. Biblical Study Assistant initialized." << false;
    }

    void resets()
    {
        QFETCH(int, mode);
        QFETCH(int, state);
        QFETCH(QString, greeting);
        QFETCH(bool, examples);

        const QString exampleText = "Try these examples:\n\u2022 Compare John 3:16 in ESV and KJV\n"
                                    "\u2022 Word study on 'agape' in John 3:16\n"
                                    "\u2022 Fill in the sermon prep sheet for Ezekiel 36:22-24\n"
                                    "\u2022 Give me some cross references for 2 Timothy 3:16";
        // The setAiMode call below is round 0's reset, so the state must already be set for its
        // greeting to match the row.
        panel->updateState(AiHelper::State(state));
        panel->setAiMode(mode);
        // Every way of starting over: the mode set again (a settings save),
        // Clear Chat, and a reset after a conversation.
        for (int round = 0; round < 3; ++round) {
            if (round == 1)
                panel->clearButton()->click();
            if (round == 2) {
                // Text typed before a reset must survive it; the final check after the loop
                // confirms that a reset clears the chat and history but not the input.
                panel->inputEdit()->setPlainText("kept?");
                panel->setAiMode(mode);
            }
            QVERIFY(onlySystemMessage(*panel));
            QVERIFY2(chatText().startsWith(greeting), qPrintable(chatText()));
            QCOMPARE(chatText().contains(exampleText), examples);
            // Examples are text, not links.
            QVERIFY(!panel->chatView()->toHtml().contains("href"));
        }
        QCOMPARE(panel->inputEdit()->toPlainText(), QStringLiteral("kept?"));
    }

    // Both copy buttons take the last AI reply if one exists, and otherwise the whole chat text;
    // each copy appends a notice line to the chat.
    void copies()
    {
        QSignalSpy sent(panel.get(), &AiHelper::requestAppendToSermon);
        goOnline();

        // Before any reply: the whole chat, greeting and examples included.
        const QString chat = chatText();
        panel->copyToSermonButton()->click();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), chat);
        QVERIFY(chatText().endsWith("\nLast AI response sent to Sermon Builder."));

        // Taken after the sermon notice was appended, so the clipboard is expected to include that
        // notice line too.
        const QString before = chatText();
        panel->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), before);
        QVERIFY(chatText().endsWith("\nLast AI response copied to clipboard."));

        // After a reply: the raw reply, tags and all, as plain text.
        const QString raw = "Grace **abounds** in Romans 5:20.\n<Manuscript> </Manuscript>";
        fake->queueText(raw);
        QVERIFY(askAndWait("Grace?"));
        panel->copyToSermonButton()->click();
        QCOMPARE(sent.last().at(0).toString(), raw);
        panel->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), raw);

        // An empty chat: nothing is sent and no notice is added.
        panel->clearButton()->click();
        panel->chatView()->clear();
        const int count = int(sent.size());
        panel->copyToSermonButton()->click();
        panel->copyButton()->click();
        QCOMPARE(sent.size(), count);
        QCOMPARE(chatText(), QString());
    }

    // Expected labels show that the context is trimmed, its line breaks become single spaces, and
    // it is cut to its first 40 characters. For example, "In the beginning " (17) + "was the Word,
    // " (14) + "and the W" (9) makes 40, then "..." is added; short text such as "John 3:16" still
    // gets "...".
    void contextLabel_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("style");
        const QString active = "color: #569cd6; font-size: 10px; font-weight: bold;";
        QTest::newRow("empty") << "" << "No active tab context"
                               << "color: #888888; font-size: 10px; font-style: italic;";
        QTest::newRow("white space") << " \n\t " << "No active tab context"
                                     << "color: #888888; font-size: 10px; font-style: italic;";
        QTest::newRow("ten characters") << "  John 3:16 " << "Context: John 3:16..." << active;
        QTest::newRow("first forty, breaks as blanks")
            << "In the beginning\nwas the Word,\nand the Word was with God." << "Context: In the beginning was the Word, and the W..." << active;
        // "%1" and the tags stay literal, so the text is not passed through argument substitution
        // or HTML rendering.
        QTest::newRow("markup stays text") << "<b>%1</b>" << "Context: <b>%1</b>..." << active;
    }

    void contextLabel()
    {
        QFETCH(QString, context);
        QFETCH(QString, label);
        QFETCH(QString, style);
        panel->setContextText(context);
        QCOMPARE(panel->contextLabel()->text(), label);
        QCOMPARE(panel->contextLabel()->styleSheet(), style);
        // The stored context is the trimmed input, not the label text; the active book and chapter
        // are kept separately from it.
        QCOMPARE(panel->contextText(), context.trimmed());
        panel->setActiveCoordinate("John", 3);
        QCOMPARE(panel->activeBook(), QStringLiteral("John"));
        QCOMPARE(panel->activeChapter(), 3);
    }

    // Shift+Return must insert a line break without sending, while plain keypad Enter sends and
    // clears the input.
    void enterAndShiftEnter()
    {
        goOnline();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTextEdit* input = panel->inputEdit();
        input->setFocus();
        QTest::keyClicks(input, "Line one");
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(input, "Line two");
        QCOMPARE(input->toPlainText(), QStringLiteral("Line one\nLine two"));
        QCOMPARE(fake->requestCount(), 0);

        QTest::keyClick(input, Qt::Key_Enter);   // the keypad's Enter sends too
        QCOMPARE(input->toPlainText(), QString());
        // The input empties at once, but the request reaches the fake server asynchronously, hence
        // the wait.
        QTRY_COMPARE(fake->requestCount(), 1);
        QVERIFY(chatText().contains("You:\nLine one\nLine two"));
    }

    // The clipboard offers both HTML and plain text; since the input refuses rich text, only
    // "bold" arrives, without its weight and without the image.
    void inputTakesPlainTextOnly()
    {
        auto* mime = new QMimeData;
        mime->setHtml("<b>bold</b><img src=\"file:///etc/hostname\">");
        mime->setText("bold");
        QApplication::clipboard()->setMimeData(mime);
        panel->inputEdit()->paste();
        QCOMPARE(panel->inputEdit()->toPlainText(), QStringLiteral("bold"));
        QTextCursor c(panel->inputEdit()->document());
        // Position 2 lies inside "bold", where a pasted bold format would show.
        c.setPosition(2);
        QVERIFY(c.charFormat().fontWeight() != QFont::Bold);
    }

    // Only inline and bundled resources may be loaded: any refused address gets a placeholder
    // picture or an empty style sheet instead of its content.
    void chatViewLoadsOnlyInlineResources()
    {
        ChatBrowser* view = panel->chatView();
        // Refused addresses get the placeholder, never their content.
        for (const char* refused : {"file:///etc/hostname", "https://example.org/a.png", "relative.png"}) {
            QVERIFY(!ChatBrowser::isAllowedResource(QUrl(refused)));
            const QVariant r = view->loadResource(QTextDocument::ImageResource, QUrl(refused));
            QCOMPARE(qvariant_cast<QImage>(r).size(),
                     QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight));
            QCOMPARE(view->loadResource(QTextDocument::StyleSheetResource, QUrl(refused)).toByteArray(),
                     QByteArray());
        }
        // An allowed picture comes back decoded, at its size, once measured.
        const QVariant icon = view->loadResource(QTextDocument::ImageResource, QUrl("qrc:/bible.png"));
        // Guards against a trivially small resource, so the size comparison below really shows
        // that the picture was decoded.
        QVERIFY(QImage(":/bible.png").width() > 1);
        QCOMPARE(icon.value<QPixmap>().size(), QImage(":/bible.png").size());
        QVERIFY(ChatBrowser::isAllowedResource(QUrl("data:image/png;base64,AAAA")));

        // Even markup that reached the view directly loads nothing from disk.
        const QString png = TestEnv::sandbox() + "/tmp/red.png";
        QImage red(8, 8, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(png));
        const QUrl url = QUrl::fromLocalFile(png);
        for (const QString& src : {url.toString(), png}) {
            view->clear();
            view->insertHtml("<p>x<img src=\"" + src + "\"></p>");
            view->show();
            // Grabbing forces layout and painting, which is when the document asks the view for
            // its images.
            view->grab();
            const QVariant loaded = view->document()->resource(QTextDocument::ImageResource, QUrl(src));
            QVERIFY2(qvariant_cast<QImage>(loaded).size() != QSize(8, 8), qPrintable(src));
            // The view records the address it was asked for, proving the refusal happened on a
            // real request rather than because no request was made.
            QVERIFY(view->requestedResources().contains(QUrl(src)));
        }
    }

    // Themes 1 and 2 are dark and light. A font size set on the panel is added to the chat and
    // input style sheets and must survive any later theme change.
    void fontSizeAndTheme()
    {
        panel->applyTheme(2);
        QVERIFY(hasLookAndFocus(
            panel->chatView()->styleSheet(),
            QStringLiteral("QTextBrowser { background-color: #ffffff; color: #333333; border: 1px "
                           "solid #cccccc; padding: 15px; }")));
        QCOMPARE(panel->statusLabel()->styleSheet(), QStringLiteral("color: #333333;"));
        QVERIFY(hasLookAndFocus(
            panel->clearButton()->styleSheet(),
            QStringLiteral("QPushButton { background-color: #d1d1d1; color: #333333; border: 1px "
                           "solid #cccccc; padding: 5px; font-size: 11px; } QPushButton:hover { "
                           "background-color: #c1c1c1; }")));
        // A size keeps the theme in effect, and a theme keeps the size.
        panel->setFontSize(17);
        QCOMPARE(panel->fontSize(), 17);
        QVERIFY(hasLookAndFocus(
            panel->chatView()->styleSheet(),
            QStringLiteral("QTextBrowser { background-color: #ffffff; color: #333333; border: 1px "
                           "solid #cccccc; padding: 15px; font-size: 17px; }")));
        QVERIFY(hasLookAndFocus(
            panel->inputEdit()->styleSheet(),
            QStringLiteral(
                "QTextEdit { background-color: #ffffff; color: #333333; border: 1px solid "
                "#cccccc; font-size: 17px; }")));
        panel->applyTheme(1);
        QVERIFY(hasLookAndFocus(
            panel->inputEdit()->styleSheet(),
            QStringLiteral(
                "QTextEdit { background-color: #3c3c3c; color: #ffffff; border: 1px solid "
                "#555555; font-size: 17px; }")));
        QVERIFY(hasLookAndFocus(
            panel->copyButton()->styleSheet(),
            QStringLiteral(
                "QPushButton { background-color: #333333; color: #cccccc; border: 1px solid "
                "#444444; padding: 5px; font-size: 11px; } QPushButton:hover { "
                "background-color: #444444; }")));
        QVERIFY(hasLookAndFocus(
            panel->sendButton()->styleSheet(),
            QStringLiteral("QPushButton { background-color: #007acc; color: #ffffff; border: none; "
                           "padding: 10px; font-weight: bold; } QPushButton:hover { "
                           "background-color: #0062a3; } QPushButton:disabled { "
                           "background-color: #3a3a3a; color: #777777; }")));
    }

    // Texts already shown take the new theme's colours, and new ones are
    // written in it.
    void shownTextsFollowTheme()
    {
        // An error line is added under the dark theme; the lambda below gathers every explicit
        // text colour in the chat document.
        panel->applyTheme(1);
        panel->chatView()->append(ChatHtml::errorLine("Connection refused", QByteArray()));
        const auto colours = [this] {
            QSet<QString> out;
            for (QTextBlock b = panel->chatView()->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
                        out << it.fragment().charFormat().foreground().color().name();
            return out;
        };
        QVERIFY(colours().contains(Palette::color(ColorRole::AiChatError, 1)));
        // Switching themes recolours lines already in the chat: the light error colour appears and
        // the dark one is gone, and switching back restores it.
        panel->applyTheme(2);
        QVERIFY(colours().contains(Palette::color(ColorRole::AiChatError, 2)));
        QVERIFY(!colours().contains(Palette::color(ColorRole::AiChatError, 1)));
        // New chat lines take their colour from the current theme.
        QCOMPARE(ChatHtml::colour(ColorRole::AiChatError), Palette::color(ColorRole::AiChatError, 2));
        panel->applyTheme(1);
        QVERIFY(colours().contains(Palette::color(ColorRole::AiChatError, 1)));
    }

    void sendLooksDisabled_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("dark") << 1 << "#3a3a3a" << "#777777";
        QTest::newRow("light") << 2 << "#c8c8c8" << "#808080";
    }

    // The disabled colours are checked both in the style sheet and in the drawn pixels, since a
    // style sheet rule could be present without taking effect.
    void sendLooksDisabled()
    {
        QFETCH(int, theme);
        QFETCH(QString, background);
        QFETCH(QString, text);
        panel->applyTheme(theme);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QPushButton* send = panel->sendButton();
        QVERIFY(send->styleSheet().contains(
            "QPushButton:disabled { background-color: " + background + "; color: " + text + "; }"));

        // What is drawn: the stopped server's Send is grey, the running one's blue.
        const auto centre = [send] {
            const QImage image = send->grab().toImage();
            // Sampled 4 pixels from the left at mid height, inside the button's background but
            // clear of its centred text.
            return image.pixelColor(4, image.height() / 2);
        };
        QVERIFY(!send->isEnabled());
        QCOMPARE(centre().name(), background);
        panel->updateState(AiHelper::Running);
        QVERIFY(send->isEnabled());
        QCOMPARE(centre().name(), QString("#007acc"));
    }

    // The panel is put at its minimum width, as in the sidebar, and every button and label must
    // still show its text whole or marked as cut.
    void textsStayReadableWhenNarrow()
    {
        goOnline();
        panel->setContextText("Book/Document: A long study of the letter to the Romans\n\nText");
        // In a page of its own, as in the sidebar, as narrow as it allows.
        QWidget host;
        auto* hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->addWidget(panel.get());
        // Before the stack-allocated host is destroyed, the panel is taken back out of it;
        // otherwise Qt's parent would delete the widget that the unique_ptr still owns.
        const auto giveBack = qScopeGuard([this] { panel->setParent(nullptr); });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.resize(host.minimumSizeHint().width(), 600);
        // The short wait lets the layout settle after the resize before geometries are read.
        QTest::qWait(50);
        QCOMPARE(panel->width(), panel->minimumSizeHint().width());
        // The sidebar's page beside the rail at its default width.
        QVERIFY(panel->width() <= 204);

        // Every button shows its whole text: the bottom ones stack when
        // they cannot stand side by side.
        QVERIFY(panel->copyToSermonButton()->y() > panel->copyButton()->y());
        QVERIFY(panel->clearButton()->y() > panel->copyToSermonButton()->y());
        // ... right under one another, the chat keeping the height.
        QVERIFY(panel->clearButton()->y() - panel->copyToSermonButton()->geometry().bottom() < 20);
        for (QPushButton* button : {panel->copyButton(), panel->copyToSermonButton(),
                                    panel->clearButton(), panel->statusButton()}) {
            // The status button is exempt from its size hint but, like the rest, must still fit
            // its whole text.
            QVERIFY2(button->width() >= button->sizeHint().width()
                         || button == panel->statusButton(),
                     qPrintable(button->text()));
            const int needed = button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(button->contentsRect().width() >= needed, qPrintable(button->text()));
        }

        // Labels keep their whole text, draw it cut with "…" when it does
        // not fit, and offer it whole (as plain text) in their tool tips.
        panel->setContextText("<b>Markup</b> in a long context that surely does not fit the narrow panel");
        // The status, RAM and context labels are all eliding labels. A cut label ends in "…" and
        // offers its whole text, HTML-escaped, as a tool tip; an uncut label shows its text as is
        // and has no tool tip.
        for (QLabel* label : {panel->statusLabel(), panel->ramLabel(), panel->contextLabel()}) {
            auto* eliding = qobject_cast<ElidingLabel*>(label);
            QVERIFY(eliding);
            label->repaint();
            const QString shown = eliding->shownText();
            QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(),
                     qPrintable(shown));
            if (eliding->isElided()) {
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
                QVERIFY(label->toolTip().contains(label->text().toHtmlEscaped()));
            } else {
                QCOMPARE(shown, label->text());
                QVERIFY(label->toolTip().isEmpty());
            }
        }
        auto* context = qobject_cast<ElidingLabel*>(panel->contextLabel());
        QVERIFY(context->isElided());
        // The label's text keeps the full 40-character context; only the drawn text is cut.
        QCOMPARE(context->text(), QString("Context: <b>Markup</b> in a long context that sur..."));
        QVERIFY(context->toolTip().contains("&lt;b&gt;Markup&lt;/b&gt;"));

        // Wide enough, nothing is cut and no tool tip is offered; the
        // bottom buttons stand in one row again.
        host.resize(1200, 600);
        QTest::qWait(50);
        QCOMPARE(panel->copyToSermonButton()->y(), panel->copyButton()->y());
        QCOMPARE(panel->clearButton()->y(), panel->copyButton()->y());
        QVERIFY(panel->clearButton()->x() > panel->copyToSermonButton()->x());
        panel->contextLabel()->repaint();
        QVERIFY(!context->isElided());
        QVERIFY(context->toolTip().isEmpty());
    }

    // References in a reply become links: anchorAt plus referenceFromLink maps a link back to its
    // reference, and a left click emits bibleReferenceClicked with exactly that reference.
    void linkClicks()
    {
        goOnline();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        fake->queueText("Read John 3:16 and 1 John 4:8-10 today.");
        QVERIFY(askAndWait("References?"));

        QSignalSpy clicked(panel.get(), &AiHelper::bibleReferenceClicked);
        for (const QString& reference : {QStringLiteral("John 3:16"), QStringLiteral("1 John 4:8-10")}) {
            const QPoint at = anchorPosition(panel->chatView(), reference);
            QVERIFY(at.x() >= 0);
            QCOMPARE(ReplyParser::referenceFromLink(panel->chatView()->anchorAt(at)), reference);
            QTest::mouseClick(panel->chatView()->viewport(), Qt::LeftButton, {}, at);
            // Reads an empty string when nothing was emitted, so a missing signal fails the
            // comparison instead of indexing an empty spy.
            QCOMPARE(clicked.size() > 0 ? clicked.last().at(0).toString() : QString(), reference);
        }
        QCOMPARE(clicked.size(), 2);

        // A click on plain text emits nothing.
        const QPoint text = plainTextPosition(panel->chatView(), "today");
        QTest::mouseClick(panel->chatView()->viewport(), Qt::LeftButton, {}, text);
        QCOMPARE(clicked.size(), 2);

        // An example link puts its text into the input without sending.
        panel->onAnchorClicked(QUrl("example://agape"));
        QCOMPARE(panel->inputEdit()->toPlainText(), QStringLiteral("agape"));
        QCOMPARE(fake->requestCount(), 1);
    }

    // Hovering a known reference shows its verse from the fixture translation in a tool tip,
    // labelled with the reference and translation name.
    void hoverPreview()
    {
        goOnline();
        panel->setCurrentTranslation(translation);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        fake->queueText("See John 3:3 and Hezekiah 3:16 here.");
        QVERIFY(askAndWait("Previews?"));
        QWidget* viewport = panel->chatView()->viewport();

        QTest::mouseMove(viewport, anchorPosition(panel->chatView(), "John 3:3"));
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains("John 3:3 (" + translation + ")"), qPrintable(QToolTip::text()));
        QVERIFY(QToolTip::text().contains("Jesus answered"));
        const QString shown = QToolTip::text();

        // An unknown book shows no new preview; the old one stays.
        QTest::mouseMove(viewport, anchorPosition(panel->chatView(), "Hezekiah 3:16"));
        QTest::qWait(50);
        QCOMPARE(QToolTip::text(), shown);

        // Off the links the preview goes.
        QTest::mouseMove(viewport, plainTextPosition(panel->chatView(), "here"));
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

// QTEST_MAIN creates the QApplication that the widgets, clipboard and tool tips need.
QTEST_MAIN(TestAiPanel)
#include "tst_aipanel.moc"
