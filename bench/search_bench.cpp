// Speed of the global search on the converted King James Version:
//   search_bench [bibles folder]   (default: the "bibles" folder the program uses)
// Times the search tab's search (list filled, nothing painted) against a bare
// case-insensitive QString::contains loop over the verses that, like the tab,
// stops at the 500th hit. The comparison with SWORD's own search is
// sword_search_bench.
#include "benchutil.h"

#include "scripture/biblemanager.h"
#include "scripture/searchtab.h"
#include "scripture/versesearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kKjv = QStringLiteral("King James Version");

double timeMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// The same scan as the tab's, with its cap and nothing else.
int bareLoop(const BibleTranslation& bible, const QString& query)
{
    int matches = 0;
    for (const Book& book : bible.books)
        for (const Chapter& chapter : book.chapters)
            for (const Verse& verse : chapter.verses)
                if (verse.text.contains(query, Qt::CaseInsensitive)
                    && ++matches >= VerseSearch::kMaxResults)
                    return matches;
    return matches;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bibles");
    BibleManager::instance()->scanTranslations(folder);
    const BibleTranslation* bible = BibleManager::instance()->getTranslation(kKjv);
    if (!bible || bible->books.isEmpty()) {
        std::fprintf(stderr, "search_bench: no \"%s\" in %s (run ./test.sh or qlyconvert first)\n",
                     qPrintable(kKjv), qPrintable(folder));
        return 1;
    }
    int verses = 0;
    for (const Book& book : bible->books)
        for (const Chapter& chapter : book.chapters)
            verses += chapter.verses.size();
    std::printf("KJV: %d verses\n", verses);

    SearchTab tab; // never shown: nothing is painted
    tab.setTranslation(kKjv);
    auto* results = tab.findChild<QListWidget*>(QStringLiteral("results"));
    constexpr int kRuns = 21;

    for (const QString& query :
         {QStringLiteral("love"), QStringLiteral("the"), QStringLiteral("one another")}) {
        int found = 0;
        const double search = timeMs(kRuns, [&] {
            tab.setQuery(query);
            found = results->count();
        });
        const double scan = timeMs(kRuns, [&] { VerseSearch::find(*bible, query); });
        int bareMatches = 0;
        const double bare = timeMs(kRuns, [&] { bareMatches = bareLoop(*bible, query); });
        std::printf("query \"%s\": search tab %.2f ms (%d entries; its scan alone %.2f ms), bare "
                    "contains loop %.2f ms (%d matches), ratio search/bare %.2f (target at most "
                    "1.5), scan/bare %.2f\n",
                    qPrintable(query), search, found, scan, bare, bareMatches, search / bare,
                    scan / bare);
    }

    return 0;
}
