#pragma once

#include <QString>

// The assistant's fixed instructions: the system message of every AI
// conversation. They set the assistant's identity and stance, the two answer
// modes, and the tags in which it must answer when asked for a preparation
// sheet, a manuscript or slides (the reply parser relies on those tags).
namespace AssistantInstructions {

// The text, decoded once on first use.
const QString& systemPrompt();

// The same text as stored in the program, UTF-8.
const char* systemPromptUtf8();

} // namespace AssistantInstructions
