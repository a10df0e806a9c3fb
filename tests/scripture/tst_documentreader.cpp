#include "testenv.h"

#include "core/logger.h"
#include "platform/textextractor.h"
#include "scripture/documentextractor.h"
#include "scripture/documentpages.h"
#include "scripture/documentreader.h"
#include "scripture/offlinetextbrowser.h"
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
#include <QScrollBar>
#include <QtTest>

namespace {

QString docs() { return TestEnv::workDir() + "/docs"; }

// A PDF of `pages` pages, page n holding "Page n words" and the extra text.
bool writePdf(const QString& path, int pages, const QString& extra = QString())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        painter.drawText(400, 800, QStringLiteral("Page %1 words %2").arg(i).arg(extra));
    }
    return painter.end();
}

// Qt cannot write bookmarks: a small PDF written by hand, three pages with
// the outline "Chapter One" > "Section 1.1", then "Chapter Two".
QByteArray pdfWithBookmarks()
{
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
        "<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>",
    };
    for (int i = 0; i < 3; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents "
                       + QByteArray::number(10 + i)
                       + " 0 R /Resources << /Font << /F1 13 0 R >> >> >>";
    objects << "<< /Title (Chapter One) /Parent 3 0 R /Next 9 0 R /First 8 0 R /Last 8 0 R "
               "/Count 1 /Dest [4 0 R /XYZ 0 400 0] >>"
            << "<< /Title (Section 1.1) /Parent 7 0 R /Dest [5 0 R /XYZ 0 200 0] >>"
            << "<< /Title (Chapter Two) /Parent 3 0 R /Prev 7 0 R /Dest [6 0 R /XYZ 0 400 0] >>";
    for (int i = 0; i < 3; ++i) {
        const QByteArray stream =
            "BT /F1 18 Tf 20 350 Td (Bookmarked page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
                       + "\nendstream";
    }
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray chapter(const QString& id, const QString& heading, int paragraphs)
{
    QByteArray html = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                      "<link rel=\"stylesheet\" href=\"style.css\"/></head><body>";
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
    entries.append({"OEBPS/ch1.xhtml", chapter("one", "First Chapter", 80), false});
    entries.append({"OEBPS/ch2.xhtml", chapter("two", "Second Chapter", 80), false});
    return ZipArchive::write(path, entries);
}

QString logText() { return QString::fromUtf8(TestEnv::readFile(Logger::getLogPath())); }

QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QString("|") : action->text());
    return out;
}

QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// One turn of the event loop for the reader's own queued calls.
void oneTurn(QObject* reader) { QCoreApplication::sendPostedEvents(reader, QEvent::MetaCall); }

bool waitForTools(DocumentReader& reader)
{
    QElapsedTimer timer;
    timer.start();
    // Events as they come, without the pauses of qWait, as the window's
    // own loop runs.
    while (reader.isExtracting() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !reader.isExtracting();
}

// Puts a folder first on the search path for the life of the object.
class SearchPath
{
public:
    explicit SearchPath(const QString& folder, bool only = false)
        : m_saved(qgetenv("PATH"))
    {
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
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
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
    const QByteArray line = "<p>The same paragraph again and again, as a hostile book has it.</p>\n";
    QByteArray page = "<html><body>";
    page.reserve(100 * 1024 * 1024 + line.size());
    while (page.size() < 100 * 1024 * 1024)
        page += line;
    page += "</body></html>";
    QList<ZipArchive::Entry> entries;
    entries.append({"mimetype", "application/epub+zip", true});
    entries.append({"OEBPS/toc.ncx",
                    "<ncx><navMap><navPoint><navLabel><text>Start</text></navLabel>"
                    "<content src=\"huge.xhtml#top\"/></navPoint></navMap></ncx>",
                    false});
    entries.append({"OEBPS/huge.xhtml", page, false});
    return ZipArchive::write(path, entries);
}

bool writeScript(const QString& path, const QByteArray& body)
{
    if (!TestEnv::writeFile(path, "#!/bin/sh\n" + body))
        return false;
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
        TestEnv::prepare();
        Logger::init("test");
        QVERIFY(writePdf(docs() + "/long.pdf", 25));
        QVERIFY(TestEnv::writeFile(docs() + "/marked.pdf", pdfWithBookmarks()));
        QVERIFY(writeEpub(docs() + "/book.epub"));
        // A PDF whose header is damaged: Qt's engine refuses it, pdftotext
        // reads it with a warning.
        QVERIFY(writePdf(docs() + "/plain.pdf", 2, "a <b> & c"));
        QByteArray bytes = TestEnv::readFile(docs() + "/plain.pdf");
        bytes.replace(0, 5, "%XYZ-");
        QVERIFY(TestEnv::writeFile(docs() + "/noheader.pdf", bytes));
        QVERIFY(TestEnv::writeFile(docs() + "/garbage.pdf", "this is no PDF at all"));
        QVERIFY(TestEnv::writeFile(docs() + "/garbage.epub", "this is no EPUB at all"));
        QVERIFY(TestEnv::writeFile(docs() + "/notes.txt", "plain words"));
        if (TextExtractor::locate("pdftotext").isEmpty() || TextExtractor::locate("unzip").isEmpty())
            QSKIP("pdftotext and unzip are needed (poppler-utils, unzip)");
    }

    // --- rules ---

    void pagesAndNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks for marks") << "/x/Sermon_notes-2024.pdf" << "Sermon notes 2024";
        QTest::newRow("markers kept") << "/x/%1 and %2.epub" << "%1 and %2";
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
        QCOMPARE(DocumentPages::pdfTextHtml("a <b> & c\n  d"),
                 QString("<html><body style='white-space: pre-wrap; line-height: 1.8; "
                         "font-family: serif;'>a &lt;b&gt; &amp; c\n  d</body></html>"));
        QCOMPARE(DocumentPages::pageLabel(0, 25), QString("Page 1 of 25"));
    }

    void ncxEntries_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("anchors"); // "-" for none
        QTest::newRow("targets")
            << QByteArray("<ncx><navMap><navPoint><navLabel><text>A</text></navLabel><content "
                          "src=\"a.html#x\"/></navPoint><navPoint><navLabel><text>B</text>"
                          "</navLabel><content src=\"b.html\"/></navPoint><navPoint><navLabel>"
                          "<text>C</text></navLabel><content src=\"c.html#p#q\"/></navPoint>"
                          "</navMap></ncx>")
            << QStringList({"A", "B", "C"}) << QStringList({"x", "-", "q"});
        QTest::newRow("broken keeps what came before")
            << QByteArray("<ncx><navLabel><text>A</text></navLabel><content src=\"a#1\"/>"
                          "<navLabel><text>B</te")
            << QStringList({"A"}) << QStringList({"1"});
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

    void pageTextIsCollectedTenPagesPerTurn()
    {
        DocumentReader reader(docs() + "/long.pdf");
        QVERIFY(reader.pageView());
        QCOMPARE(reader.document()->pageCount(), 25);
        QCOMPARE(reader.currentText(), QString());
        oneTurn(&reader);
        QCOMPARE(reader.pagesCollected(), 10);
        QVERIFY(reader.currentText().contains("Page 10 words"));
        QVERIFY(!reader.currentText().contains("Page 11 words"));
        QVERIFY(reader.currentText().endsWith("\n\n"));
        oneTurn(&reader);
        QCOMPARE(reader.pagesCollected(), 20);
        oneTurn(&reader);
        QCOMPARE(reader.pagesCollected(), 25);
        QVERIFY(reader.currentText().contains("Page 25 words"));
        oneTurn(&reader);
        QCOMPARE(reader.pagesCollected(), 25);
        QCOMPARE(reader.currentText().count("\n\n"), 25);
    }

    void pdfToolbarAndMenu()
    {
        DocumentReader reader(docs() + "/long.pdf");
        QCOMPARE(reader.workspaceEntry(), "D|" + docs() + "/long.pdf|long.pdf");
        QCOMPARE(reader.filePath(), docs() + "/long.pdf");
        QCOMPARE(reader.pageLabel()->text(), QString("Page 1 of 25"));
        QVERIFY(!reader.pageLabel()->isHidden());
        auto* strip = qobject_cast<QHBoxLayout*>(reader.contentsButton()->parentWidget()->layout());
        QCOMPARE(strip->indexOf(reader.pageLabel()) + 1, strip->indexOf(reader.contentsButton()));
        // No bookmarks: the button is off and says why; the menu still
        // toggles the empty panel.
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.contentsButton()->toolTip(), QString("This PDF has no table of contents"));
        QCOMPARE(reader.contentsList()->count(), 0);
        QMenu* menu = reader.menus().value(0);
        QCOMPARE(menu->title(), QString("Document"));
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

        action(menu, "Copy Page Text")->trigger();
        QCOMPARE(QApplication::clipboard()->text().trimmed(), QString("Page 1 words"));
    }

    void pdfZoomLimits()
    {
        DocumentReader reader(docs() + "/long.pdf");
        QPdfView* view = reader.pageView();
        QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
        reader.zoomIn();
        QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::Custom);
        QCOMPARE(view->zoomFactor(), 1.25);
        for (int i = 0; i < 12; ++i)
            reader.zoomIn();
        QCOMPARE(view->zoomFactor(), 5.0);
        for (int i = 0; i < 20; ++i)
            reader.zoomOut();
        QCOMPARE(view->zoomFactor(), 0.25);
        // From a fitted view zooming out starts at 1.0 as well.
        action(reader.menus().first(), "Fit Whole Page")->trigger();
        QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitInView);
        reader.zoomOut();
        QCOMPARE(view->zoomFactor(), 0.8);
        // The page view's zoom leaves the text size alone.
        QCOMPARE(reader.textSize(), 14);
    }

    void showAsTextWhileReading()
    {
        DocumentReader reader(docs() + "/long.pdf");
        QMenu* menu = reader.menus().first();
        oneTurn(&reader);
        QAction* asText = reader.showAsTextAction();
        asText->trigger();
        QVERIFY(asText->isChecked());
        QVERIFY(!reader.textView()->isHidden());
        QVERIFY(reader.pageView()->isHidden());
        const QString shown = reader.textView()->toPlainText();
        QVERIFY(shown.contains("Page 10 words"));
        QVERIFY(shown.endsWith("\n[Still reading the rest of the document...]"));
        // A snapshot: later pages do not appear in it.
        oneTurn(&reader);
        QCOMPARE(reader.textView()->toPlainText(), shown);
        // The AI still gets what was collected.
        QVERIFY(reader.currentText().contains("Page 20 words"));

        // Text mode zooms the text.
        reader.zoomIn();
        QCOMPARE(reader.textSize(), 16);
        QCOMPARE(reader.pageView()->zoomMode(), QPdfView::ZoomMode::FitToWidth);

        action(menu, "Fit to Width")->trigger();
        QVERIFY(!asText->isChecked());
        QVERIFY(reader.textView()->isHidden());
        QVERIFY(!reader.pageView()->isHidden());

        // Once every page is read the line is gone.
        oneTurn(&reader);
        asText->trigger();
        QVERIFY(!reader.textView()->toPlainText().contains("Still reading"));
        QVERIFY(reader.textView()->toPlainText().contains("Page 25 words"));
    }

    void bookmarksAreTheContents()
    {
        DocumentReader reader(docs() + "/marked.pdf");
        QVERIFY(reader.pageView());
        QListWidget* contents = reader.contentsList();
        QCOMPARE(contents->count(), 3);
        QCOMPARE(contents->item(0)->text(), QString("Chapter One"));
        QCOMPARE(contents->item(1)->text(), QString("   Section 1.1"));
        QCOMPARE(contents->item(2)->text(), QString("Chapter Two"));
        QCOMPARE(contents->item(1)->data(DocumentReader::PageRole).toInt(), 1);
        QCOMPARE(contents->item(2)->data(DocumentReader::PageRole).toInt(), 2);
        QVERIFY(reader.contentsButton()->isEnabled());
        QCOMPARE(reader.contentsButton()->toolTip(), QString());
        QTest::mouseClick(reader.contentsButton(), Qt::LeftButton);
        QVERIFY(!reader.contentsPanel()->isHidden());

        // A click leaves text mode and goes to the bookmark's page.
        reader.showAsTextAction()->trigger();
        reader.onTocItemClicked(contents->item(2));
        QVERIFY(!reader.showAsTextAction()->isChecked());
        QVERIFY(!reader.pageView()->isHidden());
        QCOMPARE(reader.pageView()->pageNavigator()->currentPage(), 2);
        QCOMPARE(reader.pageLabel()->text(), QString("Page 3 of 3"));
    }

    // --- the pdftotext fallback ---

    void pdfTheEngineRefusesIsShownAsText()
    {
        DocumentReader reader(docs() + "/noheader.pdf");
        QVERIFY(!reader.pageView());
        QVERIFY(!reader.document());
        QVERIFY(reader.textView()->toPlainText().contains("Extracting PDF Text..."));
        QVERIFY(!reader.contentsButton()->isEnabled());
        QCOMPARE(reader.systemViewerButton()->text(),
                 QString("Open in System Viewer (Full Layout)"));
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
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
        const QList<int> down = {12, 10, 8, 8};
        for (int size : down) {
            reader.zoomOut();
            QCOMPARE(reader.textSize(), size);
        }
        QCOMPARE(reader.textView()->font().family(), QString("Arial"));
        QCOMPARE(reader.textView()->font().pointSize(), 8);
        reader.zoomIn();
        QCOMPARE(reader.textSize(), 10);
    }

    void unreadablePdfs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("damaged") << "garbage.pdf";
        QTest::newRow("missing") << "gone.pdf";
    }

    void unreadablePdfs()
    {
        QFETCH(QString, file);
        DocumentReader reader(docs() + "/" + file);
        QVERIFY(waitForTools(reader));
        QVERIFY(reader.textView()->toPlainText().contains("PDF Viewing Error"));
        QVERIFY(reader.textView()->toPlainText().contains("Could not extract text from this PDF."));
        // Saved as it was opened, so the tab comes back at the next start.
        QCOMPARE(reader.workspaceEntry(), "D|" + docs() + "/" + file + "|" + file);
    }

    void bundledProgramWins()
    {
        const QString bundled = TextExtractor::bundledPath("pdftotext");
        QVERIFY(QDir().mkpath(QFileInfo(bundled).absolutePath()));
        QFile::remove(bundled);
        QVERIFY(QFile::link(TextExtractor::locate("pdftotext"), bundled));
        bool isBundled = false;
        QCOMPARE(TextExtractor::locate("pdftotext", &isBundled), bundled);
        QVERIFY(isBundled);
        {
            SearchPath nothing(TestEnv::sandbox() + "/no-programs", true);
            DocumentReader reader(docs() + "/noheader.pdf");
            QVERIFY(waitForTools(reader));
            QVERIFY(reader.textView()->toPlainText().contains("Page 1 words"));
        }
        QFile::remove(bundled);
        QVERIFY(logText().contains("DocumentReader: Using bundled PDF tool."));
    }

    // --- EPUB ---

    void epubPagesAndContents()
    {
        DocumentReader reader(docs() + "/book.epub");
        QVERIFY(!reader.pageView());
        QVERIFY(reader.textView()->toPlainText().contains("Loading EPUB Content..."));
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QVERIFY(text.contains("First Chapter paragraph 79"));
        QVERIFY(text.indexOf("First Chapter") < text.indexOf("Second Chapter"));
        QCOMPARE(reader.currentText(), text);
        QCOMPARE(reader.systemViewerButton()->text(), QString("Open in System Viewer"));
        QVERIFY(reader.contentsButton()->isEnabled());
        QVERIFY(reader.pageLabel()->isHidden());
        QCOMPARE(actionTexts(reader.menus().first()),
                 QStringList({"Zoom In", "Zoom Out", "|", "Table of Contents"}));

        QListWidget* contents = reader.contentsList();
        QCOMPARE(contents->count(), 3);
        QCOMPARE(contents->item(0)->text(), QString("Cover"));
        QCOMPARE(contents->item(1)->text(), QString("Chapter One"));
        QCOMPARE(contents->item(2)->text(), QString("Chapter Two"));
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
        QVERIFY(bar->maximum() > 0);
        reader.onTocItemClicked(contents->item(2));
        const int atTwo = bar->value();
        QVERIFY(atTwo > 0);
        reader.onTocItemClicked(contents->item(0));
        QCOMPARE(bar->value(), atTwo);
        reader.onTocItemClicked(contents->item(1));
        QVERIFY(bar->value() < atTwo);

        // Zoom acts on the text.
        reader.zoomIn();
        QCOMPARE(reader.textSize(), 16);
        QCOMPARE(reader.textView()->font().family(), QString("Arial"));
    }

    // A small archive that unpacks to far more than any book: the tab shows
    // why it shows nothing, at once, and leaves no program behind.
    void hugeEpubShowsTheTooLargePage()
    {
        const QString path = docs() + "/Huge & <big>.epub";
        QVERIFY(writeHugeEpub(path));
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
        QElapsedTimer timer;
        timer.start();
        DocumentReader reader(path);
        QVERIFY(waitForTools(reader));
        const QString text = reader.textView()->toPlainText();
        QVERIFY2(text.contains("EPUB Loading Error"), qPrintable(text));
        QVERIFY2(text.contains(QString("\u201CHuge & <big>.epub\u201D is too large to show here: its "
                                       "text passes 32 MiB. Use \u201COpen in System Viewer\u201D to "
                                       "read it.")),
                 qPrintable(text));
        QVERIFY(!text.contains("same paragraph"));
        QVERIFY(reader.systemViewerButton());
        QCOMPARE(reader.systemViewerButton()->text(), QString("Open in System Viewer"));
        QCOMPARE(childProcesses(), QStringList());
        QVERIFY(logText().contains("DocumentReader: extraction stopped at the size limit for: \""
                                   + path + "\""));
        // The small contents are still read.
        QCOMPARE(reader.contentsList()->count(), 1);
        qInfo() << "too-large page after" << timer.elapsed() << "ms";

        // A saved tab opening it again at the next start does the same.
        DocumentReader again(path);
        QVERIFY(waitForTools(again));
        QVERIFY(again.textView()->toPlainText().contains("is too large to show here"));
        QCOMPARE(childProcesses(), QStringList());
    }

    void oversizedContentsLeaveTheListEmpty()
    {
        QByteArray ncx = "<ncx><navMap>";
        const QByteArray point = "<navPoint><navLabel><text>Entry</text></navLabel>"
                                 "<content src=\"a.xhtml#x\"/></navPoint>";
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
        QCOMPARE(reader.contentsList()->count(), 0);
        QCOMPARE(childProcesses(), QStringList());
    }

    void tooLargePageNamesTheFile()
    {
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
        const QVariant loaded = reader.textView()->loadResource(
            QTextDocument::ImageResource, QUrl::fromLocalFile(docs() + "/secret.txt"));
        QVERIFY(!loaded.toByteArray().contains("secret"));
    }

    void otherFilesShowNothing()
    {
        DocumentReader reader(docs() + "/notes.txt");
        QCOMPARE(reader.textView()->toPlainText(), QString());
        QCOMPARE(reader.currentText(), QString());
        QCOMPARE(reader.systemViewerButton(), nullptr);
        QVERIFY(!reader.isExtracting());
        QCOMPARE(reader.workspaceEntry(), "D|" + docs() + "/notes.txt|notes.txt");
        // Zoom works on the empty text view.
        reader.zoomIn();
        QCOMPARE(reader.textSize(), 16);
    }

    // --- programs that fail ---

    void programsThatCannotBeFound()
    {
        SearchPath nothing(TestEnv::sandbox() + "/no-programs", true);
        DocumentReader pdf(docs() + "/noheader.pdf");
        DocumentReader epub(docs() + "/book.epub");
        QVERIFY(waitForTools(pdf));
        QVERIFY(waitForTools(epub));
        QTRY_VERIFY(pdf.textView()->toPlainText().contains("PDF Viewing Error"));
        QVERIFY(pdf.textView()->toPlainText().contains("The program pdftotext could not be started."));
        QTRY_VERIFY(epub.textView()->toPlainText().contains("EPUB Loading Error"));
        QVERIFY(epub.textView()->toPlainText().contains("The program unzip could not be started."));
        QCOMPARE(epub.contentsList()->count(), 0);
    }

    void programsThatFail()
    {
        const QString fake = TestEnv::sandbox() + "/fake-programs";
        QVERIFY(writeScript(fake + "/unzip", "echo 'unzip: broken archive' >&2\nexit 3\n"));
        QVERIFY(writeScript(fake + "/pdftotext", "kill -SEGV $$\n"));
        SearchPath first(fake);
        DocumentReader pdf(docs() + "/noheader.pdf");
        DocumentReader epub(docs() + "/book.epub");
        QVERIFY(waitForTools(pdf));
        QVERIFY(waitForTools(epub));
        QVERIFY(pdf.textView()->toPlainText().contains("PDF Viewing Error"));
        QVERIFY(epub.textView()->toPlainText().contains("EPUB Loading Error"));
        QVERIFY(logText().contains("DocumentReader: EPUB extraction stderr: \"unzip: broken archive\\n\""));
    }

    void closingWhileAProgramRuns()
    {
        const QString fake = TestEnv::sandbox() + "/slow-programs";
        QVERIFY(writeScript(fake + "/unzip", "sleep 30\n"));
        SearchPath first(fake);
        QElapsedTimer timer;
        timer.start();
        {
            DocumentReader epub(docs() + "/book.epub");
            QTest::qWait(100);
            QVERIFY(epub.isExtracting());
        }
        QVERIFY(timer.elapsed() < 10000);
    }
};

QTEST_MAIN(TestDocumentReader)
#include "tst_documentreader.moc"
