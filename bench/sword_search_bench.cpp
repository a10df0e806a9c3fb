// Speed of our verse search against the SWORD library's own search, both in
// process, over the King James Version:
//   sword_search_bench [bibles folder]   (default: the "bibles" folder the program uses)
// Each engine loads its text once; then every query runs three times over the
// whole Bible with no limit on hits (ours: VerseSearch::find over the
// converted translation; SWORD: a case-insensitive phrase search of its
// module), and the medians are compared. Target: SWORD/ours at least 10 for
// every query, with equal verse counts.

// SWORD's headers first: they must not see Qt's keyword macros.
#include <listkey.h>
#include <swmgr.h>
#include <swmodule.h>

#include <regex.h>

#include "benchutil.h"

#include "scripture/biblemanager.h"
#include "scripture/versesearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <climits>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QString kKjv = QStringLiteral("King James Version");
constexpr int kRuns = 3;

double medianMs(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bibles");

    QElapsedTimer load;
    load.start();
    BibleManager::instance()->scanTranslations(folder);
    const BibleTranslation* bible = BibleManager::instance()->getTranslation(kKjv);
    if (!bible || bible->books.isEmpty()) {
        std::fprintf(stderr,
                     "sword_search_bench: no \"%s\" in %s (run ./test.sh or qlyconvert first)\n",
                     qPrintable(kKjv), qPrintable(folder));
        return 1;
    }
    std::printf("ours: King James Version loaded in %.0f ms\n", load.nsecsElapsed() / 1e6);

    load.restart();
    sword::SWMgr manager;
    // The text as our converter keeps it: with headings off SWORD still
    // keeps the canonical (psalm) titles and drops the editors' headings
    // and colophons; notes and tags out.
    manager.setGlobalOption("Headings", "Off");
    manager.setGlobalOption("Footnotes", "Off");
    manager.setGlobalOption("Cross-references", "Off");
    manager.setGlobalOption("Strong's Numbers", "Off");
    manager.setGlobalOption("Morphological Tags", "Off");
    sword::SWModule* module = manager.getModule("KJV");
    if (!module)
        module = manager.getModule("engKJV2006eb");
    if (!module) {
        std::fprintf(stderr, "sword_search_bench: SWORD has no KJV module (sword-text-kjv)\n");
        return 1;
    }
    // Reading every entry once brings the module's files into memory, as
    // our parse does with the XML file.
    int entries = 0;
    for ((*module) = sword::TOP; !module->popError(); (*module)++) {
        module->stripText();
        ++entries;
    }
    std::printf("SWORD: %s loaded in %.0f ms (%d entries)\n", module->getName(),
                load.nsecsElapsed() / 1e6, entries);

    const QStringList queries = {QStringLiteral("love"),           QStringLiteral("faith"),
                                 QStringLiteral("chief Musician"), QStringLiteral("LORD of hosts"),
                                 QStringLiteral("one another"),    QStringLiteral("the")};
    double lowest = -1;
    bool allEqual = true;
    for (const QString& query : queries) {
        int ours = 0;
        const double oursMs =
            medianMs([&] { ours = int(VerseSearch::find(*bible, query, INT_MAX).size()); });
        int theirs = 0;
        const QByteArray utf8 = query.toUtf8();
        const double swordMs = medianMs([&] {
            sword::ListKey& found = module->search(utf8.constData(), -1, REG_ICASE);
            theirs = found.getCount();
        });
        if (ours != theirs) {
            // Name the verses only one side found, to tell a text
            // difference from a search difference.
            QSet<QString> ourRefs;
            for (const VerseHit& hit : VerseSearch::find(*bible, query, INT_MAX))
                ourRefs.insert(
                    QStringLiteral("%1 %2:%3").arg(hit.bookName).arg(hit.chapter).arg(hit.verse));
            QSet<QString> swordRefs;
            sword::ListKey& found = module->search(utf8.constData(), -1, REG_ICASE);
            for (found = sword::TOP; !found.popError(); found++) {
                // SWORD's English names count books in Roman numerals.
                QString ref = QString::fromUtf8(found.getText());
                for (const auto& [roman, arabic] :
                     {std::pair{"III ", "3 "}, std::pair{"II ", "2 "}, std::pair{"I ", "1 "}})
                    if (ref.startsWith(QLatin1String(roman)))
                        ref.replace(0, int(qstrlen(roman)), QLatin1String(arabic));
                ref.replace(QStringLiteral("Revelation of John"), QStringLiteral("Revelation"));
                swordRefs.insert(ref);
            }
            QStringList onlyOurs = (ourRefs - swordRefs).values();
            QStringList onlySword = (swordRefs - ourRefs).values();
            onlyOurs.sort();
            onlySword.sort();
            std::printf("  only ours: %s\n  only SWORD: %s\n",
                        qPrintable(onlyOurs.mid(0, 10).join(QStringLiteral("; "))),
                        qPrintable(onlySword.mid(0, 10).join(QStringLiteral("; "))));
        }
        const double ratio = swordMs / oursMs;
        lowest = lowest < 0 ? ratio : qMin(lowest, ratio);
        std::printf("query \"%s\": ours %.1f ms (%d verses), SWORD %.1f ms (%d verses), ratio "
                    "SWORD/ours %.0f%s\n",
                    qPrintable(query), oursMs, ours, swordMs, theirs, ratio,
                    ours == theirs ? "" : "  COUNTS DIFFER");
        allEqual = allEqual && ours == theirs;
    }
    std::printf("lowest ratio %.0f (target at least 10); counts %s\n", lowest,
                allEqual ? "equal" : "DIFFER");
    return 0;
}
