// tts-holder: a stand-in for the whole program during read-aloud. It finds
// the speech program in TTS-FOLDER as the program does, starts one request
// through the read-aloud engine, prints "speaking" once the speech program
// runs, and then idles until it is killed.
//
//   tts-holder TTS-FOLDER
#include "platform/speechengine.h"
#include "scripture/audioplayback.h"
#include "scripture/ttsmanager.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// No sound device: nothing is ever played.
class SilentPlayback : public AudioPlayback
{
public:
    void play(const QString&) override { emit stopped(); }
    void stop() override {}
    bool isPlaying() const override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tts-holder TTS-FOLDER\n");
        return 2;
    }
    const SpeechEngine engine = SpeechEngines::detect({args.at(1)}, QString());
    if (!engine.isAvailable()) {
        std::fprintf(stderr, "no speech program in %s\n", qPrintable(args.at(1)));
        return 1;
    }
    TtsManager tts(engine, new SilentPlayback);
    QObject::connect(&tts, &TtsManager::generationStarted, &app, [] {
        std::printf("speaking\n");
        std::fflush(stdout);
    });
    QObject::connect(&tts, &TtsManager::speakingError, &app, [](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QCoreApplication::exit(1);
    });
    tts.speak(QStringLiteral("In the beginning was the Word, and the Word was with God."));
    return app.exec();
}
