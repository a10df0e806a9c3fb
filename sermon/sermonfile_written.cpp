#include "sermonfile.h"

#include <QDebug>
#include <QList>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QXmlStreamReader>

namespace SermonFile {

namespace {

const QLatin1String kTextNs("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QLatin1String kStyleNs("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QLatin1String kFoNs("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");

// A paragraph open in the body, and how its end tag is written again.
struct OpenParagraph {
    bool justified = false;
    QString endTag; // empty: kept as written
};

} // namespace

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

QByteArray mendWrittenContent(const QByteArray& contentXml,
                              const QHash<QString, int>& headingLevels, bool* mended)
{
    if (mended)
        *mended = false;
    // Nothing to mend costs no pass.
    if (headingLevels.isEmpty() && !contentXml.contains("line-break"))
        return contentXml;

    // The reader counts offsets in characters: the pass works on the text
    // and copies what it keeps from there, changing only the tags it names.
    const QString text = QString::fromUtf8(contentXml);
    QXmlStreamReader xml(text);
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    bool changed = false;
    QSet<QString> justifiedStyles;
    QString styleName; // the paragraph style being read in the automatic styles
    QList<OpenParagraph> paragraphs;
    // The empty tab element just read, as [tabFrom, tabTo): dropped when a
    // line break follows it at once.
    enum class Tab { None, Started, Ended } tab = Tab::None;
    qsizetype tabFrom = 0;
    qsizetype tabTo = 0;
    // Where the token before this one ended: a token's own text starts there.
    qsizetype from = 0;

    const auto fail = [&](const char* why) {
        qWarning() << "Sermon save: content.xml kept as Qt wrote it:" << why << xml.lineNumber()
                   << xml.errorString();
        return contentXml;
    };
    const auto replace = [&](qsizetype start, qsizetype end, QStringView with) {
        out += QStringView(text).mid(copied, start - copied);
        out += with;
        copied = end;
        changed = true;
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const qsizetype to = xml.characterOffset();
        // A tag ends where the reader stands and starts at the '<' before
        // (none stands inside a tag); the reader may have taken that '<'
        // with the token before. An empty element's end has no text.
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement) {
            const qsizetype open = to > from || token == QXmlStreamReader::StartElement
                ? text.lastIndexOf(QLatin1Char('<'), to - 1)
                : to;
            if (open < 0)
                return fail("no tag where the reader stands");
            from = open;
        }
        const QStringView raw = QStringView(text).mid(from, to - from);
        const Tab before = tab;
        // White space Qt puts between elements leaves a tab where it was.
        tab = token == QXmlStreamReader::Characters && xml.isWhitespace() ? tab : Tab::None;
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (xml.namespaceUri() == kStyleNs && name == QLatin1String("style")) {
                styleName = xml.attributes().value(kStyleNs, QLatin1String("name")).toString();
            } else if (xml.namespaceUri() == kStyleNs
                       && name == QLatin1String("paragraph-properties")) {
                if (xml.attributes().value(kFoNs, QLatin1String("text-align"))
                    == QLatin1String("justify"))
                    justifiedStyles.insert(styleName);
            } else if (xml.namespaceUri() == kTextNs
                       && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                const QString style =
                    xml.attributes().value(kTextNs, QLatin1String("style-name")).toString();
                OpenParagraph paragraph;
                paragraph.justified = justifiedStyles.contains(style);
                const int level = name == QLatin1String("p") ? headingLevels.value(style, 0) : 0;
                if (level > 0) {
                    const QString tag = QLatin1Char('<') + xml.qualifiedName().toString();
                    if (!raw.startsWith(tag))
                        return fail("unexpected paragraph tag");
                    const QString prefix = xml.prefix().toString();
                    const QString heading = prefix.isEmpty() ? QStringLiteral("h")
                                                             : prefix + QLatin1String(":h");
                    replace(from, from + tag.size(),
                            QLatin1Char('<') + heading + QLatin1Char(' ')
                                + (prefix.isEmpty() ? QString() : prefix + QLatin1Char(':'))
                                + QStringLiteral("outline-level=\"%1\"").arg(level));
                    if (!raw.endsWith(QLatin1String("/>")))
                        paragraph.endTag = QLatin1String("</") + heading + QLatin1Char('>');
                }
                paragraphs.append(paragraph);
            } else if (xml.namespaceUri() == kTextNs && name == QLatin1String("tab")) {
                if (raw.startsWith(QString(QLatin1Char('<') + xml.qualifiedName().toString()))
                    && raw.endsWith(QLatin1String("/>"))) {
                    tab = Tab::Started;
                    tabFrom = from;
                    tabTo = to;
                }
            } else if (xml.namespaceUri() == kTextNs && name == QLatin1String("line-break")) {
                const bool justified = !paragraphs.isEmpty() && paragraphs.last().justified;
                // Qt's line feed and indent between the two would read as a
                // space: they go with the tab.
                if (before == Tab::Ended && !justified
                    && QStringView(text).mid(tabTo, from - tabTo).trimmed().isEmpty())
                    replace(tabFrom, from, QStringView());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            // An empty element's end is part of its tag.
            if (xml.namespaceUri() == kTextNs && name == QLatin1String("tab")
                && before == Tab::Started && raw.isEmpty())
                tab = Tab::Ended;
            if (xml.namespaceUri() == kTextNs
                && (name == QLatin1String("p") || name == QLatin1String("h"))
                && !paragraphs.isEmpty()) {
                const OpenParagraph paragraph = paragraphs.takeLast();
                if (!paragraph.endTag.isEmpty()) {
                    if (raw != QString(QLatin1String("</") + xml.qualifiedName().toString() + QLatin1Char('>')))
                        return fail("unexpected paragraph end");
                    replace(from, to, paragraph.endTag);
                }
            }
        }
        from = to;
    }
    if (xml.hasError())
        return fail("unreadable XML");
    if (!changed)
        return contentXml;
    out += QStringView(text).mid(copied);
    if (mended)
        *mended = true;
    return out.toUtf8();
}

} // namespace SermonFile
