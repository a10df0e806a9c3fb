#include "core/readableink.h"

#include <QBrush>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ReadableInk {

namespace {

constexpr int kGreySpread = 24;

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A colour a format states, as the surface's rules see it.
struct Stated {
    bool present = false; // the format states this brush at all
    bool plain = false;   // a plain colour; a gradient or texture is not
    QColor color;
};

Stated stated(const QTextFormat& format, int property)
{
    Stated s;
    if (!format.hasProperty(property))
        return s;
    s.present = true;
    const QBrush brush = format.brushProperty(property);
    if (brush.style() == Qt::NoBrush) {
        // No brush is no colour: nothing to drop, nothing drawn.
        s.present = false;
        return s;
    }
    s.plain = brush.style() == Qt::SolidPattern;
    s.color = brush.color();
    return s;
}

// What stands behind a run of text: the colour it is drawn over, and
// whether an outside colour of its own is part of that.
struct Behind {
    QColor color;
    bool ownColour = false;
};

// The pass over the text as Qt built it. Every block is looked at once for
// its text; a coloured frame, cell or block first reads its text's inks to
// decide whether that colour stays.
class Pass
{
public:
    Pass(QTextDocument* document, const Surface& surface)
        : m_document(document)
        , m_surface(surface)
        , m_cursor(document)
    {
    }

    void run()
    {
        m_cursor.beginEditBlock();
        frame(m_document->rootFrame(), {m_surface.page, false});
        m_cursor.endEditBlock();
    }

private:
    bool reads(const QColor& ink, const QColor& under) const
    {
        return contrast(over(ink, under), under) >= kMinContrast;
    }

    // Whether every run between the positions that has no colour of its
    // own reads on `under`, by an ink of its own or the surface's.
    bool textReadsOn(int from, int to, const QColor& under) const
    {
        if (reads(m_surface.ink, under))
            return true;
        for (QTextBlock b = m_document->findBlock(from); b.isValid() && b.position() <= to;
             b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                const Stated background = stated(format, QTextFormat::BackgroundBrush);
                const QColor behind = background.plain && !isGrey(background.color)
                    ? over(background.color, under)
                    : under;
                const Stated foreground = stated(format, QTextFormat::ForegroundBrush);
                if (reads(m_surface.ink, behind))
                    continue;
                if (!foreground.plain || !reads(foreground.color, behind))
                    return false;
            }
        }
        return true;
    }

    // A frame's, cell's or block's background: false when it is to be
    // dropped; `inside` is what its text is drawn over then.
    bool keepsBackground(const QTextFormat& format, int from, int to, const Behind& behind,
                         Behind& inside) const
    {
        inside = behind;
        const Stated background = stated(format, QTextFormat::BackgroundBrush);
        if (!background.present)
            return true;
        if (!background.plain || isGrey(background.color))
            return false;
        const QColor under = over(background.color, behind.color);
        if (!textReadsOn(from, to, under))
            return false;
        inside = {under, true};
        return true;
    }

    void frame(QTextFrame* frame, const Behind& behind)
    {
        QTextFrameFormat format = frame->frameFormat();
        Behind inside;
        if (!keepsBackground(format, frame->firstPosition(), frame->lastPosition(), behind,
                             inside)) {
            format.clearProperty(QTextFormat::BackgroundBrush);
            frame->setFrameFormat(format);
        }
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            tableCells(table, inside);
            return;
        }
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame())
                this->frame(child, inside);
            else if (it.currentBlock().isValid())
                block(it.currentBlock(), inside);
        }
    }

    void tableCells(QTextTable* table, const Behind& behind)
    {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                // A spanned cell is met once, at its first row and column.
                if (cell.row() != row || cell.column() != column)
                    continue;
                QTextCharFormat format = cell.format();
                Behind inside;
                if (!keepsBackground(format, cell.firstPosition(), cell.lastPosition(), behind,
                                     inside)) {
                    format.clearProperty(QTextFormat::BackgroundBrush);
                    cell.setFormat(format);
                }
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame* child = it.currentFrame())
                        frame(child, inside);
                    else if (it.currentBlock().isValid())
                        block(it.currentBlock(), inside);
                }
            }
        }
    }

    void block(const QTextBlock& block, const Behind& behind)
    {
        QTextBlockFormat blockFormat = block.blockFormat();
        Behind inside;
        if (!keepsBackground(blockFormat, block.position(), block.position(), behind, inside)) {
            blockFormat.clearProperty(QTextFormat::BackgroundBrush);
            m_cursor.setPosition(block.position());
            m_cursor.setBlockFormat(blockFormat);
        }
        struct Run {
            int from;
            int to;
            QTextCharFormat format;
        };
        // Gathered first: a changed format may merge fragments under an
        // iterator.
        QList<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            text(format, inside);
            if (format != fragment.charFormat())
                runs.append({fragment.position(), fragment.position() + fragment.length(), format});
        }
        // The first block of a cell carries the cell's own format as its
        // block character format: only its ink is decided here.
        QTextCharFormat blockChar = block.charFormat();
        QTextCharFormat ink;
        if (blockChar.hasProperty(QTextFormat::ForegroundBrush))
            ink.setForeground(blockChar.foreground());
        text(ink, inside);
        if (!ink.hasProperty(QTextFormat::ForegroundBrush))
            blockChar.clearForeground();
        if (blockChar != block.charFormat()) {
            m_cursor.setPosition(block.position());
            m_cursor.setBlockCharFormat(blockChar);
        }
        for (const Run& run : std::as_const(runs)) {
            m_cursor.setPosition(run.from);
            m_cursor.setPosition(run.to, QTextCursor::KeepAnchor);
            m_cursor.setCharFormat(run.format);
        }
    }

    // One run of text: drops the colours that would not read.
    void text(QTextCharFormat& format, const Behind& behind) const
    {
        Stated foreground = stated(format, QTextFormat::ForegroundBrush);
        Stated background = stated(format, QTextFormat::BackgroundBrush);
        const bool foregroundStated = foreground.present;
        const bool backgroundStated = background.present;

        // Step 1: the other program's greys go, but for a grey ink on a
        // colour of its own that it reads on.
        if (background.present && (!background.plain || isGrey(background.color)))
            background = Stated();
        const auto greyPaired = [&]() {
            if (background.present)
                return reads(foreground.color, over(background.color, behind.color));
            return behind.ownColour && reads(foreground.color, behind.color);
        };
        if (foreground.present && foreground.plain && isGrey(foreground.color) && !greyPaired())
            foreground = Stated();

        // Step 2: an ink that does not read over what is behind it goes.
        QColor under = background.present ? over(background.color, behind.color) : behind.color;
        if (foreground.present && (!foreground.plain || !reads(foreground.color, under)))
            foreground = Stated();

        // Step 3: a background the text does not read on goes, and with it
        // an ink that read only there.
        if (background.present
            && !reads(foreground.present ? foreground.color : m_surface.ink, under)) {
            background = Stated();
            under = behind.color;
            if (foreground.present
                && (!reads(foreground.color, under)
                    || (isGrey(foreground.color) && !behind.ownColour)))
                foreground = Stated();
        }

        if (foregroundStated && !foreground.present)
            format.clearForeground();
        if (backgroundStated && !background.present)
            format.clearBackground();
    }

    QTextDocument* m_document;
    Surface m_surface;
    QTextCursor m_cursor;
};

} // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom)
{
    const double alpha = top.alphaF();
    if (alpha >= 1.0)
        return top.toRgb();
    const auto mix = [alpha](double t, double b) { return t * alpha + b * (1.0 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())),
                            float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

bool isGrey(const QColor& color)
{
    const QColor rgb = color.toRgb();
    const int high = std::max({rgb.red(), rgb.green(), rgb.blue()});
    const int low = std::min({rgb.red(), rgb.green(), rgb.blue()});
    return high - low <= kGreySpread;
}

void adapt(QTextDocument *document, const Surface &surface)
{
    if (!document || !surface.page.isValid() || !surface.ink.isValid())
        return;
    Pass(document, surface).run();
}

} // namespace ReadableInk
