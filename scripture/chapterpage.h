#pragma once

#include "scripture/bibletypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Everything a chapter page is made of, so the page can be built (and
// checked) without a widget.
struct ChapterPage {
    QString bookName; // canonical name, shown in the heading
    int chapter = 0;
    int chapterCount = 0;                          // chapters of the book: decides the next link
    QList<Verse> verses;                           // file order; texts go in as stored
    QString chapterNote;                           // decides the notes link's text
    std::function<QString(int verse)> highlightOf; // CSS colour or empty
    int fontSize = 18;
    int theme = 1;      // 2 light, anything else dark
    QString searchText; // marked wherever it occurs; empty for none
};

// The rules of the Bible reader's page, free of any widget.
namespace ChapterPages {

// The link target of a psalm title's line: no verse, no reference.
constexpr const char* kTitleLink = "title";

// The page's HTML: link row, heading, verses in paragraphs of five, the
// previous/next links.
QString html(const ChapterPage& page);

// Marks every occurrence of the search text (case-insensitive, literal) in a
// verse's HTML, never inside its tags or entities.
QString markSearchText(const QString& verseHtml, const QString& searchText);

// Highlight colours come from the notes file, which sync can bring from
// elsewhere; only plain colour text may go into a style attribute.
bool isPlainCssColor(const QString& color);

// The quotation "Copy to Sermon Builder" hands to the sermon editor.
QString quotationHtml(const QString& selection, const QString& bookName, int chapter,
                      const QString& translation);

// The text read aloud for a chapter: one sentence per verse, a line break
// after every comma.
QString listenText(const QStringList& verseTexts);

// The read-aloud cache key of a chapter.
QString listenCacheKey(const QString& translation, int book, int chapter);

// The tooltip shown while the pointer rests on a reference link.
QString previewToolTip(const QString& reference, const QString& previewHtml);

} // namespace ChapterPages
