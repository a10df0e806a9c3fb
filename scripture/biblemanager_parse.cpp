// Reading a translation file. The plain way reads it front to back with one
// XML reader. A parse that need not hand control to the event loop may
// instead read the books on several threads: each <book> element is read on
// its own, and whatever lies between them (the root element, testaments,
// comments) is read as a small file of its own, with an empty <book/> where
// each book stood, so that every book is known to stand where an element
// may. Anything the split
// cannot vouch for, including every broken file, is read the plain way, so
// both ways always give the same result.
#include "biblemanager.h"

#include "platform/threadsignalstack.h"

#include <QByteArrayView>
#include <QFile>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>

namespace {

// A long parse hands control to the event loop every this many lines.
constexpr qint64 kLinesBetweenPauses = 300;

// Smaller files are read the plain way: threads would not pay.
constexpr qsizetype kSmallestSplitFile = 256 * 1024;

// Threads for one file. More hardly shorten a parse that starts in a fresh
// process, where each thread's first memory costs page faults, and they take
// the processors the window is built on meanwhile.
constexpr int kMostThreads = 4;

// Builds books from the start elements of a reader, the same way for every
// part of a file.
class BookCollector
{
public:
    explicit BookCollector(QList<Book>& books) : m_books(books) {}

    // Takes one start element. Returns true when it read the element to its
    // end (a verse's text), so that its end element will not be seen.
    bool start(QXmlStreamReader& xml)
    {
        const QStringView element = xml.name();
        if (element == QLatin1String("book")) {
            ++m_booksSeen;
            Book b;
            b.number = xml.attributes().value(m_numberAttr).toInt();
            b.name = BibleManager::getBookName(b.number);
            m_books.append(std::move(b));
            m_book = &m_books.last();
            m_chapter = nullptr;
        } else if (element == QLatin1String("chapter")) {
            ++m_seen;
            if (m_book) {
                Chapter c;
                c.number = xml.attributes().value(m_numberAttr).toInt();
                m_book->chapters.append(std::move(c));
                m_chapter = &m_book->chapters.last();
            }
        } else if (element == QLatin1String("verse")) {
            ++m_seen;
            if (m_chapter) {
                Verse v;
                v.number = xml.attributes().value(m_numberAttr).toInt();
                // The title is repeated in an attribute so the title can be
                // told apart from the verse; it counts only when the text
                // really starts with it.
                const QString title = xml.attributes().value(m_titleAttr).toString();
                // Verse markup is stored escaped; an element that slipped in
                // keeps its text, and the parse goes on.
                v.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!xml.hasError()) {
                    if (!title.isEmpty() && v.text.startsWith(title))
                        v.titleLength = int(title.size());
                    v.text.squeeze();
                    m_chapter->verses.append(std::move(v));
                }
                return true;
            }
        }
        return false;
    }

    // Book elements, and chapter and verse elements, seen so far.
    int booksSeen() const { return m_booksSeen; }
    int othersSeen() const { return m_seen; }

private:
    QList<Book>& m_books;
    Book* m_book = nullptr;
    Chapter* m_chapter = nullptr;
    int m_booksSeen = 0;
    int m_seen = 0;
    const QString m_numberAttr = QStringLiteral("number");
    const QString m_titleAttr = QStringLiteral("title");
};

// Reads to the end, front to back; the reader's error, if any, stays with it.
void readPlain(QXmlStreamReader& xml, BookCollector& collector, const std::function<void()>& pause)
{
    qint64 lastPause = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            collector.start(xml);
        const qint64 line = xml.lineNumber();
        if (pause && line != lastPause && line % kLinesBetweenPauses == 0) {
            lastPause = line;
            pause();
        }
    }
}

void readPlain(QXmlStreamReader& xml, BibleManager::Parse& parse,
               const std::function<void()>& pause)
{
    BookCollector collector(parse.books);
    readPlain(xml, collector, pause);
    if (xml.hasError())
        parse.xmlError = xml.errorString();
}

QByteArrayView tail(const QByteArray& data, qsizetype from)
{
    return QByteArrayView(data.constData() + from, data.size() - from);
}

// Offsets of the "<book" start tags outside comments, CDATA sections and
// processing instructions. Empty when the file holds something the split
// does not handle (a document type, an unterminated comment).
QList<qsizetype> bookStarts(const QByteArray& data)
{
    QList<qsizetype> starts;
    const char* d = data.constData();
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const void* found = std::memchr(d + i, '<', static_cast<size_t>(n - i));
        if (!found)
            break;
        i = static_cast<const char*>(found) - d;
        const QByteArrayView rest = tail(data, i);
        const auto skipTo = [&](const char* opener, const char* closer) {
            const qsizetype end = data.indexOf(closer, i + qsizetype(std::strlen(opener)));
            return end < 0 ? qsizetype(-1) : end + qsizetype(std::strlen(closer));
        };
        if (rest.startsWith("<!--")) {
            i = skipTo("<!--", "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipTo("<![CDATA[", "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipTo("<?", "?>");
        } else if (rest.startsWith("<!")) {
            return {};
        } else {
            if (rest.startsWith("<book") && rest.size() > 5 && std::strchr(" \t\r\n>/", rest[5]))
                starts.append(i);
            ++i;
        }
        if (i < 0)
            return {};
    }
    return starts;
}

// One <book> element, to be read on its own.
struct Piece {
    qsizetype begin = 0;
    qsizetype end = 0;   // just past its "</book>"
    QList<Book> books;
    bool ok = false;
};

// Reads the bytes as exactly one element, with no error.
void readPiece(const QByteArray& data, Piece& piece)
{
    const QByteArray bytes =
        QByteArray::fromRawData(data.constData() + piece.begin, piece.end - piece.begin);
    QXmlStreamReader xml(bytes);
    BookCollector collector(piece.books);
    int depth = 0;
    int elements = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (depth == 0 && ++elements > 1)
                return;
            ++depth;
            if (collector.start(xml))
                --depth;
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    piece.ok = !xml.hasError() && elements == 1 && depth == 0 && piece.books.size() == 1;
}

// Splits the file at its books and reads them on several threads. False,
// with `parse` untouched, when the file must be read the plain way.
bool readInPieces(const QByteArray& data, BibleManager::Parse& parse)
{
    const int threads = std::min(QThread::idealThreadCount(), kMostThreads);
    if (threads < 2)
        return false;
    const QList<qsizetype> starts = bookStarts(data);
    if (starts.size() < 2)
        return false;

    QList<Piece> pieces(starts.size());
    QByteArray between = data.left(starts.first());
    for (qsizetype k = 0; k < starts.size(); ++k) {
        Piece& piece = pieces[k];
        piece.begin = starts[k];
        const qsizetype limit = k + 1 < starts.size() ? starts[k + 1] : data.size();
        // A book's own end tag is the last one before the next book starts.
        const qsizetype close =
            QByteArrayView(data.constData() + piece.begin, limit - piece.begin).lastIndexOf("</book");
        if (close < 0)
            return false;
        const qsizetype closeEnd = data.indexOf('>', piece.begin + close);
        if (closeEnd < 0 || closeEnd >= limit)
            return false;
        piece.end = closeEnd + 1;
        between.append("<book/>");
        between.append(data.constData() + piece.end, limit - piece.end);
    }

    const qsizetype groups = std::min<qsizetype>(threads, pieces.size());
    // Contiguous runs of books of about the same size, one per thread.
    const qsizetype share = data.size() / groups + 1;
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype first = 0;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const bool last = k + 1 == pieces.size();
        if (last || pieces[k + 1].begin - pieces[first].begin >= share) {
            runs.append({first, k + 1});
            first = k + 1;
        }
    }
    // Each thread writes only the pieces of its own run.
    Piece* const items = pieces.data();
    const auto readRun = [&data, items](std::pair<qsizetype, qsizetype> run) {
        for (qsizetype k = run.first; k < run.second; ++k)
            readPiece(data, items[k]);
    };
    std::vector<std::future<void>> others;
    for (qsizetype r = 1; r < runs.size(); ++r) {
        try {
            others.push_back(std::async(std::launch::async, [&readRun, run = runs[r]] {
                prepareThreadSignalStack();
                readRun(run);
            }));
        } catch (const std::system_error&) {
            readRun(runs[r]); // no thread to be had: read it here
        }
    }
    readRun(runs.first());
    for (std::future<void>& other : others)
        other.get();

    // What lies between the books must be sound XML with the books where
    // they stood and no chapter or verse of its own, in UTF-8 (the pieces are
    // read as such).
    QXmlStreamReader outside(between);
    QList<Book> none;
    BookCollector collector(none);
    readPlain(outside, collector, {});
    const QStringView encoding = outside.documentEncoding();
    if (outside.hasError() || collector.booksSeen() != starts.size() || collector.othersSeen() > 0
        || (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0))
        return false;
    for (const Piece& piece : pieces)
        if (!piece.ok)
            return false;

    for (Piece& piece : pieces)
        parse.books.append(std::move(piece.books.first()));
    parse.pieces = static_cast<int>(pieces.size());
    return true;
}

} // namespace

BibleManager::Parse BibleManager::parseFile(const QString& path, const std::function<void()>& pause)
{
    Parse parse;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        parse.openError = file.errorString();
        return parse;
    }
    parse.opened = true;

    if (!pause && file.size() >= kSmallestSplitFile) {
        // Mapped rather than copied: a fresh process then reads the page
        // cache in place instead of faulting in a copy of the whole file. A
        // file with carriage returns is read through the device, whose text
        // mode drops them, as before.
        const qint64 size = file.size();
        const uchar* mapped = file.map(0, size);
        const QByteArray data =
            mapped && !std::memchr(mapped, '\r', size_t(size))
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size)
            : file.readAll();
        if (readInPieces(data, parse))
            return parse;
        QXmlStreamReader xml(data);
        readPlain(xml, parse, pause);
        return parse;
    }
    QXmlStreamReader xml(&file);
    readPlain(xml, parse, pause);
    return parse;
}
