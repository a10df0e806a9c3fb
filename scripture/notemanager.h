#pragma once

#include "core/corruptfiles.h"
#include "core/notescodec.h"
#include "core/recordmerge.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The most the notes file may hold. A file over it is never opened, and the
// store never writes one.
constexpr qint64 kMaxNotesFileBytes = RecordMerge::budget(RecordMerge::Store::Notes);

// The process-wide store of highlights, verse notes and chapter notes, kept
// in "Notes/user_notes.xml". Records are keyed by canonical book name, so a
// note shows in every translation of its verse.
//
// Every change is kept in memory and the whole file is rewritten. A write
// that fails is logged and reported (saveNote returns false,
// hasUnsavedChanges() turns true) until a later write succeeds.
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
    // Replaces the whole record (text and colour) and rewrites the file.
    // False (with the reason in error) when the file could not be written;
    // the change stays in memory either way.
    bool saveNote(const QString& book, int chapter, int verse, const QString& text,
                  const QString& color, QString* error = nullptr);
    // Records with non-blank text, in key order.
    QList<UserNote> allNotes() const;
    QString filePath() const { return m_notesPath; }
    // Drops every record and reads the file again.
    void loadNotes();

    // True while changes in memory could not be written to the file.
    bool hasUnsavedChanges() const { return m_unsaved; }
    QString lastSaveError() const { return m_lastError; }

    // Where an unreadable (or too large) notes file was copied aside, once:
    // the next call returns an empty text until another file is set aside.
    QString takeSetAsideNotice(SetAsideReason* reason = nullptr);

    static QString key(const QString& book, int chapter, int verse);

signals:
    // The records in memory changed (a save, successful or not, or a reload).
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
    bool persist(QString* error);
    // Reads the file into the empty records; an unreadable file is set aside.
    void readFile();
    void parse(const QByteArray& bytes);
    // Copies the file aside before anything may overwrite it, and tells.
    void setAside(SetAsideReason reason);
    void setSaveState(bool unsaved, const QString& error);

    QMap<QString, UserNote> m_notes;
    QString m_notesPath;
    // An unreadable file that could not be copied aside yet: it is never
    // overwritten until a copy exists.
    bool m_brokenFileUnsaved = false;
    bool m_unsaved = false;
    QString m_lastError;
    SetAsideNotice m_setAside;
    SetAsideReason m_brokenReason = SetAsideReason::Unreadable;
};
