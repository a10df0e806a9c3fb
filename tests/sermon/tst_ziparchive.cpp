/*
 * Tests ZipArchive's writing, reading, name lookup, merging and size cap, on files through tmp()
 * and on byte arrays through the Bytes variants. Fixtures come from three sources: ZipArchive's
 * own writer, libzip used directly for an archive holding a directory entry, and handMadeArchive,
 * which writes stored members field by field so headers can disagree or be patched at known
 * offsets afterwards. ZipLayout::parse reads header fields back so tests can check flags, methods
 * and where member bytes lie. The size cap is process-wide state, so cleanup() restores the
 * default after every test.
 */
#include "testenv.h"
#include "ziplayout.h"

#include "sermon/ziparchive.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <zip.h>

using ZipArchive::Entry;

namespace {

// stored asks for the member to be kept uncompressed; the layout checks see method 0 for such
// members.
Entry entry(const QString& name, const QByteArray& data, bool stored = false)
{
    Entry e;
    e.name = name;
    e.data = data;
    e.stored = stored;
    return e;
}

// Names in list order, so comparisons check order as well as content.
QStringList names(const QList<Entry>& entries)
{
    QStringList result;
    for (const Entry& e : entries)
        result << e.name;
    return result;
}

QString tmp(const QString& name)
{
    // All file tests share workDir, so each test picks its own file names.
    return TestEnv::workDir() + "/" + name;
}

// An archive made by libzip directly, with a directory entry, as other
// programs write them.
QByteArray archiveWithDirectory()
{
    zip_error_t err;
    zip_error_init(&err);
    // An empty growable buffer source that receives the archive libzip writes.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
    // ZIP_TRUNCATE starts a new archive instead of reading the empty buffer as one.
    zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &err);
    // zip_open_from_source takes the source over; the extra reference lets it outlive zip_close,
    // which is when the archive is written into it.
    zip_source_keep(target);
    // Static because a buffer source made with freep 0 does not copy, and the bytes are read only
    // at zip_close.
    static const char text[] = "inside";
    // This explicit directory entry is what readAll must leave out and a merge must carry.
    zip_dir_add(za, "Pictures/", 0);
    // 6 is the length of "inside" without its terminator.
    zip_file_add(za, "Pictures/a.txt", zip_source_buffer(za, text, 6, 0), 0);
    zip_close(za);
    zip_stat_t st;
    // The stat gives the finished archive's size so the whole of it is read in one call.
    zip_source_stat(target, &st);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_source_open(target);
    zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(target);
    zip_error_fini(&err);
    return bytes;
}

// Bytes that deflate to almost nothing.
QByteArray compressible(int size)
{
    // Repeated bytes deflate to very little; 4000 of them end up in an archive under 1000 bytes,
    // which the size-cap test asserts.
    return QByteArray(size, 'a');
}

quint32 crc32Of(const QByteArray& data)
{
    // Bitwise CRC-32 in the reflected form zip records use: start from all ones and invert at the
    // end, so empty data gives 0.
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian, as zip fields are: put16(out, 0x1234) appends 0x34 then 0x12.
void put16(QByteArray& out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); }

// Low half first, keeping the whole value little-endian.
void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// One member of a hand-made archive: the name its local header gives, the
// name its central record gives, and the local header it points at (-1: its
// own).
struct HandMember {
    QByteArray localName;
    QByteArray centralName;
    // Always stored. A member that shares a header writes no data of its own, and its central
    // record takes the shared member's CRC and sizes.
    QByteArray data;
    // Must name an earlier member, whose local header offset is reused; no local header is written
    // for this member.
    int sharesHeaderOf = -1;
};

// A stored-only archive written byte by byte, so that it can be malformed in
// ways no zip library writes.
QByteArray handMadeArchive(const QList<HandMember>& members, const QByteArray& prefix = {})
{
    // Bytes before the first member, counted in every offset.
    QByteArray out = prefix;
    // offsets[i] is where member i's local header starts, counted from the start of out, so a
    // prefix shifts every offset by its length.
    QList<quint32> offsets;
    for (const HandMember& m : members) {
        if (m.sharesHeaderOf >= 0) {
            // No header is written; the central record will point at the earlier member's.
            offsets << offsets.value(m.sharesHeaderOf);
            continue;
        }
        offsets << quint32(out.size());
        // A 30-byte local header; the method field at offset 8 is the one written as 0, which a
        // later test patches, and both size fields carry the data length because nothing is
        // compressed.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0); // stored
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc32Of(m.data));
        put32(out, quint32(m.data.size()));
        put32(out, quint32(m.data.size()));
        put16(out, quint16(m.localName.size()));
        put16(out, 0);
        out += m.localName + m.data;
    }
    // The central directory starts right after the last local member.
    const quint32 central = quint32(out.size());
    for (int i = 0; i < members.size(); ++i) {
        const HandMember& m = members[i];
        // A sharing member's record describes the shared body's CRC and sizes but carries its own
        // central name.
        const HandMember& body = m.sharesHeaderOf >= 0 ? members[m.sharesHeaderOf] : m;
        // A 46-byte fixed central record; its method sits at offset 10 and its local header offset
        // at 42, the two places later tests overwrite.
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc32Of(body.data));
        put32(out, quint32(body.data.size()));
        put32(out, quint32(body.data.size()));
        put16(out, quint16(m.centralName.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        out += m.centralName;
    }
    // The directory's size and start go in the end record, through which readers find the
    // directory.
    const quint32 centralSize = quint32(out.size()) - central;
    // A 22-byte end record: disk numbers 0, the member count twice, the directory's size and
    // offset, and an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, centralSize);
    put32(out, central);
    put16(out, 0);
    return out;
}

} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }
    // setSizeCap changes state shared by every call, so it is reset after each test, whether the
    // test passed or not.
    void cleanup() { ZipArchive::setSizeCap(ZipArchive::kDefaultSizeCap); }

    void writeThenReadKeepsOrderDataAndStorage()
    {
        QByteArray binary;
        // i * 7 steps through all 256 byte values, since 7 and 256 share no factor, giving 16 full
        // rounds of binary content.
        for (int i = 0; i < 4096; ++i)
            binary.append(char(i * 7));
        const QList<Entry> written = {
            entry("mimetype", "application/vnd.oasis.opendocument.text", true),
            entry("content.xml", "<x>" + compressible(5000) + "</x>"),
            entry("empty.txt", QByteArray()),
            entry("Pictures/Grüße.png", binary, true),
            entry("META-INF/manifest.xml", "<manifest/>"),
        };
        const QString path = tmp("roundtrip.zip");
        QString error;
        QVERIFY2(ZipArchive::write(path, written, &error), qPrintable(error));

        // readAll appends to the list it is given instead of clearing it, so the read members
        // start at index 1.
        QList<Entry> read = {entry("already", "there")};
        QVERIFY2(ZipArchive::readAll(path, read, &error), qPrintable(error));
        QCOMPARE(names(read), QStringList({"already", "mimetype", "content.xml", "empty.txt",
                                           "Pictures/Grüße.png", "META-INF/manifest.xml"}));
        for (int i = 0; i < written.size(); ++i) {
            QCOMPARE(read[i + 1].data, written[i].data);
            QCOMPARE(read[i + 1].stored, written[i].stored);
        }

        // Layout: stored members keep their sizes in the local header, no
        // member has extra fields or a comment, all share one time, and the
        // name that is not ASCII is flagged as UTF-8.
        const ZipLayout layout = ZipLayout::parse(TestEnv::readFile(path));
        QVERIFY(layout.valid);
        QCOMPARE(layout.members.size(), written.size());
        QCOMPARE(layout.archiveCommentLength, 0);
        for (const ZipLayoutMember& m : layout.members) {
            QCOMPARE(m.extraLength, 0);
            QCOMPARE(m.centralExtraLength, 0);
            QCOMPARE(m.commentLength, 0);
            QCOMPARE(m.dosDate, layout.members.first().dosDate);
            QCOMPARE(m.dosTime, layout.members.first().dosTime);
        }
        const ZipLayoutMember& mimetype = layout.members[0];
        QCOMPARE(mimetype.method, 0);
        QCOMPARE(mimetype.flags & 0x8, 0);
        // 39 is the byte length of the mimetype text; being stored, both sizes agree.
        QCOMPARE(mimetype.size, 39);
        QCOMPARE(mimetype.compressedSize, 39);
        // Method 8 is deflate, used for members not marked stored.
        QCOMPARE(layout.members[1].method, 8);
        // Member 3 is the one whose name has non-ASCII letters.
        QVERIFY(layout.members[3].flags & 0x800);
        QCOMPARE(layout.members[3].method, 0);
    }

    void realUnzipAcceptsWrittenArchive()
    {
        const QString unzip = QStandardPaths::findExecutable("unzip");
        // Skipped rather than failed when the unzip tool is absent.
        if (unzip.isEmpty())
            QSKIP("unzip is not installed; the set-up installs it");
        const QString path = tmp("forunzip.zip");
        QVERIFY(ZipArchive::write(path, {entry("mimetype", "text/plain", true),
                                         entry("dir/notes.txt", compressible(20000))}));
        QProcess p;
        // -t checks every member without extracting; the 30-second wait bounds a hang.
        p.start(unzip, {"-t", path});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("No errors detected"));
    }

    void directoriesAreLeftOut()
    {
        const QString path = tmp("withdir.zip");
        // The libzip archive lists Pictures/ and Pictures/a.txt; only the file comes back.
        QVERIFY(TestEnv::writeFile(path, archiveWithDirectory()));
        QList<Entry> read;
        QVERIFY(ZipArchive::readAll(path, read));
        QCOMPARE(names(read), QStringList({"Pictures/a.txt"}));
        QCOMPARE(read[0].data, QByteArray("inside"));
    }

    void readEntryIgnoresCase()
    {
        const QString path = tmp("lookup.zip");
        QVERIFY(ZipArchive::write(path, {entry("META-INF/manifest.xml", "manifest"),
                                         entry("content.xml", "content")}));
        QByteArray data;
        // The case differs in both parts of the path, yet the member is found.
        QVERIFY(ZipArchive::readEntry(path, "meta-inf/MANIFEST.XML", data));
        QCOMPARE(data, QByteArray("manifest"));

        // Whole paths only, and the caller's bytes stay as they were on failure.
        data = "untouched";
        QString error;
        // A bare file name does not match a member inside a folder.
        QVERIFY(!ZipArchive::readEntry(path, "manifest.xml", data, &error));
        QVERIFY(!ZipArchive::readEntry(path, "missing", data));
        QCOMPARE(data, QByteArray("untouched"));
        // The error names the path that was asked for.
        QVERIFY(error.contains("manifest.xml"));
    }

    void addOrReplaceKeepsPlacesAndAppendsNewNames()
    {
        const QString path = tmp("merge.zip");
        QVERIFY(ZipArchive::write(path, {entry("mimetype", "application/x", true),
                                         entry("a.xml", "old a"), entry("b.xml", "old b")}));
        // a.xml matches exactly and is replaced in place; new.json and A.XML are new names
        // appended in the order given, so merging treats case as significant although readEntry
        // does not.
        QVERIFY(ZipArchive::addOrReplace(path, {entry("new.json", "{}"), entry("a.xml", "new a"),
                                                entry("A.XML", "other case is another name")}));
        QList<Entry> read;
        QVERIFY(ZipArchive::readAll(path, read));
        QCOMPARE(names(read), QStringList({"mimetype", "a.xml", "b.xml", "new.json", "A.XML"}));
        QCOMPARE(read[0].stored, true);
        QCOMPARE(read[1].data, QByteArray("new a"));
        QCOMPARE(read[2].data, QByteArray("old b"));
        // The carried mimetype keeps method 0 in the written headers, not only the stored flag on
        // read.
        QCOMPARE(ZipLayout::parse(TestEnv::readFile(path)).members[0].method, 0);
    }

    void mergeInMemoryKeepsUntouchedMembersAsTheyAre()
    {
        QByteArray original;
        QByteArray merged;
        QVERIFY(ZipArchive::writeToBytes({entry("mimetype", "application/x", true),
                                          entry("content.xml", compressible(5000)),
                                          entry("manifest.xml", "<old/>")},
                                         original));
        QString error;
        QVERIFY2(ZipArchive::addOrReplaceInBytes(original, {entry("data.json", "{}"),
                                                            entry("manifest.xml", "<new/>")},
                                                 merged, &error),
                 qPrintable(error));
        QList<Entry> read;
        QVERIFY(ZipArchive::readAllFromBytes(merged, read));
        QCOMPARE(names(read), QStringList({"mimetype", "content.xml", "manifest.xml", "data.json"}));
        QCOMPARE(read[1].data, compressible(5000));
        QCOMPARE(read[2].data, QByteArray("<new/>"));
        QVERIFY(read[0].stored);

        // The untouched members' compressed bytes are copied, not redone.
        const ZipLayout before = ZipLayout::parse(original);
        const ZipLayout after = ZipLayout::parse(merged);
        // Members 0 and 1 are untouched by the merge; their data starts after the 30-byte local
        // header, the name and any extra field, and must match byte for byte.
        for (int i = 0; i < 2; ++i) {
            const ZipLayoutMember& b = before.members[i];
            const ZipLayoutMember& a = after.members[i];
            QCOMPARE(a.crc, b.crc);
            QCOMPARE(original.mid(b.localOffset + 30 + b.name.toUtf8().size() + b.extraLength,
                                  b.compressedSize),
                     merged.mid(a.localOffset + 30 + a.name.toUtf8().size() + a.extraLength,
                                a.compressedSize));
        }
        // The copied mimetype header gets no extra field and no data-descriptor flag (0x8).
        QCOMPARE(after.members[0].extraLength, 0);
        QCOMPARE(after.members[0].flags & 0x8, 0);

        // Directory entries of other writers stay; inputs that are no
        // archive are refused.
        QVERIFY(ZipArchive::addOrReplaceInBytes(archiveWithDirectory(), {entry("x", "y")}, merged));
        // Two members from libzip, the directory and its file, plus the new x.
        QCOMPARE(ZipLayout::parse(merged).members.size(), 3);
        QVERIFY(!ZipArchive::addOrReplaceInBytes("not a zip", {entry("x", "y")}, merged, &error));
        // Empty input is refused too, not taken as an empty archive.
        QVERIFY(!ZipArchive::addOrReplaceInBytes(QByteArray(), {entry("x", "y")}, merged));
    }

    void failuresLeaveFilesAlone_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("text file") << QByteArray("just some text, not an archive");
        QTest::newRow("empty file") << QByteArray();
        QByteArray truncated;
        // The member compresses small, so cutting the last 30 bytes removes the 22-byte end record
        // and part of the central directory.
        ZipArchive::writeToBytes({entry("content.xml", compressible(3000))}, truncated);
        truncated.chop(30);
        QTest::newRow("truncated archive") << truncated;
    }

    void failuresLeaveFilesAlone()
    {
        QFETCH(QByteArray, existing);
        const QString path = tmp("notzip.odt");
        // Every row reuses the same path; writeFile replaces its contents.
        QVERIFY(TestEnv::writeFile(path, existing));
        QList<Entry> read;
        QString error;
        QVERIFY(!ZipArchive::readAll(path, read, &error));
        QVERIFY(!error.isEmpty());
        // Merging into a file that is no archive fails without touching it.
        QVERIFY(!ZipArchive::addOrReplace(path, {entry("x", "y")}));
        QCOMPARE(TestEnv::readFile(path), existing);
    }

    void damagedMemberIsRefused()
    {
        QByteArray bytes;
        QVERIFY(ZipArchive::writeToBytes({entry("content.xml", "<text>" + compressible(3000)
                                                                    + "</text>")},
                                         bytes));
        const ZipLayout layout = ZipLayout::parse(bytes);
        // The only member's data starts after the 30-byte local header and its 11-byte name; the
        // writer adds no extra field.
        const qint64 dataStart = 30 + QByteArray("content.xml").size();
        // XOR with 0x55 flips four bits of one byte in the middle of the compressed data.
        bytes[dataStart + layout.members[0].compressedSize / 2] =
            char(bytes[dataStart + layout.members[0].compressedSize / 2] ^ 0x55);
        QList<Entry> read;
        QString error;
        QVERIFY(!ZipArchive::readAllFromBytes(bytes, read, &error));
        // The error names the damaged member.
        QVERIFY2(error.contains("content.xml"), qPrintable(error));
    }

    void writeFailures()
    {
        QString error;
        // A folder that does not exist.
        QVERIFY(!ZipArchive::write(tmp("no/such/folder/a.zip"), {entry("a", "b")}, &error));
        QVERIFY(!error.isEmpty());
        // A folder where the file should be.
        QVERIFY(QDir().mkpath(tmp("folder.zip")));
        QVERIFY(!ZipArchive::write(tmp("folder.zip"), {entry("a", "b")}));
        // Duplicate names are refused and the existing file stays.
        const QString path = tmp("kept.zip");
        QVERIFY(ZipArchive::write(path, {entry("a", "first")}));
        // Kept to show that neither refused write below changed the file.
        const QByteArray before = TestEnv::readFile(path);
        QVERIFY(!ZipArchive::write(path, {entry("a", "1"), entry("a", "2")}, &error));
        // A repeated name is refused with an error saying it appears twice.
        QVERIFY(error.contains("twice"));
        // An empty name is refused as well.
        QVERIFY(!ZipArchive::write(path, {entry(QString(), "nameless")}));
        QCOMPARE(TestEnv::readFile(path), before);
    }

    void emptyArchive()
    {
        const QString path = tmp("empty.zip");
        QVERIFY(ZipArchive::write(path, {}));
        // An empty archive is only the 22-byte end record: its signature, then 18 zero bytes for
        // counts, sizes and offsets.
        QCOMPARE(TestEnv::readFile(path), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        QList<Entry> read;
        QVERIFY(ZipArchive::readAll(path, read));
        QVERIFY(read.isEmpty());
        // Merging into it appends.
        QVERIFY(ZipArchive::addOrReplace(path, {entry("first", "1")}));
        QVERIFY(ZipArchive::readAll(path, read));
        QCOMPARE(names(read), QStringList({"first"}));
    }

    void sizeCapRefusesLargeInputsAndMembers()
    {
        QByteArray big;     // one member of 4000 bytes in a small archive
        QVERIFY(ZipArchive::writeToBytes({entry("big", compressible(4000))}, big));
        QByteArray many;    // three members of 400 bytes
        QVERIFY(ZipArchive::writeToBytes({entry("a", compressible(400)),
                                          entry("b", compressible(400)),
                                          entry("c", compressible(400))},
                                         many));
        // The cap counts uncompressed bytes: the archive is under 1000 bytes while its member is
        // 4000.
        QVERIFY(big.size() < 1000);
        // From here on every call is measured against 1000; cleanup() restores the default.
        ZipArchive::setSizeCap(1000);

        QList<Entry> read;
        QByteArray data;
        QString error;
        // A member above the cap, whether asked for alone or with the rest.
        QVERIFY(!ZipArchive::readAllFromBytes(big, read, &error));
        QVERIFY(error.contains("larger than"));
        QVERIFY(!ZipArchive::readEntryFromBytes(big, "big", data));
        // Members that are small alone but too much together.
        read.clear();
        // 1200 bytes in all exceed 1000 though no single 400-byte member does.
        QVERIFY(!ZipArchive::readAllFromBytes(many, read, &error));
        QVERIFY2(error.contains("together"), qPrintable(error));
        // Reading one member counts only that member, so b alone passes.
        QVERIFY(ZipArchive::readEntryFromBytes(many, "b", data));
        QCOMPARE(data.size(), 400);
        // An input file above the cap is not even read.
        const QString path = tmp("huge.zip");
        QVERIFY(ZipArchive::write(path, {entry("x", "y")}));
        // 2000 trailing spaces push the file past the cap though its members are tiny.
        QVERIFY(TestEnv::writeFile(path, TestEnv::readFile(path) + QByteArray(2000, ' ')));
        QVERIFY(!ZipArchive::readAll(path, read, &error));
        QVERIFY(error.contains("larger than"));
        // Nor is a member above the cap written.
        QVERIFY(!ZipArchive::writeToBytes({entry("big", compressible(1001))}, data, &error));
    }

    void mergingIntoMalformedArchivesNeverCrashes_data()
    {
        QTest::addColumn<QByteArray>("archive");
        // Member a's central record has an empty name.
        QTest::newRow("empty central name")
            << handMadeArchive({{"a.txt", "", "first", -1}, {"b.txt", "b.txt", "second", -1}});
        // The second central record points at the first member's local header, so two listed names
        // share one set of bytes.
        QTest::newRow("two entries on one local header")
            << handMadeArchive({{"a.txt", "a.txt", "shared", -1}, {"", "b.txt", "", 0}});
        // Both faults together: the first central name is empty and two more records share the
        // first header.
        QTest::newRow("both") << handMadeArchive(
            {{"content.xml", "", "x", -1}, {"", "content.xml", "", 0}, {"", "", "", 0}});
    }

    void mergingIntoMalformedArchivesNeverCrashes()
    {
        QFETCH(QByteArray, archive);
        // The caller's bytes must outlive the merge whatever libzip does.
        const QByteArray before = archive;
        QByteArray out;
        QString error;
        const bool merged = ZipArchive::addOrReplaceInBytes(
            archive, {entry("orvane_data.json", "{}")}, out, &error);
        QCOMPARE(archive, before);
        // Either outcome is accepted: a merge must read back with the new member, a refusal must
        // give a reason.
        if (merged) {
            QList<Entry> read;
            QVERIFY2(ZipArchive::readAllFromBytes(out, read, &error), qPrintable(error));
            QVERIFY(names(read).contains("orvane_data.json"));
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void memberNamedInAnotherEncodingKeepsItsBytes()
    {
        // A name byte that is not valid UTF-8, so the listed name cannot reproduce the stored
        // bytes.
        const QByteArray latin1Name("caf\xe9.txt");
        const QByteArray archive = handMadeArchive(
            {{"mimetype", "mimetype", "text", -1}, {latin1Name, latin1Name, "old", -1}});
        QList<Entry> read;
        QVERIFY(ZipArchive::readAllFromBytes(archive, read));
        QCOMPARE(read.size(), 2);
        // rawName keeps the stored bytes for such a name; a plain ASCII name like mimetype leaves
        // it empty.
        QCOMPARE(read[1].rawName, latin1Name);
        QCOMPARE(read[1].data, QByteArray("old"));
        QVERIFY(read[0].rawName.isEmpty());

        // Rewritten in place, under the same bytes, in memory and on disk.
        Entry changed = read[1];
        changed.data = "new";
        QByteArray out;
        // Passing the read entry with its rawName replaces the member under its original bytes;
        // the count stays at 2 instead of a third member being added.
        QVERIFY(ZipArchive::addOrReplaceInBytes(archive, {changed}, out));
        QList<Entry> again;
        QVERIFY(ZipArchive::readAllFromBytes(out, again));
        QCOMPARE(again.size(), 2);
        QCOMPARE(again[1].rawName, latin1Name);
        QCOMPARE(again[1].data, QByteArray("new"));

        const QString path = tmp("latin1.zip");
        QVERIFY(TestEnv::writeFile(path, archive));
        // The on-disk merge follows the same rule.
        QVERIFY(ZipArchive::addOrReplace(path, {changed}));
        again.clear();
        QVERIFY(ZipArchive::readAll(path, again));
        QCOMPARE(again.size(), 2);
        QCOMPARE(again[1].rawName, latin1Name);
        QCOMPARE(again[1].data, QByteArray("new"));
    }

    // Names that libzip would not take as new members: a merge carries them
    // as they are, or fails naming them and leaves the file alone.
    void mergeCarriesOddNamesAsTheyAre_data()
    {
        // Each name must survive a merge byte for byte: control bytes, capitals with a trailing
        // space, a drive letter with a backslash, and dot segments.
        QTest::addColumn<QByteArray>("oddName");
        QTest::newRow("control characters") << QByteArray("notes\x01\x1f.txt");
        QTest::newRow("capitals and a trailing space") << QByteArray("CONTENT.X ");
        QTest::newRow("drive and backslash") << QByteArray("C:\\winPK");
        QTest::newRow("dot segments") << QByteArray("a/.././b");
    }

    void mergeCarriesOddNamesAsTheyAre()
    {
        QFETCH(QByteArray, oddName);
        const QByteArray archive = handMadeArchive({{"mimetype", "mimetype", "application/x", -1},
                                                    {oddName, oddName, "odd member's bytes", -1},
                                                    {"content.xml", "content.xml", "<old/>", -1}});
        const QString path = tmp("odd.odt");
        QVERIFY(TestEnv::writeFile(path, archive));

        QString error;
        // The merge both replaces content.xml and appends a member, so the odd member must be
        // carried between them.
        const bool merged = ZipArchive::addOrReplace(
            path, {entry("content.xml", "<new/>"), entry("orvane_data.json", "{}")}, &error);
        // A refusal must use this exact message with the odd name and leave the file as it was,
        // byte for byte.
        if (!merged) {
            QCOMPARE(error,
                     QString("The archive holds a member named \"%1\" that can't be "
                             "written back, so nothing was saved.")
                         .arg(QString::fromUtf8(oddName)));
            QCOMPARE(TestEnv::readFile(path), archive);
            return;
        }
        QList<Entry> read;
        QVERIFY2(ZipArchive::readAll(path, read, &error), qPrintable(error));
        QCOMPARE(read.size(), 4);
        // nameBytes gives the name as stored, which must equal the original bytes.
        QCOMPARE(read[1].nameBytes(), oddName);
        QCOMPARE(read[1].data, QByteArray("odd member's bytes"));
        QVERIFY(read[1].stored);
        QCOMPARE(read[2].data, QByteArray("<new/>"));
        QCOMPARE(read[3].name, QString("orvane_data.json"));
        // Found again by the name the listing gives it.
        QByteArray data;
        // Looking up the listed name, which may differ from the stored bytes, still reaches the
        // odd member.
        QVERIFY(ZipArchive::readEntry(path, read[1].name, data));
        QCOMPARE(data, QByteArray("odd member's bytes"));
    }

    void aMemberInAMethodNotSupportedHereIsStillCarried()
    {
        // Method 97 (WavPack) in both headers: the member cannot be read
        // here, but a merge copies it untouched.
        QByteArray archive = handMadeArchive({{"mimetype", "mimetype", "application/x", -1},
                                              {"sound.wv", "sound.wv", "not really sound", -1}});
        // Searching from position 1 skips the first member's local header at 0 and finds the
        // second's.
        const qsizetype local = archive.indexOf(QByteArray("PK\x03\x04", 4), 1);
        const qsizetype central = archive.indexOf(QByteArray("PK\x01\x02", 4));
        // The second central record, searched for past the first one's signature.
        const qsizetype second = archive.indexOf(QByteArray("PK\x01\x02", 4), central + 4);
        QVERIFY(local > 0 && second > 0);
        // Offset 8 of the local header and offset 10 of the central record are the method fields
        // handMadeArchive writes as 0.
        archive[local + 8] = char(97);
        archive[second + 10] = char(97);
        const QString path = tmp("method.odt");
        QVERIFY(TestEnv::writeFile(path, archive));
        QByteArray data;
        // Reading the member fails.
        QVERIFY(!ZipArchive::readEntry(path, "sound.wv", data));

        QString error;
        QVERIFY2(ZipArchive::addOrReplace(path, {entry("orvane_data.json", "{}")}, &error),
                 qPrintable(error));
        const QByteArray merged = TestEnv::readFile(path);
        const ZipLayout layout = ZipLayout::parse(merged);
        // The carried member sits between mimetype and the new member.
        QCOMPARE(layout.members.size(), 3);
        QCOMPARE(layout.members[1].name, QString("sound.wv"));
        QCOMPARE(layout.members[1].method, 97);
        // Its data starts after the 30-byte header and the 8-byte name and is still the 16
        // original bytes.
        QCOMPARE(merged.mid(layout.members[1].localOffset + 30 + 8, 16),
                 QByteArray("not really sound"));
    }

    void aMemberThatCannotBeCarriedFailsTheMergeByName()
    {
        // The central record points into the first member's bytes, where no
        // local header is: the member is listed, but cannot be reached.
        QByteArray archive = handMadeArchive(
            {{"mimetype", "mimetype", "application/x", -1}, {"lost.txt", "lost.txt", "gone", -1}});
        const qsizetype central = archive.indexOf(QByteArray("PK\x01\x02", 4));
        const qsizetype second = archive.indexOf(QByteArray("PK\x01\x02", 4), central + 4);
        QVERIFY(second > 0);
        // 38 is 30 bytes of header plus the 8-byte name mimetype, where the first member's data
        // begins.
        const quint32 nowhere = 30 + 8; // "application/x"
        // Overwrites the 4-byte local header offset at offset 42 of the central record, lowest
        // byte first.
        for (int k = 0; k < 4; ++k)
            archive[second + 42 + k] = char((nowhere >> (8 * k)) & 0xff);
        const QString path = tmp("lost.odt");
        QVERIFY(TestEnv::writeFile(path, archive));

        QString error;
        // The merge fails naming the unreachable member, and the file stays as it was.
        QVERIFY(!ZipArchive::addOrReplace(path, {entry("orvane_data.json", "{}")}, &error));
        QCOMPARE(error,
                 QString("The archive holds a member named \"lost.txt\" that can't be "
                         "written back, so nothing was saved."));
        QCOMPARE(TestEnv::readFile(path), archive);
    }

    // Every name readAll lists finds a member, the one that name lists
    // first in archive order; the name's bytes as stored win over a reading.
    void everyListedNameIsFound_data()
    {
        // rawNames are the stored names, each member's data being "member i"; lookups are names
        // asked for, and found gives the expected member index for each, or -1 for none.
        QTest::addColumn<QList<QByteArray>>("rawNames");
        QTest::addColumn<QStringList>("lookups");
        QTest::addColumn<QList<int>>("found"); // member index per lookup
        // The lone non-UTF-8 byte reads as the replacement character; asking with it, or with the
        // ASCII letters upper-cased, reaches member 1.
        QTest::newRow("latin-1") << QList<QByteArray>{"mimetype", "caf\xe9.txt"}
                                 << QStringList{QString::fromUtf8("caf\xef\xbf\xbd.txt"),
                                                QString::fromUtf8("CAF\xef\xbf\xbd.TXT")}
                                 << QList<int>{1, 1};
        QTest::newRow("lone 0xff")
            << QList<QByteArray>{"\xff", "x"} << QStringList{QString(QChar::ReplacementCharacter)}
            << QList<int>{0};
        // Both non-UTF-8 names read as the same text; the lookup gets member 1, the first of them
        // in archive order, and A.TXT folds to a.txt, member 0.
        QTest::newRow("two names read alike")
            << QList<QByteArray>{"a.txt", "\xfe.txt", "\xff.txt"}
            << QStringList{QString(QChar::ReplacementCharacter) + ".txt", "A.TXT"}
            << QList<int>{1, 0};
        // Member 1's stored bytes are the UTF-8 form of the replacement character, so it matches
        // exactly and wins over member 0, which only reads the same.
        QTest::newRow("stored bytes before a reading")
            << QList<QByteArray>{"\xff.txt", "\xef\xbf\xbd.txt"}
            << QStringList{QString(QChar::ReplacementCharacter) + ".txt"} << QList<int>{1};
        // Only ASCII letters fold: the first lookup differs from member 0 in a non-ASCII letter's
        // case and finds nothing, while CONTENT.XML finds member 1.
        QTest::newRow("ascii case only")
            << QList<QByteArray>{"\xc3\xa9.txt", "Content.xml"}
            << QStringList{QString::fromUtf8("\xc3\x89.txt"), "CONTENT.XML"} << QList<int>{-1, 1};
    }

    void everyListedNameIsFound()
    {
        QFETCH(QList<QByteArray>, rawNames);
        QFETCH(QStringList, lookups);
        QFETCH(QList<int>, found);
        QList<HandMember> members;
        for (int i = 0; i < rawNames.size(); ++i)
            members << HandMember{rawNames[i], rawNames[i], "member " + QByteArray::number(i), -1};
        const QByteArray archive = handMadeArchive(members);

        QList<Entry> listed;
        QVERIFY(ZipArchive::readAllFromBytes(archive, listed));
        QCOMPARE(listed.size(), rawNames.size());
        // Every name the listing gives must be found, whatever bytes it was read from.
        for (const Entry& member : listed) {
            QByteArray data;
            QVERIFY2(ZipArchive::readEntryFromBytes(archive, member.name, data),
                     qPrintable(member.name));
        }
        for (int i = 0; i < lookups.size(); ++i) {
            QByteArray data = "untouched";
            const bool ok = ZipArchive::readEntryFromBytes(archive, lookups[i], data);
            QCOMPARE(ok, found[i] >= 0);
            // The data shows which member was found; a miss leaves the buffer as it was.
            QCOMPARE(data,
                     found[i] >= 0 ? "member " + QByteArray::number(found[i])
                                   : QByteArray("untouched"));
        }
    }

    // Archives a reader takes although they are not well formed: every merge
    // that succeeds reads back as the merge rule says; one that would not
    // is refused and gives nothing.
    void mergesReadBackByTheMergeRule_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("mustMerge");
        // sound is the writer's own archive; members describes a hand-made archive with the same
        // names.
        QByteArray sound;
        QVERIFY(ZipArchive::writeToBytes({entry("mimetype", "application/x", true),
                                          entry("content.xml", compressible(5000)),
                                          entry("META-INF/manifest.xml", "<old/>")},
                                         sound));
        const QList<HandMember> members = {{"mimetype", "mimetype", "application/x", -1},
                                           {"content.xml", "content.xml", "<old/>", -1},
                                           {"META-INF/manifest.xml", "META-INF/manifest.xml",
                                            "<old/>", -1}};
        QTest::newRow("well formed") << sound << true;
        QTest::newRow("hand made") << handMadeArchive(members) << true;
        // 68 bytes of text come before the first member and are counted in every offset; such rows
        // may be refused, but a merge they allow must still read back right.
        QTest::newRow("bytes before the first member")
            << handMadeArchive(members, QByteArray("#!/bin/sh\nexit 0\n").repeated(4)) << false;
        QTest::newRow("a kilobyte before the first member")
            << handMadeArchive(members, QByteArray(1000, 'x')) << false;
        // Bytes between the central directory and the end record: its stated
        // length is less than the room it has.
        for (const QByteArray& archive : {sound, handMadeArchive(members)}) {
            QByteArray wrong = archive;
            // Ten zero bytes go in just before the 22-byte end record, leaving a gap the stated
            // directory length does not cover.
            wrong.insert(wrong.size() - 22, QByteArray(10, '\0'));
            // The archive's size keeps the two row names apart.
            QTest::addRow("central directory length, %d bytes", int(archive.size()))
                << wrong << false;
        }
    }

    void mergesReadBackByTheMergeRule()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, mustMerge);
        QList<Entry> members;
        QString error;
        // Every row must still be readable; only the merge may be refused.
        QVERIFY2(ZipArchive::readAllFromBytes(archive, members, &error), qPrintable(error));

        // Three merges: a new member alone, a replacement plus a new member, and a replacement
        // asked to be stored.
        const QList<QList<Entry>> merges = {
            {entry("orvane_data.json", "{\"html\": \"x\"}")},
            {entry("content.xml", "<new/>"), entry("orvane_data.json", "{}")},
            {entry("META-INF/manifest.xml", "<new/>", true)},
        };
        for (const QList<Entry>& entries : merges) {
            QByteArray out = "untouched";
            error.clear();
            const bool merged = ZipArchive::addOrReplaceInBytes(archive, entries, out, &error);
            if (!merged) {
                QVERIFY2(!mustMerge, qPrintable(error));
                // A refusal uses this exact message and leaves out untouched.
                QCOMPARE(error, QString("The archive is damaged, so nothing was merged."));
                QCOMPARE(out, QByteArray("untouched"));
                continue;
            }
            QList<Entry> read;
            QVERIFY2(ZipArchive::readAllFromBytes(out, read, &error), qPrintable(error));
            // ZipArchive::merged gives, from the read members and the entries, the list the merge
            // is expected to produce; the written archive must match it in names, order, data and
            // storage.
            const QList<Entry> expected = ZipArchive::merged(members, entries);
            QCOMPARE(names(read), names(expected));
            for (int i = 0; i < read.size(); ++i) {
                QCOMPARE(read[i].data, expected[i].data);
                QCOMPARE(read[i].stored, expected[i].stored);
            }
            // Each member is found by its name, as a sermon reader finds it.
            for (const Entry& member : expected) {
                QByteArray data;
                QVERIFY(ZipArchive::readEntryFromBytes(out, member.name, data));
                QCOMPARE(data, member.data);
            }
        }
    }

    void sinkTakesPiecesUntilItSaysStop()
    {
        QByteArray member;
        // Numbers 0 to 976 repeated with spaces: over a million bytes, handed to the sink in
        // pieces.
        for (int i = 0; i < 300000; ++i)
            member += QByteArray::number(i % 977) + ' ';
        QByteArray archive;
        QVERIFY(ZipArchive::writeToBytes({entry("big.txt", member)}, archive));

        QByteArray whole;
        int calls = 0;
        qsizetype largest = 0;
        // The sink gets each piece's pointer and size and returns true to ask for more.
        QVERIFY(ZipArchive::readEntryFromBytes(archive, "big.txt",
                                               [&](const char* data, qsizetype size) {
                                                   ++calls;
                                                   largest = qMax(largest, size);
                                                   whole.append(data, size);
                                                   return true;
                                               }));
        QCOMPARE(whole, member);
        QVERIFY(calls > 3);
        // No piece is larger than kPieceBytes, and with this much data at least one reaches it.
        QCOMPARE(largest, ZipArchive::kPieceBytes);

        // Stopped after the third piece: never called again, and what it
        // took is the member's start.
        QByteArray taken;
        calls = 0;
        QVERIFY(ZipArchive::readEntryFromBytes(archive, "big.txt",
                                               [&](const char* data, qsizetype size) {
                                                   ++calls;
                                                   taken.append(data, size);
                                                   // Returning false on the third call stops the read,
                                                   // and the call still reports success.
                                                   return calls < 3;
                                               }));
        QCOMPARE(calls, 3);
        // What arrived is a prefix of the member, at most three pieces long.
        QCOMPARE(taken, member.left(taken.size()));
        QVERIFY(taken.size() <= 3 * ZipArchive::kPieceBytes);

        // A member over the limit is refused before the sink sees a byte.
        calls = 0;
        bool overLimit = false;
        QString error;
        // The limit is one byte under the member's size, so the read fails and sets overLimit
        // without the sink ever being called.
        QVERIFY(!ZipArchive::readEntryFromBytes(
            archive, "big.txt", [&](const char*, qsizetype) { return ++calls > 0; }, &error,
            member.size() - 1, &overLimit));
        QVERIFY(overLimit);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
