// Speed of the study panels on the converted resources:
//   study_bench [dict folder]   (default: the "dict" folder beside the program)
// Word study: John 3 with all its Strong's links and the lexicon entry of
// G26, against a bare SQLite loop fetching the same rows. Dictionary: the
// first lookup (the lazy parse of Nave's) against a bare XML token pass of the
// same file. Each figure is the median of several runs; the lines with
// "ratio" are the ones to compare with the targets (2.0 and 1.5).
#include "benchutil.h"

#include "scripture/dictionarymanager.h"
#include "scripture/wordstudydatabase.h"
#include "scripture/wordstudypage.h"
#include "scripture/wordstudypanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Milliseconds per call, median of runs, each run timing `repeat` calls.
double timeIt(int runs, int repeat, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < repeat; ++i)
            work();
        times.push_back(t.nsecsElapsed() / 1e6 / repeat);
    }
    return median(times);
}

volatile qsizetype g_sink = 0;

// The word study's own work for John 3 and G26, without a widget.
void wordStudyEngine(const WordStudyDatabase& db)
{
    QList<WordStudyDatabase::VerseRow> rows;
    db.chapterRows(QStringLiteral("Joh"), 3, &rows);
    const QList<WordStudyPage::Verse> verses = WordStudyPage::chapterVerses(rows);
    const QString chapter = WordStudyPage::chapterHtml(verses, 1);
    WordStudyDatabase::Entry entry;
    db.entry(QStringLiteral("G26"), &entry);
    const QString lexicon =
        WordStudyPage::entryHtml(QStringLiteral("G26"), entry.lemma, entry.xlit, entry.pronounce,
                                 entry.description, db.places(QStringLiteral("G26")), 1);
    g_sink += chapter.size() + lexicon.size();
}

// The same three queries, fetching the same rows, and nothing else.
void bareQueries(const QSqlDatabase& verses, const QSqlDatabase& strongs)
{
    qsizetype size = 0;
    QSqlQuery chapter(verses);
    chapter.setForwardOnly(true);
    chapter.prepare(QStringLiteral("SELECT ref, verse FROM bible WHERE ref LIKE :pattern"));
    chapter.bindValue(QStringLiteral(":pattern"), QStringLiteral("Joh 3:%"));
    chapter.exec();
    while (chapter.next())
        size += chapter.value(0).toString().size() + chapter.value(1).toString().size();
    QSqlQuery entry(strongs);
    entry.setForwardOnly(true);
    entry.prepare(QStringLiteral(
        "SELECT lemma, xlit, pronounce, description FROM strongs WHERE number = :num"));
    entry.bindValue(QStringLiteral(":num"), QStringLiteral("G26"));
    entry.exec();
    while (entry.next())
        for (int i = 0; i < 4; ++i)
            size += entry.value(i).toString().size();
    QSqlQuery places(strongs);
    places.setForwardOnly(true);
    places.prepare(QStringLiteral("SELECT book, chapter, verse FROM concordance WHERE strongs_number"
                                  " = :num ORDER BY book, chapter, verse LIMIT 20"));
    places.bindValue(QStringLiteral(":num"), QStringLiteral("G26"));
    places.exec();
    while (places.next())
        size += places.value(0).toString().size() + places.value(1).toInt() + places.value(2).toInt();
    g_sink += size;
}

double bareXmlPass(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    file.close();
    QXmlStreamReader xml(data);
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    g_sink += tokens;
    return t.nsecsElapsed() / 1e6;
}

double firstLookup(const QString& dictFolder)
{
    DictionaryManager* manager = DictionaryManager::instance();
    manager->clear();
    manager->scanDictionaries(dictFolder);
    QElapsedTimer t;
    t.start();
    g_sink += manager->lookup(QStringLiteral("aaron")).size();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dict = QDir::cleanPath(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                  : QCoreApplication::applicationDirPath() + "/../dict");
    const QString naves = dict + "/Nave's Topical Bible.xml";
    for (const QString& needed : {dict + "/strongs.db", dict + "/av1769s.db", naves}) {
        if (!QFileInfo::exists(needed)) {
            std::fprintf(stderr, "Missing %s (run ./run.sh or ./test.sh first)\n", qPrintable(needed));
            return 1;
        }
    }
    // The panel finds "dict" in the working folder.
    QDir::setCurrent(QFileInfo(dict).absolutePath());

    // Word study.
    WordStudyDatabase db(QStringLiteral("bench"));
    if (!db.ensureOpen()) {
        std::fprintf(stderr, "Could not open the Strong's databases in %s\n", qPrintable(dict));
        return 1;
    }
    QSqlDatabase verses = QSqlDatabase::database(db.verseConnectionName(), false);
    QSqlDatabase strongs = QSqlDatabase::database(db.strongsConnectionName(), false);
    const int runs = 9;
    const int repeat = 50;
    for (int i = 0; i < 20; ++i) {  // warm the caches of both
        wordStudyEngine(db);
        bareQueries(verses, strongs);
    }
    const double bare = timeIt(runs, repeat, [&] { bareQueries(verses, strongs); });
    const double engine = timeIt(runs, repeat, [&] { wordStudyEngine(db); });
    std::printf("word study John 3 + G26: bare queries %.3f ms, word study %.3f ms\n", bare, engine);
    std::printf("word study ratio %.2f\n", engine / bare);

    // For information: the panel with its two views laid out.
    WordStudyPanel panel;
    panel.resize(400, 800);
    auto* verseView = panel.findChild<QTextBrowser*>(QStringLiteral("verseView"));
    const double shown = timeIt(runs, 5, [&] {
        panel.showReference(43, 3);
        emit verseView->anchorClicked(QUrl(QStringLiteral("strongs:G26")));
    });
    std::printf("word study panel with rendering: %.3f ms (not part of the ratio)\n", shown);

    // Dictionary.
    std::vector<double> bareXml, lookups;
    for (int i = 0; i < runs; ++i) {
        bareXml.push_back(bareXmlPass(naves));
        lookups.push_back(firstLookup(dict));
    }
    const double xml = median(bareXml);
    const double first = median(lookups);
    std::printf("Nave's first lookup: bare XML pass %.2f ms, lazy parse and lookup %.2f ms\n", xml, first);
    std::printf("dictionary ratio %.2f\n", first / xml);
    return 0;
}
