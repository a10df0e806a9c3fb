#pragma once

#include "core/requestgate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The model-list requests of the three cloud providers and the reading of
// their answers, for the Settings tab's "Fetch Available Models". Providers
// are known by their codes: "claude", "openai", and anything else is Gemini.
// The key travels in a header only, never in the address.
namespace OnlineModels {

// A provider that has not answered within this long is given up: silent this
// long, or not finished this long after the request, whichever comes first.
constexpr int TransferTimeoutMs = 30000;

// Larger answers are refused: real model lists are tens of KB.
constexpr qint64 MaxReplyBytes = 4 * 1024 * 1024;

// A name longer than this, or holding a line break or another control
// character, is no model's: it is left out. Of the usable names only the
// first kMaxModels are listed.
constexpr int kMaxModelNameChars = 200;
constexpr int kMaxModels = 1000;

// The GET request for a provider's model list at the address configured for
// it; key is sent as given (the caller trims it). It carries the key, so a
// redirect is refused; it ends when silent for `timeoutMs` or not finished
// `timeoutMs` after it was sent, and past MaxReplyBytes.
RequestGate::Request request(const QString& provider, const QString& key, int timeoutMs);

// The usable model names of a readable answer, in the answer's order with
// duplicates: every Anthropic "data" id; the OpenAI "data" ids that begin
// with "gpt-", "o1", "o3", "o4" or "chatgpt-" (case-sensitive); the Gemini
// "models" that offer "generateContent", without their "models/" prefix;
// none longer than kMaxModelNameChars or holding a control character, and
// only the first kMaxModels. `usable`, when given, is how many usable names
// the answer held. Anything unreadable gives an empty list.
QStringList parse(const QString& provider, const QByteArray& body, qsizetype* usable = nullptr);

// True when `name` may be listed: not empty, at most kMaxModelNameChars,
// no control character (line breaks included).
bool isUsableName(const QString& name);

// The hint after a list was loaded: how many are listed, and of how many
// usable names when the list was cut.
QString loadedText(qsizetype listed, qsizetype usable);

// Whether an OpenAI model id is one of the chat models offered.
bool isOpenAiChatModel(const QString& id);

// The text at "error" → "message" of an error answer; empty when there is
// none.
QString errorMessage(const QByteArray& body);

} // namespace OnlineModels
