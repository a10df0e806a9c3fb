/*
 * Chooses the outside speech program for read-aloud and builds the command line and environment
 * for one run of it. detect looks for piper and a voice model in the tts folders and falls back to
 * espeak-ng. arguments and environment then branch on the returned engine's isPiper.
 */
#include "speechengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kEspeakVoiceId = QStringLiteral("espeak-ng-en-us");

// Prepends a folder to a search-path variable.
void prependPath(QProcessEnvironment& env, const QString& name, const QString& folder)
{
    const QString old = env.value(name);
    // An old value "/usr/lib" becomes "<folder>:/usr/lib". An empty variable gets the folder
    // alone, since an empty entry in these loader paths stands for the working folder.
    env.insert(name, old.isEmpty() ? folder : folder + QLatin1Char(':') + old);
}

} // namespace

namespace SpeechEngines {

QStringList defaultTtsFolders()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // detect searches these in this order, so a copy beside the executable wins over one in the
    // working folder.
    return {appDir + QStringLiteral("/tts"), appDir + QStringLiteral("/../tts"),
            QDir::currentPath() + QStringLiteral("/tts")};
}

QString piperPath(const QString& ttsFolder)
{
    return ttsFolder + QStringLiteral("/piper/linux/piper");
}

QString findEspeak()
{
    return QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
}

SpeechEngine detect(const QStringList& ttsFolders, const QString& espeakProgram)
{
    SpeechEngine piper;
    piper.isPiper = true;
    for (const QString& base : ttsFolders) {
        const QString program = piperPath(base);
        if (QFileInfo(program).isFile()) {
            piper.program = QFileInfo(program).absoluteFilePath();
            piper.folder = QFileInfo(program).absolutePath();
            break;
        }
    }
    // The voice is searched for separately from the program, so the program may come from one
    // folder and the voice from a later one.
    for (const QString& base : ttsFolders) {
        const QDir voices(base + QStringLiteral("/voices"));
        if (!voices.exists())
            continue;
        // The listing is unsorted: with several models, the directory's own order decides which
        // one is taken.
        const QFileInfoList models =
            voices.entryInfoList({QStringLiteral("*.onnx")}, QDir::Files, QDir::Unsorted);
        if (models.isEmpty())
            continue;
        piper.voiceModel = models.first().absoluteFilePath();
        // completeBaseName drops only the last suffix, so "a.b.onnx" gives the voice id "a.b".
        piper.voiceId = models.first().completeBaseName();
        break;
    }
    if (!piper.program.isEmpty() && !piper.voiceModel.isEmpty())
        return piper;

    SpeechEngine espeak;
    // An empty espeakProgram leaves program and voiceId empty, so the engine reports itself
    // unavailable.
    if (!espeakProgram.isEmpty()) {
        espeak.program = espeakProgram;
        espeak.voiceId = kEspeakVoiceId;
    }
    return espeak;
}

QStringList arguments(const SpeechEngine& engine, const QString& outputFile)
{
    if (!engine.isPiper)
        return {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), outputFile,
                QStringLiteral("--stdin")};
    return {QStringLiteral("-m"), engine.voiceModel,
            QStringLiteral("-f"), outputFile,
            QStringLiteral("--espeak_data"), engine.folder + QStringLiteral("/espeak-ng-data"),
            QStringLiteral("--sentence_silence"), QStringLiteral("0.6"),
            QStringLiteral("--length_scale"), QStringLiteral("1.08"),
            QStringLiteral("--noise_scale"), QStringLiteral("0.55"),
            QStringLiteral("--noise_w"), QStringLiteral("0.6"),
            QStringLiteral("--debug")};
}

QProcessEnvironment environment(const SpeechEngine& engine, const QProcessEnvironment& system)
{
    QProcessEnvironment env = system;
    if (engine.isPiper) {
        // LD_LIBRARY_PATH is read by the Linux loader and DYLD_LIBRARY_PATH by the macOS one.
        prependPath(env, QStringLiteral("LD_LIBRARY_PATH"), engine.folder);
        prependPath(env, QStringLiteral("DYLD_LIBRARY_PATH"), engine.folder);
    }
    return env;
}

} // namespace SpeechEngines
