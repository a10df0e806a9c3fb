/*
 * Finds the server program and the model file under the AI folders, and sizes the server's command
 * line from a HardwareInfo. Each lookup probes files in a fixed folder order and ends with a path
 * it does not check, so a caller always gets a path but may get one that does not exist. The
 * sizing helpers feed arguments(), whose list commandLine() joins for the log, and the last two
 * functions scan text the server prints.
 */
#include "ai/localserver.h"

#include "ai/modeladvice.h"

#include <QDir>
#include <QFileInfo>

namespace LocalServer {

namespace {

QString aiFolder(const QString& base) { return QDir::cleanPath(base + QStringLiteral("/AI")); }

// The ".." stays in the joined text and cleanPath resolves it without touching the disk: an
// application folder /opt/app/bin gives /opt/app/AI.
QString aiFolderAbove(const QString& base)
{
    return QDir::cleanPath(base + QStringLiteral("/../AI"));
}

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

} // namespace

QString programName() { return QStringLiteral("llama-server"); }

QString defaultModelName() { return QStringLiteral("Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf"); }

QString fallbackModelName() { return QStringLiteral("Llama-3.2-3B-Instruct-Q4_K_M.gguf"); }

QStringList programFolders(const AiFolders& folders)
{
    return {aiFolder(folders.applicationDir), aiFolderAbove(folders.applicationDir)};
}

QString programPath(const AiFolders& folders)
{
    const QStringList candidates = programFolders(folders);
    for (const QString& folder : candidates) {
        const QString path = folder + QLatin1Char('/') + programName();
        if (isFile(path))
            return path;
    }
    // When neither candidate exists, the first folder's path is returned anyway, so the caller
    // still has a path to try and to log.
    return candidates.first() + QLatin1Char('/') + programName();
}

QStringList modelFolders(const AiFolders& folders)
{
    return {aiFolder(folders.localDataDir), aiFolder(folders.applicationDir),
            aiFolderAbove(folders.applicationDir)};
}

QStringList installedModels(const AiFolders& folders)
{
    return ModelAdvice::listModelPaths(modelFolders(folders));
}

QString modelPath(const AiFolders& folders, const QString& localModel)
{
    const QString name = localModel.isEmpty() ? defaultModelName() : localModel;
    const QStringList places = modelFolders(folders);
    for (const QString& folder : places) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isFile(path))
            return path;
    }
    // Only LOCAL/AI and APP/AI are tried for the default here. When no model was chosen, the first
    // loop has already probed all three folders for it, so this loop can only succeed for a chosen
    // name that was not found.
    for (int i = 0; i < 2; ++i) {
        const QString path = places.at(i) + QLatin1Char('/') + defaultModelName();
        if (isFile(path))
            return path;
    }
    // The fallback is checked in LOCAL/AI alone; APP/AI is the final answer whether or not the
    // file is there.
    const QString localFallback = places.at(0) + QLatin1Char('/') + fallbackModelName();
    if (isFile(localFallback))
        return localFallback;
    return places.at(1) + QLatin1Char('/') + fallbackModelName();
}

QString logPath(const AiFolders& folders)
{
    return folders.modelsDir() + QStringLiteral("/ai_server.log");
}

QString oldLogPath(const AiFolders& folders)
{
    return folders.modelsDir() + QStringLiteral("/ai_server.log.old");
}

QString pidFilePath(const AiFolders& folders)
{
    return folders.modelsDir() + QStringLiteral("/ai_server.pid");
}

// The vendor texts are the ones MemoryCheck::classifyGraphics sets. Under the first vendor, a card
// assumed to have 8 GB gets 35 layers, 4 or 5 GB gets 20, and less gets 15. No card gives 0, which
// keeps the model on the processor.
int gpuLayers(const HardwareInfo& hw)
{
    if (!hw.hasGpu)
        return 0;
    if (hw.gpuVendor == QLatin1String("NVIDIA")) {
        if (hw.vramGB >= 6)
            return 35;
        if (hw.vramGB >= 4)
            return 20;
        return 15;
    }
    if (hw.gpuVendor == QLatin1String("AMD"))
        return 25;
    if (hw.gpuVendor == QLatin1String("Intel"))
        return 15;
    return 10;
}

// Memory in whole GiB: 16 is past 15 and not past 23, so it gets 8192. 7 or less gets 2048.
int contextSize(int ramGB)
{
    if (ramGB <= 7)
        return 2048;
    if (ramGB <= 15)
        return 4096;
    if (ramGB <= 23)
        return 8192;
    return 16384;
}

// Half the logical processors, kept between 2 and 8: 12 cores give 6, 3 cores give 1 raised to 2,
// and 24 cores give 12 cut to 8.
int threadCount(int cpuCores) { return qBound(2, cpuCores / 2, 8); }

int batchSize(const HardwareInfo& hw) { return hw.hasGpu ? 512 : 128; }

// Each flag is directly followed by its value, so entries must be added or removed in pairs.
QStringList arguments(const QString& modelPath, int port, const HardwareInfo& hw)
{
    return {QStringLiteral("-m"),
            modelPath,
            QStringLiteral("--port"),
            QString::number(port),
            QStringLiteral("--n-gpu-layers"),
            QString::number(gpuLayers(hw)),
            QStringLiteral("--ctx-size"),
            QString::number(contextSize(hw.ramGB)),
            QStringLiteral("--threads"),
            QString::number(threadCount(hw.cpuCores)),
            QStringLiteral("--batch-size"),
            QString::number(batchSize(hw))};
}

// Arguments are joined as they stand, without quoting, so a model path with a blank cannot be
// split back apart from this text.
QString commandLine(const QString& program, const QStringList& arguments)
{
    return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

// Any one of the three phrasings counts, matched case-sensitively anywhere in the given text.
bool announcesReady(const QString& output)
{
    return output.contains(QLatin1String("HTTP server listening"))
        || output.contains(QLatin1String("llama server listening"))
        || output.contains(QLatin1String("server is listening"));
}

bool reportsVulkanFailure(const QString& output)
{
    return output.contains(QLatin1String("Vulkan 1.2 required"));
}

} // namespace LocalServer
