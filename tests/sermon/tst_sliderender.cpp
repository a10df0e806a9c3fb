/*
 * Checks how SlideBuilder draws a slide into a QGraphicsScene at thumbnail, preview and PDF sizes.
 * The checks cover the background picture, cropped to cover and shaded; the stacking of picture,
 * shade, shadows and words; where bullets start, and how they shrink or are left out to stay on
 * the slide; the title-only and scripture layouts; and the 2,000-character cut for drawing. Each
 * test renders into a scene and reads the items back: stacked gives them bottom to top, and texts
 * splits text items into translucent shadows and opaque words, each sorted top to bottom. Pictures
 * are written to the data folder at run time as four coloured bands, so a pixel's colour tells
 * which part of the picture survived the crop. The slide helper takes a layout, a title, bullets
 * and a picture; layouts 0, 1 and 2 are tested as bullet list, title only and scripture.
 */
#include "testenv.h"
#include "testslides.h"

#include "core/apppaths.h"
#include "sermon/slidebuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QStandardPaths>
#include <QProcess>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

namespace {

// The scene's items from the bottom up.
QList<QGraphicsItem*> stacked(QGraphicsScene& scene)
{
    return scene.items(Qt::AscendingOrder);
}

// Shadows are told from words by alpha alone: shadow colours such as (0, 0, 0, 130) are
// translucent, and words are opaque. Sorting by y gives reading order, so in a bullet list the
// title and its shadow come first.
QList<QGraphicsTextItem*> texts(QGraphicsScene& scene, bool shadows)
{
    QList<QGraphicsTextItem*> result;
    for (QGraphicsItem* item : stacked(scene)) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (text && (text->defaultTextColor().alpha() < 255) == shadows)
            result << text;
    }
    std::sort(result.begin(), result.end(),
              [](QGraphicsItem* a, QGraphicsItem* b) { return a->y() < b->y(); });
    return result;
}

// Four vertical bands of 100 pixels: red, green, blue, yellow (or
// horizontal bands when tall).
QString bandsPicture(const QString& path, bool tall)
{
    // The image is 400 by 100, or 100 by 400 when tall, with each band 100 pixels, so after
    // scaling the band edges fall at places the tests can work out.
    QImage image(tall ? 100 : 400, tall ? 400 : 100, QImage::Format_RGB32);
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QPainter p(&image);
    for (int i = 0; i < 4; ++i)
        p.fillRect(tall ? QRect(0, i * 100, 100, 100) : QRect(i * 100, 0, 100, 100), colours[i]);
    p.end();
    // The Slides folder may not exist yet in a fresh data folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
    return path;
}

// Where the test's pictures lie: in the data folder, the only place a
// slide's own picture is read from.
QString pictures() { return AppPaths::root() + "/Slides"; }

QColor pixel(const QGraphicsPixmapItem* item, int x, int y)
{
    return item->pixmap().toImage().pixelColor(x, y);
}

// Scaling may blend colours near band edges, so each channel may differ from the pure colour by up
// to 39.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
        && qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

class TestSlideRender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    // A slide without a picture is black; one whose picture is not drawn
    // shows the placeholder in its middle, at most half as wide as it.
    void blackWithoutPicture_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("placeholderWidth"); // 0: none
        // Without a picture, no placeholder is drawn at any size, from thumbnail to PDF.
        QTest::newRow("none, thumbnail") << QString() << 160.0 << 90.0 << 0.0;
        QTest::newRow("none, preview") << QString() << 960.0 << 540.0 << 0.0;
        QTest::newRow("none, PDF") << QString() << 1920.0 << 1080.0 << 0.0;
        // A named picture that is missing, is not an image, is a folder or lies outside the data
        // folder is not drawn, and the placeholder takes its place: 240 of 960 wide, and 80 of 160
        // on a thumbnail.
        QTest::newRow("missing file") << pictures() + "/gone.jpg" << 960.0 << 540.0 << 240.0;
        QTest::newRow("not a picture") << pictures() + "/notes.png" << 960.0 << 540.0 << 240.0;
        QTest::newRow("a folder") << pictures() << 960.0 << 540.0 << 240.0;
        QTest::newRow("a picture outside the data folder")
            << TestEnv::workDir() + "/outside.png" << 960.0 << 540.0 << 240.0;
        QTest::newRow("outside, thumbnail") << TestEnv::workDir() + "/outside.png" << 160.0
                                            << 90.0 << 80.0;
    }

    void blackWithoutPicture()
    {
        QFETCH(QString, background);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, placeholderWidth);
        // A text file under a .png name, so only its content keeps it from being read as a
        // picture.
        QVERIFY(TestEnv::writeFile(pictures() + "/notes.png", "not a picture"));
        // A valid picture that lies outside the data folder, so only its place keeps it from being
        // drawn.
        bandsPicture(TestEnv::workDir() + "/outside.png", false);
        QGraphicsScene scene;
        // The leftover item proves that rendering clears the scene first.
        scene.addText("left over");
        SlideBuilder::renderSlideToScene(&scene, slide(0, "T", {"a"}, background), width, height);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, width, height));
        const QList<QGraphicsItem*> items = stacked(scene);
        // The bottom item is the black background filling the whole slide, with no outline.
        auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(items.first());
        QVERIFY(rect);
        QCOMPARE(rect->rect(), QRectF(0, 0, width, height));
        QCOMPARE(rect->brush().color(), QColor(Qt::black));
        QCOMPARE(rect->pen().style(), Qt::NoPen);
        QList<QGraphicsPixmapItem*> pictureItems;
        for (QGraphicsItem* item : items) {
            if (auto* picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
                pictureItems << picture;
            if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item))
                QVERIFY(text->toPlainText() != "left over");
        }
        if (placeholderWidth == 0) {
            QVERIFY(pictureItems.isEmpty());
        } else {
            QCOMPARE(pictureItems.size(), 1);
            const QRectF box = pictureItems[0]->sceneBoundingRect();
            QCOMPARE(box.width(), placeholderWidth);
            // The placeholder keeps a 5:1 shape: 240 wide is 48 high, and 80 wide is 16 high.
            QCOMPARE(box.height(), placeholderWidth / 240 * 48);
            // It is centred; at 960 by 540 its centre is (480, 270).
            QCOMPARE(box.center(), QPointF(width / 2, height / 2));
            // Below the words, above the black.
            QVERIFY(pictureItems[0]->zValue() < texts(scene, false).first()->zValue());
        }
        // Words on a black slide are white at every size.
        for (QGraphicsTextItem* text : texts(scene, false))
            QCOMPARE(text->defaultTextColor(), QColor(Qt::white));
    }

    void pictureCoversAndIsCutInTheMiddle()
    {
        // Wide: scaled to 360 by 90, 100 pixels cut on each side.
        const QString wide = bandsPicture(pictures() + "/wide.png", false);
        QGraphicsScene scene;
        // Each 100-pixel band becomes 90 wide. With 100 cut from the left, pixels 0 to 80 are
        // green (90 to 180 before the cut) and 80 to 160 are blue.
        SlideBuilder::renderSlideToScene(&scene, slide(0, "T", {}, wide), 160, 90);
        QList<QGraphicsItem*> items = stacked(scene);
        auto* picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(items.at(0));
        QVERIFY(picture);
        QCOMPARE(picture->pos(), QPointF(0, 0));
        QCOMPARE(picture->pixmap().size(), QSize(160, 90));
        QVERIFY(near(pixel(picture, 2, 45), Qt::green));
        QVERIFY(near(pixel(picture, 157, 45), Qt::blue));
        QVERIFY(near(pixel(picture, 60, 2), Qt::green));
        QVERIFY(near(pixel(picture, 100, 88), Qt::blue));
        // Darkened by translucent black above it.
        auto* shade = qgraphicsitem_cast<QGraphicsRectItem*>(items.at(1));
        QVERIFY(shade);
        QCOMPARE(shade->rect(), QRectF(0, 0, 160, 90));
        // Alpha 100 over pure green leaves 255 × 155/255 = 155 of green, which the thumbnail test
        // checks.
        QCOMPARE(shade->brush().color(), QColor(0, 0, 0, 100));
        QCOMPARE(shade->pen().style(), Qt::NoPen);

        // Tall: scaled to 160 by 640, 275 pixels cut above and below.
        const QString tall = bandsPicture(pictures() + "/tall.png", true);
        // The same scene is used again, and the wide render's items are gone, so item 0 is the
        // tall picture. The bands become 160 high; with 275 cut from the top, rows 0 to 45 are
        // green and 45 to 90 are blue.
        SlideBuilder::renderSlideToScene(&scene, slide(0, "T", {}, tall), 160, 90);
        picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(stacked(scene).at(0));
        QVERIFY(picture);
        QCOMPARE(picture->pixmap().size(), QSize(160, 90));
        QVERIFY(near(pixel(picture, 80, 2), Qt::green));
        QVERIFY(near(pixel(picture, 80, 87), Qt::blue));
    }

    void stacking()
    {
        const QString wide = bandsPicture(pictures() + "/wide.png", false);
        // Layouts 0 and 1 both draw shadows; the scripture test shows that layout 2 draws none.
        for (int layout : {0, 1}) {
            QGraphicsScene scene;
            SlideBuilder::renderSlideToScene(&scene, slide(layout, "Title", {"one", "two"}, wide),
                                             960, 540);
            const QList<QGraphicsItem*> items = stacked(scene);
            QVERIFY(qgraphicsitem_cast<QGraphicsPixmapItem*>(items.at(0)));
            QVERIFY(qgraphicsitem_cast<QGraphicsRectItem*>(items.at(1)));
            const QList<QGraphicsTextItem*> shadows = texts(scene, true);
            const QList<QGraphicsTextItem*> words = texts(scene, false);
            QVERIFY(!shadows.isEmpty());
            for (QGraphicsTextItem* shadow : shadows) {
                // Masking off alpha shows that every shadow is black, however translucent.
                QCOMPARE(shadow->defaultTextColor().rgb() & 0xffffff, 0u);
                // From the bottom: picture, shade, every shadow, then every word above every
                // shadow.
                QVERIFY(shadow->zValue() > items.at(1)->zValue());
                for (QGraphicsTextItem* word : words)
                    QVERIFY(word->zValue() > shadow->zValue());
            }
        }
    }

    void bulletsStopAtNineTenths_data()
    {
        QTest::addColumn<double>("height");
        // Three sizes, at which the unit H / 18 is 5, 30 and 60.
        QTest::newRow("thumbnail") << 90.0;
        QTest::newRow("preview") << 540.0;
        QTest::newRow("PDF") << 1080.0;
    }

    void bulletsStopAtNineTenths()
    {
        QFETCH(double, height);
        // At 16:9 these are 160, 960 and 1920 wide.
        const double width = height * 16 / 9;
        QStringList bullets;
        // Twenty bullets are more than any of these sizes draws, so some are always left out.
        for (int i = 0; i < 20; ++i)
            bullets << QString("b%1").arg(i);
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slide(0, "Title", bullets), width, height);
        QList<QGraphicsTextItem*> items = texts(scene, false);
        const QGraphicsTextItem* title = items.takeFirst();
        QCOMPARE(title->toPlainText(), QString("Title"));
        QVERIFY(!items.isEmpty());
        QVERIFY(items.size() < 20);
        // At 540 high the unit is 30, the bullets' point size, and bullet tops lie at least 2.2
        // units (66) apart.
        const double unit = height / 18;
        // The first bullet starts at 0.3 H, or lower where the title's text
        // reaches down with the font in use; with the tests' fonts, at 0.3 H.
        const double titleBottom =
            title->y() + title->boundingRect().height() - title->document()->documentMargin();
        const double start = std::max(0.3 * height, titleBottom + 0.6 * unit);
        // Bullets start at a tenth of the width, for example x 96 at 960.
        QCOMPARE(items.first()->pos(), QPointF(0.1 * width, start));
        // Only with the tests' own fonts is the title sure to end above 0.3 H.
        if (TestEnv::ownFonts())
            QCOMPARE(start, 0.3 * height);
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->toPlainText(), QString("  \u2022  b%1").arg(i));
            // At 0.8 W wide, the text stays between a tenth and nine tenths of the width.
            QCOMPARE(items[i]->textWidth(), 0.8 * width);
            // int truncates: 90 / 18 gives 5, and 540 / 18 gives 30.
            QCOMPARE(items[i]->font().pointSize(), int(height / 18));
            QVERIFY(items[i]->y() <= 0.9 * height);
            if (i > 0)
                QVERIFY(items[i]->y() - items[i - 1]->y() >= 2.2 * unit - 1e-9);
        }
        // The first bullet left out would have started below 0.9 H.
        const QGraphicsTextItem* last = items.last();
        // Works out the step the layout uses: 2.2 units, or the bullet's own height plus 0.6 unit,
        // whichever is more.
        const double next =
            last->y() + std::max(2.2 * unit, last->boundingRect().height() + 0.6 * unit);
        QVERIFY(next > 0.9 * height);
        // Each bullet has its shadow one pixel down and right.
        const QList<QGraphicsTextItem*> shadows = texts(scene, true);
        // One shadow for the title plus one per drawn bullet; sorted by y, the title's shadow is
        // shadows[0].
        QCOMPARE(shadows.size(), items.size() + 1);
        QCOMPARE(shadows[1]->pos(), items[0]->pos() + QPointF(1, 1));
        QCOMPARE(shadows[1]->defaultTextColor(), QColor(0, 0, 0, 130));
    }

    // Bullets that would run off the bottom get smaller together, a tenth at
    // a time down to 0.59 of their size; what still runs off at that size is
    // left out. A slide whose bullets fit draws as always.
    void longBulletsStayOnTheSlide_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("bullets");
        QTest::addColumn<int>("drawn");    // -1: as many as start above 0.9 H
        QTest::addColumn<QString>("sizes"); // "full", "smaller" or "least"
        // Long enough to wrap over several lines at full size, so the list must shrink to fit.
        const QString longFourth =
            "The grace that found us in the far country is the same grace that keeps us on the "
            "long road home, through every valley and over every hill, until the last day. Amen";
        // Wraps to two lines, pushing the bullets' start below 0.3 H.
        const QString twoLines = "Grace Upon Grace in the Gospel of John and in Our Lives Today";
        // Twelve short bullets are only too many, not too long: the test expects full size, with
        // the extra bullets left out.
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve << QString("b%1").arg(i);
        // 1,439 characters: under the 2,000-character cut, yet still running off even at the least
        // size.
        const QString tooLong = QString("Endless words of praise ").repeated(60).trimmed();
        QTest::newRow("two-line title, long fourth bullet, 1080 high")
            << 1080.0 << twoLines << QStringList{"Grace", "Truth", "Glory", longFourth} << 4
            << "smaller";
        for (double height : {90.0, 540.0, 1080.0}) {
            QTest::addRow("long third bullet, %d high", int(height))
                << height << "Title" << QStringList{"Grace", "Truth", longFourth} << 3
                << "smaller";
            QTest::addRow("twelve short bullets, %d high", int(height))
                << height << "Title" << twelve << -1 << "full";
            // Only Grace is expected; the bullet that still runs off ends the list, so After is
            // not drawn either.
            QTest::addRow("one too long at the least size, %d high", int(height))
                << height << "Title" << QStringList{"Grace", tooLong, "After"} << 1 << "least";
        }
    }

    void longBulletsStayOnTheSlide()
    {
        QFETCH(double, height);
        QFETCH(QString, title);
        QFETCH(QStringList, bullets);
        QFETCH(int, drawn);
        QFETCH(QString, sizes);
        const double width = height * 16 / 9;
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slide(0, title, bullets), width, height);
        QList<QGraphicsTextItem*> items = texts(scene, false);
        QCOMPARE(items.takeFirst()->toPlainText(), title);
        // The -1 rows only need at least three bullets drawn and fewer than all twelve.
        if (drawn >= 0)
            QCOMPARE(items.size(), drawn);
        else
            QVERIFY(items.size() >= 3 && items.size() < bullets.size());
        const int full = int(height / 18);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QGraphicsTextItem* item = items.at(i);
            QCOMPARE(item->toPlainText(), "  \u2022  " + bullets.at(i));
            // Every bullet's text ends within the slide's last twentieth.
            const double bottom =
                item->y() + item->boundingRect().height() - item->document()->documentMargin();
            // The 1e-9 absorbs floating-point error in the comparison.
            QVERIFY2(bottom <= 0.95 * height + 1e-9,
                     qPrintable(QString("bullet %1 ends at %2").arg(i).arg(bottom / height)));
            QVERIFY(item->y() <= 0.9 * height);
            // All the slide's bullets at one size.
            QCOMPARE(item->font().pointSize(), items.first()->font().pointSize());
        }
        const int size = items.first()->font().pointSize();
        // Least sizes, worked: a full size of 60 gives int(60 × 0.59049) = 35, 30 gives 17, and 5
        // gives 2; max keeps at least 1 point.
        if (sizes == "full") {
            QCOMPARE(size, full);
        } else if (sizes == "least") {
            // 0.9 to the fifth: the first step at or below 0.6 of the size.
            QCOMPARE(size, std::max(1, int(full * 0.9 * 0.9 * 0.9 * 0.9 * 0.9)));
        } else {
            QVERIFY(size < full);
            // Between full size and 0.59 of it, for example 35 to 59 at 1080 high.
            QVERIFY(size >= int(full * 0.59));
        }
        // Shadows follow their bullets.
        const QList<QGraphicsTextItem*> shadows = texts(scene, true);
        QCOMPARE(shadows.size(), items.size() + 1);
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(shadows[i + 1]->font(), items[i]->font());
    }

    // The slide PDF shows the long bullet whole: its last word lies inside
    // the slide's area of the page.
    void longBulletsStayOnTheSlidePdf()
    {
        // pdftotext reads the page's words back; without it, this test has no way to check the
        // PDF.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext is not installed (Debian's poppler-utils); the set-up installs it");
        const QString path = TestEnv::workDir() + "/long-bullet.pdf";
        const QString longFourth =
            "The grace that found us in the far country is the same grace that keeps us on the "
            "long road home, through every valley and over every hill, until the last day. "
            "Hallelujah";
        QString error;
        QVERIFY2(SlideBuilder::writePdf(
                     {slide(0, "Grace Upon Grace in the Gospel of John and in Our Lives Today",
                            {"Grace", "Truth", "Glory", longFourth})},
                     path, &error),
                 qPrintable(error));
        // A4 landscape, 842 by 595 points: the 16:9 slide fills the width,
        // centred, 473.6 points high.
        QProcess text;
        // The crop is in points at pdftotext's default 72 DPI. The slide is 842 × 9/16 = 473.6
        // high, centred about (595 − 473.6)/2 ≈ 61 down, and words outside that area are not
        // printed.
        text.start("pdftotext", {"-x", "0", "-y", "61", "-W", "842", "-H", "473", path, "-"});
        // Waits up to a minute for pdftotext to finish.
        QVERIFY(text.waitForFinished(60000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        // Glory, the third bullet, and Hallelujah, the last word of the fourth, must both lie in
        // the slide's area.
        QVERIFY2(words.contains("Glory"), qPrintable(words));
        QVERIFY2(words.contains("Hallelujah"), qPrintable(words));
    }

    void wrappedTitlesEndAboveTheBullets_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("words");
        for (double height : {90.0, 540.0, 1080.0}) {
            // 1, 3 and 12 repeats of Redemption give one line, a wrapped title, and a title that
            // may fill the slide.
            for (int words : {1, 3, 12}) {
                QTest::addRow("%d high, %d words", int(height), words) << height << words;
            }
        }
    }

    // Bullets start at 0.3 H, or lower where a wrapped title would reach
    // them: a gap of 0.6 H / 18 below the title's text.
    void wrappedTitlesEndAboveTheBullets()
    {
        QFETCH(double, height);
        QFETCH(int, words);
        const double width = height * 16 / 9;
        // The words are joined by single spaces so the title can wrap between them.
        const QString title = QStringList(words, QStringLiteral("Redemption")).join(' ');
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slide(0, title, {"First", "Second"}), width,
                                         height);
        const QList<QGraphicsTextItem*> items = texts(scene, false);
        QCOMPARE(items[0]->toPlainText(), title);
        // The text's bottom: the item's less its document's margin.
        const double titleBottom = items[0]->y() + items[0]->boundingRect().height()
            - items[0]->document()->documentMargin();
        // 0.6 H / 18 is 0.6 of the bullet unit, for example 18 at 540 high.
        const double start = std::max(0.3 * height, titleBottom + 0.6 * height / 18);
        if (words == 1) {
            // One word stays above 0.3 H with the tests' fonts; another font
            // may reach lower, and the rule above holds all the same.
            if (TestEnv::ownFonts())
                QCOMPARE(start, 0.3 * height);
        } else
            QVERIFY2(start > 0.3 * height, qPrintable(QString::number(titleBottom)));
        if (start > 0.9 * height) {
            // A title that fills the slide leaves no room for bullets.
            QCOMPARE(items.size(), 1);
            return;
        }
        if (items.size() == 1) {
            // Nor does one that leaves less than a bullet's height above
            // the last twentieth, even at the bullets' least size.
            QVERIFY2(start > 0.8 * height, qPrintable(QString::number(start / height)));
            return;
        }
        // The second bullet may fall below 0.9 H; the first is there.
        QVERIFY(items.size() >= 2);
        QCOMPARE(items[1]->toPlainText(), QString("  \u2022  First"));
        // The first bullet sits exactly at the start, not merely below it.
        QCOMPARE(items[1]->y(), start);
        QVERIFY(items[1]->y() > titleBottom);
    }

    void bulletListTitleAndSpaces()
    {
        QGraphicsScene scene;
        // A bullet of only spaces is still drawn as a bare bullet mark, with its spaces trimmed.
        SlideBuilder::renderSlideToScene(&scene, slide(0, "Title", {"   "}), 1920, 1080);
        const QList<QGraphicsTextItem*> words = texts(scene, false);
        QCOMPARE(words.size(), 2);
        // The title sits at (144, 86.4): 7.5% of the width from the left, 8% of the height from
        // the top.
        QCOMPARE(words[0]->pos(), QPointF(0.075 * 1920, 0.08 * 1080));
        // 90 points is 1080 / 12.
        QCOMPARE(words[0]->font().pointSize(), 90);
        QCOMPARE(words[0]->font().weight(), QFont::Bold);
        QCOMPARE(words[0]->font().family(), QString("Arial"));
        // 0.85 × 1920 = 1632 wide.
        QCOMPARE(words[0]->textWidth(), 0.85 * 1920);
        QCOMPARE(words[1]->toPlainText(), QString("  \u2022  "));
        const QList<QGraphicsTextItem*> shadows = texts(scene, true);
        // The title's shadow is two pixels down and right, and darker (alpha 150) than a bullet's
        // (one pixel, alpha 130).
        QCOMPARE(shadows[0]->pos(), words[0]->pos() + QPointF(2, 2));
        QCOMPARE(shadows[0]->defaultTextColor(), QColor(0, 0, 0, 150));
    }

    void markupIsShownAsTyped()
    {
        for (int layout : {0, 1, 2}) {
            QGraphicsScene scene;
            // Angle brackets and entities that rich text would read as tags; every layout must
            // keep them literal.
            SlideBuilder::renderSlideToScene(&scene, slide(layout, "<b>&amp; & <i>", {"<u>x</u> &"}),
                                             960, 540);
            QStringList shown;
            for (QGraphicsTextItem* t : texts(scene, false))
                shown << t->toPlainText();
            // Markup would have been taken as formatting and dropped from the text.
            QVERIFY2(shown.contains("<b>&amp; & <i>"), qPrintable(shown.join('|')));
            // Layout 0 adds the bullet mark; the other layouts show the line bare.
            QVERIFY2(shown.contains("  \u2022  <u>x</u> &") || shown.contains("<u>x</u> &"),
                     qPrintable(shown.join('|')));
        }
    }

    void titleOnlyIsCentred()
    {
        const double w = 1920, h = 1080;
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slide(1, "Welcome"), w, h);
        QList<QGraphicsTextItem*> words = texts(scene, false);
        QCOMPARE(words.size(), 1);
        const QRectF title = words[0]->sceneBoundingRect();
        QCOMPARE(title.center().y(), h / 2);
        QCOMPARE(title.center().x(), w / 2);
        // 135 points, which is 1080 / 8.
        QCOMPARE(words[0]->font().pointSize(), int(h / 8));
        QCOMPARE(words[0]->document()->defaultTextOption().alignment(), Qt::AlignHCenter);

        // Rendering again into the same scene replaces the title-only slide with one that has two
        // lines below the title.
        SlideBuilder::renderSlideToScene(&scene, slide(1, "Welcome", {"Morning", "service "}), w, h);
        words = texts(scene, false);
        QCOMPARE(words.size(), 2);
        // Each line is trimmed, and the lines are joined by two spaces into one subtitle.
        QCOMPARE(words[1]->toPlainText(), QString("Morning  service"));
        QCOMPARE(words[1]->defaultTextColor(), QColor(220, 220, 220));
        // 54 points, which is 1080 / 20.
        QCOMPARE(words[1]->font().pointSize(), int(h / 20));
        const QRectF top = words[0]->sceneBoundingRect();
        const QRectF bottom = words[1]->sceneBoundingRect();
        // A gap of 0.04 × 1080 = 43.2 lies between title and subtitle.
        QCOMPARE(bottom.top(), top.bottom() + 0.04 * h);
        // Title and subtitle together sit in the middle.
        QVERIFY(qAbs(top.top() - (h - bottom.bottom())) < 1e-6);
        QVERIFY(qAbs(bottom.center().x() - w / 2) < 1e-6);
    }

    void scripture_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("points");
        // 80 and 81 characters fall on either side of a length at which the verse's size steps
        // down; 401 gets the small size that versePassageIsDrawnWhole checks, int(0.45 × 1080 /
        // 14) = 34.
        QTest::newRow("80") << 80 << 77;
        QTest::newRow("81") << 81 << 65;
        QTest::newRow("401") << 401 << 34;
    }

    void scripture()
    {
        QFETCH(int, length);
        QFETCH(int, points);
        const double w = 1920, h = 1080;
        QGraphicsScene scene;
        const QString verse(length, QChar('v'));
        SlideBuilder::renderSlideToScene(&scene, slide(2, "John 3:16", {verse}), w, h);
        // Scripture draws no shadows at all.
        QVERIFY(texts(scene, true).isEmpty());
        const QList<QGraphicsTextItem*> words = texts(scene, false);
        QCOMPARE(words.size(), 2);
        QCOMPARE(words[0]->toPlainText(), verse);
        QCOMPARE(words[0]->font().pointSize(), points);
        QCOMPARE(words[0]->font().family(), QString("Georgia"));
        QVERIFY(words[0]->font().italic());
        // 0.75 × 1920 = 1440 wide, so x is (1920 − 1440) / 2 = 240.
        QCOMPARE(words[0]->textWidth(), 0.75 * w);
        QCOMPARE(words[0]->x(), (w - 0.75 * w) / 2);
        QCOMPARE(words[1]->toPlainText(), QString("John 3:16"));
        QCOMPARE(words[1]->defaultTextColor(), QColor(190, 200, 255));
        // The reference sits 0.05 × 1080 = 54 below the verse's box, in its own light blue.
        QCOMPARE(words[1]->y(), words[0]->y() + words[0]->boundingRect().height() + 0.05 * h);
    }

    void longScriptureStartsNearTheTop()
    {
        QGraphicsScene scene;
        // 3,000 characters, cut to 2,000 for drawing, and still too tall to centre at 540 high.
        const QString verse = QString("word ").repeated(600);
        SlideBuilder::renderSlideToScene(&scene, slide(2, "Psalm 119", {verse}), 960, 540);
        const QList<QGraphicsTextItem*> words = texts(scene, false);
        // The verse starts at 8% of the height, 43.2, and the reference is pushed below the slide.
        QCOMPARE(words[0]->y(), 0.08 * 540);
        QVERIFY(words[1]->y() > 540);
    }

    // Drawing lays out at most the first 2,000 characters of a title and of
    // each line, whatever the layout; the slide keeps its text.
    void hostileTextIsCutForDrawing_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("bullet list") << 0;
        QTest::newRow("title only") << 1;
        QTest::newRow("scripture") << 2;
    }

    void hostileTextIsCutForDrawing()
    {
        QFETCH(int, layout);
        // A 300,000-character title and two 100,000-character lines, plus one short line.
        const Slide hostile = slide(layout, QString(300000, 'T'),
                                    {QString(100000, 'a'), QString(100000, 'b'), "c"});
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, hostile, 960, 540);
        const QList<QGraphicsItem*> items = scene.items();
        int textItems = 0;
        for (QGraphicsItem* item : items) {
            if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item)) {
                ++textItems;
                // Shadows are counted too, so the cut applies to every text item.
                QVERIFY2(text->toPlainText().size() <= 2000,
                         qPrintable(QString::number(text->toPlainText().size())));
            }
        }
        // At least the title and one line were drawn.
        QVERIFY(textItems >= 2);
        // The title's start is what is drawn.
        bool titleShown = false;
        for (QGraphicsItem* item : items)
            if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item))
                titleShown |= text->toPlainText() == QString(2000, 'T');
        QVERIFY(titleShown);
        // The slide itself keeps all 300,000 characters; only the drawn text is cut.
        QCOMPARE(hostile.title.size(), 300000);
    }

    // A passage as "Insert Verse" makes it (Romans 8:28-30, 417 characters)
    // is drawn whole.
    void versePassageIsDrawnWhole()
    {
        const QString passage =
            "And we know that for those who love God all things work together for good, for "
            "those who are called according to his purpose. For those whom he foreknew he also "
            "predestined to be conformed to the image of his Son, in order that he might be the "
            "firstborn among many brothers. And those whom he predestined he also called, and "
            "those whom he called he also justified, and those whom he justified he also "
            "glorified. Amen and amen.";
        // Over 400 characters, so it takes the small scripture size; under 2,000, so nothing is
        // cut.
        QVERIFY(passage.size() > 400 && passage.size() < 2000);
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slide(2, "Romans 8:28-30", {passage}), 1920, 1080);
        const QList<QGraphicsTextItem*> words = texts(scene, false);
        QCOMPARE(words.size(), 2);
        // All 417 characters are drawn.
        QCOMPARE(words[0]->toPlainText(), passage);
        QCOMPARE(words[1]->toPlainText(), QString("Romans 8:28-30"));
        // The small size of long passages.
        QCOMPARE(words[0]->font().pointSize(), int(0.45 * 1080 / 14));
    }

    void thumbnail()
    {
        // An empty slide with no picture is black from corner to corner.
        const QPixmap pixmap = SlideBuilder::renderSlideThumbnail(slide(0, "", {}), 160, 90);
        QCOMPARE(pixmap.size(), QSize(160, 90));
        const QImage image = pixmap.toImage();
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(159, 89), QColor(Qt::black));
        // At 160 by 90, green spans x 0 to 80, as worked out in pictureCoversAndIsCutInTheMiddle.
        const QString wide = bandsPicture(pictures() + "/wide.png", false);
        const QImage withPicture =
            SlideBuilder::renderSlideThumbnail(slide(0, "", {}, wide), 160, 90).toImage();
        // Green, darkened.
        const QColor left = withPicture.pixelColor(2, 45);
        // The shade leaves about 155 of green, inside 100 to 200, while red stays near 0.
        QVERIFY(left.green() > 100 && left.green() < 200 && left.red() < 40);
    }
};

// The standard QTest main; these renders need no particular screens, unlike the presenter tests.
QTEST_MAIN(TestSlideRender)
#include "tst_sliderender.moc"
