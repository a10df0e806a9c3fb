// Reading a translation file. The plain way reads it front to back with one
// XML reader. A parse that need not hand control to the event loop may
// instead read the books on several threads: each <book> element is read on
// its own, and whatever lies between them (the root element, testaments,
// comments) is read as a small file of its own, with an empty <book/> where
// each book stood, so that every book is known to stand where an element
// may. A book of the plain shape translation files have is read by a small
// reader of that shape alone, any other book by the XML reader. Anything the
// split cannot vouch for, including every broken file, is read the plain way,
// so both ways always give the same result.
#include "biblemanager.h"

#include "platform/threadsignalstack.h"

#include <QBuffer>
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

// Builds books, the same way for every part of a file and for both readers.
class BookCollector
{
public:
    explicit BookCollector(QList<Book>& books) : m_books(books) {}

    // Takes one start element of an XML reader. Returns true when it read
    // the element to its end (a verse's text), so that its end element will
    // not be seen.
    bool start(QXmlStreamReader& xml)
    {
        const QStringView element = xml.name();
        if (element == QLatin1String("book")) {
            addBook(xml.attributes().value(m_numberAttr).toInt());
        } else if (element == QLatin1String("chapter")) {
            addChapter(xml.attributes().value(m_numberAttr).toInt());
        } else if (element == QLatin1String("verse")) {
            ++m_seen;
            if (m_chapter) {
                const int number = xml.attributes().value(m_numberAttr).toInt();
                const QString title = xml.attributes().value(m_titleAttr).toString();
                // Verse markup is stored escaped; an element that slipped in
                // keeps its text, and the parse goes on.
                QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!xml.hasError())
                    addVerseText(number, title, std::move(text));
                return true;
            }
        }
        return false;
    }

    void addBook(int number)
    {
        ++m_booksSeen;
        Book b;
        b.number = number;
        b.name = BibleManager::getBookName(b.number);
        m_books.append(std::move(b));
        m_book = &m_books.last();
        m_chapter = nullptr;
    }

    void addChapter(int number)
    {
        ++m_seen;
        if (!m_book)
            return;
        Chapter c;
        c.number = number;
        m_book->chapters.append(std::move(c));
        m_chapter = &m_book->chapters.last();
    }

    // A verse of the current chapter; its text is read whole.
    void addVerse(int number, const QString& title, QString text)
    {
        ++m_seen;
        if (m_chapter)
            addVerseText(number, title, std::move(text));
    }

    // Book elements, and chapter and verse elements, seen so far.
    int booksSeen() const { return m_booksSeen; }
    int othersSeen() const { return m_seen; }

private:
    void addVerseText(int number, const QString& title, QString text)
    {
        Verse v;
        v.number = number;
        v.text = std::move(text);
        // The title is repeated in an attribute so the title can be told
        // apart from the verse; it counts only when the text really starts
        // with it.
        if (!title.isEmpty() && v.text.startsWith(title))
            v.titleLength = int(title.size());
        v.text.squeeze();
        m_chapter->verses.append(std::move(v));
    }

    QList<Book>& m_books;
    Book* m_book = nullptr;
    Chapter* m_chapter = nullptr;
    int m_booksSeen = 0;
    int m_seen = 0;
    const QString m_numberAttr = QStringLiteral("number");
    const QString m_titleAttr = QStringLiteral("title");
};

// Reads a <book> element of the plain shape translation files have: chapters
// of verses and nothing else, attributes in quotes, verse text with the
// predefined entities and character references, UTF-8 throughout. It reads
// that shape as the XML reader does, several times faster and without the
// reader's buffers. Anything else it declines, and the XML reader reads the
// element.
class PlainShapeReader
{
public:
    explicit PlainShapeReader(QByteArrayView bytes)
        : m_p(bytes.data()), m_end(bytes.data() + bytes.size()), m_bytes(bytes)
    {
    }

    // Adds the book to the list; on false the list holds a part of it.
    bool read(QList<Book>& books)
    {
        if (!soundBytes())
            return false;
        Tag book;
        if (!startTag("book", book))
            return false;
        BookCollector collector(books);
        collector.addBook(book.number());
        for (;;) {
            skipSpace();
            if (endTag("book"))
                break;
            Tag chapter;
            if (!startTag("chapter", chapter))
                return false;
            collector.addChapter(chapter.number());
            for (;;) {
                skipSpace();
                if (endTag("chapter"))
                    break;
                Tag verse;
                QString text;
                if (!startTag("verse", verse) || !verseText(text) || !endTag("verse"))
                    return false;
                collector.addVerse(verse.number(), verse.value("title"), std::move(text));
            }
        }
        return m_p == m_end;
    }

private:
    // A start tag's attributes, as they stand between their quotes.
    struct Tag {
        static constexpr int kMost = 8;
        QByteArrayView names[kMost];
        QByteArrayView values[kMost];
        int count = 0;

        QByteArrayView raw(const char* name) const
        {
            for (int k = 0; k < count; ++k)
                if (names[k] == name)
                    return values[k];
            return {};
        }
        // As the XML reader's attribute value gives it.
        QString value(const char* name) const { return QString::fromUtf8(raw(name)); }
        int number() const
        {
            const QByteArrayView text = raw("number");
            if (text.isEmpty() || text.size() > 9)
                return value("number").toInt();
            int n = 0;
            for (const char c : text) {
                if (c < '0' || c > '9')
                    return value("number").toInt();
                n = n * 10 + (c - '0');
            }
            return n;
        }
    };

    static bool isNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    // No control character but tab and line feed, valid UTF-8, and no
    // character the XML reader refuses (U+FFFE, U+FFFF).
    bool soundBytes() const
    {
        for (const char* q = m_p; q < m_end; ++q) {
            const auto c = static_cast<unsigned char>(*q);
            if (c < 0x20 && c != '\t' && c != '\n')
                return false;
        }
        if (!m_bytes.isValidUtf8())
            return false;
        for (qsizetype at = m_bytes.indexOf("\xEF\xBF"); at >= 0;
             at = m_bytes.indexOf("\xEF\xBF", at + 2)) {
            if (at + 2 < m_bytes.size() && static_cast<unsigned char>(m_bytes[at + 2]) >= 0xBE)
                return false;
        }
        return true;
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n'))
            ++m_p;
    }

    bool take(const char* text)
    {
        const auto n = static_cast<qsizetype>(std::strlen(text));
        if (m_end - m_p < n || std::memcmp(m_p, text, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    QByteArrayView name()
    {
        const char* start = m_p;
        if (m_p < m_end && isNameStart(*m_p))
            ++m_p;
        while (m_p > start && m_p < m_end && isNameChar(*m_p))
            ++m_p;
        return QByteArrayView(start, m_p - start);
    }

    // "<name attributes>", not empty-element; every attribute after a blank,
    // its value quoted and without markup, references or blanks other than
    // spaces (which the XML reader would change), no name twice, and no
    // namespace declarations.
    bool startTag(const char* element, Tag& tag)
    {
        const char* const start = m_p;
        if (!take("<") || name() != element) {
            m_p = start;
            return false;
        }
        for (;;) {
            const char* const beforeSpace = m_p;
            skipSpace();
            if (take(">"))
                return true;
            if (m_p == beforeSpace || tag.count == Tag::kMost)
                return false;
            const QByteArrayView attribute = name();
            if (attribute.isEmpty() || attribute.startsWith("xmlns"))
                return false;
            skipSpace();
            if (!take("="))
                return false;
            skipSpace();
            if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
                return false;
            const char quote = *m_p++;
            const char* const valueStart = m_p;
            while (m_p < m_end && *m_p != quote) {
                if (*m_p == '<' || *m_p == '&' || *m_p == '\t' || *m_p == '\n')
                    return false;
                ++m_p;
            }
            if (m_p == m_end)
                return false;
            for (int k = 0; k < tag.count; ++k)
                if (tag.names[k] == attribute)
                    return false;
            tag.names[tag.count] = attribute;
            tag.values[tag.count] = QByteArrayView(valueStart, m_p - valueStart);
            ++tag.count;
            ++m_p;
        }
    }

    // "</name>", with blanks allowed before its ">".
    bool endTag(const char* element)
    {
        const char* const start = m_p;
        if (take("</") && name() == element) {
            skipSpace();
            if (take(">"))
                return true;
        }
        m_p = start;
        return false;
    }

    // Character data up to the next tag, with its references resolved.
    bool verseText(QString& text)
    {
        const char* const start = m_p;
        const auto* lt = static_cast<const char*>(std::memchr(m_p, '<', size_t(m_end - m_p)));
        if (!lt)
            return false;
        const QByteArrayView raw(start, lt - start);
        m_p = lt;
        if (raw.contains("]]>"))
            return false;
        if (raw.isEmpty()) {
            text = QString(); // as the XML reader gives an empty element
            return true;
        }
        qsizetype amp = raw.indexOf('&');
        if (amp < 0) {
            text = QString::fromUtf8(raw);
            return true;
        }
        qsizetype from = 0;
        while (amp >= 0) {
            text += QString::fromUtf8(raw.sliced(from, amp - from));
            const qsizetype semicolon = raw.indexOf(';', amp);
            if (semicolon < 0 || semicolon - amp > 12)
                return false;
            const QByteArrayView ref = raw.sliced(amp + 1, semicolon - amp - 1);
            if (!appendReference(ref, text))
                return false;
            from = semicolon + 1;
            amp = raw.indexOf('&', from);
        }
        text += QString::fromUtf8(raw.sliced(from));
        return true;
    }

    // One of the five predefined entities, or a character reference to a
    // character the XML reader takes as text.
    static bool appendReference(QByteArrayView ref, QString& text)
    {
        static const struct {
            const char* name;
            char16_t character;
        } predefined[] = {{"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}};
        for (const auto& entity : predefined) {
            if (ref == entity.name) {
                text += QChar(entity.character);
                return true;
            }
        }
        if (!ref.startsWith('#') || ref.size() < 2)
            return false;
        const bool hex = ref[1] == 'x';
        const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        char32_t code = 0;
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            code = code * (hex ? 16 : 10) + char32_t(digit);
            if (code > 0x10FFFF)
                return false;
        }
        const bool plain = (code >= 0x20 && code < 0xD800) || (code >= 0xE000 && code < 0xFFFE)
            || code >= 0x10000;
        if (!plain)
            return false;
        text += QString::fromUcs4(&code, 1);
        return true;
    }

    const char* m_p;
    const char* const m_end;
    const QByteArrayView m_bytes;
};

// An XML reader of bytes in memory. It reads them through a device, a few
// kilobytes at a time: handed the bytes themselves, the reader would first
// decode them whole into one string of twice their size.
class ReaderOfBytes
{
public:
    explicit ReaderOfBytes(const QByteArray& bytes) : m_bytes(bytes), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        xml.setDevice(&m_buffer);
    }

    QXmlStreamReader xml;

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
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
    PlainShapeReader plain(QByteArrayView(data.constData() + piece.begin, piece.end - piece.begin));
    if (plain.read(piece.books)) {
        piece.ok = true;
        return;
    }
    piece.books.clear();
    ReaderOfBytes reader(
        QByteArray::fromRawData(data.constData() + piece.begin, piece.end - piece.begin));
    QXmlStreamReader& xml = reader.xml;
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
        ReaderOfBytes reader(data);
        readPlain(reader.xml, parse, pause);
        return parse;
    }
    QXmlStreamReader xml(&file);
    readPlain(xml, parse, pause);
    return parse;
}
