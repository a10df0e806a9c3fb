// fake-ai-provider: the test stand-in for the cloud AI providers as a program,
// for trying the AI panel by hand and for tests that need a separate process.
//
//   fake-ai-provider [--port N] [--key K] [--reply-file F] [--log FILE]
//
// Listens on 127.0.0.1 only (port 0, the default, picks a free one). Its first
// line of output, written and flushed at once, is its base URL in the form
// http://127.0.0.1:<port>. --reply-file names a file with one JSON string a
// line; the answers are given in turn, then the default "Echo: " answers.
// --log appends one JSON line per request, without the key.
#include "fakeaiprovider.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-ai-provider"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-in for the cloud AI providers."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("API key to accept."),
                                       QStringLiteral("K"));
    const QCommandLineOption replyOption(QStringLiteral("reply-file"),
                                         QStringLiteral("One JSON string a line, answered in turn."),
                                         QStringLiteral("F"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Append one JSON line per request."),
                                       QStringLiteral("FILE"));
    parser.addOption(portOption);
    parser.addOption(keyOption);
    parser.addOption(replyOption);
    parser.addOption(logOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        std::fprintf(stderr, "fake-ai-provider: invalid port\n");
        return 2;
    }

    FakeAiProvider provider(parser.value(keyOption));
    if (parser.isSet(logOption))
        provider.setLogFile(parser.value(logOption));

    if (parser.isSet(replyOption)) {
        QFile file(parser.value(replyOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fake-ai-provider: cannot read the reply file\n");
            return 2;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson("[" + line + "]");
            const QJsonValue value = doc.array().at(0);
            if (!doc.isArray() || doc.array().size() != 1 || !value.isString()) {
                std::fprintf(stderr, "fake-ai-provider: line %d of the reply file is no JSON string\n",
                             lineNumber);
                return 2;
            }
            provider.queueText(value.toString());
        }
    }

    if (!provider.listen(quint16(port))) {
        std::fprintf(stderr, "fake-ai-provider: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", provider.baseUrl().toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
