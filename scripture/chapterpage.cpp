/*
 * Builds the reader's chapter page as one HTML string from a ChapterPage, plus the smaller texts
 * the reader hands out: quotations, read-aloud text and its cache key, and reference tooltips.
 * html takes every colour from Palette by theme and writes a link row, a heading, verses grouped
 * by number into paragraphs of five, and previous/next links. It then passes the result through
 * HtmlMeasure and swaps in a short notice page when the result does not fit a view. Search marking
 * goes through searchPattern, markWithin and markPlain: markup is split off so only the text
 * between tags and entities is matched, with quotation marks folded on both sides when the search
 * text holds one.
 */
#include "chapterpage.h"

#include "core/htmlmeasure.h"
#include "core/palette.h"
#include "scripture/versesearch.h"

#include <QRegularExpression>

namespace ChapterPages {

namespace {

// Opens a bold run in the theme's search-mark colours; markPlain closes each one with </b>.
QString markOpen(int theme)
{
    return QStringLiteral("<b style='background-color: %1; color: %2;'>")
        .arg(Palette::color(ColorRole::SearchMark, theme),
             Palette::color(ColorRole::SearchMarkText, theme));
}

// The footer's boxed previous/next links; color sets both the text and the border.
QString navigationLink(const QString& href, const QString& color, const QString& label)
{
    return QStringLiteral("<a href='%1' style='color: %2; border: 2px solid %2; padding: 12px 30px;"
                          " border-radius: 5px; font-weight: bold;'>%3</a>")
        .arg(href, color, label);
}

// A search text with a quotation mark matches any kind of that mark: the
// pattern is built from the folded text and run over folded verse text.
bool foldsQuotes(const QString& searchText) { return VerseSearch::hasQuoteMarks(searchText); }

// Escaped and wrapped in one group, the search text matches only literally: "a.b" matches "a.b"
// and not "axb". With folding the pattern holds the folded text, so it must run over folded verse
// text.
QRegularExpression searchPattern(const QString& searchText)
{
    const QString literal =
        foldsQuotes(searchText) ? VerseSearch::foldQuotes(searchText) : searchText;
    return QRegularExpression(QLatin1Char('(') + QRegularExpression::escape(literal)
                                  + QLatin1Char(')'),
                              QRegularExpression::CaseInsensitiveOption);
}

// Marks matches in text that holds no markup. Folding keeps positions, so
// matches found in the folded text mark the original characters.
QString markPlain(QStringView view, const QRegularExpression& search, const QString& open,
                  bool fold)
{
    const QString text = view.toString();
    // Matching runs on the folded copy while the output copies from text; the positions line up
    // only because folding keeps each character's position.
    const QString matched = fold ? VerseSearch::foldQuotes(text) : text;
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = search.globalMatch(matched);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the stretch since the last match, then the match wrapped in the mark. Example: "a
        // cat" searched for "cat" gives "a " followed by the open tag, "cat" and "</b>".
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += open;
        result += QStringView(text).mid(m.capturedStart(), m.capturedLength());
        result += QLatin1String("</b>");
        last = m.capturedEnd();
    }
    // The rest after the last match; with no match, the whole text unchanged.
    result += QStringView(text).mid(last);
    return result;
}

QString markWithin(const QString& verseHtml, const QRegularExpression& search, bool fold, int theme)
{
    // Splits at anything from < to the next > and at entities such as &amp; or &#39;, so a search
    // for "amp" can never mark inside an entity.
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|&#?[A-Za-z0-9]+;"));
    const QString open = markOpen(theme);
    QString result;
    result.reserve(verseHtml.size() + 64);
    qsizetype textStart = 0;
    QRegularExpressionMatchIterator it = markup.globalMatch(verseHtml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Each stretch before a tag or entity is marked on its own and the tag is copied as it
        // stands. A match therefore never spans a tag: "in<i>the</i>" searched for "inthe" marks
        // nothing.
        result += markPlain(QStringView(verseHtml).mid(textStart, m.capturedStart() - textStart),
                            search, open, fold);
        result += m.capturedView();
        textStart = m.capturedEnd();
    }
    // The text after the last tag or entity, or the whole verse when it has none.
    result += markPlain(QStringView(verseHtml).mid(textStart), search, open, fold);
    return result;
}

} // namespace

// With an empty search text the HTML comes back untouched; otherwise the mark colours are always
// those of theme 1.
QString markSearchText(const QString& verseHtml, const QString& searchText)
{
    if (searchText.isEmpty())
        return verseHtml;
    return markWithin(verseHtml, searchPattern(searchText), foldsQuotes(searchText), 1);
}

bool isPlainCssColor(const QString& color)
{
    // Only letters, digits, #, parentheses, commas, dots, % and spaces pass, so "#ff0", "rgb(1, 2,
    // 3)" and "red" pass, while any ;, : or quote fails and so cannot close the style attribute.
    // An empty string fails, since + needs at least one character.
    static const QRegularExpression plain(QStringLiteral("^[#A-Za-z0-9(),.% ]+$"));
    return plain.match(color).hasMatch();
}

namespace {

// The page for a chapter whose verses nest their markup deeper than a view
// lays out in reasonable time.
QString tooDeepHtml(const ChapterPage& page)
{
    // Only the escaped book name and a number go in, so this page carries none of the verses'
    // markup.
    return QStringLiteral("<html><body style='background-color: %1; color: %2;'><h1>%3 %4</h1>"
                          "<p>This chapter cannot be shown: its text is too complex.</p>"
                          "</body></html>")
        .arg(Palette::color(ColorRole::PageBackground, page.theme),
             Palette::color(ColorRole::PageText, page.theme), page.bookName.toHtmlEscaped(),
             QString::number(page.chapter));
}

} // namespace

QString html(const ChapterPage& page)
{
    const int t = page.theme;
    const QString background = Palette::color(ColorRole::PageBackground, t);
    const QString text = Palette::color(ColorRole::PageText, t);
    const QString link = Palette::color(ColorRole::PageLink, t);
    const QString verseNumber = Palette::color(ColorRole::VerseNumber, t);
    const QString rule = Palette::color(ColorRole::PageRule, t);

    QString out;
    // A size guess of 4096 characters plus 400 per verse; it only saves reallocation.
    out.reserve(4096 + page.verses.size() * 400);
    out += QStringLiteral(
               "<html><head><style>body { background-color: %1; color: %2; font-family: sans-serif;"
               " font-size: %3px; }a { color: %4; text-decoration: none; }.v-num { color: %5;"
               " font-size: 0.8em; margin-right: 5px; }</style></head><body>")
               .arg(background, text, QString::number(page.fontSize), link, verseNumber);

    // Link row.
    const QString rowLink =
        QStringLiteral("<a href='%1' style='color: %2; font-size: 14px;'>%3</a>");
    // Each link holds together; a narrow page breaks the row between links.
    const QString gap = QStringLiteral(" &nbsp;&nbsp;&nbsp;");
    // A note of only white space counts as none and keeps the "Add notes" label.
    const QString notesLabel = page.chapterNote.trimmed().isEmpty()
        ? QStringLiteral("📝&nbsp;Add&nbsp;notes")
        : QStringLiteral("📝&nbsp;Chapter&nbsp;notes");
    out += QStringLiteral("<p align='right' style='margin: 0 0 10px 0;'>");
    // Each href is a bare word (notes, wordstudy, commentary, dictionary, listen) rather than a
    // URL; renaming one changes what that link reports when clicked.
    out += rowLink.arg(QStringLiteral("notes"), link, notesLabel) + gap;
    out += rowLink.arg(QStringLiteral("wordstudy"), link, QStringLiteral("🔎&nbsp;Word&nbsp;Study")) + gap;
    out += rowLink.arg(QStringLiteral("commentary"), link, QStringLiteral("📚&nbsp;Commentary")) + gap;
    out += rowLink.arg(QStringLiteral("dictionary"), link, QStringLiteral("📖&nbsp;Dictionary")) + gap;
    out += rowLink.arg(QStringLiteral("listen"), link, QStringLiteral("🔊&nbsp;Listen"));
    out += QStringLiteral("</p>");

    // The book name is escaped here, unlike verse text, whose markup is kept.
    out += QStringLiteral("<h1 style='margin: 0; padding-bottom: 10px;'>%1 %2</h1>")
               .arg(page.bookName.toHtmlEscaped(), QString::number(page.chapter));

    // search stays a default, empty pattern when there is no search text; marked never uses it
    // then.
    QRegularExpression search;
    const bool fold = foldsQuotes(page.searchText);
    const QString foldedSearch = fold ? VerseSearch::foldQuotes(page.searchText) : page.searchText;
    if (!page.searchText.isEmpty())
        search = searchPattern(page.searchText);
    // A verse goes through markWithin only when a plain contains test finds the search text, so
    // verses without it skip the markup split. The test sees the raw HTML, so a hit lying only
    // inside a tag passes here and then marks nothing.
    const auto marked = [&](const QString& verseText) {
        if (page.searchText.isEmpty())
            return verseText;
        const bool found = fold
            ? VerseSearch::foldQuotes(verseText).contains(foldedSearch, Qt::CaseInsensitive)
            : verseText.contains(page.searchText, Qt::CaseInsensitive);
        return found ? markWithin(verseText, search, fold, t) : verseText;
    };

    const QString verseOpen = QStringLiteral("<span style='color: ") + text + QStringLiteral(";'>");
    const QString numberStyle = QStringLiteral("' style='color: ")
        + Palette::color(ColorRole::VerseNumberLink, t)
        + QStringLiteral("; text-decoration: none; font-size: 0.8em;'>");
    const QString highlightText = Palette::color(ColorRole::SearchMarkText, t);
    out += QStringLiteral("<p>");
    // Keeps a title at a paragraph's start from getting a leading line break.
    bool paragraphStart = true;
    for (const Verse& verse : page.verses) {
        // Opens a new paragraph before verses 6, 11, 16 and so on: for verse 6, (6 - 1) % 5 is 0.
        // This goes by verse number, not by position in the list.
        if (verse.number > 1 && (verse.number - 1) % 5 == 0) {
            out += QStringLiteral("</p><p>");
            paragraphStart = true;
        }

        // A psalm's title stands on its own line above the verse, outside
        // the verse's number and selection. Its link leads nowhere; it ends
        // the selection of the verse before it like a verse number does.
        if (verse.titleLength > 0)
            out += QLatin1String(paragraphStart ? "" : "<br/>") + QStringLiteral("<a href='")
                + QLatin1String(kTitleLink)
                + QStringLiteral("' style='color: ") + verseNumber
                + QStringLiteral("; text-decoration: none;'><i>") + marked(verse.title())
                + QStringLiteral("</i></a><br/>");

        // Verse text is formatted resource text: its markup is rendered.
        QString verseHtml = marked(verse.quotedText());
        // Without a highlightOf function no verse is highlighted.
        const QString color = page.highlightOf ? page.highlightOf(verse.number) : QString();
        // A colour that fails isPlainCssColor is dropped, so that verse shows without a highlight.
        if (!color.isEmpty() && isPlainCssColor(color))
            verseHtml = QStringLiteral("<span style='background-color: ") + color
                + QStringLiteral("; color: ") + highlightText + QStringLiteral(";'>") + verseHtml
                + QStringLiteral("</span>");

        const QString number = QString::number(verse.number);
        out += verseOpen;
        // Each verse number is a link such as v16 that names its verse; the space after the number
        // sits inside the link.
        out +=
            QStringLiteral("<a href='v") + number + numberStyle + number + QStringLiteral(" </a>");
        out += verseHtml;
        out += QStringLiteral("</span> ");
        paragraphStart = false;
    }
    out += QStringLiteral("</p>");

    out += QStringLiteral("<div style='margin-top: 50px; border-top: 1px solid ") + rule
        + QStringLiteral("; padding-top: 30px;'>");
    out += QStringLiteral("<table width='100%'><tr>");
    out += QStringLiteral("<td width='50%' align='center'>");
    // No previous link on chapter 1 and no next link from chapterCount onward, so a one-chapter
    // book gets neither. Both cells are still written, keeping the two halves of the table.
    if (page.chapter > 1)
        out +=
            navigationLink(QStringLiteral("prev"), link, QStringLiteral("&larr; Previous Chapter"));
    out += QStringLiteral("</td>");
    out += QStringLiteral("<td width='50%' align='center'>");
    if (page.chapter < page.chapterCount)
        out += navigationLink(QStringLiteral("next"), link, QStringLiteral("Next Chapter &rarr;"));
    out += QStringLiteral("</td>");
    out += QStringLiteral("</tr></table>");
    out += QStringLiteral("</div></body></html>");
    // Verse markup comes from the translation file as it stands.
    out = HtmlMeasure::shown(out);
    // A page that fails fitsView is replaced whole by tooDeepHtml, without its link row or
    // navigation.
    if (!HtmlMeasure::fitsView(out))
        return tooDeepHtml(page);
    return out;
}

QString quotationHtml(const QString& selection, const QString& bookName, int chapter,
                      const QString& translation)
{
    // The selection and names are escaped, so the quotation holds them as plain text.
    return QStringLiteral("<blockquote>%1</blockquote>\n<p align='right'>— %2 %3, %4</p><br>")
        .arg(selection.toHtmlEscaped(), bookName.toHtmlEscaped(), QString::number(chapter),
             translation.toHtmlEscaped());
}

QString listenText(const QStringList& verseTexts)
{
    // A verse ends a sentence when its last character is ., ! or ?, optionally followed by one
    // straight or curly closing quote; otherwise a full stop is added, so "and he said" becomes
    // "and he said.".
    static const QRegularExpression endsWithTerminalPunct(
        QStringLiteral("[.!?][\"'\\x{201D}\\x{2019}]?$"));
    static const QRegularExpression commaAndSpace(QStringLiteral(",\\s+"));

    QStringList sentences;
    for (const QString& verse : verseTexts) {
        QString text = verse.trimmed();
        // Verses that trim to nothing are skipped, so no lone full stops are added.
        if (text.isEmpty())
            continue;
        if (!endsWithTerminalPunct.match(text).hasMatch())
            text += QLatin1Char('.');
        sentences.append(text);
    }
    // Each comma followed by white space becomes a comma and a line break; a comma with no space
    // after it stays as it is.
    return sentences.join(QLatin1Char(' ')).replace(commaAndSpace, QStringLiteral(",\n"));
}

QString listenCacheKey(const QString& translation, int book, int chapter)
{
    // Each run of characters other than letters, digits and underscore becomes one underscore:
    // ("Old Text", 43, 3) gives "Old_Text_43_3".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_]+"));
    return QStringLiteral("%1_%2_%3")
        .arg(translation, QString::number(book), QString::number(chapter))
        .replace(unsafe, QStringLiteral("_"));
}

QString previewToolTip(const QString& reference, const QString& previewHtml)
{
    // Always uses theme 1's preview colours; the reference is escaped, while previewHtml goes in
    // as markup.
    return QStringLiteral("<div style='background: %1; color: %2; border: 1px solid %3;"
                          " padding: 10px; max-width: 400px;'><b style='color: %4;'>%5</b>"
                          "<br/><br/>%6</div>")
        .arg(Palette::color(ColorRole::PreviewBackground, 1),
             Palette::color(ColorRole::PreviewText, 1), Palette::color(ColorRole::PreviewBorder, 1),
             Palette::color(ColorRole::PreviewTitle, 1), reference.toHtmlEscaped(), previewHtml);
}

} // namespace ChapterPages
