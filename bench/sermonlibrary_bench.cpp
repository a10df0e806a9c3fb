// The Sermon Library over a large library:
//   sermonlibrary_bench [runs]    (default 5)
// In a temporary home, writes 10,000 sermon records (and their files) and
// times, as the median of the runs: opening the Sermon Library, each key of
// typing a word that most sermons hold and then one none holds, and clearing
// the filter. The floor is one case-insensitive QString::contains pass over
// every record's four searched fields plus kMaxSermonRows rows filled into
// a bare QListWidget of uniform item sizes; "sermon library keystroke
// ratio" is the slowest key over the floor (target: 3.0 at most).
#include "benchutil.h"

#include "sermon/sermonlibrary.h"
#include "sermon/sermonlibrarydialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSermons = 10000;

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

bool writeLibrary(const QString& folder)
{
    QJsonArray records;
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < kSermons; ++i) {
        const QString path = folder + QStringLiteral("/sermon%1.odt").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        records.append(QJsonObject{
            {QStringLiteral("filePath"), path},
            {QStringLiteral("title"), QStringLiteral("The Shepherd's Voice, part %1").arg(i)},
            {QStringLiteral("subject"), QStringLiteral("Comfort in the valley of shadows")},
            {QStringLiteral("passage"), QStringLiteral("Psalm 23:%1-6").arg(i % 6 + 1)},
            {QStringLiteral("series"), QStringLiteral("Psalms of Trust %1").arg(i % 40)},
            {QStringLiteral("part"), i % 12},
            {QStringLiteral("date"), QStringLiteral("2025-04-06")},
            {QStringLiteral("savedAt"), double(1700000000 + i)}});
    }
    const QString path = SermonLibrary::path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile library(path);
    const QByteArray bytes = QJsonDocument(records).toJson(QJsonDocument::Compact);
    return library.open(QIODevice::WriteOnly) && library.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    if (!writeLibrary(home.path() + QStringLiteral("/Sermons"))) {
        std::fprintf(stderr, "Could not write the library\n");
        return 1;
    }
    SermonLibrary* library = SermonLibrary::instance();
    library->reload();
    const QList<SermonRecord> records = library->allSermons();
    std::printf("Sermons: %lld\n", qlonglong(records.size()));
    if (records.size() != kSermons)
        return 1;

    // The floor: one pass over the four searched fields, then the rows.
    const QString word = QStringLiteral("shepherd");
    std::vector<double> floorMs;
    for (int run = 0; run < runs; ++run) {
        QListWidget bare;
        bare.setUniformItemSizes(true);
        bare.resize(600, 400);
        bare.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QStringList shown;
        for (const SermonRecord& record : records)
            if (record.title.contains(word, Qt::CaseInsensitive)
                || record.subject.contains(word, Qt::CaseInsensitive)
                || record.passage.contains(word, Qt::CaseInsensitive)
                || record.series.contains(word, Qt::CaseInsensitive))
                shown << record.title;
        bare.clear();
        for (qsizetype i = 0;
             i < std::min<qsizetype>(shown.size(), SermonLibraryDialog::kMaxSermonRows); ++i)
            bare.addItem(shown.at(i));
        QCoreApplication::processEvents();
        floorMs.push_back(msSince(timer));
    }

    std::vector<double> openMs, keyMs, clearMs;
    const QStringList typed = {word, QStringLiteral(" zebrafinch")};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        SermonLibraryDialog dialog;
        dialog.show();
        QCoreApplication::processEvents();
        openMs.push_back(msSince(timer));
        auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("list"));
        if (list->count() != SermonLibraryDialog::kMaxSermonRows + 1)
            return 1;

        // Each keystroke as the user makes it: the text grows by one.
        double slowestKey = 0;
        QString text;
        for (const QString& part : typed) {
            for (const QChar c : part) {
                text += c;
                timer.restart();
                search->setText(text);
                QCoreApplication::processEvents();
                slowestKey = std::max(slowestKey, msSince(timer));
            }
        }
        if (list->count() != 0)
            return 1;
        timer.restart();
        search->clear();
        QCoreApplication::processEvents();
        const double clear = msSince(timer);
        clearMs.push_back(clear);
        keyMs.push_back(std::max(slowestKey, clear));
    }

    const double floor = median(floorMs);
    std::printf("floor (one contains pass and %d rows): %.1f ms\n",
                SermonLibraryDialog::kMaxSermonRows, floor);
    std::printf("open the Sermon Library: %.1f ms\n", median(openMs));
    std::printf("clearing the filter: %.1f ms\n", median(clearMs));
    std::printf("slowest key: %.1f ms\n", median(keyMs));
    std::printf("sermon library keystroke ratio: %.2f (target <= 3.0)\n", median(keyMs) / floor);
    return 0;
}
