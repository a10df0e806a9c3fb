/*
 * Keeps the user's notes and highlights, keyed by book, chapter and verse, in memory and in a
 * notes file under the data folder. Reading and writing are handed to a StoreFile. NotesIo is the
 * file side: it reads within a size budget, parses, serialises, and will not let an unreadable
 * file be overwritten until a copy of it exists. NoteManager is the instance the program shares.
 * It starts a read in preload, blocks in notes() until that read has arrived, and applies edits
 * through changeRecords. The StoreFile handlers drive the unsaved state and the notesChanged,
 * notesSaved and saveStateChanged signals.
 */
#include "notemanager.h"

#include "core/apppaths.h"
#include "core/notescodec.h"
#include "core/storebudget.h"

#include <QDebug>

#include <utility>

namespace {
// Set by instance(), so existing() returns null until the manager has been built and never builds
// it.
NoteManager* g_built = nullptr;
} // namespace

NoteManager* NoteManager::instance()
{
    // Built on the first call; C++ initialises a function-local static only once, even across
    // threads.
    static NoteManager manager;
    g_built = &manager;
    return &manager;
}

NoteManager* NoteManager::existing() { return g_built; }

QString NoteManager::path()
{
    return AppPaths::file(QStringLiteral("Notes"), QStringLiteral("user_notes.xml"));
}

namespace {

using Notes = QMap<QString, UserNote>;

// The notes file on the writer thread: reads it as the store reads it and
// writes what the store holds.
class NotesIo : public StoreFile::Io
{
public:
    NotesIo(const QString& path, std::shared_ptr<SetAsideNotice> setAside,
            std::function<void(const QString&, SetAsideReason)> told)
        : m_path(path), m_setAside(std::move(setAside)), m_told(std::move(told))
    {
    }

    // The broken-file flag is cleared at the start of each read; setAside sets it again when this
    // file cannot be copied aside.
    Read read() override
    {
        m_brokenFileUnsaved = false;
        Read result;
        Notes notes;
        const std::optional<QByteArray> bytes = StoreBudget::readStore(
            m_path, kMaxNotesFileBytes, {"Notes file", "starting with no notes"},
            [this](SetAsideReason reason) { setAside(reason); });
        if (bytes) {
            QString problem;
            notes = parse(*bytes, &problem);
            // A partial parse still returns whatever notes it did read, but the file is set aside
            // and result.bytes is left empty; bytes are set only for a file that parsed whole.
            if (!problem.isEmpty()) {
                qWarning() << "Notes file" << m_path << "could not be read whole:" << problem;
                setAside(SetAsideReason::Unreadable);
            } else {
                result.bytes = *bytes;
            }
        }
        result.records = notes;
        return result;
    }

    std::any parse(const QByteArray& bytes) override { return parse(bytes, nullptr); }

    bool serialise(const std::any& records, QByteArray* bytes, QString* error,
                   bool* refused) override
    {
        // std::any_cast to a reference throws std::bad_any_cast if the records are not a Notes
        // map.
        const Notes& notes = std::any_cast<const Notes&>(records);
        QList<NotesCodec::Note> entries;
        entries.reserve(notes.size());
        for (const UserNote& note : notes)
            entries.append(NotesCodec::Note{note, {}});
        *bytes = NotesCodec::write(entries, error);
        // An empty result counts as a failed write, with the codec's error text.
        if (bytes->isEmpty()) {
            // The old file stays as it was.
            qWarning() << "Could not save notes to" << m_path << ":" << *error;
            return false;
        }
        // What is written must read back: a file over the budget would be
        // refused at the next start.
        if (bytes->size() > kMaxNotesFileBytes) {
            *error = QStringLiteral("Your notes would pass %1, the most Quillory reads back, so "
                                    "the change was not saved. Remove some entries and try again.")
                         .arg(StoreBudget::sizeText(kMaxNotesFileBytes));
            qWarning().noquote() << QStringLiteral("Notes not saved to %1: the file would be %2 bytes")
                                        .arg(m_path)
                                        .arg(bytes->size());
            *refused = true;
            // The failed handler in the constructor skips its own warning when refused is set,
            // since one was just logged here.
            return false;
        }
        return true;
    }

    // This runs before a write. If the broken file still has no copy, the copy is tried again now,
    // and the write is blocked when it fails, so the unreadable original is never overwritten.
    bool prepareWrite(QString* error) override
    {
        if (!m_brokenFileUnsaved)
            return true;
        QString fresh;
        if (!m_setAside->keep(m_path, m_brokenReason, &fresh)) {
            *error = QStringLiteral("the unreadable notes file could not be copied aside first");
            qWarning() << "Notes not saved: the unreadable file" << m_path
                       << "could not be copied aside";
            return false;
        }
        m_brokenFileUnsaved = false;
        tell(fresh, m_brokenReason);
        return true;
    }

private:
    Notes parse(const QByteArray& bytes, QString* problem) const
    {
        Notes notes;
        const NotesCodec::Parsed parsed = NotesCodec::parse(bytes);
        for (const NotesCodec::Note& entry : parsed.notes) {
            const UserNote& note = entry.note;
            // QMap::insert replaces, so of two entries with the same key the later one in the file
            // wins.
            notes.insert(NoteManager::key(note.book, note.chapter, note.verse), note);
        }
        if (!parsed.ok && problem)
            *problem = parsed.error;
        return notes;
    }

    // Copies the file aside before anything may overwrite it, and tells.
    void setAside(SetAsideReason reason)
    {
        QString fresh;
        // When keep fails, the flag makes prepareWrite retry the copy before any write.
        m_brokenFileUnsaved = !m_setAside->keep(m_path, reason, &fresh);
        m_brokenReason = reason;
        tell(fresh, reason);
    }

    void tell(const QString& fresh, SetAsideReason reason)
    {
        if (fresh.isEmpty())
            return;
        // The callback is posted through StoreFile::post rather than called here, because NotesIo
        // runs on the writer thread; the lambda carries copies of what it needs. When keep
        // produced no copy, nothing is told.
        StoreFile::post([told = m_told, fresh, reason] { told(fresh, reason); });
    }

    QString m_path;
    std::shared_ptr<SetAsideNotice> m_setAside;
    std::function<void(const QString&, SetAsideReason)> m_told;
    // An unreadable file that could not be copied aside yet: it is never
    // overwritten until a copy exists.
    bool m_brokenFileUnsaved = false;
    SetAsideReason m_brokenReason = SetAsideReason::Unreadable;
};

} // namespace

NoteManager::NoteManager()
    : m_notesPath(path())
    , m_setAside(std::make_shared<SetAsideNotice>())
{
    // The set-aside callback reaches the manager through existing(), so it does nothing before
    // instance() has handed the manager out.
    m_file = std::make_unique<StoreFile>(
        m_notesPath, RecordMerge::Store::Notes,
        std::make_unique<NotesIo>(m_notesPath, m_setAside,
                                  [](const QString& copy, SetAsideReason reason) {
                                      if (NoteManager* notes = NoteManager::existing())
                                          emit notes->fileSetAside(copy, reason);
                                  }));
    StoreFile::Handlers handlers;
    // An arrival replaces the map wholesale; clearing m_used makes the next notes() check whether
    // the file has changed since.
    handlers.arrived = [this](std::any records) {
        m_notes = std::any_cast<Notes>(std::move(records));
        m_read = true;
        m_used = false;
        // Memory is the file again (with the changes made since): a change
        // that could not be written and was read over is gone.
        if (!m_file->writing())
            setSaveState(false, QString());
        emit notesChanged();
        emit StoreFile::notices()->recordsArrived(m_notesPath);
    };
    handlers.written = [this] {
        // A later change still under way keeps an earlier failure told.
        if (!m_file->writing())
            setSaveState(false, QString());
        emit notesSaved();
    };
    // Every failure, refused or not, marks the notes unsaved with its error.
    handlers.failed = [this](const QString& error, bool refused) {
        if (!refused)
            qWarning() << "Could not save notes to" << m_notesPath << ":" << error;
        setSaveState(true, error);
    };
    m_file->setHandlers(std::move(handlers));
}

void NoteManager::preload()
{
    // Only the first call starts a read; loadNotes, by contrast, reads again on every call.
    if (m_readAsked)
        return;
    m_readAsked = true;
    m_file->read();
}

const QMap<QString, UserNote>& NoteManager::notes() const
{
    // notes() is const but may start or repeat the read, hence the const_cast.
    auto* self = const_cast<NoteManager*>(this);
    self->preload();
    // Notes read ahead of their first use are read again when their file
    // changed since.
    if (m_read && !m_used && !m_file->reading()) {
        // The check runs once per arrival, because m_used is set here and cleared in arrived:
        // notes read ahead of time are read again if the file changed in between.
        self->m_used = true;
        if (m_file->changedSinceRead())
            m_file->read();
    }
    // Blocks the caller until the first or repeated read has arrived.
    if (!m_read || m_file->reading())
        m_file->waitForRead();
    return m_notes;
}

QString NoteManager::key(const QString& book, int chapter, int verse)
{
    return NotesCodec::key(book, chapter, verse);
}

QString NoteManager::getHighlight(const QString& book, int chapter, int verse) const
{
    // A place with no entry gives the empty colour of a default UserNote.
    return notes().value(key(book, chapter, verse)).color;
}

QString NoteManager::getNote(const QString& book, int chapter, int verse) const
{
    return notes().value(key(book, chapter, verse)).text;
}

void NoteManager::saveNote(const QString& book, int chapter, int verse, const QString& text,
                           const QString& color)
{
    // The read is awaited first, so the change lands on the notes from the file rather than on an
    // empty map.
    if (!m_read) {
        preload();
        m_file->waitForRead();
    }
    const UserNote note{book, chapter, verse, text, color};
    // The insert replaces any note at the same place; an entry with empty text stays stored, and
    // allNotes hides it.
    m_file->changeRecords(m_notes, [note](Notes& notes) {
        notes.insert(key(note.book, note.chapter, note.verse), note);
    });
    emit notesChanged();
}

QList<UserNote> NoteManager::allNotes() const
{
    QList<UserNote> result;
    // Entries with blank text, such as a verse that has only a highlight colour, are left out.
    for (const UserNote& note : notes())
        if (!note.text.trimmed().isEmpty())
            result.append(note);
    return result;
}

QString NoteManager::takeSetAsideNotice(SetAsideReason* reason)
{
    return m_setAside->take(reason);
}

void NoteManager::setSaveState(bool unsaved, const QString& error)
{
    // saveStateChanged fires only when the flag or the error text actually changes.
    if (m_unsaved == unsaved && m_lastError == error)
        return;
    m_unsaved = unsaved;
    m_lastError = error;
    emit saveStateChanged();
}

void NoteManager::loadNotes()
{
    m_readAsked = true;
    m_file->read();
}
