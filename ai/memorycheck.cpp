/*
 * Decides from the graphics card names and the memory figures whether a local model can be
 * started, and builds the texts that report it. The card names give HardwareInfo's graphics
 * fields. A model's estimated need is weighed by assess() against total and free memory, and that
 * Verdict then chooses the log line, the warning box's wording and buttons, and the key that turns
 * the tight warning off. pickAlternative() chooses a smaller model to offer, and memoryDisplay()
 * turns kB readings into the panel's memory figure and level.
 */
#include "ai/memorycheck.h"

#include <QFileInfo>

namespace MemoryCheck {

namespace {

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

} // namespace

HardwareInfo classifyGraphics(const QString& cardNames)
{
    HardwareInfo info;
    const auto has = [&cardNames](const char* text) {
        return cardNames.contains(QLatin1String(text), Qt::CaseSensitive);
    };
    const auto set = [&info](const char* vendor, const char* name, int vram) {
        info.gpuVendor = QLatin1String(vendor);
        info.gpuName = QLatin1String(name);
        info.vramGB = vram;
        info.hasGpu = true;
    };
    // The model numbers are tested before the bare "30", which matches those two digits anywhere
    // in the joined names: a text with the first vendor name and "3060" lands in the 30-series
    // branch, and so does one that only mentions "1030". No match leaves every default, so hasGpu
    // stays false.
    if (has("NVIDIA") && has("2070"))
        set("NVIDIA", "RTX 2070 8GB", 8);
    else if (has("NVIDIA") && has("1660"))
        set("NVIDIA", "GTX 1660 6GB", 6);
    else if (has("NVIDIA") && has("30"))
        set("NVIDIA", "RTX 30-series 8GB", 8);
    else if (has("NVIDIA"))
        set("NVIDIA", "NVIDIA GeForce GPU", 4);
    else if (has("AMD") || has("Radeon"))
        set("AMD", "AMD Radeon GPU", 4);
    else if (has("Intel"))
        set("Intel", "Intel UHD/Arc Graphics", 0);
    return info;
}

double estimateModelNeedGB(qint64 fileBytes, int ctxSize)
{
    // A 5 GiB file with a context size of 4096 gives 5 × 1.05 + 0.125 × 4 + 0.5 = 6.25 GiB.
    return double(fileBytes) / 1024.0 / 1024.0 / 1024.0 * 1.05 + 0.125 * ctxSize / 1024.0 + 0.5;
}

Verdict assess(double needGB, double totalGB, double availableGB)
{
    // Too big is tested first, so a need above 90 % of total memory is never reported as merely
    // tight. With need 6.25, total 16 and free 6, the limit of 14.4 passes, but the limit of 5.4
    // fails, giving Tight.
    if (needGB > 0.9 * totalGB)
        return Verdict::TooBig;
    if (needGB > 0.9 * availableGB)
        return Verdict::Tight;
    return Verdict::Ok;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::TooBig:
        return QStringLiteral("too big");
    case Verdict::Tight:
        return QStringLiteral("tight");
    case Verdict::Ok:
        // Ok leaves the switch and falls to the last return, as does any value outside the three.
        break;
    }
    return QStringLiteral("ok");
}

QString logLine(const QString& fileName, double needGB, double availableGB, double totalGB,
                Verdict verdict)
{
    return QStringLiteral("Memory check: ") + fileName + QStringLiteral(" needs ~")
        + oneDecimal(needGB) + QStringLiteral(" GB; ") + oneDecimal(availableGB)
        + QStringLiteral(" GB available of ") + oneDecimal(totalGB) + QStringLiteral(" GB -> ")
        + verdictText(verdict) + QLatin1Char('\n');
}

int pickAlternative(const QList<double>& needsGB, double availableGB)
{
    int best = -1;
    for (int i = 0; i < needsGB.size(); ++i) {
        // A candidate over 90 % of free memory is skipped. With needs {3.0, 6.2, 4.1} and 6 GB
        // free, the limit is 5.4, so index 2 wins. Because the comparison is strict, an equal
        // later need does not replace an earlier one, and an empty list returns -1.
        if (needsGB.at(i) > 0.9 * availableGB)
            continue;
        if (best < 0 || needsGB.at(i) > needsGB.at(best))
            best = i;
    }
    return best;
}

QString boxTitle(Verdict verdict)
{
    return verdict == Verdict::TooBig ? QStringLiteral("AI Model Too Large")
                                      : QStringLiteral("Not Enough Free Memory");
}

QString boxText(Verdict verdict, const QString& fileName, double needGB, double totalGB,
                double availableGB)
{
    // Total memory is shown as a whole number while need and free memory keep one decimal. The
    // name is escaped because the result is rich text.
    const QString message = fileName.toHtmlEscaped() + QStringLiteral(" needs about <b>")
        + oneDecimal(needGB) + QStringLiteral(" GB</b> of memory. This computer has ")
        + QString::number(totalGB, 'f', 0) + QStringLiteral(" GB, and about <b>")
        + oneDecimal(availableGB) + QStringLiteral(" GB</b> is free right now.");
    if (verdict == Verdict::TooBig)
        return QStringLiteral("<b>This AI model is too large for this computer.</b><br><br>")
            + message;
    return QStringLiteral("<b>This AI model may not fit in the memory that's free right "
                          "now.</b><br><br>")
        + message;
}

QString informativeText(Verdict verdict, bool hasAlternative)
{
    if (verdict == Verdict::TooBig)
        return QStringLiteral("Starting it would likely make the computer freeze. ")
            + (hasAlternative ? QStringLiteral("Use a smaller model instead.")
                              : QStringLiteral("Download a smaller model (3B) from Settings > "
                                               "AI > Get More Models, or switch to Online AI."));
    return QStringLiteral("Starting it anyway could make the computer very slow or unresponsive "
                          "until the AI is stopped. Closing other programs (web browsers "
                          "especially) frees memory")
        + (hasAlternative ? QStringLiteral(", or you can use a smaller model.")
                          : QStringLiteral("."));
}

QString startButtonText(Verdict verdict)
{
    return verdict == Verdict::TooBig ? QStringLiteral("Start Anyway (Not Recommended)")
                                      : QStringLiteral("Start Anyway");
}

QString checkBoxText(Verdict verdict)
{
    return verdict == Verdict::TooBig
        ? QString()
        : QStringLiteral("Don't warn me about this model again on this computer");
}

QString useButtonText(const QString& alternativeFileName)
{
    // QFileInfo drops any folder, and completeBaseName removes only the last suffix, so
    // "Llama-3.2-3B-Instruct-Q4_K_M.gguf" becomes "Use Llama-3.2-3B-Instruct-Q4_K_M".
    return QStringLiteral("Use ") + QFileInfo(alternativeFileName).completeBaseName();
}

QString skipWarningKey(const QString& fileName)
{
    // The key holds only the file name, so models with the same name in different folders share
    // one setting.
    return QStringLiteral("AI/skipMemoryWarning/") + fileName;
}

MemoryDisplay memoryDisplay(qint64 totalKb, qint64 availableKb)
{
    MemoryDisplay d;
    // kB divided twice by 1024 gives GiB. 16777216 kB total and 4194304 kB free give 16.0 and 4.0.
    d.totalGB = double(totalKb) / 1024.0 / 1024.0;
    d.availableGB = double(availableKb) / 1024.0 / 1024.0;
    // Used memory is held at 0 when the reading of free memory exceeds the total. In the example
    // above, 12 of 16 is a share of 0.75, which is High, and the label is "RAM: 12.0/16.0 GB".
    d.usedGB = qMax(0.0, d.totalGB - d.availableGB);
    d.label = QStringLiteral("RAM: ") + oneDecimal(d.usedGB) + QLatin1Char('/')
        + oneDecimal(d.totalGB) + QStringLiteral(" GB");
    const double share = d.totalGB > 0 ? d.usedGB / d.totalGB : 0.0;
    if (share > 0.9)
        d.level = MemoryLevel::Critical;
    else if (share > 0.7)
        d.level = MemoryLevel::High;
    return d;
}

} // namespace MemoryCheck
