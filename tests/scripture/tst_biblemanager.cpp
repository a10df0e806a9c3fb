/*
 * Checks how BibleManager finds translation files, turns file names into display names, parses a
 * file on its first lookup and keeps each parsed record in place across rescans, preloads and
 * lookups made while a parse still runs. Each test starts from TestEnv::prepare and an emptied
 * singleton, writes XML under the work folder, calls scanTranslations with a bare folder name and
 * only then looks a translation up, because the lookup is what triggers the parse. The
 * reading-in-pieces tests call parseFile twice on one file, once with a callback and once without,
 * and compare the two results field by field through describe.
 */
#include "fixtures.h"
#include "testenv.h"

#include "scripture/biblemanager.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

// One book numbered 1 holding one chapter of one verse; enough for a scan to find the file and for
// a lookup to load it.
const QByteArray kTiny = Fixtures::bibleXml({{1, {{"In the beginning"}}}});

// Full path of a folder under the test's work folder; tests write files here but hand
// scanTranslations only the bare name.
QString folder(const QString& name)
{
    return TestEnv::workDir() + "/" + name;
}

// Writes the markup as Test.xml, clears the manager so no record from an earlier call or data row
// survives, rescans and looks "Test" up. The lookup parses the file, so the record returned may be
// loaded or failed, and callers check which.
BibleTranslation* parsed(const QByteArray& xml)
{
    TestEnv::writeFile(folder("bibles") + "/Test.xml", xml);
    BibleManager::instance()->clear();
    BibleManager::instance()->scanTranslations("bibles");
    return BibleManager::instance()->getTranslation("Test");
}


// A book of ~200 KB, so that files of a few books are read in pieces.
QByteArray bigBook(int number, const QByteArray& extraVerse = QByteArray())
{
    // A verse line reads, for example, "Book 2 verse 7 of the chapter &amp; more words", which a
    // parser decodes to "... & more words"; there are two chapters of 1500 such lines. extraVerse
    // lands only at the end of chapter 2, just before its closing tag, so a data row can plant odd
    // markup well inside the file.
    QByteArray xml = "<book number=\"" + QByteArray::number(number) + "\">\n";
    for (int c = 1; c <= 2; ++c) {
        xml += "<chapter number=\"" + QByteArray::number(c) + "\">\n";
        for (int v = 1; v <= 1500; ++v)
            xml += "<verse number=\"" + QByteArray::number(v) + "\">Book " + QByteArray::number(number)
                + " verse " + QByteArray::number(v) + " of the chapter &amp; more words</verse>\n";
        if (c == 2)
            xml += extraVerse;
        xml += "</chapter>\n";
    }
    return xml + "</book>";
}

// Every field of what a parse read, as one text.
QString describe(const BibleManager::Parse& parse)
{
    // The first line carries the opened flag and the XML error text, then one line per book,
    // chapter and verse with number, text and title length, so two parses compare equal only when
    // each of these fields does. Callers whose Parse has no real flag or error compare from the
    // second line on.
    QString text = QStringLiteral("opened=%1 error=%2\n").arg(parse.opened).arg(parse.xmlError);
    for (const Book& book : parse.books) {
        text += QStringLiteral("book %1 %2\n").arg(book.number).arg(book.name);
        for (const Chapter& chapter : book.chapters) {
            text += QStringLiteral(" chapter %1\n").arg(chapter.number);
            for (const Verse& verse : chapter.verses)
                text += QStringLiteral("  %1 %2 (%3)\n")
                            .arg(verse.number)
                            .arg(verse.text)
                            .arg(verse.titleLength);
        }
    }
    return text;
}

} // namespace

class TestBibleManager : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test: a fresh environment and an emptied singleton, so no record or name
    // from the previous test leaks in.
    void init()
    {
        TestEnv::prepare();
        BibleManager::instance()->clear();
    }

    void displayNamesFromFileNames()
    {
        // Six XML files must give six display names, listed in sorted order and one of them empty.
        // Known abbreviations such as KJ and NIV are expanded; unknown ones such as XYZ are kept
        // as written.
        for (const char* name : {"EnglishKJBible.xml", "EnglishXYZBible.xml", "MyBible.xml",
                                 "EnglishBible.xml", "English.ESV.Bible.xml", "NIV.xml"})
            QVERIFY(TestEnv::writeFile(folder("bibles") + "/" + name, kTiny));
        // Neither a file without the .xml ending nor a folder whose name ends in .xml may be
        // counted as a translation.
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/readme.txt", "not a bible"));
        QVERIFY(QDir().mkpath(folder("bibles") + "/folder.xml"));

        BibleManager* bm = BibleManager::instance();
        bm->scanTranslations("bibles");
        QCOMPARE(bm->getTranslationNames(),
                 QStringList({"", "English", "King James Version", "MyBible",
                              "New International Version", "XYZ"}));
        const BibleTranslation* kjv = bm->getTranslation("King James Version");
        QVERIFY(kjv);
        QCOMPARE(kjv->filePath, folder("bibles") + "/EnglishKJBible.xml");
        QCOMPARE(kjv->name, QString("King James Version"));
        // A lookup accepts the display name or the abbreviation taken from the file name, and
        // matching is case-sensitive, so "kj" finds nothing.
        QCOMPARE(bm->getTranslation("KJ"), kjv);
        QCOMPARE(bm->getTranslation("kj"), nullptr);
        QCOMPARE(bm->getTranslation("Nothing"), nullptr);
        QCOMPARE(BibleManager::getFullTranslationName("NASU"),
                 QString("New American Standard Bible (1995 Update)"));
        // An abbreviation the table does not know, including a known one in the wrong case, comes
        // back unchanged.
        QCOMPARE(BibleManager::getFullTranslationName("esv"), QString("esv"));
    }

    void sameDisplayNameTwice()
    {
        // Both file names map to English Standard Version, so the scan must end with one display
        // name, not two.
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/EnglishESVBible.xml", kTiny));
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/ESV.xml", kTiny));
        BibleManager::instance()->scanTranslations("bibles");
        QCOMPARE(BibleManager::instance()->getTranslationNames(),
                 QStringList({"English Standard Version"}));
        // The file listed later wins.
        const QStringList listed = QDir(folder("bibles")).entryList({"*.xml"}, QDir::Files, QDir::NoSort);
        // NoSort gives the file system's own listing order, so the expected winner is computed
        // from the listing rather than fixed.
        QCOMPARE(BibleManager::instance()->getTranslation("ESV")->filePath,
                 folder("bibles") + "/" + listed.last());
        // The default name is this translation whenever it is among the scanned names.
        QCOMPARE(BibleManager::instance()->defaultTranslationName(), QString("English Standard Version"));
    }

    void folderSearchOrder()
    {
        // Working folder first, then beside the executable.
        const QString unique = QStringLiteral("qly-bibles-%1").arg(QCoreApplication::applicationPid());
        // Two folders with the same bare name, one beside the test program and one under the work
        // folder; the process id keeps the name apart from other runs. Each holds a differently
        // named file, so the display name shows which folder was read.
        const QString besideProgram = QCoreApplication::applicationDirPath() + "/" + unique;
        QVERIFY(TestEnv::writeFile(besideProgram + "/Program.xml", kTiny));
        QVERIFY(TestEnv::writeFile(folder(unique) + "/Working.xml", kTiny));

        BibleManager* bm = BibleManager::instance();
        bm->scanTranslations(unique);
        // Only Working appears: when the first folder exists, the files of the second are not
        // merged in.
        QCOMPARE(bm->getTranslationNames(), QStringList({"Working"}));

        // With the first folder gone, clearing and rescanning must fall back to the folder beside
        // the program.
        QDir(folder(unique)).removeRecursively();
        bm->clear();
        bm->scanTranslations(unique);
        QCOMPARE(bm->getTranslationNames(), QStringList({"Program"}));
        QDir(besideProgram).removeRecursively();

        bm->clear();
        bm->scanTranslations(unique);
        // No folder at all leaves the name list empty.
        QVERIFY(bm->getTranslationNames().isEmpty());
        // The default name does not depend on any file being present.
        QCOMPARE(bm->defaultTranslationName(), QString("English Standard Version"));
    }

    void parsesWhatTheFileHolds()
    {
        // A chapter outside any book and a verse before any chapter must be dropped, the title
        // element skipped, and books with no number or a number past the known ones named Unknown.
        const BibleTranslation* t = parsed(
            "<root>"
            "<chapter number=\"9\"><verse number=\"1\">orphan chapter</verse></chapter>"
            "<book number=\"43\"><title>ignored</title>"
            "<verse number=\"1\">before any chapter</verse>"
            "<chapter number=\"3\"><verse number=\"16\">For God &amp; so  loved\n the world</verse>"
            "<verse>no number</verse><verse number=\"x\">bad number</verse></chapter></book>"
            "<book number=\"70\"><chapter number=\"1\"><verse number=\"1\">apocrypha</verse></chapter></book>"
            "<book><chapter number=\"2\"/></book>"
            "</root>");
        QVERIFY(t);
        QVERIFY(t->loaded);
        // Three books: 43, 70 and the numberless one, which counts although its only chapter is
        // empty.
        QCOMPARE(t->books.size(), 3);
        QCOMPARE(t->books[0].number, 43);
        QCOMPARE(t->books[0].name, QString("John"));
        QCOMPARE(t->books[0].chapters.size(), 1);
        const Chapter& ch = t->books[0].chapters[0];
        QCOMPARE(ch.number, 3);
        // Chapter 3 keeps verse 16 and the two verses whose number is missing or not a number,
        // both read as 0; the verse placed before the chapter is not among them.
        QCOMPARE(ch.verses.size(), 3);
        QCOMPARE(ch.verses[0].number, 16);
        // The entity is decoded while the double space and the line break inside the verse stay as
        // written.
        QCOMPARE(ch.verses[0].text, QString("For God & so  loved\n the world"));
        QCOMPARE(ch.verses[1].number, 0);
        QCOMPARE(ch.verses[2].number, 0);
        QCOMPARE(t->books[1].name, QString("Unknown"));
        QCOMPARE(t->books[1].number, 70);
        QCOMPARE(t->books[2].number, 0);
        QCOMPARE(t->books[2].name, QString("Unknown"));
    }

    // A psalm title stands at the start of verse 1 and again in its "title"
    // attribute; only a title the text really starts with counts.
    void psalmTitles_data()
    {
        // titleLength counts the title's characters after decoding, and the preview is the HTML
        // the manager quotes for Psalms 1:1.
        QTest::addColumn<QByteArray>("verse");
        QTest::addColumn<int>("titleLength");
        QTest::addColumn<QString>("preview");
        // The grey verse number the preview puts before the verse text.
        const QString number = "<span style='color: #888;'>1</span> ";
        // "A Psalm of David." is 17 characters, and the preview drops it together with the space
        // after it.
        QTest::newRow("title")
            << QByteArray("<verse number=\"1\" title=\"A Psalm of David.\">A Psalm of David. "
                          "The LORD is my shepherd.</verse>")
            << 17 << number + "The LORD is my shepherd.";
        // "To the chief Musician &amp; all." counts 28, because &amp; is one character once read.
        QTest::newRow("title with markup characters")
            << QByteArray("<verse number=\"1\" title=\"To the chief Musician &amp; all.\">"
                          "To the chief Musician &amp; all. Hear me.</verse>")
            << 28 << number + "Hear me.";
        // A title the text does not begin with gives length 0 and leaves the preview whole.
        QTest::newRow("text does not start with it")
            << QByteArray("<verse number=\"1\" title=\"A Song.\">The LORD is my shepherd."
                          "</verse>")
            << 0 << number + "The LORD is my shepherd.";
        QTest::newRow("empty attribute")
            << QByteArray("<verse number=\"1\" title=\"\">The LORD.</verse>") << 0
            << number + "The LORD.";
        QTest::newRow("no attribute")
            << QByteArray("<verse number=\"1\">A Psalm of David. The LORD.</verse>") << 0
            << number + "A Psalm of David. The LORD.";
    }

    void psalmTitles()
    {
        QFETCH(QByteArray, verse);
        QFETCH(int, titleLength);
        QFETCH(QString, preview);
        // Book 19, so the lookup of "Psalms 1:1" below finds this verse.
        const BibleTranslation* t = parsed("<bible><book number=\"19\"><chapter number=\"1\">"
                                           + verse + "</chapter></book></bible>");
        QVERIFY(t && t->loaded && !t->failed);
        const Verse& first = t->books[0].chapters[0].verses[0];
        // Then the preview's tail after "</span> " (eight characters) must end the stored text,
        // which still holds the title.
        QCOMPARE(first.titleLength, titleLength);
        // Search and read-aloud see the whole text; the preview quotes
        // the verse without its title.
        QVERIFY(first.text.endsWith(preview.mid(preview.indexOf("</span> ") + 8)));
        QCOMPARE(BibleManager::instance()->getVersePreview("Test", "Psalms 1:1"), preview);
    }

    void elementInsideVerseKeepsItsText()
    {
        // An element inside a verse must end neither the verse nor the file: its text joins the
        // verse, and the verses and the book after it are still read.
        const BibleTranslation* t = parsed(
            "<bible><book number=\"1\"><chapter number=\"1\">"
            "<verse number=\"1\">first</verse>"
            "<verse number=\"2\">bad <i>markup</i> here</verse>"
            "<verse number=\"3\">still read</verse></chapter></book>"
            "<book number=\"2\"><chapter number=\"1\"><verse number=\"1\">next book</verse>"
            "</chapter></book></bible>");
        QVERIFY(t->loaded);
        QVERIFY(!t->failed);
        QCOMPARE(t->books.size(), 2);
        QCOMPARE(t->books[0].chapters[0].verses.size(), 3);
        QCOMPARE(t->books[0].chapters[0].verses[1].text, QString("bad markup here"));
        QCOMPARE(t->books[0].chapters[0].verses[2].text, QString("still read"));
    }

    void brokenFileIsFailedNotLoaded_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("versesRead");
        // versesRead is how many verses of the first chapter survive the error: here the complete
        // first verse stays and the half-written second is dropped.
        QTest::newRow("cut off")
            << QByteArray("<bible><book number=\"1\"><chapter number=\"1\">"
                          "<verse number=\"1\">first</verse><verse number=\"2\">sec")
            << 1;
        // Plain text yields no book at all.
        QTest::newRow("not XML") << QByteArray("just some text") << 0;
        QTest::newRow("mismatched tags")
            << QByteArray("<bible><book number=\"1\"><chapter number=\"1\">"
                          "<verse number=\"1\">one</verse></book></chapter></bible>")
            << 1;
    }

    void brokenFileIsFailedNotLoaded()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, versesRead);
        // ignoreMessage also requires the debug line to appear, naming the file that failed.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^XML Error: .* in file \".*Test.xml\"$"));
        BibleTranslation* t = parsed(xml);
        QVERIFY(!t->loaded);
        QVERIFY(t->failed);
        // What was read before the error stays readable.
        const int verses = t->books.isEmpty() || t->books[0].chapters.isEmpty()
            ? 0 : static_cast<int>(t->books[0].chapters[0].verses.size());
        QCOMPARE(verses, versesRead);
        // Not parsed again on every lookup.
        QCOMPARE(BibleManager::instance()->getTranslation("Test"), t);
        // In these rows a book is kept just when some verse was read before the error, so no empty
        // book is left behind.
        QCOMPARE(t->books.size(), versesRead ? 1 : 0);
    }

    void defaultPassesOverFailedTranslations()
    {
        BibleManager* bm = BibleManager::instance();
        // Two translations whose files cannot be parsed and one that can; the scan itself parses
        // none of them.
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/EnglishESVBible.xml", "<bible><book"));
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/EnglishASVBible.xml", "broken"));
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/EnglishKJBible.xml", kTiny));
        bm->scanTranslations("bibles");
        // Nothing tried yet: the usual rule.
        QCOMPARE(bm->defaultTranslationName(), QString("English Standard Version"));
        // One expected debug line for each of the two failed parses.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^XML Error: "));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^XML Error: "));
        QVERIFY(bm->getTranslation("ESV")->failed);
        QVERIFY(bm->getTranslation("ASV")->failed);
        // Once both preferred translations are known to have failed, the default moves on to the
        // one that loads.
        QCOMPARE(bm->defaultTranslationName(), QString("King James Version"));
    }

    void rescanKeepsRecordsInUse()
    {
        BibleManager* bm = BibleManager::instance();
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Kept.xml", kTiny));
        bm->scanTranslations("bibles");
        BibleTranslation* kept = bm->getTranslation("Kept");
        QVERIFY(kept->loaded);
        // A second scan of an unchanged folder must hand back the same record pointer, still
        // loaded with its book.
        bm->scanTranslations("bibles");
        QCOMPARE(bm->getTranslation("Kept"), kept);
        QVERIFY(kept->loaded);
        QCOMPARE(kept->books.size(), 1);

        // A rescan while a translation is being parsed leaves its record alone.
        QStringList verses;
        // Two books of one chapter holding 1000 verses each, long enough that the parse gives the
        // event loop a turn.
        for (int i = 1; i <= 1000; ++i)
            verses << QStringLiteral("verse %1").arg(i);
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Long.xml",
                                   Fixtures::bibleXml({{1, {verses}}, {2, {verses}}})));
        bm->scanTranslations("bibles");
        int rescans = 0;
        // A zero timer runs when the event loop gets a turn, which here happens inside
        // getTranslation while it parses; the counter proves the rescan ran during the parse.
        QTimer::singleShot(0, [&] {
            ++rescans;
            bm->scanTranslations("bibles");
        });
        BibleTranslation* t = bm->getTranslation("Long");
        QCOMPARE(rescans, 1);
        // The record handed out before the rescan is the one that finishes loading, with the whole
        // second book.
        QCOMPARE(bm->getTranslation("Long"), t);
        QVERIFY(t->loaded);
        QCOMPARE(t->books.size(), 2);
        QCOMPARE(t->books[1].chapters[0].verses.size(), 1000);
    }

    // A large file read without pauses is read book by book on several
    // threads; whatever the file holds, the result is the plain reading's.
    void readingInPiecesMatchesThePlainReading_data()
    {
        // inPieces says whether the threaded read is expected to split the file: true where the
        // books can be cut apart as they stand, false where a comment, stray chapter, tag,
        // attribute, broken markup, declared encoding, document type, prefix, second root or
        // nesting stands between or around the books.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("inPieces");
        // The declaration names UTF-8; the Latin-1 row declares another encoding instead and must
        // not split.
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        const QByteArray b1 = bigBook(1), b2 = bigBook(2), b3 = bigBook(3);
        QTest::newRow("plain books") << head + "<bible>\n" + b1 + "\n" + b2 + "\n" + b3 + "\n</bible>\n"
                                     << true;
        QTest::newRow("Windows line ends")
            << QByteArray(head + "<bible>\n" + b1 + "\n" + b2 + "\n" + b3 + "\n</bible>\n")
                   .replace("\n", "\r\n")
            << true;
        QTest::newRow("testaments and text")
            << "<bible><testament name=\"Old\">" + b1 + b2 + "</testament>between<testament>" + b3
                   + "</testament></bible>"
            << true;
        // A book start tag inside a comment within a book still allows splitting; the same comment
        // between books does not.
        QTest::newRow("book in a comment inside a book")
            << head + "<bible>" + b1 + bigBook(2, "<!-- <book number=\"9\"></book> -->") + b3 + "</bible>"
            << true;
        QTest::newRow("book in a comment between books")
            << head + "<bible>" + b1 + "<!-- <book number=\"9\"></book> -->" + b2 + b3 + "</bible>" << false;
        // CDATA holding a book start tag inside a verse is text and still allows splitting.
        QTest::newRow("book in CDATA")
            << "<bible>" + bigBook(1, "<verse number=\"9\"><![CDATA[<book number=\"9\">]]></verse>") + b2
                   + b3 + "</bible>"
            << true;
        QTest::newRow("chapter between books")
            << "<bible>" + b1 + "<chapter number=\"7\"><verse number=\"1\">stray</verse></chapter>" + b2
                   + b3 + "</bible>"
            << false;
        QTest::newRow("book inside a tag") << "<bible>" + b1 + "<t " + b2 + ">" + b3 + "</t></bible>" << false;
        QTest::newRow("book inside an attribute")
            << "<bible>" + b1 + "<t a=\">" + b2 + "\"/>" + b3 + "</bible>" << false;
        QTest::newRow("broken verse in the middle")
            << "<bible>" + b1 + bigBook(2, "<verse number=\"9\">cut <off</verse>") + b3 + "</bible>" << false;
        // An unclosed root and a second root both make the document malformed, so neither is
        // split.
        QTest::newRow("missing end of the root") << "<bible>" + b1 + b2 + b3 << false;
        QTest::newRow("second root") << "<bible>" + b1 + b2 + "</bible><bible>" + b3 + "</bible>" << false;
        QTest::newRow("Latin-1 declared")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><bible>" + b1
                   + bigBook(2, "<verse number=\"9\">caf\xe9</verse>") + b3 + "</bible>"
            << false;
        QTest::newRow("document type with an entity")
            << "<!DOCTYPE bible [<!ENTITY lord \"LORD\">]><bible>" + b1
                   + bigBook(2, "<verse number=\"9\">the &lord;</verse>") + b3 + "</bible>"
            << false;
        QTest::newRow("prefixed books")
            << "<bible xmlns:x=\"urn:x\">" + b1 + "<x:book number=\"5\"><chapter number=\"1\">"
                   "<verse number=\"1\">five</verse></chapter></x:book>" + b2 + b3 + "</bible>"
            << false;
        QTest::newRow("nested book") << "<bible>" + b1 + "<book number=\"4\">" + b2 + "</book>" + b3 + "</bible>"
                                     << false;

        // Books are read by a fast reader when they have the plain shape and
        // by the XML reader otherwise; either way as the plain reading does.
        const auto withVerses = [&](const QByteArray& verses) {
            // Plants the shape at the end of the middle book's second chapter, so it sits inside a
            // piece rather than at a cut between pieces.
            return "<bible>" + b1 + bigBook(2, verses) + b3 + "</bible>";
        };
        // sound marks shapes expected to still be read in pieces; the others must fall back to one
        // piece, and either way the result must equal the plain reading, errors included.
        const struct {
            const char* name;
            QByteArray verses;
            bool sound;
        } shapes[] = {
            {"entities and references",
             "<verse number=\"9\">a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#65;&#x42;&#0067;"
             " &#x1F600; &#60;i&#62; ]] &gt; ]]&gt;</verse>",
             true},
            {"titles", "<verse number=\"9\" title=\"A Psalm\">A Psalm of David. Sing</verse>"
                       "<verse number='10' title='Other'>Not the title</verse>"
                       "<verse number=\"11\" title=\"\">Empty title</verse>"
                       "<verse title=\"x > y\" number=\"12\">x &gt; y</verse>",
             true},
            {"blanks in tags and text",
             "<verse  number = \"9\"\n title\t=\t'a' >x</verse\n>\n\t<verse number=\"10\">y</verse >"
             "<verse number=\"11\"> two\n\tlines </verse>",
             true},
            {"an empty verse", "<verse number=\"9\"></verse><verse number=\"10\"> </verse>", true},
            {"a verse closed in its tag", "<verse number=\"9\"/>", true},
            {"number forms",
             "<verse number=\"007\">a</verse><verse number=\" 8\">b</verse><verse number=\"+9\">c</verse>"
             "<verse number=\"12345678901\">d</verse><verse>e</verse><verse number=\"x1\">f</verse>"
             "<verse number=\"\">g</verse>",
             true},
            {"markup in a verse", "<verse number=\"9\">a <i>b</i> c</verse>", true},
            {"comment and instruction in a chapter",
             "<!-- c --><verse number=\"9\">x<!-- d --></verse><?pi x?>", true},
            {"text between verses", "stray<verse number=\"9\">x</verse>&amp;", true},
            {"other elements", "<note>n</note><verse number=\"9\" extra=\"1\">x</verse>", true},
            {"blanks and references in attribute values",
             "<verse number=\"9\" title=\"a\tb\nc\">a b c</verse>"
             "<verse number=\"10\" title=\"it&apos;s\">it's here</verse>"
             "<verse title=\"x &gt; y\" number=\"11\">x &gt; y</verse>",
             true},
            {"namespaces", "<verse xml:lang=\"en\" number=\"9\">a</verse>"
                           "<verse xmlns=\"urn:v\" number=\"10\">b</verse>"
                           "<verse xmlns:q=\"urn:q\" q:n=\"1\" number=\"11\">c</verse>",
             true},
            {"characters beyond ASCII",
             "<verse number=\"9\" title=\"\xc3\xa9t\xc3\xa9\">\xc3\xa9t\xc3\xa9 \xe2\x80\x93 "
             "\xc2\x85 \xe2\x80\xa8 \xef\xb7\x90 \xf0\x9f\x98\x80</verse>",
             true},
            {"a reference to nothing", "<verse number=\"9\">&nbsp;</verse>", false},
            {"a reference to no character", "<verse number=\"9\">&#0;</verse>", false},
            {"a reference to a surrogate", "<verse number=\"9\">&#xD800;</verse>", false},
            {"a reference to U+FFFE", "<verse number=\"9\">&#xFFFE;</verse>", false},
            {"an unclosed reference", "<verse number=\"9\">a &amp b</verse>", false},
            {"a bare ampersand", "<verse number=\"9\">a & b</verse>", false},
            {"an end of CDATA in text", "<verse number=\"9\">a ]]> b</verse>", false},
            {"a control character", "<verse number=\"9\">a \x01 b</verse>", false},
            {"U+FFFF", "<verse number=\"9\">a \xef\xbf\xbf b</verse>", false},
            {"invalid UTF-8", "<verse number=\"9\">a \xff b</verse>", false},
            {"an attribute twice", "<verse number=\"9\" number=\"10\">a</verse>", false},
            {"attributes without a blank", "<verse number=\"9\"title=\"a\">a</verse>", false},
            {"a less-than sign in an attribute", "<verse number=\"9\" title=\"a<b\">a</verse>", false},
            {"a mismatched end tag", "<verse number=\"9\">a</chapter>", false},
            {"an undeclared prefix", "<verse q:n=\"1\" number=\"9\">a</verse>", false},
        };
        // One data row per shape, named after it.
        for (const auto& shape : shapes)
            QTest::newRow(shape.name) << withVerses(shape.verses) << shape.sound;
    }

    void readingInPiecesMatchesThePlainReading()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, inPieces);
        const QString path = folder("bibles") + "/Split.xml";
        QVERIFY(TestEnv::writeFile(path, xml));
        // Given a callback, parseFile reads the file in one piece, as the next check confirms;
        // without one it may split the file book by book.
        const BibleManager::Parse plain = BibleManager::parseFile(path, [] {});
        const BibleManager::Parse split = BibleManager::parseFile(path);
        QCOMPARE(plain.pieces, 1);
        // Whether the file was split must match the row's expectation.
        QCOMPARE(split.pieces > 1, inPieces);
        // describe includes the error text, so a split that fails differently from the plain
        // reading also fails here.
        QCOMPARE(describe(split), describe(plain));
        // A non-empty result keeps a row from passing merely because both readings produced
        // nothing.
        QVERIFY(!plain.books.isEmpty());
    }

    void preloadReadsOnAWorkerThread()
    {
        BibleManager* bm = BibleManager::instance();
        // Two large books, so the preload is still running when the calls below are made.
        const QByteArray xml = "<bible>" + bigBook(1) + bigBook(2) + "</bible>";
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Early.xml", xml));
        // One complete book and then an unclosed tag: the parse fails after reading that book.
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Broken.xml", "<bible>" + bigBook(1) + "<book"));
        bm->scanTranslations("bibles");

        bm->preloadTranslation("Early");
        bm->preloadTranslation("Broken");
        bm->preloadTranslation("Early"); // a second request starts nothing
        // A name the scan never found starts nothing and must not crash.
        bm->preloadTranslation("Unknown");
        // A rescan meanwhile leaves the record being read alone.
        bm->scanTranslations("bibles");
        // The test expects this lookup to return the record the preload filled, already loaded and
        // not failed.
        BibleTranslation* early = bm->getTranslation("Early");
        QVERIFY(early->loaded);
        QVERIFY(!early->failed);
        // A plain reading of the same file is compared with a Parse built from the record's books,
        // from describe's second line on, because the hand-built Parse carries no real opened flag
        // or error.
        QCOMPARE(describe(BibleManager::parseFile(early->filePath, [] {})).section('\n', 1),
                 describe(BibleManager::Parse{true, {}, early->books, {}, 1}).section('\n', 1));
        QCOMPARE(bm->getTranslation("Early"), early);

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^XML Error: .*Broken.xml"));
        BibleTranslation* broken = bm->getTranslation("Broken");
        QVERIFY(broken->failed);
        QVERIFY(!broken->loaded);
        // The one book read before the error stays on the failed record.
        QCOMPARE(broken->books.size(), 1);
        // Broken stays broken: neither a lookup nor a preload reads it again.
        bm->preloadTranslation("Broken");
        // Neither the preload nor the lookup may replace the failed record.
        QCOMPARE(bm->getTranslation("Broken"), broken);

        // Clearing while a parse runs waits for it.
        bm->clear();
        // Scan and preload again, then clear at once: clear must wait for the running parse, and
        // no name is left afterwards.
        bm->scanTranslations("bibles");
        bm->preloadTranslation("Early");
        bm->clear();
        QVERIFY(bm->getTranslationNames().isEmpty());
    }

    void unreadableFileIsTriedAgain()
    {
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Late.xml", kTiny));
        BibleManager* bm = BibleManager::instance();
        bm->scanTranslations("bibles");
        // The file disappears between scan and lookup, so the lookup finds the name but cannot
        // open the file.
        QVERIFY(QFile::remove(folder("bibles") + "/Late.xml"));
        BibleTranslation* t = bm->getTranslation("Late");
        QVERIFY(t);
        // An unreadable file leaves the record neither loaded nor holding any book.
        QVERIFY(!t->loaded);
        QVERIFY(t->books.isEmpty());

        // Once the file is back, the next lookup reads it into the same record.
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Late.xml", kTiny));
        QCOMPARE(bm->getTranslation("Late"), t);
        QVERIFY(t->loaded);
        QCOMPARE(t->books.size(), 1);
    }

    void lookupDuringTheParseStartsNoSecondParse()
    {
        // Long enough that the parse hands control to the event loop.
        QStringList verses;
        for (int i = 1; i <= 1000; ++i)
            verses << QStringLiteral("verse %1").arg(i);
        QVERIFY(TestEnv::writeFile(folder("bibles") + "/Long.xml",
                                   Fixtures::bibleXml({{1, {verses}}, {2, {verses}}})));
        BibleManager* bm = BibleManager::instance();
        bm->scanTranslations("bibles");

        int nestedLookups = 0;
        // Fires inside the outer lookup's parse: the nested lookup must get the same record, not
        // yet loaded, and neither it nor the preload may start a parse of its own.
        QTimer::singleShot(0, [&] {
            ++nestedLookups;
            BibleTranslation* same = bm->getTranslation("Long");
            QVERIFY(same);
            QVERIFY(!same->loaded);
            bm->preloadTranslation("Long");
        });
        // The outer lookup finishes the single parse with both books whole, down to the last verse
        // of the second.
        BibleTranslation* t = bm->getTranslation("Long");
        QCOMPARE(nestedLookups, 1);
        QVERIFY(t->loaded);
        QCOMPARE(t->books.size(), 2);
        QCOMPARE(t->books[0].chapters[0].verses.size(), 1000);
        QCOMPARE(t->books[1].chapters[0].verses.last().text, QString("verse 1000"));
    }
};

// Runs the tests under a QCoreApplication, since no widget is needed here.
QTEST_GUILESS_MAIN(TestBibleManager)
#include "tst_biblemanager.moc"
