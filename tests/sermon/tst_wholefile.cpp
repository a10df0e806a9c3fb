/*
 * Exercises WholeFile::write, which replaces a file as a whole, and WholeFile::removeLeftovers,
 * which clears old temporary files. Each test builds its own folder under TestEnv::workDir(),
 * named from the data tag and wiped first, so rows never see each other's files. Small POSIX
 * helpers inspect entries without following links (lstat, utimensat with AT_SYMLINK_NOFOLLOW),
 * read permission bits, and find the .qly-*.tmp temporary while a write is under way through the
 * beforeReplace hook. UmaskScope changes the process-wide umask, so the mode tests set it only
 * while they run.
 */
#include "testenv.h"

#include "core/wholefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Dates the entry itself (a link, not what it names) `hours` back.
bool makeOld(const QString& path, int hours)
{
    // Seconds since the epoch moved back by whole hours; 48 hours gives a moment 172800 seconds
    // earlier. The qint64 cast keeps the product out of int arithmetic.
    const qint64 then = QDateTime::currentSecsSinceEpoch() - qint64(hours) * 3600;
    // Access and modification times both get the same moment, with zero nanoseconds.
    const struct timespec times[2] = {{time_t(then), 0}, {time_t(then), 0}};
    // AT_SYMLINK_NOFOLLOW dates a symbolic link itself rather than what it points at, so a link
    // and its target can be aged separately. True only when the call returns 0.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW)
        == 0;
}

// Uses lstat, so a dangling link still counts as present, unlike QFileInfo::exists, which follows
// links; the leftover test needs this to tell whether a link itself was removed.
bool existsHere(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Everything in the folder, hidden names included.
QStringList entriesOf(const QString& folder)
{
    // Hidden is needed because temporary names begin with a dot; sorting by name makes the result
    // comparable to a fixed expected list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int modeOf(const QString& path)
{
    struct stat info {};
    // stat follows links, so this reports the mode of what the path names. An empty path, which
    // temporaryIn returns when nothing matches, fails here and gives -1.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Keeps the permission, set-id and sticky bits and drops the file type, so a regular file with
    // mode 0100644 compares as 0644.
    return int(info.st_mode & 07777);
}

// The one temporary file beside the target, or an empty string.
QString temporaryIn(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".qly-*.tmp")}, QDir::Files | QDir::Hidden);
    // Zero matches and more than one both give an empty string, so a stray second temporary makes
    // modeOf report -1 and the mode test fail.
    return names.size() == 1 ? folder + QLatin1Char('/') + names.first() : QString();
}

// Sets the process umask for one test and puts the old one back.
class UmaskScope
{
public:
    // umask returns the mask it replaces, which is kept for the destructor.
    explicit UmaskScope(int mask) : m_old(::umask(mode_t(mask))) {}
    // Restores on scope exit, including when a failed QVERIFY returns early from the test.
    ~UmaskScope() { ::umask(m_old); }
    // Copying is deleted so the old mask is put back exactly once.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

} // namespace

// The one shared write function replaces a file all or nothing and never
// writes through a symbolic link standing at the target.
class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    // kind picks what stands at the target path before the write; written says whether
    // WholeFile::write must succeed. Only a plain file, no file, and a target reached through a
    // linked parent folder are written. A link as the last component, a missing parent folder and
    // a directory at the path are refused.
    void writesOrRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("plain file") << "plain" << true;
        QTest::newRow("no file yet") << "new" << true;
        QTest::newRow("link to a file") << "link" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("link to a folder") << "folderLink" << false;
        QTest::newRow("missing folder") << "missingFolder" << false;
        QTest::newRow("a folder in the way") << "folder" << false;
        QTest::newRow("linked parent folder") << "linkedParent" << true;
    }

    void writesOrRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);

        // Each row gets its own root named after its data tag; removing it first makes reruns
        // start empty.
        const QString root = TestEnv::workDir() + QStringLiteral("/case-") + QTest::currentDataTag();
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root + QStringLiteral("/elsewhere")));
        // outside is the file the link rows point at; it is checked after every write to show
        // nothing went through a link.
        const QString outside = root + QStringLiteral("/elsewhere/target.txt");
        QVERIFY(TestEnv::writeFile(outside, "the target's own text"));

        QString path = root + QStringLiteral("/file.txt");
        if (kind == QLatin1String("plain")) {
            QVERIFY(TestEnv::writeFile(path, "old"));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(outside, path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere/gone.txt"), path));
        } else if (kind == QLatin1String("folderLink")) {
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere"), path));
        } else if (kind == QLatin1String("missingFolder")) {
            // The parent folder is never created, so the write has no folder to work in.
            path = root + QStringLiteral("/no-such-folder/file.txt");
        } else if (kind == QLatin1String("folder")) {
            // mkpath makes a directory named file.txt, so the path exists but is not a file.
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("linkedParent")) {
            // Only the parent is a link here; the last component does not exist yet, and the write
            // is expected to create elsewhere/notes.txt through it.
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere"), root + QStringLiteral("/data")));
            path = root + QStringLiteral("/data/notes.txt");
        }
        // Captured before the write so a refusal can be checked to have left the link, and what it
        // names, exactly as they were.
        const bool wasLink = QFileInfo(path).isSymLink();
        const QString linkTarget = QFileInfo(path).symLinkTarget();

        QString error;
        QCOMPARE(WholeFile::write(path, "new text", &error), written);
        // Holds for every row: no kind of link lets the write reach outside.
        QCOMPARE(TestEnv::readFile(outside), QByteArray("the target's own text"));
        if (written) {
            QVERIFY(error.isEmpty());
            QCOMPARE(TestEnv::readFile(path), QByteArray("new text"));
            return;
        }
        QVERIFY(!error.isEmpty());
        if (wasLink) {
            // The message gives the path with native separators, which on Unix is the path
            // unchanged.
            QCOMPARE(error, QDir::toNativeSeparators(path)
                                + QStringLiteral(" is a symbolic link; Quillory does not "
                                                 "write through links."));
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(QFileInfo(path).symLinkTarget(), linkTarget);
            // In the dangling row, refusing must also not create the file the link names.
            QVERIFY(!QFileInfo::exists(root + QStringLiteral("/elsewhere/gone.txt")));
        }
        // Nothing is left beside the target.
        QStringList expected{QStringLiteral("elsewhere")};
        // In the missingFolder row nothing was ever made at file.txt; every other refused row
        // still has its link or directory there, and nothing else may sit beside it.
        if (kind != QLatin1String("missingFolder"))
            expected << QStringLiteral("file.txt");
        QCOMPARE(entriesOf(root), expected);
    }

    // The temporary name is short, so a name as long as the file system
    // allows is replaced like any other.
    void longestNamesAreReplaced_data()
    {
        QTest::addColumn<QString>("name");
        // 251 letters plus .txt makes a 255-byte name.
        QTest::newRow("255 ASCII bytes") << QString(251, QLatin1Char('a')) + QStringLiteral(".txt");
        // Each of these characters takes three bytes in UTF-8, so 82 of them plus .txt is 250
        // bytes.
        QTest::newRow("82 Korean characters")
            << QString(82, QChar(0xC124)) + QStringLiteral(".txt");
    }

    void longestNamesAreReplaced()
    {
        QFETCH(QString, name);
        const QString folder = TestEnv::workDir() + QStringLiteral("/long-") + QTest::currentDataTag();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + name;
        // The first pass creates the file and the second replaces an existing one; after each, the
        // folder must hold only the name itself.
        for (const QByteArray& text : {QByteArray("first"), QByteArray("second")}) {
            QString error;
            QVERIFY2(WholeFile::write(path, text, &error), qPrintable(error));
            QCOMPARE(TestEnv::readFile(path), text);
            QCOMPARE(entriesOf(folder), QStringList{name});
        }
    }

    // existing: the mode of the file already there (-1: none); permissions:
    // the mode asked for (-1: none).
    void modes_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("permissions");
        // mask is the umask in force during the write; expected is the mode both the temporary
        // file and the finished file must have.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");
        QTest::newRow("a private file stays private") << 0600 << -1 << 022 << 0600;
        // An existing file's mode wins over the umask: a 077 mask would leave no group bits, yet
        // 0664 is kept.
        QTest::newRow("a shared file stays shared") << 0664 << -1 << 077 << 0664;
        // Nothing exists and nothing is asked, so the umask decides: with 022 the expected mode is
        // 0644, the group and other write bits cleared.
        QTest::newRow("a new file takes the umask") << -1 << -1 << 022 << 0644;
        QTest::newRow("asked over an existing file") << 0644 << 0600 << 022 << 0600;
        QTest::newRow("asked for a new file") << -1 << 0600 << 022 << 0600;
        // An asked-for mode is not reduced by the umask: 0640 survives a 077 mask.
        QTest::newRow("asked over the umask") << -1 << 0640 << 077 << 0640;
    }

    void modes()
    {
        QFETCH(int, existing);
        QFETCH(int, permissions);
        QFETCH(int, mask);
        QFETCH(int, expected);
        const QString folder = TestEnv::workDir() + QStringLiteral("/mode-") + QTest::currentDataTag();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/file.txt");
        if (existing >= 0) {
            // The old file is made before the umask changes, and chmod then sets its mode exactly.
            QVERIFY(TestEnv::writeFile(path, "old"));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(existing)) == 0);
        }
        // Declared after the existing file is prepared, so only WholeFile::write runs under the
        // row's umask; the destructor restores the old mask when the test returns.
        const UmaskScope scope(mask);
        WholeFile::Options options;
        if (permissions >= 0)
            options.permissions = unsigned(permissions);
        // The temporary file has its mode and every byte before it replaces
        // the target.
        int temporaryMode = -1;
        QByteArray temporaryBytes;
        // Captures by reference so what the hook saw outlives the call; returning true lets the
        // write go on.
        options.beforeReplace = [&](QString*) {
            const QString temporary = temporaryIn(folder);
            temporaryMode = modeOf(temporary);
            temporaryBytes = TestEnv::readFile(temporary);
            return true;
        };
        QString error;
        QVERIFY2(WholeFile::write(path, "new", &error, options), qPrintable(error));
        QCOMPARE(TestEnv::readFile(path), QByteArray("new"));
        QCOMPARE(modeOf(path), expected);
        // Matching modes show the mode is set on the temporary file itself, not applied to the
        // target afterwards.
        QCOMPARE(temporaryMode, expected);
        QCOMPARE(temporaryBytes, QByteArray("new"));
        // Only the target remains; the temporary is gone after a successful write.
        QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("file.txt")});
    }

    void refusedReplacementKeepsTheTarget_data()
    {
        // exists says whether a target file is already there before the refused write.
        QTest::addColumn<bool>("exists");
        QTest::newRow("old file") << true;
        QTest::newRow("no file yet") << false;
    }

    void refusedReplacementKeepsTheTarget()
    {
        QFETCH(bool, exists);
        const QString folder = TestEnv::workDir() + QStringLiteral("/refused-") + QTest::currentDataTag();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/file.txt");
        if (exists)
            QVERIFY(TestEnv::writeFile(path, "old"));
        WholeFile::Options options;
        // A hook that always refuses; the text it puts in reason must come back as the write's
        // error unchanged.
        options.beforeReplace = [](QString* reason) {
            *reason = QStringLiteral("it changed meanwhile");
            return false;
        };
        QString error;
        QVERIFY(!WholeFile::write(path, "new", &error, options));
        QCOMPARE(error, QStringLiteral("it changed meanwhile"));
        // A refusal neither removes an old file nor creates a new one.
        QCOMPARE(QFileInfo::exists(path), exists);
        if (exists)
            QCOMPARE(TestEnv::readFile(path), QByteArray("old"));
        // No temporary file remains in either case.
        QCOMPARE(entriesOf(folder), exists ? QStringList{QStringLiteral("file.txt")} : QStringList());
    }

    void streamedContentThatFailsLeavesTheOldFile()
    {
        const QString path = TestEnv::workDir() + QStringLiteral("/streamed.txt");
        QVERIFY(TestEnv::writeFile(path, "old"));
        QString error;
        // This overload takes a writer that fills the output device and reports failure through
        // its second argument.
        QVERIFY(!WholeFile::write(
            path,
            [](QIODevice& out, QString* why) {
                // Some bytes reach the output before the failure, so the test shows that partial
                // output never becomes the target.
                out.write("half");
                *why = QStringLiteral("the source could not be read");
                return false;
            },
            &error));
        QCOMPARE(error, QStringLiteral("the source could not be read"));
        QCOMPARE(TestEnv::readFile(path), QByteArray("old"));
        // workDir is shared with other tests, so only names carrying the temporary prefix are
        // looked at.
        QCOMPARE(entriesOf(TestEnv::workDir()).filter(QStringLiteral(".qly-")), QStringList());
    }

    // A write cut off by a crash leaves its temporary file: one of exactly
    // this program's pattern goes once it is a day old, wherever it lies in
    // the folder; nothing else does, and no link is followed.
    void leftoversOfItsOwnPatternGo_data()
    {
        // entry is the path under the scanned folder, make says what is created there, hours is
        // the age given to it, account picks LeftoverFolder::Account over Data, and goes says
        // whether it must be removed.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("make");
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("goes");

        // The pattern is .qly-, exactly six ASCII characters, then .tmp: five or seven characters,
        // another or longer suffix, a non-ASCII character or a missing leading dot all keep the
        // file.
        QTest::newRow("two days old") << ".qly-AbC123.tmp" << "file" << 48 << false << true;
        QTest::newRow("in a subfolder") << "Sermons/2024/.qly-AbC123.tmp" << "file" << 48 << false << true;
        QTest::newRow("in a hidden subfolder") << ".hidden/.qly-AbC123.tmp" << "file" << 48 << false << true;
        // 25 hours is past a day while the 23-hour row below is not, bounding the age limit
        // between them; the .qly- pattern is also cleared in the Account folder.
        QTest::newRow("in the account folder") << ".qly-zzzzzz.tmp" << "file" << 25 << true << true;
        QTest::newRow("an hour old") << ".qly-AbC123.tmp" << "file" << 1 << false << false;
        QTest::newRow("five characters") << ".qly-AbC12.tmp" << "file" << 48 << false << false;
        QTest::newRow("seven characters") << ".qly-AbC1234.tmp" << "file" << 48 << false << false;
        QTest::newRow("another suffix") << ".qly-AbC123.part" << "file" << 48 << false << false;
        QTest::newRow("a longer suffix") << ".qly-AbC123.tmp2" << "file" << 48 << false << false;
        QTest::newRow("not ASCII") << QString::fromUtf8(".qly-AbC12\xC3\xA9.tmp") << "file" << 48 << false << false;
        QTest::newRow("without the dot") << "qly-AbC123.tmp" << "file" << 48 << false << false;
        QTest::newRow("a link, and its target") << ".qly-AbC123.tmp" << "link" << 48 << false << false;
        QTest::newRow("a linked folder holding one") << "Linked" << "linked folder" << 48 << false << false;
        QTest::newRow("a folder") << ".qly-AbC123.tmp" << "folder" << 48 << false << false;
        // The sync-state progress pattern, 16 hex digits then .json. and six characters, goes only
        // in the Account folder; the Data folder, a 15-digit name and the finished state file are
        // all kept.
        QTest::newRow("a state's progress save in the account folder")
            << "sync-state-0123456789abcdef.json.Ab12Cd" << "file" << 48 << true << true;
        QTest::newRow("a state's progress save in the data folder")
            << "sync-state-0123456789abcdef.json.Ab12Cd" << "file" << 48 << false << false;
        QTest::newRow("a state's progress save with 15 hex digits")
            << "sync-state-0123456789abcde.json.Ab12Cd" << "file" << 48 << true << false;
        QTest::newRow("a state's progress save, a day old less an hour")
            << "sync-state-0123456789abcdef.json.Ab12Cd" << "file" << 23 << true << false;
        QTest::newRow("the state itself") << "sync-state-0123456789abcdef.json" << "file" << 48 << true << false;
    }

    void leftoversOfItsOwnPatternGo()
    {
        QFETCH(QString, entry);
        QFETCH(QString, make);
        QFETCH(int, hours);
        QFETCH(bool, account);
        QFETCH(bool, goes);
        // folder is what gets scanned; outside sits beside it, is never scanned, and holds the
        // targets of link rows.
        const QString base = TestEnv::workDir() + "/leftovers-" + QTest::currentDataTag();
        const QString folder = base + "/folder";
        const QString outside = base + "/outside";
        const QString path = folder + "/" + entry;
        // Creates any subfolders the entry names, such as Sermons/2024 or .hidden.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QDir().mkpath(outside));
        // A young file with an unrelated name that must survive every row.
        QVERIFY(TestEnv::writeFile(folder + "/keep.json", "kept"));
        QString target;
        if (make == "file") {
            QVERIFY(TestEnv::writeFile(path, "cut off"));
        } else if (make == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (make == "link") {
            // The link's target has the pattern name and the same age, so it would be removed if
            // the scan followed the link.
            target = outside + "/.qly-XyZ789.tmp";
            QVERIFY(TestEnv::writeFile(target, "target"));
            QVERIFY(makeOld(target, hours));
            QVERIFY(QFile::link(target, path));
        } else {
            // Any other make value: entry is a link named Linked pointing at outside, whose old
            // pattern file must not be reached through it.
            target = outside + "/.qly-XyZ789.tmp";
            QVERIFY(TestEnv::writeFile(target, "inside a linked folder"));
            QVERIFY(makeOld(target, hours));
            QVERIFY(QFile::link(outside, path));
        }
        // Ages the entry itself; for links, the link and not its target.
        QVERIFY(makeOld(path, hours));

        const int removed = WholeFile::removeLeftovers(
            folder, account ? WholeFile::LeftoverFolder::Account : WholeFile::LeftoverFolder::Data);
        // The return value counts removed entries, at most one in these rows.
        QCOMPARE(removed, goes ? 1 : 0);
        QCOMPARE(existsHere(path), !goes);
        QVERIFY(existsHere(folder + "/keep.json"));
        // A target that still reads as non-empty was neither removed nor truncated.
        if (!target.isEmpty())
            QCOMPARE(TestEnv::readFile(target).isEmpty(), false);
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
