/*
 * Checks the box drawn where a picture is not shown. PicturePlaceholder::text turns an address
 * into a label naming only the file. PicturePlaceholder::image draws that label into a 240 by 48
 * box for a theme. isPlaceholder and textOf then recognise such a box and read the label back from
 * it. Every address row goes through all four calls, so the label must survive the round trip
 * through the image.
 */
#include "testenv.h"

#include "core/palette.h"
#include "core/pictureplaceholder.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

// The box a view draws for a picture it does not show.
class TestPicturePlaceholder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void namesThePicture_data()
    {
        // Any spelling of a picture's location: URL, path, data folder, package member or inline
        // data.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        // Of any path or URL only the last segment is named; the folders before it stay out of the
        // label.
        QTest::newRow("file URL") << "file:///home/ann/Private/passport-scan.png"
                                  << "Picture not shown: passport-scan.png";
        QTest::newRow("bare path") << "/home/ann/choir.jpg"
                                   << "Picture not shown: choir.jpg";
        // Backslashes separate segments as well as slashes.
        QTest::newRow("Windows path") << "C:\\Users\\ann\\organ.png"
                                      << "Picture not shown: organ.png";
        // The QLY: prefix is matched regardless of case, as the next row shows.
        QTest::newRow("data folder") << "QLY:Sermons/Pictures/Choir _2.png"
                                     << "Picture not shown: Choir _2.png";
        QTest::newRow("lower-cased data folder") << "qly:Sermons/Pictures/a.png"
                                                 << "Picture not shown: a.png";
        QTest::newRow("package member") << "Pictures/10000000.png"
                                        << "Picture not shown: 10000000.png";
        // The query and the fragment are dropped before the name is taken.
        QTest::newRow("web address with query") << "http://127.0.0.1:9/img/x.png?size=2#top"
                                                << "Picture not shown: x.png";
        // Percent-escapes are decoded, so %20 shows as a blank.
        QTest::newRow("escaped blank") << "file:///tmp/my%20photo.png"
                                       << "Picture not shown: my photo.png";
        // Inline data has no file name, in either case of "data:", so the label ends without a
        // colon.
        QTest::newRow("inline") << "data:image/png;base64,iVBORw0KGgo="
                                << "Picture not shown";
        QTest::newRow("inline, upper case") << "DATA:image/png;base64,AAAA"
                                            << "Picture not shown";
        QTest::newRow("no name") << ""
                                 << "Picture not shown";
        // A trailing slash names the folder itself.
        QTest::newRow("folder") << "/home/ann/"
                                << "Picture not shown: ann";
        // A name of 36 plus 4 characters, 40 in all, is kept whole.
        QTest::newRow("40 characters") << "/x/" + QString(36, 'a') + ".png"
                                       << "Picture not shown: " + QString(36, 'a') + ".png";
        // A 41-character name keeps its first 40 characters (37 b and ".pn") followed by an
        // ellipsis, U+2026.
        QTest::newRow("41 characters")
            << "/x/" + QString(37, 'b') + ".png"
            << "Picture not shown: " + QString(37, 'b') + ".pn" + QChar(0x2026);
        // The line break becomes a blank, so the label stays on one line.
        QTest::newRow("line break in the name") << "/x/two\nlines.png"
                                                << "Picture not shown: two lines.png";
    }

    void namesThePicture()
    {
        QFETCH(QString, address);
        QFETCH(QString, text);
        QCOMPARE(PicturePlaceholder::text(address), text);
        // The box is 240 by 48 whatever the label's length.
        const QImage box = PicturePlaceholder::image(address, 1);
        QCOMPARE(box.size(), QSize(240, 48));
        QVERIFY(PicturePlaceholder::isPlaceholder(box));
        // The label read back matches the text, including the cut and no-name cases.
        QCOMPARE(PicturePlaceholder::textOf(box), text);
    }

    // A framed box in the theme's muted text colour on a clear ground, with
    // its text drawn inside.
    void drawnInTheMutedColour()
    {
        for (const int theme : {1, 2}) {
            // The same address is drawn in each theme, so only the colours may differ.
            const QImage box = PicturePlaceholder::image("/x/a.png", theme);
            const QColor muted(Palette::color(ColorRole::MutedText, theme));
            // The two opposite corners and the middle of the top edge lie on the frame, drawn in
            // MutedText.
            QCOMPARE(box.pixelColor(0, 0).rgb(), muted.rgb());
            QCOMPARE(box.pixelColor(239, 47).rgb(), muted.rgb());
            QCOMPARE(box.pixelColor(120, 0).rgb(), muted.rgb());
            // Inside the frame at the left edge, beside the text, the ground stays fully
            // transparent.
            QCOMPARE(box.pixelColor(2, 24).alpha(), 0);
            // Counts pixels with any alpha within a 2-pixel inset; more than 50 shows the label
            // was drawn.
            int inked = 0;
            for (int y = 2; y < 46; ++y)
                for (int x = 2; x < 238; ++x)
                    inked += box.pixelColor(x, y).alpha() > 0 ? 1 : 0;
            QVERIFY2(inked > 50, qPrintable(QString::number(inked)));
        }
        // A picture of the same size is no placeholder.
        QImage picture(240, 48, QImage::Format_ARGB32);
        // A plain grey picture of the same size must not be taken for a placeholder, so size alone
        // does not decide.
        picture.fill(Qt::gray);
        QVERIFY(!PicturePlaceholder::isPlaceholder(picture));
        QCOMPARE(PicturePlaceholder::textOf(picture), QString());
    }
};

// QTEST_MAIN gives the test a GUI application, which drawing the label with fonts needs.
QTEST_MAIN(TestPicturePlaceholder)
#include "tst_pictureplaceholder.moc"
