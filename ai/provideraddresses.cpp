/*
 * Maps each provider to its settings key and default https host, and turns a stored address into
 * the base URL in use and then into a full endpoint URL.
 */
#include "ai/provideraddresses.h"

#include "core/requestgate.h"
#include "core/settingsstore.h"

#include <QDebug>
#include <QStringList>

QString ProviderAddresses::settingsKey(Provider provider)
{
    switch (provider) {
    case Anthropic:
        return QStringLiteral("AI/anthropicUrl");
    case Gemini:
        return QStringLiteral("AI/geminiUrl");
    case OpenAI:
        break;
    }
    // OpenAI, and any value outside the enum, falls through to here.
    return QStringLiteral("AI/openaiUrl");
}

QUrl ProviderAddresses::defaultUrl(Provider provider)
{
    switch (provider) {
    case Anthropic:
        return QUrl(QStringLiteral("https://api.anthropic.com"));
    case Gemini:
        return QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
    case OpenAI:
        break;
    }
    return QUrl(QStringLiteral("https://api.openai.com"));
}

QUrl ProviderAddresses::baseUrl(Provider provider)
{
    return resolve(provider, SettingsStore::local()->value(settingsKey(provider)).toString());
}

QUrl ProviderAddresses::resolve(Provider provider, const QString& storedValue)
{
    const QString value = storedValue.trimmed();
    // A blank or whitespace-only setting means no override.
    if (value.isEmpty())
        return defaultUrl(provider);
    const QUrl url(value, QUrl::StrictMode);
    // A refused address is logged in redacted form, without user part or query, so a stored secret
    // stays out of the log.
    if (!RequestGate::addressAllowed(url)) {
        qWarning() << "Ignoring the AI provider address" << settingsKey(provider) << "="
                   << RequestGate::redacted(url)
                   << ": only https, or http on this computer, is used; using"
                   << defaultUrl(provider).toString();
        return defaultUrl(provider);
    }
    return url;
}

QUrl ProviderAddresses::endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    // Any query or fragment on the base address is dropped.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
