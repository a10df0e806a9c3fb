// How long the window stops answering while a large EPUB opens:
//   document_bench
// Writes an EPUB of 31 MiB of book-like HTML, opens it in a shown document
// reader and records the longest gap between turns of the event loop from
// the reader's construction until its pages are in the view and laid out.
// In the same run it times setHtml of one 512 KiB piece of that HTML into a
// fresh text view (the median of several), and prints the gap over that
// median as "epub open gap ratio: X".
// Run with QT_QPA_PLATFORM=offscreen for figures without a display.
#include "benchutil.h"

#include "scripture/documentreader.h"
#include "scripture/offlinetextbrowser.h"
#include "sermon/ziparchive.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kHtmlBytes = 31 * 1024 * 1024;
constexpr qint64 kPieceBytes = 512 * 1024;
constexpr int kPieceRuns = 7;
// How long the loop is watched after the pages are in the view: the view
// lays out the rest of a long document in steps meanwhile.
constexpr int kSettleMs = 3000;

// Chapters of headed paragraphs with some inline markup, as a commentary
// or a whole Bible has them.
QByteArray bookHtml(qint64 bytes)
{
    QByteArray html = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><head><title>Book</title>"
                      "</head><body>";
    html.reserve(bytes + 4096);
    int chapter = 0;
    while (html.size() < bytes) {
        ++chapter;
        html += "<h2 id=\"c" + QByteArray::number(chapter) + "\">Chapter "
            + QByteArray::number(chapter) + "</h2>";
        for (int verse = 1; verse <= 30; ++verse)
            html += "<p><b>" + QByteArray::number(verse)
                + "</b> And it came to pass in those days that the word went out to all the "
                  "land, and <i>they</i> heard it gladly, every one in his own city.</p>\n";
    }
    return html + "</body></html>";
}

// The first `bytes` of the HTML, cut at the end of a paragraph and closed.
QString pieceOf(const QByteArray& html, qint64 bytes)
{
    const qsizetype end = html.indexOf("</p>", bytes);
    return QString::fromUtf8(html.left(end + 4) + "</body></html>");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useHome(home.path());
    QApplication app(argc, argv);

    const QByteArray html = bookHtml(kHtmlBytes);
    const QString path = home.path() + QStringLiteral("/book.epub");
    const QList<ZipArchive::Entry> entries = {
        {QStringLiteral("mimetype"), "application/epub+zip", true},
        {QStringLiteral("OEBPS/book.xhtml"), html, false}};
    if (!ZipArchive::write(path, entries)) {
        std::fprintf(stderr, "Could not write the EPUB\n");
        return 1;
    }
    std::printf("EPUB: %.1f MiB of HTML, %.1f MiB on disk\n", html.size() / 1048576.0,
                QFile(path).size() / 1048576.0);

    // The longest gap between turns of the loop while the EPUB opens.
    qint64 longestGap = 0;
    qint64 openMs = 0;
    {
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - last);
            last = now;
        });
        ticker.start();
        clock.start();
        DocumentReader reader(path);
        reader.resize(1200, 800);
        reader.show();
        while (reader.isExtracting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        openMs = clock.elapsed();
        const qint64 settleEnd = clock.elapsed() + kSettleMs;
        while (clock.elapsed() < settleEnd)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - last);
        std::printf("pages in the view after %lld ms; view text: %lld characters\n",
                    static_cast<long long>(openMs),
                    static_cast<long long>(reader.textView()->document()->characterCount()));
    }

    // One setHtml of a 512 KiB piece into a fresh view.
    const QString piece = pieceOf(html, kPieceBytes);
    std::vector<qint64> pieceNs;
    for (int run = 0; run < kPieceRuns; ++run) {
        OfflineTextBrowser view;
        view.resize(1200, 800);
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setHtml(piece);
        pieceNs.push_back(timer.nsecsElapsed());
    }
    const double pieceMs = median(pieceNs) / 1e6;

    std::printf("longest event-loop gap while the EPUB opens: %lld ms\n",
                static_cast<long long>(longestGap));
    std::printf("median setHtml of a %lld KiB piece: %.1f ms\n",
                static_cast<long long>(piece.toUtf8().size() / 1024), pieceMs);
    std::printf("epub open gap ratio: %.2f\n", pieceMs > 0 ? longestGap / pieceMs : 0.0);
    return 0;
}
