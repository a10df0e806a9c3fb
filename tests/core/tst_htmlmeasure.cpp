/*
 * Tests HtmlMeasure, a single pass over HTML that reports sizes such as element, block and table
 * depth, text and element counts, table cells, picture sides and whether a table part stands where
 * Qt hides it. Many expectations are checked against what QTextDocument::setHtml really builds, by
 * walking its frame tree with the helpers in the anonymous namespace. Random markup from fixed
 * seeds cross-checks table depth and cell counts against Qt, and the Meter fed in small pieces
 * must equal measure() on the whole text. Other tests check the view limits through fitsView() and
 * passes(), the stop at the first count past a limit, and shown(), which drops scripts and
 * processing instructions before anything is measured.
 */
#include "core/htmlmeasure.h"

#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace {

QString nested(int depth, const QString& open, const QString& close)
{
    // nested(2, "<a>", "</a>") gives "<a><a>x</a></a>": depth openings, one "x", depth closings.
    return open.repeated(depth) + "x" + close.repeated(depth);
}

QString nested(int depth, const QString& tag)
{
    // nested(3, "div") gives three opening div tags, "x", then three closing ones.
    return nested(depth, "<" + tag + ">", "</" + tag + ">");
}

// The deepest nesting of QTextTable frames under `frame`.
int tableNesting(const QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) {
        // Non-table frames pass their children's depth through unchanged, and each QTextTable adds
        // one, so a table inside a table's cell gives 2.
        const int below = tableNesting(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0);
        deepest = qMax(deepest, below);
    }
    return deepest;
}

// The cells of the tables under `frame`: each table's rows times columns.
qint64 tableCells(const QTextFrame* frame)
{
    // rows times columns counts every grid position, including those merged by spans, and is
    // multiplied as qint64 so large grids cannot overflow an int.
    qint64 cells = 0;
    for (QTextFrame* child : frame->childFrames()) {
        if (const auto* table = qobject_cast<QTextTable*>(child))
            cells += qint64(table->rows()) * table->columns();
        // Recurses into every child, tables included, so tables nested inside cells add their own
        // cells.
        cells += tableCells(child);
    }
    return cells;
}

// The cells of the tables Qt builds of `html`.
qint64 qtTableCells(const QString& html)
{
    // A fresh document per call, so nothing built from one sample carries over into the next.
    QTextDocument document;
    document.setHtml(html);
    return tableCells(document.rootFrame());
}

// The tables nested in one another in what Qt builds of `html`.
int qtTableNesting(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return tableNesting(document.rootFrame());
}

// Pieces of markup for random documents: table parts inside and outside
// tables, the closings Qt ignores or follows, names read as Qt reads them.
const char* const kPieces[] = {"<table>",
                               "</table>",
                               "<tr>",
                               "</tr>",
                               "<td>",
                               "</td>",
                               "<th>",
                               "</th>",
                               "<caption>",
                               "</caption>",
                               "<tbody>",
                               "</tbody>",
                               "<thead>",
                               "<tfoot>",
                               "<p>",
                               "</p>",
                               "<li>",
                               "</li>",
                               "<ul>",
                               "</ul>",
                               "<ol>",
                               "<div>",
                               "</div>",
                               "<b>",
                               "</b>",
                               "<dl>",
                               "<dt>",
                               "<dd>",
                               "<body>",
                               "<html>",
                               "<table/>",
                               "<td/>",
                               "<tr/>",
                               "x",
                               "<br>",
                               "<img>",
                               "<span>",
                               "</span>",
                               "<col>",
                               "<input>",
                               "<option>",
                               "<h1>",
                               "</h1>",
                               "<blockquote>",
                               "</blockquote>",
                               "<t&#100;>",
                               "< td>",
                               "<\"td\">",
                               "<p title=\"<td>\">",
                               "<p title=a\"b>",
                               "<!--",
                               "-->",
                               "<td colspan=2>",
                               "<td rowspan=3>",
                               "</tr >",
                               "</TD>",
                               "<TABLE>",
                               "<td",
                               "&amp;",
                               "<a title='x\\'<td>'>",
                               "&#60;td>",
                               "<head>",
                               "</head>",
                               "<title>",
                               "</title>"};

QString randomMarkup(QRandomGenerator& random)
{
    const int pieces = int(sizeof(kPieces) / sizeof(kPieces[0]));
    QString html;
    // bounded() excludes its upper bound, so a sample has 5 to 59 pieces.
    const int length = random.bounded(5, 60);
    for (int i = 0; i < length; ++i)
        html += QString::fromLatin1(kPieces[random.bounded(pieces)]);
    return html;
}

// A manuscript as the editor writes it: tables made with the cursor,
// `depth` deep, a paragraph in each cell.
QString cursorBuiltTables(int depth)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Before"));
    for (int level = 0; level < depth; ++level) {
        // Each level inserts a 2x2 table at the cursor and moves the cursor into its cell (1,1),
        // so the next level's table is built inside that cell.
        QTextTable* table = cursor.insertTable(2, 2);
        cursor = table->cellAt(1, 1).firstCursorPosition();
        cursor.insertText(QStringLiteral("cell %1").arg(level + 1));
        // A separate cursor writes cell (0,0), leaving the main cursor in cell (1,1) for the next
        // level.
        table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("first"));
    }
    // toHtml() gives Qt's own markup for the nested tables, the form fed back to the measure.
    return document.toHtml();
}

// An EPUB page as a book's XHTML holds it.
QString epubPage(int number, bool closedHead = true, const QString& script = QString())
{
    // After the first arg() fills every %1, the two-argument arg() fills %2 with the script and %3
    // with "</head>" or nothing.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta charset=\"utf-8\"/>"
               "<title>Chapter %1</title><link rel=\"stylesheet\" type=\"text/css\" "
               "href=\"style.css\"/><style>p { margin: 0 } td > p { color: #333 }</style>%2%3"
               "<body><h1 id=\"c%1\">Chapter %1</h1><p class=\"first\">In the beginning &amp; "
               "after &#8212; a <em>word</em>.</p><table><tr><th>Greek</th><th>English</th></tr>"
               "<tr><td><p>logos</p></td><td>word<br/>speech</td></tr></table><ul><li>one</li>"
               "<li>two<ul><li>inner</li></ul></li></ul><p><img src=\"f%1.png\" alt=\"\" "
               "width=\"600\" height=\"400\"/></p></body></html>\n")
        .arg(number)
        .arg(script, closedHead ? QStringLiteral("</head>") : QString());
}

// A spreadsheet's rows as pasted: `columns` cells each, col elements first.
QString pastedTable(int columns, int rows)
{
    // Starts with one col element per column before any row; cell r, c holds r * columns + c.
    QString html = QStringLiteral("<html><body><table border=1 cellspacing=0>");
    for (int c = 0; c < columns; ++c)
        html += QStringLiteral("<col width=64>");
    for (int r = 0; r < rows; ++r) {
        html += QStringLiteral("<tr height=20>");
        for (int c = 0; c < columns; ++c)
            html += QStringLiteral("<td>%1</td>").arg(r * columns + c);
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></body></html>");
}

bool sameSize(const HtmlMeasure::Size& a, const HtmlMeasure::Size& b)
{
    // Compares eight fields; cells is not among them.
    return a.chars == b.chars && a.elements == b.elements && a.blockDepth == b.blockDepth
        && a.tableDepth == b.tableDepth && a.elementDepth == b.elementDepth
        && a.voidDepth == b.voidDepth && a.pictureSide == b.pictureSide
        && a.hiddenTable == b.hiddenTable;
}

} // namespace

// The one pass that measures HTML from outside: what counts as depth, and
// that hostile markup neither fools it nor makes it slow.
class TestHtmlMeasure : public QObject
{
    Q_OBJECT
private slots:
    void depths_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("elementDepth");
        QTest::addColumn<int>("tableDepth");
        QTest::addColumn<int>("blockDepth");

        QTest::newRow("plain text") << "just words" << 0 << 0 << 0;
        // Spans add to element depth but not to block depth.
        QTest::newRow("64 spans") << nested(64, "span") << 64 << 0 << 0;
        QTest::newRow("65 divs") << nested(65, "div") << 65 << 0 << 65;
        // Each ul adds one to element and block depth; the li inside it adds nothing.
        QTest::newRow("lists count, items do not")
            << nested(20, "<ul><li>", "</li></ul>") << 20 << 0 << 20;
        // Nine tables give nine for all three depths: tbody, tr and td add nothing.
        QTest::newRow("tables count, rows and cells do not")
            << nested(9, "<table><tbody><tr><td>", "</td></tr></tbody></table>") << 9 << 9 << 9;
        // The deepest chain, such as html, body, div, is three elements, and only the div adds
        // block depth.
        QTest::newRow("html, head and body count")
            << "<html><head><title>t</title></head><body><div>x</div></body></html>" << 3 << 0 << 1;
        QTest::newRow("br, img, hr and meta never open; link does")
            << QString("<br><img src='a'><hr><input><meta><link>").repeated(100) << 100 << 0 << 0;
        QTest::newRow("self-closed tags never open")
            << QString("<div/><span />").repeated(100) << 0 << 0 << 0;
        // Fifty siblings each ten deep still give ten: closed elements give their depth back.
        QTest::newRow("closed siblings do not add up")
            << nested(10, "div").repeated(50) << 10 << 0 << 10;
        // The div and 60 span and b tags reach 61; the closing div closes all of them, so the ten
        // i elements after reach only ten.
        QTest::newRow("a closing tag closes what opened since")
            << "<div>" + QString("<span><b>").repeated(30) + "</div>" + nested(10, "i") << 61 << 0
            << 1;
        // The stray closing span and table tags close nothing, so the three divs stay nested.
        QTest::newRow("an unmatched closing tag is ignored")
            << "<div><div>" + QString("</span></table>").repeated(10) + "<div>" << 3 << 0 << 3;
        QTest::newRow("upper case closes lower case")
            << QString("<DIV>x</div>").repeated(100) << 1 << 0 << 1;
        // Each p closes the one before, and in these rows p adds to neither depth: the five em
        // elements alone give 5.
        QTest::newRow("unclosed paragraphs close each other")
            << QString("<p>x").repeated(1000) + nested(5, "em") << 5 << 0 << 0;
        // Cells and rows left open close one another inside the one table.
        QTest::newRow("unclosed cells in unclosed rows")
            << "<table>" + QString("<tr><td>a<td>b").repeated(100) + "</table>" << 1 << 1 << 1;
        // A '<' inside a quoted attribute value is not a tag, so only the three real divs count.
        QTest::newRow("a tag in a quoted attribute")
            << "<p title='<div><div>'>x</p>" + nested(3, "div") << 3 << 0 << 3;
        // Qt reads tags in a script: "<b" runs on to the script's '>', and
        // the '/' of "</script" on the way closes it; the script stays open.
        QTest::newRow("script text is markup")
            << "<script>if (a<b && c<d) x();</script>" + nested(2, "div") << 3 << 0 << 2;
        // Tags inside a comment are not counted.
        QTest::newRow("comments are not markup")
            << "<!-- <div><div><div> -->" + nested(1, "div") << 1 << 0 << 1;
        // Every '<' opens a tag: "< 2" is an element, and its tag runs on
        // to the next '>', here the end.
        QTest::newRow("a stray angle bracket") << "1 < 2 <3 <" << 1 << 0 << 0;
        // Each p closes the b and i left open in the paragraph before, so depth stays at 2.
        QTest::newRow("a paragraph closes what is open in the paragraph before")
            << QString("<p><b><i>x").repeated(100) << 2 << 0 << 0;
        // Each caption followed by a cell opens another table around the cell, inside the one
        // still open: five repetitions give five tables and element depth 10.
        QTest::newRow("a cell outside a row opens a table")
            << QString("<caption><td>x").repeated(5) << 10 << 5 << 5;
        // The 300 col, input and option tags add nothing to element or block depth, so the two
        // divs give 2.
        QTest::newRow("col, input and option nest apart")
            << "<div>" + QString("<col><input><option>").repeated(100) + "<div>" << 2 << 0 << 2;
    }

    void depths()
    {
        QFETCH(QString, html);
        QFETCH(int, elementDepth);
        QFETCH(int, tableDepth);
        QFETCH(int, blockDepth);
        const HtmlMeasure::Size size = HtmlMeasure::measure(html);
        QCOMPARE(size.elementDepth, elementDepth);
        QCOMPARE(size.tableDepth, tableDepth);
        QCOMPARE(size.blockDepth, blockDepth);
        // Whatever the row, the measured table depth is never below what Qt builds.
        QVERIFY(size.tableDepth >= qtTableNesting(html));
    }

    void textAndElements()
    {
        const HtmlMeasure::Size size =
            HtmlMeasure::measure(u"<p class=\"a\">Tom &amp; Jerry&#8217;s &bogus</p><br/>");
        // Compared as a length only: the two entities decode to one character each, and the
        // unknown "&bogus" stays as written, 20 characters in all.
        QCOMPARE(size.chars, qint64(QString("Tom & Jerry's &bogus").size()));
        // The p and the br are the only two elements.
        QCOMPARE(size.elements, qint64(2));
    }

    void viewLimits_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fits");
        QTest::newRow("64 divs") << nested(64, "div") << true;
        // 65 divs are one past the view's block depth.
        QTest::newRow("65 divs") << nested(65, "div") << false;
        QTest::newRow("8 tables") << nested(8, "<table><tr><td>", "</td></tr></table>") << true;
        // Nine nested tables are one past the view's table depth.
        QTest::newRow("9 tables") << nested(9, "<table><tr><td>", "</td></tr></table>") << false;
        // Spans add no block depth, yet 100,000 of them are still refused.
        QTest::newRow("100,000 spans") << nested(100000, "span") << false;
        // 2,000 tables left open nest 2,000 deep, far past the view's table depth.
        QTest::newRow("2,000 unclosed tables")
            << QString("<table><tr><td>").repeated(2000) << false;
    }

    void viewLimits()
    {
        QFETCH(QString, html);
        QFETCH(bool, fits);
        // Measures with the view limits, then asks fitsView() of the resulting Size.
        QCOMPARE(HtmlMeasure::fitsView(HtmlMeasure::measure(html, HtmlMeasure::viewLimits())),
                 fits);
    }

    // The measure stops at the first count past its limit.
    void stopsAtTheLimit()
    {
        HtmlMeasure::Limits limits;
        // All other limits keep their defaults; only table depth is lowered to 2.
        limits.tableDepth = 2;
        const HtmlMeasure::Size size =
            HtmlMeasure::measure(nested(50, "table") + QString(1000, 'a'), limits);
        // Stops on the third table, one past the limit of 2, so only three elements are seen and
        // none of the 1,000 characters after them.
        QCOMPARE(size.tableDepth, 3);
        QCOMPARE(size.elements, qint64(3));
        QCOMPARE(size.chars, qint64(0));
        // passes() still holds for the size the measure stopped at.
        QVERIFY(HtmlMeasure::passes(size, limits));
    }

    // Qt opens a table for a cell outside one, inside whatever is open, and
    // nests tables where its cursor stands: the count is never below what
    // Qt builds, and equals it for what Qt writes.
    void impliedTablesCountAsQtBuildsThem_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("tableDepth");
        // Each caption and cell pair opens a further table inside the one open, eight in all.
        QTest::newRow("captions and cells") << QString("<caption><td>x").repeated(8) << 8;
        QTest::newRow("rows closed around stray cells")
            << "<td></tr><td>td</tr><td>a</tr><td></tr><td></tr><td>a</tr><td></tr><td></tr><td"
            << 9;
        // Qt nests each of the 20 later tables one deeper than the table left open, giving 21, and
        // the measure must match.
        QTest::newRow("tables after a table left open") << "<table><tr><td>a</td></tr>"
                + QString("<table><tr><td>b</td></tr></table>").repeated(20)
                                                        << 21;
        // The names below are spelled as Qt still reads a table part: after white space, through
        // an entity, in quotes, or after a quote that does not end an unquoted value.
        QTest::newRow("white space before a name") << QString("< table><tr><td>a").repeated(9) << 9;
        QTest::newRow("an entity in a name") << QString("<t&#100;>a<caption>").repeated(9) << 9;
        QTest::newRow("a quoted name") << QString("<\"td\">a<caption>").repeated(9) << 9;
        QTest::newRow("a quote inside an unquoted value")
            << QString("<p title=a\"b><td>x<caption>").repeated(9) << 9;
        QTest::newRow("a backslashed quote in single quotes")
            << QString("<p title='a\\'b'><td>x<caption>").repeated(9) << 9;
    }

    void impliedTablesCountAsQtBuildsThem()
    {
        QFETCH(QString, html);
        QFETCH(int, tableDepth);
        QCOMPARE(qtTableNesting(html), tableDepth);
        QCOMPARE(HtmlMeasure::measure(html).tableDepth, tableDepth);
        // fitsView() on the text agrees with comparing the depth to kMaxTableNesting.
        QCOMPARE(HtmlMeasure::fitsView(html), tableDepth <= HtmlMeasure::kMaxTableNesting);

        // Random markup: never fewer tables than Qt builds. A table part
        // where Qt hides it is refused whatever it counts.
        QRandomGenerator random(43);
        for (int i = 0; i < 2000; ++i) {
            const QString sample = randomMarkup(random);
            const HtmlMeasure::Size size = HtmlMeasure::measure(sample);
            if (!size.hiddenTable)
                QVERIFY2(size.tableDepth >= qtTableNesting(sample), qPrintable(sample));
        }

        // Qt's own output: exactly as deep as built.
        for (int depth = 1; depth <= 8; ++depth) {
            const QString written = cursorBuiltTables(depth);
            QCOMPARE(qtTableNesting(written), depth);
            const HtmlMeasure::Size size = HtmlMeasure::measure(written);
            // Qt's own output is measured exactly as deep as it was built, and every depth up to 8
            // fits the view.
            QCOMPARE(size.tableDepth, depth);
            QVERIFY(HtmlMeasure::fitsView(written));
        }
    }

    // Cells count as Qt's importer lays them out: colspans after the
    // columns rowspans from above still hold, in every table it builds,
    // numbers read as it reads them.
    void spansCountAsQtBuildsThem_data()
    {
        QTest::addColumn<QString>("html");
        const auto rows = [](const QString& row, int n) {
            // Wraps n copies of one row in a single table.
            return "<table>" + row.repeated(n) + "</table>";
        };
        QTest::newRow("plain grid") << rows("<tr><td>a<td>b<td>c</tr>", 4);
        // Five rows, each of one cell 30 columns wide.
        QTest::newRow("wide cells") << rows("<tr><td colspan=30>x</td></tr>", 5);
        QTest::newRow("ragged rows")
            << "<table><tr><td>a</td></tr><tr><td colspan=7>b</td><td>c</td></tr><tr/></table>";
        QTest::newRow("ordinary merged cells")
            << "<table border=1><tr><th colspan=2>Head</th><th rowspan=2>Side</th></tr>"
               "<tr><td>a</td><td>b</td></tr><tr><td colspan=3>foot</td></tr></table>";
        QString staircase = "<table>";
        for (int r = 0; r < 12; ++r)
            staircase += QString("<tr><td rowspan=%1>s</td></tr>").arg(12 - r);
        QTest::newRow("rowspan staircase") << staircase + "</table>";
        QString widening = "<table>";
        for (int r = 0; r < 10; ++r)
            widening += "<tr><td rowspan=20>a</td><td>b</td></tr>";
        QTest::newRow("rowspans widen later rows") << widening + "</table>";
        QTest::newRow("both spans")
            << rows("<tr><td colspan=3 rowspan=2>a</td><td>b</td><td rowspan=3>c</td></tr>", 6);
        // A colspan in the second row lands on a column the rowspan from above still holds.
        QTest::newRow("a span overwritten part way")
            << "<table><tr><td>a</td><td rowspan=3>b</td></tr><tr><td colspan=2>c</td></tr>"
               "<tr><td>d</td><td>e</td><td>f</td></tr><tr><td>g</td></tr></table>";
        QTest::newRow("sections")
            << "<table><thead><tr><th colspan=4>h</th></tr></thead><tbody><tr><td>a</td></tr>"
               "<tr><td rowspan=2 colspan=2>b</td></tr></tbody><tfoot><tr><td>f</td></tr>"
               "</tfoot><tr><td>c<td>d</tr></table>";
        // Cells with no table around them, opening implied tables as Qt does.
        QTest::newRow("implied tables")
            << QString("<td colspan=4>x</td></tr>").repeated(3) + "<tr><td rowspan=2>y<td>z";
        QTest::newRow("nested tables")
            << "<table><tr><td colspan=3><table><tr><td colspan=5>in</td></tr><tr><td>i</td>"
               "</tr></table></td><td>o</td></tr><tr><td rowspan=4>p</td></tr></table>";
        QTest::newRow("a cell in a cell")
            << "<table><tr><td colspan=3>a<td colspan=2>b</tr><tr><td><td colspan=6>c</table>";
        QTest::newRow("self-closed cells") << rows("<tr><td colspan=4/><td/></tr>", 3);
        // These rows read span numbers with blanks, trailing junk, zero, a sign, an exponent, a
        // value past an int, an entity, two values or none, and each must give the cells Qt lays
        // out.
        QTest::newRow("blanks around a number") << rows("<tr><td colspan=' 3 '>x</td></tr>", 2);
        QTest::newRow("a number and more") << rows("<tr><td colspan=\" 3x\">x</td></tr>", 2);
        QTest::newRow("zero") << rows("<tr><td colspan=0 rowspan=0>x</td><td>y</td></tr>", 2);
        QTest::newRow("negative") << rows("<tr><td colspan=-5>x</td><td rowspan=-2>y</td></tr>", 2);
        QTest::newRow("an exponent") << rows("<tr><td colspan=1e9>x</td></tr>", 2);
        QTest::newRow("past an int") << rows("<tr><td colspan=99999999999>x</td></tr>", 2);
        QTest::newRow("an entity") << rows("<tr><td colspan=&#52;>x</td><td>y</td></tr>", 2);
        QTest::newRow("an entity in single quotes")
            << rows("<tr><td colspan='&#52;'>x</td><td>y</td></tr>", 2);
        QTest::newRow("a plus sign") << rows("<tr><td colspan=+3>x</td></tr>", 2);
        QTest::newRow("the last of two")
            << rows("<tr><td colspan=4 COLSPAN=2>x</td><td colspan=3 colspan=z>y</td></tr>", 2);
        QTest::newRow("a span with no value") << rows("<tr><td colspan>x</td></tr>", 2);
        QTest::newRow("rowspan past the rows")
            << "<table><tr><td rowspan=50>a</td><td>b</td></tr><tr><td>c</td></tr></table>";
        QTest::newRow("a table without cells") << "<table><tr></tr><tr/></table><table/>";
        QTest::newRow("th outside a row") << "<table><th colspan=9>x</th></table>";
        QTest::newRow("spans on other elements") << "<p colspan=40>x</p><tr colspan=9><td>y";
    }

    void spansCountAsQtBuildsThem()
    {
        QFETCH(QString, html);
        const HtmlMeasure::Size size = HtmlMeasure::measure(html);
        QCOMPARE(size.cells, qtTableCells(html));
        // None of these rows put a table part where Qt hides it.
        QVERIFY(!size.hiddenTable);

        // Random markup with spans, small enough to build.
        static const char* const kSpans[] = {"<td colspan=3>",
                                             "<td rowspan=2>",
                                             "<td colspan=2 rowspan=3>",
                                             "<th rowspan=4>",
                                             "<td colspan=0>",
                                             "<tr>",
                                             "</tr>",
                                             "<td>",
                                             "</td>",
                                             "<table>",
                                             "</table>",
                                             "<tbody>",
                                             "<thead>",
                                             "</thead>",
                                             "<td/>",
                                             "<tr/>",
                                             "x",
                                             "<p>",
                                             "<caption>"};
        QRandomGenerator random(63);
        const int pieces = int(sizeof(kSpans) / sizeof(kSpans[0]));
        for (int i = 0; i < 500; ++i) {
            QString sample;
            // 5 to 79 pieces, small enough that Qt builds each sample quickly.
            const int length = random.bounded(5, 80);
            for (int j = 0; j < length; ++j)
                sample += QString::fromLatin1(kSpans[random.bounded(pieces)]);
            // Each random sample must count exactly the cells Qt lays out.
            QCOMPARE(HtmlMeasure::measure(sample).cells, qtTableCells(sample));
        }
    }

    // At full size the count stops at the limit, long before Qt would have
    // built millions of cells; merged cells of an ordinary size pass.
    void manyCellsAreRefused_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fits");
        // 400 rows of 30,000 columns would be 12,000,000 cells.
        QTest::newRow("400 rows of 30,000 columns")
            << "<table>" + QString("<tr><td colspan=30000>x</td></tr>").repeated(400) + "</table>"
            << false;
        // Two colspans of the int maximum add past an int and must still count as too many.
        QTest::newRow("one cell past the int")
            << "<table><tr><td colspan=2147483647>x</td><td colspan=2147483647>y</td></tr></table>"
            << false;
        QString rising = "<table>";
        for (int r = 0; r < 2000; ++r)
            rising += "<tr><td rowspan=100000>a</td><td>b</td></tr>";
        QTest::newRow("rowspans widening 2,000 rows") << rising + "</table>" << false;
        QTest::newRow("implied tables of 30,000 columns")
            << QString("<td colspan=30000>x").repeated(400) << false;
        // 400 rows of two columns make 800 cells.
        QTest::newRow("400 rows of colspan=2")
            << "<table>" + QString("<tr><td colspan=2>x</td></tr>").repeated(400) + "</table>"
            << true;
        // 447 by 447 is 199,809 cells and fits, while 448 by 448 is 200,704 and does not, so
        // kMaxTableCells lies between those counts.
        QTest::newRow("447 by 447") << "<table>"
                + ("<tr>" + QString("<td>x</td>").repeated(447) + "</tr>").repeated(447)
                + "</table>" << true;
        QTest::newRow("448 by 448") << "<table>"
                + ("<tr>" + QString("<td>x</td>").repeated(448) + "</tr>").repeated(448)
                + "</table>" << false;
    }

    void manyCellsAreRefused()
    {
        QFETCH(QString, html);
        QFETCH(bool, fits);
        QCOMPARE(HtmlMeasure::fitsView(html), fits);
        const HtmlMeasure::Size size = HtmlMeasure::measure(html, HtmlMeasure::viewLimits());
        // Too many cells is the only reason these rows are refused.
        QCOMPARE(size.cells > HtmlMeasure::kMaxTableCells, !fits);
        // Stopped at the limit, before the end.
        if (!fits)
            QVERIFY(size.elements < HtmlMeasure::measure(html).elements);
        else if (html.size() < 20000)
            QCOMPARE(size.cells, qtTableCells(html));
        else
            QCOMPARE(size.cells, qint64(447) * 447);
    }

    // Refused from the count alone, and the count stops at the limit: the
    // samples never reach Qt's reader.
    void deepMarkupIsRefusedUnparsed_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("captions and cells x 4,000") << QString("<caption><td>x").repeated(4000);
        // Rows of 20,000 bodies or 40,000 wbr, col or input tags are refused from the count alone.
        QTest::newRow("bodies x 20,000") << QString("<body>").repeated(20000);
        QTest::newRow("wbr x 40,000") << QString("<wbr>").repeated(40000);
        QTest::newRow("col x 40,000") << QString("<col>").repeated(40000);
        QTest::newRow("input x 40,000") << QString("<input>").repeated(40000);
        // A table inside the head, a style, or after a link is a table part where Qt hides it, and
        // is refused even though it is small.
        QTest::newRow("a table in the head")
            << "<html><head><title>t<table><tr><td>x</td></tr></table></title></head></html>";
        QTest::newRow("a cell in a style") << "<style><td>x</td></style>";
        QTest::newRow("a cell after a link") << "<link href=a.css><td>x";
    }

    void deepMarkupIsRefusedUnparsed()
    {
        QFETCH(QString, html);
        QVERIFY(!HtmlMeasure::fitsView(html));
        const HtmlMeasure::Size size = HtmlMeasure::measure(html, HtmlMeasure::viewLimits());
        // passes() still holds for the size the measure stopped at, though the text is refused.
        QVERIFY(HtmlMeasure::passes(size, HtmlMeasure::viewLimits()));
        // The pass stops near the void nesting limit: at most three elements per step past
        // kMaxVoidNesting, not the thousands the samples hold.
        QVERIFY(size.elements <= 3 * (HtmlMeasure::kMaxVoidNesting + 1));
    }

    // Past 16,384 px Qt's layout overflows and takes minutes.
    void picturesPastTheLimitAreRefused_data()
    {
        QTest::addColumn<QString>("img");
        QTest::addColumn<bool>("fits");
        QTest::newRow("a photo") << "<img src=\"a.png\" width=\"4000\" height=\"3000\">" << true;
        // 16,384 pixels wide is the last width that fits; 16,385 does not.
        QTest::newRow("16,384 wide") << "<img src=\"a.png\" width=\"16384\">" << true;
        QTest::newRow("16,385 wide") << "<img src=\"a.png\" width=\"16385\">" << false;
        QTest::newRow("9,999,999 wide") << "<img src=\"a.png\" width=\"9999999\">" << false;
        // Upper-case names are read, and "3e6" counts as a number, three million pixels tall.
        QTest::newRow("tall") << "<IMG SRC=a.png HEIGHT=3e6>" << false;
        QTest::newRow("in style, px") << "<img src='a.png' style='width: 20000px'>" << false;
        // 200 inches is well past 16,384 pixels.
        QTest::newRow("in style, inches") << "<img src='a.png' style='height:200in'>" << false;
        QTest::newRow("in style, small")
            << "<img src='a.png' style='width: 50%; height: 9cm'>" << true;
        // "99999px" in a width attribute is not read as a number, so the picture fits.
        QTest::newRow("a width that is no number") << "<img src=a.png width=99999px>" << true;
        // A large width on a table is not a picture side.
        QTest::newRow("not a picture") << "<table width=\"99999\"><tr><td>x</table>" << true;
    }

    void picturesPastTheLimitAreRefused()
    {
        QFETCH(QString, img);
        QFETCH(bool, fits);
        // Each picture is placed inside a paragraph of text before it is measured.
        QCOMPARE(HtmlMeasure::fitsView("<p>x" + img + "y</p>"), fits);
    }

    // What Qt shows nothing of, yet nests, is dropped before anything is
    // measured or shown.
    void shownDropsWhatQtNestsUnseen_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an XML declaration") << "<?xml version=\"1.0\"?>\n<p>a</p>"
                                            << "\n<p>a</p>";
        QTest::newRow("a script of any case")
            << "<p>a<SCRIPT type=x>if (a<b) { '<td>' }</sCrIpT >b</p>"
            << "<p>ab</p>";
        QTest::newRow("a script to the end") << "a<script>b<td>"
                                             << "a";
        QTest::newRow("a self-closed script") << "a<script/>b</script>c"
                                              << "ac";
        QTest::newRow("names that only begin alike") << "<scripts>a</scripts><scrip>b<s"
                                                     << "<scripts>a</scripts><scrip>b<s";
        QTest::newRow("an instruction without end") << "a<?php echo"
                                                    << "a";
        QTest::newRow("nothing to drop") << "<p>a < b? <sc>ript</sc></p><"
                                         << "<p>a < b? <sc>ript</sc></p><";
    }

    void shownDropsWhatQtNestsUnseen()
    {
        QFETCH(QString, html);
        QFETCH(QString, shown);
        // Text with nothing to drop comes back shared: both ways drop alike.
        QCOMPARE(HtmlMeasure::shown(html), shown);
        // The QStringView overload must drop exactly what the QString one does.
        QCOMPARE(HtmlMeasure::shown(QStringView(html)), shown);
    }

    // Ordinary documents fit and count as Qt builds them.
    void ordinaryDocumentsFit_data()
    {
        QTest::addColumn<QString>("html");
        QString book;
        for (int page = 1; page <= 100; ++page)
            book += epubPage(page);
        // 100 EPUB pages joined into one text, each with its own XML declaration, head and body.
        QTest::newRow("100 EPUB pages joined") << book;
        QTest::newRow("a page without </head>") << epubPage(1, false) + epubPage(2, false);
        QTest::newRow("a page whose script holds markup")
            << epubPage(1, true,
                        "<script>document.write('<table><tr><td><table><tr><td>');"
                        "for (i = 0; i<9; i++) x += '<td>';</script>");
        // 70 columns by 200 rows is 14,000 cells.
        QTest::newRow("a 70-column pasted table") << pastedTable(70, 200);
        QTest::newRow("8 tables from the editor") << cursorBuiltTables(8);
    }

    void ordinaryDocumentsFit()
    {
        QFETCH(QString, html);
        const QString shown = HtmlMeasure::shown(html);
        // Measured after shown(), as a document is shown.
        QVERIFY(HtmlMeasure::fitsView(shown));
        const HtmlMeasure::Size size = HtmlMeasure::measure(shown);
        QVERIFY(!size.hiddenTable);
        QCOMPARE(size.tableDepth, qtTableNesting(shown));
        QVERIFY(size.elementDepth <= 16);
        // The text Qt puts in the document, and no more than the markup's.
        QTextDocument document;
        document.setHtml(shown);
        // Qt's character count includes one block separator per block; without those, the measure
        // counts at least as many characters.
        QVERIFY(size.chars >= document.characterCount() - document.blockCount());
        // In these documents markup takes most of the text, so characters stay below half its
        // length.
        QVERIFY(size.chars < shown.size() / 2);
    }

    // Text in pieces counts as the whole: each piece boundary falls anywhere,
    // inside names, quotes, entities and comments.
    void meterInPiecesEqualsMeasure()
    {
        QRandomGenerator random(4343);
        // Fixed samples cover joined pages, a script, a pasted table, editor tables, entities cut
        // short, and quotes with backslashes; 300 random samples follow.
        QStringList samples = {epubPage(7) + epubPage(8, false, "<script>a<b</script>"),
                               pastedTable(12, 10), cursorBuiltTables(3),
                               "<p>Tom &amp; Jerry&#8217;s &bogus; &#x1F600; &amp</p>&",
                               "<img style='width:30000px'/><a title='x\\'y' b=\"&lt;>\">z"};
        for (int i = 0; i < 300; ++i)
            samples << randomMarkup(random);
        for (const QString& sample : std::as_const(samples)) {
            for (const auto reading :
                 {HtmlMeasure::Meter::Reading::AsGiven, HtmlMeasure::Meter::Reading::Shown}) {
                const bool shown = reading == HtmlMeasure::Meter::Reading::Shown;
                // With the Shown reading, the meter's result must equal measure() on
                // shown(sample), so the meter drops what shown() drops while it reads.
                const HtmlMeasure::Size whole =
                    HtmlMeasure::measure(shown ? HtmlMeasure::shown(sample) : sample);
                HtmlMeasure::Meter meter(HtmlMeasure::Limits(), reading);
                qsizetype at = 0;
                while (at < sample.size()) {
                    // Pieces of 1 to 11 characters, the last clamped to what remains of the
                    // sample.
                    const qsizetype length =
                        qMin<qsizetype>(random.bounded(1, 12), sample.size() - at);
                    meter.add(QStringView(sample).mid(at, length));
                    at += length;
                }
                // finish() is called after the last piece and before size() is read.
                meter.finish();
                QVERIFY2(sameSize(meter.size(), whole), qPrintable(sample));
            }
        }
    }

    // Mismatched markup that would make a naive stack search quadratic:
    // 200,000 open elements, then 200,000 closing tags of names not open
    // and of the outermost, in every order.
    void hostileMarkupIsMeasuredWhole()
    {
        // n open elements come from 100,000 pairs of li and span; each li closes the one before
        // and adds no depth.
        const int n = 200000;
        const QString html = "<section>" + QString("<li>x<span>").repeated(n / 2)
            + QString("</div></em>").repeated(n) + "</section>" + QString("<i>").repeated(70);
        const HtmlMeasure::Size size = HtmlMeasure::measure(html);
        // The section and its 100,000 nested spans give depth 100,001; the closing section closes
        // them all, so the 70 i elements after reach only 70.
        QCOMPARE(size.elementDepth, 1 + n / 2);
        // Counts the section, 100,000 li, 100,000 span and 70 i elements: 200,071.
        QCOMPARE(size.elements, qint64(1 + n + 70));
    }
};

// Creates the full application object, unlike the workspace test, which runs without a GUI.
QTEST_MAIN(TestHtmlMeasure)
#include "tst_htmlmeasure.moc"
