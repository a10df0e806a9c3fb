#pragma once

#include "versekey.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct BibleVerse {
    VerseKey key;
    QString text;
    // A canonical title at the start of text, repeated in the verse's
    // "title" attribute; empty for none.
    QString title = {};
};

// Writes a translation file of the Bible catalogue: book elements numbered
// 1..66 in canonical order, their chapters and verses in the order given,
// one element per line so that the reader's progress pauses (by line) fall
// evenly.
class BibleXmlWriter
{
public:
    // Verses outside the 66 books or numbered 0 (introductions) are left out.
    static QByteArray build(const QList<BibleVerse>& verses, const QString& title);

    struct Counts {
        int books = 0;
        int chapters = 0;
        int verses = 0;
    };
    static Counts count(const QList<BibleVerse>& verses);
};
