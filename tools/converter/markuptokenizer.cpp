#include "markuptokenizer.h"

#include <vector>

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.';
}

// States of the reading of a tag's inside, one bit each.
enum TagState : quint8 {
    BeforeAttribute = 0x01,
    InAttributeName = 0x02,
    AfterAttributeName = 0x04,
    AfterEquals = 0x08,
    InSingleQuotedValue = 0x10,
    InDoubleQuotedValue = 0x20,
    InBareValue = 0x40,
};

// Reads the inside of a tag (between "<" and ">", without them).
//
// A "<" that starts no tag is text, so each "<" before the next ">" is read
// as a tag in turn until one reads whole. In "<a b=<a b=<a b= ... 1>" every
// one would read on to the "1" before failing, and the readings together
// would take time in the square of the length. So each reading marks in
// `visited` (a byte per character of `inside` and one for its end, kept
// across the readings of one inside) the states in which it passed each
// position. How a reading goes on from a state at a position depends on
// nothing else, and a mark means an earlier reading went on from there and
// failed, so a reading that comes to a mark fails at once: no state at a
// position is passed twice.
bool parseTag(QStringView inside, MarkupToken& token, quint8* visited)
{
    qsizetype i = 0;
    const qsizetype n = inside.size();

    // Moves i past the characters that `keep` accepts, marking each position
    // passed in `state` (the one it stops at too). False where an earlier
    // reading has been.
    auto pass = [&](TagState state, auto keep) {
        for (;;) {
            if (visited[i] & state)
                return false;
            visited[i] |= state;
            if (i >= n || !keep(inside[i]))
                return true;
            ++i;
        }
    };
    const auto isSpace = [](QChar c) { return c.isSpace(); };

    token.kind = MarkupToken::StartTag;
    if (i < n && inside[i] == u'/') {
        token.kind = MarkupToken::EndTag;
        ++i;
    }
    if (i >= n || !isNameStart(inside[i]))
        return false;
    // The element name follows its own "<" and holds none, so no two
    // readings pass the same one.
    const qsizetype nameStart = i;
    while (i < n && isNameChar(inside[i]))
        ++i;
    token.name = inside.mid(nameStart, i - nameStart).toString();

    while (i < n) {
        if (!pass(BeforeAttribute, isSpace))
            return false;
        if (i >= n)
            break;
        if (inside[i] == u'/') {
            if (token.kind == MarkupToken::StartTag)
                token.kind = MarkupToken::EmptyTag;
            ++i;
            continue;
        }
        if (!isNameStart(inside[i]))
            return false;
        const qsizetype attrStart = i;
        if (!pass(InAttributeName, isNameChar))
            return false;
        const QString attrName = inside.mid(attrStart, i - attrStart).toString();
        if (!pass(AfterAttributeName, isSpace))
            return false;
        QString value;
        if (i < n && inside[i] == u'=') {
            ++i;
            if (!pass(AfterEquals, isSpace))
                return false;
            if (i < n && (inside[i] == u'"' || inside[i] == u'\'')) {
                const QChar quote = inside[i++];
                const qsizetype valueStart = i;
                if (!pass(quote == u'"' ? InDoubleQuotedValue : InSingleQuotedValue,
                          [quote](QChar c) { return c != quote; }))
                    return false;
                value = decodeEntities(inside.mid(valueStart, i - valueStart));
                if (i < n)
                    ++i;
            } else {
                const qsizetype valueStart = i;
                if (!pass(InBareValue, [](QChar c) { return !c.isSpace() && c != u'/'; }))
                    return false;
                value = decodeEntities(inside.mid(valueStart, i - valueStart));
            }
        }
        token.attributes.append({attrName, value});
    }
    return true;
}

} // namespace

QString MarkupToken::attribute(const QString& attributeName) const
{
    for (const auto& a : attributes) {
        if (a.first == attributeName)
            return a.second;
    }
    return QString();
}

bool MarkupToken::hasAttribute(const QString& attributeName) const
{
    for (const auto& a : attributes) {
        if (a.first == attributeName)
            return true;
    }
    return false;
}

QString escapeMarkupCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        // The ";" of an entity comes at most 12 characters after its "&".
        // Looking no further keeps a text of many bare "&" from being
        // searched to its end for each.
        const qsizetype semiAfter = text.mid(i + 1, 12).indexOf(u';');
        if (semiAfter < 0) {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semi = i + 1 + semiAfter;
        const QStringView name = text.mid(i + 1, semi - i - 1);
        bool resolved = true;
        if (name == u"amp")
            out.append(u'&');
        else if (name == u"lt")
            out.append(u'<');
        else if (name == u"gt")
            out.append(u'>');
        else if (name == u"quot")
            out.append(u'"');
        else if (name == u"apos")
            out.append(u'\'');
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                ? name.mid(2).toUInt(&ok, 16)
                : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t ch = code;
                out.append(QString::fromUcs4(&ch, 1));
            } else {
                resolved = false;
            }
        } else {
            resolved = false;
        }
        if (resolved) {
            i = semi + 1;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

QList<MarkupToken> tokenizeMarkup(const QString& markup)
{
    QList<MarkupToken> tokens;
    const QStringView src(markup);
    qsizetype textStart = 0;
    qsizetype i = 0;
    // The first ">" after the "<" being read: the same for every "<" before
    // it, so it is looked for again only once passed (-1: there is none).
    qsizetype close = 0;
    // See parseTag(): the states in which the readings of the "<" before
    // `close` passed each position from `visitedFrom` to `close`.
    std::vector<quint8> visited;
    qsizetype visitedFrom = 0;

    auto flushText = [&](qsizetype end) {
        if (end > textStart) {
            MarkupToken t;
            t.kind = MarkupToken::Text;
            t.text = decodeEntities(src.mid(textStart, end - textStart));
            if (!tokens.isEmpty() && tokens.last().kind == MarkupToken::Text)
                tokens.last().text += t.text;
            else
                tokens.append(std::move(t));
        }
    };

    while (i < src.size()) {
        if (src[i] != u'<') {
            ++i;
            continue;
        }
        if (src.mid(i).startsWith(u"<!--")) {
            const qsizetype end = src.indexOf(u"-->", i + 4);
            flushText(i);
            i = end < 0 ? src.size() : end + 3;
            textStart = i;
            continue;
        }
        if (src.mid(i).startsWith(u"<?") || src.mid(i).startsWith(u"<!")) {
            const qsizetype end = src.indexOf(u'>', i);
            flushText(i);
            i = end < 0 ? src.size() : end + 1;
            textStart = i;
            continue;
        }
        if (close >= 0 && close <= i) {
            close = src.indexOf(u'>', i + 1);
            if (close >= 0) {
                visitedFrom = i + 1;
                visited.assign(close - visitedFrom + 1, 0);
            }
        }
        if (close < 0) {
            ++i;   // a stray "<": part of the text
            continue;
        }
        MarkupToken tag;
        if (!parseTag(src.mid(i + 1, close - i - 1), tag, visited.data() + (i + 1 - visitedFrom))) {
            ++i;   // a stray "<": part of the text
            continue;
        }
        flushText(i);
        tokens.append(std::move(tag));
        i = close + 1;
        textStart = i;
    }
    flushText(src.size());
    return tokens;
}
