#pragma once

#include "impreader.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a commentary file of the study library: a JSON object whose "books"
// member maps USFM book codes to {"chapters": {chapter: {verse: note}}}.
class CommentaryWriter
{
public:
    // A note is filed under the verse its module entry starts at. The
    // introduction of a book or chapter (an entry at verse 0) goes in front
    // of the note of the chapter's verse 1 so that it is shown with the
    // chapter; the commentary view lists verse numbers from 1.
    static QByteArray build(const QList<ImpEntry>& entries, const QString& title);

    // The note of one entry as light HTML (the view shows notes as rich text
    // and turns line breaks into new lines): headings and bold runs in <b>,
    // italics in <i>, paragraphs separated by an empty line, table rows on
    // lines of their own, everything else plain text, escaped.
    static QString noteHtml(const QString& body);

    // USFM identifier of book 1..66 ("GEN", "SNG", "REV"); empty otherwise.
    static QString usfmCode(int book);
};
