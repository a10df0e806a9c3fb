/*
 * Removes the characters XML 1.0 forbids before text reaches a QXmlStreamWriter, and writes
 * carriage returns so they read back unchanged. withoutForbidden first scans for the first
 * forbidden UTF-16 unit and returns the input itself when there is none; otherwise it copies the
 * clean prefix and filters the rest. writeCharacters and writeAttribute both pass their text
 * through it before handing it to the writer.
 */
#include "xmltext.h"

#include <QXmlStreamWriter>

namespace XmlText {

namespace {

// Checks one UTF-16 unit outside a surrogate pair. Below 0x20 only tab, line feed and carriage
// return pass; at or above it only U+FFFE and U+FFFF are refused. The callers handle surrogates
// before calling this.
bool allowedBmp(char16_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace

QString withoutForbidden(const QString& text)
{
    // Most text has nothing to drop: return it without copying.
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // A high surrogate followed by a low one is a single character beyond the BMP, which XML
        // allows, so both units are skipped together.
        if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        // Stopping here leaves i at the end of the clean prefix; for "a\x01b", i stops at 1.
        if (QChar::isSurrogate(c) || !allowedBmp(c))
            break;
    }
    if (i == n)
        return text;

    QString result;
    result.reserve(n);
    // The prefix was already checked by the first loop. For "a\x01b" the result starts as "a",
    // skips 0x01 and ends as "ab".
    result += QStringView(text).left(i);
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            result += text.at(i);
            result += text.at(i + 1);
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || !allowedBmp(c))
            continue;
        result += text.at(i);
    }
    return result;
}

void writeCharacters(QXmlStreamWriter& writer, const QString& text)
{
    const QString safe = withoutForbidden(text);
    // "a\rb" is written as "a", then the reference "&#13;", then "b".
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = safe.indexOf(QLatin1Char('\r'), start);
        if (cr < 0)
            break;
        if (cr > start)
            writer.writeCharacters(safe.mid(start, cr - start));
        writer.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    // Text after the last carriage return is written here. An empty text still makes one call to
    // the writer; a text that ends in a carriage return makes none.
    if (start < safe.size() || safe.isEmpty())
        writer.writeCharacters(safe.mid(start));
}

void writeAttribute(QXmlStreamWriter& writer, const QString& name, const QString& value)
{
    writer.writeAttribute(name, withoutForbidden(value));
}

} // namespace XmlText
