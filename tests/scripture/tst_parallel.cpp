/*
 * Tests a two-pane reader that shows the same chapter from two translations side by side.
 * initTestCase writes two small Bible XML files into the test work directory and scans them, so
 * each later test can build a ParallelReader from the short names ESV and NTO. The tests drive the
 * view through displayChapter and through its two child readers' anchors and signals. They then
 * check headings, page text, linked scroll bars, styling and the tab-page interfaces. Navigation
 * is only a request signal: a page moves only when displayChapter is called again. The scroll test
 * needs a shown window so the pages have a layout.
 */
#include "fixtures.h"
#include "testenv.h"

#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/parallelreader.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Builds count verse strings by putting 1 to count into the pattern's %1, so numbered(3, "John one
// verse %1.") ends its strings in "1.", "2." and "3."; a count of zero or less gives an empty
// list.
QStringList numbered(int count, const QString& pattern)
{
    QStringList verses;
    for (int i = 1; i <= count; ++i)
        verses.append(pattern.arg(i));
    return verses;
}

// Reaches the reader's internal text browser through its object name, so the helpers below depend
// on BibleReader naming that child "chapterView".
QTextBrowser* viewOf(BibleReader* reader)
{
    return reader->findChild<QTextBrowser*>("chapterView");
}

QScrollBar* barOf(BibleReader* reader)
{
    return viewOf(reader)->verticalScrollBar();
}

// The text of the page's heading ("John 3").
QString headingOf(BibleReader* reader)
{
    // Splits the reader's plain text into non-empty lines and returns the first one without
    // "Listen", so a line holding that word is skipped on the way to the heading. An empty page,
    // as before any displayChapter, gives an empty string.
    const QStringList lines = reader->currentText().split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (!line.contains("Listen"))
            return line;
    return QString();
}

// Shows the view on screen at a fixed size, so its pages have a layout.
struct ShownView {
    ParallelReader view;
    ShownView(const QString& first, const QString& second)
        : view(first, second)
    {
        // A fixed size keeps the wrapping, and so the scroll ranges compared in
        // scrollBarsAreLinkedBothWays, the same on every run.
        view.resize(1200, 500);
        view.show();
    }
};

} // namespace

class TestParallel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // The first translation has Genesis and John 1 to 4; the second only
        // John 1 to 3, each chapter much shorter.
        QMap<int, QList<QStringList>> esv;
        // Map keys are book numbers (1 and 43 head as Genesis and John); each inner list is one
        // chapter's verses in order.
        esv[1] = {numbered(60, "Genesis one verse %1 is long enough to wrap on a narrow page."),
                  numbered(5, "Genesis two verse %1.")};
        esv[43] = {numbered(3, "John one verse %1."), numbered(3, "John two verse %1."),
                   numbered(60, "John three verse %1 is long enough to wrap on a narrow page."),
                   numbered(3, "John four verse %1.")};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   Fixtures::bibleXml(esv)));
        QMap<int, QList<QStringList>> nt;
        // NTO has no book 1 and no John 4, which the tests on a missing book or chapter rely on.
        nt[43] = {numbered(2, "Jn one %1."), numbered(2, "Jn two %1."), numbered(25, "Jn three %1 is a shorter chapter.")};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishNTOBible.xml",
                                   Fixtures::bibleXml(nt)));
        // The short names checked next come from the file names written above.
        BibleManager::instance()->scanTranslations("bibles");
        QVERIFY(BibleManager::instance()->getTranslation("ESV"));
        QVERIFY(BibleManager::instance()->getTranslation("NTO"));
    }

    void showsOneChapterInBothTranslations()
    {
        // The constructor sets book 1, chapter 1 but renders nothing until displayChapter is
        // called.
        ParallelReader view("ESV", "NTO");
        QCOMPARE(view.v1(), QString("ESV"));
        QCOMPARE(view.v2(), QString("NTO"));
        QCOMPARE(view.book(), 1);
        QCOMPARE(view.chapter(), 1);
        // Nothing shown until asked.
        QVERIFY(view.leftReader()->currentText().isEmpty());
        QVERIFY(view.rightReader()->currentText().isEmpty());

        view.displayChapter(43, 3);
        QCOMPARE(view.book(), 43);
        QCOMPARE(view.chapter(), 3);
        for (BibleReader* reader : {view.leftReader(), view.rightReader()}) {
            QCOMPARE(reader->book(), 43);
            QCOMPARE(reader->chapter(), 3);
            QCOMPARE(headingOf(reader), QString("John 3"));
        }
        // The left page shows the translation's full name while the right keeps its short one;
        // both are the values this fixture produces.
        QCOMPARE(view.leftReader()->translation(), QString("English Standard Version"));
        QCOMPARE(view.rightReader()->translation(), QString("NTO"));
        // Verse 25 present shows the right page holds the whole shorter chapter, not one cut to
        // the left page's length.
        QVERIFY(view.rightReader()->currentText().contains("Jn three 25 is"));

        // currentText labels each page with its short name and separates the two with a blank
        // line.
        QCOMPARE(view.currentText(), "VERSION 1 (ESV):\n" + view.leftReader()->currentText()
                                         + "\n\nVERSION 2 (NTO):\n"
                                         + view.rightReader()->currentText());
    }

    void currentTextKeepsPlaceMarkersOfNames()
    {
        // Names holding %1 and %2 must come out as typed, so the labels are not built by chained
        // QString::arg. With no chapter shown, both pages are empty and each label runs straight
        // into the separator.
        ParallelReader view("%2 odd", "%1 odder");
        QVERIFY(view.currentText().startsWith("VERSION 1 (%2 odd):\n\n\nVERSION 2 (%1 odder):\n"));
    }

    void navigationAsksTheOwner()
    {
        ParallelReader view("ESV", "NTO");
        view.displayChapter(43, 3);
        // The spy starts after displayChapter so it counts only requests raised by the anchors.
        QSignalSpy spy(&view, &ParallelReader::navigateRequested);

        // "Next Chapter" on the left page.
        view.leftReader()->onAnchorClicked(QUrl("next"));
        QCOMPARE(spy.size(), 1);
        // The request carries both translation names, the current book and the target chapter:
        // "next" from John 3 asks for 3 + 1 = 4.
        QCOMPARE(spy.first(), (QVariantList{"ESV", "NTO", 43, 4}));
        // The view does not move by itself.
        QCOMPARE(view.chapter(), 3);
        QCOMPARE(headingOf(view.leftReader()), QString("John 3"));

        // "Previous" on the right page, and the Bible menu; no range check here.
        view.rightReader()->onAnchorClicked(QUrl("prev"));
        QCOMPARE(spy.last(), (QVariantList{"ESV", "NTO", 43, 2}));
        view.displayChapter(43, 1);
        // Emitting the reader's own signal stands for its Bible menu. A delta of -1 from chapter 1
        // gives 1 - 1 = 0, which is forwarded unchecked.
        emit view.rightReader()->navigateRequested(-1);
        QCOMPARE(spy.last(), (QVariantList{"ESV", "NTO", 43, 0}));

        // The owner's answer moves both sides.
        view.displayChapter(43, 4);
        QCOMPARE(headingOf(view.leftReader()), QString("John 4"));
        // The second translation has no John 4: its page stays as it was.
        QCOMPARE(headingOf(view.rightReader()), QString("John 1"));
        QCOMPARE(view.chapter(), 4);
    }

    void aTranslationWithoutTheBookKeepsItsPage()
    {
        ParallelReader view("ESV", "NTO");
        view.displayChapter(43, 2);
        // Saved so the later checks can see that the right page keeps this exact text, not just
        // its heading.
        const QString right = view.rightReader()->currentText();
        view.displayChapter(1, 1);
        QCOMPARE(headingOf(view.leftReader()), QString("Genesis 1"));
        QCOMPARE(view.rightReader()->currentText(), right);
        view.displayChapter(1, 2);
        QCOMPARE(headingOf(view.leftReader()), QString("Genesis 2"));
        QCOMPARE(view.rightReader()->currentText(), right);
        // book() and chapter() follow the request even though one side could not show it.
        QCOMPARE(view.book(), 1);
        QCOMPARE(view.chapter(), 2);
    }

    void scrollBarsAreLinkedBothWays()
    {
        ShownView shown("ESV", "NTO");
        ParallelReader& view = shown.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.displayChapter(43, 3);
        QScrollBar* left = barOf(view.leftReader());
        QScrollBar* right = barOf(view.rightReader());
        // Layout finishes only after events are processed, so QTRY polls until the 60 long verses
        // on the left outgrow the right page's 25 short ones.
        QTRY_VERIFY(left->maximum() > right->maximum());
        QVERIFY(right->maximum() > 0);

        // The link copies the raw value, not a proportion: left set to half of right's maximum
        // puts right at exactly that value.
        left->setValue(right->maximum() / 2);
        QCOMPARE(right->value(), right->maximum() / 2);
        right->setValue(right->maximum() / 3);
        QCOMPARE(left->value(), right->maximum() / 3);

        // The shorter page stays at its end while the longer one scrolls on.
        left->setValue(left->maximum());
        QCOMPARE(left->value(), left->maximum());
        QCOMPARE(right->value(), right->maximum());
        right->setValue(right->maximum() - 1);
        QCOMPARE(left->value(), right->maximum() - 1);

        // The wheel on the right page moves the left one too.
        const int before = left->value();
        // An angle delta of (0, -240) is two standard 120-unit wheel steps downward, sent to the
        // right browser's viewport where wheel scrolling is handled.
        QWheelEvent wheel(QPointF(50, 50), view.rightReader()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewOf(view.rightReader())->viewport(), &wheel);
        QCOMPARE(left->value(), right->value());
        // The wheel must move the pages unless the right one was already at its end, since the
        // right bar clamps there.
        QVERIFY(left->value() != before || right->value() == right->maximum());
    }

    void themeAndFontSizeReachBothReaders()
    {
        ParallelReader view("ESV", "NTO");
        view.displayChapter(43, 1);
        // Each theme code is checked only by a colour that must appear in both browsers' style
        // sheets.
        view.applyTheme(2);
        for (BibleReader* reader : {view.leftReader(), view.rightReader()})
            QVERIFY(viewOf(reader)->styleSheet().contains("#f3f3f3"));
        view.applyTheme(1);
        for (BibleReader* reader : {view.leftReader(), view.rightReader()})
            QVERIFY(viewOf(reader)->styleSheet().contains("#1e1e1e"));

        // The size reaches each page as a pixel font size in the document's HTML.
        view.setFontSize(27);
        for (BibleReader* reader : {view.leftReader(), view.rightReader()})
            QVERIFY(viewOf(reader)->document()->toHtml().contains("font-size:27px"));
    }

    void aTabPageThatIsNeverSaved()
    {
        ParallelReader view("ESV", "NTO");
        view.displayChapter(43, 3);
        // Upcasting exercises the TabPage and TabMenus bases. The view has no workspace entry and
        // never reports unsaved changes. Leaving is always confirmed, for closing a tab and for
        // quitting, and it adds no menus or actions.
        TabPage* page = &view;
        QCOMPARE(page->workspaceEntry(), QString());
        QVERIFY(!page->hasUnsavedChanges());
        QVERIFY(page->confirmLeave(TabPage::Leave::Close, 2));
        QVERIFY(page->confirmLeave(TabPage::Leave::Quit, 2));
        TabMenus* menus = &view;
        QVERIFY(menus->menus().isEmpty());
        QVERIFY(menus->fileActions().isEmpty());
        QVERIFY(menus->viewActions().isEmpty());
    }
};

QTEST_MAIN(TestParallel)
#include "tst_parallel.moc"
