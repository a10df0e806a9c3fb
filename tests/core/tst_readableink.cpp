/*
 * Checks ReadableInk::adapt, which rewrites the colours an outside QTextDocument carries so its
 * text reads on a given surface. It also checks the contrast, grey and compositing helpers adapt
 * rests on. Each data row loads HTML and adapts it to the dark or the light surface. The test then
 * finds the run holding "mark" and reads back its ink and background, or the background of its
 * block or table cell. An empty expected colour means the brush was removed or left as NoBrush.
 */
#include "testenv.h"

#include "core/readableink.h"

#include <QLinearGradient>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

// Outside colours on a surface: greys go, inks and backgrounds stay where
// the text reads on them, and a grey ink stays with a colour of its own.
namespace {

// Two colours: the surface's ground, then its own text colour, which is the ink used wherever an
// outside colour is dropped.
const Surface kDark{QColor("#1e1e1e"), QColor("#d4d4d4")};
const Surface kLight{QColor("#ffffff"), QColor("#1a1a1a")};

// The format of the first run whose text holds "mark".
QTextCharFormat markFormat(const QTextDocument& document)
{
    // Walks every block, and every fragment within it, in document order; the first fragment
    // holding "mark" wins.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains("mark"))
                return it.fragment().charFormat();
        }
    }
    // With no such fragment the format is empty, so both brush checks read as dropped.
    return QTextCharFormat();
}

// find returns a null cursor when the text is absent, and its block is then invalid.
QTextBlock markBlock(const QTextDocument& document) { return document.find("mark").block(); }

// An absent property and a NoBrush compare alike as empty, so a dropped colour passes either way.
// Otherwise the result is the lower-case #rrggbb name, without alpha.
QString brushName(const QTextFormat& format, int property)
{
    if (!format.hasProperty(property) || format.brushProperty(property).style() == Qt::NoBrush)
        return QString();
    return format.brushProperty(property).color().name();
}

} // namespace

class TestReadableInk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void contrastAndGrey()
    {
        // Black on white is 21:1, checked to one decimal by rounding ten times the ratio.
        QCOMPARE(qRound(ReadableInk::contrast(Qt::black, Qt::white) * 10), 210);
        // A colour against itself is exactly 1:1.
        QCOMPARE(ReadableInk::contrast(QColor("#123456"), QColor("#123456")), 1.0);
        // The cut between grey and not lies between a channel spread of 24 (100 to 124) and 25
        // (100 to 125).
        QVERIFY(ReadableInk::isGrey(QColor("#222222")));
        QVERIFY(ReadableInk::isGrey(QColor(100, 110, 124)));
        QVERIFY(!ReadableInk::isGrey(QColor(100, 110, 125)));
        // over lays the first colour on the second by its alpha: at alpha 0 the result is pure
        // black.
        QCOMPARE(ReadableInk::over(QColor(255, 255, 255, 0), Qt::black), QColor(Qt::black));
        // At alpha 128, red is about 255 × 128/255 + 0 = 128, allowed 1 off for rounding.
        const QColor half = ReadableInk::over(QColor(255, 255, 255, 128), Qt::black);
        QVERIFY(qAbs(half.red() - 128) <= 1);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("foreground"); // empty: dropped
        QTest::addColumn<QString>("background");

        // #222 is grey, so it is dropped on both surfaces and the surface's own ink is used.
        const QString grey = "<p>a <span style=\"color:#222\">mark</span></p>";
        QTest::newRow("grey ink, dark") << grey << true << ""
                                        << "";
        QTest::newRow("grey ink, light") << grey << false << ""
                                         << "";
        // The rgb() form is read like hex.
        const QString rgbGrey = "<p><span style=\"color:rgb(34,34,34)\">mark</span></p>";
        QTest::newRow("rgb() grey, light") << rgbGrey << false << ""
                                           << "";
        // #c00 does not reach reading contrast on #1e1e1e, so it goes on the dark surface; on
        // white it reads and stays as #cc0000.
        const QString red = "<p><span style=\"color:#c00\">mark</span></p>";
        QTest::newRow("red where it does not read") << red << true << ""
                                                    << "";
        QTest::newRow("red where it reads") << red << false << "#cc0000"
                                            << "";
        // An ink that comes with its own background is kept as a pair on either surface.
        const QString paired =
            "<p><span style=\"background-color:#ffff00;color:#000000\">mark</span></p>";
        QTest::newRow("highlight with its own ink, dark") << paired << true << "#000000"
                                                          << "#ffff00";
        QTest::newRow("highlight with its own ink, light") << paired << false << "#000000"
                                                           << "#ffff00";
        // With no ink of its own, the highlight stays only if the surface ink reads on it. #d4d4d4
        // does not on yellow, so it is dropped on dark; #1a1a1a does, so it is kept on light.
        const QString highlight = "<p><span style=\"background-color:#ffff00\">mark</span></p>";
        QTest::newRow("highlight the light ink cannot read on") << highlight << true << ""
                                                                << "";
        QTest::newRow("highlight the dark ink reads on") << highlight << false << ""
                                                         << "#ffff00";
        // White counts as grey, so the band goes even on the light surface.
        const QString band = "<p><span style=\"background-color:#ffffff\">mark</span></p>";
        QTest::newRow("white band, dark") << band << true << ""
                                          << "";
        QTest::newRow("white band, light") << band << false << ""
                                           << "";
        // The grey ink does not read on navy and goes. The light surface ink does read on navy, so
        // the background stays.
        const QString greyOnBadPair =
            "<p><span style=\"background-color:#000080;color:#111111\">mark</span></p>";
        QTest::newRow("grey ink not reading on its colour") << greyOnBadPair << true << ""
                                                            << "#000080";
        // A font color attribute is treated like a style colour.
        const QString navy = "<p><font color=navy>mark</font></p>";
        QTest::newRow("font color navy, dark") << navy << true << ""
                                               << "";
        QTest::newRow("font color navy, light") << navy << false << "#000080"
                                                << "";
        // A colour from a style sheet in the head is caught too.
        const QString styled = "<html><head><style>p.body{color:#000}</style></head>"
                               "<body><p class=\"body\">mark</p></body></html>";
        QTest::newRow("style sheet black, dark") << styled << true << ""
                                                 << "";
        // At alpha 0.2 the ink is laid over the page before contrast is measured and fails. At
        // 0.95 it reads and is kept, named #ffc800 without its alpha.
        const QString faint = "<p><span style=\"color:rgba(255,200,0,0.2)\">mark</span></p>";
        QTest::newRow("faint ink over the page") << faint << true << ""
                                                 << "";
        const QString strong = "<p><span style=\"color:rgba(255,200,0,0.95)\">mark</span></p>";
        QTest::newRow("nearly opaque ink that reads") << strong << true << "#ffc800"
                                                      << "";
        // Light blue reads on the dark ground but not on white.
        const QString lightBlue = "<p><span style=\"color:#66aaff\">mark</span></p>";
        QTest::newRow("light blue reads on dark") << lightBlue << true << "#66aaff"
                                                  << "";
        QTest::newRow("light blue fails on light") << lightBlue << false << ""
                                                   << "";
    }

    void runs()
    {
        QFETCH(QString, html);
        QFETCH(bool, dark);
        QFETCH(QString, foreground);
        QFETCH(QString, background);
        QTextDocument document;
        document.setHtml(html);
        ReadableInk::adapt(&document, dark ? kDark : kLight);
        const QTextCharFormat format = markFormat(document);
        QCOMPARE(brushName(format, QTextFormat::ForegroundBrush), foreground);
        QCOMPARE(brushName(format, QTextFormat::BackgroundBrush), background);
        // Adapting never loses the text itself.
        QVERIFY(document.toPlainText().contains("mark"));
    }

    void blocksAndCells_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("dark");
        // Empty means the block's or cell's background was dropped.
        QTest::addColumn<QString>("container"); // the block's or cell's colour left; empty: dropped
        QTest::addColumn<QString>("foreground");

        // A block background follows the same rules as a run's: yellow goes where the surface's
        // light ink cannot read on it.
        const QString yellowBlock = "<p style=\"background-color:#ffff00\">mark</p>";
        QTest::newRow("yellow paragraph, dark") << yellowBlock << true << ""
                                                << "";
        QTest::newRow("yellow paragraph, light") << yellowBlock << false << "#ffff00"
                                                 << "";
        // A white cell is grey, so it is dropped.
        const QString whiteCell = "<table><tr><td bgcolor=\"#ffffff\">mark</td></tr></table>";
        QTest::newRow("white cell, dark") << whiteCell << true << ""
                                          << "";
        // White ink is grey, but it stays because it reads on the navy cell; ink and cell are kept
        // on either surface.
        const QString navyCell = "<table><tr><td bgcolor=\"#000080\"><span "
                                 "style=\"color:#ffffff\">mark</span></td></tr></table>";
        QTest::newRow("white on a navy cell, dark") << navyCell << true << "#000080"
                                                    << "#ffffff";
        QTest::newRow("white on a navy cell, light") << navyCell << false << "#000080"
                                                     << "#ffffff";
        // Black ink on a pale cell keeps the cell even on the dark surface.
        const QString paleCell = "<table><tr><td bgcolor=\"#ffeecc\"><span "
                                 "style=\"color:#000000\">mark</span></td></tr></table>";
        QTest::newRow("black on a pale cell, dark") << paleCell << true << "#ffeecc"
                                                    << "#000000";
        // Without ink, the light surface ink cannot read on #ffeecc, so the cell colour goes.
        const QString cellNoInk = "<table><tr><td bgcolor=\"#ffeecc\">mark</td></tr></table>";
        QTest::newRow("a pale cell the light ink cannot read on") << cellNoInk << true << ""
                                                                  << "";
    }

    void blocksAndCells()
    {
        QFETCH(QString, html);
        QFETCH(bool, dark);
        QFETCH(QString, container);
        QFETCH(QString, foreground);
        QTextDocument document;
        document.setHtml(html);
        ReadableInk::adapt(&document, dark ? kDark : kLight);
        const QTextCursor at = document.find("mark");
        QString left;
        // A cell's background sits on the table cell's format, not on the block's, so the lookup
        // depends on where "mark" lies.
        if (QTextTable* table = at.currentTable())
            left = brushName(table->cellAt(at).format(), QTextFormat::BackgroundBrush);
        else
            left = brushName(markBlock(document).blockFormat(), QTextFormat::BackgroundBrush);
        QCOMPARE(left, container);
        QCOMPARE(brushName(markFormat(document), QTextFormat::ForegroundBrush), foreground);
    }

    // A gradient or a texture is not one colour the text could read on.
    void gradientsAndTexturesGo()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        // Built directly, since HTML does not give gradient or pattern brushes.
        QTextCharFormat format;
        QLinearGradient gradient(0, 0, 10, 0);
        gradient.setColorAt(0, Qt::yellow);
        gradient.setColorAt(1, Qt::cyan);
        format.setForeground(QBrush(gradient));
        format.setBackground(QBrush(Qt::yellow, Qt::Dense4Pattern));
        cursor.insertText("mark", format);
        ReadableInk::adapt(&document, kDark);
        const QTextCharFormat left = markFormat(document);
        // The properties must be removed outright, not merely set to NoBrush.
        QVERIFY(!left.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!left.hasProperty(QTextFormat::BackgroundBrush));
    }

    // The page's colour from outside goes with the rest of its paper.
    void documentBackgroundGoes()
    {
        QTextDocument document;
        // A body bgcolor becomes the root frame's background.
        document.setHtml("<body bgcolor=\"#ffffff\"><p>mark</p></body>");
        ReadableInk::adapt(&document, kDark);
        QCOMPARE(brushName(document.rootFrame()->frameFormat(), QTextFormat::BackgroundBrush),
                 QString());
    }

    // The text and everything but the colours stay as they were.
    void onlyColoursChange()
    {
        QTextDocument document;
        // The greys on the heading and the bold run are dropped; weight, anchor and text must not
        // change.
        document.setHtml("<h2 style=\"color:#222\">Heading</h2><p><b style=\"color:#333\">bold"
                         "</b> <i>italic</i> <a href=\"#x\">link</a></p>");
        const QString before = document.toPlainText();
        ReadableInk::adapt(&document, kDark);
        QCOMPARE(document.toPlainText(), before);
        const QTextCharFormat bold = document.find("bold").charFormat();
        QCOMPARE(bold.fontWeight(), int(QFont::Bold));
        QVERIFY(!bold.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(document.find("link").charFormat().isAnchor());
        QVERIFY(!document.find("Heading").charFormat().hasProperty(QTextFormat::ForegroundBrush));
        // A null document: the test only finishes if this call returns without crashing.
        ReadableInk::adapt(nullptr, kDark);
    }
};

// QTEST_MAIN, since QTextDocument layout can need fonts from a GUI application.
QTEST_MAIN(TestReadableInk)
#include "tst_readableink.moc"
