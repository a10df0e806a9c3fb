/*
 * Tests the global verse search in two layers: the static VerseSearch rules (shortening, entry and
 * status text, matching, tooltips) and the SearchTab widget built on them. initTestCase writes a
 * King James file with 520 "light" verses in one chapter and a raw WEB file with John before
 * Genesis and exactly 500 "grace" verses. These sizes sit on either side of the 500-result cap.
 * The tab tests drive it through setQuery and setTranslation, then read its child widgets by
 * object name, item data roles and the hover window it exposes. Several tests show the tab so that
 * geometry, clicks and mouse moves work.
 */
#include "fixtures.h"
#include "testenv.h"

#include "core/logger.h"
#include "scripture/biblemanager.h"
#include "scripture/chapterpage.h"
#include "scripture/searchtab.h"
#include "scripture/versesearch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The KJ file's full display name, which the combo, status line and item roles are expected to
// carry.
const QString kKjv = QStringLiteral("King James Version");

// A verse of exactly n characters.
QString verseOf(int n, QChar fill = QLatin1Char('x'))
{
    return QString(n, fill);
}

// Sends a button-less mouse move at pos in viewport coordinates, with the matching global
// position. sendEvent delivers it synchronously, so the hover window is updated before the next
// check.
void sendMove(QWidget* viewport, const QPoint& pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

} // namespace

// The global search: the rules of a search, then the tab as the user meets it.
class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        // King James: Genesis with 520 verses naming "light" in one chapter
        // and some shorter and longer verses; John after it.
        QStringList many;
        // 520 matches, more than the 500-result cap, so truncation can be seen.
        for (int i = 1; i <= 520; ++i)
            many << QStringLiteral("Let there be Light number %1.").arg(i);
        QMap<int, QList<QStringList>> kjv;
        // Verse 2 is exactly 100 characters and verse 4 is 3 + 98 = 101, both starting with "aaa",
        // to sit on either side of the shortening limit.
        kjv[1] = {{"In the beginning God created the heaven and the earth.",
                   verseOf(100, QLatin1Char('a')), "The darkness he called Night",
                   "aaa" + verseOf(98, QLatin1Char('b'))},
                  many};
        // John 2:1 is the only verse containing "loved", used by the double-click test.
        kjv[43] = {{"In the beginning was the Word"},
                   {"For God so loved the world, that he gave his only begotten Son"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(kjv)));
        // A translation whose file holds John before Genesis, and exactly 500
        // verses naming "grace".
        QByteArray web = "<?xml version=\"1.0\"?><bible><book number=\"43\"><chapter "
                         "number=\"1\"><verse number=\"1\">Grace and truth</verse></chapter>"
                         "</book><book number=\"1\"><chapter number=\"1\">";
        // The one John verse plus these 499 gives exactly 500 "grace" matches; the XML is written
        // by hand so that John comes first in the file.
        for (int i = 1; i <= 499; ++i)
            web += "<verse number=\"" + QByteArray::number(i) + "\">found grace " +
                   QByteArray::number(i) + "</verse>";
        web += "</chapter></book></bible>";
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml", web));
        BibleManager::instance()->scanTranslations("bibles");
        // The names come back as the KJ file's full name and "WEB"; the combo is expected to list
        // them in this order.
        QCOMPARE(BibleManager::instance()->getTranslationNames(), QStringList({kKjv, "WEB"}));
    }

    // --- rules ---

    void shortenedEntryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Jesus wept." << "Jesus wept.";
        QTest::newRow("exactly 100") << verseOf(100) << verseOf(100);
        // Over 100 characters the text is cut to 97 and given "...", so the shown text is 100
        // long.
        QTest::newRow("101") << verseOf(101) << verseOf(97) + "...";
        QTest::newRow("empty") << "" << "";
    }

    void shortenedEntryText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VerseSearch::shortened(text), shown);
        // The fields are book number, book name, chapter, verse and text; entryText prefixes
        // "[name chapter:verse] " to the shortened text.
        const VerseHit hit{43, "John", 11, 35, text};
        QCOMPARE(VerseSearch::entryText(hit), "[John 11:35] " + shown);
    }

    void statusText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("status");
        QTest::newRow("none") << 0 << "zzz" << "Found 0 results for 'zzz' in KJV.";
        QTest::newRow("below the cap") << 499 << "the" << "Found 499 results for 'the' in KJV.";
        // The cap note is added once the count reaches 500, so exactly 500 already shows it.
        QTest::newRow("at the cap")
            << 500 << "the" << "Found 500 results for 'the' in KJV. (Showing first 500)";
        // Place markers typed by the user stay as typed.
        QTest::newRow("markers") << 2 << "%1 %3" << "Found 2 results for '%1 %3' in KJV.";
    }

    void statusText()
    {
        QFETCH(int, count);
        QFETCH(QString, query);
        QFETCH(QString, status);
        // The last argument is used as given as the translation label in the status line.
        QCOMPARE(VerseSearch::statusText(count, query, "KJV"), status);
    }

    void findIgnoresCaseAndKeepsFileOrder()
    {
        BibleTranslation* web = BibleManager::instance()->getTranslation("WEB");
        QVERIFY(web);
        const QList<VerseHit> lower = VerseSearch::find(*web, "grace");
        const QList<VerseHit> upper = VerseSearch::find(*web, "GRACE");
        QCOMPARE(lower.size(), 500);
        QCOMPARE(upper.size(), 500);
        // John stands first in the file, so it comes first.
        QCOMPARE(lower.first().book, 43);
        QCOMPARE(lower.first().bookName, QString("John"));
        QCOMPARE(lower.at(1).book, 1);
        QCOMPARE(lower.at(1).verse, 1);
        QCOMPARE(lower.last().verse, 499);
        for (int i = 0; i < lower.size(); ++i)
            QCOMPARE(upper.at(i).verse, lower.at(i).verse);
        // Long queries go through another scan: the same rule.
        QCOMPARE(VerseSearch::find(*web, "FOUND GRACE 49").size(), 11);
        QCOMPARE(VerseSearch::find(*web, "und grace 49").size(), 11);
        // A plain substring, no word boundaries.
        QCOMPARE(VerseSearch::find(*web, "race and").size(), 1);
        // An empty query finds nothing instead of matching every verse.
        QCOMPARE(VerseSearch::find(*web, "").size(), 0);
        // The third argument limits the number of hits returned.
        QCOMPARE(VerseSearch::find(*web, "grace", 3).size(), 3);
    }

    // A keyboard types straight quotation marks; the texts hold curly ones.
    void quoteMarksMatchAnyKind_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        const QString lordsCurly = QString("the Lord") + QChar(0x2019) + "s supper";
        QTest::newRow("straight finds curly") << "Lord's supper" << lordsCurly << true;
        QTest::newRow("curly finds straight")
            << QString("Lord") + QChar(0x2019) + "s" << "the Lord's supper" << true;
        QTest::newRow("left single mark") << "'tis" << QString(QChar(0x2018)) + "Tis so" << true;
        QTest::newRow("double opening") << "\"Come" << QString(QChar(0x201C)) + "Come hither"
                                        << true;
        QTest::newRow("double closing short query")
            << "e\"" << QString("come") + QChar(0x201D) << true;
        QTest::newRow("no mark, no match") << "Lords" << lordsCurly << false;
        // Single and double marks form separate groups: a straight double quote does not match a
        // curly apostrophe.
        QTest::newRow("single is not double") << "Lord\"s" << lordsCurly << false;
        QTest::newRow("curly query, plain text") << QString(QChar(0x201C)) + "x" << "\"x" << true;
    }

    void quoteMarksMatchAnyKind()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, found);
        BibleTranslation bible;
        // A translation built in memory with one verse, so matching is tested without a file.
        bible.books = {Book{46, "1 Corinthians", {Chapter{11, {Verse{20, text}}}}}};
        const QList<VerseHit> hits = VerseSearch::find(bible, query);
        QCOMPARE(hits.size(), found ? 1 : 0);
        // The entry shows the verse as it stands.
        if (found)
            QCOMPARE(hits.first().text, text);
        // The mark in the chapter view lands on the same characters.
        const QString marked = ChapterPages::markSearchText(text, query);
        QCOMPARE(marked.contains("<b "), found);
        QCOMPARE(QString(marked).remove(QRegularExpression("<[^>]*>")), text);
    }

    void tooltipShowsTheWholeVerse()
    {
        // The translation name is HTML-escapes (& becomes &amp;) in the bold heading, while the
        // verse text goes in as given.
        const QString html = VerseSearch::tooltipHtml("John", 3, 16, "A & B", "<i>For God</i>");
        QVERIFY(html.contains("<b style='color: #569cd6;'>John 3:16 (A &amp; B)</b>"));
        // Verse text is formatted resource text: inserted unchanged.
        QVERIFY(html.endsWith("<br/><br/><i>For God</i></div>"));
    }

    // --- the tab ---

    void startsReady()
    {
        SearchTab tab;
        QCOMPARE(tab.findChild<QLabel*>("statusLabel")->text(), QString("Ready to search."));
        auto* combo = tab.findChild<QComboBox*>("translationCombo");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), kKjv);
        QCOMPARE(tab.findChild<QListWidget*>("results")->count(), 0);
        // The tab reports this fixed workspace entry before any query is run.
        QCOMPARE(tab.workspaceEntry(), QString("H"));

        // The chooser is as wide as its longest name, which shows whole.
        tab.resize(900, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(combo->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        // AdjustToContents lets the combo grow to its size hint, so it ends wider than the longest
        // name's text.
        QVERIFY(combo->width() >= combo->sizeHint().width());
        QVERIFY(combo->width() > combo->fontMetrics().horizontalAdvance(kKjv));
    }

    void searchFillsTheList()
    {
        SearchTab tab;
        auto* results = tab.findChild<QListWidget*>("results");
        auto* status = tab.findChild<QLabel*>("statusLabel");
        // The query is trimmed before searching and in the status line, and matching ignores case,
        // so "NIGHT" finds "Night".
        tab.setQuery("  NIGHT ");
        QCOMPARE(status->text(), QString("Found 1 results for 'NIGHT' in King James Version."));
        QCOMPARE(results->count(), 1);
        // Each item carries the full hit in data roles, so later handlers need not parse the
        // displayed text.
        QListWidgetItem* item = results->item(0);
        QCOMPARE(item->text(), QString("[Genesis 1:3] The darkness he called Night"));
        QCOMPARE(item->data(SearchTab::TranslationRole).toString(), kKjv);
        QCOMPARE(item->data(SearchTab::BookRole).toInt(), 1);
        QCOMPARE(item->data(SearchTab::ChapterRole).toInt(), 1);
        QCOMPARE(item->data(SearchTab::VerseRole).toInt(), 3);
        QCOMPARE(item->data(SearchTab::TextRole).toString(),
                 QString("The darkness he called Night"));
        QCOMPARE(item->data(SearchTab::BookNameRole).toString(), QString("Genesis"));

        // 100 characters are shown whole, 101 cut, the role keeps all.
        tab.setQuery("aaa");
        QCOMPARE(results->count(), 2);
        QCOMPARE(results->item(0)->text(), "[Genesis 1:2] " + verseOf(100, 'a'));
        // The 101-character verse shows "aaa" plus 94 b's, that is 97 characters, then "...".
        QCOMPARE(results->item(1)->text(), "[Genesis 1:4] aaa" + verseOf(94, 'b') + "...");
        QCOMPARE(results->item(1)->data(SearchTab::TextRole).toString().size(), 101);

        // A blank query changes nothing.
        tab.setQuery("   ");
        // A query that is blank after trimming leaves the previous results and status untouched.
        QCOMPARE(results->count(), 2);
        QCOMPARE(status->text(), QString("Found 2 results for 'aaa' in King James Version."));

        // A query that finds nothing empties the list.
        tab.setQuery("<b>zebra</b>");
        QCOMPARE(results->count(), 0);
        QCOMPARE(status->text(),
                 QString("Found 0 results for '<b>zebra</b>' in King James Version."));
        QCOMPARE(status->textFormat(), Qt::PlainText);
    }

    // A result is one line at the list's width, cut with "…" by the view; the
    // list never scrolls sideways.
    void resultsFitTheWidth()
    {
        SearchTab tab;
        auto* results = tab.findChild<QListWidget*>("results");
        // At 420 pixels wide, each 100-character entry is wider than the viewport, which the loop
        // checks.
        tab.resize(420, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.setQuery("aaa");
        QCOMPARE(results->count(), 2);
        QCOMPARE(results->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(results->textElideMode(), Qt::ElideRight);
        QVERIFY(!results->wordWrap());
        const int width = results->viewport()->width();
        for (int row = 0; row < results->count(); ++row) {
            QListWidgetItem* item = results->item(row);
            QVERIFY(!item->text().contains('\n'));
            QVERIFY(results->fontMetrics().horizontalAdvance(item->text()) > width);
            const QRect rect = results->visualItemRect(item);
            QVERIFY2(rect.right() < width, qPrintable(QString::number(rect.width())));
            // One line high, whatever the text's width.
            QVERIFY(rect.height() < 3 * results->fontMetrics().height());
        }
        // The horizontal range settles only after layout, so QTRY polls for it.
        QTRY_COMPARE(results->horizontalScrollBar()->maximum(), 0);
        // Wider, the entries follow the list.
        tab.resize(900, 600);
        // After widening, the item rectangles grow with the viewport instead of keeping the narrow
        // width.
        QTRY_VERIFY(results->visualItemRect(results->item(0)).width()
                    > results->viewport()->width() / 2);
        QCOMPARE(results->horizontalScrollBar()->maximum(), 0);
    }

    void resultsAreCappedAt500()
    {
        SearchTab tab;
        auto* results = tab.findChild<QListWidget*>("results");
        auto* status = tab.findChild<QLabel*>("statusLabel");
        tab.setQuery("light");
        QCOMPARE(results->count(), 500);
        // The first 500 hits in file order are kept, verses 1 to 500 of the 520.
        QCOMPARE(results->item(0)->data(SearchTab::VerseRole).toInt(), 1);
        QCOMPARE(results->item(499)->data(SearchTab::VerseRole).toInt(), 500);
        QCOMPARE(status->text(), QString("Found 500 results for 'light' in King James Version. "
                                         "(Showing first 500)"));
        // Exactly 500 matches read the same.
        tab.setTranslation("WEB");
        tab.setQuery("grace");
        QCOMPARE(results->count(), 500);
        QCOMPARE(status->text(),
                 QString("Found 500 results for 'grace' in WEB. (Showing first 500)"));
    }

    void translationChoice()
    {
        SearchTab tab;
        auto* combo = tab.findChild<QComboBox*>("translationCombo");
        // Names are matched exactly: "web" leaves the combo on its current entry.
        tab.setTranslation("web");
        QCOMPARE(combo->currentText(), kKjv);
        tab.setTranslation("WEB");
        QCOMPARE(combo->currentText(), QString("WEB"));
        tab.setQuery("beginning");
        // WEB has no verse with "beginning", so the list empties.
        QCOMPARE(tab.findChild<QListWidget*>("results")->count(), 0);

        // A name the catalogue does not know.
        combo->addItem("Lost Translation");
        // A combo entry the catalogue cannot resolve yields an error status and an empty list.
        combo->setCurrentText("Lost Translation");
        tab.setQuery("grace");
        QCOMPARE(tab.findChild<QLabel*>("statusLabel")->text(),
                 QString("Error: Translation not found."));
        QCOMPARE(tab.findChild<QListWidget*>("results")->count(), 0);
    }

    void doubleClickSendsTheFieldAsItIs()
    {
        SearchTab tab;
        QSignalSpy selected(&tab, &SearchTab::verseSelected);
        tab.setQuery("loved");
        auto* results = tab.findChild<QListWidget*>("results");
        QCOMPARE(results->count(), 1);
        // Edited but not searched: the edited text goes with the verse.
        tab.findChild<QLineEdit*>("queryEdit")->setText(" so loved ");
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const QRect rect = results->visualItemRect(results->item(0));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, rect.center());
        // A single click only selects; only a double-click or Return/Enter emits.
        QCOMPARE(selected.size(), 0);
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(selected.size(), 1);
        // The arguments are translation, book, chapter, verse and the field's text.
        QCOMPARE(selected.first(),
                 QVariantList({kKjv, 43, 2, 1, QString(" so loved ")}));
        // Return and Enter on an entry open it once each, as a double-click.
        results->setCurrentRow(0);
        QTest::keyClick(results, Qt::Key_Return);
        QCOMPARE(selected.size(), 2);
        QTest::keyClick(results, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(selected.size(), 3);
        QCOMPARE(selected.last(), selected.first());
    }

    void hoverWindowFollowsTheEntry()
    {
        SearchTab tab;
        tab.resize(900, 700);
        tab.setQuery("light");
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* results = tab.findChild<QListWidget*>("results");
        QWidget* viewport = results->viewport();
        // The hover window is created only when an entry is first hovered.
        QCOMPARE(tab.hoverWindow(), nullptr);

        const QRect first = results->visualItemRect(results->item(0));
        const QRect second = results->visualItemRect(results->item(1));
        sendMove(viewport, first.topLeft() + QPoint(5, 5));
        QLabel* window = tab.hoverWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(tab.hoveredItem(), results->item(0));
        QVERIFY(window->text().contains("Genesis 2:1 (King James Version)"));
        QVERIFY(window->text().contains("Let there be Light number 1."));
        // The window sits 15 pixels right of and below the cursor's global position. It has no
        // parent and stays on top, so it can extend past the tab.
        QCOMPARE(window->pos(), viewport->mapToGlobal(first.topLeft() + QPoint(5, 5)) + QPoint(15, 15));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window->parentWidget(), nullptr);

        // Within the same entry the window stays where it appeared.
        const QPoint placed = window->pos();
        sendMove(viewport, first.topLeft() + QPoint(40, 8));
        QCOMPARE(window->pos(), placed);

        // The next entry moves it there with that verse.
        sendMove(viewport, second.topLeft() + QPoint(5, 5));
        QCOMPARE(tab.hoveredItem(), results->item(1));
        QVERIFY(window->text().contains("Let there be Light number 2."));
        QCOMPARE(window->pos(), viewport->mapToGlobal(second.topLeft() + QPoint(5, 5)) + QPoint(15, 15));

        // Leaving the list hides it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(viewport, &leave);
        QVERIFY(!window->isVisible());
        QCOMPARE(tab.hoveredItem(), nullptr);

        // So does a new search, and hiding the tab.
        sendMove(viewport, first.topLeft() + QPoint(5, 5));
        QVERIFY(window->isVisible());
        // Hiding the tab also hides the top-level window, which would otherwise stay on screen on
        // its own.
        tab.hide();
        QVERIFY(!window->isVisible());
    }

    void themes()
    {
        SearchTab tab;
        auto* combo = tab.findChild<QComboBox*>("translationCombo");
        auto* results = tab.findChild<QListWidget*>("results");
        // Before any applyTheme call the widgets already carry the style that code 7 gives below.
        QVERIFY(combo->styleSheet().contains("background-color: #333333;"));
        tab.applyTheme(2);
        QCOMPARE(tab.theme(), 2);
        QVERIFY(combo->styleSheet().contains("background-color: #ffffff;"));
        QVERIFY(results->styleSheet().contains("border-bottom: 1px solid #eeeeee;"));
        // A hover window made now starts dark; the next theme restyles it.
        tab.setQuery("light");
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        sendMove(results->viewport(), results->visualItemRect(results->item(0)).center());
        // The window is created with the dark style even after theme 2 was applied; the style
        // changes only on the next applyTheme.
        QVERIFY(tab.hoverWindow()->styleSheet().contains("background-color: #252526;"));
        tab.applyTheme(2);
        QVERIFY(tab.hoverWindow()->styleSheet().contains("background-color: #ffffff;"));
        // Any other code is dark.
        tab.applyTheme(7);
        QVERIFY(combo->styleSheet().contains("background-color: #333333;"));
        QVERIFY(tab.hoverWindow()->styleSheet().contains("background-color: #252526;"));
        // The verse inside keeps its dark look.
        QVERIFY(tab.hoverWindow()->text().contains("background: #252526;"));
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
