#include "verserenderer.h"

#include "markuptokenizer.h"
#include "strongsnumber.h"

#include <QRegularExpression>

namespace {

// Elements whose text is not part of the verse: footnotes and cross
// references, section and psalm headings, speaker labels.
bool isDropped(const QString& name)
{
    return name == QLatin1String("note") || name == QLatin1String("title")
        || name == QLatin1String("speaker");
}

// Elements that separate words even when the module puts no blank there.
bool isWordBoundary(const QString& name)
{
    return name == QLatin1String("l") || name == QLatin1String("lb")
        || name == QLatin1String("lg") || name == QLatin1String("p")
        || name == QLatin1String("item") || name == QLatin1String("list");
}

bool isJesus(const MarkupToken& token)
{
    return token.attribute(QStringLiteral("who")) == QLatin1String("Jesus");
}

// Character data as it goes into the outputs: pilcrows (paragraph marks of
// the 1769 text) and control characters become blanks; USFM character
// markers that slipped through the module's conversion ("\nd LORD\+nd*")
// are dropped.
QString cleanText(const QString& text)
{
    static const QRegularExpression usfmMarker(QStringLiteral("\\\\\\+?[a-z]+[0-9]*(?:\\*|\\s+|$)"));
    QString out = text;
    if (out.contains(u'\\'))
        out.remove(usfmMarker);
    for (QChar& c : out) {
        if (c == u'\u00b6' || c.category() == QChar::Other_Control)
            c = u' ';
    }
    return out;
}

struct Frame {
    QString name;
    bool dropped = false;
    bool red = false;
    QStringList strongs;
    QStringList morphology;
};

bool closesSomething(QChar c)
{
    return c == u',' || c == u'.' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u')' || c == u']';
}

bool opensSomething(QChar c)
{
    return c == u'\u201c' || c == u'\u2018' || c == u'(' || c == u'[' || c == u'"';
}

// Some modules lean a footnote against the words on both sides of it
// ("God<note>...</note>created"); without the note the words must not run
// together, while a note before punctuation ("heaven<note/>.") needs no blank.
bool needsBlankAfterDropped(const QString& before, const QString& next)
{
    if (before.isEmpty() || next.isEmpty())
        return false;
    const QChar last = before.back();
    const QChar first = next.front();
    if (last.isSpace() || first.isSpace() || opensSomething(last))
        return false;
    return first.isLetterOrNumber() || opensSomething(first);
}

QString tidyTagged(const QString& raw)
{
    QString s = raw.simplified();
    s.replace(QLatin1String("<r> "), QLatin1String("<r>"));
    s.replace(QLatin1String(" </r>"), QLatin1String("</r>"));
    s.remove(QStringLiteral("<r></r>"));
    return s.trimmed();
}

} // namespace

void VerseRenderer::reset()
{
    m_openRedMilestones.clear();
}

RenderedVerse VerseRenderer::render(const QString& markup)
{
    RenderedVerse verse;
    QString plain;
    QString tagged;
    QList<Frame> stack;
    int redContainers = 0;
    bool redWritten = false;
    bool afterDropped = false;   // a note or heading was just left out

    auto dropping = [&] { return !stack.isEmpty() && stack.last().dropped; };
    // Red-letter marks are written only next to content, so a quotation
    // that holds nothing printable leaves no empty pair behind.
    auto syncRed = [&] {
        const bool red = redContainers > 0 || !m_openRedMilestones.isEmpty();
        if (red != redWritten) {
            tagged += red ? QLatin1String("<r>") : QLatin1String("</r>");
            redWritten = red;
        }
    };
    auto addTags = [&](const QStringList& numbers, const QStringList& morphology) {
        if (numbers.isEmpty() && morphology.isEmpty())
            return;
        syncRed();
        QString tags;
        for (const QString& n : numbers) {
            tags += u'[' + n + u']';
            if (!verse.strongs.contains(n))
                verse.strongs.append(n);
        }
        for (const QString& m : morphology)
            tags += u'[' + m + u']';
        // A tag belongs right after its word, before any blank that followed
        // it (a word written "loved " or an untranslated word after a blank).
        qsizetype at = tagged.size();
        while (at > 0 && tagged.at(at - 1).isSpace())
            --at;
        tagged.insert(at, tags);
    };

    const QList<MarkupToken> tokens = tokenizeMarkup(markup);
    for (const MarkupToken& token : tokens) {
        switch (token.kind) {
        case MarkupToken::Text:
            if (!dropping()) {
                QString text = cleanText(token.text);
                if (afterDropped && !text.trimmed().isEmpty()) {
                    const QString rest = text.trimmed();
                    if (closesSomething(rest.front())) {
                        // "coins <note/> ?": the blanks were the note's
                        // surroundings, not the sentence's.
                        while (plain.endsWith(u' '))
                            plain.chop(1);
                        while (tagged.endsWith(u' '))
                            tagged.chop(1);
                        while (!text.isEmpty() && text.front().isSpace())
                            text.remove(0, 1);
                    } else if (needsBlankAfterDropped(plain, text)) {
                        plain += u' ';
                        tagged += u' ';
                    }
                    afterDropped = false;
                }
                plain += text;
                if (!text.trimmed().isEmpty())
                    syncRed();
                tagged += escapeMarkupCharacters(text);
            }
            break;
        case MarkupToken::StartTag: {
            Frame frame;
            frame.name = token.name;
            frame.dropped = dropping() || isDropped(token.name);
            if (!frame.dropped) {
                if (token.name == QLatin1String("q") && isJesus(token)) {
                    frame.red = true;
                    ++redContainers;
                } else if (token.name == QLatin1String("w")) {
                    frame.strongs = StrongsNumber::fromLemmaAttribute(token.attribute(QStringLiteral("lemma")));
                    frame.morphology = StrongsNumber::morphologyFromAttribute(token.attribute(QStringLiteral("morph")));
                } else if (isWordBoundary(token.name)) {
                    plain += u' ';
                    tagged += u' ';
                }
            }
            stack.append(std::move(frame));
            break;
        }
        case MarkupToken::EndTag: {
            qsizetype open = stack.size() - 1;
            while (open >= 0 && stack.at(open).name != token.name)
                --open;
            if (open < 0)
                break;   // closes something opened in another entry
            while (stack.size() > open) {
                const Frame frame = stack.takeLast();
                if (frame.red)
                    --redContainers;
                if (frame.dropped && !dropping())
                    afterDropped = true;
                if (!frame.dropped) {
                    addTags(frame.strongs, frame.morphology);
                    if (isWordBoundary(frame.name)) {
                        plain += u' ';
                        tagged += u' ';
                    }
                }
            }
            break;
        }
        case MarkupToken::EmptyTag:
            if (dropping())
                break;
            if (token.name == QLatin1String("q")) {
                const QString start = token.attribute(QStringLiteral("sID"));
                const QString end = token.attribute(QStringLiteral("eID"));
                if (!start.isEmpty() && isJesus(token))
                    m_openRedMilestones.insert(start);
                else if (!end.isEmpty())
                    m_openRedMilestones.remove(end);
            } else if (token.name == QLatin1String("w")) {
                addTags(StrongsNumber::fromLemmaAttribute(token.attribute(QStringLiteral("lemma"))),
                        StrongsNumber::morphologyFromAttribute(token.attribute(QStringLiteral("morph"))));
            } else if (isWordBoundary(token.name)) {
                plain += u' ';
                tagged += u' ';
            }
            break;
        }
    }
    if (redWritten)
        tagged += QLatin1String("</r>");

    verse.plain = plain.simplified();
    verse.tagged = tidyTagged(tagged);
    return verse;
}
