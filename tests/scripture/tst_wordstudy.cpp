/*
 * Checks the word-study feature against small SQLite files written under the working folder's
 * dict: a tagged verse database and a Strong's lexicon with concordance rows. Static WordStudyPage
 * calls are checked for verse-number parsing, tag-to-link conversion, HTML in two themes and the
 * message texts. Panel tests show chapters, click Strong's links and check what the lexicon view
 * shows, how connections are named and removed per panel, that the verse file opens read-only and
 * that lookups never write under dict. init deletes dict before every test, so each test that
 * needs data calls writeDatabases itself.
 */
#include "fixtures.h"
#include "sheetlook.h"
#include "testenv.h"

#include "scripture/wordstudypage.h"
#include "scripture/wordstudypanel.h"

#include <QDirIterator>
#include <QSqlDatabase>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

namespace {

QString dictDir()
{
    return TestEnv::workDir() + "/dict";
}
QString strongsPath()
{
    return dictDir() + "/strongs.db";
}
QString versesPath()
{
    return dictDir() + "/av1769s.db";
}

// Found by object name, so these helpers reach the panel's two views without any accessor.
QTextBrowser* verseView(WordStudyPanel& panel)
{
    return panel.findChild<QTextBrowser*>("verseView");
}
QTextBrowser* lexiconView(WordStudyPanel& panel)
{
    return panel.findChild<QTextBrowser*>("lexiconView");
}

// Walks every fragment of every block and collects anchor hrefs in document order, keeping
// duplicates, so H776 appears twice for Genesis 1.
QStringList hrefs(const QTextDocument* document)
{
    QStringList list;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                list.append(it.fragment().charFormat().anchorHref());
    return list;
}

QPoint textPoint(QTextBrowser* view, const QString& text)
{
    // Finds the first occurrence of the text, then places the cursor one character inside it, so
    // the click point lands on the word's own glyphs rather than its left edge.
    QTextCursor cursor = view->document()->find(text);
    cursor.setPosition(cursor.selectionStart() + 1);
    return view->cursorRect(cursor).center();
}

// File names and sizes under the folder, so a test can tell nothing was
// written there.
QStringList listing(const QString& folder)
{
    QStringList files;
    // Hidden files count too, so a journal or other dot file left by SQLite would change the
    // listing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.fileName() + " " + QString::number(it.fileInfo().size()));
    }
    // Sorted so the comparison does not depend on the iterator's order.
    files.sort();
    return files;
}

QList<Fixtures::ConcordanceRow> manyPlaces()
{
    // 25 rows of G25 in an order that is neither canonical nor alphabetical.
    QList<Fixtures::ConcordanceRow> rows;
    const QStringList books = {"Romans", "John", "1 Corinthians", "Acts", "Matthew"};
    // Row i goes to books[i % 5], chapter 1 + i / 5, verse 1 + i; for example i = 7 gives John
    // 2:8, so each book gets five rows.
    for (int i = 0; i < 25; ++i)
        rows.append({"G25", books[i % 5], 1 + i / 5, 1 + i});
    // G26 has one place only, which tests expect as "John 15:13".
    rows.append({"G26", "John", 15, 13});
    return rows;
}

void writeDatabases()
{
    // Rows are out of order, Gen 10 and Gen 11 share the "Gen 1" prefix, one row has no verse
    // number, and the John row has red letters, a line break and trailing spaces.
    QVERIFY(Fixtures::writeTaggedBible(
        versesPath(),
        {{"Gen 1:10", "And God called the dry land[H3004] Earth[H776]."},
         {"Gen 10:1", "Now these are the generations[H8435]."},
         {"Gen 1:2", "And the earth[H776] was[H1961][(H8804)]\r\nwithout form."},
         {"Gen 1:1", "In the beginning[H7225] God[H430] created[H1254][(H8804)]."},
         {"Gen 11:1", "And the whole earth[H776] was of one language."},
         {"Gen 1:note", "A row without a verse number."},
         {"Joh 3:16", "<r>For[G1063] God[G2316] so loved[G25] the world[G2889]\n</r>  "},
         {"1Jo 4:8", "God[G2316] is love[G26]."}}));
    // G26 carries markup and "&" in its fields to check escaping; H430 has no concordance rows, so
    // its entry shows no places line.
    QVERIFY(Fixtures::writeStrongsDatabase(
        strongsPath(),
        {{"G25", "ἀγαπάω", "agapáō", "ag-ap-ah'-o", "to love (in a social or moral sense)"},
         {"G26", "<b>ἀγάπη</b>", "agápē & co", "ag-ah'-pay", "love, <i>i.e.</i> affection"},
         {"H430", "אֱלֹהִים", "ʼĕlôhîym", "el-o-heem'", "gods in the ordinary sense"}},
        manyPlaces()));
}

} // namespace

class TestWordStudy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
    }

    void init()
    {
        // Removing dict before each test keeps tests independent; some need it missing or half
        // written.
        QDir(dictDir()).removeRecursively();
    }

    // Page rules --------------------------------------------------------------

    void verseNumbers_data()
    {
        // A verse number is read only when digits alone follow the colon; anything else gives 0,
        // and "07" reads as 7.
        QTest::addColumn<QString>("ref");
        QTest::addColumn<int>("verse");
        QTest::newRow("one digit") << "Gen 1:1" << 1;
        QTest::newRow("two digits") << "Gen 1:10" << 10;
        QTest::newRow("numbered book") << "1Jo 4:8" << 8;
        QTest::newRow("no digits") << "Gen 1:note" << 0;
        QTest::newRow("trailing letter") << "Gen 1:3a" << 0;
        QTest::newRow("no colon") << "Gen 1" << 0;
        QTest::newRow("nothing after the colon") << "Gen 1:" << 0;
        QTest::newRow("only digits") << "12" << 0;
        QTest::newRow("leading zero") << "Gen 1:07" << 7;
    }

    void verseNumbers()
    {
        QFETCH(QString, ref);
        QFETCH(int, verse);
        QCOMPARE(WordStudyPage::verseNumber(ref), verse);
    }

    void convertVerse_data()
    {
        // Tags like [H430] become superscript links, [(G5719)] morphology tags vanish, CRLF and LF
        // become spaces, <r> becomes a red span and the result is trimmed.
        QTest::addColumn<QString>("tagged");
        QTest::addColumn<QString>("html");
        QTest::newRow("tag becomes a link") << "loved[G25] us"
                                            << "loved<sup><a href='strongs:G25'>G25</a></sup> us";
        QTest::newRow("hebrew") << "God[H430]" << "God<sup><a href='strongs:H430'>H430</a></sup>";
        QTest::newRow("morphology tag leaves no trace") << "created[H1254][(H8804)]."
                                                        << "created<sup><a href='strongs:H1254'>H1254</a></sup>.";
        QTest::newRow("greek morphology") << "is[(G5719)] love" << "is love";
        QTest::newRow("line breaks") << "a\r\nb\nc" << "a b c";
        QTest::newRow("red letters") << "<r>Follow me</r>"
                                     << "<span style='color:#e74c3c;'>Follow me</span>";
        QTest::newRow("trimmed") << "\n  word  \r\n" << "word";
        QTest::newRow("no letter prefix") << "[X12] [G] [Gx1]" << "[X12] [G] [Gx1]";
        QTest::newRow("markup kept") << "<i>so</i> &amp;" << "<i>so</i> &amp;";
        // The steps apply one after another: a removed tag can join a later match.
        QTest::newRow("removal joins a tag") << "[[(H1)]H5]" << "<sup><a href='strongs:H5'>H5</a></sup>";
        // Removing [(G1)] and [(G2)] leaves "<r>x</r>", which then becomes the red span.
        QTest::newRow("removal joins red letters") << "<[(G1)]r>x</r[(G2)]>"
                                                   << "<span style='color:#e74c3c;'>x</span>";
        // Line breaks inside brackets only become spaces; the bracket still does not form a tag.
        QTest::newRow("line break inside a tag") << "[G\n1] [(G\r\n2)]" << "[G 1] [(G 2)]";
        QTest::newRow("unclosed") << "word[G12 [(H3" << "word[G12 [(H3";
        QTest::newRow("lower case letter") << "[g12] [(h3)]" << "[g12] [(h3)]";
        // A lone carriage return is neither a line break nor removed.
        QTest::newRow("lone carriage return") << "a\rb" << "a\rb";
    }

    void convertVerse()
    {
        QFETCH(QString, tagged);
        QFETCH(QString, html);
        QCOMPARE(WordStudyPage::convertVerse(tagged), html);
    }

    void pages()
    {
        // Theme 1 uses the dark colours; theme 2 switches the page to a white background and
        // lighter links.
        QCOMPARE(WordStudyPage::chapterHtml({{1, "In <b>it</b>"}}, 1),
                 QString("<html><head><style>body { background-color:#1e1e1e; color:#ffffff;"
                         " font-family:sans-serif; font-size:14px; padding:8px; } a { color:#569cd6;"
                         " text-decoration:none; } sup { font-size:0.65em; }</style></head><body>"
                         "<div style='color:#888888; font-size:11px;'>KJV 1769 &middot; tap a small"
                         " number for its Greek/Hebrew meaning</div><p style='margin:4px 0;'><b"
                         " style='color:#569cd6;'>1</b> In <b>it</b></p></body></html>"));
        QVERIFY(WordStudyPage::chapterHtml({}, 2).startsWith(
            "<html><head><style>body { background-color:#ffffff; color:#333333;"));
        QVERIFY(WordStudyPage::chapterHtml({}, 2).contains("a { color:#007acc;"));

        // Lemma, transliteration and definition are HTML-escaped, while the id and pronunciation
        // "p'q" appear as given; an empty place list adds no places line.
        QCOMPARE(WordStudyPage::entryHtml("G1", "<l>", "x&y", "p'q", "d<i>", {}, 1),
                 QString("<html><head><style>body { background-color:#252526; color:#ffffff;"
                         " font-family:sans-serif; font-size:13px; padding:8px; }</style></head>"
                         "<body><div style='font-size:22px; color:#569cd6; margin-bottom:2px;'>"
                         "&lt;l&gt;</div><div style='color:#888888; margin-bottom:8px;'>G1 &middot;"
                         " <i>x&amp;y</i> &middot; p'q</div><div>d&lt;i&gt;</div></body></html>"));
        QVERIFY(WordStudyPage::entryHtml("G1", "", "", "", "", {"John 3:16", "Acts 1:1"}, 2)
                    .endsWith("<div style='margin-top:10px; color:#888888; font-size:11px;'>Also"
                              " appears in: John 3:16, Acts 1:1</div></body></html>"));
        QVERIFY(WordStudyPage::entryHtml("G1", "", "", "", "", {}, 2)
                    .startsWith("<html><head><style>body { background-color:#f3f3f3; color:#333333;"));
        QVERIFY(WordStudyPage::entryHtml("G1", "a", "", "", "", {}, 2)
                    .contains("color:#007acc; margin-bottom:2px;'>a</div>"));
    }

    void messages()
    {
        // These are the exact texts the panel tests compare in plain form below.
        QCOMPARE(WordStudyPage::dataNotFoundHtml(),
                 QString("<p style='color:#888888; padding:10px;'>Word study data not found. This"
                         " feature needs dict/strongs.db and dict/av1769s.db bundled with the"
                         " app.</p>"));
        QCOMPARE(WordStudyPage::unknownBookHtml(),
                 QString("<p style='color:#888888; padding:10px;'>Unknown book.</p>"));
        QCOMPARE(WordStudyPage::noVersesHtml("Gen", 99),
                 QString("<p style='color:#888888; padding:10px;'>No word-study text found for Gen"
                         " 99.</p>"));
        // The id is escaped, and this message uses 8px padding where the others use 10px.
        QCOMPARE(WordStudyPage::noEntryHtml("G<1>"),
                 QString("<p style='color:#888888; padding:8px;'>No lexicon entry found for"
                         " G&lt;1&gt;.</p>"));
    }

    // The panel ---------------------------------------------------------------

    void chapterInVerseOrder()
    {
        writeDatabases();
        WordStudyPanel panel;
        // Books are numbered 1 to 66; 1 is Genesis and 43 is John, whose abbreviations "Gen" and
        // "Joh" appear in messages.
        panel.showReference(1, 1);
        // Genesis 1 only (never 10 or 11), in verse order, the row without a
        // verse number first.
        QCOMPARE(verseView(panel)->toPlainText(),
                 QString("KJV 1769 · tap a small number for its Greek/Hebrew meaning\n"
                         "0 A row without a verse number.\n"
                         "1 In the beginningH7225 GodH430 createdH1254.\n"
                         "2 And the earthH776 wasH1961 without form.\n"
                         "10 And God called the dry landH3004 EarthH776."));
        QCOMPARE(hrefs(verseView(panel)->document()),
                 (QStringList{"strongs:H7225", "strongs:H430", "strongs:H1254", "strongs:H776",
                              "strongs:H1961", "strongs:H3004", "strongs:H776"}));

        panel.showReference(43, 3);
        // The trailing space is the line break inside the red span, which the final trim cannot
        // reach because the closing tag follows it.
        QCOMPARE(verseView(panel)->toPlainText(),
                 QString("KJV 1769 · tap a small number for its Greek/Hebrew meaning\n"
                         "16 ForG1063 GodG2316 so lovedG25 the worldG2889 "));
    }

    void messagesInThePanel_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("text");
        // Book numbers outside 1..66 give "Unknown book."; 66 is in range but has no rows.
        QTest::newRow("book 0") << 0 << 1 << "Unknown book.";
        QTest::newRow("book 67") << 67 << 1 << "Unknown book.";
        QTest::newRow("no rows") << 1 << 99 << "No word-study text found for Gen 99.";
        QTest::newRow("book without rows") << 66 << 1 << "No word-study text found for Rev 1.";
    }

    void messagesInThePanel()
    {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(QString, text);
        writeDatabases();
        WordStudyPanel panel;
        panel.showReference(book, chapter);
        QCOMPARE(verseView(panel)->toPlainText(), text);
    }

    void lexiconEntries()
    {
        writeDatabases();
        WordStudyPanel panel;
        panel.resize(400, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.showReference(43, 3);

        // A click on the small number.
        QTest::mouseClick(verseView(panel)->viewport(), Qt::LeftButton, {},
                          textPoint(verseView(panel), "G25"));
        QTRY_VERIFY(!lexiconView(panel)->toPlainText().isEmpty());
        // Exactly 20, alphabetical by book name, then chapter and verse.
        QStringList places;
        // Rebuilds the expected places from the manyPlaces formula; Romans sorts last
        // alphabetically, so its five rows fall beyond the twenty shown.
        for (const char* book : {"1 Corinthians", "Acts", "John", "Matthew"})
            for (int i = 0; i < 25; ++i) {
                static const QStringList books = {"Romans", "John", "1 Corinthians", "Acts", "Matthew"};
                if (books[i % 5] == QLatin1String(book))
                    places.append(QString("%1 %2:%3").arg(book).arg(1 + i / 5).arg(1 + i));
            }
        QCOMPARE(places.size(), 20);
        QCOMPARE(lexiconView(panel)->toPlainText(),
                 "ἀγαπάω\nG25 · agapáō · ag-ap-ah'-o\nto love (in a social or moral sense)\n"
                 "Also appears in: " + places.join(", "));
        // The verse view is not re-rendered by a click.
        QVERIFY(verseView(panel)->toPlainText().contains("16 ForG1063"));

        // Markup in the lexicon shows as text.
        emit verseView(panel)->anchorClicked(QUrl("strongs:G26"));
        // The HTML in the G26 fields shows up as literal text, proving entryHtml escaped it.
        QCOMPARE(lexiconView(panel)->toPlainText(),
                 QString("<b>ἀγάπη</b>\nG26 · agápē & co · ag-ah'-pay\nlove, <i>i.e.</i> affection\n"
                         "Also appears in: John 15:13"));

        // No concordance rows: no places line.
        emit verseView(panel)->anchorClicked(QUrl("strongs:H430"));
        QVERIFY(!lexiconView(panel)->toPlainText().contains("Also appears in"));

        emit verseView(panel)->anchorClicked(QUrl("strongs:G9999"));
        QCOMPARE(lexiconView(panel)->toPlainText(), QString("No lexicon entry found for G9999."));

        // Other links do nothing.
        emit verseView(panel)->anchorClicked(QUrl("strong:G25"));
        emit verseView(panel)->anchorClicked(QUrl("https://example.invalid/"));
        QCOMPARE(lexiconView(panel)->toPlainText(), QString("No lexicon entry found for G9999."));

        // Showing a chapter clears the lexicon.
        panel.showReference(1, 1);
        QCOMPARE(lexiconView(panel)->toPlainText(), QString());
    }

    void missingDatabasesStayMissingForThePanel()
    {
        // Only the lexicon file exists, so the panel finds its data missing and registers no
        // connection under its address.
        QVERIFY(Fixtures::writeStrongsDatabase(strongsPath(), {}, {}));
        WordStudyPanel panel;
        panel.showReference(43, 3);
        const QString notFound = "Word study data not found. This feature needs dict/strongs.db and"
                                 " dict/av1769s.db bundled with the app.";
        QCOMPARE(verseView(panel)->toPlainText(), notFound);
        QVERIFY(!QSqlDatabase::contains(
            "word_study_strongs_" + QString::number(reinterpret_cast<quintptr>(&panel))));

        // This panel keeps its not-found state even after both files appear, and link clicks leave
        // the lexicon empty.
        writeDatabases();
        panel.showReference(43, 3);
        QCOMPARE(verseView(panel)->toPlainText(), notFound);
        emit verseView(panel)->anchorClicked(QUrl("strongs:G25"));
        QCOMPARE(lexiconView(panel)->toPlainText(), QString());

        // A new panel finds them.
        WordStudyPanel later;
        later.showReference(43, 3);
        QVERIFY(verseView(later)->toPlainText().startsWith("KJV 1769"));
    }

    void lookupsNeverCreateOrChangeDatabases()
    {
        {
            // With no dict folder, showing a chapter and clicking a link must not create the
            // folder or any file.
            WordStudyPanel panel;
            panel.showReference(1, 1);
            emit verseView(panel)->anchorClicked(QUrl("strongs:G25"));
        }
        QVERIFY(!QFileInfo::exists(dictDir()));

        writeDatabases();
        const QStringList before = listing(dictDir());
        const QDateTime strongsTime = QFileInfo(strongsPath()).lastModified();
        {
            WordStudyPanel panel;
            panel.showReference(1, 1);
            emit verseView(panel)->anchorClicked(QUrl("strongs:G25"));
            QVERIFY(lexiconView(panel)->toPlainText().startsWith("ἀγαπάω"));
            QCOMPARE(listing(dictDir()), before);  // no journal or other file while open
        }
        QCOMPARE(listing(dictDir()), before);
        // The lexicon file's modification time is also unchanged after the panel is destroyed.
        QCOMPARE(QFileInfo(strongsPath()).lastModified(), strongsTime);
    }

    void connectionsBelongToOnePanel()
    {
        writeDatabases();
        const QStringList before = QSqlDatabase::connectionNames();
        auto* first = new WordStudyPanel;
        auto* second = new WordStudyPanel;
        first->showReference(1, 1);
        second->showReference(43, 3);
        // Connection names end in the panel's address in decimal, so two panels never share a
        // connection.
        const QString firstId = QString::number(reinterpret_cast<quintptr>(first));
        const QString secondId = QString::number(reinterpret_cast<quintptr>(second));
        QVERIFY(QSqlDatabase::contains("word_study_strongs_" + firstId));
        QVERIFY(QSqlDatabase::contains("word_study_av1769_" + firstId));
        QVERIFY(QSqlDatabase::contains("word_study_strongs_" + secondId));
        // The verse database is opened with the read-only SQLite option.
        QVERIFY(QSqlDatabase::database("word_study_av1769_" + firstId, false).connectOptions()
                    .contains("QSQLITE_OPEN_READONLY"));

        delete first;
        QVERIFY(!QSqlDatabase::contains("word_study_strongs_" + firstId));
        QVERIFY(!QSqlDatabase::contains("word_study_av1769_" + firstId));
        // The other panel still works.
        emit verseView(*second)->anchorClicked(QUrl("strongs:G26"));
        QVERIFY(lexiconView(*second)->toPlainText().contains("Also appears in: John 15:13"));
        delete second;
        // After both panels are deleted, the connection list matches the one taken before they
        // were created.
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }

    void brokenDatabasesGiveTheMessages()
    {
        // Files that are no SQLite databases open lazily, then every query fails.
        QVERIFY(TestEnv::writeFile(strongsPath(), QByteArray(2048, 'x')));
        QVERIFY(TestEnv::writeFile(versesPath(), QByteArray(2048, 'y')));
        WordStudyPanel panel;
        panel.showReference(43, 3);
        QCOMPARE(verseView(panel)->toPlainText(), QString("No word-study text found for Joh 3."));
        emit verseView(panel)->anchorClicked(QUrl("strongs:G25"));
        QCOMPARE(lexiconView(panel)->toPlainText(), QString("No lexicon entry found for G25."));
        // Failed queries leave the broken file byte for byte as written.
        QCOMPARE(TestEnv::readFile(strongsPath()), QByteArray(2048, 'x'));
    }

    void themes()
    {
        writeDatabases();
        WordStudyPanel panel;
        // Before any chapter only the styles change.
        panel.applyTheme(2);
        QVERIFY(hasLookAndFocus(
            verseView(panel)->styleSheet(),
            "QTextBrowser { background-color:#ffffff; color:#333333; border:none; }"));
        QVERIFY(hasLookAndFocus(
            lexiconView(panel)->styleSheet(),
            "QTextBrowser { background-color:#f3f3f3; color:#333333; border-top: 1px"
            " solid #444444; }"));
        QCOMPARE(verseView(panel)->toPlainText(), QString());

        panel.showReference(43, 3);
        emit verseView(panel)->anchorClicked(QUrl("strongs:G26"));
        QVERIFY(!lexiconView(panel)->toPlainText().isEmpty());
        // Once a chapter is shown, a theme change re-renders it and empties the lexicon.
        panel.applyTheme(1);
        QVERIFY(hasLookAndFocus(
            verseView(panel)->styleSheet(),
            "QTextBrowser { background-color:#1e1e1e; color:#ffffff; border:none; }"));
        QVERIFY(hasLookAndFocus(
            lexiconView(panel)->styleSheet(),
            "QTextBrowser { background-color:#252526; color:#ffffff; border-top: 1px"
            " solid #444444; }"));
        // Re-rendered in the new colours, lexicon emptied.
        QVERIFY(verseView(panel)->toPlainText().startsWith("KJV 1769"));
        QCOMPARE(lexiconView(panel)->toPlainText(), QString());
    }
};

QTEST_MAIN(TestWordStudy)
#include "tst_wordstudy.moc"
