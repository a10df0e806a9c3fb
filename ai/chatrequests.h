#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The rules that turn the conversation into one chat request: which engine
// answers, how the newest question is prefixed with the verified data and the
// current tab's context, and the URL, headers and body each engine expects.
// Pure functions over their arguments; the panel supplies the settings.
namespace ChatRequests {

enum class Engine {
    Anthropic,
    Gemini,
    OpenAI,
    Local,
};

// Port of the local model server.
constexpr int LocalServerPort = 8085;

// Silence after which a request is given up. A local server on the
// processor sends a long answer all at once, minutes after the question.
constexpr int OnlineTransferTimeoutMs = 180000;
constexpr int LocalTransferTimeoutMs = 1800000;

// Larger answers are refused: no chat answer comes near this, and parsing
// and showing one would stall the window.
constexpr qint64 MaxReplyBytes = 1048576;

// The longest answer text shown: 32 characters for each of the 4,096 tokens
// of the longest answer length offered. Longer text is refused, as no real
// answer is that long and laying it out would stall the window.
constexpr int MaxAnswerChars = 131072;

// Time from a question's first post after which it is given up even while
// bytes still arrive, so a server that trickles its answer cannot hold the
// chat. A busy provider's retries count within it.
constexpr int OnlineDeadlineMs = 300000;
constexpr int LocalDeadlineMs = 3600000;

// Context limits in characters.
constexpr int OnlineContextLimit = 8000;
constexpr int LocalContextLimit = 4000;

// History size right after a user turn: the system message and the 10
// newest turns.
constexpr int MaxHistoryEntries = 11;

// aiMode 1 picks a cloud provider by its exact id ("claude", "gemini", any
// other value OpenAI); any other mode is the local server.
Engine engineFor(int aiMode, const QString& provider);
bool isOnline(Engine engine);

// The model a request names: the chosen one, else the engine's default
// ("claude-sonnet-5", "gemini-3.1-pro-preview", "gpt-5"; none for local).
QString modelFor(Engine engine, const QString& onlineModel);

// Appends {"role": "user", "content": question} and keeps the system message
// and the 10 newest turns.
QJsonArray appendUserTurn(const QJsonArray& history, const QString& question);

// The context block for the newest question ("" when the context is empty),
// cut to the limit as documents and other tabs are cut.
QString contextBlock(const QString& context, int limit);

// The prefix for the newest question: the verified data block and "\n\n"
// when there is one, then the context block.
QString questionPrefix(const QString& verifiedBlock, const QString& contextBlock);

// The messages as sent: a copy of the history whose last message carries
// prefix + "USER QUESTION: " + question when a prefix exists.
QJsonArray outgoingMessages(const QJsonArray& history, const QString& prefix,
                            const QString& question);

struct Settings {
    Engine engine = Engine::Local;
    QString model;          // as given by modelFor
    int maxTokens = 1024;
    QString apiKey;
    QUrl baseUrl;           // provider address, or http://127.0.0.1:<port> for local
};

struct Built {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;        // indented JSON
};

// The request URL for an engine.
QUrl endpointFor(const Settings& settings);

// The body object for an engine, from the outgoing messages.
QJsonObject bodyFor(const Settings& settings, const QJsonArray& messages);

// URL, headers and indented JSON body.
Built build(const Settings& settings, const QJsonArray& messages);

} // namespace ChatRequests
