/*
 * Runs DocumentReader end to end on documents the tests make themselves: PDFs painted with
 * QPdfWriter or assembled object by object, EPUBs zipped with ZipArchive, and fixture files copied
 * in. initTestCase writes the shared files under docs() and skips every test if pdftotext or unzip
 * cannot be found. Each test builds a reader, runs waitForTools until its outside programs and
 * page builds have ended, then checks its views, menus, contents list, log and the process table.
 * Shell scripts from writeScript, put on PATH by SearchPath, take the place of pdftotext,
 * pdftohtml and unzip so they can pause, hang, crash or record their calls. Static time limits a
 * test changes are put back by a scope guard.
 */
#include "fixtures.h"
#include "labellook.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "core/logger.h"
#include "core/pictureplaceholder.h"
#include "core/viewbound.h"
#include "platform/textextractor.h"
#include "scripture/documentextractor.h"
#include "scripture/documentpages.h"
#include "scripture/documentreader.h"
#include "scripture/offlinetextbrowser.h"
#include "scripture/offlinetextdocument.h"
#include "sermon/ziparchive.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFragment>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// Every generated document lives under this folder. Each writer creates the folder itself, so no
// test depends on another having run first.
QString docs() { return TestEnv::workDir() + "/docs"; }

// A PDF at `path` that `draw` paints in type of `pointSize` points.
bool paintPdf(const QString& path, int pointSize,
              const std::function<void(QPdfWriter&, QPainter&)>& draw)
{
    // The folder is created first so QPdfWriter can open the file. The return value is
    // painter.end(), so a failed write shows up as false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(pointSize);
    painter.setFont(font);
    draw(writer, painter);
    return painter.end();
}

// A PDF of `pages` pages, page n holding "Page n words" and the extra text.
bool writePdf(const QString& path, int pages, const QString& extra = QString())
{
    // Text is drawn at (400, 800) in the writer's device units. With an empty extra the line ends
    // in "words ", which is why the tests' line patterns allow trailing whitespace.
    return paintPdf(path, 14, [&](QPdfWriter& writer, QPainter& painter) {
        for (int i = 1; i <= pages; ++i) {
            if (i > 1)
                writer.newPage();
            painter.drawText(400, 800, QStringLiteral("Page %1 words %2").arg(i).arg(extra));
        }
    });
}

// A PDF file of the given objects, numbered from 1, the first the catalog.
QByteArray assemblePdf(const QList<QByteArray>& objects)
{
    // Each offset is taken before its object is appended, so each xref entry points at the start
    // of that object's "n 0 obj" line.
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free list head with generation 65535. /Size counts it, so two objects give "0
    // 3" and /Size 3.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF title: a literal string for plain ASCII, else UTF-16 in hex.
QByteArray pdfString(const QString& text)
{
    // Only printable ASCII from 0x20 to 0x7e may be written as a literal string.
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain) {
        QByteArray literal = text.toLatin1();
        // The backslash is escaped before the parentheses, so the backslashes added for "(" and
        // ")" are not doubled.
        literal.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
        return "(" + literal + ")";
    }
    // Other text is UTF-16 big-endian behind the FE FF mark, high byte first, then hex-encoded.
    // For example "é" (U+00E9) becomes <FEFF00E9>. QString is walked in UTF-16 units, so a
    // character outside the BMP is written as its surrogate pair.
    QByteArray utf16 = "\xFE\xFF";
    for (QChar c : text)
        utf16 += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xff));
    return "<" + utf16.toHex() + ">";
}

// The object number of page `page` (from 0) in outlinedPdf(), and of its
// first outline item.
int pageObject(int page) { return 5 + 2 * page; }
// Objects 1 to 4 are the catalog, the pages tree, the outline root and the font. Each page then
// takes two numbers, the page and its content stream. With 3 pages, the pages are 5, 7 and 9, the
// streams 6, 8 and 10, and outline items start at 11.
int firstOutlineObject(int pages) { return 5 + 2 * pages; }

// Qt cannot write bookmarks: a PDF written by hand, of `pages` pages, page n
// saying "Bookmarked page n" in the font `fontName` (a PDF name as written,
// so "#xx" stands for any byte), with these outline items as objects
// numbered from firstOutlineObject(pages), the outline's first and last
// item given.
QByteArray outlinedPdf(const QList<QByteArray>& items, int first, int last, int pages,
                       const QByteArray& fontName = "Helvetica")
{
    // The page references go into the pages tree's /Kids in page order.
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(pageObject(i)) + " 0 R ";
    // /Outlines is named in the catalog only when there are items, so outlinedPdf({}, ...) gives a
    // PDF with no table of contents.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R" + QByteArray(items.isEmpty() ? "" : " /Outlines 3 0 R")
            + " >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
        "<< /Type /Outlines /First " + QByteArray::number(first) + " 0 R /Last "
            + QByteArray::number(last) + " 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /" + fontName + " >>",
    };
    // Each page is appended right before its content stream, which keeps the objects at
    // pageObject(i) and pageObject(i) + 1.
    for (int i = 0; i < pages; ++i) {
        // At 18 points and y 350, the line sits near the top of the 300 by 400 media box.
        const QByteArray stream =
            "BT /F1 18 Tf 20 350 Td (Bookmarked page " + QByteArray::number(i + 1) + ") Tj ET";
        // /Length is the exact byte count of the stream text between the stream and endstream
        // lines.
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents "
                       + QByteArray::number(pageObject(i) + 1)
                       + " 0 R /Resources << /Font << /F1 4 0 R >> >> >>"
                << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
                       + "\nendstream";
    }
    // Items are appended after all page objects, so the first item gets firstOutlineObject(pages).
    return assemblePdf(objects + items);
}

// A bookmark to write: its level (0 at the top, at most one below the
// bookmark before it), title and page (from 0; -1 for none).
struct Bookmark {
    int level = 0;
    QString title;
    int page = 0;
};

// A PDF whose outline holds these bookmarks in this order.
QByteArray pdfWithOutline(const QList<Bookmark>& bookmarks, int pages = 3,
                          const QByteArray& fontName = "Helvetica")
{
    const int n = int(bookmarks.size());
    const int base = firstOutlineObject(pages);
    // These hold indexes into bookmarks, not object numbers, with -1 meaning none. parent starts
    // at 3, the outline root's object number, and is replaced by base + index for nested items.
    QList<int> parent(n, 3), prev(n, -1), next(n, -1), firstKid(n, -1), lastKid(n, -1),
        kidCount(n, 0);
    QList<int> open;                 // the last item of each level so far
    int rootFirst = -1, rootLast = -1;
    // open is cut back to the item's level, so the last entry left is the parent. The rule that
    // each level is at most one below the previous bookmark keeps open.at(level - 1) in range.
    // Trace for Chapter One (0), Section 1.1 (1), Chapter Two (0): item 0 becomes rootFirst and
    // rootLast. Item 1 becomes firstKid and lastKid of item 0. Item 2 cuts open to empty, links
    // prev[2] = 0 and next[0] = 2, and becomes rootLast.
    for (int k = 0; k < n; ++k) {
        const int level = bookmarks[k].level;
        open.resize(level);
        const int up = level == 0 ? -1 : open.at(level - 1);
        // The references bind to either the root's counters or the parent's kid slots, so one code
        // path links siblings at any depth.
        int& lastOfParent = up < 0 ? rootLast : lastKid[up];
        int& firstOfParent = up < 0 ? rootFirst : firstKid[up];
        parent[k] = up < 0 ? 3 : base + up;
        if (lastOfParent >= 0) {
            prev[k] = lastOfParent;
            next[lastOfParent] = k;
        } else {
            firstOfParent = k;
        }
        lastOfParent = k;
        if (up >= 0)
            ++kidCount[up];
        open.append(k);
    }
    // Turns an item index into its indirect reference, for example base 11 and k 2 give "13 0 R".
    const auto ref = [base](int k) { return QByteArray::number(base + k) + " 0 R"; };
    QList<QByteArray> items;
    items.reserve(n);
    for (int k = 0; k < n; ++k) {
        QByteArray item = "<< /Title " + pdfString(bookmarks[k].title) + " /Parent "
            + QByteArray::number(parent[k]) + " 0 R";
        if (prev[k] >= 0)
            item += " /Prev " + ref(prev[k]);
        if (next[k] >= 0)
            item += " /Next " + ref(next[k]);
        // /Count here is the number of direct children only, because kidCount is raised once per
        // child, not per descendant.
        if (firstKid[k] >= 0)
            item += " /First " + ref(firstKid[k]) + " /Last " + ref(lastKid[k]) + " /Count "
                + QByteArray::number(kidCount[k]);
        // A page of -1 writes no /Dest. Otherwise the item points at the top of its 400-unit-high
        // page.
        if (bookmarks[k].page >= 0)
            item += " /Dest [" + QByteArray::number(pageObject(bookmarks[k].page))
                + " 0 R /XYZ 0 400 0]";
        items << item + " >>";
    }
    // qMax with 0 keeps /First and /Last valid numbers when the list is empty; the catalog then
    // omits /Outlines anyway.
    return outlinedPdf(items, base + qMax(rootFirst, 0), base + qMax(rootLast, 0), pages,
                       fontName);
}

// Three pages with the outline "Chapter One" > "Section 1.1", then
// "Chapter Two".
QByteArray pdfWithBookmarks()
{
    // The section is one level under Chapter One. The three bookmarks point to pages 0, 1 and 2.
    return pdfWithOutline({{0, "Chapter One", 0}, {1, "Section 1.1", 1}, {0, "Chapter Two", 2}});
}

QByteArray chapter(const QString& id, const QString& heading, int paragraphs)
{
    // The stylesheet link names style.css, which writeEpub never adds to the archive.
    QByteArray html = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                      "<link rel=\"stylesheet\" href=\"style.css\"/></head><body>";
    // The h2's id is what NCX anchors such as "ch1.xhtml#one" point to.
    html += "<h2 id=\"" + id.toUtf8() + "\">" + heading.toUtf8() + "</h2>";
    for (int i = 0; i < paragraphs; ++i)
        html += "<p>" + heading.toUtf8() + " paragraph " + QByteArray::number(i) + "</p>";
    return html + "</body></html>";
}

// An EPUB as the format lays it out: mimetype first and stored, the
// container, an OPF with a spine, a contents file and two chapters.
bool writeEpub(const QString& path, bool withNcx = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<ZipArchive::Entry> entries;
    // The mimetype entry is added first, as the EPUB format requires.
    entries.append({"mimetype", "application/epub+zip", true});
    entries.append({"META-INF/container.xml",
                    "<?xml version=\"1.0\"?><container version=\"1.0\" "
                    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                    "<rootfile full-path=\"OEBPS/content.opf\" "
                    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>",
                    false});
    entries.append({"OEBPS/content.opf",
                    "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                    "version=\"2.0\"><manifest><item id=\"c1\" href=\"ch1.xhtml\" "
                    "media-type=\"application/xhtml+xml\"/><item id=\"c2\" href=\"ch2.xhtml\" "
                    "media-type=\"application/xhtml+xml\"/><item id=\"ncx\" href=\"toc.ncx\" "
                    "media-type=\"application/x-dtbncx+xml\"/></manifest><spine toc=\"ncx\">"
                    "<itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>",
                    false});
    // The NCX has three navPoints, the third nested inside the second. Cover has no anchor. The
    // src "ch2.xhtml#a#two" holds two '#' and is expected to yield the anchor "two", the part
    // after the last one.
    if (withNcx)
        entries.append(
            {"OEBPS/toc.ncx",
             "<?xml version=\"1.0\"?>\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
             "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n"
             "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><navMap>"
             "<navPoint id=\"p1\" playOrder=\"1\"><navLabel><text>Cover</text></navLabel>"
             "<content src=\"ch1.xhtml\"/></navPoint>"
             "<navPoint id=\"p2\" playOrder=\"2\"><navLabel><text>Chapter One</text></navLabel>"
             "<content src=\"ch1.xhtml#one\"/>"
             "<navPoint id=\"p3\" playOrder=\"3\"><navLabel><text>Chapter Two</text></navLabel>"
             "<content src=\"ch2.xhtml#a#two\"/></navPoint></navPoint>"
             "</navMap></ncx>",
             false});
    // Eighty paragraphs per chapter make the text taller than the 500-pixel view, so scrolling to
    // anchors can be seen.
    entries.append({"OEBPS/ch1.xhtml", chapter("one", "First Chapter", 80), false});
    entries.append({"OEBPS/ch2.xhtml", chapter("two", "Second Chapter", 80), false});
    return ZipArchive::write(path, entries);
}

// A PDF of one page holding `lines` short lines in ten columns, drawn in
// small type on a tall page.
bool writeDensePdf(const QString& path, int lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    // At 72 dpi one device unit is one point, so the page size and the drawing coordinates share
    // units.
    writer.setResolution(72);
    // For 20 000 lines that is 2 000 lines per column. Line pitch is 7 points, so the page is 2
    // 000 × 7 + 40 = 14 040 points tall.
    const int perColumn = lines / 10;
    writer.setPageSize(QPageSize(QSizeF(1100, perColumn * 7 + 40), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPixelSize(5);
    painter.setFont(font);
    // Line i goes in column i / perColumn, 108 points apart. L1 to L2000 fill column 0 and L2001
    // starts column 1, which is the order the dense row expects.
    for (int i = 0; i < lines; ++i)
        painter.drawText(10 + (i / perColumn) * 108, 20 + (i % perColumn) * 7,
                         QStringLiteral("L%1").arg(i + 1));
    return painter.end();
}

// A page of two columns of five lines each, side by side.
bool writeTwoColumnPdf(const QString& path)
{
    // The columns start 4 700 device units apart, and lines sit 240 apart. The test expects
    // pdftotext to give all five left lines before the right ones.
    return paintPdf(path, 12, [](QPdfWriter&, QPainter& painter) {
        for (int i = 1; i <= 5; ++i) {
            painter.drawText(300, 600 + i * 240, QStringLiteral("Left column line %1").arg(i));
            painter.drawText(5000, 600 + i * 240, QStringLiteral("Right column line %1").arg(i));
        }
    });
}

// A PDF written by hand whose `pages` pages all draw one content stream of
// `lines` lines of text: small as a file, huge as text.
QByteArray pdfSharingOneStream(int pages, int lines)
{
    // TL 12 sets a 12-point leading for T*. Starting at y = lines × 12 + 20, 25 lines end about 20
    // points above the page's bottom edge.
    QByteArray stream = "BT /F1 10 Tf 12 TL 20 " + QByteArray::number(lines * 12 + 20) + " Td\n";
    // The phrase is 30 bytes, so each line is about 600 bytes plus its number. With 25 lines that
    // is about 15 KB per page, and over 3 000 pages about 45 MB of text, well past the 32 MiB
    // budget. The file stays small because every page draws the one stream.
    const QByteArray words = QByteArray("a line that every page shares ").repeated(20);
    for (int i = 0; i < lines; ++i)
        stream += "(" + words + QByteArray::number(i) + ") Tj T*\n";
    stream += "ET";
    QByteArray kids;
    // Pages start at object 5 because objects 1 to 4 are the catalog, the pages tree, the font and
    // the shared stream.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(5 + i) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
            + "\nendstream",
    };
    // The media box is 4000 points wide so the 600-character lines fit on the page.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4000 "
        + QByteArray::number(lines * 12 + 40)
        + "] /Contents 4 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    // Every page is its own object with the same dictionary, each naming the stream 4 0 R.
    for (int i = 0; i < pages; ++i)
        objects << page;
    return assemblePdf(objects);
}

// An EPUB whose one page is the given HTML.
bool writeEpubPage(const QString& path, const QByteArray& html)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The archive holds only mimetype and one page, with no container, package file or NCX, so the
    // reader must find the page without them.
    QList<ZipArchive::Entry> entries = {{"mimetype", "application/epub+zip", true},
                                        {"OEBPS/page.xhtml", html, false}};
    return ZipArchive::write(path, entries);
}

QByteArray nestedHtml(int depth, const QByteArray& open, const QByteArray& close)
{
    // depth copies of the opening tags, then "deep words", then the same number of closing tags.
    return "<html><body>" + open.repeated(depth) + "deep words" + close.repeated(depth)
        + "</body></html>";
}

// The "\n\n"-separated page texts of a reader, put back together.
QString joinedPages(const DocumentReader& reader)
{
    QString text;
    // Each page is followed by "\n\n", so equality with currentText() shows how the whole text is
    // made from its pages.
    for (int page = 0; page < reader.pagesCollected(); ++page)
        text += reader.pageText(page) + "\n\n";
    return text;
}

QString logText() { return QString::fromUtf8(TestEnv::readFile(Logger::getLogPath())); }

QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    // Separators become "|", so a whole menu layout can be compared as one list.
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QString("|") : action->text());
    return out;
}

QAction* action(QMenu* menu, const QString& text)
{
    // Returns the first action with that exact text, or nullptr when none matches.
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

bool waitForTools(DocumentReader& reader, int limitMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    // Events as they come, without the pauses of qWait, as the window's
    // own loop runs.
    while (reader.isExtracting() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // processEvents does not deliver DeferredDelete events, so objects the reader passed to
    // deleteLater are deleted here. Process and live-document counts taken afterwards then see
    // none of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !reader.isExtracting();
}

// Puts a folder first on the search path for the life of the object.
class SearchPath
{
public:
    // PATH is saved before it is changed. With only set, PATH holds just the folder, so programs
    // such as sh or unzip are found there or not at all.
    explicit SearchPath(const QString& folder, bool only = false)
        : m_saved(qgetenv("PATH"))
    {
        // Without only, the folder goes before the saved PATH, so a fake program in it is found
        // before the real one.
        qputenv("PATH", only ? folder.toUtf8() : folder.toUtf8() + ":" + m_saved);
    }
    ~SearchPath() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// The test program's own children still alive or unreaped.
QStringList childProcesses()
{
    QStringList children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    // Each numeric folder in /proc with a readable stat file is one process. Processes that exit
    // during the scan are skipped.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may itself contain spaces or ')', so parsing starts
        // after the last ')'.
        const qsizetype close = line.lastIndexOf(')');
        // After ") " come the state and then the parent pid, so fields.at(1) is the parent.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toUtf8())
            children << line.left(close + 1);
    }
    return children;
}

// An EPUB of a few hundred KB whose one page unpacks to 100 MB of
// paragraphs, with a small, valid table of contents.
bool writeHugeEpub(const QString& path)
{
    // The same paragraph again and again compresses to a few hundred KB, while the page grows past
    // 100 MiB.
    const QByteArray line = "<p>The same paragraph again and again, as a hostile book has it.</p>\n";
    QByteArray page = "<html><body>";
    // Reserving up front avoids regrowing a 100 MiB buffer line by line.
    page.reserve(100 * 1024 * 1024 + line.size());
    while (page.size() < 100 * 1024 * 1024)
        page += line;
    page += "</body></html>";
    QList<ZipArchive::Entry> entries;
    entries.append({"mimetype", "application/epub+zip", true});
    // The NCX holds one small entry, so the contents can still be read while the page is refused.
    entries.append({"OEBPS/toc.ncx",
                    "<ncx><navMap><navPoint><navLabel><text>Start</text></navLabel>"
                    "<content src=\"huge.xhtml#top\"/></navPoint></navMap></ncx>",
                    false});
    entries.append({"OEBPS/huge.xhtml", page, false});
    return ZipArchive::write(path, entries);
}

// The sizes of the pictures a document holds, in document order, as the
// view would draw them.
QList<QSize> pictureSizes(QTextDocument* document)
{
    QList<QSize> sizes;
    // Every fragment of every block is visited, so pictures inside any paragraph are counted in
    // document order.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                // An image fragment's format name is the key its picture is stored under in the
                // document's resources.
                const QVariant picture = document->resource(
                    QTextDocument::ImageResource,
                    QUrl(it.fragment().charFormat().toImageFormat().name()));
                // A resource may hold a QPixmap or a QImage, and the size is read from whichever
                // one it is.
                sizes << (picture.userType() == QMetaType::QPixmap
                              ? picture.value<QPixmap>().size()
                              : picture.value<QImage>().size());
            }
    return sizes;
}

// Runs until the reader's programs and builds have ended, counting the
// turns of the GUI thread's event loop (a zero timer) while pages are built.
int ticksWhileBuilding(DocumentReader& reader)
{
    // A zero-interval timer fires once per event loop turn. A tick is counted only while
    // isBuildingPages is true, so a positive count shows the GUI thread kept running during a
    // build.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (reader.isBuildingPages())
            ++ticks;
    });
    ticker.start();
    waitForTools(reader);
    return ticks;
}

bool writeScript(const QString& path, const QByteArray& body)
{
    // A shebang is added, so the body can be plain shell lines.
    if (!TestEnv::writeFile(path, "#!/bin/sh\n" + body))
        return false;
    // The script must be executable to be found and run through PATH.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// The document reader: PDFs in the page view, the pdftotext fallback, EPUBs
// through unzip, and what it shows when a document or a program fails.
class TestDocumentReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Prepares the test environment and starts the logger, so the log checks later read this
        // run's messages.
        TestEnv::prepare();
        Logger::init("test");
        QVERIFY(writePdf(docs() + "/long.pdf", 25));
        QVERIFY(writeTwoColumnPdf(docs() + "/columns.pdf"));
        QVERIFY(writeDensePdf(docs() + "/dense.pdf", 20000));
        QVERIFY(TestEnv::writeFile(docs() + "/marked.pdf", pdfWithBookmarks()));
        QVERIFY(writeEpub(docs() + "/book.epub"));
        // A PDF whose header is damaged: Qt's engine refuses it, pdftotext
        // reads it with a warning.
        QVERIFY(writePdf(docs() + "/plain.pdf", 2, "a <b> & c"));
        QByteArray bytes = TestEnv::readFile(docs() + "/plain.pdf");
        // Only the first five bytes, "%PDF-", are replaced, keeping the length and every xref
        // offset intact.
        bytes.replace(0, 5, "%XYZ-");
        QVERIFY(TestEnv::writeFile(docs() + "/noheader.pdf", bytes));
        QVERIFY(TestEnv::writeFile(docs() + "/garbage.pdf", "this is no PDF at all"));
        QVERIFY(TestEnv::writeFile(docs() + "/garbage.epub", "this is no EPUB at all"));
        QVERIFY(TestEnv::writeFile(docs() + "/notes.txt", "plain words"));
        // Skipping here skips the whole class, after the shared files have been written.
        if (TextExtractor::locate("pdftotext").isEmpty() || TextExtractor::locate("unzip").isEmpty())
            QSKIP("pdftotext and unzip are needed (poppler-utils, unzip)");
    }

    // --- rules ---

    void pagesAndNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // Underscores and hyphens become spaces and the extension is dropped.
        QTest::newRow("blanks for marks") << "/x/Sermon_notes-2024.pdf" << "Sermon notes 2024";
        // "%1" and "%2" come through as they are, so the name is never used as an arg() pattern.
        QTest::newRow("markers kept") << "/x/%1 and %2.epub" << "%1 and %2";
        // Only the last extension is removed; the dot in "v1.2" stays.
        QTest::newRow("dotted name") << "/x/v1.2_draft.pdf" << "v1.2 draft";
    }

    void pagesAndNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(DocumentPages::documentName(path), name);
    }

    void escapedText()
    {
        // <, > and & are escaped, and the newline and the two leading spaces survive because of
        // white-space: pre-wrap.
        QCOMPARE(DocumentPages::pdfTextHtml("a <b> & c\n  d"),
                 QString("<html><body style='white-space: pre-wrap; line-height: 1.8; "
                         "font-family: serif;'>a &lt;b&gt; &amp; c\n  d</body></html>"));
        // Page numbers passed in count from 0 and are shown from 1.
        QCOMPARE(DocumentPages::pageLabel(0, 25), QString("Page 1 of 25"));
    }

    void ncxEntries_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("anchors"); // "-" for none
        // The anchor is the text after the last '#', so "c.html#p#q" gives "q". A src with no '#'
        // has no anchor.
        QTest::newRow("targets")
            << QByteArray("<ncx><navMap><navPoint><navLabel><text>A</text></navLabel><content "
                          "src=\"a.html#x\"/></navPoint><navPoint><navLabel><text>B</text>"
                          "</navLabel><content src=\"b.html\"/></navPoint><navPoint><navLabel>"
                          "<text>C</text></navLabel><content src=\"c.html#p#q\"/></navPoint>"
                          "</navMap></ncx>")
            << QStringList({"A", "B", "C"}) << QStringList({"x", "-", "q"});
        // The XML breaks inside the second label. The first entry is kept even though no navPoint
        // surrounds it, so a label and its content entry are enough.
        QTest::newRow("broken keeps what came before")
            << QByteArray("<ncx><navLabel><text>A</text></navLabel><content src=\"a#1\"/>"
                          "<navLabel><text>B</te")
            << QStringList({"A"}) << QStringList({"1"});
        // A navLabel without a text element gives no entry.
        QTest::newRow("label without text") << QByteArray("<ncx><navLabel><img/></navLabel></ncx>")
                                            << QStringList() << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
    }

    void ncxEntries()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, anchors);
        QStringList gotLabels;
        QStringList gotAnchors;
        for (const DocumentPages::ContentsEntry& entry : DocumentPages::parseNcx(xml)) {
            gotLabels << entry.label;
            gotAnchors << (entry.hasAnchor ? entry.anchor : QString("-"));
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotAnchors, anchors);
    }

    // --- PDF in the page view ---

    // Every page's text comes from pdftotext, as it arrives: each page
    // followed by "\n\n", Copy Page Text copying the current page's part in
    // reading order, greyed until that part has arrived.
    void pdfTextComesFromTheTool_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("lines"); // of that page, in order
        // Page index 10 is the page that reads "Page 11 words".
        QTest::newRow("25 pages") << "long.pdf" << 25 << 10 << QStringList({"Page 11 words"});
        QTest::newRow("two columns") << "columns.pdf" << 1 << 0
                                     << QStringList({"Left column line 1", "Left column line 5",
                                                     "Right column line 1", "Right column line 5"});
        // Columns hold 2 000 lines each, so L2000 ends the first column and L2001 begins the
        // second.
        QTest::newRow("one dense page")
            << "dense.pdf" << 1 << 0 << QStringList({"L1", "L2000", "L2001", "L20000"});
    }

    void pdfTextComesFromTheTool()
    {
        QFETCH(QString, file);
        QFETCH(int, pages);
        QFETCH(int, page);
        QFETCH(QStringList, lines);
        // The page view is up at once, but no text has arrived yet, so Copy Page Text starts
        // disabled.
        DocumentReader reader(docs() + "/" + file);
        QVERIFY(reader.pageView());
        QCOMPARE(reader.document()->pageCount(), pages);
        QCOMPARE(reader.currentText(), QString());
        QVERIFY(!reader.copyPageTextAction()->isEnabled());
        QVERIFY(waitForTools(reader));

        QCOMPARE(reader.pagesCollected(), pages);
        // pdftotext separates pages with form feeds, and the reader drops them when splitting the
        // text into pages.
        QVERIFY(!reader.currentText().contains('\f'));
        QCOMPARE(reader.currentText(), joinedPages(reader));
        reader.resize(800, 600);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        // processEvents lets the navigator's page change reach the reader, which enables Copy Page
        // Text for that page.
        reader.pageView()->pageNavigator()->jump(page, QPointF(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(reader.pageView()->pageNavigator()->currentPage(), page);
        QVERIFY(reader.copyPageTextAction()->isEnabled());
        QApplication::clipboard()->clear();
        reader.copyPageTextAction()->trigger();
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, reader.pageText(page));
        qsizetype at = -1;
        for (const QString& line : lines) {
            // Each expected line must stand alone on its line, with trailing whitespace allowed.
            // Because each match must come after the previous one, the order is checked as well.
            const qsizetype found = copied.indexOf(
                QRegularExpression("(^|\n)" + QRegularExpression::escape(line) + "\\s*(\n|$)"));
            QVERIFY2(found > at, qPrintable(line));
            at = found;
        }
        // Only that page: no other page's words.
        if (pages > 1) {
            QVERIFY(!copied.contains("Page 10 words"));
            QVERIFY(!copied.contains("Page 12 words"));
        }
        // The log names the file in quotes, as QDebug prints a QString.
        QVERIFY(logText().contains("DocumentReader: Starting PDF extraction for: \"" + docs() + "/"
                                   + file + "\""));
    }

    // Text past the budget is dropped whole and the child ended; every
    // page is still shown.
    void pdfTextPastItsBudget()
    {
        const QString path = docs() + "/shared.pdf";
        // 3 000 pages of 25 lines give about 45 MB of text from a file under 1 MB.
        QVERIFY(TestEnv::writeFile(path, pdfSharingOneStream(3000, 25)));
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
        const auto restore = qScopeGuard([] { DocumentReader::setTextTimeLimit(kTextTimeLimitMs); });
        // 230 s is far beyond how long the budget takes to be reached, so only the byte limit can
        // stop pdftotext. The guard puts the default back afterwards.
        DocumentReader::setTextTimeLimit(230000);
        DocumentReader reader(path);
        QVERIFY(reader.pageView());
        QCOMPARE(reader.document()->pageCount(), 3000);
        // pdftotext takes some seconds to write 32 MiB, and a busy machine
        // many more: the budget, not the clock, must end it here.
        QVERIFY(waitForTools(reader, 240000));
        // pdftotext was stopped and reaped, not left running after the budget was passed.
        QCOMPARE(childProcesses(), QStringList());
        QCOMPARE(reader.currentText(), QString());
        // No page text is kept, not even from the pages that fitted before the budget ran out.
        QCOMPARE(reader.pagesCollected(), 0);
        QVERIFY(!reader.copyPageTextAction()->isEnabled());
        // Show as Text then shows the too-large page instead of any text.
        reader.showAsTextAction()->trigger();
        const QString shown = reader.textView()->toPlainText();
        QVERIFY2(shown.contains("PDF Viewing Error"), qPrintable(shown));
        QVERIFY(shown.contains("\u201Cshared.pdf\u201D is too large to show here"));
        // Leaving text mode brings back the page view, which still works for all 3 000 pages.
        action(reader.menus().first(), "Fit to Width")->trigger();
        QVERIFY(!reader.pageView()->isHidden());
        QCOMPARE(reader.pageLabel()->text(), QString("Page 1 of 3000"));
        QVERIFY(logText().contains("DocumentReader: extraction stopped at the size limit for: \""
                                   + path + "\""));
    }

    void pdfTextWithoutTheTool()
    {
        // PATH points only at a folder that does not exist, so neither pdftotext nor pdftohtml can
        // start. bundledProgramWins removes its bundled copy when it ends, so none is found there
        // either.
        SearchPath nothing(TestEnv::sandbox() + "/no-programs", true);
        DocumentReader reader(docs() + "/long.pdf");
        QVERIFY(reader.pageView());
        QVERIFY(waitForTools(reader));
        QCOMPARE(reader.currentText(), QString());
        QVERIFY(!reader.copyPageTextAction()->isEnabled());
        reader.showAsTextAction()->trigger();
        // The failure shows only in text mode; the page view still shows every page, as the label
        // below confirms.
        QVERIFY(reader.textView()->toPlainText().contains(
            "The program pdftotext could not be started."));
        QCOMPARE(reader.pageLabel()->text(), QString("Page 1 of 25"));
        // Nor pdftohtml: no contents, and the button says why.
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.contentsButton()->toolTip(),
                 QString("The table of contents of this PDF could not be read."));
    }

    void pdfToolbarAndMenu()
    {
        DocumentReader reader(docs() + "/long.pdf");
        // The workspace entry is "D|", the full path, "|", then the file name.
        QCOMPARE(reader.workspaceEntry(), "D|" + docs() + "/long.pdf|long.pdf");
        QCOMPARE(reader.filePath(), docs() + "/long.pdf");
        QCOMPARE(reader.pageLabel()->text(), QString("Page 1 of 25"));
        QVERIFY(!reader.pageLabel()->isHidden());
        auto* strip = qobject_cast<QHBoxLayout*>(reader.contentsButton()->parentWidget()->layout());
        // The page label sits right before the contents button in the toolbar strip.
        QCOMPARE(strip->indexOf(reader.pageLabel()) + 1, strip->indexOf(reader.contentsButton()));
        // No bookmarks: the button is off while they are read, then says
        // why; the menu still toggles the empty panel.
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.contentsButton()->toolTip(), QString("Reading the table of contents..."));
        // pdftohtml reads the outline in the background, so the tooltip is polled for up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(reader.contentsButton()->toolTip(),
                                  QString("This PDF has no table of contents"), 20000);
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.contentsList()->count(), 0);
        QMenu* menu = reader.menus().value(0);
        QCOMPARE(menu->title(), QString("Document"));
        // Separators are shown as "|" by actionTexts.
        QCOMPARE(actionTexts(menu),
                 QStringList({"Zoom In", "Zoom Out", "|", "Table of Contents", "|", "Fit to Width",
                              "Fit Whole Page", "|", "Copy Page Text", "Show as Text"}));
        QCOMPARE(action(menu, "Zoom In")->shortcut(), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(action(menu, "Show as Text")->toolTip(),
                 QString("Plain text of the whole document, to select and copy from"));
        QVERIFY(reader.contentsPanel()->isHidden());
        action(menu, "Table of Contents")->trigger();
        QVERIFY(!reader.contentsPanel()->isHidden());
        action(menu, "Table of Contents")->trigger();
        QVERIFY(reader.contentsPanel()->isHidden());
        QCOMPARE(reader.systemViewerButton()->text(), QString("Open in System Viewer"));
        QVERIFY(reader.textView()->isHidden());

        // Page 1's text must have arrived before Copy Page Text can copy it. trimmed() drops the
        // trailing whitespace and the "\n\n" after the page.
        QVERIFY(waitForTools(reader));
        action(menu, "Copy Page Text")->trigger();
        QCOMPARE(QApplication::clipboard()->text().trimmed(), QString("Page 1 words"));
    }

    void pdfZoomLimits()
    {
        DocumentReader reader(docs() + "/long.pdf");
        QPdfView* view = reader.pageView();
        QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
        // The first zoom from a fitted view starts at 1.0 and multiplies by 1.25, and the view
        // switches to Custom mode.
        reader.zoomIn();
        QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::Custom);
        QCOMPARE(view->zoomFactor(), 1.25);
        // 1.25 to the 7th power is about 4.77 and to the 8th about 5.96, so the factor stops at
        // 5.0 partway through these steps.
        for (int i = 0; i < 12; ++i)
            reader.zoomIn();
        QCOMPARE(view->zoomFactor(), 5.0);
        // Twenty steps down from 5.0 would go far below 0.25, so the factor stops at that floor.
        for (int i = 0; i < 20; ++i)
            reader.zoomOut();
        QCOMPARE(view->zoomFactor(), 0.25);
        // From a fitted view zooming out starts at 1.0 as well.
        action(reader.menus().first(), "Fit Whole Page")->trigger();
        QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitInView);
        reader.zoomOut();
        // From the fitted view zooming out starts at 1.0, and 1.0 / 1.25 = 0.8.
        QCOMPARE(view->zoomFactor(), 0.8);
        // The page view's zoom leaves the text size alone.
        QCOMPARE(reader.textSize(), 14);
    }

    void showAsTextWhileReading()
    {
        // A pdftotext that gives ten pages, then waits to be let go.
        const QString fake = TestEnv::sandbox() + "/paused-programs";
        const QString go = TestEnv::sandbox() + "/go";
        QFile::remove(go);
        QByteArray pages;
        // Each page is printed as "Page n words", a newline and a form feed. Before page 11 the
        // script loops until the go file exists, so exactly ten pages arrive first.
        for (int i = 1; i <= 25; ++i)
            pages += (i == 11 ? "\nwhile [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\n"
                              : QByteArray())
                + "printf 'Page " + QByteArray::number(i) + " words\\n\\f'\n";
        QVERIFY(writeScript(fake + "/pdftotext", pages));
        // The fake folder goes before the normal PATH, so sh and sleep are still found.
        SearchPath first(fake);

        DocumentReader reader(docs() + "/long.pdf");
        QMenu* menu = reader.menus().first();
        // QTRY polls until the first ten pages have been counted, which happens while the script
        // is still waiting.
        QTRY_COMPARE(reader.pagesCollected(), 10);
        QAction* asText = reader.showAsTextAction();
        asText->trigger();
        QVERIFY(asText->isChecked());
        QVERIFY(!reader.textView()->isHidden());
        QVERIFY(reader.pageView()->isHidden());
        const QString shown = reader.textView()->toPlainText();
        QVERIFY(shown.contains("Page 10 words"));
        // The snapshot ends with a notice, because the rest of the text has not arrived.
        QVERIFY(shown.endsWith("\n[Still reading the rest of the document...]"));
        // A page whose text has not arrived cannot be copied.
        reader.pageView()->pageNavigator()->jump(12, QPointF(), 0);
        // Jumping to page 12 (index 12 is page 13, beyond the ten that arrived) disables copying;
        // index 9 is page 10, which has arrived.
        QVERIFY(!reader.copyPageTextAction()->isEnabled());
        reader.pageView()->pageNavigator()->jump(9, QPointF(), 0);
        QVERIFY(reader.copyPageTextAction()->isEnabled());

        // A snapshot: later pages do not appear in it.
        QVERIFY(TestEnv::writeFile(go, ""));
        QVERIFY(waitForTools(reader));
        QCOMPARE(reader.textView()->toPlainText(), shown);
        // The AI gets every page.
        QVERIFY(reader.currentText().contains("Page 25 words"));
        // currentText() and the page count keep growing while the snapshot in the text view stays
        // as it was.
        QCOMPARE(reader.pagesCollected(), 25);

        // Text mode zooms the text.
        reader.zoomIn();
        // In text mode zooming changes the text size from 14 to 16 and leaves the page view's fit
        // mode alone.
        QCOMPARE(reader.textSize(), 16);
        QCOMPARE(reader.pageView()->zoomMode(), QPdfView::ZoomMode::FitToWidth);

        // Fit to Width leaves text mode, unchecks Show as Text and shows the page view again.
        action(menu, "Fit to Width")->trigger();
        QVERIFY(!asText->isChecked());
        QVERIFY(reader.textView()->isHidden());
        QVERIFY(!reader.pageView()->isHidden());

        // Once every page is read the line is gone.
        asText->trigger();
        QVERIFY(!reader.textView()->toPlainText().contains("Still reading"));
        QVERIFY(reader.textView()->toPlainText().contains("Page 25 words"));
    }

    void bookmarksAreTheContents()
    {
        DocumentReader reader(docs() + "/marked.pdf");
        QVERIFY(reader.pageView());
        QListWidget* contents = reader.contentsList();
        // The bookmarks come from pdftohtml, so the count is polled for up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(contents->count(), 3, 20000);
        QCOMPARE(contents->item(0)->text(), QString("Chapter One"));
        // Each outline level indents its row by three spaces.
        QCOMPARE(contents->item(1)->text(), QString("   Section 1.1"));
        QCOMPARE(contents->item(2)->text(), QString("Chapter Two"));
        // PageRole holds the page counting from 0, matching the pages pdfWithBookmarks points to.
        QCOMPARE(contents->item(0)->data(DocumentReader::PageRole).toInt(), 0);
        QCOMPARE(contents->item(1)->data(DocumentReader::PageRole).toInt(), 1);
        QCOMPARE(contents->item(2)->data(DocumentReader::PageRole).toInt(), 2);
        QVERIFY(reader.contentsButton()->isEnabled());
        // Once the bookmarks are in, the button is enabled and has no tooltip.
        QCOMPARE(reader.contentsButton()->toolTip(), QString());
        QTest::mouseClick(reader.contentsButton(), Qt::LeftButton);
        QVERIFY(!reader.contentsPanel()->isHidden());

        // A click leaves text mode and goes to the bookmark's page.
        reader.showAsTextAction()->trigger();
        // The slot is called directly with the third row, the one for page 2.
        reader.onTocItemClicked(contents->item(2));
        QVERIFY(!reader.showAsTextAction()->isChecked());
        QVERIFY(!reader.pageView()->isHidden());
        QCOMPARE(reader.pageView()->pageNavigator()->currentPage(), 2);
        QCOMPARE(reader.pageLabel()->text(), QString("Page 3 of 3"));
    }

    // A PDF's contents come from pdftohtml under a byte and a time budget:
    // rows indented by level (eight at most), titles cut to a line, at most
    // kMaxContentsEntries rows with the deepest levels left out first, and
    // whatever the outline holds, the pages stay.
    void pdfContentsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("limitMs");        // 0: the default time limit
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("firstRows");
        QTest::addColumn<QString>("lastRow");    // empty: not checked
        QTest::addColumn<QString>("toolTip");    // empty: the button is on
        QTest::addColumn<int>("click");          // a row to click, -1 for none
        QTest::addColumn<int>("page");           // the page it leaves the view on

        // These are the two tooltips shown when the button is off: no outline at all, and an
        // outline that could not be read.
        const QString none = "This PDF has no table of contents";
        const QString failed = "The table of contents of this PDF could not be read.";

        // Clicking row 2, Chapter Two, must leave the view on page 2.
        QTest::newRow("three entries")
            << pdfWithBookmarks() << 3 << 0 << 3
            << QStringList({"Chapter One", "   Section 1.1", "Chapter Two"}) << QString()
            << QString() << 2 << 2;

        // An entry with no page is still listed, and clicking it leaves the view on page 0.
        QTest::newRow("an entry naming no page")
            << pdfWithOutline({{0, "Nowhere", -1}, {0, "Chapter Two", 2}}) << 3 << 0 << 2
            << QStringList({"Nowhere", "Chapter Two"}) << QString() << QString() << 0 << 0;

        // Level i points to page i % 3 and is indented by 3 × min(i, 8) spaces, so levels 8 to 11
        // all get 24 spaces. Clicking row 11 goes to page 11 % 3 = 2.
        QList<Bookmark> levels;
        QStringList levelRows;
        for (int i = 0; i < 12; ++i) {
            levels.append({i, QString("Level %1").arg(i), i % 3});
            levelRows << QString(3 * qMin(i, 8), ' ') + QString("Level %1").arg(i);
        }
        QTest::newRow("12 levels") << pdfWithOutline(levels) << 3 << 0 << 12 << levelRows
                                   << QString() << QString() << 11 << 2;

        // The rows expected are kMaxContentsEntries + 1, ending in "… and 1,000 more", so 6 000 −
        // 1 000 = 5 000 entries are listed. The row clicked is that summary row, which leaves the
        // view on page 0.
        QList<Bookmark> flat;
        for (int i = 1; i <= 6000; ++i)
            flat.append({0, QString("Entry %1").arg(i), 1});
        QTest::newRow("6,000 flat")
            << pdfWithOutline(flat) << 3 << 0 << DocumentReader::kMaxContentsEntries + 1
            << QStringList({"Entry 1", "Entry 2"}) << QString("… and 1,000 more") << QString()
            << DocumentReader::kMaxContentsEntries << 0;

        // A one-million-character title is shown as ViewBound::line cuts it, and the row still
        // goes to page 2.
        const QString huge = QString("x").repeated(1000000);
        QTest::newRow("a 1 MB title")
            << pdfWithOutline({{0, huge, 2}}) << 3 << 0 << 1
            << QStringList({ViewBound::line(huge)}) << QString() << QString() << 0 << 2;

        // Each of the 30 000 items is one level below the one before. With a 1 000 ms limit,
        // pdftohtml is stopped and the failure tooltip is shown, with no rows.
        QList<Bookmark> deep;
        for (int i = 0; i < 30000; ++i)
            deep.append({i, QString("Level %1").arg(i), 0});
        QTest::newRow("30,000 deep, past the time limit")
            << pdfWithOutline(deep) << 3 << 1000 << 0 << QStringList() << QString() << failed
            << -1 << 0;

        // With no /Outlines in the catalog, the button says the PDF has no table of contents.
        QTest::newRow("no outline") << outlinedPdf({}, 0, 0, 2) << 2 << 0 << 0 << QStringList()
                                    << QString() << none << -1 << 0;

        // pdftohtml writes the first page's font names as they are.
        QTest::newRow("a font named A\"&<B")
            << pdfWithOutline({{0, "Chapter One", 0}, {0, "Chapter Two", 1}}, 2, "A\"&#3CB") << 2
            << 0 << 2 << QStringList({"Chapter One", "Chapter Two"}) << QString() << QString() << 1
            << 1;
        // The title is not ASCII, so pdfString writes it as UTF-16 hex, and the row must show it
        // unchanged.
        QTest::newRow("a font named in GBK bytes")
            << pdfWithOutline({{0, "第一章", 1}}, 2, "#CB#CE#CC#E5") << 2 << 0 << 1
            << QStringList({"第一章"}) << QString() << QString() << 0 << 1;

        // A Bible's books and chapters stay when its verses do not fit.
        QList<Bookmark> bible;
        // 66 books, 1 320 chapters and 13 200 verses give 14 586 items, more than
        // kMaxContentsEntries. Leaving out the verse level keeps 66 + 1 320 = 1 386 rows, plus the
        // summary row "… and 13,200 more".
        for (int book = 1; book <= 66; ++book) {
            bible.append({0, QString("Book %1").arg(book), 0});
            for (int chapter = 1; chapter <= 20; ++chapter) {
                bible.append({1, QString("Chapter %1.%2").arg(book).arg(chapter), 1});
                for (int verse = 1; verse <= 10; ++verse)
                    bible.append({2, QString("Verse %1").arg(verse), 2});
            }
        }
        QTest::newRow("66 books of 20 chapters of 10 verses")
            << pdfWithOutline(bible) << 3 << 0 << 66 + 66 * 20 + 1
            << QStringList({"Book 1", "   Chapter 1.1", "   Chapter 1.2"})
            << QString("… and 13,200 more") << QString() << 1 << 1;

        // Outlines that loop: each item listed once.
        const int first = firstOutlineObject(2);
        const QByteArray self = QByteArray::number(first) + " 0 R";
        // The item's /First and /Last name itself, yet it is listed once, and clicking it goes to
        // page 1.
        QTest::newRow("an item that is its own child")
            << outlinedPdf({"<< /Title (Self) /Parent 3 0 R /First " + self + " /Last " + self
                            + " /Count 1 /Dest [" + QByteArray::number(pageObject(1))
                            + " 0 R /XYZ 0 400 0] >>"},
                           first, first, 2)
            << 2 << 0 << 1 << QStringList({"Self"}) << QString() << QString() << 0 << 1;
        // Object first is A and first + 1 is B: A's /Next is B and B's /Next is A, so the chain
        // loops. Each is listed once.
        const QByteArray other = QByteArray::number(first + 1) + " 0 R";
        QTest::newRow("two items each other's next")
            << outlinedPdf({"<< /Title (A) /Parent 3 0 R /Next " + other + " /Dest ["
                                + QByteArray::number(pageObject(0)) + " 0 R /XYZ 0 400 0] >>",
                            "<< /Title (B) /Parent 3 0 R /Next " + self + " /Dest ["
                                + QByteArray::number(pageObject(1)) + " 0 R /XYZ 0 400 0] >>"},
                           first, first + 1, 2)
            << 2 << 0 << 2 << QStringList({"A", "B"}) << QString() << QString() << 1 << 1;
    }

    void pdfContentsAreBounded()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, pages);
        QFETCH(int, limitMs);
        QFETCH(int, rows);
        QFETCH(QStringList, firstRows);
        QFETCH(QString, lastRow);
        QFETCH(QString, toolTip);
        QFETCH(int, click);
        QFETCH(int, page);

        const QString path = docs() + "/outline.pdf";
        QVERIFY(TestEnv::writeFile(path, pdf));
        // The guard puts the default contents limit back even when a check fails.
        const auto restore =
            qScopeGuard([] { DocumentReader::setContentsTimeLimit(kContentsTimeLimitMs); });
        if (limitMs > 0)
            DocumentReader::setContentsTimeLimit(limitMs);

        DocumentReader reader(path);
        QVERIFY(reader.pageView());
        QCOMPARE(reader.document()->pageCount(), pages);
        // The button is off with its reading tooltip from the moment the reader is built, before
        // pdftohtml answers.
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.contentsButton()->toolTip(), QString("Reading the table of contents..."));
        QVERIFY(waitForTools(reader, 60000));
        // pdftohtml has ended and been reaped in every row, including the one stopped at the time
        // limit.
        QCOMPARE(childProcesses(), QStringList());

        QListWidget* contents = reader.contentsList();
        QCOMPARE(contents->count(), rows);
        for (int i = 0; i < firstRows.size(); ++i)
            QCOMPARE(contents->item(i)->text(), firstRows.at(i));
        if (!lastRow.isEmpty())
            QCOMPARE(contents->item(rows - 1)->text(), lastRow);
        // The button is enabled exactly when there is no tooltip to explain why it is off.
        QCOMPARE(reader.contentsButton()->isEnabled(), toolTip.isEmpty());
        QCOMPARE(reader.contentsButton()->toolTip(), toolTip);

        // The pages stay whatever the contents did.
        QCOMPARE(reader.pageLabel()->text(), QString("Page 1 of %1").arg(pages));
        if (click >= 0) {
            reader.resize(800, 600);
            reader.show();
            QVERIFY(QTest::qWaitForWindowExposed(&reader));
            // The panel is shown and the row scrolled into view, so the click at the row's centre
            // lands on the row itself through the real mouse path.
            reader.toggleToc();
            contents->scrollToItem(contents->item(click));
            const QRect rect = contents->visualItemRect(contents->item(click));
            QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, rect.center());
            QCOMPARE(reader.pageView()->pageNavigator()->currentPage(), page);
            QCOMPARE(reader.pageLabel()->text(), QString("Page %1 of %2").arg(page + 1).arg(pages));
        }
    }

    // --- the pdftotext fallback ---

    void pdfTheEngineRefusesIsShownAsText()
    {
        DocumentReader reader(docs() + "/noheader.pdf");
        // Qt's PDF engine refused the file, so there is no page view and no QPdfDocument.
        QVERIFY(!reader.pageView());
        QVERIFY(!reader.document());
        // The placeholder is in the text view while pdftotext runs.
        QVERIFY(reader.textView()->toPlainText().contains("Extracting PDF Text..."));
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.systemViewerButton()->text(),
                 QString("Open in System Viewer (Full Layout)"));
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        // "a <b> & c" is shown as literal text, so the text was escaped before it reached the HTML
        // view.
        QVERIFY2(text.contains("Page 1 words a <b> & c"), qPrintable(text));
        QVERIFY(text.contains("Page 2 words"));
        QCOMPARE(reader.currentText(), text);

        const QString log = logText();
        QVERIFY(log.contains("DocumentReader: Qt PDF couldn't open \"" + docs()
                             + "/noheader.pdf\" - showing extracted text instead"));
        QVERIFY(log.contains("DocumentReader: Searching for PDF tool at: \""
                             + QCoreApplication::applicationDirPath() + "/utils/pdftotext\""));
        QVERIFY(log.contains("DocumentReader: Bundled PDF tool NOT FOUND, falling back to system "
                             "path."));
        QVERIFY(log.contains("DocumentReader: Starting PDF extraction for: \"" + docs()
                             + "/noheader.pdf\""));
        QVERIFY(log.contains("DocumentReader: PDF extraction finished. Bytes received:"));
        QVERIFY(log.contains("DocumentReader: PDF extraction stderr:"));

        // Text zoom: Georgia at 14, then Arial in steps of 2, never below 8.
        QCOMPARE(reader.textView()->font().family(), QString("Georgia"));
        // Each step takes 2 points off 14 and stops at the floor of 8. Once the size changes, the
        // font is Arial.
        const QList<int> down = {12, 10, 8, 8};
        for (int size : down) {
            reader.zoomOut();
            QCOMPARE(reader.textSize(), size);
        }
        QCOMPARE(reader.textView()->font().family(), QString("Arial"));
        QCOMPARE(reader.textView()->font().pointSize(), 8);
        reader.zoomIn();
        // Zooming in from the floor of 8 gives 10.
        QCOMPARE(reader.textSize(), 10);
    }

    void unreadablePdfs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("message"); // "%1": where the file was looked for
        QTest::newRow("damaged") << "garbage.pdf"
                                 << "PDF Viewing Error"
                                 << "Could not extract text from this PDF.";
        // Missing says so, and where: no outside program is asked.
        QTest::newRow("missing") << "gone.pdf"
                                 << "Document Not Found"
                                 << "\u201Cgone.pdf\u201D was not found at %1. It may have been "
                                    "moved or deleted, or its disk isn't connected.";
    }

    void unreadablePdfs()
    {
        QFETCH(QString, file);
        QFETCH(QString, heading);
        QFETCH(QString, message);
        DocumentReader reader(docs() + "/" + file);
        QVERIFY(waitForTools(reader));
        const QString page = reader.textView()->toPlainText();
        QVERIFY2(page.startsWith(heading), qPrintable(page));
        // The message names the place where the file was looked for, as AppPaths::shownPath writes
        // it.
        QVERIFY2(page.contains(message.arg(AppPaths::shownPath(docs() + "/" + file))),
                 qPrintable(page));
        // Saved as it was opened, so the tab comes back at the next start.
        QCOMPARE(reader.workspaceEntry(), "D|" + docs() + "/" + file + "|" + file);
    }

    void bundledProgramWins()
    {
        // The bundled location gets a symbolic link to the real pdftotext. Any earlier file or
        // link there is removed first so QFile::link can create it.
        const QString bundled = TextExtractor::bundledPath("pdftotext");
        QVERIFY(QDir().mkpath(QFileInfo(bundled).absolutePath()));
        QFile::remove(bundled);
        QVERIFY(QFile::link(TextExtractor::locate("pdftotext"), bundled));
        bool isBundled = false;
        // locate prefers the bundled copy and reports that through isBundled.
        QCOMPARE(TextExtractor::locate("pdftotext", &isBundled), bundled);
        QVERIFY(isBundled);
        {
            // PATH finds nothing, so the text can only come from the bundled copy.
            SearchPath nothing(TestEnv::sandbox() + "/no-programs", true);
            DocumentReader reader(docs() + "/noheader.pdf");
            QVERIFY(waitForTools(reader));
            QVERIFY(reader.textView()->toPlainText().contains("Page 1 words"));
        }
        // The link is removed, so later tests find pdftotext on PATH again.
        QFile::remove(bundled);
        QVERIFY(logText().contains("DocumentReader: Using bundled PDF tool."));
    }

    // --- EPUB ---

    void epubPagesAndContents()
    {
        DocumentReader reader(docs() + "/book.epub");
        // EPUBs never get a page view, only the text view with its loading placeholder.
        QVERIFY(!reader.pageView());
        QVERIFY(reader.textView()->toPlainText().contains("Loading EPUB Content..."));
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QVERIFY(text.contains("First Chapter paragraph 79"));
        // The chapters appear in spine order.
        QVERIFY(text.indexOf("First Chapter") < text.indexOf("Second Chapter"));
        QCOMPARE(reader.currentText(), text);
        QCOMPARE(reader.systemViewerButton()->text(), QString("Open in System Viewer"));
        QVERIFY(reader.contentsButton()->isEnabled());
        // EPUBs have no pages, so the page label is hidden and the menu stops after Table of
        // Contents.
        QVERIFY(reader.pageLabel()->isHidden());
        QCOMPARE(actionTexts(reader.menus().first()),
                 QStringList({"Zoom In", "Zoom Out", "|", "Table of Contents"}));

        QListWidget* contents = reader.contentsList();
        QCOMPARE(contents->count(), 3);
        QCOMPARE(contents->item(0)->text(), QString("Cover"));
        QCOMPARE(contents->item(1)->text(), QString("Chapter One"));
        QCOMPARE(contents->item(2)->text(), QString("Chapter Two"));
        // The Cover entry has no anchor, so its AnchorRole holds no value.
        QVERIFY(!contents->item(0)->data(DocumentReader::AnchorRole).isValid());
        QCOMPARE(contents->item(1)->data(DocumentReader::AnchorRole).toString(), QString("one"));
        QCOMPARE(contents->item(2)->data(DocumentReader::AnchorRole).toString(), QString("two"));

        const QString log = logText();
        QVERIFY(log.contains("DocumentReader: Searching for EPUB tool at:"));
        QVERIFY(log.contains("DocumentReader: Starting EPUB extraction for: \"" + docs()
                             + "/book.epub\""));
        QVERIFY(log.contains("DocumentReader: EPUB extraction finished. Bytes received:"));

        // Contents entries scroll to their anchors; one without does nothing.
        reader.resize(800, 500);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QScrollBar* bar = reader.textView()->verticalScrollBar();
        // A positive scroll maximum means the text is taller than the view, so jumps to anchors
        // can be seen.
        QVERIFY(bar->maximum() > 0);
        reader.onTocItemClicked(contents->item(2));
        const int atTwo = bar->value();
        QVERIFY(atTwo > 0);
        reader.onTocItemClicked(contents->item(0));
        // An entry without an anchor leaves the scroll position where it was.
        QCOMPARE(bar->value(), atTwo);
        reader.onTocItemClicked(contents->item(1));
        // "one" comes before "two", so jumping to it moves the view up.
        QVERIFY(bar->value() < atTwo);

        // Zoom acts on the text.
        reader.zoomIn();
        QCOMPARE(reader.textSize(), 16);
        // Text mode changes the size in steps of 2, from 14 to 16, and uses Arial once the size
        // changes.
        QCOMPARE(reader.textView()->font().family(), QString("Arial"));
    }

    void bookInkReads_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("shown"); // a line the book holds
        QTest::newRow("a book's own dark inks") << "dark-ink.epub"
                                                << "Words in a navy font.";
        QTest::newRow("made by soffice") << "tracked.epub"
                                         << "Walking in Grace";
    }

    // A book's black and dark-blue text reads on the reader's always-dark
    // page; the file is left as it was.
    void bookInkReads()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, shown);
        // QLY_OUTSIDE_FIXTURES is the folder the fixture files are read from.
        QFile source(QStringLiteral(QLY_OUTSIDE_FIXTURES "/") + fixture);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QString path = docs() + "/ink-" + fixture;
        // The fixture is copied under docs(), so the check at the end can compare the file with
        // the bytes read here.
        QVERIFY(TestEnv::writeFile(path, bytes));

        DocumentReader reader(path);
        // A tall window lays out and shows enough blocks for blockLooks to measure.
        reader.resize(900, 1400);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QVERIFY(waitForTools(reader));
        QTRY_VERIFY(reader.textView()->toPlainText().contains(shown));
        QTest::qWait(50);
        const QList<BlockLook> looks = blockLooks(reader.textView());
        QVERIFY(!looks.isEmpty());
        // Each block's contrast ratio against the colour behind it must be at least 4.5 to 1.
        for (const BlockLook& look : looks)
            QVERIFY2(look.ratio >= 4.5,
                     qPrintable(QString("\"%1\" reads at %2:1 on %3")
                                    .arg(look.text)
                                    .arg(look.ratio)
                                    .arg(look.behind.name())));
        // The file on disk is unchanged byte for byte.
        QCOMPARE(TestEnv::readFile(path), bytes);
    }

    // A small archive that unpacks to far more than any book: the tab shows
    // why it shows nothing, at once, and leaves no program behind.
    void hugeEpubShowsTheTooLargePage()
    {
        // "&" and "<" in the name check that the message shows the name as written, not as markup.
        const QString path = docs() + "/Huge & <big>.epub";
        QVERIFY(writeHugeEpub(path));
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
        QElapsedTimer timer;
        timer.start();
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QVERIFY2(text.contains("EPUB Loading Error"), qPrintable(text));
        // 32 MiB is the text limit, kMaxDocumentTextBytes, as tooLargePageNamesTheFile shows.
        QVERIFY2(text.contains(QString("\u201CHuge & <big>.epub\u201D is too large to show here: its "
                                       "text passes 32 MiB. Use \u201COpen in System Viewer\u201D to "
                                       "read it.")),
                 qPrintable(text));
        QVERIFY(!text.contains("same paragraph"));
        QVERIFY(reader.systemViewerButton());
        QCOMPARE(reader.systemViewerButton()->text(), QString("Open in System Viewer"));
        // unzip was stopped and reaped once the page passed the limit.
        QCOMPARE(childProcesses(), QStringList());
        QVERIFY(logText().contains("DocumentReader: extraction stopped at the size limit for: \""
                                   + path + "\""));
        // The small contents are still read.
        QCOMPARE(reader.contentsList()->count(), 1);
        // The time to the too-large page is only printed, not checked.
        qInfo() << "too-large page after" << timer.elapsed() << "ms";

        // A saved tab opening it again at the next start does the same.
        DocumentReader again(path);
        // A second reader for the same file, as a saved tab at the next start would create,
        // reaches the same page and also leaves no child.
        QVERIFY(waitForTools(again));
        QVERIFY(again.textView()->toPlainText().contains("is too large to show here"));
        QCOMPARE(childProcesses(), QStringList());
    }

    // HTML nested deeper than a view lays out in reasonable time is refused
    // before any of it reaches the view.
    void deepEpubsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("shown");
        // html and body count as Qt nests them: 62 inside them are 64.
        QTest::newRow("62 lists") << nestedHtml(62, "<ul><li>", "</li></ul>") << true;
        QTest::newRow("63 lists") << nestedHtml(63, "<ul><li>", "</li></ul>") << false;
        QTest::newRow("64 lists") << nestedHtml(64, "<ul><li>", "</li></ul>") << false;
        QTest::newRow("65 lists") << nestedHtml(65, "<ul><li>", "</li></ul>") << false;
        QTest::newRow("62 divs") << nestedHtml(62, "<div>", "</div>") << true;
        QTest::newRow("63 divs") << nestedHtml(63, "<div>", "</div>") << false;
        QTest::newRow("64 divs") << nestedHtml(64, "<div>", "</div>") << false;
        QTest::newRow("65 divs") << nestedHtml(65, "<div>", "</div>") << false;
        QTest::newRow("62 spans") << nestedHtml(62, "<span>", "</span>") << true;
        QTest::newRow("63 spans") << nestedHtml(63, "<span>", "</span>") << false;
        QTest::newRow("64 spans") << nestedHtml(64, "<span>", "</span>") << false;
        QTest::newRow("65 spans") << nestedHtml(65, "<span>", "</span>") << false;
        // Tables have their own lower limit: eight nested tables are shown, nine are refused.
        QTest::newRow("8 tables") << nestedHtml(8, "<table><tr><td>", "</td></tr></table>") << true;
        QTest::newRow("9 tables") << nestedHtml(9, "<table><tr><td>", "</td></tr></table>")
                                  << false;
        // 100 000 nested spans, far past the limit, are refused as well.
        QTest::newRow("100,000 spans") << nestedHtml(100000, "<span>", "</span>") << false;
        // Tables that are never closed nest just as deeply. 2 000 of them are 30 000 bytes that
        // compress to under 1 KB, as the check below requires.
        QTest::newRow("2,000 unclosed tables")
            << QByteArray("<table><tr><td>").repeated(2000) << false;
    }

    void deepEpubsAreRefused()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, shown);
        const QString path = docs() + "/Deep <book>.epub";
        QVERIFY(writeEpubPage(path, html));
        if (html.startsWith("<table>"))
            QVERIFY(QFileInfo(path).size() < 1024);
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QCOMPARE(text.contains("deep words"), shown);
        // A refused page names the file in the error and logs its full path.
        if (!shown) {
            QVERIFY2(text.contains("EPUB Loading Error"), qPrintable(text));
            QVERIFY(text.contains("\u201CDeep <book>.epub\u201D is too complex to show here. "
                                  "Use \u201COpen in System Viewer\u201D to read it."));
            QVERIFY(
                logText().contains("DocumentReader: pages too complex to show: \"" + path + "\""));
        }
    }

    // Every page the view joins begins with an XML declaration, and a page's
    // script may hold markup: the view shows what Qt shows of them, a book
    // of 100 pages whole, never too complex.
    void aBookOfManyPagesIsShown()
    {
        // Pages are named p001 to p100, so their order by name is the page order. No container or
        // package file is written.
        QList<ZipArchive::Entry> entries = {{"mimetype", "application/epub+zip", true}};
        for (int page = 1; page <= 100; ++page) {
            QByteArray html = chapter(QString("c%1").arg(page), QString("Part %1").arg(page), 3);
            // Page 50's script holds table markup nested nine deep inside a string, and "a<b". The
            // script is neither shown nor counted towards nesting, so the page after it still
            // appears.
            if (page == 50)
                html.replace("</title>", "</title><script>var t = '<table><tr><td>'"
                                         ".repeat(9); if (a<b) {}</script>");
            entries.append({QString("OEBPS/p%1.xhtml").arg(page, 3, 10, QChar('0')), html, false});
        }
        const QString path = docs() + "/Long book.epub";
        QDir().mkpath(docs());
        QVERIFY(ZipArchive::write(path, entries));
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QVERIFY2(text.contains("Part 100 paragraph 2"), qPrintable(text.left(300)));
        QVERIFY(text.contains("Part 51 paragraph 0"));
        QVERIFY(!text.contains("too complex"));
        QVERIFY(!text.contains("repeat"));
    }

    // A large EPUB is measured and laid out on a worker thread: the window
    // answers meanwhile, the view ends with what one setHtml gives, and a
    // tab closed during the build leaves nothing behind.
    void epubLoadsOffTheGuiThread()
    {
        QByteArray html = "<html><body>";
        int anchors = 0;
        // Sections are added until the page passes 3 MiB, and anchors ends as the number of the
        // last one. The NCX's one entry points to that last anchor.
        while (html.size() < 3 * 1024 * 1024) {
            ++anchors;
            html += "<h2 id=\"part" + QByteArray::number(anchors) + "\">Part "
                + QByteArray::number(anchors) + "</h2>";
            for (int i = 0; i < 40; ++i)
                html += "<p>A paragraph of a long book, <b>with</b> some <i>markup</i> in it.</p>";
        }
        // A paragraph that is one endless word: the view wraps anywhere.
        html += "<p>" + QByteArray(300000, 'x') + "</p></body></html>";
        const QString path = docs() + "/big.epub";
        QList<ZipArchive::Entry> entries = {
            {"mimetype", "application/epub+zip", true},
            {"toc.ncx",
             "<ncx><navMap><navPoint><navLabel><text>Last</text></navLabel><content src=\"page.xhtml#part"
                 + QByteArray::number(anchors) + "\"/></navPoint></navMap></ncx>",
             false},
            {"page.xhtml", html, false}};
        QVERIFY(ZipArchive::write(path, entries));

        // The zero timer below counts event loop turns while the pages are built. More than one
        // turn shows the GUI thread kept answering during the build.
        int ticksWhileBuilding = 0;
        bool sawBuilding = false;
        {
            DocumentReader reader(path);
            reader.resize(800, 500);
            reader.show();
            QTimer ticker;
            ticker.setInterval(0);
            connect(&ticker, &QTimer::timeout, [&] {
                if (reader.isBuildingPages()) {
                    sawBuilding = true;
                    ++ticksWhileBuilding;
                }
            });
            ticker.start();
            QVERIFY(waitForTools(reader));
            ticker.stop();
            QVERIFY(sawBuilding);
            QVERIFY2(ticksWhileBuilding > 1, qPrintable(QString::number(ticksWhileBuilding)));

            QCOMPARE(reader.textView()->wordWrapMode(), QTextOption::WrapAnywhere);
            QVERIFY(reader.textView()->grab().width() > 0);
            // The reference is one setHtml in a browser with the same wrap mode and font. The
            // reader's built document must give the same plain text and HTML.
            OfflineTextBrowser once;
            once.setWordWrapMode(QTextOption::WrapAnywhere);
            once.setFont(reader.textView()->font());
            once.setHtml(QString::fromUtf8(html));
            QCOMPARE(reader.textView()->toPlainText(), once.toPlainText());
            QCOMPARE(reader.textView()->toHtml(), once.toHtml());
            // The built document uses the view's font as its default, and the view owns it as its
            // parent.
            QCOMPARE(reader.textView()->document()->defaultFont(), reader.textView()->font());
            QCOMPARE(reader.textView()->document()->parent(), reader.textView());
            QCOMPARE(reader.currentText(), once.toPlainText());

            QTRY_COMPARE(reader.contentsList()->count(), 1);
            QScrollBar* bar = reader.textView()->verticalScrollBar();
            // The last anchor lies in the last sections, so the jump must land at least halfway
            // down.
            reader.onTocItemClicked(reader.contentsList()->item(0));
            QTRY_VERIFY(bar->value() > 0);
            QVERIFY(bar->value() >= bar->maximum() / 2);

            // Zoom after the build reaches the built document.
            reader.zoomIn();
            QCOMPARE(reader.textView()->document()->defaultFont().pointSize(), 16);
        }
        // Leftovers from the first reader are deleted before the live-document count is taken as
        // the baseline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int before = OfflineTextDocument::liveCount();

        // Closed while its pages are built: the build ends unseen and its
        // document goes, without a warning.
        auto* reader = new DocumentReader(path);
        QElapsedTimer timer;
        timer.start();
        // The loop waits up to 20 s for the build to start, so the reader is deleted while it
        // runs.
        while (!reader->isBuildingPages() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QVERIFY(reader->isBuildingPages());
        // From here any warning fails the test, including one printed when the build's result
        // comes back to a deleted reader.
        QTest::failOnWarning(QRegularExpression(".*"));
        delete reader;
        // Waiting for the pool lets the worker finish. The deferred deletes then free its
        // document, and the live count must return to the baseline.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(OfflineTextDocument::liveCount(), before);
    }

    // A small EPUB whose inline pictures would decode to gigabytes: each is
    // measured by its header first; the large ones give way to placeholders,
    // and the text and the small one show.
    void epubPicturesAreMeasured()
    {
        QByteArray html = "<html><body><p>Words before the pictures</p>";
        // Each of the 24 one-colour PNGs is 5600 by 5600 + i pixels, about 31 million pixels, yet
        // tiny once compressed. Together they would decode to gigabytes.
        for (int i = 0; i < 24; ++i)
            html += "<img src=\"data:image/png;base64,"
                + Fixtures::monoPng(5600, 5600 + i).toBase64() + "\"/>";
        html += "<p>Words between</p><img src=\"data:image/png;base64,"
            + Fixtures::monoPng(64, 64).toBase64()
            + "\"/><p>Words after the pictures</p></body></html>";
        const QString path = docs() + "/pictures.epub";
        QVERIFY(writeEpubPage(path, html));
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);

        DocumentReader reader(path);
        reader.resize(800, 500);
        reader.show();
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QVERIFY(text.contains("Words before the pictures"));
        QVERIFY(text.contains("Words after the pictures"));
        auto* document = qobject_cast<OfflineTextDocument*>(reader.textView()->document());
        QVERIFY(document);
        // Only the small picture was decoded.
        QCOMPARE(document->picturePixelsLeft(), ViewBound::kMaxDocumentPicturePixels - 64 * 64);
        const QList<QSize> sizes = pictureSizes(document);
        QCOMPARE(sizes.size(), 25);
        // The 24 large pictures became placeholders of PicturePlaceholder's fixed size, and the
        // small one kept its own 64 by 64.
        QCOMPARE(sizes.count(QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight)), 24);
        QCOMPARE(sizes.last(), QSize(64, 64));
        QVERIFY(reader.textView()->grab().width() > 0);
    }

    // A view's pictures share one budget until its content is replaced:
    // then the total starts again, in a browser and in a built document;
    // content added to what is there counts on.
    void picturesRestartWithNewContent()
    {
        QString html = "<p>Pictures</p>";
        QString more = "<p>More</p>";
        qint64 pixels = 0;
        // The three first pictures total 64 × 64 + 64 × 65 + 64 × 66 = 12 480 pixels. The three
        // added ones total 32 × (32 + 33 + 34) = 3 168, written below as 32 × 99.
        for (int i = 0; i < 3; ++i) {
            html += "<img src=\"data:image/png;base64,"
                + QString::fromLatin1(Fixtures::monoPng(64, 64 + i).toBase64()) + "\"/>";
            more += "<img src=\"data:image/png;base64,"
                + QString::fromLatin1(Fixtures::monoPng(32, 32 + i).toBase64()) + "\"/>";
            pixels += 64 * (64 + i);
        }
        OfflineTextBrowser view;
        OfflineTextDocument built;
        const auto left = [&](QTextDocument* doc) {
            return doc == view.document() ? view.picturePixelsLeft() : built.picturePixelsLeft();
        };
        // The same checks run on a browser's document and on a standalone OfflineTextDocument.
        for (QTextDocument* doc : {view.document(), static_cast<QTextDocument*>(&built)}) {
            // setHtml twice leaves the same budget as once, so replacing the content restarts the
            // count.
            for (int round = 0; round < 2; ++round) {
                doc->setHtml(html);
                QCOMPARE(pictureSizes(doc),
                         QList<QSize>({QSize(64, 64), QSize(64, 65), QSize(64, 66)}));
                QCOMPARE(left(doc), ViewBound::kMaxDocumentPicturePixels - pixels);
            }
            QTextCursor end(doc);
            end.movePosition(QTextCursor::End);
            // insertHtml adds to what is there, so its 3 168 pixels come off the same budget.
            end.insertHtml(more);
            QCOMPARE(pictureSizes(doc).size(), 6);
            QCOMPARE(left(doc), ViewBound::kMaxDocumentPicturePixels - pixels - 32 * 99);
            // clear() gives back the whole budget.
            doc->clear();
            QCOMPARE(left(doc), ViewBound::kMaxDocumentPicturePixels);
        }
    }

    // Contents labels are one bounded line each, and the list ends with a
    // row naming the entries left out.
    void epubContentsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("ncx");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        const QByteArray start = "<ncx><navMap>";
        const QByteArray end = "</navMap></ncx>";
        // A 3.9 MB label is cut to kItemChars characters plus an ellipsis. It is the only row, so
        // it is both the first and the last.
        QTest::newRow("a 3.9 MB label")
            << start + "<navPoint><navLabel><text>" + QByteArray(3900 * 1024, 'x')
                + "</text></navLabel><content src=\"page.xhtml#top\"/></navPoint>" + end
            << 1 << QString(ViewBound::kItemChars, 'x') + QChar(0x2026)
            << QString(ViewBound::kItemChars, 'x') + QChar(0x2026);
        // 6 000 entries are written. The expected rows are the first 5 000 plus a summary row.
        QByteArray many = start;
        for (int i = 1; i <= 6000; ++i)
            many += "<navPoint><navLabel><text>Entry " + QByteArray::number(i)
                + "</text></navLabel><content src=\"page.xhtml#e" + QByteArray::number(i)
                + "\"/></navPoint>";
        QTest::newRow("6,000 entries") << many + end << DocumentReader::kMaxContentsEntries + 1
                                       << QString("Entry 1") << QString("\u2026 and 1,000 more");
    }

    void epubContentsAreBounded()
    {
        QFETCH(QByteArray, ncx);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QString path = docs() + "/bounded-contents.epub";
        // The archive has no container or package file: an NCX and one page are enough.
        QList<ZipArchive::Entry> entries = {{"mimetype", "application/epub+zip", true},
                                            {"toc.ncx", ncx, false},
                                            {"page.xhtml", "<p id=\"top\">A page</p>", false}};
        QVERIFY(ZipArchive::write(path, entries));
        QVERIFY(QFileInfo(path).size() < 100 * 1024);
        DocumentReader reader(path);
        reader.resize(800, 500);
        reader.show();
        // The panel is shown before the list is filled, so the list is painted while it holds long
        // rows.
        reader.toggleToc();
        QVERIFY(waitForTools(reader));
        QListWidget* contents = reader.contentsList();
        QCOMPARE(contents->count(), count);
        QCOMPARE(contents->item(0)->text(), first);
        QCOMPARE(contents->item(count - 1)->text(), last);
        QVERIFY(contents->grab().width() > 0);
        if (count > 1) {
            // Entry 5000 is the last real row and keeps its anchor.
            QCOMPARE(contents->item(count - 2)->text(), QString("Entry 5000"));
            QCOMPARE(contents->item(count - 2)->data(DocumentReader::AnchorRole).toString(),
                     QString("e5000"));
            // The last row opens nothing.
            QVERIFY(!contents->item(count - 1)->data(DocumentReader::AnchorRole).isValid());
            // Clicking the summary row must be harmless.
            reader.onTocItemClicked(contents->item(count - 1));
        }
    }

    // pdftotext's text for a PDF the page view cannot open is laid into its
    // page on a worker thread, as an EPUB's pages are; a line with no break
    // point is kept whole, wrapping anywhere.
    void pdfFallbackBuildsOffTheGuiThread()
    {
        const QString fake = TestEnv::sandbox() + "/long-line-programs";
        // The fake pdftotext writes 20 000 lines of about 50 characters, then one 300
        // 000-character line with no break point.
        QVERIFY(writeScript(fake + "/pdftotext",
                            "i=0\nwhile [ $i -lt 20000 ]; do echo \"A line of the text of a long "
                            "document, page after page.\"; i=$((i+1)); done\n"
                            "head -c 300000 /dev/zero | tr '\\0' x\necho\n"));
        // std::optional lets the fake PATH be undone midway through the test, by reset.
        std::optional<SearchPath> first(std::in_place, fake);
        DocumentReader reader(docs() + "/noheader.pdf");
        reader.resize(800, 500);
        reader.show();
        QVERIFY(reader.textView()->toPlainText().contains("Extracting PDF Text..."));
        const int ticks = ticksWhileBuilding(reader);
        QVERIFY(!reader.isExtracting());
        QVERIFY2(ticks > 0, qPrintable(QString::number(ticks)));

        const QString text = reader.textView()->toPlainText();
        // The long line comes through whole as the last line of the text.
        QCOMPARE(text.trimmed().section('\n', -1), QString(300000, 'x'));
        QVERIFY(text.startsWith("A line of the text of a long document"));
        QCOMPARE(reader.currentText(), text);
        auto* document = qobject_cast<OfflineTextDocument*>(reader.textView()->document());
        QVERIFY(document);
        // The built document is owned by the view.
        QCOMPARE(document->parent(), reader.textView());
        QCOMPARE(reader.textView()->wordWrapMode(), QTextOption::WrapAnywhere);
        QVERIFY(reader.textView()->grab().width() > 0);

        // Ordinary text keeps its word wrap.
        first.reset();
        DocumentReader plain(docs() + "/noheader.pdf");
        QVERIFY(waitForTools(plain));
        QVERIFY(plain.textView()->toPlainText().contains("Page 1 words"));
        // A fallback page without such a line keeps wrapping at word boundaries.
        QCOMPARE(plain.textView()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    void oversizedContentsLeaveTheListEmpty()
    {
        QByteArray ncx = "<ncx><navMap>";
        const QByteArray point = "<navPoint><navLabel><text>Entry</text></navLabel>"
                                 "<content src=\"a.xhtml#x\"/></navPoint>";
        // NCX entries are added until the file is just past kMaxContentsBytes.
        while (ncx.size() <= kMaxContentsBytes)
            ncx += point;
        ncx += "</navMap></ncx>";
        const QString path = docs() + "/big-contents.epub";
        QList<ZipArchive::Entry> entries = {{"mimetype", "application/epub+zip", true},
                                            {"toc.ncx", ncx, false},
                                            {"a.xhtml", "<p id=\"x\">Small page</p>", false}};
        QVERIFY(ZipArchive::write(path, entries));
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        QVERIFY(reader.textView()->toPlainText().contains("Small page"));
        // Contents over the byte limit give an empty list, not part of one, while the page itself
        // is still shown.
        QCOMPARE(reader.contentsList()->count(), 0);
        // unzip did not stay running after the NCX passed the limit.
        QCOMPARE(childProcesses(), QStringList());
    }

    void tooLargePageNamesTheFile()
    {
        // The name's "<" and ">" are escaped inside curly quotes, and kMaxDocumentTextBytes is
        // shown as 32 MiB.
        QCOMPARE(DocumentPages::tooLargeHtml("PDF Viewing Error", "a<b>.pdf", kMaxDocumentTextBytes),
                 QString("<div style='text-align:center; padding-top: 100px;'><h3>PDF Viewing Error"
                         "</h3><p>\u201Ca&lt;b&gt;.pdf\u201D is too large to show here: its text passes "
                         "32 MiB. Use \u201COpen in System Viewer\u201D to read it.</p></div>"));
    }

    void epubWithoutContents()
    {
        QVERIFY(writeEpub(docs() + "/bare.epub", false));
        DocumentReader reader(docs() + "/bare.epub");
        QVERIFY(waitForTools(reader));
        QVERIFY(reader.textView()->toPlainText().contains("Second Chapter paragraph 1"));
        QCOMPARE(reader.contentsList()->count(), 0);
        // Unlike a PDF with no outline, an EPUB keeps its contents button on even when the list is
        // empty.
        QVERIFY(reader.contentsButton()->isEnabled());
    }

    void damagedEpub()
    {
        DocumentReader reader(docs() + "/garbage.epub");
        QVERIFY(waitForTools(reader));
        QVERIFY(reader.textView()->toPlainText().contains("EPUB Loading Error"));
        QVERIFY(reader.textView()->toPlainText().contains(
            "Could not extract HTML content from this EPUB."));
        QCOMPARE(reader.contentsList()->count(), 0);
        // unzip's error output is logged.
        QVERIFY(logText().contains("DocumentReader: EPUB extraction stderr:"));
    }

    void wildcardsInTheNameOpenThatFile()
    {
        // unzip would read "[1]" as a pattern and open "Book 1.epub".
        QVERIFY(writeEpub(docs() + "/Book [1].epub"));
        QList<ZipArchive::Entry> other = {{"mimetype", "application/epub+zip", true},
                                          {"x.xhtml", "<p>The wrong book</p>", false}};
        QVERIFY(ZipArchive::write(docs() + "/Book 1.epub", other));
        DocumentReader reader(docs() + "/Book [1].epub");
        QVERIFY(waitForTools(reader));
        QVERIFY(reader.textView()->toPlainText().contains("First Chapter"));
        QVERIFY(!reader.textView()->toPlainText().contains("The wrong book"));
        // Three contents rows show the NCX came from the book named, not from Book 1.epub, which
        // has none.
        QCOMPARE(reader.contentsList()->count(), 3);
        QCOMPARE(reader.filePath(), docs() + "/Book [1].epub");
    }

    void epubLoadsNothingFromOutside()
    {
        // Pages may name images and style sheets anywhere: none is read.
        QVERIFY(TestEnv::writeFile(docs() + "/secret.txt", "secret words"));
        QList<ZipArchive::Entry> entries = {
            {"mimetype", "application/epub+zip", true},
            {"a.xhtml",
             ("<html><body><p>Visible</p><img src=\"file://" + docs() +
              "/secret.txt\"/><img src=\"" + docs() + "/secret.txt\"/></body></html>")
                 .toUtf8(),
             false}};
        QVERIFY(ZipArchive::write(docs() + "/outside.epub", entries));
        DocumentReader reader(docs() + "/outside.epub");
        QVERIFY(waitForTools(reader));
        QVERIFY(reader.textView()->toPlainText().contains("Visible"));
        // Asking the view itself for that file must not return its contents.
        const QVariant loaded = reader.textView()->loadResource(
            QTextDocument::ImageResource, QUrl::fromLocalFile(docs() + "/secret.txt"));
        QVERIFY(!loaded.toByteArray().contains("secret"));
    }

    // A picture the EPUB carries is left out like any file: the box naming
    // it stands in its place.
    void epubPictureShowsItsName()
    {
        QList<ZipArchive::Entry> entries = {
            {"mimetype", "application/epub+zip", true},
            {"OEBPS/page.xhtml",
             "<html><body><p>Before the cover</p><img src=\"images/cover-of-the-book.png\"/>"
             "<p>After the cover</p></body></html>",
             false},
            {"OEBPS/images/cover-of-the-book.png", Fixtures::monoPng(300, 200), false}};
        const QString path = docs() + "/covered.epub";
        QVERIFY(ZipArchive::write(path, entries));
        DocumentReader reader(path);
        reader.resize(800, 500);
        reader.show();
        QVERIFY(waitForTools(reader));
        QTextDocument* document = reader.textView()->document();
        QVERIFY(reader.textView()->toPlainText().contains("After the cover"));
        QCOMPARE(pictureSizes(document),
                 QList<QSize>({QSize(PicturePlaceholder::kWidth, PicturePlaceholder::kHeight)}));
        QStringList shown;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QVariant picture = document->resource(
                        QTextDocument::ImageResource,
                        QUrl(it.fragment().charFormat().toImageFormat().name()));
                    // PicturePlaceholder::textOf reads back the text drawn on a placeholder, which
                    // names the picture's file without its folder.
                    shown << PicturePlaceholder::textOf(picture.userType() == QMetaType::QPixmap
                                                            ? picture.value<QPixmap>().toImage()
                                                            : picture.value<QImage>());
                }
        QCOMPARE(shown, QStringList({"Picture not shown: cover-of-the-book.png"}));
        QVERIFY(reader.textView()->grab().width() > 0);
    }

    void otherFilesShowNothing()
    {
        DocumentReader reader(docs() + "/notes.txt");
        QCOMPARE(reader.textView()->toPlainText(), QString());
        QCOMPARE(reader.currentText(), QString());
        // Other file types get no System Viewer button, and no extraction is started.
        QCOMPARE(reader.systemViewerButton(), nullptr);
        QVERIFY(!reader.isExtracting());
        QCOMPARE(reader.workspaceEntry(), "D|" + docs() + "/notes.txt|notes.txt");
        // Zoom works on the empty text view.
        reader.zoomIn();
        // Zooming changes the empty text view's size from 14 to 16.
        QCOMPARE(reader.textSize(), 16);
    }

    // --- books and PDFs that say why they show no text ---

    void copyProtectionRule_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("isProtected");
        const QByteArray head =
            "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
            "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">";
        // Builds one EncryptedData with the given method and optional extra elements before its
        // CipherData.
        const auto data = [](const QByteArray& algorithm, const QByteArray& inside = {}) {
            return "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"" + algorithm + "\"/>"
                + inside + "<enc:CipherData><enc:CipherReference URI=\"OEBPS/x\"/>"
                + "</enc:CipherData></enc:EncryptedData>";
        };
        const QByteArray idpf = "http://www.idpf.org/2008/embedding";
        const QByteArray adobe = "http://ns.adobe.com/pdf/enc#RC";
        const QByteArray aes128 = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";
        const QByteArray aes256 = "http://www.w3.org/2001/04/xmlenc#aes256-cbc";
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("nothing encrypted") << head + "</encryption>" << false;
        // The two font methods are not copy protection; an AES method anywhere is.
        QTest::newRow("IDPF font") << head + data(idpf) + "</encryption>" << false;
        QTest::newRow("Adobe font") << head + data(adobe) + "</encryption>" << false;
        QTest::newRow("aes128-cbc") << head + data(aes128) + "</encryption>" << true;
        QTest::newRow("aes256-cbc") << head + data(aes256) + "</encryption>" << true;
        QTest::newRow("font + AES") << head + data(idpf) + data(aes128) + "</encryption>" << true;
        // Broken XML after an AES method still counts, because the method was read first.
        QTest::newRow("malformed after AES")
            << head + data(aes256) + "<enc:EncryptedData><broken" << true;
        // Broken XML before the AES method stops the reading, so the method is never seen.
        QTest::newRow("malformed before AES")
            << head + "<enc:EncryptedData><<" + data(aes256) << false;
        // An RSA method inside KeyInfo's EncryptedKey does not count; only the method of the
        // EncryptedData itself decides.
        QTest::newRow("a font method plus a key's in KeyInfo") << head
                + data(idpf,
                       "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><enc:EncryptedKey>"
                       "<enc:EncryptionMethod "
                       "Algorithm=\"http://www.w3.org/2001/04/xmlenc#rsa-1_5\"/>"
                       "</enc:EncryptedKey></KeyInfo>")
                + "</encryption>" << false;
        // A method with no Algorithm attribute does not count.
        QTest::newRow("no Algorithm")
            << head + "<enc:EncryptedData><enc:EncryptionMethod/></enc:EncryptedData></encryption>"
            << false;
    }

    void copyProtectionRule()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, isProtected);
        QCOMPARE(DocumentPages::isCopyProtected(xml), isProtected);
    }

    void protectedBooksSayWhy_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Adobe's") << "protected-adept.epub";
        QTest::newRow("Readium's") << "protected-lcp.epub";
    }

    void protectedBooksSayWhy()
    {
        QFETCH(QString, file);
        // The copy fails when an earlier run left the file in place, and that case is accepted as
        // well.
        QVERIFY(QFile::copy(QStringLiteral(QLY_OUTSIDE_FIXTURES "/") + file, docs() + "/" + file)
                || QFileInfo::exists(docs() + "/" + file));
        // Every run of unzip is seen: the pages must never be asked for.
        const QString fake = TestEnv::sandbox() + "/counting-unzip";
        const QString runs = TestEnv::sandbox() + "/unzip-runs.txt";
        QFile::remove(runs);
        // The wrapper adds each argument list to runs, then runs the real unzip with the same
        // arguments.
        QVERIFY(writeScript(fake + "/unzip",
                            "echo \"$*\" >> '" + runs.toUtf8() + "'\nexec "
                                + TextExtractor::locate("unzip").toUtf8() + " \"$@\"\n"));
        SearchPath first(fake);
        DocumentReader reader(docs() + "/" + file);
        QVERIFY(waitForTools(reader));
        const QString shown = reader.textView()->toPlainText();
        QVERIFY2(shown.startsWith("Protected Book"), qPrintable(shown));
        QVERIFY(
            shown.contains("\u201C" + file
                           + "\u201D is protected against copying (DRM), so "
                             "its pages cannot be shown here. Open it in the reading program or "
                             "shop where it was bought."));
        // The message is also the text handed on as currentText.
        QCOMPARE(reader.currentText(), shown);
        QVERIFY(!shown.contains(QChar(0xFFFD)));
        QCOMPARE(reader.contentsList()->count(), 0);
        const QString asked = QString::fromUtf8(TestEnv::readFile(runs));
        // Only encryption.xml was asked for, and no HTML or NCX pattern ever reached unzip.
        QVERIFY2(asked.contains("META-INF/encryption.xml"), qPrintable(asked));
        QVERIFY2(!asked.contains("*.html") && !asked.contains("*.ncx"), qPrintable(asked));
    }

    void fontObfuscatedBookShowsItsText()
    {
        const QString path = docs() + "/font-obfuscated.epub";
        QFile::copy(QStringLiteral(QLY_OUTSIDE_FIXTURES "/font-obfuscated.epub"), path);
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        const QString shown = reader.textView()->toPlainText();
        QVERIFY2(shown.contains(QString::fromUtf8("The first chapter reads \u201Cplainly\u201D")),
                 qPrintable(shown));
        QVERIFY(!shown.contains("Protected Book"));
        QVERIFY(reader.contentsList()->count() > 0);
    }

    // One chapter in UTF-16 with its mark, one declaring ISO-8859-1, one in
    // UTF-8: each read in its own encoding, in order.
    void chaptersDecodeOnTheirOwn()
    {
        const QString path = docs() + "/utf16-chapter.epub";
        QFile::copy(QStringLiteral(QLY_OUTSIDE_FIXTURES "/utf16-chapter.epub"), path);
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        const QString shown = reader.textView()->toPlainText();
        const QStringList chapters = {
            QString::fromUtf8(
                "The first chapter reads \u201Cplainly\u201D in UTF-8: grâce, ἀγάπη."),
            QString::fromUtf8(
                "The second chapter is written in UTF-16 with its mark: Grüße, שלום."),
            QString::fromUtf8("The third chapter declares ISO-8859-1: café, naïve, élan.")};
        // Each search starts where the previous chapter was found, so the order is checked as
        // well.
        qsizetype at = 0;
        for (const QString& chapter : chapters) {
            const qsizetype found = shown.indexOf(chapter, at);
            QVERIFY2(found >= 0, qPrintable(chapter + "\n" + shown));
            at = found;
        }
        // No replacement characters and no NUL bytes, which rules out any chapter decoded in the
        // wrong encoding.
        QVERIFY(!shown.contains(QChar(0xFFFD)));
        QVERIFY(!shown.contains(QChar(0)));
    }

    void pageSizesFromTheListing()
    {
        const QByteArray listing = "Archive:  book.epub\n"
                                   "  Length      Date    Time    Name\n"
                                   "---------  ---------- -----   ----\n"
                                   "       20  2026-12-15 18:50   mimetype\n"
                                   "      901  2026-12-15 18:50   EPUB/text/ch 001.xhtml\n"
                                   "     1119  2026-12-15 18:50   EPUB/styles/a.css\n"
                                   "       12  2026-12-15 18:50   EPUB/page.html\n"
                                   "        5  2026-12-15 18:50   EPUB/UPPER.HTML\n"
                                   "---------                     -------\n"
                                   "     2057                     5 files\n";
        QList<qint64> sizes;
        QVERIFY(DocumentPages::pageMemberSizes(listing, &sizes));
        // Only members ending in lowercase .xhtml or .html count: 901 and 12. The stylesheet and
        // UPPER.HTML do not, and the name with a space is still read.
        QCOMPARE(sizes, QList<qint64>({901, 12}));
        // Output without a listing table gives false.
        QVERIFY(!DocumentPages::pageMemberSizes("unzip: cannot find book.epub\n", &sizes));
        // Sizes that add up cut the pages; others leave them whole.
        const QByteArray pages =
            QByteArray("\xFF\xFE", 2) + QByteArray("<\0p\0>\0", 6) + "<p>\xE9</p>";
        // With sizes of 8 and 8, which add up to the 16 bytes, each page is decoded on its own.
        QCOMPARE(DocumentPages::decodePages(pages, {8, 8}), QString::fromUtf8("<p><p>é</p>"));
        // Sizes of 8 and 9 add up to 17, not 16, so the buffer is decoded whole and the result
        // differs.
        QVERIFY(DocumentPages::decodePages(pages, {8, 9}) != QString::fromUtf8("<p><p>é</p>"));
    }

    void passwordAndScannedPdfsSaySo()
    {
        const QString runs = TestEnv::sandbox() + "/pdftotext-runs.txt";
        const QString fake = TestEnv::sandbox() + "/counting-pdftotext";
        // The wrapper records every pdftotext run, then runs the real one.
        QVERIFY(writeScript(fake + "/pdftotext",
                            "echo \"$*\" >> '" + runs.toUtf8() + "'\nexec "
                                + TextExtractor::locate("pdftotext").toUtf8() + " \"$@\"\n"));
        SearchPath first(fake);
        for (const char* name : {"password.pdf", "scanned.pdf"})
            QFile::copy(QStringLiteral(QLY_OUTSIDE_FIXTURES "/") + name, docs() + "/" + name);
        {
            QFile::remove(runs);
            DocumentReader reader(docs() + "/password.pdf");
            QVERIFY(waitForTools(reader));
            QVERIFY(!reader.pageView());
            const QString shown = reader.textView()->toPlainText();
            QVERIFY2(shown.startsWith("PDF Viewing Error"), qPrintable(shown));
            QVERIFY(shown.contains("\u201Cpassword.pdf\u201D is protected with a password, so it "
                                   "cannot be read here. Use \u201COpen in System Viewer\u201D to "
                                   "open it with its password."));
            QCOMPARE(reader.systemViewerButton()->text(), QString("Open in System Viewer"));
            // The runs file was never created, so pdftotext was not started for a PDF with a
            // password.
            QVERIFY2(!QFileInfo::exists(runs), qPrintable(TestEnv::readFile(runs)));
        }
        const QString scanned = "\u201Cscanned.pdf\u201D has no text to read: its pages are "
                                "pictures (a scan). Use \u201COpen in System Viewer\u201D to see "
                                "them.";
        {
            DocumentReader reader(docs() + "/scanned.pdf");
            // A scanned PDF opens in the page view. Its text is empty, and Show as Text explains
            // why.
            QVERIFY(reader.pageView());
            QVERIFY(waitForTools(reader));
            QCOMPARE(reader.currentText(), QString());
            reader.showAsTextAction()->trigger();
            const QString shown = reader.textView()->toPlainText();
            QVERIFY2(shown.contains(scanned), qPrintable(shown));
            QCOMPARE(reader.currentText(), QString());
        }
        // The page the engine cannot open comes from pdftotext alone.
        QByteArray bytes = TestEnv::readFile(docs() + "/scanned.pdf");
        // Damaging the header sends the scanned file down the fallback path, which must give the
        // same message with its own name.
        bytes.replace(0, 5, "%XYZ-");
        QVERIFY(TestEnv::writeFile(docs() + "/scanned-noheader.pdf", bytes));
        {
            DocumentReader reader(docs() + "/scanned-noheader.pdf");
            QVERIFY(!reader.pageView());
            QVERIFY(waitForTools(reader));
            const QString shown = reader.textView()->toPlainText();
            QVERIFY2(
                shown.contains(QString(scanned).replace("scanned.pdf", "scanned-noheader.pdf")),
                qPrintable(shown));
            QCOMPARE(reader.currentText(), QString());
        }
    }

    // --- programs that fail ---

    void programsThatCannotBeFound()
    {
        SearchPath nothing(TestEnv::sandbox() + "/no-programs", true);
        DocumentReader pdf(docs() + "/noheader.pdf");
        DocumentReader epub(docs() + "/book.epub");
        QVERIFY(waitForTools(pdf));
        QVERIFY(waitForTools(epub));
        // The error pages are polled, since they may appear after the programs have been seen as
        // ended.
        QTRY_VERIFY(pdf.textView()->toPlainText().contains("PDF Viewing Error"));
        QVERIFY(pdf.textView()->toPlainText().contains("The program pdftotext could not be started."));
        QTRY_VERIFY(epub.textView()->toPlainText().contains("EPUB Loading Error"));
        QVERIFY(epub.textView()->toPlainText().contains("The program unzip could not be started."));
        QCOMPARE(epub.contentsList()->count(), 0);
    }

    void programsThatFail()
    {
        const QString fake = TestEnv::sandbox() + "/fake-programs";
        // The fake unzip fails with exit code 3 and an error line, and the fake pdftotext crashes.
        QVERIFY(writeScript(fake + "/unzip", "echo 'unzip: broken archive' >&2\nexit 3\n"));
        QVERIFY(writeScript(fake + "/pdftotext", "kill -SEGV $$\n"));
        // Contents cut short by a crash are no contents.
        QVERIFY(writeScript(fake + "/pdftohtml",
                            "printf '</page>\\n<outline>\\n<item page=\"1\">Half</item>\\n'\n"
                            "kill -SEGV $$\n"));
        SearchPath first(fake);
        DocumentReader pdf(docs() + "/noheader.pdf");
        DocumentReader epub(docs() + "/book.epub");
        DocumentReader pages(docs() + "/marked.pdf");
        QVERIFY(waitForTools(pdf));
        QVERIFY(waitForTools(epub));
        QVERIFY(waitForTools(pages));
        QCOMPARE(pages.contentsList()->count(), 0);
        QCOMPARE(pages.contentsButton()->toolTip(),
                 QString("The table of contents of this PDF could not be read."));
        QVERIFY(pdf.textView()->toPlainText().contains("PDF Viewing Error"));
        QVERIFY(epub.textView()->toPlainText().contains("EPUB Loading Error"));
        // The error output is logged as a quoted string with its newline escaped.
        QVERIFY(logText().contains("DocumentReader: EPUB extraction stderr: \"unzip: broken archive\\n\""));
    }

    // A program that hangs is stopped at its time limit, asked first and
    // killed if it does not listen; the page says so and the AI context
    // stays empty.
    void slowToolsAreEnded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("pages"); // shown in the page view, the text behind "Show as Text"
        QTest::addColumn<QByteArray>("body");

        // The first body lets SIGTERM end sleep. The second makes the shell ignore SIGTERM and
        // execs sleep, which keeps that, so only SIGKILL ends it.
        const QByteArray listens = "exec sleep 30\n";
        const QByteArray deaf = "trap '' TERM\nexec sleep 30\n";
        QTest::newRow("pdf text") << "long.pdf" << "PDF Viewing Error" << true << listens;
        QTest::newRow("pdf fallback") << "noheader.pdf" << "PDF Viewing Error" << false << listens;
        QTest::newRow("epub pages") << "book.epub" << "EPUB Loading Error" << false << listens;
        QTest::newRow("epub pages, deaf to SIGTERM")
            << "book.epub" << "EPUB Loading Error" << false << deaf;
    }

    void slowToolsAreEnded()
    {
        QFETCH(QString, file);
        QFETCH(QString, heading);
        QFETCH(bool, pages);
        QFETCH(QByteArray, body);

        const QString fake = TestEnv::sandbox() + "/hanging-programs";
        // All three fakes hang, so both the text and the contents programs hit their limits.
        for (const char* name : {"pdftotext", "unzip", "pdftohtml"})
            QVERIFY(writeScript(fake + "/" + name, body));
        SearchPath first(fake);
        const auto restore = qScopeGuard([] {
            DocumentReader::setTextTimeLimit(kTextTimeLimitMs);
            DocumentReader::setContentsTimeLimit(kContentsTimeLimitMs);
        });
        // One-second limits keep the test short and give the message "1 seconds".
        DocumentReader::setTextTimeLimit(1000);
        DocumentReader::setContentsTimeLimit(1000);

        DocumentReader reader(docs() + "/" + file);
        QCOMPARE(reader.pageView() != nullptr, pages);
        QVERIFY(waitForTools(reader, 60000));
        // Every hung program was ended and reaped, including those that ignore SIGTERM.
        QCOMPARE(childProcesses(), QStringList());
        // A page view's text comes from the program alone: none of it.
        if (pages) {
            QCOMPARE(reader.currentText(), QString());
            QCOMPARE(reader.pagesCollected(), 0);
            reader.showAsTextAction()->trigger();
        }
        const QString shown = reader.textView()->toPlainText();
        QVERIFY2(shown.contains(heading), qPrintable(shown));
        // The page names the file and the limit in whole seconds.
        QVERIFY2(shown.contains("Reading \"" + file + "\" took longer than 1 seconds and was "
                                "stopped."),
                 qPrintable(shown));
        QVERIFY(logText().contains("DocumentReader: extraction stopped at the time limit for: \""
                                   + docs() + "/" + file + "\""));
    }

    void closingWhileAProgramRuns()
    {
        const QString fake = TestEnv::sandbox() + "/slow-programs";
        // The fake unzip sleeps for 30 s.
        QVERIFY(writeScript(fake + "/unzip", "sleep 30\n"));
        SearchPath first(fake);
        QElapsedTimer timer;
        timer.start();
        {
            DocumentReader epub(docs() + "/book.epub");
            QTest::qWait(100);
            // After 100 ms the extraction is still running when the reader goes out of scope.
            QVERIFY(epub.isExtracting());
        }
        // Destroying the reader must not wait for the 30 s sleep to end.
        QVERIFY(timer.elapsed() < 10000);
    }
};

// Widgets and the clipboard need a full QApplication.
QTEST_MAIN(TestDocumentReader)
#include "tst_documentreader.moc"
