/*
 * Tests that slide decks export correctly to ODP packages and PDF files, both through the
 * presentation writer directly and through the slide builder's dialog-driven export commands.
 * Generated XML members are parsed back into a small element tree (Node) and checked for styles,
 * frame geometry, fills and manifest entries. Package bytes are read back with ZipArchive and
 * ZipLayout. PDFs are inspected with the poppler command-line tools, which are run through
 * QProcess. Queued PromptAnswerer answers stand in for the user at each save dialog and message
 * box. Write failures are forced by lowering the process's file-size limit or by pointing the
 * export at missing folders and symbolic links.
 */
#include "promptanswerer.h"
#include "testenv.h"
#include "testslides.h"
#include "ziplayout.h"

#include "core/apppaths.h"
#include "sermon/odppresentation.h"
#include "sermon/sermonpictures.h"
#include "sermon/slidebuilder.h"
#include "sermon/slidesidefile.h"
#include "sermon/ziparchive.h"

#include <QBuffer>
#include <QDir>
#include <QSet>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A small element tree read back from the written XML.
struct Node {
    QString name;
    QMap<QString, QString> attributes;  // by qualified name
    QList<Node> children;
    QString text;                       // all character data inside, in order

    // Depth-first search in document order over all descendants, not just direct children, and it
    // keeps descending inside a match, so nested elements of the same name are returned too.
    QList<Node> all(const QString& element) const
    {
        QList<Node> found;
        for (const Node& child : children) {
            if (child.name == element)
                found << child;
            found << child.all(element);
        }
        return found;
    }
    // Returns a default, empty Node when nothing matches, so chained lookups and attribute reads
    // give empty strings instead of failing.
    Node first(const QString& element) const { return all(element).value(0); }
    QStringList childNames() const
    {
        QStringList names;
        for (const Node& child : children)
            names << child.name;
        return names;
    }
    // Missing attributes read as an empty string, so a check on one fails through QCOMPARE rather
    // than by a crash.
    QString operator[](const QString& attribute) const { return attributes.value(attribute); }
};

// Expects the reader to be positioned on a start element. Each recursive call consumes its element
// up to the matching end tag, so the caller's loop resumes with the next sibling.
Node readNode(QXmlStreamReader& xml)
{
    Node node;
    node.name = xml.qualifiedName().toString();
    for (const QXmlStreamAttribute& a : xml.attributes())
        node.attributes.insert(a.qualifiedName().toString(), a.value().toString());
    // Namespace declarations are not reported as attributes by QXmlStreamReader, so they are
    // stored under "xmlns:prefix" keys; that is how root["xmlns:draw"] can be checked.
    for (const QXmlStreamNamespaceDeclaration& ns : xml.namespaceDeclarations())
        node.attributes.insert("xmlns:" + ns.prefix().toString(), ns.namespaceUri().toString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Node child = readNode(xml);
            // A child's character data is appended to the parent's text as well, so a frame's text
            // holds the text of all its spans and paragraphs in document order.
            node.text += child.text;
            node.children << child;
        } else if (xml.isCharacters()) {
            node.text += xml.text();
        } else if (xml.isEndElement()) {
            // The end tag of this element stops the loop. Nested end tags never arrive here,
            // because the recursive call for that child consumes them.
            break;
        }
    }
    return node;
}

// Returns an empty Node when the text is not well-formed XML, so every later comparison on its
// name or attributes fails visibly.
Node parse(const QString& text)
{
    QXmlStreamReader xml(text);
    // Skips the XML declaration and anything else before the root element.
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    Node root = readNode(xml);
    // Reads past the root's end to the end of input, so errors after the root, such as a second
    // top-level element, still set hasError.
    xml.readNext();
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        qWarning() << "XML error" << xml.errorString() << text.left(300);
    return xml.hasError() ? Node() : root;
}

// Joins the four svg attributes as "x y width height", for example "1.5cm 0.8cm 22.4cm 3cm", so a
// frame's placement is compared in one string.
QString geometry(const Node& frame)
{
    return QStringList({frame["svg:x"], frame["svg:y"], frame["svg:width"], frame["svg:height"]})
        .join(' ');
}

// A picture whose bytes do not compress well, so exports with it are large.
QString noisePicture(const QString& path, int size = 160)
{
    QImage image(size, size, QImage::Format_RGB32);
    // The fixed seed makes every call produce the same pixels for a given size. Tests that compare
    // file bytes can rely on that, while pictures of different sizes still differ.
    QRandomGenerator rng(5);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, rng.generate() | 0xff000000);
    image.save(path);
    return path;
}

// Reads every member of the archive at path. The map gives member data by name, and the optional
// order list records names as the archive stores them, which is how the tests check that mimetype
// comes first.
QMap<QString, QByteArray> members(const QString& path, QStringList* order = nullptr)
{
    QList<ZipArchive::Entry> entries;
    ZipArchive::readAll(path, entries);
    QMap<QString, QByteArray> map;
    for (const auto& e : entries) {
        // A repeated member name would overwrite the earlier entry in the map, but it would still
        // appear twice in the order list.
        map.insert(e.name, e.data);
        if (order)
            *order << e.name;
    }
    return map;
}

// Runs a tool and waits up to 180000 ms (three minutes) for it. Only standard output is returned,
// and the exit code is reported through the optional pointer.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(180000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line of pdfinfo's report. Returns -1 when no such line is printed, for
// example when the file cannot be read, so a page-count comparison then fails.
int pdfPages(const QString& path)
{
    const QRegularExpressionMatch m =
        QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Parses the "Page size: W x H pts" line of pdfinfo. An empty QSizeF is returned when the line is
// missing.
QSizeF pdfPageSize(const QString& path)
{
    const QRegularExpressionMatch m =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(run("pdfinfo", {path}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The "-" argument makes pdftotext write the extracted text to standard output, which run returns.
QString pdfText(const QString& path)
{
    return run("pdftotext", {path, "-"});
}

// Writes beyond this many bytes fail (EFBIG) while the guard lives, even for
// root: how the tests make an export fail part way.
class FileSizeLimit
{
public:
    // Lowers only the soft limit (rlim_cur) and keeps the hard limit, so the destructor can raise
    // it back to the saved value.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Exceeding RLIMIT_FSIZE normally raises SIGXFSZ, which would kill the test process.
        // Ignoring the signal makes the write return EFBIG instead, which the export code must
        // then handle.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit read in the constructor, so code after the guard's scope, such as the
    // final successful export, writes without a cap.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// Loads the deck through its side-file JSON form, so the builder receives the slides the same way
// it does when reading a saved deck.
void loadDeck(SlideBuilder& b, const QList<Slide>& deck)
{
    b.loadSlidesFromJson(SlideSideFile::serialize(deck));
}

} // namespace

// Each slot uses its own folder under the application data root or the work directory, so files
// from one test do not affect another.
class TestSlideExport : public QObject
{
    Q_OBJECT
private slots:
    // Prepares the test environment once, before any slot runs; the AppPaths and TestEnv folders
    // used below depend on it.
    void initTestCase() { TestEnv::prepare(); }

    // The XML members ---------------------------------------------------------------

    void contentOfBulletSlides()
    {
        // The first argument to slide() is the slide kind used throughout these tests: 0 has a
        // title and bullet lines, 1 is title-only or centred, and 2 is scripture. Here the " a "
        // line checks that lines are trimmed, and "Two" has no lines at all.
        const QList<Slide> deck = {slide(0, "One", {" a ", "b"}), slide(0, "Two"),
                                   slide(0, "Three", {"c"})};
        // The second argument lists one picture name per slide; all are empty, so no slide gets a
        // background.
        const QString text = OdpPresentation::contentXml(deck, {"", "", ""});
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const Node root = parse(text);
        QCOMPARE(root.name, QString("office:document-content"));
        QCOMPARE(root["office:version"], QString("1.3"));
        QCOMPARE(root["xmlns:draw"], QString("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"));
        QCOMPARE(root["xmlns:fo"],
                 QString("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"));
        QCOMPARE(root["xmlns:xlink"], QString("http://www.w3.org/1999/xlink"));
        // The root holds the automatic styles first and then the body; children[0] below is
        // therefore the automatic-styles element.
        QCOMPARE(root.childNames(), QStringList({"office:automatic-styles", "office:body"}));

        QStringList styles;
        for (const Node& style : root.children[0].children)
            styles << style["style:name"] + "/" + style["style:family"];
        // The fixed styles come first, then one drawing-page style per slide, named dp_slide plus
        // the slide's index. The indexed checks below depend on this order.
        QCOMPARE(styles, QStringList({"TitleStyle/graphic", "BulletStyle/graphic",
                                      "CenterFrameStyle/graphic", "dp1/drawing-page",
                                      "CenterPara/paragraph", "T1/text", "T2/text",
                                      "BulletText/text", "dp_slide0/drawing-page",
                                      "dp_slide1/drawing-page", "dp_slide2/drawing-page"}));
        const Node title = root.children[0].children[0];
        QCOMPARE(title.first("style:graphic-properties")["draw:auto-grow-height"], QString("true"));
        QCOMPARE(title.first("style:text-properties")["fo:font-size"], QString("40pt"));
        QCOMPARE(root.children[0].children[1].first("style:text-properties")["fo:font-size"],
                 QString("28pt"));
        QCOMPARE(root.children[0].children[2].first("style:graphic-properties")
                     ["draw:textarea-vertical-align"],
                 QString("middle"));
        // The spans' text styles, where presentation programs read them.
        QCOMPARE(root.children[0].children[5].first("style:text-properties")["fo:font-size"],
                 QString("40pt"));
        QCOMPARE(root.children[0].children[5].first("style:text-properties")["fo:font-weight"],
                 QString("bold"));
        QCOMPARE(root.children[0].children[6].first("style:text-properties")["fo:color"],
                 QString("#dcdcdc"));
        QCOMPARE(root.children[0].children[7].first("style:text-properties")["fo:color"],
                 QString("#ffffff"));
        // Index 8 is dp_slide0. A slide without a picture gets a solid black page fill.
        QCOMPARE(root.children[0].children[8].first("style:drawing-page-properties")["draw:fill-color"],
                 QString("#000000"));

        const QList<Node> pages = root.all("draw:page");
        QCOMPARE(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Page names count from 1 ("Slide1"), while page style names count from 0
            // ("dp_slide0").
            QCOMPARE(pages[i]["draw:name"], QString("Slide%1").arg(i + 1));
            QCOMPARE(pages[i]["draw:style-name"], QString("dp_slide%1").arg(i));
            QCOMPARE(pages[i]["draw:master-page-name"], QString("Default"));
            QCOMPARE(pages[i]["presentation:presentation-page-layout-name"], QString("AL1T0"));
        }
        // A title frame on every page; a bullet frame only with lines, one
        // list per line.
        QList<Node> frames = pages[0].all("draw:frame");
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0]["draw:style-name"], QString("TitleStyle"));
        // The title frame spans from x 1.5 cm to 23.9 cm on the 25.4 cm page, leaving equal 1.5 cm
        // side margins; vertically it runs from 0.8 cm to 3.8 cm.
        QCOMPARE(geometry(frames[0]), QString("1.5cm 0.8cm 22.4cm 3cm"));
        QCOMPARE(frames[0].first("text:span")["text:style-name"], QString("T1"));
        QCOMPARE(frames[0].first("text:span").text, QString("One"));
        QCOMPARE(frames[1]["draw:style-name"], QString("BulletStyle"));
        // The bullet frame starts at 4.1 cm, just under the title's 3.8 cm bottom, and ends at
        // 13.6 cm, inside the 14.29 cm page height.
        QCOMPARE(geometry(frames[1]), QString("2cm 4.1cm 21.4cm 9.5cm"));
        const Node box = frames[1].first("draw:text-box");
        QCOMPARE(box.childNames(), QStringList({"text:list", "text:list"}));
        // The line " a " comes out as "a", so surrounding spaces are trimmed before writing.
        QCOMPARE(box.children[0].first("text:list-item").first("text:p").text, QString("a"));
        QCOMPARE(box.children[0].first("text:span")["text:style-name"], QString("BulletText"));
        QCOMPARE(box.children[1].text, QString("b"));
        // Slide "Two" has no lines, so its page holds only the title frame.
        QCOMPARE(pages[1].all("draw:frame").size(), 1);
        QCOMPARE(pages[2].all("text:list").size(), 1);
    }

    void titleOnlyAndScripture()
    {
        // Two hundred characters fall in the 151–250 range, which the boundary test below maps to
        // 28pt.
        const QString verse200 = QString("v").repeated(200);
        // Two kind-1 slides, one without lines and one with lines, plus one kind-2 slide whose
        // single line is the verse.
        const QList<Slide> deck = {slide(1, "Welcome"), slide(1, "Hi", {"Morning", "service "}),
                                   slide(2, "John 3:16", {verse200})};
        const Node root = parse(OdpPresentation::contentXml(deck, {"", "", ""}));
        const QList<Node> pages = root.all("draw:page");

        QList<Node> frames = pages[0].all("draw:frame");
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0]["draw:style-name"], QString("CenterFrameStyle"));
        // A kind-1 slide without lines gets one centred frame from 0.8 cm to 13.5 cm, holding a
        // single centred paragraph.
        QCOMPARE(geometry(frames[0]), QString("1.5cm 0.8cm 22.4cm 12.7cm"));
        QCOMPARE(frames[0].all("text:p").size(), 1);
        QCOMPARE(frames[0].first("text:p")["text:style-name"], QString("CenterPara"));

        const QList<Node> paragraphs = pages[1].all("text:p");
        QCOMPARE(paragraphs.size(), 2);
        QCOMPARE(paragraphs[1].first("text:span")["text:style-name"], QString("T2"));
        // Both lines of the kind-1 slide end up in one paragraph styled T2, and the trailing space
        // of "service " is gone.
        QCOMPARE(paragraphs[1].text, QString("Morning  service"));

        frames = pages[2].all("draw:frame");
        QCOMPARE(frames.size(), 2);
        // The verse frame runs from 0.8 cm to 10.5 cm, and the reference frame below it runs from
        // 10.8 cm to 13.5 cm.
        QCOMPARE(geometry(frames[0]), QString("1.5cm 0.8cm 22.4cm 9.7cm"));
        QCOMPARE(frames[0].first("text:span")["text:style-name"], QString("VerseText2"));
        QCOMPARE(frames[0].first("text:span").text, verse200);
        QCOMPARE(geometry(frames[1]), QString("1.5cm 10.8cm 22.4cm 2.7cm"));
        QCOMPARE(frames[1].first("text:span")["text:style-name"], QString("T2"));
        // The slide title "John 3:16" is written as the reference under the verse, in the T2
        // style.
        QCOMPARE(frames[1].text, QString("John 3:16"));

        // The verse style follows its page style.
        QStringList styles;
        for (const Node& style : root.children[0].children)
            styles << style["style:name"];
        // The verse's text style comes after all page styles and carries the slide's index in its
        // name (VerseText2 for slide 2).
        QCOMPARE(styles.mid(8), QStringList({"dp_slide0", "dp_slide1", "dp_slide2", "VerseText2"}));
        const Node verseStyle = root.children[0].children.last();
        QCOMPARE(verseStyle["style:family"], QString("text"));
        const Node props = verseStyle.first("style:text-properties");
        QCOMPARE(props["fo:font-size"], QString("28pt"));
        QCOMPARE(props["fo:font-style"], QString("italic"));
        QCOMPARE(props["fo:color"], QString("#ffffff"));
    }

    void verseSizesAtTheBoundaries_data()
    {
        // Each row gives a verse length and the font size it must get, placed at the edges between
        // sizes: 80 and 81, 150 and 151, then 251 and 401.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("size");
        QTest::newRow("80") << 80 << "40pt";
        QTest::newRow("81") << 81 << "34pt";
        QTest::newRow("150") << 150 << "34pt";
        QTest::newRow("151") << 151 << "28pt";
        QTest::newRow("251") << 251 << "22pt";
        QTest::newRow("401") << 401 << "18pt";
    }

    void verseSizesAtTheBoundaries()
    {
        QFETCH(int, length);
        QFETCH(QString, size);
        // Lines joined by one space and trimmed before they are counted.
        const QString half = QString("x").repeated(length / 2);
        const QString rest = QString("y").repeated(length - half.size() - 1);
        const QList<Slide> deck = {slide(2, "R", {" " + half, rest + "  "})};
        // The verse style is the last automatic style, as titleOnlyAndScripture shows.
        const Node root = parse(OdpPresentation::contentXml(deck, {""}));
        QCOMPARE(root.children[0].children.last().first("style:text-properties")["fo:font-size"],
                 size);
    }

    void textIsEscapedAndCleaned()
    {
        // The title mixes XML special characters with the control character U+0001 and the
        // noncharacter U+FFFE, neither of which XML 1.0 allows.
        const QString title = "<Grace> & \"Truth\"\x01 \uFFFE'ok'";
        const QList<Slide> deck = {slide(0, title, {"a < b && c > d"})};
        const QString text = OdpPresentation::contentXml(deck, {""});
        // Checked on the raw text because the parsed tree would show the characters already
        // unescaped.
        QVERIFY(text.contains("&lt;Grace&gt; &amp; &quot;Truth&quot;"));
        QVERIFY(!text.contains(QChar(0x01)));
        const Node root = parse(text);
        // Both disallowed characters are dropped, while the space between them stays, so "Truth\"
        // 'ok'" keeps exactly one space.
        QCOMPARE(root.first("text:span").text, QString("<Grace> & \"Truth\" 'ok'"));
        QCOMPARE(root.first("text:list").text, QString("a < b && c > d"));
    }

    void picturesStylesAndManifest()
    {
        // Pictures go under the data root's Slides folder; onlyPicturesArePacked shows that
        // pictures outside the data folder are never read.
        const QString dir = AppPaths::root() + "/Slides/pictures";
        QVERIFY(QDir().mkpath(dir));
        const QString jpg = noisePicture(dir + "/Sunrise.JPG");
        const QString upperPng = noisePicture(dir + "/Cross.PNG");
        const QString png = noisePicture(dir + "/lake.png");
        const QString gone = noisePicture(dir + "/gone.png");
        // The file is created and then removed, so slide "B" names a picture that no longer
        // exists.
        QVERIFY(QFile::remove(gone));
        const QList<Slide> deck = {slide(0, "A", {}, png), slide(0, "B", {}, gone),
                                   slide(0, "C", {}, jpg), slide(1, "D", {}, upperPng),
                                   slide(2, "E", {"x"}), slide(0, "F", {}, png)};
        QList<ZipArchive::Entry> entries;
        QStringList pictures;
        // Builds the package members in memory. The pictures list receives, per slide, the member
        // name of its background, or an empty string when the slide has none.
        QVERIFY(OdpPresentation::buildEntries(deck, entries, &pictures));
        // The picture of slides 0 and 5 is one member, named after slide 0.
        QCOMPARE(pictures, QStringList({"bg_0.png", "", "bg_2.JPG", "bg_3.PNG", "", "bg_0.png"}));
        QStringList names;
        for (const auto& e : entries)
            names << e.name + (e.stored ? " stored" : " deflated");
        // mimetype comes first and is stored uncompressed, the XML members are deflated, and
        // pictures are stored, since they are already compressed.
        QCOMPARE(names, QStringList({"mimetype stored", "content.xml deflated",
                                     "styles.xml deflated", "META-INF/manifest.xml deflated",
                                     "Pictures/bg_0.png stored", "Pictures/bg_2.JPG stored",
                                     "Pictures/bg_3.PNG stored"}));
        QCOMPARE(entries[0].data, QByteArray("application/vnd.oasis.opendocument.presentation"));
        // Entry 5 is Pictures/bg_2.JPG; it must equal the source file byte for byte.
        QCOMPARE(entries[5].data, TestEnv::readFile(jpg));

        // Page styles: a bitmap fill where a picture went in, black elsewhere.
        const Node content = parse(QString::fromUtf8(entries[1].data));
        QMap<QString, Node> pageStyles;
        for (const Node& style : content.children[0].children)
            pageStyles.insert(style["style:name"], style.first("style:drawing-page-properties"));
        // Slide 2's fill image is named bg2 after the slide, not after the member bg_2.JPG; the
        // styles member then maps that name to the file.
        QCOMPARE(pageStyles["dp_slide2"]["draw:fill"], QString("bitmap"));
        QCOMPARE(pageStyles["dp_slide2"]["draw:fill-image-name"], QString("bg2"));
        QCOMPARE(pageStyles["dp_slide2"]["style:repeat"], QString("stretch"));
        // Slide 1's picture is missing, so its page falls back to solid black, the same as slide
        // 4, which names no picture.
        QCOMPARE(pageStyles["dp_slide1"]["draw:fill"], QString("solid"));
        QCOMPARE(pageStyles["dp_slide1"]["draw:fill-color"], QString("#000000"));
        QCOMPARE(pageStyles["dp_slide4"]["draw:fill"], QString("solid"));

        const Node styles = parse(QString::fromUtf8(entries[2].data));
        QCOMPARE(styles.name, QString("office:document-styles"));
        QCOMPARE(styles["office:version"], QString("1.3"));
        QCOMPARE(styles.childNames(),
                 QStringList({"office:styles", "office:automatic-styles", "office:master-styles"}));
        QStringList fills;
        for (const Node& fill : styles.all("draw:fill-image"))
            fills << fill["draw:name"] + "=" + fill["xlink:href"];
        // There is one fill image per slide that shows a picture. bg5 belongs to slide 5 but
        // points at slide 0's member, since both use the same file.
        QCOMPARE(fills, QStringList({"bg0=Pictures/bg_0.png", "bg2=Pictures/bg_2.JPG",
                                     "bg3=Pictures/bg_3.PNG", "bg5=Pictures/bg_0.png"}));
        const Node fill = styles.first("draw:fill-image");
        QCOMPARE(fill["xlink:type"], QString("simple"));
        QCOMPARE(fill["xlink:show"], QString("embed"));
        QCOMPARE(fill["xlink:actuate"], QString("onLoad"));
        const QList<Node> textStyles = styles.children[0].all("style:style");
        QCOMPARE(textStyles.size(), 2);
        QCOMPARE(textStyles[0]["style:name"], QString("T1"));
        const Node t1 = textStyles[0].first("style:text-properties");
        // Comparing the whole attribute map means T1 must carry exactly these properties and
        // nothing else.
        QCOMPARE(t1.attributes, (QMap<QString, QString>{{"fo:font-size", "40pt"},
                                                        {"fo:font-weight", "bold"},
                                                        {"fo:color", "#ffffff"},
                                                        {"style:font-size-asian", "40pt"},
                                                        {"style:font-size-complex", "40pt"}}));
        const Node t2 = textStyles[1].first("style:text-properties");
        QCOMPARE(t2.attributes, (QMap<QString, QString>{{"fo:font-size", "22pt"},
                                                        {"fo:color", "#dcdcdc"},
                                                        {"style:font-size-asian", "22pt"},
                                                        {"style:font-size-complex", "22pt"}}));
        const Node master = styles.first("style:master-page");
        QCOMPARE(master["style:name"], QString("Default"));
        QCOMPARE(master["style:page-layout-name"], QString("PM0"));
        QCOMPARE(master["draw:style-name"], QString("dp1"));
        // 25.4 cm by 14.29 cm gives a width-to-height ratio of about 1.777, which is 16:9.
        const Node layout = styles.first("style:page-layout-properties");
        QCOMPARE(layout["fo:page-width"], QString("25.4cm"));
        QCOMPARE(layout["fo:page-height"], QString("14.29cm"));
        QCOMPARE(layout["style:print-orientation"], QString("landscape"));
        QCOMPARE(layout["fo:margin-top"], QString("0cm"));
        QCOMPARE(layout["fo:margin-right"], QString("0cm"));

        const Node manifest = parse(QString::fromUtf8(entries[3].data));
        QCOMPARE(manifest.name, QString("manifest:manifest"));
        QCOMPARE(manifest["manifest:version"], QString("1.3"));
        QStringList listed;
        for (const Node& entry : manifest.children)
            listed << entry["manifest:full-path"] + " " + entry["manifest:media-type"];
        // Pictures are listed with the media type matching their suffix here;
        // onlyPicturesArePacked shows the type following the content when the suffix lies.
        QCOMPARE(listed, QStringList({"/ application/vnd.oasis.opendocument.presentation",
                                      "content.xml text/xml", "styles.xml text/xml",
                                      "Pictures/bg_0.png image/png", "Pictures/bg_2.JPG image/jpeg",
                                      "Pictures/bg_3.PNG image/png"}));
        // The root entry ("/") carries its own manifest:version attribute.
        QCOMPARE(manifest.children[0]["manifest:version"], QString("1.3"));
    }

    // However many slides show a picture, the package holds it once, and
    // each slide's fill image names that member.
    void eachPictureIsPackedOnce()
    {
        const QString dir = AppPaths::root() + "/Slides/once";
        QVERIFY(QDir().mkpath(dir));
        const QString photo = noisePicture(dir + "/photo.png", 300);
        // Only slide 7 uses the smaller picture, so the deck has 60 picture slides but just two
        // distinct files.
        const QString other = noisePicture(dir + "/other.png", 40);
        QList<Slide> deck;
        for (int i = 0; i < 60; ++i)
            deck << slide(i % 3, QString("Slide %1").arg(i), {"line"}, i == 7 ? other : photo);
        QList<ZipArchive::Entry> entries;
        QStringList pictures;
        QString error;
        // The error text is passed to QVERIFY2, so a failure shows the reason the writer gave.
        QVERIFY2(OdpPresentation::buildEntries(deck, entries, &pictures, &error), qPrintable(error));
        QStringList names;
        for (const auto& e : entries)
            names << e.name;
        // The second picture is named bg_7, after the first slide that shows it, not after its
        // order of appearance among the pictures.
        QCOMPARE(names, QStringList({"mimetype", "content.xml", "styles.xml",
                                     "META-INF/manifest.xml", "Pictures/bg_0.png",
                                     "Pictures/bg_7.png"}));
        QCOMPARE(entries[4].data, TestEnv::readFile(photo));
        // 59 of the 60 slides show the photo, and all 59 point at the one member.
        QCOMPARE(pictures.count("bg_0.png"), 59);
        QCOMPARE(pictures[7], QString("bg_7.png"));

        const Node styles = parse(QString::fromUtf8(entries[2].data));
        QMap<QString, QString> fills;
        for (const Node& fill : styles.all("draw:fill-image"))
            fills.insert(fill["draw:name"], fill["xlink:href"]);
        // Fill images are still one per slide (bg0 through bg59), even though only two members
        // exist.
        QCOMPARE(fills.size(), 60);
        QCOMPARE(fills["bg59"], QString("Pictures/bg_0.png"));
        QCOMPARE(fills["bg7"], QString("Pictures/bg_7.png"));
        const Node content = parse(QString::fromUtf8(entries[1].data));
        int bitmapPages = 0;
        for (const Node& style : content.children[0].children) {
            const Node page = style.first("style:drawing-page-properties");
            if (style["style:name"].startsWith("dp_slide") && page["draw:fill"] == "bitmap") {
                // mid(8) strips the eight characters of "dp_slide", so dp_slide42 must name fill
                // image bg42.
                QCOMPARE(page["draw:fill-image-name"], "bg" + style["style:name"].mid(8));
                ++bitmapPages;
            }
        }
        QCOMPARE(bitmapPages, 60);
        const Node manifest = parse(QString::fromUtf8(entries[3].data));
        QStringList listed;
        for (const Node& entry : manifest.children)
            if (entry["manifest:full-path"].startsWith("Pictures/"))
                listed << entry["manifest:full-path"];
        QCOMPARE(listed, QStringList({"Pictures/bg_0.png", "Pictures/bg_7.png"}));

        // The written package opens with every member in place.
        const QString path = dir + "/deck.odp";
        QVERIFY(OdpPresentation::write(path, deck));
        // The noise photo barely compresses, so a package that repeated it for each slide would be
        // about 59 times its size. Staying under twice its size shows it is written once.
        QVERIFY(QFileInfo(path).size() < TestEnv::readFile(photo).size() * 2);
        // Six members: mimetype, content.xml, styles.xml, the manifest and the two pictures.
        QCOMPARE(members(path).size(), 6);
    }

    // Pictures that take more than a package holds together are refused
    // before they are read, with a reason of their own.
    void picturesPastTheCapAreRefused()
    {
        // With the default cap the message states the limit in MiB; after the cap is changed
        // below, the same function's text gives the byte count instead.
        QCOMPARE(OdpPresentation::picturesTooLargeText(),
                 QString("The slides' background pictures take more than 256 MiB together."));
        const QString dir = AppPaths::root() + "/Slides/cap";
        QVERIFY(QDir().mkpath(dir));
        const QString a = noisePicture(dir + "/a.png", 200);
        // Sizes 200 and 201 make the two pictures different files of slightly different byte
        // counts, even though they come from the same seed.
        const QString b = noisePicture(dir + "/b.png", 201);
        const qint64 both = QFileInfo(a).size() + QFileInfo(b).size();
        const QList<Slide> deck = {slide(0, "A", {}, a), slide(0, "B", {}, b),
                                   slide(0, "A again", {}, a)};
        // setSizeCap returns the previous cap; the guard puts it back when the function leaves,
        // even through a failed QVERIFY that returns early.
        struct CapBack {
            qint64 old;
            ~CapBack() { ZipArchive::setSizeCap(old); }
        } capBack{ZipArchive::setSizeCap(both)};
        QList<ZipArchive::Entry> entries;
        QString error;
        // Shared pictures count once: exactly at the cap fits.
        QVERIFY2(OdpPresentation::buildEntries(deck, entries, nullptr, &error), qPrintable(error));
        ZipArchive::setSizeCap(both - 1);
        // One byte less than the combined size makes the same deck too large, and buildEntries
        // must fail with the picture reason.
        QVERIFY(!OdpPresentation::buildEntries(deck, entries, nullptr, &error));
        QCOMPARE(error, OdpPresentation::picturesTooLargeText());

        SlideBuilder builder;
        loadDeck(builder, deck);
        PromptAnswerer answers;
        const QString target = dir + "/deck.odp";
        // The queued answers serve the prompts in order: the text answers the save dialog, and Ok
        // dismisses the message that follows.
        answers.text(target);
        answers.button(QMessageBox::Ok);
        builder.exportOdp();
        // Only the save dialog and the failure warning appear, with no success message.
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[1].title, QString("Export Failed"));
        QCOMPARE(answers.requests[1].text,
                 QString("The slides' background pictures take more than %1 bytes together.")
                     .arg(both - 1));
        // A refused export must not leave a file at the target, not even an empty or partial one.
        QVERIFY(!QFileInfo::exists(target));
    }

    void packageBytes()
    {
        const QString dir = AppPaths::root() + "/Slides/package";
        QVERIFY(QDir().mkpath(dir));
        const QString png = noisePicture(dir + "/bg.png", 16);
        const QString path = dir + "/deck.odp";
        QVERIFY(OdpPresentation::write(path, {slide(0, "A", {}, png), slide(2, "B", {"v"})}));
        const QByteArray bytes = TestEnv::readFile(path);
        // A ZIP local file header is 30 bytes long, so the first member's name starts at byte 30.
        // The name "mimetype" is 8 bytes, so its data begins at byte 38.
        QCOMPARE(bytes.mid(30, 8), QByteArray("mimetype"));
        // The mimetype string is 47 bytes and sits uncompressed right after the name, which is
        // only possible because the member is stored and its extra field is empty.
        QCOMPARE(bytes.mid(38, 47), QByteArray("application/vnd.oasis.opendocument.presentation"));
        const ZipLayout layout = ZipLayout::parse(bytes);
        QVERIFY(layout.valid);
        QStringList names;
        for (const ZipLayoutMember& m : layout.members)
            names << QString("%1:%2").arg(m.name).arg(m.method);
        // Method 0 is stored and method 8 is deflate in the ZIP format, matching the stored and
        // deflated split in picturesStylesAndManifest.
        QCOMPARE(names, QStringList({"mimetype:0", "content.xml:8", "styles.xml:8",
                                     "META-INF/manifest.xml:8", "Pictures/bg_0.png:0"}));
        // The mimetype member must be first in the file, at offset 0, with no extra field and its
        // 47 bytes uncompressed.
        QCOMPARE(layout.members[0].localOffset, 0);
        QCOMPARE(layout.members[0].extraLength, 0);
        QCOMPARE(layout.members[0].size, 47);
    }

    // Exporting from the builder ---------------------------------------------------------

    // What a background may name, and what the package then holds: only
    // real pictures are packed, named and typed by what they are.
    void onlyPicturesArePacked_data()
    {
        // kind says what is written at the path, fileName is the name the slide gives it, member
        // is the expected package member, and type is the expected manifest media type.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("member"); // empty: nothing packed
        QTest::addColumn<QString>("type");
        QTest::newRow("JPEG") << "jpeg" << "sunrise.jpg" << "bg_0.jpg" << "image/jpeg";
        QTest::newRow("PNG") << "png" << "lake.PNG" << "bg_0.PNG" << "image/png";
        // A PNG named .jpg keeps the .jpg suffix in its member name, but the manifest types it by
        // its content, as image/png.
        QTest::newRow("PNG named .jpg") << "png" << "lie.jpg" << "bg_0.jpg" << "image/png";
        // With no suffix, the member gets a .png suffix taken from the content.
        QTest::newRow("PNG without suffix") << "png" << "picture" << "bg_0.png" << "image/png";
        QTest::newRow("JPEG named .JPEG") << "jpeg" << "x.JPEG" << "bg_0.JPEG" << "image/jpeg";
        QTest::newRow("settings with a token named .jpg") << "token" << "settings.jpg" << "" << "";
        QTest::newRow("settings file") << "token" << "settings.ini" << "" << "";
        QTest::newRow("empty file") << "empty" << "empty.png" << "" << "";
        // A PNG header followed by 60 MiB of sparse file, so it looks like a picture until its
        // size is checked.
        QTest::newRow("sparse 60 MiB file") << "huge" << "huge.jpg" << "" << "";
        QTest::newRow("a folder") << "folder" << "folder.png" << "" << "";
        // A picture of this computer outside the data folder is never read.
        QTest::newRow("PNG outside the data folder") << "outside" << "passport.png" << "" << "";
    }

    void onlyPicturesArePacked()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QString, member);
        QFETCH(QString, type);
        // The hash of the file name keeps rows with the same kind apart; the "outside" row is
        // placed in the work directory instead of under the data root.
        const QString dir = (kind == "outside" ? TestEnv::workDir() : AppPaths::root() + "/Slides")
            + "/packed-" + kind + "-" + QString::number(qHash(fileName));
        // Clears what an earlier run may have left, so the folder row and the sparse file start
        // fresh.
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/" + fileName;
        // The settings rows write this line; the package bytes are later checked never to contain
        // it.
        const QByteArray token = "apiKey=sk-secret-token-7f3a9c";
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 160));
        if (kind == "jpeg" || kind == "png" || kind == "outside") {
            QVERIFY(image.save(path, kind == "jpeg" ? "JPG" : "PNG"));
        } else if (kind == "token") {
            QVERIFY(TestEnv::writeFile(path, "[AI]\n" + token + "\n"));
        } else if (kind == "empty") {
            QVERIFY(TestEnv::writeFile(path, ""));
        } else if (kind == "huge") {
            // A PNG header at the front, so only the size gives it away.
            QByteArray pngBytes;
            QBuffer buffer(&pngBytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes);
            // resize grows the file to 60 MiB without writing the bytes, which makes it sparse on
            // most file systems, so the test stays fast.
            QVERIFY(file.resize(60LL * 1024 * 1024));
        } else {
            QVERIFY(QDir().mkpath(path));
        }

        const QList<Slide> deck = {slide(0, "A", {"a"}, path), slide(1, "B")};
        QList<ZipArchive::Entry> entries;
        QStringList pictures;
        // Building succeeds even when the background is refused; only the member and the fill
        // change.
        QVERIFY(OdpPresentation::buildEntries(deck, entries, &pictures));
        QCOMPARE(pictures, QStringList({member, ""}));
        QByteArray everything;
        QStringList names;
        for (const auto& e : entries) {
            names << e.name;
            everything += e.data;
        }
        // Every member's data is joined and searched, so neither the picture members nor the XML
        // may carry any of the settings file's text.
        QVERIFY(!everything.contains("sk-secret-token"));
        const Node manifest = parse(QString::fromUtf8(entries[3].data));
        QStringList listed;
        for (const Node& entry : manifest.children)
            if (entry["manifest:full-path"].startsWith("Pictures/"))
                listed << entry["manifest:full-path"] + " " + entry["manifest:media-type"];
        const Node content = parse(QString::fromUtf8(entries[1].data));
        QString fill;
        for (const Node& style : content.children[0].children)
            if (style["style:name"] == "dp_slide0")
                fill = style.first("style:drawing-page-properties")["draw:fill"];
        // An empty expected member means the background was refused: four members (mimetype,
        // content, styles, manifest) and a solid page.
        if (member.isEmpty()) {
            // As for a missing file: a black page and no member.
            QCOMPARE(names.size(), 4);
            QVERIFY(listed.isEmpty());
            QCOMPARE(fill, QString("solid"));
        } else {
            QCOMPARE(names.size(), 5);
            QCOMPARE(names.last(), "Pictures/" + member);
            // An accepted picture is packed byte for byte as it is on disk, not re-encoded.
            QCOMPARE(entries.last().data, TestEnv::readFile(path));
            QCOMPARE(listed, QStringList({"Pictures/" + member + " " + type}));
            QCOMPARE(fill, QString("bitmap"));
        }
        // The same check guards drawing: what is no picture is drawn black.
        QCOMPARE(SlideBuilder::coverPicture(SermonPictures::resolve(path), 160, 90).isNull(),
                 member.isEmpty());
    }

    // A package of every kind of background still converts in LibreOffice.
    void libreOfficeConvertsMixedBackgrounds()
    {
        // Skipped without LibreOffice, since only a real conversion shows that the package opens.
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("soffice is not installed (Debian's libreoffice-impress-nogui); the set-up "
                  "installs it");
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdfinfo is not installed (Debian's poppler-utils); the set-up installs it");
        const QString dir = AppPaths::root() + "/Slides/lo-mixed";
        QVERIFY(QDir().mkpath(dir + "/out"));
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(QColor(120, 40, 40));
        // A PNG saved under a .jpg name and another with no suffix, so the package holds members
        // whose names and types differ.
        QVERIFY(image.save(dir + "/lie.jpg", "PNG"));
        QVERIFY(image.save(dir + "/nosuffix", "PNG"));
        QVERIFY(image.save(dir + "/real.jpg", "JPG"));
        QVERIFY(TestEnv::writeFile(dir + "/settings.jpg", "token=secret"));
        const QList<Slide> deck = {slide(0, "Lie", {}, dir + "/lie.jpg"),
                                   slide(0, "No suffix", {}, dir + "/nosuffix"),
                                   slide(0, "Real", {}, dir + "/real.jpg"),
                                   slide(0, "Settings", {}, dir + "/settings.jpg")};
        const QString path = dir + "/mixed.odp";
        QVERIFY(OdpPresentation::write(path, deck));
        // A separate user profile under the sandbox keeps the conversion from reading or changing
        // the user's own LibreOffice settings.
        const QString profile = TestEnv::sandbox() + "/tmp/lo-profile";
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                          "--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                          dir + "/out", path});
        // Three minutes allows for LibreOffice's slow first start with a fresh profile.
        QVERIFY(p.waitForFinished(180000));
        const QString converted = dir + "/out/mixed.pdf";
        // On failure the merged stdout and stderr of soffice are shown.
        QVERIFY2(QFileInfo::exists(converted), qPrintable(QString::fromLocal8Bit(p.readAll())));
        // Every slide must become a page, including the one whose background was refused and drawn
        // black.
        QCOMPARE(pdfPages(converted), deck.size());
    }

    // The PDF: each slide centred on a black page, each distinct background
    // embedded once however many slides show it.
    void pdfPagesAreSlidesOnBlack()
    {
        if (QStandardPaths::findExecutable("pdfimages").isEmpty()
            || QStandardPaths::findExecutable("pdftoppm").isEmpty())
            QSKIP("pdfimages and pdftoppm are not installed (Debian's poppler-utils); the set-up "
                  "installs them");
        const QString dir = AppPaths::root() + "/Slides/pdf-black";
        QVERIFY(QDir().mkpath(dir));
        const QString sky = noisePicture(dir + "/sky.png", 96);
        QImage warm(320, 180, QImage::Format_RGB32);
        warm.fill(QColor(230, 160, 60));
        QVERIFY(warm.save(dir + "/warm.jpg", "JPG"));
        QList<Slide> deck;
        // Even slides show the noise picture and odd slides the warm JPEG, so twelve pages show
        // only two distinct pictures.
        for (int i = 0; i < 12; ++i)
            deck << slide(i % 3, QString("Slide %1").arg(i + 1), {"a line"},
                          i % 2 ? dir + "/warm.jpg" : sky);
        const QString path = dir + "/deck.pdf";
        QString error;
        QVERIFY2(SlideBuilder::writePdf(deck, path, &error), qPrintable(error));
        QCOMPARE(pdfPages(path), 12);

        // "pdfimages -list": a header of two lines, then one line per image
        // shown; the object number (column 10) tells distinct objects.
        const QStringList lines = run("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
        QSet<QString> objects;
        for (const QString& line : lines.mid(2)) {
            const QStringList columns = line.simplified().split(' ');
            if (columns.size() > 10)
                objects.insert(columns.at(10));
        }
        // Each of the 12 pages shows its background once.
        QCOMPARE(lines.size() - 2, 12);
        // Only two distinct image objects exist, so a picture shown on six pages is stored once.
        QCOMPARE(objects.size(), 2);

        int code = -1;
        // Renders only page 1 at 30 dpi. An A4 landscape page is then about 351 by 248 pixels and
        // the 16:9 slide about 197 pixels tall, leaving black bands of about 25 pixels above and
        // below.
        run("pdftoppm", {"-f", "1", "-l", "1", "-r", "30", "-png", "-singlefile", path,
                         dir + "/page1"}, &code);
        QCOMPARE(code, 0);
        const QImage page(dir + "/page1.png");
        QVERIFY(!page.isNull());
        // A wider-than-tall render shows the page is landscape.
        QVERIFY(page.width() > page.height());
        // A pixel counts as black when every channel is below 16, which leaves room for small
        // rendering and compression differences.
        const auto dark = [](QRgb c) { return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16; };
        const int mid = page.width() / 2;
        QVERIFY2(dark(page.pixel(mid, 1)), "top middle");
        QVERIFY2(dark(page.pixel(mid, page.height() - 2)), "bottom middle");
        // A quarter of the way across at mid-height lies inside the slide, where page 1 shows its
        // noise picture, not black.
        QVERIFY2(!dark(page.pixel(page.width() / 4, page.height() / 2)), "the slide's picture");
        // The slide fills the page's width, 16:9, centred between equal bands.
        const QRectF slideRect = SlideBuilder::centredSlideRect(QSizeF(page.size()));
        QVERIFY(qAbs(slideRect.width() - page.width()) < 1);
        QVERIFY(qAbs(slideRect.top() - (page.height() - slideRect.bottom())) < 1);
    }

    void exportOdpFromTheBuilder()
    {
        SlideBuilder b;
        // Two slides without pictures, so the package holds just the four fixed members.
        loadDeck(b, {slide(0, "One", {"a"}), slide(1, "Two")});
        PromptAnswerer answers;
        // The typed name has no .odp suffix, to check that the export adds it.
        const QString target = TestEnv::workDir() + "/exports/My Deck";
        QVERIFY(QDir().mkpath(TestEnv::workDir() + "/exports"));
        answers.text(target);
        answers.button(QMessageBox::Ok);
        b.exportOdp();
        // Two prompts: the save dialog and the completion message.
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[0].kind, PromptRequest::SaveFile);
        QCOMPARE(answers.requests[0].text, QString("Export Slides as ODP"));
        // The proposed path is in the data root's Slides folder, which the export creates if
        // needed; the next check shows it exists.
        QCOMPARE(answers.requests[0].initial, AppPaths::root() + "/Slides/sermon_slides.odp");
        QCOMPARE(answers.requests[0].filter, QString("ODP Files (*.odp)"));
        QVERIFY(QFileInfo(AppPaths::root() + "/Slides").isDir());
        // A name typed without its suffix gets it.
        QCOMPARE(answers.requests[1].title, QString("Export Complete"));
        QCOMPARE(answers.requests[1].text,
                 QString("Slides exported to ODP successfully:\n") + target
                     + ".odp\n\nYou can open this file in LibreOffice Impress for further editing.");
        QStringList order;
        members(target + ".odp", &order);
        // mimetype must be the first member, even in a package written through the builder.
        QCOMPARE(order.first(), QString("mimetype"));
        QCOMPARE(order.size(), 4);
    }

    void exportPdfFromTheBuilder()
    {
        SlideBuilder b;
        loadDeck(b, {slide(0, "First Point", {"Grace abounds"}), slide(1, "Welcome Home"),
                     slide(2, "John 3:16", {"For God so loved the world"})});
        PromptAnswerer answers;
        QVERIFY(QDir().mkpath(TestEnv::workDir() + "/exports"));
        const QString target = TestEnv::workDir() + "/exports/slides.pdf";
        answers.text(target);
        answers.button(QMessageBox::Ok);
        // Same two-prompt flow as the ODP export; here the target already has its suffix, so the
        // path in the message is unchanged.
        b.exportPdf();
        QCOMPARE(answers.requests[0].text, QString("Export Slides as PDF"));
        QCOMPARE(answers.requests[0].initial, AppPaths::root() + "/Slides/sermon_slides.pdf");
        QCOMPARE(answers.requests[0].filter, QString("PDF Files (*.pdf)"));
        QCOMPARE(answers.requests[1].title, QString("Export Complete"));
        QCOMPARE(answers.requests[1].text,
                 QString("Slides exported to PDF successfully:\n") + target);
        // The page checks need pdfinfo, so they are skipped without it, after the dialog flow has
        // already been checked.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdfinfo is not installed (Debian's poppler-utils); the set-up installs it");
        QCOMPARE(pdfPages(target), 3);
        const QSizeF page = pdfPageSize(target);
        // A4 landscape.
        QVERIFY2(qAbs(page.width() - 841.89) < 1 && qAbs(page.height() - 595.28) < 1,
                 qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
        // A verse may wrap where the font in use puts its line break.
        const QString text = pdfText(target).simplified();
        for (const char* shown : {"First Point", "Grace abounds", "Welcome Home", "John 3:16",
                                  "For God so loved the world"})
            QVERIFY2(text.contains(shown), qPrintable(text));
    }

    void cancelledDialogsWriteNothing()
    {
        SlideBuilder b;
        PromptAnswerer answers;
        // One cancel per export; each export asks for a path once and stops when the dialog is
        // cancelled.
        answers.cancel();
        answers.cancel();
        b.exportPdf();
        b.exportOdp();
        // Two requests mean neither export showed a message after its cancelled dialog.
        QCOMPARE(answers.requests.size(), 2);
        // The builder was given no deck, and cancelling must not leave any file in the Slides
        // folder.
        QVERIFY(QDir(AppPaths::root() + "/Slides").entryList(QDir::Files).isEmpty());
    }

    void failuresSayExportFailed_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("PDF") << true;
        QTest::newRow("ODP") << false;
    }

    void failuresSayExportFailed()
    {
        QFETCH(bool, pdf);
        // The exact message each format shows first; the reason follows after a blank line.
        const QString failed =
            pdf ? "Could not create the PDF file. Check that the folder is writable and the file "
                  "isn't open in another program."
                : "Could not create the ODP file. Check that the folder is writable and the file "
                  "isn't open in another program.";
        const QString dir = AppPaths::root() + "/Slides/failures-" + (pdf ? "pdf" : "odp");
        QVERIFY(QDir().mkpath(dir));
        // The 200-pixel noise picture is large enough that either export exceeds the 16 KiB limit
        // used below.
        const QString picture = noisePicture(dir + "/noise.png", 200);
        SlideBuilder b;
        loadDeck(b, {slide(0, "A", {"a"}, picture), slide(0, "B", {}, picture)});
        // Each call queues a fresh answerer with the path and Ok, runs the export, and returns the
        // second request, which is the result message; value(1) gives an empty request if no
        // message was shown.
        const auto exportTo = [&](const QString& path) {
            PromptAnswerer answers;
            answers.text(path);
            answers.button(QMessageBox::Ok);
            pdf ? b.exportPdf() : b.exportOdp();
            return answers.requests.value(1);
        };

        // A folder that is not there.
        const QString missing = dir + "/none/deck." + (pdf ? "pdf" : "odp");
        // The folder "none" does not exist, so the file cannot be created.
        PromptRequest said = exportTo(missing);
        QCOMPARE(said.kind, PromptRequest::Warning);
        QCOMPARE(said.title, QString("Export Failed"));
        // The message, then the reason.
        QVERIFY2(said.text.startsWith(failed + "\n\n"), qPrintable(said.text));
        QVERIFY(!QFileInfo::exists(missing));

        // A write that breaks off part way leaves the old file as it was.
        const QString existing = dir + "/old." + (pdf ? "pdf" : "odp");
        const QByteArray old = "the previous export";
        QVERIFY(TestEnv::writeFile(existing, old));
        {
            // The guard's scope covers only this export, so the limit is lifted before the old
            // file is read back.
            FileSizeLimit limit(16 * 1024);
            said = exportTo(existing);
        }
        QCOMPARE(said.title, QString("Export Failed"));
        QVERIFY2(said.text.startsWith(failed + "\n\n"), qPrintable(said.text));
        // The old contents survive, so the new bytes never overwrote the target in place.
        QCOMPARE(TestEnv::readFile(existing), old);
        // Only noise.png and the old file remain, so a failed export leaves no partial or
        // temporary file behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);

        // A symbolic link in the target's place is never written through:
        // the reason names it, and the file it names stays as it was.
        const QString named = dir + "/named.bin";
        QVERIFY(TestEnv::writeFile(named, old));
        const QString link = dir + "/linked." + (pdf ? "pdf" : "odp");
        // The link points at a regular file, so a writer that followed it would overwrite
        // named.bin.
        QVERIFY(QFile::link(named, link));
        said = exportTo(link);
        QCOMPARE(said.title, QString("Export Failed"));
        QVERIFY2(said.text.endsWith(link + " is a symbolic link; Quillory does not write through "
                                           "links."),
                 qPrintable(said.text));
        // The link itself must remain a link, not be replaced by a regular file.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(TestEnv::readFile(named), old);
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::remove(named));

        // A small package, which waits in the write buffer until the commit.
        if (!pdf) {
            // A one-slide deck without pictures makes a package well under 16 KiB. Its bytes can
            // stay buffered until the final commit, so the failure must be caught there.
            loadDeck(b, {slide(0, "Small", {"deck"})});
            {
                // 1024 bytes is below even this small package, so the commit must fail.
                FileSizeLimit limit(1024);
                said = exportTo(existing);
            }
            QVERIFY2(said.text.startsWith(failed + "\n\n"), qPrintable(said.text));
            QCOMPARE(TestEnv::readFile(existing), old);
            // The picture deck is loaded again so the final export writes more than 16 KiB.
            loadDeck(b, {slide(0, "A", {"a"}, picture), slide(0, "B", {}, picture)});
        }

        // Without the limit the same export succeeds.
        said = exportTo(existing);
        QCOMPARE(said.title, QString("Export Complete"));
        // More than 16 KiB shows this export would have exceeded the earlier limit, so the earlier
        // failures came from the limit.
        QVERIFY(TestEnv::readFile(existing).size() > 16 * 1024);
    }

    void writePdfReportsFailure()
    {
        QString error;
        // The folder "no" does not exist under the work directory, so writePdf must return false
        // and fill in the error.
        QVERIFY(!SlideBuilder::writePdf({slide(0, "A")}, TestEnv::workDir() + "/no/where.pdf",
                                        &error));
        QVERIFY(!error.isEmpty());
        // An existing directory takes the target's place.
        const QString dir = TestEnv::workDir() + "/taken.pdf";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(!SlideBuilder::writePdf({slide(0, "A")}, dir, &error));
        // The failed write must not have replaced or removed the directory.
        QVERIFY(QFileInfo(dir).isDir());
    }

    // LibreOffice reads what we write ------------------------------------------------------

    void libreOfficeConvertsThePresentation()
    {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("soffice is not installed (Debian's libreoffice-impress-nogui); the set-up "
                  "installs it");
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdfinfo is not installed (Debian's poppler-utils); the set-up installs it");
        const QString dir = TestEnv::workDir() + "/lo";
        QVERIFY(QDir().mkpath(dir + "/out"));
        // A 64-pixel noise picture as the first slide's background, so the conversion also has to
        // read a packed picture.
        const QString picture = noisePicture(dir + "/bg.png", 64);
        const QList<Slide> deck = {
            slide(0, "Amazing Grace & Truth", {"Saved by grace", "Through faith"}, picture),
            slide(1, "Welcome Friends", {"Morning service"}),
            slide(2, "John 3:16", {"For God so loved the world"}),
            slide(0, "Closing Prayer")};
        const QString path = dir + "/deck.odp";
        QVERIFY(OdpPresentation::write(path, deck));

        // A separate profile keeps the conversion independent of any user settings, as in
        // libreOfficeConvertsMixedBackgrounds.
        const QString profile = TestEnv::sandbox() + "/tmp/lo-profile";
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                          "--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                          dir + "/out", path});
        QVERIFY(p.waitForFinished(180000));
        const QString output = QString::fromLocal8Bit(p.readAll());
        const QString converted = dir + "/out/deck.pdf";
        QVERIFY2(QFileInfo::exists(converted), qPrintable(output));
        QCOMPARE(pdfPages(converted), deck.size());
        const QString text = pdfText(converted);
        for (const char* shown : {"Amazing Grace & Truth", "Saved by grace", "Through faith",
                                  "Welcome Friends", "Morning service", "John 3:16",
                                  "For God so loved the world", "Closing Prayer"})
            QVERIFY2(text.contains(shown), qPrintable(text));
        // Titles and bullets come out in their sizes (40 and 28 points), not
        // in the program's small default.
        const QString boxes = run("pdftotext", {"-bbox", converted, "-"});
        // Bounding-box heights must exceed 30 points for the 40pt title word "Closing" and 21
        // points for the 28pt bullet word "Saved"; a small default font size would give much
        // shorter boxes.
        for (const auto& [word, least] : {std::pair{"Closing", 30.0}, std::pair{"Saved", 21.0}}) {
            const QRegularExpressionMatch m =
                QRegularExpression(QString("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">%1<").arg(word))
                    .match(boxes);
            QVERIFY2(m.hasMatch(), qPrintable(boxes.left(2000)));
            QVERIFY2(m.captured(2).toDouble() - m.captured(1).toDouble() > least, qPrintable(m.captured(0)));
        }
        // The page is the 16:9 page the styles give (25.4 by 14.29 cm).
        const QSizeF page = pdfPageSize(converted);
        // 25.4 cm is 10 inches, or 720 points, and 14.29 cm is about 405 points, so the PDF pages
        // keep the package's 16:9 size.
        QVERIFY2(qAbs(page.width() - 720) < 2 && qAbs(page.height() - 405) < 2,
                 qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
    }
};

// QTEST_MAIN builds the application object and runs every private slot in declaration order, so
// initTestCase runs first.
QTEST_MAIN(TestSlideExport)
#include "tst_slideexport.moc"
