/*
 * Turns planner HTML into printed pages or a PDF file. Both paths lay the HTML out in a
 * QTextDocument through BoundedHtml, with the given font as the default. print() sends a printer
 * set to PDF output on to writePdf, so both ways of making a PDF write through WholeFile and pass
 * the same checks. Failures are logged with qWarning and their reason is handed back through
 * setError.
 */
#include "htmlprinting.h"

#include "core/boundedhtml.h"
#include "core/errortext.h"
#include "core/wholefile.h"

#include <QDebug>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>

namespace {

void layOut(QTextDocument* document, const QString& html, const QFont& font)
{
    document->setDefaultFont(font);
    BoundedHtml::setContent(document, html, BoundedHtml::OwnMarkup);
}

} // namespace

namespace HtmlPrinting {

QPageSize::PageSizeId usualPageSize(const QLocale& locale)
{
    // The US imperial measurement system gets Letter paper; every other locale gets A4.
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                   : QPageSize::A4;
}

bool writePdf(const QString& html, const QFont& font, const QPageLayout& layout,
              const QString& path, QString* error)
{
    // An empty path fails before any file is touched.
    if (path.isEmpty()) {
        setError(error, QStringLiteral("No file name was given."));
        return false;
    }
    QString reason;
    const bool saved = WholeFile::write(
        path,
        [&](QIODevice& out, QString* why) {
            {
                QPdfWriter writer(&out);
                // The resolution of a high-resolution QPrinter writing PDF.
                writer.setResolution(1200);
                writer.setCreator(QStringLiteral("Quillory"));
                writer.setPageLayout(layout);
                QTextDocument document;
                layOut(&document, html, font);
                document.print(&writer);
            }
            // A position of zero means the writer produced nothing, and that is reported as a
            // failure with its own reason.
            if (out.pos() > 0)
                return true;
            *why = QStringLiteral("Nothing was written.");
            return false;
        },
        &reason);
    if (!saved) {
        qWarning() << "Could not write PDF" << path << ":" << reason;
        setError(error, reason);
        return false;
    }
    // Even after WholeFile reports success, the file is checked on disk: a missing or zero-size
    // file still fails.
    const QFileInfo written(path);
    if (!written.isFile() || written.size() == 0) {
        qWarning() << "PDF missing after writing" << path;
        setError(error, QStringLiteral("The file is missing after writing."));
        return false;
    }
    return true;
}

bool print(const QString& html, const QFont& font, QPrinter* printer, QString* error)
{
    // A printer that the dialog set to PDF output goes through writePdf with its own layout and
    // file name, so an empty file name fails with "No file name was given."
    if (printer->outputFormat() == QPrinter::PdfFormat)
        return writePdf(html, font, printer->pageLayout(), printer->outputFileName(), error);

    QTextDocument document;
    layOut(&document, html, font);
    document.print(printer);
    // Only the printer's Error state is treated as a failure of a real print job.
    if (printer->printerState() == QPrinter::Error) {
        qWarning() << "Printing on" << printer->printerName() << "failed";
        setError(error, QStringLiteral("The printer reported an error."));
        return false;
    }
    return true;
}

} // namespace HtmlPrinting
