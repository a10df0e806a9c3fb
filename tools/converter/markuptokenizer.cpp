#include "markuptokenizer.h"

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.';
}

// Reads the inside of a tag (between "<" and ">", without them).
bool parseTag(QStringView inside, MarkupToken& token)
{
    qsizetype i = 0;
    const qsizetype n = inside.size();
    token.kind = MarkupToken::StartTag;
    if (i < n && inside[i] == u'/') {
        token.kind = MarkupToken::EndTag;
        ++i;
    }
    if (i >= n || !isNameStart(inside[i]))
        return false;
    const qsizetype nameStart = i;
    while (i < n && isNameChar(inside[i]))
        ++i;
    token.name = inside.mid(nameStart, i - nameStart).toString();

    while (i < n) {
        while (i < n && inside[i].isSpace())
            ++i;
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
        while (i < n && isNameChar(inside[i]))
            ++i;
        const QString attrName = inside.mid(attrStart, i - attrStart).toString();
        while (i < n && inside[i].isSpace())
            ++i;
        QString value;
        if (i < n && inside[i] == u'=') {
            ++i;
            while (i < n && inside[i].isSpace())
                ++i;
            if (i < n && (inside[i] == u'"' || inside[i] == u'\'')) {
                const QChar quote = inside[i++];
                const qsizetype valueStart = i;
                while (i < n && inside[i] != quote)
                    ++i;
                value = decodeEntities(inside.mid(valueStart, i - valueStart));
                if (i < n)
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !inside[i].isSpace() && inside[i] != u'/')
                    ++i;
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
        const qsizetype semi = text.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 12) {
            out.append(c);
            ++i;
            continue;
        }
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
        const qsizetype close = src.indexOf(u'>', i + 1);
        MarkupToken tag;
        if (close < 0 || !parseTag(src.mid(i + 1, close - i - 1), tag)) {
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
