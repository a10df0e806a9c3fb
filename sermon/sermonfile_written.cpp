#include "sermonfile.h"

#include <QDebug>
#include <QList>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextFormat>

namespace SermonFile {

QHash<QString, int> writtenHeadingLevels(const QTextDocument& document)
{
    QHash<QString, int> levels;
    const QList<QTextFormat> formats = document.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QTextFormat& format = formats.at(i);
        if (!format.isBlockFormat())
            continue;
        const int level = format.toBlockFormat().headingLevel();
        if (level > 0)
            levels.insert(QLatin1Char('p') + QString::number(i), level);
    }
    return levels;
}

namespace {

// The value of attribute `name` (with its prefix) in the tag, as written;
// empty without it.
QByteArray attribute(QByteArrayView tag, QByteArrayView name)
{
    qsizetype at = 0;
    while ((at = tag.indexOf(name, at)) >= 0) {
        const qsizetype quote = at + name.size() + 1;
        if (at > 0 && tag.at(at - 1) == ' ' && quote < tag.size() && tag.at(quote - 1) == '='
            && tag.at(quote) == '"') {
            const qsizetype close = tag.indexOf('"', quote + 1);
            if (close < 0)
                return QByteArray();
            return tag.sliced(quote + 1, close - quote - 1).toByteArray();
        }
        at += name.size();
    }
    return QByteArray();
}

bool isBlank(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return false;
    return true;
}

// The element a tag starts or ends, as Qt's writer names it: the text
// after '<' (and '/') up to a blank, '/' or '>'.
QByteArrayView tagName(QByteArrayView tag)
{
    qsizetype end = 0;
    while (end < tag.size() && tag.at(end) != ' ' && tag.at(end) != '/' && tag.at(end) != '>')
        ++end;
    return tag.first(end);
}

} // namespace

QByteArray mendWrittenContent(const QByteArray& contentXml,
                              const QHash<QString, int>& headingLevels, bool* mended)
{
    if (mended)
        *mended = false;
    // Nothing to mend costs no pass.
    if (headingLevels.isEmpty() && !contentXml.contains("line-break"))
        return contentXml;
    const auto keep = [&contentXml](const char* why, qsizetype at) {
        qWarning() << "Sermon save: content.xml kept as Qt wrote it:" << why << "at byte" << at;
        return contentXml;
    };
    // The pass reads Qt's own markup by the prefixes its writer declares.
    if (!contentXml.contains("xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"")
        || !contentXml.contains("xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"")
        || !contentXml.contains(
            "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""))
        return keep("not the prefixes of Qt's writer", 0);

    const QByteArrayView xml(contentXml);
    QByteArray out;
    out.reserve(xml.size() + 1024);
    qsizetype copied = 0;
    const auto replace = [&](qsizetype from, qsizetype to, QByteArrayView with) {
        out += xml.sliced(copied, from - copied);
        out += with;
        copied = to;
    };

    QSet<QByteArray> justifiedStyles;
    QByteArray styleName; // the style whose properties are being read
    struct Paragraph {
        bool justified = false;
        bool heading = false;
    };
    QList<Paragraph> paragraphs;
    // The empty tab element just read, as [tabFrom, tabTo): dropped, with
    // the line feed and indent Qt writes after it (which would read as a
    // space), when a line break follows.
    bool tabBefore = false;
    qsizetype tabFrom = 0;
    qsizetype tabTo = 0;

    qsizetype at = 0;
    while ((at = xml.indexOf('<', at)) >= 0) {
        if (tabBefore && !isBlank(xml.sliced(tabTo, at - tabTo)))
            tabBefore = false;
        const qsizetype close = xml.indexOf('>', at);
        if (close < 0)
            return keep("a tag without its end", at);
        const QByteArrayView tag = xml.sliced(at + 1, close - at - 1);
        const qsizetype next = close + 1;
        if (tag.startsWith('?') || tag.startsWith('!')) {
            at = next;
            continue;
        }
        const bool ending = tag.startsWith('/');
        const QByteArrayView name = tagName(ending ? tag.sliced(1) : tag);
        const bool empty = tag.endsWith('/');
        const bool wasTab = tabBefore;
        tabBefore = false;
        if (ending) {
            if (name == "text:p" || name == "text:h") {
                if (paragraphs.isEmpty())
                    return keep("a paragraph's end without its start", at);
                if (paragraphs.takeLast().heading)
                    replace(at, next, "</text:h>");
            }
        } else if (name == "style:style") {
            styleName = attribute(tag, "style:name");
        } else if (name == "style:paragraph-properties") {
            if (attribute(tag, "fo:text-align") == "justify")
                justifiedStyles.insert(styleName);
        } else if (name == "text:p" || name == "text:h") {
            const QByteArray style = attribute(tag, "text:style-name");
            Paragraph paragraph;
            paragraph.justified = justifiedStyles.contains(style);
            const int level =
                name == "text:p" ? headingLevels.value(QString::fromLatin1(style), 0) : 0;
            if (level > 0) {
                replace(at, at + 7,
                        "<text:h text:outline-level=\"" + QByteArray::number(level) + '"');
                paragraph.heading = !empty;
            }
            if (!empty)
                paragraphs.append(paragraph);
        } else if (name == "text:tab" && empty) {
            tabBefore = true;
            tabFrom = at;
            tabTo = next;
        } else if (name == "text:line-break") {
            const bool justified = !paragraphs.isEmpty() && paragraphs.last().justified;
            if (wasTab && !justified)
                replace(tabFrom, at, QByteArrayView());
        }
        at = next;
    }
    if (!paragraphs.isEmpty())
        return keep("a paragraph left open", xml.size());
    if (copied == 0)
        return contentXml;
    out += xml.sliced(copied);
    if (mended)
        *mended = true;
    return out;
}

} // namespace SermonFile
