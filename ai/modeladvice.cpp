/*
 * Gives the settings their advice on local models: a coarse graphics guess from card names, memory
 * rounded to whole GiB, recommended and labelled answer lengths, size tags read from model file
 * names, and the model files found in the model folders. listModelPaths does the folder scan, and
 * both listModelFiles and LocalServer::installedModels build on it.
 */
#include "modeladvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cmath>

namespace ModelAdvice {

Graphics classifyGraphics(const QStringList& cardNames)
{
    // The names are joined and searched case-sensitively for vendor text alone; unlike
    // MemoryCheck::classifyGraphics, no model number changes the assumed video memory.
    const QString all = cardNames.join(QLatin1Char('\n'));
    Graphics g;
    if (all.contains(QLatin1String("NVIDIA"))) {
        g.name = QStringLiteral("NVIDIA GeForce GPU");
        g.vramGB = 4;
        g.hasGpu = true;
    } else if (all.contains(QLatin1String("AMD")) || all.contains(QLatin1String("Radeon"))) {
        g.name = QStringLiteral("AMD Radeon GPU");
        g.vramGB = 4;
        g.hasGpu = true;
    } else if (all.contains(QLatin1String("Intel"))) {
        g.name = QStringLiteral("Intel Graphics");
        g.vramGB = 0;
        g.hasGpu = true;
    }
    return g;
}

int roundedGB(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    // lround rounds halves away from zero: 15.6 GiB gives 16, 15.4 gives 15.
    return static_cast<int>(std::lround(static_cast<double>(bytes) / 1024.0 / 1024.0 / 1024.0));
}

// 7 GiB or less gives 512, 8 to 15 give 1024, and 16 or more give 3072.
int recommendedTokens(int ramGB)
{
    if (ramGB <= 7)
        return 512;
    if (ramGB > 15)
        return 3072;
    return 1024;
}

QString lengthLabel(int tokens)
{
    switch (tokens) {
    case 512:
        return QStringLiteral("Concise (512)");
    case 3072:
        return QStringLiteral("Detailed (3072)");
    case 4096:
        return QStringLiteral("Full (4096)");
    default:
        // Any length not listed, 1024 among them, shows as Standard.
        return QStringLiteral("Standard (1024)");
    }
}

// A stored value is mapped onto the offered lengths: 1536 gives 3072, 2048 gives 4096, and
// anything unknown gives 1024.
int responseLengthFor(int aiMaxTokens)
{
    switch (aiMaxTokens) {
    case 512:
        return 512;
    case 1536:
    case 3072:
        return 3072;
    case 2048:
    case 4096:
        return 4096;
    default:
        return 1024;
    }
}

bool lowRamAdvised(int ramGB) { return ramGB < 17; }

namespace {

// A size such as "3B" standing as a whole number: no digit or decimal point
// before it, no letter or digit after it.
bool hasSize(const QString& name, const char* size)
{
    // The look-behind refuses a digit or a point, so "8B" is not found in "18B" or in "3.8B",
    // while "3B" in "Llama-3.2-3B" is found after the dash. The look-ahead refuses "3Bx", and case
    // is ignored, so "3b" counts.
    const QRegularExpression re(
        QStringLiteral("(?<![0-9.])%1(?![A-Za-z0-9])").arg(QLatin1String(size)),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

} // namespace

QString sizeTag(const QString& fileName, int ramGB)
{
    // The sizes are tried in the order 3B, 8B, 1B, so a name holding both "3B" and "8B" is tagged
    // as 3B. With 16 GiB, a 3B name gets [Fast].
    if (hasSize(fileName, "3B"))
        return ramGB < 8 ? QStringLiteral("[Recommended]") : QStringLiteral("[Fast]");
    if (hasSize(fileName, "8B"))
        return ramGB < 16 ? QStringLiteral("[Heavy]") : QStringLiteral("[Standard]");
    if (hasSize(fileName, "1B"))
        return QStringLiteral("[Ultra Fast]");
    return QStringLiteral("[Standard]");
}

QStringList modelFolders()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The folder order is LOCAL/AI, APP/AI, APP/../AI, and the paths are not cleaned, so the ".."
    // stays in the text.
    return {QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                + QStringLiteral("/AI"),
            appDir + QStringLiteral("/AI"), appDir + QStringLiteral("/../AI")};
}

QStringList listModelFiles(const QStringList& folders)
{
    QStringList files;
    for (const QString& path : listModelPaths(folders))
        files.append(QFileInfo(path).fileName());
    return files;
}

QStringList listModelPaths(const QStringList& folders)
{
    QStringList paths;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // An empty or missing folder is skipped rather than read.
        if (folder.isEmpty() || !dir.exists())
            continue;
        // Name filters match without regard to case unless told otherwise.
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.gguf")}, QDir::Files, QDir::Unsorted);
        for (const QFileInfo& file : files) {
            // A name already seen in an earlier folder is dropped, so the first folder in the list
            // wins. The set compares names case-sensitively even though the filter ignores case.
            if (seen.contains(file.fileName()))
                continue;
            seen.insert(file.fileName());
            paths.append(file.absoluteFilePath());
        }
    }
    return paths;
}

} // namespace ModelAdvice
