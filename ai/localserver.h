#pragma once

#include "ai/aifolders.h"
#include "ai/memorycheck.h"

#include <QString>
#include <QStringList>

// Where the local model server and its model are found, and the command line
// it is started with. Pure functions over the folders and the hardware; the AI
// panel starts the process. QtCore only.
//
// APP is the application folder and LOCAL the per-user local data folder of
// AiFolders.
namespace LocalServer {

// The server program's file name in the AI folders.
QString programName();
// The model started when none is chosen, and the last fallback.
QString defaultModelName();
QString fallbackModelName();

// APP/AI, then APP/../AI.
QStringList programFolders(const AiFolders& folders);
// APP/AI/llama-server when it exists, else APP/../AI/llama-server when that
// exists, else the first (which then fails to start).
QString programPath(const AiFolders& folders);

// LOCAL/AI, APP/AI, APP/../AI: where models are looked for, in order.
QStringList modelFolders(const AiFolders& folders);
// The installed models: the "*.gguf" files of the model folders, each folder
// in the order the file system gives, a name found in an earlier folder
// skipped. Absolute paths.
QStringList installedModels(const AiFolders& folders);
// The model to start: NAME (the chosen file name, else the default model) in
// the first model folder that has it; else the default model in LOCAL/AI or
// APP/AI; else the fallback model in LOCAL/AI when it exists; else the
// fallback model in APP/AI, unchecked.
QString modelPath(const AiFolders& folders, const QString& localModel);

// LOCAL/AI/ai_server.log, its older copy, and the file holding the running
// server's process id.
QString logPath(const AiFolders& folders);
QString oldLogPath(const AiFolders& folders);
QString pidFilePath(const AiFolders& folders);
// A log above this size is moved aside at a start.
constexpr qint64 MaxLogBytes = 5 * 1024 * 1024;
// What one start of the server may echo to the chat while it starts, and
// the most the log may grow to; past either, a line says so once.
constexpr int kServerOutputShownChars = 65536;
constexpr qint64 kMaxServerLogBytes = 16 * 1024 * 1024;

// Command-line sizes for the hardware.
int gpuLayers(const HardwareInfo& hw);
int contextSize(int ramGB);
int threadCount(int cpuCores);
int batchSize(const HardwareInfo& hw);

// -m MODEL --port PORT --n-gpu-layers L --ctx-size C --threads T
// --batch-size B
QStringList arguments(const QString& modelPath, int port, const HardwareInfo& hw);
// The program and its arguments joined by single blanks, as logged.
QString commandLine(const QString& program, const QStringList& arguments);

// The texts in the server's output that say it is ready, and that graphics
// acceleration failed (case-sensitive).
bool announcesReady(const QString& output);
bool reportsVulkanFailure(const QString& output);

} // namespace LocalServer
