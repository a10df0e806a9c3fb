// Speed of reading an assistant's reply:
//   ai_reply_bench
// Prints, after the times of each reply:
//   reply parse ratio: X    the slowest median ReplyParser::parse time of
//       three hostile replies of 1 MiB (a <SermonPrep> block full of tags
//       that never close, one run without a blank, "x" and no-break spaces:
//       the last two are broken for display), over that of 1 MiB of plain
//       prose, all in this run (target 5)
#include "benchutil.h"

#include "ai/replyparser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBytes = 1024 * 1024;
constexpr int kRuns = 7;
// Keeps the parse results alive to the optimiser.
volatile qsizetype g_sink = 0;

QString prose()
{
    const QString sentence = QStringLiteral(
        "The shepherd leaves the ninety nine to seek the one that strayed, and the joy of "
        "finding it is greater than the fear of losing it. ");
    QString text;
    text.reserve(kBytes + sentence.size());
    while (text.size() < kBytes)
        text += sentence;
    text.truncate(kBytes);
    return text;
}

QString unclosedPrep()
{
    const QString open = QStringLiteral("<SermonPrep>");
    const QString close = QStringLiteral("</SermonPrep>");
    const QString piece = QStringLiteral("<a> grace ");
    QString text = open;
    text.reserve(kBytes + piece.size());
    while (text.size() < kBytes - close.size())
        text += piece;
    text += close;
    return text;
}

// One run Qt's line breaking cannot split, `piece` repeated.
QString oneRun(const QString& piece)
{
    QString text;
    text.reserve(kBytes + piece.size());
    while (text.size() < kBytes)
        text += piece;
    text.truncate(kBytes);
    return text;
}

double medianMs(const QString& reply)
{
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const ParsedReply parsed = ReplyParser::parse(reply, QStringLiteral("Fill in the prep sheet"));
        times.append(timer.nsecsElapsed() / 1e6);
        g_sink += parsed.displayHtml.size() + parsed.prepFields.size();
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double plain = medianMs(prose());
    const double tags = medianMs(unclosedPrep());
    const double run = medianMs(oneRun(QStringLiteral("x")));
    const double noBreak = medianMs(oneRun(QStringLiteral("x\u00A0")));
    std::printf("plain prose parse ms: %.2f\n", plain);
    std::printf("unclosed tags parse ms: %.2f\n", tags);
    std::printf("one run parse ms: %.2f\n", run);
    std::printf("no-break spaces parse ms: %.2f\n", noBreak);
    std::printf("reply parse ratio: %.2f\n", std::max({tags, run, noBreak}) / plain);
    return 0;
}
