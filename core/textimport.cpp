#include "core/textimport.h"

#include "core/viewbound.h"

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

enum class Bom { None, Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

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
    const bool wide =
        bom == Bom::Utf16Le || bom == Bom::Utf16Be || bom == Bom::Utf32Le || bom == Bom::Utf32Be;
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
        return decodeWith(QStringConverter::Utf16LE, body);
    case Bom::Utf16Be:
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
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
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
            return false;
        }
        if (n - i <= more)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += more + 1;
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
        const QString declared = declaredCharset(bytes);
        const QString name = declared.toLower();
        if (name == QLatin1String("windows-1252") || name == QLatin1String("cp1252")
            || name == QLatin1String("iso-8859-1") || name == QLatin1String("latin1")
            || name == QLatin1String("ascii") || name == QLatin1String("us-ascii")) {
            decoded.text = fromWindows1252(bytes);
            return decoded;
        }
        // Without a mark, browsers read a declared UTF-16 as UTF-8: the
        // declaration itself could not be read otherwise.
        if (name.startsWith(QLatin1String("utf-16"))) {
            decoded.text = QString::fromUtf8(bytes);
            return decoded;
        }
        if (!name.isEmpty()) {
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
    decoded.text = isStrictUtf8(bytes) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
    return decoded;
}

} // namespace TextImport
