// Speed of exporting a deck of slides:
//   slides_bench [runs]   (default 3)
// Builds a 40-slide deck over five distinct 1920 by 1080 JPEG backgrounds and
// times, as the median of the runs: the PDF export as the slide builder does
// it, against a floor that shares none of its code: a bare QPdfWriter loop on
// the export's page size and resolution that decodes each distinct
// background once (timed with it) and draws it and each slide's texts with
// QPainter::drawText. The target is an export at most 1.3 times that floor,
// and a PDF under 1.5 times the backgrounds' own size plus 100 KiB, and an
// ODP under the same size (each distinct background packed once). Also
// timed: the ODP export against one zip write of the same members, and a
// loop that renders the slide scenes onto pages (the export's drawing
// without its checks), and a deck of 180 chapter slides: its opening and a
// keystroke in one of them against the same keystroke in a one-slide deck.
#include "benchutil.h"

#include "sermon/odppresentation.h"
#include "sermon/slidebuilder.h"
#include "sermon/slidesidefile.h"
#include "sermon/ziparchive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHash>
#include <QLinearGradient>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSlides = 40;
constexpr int kChapters = 180;
constexpr int kChapterChars = 25000;
constexpr double kTarget = 1.3;
constexpr double kSizeTarget = 1.5;

// Five backgrounds like the ones the set-up paints: full-size gradients with
// a glow, saved as JPEG.
QStringList paintBackgrounds(const QString& folder)
{
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 1080);
        sky.setColorAt(0, QColor::fromHsv(40 * i, 160, 90));
        sky.setColorAt(1, QColor::fromHsv(40 * i + 30, 120, 230));
        p.fillRect(image.rect(), sky);
        QRadialGradient glow(QPointF(400 + 250 * i, 600), 420);
        glow.setColorAt(0, QColor(255, 240, 200, 200));
        glow.setColorAt(1, QColor(255, 240, 200, 0));
        p.fillRect(image.rect(), glow);
        p.end();
        const QString path = folder + QStringLiteral("/background%1.jpg").arg(i);
        image.save(path, "JPG", 88);
        paths << path;
    }
    return paths;
}

QList<Slide> deck(const QStringList& backgrounds)
{
    QList<Slide> slides;
    for (int i = 0; i < kSlides; ++i) {
        Slide slide;
        slide.layout = i % 5 == 4 ? Slide::ScriptureQuote
            : i % 5 == 0          ? Slide::TitleOnly
                                  : Slide::BulletList;
        slide.title = slide.layout == Slide::ScriptureQuote
            ? QStringLiteral("Romans 8:%1").arg(i)
            : QStringLiteral("Point %1: Grace that abounds").arg(i + 1);
        if (slide.layout == Slide::ScriptureQuote) {
            slide.bullets << QStringLiteral(
                "And we know that in all things God works for the good of those who love him, "
                "who have been called according to his purpose.");
        } else {
            for (int b = 0; b < 4; ++b)
                slide.bullets
                    << QStringLiteral("Grace is given, received and shared (%1)").arg(b + 1);
        }
        slide.background = backgrounds.at(i % backgrounds.size());
        slides << slide;
    }
    return slides;
}

// The floor: the same drawing onto the same kind of pages, nothing else.
void bareLoop(const QList<Slide>& slides, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QRectF page(0, 0, writer.width(), writer.height());
    const QRectF slideRect = SlideBuilder::centredSlideRect(page.size());
    SlideBuilder::BackgroundCache backgrounds;
    for (int i = 0; i < slides.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(page, Qt::black);
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slides.at(i), 1920, 1080, &backgrounds);
        scene.render(&painter, slideRect, scene.sceneRect(), Qt::IgnoreAspectRatio);
    }
}

// The floor: each distinct background decoded once, then drawn with the
// slide's texts straight onto the pages, centred on black as the export
// places slides.
void onceDecodedFloor(const QList<Slide>& slides, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QRectF page(0, 0, writer.width(), writer.height());
    const QRectF slideRect = SlideBuilder::centredSlideRect(page.size());
    const double unit = slideRect.height() / 1080.0;
    QHash<QString, QImage> decoded;
    QFont title(QStringLiteral("Arial"));
    title.setBold(true);
    title.setPointSizeF(1080 / 12.0 * unit * 72.0 / writer.resolution());
    QFont body(QStringLiteral("Arial"));
    body.setPointSizeF(1080 / 18.0 * unit * 72.0 / writer.resolution());
    for (int i = 0; i < slides.size(); ++i) {
        if (i > 0)
            writer.newPage();
        const Slide& slide = slides.at(i);
        painter.fillRect(page, Qt::black);
        auto found = decoded.find(slide.background);
        if (found == decoded.end())
            found = decoded.insert(slide.background, QImage(slide.background));
        painter.drawImage(slideRect, found.value());
        painter.fillRect(slideRect, QColor(0, 0, 0, 100));
        painter.setPen(Qt::white);
        painter.setFont(title);
        painter.drawText(
            slideRect.adjusted(0.075 * slideRect.width(), 0.08 * slideRect.height(), 0, 0),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, slide.title);
        painter.setFont(body);
        double y = 0.3 * slideRect.height();
        for (const QString& line : slide.bullets) {
            painter.drawText(QRectF(slideRect.left() + 0.1 * slideRect.width(), slideRect.top() + y,
                                    0.8 * slideRect.width(), 0.2 * slideRect.height()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             QStringLiteral("  \u2022  ") + line);
            y += 2.2 * 1080 / 18.0 * unit;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "slides_bench: no temporary folder\n");
        return 1;
    }
    const QStringList backgrounds = paintBackgrounds(dir.path());
    const QList<Slide> slides = deck(backgrounds);
    qint64 backgroundBytes = 0;
    for (const QString& path : backgrounds)
        backgroundBytes += QFileInfo(path).size();
    const QString oncePath = dir.filePath(QStringLiteral("once.pdf"));
    const QString pdfPath = dir.filePath(QStringLiteral("deck.pdf"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.pdf"));
    const QString odpPath = dir.filePath(QStringLiteral("deck.odp"));
    const QString zipPath = dir.filePath(QStringLiteral("floor.odp"));

    std::vector<double> pdf, floor, once, odp, zip;
    qint64 pdfSize = 0;
    qint64 odpSize = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!SlideBuilder::writePdf(slides, pdfPath, &error)) {
            std::fprintf(stderr, "slides_bench: PDF export failed: %s\n", qPrintable(error));
            return 1;
        }
        pdf.push_back(t.nsecsElapsed() / 1e6);
        pdfSize = QFileInfo(pdfPath).size();

        t.restart();
        bareLoop(slides, floorPath);
        floor.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        onceDecodedFloor(slides, oncePath);
        once.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        if (!OdpPresentation::write(odpPath, slides, &error)) {
            std::fprintf(stderr, "slides_bench: ODP export failed: %s\n", qPrintable(error));
            return 1;
        }
        odp.push_back(t.nsecsElapsed() / 1e6);
        odpSize = QFileInfo(odpPath).size();

        QList<ZipArchive::Entry> members;
        ZipArchive::readAll(odpPath, members);
        t.restart();
        ZipArchive::write(zipPath, members);
        zip.push_back(t.nsecsElapsed() / 1e6);
    }

    // The editor's thumbnail list, rebuilt after every change to the list.
    std::vector<double> rebuild;
    {
        SlideBuilder builder;
        builder.loadSlidesFromJson(SlideSideFile::serialize(slides));
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            builder.updateThumbnailList();
            rebuild.push_back(t.nsecsElapsed() / 1e6);
        }
    }

    // A deck of whole chapters, one a slide: opening its text, and a
    // keystroke in one chapter, which checks the deck's size by the slide
    // it changed; alone, the same keystroke in a deck of that one slide.
    QString chapter;
    while (chapter.size() < kChapterChars)
        chapter += QStringLiteral("And he opened his mouth, and taught them, saying. ");
    chapter.truncate(kChapterChars);
    Slide chapterSlide;
    chapterSlide.layout = Slide::ScriptureQuote;
    chapterSlide.title = QStringLiteral("Psalm 119");
    chapterSlide.bullets = QStringList{chapter};
    const QString chapterDeck = SlideSideFile::serialize(QList<Slide>(kChapters, chapterSlide));
    std::vector<double> open;
    std::vector<double> keyInDeck;
    std::vector<double> keyAlone;
    {
        const auto keystroke = [](SlideBuilder& builder) {
            auto* lines = builder.findChild<QTextEdit*>(QStringLiteral("slideLinesEdit"));
            QTextCursor cursor = lines->textCursor();
            cursor.movePosition(QTextCursor::End);
            QElapsedTimer t;
            t.start();
            cursor.insertText(QStringLiteral("x"));
            return t.nsecsElapsed() / 1e6;
        };
        SlideBuilder deck;
        SlideBuilder alone;
        alone.loadSlidesFromJson(SlideSideFile::serialize({chapterSlide}));
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            deck.loadSlidesFromJson(chapterDeck);
            open.push_back(t.nsecsElapsed() / 1e6);
            keyInDeck.push_back(keystroke(deck));
            keyAlone.push_back(keystroke(alone));
        }
    }

    const double pdfRatio = median(pdf) / median(once);
    const double odpRatio = median(odp) / median(zip);
    const double sizeRatio = double(pdfSize) / double(backgroundBytes + 100 * 1024);
    const double odpSizeRatio = double(odpSize) / double(backgroundBytes + 100 * 1024);
    std::printf("slides_bench: %d slides over %lld distinct backgrounds, PDF %lld KiB, ODP %lld "
                "KiB, %d runs (medians)\n",
                kSlides, qint64(backgrounds.size()), pdfSize / 1024, odpSize / 1024, runs);
    std::printf("PDF export: %.1f ms; once-decoded floor %.1f ms; scene render loop %.1f ms\n",
                median(pdf), median(once), median(floor));
    std::printf("PDF export/once-decoded floor ratio %.2f (target <= %.1f): %s\n", pdfRatio,
                kTarget, pdfRatio <= kTarget ? "met" : "NOT met");
    std::printf("PDF size ratio %.2f (PDF %lld KiB / (distinct backgrounds %lld KiB + 100 KiB), "
                "target < %.1f): %s\n",
                sizeRatio, pdfSize / 1024, backgroundBytes / 1024, kSizeTarget,
                sizeRatio < kSizeTarget ? "met" : "NOT met");
    std::printf("ODP export: %.1f ms; one zip write of its members %.1f ms\n", median(odp),
                median(zip));
    std::printf("ODP export/zip write ratio %.2f\n", odpRatio);
    std::printf("ODP size ratio %.2f (ODP %lld KiB / (distinct backgrounds %lld KiB + 100 KiB), "
                "target < %.1f): %s\n",
                odpSizeRatio, odpSize / 1024, backgroundBytes / 1024, kSizeTarget,
                odpSizeRatio < kSizeTarget ? "met" : "NOT met");
    std::printf("thumbnail list of %d slides: %.1f ms per rebuild\n", kSlides, median(rebuild));
    std::printf("deck of %d chapters (%lld KiB): opened in %.1f ms; a keystroke in one chapter "
                "%.1f ms, in that chapter alone %.1f ms (ratio %.2f)\n",
                kChapters, qint64(chapterDeck.toUtf8().size() / 1024), median(open),
                median(keyInDeck), median(keyAlone), median(keyInDeck) / median(keyAlone));
    return 0;
}
