#include "ai/replyparser.h"

#include "ai/chathtml.h"
#include "core/viewbound.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

const QRegularExpression& modeHeaderRegex()
{
    static const QRegularExpression re(
        QStringLiteral("^\\[?MODE\\s+[12](\\s*:\\s*[^\\n\\]]*)?\\]?\\s*\\n*"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& prepRegex()
{
    static const QRegularExpression re(QStringLiteral("<SermonPrep>(.*?)</SermonPrep>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// A word character as the tag names of the preparation sheet count them:
// ASCII letters, digits and the underscore.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The name of a tag "<name>" whose "<" (or "</") ends just before from:
// the whole run of word characters, when a ">" follows it; else empty.
QStringView tagNameAt(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    if (end == from || end >= text.size() || text[end] != QLatin1Char('>'))
        return QStringView();
    return text.mid(from, end - from);
}

// Every element "<name>text</name>" in order, each ending at the first
// closing tag of its name, the search going on after it; text outside
// elements is skipped. The closing tags are indexed once, so a block full of
// tags that never close costs n log n, not a scan to the end per tag.
QList<std::pair<QString, QString>> fieldElements(QStringView text)
{
    QHash<QStringView, QList<qsizetype>> closings; // name -> positions of "</name>"
    for (qsizetype i = text.indexOf(QLatin1String("</")); i >= 0;
         i = text.indexOf(QLatin1String("</"), i + 1)) {
        const QStringView name = tagNameAt(text, i + 2);
        if (!name.isEmpty())
            closings[name].append(i);
    }

    QList<std::pair<QString, QString>> elements;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        const QStringView name = tagNameAt(text, open + 1);
        const auto found = name.isEmpty() ? closings.constEnd() : closings.constFind(name);
        if (found == closings.constEnd()) {
            pos = open + 1;
            continue;
        }
        const qsizetype contentStart = open + 1 + name.size() + 1;
        const auto close = std::lower_bound(found->begin(), found->end(), contentStart);
        if (close == found->end()) {
            pos = open + 1;
            continue;
        }
        elements.append(
            {name.toString(), text.mid(contentStart, *close - contentStart).toString()});
        pos = *close + 2 + name.size() + 1;
    }
    return elements;
}

QRegularExpression::PatternOptions tagOptions()
{
    return QRegularExpression::CaseInsensitiveOption
           | QRegularExpression::DotMatchesEverythingOption;
}

const QRegularExpression& manuscriptRegex()
{
    static const QRegularExpression re(QStringLiteral("<Manuscript>(.*?)</Manuscript>"),
                                       tagOptions());
    return re;
}

const QRegularExpression& slidesRegex()
{
    static const QRegularExpression re(QStringLiteral("<Slides>(.*?)</Slides>"), tagOptions());
    return re;
}

const QRegularExpression& slideRegex()
{
    static const QRegularExpression re(QStringLiteral("<Slide>(.*?)</Slide>"), tagOptions());
    return re;
}

const QRegularExpression& titleRegex()
{
    static const QRegularExpression re(QStringLiteral("<Title>(.*?)</Title>"), tagOptions());
    return re;
}

const QRegularExpression& bulletRegex()
{
    static const QRegularExpression re(QStringLiteral("<Bullet>(.*?)</Bullet>"), tagOptions());
    return re;
}

const QRegularExpression& refRegex()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(?:[1-3]?\\s?[A-Za-z]+)\\s+\\d+:\\d+(?:-\\d+)?\\b"));
    return re;
}

const QString kBiblePrefix = QStringLiteral("bible://");

} // namespace

namespace ReplyParser {

QString extractText(ChatRequests::Engine engine, const QByteArray& body)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    QString text;
    switch (engine) {
    case ChatRequests::Engine::Anthropic: {
        const QJsonArray content = answer.value(QStringLiteral("content")).toArray();
        for (const QJsonValue& v : content) {
            const QJsonObject block = v.toObject();
            if (block.value(QStringLiteral("type")).toString() == QLatin1String("text"))
                text += block.value(QStringLiteral("text")).toString();
        }
        break;
    }
    case ChatRequests::Engine::Gemini: {
        const QJsonArray candidates = answer.value(QStringLiteral("candidates")).toArray();
        if (!candidates.isEmpty()) {
            const QJsonArray parts = candidates.at(0)
                                         .toObject()
                                         .value(QStringLiteral("content"))
                                         .toObject()
                                         .value(QStringLiteral("parts"))
                                         .toArray();
            for (const QJsonValue& v : parts)
                text += v.toObject().value(QStringLiteral("text")).toString();
        }
        break;
    }
    case ChatRequests::Engine::OpenAI:
    case ChatRequests::Engine::Local: {
        const QJsonValue choices = answer.value(QStringLiteral("choices"));
        if (choices.isArray() && !choices.toArray().isEmpty()) {
            const QJsonValue message = choices.toArray().at(0).toObject().value(QStringLiteral("message"));
            if (message.isObject())
                text = message.toObject().value(QStringLiteral("content")).toString();
        }
        break;
    }
    }
    return text;
}

QString answerModel(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("model")).toString();
}

QString modelLabel(const QString& fromAnswer, bool online, const QString& onlineModel,
                   const QString& localModel)
{
    QString label = fromAnswer;
    if (label.isEmpty()) {
        if (online)
            label = onlineModel.isEmpty() ? QStringLiteral("gemini-3.1-pro-preview") : onlineModel;
        else
            label = localModel.isEmpty() ? QStringLiteral("Llama-3.1-8B-Instruct") : localModel;
    }
    const qsizetype slash = label.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        label = label.mid(slash + 1);
    if (label.endsWith(QLatin1String(".gguf"), Qt::CaseInsensitive))
        label.chop(5);
    // The answer names its model: one line, however long the name it sent.
    return ViewBound::line(label);
}

bool userAskedForPrep(const QString& question)
{
    static const char* const words[] = {"sermon", "prep", "sheet", "template", "fill"};
    for (const char* w : words)
        if (question.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

QString stripModeMarkers(const QString& text)
{
    QString out = text;
    out.remove(modeHeaderRegex());
    // Built per reply: a marker anywhere, up to the end of its line or a "]".
    const QRegularExpression anywhere(QStringLiteral("\\[?MODE\\s+[12]:?\\s*([^\\n\\]]*)?\\]?"),
                                      QRegularExpression::CaseInsensitiveOption);
    out.remove(anywhere);
    return out.trimmed();
}

QMap<QString, QString> prepFields(const QString& raw)
{
    QMap<QString, QString> fields;
    const QRegularExpressionMatch block = prepRegex().match(raw);
    if (!block.hasMatch())
        return fields;
    const QString inner = block.captured(1);
    for (const auto& [name, text] : fieldElements(inner))
        fields.insert(name.toLower(), text.trimmed());
    return fields;
}

AiSlideList slidesFrom(const QString& slidesInner)
{
    AiSlideList slides;
    QRegularExpressionMatchIterator it = slideRegex().globalMatch(slidesInner);
    while (it.hasNext()) {
        const QString slide = it.next().captured(1);
        const QRegularExpressionMatch title = titleRegex().match(slide);
        const QString titleText = title.hasMatch() ? title.captured(1).trimmed() : QString();
        QList<QString> bullets;
        QRegularExpressionMatchIterator b = bulletRegex().globalMatch(slide);
        while (b.hasNext()) {
            const QStringList lines = b.next().captured(1).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                const QString t = line.trimmed();
                if (!t.isEmpty())
                    bullets.append(t);
            }
        }
        if (!titleText.isEmpty() || !bullets.isEmpty())
            slides.append({titleText, bullets});
    }
    return slides;
}

QString bibleHref(const QString& reference)
{
    return kBiblePrefix + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(reference));
}

QString referenceFromLink(const QString& link)
{
    if (!link.startsWith(kBiblePrefix))
        return QString();
    QString rest = link.mid(kBiblePrefix.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return QUrl::fromPercentEncoding(rest.toUtf8());
}

QString formatEscaped(const QString& escaped)
{
    // Bold, not across line breaks; built per reply.
    const QRegularExpression bold(QStringLiteral("\\*\\*(.*?)\\*\\*"));
    QString text = escaped;
    text.replace(bold, QStringLiteral("<b>\\1</b>"));

    QString linked;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = refRegex().globalMatch(text);
    int links = 0;
    while (links < MaxLinkedReferences && it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        linked += QStringView(text).mid(last, m.capturedStart() - last);
        QString reference = m.captured(0);
        // The optional blank after a word boundary lets a match start with
        // the blank before the book ("See John 3:16"): that blank stays
        // outside the link, so the link is the reference as written.
        qsizetype lead = 0;
        while (lead < reference.size() && reference.at(lead).isSpace())
            ++lead;
        linked += QStringView(reference).left(lead);
        reference.remove(0, lead);
        // A match holds letters, digits, blanks, ":" and "-" only, so the
        // escaped text is the reference as written.
        linked += ChatHtml::referenceLink(bibleHref(reference), reference);
        last = m.capturedEnd();
        ++links;
    }
    linked += QStringView(text).mid(last);

    linked.replace(QStringLiteral("\n\n"),
                   QStringLiteral("</div><div style='margin-top: 15px; margin-bottom: 15px;'>"));
    linked.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return linked;
}

ParsedReply parse(const QString& raw, const QString& lastQuestion)
{
    ParsedReply result;
    result.userAskedForPrep = userAskedForPrep(lastQuestion);

    QString display = stripModeMarkers(raw);

    // The preparation sheet is read from the raw reply; its block leaves the
    // chat whether or not it held a field.
    const QRegularExpressionMatch prep = prepRegex().match(raw);
    if (prep.hasMatch()) {
        result.prepFields = prepFields(raw);
        display.remove(prep.captured(0));
    }
    result.display = display;

    const QRegularExpressionMatch manuscript = manuscriptRegex().match(display);
    if (manuscript.hasMatch()) {
        const QString text = manuscript.captured(1).trimmed();
        if (!text.isEmpty()) {
            result.manuscript = text;
            result.manuscriptBlock = manuscript.captured(0);
            display.remove(result.manuscriptBlock);
        }
    }

    // Slides are looked for once the manuscript has left the display copy.
    const QRegularExpressionMatch slides = slidesRegex().match(display);
    if (slides.hasMatch()) {
        result.slides = slidesFrom(slides.captured(1));
        if (!result.slides.isEmpty())
            result.slidesBlock = slides.captured(0);
    }

    result.displayHtml = displayHtml(result, true, true);
    return result;
}

QString readableSlides(const AiSlideList& slides)
{
    QStringList parts;
    for (const auto& slide : slides) {
        QStringList lines;
        if (!slide.first.isEmpty())
            lines << slide.first;
        for (const QString& bullet : slide.second)
            lines << QStringLiteral("\u2022 ") + bullet;
        parts << lines.join(QLatin1Char('\n'));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString displayHtml(const ParsedReply& reply, bool manuscriptApplied, bool slidesApplied)
{
    QString display = reply.display;
    QStringList notes;
    if (!reply.manuscriptBlock.isEmpty()) {
        // Not taken, the manuscript is shown as its text, without the tags.
        display.replace(reply.manuscriptBlock,
                        manuscriptApplied ? QString() : reply.manuscript);
        notes << (manuscriptApplied
                      ? QStringLiteral("Generated manuscript was automatically transferred to "
                                       "the Sermon Builder.")
                      : QStringLiteral("The manuscript was not added to the Sermon Builder."));
    }
    if (!reply.slidesBlock.isEmpty()) {
        display.replace(reply.slidesBlock,
                        slidesApplied ? QString() : readableSlides(reply.slides));
        notes << (slidesApplied
                      ? QStringLiteral("Generated slides were automatically transferred to the "
                                       "Slide Builder.")
                      : QStringLiteral("The slides were not added to the Slide Builder."));
    }
    QString html = formatEscaped(ViewBound::breakRuns(display).toHtmlEscaped());
    for (const QString& note : notes)
        html += ChatHtml::transferNote(note);
    return html;
}

bool isBusy(int httpStatus, const QByteArray& body)
{
    return httpStatus == 503 || httpStatus == 529 || body.contains("UNAVAILABLE")
           || body.contains("overloaded");
}

namespace {

// user:password@ goes from every address: after "://", everything up to the
// last "@" before the next "/" or the line's end. A password may hold any
// character but "/" (quotes, "<", blanks, "?", "#", "@"), so the end of the
// address is not looked for first.
QString withoutUserInfo(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype last = 0; // copied up to here
    qsizetype from = 0; // the next "://" is looked for from here
    qsizetype scheme;
    while ((scheme = text.indexOf(QLatin1String("://"), from)) >= 0) {
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('/')
               && text.at(end) != QLatin1Char('\n'))
            ++end;
        const qsizetype at =
            QStringView(text).mid(start, end - start).lastIndexOf(QLatin1Char('@'));
        if (at < 0) {
            // Neither this address nor any that starts before its end has a
            // user part, so each character is looked at once.
            from = end;
            continue;
        }
        out += QStringView(text).mid(last, start - last);
        last = start + at + 1;
        from = last;
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString redactUrls(const QString& text)
{
    static const QRegularExpression urlRe(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+"));
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const QString plain = withoutUserInfo(text);
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = urlRe.globalMatch(plain);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(plain).mid(last, m.capturedStart() - last);
        QString url = m.captured(0);
        const qsizetype cut = url.indexOf(queryOrFragment);
        if (cut >= 0)
            url.truncate(cut);
        out += url;
        last = m.capturedEnd();
    }
    out += QStringView(plain).mid(last);
    return out;
}

} // namespace ReplyParser
