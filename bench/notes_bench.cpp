// My Notes over a large notes store:
//   notes_bench [runs]    (default 5)
// In a temporary home, writes 100,000 verse notes of ordinary words (about
// 28 MiB) and times, as the median of the runs: opening My Notes, typing a
// word no note holds (the slowest keystroke), clearing the filter, and the
// refill after a note is saved elsewhere. The floor is one case-insensitive
// QString::contains pass of that word over every note's text and label;
// "notes keystroke ratio" is the slowest of the last three over the floor
// (target: 3.0 at most).
#include "benchutil.h"

#include "scripture/biblemanager.h"
#include "scripture/notelisting.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kNotes = 100000;
const QString kAbsent = QStringLiteral("zebrafinch");

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// About 215 characters of ordinary words, different from note to note.
QString noteText(int i)
{
    static const QStringList words = {
        QStringLiteral("grace"),  QStringLiteral("faith"),   QStringLiteral("light"),
        QStringLiteral("word"),   QStringLiteral("shepherd"), QStringLiteral("mercy"),
        QStringLiteral("people"), QStringLiteral("promise"), QStringLiteral("city"),
        QStringLiteral("river"),  QStringLiteral("bread"),   QStringLiteral("covenant"),
        QStringLiteral("the"),    QStringLiteral("and"),     QStringLiteral("of"),
    };
    QString text;
    text.reserve(300);
    quint32 seed = quint32(i) * 2654435761u + 1;
    while (text.size() < 215) {
        seed = seed * 1103515245u + 12345u;
        text += words.at(int((seed >> 16) % quint32(words.size())));
        text += QLatin1Char(' ');
    }
    return text.trimmed();
}

bool writeNotes(const QString& path)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>\n";
    xml.reserve(32 * 1024 * 1024);
    for (int i = 0; i < kNotes; ++i) {
        // Genesis to Revelation, fifty chapters of forty verses a book.
        const int book = i / 2000 % 66;
        xml += "<note book=\"" + BibleManager::getBookName(book + 1).toUtf8() + "\" chapter=\""
            + QByteArray::number(i / 40 % 50 + 1) + "\" verse=\"" + QByteArray::number(i % 40 + 1)
            + "\" color=\"\">" + noteText(i).toUtf8() + "</note>\n";
    }
    xml += "</notes>\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useHome(home.path());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    NoteManager* notes = NoteManager::instance();
    if (!writeNotes(notes->filePath())) {
        std::fprintf(stderr, "Could not write %s\n", qPrintable(notes->filePath()));
        return 1;
    }
    notes->loadNotes();
    const QList<UserNote> all = notes->allNotes();
    std::printf("Notes: %lld in %s (%.1f MiB)\n", qint64(all.size()), qPrintable(notes->filePath()),
                QFileInfo(notes->filePath()).size() / 1048576.0);
    if (all.size() != kNotes)
        return 1;

    // The floor: one pass of the absent word over every text and label.
    QStringList labels;
    for (const UserNote& note : all)
        labels << NoteListing::referenceLabel(note);
    std::vector<double> floorMs, openMs, typeMs, clearMs, refillMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).text.contains(kAbsent, Qt::CaseInsensitive)
                || labels.at(i).contains(kAbsent, Qt::CaseInsensitive))
                ++found;
        floorMs.push_back(msSince(timer));
        if (found)
            return 1;
    }

    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        NotesBrowserTab tab;
        tab.resize(900, 700);
        tab.show();
        QCoreApplication::processEvents();
        openMs.push_back(msSince(timer));
        auto* filter = tab.findChild<QLineEdit*>(QStringLiteral("filterEdit"));
        auto* list = tab.findChild<QListWidget*>(QStringLiteral("noteList"));

        // Each keystroke as the user makes it: the filter's text grows by one.
        double slowestKey = 0;
        for (qsizetype n = 1; n <= kAbsent.size(); ++n) {
            timer.restart();
            filter->setText(kAbsent.left(n));
            QCoreApplication::processEvents();
            slowestKey = std::max(slowestKey, msSince(timer));
        }
        typeMs.push_back(slowestKey);
        if (list->count() != 0)
            return 1;

        timer.restart();
        filter->clear();
        QCoreApplication::processEvents();
        clearMs.push_back(msSince(timer));

        // A save elsewhere (the save itself is not timed) and the refill.
        notes->saveNote(QStringLiteral("Genesis"), 1, 1, QStringLiteral("grace and peace %1").arg(run),
                        QString());
        timer.restart();
        QCoreApplication::processEvents();
        tab.refresh();
        refillMs.push_back(msSince(timer));
        if (list->count() != NoteListing::kMaxNoteRows + 1)
            return 1;
    }

    const double floor = median(floorMs);
    std::printf("floor (one contains pass): %.1f ms\n", floor);
    std::printf("open My Notes: %.1f ms\n", median(openMs));
    std::printf("typing \"%s\" (slowest key): %.1f ms\n", qPrintable(kAbsent), median(typeMs));
    std::printf("clearing the filter: %.1f ms\n", median(clearMs));
    std::printf("refill after a save: %.1f ms\n", median(refillMs));
    const double slowest = std::max({median(typeMs), median(clearMs), median(refillMs)});
    std::printf("notes keystroke ratio: %.2f\n", slowest / floor);
    return 0;
}
