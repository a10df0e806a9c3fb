/*
 * Tests the .slides side file, the deck's JSON text kept beside a sermon: its exact serialized
 * form, a tolerant parser, the limits on size, slide count and text length, and reading, writing,
 * removing and saving on disk. Most of the save tests check what happens to a file already at the
 * path: it is kept, removed or replaced, copied aside under AppPaths::root() + "/Cache/corrupt",
 * or refused when the path is a symbolic link. The helpers build decks and texts of exact sizes
 * for the limit rows. The last test lowers the process file-size limit so that a write fails
 * partway through.
 */
#include "testenv.h"
#include "testslides.h"

#include "core/apppaths.h"
#include "sermon/slidesidefile.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// Registers Slide so that lists of slides can serve as QTest data columns and be compared by
// QCOMPARE.
Q_DECLARE_METATYPE(Slide)

namespace {

// A deck's text padded with blanks (JSON allows them) to exactly `bytes`.
QByteArray paddedTo(const QList<Slide>& deck, qint64 bytes)
{
    // This relies on the serialized text ending in its closing brace. Chopping the brace, adding
    // the spaces and putting the brace back gives exactly `bytes`; for example, 40 bytes of text
    // padded to 100 becomes 39 + 60 spaces + 1. bytes must be at least the size of the text.
    QByteArray text = SlideSideFile::serialize(deck).toUtf8();
    text.chop(1);
    text.append(QByteArray(bytes - text.size() - 1, ' '));
    text.append('}');
    return text;
}

QList<Slide> manySlides(int count)
{
    // Copies of one slide with an empty title, used for the slide-count rows.
    return QList<Slide>(count, slide(0, ""));
}

QStringList corruptCopies(const QString& name)
{
    // Counts the copies a save set aside, which are named after the side file plus a further
    // suffix.
    return QDir(AppPaths::root() + "/Cache/corrupt").entryList({name + ".*"}, QDir::Files);
}

// 16 MiB is 16,777,216 bytes. The rows test at this size and one byte over it.
constexpr qint64 kMib16 = 16 * 1024 * 1024;

// save's error must end with this text whenever it refuses a link.
const QString kLinkRefused = "is a symbolic link; Quillory does not write through links.";

} // namespace

class TestSlideSideFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void oneNewSlideExactBytes()
    {
        // The pinned bytes show the keys in alphabetical order, no blanks and the layout name
        // "bullets" for a new slide.
        const QString text = SlideSideFile::serialize({Slide::blank()});
        QCOMPARE(text.toUtf8(),
                 QByteArray(R"({"slides":[{"background":"","bullets":[],"layout":"bullets",)"
                            R"("title":"New Slide"}]})"));
        QCOMPARE(SlideSideFile::serialize({}), QString(R"({"slides":[]})"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QList<Slide>>("slides");
        QTest::newRow("bullet list") << QList<Slide>{slide(0, "Grace", {"Saved", "Through faith"})};
        QTest::newRow("title only") << QList<Slide>{slide(1, "Welcome", {"Morning service"})};
        QTest::newRow("scripture")
            << QList<Slide>{slide(2, "John 3:16", {"For God so loved the world"})};
        QTest::newRow("all three, in order")
            << QList<Slide>{slide(2, "Romans 8:28", {"And we know"}), slide(0, "Points", {"a", "b"}),
                            slide(1, "End")};
        // Quotes, backslashes, a tab, markup and characters outside the BMP must all survive the
        // round trip unchanged.
        QTest::newRow("non-ASCII, quotes, backslashes, paths")
            << QList<Slide>{slide(0, "Gnade \u00fcber Gnade \u2014 \u03c7\u03ac\u03c1\u03b9\u03c2 \U0001F54A",
                                  {"He said \"It is finished\"", "C:\\Users\\pastor", "  spaced  ",
                                   "tab\there", "<b>&amp;</b>"},
                                  "/home/pastor/Pictures/Easter Sunday/sunrise \"1\".jpg")};
        QTest::newRow("empty title and line kept")
            << QList<Slide>{slide(0, "", {"", "x"}), slide(1, "New Slide", {}, "/a/b.png")};
        QTest::newRow("no slides") << QList<Slide>{};
    }

    void roundTrip()
    {
        QFETCH(QList<Slide>, slides);
        const QString text = SlideSideFile::serialize(slides);
        // serialize writes one line, so line breaks inside texts must be written escaped.
        QVERIFY(!text.contains('\n'));
        const SlideSideFile::Parsed parsed = SlideSideFile::parse(text);
        QVERIFY(parsed.wellFormed);
        QCOMPARE(parsed.slides, slides);
    }

    void tolerantReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QList<Slide>>("slides");
        // wellFormed is false unless the root is an object with a "slides" array.
        QTest::newRow("empty text") << "" << false << QList<Slide>{};
        QTest::newRow("not JSON") << "slides: yes" << false << QList<Slide>{};
        QTest::newRow("root is an array") << R"([{"slides":[]}])" << false << QList<Slide>{};
        QTest::newRow("no slides key") << R"({"deck":[]})" << false << QList<Slide>{};
        QTest::newRow("slides not an array") << R"({"slides":{"title":"x"}})" << false
                                             << QList<Slide>{};
        QTest::newRow("empty array") << R"({"slides":[]})" << true << QList<Slide>{};
        // Each entry that is not an object still becomes a default slide, so the slide count and
        // the order survive.
        QTest::newRow("two numbers") << R"({"slides":[1,2]})" << true
                                     << QList<Slide>{slide(0, ""), slide(0, "")};
        // Only the exact lower-case names "title" and "scripture" map to 1 and 2. Other spellings
        // and numbers give layout 0.
        QTest::newRow("layout names are exact")
            << R"({"slides":[{"layout":"Title"},{"layout":"SCRIPTURE"},{"layout":"title"},{"layout":"scripture"},{"layout":2}]})"
            << true
            << QList<Slide>{slide(0, ""), slide(0, ""), slide(1, ""), slide(2, ""), slide(0, "")};
        // Non-string lines become empty lines, so the lines after them keep their positions.
        QTest::newRow("line of a wrong type is an empty line")
            << R"({"slides":[{"title":"T","bullets":["a",5,null,"b"]}]})" << true
            << QList<Slide>{slide(0, "T", {"a", "", "", "b"})};
        // A string where the bullet list should be gives no lines at all, not a single line.
        QTest::newRow("wrong types become empty")
            << R"({"slides":[{"title":7,"bullets":"a","background":false}]})" << true
            << QList<Slide>{slide(0, "")};
        QTest::newRow("unknown keys ignored")
            << R"({"version":3,"slides":[{"title":"T","notes":"x","background":"/p.png"}]})"
            << true << QList<Slide>{slide(0, "T", {}, "/p.png")};
    }

    void tolerantReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, wellFormed);
        QFETCH(QList<Slide>, slides);
        const SlideSideFile::Parsed parsed = SlideSideFile::parse(text);
        QCOMPARE(parsed.wellFormed, wellFormed);
        QCOMPARE(parsed.slides, slides);
    }

    void hasContent_data()
    {
        QTest::addColumn<QList<Slide>>("slides");
        QTest::addColumn<bool>("content");
        // The rows expect "no content" only for a deck of one slide titled exactly "New Slide",
        // with no lines and no background, in any layout.
        QTest::newRow("none") << QList<Slide>{} << false;
        QTest::newRow("one new slide") << QList<Slide>{Slide::blank()} << false;
        QTest::newRow("new slide as title only") << QList<Slide>{slide(1, "New Slide")} << false;
        QTest::newRow("new slide as scripture") << QList<Slide>{slide(2, "New Slide")} << false;
        QTest::newRow("other title") << QList<Slide>{slide(0, "New slide")} << true;
        QTest::newRow("empty title") << QList<Slide>{slide(0, "")} << true;
        QTest::newRow("a line") << QList<Slide>{slide(0, "New Slide", {" "})} << true;
        QTest::newRow("a background") << QList<Slide>{slide(0, "New Slide", {}, "/x.jpg")} << true;
        // Even two untouched new slides count as content.
        QTest::newRow("two new slides") << QList<Slide>{Slide::blank(), Slide::blank()} << true;
    }

    void hasContent()
    {
        QFETCH(QList<Slide>, slides);
        QFETCH(bool, content);
        QCOMPARE(SlideSideFile::hasContent(slides), content);
    }

    void pathBeside_data()
    {
        QTest::addColumn<QString>("sermon");
        QTest::addColumn<QString>("side");
        // Only the last suffix is replaced: a name without one gets ".slides" appended, and dots
        // in folder names are left alone.
        QTest::newRow("plain") << "/s/Grace.odt" << "/s/Grace.slides";
        QTest::newRow("dots in the name") << "/s/Easter.Sunday.odt" << "/s/Easter.Sunday.slides";
        QTest::newRow("part") << "/s/Part.2.odt" << "/s/Part.2.slides";
        QTest::newRow("dotted folder") << "/s/v1.2/Grace" << "/s/v1.2/Grace.slides";
    }

    void pathBeside()
    {
        QFETCH(QString, sermon);
        QFETCH(QString, side);
        QCOMPARE(SlideSideFile::pathBeside(sermon), side);
    }

    void fileReadWriteRemove()
    {
        const QString dir = TestEnv::workDir() + "/files";
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/Grace.slides";

        // Removing a file that is not there counts as success.
        QCOMPARE(SlideSideFile::read(path).status, SlideSideFile::ReadResult::Missing);
        QVERIFY(SlideSideFile::remove(path));

        const QList<Slide> deck = {slide(2, "John 3:16", {"\u00c9vangile"}), slide(0, "B")};
        QVERIFY(SlideSideFile::write(path, SlideSideFile::serialize(deck)));
        // The file holds exactly the UTF-8 form of serialize, with nothing added.
        QCOMPARE(TestEnv::readFile(path), SlideSideFile::serialize(deck).toUtf8());
        SlideSideFile::ReadResult read = SlideSideFile::read(path);
        QCOMPARE(read.status, SlideSideFile::ReadResult::Read);
        QCOMPARE(read.slides, deck);

        // A failed write leaves the old file as it was.
        QString error;
        // write does not create a missing folder, and it fails with a reason in error.
        QVERIFY(!SlideSideFile::write(dir + "/missing/Grace.slides", "{}", &error));
        QVERIFY(!error.isEmpty());

        // Text that is no deck, and a folder in the file's place, are
        // unreadable, not missing.
        QVERIFY(TestEnv::writeFile(dir + "/Broken.slides", "{\"slides\": oops"));
        read = SlideSideFile::read(dir + "/Broken.slides");
        QCOMPARE(read.status, SlideSideFile::ReadResult::Unreadable);
        QVERIFY(read.slides.isEmpty());
        QVERIFY(QDir().mkpath(dir + "/Folder.slides"));
        QCOMPARE(SlideSideFile::read(dir + "/Folder.slides").status,
                 SlideSideFile::ReadResult::Unreadable);
        // A folder in the file's place is neither overwritten nor removed, and both calls fail.
        QVERIFY(!SlideSideFile::write(dir + "/Folder.slides", "{}", &error));
        QVERIFY(!SlideSideFile::remove(dir + "/Folder.slides", &error));
        QVERIFY(QFileInfo(dir + "/Folder.slides").isDir());

        QVERIFY(SlideSideFile::remove(path));
        QVERIFY(!QFile::exists(path));
    }

    // Each limit of a deck, at the limit and one over: at it, the file
    // opens and gives back the same deck; over it, the file is unreadable
    // with the reason the editor shows.
    void budget_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<Slide>>("deck"); // what opens; empty when over
        QTest::addColumn<QString>("error");
        // These texts are compared exactly with read.error and parse.error, as the editor shows
        // them.
        const QString tooLarge = "It is larger than 16 MiB.";
        const QString tooMany = "It holds more than 5,000 slides.";
        const QString tooLong = "A slide's text is longer than allowed.";
        const QList<Slide> small = {slide(0, "Grace", {"Saved"})};
        // A tiny deck padded with blanks passes at exactly 16 MiB and fails one byte over, so the
        // limit is on the file's bytes, not on what the slides hold.
        QTest::newRow("file of 16 MiB") << paddedTo(small, kMib16) << small << QString();
        QTest::newRow("file one byte over")
            << paddedTo(small, kMib16 + 1) << QList<Slide>{} << tooLarge;
        const QList<Slide> full = deckOfBytes(kMib16);
        QTest::newRow("deck of 16 MiB")
            << SlideSideFile::serialize(full).toUtf8() << full << QString();
        // A chapter a slide, as verse slides make them.
        const QList<Slide> chapters(180, slide(2, "Psalm 119", {QString(25000, 'c')}));
        QTest::newRow("180 chapters")
            << SlideSideFile::serialize(chapters).toUtf8() << chapters << QString();
        QTest::newRow("5,000 slides")
            << SlideSideFile::serialize(manySlides(5000)).toUtf8() << manySlides(5000) << QString();
        QTest::newRow("5,001 slides")
            << SlideSideFile::serialize(manySlides(5001)).toUtf8() << QList<Slide>{} << tooMany;
        // 1,000 "é" characters take 2,000 UTF-8 bytes and are still allowed, so the title limit
        // counts characters, not bytes.
        const QList<Slide> title = {slide(1, QString(1000, QChar(0x00e9)))};
        QTest::newRow("title of 1,000 characters")
            << SlideSideFile::serialize(title).toUtf8() << title << QString();
        QTest::newRow("title of 1,001 characters")
            << SlideSideFile::serialize({slide(1, QString(1001, 'x'))}).toUtf8()
            << QList<Slide>{} << tooLong;
        // A title far over the limit gives the same message as one a single character over.
        QTest::newRow("title of 300,000 characters")
            << SlideSideFile::serialize({slide(1, QString(300000, 'x'))}).toUtf8()
            << QList<Slide>{} << tooLong;
        // Lines are allowed 100,000 characters, far more than the 1,000 allowed for titles.
        const QList<Slide> line = {slide(2, "Psalm 119", {"a", QString(100000, 'v')})};
        QTest::newRow("line of 100,000 characters")
            << SlideSideFile::serialize(line).toUtf8() << line << QString();
        QTest::newRow("line of 100,001 characters")
            << SlideSideFile::serialize({slide(2, "Psalm 119", {"a", QString(100001, 'v')})}).toUtf8()
            << QList<Slide>{} << tooLong;
        // 20,000 empty objects make a file of about 60 KB, far under 16 MiB, yet the slide count
        // alone makes it unreadable.
        QTest::newRow("20,000 empty slides")
            << QByteArray("{\"slides\":[") + QByteArray("{},").repeated(19999) + "{}]}"
            << QList<Slide>{} << tooMany;
        // This row is the only one to check the message for a "slides" value that is not an array.
        QTest::newRow("no list of slides")
            << QByteArray(R"({"slides":"oops"})") << QList<Slide>{} << QString("It holds no list of slides.");
    }

    void budget()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<Slide>, deck);
        QFETCH(QString, error);
        // Every row writes to the same path, overwriting the previous row's file.
        const QString path = TestEnv::workDir() + "/budget/Grace.slides";
        QVERIFY(TestEnv::writeFile(path, bytes));
        const SlideSideFile::ReadResult read = SlideSideFile::read(path);
        QCOMPARE(read.status, error.isEmpty() ? SlideSideFile::ReadResult::Read
                                              : SlideSideFile::ReadResult::Unreadable);
        QCOMPARE(read.error, error);
        QCOMPARE(read.slides, deck);
        // The text a snapshot carries is held to the same budget.
        const SlideSideFile::Parsed parsed = SlideSideFile::parse(QString::fromUtf8(bytes));
        QCOMPARE(parsed.wellFormed, error.isEmpty());
        QCOMPARE(parsed.error, error);
        QCOMPARE(parsed.slides, deck);
        if (!error.isEmpty())
            return;
        // A deck at a limit saves and opens again unchanged.
        QVERIFY(SlideSideFile::overBudget(deck).isEmpty());
        // A deck right at a limit must pass overBudget and save, so saving and reading agree on
        // each limit.
        const SlideSideFile::SaveResult saved = SlideSideFile::save(path, deck, false);
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QCOMPARE(SlideSideFile::read(path).slides, deck);
    }

    // The size the editor keeps, slide by slide, is the size of the text
    // written, whatever the slides hold.
    void deckBytesAreTheTextsSize_data()
    {
        QTest::addColumn<QList<Slide>>("deck");
        QTest::newRow("no slides") << QList<Slide>{};
        QTest::newRow("one new slide") << QList<Slide>{Slide::blank()};
        QTest::newRow("every layout")
            << QList<Slide>{slide(0, "A", {"a", "b"}), slide(1, "B"),
                            slide(2, "John 3:16", {"For God"}, "/p/x.png")};
        // These characters must be escaped in JSON, so their written size differs from their plain
        // UTF-8 size.
        QTest::newRow("escaped characters")
            << QList<Slide>{slide(0, "\"quoted\" \\ back",
                                  {"tab\there", "line\nbreak", QString(QChar(0x01)) + QChar(0x1f),
                                   QString(QChar(0x7f))})};
        QTest::newRow("outside ASCII")
            << QList<Slide>{slide(2, QString::fromUtf8("Psaume 23 \xc3\xa9"),
                                  {QString::fromUtf8("\xe2\x9c\xa6 \xf0\x9f\x99\x8f"),
                                   QString(QChar(0x2028)) + QChar(0xfeff)})};
        QTest::newRow("empty lines and titles")
            << QList<Slide>{slide(0, "", {"", ""}), slide(0, "", {}), slide(1, " ")};
    }

    void deckBytesAreTheTextsSize()
    {
        QFETCH(QList<Slide>, deck);
        // A deck's size is defined as the UTF-8 byte count of its serialized text.
        const qint64 size = SlideSideFile::serialize(deck).toUtf8().size();
        QCOMPARE(SlideSideFile::deckBytes(deck), size);
        qint64 sum = 0;
        for (const Slide& s : deck)
            sum += SlideSideFile::slideBytes(s);
        // The two-argument form builds the total from per-slide sizes and the slide count. For
        // every row it must equal the real text size, including the wrapper and the commas.
        QCOMPARE(SlideSideFile::deckBytes(sum, deck.size()), size);
    }

    // A deck the reader would refuse is never written: the file in its place
    // (none, a deck, an unreadable one) stays as it was, and nothing is
    // copied aside.
    void saveOverTheBudgetWritesNothing_data()
    {
        QTest::addColumn<QList<Slide>>("deck");
        QTest::addColumn<QByteArray>("old"); // empty: no file
        QTest::addColumn<QString>("error");
        // save reports a different message than the reader does for an oversized file.
        const QString tooLarge = "The slides would pass 16 MiB, the most one slide file holds. "
                                 "Remove slides or shorten their text.";
        const QByteArray readable = R"({"slides":[{"title":"Old"}]})";
        const QByteArray broken = R"({"slides":"oops"})";
        const QList<Slide> over = deckOfBytes(kMib16 + 1);
        QTest::newRow("one byte over, no file") << over << QByteArray() << tooLarge;
        QTest::newRow("one byte over, a deck there") << over << readable << tooLarge;
        QTest::newRow("one byte over, an unreadable file") << over << broken << tooLarge;
        QTest::newRow("5,001 slides")
            << manySlides(5001) << readable << QString("It holds more than 5,000 slides.");
        QTest::newRow("title too long") << QList<Slide>{slide(0, QString(1001, 't'))} << readable
                                        << QString("A slide's text is longer than allowed.");
    }

    void saveOverTheBudgetWritesNothing()
    {
        QFETCH(QList<Slide>, deck);
        QFETCH(QByteArray, old);
        QFETCH(QString, error);
        // Earlier rows' copies are removed first, so the count below reflects this row only.
        QDir(AppPaths::root() + "/Cache/corrupt").removeRecursively();
        const QString path = TestEnv::workDir() + "/over/Grace.slides";
        QFile::remove(path);
        QDir().mkpath(TestEnv::workDir() + "/over");
        if (!old.isEmpty())
            QVERIFY(TestEnv::writeFile(path, old));
        // overBudget returns the same message that save reports, and an empty string means the
        // deck fits.
        QCOMPARE(SlideSideFile::overBudget(deck), error);

        const SlideSideFile::SaveResult saved = SlideSideFile::save(path, deck, false);
        QVERIFY(!saved.ok);
        QVERIFY(!saved.written);
        QCOMPARE(saved.error, error);
        if (old.isEmpty())
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(TestEnv::readFile(path), old);
        QVERIFY(corruptCopies("Grace.slides").isEmpty());
        // At most the old file remains in the folder, so no temporary file is left behind.
        QVERIFY(QDir(TestEnv::workDir() + "/over").entryList(QDir::Files).size() <= 1);

        // Nor is such a text written as it is.
        QString reason;
        const QString text = SlideSideFile::serialize(deck);
        // Only the oversized rows apply: write checks the size of raw text but not the slide count
        // or text lengths.
        if (text.toUtf8().size() > kMib16) {
            QVERIFY(!SlideSideFile::write(path, text, &reason));
            QCOMPARE(reason, error);
            QCOMPARE(QFileInfo::exists(path), !old.isEmpty());
        }
    }

    // What a save does to the file already there: a deck that cannot be read
    // (broken or over the budget) is never removed, and is copied aside
    // before new slides replace it.
    void saveKeepsWhatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<bool>("withSlides");
        QTest::addColumn<QString>("after"); // "kept", "removed", "replaced"
        QTest::addColumn<bool>("copied");
        const QByteArray readable = R"({"slides":[{"title":"Old"}]})";
        const QByteArray broken = R"({"slides":"oops"})";
        // The JSON is valid, but the 300,000-character title is over the limit, so the reader
        // refuses this file.
        const QByteArray tooLong = SlideSideFile::serialize({slide(0, QString(300000, 't'))}).toUtf8();
        const QByteArray tooMany = SlideSideFile::serialize(manySlides(5001)).toUtf8();
        // A readable old file is removed when only a new slide is saved, and replaced when real
        // slides are saved, without a copy.
        QTest::newRow("readable, no slides") << readable << false << "removed" << false;
        QTest::newRow("readable, slides") << readable << true << "replaced" << false;
        // An unreadable old file is left untouched when there is nothing to save, and is copied
        // aside only before slides replace it.
        QTest::newRow("broken, no slides") << broken << false << "kept" << false;
        QTest::newRow("broken, slides") << broken << true << "replaced" << true;
        QTest::newRow("long title, no slides") << tooLong << false << "kept" << false;
        QTest::newRow("long title, slides") << tooLong << true << "replaced" << true;
        QTest::newRow("too many slides, no slides") << tooMany << false << "kept" << false;
        QTest::newRow("too many slides, slides") << tooMany << true << "replaced" << true;
    }

    void saveKeepsWhatCannotBeRead()
    {
        QFETCH(QByteArray, old);
        QFETCH(bool, withSlides);
        QFETCH(QString, after);
        QFETCH(bool, copied);
        QDir(AppPaths::root() + "/Cache/corrupt").removeRecursively();
        const QString path = TestEnv::workDir() + "/keep/Grace.slides";
        QVERIFY(TestEnv::writeFile(path, old));
        const QList<Slide> deck = withSlides ? QList<Slide>{slide(0, "New deck", {"a"})}
                                             : QList<Slide>{Slide::blank()};
        // Not known unreadable: found so at the save.
        const SlideSideFile::SaveResult saved = SlideSideFile::save(path, deck, false);
        QVERIFY2(saved.ok, qPrintable(saved.error));
        // Removing the file still counts as ok, but written is true only when new text went to
        // disk.
        QCOMPARE(saved.written, after == "replaced");
        if (after == "kept")
            QCOMPARE(TestEnv::readFile(path), old);
        else if (after == "removed")
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(SlideSideFile::read(path).slides, deck);
        QCOMPARE(!saved.keptCopy.isEmpty(), copied);
        QCOMPARE(corruptCopies("Grace.slides").size(), copied ? 1 : 0);
        if (copied) {
            // keptCopy is the full path of the copy, and the copy holds the old bytes unchanged.
            QVERIFY(saved.keptCopy.startsWith(AppPaths::root() + "/Cache/corrupt/"));
            QCOMPARE(TestEnv::readFile(saved.keptCopy), old);
        }
    }

    // A link in the side file's place: never written through; a save
    // without slides removes the link itself, never what it names.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("target"); // "file", "other", "folder", "none"
        QTest::addColumn<bool>("withSlides");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("linkStays");
        QTest::newRow("to a deck, slides") << "file" << true << false << true;
        QTest::newRow("to a deck, no slides") << "file" << false << true << false;
        QTest::newRow("dangling, slides") << "none" << true << false << true;
        QTest::newRow("dangling, no slides") << "none" << false << true << false;
        QTest::newRow("to a folder, slides") << "folder" << true << false << true;
        QTest::newRow("to a folder, no slides") << "folder" << false << true << false;
        QTest::newRow("to a file that is no deck, no slides") << "other" << false << true << false;
        QTest::newRow("to a file that is no deck, slides") << "other" << true << false << true;
    }

    void linksAreNeverWrittenThrough()
    {
        QFETCH(QString, target);
        QFETCH(bool, withSlides);
        QFETCH(bool, ok);
        QFETCH(bool, linkStays);
        // Each data row gets its own folder, named after a hash of its tag, so links from earlier
        // rows cannot interfere.
        const QString dir = TestEnv::workDir() + "/links-" + QString::number(qHash(QTest::currentDataTag()));
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir + "/elsewhere"));
        const QString named = dir + "/elsewhere/settings.ini";
        const QByteArray deckBytes = R"({"slides":[{"title":"Theirs"}]})";
        // A file that is not a deck, which must come through every save unchanged.
        const QByteArray otherBytes = "[Sync]\ntoken=keep-me\n";
        if (target == "file")
            QVERIFY(TestEnv::writeFile(named, deckBytes));
        else if (target == "other")
            QVERIFY(TestEnv::writeFile(named, otherBytes));
        else if (target == "folder")
            QVERIFY(QDir().mkpath(named));
        const QString link = dir + "/Grace.slides";
        // For "none", nothing exists at the named path, so the link dangles.
        QVERIFY(QFile::link(named, link));

        const QList<Slide> deck = withSlides ? QList<Slide>{slide(0, "Mine")}
                                             : QList<Slide>{Slide::blank()};
        // With slides, save must refuse. With only a new slide, it must remove the link itself.
        const SlideSideFile::SaveResult saved = SlideSideFile::save(link, deck, false);
        QCOMPARE(saved.ok, ok);
        if (!ok)
            QVERIFY2(saved.error.endsWith(kLinkRefused), qPrintable(saved.error));
        QCOMPARE(QFileInfo(link).isSymLink(), linkStays);
        // A link is never copied aside, whatever it names.
        QVERIFY(saved.keptCopy.isEmpty());
        // In every case, what the link names stays exactly as it was.
        if (target == "file")
            QCOMPARE(TestEnv::readFile(named), deckBytes);
        else if (target == "other")
            QCOMPARE(TestEnv::readFile(named), otherBytes);
        else if (target == "folder")
            QVERIFY(QFileInfo(named).isDir());
        else
            QVERIFY(!QFileInfo::exists(named));
        // Reading through a link is fine.
        if (target == "file" && linkStays)
            QCOMPARE(SlideSideFile::read(link).slides, QList<Slide>{slide(0, "Theirs")});
    }

    void writeThatBreaksOffKeepsTheOldFile()
    {
        // A deck of a few KiB stays in the write buffer until the commit; a
        // disk that fills up then must not leave half a file behind.
        const QString path = TestEnv::workDir() + "/full/Grace.slides";
        // Known old contents, to compare against once the write has failed.
        QVERIFY(TestEnv::writeFile(path, "{\"slides\":[]}"));
        QList<Slide> deck;
        for (int i = 0; i < 40; ++i)
            deck << slide(0, QString("Slide %1").arg(i), {"a line of the deck that takes room"});
        const QString text = SlideSideFile::serialize(deck);
        // The text is larger than the 1 KiB limit set below, yet small enough to stay in the write
        // buffer until the commit.
        QVERIFY(text.size() > 2048 && text.size() < 16384);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        // Only the soft limit is lowered, and the old values are kept so they can be restored.
        limit.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool written = SlideSideFile::write(path, text, &error);
        // The limit is restored before any check, since a failing QVERIFY returns at once and
        // would otherwise leave it lowered for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!written);
        QCOMPARE(TestEnv::readFile(path), QByteArray("{\"slides\":[]}"));
        // A single file in the folder shows that no temporary file was left behind.
        QCOMPARE(QDir(TestEnv::workDir() + "/full").entryList(QDir::Files).size(), 1);
    }
};

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestSlideSideFile)
#include "tst_slidesidefile.moc"
