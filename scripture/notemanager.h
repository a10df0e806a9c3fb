#pragma once

#include "core/corruptfiles.h"
#include "core/notescodec.h"
#include "core/recordmerge.h"
#include "core/storefile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// The most the notes file may hold. A file over it is never opened, and the
// store never writes one.
constexpr qint64 kMaxNotesFileBytes = RecordMerge::budget(RecordMerge::Store::Notes);

// The process-wide store of highlights, verse notes and chapter notes, kept
// in "Notes/user_notes.xml". Records are keyed by canonical book name, so a
// note shows in every translation of its verse.
//
// Every change is kept in memory and handed to the store's writer, which
// rewrites the whole file off the GUI thread. A write that fails is logged
// and reported (hasUnsavedChanges() turns true) until a later write
// succeeds. The file is read on that thread too: on first use, or ahead of
// it through preload().
class NoteManager : public QObject
{
    Q_OBJECT
public:
    static NoteManager* instance();
    // The store once something has built it, else null; asking builds nothing.
    static NoteManager* existing();
    // The notes file, whether or not the store was built.
    static QString path();

    QString getHighlight(const QString& book, int chapter, int verse) const;
    QString getNote(const QString& book, int chapter, int verse) const;
    // Replaces the whole record (text and colour) and hands the notes to
    // the writer; how the write went is told by saveStateChanged and
    // notesSaved when it ends.
    void saveNote(const QString& book, int chapter, int verse, const QString& text,
                  const QString& color);
    // Records with non-blank text, in key order.
    QList<UserNote> allNotes() const;
    QString filePath() const { return m_notesPath; }
    // Reads the file again after the changes handed over; the records are
    // replaced when it arrives (notesChanged), with every change made since
    // kept.
    void loadNotes();
    // Starts the first read without waiting for it.
    void preload();
    // True once the records of a read are in; until then asking for a note
    // waits for it.
    bool isRead() const { return m_read; }

    // True while changes in memory could not be written to the file (and
    // while a write of them is under way after one failed).
    bool hasUnsavedChanges() const { return m_unsaved; }
    QString lastSaveError() const { return m_lastError; }

    // Where an unreadable (or too large) notes file was copied aside, once:
    // the next call returns an empty text until another file is set aside.
    QString takeSetAsideNotice(SetAsideReason* reason = nullptr);

    static QString key(const QString& book, int chapter, int verse);

signals:
    // The records in memory changed (a save, or a read arrived).
    void notesChanged();
    // The file was written.
    void notesSaved();
    // hasUnsavedChanges() or lastSaveError() changed.
    void saveStateChanged();
    // The notes file could not be used and was copied aside (the copy's
    // absolute path); takeSetAsideNotice() then holds the same.
    void fileSetAside(const QString& copy, SetAsideReason reason);

private:
    NoteManager();
    // The records, once read (waiting for a read asked for).
    const QMap<QString, UserNote>& notes() const;
    void setSaveState(bool unsaved, const QString& error);

    QMap<QString, UserNote> m_notes;
    QString m_notesPath;
    bool m_read = false;
    bool m_readAsked = false;
    bool m_used = false;
    bool m_unsaved = false;
    QString m_lastError;
    // Kept on the writer thread, taken on the GUI thread.
    std::shared_ptr<SetAsideNotice> m_setAside;
    std::unique_ptr<StoreFile> m_file;
};
