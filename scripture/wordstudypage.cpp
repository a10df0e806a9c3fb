/*
 * Turns rows from the verse database into HTML for the word-study panel and builds its other
 * pages. convertVerse rewrites one tagged verse in two linear scans, using tagLength to recognise
 * bracketed Strong's tags. chapterVerses pairs each converted verse with the number verseNumber
 * reads from its reference and sorts them. The page builders fill fixed templates with palette
 * colours, escaping database text except the verse HTML, which convertVerse has already produced.
 * Nothing here touches a widget or a database.
 */
#include "wordstudypage.h"

#include "core/palette.h"

#include <algorithm>
#include <cstring>


namespace WordStudyPage {

int verseNumber(const QString& ref)
{
    // The digits after the last colon, which must end the text (":(\\d+)$").
    qsizetype start = ref.size();
    // Walks back over ASCII digits only: "Gen 1:3" stops at index 6 with ':' before it and yields
    // 3; "Gen 1" finds a blank before the digit and yields 0; a string of digits alone reaches
    // index 0 and yields 0.
    while (start > 0 && ref.at(start - 1).isDigit() && ref.at(start - 1).unicode() < 128)
        --start;
    if (start == ref.size() || start == 0 || ref.at(start - 1) != QLatin1Char(':'))
        return 0;
    // A number too large for int fails to convert and also gives 0.
    return QStringView(ref).mid(start).toInt();
}

namespace {

// QChar::isDigit would also accept digits of other scripts; tags count only 0 to 9.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Length of a tag "[" H|G digits "]" at i (with parentheses inside the
// brackets when parenthesised), or 0.
qsizetype tagLength(const QString& text, qsizetype i, bool parenthesised)
{
    const qsizetype n = text.size();
    qsizetype j = i;
    if (j >= n || text.at(j) != QLatin1Char('['))
        return 0;
    ++j;
    if (parenthesised) {
        if (j >= n || text.at(j) != QLatin1Char('('))
            return 0;
        ++j;
    }
    // Only an uppercase H or G starts the number.
    if (j >= n || (text.at(j) != QLatin1Char('H') && text.at(j) != QLatin1Char('G')))
        return 0;
    ++j;
    const qsizetype digits = j;
    while (j < n && isAsciiDigit(text.at(j)))
        ++j;
    if (j == digits)
        return 0;
    if (parenthesised) {
        if (j >= n || text.at(j) != QLatin1Char(')'))
            return 0;
        ++j;
    }
    if (j >= n || text.at(j) != QLatin1Char(']'))
        return 0;
    // Counts from i to one past the closing bracket: "[G26]" gives 5 and "[(H8804)]" gives 9,
    // while "[G]", which has no digit, gives 0.
    return j + 1 - i;
}

} // namespace

QString convertVerse(const QString& tagged)
{
    // Two plain scans in place of five regular-expression passes (the word
    // study converts every verse of a chapter on each showing). The first
    // turns line breaks into blanks and drops the parenthesised tags; the
    // second, on its result, turns the tags into links and marks the red
    // letters. Nothing a replacement writes can form a later match, so this
    // gives what the passes one after another give.
    static const QString redOpen = QStringLiteral("<span style='color:%1;'>")
                                       .arg(Palette::color(ColorRole::StudyRedLetter, 1));
    static const QString redClose = QStringLiteral("</span>");
    static const QString linkOpen = QStringLiteral("<sup><a href='strongs:");
    static const QString linkMiddle = QStringLiteral("'>");
    static const QString linkClose = QStringLiteral("</a></sup>");

    // Pass 1, in place on a copy: it only ever shortens the text.
    QString plain(tagged.size(), Qt::Uninitialized);
    const QChar* in = tagged.constData();
    QChar* kept = plain.data();
    const qsizetype n = tagged.size();
    qsizetype k = 0;
    // k never passes i, since each step writes at most one character for each one it consumes, so
    // writing into plain, sized like the input, stays in bounds.
    for (qsizetype i = 0; i < n;) {
        const char16_t c = in[i].unicode();
        if (c == u'\n') {
            kept[k++] = QLatin1Char(' ');
            ++i;
        } else if (c == u'\r' && i + 1 < n && in[i + 1] == u'\n') {
            kept[k++] = QLatin1Char(' ');
            i += 2;
        } else if (c == u'[' && tagLength(tagged, i, true) > 0) {
            i += tagLength(tagged, i, true);
        } else {
            kept[k++] = in[i++];
        }
    }
    // For example, "In[G1722] the\nbeginning[(H8804)]" leaves "In[G1722] the beginning" for the
    // second pass.
    plain.truncate(k);

    // Pass 2 into a buffer large enough for any expansion (a tag of four
    // characters or "<r>" grows at most tenfold).
    const qsizetype m = plain.size();
    // Worked case: the shortest tag, "[G1]", becomes 38 characters (22 for linkOpen, G1 twice, 2
    // for linkMiddle, 10 for linkClose), within the 40 that tenfold allows.
    QString html(m * 10 + 16, Qt::Uninitialized);
    QChar* out = html.data();
    qsizetype o = 0;
    // put copies raw QChars without a bounds check and relies on the buffer size above.
    auto put = [&](QStringView piece) {
        memcpy(out + o, piece.data(), piece.size() * sizeof(QChar));
        o += piece.size();
    };
    const QChar* text = plain.constData();
    for (qsizetype i = 0; i < m;) {
        const char16_t c = text[i].unicode();
        if (c == u'[') {
            const qsizetype length = tagLength(plain, i, false);
            if (length > 0) {
                // The view leaves out the bracket at each end: "[G26]" gives "G26", written once
                // in the href and once as the visible number.
                const QStringView number(text + i + 1, length - 2);
                put(linkOpen);
                put(number);
                put(linkMiddle);
                put(number);
                put(linkClose);
                i += length;
                continue;
            }
        } else if (c == u'<' && i + 2 < m && text[i + 1] == u'r' && text[i + 2] == u'>') {
            put(redOpen);
            i += 3;
            continue;
        } else if (c == u'<' && i + 3 < m && text[i + 1] == u'/' && text[i + 2] == u'r'
                   && text[i + 3] == u'>') {
            put(redClose);
            i += 4;
            continue;
        }
        // Everything else, including a bracket that starts no tag, is copied one character at a
        // time.
        out[o++] = text[i++];
    }
    html.truncate(o);
    // Blanks made from leading or trailing line breaks are trimmed here.
    return html.trimmed();
}

QList<Verse> chapterVerses(const QList<WordStudyDatabase::VerseRow>& rows)
{
    QList<Verse> verses;
    verses.reserve(rows.size());
    for (const WordStudyDatabase::VerseRow& row : rows)
        verses.append({verseNumber(row.ref), convertVerse(row.verse)});
    // stable_sort keeps rows of the same number in table order; references without a trailing
    // verse number have 0 and sort first.
    std::stable_sort(verses.begin(), verses.end(),
                     [](const Verse& a, const Verse& b) { return a.number < b.number; });
    return verses;
}

QString dataNotFoundHtml()
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>Word study data not found. This feature"
                          " needs dict/strongs.db and dict/av1769s.db bundled with the app.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString unknownBookHtml()
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>Unknown book.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1));
}

QString noVersesHtml(const QString& abbreviation, int chapter)
{
    return QStringLiteral("<p style='color:%1; padding:10px;'>No word-study text found for %2 %3.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1), abbreviation.toHtmlEscaped(),
             QString::number(chapter));
}

QString chapterHtml(const QList<Verse>& verses, int theme)
{
    // One colour serves both the links inside the verses and the bold verse numbers.
    const QString link = Palette::color(ColorRole::StudyLink, theme);
    QString html = QStringLiteral(
                       "<html><head><style>"
                       "body { background-color:%1; color:%2; font-family:sans-serif;"
                       " font-size:14px; padding:8px; }"
                       " a { color:%3; text-decoration:none; }"
                       " sup { font-size:0.65em; }"
                       "</style></head><body>"
                       "<div style='color:%4; font-size:11px;'>KJV 1769 &middot; tap a small number"
                       " for its Greek/Hebrew meaning</div>")
                       .arg(Palette::color(ColorRole::StudyPageBackground, theme),
                            Palette::color(ColorRole::StudyPageText, theme), link,
                            Palette::color(ColorRole::MutedText, theme));
    const QString paragraph = QStringLiteral("<p style='margin:4px 0;'><b style='color:%1;'>%2</b> %3</p>");
    // A single arg call with three values substitutes them together, so a "%1" inside a verse's
    // HTML stays as text and is not replaced.
    for (const Verse& verse : verses)
        html += paragraph.arg(link, QString::number(verse.number), verse.html);
    html += QLatin1String("</body></html>");
    return html;
}

QString noEntryHtml(const QString& number)
{
    return QStringLiteral("<p style='color:%1; padding:8px;'>No lexicon entry found for %2.</p>")
        .arg(Palette::color(ColorRole::MutedText, 1), number.toHtmlEscaped());
}

QString entryHtml(const QString& number, const QString& lemma, const QString& xlit,
                  const QString& pronounce, const QString& description, const QStringList& places,
                  int theme)
{
    const QString muted = Palette::color(ColorRole::MutedText, theme);
    // Every database field is escaped, so markup in a lexicon description shows as text; the nine
    // values fill %1 to %9 in one pass.
    QString html =
        QStringLiteral("<html><head><style>"
                       "body { background-color:%1; color:%2; font-family:sans-serif;"
                       " font-size:13px; padding:8px; }"
                       "</style></head><body>"
                       "<div style='font-size:22px; color:%3; margin-bottom:2px;'>%4</div>"
                       "<div style='color:%5; margin-bottom:8px;'>%6 &middot; <i>%7</i> &middot; %8</div>"
                       "<div>%9</div>")
            .arg(Palette::color(ColorRole::StudyLexiconBackground, theme),
                 Palette::color(ColorRole::StudyPageText, theme),
                 Palette::color(ColorRole::StudyLink, theme), lemma.toHtmlEscaped(), muted,
                 number.toHtmlEscaped(), xlit.toHtmlEscaped(), pronounce.toHtmlEscaped(),
                 description.toHtmlEscaped());
    // The places are joined with ", " before escaping, so the whole list is escaped once.
    if (!places.isEmpty())
        html += QStringLiteral("<div style='margin-top:10px; color:%1; font-size:11px;'>Also appears"
                               " in: %2</div>")
                    .arg(muted, places.join(QStringLiteral(", ")).toHtmlEscaped());
    html += QLatin1String("</body></html>");
    return html;
}

} // namespace WordStudyPage
