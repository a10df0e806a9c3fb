#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One verse's note and highlight, or a chapter's note (verse 0).
struct UserNote {
    QString book; // canonical book name
    int chapter = 0;
    int verse = 0;
    QString text;  // plain text; empty when the record only highlights
    QString color; // CSS colour text; empty for no highlight
};

// The notes file, "Notes/user_notes.xml": <notes> holding one <note book=
// chapter= verse= color=>text</note> per record. The store and the record
// merge read and write it through here alone, so both see the same records.
namespace NotesCodec {

// A note as the file holds it: the record, and attributes a later version
// may have added, carried unread.
struct Note {
    UserNote note;
    QList<QPair<QString, QString>> otherAttributes;
};

struct Parsed {
    // The notes in file order, up to the first error.
    QList<Note> notes;
    // False when the file has content and stops at an XML error.
    bool ok = true;
    QString error;
};

// Every <note> element, wherever it stands; "chapter" and "verse" that are
// not numbers read as 0.
Parsed parse(const QByteArray& bytes);

// The file holding the notes in the order given (the store's key order).
// Empty, with *error set, when the XML writer fails.
QByteArray write(const QList<Note>& notes, QString* error = nullptr);

// The store's key of a record: "book|chapter|verse". The file is written in
// the order of this key, and of two records with one key the later wins.
QString key(const QString& book, int chapter, int verse);

} // namespace NotesCodec
