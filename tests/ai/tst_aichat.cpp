// Chat requests and replies end to end: the AI panel against the fake
// providers on loopback (in this process, and once as the fake-ai-provider
// program), and once through the main window to the Sermon Builder.
#include "fakeaiprovider.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "ai/assistantinstructions.h"
#include "ai/chatbrowser.h"
#include "ai/provideraddresses.h"
#include "ai/replyparser.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "core/requestgate.h"
#include "core/viewbound.h"
#include "app/mainwindow.h"
#include "scripture/librarysidebar.h"
#include "sermon/sermonbuilder.h"
#include "sermon/slidebuilder.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>

// Registers Answer as a metatype so the data functions can hold it in a QTest column; replies_data
// and busyAnswers_data pass whole queued answers through the table this way.
Q_DECLARE_METATYPE(FakeAiProvider::Answer)

using Slides = QList<std::pair<QString, QList<QString>>>;
using Fields = QMap<QString, QString>;

namespace {

// Every online panel in these tests uses this key, and the fake provider accepts only it.
// keyNeverShown searches the chat, its HTML, the history and the log for this exact text, so any
// appearance of it counts as a leak.
const QString kKey = QStringLiteral("sk-test-SECRET-7f3a9");

// The main window's panel, online with the fake provider.
AiHelper* onlinePanelOf(MainWindow& window)
{
    // Returns null when the window has no panel, and callers check that with QVERIFY. It sets
    // provider, key and mode like goOnline but chooses no model, so the provider's default model
    // applies.
    AiHelper* ai = window.aiHelper();
    if (ai) {
        ai->setOnlineProvider("gemini");
        ai->setApiKey(kKey);
        ai->setAiMode(1);
    }
    return ai;
}

// Must match, character for character, the label the panel puts in front of the viewed text. The
// last user message is then built as this label, the context in double quotes, "\n\n---\nUSER
// QUESTION: " and the question.
const QString kContextLabel = QStringLiteral(
    "CONTEXT INFORMATION (This is what the user is currently viewing in their Bible study app, "
    "but ONLY reference it if their question is directly related to it. If the user asks a "
    "general question, does a word study, or discusses a topic not found in this context, ignore "
    "this context completely and answer their question generally):\n");

// Builds a turn in the same role/content shape the panel sends and keeps in its history.
// QJsonObject equality ignores key order, so it compares equal to turns parsed from a request
// body.
QJsonObject message(const QString& role, const QString& content)
{
    return QJsonObject{{"role", role}, {"content", content}};
}

// Writes the override into the local INI settings file that ProviderAddresses reads. init removes
// that file before each test, so an address set here does not carry over into the next test.
void setProviderUrl(ProviderAddresses::Provider provider, const QString& url)
{
    QSettings settings(AppPaths::localSettingsFile(), QSettings::IniFormat);
    settings.setValue(ProviderAddresses::settingsKey(provider), url);
}

// Points all three providers at the same loopback fake, so any provider a row chooses reaches it.
// The fake tells the request shapes apart only by path and headers.
void pointProvidersAt(const QUrl& base)
{
    for (auto p : {ProviderAddresses::Anthropic, ProviderAddresses::Gemini, ProviderAddresses::OpenAI})
        setProviderUrl(p, base.toString());
}

// The most times `c` follows itself in the text.
qsizetype longestRun(const QString& text, QChar c)
{
    // run is reset to zero on any other character, and longest is updated after every character,
    // so a run that ends the text still counts. For "aqqaqqq" and 'q', the runs are 2 and then 3,
    // and the result is 3.
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar t : text) {
        run = t == c ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return longest;
}

// A body that is not a JSON object gives an empty QJsonObject, so a bad body fails the comparison
// instead of crashing the test.
QJsonObject parsed(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

// Each test gets a fresh fake provider and a fresh panel from init. The helpers tell that an
// answer or an error has arrived by counting "AI Helper [" headers and "Error: " lines in the
// chat's plain text.
class TestAiChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAiProvider> fake;
    // Held by unique_ptr so cleanup can destroy it before the fake server it talks to. The
    // main-window tests reset it at their start and use the window's own panel instead.
    std::unique_ptr<AiHelper> panel;

    QString chatText() const { return panel->chatView()->toPlainText(); }
    // Counts reply headers in the plain text. Answer text that itself contained "AI Helper ["
    // would count as well.
    int replyCount() const { return int(chatText().count(QStringLiteral("AI Helper ["))); }
    int errors() const { return int(chatText().count(QStringLiteral("Error: "))); }

    void ask(const QString& question)
    {
        panel->inputEdit()->setPlainText(question);
        panel->sendMessage();
    }

    // Asks and waits until the reply is in the chat.
    bool askAndWait(const QString& question)
    {
        // Waits for the sum of replies and errors to grow, so an error ends the wait too. It
        // returns false after 5 seconds, and callers that expect an error can still use it.
        const int before = replyCount() + errors();
        ask(question);
        // The lambda captures before by reference and re-reads the chat on every poll, so a slow
        // reply is seen as soon as it lands.
        return QTest::qWaitFor([&] { return replyCount() + errors() > before; }, 5000);
    }

    void goOnline(const QString& provider, const QString& model = QString())
    {
        panel->setOnlineProvider(provider);
        panel->setOnlineModel(model);
        panel->setApiKey(kKey);
        panel->setAiMode(1);
    }

    // Clears the fake's key because local requests carry no key header, and requestShapes checks
    // keyAccepted. updateState(Running) marks the server as up without starting any process. The
    // port set in init sends local requests to the fake.
    void goLocal()
    {
        fake->setKey(QString());
        panel->setAiMode(0);
        panel->updateState(AiHelper::Running);
    }

private slots:
    void initTestCase()
    {
        // NoProxy keeps the loopback requests off any system proxy, so they reach the fake
        // directly.
        TestEnv::prepare();
        Logger::init("test");
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        // The fake starts listening before the settings are written, because the addresses stored
        // below come from its baseUrl.
        fake = std::make_unique<FakeAiProvider>(kKey);
        QVERIFY(fake->listen());
        // Removed before pointProvidersAt so the file starts empty, and before the panel exists,
        // so the panel reads only this test's addresses.
        QFile::remove(AppPaths::localSettingsFile());
        pointProvidersAt(fake->baseUrl());
        panel = std::make_unique<AiHelper>();
        panel->setLocalServerPort(fake->server().port());
        // 1024 is the max_tokens and maxOutputTokens value that every expected body in
        // requestShapes carries.
        panel->setAiMaxTokens(1024);
    }

    void cleanup()
    {
        // The panel goes first, so it is gone before the server it sends to.
        panel.reset();
        fake.reset();
    }

    // ---- request shapes ------------------------------------------------

    void requestShapes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("path");
        // Each entry is split at its first ": " in requestShapes. The part before it is the header
        // name, and the rest must equal the header's value.
        QTest::addColumn<QStringList>("headers");   // "name: value"
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QJsonObject>("body");

        // The expected bodies reuse the panel's own system prompt instead of copying its text. The
        // first answer is "Echo: First?" because the fake echoes the last message when no answer
        // is queued.
        const QString system = AssistantInstructions::systemPrompt();
        const QJsonArray turns{message("user", "First?"), message("assistant", "Echo: First?"),
                               message("user", "Second?")};
        // all is the form with the system prompt as the first message, used by the OpenAI-style
        // and local shapes. The Anthropic and Gemini rows carry the prompt in a field of its own.
        QJsonArray all{message("system", system)};
        for (const QJsonValue& t : turns)
            all.append(t);

        QTest::newRow("anthropic")
            << 1 << "claude" << "" << "/v1/messages"
            << QStringList{"x-api-key: " + kKey, "anthropic-version: 2023-06-01",
                           "content-type: application/json"}
            << QStringList{"authorization", "x-goog-api-key"}
            << QJsonObject{{"model", "claude-sonnet-5"}, {"max_tokens", 1024}, {"temperature", 0.7},
                           {"system", system}, {"messages", turns}};

        // Gemini turns are built from the same turns: "assistant" becomes "model", any other role
        // becomes "user", and each content becomes a single text part.
        QJsonArray contents;
        for (const QJsonValue& t : turns) {
            const QJsonObject m = t.toObject();
            contents.append(QJsonObject{
                {"role", m["role"].toString() == "assistant" ? "model" : "user"},
                {"parts", QJsonArray{QJsonObject{{"text", m["content"]}}}}});
        }
        QTest::newRow("gemini")
            << 1 << "gemini" << "" << "/v1beta/models/gemini-3.1-pro-preview:generateContent"
            << QStringList{"x-goog-api-key: " + kKey, "content-type: application/json"}
            << QStringList{"authorization", "x-api-key"}
            << QJsonObject{{"contents", contents},
                           {"systemInstruction", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", system}}}}}},
                           {"generationConfig", QJsonObject{{"temperature", 0.7}, {"maxOutputTokens", 1024},
                                                            {"thinkingConfig", QJsonObject{{"thinkingBudget", 0}}}}}};
        // A chosen model replaces the default in the path. Empty header and absent lists mean this
        // row checks no headers.
        QTest::newRow("gemini chosen model")
            << 1 << "gemini" << "gemini-2.5-flash" << "/v1beta/models/gemini-2.5-flash:generateContent"
            << QStringList{"x-goog-api-key: " + kKey} << QStringList{}
            << QJsonObject{{"contents", contents},
                           {"systemInstruction", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", system}}}}}},
                           {"generationConfig", QJsonObject{{"temperature", 0.7}, {"maxOutputTokens", 1024},
                                                            {"thinkingConfig", QJsonObject{{"thinkingBudget", 0}}}}}};

        const QJsonObject openai{{"model", "gpt-5"}, {"messages", all}, {"temperature", 0.7},
                                 {"max_tokens", 1024}, {"stream", false}};
        QTest::newRow("openai")
            << 1 << "openai" << "" << "/v1/chat/completions"
            << QStringList{"authorization: Bearer " + kKey, "content-type: application/json"}
            << QStringList{"x-api-key", "x-goog-api-key"} << openai;
        // The provider name is compared case-sensitively. "Claude" is not "claude", so this row
        // expects the OpenAI-shaped request with its default model.
        QTest::newRow("Claude with a capital is openai")
            << 1 << "Claude" << "" << "/v1/chat/completions"
            << QStringList{"authorization: Bearer " + kKey} << QStringList{} << openai;
        QJsonObject chosen = openai;
        chosen["model"] = "claude-opus-x";
        // The chosen model replaces only the body's model field; the path and the other fields
        // stay as in the openai row.
        QTest::newRow("chosen model")
            << 1 << "openai" << "claude-opus-x" << "/v1/chat/completions" << QStringList{}
            << QStringList{} << chosen;

        // This row sets an online provider and model even in local mode. The expected body has no
        // model field and the request has no key headers, so both settings must be ignored there.
        QTest::newRow("local")
            << 0 << "gemini" << "gemini-x" << "/v1/chat/completions"
            << QStringList{"content-type: application/json"}
            << QStringList{"authorization", "x-api-key", "x-goog-api-key"}
            << QJsonObject{{"messages", all}, {"temperature", 0.7}, {"max_tokens", 1024},
                           {"stream", false}};
    }

    void requestShapes()
    {
        QFETCH(int, mode);
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(QString, path);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, absent);
        QFETCH(QJsonObject, body);

        // The local branch sets provider and model before goLocal, so the local row can show that
        // they do not reach the request.
        if (mode == 1) {
            goOnline(provider, model);
        } else {
            panel->setOnlineProvider(provider);
            panel->setOnlineModel(model);
            goLocal();
        }
        // Two questions are asked so that the second request carries the first exchange, and only
        // that last request is checked.
        QVERIFY(askAndWait("First?"));
        QVERIFY(askAndWait("Second?"));
        QCOMPARE(fake->requestCount(), 2);

        const LoopbackHttpServer::Request request = fake->exchanges().last().request;
        QVERIFY(fake->exchanges().last().keyAccepted);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.query, QString());
        for (const QString& h : headers) {
            const QString name = h.section(": ", 0, 0);
            QCOMPARE(QString::fromUtf8(request.header(name.toUtf8())), h.section(": ", 1));
        }
        for (const QString& name : absent)
            QVERIFY2(!request.hasHeader(name.toUtf8()), qPrintable(name));
        QCOMPARE(parsed(request.body), body);
        // Requires the indented JSON form. Comparing the parsed body alone would accept a compact
        // body too.
        QVERIFY(request.body.startsWith("{\n    \""));
        // The body the panel records must be byte for byte the one the server received.
        QCOMPARE(panel->lastRequestBody(), request.body);
    }

    // ---- history and prefix ------------------------------------------------

    void historyKeepsTheTenNewestTurns()
    {
        goOnline("openai");
        // Five answered questions give the system prompt plus ten turns, which makes eleven
        // entries.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(askAndWait(QStringLiteral("Q%1").arg(i)));
        QCOMPARE(panel->history().size(), 11);

        panel->setContextText("The Lord is my shepherd");
        // The sixth question would make twelve messages. The sent array keeps the system prompt
        // and the ten newest turns, so Q1 drops out while its answer "Echo: Q1" stays at index 1.
        QVERIFY(askAndWait("Q6"));
        const QJsonArray sent = parsed(fake->exchanges().last().request.body)["messages"].toArray();
        QCOMPARE(sent.size(), 11);
        QCOMPARE(sent.at(0).toObject()["role"].toString(), QStringLiteral("system"));
        // The oldest user turn dropped out; its answer is the oldest kept.
        QCOMPARE(sent.at(1).toObject(), message("assistant", "Echo: Q1"));
        QCOMPARE(sent.at(2).toObject(), message("user", "Q2"));
        // Only the newest question carries the context.
        QCOMPARE(sent.at(10).toObject()["content"].toString(),
                 kContextLabel + "\"The Lord is my shepherd\"\n\n---\nUSER QUESTION: Q6");

        // The history stores the question plain, and its answer after it.
        const QJsonArray history = panel->history();
        // The history keeps all twelve entries. The echoed answer repeats the context-laden
        // message the fake received, which is why it begins with the label.
        QCOMPARE(history.size(), 12);
        QCOMPARE(history.at(10).toObject(), message("user", "Q6"));
        QVERIFY(history.at(11).toObject()["content"].toString().startsWith("Echo: CONTEXT INFORMATION"));
    }

    void contextLimits_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("sent");

        const QString q = QStringLiteral("What is love?");
        auto block = [&](const QString& c) {
            return kContextLabel + "\"" + c + "\"\n\n---\nUSER QUESTION: " + q;
        };
        // Online context is kept whole up to 8000 characters and local context up to 4000. One
        // character over the limit cuts it back to the limit and appends "... [truncated]".
        const QString a8000(8000, 'a');
        QTest::newRow("online 8000 whole") << 1 << a8000 << block(a8000);
        QTest::newRow("online 8001 cut") << 1 << a8000 + "b" << block(a8000 + "... [truncated]");
        const QString a4000(4000, 'a');
        QTest::newRow("local 4000 whole") << 0 << a4000 << block(a4000);
        QTest::newRow("local 4001 cut") << 0 << a4000 + "b" << block(a4000 + "... [truncated]");
        // A header plus 9000 characters keeps the header and the first 8000 text characters, so
        // the limit here counts the text after the header and not the header.
        const QString header = QStringLiteral("Book/Document: Sermon notes 2024\n\n");
        const QString text9000 = QString(8000, 'x') + QString(1000, 'y');
        QTest::newRow("document keeps its header")
            << 1 << header + text9000 << block(header + QString(8000, 'x') + "... [truncated]");
        // Empty or white-space-only context sends the question alone, without the label.
        QTest::newRow("no context: the question alone") << 1 << "" << q;
        QTest::newRow("white space only is no context") << 1 << "  \n " << q;
    }

    void contextLimits()
    {
        QFETCH(int, mode);
        QFETCH(QString, context);
        QFETCH(QString, sent);
        if (mode == 1)
            goOnline("openai");
        else
            goLocal();
        panel->setContextText(context);
        QVERIFY(askAndWait("What is love?"));
        const QJsonArray messages = parsed(fake->exchanges().last().request.body)["messages"].toArray();
        QCOMPARE(messages.last().toObject()["content"].toString(), sent);
        // Whatever context was sent, the history stores the question plain as its first turn.
        QCOMPARE(panel->history().at(1).toObject(), message("user", "What is love?"));
    }

    void questionOverTwoLines()
    {
        goOnline("gemini");
        // The question is trimmed at both ends but keeps its inner newline. The HTML check at the
        // end requires the angle brackets to be escaped in the chat, not taken as markup.
        QVERIFY(askAndWait("  Line one\nLine <two>  "));
        const QJsonObject body = parsed(fake->exchanges().last().request.body);
        QCOMPARE(body["contents"].toArray().last().toObject()["parts"].toArray().at(0).toObject()["text"].toString(),
                 QStringLiteral("Line one\nLine <two>"));
        QVERIFY(chatText().contains("You:\nLine one\nLine <two>"));
        QVERIFY(panel->chatView()->toHtml().contains("Line <two>") == false);
    }

    // ---- guards ------------------------------------------------------------

    void guards()
    {
        // White space only: nothing is sent and the input keeps its text.
        goOnline("gemini");
        // The chat is captured before the attempt, so the comparison after it shows that nothing
        // at all was added.
        const QString before = chatText();
        ask("   \n\t ");
        QCOMPARE(panel->inputEdit()->toPlainText(), QStringLiteral("   \n\t "));
        QCOMPARE(panel->history().size(), 1);
        QCOMPARE(chatText(), before);

        // Local mode while the server is not running: nothing at all.
        for (AiHelper::State state : {AiHelper::Stopped, AiHelper::Starting}) {
            panel->setAiMode(0);
            panel->updateState(state);
            const QString shown = chatText();
            ask("Anything?");
            QCOMPARE(panel->inputEdit()->toPlainText(), QStringLiteral("Anything?"));
            QCOMPARE(chatText(), shown);
            QCOMPARE(panel->history().size(), 1);
        }

        // Online without a key: the message, Send enabled, the question not
        // kept (it was never answered).
        panel->setApiKey(QString());
        // Mode 1 with an empty key goes to the missing-key error. It is not a request failure, so
        // the status stays "Online Active".
        panel->setOnlineProvider("gemini");
        panel->setAiMode(1);
        ask("Where is the key?");
        QVERIFY(chatText().contains("Error: Online AI selected but no API Key provided in Settings."));
        QVERIFY(!chatText().contains("AI is thinking..."));
        QVERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Online Active"));
        // Unlike the other guards, this one clears the input even though the question is not kept.
        QCOMPARE(panel->inputEdit()->toPlainText(), QString());
        QCOMPARE(panel->history().size(), 1);
        // The 100 ms wait gives a request time to reach the fake if one had been sent, so the zero
        // count means something.
        QTest::qWait(100);
        QCOMPARE(fake->requestCount(), 0);

        // ... and the next question goes out alone.
        panel->setApiKey(kKey);
        QVERIFY(askAndWait("Found it"));
        const QJsonArray contents = parsed(fake->exchanges().last().request.body)["contents"].toArray();
        // One content entry shows that the unanswered question never entered the history.
        QCOMPARE(contents.size(), 1);
        QCOMPARE(contents.at(0).toObject()["parts"].toArray().at(0).toObject()["text"].toString(),
                 QStringLiteral("Found it"));
    }

    void lateReplyAfterResetIsDropped_data()
    {
        QTest::addColumn<bool>("clearButton");
        QTest::newRow("Clear Chat") << true;
        QTest::newRow("setAiMode") << false;
    }

    void lateReplyAfterResetIsDropped()
    {
        QFETCH(bool, clearButton);
        goOnline("gemini");
        // The answer is held back 600 ms, so the reset below happens while the request is still in
        // flight.
        fake->queueText("A late answer to the old chat", 600);
        ask("Old question?");
        QTRY_COMPARE_WITH_TIMEOUT(fake->requestCount(), 1, 3000);
        // A busy retry of the old chat waits on its timer meanwhile.
        panel->setBusyRetryDelayMs(300);
        // Both the Clear Chat button and setting the same mode again count as a reset of the
        // conversation.
        if (clearButton)
            panel->clearButton()->click();
        else
            panel->setAiMode(1);
        QVERIFY(panel->sendButton()->isEnabled());
        // One second outlasts the 600 ms delay and the 300 ms retry timer, so a late reply or
        // retry that was not dropped would show by now.
        QTest::qWait(1000);

        QVERIFY(!chatText().contains("A late answer"));
        QVERIFY(!chatText().contains("AI is thinking..."));
        QCOMPARE(errors(), 0);
        QCOMPARE(panel->history().size(), 1);
        QCOMPARE(panel->history().at(0).toObject()["role"].toString(), QString("system"));
        QVERIFY(panel->sendButton()->isEnabled());

        // The next question starts the new conversation: one user turn.
        QVERIFY(askAndWait("New question?"));
        QVERIFY(chatText().contains("Echo: New question?"));
        const QJsonArray contents = parsed(fake->exchanges().last().request.body)["contents"].toArray();
        QCOMPARE(contents.size(), 1);
        // After the reset, the history holds the system prompt, the new question and its answer.
        QCOMPARE(panel->history().size(), 3);

        // A busy answer's retry is stopped by a reset as well.
        fake->queueBusy(1);
        const int before = fake->requestCount();
        ask("Busy one?");
        QTRY_VERIFY_WITH_TIMEOUT(chatText().contains("Model is busy, retrying (1/2)..."), 3000);
        panel->clearButton()->click();
        QTest::qWait(600);
        QCOMPARE(fake->requestCount(), before + 1);
        QCOMPARE(panel->history().size(), 1);
    }

    void stalledRequestTimesOut_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("online") << true << "0.8";
        QTest::newRow("local") << false << "1.2";
    }

    void stalledRequestTimesOut()
    {
        QFETCH(bool, online);
        QFETCH(QString, seconds);
        // The first value is the online transfer time-out and the second the local one. They match
        // the "0.8" and "1.2" seconds in the messages, and the fake's 20-second delay outlasts
        // both.
        panel->setTransferTimeouts(800, 1200);
        if (online)
            goOnline("claude");
        else
            goLocal();
        fake->queueText("Far too late", 20000);
        ask("Are you there?");
        QTRY_VERIFY_WITH_TIMEOUT(errors() == 1, 5000);
        QVERIFY2(chatText().contains("Error: No answer from the AI within " + seconds
                                     + " seconds. Please try again."),
                 qPrintable(chatText()));
        QVERIFY(!chatText().contains("AI is thinking..."));
        QVERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->history().size(), 1);
    }

    void oversizedReplyIsRefused_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }

    void oversizedReplyIsRefused()
    {
        QFETCH(bool, withLength);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Two MB of content is over the 1 MB limit. It arrives in 64 KB pieces every 5 ms, so a
        // refusal without Content-Length must happen while the body is being read.
        const QByteArray content(2 * 1024 * 1024, 'a');
        LoopbackHttpServer::Response r = LoopbackHttpServer::Response::json(
            200, "{\"choices\":[{\"message\":{\"content\":\"" + content + "\"}}]}");
        // Here contentLength is a flag: false sends no Content-Length header at all.
        r.contentLength = withLength;
        r.pieceSize = 64 * 1024;
        r.pieceIntervalMs = 5;
        server.setResponse("/v1/chat/completions", r);
        panel->setLocalServerPort(server.port());
        goLocal();
        ask("Say a lot");
        QTRY_VERIFY_WITH_TIMEOUT(errors() == 1, 10000);
        QVERIFY(chatText().contains("Error: The answer was larger than 1 MB and was refused."));
        QCOMPARE(replyCount(), 0);
        QVERIFY(!chatText().contains("aaaaaaaa"));
        QVERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->history().size(), 1);
    }

    void drippingReplyMeetsTheDeadline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("busyFirst");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("online") << true << false << "1.5";
        QTest::newRow("local") << false << false << "2.5";
        // The retry's wait is longer than the whole deadline: the question
        // ends without a second post.
        QTest::newRow("a busy retry keeps the first post's deadline") << true << true << "1";
    }

    void drippingReplyMeetsTheDeadline()
    {
        QFETCH(bool, online);
        QFETCH(bool, busyFirst);
        QFETCH(QString, seconds);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QString path = "/v1/chat/completions";
        // In the busy row, the 503 comes first, and the drip is queued behind it.
        if (busyFirst)
            server.queueResponse(path, LoopbackHttpServer::Response::json(503, "{}"));
        // A byte every 100 ms: never silent long enough for the time-out.
        LoopbackHttpServer::Response drip = LoopbackHttpServer::Response::json(
            200, "{\"choices\":[{\"message\":{\"content\":\"" + QByteArray(4000, 'a') + "\"}}]}");
        // 4000 bytes at one byte each 100 ms would take about 400 seconds. The 800 ms transfer
        // time-out never fires, so only the overall deadline ends the request.
        drip.pieceSize = 1;
        drip.pieceIntervalMs = 100;
        server.queueResponse(path, drip);
        const LoopbackHttpServer::Response inTime = LoopbackHttpServer::Response::json(
            200, "{\"choices\":[{\"message\":{\"content\":\"In time.\"}}]}");
        panel->setTransferTimeouts(800, 800);
        // The first deadline is online and the second local, giving "1.5" and "2.5". The busy row
        // uses 1000 ms, and a 2500 ms retry wait cannot fit in it, so only one request is ever
        // made.
        panel->setRequestDeadlines(busyFirst ? 1000 : 1500, 2500);
        panel->setBusyRetryDelayMs(2500);
        if (online) {
            pointProvidersAt(server.baseUrl());
            goOnline("openai");
        } else {
            panel->setLocalServerPort(server.port());
            goLocal();
        }

        ask("Are you there?");
        QTRY_VERIFY_WITH_TIMEOUT(errors() == 1, 10000);
        QVERIFY2(chatText().contains("Error: No complete answer from the AI within " + seconds
                                     + " seconds. Please try again."),
                 qPrintable(chatText()));
        QCOMPARE(replyCount(), 0);
        QVERIFY(!chatText().contains("AI is thinking..."));
        QVERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->history().size(), 1);
        QCOMPARE(server.requests().size(), 1);

        // Send works again, and the next question has its own deadline.
        server.clearResponses();
        server.setResponse(path, inTime);
        QVERIFY(askAndWait("And now?"));
        QVERIFY(chatText().contains("In time."));
        QCOMPARE(panel->history().size(), 3);
    }

    void longAnswersAreRefused_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("links");
        // 131,072 characters is the largest answer shown; one more is refused with an error.
        QTest::newRow("131,072 characters") << QString(131072, 'a') << true << 0;
        QTest::newRow("131,073 characters") << QString(131073, 'a') << false << 0;
        // 13,000 references: the first 200 are links, the rest plain text.
        QTest::newRow("a flood of references")
            << QString("John 3:16 ").repeated(13000) << true << 200;
    }

    void longAnswersAreRefused()
    {
        QFETCH(QString, answer);
        QFETCH(bool, shown);
        QFETCH(int, links);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QJsonObject body{
            {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", answer}}}}}}};
        server.setResponse("/v1/chat/completions",
                           LoopbackHttpServer::Response::json(
                               200, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        panel->setLocalServerPort(server.port());
        goLocal();
        QVERIFY(askAndWait("Say a lot"));
        QVERIFY(panel->sendButton()->isEnabled());
        if (!shown) {
            QCOMPARE(replyCount(), 0);
            QVERIFY2(chatText().contains(
                         "Error: The answer was longer than 131,072 characters and was refused."),
                     qPrintable(chatText().left(500)));
            QVERIFY(!chatText().contains("aaaaaaaa"));
            QCOMPARE(panel->history().size(), 1);
            return;
        }
        QCOMPARE(errors(), 0);
        QCOMPARE(replyCount(), 1);
        QCOMPARE(panel->history().size(), 3);
        QCOMPARE(panel->history().last().toObject()["content"].toString(), answer);
        QCOMPARE(panel->chatView()->toHtml().count("bible:///"), links);
        // Past the links, the references are still there as text.
        QCOMPARE(chatText().count("John 3:16"), answer.count("John 3:16"));
    }

    void failedQuestionsLeaveNoTurn_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("server error") << "error";
        QTest::newRow("no key") << "nokey";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("empty answer") << "empty";
        QTest::newRow("busy three times") << "busy";
    }

    void failedQuestionsLeaveNoTurn()
    {
        QFETCH(QString, failure);
        goOnline("openai");
        panel->setTransferTimeouts(600, 600);
        panel->setBusyRetryDelayMs(50);
        QVERIFY(askAndWait("First question"));
        QCOMPARE(panel->history().size(), 3);

        // Each failure mode ends the second question with an error line. The history then stays at
        // three entries and still ends with the first answer.
        if (failure == "error")
            fake->queueRaw(500, "{\"error\":\"broken\"}");
        else if (failure == "nokey")
            panel->setApiKey(QString());
        else if (failure == "timeout")
            fake->queueText("Far too late", 20000);
        else if (failure == "empty")
            fake->queueNullContent();
        else if (failure == "busy")
            fake->queueBusy(3);
        const int before = errors();
        ask("Lost question");
        QTRY_VERIFY_WITH_TIMEOUT(errors() > before, 10000);
        QVERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->history().size(), 3);
        QCOMPARE(panel->history().last().toObject()["role"].toString(), QString("assistant"));

        // The next request alternates its roles and never carries the lost
        // question.
        panel->setApiKey(kKey);
        QVERIFY(askAndWait("Next question"));
        const QJsonArray messages =
            parsed(fake->exchanges().last().request.body)["messages"].toArray();
        QStringList roles;
        for (const QJsonValue& m : messages)
            roles << m.toObject()["role"].toString();
        // The roles still alternate, so no failed question left a user turn without its answer.
        QCOMPARE(roles, (QStringList{"system", "user", "assistant", "user"}));
        QVERIFY(!fake->exchanges().last().request.body.contains("Lost question"));
    }

    // A failed request's body is shown in part: the error line stays short
    // enough to lay out at once, whatever the server sent.
    void errorBodiesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("1,040,000 bytes without a blank") << QByteArray("z");
        QTest::newRow("1 MB of words") << QByteArray("amen ");
    }

    void errorBodiesAreBounded()
    {
        QFETCH(QByteArray, piece);
        goOnline("openai");
        // The body is about 1,040,000 bytes either way: "z" repeated 1,040,000 times, or "amen "
        // repeated 208,000 times.
        fake->queueRaw(500, piece.repeated(1040000 / piece.size()));
        const int before = errors();
        ask("Why did it fail");
        QTRY_VERIFY_WITH_TIMEOUT(errors() > before, 10000);
        // Only the text from the last "Error:" on is checked, so earlier chat lines do not count.
        const QString chat = chatText().mid(chatText().lastIndexOf("Error:"));
        QVERIFY(chat.startsWith("Error:"));
        // The word is trimmed so that a copy cut right after its letters, without the blank, still
        // counts.
        const QString word = QString::fromLatin1(piece.trimmed());
        // The shown body holds kErrorChars divided by the piece length copies: kErrorChars of "z",
        // or a fifth of that many "amen". The U+2026 ellipsis marks where it was cut.
        QCOMPARE(chat.count(word), ViewBound::kErrorChars / piece.size());
        QVERIFY(chat.contains(QChar(0x2026)));
        QCOMPARE(replyCount(), 0);
        QCOMPARE(panel->history().size(), 1);
        QVERIFY(panel->sendButton()->isEnabled());
    }

    // Runs with no break point are broken where the chat shows them; the
    // history and the copies keep the texts whole.
    void longRunsAreBrokenForDisplay()
    {
        goOnline("openai");
        // The 200,000-character question has no break point, and the answer is the longest one
        // that is still shown.
        const QString question(200000, 'q');
        const QString answer(131072, 'a');
        fake->queueText(answer);

        // Pasted, the question makes its box wrap anywhere.
        QApplication::clipboard()->setText(question);
        panel->inputEdit()->paste();
        QCOMPARE(panel->inputEdit()->toPlainText(), question);
        QCOMPARE(panel->inputEdit()->wordWrapMode(), QTextOption::WrapAnywhere);
        panel->sendMessage();
        QTRY_COMPARE_WITH_TIMEOUT(replyCount(), 1, 20000);
        QCOMPARE(panel->inputEdit()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

        // The chat shows both whole, with a break at most every kRunChars.
        const QString chat = chatText();
        // The chat breaks long runs with zero-width spaces every kRunChars characters. Removing
        // them must give back the full runs, so nothing was dropped.
        const QChar zwsp(0x200B);
        QCOMPARE(longestRun(chat, 'q'), ViewBound::kRunChars);
        QCOMPARE(longestRun(chat, 'a'), ViewBound::kRunChars);
        QCOMPARE(longestRun(QString(chat).remove(zwsp), 'q'), question.size());
        QCOMPARE(longestRun(QString(chat).remove(zwsp), 'a'), answer.size());

        const QJsonArray history = panel->history();
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.at(1).toObject()["content"].toString(), question);
        QCOMPARE(history.at(2).toObject()["content"].toString(), answer);
        // The copy is the last answer whole, with no zero-width spaces in it.
        panel->copyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), answer);
    }

    void missingKeyKeepsARunningServerRunning()
    {
        // The server is marked as running, and then the missing-key error must leave that state
        // alone.
        panel->updateState(AiHelper::Running);
        panel->setApiKey(QString());
        panel->setAiMode(1);
        ask("Hello");
        QVERIFY(chatText().contains("no API Key"));
        QCOMPARE(panel->state(), AiHelper::Running);
    }

    // ---- replies ------------------------------------------------------------

    void replies_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<FakeAiProvider::Answer>("answer");
        QTest::addColumn<QString>("shown");      // text under the header
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("stored");

        // The Anthropic row puts a non-text block first; only the text is shown. The label takes
        // the reply's model name.
        FakeAiProvider::Answer a;
        a.texts = {"Only the text"};
        a.nonTextBlockFirst = true;
        a.model = "claude-sonnet-5";
        QTest::newRow("anthropic non-text block") << "claude" << a << "Only the text"
                                                  << "Online AI \u2014 claude-sonnet-5" << true;
        // Resetting with a braced empty value clears every field, so a row does not inherit the
        // previous one's settings.
        a = {};
        a.texts = {"Part one, ", "part two"};
        // With no model in the reply, the Gemini label shows the default model name, and its two
        // parts are joined with nothing between them.
        QTest::newRow("gemini parts joined") << "gemini" << a << "Part one, part two"
                                             << "Online AI \u2014 gemini-3.1-pro-preview" << true;
        a = {};
        a.kind = FakeAiProvider::Answer::NullContent;
        QTest::newRow("openai null content")
            << "openai" << a << "Error: Received empty response from AI server."
            << "Online AI \u2014 gpt-5" << false;
        a = {};
        a.texts = {"Named"};
        // The label keeps only the part of the model name after its last slash.
        a.model = "accounts/fireworks/models/llama-v3";
        QTest::newRow("model label after the last slash") << "openai" << a << "Named"
                                                          << "Online AI \u2014 llama-v3" << true;
        a = {};
        // The mode header and the blank line after it are removed from the display. The history
        // keeps the raw text, which the comparison below checks.
        a.texts = {"[MODE 2: SERMON / THEOLOGY MODE]\n\nGrace abounds."};
        QTest::newRow("mode header stripped") << "gemini" << a << "Grace abounds."
                                              << "Online AI \u2014 gemini-3.1-pro-preview" << true;
    }

    void replies()
    {
        QFETCH(QString, provider);
        QFETCH(FakeAiProvider::Answer, answer);
        QFETCH(QString, shown);
        QFETCH(QString, label);
        QFETCH(bool, stored);

        goOnline(provider);
        fake->queue(answer);
        QVERIFY(askAndWait("Tell me"));
        // The header reads "AI Helper [" plus the label and "]:", followed by a blank line and
        // then the shown text.
        QVERIFY2(chatText().contains("AI Helper [" + label + "]:\n\n" + shown), qPrintable(chatText()));
        // An empty answer is no answer: its question leaves the history too.
        QCOMPARE(panel->history().size(), stored ? 3 : 1);
        if (stored) {
            // The history keeps the raw text.
            QCOMPARE(panel->history().last().toObject()["content"].toString(), answer.texts.join(QString()));
        }
    }

    void localReplyLabel()
    {
        goLocal();
        // The local label is the model file name without its .gguf ending.
        panel->setLocalModel("Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf");
        QVERIFY(askAndWait("Hi"));
        QVERIFY(chatText().contains("AI Helper [Local AI \u2014 Meta-Llama-3.1-8B-Instruct-Q4_K_M]:\n\nEcho: Hi"));
    }

    void routing()
    {
        goOnline("gemini");
        // No receiver is connected for the sermon prep signal. The two receivers below set
        // applied, and only then does the chat report the transfer.
        QSignalSpy prep(panel.get(), &AiHelper::requestUpdateSermonPrep);
        QSignalSpy manuscript(panel.get(), &AiHelper::requestAppendToSermon);
        QSignalSpy slides(panel.get(), &AiHelper::requestUpdateSlides);
        // Receivers that take what they are given.
        connect(panel.get(), &AiHelper::requestAppendToSermon, this,
                [](const QString&, bool* applied) { *applied = true; });
        connect(panel.get(), &AiHelper::requestUpdateSlides, this,
                [](const Slides&, bool* applied) { *applied = true; });

        fake->queueText("Here you go.\n<SermonPrep><ETS> God kept his word. </ETS></SermonPrep>\n"
                        "<Manuscript>\nDear church,\n<b>grace</b> & peace.\n</Manuscript>\n"
                        "<Slides><Slide><Title>Grace</Title><Bullet>Saved\nKept</Bullet></Slide>"
                        "<Slide></Slide></Slides>");
        QVERIFY(askAndWait("Fill in the sermon prep sheet"));
        QCOMPARE(prep.size(), 1);
        QCOMPARE(prep.at(0).at(0).value<Fields>(), (Fields{{"ets", "God kept his word."}}));
        QCOMPARE(prep.at(0).at(1).toBool(), true);
        QCOMPARE(manuscript.size(), 1);
        // The manuscript reaches the signal trimmed, with its markup and ampersand left as they
        // were.
        QCOMPARE(manuscript.at(0).at(0).toString(), QStringLiteral("Dear church,\n<b>grace</b> & peace."));
        QCOMPARE(slides.size(), 1);
        QCOMPARE(slides.at(0).at(0).value<Slides>(), (Slides{{"Grace", {"Saved", "Kept"}}}));
        QVERIFY(chatText().contains("Generated manuscript was automatically transferred to the Sermon Builder."));
        QVERIFY(chatText().contains("Generated slides were automatically transferred to the Slide Builder."));
        QVERIFY(!chatText().contains("God kept"));

        // An empty sheet sends nothing; the flag follows the question.
        fake->queueText("<SermonPrep>nothing tagged</SermonPrep><SermonPrep><ETS>x</ETS></SermonPrep>");
        QVERIFY(askAndWait("What does agape mean?"));
        QCOMPARE(prep.size(), 1);
        fake->queueText("<SermonPrep><ESS>We love.</ESS></SermonPrep>");
        QVERIFY(askAndWait("What does agape mean?"));
        QCOMPARE(prep.size(), 2);
        // The second argument was true for the question that names the sermon prep sheet and is
        // false for this one.
        QCOMPARE(prep.at(1).at(1).toBool(), false);
    }

    void slidesFromTheSermon()
    {
        goOnline("openai");
        QSignalSpy slides(panel.get(), &AiHelper::requestUpdateSlides);
        fake->queueText("<Slides><Slide><Title>Hope</Title><Bullet>Anchor</Bullet></Slide></Slides>");
        // The manuscript is wrapped in a fixed request and sent as a user question, which the chat
        // shows on a "You:" line.
        panel->generateSlidesFromText("Hope anchors the soul.");
        QTRY_COMPARE(slides.size(), 1);
        const QJsonArray messages = parsed(fake->exchanges().last().request.body)["messages"].toArray();
        QCOMPARE(messages.last().toObject()["content"].toString(),
                 QStringLiteral("Please break down the following sermon manuscript into presentation "
                                "slides. You MUST use the exact <Slides> XML format specified in your "
                                "instructions.\n\nManuscript:\nHope anchors the soul."));
        QVERIFY(chatText().contains("You:\nPlease break down"));

        // A panel that cannot send keeps the request in the input.
        panel->setAiMode(0);
        // With local mode stopped, the request cannot be sent, so it is left in the input box.
        panel->updateState(AiHelper::Stopped);
        panel->generateSlidesFromText("Second");
        QVERIFY(panel->inputEdit()->toPlainText().endsWith("Manuscript:\nSecond"));
    }

    void scrollsToTheOldMaximumPlus100()
    {
        goOnline("gemini");
        panel->resize(300, 200);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Three 300-character questions make the chat taller than the 200-pixel window, so the
        // scroll bar has a range.
        for (int i = 0; i < 3; ++i)
            QVERIFY(askAndWait(QString(300, 'w')));
        QString longAnswer;
        for (int i = 0; i < 80; ++i)
            longAnswer += QStringLiteral("Line %1\n").arg(i);
        QScrollBar* bar = panel->chatView()->verticalScrollBar();
        ask("Long please");
        // The maximum is read after ask, while the thinking line is shown, and the reply then
        // scrolls to 100 past it instead of to the new bottom.
        const int before = bar->maximum();   // the thinking line is shown now
        fake->queueText(longAnswer);
        QTRY_COMPARE(replyCount(), 4);
        QVERIFY(bar->maximum() > before + 100);
        QCOMPARE(bar->value(), before + 100);
    }

    // ---- busy providers --------------------------------------------------------

    void busyIsAskedAgainTwice()
    {
        goOnline("gemini");
        // Three busy answers are the first post and its two retries. No retry delay is set, so the
        // gaps checked below are the default, at least 2000 ms.
        fake->queueBusy(3);
        ask("Busy?");
        QTRY_VERIFY_WITH_TIMEOUT(chatText().contains("Model is busy, retrying (1/2)..."), 3000);
        QVERIFY(!panel->sendButton()->isEnabled());
        // During the retries, Send stays disabled and the question stays at the end of the
        // history.
        QCOMPARE(panel->history().last().toObject(), message("user", "Busy?"));
        QVERIFY(!chatText().contains("AI is thinking..."));
        QTRY_VERIFY_WITH_TIMEOUT(chatText().contains("Model is busy, retrying (2/2)..."), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(chatText().contains("Error: "), 5000);
        QVERIFY(panel->sendButton()->isEnabled());
        // The busy body is shown in the error inside a monospace box.
        QVERIFY(chatText().contains("\"status\":\"UNAVAILABLE\""));   // the body box
        QVERIFY(panel->chatView()->toHtml().contains("monospace"));

        const QList<FakeAiProvider::Exchange> ex = fake->exchanges();
        QCOMPARE(ex.size(), 3);
        QCOMPARE(ex[1].request.body, ex[0].request.body);
        QCOMPARE(ex[2].request.body, ex[0].request.body);
        QVERIFY2(ex[1].request.receivedMs - ex[0].request.receivedMs >= 2000,
                 QByteArray::number(ex[1].request.receivedMs - ex[0].request.receivedMs));
        QVERIFY(ex[2].request.receivedMs - ex[1].request.receivedMs >= 2000);
        // The 200 ms wait shows that no fourth post follows the error.
        QTest::qWait(200);
        QCOMPARE(fake->requestCount(), 3);
        // The failed question leaves the history; the retries kept it until
        // the end.
        QCOMPARE(panel->history().size(), 1);

        // The next question has its two retries again.
        panel->setBusyRetryDelayMs(50);
        // Two busy answers and then the default echo make three more requests, for six in all.
        fake->queueBusy(2);
        QVERIFY(askAndWait("Again?"));
        QCOMPARE(fake->requestCount(), 6);
        QVERIFY(chatText().contains("Echo: Again?"));
    }

    void busyAnswers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<FakeAiProvider::Answer>("answer");
        QTest::addColumn<int>("requests");

        FakeAiProvider::Answer busy;
        busy.kind = FakeAiProvider::Answer::Busy;
        FakeAiProvider::Answer overloaded;
        overloaded.kind = FakeAiProvider::Answer::Overloaded;
        FakeAiProvider::Answer notBusy;
        notBusy.kind = FakeAiProvider::Answer::Raw;
        notBusy.status = 429;
        notBusy.body = R"({"error":{"message":"Rate limit reached"}})";
        // A 529, or a 429 marked as overloaded, is retried once and then answered. A plain 429 and
        // a local 503 end at once with an error.
        QTest::newRow("anthropic 529") << 1 << "claude" << busy << 2;
        QTest::newRow("openai 429 overloaded") << 1 << "openai" << overloaded << 2;
        QTest::newRow("gemini 429 overloaded") << 1 << "gemini" << overloaded << 2;
        QTest::newRow("plain 429 is an error") << 1 << "openai" << notBusy << 1;
        QTest::newRow("local 503 is an error") << 0 << "openai" << busy << 1;
    }

    void busyAnswers()
    {
        QFETCH(int, mode);
        QFETCH(QString, provider);
        QFETCH(FakeAiProvider::Answer, answer);
        QFETCH(int, requests);
        if (mode == 1)
            goOnline(provider);
        else
            goLocal();
        panel->setBusyRetryDelayMs(50);
        fake->queue(answer);
        QVERIFY(askAndWait("Q"));
        // The 150 ms wait is three times the retry delay, so a late extra request would be
        // counted.
        QTest::qWait(150);
        QCOMPARE(fake->requestCount(), requests);
        QCOMPARE(errors(), requests == 1 ? 1 : 0);
        QCOMPARE(chatText().contains("Model is busy"), requests > 1);
    }

    void twoQuestionsInFlightRetryTheirOwn()
    {
        goOnline("openai");
        panel->setBusyRetryDelayMs(300);
        FakeAiProvider::Answer busy;
        busy.kind = FakeAiProvider::Answer::Busy;
        // Each busy answer is held 200 ms and retried after 300 ms, so both questions are in
        // flight and waiting at the same time.
        busy.delayMs = 200;
        fake->queue(busy);
        fake->queue(busy);

        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        ask("First question");
        QVERIFY(!panel->sendButton()->isEnabled());
        // Enter sends while the first is still in flight.
        panel->inputEdit()->setPlainText("Second question");
        // Enter sends even while the Send button is disabled by the first question.
        QTest::keyClick(panel->inputEdit(), Qt::Key_Return);
        QCOMPARE(panel->inputEdit()->toPlainText(), QString());
        QCOMPARE(chatText().count("AI is thinking..."), 2);

        QTRY_COMPARE_WITH_TIMEOUT(replyCount(), 2, 5000);
        QVERIFY(!chatText().contains("AI is thinking..."));
        const QList<FakeAiProvider::Exchange> ex = fake->exchanges();
        QCOMPARE(ex.size(), 4);
        const QByteArray first = ex[0].request.body;
        const QByteArray second = ex[1].request.body;
        QVERIFY(first != second);
        QVERIFY(first.contains("First question") && !first.contains("Second question"));
        // Each retry repeats the body of its own question: the two retried bodies are exactly the
        // two first posts.
        QCOMPARE(QSet<QByteArray>({ex[2].request.body, ex[3].request.body}),
                 QSet<QByteArray>({first, second}));
        QVERIFY(chatText().contains("Echo: First question"));
        QVERIFY(chatText().contains("Echo: Second question"));
    }

    // ---- safety ---------------------------------------------------------------

    void keyNeverShown()
    {
        // A wrong address prefix: the provider answers 404 with a body.
        setProviderUrl(ProviderAddresses::Gemini, fake->baseUrl().toString() + "/wrong");
        goOnline("gemini");
        QVERIFY(askAndWait("Where am I?"));
        QCOMPARE(fake->requestCount(), 1);
        QCOMPARE(fake->exchanges().first().status, 404);
        QVERIFY(chatText().contains("Error: "));
        QVERIFY(chatText().contains("/wrong/v1beta/models/gemini-3.1-pro-preview:generateContent"));
        QVERIFY(!fake->exchanges().first().request.rawPath.contains("key="));

        QVERIFY(!chatText().contains(kKey));
        QVERIFY(!panel->chatView()->toHtml().contains(kKey));
        QVERIFY(!panel->history().toVariantList().contains(kKey));
        // The log must not be empty and must hold the failure line, yet not the key.
        const QByteArray log = TestEnv::readFile(Logger::getLogPath());
        QVERIFY(!log.isEmpty());
        QVERIFY(log.contains("AI request failed"));
        QVERIFY(!log.contains(kKey.toUtf8()));
    }

    void markupFromOutsideLoadsNothing()
    {
        goOnline("gemini");
        // The reply also carries "%1 %2" so that it must come through literally. Neither the file
        // image nor the https link may be fetched or kept as an img tag.
        const QString img = QStringLiteral("<img src=\"file:///etc/hostname\"> <a href=\"https://example.org\">x</a>");
        fake->queueText("Reply %1 %2 " + img);
        QVERIFY(askAndWait("Question " + img));
        QVERIFY(chatText().contains("You:\nQuestion " + img));
        QVERIFY(chatText().contains("Reply %1 %2 " + img));
        for (const QUrl& url : panel->chatView()->requestedResources())
            QVERIFY2(url.scheme() != "file" && url.scheme() != "https", qPrintable(url.toString()));
        QVERIFY(!panel->chatView()->toHtml().contains("<img"));
    }

    void providerAddresses_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");
        // https is kept for any host, but http only for loopback hosts: 127/8, localhost and ::1.
        // Anything else falls back to this default.
        const QString def = QStringLiteral("https://generativelanguage.googleapis.com");
        QTest::newRow("empty") << "" << def;
        QTest::newRow("https elsewhere") << "https://proxy.example/ai" << "https://proxy.example/ai";
        QTest::newRow("http loopback") << "http://127.0.0.1:8123" << "http://127.0.0.1:8123";
        QTest::newRow("http 127/8") << "http://127.1.2.3:8123" << "http://127.1.2.3:8123";
        QTest::newRow("http localhost") << "http://localhost:9" << "http://localhost:9";
        QTest::newRow("http ipv6 loopback") << "http://[::1]:9" << "http://[::1]:9";
        QTest::newRow("http elsewhere ignored") << "http://example.com" << def;
        QTest::newRow("loopback-looking name ignored") << "http://127.0.0.1.example.com" << def;
        QTest::newRow("other scheme ignored") << "ftp://127.0.0.1/" << def;
        QTest::newRow("not a url") << "::::" << def;
    }

    void providerAddresses()
    {
        QFETCH(QString, stored);
        QFETCH(QString, used);
        setProviderUrl(ProviderAddresses::Gemini, stored);
        // The log lines are counted before the call, and one more is expected whenever a non-empty
        // stored value is set aside.
        const qsizetype logged = TestEnv::readFile(Logger::getLogPath()).count("Ignoring the AI provider address");
        QCOMPARE(ProviderAddresses::baseUrl(ProviderAddresses::Gemini).toString(), used);
        // A value set aside is logged.
        QCOMPARE(TestEnv::readFile(Logger::getLogPath()).count("Ignoring the AI provider address"),
                 logged + (used != stored && !stored.isEmpty() ? 1 : 0));
    }

    void providerDefaults()
    {
        QFile::remove(AppPaths::localSettingsFile());
        QCOMPARE(ProviderAddresses::baseUrl(ProviderAddresses::Anthropic), QUrl("https://api.anthropic.com"));
        QCOMPARE(ProviderAddresses::baseUrl(ProviderAddresses::Gemini),
                 QUrl("https://generativelanguage.googleapis.com"));
        QCOMPARE(ProviderAddresses::baseUrl(ProviderAddresses::OpenAI), QUrl("https://api.openai.com"));
        // The endpoint drops the query and fragment and adds the path after the prefix without
        // doubling the slash. redacted also drops the user info.
        QCOMPARE(ProviderAddresses::endpoint(QUrl("https://h.example/prefix/?q=1#f"), "/v1/messages"),
                 QUrl("https://h.example/prefix/v1/messages"));
        QCOMPARE(RequestGate::redacted(QUrl("http://u:p@127.0.0.1:5/x?key=1#y")),
                 QStringLiteral("http://127.0.0.1:5/x"));
    }

    // ---- the program ------------------------------------------------------------

    void fakeProviderProgram()
    {
        const QString dir = TestEnv::sandbox() + "/tmp";
        QDir().mkpath(dir);
        const QString replies = dir + "/replies.txt";
        const QString log = dir + "/provider.log";
        // The blank line between the two replies is skipped, and after both are used the program
        // falls back to echoing.
        QVERIFY(TestEnv::writeFile(replies, "\"First **reply** with John 3:16\"\n\n\"Second\\nline\"\n"));
        QFile::remove(log);

        QProcess program;
        // The program prints its base URL first, and the regular expression requires a loopback
        // address with a port.
        program.start(FAKE_AI_PROVIDER, {"--port", "0", "--key", "K-123", "--reply-file", replies,
                                         "--log", log});
        QVERIFY(program.waitForStarted());
        QVERIFY(program.waitForReadyRead(5000));
        const QString base = QString::fromUtf8(program.readLine()).trimmed();
        QVERIFY2(QRegularExpression("^http://127\\.0\\.0\\.1:\\d+$").match(base).hasMatch(), qPrintable(base));

        QNetworkAccessManager nam;
        // Each post waits up to 5 seconds for the reply, returns its status and body, and deletes
        // the reply.
        auto post = [&](const QString& path, const QByteArray& key, const QByteArray& body) {
            QNetworkRequest request(QUrl(base + path));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            request.setRawHeader("x-goog-api-key", key);
            QNetworkReply* reply = nam.post(request, body);
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(5000);
            const QPair<int, QByteArray> result{
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
            delete reply;
            return result;
        };
        const QByteArray body = R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})";
        const QString path = "/v1beta/models/gemini-x:generateContent";

        auto r = post(path, "K-123", body);
        QCOMPARE(r.first, 200);
        QCOMPARE(ReplyParser::extractText(ChatRequests::Engine::Gemini, r.second),
                 QStringLiteral("First **reply** with John 3:16"));
        QCOMPARE(parsed(r.second)["modelVersion"].toString(), QStringLiteral("gemini-x"));
        r = post(path, "K-123", body);
        QCOMPARE(ReplyParser::extractText(ChatRequests::Engine::Gemini, r.second), QStringLiteral("Second\nline"));
        r = post(path, "K-123", body);
        QCOMPARE(ReplyParser::extractText(ChatRequests::Engine::Gemini, r.second), QStringLiteral("Echo: Hi"));
        // A wrong key gets 400 with INVALID_ARGUMENT, a body that is not JSON gets 400, and an
        // unknown path gets 404.
        r = post(path, "wrong", body);
        QCOMPARE(r.first, 400);
        QVERIFY(r.second.contains("INVALID_ARGUMENT"));
        r = post(path, "K-123", "not json");
        QCOMPARE(r.first, 400);
        r = post("/v2/elsewhere", "K-123", body);
        QCOMPARE(r.first, 404);

        program.kill();
        program.waitForFinished();
        const QByteArray logged = TestEnv::readFile(log);
        // The log has one line for each of the six posts, refused ones included, and none of them
        // holds the key.
        QCOMPARE(logged.count('\n'), 6);
        QVERIFY(!logged.contains("K-123"));
        QVERIFY(parsed(logged.split('\n').first()).value("path").toString() == path);
    }

    // Routed results that nobody takes stay readable in the chat, which
    // says so.
    void untakenResultsStayReadable()
    {
        // No receiver is connected here, so the manuscript and slides are shown as plain text with
        // bullets, followed by the two notes.
        goOnline("gemini");
        fake->queueText("Here you go.\n<Manuscript>\nDear church,\ngrace & peace.\n</Manuscript>\n"
                        "<Slides><Slide><Title>Grace</Title><Bullet>Saved\nKept</Bullet></Slide>"
                        "<Slide><Title>Hope</Title></Slide></Slides>");
        QVERIFY(askAndWait("Write it"));
        const QString shown = chatText();
        QVERIFY2(shown.contains("Here you go.\nDear church,\ngrace & peace.\n"
                                "Grace\n\u2022 Saved\n\u2022 Kept\nHope"),
                 qPrintable(shown));
        QVERIFY(shown.endsWith("The manuscript was not added to the Sermon Builder.\n\n"
                               "The slides were not added to the Slide Builder."));
        QVERIFY(!shown.contains("<Slide>"));
        QVERIFY(!shown.contains("automatically transferred"));
    }

    // ---- through the main window --------------------------------------------------

    // The user keeps the slides there are: the chat still holds the new ones.
    void declinedSlidesStayReadable()
    {
        // The fixture's panel is dropped and the window's own panel is used. PromptAnswerer
        // answers the message boxes and records the requests.
        panel.reset();
        PromptAnswerer prompts;
        MainWindow window;
        AiHelper* ai = onlinePanelOf(window);
        QVERIFY(ai);
        SermonBuilder* builder = window.firstPage<SermonBuilder>();
        QVERIFY(builder);
        SlideBuilder* slides = builder->slideBuilder();
        slides->loadSlidesFromJson(R"({"slides":[{"title":"Mine","bullets":["Kept"]}]})");
        const QString reply =
            "Slides:\n<Slides><Slide><Title>Grace</Title><Bullet>Saved</Bullet></Slide></Slides>";
        const auto askForSlides = [&] {
            const int before = int(ai->chatView()->toPlainText().count("AI Helper ["));
            fake->queueText(reply);
            ai->inputEdit()->setPlainText("Make slides");
            ai->sendMessage();
            return QTest::qWaitFor(
                [&] { return ai->chatView()->toPlainText().count("AI Helper [") > before; }, 5000);
        };

        // Declining keeps the existing slide, and the chat shows the new slides as text.
        prompts.button(QMessageBox::No);
        QVERIFY(askForSlides());
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].title, QString("Replace Slides"));
        QCOMPARE(slides->slides().size(), 1);
        QCOMPARE(slides->slides()[0].title, QString("Mine"));
        QString shown = ai->chatView()->toPlainText();
        QVERIFY2(shown.endsWith("Slides:\nGrace\n\u2022 Saved\n\n"
                                "The slides were not added to the Slide Builder."),
                 qPrintable(shown));

        // Agreed to, the slides go over and the chat says so.
        prompts.button(QMessageBox::Yes);
        QVERIFY(askForSlides());
        QCOMPARE(slides->slides()[0].title, QString("Grace"));
        shown = ai->chatView()->toPlainText();
        const QString last = shown.mid(shown.lastIndexOf("AI Helper ["));
        QVERIFY2(last.endsWith("Generated slides were automatically transferred to the Slide "
                               "Builder."),
                 qPrintable(last));
        // Once the slides are taken, the reply no longer repeats them in the chat.
        QVERIFY(!last.contains("Saved"));
        QCOMPARE(prompts.unexpected, 0);
    }

    void manuscriptReachesTheSermonBuilder()
    {
        panel.reset();
        PromptAnswerer prompts;
        MainWindow window;
        AiHelper* ai = onlinePanelOf(window);
        QVERIFY(ai);
        fake->queueText("Here it is.\n<Manuscript>Grace greets you.\nGo in peace.</Manuscript>");
        ai->inputEdit()->setPlainText("Write a short manuscript");
        ai->sendMessage();

        SermonBuilder* builder = window.firstPage<SermonBuilder>();
        QVERIFY(builder);
        // The manuscript is added after an "--- AI Response ---" line, and the tab switches to the
        // builder.
        QTRY_VERIFY_WITH_TIMEOUT(builder->currentText().contains("--- AI Response ---"), 5000);
        const QString text = builder->currentText().simplified();
        QVERIFY2(text.contains("--- AI Response --- Grace greets you."), qPrintable(text));
        QVERIFY(text.indexOf("Grace greets you.") < text.indexOf("Go in peace."));
        QCOMPARE(window.tabWidget()->currentWidget(), builder);
        QCOMPARE(prompts.unexpected, 0);
    }
};

// The test uses widgets, the clipboard and shown windows, so it runs under a QApplication.
QTEST_MAIN(TestAiChat)
#include "tst_aichat.moc"
