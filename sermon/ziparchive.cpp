#include "ziparchive.h"

#include "core/errortext.h"
#include "core/wholefile.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ZipArchive {

namespace {

qint64 g_sizeCap = kDefaultSizeCap;

// zlib's usual level; libzip would take the slowest, 9, when given none.
constexpr zip_uint32_t kDeflateLevel = 6;

QString capText()
{
    const qint64 mib = g_sizeCap / (1024 * 1024);
    return mib > 0 ? QStringLiteral("%1 MiB").arg(mib) : QStringLiteral("%1 bytes").arg(g_sizeCap);
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using MemberPtr = std::unique_ptr<zip_file_t, MemberCloser>;

// Opens an archive over bytes that must outlive it, with libzip's open
// flags. When `keptSource` is given, the source outlives the archive and is
// the caller's to free (after zip_close, it holds the archive written).
zip_t* openOver(const QByteArray& bytes, int flags, zip_source_t** keptSource, QString* error)
{
    // libzip takes a zero-length input for an empty archive; it is no archive.
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("The file is empty, not a ZIP archive."));
        return nullptr;
    }
    if (bytes.size() > g_sizeCap) {
        setError(error, QStringLiteral("The file is larger than %1.").arg(capText()));
        return nullptr;
    }
    zip_error_t err;
    zip_error_init(&err);
    // Reading may borrow the caller's bytes. Writing may not: on some
    // malformed archives libzip frees the buffer it was given, so it gets a
    // copy of its own, from malloc, to free when it likes.
    const void* data = bytes.constData();
    int freeData = 0;
    if (!(flags & ZIP_RDONLY)) {
        void* copy = malloc(size_t(bytes.size()));
        if (!copy) {
            setError(error, QStringLiteral("Not enough memory for the archive."));
            zip_error_fini(&err);
            return nullptr;
        }
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        data = copy;
        freeData = 1;
    }
    zip_source_t* source =
        zip_source_buffer_create(data, zip_uint64_t(bytes.size()), freeData, &err);
    if (!source) {
        if (freeData)
            free(const_cast<void*>(data));
        setError(error, QString::fromUtf8(zip_error_strerror(&err)));
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, &err);
    if (!archive) {
        const int code = zip_error_code_zip(&err);
        setError(error, code == ZIP_ER_NOZIP
                            ? QStringLiteral("The file is not a ZIP archive.")
                            : QStringLiteral("The ZIP archive cannot be read: %1")
                                  .arg(QString::fromUtf8(zip_error_strerror(&err))));
        zip_error_fini(&err);
        zip_source_free(source);
        return nullptr;
    }
    zip_error_fini(&err);
    if (keptSource) {
        zip_source_keep(source);
        *keptSource = source;
    }
    return archive;
}

// A read-only archive over bytes that must outlive it.
ArchivePtr openArchive(const QByteArray& bytes, QString* error)
{
    return ArchivePtr(openOver(bytes, ZIP_RDONLY, nullptr, error));
}

// The member's name as the archive holds it, and as text.
void memberName(zip_t* archive, zip_uint64_t index, QString& name, QByteArray* rawName)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    const QByteArray bytes = raw ? QByteArray(raw) : QByteArray();
    name = QString::fromUtf8(bytes);
    if (rawName)
        *rawName = name.toUtf8() == bytes ? QByteArray() : bytes;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameIgnoringAsciiCase(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool sameIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y && (x >= 128 || y >= 128 || asciiLower(char(x)) != asciiLower(char(y))))
            return false;
    }
    return true;
}

// The member listed under `name`: the first whose stored bytes match it,
// else the first whose UTF-8 reading (the name readAll lists) matches it,
// ASCII case ignored in both. -1 when none does.
zip_int64_t locate(zip_t* archive, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    zip_int64_t decodedMatch = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        const QByteArray bytes(raw);
        if (sameIgnoringAsciiCase(bytes, wanted))
            return i;
        if (decodedMatch < 0 && sameIgnoringAsciiCase(QString::fromUtf8(bytes), name))
            decodedMatch = i;
    }
    return decodedMatch;
}

// Inflates member `index` into `sink`, piece by piece, never past `limit`
// bytes. The declared size may lie: it is read until its end, so that
// libzip also checks the CRC of the whole member, unless the sink stops it.
bool inflate(zip_t* archive, zip_uint64_t index, const QString& name, qint64 declared, qint64 limit,
             const Sink& sink, QString* error, bool* overLimit)
{
    MemberPtr member(zip_fopen_index(archive, index, 0));
    if (!member) {
        setError(error, QStringLiteral("The member \"%1\" cannot be read: %2")
                            .arg(name, QString::fromUtf8(zip_strerror(archive))));
        return false;
    }
    qint64 total = 0;
    std::unique_ptr<char[]> buffer(new char[kPieceBytes]);
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer.get(), zip_uint64_t(kPieceBytes));
        if (n < 0) {
            setError(error, QStringLiteral("The member \"%1\" is damaged: %2")
                                .arg(name, QString::fromUtf8(zip_file_strerror(member.get()))));
            return false;
        }
        if (n == 0)
            break;
        if (declared >= 0 && total + n > declared) {
            setError(error, QStringLiteral("The member \"%1\" is damaged.").arg(name));
            return false;
        }
        if (total + n > limit) {
            if (overLimit)
                *overLimit = true;
            setError(error,
                     QStringLiteral("The member \"%1\" is larger than %2.").arg(name, capText()));
            return false;
        }
        total += n;
        if (!sink(buffer.get(), qsizetype(n)))
            return true;
    }
    if (declared >= 0 && total != declared) {
        setError(error, QStringLiteral("The member \"%1\" is damaged.").arg(name));
        return false;
    }
    return true;
}

// Reads member `index` whole; its size must not exceed `limit`.
bool extract(zip_t* archive, zip_uint64_t index, qint64 limit, QString& name, QByteArray& data,
             bool& stored, QString* error, bool* overLimit = nullptr, QByteArray* rawName = nullptr)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) {
        setError(error,
                 QStringLiteral("The ZIP archive cannot be read: %1")
                     .arg(QString::fromUtf8(zip_strerror(archive))));
        return false;
    }
    memberName(archive, index, name, rawName);
    stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
    if (declared > g_sizeCap) {
        if (overLimit)
            *overLimit = true;
        setError(error,
                 QStringLiteral("The member \"%1\" is larger than %2.").arg(name, capText()));
        return false;
    }
    if (declared > limit) {
        if (overLimit)
            *overLimit = true;
        setError(
            error,
            QStringLiteral("The archive's members are larger than %1 together.").arg(capText()));
        return false;
    }
    QByteArray bytes;
    bytes.reserve(declared > 0 ? qsizetype(declared) : 0);
    const Sink append = [&bytes](const char* piece, qsizetype size) {
        bytes.append(piece, size);
        return true;
    };
    if (!inflate(archive, index, name, declared, limit, append, error, overLimit))
        return false;
    data = bytes;
    return true;
}

bool readFile(const QString& path, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    if (file.size() > g_sizeCap) {
        setError(error, QStringLiteral("The file is larger than %1.").arg(capText()));
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool checkEntries(const QList<Entry>& entries, QString* error)
{
    QSet<QByteArray> names;
    for (const Entry& entry : entries) {
        if (entry.nameBytes().isEmpty()) {
            setError(error, QStringLiteral("A member of the archive has no name."));
            return false;
        }
        if (names.contains(entry.nameBytes())) {
            setError(error, QStringLiteral("The member \"%1\" is listed twice.").arg(entry.name));
            return false;
        }
        if (entry.data.size() > g_sizeCap) {
            setError(error, QStringLiteral("The member \"%1\" is larger than %2.")
                                .arg(entry.name, capText()));
            return false;
        }
        names.insert(entry.nameBytes());
    }
    return true;
}

// Adds the entry (index < 0) or replaces member `index` with it. The entry
// outlives zip_close, so libzip may read its bytes in place.
bool putMember(zip_t* archive, zip_int64_t index, const Entry& entry, time_t time, QString* error)
{
    zip_source_t* source = zip_source_buffer(archive, entry.data.constData(),
                                             zip_uint64_t(entry.data.size()), 0);
    if (!source) {
        setError(error, QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    if (index < 0) {
        index = zip_file_add(archive, entry.nameBytes().constData(), source,
                             entry.rawName.isEmpty() ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW);
    } else if (zip_file_replace(archive, zip_uint64_t(index), source, 0) != 0) {
        index = -1;
    }
    if (index < 0) {
        zip_source_free(source);
        setError(error, QStringLiteral("The member \"%1\" cannot be added: %2")
                            .arg(entry.name, QString::fromUtf8(zip_strerror(archive))));
        return false;
    }
    if (zip_set_file_compression(archive, zip_uint64_t(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 entry.stored ? 0 : (entry.fast ? 1 : kDeflateLevel))
            != 0
        || zip_file_set_mtime(archive, zip_uint64_t(index), time, 0) != 0) {
        setError(error, QStringLiteral("The member \"%1\" cannot be added: %2")
                            .arg(entry.name, QString::fromUtf8(zip_strerror(archive))));
        return false;
    }
    return true;
}

// Closes the archive, which writes it into `target`, and reads the finished
// bytes back. Frees both in every case.
bool finish(zip_t* archive, zip_source_t* target, QByteArray& out, QString* error)
{
    if (zip_close(archive) != 0) {
        setError(error, QStringLiteral("The archive cannot be built: %1")
                            .arg(QString::fromUtf8(zip_strerror(archive))));
        zip_discard(archive);
        zip_source_free(target);
        return false;
    }
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
        && zip_source_open(target) == 0;
    if (ok) {
        bytes.resize(qsizetype(st.size));
        ok = zip_source_read(target, bytes.data(), st.size) == zip_int64_t(st.size);
        zip_source_close(target);
    }
    if (!ok) {
        setError(error, QStringLiteral("The archive cannot be built: %1")
                            .arg(QString::fromUtf8(zip_error_strerror(zip_source_error(target)))));
        zip_source_free(target);
        return false;
    }
    zip_source_free(target);
    out = bytes;
    return true;
}

// Member `index` as stored (compressed, perhaps encrypted), whole; false
// when it cannot be reached or is larger than the cap.
bool rawMember(zip_t* archive, zip_uint64_t index, QByteArray& data)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE)
        || qint64(st.comp_size) > g_sizeCap) {
        return false;
    }
    MemberPtr member(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED | ZIP_FL_ENCRYPTED));
    if (!member)
        return false;
    data.resize(qsizetype(st.comp_size));
    qint64 total = 0;
    while (total < data.size()) {
        const zip_int64_t n =
            zip_fread(member.get(), data.data() + total, zip_uint64_t(data.size() - total));
        if (n <= 0)
            return false;
        total += n;
    }
    return true;
}

// What stat says of a member that a reader relies on.
bool sameStat(zip_t* a, zip_uint64_t i, zip_t* b, zip_uint64_t j)
{
    zip_stat_t x;
    zip_stat_t y;
    zip_stat_init(&x);
    zip_stat_init(&y);
    if (zip_stat_index(a, i, 0, &x) != 0 || zip_stat_index(b, j, 0, &y) != 0)
        return false;
    const zip_uint64_t wanted = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC
        | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return (x.valid & wanted) == (y.valid & wanted) && x.size == y.size
        && x.comp_size == y.comp_size && x.crc == y.crc && x.comp_method == y.comp_method
        && x.encryption_method == y.encryption_method;
}

// Whether `built`, read as every reader reads it, lists exactly what the
// merge rule makes of `original` and `entries`: the original members in
// their places, each one an entry names holding that entry's bytes in its
// storage, the others byte for byte as they were; the new entries after
// them in order. Every member is read to its end.
bool readsBackAsMerged(const QByteArray& original, const QList<Entry>& entries,
                       const QByteArray& built)
{
    ArchivePtr before = openArchive(original, nullptr);
    ArchivePtr after = openArchive(built, nullptr);
    if (!before || !after)
        return false;
    const zip_int64_t count = zip_get_num_entries(before.get(), 0);
    QList<QByteArray> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(before.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        names << (name ? QByteArray(name) : QByteArray());
    }
    // What each place of the result must hold: an original member (index)
    // or a given entry.
    struct Place {
        zip_int64_t member = -1;
        const Entry* entry = nullptr;
    };
    QList<Place> places;
    for (zip_int64_t i = 0; i < count; ++i) {
        Place place;
        place.member = i;
        for (const Entry& entry : entries)
            if (entry.nameBytes() == names[i])
                place.entry = &entry;
        places << place;
    }
    for (const Entry& entry : entries)
        if (!names.contains(entry.nameBytes()))
            places << Place{-1, &entry};
    if (zip_get_num_entries(after.get(), 0) != places.size())
        return false;

    for (qsizetype k = 0; k < places.size(); ++k) {
        const Place& place = places[k];
        const zip_uint64_t index = zip_uint64_t(k);
        const char* raw = zip_get_name(after.get(), index, ZIP_FL_ENC_RAW);
        const QByteArray wantedName =
            place.entry ? place.entry->nameBytes() : names[qsizetype(place.member)];
        if (!raw || QByteArray(raw) != wantedName)
            return false;
        if (!place.entry) {
            QByteArray was;
            QByteArray is;
            if (!sameStat(before.get(), zip_uint64_t(place.member), after.get(), index)
                || !rawMember(before.get(), zip_uint64_t(place.member), was)
                || !rawMember(after.get(), index, is) || was != is) {
                return false;
            }
            continue;
        }
        const Entry& entry = *place.entry;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(after.get(), index, 0, &st) != 0
            || !(st.valid & ZIP_STAT_COMP_METHOD)
            || (st.comp_method == ZIP_CM_STORE) != entry.stored) {
            return false;
        }
        qint64 at = 0;
        const Sink compare = [&](const char* piece, qsizetype size) {
            if (at + size > entry.data.size()
                || memcmp(entry.data.constData() + at, piece, size_t(size)) != 0) {
                at = -1;
                return false;
            }
            at += size;
            return true;
        };
        const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        if (declared != entry.data.size()
            || !inflate(after.get(), index, entry.name, declared, g_sizeCap, compare, nullptr,
                        nullptr)
            || at != entry.data.size()) {
            return false;
        }
    }
    return true;
}

// The end-of-central-directory record alone: an archive without members.
// libzip writes nothing at all for one.
QByteArray emptyArchive()
{
    QByteArray bytes("PK\x05\x06", 4);
    bytes.append(18, '\0');
    return bytes;
}

} // namespace

qint64 sizeCap()
{
    return g_sizeCap;
}

qint64 setSizeCap(qint64 bytes)
{
    const qint64 old = g_sizeCap;
    g_sizeCap = bytes;
    return old;
}

bool readAllFromBytes(const QByteArray& bytes, QList<Entry>& entries, QString* error)
{
    ArchivePtr archive = openArchive(bytes, error);
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        if (!extract(archive.get(), zip_uint64_t(i), g_sizeCap - total, entry.name, entry.data,
                     entry.stored, error, nullptr, &entry.rawName)) {
            return false;
        }
        if (entry.name.endsWith(QLatin1Char('/')))
            continue;
        total += entry.data.size();
        entries.append(entry);
    }
    return true;
}

bool readEntryFromBytes(const QByteArray& bytes, const QString& name, const Sink& sink,
                        QString* error, qint64 limit, bool* overLimit)
{
    if (overLimit)
        *overLimit = false;
    ArchivePtr archive = openArchive(bytes, error);
    if (!archive)
        return false;
    const zip_int64_t index = locate(archive.get(), name);
    if (index < 0) {
        setError(error, QStringLiteral("The archive has no member \"%1\".").arg(name));
        return false;
    }
    const qint64 memberLimit = limit >= 0 ? qMin(limit, g_sizeCap) : g_sizeCap;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &st) != 0) {
        setError(error,
                 QStringLiteral("The ZIP archive cannot be read: %1")
                     .arg(QString::fromUtf8(zip_strerror(archive.get()))));
        return false;
    }
    const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
    if (declared > memberLimit) {
        // Refused before a byte is inflated.
        if (overLimit)
            *overLimit = true;
        setError(error,
                 QStringLiteral("The member \"%1\" is larger than %2 bytes.")
                     .arg(name)
                     .arg(memberLimit));
        return false;
    }
    // A size that lied is found out while inflating, never past the limit.
    return inflate(archive.get(), zip_uint64_t(index), name, declared, memberLimit, sink, error,
                   overLimit);
}

bool readEntryFromBytes(const QByteArray& bytes, const QString& name, QByteArray& data,
                        QString* error, qint64 limit, bool* overLimit)
{
    QByteArray read;
    const Sink append = [&read](const char* piece, qsizetype size) {
        read.append(piece, size);
        return true;
    };
    if (!readEntryFromBytes(bytes, name, append, error, limit, overLimit))
        return false;
    data = read;
    return true;
}

bool writeToBytes(const QList<Entry>& entries, QByteArray& out, QString* error)
{
    if (!checkEntries(entries, error))
        return false;
    if (entries.isEmpty()) {
        out = emptyArchive();
        return true;
    }

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!target) {
        setError(error, QString::fromUtf8(zip_error_strerror(&err)));
        zip_error_fini(&err);
        return false;
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &err);
    if (!archive) {
        setError(error, QString::fromUtf8(zip_error_strerror(&err)));
        zip_error_fini(&err);
        zip_source_free(target);
        return false;
    }
    zip_error_fini(&err);
    // The buffer outlives the archive so the finished bytes can be read back.
    zip_source_keep(target);
    auto fail = [&](const QString& text) {
        setError(error, text);
        zip_discard(archive);
        zip_source_free(target);
        return false;
    };

    const time_t now = time_t(QDateTime::currentSecsSinceEpoch());
    for (const Entry& entry : entries) {
        QString text;
        if (!putMember(archive, -1, entry, now, &text))
            return fail(text);
    }
    return finish(archive, target, out, error);
}

bool addOrReplaceInBytes(const QByteArray& bytes, const QList<Entry>& entries, QByteArray& out,
                         QString* error)
{
    if (!checkEntries(entries, error))
        return false;

    // libzip writes the result into a new buffer of the source and copies
    // the members nobody touched from the old one as they are.
    zip_source_t* target = nullptr;
    zip_t* archive = openOver(bytes, 0, &target, error);
    if (!archive)
        return false;
    auto fail = [&](const QString& text) {
        setError(error, text);
        zip_discard(archive);
        zip_source_free(target);
        return false;
    };

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    QList<QByteArray> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        names << (name ? QByteArray(name) : QByteArray());
    }

    // Members no entry replaces are copied as they are (their local header,
    // name and compressed bytes); one libzip cannot reach fails the merge
    // now, naming it, rather than half-way through the new archive.
    for (zip_int64_t i = 0; i < count; ++i) {
        const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.nameBytes() == names[i];
        });
        if (replaced)
            continue;
        // Raw: neither a compression method nor encryption needs support to
        // be copied.
        MemberPtr raw(
            zip_fopen_index(archive, zip_uint64_t(i), ZIP_FL_COMPRESSED | ZIP_FL_ENCRYPTED));
        char first = 0;
        if (!raw || zip_fread(raw.get(), &first, 1) < 0) {
            return fail(QStringLiteral("The archive holds a member named \"%1\" that can't be "
                                       "written back, so nothing was saved.")
                            .arg(QString::fromUtf8(names[i])));
        }
    }

    const time_t now = time_t(QDateTime::currentSecsSinceEpoch());
    for (const Entry& entry : entries) {
        bool replaced = false;
        for (zip_int64_t i = 0; i < count; ++i) {
            if (names[i] != entry.nameBytes())
                continue;
            QString text;
            if (!putMember(archive, i, entry, now, &text))
                return fail(text);
            replaced = true;
        }
        QString text;
        if (!replaced && !putMember(archive, -1, entry, now, &text))
            return fail(text);
    }
    QByteArray built;
    if (!finish(archive, target, built, error))
        return false;
    // libzip copies what it found where the archive said it was; an archive
    // that was readable but not well formed can come out unreadable. Only a
    // result that reads back as the merge promises is handed out.
    if (!readsBackAsMerged(bytes, entries, built)) {
        setError(error, QStringLiteral("The archive is damaged, so nothing was merged."));
        return false;
    }
    out = built;
    return true;
}

QList<Entry> merged(const QList<Entry>& members, const QList<Entry>& entries)
{
    QList<Entry> result = members;
    for (const Entry& entry : entries) {
        bool replaced = false;
        for (Entry& member : result) {
            if (member.nameBytes() == entry.nameBytes()) {
                member = entry;
                replaced = true;
            }
        }
        if (!replaced)
            result.append(entry);
    }
    return result;
}

bool readAll(const QString& path, QList<Entry>& entries, QString* error)
{
    QByteArray bytes;
    return readFile(path, bytes, error) && readAllFromBytes(bytes, entries, error);
}

bool readEntry(const QString& path, const QString& name, QByteArray& data, QString* error)
{
    QByteArray bytes;
    return readFile(path, bytes, error) && readEntryFromBytes(bytes, name, data, error);
}

bool write(const QString& path, const QList<Entry>& entries, QString* error)
{
    QByteArray bytes;
    return writeToBytes(entries, bytes, error) && WholeFile::write(path, bytes, error);
}

bool addOrReplace(const QString& path, const QList<Entry>& entries, QString* error)
{
    QByteArray bytes;
    QByteArray out;
    return readFile(path, bytes, error) && addOrReplaceInBytes(bytes, entries, out, error)
        && WholeFile::write(path, out, error);
}

} // namespace ZipArchive
