#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// What this computer has for the local model server, and the rules that
// decide whether a model fits in its memory. Pure functions over their
// arguments; the AI panel supplies the measurements. QtCore only.

// The computer as the local model server's command line is sized for it.
struct HardwareInfo {
    int ramGB = 0;    // total physical memory in GiB, rounded
    int cpuCores = 0; // logical processors
    QString gpuName = QStringLiteral("None");
    int vramGB = 0; // video memory assumed for that card
    QString gpuVendor = QStringLiteral("Unknown");
    bool hasGpu = false; // a card of a known vendor was found
};

namespace MemoryCheck {

// The graphics fields of a HardwareInfo from the graphics cards' names (all
// of them, one a line), first match winning: NVIDIA with "2070", "1660" or
// "30" anywhere in the text, NVIDIA otherwise, AMD or Radeon, Intel.
// Case-sensitive. The memory and processor fields keep their defaults.
HardwareInfo classifyGraphics(const QString& cardNames);

// The memory a model file needs with a context size, in GiB:
// size in GiB x 1.05 + 0.125 x ctxSize / 1024 + 0.5.
double estimateModelNeedGB(qint64 fileBytes, int ctxSize);

enum class Verdict {
    Ok,
    Tight,  // fits the computer but not what is free now
    TooBig, // needs more than 90 % of all memory
};

// Too big: need > 0.9 x total; tight: not too big and need > 0.9 x
// available. Both comparisons are strict.
Verdict assess(double needGB, double totalGB, double availableGB);
// "ok", "tight", "too big".
QString verdictText(Verdict verdict);

// "Memory check: NAME needs ~N GB; A GB available of T GB -> VERDICT\n"
QString logLine(const QString& fileName, double needGB, double availableGB, double totalGB,
                Verdict verdict);

// The index of the model to offer instead: among the candidates' needs, the
// largest that is at most 0.9 x available; an earlier one wins a tie. -1
// when none fits.
int pickAlternative(const QList<double>& needsGB, double availableGB);

// The texts of the warning box.
QString boxTitle(Verdict verdict);
// The rich text; the file name is escaped.
QString boxText(Verdict verdict, const QString& fileName, double needGB, double totalGB,
                double availableGB);
QString informativeText(Verdict verdict, bool hasAlternative);
QString startButtonText(Verdict verdict);
// The "don't warn again" box of a tight start; empty when the model is too
// big (that warning cannot be turned off).
QString checkBoxText(Verdict verdict);
// "Use NAME" with the alternative's file name less its last suffix.
QString useButtonText(const QString& alternativeFileName);

// The "this-computer.ini" key that turns the tight warning off for a model.
QString skipWarningKey(const QString& fileName);

// The panel's memory display.
enum class MemoryLevel {
    Normal,
    High,     // more than 70 % in use
    Critical, // more than 90 % in use
};
struct MemoryDisplay {
    double totalGB = 0;
    double availableGB = 0;
    double usedGB = 0;
    QString label; // "RAM: USED/TOTAL GB"
    MemoryLevel level = MemoryLevel::Normal;
};
// From kB figures; totalKb must be above 0.
MemoryDisplay memoryDisplay(qint64 totalKb, qint64 availableKb);

} // namespace MemoryCheck
