#include "sermonfile.h"

#include "core/apppaths.h"
#include "core/errortext.h"
#include "core/htmlmeasure.h"
#include "core/pictureplaceholder.h"
#include "core/storebudget.h"
#include "core/textimport.h"
#include "core/wholefile.h"
#include "sermon/ziparchive.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace SermonFile {

namespace {

const QLatin1String kManifestName("META-INF/manifest.xml");
const QLatin1String kContentName("content.xml");
const QLatin1String kTextNamespace("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QLatin1String kDrawNamespace("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QLatin1String kXlinkNamespace("http://www.w3.org/1999/xlink");

// A run of spaces in content.xml is one element with a count; without a
// limit, a few bytes could ask for gigabytes of HTML.
constexpr int kMaxSpaceRun = 1000;

Loaded notReadable(const QString& reason)
{
    Loaded loaded;
    loaded.status = Loaded::Status::NotReadable;
    loaded.error = reason;
    return loaded;
}

Loaded refused(const QString& reason)
{
    Loaded loaded;
    loaded.status = Loaded::Status::Refused;
    loaded.error = reason;
    return loaded;
}

bool overBudget(const ManuscriptSize& size) { return !budgetRefusal(size).isEmpty(); }

} // namespace

HtmlMeasure::Limits manuscriptLimits()
{
    HtmlMeasure::Limits limits = HtmlMeasure::viewLimits();
    limits.chars = kMaxManuscriptChars;
    limits.elements = kMaxManuscriptElements;
    limits.written = kMaxManuscriptElements;
    limits.blockDepth = kMaxNesting;
    return limits;
}

ManuscriptSize manuscriptSize(const HtmlMeasure::Size& measured)
{
    ManuscriptSize size;
    size.chars = measured.chars;
    // Counted as a save writes them: an inline element open across
    // paragraphs once in each.
    size.elements = measured.elements + measured.carried;
    size.depth = measured.blockDepth;
    // Elements nested past what a view lays out are nesting too deep, of
    // whatever kind.
    if (measured.elementDepth > HtmlMeasure::kMaxNesting
        || measured.voidDepth > HtmlMeasure::kMaxVoidNesting)
        size.depth = qMax(size.depth, kMaxNesting + 1);
    size.tableDepth = measured.tableDepth;
    if (measured.hiddenTable)
        size.tableDepth = qMax(size.tableDepth, HtmlMeasure::kMaxTableNesting + 1);
    size.pictureSide = measured.pictureSide;
    size.cells = measured.cells;
    return size;
}

ManuscriptSize measureWritten(const QString& html)
{
    return manuscriptSize(HtmlMeasure::measure(HtmlMeasure::shown(html), manuscriptLimits()));
}

ManuscriptSize measureManuscript(const QString& text, bool isHtml)
{
    if (isHtml)
        return measureWritten(text);
    // Counted as Qt splits it into paragraphs and line breaks: the text
    // alone, without the line feeds its HTML puts between paragraphs.
    ManuscriptSize size = measurePlainArrival(text, false).html;
    size.chars -= size.elements - text.count(QChar(QChar::LineSeparator))
        - text.count(QChar(0x000B));
    return size;
}

QString budgetRefusal(const ManuscriptSize& size)
{
    if (size.chars > kMaxManuscriptChars)
        return tooMuchTextReason();
    if (size.elements > kMaxManuscriptElements)
        return tooManyElementsReason();
    if (size.depth > kMaxNesting)
        return nestedTooDeepReason();
    if (size.tableDepth > HtmlMeasure::kMaxTableNesting)
        return tablesNestedTooDeepReason();
    if (size.pictureSide > HtmlMeasure::kMaxPictureSide)
        return pictureTooLargeReason();
    if (size.cells > HtmlMeasure::kMaxTableCells)
        return tooManyCellsReason();
    return QString();
}

bool checkManuscript(const QString& text, bool isHtml, QString* reason)
{
    const QString refusal = budgetRefusal(measureManuscript(text, isHtml));
    if (refusal.isEmpty())
        return true;
    setError(reason, refusal);
    return false;
}

QString tooMuchTextReason()
{
    return QStringLiteral("It holds more than 4 MiB of manuscript text.");
}

QString tooManyElementsReason()
{
    return QStringLiteral("It holds more than 200,000 paragraphs or formatting elements.");
}

QString nestedTooDeepReason()
{
    return QStringLiteral("Its lists, tables or quotations are nested more than 64 deep.");
}

QString tablesNestedTooDeepReason()
{
    return QStringLiteral("Its tables are nested more than 8 deep.");
}

QString pictureTooLargeReason()
{
    return QStringLiteral("It asks for a picture more than 16,384 pixels wide or high.");
}

QString tooManyCellsReason() { return QStringLiteral("Its tables make more than 200,000 cells."); }

QString tooManyInsertedCellsReason()
{
    return QStringLiteral("Its tables make more than 20,000 cells.");
}

QString dataMemberName()
{
    return QStringLiteral("orvane_data.json");
}

QByteArray dataMember(const SermonData& data)
{
    return QJsonDocument(data.toJson()).toJson(QJsonDocument::Indented);
}

QByteArray withManifestEntry(const QByteArray& manifest)
{
    if (manifest.contains(dataMemberName().toUtf8()))
        return manifest;
    QByteArray amended = manifest;
    amended.replace("</manifest:manifest>",
                    " <manifest:file-entry manifest:full-path=\"orvane_data.json\" "
                    "manifest:media-type=\"application/json\"/>\n</manifest:manifest>");
    return amended;
}

namespace {

// A copy of the manuscript with the pictures it shows: the copy's own
// resources are the pictures the manuscript already loaded, so nothing is
// read or decoded again.
std::unique_ptr<QTextDocument> copyWithPictures(const QTextDocument& manuscript)
{
    // The manuscript is the copy's parent: a picture the copy has to load
    // goes through the editor's rules, never straight from the disk.
    std::unique_ptr<QTextDocument> copy(manuscript.clone(const_cast<QTextDocument*>(&manuscript)));
    copy->setUndoRedoEnabled(false);
    QSet<QString> seen;
    for (QTextBlock block = manuscript.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            const QUrl url(name);
            const QVariant picture = manuscript.resource(QTextDocument::ImageResource, url);
            if (picture.isValid())
                copy->addResource(QTextDocument::ImageResource, url, picture);
        }
    }
    return copy;
}

// The quality photos are packed at.
constexpr int kPackedJpegQuality = 90;

bool hasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

// Qt's ODF writer writes each paragraph of a table cell as a cell of its
// own, closes a list only at the next paragraph outside it, and writes a
// table inside a cell straight into the row: a word processor then shows
// cells that are not there, or drops the table. In the packing copy each
// cell therefore holds one paragraph: its paragraphs become lines of it, a
// list item's marker goes before its line, and a table inside it becomes
// lines of its own (cells apart by tabs).
QString listMarker(const QTextBlock& block)
{
    QTextList* list = block.textList();
    const QTextListFormat::Style style = list->format().style();
    const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare;
    const QString item = list->itemText(block);
    return bullet || item.isEmpty() ? QStringLiteral("\u2022 ") : item + QLatin1Char(' ');
}

void collectTables(QTextFrame* frame, QList<QTextTable*>& tables)
{
    // Innermost first: a table inside a cell is made lines before its cell.
    for (QTextFrame* child : frame->childFrames()) {
        collectTables(child, tables);
        if (auto* table = qobject_cast<QTextTable*>(child))
            tables.append(table);
    }
}

void oneParagraphPerCell(QTextTable* table)
{
    QTextDocument* document = table->document();
    QTextCursor cursor(document);
    for (int row = table->rows() - 1; row >= 0; --row) {
        for (int column = table->columns() - 1; column >= 0; --column) {
            const QTextTableCell cell = table->cellAt(row, column);
            // A merged cell is read once, at its first row and column.
            if (!cell.isValid() || cell.row() != row || cell.column() != column)
                continue;
            QList<QTextBlock> blocks;
            for (QTextBlock block = cell.firstCursorPosition().block();
                 block.isValid() && block.position() <= cell.lastPosition(); block = block.next())
                blocks.append(block);
            for (const QTextBlock& block : std::as_const(blocks)) {
                if (!block.textList())
                    continue;
                const QString marker = listMarker(block);
                block.textList()->remove(block);
                cursor.setPosition(block.position());
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                cursor.setBlockFormat(format);
                cursor.insertText(marker);
            }
            for (qsizetype i = blocks.size() - 1; i > 0; --i) {
                const QTextBlock before = blocks.at(i - 1);
                cursor.setPosition(before.position() + before.length() - 1);
                cursor.deleteChar();
                cursor.insertText(QString(QChar::LineSeparator));
            }
        }
    }
}

// A table inside a cell, as lines: its rows one a line, its cells apart by
// tabs.
void tableAsLines(QTextTable* table)
{
    QStringList rows;
    for (int row = 0; row < table->rows(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (!cell.isValid() || cell.row() != row || cell.column() != column)
                continue;
            QTextCursor text(cell.firstCursorPosition());
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cells.append(text.selectedText());
        }
        rows.append(cells.join(QLatin1Char('\t')));
    }
    QTextDocument* document = table->document();
    const int at = table->firstPosition() - 1;
    table->removeRows(0, table->rows());
    QTextCursor cursor(document);
    cursor.setPosition(at);
    const QString lines = rows.join(QChar(QChar::LineSeparator));
    cursor.insertText((cursor.atBlockStart() ? QString() : QString(QChar(QChar::LineSeparator)))
                      + lines
                      + (cursor.atBlockEnd() ? QString() : QString(QChar(QChar::LineSeparator))));
}

// A list item right before a table or section, or ending one.
bool listMeetsFrame(const QTextDocument& document, const QTextBlock& block)
{
    QTextFrame* frame = QTextCursor(block).currentFrame();
    if (frame && frame != document.rootFrame() && frame->lastCursorPosition().block() == block)
        return true;
    const QTextBlock next = block.next();
    return next.isValid() && QTextCursor(next).currentFrame() != frame;
}

// What Qt's ODF writer cannot write as a word processor reads it, changed
// in the packing copy: cells (oneParagraphPerCell, tableAsLines), and a
// list right before a table or section, or ending one, which it would write
// around them: an empty paragraph outside any list after such an item
// closes the list where it ends.
void makeWritable(QTextDocument& document)
{
    QList<QTextTable*> tables;
    collectTables(document.rootFrame(), tables);
    for (QTextTable* table : std::as_const(tables)) {
        const bool inCell = qobject_cast<QTextTable*>(table->parentFrame()) != nullptr;
        oneParagraphPerCell(table);
        if (inCell)
            tableAsLines(table);
    }

    QList<int> ends;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList() && listMeetsFrame(document, block))
            ends.append(block.position() + block.length() - 1);
    }
    QTextCursor cursor(&document);
    for (auto it = ends.crbegin(); it != ends.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
}

// Whether the manuscript holds anything the packing copy changes: pictures,
// tables, a list that meets a frame. Most sermons hold none, and Qt's writer
// is then given the manuscript itself.
bool needsPackingCopy(const QTextDocument& manuscript)
{
    QList<QTextTable*> tables;
    collectTables(manuscript.rootFrame(), tables);
    if (!tables.isEmpty())
        return true;
    for (QTextBlock block = manuscript.begin(); block.isValid(); block = block.next()) {
        if (block.textList() && listMeetsFrame(manuscript, block))
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    }
    return false;
}

// The largest frame a picture is written at, in the CSS pixels (96 to the
// inch) Qt's writer turns into points: 16 by 22 cm, about what a page's text
// holds.
constexpr qreal kMaxFrameWidth = 16 / 2.54 * 96;
constexpr qreal kMaxFrameHeight = 22 / 2.54 * 96;

// The image format with the frame a word processor shows the picture in:
// its stated size (one side stated, the other by the picture's ratio), else
// `pixels`; past 16 by 22 cm, the largest size within both, ratio kept. Qt's
// writer takes a frame as the pixels of what it is given otherwise (a 4032
// pixel photo as 3024 points) and a stated side without the other.
QTextImageFormat framedWithinPage(QTextImageFormat format, const QSize& pixels)
{
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth) && format.width() > 0;
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight) && format.height() > 0;
    if (pixels.isEmpty() && !(hasWidth && hasHeight))
        return format;
    qreal width = hasWidth ? format.width() : pixels.width();
    qreal height = hasHeight ? format.height() : pixels.height();
    if (hasWidth && !hasHeight && !pixels.isEmpty())
        height = width * pixels.height() / pixels.width();
    else if (hasHeight && !hasWidth && !pixels.isEmpty())
        width = height * pixels.width() / pixels.height();
    const qreal scale = std::min({qreal(1), kMaxFrameWidth / width, kMaxFrameHeight / height});
    format.setWidth(width * scale);
    format.setHeight(height * scale);
    return format;
}

// A held picture's frame: the size the text gives it, else its pixels, held
// within the page as every picture is.
void frameHeldPicture(QTextImageFormat& format, const QHash<QString, HeldPacking>& held)
{
    const auto found = held.constFind(QUrl(format.name()).toString());
    if (found != held.cend())
        format = framedWithinPage(format, found->size);
}

// The held pictures' bytes in place of the members Qt's writer made for
// their frames: stored, as a JPEG or PNG gains nothing from deflate.
QList<ZipArchive::Entry> heldMemberEntries(const QHash<QString, HeldPacking>& members)
{
    QList<ZipArchive::Entry> entries;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        ZipArchive::Entry entry;
        entry.name = it.key();
        entry.data = it->bytes;
        entry.stored = true;
        entries.append(entry);
    }
    return entries;
}

// The copy Qt's writer packs, never the manuscript itself: made writable
// (makeWritable), each picture as a JPEG of quality
// 90, or as a PNG when it has transparency (Qt's writer would make a PNG of
// every picture, a photo three times larger and slow to write).
// A held picture (`held`, heldPacking) is given as a 1x1 PNG at its
// frame's size, its member replaced after the writer ran.
std::unique_ptr<QTextDocument> packingCopy(const QTextDocument& manuscript,
                                           const QHash<QString, HeldPacking>& held)
{
    std::unique_ptr<QTextDocument> copy = copyWithPictures(manuscript);
    makeWritable(*copy);
    QSet<QString> prepared;
    QHash<QString, QSize> pixels; // of the pictures packed, by address
    QTextCursor cursor(copy.get());
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        struct Run {
            int from;
            int to;
            QTextImageFormat format;
        };
        QList<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString name = format.name();
            if (!prepared.contains(name)) {
                prepared.insert(name);
                // Decoded here, so the writer encodes what it is given
                // rather than copying bytes (a PNG photo) as they came.
                const QUrl url(name);
                const QVariant resource = copy->resource(QTextDocument::ImageResource, url);
                QImage image;
                if (resource.userType() == QMetaType::QImage
                    || resource.userType() == QMetaType::QPixmap)
                    image = qvariant_cast<QImage>(resource);
                else if (resource.userType() == QMetaType::QByteArray)
                    image = QImage::fromData(resource.toByteArray());
                if (PicturePlaceholder::isPlaceholder(image)) {
                    // A picture not shown is saved as its address alone:
                    // given no bytes, the writer packs nothing for it;
                    // one held as it was read is packed as that.
                    copy->addResource(QTextDocument::ImageResource, url,
                                      held.contains(url.toString()) ? standInPicture()
                                                                    : QByteArray());
                } else if (!image.isNull()) {
                    // An alpha channel with nothing transparent in it is no
                    // reason for a PNG.
                    if (image.hasAlphaChannel() && !hasTransparency(image))
                        image = image.convertToFormat(QImage::Format_RGB32);
                    copy->addResource(QTextDocument::ImageResource, url, image);
                    pixels.insert(name, image.size());
                }
            }
            if (pixels.contains(name))
                format = framedWithinPage(format, pixels.value(name));
            format.setQuality(kPackedJpegQuality);
            frameHeldPicture(format, held);
            runs.append({fragment.position(), fragment.position() + fragment.length(), format});
        }
        for (const Run& run : runs) {
            cursor.setPosition(run.from);
            cursor.setPosition(run.to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(run.format);
        }
    }
    return copy;
}

// Qt's ODF package of the manuscript with the amended manifest, the held
// pictures' own bytes and the data member `member` added. Qt's members stay as Qt compressed them.
bool packageWithMember(const QTextDocument& manuscript, const QByteArray& member,
                       QByteArray& package, QString* error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, QByteArrayLiteral("odf"));
    const bool copied = needsPackingCopy(manuscript);
    const QHash<QString, HeldPacking> held =
        copied ? heldPacking(manuscript) : QHash<QString, HeldPacking>();
    const std::unique_ptr<QTextDocument> copy = copied ? packingCopy(manuscript, held) : nullptr;
    const QTextDocument& packed = copy ? *copy : manuscript;
    if (!writer.write(&packed)) {
        setError(error, QStringLiteral("The manuscript could not be turned into an OpenDocument "
                                       "text."));
        return false;
    }
    const QByteArray plain = buffer.data();

    QList<ZipArchive::Entry> added;
    QByteArray content;
    QHash<QString, HeldPacking> heldByMember;
    if (ZipArchive::readEntryFromBytes(plain, kContentName, content)) {
        heldByMember = heldMembers(content, held);
        added.append(heldMemberEntries(heldByMember));
        bool mended = false;
        const QByteArray amended = mendWrittenContent(content, writtenStyles(packed), &mended);
        if (mended) {
            ZipArchive::Entry contentEntry;
            contentEntry.name = kContentName;
            contentEntry.data = amended;
            // Qt's writer deflated it once already in this save.
            contentEntry.fast = true;
            added.append(contentEntry);
        }
    }
    ZipArchive::Entry dataEntry;
    dataEntry.name = dataMemberName();
    dataEntry.data = member;
    added.append(dataEntry);
    QByteArray manifest;
    if (ZipArchive::readEntryFromBytes(plain, kManifestName, manifest)) {
        const QByteArray amended = withMediaTypes(withManifestEntry(manifest), heldByMember);
        if (amended != manifest) {
            ZipArchive::Entry manifestEntry;
            manifestEntry.name = kManifestName;
            manifestEntry.data = amended;
            added.append(manifestEntry);
        }
    }

    // Without its data member the sermon would reopen as text only, its
    // fields, sheets and formatting gone: that is no save.
    QString zipError;
    if (!ZipArchive::addOrReplaceInBytes(plain, added, package, &zipError)) {
        setError(error,
                 QStringLiteral("The sermon's fields could not be added to the package: %1")
                     .arg(zipError));
        return false;
    }
    return true;
}

} // namespace

QString saveRefusal(const SermonData& data, const QByteArray& member)
{
    const QString reason = budgetRefusal(measureWritten(data.html));
    if (!reason.isEmpty())
        return reason;
    // What the reader will measure, measured here the same way.
    return measureMember(member).refusal();
}

bool buildPackage(const QTextDocument& manuscript, const SermonData& data, QByteArray& package,
                  QString* error)
{
    return packageWithMember(manuscript, dataMember(data), package, error);
}

bool save(const QString& path, const QTextDocument& manuscript, const SermonData& data,
          QString* error, QByteArray* written, DocumentSize* measured)
{
    const QByteArray member = dataMember(data);
    // The reader's counts of the member (its manuscript read as the
    // reader's linear pass reads it) and of what the document holds.
    const DocumentSize size = measureDocument(manuscript, data, member.size());
    if (measured)
        *measured = size;
    QString reason = size.refusal();
    QByteArray package;
    if (reason.isEmpty() && packageWithMember(manuscript, member, package, &reason)
        && WholeFile::write(path, package, &reason)) {
        if (written)
            *written = std::move(package);
        return true;
    }
    qWarning() << "Could not save sermon to" << path << ":" << reason;
    setError(error, reason);
    return false;
}

void Loaded::applyFieldsTo(SermonData& fields, const QDate& today) const
{
    // Fields of the sermon open before belong to that sermon, not this file.
    fields.title = data.title;
    fields.subject = data.subject;
    fields.passage = data.passage;
    fields.date = data.date.isValid() ? data.date : today;
    fields.series = data.series;
    fields.part = data.part;
    fields.prep = data.prep;
}

bool manifestMarksEncryption(const QByteArray& package)
{
    // The element's local name after its prefix (any prefix) or as the
    // default namespace's; the tail of each piece is kept for the next, so
    // a name split between pieces is still found.
    static const QByteArray name("encryption-data");
    bool found = false;
    QByteArray carried;
    ZipArchive::readEntryFromBytes(
        package, kManifestName,
        [&](const char* data, qsizetype size) {
            carried.append(data, size);
            for (qsizetype at = carried.indexOf(name); at >= 0;
                 at = carried.indexOf(name, at + 1)) {
                const char before = at > 0 ? carried.at(at - 1) : '\0';
                if (before == ':' || before == '<') {
                    found = true;
                    return false;
                }
            }
            carried = carried.right(name.size());
            return true;
        },
        nullptr, kMaxContentXmlBytes);
    return found;
}

QString protectedReason(const QString& fileName)
{
    const QString reason = QStringLiteral(
        "is protected with a password. Open it in the program that protected it, save it "
        "without the password, then open it here.");
    if (fileName.isEmpty())
        return QStringLiteral("This file ") + reason;
    return QStringLiteral("\"%1\" ").arg(fileName) + reason;
}

QString damagedReason() { return QStringLiteral("Its text is damaged and could not be read."); }

Loaded readPackageBytes(const QByteArray& package, const QString& fileName)
{
    // Encrypted members read as garbage: a protected document is refused
    // before any of them is parsed, so it never opens empty to be saved
    // over.
    if (manifestMarksEncryption(package))
        return refused(protectedReason(fileName));
    // Each member is measured as it inflates; the JSON document and the XML
    // reader only ever see a member within budget.
    const MemberRead json = measureDataMember(package);
    if (json.refused)
        return refused(json.reason);
    if (json.found && !json.bytes.isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json.bytes, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            Loaded loaded;
            loaded.status = Loaded::Status::Loaded;
            loaded.source = Loaded::Source::DataMember;
            loaded.data = SermonData::fromJson(document.object());
            // The member's meter counted this text as it inflated, by the
            // count the save made of it (measureWritten): what passed is not
            // measured here again. What was measured is what the editor is
            // given.
            loaded.data.html = HtmlMeasure::shown(loaded.data.html);
            // The frames of Qt's text carry the pictures under the address
            // the html names them by; a text without pictures reads no more.
            if (loaded.data.html.contains(QLatin1String("<img"), Qt::CaseInsensitive)) {
                const MemberRead content = measureContentXml(package);
                if (content.found)
                    loaded.pictures = packedPictures(package, framedPictures(content.bytes),
                                                     &loaded.picturesNotRead);
            }
            return loaded;
        }
    }

    const MemberRead content = measureContentXml(package);
    if (content.refused)
        return refused(content.reason);
    if (!content.found)
        return notReadable(content.reason);
    Loaded loaded;
    loaded.status = Loaded::Status::Loaded;
    loaded.source = Loaded::Source::ContentXml;
    QString reason;
    ContentXmlParts parts;
    QStringList pictures;
    loaded.data.html = contentXmlToHtml(content.bytes, &reason, &parts, &pictures);
    loaded.commentsOrChangesLeftOut = parts.commentsOrChanges;
    loaded.notesFollowText = parts.notes;
    if (!reason.isEmpty())
        return refused(reason);
    // What came before an XML error opens; nothing before it is no text.
    if (parts.stoppedAtError && !parts.anythingRead)
        return refused(damagedReason());
    loaded.damaged = parts.stoppedAtError;
    QHash<QString, QString> members;
    for (const QString& picture : std::as_const(pictures))
        members.insert(picture, picture);
    loaded.pictures = packedPictures(package, members, &loaded.picturesNotRead);
    return loaded;
}

namespace {

// Checked before the file is opened: opening a FIFO would wait for a writer.
QString notAFileReason() { return QStringLiteral("It is not a regular file."); }

} // namespace

Loaded readPackage(const QString& path)
{
    const qint64 cap = ZipArchive::sizeCap();
    const QString tooLarge = QStringLiteral("The file is too large to be a sermon.");
    switch (StoreBudget::check(path, cap)) {
    case StoreBudget::Result::NotAFile:
        return notReadable(notAFileReason());
    case StoreBudget::Result::TooLarge:
        return notReadable(tooLarge);
    default:
        break;
    }
    // The time before the read: a change racing it is found by its bytes.
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return notReadable(file.errorString());
    // At most the cap, whatever the file grew to meanwhile.
    const QByteArray bytes = file.read(cap + 1);
    if (bytes.size() > cap)
        return notReadable(tooLarge);
    Loaded loaded = readPackageBytes(bytes, QFileInfo(path).fileName());
    if (loaded.isLoaded())
        loaded.stamp = DiskStamp::ofBytes(path, bytes, modified);
    return loaded;
}

namespace {

const QLatin1String kOfficeNamespace("urn:oasis:names:tc:opendocument:xmlns:office:1.0");

// A flat file whose root is an OpenDocument text: office:document, of the
// text type. A spreadsheet or drawing in the same form is not a sermon.
bool isFlatText(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        return xml.namespaceUri() == kOfficeNamespace && xml.name() == QLatin1String("document")
            && xml.attributes().value(kOfficeNamespace, QLatin1String("mimetype"))
            == QLatin1String("application/vnd.oasis.opendocument.text");
    }
    return false;
}

Loaded cannotOpen(const QString& reason)
{
    Loaded loaded;
    loaded.status = Loaded::Status::CannotOpen;
    loaded.error = reason;
    return loaded;
}

} // namespace

Loaded readFlatText(const QByteArray& bytes)
{
    if (!isFlatText(bytes))
        return cannotOpen(TextImport::wordProcessorReason());
    // The same byte count as a package's content.xml, before any parse.
    ContentXmlMeter meter;
    if (!meter.add(bytes.constData(), bytes.size()))
        return refused(meter.refusal());
    Loaded loaded;
    loaded.status = Loaded::Status::Loaded;
    loaded.source = Loaded::Source::ContentXml;
    QString reason;
    ContentXmlParts parts;
    loaded.data.html = contentXmlToHtml(bytes, &reason, &parts);
    if (!reason.isEmpty())
        return refused(reason);
    // As in a package: what came before an XML error opens.
    if (parts.stoppedAtError && !parts.anythingRead)
        return refused(damagedReason());
    loaded.damaged = parts.stoppedAtError;
    loaded.commentsOrChangesLeftOut = parts.commentsOrChanges;
    loaded.notesFollowText = parts.notes;
    return loaded;
}

Loaded load(const QString& path)
{
    Loaded loaded;
    const Kind kind = kindOf(path);
    if (kind == Kind::Package) {
        loaded = readPackage(path);
    } else if (kind == Kind::FlatText) {
        switch (StoreBudget::check(path, kMaxContentXmlBytes)) {
        case StoreBudget::Result::NotAFile:
            return cannotOpen(notAFileReason());
        case StoreBudget::Result::TooLarge:
            return refused(tooMuchTextReason());
        default:
            break;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return cannotOpen(file.errorString());
        const QByteArray bytes = file.read(kMaxContentXmlBytes + 1);
        if (bytes.size() > kMaxContentXmlBytes)
            return refused(tooMuchTextReason());
        loaded = readFlatText(bytes);
    } else {
        switch (StoreBudget::check(path, kMaxTextFileBytes)) {
        case StoreBudget::Result::NotAFile:
            loaded.status = Loaded::Status::CannotOpen;
            loaded.error = notAFileReason();
            return loaded;
        case StoreBudget::Result::TooLarge:
            return refused(tooMuchTextReason());
        default:
            break;
        }
        const QDateTime modified = QFileInfo(path).lastModified();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            loaded.status = Loaded::Status::CannotOpen;
            loaded.error = file.errorString();
            return loaded;
        }
        // Refused unread: no sermon manuscript is this large.
        if (file.size() > kMaxTextFileBytes)
            return refused(tooMuchTextReason());
        const QByteArray bytes = file.read(kMaxTextFileBytes + 1);
        if (bytes.size() > kMaxTextFileBytes)
            return refused(tooMuchTextReason());
        const bool isHtml = kind == Kind::Html;
        TextImport::Decoded decoded = TextImport::decode(bytes, isHtml);
        if (!decoded.ok()) {
            loaded.status = Loaded::Status::CannotOpen;
            loaded.error = decoded.refusal;
            return loaded;
        }
        loaded.strayBytes = decoded.strayBytes;
        loaded.firstStrayLine = decoded.firstStrayLine;
        QString text = std::move(decoded.text);
        if (!isHtml) {
            // A vertical tab is a word processor's line break; the editor
            // keeps it as a line separator instead of dropping it.
            text.replace(QChar(0x000B), QChar(0x2028));
        }
        QString reason;
        if (!checkManuscript(text, isHtml, &reason))
            return refused(reason);
        loaded.status = Loaded::Status::Loaded;
        loaded.stamp = DiskStamp::ofBytes(path, bytes, modified);
        if (isHtml) {
            loaded.source = Loaded::Source::HtmlFile;
            loaded.data.html = HtmlMeasure::shown(text);
        } else {
            loaded.source = Loaded::Source::TextFile;
            loaded.plainText = text;
        }
    }
    if (loaded.isLoaded() && loaded.data.title.isEmpty())
        loaded.data.title = titleFromFileName(path);
    return loaded;
}

namespace {

const QLatin1String kSvgNamespace("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");

// Reads past the element just started; true when it held any element.
bool skipElement(QXmlStreamReader& xml)
{
    bool held = false;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            held = true;
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return held;
}

// Elements whose content a word processor does not show as the text:
// changes and who made them, comments, declarations, index templates,
// hidden sections, pictures' names and embedded pictures, styles and
// scripts.
enum class Hidden { No, Changes, Comment, Other };

Hidden hiddenElement(const QXmlStreamReader& xml)
{
    const QStringView name = xml.name();
    if (name == QLatin1String("tracked-changes"))
        return Hidden::Changes;
    if (name == QLatin1String("annotation"))
        return Hidden::Comment;
    // Styles hold text of their own too: a date style's "/" between its
    // parts.
    if (name.endsWith(QLatin1String("-decls")) || name.endsWith(QLatin1String("-source"))
        || name == QLatin1String("binary-data") || name == QLatin1String("automatic-styles")
        || name == QLatin1String("styles") || name == QLatin1String("master-styles")
        || name == QLatin1String("scripts"))
        return Hidden::Other;
    if ((name == QLatin1String("title") || name == QLatin1String("desc"))
        && xml.namespaceUri() == kSvgNamespace)
        return Hidden::Other;
    // A flat text's document properties and view settings.
    if ((name == QLatin1String("meta") || name == QLatin1String("settings"))
        && xml.namespaceUri() == kOfficeNamespace)
        return Hidden::Other;
    if (name == QLatin1String("section")
        && xml.attributes().value(kTextNamespace, QLatin1String("display"))
            == QLatin1String("none"))
        return Hidden::Other;
    return Hidden::No;
}

// Reads past the tracked changes just started, gathering the changes that
// are deletions: a word processor may keep a deleted text in place, between
// the change's start and end marks. True when it held any change.
bool readTrackedChanges(QXmlStreamReader& xml, QSet<QString>& deletions)
{
    bool held = false;
    int depth = 1;
    QString region;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            held = true;
            ++depth;
            if (xml.name() == QLatin1String("changed-region"))
                region = xml.attributes().value(kTextNamespace, QLatin1String("id")).toString();
            else if (xml.name() == QLatin1String("deletion") && !region.isEmpty())
                deletions.insert(region);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return held;
}

} // namespace

QString contentXmlToHtml(const QByteArray& contentXml, QString* refusal, ContentXmlParts* parts,
                         QStringList* pictures)
{
    // The converted manuscript is measured as it grows: over the budget it
    // is refused as a whole, never cut to a part of the sermon.
    ManuscriptSize size;
    size.elements = 2;
    QString html = QStringLiteral("<html><body>");
    // A footnote's text is gathered apart and follows the document's text:
    // read where it stands, it would split its sentence in two.
    QStringList notes;
    QString note;
    QString citation;
    enum class InNote { No, Citation, Body } inNote = InNote::No;
    bool noteHasParagraph = false;
    bool sawText = false; // white space between elements is no text read
    // Deleted text kept in place, between its change's marks, shows nothing.
    QSet<QString> deletions;
    QString deleting;
    QXmlStreamReader xml(contentXml);
    while (!xml.atEnd()) {
        if (overBudget(size)) {
            setError(refusal, budgetRefusal(size));
            return QString();
        }
        QString& out = inNote == InNote::Body ? note : html;
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            const Hidden hidden = hiddenElement(xml);
            if (name == QLatin1String("change-start") || name == QLatin1String("change-end")) {
                const QString id =
                    xml.attributes().value(kTextNamespace, QLatin1String("change-id")).toString();
                if (name == QLatin1String("change-start") && deletions.contains(id))
                    deleting = id;
                else if (name == QLatin1String("change-end") && id == deleting)
                    deleting.clear();
                break;
            }
            if (hidden != Hidden::No) {
                const bool held = hidden == Hidden::Changes ? readTrackedChanges(xml, deletions)
                                                            : skipElement(xml);
                if (parts && hidden == Hidden::Comment)
                    parts->commentsOrChanges = true;
                if (parts && hidden == Hidden::Changes && held)
                    parts->commentsOrChanges = true;
                break;
            }
            if (name == QLatin1String("note")) {
                if (inNote != InNote::No) {
                    skipElement(xml); // no note stands in a note
                    break;
                }
                inNote = InNote::Citation;
                citation.clear();
                note.clear();
                noteHasParagraph = false;
                if (parts)
                    parts->notes = true;
            } else if (name == QLatin1String("note-body") && inNote == InNote::Citation) {
                const QString mark =
                    QLatin1Char('[') + citation.trimmed().toHtmlEscaped() + QLatin1Char(']');
                html += mark;
                size.chars += mark.size();
                note = mark + QLatin1Char(' ');
                size.chars += 1;
                inNote = InNote::Body;
            } else if (inNote == InNote::Body
                       && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                // One paragraph per note: its own paragraphs as lines.
                if (noteHasParagraph) {
                    note += QLatin1String("<br/>");
                    ++size.elements;
                }
                noteHasParagraph = true;
            } else if (name == QLatin1String("p")) {
                out += QLatin1String("<p>");
                ++size.elements;
            } else if (name == QLatin1String("h")) {
                out += QLatin1String("<h2>");
                ++size.elements;
            } else if (name == QLatin1String("line-break")) {
                out += QLatin1String("<br/>");
                ++size.elements;
            } else if (name == QLatin1String("tab")) {
                out += QLatin1String("&emsp;");
                ++size.chars;
            } else if (name == QLatin1String("image") && xml.namespaceUri() == kDrawNamespace) {
                const QString href =
                    xml.attributes().value(kXlinkNamespace, QLatin1String("href")).toString();
                if (!href.isEmpty()) {
                    html += QStringLiteral("<img src=\"%1\"/>").arg(href.toHtmlEscaped());
                    ++size.elements;
                    size.chars += href.size();
                    if (pictures && !pictures->contains(href))
                        pictures->append(href);
                }
            } else if (name == QLatin1String("s")) {
                bool ok = false;
                int count = xml.attributes().value(kTextNamespace, QLatin1String("c")).toInt(&ok);
                if (!ok || count < 1)
                    count = 1;
                count = qMin(count, kMaxSpaceRun);
                out += QStringLiteral("&nbsp;").repeated(count);
                size.chars += count;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name == QLatin1String("note") && inNote != InNote::No) {
                if (inNote == InNote::Citation) {
                    // A note without a body still keeps its mark in place.
                    const QString mark =
                        QLatin1Char('[') + citation.trimmed().toHtmlEscaped() + QLatin1Char(']');
                    html += mark;
                    size.chars += mark.size();
                } else {
                    notes.append(note.trimmed());
                    ++size.elements;
                }
                inNote = InNote::No;
            } else if (inNote == InNote::Body) {
                break;
            } else if (name == QLatin1String("p")) {
                out += QLatin1String("</p>");
            } else if (name == QLatin1String("h")) {
                out += QLatin1String("</h2>");
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (!deleting.isEmpty())
                break;
            size.chars += xml.text().size();
            if (!xml.isWhitespace())
                sawText = true;
            if (overBudget(size))
                break;
            if (inNote == InNote::Citation)
                citation += xml.text();
            else
                out += xml.text().toString().toHtmlEscaped();
            break;
        default:
            break;
        }
    }
    // A note cut off by an XML error keeps what was read of it.
    if (inNote == InNote::Body)
        notes.append(note.trimmed());
    if (parts) {
        parts->stoppedAtError = xml.hasError();
        parts->anythingRead = sawText || html.contains(QLatin1String("<img"));
    }
    if (overBudget(size)) {
        setError(refusal, budgetRefusal(size));
        return QString();
    }
    for (const QString& text : std::as_const(notes))
        html += QLatin1String("<p>") + text + QLatin1String("</p>");
    html += QLatin1String("</body></html>");
    return html;
}

QList<std::pair<QString, QString>> pictureFrames(const QByteArray& contentXml)
{
    QList<std::pair<QString, QString>> found;
    QXmlStreamReader xml(contentXml);
    // The names of the frames the reader is inside, and whether each has
    // given its image yet.
    QList<std::pair<QString, bool>> frames;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.namespaceUri() == kDrawNamespace) {
            if (xml.name() == QLatin1String("frame")) {
                frames.append(
                    {xml.attributes().value(kDrawNamespace, QLatin1String("name")).toString(),
                     false});
            } else if (xml.name() == QLatin1String("image") && !frames.isEmpty()
                       && !frames.last().first.isEmpty() && !frames.last().second) {
                const QString href =
                    xml.attributes().value(kXlinkNamespace, QLatin1String("href")).toString();
                if (!href.isEmpty()) {
                    found.append({frames.last().first, href});
                    frames.last().second = true;
                }
            }
        } else if (token == QXmlStreamReader::EndElement && xml.namespaceUri() == kDrawNamespace
                   && xml.name() == QLatin1String("frame") && !frames.isEmpty()) {
            frames.removeLast();
        }
    }
    return found;
}

QHash<QString, QString> framedPictures(const QByteArray& contentXml)
{
    QHash<QString, QString> members;
    for (const auto& [name, member] : pictureFrames(contentXml))
        if (!members.contains(name))
            members.insert(name, member);
    return members;
}

QHash<QString, QByteArray> packedPictures(const QByteArray& package,
                                          const QHash<QString, QString>& members,
                                          QStringList* notRead)
{
    QHash<QString, QByteArray> pictures;
    QHash<QString, QByteArray> byMember; // a member several frames show is read once
    qint64 total = 0;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        const QString& member = it.value();
        // Only a member of this package: never a link to a file or a place
        // outside it.
        if (member.isEmpty() || member.startsWith(QLatin1Char('/'))
            || member.contains(QLatin1Char(':')) || member.contains(QLatin1Char('\\'))
            || member.split(QLatin1Char('/')).contains(QLatin1String("..")))
            continue;
        auto found = byMember.constFind(member);
        if (found == byMember.cend()) {
            QByteArray bytes;
            bool overLimit = false;
            const bool read = ZipArchive::readEntryFromBytes(package, member, bytes, nullptr,
                                                             kMaxPackedPictureBytes, &overLimit);
            if (!read || total + bytes.size() > kMaxPackedPicturesBytes) {
                if (notRead && (overLimit || read))
                    notRead->append(it.key());
                continue;
            }
            total += bytes.size();
            found = byMember.insert(member, bytes);
        }
        pictures.insert(it.key(), *found);
    }
    return pictures;
}

QString openErrorTitle()
{
    return QStringLiteral("Open Sermon");
}

QString openErrorText()
{
    return QStringLiteral("This file couldn't be read as an OpenDocument (.odt) file.");
}

namespace {

// Pixel sizes as points at 96 pixels an inch. A printer lays the text out
// in its own pixels, 1200 an inch, where a 14px line would be under a point
// high; on paper a pixel is what it is on the screen.
qreal pointsForPixels(int pixels)
{
    return pixels * 72.0 / 96.0;
}

QTextCharFormat withPointSize(QTextCharFormat format)
{
    const int pixels = format.intProperty(QTextFormat::FontPixelSize);
    format.clearProperty(QTextFormat::FontPixelSize);
    if (pixels > 0)
        format.setFontPointSize(pointsForPixels(pixels));
    return format;
}

void pixelSizesAsPoints(QTextDocument& document)
{
    QFont font = document.defaultFont();
    if (font.pixelSize() > 0) {
        font.setPointSizeF(pointsForPixels(font.pixelSize()));
        document.setDefaultFont(font);
    }
    struct Run {
        int from;
        int to;
        QTextCharFormat format;
    };
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().hasProperty(QTextFormat::FontPixelSize)) {
            cursor.setPosition(block.position());
            cursor.setBlockCharFormat(withPointSize(block.charFormat()));
        }
        // Gathered first: a changed format may merge fragments under an
        // iterator.
        QList<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::FontPixelSize))
                runs.append({fragment.position(), fragment.position() + fragment.length(),
                             withPointSize(fragment.charFormat())});
        }
        for (const Run& run : runs) {
            cursor.setPosition(run.from);
            cursor.setPosition(run.to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(run.format);
        }
    }
}

// The height of `printed` in CSS pixels, laid out at the text width
// `writer` gives it (the page less the 2 cm margins print() keeps).
qreal heightOnPage(QTextDocument& printed, const QPdfWriter& writer)
{
    constexpr qreal kScreenDpi = 96;
    constexpr qreal kPrintMargin = 2 / 2.54 * kScreenDpi;
    const qreal width =
        writer.pageLayout().paintRect(QPageLayout::Inch).width() * kScreenDpi - 2 * kPrintMargin;
    printed.setTextWidth(std::max<qreal>(width, 1));
    const qreal height = printed.documentLayout()->documentSize().height();
    // print() lays out a copy of its own at the writer's resolution.
    printed.setPageSize(QSizeF());
    return height;
}

} // namespace

int pdfResolution(qreal height)
{
    for (const int dpi : {1200, 600, 300})
        if (height * dpi / 96 <= kMaxPdfDevicePixels)
            return dpi;
    return 150;
}

bool exportPdf(const QTextDocument& manuscript, const QString& path, const QString& title,
               QString* error)
{
    const std::unique_ptr<QTextDocument> printed = copyWithPictures(manuscript);
    pixelSizesAsPoints(*printed);
    // The PDF is painted in memory and written whole: a writer streaming into
    // the file cannot tell a full disk from success.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quillory"));
        writer.setTitle(title);
        writer.setResolution(pdfResolution(heightOnPage(*printed, writer)));
        printed->print(&writer);
    }
    QString reason;
    if (!pdf.isEmpty() && WholeFile::write(path, pdf, &reason))
        return true;
    if (reason.isEmpty())
        reason = QStringLiteral("Nothing was written.");
    qWarning() << "Could not export sermon PDF to" << path << ":" << reason;
    setError(error, reason);
    return false;
}

QString titleFromFileName(const QString& path)
{
    QString title = QFileInfo(path).completeBaseName();
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    return title;
}

QString slidesSidecarPath(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".slides");
}

Kind kindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("odt"))
        return Kind::Package;
    if (suffix == QLatin1String("fodt"))
        return Kind::FlatText;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")
        || suffix == QLatin1String("xhtml"))
        return Kind::Html;
    return Kind::Text;
}

bool isPackagePath(const QString& path) { return kindOf(path) == Kind::Package; }

QString withSuffix(const QString& path, const QString& suffix)
{
    const QString dotted = QLatin1Char('.') + suffix;
    if (path.isEmpty() || path.endsWith(dotted, Qt::CaseInsensitive))
        return path;
    return path + dotted;
}

QString proposedFileName(const QString& title, const QString& suffix)
{
    QString name = title.isEmpty() ? QStringLiteral("Sermon") : title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name + QLatin1Char('.') + suffix;
}

QString keepMineCopyPath(const QString& currentFile, const QDateTime& now)
{
    return copyPathBeside(currentFile, QStringLiteral("my edits"), now);
}

QString copyPathBeside(const QString& currentFile, const QString& word, const QDateTime& now)
{
    const QFileInfo info(currentFile);
    const QString suffix = isPackagePath(currentFile) ? info.suffix() : QStringLiteral("odt");
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName()
        + QStringLiteral(" (%1 %2)").arg(word, now.toString(QStringLiteral("yyyy-MM-dd HH.mm")));
    QString candidate = stem + QLatin1Char('.') + suffix;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char(' ') + QString::number(n) + QLatin1Char('.') + suffix;
    return candidate;
}

bool syncBatchConcerns(const QString& currentFile, const QStringList& paths)
{
    if (currentFile.isEmpty())
        return false;
    const QString file = QFileInfo(currentFile).absoluteFilePath();
    const QString slides = QFileInfo(slidesSidecarPath(currentFile)).absoluteFilePath();
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (absolute == file || absolute == slides)
            return true;
    }
    return false;
}

bool needsSaveLocationWarning(const QString& path, bool signedIn, bool warningOn,
                              const QString& dataRoot)
{
    if (!signedIn)
        return false;
    if (QFileInfo(path).absoluteFilePath().startsWith(dataRoot + QLatin1Char('/'),
                                                      Qt::CaseInsensitive)) {
        return false;
    }
    return warningOn;
}

QString pathInSermonsFolder(const QString& path)
{
    return AppPaths::dir(QStringLiteral("Sermons")) + QLatin1Char('/') + QFileInfo(path).fileName();
}

} // namespace SermonFile
