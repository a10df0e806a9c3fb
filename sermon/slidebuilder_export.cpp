// Exporting the deck: a PDF with one landscape page per slide, drawn as the
// preview draws it, and an OpenDocument presentation.
#include "slidebuilder.h"

#include "core/apppaths.h"
#include "core/busynote.h"
#include "core/errortext.h"
#include "core/prompts.h"
#include "core/wholefile.h"
#include "sermon/odppresentation.h"
#include "sermon/sermonfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// The status bar's word while an export runs.
QString exportingWord(const QString& path)
{
    return QStringLiteral("Exporting \"%1\"\u2026")
        .arg(BusyNote::shownName(QFileInfo(path).completeBaseName()));
}

// The reason after the message, when there is one.
QString reasonText(const QString& error)
{
    return error.isEmpty() ? QString() : QStringLiteral("\n\n") + error;
}

bool noSlides(QWidget* parent, const QList<Slide>& slides)
{
    if (!slides.isEmpty())
        return false;
    Prompts::information(parent, QStringLiteral("No Slides"),
                         QStringLiteral("Add some slides before exporting."));
    return true;
}

} // namespace

// Returns the largest 16:9 rectangle that fits the page, centred, or a null rectangle for an empty
// page. For example, a 1600 by 1000 page gives 1600 by 900 at (0, 50), which leaves bands of 50
// above and below.
QRectF SlideBuilder::centredSlideRect(const QSizeF& page)
{
    if (page.isEmpty())
        return QRectF();
    // Full width is tried first: its height is the width times 9/16.
    QSizeF size(page.width(), page.width() * 9.0 / 16.0);
    // If that is too tall, the height fills the page instead. For example, a 1600 by 800 page
    // gives 1600 * 9/16 = 900 > 800, so the result is about 1422.2 by 800 at x about 88.9.
    if (size.height() > page.height())
        size = QSizeF(page.height() * 16.0 / 9.0, page.height());
    return QRectF(QPointF((page.width() - size.width()) / 2, (page.height() - size.height()) / 2),
                  size);
}

// Returns true only when the whole PDF is in the file at path; otherwise it returns false and
// gives a message through setError.
bool SlideBuilder::writePdf(const QList<Slide>& slides, const QString& path, QString* error)
{
    // The pages are painted into memory first: the PDF writer does not
    // report a write that stops short, so the file is written afterwards in
    // one piece whose every byte is checked. A temporary file beside the
    // target replaces it only then.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 1200 dpi, writer.width() and height() count device pixels at that resolution. An A4
        // landscape page with no margins is then roughly 14031 by 9921, so the slide fills the
        // width at about 7892 high, with black bands above and below.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Quillory"));
        writer.setTitle(QStringLiteral("Sermon Slides"));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // No margins: the black reaches the page's edges.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        // The writer and buffer belong to this block, so returning here leaves nothing open.
        if (!painter.begin(&writer)) {
            setError(error, QStringLiteral("The pages could not be painted."));
            return false;
        }
        // The slide fills the largest 16:9 rectangle centred on the page; the
        // rest of the page is black, as around a projected slide.
        const QRectF page(0, 0, writer.width(), writer.height());
        // Every page has the same size, so the slide's place is worked out once for all pages.
        const QRectF slideRect = centredSlideRect(page.size());
        // One cache serves all slides, keyed by size and path, so a background shared by several
        // slides is decoded and scaled once.
        BackgroundCache backgrounds;
        // One scene drawn once per slide: no index to keep.
        QGraphicsScene scene;
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        for (int i = 0; i < slides.size(); ++i) {
            // The writer already has a first page, so a new page is started only before the second
            // and later slides. The painter is ended before failing.
            if (i > 0 && !writer.newPage()) {
                painter.end();
                setError(error, QStringLiteral("A new page could not be started."));
                return false;
            }
            painter.fillRect(page, Qt::black);
            // Each slide is built at 1920 by 1080 whatever the page resolution. renderSlideToScene
            // clears the scene first. Both rectangles are 16:9, so IgnoreAspectRatio stretches
            // without distorting.
            renderSlideToScene(&scene, slides.at(i), 1920, 1080, &backgrounds);
            scene.render(&painter, slideRect, scene.sceneRect(), Qt::IgnoreAspectRatio);
        }
        // Ending the painter finishes the PDF in the buffer; an empty result counts as a failure
        // too.
        if (!painter.end() || pdf.isEmpty()) {
            setError(error, QStringLiteral("The pages could not be painted."));
            return false;
        }
    }

    QString reason;
    // WholeFile's own reason is shown when it gives one; otherwise a general message is used.
    if (!WholeFile::write(path, pdf, &reason)) {
        setError(error,
                 reason.isEmpty() ? QStringLiteral("The file could not be written.") : reason);
        return false;
    }
    // The write may report success, but the file must still exist and hold exactly as many bytes
    // as were painted.
    const QFileInfo written(path);
    if (!written.isFile() || written.size() != pdf.size()) {
        setError(error, QStringLiteral("The file is not there whole after writing."));
        return false;
    }
    return true;
}

// Checks for slides, asks for a path in the Slides folder, writes under a busy note, then reports
// the result in a dialog.
void SlideBuilder::exportPdf()
{
    if (noSlides(this, m_slides))
        return;
    QString path = Prompts::getSaveFileName(this, QStringLiteral("Export Slides as PDF"),
                                            AppPaths::dir(QStringLiteral("Slides"))
                                                + QStringLiteral("/sermon_slides.pdf"),
                                            QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    // The path is passed through SermonFile::withSuffix before use, so the busy note, the write
    // and both messages name the same path.
    path = SermonFile::withSuffix(path, QStringLiteral("pdf"));
    QString error;
    bool written = false;
    {
        // The busy note lives only for the write, so it is gone before any dialog appears.
        const BusyNote busy(this, exportingWord(path));
        written = writePdf(m_slides, path, &error);
    }
    if (!written) {
        // The log gets the path and the raw reason; the user gets a general hint followed by the
        // reason.
        qWarning() << "Could not export the slides as PDF to" << path << ":" << error;
        Prompts::warning(this, QStringLiteral("Export Failed"),
                         QStringLiteral("Could not create the PDF file. Check that the folder is "
                                        "writable and the file isn't open in another program.")
                             + reasonText(error));
        return;
    }
    Prompts::information(this, QStringLiteral("Export Complete"),
                         QStringLiteral("Slides exported to PDF successfully:\n") + path);
}

// Follows the same steps as exportPdf, with OdpPresentation doing the writing.
void SlideBuilder::exportOdp()
{
    if (noSlides(this, m_slides))
        return;
    QString path = Prompts::getSaveFileName(this, QStringLiteral("Export Slides as ODP"),
                                            AppPaths::dir(QStringLiteral("Slides"))
                                                + QStringLiteral("/sermon_slides.odp"),
                                            QStringLiteral("ODP Files (*.odp)"));
    if (path.isEmpty())
        return;
    path = SermonFile::withSuffix(path, QStringLiteral("odp"));
    QString error;
    bool written = false;
    {
        const BusyNote busy(this, exportingWord(path));
        written = OdpPresentation::write(path, m_slides, &error);
    }
    if (!written) {
        qWarning() << "Could not export the slides as ODP to" << path << ":" << error;
        // Too many pictures is no matter of the folder: it is said alone.
        if (error == OdpPresentation::picturesTooLargeText()) {
            Prompts::warning(this, QStringLiteral("Export Failed"), error);
            return;
        }
        Prompts::warning(this, QStringLiteral("Export Failed"),
                         QStringLiteral("Could not create the ODP file. Check that the folder is "
                                        "writable and the file isn't open in another program.")
                             + reasonText(error));
        return;
    }
    Prompts::information(this, QStringLiteral("Export Complete"),
                         QStringLiteral("Slides exported to ODP successfully:\n") + path
                             + QStringLiteral("\n\nYou can open this file in LibreOffice Impress "
                                              "for further editing."));
}

// These three delegate to OdpPresentation with the current slides; the manifest needs only the
// picture names.
QString SlideBuilder::generateOdpContentXml(const QStringList& pictureNames) const
{
    return OdpPresentation::contentXml(m_slides, pictureNames);
}

QString SlideBuilder::generateOdpStylesXml(const QStringList& pictureNames) const
{
    return OdpPresentation::stylesXml(m_slides, pictureNames);
}

QString SlideBuilder::generateOdpManifestXml(const QStringList& pictureNames) const
{
    return OdpPresentation::manifestXml(pictureNames);
}
