#include "ai/provideraddresses.h"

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
    if (value.isEmpty())
        return defaultUrl(provider);
    const QUrl url(value, QUrl::StrictMode);
    if (!isAcceptable(url)) {
        qWarning() << "Ignoring the AI provider address" << settingsKey(provider) << "="
                   << redacted(url)
                   << ": only https, or http on this computer, is used; using"
                   << defaultUrl(provider).toString();
        return defaultUrl(provider);
    }
    return url;
}

bool ProviderAddresses::isLoopbackHost(const QString& host)
{
    const QString h = host.toLower();
    if (h == QLatin1String("localhost") || h == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8 written as four decimal numbers.
    const QStringList parts = h.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok);
        if (!ok || n < 0 || n > 255 || parts[i].isEmpty())
            return false;
        if (i == 0 && n != 127)
            return false;
    }
    return true;
}

bool ProviderAddresses::isAcceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl ProviderAddresses::endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString ProviderAddresses::redacted(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
