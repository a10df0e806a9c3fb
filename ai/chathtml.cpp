/*
 * Builds the fixed HTML fragments the AI chat shows. Each colour is filled in through
 * Palette::fill for the theme held in one file-wide value, which setTheme changes and every later
 * call reads. Colour placeholders are filled in the template before any outside text is appended,
 * so braces in a question, reply or error are never taken for a colour name. Outside text is cut
 * or broken with ViewBound helpers and then escaped. The displayHtml and escapedText arguments
 * arrive as markup and go in unchanged. The hover preview is the only fragment that ignores the
 * set theme.
 */
#include "ai/chathtml.h"

#include "ai/replyparser.h"
#include "core/theme.h"
#include "core/viewbound.h"

namespace {

// The theme the pieces are coloured for.
int g_theme = Themes::code(Theme::Dark);

// Replaces the {Role} placeholders in a constant template with colours for the current g_theme.
// Only the program's own templates pass through here, never outside text.
QString fill(const char* htmlTemplate)
{
    return Palette::fill(QString::fromUtf8(htmlTemplate), g_theme);
}

} // namespace

namespace ChatHtml {

// Affects only fragments built after the call; HTML already placed in the view keeps its old
// colours.
void setTheme(int code)
{
    g_theme = code;
}

int theme()
{
    return g_theme;
}

// Lists the roles the templates here name in their placeholders, so callers can see which palette
// entries the chat depends on.
QList<ColorRole> roles()
{
    return {ColorRole::AiChatReady,          ColorRole::AiChatNoteText,
            ColorRole::AiChatNoteBackground, ColorRole::AiChatError,
            ColorRole::AiChatExampleTitle,   ColorRole::AiChatExample,
            ColorRole::AiChatWarningBackground, ColorRole::AiChatWarningBorder,
            ColorRole::AiChatWarningText,    ColorRole::AiChatMuted,
            ColorRole::AiChatErrorBoxBackground, ColorRole::AiChatErrorBoxBorder,
            ColorRole::AiChatTransferNote,   ColorRole::AiChatLink,
            ColorRole::AiChatReplyText,      ColorRole::AiServerOutput,
            ColorRole::AiMemoryWarning};
}

QString colour(ColorRole role)
{
    return Palette::color(role, g_theme);
}

QString cloudReady()
{
    return fill("<div style='color: {AiChatReady}; font-weight: bold; margin-top: 20px; "
                "margin-bottom: 20px; text-align: left;'>Cloud AI is active and ready.</div>");
}

QString serverReady()
{
    return fill("<div style='color: {AiChatReady}; font-weight: bold; margin-top: 20px; "
                "margin-bottom: 20px; text-align: left;'>AI Server is online and ready.</div>");
}

QString stoppedNotice()
{
    return QStringLiteral("<b>Conversation reset. Biblical Study Assistant initialized.</b><br>")
           + fill("<div style='color: {AiChatNoteText}; background-color: {AiChatNoteBackground}; "
                  "padding: 10px; border-radius: 4px;'><i>Note: The AI server is currently "
                  "<b>stopped</b>. Please press the <b style='color: {AiChatError};'>Stopped</b> "
                  "button at the top to start the assistant.</i></div>");
}

QString examples()
{
    static const char* const items[] = {
        "Compare John 3:16 in ESV and KJV",
        "Word study on 'agape' in John 3:16",
        "Fill in the sermon prep sheet for Ezekiel 36:22-24",
        "Give me some cross references for 2 Timothy 3:16",
    };
    // The title and the item prefix are filled once each, and the prefix is reused for every
    // example instead of being filled inside the loop.
    QString html = fill("<p style='color: {AiChatExampleTitle}; margin-top: 10px;'>"
                        "<b>Try these examples:</b></p>");
    const QString itemStart =
        fill("<p style='margin-left: 10px; color: {AiChatExample};'>\u2022 ");
    for (const char* item : items)
        html += itemStart + QString::fromUtf8(item).toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

QString questionBlock(const QString& question)
{
    // Break points are inserted before escaping, so they can never land inside an entity such as
    // &amp; that escaping produces.
    QString text = ViewBound::breakRuns(question).toHtmlEscaped();
    // Newlines become <br> only after escaping; done earlier, the tags themselves would be escaped
    // into visible text.
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<div style='margin-bottom: 15px; line-height: 1.6; text-align: left;'>"
                          "<b>You:</b><br>")
           + text + QStringLiteral("</div>");
}

QString thinkingLine()
{
    return fill("<div id='thinking' style='color: {AiChatMuted};'><i>AI is thinking...</i></div>");
}

// The number is appended after fill, so ramGB 4 reads "Your system has 4GB RAM" in the warning
// colours.
QString hardwareWarning(int ramGB)
{
    return fill("<div style='background-color: {AiChatWarningBackground}; padding: 10px; "
                "border-radius: 4px; border-left: 4px solid {AiChatWarningBorder}; color: "
                "{AiChatWarningText}; margin-bottom: 10px;'><b>\u26a0\ufe0f Hardware Warning:</b> "
                "Your system has ")
           + QString::number(ramGB)
           + QStringLiteral("GB RAM. Local AI requires at least 8GB to run at a usable speed. We "
                            "recommend switching to <b>Online AI</b> in Settings for a better "
                            "experience.</div>");
}

QString missingKeyError()
{
    return fill("<span style='color: {AiChatError};'><b>Error:</b> Online AI selected but no API "
                "Key provided in Settings.</span>");
}

QString busyLine(int attempt, int of)
{
    // With attempt 2 and of 3 the line reads "Model is busy, retrying (2/3)...".
    return fill("<div style='color: {AiChatMuted};'><i>Model is busy, retrying (")
           + QString::number(attempt) + QLatin1Char('/') + QString::number(of)
           + QStringLiteral(")...</i></div>");
}

QString errorLine(const QString& errorString, const QByteArray& body)
{
    // URLs are redacted first, then the text is cut to the limit, then escaped. Escaping last
    // means the limit counts visible characters, not entity text.
    QString message = ViewBound::cut(ReplyParser::redactUrls(errorString), ViewBound::kErrorChars)
                          .toHtmlEscaped();
    if (!body.isEmpty()) {
        // No character takes more than four bytes, so the start of the
        // body decodes to more than is shown whenever there is more.
        const QString shown =
            ViewBound::cut(QString::fromUtf8(body.left(qsizetype(ViewBound::kErrorChars) * 4 + 4)),
                           ViewBound::kErrorChars);
        message += QStringLiteral("<br><br>")
                   + fill("<div style='background: {AiChatErrorBoxBackground}; padding: 10px; "
                          "border: 1px solid {AiChatErrorBoxBorder}; font-family: monospace; "
                          "font-size: 11px;'>")
                   + shown.toHtmlEscaped() + QStringLiteral("</div>");
    }
    // An empty body leaves only the escaped message; no box is added.
    return fill("<br><span style='color: {AiChatError};'><b>Error:</b> ") + message
           + QStringLiteral("</span>");
}

QString reply(const QString& engineLabel, const QString& modelLabel, const QString& displayHtml)
{
    // The labels are escaped after ViewBound::line, but displayHtml is inserted as given. The
    // caller must pass markup that has already been escaped or built from escaped parts.
    return fill("<div style='margin-bottom: 40px; color: {AiChatReplyText}; line-height: 1.6; "
                "text-align: left;'><b style='color: {AiChatLink};'>AI Helper</b> <span "
                "style='color: {AiChatMuted}; font-size: 11px;'>[")
           + ViewBound::line(engineLabel).toHtmlEscaped() + QStringLiteral(" \u2014 ")
           + ViewBound::line(modelLabel).toHtmlEscaped()
           + QStringLiteral("]</span>:<br><div style='margin-top: 10px; text-align: left;'>")
           + displayHtml + QStringLiteral("</div></div>");
}

QString loggingTo(const QString& logPath)
{
    // No colour placeholder is involved, so the template is a plain literal. The path is escaped
    // because it can hold characters such as & or <.
    return QStringLiteral("<i>Logging server output to: ") + logPath.toHtmlEscaped()
        + QStringLiteral("</i>");
}

QString logRefused(const QString& reason)
{
    return QStringLiteral("<i>") + reason.toHtmlEscaped() + QStringLiteral("</i>");
}

QString hardwareLine(int ramGB, const QString& gpuName, bool hasGpu)
{
    // With ramGB 16 and hasGpu false this reads "Hardware: 16GB RAM, No GPU, CPU Mode Active".
    // When hasGpu is false, gpuName is never shown.
    return fill("<div style='color: {AiChatMuted}; font-size: 11px; margin-bottom: 10px;'><i>")
        + QStringLiteral("Hardware: ") + QString::number(ramGB) + QStringLiteral("GB RAM, ")
        + (hasGpu ? gpuName.toHtmlEscaped() : QStringLiteral("No GPU")) + QStringLiteral(", ")
        + (hasGpu ? QStringLiteral("GPU") : QStringLiteral("CPU"))
        + QStringLiteral(" Mode Active</i></div>");
}

QString startingServer() { return QStringLiteral("<i>Starting AI Server...</i>"); }

QString serverOutputLogOnly()
{
    return QStringLiteral("<i>Further server output is written to the log only.</i>");
}

QString serverOutput(const QString& trimmedChunk)
{
    QString text = ViewBound::breakRuns(trimmedChunk).toHtmlEscaped();
    // CRLF pairs are replaced before lone newlines, so each Windows line ending gives one <br> and
    // leaves no stray carriage return.
    text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return fill("<code style='color: {AiServerOutput}; font-family: monospace; font-size: 11px;'>")
        + text + QStringLiteral("</code>");
}

QString vulkanNotice()
{
    return fill("<br><div style='background-color: {AiChatWarningBackground}; padding: 10px; "
                "border-left: 4px solid {AiMemoryWarning}; color: {AiChatWarningText};'><b>"
                "\u26a0\ufe0f GPU Acceleration Unavailable</b><br>Vulkan 1.2 is required but not "
                "found. This usually means your GPU drivers are outdated.<br>The AI will now run "
                "in <b>CPU Mode</b>, which is slower but stable.</div>");
}

QString serverStopped() { return QStringLiteral("<i>AI Server stopped.</i>"); }

QString serverStartError()
{
    return fill("<span style='color: {AiChatError};'>Error starting AI Server. Check if binary "
                "exists and has permissions.</span>");
}

QString notStarted() { return QStringLiteral("<i>Local AI was not started.</i>"); }

QString lowMemoryNotice()
{
    return fill("<div style='color: {AiMemoryWarning};'><b>Memory is almost full.</b> If the "
                "computer slows down, close other programs or click <b>Stop</b> to free the "
                "memory the AI is using.</div>");
}

QString copiedNotice()
{
    return QStringLiteral("<br><i>Last AI response copied to clipboard.</i>");
}

QString sentNotice()
{
    return QStringLiteral("<br><i>Last AI response sent to Sermon Builder.</i>");
}

QString referenceLink(const QString& href, const QString& escapedText)
{
    // href is escaped for the double-quoted attribute, so a quote in it cannot end the attribute
    // early. escapedText must already be escaped by the caller.
    return QStringLiteral("<a href=\"") + href.toHtmlEscaped()
           + fill("\" style='color: {AiChatLink}; text-decoration: none; font-weight: bold;'>")
           + escapedText + QStringLiteral("</a>");
}

QString transferNote(const QString& text)
{
    // The colour is placed in a font tag's attribute rather than a style rule, but it comes from
    // the same palette fill.
    return fill("<br><br><i><font color='{AiChatTransferNote}'>") + text.toHtmlEscaped()
           + QStringLiteral("</font></i>");
}

QString verseToolTip(const QString& reference, const QString& translation,
                     const QString& previewHtml)
{
    // Palette::fill is called with the Dark theme code directly instead of g_theme, so the preview
    // keeps Dark colours whatever setTheme chose. Reference and translation are escaped;
    // previewHtml goes in as markup.
    return Palette::fill(QStringLiteral("<div style='background: {PreviewBackground}; color: "
                                        "{PreviewText}; border: 1px solid {PreviewBorder}; "
                                        "padding: 10px; max-width: 400px;'><b style='color: "
                                        "{PreviewTitle};'>"),
                         Themes::code(Theme::Dark))
           + reference.toHtmlEscaped() + QStringLiteral(" (") + translation.toHtmlEscaped()
           + QStringLiteral(")</b><br/><br/>") + previewHtml + QStringLiteral("</div>");
}

} // namespace ChatHtml
