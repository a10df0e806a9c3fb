#pragma once

#include <QStringView>
#include <QtGlobal>

#include <limits>

// The size and structure of HTML from outside, measured in one linear pass
// before any of it reaches a text view. Qt lays out whatever depth it is
// given, and its table layout grows exponentially with tables nested in
// tables, so a few hundred bytes can hold a view for good: the structure is
// a budget as much as the bytes are.
namespace HtmlMeasure {

// Elements open at once, as elementDepth counts them.
constexpr int kMaxNesting = 64;
// Tables open inside one another.
constexpr int kMaxTableNesting = 8;

struct Size {
    qint64 chars = 0;    // text characters; an entity counts as one
    qint64 elements = 0; // start tags
    // Lists, tables, quotations and divs open at once.
    int blockDepth = 0;
    // Tables open at once.
    int tableDepth = 0;
    // Elements open at once, leaving out void elements (br, img, ...),
    // self-closed tags, html, head and body, and the elements that a
    // sibling of the same name closes (p, li, td, tr, option, ...).
    int elementDepth = 0;
};

// The measure stops as soon as one count passes its limit; the counts it
// returns then pass that limit and the rest are as far as it came.
struct Limits {
    qint64 chars = std::numeric_limits<qint64>::max();
    qint64 elements = std::numeric_limits<qint64>::max();
    int blockDepth = std::numeric_limits<int>::max();
    int tableDepth = std::numeric_limits<int>::max();
    int elementDepth = std::numeric_limits<int>::max();
};

// Markup is read as a tag scanner reads it, with one stack of open element
// names and no tree: a tag ends at the first '>' outside quotes; a closing
// tag closes everything opened since its start tag, and one without an open
// start tag is ignored; the text of script and style elements is skipped.
Size measure(QStringView html, const Limits& limits = Limits());

// True when a count of `size` passes its limit.
bool passes(const Size& size, const Limits& limits);

// True when a document of that size may be shown: elements nested at most
// kMaxNesting deep and tables at most kMaxTableNesting.
bool fitsView(const Size& size);
// The limits fitsView checks.
Limits viewLimits();
// Measures `html` against viewLimits(), stopping at the first one passed.
bool fitsView(QStringView html);

} // namespace HtmlMeasure
