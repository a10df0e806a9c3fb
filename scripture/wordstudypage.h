#pragma once

#include "scripture/wordstudydatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

// The pages of the word-study panel, built without a widget or database.
namespace WordStudyPage {

struct Verse {
    int number = 0;
    QString html;  // the converted verse text
};

// The verse number at the end of a row's reference ("Gen 1:3" gives 3), 0
// when the reference does not end in a colon and digits.
int verseNumber(const QString& ref);

// A tagged verse as HTML: line breaks become blanks, "[(H8804)]" tags vanish,
// "[G26]" tags become superscript "strongs:" links, "<r>" and "</r>" mark the
// red letters. The text is otherwise kept: it is formatted resource text.
QString convertVerse(const QString& tagged);

// A chapter's rows as the page's verses, converted and in verse order (rows
// of the same number keep their order).
QList<Verse> chapterVerses(const QList<WordStudyDatabase::VerseRow>& rows);

QString dataNotFoundHtml();
QString unknownBookHtml();
QString noVersesHtml(const QString& abbreviation, int chapter);
// The chapter page; the verses are shown in the order given.
QString chapterHtml(const QList<Verse>& verses, int theme);

QString noEntryHtml(const QString& number);
// One lexicon entry with up to 20 places (none: no "Also appears in" line).
// Lemma, transliteration, pronunciation and description are plain text.
QString entryHtml(const QString& number, const QString& lemma, const QString& xlit,
                  const QString& pronounce, const QString& description, const QStringList& places,
                  int theme);

} // namespace WordStudyPage
