// The sermon editor's file operations: opening, saving, the save-location
// warning, recent sermons, the PDF export, snapshots and sync reactions.
#include "fixtures.h"
#include "labellook.h"
#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "core/apppaths.h"
#include "core/boundedhtml.h"
#include "core/palette.h"
#include "core/readableink.h"
#include "core/storefile.h"
#include "core/textimport.h"
#include "core/pictureplaceholder.h"
#include "core/htmlmeasure.h"
#include "sermon/manuscriptedit.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonlibrary.h"
#include "sermon/sermonmanager.h"
#include "sermon/sermonprep.h"
#include "sermon/sermonsnapshot.h"
#include "sermon/slidebuilder.h"
#include "sermon/slidesidefile.h"
#include "sermon/ziparchive.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <functional>

namespace {

// Looks the manuscript editor up among all of the builder's descendants by its object name. It
// returns null when no child has that name, and every caller uses the result at once, so each test
// assumes the builder always creates a widget named "manuscriptEdit".
ManuscriptEdit* manuscriptOf(SermonBuilder& b)
{
    return b.findChild<ManuscriptEdit*>("manuscriptEdit");
}

// Finds a QLineEdit descendant by object name, such as "titleEdit" or "subjectEdit". These four
// line edits are what fill() writes and fieldsOf() reads, so a renamed widget shows up in every
// round-trip test at once.
QLineEdit* line(SermonBuilder& b, const char* name)
{
    return b.findChild<QLineEdit*>(name);
}

// The date field of the sermon header. The tests compare it as a QDate, while the library and the
// snapshot hold the same value as an ISO string such as "2025-03-02".
QDateEdit* dateOf(SermonBuilder& b)
{
    return b.findChild<QDateEdit*>("dateEdit");
}

// The spin box holding the sermon's part number. The tests expect 0 from any file that carries no
// sermon data, and the value saved otherwise.
QSpinBox* partOf(SermonBuilder& b)
{
    return b.findChild<QSpinBox*>("partSpin");
}

// Scans the builder's file actions in order and returns the first whose visible text matches
// exactly, trailing "..." included, so "Open Sermon..." and "Open Sermon" are different keys. It
// returns null when nothing matches.
QAction* fileAction(SermonBuilder& b, const QString& text)
{
    for (QAction* action : b.fileActions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Reaches the submenu hung on the "Recent Sermons" action. The tests read its actions to see the
// recent list as the user sees it, and recentList() to see what the settings file holds.
QMenu* recentMenu(SermonBuilder& b)
{
    return fileAction(b, "Recent Sermons")->menu();
}

// Collects each action's text in menu order, so one comparison checks both the names shown and the
// order they come in, newest first.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

// Files other programs wrote, kept with the tests.
QByteArray outsideFixture(const QString& name)
{
    // Joins the fixture folder given at build time with the name. A file that will not open stops
    // the whole run through qFatal, not just the current test, because without it no later check
    // could mean anything.
    QFile file(QStringLiteral(QLY_OUTSIDE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The sample line every encoding fixture holds.
const QString kOutsideSample = QStringLiteral("Grace café – “quoted” costs 5 €.");

// Every colour a saved manuscript states, as "#rrggbb".
QStringList statedColours(const QString& html)
{
    // The pattern has nothing before "color:", so a "background-color:#ffff00" declaration is
    // captured too, as "#ffff00". Named colours and three-digit forms are not matched. Each hit is
    // lowered, so "color:#C00000" gives "#c00000".
    static const QRegularExpression colour(QStringLiteral("color:(#[0-9a-fA-F]{6})"));
    QStringList found;
    for (auto m = colour.globalMatch(html); m.hasNext();)
        found << m.next().captured(1).toLower();
    return found;
}

// The Sermons folder under the test data root. The tests expect save dialogs to propose names
// here, and the save-location warning to treat it as the synced folder.
QString sermons()
{
    return TestEnv::dataRoot() + "/Sermons";
}

// A path under an "elsewhere" folder of the work directory, which lies outside the data root. It
// is used wherever a test needs a location that the save-location check counts as outside the
// synced folder.
QString outside(const QString& name)
{
    return TestEnv::workDir() + "/elsewhere/" + name;
}

// The six header fields a sermon carries besides its manuscript. part starts at 0, the same value
// the editor is expected to show for a file without sermon data.
struct Fields {
    QString title, subject, passage, series;
    QDate date;
    int part = 0;
};

// Sets the four line edits, the date, the part and then the manuscript HTML. Each setter is an
// edit, so the tests expect a builder filled this way to report itself modified, which makes a
// later load ask about unsaved changes.
void fill(SermonBuilder& b, const Fields& f, const QString& html)
{
    line(b, "titleEdit")->setText(f.title);
    line(b, "subjectEdit")->setText(f.subject);
    line(b, "passageEdit")->setText(f.passage);
    line(b, "seriesEdit")->setText(f.series);
    dateOf(b)->setDate(f.date);
    partOf(b)->setValue(f.part);
    manuscriptOf(b)->setHtml(html);
}

// Reads the same six fields back out of the widgets. The manuscript is left out on purpose and
// compared on its own, as plain text or as HTML, depending on the test.
Fields fieldsOf(SermonBuilder& b)
{
    Fields f;
    f.title = line(b, "titleEdit")->text();
    f.subject = line(b, "subjectEdit")->text();
    f.passage = line(b, "passageEdit")->text();
    f.series = line(b, "seriesEdit")->text();
    f.date = dateOf(b)->date();
    f.part = partOf(b)->value();
    return f;
}

// The subject holds an accented letter, an ampersand and curly quotes, so a save and reopen also
// checks escaping. The date, 2 March 2025, is the one expected back as "2025-03-02", and part 3 is
// the one the library record must hold.
const Fields kGrace{"Grace Upon Grace", "Grâce & “truth”", "John 1:14-18", "John: The Word",
                    QDate(2025, 3, 2), 3};

// One manuscript that mixes a heading, bold and italic, a centred red span, both list kinds, CJK
// characters and escaped angle brackets and ampersand. A single save then exercises most of what
// the stored HTML must carry.
const char* const kFormatted =
    "<h2>Grace Upon Grace</h2>"
    "<p>In the beginning was the <b>Word</b>, and the <i>Word</i> was with God.</p>"
    "<p align=\"center\"><span style=\"color:#c00000;\">Centred in red</span></p>"
    "<ul><li>First point</li><li>Second point</li></ul>"
    "<ol><li>One</li><li>Two</li></ol>"
    "<p>Unicode: 恩典 and &lt;angle&gt; &amp; ampersand.</p>";

// Reads the package's JSON data member. The result of readEntry is not checked, so a missing
// member or a file that is no archive gives an empty array, which the tests use to mean "not a
// package this program wrote".
QByteArray dataMember(const QString& path)
{
    QByteArray data;
    ZipArchive::readEntry(path, "orvane_data.json", data);
    return data;
}

// Reads the package's content.xml the same way. An empty result stands for a missing member or a
// file that is not an archive.
QByteArray contentOf(const QString& path)
{
    QByteArray data;
    ZipArchive::readEntry(path, "content.xml", data);
    return data;
}

// Reads "recentFiles" straight from the local settings file in INI form, apart from any builder.
// It therefore shows what was stored, which can differ from what an already built menu shows.
QStringList recentList()
{
    return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .value("recentFiles")
        .toStringList();
}

// A sermon package as another computer would have written it.
void writeSermon(const QString& path, const QString& text, const QString& subject = "theirs")
{
    QTextDocument document;
    document.setPlainText(text);
    SermonData data;
    data.subject = subject;
    data.date = QDate(2024, 1, 1);
    data.html = document.toHtml();
    QVERIFY(SermonFile::save(path, document, data));
}

// Acts on the modal widget once it is up, from inside its event loop.
void whenModal(std::function<void(QWidget*)> act)
{
    // The real dialog runs until the act is done.
    auto real = std::make_shared<RealDialogs>();
    // A zero-delay timer queues the lambda, so it runs only once the caller has entered the modal
    // event loop. The lambda then waits up to five seconds for the active modal widget. It holds
    // the shared RealDialogs object, so that object lives as long as the queued call does.
    QTimer::singleShot(0, [act, real] {
        QWidget* modal = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((modal = QApplication::activeModalWidget()) != nullptr, 5000);
        act(modal);
    });
}

// Matches the button's text exactly. It returns null when no button matches, or when the match is
// not a QPushButton.
QPushButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// 400 rows of one cell spanning 30,000 columns: 13 KB that Qt would build
// into 12 million cells.
QString spanningTable()
{
    // The same markup serves both the paste refusal and the file refusal, so both paths are
    // measured against one input. Each row is 33 characters: 400 rows plus the table tags come to
    // 13,215.
    return "<table>" + QString("<tr><td colspan=30000>x</td></tr>").repeated(400) + "</table>";
}

// The green of the embedded picture in data-picture.html.
const QColor kEmbeddedGreen(0x2e, 0x8b, 0x57);

// Builds a data: address. Base64 turns every three bytes into four characters, so a 1,000-byte
// picture becomes 334 groups, or 1,336 characters, after the "data:image/png;base64," prefix.
QString pictureAddress(const QByteArray& bytes, const char* type = "image/png")
{
    return QStringLiteral("data:%1;base64,").arg(type) + QString::fromLatin1(bytes.toBase64());
}

// The embedded picture of data-picture.html, as an address.
QString embeddedAddress()
{
    // Takes the fixture's text from the first "data:" up to, but not including, the next double
    // quote. That is the value of the src attribute, so the tests can paste or insert the very
    // picture the file embeds.
    const QByteArray html = outsideFixture("data-picture.html");
    const qsizetype from = html.indexOf("data:");
    return QString::fromLatin1(html.mid(from, html.indexOf('"', from) - from));
}

// The pictures the manuscript shows, by address: placeholder or not.
QList<QImage> shownPictures(ManuscriptEdit* edit)
{
    // Walks every block of the document, including those inside tables and frames. For each image
    // fragment it asks the document for the resource under the image's name. That returns whatever
    // picture the editor holds for that address, the real one or a placeholder. A picture used
    // twice is listed twice.
    QList<QImage> pictures;
    QTextDocument* document = edit->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures << qvariant_cast<QImage>(
                    document->resource(QTextDocument::ImageResource,
                                       QUrl(it.fragment().charFormat().toImageFormat().name())));
    return pictures;
}

bool grabHolds(QWidget* widget, const QColor& colour)
{
    // Renders the widget and searches for an exact pixel match, stopping at the first hit. Blended
    // edge pixels never match exactly, so only an area painted in that very colour counts.
    const QImage grab = widget->grab().toImage();
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (grab.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The members of a saved package under Pictures/, and whether content.xml
// names each by a draw:image.
QStringList packedPictureMembers(const QString& path)
{
    // Lists every archive entry, then keeps those under Pictures/ whose name content.xml quotes in
    // an xlink:href attribute. A member that no frame names is not counted, so a stray file in the
    // archive does not pass for a packed picture.
    QList<ZipArchive::Entry> entries;
    ZipArchive::readAll(path, entries);
    QStringList names;
    QByteArray content;
    ZipArchive::readEntry(path, "content.xml", content);
    for (const ZipArchive::Entry& e : entries)
        if (e.name.startsWith("Pictures/") && content.contains("xlink:href=\"" + e.name.toUtf8()))
            names << e.name;
    return names;
}

int pdfImageCount(const QString& pdf)
{
    // Runs pdfimages -list and waits up to 30 seconds. With one picture the output has three
    // lines, two headings and one row, which gives 3 - 2 = 1. Empty output splits into one empty
    // line and gives -1.
    QProcess list;
    list.start("pdfimages", {"-list", pdf});
    list.waitForFinished(30000);
    // Two heading lines, then one line a picture.
    return int(QString::fromUtf8(list.readAllStandardOutput()).trimmed().split('\n').size()) - 2;
}

// The picture members a package's frames name, in text order.
QList<QByteArray> framedMembers(const QString& path, QStringList* members = nullptr)
{
    // Finds each draw:image href in content.xml in text order, then reads that member from the
    // archive. A member the archive lacks still adds an empty entry, so the list keeps one place
    // per frame. The optional members list runs in step with it.
    static const QRegularExpression href(
        QStringLiteral("<draw:image\\b[^>]*xlink:href=\"([^\"]+)\""));
    QList<QByteArray> pictures;
    const QString content = QString::fromUtf8(contentOf(path));
    for (auto m = href.globalMatch(content); m.hasNext();) {
        const QString member = m.next().captured(1);
        QByteArray bytes;
        ZipArchive::readEntry(path, member, bytes);
        pictures << bytes;
        if (members)
            *members << member;
    }
    return pictures;
}

// The digest is compared as hex text, so a mismatch shows two short readable strings rather than
// two large byte arrays.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The media type the manifest gives a member.
QString manifestType(const QString& path, const QString& member)
{
    // Scans each manifest file-entry tag and takes the first whose full-path equals the member
    // exactly. It returns that tag's media type, or an empty string when no entry names the member
    // or the entry has no type.
    QByteArray manifest;
    ZipArchive::readEntry(path, "META-INF/manifest.xml", manifest);
    static const QRegularExpression entry(QStringLiteral("<manifest:file-entry\\b[^>]*>"));
    static const QRegularExpression type(QStringLiteral("manifest:media-type=\"([^\"]*)\""));
    for (auto m = entry.globalMatch(QString::fromUtf8(manifest)); m.hasNext();) {
        const QString tag = m.next().captured(0);
        if (tag.contains("manifest:full-path=\"" + member + "\""))
            return type.match(tag).captured(1);
    }
    return QString();
}

// QImageReader::setAllocationLimit takes megabytes, so this allows 512 MB. The limit is
// process-wide and stays set for every later image read in the run. A picture that would need more
// decodes to a null image.
QImage decoded(const QByteArray& bytes)
{
    QImageReader::setAllocationLimit(512);
    return QImage::fromData(bytes);
}

// A word processor's package: one paragraph and one picture frame whose
// member holds `picture`.
QByteArray packageWithPicture(const QString& member, const QByteArray& picture)
{
    // A document with one paragraph and one 8 cm square frame, and no data member, so the editor
    // reads it as another program's package. The member name goes both into the href and into the
    // archive, so the frame always names a member that exists.
    const QByteArray content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text>"
        "<text:p>Before the picture</text:p><text:p><draw:frame draw:name=\"Image1\" "
        "svg:width=\"8cm\" svg:height=\"8cm\"><draw:image xlink:href=\""
        + member.toUtf8()
        + "\"/></draw:frame></text:p></office:text></office:body></office:document-content>";
    QByteArray package;
    // The result of writeToBytes is not checked, so a failed write returns an empty package that
    // the caller then writes to disk.
    ZipArchive::writeToBytes({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                              {"content.xml", content, false},
                              {member, picture, false}},
                             package);
    return package;
}
} // namespace

// Each private slot is a test, and each _data slot feeds rows to the test of the same name. init()
// clears the data root and the work directory before every test. Singletons such as SermonLibrary
// and SermonManager live across tests; only the library is reloaded here.
class TestSermonFileEditor : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test and prepares the test environment that dataRoot(), workDir()
    // and the fixtures rely on.
    void initTestCase() { TestEnv::prepare(); }

    // Pending store writes are awaited before the folders are deleted, so nothing queued by the
    // previous test is still writing into them. The library then reloads from the emptied root,
    // and any writes that reload starts are awaited too.
    void init()
    {
        StoreFile::waitForWrites();
        QDir(TestEnv::dataRoot()).removeRecursively();
        QDir(TestEnv::workDir()).removeRecursively();
        QDir().mkpath(TestEnv::workDir());
        SermonLibrary::instance()->reload();
        StoreFile::waitForWrites();
    }

    // Saving and opening --------------------------------------------------------

    void savedSermonReopensWithEveryField()
    {
        // The answerer records each prompt in requests and answers it with the replies queued on
        // it, in order. Every test ends by checking that its unexpected count is zero.
        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, kFormatted);
        QVERIFY(b.isModified());

        // A name typed without a suffix is saved as .odt.
        answers.text(sermons() + "/Grace_Upon_Grace");
        // The typed name has no suffix. The dialog proposed a name built from the title with its
        // spaces, "Grace Upon Grace.odt", but the file is saved under the typed underscores with
        // ".odt" added.
        QVERIFY(b.saveSermon());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::SaveFile);
        QCOMPARE(answers.requests[0].text, QString("Save Sermon as ODT"));
        QCOMPARE(answers.requests[0].initial, sermons() + "/Grace Upon Grace.odt");
        QCOMPARE(answers.requests[0].filter, QString("OpenDocument Files (*.odt)"));
        const QString path = sermons() + "/Grace_Upon_Grace.odt";
        QCOMPARE(b.currentFile(), path);
        // The recent list stores the full path, while the menu entry shows only the file name.
        QCOMPARE(recentList().value(0), path);
        QCOMPARE(recentMenu(b)->actions().value(0)->text(), QString("Grace_Upon_Grace.odt"));

        // Recorded in the library with the fields as typed.
        const QList<SermonRecord> records = SermonLibrary::instance()->allSermons();
        // The library is expected to hold exactly one record, with the fields as typed. Its date
        // is the ISO string, and its part is the integer.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].filePath, path);
        QCOMPARE(records[0].title, kGrace.title);
        QCOMPARE(records[0].subject, kGrace.subject);
        QCOMPARE(records[0].passage, kGrace.passage);
        QCOMPARE(records[0].date, QString("2025-03-02"));
        QCOMPARE(records[0].series, kGrace.series);
        QCOMPARE(records[0].part, 3);
        const QJsonObject member = QJsonDocument::fromJson(dataMember(path)).object();
        // The data member must store the manuscript's toHtml() exactly, so that a reopen can
        // rebuild the same document rather than an approximation.
        QCOMPARE(member.value("html").toString(), manuscriptOf(b)->toHtml());

        // A second save goes to the same file without a dialog.
        line(b, "subjectEdit")->setText("Grace and truth");
        // The builder now has a current file, so this save writes without a dialog. The request
        // count stays at one, and the library record shows the new subject.
        QVERIFY(b.saveSermon());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(SermonLibrary::instance()->allSermons().value(0).subject,
                 QString("Grace and truth"));

        // Another editor opens it; the title comes from the file name.
        SermonBuilder other;
        line(other, "subjectEdit")->setText("stale");
        answers.button(QMessageBox::Discard);
        other.loadSermon(path);
        Fields expected = kGrace;
        expected.title = "Grace Upon Grace";
        expected.subject = "Grace and truth";
        const Fields got = fieldsOf(other);
        QCOMPARE(got.title, expected.title);
        QCOMPARE(got.subject, expected.subject);
        QCOMPARE(got.passage, expected.passage);
        QCOMPARE(got.series, expected.series);
        QCOMPARE(got.date, expected.date);
        QCOMPARE(got.part, expected.part);
        QCOMPARE(manuscriptOf(other)->toPlainText(), manuscriptOf(b)->toPlainText());
        QCOMPARE(manuscriptOf(other)->toHtml(), manuscriptOf(b)->toHtml());
        // A freshly loaded sermon is unmodified, and its current file is the path it came from.
        QVERIFY(!other.isModified());
        QCOMPARE(other.currentFile(), path);
        QCOMPARE(answers.unexpected, 0);

        // After one load and save the HTML stays as it is.
        const QString again = sermons() + "/Again.odt";
        QVERIFY(other.saveToFile(again));
        const QString html =
            QJsonDocument::fromJson(dataMember(again)).object().value("html").toString();
        SermonBuilder third;
        third.loadSermon(again);
        QCOMPARE(third.recoverySnapshot().value("html").toString(), html);
    }

    void openByKindOfFile_data()
    {
        // Each row gives the file name, its bytes, the title expected from the name, the plain
        // text expected, and whether the word "Bold" comes out bold.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        // The suffix is matched without regard to case, so ".HTML" is read as markup. Only the
        // last suffix is dropped from the title, so "My_Sermon.final.HTML" becomes "My
        // Sermon.final".
        QTest::newRow("html in capitals")
            << "My_Sermon.final.HTML" << QByteArray("<p><b>Bold</b> grace</p>") << "My Sermon.final"
            << "Bold grace" << true;
        // A .txt file is shown as literal text: its tags are not read, and its line break makes a
        // second paragraph.
        QTest::newRow("text file")
            << "Notes_2.v1.txt" << QByteArray("<b>not markup</b>\nline two") << "Notes 2.v1"
            << "<b>not markup</b>\nline two" << false;
        // A suffix the editor does not know, such as ".md", is also opened as plain text. The
        // title is the base name without the suffix.
        QTest::newRow("any other suffix") << "Plain.md" << QByteArray("# heading") << "Plain"
                                          << "# heading" << false;
        QTest::newRow("utf-8") << "Gruss.html" << QByteArray("<p>Grüße 恩典</p>") << "Gruss"
                               << "Grüße 恩典" << false;
    }

    void openByKindOfFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, bold);
        PromptAnswerer answers;
        const QString path = TestEnv::workDir() + "/" + name;
        QVERIFY(TestEnv::writeFile(path, content));
        SermonBuilder b;
        // The sermon open before: none of its fields may stick to the file.
        fill(b, kGrace, "<p>before</p>");
        // titleChanged is expected to fire during the open, and its last argument must be the
        // title taken from the new file's name.
        QSignalSpy titles(&b, &SermonBuilder::titleChanged);
        // Opened through the dialog; the editor was modified, so it asks first.
        answers.text(path);
        answers.button(QMessageBox::Discard);
        fileAction(b, "Open Sermon...")->trigger();
        QCOMPARE(answers.requests[0].kind, PromptRequest::OpenFile);
        QCOMPARE(answers.requests[0].text, QString("Load Sermon"));
        QCOMPARE(answers.requests[0].initial, sermons());
        QCOMPARE(answers.requests[0].filter,
                 QString("All Supported Files (*.odt *.fodt *.html *.htm *.xhtml);;LibreOffice "
                         "Files (*.odt *.fodt);;HTML Files (*.html *.htm *.xhtml)"));
        QCOMPARE(answers.requests[1].title, QString("Unsaved Changes"));

        QCOMPARE(line(b, "titleEdit")->text(), title);
        QCOMPARE(titles.last().first().toString(), title);
        QCOMPARE(manuscriptOf(b)->toPlainText(), text);
        // QTextDocument::find ignores case by default. In rows whose text has no "bold", it
        // returns a null cursor with a default format, so the comparison gives false, as those
        // rows expect.
        QCOMPARE(manuscriptOf(b)->document()->find("Bold").charFormat().fontWeight() == QFont::Bold,
                 bold);
        // A file without the sermon's data gives empty fields and today.
        const Fields got = fieldsOf(b);
        QCOMPARE(got.subject, QString());
        QCOMPARE(got.passage, QString());
        QCOMPARE(got.series, QString());
        QCOMPARE(got.part, 0);
        // A file without sermon data leaves every field empty, part 0 and today's date, whatever
        // the previous sermon held.
        QCOMPARE(got.date, QDate::currentDate());
        QCOMPARE(b.currentFile(), path);
        // Only the opened file enters the recent list, because the sermon filled before it was
        // never saved.
        QCOMPARE(recentList(), QStringList{path});
        // A loaded file starts unmodified, so any edit, such as this append, must turn the flag
        // on.
        manuscriptOf(b)->append("more");
        QVERIFY(b.isModified());
        QCOMPARE(answers.unexpected, 0);
    }

    void packageWithoutDataMemberOpensThroughContentXml()
    {
        // What another word processor writes: no data member.
        const QByteArray content =
            "<?xml version=\"1.0\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
            "<office:text><text:h>Heading</text:h><text:p>First<text:s text:c=\"3\"/>para</text:p>"
            "</office:text></office:body></office:document-content>";
        // The mimetype member comes first, with its flag set differently from content.xml's, as in
        // the other packages these tests build.
        ZipArchive::Entry mimetype{"mimetype", "application/vnd.oasis.opendocument.text", true};
        ZipArchive::Entry body{"content.xml", content, false};
        const QString path = TestEnv::workDir() + "/Other.odt";
        QVERIFY(ZipArchive::write(path, {mimetype, body}));
        PromptAnswerer answers;
        SermonBuilder b;
        line(b, "passageEdit")->setText("Of the sermon before");
        answers.button(QMessageBox::Discard);
        answers.button(QMessageBox::Ok); // "Opened as Text Only"
        b.loadSermon(path);
        QCOMPARE(answers.requests.last().title, QString("Opened as Text Only"));
        // toRawText keeps U+2029 as the separator between blocks. The text:s element with c="3"
        // becomes three no-break spaces, U+00A0, in place of three ordinary spaces.
        QCOMPARE(manuscriptOf(b)->document()->toRawText(),
                 QString("Heading\u2029First\u00a0\u00a0\u00a0para"));
        // The passage typed before the open is cleared: with no data member, every field starts
        // empty, and the title comes from "Other.odt".
        QCOMPARE(line(b, "passageEdit")->text(), QString());
        QCOMPARE(line(b, "titleEdit")->text(), QString("Other"));
        QCOMPARE(answers.unexpected, 0);
    }

    // Pictures carried inside their address (data:) show, print and are
    // packed, wherever they come from; one past the picture rules is the
    // placeholder, packed as it was read only when it was left out for the
    // pixel total and reads as a PNG or JPEG.
    void dataPicturesShowPrintAndPack_data()
    {
        QTest::addColumn<QString>("way"); // "open", "paste", "reply"
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("packed");

        // The same green picture, taken from the fixture, is used for the first three ways, so the
        // three entry routes are compared on equal input.
        const QString green = embeddedAddress();
        QTest::newRow("opened .html") << "open" << green << true << true;
        QTest::newRow("pasted") << "paste" << green << true << true;
        QTest::newRow("an AI reply") << "reply" << green << true << true;

        QByteArray png;
        {
            // An 8 by 8 PNG filled with the embedded green, encoded into memory so that it can be
            // padded and turned into an address.
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(kEmbeddedGreen);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        // A picture file larger than any the manuscript shows: an .html
        // that large is refused as a file, so it comes by paste.
        QTest::newRow("over the size of a picture file")
            << "paste" << pictureAddress(png + QByteArray(ManuscriptEdit::kMaxImageBytes, '\0'))
            << false << false;
        QByteArray mono;
        {
            // 7,000 by 7,000 is 49,000,000 one-bit pixels. Filled with zeros they compress to a
            // few kilobytes, which the check below confirms is under 64 KiB, so only the pixel
            // count, not the byte size, keeps it from being shown.
            QImage image(7000, 7000, QImage::Format_Mono);
            image.fill(0);
            QBuffer buffer(&mono);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        QVERIFY(mono.size() < 64 * 1024);
        // Left out for the pixel total, it is packed as it was read.
        QTest::newRow("49 million pixels in a few KB")
            << "paste" << pictureAddress(mono) << false << true;
        // The base64 of plain text. It decodes as no picture, so it is neither shown nor packed.
        QTest::newRow("not a picture")
            << "paste" << pictureAddress("no picture at all") << false << false;
    }

    void dataPicturesShowPrintAndPack()
    {
        QFETCH(QString, way);
        QFETCH(QString, address);
        QFETCH(bool, shown);
        QFETCH(bool, packed);
        PromptAnswerer answers;
        SermonBuilder b;
        // The window is shown, and its exposure awaited, so the viewport has been painted by the
        // time it is grabbed for the green check.
        b.resize(1000, 800);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // The markup used by the paste and reply ways. The open way reads the fixture file
        // instead, which holds the same picture between paragraphs.
        const QString html =
            "<p>Before the picture</p><p><img src=\"" + address + "\"></p><p>After it</p>";
        if (way == "open") {
            const QString path = TestEnv::workDir() + "/Embedded.html";
            QVERIFY(TestEnv::writeFile(path, outsideFixture("data-picture.html")));
            b.loadSermon(path);
        } else if (way == "paste") {
            // QClipboard::setMimeData takes ownership of the object, so it is created with new and
            // never deleted here.
            auto* mime = new QMimeData;
            mime->setHtml(html);
            QApplication::clipboard()->setMimeData(mime);
            manuscriptOf(b)->setFocus();
            manuscriptOf(b)->paste();
        } else {
            QVERIFY(b.insertReply(html));
        }
        QCOMPARE(answers.unexpected, 0);
        // Exactly one picture is expected, and it is a placeholder exactly when its row says it is
        // not shown.
        const QList<QImage> pictures = shownPictures(manuscriptOf(b));
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(PicturePlaceholder::isPlaceholder(pictures.first()), !shown);
        // Pending paint events are processed before the grab, so the pixels reflect the document
        // just built.
        QApplication::processEvents();
        QCOMPARE(grabHolds(manuscriptOf(b)->viewport(), kEmbeddedGreen), shown);

        // Printed: the picture is in the PDF, once.
        const QString pdf = TestEnv::workDir() + "/Embedded.pdf";
        QVERIFY(SermonFile::exportPdf(*manuscriptOf(b)->document(), pdf, "Embedded"));
        // The count check needs the pdfimages tool and a shown picture; otherwise only a
        // successful export is checked.
        if (shown && !QStandardPaths::findExecutable("pdfimages").isEmpty())
            QCOMPARE(pdfImageCount(pdf), 1);

        // Packed under Pictures/ by the save; the data member keeps the
        // address. A placeholder packs nothing.
        const QString saved = sermons() + "/Embedded.odt";
        // The data root was deleted by init(), so the Sermons folder is created before the save
        // dialog is answered with a path inside it.
        QDir().mkpath(sermons());
        answers.text(saved);
        QVERIFY(b.saveSermon());
        QCOMPARE(packedPictureMembers(saved).size(), packed ? 1 : 0);
        // The first 64 characters of the address must appear in the data member, which means the
        // address itself is kept in the HTML. "data:image/png;base64," takes 22 of them; the other
        // 42 are the picture's own base64.
        QVERIFY(dataMember(saved).contains(address.left(64).toUtf8()));
        QCOMPARE(answers.unexpected, 0);
    }

    // A picture the editor leaves out for its limits keeps the bytes it was
    // read with: every save packs it as read (Save, after a sync reload,
    // after a crash restore under the file's name, a "(my edits ...)"
    // copy), and a reopened file keeps it through the next save. A package
    // member no save can keep as it is makes Save ask for a name, and the
    // file stays as it is.
    void picturesLeftOutSurviveASave_data()
    {
        // Each row names a way of reaching the save: a plain save, a sync reload, a crash restore,
        // a keep-mine copy, three kinds of .html input, and four packages whose members the editor
        // cannot keep.
        QTest::addColumn<QString>("way");
        QTest::newRow("save") << "save";
        QTest::newRow("after a sync reload") << "sync reload";
        QTest::newRow("a crash restore under the file's name") << "restore";
        QTest::newRow("a (my edits) copy") << "my edits";
        QTest::newRow(".html with data: pictures past the pixel total") << "html";
        QTest::newRow("data-folder pictures past the pixel total") << "data folder";
        QTest::newRow("a picture past the pixel total shown twice") << "html twice";
        QTest::newRow("a GIF past the pixel total") << "gif";
        QTest::newRow("a member past the size of a picture") << "huge member";
        QTest::newRow("a member that is no picture here") << "emf";
        QTest::newRow("a sermon of ours whose member is no picture") << "own emf";
    }

    void picturesLeftOutSurviveASave()
    {
        QFETCH(QString, way);
        QDir().mkpath(sermons());
        PromptAnswerer answers;
        // Held through a pointer because the restore row replaces the builder with a new one
        // halfway through.
        auto b = std::make_unique<SermonBuilder>();
        // With a fixed clock, the keep-mine copy gets a name that can be predicted. 14:05 on 2
        // March 2025 gives "(my edits 2025-03-02 14.05)", with a dot in place of the colon.
        b->setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(14, 5)); });
        // A failed QVERIFY inside the lambda returns only from the lambda, so the test itself goes
        // on after it.
        const auto type = [&b](const QString& word) {
            manuscriptOf(*b)->moveCursor(QTextCursor::End);
            QTest::keyClicks(manuscriptOf(*b), word);
            QVERIFY(b->isModified());
        };

        // These rows make packages whose pictures no save can keep as they are. The rest of this
        // block expects Save to ask for a new name and to leave the file's bytes alone.
        if (way == "gif" || way == "huge member" || way == "emf" || way == "own emf") {
            const QString path = sermons() + "/Theirs.odt";
            QByteArray file;
            const QByteArray emf = QByteArray("\x01\0\0\0l\0\0\0 EMF") + QByteArray(200, '\x7f');
            if (way == "own emf") {
                // Saved here with a picture, whose member was then replaced.
                QTextDocument document;
                document.addResource(QTextDocument::ImageResource, QUrl("photo.png"),
                                     QImage::fromData(Fixtures::monoPng(8, 8)));
                document.setHtml("<p>Ours</p><p><img src=\"photo.png\"></p>");
                SermonData data;
                data.html = document.toHtml();
                QVERIFY(SermonFile::save(path, document, data));
                // framedPictures maps each resource name in the document to the member its frame
                // names. That is how the member to replace is found.
                const QString member =
                    SermonFile::framedPictures(contentOf(path)).value("photo.png");
                QVERIFY(!member.isEmpty());
                QVERIFY(ZipArchive::addOrReplace(path, {{member, emf, false}}));
                file = TestEnv::readFile(path);
            } else if (way == "gif") {
                file = outsideFixture("gif-past-budget-lo.odt");
            } else if (way == "huge member") {
                // A PNG with more behind it than any picture may take.
                file = packageWithPicture(
                    "Pictures/huge.png",
                    Fixtures::monoPng(8, 8) + QByteArray(SermonFile::kMaxPackedPictureBytes, '\0'));
            } else {
                // The bytes in emf under a Pictures/ name in another program's package, which the
                // row treats as no picture the editor can read.
                file = packageWithPicture("Pictures/drawing.emf", emf);
            }
            QVERIFY(TestEnv::writeFile(path, file));
            // One Ok answers whichever notice the open gives, "Opened as Text Only" or "Pictures
            // Not Shown".
            answers.button(QMessageBox::Ok); // "Opened as Text Only", "Pictures Not Shown"
            b->loadSermon(path);
            // A package with the data member reports "Pictures Not Shown" with the notice after
            // the file name. Another program's package reports "Opened as Text Only", whose text
            // ends with the same notice.
            if (way == "own emf") {
                QCOMPARE(answers.requests.last().title, QString("Pictures Not Shown"));
                QCOMPARE(answers.requests.last().text,
                         "\"Theirs.odt\" was opened. " + SermonFile::picturesKeptAsTheyAreNotice());
            } else {
                QCOMPARE(answers.requests.last().title, QString("Opened as Text Only"));
                QVERIFY2(answers.requests.last().text.contains(
                             "found. " + SermonFile::picturesKeptAsTheyAreNotice()),
                         qPrintable(answers.requests.last().text));
            }
            // saveAsksName is set, so Save behaves like Save As. Cancelling its dialog returns
            // false and leaves the file byte for byte as written.
            QVERIFY(b->saveAsksName());
            type(" Amen");
            answers.cancel();
            QVERIFY(!b->saveSermon());
            QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
            QCOMPARE(TestEnv::readFile(path), file);
            // A snapshot keeps the mark, and its restore asks the same.
            const QJsonObject snapshot = b->recoverySnapshot();
            QCOMPARE(snapshot.value("saveAsksName").toBool(), true);
            SermonBuilder restored;
            QVERIFY(restored.restoreFromSnapshot(snapshot));
            QVERIFY(restored.saveAsksName());
            answers.cancel();
            QVERIFY(!restored.saveSermon());
            QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
            QCOMPARE(TestEnv::readFile(path), file);
            QCOMPARE(answers.unexpected, 0);
            return;
        }

        // What each frame must hold after a save: a picture left out as its
        // bytes were read; one shown, decoding at its size.
        QList<QByteArray> read; // the pictures as the file held them, in text order
        // In step with read: true where the editor is expected to show a placeholder and later
        // pack the bytes as read.
        QList<bool> leftOut;
        QString saved;
        // Three pictures of about 25 million pixels each. The first, 25,000,000, is shown. Adding
        // the second, 24,995,000, would make 49,995,000, past the 40 million the manuscript shows,
        // so it and the third are left out.
        if (way == "html" || way == "data folder" || way == "html twice") {
            // Three pictures of some 25 million pixels: the first shown,
            // the others past the 40 million the manuscript shows. Files of
            // the data folder are read again by the save.
            read = {Fixtures::monoPng(5000, 5000), Fixtures::monoPng(5000, 4999),
                    Fixtures::monoPng(4999, 5000)};
            leftOut = {false, true, true};
            // The last picture is used a second time, so one left-out picture has two frames, and
            // both must pack the bytes as read.
            if (way == "html twice") {
                read << read.last();
                leftOut << true;
            }
            QString html = "<html><body><p>Photos</p>";
            for (int i = 0; i < read.size(); ++i) {
                QString address = pictureAddress(read[i]);
                // For the data-folder row, each picture is written as a file under
                // Sermons/Pictures and referred to by the stored form of its path, not by a data:
                // address.
                if (way == "data folder") {
                    const QString file = sermons() + QString("/Pictures/photo %1.png").arg(i);
                    QVERIFY(TestEnv::writeFile(file, read[i]));
                    address = AppPaths::toStored(file);
                }
                html += "<p><img src=\"" + address + "\"></p>";
            }
            html += "</body></html>";
            const QString path = TestEnv::workDir() + "/Photos.html";
            QVERIFY(TestEnv::writeFile(path, html.toUtf8()));
            b->loadSermon(path);
            // One shown picture per address, placeholders exactly where leftOut says so.
            const QList<QImage> shown = shownPictures(manuscriptOf(*b));
            QCOMPARE(shown.size(), read.size());
            for (int i = 0; i < read.size(); ++i)
                QCOMPARE(PicturePlaceholder::isPlaceholder(shown[i]), bool(leftOut[i]));
            type(" Amen");
            saved = sermons() + "/Photos.odt";
            answers.text(saved);
            QVERIFY(b->saveSermon());
        } else {
            // A word processor's package with four framed pictures, of which the middle two are
            // past the pixel total. framedMembers reads them in frame order before anything opens
            // the file.
            const QString path = sermons() + "/Photos.odt";
            QVERIFY(TestEnv::writeFile(path, outsideFixture("photos-lo.odt")));
            read = framedMembers(path);
            QCOMPARE(read.size(), 4);
            leftOut = {false, true, true, false};
            answers.button(QMessageBox::Ok); // "Opened as Text Only"
            b->loadSermon(path);
            // Unlike the packages above, each member here can be kept as read, so Save does not
            // ask for a name.
            QVERIFY(!b->saveAsksName());
            const QList<QImage> shown = shownPictures(manuscriptOf(*b));
            QCOMPARE(shown.size(), 4);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(PicturePlaceholder::isPlaceholder(shown[i]), bool(leftOut[i]));
            saved = path;
            // A sync reload of the unmodified file reads it again. The request count stays at one,
            // so the "Opened as Text Only" notice is given only on the first open.
            if (way == "sync reload") {
                b->onFilesSynced({path});
                QCOMPARE(answers.requests.size(), 1); // the notice is not repeated
            }
            type(" Amen");
            // The snapshot is taken after an edit and must carry a file stamp. A new builder
            // restores it under the file's own name, and its save replaces that file.
            if (way == "restore") {
                const QJsonObject snapshot = b->recoverySnapshot();
                QVERIFY(snapshot.contains("fileStamp"));
                b = std::make_unique<SermonBuilder>();
                QVERIFY(b->restoreFromSnapshot(snapshot));
                QCOMPARE(b->currentFile(), path);
                QVERIFY(b->saveSermon());
            } else if (way == "my edits") {
                // The second choice keeps the edits as a copy, named from the fixed clock. The
                // file sync brought in must keep the fixture's bytes, so only the copy is checked.
                answers.choose(1); // "Keep Mine as a Copy"
                b->onFilesSynced({path});
                saved = sermons() + "/Photos (my edits 2025-03-02 14.05).odt";
                QCOMPARE(b->currentFile(), saved);
                QCOMPARE(TestEnv::readFile(path), outsideFixture("photos-lo.odt"));
            } else {
                QVERIFY(b->saveSermon());
            }
        }

        // A left-out picture must come back byte for byte, with a manifest type of "image/" plus
        // the format packableFormat reads from its bytes. A shown picture may be encoded again, so
        // only a decode at the same size is asked of it.
        const auto check = [&](const QString& file) {
            QStringList members;
            const QList<QByteArray> packed = framedMembers(file, &members);
            QCOMPARE(packed.size(), read.size());
            for (int i = 0; i < read.size(); ++i) {
                if (leftOut[i]) {
                    QCOMPARE(sha256(packed[i]), sha256(read[i]));
                    QCOMPARE(manifestType(file, members[i]),
                             QString("image/") + SermonFile::packableFormat(read[i]));
                } else {
                    const QImage picture = decoded(packed[i]);
                    QVERIFY(!picture.isNull());
                    QCOMPARE(picture.size(), decoded(read[i]).size());
                }
            }
        };
        check(saved);
        // A failed QCOMPARE inside the lambda returns only from the lambda, so the test checks for
        // a failure itself before going on.
        if (QTest::currentTestFailed())
            return;

        // Opened again, the next save keeps them too.
        {
            SermonBuilder again;
            again.loadSermon(saved);
            const QList<QImage> shown = shownPictures(manuscriptOf(again));
            QCOMPARE(shown.size(), read.size());
            for (int i = 0; i < read.size(); ++i)
                QCOMPARE(PicturePlaceholder::isPlaceholder(shown[i]), bool(leftOut[i]));
            manuscriptOf(again)->moveCursor(QTextCursor::End);
            QTest::keyClicks(manuscriptOf(again), " again");
            QVERIFY(again.saveSermon());
            check(saved);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(answers.unexpected, 0);

        // Only the plain save row goes on to be read by an external word processor.
        if (way != "save")
            return;
        // A word processor lists every frame with its picture.
        const QString office = QStandardPaths::findExecutable("soffice");
        if (office.isEmpty())
            QSKIP("soffice is not installed: the word processor's reading is not checked");
        const QString out = TestEnv::workDir() + "/lo";
        QProcess convert;
        // A separate user profile under the work directory keeps the conversion away from any
        // profile of the user's and lets it run headless. The package is turned into a flat .fodt,
        // with up to 180 seconds allowed.
        convert.start(office,
                      {"--headless",
                       "-env:UserInstallation="
                           + QUrl::fromLocalFile(TestEnv::workDir() + "/lo-profile").toString(),
                       "--convert-to", "fodt", "--outdir", out, saved});
        QVERIFY(convert.waitForFinished(180000));
        const QByteArray flat = TestEnv::readFile(out + "/Photos.fodt");
        QVERIFY2(!flat.isEmpty(), convert.readAllStandardError().constData());
        // Four frames, each with embedded binary data, means the word processor found a readable
        // picture for every frame, those left out included.
        QCOMPARE(flat.count("<draw:frame"), 4);
        QCOMPARE(flat.count("<office:binary-data>"), 4);
    }

    // A UTF-8 file with a stray Windows-1252 byte opens as UTF-8 and says
    // where it guessed: once, not again when sync reloads it; the file
    // stays as it was.
    void mixedEncodingIsSaid()
    {
        // A UTF-8 fixture with one stray Windows-1252 byte, saved under Sermons so that a sync
        // reload can reach it.
        const QString path = sermons() + "/Mixed.txt";
        QDir().mkpath(sermons());
        const QByteArray bytes = outsideFixture("utf8-stray.txt");
        QVERIFY(TestEnv::writeFile(path, bytes));
        PromptAnswerer answers;
        SermonBuilder b;
        answers.button(QMessageBox::Ok);
        b.loadSermon(path);
        // Only one notice; the queued Ok answers it.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.last().title, QString("Opened as UTF-8"));
        QCOMPARE(answers.requests.last().text,
                 QString("\u201CMixed.txt\u201D is UTF-8 text but for a few bytes, which were read "
                         "as Windows-1252 characters (such as \u201C \u201D or \u00E9). Places "
                         "read so: 1, the first on line 3. Check them before saving; the file "
                         "itself is unchanged."));
        // Both the Greek text and the curly quotes around the accented word must come through, so
        // the UTF-8 parts were read as UTF-8.
        QVERIFY(manuscriptOf(b)->toPlainText().contains(QString::fromUtf8("Καλημέρα")));
        QVERIFY(manuscriptOf(b)->toPlainText().contains(QString::fromUtf8("\u201CCafé\u201D")));

        // The sync reload reads the file again without a second notice, and the file keeps its
        // bytes.
        b.onFilesSynced({path});
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(TestEnv::readFile(path), bytes);
        QCOMPARE(answers.unexpected, 0);
    }

    // A flat text opens as text and says that Save asks for a new name.
    void flatTextSaysSaveAsksForANewName()
    {
        // A flat OpenDocument fixture, written into the work directory under its own name.
        const QString path = TestEnv::workDir() + "/tracked-lo.fodt";
        QVERIFY(TestEnv::writeFile(path, outsideFixture("tracked-lo.fodt")));
        PromptAnswerer answers;
        SermonBuilder b;
        answers.button(QMessageBox::Ok);
        b.loadSermon(path);
        QCOMPARE(answers.requests.last().title, QString("Opened as Text Only"));
        QVERIFY2(answers.requests.last().text.contains(
                     "found. Saving it asks for a new .odt name, so that file stays as it is."),
                 qPrintable(answers.requests.last().text));
        QVERIFY(manuscriptOf(b)->toPlainText().contains("Walking in Grace"));
        // Save is Save As: the flat file is never written over.
        answers.cancel();
        QVERIFY(!b.saveSermon());
        QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
        QCOMPARE(TestEnv::readFile(path), outsideFixture("tracked-lo.fodt"));
    }

    void filesOverTheBudgetChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // A data member whose HTML is 600,000 "<p>x</p>" paragraphs, three times the 200,000
        // elements the written-text rows below take, so the open is refused for its element count.
        QByteArray bomb;
        QVERIFY(ZipArchive::writeToBytes(
            {{"mimetype", "application/vnd.oasis.opendocument.text", true},
             {"orvane_data.json", "{\"html\": \"" + QByteArray("<p>x</p>").repeated(600000) + "\"}",
              false}},
            bomb));
        QTest::newRow("data member bomb")
            << "Bomb.odt" << bomb << SermonFile::tooManyElementsReason();
        // 17 MiB of one letter is refused for its text length.
        QTest::newRow("17 MiB of html")
            << "Big.html" << QByteArray(17 * 1024 * 1024, 'a') << SermonFile::tooMuchTextReason();
        // 20,000 nested lists are refused for their depth, long before their element count
        // matters.
        QTest::newRow("nested lists")
            << "Nested.html"
            << QByteArray("<ul>").repeated(20000) + "x" + QByteArray("</ul>").repeated(20000)
            << SermonFile::nestedTooDeepReason();
        // 12,000,000 cells from 13 KB of markup are refused for their cell count.
        QTest::newRow("spanning cells")
            << "Wide.html" << spanningTable().toUtf8() << SermonFile::tooManyCellsReason();
    }

    void filesOverTheBudgetChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QDir().mkpath(sermons());
        const QString open = sermons() + "/Open.odt";
        // A saved sermon is opened first, so a refused open can be checked against a real current
        // file and a real recent list.
        writeSermon(open, "saved text");
        const QString path = TestEnv::workDir() + "/" + name;
        QVERIFY(TestEnv::writeFile(path, bytes));

        PromptAnswerer answers;
        SermonBuilder b;
        b.loadSermon(open);
        // A slide is added too, so the check below covers the slide deck as well.
        b.slideBuilder()->populateSlides({{"Kept slide", {}}});
        fill(b, kGrace, "<p>unsaved work</p>");
        // The manuscript, the slides and the recent list are all recorded before the refused open,
        // to be compared after it.
        const QString html = manuscriptOf(b)->toHtml();
        const QString slides = b.slideBuilder()->serializeSlides();
        const QStringList recent = recentList();
        QVERIFY(b.isModified());

        // Discard answers the unsaved-changes question, and Ok the open warning.
        answers.button(QMessageBox::Discard); // "Unsaved Changes"
        answers.button(QMessageBox::Ok);
        // QTest::ignoreMessage also fails the test if no such warning is logged, so the refusal
        // must be logged as well as shown.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not open sermon"));
        b.loadSermon(path);
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[1].title, QString("Open Sermon"));
        QCOMPARE(answers.requests[1].text,
                 QString("The file %1 could not be opened.\n\n%2")
                     .arg(QDir::toNativeSeparators(path), reason));
        // Even after Discard, nothing of the sermon open before is lost: its HTML, fields,
        // modified flag, current file, recent list and slides all stay as they were.
        QCOMPARE(manuscriptOf(b)->toHtml(), html);
        const Fields got = fieldsOf(b);
        QCOMPARE(got.title, kGrace.title);
        QCOMPARE(got.subject, kGrace.subject);
        QCOMPARE(got.part, kGrace.part);
        QVERIFY(b.isModified());
        QCOMPARE(b.currentFile(), open);
        QCOMPARE(recentList(), recent);
        QCOMPARE(b.slideBuilder()->serializeSlides(), slides);
        QCOMPARE(answers.unexpected, 0);
    }

    // 13 KB of cells spanning 30,000 columns: a paste and a recovered
    // snapshot are refused with the reason, before anything is built;
    // ordinary merged cells go in.
    void spanningCellsAreRefused()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>current</p>");
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->moveCursor(QTextCursor::End);
        auto* mime = new QMimeData;
        mime->setHtml(spanningTable());
        QApplication::clipboard()->setMimeData(mime);
        // Ok answers the "Paste Too Large" warning.
        answers.button(QMessageBox::Ok);
        edit->paste();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Paste Too Large"));
        QCOMPARE(answers.requests[0].text,
                 "The text is too large for one sermon manuscript.\n\n"
                     + SermonFile::tooManyCellsReason());
        // The refused paste changes nothing, not even partly.
        QCOMPARE(edit->toPlainText(), QString("current"));

        answers.button(QMessageBox::Ok);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Recovered sermon refused"));
        // A restore of the same markup returns false. Its message says the item stays in the
        // recovery list, and the manuscript keeps its text.
        QVERIFY(!b.restoreFromSnapshot(QJsonObject{{"title", "Wide"}, {"html", spanningTable()}}));
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].text,
                 "The recovered sermon could not be opened.\n\n" + SermonFile::tooManyCellsReason()
                     + " It stays in the recovery list.");
        QCOMPARE(edit->toPlainText(), QString("current"));
        // Ordinary merged cells go in whole: pastedTablesAreBounded.
        QCOMPARE(answers.unexpected, 0);

        // The written-text measure gives the same reason for the same markup: 12,000,000 cells
        // against a limit of 200,000.
        QCOMPARE(SermonFile::budgetRefusal(SermonFile::measureWritten(spanningTable())),
                 SermonFile::tooManyCellsReason());
        QCOMPARE(SermonFile::tooManyCellsReason(),
                 QString("Its tables make more than 200,000 cells."));
    }

    // A paste builds at most 20,000 table cells: a few hundred bytes of a
    // web page's wide-spanning cells are refused before Qt builds or lays
    // them out; ordinary tables go in whole, and a saved sermon of more
    // cells still opens.
    void pastedTablesAreBounded()
    {
        // Inserted text is held to 20,000 cells, a tenth of the 200,000 allowed for text this
        // program wrote.
        QCOMPARE(HtmlMeasure::kMaxInsertedTableCells, qint64(20000));
        QCOMPARE(SermonFile::tooManyInsertedCellsReason(),
                 QString("Its tables make more than 20,000 cells."));
        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>current</p>");
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->moveCursor(QTextCursor::End);

        // Three rows of 30,000 columns count as 90,000 cells, over the insert limit though under
        // the written one, from 114 characters of markup.
        const QString wide =
            "<table>" + QString("<tr><td colspan=30000>x</td></tr>").repeated(3) + "</table>";
        QVERIFY(wide.toUtf8().size() < 400);
        auto* mime = new QMimeData;
        mime->setHtml(wide);
        QApplication::clipboard()->setMimeData(mime);
        answers.button(QMessageBox::Ok);
        QElapsedTimer timer;
        timer.start();
        edit->paste();
        // The time is only logged; the test asserts nothing about it.
        qInfo() << "three rows of 30,000 columns refused in" << timer.elapsed() << "ms";
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Paste Too Large"));
        QCOMPARE(answers.requests[0].text,
                 "The text is too large for one sermon manuscript.\n\n"
                     + SermonFile::tooManyInsertedCellsReason());
        QCOMPARE(edit->toPlainText(), QString("current"));

        // The same from a quotation or reply sent to the end of the text.
        answers.button(QMessageBox::Ok);
        // insertReply returns false with the same reason after the blank line. section() takes
        // what follows the first "\n\n".
        QVERIFY(!b.insertReply(wide));
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].text.section("\n\n", 1),
                 SermonFile::tooManyInsertedCellsReason());
        QCOMPARE(edit->toPlainText(), QString("current"));

        // 400 rows of two merged columns: 800 cells, pasted whole.
        auto* merged = new QMimeData;
        // 400 rows spanning two columns count as 800 cells, well under 20,000, so all 400 'm's
        // must arrive.
        merged->setHtml("<table>" + QString("<tr><td colspan=2>m</td></tr>").repeated(400)
                        + "</table>");
        QApplication::clipboard()->setMimeData(merged);
        edit->paste();
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(edit->document()->toPlainText().count('m'), 400);

        // A sermon saved with 100,000 cells opens as it always did.
        const QString path = TestEnv::workDir() + "/Many Cells.odt";
        // The QTextDocument given to save holds only "cells", while the data member holds the
        // table. The count of four 'y's shows the editor builds its manuscript from the data
        // member.
        QTextDocument small;
        small.setPlainText("cells");
        SermonData data;
        data.html = "<table>" + QString("<tr><td colspan=25000>y</td></tr>").repeated(4)
            + "</table>";
        // Four rows of 25,000 columns count as 100,000 cells. That is over the paste limit but
        // under the 200,000 allowed on open, so the file still opens.
        QCOMPARE(SermonFile::measureWritten(data.html).cells, qint64(100000));
        QVERIFY(SermonFile::save(path, small, data));
        SermonBuilder opened;
        opened.loadSermon(path);
        QCOMPARE(manuscriptOf(opened)->document()->toPlainText().count('y'), 4);
        QCOMPARE(answers.unexpected, 0);
    }

    void aRecoveredSnapshotOverTheBudgetChangesNothing()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>current</p>");
        answers.button(QMessageBox::Ok);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Recovered sermon refused"));
        // 100 nested ordered lists are refused for their depth. The restore returns false and
        // leaves the manuscript and the title alone.
        QVERIFY(!b.restoreFromSnapshot(
            QJsonObject{{"title", "Bomb"}, {"html", QString("<ol>").repeated(100) + "x"}}));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Open Sermon"));
        QCOMPARE(answers.requests[0].text,
                 "The recovered sermon could not be opened.\n\n"
                     + SermonFile::nestedTooDeepReason() + " It stays in the recovery list.");
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("current"));
        QCOMPARE(line(b, "titleEdit")->text(), kGrace.title);
    }

    void sheetsTravelWithTheSermon()
    {
        QDir().mkpath(sermons());
        const QString path = sermons() + "/Sheets.odt";
        PromptAnswerer answers;
        SermonBuilder b;
        // Saved once, empty, so the editor has a current file before the sheets are filled.
        QVERIFY(b.saveToFile(path));

        // Typing into a sheet is an edit of the sermon.
        b.showPrepSheet();
        QTest::keyClicks(b.sermonPrep()->findChild<QLineEdit*>("scripture"), "John 3:16");
        QVERIFY(b.isModified());
        // updateFields sets the "ets" field directly, a two-line value, without key presses.
        b.sermonPrep()->updateFields({{"ets", "God gave his Son.\nSecond line"}});
        b.openTopicalPrep();
        auto* topical =
            qobject_cast<SermonPrep*>(b.findChild<QTabWidget*>("innerTabs")->currentWidget());
        QVERIFY(topical);
        QTest::keyClicks(topical->findChild<QLineEdit*>("topic"), "Anxiety");
        // An empty textual sheet is opened but never filled. The prep keys below show it is not
        // saved.
        b.openTextualPrep(); // empty: not kept
        // The snapshot is taken before the save, so its prep can be compared with what the save
        // wrote.
        const QJsonObject snapshot = b.recoverySnapshot();
        QVERIFY(b.saveToFile(path));

        const auto expository = b.sermonPrep()->filledValues();
        QCOMPARE(expository.value("scripture"), QString("John 3:16"));
        const QJsonObject prep =
            QJsonDocument::fromJson(dataMember(path)).object().value("prep").toObject();
        // Only the filled sheets are stored, under "expository" and "topical". The topical one
        // holds only the field that was typed.
        QCOMPARE(prep.keys(), QStringList({"expository", "topical"}));
        QCOMPARE(prep.value("topical").toObject(), QJsonObject({{"topic", "Anxiety"}}));
        QCOMPARE(snapshot.value("prep").toObject(), prep);

        // Reopened elsewhere: the primary sheet filled, the topical tab back.
        const auto tabTitles = [](SermonBuilder& editor) {
            QStringList titles;
            auto* tabs = editor.findChild<QTabWidget*>("innerTabs");
            for (int i = 0; i < tabs->count(); ++i)
                titles << tabs->tabText(i);
            return titles;
        };
        SermonBuilder other;
        // The other editor opens a textual sheet first, so the load must replace that tab with the
        // file's own sheets.
        other.openTextualPrep();
        other.loadSermon(path);
        QVERIFY(!other.isModified());
        QCOMPARE(other.sermonPrep()->filledValues(), expository);
        QCOMPARE(tabTitles(other), QStringList({"Manuscript", "Slides", "Topical Prep"}));
        // After the load the first tab, the manuscript, is current.
        QCOMPARE(other.findChild<QTabWidget*>("innerTabs")->currentIndex(), 0);
        auto* reopened =
            qobject_cast<SermonPrep*>(other.findChild<QTabWidget*>("innerTabs")->widget(2));
        QCOMPARE(reopened->filledValues(), (QMap<QString, QString>{{"topic", "Anxiety"}}));

        // A sermon without sheets clears them.
        const QString plain = TestEnv::workDir() + "/Plain.html";
        QVERIFY(TestEnv::writeFile(plain, "<p>no sheets</p>"));
        other.loadSermon(plain);
        QVERIFY(other.sermonPrep()->filledValues().isEmpty());
        QCOMPARE(tabTitles(other), QStringList({"Manuscript", "Slides"}));

        // And a crash snapshot brings them back as well.
        SermonBuilder restored;
        restored.restoreFromSnapshot(snapshot);
        QCOMPARE(restored.sermonPrep()->filledValues(), expository);
        QCOMPARE(tabTitles(restored), QStringList({"Manuscript", "Slides", "Topical Prep"}));
        QCOMPARE(answers.unexpected, 0);
    }

    void loadTheirVersionThatCannotKeepMineLoadsNothing()
    {
        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        writeSermon(path, "original");
        PromptAnswerer answers;
        SermonBuilder b;
        // A fixed clock gives the would-be copy the name "Grace (my edits 2025-03-02 14.05)".
        b.setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(14, 5)); });
        b.loadSermon(path);
        // With slides, the copy would also have a side file, and the folder made below stands
        // where that file would go.
        b.slideBuilder()->populateSlides({{"Grace", {"Saved"}}});
        manuscriptOf(b)->setPlainText("my edits");
        writeSermon(path, "their edits");
        // Where the copy's slides would go, a folder is in the way.
        QVERIFY(QDir().mkpath(sermons() + "/Grace (my edits 2025-03-02 14.05).slides/x"));
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        // The first choice loads their version, which first saves the edits as a copy. The copy's
        // save fails, so Ok answers "Save Failed", no sync notice is sent, and the edits, the
        // modified flag and the file all stay.
        answers.choose(0);
        answers.button(QMessageBox::Ok);
        b.onFilesSynced({path});
        QCOMPARE(answers.requests.last().title, QString("Save Failed"));
        QCOMPARE(notices.size(), 0);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("my edits"));
        QVERIFY(b.isModified());
        QCOMPARE(b.currentFile(), path);
        QCOMPARE(answers.unexpected, 0);
    }

    // Whatever the editor let in, and saved, opens again: reopened, reloaded
    // by sync and restored from its snapshot, the same text.
    void whatTheSaveWritesOpens_data()
    {
        // Each row gives how the text arrives and how many paragraphs it holds. The two inserted
        // rows may be refused by the paste measure; when they are, the test ends there.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("150,000-line .txt") << "txt" << 150000;
        QTest::newRow("67,000 bold-word paragraphs") << "bold" << 67000;
        QTest::newRow("101,000 inserted lines") << "insert" << 101000;
        QTest::newRow("110,000 inserted lines") << "insert" << 110000;
    }

    void whatTheSaveWritesOpens()
    {
        QFETCH(QString, how);
        QFETCH(int, paragraphs);
        QStringList lines;
        lines.reserve(paragraphs);
        for (int i = 0; i < paragraphs; ++i)
            lines << QString("Line %1 of the sermon").arg(i + 1);

        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        if (how == "txt") {
            const QString txt = TestEnv::workDir() + "/Long.txt";
            QVERIFY(TestEnv::writeFile(txt, lines.join('\n').toUtf8()));
            // A .txt file opens with each line as a paragraph, and the file becomes the current
            // file.
            b.loadSermon(txt);
            QCOMPARE(b.currentFile(), txt);
        } else if (how == "bold") {
            QString html;
            for (const QString& text : lines)
                html += "<p>" + text + " <b>bold</b></p>";
            // setHtml puts the paragraphs in without going through the paste measure.
            edit->setHtml(html);
        } else {
            // The editor's own insert, as a paste of plain text.
            QApplication::clipboard()->setText(lines.join('\n'));
            answers.button(QMessageBox::Ok);
            edit->paste();
            // Any prompt means the paste was refused. Then the document must still be empty and
            // there is nothing to save.
            if (!answers.requests.isEmpty()) {
                // Refused on insert: nothing went in that a save could write.
                QCOMPARE(answers.requests[0].title, QString("Paste Too Large"));
                QVERIFY(edit->document()->isEmpty());
                return;
            }
        }
        const QString text = edit->toPlainText();
        // Whatever way it came, each line must be one block.
        QCOMPARE(edit->document()->blockCount(), paragraphs);

        QDir().mkpath(sermons());
        const QString path = sermons() + "/Long.odt";
        QVERIFY(b.saveToFile(path));
        QCOMPARE(answers.requests.size(), 0);
        const QJsonObject snapshot = b.recoverySnapshot();
        // The recovery writer keeps it: its reader would take it.
        const SermonData snapshotData = SermonSnapshot::fromJson(snapshot).sermon;
        QCOMPARE(SermonFile::measureWrittenSermon(snapshotData).refusal(), QString());

        SermonBuilder reopened;
        reopened.loadSermon(path);
        QCOMPARE(reopened.currentFile(), path);
        QCOMPARE(manuscriptOf(reopened)->toPlainText(), text);
        QVERIFY(!reopened.isModified());

        if (how == "txt") {
            // A sync reload of the unmodified sermon reads the same package.
            QSignalSpy notices(&reopened, &SermonBuilder::syncNotice);
            // The reopened editor is unmodified, so a sync of its path reloads it and sends one
            // notice, with the same text as before.
            reopened.onFilesSynced({path});
            QCOMPARE(notices.size(), 1);
            QVERIFY(notices[0][0].toString().endsWith("was updated with changes from your "
                                                      "other computer."));
            QCOMPARE(manuscriptOf(reopened)->toPlainText(), text);
        }

        SermonBuilder restored;
        QVERIFY(restored.restoreFromSnapshot(snapshot));
        QCOMPARE(manuscriptOf(restored)->toPlainText(), text);
        QCOMPARE(answers.requests.size(), 0);
        QCOMPARE(answers.unexpected, 0);
    }

    // What a save would not have written is refused on open and on restore,
    // before anything is built, with the reason the save gives.
    void writtenTextPastTheBudgetIsRefused_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("build");
        // 200,000 paragraphs open; 200,001 are refused, so the limit takes 200,000 and not one
        // more.
        const QString paragraph = "<p>x</p>";
        QTest::newRow("at the budget") << paragraph.repeated(200000) << QString() << false;
        QTest::newRow("one element past the budget")
            << paragraph.repeated(200001) << SermonFile::tooManyElementsReason() << false;
        // Qt keeps the bold on every paragraph, and its save writes it
        // around each: 100,000 formatted runs besides the paragraphs.
        QTest::newRow("one <b> around 100,000 paragraphs")
            << "<b>" + paragraph.repeated(100000) + "</b>" << SermonFile::tooManyElementsReason()
            << true;
        // 99,990 bold paragraphs make 199,980 paragraphs and runs once built, under the 200,000 of
        // the rows above; 100,000 make 200,000, and with what Qt writes around them that is past
        // it.
        QTest::newRow("one <b> around 99,990 paragraphs")
            << "<b>" + paragraph.repeated(99990) + "</b>" << QString() << true;
    }

    void writtenTextPastTheBudgetIsRefused()
    {
        QFETCH(QString, html);
        QFETCH(QString, reason);
        QFETCH(bool, build);
        // For the bold rows the save is asked directly about what Qt builds of the markup. Its
        // error must equal the row's reason, and it succeeds only when there is none.
        if (build) {
            // The save's own verdict on what Qt builds of it.
            QTextDocument built;
            built.setHtml(html);
            SermonData data;
            data.html = built.toHtml();
            QString saveError;
            const bool saved =
                SermonFile::save(TestEnv::workDir() + "/Built.odt", built, data, &saveError);
            QCOMPARE(saveError, reason);
            QCOMPARE(saved, reason.isEmpty());
        }
        // A package with only the data member. The same HTML also goes into a snapshot, so open
        // and restore are checked on equal input.
        QByteArray package;
        QVERIFY(ZipArchive::writeToBytes(
            {{"mimetype", "application/vnd.oasis.opendocument.text", true},
             {"orvane_data.json",
              QJsonDocument(QJsonObject{{"title", "Written"}, {"html", html}}).toJson(), false}},
            package));
        const QString path = TestEnv::workDir() + "/Written.odt";
        QVERIFY(TestEnv::writeFile(path, package));

        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>current</p>");
        // fill() made the editor modified, so the load asks about unsaved changes first.
        answers.button(QMessageBox::Discard); // "Unsaved Changes"
        // On refusal, two Oks answer the open warning and the restore warning, and both warnings
        // must be logged.
        if (!reason.isEmpty()) {
            answers.button(QMessageBox::Ok);
            answers.button(QMessageBox::Ok);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not open sermon"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Recovered sermon refused"));
        }
        b.loadSermon(path);
        SermonBuilder restored;
        fill(restored, kGrace, "<p>current</p>");
        const bool restoredOk =
            restored.restoreFromSnapshot(QJsonObject{{"title", "Written"}, {"html", html}});
        // When accepted, the only prompt is the unsaved-changes question, and the open and the
        // restore build the same text.
        if (reason.isEmpty()) {
            QCOMPARE(b.currentFile(), path);
            QCOMPARE(line(b, "titleEdit")->text(), QString("Written"));
            QVERIFY(restoredOk);
            QCOMPARE(manuscriptOf(restored)->toPlainText(), manuscriptOf(b)->toPlainText());
            QCOMPARE(answers.requests.size(), 1);
        } else {
            // When refused: the unsaved-changes question and two warnings, both carrying the
            // save's reason, and both editors keep "current".
            QCOMPARE(answers.requests.size(), 3);
            QCOMPARE(answers.requests[1].text,
                     QString("The file %1 could not be opened.\n\n%2")
                         .arg(QDir::toNativeSeparators(path), reason));
            QCOMPARE(answers.requests[2].text, "The recovered sermon could not be opened.\n\n"
                                                   + reason + " It stays in the recovery list.");
            QCOMPARE(manuscriptOf(b)->toPlainText(), QString("current"));
            QVERIFY(!restoredOk);
            QCOMPARE(manuscriptOf(restored)->toPlainText(), QString("current"));
        }
        QCOMPARE(answers.unexpected, 0);
    }

    // What this program wrote is built once, in the manuscript itself: a
    // length past its limit is held before the shown editor lays anything
    // out, the text comes back as it was saved, and the manuscript keeps
    // its own page.
    void writtenTextIsBuiltInPlaceWithItsLengthsHeld_data()
    {
        QTest::addColumn<QString>("html");
        // Each row has a length past a limit, or page-level markup that is not the manuscript's
        // own. The last row is an empty string.
        QTest::newRow("a table's cell padding")
            << "<p>before</p><table cellpadding=\"99999999\"><tr><td>cell</td></tr></table>"
               "<p>after</p>";
        QTest::newRow("a font size")
            << "<p><span style=\"font-size:99999999px\">big</span> words</p>";
        QTest::newRow("a page and title of the markup's own")
            << "<html><head><title>Theirs</title></head>"
               "<body bgcolor=\"#ff0000\"><p>text</p></body></html>";
        QTest::newRow("nothing") << QString();
    }

    void writtenTextIsBuiltInPlaceWithItsLengthsHeld()
    {
        QFETCH(QString, html);
        // A plain Qt build of the same markup gives the text expected back.
        QTextDocument qtBuilt;
        qtBuilt.setHtml(html);
        const QString text = qtBuilt.toPlainText();
        QByteArray package;
        QVERIFY(ZipArchive::writeToBytes(
            {{"mimetype", "application/vnd.oasis.opendocument.text", true},
             {"orvane_data.json",
              QJsonDocument(QJsonObject{{"title", "Written"}, {"html", html}}).toJson(), false}},
            package));
        const QString path = TestEnv::workDir() + "/Written.odt";
        QVERIFY(TestEnv::writeFile(path, package));

        PromptAnswerer answers;
        SermonBuilder opened;
        SermonBuilder restored;
        // Both editors are sized and shown, so the document layout runs and its height can be
        // read.
        opened.resize(800, 600);
        restored.resize(800, 600);
        opened.show();
        restored.show();
        opened.loadSermon(path);
        QCOMPARE(opened.currentFile(), path);
        QVERIFY(restored.restoreFromSnapshot(QJsonObject{{"title", "Written"}, {"html", html}}));
        // The opened and the restored editor must agree: the text as Qt builds it, the cursor at
        // 0, nothing to undo, unmodified, no title and no page background.
        for (SermonBuilder* b : {&opened, &restored}) {
            ManuscriptEdit* edit = manuscriptOf(*b);
            QTextDocument* doc = edit->document();
            QCOMPARE(edit->toPlainText(), text);
            QCOMPARE(edit->textCursor().position(), 0);
            QVERIFY(!doc->isUndoAvailable());
            QVERIFY(!doc->isModified());
            QCOMPARE(doc->metaInformation(QTextDocument::DocumentTitle), QString());
            QCOMPARE(doc->rootFrame()->frameFormat().background().style(), Qt::NoBrush);
            for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
                // Any table's cell padding is held at kMaxCellLength, not the 99,999,999 the
                // markup asks for.
                if (auto* table = qobject_cast<QTextTable*>(frame))
                    QCOMPARE(table->format().cellPadding(), BoundedHtml::kMaxCellLength);
            }
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    // Any pixel font size is held at kMaxFontLength.
                    if (format.hasProperty(QTextFormat::FontPixelSize))
                        QCOMPARE(format.intProperty(QTextFormat::FontPixelSize),
                                 int(BoundedHtml::kMaxFontLength));
                }
            }
            // With the lengths held, the laid-out height stays finite, between 0 and 100,000. Even
            // the empty row has one block, so its height is above 0.
            const qreal height = doc->documentLayout()->documentSize().height();
            QVERIFY(height > 0);
            QVERIFY(height < 100000);
        }
        // Saved again, it opens again as it was.
        QDir().mkpath(sermons());
        const QString again = sermons() + "/Again.odt";
        // Saved to a new name and reopened, the HTML is unchanged, and no prompt was asked at any
        // point.
        QVERIFY(opened.saveToFile(again));
        SermonBuilder reopened;
        reopened.loadSermon(again);
        QCOMPARE(manuscriptOf(reopened)->toHtml(), manuscriptOf(opened)->toHtml());
        QCOMPARE(answers.requests.size(), 0);
        QCOMPARE(answers.unexpected, 0);
    }

    // Other programs' text is counted after Qt built it, never below what a
    // save then counts of it, whether it replaces the manuscript or goes in.
    void arrivalCountsNoLessThanTheSave_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isHtml");
        QTest::addColumn<bool>("replacesAll");
        // Newline, CRLF, U+2029 and U+2028 all mixed in each group, repeated 50 times.
        const QString lines =
            QString("line one\nline two\r\nthree\u2029four\u2028five\n").repeated(50);
        QTest::newRow(".txt") << lines << false << true;
        QTest::newRow("pasted plain text") << lines << false << false;
        // Bold, lists, a bordered table, a heading and a centred coloured font with a line break,
        // repeated 20 times.
        const QString html = QString("<p>A <b>bold</b> word</p>"
                                     "<ul><li>one</li><li><i>two</i></li></ul>"
                                     "<table border=1><tr><td>a</td><td><u>b</u></td></tr></table>"
                                     "<h2>Heading</h2><p align=center><font color=red size=5>red"
                                     "<br>text</font></p>")
                                 .repeated(20);
        QTest::newRow(".html") << html << true << true;
        QTest::newRow("pasted html") << html << true << false;
        // One <b> around a hundred paragraphs. Qt carries the bold onto each of them.
        const QString carried = "<b>" + QString("<p>bold <i>and</i> on</p>").repeated(100) + "</b>";
        QTest::newRow(".html with bold across paragraphs") << carried << true << true;
        QTest::newRow("pasted bold across paragraphs") << carried << true << false;
        // A web fragment with StartFragment markers, a styled div and span, and forty linked divs.
        const QString webPage = "<html><body><!--StartFragment--><div style=\"color:#333\">"
                                "<span style=\"font-family:Arial\">web "
            + QString("<div>para <a href=\"https://example.invalid/\">link</a></div>").repeated(40)
            + "</span></div><!--EndFragment--></body></html>";
        QTest::newRow("pasted web page") << webPage << true << false;
        const QByteArray contentXml =
            "<?xml version=\"1.0\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
            "<office:text>"
            + QByteArray("<text:h>Title</text:h><text:p>one<text:line-break/>two<text:tab/>"
                         "three<text:s text:c=\"3\"/>four</text:p>")
                  .repeated(40)
            + "</office:text></office:body></office:document-content>";
        // A content.xml with headings, line breaks, tabs and runs of spaces, converted the way a
        // package without the data member is read.
        QTest::newRow(".odt without the data member")
            << SermonFile::contentXmlToHtml(contentXml) << true << true;
    }

    void arrivalCountsNoLessThanTheSave()
    {
        QFETCH(QString, text);
        QFETCH(bool, isHtml);
        QFETCH(bool, replacesAll);
        // The manuscript it goes into, or replaces, has formats of its own.
        ManuscriptEdit edit;
        // The manuscript has formats of its own (centring, a margin, bold with a long font
        // family), so the counts must include what the arrival takes from them.
        edit.setHtml("<p align=center style=\"margin-left:40px\">Before <b style=\"font-family:"
                     "'A long font family name'\">the paste</b></p><p>and after it</p>");
        // The cursor goes to the start of "paste", inside the bold run, so inserted plain text
        // would take that run's format.
        QTextCursor middle = edit.document()->find("paste");
        middle.setPosition(middle.selectionStart());
        edit.setTextCursor(middle);
        QTextCursor at = edit.textCursor();
        // prepare builds the arrival and decides whether it fits. The message of a refusal is
        // shown if it does not.
        const ManuscriptEdit::Arrival arrival =
            edit.prepare(text, isHtml, edit.surface(), at, replacesAll);
        QVERIFY2(arrival.fits(), qPrintable(arrival.refusal));
        // What prepare counted of it.
        const SermonFile::DocumentSize size =
            isHtml ? SermonFile::measureHtmlArrival(arrival.fragment.toHtml())
            : replacesAll
            ? SermonFile::measurePlainArrival(text, false, true)
            : SermonFile::measurePlainArrival(text, !at.charFormat().properties().isEmpty());
        // measureInsert combines the document, the cursor and the arrival's size into what the
        // save is expected to count.
        const SermonFile::DocumentSize counted =
            SermonFile::measureInsert(*edit.document(), SermonData(), at, size, replacesAll);
        if (replacesAll) {
            edit.replaceAll(arrival);
            // Nothing of the replaced text's format at the cursor stays.
            if (!isHtml)
                QVERIFY(!edit.document()->find("line one").charFormat().font().bold());
        } else {
            ManuscriptEdit::insert(at, arrival);
        }
        const SermonFile::DocumentSize saved =
            SermonFile::measureDocument(*edit.document(), SermonData());
        // Each count made on arrival must be at least what the save later counts: elements,
        // characters, member bytes, depth and table depth.
        QVERIFY2(counted.html.elements >= saved.html.elements,
                 qPrintable(
                     QString("%1 < %2").arg(counted.html.elements).arg(saved.html.elements)));
        QVERIFY(counted.html.chars >= saved.html.chars);
        QVERIFY(counted.memberBytes >= saved.memberBytes);
        QVERIFY(counted.html.depth >= saved.html.depth);
        QVERIFY(counted.html.tableDepth >= saved.html.tableDepth);
    }

    void pasteOverTheBudgetIsRefused()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        edit->setPlainText("before");
        edit->moveCursor(QTextCursor::End);
        answers.button(QMessageBox::Ok);
        // The pasted text alone is exactly kMaxManuscriptChars long. Added to the six characters
        // of "before", it passes the limit.
        QApplication::clipboard()->setText(QString(SermonFile::kMaxManuscriptChars, 'a'));
        edit->paste();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Paste Too Large"));
        QCOMPARE(answers.requests[0].text,
                 "The text is too large for one sermon manuscript.\n\n"
                     + SermonFile::tooMuchTextReason());
        QCOMPARE(edit->toPlainText(), QString("before"));

        // Too many paragraphs, or nesting too deep, as rich text.
        auto* mime = new QMimeData;
        // 70 nested lists as rich text are refused too, and "before" stays.
        mime->setHtml(QString("<ul>").repeated(70) + "x");
        QApplication::clipboard()->setMimeData(mime);
        answers.button(QMessageBox::Ok);
        edit->paste();
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(edit->toPlainText(), QString("before"));

        // A paste that fits goes in.
        QApplication::clipboard()->setText(" and after");
        edit->paste();
        QCOMPARE(edit->toPlainText(), QString("before and after"));
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.unexpected, 0);
    }

    // What a paste's measure leaves out (an XML declaration, scripts) never
    // reaches Qt's reader: the tables a script's markup would build are not.
    void pastedScriptsGoInAsMeasured()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        auto* mime = new QMimeData;
        // An XML declaration, a kept paragraph, then a script that holds 24 "<caption><td>x"
        // groups, then another paragraph. The script and the declaration are removed before Qt
        // reads the rest.
        mime->setHtml("<?xml version=\"1.0\"?><p>kept</p><script>"
                      + QString("<caption><td>x").repeated(24) + "</script><p>too</p>");
        QApplication::clipboard()->setMimeData(mime);
        edit->paste();
        QCOMPARE(edit->toPlainText(), QString("kept\ntoo"));
        // No table frame may come from the script's markup.
        for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
            QVERIFY(!qobject_cast<QTextTable*>(frame));
        QCOMPARE(answers.requests.size(), 0);
        QCOMPARE(answers.unexpected, 0);
    }

    void saveOntoALinkFails_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }

    void saveOntoALinkFails()
    {
        QFETCH(bool, dangling);
        QDir().mkpath(sermons());
        // The link's target lies outside the Sermons folder. In the dangling row it is never
        // created.
        const QString target = TestEnv::workDir() + "/elsewhere/target.odt";
        if (!dangling)
            QVERIFY(TestEnv::writeFile(target, "the target's own bytes"));
        const QString link = sermons() + "/Linked.odt";
        // QFile::link makes Linked.odt a symbolic link to the target.
        QVERIFY(QFile::link(target, link));

        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>words</p>");
        answers.button(QMessageBox::Ok);
        // The save must fail, show one "Save Failed" warning that names the symbolic link, and log
        // a warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save sermon to"));
        QVERIFY(!b.saveToFile(link));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Save Failed"));
        QVERIFY2(answers.requests[0].text.contains("symbolic link"),
                 qPrintable(answers.requests[0].text));
        // The link stays a link to the same target, and the target keeps its bytes or stays
        // absent. The sermon stays modified, and the library gets no record.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFile::symLinkTarget(link), target);
        if (dangling)
            QVERIFY(!QFile::exists(target));
        else
            QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own bytes"));
        QVERIFY(b.isModified());
        QVERIFY(SermonLibrary::instance()->records().isEmpty());
        QCOMPARE(answers.unexpected, 0);
    }

    void unreadableFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("text");
        // An .odt that is no ZIP and a missing .odt both get the same fixed message.
        QTest::newRow("odt that is no archive")
            << "Broken.odt" << QByteArray("not a zip")
            << "This file couldn't be read as an OpenDocument (.odt) file.";
        QTest::newRow("missing odt") << "Missing.odt" << QByteArray()
                                     << "This file couldn't be read as an OpenDocument (.odt) file.";
        // A missing .html has no fixed text expected; the test checks only that the message names
        // the path.
        QTest::newRow("missing html") << "Missing.html" << QByteArray() << "";
    }

    void unreadableFilesChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        const QString path = TestEnv::workDir() + "/" + name;
        // An empty content column means no file is written.
        if (!content.isEmpty())
            QVERIFY(TestEnv::writeFile(path, content));
        const QString opened = TestEnv::workDir() + "/Opened.txt";
        QVERIFY(TestEnv::writeFile(opened, "opened text"));

        PromptAnswerer answers;
        SermonBuilder b;
        // A .txt is opened and then edited, so the next open asks about unsaved changes; Discard
        // answers that, and Ok the warning.
        b.loadSermon(opened);
        manuscriptOf(b)->append("edited");
        answers.button(QMessageBox::Discard);
        answers.button(QMessageBox::Ok);
        b.loadSermon(path);
        QCOMPARE(answers.requests.last().kind, PromptRequest::Warning);
        QCOMPARE(answers.requests.last().title, QString("Open Sermon"));
        if (!text.isEmpty())
            QCOMPARE(answers.requests.last().text, text);
        else
            QVERIFY(answers.requests.last().text.contains(QDir::toNativeSeparators(path)));
        // append adds a new paragraph, hence the newline. The text, the title from "Opened.txt",
        // the current file, the modified flag and the recent list all stay as they were.
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("opened text\nedited"));
        QCOMPARE(line(b, "titleEdit")->text(), QString("Opened"));
        QCOMPARE(b.currentFile(), opened);
        QVERIFY(b.isModified());
        QCOMPARE(recentList(), QStringList{opened});
    }

    void unsavedChangesBeforeOpening_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveDialogPath");  // Save: the dialog answers with a path
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("saved");
        // Cancel keeps everything. Discard opens the next file. Save writes Mine.odt through the
        // dialog and then opens; if the dialog is cancelled, nothing opens and nothing is written.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << false << true << false;
        QTest::newRow("save") << int(QMessageBox::Save) << true << true << true;
        QTest::newRow("save, dialog cancelled") << int(QMessageBox::Save) << false << false
                                                << false;
    }

    void unsavedChangesBeforeOpening()
    {
        QFETCH(int, answer);
        QFETCH(bool, saveDialogPath);
        QFETCH(bool, opens);
        QFETCH(bool, saved);
        const QString next = TestEnv::workDir() + "/Next.txt";
        QVERIFY(TestEnv::writeFile(next, "next sermon"));
        const QString mine = sermons() + "/Mine.odt";
        {
            QSettings s(AppPaths::localSettingsFile(), QSettings::IniFormat);
            s.setValue("recentFiles", QStringList{next});
        }

        PromptAnswerer answers;
        SermonBuilder b;
        // Text typed but never saved makes the editor modified, with no current file.
        manuscriptOf(b)->setPlainText("my unsaved words");
        answers.button(QMessageBox::StandardButton(answer));
        // After Save, the editor has no file yet, so a save dialog follows, answered by a path or
        // by cancel.
        if (answer == QMessageBox::Save) {
            if (saveDialogPath)
                answers.text(mine);
            else
                answers.cancel();
        }
        // Through "Recent Sermons".
        recentMenu(b)->actions()[0]->trigger();
        QCOMPARE(answers.requests[0].title, QString("Unsaved Changes"));
        QCOMPARE(answers.requests[0].text,
                 QString("Do you want to save changes to this sermon before opening another?"));
        QCOMPARE(answers.requests[0].buttons,
                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // The manuscript holds the next file exactly when the row says it opens, and then it is
        // unmodified.
        QCOMPARE(manuscriptOf(b)->toPlainText(),
                 QString(opens ? "next sermon" : "my unsaved words"));
        QCOMPARE(b.isModified(), !opens);
        QCOMPARE(QFileInfo::exists(mine), saved);
        // The saved Mine.odt, loaded in another editor, holds the text that was unsaved.
        if (saved) {
            SermonBuilder check;
            check.loadSermon(mine);
            QCOMPARE(manuscriptOf(check)->toPlainText(), QString("my unsaved words"));
        }
        QCOMPARE(answers.unexpected, 0);
        // An unmodified editor is not asked.
        SermonBuilder fresh;
        const int before = answers.requests.size();
        fresh.loadSermon(next);
        QCOMPARE(answers.requests.size(), before);
    }

    void browseSermonLibraryOpensTheChosenSermon()
    {
        const QString grace = sermons() + "/Grace.odt";
        const QString hope = sermons() + "/Hope.odt";
        PromptAnswerer answers;
        QVERIFY(QDir().mkpath(sermons()));
        {
            // One writer saves two sermons, refilling itself between the saves.
            SermonBuilder writer;
            fill(writer, kGrace, "<p>grace text</p>");
            QVERIFY(writer.saveToFile(grace));
            fill(writer, Fields{"Living Hope", "Hope", "1 Peter 1:3", "", QDate(2025, 4, 1), 0},
                 "<p>hope text</p>");
            QVERIFY(writer.saveToFile(hope));
        }
        SermonBuilder b;
        manuscriptOf(b)->setPlainText("unsaved");
        // Discard answers the unsaved-changes question that comes after the library dialog closes
        // with a choice.
        answers.button(QMessageBox::Discard);
        bool seen = false;
        // The row whose user data is Hope's path is chosen, so the test does not depend on the
        // list's order.
        whenModal([&](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QString("Sermon Library"));
            auto* list = modal->findChild<QListWidget*>("list");
            QCOMPARE(list->count(), 2);
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toString() == hope)
                    list->setCurrentRow(i);
            modal->findChild<QPushButton*>("openButton")->click();
            seen = true;
        });
        // The action runs the modal dialog; the queued lambda acts inside its loop and sets seen.
        fileAction(b, "Browse Sermon Library...")->trigger();
        QVERIFY(seen);
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Unsaved Changes"));
        QCOMPARE(b.currentFile(), hope);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("hope text"));
        QCOMPARE(line(b, "subjectEdit")->text(), QString("Hope"));

        // Cancel opens nothing.
        whenModal([](QWidget* modal) { modal->findChild<QPushButton*>("cancelButton")->click(); });
        fileAction(b, "Browse Sermon Library...")->trigger();
        QCOMPARE(b.currentFile(), hope);
        QCOMPARE(answers.unexpected, 0);
    }

    void sermonFromHtmlIsSavedAsAPackage()
    {
        const QString html = TestEnv::workDir() + "/Old_Notes.html";
        const QByteArray original = "<p>old notes</p>";
        QVERIFY(TestEnv::writeFile(html, original));
        PromptAnswerer answers;
        SermonBuilder b;
        // An .html source cannot be saved as is, so Save asks for a .odt name built from the file
        // name, "Old_Notes" giving "Old Notes.odt". The .html keeps its bytes.
        b.loadSermon(html);
        manuscriptOf(b)->append("new line");
        answers.text(sermons() + "/Old Notes.odt");
        QVERIFY(b.saveSermon());
        QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
        QCOMPARE(answers.requests.last().initial, sermons() + "/Old Notes.odt");
        QCOMPARE(TestEnv::readFile(html), original);
        QCOMPARE(b.currentFile(), sermons() + "/Old Notes.odt");
        QVERIFY(!dataMember(b.currentFile()).isEmpty());
        QCOMPARE(answers.unexpected, 0);
    }

    void failedSavesSaySoAndKeepTheEdits()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        manuscriptOf(b)->setPlainText("precious words");
        // Cancelled: nothing happens, no message.
        answers.cancel();
        QVERIFY(!b.saveAsOdt());
        QCOMPARE(answers.requests.size(), 1);
        QVERIFY(b.currentFile().isEmpty());

        // A folder that does not exist.
        const QString bad = TestEnv::workDir() + "/missing/Words.odt";
        answers.text(bad);
        answers.button(QMessageBox::Ok);
        QVERIFY(!b.saveAsOdt());
        QCOMPARE(answers.requests.last().kind, PromptRequest::Warning);
        QCOMPARE(answers.requests.last().title, QString("Save Failed"));
        QVERIFY(answers.requests.last().text.contains(QDir::toNativeSeparators(bad)));
        QVERIFY(b.isModified());
        QCOMPARE(b.currentFile(), bad);   // Save As names the sermon even so
        QVERIFY(recentList().isEmpty());
        QVERIFY(SermonLibrary::instance()->records().isEmpty());

        // Once the folder is there, Save writes to that name.
        QVERIFY(QDir().mkpath(TestEnv::workDir() + "/missing"));
        QVERIFY(b.saveSermon());
        QCOMPARE(recentList(), QStringList{bad});

        // A typed name whose .odt file exists is asked about.
        const QString taken = TestEnv::workDir() + "/Taken.odt";
        QVERIFY(TestEnv::writeFile(taken, "someone else's file"));
        answers.text(TestEnv::workDir() + "/Taken");
        answers.button(QMessageBox::No);
        QVERIFY(!b.saveAsOdt());
        QCOMPARE(answers.requests.last().text,
                 QString("Taken.odt already exists.\nDo you want to replace it?"));
        QCOMPARE(TestEnv::readFile(taken), QByteArray("someone else's file"));
        QCOMPARE(b.currentFile(), bad);
        QCOMPARE(answers.unexpected, 0);
    }

    // The save-location warning -------------------------------------------------

    void saveLocationWarning_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("warningOn");
        QTest::addColumn<bool>("inside");         // typed path under the data root
        QTest::addColumn<bool>("existsInFolder"); // the Sermons folder has the name already
        QTest::addColumn<int>("choice");          // -2 no box, -1 Cancel, 0 folder, 1 here
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("replace");         // answer to "Replace Sermon?", 0 for none
        QTest::addColumn<QString>("savedTo");     // "outside", "folder" or "" for no save
        QTest::addColumn<bool>("warnsAfter");

        // Row order: signed in, warning on, typed inside, exists in the folder, choice, ticked,
        // replace answer, where it is saved, and whether the warning stays on.
        QTest::newRow("signed out") << false << true << false << false << -2 << false << 0
                                    << "outside" << true;
        QTest::newRow("under the data root") << true << true << true << false << -2 << false << 0
                                             << "folder" << true;
        QTest::newRow("warning switched off") << true << false << false << false << -2 << false
                                              << 0 << "outside" << false;
        QTest::newRow("save here anyway") << true << true << false << false << 1 << false << 0
                                          << "outside" << true;
        QTest::newRow("save here, don't warn again") << true << true << false << false << 1
                                                     << true << 0 << "outside" << false;
        QTest::newRow("cancel with the box ticked") << true << true << false << false << -1
                                                    << true << 0 << "" << true;
        QTest::newRow("into the Sermons folder") << true << true << false << false << 0 << false
                                                 << 0 << "folder" << true;
        QTest::newRow("into the folder, replace: no") << true << true << false << true << 0
                                                      << false << int(QMessageBox::No) << ""
                                                      << true;
        QTest::newRow("into the folder, replace: yes") << true << true << false << true << 0
                                                       << true << int(QMessageBox::Yes)
                                                       << "folder" << false;
    }

    void saveLocationWarning()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, warningOn);
        QFETCH(bool, inside);
        QFETCH(bool, existsInFolder);
        QFETCH(int, choice);
        QFETCH(bool, checked);
        QFETCH(int, replace);
        QFETCH(QString, savedTo);
        QFETCH(bool, warnsAfter);

        // The setting lives in a singleton, so each row sets it before anything else.
        SermonManager::instance()->setWarnsBeforeSavingOutside(warningOn);
        const QString typed = inside ? sermons() + "/Grace.odt" : outside("Grace.odt");
        QVERIFY(QDir().mkpath(QFileInfo(typed).path()));
        const QString inFolder = sermons() + "/Grace.odt";
        // A file already in the Sermons folder under the same name makes choosing the folder ask
        // "Replace Sermon?".
        if (existsInFolder)
            QVERIFY(TestEnv::writeFile(inFolder, "earlier sermon"));

        PromptAnswerer answers;
        SermonBuilder b;
        // The probe decides whether the user counts as signed in. Signed out, no box is shown.
        b.setSignedInProbe([signedIn] { return signedIn; });
        manuscriptOf(b)->setPlainText("words");
        // Replies queued in prompt order: the save dialog's path, the box's choice with its tick,
        // then any replace answer.
        answers.text(typed);
        if (choice == -1)
            answers.chooseStandard(QMessageBox::Cancel, checked);
        else if (choice >= 0)
            answers.choose(choice, checked);
        if (replace)
            answers.button(QMessageBox::StandardButton(replace));

        const bool result = b.saveAsOdt();
        QCOMPARE(result, !savedTo.isEmpty());
        QCOMPARE(answers.unexpected, 0);
        // The choice boxes are counted over all prompts, so a second box after the first is
        // caught.
        const int boxes = int(std::count_if(answers.requests.begin(), answers.requests.end(),
                                            [](const PromptRequest& r) {
                                                return r.kind == PromptRequest::Choice;
                                            }));
        QCOMPARE(boxes, choice == -2 ? 0 : 1);
        if (choice != -2) {
            // The box is the second prompt, after the save dialog.
            const PromptRequest& box = answers.requests[1];
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.title, QString("Save Outside Synced Folder"));
            QCOMPARE(box.text, QString("This sermon is being saved outside your QLY folder, so it "
                                       "won't sync to your other computers."));
            QCOMPARE(box.informativeText,
                     "Synced folder: " + QDir::toNativeSeparators(sermons()));
            QCOMPARE(box.choices.size(), 2);
            QCOMPARE(box.choices[0].text, QString("Save to QLY Folder Instead"));
            QCOMPARE(box.choices[0].role, QMessageBox::AcceptRole);
            QCOMPARE(box.choices[1].text, QString("Save Here Anyway"));
            QCOMPARE(box.choices[1].role, QMessageBox::DestructiveRole);
            QCOMPARE(box.defaultChoice, 0);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
            QCOMPARE(box.checkBoxText, QString("Don't warn me again"));
        }
        if (replace) {
            QCOMPARE(answers.requests.last().title, QString("Replace Sermon?"));
            QCOMPARE(answers.requests.last().text,
                     QString("Grace.odt already exists in your QLY Sermons folder. Replace it?"));
        }
        // A tick counts only when the box was accepted. With Cancel the warning stays on.
        QCOMPARE(SermonManager::instance()->warnsBeforeSavingOutside(), warnsAfter);

        const QString expectedPath = savedTo == "folder" ? inFolder : typed;
        // Without a save the editor stays modified with no file, an existing folder file keeps its
        // bytes, and nothing is written outside.
        if (savedTo.isEmpty()) {
            QVERIFY(b.isModified());
            QVERIFY(b.currentFile().isEmpty());
            if (existsInFolder)
                QCOMPARE(TestEnv::readFile(inFolder), QByteArray("earlier sermon"));
            QVERIFY(!QFileInfo::exists(outside("Grace.odt")));
        } else {
            QCOMPARE(b.currentFile(), expectedPath);
            QVERIFY(!dataMember(expectedPath).isEmpty());
            // Choosing the folder writes only the folder copy, never the typed path.
            if (savedTo == "folder" && !inside)
                QVERIFY(!QFileInfo::exists(typed));
        }
    }

    void realSaveLocationBox()
    {
        SermonManager::instance()->setWarnsBeforeSavingOutside(true);
        SermonBuilder b;
        b.setSignedInProbe([] { return true; });
        // The path is passed by reference, since choosing the folder would change it. "Save Here
        // Anyway" must leave it as it is.
        QString path = outside("Grace.odt");
        bool seen = false;
        // The real message box: its icon, title, text, three buttons with their roles, the folder
        // button as default, and the check box. The box is ticked, then "Save Here Anyway" is
        // clicked.
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->windowTitle(), QString("Save Outside Synced Folder"));
            QCOMPARE(box->informativeText(),
                     "Synced folder: " + QDir::toNativeSeparators(sermons()));
            QPushButton* folder = buttonWithText(box, "Save to QLY Folder Instead");
            QPushButton* here = buttonWithText(box, "Save Here Anyway");
            QVERIFY(folder && here && box->button(QMessageBox::Cancel));
            QCOMPARE(box->buttons().size(), 3);
            QCOMPARE(box->buttonRole(folder), QMessageBox::AcceptRole);
            QCOMPARE(box->buttonRole(here), QMessageBox::DestructiveRole);
            QCOMPARE(box->defaultButton(), folder);
            QVERIFY(box->checkBox());
            QCOMPARE(box->checkBox()->text(), QString("Don't warn me again"));
            box->checkBox()->setChecked(true);
            seen = true;
            here->click();
        });
        QVERIFY(b.confirmSaveLocation(path));
        QVERIFY(seen);
        QCOMPARE(path, outside("Grace.odt"));
        // The tick with "Save Here Anyway" turns the warning off.
        QVERIFY(!SermonManager::instance()->warnsBeforeSavingOutside());

        // Escape cancels, and a ticked box then changes nothing.
        SermonManager::instance()->setWarnsBeforeSavingOutside(true);
        whenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            box->checkBox()->setChecked(true);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QVERIFY(!b.confirmSaveLocation(path));
        QVERIFY(SermonManager::instance()->warnsBeforeSavingOutside());
    }

    // Recent sermons -------------------------------------------------------------

    void recentSermonsKeepTheTenNewest()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        QStringList paths;
        // Eleven .txt files are opened one after another, each going to the front of the list.
        for (int i = 1; i <= 11; ++i) {
            paths << TestEnv::workDir() + QString("/S%1.txt").arg(i);
            QVERIFY(TestEnv::writeFile(paths.last(), "text"));
            b.loadSermon(paths.last());
        }
        QStringList expected;
        // The ten newest are expected, S11 down to S2, and S1 has fallen off.
        for (int i = 11; i >= 2; --i)
            expected << QString("S%1.txt").arg(i);
        QCOMPARE(menuTexts(recentMenu(b)), expected);
        QCOMPARE(recentList().size(), 10);
        QVERIFY(!recentList().contains(paths[0]));

        // A listed sermon moves to the front without a second entry.
        QAction* fifth = recentMenu(b)->actions()[6];
        QCOMPARE(fifth->data().toString(), paths[4]);
        fifth->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(b.currentFile(), paths[4]);
        QCOMPARE(menuTexts(recentMenu(b)).first(), QString("S5.txt"));
        QCOMPARE(menuTexts(recentMenu(b)).count("S5.txt"), 1);
        // Opened again, S5 moves to the front with no second entry, and the list stays at ten.
        QCOMPARE(recentMenu(b)->actions().size(), 10);

        // Another editor shows the list as it was when it last updated.
        SermonBuilder other;
        QCOMPARE(menuTexts(recentMenu(other)).first(), QString("S5.txt"));
        QCOMPARE(answers.unexpected, 0);
    }

    // PDF export -----------------------------------------------------------------

    void exportToPdf()
    {
        // The check reads the PDF's text with pdftotext, which the run may lack.
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils is not installed; the set-up installs it");
        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>Paragraph about grace and truth.</p>");
        // The typed name has no suffix; ".pdf" is added to it.
        const QString typed = TestEnv::workDir() + "/Grace";
        answers.text(typed);
        answers.button(QMessageBox::Ok);
        fileAction(b, "Export to PDF...")->trigger();
        QCOMPARE(answers.requests[0].kind, PromptRequest::SaveFile);
        QCOMPARE(answers.requests[0].text, QString("Export PDF"));
        QCOMPARE(answers.requests[0].initial, sermons() + "/Grace Upon Grace.pdf");
        QCOMPARE(answers.requests[0].filter, QString("PDF Files (*.pdf)"));
        QCOMPARE(answers.requests[1].kind, PromptRequest::Information);
        QCOMPARE(answers.requests[1].title, QString("Export"));
        QCOMPARE(answers.requests[1].text, QString("Sermon exported to PDF!"));
        QProcess text;
        text.start(pdftotext, {typed + ".pdf", "-"});
        QVERIFY(text.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput())
                    .contains("Paragraph about grace and truth."));
        // Exporting is not saving.
        QVERIFY(b.isModified());

        // Empty title: Sermon.pdf is proposed; a missing folder fails.
        line(b, "titleEdit")->clear();
        answers.text(TestEnv::workDir() + "/nowhere/x.pdf");
        answers.button(QMessageBox::Ok);
        b.exportToPdf();
        QCOMPARE(answers.requests[2].initial, sermons() + "/Sermon.pdf");
        QCOMPARE(answers.requests[3].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[3].title, QString("Export Failed"));
        QCOMPARE(answers.unexpected, 0);
    }

    // Snapshots -----------------------------------------------------------------

    void snapshotAndRestore()
    {
        SermonBuilder b;
        fill(b, kGrace, kFormatted);
        QJsonObject snapshot = b.recoverySnapshot();
        // QJsonObject keeps its keys sorted. These eight are the whole snapshot of a sermon with
        // no file, no slides and no sheets.
        QCOMPARE(snapshot.keys(), QStringList({"date", "filePath", "html", "part", "passage",
                                               "series", "subject", "title"}));
        QCOMPARE(snapshot.value("filePath").toString(), QString());
        QCOMPARE(snapshot.value("date").toString(), QString("2025-03-02"));
        QCOMPARE(snapshot.value("part").toInt(), 3);
        QCOMPARE(snapshot.value("html").toString(), manuscriptOf(b)->toHtml());
        // A file path is added to check that a restore makes it the current file.
        snapshot.insert("filePath", sermons() + "/Grace.odt");
        // Through the compact text the recovery file holds.
        snapshot = QJsonDocument::fromJson(QJsonDocument(snapshot).toJson(QJsonDocument::Compact))
                       .object();

        SermonBuilder restored;
        QSignalSpy titles(&restored, &SermonBuilder::titleChanged);
        // The edit revision must grow with the restore.
        const int revision = restored.editRevision();
        restored.restoreFromSnapshot(snapshot);
        const Fields got = fieldsOf(restored);
        QCOMPARE(got.title, kGrace.title);
        QCOMPARE(got.subject, kGrace.subject);
        QCOMPARE(got.passage, kGrace.passage);
        QCOMPARE(got.series, kGrace.series);
        QCOMPARE(got.date, kGrace.date);
        QCOMPARE(got.part, kGrace.part);
        QCOMPARE(manuscriptOf(restored)->toHtml(), manuscriptOf(b)->toHtml());
        QCOMPARE(restored.currentFile(), sermons() + "/Grace.odt");
        // A restored sermon counts as modified and not blank, so its content must be saved again.
        QVERIFY(restored.isModified());
        QVERIFY(!restored.isBlank());
        QVERIFY(restored.editRevision() > revision);
        QCOMPARE(titles.last().first().toString(), kGrace.title);
        // Restoring neither touches the recent list nor the library.
        QVERIFY(recentList().isEmpty());
        QVERIFY(SermonLibrary::instance()->records().isEmpty());
    }

    void restoreTakesNoValueOnTrust()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        fill(b, kGrace, "<p>old</p>");
        // The date already shown is the one expected to stay when the snapshot's date is invalid.
        const QDate shown = dateOf(b)->date();
        // Each value has the wrong type or is out of range: a number as the title, a thirteenth
        // month, a fractional part, and slides as an array rather than text. The title and subject
        // become empty, the date stays, part becomes 0, and the slides are dropped.
        b.restoreFromSnapshot(QJsonObject{{"title", 5},
                                          {"date", "2025-13-01"},
                                          {"part", 2.5},
                                          {"html", "<p>restored</p>"},
                                          {"slides", QJsonArray{1}}});
        const Fields got = fieldsOf(b);
        QCOMPARE(got.title, QString());
        QCOMPARE(got.subject, QString());
        QCOMPARE(got.date, shown);
        QCOMPARE(got.part, 0);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("restored"));
        QVERIFY(b.currentFile().isEmpty());
        QVERIFY(!b.recoverySnapshot().contains("slides"));
        // No file: Save asks where.
        answers.cancel();
        QVERIFY(!b.saveSermon());
        QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);
    }

    void slidesTravelWithTheSermon()
    {
        QDir().mkpath(sermons());
        const QString path = sermons() + "/With Slides.odt";
        // The slides are kept in a side file next to the package, with the same base name and
        // ".slides".
        const QString side = sermons() + "/With Slides.slides";
        SermonBuilder b;
        // A deck with slides makes the sermon modified, and the save then writes the side file.
        b.slideBuilder()->populateSlides({{"Grace", {"Saved", "Through faith"}}});
        QVERIFY(b.isModified());
        QVERIFY(b.saveToFile(path));
        QVERIFY(QFile::exists(side));

        // Reopened, the deck comes back.
        SermonBuilder other;
        other.loadSermon(path);
        QVERIFY(other.slideBuilder()->hasContent());
        QVERIFY(other.slideBuilder()->serializeSlides().contains("Through faith"));
        QVERIFY(!other.isModified());

        // A side file that cannot be written: the sermon is saved, the editor
        // stays unsaved and says so.
        QVERIFY(QFile::remove(side));
        QVERIFY(QDir().mkpath(side + "/in-the-way"));
        PromptAnswerer answers;
        answers.button(QMessageBox::Yes);   // "Replace Slides"
        answers.button(QMessageBox::Ok);
        other.slideBuilder()->populateSlides({{"Changed", {}}});
        // The save returns false and the sermon stays modified. Two prompts were asked, the last
        // of them "Save Failed", saying that the sermon was saved but its slides were not.
        QVERIFY(!other.saveToFile(path));
        QVERIFY(other.isModified());
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.unexpected, 0);
        QCOMPARE(answers.requests.last().title, QString("Save Failed"));
        QVERIFY(answers.requests.last().text.startsWith("The sermon was saved, but its slides could not be saved"));
        QVERIFY(QDir(side).exists());
    }

    void slidesOfARestoredSnapshotAreKept()
    {
        // The snapshot holds the slides as JSON text, not as an object.
        const QString slides = R"({"slides":[{"title":"Grace"}]})";
        SermonBuilder b;
        b.restoreFromSnapshot(QJsonObject{{"html", "<p>x</p>"}, {"slides", slides}});
        // The slides are back in the slide builder, and later snapshots carry them.
        const auto firstTitle = [&b] {
            const QJsonDocument doc =
                QJsonDocument::fromJson(b.recoverySnapshot().value("slides").toString().toUtf8());
            return doc.object().value("slides").toArray().at(0).toObject().value("title").toString();
        };
        QCOMPARE(firstTitle(), QString("Grace"));
        // A later snapshot, taken after an edit, still carries the restored slides.
        manuscriptOf(b)->append("more");
        QCOMPARE(firstTitle(), QString("Grace"));
        // Another sermon opened in the editor has its own slides.
        const QString other = TestEnv::workDir() + "/Other.txt";
        QVERIFY(TestEnv::writeFile(other, "other"));
        PromptAnswerer answers;
        // The restore made the editor modified, so loading another file asks; Discard answers.
        // That file has no slides, so the snapshot has no slides key.
        answers.button(QMessageBox::Discard);
        b.loadSermon(other);
        QVERIFY(!b.recoverySnapshot().contains("slides"));
    }

    // A side file that cannot be read, or is over the budget, opens at once
    // as one blank slide with a warning, is kept byte for byte by a save
    // without slides, and is copied aside (and said so) before a save with
    // slides replaces it. Decks at the limits open as they are.
    void sideFileLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: opens
        // Serializes count copies of one slide, so each row varies a single limit.
        const auto deck = [](const QString& title, const QStringList& lines, int count = 1) {
            Slide one;
            one.title = title;
            one.bullets = lines;
            return SlideSideFile::serialize(QList<Slide>(count, one)).toUtf8();
        };
        const QString tooLong = "A slide's text is longer than allowed.";
        // A title of 1,000 characters opens, and 1,001 is refused. Lines allow up to 100,000
        // characters, and a deck up to 5,000 slides.
        QTest::newRow("title at 1,000") << deck(QString(1000, 't'), {}) << QString();
        QTest::newRow("title over") << deck(QString(1001, 't'), {}) << tooLong;
        QTest::newRow("300,000-character title") << deck(QString(300000, 't'), {}) << tooLong;
        QTest::newRow("line at 100,000") << deck("T", {QString(100000, 'l')}) << QString();
        QTest::newRow("line over") << deck("T", {QString(100001, 'l')}) << tooLong;
        QTest::newRow("5,000 slides") << deck("S", {}, 5000) << QString();
        QTest::newRow("5,001 slides") << deck("S", {}, 5001)
                                      << QString("It holds more than 5,000 slides.");
        // The last character is dropped, spaces are added, and the object is closed again with
        // "}". The padding is sized so the file ends at 16 MiB plus one byte.
        QByteArray large = deck("Big", {"x"});
        large.chop(1);
        large += QByteArray(16 * 1024 * 1024 + 1 - large.size() - 1, ' ') + "}";
        QTest::newRow("over 16 MiB") << large << QString("It is larger than 16 MiB.");
        // A slides value that is text rather than a list.
        QTest::newRow("no list of slides") << QByteArray(R"({"slides":"oops"})")
                                           << QString("It holds no list of slides.");
    }

    void sideFileLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QDir().mkpath(sermons());
        const QString path = sermons() + "/Grace.odt";
        const QString side = sermons() + "/Grace.slides";
        // The sermon and its side file are written without any builder.
        writeSermon(path, "Grace text");
        QVERIFY(TestEnv::writeFile(side, bytes));

        SermonBuilder b;
        PromptAnswerer answers;
        b.loadSermon(path);
        QCOMPARE(b.currentFile(), path);
        // A deck within the limits opens without a prompt, and serializes back to the same bytes.
        if (reason.isEmpty()) {
            QCOMPARE(answers.requests.size(), 0);
            QCOMPARE(b.slideBuilder()->serializeSlides().toUtf8(), bytes);
            return;
        }
        // Refused: one warning naming the side file and the reason, and one blank slide in its
        // place.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Slides Not Loaded"));
        QCOMPARE(answers.requests[0].text,
                 QString("The slides of this sermon (%1) could not be read; the file is kept "
                         "as it is.\n\n%2").arg(side, reason));
        QCOMPARE(b.slideBuilder()->slides().size(), 1);
        QVERIFY(!b.slideBuilder()->hasContent());

        // Saved without slides: the file stays as it was.
        manuscriptOf(b)->append("an edit");
        QVERIFY(b.saveToFile(path));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(TestEnv::readFile(side), bytes);

        // Saved with slides: a copy is kept first, and the user is told.
        b.slideBuilder()->addSlide();
        QVERIFY(b.saveToFile(path));
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].kind, PromptRequest::Information);
        QCOMPARE(answers.requests[1].title, QString("Old Slides Kept"));
        const QStringList copies =
            QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList({"Grace.slides.*"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(answers.requests[1].text,
                 QString("The slide file %1 could not be read. A copy of it was kept at %2 "
                         "before the new slides were saved.")
                     .arg(side, "Cache/corrupt/" + copies.first()));
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + copies.first()), bytes);
        // The new side file holds the blank slide and the one added.
        QCOMPARE(SlideSideFile::read(side).slides.size(), 2);
    }

    // A recovery snapshot whose slides are over the budget gives back the
    // rest of the sermon, and says the slides were left out.
    void hostileSnapshotSlidesAreLeftOut()
    {
        // One slide whose title is 300,000 characters, far past the 1,000 a title may have.
        const QString hostile = QString::fromUtf8(QJsonDocument(QJsonObject{
            {"slides", QJsonArray{QJsonObject{{"title", QString(300000, 'x')}}}}}).toJson(QJsonDocument::Compact));
        SermonBuilder b;
        PromptAnswerer answers;
        // The title and the text are restored, and the sermon is modified. The slides are left out
        // with one warning that quotes the sermon's title.
        b.restoreFromSnapshot(QJsonObject{{"title", "Grace Alone"},
                                          {"html", "<p>kept text</p>"},
                                          {"slides", hostile}});
        QCOMPARE(line(b, "titleEdit")->text(), QString("Grace Alone"));
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("kept text"));
        QVERIFY(b.isModified());
        QVERIFY(!b.slideBuilder()->hasContent());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Slides Not Restored"));
        QCOMPARE(answers.requests[0].text,
                 QString("The slides of the recovered sermon \"Grace Alone\" were left out: A "
                         "slide's text is longer than allowed."));
        // Slides within the budget come back without a word.
        SermonBuilder fine;
        PromptAnswerer quiet;
        // Slides within the limits are restored without a prompt.
        fine.restoreFromSnapshot(QJsonObject{{"html", "<p>x</p>"},
                                             {"slides", R"({"slides":[{"title":"Grace"}]})"}});
        QCOMPARE(quiet.requests.size(), 0);
        QCOMPARE(fine.slideBuilder()->slides().value(0).title, QString("Grace"));
    }

    // A deck of whole chapters, one a slide, as verse slides make them:
    // saved, it opens again whole; left in a recovery snapshot by a crash,
    // it is offered and restored whole.
    void aDeckOfChaptersComesBackWhole()
    {
        QDir().mkpath(sermons());
        const QString path = sermons() + "/Psalms.odt";
        // The sentence is repeated until the text is at least 25,000 characters, then cut to
        // exactly 25,000. It has no line break, so it stays one line.
        QString chapter;
        while (chapter.size() < 25000)
            chapter +=
                QString::fromUtf8("He said, \"Blessed is the man\" \xe2\x80\x94 and he is. ");
        chapter.truncate(25000);
        QList<std::pair<QString, QStringList>> chapters;
        // Slides 1 to 179, with the hand-added one making 180.
        for (int i = 1; i < 180; ++i)
            chapters << std::pair{QString("Psalm %1").arg(i), QStringList{chapter}};

        SermonBuilder b;
        b.findChild<QLineEdit*>("titleEdit")->setText("Psalms");
        PromptAnswerer answers;
        b.slideBuilder()->populateSlides(chapters);
        // The last one added by hand, its chapter pasted in.
        b.slideBuilder()->addSlide();
        // The pasted chapter becomes the new slide's single line.
        b.slideBuilder()->findChild<QTextEdit*>("slideLinesEdit")->setPlainText(chapter);
        const QList<Slide> deck = b.slideBuilder()->slides();
        QCOMPARE(deck.size(), 180);
        QCOMPARE(deck.last().bullets, QStringList{chapter});
        // 180 slides of 25,000 characters are 4,500,000 characters, and the dash takes three bytes
        // in UTF-8, so the deck is over 4 MiB.
        QVERIFY(SlideSideFile::deckBytes(deck) > 4 * 1024 * 1024);
        QVERIFY(b.saveToFile(path));
        QCOMPARE(answers.requests.size(), 0);

        SermonBuilder reopened;
        reopened.loadSermon(path);
        QCOMPARE(answers.requests.size(), 0);
        QCOMPARE(reopened.slideBuilder()->slides(), deck);

        // The same deck from a snapshot: the session that wrote it ended
        // without closing; the next start offers it.
        QDir(TestEnv::dataRoot() + "/Cache/Recovery").removeRecursively();
        {
            // A recovery manager watching the builder. The slide move makes the deck differ from
            // the saved one before the snapshot is taken. The block ends without endSession, as a
            // crash would.
            RecoveryManager crashed([&b] { return QList<SermonBuilder*>{&b}; });
            crashed.start();
            b.slideBuilder()->moveSlideUp();
            crashed.snapshotNow();
        }
        // The next start, with no open builders, must list one leftover item and show no startup
        // notice.
        RecoveryManager next([] { return QList<SermonBuilder*>{}; });
        next.start();
        const QList<RecoveryManager::Item> items = next.leftoverItems();
        QCOMPARE(items.size(), 1);
        QVERIFY(!next.hasStartupNotice());
        SermonBuilder restored;
        // Restored whole: without a prompt, all 180 slides, in the moved order.
        restored.restoreFromSnapshot(items.first().sermon);
        QCOMPARE(answers.requests.size(), 0);
        QCOMPARE(restored.slideBuilder()->slides(), b.slideBuilder()->slides());
        QCOMPARE(restored.slideBuilder()->slides().size(), 180);
        // The item is resolved and the session ended, so nothing is left for later tests.
        next.resolveLeftovers({items.first().path});
        next.endSession();
    }

    // A side file that is a link: the save fails with the reason and the
    // file the link names is left as it was.
    void linkedSideFileIsNotWrittenThrough()
    {
        QDir().mkpath(sermons());
        QDir().mkpath(outside(""));
        const QString path = sermons() + "/Grace.odt";
        const QString side = sermons() + "/Grace.slides";
        // A file outside the Sermons folder, which the side file will link to.
        const QString target = outside("settings.ini");
        const QByteArray before = "[Sync]\ntoken=keep-me\n";
        QVERIFY(TestEnv::writeFile(target, before));
        QVERIFY(QFile::link(target, side));

        SermonBuilder b;
        PromptAnswerer answers;
        // The deck has a slide, so the save must write the side file.
        b.slideBuilder()->addSlide();
        // The save fails and the sermon stays modified. The message ends by naming the side file
        // as a symbolic link, and the linked file keeps its bytes.
        QVERIFY(!b.saveToFile(path));
        QVERIFY(b.isModified());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Save Failed"));
        QVERIFY2(answers.requests[0].text.endsWith(
                     side + " is a symbolic link; Quillory does not write through links."),
                 qPrintable(answers.requests[0].text));
        QCOMPARE(TestEnv::readFile(target), before);
        QVERIFY(QFileInfo(side).isSymLink());

        // Without slides the link itself goes; what it names stays.
        SermonBuilder blank;
        QVERIFY(blank.saveToFile(path));
        QVERIFY(!QFileInfo(side).isSymLink() && !QFileInfo::exists(side));
        QCOMPARE(TestEnv::readFile(target), before);
    }

    // Sync reactions ------------------------------------------------------------

    void syncIgnoresOtherFiles()
    {
        PromptAnswerer answers;
        // An editor with no file reacts to no path, an empty one included.
        SermonBuilder fresh;
        QSignalSpy freshNotices(&fresh, &SermonBuilder::syncNotice);
        fresh.onFilesSynced({"", sermons() + "/Grace.odt"});
        QCOMPARE(freshNotices.size(), 0);

        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        writeSermon(path, "first");
        SermonBuilder b;
        b.loadSermon(path);
        writeSermon(path, "second");
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        // Paths are compared with case, so "grace.odt" is not the open "Grace.odt", and another
        // file is ignored. The text stays "first" and no prompt is asked.
        b.onFilesSynced({sermons() + "/grace.odt", sermons() + "/Other.odt"});
        QCOMPARE(notices.size(), 0);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("first"));
        QVERIFY(answers.requests.isEmpty());
    }

    void syncReloadsAnUnmodifiedSermon_data()
    {
        QTest::addColumn<bool>("sideFileOnly");
        QTest::newRow("the sermon file") << false;
        QTest::newRow("its side file only") << true;
    }

    void syncReloadsAnUnmodifiedSermon()
    {
        QFETCH(bool, sideFileOnly);
        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        // The subject changes from "mine" to "theirs", so the reload can be seen in the fields as
        // well as the text.
        writeSermon(path, "first", "mine");
        PromptAnswerer answers;
        SermonBuilder b;
        b.loadSermon(path);
        writeSermon(path, "from the other computer", "theirs");
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        // Either the package's path or its side file's path reloads the unmodified sermon, and
        // sends one notice using the title "Grace".
        b.onFilesSynced({sideFileOnly ? sermons() + "/Grace.slides" : path});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(),
                 QString("\"Grace\" was updated with changes from your other computer."));
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("from the other computer"));
        QCOMPARE(line(b, "subjectEdit")->text(), QString("theirs"));
        QVERIFY(answers.requests.isEmpty());

        // A reload that cannot read the file keeps the editor and reports no
        // update.
        QVERIFY(TestEnv::writeFile(path, "garbage"));
        answers.button(QMessageBox::Ok);
        b.onFilesSynced({path});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(answers.requests.last().title, QString("Open Sermon"));
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("from the other computer"));
    }

    void syncDeletedTheOpenSermon()
    {
        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        writeSermon(path, "keep me");
        PromptAnswerer answers;
        SermonBuilder b;
        b.loadSermon(path);
        // The edit revision must not change: the deletion marks the sermon modified without
        // editing its content.
        const int revision = b.editRevision();
        QVERIFY(QFile::remove(path));
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        b.onFilesSynced({path});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(),
                 QString("\"Grace\" was deleted on another computer. It's still open here; save "
                         "it to keep it."));
        QVERIFY(b.isModified());
        QCOMPARE(b.editRevision(), revision);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("keep me"));
        // Saving writes it again where it was, without a dialog.
        QVERIFY(b.saveSermon());
        QVERIFY(answers.requests.isEmpty());
        QVERIFY(!dataMember(path).isEmpty());
    }

    void syncChangedAModifiedSermon_data()
    {
        QTest::addColumn<int>("choice");   // 0 load theirs, 1 keep mine, -1 Escape or closed
        QTest::newRow("load their version") << 0;
        QTest::newRow("keep mine as a copy") << 1;
        QTest::newRow("box closed") << -1;
    }

    void syncChangedAModifiedSermon()
    {
        QFETCH(int, choice);
        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        writeSermon(path, "original");
        PromptAnswerer answers;
        SermonBuilder b;
        // The seconds, 31 here, do not appear in the copy's name, which keeps only the minute.
        b.setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(14, 5, 31)); });
        b.loadSermon(path);
        manuscriptOf(b)->setPlainText("my edits");
        writeSermon(path, "their edits");
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        // -1 is passed on as the answer for a box closed or escaped.
        answers.choose(choice);
        b.onFilesSynced({path});

        // One choice box with a question icon, no standard buttons, "Load Their Version" as accept
        // and default, and "Keep Mine as a Copy" as reject.
        QCOMPARE(answers.requests.size(), 1);
        const PromptRequest& box = answers.requests[0];
        QCOMPARE(box.kind, PromptRequest::Choice);
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.title, QString("Sermon Changed on Another Computer"));
        QCOMPARE(box.text, QString("\"Grace\" was changed on another computer, and you have "
                                   "unsaved changes to it here."));
        QCOMPARE(box.informativeText,
                 QString("Load the newer version from your other computer, or keep what you "
                         "have here as a separate copy. Either way, nothing is lost: the other "
                         "version stays in your Sermons folder."));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::NoButton));
        QCOMPARE(box.choices.size(), 2);
        QCOMPARE(box.choices[0].text, QString("Load Their Version"));
        QCOMPARE(box.choices[0].role, QMessageBox::AcceptRole);
        QCOMPARE(box.choices[1].text, QString("Keep Mine as a Copy"));
        QCOMPARE(box.choices[1].role, QMessageBox::RejectRole);
        QCOMPARE(box.defaultChoice, 0);

        const QString copy = sermons() + "/Grace (my edits 2025-03-02 14.05).odt";
        // Load Their Version: their text is shown at the same path, the edits went to the copy
        // first, one notice names the copy, and the library's first record is the copy.
        if (choice == 0) {
            // Theirs is loaded, and what was typed here is in a copy first.
            QCOMPARE(manuscriptOf(b)->toPlainText(), QString("their edits"));
            QCOMPARE(b.currentFile(), path);
            QVERIFY(SermonFile::load(copy).data.html.contains("my edits"));
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices[0][0].toString(),
                     QString("Your edits were saved as \"Grace (my edits 2025-03-02 14.05)\"."));
            QCOMPARE(SermonLibrary::instance()->records().first().filePath, copy);
            QCOMPARE(answers.unexpected, 0);
            return;
        }
        // Keep Mine, or the box closed: the editor moves to the copy and keeps the edits. The
        // synced file holds their edits, and the copy is first in the recent list and the only
        // library record.
        QCOMPARE(b.currentFile(), copy);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(),
                 QString("Your edits were saved as \"Grace (my edits 2025-03-02 14.05)\"."));
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("my edits"));
        // The file sync brought in is untouched; the copy is recorded.
        QCOMPARE(SermonFile::load(path).data.html.contains("their edits"), true);
        QCOMPARE(recentList().first(), copy);
        QCOMPARE(SermonLibrary::instance()->records().size(), 1);
        QCOMPARE(SermonLibrary::instance()->records().first().filePath, copy);

        // Another copy in the same minute never replaces the first.
        SermonBuilder second;
        // 14:05:59 is the same minute, so the name is taken, and the second copy gets " 2" before
        // ".odt", leaving the first copy's content.
        second.setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(14, 5, 59)); });
        second.loadSermon(path);
        manuscriptOf(second)->setPlainText("second editor's edits");
        answers.choose(1);
        second.onFilesSynced({path});
        QCOMPARE(second.currentFile(), sermons() + "/Grace (my edits 2025-03-02 14.05) 2.odt");
        QVERIFY(SermonFile::load(copy).data.html.contains("my edits"));
        QCOMPARE(answers.unexpected, 0);
    }

    void keepMineCopyThatFailsGivesNoNotice()
    {
        // The copy's name is longer than a file name may be, so its write
        // fails for real.
        const QString path = sermons() + "/" + QString(230, 'g') + ".odt";
        QDir().mkpath(sermons());
        writeSermon(path, "original");
        PromptAnswerer answers;
        SermonBuilder b;
        b.setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(14, 5)); });
        b.loadSermon(path);
        manuscriptOf(b)->setPlainText("my edits");
        writeSermon(path, "their edits");
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        // Keep Mine, then Ok for "Save Failed". No notice is sent; the current file still moves to
        // the copy's name, and the edits stay modified.
        answers.choose(1);
        answers.button(QMessageBox::Ok);
        b.onFilesSynced({path});
        QCOMPARE(notices.size(), 0);
        QCOMPARE(answers.requests.last().title, QString("Save Failed"));
        QVERIFY(b.isModified());
        QCOMPARE(b.currentFile(),
                 sermons() + "/" + QString(230, 'g') + " (my edits 2025-03-02 14.05).odt");
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("my edits"));
        QCOMPARE(answers.unexpected, 0);
    }

    void realSyncBoxEscapeKeepsMine()
    {
        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        writeSermon(path, "original");
        SermonBuilder b;
        // 9 o'clock is written "09.00" in the copy's name.
        b.setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(9, 0)); });
        b.loadSermon(path);
        manuscriptOf(b)->setPlainText("my edits");
        writeSermon(path, "their edits");
        bool seen = false;
        // Escape on the real box takes the reject role, "Keep Mine as a Copy", so the editor moves
        // to the copy.
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), QString("Sermon Changed on Another Computer"));
            QCOMPARE(box->buttons().size(), 2);
            QPushButton* load = buttonWithText(box, "Load Their Version");
            QVERIFY(load);
            QCOMPARE(box->defaultButton(), load);
            QCOMPARE(box->buttonRole(buttonWithText(box, "Keep Mine as a Copy")),
                     QMessageBox::RejectRole);
            seen = true;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        b.onFilesSynced({path});
        QVERIFY(seen);
        QCOMPARE(b.currentFile(), sermons() + "/Grace (my edits 2025-03-02 09.00).odt");
    }

    // What the program inserts is counted like a paste --------------------------

    // What arrives (a paste, a .txt, an .html or an .odt) is measured as Qt
    // builds it: refused at once with the reason, or saved, reopened and
    // restored as it was taken in.
    void arrivalsSaveWhatTheyHold_data()
    {
        QTest::addColumn<QString>("way"); // "paste", "txt", "html" or "odt"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason"); // empty: taken in; "either": one or the other
        // 24 groups of "<caption><td>x" build tables inside tables, and are refused for table
        // depth.
        const QString implied = QString("<caption><td>x").repeated(24);
        // 70,000 one-cell rows are refused for their element count; 2,000 two-cell rows are taken
        // in.
        const QString manyRows =
            "<table>" + QString("<tr><td>x</td></tr>").repeated(70000) + "</table>";
        const QString fewRows =
            "<table>" + QString("<tr><td>row</td><td>cell</td></tr>").repeated(2000) + "</table>";
        // 4,194,300 characters is four short of 4 MiB. Such rows pass whether the text is taken in
        // or refused.
        const QString nearTheBudget(4194300, 'a');
        // The table rows are tried through a paste, an .html file and a package's data member.
        for (const QString way : {"paste", "html", "odt"}) {
            QTest::addRow("implied tables, %s", qPrintable(way))
                << way << implied << SermonFile::tablesNestedTooDeepReason();
            QTest::addRow("70,000 rows, %s", qPrintable(way))
                << way << manyRows << SermonFile::tooManyElementsReason();
            QTest::addRow("2,000 rows, %s", qPrintable(way)) << way << fewRows << QString();
        }
        // 250,000 lines, each ended by CR, U+2029 or U+FDD0, pasted or opened as .txt, are refused
        // for their element count.
        const struct {
            const char* name;
            QChar separator;
        } lines[] = {{"CR", '\r'}, {"U+2029", QChar(0x2029)}, {"U+FDD0", QChar(0xFDD0)}};
        for (const auto& line : lines) {
            for (const QString way : {"paste", "txt"}) {
                QTest::addRow("250,000 %s lines, %s", line.name, qPrintable(way))
                    << way << QString("x" + QString(line.separator)).repeated(250000)
                    << SermonFile::tooManyElementsReason();
            }
        }
        QTest::newRow("2,000 lines, paste") << "paste" << QString("a line\r\n").repeated(2000)
                                           << QString();
        QTest::newRow("2,000 lines, txt") << "txt" << QString("a line\r").repeated(2000)
                                         << QString();
        QTest::newRow("4,194,300 characters, paste") << "paste" << nearTheBudget << "either";
        QTest::newRow("4,194,300 characters, txt") << "txt" << nearTheBudget << "either";
        QTest::newRow("4,194,300 characters, html") << "html" << nearTheBudget << "either";
    }

    void arrivalsSaveWhatTheyHold()
    {
        QFETCH(QString, way);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QDir().mkpath(sermons());
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        const QString before = edit->toHtml();
        // Rich text comes from .html, from the data member, or from a paste that starts with '<'.
        const bool isHtml = way == "html" || way == "odt" || (way == "paste" && text.startsWith('<'));
        const QString path = TestEnv::workDir() + "/Arrival." + way;
        if (way == "paste") {
            auto* mime = new QMimeData;
            if (isHtml)
                mime->setHtml(text);
            else
                mime->setText(text);
            QApplication::clipboard()->setMimeData(mime);
            answers.button(QMessageBox::Ok);
            edit->paste();
        } else {
            QByteArray bytes = text.toUtf8();
            // For the odt way the text becomes the data member's HTML in a package.
            if (way == "odt") {
                QVERIFY(ZipArchive::writeToBytes(
                    {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                     {"orvane_data.json", QJsonDocument(QJsonObject{{"html", text}}).toJson(),
                      false}},
                    bytes));
            }
            QVERIFY(TestEnv::writeFile(path, bytes));
            answers.button(QMessageBox::Ok);
            b.loadSermon(path);
        }
        // Any prompt means refused: one warning, titled for the route, ending with the reason when
        // the row names one, and the manuscript unchanged.
        const bool refused = !answers.requests.isEmpty();
        if (refused) {
            QVERIFY2(reason != "", "taken in");
            QCOMPARE(answers.requests.size(), 1);
            const PromptRequest& warning = answers.requests[0];
            QCOMPARE(warning.kind, PromptRequest::Warning);
            if (way == "paste") {
                QCOMPARE(warning.title, QString("Paste Too Large"));
                QVERIFY2(warning.text.startsWith("The text is too large for one sermon manuscript.\n\n"),
                         qPrintable(warning.text));
            } else {
                QCOMPARE(warning.title, QString("Open Sermon"));
            }
            if (reason != "either")
                QVERIFY2(warning.text.endsWith("\n\n" + reason), qPrintable(warning.text));
            QCOMPARE(edit->toHtml(), before);
            return;
        }
        // Taken in: the row must expect that, and the manuscript must hold something.
        QVERIFY2(reason.isEmpty() || reason == "either", qPrintable("not refused: " + reason));
        QVERIFY(edit->toPlainText().size() > 0);

        // Saved, reopened and restored as taken in.
        const QString saved = sermons() + "/Arrival.odt";
        QVERIFY(b.saveToFile(saved));
        SermonBuilder reopened;
        reopened.loadSermon(saved);
        QCOMPARE(manuscriptOf(reopened)->toHtml(), edit->toHtml());
        SermonBuilder restored;
        QVERIFY(restored.restoreFromSnapshot(b.recoverySnapshot()));
        QCOMPARE(manuscriptOf(restored)->toHtml(), edit->toHtml());
        QVERIFY(answers.requests.isEmpty());
    }

    // A cell eight tables deep takes no table more.
    void aPasteIntoACellEightTablesDeep()
    {
        PromptAnswerer answers;
        SermonBuilder b;
        ManuscriptEdit* edit = manuscriptOf(b);
        QTextCursor cursor(edit->document());
        // Eight 1 by 1 tables, each inserted in the cell of the one before.
        for (int i = 0; i < 8; ++i) {
            QTextTable* table = cursor.insertTable(1, 1);
            cursor = table->cellAt(0, 0).firstCursorPosition();
        }
        cursor.insertText("deepest");
        // As the editor holds a sermon it opened: Qt writes tables built by
        // a cursor with fewer attributes than it reads them back with.
        edit->setHtml(edit->toHtml());
        // find selects the word; clearing the selection leaves the cursor inside the deepest cell.
        cursor = edit->document()->find("deepest");
        cursor.clearSelection();
        QVERIFY(cursor.currentTable());
        edit->setTextCursor(cursor);
        const QString before = edit->toHtml();

        auto* mime = new QMimeData;
        mime->setHtml("<table><tr><td>one more</td></tr></table>");
        QApplication::clipboard()->setMimeData(mime);
        answers.button(QMessageBox::Ok);
        // A ninth table is refused for table depth, and the HTML stays as it was.
        edit->paste();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Paste Too Large"));
        QCOMPARE(answers.requests[0].text,
                 "The text is too large for one sermon manuscript.\n\n"
                     + SermonFile::tablesNestedTooDeepReason());
        QCOMPARE(edit->toHtml(), before);

        // Text without a table goes in there, and the eight come back whole.
        mime = new QMimeData;
        mime->setHtml("<p><b>bold</b> words</p>");
        QApplication::clipboard()->setMimeData(mime);
        // Text without a table is taken into the deepest cell; the save, reopen and restore keep
        // all eight tables.
        edit->paste();
        QCOMPARE(answers.requests.size(), 1);
        QDir().mkpath(sermons());
        const QString saved = sermons() + "/Deep.odt";
        QVERIFY(b.saveToFile(saved));
        SermonBuilder reopened;
        reopened.loadSermon(saved);
        QCOMPARE(manuscriptOf(reopened)->toHtml(), edit->toHtml());
        SermonBuilder restored;
        QVERIFY(restored.restoreFromSnapshot(b.recoverySnapshot()));
        QCOMPARE(manuscriptOf(restored)->toHtml(), edit->toHtml());
        QCOMPARE(answers.unexpected, 0);
    }

    // Pictures are read by their header: past 40 million pixels together
    // they show as placeholders, their references kept.
    void picturesPastTheirPixelsArePlaceholders()
    {
        QString html;
        QStringList urls;
        QVERIFY(QDir().mkpath(AppPaths::root() + "/Sermons/Pictures"));
        // Four grey pictures of 2,000 by 5,500, 11 million pixels each, saved as PNGs under
        // Sermons/Pictures and referred to by file URL.
        for (int i = 0; i < 4; ++i) {
            QImage photo(2000, 5500, QImage::Format_Grayscale8);
            photo.fill(i * 40);
            const QString file = AppPaths::root() + QString("/Sermons/Pictures/photo%1.png").arg(i);
            QVERIFY(photo.save(file));
            urls << QUrl::fromLocalFile(file).toString();
            html += QString("<p><img src=\"%1\" /></p>").arg(urls.last());
        }
        SermonBuilder b;
        // Three together are 33 million pixels; the fourth would make 44 million, past 40, so only
        // the fourth becomes a placeholder at its fixed size.
        QVERIFY(b.insertText(html));
        QTextDocument* document = manuscriptOf(b)->document();
        QList<QSize> sizes;
        for (const QString& url : urls)
            sizes << document->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>().size();
        QCOMPARE(sizes, QList<QSize>({QSize(2000, 5500), QSize(2000, 5500), QSize(2000, 5500),
                                      QSize(PicturePlaceholder::kWidth,
                                            PicturePlaceholder::kHeight)}));
        // The HTML still refers to all four files, the fourth included.
        const QString written = manuscriptOf(b)->toHtml();
        for (const QString& url : urls)
            QVERIFY(written.contains(url));
    }

    void insertTextPastTheBudgetIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // Each row is exactly at or just past its limit. Refusal then follows because "before" is
        // already in the manuscript.
        QTest::newRow("plain text")
            << QString(SermonFile::kMaxManuscriptChars, 'a') << SermonFile::tooMuchTextReason();
        QTest::newRow("paragraphs of html")
            << QString("<p>x</p>").repeated(SermonFile::kMaxManuscriptElements)
            << SermonFile::tooManyElementsReason();
        QTest::newRow("nested too deep")
            << QString("<ul><li>x").repeated(SermonFile::kMaxNesting + 1)
            << SermonFile::nestedTooDeepReason();
        QTest::newRow("spanning cells") << spanningTable() << SermonFile::tooManyCellsReason();
    }

    void insertTextPastTheBudgetIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        PromptAnswerer answers;
        SermonBuilder b;
        manuscriptOf(b)->setPlainText("before");
        // A refused insert must leave the edit revision as it was.
        const int revision = b.editRevision();
        answers.button(QMessageBox::Ok);
        QVERIFY(!b.insertText(text));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Text Too Large"));
        QCOMPARE(answers.requests[0].text,
                 "The text is too large for one sermon manuscript.\n\n" + reason);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("before"));
        QCOMPARE(b.editRevision(), revision);

        // What fits still goes in.
        QVERIFY(b.insertText("after"));
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("before\nafter"));
        QCOMPARE(answers.unexpected, 0);
    }

    // The last guard of a save ---------------------------------------------------

    void saveOfWhatWouldNotOpenFailsAndKeepsTheEdits_data()
    {
        QTest::addColumn<bool>("inTheSheet");
        QTest::addColumn<QString>("reason");
        // Past the text limit in the manuscript, and past the field-text limit in a sheet.
        QTest::newRow("manuscript over the budget") << false << SermonFile::tooMuchTextReason();
        QTest::newRow("sheet over the budget") << true << SermonFile::tooMuchFieldTextReason();
    }

    void saveOfWhatWouldNotOpenFailsAndKeepsTheEdits()
    {
        QFETCH(bool, inTheSheet);
        QFETCH(QString, reason);
        QDir().mkpath(sermons());
        const QString path = sermons() + "/Grace.odt";
        writeSermon(path, "saved before");
        const QByteArray before = TestEnv::readFile(path);
        PromptAnswerer answers;
        SermonBuilder b;
        b.loadSermon(path);
        // Over the text budget in lines of 200 characters, well under the
        // paragraph budget.
        const QString tooMuch = (QString("a line of the sermon ").repeated(10) + "\n")
                                    .repeated(SermonFile::kMaxManuscriptChars / 200);
        if (inTheSheet) {
            // The text goes into the topical sheet's scriptures field instead of the manuscript.
            b.openTopicalPrep();
            auto* sheet =
                qobject_cast<SermonPrep*>(b.findChild<QTabWidget*>("innerTabs")->currentWidget());
            sheet->updateFields({{"scriptures", tooMuch}});
        } else {
            manuscriptOf(b)->setPlainText(tooMuch);
        }
        QVERIFY(b.isModified());
        answers.button(QMessageBox::Ok);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save sermon"));
        // The save fails with the reason, logs a warning, leaves the file byte for byte, and keeps
        // the sermon modified.
        QVERIFY(!b.saveSermon());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Save Failed"));
        QCOMPARE(answers.requests[0].text,
                 QString("The sermon could not be saved to %1.\n\n%2")
                     .arg(QDir::toNativeSeparators(path), reason));
        QCOMPARE(TestEnv::readFile(path), before);
        QVERIFY(b.isModified());
        QCOMPARE(answers.unexpected, 0);
    }

    // Load Their Version, failed -------------------------------------------------

    void theirVersionThatCannotBeReadLeavesMyCopyOpen()
    {
        const QString path = sermons() + "/Grace.odt";
        QDir().mkpath(sermons());
        writeSermon(path, "original");
        PromptAnswerer answers;
        SermonBuilder b;
        b.setClock([] { return QDateTime(QDate(2025, 3, 2), QTime(14, 5)); });
        b.loadSermon(path);
        manuscriptOf(b)->setPlainText("my edits");
        // Theirs arrived half synced: not a package at all.
        const QByteArray theirs("half of their file");
        // Bytes that are not a ZIP archive replace their version.
        QVERIFY(TestEnv::writeFile(path, theirs));
        QSignalSpy notices(&b, &SermonBuilder::syncNotice);
        // Load Their Version saves the copy first. Their file cannot be read, so Ok answers the
        // warning and the copy stays open.
        answers.choose(0);
        answers.button(QMessageBox::Ok);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not read sermon"));
        b.onFilesSynced({path});

        const QString copy = sermons() + "/Grace (my edits 2025-03-02 14.05).odt";
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[1].title, QString("Their Version Not Loaded"));
        QCOMPARE(answers.requests[1].text,
                 QString("\"Grace\" could not be opened: The file is not a ZIP archive. Your "
                         "edits were saved as \"Grace (my edits 2025-03-02 14.05)\", which stays "
                         "open here; their version is untouched."));
        QCOMPARE(notices.size(), 0);
        QCOMPARE(b.currentFile(), copy);
        QCOMPARE(manuscriptOf(b)->toPlainText(), QString("my edits"));
        QCOMPARE(recentList().first(), copy);

        // Ctrl+S writes the copy; theirs stays as it came.
        manuscriptOf(b)->append("more of mine");
        fileAction(b, "Save Sermon")->trigger();
        QCOMPARE(TestEnv::readFile(path), theirs);
        QVERIFY(SermonFile::load(copy).data.html.contains("more of mine"));
        QCOMPARE(answers.unexpected, 0);
    }

    // Text from other programs ----------------------------------------------------

    void everyOpenRouteDecodes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reason"); // empty: it opens
        // Every fixture is tried through each of the four routes.
        const QStringList routes = {"open", "recent", "calendar", "sync"};
        // Six encodings that must decode, and four files that must be refused with a fixed reason.
        const QStringList decoded = {"utf16le-bom.txt",         "utf16be-bom.txt",
                                     "windows1252-crlf.txt",    "meta-windows1252.html",
                                     "httpequiv-iso88591.html", "utf16-bom.html"};
        const QList<QPair<QString, QString>> refused = {
            {"tracked.docx", TextImport::wordProcessorReason()},
            {"tracked.pdf", TextImport::bookReason()},
            {"tracked.epub", TextImport::bookReason()},
            {"picture.png", TextImport::notTextReason()},
        };
        for (const QString& route : routes) {
            for (const QString& name : decoded)
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(route))
                    << name << route << QString();
            for (const auto& [name, reason] : refused)
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(route))
                    << name << route << reason;
        }
    }

    // Open, Recent Sermons, the calendar's "open sermon" (which asks the
    // editor to load the path) and a sync reload all reach the one reader.
    void everyOpenRouteDecodes()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, route);
        QFETCH(QString, reason);
        QByteArray bytes;
        // The PNG is made in memory, not read from the fixtures.
        if (fixture == "picture.png") {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "PNG"));
        } else {
            bytes = outsideFixture(fixture);
        }
        QDir().mkpath(sermons());
        const QString path = sermons() + "/" + fixture;
        const QString other = sermons() + "/other.txt";
        QVERIFY(TestEnv::writeFile(other, "other sermon"));

        PromptAnswerer answers;
        SermonBuilder b;
        // For the recent route the path is opened once so it is listed, then another file. For
        // sync it stays open. The other routes start from another file.
        if (route == "recent") {
            QVERIFY(TestEnv::writeFile(path, "listed before"));
            b.loadSermon(path);
            b.loadSermon(other);
        } else if (route == "sync") {
            QVERIFY(TestEnv::writeFile(path, "the version before"));
            b.loadSermon(path);
        } else {
            b.loadSermon(other);
        }
        QCOMPARE(answers.requests.size(), 0);
        // The fixture's bytes replace the placeholder text at the path.
        QVERIFY(TestEnv::writeFile(path, bytes));
        const QString before = manuscriptOf(b)->toHtml();
        const QString fileBefore = b.currentFile();
        const QStringList recentBefore = recentList();

        if (route == "open")
            answers.text(path);
        if (!reason.isEmpty()) {
            answers.button(QMessageBox::Ok);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not open sermon"));
        }
        if (route == "open") {
            fileAction(b, "Open Sermon...")->trigger();
        } else if (route == "recent") {
            QAction* entry = nullptr;
            for (QAction* action : recentMenu(b)->actions())
                if (action->text() == fixture)
                    entry = action;
            QVERIFY(entry);
            entry->trigger();
        } else if (route == "calendar") {
            b.loadSermon(path);
        } else {
            b.onFilesSynced({path});
        }

        // Whatever happens, the file keeps its bytes.
        QCOMPARE(TestEnv::readFile(path), bytes);
        if (reason.isEmpty()) {
            // Decoded: the sample line appears, with no NUL, U+FFFD or byte-order mark, and the
            // path is the current file.
            const QString text = manuscriptOf(b)->toPlainText();
            QVERIFY2(text.contains(kOutsideSample), qPrintable(text));
            QVERIFY(!text.contains(QChar(0)) && !text.contains(QChar(0xFFFD))
                    && !text.contains(QChar(0xFEFF)));
            QCOMPARE(b.currentFile(), path);
            return;
        }
        // Refused: one warning with the reason, the manuscript and file unchanged. For the sync
        // route the recent list is not compared.
        const PromptRequest& warning = answers.requests.last();
        QCOMPARE(warning.kind, PromptRequest::Warning);
        QCOMPARE(warning.title, QString("Open Sermon"));
        QCOMPARE(warning.text,
                 QString("The file %1 could not be opened.\n\n%2")
                     .arg(QDir::toNativeSeparators(path), reason));
        QCOMPARE(manuscriptOf(b)->toHtml(), before);
        QCOMPARE(b.currentFile(), fileBefore);
        if (route != "sync")
            QCOMPARE(recentList(), recentBefore);
        QCOMPARE(answers.unexpected, 0);
    }

    void pastedInkReads_data()
    {
        // 1 is Dark, 2 Light, 0 System Default; the palette decides the look under System Default.
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("lightPalette"); // the system's palette under the window
        QTest::newRow("Dark") << 1 << false;
        QTest::newRow("Light") << 2 << true;
        QTest::newRow("System Default, light palette") << 0 << true;
        QTest::newRow("System Default, dark palette") << 0 << false;
    }

    // A web page's text pasted, dropped, opened as .html and an AI reply:
    // every block reads on the manuscript's page; colours that read stay.
    void pastedInkReads()
    {
        QFETCH(int, theme);
        QFETCH(bool, lightPalette);
        // The palette is restored on leaving, even after a failed check.
        const QPalette systemPalette = QApplication::palette();
        QPalette palette = systemPalette;
        if (lightPalette) {
            palette.setColor(QPalette::Base, Qt::white);
            palette.setColor(QPalette::Text, Qt::black);
        } else {
            palette.setColor(QPalette::Base, QColor("#202020"));
            palette.setColor(QPalette::Text, QColor("#eeeeee"));
        }
        QApplication::setPalette(palette);
        const auto restore = qScopeGuard([&] { QApplication::setPalette(systemPalette); });

        const QByteArray web = outsideFixture("web-paste.html");
        const QString fragment = QString::fromUtf8(web);
        const QColor page(Palette::color(ColorRole::ManuscriptBackground, theme));
        // 4.5:1 is the contrast WCAG asks of body text. Red keeps its colour only on a page where
        // it reaches that.
        const bool redReads = contrast(QColor("#cc0000"), page) >= 4.5;
        const QStringList routes = {"paste", "drop", "open", "ai"};
        // Each route gets a fresh editor and answerer.
        for (const QString& route : routes) {
            PromptAnswerer answers;
            SermonBuilder b;
            b.applyTheme(theme);
            b.resize(900, 900);
            b.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b));
            ManuscriptEdit* edit = manuscriptOf(b);
            if (route == "paste") {
                auto* data = new QMimeData;
                data->setHtml(fragment);
                QApplication::clipboard()->setMimeData(data);
                edit->paste();
            } else if (route == "drop") {
                // Enter, move and drop are sent directly to the viewport at its centre. Each is
                // handled before sendEvent returns, so the stack data lives long enough.
                QMimeData data;
                data.setHtml(fragment);
                const QPoint at = edit->viewport()->rect().center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit->viewport(), &enter);
                QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit->viewport(), &move);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit->viewport(), &drop);
            } else if (route == "open") {
                const QString path = outside("web-paste.html");
                QVERIFY(TestEnv::writeFile(path, web));
                b.loadSermon(path);
            } else {
                QVERIFY(b.insertReply(fragment
                                            + "<p style=\"color:#111\">An AI reply in near "
                                              "black.</p>"));
            }
            // The text arrived whatever the route.
            QVERIFY2(edit->toPlainText().contains("red word"), qPrintable(route));
            // A short wait lets the layout settle before each block's look is read.
            QTest::qWait(50);

            for (const BlockLook& look : blockLooks(edit))
                QVERIFY2(look.ratio >= 4.5,
                         qPrintable(QString("%1: \"%2\" reads at %3:1 on %4")
                                        .arg(route, look.text)
                                        .arg(look.ratio)
                                        .arg(look.behind.name())));
            QTextDocument* document = edit->document();
            const QTextCharFormat red = document->find("red word").charFormat();
            QCOMPARE(red.hasProperty(QTextFormat::ForegroundBrush), redReads);
            if (redReads)
                QCOMPARE(red.foreground().color().name(), QString("#cc0000"));
            // The highlighted phrase keeps its yellow and its black ink.
            const QTextCharFormat marked = document->find("highlighted phrase").charFormat();
            QCOMPARE(marked.background().color().name(), QString("#ffff00"));
            QCOMPARE(marked.foreground().color().name(), QString("#000000"));
            // The near-black colour of the AI reply is dropped.
            if (route == "ai")
                QVERIFY(!document->find("An AI reply")
                             .charFormat()
                             .hasProperty(QTextFormat::ForegroundBrush));

            // No other grey in what a save keeps.
            const QString saved = sermons() + "/Pasted.odt";
            QDir().mkpath(sermons());
            answers.text(saved);
            QVERIFY(b.saveSermon());
            // The saved HTML may hold no grey other than black.
            const QString html = QJsonDocument::fromJson(dataMember(b.currentFile()))
                                     .object()
                                     .value("html")
                                     .toString();
            for (const QString& colour : statedColours(html)) {
                const bool grey = ReadableInk::isGrey(QColor(colour));
                QVERIFY2(!grey || colour == "#000000", qPrintable(route + ": " + colour));
            }
            // The file is removed, so the next route saves to the same name anew.
            QVERIFY(QFile::remove(b.currentFile()));
        }
    }

    // A word processor's document with comments, tracked changes and a
    // footnote says what became of them.
    void outsideOdtSaysWhatWasLeftOut()
    {
        QDir().mkpath(sermons());
        const QString path = sermons() + "/Tracked.odt";
        QVERIFY(TestEnv::writeFile(path, outsideFixture("tracked.odt")));
        PromptAnswerer answers;
        SermonBuilder b;
        answers.button(QMessageBox::Ok);
        b.loadSermon(path);
        const QString text = manuscriptOf(b)->toPlainText();
        // The deleted text and the comment are left out, and the footnote follows the text as
        // "[1]".
        QVERIFY(!text.contains("deleted") && !text.contains("Elder Sam"));
        QVERIFY(text.trimmed().endsWith("[1] See the letter to the Romans."));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Opened as Text Only"));
        QCOMPARE(answers.requests[0].text,
                 QString("\"Tracked.odt\" was last saved by another program, so only its "
                         "text was opened: its title, fields, preparation sheets and formatting "
                         "were not found. Saving it here keeps only what is shown; use Save As "
                         "to leave that file as it is. Comments and tracked changes were left "
                         "out. Footnotes follow the text."));
        QCOMPARE(answers.unexpected, 0);
    }

    // Colours the user picks, and copies between manuscripts, keep theirs
    // through a save and reopen, whatever the theme.
    void pickedAndCopiedColoursStay()
    {
        QDir().mkpath(sermons());
        PromptAnswerer answers;
        SermonBuilder first;
        // Theme 1 is Dark, the one the picked colour must survive.
        first.applyTheme(1);
        ManuscriptEdit* edit = manuscriptOf(first);
        edit->setPlainText("picked words");
        edit->selectAll();
        // The colour dialog is answered with #222222, set on the selection.
        answers.color(QColor("#222222"));
        first.findChild<QAction*>("textColorAction")->trigger();
        QCOMPARE(edit->document()->find("picked").charFormat().foreground().color().name(),
                 QString("#222222"));

        SermonBuilder second;
        second.applyTheme(1);
        edit->selectAll();
        edit->copy();
        // Copying puts the editor's own format on the clipboard; pasted into another manuscript,
        // the colour stays.
        QVERIFY2(QApplication::clipboard()->mimeData()->hasFormat(ManuscriptEdit::ownCopyFormat()),
                 qPrintable(QApplication::clipboard()->mimeData()->formats().join(", ")));
        manuscriptOf(second)->paste();
        QCOMPARE(manuscriptOf(second)
                     ->document()
                     ->find("picked")
                     .charFormat()
                     .foreground()
                     .color()
                     .name(),
                 QString("#222222"));

        const QString path = sermons() + "/Picked.odt";
        answers.text(path);
        // Saved and reopened in a dark editor, the colour is still #222222.
        QVERIFY(second.saveSermon());
        SermonBuilder reopened;
        reopened.applyTheme(1);
        reopened.loadSermon(path);
        QCOMPARE(manuscriptOf(reopened)
                     ->document()
                     ->find("picked")
                     .charFormat()
                     .foreground()
                     .color()
                     .name(),
                 QString("#222222"));
        QCOMPARE(answers.unexpected, 0);
    }

    // Packages last saved by another program -------------------------------------

    void textOnlyPackagesSaySoOnce_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::newRow("package without the data member") << "by hand";
        QTest::newRow("sermon re-saved by soffice") << "soffice";
    }

    void textOnlyPackagesSaySoOnce()
    {
        QFETCH(QString, maker);
        QDir().mkpath(sermons());
        const QString path = sermons() + "/Other_Writer.odt";
        // A package written by this program is converted by soffice into Sermons, which gives a
        // package without the data member.
        if (maker == "soffice") {
            const QString soffice = QStandardPaths::findExecutable("soffice");
            if (soffice.isEmpty())
                QSKIP("soffice is not installed (Debian's libreoffice-writer-nogui); the set-up "
                      "installs it");
            const QString folder = TestEnv::workDir() + "/ours";
            QDir().mkpath(folder);
            writeSermon(folder + "/Other_Writer.odt", "Paragraph of grace");
            QProcess p;
            // Output and errors are merged, so a missing result can show what soffice said.
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(soffice,
                    {"-env:UserInstallation="
                         + QUrl::fromLocalFile(TestEnv::sandbox() + "/tmp/lo-profile").toString(),
                     "--headless", "--norestore", "--convert-to", "odt", "--outdir", sermons(),
                     folder + "/Other_Writer.odt"});
            QVERIFY(p.waitForFinished(180000));
            QVERIFY2(QFileInfo::exists(path), p.readAll().constData());
        } else {
            const QByteArray content =
                "<?xml version=\"1.0\"?><office:document-content "
                "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                "<office:text><text:p>Paragraph of grace</text:p></office:text></office:body>"
                "</office:document-content>";
            QVERIFY(
                ZipArchive::write(path,
                                  {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                                   {"content.xml", content, false}}));
        }
        // Either way the package has no data member.
        QVERIFY(dataMember(path).isEmpty());

        PromptAnswerer answers;
        SermonBuilder b;
        answers.button(QMessageBox::Ok);
        b.loadSermon(path);
        QVERIFY(manuscriptOf(b)->toPlainText().contains("Paragraph of grace"));
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Information);
        QCOMPARE(answers.requests[0].title, QString("Opened as Text Only"));
        QCOMPARE(answers.requests[0].text,
                 QString("\"Other_Writer.odt\" was last saved by another program, so only its "
                         "text was opened: its title, fields, preparation sheets and formatting "
                         "were not found. Saving it here keeps only what is shown; use Save As "
                         "to leave that file as it is."));
        // A sync reload of the same file does not say it again.
        b.onFilesSynced({path});
        QCOMPARE(answers.requests.size(), 1);

        // Saving works as ever, and then it is our own package: no notice.
        line(b, "subjectEdit")->setText("Grace");
        QVERIFY(b.saveSermon());
        QVERIFY(!dataMember(path).isEmpty());
        SermonBuilder other;
        other.loadSermon(path);
        QCOMPARE(line(other, "subjectEdit")->text(), QString("Grace"));
        QCOMPARE(answers.requests.size(), 1);

        // Saved here, then written over by another program again: a reload
        // says so again.
        QVERIFY(ZipArchive::write(path,
                                  {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                                   {"content.xml", contentOf(path), false}}));
        answers.button(QMessageBox::Ok);
        b.onFilesSynced({path});
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].title, QString("Opened as Text Only"));
        QCOMPARE(answers.unexpected, 0);
    }
};

// Generates main, which creates the application object and runs each private slot of the class in
// turn, feeding each _data slot's rows to the test of the same name.
QTEST_MAIN(TestSermonFileEditor)
#include "tst_sermonfile_editor.moc"
