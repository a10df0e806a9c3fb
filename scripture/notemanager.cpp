#include "notemanager.h"

#include "core/apppaths.h"
#include "core/corruptfiles.h"
#include "core/notescodec.h"
#include "core/storebudget.h"
#include "core/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {
NoteManager* g_built = nullptr;
} // namespace

NoteManager* NoteManager::instance()
{
    static NoteManager manager;
    g_built = &manager;
    return &manager;
}

NoteManager* NoteManager::existing() { return g_built; }

QString NoteManager::path()
{
    return AppPaths::file(QStringLiteral("Notes"), QStringLiteral("user_notes.xml"));
}

NoteManager::NoteManager()
    : m_notesPath(path())
{
    loadNotes();
}

QString NoteManager::key(const QString& book, int chapter, int verse)
{
    return NotesCodec::key(book, chapter, verse);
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

QString NoteManager::takeSetAsideNotice(SetAsideReason* reason)
{
    return m_setAside.take(reason);
}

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
    QList<NotesCodec::Note> notes;
    notes.reserve(m_notes.size());
    for (const UserNote& note : std::as_const(m_notes))
        notes.append(NotesCodec::Note{note, {}});
    const QByteArray bytes = NotesCodec::write(notes, error);
    if (bytes.isEmpty()) {
        // The old file stays as it was.
        qWarning() << "Could not save notes to" << m_notesPath << ":" << *error;
        return false;
    }
    // What is written must read back: a file over the budget would be
    // refused at the next start.
    if (bytes.size() > kMaxNotesFileBytes) {
        *error = QStringLiteral("Your notes would pass %1, the most Quillory reads back, so the "
                                "change was not saved. Remove some entries and try again.")
                     .arg(StoreBudget::sizeText(kMaxNotesFileBytes));
        qWarning().noquote() << QStringLiteral("Notes not saved to %1: the file would be %2 bytes")
                                    .arg(m_notesPath)
                                    .arg(bytes.size());
        return false;
    }

    if (m_brokenFileUnsaved) {
        QString fresh;
        if (!m_setAside.keep(m_notesPath, m_brokenReason, &fresh)) {
            *error = QStringLiteral("the unreadable notes file could not be copied aside first");
            qWarning() << "Notes not saved: the unreadable file" << m_notesPath
                       << "could not be copied aside";
            return false;
        }
        m_brokenFileUnsaved = false;
        if (!fresh.isEmpty())
            emit fileSetAside(fresh, m_brokenReason);
    }

    // The folder may have gone since start-up (deleted by hand or by sync).
    QDir().mkpath(QFileInfo(m_notesPath).absolutePath());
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

void NoteManager::setAside(SetAsideReason reason)
{
    QString fresh;
    m_brokenFileUnsaved = !m_setAside.keep(m_notesPath, reason, &fresh);
    m_brokenReason = reason;
    if (!fresh.isEmpty())
        emit fileSetAside(fresh, reason);
}

void NoteManager::readFile()
{
    const std::optional<QByteArray> bytes = StoreBudget::readStore(
        m_notesPath, kMaxNotesFileBytes, {"Notes file", "starting with no notes"},
        [this](SetAsideReason reason) { setAside(reason); });
    if (bytes)
        parse(*bytes);
}

void NoteManager::parse(const QByteArray& bytes)
{
    const NotesCodec::Parsed parsed = NotesCodec::parse(bytes);
    for (const NotesCodec::Note& entry : parsed.notes) {
        const UserNote& note = entry.note;
        m_notes.insert(key(note.book, note.chapter, note.verse), note);
    }
    if (!parsed.ok) {
        qWarning() << "Notes file" << m_notesPath << "could not be read whole:" << parsed.error;
        setAside(SetAsideReason::Unreadable);
    }
}
