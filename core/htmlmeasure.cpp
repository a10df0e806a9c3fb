#include "htmlmeasure.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <vector>

namespace HtmlMeasure {

namespace {

// ---- Entities as Qt resolves them

struct NamedEntity {
    const char* name;
    char16_t unit;
};

// The names Qt's HTML reader resolves, in byte order.
const NamedEntity kEntities[] = {
#include "htmlentities.inc"
};

// What Qt makes of the numbers 0x80 to 0x9F: the Windows Latin-1 characters.
const char16_t kWindowsLatin1[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

// Qt reads at most this many characters after '&' before the ';'.
constexpr int kLongestEntity = 8;

// Orders a table name against the characters of an entity.
int compareName(const char* name, QStringView entity)
{
    qsizetype i = 0;
    for (; name[i] && i < entity.size(); ++i) {
        const char16_t a = char16_t(static_cast<unsigned char>(name[i]));
        const char16_t b = entity.at(i).unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (!name[i] && i == entity.size())
        return 0;
    return name[i] ? 1 : -1;
}

// What `entity` (the text between '&' and ';') stands for, into `out`: the
// number of UTF-16 units, 0 when it is no entity.
int resolveEntity(QStringView entity, QChar out[2])
{
    if (entity.isEmpty())
        return 0;
    const auto found = std::lower_bound(
        std::begin(kEntities), std::end(kEntities), entity,
        [](const NamedEntity& e, QStringView name) { return compareName(e.name, name) < 0; });
    if (found != std::end(kEntities) && compareName(found->name, entity) == 0) {
        out[0] = QChar(found->unit);
        return 1;
    }
    if (entity.size() < 2 || entity.at(0) != QLatin1Char('#'))
        return 0;
    QStringView digits = entity.mid(1);
    int base = 10;
    if (digits.at(0).toLower() == QLatin1Char('x')) {
        digits = digits.mid(1);
        base = 16;
    }
    bool ok = false;
    uint code = digits.toUInt(&ok, base);
    if (!ok)
        return 0;
    if (code >= 0x80 && code < 0xA0)
        code = kWindowsLatin1[code - 0x80];
    if (QChar::requiresSurrogates(code)) {
        out[0] = QChar(QChar::highSurrogate(code));
        out[1] = QChar(QChar::lowSurrogate(code));
        return 2;
    }
    out[0] = QChar(char16_t(code));
    return 1;
}

// ---- Elements

enum Known : int {
    Html,
    Head,
    Body,
    Table,
    Tr,
    Td,
    Th,
    Thead,
    Tbody,
    Tfoot,
    Caption,
    P,
    Li,
    Dt,
    Dd,
    Dl,
    Ul,
    Ol,
    Blockquote,
    Div,
    Center,
    H1,
    H2,
    H3,
    H4,
    H5,
    H6,
    Pre,
    Qt,
    Img,
    Hr,
    Br,
    Meta,
    Link,
    Script,
    Style,
    Title,
    Col,
    Wbr,
    Input,
    Source,
    Option,
    KnownCount
};

const char* const kKnownNames[KnownCount] = {
    "html",       "head",    "body",   "table", "tr",     "td",    "th",   "thead",  "tbody",
    "tfoot",      "caption", "p",      "li",    "dt",     "dd",    "dl",   "ul",     "ol",
    "blockquote", "div",     "center", "h1",    "h2",     "h3",    "h4",   "h5",     "h6",
    "pre",        "qt",      "img",    "hr",    "br",     "meta",  "link", "script", "style",
    "title",      "col",     "wbr",    "input", "source", "option"};

struct Kind {
    bool empty = false;     // never holds anything
    bool hides = false;     // Qt shows nothing of it or in it
    bool block = false;     // a block as Qt's reader places paragraphs
    bool counted = true;    // adds to elementDepth
    bool isVoid = false;    // adds to voidDepth instead
    bool nesting = false;   // adds to blockDepth
    bool tablePart = false; // refused where Qt hides it
};

Kind kindOf(int id)
{
    Kind kind;
    switch (id) {
    case Img:
    case Hr:
    case Br:
    case Meta:
        kind.empty = true;
        break;
    default:
        break;
    }
    switch (id) {
    case Head:
    case Link:
    case Meta:
    case Script:
    case Style:
    case Title:
        kind.hides = true;
        break;
    default:
        break;
    }
    switch (id) {
    case Body:
    case Blockquote:
    case Caption:
    case Center:
    case Dd:
    case Div:
    case Dl:
    case Dt:
    case H1:
    case H2:
    case H3:
    case H4:
    case H5:
    case H6:
    case Hr:
    case Li:
    case Ol:
    case Ul:
    case P:
    case Pre:
    case Qt:
    case Td:
    case Th:
        kind.block = true;
        break;
    default:
        break;
    }
    switch (id) {
    case P:
    case Li:
    case Dt:
    case Dd:
    case Tr:
    case Td:
    case Th:
    case Thead:
    case Tbody:
    case Tfoot:
        kind.counted = false;
        break;
    case Col:
    case Wbr:
    case Input:
    case Source:
    case Option:
        kind.counted = false;
        kind.isVoid = true;
        break;
    default:
        break;
    }
    kind.nesting = id == Ul || id == Ol || id == Dl || id == Blockquote || id == Div || id == Table;
    kind.tablePart = id == Table || id == Tr || id == Td || id == Th || id == Thead || id == Tbody
        || id == Tfoot || id == Caption;
    return kind;
}

// Where Qt lets an element stand: it closes out of anything else.
bool allowedIn(int id, int parentId)
{
    switch (id) {
    case Td:
    case Th:
        return parentId == Tr;
    case Tr:
        return parentId == Table || parentId == Thead || parentId == Tbody || parentId == Tfoot;
    case Thead:
    case Tbody:
    case Tfoot:
    case Caption:
        return parentId == Table;
    case Dt:
    case Dd:
        return parentId == Dl;
    case Body:
        return parentId != Head;
    default:
        return true;
    }
}

// The names Qt knows that the measure looks at, and what each is; shared,
// read only, by every measure.
struct KnownElements {
    KnownElements()
    {
        for (int id = 0; id < KnownCount; ++id) {
            kinds[id] = kindOf(id);
            ids.insert(QString::fromLatin1(kKnownNames[id]), id);
        }
    }
    Kind kinds[KnownCount];
    QHash<QString, int> ids;
};

const KnownElements& knownElements()
{
    static const KnownElements known;
    return known;
}

// ---- Cells

qint64 saturatedProduct(qint64 a, qint64 b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > std::numeric_limits<qint64>::max() / b ? std::numeric_limits<qint64>::max() : a * b;
}

qint64 saturatedSum(qint64 a, qint64 b)
{
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

// One table's grid as Qt's importer lays its cells out: for each column,
// the cell last placed over it (its row, rowspan and colspan), kept as runs
// of columns so that a cell spanning thousands of columns is one step. The
// importer skips, at each cell, the columns whose cell from a row above
// still reaches this row, a whole colspan at a time, and counts the table
// as its rows times its widest row.
class TableGrid
{
public:
    // A row starts (a tr of the table or of its head, body or foot).
    void startRow()
    {
        ++m_rows;
        m_column = 0;
    }

    // A cell of the current row; nothing while the table has no row.
    void addCell(int colSpan, int rowSpan)
    {
        if (m_rows == 0)
            return;
        // The importer's row and spans are ints: a span that reaches past
        // the largest int ends, as it does there, at once.
        const int row = int(qMin<qint64>(m_rows - 1, std::numeric_limits<int>::max()));
        for (;;) {
            const Placed* above = at(m_column);
            if (!above || int(quint32(above->row) + quint32(above->rowSpan)) <= row)
                break;
            m_column += above->colSpan;
        }
        const qint64 first = m_column;
        m_column = saturatedSum(m_column, colSpan);
        m_columns = qMax(m_columns, m_column);
        place(first, m_column, Placed{m_column, row, rowSpan, colSpan});
    }

    qint64 cells() const { return saturatedProduct(m_rows, m_columns); }

private:
    struct Placed {
        qint64 end; // of the run of columns, past its last
        int row;
        int rowSpan;
        int colSpan;
    };

    const Placed* at(qint64 column) const
    {
        auto it = m_runs.upper_bound(column);
        if (it == m_runs.begin())
            return nullptr;
        --it;
        return it->second.end > column ? &it->second : nullptr;
    }

    // A run starts at `column` when one crosses it.
    void split(qint64 column)
    {
        auto it = m_runs.upper_bound(column);
        if (it == m_runs.begin())
            return;
        --it;
        if (it->first < column && it->second.end > column) {
            Placed right = it->second;
            it->second.end = column;
            m_runs.emplace(column, right);
        }
    }

    void place(qint64 first, qint64 end, const Placed& cell)
    {
        if (end <= first)
            return;
        split(first);
        split(end);
        m_runs.erase(m_runs.lower_bound(first), m_runs.lower_bound(end));
        m_runs.emplace(first, cell);
    }

    qint64 m_rows = 0;
    qint64 m_columns = 0;
    qint64 m_column = 0; // where the next cell of the row is looked for
    std::map<qint64, Placed> m_runs;
};

// The elements open, as Qt's reader keeps them: the chain from the element
// last opened up to the root. Qt's reader walks this chain to place each
// new element; here each step it takes is one pop, and every lookup it makes
// is kept at hand (the nearest open element of each name, the nearest block
// at or below each element), so the whole pass stays linear.
class Tree
{
public:
    explicit Tree(Size& size)
        : m_size(size)
        , m_kinds(knownElements().kinds)
        , m_known(knownElements().ids)
    {
    }

    // A start tag named `name` (lower case, not empty); a cell's colspan
    // and rowspan as Qt read them.
    void start(const QString& name, bool selfClosed, double pictureSide, int colSpan = 1,
               int rowSpan = 1)
    {
        int id = m_known.value(name, -1);
        const bool known = id >= 0;
        ++m_size.elements;
        if (id == Img)
            m_size.pictureSide = qMax(m_size.pictureSide, pictureSide);

        // A cell outside a row, a row outside a table: Qt adds what is
        // missing around it, inside the element last opened.
        if (id == Td && m_last[Tr] < 0) {
            push(Table);
            push(Tr);
            m_size.elements += 2;
        } else if (id == Tr && m_last[Table] < 0) {
            push(Table);
            ++m_size.elements;
        }

        int parent = int(m_chain.size()) - 1;
        if (id == P) {
            const int block = parent >= 0 ? m_chain[size_t(parent)].nearestBlock : -1;
            if (block >= 0 && m_chain[size_t(block)].id == P)
                parent = block;
        }
        if ((id == P || id == Li) && parent >= 0 && m_chain[size_t(parent)].id == id)
            --parent;
        if (known) {
            while (parent >= 0 && !allowedIn(id, m_chain[size_t(parent)].id))
                --parent;
        }
        popTo(parent);

        const bool hidden =
            (parent >= 0 && m_chain[size_t(parent)].hidden) || (known && m_kinds[id].hides);
        if (known && m_kinds[id].tablePart && hidden)
            m_size.hiddenTable = true;
        if ((id == Td || id == Th) && !m_tables.empty())
            m_cursor = m_tables.back().depth; // the importer moves to the cell
        if ((id == Td || id == Th) && parent >= 0 && !m_tables.empty()
            && m_tables.back().rowPosition == parent) {
            OpenTable& table = m_tables.back();
            const qint64 before = table.grid->cells();
            table.grid->addCell(colSpan, rowSpan);
            cellsChanged(before, table.grid->cells());
        }
        if (id == Tr && selfClosed)
            rowStarted(parent, -1); // a row all the same, with no cells

        if (id == Img && !hidden)
            content();
        if (known && m_kinds[id].empty)
            return;
        if (selfClosed) {
            // Opened and closed at once: a table without rows takes no
            // frame, but its closing still moves the cursor.
            if (id == Table)
                tableClosed();
            return;
        }
        if (!known)
            id = unknownId(name);
        push(id);
    }

    // A closing tag named `name` (lower case, trimmed, not empty): closes
    // back to the nearest open element of that name, else nothing.
    void close(const QString& name)
    {
        int id = m_known.value(name, -1);
        if (id < 0) {
            const auto found = m_unknown.constFind(name);
            if (found == m_unknown.constEnd())
                return;
            id = found.value();
        }
        if (m_last[size_t(id)] < 0)
            return;
        popTo(m_last[size_t(id)] - 1);
    }

    // Text goes to the element last opened: shown unless it hides.
    bool textShown() const { return m_chain.empty() || !m_chain.back().hidden; }

    // Shown text other than white space, or a picture. In a cell, or in a
    // block after a block in it closed, Qt puts it in a paragraph of its
    // own, which its HTML writes as one element more (with the inline
    // elements open around it).
    void content()
    {
        if (m_chain.empty() || m_chain.back().hidden)
            return;
        const int block = m_chain.back().nearestBlock;
        if (block < 0)
            return;
        Entry& entry = m_chain[size_t(block)];
        if (entry.paragraph)
            return;
        entry.paragraph = true;
        if (entry.id == Td || entry.id == Th || entry.blockClosed)
            m_size.carried += 1 + m_inline;
    }

private:
    struct Entry {
        int id;
        int nearestBlock; // the nearest block at or below, -1 for none
        int previous;     // the open element of the same id below, -1 for none
        bool hidden;
        // A block: a block in it closed; what it holds since is in a
        // paragraph already counted.
        bool blockClosed = false;
        bool paragraph = false;
    };
    struct OpenTable {
        int position; // in the chain
        int depth;    // of its frame, the outermost 1
        // The chain position of its row open, -1 for none.
        int rowPosition = -1;
        std::shared_ptr<TableGrid> grid = std::make_shared<TableGrid>();
    };

    // A tr placed under the element at `parent`: a row of the table when
    // that is the table or its head, body or foot.
    void rowStarted(int parent, int position)
    {
        if (parent < 0 || m_tables.empty())
            return;
        const int parentId = m_chain[size_t(parent)].id;
        OpenTable& table = m_tables.back();
        const bool section = parentId == Thead || parentId == Tbody || parentId == Tfoot;
        if (!(parentId == Table && table.position == parent)
            && !(section && table.position == parent - 1))
            return;
        const qint64 before = table.grid->cells();
        table.grid->startRow();
        table.rowPosition = position;
        cellsChanged(before, table.grid->cells());
    }

    void cellsChanged(qint64 before, qint64 after)
    {
        if (m_size.cells == std::numeric_limits<qint64>::max())
            return;
        m_size.cells = saturatedSum(m_size.cells - before, after);
    }

    int unknownId(const QString& name)
    {
        const auto found = m_unknown.constFind(name);
        if (found != m_unknown.constEnd())
            return found.value();
        int id;
        if (!m_freeIds.empty()) {
            id = m_freeIds.back();
            m_freeIds.pop_back();
        } else {
            id = int(m_last.size());
            m_last.push_back(-1);
            m_names.emplace_back();
        }
        m_names[size_t(id) - KnownCount] = name;
        m_unknown.insert(name, id);
        return id;
    }

    const Kind& kind(int id) const { return id < KnownCount ? m_kinds[id] : m_unknownKind; }

    void push(int id)
    {
        const Kind& k = kind(id);
        const int position = int(m_chain.size());
        const Entry* parent = m_chain.empty() ? nullptr : &m_chain.back();
        Entry entry;
        entry.id = id;
        entry.hidden = (parent && parent->hidden) || k.hides;
        entry.nearestBlock =
            k.block && !entry.hidden ? position : (parent ? parent->nearestBlock : -1);
        if (k.tablePart && entry.hidden)
            m_size.hiddenTable = true;
        entry.previous = m_last[size_t(id)];
        m_last[size_t(id)] = position;
        m_chain.push_back(entry);
        if (k.counted)
            m_size.elementDepth = qMax(m_size.elementDepth, ++m_counted);
        if (k.block && !entry.hidden)
            m_size.carried += m_inline;
        if (id >= KnownCount && !entry.hidden)
            ++m_inline;
        if (k.isVoid)
            m_size.voidDepth = qMax(m_size.voidDepth, ++m_voids);
        if (k.nesting)
            m_size.blockDepth = qMax(m_size.blockDepth, ++m_blocks);
        if (id == Table) {
            // Inserted at the cursor, one frame below it; the cursor goes in.
            m_cursor += 1;
            m_size.tableDepth = qMax(m_size.tableDepth, m_cursor);
            m_tables.push_back({position, m_cursor});
        }
        if (id == Tr)
            rowStarted(position - 1, position);
    }

    void pop()
    {
        const Entry entry = m_chain.back();
        m_chain.pop_back();
        m_last[size_t(entry.id)] = entry.previous;
        const Kind& k = kind(entry.id);
        if (k.counted)
            --m_counted;
        if (entry.id >= KnownCount && !entry.hidden)
            --m_inline;
        if (k.block && !entry.hidden && !m_chain.empty() && m_chain.back().nearestBlock >= 0) {
            Entry& around = m_chain[size_t(m_chain.back().nearestBlock)];
            around.blockClosed = true;
            around.paragraph = false;
        }
        if (k.isVoid)
            --m_voids;
        if (k.nesting)
            --m_blocks;
        if (entry.id == Table) {
            m_tables.pop_back();
            tableClosed();
        } else if (entry.id == Tr && !m_tables.empty()
                   && m_tables.back().rowPosition == int(m_chain.size())) {
            m_tables.back().rowPosition = -1;
        }
        if (entry.id >= KnownCount && entry.previous < 0) {
            QString& name = m_names[size_t(entry.id) - KnownCount];
            m_unknown.remove(name);
            name.clear();
            m_freeIds.push_back(entry.id);
        }
    }

    // Pops until the element at `position` is the last open.
    void popTo(int position)
    {
        while (int(m_chain.size()) - 1 > position)
            pop();
    }

    // Where the importer's cursor goes when a table closes: to the start if
    // no table is left open; into the cell of the table around while one of
    // its cells is open; else it stays in the closed table's last cell.
    void tableClosed()
    {
        if (m_tables.empty()) {
            m_cursor = 0;
            return;
        }
        const OpenTable& around = m_tables.back();
        if (qMax(m_last[Td], m_last[Th]) > around.position)
            m_cursor = around.depth;
    }

    Size& m_size;
    const Kind* const m_kinds;
    const Kind m_unknownKind;
    const QHash<QString, int>& m_known;
    // Names of other elements while one of that name is open.
    QHash<QString, int> m_unknown;
    std::vector<QString> m_names;
    std::vector<int> m_freeIds;
    // For each id, the chain position of its nearest open element, -1 for
    // none; each entry links to the one before of its id.
    std::vector<int> m_last = std::vector<int>(KnownCount, -1);
    std::vector<Entry> m_chain;
    std::vector<OpenTable> m_tables;
    int m_cursor = 0;
    int m_counted = 0;
    // Inline elements open and shown.
    qint64 m_inline = 0;
    int m_voids = 0;
    int m_blocks = 0;
};

// ---- Pictures

// The largest side a style declaration list asks for ("width: 20000px").
double styleSide(const QString& style)
{
    double largest = 0;
    for (const QStringView declaration : QStringView(style).split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toString().toLower();
        if (property != QLatin1String("width") && property != QLatin1String("height"))
            continue;
        const QStringView value = declaration.mid(colon + 1).trimmed();
        qsizetype end = 0;
        while (end < value.size()
               && (value.at(end).isDigit() || value.at(end) == QLatin1Char('.')
                   || value.at(end) == QLatin1Char('+') || value.at(end) == QLatin1Char('-')
                   || value.at(end) == QLatin1Char('e') || value.at(end) == QLatin1Char('E')))
            ++end;
        bool ok = false;
        const double number = value.left(end).toDouble(&ok);
        if (!ok)
            continue;
        const QString unit = value.mid(end).trimmed().toString().toLower();
        double factor = 1;
        if (unit == QLatin1String("%"))
            continue;
        if (unit == QLatin1String("pt"))
            factor = 96.0 / 72;
        else if (unit == QLatin1String("pc"))
            factor = 16;
        else if (unit == QLatin1String("in"))
            factor = 96;
        else if (unit == QLatin1String("cm"))
            factor = 96 / 2.54;
        else if (unit == QLatin1String("mm"))
            factor = 96 / 25.4;
        else if (!unit.isEmpty() && unit != QLatin1String("px"))
            factor = 16; // em, ex and the like: a font size
        const double side = number * factor;
        largest = side == side ? qMax(largest, side) : std::numeric_limits<double>::max();
    }
    return largest;
}

double attributeSide(const QString& value)
{
    bool ok = false;
    const double side = value.toDouble(&ok);
    if (!ok)
        return 0;
    return side == side ? side : std::numeric_limits<double>::max();
}

// ---- Reading the markup

// Qt's reader as a machine fed one UTF-16 unit at a time, so text in pieces
// reads as the whole would. Words (tag names, attribute keys and values)
// are read as Qt reads them: quoted when they start with a quote, else up
// to white space, '>', "/>", '<' or '='; entities decoded outside single
// quotes. An entity that is none gives back its characters to be read again.
class Reader
{
public:
    explicit Reader(const Limits& limits)
        : m_limits(limits)
        , m_tree(m_size)
    {
    }

    const Size& size() const { return m_size; }
    bool passed() const { return m_passed; }

    void add(QChar c)
    {
        if (m_inEntity) {
            entityUnit(c);
            return;
        }
        for (;;) {
            switch (m_state) {
            case Text:
                if (c == QLatin1Char('<')) {
                    m_state = TagOpen;
                } else if (c == QLatin1Char('&')) {
                    startEntity();
                } else {
                    countText(1, !isBlank(c));
                }
                return;
            case TagOpen:
                if (isEaten(c))
                    return;
                if (c == QLatin1Char('!')) {
                    m_state = Bang;
                    return;
                }
                if (c == QLatin1Char('/')) {
                    m_state = CloseName;
                    startWord(true);
                    return;
                }
                m_state = StartName;
                startWord(true);
                m_selfClosed = false;
                m_attrKey.clear();
                m_pictureSide = 0;
                m_colSpan = 1;
                m_rowSpan = 1;
                continue;
            case StartName:
            case AttrKey:
            case AttrValue:
            case CloseName: {
                const WordEnd end = wordUnit(c);
                if (end == WordEnd::No)
                    return;
                wordEnded();
                if (end == WordEnd::Consumed)
                    return;
                if (end == WordEnd::AtSlash) {
                    add(QLatin1Char('/'));
                    continue; // then the '>'
                }
                continue;
            }
            case AfterName:
                m_state = c.isSpace() ? AttrSpace : TagRest;
                continue;
            case AttrSpace:
                if (isEaten(c))
                    return;
                if (c == QLatin1Char('>') || c == QLatin1Char('/')) {
                    m_state = TagRest;
                    continue;
                }
                m_state = AttrKey;
                startWord(false);
                continue;
            case AfterKey:
                if (isEaten(c))
                    return;
                if (c == QLatin1Char('=')) {
                    m_state = BeforeValue;
                    return;
                }
                attribute(QStringLiteral("1"));
                m_state = AttrSpace;
                continue;
            case BeforeValue:
                if (isEaten(c))
                    return;
                m_state = AttrValue;
                startWord(
                    (m_img
                     && (m_attrKey == QLatin1String("width") || m_attrKey == QLatin1String("height")
                         || m_attrKey == QLatin1String("style")))
                    || (m_cell
                        && (m_attrKey == QLatin1String("colspan")
                            || m_attrKey == QLatin1String("rowspan"))));
                continue;
            case TagRest:
                if (c == QLatin1Char('/')) {
                    m_selfClosed = true;
                } else if (c == QLatin1Char('>')) {
                    m_state = Text;
                    endStartTag();
                }
                return;
            case CloseRest:
                if (c == QLatin1Char('>')) {
                    m_state = Text;
                    endCloseTag();
                }
                return;
            case Bang:
                if (c == QLatin1Char('-')) {
                    m_state = BangDash;
                    return;
                }
                m_state = Declaration;
                continue;
            case BangDash:
                if (c == QLatin1Char('-')) {
                    m_state = Comment;
                    m_dashes = 0;
                    return;
                }
                m_state = Declaration;
                continue;
            case Comment:
                if (c == QLatin1Char('>') && m_dashes >= 2)
                    m_state = Text;
                else
                    m_dashes = c == QLatin1Char('-') ? m_dashes + 1 : 0;
                return;
            case Declaration:
                if (c == QLatin1Char('>'))
                    m_state = Text;
                return;
            }
        }
    }

    void finish()
    {
        while (m_inEntity) {
            // Qt resolves what it has read so far.
            QChar resolved[2];
            const int units = resolveEntity(QStringView(m_entity, m_entityLength), resolved);
            m_inEntity = false;
            if (units > 0)
                entityText(resolved, units);
            else
                entityFailed(nullptr);
        }
        switch (m_state) {
        case StartName:
        case AttrKey:
        case AttrValue:
        case CloseName:
            if (m_wordState == WordState::UnquotedSlash)
                keep(QLatin1Char('/'));
            wordEnded();
            break;
        default:
            break;
        }
        switch (m_state) {
        case AfterName:
        case AttrSpace:
        case AfterKey:
        case BeforeValue:
        case TagRest:
            endStartTag();
            break;
        case CloseRest:
            endCloseTag();
            break;
        default:
            break;
        }
        m_state = Text;
    }

private:
    enum State {
        Text,
        TagOpen,   // after '<', white space eaten
        StartName, // the start tag's name
        AfterName, // attributes follow only after white space
        AttrSpace, // before an attribute, or the tag's end
        AttrKey,
        AfterKey, // '=' and a value may follow
        BeforeValue,
        AttrValue,
        TagRest, // up to the next '>'; a '/' closes the tag
        CloseName,
        CloseRest,   // up to the next '>'
        Bang,        // after "<!"
        BangDash,    // after "<!-"
        Comment,     // up to "-->"
        Declaration, // up to '>'
    };
    enum class WordState { Start, Unquoted, UnquotedSlash, Double, Single };
    enum class WordEnd { No, Consumed, Before, AtSlash };

    // Qt eats white space between the parts of a tag, but not U+2029.
    static bool isEaten(QChar c) { return c.isSpace() && c != QChar::ParagraphSeparator; }

    // White space Qt drops between blocks; a no-break space is text.
    static bool isBlank(QChar c) { return c.isSpace() && c != QChar::Nbsp; }

    void countText(qint64 n, bool content)
    {
        if (m_tree.textShown()) {
            m_size.chars += n;
            if (content)
                m_tree.content();
            if (m_size.chars > m_limits.chars)
                m_passed = true;
        }
    }

    void check() { m_passed = m_passed || passes(m_size, m_limits); }

    void startWord(bool keepIt)
    {
        m_wordState = WordState::Start;
        m_word.resize(0); // keeps the buffer for the next word
        m_wordAscii = true;
        m_keep = keepIt;
        m_keyLong = false;
    }

    void keep(QChar c)
    {
        m_wordAscii = m_wordAscii && c.unicode() < 0x80;
        if (m_keep)
            m_word.append(c);
        else if (m_state == AttrKey && m_word.size() < 8)
            m_word.append(c); // enough to tell the keys looked at
        else if (m_state == AttrKey)
            m_keyLong = true;
    }

    WordEnd wordUnit(QChar c)
    {
        switch (m_wordState) {
        case WordState::Start:
            if (c == QLatin1Char('"')) {
                m_wordState = WordState::Double;
                return WordEnd::No;
            }
            if (c == QLatin1Char('\'')) {
                m_wordState = WordState::Single;
                m_previous = c;
                return WordEnd::No;
            }
            m_wordState = WordState::Unquoted;
            return wordUnit(c);
        case WordState::Unquoted:
            if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=')
                || c.isSpace())
                return WordEnd::Before;
            if (c == QLatin1Char('/')) {
                m_wordState = WordState::UnquotedSlash;
                return WordEnd::No;
            }
            if (c == QLatin1Char('&'))
                startEntity();
            else
                keep(c);
            return WordEnd::No;
        case WordState::UnquotedSlash:
            if (c == QLatin1Char('>'))
                return WordEnd::AtSlash;
            keep(QLatin1Char('/'));
            m_wordState = WordState::Unquoted;
            return wordUnit(c);
        case WordState::Double:
            if (c == QLatin1Char('"'))
                return WordEnd::Consumed;
            if (c == QLatin1Char('&'))
                startEntity();
            else
                keep(c);
            return WordEnd::No;
        case WordState::Single:
            // A quote after a backslash is part of the word.
            if (c == QLatin1Char('\'') && m_previous != QLatin1Char('\\'))
                return WordEnd::Consumed;
            m_previous = c;
            keep(c);
            return WordEnd::No;
        }
        return WordEnd::No;
    }

    // The word of the current state is read: on to the next state.
    void wordEnded()
    {
        switch (m_state) {
        case StartName:
            lowered(m_name);
            m_img = m_name == QLatin1String("img");
            m_cell = m_name == QLatin1String("td") || m_name == QLatin1String("th");
            m_state = AfterName;
            break;
        case AttrKey:
            if (m_word.isEmpty()) {
                m_state = TagRest;
            } else {
                if (m_keyLong)
                    m_attrKey.resize(0);
                else
                    lowered(m_attrKey);
                m_state = AfterKey;
            }
            break;
        case AttrValue:
            if (!m_word.isEmpty())
                attribute(m_word);
            m_state = AttrSpace;
            break;
        case CloseName:
            lowered(m_name);
            if (!m_name.isEmpty() && (m_name.front().isSpace() || m_name.back().isSpace()))
                m_name = m_name.trimmed();
            m_state = CloseRest;
            break;
        default:
            break;
        }
        m_word.resize(0);
    }

    // The word in lower case as Qt's QString::toLower gives it, into `out`;
    // names in ASCII, nearly all of them, without a new string.
    void lowered(QString& out)
    {
        if (!m_wordAscii) {
            out = m_word.toLower();
            return;
        }
        out.resize(m_word.size());
        QChar* to = out.data();
        const QChar* from = m_word.constData();
        for (qsizetype i = 0; i < m_word.size(); ++i) {
            const char16_t c = from[i].unicode();
            to[i] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
        }
    }

    void attribute(const QString& value)
    {
        if (m_cell) {
            const bool colSpan = m_attrKey == QLatin1String("colspan");
            if (colSpan || m_attrKey == QLatin1String("rowspan")) {
                // Qt takes what QString::toInt reads, at least 1, and
                // keeps the span it had when the text reads as no int.
                bool ok = false;
                const int span = value.toInt(&ok);
                if (ok)
                    (colSpan ? m_colSpan : m_rowSpan) = qMax(1, span);
            }
            return;
        }
        if (!m_img)
            return;
        if (m_attrKey == QLatin1String("width") || m_attrKey == QLatin1String("height"))
            m_pictureSide = qMax(m_pictureSide, attributeSide(value));
        else if (m_attrKey == QLatin1String("style"))
            m_pictureSide = qMax(m_pictureSide, styleSide(value));
    }

    void endStartTag()
    {
        if (!m_name.isEmpty())
            m_tree.start(m_name, m_selfClosed, m_pictureSide, m_colSpan, m_rowSpan);
        m_name.resize(0);
        check();
    }

    void endCloseTag()
    {
        if (!m_name.isEmpty())
            m_tree.close(m_name);
        m_name.resize(0);
    }

    // ---- Entities

    void startEntity()
    {
        m_inEntity = true;
        m_entityLength = 0;
    }

    void entityUnit(QChar c)
    {
        if (c.isSpace() || m_entityLength > kLongestEntity) {
            entityFailed(&c);
            return;
        }
        if (c == QLatin1Char(';')) {
            QChar resolved[2];
            const int units = resolveEntity(QStringView(m_entity, m_entityLength), resolved);
            if (units == 0) {
                entityFailed(&c);
                return;
            }
            m_inEntity = false;
            entityText(resolved, units);
            return;
        }
        m_entity[m_entityLength++] = c;
    }

    // The entity's text goes where the '&' stood: the text or a word.
    void entityText(const QChar* text, int units)
    {
        if (m_state == Text) {
            countText(units, units > 1 || !isBlank(text[0]));
        } else {
            for (int i = 0; i < units; ++i)
                keep(text[i]);
        }
    }

    // Not an entity: a '&', then what followed it (and `next`, if any) read
    // again.
    void entityFailed(const QChar* next)
    {
        m_inEntity = false;
        QChar again[kLongestEntity + 2];
        int length = m_entityLength;
        std::copy(m_entity, m_entity + length, again);
        if (next)
            again[length++] = *next;
        const QChar ampersand(QLatin1Char('&'));
        entityText(&ampersand, 1);
        for (int i = 0; i < length; ++i)
            add(again[i]);
    }

    const Limits m_limits;
    Size m_size;
    Tree m_tree;
    bool m_passed = false;

    State m_state = Text;
    WordState m_wordState = WordState::Start;
    QString m_word;
    bool m_wordAscii = true;
    bool m_keep = false;
    bool m_keyLong = false;
    QChar m_previous;
    QString m_name;
    bool m_img = false;
    bool m_cell = false;
    int m_colSpan = 1;
    int m_rowSpan = 1;
    bool m_selfClosed = false;
    QString m_attrKey;
    double m_pictureSide = 0;
    int m_dashes = 0;
    bool m_inEntity = false;
    QChar m_entity[kLongestEntity + 1];
    int m_entityLength = 0;
};

// ---- What is shown

// Drops "<?...>" and script elements from text that arrives in pieces.
class ShownFilter
{
public:
    template <typename Out>
    void add(QChar c, Out&& out)
    {
        for (;;) {
            switch (m_state) {
            case Pass:
                if (c == QLatin1Char('<')) {
                    m_state = Open;
                    m_matched = 0;
                } else {
                    out(c);
                }
                return;
            case Open:
                if (m_matched == 0 && c == QLatin1Char('?')) {
                    m_state = Instruction;
                    return;
                }
                if (m_matched < 6 && c.toLower() == QLatin1Char(kScript[m_matched])) {
                    m_held[m_matched++] = c;
                    return;
                }
                if (m_matched == 6 && endsName(c)) {
                    m_state = Script;
                    m_matched = 0;
                    continue;
                }
                // Not one: what was held back is text after all.
                release(out);
                continue;
            case Instruction:
                if (c == QLatin1Char('>'))
                    m_state = Pass;
                return;
            case Script:
                if (c.toLower() == QLatin1Char(kClose[m_matched])) {
                    if (++m_matched == 8)
                        m_state = ScriptEnd;
                } else {
                    m_matched = c == QLatin1Char('<') ? 1 : 0;
                }
                return;
            case ScriptEnd:
                if (c == QLatin1Char('>'))
                    m_state = Pass;
                return;
            }
        }
    }

    // The end of the text: a "<scrip" held back is text; "<script" at the
    // very end is a script element.
    template <typename Out>
    void finish(Out&& out)
    {
        if (m_state == Open && m_matched < 6)
            release(out);
        m_state = Pass;
    }

private:
    static constexpr const char* kScript = "script";
    static constexpr const char* kClose = "</script";

    template <typename Out>
    void release(Out&& out)
    {
        out(QLatin1Char('<'));
        for (int i = 0; i < m_matched; ++i)
            out(m_held[i]);
        m_state = Pass;
    }

    // Where Qt's reader ends a tag's name.
    static bool endsName(QChar c)
    {
        return c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('/')
            || c == QLatin1Char('<') || c == QLatin1Char('=');
    }

    enum { Pass, Open, Instruction, Script, ScriptEnd } m_state = Pass;
    int m_matched = 0;
    QChar m_held[6];
};

} // namespace

// ---- Meter

struct Meter::State {
    State(const Limits& limits, Reading reading)
        : reader(limits)
        , shown(reading == Reading::Shown)
    {
    }
    Reader reader;
    bool shown;
    ShownFilter filter;
};

Meter::Meter(const Limits& limits, Reading reading)
    : d(new State(limits, reading))
{
}

Meter::~Meter() = default;

bool Meter::add(QStringView piece)
{
    Reader& reader = d->reader;
    if (d->shown) {
        const auto out = [&reader](QChar c) {
            if (!reader.passed())
                reader.add(c);
        };
        for (QChar c : piece) {
            if (reader.passed())
                break;
            d->filter.add(c, out);
        }
    } else {
        for (QChar c : piece) {
            if (reader.passed())
                break;
            reader.add(c);
        }
    }
    return !reader.passed();
}

void Meter::finish()
{
    Reader& reader = d->reader;
    if (d->shown) {
        d->filter.finish([&reader](QChar c) {
            if (!reader.passed())
                reader.add(c);
        });
    }
    if (!reader.passed())
        reader.finish();
}

const Size& Meter::size() const { return d->reader.size(); }

bool Meter::passed() const { return d->reader.passed(); }

QString shown(QStringView html)
{
    QString text;
    text.reserve(html.size());
    ShownFilter filter;
    const auto out = [&text](QChar c) { text.append(c); };
    for (QChar c : html)
        filter.add(c, out);
    filter.finish(out);
    return text;
}

QString shown(const QString& html)
{
    // Only "<?" and "<script" (as the filter matches it, each unit
    // lowered) start what is dropped: text without either is given back
    // shared, saving a copy of a whole manuscript.
    static constexpr char kScript[] = "script";
    const qsizetype size = html.size();
    for (qsizetype at = html.indexOf(QLatin1Char('<')); at >= 0;
         at = html.indexOf(QLatin1Char('<'), at + 1)) {
        if (at + 1 < size && html[at + 1] == QLatin1Char('?'))
            return shown(QStringView(html));
        int matched = 0;
        while (matched < 6 && at + 1 + matched < size
               && html[at + 1 + matched].toLower() == QLatin1Char(kScript[matched]))
            ++matched;
        if (matched == 6)
            return shown(QStringView(html));
    }
    return html;
}

Size measure(QStringView html, const Limits& limits)
{
    Meter meter(limits);
    meter.add(html);
    meter.finish();
    return meter.size();
}

bool passes(const Size& size, const Limits& limits)
{
    return size.hiddenTable || size.chars > limits.chars || size.elements > limits.elements
        || size.elements + size.carried > limits.written || size.cells > limits.cells
        || size.blockDepth > limits.blockDepth || size.tableDepth > limits.tableDepth
        || size.elementDepth > limits.elementDepth || size.voidDepth > limits.voidDepth
        || size.pictureSide > limits.pictureSide;
}

Limits viewLimits()
{
    Limits limits;
    limits.elementDepth = kMaxNesting;
    limits.tableDepth = kMaxTableNesting;
    limits.voidDepth = kMaxVoidNesting;
    limits.pictureSide = kMaxPictureSide;
    limits.cells = kMaxTableCells;
    return limits;
}

bool fitsView(const Size& size) { return !passes(size, viewLimits()); }

bool fitsView(QStringView html) { return fitsView(measure(html, viewLimits())); }

} // namespace HtmlMeasure
