/*
 * Tests BibleManager's book-name tables, its reference parser and the HTML verse previews built
 * from a translation. initTestCase writes one King James file holding John, Song of Solomon and
 * Psalms and scans it. bookNames checks the static lookups in both directions. parseReference and
 * versePreview are data-driven: each row gives an input and every expected field or the exact
 * HTML. The suite needs no window, hence QTEST_GUILESS_MAIN.
 */
#include "fixtures.h"
#include "testenv.h"

#include "scripture/biblemanager.h"

#include <QtTest>

class TestReferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QStringList john3;
        // Eighteen verses so ranges can run past the chapter's end at 18.
        for (int v = 1; v <= 18; ++v)
            john3 << QStringLiteral("John three %1").arg(v);
        // Index 15 is verse 16. The preview rows expect it back with real <i> tags, so escaped
        // markup in the file reaches the preview as markup.
        john3[15] = "For God so loved the &lt;i&gt;world&lt;/i&gt;";
        QMap<int, QList<QStringList>> books;
        // Chapters 1 and 2 of John hold one verse each, which gives the "no such verse" (John 1:5)
        // and "chapter beyond" (John 4:1) rows.
        books[43] = {{"In the beginning"}, {"And the third day"}, john3};
        books[22] = {{"The song of songs"}, {"I am the rose"}};
        // Markup left open verse after verse.
        books[19] = {{QString("&lt;span&gt;").repeated(40) + "Blessed",
                      QString("&lt;span&gt;").repeated(40) + "the man"}};
        // Psalms has one chapter whose two verses each open 40 spans and never close them, for
        // deepPreviewIsShownAsText.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        BibleManager::instance()->scanTranslations("bibles");
    }

    void bookNames()
    {
        QCOMPARE(BibleManager::getBookName(1), QString("Genesis"));
        QCOMPARE(BibleManager::getBookName(22), QString("Song of Solomon"));
        QCOMPARE(BibleManager::getBookName(66), QString("Revelation"));
        // Numbers outside 1 to 66 give "Unknown" instead of failing.
        QCOMPARE(BibleManager::getBookName(0), QString("Unknown"));
        QCOMPARE(BibleManager::getBookName(67), QString("Unknown"));
        QCOMPARE(BibleManager::getBookNumber("Song of Solomon"), 22);
        QCOMPARE(BibleManager::getBookNumber("1 John"), 62);
        // Lookup by name is exact and case-sensitive: neither "Psalm" nor "genesis" is accepted
        // here, unlike in the parser.
        QCOMPARE(BibleManager::getBookNumber("Psalm"), -1);
        QCOMPARE(BibleManager::getBookNumber("genesis"), -1);
        const QStringList all = BibleManager::getAllBookNames();
        QCOMPARE(all.size(), 66);
        // Round trip: each of the 66 names maps back to its position plus one.
        for (int i = 0; i < 66; ++i)
            QCOMPARE(BibleManager::getBookNumber(all[i]), i + 1);
    }

    void parseReference_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("valid");
        QTest::newRow("John 3:16") << "John 3:16" << "John" << 43 << 3 << 16 << 16 << true;
        QTest::newRow("lower case") << "john 3:16" << "John" << 43 << 3 << 16 << 16 << true;
        QTest::newRow("1 John") << "1 John 4:8" << "1 John" << 62 << 4 << 8 << 8 << true;
        QTest::newRow("range") << "Romans 8:28-30" << "Romans" << 45 << 8 << 28 << 30 << true;
        QTest::newRow("spaces around") << "  Romans 8:28-30 \t" << "Romans" << 45 << 8 << 28 << 30 << true;
        QTest::newRow("prefix Gen") << "Gen 1:1" << "Genesis" << 1 << 1 << 1 << 1 << true;
        // "Jo" resolves to Joshua (6), not John (43), so a prefix that several books share does
        // not pick John.
        QTest::newRow("prefix Jo") << "Jo 1:1" << "Joshua" << 6 << 1 << 1 << 1 << true;
        QTest::newRow("Psalm") << "Psalm 23:1" << "Psalms" << 19 << 23 << 1 << 1 << true;
        QTest::newRow("Revelations") << "Revelations 1:1" << "Revelation" << 66 << 1 << 1 << 1 << true;
        QTest::newRow("1 Cor") << "1 Cor 13:4" << "1 Corinthians" << 46 << 13 << 4 << 4 << true;
        // A word that is neither a name nor a prefix is kept as typed with number -1 and valid
        // false, though chapter and verses are still filled in.
        QTest::newRow("Jn") << "Jn 3:16" << "Jn" << -1 << 3 << 16 << 16 << false;
        QTest::newRow("unknown word") << "Zorg 1:1" << "Zorg" << -1 << 1 << 1 << 1 << false;
        // A chapter too large for an int is read as 0 while the reference stays valid.
        QTest::newRow("huge chapter") << "John 99999999999:1" << "John" << 43 << 0 << 1 << 1 << true;
        // Rows whose text does not fit the parser's form leave the book blank and every number at
        // -1.
        QTest::newRow("no space after digit") << "1John 3:16" << "" << -1 << -1 << -1 << -1 << false;
        QTest::newRow("no verse") << "John 3" << "" << -1 << -1 << -1 << -1 << false;
        QTest::newRow("verse letter") << "John 3:16a" << "" << -1 << -1 << -1 << -1 << false;
        // Multi-word book names are rejected by the parser, although previews accept them, as the
        // "several words" preview row shows.
        QTest::newRow("several words") << "Song of Solomon 2:1" << "" << -1 << -1 << -1 << -1 << false;
        QTest::newRow("4 John") << "4 John 1:1" << "" << -1 << -1 << -1 << -1 << false;
        QTest::newRow("empty") << "" << "" << -1 << -1 << -1 << -1 << false;
    }

    void parseReference()
    {
        QFETCH(QString, text);
        QFETCH(QString, book);
        QFETCH(int, number);
        QFETCH(int, chapter);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, valid);
        const BibleManager::ReferenceComponents r = BibleManager::instance()->parseReference(text);
        QCOMPARE(r.book, book);
        QCOMPARE(r.bookNumber, number);
        QCOMPARE(r.chapter, chapter);
        QCOMPARE(r.verseStart, start);
        QCOMPARE(r.verseEnd, end);
        QCOMPARE(r.valid, valid);
    }

    void versePreview_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("html");
        // Each verse is a grey number, a space and the text; a range joins its verses with one
        // space.
        const QString span = "<span style='color: #888;'>%1</span> %2";
        QTest::newRow("one verse") << "KJ" << "John 3:16"
                                   << span.arg(16).arg("For God so loved the <i>world</i>");
        // The translation can be given by full name, and the reference may be padded and
        // lower-case.
        QTest::newRow("range") << "King James Version" << " john 3:16-17 "
                               << span.arg(16).arg("For God so loved the <i>world</i>") + " "
                                      + span.arg(17).arg("John three 17");
        QTest::newRow("several words") << "KJ" << "song of solomon 2:1" << span.arg(1).arg("I am the rose");
        // A range past the chapter's end is cut to the verses that exist, here only verse 18.
        QTest::newRow("range past the end") << "KJ" << "John 3:18-40" << span.arg(18).arg("John three 18");
        QTest::newRow("reversed range") << "KJ" << "John 3:17-16" << "Reference not found.";
        QTest::newRow("chapter 0") << "KJ" << "John 0:1" << "Reference not found.";
        QTest::newRow("chapter beyond") << "KJ" << "John 4:1" << "Reference not found.";
        QTest::newRow("no such verse") << "KJ" << "John 1:5" << "Reference not found.";
        // "Jo" reaches no John verse: the parser maps it to Joshua, which this file lacks.
        QTest::newRow("no prefix matching") << "KJ" << "Jo 3:16" << "Reference not found.";
        QTest::newRow("book not in file") << "KJ" << "Genesis 1:1" << "Reference not found.";
        QTest::newRow("malformed") << "KJ" << "John three" << "Reference not found.";
        // A missing translation has its own message, distinct from a missing reference.
        QTest::newRow("unknown translation") << "ESV" << "John 3:16" << "Translation not found.";
    }

    // A preview whose markup nests too deeply for a view is shown as text.
    void deepPreviewIsShownAsText()
    {
        const QString span = "<span style='color: #888;'>%1</span> %2";
        // One verse with 40 open spans keeps its markup. The two-verse range, whose verses
        // together leave 80 spans open, comes back with its tags escaped.
        QCOMPARE(BibleManager::instance()->getVersePreview("KJ", "Psalms 1:1"),
                 span.arg(1).arg(QString("<span>").repeated(40) + "Blessed"));
        QCOMPARE(BibleManager::instance()->getVersePreview("KJ", "Psalms 1:1-2"),
                 span.arg(1).arg(QString("&lt;span&gt;").repeated(40) + "Blessed") + " "
                     + span.arg(2).arg(QString("&lt;span&gt;").repeated(40) + "the man"));
    }

    void versePreview()
    {
        QFETCH(QString, translation);
        QFETCH(QString, reference);
        QFETCH(QString, html);
        QCOMPARE(BibleManager::instance()->getVersePreview(translation, reference), html);
    }
};

QTEST_GUILESS_MAIN(TestReferences)
#include "tst_references.moc"
