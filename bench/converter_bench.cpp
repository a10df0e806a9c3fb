// Speed of the resource converter's markup tokenizer and verse renderer on
// long module entries:
//   converter_bench [small KiB] [large KiB] [entry]   (default 256 and 1024, every entry)
// Each kind of entry is generated at both sizes; the tokenizer alone and the
// whole verse rendering are timed, and the ratio of the large time to the
// small one is printed. Work that grows linearly with the entry gives a ratio
// near large/small (4 for the defaults); a ratio near its square (16) means
// the time grows with the square of the entry.
#include "markuptokenizer.h"
#include "verserenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Generator = std::function<QString(qsizetype)>;

// Repeats pieces made by `unit(i)` until the entry holds `size` characters.
QString repeated(qsizetype size, const std::function<QString(int)>& unit, const QString& head = QString(),
                 const QString& tail = QString())
{
    QString s = head;
    s.reserve(size + 256);
    for (int i = 0; s.size() + tail.size() < size; ++i)
        s += unit(i);
    s += tail;
    return s;
}

struct Shape {
    const char* name;
    Generator make;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list = {
        {"word-study text", [](qsizetype n) {
             // What a verse of a tagged translation looks like, at length:
             // words with numbers and morphology, notes, red letters,
             // entities, line groups.
             return repeated(n, [](int i) {
                 const QString number = QStringLiteral("%1%2").arg(i % 3 ? u'G' : u'H').arg(i % 10000, 4, 10, QChar(u'0'));
                 QString s = QStringLiteral("<w lemma=\"strong:%1\" morph=\"strongMorph:T%2\">word&amp;%3</w> ")
                                 .arg(number, number.left(1) + QString::number(8800 + i % 100))
                                 .arg(i);
                 if (i % 7 == 0)
                     s += QStringLiteral("<note type=\"study\">see <reference>v. %1</reference></note>").arg(i);
                 if (i % 11 == 0)
                     s += QStringLiteral("<q who=\"Jesus\">I &#x2014; am</q>, ");
                 if (i % 13 == 0)
                     s += QStringLiteral("<l level=\"1\" sID=\"l%1\"/>\u00b6 &lt;x&gt; ").arg(i);
                 return s;
             });
         }},
        {"unclosed tags", [](qsizetype n) {
             // Elements opened and never closed, then end tags of elements
             // that are not open (opened in another entry).
             return repeated(n / 2, [](int) { return QStringLiteral("<hi type=\"italic\">word "); })
                 + repeated(n - n / 2, [](int) { return QStringLiteral("</seg> "); });
         }},
        {"deep nesting", [](qsizetype n) {
             const QString open = QStringLiteral("<seg><w lemma=\"strong:G25\">a ");
             const QString close = QStringLiteral("</w></seg>");
             const qsizetype depth = n / (open.size() + close.size());
             return open.repeated(depth) + close.repeated(depth);
         }},
        {"red letters with blanks", [](qsizetype n) {
             return repeated(n, [](int) { return QStringLiteral("<q who=\"Jesus\"> word </q> and "); });
         }},
        {"character markers", [](qsizetype n) {
             return repeated(n, [](int) { return QStringLiteral("the \\nd LORD\\nd* said "); });
         }},
        {"stray less-than signs", [](qsizetype n) {
             return repeated(n, [](int) { return QStringLiteral("a < b "); });
         }},
        {"ampersands, no entity", [](qsizetype n) {
             return repeated(n, [](int) { return QStringLiteral("fish & loaves "); });
         }},
        {"blanks before tags", [](qsizetype n) {
             // A long run of blanks, then word tags that carry only numbers:
             // every number goes in before the blanks.
             return QStringLiteral("word") + QString(n / 2, u' ')
                 + repeated(n - n / 2, [](int i) { return QStringLiteral("<w lemma=\"strong:H%1\"/>").arg(i % 9000); });
         }},
        {"blanks after a note", [](qsizetype n) {
             return QStringLiteral("word<note>a note</note>") + QString(n, u' ') + QStringLiteral(".");
         }},
        {"tag that fails late", [](qsizetype n) {
             // Each "<" starts what reads as a tag up to the "1" at the end.
             return repeated(n, [](int) { return QStringLiteral("<a b="); }, QString(), QStringLiteral("x 1>"));
         }},
        {"long number", [](qsizetype n) {
             return QStringLiteral("<w lemma=\"strong:G") + QString(n, u'0') + QStringLiteral("!\">word</w>");
         }},
    };
    return list;
}

// Milliseconds for one call of `work`: the fastest of a few runs, or of a
// single run where one takes long.
double timeIt(const std::function<qsizetype()>& work, qsizetype& sink)
{
    double best = -1;
    QElapsedTimer total;
    total.start();
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        sink += work();
        const double ms = t.nsecsElapsed() / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
        if (total.elapsed() > 1000)
            break;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype smallKiB = argc > 1 ? std::atoi(argv[1]) : 256;
    const qsizetype largeKiB = argc > 2 ? std::atoi(argv[2]) : 1024;
    if (smallKiB <= 0 || largeKiB <= 0) {
        std::fprintf(stderr, "usage: converter_bench [small KiB] [large KiB] [entry]\n");
        return 2;
    }
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const double expected = double(largeKiB) / smallKiB;
    std::printf("entry sizes %lld KiB and %lld KiB; linear work gives a ratio near %.2f\n",
                static_cast<long long>(smallKiB), static_cast<long long>(largeKiB), expected);
    std::printf("%-24s %12s %12s %7s   %12s %12s %7s\n", "entry", "tokenize", "", "", "render", "", "");

    qsizetype sink = 0;
    double renderSmall = 0, renderLarge = 0;
    for (const Shape& shape : shapes()) {
        if (!QString::fromLatin1(shape.name).contains(only))
            continue;
        const QString small = shape.make(smallKiB * 1024);
        const QString large = shape.make(largeKiB * 1024);
        auto tokenize = [](const QString& s) { return [&s] { return tokenizeMarkup(s).size(); }; };
        auto render = [](const QString& s) {
            return [&s] {
                VerseRenderer renderer;
                const RenderedVerse v = renderer.render(s);
                return v.plain.size() + v.tagged.size() + v.strongs.size();
            };
        };
        const double ts = timeIt(tokenize(small), sink);
        const double tl = timeIt(tokenize(large), sink);
        const double rs = timeIt(render(small), sink);
        const double rl = timeIt(render(large), sink);
        renderSmall += rs;
        renderLarge += rl;
        std::printf("%-24s %9.2f ms %9.2f ms %7.2f   %9.2f ms %9.2f ms %7.2f\n", shape.name, ts, tl,
                    tl / ts, rs, rl, rl / rs);
        std::fflush(stdout);
    }
    std::printf("all entries rendered: %.2f ms at %lld KiB, %.2f ms at %lld KiB, ratio %.2f (linear: %.2f)\n",
                renderSmall, static_cast<long long>(smallKiB), renderLarge, static_cast<long long>(largeKiB),
                renderLarge / renderSmall, expected);
    return sink == 0 ? 1 : 0;
}
