/*
 * Tests ViewBound, with DataUrl and PicturePlaceholder, on how much of outside content a view
 * shows: bytes from data: addresses up to a limit, one-line and multi-line cuts ending in an
 * ellipsis, tool tips, zero-width-space breaks in long runs, message heads, and a per-document
 * budget of picture pixels. PictureBudget keeps a running pixel total across load calls until
 * restart, and load returns a placeholder image when a picture is over a limit, cannot be
 * measured, or comes from the file: and qrc: addresses tried here. Data rows drive most checks,
 * and the helpers compare results against the ellipsis and break characters directly.
 */
#include "fixtures.h"
#include "testenv.h"

#include "core/dataurl.h"
#include "core/pictureplaceholder.h"
#include "core/viewbound.h"

#include <QImage>
#include <QtTest>
#include <QUrl>

// What a view shows of outside text and pictures: bounded copies, runs Qt
// can lay out, pictures measured before they are decoded.
namespace {

// Zero-width space: breakRuns inserts it so that a run with no break opportunity can still wrap.
const QChar kZwsp(0x200B);
const QString kEllipsis(QChar(0x2026));

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// A picture counts as the placeholder only if PicturePlaceholder recognises it and it equals the
// budget's own placeholder image.
bool isPlaceholder(const QImage& image)
{
    return PicturePlaceholder::isPlaceholder(image)
        && image == ViewBound::PictureBudget::placeholder();
}

} // namespace

class TestViewBound : public QObject
{
    Q_OBJECT
private slots:
    // The bytes inside a data: address, base64 or percent-encoded, at most
    // the limit given; nothing for anything else.
    void dataAddressBytes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("base64") << "data:image/png;base64,R3JhY2U=" << qint64(100)
                                << QByteArray("Grace");
        QTest::newRow("base64 in another case")
            << "DATA:text/plain;BASE64,R3JhY2U=" << qint64(100) << QByteArray("Grace");
        // The percent-encoded CR LF inside base64 is decoded and dropped, so a line-wrapped
        // payload still gives the five bytes.
        QTest::newRow("base64 wrapped as mail wraps it")
            << "data:image/png;base64,R3Jh%0D%0AY2U=" << qint64(100) << QByteArray("Grace");
        QTest::newRow("percent-encoded")
            << "data:,Grace%20abounds" << qint64(100) << QByteArray("Grace abounds");
        // The limit applies to decoded bytes: five bytes pass at a limit of 5 and give nothing at
        // 4.
        QTest::newRow("at the limit")
            << "data:;base64,R3JhY2U=" << qint64(5) << QByteArray("Grace");
        QTest::newRow("past the limit") << "data:;base64,R3JhY2U=" << qint64(4) << QByteArray();
        // 4,000 base64 characters would decode to 3,000 bytes, far over 100; the test checks only
        // that the result is empty.
        QTest::newRow("far past the limit, not decoded")
            << "data:;base64," + QString(4000, 'A') << qint64(100) << QByteArray();
        // A data: address with no comma has no payload, and any other scheme gives nothing.
        QTest::newRow("no comma") << "data:image/png;base64" << qint64(100) << QByteArray();
        QTest::newRow("another scheme") << "qrc:/a.png" << qint64(100) << QByteArray();
    }

    void dataAddressBytes()
    {
        QFETCH(QString, address);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, bytes);
        QCOMPARE(DataUrl::bytes(QUrl(address), limit), bytes);
    }

    void initTestCase() { TestEnv::prepare(); }

    void cutAndLine_data()
    {
        // asLine rows go through line(text, maxChars) and the others through cut(text, maxChars,
        // maxLines); maxLines is -1 where it is not used.
        QTest::addColumn<bool>("asLine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("expected");

        const QString a200(200, QLatin1Char('a'));
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("200 characters stay") << true << a200 << 200 << -1 << a200;
        QTest::newRow("201 characters")
            << true << a200 + QStringLiteral("b") << 200 << -1 << a200 + kEllipsis;
        // 199 a's plus a surrogate pair would be 201 units, so the pair is dropped whole rather
        // than split, leaving 199 a's and the ellipsis.
        QTest::newRow("a surrogate pair at the edge")
            << true << QString(199, QLatin1Char('a')) + smile + QStringLiteral("z") << 200 << -1
            << QString(199, QLatin1Char('a')) + kEllipsis;
        // 198 a's and the pair make exactly 200 units, which fit; only the z after them is cut.
        QTest::newRow("a surrogate pair that fits")
            << true << QString(198, QLatin1Char('a')) + smile + QStringLiteral("z") << 200 << -1
            << QString(198, QLatin1Char('a')) + smile + kEllipsis;
        QTest::newRow("LF") << true << QStringLiteral("one\ntwo") << 200 << -1
                            << QStringLiteral("one two");
        QTest::newRow("CR") << true << QStringLiteral("one\rtwo") << 200 << -1
                            << QStringLiteral("one two");
        // In a line, CR and LF each become a blank, so CR LF gives two blanks.
        QTest::newRow("CR LF") << true << QStringLiteral("one\r\ntwo") << 200 << -1
                               << QStringLiteral("one  two");
        QTest::newRow("U+2028") << true << QStringLiteral("one\u2028two") << 200 << -1
                                << QStringLiteral("one two");
        QTest::newRow("U+2029") << true << QStringLiteral("one\u2029two") << 200 << -1
                                << QStringLiteral("one two");
        // Past the first eight characters, where they are looked for eight
        // at a time.
        for (const char16_t end : {u'\n', u'\r', char16_t(0x2028), char16_t(0x2029)})
            QTest::addRow("U+%04X after eight characters", unsigned(end))
                << true << QStringLiteral("abcdefghijk") + QChar(end) + QStringLiteral("lmnopqrstuvw")
                << 200 << -1 << QStringLiteral("abcdefghijk lmnopqrstuvw");
        // A 300-character run with a limit of 250: 250 are kept, a zero-width space goes after the
        // 200th, and the ellipsis marks the cut.
        QTest::newRow("a long run is broken")
            << true << QString(300, QLatin1Char('x')) << 250 << -1
            << QString(200, QLatin1Char('x')) + kZwsp + QString(50, QLatin1Char('x')) + kEllipsis;
        // A run that fits is still broken, so fitsLine is false for it.
        QTest::newRow("a long run that fits is broken")
            << true << QString(250, QLatin1Char('x')) << 300 << -1
            << QString(200, QLatin1Char('x')) + kZwsp + QString(50, QLatin1Char('x'));
        // Five 49-character groups, trimmed, give 244 characters with blanks throughout, so no run
        // is long enough to break and the text stays whole.
        const QString words = QStringLiteral("forty-nine letters and blanks in a row, and more ")
                                  .repeated(5)
                                  .trimmed();
        QTest::newRow("words past kRunChars that fit stay") << true << words << 300 << -1 << words;

        // cut keeps line breaks as they are and counts lines, with a CR LF pair counting as one
        // line end.
        QTest::newRow("cut keeps its line breaks")
            << false << QStringLiteral("one\ntwo") << 200 << -1 << QStringLiteral("one\ntwo");
        QTest::newRow("two of three lines") << false << QStringLiteral("one\ntwo\nthree") << 200
                                            << 2 << QStringLiteral("one\ntwo") + kEllipsis;
        QTest::newRow("two of three CR LF lines")
            << false << QStringLiteral("one\r\ntwo\r\nthree") << 200 << 2
            << QStringLiteral("one\r\ntwo") + kEllipsis;
        // CR, U+2028 and U+2029 each end a line, so three lines stop before d.
        QTest::newRow("each line end counts")
            << false << QStringLiteral("a\rb\u2028c\u2029d") << 200 << 3
            << QStringLiteral("a\rb\u2028c") + kEllipsis;
        QTest::newRow("as many lines as allowed")
            << false << QStringLiteral("one\ntwo") << 200 << 2 << QStringLiteral("one\ntwo");
        // The character limit applies first: "one\nt" is five characters within two lines, so only
        // the character cut shows.
        QTest::newRow("characters before lines") << false << QStringLiteral("one\ntwo\nthree") << 5
                                                 << 2 << QStringLiteral("one\nt") + kEllipsis;
    }

    void cutAndLine()
    {
        QFETCH(bool, asLine);
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(int, maxLines);
        QFETCH(QString, expected);
        const QString shown =
            asLine ? ViewBound::line(text, maxChars) : ViewBound::cut(text, maxChars, maxLines);
        QCOMPARE(shown, expected);
        // A line shown as it stands is one that fits.
        if (asLine)
            QCOMPARE(ViewBound::fitsLine(text, maxChars), expected == text);
    }

    void lineOfAHugeLabel()
    {
        // A 3.9 MB contents label with no blank: the first kItemChars, broken
        // where it runs on.
        const QString label(3900 * 1024, QLatin1Char('x'));
        // With no limit given the result is the first kItemChars characters and an ellipsis, even
        // from 3,993,600 characters.
        const QString shown = ViewBound::line(label);
        QCOMPARE(shown, QString(ViewBound::kItemChars, QLatin1Char('x')) + kEllipsis);
    }

    void toolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("shortened");
        // lines is how many lines the tip shows, hence lines - 1 <br> tags; 24,000 lines are cut
        // to kToolTipLines, a 2 MB line is cut by characters, and the short note keeps both its
        // lines.
        QTest::newRow("24,000 lines")
            << repeated(QStringLiteral("a line <b>of</b> a note\n"), 24000)
            << ViewBound::kToolTipLines << true;
        QTest::newRow("2 MB on one line")
            << QString(2 * 1024 * 1024, QLatin1Char('y')) << 1 << true;
        QTest::newRow("a short note")
            << QStringLiteral("Grace <b>&</b> peace\r\nto you") << 2 << false;
    }

    void toolTip()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, shortened);
        const QString tip = ViewBound::toolTip(text);
        // The tip is one HTML paragraph with line ends as <br>, and markup in the text is escaped,
        // so no <b> survives.
        QVERIFY(tip.startsWith(QLatin1String("<p>")));
        QVERIFY(tip.endsWith(QLatin1String("</p>")));
        QCOMPARE(tip.count(QLatin1String("<br>")), lines - 1);
        QVERIFY2(!tip.contains(QLatin1String("<b>")), qPrintable(tip.left(200)));
        QCOMPARE(tip.contains(kEllipsis), shortened);
        // What it shows is the start of the text, at most kToolTipChars of it.
        QString shown = tip.mid(3, tip.size() - 7);
        shown.replace(QLatin1String("<br>"), QLatin1String("\n"));
        shown.remove(kZwsp);
        shown.replace(QLatin1String("&lt;"), QLatin1String("<"));
        shown.replace(QLatin1String("&gt;"), QLatin1String(">"));
        // &amp; is undone last, so an escaped "&lt;" in the source does not turn into "<".
        shown.replace(QLatin1String("&amp;"), QLatin1String("&"));
        if (shortened)
            shown.chop(1);
        QVERIFY(shown.size() <= ViewBound::kToolTipChars);
        // CR LF in the note becomes a single <br>, so the source is compared with its CR LF made
        // LF.
        QVERIFY(text.replace(QLatin1String("\r\n"), QLatin1String("\n")).startsWith(shown));
        // An empty text gives an empty tip, not an empty paragraph.
        QVERIFY(ViewBound::toolTip(QString()).isEmpty());
    }

    void breakRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("breaks");

        // 1,000 x's get a break after every 200 characters: four in all.
        QTest::newRow("1,000 x") << QString(1000, QLatin1Char('x')) << 4;
        // No-break spaces do not end a run, so the 1,000 characters still get four breaks.
        QTest::newRow("500 x and no-break space") << repeated(QStringLiteral("x\u00A0"), 500) << 4;
        // Figure and narrow no-break spaces join too: 600 characters, two breaks.
        QTest::newRow("figure and narrow no-break spaces")
            << repeated(QStringLiteral("1\u20072\u202F"), 150) << 2;
        // Combining accents count toward the run: 600 units, two breaks, each placed before a base
        // letter.
        QTest::newRow("e and a combining accent") << repeated(QStringLiteral("e\u0301"), 300) << 2;
        QTest::newRow("prose") << repeated(QStringLiteral("In the beginning was the Word, and the "
                                                          "Word was with God. "),
                                           400)
                               << 0;
        // CJK text has a break chance between characters, so it gets no breaks.
        QTest::newRow("2,000 CJK characters")
            << repeated(QStringLiteral("\u592A\u521D\u6709\u9053"), 500) << 0;
        // The slashes give break chances, so the path is left alone.
        QTest::newRow("a /-joined path")
            << repeated(QStringLiteral("folder/"), 150) + QStringLiteral("file.txt") << 0;
        QTest::newRow("brackets after blanks") << repeated(QStringLiteral("( "), 200) << 1;
        // Exactly 200 characters is not yet a long run.
        QTest::newRow("200 characters") << QString(200, QLatin1Char('x')) << 0;
    }

    void breakRuns()
    {
        QFETCH(QString, text);
        QFETCH(int, breaks);
        const QString broken = ViewBound::breakRuns(text);
        QCOMPARE(broken.count(kZwsp), breaks);
        // Removing the breaks gives back the text, so breakRuns only inserts.
        QCOMPARE(QString(broken).remove(kZwsp), text);
        QCOMPARE(ViewBound::hasLongRun(text), breaks > 0);
        // hasLongRun must agree with breakRuns: true exactly where breaks were added, false on the
        // broken result.
        QVERIFY(!ViewBound::hasLongRun(broken));
        // A break never parts a grapheme.
        for (qsizetype i = broken.indexOf(kZwsp); i >= 0; i = broken.indexOf(kZwsp, i + 1)) {
            // A break is never last, and what follows it is neither a combining mark nor the
            // second half of a surrogate pair.
            QVERIFY(i + 1 < broken.size());
            QVERIFY(!broken.at(i + 1).isMark());
            QVERIFY(!broken.at(i + 1).isLowSurrogate());
        }
    }

    void moreRows_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << qint64(1) << QStringLiteral("\u2026 and 1 more");
        // Counts are grouped with commas, as 13,200 shows.
        QTest::newRow("13,200") << qint64(13200) << QStringLiteral("\u2026 and 13,200 more");
    }

    void moreRows()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(ViewBound::moreRows(n), expected);
    }

    // What is kept of a message: its head and "…", runs as they are, never
    // half a surrogate pair.
    void head()
    {
        const QString run(5000, 'r');
        QCOMPARE(ViewBound::head("short"), QString("short"));
        // head's default limit is kErrorChars; a longer run is cut to it and the ellipsis, with no
        // break inserted.
        QCOMPARE(ViewBound::head(run), run.left(ViewBound::kErrorChars) + QChar(0x2026));
        // A text exactly at the limit comes back unchanged.
        QCOMPARE(ViewBound::head(run.left(ViewBound::kErrorChars)),
                 run.left(ViewBound::kErrorChars));
        const QString pair = QString(3, 'a') + QString::fromUcs4(U"\U0001F600") + "b";
        // At a limit of 4 the fourth unit would be half of the emoji, so the cut falls after the
        // three a's.
        QCOMPARE(ViewBound::head(pair, 4), QString("aaa") + QChar(0x2026));
        // At a limit of 5 the whole pair fits and only the b is cut.
        QCOMPARE(ViewBound::head(pair, 5), pair.left(5) + QChar(0x2026));
    }

    void pictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("before");     // 4096² pictures the document already holds
        QTest::addColumn<QSize>("expected"); // empty: the placeholder

        // 4096 square is the largest picture accepted, and the document budget holds four of them,
        // so the fifth gets the placeholder.
        const QByteArray largest = Fixtures::monoPng(4096, 4096);
        QTest::newRow("4096 square") << largest << 0 << QSize(4096, 4096);
        QTest::newRow("a document's fourth 4096 square") << largest << 3 << QSize(4096, 4096);
        QTest::newRow("a document's fifth 4096 square") << largest << 4 << QSize();
        // One pixel wider than 4096 is refused even with the budget untouched.
        QTest::newRow("4097 x 4096") << Fixtures::monoPng(4097, 4096) << 0 << QSize();
        // The PNG signature followed by zeros carries no readable size, so the placeholder is
        // returned.
        QTest::newRow("no size in the header")
            << Fixtures::monoPng(64, 64).left(8) + QByteArray(64, '\0') << 0 << QSize();
        QTest::newRow("not a picture") << QByteArray("<html>not a picture</html>") << 0 << QSize();
        QTest::newRow("small") << Fixtures::monoPng(64, 48) << 0 << QSize(64, 48);
    }

    void pictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, before);
        QFETCH(QSize, expected);
        ViewBound::PictureBudget budget;
        const QByteArray largest = Fixtures::monoPng(4096, 4096);
        // Spend the budget on before largest pictures first; each must still load at full size.
        for (int i = 0; i < before; ++i)
            QCOMPARE(budget.load(largest).size(), QSize(4096, 4096));
        const QImage picture = budget.load(bytes);
        if (expected.isEmpty())
            QVERIFY(isPlaceholder(picture));
        else
            QCOMPARE(picture.size(), expected);
        // Once the content is replaced, the document's total starts again.
        budget.restart();
        QCOMPARE(budget.pixelsLeft(), ViewBound::kMaxDocumentPicturePixels);
    }

    void picturesByAddress()
    {
        ViewBound::PictureBudget budget;
        const QByteArray small = Fixtures::monoPng(64, 48);
        const QUrl inlined(QStringLiteral("data:image/png;base64,")
                           + QString::fromLatin1(small.toBase64()));
        QCOMPARE(budget.load(inlined).size(), QSize(64, 48));
        // Each loaded picture takes width times height, here 64 × 48 = 3,072, from what is left.
        QCOMPARE(budget.pixelsLeft(), ViewBound::kMaxDocumentPicturePixels - 64 * 48);
        const QUrl huge(QStringLiteral("data:image/png;base64,")
                        + QString::fromLatin1(Fixtures::monoPng(5600, 5600).toBase64()));
        // 5600 square is over the per-picture limit, so it gets the placeholder while almost the
        // whole budget is left.
        QVERIFY(isPlaceholder(budget.load(huge)));
        // Any other address: the box naming it.
        const QImage outside = budget.load(QUrl(QStringLiteral("file:///etc/hostname")));
        // The file: address is not loaded; the placeholder's text names the last part of its path.
        QCOMPARE(PicturePlaceholder::textOf(outside),
                 QStringLiteral("Picture not shown: hostname"));
        // A qrc: address that names no picture gives the plain placeholder.
        QVERIFY(isPlaceholder(budget.load(QUrl(QStringLiteral("qrc:/no/such/picture.png")))));
    }
};

QTEST_GUILESS_MAIN(TestViewBound)
#include "tst_viewbound.moc"
