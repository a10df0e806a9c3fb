#include "fakesystemprobe.h"
#include "loopbackhttpserver.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "app/onlinemodels.h"
#include "app/settingstab.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kOpenAiList = R"({"object":"list","data":[
    {"id":"gpt-4o","object":"model"},{"id":"o1-mini"},{"id":"o3"},{"id":"GPT-5"},
    {"id":"text-embedding-3-small"},{"id":"chatgpt-4o-latest"},{"id":"o4x"},{"id":"dall-e-3"},
    {"id":"gpt-4o"},{"id":"claude-in-openai"}]})";

const QByteArray kClaudeList = R"({"data":[{"type":"model","id":"claude-sonnet-5"},
    {"type":"model","id":"claude-haiku-4"},{"type":"model","id":"Claude-Old"}],"has_more":false})";

const QByteArray kGeminiList = R"({"models":[
    {"name":"models/gemini-2.5-flash","supportedGenerationMethods":["generateContent","countTokens"]},
    {"name":"models/text-embedding-004","supportedGenerationMethods":["embedContent"]},
    {"name":"models/gemini-2.5-pro","supportedGenerationMethods":["countTokens","generateContent"]},
    {"name":"tunedModels/mine","supportedGenerationMethods":["generateContent"]},
    {"name":"models/aqa","supportedGenerationMethods":["generateAnswer"]}]})";

void pointProvidersAt(const QUrl& base)
{
    QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
    for (const char* key : {"AI/anthropicUrl", "AI/geminiUrl", "AI/openaiUrl"})
        local.setValue(key, base.toString());
}

std::unique_ptr<SettingsTab> makeTab(const QString& provider, const QString& key,
                                     const QString& model)
{
    return std::make_unique<SettingsTab>("DejaVu Sans", 18, 14, 1024, false, 1, key, provider,
                                         model, "", true, false, 1, "4.0.2-beta");
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestOnlineModels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        QVERIFY(m_server.listen());
        m_server.clearResponses();
        m_server.clearRequests();
        pointProvidersAt(m_server.baseUrl());
    }

    void cleanup() { m_server.close(); }

    void openAiPrefixes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("kept");
        QTest::newRow("gpt-4o") << "gpt-4o" << true;
        QTest::newRow("o1-mini") << "o1-mini" << true;
        QTest::newRow("o3") << "o3" << true;
        QTest::newRow("GPT-5 in capitals") << "GPT-5" << false;
        QTest::newRow("text-embedding-3") << "text-embedding-3" << false;
        QTest::newRow("chatgpt-4o-latest") << "chatgpt-4o-latest" << true;
        QTest::newRow("o4x: the beginning only") << "o4x" << true;
        QTest::newRow("gpt without dash") << "gpt4" << false;
        QTest::newRow("in the middle") << "ft:gpt-4o" << false;
    }

    void openAiPrefixes()
    {
        QFETCH(QString, id);
        QTEST(OnlineModels::isOpenAiChatModel(id), "kept");
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("models");
        QTest::newRow("openai") << "openai" << kOpenAiList
                                << QStringList{"gpt-4o", "o1-mini", "o3", "chatgpt-4o-latest", "o4x", "gpt-4o"};
        QTest::newRow("claude: every id") << "claude" << kClaudeList
                                          << QStringList{"claude-sonnet-5", "claude-haiku-4", "Claude-Old"};
        QTest::newRow("gemini: generateContent only, no models/")
            << "gemini" << kGeminiList << QStringList{"gemini-2.5-flash", "gemini-2.5-pro", "tunedModels/mine"};
        QTest::newRow("unknown provider reads as Gemini") << "xyz" << kGeminiList
            << QStringList{"gemini-2.5-flash", "gemini-2.5-pro", "tunedModels/mine"};
        QTest::newRow("not JSON") << "openai" << QByteArray("<html>hello</html>") << QStringList();
        QTest::newRow("wrong shape") << "claude" << QByteArray(R"({"data":{"id":"x"}})") << QStringList();
        QTest::newRow("gemini answer read as openai") << "openai" << kGeminiList << QStringList();
    }

    void parsing()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, body);
        QTEST(OnlineModels::parse(provider, body), "models");
    }

    // A name no model has (too long, or holding a line break or a control
    // character) is left out; of the rest only the first 1,000, in the
    // answer's order.
    void namesAreBounded_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<qsizetype>("usable");
        const QString longest(200, 'c');
        const QString tooLong(201, 'c');
        QTest::newRow("200 and 201 characters")
            << "claude" << QStringList{"gpt-a", longest, tooLong, "b"}
            << QStringList{"gpt-a", longest, "b"} << qsizetype(3);
        QTest::newRow("line breaks and controls")
            << "claude"
            << QStringList{"a\nb", "c\rd", "e\u2028f", "g\u0007h", "tab\tname", "fine name"}
            << QStringList{"fine name"} << qsizetype(1);
        QTest::newRow("openai: too long and chat")
            << "openai" << QStringList{"gpt-" + tooLong, "gpt-4o"} << QStringList{"gpt-4o"}
            << qsizetype(1);
        QStringList many;
        for (int i = 0; i < 1500; ++i)
            many << QString("model-%1").arg(1500 - i);
        QTest::newRow("1,500 names") << "claude" << many << many.mid(0, 1000) << qsizetype(1500);
    }

    void namesAreBounded()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, ids);
        QJsonArray data;
        for (const QString& id : ids)
            data.append(QJsonObject{{"id", id}});
        const QByteArray body = QJsonDocument(QJsonObject{{"data", data}}).toJson();
        qsizetype usable = -1;
        QTEST(OnlineModels::parse(provider, body, &usable), "models");
        QTEST(usable, "usable");

        // Gemini's names the same, after their prefix.
        QJsonArray models;
        for (const QString& id : ids)
            models.append(
                QJsonObject{{"name", "models/" + id},
                            {"supportedGenerationMethods", QJsonArray{"generateContent"}}});
        const QByteArray gemini = QJsonDocument(QJsonObject{{"models", models}}).toJson();
        if (provider == "claude")
            QTEST(OnlineModels::parse("gemini", gemini), "models");
    }

    void loadedText()
    {
        QCOMPARE(OnlineModels::loadedText(7, 7), QString("Loaded 7 available models."));
        QCOMPARE(OnlineModels::loadedText(1000, 150000),
                 QString("Loaded the first 1,000 of 150,000 available models."));
    }

    void errorMessages()
    {
        QCOMPARE(OnlineModels::errorMessage(R"({"error":{"message":"bad key","type":"auth"}})"),
                 QString("bad key"));
        QCOMPARE(OnlineModels::errorMessage(R"({"error":"flat"})"), QString());
        QCOMPARE(OnlineModels::errorMessage("Unauthorized"), QString());
    }

    // What each provider is sent: the trimmed key in its header, never in
    // the address.
    void requests_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("claude") << "claude" << "/v1/models" << "limit=100" << QByteArray("x-api-key") << QByteArray("sk-ant-123");
        QTest::newRow("openai") << "openai" << "/v1/models" << "" << QByteArray("authorization") << QByteArray("Bearer sk-ant-123");
        QTest::newRow("gemini") << "gemini" << "/v1beta/models" << "" << QByteArray("x-goog-api-key") << QByteArray("sk-ant-123");
    }

    void requests()
    {
        QFETCH(QString, provider);
        QFETCH(QString, path);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        FakeSystemProbe probe(16);
        m_server.setFallback(LoopbackHttpServer::Response::json(200, R"({"data":[],"models":[]})"));
        auto tab = makeTab(provider, "  sk-ant-123 \t", "m");
        tab->onFetchModelsClicked();
        QCOMPARE(tab->hintLabel()->text(), QString("Fetching available models..."));
        QVERIFY(!tab->fetchButton()->isEnabled());
        QTRY_VERIFY(tab->fetchButton()->isEnabled());

        QCOMPARE(m_server.requests().size(), 1);
        const LoopbackHttpServer::Request r = m_server.requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, path);
        QTEST(r.query, "query");
        QCOMPARE(r.header(header), value);
        if (provider == "claude")
            QCOMPARE(r.header("anthropic-version"), QByteArray("2023-06-01"));
        QVERIFY(!r.rawPath.contains("sk-ant-123"));
        QVERIFY(!r.rawPath.contains("key="));
        // Only the one header carries the key.
        int carriers = 0;
        for (const auto& h : r.headers)
            carriers += h.second.contains("sk-ant-123") ? 1 : 0;
        QCOMPARE(carriers, 1);
        QCOMPARE(tab->hintLabel()->text(), QString("No usable models found for this key."));
    }

    void emptyKeyAsksFirst()
    {
        FakeSystemProbe probe(16);
        auto tab = makeTab("openai", "   ", "gpt-4o");
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        tab->fetchButton()->click();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.first().title, QString("API Key Required"));
        QCOMPARE(answers.requests.first().text,
                 QString("Enter your API key first, then click \"Fetch Available Models\"."));
        QVERIFY(tab->fetchButton()->isEnabled());
        QTest::qWait(50);
        QCOMPARE(m_server.requests().size(), 0);
    }

    void listFillsTheBoxSorted_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("selected");
        QTest::newRow("openai keeps the typed model")
            << "openai" << "/v1/models" << kOpenAiList << "o3"
            << QStringList{"chatgpt-4o-latest", "gpt-4o", "gpt-4o", "o1-mini", "o3", "o4x"} << "o3";
        QTest::newRow("claude, typed model not listed: the first")
            << "claude" << "/v1/models" << kClaudeList << "claude-old"
            << QStringList{"Claude-Old", "claude-haiku-4", "claude-sonnet-5"} << "Claude-Old";
        QTest::newRow("gemini")
            << "gemini" << "/v1beta/models" << kGeminiList << "gemini-2.5-pro"
            << QStringList{"gemini-2.5-flash", "gemini-2.5-pro", "tunedModels/mine"} << "gemini-2.5-pro";
    }

    void listFillsTheBoxSorted()
    {
        QFETCH(QString, provider);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, typed);
        FakeSystemProbe probe(16);
        m_server.setResponse(path, LoopbackHttpServer::Response::json(200, body));
        auto tab = makeTab(provider, "k", typed);
        tab->onFetchModelsClicked();
        QTRY_VERIFY(tab->fetchButton()->isEnabled());
        QTEST(items(tab->modelBox()), "listed");
        QTEST(tab->modelBox()->currentText(), "selected");
        QCOMPARE(tab->hintLabel()->text(),
                 QString("Loaded %1 available models.").arg(tab->modelBox()->count()));
    }

    // Every failure leaves the model box as it was and the button usable.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("hint");
        QTest::newRow("401 with a message") << "401" << "Could not fetch models: bad key";
        QTest::newRow("message echoing the key") << "echo" << "Could not fetch models: API key [API key] is invalid";
        QTest::newRow("200 not JSON") << "html" << "No usable models found for this key.";
        QTest::newRow("500 without a message") << "500" << "";
        QTest::newRow("refused") << "refused" << "";
        QTest::newRow("stall") << "stall" << "Could not fetch models: the provider did not answer in time.";
        // Never silent for the time-out, but not done in time either.
        QTest::newRow("drip") << "drip"
                              << "Could not fetch models: the provider did not answer in time.";
        QTest::newRow("over 4 MiB")
            << "large"
            << "Could not fetch models: the answer was larger than 4 MiB and was refused.";
    }

    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, hint);
        FakeSystemProbe probe(16);
        const QString key = "sk-secret-999";
        if (kind == "401")
            m_server.setResponse("/v1/models", LoopbackHttpServer::Response::json(401, R"({"error":{"message":"bad key"}})"));
        else if (kind == "echo")
            m_server.setResponse("/v1/models", LoopbackHttpServer::Response::json(400, R"({"error":{"message":"API key sk-secret-999 is invalid"}})"));
        else if (kind == "html")
            m_server.setResponse("/v1/models", LoopbackHttpServer::Response::text(200, "<html>hi</html>", "text/html"));
        else if (kind == "500")
            m_server.setResponse("/v1/models", LoopbackHttpServer::Response::text(500, "oops"));
        else if (kind == "drip") {
            LoopbackHttpServer::Response drip =
                LoopbackHttpServer::Response::json(200, kOpenAiList);
            drip.pieceSize = 1;
            drip.pieceIntervalMs = 100;
            m_server.setResponse("/v1/models", drip);
        } else if (kind == "large") {
            m_server.setResponse("/v1/models",
                                 LoopbackHttpServer::Response::json(
                                     200, "[" + QByteArray(5 * 1024 * 1024, ' ') + "]"));
        } else if (kind == "stall") {
            LoopbackHttpServer::Response stall;
            stall.stall = true;
            m_server.setResponse("/v1/models", stall);
        } else if (kind == "refused") {
            // A port nobody listens on.
            QTcpServer probePort;
            QVERIFY(probePort.listen(QHostAddress::LocalHost));
            const quint16 port = probePort.serverPort();
            probePort.close();
            pointProvidersAt(QUrl(QString("http://127.0.0.1:%1").arg(port)));
        }

        auto tab = makeTab("openai", key, "gpt-4o");
        tab->modelBox()->addItem("gpt-4.1");
        tab->modelBox()->setCurrentText("my-typed");
        tab->setModelListTimeoutMs(500);
        tab->onFetchModelsClicked();
        QVERIFY(!tab->fetchButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(tab->fetchButton()->isEnabled(), 10000);

        QCOMPARE(items(tab->modelBox()), QStringList({"gpt-4o", "gpt-4.1"}));
        QCOMPARE(tab->modelBox()->currentText(), QString("my-typed"));
        const QString shown = tab->hintLabel()->text();
        if (hint.isEmpty()) {
            // The network layer's own words.
            QVERIFY2(shown.startsWith("Could not fetch models: ") && shown.size() > 24, qPrintable(shown));
            QVERIFY(!shown.contains("did not answer in time"));
        } else {
            QCOMPARE(shown, hint);
        }
        QVERIFY(!shown.contains(key));
    }

    void providerChangeDuringARequest()
    {
        FakeSystemProbe probe(16);
        LoopbackHttpServer::Response slow = LoopbackHttpServer::Response::json(200, kOpenAiList);
        slow.delayMs = 300;
        m_server.setResponse("/v1/models", slow);
        auto tab = makeTab("openai", "k", "o3");
        tab->onFetchModelsClicked();
        QTRY_COMPARE(m_server.requests().size(), 1);
        // Claude's rules would keep "claude-in-openai" and "dall-e-3".
        tab->providerBox()->setCurrentIndex(tab->providerBox()->findData("claude"));
        QCOMPARE(tab->modelBox()->currentText(), QString("claude-sonnet-5"));
        QTRY_VERIFY(tab->fetchButton()->isEnabled());
        QCOMPARE(items(tab->modelBox()),
                 QStringList({"chatgpt-4o-latest", "gpt-4o", "gpt-4o", "o1-mini", "o3", "o4x"}));
        QCOMPARE(tab->modelBox()->currentText(), QString("chatgpt-4o-latest"));
        QCOMPARE(m_server.requests().size(), 1);
    }

    void closingTheTabDuringARequest()
    {
        FakeSystemProbe probe(16);
        LoopbackHttpServer::Response stall;
        stall.stall = true;
        m_server.setResponse("/v1/models", stall);
        auto tab = makeTab("openai", "k", "o3");
        tab->onFetchModelsClicked();
        QTRY_COMPARE(m_server.requests().size(), 1);
        tab.reset();
        QTest::qWait(50);
    }

private:
    LoopbackHttpServer m_server;
};

QTEST_MAIN(TestOnlineModels)
#include "tst_onlinemodels.moc"
