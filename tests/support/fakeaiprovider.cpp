#include "fakeaiprovider.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// Compact output keeps each log entry on a single line, which the newline-separated log depends
// on.
QByteArray toJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The content of the request's last message, in each provider's shape.
QString lastMessage(FakeAiProvider::Provider provider, const QJsonObject& body)
{
    // Gemini splits a message into parts, and their texts are joined with nothing between them:
    // parts [{text:"a"},{text:"b"}] give "ab".
    if (provider == FakeAiProvider::Gemini) {
        const QJsonArray contents = body.value("contents").toArray();
        if (contents.isEmpty())
            return QString();
        QString text;
        for (const QJsonValue& part : contents.last().toObject().value("parts").toArray())
            text += part.toObject().value("text").toString();
        return text;
    }
    // Anthropic and OpenAI both keep a messages array, and the last entry's content is read as a
    // string; content that isn't a string gives an empty string.
    const QJsonArray messages = body.value("messages").toArray();
    return messages.isEmpty() ? QString()
                              : messages.last().toObject().value("content").toString();
}

// Each provider gets its own busy error: Anthropic answers with 529, and the others with 503.
LoopbackHttpServer::Response busyResponse(FakeAiProvider::Provider provider)
{
    switch (provider) {
    case FakeAiProvider::Anthropic:
        return LoopbackHttpServer::Response::json(
            529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})");
    case FakeAiProvider::Gemini:
        return LoopbackHttpServer::Response::json(
            503, R"({"error":{"code":503,"message":"The model is overloaded. Please try again later.","status":"UNAVAILABLE"}})");
    default:
        return LoopbackHttpServer::Response::json(
            503, R"({"error":{"message":"The server is overloaded, please try again later.","type":"server_error","code":null}})");
    }
}

// Overloaded answers are rate-limit errors with status 429; only Gemini gets its own body shape.
LoopbackHttpServer::Response overloadedResponse(FakeAiProvider::Provider provider)
{
    if (provider == FakeAiProvider::Gemini)
        return LoopbackHttpServer::Response::json(
            429, R"({"error":{"code":429,"message":"Resource exhausted: the model is overloaded.","status":"RESOURCE_EXHAUSTED"}})");
    return LoopbackHttpServer::Response::json(
        429, R"({"error":{"message":"Rate limited: the model is overloaded.","type":"rate_limit_error"}})");
}

// Builds the refusal for a rejected key: Gemini answers 400 as its API does, and the others answer
// 401.
LoopbackHttpServer::Response refusal(FakeAiProvider::Provider provider)
{
    switch (provider) {
    case FakeAiProvider::Anthropic:
        return LoopbackHttpServer::Response::json(
            401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})");
    case FakeAiProvider::Gemini:
        return LoopbackHttpServer::Response::json(
            400, R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT"}})");
    default:
        return LoopbackHttpServer::Response::json(
            401, R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})");
    }
}

} // namespace

FakeAiProvider::FakeAiProvider(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{
    // The handler forwards each request to handle, which fills response on every path and returns
    // true.
    m_server.setHandler([this](const LoopbackHttpServer::Request& request,
                               LoopbackHttpServer::Response* response) {
        return handle(request, response);
    });
}

bool FakeAiProvider::listen(quint16 port)
{
    return m_server.listen(port);
}

// Each queue call appends answers, and later requests each consume one in order.
void FakeAiProvider::queueText(const QString& text, int delayMs)
{
    Answer a;
    a.texts = {text};
    a.delayMs = delayMs;
    queue(a);
}

void FakeAiProvider::queueParts(const QStringList& texts)
{
    Answer a;
    a.texts = texts;
    queue(a);
}

void FakeAiProvider::queueBusy(int count)
{
    // A count of zero or less queues nothing.
    for (int i = 0; i < count; ++i) {
        Answer a;
        a.kind = Answer::Busy;
        queue(a);
    }
}

void FakeAiProvider::queueOverloaded()
{
    Answer a;
    a.kind = Answer::Overloaded;
    queue(a);
}

void FakeAiProvider::queueNullContent()
{
    Answer a;
    a.kind = Answer::NullContent;
    queue(a);
}

void FakeAiProvider::queueRaw(int status, const QByteArray& body)
{
    Answer a;
    a.kind = Answer::Raw;
    a.status = status;
    a.body = body;
    queue(a);
}

// Returns the newest exchange's body as an object, or an empty object if there is no exchange or
// the body isn't a JSON object.
QJsonObject FakeAiProvider::lastBody() const
{
    if (m_exchanges.isEmpty())
        return {};
    return QJsonDocument::fromJson(m_exchanges.last().request.body).object();
}

// model is optional and is filled only for a Gemini path: "/v1beta/models/m1:generateContent"
// gives "m1".
FakeAiProvider::Provider FakeAiProvider::providerForPath(const QString& path, QString* model)
{
    if (path == QLatin1String("/v1/messages"))
        return Anthropic;
    if (path == QLatin1String("/v1/chat/completions"))
        return OpenAI;
    // The whole path must match, and the model segment can't contain a slash.
    static const QRegularExpression gemini(QStringLiteral("^/v1beta/models/([^/]+):generateContent$"));
    const QRegularExpressionMatch m = gemini.match(path);
    if (m.hasMatch()) {
        if (model)
            *model = m.captured(1);
        return Gemini;
    }
    return Unknown;
}

bool FakeAiProvider::handle(const LoopbackHttpServer::Request& request,
                            LoopbackHttpServer::Response* response)
{
    Exchange exchange;
    exchange.request = request;
    QString pathModel;
    exchange.provider = providerForPath(request.path, &pathModel);

    // finish is the single exit: it records the exchange with its final status and logs it, so
    // refused and malformed requests appear in m_exchanges too.
    auto finish = [&](const LoopbackHttpServer::Response& r) {
        *response = r;
        exchange.status = r.status;
        m_exchanges.append(exchange);
        log(exchange);
        return true;
    };

    // Wrong paths and non-POST methods are rejected before any key check, so keyAccepted is never
    // set for them.
    if (exchange.provider == Unknown || request.method != "POST")
        return finish(LoopbackHttpServer::Response::json(
            404, R"({"error":{"code":404,"message":"Not found","status":"NOT_FOUND"}})"));

    switch (exchange.provider) {
    case Anthropic:
        // Anthropic also needs a non-empty anthropic-version header; the right key without that
        // header is refused.
        exchange.keyAccepted = request.header("x-api-key") == m_key.toUtf8()
                               && !request.header("anthropic-version").isEmpty();
        break;
    case Gemini:
        exchange.keyAccepted = request.header("x-goog-api-key") == m_key.toUtf8();
        break;
    // An empty key accepts every request here; otherwise the authorization header must be exactly
    // "Bearer " followed by the key.
    default:
        // The local server takes no key.
        exchange.keyAccepted = m_key.isEmpty()
                               || request.header("authorization") == "Bearer " + m_key.toUtf8();
        break;
    }
    if (!exchange.keyAccepted)
        return finish(refusal(exchange.provider));

    // The body must parse as a JSON object; malformed JSON or a top-level array gives a 400 even
    // after the key was accepted.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return finish(LoopbackHttpServer::Response::json(
            400, R"({"error":{"code":400,"message":"Invalid JSON payload received.","status":"INVALID_ARGUMENT"}})"));
    const QJsonObject body = doc.object();

    // Only requests that got this far consume a queued answer, and refused ones leave the queue
    // untouched; with an empty queue, a last message "hi" yields the text "Echo: hi".
    Answer answer;
    if (!m_answers.isEmpty())
        answer = m_answers.takeFirst();
    else
        answer.texts = {QStringLiteral("Echo: ") + lastMessage(exchange.provider, body)};

    LoopbackHttpServer::Response r;
    switch (answer.kind) {
    case Answer::Busy:
        r = busyResponse(exchange.provider);
        break;
    case Answer::Overloaded:
        r = overloadedResponse(exchange.provider);
        break;
    case Answer::Raw:
        r = LoopbackHttpServer::Response::json(answer.status, answer.body);
        break;
    case Answer::Text:
    // NullContent keeps a text response's shape but drops its text: an empty content or parts
    // array for Anthropic and Gemini, and a null content for OpenAI.
    case Answer::NullContent: {
        QJsonObject out;
        const bool nullContent = answer.kind == Answer::NullContent;
        if (exchange.provider == Anthropic) {
            QJsonArray content;
            // A thinking block ahead of the text blocks means a client can't assume content[0] is
            // text.
            if (answer.nonTextBlockFirst)
                content.append(QJsonObject{{"type", "thinking"}, {"thinking", "Considering the passage."},
                                           {"signature", "sig"}});
            if (!nullContent)
                for (const QString& t : answer.texts)
                    content.append(QJsonObject{{"type", "text"}, {"text", t}});
            out = QJsonObject{{"id", "msg_fake"}, {"type", "message"}, {"role", "assistant"},
                              {"content", content}, {"stop_reason", "end_turn"}};
            // The reply names the scripted model if there is one, else the request body's model;
            // omitModel drops the field entirely.
            if (!answer.omitModel)
                out.insert("model", answer.model.isEmpty() ? body.value("model").toString() : answer.model);
        } else if (exchange.provider == Gemini) {
            QJsonArray parts;
            if (!nullContent)
                for (const QString& t : answer.texts)
                    parts.append(QJsonObject{{"text", t}});
            out = QJsonObject{{"candidates",
                               QJsonArray{QJsonObject{
                                   {"content", QJsonObject{{"role", "model"}, {"parts", parts}}},
                                   {"finishReason", "STOP"}}}}};
            // Gemini requests carry the model in the path rather than the body, so pathModel is
            // echoed.
            if (!answer.omitModel)
                out.insert("modelVersion", answer.model.isEmpty() ? pathModel : answer.model);
        } else {
            // OpenAI has a single content string, so scripted parts are joined with nothing
            // between: ["a","b"] gives "ab".
            const QJsonValue content = nullContent ? QJsonValue(QJsonValue::Null)
                                                   : QJsonValue(answer.texts.join(QString()));
            out = QJsonObject{
                {"id", "chatcmpl-fake"},
                {"object", "chat.completion"},
                {"choices", QJsonArray{QJsonObject{
                                {"index", 0},
                                {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                                {"finish_reason", "stop"}}}}};
            // The local server's requests name no model; it answers with none
            // unless one is scripted.
            const QString model = answer.model.isEmpty() ? body.value("model").toString() : answer.model;
            if (!answer.omitModel && !model.isEmpty())
                out.insert("model", model);
        }
        r = LoopbackHttpServer::Response::json(200, toJson(out));
        break;
    }
    }
    // The delay is copied from the answer whatever its kind; among the queue methods shown, only
    // queueText sets one.
    r.delayMs = answer.delayMs;
    return finish(r);
}

void FakeAiProvider::log(const Exchange& exchange) const
{
    // Without a log file name, nothing is written.
    if (m_logFile.isEmpty())
        return;
    // The array is indexed by the exchange's provider value, so its order has to line up with
    // Provider's values.
    static const char* const names[] = {"unknown", "anthropic", "gemini", "openai"};
    QJsonObject headers;
    for (const auto& h : exchange.request.headers) {
        // The key never reaches the log.
        if (h.first == "x-api-key" || h.first == "x-goog-api-key" || h.first == "authorization")
            continue;
        headers.insert(QString::fromLatin1(h.first), QString::fromUtf8(h.second));
    }
    // A key sent as a "key" query item is stripped from the log just as the key headers are.
    QUrlQuery query(exchange.request.query);
    query.removeAllQueryItems(QStringLiteral("key"));
    const QString loggedQuery = query.toString();
    const QJsonDocument body = QJsonDocument::fromJson(exchange.request.body);
    QJsonObject line{{"provider", names[exchange.provider]},
                     {"method", QString::fromLatin1(exchange.request.method)},
                     {"path", exchange.request.path},
                     {"query", loggedQuery},
                     {"headers", headers},
                     {"keyAccepted", exchange.keyAccepted},
                     {"status", exchange.status}};
    // Bodies that aren't JSON objects are logged as raw text so malformed requests still show what
    // was sent.
    if (body.isObject())
        line.insert("body", body.object());
    else
        line.insert("body", QString::fromUtf8(exchange.request.body));
    // The file is opened in append mode for each entry, so earlier entries remain; if the open
    // fails, the entry is dropped silently.
    QFile file(m_logFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(toJson(line) + '\n');
}
