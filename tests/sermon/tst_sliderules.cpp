/*
 * Qt Test checks for the slide rules that need no screen: how scripture text is scaled by length,
 * how texts are joined and split into lines, how a presentation screen is picked, verse titles and
 * verse look-up, picture names in the ODP export, and how background folders are found and scanned
 * on disk. The fixture from translation() has deliberate quirks that the look-up rows rely on:
 * chapter numbers that differ from their position, a blank verse and a later duplicate book. The
 * disk tests work under TestEnv::workDir(), which initTestCase prepares once.
 */
#include "testenv.h"

#include "sermon/odppresentation.h"
#include "sermon/slidepicture.h"
#include "sermon/slidebackgrounds.h"
#include "sermon/sliderules.h"

#include <QDir>
#include <QtTest>

namespace {

// John gets three chapters of 20 verses each, with texts padded by spaces, like "  j3.16 ". Romans
// gets eight chapters, and only the eighth holds verses. A copy of John is then placed after
// Romans.
BibleTranslation translation()
{
    BibleTranslation t;
    t.name = "Test Version";
    Book john;
    john.number = 43;
    john.name = "John";
    for (int c = 1; c <= 3; ++c) {
        Chapter chapter;
        // Numbered 10 + c: chapters are taken by position, not number.
        chapter.number = 10 + c;
        for (int v = 1; v <= 20; ++v)
            chapter.verses.append({v, QStringLiteral("  j%1.%2 ").arg(c).arg(v)});
        john.chapters.append(chapter);
    }
    // A second John later in the file is never looked at.
    Book secondJohn = john;
    // Indexes 2 and 15 are chapter 3, verse 16, the verse the first look-up row reads. Taking it
    // from the copy would give "other" instead of "j3.16".
    secondJohn.chapters[2].verses[15].text = "other";
    Book romans;
    romans.number = 45;
    romans.name = "Romans";
    Chapter eight;
    eight.number = 8;
    for (int v = 1; v <= 30; ++v)
        eight.verses.append({v, v == 29 ? QString("   ") : QStringLiteral("r%1").arg(v)});
    for (int c = 1; c <= 8; ++c)
        romans.chapters.append(c == 8 ? eight : Chapter{c, {}});
    // John comes before its copy, so book number 43 must resolve to the first match.
    t.books = {john, romans, secondJohn};
    return t;
}

// Every reference is marked valid, so each look-up row tests the book, chapter and verse checks
// rather than a failed parse.
ReferenceComponents reference(int book, int chapter, int first, int last)
{
    ReferenceComponents r;
    r.bookNumber = book;
    r.chapter = chapter;
    r.verseStart = first;
    r.verseEnd = last;
    r.valid = true;
    return r;
}

} // namespace

class TestSlideRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void fontScale_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("pointsAt1080");
        QTest::addColumn<int>("odpPoints");
        // The bands are up to 80 characters for 1.0, 81-150 for 0.85, 151-250 for 0.7, 251-400 for
        // 0.55 and above that 0.45. Each band is tested at both of its edges.
        QTest::newRow("empty") << 0 << 1.0 << 77 << 40;
        QTest::newRow("80") << 80 << 1.0 << 77 << 40;
        QTest::newRow("81") << 81 << 0.85 << 65 << 34;
        QTest::newRow("150") << 150 << 0.85 << 65 << 34;
        QTest::newRow("151") << 151 << 0.7 << -1 << 28;
        QTest::newRow("250") << 250 << 0.7 << -1 << 28;
        QTest::newRow("251") << 251 << 0.55 << -1 << 22;
        QTest::newRow("400") << 400 << 0.55 << -1 << 22;
        QTest::newRow("401") << 401 << 0.45 << 34 << 18;
        QTest::newRow("5000") << 5000 << 0.45 << 34 << 18;
    }

    void fontScale()
    {
        QFETCH(int, length);
        QFETCH(double, factor);
        QFETCH(int, pointsAt1080);
        QFETCH(int, odpPoints);
        const QString text(length, QChar('a'));
        QCOMPARE(SlideRules::scriptureFontScale(text), factor);
        // The sizes the rule names at H = 1080 (-1: not named).
        if (pointsAt1080 >= 0)
            QCOMPARE(int(SlideRules::scriptureFontScale(text) * 1080.0 / 14), pointsAt1080);
        // The ODP point size follows the same bands, as 40, 34, 28, 22 and 18.
        QCOMPARE(OdpPresentation::verseFontSize(text), odpPoints);
    }

    void fontScaleCountsUtf16Units()
    {
        // 40 characters outside the BMP are 80 code units: still 1.0; 41 are 82.
        QCOMPARE(SlideRules::scriptureFontScale(QString("\U0001F54A").repeated(40)), 1.0);
        QCOMPARE(SlideRules::scriptureFontScale(QString("\U0001F54A").repeated(41)), 0.85);
    }

    void joinedTexts()
    {
        // The double space that is kept shows the pieces are joined first and only the whole
        // result is trimmed, not each piece.
        QCOMPARE(SlideRules::verseText({" For God ", "so loved "}), QString("For God  so loved"));
        // "a" and "b " come out as "a  b": the expected text has two blanks between the pieces and
        // no trailing blank.
        QCOMPARE(SlideRules::subtitleText({"a", "b "}), QString("a  b"));
        // A subtitle made only of blanks becomes the empty string, not a single space.
        QCOMPARE(SlideRules::subtitleText({"  "}), QString());
    }

    void linesFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        // Only truly empty lines are dropped. A line of spaces is kept, and a trailing newline
        // adds no line.
        QTest::newRow("empty lines dropped") << "a\n\nb\n" << QStringList{"a", "b"};
        QTest::newRow("spaces stay") << "a\n   \nb" << QStringList{"a", "   ", "b"};
        QTest::newRow("only newlines") << "\n\n" << QStringList{};
    }

    void linesFromText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SlideRules::linesFromText(text), lines);
    }

    void listEntryText()
    {
        // The index counts from zero and is shown from one. The title is placed verbatim: "%1" is
        // not filled in again and markup stays as it is.
        QCOMPARE(SlideRules::listEntryText(0, "New Slide"), QString("Slide 1: New Slide"));
        QCOMPARE(SlideRules::listEntryText(11, "%1 <b>"), QString("Slide 12: %1 <b>"));
    }

    void presentationScreen_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("target");
        // The expected rule: one screen is used as it is; with several, the first screen is used
        // unless the window is already on it, in which case the second is used; with none, the
        // result is -1.
        QTest::newRow("one screen") << 1 << 0 << 0;
        QTest::newRow("two, on the first") << 2 << 0 << 1;
        QTest::newRow("two, on the second") << 2 << 1 << 0;
        QTest::newRow("three, on the first") << 3 << 0 << 1;
        QTest::newRow("three, on the second") << 3 << 1 << 0;
        QTest::newRow("three, on the third") << 3 << 2 << 0;
        QTest::newRow("on no listed screen") << 2 << -1 << 0;
        QTest::newRow("no screens") << 0 << -1 << -1;
    }

    void presentationScreen()
    {
        QFETCH(int, count);
        QFETCH(int, own);
        QFETCH(int, target);
        QCOMPARE(SlideRules::presentationScreen(count, own), target);
    }

    void screenNamed()
    {
        // The duplicate "HDMI-1" resolves to index 2, so the last match wins; a name that is not
        // listed gives -1.
        const QStringList names = {"HDMI-1", "VGA", "HDMI-1"};
        QCOMPARE(SlideRules::screenNamed(names, "VGA"), 1);
        QCOMPARE(SlideRules::screenNamed(names, "HDMI-1"), 2);
        QCOMPARE(SlideRules::screenNamed(names, "DP-3"), -1);
    }

    void verseTitle()
    {
        // A range that ends where it starts, or before it, is titled with the first verse only.
        QCOMPARE(SlideRules::verseTitle("John", 3, 16, 16), QString("John 3:16"));
        QCOMPARE(SlideRules::verseTitle("Romans", 8, 28, 30), QString("Romans 8:28-30"));
        QCOMPARE(SlideRules::verseTitle("John", 3, 16, 10), QString("John 3:16"));
    }

    void lookUpVerses_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");
        // Chapter 3 is the third entry, numbered 13 in the fixture, and its padded text comes back
        // trimmed.
        QTest::newRow("one verse, chapter by position") << 43 << 3 << 16 << 16 << true << "j3.16";
        QTest::newRow("range joined by spaces, blank verse skipped")
            << 45 << 8 << 28 << 30 << true << "r28 r30";
        // verseTitle accepts a reversed range, but the look-up reports it as not found.
        QTest::newRow("reversed range") << 43 << 3 << 16 << 10 << false << "";
        QTest::newRow("chapter past the end") << 43 << 4 << 1 << 1 << false << "";
        QTest::newRow("chapter 0") << 43 << 0 << 1 << 1 << false << "";
        // Chapter 1 has only 20 verses, so a range starting at 21 is not found.
        QTest::newRow("verse past the end") << 43 << 1 << 21 << 22 << false << "";
        QTest::newRow("book not in the translation") << 1 << 1 << 1 << 1 << false << "";
        QTest::newRow("empty chapter") << 45 << 1 << 1 << 1 << false << "";
    }

    void lookUpVerses()
    {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, found);
        QFETCH(QString, text);
        // The fixture is rebuilt for each row, so no row can affect another.
        const SlideRules::VerseLookup lookup =
            SlideRules::lookUpVerses(translation(), reference(book, chapter, first, last));
        QCOMPARE(lookup.found, found);
        QCOMPARE(lookup.text, text);
    }

    // The member name keeps a picture suffix in any letter case and
    // otherwise takes the format's; the type follows the format, whatever
    // the name says.
    void odpNames_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // The member name is "bg_" plus the index, then a suffix.
        QTest::newRow("upper-case JPG") << 2 << "/p/Sunrise.JPG" << QByteArray("jpeg") << "bg_2.JPG" << "image/jpeg";
        QTest::newRow("dots in the name") << 0 << "/p/a.b.png" << QByteArray("png") << "bg_0.png" << "image/png";
        QTest::newRow("upper-case PNG") << 3 << "/p/Cross.PNG" << QByteArray("png") << "bg_3.PNG" << "image/png";
        QTest::newRow("jpeg suffix") << 1 << "/p/x.Jpeg" << QByteArray("jpeg") << "bg_1.Jpeg" << "image/jpeg";
        // The name keeps ".jpg" while the media type follows the real format, png.
        QTest::newRow("PNG named .jpg") << 4 << "/p/lie.jpg" << QByteArray("png") << "bg_4.jpg" << "image/png";
        QTest::newRow("PNG without suffix") << 0 << "/p/picture" << QByteArray("png") << "bg_0.png" << "image/png";
        // ".ini" is no picture suffix, so the format's "jpg" is used, even though the format is
        // given as "jpeg".
        QTest::newRow("JPEG named .ini") << 5 << "/p/settings.ini" << QByteArray("jpeg") << "bg_5.jpg" << "image/jpeg";
    }

    void odpNames()
    {
        QFETCH(int, index);
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(OdpPresentation::pictureName(index, path, format), name);
        QCOMPARE(SlidePicture::mediaType(format), type);
    }

    void backgroundFolderSearch()
    {
        // The expected order of preference is the executable's folder, then its parent ("app"),
        // then the working folder. Creating the folders from the least preferred to the most
        // preferred shows, at each step, that the new folder wins.
        const QString base = TestEnv::workDir() + "/search";
        const QString exe = base + "/app/bin";
        const QString cwd = base + "/cwd";
        QVERIFY(QDir().mkpath(exe));
        QVERIFY(QDir().mkpath(cwd + "/slides/backgrounds"));
        QCOMPARE(SlideBackgrounds::findFolder(exe, cwd), cwd + "/slides/backgrounds");
        QVERIFY(QDir().mkpath(base + "/app/slides/backgrounds"));
        QCOMPARE(SlideBackgrounds::findFolder(exe, cwd), base + "/app/slides/backgrounds");
        QVERIFY(QDir().mkpath(exe + "/slides/backgrounds"));
        QCOMPARE(SlideBackgrounds::findFolder(exe, cwd), exe + "/slides/backgrounds");
        // When no candidate exists, the result is the empty string.
        QCOMPARE(SlideBackgrounds::findFolder(base + "/none", base + "/none"), QString());
    }

    void backgroundScan()
    {
        const QString root = TestEnv::workDir() + "/bg";
        for (const char* file : {"nature/b.jpg", "nature/a.png", "nature/c.jpeg", "nature/notes.txt",
                                 "church/only.PNG", "abstract/readme.md", "textures/t.jpg",
                                 "other/x.jpg"})
            QVERIFY(TestEnv::writeFile(root + "/" + file, "x"));
        // A folder whose name looks like a picture is not counted as one, and "seasonal" holds
        // nothing else.
        QVERIFY(QDir().mkpath(root + "/seasonal/folder.jpg"));
        const QList<SlideBackgrounds::Category> categories = SlideBackgrounds::scan(root);
        QStringList names;
        for (const auto& c : categories)
            names << c.label;
        // The expected labels leave out "other" despite its x.jpg, and "abstract", which has no
        // picture. The labels are capitalised and not in alphabetical order.
        QCOMPARE(names, QStringList({"Nature", "Church", "Textures"}));
        // Paths are sorted by file name, and notes.txt is left out; only.PNG counts in "church",
        // so the suffix check ignores letter case.
        QCOMPARE(categories[0].paths,
                 QStringList({root + "/nature/a.png", root + "/nature/b.jpg",
                              root + "/nature/c.jpeg"}));
        // name keeps the lower-case folder name, while label is the capitalised form.
        QCOMPARE(categories[1].name, QString("church"));
        // An empty root gives no categories rather than scanning the working folder.
        QVERIFY(SlideBackgrounds::scan(QString()).isEmpty());
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSlideRules)
#include "tst_sliderules.moc"
