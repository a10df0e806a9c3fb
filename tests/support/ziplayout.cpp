/*
 * Finds the end-of-central-directory record, then walks the central directory it points at,
 * following each entry to its local header. Each member combines fields from both headers. A wrong
 * signature at either header returns what was read so far, with valid still false.
 */
#include "ziplayout.h"

namespace {

// Reads width bytes as little-endian, so bytes 50 4B 05 06 give 0x06054B50. A read past either end
// gives 0, so truncated input fails the signature checks below.
quint32 le(const QByteArray& b, qint64 at, int width)
{
    if (at < 0 || at + width > b.size())
        return 0;
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

} // namespace

ZipLayout ZipLayout::parse(const QByteArray& b)
{
    ZipLayout layout;
    // The last match is taken, so signature bytes appearing earlier, inside member data, are not
    // mistaken for the record.
    const qint64 eocd = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > b.size())
        return layout;
    const int count = int(le(b, eocd + 10, 2));
    qint64 at = le(b, eocd + 16, 4);
    layout.archiveCommentLength = int(le(b, eocd + 20, 2));
    for (int i = 0; i < count; ++i) {
        if (le(b, at, 4) != 0x02014b50)
            return layout;
        ZipLayoutMember m;
        const int nameLength = int(le(b, at + 28, 2));
        m.centralExtraLength = int(le(b, at + 30, 2));
        m.commentLength = int(le(b, at + 32, 2));
        m.localOffset = le(b, at + 42, 4);
        m.name = QString::fromUtf8(b.mid(at + 46, nameLength));
        // A central entry is 46 fixed bytes followed by its name, extra field and comment, so this
        // steps to the next entry.
        at += 46 + nameLength + m.centralExtraLength + m.commentLength;

        const qint64 local = m.localOffset;
        if (le(b, local, 4) != 0x04034b50)
            return layout;
        m.flags = int(le(b, local + 6, 2));
        m.method = int(le(b, local + 8, 2));
        m.dosTime = quint16(le(b, local + 10, 2));
        m.dosDate = quint16(le(b, local + 12, 2));
        m.crc = le(b, local + 14, 4);
        m.compressedSize = le(b, local + 18, 4);
        m.size = le(b, local + 22, 4);
        m.extraLength = int(le(b, local + 28, 2));
        layout.members.append(m);
    }
    layout.valid = true;
    return layout;
}
