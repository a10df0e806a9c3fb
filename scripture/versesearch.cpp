/*
 * Scans one translation's books, chapters and verses in order for a case-insensitive substring,
 * stopping once the limit is reached. The other functions format what the search tab shows:
 * shortened entry lines, the status line and the hover window's HTML. Curly quotation marks are
 * folded to straight ones in the query and in every verse, but only when the query holds a
 * quotation mark.
 */
#include "versesearch.h"

#include "core/palette.h"

#include <QStringMatcher>

namespace VerseSearch {

namespace {
// Needles at least this long use a prebuilt QStringMatcher; shorter ones use QString::contains.
constexpr qsizetype kMatcherMinLength = 6;

constexpr char16_t kLeftSingle = 0x2018;
constexpr char16_t kRightSingle = 0x2019;
constexpr char16_t kLeftDouble = 0x201C;
constexpr char16_t kRightDouble = 0x201D;
} // namespace

QString foldQuotes(const QString& text)
{
    QString folded = text;
    // Replaced in place, one character for one, so the length never changes.
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u == kLeftSingle || u == kRightSingle)
            c = QLatin1Char('\'');
        else if (u == kLeftDouble || u == kRightDouble)
            c = QLatin1Char('"');
    }
    return folded;
}

bool hasQuoteMarks(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Straight marks count too: a query "don't" folds each verse, so it also finds "don’t".
        if (u == '\'' || u == '"' || u == kLeftSingle || u == kRightSingle || u == kLeftDouble
            || u == kRightDouble)
            return true;
    }
    return false;
}

QList<VerseHit> find(const BibleTranslation& bible, const QString& query, int limit)
{
    QList<VerseHit> hits;
    // An empty query or a non-positive limit returns no hits without scanning.
    if (query.isEmpty() || limit <= 0)
        return hits;
    // Longer queries scan faster with one skip table built for the whole
    // scan; for a few letters the plain comparison is quicker.
    // Only a query with a quotation mark pays for folding each verse.
    const bool fold = hasQuoteMarks(query);
    const QString needle = fold ? foldQuotes(query) : query;
    const bool useMatcher = needle.size() >= kMatcherMinLength;
    const QStringMatcher matcher(needle, Qt::CaseInsensitive);
    const auto matches = [&](const QString& haystack) {
        return useMatcher ? matcher.indexIn(haystack) >= 0
                          : haystack.contains(needle, Qt::CaseInsensitive);
    };
    for (const Book& book : bible.books) {
        for (const Chapter& chapter : book.chapters) {
            for (const Verse& verse : chapter.verses) {
                // A folded scan builds a folded copy of every verse; the hit still stores the
                // unfolded text.
                const bool found = fold ? matches(foldQuotes(verse.text)) : matches(verse.text);
                if (!found)
                    continue;
                hits.append({book.number, book.name, chapter.number, verse.number, verse.text});
                // Returns as soon as the limit is reached, so later books are never scanned.
                if (hits.size() >= limit)
                    return hits;
            }
        }
    }
    return hits;
}

QString shortened(const QString& text)
{
    // Example: 100 characters stay whole; 101 become the first 97 plus "...", 100 in all.
    if (text.size() <= kMaxEntryTextLength)
        return text;
    return text.left(kShortenedLength) + QStringLiteral("...");
}

QString entryText(const VerseHit& hit)
{
    // Example: "[Genesis 1:1] In the beginning..." with the text shortened.
    return QStringLiteral("[%1 %2:%3] %4")
        .arg(hit.bookName, QString::number(hit.chapter), QString::number(hit.verse),
             shortened(hit.text));
}

QString statusText(int count, const QString& query, const QString& translation)
{
    QString status = QStringLiteral("Found %1 results for '%2' in %3.")
                         .arg(QString::number(count), query, translation);
    // Exactly 500 matches also show the note, because the search stops at 500 and cannot tell the
    // two apart.
    if (count == kMaxResults)
        status += QStringLiteral(" (Showing first 500)");
    return status;
}

QString tooltipHtml(const QString& bookName, int chapter, int verse, const QString& translation,
                    const QString& text)
{
    // The window keeps the dark look in every theme.
    const QString reference =
        QStringLiteral("%1 %2:%3")
            .arg(bookName.toHtmlEscaped(), QString::number(chapter), QString::number(verse));
    // Colours always come from theme 1, whatever theme the tab uses; the book name and translation
    // are HTML-escaped, and the verse text is inserted as given.
    return QStringLiteral("<div style='background: %1; color: %2; border: 1px solid %3; "
                          "padding: 15px; max-width: 500px; font-size: 16px;'>"
                          "<b style='color: %4;'>%5 (%6)</b><br/><br/>%7</div>")
        .arg(Palette::color(ColorRole::SearchTooltipBackground, 1),
             Palette::color(ColorRole::SearchTooltipText, 1),
             Palette::color(ColorRole::SearchTooltipBorder, 1),
             Palette::color(ColorRole::SearchTooltipTitle, 1), reference,
             translation.toHtmlEscaped(), text);
}

} // namespace VerseSearch
