/*
 * Turns a list of verses into the Bible XML text, and counts what that text would hold. Both
 * methods go through byBook. It drops keys that are not verses and groups the rest by book number
 * in a std::map. Books therefore come out in ascending number, while verses keep their input order
 * inside a book. A chapter element opens each time the chapter number differs from the previous
 * verse's, so a chapter that reappears after another is written, and counted, again.
 */
#include "biblexmlwriter.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <map>

namespace {

// Verses grouped by book, the module's order kept inside a book.
std::map<int, QList<const BibleVerse*>> byBook(const QList<BibleVerse>& verses)
{
    // std::map keeps the book keys sorted, so book 40 is written before book 41 whatever order the
    // module lists them in.
    std::map<int, QList<const BibleVerse*>> books;
    for (const BibleVerse& v : verses) {
        if (v.key.isVerse())
            books[v.key.book].append(&v);
    }
    return books;
}

} // namespace

QByteArray BibleXmlWriter::build(const QList<BibleVerse>& verses, const QString& title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    // Formatting is off and the newlines are written by hand, so each element sits on its own line
    // with no indentation.
    xml.setAutoFormatting(false);
    const QString newline = QStringLiteral("\n");

    xml.writeStartDocument();
    xml.writeCharacters(newline);
    xml.writeStartElement(QStringLiteral("bible"));
    xml.writeAttribute(QStringLiteral("name"), title);
    xml.writeCharacters(newline);

    for (const auto& [book, bookVerses] : byBook(verses)) {
        xml.writeStartElement(QStringLiteral("book"));
        xml.writeAttribute(QStringLiteral("number"), QString::number(book));
        xml.writeCharacters(newline);
        // -1 is no real chapter, so the first verse of each book always opens a chapter element.
        int chapter = -1;
        for (const BibleVerse* v : bookVerses) {
            // Example: verses 1:1, 1:2, 2:1 open chapter 1, write two verses, then close chapter 1
            // and open chapter 2 at the third.
            if (v->key.chapter != chapter) {
                if (chapter != -1) {
                    xml.writeEndElement();
                    xml.writeCharacters(newline);
                }
                chapter = v->key.chapter;
                xml.writeStartElement(QStringLiteral("chapter"));
                xml.writeAttribute(QStringLiteral("number"), QString::number(chapter));
                xml.writeCharacters(newline);
            }
            xml.writeStartElement(QStringLiteral("verse"));
            xml.writeAttribute(QStringLiteral("number"), QString::number(v->key.verse));
            // Verses without a title get no "title" attribute at all, not an empty one.
            if (!v->title.isEmpty())
                xml.writeAttribute(QStringLiteral("title"), v->title);
            xml.writeCharacters(v->text);
            xml.writeEndElement();
            xml.writeCharacters(newline);
        }
        if (chapter != -1) {
            xml.writeEndElement();
            xml.writeCharacters(newline);
        }
        xml.writeEndElement();
        xml.writeCharacters(newline);
    }

    xml.writeEndElement();
    xml.writeCharacters(newline);
    xml.writeEndDocument();
    return bytes;
}

// Follows the same grouping and chapter-change test as build. A book whose verses run through
// chapters 3, 4, 3 counts three chapters, matching the three chapter elements build writes.
BibleXmlWriter::Counts BibleXmlWriter::count(const QList<BibleVerse>& verses)
{
    Counts counts;
    for (const auto& [book, bookVerses] : byBook(verses)) {
        ++counts.books;
        int chapter = -1;
        for (const BibleVerse* v : bookVerses) {
            if (v->key.chapter != chapter) {
                chapter = v->key.chapter;
                ++counts.chapters;
            }
            ++counts.verses;
        }
    }
    return counts;
}
