// The help window over the compiled-in guide.
#include "promptanswerer.h"
#include "testenv.h"

#include "app/helpwindow.h"
#include "app/mainwindow.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

namespace {

// Topics in display order, each a visible title and the anchor name stored under Qt::UserRole. Row
// 0 is the welcome topic with anchor top; rows 1 to 18 match the numbered h2 sections of the
// guide.
const QList<QPair<QString, QString>> kExpected = {
    {"Welcome & Getting Started", "top"},
    {"Bible Reader", "bible"},
    {"Word Study & Interlinear", "wordstudy"},
    {"Commentaries", "commentary"},
    {"Listen (Text-to-Speech)", "listen"},
    {"Notes", "notes"},
    {"Global Search", "search"},
    {"Sermon Builder", "sermonbuilder"},
    {"Slide Builder & Presenting", "slides"},
    {"Sermon Library", "sermonlibrary"},
    {"Preaching Calendar", "calendar"},
    {"Pastoral Care", "pastoralcare"},
    {"Bible Reading Plans", "readingplans"},
    {"Bulletin Builder", "bulletin"},
    {"AI Biblical Assistant", "ai"},
    {"Personal Library", "library"},
    {"Settings & Customization", "settings"},
    {"Tips to Get the Most Out of It", "tips"},
    {"Updates & Support", "support"},
};

QString guide()
{
    // Reads the guide straight from the Qt resource. An empty string means the resource could not
    // be opened, which guideHasEveryAnchorAndHeading rejects.
    QFile f(":/help.html");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Anchor names and outside links as the page view parsed them.
void scanDocument(QTextDocument* doc, QStringList* names, QList<int>* linkPositions, QStringList* links)
{
    // Walks every block and every fragment in it, collecting anchor names at both levels. For
    // https links it also records a position in the middle of the link text, so a click there
    // lands on the link.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // An empty anchor before a heading lands on the heading's block.
        *names += block.charFormat().anchorNames();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            *names += format.anchorNames();
            // Only https hrefs count as outside links; internal anchor links are skipped.
            if (format.isAnchor() && format.anchorHref().startsWith("https://")) {
                *linkPositions << fragment.position() + fragment.length() / 2;
                *links << format.anchorHref();
            }
        }
    }
}

} // namespace

// Receives the https URLs that QDesktopServices would otherwise hand to the system browser, and
// records them in arrival order.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestHelpWindow : public QObject
{
    Q_OBJECT

    UrlCatcher browser;

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Registered once for the whole run, so any https URL the help window opens lands in
        // browser.urls and no browser starts. The catcher is a member, so it lives as long as the
        // registration is used.
        QDesktopServices::setUrlHandler("https", &browser, "open");
    }

    void topics()
    {
        HelpWindow w;
        QCOMPARE(w.windowTitle(), QString("Quillory - Help Guide"));
        // The window deletes itself when closed, which helpMenuOpensAWindowEachTime relies on.
        QCOMPARE(w.size(), QSize(1000, 700));
        QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w.topicList()->count(), kExpected.size());
        for (int i = 0; i < kExpected.size(); ++i) {
            QCOMPARE(w.topicList()->item(i)->text(), kExpected[i].first);
            QCOMPARE(w.topicList()->item(i)->data(Qt::UserRole).toString(), kExpected[i].second);
        }
        // The window opens on the welcome topic.
        QCOMPARE(w.topicList()->currentRow(), 0);
        // The guide is shown as read from the resource, its own resources
        // found beside it.
        QCOMPARE(w.page()->document()->baseUrl(), QUrl("qrc:/help.html"));
        QVERIFY(w.page()->toPlainText().contains(u"Quillory — Help Guide"));
    }

    void guideHasEveryAnchorAndHeading()
    {
        const QString html = guide();
        QVERIFY(!html.isEmpty());
        QVERIFY(html.contains("<h1>Quillory — Help Guide</h1>"));
        QVERIFY(html.contains("class=\"feature-box\""));
        QVERIFY(html.contains("class=\"tip-box\""));
        QVERIFY(html.contains(".feature-box { background-color: #252526; border-left: 4px solid #007acc;"));

        // Sections 1 to 18, in the order of the topics after the welcome.
        QStringList headings;
        // The match is non-greedy, so each h2 is captured separately. &amp; is turned back into &
        // so the headings compare equal to the topic titles.
        QRegularExpressionMatchIterator it = QRegularExpression("<h2>(.*?)</h2>").globalMatch(html);
        while (it.hasNext())
            headings << it.next().captured(1).replace("&amp;", "&");
        QStringList expected;
        // Headings are numbered from 1 and skip the welcome topic, e.g. row 1 expects "1. Bible
        // Reader".
        for (int i = 1; i < kExpected.size(); ++i)
            expected << QString("%1. %2").arg(i).arg(kExpected[i].first);
        QCOMPARE(headings, expected);

        // Each section opens with its anchor.
        for (int i = 1; i < kExpected.size(); ++i)
            QVERIFY2(html.contains(QString("<a name=\"%1\"></a>\n<h2>%2.").arg(kExpected[i].second).arg(i)),
                     qPrintable(kExpected[i].second));

        HelpWindow w;
        QStringList names;
        QList<int> positions;
        QStringList links;
        // Beyond the raw HTML, every anchor, top included, must survive parsing into the text
        // document the window shows.
        scanDocument(w.page()->document(), &names, &positions, &links);
        for (const auto& topic : kExpected)
            QVERIFY2(names.contains(topic.second), qPrintable(topic.second));
    }

    void topicsScroll()
    {
        HelpWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QScrollBar* bar = w.page()->verticalScrollBar();
        // The page must be taller than the view, or no topic could scroll it.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        w.topicList()->setCurrentRow(17); // Tips, late in the page
        QVERIFY(bar->value() > 0);
        const int tips = bar->value();
        // Row 5 (Notes) lies above Tips, so it must scroll less far.
        w.topicList()->setCurrentRow(5);
        QVERIFY(bar->value() > 0 && bar->value() < tips);
        w.topicList()->setCurrentRow(0);
        QCOMPARE(bar->value(), 0);

        // Every topic moves the page from its top, each no higher than the one before.
        int previous = 0;
        for (int row = 1; row < kExpected.size(); ++row) {
            // Going back to row 0 before each row makes every selection a real change of the
            // current row.
            w.topicList()->setCurrentRow(0);
            w.topicList()->setCurrentRow(row);
            // >= rather than > lets two topics end at the same scroll value, as when the page can
            // scroll no further near its end.
            QVERIFY2(bar->value() > 0 && bar->value() >= previous, qPrintable(kExpected[row].first));
            previous = bar->value();
        }
    }

    void outsideLinkGoesToTheBrowser()
    {
        HelpWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList names;
        QList<int> positions;
        QStringList links;
        scanDocument(w.page()->document(), &names, &positions, &links);
        QVERIFY(!positions.isEmpty());

        // Selecting the last topic scrolls the page first; ensureCursorVisible then brings the
        // first outside link into view so its centre can be clicked.
        w.topicList()->setCurrentRow(18);
        QTextCursor cursor(w.page()->document());
        cursor.setPosition(positions.first());
        w.page()->setTextCursor(cursor);
        w.page()->ensureCursorVisible();
        const QPoint at = w.page()->cursorRect(cursor).center();
        QTest::mouseClick(w.page()->viewport(), Qt::LeftButton, {}, at);
        // QTRY waits for the click to pass through the event loop. Exactly one URL must arrive,
        // and it must equal the link's href.
        QTRY_COMPARE(browser.urls.size(), 1);
        QCOMPARE(browser.urls.first(), QUrl(links.first()));
        // The page stays on the guide.
        QVERIFY(w.page()->source().isEmpty());
        QVERIFY(w.page()->toPlainText().contains(u"Quillory — Help Guide"));
    }

    void helpMenuOpensAWindowEachTime()
    {
        PromptAnswerer answers;
        MainWindow main;
        QAction* help = nullptr;
        // Finds the action by its text; if several match, the last one is used.
        for (QAction* a : main.helpMenu()->actions())
            if (a->text() == "Help")
                help = a;
        QVERIFY(help);
        help->trigger();
        help->trigger();
        // Each trigger must create a separate HelpWindow owned by the main window rather than
        // reuse one.
        const QList<HelpWindow*> windows = main.findChildren<HelpWindow*>();
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0]->isVisible() && windows[1]->isVisible());
        QVERIFY(!windows[0]->isModal());
        // The QPointer turns null once the window is deleted. Closing it schedules the deletion,
        // so QTRY waits for the event loop to run it.
        QPointer<HelpWindow> first = windows[0];
        first->close();
        QTRY_VERIFY(!first);
        QCOMPARE(main.findChildren<HelpWindow*>().size(), 1);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
