/*
 * Produces the plain-text definitions of a topical dictionary, and writes entries out as XML.
 * topicText walks the tokens of tokenizeMarkup and keeps text inside a ref with an osisRef apart.
 * When the ref closes, expandedReference can replace its abbreviated book with the full name.
 * build writes one item per entry with a non-blank key, in input order.
 */
#include "dictionarywriter.h"

#include "markuptokenizer.h"
#include "versekey.h"

#include "scripture/biblemanager.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamWriter>

namespace {

QString expandedReference(const QString& text, const QString& osisRef)
{
    // Matches an optional leading 1–3 (optionally followed by a space), letters, an optional dot
    // and blanks, then a part that starts with a digit. "Ex 6:16" captures "6:16". "6:16, 20"
    // begins with a digit, fails to match and is returned unchanged.
    static const QRegularExpression withBook(QStringLiteral("^\\s*((?:[1-3]\\s?)?[A-Za-z]+)\\.?\\s+(\\d.*)$"));
    const QRegularExpressionMatch m = withBook.match(text);
    if (!m.hasMatch())
        return text;
    // The book comes from the osisRef and not from the abbreviation: "Exod.6.16" looks up "Exod".
    const int book = bookNumberForOsisId(QStringView(osisRef).left(osisRef.indexOf(u'.')));
    // A book the lookup does not know keeps the reference text as written.
    if (book < 1)
        return text;
    return BibleManager::getBookName(book) + u' ' + m.captured(2);
}

} // namespace

QString DictionaryWriter::topicText(const QString& body)
{
    QString text;
    QString refText;
    QString refTarget;
    bool inRef = false;

    for (const MarkupToken& t : tokenizeMarkup(body)) {
        switch (t.kind) {
        case MarkupToken::Text:
            (inRef ? refText : text) += t.text;
            break;
        case MarkupToken::StartTag:
            if (t.name == QLatin1String("ref") && t.hasAttribute(QStringLiteral("osisRef"))) {
                inRef = true;
                refText.clear();
                refTarget = t.attribute(QStringLiteral("osisRef"));
            } else if (t.name == QLatin1String("item") || t.name == QLatin1String("list")) {
                // The start and end of list items each add a line break; the empty lines this
                // leaves are dropped at the end.
                text += u'\n';
            }
            break;
        case MarkupToken::EndTag:
            if (t.name == QLatin1String("ref") && inRef) {
                inRef = false;
                text += expandedReference(refText, refTarget);
            } else if (t.name == QLatin1String("list") || t.name == QLatin1String("item")) {
                text += u'\n';
            }
            break;
        case MarkupToken::EmptyTag:
            if (t.name == QLatin1String("lb"))
                text += u'\n';
            break;
        }
    }
    // A ref still open when the markup ends keeps its words, unexpanded.
    if (inRef)
        text += refText;

    QStringList lines;
    // Each line is simplified and blank lines are dropped, so several line breaks in a row leave
    // one.
    for (const QString& line : text.split(u'\n')) {
        const QString tidy = line.simplified();
        if (!tidy.isEmpty())
            lines.append(tidy);
    }
    return lines.join(u'\n');
}

QByteArray DictionaryWriter::build(const QList<DictionaryEntry>& entries, const QString& title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(false);
    const QString newline = QStringLiteral("\n");

    xml.writeStartDocument();
    xml.writeCharacters(newline);
    xml.writeStartElement(QStringLiteral("dictionary"));
    xml.writeAttribute(QStringLiteral("name"), title);
    xml.writeCharacters(newline);
    for (const DictionaryEntry& e : entries) {
        // Only a blank key skips the entry; the "id" is written with the key as given, untrimmed.
        if (e.key.trimmed().isEmpty())
            continue;
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("id"), e.key);
        xml.writeTextElement(QStringLiteral("description"), e.description);
        xml.writeEndElement();
        xml.writeCharacters(newline);
    }
    xml.writeEndElement();
    xml.writeCharacters(newline);
    xml.writeEndDocument();
    return bytes;
}
