/*
 * A Qt Test suite for ChapterPages' free functions, run without a window. It checks how chapter
 * pages are built as HTML, how search matches are marked, which CSS colours are accepted, and how
 * quotations, speech text and cache keys are made. Each data-driven slot is paired with a _data
 * function that adds columns and rows. The test function fetches those columns by the same names
 * and types, and QtTest runs it once per row. Most page tests fill a ChapterPage, call
 * ChapterPages::html, and then compare either the whole page or substrings that must be present or
 * absent.
 */
#include "scripture/chapterpage.h"

#include <QtTest>

namespace {

// The exact opening tag expected around each search match. Tests follow it with the matched
// letters and "</b>", so any change to the mark's style must be repeated here.
const QString kMark = QStringLiteral("<b style='background-color: #ffd700; color: #000000;'>");

// Builds count strings by putting 1..count into pattern's %1. For example, numbered(3, "Verse
// %1.") gives "Verse 1.", "Verse 2." and "Verse 3.". A count below 1 gives an empty list.
QStringList numbered(int count, const QString& pattern)
{
    QStringList verses;
    for (int i = 1; i <= count; ++i)
        verses.append(pattern.arg(i));
    return verses;
}

} // namespace

// The reader's page rules, without a window.
class TestChapterPage : public QObject
{
    Q_OBJECT
private slots:
    // Verse markup comes from the translation file: a chapter nested deeper
    // than the view lays out in reasonable time gets a short page instead.
    void deepVerseMarkupIsNotShown_data()
    {
        // Each row gives the verse texts and whether "deep words" should reach the page. The test
        // checks the substitute message as the exact opposite of shown.
        QTest::addColumn<QStringList>("verses");
        QTest::addColumn<bool>("shown");
        // Twenty nested spans must still be shown, while 100 spans or nine table/tr/td triples (27
        // open elements) must not. The rows fix both sides of the depth limit without fixing its
        // exact value.
        QTest::newRow("20 spans") << QStringList(
            {QString("<span>").repeated(20) + "deep words" + QString("</span>").repeated(20)})
                                  << true;
        QTest::newRow("100 spans")
            << QStringList({QString("<span>").repeated(100) + "deep words"}) << false;
        QTest::newRow("9 tables") << QStringList(
            {QString("<table><tr><td>").repeated(9) + "deep words"})
                                  << false;
        // Each verse's own span closes what its text left open.
        QTest::newRow("unclosed in many verses") << numbered(70, "<i>deep words %1") << true;
    }

    void deepVerseMarkupIsNotShown()
    {
        QFETCH(QStringList, verses);
        QFETCH(bool, shown);
        // The '&' in the book name lets the last check confirm that the heading is escaped even
        // when the verse text is replaced.
        ChapterPage page;
        page.bookName = "Job & Co";
        page.chapter = 4;
        page.chapterCount = 5;
        // Verse numbers start at 1, so each verse's number is its row index plus one.
        for (int i = 0; i < verses.size(); ++i)
            page.verses.append(Verse{i + 1, verses[i]});
        const QString html = ChapterPages::html(page);
        QCOMPARE(html.contains("deep words"), shown);
        QCOMPARE(html.contains("This chapter cannot be shown: its text is too complex."), !shown);
        QVERIFY(html.contains("Job &amp; Co 4"));
    }

    // Compares the whole page character for character, so any change to styles, link order,
    // spacing or paragraph breaks fails here. The theme and font size are left at their defaults,
    // which the expected head shows as the dark palette and 18px.
    void pageHtmlExact()
    {
        ChapterPage page;
        page.bookName = "Genesis";
        page.chapter = 2;
        page.chapterCount = 3;
        // Seven verses are enough to show the paragraph break after verse 5. Verse 2 carries both
        // a highlight and a search match that sits inside its own <i> markup.
        const QStringList texts = {"One.", "Two <i>seventh</i> day.", "Three.", "Four.", "Five.",
                                   "Six seventh.", "Seven."};
        for (int i = 0; i < texts.size(); ++i)
            page.verses.append(Verse{i + 1, texts[i]});
        page.chapterNote = "Remember";
        // An empty colour means no highlight, so only verse 2 gets a background span.
        page.highlightOf = [](int verse) { return verse == 2 ? QString("#ffd700") : QString(); };
        // The search is upper case and the text lower case. The expected marks show that matching
        // ignores case while the verse keeps its own letters.
        page.searchText = "SEVENTH";

        // Template for one verse: %1 is the number, used both in the link target and the visible
        // label, and %2 is the verse body. Each verse ends with a space.
        const QString verse = "<span style='color: #ffffff;'><a href='v%1' style='color: #888888;"
                              " text-decoration: none; font-size: 0.8em;'>%1 </a>%2</span> ";
        // The notes link reads "Chapter notes" because chapterNote is set. Both the previous and
        // next links appear because chapter 2 of 3 has neighbours on both sides. The highlight
        // span in verse 2 wraps the whole body, and the search mark nests inside the verse's <i>.
        const QString expected =
            "<html><head><style>body { background-color: #1e1e1e; color: #ffffff; font-family:"
            " sans-serif; font-size: 18px; }a { color: #569cd6; text-decoration: none; }.v-num {"
            " color: #888888; font-size: 0.8em; margin-right: 5px; }</style></head><body>"
            "<p align='right' style='margin: 0 0 10px 0;'>"
            "<a href='notes' style='color: #569cd6; font-size: 14px;'>📝&nbsp;Chapter&nbsp;notes</a>"
            " &nbsp;&nbsp;&nbsp;"
            "<a href='wordstudy' style='color: #569cd6; font-size: 14px;'>🔎&nbsp;Word&nbsp;Study</a>"
            " &nbsp;&nbsp;&nbsp;"
            "<a href='commentary' style='color: #569cd6; font-size: 14px;'>📚&nbsp;Commentary</a>"
            " &nbsp;&nbsp;&nbsp;"
            "<a href='dictionary' style='color: #569cd6; font-size: 14px;'>📖&nbsp;Dictionary</a>"
            " &nbsp;&nbsp;&nbsp;"
            "<a href='listen' style='color: #569cd6; font-size: 14px;'>🔊&nbsp;Listen</a></p>"
            "<h1 style='margin: 0; padding-bottom: 10px;'>Genesis 2</h1>"
            "<p>"
            + verse.arg("1", "One.")
            + verse.arg("2", "<span style='background-color: #ffd700; color: #000000;'>Two <i>" + kMark
                                 + "seventh</b></i> day.</span>")
            + verse.arg("3", "Three.") + verse.arg("4", "Four.") + verse.arg("5", "Five.")
            + "</p><p>" + verse.arg("6", "Six " + kMark + "seventh</b>.") + verse.arg("7", "Seven.")
            + "</p>"
              "<div style='margin-top: 50px; border-top: 1px solid #333333; padding-top: 30px;'>"
              "<table width='100%'><tr><td width='50%' align='center'>"
              "<a href='prev' style='color: #569cd6; border: 2px solid #569cd6; padding: 12px 30px;"
              " border-radius: 5px; font-weight: bold;'>&larr; Previous Chapter</a></td>"
              "<td width='50%' align='center'>"
              "<a href='next' style='color: #569cd6; border: 2px solid #569cd6; padding: 12px 30px;"
              " border-radius: 5px; font-weight: bold;'>Next Chapter &rarr;</a></td>"
              "</tr></table></div></body></html>";
        // QCOMPARE prints both strings on failure, which makes the first differing spot easy to
        // find.
        QCOMPARE(ChapterPages::html(page), expected);
    }

    // Each row sets a few page fields and lists substrings that must and must not appear. This
    // lets one behaviour be checked without pinning the whole page.
    void pageHtml_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("chapterCount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("highlight");  // colour of verse 1
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("verses");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // The single verse shared by most rows.
        const QStringList one = {"Only verse."};
        const QString lightHead =
            "<html><head><style>body { background-color: #f3f3f3; color: #333333; font-family:"
            " sans-serif; font-size: 18px; }a { color: #0062a3; text-decoration: none; }.v-num {"
            " color: #6f6f6f; font-size: 0.8em; margin-right: 5px; }</style></head><body>";
        const QString darkHead =
            "<html><head><style>body { background-color: #1e1e1e; color: #ffffff; font-family:"
            " sans-serif; font-size: 18px; }a { color: #569cd6; text-decoration: none; }.v-num {"
            " color: #888888; font-size: 0.8em; margin-right: 5px; }</style></head><body>";
        // Link prefixes using the dark palette's link colour, for the first-chapter and
        // last-chapter rows that run in theme 1.
        const QString prev = "<a href='prev' style='color: #569cd6;";
        const QString next = "<a href='next' style='color: #569cd6;";

        // Theme 2 must give the light palette in the head, links, verse numbers, footer border and
        // buttons. The absent list makes sure no dark colour leaks into the page.
        QTest::newRow("light theme")
            << 2 << 18 << 2 << 3 << "" << "" << "" << one
            << QStringList{lightHead, "<a href='notes' style='color: #0062a3; font-size: 14px;'>",
                           "<span style='color: #333333;'><a href='v1' style='color: #6f6f6f;",
                           "border-top: 1px solid #cccccc;", "<a href='prev' style='color: #0062a3;"
                           " border: 2px solid #0062a3;"}
            << QStringList{"#1e1e1e", "#ffffff", "#569cd6", "#888888"};
        // Themes 0 and 1 must both give the dark head, so only 2 is checked as light.
        QTest::newRow("theme 0 is dark") << 0 << 18 << 2 << 3 << "" << "" << "" << one
                                         << QStringList{darkHead, "border-top: 1px solid #333333;"}
                                         << QStringList{"#f3f3f3", "#007acc"};
        QTest::newRow("theme 1 is dark") << 1 << 18 << 2 << 3 << "" << "" << "" << one
                                         << QStringList{darkHead} << QStringList{"#f3f3f3"};
        QTest::newRow("font size") << 1 << 24 << 2 << 3 << "" << "" << "" << one
                                   << QStringList{"font-family: sans-serif; font-size: 24px; }"}
                                   << QStringList{"font-size: 18px"};
        // A first chapter has no previous link and a last chapter has no next link. A one-chapter
        // book keeps both footer cells but leaves them empty.
        QTest::newRow("first chapter") << 1 << 18 << 1 << 3 << "" << "" << "" << one
                                       << QStringList{next} << QStringList{"href='prev'"};
        QTest::newRow("last chapter") << 1 << 18 << 3 << 3 << "" << "" << "" << one
                                      << QStringList{prev} << QStringList{"href='next'"};
        QTest::newRow("one-chapter book")
            << 1 << 18 << 1 << 1 << "" << "" << "" << one
            << QStringList{"<tr><td width='50%' align='center'></td>"
                           "<td width='50%' align='center'></td></tr>"}
            << QStringList{"href='prev'", "href='next'"};
        // A missing note, or one made only of whitespace, must offer "Add notes". Any visible
        // text, even "x", switches the link to "Chapter notes".
        QTest::newRow("no note") << 1 << 18 << 1 << 1 << "" << "" << "" << one
                                 << QStringList{">📝&nbsp;Add&nbsp;notes</a>"} << QStringList{"Chapter&nbsp;notes"};
        QTest::newRow("blank note") << 1 << 18 << 1 << 1 << " \n\t " << "" << "" << one
                                    << QStringList{">📝&nbsp;Add&nbsp;notes</a>"}
                                    << QStringList{"Chapter&nbsp;notes"};
        QTest::newRow("note") << 1 << 18 << 1 << 1 << "x" << "" << "" << one
                              << QStringList{">📝&nbsp;Chapter&nbsp;notes</a>"} << QStringList{"Add&nbsp;notes"};
        // The highlight wraps the verse body, just after the number link, in a span with the given
        // background. This span sits inside the verse's outer span.
        QTest::newRow("highlight")
            << 1 << 18 << 1 << 1 << "" << "#90ee90" << "" << one
            << QStringList{"0.8em;'>1 </a><span style='background-color: #90ee90; color: #000000;'>"
                           "Only verse.</span></span> "}
            << QStringList{};
        // A colour containing a quote is dropped: the body is written with no highlight span, and
        // "onclick" appears nowhere.
        QTest::newRow("colour that would end the attribute is not used")
            << 1 << 18 << 1 << 1 << "" << "red' onclick='x" << "" << one
            << QStringList{"0.8em;'>1 </a>Only verse.</span> "} << QStringList{"onclick"};
        // Search rows check that each match keeps its own case, that "." matches only a dot, that
        // text inside tag attributes and entity names is skipped, and that a miss adds no "<b " at
        // all.
        QTest::newRow("search keeps each occurrence's letters")
            << 1 << 18 << 1 << 1 << "" << "" << "love" << QStringList{"Love is kind; love is patient."}
            << QStringList{kMark + "Love</b> is kind; " + kMark + "love</b> is patient."}
            << QStringList{};
        QTest::newRow("search is literal")
            << 1 << 18 << 1 << 1 << "" << "" << "a.c" << QStringList{"abc a.c"}
            << QStringList{"abc " + kMark + "a.c</b>"} << QStringList{};
        QTest::newRow("search never inside markup")
            << 1 << 18 << 1 << 1 << "" << "" << "light"
            << QStringList{"<i class='light'>light</i> &light; Light"}
            << QStringList{"<i class='light'>" + kMark + "light</b></i> &light; " + kMark + "Light</b>"}
            << QStringList{};
        QTest::newRow("search not found") << 1 << 18 << 1 << 1 << "" << "" << "grace" << one
                                          << QStringList{"0.8em;'>1 </a>Only verse.</span>"}
                                          << QStringList{"<b "};
        // Verse markup and entities go into the page unescaped and unchanged.
        QTest::newRow("verse markup goes in as stored")
            << 1 << 18 << 1 << 1 << "" << "" << "" << QStringList{"<i>Selah</i> &amp; more"}
            << QStringList{"0.8em;'>1 </a><i>Selah</i> &amp; more</span>"} << QStringList{};

        // After every fifth verse the paragraph closes and a new one opens, so verses 6, 11, 16
        // and 21 begin paragraphs. Verse 25 closes the last paragraph just before the footer div.
        QStringList paragraphs;
        for (int v : {6, 11, 16, 21})
            paragraphs.append(QString("</span> </p><p><span style='color: #ffffff;'><a href='v%1'").arg(v));
        // The second and fifth verses of each group of five must follow their predecessor inside
        // the same paragraph.
        QStringList joined;
        for (int v : {2, 5, 7, 10, 12, 15, 17, 20, 22, 25})
            joined.append(QString("</span> <span style='color: #ffffff;'><a href='v%1'").arg(v));
        QTest::newRow("paragraph every five verses")
            << 1 << 18 << 1 << 1 << "" << "" << "" << numbered(25, "Verse %1.")
            << (paragraphs << "</h1><p><span style='color: #ffffff;'><a href='v1'"
                           << "0.8em;'>25 </a>Verse 25.</span> </p><div")
            << QStringList{};
        QTest::newRow("verses stay together within a paragraph")
            << 1 << 18 << 1 << 1 << "" << "" << "" << numbered(25, "Verse %1.") << joined
            << QStringList{};
    }

    void pageHtml()
    {
        QFETCH(int, theme);
        QFETCH(int, fontSize);
        QFETCH(int, chapter);
        QFETCH(int, chapterCount);
        QFETCH(QString, note);
        QFETCH(QString, highlight);
        QFETCH(QString, search);
        QFETCH(QStringList, verses);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        ChapterPage page;
        page.bookName = "Psalms";
        page.chapter = chapter;
        page.chapterCount = chapterCount;
        for (int i = 0; i < verses.size(); ++i)
            page.verses.append(Verse{i + 1, verses[i]});
        page.chapterNote = note;
        // The highlight is captured by value, so only verse 1 gets the row's colour and every
        // other verse gets none.
        page.highlightOf = [highlight](int verse) { return verse == 1 ? highlight : QString(); };
        page.theme = theme;
        page.fontSize = fontSize;
        page.searchText = search;

        const QString html = ChapterPages::html(page);
        // A failed check prints the missing text together with the whole page.
        for (const QString& text : present)
            QVERIFY2(html.contains(text), qPrintable("missing: " + text + "\nin: " + html));
        for (const QString& text : absent)
            QVERIFY2(!html.contains(text), qPrintable("unexpected: " + text + "\nin: " + html));
    }

    // A psalm's title: its own italic line above verse 1, outside the verse
    // number's link, searchable, and left out of quotations.
    void psalmTitle_data()
    {
        // A search that hits the title marks it inside the title link. A search that hits the
        // verse marks only the verse.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("titleHtml");
        QTest::addColumn<QString>("verseHtml");
        // The expected title: a new paragraph holding a 'title' link with the italic text and a
        // line break, followed by verse 1's own span.
        const QString kTitle = "<p><a href='title' style='color: #888888; text-decoration: none;'>"
                               "<i>%1</i></a><br/>";
        const QString number = "<a href='v1' style='color: #888888; text-decoration: none;"
                               " font-size: 0.8em;'>1 </a>";
        QTest::newRow("no search")
            << "" << kTitle.arg("A Psalm of David.")
            << number + "The LORD is my shepherd; I shall not want.</span>";
        QTest::newRow("mark inside the title")
            << "psalm" << kTitle.arg("A " + kMark + "Psalm</b> of David.")
            << number + "The LORD is my shepherd; I shall not want.</span>";
        QTest::newRow("mark in the verse")
            << "shepherd" << kTitle.arg("A Psalm of David.")
            << number + "The LORD is my " + kMark + "shepherd</b>; I shall not want.</span>";
    }

    void psalmTitle()
    {
        QFETCH(QString, search);
        QFETCH(QString, titleHtml);
        QFETCH(QString, verseHtml);
        const QString title = "A Psalm of David.";
        // The third field is the title's length, here 17, so title() returns the first 17
        // characters. quotedText begins after the title and its following space.
        Verse first{1, title + " The LORD is my shepherd; I shall not want.", int(title.size())};
        QCOMPARE(first.title(), title);
        QVERIFY(first.quotedText().startsWith("The LORD"));

        ChapterPage page;
        page.bookName = "Psalms";
        page.chapter = 23;
        page.chapterCount = 150;
        page.verses = {first, Verse{2, "He maketh me to lie down in green pastures."}};
        page.searchText = search;
        const QString html = ChapterPages::html(page);
        QVERIFY2(html.contains(titleHtml + "<span style='color: #ffffff;'>" + verseHtml),
                 qPrintable(html));
        // The plain title appears once, not repeated in the verse body. When "psalm" marks a word
        // inside it, the inserted tag splits the title and the count drops to 0.
        QCOMPARE(html.count(title), search.isEmpty() || search == "shepherd" ? 1 : 0);

    }

    // Rows check that the selection and the translation name are HTML-escaped. A "%1" or "%2" in
    // either must come out literally and not be replaced by another argument.
    void quotation_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "1 There is therefore now no condemnation." << "English Standard Version"
                               << "<blockquote>1 There is therefore now no condemnation.</blockquote>\n"
                                  "<p align='right'>— Romans 8, English Standard Version</p><br>";
        QTest::newRow("escaped") << "1 Fish & chips <3" << "R&R"
                                 << "<blockquote>1 Fish &amp; chips &lt;3</blockquote>\n"
                                    "<p align='right'>— Romans 8, R&amp;R</p><br>";
        QTest::newRow("a %2 in the text stays") << "%2 and %1" << "T%1"
                                                << "<blockquote>%2 and %1</blockquote>\n"
                                                   "<p align='right'>— Romans 8, T%1</p><br>";
    }

    void quotation()
    {
        QFETCH(QString, selection);
        QFETCH(QString, translation);
        QFETCH(QString, expected);
        // The book and chapter are fixed, so every expected attribution reads "Romans 8".
        QCOMPARE(ChapterPages::quotationHtml(selection, "Romans", 8, translation), expected);
    }

    void markSearchText_data()
    {
        QTest::addColumn<QString>("verse");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        // An empty search returns the verse unchanged. A typed straight apostrophe or quotation
        // mark also matches its curly forms, and the mark keeps the verse's curly characters.
        QTest::newRow("empty search") << "love" << "" << "love";
        QTest::newRow("each occurrence keeps its letters")
            << "Love and love" << "LOVE" << kMark + "Love</b> and " + kMark + "love</b>";
        QTest::newRow("not inside tags or entities")
            << "<a href='love'>love</a> &love;" << "love"
            << "<a href='love'>" + kMark + "love</b></a> &love;";
        QTest::newRow("a typed apostrophe marks a curly one")
            << QString("the Lord") + QChar(0x2019) + "s supper" << "Lord's"
            << "the " + kMark + "Lord" + QChar(0x2019) + "s</b> supper";
        QTest::newRow("a typed quotation mark marks curly ones")
            << QString(QChar(0x201C)) + "Come" + QChar(0x201D) << "\"come\""
            << kMark + QChar(0x201C) + "Come" + QChar(0x201D) + "</b>";
        QTest::newRow("regular expression characters are literal")
            << "a+b (a+b)" << "(a+b)" << "a+b " + kMark + "(a+b)</b>";
    }

    void markSearchText()
    {
        QFETCH(QString, verse);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        QCOMPARE(ChapterPages::markSearchText(verse, search), expected);
    }

    // Hex values, colour names and rgb() with commas, spaces and parentheses are accepted. Quotes,
    // semicolons and empty strings are rejected.
    void plainColours_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("plain");
        QTest::newRow("hex") << "#ffd700" << true;
        QTest::newRow("name") << "lightgreen" << true;
        QTest::newRow("rgb") << "rgb(1, 2, 3)" << true;
        QTest::newRow("quote") << "red' onclick='x" << false;
        QTest::newRow("semicolon") << "red; color: blue" << false;
        QTest::newRow("empty") << "" << false;
    }

    void plainColours()
    {
        QFETCH(QString, color);
        QFETCH(bool, plain);
        QCOMPARE(ChapterPages::isPlainCssColor(color), plain);
    }

    // Verses are trimmed, and empty ones dropped, before being joined with single spaces. A verse
    // ending in a letter gets a full stop. A closing quote after punctuation counts as an ending,
    // but two closing marks in a row do not, so a stop is added. A comma followed by any run of
    // whitespace becomes the comma and one newline.
    void listenText_data()
    {
        QTest::addColumn<QStringList>("verses");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full stop added to a verse ending in a letter")
            << QStringList{"In the beginning", "God created."} << "In the beginning. God created.";
        QTest::newRow("closing quotation marks")
            << QStringList{"He said, \"Go!\"", "'Why?'", "“Peace.”", "‘Rest!’"}
            << "He said,\n\"Go!\" 'Why?' “Peace.” ‘Rest!’";
        QTest::newRow("two closing marks are not one")
            << QStringList{"\"Go!\"'"} << "\"Go!\"'.";
        QTest::newRow("empty verses skipped, texts trimmed")
            << QStringList{"  ", " Amen ", ""} << "Amen.";
        QTest::newRow("line break after each comma") << QStringList{"Grace,  mercy,\tand peace"}
                                                     << "Grace,\nmercy,\nand peace.";
    }

    void listenText()
    {
        QFETCH(QStringList, verses);
        QFETCH(QString, expected);
        QCOMPARE(ChapterPages::listenText(verses), expected);
    }

    void listenCacheKey()
    {
        // Each run of characters other than letters and digits becomes one underscore. For
        // example, "R&R (1995) — %1" gives "R_R_1995_1". The book and chapter numbers are then
        // appended, each after an underscore.
        QCOMPARE(ChapterPages::listenCacheKey("English Standard Version", 43, 3),
                 QString("English_Standard_Version_43_3"));
        QCOMPARE(ChapterPages::listenCacheKey("R&R (1995) — %1", 1, 2), QString("R_R_1995_1_1_2"));
    }

};

// Runs with no GUI application object, so these checks need no display. The moc include supplies
// the meta-object code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestChapterPage)
#include "tst_chapterpage.moc"
