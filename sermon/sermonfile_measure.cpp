// Measuring a package's members while they inflate: the data member by a
// JSON scan, content.xml by a byte scan. Neither builds a document; both
// let the reader stop inflating at the first budget passed.
#include "sermonfile.h"

#include "sermon/ziparchive.h"

#include <memory>
#include <vector>

namespace SermonFile {

namespace {

const QLatin1String kContentName("content.xml");

bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// ---- The data member

struct DataMemberMeter::State {
    // The "html" string as checkManuscript measures it: what
    // HtmlMeasure::shown leaves, read as Qt reads it. A member with more
    // than one "html" key counts the largest of each.
    std::unique_ptr<HtmlMeasure::Meter> html;
    HtmlMeasure::Size earlierHtml;
    // Units of the "html" string not yet given to the meter.
    QString pendingHtml;
    qint64 otherChars = 0;

    void flushHtml()
    {
        if (html && !pendingHtml.isEmpty())
            html->add(pendingHtml);
        pendingHtml.resize(0);
    }

    void startHtml()
    {
        if (html) {
            html->finish();
            earlierHtml = largest(earlierHtml, html->size());
        }
        html.reset(new HtmlMeasure::Meter(manuscriptLimits(), HtmlMeasure::Meter::Reading::Shown));
    }

    static HtmlMeasure::Size largest(const HtmlMeasure::Size& a, const HtmlMeasure::Size& b)
    {
        HtmlMeasure::Size size;
        size.chars = qMax(a.chars, b.chars);
        size.elements = qMax(a.elements, b.elements);
        size.carried = qMax(a.carried, b.carried);
        size.cells = qMax(a.cells, b.cells);
        size.blockDepth = qMax(a.blockDepth, b.blockDepth);
        size.tableDepth = qMax(a.tableDepth, b.tableDepth);
        size.elementDepth = qMax(a.elementDepth, b.elementDepth);
        size.voidDepth = qMax(a.voidDepth, b.voidDepth);
        size.pictureSide = qMax(a.pictureSide, b.pictureSide);
        size.hiddenTable = a.hiddenTable || b.hiddenTable;
        return size;
    }

    ManuscriptSize htmlSize() const
    {
        return manuscriptSize(html ? largest(earlierHtml, html->size()) : earlierHtml);
    }

    // Where the scan is.
    enum Lexer { Outside, InString, Escape, Unicode } lexer = Outside;
    // Containers open, '{' or '['; deeper than the JSON reader goes is
    // left uncounted as a structure (the document will not parse), but its
    // strings are still counted.
    std::vector<char> containers;
    static constexpr size_t kDeepest = 1024;
    size_t depth = 0;
    bool expectKey = false;

    // The string being read: a key, the top-level "html" value, or another.
    enum StringKind { Key, Html, Other } kind = Other;
    QString key; // the last key, while short enough to be "html"
    bool keyLong = false;
    bool lastKeyIsHtml = false;

    // A UTF-8 sequence in progress, and a \uXXXX escape.
    int pending = 0;
    char32_t codePoint = 0;
    int hexDigits = 0;
    char16_t hexValue = 0;

    void unit(char16_t c)
    {
        switch (kind) {
        case Html:
            pendingHtml.append(QChar(c));
            if (pendingHtml.size() >= 4096)
                flushHtml();
            break;
        case Key:
            if (key.size() < 8)
                key.append(QChar(c));
            else
                keyLong = true;
            ++otherChars;
            break;
        case Other:
            ++otherChars;
            break;
        }
    }

    // A run of string bytes that stand for themselves (ASCII, neither quote
    // nor backslash), taken at once: the same units as unit() one by one.
    void plainRun(const char* data, qsizetype size)
    {
        switch (kind) {
        case Html:
            pendingHtml.append(QLatin1StringView(data, size));
            if (pendingHtml.size() >= 4096)
                flushHtml();
            break;
        case Key:
            for (qsizetype i = 0; i < size; ++i)
                unit(char16_t(data[i]));
            break;
        case Other:
            otherChars += size;
            break;
        }
    }

    static bool standsForItself(char b)
    {
        return static_cast<unsigned char>(b) < 0x80 && b != '"' && b != '\\';
    }

    void codePointOut(char32_t cp)
    {
        if (cp > 0xFFFF) {
            unit(QChar::highSurrogate(cp));
            unit(QChar::lowSurrogate(cp));
        } else {
            unit(char16_t(cp));
        }
    }

    void startString()
    {
        lexer = InString;
        if (expectKey && !containers.empty() && containers.back() == '{') {
            kind = Key;
            key.clear();
            keyLong = false;
        } else {
            kind = depth == 1 && lastKeyIsHtml ? Html : Other;
            if (kind == Html)
                startHtml();
        }
    }

    void endString()
    {
        if (pending > 0) {
            codePointOut(QChar::ReplacementCharacter);
            pending = 0;
        }
        if (kind == Key) {
            lastKeyIsHtml = !keyLong && key == QLatin1String("html");
            expectKey = false;
        } else if (kind == Html) {
            flushHtml();
            html->finish();
        }
        lexer = Outside;
    }

    void outside(char c)
    {
        switch (c) {
        case '"':
            startString();
            break;
        case '{':
        case '[':
            ++depth;
            if (containers.size() < kDeepest)
                containers.push_back(c);
            expectKey = c == '{';
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            if (!containers.empty() && depth < containers.size())
                containers.pop_back();
            expectKey = false;
            break;
        case ',':
            expectKey = !containers.empty() && containers.back() == '{';
            break;
        default:
            break;
        }
    }

    void inString(unsigned char b)
    {
        if (pending > 0) {
            if ((b & 0xC0) == 0x80) {
                codePoint = (codePoint << 6) | (b & 0x3F);
                if (--pending == 0)
                    codePointOut(codePoint);
                return;
            }
            codePointOut(QChar::ReplacementCharacter);
            pending = 0;
        }
        if (b == '"') {
            endString();
        } else if (b == '\\') {
            lexer = Escape;
        } else if (b < 0x80) {
            unit(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            pending = 1;
            codePoint = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending = 2;
            codePoint = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending = 3;
            codePoint = b & 0x07;
        } else {
            codePointOut(QChar::ReplacementCharacter);
        }
    }

    void escape(char b)
    {
        lexer = InString;
        switch (b) {
        case 'u':
            lexer = Unicode;
            hexDigits = 0;
            hexValue = 0;
            return;
        case 'n':
            unit('\n');
            return;
        case 't':
            unit('\t');
            return;
        case 'r':
            unit('\r');
            return;
        case 'b':
            unit('\b');
            return;
        case 'f':
            unit('\f');
            return;
        default:
            unit(char16_t(static_cast<unsigned char>(b)));
            return;
        }
    }

    void hex(char b)
    {
        int value = -1;
        if (b >= '0' && b <= '9')
            value = b - '0';
        else if (b >= 'a' && b <= 'f')
            value = b - 'a' + 10;
        else if (b >= 'A' && b <= 'F')
            value = b - 'A' + 10;
        if (value < 0) {
            // Not JSON; the document will not parse. Go on with the string.
            lexer = InString;
            inString(static_cast<unsigned char>(b));
            return;
        }
        hexValue = char16_t(hexValue * 16 + value);
        if (++hexDigits == 4) {
            unit(hexValue);
            lexer = InString;
        }
    }
};

DataMemberMeter::DataMemberMeter()
    : d(new State)
{
}

DataMemberMeter::~DataMemberMeter() { delete d; }

bool DataMemberMeter::add(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (d->lexer == State::InString && d->pending == 0) {
            qsizetype end = i;
            while (end < size && State::standsForItself(data[end]))
                ++end;
            if (end > i) {
                d->plainRun(data + i, end - i);
                i = end - 1;
                continue;
            }
        }
        const char b = data[i];
        switch (d->lexer) {
        case State::Outside:
            d->outside(b);
            break;
        case State::InString:
            d->inString(static_cast<unsigned char>(b));
            break;
        case State::Escape:
            d->escape(b);
            break;
        case State::Unicode:
            d->hex(b);
            break;
        }
    }
    d->flushHtml();
    return refusal().isEmpty();
}

void DataMemberMeter::finish()
{
    if (d->kind == State::Html && d->lexer != State::Outside) {
        d->flushHtml();
        d->html->finish();
    }
}

ManuscriptSize DataMemberMeter::htmlSize() const { return d->htmlSize(); }

qint64 DataMemberMeter::otherChars() const { return d->otherChars; }

QString DataMemberMeter::refusal() const
{
    const QString html = budgetRefusal(d->htmlSize());
    if (!html.isEmpty())
        return html;
    return d->otherChars > kMaxFieldChars ? tooMuchFieldTextReason() : QString();
}

// ---- content.xml

bool ContentXmlMeter::add(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::Text:
            if (b == '<')
                m_state = State::AfterLt;
            else if ((b & 0xC0) != 0x80)
                ++m_size.chars;
            break;
        case State::AfterLt:
            // A name starts with a letter, '_' or ':' (or a letter beyond
            // ASCII): an element. "<!" opens a comment or CDATA section,
            // whose text the XML reader reads like any other.
            if (isAsciiLetter(b) || b == '_' || b == ':' || b >= 0x80) {
                ++m_size.elements;
                m_state = State::Markup;
            } else if (b == '!') {
                m_state = State::Section;
            } else {
                m_state = b == '>' ? State::Text : State::Markup;
            }
            break;
        case State::Markup:
            if (b == '>')
                m_state = State::Text;
            break;
        case State::Section:
            if (b == '>')
                m_state = State::Text;
            else if ((b & 0xC0) != 0x80)
                ++m_size.chars;
            break;
        }
    }
    return refusal().isEmpty();
}

QString ContentXmlMeter::refusal() const
{
    if (m_size.chars > kMaxManuscriptChars)
        return tooMuchTextReason();
    if (m_size.elements > 2 * kMaxManuscriptElements)
        return tooManyElementsReason();
    return QString();
}

// ---- Reading a member through its meter

namespace {

template <typename Meter>
MemberRead readMeasured(const QByteArray& package, const QString& name, qint64 limit, Meter& meter)
{
    MemberRead read;
    bool overLimit = false;
    // Measured first, keeping nothing: a member refused part way is never
    // held in memory (on a large one, taking the pages costs more than
    // inflating). One that passes is inflated again, within the same
    // limit, from the same bytes.
    const ZipArchive::Sink sink = [&](const char* piece, qsizetype size) {
        read.inflated += size;
        return meter.add(piece, size);
    };
    if (!ZipArchive::readEntryFromBytes(package, name, sink, &read.reason, limit, &overLimit)) {
        if (overLimit) {
            read.refused = true;
            read.reason = tooMuchTextReason();
        }
        return read;
    }
    const QString refusal = meter.refusal();
    if (!refusal.isEmpty()) {
        read.refused = true;
        read.reason = refusal;
        return read;
    }
    if (!ZipArchive::readEntryFromBytes(package, name, read.bytes, &read.reason, limit,
                                        &overLimit)) {
        read.bytes.clear();
        if (overLimit) {
            read.refused = true;
            read.reason = tooMuchTextReason();
        }
        return read;
    }
    read.found = true;
    return read;
}

} // namespace

MemberRead measureDataMember(const QByteArray& package)
{
    DataMemberMeter meter;
    MemberRead read = readMeasured(package, dataMemberName(), kMaxDataMemberBytes, meter);
    if (read.found) {
        meter.finish();
        const QString refusal = meter.refusal();
        if (!refusal.isEmpty()) {
            read.found = false;
            read.refused = true;
            read.bytes.clear();
            read.reason = refusal;
        }
    }
    return read;
}

MemberRead measureContentXml(const QByteArray& package)
{
    ContentXmlMeter meter;
    return readMeasured(package, kContentName, kMaxContentXmlBytes, meter);
}

} // namespace SermonFile
