#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// One verse's note and highlight, or a chapter's note (verse 0).
struct UserNote {
    QString book;    // canonical book name
    int chapter = 0;
    int verse = 0;
    QString text;    // plain text; empty when the record only highlights
    QString color;   // CSS colour text; empty for no highlight
};

// The process-wide store of highlights, verse notes and chapter notes, kept
// in "Notes/user_notes.xml". Records are keyed by canonical book name, so a
// note shows in every translation of its verse.
class NoteManager : public QObject
{
public:
    static NoteManager* instance();

    QString getHighlight(const QString& book, int chapter, int verse) const;
    QString getNote(const QString& book, int chapter, int verse) const;
    // Replaces the whole record (text and colour) and rewrites the file.
    void saveNote(const QString& book, int chapter, int verse, const QString& text,
                  const QString& color);
    // Records with non-blank text, in key order.
    QList<UserNote> allNotes() const;
    QString filePath() const { return notesPath; }
    // Drops every record and reads the file again.
    void loadNotes();

    static QString key(const QString& book, int chapter, int verse);

private:
    NoteManager();
    bool persist();

    QMap<QString, UserNote> notes;
    QString notesPath;
    // An unreadable file that could not be copied aside yet: it is never
    // overwritten until a copy exists.
    bool brokenFileUnsaved = false;
};
