#pragma once

#include "ai/chatrequests.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

// Slides as the reply hands them on: (title, bullet lines) in reply order.
using AiSlideList = QList<std::pair<QString, QList<QString>>>;

// What one reply becomes: the HTML shown under the reply header and the tagged
// blocks routed to the sermon editor.
struct ParsedReply {
    // The reply shown as when every routed block was taken (displayHtml()
    // with both applied).
    QString displayHtml;
    // The display copy before the manuscript and slides blocks leave it,
    // and those blocks as they stand in it; empty when not routed.
    QString display;
    QString manuscriptBlock;
    QString slidesBlock;
    // Preparation-sheet fields by lower-case tag; empty when the reply had no
    // usable block (nothing is sent then).
    QMap<QString, QString> prepFields;
    bool userAskedForPrep = false;
    // Trimmed manuscript text, plain with line breaks; empty when none.
    QString manuscript;
    AiSlideList slides;
};

// The text work on AI replies, free of widgets and of the network: taking the
// text out of each provider's answer, stripping the assistant's mode markers,
// routing the tagged blocks, and turning the rest into safe display HTML. The
// raw text is routed first; only then is the display copy escaped and given
// its bold text, reference links and paragraphs.
namespace ReplyParser {

// The reply text of a provider's answer: Anthropic's text blocks joined,
// Gemini's first candidate's parts joined, else the first choice's message
// content (OpenAI and the local server). Empty when the answer has none.
QString extractText(ChatRequests::Engine engine, const QByteArray& body);

// The answer's top-level "model" member; empty when absent.
QString answerModel(const QByteArray& body);

// The label shown in the reply header: the answer's model, else the chosen
// one, else the engine's default; without a path before the last "/" and
// without a final ".gguf"; cut to one line (ViewBound::line).
QString modelLabel(const QString& answerModel, bool online, const QString& onlineModel,
                   const QString& localModel);

// True when the question asks for a preparation sheet ("sermon", "prep",
// "sheet", "template" or "fill", any case, anywhere).
bool userAskedForPrep(const QString& question);

// The display copy without the assistant's mode markers, trimmed.
QString stripModeMarkers(const QString& text);

// The preparation-sheet fields of the first <SermonPrep> block (tags as
// written, case-sensitive); the later of two equal tags wins.
QMap<QString, QString> prepFields(const QString& raw);

// The slides of one <Slides> block's inner text.
AiSlideList slidesFrom(const QString& slidesInner);

// The whole reply.
ParsedReply parse(const QString& raw, const QString& lastQuestion);

// The reply's display HTML after routing: a block that was taken leaves the
// chat with a note saying where it went; one that was not (the user kept
// the slides there were, or no editor took it) stays readable in the chat,
// followed by a note saying it was not added.
QString displayHtml(const ParsedReply& reply, bool manuscriptApplied, bool slidesApplied);

// The slides as lines to read: each title, then its bullets, a blank line
// between slides.
QString readableSlides(const AiSlideList& slides);

// References beyond this many stay plain text: each link is a styled anchor
// the chat lays out, and a flood of them would stall the window.
constexpr int MaxLinkedReferences = 200;

// Escaped text to display HTML: bold, reference links (the first
// MaxLinkedReferences), paragraphs.
QString formatEscaped(const QString& escaped);

// The href of a reference link and back. The reference is percent-encoded
// into the path ("bible:///John%203%3A16"): a name with blanks and capitals
// is no valid URL host, and a link must survive the view's URL parsing.
QString bibleHref(const QString& reference);
// The reference of a link text (as written in the href, or a clicked URL's
// encoded form); a null string when it is no bible link.
QString referenceFromLink(const QString& link);

// True for an answer that says the provider is busy.
bool isBusy(int httpStatus, const QByteArray& body);

// Error text with every URL reduced to scheme, host and path, so no query
// (where keys used to travel), user name or password is shown or logged.
// After "://", everything up to the last "@" before the next "/" or the
// line's end goes, whatever characters the password holds.
QString redactUrls(const QString& text);

} // namespace ReplyParser
