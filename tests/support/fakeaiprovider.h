#pragma once

#include "loopbackhttpserver.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// A stand-in for the three cloud AI providers and the local model server,
// speaking their real non-streaming shapes over a LoopbackHttpServer:
//   Anthropic  POST /v1/messages                         x-api-key + anthropic-version
//   Gemini     POST /v1beta/models/<model>:generateContent  x-goog-api-key
//   OpenAI     POST /v1/chat/completions                 Authorization: Bearer <key>
//   local      POST /v1/chat/completions                 no key (when the key is empty)
// A wrong key gets the provider's own refusal (401 authentication_error,
// 400 INVALID_ARGUMENT, 401 invalid_api_key), an unknown path 404, a body that
// is not JSON 400. Unless an answer is queued, the reply is "Echo: " and the
// content of the request's last message.
class FakeAiProvider : public QObject
{
    Q_OBJECT
public:
    enum Provider {
        Unknown,
        Anthropic,
        Gemini,
        OpenAI,
    };

    struct Answer {
        enum Kind {
            Text,        // texts as blocks (Anthropic), parts (Gemini), joined (OpenAI)
            Busy,        // 529 overloaded_error, 503 UNAVAILABLE, 503 overloaded
            Overloaded,  // 429 with "overloaded" in the body
            NullContent, // OpenAI-style message content null; Anthropic/Gemini: no text
            Raw,         // status and body as given
        };
        Kind kind = Text;
        QStringList texts;
        bool nonTextBlockFirst = false;  // Anthropic: a thinking block before the text
        QString model;                   // "model"/"modelVersion" member; empty: default
        bool omitModel = false;
        int delayMs = 0;
        int status = 200;
        QByteArray body;
    };

    struct Exchange {
        Provider provider = Unknown;
        LoopbackHttpServer::Request request;
        bool keyAccepted = false;
        int status = 0;
    };

    explicit FakeAiProvider(const QString& key = QString(), QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    QUrl baseUrl() const { return m_server.baseUrl(); }
    LoopbackHttpServer& server() { return m_server; }

    void setKey(const QString& key) { m_key = key; }
    QString key() const { return m_key; }

    void queue(const Answer& answer) { m_answers.append(answer); }
    void queueText(const QString& text, int delayMs = 0);
    void queueParts(const QStringList& texts);
    void queueBusy(int count = 1);
    void queueOverloaded();
    void queueNullContent();
    void queueRaw(int status, const QByteArray& body);
    int queuedAnswers() const { return int(m_answers.size()); }

    QList<Exchange> exchanges() const { return m_exchanges; }
    int requestCount() const { return int(m_exchanges.size()); }
    // The last request's body as JSON.
    QJsonObject lastBody() const;

    // Appends one JSON line per request (never the key) to this file.
    void setLogFile(const QString& path) { m_logFile = path; }

    static Provider providerForPath(const QString& path, QString* model = nullptr);

private:
    bool handle(const LoopbackHttpServer::Request& request, LoopbackHttpServer::Response* response);
    void log(const Exchange& exchange) const;

    LoopbackHttpServer m_server;
    QString m_key;
    QList<Answer> m_answers;
    QList<Exchange> m_exchanges;
    QString m_logFile;
};
