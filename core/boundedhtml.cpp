#include "core/boundedhtml.h"

#include "core/htmlmeasure.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A point is 96/72 CSS pixels.
constexpr qreal kPixelsPerPoint = 96.0 / 72.0;
// A line of text is counted this much taller than its font.
constexpr qreal kLineSpacing = 1.2;
// What an average character takes of the line, as a share of the font size.
constexpr qreal kCharacterWidth = 0.5;
// What a held table row keeps: cell padding and cell borders on each side,
// the table's spacing and border. Together within kOrdinaryRowExtent.
constexpr qreal kHeldCellPadding = 6;
constexpr qreal kHeldCellBorder = 1;
constexpr qreal kHeldCellSpacing = 4;
constexpr qreal kHeldTableBorder = 1;

qreal held(qreal value, qreal limit)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, -limit, limit);
}

bool holdNumber(QTextFormat& format, int property, qreal limit)
{
    if (!format.hasProperty(property))
        return false;
    const QVariant value = format.property(property);
    if (value.typeId() == QMetaType::Int) {
        const int number = value.toInt();
        const int bounded = int(held(number, limit));
        if (bounded == number)
            return false;
        format.setProperty(property, bounded);
        return true;
    }
    bool isNumber = false;
    const qreal number = value.toReal(&isNumber);
    if (!isNumber)
        return false;
    const qreal bounded = held(number, limit);
    if (bounded == number)
        return false;
    format.setProperty(property, bounded);
    return true;
}

bool holdLength(QTextLength& length)
{
    qreal limit = 0;
    switch (length.type()) {
    case QTextLength::FixedLength:
        limit = BoundedHtml::kMaxFixedSide;
        break;
    case QTextLength::PercentageLength:
        limit = BoundedHtml::kMaxPercentage;
        break;
    default:
        return false;
    }
    const qreal bounded = held(length.rawValue(), limit);
    if (bounded == length.rawValue())
        return false;
    length = QTextLength(length.type(), bounded);
    return true;
}

bool holdLengthProperty(QTextFormat& format, int property)
{
    if (!format.hasProperty(property))
        return false;
    QTextLength length = format.lengthProperty(property);
    if (!holdLength(length))
        return false;
    format.setProperty(property, length);
    return true;
}

bool holdLengthList(QTextFormat& format, int property)
{
    if (!format.hasProperty(property))
        return false;
    QList<QTextLength> lengths = format.lengthVectorProperty(property);
    bool changed = false;
    for (QTextLength& length : lengths)
        changed |= holdLength(length);
    if (changed)
        format.setProperty(property, lengths);
    return changed;
}

// Holds every length of `format` to its limit, whatever kind of format it
// is: the properties of blocks, characters, frames, tables, cells and lists
// are all distinct.
bool holdFormat(QTextFormat& format)
{
    using BoundedHtml::kMaxCellLength;
    using BoundedHtml::kMaxFontLength;
    using BoundedHtml::kMaxMargin;
    using BoundedHtml::kMaxProportion;
    bool changed = false;
    for (int property :
         {QTextFormat::TableCellPadding, QTextFormat::TableCellSpacing, QTextFormat::FrameBorder,
          QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
          QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding,
          QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
          QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder})
        changed |= holdNumber(format, property, kMaxCellLength);
    for (int property :
         {QTextFormat::FrameMargin, QTextFormat::FrameTopMargin, QTextFormat::FrameBottomMargin,
          QTextFormat::FrameLeftMargin, QTextFormat::FrameRightMargin, QTextFormat::FramePadding,
          QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin, QTextFormat::BlockLeftMargin,
          QTextFormat::BlockRightMargin, QTextFormat::TextIndent})
        changed |= holdNumber(format, property, kMaxMargin);
    for (int property : {QTextFormat::BlockIndent, QTextFormat::ListIndent})
        changed |= holdNumber(format, property, BoundedHtml::kMaxIndentLevels);
    changed |= holdLengthProperty(format, QTextFormat::FrameWidth);
    changed |= holdLengthProperty(format, QTextFormat::FrameHeight);
    changed |= holdLengthList(format, QTextFormat::TableColumnWidthConstraints);
    changed |= holdNumber(format, QTextFormat::ImageWidth, BoundedHtml::kMaxFixedSide);
    changed |= holdNumber(format, QTextFormat::ImageHeight, BoundedHtml::kMaxFixedSide);

    changed |= holdNumber(format, QTextFormat::FontPixelSize, kMaxFontLength);
    changed |= holdNumber(format, QTextFormat::FontPointSize, kMaxFontLength / kPixelsPerPoint);
    changed |= holdNumber(format, QTextFormat::FontWordSpacing, kMaxFontLength);
    if (format.hasProperty(QTextFormat::FontLetterSpacing)) {
        const bool absolute = format.hasProperty(QTextFormat::FontLetterSpacingType)
            && format.intProperty(QTextFormat::FontLetterSpacingType) == QFont::AbsoluteSpacing;
        changed |= holdNumber(format, QTextFormat::FontLetterSpacing,
                              absolute ? kMaxFontLength : kMaxProportion);
    }
    if (format.hasProperty(QTextFormat::LineHeight)) {
        const int type = format.intProperty(QTextFormat::LineHeightType);
        if (type == QTextBlockFormat::ProportionalHeight)
            changed |= holdNumber(format, QTextFormat::LineHeight, kMaxProportion);
        else if (type != QTextBlockFormat::SingleHeight)
            changed |= holdNumber(format, QTextFormat::LineHeight, kMaxFontLength);
    }
    return changed;
}

// The font size a character format asks for, in pixels; 0 when it leaves
// the size to the document.
qreal fontPixels(const QTextCharFormat& format)
{
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.intProperty(QTextFormat::FontPixelSize);
    if (format.hasProperty(QTextFormat::FontPointSize))
        return format.doubleProperty(QTextFormat::FontPointSize) * kPixelsPerPoint;
    return 0;
}

// Holds the font size of `format` to the ordinary size; true when it
// changed.
bool holdFontToOrdinary(QTextCharFormat& format)
{
    if (fontPixels(format) <= BoundedHtml::kOrdinaryFontSize)
        return false;
    if (format.hasProperty(QTextFormat::FontPixelSize))
        format.setProperty(QTextFormat::FontPixelSize, int(BoundedHtml::kOrdinaryFontSize));
    else
        format.setProperty(QTextFormat::FontPointSize,
                           BoundedHtml::kOrdinaryFontSize / kPixelsPerPoint);
    return true;
}

// The height of one line of a block in pixels, as its line height asks,
// for a font of `font` pixels.
qreal lineHeightPixels(const QTextBlockFormat& format, qreal font)
{
    const qreal value = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::FixedHeight:
    case QTextBlockFormat::MinimumHeight:
        return value;
    case QTextBlockFormat::LineDistanceHeight:
        return font * kLineSpacing + value;
    case QTextBlockFormat::ProportionalHeight:
        return font * kLineSpacing * value / 100;
    default:
        return 0;
    }
}

void holdLineHeightToOrdinary(QTextBlockFormat& format)
{
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        format.setLineHeight(std::min<qreal>(format.lineHeight(), 100),
                             QTextBlockFormat::ProportionalHeight);
    else
        format.setLineHeight(std::min(format.lineHeight(), BoundedHtml::kOrdinaryLineHeight),
                             format.lineHeightType());
}

qreal excess(qreal value, qreal ordinary) { return value > ordinary ? value - ordinary : 0; }

// A table row or a frame, met at its first position in document order.
struct FrameEvent {
    int position = 0;
    QTextFrame* frame = nullptr;
    int row = -1; // a table's row, or -1 for the frame itself
};

void gatherFrames(QTextFrame* frame, std::vector<FrameEvent>& events)
{
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children) {
        events.push_back({child->firstPosition(), child, -1});
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            for (int row = 0; row < table->rows(); ++row)
                events.push_back({table->cellAt(row, 0).firstPosition(), table, row});
        }
        gatherFrames(child, events);
    }
}

class LengthHolder
{
public:
    // `spent` is what the document the text joins already spends of the
    // total. A holder that only measures changes nothing and gives, in
    // total(), what the document spends.
    enum class Mode { Hold, MeasureOnly };
    explicit LengthHolder(QTextDocument* document, qreal spent = 0, Mode mode = Mode::Hold)
        : m_document(document)
        , m_total(spent)
        , m_writes(mode == Mode::Hold)
    {
    }

    qreal total() const { return m_total; }

    int run()
    {
        QTextCursor cursor(m_document);
        if (m_writes)
            cursor.beginEditBlock();
        QTextFrame* root = m_document->rootFrame();
        QTextFrameFormat rootFormat = root->frameFormat();
        if (holdFormat(rootFormat) && m_writes) {
            root->setFrameFormat(rootFormat);
            ++m_changed;
        }
        std::vector<FrameEvent> events;
        gatherFrames(root, events);
        std::stable_sort(
            events.begin(), events.end(),
            [](const FrameEvent& a, const FrameEvent& b) { return a.position < b.position; });
        size_t next = 0;
        // A set: a text may hold a list per paragraph.
        QSet<QTextList*> lists;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
            while (next < events.size() && events[next].position <= block.position())
                frameEvent(events[next++]);
            if (QTextList* list = block.textList(); list && !lists.contains(list)) {
                lists.insert(list);
                QTextListFormat format = list->format();
                if (holdFormat(format) && m_writes) {
                    list->setFormat(format);
                    ++m_changed;
                }
            }
            holdBlock(block, cursor);
        }
        while (next < events.size())
            frameEvent(events[next++]);
        if (!m_writes)
            return 0;
        for (QTextTable* table : std::as_const(m_heldTables)) {
            QTextTableFormat format = table->format();
            format.setCellSpacing(std::min(format.cellSpacing(), kHeldCellSpacing));
            format.setBorder(std::min(format.border(), kHeldTableBorder));
            table->setFormat(format);
            ++m_changed;
        }
        cursor.endEditBlock();
        return m_changed;
    }

private:
    static void assign(QTextBlockFormat& to, const QTextFormat& from) { to = from.toBlockFormat(); }
    static void assign(QTextCharFormat& to, const QTextFormat& from) { to = from.toCharFormat(); }
    static void assign(QTextTableCellFormat& to, const QTextFormat& from)
    {
        to = from.toTableCellFormat();
    }

    // holdFormat over `format`, the document's format `index`: a text uses
    // a few formats many times over, and each is held once. Indices stay
    // while formats are added.
    template <typename Format>
    bool holdShared(int index, Format& format)
    {
        auto it = m_heldFormats.constFind(index);
        if (it == m_heldFormats.cend()) {
            QTextFormat held = format;
            // An invalid format stands for one that holds as it is.
            it = m_heldFormats.insert(index, holdFormat(held) ? held : QTextFormat());
        }
        if (!it->isValid())
            return false;
        assign(format, *it);
        return true;
    }

    // Adds `amount` to the total when it fits; false when it does not, and
    // the length is to be held to its ordinary size.
    bool spend(qreal amount)
    {
        if (amount <= 0)
            return true;
        if (m_total + amount > BoundedHtml::kMaxTotal)
            return false;
        m_total += amount;
        return true;
    }

    void frameEvent(const FrameEvent& event)
    {
        auto* table = qobject_cast<QTextTable*>(event.frame);
        if (event.row >= 0) {
            holdRow(table, event.row);
            return;
        }
        QTextFrameFormat format = event.frame->frameFormat();
        bool changed = holdFormat(format);
        const QTextLength height = format.height();
        if (height.type() == QTextLength::FixedLength
            && !spend(excess(height.rawValue(), BoundedHtml::kOrdinaryFixedHeight))) {
            format.setHeight(
                QTextLength(QTextLength::FixedLength, BoundedHtml::kOrdinaryFixedHeight));
            changed = true;
        }
        if (changed && m_writes) {
            event.frame->setFrameFormat(format);
            ++m_changed;
        }
    }

    void holdRow(QTextTable* table, int row)
    {
        const QTextTableFormat tableFormat = table->format();
        const qreal tableBorder = std::max<qreal>(0, tableFormat.border());
        const qreal padding = std::max<qreal>(0, tableFormat.cellPadding());
        struct Cell {
            QTextTableCell cell;
            QTextTableCellFormat format;
            bool changed = false;
        };
        QList<Cell> cells;
        qreal widest = 0;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (!cell.isValid() || cell.row() != row || cell.column() != column)
                continue;
            Cell entry{cell, cell.format().toTableCellFormat(), false};
            entry.changed = holdShared(cell.tableCellFormatIndex(), entry.format);
            const auto side = [&](int property, qreal fallback) {
                return entry.format.hasProperty(property)
                    ? std::max<qreal>(0, entry.format.doubleProperty(property))
                    : fallback;
            };
            const qreal extent = side(QTextFormat::TableCellTopPadding, padding)
                + side(QTextFormat::TableCellBottomPadding, padding)
                + side(QTextFormat::TableCellTopBorder, tableBorder)
                + side(QTextFormat::TableCellBottomBorder, tableBorder);
            widest = std::max(widest, extent);
            cells.append(entry);
        }
        const qreal rowExtent =
            std::max<qreal>(0, tableFormat.cellSpacing()) + 2 * tableBorder + widest;
        if (!spend(excess(rowExtent, BoundedHtml::kOrdinaryRowExtent))) {
            if (!m_heldTables.contains(table))
                m_heldTables.append(table);
            for (Cell& entry : cells) {
                QTextTableCellFormat& format = entry.format;
                // Only what lies above the ordinary size is set: every
                // property a cell carries of its own is one more the
                // layout reads for it.
                const auto hold = [&](int property, qreal fallback, qreal ordinary) {
                    const qreal value =
                        format.hasProperty(property) ? format.doubleProperty(property) : fallback;
                    if (value <= ordinary)
                        return;
                    format.setProperty(property, ordinary);
                    entry.changed = true;
                };
                for (int property :
                     {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
                      QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding})
                    hold(property, padding, kHeldCellPadding);
                // A cell without borders of its own takes the table's, which
                // is held with the table.
                for (int property :
                     {QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
                      QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder})
                    hold(property, 0, kHeldCellBorder);
            }
        }
        for (Cell& entry : cells) {
            if (!entry.changed || !m_writes)
                continue;
            entry.cell.setFormat(entry.format);
            ++m_changed;
        }
    }

    void holdBlock(const QTextBlock& block, QTextCursor& cursor)
    {
        QTextBlockFormat blockFormat = block.blockFormat();
        bool blockChanged = holdShared(block.blockFormatIndex(), blockFormat);
        QTextCharFormat blockCharFormat = block.charFormat();
        bool blockCharChanged = holdShared(block.charFormatIndex(), blockCharFormat);

        struct Run {
            int from;
            int to;
            QTextCharFormat format;
            bool changed;
        };
        // Gathered first: a changed format may merge fragments under an
        // iterator.
        QList<Run> runs;
        qreal font = fontPixels(blockCharFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            Run run{fragment.position(), fragment.position() + fragment.length(),
                    fragment.charFormat(), false};
            run.changed = holdShared(fragment.charFormatIndex(), run.format);
            font = std::max(font, fontPixels(run.format));
            if (run.format.isImageFormat()) {
                QTextImageFormat image = run.format.toImageFormat();
                const qreal height = image.height();
                if (image.hasProperty(QTextFormat::ImageHeight)
                    && !spend(excess(height, BoundedHtml::kOrdinaryFixedHeight))) {
                    if (image.hasProperty(QTextFormat::ImageWidth) && height > 0)
                        image.setWidth(image.width() * BoundedHtml::kOrdinaryFixedHeight / height);
                    image.setHeight(BoundedHtml::kOrdinaryFixedHeight);
                    run.format = image;
                    run.changed = true;
                }
            }
            runs.append(run);
        }

        const qreal topMargin = blockFormat.topMargin();
        const qreal bottomMargin = blockFormat.bottomMargin();
        if (!spend(excess(topMargin, BoundedHtml::kOrdinaryBlockMargin)
                   + excess(bottomMargin, BoundedHtml::kOrdinaryBlockMargin))) {
            blockFormat.setTopMargin(std::min(topMargin, BoundedHtml::kOrdinaryBlockMargin));
            blockFormat.setBottomMargin(std::min(bottomMargin, BoundedHtml::kOrdinaryBlockMargin));
            blockChanged = true;
        }

        const qreal lineHeight = lineHeightPixels(blockFormat, std::max<qreal>(font, 16));
        const qreal perLine = excess(font, BoundedHtml::kOrdinaryFontSize)
            + excess(lineHeight, BoundedHtml::kOrdinaryLineHeight);
        if (perLine > 0) {
            const qreal filled = block.length() * std::max<qreal>(font, 16) * kCharacterWidth;
            const qreal lines =
                std::max<qreal>(1, std::ceil(filled / BoundedHtml::kCountingLineWidth));
            if (!spend(lines * perLine)) {
                blockCharChanged |= holdFontToOrdinary(blockCharFormat);
                for (Run& run : runs)
                    run.changed |= holdFontToOrdinary(run.format);
                if (lineHeight > BoundedHtml::kOrdinaryLineHeight) {
                    holdLineHeightToOrdinary(blockFormat);
                    blockChanged = true;
                }
            }
        }

        if (!m_writes)
            return;
        if (blockChanged || blockCharChanged) {
            cursor.setPosition(block.position());
            if (blockChanged) {
                cursor.setBlockFormat(blockFormat);
                ++m_changed;
            }
            if (blockCharChanged) {
                cursor.setBlockCharFormat(blockCharFormat);
                ++m_changed;
            }
        }
        for (const Run& run : std::as_const(runs)) {
            if (!run.changed)
                continue;
            cursor.setPosition(run.from);
            cursor.setPosition(run.to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(run.format);
            ++m_changed;
        }
    }

    QTextDocument* m_document;
    qreal m_total = 0;
    const bool m_writes = true;
    int m_changed = 0;
    QList<QTextTable*> m_heldTables;
    QHash<int, QTextFormat> m_heldFormats;
};

// A document with no layout, where Qt builds the text: the resources it
// asks for while building (style sheets) are answered by `rules`, the
// document the text is meant for, and by nothing else.
class ScratchDocument : public QTextDocument
{
public:
    explicit ScratchDocument(QTextDocument* rules)
        : m_rules(rules)
    {
        setUndoRedoEnabled(false);
        takeSettings(*rules, this);
    }

    // The settings setHtml keeps and the built text depends on.
    static void takeSettings(const QTextDocument& from, QTextDocument* to)
    {
        to->setDefaultFont(from.defaultFont());
        to->setDefaultStyleSheet(from.defaultStyleSheet());
        to->setDefaultTextOption(from.defaultTextOption());
        to->setDocumentMargin(from.documentMargin());
        to->setIndentWidth(from.indentWidth());
        to->setBaseUrl(from.baseUrl());
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant answer;
        if (m_rules)
            QMetaObject::invokeMethod(m_rules, "loadResource", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVariant, answer), Q_ARG(int, type),
                                      Q_ARG(QUrl, name));
        return answer;
    }

private:
    QTextDocument* m_rules;
};

// The text edit whose document `document` is, when one owns it: the view
// that lays out what is inserted into it.
QTextEdit* viewOf(QTextDocument* document)
{
    for (QObject* owner = document->parent(); owner; owner = owner->parent()) {
        if (auto* edit = qobject_cast<QTextEdit*>(owner))
            return edit->document() == document ? edit : nullptr;
    }
    return nullptr;
}

bool hasLayout(const QTextDocument* document)
{
    return document->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly);
}

// The markup pass: what Qt shows of `html`, or nothing when it nests past
// what a view lays out.
bool passMarkup(const QString& html, QString* shown)
{
    *shown = HtmlMeasure::shown(html);
    return HtmlMeasure::fitsView(*shown);
}

// Builds `shown` into `document` (which has no layout), holds its lengths,
// the total counted on from what `joins` (the document the text goes into,
// if it joins one) spends, and, for outside text, makes its colours
// readable.
void build(QTextDocument* document, const QString& shown, const BoundedHtml::Origin& origin,
           QTextDocument* joins = nullptr)
{
    document->setHtml(shown);
    LengthHolder own(document);
    own.run();
    // Most text spends nothing of the total, and what it joins need not be
    // read. Text that does is held again from what the other document
    // spends: that holds what one pass from there would, since every length
    // the first pass held lies past the second's point too.
    if (joins && own.total() > 0) {
        const qreal spent = BoundedHtml::spentTotal(joins);
        if (spent > 0)
            LengthHolder(document, spent).run();
    }
    if (origin.isOutside())
        ReadableInk::adapt(document, origin.surface());
}

// Puts the whole text of `built` in place of `target`'s, as setHtml would,
// in one step without undo.
void handOver(const QTextDocument& built, QTextDocument* target)
{
    const bool undo = target->isUndoRedoEnabled();
    target->setUndoRedoEnabled(false);
    target->clear();
    QTextCursor cursor(target);
    cursor.beginEditBlock();
    if (built.isEmpty()) {
        const QTextCursor from(const_cast<QTextDocument*>(&built));
        cursor.setBlockFormat(from.blockFormat());
        cursor.setBlockCharFormat(from.blockCharFormat());
    } else {
        cursor.insertFragment(QTextDocumentFragment(&built));
    }
    target->rootFrame()->setFrameFormat(built.rootFrame()->frameFormat());
    target->setMetaInformation(QTextDocument::DocumentTitle,
                               built.metaInformation(QTextDocument::DocumentTitle));
    cursor.endEditBlock();
    target->setUndoRedoEnabled(undo);
    target->setModified(false);
}

} // namespace

namespace BoundedHtml {

int holdLengths(QTextDocument* document) { return LengthHolder(document).run(); }

qreal spentTotal(QTextDocument* document)
{
    LengthHolder measure(document, 0, LengthHolder::Mode::MeasureOnly);
    measure.run();
    return measure.total();
}

bool setContent(QTextDocument* document, const QString& html, const Origin& origin)
{
    QString shown;
    if (!passMarkup(html, &shown))
        return false;
    if (!hasLayout(document)) {
        // Nothing lays this document out yet: the text is built in place.
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        build(document, shown, origin);
        document->setUndoRedoEnabled(undo);
        document->setModified(false);
        return true;
    }
    ScratchDocument scratch(document);
    build(&scratch, shown, origin);
    shown = QString();
    handOver(scratch, document);
    return true;
}

ScrollBarHeld::ScrollBarHeld(QAbstractScrollArea* view)
{
    if (!view || !view->isVisible() || view->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return;
    m_view = view;
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

ScrollBarHeld::~ScrollBarHeld()
{
    if (m_view)
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool setContentInPlace(QTextDocument* document, const QString& html, const Origin& origin)
{
    QString shown;
    if (!passMarkup(html, &shown))
        return false;
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    // Qt's layout lays out nothing while its document's page size is null
    // (a text edit not yet shown has one). An edit block cannot stand in:
    // the tables to hold are found only once it ends. The page comes back
    // once every length is held, and the layout sees the text once.
    const QSizeF page = document->pageSize();
    document->setPageSize(QSizeF(0, 0));
    build(document, shown, origin);
    shown = QString();
    document->setPageSize(page);
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    return true;
}

bool show(QTextEdit* view, const QString& html, const Origin& origin)
{
    const ScrollBarHeld heldBar(view);
    if (!setContent(view->document(), html, origin))
        return false;
    view->setTextCursor(QTextCursor(view->document()));
    return true;
}

bool fragment(const QString& html, QTextDocument* resources, const Origin& origin,
              Placement placement, QTextDocumentFragment* fragment, QTextBlockFormat* firstBlock)
{
    *fragment = QTextDocumentFragment();
    QString shown;
    if (!passMarkup(html, &shown))
        return false;
    ScratchDocument scratch(resources);
    build(&scratch, shown, origin, placement == Placement::Joins ? resources : nullptr);
    shown = QString();
    *fragment = QTextDocumentFragment(&scratch);
    if (firstBlock) {
        // A list's or table's own formats belong to this document alone.
        const QTextBlock first = scratch.begin();
        const bool plain =
            !first.textList() && QTextCursor(first).currentFrame() == scratch.rootFrame();
        *firstBlock = plain ? first.blockFormat() : QTextBlockFormat();
        firstBlock->clearProperty(QTextFormat::ObjectIndex);
    }
    return true;
}

bool insert(QTextCursor& cursor, const QString& html, const Origin& origin)
{
    QTextDocumentFragment built;
    if (!fragment(html, cursor.document(), origin, Placement::Joins, &built))
        return false;
    const ScrollBarHeld heldBar(viewOf(cursor.document()));
    cursor.insertFragment(built);
    return true;
}

} // namespace BoundedHtml
