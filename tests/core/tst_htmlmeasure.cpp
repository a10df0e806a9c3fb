#include "core/htmlmeasure.h"

#include <QtTest>

namespace {

QString nested(int depth, const QString& open, const QString& close)
{
    return open.repeated(depth) + "x" + close.repeated(depth);
}

QString nested(int depth, const QString& tag)
{
    return nested(depth, "<" + tag + ">", "</" + tag + ">");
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
        QTest::newRow("64 spans") << nested(64, "span") << 64 << 0 << 0;
        QTest::newRow("65 divs") << nested(65, "div") << 65 << 0 << 65;
        QTest::newRow("lists count, items do not")
            << nested(20, "<ul><li>", "</li></ul>") << 20 << 0 << 20;
        QTest::newRow("tables count, rows and cells do not")
            << nested(9, "<table><tbody><tr><td>", "</td></tr></tbody></table>") << 9 << 9 << 9;
        QTest::newRow("html, head and body do not count")
            << "<html><head><title>t</title></head><body><div>x</div></body></html>" << 1 << 0 << 1;
        QTest::newRow("void elements never open")
            << QString("<br><img src='a'><hr><input><meta><link>").repeated(100) << 0 << 0 << 0;
        QTest::newRow("self-closed tags never open")
            << QString("<div/><span />").repeated(100) << 0 << 0 << 0;
        QTest::newRow("closed siblings do not add up")
            << nested(10, "div").repeated(50) << 10 << 0 << 10;
        QTest::newRow("a closing tag closes what opened since")
            << "<div>" + QString("<span><b>").repeated(30) + "</div>" + nested(10, "i") << 61 << 0
            << 1;
        QTest::newRow("an unmatched closing tag is ignored")
            << "<div><div>" + QString("</span></table>").repeated(10) + "<div>" << 3 << 0 << 3;
        QTest::newRow("upper case closes lower case")
            << QString("<DIV>x</div>").repeated(100) << 1 << 0 << 1;
        QTest::newRow("unclosed paragraphs close each other")
            << QString("<p>x").repeated(1000) + nested(5, "em") << 5 << 0 << 0;
        QTest::newRow("unclosed cells in unclosed rows")
            << "<table>" + QString("<tr><td>a<td>b").repeated(100) + "</table>" << 1 << 1 << 1;
        QTest::newRow("a tag in a quoted attribute")
            << "<p title='<div><div>'>x</p>" + nested(3, "div") << 3 << 0 << 3;
        QTest::newRow("script text is not markup")
            << "<script>if (a<b && c<d) x();</script>" + nested(2, "div") << 2 << 0 << 2;
        QTest::newRow("comments are not markup")
            << "<!-- <div><div><div> -->" + nested(1, "div") << 1 << 0 << 1;
        QTest::newRow("a stray angle bracket") << "1 < 2 <3 <" << 0 << 0 << 0;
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
    }

    void textAndElements()
    {
        const HtmlMeasure::Size size =
            HtmlMeasure::measure(u"<p class=\"a\">Tom &amp; Jerry&#8217;s &bogus</p><br/>");
        QCOMPARE(size.chars, qint64(QString("Tom & Jerry's &bogus").size()));
        QCOMPARE(size.elements, qint64(2));
    }

    void viewLimits_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fits");
        QTest::newRow("64 divs") << nested(64, "div") << true;
        QTest::newRow("65 divs") << nested(65, "div") << false;
        QTest::newRow("8 tables") << nested(8, "<table><tr><td>", "</td></tr></table>") << true;
        QTest::newRow("9 tables") << nested(9, "<table><tr><td>", "</td></tr></table>") << false;
        QTest::newRow("100,000 spans") << nested(100000, "span") << false;
        QTest::newRow("2,000 unclosed tables")
            << QString("<table><tr><td>").repeated(2000) << false;
    }

    void viewLimits()
    {
        QFETCH(QString, html);
        QFETCH(bool, fits);
        QCOMPARE(HtmlMeasure::fitsView(HtmlMeasure::measure(html, HtmlMeasure::viewLimits())),
                 fits);
    }

    // The measure stops at the first count past its limit.
    void stopsAtTheLimit()
    {
        HtmlMeasure::Limits limits;
        limits.tableDepth = 2;
        const HtmlMeasure::Size size =
            HtmlMeasure::measure(nested(50, "table") + QString(1000, 'a'), limits);
        QCOMPARE(size.tableDepth, 3);
        QCOMPARE(size.elements, qint64(3));
        QCOMPARE(size.chars, qint64(0));
        QVERIFY(HtmlMeasure::passes(size, limits));
    }

    // Mismatched markup that would make a naive stack search quadratic:
    // 200,000 open elements, then 200,000 closing tags of names not open
    // and of the outermost, in every order.
    void hostileMarkupIsMeasuredWhole()
    {
        const int n = 200000;
        const QString html = "<section>" + QString("<p>x<span>").repeated(n / 2)
            + QString("</div></em>").repeated(n) + "</section>" + QString("<i>").repeated(70);
        const HtmlMeasure::Size size = HtmlMeasure::measure(html);
        QCOMPARE(size.elementDepth, 1 + n / 2);
        QCOMPARE(size.elements, qint64(1 + n + 70));
    }
};

QTEST_GUILESS_MAIN(TestHtmlMeasure)
#include "tst_htmlmeasure.moc"
