#include "notemanager.h"

#include "app/apppaths.h"
#include "app/corruptfiles.h"
#include "sync/syncmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

NoteManager* NoteManager::instance()
{
    static NoteManager manager;
    return &manager;
}

NoteManager::NoteManager()
    : notesPath(AppPaths::file(QStringLiteral("Notes"), QStringLiteral("user_notes.xml")))
{
    loadNotes();
}

QString NoteManager::key(const QString& book, int chapter, int verse)
{
    return QStringLiteral("%1|%2|%3").arg(book).arg(chapter).arg(verse);
}

QString NoteManager::getHighlight(const QString& book, int chapter, int verse) const
{
    return notes.value(key(book, chapter, verse)).color;
}

QString NoteManager::getNote(const QString& book, int chapter, int verse) const
{
    return notes.value(key(book, chapter, verse)).text;
}

void NoteManager::saveNote(const QString& book, int chapter, int verse, const QString& text,
                           const QString& color)
{
    notes.insert(key(book, chapter, verse), UserNote{book, chapter, verse, text, color});
    if (persist())
        notifySyncLocalChange();
}

QList<UserNote> NoteManager::allNotes() const
{
    QList<UserNote> result;
    for (const UserNote& note : notes)
        if (!note.text.trimmed().isEmpty())
            result.append(note);
    return result;
}

bool NoteManager::persist()
{
    if (brokenFileUnsaved) {
        if (!setAsideCorruptFile(notesPath)) {
            qWarning() << "Notes not saved: the unreadable file" << notesPath
                       << "could not be copied aside";
            return false;
        }
        brokenFileUnsaved = false;
    }

    // The folder may have gone since start-up (deleted by hand or by sync).
    QDir().mkpath(QFileInfo(notesPath).absolutePath());
    QSaveFile file(notesPath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Could not save notes to" << notesPath << ":" << file.errorString();
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("notes"));
    for (const UserNote& note : std::as_const(notes)) {
        xml.writeStartElement(QStringLiteral("note"));
        xml.writeAttribute(QStringLiteral("book"), note.book);
        xml.writeAttribute(QStringLiteral("chapter"), QString::number(note.chapter));
        xml.writeAttribute(QStringLiteral("verse"), QString::number(note.verse));
        xml.writeAttribute(QStringLiteral("color"), note.color);
        xml.writeCharacters(note.text);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit()) {
        qWarning() << "Could not save notes to" << notesPath << ":" << file.errorString();
        return false;
    }
    return true;
}

void NoteManager::loadNotes()
{
    notes.clear();
    brokenFileUnsaved = false;

    QFile file(notesPath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        brokenFileUnsaved = !setAsideCorruptFile(notesPath);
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
        notes.insert(key(note.book, note.chapter, note.verse), note);
    }
    if (xml.hasError() && file.size() > 0) {
        qWarning() << "Notes file" << notesPath << "could not be read whole:" << xml.errorString();
        file.close();
        brokenFileUnsaved = !setAsideCorruptFile(notesPath);
    }
}
