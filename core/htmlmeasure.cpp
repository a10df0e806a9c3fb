#include "htmlmeasure.h"

#include <QHash>
#include <QString>

#include <vector>

namespace HtmlMeasure {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':');
}

bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name == QLatin1String(candidate))
            return true;
    return false;
}

// What the measure needs to know of one element name.
struct Kind {
    bool isVoid = false; // never has content: never opened
    bool counted = true; // adds to the element depth
    bool closedBySibling = false;
    bool block = false; // adds to the block depth
    bool table = false;
    bool rawText = false; // its text is not markup
};

Kind kindOf(const QString& name)
{
    Kind kind;
    kind.isVoid = isOneOf(name,
                          {"br", "hr", "img", "meta", "link", "input", "col", "area", "base", "wbr",
                           "source", "embed", "param", "track"});
    kind.closedBySibling = isOneOf(
        name, {"p", "li", "dt", "dd", "tr", "td", "th", "thead", "tbody", "tfoot", "option"});
    kind.counted = !kind.closedBySibling && !isOneOf(name, {"html", "head", "body"});
    kind.table = name == QLatin1String("table");
    kind.block = kind.table || isOneOf(name, {"ul", "ol", "dl", "blockquote", "div"});
    kind.rawText = isOneOf(name, {"script", "style"});
    return kind;
}

// The open elements: one stack of names, with, for each name, where it
// stands in the stack, so a closing tag finds its start tag at once and the
// whole pass stays linear however the tags are mismatched.
class OpenElements
{
public:
    explicit OpenElements(Size& size)
        : m_size(size)
    {
    }

    int idOf(const QString& name)
    {
        const auto found = m_ids.constFind(name);
        if (found != m_ids.constEnd())
            return found.value();
        const int id = int(m_kinds.size());
        m_ids.insert(name, id);
        m_kinds.push_back(kindOf(name));
        m_positions.emplace_back();
        return id;
    }

    // -1 for a name never opened.
    int knownId(const QString& name) const { return m_ids.value(name, -1); }

    const Kind& kind(int id) const { return m_kinds[size_t(id)]; }

    void open(int id)
    {
        const Kind& kind = m_kinds[size_t(id)];
        if (kind.closedBySibling && !m_stack.empty() && m_stack.back() == id)
            pop();
        m_positions[size_t(id)].push_back(m_stack.size());
        m_stack.push_back(id);
        if (kind.counted)
            m_size.elementDepth = qMax(m_size.elementDepth, ++m_counted);
        if (kind.block)
            m_size.blockDepth = qMax(m_size.blockDepth, ++m_blocks);
        if (kind.table)
            m_size.tableDepth = qMax(m_size.tableDepth, ++m_tables);
    }

    void close(int id)
    {
        if (id < 0 || m_positions[size_t(id)].empty())
            return;
        const size_t start = m_positions[size_t(id)].back();
        while (m_stack.size() > start)
            pop();
    }

private:
    void pop()
    {
        const int id = m_stack.back();
        m_stack.pop_back();
        m_positions[size_t(id)].pop_back();
        const Kind& kind = m_kinds[size_t(id)];
        if (kind.counted)
            --m_counted;
        if (kind.block)
            --m_blocks;
        if (kind.table)
            --m_tables;
    }

    Size& m_size;
    QHash<QString, int> m_ids;
    std::vector<Kind> m_kinds;
    std::vector<std::vector<size_t>> m_positions;
    std::vector<int> m_stack;
    int m_counted = 0;
    int m_blocks = 0;
    int m_tables = 0;
};

} // namespace

bool passes(const Size& size, const Limits& limits)
{
    return size.chars > limits.chars || size.elements > limits.elements
        || size.blockDepth > limits.blockDepth || size.tableDepth > limits.tableDepth
        || size.elementDepth > limits.elementDepth;
}

Limits viewLimits()
{
    Limits limits;
    limits.elementDepth = kMaxNesting;
    limits.tableDepth = kMaxTableNesting;
    return limits;
}

bool fitsView(const Size& size) { return !passes(size, viewLimits()); }

bool fitsView(QStringView html) { return fitsView(measure(html, viewLimits())); }

Size measure(QStringView text, const Limits& limits)
{
    Size size;
    OpenElements open(size);
    const qsizetype n = text.size();
    const QChar* c = text.data();
    qsizetype i = 0;
    QString name;
    while (i < n && !passes(size, limits)) {
        if (c[i] == QLatin1Char('<') && i + 1 < n) {
            const bool closing = c[i + 1] == QLatin1Char('/');
            const qsizetype nameStart = i + (closing ? 2 : 1);
            if (nameStart < n && c[nameStart].isLetter()) {
                qsizetype nameEnd = nameStart;
                while (nameEnd < n && isNameChar(c[nameEnd]))
                    ++nameEnd;
                name = text.mid(nameStart, nameEnd - nameStart).toString().toLower();
                QChar quote;
                qsizetype j = nameEnd;
                for (; j < n; ++j) {
                    if (!quote.isNull()) {
                        if (c[j] == quote)
                            quote = QChar();
                    } else if (c[j] == QLatin1Char('"') || c[j] == QLatin1Char('\'')) {
                        quote = c[j];
                    } else if (c[j] == QLatin1Char('>')) {
                        break;
                    }
                }
                const bool selfClosing = j > nameEnd && j < n && c[j - 1] == QLatin1Char('/');
                i = j + 1;
                if (closing) {
                    open.close(open.knownId(name));
                    continue;
                }
                ++size.elements;
                const int id = open.idOf(name);
                const Kind& kind = open.kind(id);
                if (kind.isVoid || selfClosing)
                    continue;
                open.open(id);
                if (kind.rawText && i < n) {
                    // A script's "a<b" is no tag: on to its closing tag.
                    const qsizetype end =
                        text.indexOf(QString(QLatin1String("</") + name), i, Qt::CaseInsensitive);
                    i = end < 0 ? n : end;
                }
                continue;
            }
            if (c[i + 1] == QLatin1Char('!') || c[i + 1] == QLatin1Char('?')) {
                // Comments, doctype, processing instructions: no text.
                const bool comment = text.mid(i, 4) == QLatin1String("<!--");
                const qsizetype end = comment ? text.indexOf(QLatin1String("-->"), i + 4)
                                              : text.indexOf(QLatin1Char('>'), i + 2);
                i = end < 0 ? n : end + (comment ? 3 : 1);
                continue;
            }
        }
        if (c[i] == QLatin1Char('&')) {
            qsizetype j = i + 1;
            while (j < n && j - i <= 10 && (c[j].isLetterOrNumber() || c[j] == QLatin1Char('#')))
                ++j;
            if (j < n && c[j] == QLatin1Char(';') && j > i + 1) {
                ++size.chars;
                i = j + 1;
                continue;
            }
        }
        ++size.chars;
        ++i;
    }
    return size;
}

} // namespace HtmlMeasure
