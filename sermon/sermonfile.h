#pragma once

#include "core/htmlmeasure.h"
#include "sermon/diskstamp.h"
#include "sermon/sermondata.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>

class QTextCursor;
class QTextDocument;

// The sermon file: an OpenDocument text package that any word processor
// opens, made by Qt's ODF writer from the manuscript, with one added member,
// "orvane_data.json", that gives the editor back exactly what it saved. Also
// the reading of .html and .txt sermons, the PDF export and the naming rules
// of sermon files. Needs no widget: the editor passes its QTextDocument and
// its fields.
namespace SermonFile {

// "orvane_data.json"
QString dataMemberName();

// ---- Budget
//
// Far above any real sermon, far below what would exhaust memory or freeze
// the editor: every manuscript from outside (a file, a sync, a snapshot, a
// paste) is measured in one linear pass before it reaches the text editor.

// Characters of manuscript text (HTML markup not counted).
constexpr qint64 kMaxManuscriptChars = qint64(4) * 1024 * 1024;
// HTML start tags, or lines of plain text.
constexpr qint64 kMaxManuscriptElements = 200000;
// Lists, tables, quotations and divs open at once.
constexpr int kMaxNesting = 64;
// Sizes checked before anything is inflated or read. The data member holds
// the editor's own HTML, which spends some 120 characters of style on every
// paragraph: a manuscript within the budgets above takes up to about 25 MiB
// there, and the editor must open every sermon it saved.
constexpr qint64 kMaxDataMemberBytes = qint64(64) * 1024 * 1024;
constexpr qint64 kMaxContentXmlBytes = qint64(64) * 1024 * 1024;
constexpr qint64 kMaxTextFileBytes = qint64(16) * 1024 * 1024;
// A picture a package carries is read up to this size, and its pictures
// together up to the total: past either the picture shows as the
// placeholder.
constexpr qint64 kMaxPackedPictureBytes = qint64(20) * 1024 * 1024;
constexpr qint64 kMaxPackedPicturesBytes = qint64(128) * 1024 * 1024;

struct ManuscriptSize {
    qint64 chars = 0;
    qint64 elements = 0;
    // Deepest nesting of lists, tables, quotations and divs; also past
    // kMaxNesting when other elements nest past a view's limits.
    int depth = 0;
    // Tables nested as Qt builds them; past HtmlMeasure::kMaxTableNesting
    // also when a table stands where Qt hides it.
    int tableDepth = 0;
    // The largest picture side the markup asks for, px.
    double pictureSide = 0;
    // Cells of its tables as Qt builds them (HtmlMeasure::Size::cells).
    qint64 cells = 0;
};

// The budgets of HTML as a manuscript, for HtmlMeasure.
HtmlMeasure::Limits manuscriptLimits();
// The manuscript's counts of an HTML measure.
ManuscriptSize manuscriptSize(const HtmlMeasure::Size& size);

// The save's count of manuscript HTML, the `html` of a data member or a
// snapshot: one pass as HtmlMeasure reads it, over HtmlMeasure::shown(html)
// (what the editor is given), stopping early once a budget is passed. An
// inline element left open across paragraphs counts once in every
// paragraph it reaches, as a save writes it again around each (Qt's own
// HTML never leaves one open). Every open of a package this program wrote
// and every snapshot restore runs it over the stored text before anything
// is built.
ManuscriptSize measureWritten(const QString& html);
// One pass over the text; stops early once a budget is passed. HTML is
// counted by measureWritten; plain text as Qt splits it into paragraphs.
ManuscriptSize measureManuscript(const QString& text, bool isHtml);
// Why a manuscript of that size is refused; empty when it is within budget.
QString budgetRefusal(const ManuscriptSize& size);
// True when the text is within every budget; else `reason` says which.
bool checkManuscript(const QString& text, bool isHtml, QString* reason = nullptr);

// The refusal reasons.
QString tooMuchTextReason();
QString tooManyElementsReason();
QString nestedTooDeepReason();
QString tablesNestedTooDeepReason();
QString pictureTooLargeReason();
QString tooManyCellsReason();
// "Its tables make more than 20,000 cells.": a paste or insert.
QString tooManyInsertedCellsReason();

// ---- What the editor holds
//
// One measure for the save, every open and every insert: the counts the
// reader makes of the data member a save would write. A document is
// measured as Qt writes it (its toHtml(), never a copy of it); text on its
// way in is measured as Qt will build it, before it reaches the document,
// and its counts are added to the document's.

// Fields and sheets: every string of the data member but the manuscript.
constexpr qint64 kMaxFieldChars = kMaxManuscriptChars;

struct DocumentSize {
    // The manuscript's HTML as the reader counts it; its table depth also
    // as Qt holds the tables.
    ManuscriptSize html;
    int frames = 0;          // tables and frames in one another (HTML nesting)
    qint64 fieldChars = 0;   // fields and sheets, keys included
    qint64 memberBytes = 0;  // the data member
    // Cells the text on its way in builds (measureInsert), within
    // HtmlMeasure::kMaxInsertedTableCells; 0 for a whole document.
    qint64 insertedCells = 0;

    // Why a sermon of that size is refused; empty within every budget.
    QString refusal() const;
};

// The document and the fields as a save writes them: `data.html` when it is
// filled (the save fills it with the document's toHtml()), else the
// document's toHtml(). The manuscript is counted as checkManuscript counts
// it, the other strings as DataMemberMeter does; the member's size is
// `memberBytes` when the member was built, else reckoned.
DocumentSize measureDocument(const QTextDocument& document, const SermonData& data,
                             qint64 memberBytes = -1);
// A sermon as a save wrote it, before anything is built: `data.html`
// counted by measureWritten (its tables as the frames Qt will make of
// them), the other strings and the member's size as measureDocument counts
// them. What measureDocument gave the save, this gives its reopen.
DocumentSize measureWrittenSermon(const SermonData& data);
// A data member alone, through DataMemberMeter.
DocumentSize measureMember(const QByteArray& member);

// Text on its way into a document, measured as Qt builds it. Plain text is
// split as Qt splits it into paragraphs (LF, CR, CRLF once, U+2029, U+FDD0,
// U+FDD1), U+2028 and a vertical tab being line breaks; nothing is built.
// `spans`: each paragraph carries a formatted run (the cursor's format).
// `plainBlocks`: the paragraphs have no block format of their own (text
// that replaces the whole manuscript, as setPlainText does), so each takes
// exactly the markup Qt writes around a plain paragraph; else a generous
// figure, for paragraphs that copy the format of the block they go into.
DocumentSize measurePlainArrival(const QString& text, bool spans = true,
                                 bool plainBlocks = false);
// HTML as Qt built it into a fragment (its toHtml(), without the head).
DocumentSize measureHtmlArrival(const QString& fragmentHtml);

// The document after the arrival goes in at `at` (tables and frames around
// it count), or in place of everything with `replacesAll`: the
// document's counts and the arrival's added, never a copy of the document.
// An arrival that joins the text also counts its own cells against
// HtmlMeasure::kMaxInsertedTableCells.
DocumentSize measureInsert(const QTextDocument& document, const SermonData& fields,
                           const QTextCursor& at, const DocumentSize& arrival,
                           bool replacesAll = false);

QString tooMuchFieldTextReason();

// ---- Writing

// The data member: the fields as indented JSON (keys in ascending order, a
// line feed at the end).
QByteArray dataMember(const SermonData& data);

// The manifest with a line listing the data member before each
// "</manifest:manifest>", unless it names the member already. Bytes in,
// bytes out: the manifest is not parsed.
QByteArray withManifestEntry(const QByteArray& manifest);

// Why a sermon must not be written, since reading it back would refuse it:
// its manuscript HTML (checkManuscript), its data member `member` over
// kMaxDataMemberBytes, or the member's strings as the reader measures them.
// Empty when it may be written.
QString saveRefusal(const SermonData& data, const QByteArray& member);

// The whole package in memory: Qt's ODF package of `manuscript` ("mimetype"
// first and stored), the amended manifest in its place, the data member of
// `data` last. `data.html` is written as given: the editor fills it with the
// same manuscript's toHtml(). False when Qt's writer fails or the data
// member cannot be added: a package without it would lose the fields.
bool buildPackage(const QTextDocument& manuscript, const SermonData& data, QByteArray& package,
                  QString* error = nullptr);

// What of the manuscript's formats Qt's ODF writer leaves out, by the
// styles it names them by: "p" + a block format's index, "c" + a character
// format's index.
struct WrittenStyles {
    // Heading blocks, with their levels.
    QHash<QString, int> headingLevels;
    // Right-to-left blocks.
    QSet<QString> rightToLeft;
    // Runs laid out at a size the writer does not write (a heading's size
    // step, a size in pixels): the point size the editor lays them out at.
    QHash<QString, qreal> pointSizes;
    // For each text:list Qt writes with a list style, in order: which of
    // the document's lists it holds items of (0 for the first list met, 1
    // for the next...). Qt names a list's text:list after its format,
    // which separate lists of one look share, and opens a new text:list
    // for a list's items after anything outside it.
    QList<int> lists;

    bool isEmpty() const;
};
// The styles of `document`, from its formats alone.
WrittenStyles writtenStyles(const QTextDocument& document);

// What a word processor reads of Qt's "content.xml", mended in one
// streamed pass: each paragraph whose style is named in `headingLevels`
// becomes a heading (text:h) at that outline level; a right-to-left
// paragraph's style gets style:writing-mode="rl-tb", and a run's style its
// size in points (pointSizes); the first text:list of each of the
// document's lists (by its list style) gets an xml:id, and each later one
// continues its numbering (text:continue-numbering, text:continue-list), as
// the editor numbers the items of one list across what stands between
// them; the tab Qt writes before each line break goes, except in a
// justified paragraph (fo:text-align="justify" in its style), where it
// keeps the line before the break from being spread (a tab typed there is
// a second one and stays). XML the pass cannot read comes back as it was,
// logged. `mended` says whether anything changed.
QByteArray mendWrittenContent(const QByteArray& contentXml, const WrittenStyles& styles,
                              bool* mended = nullptr);

// ---- Pictures packed as they were read
//
// A picture the editor leaves out for its limits keeps the bytes it was
// read with (HeldPictures); a save packs them as they are, never decoded,
// when they read as a JPEG or PNG. Qt's writer is given a 1x1 PNG at the
// frame's size in their place, and its member is then replaced by them.

// The picture addresses a document's text names, each once, in text order
// (as QUrl(name).toString(); tables' cells included).
QStringList pictureNames(const QTextDocument& document);
// A held picture as one save packs it.
struct HeldPacking {
    QByteArray bytes;     // as read
    QByteArray mediaType; // "image/jpeg" or "image/png"
    QSize size;           // its pixels, by its header
};
// The header's format when the bytes read as a JPEG or PNG of a valid
// size: "jpeg" or "png"; else empty.
QByteArray packableFormat(const QByteArray& bytes, QSize* size = nullptr);
// The held pictures one save of `manuscript` packs, by the address the text
// names them by: every one whose bytes read as a JPEG or PNG, the package's
// members first, then the others in text order while the pictures stay
// within kMaxPackedPicturesBytes together (past it an address or a
// data-folder file is left out: the text still holds or names it).
QHash<QString, HeldPacking> heldPacking(const QTextDocument& manuscript);
// The 1x1 PNG Qt's writer packs for a held picture.
QByteArray standInPicture();
// The members Qt's writer made for the held pictures' frames in
// `contentXml` (their draw:image's xlink:href), each with what replaces it.
QHash<QString, HeldPacking> heldMembers(const QByteArray& contentXml,
                                        const QHash<QString, HeldPacking>& packing);
// The manifest with the media type of each listed member set; bytes in,
// bytes out, as withManifestEntry.
QByteArray withMediaTypes(const QByteArray& manifest, const QHash<QString, HeldPacking>& members);
// The addresses of the sermon's package members `manuscript` names that no
// save can pack as they were read: not read (past a picture limit), no
// picture, or left out and neither JPEG nor PNG. While any is named, Save
// acts as Save As.
QStringList picturesNoSaveKeeps(const QTextDocument& manuscript);
// "Some of its pictures cannot be shown or saved here as they are, so
// saving asks for a new name and that file stays as it is."
QString picturesKeptAsTheyAreNotice();

// Checks the sermon (saveRefusal), builds the package and writes it to
// `path` once, all or nothing: the file is replaced only when every byte was
// written. True exactly when that write succeeded; otherwise the old file is
// untouched, the failure is logged with the path and `error` says why.
// `written` receives the bytes written and `measured` the sermon's counts,
// when given.
bool save(const QString& path, const QTextDocument& manuscript, const SermonData& data,
          QString* error = nullptr, QByteArray* written = nullptr,
          DocumentSize* measured = nullptr);

// ---- Reading

struct Loaded {
    enum class Status {
        Loaded,
        NotReadable, // an .odt that is neither a package with the data member nor with content.xml
        CannotOpen,  // an .html or text file that cannot be opened
        Refused,     // over a budget: error names which
    };
    enum class Source {
        None,
        DataMember,    // subject, passage, date, series, part and html come from the file
        ContentXml,    // a package without the data member: only the manuscript
        HtmlFile,
        TextFile,
    };
    Status status = Status::CannotOpen;
    Source source = Source::None;
    // title: the data member's when not empty, else from the file name.
    // subject, passage, series, part, prep: only from the data member. date:
    // only from the data member and only when valid. html: the manuscript as
    // HtmlMeasure::shown leaves it (what checkManuscript measured), except
    // for text files.
    SermonData data;
    QString plainText;  // the manuscript of a text file
    QString error;      // why it failed
    // HTML and text files read as UTF-8 but for these bytes, each read as
    // its Windows-1252 character, and the line of the first (TextImport).
    qint64 strayBytes = 0;
    qint64 firstStrayLine = 0;
    // content.xml only: what was left out, and whether notes follow the text.
    bool commentsOrChangesLeftOut = false;
    bool notesFollowText = false;
    // content.xml only: it stops at an XML error, and what came before it
    // is what was read. Saving over such a file would lose the rest.
    bool damaged = false;
    // What was read, as it was on disk (a file read by load()).
    DiskStamp stamp;
    // The pictures the package carries, by the address the manuscript names
    // them by: for the data member's html, the picture of the frame named
    // by that address; for another program's text, the member it names.
    QHash<QString, QByteArray> pictures;
    // Addresses whose member the package holds but past a picture limit
    // (kMaxPackedPictureBytes, or all together past
    // kMaxPackedPicturesBytes): not read.
    QStringList picturesNotRead;

    bool isLoaded() const { return status == Status::Loaded; }
    bool hasMetadata() const { return source == Source::DataMember; }
    bool isPlainText() const { return source == Source::TextFile; }

    // The editor's fields after this load. Nothing of the sermon open before
    // stays: a file without the data member gives empty fields, part 0 and
    // no sheets; a missing or unreadable date gives `today`. The manuscript
    // is left as it was.
    void applyFieldsTo(SermonData& fields, const QDate& today = QDate::currentDate()) const;
};

// Reads a package file: the data member first (names compared without regard
// to case; used when it parses as a JSON object), else "content.xml".
// A package whose manifest marks any member encrypted is refused before any
// member is parsed (protectedReason, naming `fileName`); a content.xml that
// stops at an XML error with nothing read is refused (damagedReason), and
// one with some text read opens it, `damaged` set.
Loaded readPackage(const QString& path);
Loaded readPackageBytes(const QByteArray& package, const QString& fileName = QString());

// True when the package's "META-INF/manifest.xml" holds an encryption-data
// element for any member (a password-protected document): a byte scan as
// the manifest inflates, nothing parsed.
bool manifestMarksEncryption(const QByteArray& package);
// "\"<fileName>\" is protected with a password. Open it in the program
// that protected it, save it without the password, then open it here."
QString protectedReason(const QString& fileName);
// "Its text is damaged and could not be read."
QString damagedReason();

// ---- Measuring members as they inflate
//
// A package's members are measured while they inflate, and inflating stops
// at the first budget passed: a small crafted file never makes the editor
// inflate or parse tens of MiB before it is refused.

// The data member as it arrives, a JSON scan that builds no document: the
// top-level "html" string fed through an HtmlMeasure::Meter as
// measureManuscript measures HTML (over what shown() leaves), every
// other string (fields, sheets, keys, values of unknown keys) counted
// together against kMaxManuscriptChars.
class DataMemberMeter
{
public:
    DataMemberMeter();
    ~DataMemberMeter();
    DataMemberMeter(const DataMemberMeter&) = delete;
    DataMemberMeter& operator=(const DataMemberMeter&) = delete;

    // False once a budget is passed.
    bool add(const char* data, qsizetype size);
    // The end of the member: what was left open counts as measureManuscript
    // would count it at the end of the text.
    void finish();
    ManuscriptSize htmlSize() const;
    qint64 otherChars() const;
    // Why the member is refused; empty while it is within budget.
    QString refusal() const;

private:
    struct State;
    State* d;
};

// content.xml as a byte scan that builds no tree: each '<' followed by a
// name's first byte is an element, counted against twice
// kMaxManuscriptElements (the converter keeps only some, but the XML reader
// pays for every one); each UTF-8 lead byte outside markup, and inside
// comments and CDATA sections, is a character.
class ContentXmlMeter
{
public:
    bool add(const char* data, qsizetype size);
    ManuscriptSize size() const { return m_size; }
    QString refusal() const;

private:
    ManuscriptSize m_size;
    enum class State { Text, AfterLt, Markup, Section } m_state = State::Text;
};

struct MemberRead {
    bool found = false;   // the member is there and was read whole, within budget
    bool refused = false; // over a budget: inflating stopped there
    QByteArray bytes;     // the member, when found
    QString reason;       // why it was refused, or why it could not be read
    qint64 inflated = 0;  // bytes the meter was given
};
// The data member of a package, measured as it inflates.
MemberRead measureDataMember(const QByteArray& package);
// "content.xml" of a package, measured as it inflates.
MemberRead measureContentXml(const QByteArray& package);

// Opens a sermon by kindOf(path): a package; a flat text read as a
// package's content.xml is (a file whose root is not an OpenDocument text is
// CannotOpen with TextImport::wordProcessorReason()); HTML or plain text,
// decoded by TextImport (a file that is not text is CannotOpen with its
// reason; `strayBytes` and `firstStrayLine` say where UTF-8 text held bytes
// read as Windows-1252). The title comes from the file name.
Loaded load(const QString& path);
// A flat OpenDocument text's bytes, as load reads them.
Loaded readFlatText(const QByteArray& bytes);

// What another word processor's "content.xml" held beside its text.
struct ContentXmlParts {
    bool commentsOrChanges = false; // comments or tracked changes, left out
    bool notes = false;             // footnotes or endnotes, after the text
    bool stoppedAtError = false;    // an XML error came before the document's end
    bool anythingRead = false;      // some text or picture came through
};

// The body of another word processor's "content.xml" as simple HTML, the
// text it shows there: paragraphs, headings (all as <h2>), line breaks,
// tabs (em spaces) and runs of spaces; every text escaped, formatting left
// out. Tracked changes, comments, declarations, index templates, hidden
// sections, pictures' names and embedded pictures give nothing; a note
// leaves "[1]" in place and follows the text as a paragraph "[1] ...".
// Pictures come as an <img> naming the address of each image, which
// `pictures` lists. Stops at the first XML error, keeping what was converted. A body over the
// manuscript budget gives an empty result and the reason in `refusal`: it is
// refused, never cut.
QString contentXmlToHtml(const QByteArray& contentXml, QString* refusal = nullptr,
                         ContentXmlParts* parts = nullptr, QStringList* pictures = nullptr);
// The address each picture frame of a package's "content.xml" is named by
// (its draw:name, as Qt's writer names it after the picture's address in
// the text) and the member its image names.
QHash<QString, QString> framedPictures(const QByteArray& contentXml);
// Every picture frame of "content.xml" in text order, as its name and the
// member its image names: one picture in the text twice is two frames of one
// name, each with a member of its own.
QList<std::pair<QString, QString>> pictureFrames(const QByteArray& contentXml);
// The members `members` names (address -> member) read from `package`:
// only relative member names, each within kMaxPackedPictureBytes, all
// within kMaxPackedPicturesBytes; a member missing or past a limit is left
// out.
// `notRead` receives the addresses whose member is there but past a limit.
QHash<QString, QByteArray> packedPictures(const QByteArray& package,
                                          const QHash<QString, QString>& members,
                                          QStringList* notRead = nullptr);

// "Open Sermon" / "This file couldn't be read as an OpenDocument (.odt) file."
QString openErrorTitle();
QString openErrorText();

// ---- PDF

// Prints the manuscript into a PDF (default page size and margins) written
// all or nothing; true only when the whole file was written. The resolution
// is pdfResolution's for the manuscript's height at the page's text width.
bool exportPdf(const QTextDocument& manuscript, const QString& path, const QString& title,
               QString* error = nullptr);

// Device pixels a printed document's layout may reach. Qt's fixed-point
// layout overflows past about 33.5 million, and well before that, from
// about 8 million on, pictures taller than a page hold its pagination for
// minutes; 4 million leaves room below both.
constexpr qreal kMaxPdfDevicePixels = 4194304;
// The resolution a document `height` CSS pixels tall (laid out at the
// page's text width at 96 dpi) is printed at: 1200 dpi, or else the highest
// of 600, 300 and 150 at which it stays within kMaxPdfDevicePixels; 150 when
// none does.
int pdfResolution(qreal height);

// ---- Names

// The title a file gives: its name without the last suffix, "_" read as a
// space (My_Sermon.final.odt -> "My Sermon.final").
QString titleFromFileName(const QString& path);

// The slide side file beside a sermon: folder, complete base name, ".slides".
QString slidesSidecarPath(const QString& path);

// How a sermon file is read, by its suffix (without regard to case):
// ".odt" a package; ".fodt" a flat OpenDocument text (the package's
// content in one XML file); ".html", ".htm", ".xhtml" HTML; any other
// suffix plain text.
enum class Kind { Package, FlatText, Html, Text };
Kind kindOf(const QString& path);

// True for a path the editor may write a package to: it ends with ".odt",
// without regard to case. A sermon opened from any other file (.fodt,
// .html, .txt, ...) is saved with Save As under an ".odt" name instead.
bool isPackagePath(const QString& path);

// The path with "." + suffix appended unless it ends with it already
// (without regard to case): a typed "Grace" becomes "Grace.odt".
QString withSuffix(const QString& path, const QString& suffix);

// The file name a save dialog proposes: the title + "." + suffix, or
// "Sermon." + suffix for an empty title. Slashes would send the file into a
// sub-folder, so they become "-".
QString proposedFileName(const QString& title, const QString& suffix);

// "Keep Mine as a Copy" after a sync changed the open sermon:
// "<folder>/<name> (my edits yyyy-MM-dd HH.mm).odt". An existing file is
// never replaced: " 2", " 3", ... go before the suffix. A sermon opened from
// .html or .txt gets ".odt", since the copy is saved as a package.
QString keepMineCopyPath(const QString& currentFile, const QDateTime& now);
// The rule of those copies with the word a parameter: "<folder>/<name>
// (<word> yyyy-MM-dd HH.mm).<suffix>", made unique the same way.
QString copyPathBeside(const QString& currentFile, const QString& word, const QDateTime& now);

// Whether a batch of files brought in by sync touches the open sermon: some
// path equals the sermon file or its slide side file (absolute paths,
// compared with case). False for a sermon never saved.
bool syncBatchConcerns(const QString& currentFile, const QStringList& paths);

// Whether "Save Outside Synced Folder" must be asked: signed in to sync, the
// warning switched on, and the file's absolute path not under dataRoot + "/"
// (compared without regard to case).
bool needsSaveLocationWarning(const QString& path, bool signedIn, bool warningOn,
                              const QString& dataRoot);

// "Save to QLY Folder Instead": the same file name in the Sermons folder.
QString pathInSermonsFolder(const QString& path);

} // namespace SermonFile
