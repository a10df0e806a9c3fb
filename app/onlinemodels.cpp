/*
 * Builds the GET request that asks a cloud provider for its model list, and turns the JSON answer
 * into a capped list of model names. The caller sends the request from request(), passes the reply
 * body with the same provider code to parse(), and shows loadedText() with the listed and usable
 * counts that parse() reports; for an error answer it can show errorMessage(). The provider code
 * picks matching branches in request() and parse(): "claude", "openai", and anything else as
 * Gemini.
 */
#include "onlinemodels.h"

#include "ai/provideraddresses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace OnlineModels {

// Each branch sets only the address and the headers that carry the key. The limits shared by all
// providers are applied after the branch, so a new provider needs one more branch here and a
// matching one in parse().
RequestGate::Request request(const QString& provider, const QString& key, int timeoutMs)
{
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    if (provider == QLatin1String("claude")) {
        url = ProviderAddresses::endpoint(ProviderAddresses::baseUrl(ProviderAddresses::Anthropic),
                                          QStringLiteral("/v1/models"));
        // Only the Anthropic list is asked for with a limit query; the other two addresses carry
        // no query.
        url.setQuery(QStringLiteral("limit=100"));
        headers = {{"x-api-key", key.toUtf8()}, {"anthropic-version", "2023-06-01"}};
    } else if (provider == QLatin1String("openai")) {
        url = ProviderAddresses::endpoint(ProviderAddresses::baseUrl(ProviderAddresses::OpenAI),
                                          QStringLiteral("/v1/models"));
        // The literal and the QByteArray from toUtf8() concatenate to one QByteArray: key "abc"
        // gives "Bearer abc".
        headers = {{"Authorization", "Bearer " + key.toUtf8()}};
    } else {
        // Any code other than the two above lands here, including an empty or misspelled one.
        url = ProviderAddresses::endpoint(ProviderAddresses::baseUrl(ProviderAddresses::Gemini),
                                          QStringLiteral("/v1beta/models"));
        headers = {{"x-goog-api-key", key.toUtf8()}};
    }
    // The one timeoutMs value serves as the request's timeout and also, through a QDeadlineTimer
    // started now, as its absolute deadline.
    RequestGate::Request request(url, RequestGate::Redirects::Refuse, timeoutMs,
                                 RequestGate::Deadline::until(QDeadlineTimer(timeoutMs)));
    request.headers = headers;
    request.replyBudget = MaxReplyBytes;
    return request;
}

bool isOpenAiChatModel(const QString& id)
{
    // Matching is by prefix and case-sensitive: "gpt-4o" and "o3-mini" pass, while "GPT-4" and
    // "text-embedding-3-small" do not.
    for (const char* prefix : {"gpt-", "o1", "o3", "o4", "chatgpt-"})
        if (id.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool isUsableName(const QString& name)
{
    // size() counts UTF-16 code units, so a name of 200 units passes and one of 201 fails.
    if (name.isEmpty() || name.size() > kMaxModelNameChars)
        return false;
    // A single Cc control, such as a tab or newline, or a Unicode line or paragraph separator,
    // rejects the whole name.
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// parse() counts every usable name but keeps at most kMaxModels. With listed 1000 and usable 1250
// this gives "Loaded the first 1,000 of 1,250 available models." (%L groups digits by locale),
// while 12 and 12 give "Loaded 12 available models."
QString loadedText(qsizetype listed, qsizetype usable)
{
    // Only a list cut at kMaxModels lists fewer than it found.
    if (usable > listed)
        return QStringLiteral("Loaded the first 1,000 of %L1 available models.")
            .arg(qlonglong(usable));
    return QStringLiteral("Loaded %1 available models.").arg(listed);
}

QStringList parse(const QString& provider, const QByteArray& body, qsizetype* usable)
{
    // Malformed JSON, or JSON whose top level is not an object, yields an empty object here, so
    // every lookup below finds nothing and the result is an empty list with usable 0.
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    QStringList models;
    qsizetype found = 0;
    // take() counts each usable name even after the cap is reached, so found can exceed
    // models.size(); loadedText() reports that difference.
    const auto take = [&](const QString& name) {
        if (!isUsableName(name))
            return;
        ++found;
        if (models.size() < kMaxModels)
            models.append(name);
    };
    if (provider == QLatin1String("claude") || provider == QLatin1String("openai")) {
        const bool openAi = provider == QLatin1String("openai");
        const QJsonArray data = root.value(QLatin1String("data")).toArray();
        for (const QJsonValue& entry : data) {
            const QString id = entry.toObject().value(QLatin1String("id")).toString();
            // Entries that are not objects, or that lack a string "id", give an empty id and are
            // skipped.
            if (id.isEmpty())
                continue;
            // Anthropic ids are all taken; OpenAI ids must also pass the chat-model prefix test.
            if (!openAi || isOpenAiChatModel(id))
                take(id);
        }
        // usable is optional; both branches write it before returning.
        if (usable)
            *usable = found;
        return models;
    }
    const QJsonArray list = root.value(QLatin1String("models")).toArray();
    for (const QJsonValue& entry : list) {
        const QJsonObject model = entry.toObject();
        const QJsonArray methods =
            model.value(QLatin1String("supportedGenerationMethods")).toArray();
        // A Gemini model without "generateContent" among its methods, or without the array at all,
        // is neither listed nor counted.
        if (!methods.contains(QJsonValue(QStringLiteral("generateContent"))))
            continue;
        QString name = model.value(QLatin1String("name")).toString();
        // "models/gemini-x" becomes "gemini-x". A name without the prefix is kept whole, and a
        // missing name ends up empty and is rejected by take().
        if (name.startsWith(QLatin1String("models/")))
            name.remove(0, 7);
        take(name);
    }
    if (usable)
        *usable = found;
    return models;
}

QString errorMessage(const QByteArray& body)
{
    // Each step yields an empty object or value when its part is missing or of another type. So
    // any body without a string at error.message, invalid JSON included, gives an empty string.
    return QJsonDocument::fromJson(body)
        .object()
        .value(QLatin1String("error"))
        .toObject()
        .value(QLatin1String("message"))
        .toString();
}

} // namespace OnlineModels
