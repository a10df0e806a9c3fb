#pragma once

#include "scripture/bibletypes.h"

#include <QList>
#include <QString>

// One verse found by the global search.
struct VerseHit {
    int book = 0;
    QString bookName;
    int chapter = 0;
    int verse = 0;
    QString text; // the whole verse text
};

// The rules of the global search: a plain substring, ignoring case, over one
// translation in file order, with the texts the search tab shows.
namespace VerseSearch {

constexpr int kMaxResults = 500;
// Longer verse texts are cut to kShortenedLength characters and "...".
constexpr int kMaxEntryTextLength = 100;
constexpr int kShortenedLength = 97;

// Curly quotation marks as the straight ones a keyboard types: ‘ ’ as ' and
// “ ” as ". One character for one, so positions in the folded text are
// positions in the original.
QString foldQuotes(const QString& text);
// True when the text holds one of the six marks foldQuotes treats as one.
bool hasQuoteMarks(const QString& text);

// Verses whose text holds the query, ignoring case (and, when the query
// holds a quotation mark, the kind of quotation mark), in the translation's
// order of books, chapters and verses; at most `limit` of them. An empty
// query finds nothing.
QList<VerseHit> find(const BibleTranslation& bible, const QString& query, int limit = kMaxResults);

// The verse text as a result entry shows it.
QString shortened(const QString& text);
// "[Book chapter:verse] text" with the text shortened.
QString entryText(const VerseHit& hit);
// "Found %1 results for '%2' in %3." and, at the cap, " (Showing first 500)".
QString statusText(int count, const QString& query, const QString& translation);
// The hover window's rich text: reference and translation in a heading, then
// the whole verse as the translation file holds it.
QString tooltipHtml(const QString& bookName, int chapter, int verse, const QString& translation,
                    const QString& text);

} // namespace VerseSearch
