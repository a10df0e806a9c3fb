/*
 * Builds the HTML pages the document reader shows in place of a document (loading, errors, too
 * large, too slow, password, scan, copy protection). It also parses what outside tools write: an
 * EPUB's encryption.xml, an unzip listing and the joined pages unzip prints, an NCX contents file,
 * and pdftohtml's XML outline. Every page is built by errorHtml, which inserts its parts as given,
 * so each caller HTML-escapes file names and other outside text first. The parsers keep no state
 * between calls: pageMemberSizes supplies the sizes decodePages uses to cut unzip's output back
 * into members, and boundOutline trims what parsePdfOutline returns.
 */
#include "documentpages.h"

#include "core/textimport.h"
#include "core/viewbound.h"

#include <QDebug>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>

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

namespace {

// The page shown when a document could not be read, with any further
// paragraphs after the message.
QString errorHtml(const QString& heading, const QString& message, const QString& more = {})
{
    return QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>") + heading
        + QStringLiteral("</h3><p>") + message + QStringLiteral("</p>") + more
        + QStringLiteral("</div>");
}

QString toolMissingParagraph(const QString& program)
{
    return QStringLiteral("<p>The program %1 could not be started. Install it, or place it in the "
                          "utils folder beside Quillory.</p>")
        .arg(program.toHtmlEscaped());
}

// Shared by the plain error pages and the tool-missing pages, so both show the same title and
// first sentence.
const QString kPdfHeading = QStringLiteral("PDF Viewing Error");
const QString kPdfMessage = QStringLiteral("Could not extract text from this PDF.");
const QString kEpubHeading = QStringLiteral("EPUB Loading Error");
const QString kEpubMessage = QStringLiteral("Could not extract HTML content from this EPUB.");

} // namespace

QString pdfHeading() { return kPdfHeading; }

QString epubHeading() { return kEpubHeading; }

QString tooLargeHtml(const QString& heading, const QString& fileName, qint64 budgetBytes)
{
    // Whole mebibytes, rounded down: a budget of 52428800 bytes reads "50 MiB", and one of 1.5 MiB
    // reads "1 MiB".
    const QString limit = QStringLiteral("%1 MiB").arg(budgetBytes / (1024 * 1024));
    return errorHtml(heading.toHtmlEscaped(),
                     QStringLiteral("\u201C%1\u201D is too large to show here: its text passes %2. "
                                    "Use \u201COpen in System Viewer\u201D to read it.")
                         .arg(fileName.toHtmlEscaped(), limit));
}

QString tooSlowHtml(const QString& heading, const QString& fileName, int limitMs)
{
    // Rounded up to whole seconds, so the stated limit is never below the real one: 60000 ms gives
    // 60, 60001 gives 61, and 1 gives 1.
    const int seconds = (limitMs + 999) / 1000;
    return errorHtml(heading.toHtmlEscaped(),
                     QStringLiteral("Reading \"%1\" took longer than %2 seconds and was stopped.")
                         .arg(fileName.toHtmlEscaped())
                         .arg(seconds));
}

QString tooDeepHtml(const QString& fileName)
{
    return errorHtml(kEpubHeading,
                     QStringLiteral("\u201C%1\u201D is too complex to show here. "
                                    "Use \u201COpen in System Viewer\u201D to read it.")
                         .arg(fileName.toHtmlEscaped()));
}

QString notFoundHtml(const QString& fileName, const QString& shownPath)
{
    return errorHtml(QStringLiteral("Document Not Found"),
                     QStringLiteral("\u201C%1\u201D was not found at %2. It may have been moved or "
                                    "deleted, or its disk isn't connected.")
                         .arg(fileName.toHtmlEscaped(), shownPath.toHtmlEscaped()));
}

QString pdfErrorHtml() { return errorHtml(kPdfHeading, kPdfMessage); }

QString epubErrorHtml() { return errorHtml(kEpubHeading, kEpubMessage); }

QString pdfToolMissingHtml(const QString& program)
{
    return errorHtml(kPdfHeading, kPdfMessage, toolMissingParagraph(program));
}

QString epubToolMissingHtml(const QString& program)
{
    return errorHtml(kEpubHeading, kEpubMessage, toolMissingParagraph(program));
}

QString pdfTextHtml(const QString& text)
{
    // pre-wrap keeps pdftotext's line breaks and runs of blanks while long lines still wrap.
    // Escaping makes any "<" in the text show as a character instead of being read as markup.
    return QStringLiteral("<html><body style='white-space: pre-wrap; line-height: 1.8; "
                          "font-family: serif;'>")
        + text.toHtmlEscaped() + QStringLiteral("</body></html>");
}

QString pdfPasswordHtml(const QString& fileName)
{
    return errorHtml(kPdfHeading,
                     QStringLiteral("\u201C%1\u201D is protected with a password, so it cannot be "
                                    "read here. Use \u201COpen in System Viewer\u201D to open it "
                                    "with its password.")
                         .arg(fileName.toHtmlEscaped()));
}

QString scannedPdfHtml(const QString& fileName)
{
    return errorHtml(kPdfHeading,
                     QStringLiteral("\u201C%1\u201D has no text to read: its pages are pictures (a "
                                    "scan). Use \u201COpen in System Viewer\u201D to see them.")
                         .arg(fileName.toHtmlEscaped()));
}

bool hasVisibleText(QStringView text)
{
    // Returns at the first character that would show, so a long text with visible text near its
    // start is decided at once.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const QChar::Category category = c.category();
        // Control and format characters draw nothing, so a text made only of form feeds, blanks
        // and zero-width characters counts as having no visible text.
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        return true;
    }
    return false;
}

QString protectedBookHtml(const QString& fileName)
{
    return errorHtml(QStringLiteral("Protected Book"),
                     QStringLiteral("\u201C%1\u201D is protected against copying (DRM), so its "
                                    "pages cannot be shown here. Open it in the reading program "
                                    "or shop where it was bought.")
                         .arg(fileName.toHtmlEscaped()));
}

QString idpfFontObfuscation() { return QStringLiteral("http://www.idpf.org/2008/embedding"); }

QString adobeFontObfuscation() { return QStringLiteral("http://ns.adobe.com/pdf/enc#RC"); }

bool isCopyProtected(const QByteArray& encryptionXml)
{
    QXmlStreamReader xml(encryptionXml);
    // The local names of the open elements: only a method whose parent is
    // the EncryptedData itself says how a member is encrypted.
    QList<QString> open;
    // Only local names are compared, so namespace prefixes make no difference. The loop ends at
    // the end of input or at the first XML error, so a malformed file is judged by what came
    // before the error.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Checked before this element is pushed, so open.last() is its parent. EncryptedData >
            // EncryptionMethod counts; EncryptedData > KeyInfo > EncryptedKey > EncryptionMethod
            // does not.
            if (xml.name() == QLatin1String("EncryptionMethod") && !open.isEmpty()
                && open.last() == QLatin1String("EncryptedData")) {
                const QString algorithm =
                    xml.attributes().value(QLatin1String("Algorithm")).toString().trimmed();
                // One member encrypted with any other algorithm is enough, and the answer is true
                // at once.
                if (!algorithm.isEmpty() && algorithm != idpfFontObfuscation()
                    && algorithm != adobeFontObfuscation())
                    return true;
            }
            // Every start element is pushed, including one that matched above, so end elements pop
            // in step.
            open.append(xml.name().toString());
        } else if (token == QXmlStreamReader::EndElement && !open.isEmpty()) {
            // An end element that arrives with the stack empty is ignored rather than popped.
            open.removeLast();
        }
    }
    return false;
}

bool pageMemberSizes(const QByteArray& listing, QList<qint64>* sizes)
{
    // Cleared first. After a false return it may still hold the sizes read before the line that
    // failed.
    sizes->clear();
    // Members stand between the two rules of dashes.
    int rules = 0;
    for (const QByteArray& line : listing.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("---------")) {
            if (++rules == 2)
                return true;
            continue;
        }
        if (rules != 1)
            continue;
        // "  <length>  <date> <time>   <name>"
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (i < n && line[i] == ' ')
            ++i;
        const qsizetype digits = i;
        while (i < n && line[i] >= '0' && line[i] <= '9')
            ++i;
        // Every line between the rules must start with a length; any other line makes the whole
        // listing unreadable.
        if (i == digits)
            return false;
        bool ok = false;
        const qint64 size = line.mid(digits, i - digits).toLongLong(&ok);
        if (!ok)
            return false;
        // Skips the date and the time, each as blanks followed by non-blanks. For a line with
        // length 1234, i ends on the blanks just before the name.
        for (int field = 0; field < 2; ++field) {
            while (i < n && line[i] == ' ')
                ++i;
            while (i < n && line[i] != ' ')
                ++i;
        }
        // The three bytes after the time must be blank, and at least one name byte must follow.
        // The name starts right after those three, so blanks at the start of a name are kept.
        if (n - i < 4 || !line.mid(i, 3).trimmed().isEmpty())
            return false;
        QByteArray name = line.mid(i + 3);
        // A listing with CRLF line ends still has a carriage return after the split on '\n'.
        if (name.endsWith('\r'))
            name.chop(1);
        // Only page members are counted, in listing order, so their sizes line up with the members
        // readEpubPages has unzip print.
        if (name.endsWith(".html") || name.endsWith(".xhtml"))
            sizes->append(size);
    }
    // No second rule was seen, so the listing was cut short and is not used.
    return false;
}

QString decodePages(const QByteArray& output, const QList<qint64>& sizes)
{
    // Worked example: sizes {100, 200} with 300 output bytes decode bytes 0 to 99 and 100 to 299
    // each on their own. With 299 output bytes, or with no sizes, all the output is decoded at
    // once.
    qint64 total = 0;
    for (const qint64 size : sizes)
        total += size;
    if (sizes.isEmpty() || total != output.size()) {
        if (!sizes.isEmpty())
            qWarning() << "DocumentReader: the pages do not match the archive's listing; read "
                          "whole";
        const TextImport::Decoded decoded = TextImport::decode(output, true);
        if (!decoded.ok())
            qWarning() << "DocumentReader: the pages are not text:" << decoded.refusal;
        return decoded.text;
    }
    QString pages;
    qsizetype from = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // from advances even past a member that fails to decode, so the members after it are still
        // cut at the right offsets.
        const TextImport::Decoded decoded = TextImport::decode(output.mid(from, sizes.at(i)), true);
        from += sizes.at(i);
        // A member that is not text is skipped and its page number, counted from 1, is logged; the
        // other members still show.
        if (!decoded.ok()) {
            qWarning() << "DocumentReader: page" << i + 1 << "left out:" << decoded.refusal;
            continue;
        }
        pages += decoded.text;
    }
    return pages;
}

QString pageLabel(int pageIndex, int pageCount)
{
    // pageIndex 0 with pageCount 10 reads "Page 1 of 10".
    return QStringLiteral("Page %1 of %2")
        .arg(QString::number(pageIndex + 1), QString::number(pageCount));
}

QString documentName(const QString& filePath)
{
    // completeBaseName drops only the last suffix: "My_Study-Notes.v2.pdf" becomes "My Study
    // Notes.v2".
    QString name = QFileInfo(filePath).completeBaseName();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    return name;
}

namespace {

// Reads on to the next start element; false at the end or on an error.
bool nextStartElement(QXmlStreamReader& xml)
{
    // atEnd() turns true on an XML error too, so a broken file also ends the search.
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
        // The label's text must be the first element inside navLabel. Otherwise that navLabel
        // gives no entry, and the element that was read is passed over.
        if (!nextStartElement(xml) || xml.name() != QLatin1String("text"))
            continue;
        ContentsEntry entry;
        // IncludeChildElements keeps the text of nested markup instead of stopping with an error
        // on it.
        entry.label = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (xml.hasError())
            break;
        bool found = false;
        // The search may run on past this navLabel and take the next content element anywhere
        // later in the file. At the end of input the entry is kept without an anchor.
        while (nextStartElement(xml)) {
            if (xml.name() == QLatin1String("content")) {
                found = true;
                break;
            }
        }
        if (found) {
            const QString src = xml.attributes().value(QLatin1String("src")).toString();
            // The last "#" wins: "ch1.xhtml#sec2" gives "sec2". A src without "#" leaves hasAnchor
            // false.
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

QList<OutlineEntry> parsePdfOutline(const QByteArray& output)
{
    QList<OutlineEntry> entries;
    const qsizetype pageEnd = output.lastIndexOf("</page>");
    // sizeof counts the terminating null, hence the minus one, so reading starts just past the
    // seven bytes of "</page>". Without any "</page>", the whole output is read.
    const qsizetype from = pageEnd < 0 ? 0 : pageEnd + qsizetype(sizeof("</page>") - 1);
    // Qt's reader would take the bytes in the encoding they declare; the
    // outline is decoded here, every bad byte replaced.
    QXmlStreamReader xml(QString::fromUtf8(QByteArrayView(output).sliced(from)));
    // The open <outline> elements: an item's level is one less. Counted, not
    // recursed, however deep the outline.
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("outline")) {
            ++depth;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("outline")) {
            // qMax keeps a stray closing tag from driving the depth below zero, which would hide
            // every item after it.
            depth = qMax(0, depth - 1);
        } else if (xml.isStartElement() && xml.name() == QLatin1String("item") && depth > 0) {
            OutlineEntry entry;
            entry.level = depth - 1;
            bool ok = false;
            entry.page = xml.attributes().value(QLatin1String("page")).toInt(&ok);
            // A missing, unparsable or negative page becomes 0, the value for an entry that names
            // no page.
            if (!ok || entry.page < 0)
                entry.page = 0;
            const QString title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                break;
            entry.title = ViewBound::line(title);
            entries.append(entry);
        }
    }
    return entries;
}

BoundedOutline boundOutline(const QList<OutlineEntry>& entries, qsizetype maxEntries)
{
    BoundedOutline bounded;
    // Within the limit the list is returned whole, with leftOut 0.
    if (entries.size() <= maxEntries) {
        bounded.shown = entries;
        return bounded;
    }
    // How many entries each level holds; the deepest level whose entries,
    // with those of every level above, still fit.
    int deepest = 0;
    for (const OutlineEntry& entry : entries)
        deepest = std::max(deepest, entry.level);
    QList<qsizetype> perLevel(deepest + 1, 0);
    for (const OutlineEntry& entry : entries)
        ++perLevel[entry.level];
    int kept = 0; // the top level stays, cut if it does not fit alone
    qsizetype total = perLevel.at(0);
    // Worked example with maxEntries 20 and levels 0, 1 and 2 holding 3, 10 and 50 entries: level
    // 1 fits (3 + 10 = 13) but level 2 does not (63). kept becomes 1, 13 entries show and 50 are
    // left out.
    for (int level = 1; level <= deepest && total + perLevel.at(level) <= maxEntries; ++level) {
        total += perLevel.at(level);
        kept = level;
    }
    for (const OutlineEntry& entry : entries) {
        if (entry.level > kept)
            continue;
        // When the top level alone is over the limit, the list is cut here after the first
        // maxEntries entries, in file order.
        if (bounded.shown.size() == maxEntries)
            break;
        bounded.shown.append(entry);
    }
    // Counts every entry not shown, whether its level was dropped or the list was cut.
    bounded.leftOut = entries.size() - bounded.shown.size();
    return bounded;
}

QString outlineRow(const OutlineEntry& entry)
{
    constexpr int kMaxIndentLevels = 8;
    // Level 2 gives six blanks. Level 12 is indented like level 8, with 24 blanks, so titles in a
    // deep outline still have room.
    return QString(3 * std::min(entry.level, kMaxIndentLevels), QLatin1Char(' ')) + entry.title;
}

} // namespace DocumentPages
