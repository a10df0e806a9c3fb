// Speed of the global search on the converted King James Version:
//   search_bench [bibles folder]   (default: the "bibles" folder the program uses)
// Times the search tab's search (list filled, nothing painted) against a bare
// case-insensitive QString::contains loop over every verse, and SWORD's own
// search of the same text (diatheke, the whole process).
#include "benchutil.h"

#include "scripture/biblemanager.h"
#include "scripture/searchtab.h"
#include "scripture/versesearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>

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

int bareLoop(const BibleTranslation& bible, const QString& query)
{
    int matches = 0;
    for (const Book& book : bible.books)
        for (const Chapter& chapter : book.chapters)
            for (const Verse& verse : chapter.verses)
                if (verse.text.contains(query, Qt::CaseInsensitive))
                    ++matches;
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

    double loveSearch = 0;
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
                    "1.5)\n",
                    qPrintable(query), search, found, scan, bare, bareMatches, search / bare);
        if (query == QLatin1String("love"))
            loveSearch = search;
    }

    const QString diatheke = QStandardPaths::findExecutable(QStringLiteral("diatheke"));
    if (diatheke.isEmpty()) {
        std::printf("diatheke not installed: no SWORD ratio\n");
        return 0;
    }
    // Debian names its King James module engKJV2006eb; "KJV" is asked first.
    const auto runSword = [&](const QString& module) {
        QProcess process;
        process.start(diatheke,
                      {QStringLiteral("-b"), module, QStringLiteral("-s"), QStringLiteral("phrase"),
                       QStringLiteral("-k"), QStringLiteral("love")});
        process.waitForFinished(120000);
        return process.readAllStandardOutput();
    };
    QString module = QStringLiteral("KJV");
    if (!runSword(module).contains("Entries containing"))
        module = QStringLiteral("engKJV2006eb");
    int swordHits = 0;
    const double sword = timeMs(3, [&] {
        const QByteArray out = runSword(module);
        swordHits = out.contains("Entries containing") ? int(out.count(" ; ")) + 1 : 0;
    });
    std::printf("diatheke -b %s -s phrase -k love: %.1f ms (median of 3, whole process, %d "
                "verses found)\n",
                qPrintable(module), sword, swordHits);
    std::printf("ratio diatheke/search for \"love\": %.0f (expected at least 50)\n",
                sword / loveSearch);
    return 0;
}
