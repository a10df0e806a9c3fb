#include "core/textimport.h"

#include "core/viewbound.h"

#include <QList>
#include <QStringDecoder>

namespace TextImport {

namespace {

// 0x80 to 0x9F; the rest of the bytes are the Latin-1 characters of the
// same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

constexpr qsizetype kDeclarationBytes = 1024;
constexpr int kShownCharsetChars = 40;

bool startsWith(const QByteArray& bytes, const char* prefix, qsizetype size)
{
    return bytes.size() >= size && memcmp(bytes.constData(), prefix, size_t(size)) == 0;
}

// The mark, or an XML declaration or processing instruction written in
// UTF-16 without one ("<?" as two 16-bit units): either settles the
// encoding before anything else is looked at.
enum class Bom { None, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, BareUtf16Le, BareUtf16Be };

Bom bomOf(const QByteArray& b)
{
    // UTF-32 LE first: its mark begins with UTF-16 LE's.
    if (startsWith(b, "\xFF\xFE\x00\x00", 4))
        return Bom::Utf32Le;
    if (startsWith(b, "\x00\x00\xFE\xFF", 4))
        return Bom::Utf32Be;
    if (startsWith(b, "\xEF\xBB\xBF", 3))
        return Bom::Utf8;
    if (startsWith(b, "\xFF\xFE", 2))
        return Bom::Utf16Le;
    if (startsWith(b, "\xFE\xFF", 2))
        return Bom::Utf16Be;
    if (startsWith(b, "\x3C\x00\x3F\x00", 4))
        return Bom::BareUtf16Le;
    if (startsWith(b, "\x00\x3C\x00\x3F", 4))
        return Bom::BareUtf16Be;
    return Bom::None;
}

qsizetype bomSize(Bom bom)
{
    switch (bom) {
    case Bom::Utf8:
        return 3;
    case Bom::Utf16Le:
    case Bom::Utf16Be:
        return 2;
    case Bom::Utf32Le:
    case Bom::Utf32Be:
        return 4;
    case Bom::BareUtf16Le:
    case Bom::BareUtf16Be:
    case Bom::None:
        break;
    }
    return 0;
}

// A zip whose first member is "mimetype" holding the EPUB type, as EPUB
// asks of every book.
bool isEpubZip(const QByteArray& b)
{
    constexpr qsizetype kHeader = 30;
    if (b.size() < kHeader)
        return false;
    const auto u16 = [&b](qsizetype at) {
        return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
    };
    const qsizetype nameSize = u16(26);
    const qsizetype extraSize = u16(28);
    const QByteArray name = b.mid(kHeader, nameSize);
    if (name != "mimetype")
        return false;
    const QByteArray type("application/epub+zip");
    return b.mid(kHeader + nameSize + extraSize, type.size()) == type;
}

// Why the bytes are not read as text at all; empty when they may be.
QString notTextRefusal(const QByteArray& b, Bom bom)
{
    if (startsWith(b, "%PDF-", 5))
        return bookReason();
    if (startsWith(b, "PK\x03\x04", 4))
        return isEpubZip(b) ? bookReason() : wordProcessorReason();
    if (startsWith(b, "\xD0\xCF\x11\xE0", 4) || startsWith(b, "{\\rtf", 5))
        return wordProcessorReason();
    if (startsWith(b, "\x89PNG", 4) || startsWith(b, "\xFF\xD8\xFF", 3)
        || startsWith(b, "GIF87a", 6) || startsWith(b, "GIF89a", 6))
        return notTextReason();
    // UTF-16 and UTF-32 hold NUL bytes in every ASCII character.
    const bool wide = bom != Bom::None && bom != Bom::Utf8;
    if (!wide && memchr(b.constData(), 0, size_t(b.size())))
        return notTextReason();
    return QString();
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString decodeByBom(Bom bom, const QByteArray& body)
{
    switch (bom) {
    case Bom::Utf8:
        return QString::fromUtf8(body);
    case Bom::Utf16Le:
    case Bom::BareUtf16Le:
        return decodeWith(QStringConverter::Utf16LE, body);
    case Bom::Utf16Be:
    case Bom::BareUtf16Be:
        return decodeWith(QStringConverter::Utf16BE, body);
    case Bom::Utf32Le:
        return decodeWith(QStringConverter::Utf32LE, body);
    case Bom::Utf32Be:
        return decodeWith(QStringConverter::Utf32BE, body);
    case Bom::None:
        break;
    }
    return QString();
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_' || c == '.' || c == ':';
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at `i` (no overlong forms, no surrogates, nothing above U+10FFFF,
// nothing cut short); 0 when none starts there.
int sequenceAt(const unsigned char* p, qsizetype n, qsizetype i)
{
    const unsigned char c = p[i];
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        if (c == 0xE0)
            low = 0xA0; // overlong below
        else if (c == 0xED)
            high = 0x9F; // surrogates above
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        if (c == 0xF0)
            low = 0x90; // overlong below
        else if (c == 0xF4)
            high = 0x8F; // past U+10FFFF above
    } else {
        return 0;
    }
    if (n - i <= more)
        return 0;
    if (p[i + 1] < low || p[i + 1] > high)
        return 0;
    for (int k = 2; k <= more; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            return 0;
    }
    return more + 1;
}

// One walk over the bytes: the well-formed multi-byte sequences, and the
// bytes where no well-formed sequence starts (stray), with where they are.
struct Utf8Walk {
    qint64 sequences = 0;
    QList<qsizetype> stray;
};

Utf8Walk walkUtf8(const QByteArray& bytes)
{
    Utf8Walk walk;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceAt(p, n, i);
        if (length > 0) {
            ++walk.sequences;
            i += length;
        } else {
            walk.stray.append(i);
            ++i;
        }
    }
    return walk;
}

// The line, counted from 1, that byte `at` stands on: LF, CR LF and a lone
// CR each end a line.
qint64 lineOf(const QByteArray& bytes, qsizetype at)
{
    qint64 line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        if (bytes[i] == '\n'
            || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Undeclared bytes: UTF-8 when they are; UTF-8 too when only a few bytes
// are not (fewer than the multi-byte sequences, of which there are at
// least two: a text that holds so many sequences by chance is rare), each
// of those read as its Windows-1252 character; else Windows-1252.
void decodeUndeclared(const QByteArray& bytes, Decoded& decoded)
{
    const Utf8Walk walk = walkUtf8(bytes);
    if (walk.stray.isEmpty()) {
        decoded.text = QString::fromUtf8(bytes);
        return;
    }
    if (walk.sequences < 2 || qint64(walk.stray.size()) >= walk.sequences) {
        decoded.text = fromWindows1252(bytes);
        return;
    }
    QString text;
    text.reserve(bytes.size());
    qsizetype from = 0;
    for (const qsizetype at : walk.stray) {
        text += QString::fromUtf8(bytes.constData() + from, at - from);
        text += fromWindows1252(bytes.mid(at, 1));
        from = at + 1;
    }
    text += QString::fromUtf8(bytes.constData() + from, bytes.size() - from);
    decoded.text = text;
    decoded.strayBytes = walk.stray.size();
    decoded.firstStrayLine = lineOf(bytes, walk.stray.first());
}

bool isWindows1252Name(const QString& name)
{
    return name == QLatin1String("windows-1252") || name == QLatin1String("cp1252")
        || name == QLatin1String("iso-8859-1") || name == QLatin1String("latin1")
        || name == QLatin1String("ascii") || name == QLatin1String("us-ascii");
}

} // namespace

QString bookReason()
{
    return QStringLiteral("It is a PDF or EPUB book: add it to My Library to read it.");
}

QString wordProcessorReason()
{
    return QStringLiteral(
        "It is a word-processor document in a format that cannot be opened as a sermon. Save it "
        "as OpenDocument Text (.odt) in the program that made it, then open that file.");
}

QString unknownCharsetReason(const QString& declared)
{
    return QStringLiteral("It declares the character set \"%1\", which cannot be read. Save it as "
                          "UTF-8 in the program that made it, then open it again.")
        .arg(ViewBound::cut(declared, kShownCharsetChars));
}

QString notTextReason()
{
    return QStringLiteral("It is not a text, HTML or OpenDocument (.odt) file.");
}

bool isStrictUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceAt(p, n, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto b = quint8(byte);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QString declaredCharset(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(kDeclarationBytes).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("<meta", at)) >= 0) {
        qsizetype end = head.indexOf('>', at);
        if (end < 0)
            end = head.size();
        const QByteArray tag = head.mid(at, end - at);
        at = end;
        const qsizetype found = tag.indexOf("charset");
        if (found < 0)
            continue;
        qsizetype i = found + 7;
        while (i < tag.size()
               && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r'))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size()
               && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '"' || tag[i] == '\''))
            ++i;
        const qsizetype from = i;
        while (i < tag.size() && isNameByte(tag[i]))
            ++i;
        if (i == from)
            continue;
        // The name as written, not as lowered.
        const qsizetype offset = (at - tag.size()) + from;
        return QString::fromLatin1(bytes.mid(offset, i - from));
    }
    return QString();
}

QString xmlDeclaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml") || bytes.size() < 6 || !isXmlSpace(bytes[5]))
        return QString();
    const qsizetype close = bytes.indexOf("?>");
    if (close < 0 || close > kDeclarationBytes)
        return QString();
    const QByteArray declaration = bytes.left(close);
    const qsizetype found = declaration.indexOf("encoding");
    if (found < 0)
        return QString();
    qsizetype i = found + 8;
    while (i < declaration.size() && isXmlSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return QString();
    ++i;
    while (i < declaration.size() && isXmlSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return QString();
    const char quote = declaration[i++];
    const qsizetype from = i;
    while (i < declaration.size() && isNameByte(declaration[i]))
        ++i;
    if (i == from || i >= declaration.size() || declaration[i] != quote)
        return QString();
    return QString::fromLatin1(declaration.mid(from, i - from));
}

Decoded decode(const QByteArray& bytes, bool isHtml)
{
    Decoded decoded;
    const Bom bom = bomOf(bytes);
    decoded.refusal = notTextRefusal(bytes, bom);
    if (!decoded.ok())
        return decoded;
    if (bom != Bom::None) {
        decoded.text = decodeByBom(bom, bytes.mid(bomSize(bom)));
        return decoded;
    }
    if (isHtml) {
        // An XML declaration is read before anything else in the file and
        // decides over a <meta> further on.
        QString declared = xmlDeclaredEncoding(bytes);
        if (declared.isEmpty())
            declared = declaredCharset(bytes);
        const QString name = declared.toLower();
        if (isWindows1252Name(name)) {
            decoded.text = fromWindows1252(bytes);
            return decoded;
        }
        // A declared UTF-8 says no more than its bytes do. Without a mark,
        // browsers read a declared UTF-16 as UTF-8 too: the declaration
        // itself could not be read otherwise.
        const bool asUndeclared = name.isEmpty() || name == QLatin1String("utf-8")
            || name == QLatin1String("utf8") || name.startsWith(QLatin1String("utf-16"));
        if (!asUndeclared) {
            QStringDecoder decoder(declared.toLatin1().constData(),
                                   QStringConverter::Flag::Stateless);
            if (!decoder.isValid()) {
                decoded.refusal = unknownCharsetReason(declared);
                return decoded;
            }
            decoded.text = decoder.decode(bytes);
            return decoded;
        }
    }
    decodeUndeclared(bytes, decoded);
    return decoded;
}

} // namespace TextImport
