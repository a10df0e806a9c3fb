#include "verserenderer.h"

#include "markuptokenizer.h"
#include "strongsnumber.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringMatcher>

namespace {

// A title that is part of the scripture text (a psalm's heading), not one
// the module's editors added.
bool isCanonicalTitle(const MarkupToken& token)
{
    return token.name == QLatin1String("title")
        && token.attribute(QStringLiteral("canonical")) == QLatin1String("true");
}

// Elements whose text is not part of the verse: footnotes and cross
// references, section headings, speaker labels.
bool isDropped(const MarkupToken& token)
{
    const QString& name = token.name;
    if (name == QLatin1String("title"))
        return !isCanonicalTitle(token);
    return name == QLatin1String("note") || name == QLatin1String("speaker");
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
    bool title = false; // a canonical title, written apart from the verse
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

// `s` with each `before` replaced by `after`, matches taken from the left
// without overlapping as QString::replace() takes them, but in one pass:
// replace() moves the rest of the string again for every batch of matches.
QString replacedEach(const QString& s, QStringView before, QStringView after)
{
    const QStringMatcher matcher(before);
    qsizetype at = matcher.indexIn(s);
    if (at < 0)
        return s;
    QString out;
    out.reserve(s.size());
    qsizetype from = 0;
    while (at >= 0) {
        out += QStringView(s).mid(from, at - from);
        out += after;
        from = at + before.size();
        at = matcher.indexIn(s, from);
    }
    out += QStringView(s).mid(from);
    return out;
}

QString tidyTagged(const QString& raw)
{
    QString s = raw.simplified();
    s = replacedEach(s, u"<r> ", u"<r>");
    s = replacedEach(s, u" </r>", u"</r>");
    s.remove(QStringLiteral("<r></r>"));
    return s.trimmed();
}

// The tagged text while it is written. Its trailing blanks are kept apart:
// Strong's tags go in before them, and inserting into one string would move
// the blanks again for every tag.
class TaggedText
{
public:
    void append(QStringView s)
    {
        qsizetype end = s.size();
        while (end > 0 && s[end - 1].isSpace())
            --end;
        if (end > 0 && !m_blanks.isEmpty()) {
            m_text += m_blanks;
            m_blanks.truncate(0);   // keeps its buffer, unlike clear()
        }
        m_text += s.left(end);
        m_blanks += s.mid(end);
    }

    // `tags` ends in no blank.
    void insertBeforeTrailingBlanks(const QString& tags) { m_text += tags; }

    void chopTrailingSpaces()
    {
        while (m_blanks.endsWith(u' '))
            m_blanks.chop(1);
    }

    QString text() const { return m_text + m_blanks; }

private:
    QString m_text;     // ends in no blank
    QString m_blanks;   // blanks only
};

} // namespace

void VerseRenderer::reset()
{
    m_openRedMilestones.clear();
}

RenderedVerse VerseRenderer::render(const QString& markup)
{
    RenderedVerse verse;
    QString plain;
    TaggedText tagged;
    QList<Frame> stack;
    // An end tag of an element that is not open (one opened in another
    // entry) is looked for through the whole stack. Once that has happened on
    // a deep stack, the open names are counted, and such a tag costs no
    // search from then on.
    QHash<QString, int> openCount;
    bool countingOpen = false;
    constexpr qsizetype countFromDepth = 32;
    // A verse lists a few numbers, and looking through them costs less than
    // hashing; past a few dozen they go into a set as well, so that a long
    // entry is not looked through for every number.
    QSet<QString> listedStrongs;
    constexpr qsizetype hashListedFrom = 32;
    int redContainers = 0;
    bool redWritten = false;
    bool afterDropped = false;   // a note or heading was just left out
    // A canonical title is written into buffers of its own (swapped in
    // while it is open), so it can go in front of the verse however the
    // entry orders them.
    QString titlePlain;
    TaggedText titleTagged;
    int titleDepth = 0;
    bool hasTitle = false;
    auto enterTitle = [&] {
        std::swap(plain, titlePlain);
        std::swap(tagged, titleTagged);
    };

    auto dropping = [&] { return !stack.isEmpty() && stack.last().dropped; };
    auto push = [&](Frame frame) {
        if (countingOpen)
            ++openCount[frame.name];
        stack.append(std::move(frame));
    };
    auto pop = [&] {
        Frame frame = stack.takeLast();
        if (countingOpen)
            --openCount[frame.name];
        return frame;
    };
    // The innermost open element of that name, -1 if there is none.
    auto findOpen = [&](const QString& name) {
        if (countingOpen && openCount.value(name) == 0)
            return qsizetype(-1);
        qsizetype open = stack.size() - 1;
        while (open >= 0 && stack.at(open).name != name)
            --open;
        if (open < 0 && !countingOpen && stack.size() > countFromDepth) {
            countingOpen = true;
            for (const Frame& frame : std::as_const(stack))
                ++openCount[frame.name];
        }
        return open;
    };
    // Red-letter marks are written only next to content, so a quotation
    // that holds nothing printable leaves no empty pair behind.
    auto syncRed = [&] {
        const bool red = redContainers > 0 || !m_openRedMilestones.isEmpty();
        if (red != redWritten) {
            tagged.append(red ? u"<r>" : u"</r>");
            redWritten = red;
        }
    };
    auto listOnce = [&](const QString& number) {
        if (verse.strongs.size() < hashListedFrom) {
            if (!verse.strongs.contains(number))
                verse.strongs.append(number);
            return;
        }
        if (listedStrongs.isEmpty())
            listedStrongs = QSet<QString>(verse.strongs.cbegin(), verse.strongs.cend());
        if (!listedStrongs.contains(number)) {
            listedStrongs.insert(number);
            verse.strongs.append(number);
        }
    };
    auto addTags = [&](const QStringList& numbers, const QStringList& morphology) {
        if (numbers.isEmpty() && morphology.isEmpty())
            return;
        syncRed();
        QString tags;
        for (const QString& n : numbers) {
            tags += u'[' + n + u']';
            listOnce(n);
        }
        for (const QString& m : morphology)
            tags += u'[' + m + u']';
        // A tag belongs right after its word, before any blank that followed
        // it (a word written "loved " or an untranslated word after a blank).
        tagged.insertBeforeTrailingBlanks(tags);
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
                        tagged.chopTrailingSpaces();
                        qsizetype lead = 0;
                        while (lead < text.size() && text.at(lead).isSpace())
                            ++lead;
                        text.remove(0, lead);
                    } else if (needsBlankAfterDropped(plain, text)) {
                        plain += u' ';
                        tagged.append(u" ");
                    }
                    afterDropped = false;
                }
                plain += text;
                if (!text.trimmed().isEmpty())
                    syncRed();
                tagged.append(escapeMarkupCharacters(text));
            }
            break;
        case MarkupToken::StartTag: {
            Frame frame;
            frame.name = token.name;
            frame.dropped = dropping() || isDropped(token);
            if (!frame.dropped) {
                if (isCanonicalTitle(token)) {
                    frame.title = true;
                    if (titleDepth++ == 0) {
                        enterTitle();
                        // A second title in one entry follows the first.
                        if (hasTitle) {
                            plain += u' ';
                            tagged.append(u" ");
                        }
                        hasTitle = true;
                    }
                } else if (token.name == QLatin1String("q") && isJesus(token)) {
                    frame.red = true;
                    ++redContainers;
                } else if (token.name == QLatin1String("w")) {
                    frame.strongs = StrongsNumber::fromLemmaAttribute(token.attribute(QStringLiteral("lemma")));
                    frame.morphology = StrongsNumber::morphologyFromAttribute(token.attribute(QStringLiteral("morph")));
                } else if (isWordBoundary(token.name)) {
                    plain += u' ';
                    tagged.append(u" ");
                }
            }
            push(std::move(frame));
            break;
        }
        case MarkupToken::EndTag: {
            const qsizetype open = findOpen(token.name);
            if (open < 0)
                break;   // closes something opened in another entry
            while (stack.size() > open) {
                const Frame frame = pop();
                if (frame.red)
                    --redContainers;
                if (frame.dropped && !dropping())
                    afterDropped = true;
                if (!frame.dropped) {
                    addTags(frame.strongs, frame.morphology);
                    if (isWordBoundary(frame.name)) {
                        plain += u' ';
                        tagged.append(u" ");
                    }
                    if (frame.title && --titleDepth == 0) {
                        enterTitle();
                        afterDropped = false;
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
                tagged.append(u" ");
            }
            break;
        }
    }
    // A title left open by a broken entry still ends here.
    if (titleDepth > 0)
        enterTitle();
    if (redWritten)
        tagged.append(u"</r>");

    verse.plain = plain.simplified();
    verse.tagged = tidyTagged(tagged.text());
    verse.title = titlePlain.simplified();
    if (!verse.title.isEmpty()) {
        verse.plain = verse.plain.isEmpty() ? verse.title : verse.title + u' ' + verse.plain;
        const QString taggedTitle = tidyTagged(titleTagged.text());
        verse.tagged = verse.tagged.isEmpty() ? taggedTitle : taggedTitle + u' ' + verse.tagged;
    }
    return verse;
}
