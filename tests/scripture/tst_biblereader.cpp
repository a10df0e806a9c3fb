/*
 * Checks BibleReader, the widget that shows one chapter of a translation in a text browser beside
 * a tabbed side panel (notes, word study, commentary, dictionary), with a Bible menu, a context
 * menu, hover previews and a read-aloud strip. initTestCase writes three translations and a PNG
 * once and empties PATH so no speech program can be found; init deletes the notes file and reloads
 * NoteManager, so each test starts without notes. Tests drive the reader through its public slots
 * or the mouse and compare its page with ChapterPages::html for the same inputs through asShown.
 * NoteManager writes land later, so tests call StoreFile::waitForWrites before reading the file or
 * its notes.
 */
#include "fixtures.h"
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/pictureplaceholder.h"
#include "core/storefile.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/chapterpage.h"
#include "scripture/commentarypanel.h"
#include "scripture/dictionarypanel.h"
#include "scripture/notemanager.h"
#include "scripture/ttsmanager.h"
#include "scripture/wordstudypanel.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <algorithm>

namespace {

// The display name the ESV file is expected to get; displayChapter also accepts the abbreviation.
const QString kEsv = QStringLiteral("English Standard Version");
// A translation name with an ampersand, so quotations must escape it.
const QString kRr = QStringLiteral("R&R");

// A real picture on disk, which the page must not load.
QString pngPath()
{
    return TestEnv::workDir() + "/red.png";
}

// Encodes an image of the given size as PNG bytes in memory, used both for the file and for an
// inline data address.
QByteArray redPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// pattern takes the verse number as %1: numbered(3, "v%1") gives "v1", "v2", "v3".
QStringList numbered(int count, const QString& pattern)
{
    QStringList verses;
    for (int i = 1; i <= count; ++i)
        verses.append(pattern.arg(i));
    return verses;
}

// Fills the chapters before the one under test, so John 3 and Romans 8 land at their real chapter
// numbers.
QList<QStringList> singleVerseChapters(int count)
{
    QList<QStringList> chapters;
    for (int i = 1; i <= count; ++i)
        chapters.append(QStringList{QStringLiteral("Chapter %1 verse.").arg(i)});
    return chapters;
}

// Found by object name; the tests rely on the reader's children keeping these names.
QTextBrowser* viewOf(BibleReader& reader)
{
    return reader.findChild<QTextBrowser*>("chapterView");
}

// A store's file once every change handed over has landed.
QByteArray fileBytes(const QString& path)
{
    // Empty bytes when the file is missing or cannot be opened, for example when a folder stands
    // at its path.
    StoreFile::waitForWrites();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QTextEdit* editorOf(BibleReader& reader)
{
    return reader.findChild<QTextEdit*>("notesEditor");
}

QTabWidget* tabsOf(BibleReader& reader)
{
    return reader.findChild<QTabWidget*>("sideTabs");
}

QWidget* sidePanelOf(BibleReader& reader)
{
    return reader.findChild<QWidget*>("sidePanel");
}

// Separators become "|", so a whole menu compares as one list.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// First action with exactly this text, or null when none matches.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Where the page's link with this target starts, or -1.
int linkPosition(const QTextDocument* document, const QString& href)
{
    // Walks each fragment of each block and returns the first one carrying this anchor.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href)
                return it.fragment().position();
    return -1;
}

// The middle of the character at a document position, in viewport coordinates.
QPoint charCenter(QTextBrowser* view, int position)
{
    // x lies midway between the cursor rectangles before and after the character, so the point
    // falls inside the glyph; y is the middle of the line.
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = view->cursorRect(cursor);
    return QPoint((left.x() + right.x()) / 2, left.center().y());
}

QPoint linkPoint(QTextBrowser* view, const QString& href)
{
    // The point over the first character of the link with this target.
    return charCenter(view, linkPosition(view->document(), href));
}

QPoint textPoint(QTextBrowser* view, const QString& text)
{
    // The +1 puts the point on the second character of the first match, clear of the left edge
    // where a hit test could pick the character before.
    return charCenter(view, view->document()->find(text).selectionStart() + 1);
}

void selectText(QTextBrowser* view, const QString& text)
{
    // Selects the first match; an unmatched text leaves a cursor with no selection.
    view->setTextCursor(view->document()->find(text));
}

// What the page of these inputs looks like once a text view has read it, so
// the reader's own view can be compared with it whole.
QString asShown(const QTextBrowser* view, const ChapterPage& page)
{
    // Reading the HTML into a document normalises it; with the view's default font and stylesheet
    // the result can be compared with the view's own toHtml, which raw ChapterPages output would
    // not match.
    QTextDocument document;
    document.setDefaultFont(view->document()->defaultFont());
    document.setDefaultStyleSheet(view->document()->defaultStyleSheet());
    document.setHtml(ChapterPages::html(page));
    return document.toHtml();
}

// The inputs the reader is expected to render for ESV Genesis 2 (of three chapters): verses from
// the parsed record, the chapter note and live highlight lookups from NoteManager. Theme 1 and
// size 18 are the reader's expected defaults.
ChapterPage genesis2(int theme = 1, int fontSize = 18)
{
    ChapterPage page;
    page.bookName = "Genesis";
    page.chapter = 2;
    page.chapterCount = 3;
    const BibleTranslation* esv = BibleManager::instance()->getTranslation(kEsv);
    // Book index 0 is Genesis and chapter index 1 is chapter 2 in the ESV file written by
    // initTestCase.
    page.verses = esv->books[0].chapters[1].verses;
    // A note write still in flight could otherwise be missed when reading the chapter note.
    StoreFile::waitForWrites();
    page.chapterNote = NoteManager::instance()->getNote("Genesis", 2, 0);
    // Looked up at render time, so a highlight saved after this page was built still shows.
    page.highlightOf = [](int verse) {
        return NoteManager::instance()->getHighlight("Genesis", 2, verse);
    };
    page.theme = theme;
    page.fontSize = fontSize;
    return page;
}

// The chapter's link row may wrap, but only between links: each link's
// label lies on one line.
void linkRowBreaksBetweenLinks(QTextBrowser* view)
{
    // Waits until the row is laid out; the row is the document's first block.
    QTRY_VERIFY(view->document()->firstBlock().layout()->lineCount() > 0);
    const QTextBlock row = view->document()->firstBlock();
    QTextLayout* layout = row.layout();
    int links = 0;
    for (auto it = row.begin(); !it.atEnd(); ++it) {
        const QTextFragment piece = it.fragment();
        // Only link fragments are checked: the first and last character of each must share a line.
        if (!piece.charFormat().isAnchor())
            continue;
        ++links;
        const int first = piece.position() - row.position();
        const int last = first + piece.length() - 1;
        QVERIFY2(layout->lineForTextPosition(first).lineNumber()
                     == layout->lineForTextPosition(last).lineNumber(),
                 qPrintable(piece.text()));
    }
    // Genesis 2 has five links in its row, so a missing or merged link also fails.
    QCOMPARE(links, 5);
}

// A reader already shown at 1000 by 700, so layout, hit tests and visibility checks work; it
// closes at the end of its scope.
struct ShownReader {
    BibleReader reader;
    ShownReader()
    {
        reader.resize(1000, 700);
        reader.show();
    }
};

} // namespace

class TestBibleReader : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for all tests; the translations and picture written here stay for the whole run.
    void initTestCase()
    {
        TestEnv::prepare();
        // A computer without any speech program, as the CTest entry gives it,
        // also when the test is started on its own.
        const QString noPrograms = TestEnv::workDir() + "/no-programs";
        // PATH holding only an empty folder means no speech program is found, which the listen
        // test relies on.
        QVERIFY(QDir().mkpath(noPrograms));
        qputenv("PATH", QFile::encodeName(noPrograms));
        QVERIFY(TestEnv::writeFile(pngPath(), redPng(7, 5)));

        // ESV Genesis 1 to 3: three verses, seven verses whose last holds an escaped link to John
        // 3:16, and forty long verses that need scrolling.
        QMap<int, QList<QStringList>> esv;
        esv[1] = {
            {"In the beginning.", "The earth was without form.", "And God said, Let there be light."},
            {"One heaven.", "Two seventh day.", "Three blessed.", "Four generations.", "Five field.",
             "Six mist.", "Seven dust, see &lt;a href='John 3:16'&gt;John 3:16&lt;/a&gt;."},
            numbered(40, "Verse %1 of a long chapter that takes some scrolling to reach its end."),
        };
        // John 3 holds sixteen verses, the last being "For God so loved the world.", which is what
        // the John 3:16 hover preview quotes.
        QList<QStringList> john = singleVerseChapters(2);
        john.append(numbered(15, "John three verse %1.") << "For God so loved the world.");
        esv[43] = john;
        // Romans 8 is the book's last chapter here, with two verses.
        QList<QStringList> romans = singleVerseChapters(7);
        romans.append(QStringList{"There is therefore now no condemnation.",
                                  "For the law of the Spirit of life."});
        esv[45] = romans;
        // Jude has a single chapter, so its page shows no chapter links.
        esv[65] = {{"Jude, a servant.", "Mercy unto you."}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(esv)));

        QMap<int, QList<QStringList>> rr;
        // Doubly escaped, so the verse text holds "Fish &amp; chips &lt;3" and the page shows
        // "Fish & chips <3"; the second verse holds an img tag pointing at the PNG.
        rr[1] = {{"Fish &amp;amp; chips &amp;lt;3",
                  "Picture &lt;img src='" + pngPath() + "'&gt; here."}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishR&RBible.xml",
                                   Fixtures::bibleXml(rr)));

        // A psalm whose title stands at the start of verse 1.
        QVERIFY(TestEnv::writeFile(
            TestEnv::workDir() + "/bibles/Psalter.xml",
            "<bible><book number=\"19\"><chapter number=\"1\"><verse number=\"1\" title=\"A Psalm "
            "of David.\">A Psalm of David. The LORD is my shepherd.</verse><verse number=\"2\">He "
            "maketh me to lie down.</verse><verse number=\"3\" title=\"BETH\">BETH Wherewithal."
            "</verse></chapter></book></bible>"));

        // Scanned once; each test then only looks translations up.
        BibleManager::instance()->scanTranslations("bibles");
        QVERIFY(BibleManager::instance()->getTranslation(kEsv));
        QVERIFY(BibleManager::instance()->getTranslation(kRr));
    }

    void init()
    {
        // Waits first so a pending write cannot recreate the file after it is removed.
        StoreFile::waitForWrites();
        QFile::remove(NoteManager::instance()->filePath());
        // Reloading from the missing file leaves the manager with no notes.
        NoteManager::instance()->loadNotes();
        StoreFile::waitForWrites();
        // A tooltip left from an earlier test would upset the hover checks.
        QToolTip::hideText();
    }

    // The page -------------------------------------------------------------

    void displayChapterShowsStoredState()
    {
        // Notes saved before the reader exists; verse 0 stands for the chapter note.
        NoteManager::instance()->saveNote("Genesis", 2, 3, "a verse note", "#90ee90");
        NoteManager::instance()->saveNote("Genesis", 2, 0, "chapter thoughts", "");
        // Before any chapter the reader reports no translation and shows nothing.
        ShownReader shown;
        BibleReader& reader = shown.reader;
        QCOMPARE(reader.translation(), QString());
        QCOMPARE(viewOf(reader)->toPlainText(), QString());

        // By abbreviation; the display name is what the reader reports.
        reader.displayChapter("ESV", 1, 2, "seventh");
        // The reader reports the display name, not the abbreviation it was given.
        QCOMPARE(reader.translation(), kEsv);
        QCOMPARE(reader.book(), 1);
        QCOMPARE(reader.chapter(), 2);
        // The expected page carries the search word, which displayChapter was given.
        ChapterPage page = genesis2();
        page.searchText = "seventh";
        QCOMPARE(viewOf(reader)->toHtml(), asShown(viewOf(reader), page));
        // verseTexts keeps each verse's text as stored, link markup included.
        QCOMPARE(reader.verseTexts(),
                 QStringList({"One heaven.", "Two seventh day.", "Three blessed.", "Four generations.",
                              "Five field.", "Six mist.",
                              "Seven dust, see <a href='John 3:16'>John 3:16</a>."}));
        // The editor holds the chapter note even though the side panel is closed.
        QCOMPARE(editorOf(reader)->toPlainText(), QString("chapter thoughts"));
    }

    void aiContextIsTheChapter_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("text");
        // currentText is a heading line "Book N" followed by the numbered verses on one line;
        // links and note labels stay out.
        QTest::newRow("last chapter: a previous link only")
            << 45 << 8
            << "Romans 8\n1 There is therefore now no condemnation. 2 For the law of the Spirit of "
               "life.";
        QTest::newRow("first chapter: a next link only")
            << 1 << 1
            << "Genesis 1\n1 In the beginning. 2 The earth was without form. 3 And God said, Let "
               "there be light.";
        QTest::newRow("only chapter: no links")
            << 65 << 1 << "Jude 1\n1 Jude, a servant. 2 Mercy unto you.";
    }

    void aiContextIsTheChapter()
    {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(QString, text);
        // A chapter note changes the link row's label; neither label shows.
        NoteManager::instance()->saveNote("Romans", 8, 0, "thoughts", "");
        ShownReader shown;
        // Nothing shown yet gives an empty text.
        QCOMPARE(shown.reader.currentText(), QString());
        shown.reader.displayChapter(kEsv, book, chapter);
        QCOMPARE(shown.reader.currentText(), text);
        // The page itself still shows the controls.
        const QString page = viewOf(shown.reader)->toPlainText();
        // The plain text of the page still holds the link labels that currentText leaves out;
        // Jude's page has neither chapter link.
        QVERIFY(page.contains("🔎 Word Study"));
        QVERIFY(page.contains(chapter > 1 ? "Previous Chapter" : "Next Chapter") || book == 65);
    }

    void positionsThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("reportedTranslation");
        QTest::addColumn<int>("reportedBook");
        QTest::addColumn<int>("reportedChapter");

        // Nothing that cannot be shown changes the reported place: it is what
        // gets saved, and a place past a book's end would be lost.
        QTest::newRow("unknown translation changes nothing") << "Nothing" << 1 << 3 << kEsv << 1 << 2;
        // Abbreviations are matched in their exact case, so "esv" is unknown.
        QTest::newRow("abbreviation in the wrong case") << "esv" << 1 << 3 << kEsv << 1 << 2;
        QTest::newRow("chapter 0") << kEsv << 1 << 0 << kEsv << 1 << 2;
        // Genesis has three chapters here, so chapter 4 is past its end.
        QTest::newRow("one past the last chapter") << kEsv << 1 << 4 << kEsv << 1 << 2;
        // The R&R file holds Genesis only.
        QTest::newRow("book the translation lacks") << kRr << 43 << 3 << kEsv << 1 << 2;
    }

    void positionsThatCannotBeShown()
    {
        QFETCH(QString, translation);
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(QString, reportedTranslation);
        QFETCH(int, reportedBook);
        QFETCH(int, reportedChapter);

        ShownReader shown;
        BibleReader& reader = shown.reader;
        // displayChapter returns whether the chapter could be shown.
        QVERIFY(reader.displayChapter(kEsv, 1, 2));
        const QString before = viewOf(reader)->toHtml();
        // A refused position must leave the reported place and the page exactly as they were.
        QVERIFY(!reader.displayChapter(translation, book, chapter));
        QCOMPARE(reader.translation(), reportedTranslation);
        QCOMPARE(reader.book(), reportedBook);
        QCOMPARE(reader.chapter(), reportedChapter);
        QCOMPARE(viewOf(reader)->toHtml(), before);
    }

    void restylingRendersAgainWithoutSearchMarks_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("fontSize");
        // Each row restyles after a search; the expected page has no search text.
        QTest::newRow("light") << 2 << 0;
        QTest::newRow("theme 0") << 0 << 0;
        QTest::newRow("font size") << 0 << 26;
    }

    void restylingRendersAgainWithoutSearchMarks()
    {
        QFETCH(int, theme);
        QFETCH(int, fontSize);
        ShownReader shown;
        BibleReader& reader = shown.reader;
        // Shown with a search word that restyling should drop.
        reader.displayChapter(kEsv, 1, 2, "seventh");
        if (fontSize)
            reader.setFontSize(fontSize);
        else
            reader.applyTheme(theme);
        // A new font size keeps theme 1; a new theme keeps size 18.
        QCOMPARE(viewOf(reader)->toHtml(),
                 asShown(viewOf(reader), genesis2(fontSize ? 1 : theme, fontSize ? fontSize : 18)));
        // Theme 2 is expected to bring the light background colour, the others the dark one.
        QVERIFY(viewOf(reader)->styleSheet().contains(theme == 2 ? "#f3f3f3" : "#1e1e1e"));
    }

    void restylingBeforeAnyChapterShowsNothing()
    {
        ShownReader shown;
        shown.reader.applyTheme(2);
        shown.reader.setFontSize(30);
        // Restyling before any chapter renders nothing and picks no translation.
        QCOMPARE(viewOf(shown.reader)->toPlainText(), QString());
        QCOMPARE(shown.reader.translation(), QString());
    }

    // The Bible menu and the side panel ------------------------------------

    void bibleMenu()
    {
        // One menu titled Bible, with chapter navigation, read-aloud and the four side tabs.
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        const QList<QMenu*> menus = reader.menus();
        QCOMPARE(menus.size(), 1);
        QMenu* menu = menus.first();
        QCOMPARE(menu->title(), QString("Bible"));
        QCOMPARE(entries(menu),
                 QStringList({"Previous Chapter", "Next Chapter", "|", "Listen to Chapter", "|",
                              "Chapter Notes", "Word Study", "Commentary", "Dictionary"}));

        // The navigation entries only emit a request of -1 or +1.
        QSignalSpy navigate(&reader, &BibleReader::navigateRequested);
        entry(menu, "Previous Chapter")->trigger();
        entry(menu, "Next Chapter")->trigger();
        QCOMPARE(navigate.size(), 2);
        QCOMPARE(navigate.at(0).at(0).toInt(), -1);
        QCOMPARE(navigate.at(1).at(0).toInt(), 1);
        // The reader does not move by itself.
        QCOMPARE(reader.chapter(), 2);

        // The panel stays hidden until an entry opens it; Chapter Notes opens the first tab with
        // the editor showing.
        QVERIFY(sidePanelOf(reader)->isHidden());
        entry(menu, "Chapter Notes")->trigger();
        QVERIFY(sidePanelOf(reader)->isVisible());
        QCOMPARE(tabsOf(reader)->currentIndex(), 0);
        QVERIFY(editorOf(reader)->isVisible());
        const QStringList tabs = {"Notes", "Word Study", "Commentary", "Dictionary"};
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(tabsOf(reader)->tabText(i), tabs[i]);
        // Each other tab entry selects its tab and hides the notes editor.
        for (int i = 1; i < tabs.size(); ++i) {
            entry(menu, tabs[i])->trigger();
            QCOMPARE(tabsOf(reader)->currentIndex(), i);
            QVERIFY(tabsOf(reader)->currentWidget()->isVisible());
            QVERIFY(!editorOf(reader)->isVisible());
        }
    }

    // The study panels are built the first time their tab is needed, in the
    // reader's theme, and then show the reader's chapter like any other.
    void studyPanelsAreBuiltWhenFirstNeeded()
    {
        // No study panel exists before its tab is first needed.
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QVERIFY(!reader.findChild<WordStudyPanel*>());
        QVERIFY(!reader.findChild<CommentaryPanel*>());
        QVERIFY(!reader.findChild<DictionaryPanel*>());
        QCOMPARE(tabsOf(reader)->count(), 4);

        // Theme and panel state set before any study panel exists must still reach it when built.
        reader.applyTheme(2);
        reader.toggleAnnotations(true);
        // Picking the tab directly builds just the commentary panel.
        tabsOf(reader)->setCurrentIndex(2); // picked by hand
        auto* commentary = reader.findChild<CommentaryPanel*>();
        QVERIFY(commentary);
        QVERIFY(commentary->isVisible());
        QVERIFY(!reader.findChild<WordStudyPanel*>());
        // A panel built alone with the same theme and reference is what the built-in one should
        // show.
        CommentaryPanel expected;
        expected.applyTheme(2);
        expected.showReference(1, 2);
        QCOMPARE(commentary->findChild<QTextBrowser*>("view")->toHtml(),
                 expected.findChild<QTextBrowser*>("view")->toHtml());

        reader.openWordStudy();
        auto* wordStudy = reader.findChild<WordStudyPanel*>();
        QVERIFY(wordStudy);
        QVERIFY(wordStudy->isVisible());
        WordStudyPanel expectedStudy;
        expectedStudy.applyTheme(2);
        expectedStudy.showReference(1, 2);
        QCOMPARE(wordStudy->findChild<QTextBrowser*>("verseView")->toHtml(),
                 expectedStudy.findChild<QTextBrowser*>("verseView")->toHtml());

        // A later chapter reaches the panel on screen.
        reader.displayChapter(kEsv, 1, 1);
        // After the reader shows chapter 1, the word study panel shows it too.
        expectedStudy.showReference(1, 1);
        QCOMPARE(wordStudy->findChild<QTextBrowser*>("verseView")->toHtml(),
                 expectedStudy.findChild<QTextBrowser*>("verseView")->toHtml());

        reader.openDictionary("grace");
        auto* dictionary = reader.findChild<DictionaryPanel*>();
        QVERIFY(dictionary);
        QVERIFY(dictionary->isVisible());
        DictionaryPanel expectedLookup;
        expectedLookup.lookup("grace");
        QCOMPARE(dictionary->findChild<QTextBrowser*>("resultView")->toPlainText(),
                 expectedLookup.findChild<QTextBrowser*>("resultView")->toPlainText());
        // Opening a panel again reuses it instead of building another.
        QCOMPARE(reader.findChildren<CommentaryPanel*>().size(), 1);
        QCOMPARE(reader.findChildren<WordStudyPanel*>().size(), 1);
    }

    void sidePanelOpensAndCloses()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        // The editor's placeholder is set even while the panel is hidden.
        QVERIFY(sidePanelOf(reader)->isHidden());
        QCOMPARE(editorOf(reader)->placeholderText(), QString("Write your chapter notes here..."));

        // The last link clicked picks the tab: notes, index 0.
        reader.onAnchorClicked(QUrl("commentary"));
        reader.onAnchorClicked(QUrl("notes"));
        QVERIFY(sidePanelOf(reader)->isVisible());
        QCOMPARE(tabsOf(reader)->currentIndex(), 0);
        QVERIFY(editorOf(reader)->isVisible());

        // The close button hides the whole panel.
        reader.findChild<QPushButton*>("closeButton")->click();
        QVERIFY(sidePanelOf(reader)->isHidden());
        // With the panel closed, renderings leave the editor hidden and alone.
        NoteManager::instance()->saveNote("Genesis", 1, 0, "elsewhere", "");
        // With the panel closed, a new chapter leaves the editor hidden and empty.
        reader.displayChapter(kEsv, 1, 1);
        QVERIFY(editorOf(reader)->isHidden());
        QCOMPARE(editorOf(reader)->toPlainText(), QString());

        // Opening the panel loads the current chapter's note.
        reader.toggleAnnotations(true);
        QVERIFY(editorOf(reader)->isVisible());
        QCOMPARE(editorOf(reader)->toPlainText(), QString("elsewhere"));
    }

    // The side panel opens wide enough for its four tabs to read whole,
    // without scroll buttons, as long as that leaves the chapter at least
    // half the page; on a narrower page it takes half.
    void sidePanelOpensWideEnoughForItsTabs_data()
    {
        // Widths of the reader; the middle row is narrow enough that the tabs may not fit in half.
        QTest::addColumn<int>("width");
        QTest::newRow("wide page") << 1200;
        QTest::newRow("page as at 1280 px beside the sidebar") << 840;
        QTest::newRow("narrow page") << 420;
    }

    void sidePanelOpensWideEnoughForItsTabs()
    {
        QFETCH(int, width);
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.applyTheme(1);
        reader.resize(width, 700);
        // Sizes are checked only after the window is shown and has taken the new width.
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QTRY_COMPARE(reader.width(), width);
        reader.displayChapter(kEsv, 1, 2);
        reader.toggleAnnotations(true);
        QTabBar* bar = tabsOf(reader)->tabBar();
        QTRY_VERIFY(bar->isVisible() && bar->width() > 0);
        QCoreApplication::processEvents();

        auto* splitter = reader.findChild<QSplitter*>();
        // The room both panes share: splitter width less the handle.
        const int room = splitter->width() - splitter->handleWidth();
        const int side = sidePanelOf(reader)->width();
        const int tabs = bar->sizeHint().width();
        // The panel must be at least as wide as the tab bar asks, or half the room when that is
        // less.
        QVERIFY2(side >= std::min(tabs, room / 2),
                 qPrintable(QString("%1 of %2, tabs %3").arg(side).arg(room).arg(tabs)));
        // At most half the room, plus one pixel for rounding.
        QVERIFY(side <= std::max(room / 2, room * 250 / 850) + 1);
        // Narrowing the chapter must not break a link's label across lines.
        linkRowBreaksBetweenLinks(viewOf(reader));
        if (QTest::currentTestFailed())
            return;
        // When the tabs cannot fit in half the room, whole tabs are not required.
        if (tabs > room / 2)
            return;
        // Each tab lies inside the bar and is wide enough for its text, and no scroll button
        // shows.
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            QVERIFY2(tab.left() >= 0 && tab.right() < bar->width(), qPrintable(bar->tabText(i)));
            QVERIFY2(bar->fontMetrics().horizontalAdvance(bar->tabText(i)) <= tab.width(),
                     qPrintable(bar->tabText(i)));
        }
        for (QToolButton* scroll : bar->findChildren<QToolButton*>())
            QVERIFY(!scroll->isVisible());
    }

    // Context menu ----------------------------------------------------------

    void contextMenuEntries_data()
    {
        // Without a selection the reader adds nothing but the owner's entries.
        QTest::addColumn<bool>("withSelection");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no selection: only the owner's entries") << false << QStringList{"Owner entry"};
        // With a selection the reader's entries come first, then a separator and the owner's.
        QTest::newRow("selection")
            << true
            << QStringList{"Copy", "🔊 Pronounce", "|", "Copy to Sermon Builder", "Find in Bible",
                           "📖 Look Up in Dictionary", "Highlight", "Remove Highlight",
                           "Add Margin Note", "|", "Owner entry"};
    }

    void contextMenuEntries()
    {
        QFETCH(bool, withSelection);
        QFETCH(QStringList, expected);
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QMenu* offered = nullptr;
        // moreOptionsRequested hands the owner the menu being built, so it can add entries.
        connect(&reader, &BibleReader::moreOptionsRequested, &reader, [&](QMenu* menu) {
            offered = menu;
            menu->addAction("Owner entry");
        });
        if (withSelection)
            selectText(viewOf(reader), "blessed");
        QMenu* menu = reader.buildContextMenu(textPoint(viewOf(reader), "blessed"));
        // The owner must receive the very menu returned.
        QCOMPARE(offered, menu);
        // The menu is parented to the reader; the caller deletes it.
        QCOMPARE(menu->parent(), &reader);
        QCOMPARE(entries(menu), expected);
        delete menu;
    }

    void selectionActions()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        // A selection spanning two words is passed on whole.
        selectText(viewOf(reader), "seventh day");
        QSignalSpy search(&reader, &BibleReader::searchRequested);
        std::unique_ptr<QMenu> menu(reader.buildContextMenu(textPoint(viewOf(reader), "seventh")));
        // Find in Bible emits the selected text for the owner to search.
        entry(menu.get(), "Find in Bible")->trigger();
        QCOMPARE(search.size(), 1);
        QCOMPARE(search.at(0).at(0).toString(), QString("seventh day"));

        // Looking up a word opens the Dictionary tab, index 3.
        entry(menu.get(), "📖 Look Up in Dictionary")->trigger();
        QVERIFY(sidePanelOf(reader)->isVisible());
        QCOMPARE(tabsOf(reader)->currentIndex(), 3);
    }

    void copyToSermonBuilder_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("verseLink");
        QTest::addColumn<QString>("expected");

        // The quotation names the verse by number, then the book, chapter and translation.
        QTest::newRow("Romans 8")
            << kEsv << 45 << 8 << "v1"
            << "<blockquote>1 There is therefore now no condemnation.</blockquote>\n"
               "<p align='right'>— Romans 8, English Standard Version</p><br>";
        // The verse text stored still starts with the title, but the quotation leaves it out.
        QTest::newRow("a psalm's title is no part of the quotation")
            << "Psalter" << 19 << 1 << "v1"
            << "<blockquote>1 The LORD is my shepherd.</blockquote>\n"
               "<p align='right'>— Psalms 1, Psalter</p><br>";
        // The verse's markup characters and the ampersand in the translation name come out
        // escaped.
        QTest::newRow("selected text and translation name are escaped")
            << kRr << 1 << 1 << "v1"
            << "<blockquote>1 Fish &amp; chips &lt;3</blockquote>\n"
               "<p align='right'>— Genesis 1, R&amp;R</p><br>";
    }

    void copyToSermonBuilder()
    {
        QFETCH(QString, translation);
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(QString, verseLink);
        QFETCH(QString, expected);

        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(translation, book, chapter);
        // Clicking the verse link selects the verse, so the menu has a selection.
        reader.onAnchorClicked(QUrl(verseLink));
        QSignalSpy quoted(&reader, &BibleReader::verseSelected);
        // The menu is built at the verse link, which picks the verse to quote.
        std::unique_ptr<QMenu> menu(reader.buildContextMenu(linkPoint(viewOf(reader), verseLink)));
        entry(menu.get(), "Copy to Sermon Builder")->trigger();
        QCOMPARE(quoted.size(), 1);
        QCOMPARE(quoted.at(0).at(0).toString(), expected);
    }

    void actionsReferToThePageShown()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 45, 8);
        // R&R has no Romans 9, so the call is refused and the page stays on ESV Romans 8.
        reader.displayChapter(kRr, 45, 9);   // not in that translation: Romans 8 stays
        QCOMPARE(reader.translation(), kEsv);
        QCOMPARE(reader.chapter(), 8);
        QTextBrowser* view = viewOf(reader);
        // Verse 2 is selected and quoted from the chapter on screen.
        reader.onAnchorClicked(QUrl("v2"));
        QSignalSpy quoted(&reader, &BibleReader::verseSelected);
        std::unique_ptr<QMenu> menu(reader.buildContextMenu(linkPoint(view, "v2")));
        entry(menu.get(), "Copy to Sermon Builder")->trigger();
        QCOMPARE(quoted.at(0).at(0).toString(),
                 QString("<blockquote>2 For the law of the Spirit of life.</blockquote>\n"
                         "<p align='right'>— Romans 8, English Standard Version</p><br>"));

        // The highlight goes to Romans 8, not to the chapter that was refused.
        entry(menu.get(), "Highlight")->trigger();
        StoreFile::waitForWrites();
        QCOMPARE(NoteManager::instance()->getHighlight("Romans", 8, 2), QString("#ffd700"));
        QCOMPARE(NoteManager::instance()->getHighlight("Romans", 9, 2), QString());
        // The page is drawn again at once with the highlight colour.
        QVERIFY(view->toHtml().contains("background-color:#ffd700"));
        QVERIFY(view->toPlainText().contains("Romans 8"));
    }

    void highlightKeepsTheNote_data()
    {
        QTest::addColumn<QString>("clickText");   // text under the click, or a verse link
        QTest::addColumn<int>("verse");           // 0: nothing happens
        // The click picks the verse; the selection stays on "mist" in verse 6 in each row.
        QTest::newRow("inside the text of verse 7") << "dust" << 7;
        QTest::newRow("on the number 3") << "v3" << 3;
        // A click on the heading belongs to no verse.
        QTest::newRow("on the heading") << "Genesis 2" << 0;
    }

    void highlightKeepsTheNote()
    {
        QFETCH(QString, clickText);
        QFETCH(int, verse);
        NoteManager* notes = NoteManager::instance();
        notes->saveNote("Genesis", 2, 7, "dust note", "");
        notes->saveNote("Genesis", 2, 3, "blessed note", "");

        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QTextBrowser* view = viewOf(reader);
        const QPoint click = clickText.startsWith('v') ? linkPoint(view, clickText)
                                                       : textPoint(view, clickText);
        selectText(view, "mist");
        // Taken before the menu acts, to show a heading click adds no note.
        const QList<UserNote> before = notes->allNotes();

        std::unique_ptr<QMenu> menu(reader.buildContextMenu(click));
        entry(menu.get(), "Highlight")->trigger();
        // A heading click writes nothing: no new note and no highlight on either verse.
        if (!verse) {
            QCOMPARE(notes->allNotes().size(), before.size());
            StoreFile::waitForWrites();
            QCOMPARE(notes->getHighlight("Genesis", 2, 7), QString());
            QCOMPARE(notes->getHighlight("Genesis", 2, 3), QString());
            return;
        }
        const QString note = verse == 7 ? "dust note" : "blessed note";
        // Highlighting keeps the verse's note text.
        QCOMPARE(notes->getHighlight("Genesis", 2, verse), QString("#ffd700"));
        QCOMPARE(notes->getNote("Genesis", 2, verse), note);
        // The page is redrawn to match the stored highlights.
        QCOMPARE(view->toHtml(), asShown(view, genesis2()));

        // Removing the highlight also keeps the note.
        entry(menu.get(), "Remove Highlight")->trigger();
        StoreFile::waitForWrites();
        QCOMPARE(notes->getHighlight("Genesis", 2, verse), QString());
        QCOMPARE(notes->getNote("Genesis", 2, verse), note);
        QCOMPARE(view->toHtml(), asShown(view, genesis2()));
    }

    void highlightOfAVerseWithoutRecordStaysAfterRemoval()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        // Verse 6, which has no stored record.
        selectText(viewOf(reader), "mist");
        std::unique_ptr<QMenu> menu(reader.buildContextMenu(textPoint(viewOf(reader), "mist")));
        entry(menu.get(), "Highlight")->trigger();
        entry(menu.get(), "Remove Highlight")->trigger();
        // The record stays (without colour); no note appears.
        StoreFile::waitForWrites();
        // Removing the highlight leaves the record without colour, yet allNotes lists no note for
        // it.
        QCOMPARE(NoteManager::instance()->getHighlight("Genesis", 2, 6), QString());
        QCOMPARE(NoteManager::instance()->allNotes().size(), 0);
        // The file exists because the highlight was written.
        QVERIFY(QFile::exists(NoteManager::instance()->filePath()));
    }

    // Removing a highlight from a verse with nothing stored changes nothing,
    // so the notes file keeps its bytes.
    void removingNothingWritesNothing()
    {
        NoteManager* notes = NoteManager::instance();
        notes->saveNote("Genesis", 2, 3, "blessed note", "");
        StoreFile::waitForWrites();
        // The file as written with one note, to compare after the removals.
        const QByteArray before = TestEnv::readFile(notes->filePath());
        QVERIFY(!before.isEmpty());
        // Counts notesChanged signals, which must stay at zero.
        QSignalSpy changed(notes, &NoteManager::notesChanged);

        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QTextBrowser* view = viewOf(reader);
        selectText(view, "mist");
        // Verse 6 has no record; verse 3 has a note but no highlight.
        for (const QString& at : {QString("mist"), QString("v3")}) {
            const QPoint click = at.startsWith('v') ? linkPoint(view, at) : textPoint(view, at);
            std::unique_ptr<QMenu> menu(reader.buildContextMenu(click));
            QAction* remove = entry(menu.get(), "Remove Highlight");
            QVERIFY(remove);
            remove->trigger();
        }
        StoreFile::waitForWrites();
        QCOMPARE(changed.size(), 0);
        // The file keeps its bytes.
        QCOMPARE(TestEnv::readFile(notes->filePath()), before);
    }

    void marginNote_data()
    {
        QTest::addColumn<bool>("onNumber");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");

        // expected is the verse 7 note after the prompt is answered with answer, or cancelled.
        QTest::newRow("prefilled, then replaced") << true << "old thought" << true << "new thought"
                                                  << "new thought";
        QTest::newRow("first note") << true << "" << true << "first" << "first";
        // Cancelling leaves the note as it was.
        QTest::newRow("cancel keeps the note") << true << "old thought" << false << "" << "old thought";
        // An empty answer removes the note text.
        QTest::newRow("empty answer removes the note") << true << "old thought" << true << ""
                                                       << "";
        // Blanks alone are kept as the note, not trimmed away.
        QTest::newRow("blank answer is a note") << true << "old thought" << true << "  " << "  ";
        // A click in the verse's text picks the verse as a click on its number does.
        QTest::newRow("click on the verse's text") << false << "old thought" << true << "x" << "x";
    }

    void marginNote()
    {
        QFETCH(bool, onNumber);
        QFETCH(QString, existing);
        QFETCH(bool, confirm);
        QFETCH(QString, answer);
        QFETCH(QString, expected);

        NoteManager* notes = NoteManager::instance();
        // A highlight set beside the note, which the prompt must leave alone.
        notes->saveNote("Genesis", 2, 7, existing, "#ffd700");
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QTextBrowser* view = viewOf(reader);
        selectText(view, "dust");
        // Both points fall in verse 7.
        const QPoint click = onNumber ? linkPoint(view, "v7") : textPoint(view, "dust");

        // PromptAnswerer answers the next prompt as set here and records what was asked.
        PromptAnswerer prompts;
        if (confirm)
            prompts.text(answer);
        else
            prompts.cancel();
        std::unique_ptr<QMenu> menu(reader.buildContextMenu(click));
        entry(menu.get(), "Add Margin Note")->trigger();

        // The verse under the click, on its number or in its text.
        QCOMPARE(prompts.requests.size(), 1);
        // A multi-line text prompt parented to the reader, prefilled with the existing note.
        const PromptRequest& request = prompts.requests.first();
        QCOMPARE(request.kind, PromptRequest::MultiLineText);
        QCOMPARE(request.parent, &reader);
        QCOMPARE(request.title, QString("Add Note"));
        QCOMPARE(request.text, QString("Enter note for Verse 7:"));
        QCOMPARE(request.initial, existing);
        StoreFile::waitForWrites();
        QCOMPARE(notes->getNote("Genesis", 2, 7), expected);
        // The highlight survives whatever the answer.
        QCOMPARE(notes->getHighlight("Genesis", 2, 7), QString("#ffd700"));
    }

    // A verse note of many lines, or one too long to edit, is shown whole
    // or cut and read-only; confirming it unchanged writes nothing.
    void marginNoteIsKeptWhole_data()
    {
        // editable tells whether the note fits the dialog's editor whole.
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("editable");
        // Long, but within the limit, so it opens whole and editable.
        QTest::newRow("45,000 characters in 29 lines") << Fixtures::prose(45000, 29) << true;
        // Over the limit: the editor shows 1048576 characters, read-only, with a label explaining
        // why.
        QTest::newRow("1,100,000 characters") << Fixtures::prose(1100000, 1) << false;
        // Another tool's note: confirmed untouched it is not rewritten, and
        // an edit keeps its no-break spaces.
        QTest::newRow("CR line ends") << QString("first\rsecond\r\rthird") << true;
        // CR, CR LF and the Unicode line and paragraph separators become line breaks in the
        // editor.
        QTest::newRow("CR LF line ends") << QString("first\r\nsecond\r\n") << true;
        QTest::newRow("no-break spaces") << QString("10\u00a0a.m. in\u00a0the\u00a0garden") << true;
        // No-break spaces and every line-end form in one note.
        QTest::newRow("all at once") << QString("a\u00a0b\r\nc\rd\u2028e\u2029f\n") << true;
    }

    void marginNoteIsKeptWhole()
    {
        QFETCH(QString, note);
        QFETCH(bool, editable);
        NoteManager* notes = NoteManager::instance();
        // The highlight must survive the dialog.
        notes->saveNote("Genesis", 2, 7, note, "#ffd700");
        StoreFile::waitForWrites();
        // The file as first written, to show confirming unchanged rewrites nothing.
        const QByteArray stored = fileBytes(notes->filePath());
        QVERIFY(!stored.isEmpty());
        QVERIFY(notes->getNote("Genesis", 2, 7) == note);
        // The note as the editor shows it: each of CR LF, CR, U+2028 and
        // U+2029 one line break.
        QString shownNote = note;
        // For example "first\rsecond\r\rthird" shows as "first\nsecond\n\nthird".
        shownNote.replace("\r\n", "\n").replace('\r', '\n');
        shownNote.replace(QChar(0x2028), '\n').replace(QChar(0x2029), '\n');

        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QTextBrowser* view = viewOf(reader);
        // Opens the Add Note dialog on verse 7, types text at the end if any, and accepts.
        const auto addNote = [&](const QString& typed) {
            // ModalAnswerer runs this check on the next modal dialog to appear.
            ModalAnswerer modal;
            modal.then([&](QWidget* widget) {
                auto* dialog = qobject_cast<QInputDialog*>(widget);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QString("Add Note"));
                QCOMPARE(dialog->labelText(), QString("Enter note for Verse 7:"));
                auto* editor = dialog->findChild<QPlainTextEdit*>();
                QVERIFY(editor && editor->isVisible());
                // Read-only exactly when the note is too long to edit.
                QCOMPARE(editor->isReadOnly(), !editable);
                // A too-long note shows its first 1048576 characters.
                QCOMPARE(editor->toPlainText().size(), editable ? shownNote.size() : 1048576);
                // The explanation label exists only in the read-only case.
                auto* reason = dialog->findChild<QLabel*>("keptUnchangedLabel");
                QCOMPARE(reason != nullptr, !editable);
                if (reason)
                    QCOMPARE(reason->text(), QString("This text is too long to edit here "
                                                     "(1,100,000 characters); it is kept "
                                                     "unchanged."));
                if (!typed.isEmpty()) {
                    editor->setFocus();
                    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
                    QTest::keyClicks(editor, typed);
                }
                // Accepting is what saves, if the text changed.
                dialog->accept();
            });
            selectText(view, "dust");
            std::unique_ptr<QMenu> menu(reader.buildContextMenu(linkPoint(view, "v7")));
            QAction* add = entry(menu.get(), "Add Margin Note");
            QVERIFY(add);
            add->trigger();
            // The handler ran, and no other modal dialog appeared.
            QCOMPARE(modal.pending(), 0);
            QCOMPARE(modal.unexpected, 0);
        };

        QSignalSpy changed(notes, &NoteManager::notesChanged);
        // Confirming with nothing typed must leave the file and signals untouched, even when the
        // shown line ends differ from the stored ones.
        addNote(QString());
        QVERIFY(fileBytes(notes->filePath()) == stored);
        QCOMPARE(changed.size(), 0);
        // Typing saves the shown text plus the typed words; the stored line ends become plain line
        // breaks.
        addNote(" amen");
        if (editable) {
            StoreFile::waitForWrites();
            QVERIFY(notes->getNote("Genesis", 2, 7) == shownNote + " amen");
            // Reloading from the file proves the edit reached the disk.
            notes->loadNotes();
            StoreFile::waitForWrites();
            QVERIFY(notes->getNote("Genesis", 2, 7) == shownNote + " amen");
        } else {
            // A read-only note is not written back cut.
            QVERIFY(fileBytes(notes->filePath()) == stored);
        }
        QCOMPARE(notes->getHighlight("Genesis", 2, 7), QString("#ffd700"));
    }

    // Links ------------------------------------------------------------------

    void linkClicks_data()
    {
        // delta is the expected navigation request, sideTab the tab shown, -1 meaning the panel
        // stays closed.
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("delta");       // navigateRequested, 0 for none
        QTest::addColumn<int>("sideTab");     // current side tab with the panel open, -1 closed

        QTest::newRow("prev") << QUrl("prev") << -1 << -1;
        QTest::newRow("next") << QUrl("next") << 1 << -1;
        QTest::newRow("notes") << QUrl("notes") << 0 << 0;
        QTest::newRow("wordstudy") << QUrl("wordstudy") << 0 << 1;
        QTest::newRow("commentary") << QUrl("commentary") << 0 << 2;
        QTest::newRow("dictionary") << QUrl("dictionary") << 0 << 3;
        // Link names are matched case-sensitively.
        QTest::newRow("case matters") << QUrl("Next") << 0 << -1;
        // A web address and a verse reference open nothing and change nothing.
        QTest::newRow("web address") << QUrl("https://example.org/") << 0 << -1;
        QTest::newRow("reference in a verse") << QUrl("John 3:16") << 0 << -1;
    }

    void linkClicks()
    {
        QFETCH(QUrl, url);
        QFETCH(int, delta);
        QFETCH(int, sideTab);
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        // The page before the click, which no link may change.
        const QString page = viewOf(reader)->toHtml();
        QSignalSpy navigate(&reader, &BibleReader::navigateRequested);
        reader.onAnchorClicked(url);
        QCOMPARE(navigate.size(), delta ? 1 : 0);
        if (delta)
            QCOMPARE(navigate.at(0).at(0).toInt(), delta);
        QCOMPARE(sidePanelOf(reader)->isVisible(), sideTab >= 0);
        if (sideTab >= 0)
            QCOMPARE(tabsOf(reader)->currentIndex(), sideTab);
        // No link changes the page or the chapter by itself.
        QCOMPARE(viewOf(reader)->toHtml(), page);
        QCOMPARE(reader.chapter(), 2);
    }

    void clickingThePageLinks()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QTextBrowser* view = viewOf(reader);
        QSignalSpy navigate(&reader, &BibleReader::navigateRequested);
        // Real mouse clicks on the page links reach the same handling as onAnchorClicked.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkPoint(view, "next"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkPoint(view, "prev"));
        QCOMPARE(navigate.size(), 2);
        QCOMPARE(navigate.at(0).at(0).toInt(), 1);
        QCOMPARE(navigate.at(1).at(0).toInt(), -1);
        // A panel link opens the panel at its tab.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkPoint(view, "wordstudy"));
        QCOMPARE(tabsOf(reader)->currentIndex(), 1);
        QVERIFY(sidePanelOf(reader)->isVisible());
    }

    void verseNumberClickSelectsTheVerse_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("selected");
        // A verse number link selects the number, a space and the verse text.
        QTest::newRow("verse 3") << "v3" << "3 Three blessed.";
        // Selection stops at the paragraph break after the verse.
        QTest::newRow("last verse of a paragraph") << "v5" << "5 Five field.";
        QTest::newRow("first verse of a paragraph") << "v6" << "6 Six mist.";
        // The link inside the verse counts by its shown text; selection stops before the page
        // footer.
        QTest::newRow("last verse, before the page footer")
            << "v7" << "7 Seven dust, see John 3:16.";
    }

    void verseNumberClickSelectsTheVerse()
    {
        QFETCH(QString, link);
        QFETCH(QString, selected);
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QTextBrowser* view = viewOf(reader);
        // A real click on the verse number link.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkPoint(view, link));
        QCOMPARE(view->textCursor().selectedText(), selected);
    }

    void psalmTitleStandsAboveVerseOne()
    {
        ShownReader shown;
        shown.reader.displayChapter("Psalter", 19, 1);
        // currentText shows the title on its own line above verse 1.
        const QString text = shown.reader.currentText();
        // The verse 1 text keeps the title, so read-aloud says it.
        QVERIFY2(text.contains("Psalms 1\nA Psalm of David.\n1 The LORD is my shepherd. 2 He"),
                 qPrintable(text));
        // Read aloud with the verse it belongs to.
        QCOMPARE(shown.reader.verseTexts().value(0),
                 QString("A Psalm of David. The LORD is my shepherd."));
        // A title within the chapter is no part of the verse before it.
        QVERIFY2(text.contains(QRegularExpression("down\\. ?\\nBETH\\n3 Wherewithal\\.")),
                 qPrintable(text));
        // Selecting verse 3 takes its number and text but not the BETH title before it.
        shown.reader.onAnchorClicked(QUrl("v2"));
        QCOMPARE(viewOf(shown.reader)->textCursor().selectedText(),
                 QString("2 He maketh me to lie down."));
        shown.reader.onAnchorClicked(QUrl("v3"));
        QCOMPARE(viewOf(shown.reader)->textCursor().selectedText(), QString("3 Wherewithal."));
        // The title's line leads nowhere.
        shown.reader.onAnchorClicked(QUrl("title"));
        // A click on the title link keeps the selection as it was.
        QCOMPARE(viewOf(shown.reader)->textCursor().selectedText(), QString("3 Wherewithal."));
    }

    void lastVerseOfTheLastChapterRunsToTheFooter()
    {
        ShownReader shown;
        // Jude's only chapter: verse 2 is its last verse and selection stops at the footer.
        shown.reader.displayChapter(kEsv, 65, 1);
        shown.reader.onAnchorClicked(QUrl("v2"));
        QCOMPARE(viewOf(shown.reader)->textCursor().selectedText(), QString("2 Mercy unto you."));
        // Verse 9 does not exist, so the selection stays.
        shown.reader.onAnchorClicked(QUrl("v9"));   // no such verse: selection stays
        QCOMPARE(viewOf(shown.reader)->textCursor().selectedText(), QString("2 Mercy unto you."));
    }

    void hoverPreviews()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        // The tooltip HTML expected for John 3:16: reference heading, grey verse number, then the
        // verse text.
        const QString preview =
            "<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; padding:"
            " 10px; max-width: 400px;'><b style='color: #569cd6;'>John 3:16</b><br/><br/>"
            "<span style='color: #888;'>16</span> For God so loved the world.</div>";

        // As the view reports the link in the verse text.
        reader.onHovered(QUrl("John 3:16"));
        // A hovered verse reference shows its preview.
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), preview);
        // An empty address hides the tooltip, which may take a moment, hence QTRY.
        reader.onHovered(QUrl());
        QTRY_VERIFY(!QToolTip::isVisible());

        // The page's own links and a reference to a chapter John lacks here show no tooltip.
        for (const char* own : {"v3", "prev", "next", "notes", "listen", "John 9:1"}) {
            reader.onHovered(QUrl(own));
            QVERIFY2(!QToolTip::isVisible(), own);
        }

        // The pointer over the link on the page.
        QTextBrowser* view = viewOf(reader);
        // Moving the pointer over the link's text on the page shows the same preview.
        QTest::mouseMove(view->viewport(), textPoint(view, "John 3:16"));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), preview);
    }

    // Chapter notes -----------------------------------------------------------

    void typingBeforeAnyChapterSavesNothing()
    {
        ShownReader shown;
        // With no chapter shown, edits belong to no chapter.
        editorOf(shown.reader)->setPlainText("early words");
        QCOMPARE(NoteManager::instance()->allNotes().size(), 0);
        StoreFile::waitForWrites();
        // Nothing is saved, so no notes file is written.
        QVERIFY(!QFile::exists(NoteManager::instance()->filePath()));
    }

    void notesEditorSavesEditsButNotRenderings()
    {
        NoteManager* notes = NoteManager::instance();
        notes->saveNote("Genesis", 1, 0, "creation", "");
        // A highlight with no text on Genesis 1:2, which must survive the later edit.
        notes->saveNote("Genesis", 1, 2, "", "#ffd700");
        StoreFile::waitForWrites();
        // Removing the file makes any later write visible.
        QFile::remove(notes->filePath());

        ShownReader shown;
        BibleReader& reader = shown.reader;
        // Panel opened first, so showing a chapter loads its note into the editor.
        reader.onAnchorClicked(QUrl("notes"));
        reader.displayChapter(kEsv, 1, 1);
        QTextEdit* editor = editorOf(reader);
        QCOMPARE(editor->toPlainText(), QString("creation"));
        reader.displayChapter(kEsv, 1, 2);
        // Chapter 2 has no note, so the editor empties.
        QCOMPARE(editor->toPlainText(), QString());
        reader.refreshAnnotations();
        reader.applyTheme(2);
        // Loading notes into the editor never writes the notes file.
        QVERIFY(!QFile::exists(notes->filePath()));

        // Typing in the editor saves to the chapter on screen.
        editor->setFocus();
        QTest::keyClicks(editor, "Eden");
        StoreFile::waitForWrites();
        QCOMPARE(notes->getNote("Genesis", 2, 0), QString("Eden"));
        QVERIFY(QFile::exists(notes->filePath()));
        // The page shows a chapter-notes label only after it is rendered again.
        QVERIFY(!viewOf(reader)->toPlainText().contains("Chapter notes"));
        reader.displayChapter(kEsv, 1, 2);
        QVERIFY(viewOf(reader)->toPlainText().startsWith("📝 Chapter notes"));

        // Edits go to the chapter on screen, not to one that could not be shown.
        reader.displayChapter(kEsv, 1, 9);
        // Genesis 9 was refused, so the typed "!" goes to Genesis 2.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, "!");
        StoreFile::waitForWrites();
        QCOMPARE(notes->getNote("Genesis", 2, 0), QString("Eden!"));
        QCOMPARE(notes->getNote("Genesis", 9, 0), QString());
        // The unrelated highlight survives.
        QCOMPARE(notes->getHighlight("Genesis", 1, 2), QString("#ffd700"));
    }

    // A chapter note that is one endless word opens whole, at once: the
    // editor wraps anywhere, and prose keeps its word wrap.
    void longRunNoteStaysWhole_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("wrap");
        // One 300,000-character word must make the editor wrap anywhere.
        QTest::newRow("300,000 x") << QString(300000, 'x') << int(QTextOption::WrapAnywhere);
        // Prose keeps the default word-boundary wrap.
        QTest::newRow("prose")
            << QString("Let there be light, and there was light. ").repeated(5000)
            << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    void longRunNoteStaysWhole()
    {
        QFETCH(QString, note);
        QFETCH(int, wrap);
        NoteManager* notes = NoteManager::instance();
        // Saved before the reader exists; the panel opens before the chapter shows.
        notes->saveNote("Genesis", 1, 0, note, "");
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.onAnchorClicked(QUrl("notes"));
        reader.displayChapter(kEsv, 1, 1);
        QTextEdit* editor = editorOf(reader);
        QVERIFY(editor->isVisible());
        // The wrap mode is chosen from the note being shown.
        QCOMPARE(int(editor->wordWrapMode()), wrap);
        QCOMPARE(editor->toPlainText(), note);
        // Shown again, and after another chapter, the same.
        reader.displayChapter(kEsv, 1, 2);
        // Another chapter's empty note resets the wrap mode.
        QCOMPARE(editor->toPlainText(), QString());
        QCOMPARE(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        reader.displayChapter(kEsv, 1, 1);
        QCOMPARE(int(editor->wordWrapMode()), wrap);
        StoreFile::waitForWrites();
        QCOMPARE(notes->getNote("Genesis", 1, 0), note);

        // Pasted into the editor, such a run makes it wrap anywhere too.
        reader.displayChapter(kEsv, 1, 3);
        // Chapter 3 starts with the default mode, before the paste.
        QCOMPARE(editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        // A long run on the clipboard, pasted into the editor.
        QApplication::clipboard()->setText(QString(300000, 'y'));
        editor->setFocus();
        editor->paste();
        // The paste itself switches the mode.
        QCOMPARE(editor->wordWrapMode(), QTextOption::WrapAnywhere);
        StoreFile::waitForWrites();
        // The pasted run is saved whole.
        QCOMPARE(notes->getNote("Genesis", 3, 0), QString(300000, 'y'));
    }

    // The notes editor takes a chapter note up to its limit whole; a longer
    // one (one paragraph Qt would lay out whole) shows cut and read-only, and
    // is never written back cut.
    void chapterNoteHasItsLimit()
    {
        NoteManager* notes = NoteManager::instance();
        // 2,100,000 characters in one paragraph, over the editor's limit.
        const QString huge = Fixtures::prose(2100000, 1);
        notes->saveNote("John", 3, 0, huge, "");
        notes->saveNote("John", 2, 0, "short note", "");
        // The file holding both notes, to show showing the huge note writes nothing.
        const QByteArray stored = fileBytes(notes->filePath());

        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.onAnchorClicked(QUrl("notes"));
        reader.displayChapter(kEsv, 43, 3);
        QTextEdit* editor = editorOf(reader);
        QVERIFY(editor->isVisible());
        // Lets the panel draw before the editor is read.
        QCoreApplication::processEvents(); // the panel draws
        QString text = editor->toPlainText();
        // Cut to 1048576 characters, the last being an ellipsis.
        QCOMPARE(text.size(), 1048576);
        QVERIFY(text.endsWith(QChar(0x2026)));
        // The shown text minus the ellipsis is the start of the stored note.
        QVERIFY(huge.startsWith(QStringView(text).chopped(1)));
        QVERIFY(editor->isReadOnly());
        // The tooltip names the full length of the note.
        QCOMPARE(editor->toolTip(), QString("This text is too long to edit here (2,100,000 "
                                            "characters); it is kept unchanged."));
        // Refreshing and showing the chapter again must not write the cut text back.
        reader.refreshAnnotations();
        reader.displayChapter(kEsv, 43, 3);
        QVERIFY(fileBytes(notes->filePath()) == stored);
        StoreFile::waitForWrites();
        QVERIFY(notes->getNote("John", 3, 0) == huge);

        // A longer note saved elsewhere replaces what the editor shows.
        const QString longer = huge + " and more words";
        // The new note is 15 characters longer, so the tooltip says 2,100,015.
        notes->saveNote("John", 3, 0, longer, "");
        QCOMPARE(editor->toolTip(), QString("This text is too long to edit here (2,100,015 "
                                            "characters); it is kept unchanged."));
        QVERIFY(editor->isReadOnly());
        StoreFile::waitForWrites();
        QVERIFY(notes->getNote("John", 3, 0) == longer);

        // A shorter note is editable again.
        reader.displayChapter(kEsv, 43, 2);
        // A short note makes the editor editable again with no tooltip.
        QCOMPARE(editor->toPlainText(), QString("short note"));
        QVERIFY(!editor->isReadOnly());
        QCOMPARE(editor->toolTip(), QString());

        // One paragraph within the limit: whole, and a letter typed saves it
        // whole plus the letter.
        const QString big = Fixtures::prose(1000000, 1);
        // 1,000,000 characters in one paragraph, within the limit.
        notes->saveNote("John", 1, 0, big, "");
        reader.displayChapter(kEsv, 43, 1);
        QVERIFY(editor->toPlainText() == big);
        QVERIFY(!editor->isReadOnly());
        editor->setFocus();
        // Typing at the very end saves the whole note plus the typed character.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, "!");
        StoreFile::waitForWrites();
        QVERIFY(notes->getNote("John", 1, 0) == big + "!");
        // Reloading from the file shows both notes stored whole.
        notes->loadNotes();
        StoreFile::waitForWrites();
        QVERIFY(notes->getNote("John", 1, 0) == big + "!");
        QVERIFY(notes->getNote("John", 3, 0) == longer);
    }

    void failedNoteWriteIsShownUntilASaveWorks()
    {
        NoteManager* notes = NoteManager::instance();
        ShownReader shown;
        BibleReader& reader = shown.reader;
        reader.displayChapter(kEsv, 1, 2);
        // The label that reports failed note writes.
        QLabel* warning = reader.findChild<QLabel*>("warningLabel");
        QVERIFY(warning);
        // Hidden while saves work.
        QVERIFY(!warning->isVisible());

        // A folder where the notes file goes: nothing can be written.
        QVERIFY(QDir().mkpath(notes->filePath()));
        // A highlight saved to a path where a folder stands must fail.
        QTextBrowser* view = viewOf(reader);
        selectText(view, "dust");
        std::unique_ptr<QMenu> menu(reader.buildContextMenu(linkPoint(view, "v7")));
        entry(menu.get(), "Highlight")->trigger();
        StoreFile::waitForWrites();
        // The failure shows after the write attempt lands.
        QVERIFY(warning->isVisible());
        QVERIFY(warning->text().startsWith("Your notes could not be saved: "));
        QCOMPARE(reader.warningText(), warning->text());

        // Another reader shows it too: nothing unsaved looks kept anywhere.
        BibleReader other;
        // A second reader, never shown, reports the same warning.
        QCOMPARE(other.warningText(), warning->text());

        // Once a save works, every change (the highlight too) is in the file.
        QVERIFY(QDir(notes->filePath()).removeRecursively());
        // A chapter note typed once the path is free; that save writes pending changes too.
        editorOf(reader)->setPlainText("kept now");
        StoreFile::waitForWrites();
        // The warning clears in both readers.
        QVERIFY(!warning->isVisible());
        QCOMPARE(other.warningText(), QString());
        notes->loadNotes();
        StoreFile::waitForWrites();
        // Reloading shows the earlier highlight now reached the file.
        QCOMPARE(notes->getHighlight("Genesis", 2, 7), QString("#ffd700"));
    }

    void refreshAnnotations()
    {
        NoteManager* notes = NoteManager::instance();
        ShownReader shown;
        BibleReader& reader = shown.reader;
        // Small enough that chapter 3 scrolls.
        reader.resize(600, 300);
        reader.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&reader));
        // No chapter shown yet, so nothing happens.
        reader.refreshAnnotations();   // nothing shown yet: nothing happens
        QCOMPARE(viewOf(reader)->toPlainText(), QString());

        // Shown with a search word, so the page carries search marks.
        reader.displayChapter(kEsv, 1, 3, "scrolling");
        reader.toggleAnnotations(true);
        QTextBrowser* view = viewOf(reader);
        QScrollBar* scroll = view->verticalScrollBar();
        // Enough scrolling to tell whether the position survives.
        QVERIFY(scroll->maximum() > 100);
        scroll->setValue(scroll->maximum() / 2);
        const int position = scroll->value();

        // Sync replaced the notes while the user types a chapter note.
        editorOf(reader)->setFocus();
        // The editor must really hold focus for the next check.
        QVERIFY(editorOf(reader)->hasFocus());
        // A highlight saved behind the reader's back, as a sync would.
        notes->saveNote("Genesis", 3, 20, "", "#90ee90");
        const QString before = view->toHtml();
        // While the editor has focus, refreshing leaves the page and scroll as they were.
        reader.refreshAnnotations();
        QCOMPARE(view->toHtml(), before);
        QCOMPARE(scroll->value(), position);

        view->setFocus();
        // With the page focused, refreshing redraws with the new highlight.
        reader.refreshAnnotations();
        QVERIFY(view->toHtml() != before);
        QVERIFY(view->toHtml().contains("background-color:#90ee90"));
        // The redraw drops the search marks but keeps the scroll position.
        QVERIFY(!view->toHtml().contains("#ffd700"));   // search marks are gone
        QCOMPARE(scroll->value(), position);
    }

    // Outside content ---------------------------------------------------------

    void pageLoadsNothingFromOutside()
    {
        ShownReader shown;
        BibleReader& reader = shown.reader;
        QTextBrowser* view = viewOf(reader);
        // The size of a loaded image, or an invalid size when the value is not an image.
        const auto imageSize = [](const QVariant& v) {
            return v.canConvert<QImage>() ? v.value<QImage>().size() : QSize();
        };
        // Any image address, local file, bare path, relative name or web address, yields the
        // placeholder.
        for (const QUrl& url : {QUrl::fromLocalFile(pngPath()), QUrl(pngPath()), QUrl("red.png"),
                                QUrl("https://example.org/red.png")})
            QCOMPARE(imageSize(view->loadResource(QTextDocument::ImageResource, url)),
                     QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight));
        // A stylesheet request returns empty bytes.
        QCOMPARE(view->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(pngPath())),
                 QVariant(QByteArray()));

        // A picture in a verse text stays the placeholder naming it.
        reader.displayChapter(kRr, 1, 1);
        // The picture named in the R&R verse resolves to the placeholder.
        const QVariant shownImage =
            view->document()->resource(QTextDocument::ImageResource, QUrl(pngPath()));
        QCOMPARE(imageSize(shownImage), QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight));
        // The placeholder's text names the file that was not shown.
        QCOMPARE(PicturePlaceholder::textOf(shownImage.value<QImage>()),
                 "Picture not shown: " + QFileInfo(pngPath()).fileName());

        // Inline pictures still show.
        const QString inlineUrl = "data:image/png;base64," + redPng(3, 2).toBase64();
        // An inline data address holds its picture in the address itself.
        view->setHtml("<img src='" + inlineUrl + "'>");
        const QVariant inlineImage =
            view->document()->resource(QTextDocument::ImageResource, QUrl(inlineUrl));
        QImage decoded;
        // The resource may come back as an image or as bytes; both are decoded here.
        if (inlineImage.canConvert<QImage>())
            decoded = inlineImage.value<QImage>();
        else
            decoded.loadFromData(inlineImage.toByteArray());
        // The decoded picture keeps its 3 by 2 size.
        QCOMPARE(decoded.size(), QSize(3, 2));
    }

    // Read-aloud ----------------------------------------------------------------

    void readAloudStrip()
    {
        // Read-aloud signals go out from a shared TtsManager; only the shown reader's strip should
        // react.
        BibleReader hidden;
        ShownReader shown;
        // The strip is hidden at first and its label reads the idle text as plain text.
        QWidget* strip = shown.reader.findChild<QWidget*>("statusStrip");
        QLabel* label = strip->findChild<QLabel*>();
        QVERIFY(strip->isHidden());
        QCOMPARE(label->text(), QString("Reading chapter…"));
        QCOMPARE(label->textFormat(), Qt::PlainText);

        TtsManager* tts = TtsManager::instance();
        // Emitting the manager's signals directly drives the strip without any speech program.
        emit tts->generationStarted();
        QVERIFY(strip->isVisible());
        QCOMPARE(label->text(), QString("Generating audio… 0%"));
        emit tts->generationProgress(42);
        QCOMPARE(label->text(), QString("Generating audio… 42%"));
        emit tts->speakingStarted();
        QCOMPARE(label->text(), QString("🔊 Reading chapter…"));
        // The hidden reader's strip stays hidden with its label unchanged.
        QVERIFY(hidden.findChild<QWidget*>("statusStrip")->isHidden());
        QCOMPARE(hidden.findChild<QWidget*>("statusStrip")->findChild<QLabel*>()->text(),
                 QString("Reading chapter…"));
        // The strip hides when speaking ends.
        emit tts->speakingFinished();
        QVERIFY(strip->isHidden());
    }

    void listenErrorsShowOnlyInVisibleReaders()
    {
        // A reader never shown, which must not add a prompt of its own.
        BibleReader hidden;
        ShownReader shown;
        shown.reader.displayChapter(kEsv, 1, 2);
        PromptAnswerer prompts;
        // The warning is answered with OK.
        prompts.button(QMessageBox::Ok);
        // With PATH holding no programs, listening finds no voice.
        shown.reader.onAnchorClicked(QUrl("listen"));
        // One warning, parented to the shown reader alone.
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.first().kind, PromptRequest::Warning);
        QCOMPARE(prompts.requests.first().parent, &shown.reader);
        QCOMPARE(prompts.requests.first().title, QString("Listen"));
        QCOMPARE(prompts.requests.first().text,
                 QString("Text-to-speech voice not found. Make sure the tts/ folder is installed"
                         " alongside the app."));
    }
};

// Runs the tests under a QApplication, as the widgets need one.
QTEST_MAIN(TestBibleReader)
#include "tst_biblereader.moc"
