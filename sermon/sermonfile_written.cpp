#include "sermonfile.h"

#include <QDebug>
#include <QFont>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextList>

#include <utility>

namespace SermonFile {

namespace {

// The text:list elements Qt's ODF writer writes with a list style, in
// order, each as the ordinal of the list it holds: its writer's walk over
// the blocks, list by list, as it keeps its stack of open lists.
void writtenLists(const QTextDocument& document, QList<int>& lists)
{
    QHash<const QTextList*, int> ordinals;
    QList<const QTextList*> open;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextList* list = block.textList();
        if (!list) {
            open.clear();
            continue;
        }
        if (!open.isEmpty() && open.last() == list)
            continue;
        const int level = list->format().indent();
        while (open.size() >= level && !open.isEmpty() && open.last() != list)
            open.removeLast();
        while (open.size() < level) {
            if (open.size() == level - 1) {
                auto ordinal = ordinals.constFind(list);
                if (ordinal == ordinals.constEnd())
                    ordinal = ordinals.insert(list, int(ordinals.size()));
                lists.append(*ordinal);
                open.append(list);
            } else {
                open.append(nullptr);
            }
        }
    }
}

} // namespace

bool WrittenStyles::isEmpty() const
{
    return headingLevels.isEmpty() && rightToLeft.isEmpty() && pointSizes.isEmpty()
        && lists.isEmpty();
}

WrittenStyles writtenStyles(const QTextDocument& document)
{
    WrittenStyles styles;
    const QList<QTextFormat> formats = document.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QTextFormat& format = formats.at(i);
        if (format.isBlockFormat()) {
            const QString name = QLatin1Char('p') + QString::number(i);
            const QTextBlockFormat block = format.toBlockFormat();
            if (block.headingLevel() > 0)
                styles.headingLevels.insert(name, block.headingLevel());
            if (block.layoutDirection() == Qt::RightToLeft)
                styles.rightToLeft.insert(name);
        } else if (format.isCharFormat() && !format.hasProperty(QTextFormat::FontPointSize)
                   && (format.hasProperty(QTextFormat::FontSizeAdjustment)
                       || format.hasProperty(QTextFormat::FontPixelSize))) {
            // Qt's writer writes a run's size only when it was given in
            // points; a heading's size (a size step) or one in pixels is
            // written as the editor lays it out, the document's default
            // font resolved in.
            // The document keeps its formats' fonts resolved against its
            // default font, size steps applied.
            QFont font = format.toCharFormat().font();
            if (format.hasProperty(QTextFormat::FontPixelSize))
                font.setPixelSize(format.intProperty(QTextFormat::FontPixelSize));
            const qreal points =
                font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
            if (points > 0)
                styles.pointSizes.insert(QLatin1Char('c') + QString::number(i), points);
        }
    }
    writtenLists(document, styles.lists);
    return styles;
}

namespace {

// Where the value of attribute `name` (with its prefix) stands in the tag,
// as written: its offset (-1 without it) and its length.
std::pair<qsizetype, qsizetype> attributeValue(QByteArrayView tag, QByteArrayView name)
{
    qsizetype at = 0;
    while ((at = tag.indexOf(name, at)) >= 0) {
        const qsizetype quote = at + name.size() + 1;
        if (at > 0 && tag.at(at - 1) == ' ' && quote < tag.size() && tag.at(quote - 1) == '='
            && tag.at(quote) == '"') {
            const qsizetype close = tag.indexOf('"', quote + 1);
            if (close < 0)
                return {-1, 0};
            return {quote + 1, close - quote - 1};
        }
        at += name.size();
    }
    return {-1, 0};
}

// The value of attribute `name` (with its prefix) in the tag, as written;
// empty without it.
QByteArray attribute(QByteArrayView tag, QByteArrayView name)
{
    const auto [at, length] = attributeValue(tag, name);
    return at < 0 ? QByteArray() : tag.sliced(at, length).toByteArray();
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

QByteArray mendWrittenContent(const QByteArray& contentXml, const WrittenStyles& styles,
                              bool* mended)
{
    if (mended)
        *mended = false;
    // Nothing to mend costs no pass.
    if (styles.isEmpty() && !contentXml.contains("line-break"))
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
    // Adds ` with` inside the tag that ends at `close` (its '>', or the
    // "/>" of an empty element).
    const auto addAttributes = [&](qsizetype close, bool empty, QByteArrayView with) {
        const qsizetype at = empty ? close - 1 : close;
        replace(at, at, with);
    };

    QSet<QByteArray> justifiedStyles;
    QByteArray styleName; // the style whose properties are being read
    // Qt's writer closes a list at every paragraph outside it (an
    // explanation between two points, an item's second paragraph, a table
    // in an item) and opens another for the items after it, which a word
    // processor would number from 1 again: each later text:list of a list
    // continues its first. `listsMet`: the lists whose first was read.
    QSet<int> listsMet;
    qsizetype listsRead = 0;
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
            // Properties outside a style:style (a list's levels) are no
            // paragraph's or run's.
            if (name == "style:style")
                styleName.clear();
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
            if (styles.rightToLeft.contains(QString::fromLatin1(styleName))
                && attribute(tag, "style:writing-mode").isEmpty())
                addAttributes(close, empty, " style:writing-mode=\"rl-tb\"");
        } else if (name == "style:text-properties") {
            // Qt writes the default font's size, when it has one, for a run
            // of another: the size laid out replaces it.
            const qreal points = styles.pointSizes.value(QString::fromLatin1(styleName), 0);
            if (points > 0) {
                const QByteArray size = QByteArray::number(points, 'g', 6) + "pt";
                const auto [value, length] = attributeValue(tag, "fo:font-size");
                if (value < 0)
                    addAttributes(close, empty, " fo:font-size=\"" + size + '"');
                else
                    replace(at + 1 + value, at + 1 + value + length, size);
            }
        } else if (name == "text:list") {
            if (!attribute(tag, "text:style-name").isEmpty()) {
                if (listsRead >= styles.lists.size())
                    return keep("more lists than the document's", at);
                const int list = styles.lists.at(listsRead++);
                const QByteArray id = "list" + QByteArray::number(list + 1);
                if (listsMet.contains(list)) {
                    addAttributes(close, empty,
                                  " text:continue-numbering=\"true\" text:continue-list=\"" + id
                                      + '"');
                } else {
                    listsMet.insert(list);
                    addAttributes(close, empty, " xml:id=\"" + id + '"');
                }
            }
        } else if (name == "text:p" || name == "text:h") {
            const QByteArray style = attribute(tag, "text:style-name");
            Paragraph paragraph;
            paragraph.justified = justifiedStyles.contains(style);
            const int level =
                name == "text:p" ? styles.headingLevels.value(QString::fromLatin1(style), 0) : 0;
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
    if (listsRead != styles.lists.size())
        return keep("fewer lists than the document's", xml.size());
    if (copied == 0)
        return contentXml;
    out += xml.sliced(copied);
    if (mended)
        *mended = true;
    return out;
}

} // namespace SermonFile
