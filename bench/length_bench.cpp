// Speed of laying out lengths that add up:
//   length_bench [runs [row [view]]]   (default 1 run, every row and view)
// In a temporary home (whose data root is its own), shows in each view of the program that
// shows HTML (the help and Bible browsers, the reading view, a book's pages,
// the chat, the manuscript) three texts whose lengths add up past what Qt's
// layout holds: 4,100 paragraphs with 2,048 px margins, 9,000 paragraphs at
// 1,000 px, and a table of 66,000 rows with 512 px cell padding. Each is
// set against its floor: the same markup with ordinary lengths (no margin,
// 16 px, cell padding 1) through the same view. Times are the median CPU
// time of the runs, showing the text and laying it out. Qt's own floor is
// printed beside them: the ordinary markup set straight into a shown text
// browser, past no gate (Qt lays a long text out twice there: again when
// the scroll bar appears), and built in a bare document laid out once.
// Prints, last, the
// "length sum ratio": the slowest view over its floor (target <= 2.0).
#include "benchutil.h"
#include "htmlviews.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kTarget = 2.0;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

QString table(int padding, int rows)
{
    return QStringLiteral("<table cellpadding=\"%1\">").arg(padding)
        + repeated(QStringLiteral("<tr><td>x</td></tr>"), rows) + QStringLiteral("</table>");
}

struct Row {
    const char* name;
    QString html;
    QString floor;
};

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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    // A part of a row's name, and of a view's, to time only those.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString onlyView = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    const std::vector<Row> rows = {
        {"4,100 paragraphs, 2,048 px margins",
         repeated(QStringLiteral("<p style=\"margin-top:2048px\">x</p>"), 4100),
         repeated(QStringLiteral("<p style=\"margin-top:0px\">x</p>"), 4100)},
        {"9,000 paragraphs at 1,000 px",
         repeated(QStringLiteral("<p style=\"font-size:1000px\">x</p>"), 9000),
         repeated(QStringLiteral("<p style=\"font-size:16px\">x</p>"), 9000)},
        {"66,000 rows, 512 px padding", table(512, 66000), table(1, 66000)},
    };

    const auto time = [&](const HtmlViews::ShowIn& showIn, const QString& html, qreal* height) {
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            const double start = cpuSeconds();
            *height = showIn(html);
            seconds.push_back(cpuSeconds() - start);
        }
        return median(seconds);
    };

    double worstRatio = 0;
    QString worst;
    double worstFloor = 0;
    for (const Row& row : rows) {
        if (!only.isEmpty() && !QString::fromUtf8(row.name).contains(only))
            continue;
        std::printf("%s\n", row.name);
        // Qt's own floor: the ordinary markup set straight into a shown
        // browser, past no gate.
        qreal qtHeight = 0;
        const double qtFloor = time(
            [](const QString& html) {
                QTextBrowser view;
                view.resize(800, 600);
                view.show();
                view.setHtml(html);
                return view.document()->documentLayout()->documentSize().height();
            },
            row.floor, &qtHeight);
        std::printf("  %-14s %7.2f s   (ordinary lengths set straight into a browser)\n",
                    "Qt floor", qtFloor);
        // And what Qt takes at the least: the ordinary markup built in a
        // bare document and laid out once, at the width of the views' text.
        const double bareFloor = time(
            [](const QString& html) {
                QTextDocument document;
                document.setHtml(html);
                document.setTextWidth(780);
                return document.documentLayout()->documentSize().height();
            },
            row.floor, &qtHeight);
        std::printf("  %-14s %7.2f s   (ordinary lengths built and laid out once, no view)\n",
                    "bare floor", bareFloor);
        for (const auto& [name, showIn] : HtmlViews::everyView()) {
            if (!onlyView.isEmpty() && !name.contains(onlyView))
                continue;
            qreal height = 0;
            qreal floorHeight = 0;
            const double floor = time(showIn, row.floor, &floorHeight);
            const double seconds = time(showIn, row.html, &height);
            const double ratio = floor > 0 ? seconds / floor : 0;
            std::printf("  %-14s %7.2f s   floor %7.2f s   ratio %5.2f   height %.0f px\n",
                        qPrintable(name), seconds, floor, ratio, height);
            std::fflush(stdout);
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worstFloor = floor;
                worst = QStringLiteral("%1, %2").arg(QString::fromUtf8(row.name), name);
            }
        }
    }
    std::printf("length sum ratio: %.2f (%s; floor %.2f s; target <= %.1f)\n", worstRatio,
                qPrintable(worst), worstFloor, kTarget);
    return 0;
}
