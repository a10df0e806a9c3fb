// Start-up time of the program against a floor program:
//   startup_bench [runs]
// Starts Quillory (offscreen, a fresh profile with one saved King James tab)
// and the floor program (startup_floor: Fusion, a full parse of the same
// King James file, one chapter shown in a text browser) `runs` times each
// (5 by default), and takes the time from process start until each prints
// "Entering Event Loop...". Prints both medians (wall and CPU time) and their
// ratios, the ratio of the fastest quarter of the runs and the median of each
// run's own ratio. On a quiet machine the wall-time ratios agree; on a shared
// host the fastest quarter is the quiet-machine figure, and the CPU ratio
// helps on a busy machine. Needs the
// converted bibles/EnglishKJBible.xml beside the program (the set-up makes it).
#include "benchutil.h"
#include "programtiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The mean of the fastest quarter of the values (at least one).
double fastestQuarter(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = std::max<size_t>(1, (values.size() + 3) / 4);
    double sum = 0;
    for (size_t k = 0; k < n; ++k)
        sum += values[k];
    return sum / double(n);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString programDir = QFileInfo(benchDir + QStringLiteral("/..")).canonicalFilePath();
    const QString program = programDir + QStringLiteral("/quillory");
    const QString floor = benchDir + QStringLiteral("/startup_floor");
    const QString kjv = programDir + QStringLiteral("/bibles/EnglishKJBible.xml");
    if (!QFile::exists(program) || !QFile::exists(floor) || !QFile::exists(kjv)) {
        std::fprintf(stderr, "Needs %s, %s and %s (run the set-up first).\n", qPrintable(program),
                     qPrintable(floor), qPrintable(kjv));
        return 1;
    }

    std::vector<double> quillory;
    std::vector<double> bare;
    std::vector<double> quilloryCpu;
    std::vector<double> bareCpu;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        const QString settings = home.path() + QStringLiteral("/Documents/QLY/Settings");
        QDir().mkpath(settings);
        QFile synced(settings + QStringLiteral("/settings.ini"));
        synced.open(QIODevice::WriteOnly);
        synced.write("[Workspace]\ntabs=B|King James Version|1|1\n");
        synced.close();
        QFile local(settings + QStringLiteral("/this-computer.ini"));
        local.open(QIODevice::WriteOnly);
        local.write("firstRun_v2=false\n");
        local.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));

        const Timing q = timeUntilEventLoop(program, {}, env, programDir);
        const Timing f = timeUntilEventLoop(floor, {kjv}, env, programDir);
        if (q.wallMs < 0 || f.wallMs < 0) {
            std::fprintf(stderr, "A program did not reach its event loop.\n");
            return 1;
        }
        quillory.push_back(q.wallMs);
        bare.push_back(f.wallMs);
        quilloryCpu.push_back(q.cpuMs);
        bareCpu.push_back(f.cpuMs);
        std::printf("run %d: quillory %.1f ms (cpu %.1f), floor %.1f ms (cpu %.1f)\n", run + 1,
                    q.wallMs, q.cpuMs, f.wallMs, f.cpuMs);
    }
    const double q = median(quillory);
    const double f = median(bare);
    std::printf("quillory start-up (median of %d): %.1f ms wall, %.1f ms cpu\n", runs, q,
                median(quilloryCpu));
    std::printf("floor start-up (median of %d): %.1f ms wall, %.1f ms cpu\n", runs, f,
                median(bareCpu));
    std::printf("startup ratio %.2f (target <= 1.5)\n", q / f);
    std::printf("startup cpu ratio %.2f\n", median(quilloryCpu) / median(bareCpu));
    // On a shared host single runs of either program fall into a fast and a
    // slow band (the floor alone swings between about 90 and 130 ms), and a
    // median can come from different bands for the two programs. The fastest
    // quarter of each, the runs nothing else held up, is the quiet-machine
    // figure; each run's own ratio, taken beside its neighbour, is another.
    std::vector<double> paired;
    for (size_t k = 0; k < quillory.size(); ++k)
        paired.push_back(quillory[k] / bare[k]);
    std::printf("startup ratio of the fastest quarter %.2f (%.1f ms against %.1f ms)\n",
                fastestQuarter(quillory) / fastestQuarter(bare), fastestQuarter(quillory),
                fastestQuarter(bare));
    std::printf("startup ratio, median of each run's own %.2f\n", median(paired));
    return 0;
}
