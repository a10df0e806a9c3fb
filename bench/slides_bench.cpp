// Speed of exporting a deck of slides:
//   slides_bench [runs]   (default 3)
// Builds a 40-slide deck over background pictures and times, as the median
// of the runs: the PDF export as the slide builder does it, against the
// floor of a bare loop that draws each slide into a scene at 1920 by 1080
// and renders it onto a QPdfWriter page (no checks, no temporary file); and
// the ODP export, against one zip write of the same members. The target is a
// PDF export at most 1.3 times the floor.
#include "benchutil.h"

#include "sermon/odppresentation.h"
#include "sermon/slidebuilder.h"
#include "sermon/slidesidefile.h"
#include "sermon/ziparchive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSlides = 40;
constexpr double kTarget = 1.3;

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
    QPainter painter(&writer);
    const QRectF page(0, 0, writer.width(), writer.height());
    for (int i = 0; i < slides.size(); ++i) {
        if (i > 0)
            writer.newPage();
        QGraphicsScene scene;
        SlideBuilder::renderSlideToScene(&scene, slides.at(i), 1920, 1080);
        scene.render(&painter, page, scene.sceneRect(), Qt::KeepAspectRatio);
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
    const QList<Slide> slides = deck(paintBackgrounds(dir.path()));
    const QString pdfPath = dir.filePath(QStringLiteral("deck.pdf"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.pdf"));
    const QString odpPath = dir.filePath(QStringLiteral("deck.odp"));
    const QString zipPath = dir.filePath(QStringLiteral("floor.odp"));

    std::vector<double> pdf, floor, odp, zip;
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

    const double pdfRatio = median(pdf) / median(floor);
    const double odpRatio = median(odp) / median(zip);
    std::printf("slides_bench: %d slides with backgrounds, PDF %lld KiB, ODP %lld KiB, %d runs "
                "(medians)\n",
                kSlides, pdfSize / 1024, odpSize / 1024, runs);
    std::printf("PDF export: %.1f ms; bare render loop %.1f ms\n", median(pdf), median(floor));
    std::printf("PDF export/loop ratio %.2f (target <= %.1f): %s\n", pdfRatio, kTarget,
                pdfRatio <= kTarget ? "met" : "NOT met");
    std::printf("ODP export: %.1f ms; one zip write of its members %.1f ms\n", median(odp),
                median(zip));
    std::printf("ODP export/zip write ratio %.2f\n", odpRatio);
    std::printf("thumbnail list of %d slides: %.1f ms per rebuild\n", kSlides, median(rebuild));
    return 0;
}
