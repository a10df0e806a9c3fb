// Cost of the Bible reader's chapter rendering against a bare text browser:
//   reader_bench [translation file]
// Shows Psalm 119 (176 verses) in a BibleReader 50 times and sets the same
// HTML into a plain QTextBrowser of the same size 50 times, then prints both
// medians and their ratio. The converted King James Version beside the
// program (../bibles/EnglishKJBible.xml from the bench folder) is used when it
// is there; otherwise a generated stand-in of the same shape.
// Run with QT_QPA_PLATFORM=offscreen for figures without a display.
#include "benchutil.h"

#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/chapterpage.h"
#include "scripture/notemanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 50;
constexpr int kPsalms = 19;
constexpr int kPsalm = 119;
constexpr int kVerses = 176;

// A KJV-like verse: about 26 words, 140 characters, with the odd comma and
// colon the real text has.
QString standInVerse(int number)
{
    static const QStringList words = {
        "Blessed", "are", "the", "undefiled", "in", "the", "way,", "who", "walk", "in", "the",
        "law", "of", "the", "LORD:", "I", "will", "keep", "thy", "statutes", "O", "forsake",
        "me", "not", "utterly", "and", "thy", "word", "is", "a", "lamp", "unto", "my", "feet"};
    QStringList verse;
    for (int i = 0; i < 26; ++i)
        verse.append(words[(number * 7 + i) % words.size()]);
    return verse.join(' ') + '.';
}

bool writeStandIn(const QString& path)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible><testament>\n";
    xml += "<book number=\"" + QByteArray::number(kPsalms) + "\">\n";
    for (int c = 1; c <= 150; ++c) {
        xml += "<chapter number=\"" + QByteArray::number(c) + "\">\n";
        const int verses = c == kPsalm ? kVerses : 1;
        for (int v = 1; v <= verses; ++v)
            xml += "<verse number=\"" + QByteArray::number(v) + "\">" + standInVerse(v).toUtf8()
                + "</verse>\n";
        xml += "</chapter>\n";
    }
    xml += "</book></testament></bible>\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
}

const Chapter* findChapter(const BibleTranslation& bible, int book, int chapter, int* count)
{
    for (const Book& b : bible.books) {
        if (b.number != book)
            continue;
        *count = static_cast<int>(b.chapters.size());
        for (const Chapter& c : b.chapters)
            if (c.number == chapter)
                return &c;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // The reader reads the notes store; keep the bench away from the user's
    // own data folder.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useHome(home.path());

    QApplication app(argc, argv);

    QString file = argc > 1 ? QString::fromLocal8Bit(argv[1])
                            : QCoreApplication::applicationDirPath()
            + QStringLiteral("/../bibles/EnglishKJBible.xml");
    QTemporaryDir standInDir;
    const bool real = QFileInfo::exists(file);
    if (!real) {
        file = standInDir.path() + QStringLiteral("/EnglishKJBible.xml");
        if (!standInDir.isValid() || !writeStandIn(file)) {
            std::fprintf(stderr, "Could not write the stand-in translation\n");
            return 1;
        }
    }
    std::printf("Translation: %s (%s)\n", qPrintable(QFileInfo(file).absoluteFilePath()),
                real ? "converted KJV" : "generated stand-in: the converted KJV is not there yet");

    BibleManager* bibles = BibleManager::instance();
    bibles->scanTranslations(QFileInfo(file).absolutePath());
    const QString name = QStringLiteral("King James Version");
    const BibleTranslation* bible = bibles->getTranslation(name);
    int chapterCount = 0;
    const Chapter* psalm = bible ? findChapter(*bible, kPsalms, kPsalm, &chapterCount) : nullptr;
    if (!psalm) {
        std::fprintf(stderr, "Psalm 119 not found in %s\n", qPrintable(file));
        return 1;
    }

    BibleReader reader;
    reader.resize(1200, 800);
    reader.show();
    QTextBrowser bare;
    bare.resize(1200, 800);
    bare.show();
    QCoreApplication::processEvents();

    // The page the reader builds, for the bare browser.
    ChapterPage page;
    page.bookName = BibleManager::getBookName(kPsalms);
    page.chapter = kPsalm;
    page.chapterCount = chapterCount;
    page.verses = psalm->verses;
    NoteManager* notes = NoteManager::instance();
    page.chapterNote = notes->getNote(page.bookName, kPsalm, 0);
    page.highlightOf = [notes, &page](int verse) {
        return notes->getHighlight(page.bookName, kPsalm, verse);
    };
    const QString html = ChapterPages::html(page);

    // One untimed pass each, so both start warm.
    reader.displayChapter(name, kPsalms, kPsalm);
    bare.setHtml(html);
    QCoreApplication::processEvents();

    std::vector<double> readerCall, readerShown, bareCall, bareShown;
    QElapsedTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        reader.displayChapter(name, kPsalms, kPsalm);
        readerCall.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        readerShown.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        bare.setHtml(html);
        bareCall.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        bareShown.push_back(timer.nsecsElapsed() / 1e6);
    }

    QElapsedTimer buildTimer;
    std::vector<double> build;
    for (int i = 0; i < kRuns; ++i) {
        buildTimer.start();
        const QString again = ChapterPages::html(page);
        build.push_back(buildTimer.nsecsElapsed() / 1e6);
        if (again.size() != html.size())
            return 1;
    }

    std::printf("Psalm 119: %lld verses, page HTML %lld characters, %d runs each\n",
                static_cast<long long>(psalm->verses.size()), static_cast<long long>(html.size()),
                kRuns);
    std::printf("Page HTML built alone:            median %8.3f ms\n", median(build));
    const double r = median(readerCall), b = median(bareCall);
    std::printf("BibleReader::displayChapter:      median %8.3f ms\n", r);
    std::printf("bare QTextBrowser::setHtml:       median %8.3f ms\n", b);
    std::printf("ratio reader / bare:              %8.3f  (target <= 1.5) %s\n", r / b,
                r <= 1.5 * b ? "met" : "NOT MET");
    const double rs = median(readerShown), bs = median(bareShown);
    std::printf("with the events after it (layout, paint): reader %.3f ms, bare %.3f ms, ratio %.3f\n",
                rs, bs, rs / bs);
    return 0;
}
