/*
 * Turns the chat settings and the running conversation into one HTTP request for the chosen
 * engine. The engine is derived from the AI mode and the provider name. The history grows by
 * appendUserTurn, which keeps it bounded. Just before sending, outgoingMessages folds the verified
 * data and the context block, joined by questionPrefix, into a copy of the last turn. build then
 * picks the endpoint, the key header and an engine-specific JSON body that reshapes the same
 * role/content messages.
 */
#include "ai/chatrequests.h"

#include "ai/provideraddresses.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ChatRequests {

Engine engineFor(int aiMode, const QString& provider)
{
    // Only mode 1 is online; any other value, including ones no setting defines, falls back to the
    // local server.
    if (aiMode != 1)
        return Engine::Local;
    if (provider == QLatin1String("claude"))
        return Engine::Anthropic;
    if (provider == QLatin1String("gemini"))
        return Engine::Gemini;
    // Any provider name other than the two matched above, including an empty one, is treated as
    // OpenAI.
    return Engine::OpenAI;
}

bool isOnline(Engine engine)
{
    return engine != Engine::Local;
}

QString modelFor(Engine engine, const QString& onlineModel)
{
    // An empty onlineModel picks the engine's built-in default; any non-empty value is used as
    // given.
    switch (engine) {
    case Engine::Anthropic:
        return onlineModel.isEmpty() ? QStringLiteral("claude-sonnet-5") : onlineModel;
    case Engine::Gemini:
        return onlineModel.isEmpty() ? QStringLiteral("gemini-3.1-pro-preview") : onlineModel;
    case Engine::OpenAI:
        return onlineModel.isEmpty() ? QStringLiteral("gpt-5") : onlineModel;
    case Engine::Local:
        break;
    }
    // The local engine has no model name, so the result is empty.
    return QString();
}

QJsonArray appendUserTurn(const QJsonArray& history, const QString& question)
{
    QJsonArray out = history;
    out.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("content"), question}});
    // When the limit is passed, entry 0 stays and only the newest entries fill the remaining
    // slots, so the result holds exactly MaxHistoryEntries items. With a limit of 10 and 11
    // entries, entry 0 and then entries 2 to 10 are kept.
    if (out.size() > MaxHistoryEntries) {
        QJsonArray trimmed;
        trimmed.append(out.at(0));
        for (qsizetype i = out.size() - (MaxHistoryEntries - 1); i < out.size(); ++i)
            trimmed.append(out.at(i));
        out = trimmed;
    }
    return out;
}

QString contextBlock(const QString& context, int limit)
{
    if (context.isEmpty())
        return QString();
    QString text = context;
    // limit counts characters of the document's text only; a kept header and the truncation marker
    // make the result longer than limit.
    if (text.size() > limit) {
        const QString truncated = QStringLiteral("... [truncated]");
        const qsizetype headerEnd = text.indexOf(QLatin1String("\n\n"));
        // A header is kept only when the text starts with the document prefix and contains a blank
        // line. Otherwise the whole text, header and all, is cut at limit.
        if (text.startsWith(QLatin1String("Book/Document:")) && headerEnd >= 0) {
            // A document keeps its name line whole; only its text is cut.
            const QString header = text.left(headerEnd + 2);
            text = header + text.mid(headerEnd + 2).left(limit) + truncated;
        } else {
            text = text.left(limit) + truncated;
        }
    }
    // The text is wrapped in double quotes without escaping any quotes inside it. The closing rule
    // line separates it from the question that follows.
    return QStringLiteral(
               "CONTEXT INFORMATION (This is what the user is currently viewing in their Bible "
               "study app, but ONLY reference it if their question is directly related to it. If "
               "the user asks a general question, does a word study, or discusses a topic not "
               "found in this context, ignore this context completely and answer their question "
               "generally):")
        + QLatin1Char('\n') + QLatin1Char('"') + text + QLatin1Char('"')
        + QStringLiteral("\n\n---\n");
}

QString questionPrefix(const QString& verifiedBlock, const QString& contextBlockText)
{
    QString prefix;
    // The verified block, when present, comes first and is followed by a blank line; an empty
    // context block adds nothing.
    if (!verifiedBlock.isEmpty())
        prefix += verifiedBlock + QStringLiteral("\n\n");
    prefix += contextBlockText;
    return prefix;
}

QJsonArray outgoingMessages(const QJsonArray& history, const QString& prefix,
                            const QString& question)
{
    QJsonArray out = history;
    // An empty prefix or an empty history returns the copy unchanged, so the last turn then
    // carries the bare question.
    if (prefix.isEmpty() || out.isEmpty())
        return out;
    // Only the last entry is rewritten, on a copy; the history passed in keeps its original
    // question text.
    QJsonObject last = out.last().toObject();
    last.insert(QStringLiteral("content"), prefix + QStringLiteral("USER QUESTION: ") + question);
    out.replace(out.size() - 1, last);
    return out;
}

QUrl endpointFor(const Settings& settings)
{
    switch (settings.engine) {
    case Engine::Anthropic:
        return ProviderAddresses::endpoint(settings.baseUrl, QStringLiteral("/v1/messages"));
    case Engine::Gemini:
        // The model id may come from the provider's own model list: encode it
        // so it stays one path segment whatever it holds.
        return ProviderAddresses::endpoint(
            settings.baseUrl, QStringLiteral("/v1beta/models/")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(settings.model))
                                  + QStringLiteral(":generateContent"));
    case Engine::OpenAI:
    case Engine::Local:
        break;
    }
    // OpenAI and the local server share the chat-completions path under their own base URLs.
    return ProviderAddresses::endpoint(settings.baseUrl, QStringLiteral("/v1/chat/completions"));
}

namespace {

// Returns the content of the first system message only; an empty string means there is none.
QString systemContent(const QJsonArray& messages)
{
    for (const QJsonValue& v : messages) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("role")).toString() == QLatin1String("system"))
            return m.value(QStringLiteral("content")).toString();
    }
    return QString();
}

} // namespace

QJsonObject bodyFor(const Settings& settings, const QJsonArray& messages)
{
    QJsonObject body;
    switch (settings.engine) {
    // The system message moves to the top-level "system" field and is dropped from the list; the
    // remaining roles are copied unchanged.
    case Engine::Anthropic: {
        body.insert(QStringLiteral("model"), settings.model);
        body.insert(QStringLiteral("max_tokens"), settings.maxTokens);
        body.insert(QStringLiteral("temperature"), 0.7);
        const QString system = systemContent(messages);
        if (!system.isEmpty())
            body.insert(QStringLiteral("system"), system);
        QJsonArray list;
        for (const QJsonValue& v : messages) {
            const QJsonObject m = v.toObject();
            const QString role = m.value(QStringLiteral("role")).toString();
            if (role == QLatin1String("system"))
                continue;
            list.append(QJsonObject{{QStringLiteral("role"), role},
                                    {QStringLiteral("content"), m.value(QStringLiteral("content"))}});
        }
        body.insert(QStringLiteral("messages"), list);
        break;
    }
    case Engine::Gemini: {
        QJsonArray contents;
        for (const QJsonValue& v : messages) {
            const QJsonObject m = v.toObject();
            const QString role = m.value(QStringLiteral("role")).toString();
            if (role == QLatin1String("system"))
                continue;
            // Only "assistant" becomes "model"; every other non-system role, whatever it is, is
            // sent as "user".
            const QString geminiRole = role == QLatin1String("assistant") ? QStringLiteral("model")
                                                                          : QStringLiteral("user");
            contents.append(QJsonObject{
                {QStringLiteral("role"), geminiRole},
                {QStringLiteral("parts"),
                 QJsonArray{QJsonObject{{QStringLiteral("text"), m.value(QStringLiteral("content"))}}}}});
        }
        body.insert(QStringLiteral("contents"), contents);
        const QString system = systemContent(messages);
        if (!system.isEmpty()) {
            body.insert(QStringLiteral("systemInstruction"),
                        QJsonObject{{QStringLiteral("parts"),
                                     QJsonArray{QJsonObject{{QStringLiteral("text"), system}}}}});
        }
        // thinkingBudget 0 turns off the model's thinking tokens, so the whole maxOutputTokens
        // budget goes to the answer.
        body.insert(QStringLiteral("generationConfig"),
                    QJsonObject{{QStringLiteral("temperature"), 0.7},
                                {QStringLiteral("maxOutputTokens"), settings.maxTokens},
                                {QStringLiteral("thinkingConfig"),
                                 QJsonObject{{QStringLiteral("thinkingBudget"), 0}}}});
        break;
    }
    case Engine::OpenAI:
        // Only OpenAI names a model. It then falls through to share the message list and fixed
        // settings with the local server, which is sent no model name.
        body.insert(QStringLiteral("model"), settings.model);
        Q_FALLTHROUGH();
    case Engine::Local:
        body.insert(QStringLiteral("messages"), messages);
        body.insert(QStringLiteral("temperature"), 0.7);
        body.insert(QStringLiteral("max_tokens"), settings.maxTokens);
        body.insert(QStringLiteral("stream"), false);
        break;
    }
    return body;
}

Built build(const Settings& settings, const QJsonArray& messages)
{
    Built built;
    built.url = endpointFor(settings);
    // The content type is added for every engine; after it comes the key header, and the local
    // server gets none.
    built.headers.emplaceBack("Content-Type", "application/json");
    switch (settings.engine) {
    case Engine::Anthropic:
        built.headers.emplaceBack("x-api-key", settings.apiKey.toUtf8());
        built.headers.emplaceBack("anthropic-version", "2023-06-01");
        break;
    case Engine::Gemini:
        // In a header, never in the URL: URLs end up in error texts and logs.
        built.headers.emplaceBack("x-goog-api-key", settings.apiKey.toUtf8());
        break;
    case Engine::OpenAI:
        // The key is appended after the scheme word and its space, giving "Bearer " followed by
        // the key, as the header expects.
        built.headers.emplaceBack("Authorization", "Bearer " + settings.apiKey.toUtf8());
        break;
    case Engine::Local:
        break;
    }
    // The body is serialised as indented JSON.
    built.body = QJsonDocument(bodyFor(settings, messages)).toJson(QJsonDocument::Indented);
    return built;
}

} // namespace ChatRequests
