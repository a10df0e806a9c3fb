#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The outside speech program read-aloud runs. piper with a voice model from a
// "tts" folder beside the program when one is installed; otherwise the
// system's espeak-ng, which needs no model. Both write a WAV file, read the
// text on standard input and are asked with the same request; only piper
// reports progress.
struct SpeechEngine {
    QString program;     // absolute path; empty when nothing was found
    QString folder;      // piper's folder (working folder, libraries, espeak-ng-data); empty for espeak-ng
    QString voiceModel;  // piper's voice file; empty for espeak-ng
    QString voiceId;     // names the voice's cache folder
    bool isPiper = false;

    bool isAvailable() const { return !program.isEmpty() && !voiceId.isEmpty(); }
};

namespace SpeechEngines {

// The executable's folder + "/tts", the folder above it + "/tts", the
// working folder + "/tts".
QStringList defaultTtsFolders();

// Where piper lies inside a tts folder on this system.
QString piperPath(const QString& ttsFolder);

// espeak-ng from the search path; empty when it is not installed.
QString findEspeak();

// piper: the first folder holding the program; the voice on its own from the
// first folder whose "voices" lists a "*.onnx" file. Without both, the given
// espeak-ng program (when not empty).
SpeechEngine detect(const QStringList& ttsFolders, const QString& espeakProgram);

// The command line for one request writing outputFile.
QStringList arguments(const SpeechEngine& engine, const QString& outputFile);

// piper finds its libraries in its own folder; espeak-ng runs in the
// system's environment.
QProcessEnvironment environment(const SpeechEngine& engine, const QProcessEnvironment& system);

} // namespace SpeechEngines
