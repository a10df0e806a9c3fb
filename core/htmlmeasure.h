#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <limits>
#include <memory>

// The size and structure of HTML from outside, measured in one linear pass
// before any of it reaches a text view. Qt lays out whatever depth it is
// given, and its table layout grows exponentially with tables nested in
// tables, so a few hundred bytes can hold a view for good: the structure is
// a budget as much as the bytes are.
//
// The markup is read as Qt's HTML importer reads it, so that what is counted
// is what Qt builds: every '<' opens a tag, names and attributes are read as
// Qt reads words, a cell outside a row opens a table of its own, and tables
// nest where the importer's cursor stands, not where the tags say.
namespace HtmlMeasure {

// Elements open at once, as elementDepth counts them.
constexpr int kMaxNesting = 64;
// Tables nested in one another, as Qt builds them.
constexpr int kMaxTableNesting = 8;
// col, wbr, input, source and option open at once (voidDepth): Qt lays out
// 512 nested ones at once, and a 70-column spreadsheet paste opens 70.
constexpr int kMaxVoidNesting = 512;
// The widest or tallest picture markup may ask for, in pixels: past it Qt's
// fixed-point layout overflows and takes minutes.
constexpr double kMaxPictureSide = 16384;
// Cells of all the tables of one document, as Qt builds them: a few hundred
// rows of one wide-spanning cell make millions, which Qt builds and lays out
// one by one.
constexpr qint64 kMaxTableCells = 200000;
// Cells one paste or insert may build: Qt lays out tens of thousands of
// cells for seconds, and a web page's few rows of a cell spanning 30,000
// columns (a browser reads 1,000) make that many from a few hundred bytes.
// A document opened whole keeps kMaxTableCells.
constexpr qint64 kMaxInsertedTableCells = 20000;

struct Size {
    // Text characters Qt puts in the document, outside what it hides (head,
    // title, style, link, script): an entity counts as what it stands for.
    qint64 chars = 0;
    // Elements Qt builds: start tags with a name, and the tables and rows it
    // adds around cells that stand outside them.
    qint64 elements = 0;
    // Inline elements (those not named above: b, span, font, a, ...) open
    // where a paragraph, heading, list item or cell starts, once for every
    // such block each reaches. Qt keeps their format on every paragraph, and
    // its own HTML writes it again around each one, so one <b> around a
    // thousand paragraphs comes back as a thousand formatted runs. Also the
    // paragraph Qt makes for text or a picture standing in a cell, or in a
    // block after a block in it: its HTML writes each as an element.
    qint64 carried = 0;
    // Cells of the tables Qt builds: each table's rows times its columns, a
    // row's columns being the colspans of its cells after the columns that
    // rowspans from rows above still hold (colspan and rowspan read as Qt
    // reads numbers, at least 1).
    qint64 cells = 0;
    // Lists, tables, quotations and divs open at once.
    int blockDepth = 0;
    // Tables nested in one another, following the importer's cursor.
    int tableDepth = 0;
    // Elements open at once, leaving out p, li, dt, dd, tr, td, th, thead,
    // tbody and tfoot, the empty ones (img, hr, br, meta), self-closed tags
    // and the five voidDepth counts.
    int elementDepth = 0;
    // col, wbr, input, source and option open at once: empty in HTML, Qt
    // still puts what follows inside them.
    int voidDepth = 0;
    // The largest width or height an img asks for (attribute or style), px.
    double pictureSide = 0;
    // A table part landed inside an element Qt hides (head, title, style,
    // link, meta, script): the importer then closes the wrong tables, and
    // how deep they end up cannot be told. Passes any limits.
    bool hiddenTable = false;
};

// The measure stops as soon as one count passes its limit; the counts it
// returns then pass that limit and the rest are as far as it came.
struct Limits {
    qint64 chars = std::numeric_limits<qint64>::max();
    qint64 elements = std::numeric_limits<qint64>::max();
    // Elements and carried together: the elements as written again.
    qint64 written = std::numeric_limits<qint64>::max();
    qint64 cells = std::numeric_limits<qint64>::max();
    int blockDepth = std::numeric_limits<int>::max();
    int tableDepth = std::numeric_limits<int>::max();
    int elementDepth = std::numeric_limits<int>::max();
    int voidDepth = std::numeric_limits<int>::max();
    double pictureSide = std::numeric_limits<double>::max();
};

// What Qt shows of `html` and what it nests without showing dropped: each
// "<?" up to its '>' (an XML declaration stays open around everything after
// it), and each script element, from "<script" (any case) to the next
// "</script" and its '>', or to the end. Views and the editor measure and
// show this text.
QString shown(QStringView html);
// The same; text with nothing to drop comes back as it is, without a copy.
QString shown(const QString& html);

// The measure of text that arrives in pieces: fed piece by piece it counts
// exactly what measure() counts of the whole.
class Meter
{
public:
    enum class Reading {
        AsGiven, // the text as Qt would be given it
        Shown,   // what shown() leaves of the text
    };
    explicit Meter(const Limits& limits = Limits(), Reading reading = Reading::AsGiven);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    // False once a count passes its limit; the rest of the text is not read.
    bool add(QStringView piece);
    // The end of the text: a tag, entity or word left open counts as Qt
    // reads it at the end.
    void finish();
    const Size& size() const;
    bool passed() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// One pass over `html` as given (a Meter fed one piece).
Size measure(QStringView html, const Limits& limits = Limits());

// True when a count of `size` passes its limit, or a table is hidden.
bool passes(const Size& size, const Limits& limits);

// True when a document of that size may be shown: elements nested at most
// kMaxNesting deep, tables at most kMaxTableNesting, kMaxVoidNesting of the
// void-like elements, pictures of at most kMaxPictureSide, tables of at most
// kMaxTableCells cells in all.
bool fitsView(const Size& size);
// The limits fitsView checks.
Limits viewLimits();
// Measures `html` as given against viewLimits(), stopping at the first one
// passed. Views pass shown(html), and show the same text.
bool fitsView(QStringView html);

} // namespace HtmlMeasure
