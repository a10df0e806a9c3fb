// Renders the main window with every kind of tab in both themes to PNG
// files, and compares two such sets pixel by pixel: a check that a change
// meant to keep the look (a move, a palette rewrite) really kept it.
//
//   QT_QPA_PLATFORM=offscreen ui_snapshots shoot OUTDIR
//   ui_snapshots compare BEFOREDIR AFTERDIR
//
// Shooting writes into the data folder of a temporary home of its own, so
// every set starts from the same fresh one and the user's is never touched.

#include "benchutil.h"

#include "app/mainwindow.h"
#include "core/appsettings.h"
#include "scripture/biblemanager.h"
#include "scripture/librarysidebar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

void settle(int ms = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

int shoot(const QString& outDir)
{
    QDir().mkpath(outDir);
    // No start-up dialogs: they would wait for an answer.
    AppSettings::markFirstRunDone();
    AppSettings::setSupportPromptEnabled(false);
    BibleManager::instance()->scanTranslations(QStringLiteral("bibles"));

    MainWindow window;
    window.showNormal();
    window.resize(1400, 900);
    settle(400);
    window.onSearchTabRequested(QStringLiteral("love"));
    window.onLibraryRequested();
    window.onNotesRequested();
    window.onPreachingCalendarRequested();
    window.onOpenBulletinRequested(QString());
    window.onSettingsRequested();
    settle(400);

    int written = 0;
    for (const int theme : {1, 2}) {
        window.applyTheme(theme);
        settle();
        QTabWidget* tabs = window.tabWidget();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            settle();
            QString title = tabs->tabText(i);
            title.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                          QStringLiteral("-"));
            const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(outDir, theme == 2 ? QStringLiteral("light")
                                                             : QStringLiteral("dark"))
                                     .arg(i, 2, 10, QLatin1Char('0'))
                                     .arg(title);
            if (window.grab().save(file))
                ++written;
            else
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        }
        // The sidebar's AI page.
        window.sidebar()->openAiTab();
        settle();
        const QString ai = QStringLiteral("%1/%2-sidebar-ai.png")
                               .arg(outDir, theme == 2 ? QStringLiteral("light")
                                                       : QStringLiteral("dark"));
        written += window.grab().save(ai) ? 1 : 0;
        window.sidebar()->onTabChanged(0);
    }
    std::printf("%d pictures written to %s\n", written, qPrintable(outDir));
    // Nothing is saved back: the window is closed without asking.
    window.hide();
    return written > 0 ? 0 : 1;
}

int compare(const QString& before, const QString& after)
{
    const QStringList names = QDir(before).entryList({QStringLiteral("*.png")}, QDir::Files,
                                                     QDir::Name);
    int differing = 0;
    for (const QString& name : names) {
        const QImage a(before + QLatin1Char('/') + name);
        const QImage b(after + QLatin1Char('/') + name);
        if (b.isNull() || a.size() != b.size()) {
            std::printf("%s: missing or another size\n", qPrintable(name));
            ++differing;
            continue;
        }
        const QImage ca = a.convertToFormat(QImage::Format_RGB32);
        const QImage cb = b.convertToFormat(QImage::Format_RGB32);
        qint64 pixels = 0;
        QRect area;
        for (int y = 0; y < ca.height(); ++y) {
            const auto* ra = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
            const auto* rb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
            for (int x = 0; x < ca.width(); ++x) {
                if (ra[x] != rb[x]) {
                    ++pixels;
                    area |= QRect(x, y, 1, 1);
                }
            }
        }
        std::printf("%s: %lld pixels differ", qPrintable(name), static_cast<long long>(pixels));
        if (pixels)
            std::printf(" within %dx%d at (%d, %d)", area.width(), area.height(), area.x(),
                        area.y());
        std::printf("\n");
        differing += pixels > 0;
    }
    std::printf("%lld pictures compared, %d differ\n", static_cast<long long>(names.size()),
                differing);
    return differing == 0 && !names.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useHome(home.path());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("shoot"))
        return shoot(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("compare"))
        return compare(args[2], args[3]);
    std::fprintf(stderr, "usage: ui_snapshots shoot OUTDIR | compare BEFOREDIR AFTERDIR\n");
    return 2;
}
