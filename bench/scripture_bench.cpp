// Speed and memory of the Bible catalogue on the converted translations:
//   scripture_bench [bibles folder]   (default: the "bibles" folder the program uses)
// Reports a bare XML token pass, the catalogue's full parse of the same file,
// the book-by-book parse on several threads (checked against the plain one
// for every converted translation), 100,000 reference parses, a long verse
// preview, and memory after loading.
#include "benchutil.h"

#include "scripture/biblemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>

#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

// Times one QXmlStreamReader pass that only reads tokens and builds nothing, as the baseline for
// the catalogue's parse. It returns -1 when the file does not open or yields fewer than 10 tokens.
double bareTokenPass(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QElapsedTimer t;
    // The clock starts after the open, so only reading and tokenising are counted.
    t.start();
    QXmlStreamReader xml(&file);
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (tokens < 10)
        return -1;
    return ms;
}

// Bytes the allocator holds in use, from mallinfo2. The difference of two readings gives what a
// load added.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Peak resident set in KiB, from the VmHWM line of /proc/self/status. For example, "VmHWM:
// 123456 kB" loses its label, is trimmed and split on spaces, giving 123456. It returns -1 when
// the file cannot be read or has no such line.
long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QCoreApplication::applicationDirPath() + "/../bibles";
    const QString kjvPath = QDir(folder).absoluteFilePath("EnglishKJBible.xml");
    if (!QFileInfo::exists(kjvPath)) {
        std::fprintf(stderr, "No converted King James Version at %s (run ./run.sh or ./test.sh first)\n",
                     qPrintable(kjvPath));
        return 1;
    }
    BibleManager* bm = BibleManager::instance();
    const int runs = 7;

    std::vector<double> bare, full;
    for (int i = 0; i < runs; ++i)
        bare.push_back(bareTokenPass(kjvPath));
    for (int i = 0; i < runs; ++i) {
        // Each run clears and rescans the catalogue outside the clock, so only getTranslation is
        // timed.
        bm->clear();
        bm->scanTranslations(folder);
        QElapsedTimer t;
        t.start();
        const BibleTranslation* kjv = bm->getTranslation("King James Version");
        full.push_back(t.nsecsElapsed() / 1e6);
        // A load counts as whole only with all 66 books; otherwise the bench stops with status 1.
        if (!kjv || kjv->books.size() != 66) {
            std::fprintf(stderr, "King James Version did not load whole\n");
            return 1;
        }
    }
    const double bareMs = median(bare), fullMs = median(full);
    std::printf("bare token pass:       %8.1f ms (median of %d)\n", bareMs, runs);
    std::printf("catalogue full parse:  %8.1f ms (median of %d)  ratio %.2f (target <= 1.50)\n",
                fullMs, runs, fullMs / bareMs);

    // The parse a preload runs on its worker thread.
    std::vector<double> inPieces;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const BibleManager::Parse parse = BibleManager::parseFile(kjvPath);
        inPieces.push_back(t.nsecsElapsed() / 1e6);
        // Fewer than 2 pieces means the file was not split, so the figure would not show the
        // book-by-book path.
        if (parse.pieces < 2) {
            std::fprintf(stderr, "King James Version was not read in pieces\n");
            return 1;
        }
    }
    std::printf("book-by-book parse:    %8.1f ms (median of %d, %d threads)\n", median(inPieces), runs,
                QThread::idealThreadCount());
    // Flattens a parse into any XML error followed by one "book chapter verse text" line per
    // verse, so two parses can be compared byte for byte.
    const auto describe = [](const BibleManager::Parse& parse) {
        QByteArray text = parse.xmlError.toUtf8();
        for (const Book& book : parse.books)
            for (const Chapter& chapter : book.chapters)
                for (const Verse& verse : chapter.verses)
                    text += QByteArray::number(book.number) + ' ' + QByteArray::number(chapter.number)
                        + ' ' + QByteArray::number(verse.number) + ' ' + verse.text.toUtf8() + '\n';
        return text;
    };
    // Every .xml in the folder is parsed in both forms of parseFile. Any difference in the
    // flattened output ends the bench.
    for (const QFileInfo& file : QDir(folder).entryInfoList({"*.xml"}, QDir::Files)) {
        const bool same = describe(BibleManager::parseFile(file.filePath()))
            == describe(BibleManager::parseFile(file.filePath(), [] {}));
        std::printf("  %-28s same result as the plain parse: %s\n", qPrintable(file.fileName()),
                    same ? "yes" : "NO");
        if (!same)
            return 1;
    }

    // Full names, abbreviations and a range, cycled so that each of the 8 is parsed 12,500 times
    // in the 100,000. The valid count shows how many of them parse.
    const QStringList refs = {"John 3:16", "1 John 4:8", "Romans 8:28-30", "Gen 1:1",
                              "Revelations 22:21", "Song of Solomon 2:1", "1 Cor 13:4", "Jn 3:16"};
    QElapsedTimer t;
    t.start();
    int valid = 0;
    for (int i = 0; i < 100000; ++i)
        valid += bm->parseReference(refs[i % refs.size()]).valid ? 1 : 0;
    std::printf("100,000 parseReference: %7.1f ms (%d valid)\n", t.nsecsElapsed() / 1e6, valid);

    std::vector<double> preview;
    qsizetype length = 0;
    for (int i = 0; i < runs; ++i) {
        // The reference timer is reused for each preview run.
        t.restart();
        length = bm->getVersePreview("KJ", "Psalms 119:1-176").size();
        preview.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("preview Psalms 119:1-176: %5.2f ms (median, %lld characters)\n", median(preview),
                static_cast<long long>(length));

    // Memory: a fresh catalogue, heap in use before and after loading.
    bm->clear();
    // Frees unused heap after the clear, before the baseline reading is taken.
    malloc_trim(0);
    const size_t before = heapInUse();
    bm->scanTranslations(folder);
    bm->getTranslation("King James Version");
    const size_t afterKjv = heapInUse();
    // The WEB load comes after KJV, so its figure is the growth from afterKjv.
    bm->getTranslation("WEB");
    const size_t afterWeb = heapInUse();
    const double fileMiB = QFileInfo(kjvPath).size() / 1048576.0;
    // Heap added by the KJV load. For example, a 4.5 MiB file taking 9 MiB gives a ratio of 2.00,
    // within the 3.00 target.
    const double kjvMiB = (afterKjv - before) / 1048576.0;
    std::printf("KJV file size:         %8.2f MiB\n", fileMiB);
    std::printf("KJV loaded in memory:  %8.2f MiB  ratio %.2f (target <= 3.00)\n", kjvMiB,
                kjvMiB / fileMiB);
    std::printf("WEB loaded in memory:  %8.2f MiB\n", (afterWeb - afterKjv) / 1048576.0);
    // When the status file cannot be read, -1 KiB prints here as -0.00 MiB.
    std::printf("peak resident set:     %8.2f MiB\n", peakRssKiB() / 1024.0);
    return 0;
}
