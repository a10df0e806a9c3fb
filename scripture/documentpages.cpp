#include "documentpages.h"

#include <QFileInfo>
#include <QXmlStreamReader>

namespace DocumentPages {

QString extractingPdfHtml()
{
    return QStringLiteral(
        "<div style='text-align:center; padding: 20px;'><h3>Extracting PDF Text...</h3></div>");
}

QString loadingEpubHtml()
{
    return QStringLiteral(
        "<div style='text-align:center; padding: 20px;'><h3>Loading EPUB Content...</h3></div>");
}

QString pdfErrorHtml()
{
    return QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>PDF Viewing "
                          "Error</h3><p>Could not extract text from this PDF.</p></div>");
}

QString epubErrorHtml()
{
    return QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>EPUB Loading "
                          "Error</h3><p>Could not extract HTML content from this EPUB.</p></div>");
}

QString pdfToolMissingHtml(const QString& program)
{
    return QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>PDF Viewing "
                          "Error</h3><p>Could not extract text from this PDF.</p><p>The program "
                          "%1 could not be started. Install it, or place it in the utils folder "
                          "beside Quillory.</p></div>")
        .arg(program.toHtmlEscaped());
}

QString epubToolMissingHtml(const QString& program)
{
    return QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>EPUB Loading "
                          "Error</h3><p>Could not extract HTML content from this EPUB.</p><p>The "
                          "program %1 could not be started. Install it, or place it in the utils "
                          "folder beside Quillory.</p></div>")
        .arg(program.toHtmlEscaped());
}

QString pdfTextHtml(const QString& text)
{
    return QStringLiteral("<html><body style='white-space: pre-wrap; line-height: 1.8; "
                          "font-family: serif;'>")
        + text.toHtmlEscaped() + QStringLiteral("</body></html>");
}

QString pageLabel(int pageIndex, int pageCount)
{
    return QStringLiteral("Page %1 of %2")
        .arg(QString::number(pageIndex + 1), QString::number(pageCount));
}

QString documentName(const QString& filePath)
{
    QString name = QFileInfo(filePath).completeBaseName();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    return name;
}

namespace {

// Reads on to the next start element; false at the end or on an error.
bool nextStartElement(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return true;
    }
    return false;
}

} // namespace

QList<ContentsEntry> parseNcx(const QByteArray& data)
{
    QList<ContentsEntry> entries;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("navLabel"))
            continue;
        if (!nextStartElement(xml) || xml.name() != QLatin1String("text"))
            continue;
        ContentsEntry entry;
        entry.label = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (xml.hasError())
            break;
        bool found = false;
        while (nextStartElement(xml)) {
            if (xml.name() == QLatin1String("content")) {
                found = true;
                break;
            }
        }
        if (found) {
            const QString src = xml.attributes().value(QLatin1String("src")).toString();
            const qsizetype hash = src.lastIndexOf(QLatin1Char('#'));
            if (hash >= 0) {
                entry.anchor = src.mid(hash + 1);
                entry.hasAnchor = true;
            }
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace DocumentPages
