/*
 * Exercises the sermon file layer end to end. It covers saving an editor document as an
 * OpenDocument package with a JSON data member, and loading packages, flat documents, HTML and
 * text files back into SermonData. It also covers the size and nesting budgets checked before
 * writing and while inflating, the file-name rules, recovery snapshots and the recent-files list.
 * The helpers in the anonymous namespace build packages and content.xml bodies, and they parse
 * what the writer produced (structure, lists, styles, frames, font sizes) with QXmlStreamReader,
 * so tests can check the written ODF directly. Tests that need LibreOffice or the poppler tools
 * look them up on PATH and skip when they are absent; most files are written under
 * TestEnv::workDir, which initTestCase prepares first.
 */
#include "testenv.h"
#include "ziplayout.h"

#include "core/apppaths.h"
#include "core/textimport.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonmanager.h"
#include "sermon/sermonsnapshot.h"
#include "sermon/ziparchive.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QtTest>
#include <QXmlStreamReader>

#include <cmath>
#include <sys/stat.h>

using ZipArchive::Entry;
using Loaded = SermonFile::Loaded;

// Registers both enums with Qt's meta-type system so they can serve as QTest data columns and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Loaded::Status)
Q_DECLARE_METATYPE(Loaded::Source)

namespace {

// Gives a path under the test's work directory; the name may include subfolders, which the caller
// must create itself.
QString work(const QString& name)
{
    return TestEnv::workDir() + "/" + name;
}

// Builds a ZipArchive entry; stored true asks for the member to be written uncompressed, which is
// how every package here writes its mimetype member.
Entry entry(const QString& name, const QByteArray& data, bool stored = false)
{
    Entry e;
    e.name = name;
    e.data = data;
    e.stored = stored;
    return e;
}

// Lists a package's member names in archive order. The result of readAll is not checked, so
// callers judge the archive only by the names they get back.
QStringList memberNames(const QString& path)
{
    QList<Entry> entries;
    ZipArchive::readAll(path, entries);
    QStringList names;
    for (const Entry& e : entries)
        names << e.name;
    return names;
}

// Reads one member's bytes from a package on disk. The result of readEntry is not checked, so
// callers see a missing member only as bytes that differ from what they expect.
QByteArray member(const QString& path, const QString& name)
{
    QByteArray data;
    ZipArchive::readEntry(path, name, data);
    return data;
}

// content.xml as another word processor writes it, around a body.
QByteArray contentXml(const QByteArray& body)
{
    // Only the office, meta, config and text prefixes are declared here. Bodies that use draw,
    // svg, dc or other prefixes declare their namespaces inline, since an undeclared prefix would
    // be a namespace error to the reader.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
           "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:text>"
        + body + "</office:text></office:body></office:document-content>";
}

// The manuscript with the formatting the editor offers.
void fillManuscript(QTextDocument& document)
{
    // The HTML covers headings, bold, italic, colour, alignment, underline, strike-through,
    // highlight, both list kinds, non-Latin text and escaped markup characters, so one round trip
    // touches each kind of formatting the editor offers.
    document.setHtml(
        "<h2>Grace Upon Grace</h2>"
        "<p>In the beginning was the <b>Word</b>, and the <i>Word</i> was with God.</p>"
        "<p align=\"center\"><span style=\"color:#c00000;\">Centred in red</span></p>"
        "<p align=\"justify\"><u>Underlined</u> and <s>struck</s> and "
        "<span style=\"background-color:#ffff00;\">highlighted</span>.</p>"
        "<ul><li>First point</li><li>Second point</li></ul>"
        "<ol><li>One</li><li>Two</li></ol>"
        "<p>Unicode: Grüße, “quotes”, 恩典, and &lt;angle&gt; &amp; ampersand.</p>");
}

SermonData sampleData(const QTextDocument& document)
{
    // Every field gets a value that survives only if it is escaped and typed correctly. The
    // subject holds an accented letter, an ampersand, curly quotes, angle brackets and a newline,
    // while part 3 and a fixed date check the number and ISO date fields.
    SermonData data;
    data.title = "Grace Upon Grace";
    data.subject = "Grâce & “truth” <x>\nsecond line";
    data.passage = "John 1:14-18";
    data.date = QDate(2025, 3, 2);
    data.series = "John: The Word Made Flesh";
    data.part = 3;
    data.html = document.toHtml();
    return data;
}

QString soffice()
{
    // Gives an empty string when soffice is not on PATH; each LibreOffice check tests that and
    // skips.
    return QStandardPaths::findExecutable("soffice");
}

// Runs LibreOffice headless with a profile of its own in the sandbox.
bool runSoffice(const QStringList& arguments, QString* output)
{
    // A private user profile inside the sandbox keeps the headless run apart from the user's own
    // LibreOffice settings and from any instance already open.
    const QString profile = TestEnv::sandbox() + "/tmp/lo-profile";
    QProcess p;
    // Merging stdout and stderr means a failure message carries everything soffice printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(soffice(),
            QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                        "--headless", "--norestore"}
                + arguments);
    // Waits up to three minutes. A process that never starts or runs past that limit counts as a
    // failure, and so does any non-zero exit code.
    const bool finished = p.waitForFinished(180000);
    *output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitCode() == 0;
}

// Saves `document` as a sermon at `path` (its folder made) and gives
// LibreOffice's text of it, converted beside it: false, with a message,
// when either fails.
bool libreOfficeText(const QTextDocument& document, const QString& path, QString* text)
{
    // The converted text is written beside the sermon and named after its complete base name; for
    // example, Outline.odt gives Outline.txt in the same folder.
    const QFileInfo file(path);
    SermonData data;
    data.html = document.toHtml();
    QString output;
    // The three steps short-circuit: make the folder, save the sermon, then convert it. A failure
    // at any step skips the rest and logs soffice's output, which stays empty unless the
    // conversion ran.
    if (!QDir().mkpath(file.absolutePath()) || !SermonFile::save(path, document, data)
        || !runSoffice({"--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                        file.absolutePath(), path},
                       &output)) {
        qWarning().noquote() << "LibreOffice's text of" << path << "failed:" << output;
        return false;
    }
    *text = QString::fromUtf8(
        TestEnv::readFile(file.absolutePath() + "/" + file.completeBaseName() + ".txt"));
    return true;
}

// The shapes of manuscript text that Qt's ODF writer once wrote in a way a
// word processor drops or changes: tables after lists and lists ending
// cells, headings, line breaks (also justified) and a tab typed before one.
// "{TAB}" stands for a typed tab.
struct WrittenShape {
    // Used as the QTest row name.
    const char* name;
    // The manuscript HTML passed to fillShape, which replaces each {TAB} with a real tab
    // character.
    const char* html;
    QStringList texts;      // every cell's or paragraph's text, in order
    QList<int> headings;    // the outline levels of the headings, in order
    QList<int> tabsAtBreak; // the tabs right before each line break, in order
};

QList<WrittenShape> writtenShapes()
{
    return {
        {"table after bullets",
         "<ul><li>Bullet one</li><li>Bullet two</li></ul>"
         "<table border=\"1\"><tr><td>Cell A1</td><td>Cell A2</td></tr>"
         "<tr><td>Cell A3</td><td>Cell A4</td></tr></table><p>After A</p>",
         {"Bullet one", "Bullet two", "Cell A1", "Cell A2", "Cell A3", "Cell A4", "After A"},
         {},
         {}},
        {"table after numbers",
         "<ol><li>Number one</li><li>Number two</li></ol>"
         "<table border=\"1\"><tr><td>Cell B1</td><td>Cell B2</td></tr></table>",
         {"Number one", "Number two", "Cell B1", "Cell B2"},
         {},
         {}},
        {"table after a level-2 list",
         "<ul><li>Outer item<ul><li>Inner item</li></ul></li></ul>"
         "<table border=\"1\"><tr><td>Cell C1</td><td>Cell C2</td></tr></table>",
         {"Outer item", "Inner item", "Cell C1", "Cell C2"},
         {},
         {}},
        {"a list ending a cell",
         "<table border=\"1\"><tr><td><p>Cell D1</p><ul><li>Listed in D1</li></ul></td>"
         "<td>Cell D2</td></tr><tr><td>Cell D3</td><td>Cell D4</td></tr></table>",
         {"Cell D1", "\u2022 Listed in D1", "Cell D2", "Cell D3", "Cell D4"},
         {},
         {0}},
        {"a list ending the last cell",
         "<table border=\"1\"><tr><td>Cell E1</td><td><ol><li>Listed in E2</li></ol></td></tr>"
         "</table><p>After E</p>",
         {"Cell E1", "1. Listed in E2", "After E"},
         {},
         {}},
        {"a table in a cell after a list",
         "<table border=\"1\"><tr><td><ul><li>Listed in F1</li></ul>"
         "<table border=\"1\"><tr><td>Inner F1</td><td>Inner F2</td></tr></table></td>"
         "<td>Cell F2</td></tr></table>",
         {"\u2022 Listed in F1", "Inner F1\tInner F2", "Cell F2"},
         {},
         {0}},
        {"merged cells",
         "<table border=\"1\"><tr><td colspan=\"2\">Merged G1</td></tr>"
         "<tr><td rowspan=\"2\">Tall G2</td><td>Cell G3</td></tr><tr><td>Cell G4</td></tr>"
         "</table>",
         {"Merged G1", "Tall G2", "Cell G3", "Cell G4"},
         {},
         {}},
        {"headings",
         "<h1>Heading one</h1><p>Body H</p><h2>Heading two</h2><h3>Heading three</h3>",
         {"Heading one", "Body H", "Heading two", "Heading three"},
         {1, 2, 3},
         {}},
        {"a line break",
         "<p>Line before<br/>Line after</p>",
         {"Line before", "Line after"},
         {},
         {0}},
        {"a justified line break",
         "<p align=\"justify\">Justified before<br/>Justified after</p>",
         {"Justified before", "Justified after"},
         {},
         {1}},
        {"a typed tab before a break",
         "<p>Typed{TAB}<br/>Typed after</p>",
         {"Typed", "Typed after"},
         {},
         {1}},
    };
}

void fillShape(QTextDocument& document, const QString& html)
{
    // Each find starts again from the top of the document, and insertText replaces the found
    // selection, so the loop ends once no marker is left; HTML without a marker stays as given.
    document.setHtml(html);
    for (QTextCursor found = document.find("{TAB}"); !found.isNull();
         found = document.find("{TAB}"))
        found.insertText("\t");
}

// What a word processor holds against Qt's content.xml: cells in rows,
// rows in tables, no table in a list or a paragraph, no cell straight in a
// cell; and the headings, the tabs before each break and the texts.
struct WrittenContent {
    // One message per structural rule broken, for example "a row in table:table-cell"; an empty
    // list means the XML passed every check.
    QStringList faults;
    // The trimmed text of each paragraph, heading or line-break segment that is not blank, in
    // document order.
    QStringList texts;
    // The text:outline-level of each text:h, in order; a heading without that attribute reads as
    // 0.
    QList<int> headings;
    QList<int> tabsAtBreak;
};

WrittenContent readWrittenContent(const QByteArray& content)
{
    WrittenContent read;
    QXmlStreamReader xml(content);
    QStringList open; // "prefix:name" of the open elements
    // The text of the current paragraph or line segment; it is flushed at a line break or at the
    // end of a text:p or text:h.
    QString text;
    // Counts the text:tab elements seen in a row, with nothing but white space since; the count is
    // recorded at each line break.
    int tabs = 0;
    // Characters before office:body, such as text inside styles or font declarations, are not
    // collected.
    bool body = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.qualifiedName().toString();
            // Is empty at the root, so a cell or row found at the root is reported as "a cell in "
            // with nothing after it.
            const QString parent = open.isEmpty() ? QString() : open.last();
            if (name == "office:body")
                body = true;
            // A cell must sit directly in a row and a row directly in a table; a cell placed
            // straight inside a cell reports "a cell in table:table-cell".
            if (name == "table:table-cell" && parent != "table:table-row")
                read.faults << "a cell in " + parent;
            if (name == "table:table-row" && parent != "table:table")
                read.faults << "a row in " + parent;
            // A table is checked against every open ancestor, not just its parent. A table
            // anywhere inside a list, list item, paragraph or heading therefore reports one fault
            // for each such ancestor.
            if (name == "table:table") {
                for (const QString& outer : open)
                    if (outer == "text:list" || outer == "text:list-item" || outer == "text:p"
                        || outer == "text:h")
                        read.faults << "a table in " + outer;
            }
            if (name == "text:h")
                read.headings << xml.attributes().value("text:outline-level").toInt();
            // A break closes the text so far, so "Line before<br/>Line after" gives two texts and
            // one tab count. The count is taken before the reset below, so it holds the tabs right
            // before the break.
            if (name == "text:line-break") {
                read.tabsAtBreak << tabs;
                if (!text.trimmed().isEmpty())
                    read.texts << text.trimmed();
                text.clear();
            }
            // Any other start element ends a run of tabs. For example,
            // <text:tab/><text:tab/><text:line-break/> records 2, while
            // <text:tab/><text:span/><text:line-break/> records 0.
            tabs = name == "text:tab" ? tabs + 1 : 0;
            if (name == "text:tab")
                text += '\t';
            open << name;
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = open.takeLast();
            // End tags keep the count as it is, except the end of a break, which sets it to zero.
            if (name != "text:tab")
                tabs = name == "text:line-break" ? 0 : tabs;
            // A blank paragraph leaves its white space in text; that white space joins the next
            // paragraph's text and is trimmed away there.
            if ((name == "text:p" || name == "text:h") && !text.trimmed().isEmpty()) {
                read.texts << text.trimmed();
                text.clear();
            }
        } else if (token == QXmlStreamReader::Characters && body) {
            text += xml.text();
            if (!xml.isWhitespace())
                tabs = 0;
        }
    }
    // A parse error is reported as a fault too, added after whatever was read before it.
    if (xml.hasError())
        read.faults << "XML error: " + xml.errorString();
    return read;
}

QByteArray writtenContent(const QTextDocument& document)
{
    // Builds the package in memory as a save would, then pulls content.xml out of it; only the
    // html field is set. An empty result means either the build or the member read failed.
    SermonData data;
    data.html = document.toHtml();
    QByteArray package;
    QByteArray content;
    if (!SermonFile::buildPackage(document, data, package)
        || !ZipArchive::readEntryFromBytes(package, "content.xml", content))
        return QByteArray();
    return content;
}

// The lists of a written content.xml, in order: each text:list with a list
// style, with its xml:id and the list it continues.
struct WrittenList {
    // The list style named on the text:list element.
    QString style;
    // The list's xml:id; the numbering test requires one on every list that starts its numbering
    // afresh.
    QString id;
    // text:continue-list, which holds the xml:id of the list whose numbering this one carries on.
    QString continues;
    // True only when text:continue-numbering is exactly "true".
    bool continuesNumbering = false;
};

QList<WrittenList> writtenLists(const QByteArray& content)
{
    const QString textNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
    QList<WrittenList> lists;
    QXmlStreamReader xml(content);
    while (!xml.atEnd()) {
        // Matches by local name and namespace URI, so any prefix bound to the text namespace
        // works. A text:list without text:style-name is skipped and not counted.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"list"
            || xml.namespaceUri() != textNs)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (!attributes.hasAttribute(textNs, "style-name"))
            continue;
        WrittenList list;
        list.style = attributes.value(textNs, "style-name").toString();
        // xml:id lives in the fixed XML namespace, which needs no declaration in the document.
        list.id = attributes.value("http://www.w3.org/XML/1998/namespace", "id").toString();
        list.continues = attributes.value(textNs, "continue-list").toString();
        list.continuesNumbering = attributes.value(textNs, "continue-numbering") == u"true";
        lists << list;
    }
    return lists;
}

// The attributes of the style properties element `properties` (its local
// name) of each style of a written content.xml, by style name.
QHash<QString, QXmlStreamAttributes> writtenProperties(const QByteArray& content,
                                                       const QString& properties)
{
    const QString styleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
    QHash<QString, QXmlStreamAttributes> found;
    // Holds the name of the most recent style:style element, and the properties that follow are
    // filed under it. Properties found before any style go under an empty name, and a repeated
    // style name keeps only its last properties.
    QString style;
    QXmlStreamReader xml(content);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"style" && xml.namespaceUri() == styleNs)
            style = xml.attributes().value(styleNs, "name").toString();
        else if (xml.name() == properties && xml.namespaceUri() == styleNs)
            found.insert(style, xml.attributes());
    }
    return found;
}

// Points of a length written as "<number>pt"; -1 for anything else.
double writtenPoints(QStringView length)
{
    // For example, "12pt" gives 12 and "12.5pt" gives 12.5, while "16px", "1cm", a bare "pt" or an
    // empty view give -1, so a missing attribute never matches a real size.
    if (!length.endsWith(u"pt"))
        return -1;
    bool ok = false;
    const double points = length.chopped(2).toDouble(&ok);
    return ok ? points : -1;
}

// The size of each picture frame of a written content.xml, in cm, rounded
// to a hundredth.
QList<QSizeF> writtenFrameCm(const QByteArray& content)
{
    const QString svgNs = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
    QList<QSizeF> frames;
    QXmlStreamReader xml(content);
    while (!xml.atEnd()) {
        // Any element whose local name is frame counts, whatever its namespace.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"frame")
            continue;
        // A side that is missing or not given in points reads as -1, which converts to -0.04 cm
        // and matches no expected size.
        const QSizeF points(writtenPoints(xml.attributes().value(svgNs, "width")),
                            writtenPoints(xml.attributes().value(svgNs, "height")));
        // Converts points to cm by 2.54/72 and rounds to a hundredth. A frame 453.54 pt wide gives
        // 453.54 × 2.54 / 72 = 15.99986, times 100 is 1599.986, rounded to 1600, which is 16 cm.
        frames << QSizeF(std::round(points.width() * 2.54 / 72 * 100) / 100,
                         std::round(points.height() * 2.54 / 72 * 100) / 100);
    }
    return frames;
}

// The style of the innermost `element` (a text:span, a text:p) of a written
// content.xml whose text holds `text`.
QString writtenStyleOf(const QByteArray& content, const QString& text, const QString& element)
{
    const QString textNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
    // A stack of the style names of the open `element`s, so for nested spans the last entry is the
    // innermost one.
    QStringList styles;
    QXmlStreamReader xml(content);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Characters tokens have no namespace URI, so they fall through to the else branch. The
        // first text run that contains `text` wins; text split across several runs is not found,
        // and an element without a style name pushes an empty string.
        if (xml.namespaceUri() == textNs && xml.name() == element) {
            if (token == QXmlStreamReader::StartElement)
                styles << xml.attributes().value(textNs, "style-name").toString();
            else if (token == QXmlStreamReader::EndElement)
                styles.removeLast();
        } else if (token == QXmlStreamReader::Characters && !styles.isEmpty()
                   && xml.text().contains(text)) {
            return styles.last();
        }
    }
    // Gives an empty string when nothing matches, and the callers then find no properties under
    // it.
    return QString();
}

// The editor's numbering of the document, a line a paragraph: a list item's
// number (or "*" for a bullet) and its text, another paragraph's text.
QStringList editorNumbering(const QTextDocument& document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blank blocks are skipped so the lines match LibreOffice's text, from which the comparing
        // test drops empty lines.
        if (block.text().isEmpty())
            continue;
        QTextList* list = block.textList();
        if (!list) {
            lines << block.text();
            continue;
        }
        const QTextListFormat::Style style = list->format().style();
        // Any bullet style prints as "*" whatever its glyph. Numbered styles use Qt's item text,
        // for example "1." for the first item of a decimal list, which gives "1. Grace".
        const bool bullet = style == QTextListFormat::ListDisc
            || style == QTextListFormat::ListCircle || style == QTextListFormat::ListSquare;
        lines << (bullet ? QString("*") : list->itemText(block)) + " " + block.text();
    }
    return lines;
}

// A list interrupted the way the editor's keys interrupt it: a new
// paragraph after item `after` (Enter), taken out of the list (Backspace),
// then `text` typed; with `headingLevel`, that paragraph is a heading; with
// `bullets`, it is the item of a bulleted list of its own.
void interruptList(QTextDocument& document, const QString& after, const QString& text,
                   int headingLevel = 0, bool bullets = false)
{
    // The cursor selects the first match of `after`. A failing QVERIFY in this helper returns only
    // from the helper, so the failure is recorded and the calling test carries on.
    QTextCursor cursor = document.find(after);
    QVERIFY(!cursor.isNull());
    cursor.movePosition(QTextCursor::EndOfBlock);
    // A block inserted at the end of an item joins that item's list, which the QVERIFY after it
    // checks, so it must then be taken out of that list.
    cursor.insertBlock();
    QTextBlock block = cursor.block();
    QVERIFY(block.textList());
    block.textList()->remove(block);
    QTextBlockFormat format = cursor.blockFormat();
    // A zero indent puts the paragraph at the margin, whatever indent it carried as a list item.
    // The "heading between" row passes level 2 here.
    format.setIndent(0);
    if (headingLevel > 0)
        format.setHeadingLevel(headingLevel);
    cursor.setBlockFormat(format);
    // createList gives the paragraph a bulleted list of its own, not the numbered one, so the
    // editor shows it as "* An explanation".
    if (bullets)
        cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(text);
}

} // namespace

// Each private slot is a test that QTest runs in declaration order after initTestCase. A slot
// ending in _data fills a table, and the slot of the same name runs once for each of its rows.
class TestSermonFile : public QObject
{
    Q_OBJECT
private slots:
    // Prepares the test environment before any test runs; the work directory, data root and
    // AppPaths calls below all depend on it.
    void initTestCase() { TestEnv::prepare(); }

    void roundTripOfEveryField()
    {
        QTextDocument document;
        fillManuscript(document);
        const SermonData saved = sampleData(document);
        // Saved under a dotted name in the Sermons folder. Its title from the file name would be
        // "My Sermon.final", so a loaded "Grace Upon Grace" proves the title came from the data
        // member.
        const QString path = AppPaths::dir("Sermons") + "/My_Sermon.final.odt";
        QString error;
        QVERIFY2(SermonFile::save(path, document, saved, &error), qPrintable(error));

        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, Loaded::Status::Loaded);
        // DataMember means the fields and HTML came from the JSON member, not from content.xml.
        QCOMPARE(loaded.source, Loaded::Source::DataMember);
        QCOMPARE(loaded.data.title, saved.title); // the data member's, not the file name's
        QCOMPARE(loaded.data.subject, saved.subject);
        QCOMPARE(loaded.data.passage, saved.passage);
        QCOMPARE(loaded.data.date, saved.date);
        QCOMPARE(loaded.data.series, saved.series);
        QCOMPARE(loaded.data.part, saved.part);
        QCOMPARE(loaded.data.html, saved.html);

        // applyFieldsTo fills the fields of a fresh SermonData; html is copied by hand before the
        // whole struct is compared with what was saved.
        SermonData fields;
        loaded.applyFieldsTo(fields);
        fields.html = loaded.data.html;
        QCOMPARE(fields, saved);

        // The editor's HTML settles after one load: what it gives back after
        // loading a saved sermon is saved and loaded unchanged from then on.
        QTextDocument reopened;
        // Qt's HTML can change on its first pass through setHtml, so the settled HTML is the one
        // made after reopening. Saved again, it must load back byte for byte, and one more
        // setHtml/toHtml pass must leave it as it is.
        reopened.setHtml(loaded.data.html);
        SermonData second = saved;
        second.html = reopened.toHtml();
        QVERIFY(SermonFile::save(path, reopened, second));
        const Loaded again = SermonFile::load(path);
        QCOMPARE(again.data.html, second.html);
        QTextDocument third;
        third.setHtml(again.data.html);
        QCOMPARE(third.toHtml(), second.html);
        // Through all of those passes, the manuscript's plain text never changed.
        QCOMPARE(third.toPlainText(), document.toPlainText());
    }

    void packageLayout()
    {
        QTextDocument document;
        // The document feeds content.xml and data.html feeds the data member. They differ here,
        // and the JSON check below sees only data.html.
        document.setPlainText("A short sermon.");
        SermonData data;
        data.title = "T";
        data.date = QDate(2024, 12, 25);
        // Part 0 and empty strings are still written, as the expected JSON below shows.
        data.part = 0;
        data.html = "<p>x</p>";
        const QString path = work("layout.odt");
        QVERIFY(SermonFile::save(path, document, data));
        // Saving over the file builds the package afresh: still one line.
        QVERIFY(SermonFile::save(path, document, data));

        // mimetype must be the first member and the data member the last, appearing exactly once
        // even after a second save over the same file.
        const QStringList names = memberNames(path);
        QCOMPARE(names.first(), QString("mimetype"));
        QCOMPARE(names.last(), QString("orvane_data.json"));
        QVERIFY(names.contains("content.xml"));
        QCOMPARE(names.count("orvane_data.json"), 1);

        // The manifest lists the data member once, as the last entry right before the closing tag.
        const QByteArray manifest = member(path, "META-INF/manifest.xml");
        QCOMPARE(manifest.count("orvane_data.json"), 1);
        QVERIFY(manifest.contains(" <manifest:file-entry manifest:full-path=\"orvane_data.json\" "
                                  "manifest:media-type=\"application/json\"/>\n"
                                  "</manifest:manifest>"));

        // The member is indented JSON with keys in alphabetical order, the date in ISO form, unset
        // strings written as empty strings, and a final newline.
        QCOMPARE(member(path, "orvane_data.json"),
                 QByteArray("{\n"
                            "    \"date\": \"2024-12-25\",\n"
                            "    \"html\": \"<p>x</p>\",\n"
                            "    \"part\": 0,\n"
                            "    \"passage\": \"\",\n"
                            "    \"series\": \"\",\n"
                            "    \"subject\": \"\",\n"
                            "    \"title\": \"T\"\n"
                            "}\n"));

        // OpenDocument wants "mimetype" first, stored, with nothing between
        // its local header and its name or content.
        const QByteArray bytes = TestEnv::readFile(path);
        // A ZIP local header starts with its signature, holds the method at offset 8 and the
        // extra-field length at 28, and has the name at 30. The 39-byte MIME type therefore starts
        // at 30 + 8 = 38.
        QCOMPARE(bytes.left(4), QByteArray("PK\x03\x04", 4));
        QCOMPARE(bytes.mid(8, 2), QByteArray(2, '\0'));    // method: stored
        QCOMPARE(bytes.mid(28, 2), QByteArray(2, '\0'));   // no extra field
        QCOMPARE(bytes.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(bytes.mid(38, 39), QByteArray("application/vnd.oasis.opendocument.text"));
        const ZipLayout layout = ZipLayout::parse(bytes);
        QVERIFY(layout.valid);
        // Bit 3 of the flags would move the sizes into a descriptor after the data, so it must be
        // clear.
        QCOMPARE(layout.members[0].flags & 0x8, 0);          // sizes in the local header
        QCOMPARE(layout.members[0].size, 39);
        // Method 8 is deflate: unlike mimetype, the data member is compressed.
        QCOMPARE(layout.members.last().method, 8);
    }

    // Pictures go into the package as JPEG of quality 90, PNG only for a
    // picture with transparency; Qt's writer alone would make a PNG of every
    // photo, several times larger.
    void picturesArePackedAsJpegUnlessTransparent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asUrl"); // a data: address rather than a resource
        QTest::addColumn<QByteArray>("magic");
        // The leading bytes that identify each format in the packed picture member.
        const QByteArray jpeg("\xff\xd8\xff", 3);
        const QByteArray png("\x89PNG", 4);
        QTest::newRow("photo") << "photo" << false << jpeg;
        QTest::newRow("photo held as PNG bytes") << "photo" << true << jpeg;
        // ARGB32 whose alpha is opaque everywhere still goes to JPEG, so the choice follows the
        // pixels, not the image format.
        QTest::newRow("opaque with an alpha channel") << "opaque-argb" << false << jpeg;
        QTest::newRow("transparent") << "transparent" << false << png;
        QTest::newRow("transparent PNG bytes") << "transparent" << true << png;
    }

    void picturesArePackedAsJpegUnlessTransparent()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asUrl);
        QFETCH(QByteArray, magic);
        // Noise, which PNG cannot shrink: a photo's worst case.
        QImage image(400, 300, kind == "photo" ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        // A fixed seed makes the noise, and so the sizes being compared, the same on every run.
        QRandomGenerator rng(7);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Only the transparent kind has translucent pixels, in its first 40 columns; every
                // other pixel is fully opaque.
                const quint32 alpha = kind == "transparent" && x < 40 ? 0x40000000u : 0xff000000u;
                image.setPixel(x, y, (rng.generate() & 0xffffff) | alpha);
            }
        }
        // The PNG encoding is both the size the JPEG must beat and the payload of the data:
        // address.
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));

        QTextDocument document;
        QString name = "picture.png";
        // A data: name carries the PNG itself, so no resource is added and the packer must decode
        // the address.
        if (asUrl)
            name = "data:image/png;base64," + QString::fromLatin1(pngBytes.toBase64());
        else
            document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextCursor cursor(&document);
        cursor.insertText("Before ");
        QTextImageFormat format;
        format.setName(name);
        cursor.insertImage(format);
        cursor.insertText(" after");
        const QString html = document.toHtml();
        // sampleData takes the document's HTML after the picture has been inserted.
        SermonData data = sampleData(document);

        QByteArray package;
        QString error;
        QVERIFY2(SermonFile::buildPackage(document, data, package, &error), qPrintable(error));
        QList<Entry> entries;
        QVERIFY(ZipArchive::readAllFromBytes(package, entries));
        QList<Entry> pictures;
        // Exactly one member must be packed under Pictures/.
        for (const Entry& e : entries)
            if (e.name.startsWith("Pictures/"))
                pictures << e;
        QCOMPARE(pictures.size(), 1);
        QVERIFY2(pictures[0].data.startsWith(magic), qPrintable(pictures[0].data.left(8).toHex()));
        // A JPEG must be smaller than the PNG of the same noise and must decode at the original
        // 400 by 300.
        if (magic.startsWith('\xff')) {
            QVERIFY(pictures[0].data.size() < pngBytes.size());
            const QImage packed = QImage::fromData(pictures[0].data);
            QCOMPARE(packed.size(), image.size());
        }
        // The editor's document keeps its pictures as they were.
        QCOMPARE(document.toHtml(), html);
    }

    void manifestLine_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("expected");
        // The line the writer adds: one space of indent, self-closing, and ending in a newline.
        const QByteArray line = " <manifest:file-entry manifest:full-path=\"orvane_data.json\" "
                                "manifest:media-type=\"application/json\"/>\n";
        QTest::newRow("added before the closing tag")
            << QByteArray("<manifest:manifest>\n <a/>\n</manifest:manifest>\n")
            << QByteArray("<manifest:manifest>\n <a/>\n" + line + "</manifest:manifest>\n");
        // Any occurrence of the member's name counts as already listed, even outside an entry, and
        // leaves the manifest unchanged.
        QTest::newRow("already listed")
            << QByteArray("<m>orvane_data.json</manifest:manifest>")
            << QByteArray("<m>orvane_data.json</manifest:manifest>");
        // The closing tag is matched with its exact letter case; with no match, nothing is added.
        QTest::newRow("no exact closing tag")
            << QByteArray("<manifest:manifest></manifest:Manifest>")
            << QByteArray("<manifest:manifest></manifest:Manifest>");
        // The line goes before every closing tag, not only the last one.
        QTest::newRow("every closing tag")
            << QByteArray("</manifest:manifest></manifest:manifest>")
            << QByteArray(line + "</manifest:manifest>" + line + "</manifest:manifest>");
    }

    void manifestLine()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, expected);
        QCOMPARE(SermonFile::withManifestEntry(manifest), expected);
    }

    void readingTable_data()
    {
        QTest::addColumn<QString>("memberName");
        QTest::addColumn<QByteArray>("json");       // null: no data member
        QTest::addColumn<QByteArray>("content");    // null: no content.xml
        QTest::addColumn<Loaded::Status>("status");
        QTest::addColumn<Loaded::Source>("source");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("part");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("html");

        const QByteArray content = contentXml("<text:p>From content</text:p>");
        const QString fromContent = "<html><body><p>From content</p></body></html>";
        // The full data member; part 7, the date 2025-03-02 and the html "<p>H</p>" must all come
        // through.
        const QByteArray full = R"({"title":"Ignored","subject":"S","passage":"P","date":"2025-03-02",
                                   "series":"R","part":7,"html":"<p>H</p>"})";
        const auto ok = Loaded::Status::Loaded;
        const auto data = Loaded::Source::DataMember;
        const auto xml = Loaded::Source::ContentXml;
        const QDate day(2025, 3, 2);

        // These rows show the fallback. A data member that is not a JSON object, is empty, or does
        // not parse is passed over for content.xml, whose text then gives the html and leaves the
        // fields empty.
        QTest::newRow("data member") << "orvane_data.json" << full << content << ok << data << "S"
                                     << 7 << day << "<p>H</p>";
        // Member names match regardless of letter case.
        QTest::newRow("member name in capitals") << "ORVANE_DATA.JSON" << full << content << ok
                                                 << data << "S" << 7 << day << "<p>H</p>";
        QTest::newRow("json array") << "orvane_data.json" << QByteArray("[1, 2]") << content << ok
                                    << xml << "" << 0 << QDate() << fromContent;
        QTest::newRow("empty member") << "orvane_data.json" << QByteArray("") << content << ok
                                      << xml << "" << 0 << QDate() << fromContent;
        QTest::newRow("broken json") << "orvane_data.json" << QByteArray("{\"subject\": ")
                                     << content << ok << xml << "" << 0 << QDate() << fromContent;
        QTest::newRow("no data member") << "" << QByteArray() << content << ok << xml << "" << 0
                                        << QDate() << fromContent;
        // A data member that parses wins even without html, which is then empty rather than taken
        // from content.xml. part must be a whole number in 0..999: 2.5, -4 and the string "7" give
        // 0, while 1500 is clamped to 999.
        QTest::newRow("part with a fraction") << "orvane_data.json" << QByteArray("{\"part\": 2.5}")
                                              << content << ok << data << "" << 0 << QDate() << "";
        QTest::newRow("part above the range")
            << "orvane_data.json" << QByteArray("{\"part\": 1500}") << content << ok << data << ""
            << 999 << QDate() << "";
        QTest::newRow("part below the range") << "orvane_data.json" << QByteArray("{\"part\": -4}")
                                              << content << ok << data << "" << 0 << QDate() << "";
        QTest::newRow("part as text") << "orvane_data.json" << QByteArray("{\"part\": \"7\"}")
                                      << content << ok << data << "" << 0 << QDate() << "";
        // An impossible month gives an invalid QDate, and a subject that is a number gives an
        // empty subject, yet the member still counts as the source.
        QTest::newRow("thirteenth month")
            << "orvane_data.json" << QByteArray("{\"date\": \"2025-13-01\", \"subject\": 5}")
            << content << ok << data << "" << 0 << QDate() << "";
        // With nothing readable the package is NotReadable with no source, and readingTable
        // requires an error message.
        QTest::newRow("neither member") << "" << QByteArray() << QByteArray()
                                        << Loaded::Status::NotReadable << Loaded::Source::None
                                        << "" << 0 << QDate() << "";
        QTest::newRow("broken json and no content")
            << "orvane_data.json" << QByteArray("{") << QByteArray()
            << Loaded::Status::NotReadable << Loaded::Source::None << "" << 0 << QDate() << "";
    }

    void readingTable()
    {
        QFETCH(QString, memberName);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, content);
        QFETCH(Loaded::Status, status);
        QFETCH(Loaded::Source, source);
        QFETCH(QString, subject);
        QFETCH(int, part);
        QFETCH(QDate, date);
        QFETCH(QString, html);

        // mimetype is always written first and stored. The others are added only when their column
        // is not null, so QByteArray("") still makes an empty member.
        QList<Entry> members = {entry("mimetype", "application/vnd.oasis.opendocument.text", true)};
        if (!content.isNull())
            members << entry("content.xml", content);
        if (!json.isNull())
            members << entry(memberName, json);
        QByteArray package;
        QVERIFY(ZipArchive::writeToBytes(members, package));

        const Loaded loaded = SermonFile::readPackageBytes(package);
        QCOMPARE(loaded.status, status);
        QCOMPARE(loaded.source, source);
        // Only a loaded package has fields to compare; any other status must come with an error.
        if (status != Loaded::Status::Loaded) {
            QVERIFY(!loaded.error.isEmpty());
            return;
        }
        QCOMPARE(loaded.data.subject, subject);
        QCOMPARE(loaded.data.part, part);
        QCOMPARE(loaded.data.date, date);
        QCOMPARE(loaded.data.html, html);
    }

    void contentXmlToHtml_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("paragraphs") << QByteArray("<text:p>One</text:p><text:p>Two</text:p>")
                                    << "<p>One</p><p>Two</p>";
        // Every outline level maps to h2.
        QTest::newRow("headings of any level become h2")
            << QByteArray("<text:h text:outline-level=\"1\">A</text:h>"
                          "<text:h text:outline-level=\"4\">B</text:h>")
            << "<h2>A</h2><h2>B</h2>";
        // A line break becomes <br/> and a tab becomes an em space.
        QTest::newRow("line break and tab")
            << QByteArray("<text:p>a<text:line-break/>b<text:tab/>c</text:p>")
            << "<p>a<br/>b&emsp;c</p>";
        // The region holding a deletion is d1, so the text between its change-start and change-end
        // is dropped. The insertion i1 keeps its text, which leaves "kept added".
        QTest::newRow("a deletion kept in place between its marks")
            << QByteArray("<text:tracked-changes><text:changed-region text:id=\"d1\">"
                          "<text:deletion/></text:changed-region><text:changed-region "
                          "text:id=\"i1\"><text:insertion/></text:changed-region>"
                          "</text:tracked-changes><text:p><text:change-start "
                          "text:change-id=\"d1\"/>gone <text:change-end text:change-id=\"d1\"/>"
                          "kept <text:change-start text:change-id=\"i1\"/>added<text:change-end "
                          "text:change-id=\"i1\"/></text:p>")
            << "<p>kept added</p>";
        // The meta data and settings that a flat document carries beside its body contribute no
        // text.
        QTest::newRow("a flat text's meta data and settings")
            << QByteArray("<office:meta><meta:generator>Writer</meta:generator></office:meta>"
                          "<office:settings><config:config-item>true</config:config-item>"
                          "</office:settings><text:p>Body</text:p>")
            << "<p>Body</p>";
        // text:s stands for text:c spaces, or one when the count is absent. Each is written as
        // &nbsp; so the run survives HTML's white-space folding.
        QTest::newRow("runs of spaces")
            << QByteArray("<text:p>a<text:s text:c=\"3\"/>b<text:s/>c</text:p>")
            << "<p>a&nbsp;&nbsp;&nbsp;b&nbsp;c</p>";
        // A count that is not a positive number, or that is given without the text namespace,
        // counts as one space: four elements give four spaces.
        QTest::newRow("unreadable counts give one space")
            << QByteArray("<text:p><text:s text:c=\"x\"/><text:s text:c=\"0\"/>"
                          "<text:s text:c=\"-2\"/><text:s c=\"5\"/></text:p>")
            << "<p>&nbsp;&nbsp;&nbsp;&nbsp;</p>";
        // A count is capped at 1000 spaces.
        QTest::newRow("a huge count is limited")
            << QByteArray("<text:p><text:s text:c=\"2000000000\"/></text:p>")
            << "<p>" + QString("&nbsp;").repeated(1000) + "</p>";
        // Spans and list structure are flattened, so only the paragraph and its text remain.
        QTest::newRow("text of spans and lists comes through")
            << QByteArray("<text:list><text:list-item><text:p>item "
                          "<text:span text:style-name=\"T1\">bold</text:span></text:p>"
                          "</text:list-item></text:list>")
            << "<p>item bold</p>";
        // Text is escaped again on the way out, double quotes included.
        QTest::newRow("text is escaped")
            << QByteArray("<text:p>&lt;b&gt;x&lt;/b&gt; &amp; \"q\"</text:p>")
            << "<p>&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot;</p>";
        // White space between paragraphs passes through as it stands.
        QTest::newRow("white space between elements")
            << QByteArray("<text:p>a</text:p>\n  <text:p>b</text:p>") << "<p>a</p>\n  <p>b</p>";
        // Elements are recognised by local name, even in an unrelated namespace under another
        // prefix.
        QTest::newRow("local names whatever the prefix")
            << QByteArray("<o:p xmlns:o=\"urn:other\">z</o:p>") << "<p>z</p>";
        // The tracked-changes block, including the deleted paragraph and its author, gives
        // nothing, and neither does a text:change point mark.
        QTest::newRow("tracked changes give nothing")
            << QByteArray("<text:tracked-changes><text:changed-region><text:deletion>"
                          "<office:change-info><dc:creator xmlns:dc=\"urn:dc\">Jo</dc:creator>"
                          "</office:change-info><text:p>gone</text:p></text:deletion>"
                          "</text:changed-region></text:tracked-changes>"
                          "<text:p>a<text:change text:change-id=\"c\"/>b</text:p>")
            << "<p>ab</p>";
        // An annotation's own paragraphs are left out, and so is its end mark.
        QTest::newRow("a comment gives nothing")
            << QByteArray("<text:p><office:annotation><text:p>note</text:p></office:annotation>"
                          "line<office:annotation-end/></text:p>")
            << "<p>line</p>";
        // A note leaves its citation in brackets where it stood ("[1]", "[*]"). Its body goes
        // after all the text as a paragraph starting with that mark, with the body's paragraphs
        // joined by <br/>.
        QTest::newRow("a note stays as its mark and follows the text")
            << QByteArray("<text:p>word<text:note><text:note-citation>1</text:note-citation>"
                          "<text:note-body><text:p>First &amp; note.</text:p><text:p>More."
                          "</text:p></text:note-body></text:note> on.</text:p>"
                          "<text:p>b<text:note><text:note-citation text:label=\"*\">*"
                          "</text:note-citation><text:note-body><text:p>Starred.</text:p>"
                          "</text:note-body></text:note></text:p>")
            << "<p>word[1] on.</p><p>b[*]</p><p>[1] First &amp; note.<br/>More.</p>"
               "<p>[*] Starred.</p>";
        // Fields such as a date or a page number keep the text they show; variable declarations
        // show nothing.
        QTest::newRow("fields show their content; declarations nothing")
            << QByteArray("<text:variable-decls><text:variable-decl text:name=\"v\">x"
                          "</text:variable-decl></text:variable-decls><text:p>On "
                          "<text:date text:fixed=\"true\">May 1</text:date>, page "
                          "<text:page-number>3</text:page-number></text:p>")
            << "<p>On May 1, page 3</p>";
        // Of a table of contents, only the generated index body stays; the source templates give
        // nothing.
        QTest::newRow("an index keeps its body, not its templates")
            << QByteArray("<text:table-of-content><text:table-of-content-source>"
                          "<text:index-title-template>Template</text:index-title-template>"
                          "</text:table-of-content-source><text:index-body><text:p>Entry</text:p>"
                          "</text:index-body></text:table-of-content>")
            << "<p>Entry</p>";
        // text:display="none" hides a section's text; a section without it is kept.
        QTest::newRow("a hidden section gives nothing; a shown one stays")
            << QByteArray("<text:section text:display=\"none\"><text:p>hidden</text:p>"
                          "</text:section><text:section><text:p>shown</text:p></text:section>")
            << "<p>shown</p>";
        // A frame's embedded binary data, title and description give no text. This frame has no
        // image address, so it produces no img either.
        QTest::newRow("picture names, descriptions and data give nothing")
            << QByteArray("<text:p><draw:frame xmlns:draw=\"urn:draw\" "
                          "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\">"
                          "<draw:image><office:binary-data>iVBORw0KGgo=</office:binary-data>"
                          "</draw:image><svg:title>Logo</svg:title><svg:desc>A cross</svg:desc>"
                          "</draw:frame>text</text:p>")
            << "<p>text</p>";
        // A text:title field is ordinary text, unlike svg:title inside a frame.
        QTest::newRow("a title field is not a picture's title")
            << QByteArray("<text:p><text:title>Sermon</text:title></text:p>") << "<p>Sermon</p>";
        const QByteArray drawing = "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                                   "xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
        // A draw:image with an xlink:href becomes an img in place, whose src is that member path.
        QTest::newRow("a picture names its member")
            << QByteArray("<text:p " + drawing + ">a<draw:frame draw:name=\"Image1\">"
                          "<draw:image xlink:href=\"Pictures/1000.png\"/></draw:frame>b</text:p>")
            << "<p>a<img src=\"Pictures/1000.png\"/>b</p>";
        // The href is unescaped when read and escaped again for the src attribute.
        QTest::newRow("a picture's address is escaped")
            << QByteArray("<text:p " + drawing + "><draw:frame><draw:image "
                          "xlink:href=\"a&quot;b&lt;c.png\"/></draw:frame></text:p>")
            << "<p><img src=\"a&quot;b&lt;c.png\"/></p>";
        // An image without an href, or an element named image outside the drawing namespace, gives
        // no img.
        QTest::newRow("no address, or an image of another kind: no picture")
            << QByteArray("<text:p " + drawing + "><draw:frame><draw:image/></draw:frame>"
                          "<o:image xmlns:o=\"urn:other\" xlink:href=\"x.png\"/></text:p>")
            << "<p></p>";
    }

    // A package's pictures are its own members only, by the frame the
    // manuscript's address names; nothing outside it is ever read.
    void packagePicturesAreItsOwnMembers_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("read");
        QTest::newRow("member") << "Pictures/1.png" << true;
        // A member at the package root is read just like one in Pictures/.
        QTest::newRow("member in the package's root") << "cover.png" << true;
        // Paths that climb out with ".." anywhere, absolute paths, URLs of any scheme, backslashes
        // and names of members that do not exist are all passed over, and the picture is simply
        // not read.
        QTest::newRow("climbs out") << "../Pictures/1.png" << false;
        QTest::newRow("climbs out midway") << "Pictures/../../1.png" << false;
        QTest::newRow("absolute path") << "/etc/hostname" << false;
        QTest::newRow("file URL") << "file:///etc/hostname" << false;
        QTest::newRow("web address") << "http://127.0.0.1:9/1.png" << false;
        QTest::newRow("backslashes") << "Pictures\\1.png" << false;
        QTest::newRow("missing member") << "Pictures/none.png" << false;
    }

    void packagePicturesAreItsOwnMembers()
    {
        QFETCH(QString, href);
        QFETCH(bool, read);
        // The bytes only need to start like a PNG; the test compares them, it does not decode
        // them.
        const QByteArray picture = "\x89PNG picture bytes";
        // The frame's draw:name holds the address that the manuscript's img uses; that name is how
        // a loaded manuscript finds its picture.
        const QString address = "/home/someone/Pictures/choir.png";
        // The second frame has a name but no image, so framedPictures leaves it out and the map
        // holds one address.
        const QByteArray frames =
            "<text:p xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
            "<draw:frame draw:name=\"" + address.toUtf8() + "\"><draw:image xlink:href=\""
            + href.toHtmlEscaped().toUtf8() + "\"/></draw:frame>"
            "<draw:frame draw:name=\"QLY:Sermons/Pictures/gone.png\"></draw:frame></text:p>";
        QHash<QString, QString> framed;
        framed.insert(address, href);
        // The map holds the href whatever it is, even one that climbs out; the check only comes
        // when members are read.
        QCOMPARE(SermonFile::framedPictures(contentXml(frames)), framed);
        SermonData data;
        data.html = "<p>Choir<img src=\"" + address + "\"/></p>";
        QByteArray package;
        // The package holds both candidate members and a data member whose html uses the address,
        // so only the href decides which bytes are read.
        QVERIFY(ZipArchive::writeToBytes(
            {entry("content.xml", contentXml(frames)), entry("Pictures/1.png", picture),
             entry("cover.png", picture),
             entry(SermonFile::dataMemberName(), SermonFile::dataMember(data))},
            package));
        const Loaded loaded = SermonFile::readPackageBytes(package);
        QCOMPARE(loaded.source, Loaded::Source::DataMember);
        QHash<QString, QByteArray> expected;
        // Pictures are keyed by the manuscript's address, not by member name; an href that is
        // refused leaves the map empty.
        if (read)
            expected.insert(address, picture);
        QCOMPARE(loaded.pictures, expected);
    }

    void contentXmlToHtml()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Each expected body is wrapped in the html and body tags that the converter always adds.
        QCOMPARE(SermonFile::contentXmlToHtml(contentXml(body)),
                 "<html><body>" + expected + "</body></html>");
    }

    void outsideOdtReadsAsItShows_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("date"); // as the date's own style shows it
        // A package saved by LibreOffice and a flat document packed by hand; each date reads in
        // the format of its own style.
        QTest::newRow("saved by soffice") << "tracked.odt"
                                          << "11/8/26";
        QTest::newRow("package made by hand") << "tracked.fodt"
                                              << "November 8, 2026";
    }

    // A word processor's document with tracked changes, a comment, a
    // footnote, a fixed date and a table of contents opens with the text
    // that program shows.
    void outsideOdtReadsAsItShows()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, date);
        QFile file(QStringLiteral(QLY_OUTSIDE_FIXTURES "/") + fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray package = file.readAll();
        if (fixture.endsWith(".fodt")) {
            // The flat document's body is what a package's content.xml holds.
            QVERIFY(ZipArchive::writeToBytes(
                {entry("mimetype", "application/vnd.oasis.opendocument.text", true),
                 entry("content.xml", package)},
                package));
        }
        // Both arrive through content.xml and report that comments or changes were left out and
        // that notes now follow the text.
        const Loaded loaded = SermonFile::readPackageBytes(package);
        QCOMPARE(loaded.status, Loaded::Status::Loaded);
        QCOMPARE(loaded.source, Loaded::Source::ContentXml);
        QVERIFY(loaded.commentsOrChangesLeftOut);
        QVERIFY(loaded.notesFollowText);

        QTextDocument document;
        document.setHtml(loaded.data.html);
        const QString text = document.toPlainText();
        // Lines are trimmed and blank ones dropped, since the layout's spacing is not what is
        // compared.
        QStringList lines;
        for (const QString& line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        // Each line the word processor shows must be among the loaded lines, in any order.
        const QStringList shownLines = {"Walking in Grace",
                                        "Kept text and inserted words read on.",
                                        "A commented line.",
                                        "Grace abounds[1] in every age.",
                                        "Preached on " + date + ".",
                                        "First point",
                                        "Second point",
                                        "Cell one",
                                        "Cell two"};
        for (const QString& shown : shownLines)
            QVERIFY2(lines.contains(shown), qPrintable(shown + " in " + text));
        // The table of contents must come first and the footnote's body last, after all the text.
        QCOMPARE(lines.first().trimmed(), QString("Contents"));
        QCOMPARE(lines.last().trimmed(), QString("[1] See the letter to the Romans."));
        // Deleted text, the authors of changes and comments, the raw date value, the comment's
        // words, the index template and the other hidden strings must not appear anywhere.
        for (const QString hidden : {"deleted", "Pastor Jo", "Elder Sam", "2026-11-0", "Check this",
                                     "Template", "Illustration"}) {
            QVERIFY2(!text.contains(hidden), qPrintable(hidden + " in " + text));
        }
    }

    void truncatedContentKeepsWhatWasRead()
    {
        const QByteArray xml = contentXml("<text:p>Kept paragraph.</text:p><text:p>Cut");
        // Cut right after "Cut", inside an unclosed paragraph and body; "Kept paragraph." must
        // survive, and the output must still end with its closing tags.
        const QByteArray truncated = xml.left(xml.indexOf("Cut") + 3);
        const QString html = SermonFile::contentXmlToHtml(truncated);
        QVERIFY2(html.startsWith("<html><body><p>Kept paragraph.</p><p>"), qPrintable(html));
        QVERIFY(html.endsWith("</body></html>"));

        // The same through a package: it still opens, with what was readable.
        QByteArray package;
        // A package holding only content.xml, without mimetype or a manifest, still opens through
        // it.
        QVERIFY(ZipArchive::writeToBytes({entry("content.xml", truncated)}, package));
        const Loaded loaded = SermonFile::readPackageBytes(package);
        QCOMPARE(loaded.source, Loaded::Source::ContentXml);
        QVERIFY(loaded.data.html.contains("Kept paragraph."));
    }

    // A password-protected package is refused, naming the password, before
    // any member is parsed (its encrypted members would read as nothing and
    // a save would replace the user's only copy); a content.xml damaged
    // before any text is refused, one damaged after some text opens that
    // text and says it is damaged.
    void protectedOrDamagedPackages_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<Loaded::Status>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("text");

        // Builds a package from mimetype and the given content.xml; a null manifest leaves the
        // manifest member out, and writeToBytes's result is not checked.
        const auto make = [](const QByteArray& manifest, const QByteArray& content) {
            QList<Entry> members = {
                entry("mimetype", "application/vnd.oasis.opendocument.text", true),
                entry("content.xml", content)};
            if (!manifest.isNull())
                members << entry("META-INF/manifest.xml", manifest);
            QByteArray package;
            ZipArchive::writeToBytes(members, package);
            return package;
        };
        // A manifest that lists the root and content.xml but has no closing tag, so rows can
        // append entries and then manifestEnd.
        const QByteArray manifestHead =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
            "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
            "manifest:version=\"1.3\">\n <manifest:file-entry manifest:full-path=\"/\" "
            "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n "
            "<manifest:file-entry manifest:full-path=\"content.xml\" "
            "manifest:media-type=\"text/xml\"/>\n";
        // An entry with encryption data for another member; one encrypted member anywhere is
        // enough for a refusal.
        const QByteArray encryptedPicture =
            " <manifest:file-entry manifest:full-path=\"Pictures/1.png\" "
            "manifest:media-type=\"image/png\" manifest:size=\"120\">\n  "
            "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" "
            "manifest:checksum=\"AAAA\">\n   <manifest:algorithm "
            "manifest:algorithm-name=\"Blowfish CFB\" manifest:initialisation-vector=\"AAAA\"/>\n"
            "   <manifest:key-derivation manifest:key-derivation-name=\"PBKDF2\" "
            "manifest:iteration-count=\"1024\" manifest:salt=\"AAAA\"/>\n  "
            "</manifest:encryption-data>\n </manifest:file-entry>\n";
        const QByteArray manifestEnd = "</manifest:manifest>\n";
        const QByteArray readable = contentXml("<text:p>Grace upon grace.</text:p>");
        // The message names sermon.odt because protectedOrDamagedPackages writes every row's
        // package to that file.
        const QString protectedText =
            "\"sermon.odt\" is protected with a password. Open it in the program that protected "
            "it, save it without the password, then open it here.";

        QFile fixture(QStringLiteral(QLY_PROTECTED_ODT));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow("saved with a password by a word processor")
            << fixture.readAll() << Loaded::Status::Refused << protectedText << false << QString();
        QTest::newRow("another member encrypted")
            << make(manifestHead + encryptedPicture + manifestEnd, readable)
            << Loaded::Status::Refused << protectedText << false << QString();
        // The manifest namespace used as the default, with no prefix, is still recognised.
        QTest::newRow("the manifest's default namespace")
            << make("<manifest xmlns=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                    "<file-entry full-path=\"content.xml\"><encryption-data/></file-entry>"
                    "</manifest>",
                    readable)
            << Loaded::Status::Refused << protectedText << false << QString();
        // "encryption-data" appearing only in a member's path refuses nothing.
        QTest::newRow("a member only named like it") << make(
            manifestHead
                + " <manifest:file-entry manifest:full-path=\"Pictures/encryption-data.png\" "
                  "manifest:media-type=\"image/png\"/>\n"
                + manifestEnd,
            readable) << Loaded::Status::Loaded << QString()
                                                     << false << "Grace upon grace.";
        // Garbage right after office:body leaves no text, so the package is refused with the
        // damaged reason and damaged stays false.
        QTest::newRow("damaged at the start")
            << make(manifestHead + manifestEnd,
                    "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"x\">"
                    "\n  <office:body><<\x01garbage")
            << Loaded::Status::Refused << SermonFile::damagedReason() << false << QString();
        const QByteArray whole =
            contentXml("<text:p>Kept paragraph.</text:p><text:p>Lost</text:p>");
        // Cut before the second paragraph and followed by bad bytes, the first paragraph still
        // opens and damaged is set.
        QTest::newRow("damaged midway")
            << make(manifestHead + manifestEnd,
                    whole.left(whole.indexOf("<text:p>Lost")) + "<text:p>\x01<<")
            << Loaded::Status::Loaded << QString() << true << "Kept paragraph.";
        QTest::newRow("a plain package")
            << make(manifestHead + manifestEnd, readable) << Loaded::Status::Loaded << QString()
            << false << "Grace upon grace.";
    }

    void protectedOrDamagedPackages()
    {
        QFETCH(QByteArray, package);
        QFETCH(Loaded::Status, status);
        QFETCH(QString, error);
        QFETCH(bool, damaged);
        QFETCH(QString, text);

        // Each row overwrites the same file, so load sees only that row's package.
        const QString path = work("sermon.odt");
        QVERIFY(TestEnv::writeFile(path, package));
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, status);
        QCOMPARE(loaded.error, error);
        QCOMPARE(loaded.damaged, damaged);
        if (status == Loaded::Status::Loaded) {
            QTextDocument shown;
            shown.setHtml(loaded.data.html);
            // The shown plain text, trimmed, must be exactly the expected text.
            QCOMPARE(shown.toPlainText().trimmed(), text);
            // What was read is stamped as it was on disk.
            QCOMPARE(loaded.stamp.size, qint64(package.size()));
        }
    }

    void loadBySuffix_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");     // null: the file does not exist
        QTest::addColumn<Loaded::Status>("status");
        QTest::addColumn<Loaded::Source>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("manuscript");

        const auto ok = Loaded::Status::Loaded;
        const QByteArray html = "<p>Grüße <b>bold</b></p>";
        // For HTML suffixes in any letter case, the bytes pass through as the manuscript. The
        // title is the file name without its last suffix and with underscores turned to spaces.
        QTest::newRow("html") << "Grace_Alone.html" << html << ok << Loaded::Source::HtmlFile
                              << "Grace Alone" << QString::fromUtf8(html);
        QTest::newRow("html in capitals") << "SHOUT.HTML" << html << ok << Loaded::Source::HtmlFile
                                          << "SHOUT" << QString::fromUtf8(html);
        QTest::newRow(".htm") << "Saved_Page.htm" << html << ok << Loaded::Source::HtmlFile
                              << "Saved Page" << QString::fromUtf8(html);
        QTest::newRow(".HTM") << "LOUD.HTM" << html << ok << Loaded::Source::HtmlFile << "LOUD"
                              << QString::fromUtf8(html);
        QTest::newRow(".xhtml") << "strict.xhtml" << html << ok << Loaded::Source::HtmlFile
                                << "strict" << QString::fromUtf8(html);
        // A flat document that declares a spreadsheet mimetype cannot open; loadBySuffix checks
        // for the word-processor reason.
        QTest::newRow("a flat spreadsheet")
            << "sheet.fodt"
            << QByteArray("<?xml version=\"1.0\"?><office:document "
                          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                          "<office:body/></office:document>")
            << Loaded::Status::CannotOpen << Loaded::Source::None << ""
            << "";
        // Text files and any unknown suffix load as plain text, even when that text is HTML, and
        // only the last suffix is dropped from the title.
        QTest::newRow("text") << "notes.v2.txt" << html << ok << Loaded::Source::TextFile
                              << "notes.v2" << QString::fromUtf8(html);
        QTest::newRow("any other suffix") << "draft.md" << QByteArray("# plain")
                                          << ok << Loaded::Source::TextFile << "draft" << "# plain";
        // The bytes "package" are a marker: the test saves a real sermon at that path and expects
        // its data.html back.
        QTest::newRow("package in capitals") << "Upper.ODT" << QByteArray("package") << ok
                                             << Loaded::Source::DataMember << "Upper" << "";
        // A missing HTML file is CannotOpen, while a missing package or a file that is not an
        // archive is NotReadable.
        QTest::newRow("missing html") << "gone.html" << QByteArray()
                                      << Loaded::Status::CannotOpen << Loaded::Source::None << ""
                                      << "";
        QTest::newRow("missing package") << "gone.odt" << QByteArray()
                                         << Loaded::Status::NotReadable << Loaded::Source::None
                                         << "" << "";
        QTest::newRow("package that is no archive")
            << "fake.odt" << QByteArray("not a zip") << Loaded::Status::NotReadable
            << Loaded::Source::None << "" << "";
    }

    void loadBySuffix()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(Loaded::Status, status);
        QFETCH(Loaded::Source, source);
        QFETCH(QString, title);
        QFETCH(QString, manuscript);

        const QString path = work("bysuffix/" + fileName);
        QVERIFY(QDir().mkpath(work("bysuffix")));
        // Only the marker row saves through SermonFile. A row with null bytes writes nothing, so
        // its file does not exist.
        if (bytes == "package") {
            QTextDocument document;
            document.setPlainText("x");
            SermonData data;
            data.html = "<p>saved</p>";
            QVERIFY(SermonFile::save(path, document, data));
            manuscript = data.html;
        } else if (!bytes.isNull()) {
            QVERIFY(TestEnv::writeFile(path, bytes));
        }

        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, status);
        QCOMPARE(loaded.source, source);
        if (status != Loaded::Status::Loaded) {
            QVERIFY(!loaded.error.isEmpty());
            if (fileName.endsWith(".fodt"))
                QCOMPARE(loaded.error, TextImport::wordProcessorReason());
            return;
        }
        QCOMPARE(loaded.data.title, title);
        // Plain-text loads put the manuscript in plainText; every other kind puts it in html.
        QCOMPARE(loaded.isPlainText() ? loaded.plainText : loaded.data.html, manuscript);
    }

    // LibreOffice's flat text of the same document opens as its package
    // does: the text that program shows, nothing of its meta data or
    // settings.
    void flatTextOpensAsItsPackage()
    {
        const QString fodt = work("flat/tracked-lo.fodt");
        QVERIFY(QDir().mkpath(work("flat")));
        QVERIFY(
            TestEnv::writeFile(fodt, TestEnv::readFile(QLY_OUTSIDE_FIXTURES "/tracked-lo.fodt")));
        // The flat file uses its own name as the title and comes in through content.xml, just as
        // the package does.
        const Loaded flat = SermonFile::load(fodt);
        QCOMPARE(flat.status, Loaded::Status::Loaded);
        QCOMPARE(flat.source, Loaded::Source::ContentXml);
        QCOMPARE(flat.data.title, QString("tracked-lo"));
        QVERIFY(flat.commentsOrChangesLeftOut);
        QVERIFY(flat.notesFollowText);
        const Loaded package =
            SermonFile::readPackageBytes(TestEnv::readFile(QLY_OUTSIDE_FIXTURES "/tracked.odt"));
        // The same lines; the flat file's indentation may leave a blank at
        // a line's end.
        const auto lines = [](const QString& html) {
            // Renders the HTML in an editor document and trims each line but keeps blank ones, so
            // both files must give the same lines in the same order.
            QTextDocument document;
            document.setHtml(html);
            QStringList lines;
            for (const QString& line : document.toPlainText().split('\n'))
                lines << line.trimmed();
            return lines;
        };
        QCOMPARE(lines(flat.data.html), lines(package.data.html));
        const QString text = lines(flat.data.html).join('\n');
        // The generator name, the view and printer settings, and their true/false values must not
        // reach the text.
        for (const QString hidden :
             {"LibreOffice", "Generator", "ViewAreaTop", "PrinterName", "false", "true"})
            QVERIFY2(!text.contains(hidden), qPrintable(hidden + " in " + text));
        // The flat file is recognised as a kind of its own, not as a package path.
        QCOMPARE(SermonFile::kindOf(fodt), SermonFile::Kind::FlatText);
        QVERIFY(!SermonFile::isPackagePath(fodt));
    }

    void savedWebPageOpensAsHtml()
    {
        const QString htm = work("flat/page.htm");
        QVERIFY(TestEnv::writeFile(htm, TestEnv::readFile(QLY_OUTSIDE_FIXTURES "/page.htm")));
        const Loaded loaded = SermonFile::load(htm);
        QCOMPARE(loaded.status, Loaded::Status::Loaded);
        QCOMPARE(loaded.source, Loaded::Source::HtmlFile);
        QTextDocument document;
        document.setHtml(loaded.data.html);
        // The saved page is read as HTML, so its list items become text and no tag shows up as
        // literal text.
        QVERIFY2(document.toPlainText().contains("First point"),
                 qPrintable(document.toPlainText()));
        QVERIFY(!document.toPlainText().contains("<p"));
    }

    void nothingOfTheSermonBeforeStays()
    {
        SermonData before;
        before.title = "Old";
        before.subject = "Old subject";
        before.passage = "Old passage";
        before.date = QDate(2020, 1, 1);
        before.series = "Old series";
        before.part = 4;
        // A prep sheet is set too, to show that prep is cleared along with the other fields.
        before.prep.insert("topical", {{"topic", "Old topic"}});
        // A fixed "today" so the date fallback can be checked.
        const QDate today(2026, 5, 17);

        // A file without the data member gives empty fields and today.
        const QString htmlPath = work("kept/New_Title.html");
        QVERIFY(TestEnv::writeFile(htmlPath, "<p>text</p>"));
        // applyFieldsTo replaces every field. expected is a default SermonData with only a title
        // and a date, so subject, passage, series, part and prep must all be empty.
        SermonData fields = before;
        SermonFile::load(htmlPath).applyFieldsTo(fields, today);
        SermonData expected;
        expected.title = "New Title";
        expected.date = today;
        QCOMPARE(fields, expected);

        // A data member without a usable date gives today too.
        QByteArray package;
        // A package holding only a data member, whose date "soon" does not parse.
        QVERIFY(ZipArchive::writeToBytes(
            {entry("orvane_data.json", "{\"date\":\"soon\",\"subject\":\"New\"}")}, package));
        fields = before;
        SermonFile::readPackageBytes(package).applyFieldsTo(fields, today);
        QCOMPARE(fields.date, today);
        QCOMPARE(fields.subject, QString("New"));
        QCOMPARE(fields.passage, QString());
        QCOMPARE(fields.series, QString());
        QCOMPARE(fields.part, 0);
        QVERIFY(fields.prep.isEmpty());
    }

    void titleOnOpen_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("withMember");
        QTest::addColumn<QString>("savedTitle");
        QTest::addColumn<QString>("title");
        // A saved title is used as it stands, dots included, even when it differs from the file
        // name. An empty saved title, or no data member, falls back to the file name with ".odt"
        // dropped and underscores turned to spaces.
        QTest::newRow("dot and space") << "1 Cor. 13.odt" << true << "1 Cor. 13"
                                       << "1 Cor. 13";
        QTest::newRow("dotted title") << "Easter.Sunday.odt" << true << "Easter.Sunday"
                                      << "Easter.Sunday";
        QTest::newRow("title differs from the name") << "draft.odt" << true << "Grace"
                                                     << "Grace";
        QTest::newRow("empty title") << "Grace_Alone.odt" << true << ""
                                     << "Grace Alone";
        QTest::newRow("no data member") << "Notes.v2.odt" << false << ""
                                        << "Notes.v2";
    }

    void titleOnOpen()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, withMember);
        QFETCH(QString, savedTitle);
        QFETCH(QString, title);
        const QString path = work("titles/" + fileName);
        QVERIFY(QDir().mkpath(work("titles")));
        QTextDocument document;
        document.setPlainText("text");
        if (withMember) {
            SermonData data;
            data.title = savedTitle;
            data.html = document.toHtml();
            QVERIFY(SermonFile::save(path, document, data));
        } else {
            // Without a data member, the package is built by hand from mimetype and content.xml
            // only.
            QByteArray package;
            QVERIFY(ZipArchive::writeToBytes(
                {entry("mimetype", "application/vnd.oasis.opendocument.text", true),
                 entry("content.xml", contentXml("<text:p>text</text:p>"))},
                package));
            QVERIFY(TestEnv::writeFile(path, package));
        }
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, Loaded::Status::Loaded);
        QCOMPARE(loaded.data.title, title);
    }

    void prepRoundTrip()
    {
        QTextDocument document;
        document.setPlainText("text");
        SermonData data;
        data.title = "T";
        data.html = document.toHtml();
        // Two sheets, one with a value that holds a newline, must load back equal.
        data.prep.insert("expository", {{"scripture", "John 3:16"}, {"ets", "line 1\nline 2"}});
        data.prep.insert("textual", {{"passage", "Gal 2:20"}});
        const QString path = work("prep/Sheets.odt");
        QVERIFY(QDir().mkpath(work("prep")));
        QVERIFY(SermonFile::save(path, document, data));
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.data.prep, data.prep);

        // Empty values and sheets are left out; without any, no key at all.
        SermonData sparse = data;
        sparse.prep = {{"topical", {{"topic", ""}}}};
        QVERIFY(!sparse.toJson().contains("prep"));
        // With one non-empty value among empty ones, the sheet keeps only that value.
        sparse.prep = {{"topical", {{"topic", ""}, {"bigidea", "Peace"}}}};
        QCOMPARE(sparse.toJson().value("prep").toObject(),
                 QJsonObject({{"topical", QJsonObject{{"bigidea", "Peace"}}}}));

        // Read without trusting it: non-strings, unknown kinds, non-objects.
        const QJsonObject odd{
            {"prep",
             QJsonObject{{"expository", QJsonObject{{"topic", 3}, {"ets", "kept"}, {"ess", ""}}},
                         {"topical", QJsonArray{"x"}},
                         {"other", QJsonObject{{"a", "b"}}}}}};
        // fromJson keeps only non-empty string values under a known sheet kind whose value is an
        // object. The number, the empty "ess", the array under "topical" and the unknown "other"
        // are all dropped.
        const SermonData read = SermonData::fromJson(odd);
        const QMap<QString, QMap<QString, QString>> kept{{"expository", {{"ets", "kept"}}}};
        QCOMPARE(read.prep, kept);
        // A prep value that is not an object gives no sheets at all.
        QVERIFY(SermonData::fromJson(QJsonObject{{"prep", "text"}}).prep.isEmpty());
    }

    void manuscriptBudgetEdges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isHtml");
        QTest::addColumn<QString>("reason"); // empty: within the budget

        // For example, nested(3, "ul") gives "<ul><ul><ul>x</ul></ul></ul>".
        const auto nested = [](int depth, const QString& tag) {
            return QString("<" + tag + ">").repeated(depth) + "x"
                + QString("</" + tag + ">").repeated(depth);
        };
        const qint64 chars = SermonFile::kMaxManuscriptChars;
        const int elements = int(SermonFile::kMaxManuscriptElements);
        // The limit is inclusive: kMaxManuscriptChars characters fit and one more is refused.
        QTest::newRow("text at the limit") << QString(chars, 'a') << false << "";
        QTest::newRow("text over the limit")
            << QString(chars + 1, 'a') << false << SermonFile::tooMuchTextReason();
        // In HTML only the text counts; the style attribute and tags add nothing, and &amp; counts
        // as one character.
        QTest::newRow("markup is not text")
            << "<p style='color:red'>" + QString(chars - 2, 'a') + "&amp;</p>" << true << "";
        QTest::newRow("html text over the limit")
            << "<p>" + QString(chars + 1, 'a') + "</p>" << true << SermonFile::tooMuchTextReason();
        // In plain text each line counts as an element, so elements - 1 newlines make exactly
        // elements lines.
        QTest::newRow("lines at the limit")
            << QString("x\n").repeated(elements - 1) + "x" << false << "";
        QTest::newRow("lines over the limit") << QString("x\n").repeated(elements) + "x" << false
                                              << SermonFile::tooManyElementsReason();
        // Each <br/> counts as one element, and elements of them fit.
        QTest::newRow("tags at the limit") << QString("<br/>").repeated(elements) << true << "";
        QTest::newRow("tags over the limit") << QString("<br/>").repeated(elements + 1) << true
                                             << SermonFile::tooManyElementsReason();
        // 64 levels of nesting fit and 65 are refused, for quotations just as for lists.
        QTest::newRow("64 nested lists") << nested(64, "ul") << true << "";
        QTest::newRow("65 nested lists")
            << nested(65, "ul") << true << SermonFile::nestedTooDeepReason();
        QTest::newRow("65 nested quotations")
            << nested(65, "blockquote") << true << SermonFile::nestedTooDeepReason();
        // Eight tables, as many as may nest, and 57 divs: 65 blocks.
        QTest::newRow("tables around divs") << nested(8, "table").replace("x", nested(57, "div"))
                                            << true << SermonFile::nestedTooDeepReason();
        // Depth counts only the elements still open, so three lists of 40 one after another reach
        // 40, not 120.
        QTest::newRow("closed lists do not add up") << nested(40, "ol").repeated(3) << true << "";
        // Paragraphs do not count as nesting, however deep they are written.
        QTest::newRow("paragraphs do not nest") << nested(100, "p") << true << "";
        // A tag inside a quoted attribute is not markup, so it adds nothing to the 64 lists after
        // it.
        QTest::newRow("a tag in a quoted attribute")
            << "<p title='<ul><ul>'>x</p>" + nested(64, "ul") << true << "";
    }

    void manuscriptBudgetEdges()
    {
        QFETCH(QString, text);
        QFETCH(bool, isHtml);
        QFETCH(QString, reason);
        QString why;
        // checkManuscript returns true exactly when the row expects no reason, and why must then
        // stay empty.
        QCOMPARE(SermonFile::checkManuscript(text, isHtml, &why), reason.isEmpty());
        QCOMPARE(why, reason);
    }

    // Qt's table layout grows exponentially with tables in tables: nine are
    // refused though they are far from the block depth limit.
    void nestedTablesAreRefused_data()
    {
        QTest::addColumn<int>("tables");
        QTest::addColumn<bool>("fits");
        QTest::newRow("8 tables") << 8 << true;
        QTest::newRow("9 tables") << 9 << false;
    }

    void nestedTablesAreRefused()
    {
        QFETCH(int, tables);
        QFETCH(bool, fits);
        // For example, 2 tables give
        // "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>".
        const QString html = QString("<table><tr><td>").repeated(tables) + "x"
            + QString("</td></tr></table>").repeated(tables);
        QString why;
        QCOMPARE(SermonFile::checkManuscript(html, true, &why), fits);
        // The refusal names the table depth, not the general nesting depth.
        QCOMPARE(why, fits ? QString() : SermonFile::tablesNestedTooDeepReason());
    }

    // At the budget, the save and the reopen count the same characters: the
    // text Qt reads outside what it hides, so the style sheet the editor's
    // HTML carries counts for neither.
    void theSaveCountsTextAsTheReopenDoes_data()
    {
        QTest::addColumn<qint64>("characters");
        QTest::addColumn<bool>("fits");
        // 4,194,300 characters of plain text fit, while a document of kMaxManuscriptChars
        // characters is refused.
        QTest::newRow("4,194,300 characters") << qint64(4194300) << true;
        QTest::newRow("past the budget") << SermonFile::kMaxManuscriptChars << false;
    }

    void theSaveCountsTextAsTheReopenDoes()
    {
        QFETCH(qint64, characters);
        QFETCH(bool, fits);
        QTextDocument manuscript;
        manuscript.setPlainText(QString(characters, 'a'));
        SermonData data;
        data.title = "Budget";
        data.html = manuscript.toHtml();
        // Qt's HTML of plain text carries a style sheet with white-space: pre-wrap; this makes
        // sure that markup is really present, so the check shows neither counter counts it as
        // text.
        QVERIFY(data.html.contains("white-space: pre-wrap"));
        // saveRefusal checks the data and its JSON member just as a save would, and its reason
        // must equal the reopen check's.
        const QString save = SermonFile::saveRefusal(data, SermonFile::dataMember(data));
        QString reopen;
        QCOMPARE(SermonFile::checkManuscript(data.html, true, &reopen), fits);
        QCOMPARE(save, reopen);
        QCOMPARE(save, fits ? QString() : SermonFile::tooMuchTextReason());
    }

    void filesOverTheBudgetAreRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        // Wraps the given members, after a stored mimetype, into package bytes.
        const auto package = [](const QList<Entry>& members) {
            QByteArray bytes;
            ZipArchive::writeToBytes(
                QList<Entry>{entry("mimetype", "application/vnd.oasis.opendocument.text", true)}
                    + members,
                bytes);
            return bytes;
        };
        // 600,000 short paragraphs in the data member's html, far over the element budget.
        const QByteArray paragraphs = QByteArray("<p>x</p>").repeated(600000);
        QTest::newRow("data member bomb")
            << "bomb.odt"
            << package({entry("orvane_data.json", "{\"html\": \"" + paragraphs + "\"}")})
            << SermonFile::tooManyElementsReason();
        // The html value alone is kMaxDataMemberBytes long, so with its JSON framing the member is
        // over its byte limit.
        QTest::newRow("data member over its size")
            << "huge.odt"
            << package({entry("orvane_data.json",
                              "{\"html\": \"" + QByteArray(SermonFile::kMaxDataMemberBytes, 'a')
                                  + "\"}")})
            << SermonFile::tooMuchTextReason();
        // 65 MiB of content.xml is refused for its size.
        QTest::newRow("content.xml over its size")
            << "content.odt" << package({entry("content.xml", QByteArray(65 * 1024 * 1024, ' '))})
            << SermonFile::tooMuchTextReason();
        // 5 MiB of letters in one paragraph is over the text budget.
        QTest::newRow("content.xml text over the budget")
            << "text.odt"
            << package(
                   {entry("content.xml",
                          contentXml("<text:p>" + QByteArray(5 * 1024 * 1024, 'a') + "</text:p>"))})
            << SermonFile::tooMuchTextReason();
        QTest::newRow("content.xml with too many paragraphs")
            << "paragraphs.odt"
            << package({entry("content.xml", contentXml(QByteArray("<text:p/>").repeated(250000)))})
            << SermonFile::tooManyElementsReason();
        // Loose files are measured too: an HTML file's nesting, a text file's lines and an HTML
        // file's size.
        QTest::newRow("20,000 nested lists")
            << "nested.html"
            << QByteArray("<ul>").repeated(20000) + "x" + QByteArray("</ul>").repeated(20000)
            << SermonFile::nestedTooDeepReason();
        QTest::newRow("250,000 lines of text") << "lines.txt" << QByteArray("x\n").repeated(250000)
                                               << SermonFile::tooManyElementsReason();
        QTest::newRow("17 MiB of html")
            << "big.html" << QByteArray(17 * 1024 * 1024, 'a') << SermonFile::tooMuchTextReason();
    }

    void filesOverTheBudgetAreRefused()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Guards that each row's bytes were actually built.
        QVERIFY(!bytes.isEmpty());
        const QString path = work("budget/" + fileName);
        QVERIFY(QDir().mkpath(work("budget")));
        QVERIFY(TestEnv::writeFile(path, bytes));
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, Loaded::Status::Refused);
        QCOMPARE(loaded.error, reason);
        // A refusal gives no manuscript at all, either as HTML or as plain text.
        QVERIFY(loaded.data.html.isEmpty());
        QVERIFY(loaded.plainText.isEmpty());
    }

    void largeRealManuscriptsRead()
    {
        // 3 MiB of HTML in 2,000 long paragraphs.
        QByteArray html;
        // 2,000 paragraphs of 1,500 copies of one letter, cycling a to z: 3,000,000 letters plus
        // the tags.
        for (int i = 0; i < 2000; ++i)
            html += "<p>" + QByteArray(1500, 'a' + i % 26) + "</p>\n";
        const QString htmlPath = work("real/Long.html");
        QVERIFY(QDir().mkpath(work("real")));
        QVERIFY(TestEnv::writeFile(htmlPath, html));
        const Loaded loaded = SermonFile::load(htmlPath);
        QCOMPARE(loaded.status, Loaded::Status::Loaded);
        // The HTML is all ASCII, so the QString length equals the byte count, which shows the HTML
        // arrived whole.
        QCOMPARE(loaded.data.html.size(), html.size());

        // Just under each budget, saved as the editor saves and opened again.
        const QString justUnder[] = {
            QString(SermonFile::kMaxManuscriptChars - 4096, 'b'),
            QString("x\n").repeated(SermonFile::kMaxManuscriptElements - 1000),
        };
        // Each text is 4,096 characters or 1,000 lines under its budget. It is saved from Qt's
        // HTML of it and must reopen to that same HTML.
        for (const QString& text : justUnder) {
            QTextDocument document;
            document.setPlainText(text);
            SermonData data;
            data.html = document.toHtml();
            const QString path = work("real/Under.odt");
            QVERIFY(SermonFile::save(path, document, data));
            const Loaded reopened = SermonFile::load(path);
            QVERIFY2(reopened.isLoaded(), qPrintable(reopened.error));
            QCOMPARE(reopened.data.html, data.html);
        }
        // 63 nested lists, each with an item open, stay within the depth limit and load.
        const QString nestedPath = work("real/Nested.html");
        QVERIFY(TestEnv::writeFile(nestedPath,
                                   QByteArray("<ul><li>").repeated(63) + "deep"
                                       + QByteArray("</li></ul>").repeated(63)));
        QCOMPARE(SermonFile::load(nestedPath).status, Loaded::Status::Loaded);
    }

    void verticalTabOfATextFileIsALineBreak()
    {
        const QString path = work("vt/Word.txt");
        QVERIFY(QDir().mkpath(work("vt")));
        // A vertical tab in a text file becomes U+2028, Qt's line separator, so it shows as a
        // break within one paragraph; toPlainText writes it as a newline.
        QVERIFY(TestEnv::writeFile(path, "a\vb"));
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.plainText, QString("a") + QChar(0x2028) + "b");
        QTextDocument document;
        document.setPlainText(loaded.plainText);
        QCOMPARE(document.toPlainText(), QString("a\nb"));
    }

    void saveFailuresLeaveNothingBehind()
    {
        QTextDocument document;
        document.setPlainText("Words worth keeping.");
        SermonData data;
        QString error;
        // A save into folders that do not exist fails with a message and creates none of those
        // folders.
        QVERIFY(!SermonFile::save(work("missing/folder/x.odt"), document, data, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(work("missing")));

        // A folder standing in the file's place makes the save fail, and the folder is left as it
        // was.
        QVERIFY(QDir().mkpath(work("taken.odt")));
        error.clear();
        QVERIFY(!SermonFile::save(work("taken.odt"), document, data, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(work("taken.odt")).isDir());
    }

    // A name as long as the file system takes saves again and again.
    void longestNamesSaveAgain_data()
    {
        QTest::addColumn<QString>("name");
        // 251 + 4 = 255 bytes.
        QTest::newRow("255 ASCII bytes") << QString(251, 'p') + ".odt";
        // Each of the two Korean letters takes 3 bytes in UTF-8, so 41 × 6 = 246 bytes, plus 4 for
        // ".odt", is 250.
        QTest::newRow("250 bytes of Korean") << QString::fromUtf8("설교").repeated(41) + ".odt";
    }

    void longestNamesSaveAgain()
    {
        QFETCH(QString, name);
        const QString folder = work(QString("long-") + QTest::currentDataTag());
        // Starts from an empty folder named after the row.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/" + name;
        for (const QString& text : {QString("First draft."), QString("Second draft."),
                                   QString("Third draft.")}) {
            QTextDocument document;
            document.setPlainText(text);
            SermonData data;
            data.title = text;
            QString error;
            QVERIFY2(SermonFile::save(path, document, data, &error), qPrintable(error));
            QCOMPARE(SermonFile::load(path).data.title, text);
        }
        // After three saves the folder holds the sermon alone, hidden entries included, so no
        // other file is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
    }

    void writtenPackagesAreValidOdf_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("headings");
        QTest::addColumn<QList<int>>("tabsAtBreak");
        // One row per shape, with the same columns as WrittenShape.
        for (const WrittenShape& shape : writtenShapes())
            QTest::newRow(shape.name)
                << QString(shape.html) << shape.texts << shape.headings << shape.tabsAtBreak;
    }

    void writtenPackagesAreValidOdf()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, headings);
        QFETCH(QList<int>, tabsAtBreak);
        QTextDocument document;
        fillShape(document, html);
        // The HTML, block count and modified flag are captured before building, so the test can
        // show that packing leaves the editor's document untouched.
        const QString before = document.toHtml();
        const int blocks = document.blockCount();
        document.setModified(false);

        const QByteArray content = writtenContent(document);
        QVERIFY(!content.isEmpty());
        const WrittenContent read = readWrittenContent(content);
        // On failure, the message shows the faults and the whole content.xml.
        QVERIFY2(read.faults.isEmpty(), qPrintable(read.faults.join("; ") + "\n" + content));
        QCOMPARE(read.texts, texts);
        QCOMPARE(read.headings, headings);
        QCOMPARE(read.tabsAtBreak, tabsAtBreak);
        // The manuscript itself is as it was: only the packing copy changed.
        QCOMPARE(document.blockCount(), blocks);
        QCOMPARE(document.toHtml(), before);
        QVERIFY(!document.isModified());
    }

    // XML the pass cannot read is packed as Qt wrote it.
    void unreadableContentIsKeptAsWritten()
    {
        // The paragraph's closing tag lacks its ">" and the document element is never closed, so
        // the XML does not parse.
        const QByteArray broken =
            "<office:document-content "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
            "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">"
            "<text:p text:style-name=\"p1\"><text:tab/><text:line-break/></text:p";
        bool mended = true;
        SermonFile::WrittenStyles styles;
        // Style p1 is given a heading level, yet the bytes must come back exactly as they were and
        // mended must be false.
        styles.headingLevels.insert("p1", 2);
        QCOMPARE(SermonFile::mendWrittenContent(broken, styles, &mended), broken);
        QVERIFY(!mended);
    }

    // A list the editor numbers on across what stands between its items is
    // numbered on by a word processor too; separate lists start at 1.
    void wordProcessorKeepsTheEditorsNumbers_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("interruptAfter"); // empty: the HTML as it is
        QTest::addColumn<int>("interruption");       // 0 a paragraph, 1 a heading, 2 bullets
        QTest::addColumn<QStringList>("numbering");  // the editor's, checked first
        QTest::addColumn<QList<int>>("continued");   // per written list: the list it continues
        // A list of three items. The rows interrupt it after an item, put a second paragraph, a
        // table or bullets inside an item, or split it into two lists.
        const QString outline = "<ol><li>Grace</li><li>Faith</li><li>Hope</li></ol>";
        // continued holds one entry per written text:list: -1 for a list that starts, otherwise
        // the index of the list it carries on. For example, {-1, 0} means two written lists, the
        // second continuing the first, so Faith stays 2.
        QTest::newRow("typed explanation")
            << outline << "Grace" << 0
            << QStringList{"1. Grace", "An explanation", "2. Faith", "3. Hope"}
            << QList<int>{-1, 0};
        QTest::newRow("heading between")
            << outline << "Grace" << 1
            << QStringList{"1. Grace", "An explanation", "2. Faith", "3. Hope"}
            << QList<int>{-1, 0};
        // Bullets between the items become a text:list of their own that starts fresh, and the
        // numbered list resumes after it by continuing the first list.
        QTest::newRow("bullets between")
            << outline << "Faith" << 2
            << QStringList{"1. Grace", "2. Faith", "* An explanation", "3. Hope"}
            << QList<int>{-1, -1, 0};
        QTest::newRow("item of two paragraphs")
            << "<ol><li><p>Grace</p><p>Given freely</p></li><li>Faith</li><li>Hope</li></ol>"
            << QString() << 0 << QStringList{"1. Grace", "Given freely", "2. Faith", "3. Hope"}
            << QList<int>{-1, 0};
        QTest::newRow("table in an item")
            << "<ol><li>Grace<table border=\"1\"><tr><td>Cell</td></tr></table></li>"
               "<li>Faith</li><li>Hope</li></ol>"
            << QString() << 0 << QStringList{"1. Grace", "Cell", "2. Faith", "3. Hope"}
            << QList<int>{-1, 0};
        QTest::newRow("bullets inside an item")
            << "<ol><li>Grace<ul><li>Given freely</li></ul></li><li>Faith</li><li>Hope</li></ol>"
            << QString() << 0
            << QStringList{"1. Grace", "* Given freely", "2. Faith", "3. Hope"}
            << QList<int>{-1, -1};
        // Two lists with a paragraph between them each number from 1, and neither continues the
        // other.
        QTest::newRow("two separate lists")
            << "<ol><li>Grace</li><li>Faith</li></ol><p>Between</p>"
               "<ol><li>Hope</li><li>Love</li></ol>"
            << QString() << 0
            << QStringList{"1. Grace", "2. Faith", "Between", "1. Hope", "2. Love"}
            << QList<int>{-1, -1};
    }

    void wordProcessorKeepsTheEditorsNumbers()
    {
        QFETCH(QString, html);
        QFETCH(QString, interruptAfter);
        QFETCH(int, interruption);
        QFETCH(QStringList, numbering);
        QFETCH(QList<int>, continued);
        QTextDocument document;
        document.setHtml(html);
        // interruption 1 makes a level-2 heading and 2 makes a bulleted list; 0 makes a plain
        // paragraph.
        if (!interruptAfter.isEmpty())
            interruptList(document, interruptAfter, "An explanation", interruption == 1 ? 2 : 0,
                          interruption == 2);
        // The editor's own numbering is checked first, so a failing row shows whether the setup or
        // the writer is at fault.
        QCOMPARE(editorNumbering(document), numbering);

        const QByteArray content = writtenContent(document);
        const WrittenContent read = readWrittenContent(content);
        QVERIFY2(read.faults.isEmpty(), qPrintable(read.faults.join("; ") + "\n" + content));
        const QList<WrittenList> lists = writtenLists(content);
        QCOMPARE(lists.size(), continued.size());
        // The ids of starting lists must be unique, so no continuation can point at two lists.
        QSet<QString> ids;
        for (qsizetype i = 0; i < lists.size(); ++i) {
            const WrittenList& list = lists.at(i);
            if (continued.at(i) < 0) {
                // The first of its list: named, continuing nothing.
                QVERIFY2(!list.id.isEmpty(), qPrintable(content));
                QVERIFY(!ids.contains(list.id));
                ids.insert(list.id);
                QVERIFY(list.continues.isEmpty());
                QVERIFY(!list.continuesNumbering);
            } else {
                // A continuing list must share the style of the list it continues, point at its
                // id, set continue-numbering and carry no id of its own.
                const WrittenList& first = lists.at(continued.at(i));
                QCOMPARE(list.style, first.style);
                QCOMPARE(list.continues, first.id);
                QVERIFY(list.continuesNumbering);
                QVERIFY(list.id.isEmpty());
            }
        }

        if (soffice().isEmpty())
            QSKIP("soffice is not installed (Debian's libreoffice-writer-nogui), so LibreOffice's "
                  "numbering is not checked; the written lists are");
        // The folder is named after the row tag, with spaces turned to hyphens.
        const QString folder =
            work(QString("lo-numbers-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QString text;
        QVERIFY(libreOfficeText(document, folder + "/Outline.odt", &text));
        // LibreOffice's text: a line a paragraph, an item after its number
        // (a bullet's sign is its own); cells and paragraphs as the editor's.
        QStringList shown;
        // Lines are split on LF or CRLF, with empty ones dropped. A leading bullet glyph from the
        // listed signs becomes "* ", and inner white space is collapsed, so the lines compare with
        // editorNumbering.
        for (QString line : text.split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts)) {
            line = line.trimmed();
            static const QString bulletSigns = QString::fromUtf8("\u2022\u25e6\u25cb\u25cf\u25a1\u25aa\u25a0");
            if (!line.isEmpty() && bulletSigns.contains(line.at(0)))
                line = "* " + line.mid(1).trimmed();
            shown << line.simplified();
        }
        QCOMPARE(shown, numbering);
    }

    // Headings at the size the editor lays them out at (whether or not the
    // document's default font has a size of its own), a right-to-left
    // paragraph right-to-left, a photo within the page.
    void wordProcessorSeesWhatTheEditorShows_data()
    {
        QTest::addColumn<double>("defaultPoints"); // 0: none set
        QTest::newRow("default font without a size") << 0.0;
        QTest::newRow("default font of 13 points") << 13.0;
    }

    void wordProcessorSeesWhatTheEditorShows()
    {
        QFETCH(double, defaultPoints);
        QTextDocument document;
        // Only the 13-point row gives the default font a size of its own.
        if (defaultPoints > 0) {
            QFont font = document.defaultFont();
            font.setPointSizeF(defaultPoints);
            document.setDefaultFont(font);
        }
        document.setHtml(
            QString::fromUtf8("<h1>First</h1><h2>Second</h2><h3>Third</h3><h4>Fourth</h4>"
                              "<p>Body <span style=\"font-size:20pt\">large</span> "
                              "<span style=\"font-size:16px\">pixels</span></p>"
                              "<p dir=\"rtl\">\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd</p>"
                              "<p>Left to right <img src=\"photo.png\"></p>"));
        // A 4032 by 3024 photo, far wider than the page, to check that its frame is fitted.
        QImage photo(4032, 3024, QImage::Format_RGB32);
        photo.fill(QColor(40, 90, 160));
        document.addResource(QTextDocument::ImageResource, QUrl("photo.png"), photo);
        const QByteArray content = writtenContent(document);
        // The text properties of every style, so each word's size can be looked up by the style of
        // its span.
        const QHash<QString, QXmlStreamAttributes> runs =
            writtenProperties(content, "text-properties");
        const QString foNs = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
        QList<double> sizes;
        for (const QString& word : {"First", "Second", "Third", "Fourth", "large"}) {
            const QTextCursor found = document.find(word);
            QVERIFY(!found.isNull());
            // charFormat gives the format of the character before the cursor, so one past the
            // start of the match reads the word's first character.
            QTextCursor inside(found);
            inside.setPosition(found.selectionStart() + 1);
            const QTextCharFormat format = inside.charFormat();
            const double laidOut = format.font().pointSizeF();
            QVERIFY(laidOut > 0);
            // The innermost span around the word; its style must be among the written styles.
            const QString style = writtenStyleOf(content, word, "span");
            QVERIFY2(runs.contains(style), qPrintable(style + "\n" + content));
            const double written = writtenPoints(runs.value(style).value(foNs, "font-size"));
            // The written size must match the laid-out size within 0.01 point.
            QVERIFY2(
                qAbs(written - laidOut) < 0.01,
                qPrintable(
                    QString("%1: %2 written, %3 laid out").arg(word).arg(written).arg(laidOut)));
            sizes << written;
        }
        // The 20pt span must be written as exactly 20.
        QCOMPARE(sizes.last(), 20.0);
        // A size in pixels, at 96 to the inch.
        QCOMPARE(
            writtenPoints(
                runs.value(writtenStyleOf(content, "pixels", "span")).value(foNs, "font-size")),
            12.0);
        // Each heading level smaller than the one above, and h4 at least the body's.
        QVERIFY(sizes[0] > sizes[1] && sizes[1] > sizes[2] && sizes[2] > sizes[3]);
        // h4 must be at least the body size, which is the set default or else the document's
        // default font size.
        const double body = defaultPoints > 0 ? defaultPoints : document.defaultFont().pointSizeF();
        QVERIFY(sizes[3] >= body);

        const QHash<QString, QXmlStreamAttributes> paragraphs =
            writtenProperties(content, "paragraph-properties");
        const QString styleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
        // Block 5 is the Hebrew paragraph, after four headings and the body line; the editor lays
        // it out right to left.
        QCOMPARE(document.findBlockByNumber(5).blockFormat().layoutDirection(), Qt::RightToLeft);
        const QString rtl =
            writtenStyleOf(content, QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd"), "p");
        const QString ltr = writtenStyleOf(content, "Left to right", "p");
        QVERIFY2(paragraphs.contains(rtl), qPrintable(content));
        // The right-to-left paragraph's style must say rl-tb, and the left-to-right one must have
        // no writing mode at all.
        QCOMPARE(paragraphs.value(rtl).value(styleNs, "writing-mode"), QString("rl-tb"));
        QVERIFY(!paragraphs.value(ltr).hasAttribute(styleNs, "writing-mode"));

        // The photo's frame is 16 cm wide, the page's text width, and 12 cm high, which is 3/4 of
        // that.
        QCOMPARE(writtenFrameCm(content), QList<QSizeF>{QSizeF(16, 12)});
    }

    // A picture's frame within 16 by 22 cm, its ratio kept.
    void pictureFramesFitThePage_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("stated"); // 0 for a side not stated
        QTest::addColumn<QSizeF>("frameCm");
        // The size of one pixel in cm, at 96 pixels to the inch.
        const double cm = 2.54 / 96;
        // 4032 by 3024 is scaled to the 16 cm width, so the height is 16 × 3024 / 4032 = 12 cm.
        QTest::newRow("4032 by 3024 photo") << QSize(4032, 3024) << QSizeF() << QSizeF(16, 12);
        // 1000 by 4000 is limited by the 22 cm height, so the width is 22 × 1000 / 4000 = 5.5 cm.
        QTest::newRow("tall picture") << QSize(1000, 4000) << QSizeF() << QSizeF(5.5, 22);
        // A picture smaller than the page keeps its size at 96 dpi; 300 px is 300 × 2.54 / 96 =
        // 7.94 cm.
        QTest::newRow("small picture") << QSize(300, 200) << QSizeF() << QSizeF(300 * cm, 200 * cm);
        // A stated width of 2000 px is past the page, so the frame is 16 cm wide and, with the
        // pixels' 4:3 ratio, 12 cm high.
        QTest::newRow("width stated past the page")
            << QSize(400, 300) << QSizeF(2000, 0) << QSizeF(16, 12);
        // With both sides stated, 200 by 100 px gives 5.29 by 2.65 cm, keeping the stated 2:1
        // ratio rather than the picture's 4:3.
        QTest::newRow("small stated size")
            << QSize(4032, 3024) << QSizeF(200, 100) << QSizeF(200 * cm, 100 * cm);
    }

    void pictureFramesFitThePage()
    {
        QFETCH(QSize, pixels);
        QFETCH(QSizeF, stated);
        QFETCH(QSizeF, frameCm);
        QTextDocument document;
        QImage picture(pixels, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        const QUrl url("photo.png");
        document.addResource(QTextDocument::ImageResource, url, picture);
        QTextCursor cursor(&document);
        cursor.insertText("Before ");
        QTextImageFormat format;
        format.setName(url.toString());
        if (stated.width() > 0)
            format.setWidth(stated.width());
        if (stated.height() > 0)
            format.setHeight(stated.height());
        cursor.insertImage(format);
        const QList<QSizeF> frames = writtenFrameCm(writtenContent(document));
        QCOMPARE(frames.size(), 1);
        const QSizeF cm = frames.first();
        // The frame must be within 0.01 cm of the expected size and never larger than 16 by 22 cm.
        QVERIFY2(qAbs(cm.width() - frameCm.width()) < 0.01
                     && qAbs(cm.height() - frameCm.height()) < 0.01,
                 qPrintable(QString("%1 x %2 cm").arg(cm.width()).arg(cm.height())));
        QVERIFY(cm.width() <= 16.001 && cm.height() <= 22.001);
        // The manuscript itself keeps its format.
        QTextCursor image(&document);
        // "Before " is 7 characters, so position 8 is just after the image and charFormat reads
        // the image. Its width and height properties must be set only where the row stated them.
        image.setPosition(QString("Before ").size() + 1);
        QVERIFY(image.charFormat().isImageFormat());
        QCOMPARE(image.charFormat().hasProperty(QTextFormat::ImageWidth), stated.width() > 0);
        QCOMPARE(image.charFormat().hasProperty(QTextFormat::ImageHeight), stated.height() > 0);
    }

    void libreOfficeOpensSavedSermon()
    {
        if (soffice().isEmpty())
            QSKIP("soffice is not installed (Debian's libreoffice-writer-nogui); the set-up "
                  "installs it");
        QTextDocument document;
        // A heading, bold text, a bullet list and a closing paragraph, which soffice converts to
        // text.
        document.setHtml("<h2>The Word Made Flesh</h2>"
                         "<p>In the beginning was the <b>Word</b>.</p>"
                         "<ul><li>Grace upon grace</li></ul>"
                         "<p>Full of grace and truth.</p>");
        SermonData data = sampleData(document);
        const QString folder = work("lo-out");
        QVERIFY(QDir().mkpath(folder));
        const QString path = work("Word.odt");
        QVERIFY(SermonFile::save(path, document, data));

        QString output;
        QVERIFY2(runSoffice({"--convert-to", "txt:Text (encoded):UTF8", "--outdir", folder, path},
                            &output),
                 qPrintable(output));
        // soffice names the text output after the package, giving Word.txt.
        const QString text = QString::fromUtf8(TestEnv::readFile(folder + "/Word.txt"));
        QVERIFY2(text.contains("The Word Made Flesh"), qPrintable(output + text));
        QVERIFY(text.contains("In the beginning was the Word."));
        QVERIFY(text.contains("Grace upon grace"));
        QVERIFY(text.contains("Full of grace and truth."));
    }

    // What a word processor makes of every shape at once: LibreOffice's own
    // text of the saved sermon, its PDF of the justified break, and its
    // re-save read back.
    void libreOfficeShowsEveryCell()
    {
        if (soffice().isEmpty())
            QSKIP("soffice is not installed (Debian's libreoffice-writer-nogui); the set-up "
                  "installs it");
        QString html;
        QStringList texts;
        for (const WrittenShape& shape : writtenShapes()) {
            // All the shapes in one document, each followed by "Shape end" so neighbouring shapes
            // do not run together.
            html += QString::fromUtf8(shape.html) + "<p>Shape end</p>";
            texts << shape.texts;
        }
        // A longer justified line, so that spreading it to the margin would show up as extra
        // spaces in the PDF's layout text.
        html.replace("Justified before", "Justified words stand before the break of this line");
        texts.replace(texts.indexOf("Justified before"),
                      "Justified words stand before the break of this line");
        QTextDocument document;
        fillShape(document, html);
        const QString folder = work("lo-shapes");
        QVERIFY(QDir().mkpath(folder + "/resaved"));
        const QString path = folder + "/Shapes.odt";
        QString text;
        QVERIFY(libreOfficeText(document, path, &text));
        QString output;
        qsizetype at = 0;
        // Each expected text must appear after the one before it, so the order is checked as well.
        for (const QString& expected : std::as_const(texts)) {
            const qsizetype found = text.indexOf(expected, at);
            QVERIFY2(found >= 0,
                     qPrintable(expected + " after " + QString::number(at) + " in\n" + text));
            at = found + expected.size();
        }
        // A plain break must get no tab before it, and the typed tab must stand right before its
        // break, with either line ending.
        QVERIFY2(!text.contains("Line before\t"), qPrintable(text));
        QVERIFY(text.contains("Typed\t\n") || text.contains("Typed\t\r\n"));

        // The line before a justified break is set as written, not spread
        // to the margin.
        QVERIFY2(runSoffice({"--convert-to", "pdf", "--outdir", folder, path}, &output),
                 qPrintable(output));
        QProcess pdftotext;
        // -layout keeps the page's spacing, so words spread to the margin would no longer be
        // separated by single spaces.
        pdftotext.start("pdftotext", {"-layout", folder + "/Shapes.pdf", "-"});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString laid = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(laid.contains("Justified words stand before the break of this line"),
                 qPrintable(laid));

        // Its own re-save still holds every cell.
        QVERIFY2(
            runSoffice({"--convert-to", "odt", "--outdir", folder + "/resaved", path}, &output),
            qPrintable(output));
        // The re-saved package's content.xml goes through the same reader as any outside package.
        QTextDocument resaved;
        resaved.setHtml(
            SermonFile::contentXmlToHtml(member(folder + "/resaved/Shapes.odt", "content.xml")));
        const QString again = resaved.toPlainText();
        // Only the part before a tab is searched for, since the reader writes a tab as an em
        // space.
        for (const QString& expected : std::as_const(texts))
            QVERIFY2(again.contains(expected.section('\t', 0, 0)), qPrintable(expected));
    }

    void libreOfficePackageOpensThroughContentXml()
    {
        if (soffice().isEmpty())
            QSKIP("soffice is not installed (Debian's libreoffice-writer-nogui); the set-up "
                  "installs it");
        const QString folder = work("lo-in");
        const QString html = folder + "/Other_Writer.html";
        QVERIFY(TestEnv::writeFile(html, "<html><body><h1>Heading One</h1>"
                                         "<p>First paragraph of grace.</p>"
                                         "<p>Second line<br>after a break.</p>"
                                         "</body></html>"));
        QString output;
        // The HTML filter makes soffice read the file as a web page and write an ODT that has no
        // data member.
        QVERIFY2(runSoffice({"--infilter=HTML (StarWriter)", "--convert-to", "odt", "--outdir",
                             folder, html},
                            &output),
                 qPrintable(output));
        const QString odt = folder + "/Other_Writer.odt";
        QVERIFY2(QFileInfo::exists(odt), qPrintable(output));

        const Loaded loaded = SermonFile::load(odt);
        QCOMPARE(loaded.status, Loaded::Status::Loaded);
        QCOMPARE(loaded.source, Loaded::Source::ContentXml);
        // With no data member, the title comes from the file name, underscore turned to a space.
        QCOMPARE(loaded.data.title, QString("Other Writer"));
        // The h1 comes back as h2, as every heading level does.
        QVERIFY2(loaded.data.html.contains("<h2>Heading One</h2>"), qPrintable(loaded.data.html));
        QVERIFY(loaded.data.html.contains("<p>First paragraph of grace.</p>"));
        QVERIFY(loaded.data.html.contains("Second line<br/>after a break."));

        // It opens in the editor's document with its paragraphs.
        QTextDocument document;
        document.setHtml(loaded.data.html);
        const QStringList lines = document.toPlainText().split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.contains("Heading One"));
        QVERIFY(lines.contains("First paragraph of grace."));
    }

    void pdfExport()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        if (pdftotext.isEmpty() || pdfinfo.isEmpty())
            QSKIP("poppler-utils is not installed; the set-up installs it");
        QTextDocument document;
        QString html;
        // 120 paragraphs, enough to need at least two pages.
        for (int i = 1; i <= 120; ++i)
            html += QString("<p>Paragraph %1 of the sermon on grace.</p>").arg(i);
        document.setHtml(html);
        const QString path = work("pdf/Grace.pdf");
        QVERIFY(QDir().mkpath(work("pdf")));
        QString error;
        QVERIFY2(SermonFile::exportPdf(document, path, "Grace", &error), qPrintable(error));

        QProcess info;
        info.start(pdfinfo, {path});
        QVERIFY(info.waitForFinished(30000));
        QCOMPARE(info.exitCode(), 0);
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        // pdfinfo prints "Pages:" followed by the count, and the given title must appear in the
        // document info.
        const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(infoText);
        QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() >= 2, qPrintable(infoText));
        QVERIFY(infoText.contains("Title:") && infoText.contains("Grace"));

        QProcess text;
        text.start(pdftotext, {path, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(extracted.contains("Paragraph 1 of the sermon on grace."));
        QVERIFY(extracted.contains("Paragraph 120 of the sermon on grace."));

        // A folder that does not exist, or a folder in the file's place.
        QVERIFY(!SermonFile::exportPdf(document, work("nowhere/x.pdf"), "x", &error));
        // A folder named like the PDF makes the export fail, just as a missing folder does.
        QVERIFY(QDir().mkpath(work("pdf/Taken.pdf")));
        QVERIFY(!SermonFile::exportPdf(document, work("pdf/Taken.pdf"), "x", &error));
    }

    // A sheet's lines are sized in pixels ("font-size:14px"); printed, they
    // are as tall as on the screen next to text sized in points.
    void pixelSizesPrintAtScreenSize()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils is not installed; the set-up installs it");
        QTextDocument document;
        // Pixel sizes on a whole paragraph and on a span, next to a 12pt paragraph.
        document.setHtml("<p style=\"font-size:14px;\">Passage: John 1:14 | Date: 2025-03-02</p>"
                         "<p style=\"font-size:12pt;\">Twelve point words</p>"
                         "<p><span style=\"font-size:14px;\">Pixel</span> run in a paragraph</p>");
        QVERIFY(QDir().mkpath(work("pdf")));
        const QString path = work("pdf/Sizes.pdf");
        QString error;
        QVERIFY2(SermonFile::exportPdf(document, path, "Sizes", &error), qPrintable(error));
        // The editor's own document is left as it was.
        QVERIFY(document.toHtml().contains("font-size:14px"));

        QProcess bbox;
        bbox.start(pdftotext, {"-bbox", path, "-"});
        QVERIFY(bbox.waitForFinished(30000));
        const QString boxes = QString::fromUtf8(bbox.readAllStandardOutput());
        QHash<QString, double> height;
        // pdftotext -bbox writes each word with its box, so a word's height is yMax - yMin.
        const QRegularExpression word(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
            "yMax=\"([0-9.]+)\">([^<]*)</word>");
        for (auto it = word.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A word that appears twice keeps the box of its last occurrence.
            height.insert(m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble());
        }
        QVERIFY2(height.contains("Passage:") && height.contains("Twelve")
                     && height.contains("Pixel"),
                 qPrintable(boxes));
        // 14px is 10.5 pt: 0.875 of a 12 pt line.
        QVERIFY2(height["Passage:"] >= 0.7 * height["Twelve"],
                 qPrintable(QString("%1 against %2").arg(height["Passage:"]).arg(height["Twelve"])));
        // The span inside a paragraph is scaled like the paragraph, and neither pixel-sized line
        // may be taller than the 12pt one.
        QVERIFY(height["Pixel"] >= 0.7 * height["Twelve"]);
        QVERIFY(height["Passage:"] <= 1.0 * height["Twelve"]);
    }

    void names_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The side file replaces only the last suffix with .slides.
        QTest::newRow("side file") << "sidecar" << "/d/Grace.odt" << "/d/Grace.slides";
        QTest::newRow("side file, dotted name")
            << "sidecar" << "/d/My_Sermon.final.odt" << "/d/My_Sermon.final.slides";
        // The title drops only the last suffix and turns underscores into spaces; a name without a
        // suffix stays as it is.
        QTest::newRow("title, dotted name") << "title"
                                            << "/d/My_Sermon.final.odt"
                                            << "My Sermon.final";
        QTest::newRow("title, no suffix") << "title" << "/d/Plain" << "Plain";
        // withSuffix adds ".odt" unless the name already ends in it, in any case; ".html" or ".2"
        // is kept, and ".odt" is added after it.
        QTest::newRow("typed without suffix") << "odt" << "/d/Grace" << "/d/Grace.odt";
        QTest::newRow("suffix kept") << "odt" << "/d/Grace.ODT" << "/d/Grace.ODT";
        QTest::newRow("another suffix is no odt") << "odt" << "/d/notes.html"
                                                  << "/d/notes.html.odt";
        QTest::newRow("dotted name") << "odt" << "/d/Part.2" << "/d/Part.2.odt";
        QTest::newRow("pdf") << "pdf" << "/d/Grace" << "/d/Grace.pdf";
        // A proposed name is the title plus the suffix. An empty title gives "Sermon", and slashes
        // and backslashes become hyphens.
        QTest::newRow("proposed") << "proposed" << "Grace Alone" << "Grace Alone.odt";
        QTest::newRow("proposed, empty title") << "proposed" << "" << "Sermon.odt";
        QTest::newRow("proposed, slashes") << "proposed" << "1/2 Truths\\Lies" << "1-2 Truths-Lies.odt";
    }

    void names()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString actual;
        // The rule column picks the function; any other value is passed to withSuffix as the
        // suffix.
        if (rule == "sidecar")
            actual = SermonFile::slidesSidecarPath(input);
        else if (rule == "title")
            actual = SermonFile::titleFromFileName(input);
        else if (rule == "proposed")
            actual = SermonFile::proposedFileName(input, "odt");
        else
            actual = SermonFile::withSuffix(input, rule);
        QCOMPARE(actual, expected);
    }

    void keepMineCopyNeverReplacesAnEarlierCopy()
    {
        const QString folder = work("copies");
        QVERIFY(QDir().mkpath(folder));
        // The seconds are dropped from the name, so 14:05:31 gives "14.05".
        const QDateTime at(QDate(2025, 3, 2), QTime(14, 5, 31));
        const QString first = SermonFile::keepMineCopyPath(folder + "/Grace.odt", at);
        QCOMPARE(first, folder + "/Grace (my edits 2025-03-02 14.05).odt");
        QVERIFY(TestEnv::writeFile(first, "earlier copy"));
        // While that name is taken, " 2" is added, then " 3", so no earlier copy is ever replaced;
        // a sermon opened from HTML gets ".odt".
        const QString second = SermonFile::keepMineCopyPath(folder + "/Grace.odt", at);
        QCOMPARE(second, folder + "/Grace (my edits 2025-03-02 14.05) 2.odt");
        QVERIFY(TestEnv::writeFile(second, "second copy"));
        QCOMPARE(SermonFile::keepMineCopyPath(folder + "/Grace.odt", at),
                 folder + "/Grace (my edits 2025-03-02 14.05) 3.odt");
        // A sermon opened from HTML is copied as a package.
        QCOMPARE(SermonFile::keepMineCopyPath(folder + "/Notes.v1.html", at),
                 folder + "/Notes.v1 (my edits 2025-03-02 14.05).odt");
    }

    void syncBatchConcerns_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("concerns");
        const QString d = "/data/QLY/Sermons";
        // True when any path in the batch is the current sermon or its side file, compared exactly
        // after cleaning. Letter case matters, ".." does not, and an empty current path concerns
        // nothing.
        QTest::newRow("the sermon") << d + "/Grace.odt" << QStringList{"/x/a", d + "/Grace.odt"}
                                    << true;
        QTest::newRow("its side file only") << d + "/Grace.odt" << QStringList{d + "/Grace.slides"}
                                            << true;
        QTest::newRow("other letter case") << d + "/Grace.odt" << QStringList{d + "/grace.odt"}
                                           << false;
        QTest::newRow("unclean path") << d + "/Grace.odt"
                                      << QStringList{"/data/QLY/Sermons/../Sermons/Grace.odt"}
                                      << true;
        QTest::newRow("other files") << d + "/Grace.odt" << QStringList{d + "/Other.odt"} << false;
        QTest::newRow("never saved") << "" << QStringList{"", d + "/Grace.odt"} << false;
    }

    void syncBatchConcerns()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, paths);
        QFETCH(bool, concerns);
        QCOMPARE(SermonFile::syncBatchConcerns(current, paths), concerns);
    }

    void saveLocationWarning_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("warningOn");
        QTest::addColumn<bool>("warns");
        const QString root = "/home/u/Documents/QLY";
        // A warning needs all three conditions: signed in, the warning switched on, and a path
        // outside the root.
        QTest::newRow("outside, signed in") << "/tmp/Grace.odt" << true << true << true;
        QTest::newRow("outside, signed out") << "/tmp/Grace.odt" << false << true << false;
        QTest::newRow("outside, switched off") << "/tmp/Grace.odt" << true << false << false;
        QTest::newRow("in the Sermons folder") << root + "/Sermons/Grace.odt" << true << true
                                               << false;
        QTest::newRow("anywhere under the root") << root + "/Other/deep/Grace.odt" << true << true
                                                 << false;
        // Whether a path is inside the root is judged without regard to case. A folder whose name
        // merely starts with the root's is outside, and so is the root itself.
        QTest::newRow("root in another case") << "/home/u/documents/qly/Grace.odt" << true
                                              << true << false;
        QTest::newRow("a sibling that shares the prefix")
            << "/home/u/Documents/QLY-old/Grace.odt" << true << true << true;
        QTest::newRow("the root's own name") << root << true << true << true;
    }

    void saveLocationWarning()
    {
        QFETCH(QString, path);
        QFETCH(bool, signedIn);
        QFETCH(bool, warningOn);
        QFETCH(bool, warns);
        QCOMPARE(SermonFile::needsSaveLocationWarning(path, signedIn, warningOn,
                                                      "/home/u/Documents/QLY"),
                 warns);
    }

    void sermonsFolderInstead()
    {
        // Keeps the file name and puts it in the Sermons folder under the sandbox's data root.
        QCOMPARE(SermonFile::pathInSermonsFolder("/tmp/elsewhere/Grace.odt"),
                 TestEnv::dataRoot() + "/Sermons/Grace.odt");
    }

    void snapshotRoundTripAndTolerance()
    {
        SermonSnapshot snapshot;
        snapshot.filePath = "/d/Grace.odt";
        snapshot.sermon.title = "Grace";
        snapshot.sermon.subject = "S";
        snapshot.sermon.passage = "Eph 2:8";
        snapshot.sermon.date = QDate(2025, 1, 5);
        snapshot.sermon.series = "Ephesians";
        snapshot.sermon.part = 12;
        snapshot.sermon.html = "<p>h</p>";
        QJsonObject object = snapshot.toJson();
        // Keys come out in sorted order, since QJsonObject keeps them that way. hasSlides, slides
        // and the stamps are absent while unset.
        QCOMPARE(object.keys(), QStringList({"date", "filePath", "html", "part", "passage",
                                             "series", "subject", "title"}));
        QCOMPARE(object.value("date").toString(), QString("2025-01-05"));
        // Through the compact text the recovery file holds.
        const QJsonObject reread =
            QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
        // The snapshot is read back through compact JSON text, as a recovery file holds it.
        SermonSnapshot back = SermonSnapshot::fromJson(reread);
        QCOMPARE(back.filePath, snapshot.filePath);
        QCOMPARE(back.sermon, snapshot.sermon);
        QVERIFY(!back.hasSlides);

        // slides is only read back, and hasSlides set, when the snapshot had slides.
        snapshot.hasSlides = true;
        snapshot.slides = "{\"slides\":[]}";
        back = SermonSnapshot::fromJson(snapshot.toJson());
        QVERIFY(back.hasSlides);
        QCOMPARE(back.slides, snapshot.slides);

        // Values of the wrong type.
        back = SermonSnapshot::fromJson(QJsonObject{{"filePath", 3}, {"title", true},
                                                    {"date", "2025-02-30"}, {"part", 3.5},
                                                    {"slides", QJsonArray{1}}});
        // Values of the wrong type are dropped rather than converted: a number as the path, a bool
        // as the title, 30 February, a part of 3.5, and an array as slides.
        QCOMPARE(back.filePath, QString());
        QCOMPARE(back.sermon.title, QString());
        QVERIFY(!back.sermon.date.isValid());
        QCOMPARE(back.sermon.part, 0);
        QVERIFY(!back.hasSlides);
    }

    // What a snapshot records of its files, read back; an older snapshot
    // (no record) and a record that cannot be read whole give none.
    void snapshotRecordsItsFiles_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("fileStamp");
        QTest::addColumn<bool>("slidesStamp");
        QTest::addColumn<bool>("saveAsksName");

        // A complete file stamp: 64 hex characters of SHA-256, a non-negative whole size, and an
        // ISO time with milliseconds in UTC.
        const QJsonObject file{{"path", "/d/Grace.odt"},
                               {"exists", true},
                               {"size", 1234},
                               {"modified", "2025-03-02T13:05:31.250Z"},
                               {"sha256", QString(64, 'a')}};
        const QJsonObject slides{{"path", "/d/Grace.slides"}, {"exists", false}};
        const QJsonObject base{{"filePath", "/d/Grace.odt"}, {"title", "Grace"}};
        // with copies base and adds the given keys; changed copies the stamp and replaces one key,
        // or removes it when the value is Undefined.
        const auto with = [&base](std::initializer_list<std::pair<QString, QJsonValue>> keys) {
            QJsonObject object = base;
            for (const auto& [key, value] : keys)
                object.insert(key, value);
            return object;
        };
        const auto changed = [&file](const QString& key, const QJsonValue& value) {
            QJsonObject stamp = file;
            if (value.isUndefined())
                stamp.remove(key);
            else
                stamp.insert(key, value);
            return stamp;
        };
        // An older snapshot has no stamps and does not ask for a name on save.
        QTest::newRow("an older snapshot") << base << false << false << false;
        QTest::newRow("both files, Save as Save As")
            << with({{"fileStamp", file}, {"slidesStamp", slides}, {"saveAsksName", true}}) << true
            << true << true;
        QTest::newRow("the file alone") << with({{"fileStamp", file}}) << true << false << false;
        // A slides stamp without a file stamp is dropped as well.
        QTest::newRow("slides without the file")
            << with({{"slidesStamp", slides}}) << false << false << false;
        // Any bad part of a stamp drops the whole stamp: a short hash, a size of -1 or 1.5, an
        // unreadable time, or a missing path.
        QTest::newRow("a hash that is no SHA-256")
            << with({{"fileStamp", changed("sha256", "abc")}}) << false << false << false;
        QTest::newRow("a size below zero")
            << with({{"fileStamp", changed("size", -1)}}) << false << false << false;
        QTest::newRow("a size with a fraction")
            << with({{"fileStamp", changed("size", 1.5)}}) << false << false << false;
        QTest::newRow("a time that does not read")
            << with({{"fileStamp", changed("modified", "yesterday")}}) << false << false << false;
        QTest::newRow("no path") << with({{"fileStamp", changed("path", QJsonValue::Undefined)}})
                                 << false << false << false;
        // A stamp given as a string, and a saveAsksName that is not a bool, both give nothing.
        QTest::newRow("a record that is no object")
            << with({{"fileStamp", "Grace.odt"}, {"saveAsksName", "yes"}}) << false << false
            << false;
    }

    void snapshotRecordsItsFiles()
    {
        QFETCH(QJsonObject, object);
        QFETCH(bool, fileStamp);
        QFETCH(bool, slidesStamp);
        QFETCH(bool, saveAsksName);
        const SermonSnapshot snapshot = SermonSnapshot::fromJson(object);
        QCOMPARE(snapshot.sermon.title, QString("Grace"));
        QCOMPARE(snapshot.fileStamp.isSet(), fileStamp);
        QCOMPARE(snapshot.slidesStamp.isSet(), slidesStamp);
        QCOMPARE(snapshot.saveAsksName, saveAsksName);
        if (fileStamp) {
            QCOMPARE(snapshot.fileStamp.path, QString("/d/Grace.odt"));
            QVERIFY(snapshot.fileStamp.exists);
            QCOMPARE(snapshot.fileStamp.size, qint64(1234));
            QCOMPARE(snapshot.fileStamp.modified,
                     QDateTime(QDate(2025, 3, 2), QTime(13, 5, 31, 250), Qt::UTC));
            // The hex string of 64 "a" characters decodes to 32 bytes of 0xaa.
            QCOMPARE(snapshot.fileStamp.sha256, QByteArray(32, char(0xaa)));
        }
        if (slidesStamp)
            QVERIFY(!snapshot.slidesStamp.exists);

        // Written again as read, through the compact text of a recovery
        // file; keys only when set.
        const QJsonObject written = snapshot.toJson();
        // toJson writes each key only when it is set, and writes the file stamp exactly as it was
        // read.
        QCOMPARE(written.contains("fileStamp"), fileStamp);
        QCOMPARE(written.contains("slidesStamp"), slidesStamp);
        QCOMPARE(written.contains("saveAsksName"), saveAsksName);
        if (fileStamp)
            QCOMPARE(written.value("fileStamp").toObject(), object.value("fileStamp").toObject());
        const SermonSnapshot back = SermonSnapshot::fromJson(
            QJsonDocument::fromJson(QJsonDocument(written).toJson(QJsonDocument::Compact))
                .object());
        QCOMPARE(back.fileStamp.modified, snapshot.fileStamp.modified);
        QCOMPARE(back.fileStamp.sha256, snapshot.fileStamp.sha256);
        QCOMPARE(back.slidesStamp.isSet(), slidesStamp);
        QCOMPARE(back.saveAsksName, saveAsksName);
    }

    void recentFilesAndWarningSwitch()
    {
        // The manager is a single process-wide instance, and its recent list must be empty when
        // this test starts.
        SermonManager* manager = SermonManager::instance();
        QVERIFY(manager->recentFiles().isEmpty());
        // Files 1 to 10 are added in turn, and the list holds them newest first.
        for (int i = 1; i <= 10; ++i)
            manager->addRecentFile(QString("/s/%1.odt").arg(i));
        QStringList list = manager->recentFiles();
        QCOMPARE(list.size(), 10);
        QCOMPARE(list.first(), QString("/s/10.odt"));
        QCOMPARE(list.last(), QString("/s/1.odt"));

        // An eleventh drops the oldest; a listed one moves to the front once.
        bool ok = false;
        // An eleventh file keeps the list at ten by dropping /s/1.odt, and ok must come back true.
        list = manager->addRecentFile("/s/11.odt", &ok);
        QVERIFY(ok);
        QCOMPARE(list.size(), 10);
        QVERIFY(!list.contains("/s/1.odt"));
        // Adding an entry that is already listed moves it to the front without creating a
        // duplicate.
        list = manager->addRecentFile("/s/5.odt");
        QCOMPARE(list.first(), QString("/s/5.odt"));
        QCOMPARE(list.count("/s/5.odt"), 1);
        QCOMPARE(list.size(), 10);
        // Exact comparison: another case is another file.
        list = manager->addRecentFile("/s/5.ODT");
        QCOMPARE(list.mid(0, 2), QStringList({"/s/5.ODT", "/s/5.odt"}));
        QCOMPARE(manager->recentFiles(), list);
        // The list is stored under recentFiles in the local settings file.
        QCOMPARE(QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                     .value("recentFiles")
                     .toStringList(),
                 list);

        // The warning before saving outside the folder is on by default, and switching it off is
        // stored under Sync/warnSaveOutsideFolder.
        QVERIFY(manager->warnsBeforeSavingOutside());
        QVERIFY(manager->setWarnsBeforeSavingOutside(false));
        QVERIFY(!manager->warnsBeforeSavingOutside());
        QCOMPARE(QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                     .value("Sync/warnSaveOutsideFolder")
                     .toBool(),
                 false);
    }

    // A FIFO would block the reader until something writes into it; a
    // folder is no sermon either. Neither is ever opened.
    void aPathThatIsNoFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<Loaded::Status>("status");
        // The suffix still decides the status: a package path gives NotReadable and an HTML or
        // text path CannotOpen, all with the same message.
        QTest::newRow("fifo named .odt") << "pipe.odt" << true << Loaded::Status::NotReadable;
        QTest::newRow("fifo named .html") << "pipe.html" << true << Loaded::Status::CannotOpen;
        QTest::newRow("fifo named .txt") << "pipe.txt" << true << Loaded::Status::CannotOpen;
        QTest::newRow("folder named .odt") << "folder.odt" << false << Loaded::Status::NotReadable;
    }

    void aPathThatIsNoFileIsNeverOpened()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        QFETCH(Loaded::Status, status);
        const QString path = work("special/" + name);
        QVERIFY(QDir().mkpath(work("special")));
        // Removes whatever an earlier run left at the path, so mkfifo can create it.
        QFile::remove(path);
        // mkfifo with mode 0600 must succeed, and load must then return its refusal rather than
        // wait on the pipe.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, status);
        QCOMPARE(loaded.error, QString("It is not a regular file."));
    }

    // Measuring while inflating -------------------------------------------------

    // The data member's "html" counted piece by piece as the whole text is
    // counted, wherever the pieces are cut.
    void htmlInPiecesCountsAsTheWholeText_data()
    {
        QTest::addColumn<QString>("html");
        // The rows cover the edges a streaming counter must carry across a cut: comments,
        // declarations, unmatched and self-closing tags, capitals, text that only looks like
        // markup or entities, a quoted ">", multi-byte letters, names that merely start like a
        // counted tag, white space inside tags, and text ending mid-tag, mid-entity or
        // mid-comment.
        QTest::newRow("paragraph and entity") << "<p>Grace &amp; truth</p>";
        QTest::newRow("comments") << "<!-- <p><p> --><p>x</p><!--><p>y</p>-->z";
        QTest::newRow("declarations") << "<!DOCTYPE html><?xml version?><!x>text";
        QTest::newRow("nesting") << "<br/><div/><div><ul><li>x</li></ul></div></div></ol><div>";
        QTest::newRow("capitals") << "<UL><Blockquote><TABLE><tr><td>x";
        QTest::newRow("not markup")
            << "a < b, c </ d, e <3 &notanentity; &#x263a; &abcdefghij; &abcdefghijk; & end";
        QTest::newRow("quoted >") << "<p title=\"a>b\" data='c\"d'>x</p><img src=x /><ul a=/>";
        QTest::newRow("unicode") << QString::fromUtf8(
            "<\xc3\xa9>\xc3\xa9\xf0\x9f\x98\x80</\xc3\xa9>");
        QTest::newRow("long names") << "<blockquotex><blockquote/><blockquote >";
        QTest::newRow("white space") << "<div\n class=\"a\"\t>line\nbreak</div >\r\n";
        QTest::newRow("ends in a tag") << "x<p";
        QTest::newRow("ends in </") << "x</";
        QTest::newRow("ends in <") << "x<";
        QTest::newRow("ends in an entity") << "x&amp";
        QTest::newRow("ends in a comment") << "x<!-- y";
    }

    void htmlInPiecesCountsAsTheWholeText()
    {
        QFETCH(QString, html);
        // measureManuscript of the whole html is the reference each cut must match.
        const SermonFile::ManuscriptSize whole = SermonFile::measureManuscript(html, true);
        // The html sits inside a JSON object, so the meter must decode the string as it reads it.
        const QByteArray json = QJsonDocument(QJsonObject{{"html", html}, {"title", "t"}}).toJson();
        // Pieces of 1, 2 and 7 bytes cut through escapes and multi-byte letters, while 4096 hands
        // over each of these small members in one piece.
        for (const int piece : {1, 2, 7, 4096}) {
            SermonFile::DataMemberMeter meter;
            for (int i = 0; i < json.size(); i += piece)
                QVERIFY(meter.add(json.constData() + i, qMin<qsizetype>(piece, json.size() - i)));
            // finish is called after the last piece, before the sizes are read.
            meter.finish();
            const SermonFile::ManuscriptSize got = meter.htmlSize();
            QCOMPARE(got.chars, whole.chars);
            QCOMPARE(got.elements, whole.elements);
            QCOMPARE(got.depth, whole.depth);
            // The other strings count 10: the keys "html" (4) and "title" (5) and the value "t"
            // (1).
            QCOMPARE(meter.otherChars(), 10); // "html", "title", "t"
        }
    }

    // Every string but the top-level "html" counts together, as decoded text.
    void dataMemberStrings_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("htmlChars");
        QTest::addColumn<int>("htmlElements");
        QTest::addColumn<int>("otherChars");
        // Escapes count as the characters they decode to. The html "<p>x</p>" gives 1 character
        // and 1 element; the rest is 4 for "html", 7 for "subject", and 5 for "café" plus its
        // newline.
        QTest::newRow("escapes") << QByteArray("{\"html\": \"\\u003cp\\u003ex\\u003c/p\\u003e\", "
                                               "\"subject\": \"caf\\u00e9\\n\"}")
                                 << 1 << 1 << 4 + 7 + 5;
        // Only a top-level "html" is the manuscript; deeper down it counts with the others: prep
        // 4, expository 10, html 4 and "<p>x</p>" 8.
        QTest::newRow("html deeper down")
            << QByteArray("{\"prep\": {\"expository\": {\"html\": \"<p>x</p>\"}}}") << 0 << 0
            << 4 + 10 + 4 + 8;
        // Numbers count nothing, while strings in arrays and nested objects do: part 4, list 4, ab
        // 2, c 1, d 1, e 1 and html 4. The html "ab" gives 2 characters and no element.
        QTest::newRow("arrays and numbers") << QByteArray(
            "{\"part\": 3, \"list\": [\"ab\", \"c\", {\"d\": \"e\"}], \"html\": \"ab\"}")
                                            << 2 << 0 << 4 + 4 + 2 + 1 + 1 + 1 + 4;
        // Characters are counted in UTF-16: é is 1 and the character beyond the first plane is 2,
        // plus 5 for "title".
        QTest::newRow("utf-8 beyond the first plane")
            << QByteArray("{\"title\": \"\xc3\xa9\xf0\x9f\x98\x80\"}") << 0 << 0 << 5 + 3;
        // An escaped quote and an escaped backslash are one character each, so the html value is
        // 5; the other strings are "html" 4, "x" 1 and the lone quote 1.
        QTest::newRow("escaped quote")
            << QByteArray("{\"html\": \"a\\\"b\\\\c\", \"x\": \"\\\"\"}") << 5 << 0 << 4 + 1 + 1;
        // A key spelt with an escape still decodes to "html" and is taken as the manuscript.
        QTest::newRow("key spelt with an escape")
            << QByteArray("{\"ht\\u006dl\": \"<p>x</p>\"}") << 1 << 1 << 4;
        // An array at the top level has no "html" key, so both strings count as others: 4 + 8.
        QTest::newRow("not an object") << QByteArray("[\"html\", \"<p>x</p>\"]") << 0 << 0 << 4 + 8;
    }

    void dataMemberStrings()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, htmlChars);
        QFETCH(int, htmlElements);
        QFETCH(int, otherChars);
        SermonFile::DataMemberMeter meter;
        QVERIFY(meter.add(json.constData(), json.size()));
        meter.finish();
        QCOMPARE(meter.htmlSize().chars, htmlChars);
        QCOMPARE(meter.htmlSize().elements, htmlElements);
        QCOMPARE(meter.otherChars(), otherChars);
    }

    void contentXmlMeter_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("elements");
        QTest::addColumn<int>("chars");
        // Each start tag or empty-element tag counts one element and end tags count none; text
        // counts decoded characters, and attribute values count nothing.
        QTest::newRow("elements and text") << QByteArray("<a><b/>text</a>") << 2 << 4;
        // é is two bytes but counts as one character; the declaration is not an element.
        QTest::newRow("declaration, end tags, utf-8")
            << QByteArray("<?xml version=\"1.0\"?><r a=\"x\">\xc3\xa9</r>") << 1 << 1;
        // Neither is an element, and the expected 7 + 11 are the lengths of "-- c --" and
        // "[CDATA[ab]]".
        QTest::newRow("comment and CDATA text")
            << QByteArray("<!-- c --><![CDATA[ab]]>") << 0 << 7 + 11;
        // A name may start with "_", ":" or a non-ASCII letter, but "<" followed by a space is not
        // a start tag.
        QTest::newRow("names of every start") << QByteArray("<_x/><:y/><\xc3\xa9/>< z>") << 3 << 0;
    }

    void contentXmlMeter()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, elements);
        QFETCH(int, chars);
        SermonFile::ContentXmlMeter meter;
        // Fed one byte at a time, so every tag and every multi-byte letter is cut across calls.
        for (const char byte : xml)
            QVERIFY(meter.add(&byte, 1));
        QCOMPARE(meter.size().elements, elements);
        QCOMPARE(meter.size().chars, chars);
    }

    // Small files that inflate to tens of MiB are refused while inflating:
    // the meter stops the member within its first few MiB.
    void craftedMembersStopInflating_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<bool>("dataMember");
        QTest::addColumn<QString>("reason");
        const auto package = [](const QString& name, const QByteArray& data) {
            QByteArray bytes;
            ZipArchive::writeToBytes(
                {entry("mimetype", "application/vnd.oasis.opendocument.text", true),
                 entry(name, data)},
                bytes);
            return bytes;
        };
        constexpr int kMiB = 1024 * 1024;
        // Each member inflates to tens of MiB yet compresses to little, keeping each package under
        // 256 KiB.
        QTest::newRow("60 MiB html member")
            << package("orvane_data.json",
                       "{\"html\": \"" + QByteArray("<p>x</p>").repeated(60 * kMiB / 8) + "\"}")
            << true << SermonFile::tooManyElementsReason();
        // A huge subject is refused for field text, not for manuscript text.
        QTest::newRow("60 MiB subject") << package("orvane_data.json",
                                                   "{\"html\": \"<p>x</p>\", \"subject\": \""
                                                       + QByteArray(60 * kMiB, 'a') + "\"}")
                                        << true << SermonFile::tooMuchFieldTextReason();
        QTest::newRow("57 MB content.xml of paragraphs")
            << package("content.xml",
                       contentXml(QByteArray("<text:p>x</text:p>").repeated(57000000 / 18)))
            << false << SermonFile::tooManyElementsReason();
        QTest::newRow("57 MB of spans") << package(
            "content.xml", contentXml(QByteArray("<text:span/>").repeated(57000000 / 12)))
                                        << false << SermonFile::tooManyElementsReason();
    }

    void craftedMembersStopInflating()
    {
        QFETCH(QByteArray, package);
        QFETCH(bool, dataMember);
        QFETCH(QString, reason);
        QVERIFY(package.size() < 256 * 1024);
        // The measuring call inflates the one member through its meter. The refusal must come
        // before 8 MiB have been inflated, find nothing, and keep no bytes.
        const SermonFile::MemberRead read = dataMember ? SermonFile::measureDataMember(package)
                                                       : SermonFile::measureContentXml(package);
        QVERIFY(read.refused);
        QVERIFY(!read.found);
        QCOMPARE(read.reason, reason);
        QVERIFY2(read.inflated < 8 * 1024 * 1024, qPrintable(QString::number(read.inflated)));
        QVERIFY(read.bytes.isEmpty());

        // load must give the same refusal and reason for the same file on disk.
        const QString path = work("crafted.odt");
        QVERIFY(TestEnv::writeFile(path, package));
        const Loaded loaded = SermonFile::load(path);
        QCOMPARE(loaded.status, Loaded::Status::Refused);
        QCOMPARE(loaded.error, reason);
    }

    // The writer refuses what its reader would refuse, before writing.
    void saveRefusesWhatWouldNotOpen_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("sheetText");
        QTest::addColumn<QString>("reason");
        const QString fits = "<p>fits</p>";
        QTest::newRow("manuscript text")
            << "<p>" + QString(SermonFile::kMaxManuscriptChars + 1, 'a') + "</p>" << QString()
            << SermonFile::tooMuchTextReason();
        QTest::newRow("manuscript paragraphs")
            << QString("<p>x</p>").repeated(SermonFile::kMaxManuscriptElements + 1) << QString()
            << SermonFile::tooManyElementsReason();
        // A prep value of kMaxManuscriptChars characters, plus the keys, is over the field-text
        // budget.
        QTest::newRow("sheet text") << fits << QString(SermonFile::kMaxManuscriptChars, 'b')
                                    << SermonFile::tooMuchFieldTextReason();
    }

    void saveRefusesWhatWouldNotOpen()
    {
        QFETCH(QString, html);
        QFETCH(QString, sheetText);
        QFETCH(QString, reason);
        const QString path = work("refused.odt");
        // The file already at the path must survive a refused save byte for byte.
        QVERIFY(TestEnv::writeFile(path, "the file before"));
        QTextDocument document;
        document.setPlainText("x");
        SermonData data;
        data.html = html;
        if (!sheetText.isEmpty())
            data.prep.insert("topical", {{"scriptures", sheetText}});
        QString error;
        // The refused save logs a warning starting "Could not save sermon"; ignoreMessage both
        // swallows it and requires it to appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save sermon"));
        QVERIFY(!SermonFile::save(path, document, data, &error));
        QCOMPARE(error, reason);
        QCOMPARE(TestEnv::readFile(path), QByteArray("the file before"));
        // saveRefusal gives the same reason without writing anything.
        QCOMPARE(SermonFile::saveRefusal(data, SermonFile::dataMember(data)), reason);

        // At the budget exactly it is written, and opens again. The keys
        // count too: title, subject, passage, date, series, part, html,
        // prep, topical and scriptures are 58 characters.
        if (!sheetText.isEmpty()) {
            // The value is 58 characters short of the budget, so together with the keys the other
            // strings land exactly on it.
            data.prep["topical"]["scriptures"] = QString(SermonFile::kMaxManuscriptChars - 58, 'b');
            QVERIFY2(SermonFile::save(path, document, data, &error), qPrintable(error));
            const Loaded loaded = SermonFile::load(path);
            QCOMPARE(loaded.status, Loaded::Status::Loaded);
            QCOMPARE(loaded.data.prep, data.prep);
            // One more character tips it over, and the save is refused again.
            data.prep["topical"]["scriptures"] += 'b';
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save sermon"));
            QVERIFY(!SermonFile::save(path, document, data, &error));
        }
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every test slot. The moc
// include after it is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSermonFile)
#include "tst_sermonfile.moc"
