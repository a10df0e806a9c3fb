// Speed of the crash-recovery snapshot tick:
//   recovery_bench [runs]   (default 7)
// Opens 10 sermon editors with manuscripts of about 200 KB (HTML) and times,
// as the median of the runs:
// - a tick that writes all ten (every editor edited since the last tick);
// - a tick where nothing changed (targets: at most 0.05 of the writing tick,
//   since an unchanged editor is never serialised);
// - the floor: for each editor, recoverySnapshot() and a bare QSaveFile write
//   of the same JSON (target: the writing tick at most 1.3 times the floor).
// The data root lies in a temporary HOME, never the user's own.
#include "benchutil.h"

#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kEditors = 10;
constexpr int kManuscriptBytes = 200 * 1024;
constexpr double kUnchangedTarget = 0.05;
constexpr double kWriteTarget = 1.3;

// Paragraphs of varied prose, some with bold and italic runs, until the
// HTML reaches the size asked for.
QString manuscriptHtml(int seed)
{
    static const char* const words[] = {
        "grace",       "truth",  "word",    "light",  "darkness", "witness",  "world", "life",
        "glory",       "faith",  "hope",    "love",   "mercy",    "peace",    "joy",   "covenant",
        "promise",     "people", "heart",   "church", "gospel",   "kingdom",  "cross", "sin",
        "forgiveness", "prayer", "came",    "dwelt",  "believed", "received", "gave",  "sent",
        "and",         "the",    "of",      "in",     "with",     "for",      "by",    "through",
        "upon",        "among",  "because", "every",  "all",      "one"};
    constexpr int count = int(sizeof words / sizeof words[0]);
    quint32 state = 2463534242u + quint32(seed) * 7919u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    QString html;
    int paragraph = 0;
    // The editor's own HTML export adds about half again in styles.
    while (html.size() < kManuscriptBytes * 2 / 3) {
        html += QStringLiteral("<p>");
        const int sentences = 3 + int(next() % 4);
        for (int s = 0; s < sentences; ++s) {
            const int length = 8 + int(next() % 12);
            for (int w = 0; w < length; ++w) {
                const QString word = QString::fromLatin1(words[next() % count]);
                if (w == 3 && paragraph % 3 == 0)
                    html += QStringLiteral("<b>") + word + QStringLiteral("</b> ");
                else if (w == 5 && paragraph % 4 == 1)
                    html += QStringLiteral("<i>") + word + QStringLiteral("</i> ");
                else
                    html += word + QLatin1Char(' ');
            }
            html += QStringLiteral(". ");
        }
        html += QStringLiteral("</p>");
        ++paragraph;
    }
    return html;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "recovery_bench: no temporary folder\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    std::vector<std::unique_ptr<SermonBuilder>> owned;
    QList<SermonBuilder*> editors;
    for (int i = 0; i < kEditors; ++i) {
        owned.push_back(std::make_unique<SermonBuilder>());
        SermonBuilder* editor = owned.back().get();
        QJsonObject sermon;
        sermon.insert(QStringLiteral("title"), QStringLiteral("Sermon %1").arg(i + 1));
        sermon.insert(QStringLiteral("html"), manuscriptHtml(i));
        editor->restoreFromSnapshot(sermon);
        editors.append(editor);
    }
    const qsizetype htmlSize = editors.first()
                                   ->recoverySnapshot()
                                   .value(QStringLiteral("html"))
                                   .toString()
                                   .toUtf8()
                                   .size();

    RecoveryManager manager([&editors] { return editors; });
    manager.start();
    manager.snapshotNow(); // warm-up: folder, files
    const QString floorDir = home.path() + QStringLiteral("/floor");
    QDir().mkpath(floorDir);

    std::vector<double> writing, unchanged, floor;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        // Every editor edited since the last tick.
        for (int i = 0; i < kEditors; ++i)
            editors[i]
                ->findChild<QLineEdit*>(QStringLiteral("titleEdit"))
                ->setText(QStringLiteral("Sermon %1, run %2").arg(i + 1).arg(run));
        timer.start();
        manager.snapshotNow();
        writing.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        manager.snapshotNow();
        unchanged.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        for (int i = 0; i < kEditors; ++i) {
            QJsonObject object;
            object.insert(QStringLiteral("savedAt"),
                          QDateTime::currentDateTime().toString(Qt::ISODate));
            object.insert(QStringLiteral("sermon"), editors[i]->recoverySnapshot());
            QSaveFile file(floorDir + QStringLiteral("/sermon-%1.json").arg(i));
            if (!file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "recovery_bench: cannot write the floor's files\n");
                return 1;
            }
            file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
            file.commit();
        }
        floor.push_back(timer.nsecsElapsed() / 1e6);
    }

    const int written = int(QDir(manager.sessionDir())
                                .entryList({QStringLiteral("sermon-*.json")}, QDir::Files)
                                .size());
    manager.endSession();
    if (written != kEditors) {
        std::fprintf(stderr, "recovery_bench: %d of %d snapshots written\n", written, kEditors);
        return 1;
    }

    const double unchangedRatio = median(unchanged) / median(writing);
    const double writeRatio = median(writing) / median(floor);
    std::printf("recovery_bench: %d editors, manuscript HTML %lld KiB each, %d runs (medians)\n",
                kEditors, static_cast<long long>(htmlSize / 1024), runs);
    std::printf("writing tick: %.2f ms; unchanged tick: %.3f ms; floor: %.2f ms\n", median(writing),
                median(unchanged), median(floor));
    std::printf("unchanged/writing ratio %.4f (target <= %.2f): %s\n", unchangedRatio,
                kUnchangedTarget, unchangedRatio <= kUnchangedTarget ? "met" : "MISSED");
    std::printf("writing/floor ratio %.2f (target <= %.1f): %s\n", writeRatio, kWriteTarget,
                writeRatio <= kWriteTarget ? "met" : "MISSED");
    return 0;
}
