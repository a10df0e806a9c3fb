/*
 * Tests the dictionary support. DictionaryManager, a process-wide instance, registers the XML
 * files of a folder by display name without reading them, parses a dictionary when it is first
 * needed, and answers lookups from the dictionaries in name order. DictionaryPage builds the
 * result HTML, linking Bible references that DictionaryPanel previews in a tooltip using verses
 * from BibleManager. Both managers keep their state for the whole run, so init clears the
 * dictionaries and deletes their folder before each test. The King James Bible scanned in
 * initTestCase stays registered throughout, and the ESV test, which adds a second Bible, comes
 * after the King James hover test in declaration order.
 */
#include "fixtures.h"
#include "sheetlook.h"
#include "testenv.h"

#include "scripture/biblemanager.h"
#include "scripture/dictionarymanager.h"
#include "scripture/dictionarypage.h"
#include "scripture/dictionarypanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

// The folder that scanDictionaries("dict") reads, as the logged path in
// scanRegistersWithoutReading shows.
QString dictDir()
{
    return TestEnv::workDir() + "/dict";
}

// Wraps items in an XML declaration and a <dictionary> root. The xmlErrors rows use a <d> root
// instead, and their items are still found.
QByteArray dictionary(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary>\n" + items + "</dictionary>\n";
}

// Every link target of a document, in order.
QStringList hrefs(const QTextDocument* document)
{
    QStringList list;
    // Each anchored fragment adds its href, in block and fragment order.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                list.append(it.fragment().charFormat().anchorHref());
    return list;
}

// Finds the text and takes the cursor rectangles after its first and second characters. Their
// midpoint lies on the second character, so the pointer lands inside the link rather than on its
// edge.
QPoint textPoint(QTextBrowser* view, const QString& text)
{
    QTextCursor cursor = view->document()->find(text);
    cursor.setPosition(cursor.selectionStart() + 1);
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(cursor.position() + 1);
    const QRect right = view->cursorRect(cursor);
    return QPoint((left.x() + right.x()) / 2, left.center().y());
}

// Collects the debug lines a parse logs.
QStringList* g_log = nullptr;
// Keeps every message, whatever its type, while a capture is active.
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_log)
        g_log->append(message);
}

// Captures messages only for its own lifetime, then restores the previous handler. Only one
// capture can be active at a time, because g_log is a single global.
struct LogCapture {
    QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        g_log = &lines;
        previous = qInstallMessageHandler(collect);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        g_log = nullptr;
    }
};

// John 1 to 3, verse 3:16 holding the given text.
QMap<int, QList<QStringList>> john3(const QString& verse16)
{
    QMap<int, QList<QStringList>> bible;
    bible[43] = {{"In the beginning was the Word."}, {"Cana."},
                 {"Nicodemus.", "Two.", "Three.", "Four.", "Five.", "Six.", "Seven.", "Eight.",
                  "Nine.", "Ten.", "Eleven.", "Twelve.", "Thirteen.", "Fourteen.", "Fifteen.",
                  verse16}};
    return bible;
}

// Expected tooltip: the title in bold blue, a grey verse number 16, then the verse text.
QString previewTooltip(const QString& title, const QString& verse)
{
    return "<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; padding:"
           " 10px; max-width: 400px;'><b style='color: #569cd6;'>"
        + title + "</b><br/><br/><span style='color: #888;'>16</span> " + verse + "</div>";
}

} // namespace

class TestDictionary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Must run before the Bible is written and scanned under "bibles".
        TestEnv::prepare();
        // Only the King James Version at first; the ESV comes later.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(john3("For God so loved the world, that"))));
        BibleManager::instance()->scanTranslations("bibles");
    }

    void init()
    {
        // Runs before each test. Hiding the tooltip keeps one left from an earlier test from
        // satisfying a later isVisible check.
        DictionaryManager::instance()->clear();
        QDir(dictDir()).removeRecursively();
        QToolTip::hideText();
    }

    // Catalogue ----------------------------------------------------------------

    void displayNames_data()
    {
        // "EASTON" anywhere in the name gives Easton, and the match is case-sensitive, so
        // "eastons" keeps its own name. TCTopics gives Thompson Chain, and any other name is the
        // file name up to its first dot.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("easton") << "EASTON.xml" << "Easton";
        QTest::newRow("easton inside") << "MyEASTONBible.xml" << "Easton";
        QTest::newRow("thompson") << "TCTopics.xml" << "Thompson Chain";
        QTest::newRow("other") << "Smith.xml" << "Smith";
        QTest::newRow("small letters") << "eastons.xml" << "eastons";
        QTest::newRow("up to the first dot") << "Nave.v2.xml" << "Nave";
        QTest::newRow("blanks and quote") << "Nave's Topical Bible.xml" << "Nave's Topical Bible";
    }

    void displayNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(DictionaryManager::displayNameFor(file), name);
    }

    void scanRegistersWithoutReading()
    {
        // Only .xml files are registered: the text file and the directory named Folder.xml are
        // skipped.
        QVERIFY(TestEnv::writeFile(dictDir() + "/TCTopics.xml", dictionary("<item id='A'/>")));
        QVERIFY(TestEnv::writeFile(dictDir() + "/EASTON.xml", dictionary("<item id='A'/>")));
        QVERIFY(TestEnv::writeFile(dictDir() + "/smith.xml", dictionary("<item id='A'/>")));
        QVERIFY(TestEnv::writeFile(dictDir() + "/Notes.txt", "not a dictionary"));
        QDir().mkpath(dictDir() + "/Folder.xml");

        LogCapture log;
        DictionaryManager* manager = DictionaryManager::instance();
        manager->scanDictionaries("dict");
        // A single log line shows that the scan parsed no file.
        QCOMPARE(log.lines, QStringList{"Loading dictionaries from: \"" + dictDir() + "\""});
        // Case-sensitive name order: small letters after capitals.
        QCOMPARE(manager->dictionaryNames(), (QStringList{"Easton", "Thompson Chain", "smith"}));
        QVERIFY(!manager->getDictionary("Nope"));
        // getDictionary parses on demand, which is why loaded is true here although the scan read
        // nothing.
        Dictionary* easton = manager->getDictionary("Easton");
        QVERIFY(easton);
        QVERIFY(easton->loaded);
        QCOMPARE(easton->path, dictDir() + "/EASTON.xml");
    }

    void missingFolderGivesAnEmptyCatalogue()
    {
        DictionaryManager* manager = DictionaryManager::instance();
        manager->scanDictionaries("no-such-dict");
        QVERIFY(manager->dictionaryNames().isEmpty());
        // An empty catalogue answers every lookup with an empty string.
        QCOMPARE(manager->lookup("aaron"), QString());
    }

    // Keys, lookups and definitions -----------------------------------------------

    void lookups_data()
    {
        // Keys are ids in lower case, and a title becomes the key only when the id is missing or
        // empty. Lookup ignores case but not blanks. Descriptions are trimmed and keep only their
        // text, so <i> is dropped and <note> ignored. A later duplicate in one file replaces the
        // earlier one, and Easton is searched before Smith. An item with neither id nor title is
        // dropped.
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("definition");
        QTest::newRow("id, lower case") << "aaron" << "Brother of Moses.";
        QTest::newRow("id, upper case") << "AARON" << "Brother of Moses.";
        QTest::newRow("title is no key beside an id") << "aaron the priest" << "";
        QTest::newRow("trailing blank is kept") << "aaron " << "";
        QTest::newRow("title without id") << "Abel" << "Son of Adam.";
        QTest::newRow("empty id falls back to title") << "abraham" << "Father of many.";
        QTest::newRow("first dictionary by name wins") << "babel" << "Easton's tower.";
        QTest::newRow("only in a later dictionary") << "zion" << "Smith's hill.";
        QTest::newRow("later duplicate replaces earlier") << "cain" << "Second text.";
        QTest::newRow("nested description text") << "eden"
                                                 << "See Gen. 1:1 and John 3:16 for the garden.";
        QTest::newRow("item at any depth") << "deep" << "Found.";
        QTest::newRow("entry without key dropped") << "" << "";
    }

    void lookups()
    {
        QFETCH(QString, term);
        QFETCH(QString, definition);
        QVERIFY(TestEnv::writeFile(
            dictDir() + "/EASTON.xml",
            dictionary("<item id='Aaron'><title>Aaron the priest</title>"
                       "<description>Brother of Moses.</description></item>\n"
                       "<item><title>Abel</title><description>  Son of Adam.\n</description></item>\n"
                       "<item id=''><title>Abraham</title><description>Father of many.</description>"
                       "</item>\n"
                       "<item id='Babel'><description>Easton's tower.</description></item>\n"
                       "<item id='Cain'><description>First text.</description></item>\n"
                       "<item id='CAIN'><description>Second text.</description></item>\n"
                       "<item id='Eden'><note>ignored</note><description>See <i>Gen. 1:1</i> and"
                       " John 3:16 for the garden.</description></item>\n"
                       "<section><group><item id='Deep'><description>Found.</description></item>"
                       "</group></section>\n"
                       "<item><description>No key.</description></item>\n")));
        QVERIFY(TestEnv::writeFile(
            dictDir() + "/Smith.xml",
            dictionary("<item id='babel'><description>Smith's tower.</description></item>\n"
                       "<item id='Zion'><description>Smith's hill.</description></item>\n")));
        DictionaryManager::instance()->scanDictionaries("dict");
        QCOMPARE(DictionaryManager::instance()->lookup(term), definition);
    }

    // The key is lower-cased, while the title falls back to the id as written.
    void itemsKeepTheirTitleAsWritten()
    {
        QVERIFY(TestEnv::writeFile(dictDir() + "/Smith.xml",
                                   dictionary("<item id='Aaron'><description>x</description></item>")));
        DictionaryManager::instance()->scanDictionaries("dict");
        const Dictionary* smith = DictionaryManager::instance()->getDictionary("Smith");
        QCOMPARE(smith->items.keys(), QStringList{"aaron"});
        QCOMPARE(smith->items.value("aaron").title, QString("Aaron"));
    }

    void dictionariesAreParsedOnlyWhenNeeded()
    {
        QVERIFY(TestEnv::writeFile(dictDir() + "/A.xml",
                                   dictionary("<item id='one'><description>1</description></item>")));
        QVERIFY(TestEnv::writeFile(dictDir() + "/B.xml",
                                   dictionary("<item id='two'><description>2</description></item>")));
        DictionaryManager* manager = DictionaryManager::instance();
        manager->scanDictionaries("dict");
        // A is searched first in name order and holds the term, so the lookup stops there.
        QCOMPARE(manager->lookup("one"), QString("1"));
        // A found term stops the search: B was never read, so changing it now
        // still counts.
        QVERIFY(TestEnv::writeFile(dictDir() + "/B.xml",
                                   dictionary("<item id='two'><description>22</description></item>")));
        QCOMPARE(manager->lookup("two"), QString("22"));
        // Loaded dictionaries are kept: a later change on disk is not seen.
        QVERIFY(TestEnv::writeFile(dictDir() + "/B.xml",
                                   dictionary("<item id='two'><description>3</description></item>")));
        QCOMPARE(manager->lookup("two"), QString("22"));
    }

    void unreadableFileIsTriedAgain()
    {
        QVERIFY(TestEnv::writeFile(dictDir() + "/A.xml",
                                   dictionary("<item id='one'><description>1</description></item>")));
        DictionaryManager* manager = DictionaryManager::instance();
        manager->scanDictionaries("dict");
        // A moved file cannot be read, so the lookup finds nothing and the dictionary stays
        // unloaded.
        QVERIFY(QFile::rename(dictDir() + "/A.xml", dictDir() + "/A.moved"));
        QCOMPARE(manager->lookup("one"), QString());
        QVERIFY(!manager->getDictionary("A")->loaded);
        QVERIFY(QFile::rename(dictDir() + "/A.moved", dictDir() + "/A.xml"));
        // Once restored, the file is parsed on the next lookup.
        QCOMPARE(manager->lookup("one"), QString("1"));
    }

    void xmlErrors_data()
    {
        // Parsing stops at the first error and keeps the items read so far, so "b" and "c" are
        // lost. The error is logged once with its message, position and file. A document that
        // simply ends early is kept quietly.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("logged");
        QTest::newRow("mismatched tag")
            << QByteArray("<d><item id='a'><description>A</description></item>\n"
                          "<item id='b'><description>B</descr></item><item id='c'/></d>")
            << QStringList{"a"}
            << "Dictionary XML Error: \"Opening and ending tag mismatch.\" at line 2 column 35 in";
        QTest::newRow("element inside a title")
            << QByteArray("<d><item id='a'><description>A</description></item>"
                          "<item><title>T<i>x</i></title></item></d>")
            << QStringList{"a"} << "Dictionary XML Error: \"Expected character data.\"";
        QTest::newRow("premature end is silent")
            << QByteArray("<d><item id='a'><description>A</description></item><item id='b'>")
            << QStringList{"a"} << QString();
    }

    void xmlErrors()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, keys);
        QFETCH(QString, logged);
        QVERIFY(TestEnv::writeFile(dictDir() + "/Bad.xml", xml));
        DictionaryManager::instance()->scanDictionaries("dict");
        // The capture starts after the scan, so it holds only the lines logged by the parse.
        LogCapture log;
        const Dictionary* bad = DictionaryManager::instance()->getDictionary("Bad");
        // A dictionary with an error still counts as loaded, with its partial items.
        QVERIFY(bad->loaded);
        QCOMPARE(bad->items.keys(), keys);
        if (logged.isEmpty()) {
            QCOMPARE(log.lines, QStringList());
        } else {
            QCOMPARE(log.lines.size(), 1);
            QVERIFY2(log.lines.first().startsWith(logged), qPrintable(log.lines.first()));
            QVERIFY(log.lines.first().endsWith("\"" + dictDir() + "/Bad.xml\""));
        }
    }

    void noSecondParseWhileOneRuns()
    {
        // A thousand items make the parse long enough to process events while it runs.
        QByteArray items;
        for (int i = 0; i < 1000; ++i)
            items += "<item id='k" + QByteArray::number(i) + "'><description>d" + QByteArray::number(i)
                + "</description></item>\n";
        QVERIFY(TestEnv::writeFile(dictDir() + "/Big.xml", dictionary(items)));
        DictionaryManager* manager = DictionaryManager::instance();
        manager->scanDictionaries("dict");

        // A second lookup arrives while the first parse processes events.
        int nestedCalls = 0;
        // Both start with values the checks reject, so a callback that never runs fails the test.
        qsizetype entriesSeen = -1;
        bool loadedSeen = true;
        QString nestedAnswer = "unset";
        // The zero-delay timer fires only when the parse processes events, i.e. in the middle of
        // the outer lookup.
        QTimer::singleShot(0, [&] {
            ++nestedCalls;
            nestedAnswer = manager->lookup("k999");
            const Dictionary* big = manager->getDictionary("Big");
            entriesSeen = big->items.size();
            loadedSeen = big->loaded;
        });
        QCOMPARE(manager->lookup("k999"), QString("d999"));
        QCOMPARE(nestedCalls, 1);
        QCOMPARE(nestedAnswer, QString());  // not yet read, and not parsed again
        QVERIFY(!loadedSeen);
        // The nested call sees a dictionary that is partly filled and not yet marked loaded.
        QVERIFY(entriesSeen > 0 && entriesSeen < 1000);
        // The outer parse finishes normally with every item.
        QCOMPARE(manager->getDictionary("Big")->items.size(), 1000);
    }

    // Page texts -----------------------------------------------------------------

    void referenceLinks_data()
    {
        // A capitalised book name, optionally abbreviated with a dot, followed by chapter:verse is
        // linked. A leading book number is not part of the link. A range links only its first
        // verse. A lower-case name or a chapter alone gives no link. A line break between name and
        // numbers is kept in the link.
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QStringList>("references");
        QTest::newRow("two forms") << "See Gen. 1:1 and John 3:16." << QStringList{"Gen. 1:1", "John 3:16"};
        QTest::newRow("numbered book links the name only") << "Compare 1 John 4:8."
                                                           << QStringList{"John 4:8"};
        QTest::newRow("range links its first verse") << "Exodus 6:16-20" << QStringList{"Exodus 6:16"};
        QTest::newRow("no capital") << "see john 3:16" << QStringList{};
        QTest::newRow("chapter only") << "Psalms 23" << QStringList{};
        QTest::newRow("line break between") << "Exodus\n6:16" << QStringList{"Exodus\n6:16"};
    }

    void referenceLinks()
    {
        QFETCH(QString, definition);
        QFETCH(QStringList, references);
        QTextDocument document;
        document.setHtml(DictionaryPage::resultHtml("term", definition));
        QStringList expected;
        for (const QString& r : references)
            expected.append(DictionaryPage::referenceHref(r));
        QCOMPARE(hrefs(&document), expected);
        // referenceFromUrl gives back exactly the text that referenceHref was given.
        for (const QString& r : references)
            QCOMPARE(DictionaryPage::referenceFromUrl(QUrl(DictionaryPage::referenceHref(r))), r);
    }

    void resultHtmlEscapesOutsideText()
    {
        // Term and definition are escaped before the links and line breaks are added, so markup in
        // the text is shown as written.
        const QString html = DictionaryPage::resultHtml("<i>x</i> & y", "A <b>bold</b> claim\nline two");
        QCOMPARE(html,
                 QString("<div style='line-height: 1.5;'><b>&lt;i&gt;x&lt;/i&gt; &amp; y</b><br><br>"
                         "A &lt;b&gt;bold&lt;/b&gt; claim<br>line two</div>"));
        QCOMPARE(DictionaryPage::resultHtml("t", "See John 3:16"),
                 QString("<div style='line-height: 1.5;'><b>t</b><br><br>See <a href='"
                         + DictionaryPage::referenceHref("John 3:16")
                         + "' style='color: #569cd6; text-decoration: none;'>John 3:16</a></div>"));
        QCOMPARE(DictionaryPage::notFoundHtml(),
                 QString("<i style='color: #888888;'>No definition found.</i>"));
    }

    void otherLinksCarryNoReference()
    {
        // Neither a bare reference nor an ordinary web address counts as a reference link.
        QCOMPARE(DictionaryPage::referenceFromUrl(QUrl("John 3:16")), QString());
        QCOMPARE(DictionaryPage::referenceFromUrl(QUrl("https://example.invalid/x")), QString());
    }

    // The panel ------------------------------------------------------------------

    void panelShowsDefinitions()
    {
        QVERIFY(TestEnv::writeFile(
            dictDir() + "/Smith.xml",
            dictionary("<item id='Aaron'><description>Brother of &lt;Moses&gt;.\nSee Exodus 4:14."
                       "</description></item>")));
        DictionaryManager::instance()->scanDictionaries("dict");
        // Built after the scan, so the panel sees the Smith dictionary.
        DictionaryPanel panel;
        auto* field = panel.findChild<QLineEdit*>("termEdit");
        auto* view = panel.findChild<QTextBrowser*>("resultView");
        QCOMPARE(field->placeholderText(), QString("Lookup term..."));
        QCOMPARE(panel.findChild<QLabel*>("caption")->font().capitalization(), QFont::AllUppercase);
        // Links are not opened by the view itself, and mouse tracking lets hovering report links.
        QVERIFY(!view->openLinks());
        QVERIFY(!view->openExternalLinks());
        QVERIFY(view->viewport()->hasMouseTracking());

        field->setText("other");
        panel.lookup("AARON");
        QCOMPARE(field->text(), QString("other"));  // the field is left alone
        // The page heading is the term as passed to lookup. The XML entities are decoded, so the
        // plain text reads "<Moses>".
        QCOMPARE(view->toPlainText(), QString("AARON\n\nBrother of <Moses>.\nSee Exodus 4:14."));
        QCOMPARE(hrefs(view->document()), QStringList{DictionaryPage::referenceHref("Exodus 4:14")});

        // The trailing blank makes this term miss.
        panel.lookup("aaron ");
        QCOMPARE(view->toPlainText(), QString("No definition found."));

        // Return in the field looks its text up.
        field->setText("aaron");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(view->toPlainText().startsWith("aaron\n\nBrother of"));
    }

    void hoverWithoutEsvShowsTheInstalledBible()
    {
        QVERIFY(TestEnv::writeFile(
            dictDir() + "/Smith.xml",
            dictionary("<item id='love'><description>See John 3:16.</description></item>")));
        DictionaryManager::instance()->scanDictionaries("dict");
        // The tooltip needs a shown, exposed window with room to lay out the link.
        DictionaryPanel panel;
        panel.resize(500, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.lookup("love");
        auto* view = panel.findChild<QTextBrowser*>("resultView");
        QTest::mouseMove(view->viewport(), textPoint(view, "John 3:16"));
        QTRY_VERIFY(QToolTip::isVisible());
        // Only the King James Bible is installed, so the preview uses its text and full name.
        QCOMPARE(QToolTip::text(), previewTooltip("John 3:16 (King James Version)",
                                                  "For God so loved the world, that"));
        // Off the link again, so the next hover is a new one.
        QTest::mouseMove(view->viewport(), QPoint(1, 1));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void hoverShowsTheEsvVerse()
    {
        // Once the ESV is installed its text wins.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(john3("For God so loved the world."))));
        BibleManager::instance()->scanTranslations("bibles");
        QVERIFY(TestEnv::writeFile(
            dictDir() + "/Smith.xml",
            dictionary("<item id='love'><description>See John 3:16 and Gen. 1:1.</description></item>")));
        DictionaryManager::instance()->scanDictionaries("dict");
        DictionaryPanel panel;
        panel.resize(500, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.lookup("love");
        auto* view = panel.findChild<QTextBrowser*>("resultView");

        const QString tooltip = previewTooltip("John 3:16 (ESV)", "For God so loved the world.");
        // The pointer over the link, as the view reports it.
        QTest::mouseMove(view->viewport(), textPoint(view, "John 3:16"));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tooltip);

        // Leaving the link hides it.
        emit view->highlighted(QUrl());
        QTRY_VERIFY(!QToolTip::isVisible());

        // A reference the preview cannot show ("Gen." is no book name) shows nothing.
        emit view->highlighted(QUrl(DictionaryPage::referenceHref("Gen. 1:1")));
        QVERIFY(!QToolTip::isVisible());
        // The fixture has only three chapters of John, so 9:1 has no verse to preview.
        emit view->highlighted(QUrl(DictionaryPage::referenceHref("John 9:1")));
        QVERIFY(!QToolTip::isVisible());

        // A click follows nothing: the page stays.
        const QString before = view->toHtml();
        // Because the view opens no links, a click on the reference leaves the page unchanged.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, textPoint(view, "John 3:16"));
        QCOMPARE(view->toHtml(), before);
    }

    void themes()
    {
        DictionaryPanel panel;
        auto* field = panel.findChild<QLineEdit*>("termEdit");
        auto* view = panel.findChild<QTextBrowser*>("resultView");
        auto* caption = panel.findChild<QLabel*>("caption");
        // The styles of the default theme are saved for comparison after switching back.
        const QString darkField = field->styleSheet();
        const QString darkView = view->styleSheet();
        const QString captionStyle = caption->styleSheet();
        QVERIFY(hasLookAndFocus(darkField,
                                "QLineEdit { background-color: #333333; color: #ffffff; border: 1px"
                                " solid #444444; padding: 5px; border-radius: 3px; }"));
        QVERIFY(hasLookAndFocus(darkView,
                                "QTextBrowser { background-color: #252526; color: #cccccc; border:"
                                " none; font-size: 13px; padding: 10px; }"));
        QCOMPARE(captionStyle, QString("font-weight: bold; color: #888888; font-size: 12px;"
                                       " margin-bottom: 5px;"));

        // Theme 2 restyles the field and the view but not the caption.
        panel.applyTheme(2);
        QVERIFY(hasLookAndFocus(field->styleSheet(),
                                "QLineEdit { background-color: #ffffff; color: #333333;"
                                " border: 1px solid #cccccc; padding: 5px;"
                                " border-radius: 3px; }"));
        QVERIFY(hasLookAndFocus(view->styleSheet(),
                                "QTextBrowser { background-color: #ffffff; color:"
                                " #333333; border: none; font-size: 13px;"
                                " padding: 10px; }"));
        QCOMPARE(caption->styleSheet(), captionStyle);
        // Theme 0 brings back exactly the default styles.
        panel.applyTheme(0);
        QCOMPARE(field->styleSheet(), darkField);
        QCOMPARE(view->styleSheet(), darkView);
    }
};

// Generates main(), which runs the private slots of TestDictionary in declaration order, the order
// the ESV test depends on.
QTEST_MAIN(TestDictionary)
#include "tst_dictionary.moc"
