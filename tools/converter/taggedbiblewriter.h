#pragma once

#include "versekey.h"

#include <QList>
#include <QString>
#include <QStringList>

// A verse of the Strong's-tagged King James text.
struct TaggedVerse {
    VerseKey key;
    QString tagged;        // text with [G26], [(H8804)], <r>...</r>
    QStringList strongs;   // its Strong's numbers, each once
};

// Writes av1769s.db, the verse text of the word-study view: table
// bible(ref, verse), one row per verse in canonical order, ref in the form
// "Joh 3:16".
class TaggedBibleWriter
{
public:
    static bool write(const QString& path, const QList<TaggedVerse>& verses, QString* error);

    // "Joh 3:16"; empty for a book outside 1..66.
    static QString reference(const VerseKey& key);
};
