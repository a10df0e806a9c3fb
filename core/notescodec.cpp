/*
 * Converts between the notes file's bytes and a list of Note records, using Qt's XML stream reader
 * and writer. parse() reads every <note> element in document order, puts the four record
 * attributes into a UserNote and keeps any other plain attributes for write(), which emits them
 * again after the record's own. Parsing stops at the first XML error and keeps the notes read
 * before it.
 */
#include "notescodec.h"

#include "core/xmltext.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace NotesCodec {

namespace {

bool isRecordAttribute(QStringView name)
{
    return name == QLatin1String("book") || name == QLatin1String("chapter")
        || name == QLatin1String("verse") || name == QLatin1String("color");
}

} // namespace

Parsed parse(const QByteArray& bytes)
{
    Parsed parsed;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("note"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        Note note;
        note.note.book = attrs.value(QLatin1String("book")).toString();
        note.note.chapter = attrs.value(QLatin1String("chapter")).toInt();
        note.note.verse = attrs.value(QLatin1String("verse")).toInt();
        note.note.color = attrs.value(QLatin1String("color")).toString();
        // Only plain names: one with a prefix would need its namespace
        // declared again to read back.
        for (const QXmlStreamAttribute& attr : attrs) {
            // Other attributes keep their file order; the record's four names are skipped here
            // because write() emits those from the record.
            if (!isRecordAttribute(attr.qualifiedName()) && attr.prefix().isEmpty()
                && attr.namespaceUri().isEmpty())
                note.otherAttributes.append(
                    {attr.qualifiedName().toString(), attr.value().toString()});
        }
        // A child element inside a note is an error, so parsing stops there and the note being
        // read is not added.
        note.note.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            break;
        parsed.notes.append(note);
    }
    // An empty input also leaves the reader in error; that case is ignored here, so empty bytes
    // parse as ok with no notes.
    if (xml.hasError() && !bytes.isEmpty()) {
        parsed.ok = false;
        parsed.error = QStringLiteral("%1 at line %2, column %3")
                           .arg(xml.errorString())
                           .arg(xml.lineNumber())
                           .arg(xml.columnNumber());
    }
    return parsed;
}

QByteArray write(const QList<Note>& notes, QString* error)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    // Indents the output so each note stands on its own line.
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("notes"));
    for (const Note& entry : notes) {
        const UserNote& note = entry.note;
        xml.writeStartElement(QStringLiteral("note"));
        XmlText::writeAttribute(xml, QStringLiteral("book"), note.book);
        xml.writeAttribute(QStringLiteral("chapter"), QString::number(note.chapter));
        xml.writeAttribute(QStringLiteral("verse"), QString::number(note.verse));
        XmlText::writeAttribute(xml, QStringLiteral("color"), note.color);
        for (const auto& attribute : entry.otherAttributes)
            XmlText::writeAttribute(xml, attribute.first, attribute.second);
        XmlText::writeCharacters(xml, note.text);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        // The writer stops at the first thing it cannot encode.
        if (error)
            *error = QStringLiteral("the XML writer failed");
        return {};
    }
    return bytes;
}

QString key(const QString& book, int chapter, int verse)
{
    // For example, key("John", 3, 16) gives "John|3|16".
    return QStringLiteral("%1|%2|%3").arg(book).arg(chapter).arg(verse);
}

} // namespace NotesCodec
