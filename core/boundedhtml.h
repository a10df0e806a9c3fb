#pragma once

#include "core/readableink.h"

#include <QString>
#include <QTextDocumentFragment>

class QAbstractScrollArea;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;
class QTextEdit;

// The one way HTML becomes a text document or a fragment of one. Qt lays out
// whatever lengths markup asks for, and its fixed-point layout overflows past
// about 33.5 million device pixels: one cell padding of 99,999,999 px, or
// thousands of paragraphs each a few thousand pixels tall, hold a view or a
// print for minutes. So the text is built first in a document of its own
// that has no layout, with the resource rules of the document it is meant
// for; every length Qt built is held to its limit, and all of them together
// to one total; only then is the text handed into the document that lays it
// out and draws it.
//
// A length past its limit is held, not refused: the text shows whole. The
// markup pass (HtmlMeasure::fitsView over what Qt shows) still refuses
// markup nested past what a view can lay out.
//
// Every call states whose text it is: text from outside the program gives
// the Surface it is shown on, so that its colours are made readable there;
// the program's own markup says OwnMarkup.
namespace BoundedHtml {

// Limits of single lengths, in CSS pixels (96 an inch); a negative length is
// held to minus its limit.
// Cell padding and spacing; table, frame and cell borders.
constexpr qreal kMaxCellLength = 512;
// Table and frame margins and padding; block margins; text indent.
constexpr qreal kMaxMargin = 2048;
// Block and list indent, in levels.
constexpr int kMaxIndentLevels = 50;
// Fixed widths and heights of tables, frames, columns and pictures.
constexpr qreal kMaxFixedSide = 16384;
// Widths and heights given as a share of the page.
constexpr qreal kMaxPercentage = 100;
// Font size; fixed or minimum line height; letter and word spacing.
constexpr qreal kMaxFontLength = 1000;
// Proportional line height and letter spacing, in percent.
constexpr qreal kMaxProportion = 1000;

// The part of each length above its ordinary size, added up in document
// order, may come to this much in one document; past it, each further
// length is held to its ordinary size.
constexpr qreal kMaxTotal = 2000000;
// The ordinary sizes: text within them adds nothing to the total.
constexpr qreal kOrdinaryBlockMargin = 48;   // each of a block's top and bottom margins
constexpr qreal kOrdinaryRowExtent = 32;     // a table row's padding, spacing and borders
constexpr qreal kOrdinaryFixedHeight = 1000; // a fixed height
constexpr qreal kOrdinaryFontSize = 72;      // per line of a block
constexpr qreal kOrdinaryLineHeight = 100;   // per line of a block
// The width at which a block's characters are counted into lines.
constexpr qreal kCountingLineWidth = 400;

// Whose text is being built: text from outside is shown on a Surface, and
// its colours are made readable there; the program's own markup keeps its
// colours. There is no default: each caller says which.
enum OwnMarkupTag { OwnMarkup };
class Origin
{
public:
    Origin(const Surface& surface)
        : m_surface(surface)
        , m_outside(true)
    {
    }
    Origin(OwnMarkupTag) {}
    bool isOutside() const { return m_outside; }
    const Surface& surface() const { return m_surface; }

private:
    Surface m_surface;
    bool m_outside = false;
};

// Replaces the whole text of `view` with `html`, as QTextEdit::setHtml
// would: no undo step, not modified, the cursor at the start. Resources
// follow the view's rules. False (and the view unchanged) when the markup
// pass refuses the text.
bool show(QTextEdit* view, const QString& html, const Origin& origin);

// Replaces the whole text of `document` with `html`, as setHtml would;
// resources follow the document's own rules. Safe on any thread the
// document lives in. False (and the document unchanged) when refused.
bool setContent(QTextDocument* document, const QString& html, const Origin& origin);

// Replaces the whole text of `document` with `html` as setContent does,
// but builds it in `document` itself, while nothing lays it out (its page
// size is null meanwhile): the layout sees the text once, after every
// length is held, and the text is neither built twice nor copied. For a
// whole manuscript, where a copy costs as much as the build. No undo step;
// not modified; the markup's root frame format and title are taken, as
// setHtml takes them. False (and the document unchanged) when refused.
bool setContentInPlace(QTextDocument* document, const QString& html, const Origin& origin);

// Whether a fragment joins the text of the document it is meant for, or
// replaces all of it.
enum class Placement { Joins, ReplacesAll };

// The text of `html` as a fragment, built with the resource rules of
// `resources` (the document it is meant for). A fragment that joins the
// document's text counts its lengths on from what the document already
// spends of kMaxTotal: the total is one per document, however many pieces
// it arrives in. False (and `fragment` empty) when refused. `firstBlock`,
// when given, receives the format of the fragment's first paragraph outside
// any list or table (a default format otherwise): Qt's insertion gives it
// to the paragraph it goes into only at the document's start.
bool fragment(const QString& html, QTextDocument* resources, const Origin& origin,
              Placement placement, QTextDocumentFragment* fragment,
              QTextBlockFormat* firstBlock = nullptr);

// Inserts `html` at `cursor`, as QTextCursor::insertHtml would, counting
// the total on from what the cursor's document spends. False (and nothing
// inserted) when refused.
bool insert(QTextCursor& cursor, const QString& html, const Origin& origin);

// While it lives, keeps the vertical scroll bar of a shown `view` that
// shows it only as needed. A view lays a new text out at its width without
// the bar; when the text turns out taller than the view, the bar appears
// and the whole text is laid out again, narrower. With the bar held, a long
// text is laid out once; a short one is laid out again when the bar goes,
// which costs little.
class ScrollBarHeld
{
public:
    explicit ScrollBarHeld(QAbstractScrollArea* view);
    ~ScrollBarHeld();
    ScrollBarHeld(const ScrollBarHeld&) = delete;
    ScrollBarHeld& operator=(const ScrollBarHeld&) = delete;

private:
    QAbstractScrollArea* m_view = nullptr;
};

// Holds every length in `document` to its limit and all of them together
// to kMaxTotal. Returns how many formats it changed.
int holdLengths(QTextDocument* document);

// What the lengths in `document` spend of kMaxTotal, as holdLengths counts
// it; nothing is changed.
qreal spentTotal(QTextDocument* document);

} // namespace BoundedHtml
