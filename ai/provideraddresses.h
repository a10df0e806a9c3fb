#pragma once

#include <QString>
#include <QUrl>

// Where the three cloud AI providers are reached. Each address is a setting of
// "this-computer.ini" with the provider's public https host as default; the
// chat requests and the model lists read it afresh for every request. A value
// that is not https is ignored (and logged) unless its host is this computer
// (RequestGate::addressAllowed), so a key is never sent in the clear to
// another machine.
class ProviderAddresses
{
public:
    enum Provider {
        Anthropic,
        Gemini,
        OpenAI,
    };

    // "AI/anthropicUrl", "AI/geminiUrl", "AI/openaiUrl".
    static QString settingsKey(Provider provider);
    // "https://api.anthropic.com", "https://generativelanguage.googleapis.com",
    // "https://api.openai.com".
    static QUrl defaultUrl(Provider provider);

    // The address in use: the setting from "this-computer.ini" when it is
    // acceptable, else the default.
    static QUrl baseUrl(Provider provider);

    // The rule applied to a stored value: an empty value, an unreadable one, or
    // one that is neither https nor http on a loopback host gives the default.
    static QUrl resolve(Provider provider, const QString& storedValue);

    // The base address with the provider's path appended to its own path
    // (an address may carry a path prefix); query and fragment are dropped.
    static QUrl endpoint(const QUrl& base, const QString& path);
};
