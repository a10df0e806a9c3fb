#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The rules behind the Settings tab's local-model advice: what this computer's
// memory and graphics card suggest, how a model file is rated by its size,
// and where model files are looked for. QtCore only.
namespace ModelAdvice {

// The graphics card class found and what is assumed of it.
struct Graphics {
    QString name = QStringLiteral("None Detected");
    int vramGB = 0;
    bool hasGpu = false;
};

// The first known vendor among the card names, in the order NVIDIA, AMD or
// Radeon, Intel (names compared case-sensitively); none gives "None Detected".
Graphics classifyGraphics(const QStringList& cardNames);

// Bytes to whole gigabytes, rounded to the nearest.
int roundedGB(qint64 bytes);

// The response length advised for an amount of memory: 512 up to 7 GB, 3072
// from 16 GB, else 1024. "Full (4096)" is never advised.
int recommendedTokens(int ramGB);
// "Concise (512)", "Standard (1024)", "Detailed (3072)", "Full (4096)".
QString lengthLabel(int tokens);
// The response-length button checked for a stored length: 1536 and 2048
// (older choices) map to 3072 and 4096; unknown lengths to 1024.
int responseLengthFor(int aiMaxTokens);
// Low RAM mode is advised below 17 GB.
bool lowRamAdvised(int ramGB);

// The tag shown after a model file's name: a 3B model is "[Recommended]"
// below 8 GB, else "[Fast]"; an 8B model "[Heavy]" below 16 GB, else
// "[Standard]"; a 1B model "[Ultra Fast]"; anything else "[Standard]". Sizes
// are read without regard to case and only as whole numbers, so "13B" is
// not a 3B model; the first of 3B, 8B, 1B found wins.
QString sizeTag(const QString& fileName, int ramGB);

// The folders searched for models, in order: the per-user local data folder
// + "/AI" (where downloads land), the program's folder + "/AI" and the folder
// above it + "/AI".
QStringList modelFolders();

// The "*.gguf" files (any case) of the folders that exist, each folder in the
// order the file system gives; a name already found in an earlier folder is
// skipped.
QStringList listModelFiles(const QStringList& folders);
// The same files as absolute paths.
QStringList listModelPaths(const QStringList& folders);

} // namespace ModelAdvice
