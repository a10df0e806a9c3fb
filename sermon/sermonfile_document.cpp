// The one measure of what the editor holds: the document as a save would
// write it, counted by the reader's own meter, and text on its way in,
// counted as Qt will build it and added to the document's counts.
#include "sermonfile.h"

#include "core/storebudget.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace SermonFile {

namespace {

// Tables, and tables and frames, in one another below `frame`.
void frameDepths(QTextFrame* frame, int frames, int tables, int& deepestFrames, int& deepestTables)
{
    deepestFrames = qMax(deepestFrames, frames);
    deepestTables = qMax(deepestTables, tables);
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children) {
        const bool table = qobject_cast<QTextTable*>(child) != nullptr;
        frameDepths(child, frames + 1, tables + (table ? 1 : 0), deepestFrames, deepestTables);
    }
}

// The tables and frames around a place of the document.
void depthsAround(const QTextCursor& at, int& frames, int& tables)
{
    frames = 0;
    tables = 0;
    for (QTextFrame* frame = at.currentFrame(); frame && frame->parentFrame();
         frame = frame->parentFrame()) {
        ++frames;
        if (qobject_cast<QTextTable*>(frame))
            ++tables;
    }
}

// Bytes a string takes in the data member: UTF-8, with JSON's escapes.
qint64 jsonStringBytes(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r'
            || c == '\t')
            bytes += 2;
        else if (c < 0x20)
            bytes += 6;
        else if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
                 && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// The paragraph markup Qt writes around one plain paragraph, with a run of
// formatted text: a generous figure, so the estimate never falls short.
constexpr qint64 kParagraphMarkupBytes = 400;

// The markup Qt writes around one more paragraph of a document without
// formats of its own, as the data member holds it.
qint64 plainParagraphMarkupBytes()
{
    static const qint64 bytes = [] {
        QTextDocument one;
        one.setPlainText(QStringLiteral("x"));
        QTextDocument two;
        two.setPlainText(QStringLiteral("x\nx"));
        return jsonStringBytes(two.toHtml()) - jsonStringBytes(one.toHtml()) - 1;
    }();
    return bytes;
}

// The empty document's HTML as Qt writes it: what every document carries
// besides its paragraphs, and what an arrival's HTML carries too.
const QString& emptyDocumentHtml()
{
    static const QString html = QTextDocument().toHtml();
    return html;
}

void addCounts(DocumentSize& total, const DocumentSize& more)
{
    total.html.chars += more.html.chars;
    total.html.elements += more.html.elements;
    total.html.cells += more.html.cells;
    total.memberBytes += more.memberBytes;
}

} // namespace

QString tooMuchFieldTextReason()
{
    return QStringLiteral("Its fields and preparation sheets hold more than 4 MiB of text.");
}

QString DocumentSize::refusal() const
{
    const QString html = budgetRefusal(this->html);
    if (!html.isEmpty())
        return html;
    if (insertedCells > HtmlMeasure::kMaxInsertedTableCells)
        return tooManyInsertedCellsReason();
    if (frames > kMaxNesting)
        return nestedTooDeepReason();
    if (memberBytes > kMaxDataMemberBytes) {
        return QStringLiteral("Its manuscript and fields take more than %1, the most one sermon "
                              "file holds.")
            .arg(StoreBudget::sizeText(kMaxDataMemberBytes));
    }
    if (fieldChars > kMaxFieldChars)
        return tooMuchFieldTextReason();
    return QString();
}

DocumentSize measureMember(const QByteArray& member)
{
    DataMemberMeter meter;
    meter.add(member.constData(), member.size());
    meter.finish();
    DocumentSize size;
    size.html = meter.htmlSize();
    size.fieldChars = meter.otherChars();
    size.memberBytes = member.size();
    return size;
}

namespace {

// The counts of a sermon whose manuscript HTML is `html`.
DocumentSize measureSermonHtml(const QString& html, const SermonData& data, qint64 memberBytes)
{
    // The manuscript as the reader's linear pass counts it, in one piece;
    // the other strings as its data member meter counts them.
    DocumentSize size;
    size.html = measureWritten(html);
    SermonData fields = data;
    fields.html.clear();
    const QByteArray member = dataMember(fields);
    size.fieldChars = measureMember(member).fieldChars;
    size.memberBytes = memberBytes >= 0 ? memberBytes : member.size() + jsonStringBytes(html);
    return size;
}

} // namespace

DocumentSize measureWrittenSermon(const SermonData& data)
{
    DocumentSize size = measureSermonHtml(data.html, data, -1);
    // Qt makes a frame of each table and of nothing else it reads.
    size.frames = size.html.tableDepth;
    return size;
}

DocumentSize measureDocument(const QTextDocument& document, const SermonData& data,
                             qint64 memberBytes)
{
    const QString html = data.html.isEmpty() ? document.toHtml() : data.html;
    DocumentSize size = measureSermonHtml(html, data, memberBytes);
    int frames = 0;
    int tables = 0;
    frameDepths(document.rootFrame(), 0, 0, frames, tables);
    size.frames = frames;
    size.html.tableDepth = qMax(size.html.tableDepth, tables);
    return size;
}

DocumentSize measurePlainArrival(const QString& text, bool spans, bool plainBlocks)
{
    DocumentSize size;
    qint64 paragraphs = 1;
    qint64 breaks = 0;
    qint64 separatorChars = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (text[i].unicode()) {
        case '\r':
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
                ++i;
                ++separatorChars;
            }
            Q_FALLTHROUGH();
        case '\n':
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            ++paragraphs;
            ++separatorChars;
            break;
        case 0x2028:
        case 0x000B:
            ++breaks;
            break;
        default:
            break;
        }
    }
    // Each paragraph its element (and its run's), each line break a <br />;
    // the text, and a line feed between paragraphs.
    size.html.chars = n - separatorChars - breaks + paragraphs;
    size.html.elements = paragraphs * (spans ? 2 : 1) + breaks;
    const qint64 markup =
        plainBlocks && !spans ? plainParagraphMarkupBytes() : kParagraphMarkupBytes;
    size.memberBytes = jsonStringBytes(text) + paragraphs * markup;
    return size;
}

DocumentSize measureHtmlArrival(const QString& fragmentHtml)
{
    // The head and body tags are the document's already: only what follows
    // the body's start tag is new.
    qsizetype start = fragmentHtml.indexOf(QLatin1String("<body"));
    start = start < 0 ? 0 : fragmentHtml.indexOf(QLatin1Char('>'), start) + 1;
    const QStringView content = QStringView(fragmentHtml).mid(start);
    DocumentSize size;
    size.html = measureManuscript(content.toString(), true);
    // Only the manuscript's share of the member is new.
    size.memberBytes = jsonStringBytes(content);
    // Qt writes only tables nested in one another.
    size.frames = size.html.tableDepth;
    return size;
}

DocumentSize measureInsert(const QTextDocument& document, const SermonData& fields,
                           const QTextCursor& at, const DocumentSize& arrival, bool replacesAll)
{
    SermonData data = fields;
    DocumentSize size;
    int framesAround = 0;
    int tablesAround = 0;
    if (replacesAll) {
        const QTextDocument empty;
        data.html = emptyDocumentHtml();
        size = measureDocument(empty, data);
    } else {
        data.html.clear();
        size = measureDocument(document, data);
        depthsAround(at, framesAround, tablesAround);
    }
    addCounts(size, arrival);
    if (!replacesAll)
        size.insertedCells = arrival.html.cells;
    // Where the arrival goes in, a paragraph and a formatted run may split
    // in two: a line feed and two start tags more.
    size.html.chars += 1;
    size.html.elements += 2;
    size.html.depth = qMax(size.html.depth, framesAround + arrival.html.depth);
    size.frames = qMax(size.frames, framesAround + arrival.frames);
    size.html.tableDepth = qMax(size.html.tableDepth, tablesAround + arrival.html.tableDepth);
    size.html.pictureSide = qMax(size.html.pictureSide, arrival.html.pictureSide);
    return size;
}

} // namespace SermonFile
