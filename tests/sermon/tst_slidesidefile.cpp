#include "testenv.h"
#include "testslides.h"

#include "sermon/slidesidefile.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(Slide)

class TestSlideSideFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void oneNewSlideExactBytes()
    {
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
        QTest::newRow("empty text") << "" << false << QList<Slide>{};
        QTest::newRow("not JSON") << "slides: yes" << false << QList<Slide>{};
        QTest::newRow("root is an array") << R"([{"slides":[]}])" << false << QList<Slide>{};
        QTest::newRow("no slides key") << R"({"deck":[]})" << false << QList<Slide>{};
        QTest::newRow("slides not an array") << R"({"slides":{"title":"x"}})" << false
                                             << QList<Slide>{};
        QTest::newRow("empty array") << R"({"slides":[]})" << true << QList<Slide>{};
        QTest::newRow("two numbers") << R"({"slides":[1,2]})" << true
                                     << QList<Slide>{slide(0, ""), slide(0, "")};
        QTest::newRow("layout names are exact")
            << R"({"slides":[{"layout":"Title"},{"layout":"SCRIPTURE"},{"layout":"title"},{"layout":"scripture"},{"layout":2}]})"
            << true
            << QList<Slide>{slide(0, ""), slide(0, ""), slide(1, ""), slide(2, ""), slide(0, "")};
        QTest::newRow("line of a wrong type is an empty line")
            << R"({"slides":[{"title":"T","bullets":["a",5,null,"b"]}]})" << true
            << QList<Slide>{slide(0, "T", {"a", "", "", "b"})};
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
        QTest::newRow("none") << QList<Slide>{} << false;
        QTest::newRow("one new slide") << QList<Slide>{Slide::blank()} << false;
        QTest::newRow("new slide as title only") << QList<Slide>{slide(1, "New Slide")} << false;
        QTest::newRow("new slide as scripture") << QList<Slide>{slide(2, "New Slide")} << false;
        QTest::newRow("other title") << QList<Slide>{slide(0, "New slide")} << true;
        QTest::newRow("empty title") << QList<Slide>{slide(0, "")} << true;
        QTest::newRow("a line") << QList<Slide>{slide(0, "New Slide", {" "})} << true;
        QTest::newRow("a background") << QList<Slide>{slide(0, "New Slide", {}, "/x.jpg")} << true;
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

        QCOMPARE(SlideSideFile::read(path).status, SlideSideFile::ReadResult::Missing);
        QVERIFY(SlideSideFile::remove(path));

        const QList<Slide> deck = {slide(2, "John 3:16", {"\u00c9vangile"}), slide(0, "B")};
        QVERIFY(SlideSideFile::write(path, SlideSideFile::serialize(deck)));
        QCOMPARE(TestEnv::readFile(path), SlideSideFile::serialize(deck).toUtf8());
        SlideSideFile::ReadResult read = SlideSideFile::read(path);
        QCOMPARE(read.status, SlideSideFile::ReadResult::Read);
        QCOMPARE(read.slides, deck);

        // A failed write leaves the old file as it was.
        QString error;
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
        QVERIFY(!SlideSideFile::write(dir + "/Folder.slides", "{}", &error));
        QVERIFY(!SlideSideFile::remove(dir + "/Folder.slides", &error));
        QVERIFY(QFileInfo(dir + "/Folder.slides").isDir());

        QVERIFY(SlideSideFile::remove(path));
        QVERIFY(!QFile::exists(path));
    }

    void writeThatBreaksOffKeepsTheOldFile()
    {
        // A deck of a few KiB stays in the write buffer until the commit; a
        // disk that fills up then must not leave half a file behind.
        const QString path = TestEnv::workDir() + "/full/Grace.slides";
        QVERIFY(TestEnv::writeFile(path, "{\"slides\":[]}"));
        QList<Slide> deck;
        for (int i = 0; i < 40; ++i)
            deck << slide(0, QString("Slide %1").arg(i), {"a line of the deck that takes room"});
        const QString text = SlideSideFile::serialize(deck);
        QVERIFY(text.size() > 2048 && text.size() < 16384);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool written = SlideSideFile::write(path, text, &error);
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!written);
        QCOMPARE(TestEnv::readFile(path), QByteArray("{\"slides\":[]}"));
        QCOMPARE(QDir(TestEnv::workDir() + "/full").entryList(QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSlideSideFile)
#include "tst_slidesidefile.moc"
