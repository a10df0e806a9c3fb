#include "notemanager.h"

#include "core/apppaths.h"
#include "core/corruptfiles.h"
#include "core/xmltext.h"
#include "core/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <utility>

NoteManager* NoteManager::instance()
{
    static NoteManager manager;
    return &manager;
}

NoteManager::NoteManager()
    : m_notesPath(AppPaths::file(QStringLiteral("Notes"), QStringLiteral("user_notes.xml")))
{
    loadNotes();
}

QString NoteManager::key(const QString& book, int chapter, int verse)
{
    return QStringLiteral("%1|%2|%3").arg(book).arg(chapter).arg(verse);
}

QString NoteManager::getHighlight(const QString& book, int chapter, int verse) const
{
    return m_notes.value(key(book, chapter, verse)).color;
}

QString NoteManager::getNote(const QString& book, int chapter, int verse) const
{
    return m_notes.value(key(book, chapter, verse)).text;
}

bool NoteManager::saveNote(const QString& book, int chapter, int verse, const QString& text,
                           const QString& color, QString* error)
{
    m_notes.insert(key(book, chapter, verse), UserNote{book, chapter, verse, text, color});
    QString reason;
    const bool written = persist(&reason);
    setSaveState(!written, reason);
    if (error)
        *error = reason;
    emit notesChanged();
    if (written)
        emit notesSaved();
    return written;
}

QList<UserNote> NoteManager::allNotes() const
{
    QList<UserNote> result;
    for (const UserNote& note : m_notes)
        if (!note.text.trimmed().isEmpty())
            result.append(note);
    return result;
}

QString NoteManager::takeSetAsideNotice() { return std::exchange(m_setAsideCopy, QString()); }

void NoteManager::setSaveState(bool unsaved, const QString& error)
{
    if (m_unsaved == unsaved && m_lastError == error)
        return;
    m_unsaved = unsaved;
    m_lastError = error;
    emit saveStateChanged();
}

bool NoteManager::persist(QString* error)
{
    if (m_brokenFileUnsaved) {
        QString copy;
        if (!setAsideCorruptFile(m_notesPath, &copy)) {
            *error = QStringLiteral("the unreadable notes file could not be copied aside first");
            qWarning() << "Notes not saved: the unreadable file" << m_notesPath
                       << "could not be copied aside";
            return false;
        }
        m_brokenFileUnsaved = false;
        m_setAsideCopy = copy;
    }

    // The folder may have gone since start-up (deleted by hand or by sync).
    QDir().mkpath(QFileInfo(m_notesPath).absolutePath());
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("notes"));
    for (const UserNote& note : std::as_const(m_notes)) {
        xml.writeStartElement(QStringLiteral("note"));
        XmlText::writeAttribute(xml, QStringLiteral("book"), note.book);
        xml.writeAttribute(QStringLiteral("chapter"), QString::number(note.chapter));
        xml.writeAttribute(QStringLiteral("verse"), QString::number(note.verse));
        XmlText::writeAttribute(xml, QStringLiteral("color"), note.color);
        XmlText::writeCharacters(xml, note.text);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        // The writer stops at the first thing it cannot encode; the old file
        // stays as it was.
        *error = QStringLiteral("the XML writer failed");
        qWarning() << "Could not save notes to" << m_notesPath << ":" << *error;
        return false;
    }
    if (!WholeFile::write(m_notesPath, bytes, error)) {
        qWarning() << "Could not save notes to" << m_notesPath << ":" << *error;
        return false;
    }
    return true;
}

void NoteManager::loadNotes()
{
    m_notes.clear();
    m_brokenFileUnsaved = false;
    // Memory is the file again: nothing is left unsaved.
    setSaveState(false, QString());
    readFile();
    emit notesChanged();
}

void NoteManager::readFile()
{
    QFile file(m_notesPath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_brokenFileUnsaved = !setAsideCorruptFile(m_notesPath, &m_setAsideCopy);
        return;
    }

    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("note"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        UserNote note;
        note.book = attrs.value(QLatin1String("book")).toString();
        note.chapter = attrs.value(QLatin1String("chapter")).toInt();
        note.verse = attrs.value(QLatin1String("verse")).toInt();
        note.color = attrs.value(QLatin1String("color")).toString();
        note.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            break;
        m_notes.insert(key(note.book, note.chapter, note.verse), note);
    }
    if (xml.hasError() && file.size() > 0) {
        qWarning() << "Notes file" << m_notesPath
                   << "could not be read whole:" << xml.errorString();
        file.close();
        m_brokenFileUnsaved = !setAsideCorruptFile(m_notesPath, &m_setAsideCopy);
    }
}
