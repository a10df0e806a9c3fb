// ai-server-holder: a stand-in for the whole program as the owner of a local
// model server. It starts the server through the AI panel, as the program
// does, prints "server PID" once the server is ready, and then idles until it
// is killed.
//
//   ai-server-holder APP-DIR LOCAL-DIR MEMINFO PORT
//
// APP-DIR/AI holds the server program, LOCAL-DIR/AI the model; MEMINFO is a
// meminfo file that lets the memory check pass.
#include "fakesystemprobe.h"

#include "ai/aifolders.h"
#include "ai/aihelper.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: ai-server-holder APP-DIR LOCAL-DIR MEMINFO PORT\n");
        return 2;
    }
    AiFolders folders;
    folders.applicationDir = args.at(1);
    folders.localDataDir = args.at(2);
    AiFolders::setCurrent(folders);
    FakeSystemProbe probe(16);
    probe.setMemInfoPath(args.at(3));

    AiHelper panel;
    panel.setLocalServerPort(args.at(4).toInt());
    panel.toggleServer();

    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&panel, poll] {
        if (panel.state() == AiHelper::Running) {
            poll->stop();
            std::printf("server %lld\n", static_cast<long long>(panel.serverProcess()->processId()));
            std::fflush(stdout);
        } else if (panel.state() == AiHelper::Stopped) {
            std::fprintf(stderr, "the server did not start\n");
            QCoreApplication::exit(1);
        }
    });
    poll->start(20);
    return app.exec();
}
